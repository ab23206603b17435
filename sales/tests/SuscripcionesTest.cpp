// Subscriptions over real databases: next renewal dates, the date tags of a concept, the renewal
// into one invoice written with the new date in one transaction, renewing several together, and
// the list of subscriptions due on a date.
#include <gtest/gtest.h>

#include "core/ContextoSesion.h"
#include "core/Empresa.h"
#include "core/tests/ScriptedDialogs.h"
#include "db/RecordSet.h"
#include "sales/Suscripciones.h"
#include "testsupport/TestDatabase.h"
#include "base/Reloj.h"

namespace {

// Checks the renewal of subscriptions from its date arithmetic up to the stored invoice. Two
// table-driven tests cover the pure functions that compute the next date and fill the date tags.
// The fixture tests then insert due subscriptions, renew them alone or together, and read back
// with SQL the invoice, its lines and the moved date. Failed renewals are checked just as closely:
// the return value, the message recorded in `dialogs` and the unchanged tables must agree. The
// last test lists pending subscriptions for a fixed date.
TEST(SuscripcionFechas, SiguienteRenovacion)
{
    struct Caso {
        QDate desde;
        int anos, meses, dias;
        QDate esperada;
    } casos[] = {
        {QDate(2025, 1, 31), 0, 1, 0, QDate(2025, 2, 28)},
        {QDate(2025, 2, 28), 0, 1, 0, QDate(2025, 3, 28)},
        {QDate(2024, 1, 31), 0, 1, 0, QDate(2024, 2, 29)},
        {QDate(2024, 2, 29), 0, 1, 0, QDate(2024, 3, 29)},
        {QDate(2024, 3, 10), 1, 0, 15, QDate(2025, 3, 25)},
        {QDate(2024, 2, 29), 1, 0, 0, QDate(2025, 2, 28)},
        {QDate(2024, 12, 31), 0, 2, 1, QDate(2025, 3, 1)},
        {QDate(2024, 5, 10), 0, 0, 0, QDate(2024, 5, 10)},
    };
    for (const Caso& c : casos)
        EXPECT_EQ(SiguienteRenovacion(c.desde, c.anos, c.meses, c.dias), c.esperada)
            << c.desde.toString(Qt::ISODate).toStdString() << " +" << c.anos << "a" << c.meses << "m" << c.dias << "d";
}

TEST(SuscripcionFechas, EtiquetasDeFecha)
{
    const QDate abril(2025, 4, 1);
    // Tags match in any letter case, the Ñ included, and each occurrence is replaced, so
    // "[año][año]" gives "20252025". An unknown tag, one without its closing bracket or one with
    // inner spaces stays as written.
    struct Caso {
        const char* texto;
        const char* esperado;
    } casos[] = {
        {"Cuota de [mes] [AÑO], vence [Caducidad]", "Cuota de abril 2025, vence 01/04/2025"},
        {"[MES]/[Mes] [año][año]", "abril/abril 20252025"},
        {"Sin etiquetas [otra] [mes", "Sin etiquetas [otra] [mes"},
        {"[ caducidad ]", "[ caducidad ]"},
        {"", ""},
    };
    for (const Caso& c : casos)
        EXPECT_EQ(SustituyeEtiquetasFecha(QString::fromUtf8(c.texto), abril), QString::fromUtf8(c.esperado)) << c.texto;
}

// Holds company 1, two customers, a monthly and a yearly periodicity and two services priced 10
// and 100, which the expected amounts and dates below rely on.
class Suscripciones : public ::testing::Test {
protected:
    void SetUp() override
    {
        exec("INSERT INTO EMPRESAS (CODIGO, RAZONSOCIAL) VALUES (1, 'Principal')");
        // A new company comes with default periodicities and services: the tests use their own.
        exec("DELETE FROM PERIODICIDAD");
        exec("DELETE FROM SERVICIO");
        empresa.EmpresaCodigo = 1;
        empresa.EmpresaClientesEmpresa = 1;
        empresa.TipoIVA = Currency::fromInt(21);
        empresa.TipoImpuesto = 1;
        empresa.EmpresaDecimalesCalculos = 2;
        empresa.EmpresaSerieTransporte = QStringLiteral("F");
        // Together these settings shape the invoice number as series, four-digit year and number
        // padded to 4 digits, joined by hyphens: the first invoice of series F in 2025 would be
        // F-2025-0001.
        empresa.EmpresaFacCodigoDigitosEjercicio = 4;
        empresa.EmpresaFacCodigoDigitosNumero = 4;
        empresa.EmpresaFormatoFacturaPos1 = 2;
        empresa.EmpresaFormatoFacturaPos2 = 1;
        empresa.EmpresaFormatoFacturaPos3 = 3;
        empresa.EmpresaFormatoFacturaSeparador1 = QStringLiteral("-");
        empresa.EmpresaFormatoFacturaSeparador2 = QStringLiteral("-");
        sesion.EstableceEmpresa(empresa);
        exec("INSERT INTO CLIENTES (EMPRESA, CODIGO, NOMBRE, RAZONSOCIAL) VALUES (1, 7, 'Siete', 'Cliente Siete')");
        exec("INSERT INTO CLIENTES (EMPRESA, CODIGO, NOMBRE, RAZONSOCIAL) VALUES (1, 8, 'Ocho', 'Cliente Ocho')");
        exec("INSERT INTO PERIODICIDAD (EMPRESA, ID, DESCRIPCION, ANOS, MESES, DIAS, ANTELACION) VALUES (1, 1, 'Mensual', 0, 1, 0, 5)");
        exec("INSERT INTO PERIODICIDAD (EMPRESA, ID, DESCRIPCION, ANOS, MESES, DIAS, ANTELACION) VALUES (1, 2, 'Anual', 1, 0, 0, 15)");
        exec("INSERT INTO SERVICIO (EMPRESA, ID, NOMBRE, DESCRIPCION, PRECIO, TIPOIVA) VALUES (1, 1, 'Web', 'Alojamiento', 10, 21)");
        exec("INSERT INTO SERVICIO (EMPRESA, ID, NOMBRE, DESCRIPCION, PRECIO, TIPOIVA) VALUES (1, 2, 'Soporte', 'Soporte', 100, 21)");
    }
    void exec(const QString& sql, const QVariantMap& p = {}) { testsupport::exec(database.connection(), sql, p); }
    // String literals take this overload, which decodes them as UTF-8 before passing them on.
    void exec(const char* sql) { exec(QString::fromUtf8(sql)); }
    QVariant scalar(const QString& sql) { return testsupport::scalar(database.connection(), sql); }
    QVariant scalar(const char* sql) { return scalar(QString::fromUtf8(sql)); }
    int entero(const char* sql) { return scalar(sql).toInt(); }

    // A subscription with its lines (service, quantity, discount, concept).
    void suscripcion(int id, int cliente, int periodicidad, const QDate& renovacion, const char* serie,
                     const QList<std::tuple<int, int, int, const char*>>& lineas)
    {
        // `:R` is bound to both ALTA and RENOVACION, so a subscription starts on the very date it
        // is due. The periodicity is not checked here, which lets tests pass one that does not
        // exist.
        exec(QStringLiteral("INSERT INTO SUSCRIPCION (EMPRESA, ID, DESCRIPCION, CLIENTE, PERIODICIDAD, ALTA, RENOVACION, FACSERIE) "
                            "VALUES (1, :ID, 'Suscripción', :C, :P, :R, :R, :S)"),
             {{"ID", id}, {"C", cliente}, {"P", periodicidad}, {"R", renovacion}, {"S", QString::fromLatin1(serie)}});
        // Line ids are the subscription id times 100 plus a counter: subscription 2 gets 201 and
        // 202. They stay distinct between subscriptions with fewer than 100 lines each.
        int n = 0;
        for (const auto& [servicio, cantidad, descuento, concepto] : lineas)
            exec(QStringLiteral("INSERT INTO SUSCRIPCIONLINEA (EMPRESA, SUSCRIPCION, ID, SERVICIO, CANTIDAD, DESCUENTO, DESCRIPCION) "
                                "VALUES (1, :S, :ID, :SV, :C, :D, :T)"),
                 {{"S", id}, {"ID", id * 100 + ++n}, {"SV", servicio}, {"C", cantidad}, {"D", descuento},
                  {"T", QString::fromUtf8(concepto)}});
    }
    QDate renovacion(int id)
    {
        return scalar(QStringLiteral("SELECT RENOVACION FROM SUSCRIPCION WHERE ID = %1").arg(id)).toDate();
    }
    // Joins into the failure text of an ASSERT, so a renewal that fails unexpectedly shows the
    // messages it raised.
    QStringList mostrados() const
    {
        QStringList t;
        for (const auto& s : dialogs.shown) t << s.text;
        return t;
    }

    testsupport::TestDatabase database;
    TContextoSesion sesion{database.connection(), database.connection()};
    ScriptedDialogs dialogs;
    TAjustesEmpresa empresa;
};

TEST_F(Suscripciones, RenovarFacturaUnPeriodoYMueveLaFecha)
{
    const QDate hoy = reloj::hoy();
    // Due today, so it can be renewed. The tags must be filled with the next date, `n`, and not
    // with the date being renewed.
    suscripcion(1, 7, 1, hoy, "F", {{1, 3, 10, "Alojamiento [mes] [año]"}, {2, 1, 0, "Soporte hasta [caducidad]"}});
    const QDate n = hoy.addMonths(1);

    TRenovacionSuscripciones r(sesion);
    ASSERT_TRUE(r.Renovar(1)) << mostrados().join(" | ").toStdString();
    EXPECT_EQ(renovacion(1), n);
    EXPECT_EQ(entero("SELECT COUNT(*) FROM FACTURAS WHERE SUSCRIPCION = 1 AND CLICODIGO = 7 AND SERIE = 'F'"), 1);
    // LIST joins rows in the order it receives them, so the subquery sorts by line code to keep
    // the text in the order of the subscription's lines.
    EXPECT_EQ(scalar("SELECT LIST(CONCEPTO, '|') FROM (SELECT CONCEPTO FROM FACTURASLINEAS ORDER BY CODIGOLINEA)").toString(),
              QStringLiteral("Alojamiento %1 %2|Soporte hasta %3")
                  .arg(QLocale().standaloneMonthName(n.month()))
                  .arg(n.year())
                  .arg(n.toString("dd/MM/yyyy")));
    // 3 × 10 less 10 % and 1 × 100: the service's price, the line's quantity and discount.
    EXPECT_EQ(scalar("SELECT SUM(CAST(UNIDADES AS DOUBLE PRECISION) * CAST(PRECIO AS DOUBLE PRECISION) * (100 - CAST(DESCUENTO AS DOUBLE PRECISION)) / 100) FROM FACTURASLINEAS").toDouble(), 127.0);
    // The year is read from the invoice itself, so the expected number follows whatever year was
    // stored.
    EXPECT_EQ(r.UltimaFactura, QStringLiteral("F-%1-0001").arg(scalar("SELECT ANO FROM FACTURAS").toInt()));

    // A second run the same day finds it no longer due: still one invoice, the date unchanged.
    dialogs.shown.clear();
    // The date now lies at least 28 days ahead, so the renewal is refused with a single message.
    EXPECT_FALSE(r.Renovar(1));
    EXPECT_EQ(entero("SELECT COUNT(*) FROM FACTURAS"), 1);
    EXPECT_EQ(renovacion(1), n);
    ASSERT_EQ(dialogs.shown.size(), 1);
    EXPECT_TRUE(dialogs.shown[0].text.contains("no está pendiente de renovación"));
}

TEST_F(Suscripciones, UnFalloNoDejaFacturaNiFechaMovida)
{
    const QDate hoy = reloj::hoy();
    suscripcion(1, 7, 1, hoy, "F", {{1, 1, 0, "Alojamiento"}});
    // Each case breaks one of the two writes with a trigger that raises an exception, then removes
    // it. Whichever write fails, neither the invoice nor the new date may remain.
    struct Caso {
        const char* nombre;
        const char* ddl;
        const char* limpia;
    } casos[] = {
        // The new date cannot be written: the invoice must not stay.
        {"fecha", "CREATE TRIGGER T_PRUEBA FOR SUSCRIPCION BEFORE UPDATE AS BEGIN EXCEPTION E_PRUEBA; END",
         "DROP TRIGGER T_PRUEBA"},
        // The invoice cannot be written: the date must not move.
        {"factura", "CREATE TRIGGER T_PRUEBA FOR FACTURASLINEAS BEFORE INSERT AS BEGIN EXCEPTION E_PRUEBA; END",
         "DROP TRIGGER T_PRUEBA"},
    };
    // Created before the loop because both triggers refer to it.
    exec("CREATE EXCEPTION E_PRUEBA 'fallo de prueba'");
    for (const Caso& c : casos) {
        exec(c.ddl);
        dialogs.shown.clear();
        TRenovacionSuscripciones r(sesion);
        EXPECT_FALSE(r.Renovar(1)) << c.nombre;
        // Header and lines are counted separately: in the 'factura' case the failure comes at a
        // line, and a header left behind would show up here.
        EXPECT_EQ(entero("SELECT COUNT(*) FROM FACTURAS"), 0) << c.nombre;
        EXPECT_EQ(entero("SELECT COUNT(*) FROM FACTURASLINEAS"), 0) << c.nombre;
        EXPECT_EQ(renovacion(1), hoy) << c.nombre;
        ASSERT_EQ(dialogs.shown.size(), 1) << c.nombre;
        EXPECT_TRUE(dialogs.shown[0].text.startsWith("Ha ocurrido un error")) << dialogs.shown[0].text.toStdString();
        // Both cases use the same trigger name, and the final renewal needs the table free of it.
        exec(c.limpia);
    }
    // Once the cause is gone the renewal goes through.
    TRenovacionSuscripciones r(sesion);
    // The failed attempts left the date at today, so the subscription is still due and moves by
    // just one month.
    EXPECT_TRUE(r.Renovar(1));
    EXPECT_EQ(renovacion(1), hoy.addMonths(1));
}

TEST_F(Suscripciones, RenovarFallaSinRegistroOSinPeriodicidad)
{
    const QDate hoy = reloj::hoy();
    suscripcion(2, 7, 9, hoy, "F", {{1, 1, 0, "x"}});   // periodicity 9 does not exist
    TRenovacionSuscripciones r(sesion);
    // No subscription 1 was inserted, so this fails on the missing row, while the next call finds
    // its row but not periodicity 9. Each raises one message.
    EXPECT_FALSE(r.Renovar(1));
    EXPECT_FALSE(r.Renovar(2));
    EXPECT_EQ(entero("SELECT COUNT(*) FROM FACTURAS"), 0);
    EXPECT_EQ(renovacion(2), hoy);
    ASSERT_EQ(dialogs.shown.size(), 2);
    // The key in the message is the company and the subscription, both 1 here.
    EXPECT_EQ(dialogs.shown[0].text,
              QStringLiteral("Ha ocurrido un error modificando la suscripción:\r\nNo se ha encontrado el registro con clave 1, 1"));
}

TEST_F(Suscripciones, RenovarJuntas)
{
    const QDate hoy = reloj::hoy();
    suscripcion(1, 7, 1, hoy, "F", {{1, 1, 0, "Uno [mes]"}});
    // Overdue by three days, yearly and in series G, so it differs from subscription 1 in each
    // value that the joint invoice has to take from one of them.
    suscripcion(2, 7, 2, hoy.addDays(-3), "G", {{2, 2, 0, "Dos [año]"}, {1, 1, 0, "Tres"}});
    suscripcion(3, 8, 1, hoy, "F", {{1, 1, 0, "Otro cliente"}});

    TRenovacionSuscripciones r(sesion);
    // Subscriptions 1 and 3 belong to customers 7 and 8, which cannot share an invoice. This is
    // raised as an exception, not returned as false, and nothing has been written by then.
    EXPECT_THROW(r.RenovarJuntas({1, 3}), ESuscripcion);
    EXPECT_EQ(entero("SELECT COUNT(*) FROM FACTURAS"), 0);
    EXPECT_EQ(renovacion(1), hoy);
    EXPECT_EQ(renovacion(3), hoy);

    // Order matters: the first id, 2, gives the invoice its series and its SUSCRIPCION value, and
    // its lines come before those of subscription 1.
    ASSERT_TRUE(r.RenovarJuntas({2, 1})) << mostrados().join(" | ").toStdString();
    EXPECT_EQ(entero("SELECT COUNT(*) FROM FACTURAS"), 1);
    EXPECT_EQ(scalar("SELECT SERIE FROM FACTURAS").toString(), QStringLiteral("G"));
    EXPECT_EQ(entero("SELECT SUSCRIPCION FROM FACTURAS"), 2);
    // Each date advances by its own periodicity from its own due date, not from today: the overdue
    // one keeps its three-day offset after adding a year.
    const QDate n1 = hoy.addMonths(1), n2 = hoy.addDays(-3).addYears(1);
    // Tags are filled per subscription, so one invoice holds the year of `n2` in its first line
    // and the month of `n1` in its last.
    EXPECT_EQ(scalar("SELECT LIST(CONCEPTO, '|') FROM (SELECT CONCEPTO FROM FACTURASLINEAS ORDER BY CODIGOLINEA)").toString(),
              QStringLiteral("Dos %1|Tres|Uno %2").arg(n2.year()).arg(QLocale().standaloneMonthName(n1.month())));
    EXPECT_EQ(renovacion(1), n1);
    EXPECT_EQ(renovacion(2), n2);
    ASSERT_FALSE(dialogs.shown.isEmpty());
    EXPECT_EQ(dialogs.shown.last().text,
              QStringLiteral("Se ha generado la factura ") + r.UltimaFactura + QStringLiteral(" para las suscripciones 2, 1."));

    // One of them no longer due: nothing is invoiced and neither date moves.
    suscripcion(4, 7, 1, hoy, "F", {{1, 1, 0, "Cuatro"}});
    // Subscription 4 is due and comes first, yet it must not be renewed alone when 1, already
    // moved to `n1`, is refused. The count of 1 is the invoice from the earlier joint renewal.
    EXPECT_FALSE(r.RenovarJuntas({4, 1}));
    EXPECT_EQ(entero("SELECT COUNT(*) FROM FACTURAS"), 1);
    EXPECT_EQ(renovacion(4), hoy);
    EXPECT_EQ(renovacion(1), n1);
}

TEST_F(Suscripciones, ListaDePendientes)
{
    // The date is passed to the query, so this test uses a fixed one and does not depend on the
    // clock.
    const QDate d(2025, 6, 10);
    exec("INSERT INTO PERIODICIDAD (EMPRESA, ID, DESCRIPCION, ANOS, MESES, DIAS, ANTELACION) VALUES (1, 3, 'Diez', 0, 1, 0, 10)");
    suscripcion(1, 7, 2, d.addDays(10), "F", {});   // notice 15: listed, 10 days left
    // The days left must be fewer than the notice: 10 left against a notice of 10 is out, while 10
    // against 15 is in.
    suscripcion(2, 7, 3, d.addDays(10), "F", {});   // notice 10: not yet
    suscripcion(3, 7, 2, d.addDays(-2), "F", {});   // overdue
    // An end date after the queried one does not hide the subscription; one equal to it does, as
    // subscription 4 shows.
    exec(QStringLiteral("UPDATE SUSCRIPCION SET BAJA = :B WHERE ID = 3"), {{"B", d.addDays(5)}});
    suscripcion(4, 7, 2, d, "F", {});               // ends on the date: hidden
    exec(QStringLiteral("UPDATE SUSCRIPCION SET BAJA = :B WHERE ID = 4"), {{"B", d}});
    suscripcion(5, 7, 9, d, "F", {});               // no periodicity: never listed
    db::RecordSet lista;
    AbreSuscripcionesPendientes(lista, database.connection(), 1, d);
    QStringList filas;
    for (lista.first(); !lista.eof(); lista.next())
        filas << QStringLiteral("%1:%2:%3").arg(lista.asInt("ID")).arg(lista.asInt("RESTANTE")).arg(lista.asString("CLIENTENOMBRE"));
    // RESTANTE is the due date minus the queried date, so it is negative when overdue: -2 for
    // subscription 3. That one is due earlier than 1 but is listed after it, so the order is not
    // by due date.
    EXPECT_EQ(filas.join(' '), QStringLiteral("1:10:Siete 3:-2:Siete"));
}

} // namespace
