#pragma once
// The demo company linked to a real accounting database: company EMP1 with every fiscal year
// its documents need (the 2024 chart copied into each), received invoices of a supplier, a
// carrier and a creditor in place of the demo's (and no treasury movements), and the built
// libledgrid.so as the program loads it.
#include <QCoreApplication>
#include <QDate>
#include <QProcess>
#include <QStringList>
#include <QThread>
#include <functional>
#include <string>
#include <gtest/gtest.h>

#include "accounting/EnlaceContable.h"
#include "core/Empresa.h"
#include "core/tests/ScriptedDialogs.h"
#include "ledgrid/tests/Contabilizacion.h"
#include "testsupport/TestDatabase.h"
#include "testsupport/DemoEmpresa.h"
#include "tools/DemoGenerator.h"
#include "base/Reloj.h"

class ContaDemo {
public:
    ContaDemo()
    {
        contabilizacion::Plan(conta);
        qputenv("VELMORA_ETC", conta.carpeta().toLocal8Bit());
        TLedgrid::EstableceRuta(QStringLiteral(LEDGRID_SO));
        testsupport::llenaDemo(db.connection());
        // The fixture's own received invoices and movements stand in for the demo's.
        testsupport::vaciaTesoreriaDemo(db.connection());
        exec("UPDATE EMPRESAS SET ABREVIATURA = 'EMP1', CONTAPRIMERASUBCTA400PROV = '4000' WHERE CODIGO = 1");
        exec("INSERT INTO TIPOGASTO (EMPRESA, CODIGO, NOMBRE, ANALNIVEL1) VALUES (1, 90, 'Reparaciones', 7)");
        exec("UPDATE PROVEEDORES SET SUBCUENTA = NULL, CLASEIVA = 'GEN' WHERE EMPRESA = 1");
        // Received invoices: a supplier's, a carrier's and a creditor's with three lines.
        recibida(1, "Proveedor", 3, "100", "21", "21", {});
        recibida(2, "Transportista", 1, "250.5", "21", "52.6050", {});
        recibida(3, "Acreedor", 1, "300", "21", "63", {{"100", "21"}, {"150", "21"}, {"50", "21"}});
        // Sub-accounts of the counterparts, found by their link code (the link itself is off).
        db::Transaction t(db.connection());
        db::Query q(t, QStringLiteral("SELECT CODIGO, NOMBRE FROM CLIENTES WHERE EMPRESA = 1"));
        q.execute();
        while (q.next())
            if (q.field(0).asInt() != 1 && q.field(0).asInt() != 123) // the chart has those two
                conta.subcuenta(QStringLiteral("4300%1").arg(q.field(0).asInt(), 5, 10, QLatin1Char('0')).toLatin1().constData(),
                            q.field(1).asString().toUtf8().constData(), QByteArray::number(q.field(0).asInt()).constData());
        t.commit();
        conta.subcuenta("400004003", "Talleres Hermanos Roig", "4003");
        conta.ejecuta(QStringLiteral("INSERT INTO CONFIGSERIESVENTAS (CODEMPRESA, SERIE, SUBCUENTA) VALUES ('EMP1', 'T', '705000000')"));
        conta.ejecuta(QStringLiteral("INSERT INTO CONFIGSERIESCOMPRAS (CODEMPRESA, SERIE, SUBCUENTA) VALUES ('EMP1', 'R', '600000000')"));
        ajustes = LeeAjustesEmpresa(db.connection(), 1);
        QStringList anos;
        for (const QVariant& a : columna("SELECT DISTINCT EXTRACT(YEAR FROM FECHA) FROM FACTURAS WHERE EMPRESA = 1 "
                                         "UNION SELECT DISTINCT EXTRACT(YEAR FROM FECHA) FROM FACTURASAJENAS WHERE EMPRESA = 1"))
            ejercicio(a.toInt());
    }
    ~ContaDemo()
    {
        TLedgrid::EstableceRuta(QString());
        qunsetenv("VELMORA_ETC");
    }

    void exec(const char* sql, const QVariantMap& p = {}) { testsupport::exec(db.connection(), QString::fromUtf8(sql), p); }
    QVariant scalar(const char* sql) { return testsupport::scalar(db.connection(), QString::fromUtf8(sql)); }
    QVariantList columna(const char* sql)
    {
        QVariantList r;
        db::Transaction t(db.connection());
        db::Query q(t, QString::fromUtf8(sql));
        q.execute();
        while (q.next()) r << q.field(0).asVariant();
        return r;
    }
    int asientos() { return conta.valor(QStringLiteral("SELECT COUNT(*) FROM ASIENTOS")).toInt(); }
    // Removes every entry with its lines, so a document may be posted again.
    void borraAsientos()
    {
        conta.ejecuta(QStringLiteral("DELETE FROM PARTIDAANALITICA"));
        conta.ejecuta(QStringLiteral("DELETE FROM PARTIDAS"));
        conta.ejecuta(QStringLiteral("DELETE FROM ASIENTOS"));
    }
    // Entries whose debit and credit differ, or that are marked unfinished.
    int descuadrados()
    {
        return conta.valor(QStringLiteral(
                   "SELECT COUNT(*) FROM ASIENTOS A WHERE A.PORACABAR = 1 OR (SELECT COALESCE(SUM(P.IMPORTEDEBE), 0) - "
                   "COALESCE(SUM(P.IMPORTEHABER), 0) FROM PARTIDAS P WHERE P.CODEMPRESA = A.CODEMPRESA AND P.EJERCICIO = "
                   "A.EJERCICIO AND P.CODIGOASIENTO = A.CODIGO) <> 0 OR NOT EXISTS (SELECT 1 FROM PARTIDAS P WHERE "
                   "P.CODEMPRESA = A.CODEMPRESA AND P.EJERCICIO = A.EJERCICIO AND P.CODIGOASIENTO = A.CODIGO)"))
            .toInt();
    }

    EntornoContable conta;
    testsupport::TestDatabase db;
    TAjustesEmpresa ajustes;
    ScriptedDialogs dialogs;

private:
    // The fiscal year with the 2024 chart, settings and rates.
    void ejercicio(int ano)
    {
        if (ano == 2024) return;
        conta.ejecuta(QStringLiteral("INSERT INTO EJERCICIOS (CODEMPRESA, EJERCICIO, CERRADO, NIVELDESGLOSE) VALUES ('EMP1', %1, 0, 9)").arg(ano));
        conta.ejecuta(QStringLiteral(
            "INSERT INTO SUBCUENTAS (CODEMPRESA, EJERCICIO, CODIGO, DESCRIPCION, CODIGOENLACE, CALCPORCENTAJE, PORCENTAJE, UTILIDAD, "
            "TIPOOPERACION) SELECT CODEMPRESA, %1, CODIGO, DESCRIPCION, CODIGOENLACE, CALCPORCENTAJE, PORCENTAJE, UTILIDAD, "
            "TIPOOPERACION FROM SUBCUENTAS WHERE CODEMPRESA = 'EMP1' AND EJERCICIO = 2024").arg(ano));
    }
    void recibida(int numero, const char* tipo, int emisor, const char* base, const char* tipoIva, const char* iva,
                  std::initializer_list<std::pair<const char*, const char*>> lineas)
    {
        const QDate fecha = reloj::hoy().addDays(-40);
        const Currency b = contabilizacion::Eur(base), i = contabilizacion::Eur(iva);
        exec("INSERT INTO FACTURASAJENAS (EMPRESA, ANO, SERIE, NUMERO, TIPOPROVEEDOR, ACREPROVCODIGO, FACTURANUMERO, "
             "CUENTACONTABLE, TIPOGASTO, FECHA, FECHARECEPCION, SUBTOTAL, BASE1, TIPOIVA1, IVA1, BASEIMPONIBLE, IVATOTAL, "
             "RETENCION, RETENCIONTOTAL, TOTAL, TIPORETENCION) VALUES (1, :A, 'R', :N, :T, :E, :FN, '629000000', 90, :F, :F, "
             ":B, :B, :TI, :I, :B, :I, 0, 0, :TOT, 2)",
             {{"A", fecha.year()}, {"N", numero}, {"T", QString::fromLatin1(tipo)}, {"E", emisor},
              {"FN", QStringLiteral("FR-%1").arg(numero)}, {"F", fecha}, {"B", QVariant::fromValue(b)},
              {"TI", QVariant::fromValue(contabilizacion::Eur(tipoIva))}, {"I", QVariant::fromValue(i)},
              {"TOT", QVariant::fromValue(b + i)}});
        int n = 0;
        for (const auto& l : lineas)
            exec("INSERT INTO FACTURASAJENASLINEAS (EMPRESA, ANO, SERIE, NUMERO, CODIGOLINEA, IMPORTE, TIPOIVA, CUENTACONTABLE, "
                 "TIPOGASTO, SUPLIDO) VALUES (1, :A, 'R', :N, :L, :I, :T, '629000000', 90, 0)",
                 {{"A", fecha.year()}, {"N", numero}, {"L", ++n}, {"I", QVariant::fromValue(contabilizacion::Eur(l.first))},
                  {"T", QVariant::fromValue(contabilizacion::Eur(l.second))}});
    }
};

// Two child processes of this test binary running the test `filtro` with `env`, the second
// started `retraso` ms after the first (the posting races of two clerks); their output, merged.
// A child that crashes or fails is a failure of the calling test.
inline QString DosProcesos(const QProcessEnvironment& env, const QString& filtro, int retraso)
{
    QProcess hijos[2];
    for (int i = 0; i < 2; ++i) {
        if (i == 1 && retraso > 0) QThread::msleep(static_cast<unsigned long>(retraso));
        hijos[i].setProcessEnvironment(env);
        hijos[i].setProcessChannelMode(QProcess::MergedChannels);
        hijos[i].start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=") + filtro});
    }
    QString salida;
    for (QProcess& h : hijos) {
        EXPECT_TRUE(h.waitForFinished(240000));
        salida += QString::fromUtf8(h.readAll());
        EXPECT_EQ(h.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(h.exitCode(), 0) << salida.toStdString();
    }
    return salida;
}

// Twenty races of two posting processes (DosProcesos, 0 to 200 ms apart): before each `prepara`
// takes the documents back to unposted, after each `comprueba` checks them on the run's output.
// Stops at the first run with a failure.
inline void VeinteCarreras(const QProcessEnvironment& env, const QString& filtro, const std::function<void()>& prepara,
                           const std::function<void(const QString& salida)>& comprueba)
{
    for (int vuelta = 0; vuelta < 20; ++vuelta) {
        const int retraso = (vuelta * 47) % 201; // ms between the two starts, spread over 0..200
        SCOPED_TRACE("run " + std::to_string(vuelta) + ", second started " + std::to_string(retraso) + " ms later");
        prepara();
        comprueba(DosProcesos(env, filtro, retraso));
        if (::testing::Test::HasFailure()) return;
    }
}

// What the runs of a race reported: the sum of their "contabilizadas N" lines; every line that
// names a document (starts with `documento`) must be one `admite` takes.
inline int Contabilizadas(const QString& salida, const QString& documento, const std::function<bool(const QString&)>& admite)
{
    int n = 0;
    for (const QString& l : salida.split(u'\n', Qt::SkipEmptyParts)) {
        if (l.startsWith(u"contabilizadas ")) n += l.section(u' ', 1).toInt();
        else if (l.startsWith(documento)) EXPECT_TRUE(admite(l)) << salida.toStdString();
    }
    return n;
}
