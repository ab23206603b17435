// Reads a 10 MB interchange of IFCSUM orders and writes a 10 MB interchange of INVOIC
// invoices; the "MB" counter is megabytes per second (text size over the time of one pass).
// velmora-edifact-bench reads a file of one's own.
#include "edifact_datos.h"

#include "portmessages/VelEDIFACT.h"
#include "portmessages/VelEDIFACT_IFCSUM.h"
#include "portmessages/VelEDIFACT_INVOIC.h"

#include <benchmark/benchmark.h>

namespace {

// Target text size in decimal megabytes. Both benchmarks divide it by an estimated message size to
// get their message count, so the real size is only close to it.
constexpr qsizetype kTamano = 10 * 1000 * 1000;

QByteArray pedidos()
{
    // About 2,250 bytes per message of five consignments.
    const std::string t = edifactbench::intercambioIFCSUM(uint32_t(kTamano / 2250), 5);
    // 10,000,000 / 2250 gives 4444 messages. The size is passed along, so the copy does not depend
    // on a terminating zero.
    return QByteArray(t.data(), qsizetype(t.size()));
}

// Appends the requested number of invoices to the interchange. They differ only in control number
// and ID, so each costs the writer nearly the same.
void facturas(TEDIFACT_Intercambio& ic, int cuantas)
{
    ic.Procedencia = "VELMORA";
    ic.Destino = "CLIENTE01";
    ic.FechaHora = QDateTime(QDate(2024, 5, 31), QTime(12, 0));
    ic.ICR = "INV1";
    for (int n = 1; n <= cuantas; ++n) {
        auto& f = ic.Anade<TEDIFACT_INVOIC>();
        f.NumeroControl = QString::number(n);
        f.ID = QStringLiteral("F2024/%1").arg(n);
        f.Fecha = QDate(2024, 5, 31);
        f.EmpresaNIF = "B12345678";
        f.EmpresaRazonSocial = "Transportes Velmora S.L.";
        f.EmpresaDireccion = "Calle Puerto 1";
        f.EmpresaCodigoPostal = "46024";
        f.EmpresaPoblacion = "Valencia";
        f.EmpresaPais = "ES";
        f.ClienteNIF = "A87654321";
        // The apostrophe and plus sign here, like the colon and question mark in the line
        // description below, are EDIFACT syntax characters that need the release character when
        // written as data.
        f.ClienteRazonSocial = "O'Brien + Hijos S.A.";
        f.ClienteDireccion = QString::fromUtf8("Av. Sur 3, 1ª");
        f.ClienteCodigoPostal = "28001";
        f.ClientePoblacion = "Madrid";
        f.ClientePais = "ES";
        f.Buque = "MSC ANNA";
        f.EscalaPortuaria = "ESVLC-2024-123";
        for (int k = 1; k <= 4; ++k) {
            TEDIFACT_INVOIC_Linea l;
            l.Codigo = k;
            l.CodigoArticulo = "TR01";
            l.Descripcion = QString::fromUtf8("Transporte contenedor: espera 2:30 h ¿urgente?");
            l.Cantidad = Currency::fromInt(k);
            // Raw amounts are ten-thousandths, so this is 350.50. Lines of 1 to 4 units add up to
            // 3505.00, 21% of that is 736.05 and the total is 4241.05, matching the three sums set
            // after the loop.
            l.Precio = Currency::fromRaw(3505000);
            l.ImporteLinea = Currency::fromRaw(3505000 * k);
            l.TipoIVA = Currency::fromInt(21);
            l.FechaTransporte = QDate(2024, 5, 28);
            l.Contenedor = "MSCU1234565";
            l.BL = "BL123";
            l.Movimiento = "IMPORT";
            f.Lineas.push_back(l);
        }
        f.BaseImponible = Currency::fromInt(3505);
        f.TotalIVA = Currency::fromRaw(7360500);
        f.Total = Currency::fromRaw(42410500);
    }
}

void BM_LeeIFCSUM(benchmark::State& state)
{
    // Built once outside the timed loop, so generating the text does not count.
    const QByteArray datos = pedidos();
    size_t mensajes = 0;
    for (auto _ : state) {
        // A new interchange and reader for each pass: none starts with messages from the one
        // before, and building and destroying the objects is part of the time.
        TEDIFACT_Intercambio ic;
        TVelEDIFACT lector;
        lector.setEDIFACT(&ic);
        lector.setMensajeDatos(datos);
        lector.ProcesaMensaje();
        mensajes = ic.Mensajes.size();
        benchmark::DoNotOptimize(ic);
    }
    // The rate flag multiplies by the iterations and divides by the elapsed time: 10 MB in passes
    // of 50 ms shows as 200.
    state.counters["MB"] = benchmark::Counter(double(datos.size()) / 1e6, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["tamano_MB"] = double(datos.size()) / 1e6;
    state.counters["mensajes"] = double(mensajes);
}

void BM_EscribeINVOIC(benchmark::State& state)
{
    // One invoice of four lines writes about 1,150 bytes.
    TEDIFACT_Intercambio ic;
    // 10,000,000 / 1150 gives 8695 invoices, built once and written again in every pass.
    facturas(ic, int(kTamano / 1150));
    qsizetype tamano = 0;
    for (auto _ : state) {
        TVelEDIFACT escritor;
        escritor.setEDIFACT(&ic);
        escritor.GeneraMensajeTexto();
        const QByteArray datos = escritor.MensajeDatos();
        // The size really written feeds the counters, so the rate does not rest on the 1,150 byte
        // estimate.
        tamano = datos.size();
        benchmark::DoNotOptimize(datos.constData());
    }
    state.counters["MB"] = benchmark::Counter(double(tamano) / 1e6, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["tamano_MB"] = double(tamano) / 1e6;
}

} // namespace

BENCHMARK(BM_LeeIFCSUM)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EscribeINVOIC)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
