// Times the copy of one large customer tariff to several customers (one transaction, prices
// raised by a percentage and rounded, route towns matched in another company) and the price
// look-ups of trip lines against the copies.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cstdio>
#include <string>

#include "bench/BenchArgs.h"
#include "bench/BenchDatabase.h"
#include "core/ContextoSesion.h"
#include "db/Connection.h"
#include "db/Engine.h"
#include "db/Query.h"
#include "db/ScriptRunner.h"
#include "db/Transaction.h"
#include "masterdata/TarifaCopia.h"
#include "masterdata/Tarifas.h"

namespace {

const char* const kUsage =
    "usage: velmora-tariff-copy-bench [N] [--schema FILE]\n"
    "\n"
    "Builds an embedded transport database from the master script and a customer\n"
    "tariff with N lines (default 500, at most 20000) in each of the distance,\n"
    "route, concept and weight tables; then times its copy to 10 customers of the\n"
    "same company and to 10 customers of another company (+3 %, two decimals), and\n"
    "1000 price look-ups of trip lines against the copies.\n"
    "\n"
    "  --schema FILE  the transport master script to load (default the one the\n"
    "                 build assembled)\n"
    "  -h, --help     this text\n";

double msSince(const QElapsedTimer& t) { return static_cast<double>(t.nsecsElapsed()) / 1e6; }

} // namespace

int main(int argc, char** argv)
{
    int n = 500;
    std::string scriptArg;
    if (const int exit = bench::readCommandLine(argc, argv, kUsage, {n, 1, 20000, "lines"}, {"--schema", &scriptArg}); exit >= 0)
        return exit;
    QString script;
    if (const int exit = bench::masterScript(kUsage, scriptArg, QStringLiteral(VELMORA_TRANSPORTES_SQL), script); exit >= 0)
        return exit;
    db::prepareEmbeddedEngine();
    QCoreApplication app(argc, argv);
    bench::ScratchDatabase base;
    db::Connection& c = base.connection;
    // Loaded before any clock starts; neither this nor the filling below is part of the printed
    // times.
    db::ScriptRunner::runFile(c, script);
    {
        db::Transaction t(c);
        // Company 1 owns the source tariff, and company 2 is the target of the copy across
        // companies.
        for (int e : {1, 2}) {
            db::Query q(t, QStringLiteral("INSERT INTO EMPRESAS (CODIGO, RAZONSOCIAL) VALUES (:E, 'Empresa')"));
            q.bind(QStringLiteral("E"), e).execute();
        }
        db::Query pob(t, QStringLiteral("INSERT INTO POBLACIONES (EMPRESA, CODIGO, POBLACION) VALUES (:E, :C, :N)"));
        // Company 1 gets 50 towns. Company 2 gets the first 25 under the same names in capitals,
        // so a copy there meets names that differ in case as well as towns 26 to 50, which have no
        // counterpart.
        for (int i = 1; i <= 50; ++i) pob.bind(QStringLiteral("E"), 1).bind(QStringLiteral("C"), i).bind(QStringLiteral("N"), QStringLiteral("Pueblo %1").arg(i)).execute();
        for (int i = 1; i <= 25; ++i) pob.bind(QStringLiteral("E"), 2).bind(QStringLiteral("C"), i).bind(QStringLiteral("N"), QStringLiteral("PUEBLO %1").arg(i)).execute();
        // The tariff runs through the whole of 2026, which covers the date the look-ups ask for.
        db::Query h(t, QStringLiteral("INSERT INTO TARIFAS (EMPRESA, IDTARIFA, ANO, FECHAINICIO, FECHAFIN, DESCRIPCION, CLIENTE) "
                                      "VALUES (1, 1, 2026, '2026-01-01', '2026-12-31', 'Grande', 1)"));
        h.execute();
        // :P stands in two columns and one bind fills both, so IMPORTE and IMPORTE2 are equal on
        // every line.
        db::Query km(t, QStringLiteral("INSERT INTO TARIFAKM (EMPRESA, CODCLIENTE, TARIFA, CODIGO, KMINICIO, KMFINAL, UNITARIO, IMPORTE, IMPORTE2) "
                                       "VALUES (1, 1, 1, :L, :A, :B, 1, :P, :P)"));
        db::Query od(t, QStringLiteral("INSERT INTO TARIFAORIGENDESTINO (EMPRESA, CODCLIENTE, TARIFA, CODIGO, CODORIGEN, CODDESTINO, UNITARIO, IMPORTE) "
                                       "VALUES (1, 1, 1, :L, :O, :D, 0, :P)"));
        db::Query co(t, QStringLiteral("INSERT INTO TARIFACONCEPTO (EMPRESA, CODCLIENTE, TARIFA, CODIGO, CONCEPTO, UNITARIO, IMPORTE) "
                                       "VALUES (1, 1, 1, :L, :C, 1, :P)"));
        db::Query pe(t, QStringLiteral("INSERT INTO TARIFAPESO (EMPRESA, CODCLIENTE, TARIFA, CODIGO, PESOINICIO, PESOFINAL, UNITARIO, IMPORTE) "
                                       "VALUES (1, 1, 1, :L, :A, :B, 1, :P)"));
        for (int i = 1; i <= n; ++i) {
            const Currency precio = Currency::fromRaw(12345 + i * 37);
            km.bind(QStringLiteral("L"), i).bind(QStringLiteral("A"), (i - 1) * 10).bind(QStringLiteral("B"), i * 10 - 1).bind(QStringLiteral("P"), precio).execute();
            od.bind(QStringLiteral("L"), i).bind(QStringLiteral("O"), 1 + i % 50).bind(QStringLiteral("D"), 1 + (i * 7) % 50).bind(QStringLiteral("P"), precio).execute();
            co.bind(QStringLiteral("L"), i).bind(QStringLiteral("C"), QStringLiteral("Concepto %1").arg(i)).bind(QStringLiteral("P"), precio).execute();
            // Weight brackets follow the same pattern in steps of 100: 0 to 99, then 100 to 199.
            pe.bind(QStringLiteral("L"), i).bind(QStringLiteral("A"), (i - 1) * 100).bind(QStringLiteral("B"), i * 100 - 1).bind(QStringLiteral("P"), precio).execute();
        }
        t.commit();
    }

    TContextoSesion sesion(c, c);
    TAjustesEmpresa empresa;
    empresa.EmpresaCodigo = 1;
    empresa.EmpresaClientesEmpresa = 1;
    sesion.EstableceEmpresa(empresa);
    masterdata::TDMTarifasCopiar copia(sesion);
    // Chooses the source, tariff 1 of customer 1, and has to come before Copia(), which is handed
    // only the target and the price change.
    copia.CopiarTarifa(masterdata::TipoTitular::Cliente, 1, 1);
    masterdata::OpcionesCopiaTarifa o;
    o.incremento = masterdata::TipoIncremento::Porcentaje;
    o.valor = *Currency::parse("3");
    // Customers 100 to 109, clear of the source customer 1. The look-ups below ask for the same
    // ten.
    for (int i = 0; i < 10; ++i) o.destinatarios << 100 + i;
    // The options are reused and just the target company changes, so the two times differ by what
    // copying into another company adds.
    for (int e : {1, 2}) {
        o.empresa = e;
        QElapsedTimer t;
        t.start();
        const auto nuevas = copia.Copia(o);
        // The time is read while the arguments are evaluated, so the printing is not counted.
        std::printf("copy of %d lines x 4 methods to %lld customers of company %d: %.1f ms\n", n,
                    static_cast<long long>(nuevas.size()), e, msSince(t));
    }
    QElapsedTimer t;
    t.start();
    int halladas = 0;
    {
        // One transaction serves all 1000 look-ups. Its start falls inside the measured time, but
        // once and not per look-up.
        db::Transaction tr(c, db::TransactionOptions{db::Isolation::ReadCommitted, true});
        for (int i = 0; i < 1000; ++i) {
            masterdata::ConsultaPrecio q;
            q.empresa = 1;
            // Goes round the ten customers that received copies in company 1, so every look-up has
            // a copied tariff to search.
            q.titular = 100 + i % 10;
            q.fecha = QDate(2026, 5, 1);
            // The remainder keeps the distance inside the brackets that exist: with 500 lines it
            // stays between 0 and 4999, and i = 385 gives 5005, which wraps to 5. Each value falls
            // in one bracket.
            q.cantidad = Currency::fromInt((i * 13) % (n * 10));
            // The hits are counted and printed, which shows whether the time was spent on prices
            // that exist or on misses.
            if (masterdata::BuscaPrecio(tr, q)) ++halladas;
        }
    }
    std::printf("1000 distance price look-ups (%d found): %.1f ms\n", halladas, msSince(t));
    return 0;
}
