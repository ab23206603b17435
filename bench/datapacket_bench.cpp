// Writing and loading data packets of sub-accounts as the accounting library answers them,
// and loading .NET DataSet answers with many message rows.
#include <QBuffer>
#include <QFile>
#include <QFileInfo>

#include <vector>

#include "bench/BenchmarkMain.h"

#include "accounting/XMLDataset.h"
#include "db/RecordSet.h"
#include "vlclink/DataDocBuilder.h"

namespace {

// Registers benchmarks at fixed sizes on generated data, and adds one for each file named on the
// command line. Generated and user-supplied input go through the same two loaders, loadPacket and
// loadDiffgram, so their figures can be compared. Input is prepared before the timed loops, while
// each load creates its target objects inside the loop and so starts from empty ones. main takes
// the file options out of argv, tries every file once, and only then hands over to the library,
// which runs what has been registered.
const char* const kUsage =
    "usage: datapacket_bench [--packet FILE]... [--dataset FILE]... [Google Benchmark options]\n"
    "\n"
    "Times writing and loading data packets of sub-accounts as the accounting\n"
    "library answers them, and loading and updating .NET DataSet answers with\n"
    "many message rows, on generated data of several sizes.\n"
    "\n"
    "  --packet FILE   also time loading this data packet (may be repeated)\n"
    "  --dataset FILE  also time loading this DataSet answer (may be repeated)\n"
    "  -h, --help      this text\n";

// Declares the fields first, then opens the set empty and appends the rows in one batch. Codes are
// padded to seven digits after the prefix, so row 12 gets 430000012. Raw amounts count
// ten-thousandths: row 0 holds -50.0000, row 40 -0.6200 and row 41 0.6145, so both signs occur.
// The name includes an ampersand, which cannot stand unescaped in XML text, and letters outside
// ASCII.
void fillSubaccounts(db::RecordSet& rs, int rows)
{
    rs.addField(db::FieldDef{.name = "CODIGO", .type = db::FieldType::String, .size = 15, .required = true});
    rs.addField(db::FieldDef{.name = "DESCRIPCION", .type = db::FieldType::String, .size = 255});
    rs.addField(db::FieldDef{.name = "SALDO", .type = db::FieldType::Currency, .scale = 4});
    rs.openEmpty();
    QList<QVariantList> data;
    for (int i = 0; i < rows; ++i)
        data.append({QStringLiteral("43%1").arg(i, 7, 10, QLatin1Char('0')),
                     QStringLiteral("Transportes D'Angelo & Hijos, S.L. número %1").arg(i),
                     QVariant::fromValue(Currency::fromRaw(qint64(i) * 12345 - 500000))});
    rs.appendRows(data, db::RecordSet::RowStatus::Unchanged);
}

// Makes the input for the load benchmark with the same writer that BM_DataPacketWrite times. The
// record set is declared before the writer that points to it, so it outlives the writer.
QByteArray packetOf(int rows)
{
    db::RecordSet rs;
    fillSubaccounts(rs, rows);
    TXMLDataset x;
    x.SetDataSet(&rs);
    QBuffer buf;
    buf.open(QIODevice::WriteOnly);
    x.SaveToStream(&buf);
    return buf.data();
}

// The rows are filled in once, outside the loop, so only the writing is timed.
void BM_DataPacketWrite(benchmark::State& state)
{
    db::RecordSet rs;
    fillSubaccounts(rs, int(state.range(0)));
    TXMLDataset x;
    x.SetDataSet(&rs);
    x.SetCallProcessMessages(false);
    qint64 bytes = 0;
    for (auto _ : state) {
        // A new buffer each time keeps one packet per pass; its size is therefore what this pass
        // wrote.
        QBuffer buf;
        buf.open(QIODevice::WriteOnly);
        x.SaveToStream(&buf);
        bytes += buf.size();
    }
    // The library expects the total over all passes, not the size of one, and derives the rate
    // from it.
    state.SetBytesProcessed(bytes);
}
BENCHMARK(BM_DataPacketWrite)->Arg(10000)->Arg(60000)->Unit(benchmark::kMillisecond);

// Times a whole load, with the creation and destruction of the record set and the reader included.
// The packet is only read, so every pass sees the same bytes.
void loadPacket(benchmark::State& state, const QByteArray& packet)
{
    for (auto _ : state) {
        db::RecordSet rs;
        TXMLDataset x;
        x.SetDataSet(&rs);
        x.SetCallProcessMessages(false);
        QBuffer buf;
        // The data must be set before the buffer is opened; QBuffer ignores setData() on an open
        // one.
        buf.setData(packet);
        buf.open(QIODevice::ReadOnly);
        x.LoadFromStream(&buf);
        // Uses the result, so that the optimizer cannot treat it as dead.
        benchmark::DoNotOptimize(rs.rowCount());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * packet.size());
}

// The packet is built as the argument, before loadPacket enters its loop, so making it is not
// timed.
void BM_DataPacketLoad(benchmark::State& state)
{
    loadPacket(state, packetOf(int(state.range(0))));
}
BENCHMARK(BM_DataPacketLoad)->Arg(10000)->Arg(60000)->Unit(benchmark::kMillisecond);

// Builds a SOAP answer with an inline schema of one table, followed by a diffgram with the rows.
// The msdata prefix is declared twice because the schema element's declaration ends with that
// element and the diffgram is its sibling. Ids count from 1 but rowOrder from 0: the third row has
// id Messages3, rowOrder 2, Id 3 and Amount 3.25.
QByteArray answerOf(int rows)
{
    QByteArray a = "<?xml version=\"1.0\"?><soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\">"
                   "<soap:Body><ListMessagesResponse><ListMessagesResult>"
                   "<xs:schema id=\"DS\" targetNamespace=\"urn:t\" xmlns=\"urn:t\" xmlns:xs=\"http://www.w3.org/2001/XMLSchema\" "
                   "xmlns:msdata=\"urn:schemas-microsoft-com:xml-msdata\"><xs:element name=\"DS\" msdata:IsDataSet=\"true\">"
                   "<xs:complexType><xs:choice maxOccurs=\"unbounded\"><xs:element name=\"Messages\"><xs:complexType><xs:sequence>"
                   "<xs:element name=\"Id\" type=\"xs:int\"/><xs:element name=\"Type\" type=\"xs:string\"/>"
                   "<xs:element name=\"Amount\" type=\"xs:decimal\"/><xs:element name=\"Date\" type=\"xs:dateTime\"/>"
                   "</xs:sequence></xs:complexType></xs:element></xs:choice></xs:complexType></xs:element></xs:schema>"
                   "<diffgr:diffgram xmlns:msdata=\"urn:schemas-microsoft-com:xml-msdata\" "
                   "xmlns:diffgr=\"urn:schemas-microsoft-com:xml-diffgram-v1\"><DS xmlns=\"urn:t\">";
    for (int i = 1; i <= rows; ++i)
        a += "<Messages diffgr:id=\"Messages" + QByteArray::number(i) + "\" msdata:rowOrder=\"" + QByteArray::number(i - 1)
            + "\"><Id>" + QByteArray::number(i) + "</Id><Type>IFTMIN</Type><Amount>" + QByteArray::number(i) + ".25</Amount>"
            + "<Date>2023-10-31T08:15:00</Date></Messages>";
    a += "</DS></diffgr:diffgram></ListMessagesResult></ListMessagesResponse></soap:Body></soap:Envelope>";
    return a;
}

// Parses the answer into a new data set on each pass and moves to the last row of the first table.
// The answer must hold at least one table; main checks this for files, and answerOf always writes
// one.
void loadDiffgram(benchmark::State& state, const QByteArray& answer)
{
    for (auto _ : state) {
        tDNdataSet ds;
        ds.CreateFromBytes(answer);
        ds.GetDataTable(0)->Last();
        benchmark::DoNotOptimize(ds.GetDataTable(0)->RecNo());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * answer.size());
}

void BM_DiffgramLoad(benchmark::State& state)
{
    loadDiffgram(state, answerOf(int(state.range(0))));
}
BENCHMARK(BM_DiffgramLoad)->Arg(1000)->Arg(20000)->Unit(benchmark::kMillisecond);

// Times only the making of the update text. Parsing and editing come first, outside the loop, and
// all passes work on the same edited data set.
void BM_DiffgramWrite(benchmark::State& state)
{
    tDNdataSet ds;
    ds.CreateFromBytes(answerOf(int(state.range(0))));
    tDNdataSetTable* t = ds.GetDataTable(0);
    for (t->First(); !t->Eof(); t->Next()) {
        // One row in ten is changed, which gives 100 edits in 1,000 rows and 2,000 in 20,000.
        if (t->RecNo() % 10) continue;
        t->Edit();
        t->SetValue(QStringLiteral("Type"), QStringLiteral("COPARN"));
        t->Post();
    }
    for (auto _ : state) benchmark::DoNotOptimize(ds.UpdateXML(QStringLiteral("dsMessages")));
}
BENCHMARK(BM_DiffgramWrite)->Arg(1000)->Arg(20000)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // Help is answered before the file options are taken and any file is read, so a bad file name
    // does not get in its way.
    if (bench::wantsHelp(argc, argv))
        return bench::runBenchmarks(argc, argv, kUsage);
    std::vector<std::string> packets, datasets;
    // Both options have to leave argv here, since runBenchmarks refuses arguments that the library
    // does not know.
    if (!bench::takeOption(argc, argv, "--packet", packets) || !bench::takeOption(argc, argv, "--dataset", datasets))
        return bench::usage(kUsage, "--packet and --dataset need a file name");
    // Pass 0 handles the packets and pass 1 the DataSet answers; reading, trial load and naming
    // are shared.
    for (int kind = 0; kind < 2; ++kind) {
        for (const std::string& name : kind == 0 ? packets : datasets) {
            QFile f(QString::fromStdString(name));
            if (!f.open(QIODevice::ReadOnly))
                return bench::usage(kUsage, "cannot read " + name);
            const QByteArray bytes = f.readAll();
            // One load first: a file that cannot be read as such is refused before timing.
            try {
                if (kind == 0) {
                    db::RecordSet rs;
                    TXMLDataset x;
                    x.SetDataSet(&rs);
                    QBuffer buf;
                    buf.setData(bytes);
                    buf.open(QIODevice::ReadOnly);
                    x.LoadFromStream(&buf);
                } else {
                    tDNdataSet ds;
                    ds.CreateFromBytes(bytes);
                    // An answer can parse and still have no table, but loadDiffgram asks for table
                    // 0 without checking.
                    if (ds.TableCount() == 0)
                        return bench::usage(kUsage, name + " holds no DataSet table");
                }
            } catch (const std::exception& e) {
                return bench::usage(kUsage, name + ": " + e.what());
            }
            // Only the file's own name goes into the title, so files of the same name in different
            // folders are listed alike.
            const std::string title = (kind == 0 ? "BM_DataPacketLoad/" : "BM_DiffgramLoad/")
                + QFileInfo(f.fileName()).fileName().toStdString();
            // The lambdas capture the bytes by value because they run later, from runBenchmarks,
            // when this loop's variables are gone. QByteArray shares its data, so the capture does
            // not duplicate the contents.
            if (kind == 0)
                benchmark::RegisterBenchmark(title.c_str(), [bytes](benchmark::State& s) { loadPacket(s, bytes); })
                    ->Unit(benchmark::kMillisecond);
            else
                benchmark::RegisterBenchmark(title.c_str(), [bytes](benchmark::State& s) { loadDiffgram(s, bytes); })
                    ->Unit(benchmark::kMillisecond);
        }
    }
    return bench::runBenchmarks(argc, argv, kUsage);
}
