// Feeds arbitrary bytes to the DataSet answer reader, then writes back whatever it loaded.
// Run: dataset_fuzz vlclink/data/
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "xml/XmlError.h"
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
        const QString written = ds.UpdateXML(QStringLiteral("p"));
        // What the writer produced must read back with the same tables and rows.
        tDNdataSet back;
        try {
            back.CreateFromBytes("<E><B><R>" + written.toUtf8() + "</R></B></E>");
        } catch (const XmlError& e) {
            std::fprintf(stderr, "written diffgram refused: %s\n", e.what());
            std::abort();
        }
        if (back.TableCount() != ds.TableCount()) std::abort();
        for (int t = 0; t < ds.TableCount(); ++t)
            if (back.GetDataTable(t)->RecordCount() != ds.GetDataTable(t)->RecordCount()) std::abort();
    } catch (const XmlError&) {
    }
    return 0;
}
