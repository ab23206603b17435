// Times invoicing trips through the invoices data module (one invoice per customer, detailed
// lines, every trip line stamped with its invoice in the invoice's transaction) next to
// inserting the same invoice headers and lines with plain prepared SQL.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTextStream>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "bench/BenchArgs.h"
#include "bench/BenchDatabase.h"
#include "core/ContextoSesion.h"
#include "core/Empresa.h"
#include "db/Connection.h"
#include "db/Engine.h"
#include "db/Query.h"
#include "db/ScriptRunner.h"
#include "db/Transaction.h"
#include "sales/DModFacturas.h"
#include "sales/FacturacionViajes.h"
#include "base/Reloj.h"

namespace {

// Loads generated or given trips into companies 1 and 2 of a scratch database, has
// FacturaMultiplesViajes invoice those of company 1, and writes matching invoices for company 2
// with two prepared inserts. The trips vector feeds both runs, and porCliente, filled while
// company 1 is loaded, groups trip codes by customer for the module's id list and for the plain
// SQL. The trips must be committed before the first timer starts, and a trip's code must stay its
// position in the vector plus one. A last query counts the trip lines without an invoice number
// and decides the exit code.
const char* const kUsage =
    "usage: velmora-trip-invoicing-bench [N] [--input FILE] [--schema FILE]\n"
    "\n"
    "Builds an embedded transport database from the master script with N trips (default\n"
    "1000, at most 30000) of two lines each for ten customers, invoices them through the\n"
    "invoices data module (one invoice per customer, detailed lines, every trip line\n"
    "stamped), then inserts the same invoice headers and lines with plain SQL into a\n"
    "second company holding the same trips, and prints trips per second for both.\n"
    "\n"
    "  --input FILE   the trips, one a line: the customer code (1 to 999) and the line\n"
    "                 amounts separated by ';' with '.' as decimal mark\n"
    "                 (\"3;120.50;80\"); N is then the number of lines of the file\n"
    "  --schema FILE  the transport master script to load (default the one the\n"
    "                 build assembled)\n"
    "  -h, --help     this text\n";

// The customer decides which invoice a trip goes to; amounts holds one value per trip line, in
// line order.
struct Trip {
    int customer = 1;
    std::vector<Currency> amounts;
};

// The lambda gets one line at a time and refuses it by filling reason and returning false.
// "3;120.50;80" becomes customer 3 with the amounts 120.50 and 80.
bool readTrips(const QString& path, std::vector<Trip>& trips, std::string& error)
{
    return bench::readDataFile(path, 30000, "trips", [&](const QString& line, std::string& reason) {
        const QStringList parts = line.split(QLatin1Char(';'));
        bool ok = false;
        Trip t;
        t.customer = parts.front().trimmed().toInt(&ok);
        // split returns at least one part, so front() exists even for an empty line. The limits 2
        // and 21 count the customer field too, which leaves 1 to 20 amounts.
        if (!ok || t.customer < 1 || t.customer > 999 || parts.size() < 2 || parts.size() > 21) {
            reason = "a customer code and 1 to 20 amounts expected";
            return false;
        }
        if (!bench::readAmounts(parts.mid(1), t.amounts, reason)) return false;
        trips.push_back(t);
        return true;
    }, error);
}

} // namespace

int main(int argc, char** argv)
{
    int n = 1000;
    std::string inputArg;
    QString script;
    // A result of zero or more is the exit code and ends the run; a negative one lets it go on
    // with n, inputArg and script filled in.
    if (const int exit = bench::readScratchCommandLine(argc, argv, kUsage, {n, 1, 30000, "trips"}, inputArg,
                                                       QStringLiteral(VELMORA_TRANSPORTES_SQL), script);
        exit >= 0)
        return exit;

    std::vector<Trip> trips;
    if (!inputArg.empty()) {
        std::string error;
        if (!readTrips(QString::fromLocal8Bit(inputArg.c_str()), trips, error)) return bench::usage(kUsage, error);
    } else {
        // Customers go round from 1 to 10, and % and * group from the left: i = 98 gives customer
        // 9 and the raw amounts 1003626 and 250000 + 1 * 100 = 250100.
        for (int i = 0; i < n; ++i)
            trips.push_back({1 + i % 10, {Currency::fromRaw(1000000 + i * 37), Currency::fromRaw(250000 + i % 97 * 100)}});
    }

    db::prepareEmbeddedEngine();
    QCoreApplication app(argc, argv);
    bench::ScratchDatabase base;
    db::Connection& c = base.connection;
    db::ScriptRunner::runFile(c, script);

    // One value serves the stored trips, the ids and the plain invoices, since an id must carry
    // the year its trip was stored under.
    const int year = reloj::hoy().year();
    std::map<int, std::vector<int>> porCliente;   // customer -> trip codes, in code order
    {
        db::Transaction t(c);
        for (int e : {1, 2}) {
            db::Query q(t, QStringLiteral("INSERT INTO EMPRESAS (CODIGO, RAZONSOCIAL) VALUES (:E, 'Empresa')"));
            q.bind(QStringLiteral("E"), e).execute();
        }
        db::Query cli(t, QStringLiteral("INSERT INTO CLIENTES (EMPRESA, CODIGO, NOMBRE) VALUES (:E, :C, 'Cliente')"));
        // Serves as an ordered set: a customer with several trips still gets a single CLIENTES row
        // per company. The bool is not read.
        std::map<int, bool> clientes;
        for (const Trip& tr : trips) clientes[tr.customer] = true;
        for (int e : {1, 2})
            for (const auto& [codigo, _] : clientes) cli.bind(QStringLiteral("E"), e).bind(QStringLiteral("C"), codigo).execute();
        db::Query viaje(t, QStringLiteral("INSERT INTO VIAJES (EMPRESA, ANO, CODIGO, CODCLIENTE, BASE1, SUBTOTAL1, TIPOIVA1, "
                                          "BASEIMPONIBLE, TOTAL) VALUES (:E, :A, :C, :CLI, :B, :B, 21, :B, :T)"));
        db::Query linea(t, QStringLiteral("INSERT INTO VIAJESLINEAS (EMPRESA, ANO, CODVIAJE, NUMEROLINEA, IMPORTE, PRECIOUNITARIO, "
                                          "DESCUENTO, TIPOIVA, TIPOIMPUESTO, TOTALIMPORTE) VALUES (:E, :A, :C, :L, :I, 0, 0, 21, 1, :I)"));
        for (int e : {1, 2}) {
            int codigo = 0;
            for (const Trip& tr : trips) {
                ++codigo;
                Currency base;
                for (const Currency& a : tr.amounts) base += a;
                // :B fills BASE1, SUBTOTAL1 and BASEIMPONIBLE at once. The total adds the 21 %
                // tax: the first generated trip has raw amounts 1000000 and 250000, a base of
                // 125.00, and fromRaw(2100), which is 0.21, brings it to 151.25.
                viaje.bind(QStringLiteral("E"), e).bind(QStringLiteral("A"), year).bind(QStringLiteral("C"), codigo)
                    .bind(QStringLiteral("CLI"), tr.customer).bind(QStringLiteral("B"), base)
                    .bind(QStringLiteral("T"), base + base * Currency::fromRaw(2100)).execute();
                int l = 0;
                for (const Currency& a : tr.amounts)
                    linea.bind(QStringLiteral("E"), e).bind(QStringLiteral("A"), year).bind(QStringLiteral("C"), codigo)
                        .bind(QStringLiteral("L"), ++l).bind(QStringLiteral("I"), a).execute();
                // Both companies number their trips alike, so the codes are noted on the first
                // pass only; noting them on both would put each trip in the list twice.
                if (e == 1) porCliente[tr.customer].push_back(codigo);
            }
        }
        // Ends the setup before any timing, so that the transactions that invoice can see the
        // trips.
        t.commit();
    }

    TContextoSesion sesion(c, c);
    TAjustesEmpresa empresa;
    // The session works as company 1 while the plain SQL names company 2 in its text, which keeps
    // the two sets of invoices apart.
    empresa.EmpresaCodigo = 1;
    empresa.EmpresaClientesEmpresa = 1;
    empresa.TipoIVA = Currency::fromInt(21);
    empresa.TipoImpuesto = 1;
    empresa.EmpresaDecimalesCalculos = 2;
    empresa.EmpresaSerieTransporte = QStringLiteral("A");
    empresa.EmpresaLFVDetallado = QStringLiteral("Transporte [VIAJE.CODIGO]");
    empresa.EmpresaFacturaImprimirLineasCero = true;
    sesion.EstableceEmpresa(empresa);

    TViajesId ids;
    // The map runs by customer number, so the ids come out grouped by customer, with rising trip
    // codes within each group.
    for (const auto& [cliente, codigos] : porCliente)
        for (int codigo : codigos) {
            TIdViaje id;
            id.Ano = year;
            id.Numero = codigo;
            id.Cliente = cliente;
            ids << id;
        }

    QElapsedTimer timer;
    timer.start();
    int facturas = 0;
    {
        // The inner block destroys dm before the clock is read, so closing the module counts in
        // its time.
        TDMFacturas dm(sesion);
        TOpcionesFacturacionViajes o;
        o.Detalle = QStringLiteral("detallado");
        facturas = int(FacturaMultiplesViajes(dm, ids, o).size());
    }
    const double moduleSeconds = double(timer.nsecsElapsed()) / 1e9;

    timer.restart();
    {
        db::Transaction t(c);
        // Both statements are prepared after the timer restarts, so their preparation is part of
        // the plain SQL time.
        db::Query cab(t, QStringLiteral("INSERT INTO FACTURAS (EMPRESA, ANO, SERIE, NUMERO, FECHA, CLICODIGO, BASEIMPONIBLE, TOTAL) "
                                        "VALUES (2, :A, 'A', :N, CURRENT_DATE, :CLI, :B, :T)"));
        db::Query lin(t, QStringLiteral("INSERT INTO FACTURASLINEAS (EMPRESA, ANO, SERIE, NUMERO, CODIGOLINEA, ORDEN, CONCEPTO, UNIDADES, "
                                        "PRECIO, IMPORTE, TIPOIVA, TIPOIMPUESTO, TIPOALBARAN, ALBANO, ALBNUMERO, ALBNUMEROLINEA) "
                                        "VALUES (2, :A, 'A', :N, :L, :L, :CON, 1, :P, :P, 21, 1, 'TRANSPORTE', :A, :V, :VL)"));
        int numero = 0;
        for (const auto& [cliente, codigos] : porCliente) {
            ++numero;
            Currency base;
            for (int codigo : codigos)
                for (const Currency& a : trips[size_t(codigo - 1)].amounts) base += a;
            cab.bind(QStringLiteral("A"), year).bind(QStringLiteral("N"), numero).bind(QStringLiteral("CLI"), cliente)
                .bind(QStringLiteral("B"), base).bind(QStringLiteral("T"), base + base * Currency::fromRaw(2100)).execute();
            // l numbers the lines across the whole invoice, while vl starts again with each trip
            // to match its NUMEROLINEA. If customer 1 has trips 1 and 11 with two lines each, L
            // runs from 1 to 4 and VL goes 1, 2, 1, 2.
            int l = 0;
            for (int codigo : codigos) {
                int vl = 0;
                for (const Currency& a : trips[size_t(codigo - 1)].amounts)
                    lin.bind(QStringLiteral("A"), year).bind(QStringLiteral("N"), numero).bind(QStringLiteral("L"), ++l)
                        .bind(QStringLiteral("CON"), QStringLiteral("Transporte %1").arg(codigo)).bind(QStringLiteral("P"), a)
                        .bind(QStringLiteral("V"), codigo).bind(QStringLiteral("VL"), ++vl).execute();
            }
            // Makes each invoice a commit of its own but keeps the transaction usable, so cab and
            // lin stay prepared for the next customer.
            t.commitRetaining();
        }
        t.commit();
    }
    const double sqlSeconds = double(timer.nsecsElapsed()) / 1e9;

    db::Transaction t(c);
    // The groups of both companies are added up, so a line with a null FACTURANUMERO in either one
    // makes the program return 1. With no such line there are no groups and the sum stays 0.
    db::Query q(t, QStringLiteral("SELECT EMPRESA, COUNT(*) FROM VIAJESLINEAS WHERE FACTURANUMERO IS NULL GROUP BY EMPRESA"));
    q.execute();
    int pendientes = 0;
    while (q.next()) pendientes += q.field(1).asInt();
    q.close();
    t.commit();

    const double count = double(trips.size());
    std::printf("trips invoiced: %zu, in %d invoices (trip lines left unstamped: %d)\n", trips.size(), facturas, pendientes);
    std::printf("invoices data module: %10.1f trips/s (%.2f s)\n", count / moduleSeconds, moduleSeconds);
    std::printf("plain SQL:            %10.1f trips/s (%.2f s)\n", count / sqlSeconds, sqlSeconds);
    return pendientes == 0 ? 0 : 1;
}
