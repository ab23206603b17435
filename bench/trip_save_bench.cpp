// Times saving trips through the trips data module (new trip, numbering, three lines valued and
// totalled, everything written in one transaction per trip) next to inserting the same rows
// with plain prepared SQL, one transaction per trip as well.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTextStream>
#include <cstdio>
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
#include "trips/DModViajes.h"
#include "base/Reloj.h"

namespace {

// Saves each trip through TDMViajes for company 1, then inserts trips with the same amounts into
// company 2 with two prepared statements, and prints the rate of each run. Both runs read the same
// trips vector and use the same connection, one after the other. The two companies are committed
// before either run, and the session is set to company 1 before the module is created. Each trip
// goes through NuevoViaje, its lines and Guarda in that order.
const char* const kUsage =
    "usage: velmora-trip-save-bench [N] [--input FILE] [--schema FILE]\n"
    "\n"
    "Builds an embedded transport database from the master script and saves N trips\n"
    "(default 10000, at most 30000) of three lines each through the trips data module,\n"
    "then inserts the same rows with plain SQL into a second company, and prints\n"
    "trips per second for both.\n"
    "\n"
    "  --input FILE   the trips to save, one a line: the three line amounts separated\n"
    "                 by ';' with '.' as decimal mark (\"120.50;80;15.25\"); N is then\n"
    "                 the number of lines of the file\n"
    "  --schema FILE  the transport master script to load (default the one the\n"
    "                 build assembled)\n"
    "  -h, --help     this text\n";

using Trip = std::vector<Currency>;

// Refuses a line either with the reason given by readAmounts or because it does not hold exactly
// three amounts: "120.50;80;15.25" is accepted and "120.50;80" is not. The fixed count keeps the
// "3 lines each" of the printed result true.
bool readTrips(const QString& path, std::vector<Trip>& trips, std::string& error)
{
    return bench::readDataFile(path, 30000, "trips", [&](const QString& line, std::string& reason) {
        Trip t;
        if (!bench::readAmounts(line.split(QLatin1Char(';')), t, reason)) return false;
        if (t.size() != 3) {
            reason = "three amounts expected";
            return false;
        }
        trips.push_back(t);
        return true;
    }, error);
}

} // namespace

int main(int argc, char** argv)
{
    int n = 10000;
    std::string inputArg;
    QString script;
    // Zero or more is an exit code to return at once; a negative result means the arguments were
    // read and the run goes on.
    if (const int exit = bench::readScratchCommandLine(argc, argv, kUsage, {n, 1, 30000, "trips"}, inputArg,
                                                       QStringLiteral(VELMORA_TRANSPORTES_SQL), script);
        exit >= 0)
        return exit;

    std::vector<Trip> trips;
    if (!inputArg.empty()) {
        std::string error;
        if (!readTrips(QString::fromLocal8Bit(inputArg.c_str()), trips, error)) return bench::usage(kUsage, error);
    } else {
        // The amounts vary a little from trip to trip: i = 98 gives the raw values 1003626, 250001
        // and 55000.
        for (int i = 0; i < n; ++i)
            trips.push_back({Currency::fromRaw(1000000 + i * 37), Currency::fromRaw(250000 + i % 97), Currency::fromRaw(55000)});
    }

    db::prepareEmbeddedEngine();
    QCoreApplication app(argc, argv);
    bench::ScratchDatabase base;
    db::Connection& c = base.connection;
    db::ScriptRunner::runFile(c, script);
    {
        db::Transaction t(c);
        // Company 2 gives the plain inserts a number range of their own, so their codes can start
        // at 1 whatever the module stored for company 1.
        for (int e : {1, 2}) {
            db::Query q(t, QStringLiteral("INSERT INTO EMPRESAS (CODIGO, RAZONSOCIAL) VALUES (:E, 'Empresa')"));
            q.bind(QStringLiteral("E"), e).execute();
        }
        t.commit();
    }

    TContextoSesion sesion(c, c);
    TAjustesEmpresa empresa;
    empresa.EmpresaCodigo = 1;
    empresa.EmpresaClientesEmpresa = 1;
    empresa.TipoIVA = Currency::fromInt(21);
    empresa.TipoImpuesto = 1;
    empresa.EmpresaDecimalesCalculos = 2;
    empresa.DecCalculosIntermedios = 2;
    empresa.EmpresaViajeEstadoDefecto = -1;
    sesion.EstableceEmpresa(empresa);

    QElapsedTimer timer;
    timer.start();
    {
        // The module lives only inside this block, so creating and destroying it both count in its
        // time.
        TDMViajes dm(sesion);
        for (const Trip& trip : trips) {
            dm.NuevoViaje();
            for (const Currency& amount : trip) {
                dm.NuevaLinea();
                // The unit price is set to 0, as in the plain SQL rows, and the amount is given
                // directly afterwards.
                dm.Lineas().setValue(QStringLiteral("PRECIOUNITARIO"), 0);
                // Currency is not a type QVariant knows by itself, so it has to be wrapped with
                // fromValue.
                dm.Lineas().setValue(QStringLiteral("IMPORTE"), QVariant::fromValue(amount));
                // Each line is posted before the next one is begun, and the last one before Guarda
                // saves the trip.
                dm.Lineas().post();
            }
            dm.Guarda();
        }
    }
    const double moduleSeconds = double(timer.nsecsElapsed()) / 1e9;

    // Read before the timer restarts, so it adds nothing to the plain SQL time.
    const int year = reloj::hoy().year();
    timer.restart();
    {
        int code = 0;
        db::Transaction t(c);
        db::Query trip(t, QStringLiteral("INSERT INTO VIAJES (EMPRESA, ANO, CODIGO, FECHA, BASEIMPONIBLE, TOTAL) "
                                         "VALUES (2, :A, :C, CURRENT_DATE, :B, :T)"));
        db::Query line(t, QStringLiteral("INSERT INTO VIAJESLINEAS (EMPRESA, ANO, CODVIAJE, NUMEROLINEA, ORDEN, IMPORTE, "
                                         "PRECIOUNITARIO, TIPOIVA, TIPOIMPUESTO, TOTALIMPORTE) VALUES (2, :A, :C, :L, :L, :I, 0, 21, 1, :I)"));
        for (const Trip& tr : trips) {
            ++code;
            Currency base;
            for (const Currency& amount : tr) base += amount;
            // The header needs its base before any line is written, so the amounts are summed
            // first. The first generated trip adds up to raw 1305000, that is 130.50; 21 % of it
            // is 27.405, and 157.905 is bound as the total.
            trip.bind(QStringLiteral("A"), year).bind(QStringLiteral("C"), code).bind(QStringLiteral("B"), base)
                .bind(QStringLiteral("T"), base + base * Currency::fromRaw(2100)).execute();
            int number = 0;
            for (const Currency& amount : tr)
                line.bind(QStringLiteral("A"), year).bind(QStringLiteral("C"), code).bind(QStringLiteral("L"), ++number)
                    .bind(QStringLiteral("I"), amount).execute();
            // Commits this trip on its own, like the module's run, while trip and line stay
            // prepared for the next one. The commit after the loop only closes the transaction.
            t.commitRetaining();
        }
        t.commit();
    }
    const double sqlSeconds = double(timer.nsecsElapsed()) / 1e9;

    const double count = double(trips.size());
    std::printf("trips saved: %zu, 3 lines each\n", trips.size());
    std::printf("trips data module: %10.1f trips/s (%.2f s)\n", count / moduleSeconds, moduleSeconds);
    std::printf("plain SQL:         %10.1f trips/s (%.2f s)\n", count / sqlSeconds, sqlSeconds);
    return 0;
}
