// Feeds arbitrary bytes to the data-packet reader, then writes back whatever it loaded.
// Run: datapacket_fuzz -dict=accounting/fuzz/datapacket.dict corpus/
#include <QBuffer>

#include <cstddef>
#include <cstdint>

#include "accounting/DataPacketError.h"
#include "accounting/XMLDataset.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    db::RecordSet rs;
    TXMLDataset x;
    x.SetDataSet(&rs);
    x.SetCallProcessMessages(false);
    QBuffer in;
    in.setData(reinterpret_cast<const char*>(data), qsizetype(size));
    in.open(QIODevice::ReadOnly);
    try {
        x.LoadFromStream(&in);
    } catch (const DataPacketError&) {
    }
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    try {
        x.SaveToStream(&out);
    } catch (const DataPacketError&) {
    }
    return 0;
}
