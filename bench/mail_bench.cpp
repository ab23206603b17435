// Encodes a message carrying a 20 MB printout and two further attachments, as
// the mail senders do once per message; the "MB" counter is megabytes of
// attachments encoded per second.
#include "output/MailComposer.h"

#include <QFile>
#include <QFileInfo>

#include <vector>

#include "bench/BenchmarkMain.h"

namespace {

// Measures MailComposer::compose on one message that does not change during the run. main reads
// the files given with --attach into g_files before the benchmarks start, and composeLargeMessage
// uses them or, when there are none, generates its own. Building the message stays outside the
// timed loop, so only the encoding counts.
const char* const kUsage =
    "usage: mail_bench [--attach FILE]... [Google Benchmark options]\n"
    "\n"
    "Encodes a message with large attachments, as the mail senders do once per\n"
    "message; the MB counter is megabytes of attachments encoded per second.\n"
    "\n"
    "  --attach FILE  attach FILE (may be repeated) instead of the generated\n"
    "                 20 MB, 3 MB and 0.5 MB attachments\n"
    "  -h, --help     this text\n";

// Filled by main before runBenchmarks and only read afterwards; an empty list selects the
// generated attachments.
QList<mail::MailAttachment> g_files;

// Repeatable pseudo-random bytes: the same seed gives the same data in every run. The unsigned
// arithmetic wraps at 32 bits by design, and the top byte is taken because the low bits of such a
// generator repeat soonest. Seed 1 yields 60 as its first byte.
QByteArray noise(qsizetype size, quint32 seed)
{
    QByteArray b(size, '\0');
    for (qsizetype i = 0; i < size; ++i) {
        seed = seed * 1664525u + 1013904223u;
        b[i] = char(seed >> 24);
    }
    return b;
}

void composeLargeMessage(benchmark::State& state)
{
    mail::MailContent c;
    c.fromAddress = QStringLiteral("facturacion@transportes-levante.es");
    c.fromName = QStringLiteral("Facturación");
    c.to = QStringLiteral("Cliente <cliente@example.com>; compras@example.com");
    c.bcc = QStringLiteral("archivo@transportes-levante.es");
    c.subject = QStringLiteral("Facturas de mayo — año 2024");
    c.body = QStringLiteral("<p>Adjuntamos las facturas del mes.</p>");
    c.html = true;
    if (!g_files.isEmpty()) {
        c.attachments = g_files;
    } else {
        c.attachments.append({QStringLiteral("Facturas mayo.pdf"), noise(20 * 1000 * 1000, 1), {}});
        c.attachments.append({QStringLiteral("Albaranes.zip"), noise(3 * 1000 * 1000, 2), {}});
        c.attachments.append({QStringLiteral("Listado.xlsx"), noise(500 * 1000, 3), {}});
    }
    // Sizes before encoding, 23.5 MB for the generated set.
    qint64 bytes = 0;
    for (const auto& a : c.attachments)
        bytes += a.data.size();
    for (auto _ : state) {
        const mail::ComposedMail m = mail::MailComposer::compose(c);
        // Keeps the compiler from dropping a result nobody reads.
        benchmark::DoNotOptimize(m.bytes.constData());
    }
    // The value is multiplied by the iterations and divided by the time: ten messages of 23.5 MB
    // in 2 s show as 117.5 MB/s.
    state.counters["MB"] = benchmark::Counter(double(bytes) / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}

}

BENCHMARK(composeLargeMessage)->Unit(benchmark::kMillisecond);
int main(int argc, char** argv)
{
    // Help is answered before any attachment is opened, so an unreadable file cannot hide it.
    if (bench::wantsHelp(argc, argv))
        return bench::runBenchmarks(argc, argv, kUsage);
    std::vector<std::string> files;
    if (!bench::takeOption(argc, argv, "--attach", files))
        return bench::usage(kUsage, "--attach needs a file name");
    for (const std::string& name : files) {
        QFile f(QString::fromStdString(name));
        if (!f.open(QIODevice::ReadOnly))
            return bench::usage(kUsage, "cannot read " + name);
        // Only the last part of the path becomes the attachment's name.
        g_files.append({QFileInfo(f.fileName()).fileName(), f.readAll(), {}});
    }
    return bench::runBenchmarks(argc, argv, kUsage);
}
