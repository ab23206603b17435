// Feeds arbitrary bytes to the data-packet reader, then writes back whatever it loaded.
// Run: datapacket_fuzz -dict=accounting/fuzz/datapacket.dict corpus/
#include <QBuffer>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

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
        return 0;
    }
    // Whatever the writer produced, the reader must take back.
    db::RecordSet again;
    TXMLDataset y;
    y.SetDataSet(&again);
    y.SetCallProcessMessages(false);
    QBuffer back;
    back.setData(out.data());
    back.open(QIODevice::ReadOnly);
    try {
        y.LoadFromStream(&back);
    } catch (const DataPacketError& e) {
        std::fprintf(stderr, "written packet refused: %s\n", e.what());
        std::abort();
    }
    if (again.rowCount() != rs.rowCount()) std::abort();
    return 0;
}
