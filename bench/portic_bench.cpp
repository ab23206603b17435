// Read times of a Portic acknowledgement, of an export transport instruction read
// through its binding, and of a long party list walked by index and by iterator.
#include <QFile>

#include <vector>

#include "bench/BenchmarkMain.h"

#include "portmessages/IFTMINE03.h"
#include "portmessages/PorticACK.h"

namespace {

// Compares parsing costs with the cost of walking a parsed document. The first two benchmarks
// parse their text again in every iteration, while the two party benchmarks parse once and time
// only the walk. main settles both file paths and checks that they can be read before any
// benchmark runs, since the benchmarks themselves report no file errors.
const char* const kUsage =
    "usage: velmora-portic-bench [--ack FILE] [--instruction FILE] [Google Benchmark options]\n"
    "\n"
    "Times reading a Portic acknowledgement, an export transport instruction\n"
    "(IFTMIN E03) through its binding, and a long party list walked by index\n"
    "and by iterator.\n"
    "\n"
    "  --ack FILE          acknowledgement to read (default the shipped\n"
    "                      portmessages/data/portic/acknowledgment.xml)\n"
    "  --instruction FILE  transport instruction to read (default the shipped\n"
    "                      portmessages/data/portic/iftmine03.xml)\n"
    "  -h, --help          this text\n";

// Both paths are set in main before runBenchmarks, and the benchmarks load the files themselves.
QString g_ack;
QString g_instruction;

// An unreadable file and an empty one both give an empty string; main relies on this to refuse
// either.
QString fixture(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// The file is read once, outside the loop, so disk access is not timed. The byte rate is based on
// the length of the QString, which counts UTF-16 units.
void BM_Acknowledgement(benchmark::State& state)
{
    const QString xml = fixture(g_ack);
    for (auto _ : state)
        benchmark::DoNotOptimize(TPorticACK::CreateXML(xml));
    state.SetBytesProcessed(int64_t(state.iterations()) * xml.size());
}

void BM_ExportInstructionHeaderAndContainer(benchmark::State& state)
{
    const QString xml = fixture(g_instruction);
    for (auto _ : state) {
        // A new document each time, so that parsing is part of the measurement along with reading
        // the fields.
        xmlbind::Document d;
        d.loadText(xml);
        const auto root = iftmine03::GetIFTMINE03(d);
        benchmark::DoNotOptimize(root.IFTMINE03HEADER().Trsd_beginningofmessage().Tred_documentmessagenumber());
        benchmark::DoNotOptimize(root.IFTMINE03GROUP37().Trsd_equipmentdetails().Tred_equipmentidentificationnumber());
        // Visits every party, so the time also depends on how many the instruction holds.
        for (const auto party : root.IFTMINE03GROUP11())
            benchmark::DoNotOptimize(party.Trsd_nameandaddress().Tred_partyqualifier());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * xml.size());
}

// Builds the smallest instruction the party benchmarks need: n groups holding only a qualifier,
// numbered from 0, so n = 2 gives the qualifiers 0 and 1.
QString manyParties(int n)
{
    QString xml = QStringLiteral("<IFTMINE03>");
    for (int i = 0; i < n; ++i)
        xml += QStringLiteral("<IFTMINE03.GROUP11><trsd_name.and.address><tred_party.qualifier>%1</tred_party.qualifier>"
                              "</trsd_name.and.address></IFTMINE03.GROUP11>").arg(i);
    return xml + QStringLiteral("</IFTMINE03>");
}

// The document stays alive for the whole loop because the list is read from it. Count() is asked
// once per walk, so the repeated cost is the access by position.
void BM_PartiesByIndex(benchmark::State& state)
{
    xmlbind::Document d;
    d.loadText(manyParties(int(state.range(0))));
    const auto parties = iftmine03::GetIFTMINE03(d).IFTMINE03GROUP11();
    for (auto _ : state)
        for (int i = 0, n = parties.Count(); i < n; ++i)
            benchmark::DoNotOptimize(parties[i].Trsd_nameandaddress().Tred_partyqualifier());
}

// Same document and same field as BM_PartiesByIndex, so a difference between the two comes from
// the way of walking.
void BM_PartiesByIterator(benchmark::State& state)
{
    xmlbind::Document d;
    d.loadText(manyParties(int(state.range(0))));
    const auto parties = iftmine03::GetIFTMINE03(d).IFTMINE03GROUP11();
    for (auto _ : state)
        for (const auto party : parties)
            benchmark::DoNotOptimize(party.Trsd_nameandaddress().Tred_partyqualifier());
}

} // namespace

BENCHMARK(BM_Acknowledgement);
BENCHMARK(BM_ExportInstructionHeaderAndContainer);
// The two sizes show how the walk scales: 100 times the parties should take about 100 times as
// long if reaching one costs the same at any position.
BENCHMARK(BM_PartiesByIndex)->Arg(10)->Arg(1000);
BENCHMARK(BM_PartiesByIterator)->Arg(10)->Arg(1000);
int main(int argc, char** argv)
{
    if (bench::wantsHelp(argc, argv))
        return bench::runBenchmarks(argc, argv, kUsage);
    std::vector<std::string> ack, instruction;
    if (!bench::takeOption(argc, argv, "--ack", ack) || !bench::takeOption(argc, argv, "--instruction", instruction))
        return bench::usage(kUsage, "--ack and --instruction need a file name");
    // When an option is repeated, the last value wins.
    g_ack = ack.empty() ? QStringLiteral(VELMORA_DATA_DIR "/acknowledgment.xml") : QString::fromStdString(ack.back());
    g_instruction = instruction.empty() ? QStringLiteral(VELMORA_DATA_DIR "/iftmine03.xml")
                                        : QString::fromStdString(instruction.back());
    // Without this check a missing file would be timed as an empty text.
    for (const QString& f : {g_ack, g_instruction})
        if (fixture(f).isEmpty())
            return bench::usage(kUsage, "cannot read " + f.toStdString());
    return bench::runBenchmarks(argc, argv, kUsage);
}
