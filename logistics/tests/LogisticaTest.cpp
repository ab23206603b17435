// Logistics files: package and file totals, numbering of files and packages, the file and its
// packages written together (and renumbered on a clash), delete, daily stock and the invoices
// that reference a file.
#include <gtest/gtest.h>

#include "base/Excepciones.h"
#include "core/IDialogs.h"
#include "core/Mensajes.h"
#include "core/Empresa.h"
#include "core/tests/ScriptedDialogs.h"
#include "db/Connection.h"
#include "logistics/Logistica.h"
#include "testsupport/TestDatabase.h"

using namespace logistics;

namespace {

// The totals are tested first as plain functions on structures, then TDMLogistica is driven over a
// test database. A file is started with Nuevo or opened with Modificar, its packages are added
// with NuevoBulto and post, and GuardarLogistica writes file and packages together. The tests then
// read the tables with SQL, so they check what was stored and not what the module remembers.
// Amounts are written as decimal text and parsed, which keeps binary rounding out of the expected
// values; the text must be a valid number, as the parse result is dereferenced directly.
Currency C(const char* s) { return *Currency::parse(s); }

// Total is left as the structure sets it, and modo is a plain int so that a test can pass a mode
// that does not exist.
TBultoLogistica bulto(const char* peso, const char* importe, const char* cantidad, int modo)
{
    TBultoLogistica b;
    b.Peso = C(peso);
    b.Importe = C(importe);
    b.Cantidad = C(cantidad);
    b.PrecioTipo = modo;
    return b;
}

// Dataset fields are set through QVariant, so the amount is wrapped as a Currency and not
// converted to a double.
QVariant cifra(const char* s) { return QVariant::fromValue(C(s)); }

TEST(TotalesLogistica, Bultos)
{
    struct Caso { const char* peso; const char* importe; const char* cantidad; int modo; const char* total; };
    // By weight: 2500 / 1000 x 3 x 2 = 15. By amount the weight is ignored: 3 x 2 = 6. The third
    // case, 1.234 x 1.4 = 1.7276, needs four decimals, and a package without weight costs nothing
    // by weight whatever its quantity.
    for (const Caso& c : {Caso{"2500", "3", "2", mpTonelada, "15"}, Caso{"2500", "3", "2", mpImporte, "6"},
                          Caso{"1234", "1.4", "1", mpTonelada, "1.7276"}, Caso{"0", "1.4", "3", mpTonelada, "0"}}) {
        EXPECT_EQ(TotalBulto(bulto(c.peso, c.importe, c.cantidad, c.modo), 8), C(c.total)) << c.peso << " " << c.modo;
    }
    // Rounded to the company's intermediate decimals, half away from zero.
    EXPECT_EQ(TotalBulto(bulto("1234", "1.4", "1", mpTonelada), 2), C("1.73"));
    // An unknown mode keeps the total it had.
    auto otro = bulto("1000", "2", "1", 7);
    // Either known mode would give 2 here, so 9.99 can only remain if the total was not touched.
    otro.Total = C("9.99");
    EXPECT_EQ(TotalBulto(otro, 8), C("9.99"));
}

TEST(TotalesLogistica, Fichero)
{
    TFicheroLogistica f;
    // The packages have no amount of their own, so what the file totals show comes from the
    // weights and the file's prices.
    f.Bultos = {bulto("1000", "0", "1", mpImporte), bulto("1500", "0", "1", mpImporte)};
    f.PrecioEntrada = C("1.9");
    f.PrecioSalida = C("1.9");
    f.PrecioEntradaTipo = mpTonelada;
    f.PrecioSalidaTipo = mpImporte;
    TotalesFichero(f, 8);
    // 1000 + 1500 = 2500, and 2.5 x 1.9 = 4.75.
    EXPECT_EQ(f.PrecioEntradaTotal, C("4.75"));
    EXPECT_EQ(f.PrecioSalidaTotal, C("1.9"));   // the exit price alone
    f.PrecioEntradaTipo = mpImporte;
    // Calculating again on the same structure must start from the price, not from the 4.75 left by
    // the first call.
    TotalesFichero(f, 8);
    EXPECT_EQ(f.PrecioEntradaTotal, C("1.90"));
}

class Logistica : public ::testing::Test {
protected:
    void SetUp() override
    {
        exec("INSERT INTO EMPRESAS (CODIGO, RAZONSOCIAL) VALUES (1, 'Principal')");
        // The company row has to exist before its settings are read.
        ajustes = LeeAjustesEmpresa(database.connection(), 1);
    }
    void exec(const QString& sql) { testsupport::exec(database.connection(), sql); }
    int entero(const QString& sql) { return testsupport::scalar(database.connection(), sql).toInt(); }
    QString texto(const QString& sql) { return testsupport::scalar(database.connection(), sql).toString(); }

    // A saved file of customer 7 with packages of these weights; its code.
    int fichero(QDate entrada, QDate salida, const QList<const char*>& pesos)
    {
        TDMLogistica dm(database.connection(), ajustes);
        dm.Nuevo(QDateTime(entrada, QTime(9, 30)));
        // An invalid date, passed as {}, leaves the exit date unset: the goods are still in the
        // warehouse.
        if (salida.isValid()) dm.Fichero().setValue("FECHASALIDA", salida);
        dm.Fichero().setValue("CLIENTE", 7);
        for (const char* p : pesos) {
            dm.NuevoBulto();
            dm.Bultos().setValue("PESO", cifra(p));
            // Each package is posted before the next one is begun or the file is saved.
            dm.Bultos().post();
        }
        // EXPECT and not ASSERT, because the ASSERT macros return without a value and cannot be
        // used in a function that returns int.
        EXPECT_TRUE(dm.GuardarLogistica());
        return dm.Codigo();
    }

    testsupport::TestDatabase database;
    TAjustesEmpresa ajustes;
    ScriptedDialogs dialogs;
};

TEST_F(Logistica, NumeraFicherosPorEmpresaYAnoYBultosSeguidos)
{
    // Two decoys: the same company in another year and another company in the same year. If either
    // leaked into the numbering, the first file of 2024 would get 41 or 51 instead of 1.
    exec("INSERT INTO LOGISTICA (EMPRESA, ANO, CODIGO) VALUES (1, 2023, 40)");
    exec("INSERT INTO LOGISTICA (EMPRESA, ANO, CODIGO) VALUES (2, 2024, 50)");
    EXPECT_EQ(fichero(QDate(2024, 3, 1), {}, {"1000", "1500", "10"}), 1);
    EXPECT_EQ(fichero(QDate(2024, 3, 2), {}, {"5"}), 2);
    // The year comes from the entry date, so this file continues after the 40 of 2023.
    EXPECT_EQ(fichero(QDate(2023, 3, 2), {}, {"5"}), 41);
    // The inner query sorts because LIST itself promises no order.
    EXPECT_EQ(texto("SELECT LIST(LINEA, ',') FROM (SELECT LINEA FROM LOGISTICABULTOS WHERE ANO = 2024 AND CODIGO = 1 ORDER BY LINEA)"),
              QStringLiteral("1,2,3"));
    // New file: the defaults, the year of its date, and the totals of its packages.
    EXPECT_EQ(texto("SELECT CAST(PRECIOENTRADATOTAL AS VARCHAR(20)) || ' ' || PRECIOENTRADATIPO || ' ' || DIASFACTURADOS "
                    "|| ' ' || CLIENTE || ' ' || HORAENTRADA FROM LOGISTICA WHERE ANO = 2024 AND CODIGO = 1"),
              QStringLiteral("4.7690 1 0 7 09:30:00.0000"));
    // Package 2 weighs 1500 and takes the default amount 1.4, so its total is 1.5 x 1.4 = 2.1.
    EXPECT_EQ(texto("SELECT DESCRIPCION || ' ' || CAST(CANTIDAD AS VARCHAR(20)) || ' ' || CAST(IMPORTE AS VARCHAR(20)) "
                    "|| ' ' || PRECIOTIPO || ' ' || CAST(TOTAL AS VARCHAR(20)) FROM LOGISTICABULTOS WHERE ANO = 2024 AND CODIGO = 1 AND LINEA = 2"),
              QStringLiteral("Bobina 1.0000 1.4000 1 2.1000"));

    // An existing file whose highest package is 5 numbers the next 6.
    exec("UPDATE LOGISTICABULTOS SET LINEA = 5 WHERE ANO = 2024 AND CODIGO = 2");
    TDMLogistica dm(database.connection(), ajustes);
    ASSERT_TRUE(dm.Modificar(2024, 2));
    // The highest stored number counts, not how many packages there are: this file has one
    // package, numbered 5.
    EXPECT_EQ(dm.UltimoBulto(), 5);
    dm.NuevoBulto();
    dm.Bultos().post();
    EXPECT_EQ(dm.Bultos().asInt("LINEA"), 6);
}

TEST_F(Logistica, DefectosDeLaEmpresa)
{
    TDefectosLogistica d;
    d.PrecioEntradaTipo = mpImporte;
    // With a price by amount the total is 25 although the file has no packages yet; by weight it
    // would be 0.
    d.PrecioEntrada = C("25");
    d.Cliente = 3;
    TDMLogistica dm(database.connection(), ajustes, d);
    dm.Nuevo(QDateTime(QDate(2024, 1, 1), QTime(8, 0)));
    EXPECT_EQ(dm.Fichero().asInt("CLIENTE"), 3);
    EXPECT_EQ(dm.Fichero().asCurrency("PRECIOENTRADATOTAL"), C("25"));
    // The number is already proposed by Nuevo, before anything is saved.
    EXPECT_EQ(dm.Codigo(), 1);
}

// What the company's settings give a new file: its own values, the program's where a setting is
// empty or not a mode.
TEST_F(Logistica, DefectosLeidosDeLosAjustesDeLaEmpresa)
{
    struct Caso {
        const char* ajustes;   // SET clause on EMPRESAS; empty: as a new company has them
        const char* entrada; int entradaTipo; const char* salida; int salidaTipo; const char* bulto; int cliente;
    };
    // The rows are applied one after another to the same company, so the third must set all six
    // columns again to undo the second. It covers empty prices, a mode 5 that does not exist, an
    // empty mode and customer 0, and expects the same as a new company.
    const Caso casos[] = {
        {"", "1.9", mpTonelada, "1.9", mpTonelada, "1.4", 0},
        {"LOGISTICAPRECIOENTRADA = 2.5, LOGISTICAPRECIOENTRADATIPO = 0, LOGISTICAPRECIOSALIDA = 3, LOGISTICAPRECIOSALIDATIPO = 0, "
         "LOGISTICABULTOIMPORTE = 2.2, LOGISTICACLIENTE = 7", "2.5", mpImporte, "3", mpImporte, "2.2", 7},
        {"LOGISTICAPRECIOENTRADA = NULL, LOGISTICAPRECIOENTRADATIPO = 5, LOGISTICAPRECIOSALIDA = NULL, LOGISTICAPRECIOSALIDATIPO = NULL, "
         "LOGISTICABULTOIMPORTE = NULL, LOGISTICACLIENTE = 0", "1.9", mpTonelada, "1.9", mpTonelada, "1.4", 0},
    };
    for (const Caso& c : casos) {
        // The first case has no SET clause, and an UPDATE without one would not be valid SQL.
        if (*c.ajustes) exec(QStringLiteral("UPDATE EMPRESAS SET %1 WHERE CODIGO = 1").arg(QString::fromUtf8(c.ajustes)));
        const TDefectosLogistica d = LeeDefectosLogistica(database.connection(), 1);
        EXPECT_EQ(d.PrecioEntrada, C(c.entrada)) << c.ajustes;
        EXPECT_EQ(d.PrecioEntradaTipo, c.entradaTipo) << c.ajustes;
        EXPECT_EQ(d.PrecioSalida, C(c.salida)) << c.ajustes;
        EXPECT_EQ(d.PrecioSalidaTipo, c.salidaTipo) << c.ajustes;
        EXPECT_EQ(d.BultoImporte, C(c.bulto)) << c.ajustes;
        EXPECT_EQ(d.Cliente, c.cliente) << c.ajustes;
        // The defaults are checked twice: as read from the settings and, from here on, as they
        // arrive in a new file and its package.
        TDMLogistica dm(database.connection(), ajustes, d);
        dm.Nuevo(QDateTime(QDate(2024, 1, 1), QTime(8, 0)));
        EXPECT_EQ(dm.Fichero().asCurrency("PRECIOENTRADA"), C(c.entrada)) << c.ajustes;
        EXPECT_EQ(dm.Fichero().asCurrency("PRECIOSALIDATIPO"), Currency::fromInt(c.salidaTipo)) << c.ajustes;
        // Customer 0 means none, so an empty field and a 0 are accepted alike.
        EXPECT_EQ(dm.Fichero().isNull("CLIENTE") ? 0 : dm.Fichero().asInt("CLIENTE"), c.cliente) << c.ajustes;
        dm.NuevoBulto();
        EXPECT_EQ(dm.Bultos().asCurrency("IMPORTE"), C(c.bulto)) << c.ajustes;
    }
}

TEST_F(Logistica, SinBultosNoSeGuardaYLaEdicionNoSeEscribeHastaAceptar)
{
    TDMLogistica dm(database.connection(), ajustes);
    dm.Nuevo(QDateTime(QDate(2024, 5, 1), QTime(8, 0)));
    // The refusal comes as an exception, not as a false result; FAIL catches a save that returns
    // normally.
    try {
        dm.GuardarLogistica();
        FAIL() << "saved without packages";
    } catch (const EVelmora& e) {
        EXPECT_EQ(e.message(), QStringLiteral("No se pueden aceptar entradas sin como minimo un bulto.\rCree un bulto o bien salga cancelando."));
    }
    EXPECT_EQ(entero("SELECT COUNT(*) FROM LOGISTICA"), 0);

    // Packages of a file being edited reach nobody, also when another module commits meanwhile.
    dm.NuevoBulto();
    dm.Bultos().post();
    TDMLogistica otro(database.connection(), ajustes);
    // This module shares the connection with dm, so rows dm had written too early would be seen by
    // the counts below.
    otro.RefrescarStockDia(7, QDate(2024, 5, 1));
    EXPECT_EQ(entero("SELECT COUNT(*) FROM LOGISTICABULTOS"), 0);
    EXPECT_EQ(entero("SELECT COUNT(*) FROM LOGISTICA"), 0);
    // The refused save did not spoil the edit: the same module saves once it has a package.
    ASSERT_TRUE(dm.GuardarLogistica());
    EXPECT_EQ(entero("SELECT COUNT(*) FROM LOGISTICABULTOS"), 1);

    // Edit: a package removed and one changed go together with the file.
    const int codigo = dm.Codigo();
    // A successful save leaves the file open and counts it as unchanged, so the edits below start
    // from a clean state.
    EXPECT_FALSE(dm.Modificado());
    dm.NuevoBulto();
    dm.Bultos().post();
    // The cursor is on the package just added; it must go back to the first for the weight to
    // change there.
    dm.Bultos().first();
    dm.Bultos().setValue("PESO", cifra("2000"));
    dm.Bultos().post();
    dm.EliminaBulto(2);
    dm.Fichero().setValue("DIASFACTURADOS", 4);
    EXPECT_TRUE(dm.Modificado());
    ASSERT_TRUE(dm.GuardarLogistica());
    // Package 2 is gone and package 1 keeps its number with the new weight.
    EXPECT_EQ(texto(QStringLiteral("SELECT LIST(LINEA || ':' || CAST(PESO AS INTEGER)) FROM LOGISTICABULTOS WHERE CODIGO = %1").arg(codigo)),
              QStringLiteral("1:2000"));
    EXPECT_EQ(entero("SELECT DIASFACTURADOS FROM LOGISTICA"), 4);
    // 2000 / 1000 x 1.9 = 3.8: the removed package no longer counts.
    EXPECT_EQ(texto("SELECT CAST(PRECIOENTRADATOTAL AS VARCHAR(20)) FROM LOGISTICA"), QStringLiteral("3.8000"));
}

TEST_F(Logistica, OtroUsuarioTomaElCodigo)
{
    TDMLogistica dm(database.connection(), ajustes);
    dm.Nuevo(QDateTime(QDate(2024, 6, 1), QTime(8, 0)));
    for (int i = 0; i < 2; ++i) {
        dm.NuevoBulto();
        dm.Bultos().post();
    }
    // dm holds number 1 but nothing is reserved in the database, so another user can still take
    // it.
    ASSERT_EQ(dm.Codigo(), 1);
    {
        // A second connection has transactions of its own, as another user would. The block ends
        // before dm saves, so this connection is gone by then.
        db::Connection otra;
        otra.open(database.params());
        TDMLogistica ajeno(otra, ajustes);
        ajeno.Nuevo(QDateTime(QDate(2024, 6, 1), QTime(9, 0)));
        ajeno.Fichero().setValue("OBSERVACIONES", "ajeno");
        ajeno.NuevoBulto();
        ajeno.Bultos().post();
        ASSERT_TRUE(ajeno.GuardarLogistica());
    }
    // A marker: a message raised while saving would take its place as the pending one.
    MensajeAviso(QStringLiteral("antes de guardar"));
    ASSERT_TRUE(dm.GuardarLogistica());
    EXPECT_EQ(dm.Codigo(), 2);
    // Both packages must follow the file to its new number, or they would belong to the other
    // user's file.
    EXPECT_EQ(entero("SELECT COUNT(*) FROM LOGISTICABULTOS WHERE CODIGO = 2"), 2);
    EXPECT_EQ(texto("SELECT OBSERVACIONES FROM LOGISTICA WHERE CODIGO = 1"), QStringLiteral("ajeno"));
    // Saved under the next number: the user is told nothing.
    EXPECT_EQ(MensajePendienteActual().texto, QStringLiteral("antes de guardar"));
}

TEST_F(Logistica, CodigoTomadoTambienTrasRenumerarSeAvisaYNoSeGuarda)
{
    // Another user takes every number this file is given, the renumbered ones too.
    exec("CREATE TRIGGER LOGISTICA_OTRO_USUARIO FOR LOGISTICA BEFORE INSERT AS BEGIN "
         "IF (NEW.OBSERVACIONES = 'disputado') THEN IN AUTONOMOUS TRANSACTION DO "
         "INSERT INTO LOGISTICA (EMPRESA, ANO, CODIGO, OBSERVACIONES) VALUES (NEW.EMPRESA, NEW.ANO, NEW.CODIGO, 'ajeno'); END");
    TDMLogistica dm(database.connection(), ajustes);
    dm.Nuevo(QDateTime(QDate(2024, 6, 1), QTime(8, 0)));
    dm.Fichero().setValue("OBSERVACIONES", "disputado");
    dm.NuevoBulto();
    dm.Bultos().post();
    MensajeAviso(QStringLiteral("antes de guardar"));
    EXPECT_FALSE(dm.GuardarLogistica());
    EXPECT_EQ(MensajePendienteActual().texto, QStringLiteral("En estos momentos existe algún problema que impide dar de "
                                                             "alta una gestión logistica.\r\nVuelva a intentarlo mas tarde."));
    // The first save and two renumberings; the file keeps its number and nothing of it is written.
    EXPECT_EQ(texto("SELECT LIST(CODIGO, ',') FROM (SELECT CODIGO FROM LOGISTICA WHERE OBSERVACIONES = 'ajeno' ORDER BY CODIGO)"),
              QStringLiteral("1,2,3"));
    EXPECT_EQ(entero("SELECT COUNT(*) FROM LOGISTICA WHERE OBSERVACIONES = 'disputado'"), 0);
    EXPECT_EQ(entero("SELECT COUNT(*) FROM LOGISTICABULTOS"), 0);
    // Numbers 2 and 3 were tried, but after the failure the file shows the one it had before
    // saving.
    EXPECT_EQ(dm.Codigo(), 1);
}

TEST_F(Logistica, EliminarQuitaSusBultos)
{
    const int a = fichero(QDate(2024, 2, 1), {}, {"1", "2"});
    const int b = fichero(QDate(2024, 2, 1), {}, {"3"});
    TDMLogistica dm(database.connection(), ajustes);
    // The answer is queued before the call that asks the question.
    dialogs.answer(idNo);
    // Answering no returns false and must leave all three packages in place.
    EXPECT_FALSE(dm.Eliminar(2024, a));
    EXPECT_EQ(entero("SELECT COUNT(*) FROM LOGISTICABULTOS"), 3);
    dialogs.answer(idYes);
    EXPECT_TRUE(dm.Eliminar(2024, a));
    EXPECT_EQ(dialogs.shown.last().text, QStringLiteral("¿Esta seguro de querer borrar esta Gestión Logistica?"));
    // Two packages went with their file, and the one of the other file stays.
    EXPECT_EQ(entero("SELECT COUNT(*) FROM LOGISTICABULTOS"), 1);
    EXPECT_EQ(entero("SELECT COUNT(*) FROM LOGISTICA"), 1);
    EXPECT_EQ(entero("SELECT CODIGO FROM LOGISTICA"), b);
}

TEST_F(Logistica, StockDiario)
{
    // Two packages come in on day 3 and leave on day 5; the single package below comes in on day 4
    // and stays.
    fichero(QDate(2024, 4, 3), QDate(2024, 4, 5), {"1000", "500"});
    fichero(QDate(2024, 4, 4), {}, {"200"});
    TDMLogistica dm(database.connection(), ajustes);
    dm.RefrescaStockEntreFechas(7, QDate(2024, 4, 2), QDate(2024, 4, 6));
    dm.RefrescaStockEntreFechas(7, QDate(2024, 4, 2), QDate(2024, 4, 6));   // updates, never adds
    // Each day reads as packages/weight in, out and in stock at the end of the day. Day 4: 2/1500
    // + 1/200 = 3/1700. Day 5: the exit is already taken off, leaving 1/200. Days 2 and 6 have no
    // movements but still get a row, and day 6 carries the stock on.
    EXPECT_EQ(texto("SELECT LIST(EXTRACT(DAY FROM FECHA) || ':' || CAST(BOBINASENTRADA AS INTEGER) || '/' || "
                    "CAST(PESOENTRADA AS INTEGER) || ' ' || CAST(BOBINASSALIDA AS INTEGER) || '/' || CAST(PESOSALIDA AS INTEGER) "
                    "|| ' ' || CAST(BOBINASSTOCK AS INTEGER) || '/' || CAST(PESOSTOCK AS INTEGER), ',') FROM "
                    "(SELECT * FROM LOGISTICARESUMENDIARIO WHERE EMPRESA = 1 AND CLIENTE = 7 ORDER BY FECHA)"),
              QStringLiteral("2:0/0 0/0 0/0,3:2/1500 0/0 2/1500,4:1/200 0/0 3/1700,5:0/0 2/1500 1/200,6:0/0 0/0 1/200"));
}

TEST_F(Logistica, FacturasQueLaReferencian)
{
    const int codigo = fichero(QDate(2024, 2, 1), {}, {"1"});
    // Set before the module below is built, because it is given these settings to format the
    // invoice numbers.
    ajustes.EmpresaFacCodigoDigitosEjercicio = 4;
    ajustes.EmpresaFacCodigoDigitosNumero = 5;
    ajustes.EmpresaFormatoFacturaPos1 = 1;
    ajustes.EmpresaFormatoFacturaPos2 = 2;
    ajustes.EmpresaFormatoFacturaPos3 = 3;
    ajustes.EmpresaFormatoFacturaSeparador1 = QStringLiteral("/");
    ajustes.EmpresaFormatoFacturaSeparador2 = QStringLiteral("/");
    // Adds an invoice line that points to the file by year and number; tipo says which part of the
    // file was invoiced.
    const auto linea = [&](int numero, int linea, const char* tipo) {
        exec(QStringLiteral("INSERT INTO FACTURASLINEAS (EMPRESA, ANO, SERIE, NUMERO, CODIGOLINEA, TIPOALBARAN, ALBANO, ALBNUMERO) "
                            "VALUES (1, 2024, 'A', %1, %2, '%3', 2024, %4)").arg(numero).arg(linea).arg(QString::fromUtf8(tipo)).arg(codigo));
    };
    linea(3, 1, "LOGISTICAENTRADA");
    linea(8, 1, "LOGISTICABULTOS");
    linea(9, 1, "LOGISTICABULTOS");
    TDMLogistica dm(database.connection(), ajustes);
    ASSERT_TRUE(dm.Modificar(2024, codigo));
    EXPECT_EQ(dm.FacturaEntrada(), QStringLiteral("2024/A/00003"));
    // No line refers to the exit, and that gives an empty text rather than an error.
    EXPECT_EQ(dm.FacturaSalida(), QString());
    // Several invoices can hold packages of one file. Each number is preceded by the separator,
    // the first one too.
    EXPECT_EQ(dm.FacturaBultos(), QStringLiteral(" - 2024/A/00008 - 2024/A/00009"));
}

} // namespace
