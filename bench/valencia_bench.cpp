// Parse times of the real release and acceptance orders (full parse and basic constructor),
// of a message given on the command line, the refusal of a document that is too big, and
// the writing of an inland transport details message.
#include <benchmark/benchmark.h>

#include <QFile>
#include <cstdio>
#include <cstring>
#include <vector>

#include "portmessages/ValenciaportACK.h"
#include "portmessages/ValenciaportDUT.h"
#include "portmessages/ValenciaportITD.h"
#include "portmessages/ValenciaportOA.h"
#include "portmessages/ValenciaportOE.h"
#include "xml/XmlDocument.h"
#include "xml/XmlError.h"
#include "base/Reloj.h"

namespace {

// Registers timed parses of two message fixtures, a refused oversized text and the writing of one
// message, and lets the command line add more message files. leeFichero gives an empty string both
// for a file that cannot be opened and for an empty one, so callers test isEmpty() once for the
// two cases. Inputs are read or built before each timed loop, which leaves only the parse or the
// write inside it. main sorts its arguments into files and options, and must register the files
// before the library runs the benchmarks.
QString leeFichero(const QString& ruta)
{
    QFile f(ruta);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

QString fixture(const char* name)
{
    return leeFichero(QStringLiteral(VELMORA_SHARED_DIR "/fixtures/valencia/") + QLatin1String(name));
}

// T chooses the message class whose CreateXML is timed. DoNotOptimize keeps the compiler from
// dropping a result that nothing reads.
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
    // size() counts UTF-16 units, so the reported throughput is characters rather than file bytes:
    // an "ó" counts as one here although it takes two bytes in UTF-8.
    state.SetBytesProcessed(int64_t(state.iterations()) * xml.size());
}

// Same course as parse, but through CreateBasicoXML in its Tolerante mode, so the two figures for
// one fixture can be compared.
template <class T>
void parseBasico(benchmark::State& state, const char* name)
{
    const QString xml = fixture(name);
    if (xml.isEmpty()) {
        state.SkipWithError("fixture missing");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(T::CreateBasicoXML(xml, ValenciaportUtil::Lectura::Tolerante));
    state.SetBytesProcessed(int64_t(state.iterations()) * xml.size());
}

void BM_ReleaseOrder(benchmark::State& s) { parse<TValenciaportOE>(s, "ReleaseOrder.xml"); }
void BM_AcceptanceOrder(benchmark::State& s) { parse<TValenciaportOA>(s, "AcceptanceOrder.xml"); }
void BM_ReleaseOrderBasic(benchmark::State& s) { parseBasico<TValenciaportOE>(s, "ReleaseOrder.xml"); }
void BM_AcceptanceOrderBasic(benchmark::State& s) { parseBasico<TValenciaportOA>(s, "AcceptanceOrder.xml"); }

// A message given on the command line, parsed by the class its root names.
void BM_GivenMessage(benchmark::State& state, const QString& xml)
{
    QString raiz;
    // A text that is not well-formed has no root to choose a class by; the parser's message
    // becomes the skip reason and the other benchmarks still run.
    try {
        raiz = XmlDocument::fromText(xml).root().localName();
    } catch (const XmlError& e) {
        state.SkipWithError(e.what());
        return;
    }
    // The return type is the common base, so one loop can time whichever class is chosen. A root
    // that matches none of the five cases leaves the switch and is parsed by TValenciaportMensaje
    // itself.
    auto una = [&]() -> std::unique_ptr<TValenciaportMensaje> {
        switch (ValenciaportUtil::StringToTipoMensaje(raiz)) {
        case vpDUT: return TValenciaportDUT::CreateXML(xml);
        case vpOE: return TValenciaportOE::CreateXML(xml);
        case vpOA: return TValenciaportOA::CreateXML(xml);
        case vpACK: return TValenciaportACK::CreateXML(xml);
        case vpITD: return TValenciaportITD::CreateXML(xml);
        }
        return TValenciaportMensaje::CreateXML(xml);
    };
    // Parses once outside the timing, so that a message its class refuses is reported as skipped
    // instead of throwing out of the loop below.
    try {
        una();
    } catch (const XmlError& e) {
        state.SkipWithError(e.what());
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(una());
    state.SetBytesProcessed(int64_t(state.iterations()) * xml.size());
}

void BM_RefuseTooBig(benchmark::State& state)
{
    // 20 * 1024 * 1024 is 20,971,520 letters inside one element. The text is built once, outside
    // the loop.
    const QString big = QStringLiteral("<r>") + QString(20 * 1024 * 1024, QLatin1Char('x')) + QStringLiteral("</r>");
    for (auto _ : state) {
        // The refusal arrives as an XmlError, so throwing and catching it is part of the measured
        // time. Any other exception is let through.
        try {
            TValenciaportOE::CreateXML(big);
        } catch (const XmlError&) {
        }
    }
}

// The message is filled once and the time zone built beforehand, so the loop measures GeneraXML
// alone.
void BM_WriteInlandTransportDetails(benchmark::State& state)
{
    TValenciaportITD m;
    m.setHeader_SenderIdentification(QStringLiteral("JSRO"));
    m.setHeader_RecipientIdentification(QStringLiteral("VALENCIAPORT"));
    m.setHeader_Number(QStringLiteral("JSRO0000000042"));
    m.setHeader_DateAndTime(reloj::ahora());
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
BENCHMARK(BM_ReleaseOrderBasic);
BENCHMARK(BM_AcceptanceOrderBasic);
BENCHMARK(BM_RefuseTooBig);
BENCHMARK(BM_WriteInlandTransportDetails);

int main(int argc, char** argv)
{
    // Arguments that are not options name message files to time as well.
    std::vector<char*> opciones;
    // The program name at index 0 must reach opciones, because Initialize expects it in first
    // place; hence the i > 0 test further down.
    for (int i = 0; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::printf("Uso: %s [fichero.xml ...] [opciones de Google Benchmark]\n"
                        "Mide la lectura de las órdenes de entrega y admisión reales (completa y básica), la\n"
                        "negativa a un documento demasiado grande y la escritura de un mensaje de detalles\n"
                        "del transporte terrestre. Cada fichero dado es un mensaje de Valenciaport que se lee\n"
                        "con la clase que nombra su raíz.\n\n",
                        argv[0]);
            // The option is passed on as well, so the library still gets to handle it after this
            // text.
            opciones.push_back(argv[i]);
            continue;
        }
        // Any word without a leading dash is taken as a file, so an option's value has to be
        // joined to it with "=".
        if (i > 0 && argv[i][0] != '-') {
            const QString ruta = QString::fromLocal8Bit(argv[i]);
            const QString xml = leeFichero(ruta);
            if (xml.isEmpty()) {
                std::fprintf(stderr, "No se ha podido leer %s.\n", argv[i]);
                return 1;
            }
            // Keeps only the last part of the path: "pedidos/uno.xml" is listed as
            // BM_GivenMessage/uno.xml.
            const std::string nombre = ("BM_GivenMessage/" + ruta.section(QLatin1Char('/'), -1)).toStdString();
            // The lambda holds its own copy of xml, because it runs from RunSpecifiedBenchmarks,
            // long after this turn of the loop has ended.
            benchmark::RegisterBenchmark(nombre.c_str(), [xml](benchmark::State& s) { BM_GivenMessage(s, xml); });
            continue;
        }
        opciones.push_back(argv[i]);
    }
    int n = int(opciones.size());
    // Initialize takes the options it knows out of the list and lowers n, so what is left
    // afterwards is unknown and ends the program with 1.
    benchmark::Initialize(&n, opciones.data());
    if (benchmark::ReportUnrecognizedArguments(n, opciones.data()))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
