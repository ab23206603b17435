// Reads a 10 MB interchange of IFCSUM orders and writes a 10 MB interchange of INVOIC
// invoices; the "MB" counter is megabytes per second (text size over the time of one pass).
#include "portmessages/VelEDIFACT.h"
#include "portmessages/VelEDIFACT_IFCSUM.h"
#include "portmessages/VelEDIFACT_INVOIC.h"

#include <benchmark/benchmark.h>

namespace {

constexpr qsizetype kTamano = 10 * 1000 * 1000;

QByteArray pedidos()
{
    QByteArray t = "UNA:+.? '\r\nUNB+UNOC:3+CLIENTE01:ZZ+VELMORA:ZZ+240510:0830+ICR0001'\r\n";
    int n = 0;
    while (t.size() < kTamano) {
        ++n;
        const QByteArray id = QByteArray::number(n);
        t += "UNH+" + id + "+IFCSUM:D:96A:UN'\r\nBGM+630+ORD-" + id + "+9'\r\n"
             "FTX+SIN+++Cargar por muelle 3?+ llamar antes:Fr\xE1gil'\r\nRFF+AAJ:WQN" + id + "'\r\n"
             "DTM+171:202405100815:203'\r\nTDT+20+1+3++31'\r\nMEA+AAE+G+KGM:12500.5'\r\n"
             "NAD+CZ+CZ001::92++Transportes Pe\xF1\xEDscola S.L.+Calle Mayor 1:Nave 2+Valencia++46001+ES'\r\n"
             "CTA+IC+JG:Juan Garc\xED" "a'\r\nCOM+963000000:TE'\r\nCOM+963000001:FX'\r\n"
             "NAD+CA+CA77::92++Carrier O?'Neil ?+ Sons+Av. Puerto 5+Sagunto++46500+ES'\r\nLOC+141+MUELLE 7'\r\n";
        for (int k = 1; k <= 3; ++k) {
            const QByteArray s = QByteArray::number(k);
            t += "CNI+" + s + "+LOTE-" + id + "-" + s + ":9'\r\nRFF+ON:REF-" + s + "'\r\n"
                 "DTM+186:202405110700:203'\r\nDTM+2:202405111800:203'\r\nTPL+3'\r\nCUX+2:EUR'\r\n"
                 "MOA+104:1234.56'\r\nMEA+AAE+G+KGM:8000'\r\nGID+1+5:CT::6:CARTONES+:PAL'\r\nDIM+1+CMT:120:80:100'\r\n"
                 "NAD+SF+SF01::92++Origen S.A.+Pol. Ind. Norte:Parcela 4+Riba-roja++46190+ES'\r\n"
                 "NAD+CN+CN01::92++Destino SL+C/ Sur 2?:B+Madrid++28001+ES'\r\n";
        }
        t += "UNT+40+" + id + "'\r\n";
    }
    t += "UNZ+" + QByteArray::number(n) + "+ICR0001'\r\n";
    return t;
}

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
    const QByteArray datos = pedidos();
    size_t mensajes = 0;
    for (auto _ : state) {
        TEDIFACT_Intercambio ic;
        TVelEDIFACT lector;
        lector.setEDIFACT(&ic);
        lector.setMensajeDatos(datos);
        lector.ProcesaMensaje();
        mensajes = ic.Mensajes.size();
        benchmark::DoNotOptimize(ic);
    }
    state.counters["MB"] = benchmark::Counter(double(datos.size()) / 1e6, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["tamano_MB"] = double(datos.size()) / 1e6;
    state.counters["mensajes"] = double(mensajes);
}

void BM_EscribeINVOIC(benchmark::State& state)
{
    // One invoice of four lines writes about 1,150 bytes.
    TEDIFACT_Intercambio ic;
    facturas(ic, int(kTamano / 1150));
    qsizetype tamano = 0;
    for (auto _ : state) {
        TVelEDIFACT escritor;
        escritor.setEDIFACT(&ic);
        escritor.GeneraMensajeTexto();
        const QByteArray datos = escritor.MensajeDatos();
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
