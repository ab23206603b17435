// Encodes a message carrying a 20 MB printout and two further attachments, as
// the mail senders do once per message; the "MB" counter is megabytes of
// attachments encoded per second.
#include "output/MailComposer.h"

#include <benchmark/benchmark.h>

namespace {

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
    c.attachments.append({QStringLiteral("Facturas mayo.pdf"), noise(20 * 1000 * 1000, 1), {}});
    c.attachments.append({QStringLiteral("Albaranes.zip"), noise(3 * 1000 * 1000, 2), {}});
    c.attachments.append({QStringLiteral("Listado.xlsx"), noise(500 * 1000, 3), {}});
    qint64 bytes = 0;
    for (const auto& a : c.attachments)
        bytes += a.data.size();
    for (auto _ : state) {
        const mail::ComposedMail m = mail::MailComposer::compose(c);
        benchmark::DoNotOptimize(m.bytes.constData());
    }
    state.counters["MB"] = benchmark::Counter(double(bytes) / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}

}

BENCHMARK(composeLargeMessage)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
