// Times the accounting library's postings on a fresh embedded accounting database: N customer
// invoices one call each, a creditor invoice of 1000 details, a remittance of 1000 receipts, and
// the sub-accounts packet of the year.
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cstdio>
#include <string>
#include <vector>

#include "accounting/HechoContable.h"
#include "bench/BenchArgs.h"
#include "db/Connection.h"
#include "db/Engine.h"
#include "db/Query.h"
#include "db/ScriptRunner.h"
#include "db/Transaction.h"
#include "ledgrid/AsientosFacturas.h"
#include "ledgrid/AsientosTesoreria.h"
#include "ledgrid/ConsultasLedgrid.h"
#include "ledgrid/GeneralConexion.h"
#include "ledgrid/LlamadaLedgrid.h"

namespace {

// Sets up a small accounting company and measures the posting calls against it. The schema comes
// from the master script, and the company, its year and its sub-accounts are inserted directly.
// The connection is then closed, because the postings receive only a company code, a year and
// data; the database path is in an ini file in the temporary directory. Company EMP1, year 2024,
// series A and the link numbers of the sub-accounts must therefore agree between the setup and the
// calls.
const char* const kUsage =
    "usage: velmora-ledgrid-bench [N] [--schema FILE]\n"
    "\n"
    "Builds an embedded accounting database from the master script, then times\n"
    "N customer invoices (default 200, at most 100000) posted one call each, a\n"
    "creditor invoice of 1000 details merged into 10 expense lines, a remittance\n"
    "of 1000 receipts, and the sub-accounts packet of the year.\n"
    "\n"
    "  --schema FILE  the accounting master script to load (default the one the\n"
    "                 build assembled)\n"
    "  -h, --help     this text\n";

double msSince(const QElapsedTimer& t) { return static_cast<double>(t.nsecsElapsed()) / 1e6; }
// Amounts and percentages are integers with four implied decimals, so Raw(21) is 210000. The cast
// comes before the product, which would leave the int range from 214749 upwards.
int64_t Raw(int euros) { return int64_t(euros) * 10000; }

// Runs one statement in its own transaction, so each setup row is committed before the next one is
// inserted.
void exec(db::Connection& c, const QString& sql)
{
    db::Transaction t(c);
    db::Query q(t, sql);
    q.execute();
    t.commit();
}

} // namespace

int main(int argc, char** argv)
{
    int n = 200;
    std::string scriptArg;
    if (const int exit = bench::readCommandLine(argc, argv, kUsage, {n, 1, 100000, "invoices"}, {"--schema", &scriptArg});
        exit >= 0)
        return exit;
    const QString script = scriptArg.empty() ? QStringLiteral(VELMORA_CONTABILIDAD_SQL) : QString::fromLocal8Bit(scriptArg.c_str());
    // Checked before the database is created, so a wrong path ends with the usage text and not
    // halfway through the setup.
    if (!QFileInfo(script).isReadable()) return bench::usage(kUsage, "cannot read the master script " + script.toStdString());
    db::prepareEmbeddedEngine();
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    db::ConnectionParams p;
    p.path = dir.filePath(QStringLiteral("CONTABILIDAD.FDB"));
    db::Connection::createDatabase(p);
    db::Connection c;
    c.open(p);
    // Creates the tables that the inserts below need.
    db::ScriptRunner::runFile(c, script);

    exec(c, QStringLiteral("INSERT INTO EMPRESAS (CODEMPRESA, NOMBRE) VALUES ('EMP1', 'Transportes Ejemplo S.L.')"));
    exec(c, QStringLiteral("INSERT INTO EJERCICIOS (CODEMPRESA, EJERCICIO, CERRADO, NIVELDESGLOSE) VALUES ('EMP1', 2024, 0, 9)"));
    exec(c, QStringLiteral("INSERT INTO CONFIGURACION (CODEMPRESA, DECIMALES) VALUES ('EMP1', 2)"));
    // Series A is the one the customer invoices carry; its sales sub-account 700000000 is inserted
    // further down.
    exec(c, QStringLiteral("INSERT INTO CONFIGSERIESVENTAS (CODEMPRESA, SERIE, SUBCUENTA) VALUES ('EMP1', 'A', '700000000')"));
    {
        // One transaction and one statement serve all 10014 sub-accounts; only the parameters
        // change between executions.
        db::Transaction t(c);
        db::Query s(t, QStringLiteral("INSERT INTO SUBCUENTAS (CODEMPRESA, EJERCICIO, CODIGO, DESCRIPCION, CODIGOENLACE, UTILIDAD, "
                                      "CALCPORCENTAJE, PORCENTAJE) VALUES ('EMP1', 2024, :C, :D, :E, :U, :K, :P)"));
        // Without a link number CODIGOENLACE is stored as null. Without util, UTILIDAD is null and
        // CALCPORCENTAJE 0, so only the two tax accounts carry a percentage that is marked for
        // use.
        auto sub = [&](const QString& codigo, const QString& desc, const QVariant& enlace = {}, const char* util = nullptr,
                       int porcentaje = 0) {
            s.bind(QStringLiteral("C"), codigo).bind(QStringLiteral("D"), desc)
                .bind(QStringLiteral("E"), enlace.isValid() ? db::Value(enlace.toString()) : db::Value(db::Null{}))
                .bind(QStringLiteral("U"), util ? db::Value(QString::fromLatin1(util)) : db::Value(db::Null{}))
                .bind(QStringLiteral("K"), util ? 1 : 0).bind(QStringLiteral("P"), porcentaje);
            s.execute();
        };
        // The number is padded to seven digits, so customer 1 becomes 430000001 and customer 9999
        // becomes 430009999. The plain number goes into CODIGOENLACE and covers every customer
        // used by the invoices and receipts below.
        for (int i = 1; i <= 9999; ++i)
            sub(QStringLiteral("43%1").arg(i, 7, 10, QLatin1Char('0')), QStringLiteral("Cliente %1").arg(i), i);
        // Link number 1 is what the creditor invoice gives as Acreedor and, for the bank account
        // below, what the remittance gives as CajaBanco.
        sub(QStringLiteral("410000001"), QStringLiteral("Acreedor"), 1);
        sub(QStringLiteral("572000001"), QStringLiteral("Banco"), 1);
        sub(QStringLiteral("700000000"), QStringLiteral("Ventas"));
        for (int i = 0; i < 10; ++i) sub(QStringLiteral("62900000%1").arg(i), QStringLiteral("Gasto %1").arg(i));
        sub(QStringLiteral("477000021"), QStringLiteral("IVA repercutido 21%"), {}, "IVAR", 21);
        sub(QStringLiteral("472000021"), QStringLiteral("IVA soportado 21%"), {}, "IVAS", 21);
        t.commit();
    }
    c.close();
    auto escribe = [&](const char* nombre, const QString& texto) {
        QFile f(dir.filePath(QString::fromLatin1(nombre)));
        f.open(QIODevice::WriteOnly);
        f.write(texto.toUtf8());
    };
    // Fichero carries the path of the database just built.
    escribe("Abacor.ini", QStringLiteral("[Ficheros]\nServidor=\nFichero=%1\nUsuario=SYSDBA\n").arg(p.path));
    escribe("EMP1.ini", QStringLiteral("[Config]\nEnlace=0\n[SQLModificaAsiento FC]\nClave=Serie;Numero\n"
                                       "[SQLModificaAsiento FA]\nClave=Numero\n[SQLModificaAsiento RE]\nClave=Codigo\n"));
    // Has to come after the ini files are written and before the first posting.
    EstableceCarpetaConfiguracion(dir.path());
    const QString emp = QStringLiteral("EMP1");

    QElapsedTimer t;
    t.start();
    for (int i = 1; i <= n; ++i) {
        // A fresh record for each invoice, initialised before its fields are set, so nothing
        // carries over from the previous one.
        TFacturaCliente f;
        InicializaHecho(f, hcFacturaCliente);
        EscribeTexto255(f.Serie, QStringLiteral("A"));
        f.Ano = 2024;
        f.Numero = i;
        f.Fecha = 45400;
        // Runs through customers 1 to 9999 and starts again: invoice 1 goes to customer 2, invoice
        // 9999 to customer 1.
        f.Cliente = 1 + i % 9999;
        // Bases cycle between 100 and 149; invoice 1 has 101, stored as 1010000.
        f.BaseImp1 = Raw(100 + i % 50);
        f.IVA1 = Raw(21);
        FacturaCliente(emp, 2024, 0, f);
    }
    const double facturas = msSince(t);
    // The division is sound because the command line accepts no n below 1.
    std::printf("%d customer invoices: %.0f ms (%.2f ms each)\n", n, facturas, facturas / n);

    std::vector<TDetalleFacturaAcreedor> d(VEL_MAX_DETALLES);
    // The details hold bare pointers into these strings, so the vector must outlive the
    // FacturaAcreedor call. It is filled completely before any pointer is taken, because growing
    // it could move the strings.
    std::vector<std::u16string> gastos;
    for (int i = 0; i < 10; ++i) gastos.push_back(QStringLiteral("62900000%1").arg(i).toStdU16String());
    // The accounts repeat every ten details, so 1000 details put 100 on each expense account.
    // Every detail has a base of 1 and a tax of 0.21, stored as 2100.
    for (int i = 0; i < VEL_MAX_DETALLES; ++i)
        d[size_t(i)] = TDetalleFacturaAcreedor{Raw(1), Raw(21), 2100, 0, nullptr,
                                               reinterpret_cast<VelTextoRef>(gastos[size_t(i % 10)].c_str()), 0, 0};
    TFacturaAcreedor a;
    InicializaHecho(a, hcFacturaAcreedor);
    a.Numero = 1;
    a.Fecha = 45400;
    a.Acreedor = 1;
    // The header has to match the sum of the details: 1000 times 1 is the base of 1000, 1000 times
    // 0.21 the tax of 210, and together they make the total of 1210.
    a.BaseImp1 = a.TotalBaseImponible = Raw(1000);
    a.IVA1 = Raw(21);
    a.ImporteIVA1 = a.TotalImporteIVA = Raw(210);
    a.Total = Raw(1210);
    // Restarted here so that building the details is not counted.
    t.restart();
    FacturaAcreedor(emp, 2024, 0, a, d.data(), VEL_MAX_DETALLES);
    std::printf("creditor invoice of %d details: %.0f ms\n", VEL_MAX_DETALLES, msSince(t));

    std::vector<TDetalleRemesa> r(VEL_MAX_DETALLES);
    for (int i = 0; i < VEL_MAX_DETALLES; ++i) {
        r[size_t(i)] = TDetalleRemesa{};
        r[size_t(i)].Cliente = 1 + i;
        // A string literal lives as long as the program, so this pointer needs no owner, unlike
        // the account codes above.
        r[size_t(i)].Concepto = reinterpret_cast<VelTextoRef>(u"Recibo");
        r[size_t(i)].Importe = Raw(10);
    }
    TRemesa remesa;
    InicializaHecho(remesa, hcRemesa);
    remesa.Codigo = 1;
    EscribeTexto255(remesa.CajaBanco, QStringLiteral("1"));
    remesa.FechaCargo = 45400;
    // The sum of the receipts, 10 each: 10000 for 1000 receipts.
    remesa.Importe = Raw(10 * VEL_MAX_DETALLES);
    t.restart();
    Remesa(emp, 2024, 0, remesa, r.data(), VEL_MAX_DETALLES);
    std::printf("remittance of %d receipts: %.0f ms\n", VEL_MAX_DETALLES, msSince(t));

    // Opening the call object is part of the measured time, as well as building the packet.
    t.restart();
    TLlamadaLedgrid ll(emp, 2024);
    const QString paquete = XMLSubcuentas(ll.General());
    std::printf("sub-accounts packet (%lld characters): %.0f ms\n", static_cast<long long>(paquete.size()), msSince(t));
    return 0;
}
