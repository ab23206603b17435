// Parse times of the real release and acceptance orders, the refusal of a document that
// is too big, and the writing of an inland transport details message.
#include <benchmark/benchmark.h>

#include <QFile>

#include "portmessages/ValenciaportITD.h"
#include "portmessages/ValenciaportOA.h"
#include "portmessages/ValenciaportOE.h"
#include "xml/XmlError.h"

namespace {

QString fixture(const char* name)
{
    QFile f(QStringLiteral(VELMORA_SHARED_DIR "/fixtures/valencia/") + QLatin1String(name));
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

template <class T>
void parse(benchmark::State& state, const char* name)
{
    const QString xml = fixture(name);
    if (xml.isEmpty()) {
        state.SkipWithError("fixture missing");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(T::CreateXML(xml));
    state.SetBytesProcessed(int64_t(state.iterations()) * xml.size());
}

void BM_ReleaseOrder(benchmark::State& s) { parse<TValenciaportOE>(s, "ReleaseOrder.xml"); }
void BM_AcceptanceOrder(benchmark::State& s) { parse<TValenciaportOA>(s, "AcceptanceOrder.xml"); }

void BM_RefuseTooBig(benchmark::State& state)
{
    const QString big = QStringLiteral("<r>") + QString(20 * 1024 * 1024, QLatin1Char('x')) + QStringLiteral("</r>");
    for (auto _ : state) {
        try {
            TValenciaportOE::CreateXML(big);
        } catch (const XmlError&) {
        }
    }
}

void BM_WriteInlandTransportDetails(benchmark::State& state)
{
    TValenciaportITD m;
    m.setHeader_SenderIdentification(QStringLiteral("JSRO"));
    m.setHeader_RecipientIdentification(QStringLiteral("VALENCIAPORT"));
    m.setHeader_Number(QStringLiteral("JSRO0000000042"));
    m.setHeader_DateAndTime(QDateTime::currentDateTime());
    m.setPCSDocumentNumber(QStringLiteral("WHMA26050400062585"));
    m.setTransportOperator_PCSCode(QStringLiteral("JSRO"));
    m.setTransportOperator_Name(QStringLiteral("JASARO SL"));
    m.setContainer1_ItemNumber(1);
    m.setContainer1_PlateNumber(QStringLiteral("CNEU4574763"));
    m.setAcceptanceDetails_TruckPlateNumber(QStringLiteral("1660LGH"));
    m.setAcceptanceDetails_DriverName(QStringLiteral("Pedro Navarro Gil"));
    const QTimeZone zona("Europe/Madrid");
    for (auto _ : state)
        benchmark::DoNotOptimize(m.GeneraXML(zona));
}

} // namespace

BENCHMARK(BM_ReleaseOrder);
BENCHMARK(BM_AcceptanceOrder);
BENCHMARK(BM_RefuseTooBig);
BENCHMARK(BM_WriteInlandTransportDetails);
BENCHMARK_MAIN();
