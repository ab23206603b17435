// Feeds arbitrary bytes to the DataSet answer reader, then writes back whatever it loaded.
// Run: dataset_fuzz vlclink/data/
#include <cstddef>
#include <cstdint>

#include "portmessages/XmlError.h"
#include "vlclink/DataDocBuilder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    tDNdataSet ds;
    try {
        ds.CreateFromBytes(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
        for (int t = 0; t < ds.TableCount(); ++t) {
            tDNdataSetTable* table = ds.GetDataTable(t);
            for (table->First(); !table->Eof(); table->Next()) (void)table->DiffGramID();
        }
        (void)ds.UpdateXML(QStringLiteral("p"));
    } catch (const XmlError&) {
    }
    return 0;
}
