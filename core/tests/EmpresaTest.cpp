/*
 * Checks how a row of EMPRESAS becomes the settings of the current session, from single column
 * conversions up to choosing the company at start-up. A test writes rows with SQL, sets
 * EmpresaCodigo, calls BuscarDatosEmpresa and then reads the result from the session; the
 * conversion tests call LeeAjustesEmpresa directly. The fixtures are stacked: a bare database,
 * then two companies to switch between, then a user with a profile, and each SetUp runs the one
 * below it first. The pending notice and the configuration folder belong to the whole process, so
 * they are put back after each test.
 */
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <set>
#include <string>

#include "core/ContextoSesion.h"
#include "core/Empresa.h"
#include "core/EmpresaActual.h"
#include "core/Mensajes.h"
#include "core/Seguridad.h"
#include "core/tests/ScriptedDialogs.h"
#include "core/ui/SeleccionEmpresa.h"
#include "platform/Registry.h"
#include "testsupport/TestDatabase.h"
#include "testsupport/DemoEmpresa.h"
#include "tools/DemoGenerator.h"

using testsupport::TestDatabase;

namespace {

// Declared without a body, so using it with anything but a pointer to a member doesn't compile.
template <class M> struct TipoMiembro;
// Takes the field's type out of the pointer: for an int field of the settings, type is int.
template <class T, class C> struct TipoMiembro<T C::*> { using type = T; };

// The value the table test stores in the n-th column, by the member's type, as an SQL literal,
// and the value the loaded setting must then hold.
struct Valor {
    QString literal;
    // The alternatives and their order match those leido returns, so the two variants compare both
    // in type and in value.
    std::variant<QString, int, bool, Currency, QDate> esperado;
};

// The value depends on the column's position, so that two columns read into each other's fields
// usually show. For n = 3: text '103', integer 1003, yes/no 2 (read as false), amount 3.0625 (raw
// 30625, in ten-thousandths) and date 2020-01-04.
Valor valorPrueba(const TCampoEmpresa& campo, int n)
{
    // destino holds a pointer to the field; its type picks the branch at compile time, and dates
    // fall to the last one.
    return std::visit([n](auto miembro) -> Valor {
        using T = typename TipoMiembro<decltype(miembro)>::type;
        if constexpr (std::is_same_v<T, QString>)
            return {QStringLiteral("'%1'").arg(n + 100), QString::number(n + 100)};
        else if constexpr (std::is_same_v<T, int>)
            return {QString::number(n + 1000), n + 1000};
        else if constexpr (std::is_same_v<T, bool>)
            // Yes exactly when the column holds 1: 2 is no.
            return {n % 2 ? QStringLiteral("2") : QStringLiteral("1"), n % 2 == 0};
        else if constexpr (std::is_same_v<T, Currency>)
            return {QStringLiteral("%1.0625").arg(n), Currency::fromRaw(static_cast<int64_t>(n) * 10000 + 625)};
        else
            return {QStringLiteral("'%1'").arg(QDate(2020, 1, 1).addDays(n).toString(Qt::ISODate)), QDate(2020, 1, 1).addDays(n)};
    }, campo.destino);
}

// Reads the field through the same pointer the loader's table uses, so a new column in that table
// is tested without touching this code.
std::variant<QString, int, bool, Currency, QDate> leido(const TAjustesEmpresa& a, const TCampoEmpresa& campo)
{
    // The return type is written out because std::visit needs the same one for every alternative.
    return std::visit([&a](auto miembro) -> std::variant<QString, int, bool, Currency, QDate> { return a.*miembro; },
                      campo.destino);
}

// Used for failure messages. An amount is printed as its raw integer, so 3.0625 appears as 30625,
// and a yes/no as 1 or 0.
std::string texto(const std::variant<QString, int, bool, Currency, QDate>& v)
{
    return std::visit([](const auto& x) -> std::string {
        using T = std::decay_t<decltype(x)>;
        if constexpr (std::is_same_v<T, QString>) return '"' + x.toStdString() + '"';
        else if constexpr (std::is_same_v<T, QDate>) return x.toString(Qt::ISODate).toStdString();
        else if constexpr (std::is_same_v<T, Currency>) return std::to_string(x.raw());
        else return std::to_string(x);
    }, v);
}

// Base of all the tests here: a database with the transport tables, scripted answers for the
// dialogs and a session without a loaded company.
class EmpresaTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(config.isValid() && carpetas.isValid());
        // The old value is kept for TearDown. From here on, settings stored under XDG_CONFIG_HOME
        // go to a temporary folder and not to those of the person running the tests.
        configAnterior = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
        // Open security needs no user; the profile tests change this to a named one.
        sesion.ModoSeguridad = TModoSeguridad::msAbierto;
    }
    void TearDown() override
    {
        // The notice a load left is this case's, not the next one's.
        MuestraMensajeDiferido(QString(), mbIconNone, 0);
        // The environment belongs to the process, so without this the next test would inherit a
        // folder that has been deleted.
        qputenv("XDG_CONFIG_HOME", configAnterior);
    }

    void exec(const QString& sql) { testsupport::exec(database.connection(), sql); }

    // The deferred notice left by the last load (and the slot emptied).
    QString diferido()
    {
        // The text is copied first, because showing the notice empties the slot it is read from.
        const QString t = MensajePendienteActual().texto;
        if (!t.isEmpty()) {
            // Showing it is how the slot is emptied; the record of shown dialogs is then cleared
            // so that later checks don't count it.
            MuestraMensajePendiente();
            dialogs.shown.clear();
        }
        return t;
    }

    QByteArray configAnterior;
    QTemporaryDir config, carpetas;
    TestDatabase database{TestDatabase::Transportes};
    ScriptedDialogs dialogs;
    // Declared after the database because it is built from its connection, and so destroyed before
    // it.
    TContextoSesion sesion{database.connection(), database.connection()};
};

// Every column the table names is read into its field with the conversion of the field's type.
TEST_F(EmpresaTest, EveryColumnIsReadIntoItsFieldWithItsConversion)
{
    // The row starts with its code alone and is then filled one column at a time, so an SQL error
    // points to a single column.
    exec(QStringLiteral("INSERT INTO EMPRESAS (CODIGO) VALUES (2)"));
    const QList<TCampoEmpresa>& campos = CamposEmpresa();
    // Without a lower limit, an empty or shortened table would let both loops pass while checking
    // little or nothing.
    ASSERT_GT(campos.size(), 250);
    std::set<std::string> nombres;
    for (int n = 0; n < campos.size(); ++n) {
        // insert reports false in second when the name was already there, which catches a field
        // listed twice.
        EXPECT_TRUE(nombres.insert(campos[n].campo).second) << "field read twice: " << campos[n].campo;
        exec(QStringLiteral("UPDATE EMPRESAS SET %1 = %2 WHERE CODIGO = 2")
                 .arg(QString::fromLatin1(campos[n].columna), valorPrueba(campos[n], n).literal));
    }
    const TAjustesEmpresa a = LeeAjustesEmpresa(database.connection(), 2);
    for (int n = 0; n < campos.size(); ++n) {
        const std::string campo = campos[n].campo;
        // Their stored values are changed on purpose by the load, so the plain comparison would
        // fail; both are checked after the loop.
        if (campo == "EmpresaColumnasTarifas" || campo == "EmpresaClientesEmpresa") continue;  // their own rules, below
        auto esperado = valorPrueba(campos[n], n).esperado;
        // The stored text has no final slash: '105' in such a column must come back as "105/".
        if (campo.starts_with("EmpresaBakRuta")) esperado = std::get<QString>(esperado) + u'/';  // folders end in a separator
        EXPECT_EQ(leido(a, campos[n]), esperado)
            << campo << " <- " << campos[n].columna << ": " << texto(leido(a, campos[n])) << " instead of " << texto(esperado);
    }
    EXPECT_EQ(a.EmpresaCodigo, 2);
    EXPECT_EQ(a.EmpresaColumnasTarifas, 9) << "a count above the nine caption columns is held to nine";
    EXPECT_NE(a.EmpresaClientesEmpresa, 0);
}

// Null columns give the conversion's empty value or the special rule.
TEST_F(EmpresaTest, NullColumnsGiveEmptyValuesAndTheSpecialDefaults)
{
    // A row with nothing but its code leaves the other columns at whatever the table gives them,
    // null for those tested here.
    exec(QStringLiteral("INSERT INTO EMPRESAS (CODIGO) VALUES (7)"));
    const TAjustesEmpresa a = LeeAjustesEmpresa(database.connection(), 7);
    for (const TCampoEmpresa& c : CamposEmpresa()) {
        const std::string campo = c.campo;
        // Fields whose null has a meaning of its own; the prefixes take in both the Min and the
        // Max of each pair. Their values are checked below the loop.
        if (campo == "EmpresaClientesEmpresa" || campo == "EmpresaViajeEstadoDefecto" || campo.starts_with("EmpresaSIIEjercicio")
            || campo.starts_with("EmpresaSIIPeriodo") || campo.starts_with("EmpresaFacturaFechaOperacionM"))
            continue;
        std::visit([&](auto miembro) {
            using T = typename TipoMiembro<decltype(miembro)>::type;
            // T{} is the empty value of each type: empty text, 0, false, a zero amount or a null
            // date.
            EXPECT_EQ(a.*miembro, T{}) << campo;
        }, c.destino);
    }
    // A company that names no other as owner of its customers uses its own code.
    EXPECT_EQ(a.EmpresaClientesEmpresa, 7);
    // -1 means no default state, since 0 is a value that can be stored; the special rules below
    // read a 0 back as 0.
    EXPECT_EQ(a.EmpresaViajeEstadoDefecto, -1);
    // Without limits the range runs from year 1 to year 9999, so code that compares dates needs no
    // separate case for "no limit".
    EXPECT_EQ(a.EmpresaFacturaFechaOperacionMin, QDate(1, 1, 1));
    EXPECT_EQ(a.EmpresaFacturaFechaOperacionMax, QDate(9999, 12, 31));
    EXPECT_EQ(a.EmpresaSIIEjercicioMin, 1);
    EXPECT_EQ(a.EmpresaSIIPeriodoMin, QStringLiteral("01"));
    EXPECT_EQ(a.EmpresaSIIEjercicioMax, 9999);
    EXPECT_EQ(a.EmpresaSIIPeriodoMax, QStringLiteral("12"));
    EXPECT_EQ(a.EmpresaLogisticaAlbaranEntradaSerie, QStringLiteral("LA"));
    EXPECT_EQ(a.EmpresaLogisticaAlbaranSalidaSerie, QStringLiteral("LS"));
    EXPECT_FALSE(a.EmpresaLogActivado);
    EXPECT_EQ(a.DecMostrarTotales, 2);
}

// Each case pairs the columns to set with the checks on the loaded settings; a new rule needs only
// one more entry.
TEST_F(EmpresaTest, SpecialRules)
{
    struct Caso {
        const char* columnas;
        std::function<void(const TAjustesEmpresa&)> comprueba;
    };
    const Caso casos[] = {
        {"DECIMALESMOSTRAR = -1, DECIMALESCALCULOS = -1", [](const TAjustesEmpresa& a) {
             // Minus one is not a number of decimals but a mark that loads as 8; other values,
             // such as 2 and 4 below, are kept.
             EXPECT_EQ(a.DecMostrar, 8);
             EXPECT_EQ(a.DecCalculosIntermedios, 8);
         }},
        {"DECIMALESMOSTRAR = 2, DECIMALESCALCULOS = 4", [](const TAjustesEmpresa& a) {
             EXPECT_EQ(a.DecMostrar, 2);
             EXPECT_EQ(a.DecCalculosIntermedios, 4);
         }},
        {"SIIPERIODOMIN = '05', SIIEJERCICIOMAX = 2030, SIIPERIODOMAX = '3T'", [](const TAjustesEmpresa& a) {
             // Year and period go together. The minimum has '05' but no year, so both fall back to
             // 1 and "01"; the maximum has its year and keeps "3T".
             EXPECT_EQ(a.EmpresaSIIEjercicioMin, 1);
             EXPECT_EQ(a.EmpresaSIIPeriodoMin, QStringLiteral("01")) << "the period is not read without its year";
             EXPECT_EQ(a.EmpresaSIIEjercicioMax, 2030);
             EXPECT_EQ(a.EmpresaSIIPeriodoMax, QStringLiteral("3T"));
         }},
        {"CLIENTESEMPRESA = 0", [](const TAjustesEmpresa& a) { EXPECT_EQ(a.EmpresaClientesEmpresa, 5); }},
        {"CLIENTESEMPRESA = 1", [](const TAjustesEmpresa& a) { EXPECT_EQ(a.EmpresaClientesEmpresa, 1); }},
        {"COLUMNASTARIFAS = 3, TITULOTARIFA1 = 'Normal', TITULOTARIFA2 = 'Urgente', TITULOTARIFA3 = 'Festivo', TITULOTARIFA4 = 'Sobra'",
         [](const TAjustesEmpresa& a) {
             // Captions are numbered from 1, like their columns. With a count of 3 the fourth
             // stays empty although the row holds 'Sobra'.
             EXPECT_EQ(a.TituloTarifa[1], QStringLiteral("Normal"));
             EXPECT_EQ(a.TituloTarifa[3], QStringLiteral("Festivo"));
             EXPECT_TRUE(a.TituloTarifa[4].isEmpty()) << "only the first EmpresaColumnasTarifas captions";
         }},
        {"COLUMNASTARIFAS = 12, TITULOTARIFA9 = 'Nueve'", [](const TAjustesEmpresa& a) {
             // A count of 12 is cut to 9, and the ninth caption must still be read: the limit is
             // inclusive.
             EXPECT_EQ(a.EmpresaColumnasTarifas, 9);
             EXPECT_EQ(a.TituloTarifa[9], QStringLiteral("Nueve"));
         }},
        {"COLUMNASTARIFAS = -4", [](const TAjustesEmpresa& a) { EXPECT_EQ(a.EmpresaColumnasTarifas, 0); }},
        {"BAKRUTALOCAL = '/srv/copias', BAKRUTAUNC = '/mnt/copias/'", [](const TAjustesEmpresa& a) {
             // The separator is added only where it is missing: the first route gains one, the
             // second already has it and must not end in two.
             EXPECT_EQ(a.EmpresaBakRutaLocal, QStringLiteral("/srv/copias/"));
             EXPECT_EQ(a.EmpresaBakRutaUNC, QStringLiteral("/mnt/copias/"));
         }},
        {"LOGMODE = 2", [](const TAjustesEmpresa& a) {
             // The on/off flag has no value of its own in these cases; it follows the mode, on for
             // 2 and off for 0.
             EXPECT_TRUE(a.EmpresaLogActivado);
             EXPECT_EQ(a.EmpresaLogMode, 2);
         }},
        {"LOGMODE = 0, VIAJEESTADODEFECTO = 0", [](const TAjustesEmpresa& a) {
             EXPECT_FALSE(a.EmpresaLogActivado);
             EXPECT_EQ(a.EmpresaViajeEstadoDefecto, 0);
         }},
        {"FACTURAFECHAOPERACIONMIN = '2024-02-29'", [](const TAjustesEmpresa& a) {
             // One limit can be set alone, and the other keeps its open end.
             EXPECT_EQ(a.EmpresaFacturaFechaOperacionMin, QDate(2024, 2, 29));
             EXPECT_EQ(a.EmpresaFacturaFechaOperacionMax, QDate(9999, 12, 31));
         }},
    };
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.columnas);
        // A new row for each case, so a column set by one case can't reach the next.
        exec(QStringLiteral("DELETE FROM EMPRESAS"));
        exec(QStringLiteral("INSERT INTO EMPRESAS (CODIGO) VALUES (5)"));
        exec(QStringLiteral("UPDATE EMPRESAS SET %1 WHERE CODIGO = 5").arg(QString::fromLatin1(caso.columnas)));
        caso.comprueba(LeeAjustesEmpresa(database.connection(), 5));
    }
}

TEST_F(EmpresaTest, AuditLogFlagsComeFromTheTableListAndAreClearedWithoutARow)
{
    exec(QStringLiteral("INSERT INTO EMPRESAS (CODIGO) VALUES (1)"));
    exec(QStringLiteral("INSERT INTO LOGTABLAS (CODIGO, TABLA, ACTIVADA) VALUES (1, 'USUARIOS', 1)"));
    // Lower case here and capitals in the row above: the table name is matched whatever its case.
    exec(QStringLiteral("INSERT INTO LOGTABLAS (CODIGO, TABLA, ACTIVADA) VALUES (2, 'viajes', 1)"));
    TEmpresaActual empresa(sesion);
    empresa.EmpresaCodigo = 1;
    ASSERT_TRUE(empresa.BuscarDatosEmpresa()) << empresa.UltimoError().toStdString();
    EXPECT_TRUE(sesion.Empresa().EmpresaLogUsuariosActivado);
    EXPECT_TRUE(sesion.Empresa().EmpresaLogViajesActivado);
    // Two ways of switching a log off, a deleted row and a zero. The same object loads again, so a
    // flag that is not reset would still be on.
    exec(QStringLiteral("DELETE FROM LOGTABLAS WHERE CODIGO = 2"));
    exec(QStringLiteral("UPDATE LOGTABLAS SET ACTIVADA = 0 WHERE CODIGO = 1"));
    ASSERT_TRUE(empresa.BuscarDatosEmpresa());
    EXPECT_FALSE(sesion.Empresa().EmpresaLogUsuariosActivado);
    EXPECT_FALSE(sesion.Empresa().EmpresaLogViajesActivado) << "a missing row does not keep the flag of the load before";
}

// A column the program reads that the table lacks fails the whole load, naming it.
TEST_F(EmpresaTest, AMissingColumnFailsTheLoadNamingIt)
{
    exec(QStringLiteral("INSERT INTO EMPRESAS (CODIGO, RAZONSOCIAL) VALUES (1, 'Uno')"));
    for (const char* columna : {"VIAJEKMVACIO", "EMPRESACALCULOKILOMETROS", "ORMELPASSWORD", "TITULOTARIFA9"}) {
        SCOPED_TRACE(columna);
        // A new database for each column, so that the load fails for that column alone and the
        // error can name it.
        TestDatabase otra(TestDatabase::Transportes);
        testsupport::exec(otra.connection(), QStringLiteral("INSERT INTO EMPRESAS (CODIGO, RAZONSOCIAL) VALUES (1, 'Uno')"));
        testsupport::exec(otra.connection(), QStringLiteral("ALTER TABLE EMPRESAS DROP %1").arg(QString::fromLatin1(columna)));
        // The connection is opened again after ALTER TABLE, so the load starts on one that has
        // known only the table without the column.
        otra.connection().close();
        otra.connection().open(otra.params());
        TContextoSesion s(otra.connection(), otra.connection());
        TEmpresaActual empresa(s);
        empresa.EmpresaCodigo = 1;
        EXPECT_FALSE(empresa.BuscarDatosEmpresa());
        EXPECT_EQ(empresa.UltimoError(), QStringLiteral("Falta la columna %1 en la tabla EMPRESAS.").arg(QString::fromLatin1(columna)));
        EXPECT_EQ(s.EmpresaCodigo(), -1) << "nothing of the company was made current";
    }
    TEmpresaActual empresa(sesion);
    // The table does hold company 1, so this failure comes from the code 42 and must give a
    // different message from that of a missing column.
    empresa.EmpresaCodigo = 42;
    EXPECT_FALSE(empresa.BuscarDatosEmpresa());
    EXPECT_EQ(empresa.UltimoError(), QStringLiteral("Empresa no localizada."));
}

// Puts two very different companies side by side: the demo one with folders, models and accounts,
// and a bare one on which anything left over from the first would show.
class CargaEmpresaTest : public EmpresaTest {
protected:
    void SetUp() override
    {
        EmpresaTest::SetUp();
        // Fills company 1 and points its folders inside the temporary directory, so the files the
        // load creates disappear with it.
        testsupport::llenaDemo(database.connection(), 1, carpetas.path());
        // Only the root is made here; the folder of the company and those of each kind of document
        // are left for the load to create.
        QDir(carpetas.path()).mkpath(QStringLiteral("Documentos"));
        // A second company without a document store, models or accounts of its own.
        exec(QStringLiteral("INSERT INTO EMPRESAS (CODIGO, ABREVIATURA, RAZONSOCIAL, CLIENTESEMPRESA, COLUMNASTARIFAS, "
                            "TITULOTARIFA1, DECIMALESMOSTRAR, EMAILSMTPSERVIDOR, EMAILSMTPUSUARIO, EMAILTIPOENVIO, "
                            "EMAILFACTUUSARGENERAL, EMAILTRAFICOUSARGENERAL) "
                            "VALUES (2, 'Filial', 'Filial del Puerto, S.L.', 1, 1, 'Única', -1, 'smtp.filial.es', "
                            "'envios@filial.es', 'IMAP', 1, 1)"));
        // Every loader compared in these tests gets the same rule for default models, here and in
        // cargaSola; otherwise the settings could differ for that reason alone.
        empresa.EstableceModelosDefecto(ModelosDefectoInformes());
    }

    // Loads a company in a session of its own and returns a copy, since the session ends with the
    // function. This gives the reference for comparing a load made after another company.
    TAjustesEmpresa cargaSola(int codigo)
    {
        TContextoSesion s(database.connection(), database.connection());
        TEmpresaActual e(s);
        e.EstableceModelosDefecto(ModelosDefectoInformes());
        e.EmpresaCodigo = codigo;
        EXPECT_TRUE(e.BuscarDatosEmpresa()) << e.UltimoError().toStdString();
        return s.Empresa();
    }

    TEmpresaActual empresa{sesion};
};

TEST_F(CargaEmpresaTest, TheDemoCompanyLoadsWithFoldersModelsAndCaption)
{
    int cargadas = 0;
    // Connected before the load, because the signal is sent during it; cargadas stays 0 if it
    // never comes.
    QObject::connect(&empresa, &TEmpresaActual::EmpresaCargada, [&](int c) { cargadas = c; });
    empresa.EmpresaCodigo = 1;
    ASSERT_TRUE(empresa.BuscarDatosEmpresa()) << empresa.UltimoError().toStdString();
    EXPECT_EQ(cargadas, 1);
    const TAjustesEmpresa& a = sesion.Empresa();
    EXPECT_EQ(sesion.EmpresaCodigo(), 1);
    EXPECT_EQ(a.EmpresaNombre, QStringLiteral("Transportes Velmora Demo, S.L."));
    EXPECT_EQ(a.EmpresaAbreviatura, QStringLiteral("Velmora Demo"));
    EXPECT_EQ(a.TipoIVA, Currency::fromInt(21));
    EXPECT_EQ(a.EmpresaClientesEmpresa, 1);
    EXPECT_EQ(a.DecMostrar, 2);
    EXPECT_EQ(a.TituloTarifa[2], QStringLiteral("Urgente"));
    EXPECT_EQ(empresa.TituloVentana(), QStringLiteral("Velmora - Transportes Velmora Demo, S.L."));

    const QString raiz = carpetas.path() + QStringLiteral("/Documentos/");
    EXPECT_EQ(a.RutaImagenesSimple, raiz);
    // The two routes differ by the company's code: the simple one ends in /Documentos/, the other
    // in /Documentos/1/.
    EXPECT_EQ(a.RutaImagenes, raiz + QStringLiteral("1/"));
    EXPECT_EQ(a.RutaDocumentosEDI, carpetas.path() + QStringLiteral("/EDI"));
    // Must keep the same order as the list of names below, because the loop pairs them by
    // position. A new kind of document needs an entry in both.
    const QStringList carpetasTipo{a.RutaDocumentosViajes, a.RutaDocumentosGrupajes, a.RutaDocumentosClientes,
                                   a.RutaDocumentosAlbaranes, a.RutaDocumentosLogisticaEntrada, a.RutaDocumentosLogisticaSalida,
                                   a.RutaDocumentosTransportistas, a.RutaDocumentosProveedores, a.RutaDocumentosVehiculos,
                                   a.RutaDocumentosConductores, a.RutaDocumentosAlbEntrada, a.RutaDocumentosFacRecibidas,
                                   a.RutaDocumentosFacturas, a.RutaDocumentosBancos, a.RutaDocumentosEmpresa};
    const QStringList nombres{"Viajes", "Grupajes", "Clientes", "Albaranes", "Logística Entrada", "Logística Salida",
                              "Transportistas", "Proveedores", "Vehiculos", "Conductores", "AlbEntrada",
                              "Facturas Recibidas", "Facturas", "Bancos", "Empresa"};
    for (int i = 0; i < nombres.size(); ++i) {
        EXPECT_EQ(carpetasTipo[i], a.RutaImagenes + nombres[i] + u'/');
        // The load is expected to create the folders, not only to work out their names.
        EXPECT_TRUE(QFileInfo(carpetasTipo[i]).isDir()) << carpetasTipo[i].toStdString() << " was not created";
    }
    // The document store was reachable, so no notice may be waiting.
    EXPECT_TRUE(diferido().isEmpty());

    // The demo's default models: invoice, invoice PDF, transport order. Kind 7 has two models
    // (promissory note and analytics) and no default: the user picks one when printing.
    EXPECT_EQ(a.EmpresaDisenoFactura, 1);
    EXPECT_EQ(a.EmpresaDisenoFacturaPDF, 2);
    EXPECT_EQ(a.EmpresaDisenoOrdenTransporte, 3);
    // Proves that there are two models to choose from, so the 0 on the next check means "no
    // default" and not "no model".
    EXPECT_EQ(testsupport::scalar(database.connection(), QStringLiteral("SELECT COUNT(*) FROM INFORMESIMPRESION WHERE EMPRESA = 1 AND TIPO = 7"))
                  .toInt(), 2);
    EXPECT_EQ(a.EmpresaDisenoCheque, 0);
    EXPECT_EQ(a.EmpresaDisenoRecibo,
              testsupport::scalar(database.connection(), QStringLiteral("SELECT CODIGO FROM INFORMESIMPRESION WHERE EMPRESA = 1 AND TIPO = 8"))
                  .toInt());
    // Guards the comparison above: if the demo had no model of kind 8, both sides would be 0 and
    // would still match.
    EXPECT_NE(a.EmpresaDisenoRecibo, 0);
    // The print flag comes from the models' table, so it is seen only after loading again. Marking
    // kind 12 must turn on the order's flag and leave the delivery note's off.
    testsupport::exec(database.connection(), QStringLiteral("UPDATE INFORMESIMPRESION SET IMPRIMIRAGRUPADO = 1 WHERE EMPRESA = 1 AND TIPO = 12"));
    ASSERT_TRUE(empresa.BuscarDatosEmpresa());
    EXPECT_TRUE(sesion.Empresa().EmpresaImprimirOrdenPorDefecto);
    EXPECT_FALSE(sesion.Empresa().EmpresaImprimirAlbaranPorDefecto);
}

// Company B after company A holds exactly what B loaded on its own: no folder, model, account,
// flag or caption of A.
TEST_F(CargaEmpresaTest, SwitchingCompaniesLeavesNothingOfTheFirst)
{
    // The log table is common to both companies. The row is present for the first lone load and
    // absent for the second, which gives two references that differ in that flag.
    exec(QStringLiteral("INSERT INTO LOGTABLAS (CODIGO, TABLA, ACTIVADA) VALUES (1, 'Viajes', 1)"));
    const TAjustesEmpresa sola = cargaSola(2);
    // Company 2 has no document store, so each of its loads leaves a notice; it is removed here to
    // keep the last check about the final load.
    diferido();
    exec(QStringLiteral("DELETE FROM LOGTABLAS"));
    const TAjustesEmpresa sola2 = cargaSola(2);
    diferido();
    exec(QStringLiteral("INSERT INTO LOGTABLAS (CODIGO, TABLA, ACTIVADA) VALUES (1, 'Viajes', 1)"));

    empresa.EmpresaCodigo = 1;
    ASSERT_TRUE(empresa.BuscarDatosEmpresa());
    EXPECT_TRUE(sesion.Empresa().EmpresaLogViajesActivado);
    // Makes sure company 1 did leave something that could be carried over; without it the empty
    // routes checked later would prove little.
    EXPECT_FALSE(sesion.Empresa().RutaDocumentosViajes.isEmpty());
    // Removed before company 2 loads, so a flag still on could only be a remnant of company 1.
    exec(QStringLiteral("DELETE FROM LOGTABLAS"));
    empresa.EmpresaCodigo = 2;
    ASSERT_TRUE(empresa.BuscarDatosEmpresa());
    const TAjustesEmpresa& b = sesion.Empresa();
    // Compares the whole settings at once, so a field added later is covered as long as the
    // equality includes it.
    EXPECT_TRUE(b == sola2) << "company 2 after company 1 differs from company 2 loaded alone";
    // Shows that the equality can tell two loads apart: these differ by the log flag.
    EXPECT_FALSE(sola == sola2);
    EXPECT_TRUE(b.RutaImagenes.isEmpty());
    EXPECT_TRUE(b.RutaDocumentosViajes.isEmpty());
    EXPECT_TRUE(b.RutaDocumentosFacturas.isEmpty());
    EXPECT_EQ(b.EmpresaDisenoFactura, 0);
    EXPECT_FALSE(b.EmpresaLogViajesActivado);
    EXPECT_EQ(b.DecMostrar, 8);
    EXPECT_EQ(b.TituloTarifa[1], QStringLiteral("Única"));
    EXPECT_TRUE(b.TituloTarifa[2].isEmpty());
    // Company 2 asks for the general account in its invoices, so the server in the general columns
    // must turn up in the billing account.
    EXPECT_EQ(b.EmailConfigFacturacion.EmailSMTPServidor, QStringLiteral("smtp.filial.es"));
    EXPECT_EQ(empresa.TituloVentana(), QStringLiteral("Velmora - Filial del Puerto, S.L."));
    EXPECT_EQ(diferido(), TEmpresaActual::kRutaDocumentos) << "the missing document store is told, deferred";
    // Looks at the disk, not the settings: a route kept from company 1 would have left more
    // folders here.
    EXPECT_TRUE(QDir(carpetas.path() + QStringLiteral("/Documentos")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)
                    == QStringList{QStringLiteral("1")})
        << "nothing of company 2 is filed under company 1's folder";
}

TEST_F(CargaEmpresaTest, ADocumentRootThatIsAFileIsInaccessible)
{
    QFile f(carpetas.filePath(QStringLiteral("fichero")));
    // Opening for writing creates the file; a path that exists but is no folder is what the load
    // must cope with.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    exec(QStringLiteral("UPDATE EMPRESAS SET RUTAIMAGENES = '%1' WHERE CODIGO = 2").arg(f.fileName()));
    empresa.EmpresaCodigo = 2;
    ASSERT_TRUE(empresa.BuscarDatosEmpresa()) << "the company loads without its document store";
    EXPECT_TRUE(sesion.Empresa().RutaImagenesSimple.isEmpty());
    EXPECT_EQ(diferido(), TEmpresaActual::kRutaDocumentos);
}

// A load's deferred notice is its session's: the notice of a company left before the loop showed
// it is not shown in the next company's window, and it goes with the session.
TEST_F(CargaEmpresaTest, ACompanysNoticeIsNotCarriedIntoTheNextCompany)
{
    // This filter shows waiting notices once events are processed, so each processEvents below
    // stands for a pass of the program's loop.
    FiltroMensajesDiferidos filtro;
    qApp->installEventFilter(&filtro);
    dialogs.shown.clear();
    empresa.EmpresaCodigo = 2;
    ASSERT_TRUE(empresa.BuscarDatosEmpresa());
    empresa.EmpresaCodigo = 1;
    // Company 1 is loaded before any event is processed, so the notice of company 2 is still
    // waiting and has to be dropped, not shown.
    ASSERT_TRUE(empresa.BuscarDatosEmpresa());
    QCoreApplication::processEvents();
    EXPECT_TRUE(dialogs.texts().isEmpty()) << dialogs.texts().join(u'|').toStdString();

    empresa.EmpresaCodigo = 2;
    ASSERT_TRUE(empresa.BuscarDatosEmpresa());
    QCoreApplication::processEvents();
    // Comparing the whole list, and not looking for the text in it, is what proves that it was
    // shown only once.
    EXPECT_EQ(dialogs.texts(), QStringList{TEmpresaActual::kRutaDocumentos}) << "the company's own notice is shown once";

    // A session gone takes its notice with it.
    dialogs.shown.clear();
    {
        TContextoSesion otra(database.connection(), database.connection());
        TEmpresaActual e(otra);
        e.EmpresaCodigo = 2;
        ASSERT_TRUE(e.BuscarDatosEmpresa());
        // Confirms that the notice is waiting while its session lives, so the silence after the
        // block comes from the end of the session.
        EXPECT_EQ(MensajePendienteActual().texto, TEmpresaActual::kRutaDocumentos);
    }
    QCoreApplication::processEvents();
    // Removed after the last events were processed, before the checks, as the filter is a local
    // object.
    qApp->removeEventFilter(&filtro);
    EXPECT_TRUE(dialogs.texts().isEmpty()) << dialogs.texts().join(u'|').toStdString();
}

// The five accounts by the company's choices of use.
TEST_F(CargaEmpresaTest, EmailAccountsFollowTheCompanysChoices)
{
    // Each account has its own server and user, so a mix-up between them is visible. Names are
    // null in the general and billing accounts but not in traffic, and the two uses differ,
    // SIEMPRE and AUTOMATICO.
    exec(QStringLiteral(
        "UPDATE EMPRESAS SET EMAILSMTPSERVIDOR = 'smtp.general.es', EMAILSMTPPUERTO = 587, EMAILSMTPSEGURIDAD = 2, "
        "EMAILSMTPUSUARIO = 'general@demo.es', EMAILSMTPCLAVE = 'enc:v2:general', EMAILIMAPSERVIDOR = 'imap.general.es', "
        "EMAILIMAPPUERTO = 993, EMAILIMAPSEGURIDAD = 1, EMAILIMAPUSUARIO = 'general', EMAILIMAPCLAVE = 'enc:v2:imap', "
        "EMAILIMAPCARPETAENVIADOS = 'Sent', EMAILNOMBRE = NULL, EMAILHTML = 1, EMAILTIPOENVIO = 'IMAP', EMAILFIRMA = 'Saludos', "
        "EMAILFACTURAASUNTO = 'Factura', EMAILFACTURACUERPO = 'Adjuntamos la factura', "
        "EMAILTRAFICOUSARGENERAL = 0, EMAILTRAFICOSMTPSERVIDOR = 'smtp.trafico.es', EMAILTRAFICOSMTPUSUARIO = 'trafico@demo.es', "
        "EMAILTRAFICOSMTPPUERTO = 25, EMAILCAMBIOSVIAJEDE = 'Tráfico', EMAILTRAFICOTIPOENVIO = 'OUTL', EMAILTRAFICOHTML = 2, "
        "EMAILTRAFICOFIRMA = 'Tráfico Demo', USOEMAILTRAFICO = 'SIEMPRE', "
        "EMAILFACTUUSARGENERAL = 0, EMAILFACTUSMTPSERVIDOR = 'smtp.facturas.es', EMAILFACTUSMTPUSUARIO = 'facturas@demo.es', "
        "EMAILFACTURADE = NULL, EMAILFACTUTIPOENVIO = 'MAPI', EMAILFACTUHTML = 1, EMAILFACTURAFIRMA = 'Administración', "
        "USOEMAILFACTURACION = 'AUTOMATICO' WHERE CODIGO = 1"));
    empresa.EmpresaCodigo = 1;
    ASSERT_TRUE(empresa.BuscarDatosEmpresa());
    const TAjustesEmpresa& a = sesion.Empresa();
    const TEmailConfig& g = a.EmailConfigGeneral;
    EXPECT_EQ(g.EmailSMTPServidor, QStringLiteral("smtp.general.es"));
    EXPECT_EQ(g.EmailSMTPPuerto, 587);
    EXPECT_EQ(g.EmailSMTPSeguridad, 2);
    EXPECT_EQ(g.EmailSMTPClave, QStringLiteral("enc:v2:general")) << "passwords stay as stored, revealed only to log in";
    EXPECT_EQ(g.EmailIMAPServidor, QStringLiteral("imap.general.es"));
    EXPECT_EQ(g.EmailIMAPPuerto, 993);
    EXPECT_EQ(g.EmailIMAPSeguridad, 1);
    EXPECT_EQ(g.EmailIMAPClave, QStringLiteral("enc:v2:imap"));
    EXPECT_EQ(g.EmailIMAPCarpetaEnviados, QStringLiteral("Sent"));
    // The sender's address is the SMTP user; there is no separate column for it in the statement
    // above.
    EXPECT_EQ(g.EmailFrom, QStringLiteral("general@demo.es"));
    EXPECT_EQ(g.EmailNombre, QStringLiteral("general@demo.es")) << "no name: the SMTP user";
    EXPECT_TRUE(g.EmailHTML);
    EXPECT_EQ(g.EmailFirma, QStringLiteral("Saludos"));
    EXPECT_EQ(g.EmailFacturaAsunto, QStringLiteral("Factura"));

    const TEmailConfig& t = a.EmailConfigTrafico;
    EXPECT_EQ(t.EmailSMTPServidor, QStringLiteral("smtp.trafico.es"));
    // The traffic account has a name of its own, so the fallback to the SMTP user doesn't apply;
    // the address below still comes from that user.
    EXPECT_EQ(t.EmailNombre, QStringLiteral("Tráfico"));
    EXPECT_EQ(t.EmailFrom, QStringLiteral("trafico@demo.es"));
    EXPECT_EQ(t.EmailTipoEnvio, QStringLiteral("OUTL"));
    EXPECT_FALSE(t.EmailHTML) << "HTML only when the column holds 1";
    // The invoice subject goes with the general and billing accounts; the traffic one leaves it
    // empty.
    EXPECT_TRUE(t.EmailFacturaAsunto.isEmpty());
    EXPECT_EQ(a.EmailConfigTraficoAutomatico, t) << "SIEMPRE: both use the traffic account";

    EXPECT_EQ(a.EmailConfigFacturacion, g) << "AUTOMATICO: interactive invoices go through the general account";
    const TEmailConfig& f = a.EmailConfigFacturacionAutomatico;
    EXPECT_EQ(f.EmailSMTPServidor, QStringLiteral("smtp.facturas.es"));
    EXPECT_EQ(f.EmailNombre, QStringLiteral("facturas@demo.es"));
    EXPECT_EQ(f.EmailTipoEnvio, QStringLiteral("MAPI"));
    EXPECT_EQ(f.EmailFirma, QStringLiteral("Administración"));
    // Server, name and signature come from the billing columns, but the invoice text is the
    // company's and is shared with the general account.
    EXPECT_EQ(f.EmailFacturaCuerpo, QStringLiteral("Adjuntamos la factura"));

    // Both specific accounts replaced by the general one.
    exec(QStringLiteral("UPDATE EMPRESAS SET EMAILTRAFICOUSARGENERAL = 1, EMAILFACTUUSARGENERAL = 1 WHERE CODIGO = 1"));
    ASSERT_TRUE(empresa.BuscarDatosEmpresa());
    // The columns of the specific accounts still hold their values, so equality here shows that
    // the choice of use decides, not whether they are filled in.
    for (const TEmailConfig* c : {&sesion.Empresa().EmailConfigTrafico, &sesion.Empresa().EmailConfigTraficoAutomatico,
                                  &sesion.Empresa().EmailConfigFacturacion, &sesion.Empresa().EmailConfigFacturacionAutomatico})
        EXPECT_EQ(*c, sesion.Empresa().EmailConfigGeneral);
}

// Adds user 7 and the profile module, so a load goes on from the company's values to those the
// user has set for himself.
class PerfilEmpresaTest : public CargaEmpresaTest {
protected:
    void SetUp() override
    {
        CargaEmpresaTest::SetUp();
        exec(QStringLiteral("INSERT INTO SEGURIDADUSERS (USERID, LOGINNAME, FULLNAME, ENABLED) VALUES (7, 'luis', 'Luis', 1)"));
        // Every value here is one that a profile may replace, chosen to differ from those the
        // tests put in the profile; if they matched, no one could tell which was used.
        exec(QStringLiteral("UPDATE EMPRESAS SET CHECKBOXMULTISELECT = 1, GRIDSELECCIONPERMANENTE = 1, GRIDSUMASELECCION = 0, "
                            "MODOVIAJE = 2, VERAGENDA = 1, ZOOMFACTOR = 90, RDPRUTAINICIALGESTOR = '/srv/subidas', "
                            "TRANSFACTURADOCOLOR = 'clGreen', TRANSFACTURADOFONDO = 'clWhite', TRANSFACTURADOESTILOFUEN = 'B', "
                            "EMAILSMTPSERVIDOR = 'smtp.empresa.es', EMAILSMTPUSUARIO = 'empresa@demo.es', "
                            "EMAILFACTURAASUNTO = 'Su factura', EMAILFACTURACUERPO = 'Cuerpo de empresa' WHERE CODIGO = 1"));
        // The user is put straight into the session, without a login; the profile is looked up by
        // this code and the company's.
        sesion.ModoSeguridad = TModoSeguridad::msInterno;
        sesion.Usuario = 7;
        sesion.UsuarioNombre = QStringLiteral("luis");
        empresa.EstableceModulos(nullptr, nullptr, &perfil);
    }
    // Creates the user's row for company 1 and sets the given columns. Those not named stay null,
    // which the load takes as "use the company's".
    void perfilUsuario(const QString& columnas)
    {
        exec(QStringLiteral("INSERT INTO SEGURIDADUSERCONFIG (USERID, EMPRESA) VALUES (7, 1)"));
        exec(QStringLiteral("UPDATE SEGURIDADUSERCONFIG SET %1 WHERE USERID = 7 AND EMPRESA = 1").arg(columnas));
    }

    TdmSeguridadUserConfig perfil{sesion};
};

TEST_F(PerfilEmpresaTest, TheUsersProfileOverridesWhatItSets)
{
    perfilUsuario(QStringLiteral("CHECKBOXMULTISELECT = 0, GRIDSUMASELECCION = 1, VIAJEMODO = 3, VERAGENDA = 0, ZOOMFACTOR = 120, "
                                 "RDPRUTAINICIALGESTOR = '/home/luis', TRANSFACTURADOFONDO = 'clYellow', "
                                 "EMAILUSEEMPRESACONFIG = 0, EMAILSMTPSERVIDOR = 'smtp.luis.es', EMAILSMTPUSUARIO = 'luis@demo.es', "
                                 "EMAILNOMBRE = 'Luis', EMAILTIPOENVIO = 'IMAP'"));
    empresa.EmpresaCodigo = 1;
    ASSERT_TRUE(empresa.BuscarDatosEmpresa()) << empresa.UltimoError().toStdString();
    const TAjustesEmpresa& a = sesion.Empresa();
    // Set to 1 in the company and 0 in the profile: a stored 0 is a choice and wins, unlike a
    // null.
    EXPECT_FALSE(a.EmpresaCheckboxMultiselect);
    EXPECT_TRUE(a.EmpresaGridSeleccionPermanente) << "null in the profile: the company's";
    EXPECT_TRUE(a.EmpresaGridSumaSeleccion);
    EXPECT_EQ(a.UsuarioViajeModo, 3);
    EXPECT_FALSE(a.UsuarioVerAgenda);
    EXPECT_EQ(a.UsuarioZoomFactor, 120);
    EXPECT_EQ(a.RDPRutaInicialGestor, QStringLiteral("/home/luis"));
    // The style is merged part by part: colour and weight come from the company, since the profile
    // sets only the background.
    EXPECT_EQ(a.EstiloViajeFacturado, (TEstiloTexto{QStringLiteral("clGreen"), QStringLiteral("clYellow"), QStringLiteral("B")}));
    EXPECT_EQ(a.EmailConfigGeneral.EmailSMTPServidor, QStringLiteral("smtp.luis.es"));
    EXPECT_EQ(a.EmailConfigGeneral.EmailNombre, QStringLiteral("Luis"));
    EXPECT_EQ(a.EmailConfigGeneral.EmailFacturaAsunto, QStringLiteral("Su factura")) << "invoices keep the company's subject";
    EXPECT_EQ(a.EmailConfigGeneral.EmailFacturaCuerpo, QStringLiteral("Cuerpo de empresa"));

    // Back to the company's account: read again on a refresh (as after the profile window).
    exec(QStringLiteral("UPDATE SEGURIDADUSERCONFIG SET EMAILUSEEMPRESACONFIG = 1, VIAJEMODO = NULL WHERE USERID = 7"));
    // Applies the changed profile without loading the company again. The trip mode, now null, goes
    // back from the user's 3 to the company's 2.
    empresa.RefrescarUsuario();
    EXPECT_EQ(sesion.Empresa().EmailConfigGeneral.EmailSMTPServidor, QStringLiteral("smtp.empresa.es"));
    EXPECT_EQ(sesion.Empresa().UsuarioViajeModo, 2);
}

TEST_F(PerfilEmpresaTest, WithoutAUserTheCompanyGivesTheProfileValues)
{
    // The session must have no user before the load, because that is when the profile would be
    // read.
    sesion.Usuario = -1;
    sesion.ModoSeguridad = TModoSeguridad::msAbierto;
    empresa.EmpresaCodigo = 1;
    ASSERT_TRUE(empresa.BuscarDatosEmpresa());
    const TAjustesEmpresa& a = sesion.Empresa();
    EXPECT_TRUE(a.UsuarioVerAgenda);
    EXPECT_EQ(a.UsuarioZoomFactor, 90);
    EXPECT_TRUE(a.EmpresaCheckboxMultiselect);
    EXPECT_EQ(a.UsuarioViajeModo, 2);
    EXPECT_EQ(a.RDPRutaInicialGestor, QStringLiteral("/srv/subidas"));
    EXPECT_EQ(a.EstiloViajeFacturado.Fondo, QStringLiteral("clWhite"));
}

TEST_F(PerfilEmpresaTest, AUserWithoutAProfileRowGetsOneUsingTheCompanysAccount)
{
    empresa.EmpresaCodigo = 1;
    ASSERT_TRUE(empresa.BuscarDatosEmpresa());
    // The test inserts no row, so the one found here was created by the load, with the company's
    // account switched on.
    EXPECT_EQ(testsupport::scalar(database.connection(),
                                  QStringLiteral("SELECT EMAILUSEEMPRESACONFIG FROM SEGURIDADUSERCONFIG WHERE USERID = 7 AND EMPRESA = 1"))
                  .toInt(), 1);
    EXPECT_EQ(sesion.Empresa().EmailConfigGeneral.EmailSMTPServidor, QStringLiteral("smtp.empresa.es"));
}

// The start-up loop: the user's last company, else the machine's, else the chooser.
TEST_F(PerfilEmpresaTest, StartUpLoadsTheUsersLastCompanyOrShowsTheChooser)
{
    struct Caso {
        const char* nombre;
        int maquina;            // Empresas/Codigo of the user preferences
        QVariant ultimaUsuario; // ULTIMAEMPRESA of the profile row of that company
        int elegida;            // what the chooser picks (-1: closed)
        bool chooser;
        int cargada;            // -1: the program ends
    };
    // The profile row belongs to the machine's company. In the second case the machine says 1 and
    // that row says 2, so 2 is loaded; in the third it says 99, which doesn't exist, so the
    // chooser appears and picks 1.
    const Caso casos[] = {
        {"machine's last company", 2, QVariant(), 1, false, 2},
        {"the user's last company wins", 1, 2, 1, false, 2},
        {"the user's last company no longer exists", 1, 99, 1, true, 1},
        {"no last company", -1, QVariant(), 2, true, 2},
        {"chooser closed without a company", -1, QVariant(), -1, true, -1},
    };
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.nombre);
        exec(QStringLiteral("DELETE FROM SEGURIDADUSERCONFIG"));
        // Without a machine company there is no row to write, which leaves the case with no last
        // company at all.
        if (caso.maquina > 0) {
            exec(QStringLiteral("INSERT INTO SEGURIDADUSERCONFIG (USERID, EMPRESA, ULTIMAEMPRESA) VALUES (7, %1, %2)")
                     .arg(caso.maquina)
                     .arg(caso.ultimaUsuario.isNull() ? QStringLiteral("NULL") : caso.ultimaUsuario.toString()));
        }
        platform::Registry user(platform::Registry::Root::CurrentUser);
        // Written even when it is -1, because the value of the case before would otherwise still
        // be there.
        user.writeInteger(KeyInicial + QStringLiteral("\\Empresas"), QStringLiteral("Codigo"), caso.maquina);

        // A new session and loader for each case, as in a real start, so no company is loaded
        // beforehand.
        TContextoSesion s(database.connection(), database.connection());
        s.ModoSeguridad = TModoSeguridad::msInterno;
        s.Usuario = 7;
        TEmpresaActual e(s);
        // Must come before CargarUsuarioEmpresa, which begins with the company found here.
        e.LeeUltimaEmpresa();
        bool mostrado = false;
        // Called only when no last company can be used. It stands for the window: it loads the
        // chosen company through the loader it is given, or answers Error when closed.
        const bool hecho = e.CargarUsuarioEmpresa([&](TEmpresaActual& x) {
            mostrado = true;
            if (caso.elegida < 0) return TEmpresaActual::TEleccion::Error;
            return x.SeleccionaEmpresa(caso.elegida) ? TEmpresaActual::TEleccion::Elegida : TEmpresaActual::TEleccion::Error;
        });
        EXPECT_EQ(mostrado, caso.chooser);
        EXPECT_EQ(hecho, caso.cargada > 0);
        if (caso.cargada > 0) {
            EXPECT_EQ(s.EmpresaCodigo(), caso.cargada);
        }
    }
}

TEST_F(PerfilEmpresaTest, AnUnreadableProfileEndsTheStartUpWithTheMessage)
{
    TestDatabase otra(TestDatabase::Transportes);
    TContextoSesion s(otra.connection(), otra.connection());
    s.ModoSeguridad = TModoSeguridad::msInterno;
    s.Usuario = 7;
    TEmpresaActual e(s);
    e.EmpresaCodigo = 1;
    // Closed after the session and the code are ready, so the first read of the start-up fails,
    // not the preparation.
    otra.connection().close();
    bool mostrado = false;
    EXPECT_FALSE(e.CargarUsuarioEmpresa([&](TEmpresaActual&) {
        mostrado = true;
        return TEmpresaActual::TEleccion::Error;
    }));
    // With the database unreadable there is nothing to choose from, so the start ends with the
    // message and no chooser.
    EXPECT_FALSE(mostrado);
    EXPECT_EQ(dialogs.texts(), QStringList{TEmpresaActual::kErrorConfiguracion});
}

TEST_F(PerfilEmpresaTest, TheLoadedCompanyIsKeptForTheNextStart)
{
    // The user's row is that of company 1, while the company loaded is 2; the code 2 must be
    // written into that row.
    perfilUsuario(QStringLiteral("ULTIMAEMPRESA = NULL"));
    empresa.EmpresaCodigo = 2;
    ASSERT_TRUE(empresa.BuscarDatosEmpresa());
    empresa.GuardaUltimaEmpresa();
    const platform::Registry user(platform::Registry::Root::CurrentUser);
    // The -1 is the answer for a missing value, so the check fails if nothing was saved. The
    // start-up test writes this same key.
    EXPECT_EQ(user.readInteger(KeyInicial + QStringLiteral("\\Empresas"), QStringLiteral("Codigo"), -1), 2);
    EXPECT_EQ(testsupport::scalar(database.connection(), QStringLiteral("SELECT ULTIMAEMPRESA FROM SEGURIDADUSERCONFIG WHERE USERID = 7 AND EMPRESA = 1")).toInt(), 2);
}

// The chooser lists the companies whose permission the user holds, directly or through a group.
TEST_F(PerfilEmpresaTest, TheChooserListsOnlyTheCompaniesTheUserMaySee)
{
    exec(QStringLiteral("INSERT INTO EMPRESAS (CODIGO, RAZONSOCIAL, SEGURIDADPERMISO) VALUES (3, 'Reservada', 'EmpresaTres')"));
    exec(QStringLiteral("INSERT INTO EMPRESAS (CODIGO, RAZONSOCIAL, SEGURIDADPERMISO) VALUES (4, 'Del grupo', 'EmpresaCuatro')"));
    exec(QStringLiteral("INSERT INTO EMPRESAS (CODIGO, RAZONSOCIAL, SEGURIDADPERMISO) VALUES (5, 'De otro', 'EmpresaCinco')"));
    // The direct permission is recorded under company 2 and the group membership under company 1,
    // and both count although the session has no company loaded yet.
    exec(QStringLiteral("INSERT INTO SEGURIDADUSERACCESS (ID, EMPRESA, USERNAME, PERMISSION) VALUES (1001, 2, 'luis', 'EmpresaTres')"));
    exec(QStringLiteral("INSERT INTO SEGURIDADGROUPS (GROUPID, GROUPNAME) VALUES (1001, 'Oficina Luis')"));
    exec(QStringLiteral("INSERT INTO SEGURIDADGROUPACCESS (GROUPACCESSID, GROUPNAME, PERMISSION) VALUES (1001, 'Oficina Luis', 'EmpresaCuatro')"));
    exec(QStringLiteral("INSERT INTO SEGURIDADGROUPMEMBERS (USERNAME, EMPRESA, GROUPNAME) VALUES ('luis', 1, 'Oficina Luis')"));
    // The permission for company 5 exists but belongs to another user, so that company must stay
    // out of the list.
    exec(QStringLiteral("INSERT INTO SEGURIDADUSERACCESS (ID, EMPRESA, USERNAME, PERMISSION) VALUES (1002, 1, 'otro', 'EmpresaCinco')"));
    // Asks again each time it is called, so the same lines serve before and after the change of
    // security; the order of the codes is compared too.
    const auto codigos = [&] {
        QList<int> c;
        for (const TEmpresaLista& e : empresa.EmpresasVisibles()) c.append(e.Codigo);
        return c;
    };
    EXPECT_EQ(codigos(), (QList<int>{1, 2, 3, 4}));
    sesion.Usuario = -1;
    sesion.ModoSeguridad = TModoSeguridad::msAbierto;
    EXPECT_EQ(codigos(), (QList<int>{1, 2, 3, 4, 5})) << "open security: every company";
    const QList<TEmpresaLista> lista = empresa.EmpresasVisibles();
    EXPECT_EQ(lista[0].Abreviatura, QStringLiteral("Velmora Demo"));
    EXPECT_EQ(lista[0].CIF, QStringLiteral("B46123451"));
    EXPECT_EQ(lista[1].RazonSocial, QStringLiteral("Filial del Puerto, S.L."));
}

} // namespace

// Work installed by other subsystems runs after every load, with the new company in the session;
// a failure there fails the load.
TEST_F(CargaEmpresaTest, InstalledWorkRunsAfterEveryLoadAndItsFailureFailsTheLoad)
{
    // Static because the work installed below stays for the rest of the process and would outlive
    // a local variable.
    static std::function<void(TContextoSesion&)> accion;
    static bool instalada = false;
    if (!instalada) {
        // Installed once, even if the test is repeated. It only forwards to accion, so with accion
        // empty the loads of other tests are not affected.
        TEmpresaActual::InstalaAlCargar([](TContextoSesion& s) { if (accion) accion(s); });
        instalada = true;
    }
    QList<int> vistas;
    // The code is read from the session inside the call, which shows that the new company is
    // already in place when the work runs.
    accion = [&](TContextoSesion& s) { vistas << s.EmpresaCodigo(); };
    empresa.EmpresaCodigo = 1;
    ASSERT_TRUE(empresa.BuscarDatosEmpresa()) << empresa.UltimoError().toStdString();
    empresa.EmpresaCodigo = 2;
    ASSERT_TRUE(empresa.BuscarDatosEmpresa()) << empresa.UltimoError().toStdString();
    EXPECT_EQ(vistas, (QList<int>{1, 2}));

    // Same company as the last good load, so the failure can come only from the installed work;
    // its text must reach UltimoError.
    accion = [](TContextoSesion&) { throw std::runtime_error("estilos ilegibles"); };
    EXPECT_FALSE(empresa.BuscarDatosEmpresa());
    EXPECT_TRUE(empresa.UltimoError().contains(QStringLiteral("estilos ilegibles"))) << empresa.UltimoError().toStdString();
    // The installed function remains, so accion is emptied; otherwise each later load in the
    // process would fail with this exception.
    accion = nullptr;
}
