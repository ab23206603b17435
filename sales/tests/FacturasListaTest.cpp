// The issued-invoice list window over a real database: years and paging, the search dialog and
// the jump to its invoice, the invoice window opened through its opener with a structured key,
// the files of the selection, the row colours; the invoice options saved and read back; the
// list on the demo company.
#include <gtest/gtest.h>

#include <initializer_list>
#include <tuple>
#include <poll.h>
#include <pty.h>
#include <unistd.h>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QPushButton>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "core/ContextoSesion.h"
#include "core/Configuracion.h"
#include "core/Empresa.h"
#include "core/Mensajes.h"
#include "core/tests/ScriptedDialogs.h"
#include "masterdata/ui/VentanasClientes.h"
#include "output/ReportOutput.h"
#include "output/UtilidadesInformes.h"
#include "output/tests/CorreoVistaPrevia.h"
#include "output/tests/MailTestServers.h"
#include "output/tests/ReportTestData.h"
#include "output/ui/CorreoElectronico.h"
#include "output/ui/SalidaInformesQt.h"
#include "output/ui/VelRavePreview.h"
#include "core/ui/PreferenciasUsuario.h"
#include "db/Query.h"
#include "db/RecordSet.h"
#include "db/Transaction.h"
#include "db/ScriptRunner.h"
#include "platform/Registry.h"
#include "sales/DModFacturas.h"
#include "sales/DModFacturasComun.h"
#include "sales/FacturaTotales.h"
#include "sales/ListaFacturas.h"
#include "sales/TicketFactura.h"
#include "sales/ui/FacturasConfiguracion.h"
#include "sales/ui/FacturasPrincipal.h"
#include "sales/ui/LineaFactura.h"
#include "sales/ui/VentanaFactura.h"
#include "testsupport/TestDatabase.h"
#include "testsupport/DemoEmpresa.h"
#include "testsupport/MismaLectura.h"
#include "tools/DemoGenerator.h"
#include "widgets/GridView.h"
#include "widgets/GridViewsBand.h"
#include "widgets/VelEditComboButton.h"
#include "widgets/Permission.h"
#include "widgets/WindowRegistry.h"

using namespace sales;

namespace {

// Button results handed to the scripted dialogs, with the values of the Windows constants IDYES
// and IDNO.
constexpr int idYes = 6;
constexpr int idNo = 7;

// Logs in `entra`; only `autorizado` holds the invoices' delete permission. Counts the logins.
class SeguridadAutoriza : public TSeguridadSesion {
public:
    // `entra` becomes the session's user at the next login and `autorizado` is the one user
    // allowed to delete invoices. Giving them different numbers, such as 8 and 9, makes a login
    // that succeeds and still does not authorise the deletion.
    SeguridadAutoriza(int entra, int autorizado) : entra_(entra), autorizado_(autorizado) {}
    bool Puede(const TContextoSesion& s, const QString& permiso) const override
    {
        // Permissions other than `BorrarFacturas` are granted to everyone. For that one the answer
        // depends on the user the session holds at the moment of the call, so it changes while
        // somebody else is logged in to authorise.
        return permiso != QStringLiteral("BorrarFacturas") || s.Usuario == autorizado_;
    }
    // The login succeeds without asking for anything and overwrites the user in the session it is
    // given. It does not remember who was there before, so bringing that user back is the caller's
    // work.
    bool Autentica(TContextoSesion& s) override
    {
        ++entradas;
        s.Usuario = entra_;
        return true;
    }
    // Counts the call and leaves the session as it is, so a test that finds the earlier user again
    // has seen the calling code put it back.
    void UsuarioRestablecido(TContextoSesion&) override { ++restablecidos; }
    int entradas = 0, restablecidos = 0;

private:
    int entra_, autorizado_;
};

// Base of the tests below: company 1 with customer 7, a session on the test's own database,
// dialogs that answer from a script and a temporary folder for files and options. Each test gets
// its own instance, so rows and files of one do not reach another.
class FacturasLista : public ::testing::Test {
protected:
    // The company row goes in before `carga()`, which reads the settings of company 1 from the
    // database, and the session is loaded before any window is built on it.
    void SetUp() override
    {
        exec("INSERT INTO EMPRESAS (CODIGO, RAZONSOCIAL) VALUES (1, 'Principal')");
        exec("INSERT INTO CLIENTES (EMPRESA, CODIGO, NOMBRE, RAZONSOCIAL) VALUES (1, 7, 'TX', 'Transportes X')");
        carga();
        widgets::setPermissionSession(&sesion);
        // The user's options in a hive of this test only.
        configAnterior = qgetenv("XDG_CONFIG_HOME");
        // The old value was kept on the line above and goes back in `TearDown`. The folder lies
        // inside `carpeta`, so the options written by a test vanish with the temporary folder.
        qputenv("XDG_CONFIG_HOME", carpeta.filePath(QStringLiteral("config")).toUtf8());
        // The notice slot keeps the last box shown, also an earlier case's: emptied through a
        // blank box to the scripted dialogs, so `pendiente()` tells this case's notices only.
        MuestraMensaje(QString(), 0, 0);
        // Drops the blank box just shown, so that tests which count `dialogs.shown` or look at its
        // last entry start from an empty list.
        dialogs.shown.clear();
    }
    // Everything that points at the fixture's members is let go here, because `sesion` and
    // `database` are destroyed right after this method returns.
    void TearDown() override
    {
        // An empty function takes the place of the opener under the name that `ventanaFactura()`
        // looks up.
        widgets::registerOpener(QStringLiteral("frmFactura"), {});
        // Popups (a completer's list) belong to their owners.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (!w->parentWidget() && w->windowType() != Qt::Popup) w->deleteLater();
        // `deleteLater()` only queues the deletion. Sending the deferred deletes now destroys the
        // windows while the session and the database they work on still exist.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // The permission code holds a plain pointer to `sesion`, a member of this fixture, so it
        // has to be cleared before the fixture goes.
        widgets::setPermissionSession(nullptr);
        qputenv("XDG_CONFIG_HOME", configAnterior);
    }
    // Reads the settings of company 1 afresh, applies the test values, lets `cambia` overrule them
    // and hands the whole set to the session. Since it starts from the database each time, a
    // second call drops what an earlier `cambia` had set, and a test must put all its changes in
    // one call.
    void carga(const std::function<void(TAjustesEmpresa&)>& cambia = {})
    {
        TAjustesEmpresa a = LeeAjustesEmpresa(database.connection(), 1);
        // With these digits, positions and separators the full code runs series, year, number:
        // invoice 2 of series A of 2024 becomes `A-2024/00002`, the form the printing, PDF and
        // numbering tests expect.
        a.EmpresaFacCodigoDigitosEjercicio = 4;
        a.EmpresaFacCodigoDigitosNumero = 5;
        a.EmpresaFormatoFacturaPos1 = 2;
        a.EmpresaFormatoFacturaPos2 = 1;
        a.EmpresaFormatoFacturaPos3 = 3;
        a.EmpresaFormatoFacturaSeparador1 = QStringLiteral("-");
        a.EmpresaFormatoFacturaSeparador2 = QStringLiteral("/");
        a.EmpresaEDIFACTFacturaEmisor = QStringLiteral("EMISOR");
        a.EmpresaEDIFACTFacturaReceptor = QStringLiteral("RECEPTOR");
        // Runs after the defaults above and before the session takes the settings; a change made
        // later to the copy would not reach the session.
        if (cambia) cambia(a);
        sesion.EstableceEmpresa(a);
    }
    void exec(const QString& sql, const QVariantMap& p = {}) { testsupport::exec(database.connection(), sql, p); }
    // Literals with accents, such as 'Pagaré' in the payment tests, are decoded as UTF-8.
    void exec(const char* sql) { exec(QString::fromUtf8(sql)); }
    // `n` invoices of a year and series, each with one line; totals 100, 110, 120 ...
    void facturas(int ano, const char* serie, int n, const char* pagado = "F")
    {
        // Values of the test only, written into the block.
        db::ScriptRunner::run(database.connection(), QStringLiteral(
                 "SET TERM ^ ;\nEXECUTE BLOCK AS DECLARE I INTEGER = 1; BEGIN "
                 "WHILE (I <= %3) DO BEGIN "
                 "INSERT INTO FACTURAS (EMPRESA, ANO, SERIE, NUMERO, FECHA, CLICODIGO, CLIRAZONSOCIAL, BASEIMPONIBLE, IVATOTAL, TOTAL, PAGADO) "
                 "VALUES (1, %1, '%2', :I, DATEADD(:I DAY TO DATE '%1-01-01'), 7, 'Transportes X', 90 + :I * 10, 10, "
                 "100 + (:I - 1) * 10, '%4'); "
                 "INSERT INTO FACTURASLINEAS (EMPRESA, ANO, SERIE, NUMERO, CODIGOLINEA, ORDEN, CONCEPTO, UNIDADES, PRECIO, IMPORTE, TIPOIVA) "
                 "VALUES (1, %1, '%2', :I, 1, 1, 'Porte ' || :I, 1, 100, 100, 21); "
                 "I = I + 1; END END^\nSET TERM ; ^\n")
                 .arg(ano).arg(QString::fromLatin1(serie)).arg(n).arg(QString::fromLatin1(pagado)));
    }
    // Text of the notice slot. `SetUp` emptied it, so an empty string means that no notice has
    // been given since then.
    QString pendiente() const { return MensajePendienteActual().texto; }
    // What the invoice window needs to store an invoice typed in.
    void ajustesFacturacion()
    {
        // The changes go in through a single `carga()` call on top of its defaults. The series and
        // type for corrective invoices set here, `R` and `R1`, are the values the credit note and
        // corrective invoice tests look for in the new record.
        carga([this](TAjustesEmpresa& a) {
            a.EmpresaClientesEmpresa = 1;
            a.TipoIVA = Currency::fromInt(21);
            a.TipoImpuesto = 1;
            a.EmpresaDecimalesCalculos = 2;
            a.EmpresaSerieTransporte = QStringLiteral("A");
            a.EmpresaSerieTransporteRectificativa = QStringLiteral("R");
            a.EmpresaSIIEmitidaTipoFacturaRectificativa = QStringLiteral("R1");
            a.EmpresaIRPF = Currency();
            // The cast assigns just the `TRutasDocumentos` base part of the settings, so the
            // folders change and the values set above stay. They lie under the temporary folder,
            // which keeps stored documents out of the user's directories.
            static_cast<TRutasDocumentos&>(a) = TRutasDocumentos::DesdeRaiz(carpeta.filePath(QStringLiteral("docs")), 1);
        });
    }
    // Null when no window is registered under that name or when it is of another class. The tests
    // read null as "the invoice window is closed".
    static TfrmFactura* ventanaFactura() { return qobject_cast<TfrmFactura*>(widgets::openWindow(QStringLiteral("frmFactura"))); }
    // Year, series and number of the record the window is working on, as in `2024/A/2`. For an
    // invoice being entered this is the key it holds at that moment, before it is stored.
    static QString claveDe(TfrmFactura* f)
    {
        const db::RecordSet& r = f->Modulo().Factura();
        return QStringLiteral("%1/%2/%3").arg(r.asInt(QStringLiteral("ANO"))).arg(r.asString(QStringLiteral("SERIE"))).arg(r.asInt(QStringLiteral("NUMERO")));
    }
    // Gives the key of a list row the same text form as the overload above, so a row and an open
    // window can be compared directly.
    static QString claveDe(const QVariantMap& k)
    {
        return QStringLiteral("%1/%2/%3").arg(k.value("ANO").toInt()).arg(k.value("SERIE").toString()).arg(k.value("NUMERO").toInt());
    }
    // A closed window is deleted through the event queue. Without this call `ventanaFactura()`
    // could still find it right after the click that closed it.
    static void cierraBorrados() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

    // Declared before `sesion`, which takes its connection while being constructed. Members are
    // destroyed in reverse order, so the database also outlives the session.
    testsupport::TestDatabase database;
    TContextoSesion sesion{database.connection(), database.connection()};
    ScriptedDialogs dialogs;
    QTemporaryDir carpeta;
    QByteArray configAnterior;
};

TEST_F(FacturasLista, AnosYLecturaPorPaginas)
{
    const int ano = reloj::hoy().year();
    // The three calls make 3 + 450 + 2 = 455 invoices, 452 of them in the current year. That is
    // enough for the list not to read them all at once, which the first checks rely on.
    facturas(ano - 1, "A", 3);
    facturas(ano, "A", 450);
    facturas(ano, "B", 2);
    TfrmFacturasPrincipal w(sesion);
    // The first page only; the rest when the grid asks for it (the footer's figures read it later).
    EXPECT_LT(w.records()->rowCount(), 452);
    EXPECT_GE(w.records()->rowCount(), 1);
    w.resize(1000, 500);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    EXPECT_EQ(w.windowTitle(), "Facturas");
    QStringList anos;
    for (int i = 0; i < w.anos->count(); ++i) anos << w.anos->itemText(i);
    EXPECT_EQ(anos, (QStringList{QString::number(ano - 1), QString::number(ano), "Todos"}));
    EXPECT_EQ(w.anos->currentText(), QString::number(ano));
    // Reads the pages still pending, so the count that follows is the whole year and not what the
    // grid happened to ask for.
    w.records()->fetchAll();
    EXPECT_EQ(w.records()->rowCount(), 452);
    // Default columns in order, with their titles.
    const auto titulo = [&](int visual) {
        // The header translates the position on screen into the model's column. Titles are
        // therefore checked in the order the user sees, even where that differs from the order of
        // the fields.
        const int logico = w.grid()->horizontalHeader()->logicalIndex(visual);
        return w.grid()->model()->headerData(logico, Qt::Horizontal).toString();
    };
    EXPECT_EQ(titulo(0), QString::fromUtf8("Año"));
    EXPECT_EQ(titulo(2), QString::fromUtf8("Número"));
    EXPECT_EQ(titulo(8), QStringLiteral("Cobrado"));
    // The company is part of the records, where the key needs it, but it is not shown as a column.
    EXPECT_TRUE(w.grid()->isColumnHidden(w.grid()->columnOf("EMPRESA")));
    // Another year, then all of them.
    w.anos->setCurrentIndex(0);
    // Setting the index from code does not emit `activated`, which Qt keeps for a choice made by
    // the user. The tests emit it by hand, and without it the list would not be read for the new
    // year.
    emit w.anos->activated(0);
    w.records()->fetchAll();
    EXPECT_EQ(w.records()->rowCount(), 3);
    w.anos->setCurrentIndex(w.anos->findText("Todos"));
    emit w.anos->activated(w.anos->currentIndex());
    w.records()->fetchAll();
    EXPECT_EQ(w.records()->rowCount(), 455);
    EXPECT_EQ(titulo(0), QString::fromUtf8("Año")) << "titles stay when the list is read again";
}

// "Informar SII" over an invoice whose customer's tax number fails its check asks once more
// before sending it; "No" keeps it back with nothing else shown.
TEST_F(FacturasLista, InformarAlSiiPreguntaPorUnNifIncorrecto)
{
    const int ano = reloj::hoy().year();
    facturas(ano, "A", 1);
    exec("UPDATE FACTURAS SET CLINIFCIF = 'A87654321', SIIINFORMAR = 1");
    TfrmFacturasPrincipal w(sesion);
    w.records()->fetchAll();
    // Puts the list on the invoice that `InformarSII()` is to take.
    ASSERT_TRUE(w.Reposiciona(TIdFactura{ano, QStringLiteral("A"), 1}));
    // Leaves the question as the one box counted below, whatever was shown while the window was
    // built.
    dialogs.shown.clear();
    // The answer has to be queued before the call, since the scripted dialog returns at once from
    // inside `InformarSII()`.
    dialogs.answer(idNo);
    w.InformarSII();
    ASSERT_EQ(dialogs.shown.size(), 1) << dialogs.texts().join(u'|').toStdString();
    EXPECT_TRUE(dialogs.shown[0].text.startsWith(QStringLiteral("El NIF/CIF A87654321 del cliente de la factura ")));
    EXPECT_TRUE(dialogs.shown[0].text.endsWith(QStringLiteral("¿Desea enviarla igualmente al SII?")));
    EXPECT_EQ(dialogs.shown[0].defaultButton(), 2) << "«No» by default";
    // The send date stays NULL, so the refusal has left no trace in the invoice either.
    EXPECT_TRUE(testsupport::scalar(database.connection(), QStringLiteral("SELECT SIIENVIO FROM FACTURAS")).isNull());
}

// "SII: Estado" names the state of the last report; an invoice never reported shows nothing.
TEST_F(FacturasLista, ElEstadoSIISeMuestraPorSuNombre)
{
    const int ano = reloj::hoy().year();
    facturas(ano, "A", 4);
    // `NUMERO - 1` stores the states 0, 1 and 2 on invoices 1, 2 and 3; invoice 4 keeps NULL and
    // stands for one never reported.
    exec("UPDATE FACTURAS SET SIIESTADOREGISTRO = NUMERO - 1 WHERE EMPRESA = 1 AND NUMERO <= 3");
    TfrmFacturasPrincipal w(sesion);
    w.records()->fetchAll();
    // Keyed by invoice number, so the check does not depend on the order in which the grid shows
    // its rows.
    QMap<int, QString> textos;
    for (int i = 0; i < w.grid()->shownRowCount(); ++i)
        textos.insert(w.grid()->cellValue(i, QStringLiteral("NUMERO")).toInt(), w.grid()->shownText(i, QStringLiteral("SIIESTADOREGISTRO")));
    EXPECT_EQ(textos.value(1), QStringLiteral("Correcto"));
    EXPECT_EQ(textos.value(2), QStringLiteral("Aceptado con errores"));
    EXPECT_EQ(textos.value(3), QStringLiteral("Incorrecto"));
    EXPECT_EQ(textos.value(4), QString());
}

// Choosing a year whose series skips numbers tells the clerk which numbers are missing; "Todos"
// and a year without gaps say nothing.
TEST_F(FacturasLista, PieConLoCobradoDesdeLaBaseDeDatos)
{
    // The footer must give the same figures whether the database adds them up or the grid does so
    // over all its rows. The test takes them first with rows still unread and then again after
    // reading everything.
    const int ano = reloj::hoy().year();
    facturas(ano, "A", 450);
    // Collected: 30 + 40 on invoices 1 and 2, 5 + 6 on invoice 4; a cancelled collection of 50 on 3.
    exec("INSERT INTO COBRO (EMPRESA, CODIGO, IMPORTE, CANCELADO) VALUES (1, 1, 81, 0)");
    // Collection 1 carries 30 + 40 + 5 + 6 = 81. Collection 2 is cancelled, so its 50 on invoice 3
    // must not count and the footer has to say 81,00. The 450 totals add up to 1055250, which
    // leaves 1055169 pending.
    exec("INSERT INTO COBRO (EMPRESA, CODIGO, IMPORTE, CANCELADO) VALUES (1, 2, 50, 1)");
    // One due item a row: the collection it belongs to, the invoice number, the item's own code
    // and the amount. Invoice 4 has items 1 and 2, so its two amounts must be added without
    // counting the invoice's total twice.
    const struct {
        int cobro, numero, vencimiento;
        const char* importe;
    } vencimientos[] = {{1, 1, 1, "30"}, {1, 2, 1, "40"}, {1, 4, 1, "5"}, {1, 4, 2, "6"}, {2, 3, 1, "50"}};
    for (const auto& v : vencimientos)
        exec(QStringLiteral("INSERT INTO COBROVENCIMIENTO (EMPRESA, COBCODIGO, VTOFACTIPO, VTOFACANO, VTOFACSERIE, VTOFACNUMERO, "
                            "VTOCODIGOVENCIMIENTO, IMPORTE) VALUES (1, %1, 'FAC', %2, 'A', %3, %4, %5)")
                 .arg(v.cobro).arg(ano).arg(v.numero).arg(v.vencimiento).arg(QString::fromLatin1(v.importe)));
    TfrmFacturasPrincipal w(sesion);
    w.resize(1000, 500);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    // The footer figures arrive after the window is shown. Events are run until the grid says none
    // is pending, as texts read earlier could still lack them.
    QCoreApplication::processEvents();
    while (w.grid()->footerPending()) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    // Must hold before the texts are taken. With all the rows already read, both sets of figures
    // could come from the same rows and the comparison would show nothing.
    ASSERT_TRUE(w.records()->canFetchMore()) << "the figures come from the database, not from the rows";
    const QStringList campos{QStringLiteral("NUMERO"), QStringLiteral("TOTAL"), QStringLiteral("TOTALPAGADO"), QStringLiteral("TotalPendiente")};
    QStringList desdeLaBase;
    for (const QString& c : campos) desdeLaBase << w.grid()->footerText(c);
    EXPECT_EQ(w.grid()->footerText(QStringLiteral("TOTALPAGADO")), QStringLiteral("81,00"));
    // The same figures summed from every row.
    w.records()->fetchAll();
    // With every row loaded, the texts are asked for again and have to match the earlier ones
    // character by character, format included.
    QStringList desdeLasFilas;
    for (const QString& c : campos) desdeLasFilas << w.grid()->footerText(c);
    EXPECT_EQ(desdeLaBase, desdeLasFilas);
}

// The footer figures have to respect the chosen year and the filter set in the grid at the same
// time, even when the filter is on a column that is worked out by the list's statement.
TEST_F(FacturasLista, PieDesdeLaBaseDeDatosConAnoYFiltroDeLaRejilla)
{
    const int ano = reloj::hoy().year();
    facturas(ano - 1, "A", 450);
    facturas(ano - 1, "B", 300);
    facturas(ano, "A", 3);
    // The movements carry the amount 0 because the collected figure comes from the due items
    // below. Number 1 counts, number 2 is cancelled, and number 3 has NULL in that field and
    // counts like number 1.
    exec("INSERT INTO COBRO (EMPRESA, CODIGO, IMPORTE, CANCELADO) VALUES (1, 1, 0, 0)");
    exec("INSERT INTO COBRO (EMPRESA, CODIGO, IMPORTE, CANCELADO) VALUES (1, 2, 0, 1)");
    exec("INSERT INTO COBRO (EMPRESA, CODIGO, IMPORTE, CANCELADO) VALUES (1, 3, 0, NULL)");
    // Collections on both years and series with the same numbers, two on one invoice, one
    // cancelled and one whose collection says nothing about it.
    const struct {
        const char* cobro;
        int ano;
        const char* serie;
        int numero, vencimiento;
        const char* importe;
    } vencimientos[] = {{"1", ano - 1, "A", 1, 1, "30.25"}, {"1", ano - 1, "A", 1, 2, "4.75"}, {"1", ano - 1, "B", 1, 1, "12.01"},
                        {"1", ano, "A", 1, 1, "70"},        {"2", ano - 1, "A", 2, 1, "50"},   {"3", ano - 1, "B", 300, 1, "8.5"},
                        {"1", ano - 1, "A", 450, 1, "0.99"}};
    for (const auto& v : vencimientos)
        exec(QStringLiteral("INSERT INTO COBROVENCIMIENTO (EMPRESA, COBCODIGO, VTOFACTIPO, VTOFACANO, VTOFACSERIE, VTOFACNUMERO, "
                            "VTOCODIGOVENCIMIENTO, IMPORTE) VALUES (1, %1, 'FAC', %2, '%3', %4, %5, %6)")
                 .arg(QString::fromLatin1(v.cobro))
                 .arg(v.ano)
                 .arg(QString::fromLatin1(v.serie))
                 .arg(v.numero)
                 .arg(v.vencimiento)
                 .arg(QString::fromLatin1(v.importe)));
    TfrmFacturasPrincipal w(sesion);
    w.resize(1000, 500);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    QCoreApplication::processEvents();
    // Three stored columns and two that depend on collections, so both kinds of footer figure are
    // compared.
    const QStringList campos{QStringLiteral("NUMERO"), QStringLiteral("BASEIMPONIBLE"), QStringLiteral("TOTAL"),
                             QStringLiteral("TOTALPAGADO"), QStringLiteral("TotalPendiente")};
    // Expected sums for last year. Series A: 30.25 + 4.75 + 0.99 = 35.99. Without series A: 12.01
    // + 8.5 = 20.51. Numbers 1, 2 and 300: 35 + 12.01 + 8.5 = 55.51. Collected NULL or 35: 35.00,
    // from invoice A/1. The cancelled 50 and the 70 of the current year must appear in none of
    // them.
    const struct {
        const char* campo;
        QVariantList valores;
        bool incluye;
        const char* cobrado;
    } casos[] = {
        {"SERIE", {QStringLiteral("A")}, true, "35,99"},
        {"SERIE", {QStringLiteral("A")}, false, "20,51"},
        {"NUMERO", {1, 2, 300}, true, "55,51"},
        // A column only the list's own statements have.
        {"TOTALPAGADO", {QVariant(), QVariant::fromValue(Currency::fromInt(35))}, true, "35,00"},
    };
    for (const auto& c : casos) {
        const QString nombre = QStringLiteral("%1 %2").arg(QString::fromLatin1(c.campo), c.incluye ? "in" : "out");
        // Each case starts from the current year, with its three invoices, so that the later
        // change to last year is a real new reading made under the filter.
        w.anos->setCurrentIndex(w.anos->findText(QString::number(ano)));
        emit w.anos->activated(w.anos->currentIndex());
        // Removes the filter of the previous case; otherwise the conditions on series and number
        // would be combined.
        w.grid()->clearFilter();
        w.grid()->filterColumn(QString::fromLatin1(c.campo), c.valores, c.incluye);
        // Another year read again under the same filter: the figures come from the database.
        w.anos->setCurrentIndex(w.anos->findText(QString::number(ano - 1)));
        emit w.anos->activated(w.anos->currentIndex());
        QCoreApplication::processEvents();
        while (w.grid()->footerPending()) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        // The filter must survive the change of year, or the figures compared below would be those
        // of the whole year.
        ASSERT_TRUE(w.grid()->filter().active) << nombre.toStdString();
        // Rows must remain unread here, for the same reason as in the previous test.
        ASSERT_TRUE(w.records()->canFetchMore()) << nombre.toStdString() << ": the figures come from the database";
        QStringList desdeLaBase;
        for (const QString& campo : campos) desdeLaBase << w.grid()->footerText(campo);
        EXPECT_EQ(w.grid()->footerText(QStringLiteral("TOTALPAGADO")), QString::fromLatin1(c.cobrado)) << nombre.toStdString();
        w.records()->fetchAll();
        QStringList desdeLasFilas;
        for (const QString& campo : campos) desdeLasFilas << w.grid()->footerText(campo);
        EXPECT_EQ(desdeLaBase, desdeLasFilas) << nombre.toStdString();
    }
}

// The collected amount the database keeps on each invoice follows every change of its due items
// and their movements, and equals what the list's row shows as TOTALPAGADO, NULL included.
TEST_F(FacturasLista, ElImporteCobradoGuardadoSigueALosCobros)
{
    // The steps further down run one after another on the same rows, and after each of them the
    // stored amount of every invoice of company 1 is compared with the one the list works out.
    const int ano = reloj::hoy().year();
    facturas(ano, "A", 5);
    facturas(ano, "B", 3);
    facturas(ano - 1, "A", 2);
    // An invoice whose series is the empty string, for the step that puts a due item on it.
    facturas(ano, "", 1);
    // A second company, whose item on the same year, series and number must not reach the invoice
    // of company 1.
    exec("INSERT INTO EMPRESAS (CODIGO, RAZONSOCIAL) VALUES (2, 'Otra')");
    // Movement 1 counts, 2 is cancelled, 3 has no value in `CANCELADO` and counts too; company 2
    // has its own movement with number 1.
    exec("INSERT INTO COBRO (EMPRESA, CODIGO, IMPORTE, CANCELADO) VALUES (1, 1, 0, 0)");
    exec("INSERT INTO COBRO (EMPRESA, CODIGO, IMPORTE, CANCELADO) VALUES (1, 2, 0, 1)");
    exec("INSERT INTO COBRO (EMPRESA, CODIGO, IMPORTE, CANCELADO) VALUES (1, 3, 0, NULL)");
    exec("INSERT INTO COBRO (EMPRESA, CODIGO, IMPORTE, CANCELADO) VALUES (2, 1, 0, 0)");
    const QString a = QString::number(ano), anterior = QString::number(ano - 1);
    // Builds the insertion of one due item. The amount is passed as text so that a step can also
    // write NULL, and the company defaults to 1.
    const auto vto = [&](const char* cobro, const char* tipo, const QString& anoVto, const char* serie, int numero, int codigo,
                         const char* importe, const char* empresa = "1") {
        return QStringLiteral("INSERT INTO COBROVENCIMIENTO (EMPRESA, COBCODIGO, VTOFACTIPO, VTOFACANO, VTOFACSERIE, VTOFACNUMERO, "
                              "VTOCODIGOVENCIMIENTO, IMPORTE) VALUES (%1, %2, '%3', %4, '%5', %6, %7, %8)")
            .arg(QString::fromLatin1(empresa), QString::fromLatin1(cobro), QString::fromLatin1(tipo), anoVto, QString::fromLatin1(serie))
            .arg(numero)
            .arg(codigo)
            .arg(QString::fromLatin1(importe));
    };
    // Condition that names one due item of company 1 by the invoice it is on now, always in the
    // current year. After a step has moved an item, the next one has to name it by its new series
    // and number.
    const auto donde = [&](const char* serie, int numero, int codigo) {
        return QStringLiteral(" WHERE EMPRESA = 1 AND VTOFACANO = %1 AND VTOFACSERIE = '%2' AND VTOFACNUMERO = %3 "
                              "AND VTOCODIGOVENCIMIENTO = %4")
            .arg(a, QString::fromLatin1(serie))
            .arg(numero)
            .arg(codigo);
    };
    // The steps build on each other and their order matters. Item 2 of A/1, for example, goes to
    // A/3, then to B/3 and then to last year, each step finding it where the one before left it. A
    // step added in the middle changes what the following ones start from.
    const struct {
        const char* paso;
        QStringList sentencias;
    } pasos[] = {
        {"a due item", {vto("1", "FAC", a, "A", 1, 1, "30.25")}},
        {"a second item of the same invoice", {vto("1", "FAC", a, "A", 1, 2, "4.75")}},
        {"the same number in another series and year", {vto("1", "FAC", a, "B", 1, 1, "12.01"), vto("1", "FAC", anterior, "A", 1, 1, "3")}},
        {"an item without amount", {vto("1", "FAC", a, "A", 2, 1, "NULL")}},
        {"an amount given to it", {"UPDATE COBROVENCIMIENTO SET IMPORTE = 8.5" + donde("A", 2, 1)}},
        {"an amount changed", {"UPDATE COBROVENCIMIENTO SET IMPORTE = 10" + donde("A", 1, 1)}},
        {"an amount taken away", {"UPDATE COBROVENCIMIENTO SET IMPORTE = NULL" + donde("A", 2, 1)}},
        {"an item moved to another invoice", {"UPDATE COBROVENCIMIENTO SET VTOFACNUMERO = 3" + donde("A", 1, 2)}},
        {"an item moved to another series", {"UPDATE COBROVENCIMIENTO SET VTOFACSERIE = 'B'" + donde("A", 3, 2)}},
        {"an item moved to another year", {"UPDATE COBROVENCIMIENTO SET VTOFACANO = " + anterior + donde("B", 3, 2)}},
        {"a kind changed to a received invoice's", {"UPDATE COBROVENCIMIENTO SET VTOFACTIPO = 'REC'" + donde("A", 1, 1)}},
        {"the kind changed back", {"UPDATE COBROVENCIMIENTO SET VTOFACTIPO = 'FAC' WHERE VTOFACTIPO = 'REC'"}},
        {"an item with an empty series", {vto("1", "FAC", a, "", 1, 1, "7")}},
        {"an item on a cancelled movement", {vto("2", "FAC", a, "A", 4, 1, "50")}},
        {"the movement made good", {"UPDATE COBRO SET CANCELADO = 0 WHERE EMPRESA = 1 AND CODIGO = 2"}},
        {"the movement cancelled again", {"UPDATE COBRO SET CANCELADO = 1 WHERE EMPRESA = 1 AND CODIGO = 2"}},
        {"an item on a movement that says nothing", {vto("3", "FAC", a, "A", 5, 1, "20"), vto("3", "FAC", a, "A", 4, 2, "1.5")}},
        {"an item moved to a cancelled movement", {"UPDATE COBROVENCIMIENTO SET COBCODIGO = 2" + donde("A", 5, 1)}},
        {"an item moved back", {"UPDATE COBROVENCIMIENTO SET COBCODIGO = 3" + donde("A", 5, 1)}},
        {"another company's item", {vto("1", "FAC", a, "A", 5, 2, "500", "2")}},
        {"an item deleted", {"DELETE FROM COBROVENCIMIENTO" + donde("B", 1, 1)}},
        {"a movement deleted with its items", {"DELETE FROM COBRO WHERE EMPRESA = 1 AND CODIGO = 3"}},
        {"a movement renumbered", {"UPDATE COBRO SET CODIGO = 50 WHERE EMPRESA = 1 AND CODIGO = 1"}},
        {"items before their invoice", {vto("50", "FAC", a, "A", 9, 1, "60"), vto("50", "FAC", a, "A", 9, 2, "6")}},
        {"the invoice created after them",
         {"INSERT INTO FACTURAS (EMPRESA, ANO, SERIE, NUMERO, CLICODIGO, TOTAL) VALUES (1, " + a + ", 'A', 9, 7, 66)"}},
        {"the invoice renumbered away from them", {"UPDATE FACTURAS SET NUMERO = 20 WHERE EMPRESA = 1 AND ANO = " + a + " AND SERIE = 'A' AND NUMERO = 9"}},
        {"an invoice renumbered onto them", {"UPDATE FACTURAS SET NUMERO = 9 WHERE EMPRESA = 1 AND ANO = " + a + " AND SERIE = 'A' AND NUMERO = 5"}},
        {"an invoice given another series", {"UPDATE FACTURAS SET SERIE = 'B' WHERE EMPRESA = 1 AND ANO = " + a + " AND SERIE = 'A' AND NUMERO = 9"}},
        {"the column written from outside", {"UPDATE FACTURAS SET IMPORTECOBRADO = 12345, OBSERVACIONES = 'x'"}},
        {"an invoice written whole", {"UPDATE FACTURAS SET TOTAL = TOTAL + 1, IMPORTECOBRADO = NULL WHERE NUMERO = 1"}},
    };
    // The step's text goes out with a failed comparison, which tells which change broke the match.
    for (const auto& p : pasos) {
        for (const QString& sql : p.sentencias) exec(sql);
        db::RecordSet lista;
        AbreListaFacturas(sesion, lista, QStringLiteral("Todos"), 0, 500);
        lista.fetchAll();
        // NULL is written as a word and not as 0,00, so an invoice without collections and one
        // whose items add up to zero are told apart.
        const auto texto = [](const QVariant& v) { return facturas::nulo(v) ? QStringLiteral("NULL") : QString::fromStdString(ImporteDe(v).toString(2)); };
        QStringList deLaLista, guardados;
        for (int i = 0; i < lista.rowCount(); ++i) {
            const auto valor = [&](const char* c) { return lista.valueAt(i, lista.fieldIndex(QString::fromLatin1(c))); };
            deLaLista << QStringLiteral("%1/%2/%3 %4").arg(valor("ANO").toString(), valor("SERIE").toString(), valor("NUMERO").toString(),
                                                          texto(valor("TOTALPAGADO")));
        }
        db::Transaction t(database.connection(), db::TransactionOptions{db::Isolation::ReadCommitted, true});
        // The same order the list gives its rows, since the two string lists are compared position
        // by position.
        db::Query q(t, QStringLiteral("SELECT ANO, SERIE, NUMERO, IMPORTECOBRADO FROM FACTURAS WHERE EMPRESA = 1 ORDER BY ANO, SERIE, NUMERO"));
        q.execute();
        while (q.next())
            guardados << QStringLiteral("%1/%2/%3 %4").arg(q.field(0).asString(), q.field(1).asString(), q.field(2).asString(),
                                                          texto(q.field(3).asVariant()));
        q.close();
        t.commit();
        EXPECT_EQ(guardados, deLaLista) << p.paso;
        EXPECT_EQ(lista.fieldIndex(facturas::kImporteCobrado), -1) << "the list does not offer the kept column";
    }
    // Figures the steps must have reached (the list's own rule: series compared as stored).
    const auto cobrado = [&](const QString& clave) {
        // Finds an invoice by its key written as text. With an empty series the two slashes meet,
        // which is why the key further down has `//1`.
        return testsupport::scalar(database.connection(),
                                   QStringLiteral("SELECT IMPORTECOBRADO FROM FACTURAS WHERE EMPRESA = 1 AND ANO || '/' || SERIE || '/' || NUMERO = '%1'")
                                       .arg(clave));
    };
    // A/1 had 30.25 and 4.75, the first became 10, the second moved away, and the item changed to
    // 'REC' and back: 10 is left. Renumbering its movement from 1 to 50 must not alter that.
    EXPECT_EQ(cobrado(a + "/A/1").value<Currency>(), Currency::fromInt(10));
    EXPECT_EQ(cobrado(a + "//1").value<Currency>(), Currency::fromInt(7));
    // The only item of A/2 ended without amount. The sum over nothing but NULL is NULL and not 0.
    EXPECT_TRUE(facturas::nulo(cobrado(a + "/A/2")));
    EXPECT_TRUE(facturas::nulo(cobrado(a + "/A/4"))) << "the cancelled movement's item left out, the deleted one's gone";
    EXPECT_TRUE(facturas::nulo(cobrado(a + "/B/9"))) << "the items of A/9 stay with that key";
}

TEST_F(FacturasLista, ElCambioDeAnoInformaDeLosSaltosDeNumeracion)
{
    const int ano = reloj::hoy().year();
    // Numbers 3 and 4 are deleted below, leaving 1, 2, 5 and 6. The notice expected names `00003`
    // alone, the first number of the gap.
    facturas(ano - 1, "A", 6);
    facturas(ano, "A", 2);
    exec(QStringLiteral("DELETE FROM FACTURASLINEAS WHERE EMPRESA = 1 AND ANO = %1 AND SERIE = 'A' AND NUMERO IN (3, 4)").arg(ano - 1));
    exec(QStringLiteral("DELETE FROM FACTURAS WHERE EMPRESA = 1 AND ANO = %1 AND SERIE = 'A' AND NUMERO IN (3, 4)").arg(ano - 1));
    TfrmFacturasPrincipal w(sesion);
    MuestraMensajeDiferido(QString(), mbIconNone, 0);
    const struct {
        QString ano;
        QString aviso;
    } casos[] = {
        {QString::number(ano - 1), QStringLiteral("Se han detectado saltos en la numeración de las facturas:\r\n\r\nA-%1/00003").arg(ano - 1)},
        {QString::number(ano), QString()},
        {QStringLiteral("Todos"), QString()},
    };
    for (const auto& c : casos) {
        // Emptied before every case, because the slot keeps its last text: after the year with the
        // gap, a silent case would otherwise seem to repeat that notice.
        MuestraMensajeDiferido(QString(), mbIconNone, 0);
        w.anos->setCurrentIndex(w.anos->findText(c.ano));
        emit w.anos->activated(w.anos->currentIndex());
        EXPECT_EQ(pendiente(), c.aviso) << c.ano.toStdString();
    }
}

TEST_F(FacturasLista, SinFacturasSoloTodos)
{
    TfrmFacturasPrincipal w(sesion);
    EXPECT_EQ(w.anos->count(), 1);
    EXPECT_EQ(w.anos->currentText(), "Todos");
    EXPECT_EQ(w.records()->rowCount(), 0);
}

TEST_F(FacturasLista, BusquedaYSaltoAOtroAno)
{
    const int ano = reloj::hoy().year();
    facturas(ano - 2, "A", 3);
    facturas(ano, "A", 2);
    TfrmFacturasPrincipal w(sesion);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    // The hook runs in place of showing the dialog. It works the dialog's fields as the user
    // would, and the value it returns tells the list whether a result was accepted.
    w.muestraBusqueda = [&](TfrmFacturasBusqueda& d) {
        EXPECT_EQ(d.windowTitle(), QString::fromUtf8("Búsqueda de facturas"));
        // No criterion is chosen when the dialog opens; the fields shown follow from the one
        // picked afterwards.
        EXPECT_EQ(d.buscaPor->currentIndex(), -1);
        d.anos->setCurrentIndex(d.anos->findText("Todos"));
        d.buscaPor->setCurrentIndex(d.buscaPor->findText("Total"));
        EXPECT_FALSE(d.importeDesde->isHidden());
        EXPECT_TRUE(d.serie->isHidden());
        d.importeDesde->setText("110");
        // `setText()` does not emit `editingFinished`, so the signal that leaving the field would
        // give is sent by hand.
        emit d.importeDesde->editingFinished();   // "Hasta:" takes it
        EXPECT_EQ(d.importeHasta->text(), "110");
        EXPECT_TRUE(d.Buscar());
        EXPECT_EQ(d.Resultados().rowCount(), 2);
        // A value that is not an amount: the warning, nothing listed.
        d.importeHasta->setText("mucho");
        EXPECT_FALSE(d.Buscar());
        EXPECT_EQ(pendiente(), QString::fromUtf8("Debe introducir valores adecuados para realizar la búsqueda."));
        // A failed search closes the results of the one before; the two rows found earlier must
        // not stay on offer.
        EXPECT_FALSE(d.Resultados().isOpen());
        d.buscaPor->setCurrentIndex(d.buscaPor->findText(QString::fromUtf8("Número")));
        d.serie->setText("A");
        d.numero->setText("2");
        d.anos->setCurrentIndex(d.anos->findText(QString::number(ano - 2)));
        EXPECT_TRUE(d.Buscar());
        EXPECT_EQ(d.Resultados().rowCount(), 1);
        // Row 0 is picked before the hook returns, since the list reads the chosen invoice from
        // the dialog once it has been accepted.
        d.Elige(0);
        return true;
    };
    // The whole search takes place inside this call. When it returns, the list has already moved
    // to the chosen invoice.
    w.buscar->trigger();
    EXPECT_EQ(w.anos->currentText(), "Todos");
    const QVariantMap k = w.currentKey();
    EXPECT_EQ(k.value("ANO").toInt(), ano - 2);
    EXPECT_EQ(k.value("NUMERO").toInt(), 2);
    EXPECT_EQ(w.FacturasSeleccionadas(), (QList<TIdFactura>{{ano - 2, "A", 2}}));
}

TEST_F(FacturasLista, AbreLaVentanaDeFacturaConSuClave)
{
    ajustesFacturacion();
    facturas(2024, "A", 3);
    TfrmFacturasPrincipal w(sesion);
    w.anos->setCurrentIndex(w.anos->findText("2024"));
    emit w.anos->activated(w.anos->currentIndex());
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    // "Modificar" opens the focused invoice itself, for editing.
    ASSERT_TRUE(w.focusKey({{"SERIE", "A"}, {"ANO", 2024}, {"NUMERO", 2}}));
    // The action works on the focused row, which the line above has just set by its key.
    w.modificar->trigger();
    TfrmFactura* f = ventanaFactura();
    ASSERT_TRUE(f);
    EXPECT_EQ(claveDe(f), "2024/A/2");
    // The record is open for changes straight away, with no further step in the window.
    EXPECT_EQ(f->Modulo().Factura().state(), db::RecordSet::State::Edit);
    // While it is open another row does not open a second window.
    ASSERT_TRUE(w.focusKey({{"SERIE", "A"}, {"ANO", 2024}, {"NUMERO", 3}}));
    // A second "Modificar" with invoice 3 focused must give back the same window, still on invoice
    // 2, so that what is being edited there is not replaced.
    w.modificar->trigger();
    EXPECT_EQ(ventanaFactura(), f);
    EXPECT_EQ(claveDe(f), "2024/A/2");
    // Saved: the list reads it again and selects it.
    f->Modulo().Factura().setValue("OBSERVACIONES", "Revisada");
    // "Aceptar" stores the record and closes the window; the row changed in the database is
    // checked next, apart from what the list shows.
    QTest::mouseClick(f->aceptar, Qt::LeftButton);
    // Also used after storing the new invoice below, each time before asking whether the window is
    // gone.
    cierraBorrados();
    EXPECT_FALSE(ventanaFactura());
    EXPECT_EQ(testsupport::scalar(database.connection(), "SELECT OBSERVACIONES FROM FACTURAS WHERE ANO = 2024 AND NUMERO = 2").toString(),
              "Revisada");
    EXPECT_EQ(claveDe(w.currentKey()), "2024/A/2");
    EXPECT_EQ(w.FacturasSeleccionadas(), (QList<TIdFactura>{{2024, "A", 2}}));

    // "Nuevo": a new invoice; once stored the list shows its year and selects it.
    w.nuevo->trigger();
    f = ventanaFactura();
    ASSERT_TRUE(f);
    EXPECT_EQ(f->Modulo().Factura().state(), db::RecordSet::State::Insert);
    // Lines are entered through the line dialog in this mode, and that is the dialog the
    // `muestraLinea` hook below fills in.
    f->ModoLineas = QStringLiteral("Ventana");
    f->Modulo().Factura().setValue("CLICODIGO", 7);
    QCoreApplication::processEvents();
    // Fills in the line dialog and presses its own button, so the dialog's checks still run; a
    // rejected line would come back as false.
    f->muestraLinea = [](TfrmFacturaLinea& d) {
        d.concepto->setPlainText(QStringLiteral("Porte"));
        d.unidades->setText(QStringLiteral("1"));
        d.precio->setText(QStringLiteral("250"));
        QTest::mouseClick(d.aceptar, Qt::LeftButton);
        return d.result() == QDialog::Accepted;
    };
    f->NuevaLinea();
    // The key is taken before the click, because `f` points to a deleted window after it.
    const QString nueva = claveDe(f);
    QTest::mouseClick(f->aceptar, Qt::LeftButton);
    cierraBorrados();
    EXPECT_FALSE(ventanaFactura());
    EXPECT_EQ(claveDe(w.currentKey()), nueva);
    // The first part of the key is the year. The list was on 2024 and has to move to the year of
    // the invoice just stored in order to show it.
    EXPECT_EQ(w.anos->currentText(), nueva.section('/', 0, 0));
}

TEST_F(FacturasLista, AbonoDeLaFacturaEnfocada)
{
    ajustesFacturacion();
    facturas(2024, "A", 3);
    TfrmFacturasPrincipal w(sesion);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    // Compares the actions themselves and their order in the menu of "Nuevo", not their texts.
    EXPECT_EQ(w.nuevo->menu()->actions(), (QList<QAction*>{w.transportes, w.abono, w.rectificativa, w.logistica, w.albaranes}));
    ASSERT_TRUE(w.focusKey({{"SERIE", "A"}, {"ANO", 2024}, {"NUMERO", 3}}));
    w.abono->trigger();
    TfrmFactura* f = ventanaFactura();
    ASSERT_TRUE(f);
    const db::RecordSet& r = f->Modulo().Factura();
    // The credit note is only being entered at this point. It is a new record with its series,
    // type and customer filled in, and it points to invoice 2024/A/3 as the one it relates to.
    EXPECT_EQ(r.state(), db::RecordSet::State::Insert);
    EXPECT_EQ(r.asString("SERIE"), "R");
    EXPECT_EQ(r.asString("SIITIPOFACTURA"), "R1");
    EXPECT_EQ(r.asInt("CLICODIGO"), 7);
    EXPECT_EQ(QStringLiteral("%1/%2/%3").arg(r.asInt("ANOFACTRELACIONADA")).arg(r.asString("SERIEFACTRELACIONADA")).arg(r.asInt("NUMEROFACTRELACIONADA")),
              "2024/A/3");
    // A second credit note waits for the window open.
    ASSERT_TRUE(w.focusKey({{"SERIE", "A"}, {"ANO", 2024}, {"NUMERO", 1}}));
    // With invoice 1 focused, a new credit note would carry a 1 as its related number. The record
    // in the open window must keep its 3.
    w.abono->trigger();
    EXPECT_EQ(ventanaFactura(), f);
    EXPECT_EQ(r.asInt("NUMEROFACTRELACIONADA"), 3);
}

TEST_F(FacturasLista, RectificativaTrasLaPregunta)
{
    ajustesFacturacion();
    facturas(2024, "A", 2);
    TfrmFacturasPrincipal w(sesion);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    // Asks the database at each call, so the count always reflects the action just triggered.
    const auto rectificativas = [&] { return testsupport::scalar(database.connection(), "SELECT COUNT(*) FROM FACTURAS WHERE SERIE = 'R'").toInt(); };
    ASSERT_TRUE(w.focusKey({{"SERIE", "A"}, {"ANO", 2024}, {"NUMERO", 2}}));
    // The question defaults to No.
    w.rectificativa->trigger();
    // No answer was queued for this first attempt, so the dialog took its default, which is No,
    // and nothing may have been created.
    ASSERT_FALSE(dialogs.shown.isEmpty());
    EXPECT_EQ(dialogs.shown.last().text,
              QString::fromUtf8("Este proceso creará una factura rectificativa incluyendo todas las líneas de la factura rectificada. "
                                "Los transportes incluidos en esta factura quedarán libres para volver a facturar.\r\n"
                                "¿Está seguro de que desea crear la factura rectificativa?"));
    EXPECT_EQ(rectificativas(), 0);
    // Consumed by the question of the next trigger; with it the invoice is created.
    dialogs.answer(idYes);
    w.rectificativa->trigger();
    ASSERT_EQ(rectificativas(), 1);
    // The reference line and the original's line with its quantity negated.
    EXPECT_EQ(testsupport::scalar(database.connection(), "SELECT COUNT(*) FROM FACTURASLINEAS WHERE SERIE = 'R'").toInt(), 2);
    // The line 'Porte 2' had 1 unit, so the corrective one carries -1.
    EXPECT_EQ(testsupport::scalar(database.connection(), "SELECT UNIDADES FROM FACTURASLINEAS WHERE SERIE = 'R' AND CONCEPTO = 'Porte 2'").toDouble(), -1.0);
    EXPECT_EQ(testsupport::scalar(database.connection(),
                                  "SELECT NUMEROFACTRELACIONADA FROM FACTURAS WHERE SERIE = 'R'").toInt(), 2);
    EXPECT_EQ(claveDe(w.currentKey()), "2024/A/2") << "the list keeps its place";
    // Not while an invoice window is open.
    w.modificar->trigger();
    // Needed for the check that follows to mean something: the next attempt has to find an invoice
    // window open.
    ASSERT_TRUE(ventanaFactura());
    // A Yes is ready this time, so if the question were asked the count would go up to 2. Its
    // staying at 1 comes from the open window and not from a refusal.
    dialogs.answer(idYes);
    w.rectificativa->trigger();
    EXPECT_EQ(rectificativas(), 1);
}

TEST_F(FacturasLista, EliminarPreguntaYRespetaLasNegativas)
{
    facturas(2024, "A", 3);
    // An accounting entry on invoice 3 makes it one that may not be deleted, for the last part of
    // the test.
    exec("UPDATE FACTURAS SET ASIENTO = 55 WHERE NUMERO = 3");
    TfrmFacturasPrincipal w(sesion);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    const auto existe = [&](int n) {
        return testsupport::scalar(database.connection(), QStringLiteral("SELECT COUNT(*) FROM FACTURAS WHERE NUMERO = %1").arg(n)).toInt() == 1;
    };
    // Focuses an invoice and deletes it, with an answer queued or, for `std::nullopt`, with none,
    // in which case the dialog uses its default.
    const auto elimina = [&](int n, std::optional<int> respuesta) {
        EXPECT_TRUE(w.focusKey({{"SERIE", "A"}, {"ANO", 2024}, {"NUMERO", n}}));
        if (respuesta) dialogs.answer(*respuesta);
        w.eliminar->trigger();
    };
    elimina(1, std::nullopt);   // the default answer is No
    EXPECT_EQ(dialogs.shown.last().text, QString::fromUtf8("¿Está seguro de que desea eliminar la factura seleccionada?"));
    EXPECT_TRUE(existe(1));
    elimina(1, idNo);
    EXPECT_TRUE(existe(1));
    elimina(1, idYes);
    EXPECT_FALSE(existe(1));
    // The lines go with their invoice.
    EXPECT_EQ(testsupport::scalar(database.connection(), "SELECT COUNT(*) FROM FACTURASLINEAS WHERE NUMERO = 1").toInt(), 0);
    EXPECT_EQ(w.records()->rowCount(), 2) << "the list is read again";
    // A posted invoice: the module's refusal, nothing deleted.
    elimina(3, idYes);
    // The question was answered Yes here, so the invoice stays because of its accounting entry and
    // not because of the answer.
    EXPECT_TRUE(existe(3));
    EXPECT_EQ(pendiente(), QString::fromUtf8("La factura no puede ser eliminada porque tiene asientos enlazados."));
}

TEST_F(FacturasLista, EliminarConAutorizacionDeOtroUsuario)
{
    facturas(2024, "A", 3);
    // The name is the one `SeguridadAutoriza::Puede()` tests. User 7, set below, does not hold it,
    // so a deletion needs somebody else's authorisation.
    carga([](TAjustesEmpresa& a) { a.EmpresaFacturaPermisoEliminar = QStringLiteral("BorrarFacturas"); });
    sesion.ModoSeguridad = TModoSeguridad::msInterno;
    sesion.Usuario = 7;
    const auto cuenta = [&] { return testsupport::scalar(database.connection(), "SELECT COUNT(*) FROM FACTURAS").toInt(); };
    // For each case: whether the box is ticked, who logs in, the invoices left and the logins
    // made. The case that deletes has to come last, because all of them work on invoice 2.
    const struct {
        bool casilla;
        int entra;
        int quedan;
        int entradas;
    } casos[] = {
        {false, 9, 3, 0},   // box not ticked: nothing deleted, nobody asked to log in
        {true, 8, 3, 1},    // the user who logs in lacks the permission
        {true, 9, 2, 1},    // the user who logs in holds it
    };
    for (const auto& c : casos) {
        // User 9 holds the permission in every case; only the user who logs in varies.
        auto seguridad = std::make_unique<SeguridadAutoriza>(c.entra, 9);
        // The session takes ownership on the next line. The plain pointer is kept to read the
        // counters and is good only until the session is given another object.
        SeguridadAutoriza* s = seguridad.get();
        sesion.EstableceSeguridad(std::move(seguridad));
        TfrmFacturasPrincipal w(sesion);
        ASSERT_TRUE(w.focusKey({{"SERIE", "A"}, {"ANO", 2024}, {"NUMERO", 2}}));
        // Sets the state of the box for the next question, so it must come before the action.
        dialogs.checkNext(c.casilla);
        w.eliminar->trigger();
        ASSERT_FALSE(dialogs.checkBoxes.isEmpty());
        EXPECT_EQ(dialogs.checkBoxes.last().caption, QString::fromUtf8("Autorizar eliminación"));
        EXPECT_EQ(dialogs.checkBoxes.last().text.trimmed().toStdString(), "¿Está seguro de que desea eliminar la factura seleccionada?");
        EXPECT_EQ(s->entradas, c.entradas) << c.entra;
        // Each login made for the authorisation is followed by one restoring call, also when that
        // user turned out to lack the permission.
        EXPECT_EQ(s->restablecidos, c.entradas);
        EXPECT_EQ(sesion.Usuario, 7) << "the user logged in before comes back";
        EXPECT_EQ(cuenta(), c.quedan) << c.entra << c.casilla;
    }
}

TEST_F(FacturasLista, BusquedaPorCliente)
{
    exec("INSERT INTO CLIENTES (EMPRESA, CODIGO, NOMBRE, RAZONSOCIAL) VALUES (1, 8, 'OTRO', 'Otro cliente')");
    carga([](TAjustesEmpresa& a) { a.EmpresaClientesEmpresa = 1; });
    facturas(2024, "A", 3);
    // Invoice 2 passes to customer 8 and invoices 1 and 3 stay with 7, so the two searches below
    // must find 1 and 2 rows.
    exec("UPDATE FACTURAS SET CLICODIGO = 8 WHERE NUMERO = 2");
    TfrmFacturasBusqueda d(sesion);
    d.anos->setCurrentIndex(d.anos->findText("Todos"));
    d.buscaPor->setCurrentIndex(d.buscaPor->findText("Cliente"));
    EXPECT_FALSE(d.cliente->isHidden());
    // The customer lookup shows the customer's name; its button picks from the customer search.
    d.muestraBusquedaCliente = [](masterdata::TfrmClienteBusqueda& b) {
        // The hook stands for the user choosing customer 8 in the customer search and accepting
        // it.
        b.Codigo = 8;
        return true;
    };
    emit d.cliente->ButtonClick();
    // The field holds the customer's code as its value and shows the name, so the two are checked
    // separately.
    EXPECT_EQ(d.cliente->Value(), "8");
    EXPECT_EQ(d.cliente->Text(), "OTRO");
    ASSERT_TRUE(d.Buscar());
    ASSERT_EQ(d.Resultados().rowCount(), 1);
    EXPECT_EQ(d.Resultados().valueAt(0, d.Resultados().fieldIndex("NUMERO")).toInt(), 2);
    // Setting the value directly has to work for the search just as picking it through the button
    // does.
    d.cliente->SetValue("7");
    ASSERT_TRUE(d.Buscar());
    EXPECT_EQ(d.Resultados().rowCount(), 2);
    // No customer: the warning, nothing listed.
    d.cliente->SetValue("");
    EXPECT_FALSE(d.Buscar());
    EXPECT_EQ(pendiente(), QString::fromUtf8("Debe introducir valores adecuados para realizar la búsqueda."));
}

TEST_F(FacturasLista, GuardaLosFicherosDeLaSeleccion)
{
    facturas(2024, "A", 3);
    TfrmFacturasPrincipal w(sesion);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    w.grid()->selectAll();
    ASSERT_EQ(w.FacturasSeleccionadas().size(), 3);
    // The extension decides the format. The name is a pattern: each invoice writes its own file,
    // with year, series and number put before the extension, so `Factura.xlsx` gives `Factura
    // 2024A1.xlsx`. The result is the number of files written.
    EXPECT_EQ(w.GuardarFicheros(carpeta.filePath("Factura.xlsx")), 3);
    EXPECT_EQ(pendiente(), "Las facturas han sido guardadas en formato Excel correctamente.");
    w.grid()->selectAll();   // the list was refreshed
    EXPECT_EQ(w.GuardarFicheros(carpeta.filePath("Factura.edi")), 3);
    EXPECT_EQ(pendiente(), "Las facturas han sido guardadas en formato EDIFACT correctamente.");
    QStringList ficheros = QDir(carpeta.path()).entryList(QDir::Files, QDir::Name);
    EXPECT_EQ(ficheros, (QStringList{"Factura 2024A1.edi", "Factura 2024A1.xlsx", "Factura 2024A2.edi", "Factura 2024A2.xlsx",
                                     "Factura 2024A3.edi", "Factura 2024A3.xlsx"}));
}

// The printouts as text, instead of the preview and the printer.
class SalidaCapturada : public IReportOutput {
public:
    // Joins the texts of all pages in drawing order and reduces the blanks to single spaces. Two
    // invoices in one document therefore come out as a single string with both texts.
    static QString texto(const report::ReportDocument& d)
    {
        QString t;
        for (const report::Page& p : d.pages)
            for (const report::DrawItem& it : p.items) t += it.text + QLatin1Char(' ');
        return t.simplified();
    }
    // Nothing is shown or printed. Previews and prints go to separate lists, which lets a test
    // tell by which way a document went out.
    void Preview(const report::ReportDocument& d, TVelMultiprint&) override { vistas << texto(d); }
    void PrintDocument(const report::ReportDocument& d, int, const QString&) override { impresas << texto(d); }
    QStringList vistas, impresas;
};

class SelectorFijo : public ISelectorInformes {
public:
    // Keeps the kinds of model it was asked for and answers with the fixed code. The default of -1
    // counts as a cancelled choice; zero or more is a model chosen.
    bool Lanza(db::Connection&, int, const QList<int>& t, Eleccion& e) override
    {
        tipos = t;
        e.CodigoModelo = codigo;
        return codigo >= 0;
    }
    int codigo = -1;
    QList<int> tipos;
};

class FacturasListaImpresion : public FacturasLista {
protected:
    void SetUp() override
    {
        FacturasLista::SetUp();
        facturas(2024, "A", 3);
        // The names differ so that a captured text tells which model was used. 'Papel' is the
        // default of kind 1, 'Otro' is of the same kind without being its default, and 'Pdf' is
        // the default of kind 41.
        modelo(1, "Papel", 1, 1);
        modelo(2, "Otro", 1, 0);
        modelo(3, "Pdf", 41, 1);
        // What gets installed are pointers to members of this fixture, so `TearDown` has to remove
        // both before the object is destroyed.
        InstalaReportOutput(&salida);
        InstalaSelectorInformes(&selector);
    }
    void TearDown() override
    {
        InstalaReportOutput(nullptr);
        InstalaSelectorInformes(nullptr);
        // The base part comes last, once the output and the selector have been taken out of use.
        FacturasLista::TearDown();
    }
    // Writes a small template to the temporary folder and registers it as a model. Its single text
    // is the model's name followed by the invoice's full code, which gives output such as `Papel
    // A-2024/00002`.
    void modelo(int codigo, const char* texto, int tipo, int porDefecto)
    {
        const QString plantilla = carpeta.filePath(QStringLiteral("m%1.vlr").arg(codigo));
        QFile f(plantilla);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QStringLiteral("<report><dataset name=\"Factura\"/><dataset name=\"Lineas\"/>"
                               "<band type=\"masterData\" name=\"Cab\" dataset=\"Factura\" height=\"5\">"
                               "<text x=\"0\" y=\"0\" w=\"190\" h=\"5\">%1 [Factura.CodFacturaCompleto]</text></band></report>")
                    .arg(QString::fromLatin1(texto)).toUtf8());
        // Closed before the row that names the file is inserted, so the template is complete on
        // disk when a report reads it.
        f.close();
        exec(QStringLiteral("INSERT INTO INFORMESIMPRESION (EMPRESA, CODIGO, NOMBRE, RUTA, TIPO, COPIAS, PORDEFECTO) "
                            "VALUES (1, :C, :NM, :R, :T, 1, :D)"),
             {{"C", codigo}, {"NM", QString::fromLatin1(texto)}, {"R", plantilla}, {"T", tipo}, {"D", porDefecto}});
    }
    // Invoices 1 and 3 selected.
    void seleccionaPrimeraYTercera(TfrmFacturasPrincipal& w)
    {
        // Focusing invoice 2 first gives its index. Everything is then selected and that row taken
        // out again, whole, because of the `Rows` flag; without it only one cell would leave the
        // selection.
        ASSERT_TRUE(w.focusKey({{"SERIE", "A"}, {"ANO", 2024}, {"NUMERO", 2}}));
        const QModelIndex segunda = w.grid()->currentIndex();
        w.grid()->selectAll();
        w.grid()->selectionModel()->select(segunda, QItemSelectionModel::Deselect | QItemSelectionModel::Rows);
        ASSERT_EQ(w.FacturasSeleccionadas(), (QList<TIdFactura>{{2024, "A", 1}, {2024, "A", 3}}));
    }
    SalidaCapturada salida;
    SelectorFijo selector;
};

TEST_F(FacturasListaImpresion, ImprimirConSusFormatos)
{
    TfrmFacturasPrincipal w(sesion);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    QStringList textos;
    // The order of the formats differs between this menu and the one for PDF, so each has its own
    // test.
    for (QAction* a : w.imprimir->menu()->actions()) textos << a->text();
    EXPECT_EQ(textos, (QStringList{"Formato por defecto", "Otros formatos", "Imprimir en un solo documento"}));

    // One invoice is previewed with the default invoice model.
    ASSERT_TRUE(w.focusKey({{"SERIE", "A"}, {"ANO", 2024}, {"NUMERO", 2}}));
    w.imprimirDefecto->trigger();
    EXPECT_EQ(salida.vistas, QStringList{"Papel A-2024/00002"});
    EXPECT_TRUE(salida.impresas.isEmpty());

    // Several go to the printer one by one.
    seleccionaPrimeraYTercera(w);
    // With two invoices selected nothing is previewed: each one is printed as a document of its
    // own.
    w.imprimirDefecto->trigger();
    EXPECT_EQ(salida.impresas, (QStringList{"Papel A-2024/00001", "Papel A-2024/00003"}));

    // Other formats: nothing without a choice; the chosen model of the invoice kinds.
    salida.impresas.clear();
    w.imprimirOtros->trigger();
    // The selector is asked for models of kind 1 alone. It still answers -1 at this point, so the
    // action must end without printing.
    EXPECT_EQ(selector.tipos, QList<int>{1});
    EXPECT_TRUE(salida.impresas.isEmpty());
    selector.codigo = 2;
    w.imprimirOtros->trigger();
    EXPECT_EQ(salida.impresas, (QStringList{"Otro A-2024/00001", "Otro A-2024/00003"}));

    // In one document: one preview holding the selection.
    salida.vistas.clear();
    // The selector goes on answering model 2, and both invoices appear with its text in one single
    // preview.
    w.imprimirUnSolo->trigger();
    EXPECT_EQ(salida.vistas, QStringList{"Otro A-2024/00001 Otro A-2024/00003"});
}

TEST_F(FacturasListaImpresion, PdfConSuPropioMenuDeFormatos)
{
    TfrmFacturasPrincipal w(sesion);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    QStringList textos;
    for (QAction* a : w.pdf->menu()->actions()) textos << a->text();
    EXPECT_EQ(textos, (QStringList{"Formato por defecto", "Imprimir en un solo documento", "Otros formatos"}));
    seleccionaPrimeraYTercera(w);
    // Makes a new folder for each action, so the files found in it can come from that action
    // alone.
    auto carpetaNueva = [this](const char* nombre) {
        const QString ruta = carpeta.filePath(QString::fromLatin1(nombre));
        QDir().mkpath(ruta);
        return ruta;
    };
    auto pdfs = [](const QString& ruta) { return QDir(ruta).entryList({QStringLiteral("*.pdf")}, QDir::Files, QDir::Name); };
    // Text of a PDF, or an empty string where Poppler is not available. The checks on content are
    // guarded by the same condition, while the file names are checked everywhere.
    auto texto = [](const QString& fichero) {
        return reporttest::popplerAvailable() ? reporttest::pdfText(fichero).simplified() : QString();
    };

    // The folder picker cancelled: nothing is written.
    const int antes = int(dialogs.asked.size());
    // No folder was queued, so the picker returns nothing, as when the user cancels it.
    w.pdfDefecto->trigger();
    ASSERT_EQ(dialogs.asked.size(), antes + 1);
    EXPECT_EQ(dialogs.asked.last(), QStringLiteral("Selecciona carpeta para PDF"));

    // The default: one file per invoice with the PDF model, named by code and customer; the
    // toolbar button itself does the same.
    const struct {
        QAction* accion;
        const char* carpeta;
    } porDefecto[] = {{w.pdfDefecto, "defecto"}, {w.pdf, "boton"}};
    for (const auto& c : porDefecto) {
        const QString ruta = carpetaNueva(c.carpeta);
        // Queued before the action, which takes it as the answer of its folder picker.
        dialogs.files.push_back(ruta);
        c.accion->trigger();
        // The slash of `A-2024/00001` cannot be part of a file name and appears as an underscore.
        // Invoice 2, not selected, must have no file.
        EXPECT_EQ(pdfs(ruta), (QStringList{"A-2024_00001 - Transportes X.pdf", "A-2024_00003 - Transportes X.pdf"})) << c.carpeta;
        if (reporttest::popplerAvailable())
            EXPECT_TRUE(texto(QDir(ruta).filePath("A-2024_00003 - Transportes X.pdf")).contains("Pdf A-2024/00003")) << c.carpeta;
    }
    EXPECT_EQ(dialogs.progressTexts.value(0), QStringLiteral("Imprimiendo facturas"));

    // In one document: both invoices in one file named by today's date.
    const QString uno = carpetaNueva("uno");
    dialogs.files.push_back(uno);
    w.pdfUnSolo->trigger();
    // For 5 March 2024 this would be `Facturas_05_03_2024.pdf`.
    const QString hoy = QStringLiteral("Facturas_") + reloj::hoy().toString(QStringLiteral("dd_MM_yyyy")) + QStringLiteral(".pdf");
    ASSERT_EQ(pdfs(uno), QStringList{hoy});
    if (reporttest::popplerAvailable()) {
        const QString t = texto(QDir(uno).filePath(hoy));
        EXPECT_TRUE(t.contains("Pdf A-2024/00001") && t.contains("Pdf A-2024/00003")) << t.toStdString();
    }

    // Other formats: the model picked among the invoice models, then the folder; no model, no
    // folder asked.
    selector.codigo = -1;
    // The count must not change: the model is asked for first, and without one the folder picker
    // never opens.
    const int preguntas = int(dialogs.asked.size());
    w.pdfOtros->trigger();
    EXPECT_EQ(dialogs.asked.size(), preguntas);
    // Even for a PDF the choice is among the models of kind 1; the default PDF model is of kind 41
    // and is not offered here.
    EXPECT_EQ(selector.tipos, QList<int>{1});
    selector.codigo = 2;
    const QString otros = carpetaNueva("otros");
    dialogs.files.push_back(otros);
    w.pdfOtros->trigger();
    EXPECT_EQ(pdfs(otros), (QStringList{"A-2024_00001 - Transportes X.pdf", "A-2024_00003 - Transportes X.pdf"}));
    if (reporttest::popplerAvailable())
        EXPECT_TRUE(texto(QDir(otros).filePath("A-2024_00001 - Transportes X.pdf")).contains("Otro A-2024/00001"));
    // None of the PDF actions may have gone through the preview or the printer.
    EXPECT_TRUE(salida.vistas.isEmpty());
    EXPECT_TRUE(salida.impresas.isEmpty());
}

TEST_F(FacturasListaImpresion, EmailALaDireccionDeFacturacionDelCliente)
{
    mailtest::SmtpSink sink;
    bool falta = false;
    const QString porque = sink.start({}, &falta);
    // Where something the mail server needs is missing, the test is skipped; any other failure to
    // start it is an error.
    if (falta) GTEST_SKIP() << porque.toStdString();
    ASSERT_TRUE(porque.isEmpty()) << porque.toStdString();
    exec("INSERT INTO CONTACTOS (EMPRESA, CODIGO, NUMCONTACTO, NOMBRE, EMAIL) VALUES (1, 7, 1, 'Ana', 'facturas@x.test')");
    // The customer has a general address and also names contact 1 for invoicing. The mails must go
    // to that contact's address and not to the general one.
    exec("UPDATE CLIENTES SET EMAIL = 'general@x.test', CONTACTOFACTURACION = 1 WHERE CODIGO = 7");
    // The port is known only once the server has started, which is why the settings are loaded
    // here and not in `SetUp`.
    carga([&sink](TAjustesEmpresa& a) {
        a.EmpresaClientesEmpresa = 1;
        a.EmailConfigFacturacionAutomatico.EmailSMTPServidor = QStringLiteral("127.0.0.1");
        a.EmailConfigFacturacionAutomatico.EmailSMTPPuerto = sink.port();
        a.EmailConfigFacturacionAutomatico.EmailFrom = QStringLiteral("facturacion@velmora.test");
        a.EmailConfigFacturacionAutomatico.EmailFacturaAsunto = QStringLiteral("Factura");
    });
    TfrmFacturasPrincipal w(sesion);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    seleccionaPrimeraYTercera(w);
    w.email->trigger();
    const QList<mailtest::ReceivedMail> correos = sink.received();
    // Two separate mails, one for each selected invoice with its own PDF attached. The assertion
    // also protects the indexed reads that follow.
    ASSERT_EQ(correos.size(), 2);
    EXPECT_TRUE(correos[0].bytes.contains("filename=\"A-2024_00001 - Transportes X.pdf\""));
    EXPECT_TRUE(correos[1].bytes.contains("filename=\"A-2024_00003 - Transportes X.pdf\""));
    for (const auto& m : correos)
        EXPECT_EQ(m.envelope.value(QStringLiteral("rcpt_tos")).toVariant().toStringList(), QStringList{"facturas@x.test"});
    // The date of sending is stored on invoices 1 and 3 alone; invoice 2 was not selected and
    // keeps its empty date.
    EXPECT_EQ(testsupport::scalar(database.connection(), QStringLiteral("SELECT LIST(NUMERO) FROM FACTURAS WHERE FECHAENVIO = CURRENT_DATE")).toString(),
              QStringLiteral("1,3"));
    EXPECT_TRUE(salida.vistas.isEmpty());
}

TEST_F(FacturasListaImpresion, CorreoDesdeLaVistaPreviaConLaCuentaDeFacturacion)
{
    mailtest::SmtpSink sink;
    bool falta = false;
    const QString porque = sink.start({}, &falta);
    if (falta) GTEST_SKIP() << porque.toStdString();
    ASSERT_TRUE(porque.isEmpty()) << porque.toStdString();
    exec("INSERT INTO CONTACTOS (EMPRESA, CODIGO, NUMCONTACTO, NOMBRE, EMAIL) VALUES (1, 7, 1, 'Ana', 'facturas@x.test')");
    exec("UPDATE CLIENTES SET EMAIL = 'general@x.test', CONTACTOFACTURACION = 1 WHERE CODIGO = 7");
    carga([&sink](TAjustesEmpresa& a) {
        a.EmpresaClientesEmpresa = 1;
        a.EmpresaUsoEmailFacturacion = QStringLiteral("AUTOMATICO");   // previews still go from the invoicing account
        // The three accounts share server and port, so a mail sent from the wrong one would arrive
        // just the same. Their different user names make the sender show which account was used.
        for (TEmailConfig* c : {&a.EmailConfigFacturacion, &a.EmailConfigFacturacionAutomatico, &a.EmailConfigGeneral}) {
            c->EmailTipoEnvio = QStringLiteral("IMAP");
            c->EmailSMTPServidor = QStringLiteral("127.0.0.1");
            c->EmailSMTPPuerto = sink.port();
        }
        a.EmailConfigFacturacion.EmailSMTPUsuario = QStringLiteral("facturacion@velmora.test");
        a.EmailConfigFacturacion.EmailFacturaAsunto = QStringLiteral("Su factura");
        a.EmailConfigFacturacionAutomatico.EmailSMTPUsuario = QStringLiteral("automatico@velmora.test");
        a.EmailConfigGeneral.EmailSMTPUsuario = QStringLiteral("general@velmora.test");
    });
    // Takes the place of the capturing output that the fixture's `SetUp` installed; `TearDown`
    // removes whichever is there.
    InstalaSalidaInformesQt();   // the program's own preview

    TfrmFacturasPrincipal w(sesion);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    ASSERT_TRUE(w.focusKey({{"SERIE", "A"}, {"ANO", 2024}, {"NUMERO", 2}}));
    // The user: the preview's e-mail button, the e-mail window as it opens, "Aceptar"; then the
    // preview is closed.
    const mailtest::CorreoDeVista correo = mailtest::EnviaVistaComoUsuario([&] { w.imprimirDefecto->trigger(); });
    // By now the preview has been closed: the helper returns after the user's steps have run from
    // start to finish, and the structure holds what the mail window showed.
    EXPECT_TRUE(correo.cerrada);
    EXPECT_EQ(correo.para, QStringLiteral("facturas@x.test"));
    EXPECT_EQ(correo.asunto, QStringLiteral("Su factura"));
    ASSERT_EQ(correo.anexos.size(), 1);
    EXPECT_EQ(QFileInfo(correo.anexos.first()).fileName(), QStringLiteral("A-2024_00002 - Transportes X.pdf"));
    EXPECT_FALSE(QFileInfo::exists(correo.anexos.first())) << "the previewed pages go with the window";
    const QList<mailtest::ReceivedMail> correos = sink.received();
    ASSERT_EQ(correos.size(), 1);
    // The sender is the invoicing account, although the settings say `AUTOMATICO`; the other two
    // accounts would show their own user here.
    EXPECT_EQ(correos[0].envelope.value(QStringLiteral("mail_from")).toString(), QStringLiteral("facturacion@velmora.test"));
    EXPECT_EQ(correos[0].envelope.value(QStringLiteral("rcpt_tos")).toVariant().toStringList(), QStringList{"facturas@x.test"});
    EXPECT_TRUE(correos[0].bytes.contains("filename=\"A-2024_00002 - Transportes X.pdf\"")) << correos[0].bytes.left(2000).toStdString();
    // Only the printer's own e-mails mark the invoice as sent.
    EXPECT_TRUE(testsupport::scalar(database.connection(), QStringLiteral("SELECT FECHAENVIO FROM FACTURAS WHERE NUMERO = 2")).isNull());
}

TEST_F(FacturasLista, TicketDeCadaFacturaSeleccionada)
{
    facturas(2024, "A", 3);
    int maestro = -1, esclavo = -1;
    char nombre[256] = {};
    // A pseudo-terminal stands in for the ticket printer. The program writes to the slave by its
    // name, given in the options, and the test reads the same bytes from the master.
    ASSERT_EQ(openpty(&maestro, &esclavo, nombre, nullptr, nullptr), 0);
    {
        platform::Registry r(platform::Registry::Root::CurrentUser);
        r.writeString(KeyInicial + QStringLiteral("\\Facturacion"), QStringLiteral("PuertoTicket"), QString::fromLocal8Bit(nombre));
    }
    TDMFacturas dm(sesion);
    // What should arrive is composed with the program's own functions for invoices 1 and 3, one
    // ticket right after the other with nothing in between.
    const QByteArray esperado = ComponeTicket(dm.DatosTicket("A", 2024, 1)) + ComponeTicket(dm.DatosTicket("A", 2024, 3));
    TfrmFacturasPrincipal w(sesion);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    // The selected invoices only, in the list's order.
    ASSERT_TRUE(w.focusKey({{"SERIE", "A"}, {"ANO", 2024}, {"NUMERO", 2}}));
    const QModelIndex segunda = w.grid()->currentIndex();
    w.grid()->selectAll();
    w.grid()->selectionModel()->select(segunda, QItemSelectionModel::Deselect | QItemSelectionModel::Rows);
    ASSERT_EQ(w.FacturasSeleccionadas(), (QList<TIdFactura>{{2024, "A", 1}, {2024, "A", 3}}));
    // Returns how many tickets were printed.
    EXPECT_EQ(w.ImprimirTickets(), 2);
    QByteArray leido;
    // The bytes can arrive in several pieces, so reading goes on until the expected length is
    // there. After two seconds without data the loop ends, and a ticket cut short then fails the
    // comparison instead of blocking the test.
    while (leido.size() < esperado.size()) {
        pollfd p{maestro, POLLIN, 0};
        if (poll(&p, 1, 2000) <= 0) break;
        char buf[1024];
        const ssize_t n = read(maestro, buf, sizeof buf);
        if (n <= 0) break;
        leido.append(buf, n);
    }
    EXPECT_EQ(leido, esperado);
    // The slave stays open until everything has been read. On Linux, reading the master with no
    // slave open gives an error, even though the program has already closed its own handle.
    close(esclavo);
    close(maestro);
    // A printer that cannot be opened: told once, naming it, and the batch ends.
    {
        platform::Registry r(platform::Registry::Root::CurrentUser);
        // Points to a file that does not exist in the temporary folder. Trying to print must
        // report it and must not create an ordinary file with that name, which the last check
        // looks for.
        r.writeString(KeyInicial + QStringLiteral("\\Facturacion"), QStringLiteral("PuertoTicket"), carpeta.filePath("ttyS9"));
    }
    EXPECT_EQ(w.ImprimirTickets(), 0);
    ASSERT_FALSE(dialogs.shown.isEmpty());
    const QString error = dialogs.shown.last().text;
    EXPECT_TRUE(error.startsWith(QStringLiteral("No se ha podido abrir la impresora de tickets (") + carpeta.filePath("ttyS9"))) << error.toStdString();
    EXPECT_FALSE(QFileInfo::exists(carpeta.filePath("ttyS9")));
}

TEST_F(FacturasLista, SiiSoloLasFacturasAInformar)
{
    facturas(2024, "A", 2);
    exec("UPDATE FACTURAS SET SIIINFORMAR = 0");
    TfrmFacturasPrincipal w(sesion);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    w.grid()->selectAll();
    w.sii->trigger();
    // Invoices not to be reported: nothing sent, nothing stored, no message.
    EXPECT_TRUE(testsupport::scalar(database.connection(), "SELECT MAX(SIIENVIO) FROM FACTURAS").isNull());
    EXPECT_EQ(pendiente(), QString());
}

TEST_F(FacturasLista, ColoresPorEstadoDeCobro)
{
    TEstilosPrincipal e;
    // Six different colours, so the one found tells both the style and whether it is the
    // background or the text.
    e.cxstyleFacPendiente = {QColor(1, 1, 1), QColor(2, 2, 2)};
    e.cxstyleFacPagada = {QColor(3, 3, 3), QColor(4, 4, 4)};
    e.cxstyleFacCartera = {QColor(5, 5, 5), QColor(6, 6, 6)};
    // One invoice in each series, which the list orders A, B, C: row 0 is unpaid, row 1 is paid,
    // and row 2 is paid with a form of payment held in portfolio.
    facturas(2024, "A", 1, "F");
    facturas(2024, "B", 1, "T");
    facturas(2024, "C", 1, "T");
    // The mark `CARTERA` is on the means of payment. The form of payment refers to it and the
    // invoice refers to the form, so all three have to be linked for the third colour.
    exec("INSERT INTO MEDIOPAGO (CODIGO, NOMBRE, CARTERA) VALUES (9, 'Pagaré', 1)");
    exec("INSERT INTO FORMAPAGO (EMPRESA, CODIGO, NOMBRE, MEDIOPAGO) VALUES (1, 4, 'Pagaré 60', 9)");
    exec("UPDATE FACTURAS SET FORMAPAGO = 4 WHERE SERIE = 'C'");
    db::RecordSet l;
    AbreListaFacturas(sesion, l, "2024", 0);
    l.fetchAll();
    ASSERT_EQ(l.rowCount(), 3);
    const QDate hoy = reloj::hoy();
    // The style is worked out from the record, the row and the day passed in, so no window is
    // needed. Rows 0 and 2 are checked by background and row 1 by text colour.
    EXPECT_EQ(TfrmFacturasPrincipal::EstiloFila(e, l, 0, hoy).background, QColor(1, 1, 1));
    EXPECT_EQ(TfrmFacturasPrincipal::EstiloFila(e, l, 1, hoy).foreground, QColor(4, 4, 4));
    EXPECT_EQ(TfrmFacturasPrincipal::EstiloFila(e, l, 2, hoy).background, QColor(5, 5, 5)) << "portfolio without negotiation date";
}

// ---------------------------------------------------------------- options

TEST_F(FacturasLista, LimiteDeCobroSuperadoEnNegritaRoja)
{
    facturas(2024, "A", 4);
    // Service on 1 January: the deadline is 60 days later, 1 March.
    exec("UPDATE FACTURAS SET FECHASERVICIO = '2024-01-01'");
    // Collected on 15 March, after the deadline of 1 March: this is the one to be highlighted.
    exec("UPDATE FACTURAS SET FECHACOBRO = '2024-03-15 09:00:00' WHERE NUMERO = 1");
    // Collected on the very day of the deadline, which is still in time. Invoice 3 has no
    // collection date and is not highlighted either.
    exec("UPDATE FACTURAS SET FECHACOBRO = '2024-03-01 00:00:00' WHERE NUMERO = 2");
    // Without a service date there is no deadline to exceed, however late the collection was.
    exec("UPDATE FACTURAS SET FECHACOBRO = '2024-03-15 09:00:00', FECHASERVICIO = NULL WHERE NUMERO = 4");
    TfrmFacturasPrincipal w(sesion);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    const int col = w.grid()->columnOf(QStringLiteral("FechaLimiteCobro"));
    ASSERT_GE(col, 0);
    auto* delegado = dynamic_cast<TDelegadoLimiteCobro*>(w.grid()->itemDelegateForColumn(col));
    ASSERT_NE(delegado, nullptr);
    const struct {
        int numero;
        bool resaltada;
    } casos[] = {{1, true}, {2, false}, {3, false}, {4, false}};
    for (const auto& k : casos) {
        ASSERT_TRUE(w.focusKey({{"SERIE", "A"}, {"ANO", 2024}, {"NUMERO", k.numero}}));
        // Takes the row from the focus just set by key, so the check does not depend on how the
        // list orders its rows.
        const QModelIndex celda = w.grid()->model()->index(w.grid()->currentIndex().row(), col);
        if (k.numero != 4) {
            const QVariant v = celda.data();
            EXPECT_TRUE(v.toDate() == QDate(2024, 3, 1) || v.toString() == QStringLiteral("01/03/2024")) << v.toString().toStdString();
        }
        QStyleOptionViewItem o;
        // Fills in the style as it is done before painting the cell, so the font and colour can be
        // read without examining pixels.
        delegado->initStyleOption(&o, celda);
        EXPECT_EQ(o.font.bold(), k.resaltada) << k.numero;
        EXPECT_EQ(o.palette.color(QPalette::Text) == QColor(Qt::red), k.resaltada) << k.numero;
    }
}

TEST_F(FacturasLista, OpcionesGuardadasYLeidas)
{
    const QString facturacion = KeyInicial + QStringLiteral("\\Facturacion");
    const QString ajenas = KeyInicial + QStringLiteral("\\Facturas ajenas");
    {
        // Nothing has been saved yet in this test's options, so the dialog shows its defaults.
        TfrmFacturasConfiguracion d(TTipoConfiguracionFacturas::Emitidas);
        EXPECT_EQ(d.windowTitle(), QString::fromUtf8("Configuración de facturas"));
        EXPECT_EQ(d.modoLineas->currentText(), "Ventana");
        EXPECT_EQ(d.fondoPendiente->color(), QColor(255, 153, 153));
        d.modoLineas->setCurrentText("Rejilla");
        // A custom colour through "Personalizar...".
        d.fondoPagada->eligeColor = [](const QColor&) { return QColor(0x12, 0x34, 0x56); };
        // The hook above answers in place of the colour dialog. It is called when the user
        // activates this entry, so the signal has to be emitted after setting the index.
        const int personalizar = d.fondoPagada->findText("Personalizar...");
        d.fondoPagada->setCurrentIndex(personalizar);
        emit d.fondoPagada->activated(personalizar);
        EXPECT_EQ(d.fondoPagada->color(), QColor(0x12, 0x34, 0x56));
        d.Acepta();
        EXPECT_EQ(d.result(), QDialog::Accepted);
    }
    {
        const platform::Registry r(platform::Registry::Root::CurrentUser);
        EXPECT_EQ(r.readString(facturacion, "ModoLineas"), "Rejilla");
        // Colours are stored as decimal text with blue in the highest byte and red in the lowest.
        // Red 0x12, green 0x34 and blue 0x56 give 0x563412, that is 5649426.
        EXPECT_EQ(r.readString(facturacion, "ColorFondoPagada"), QString::number(0x563412));
        // Never touched in the dialog, yet stored: accepting writes the defaults too. The colour
        // 255, 153, 153 becomes 0x9999FF.
        EXPECT_EQ(r.readString(facturacion, "ColorFondoPendiente"), QString::number(0x9999FF));
        EXPECT_FALSE(r.valueExists(ajenas, "ModoLineas")) << "only the issued invoices' section";
        // The same values read the way the program does it, which checks that the names and the
        // colour order used for writing and for reading agree.
        const TPreferenciasUsuario p = TPreferenciasUsuario::Lee(r);
        EXPECT_EQ(p.ModoLineas, "Rejilla");
        EXPECT_EQ(p.FacFondoPagada, QColor(0x12, 0x34, 0x56));
        EXPECT_EQ(p.FacRecModoLineas, "Ventana");
    }
    {
        // Read back when opened again; cancelling writes nothing.
        TfrmFacturasConfiguracion d(TTipoConfiguracionFacturas::Emitidas);
        EXPECT_EQ(d.modoLineas->currentText(), "Rejilla");
        EXPECT_EQ(d.fondoPagada->color(), QColor(0x12, 0x34, 0x56));
        // Both changes are made so that cancelling has something to discard.
        d.fondoPagada->setColor(Qt::red);
        d.modoLineas->setCurrentText("Ventana");
        d.cancelar->click();
        const platform::Registry r(platform::Registry::Root::CurrentUser);
        EXPECT_EQ(r.readString(facturacion, "ModoLineas"), "Rejilla");
        EXPECT_EQ(r.readString(facturacion, "ColorFondoPagada"), QString::number(0x563412));
    }
    {
        // The same dialog class serves received invoices, with another title and its own section
        // of the options.
        TfrmFacturasConfiguracion d(TTipoConfiguracionFacturas::Recibidas);
        EXPECT_EQ(d.windowTitle(), QString::fromUtf8("Configuración de facturas recibidas"));
        d.modoLineas->setCurrentText("Rejilla");
        d.Acepta();
        const platform::Registry r(platform::Registry::Root::CurrentUser);
        EXPECT_EQ(r.readString(ajenas, "ModoLineas"), "Rejilla");
        EXPECT_EQ(TPreferenciasUsuario::Lee(r).FacRecModoLineas, "Rejilla");
    }
}

// ---------------------------------------------------------------- demo company

TEST_F(FacturasLista, ListaDeFacturasDeLaEmpresaDeDemostracion)
{
    // Removes the company and customer of `SetUp`, so the demo data can use their codes.
    exec("DELETE FROM CLIENTES");
    exec("DELETE FROM EMPRESAS");
    testsupport::llenaDemo(database.connection());
    // The session still held the settings of the company just deleted; they are read again from
    // the demo one.
    carga();
    // Three invoices reported to the SII, one of each state the list names.
    exec("UPDATE FACTURAS F SET SIIESTADOREGISTRO = MOD(F.NUMERO, 3) WHERE F.EMPRESA = 1 AND F.NUMERO IN "
         "(SELECT FIRST 3 G.NUMERO FROM FACTURAS G WHERE G.EMPRESA = 1 ORDER BY G.ANO, G.SERIE, G.NUMERO)");
    // A user logged in with two saved views: the views band is shown.
    sesion.Usuario = 1;
    // Set before the list is opened, as the window looks for the user's saved views while it is
    // being built.
    sesion.ModoSeguridad = TModoSeguridad::msInterno;
    exec("INSERT INTO USUARIOGRIDVIEW (EMPRESA, CODIGO, USERID, GRID, VISTA) VALUES "
         "(1, 1, 1, 'frmFacturasPrincipal.cxvwFacturas', 'Pendientes de cobro')");
    exec("INSERT INTO USUARIOGRIDVIEW (EMPRESA, CODIGO, USERID, GRID, VISTA) VALUES "
         "(1, 2, 1, 'frmFacturasPrincipal.cxvwFacturas', 'Envíos del mes')");
    // Opened through the function the program uses. The window has no parent, so `TearDown`
    // deletes it along with the others.
    TfrmFacturasPrincipal* lista = AbreFacturasPrincipal(sesion);
    ASSERT_TRUE(lista);
    ASSERT_TRUE(lista->viewsBand());
    EXPECT_FALSE(lista->viewsBand()->isHidden());
    lista->viewsBand()->setCurrentView(1);
    EXPECT_EQ(lista->viewsBand()->combo->currentText(), QStringLiteral("Pendientes de cobro"));
    lista->anos->setCurrentIndex(lista->anos->findText("Todos"));
    emit lista->anos->activated(lista->anos->currentIndex());
    EXPECT_GT(lista->records()->rowCount(), 0);
    lista->resize(1200, 460);
    lista->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(lista));
    lista->grid()->resizeColumnsToContents();
    // Gives the grid time to lay out and paint the new widths before the picture is taken.
    QTest::qWait(100);
    const QImage shot = lista->grab().toImage();
    // The picture goes to the documentation only when the variable is set; an ordinary run writes
    // it to the temporary folder and leaves the source tree alone.
    const QString out = qEnvironmentVariableIsSet("VELMORA_UPDATE_SCREENSHOTS")
                            ? QStringLiteral(VELMORA_SOURCE_DIR "/docs/screenshots/facturas-lista.png")
                            : QDir::temp().filePath(QStringLiteral("facturas-lista.png"));
    QDir().mkpath(QFileInfo(out).absolutePath());
    EXPECT_TRUE(shot.save(out));
    // "SII: Estado" by its meaning, brought into view.
    const int sii = lista->grid()->columnOf(QStringLiteral("SIIESTADOREGISTRO"));
    ASSERT_GE(sii, 0);
    lista->grid()->scrollTo(lista->grid()->model()->index(0, sii), QAbstractItemView::PositionAtCenter);
    lista->grid()->horizontalScrollBar()->setValue(lista->grid()->horizontalScrollBar()->maximum());
    QTest::qWait(100);
    const QString outSii = qEnvironmentVariableIsSet("VELMORA_UPDATE_SCREENSHOTS")
                               ? QStringLiteral(VELMORA_SOURCE_DIR "/docs/screenshots/facturas-lista-sii.png")
                               : QDir::temp().filePath(QStringLiteral("facturas-lista-sii.png"));
    EXPECT_TRUE(lista->grab().toImage().save(outSii));
}


// The list as it was read before the collections and forwarding files came a round of rows at
// once: the same statement with those columns as subqueries a row.
QString listaConSubconsultas(QString sql)
{
    // The collections of one invoice, tied to the outer row by `F`. An item whose movement is
    // missing or has no value in `CANCELADO` counts as not cancelled.
    const QString cobros = QStringLiteral(
        "FROM COBROVENCIMIENTO CV LEFT JOIN COBRO CO ON CO.EMPRESA = CV.EMPRESA AND CO.CODIGO = CV.COBCODIGO "
        "LEFT JOIN MEDIOPAGO MC ON MC.CODIGO = CO.MEDIOPAGO "
        "WHERE CV.EMPRESA = F.EMPRESA AND CV.VTOFACTIPO = 'FAC' AND CV.VTOFACANO = F.ANO AND CV.VTOFACSERIE = F.SERIE "
        "AND CV.VTOFACNUMERO = F.NUMERO AND COALESCE(CO.CANCELADO, 0) = 0");
    // The forwarding files that the lines of one invoice refer to. `EXISTS` yields each file once,
    // even when several lines name it. The `%1` leaves room for the join that the intermediary's
    // name needs.
    const QString transitarios = QStringLiteral(
        "FROM TRANSITARIO T %1WHERE T.EMPRESA = F.EMPRESA AND EXISTS (SELECT 1 FROM FACTURASLINEAS L "
        "WHERE L.EMPRESA = F.EMPRESA AND L.ANO = F.ANO AND L.SERIE = F.SERIE AND L.NUMERO = F.NUMERO "
        "AND L.TIPOALBARAN = 'TRANSITARIO' AND L.ALBANO = CAST(T.ANO AS INTEGER) AND L.ALBNUMERO = T.CODIGO)");
    // Each pair holds a pattern for a column the list's statement leaves as NULL, and the subquery
    // that works it out. The `\b` keeps a name from matching a longer one: without it
    // `TRANSITARIOINTERMEDIO` would also fit `TRANSITARIOINTERMEDIONOMBRE`.
    const QList<QPair<QString, QString>> cambios{
        {QStringLiteral("CAST\\(NULL AS VARCHAR\\(2048\\)\\) AS CLIENTEAVISOFACTEXTO"),
         QStringLiteral("CAST(SUBSTRING(C.AVISOFACTEXTO FROM 1 FOR 2048) AS VARCHAR(2048)) AS CLIENTEAVISOFACTEXTO")},
        {QStringLiteral("CAST\\(NULL AS VARCHAR\\(2048\\)\\) AS CLIENTEOBSERVACIONES\\b"),
         QStringLiteral("CAST(SUBSTRING(C.OBSERVACIONES FROM 1 FOR 2048) AS VARCHAR(2048)) AS CLIENTEOBSERVACIONES")},
        {QStringLiteral("CAST\\(NULL AS VARCHAR\\(2048\\)\\) AS CLIENTEOBSERVACIONESADMIN"),
         QStringLiteral("CAST(SUBSTRING(C.OBSERVACIONESADMIN FROM 1 FOR 2048) AS VARCHAR(2048)) AS CLIENTEOBSERVACIONESADMIN")},
        {QStringLiteral("CAST\\(NULL AS NUMERIC\\(18,\\d\\)\\) AS TOTALPAGADO"), QStringLiteral("(SELECT SUM(CV.IMPORTE) %1) AS TOTALPAGADO").arg(cobros)},
        {QStringLiteral("CAST\\(NULL AS DATE\\) AS MAXVENCIMIENTO"), QStringLiteral("(SELECT MAX(CO.VENCIMIENTO) %1) AS MAXVENCIMIENTO").arg(cobros)},
        {QStringLiteral("CAST\\(NULL AS DATE\\) AS MAXNEGOCIACION"), QStringLiteral("(SELECT MAX(CO.NEGOCIACION) %1) AS MAXNEGOCIACION").arg(cobros)},
        {QStringLiteral("CAST\\(NULL AS VARCHAR\\(250\\)\\) AS PAGARENUMERO"),
         QStringLiteral("(SELECT CAST(SUBSTRING(LIST(DISTINCT CO.PAGARENUMERO, ', ') FROM 1 FOR 250) AS VARCHAR(250)) %1) AS PAGARENUMERO").arg(cobros)},
        {QStringLiteral("CAST\\(NULL AS VARCHAR\\(250\\)\\) AS MEDIOPAGO"),
         QStringLiteral("(SELECT CAST(SUBSTRING(LIST(DISTINCT MC.NOMBRE, ', ') FROM 1 FOR 250) AS VARCHAR(250)) %1) AS MEDIOPAGO").arg(cobros)},
        {QStringLiteral("CAST\\(NULL AS VARCHAR\\(1000\\)\\) AS TRANSITARIOINTERMEDIO\\b"),
         QStringLiteral("(SELECT CAST(SUBSTRING(LIST(DISTINCT T.ANO || '/' || T.CODIGO, ', ') FROM 1 FOR 1000) AS VARCHAR(1000)) %1) "
                        "AS TRANSITARIOINTERMEDIO").arg(transitarios.arg(QString()))},
        {QStringLiteral("CAST\\(NULL AS VARCHAR\\(1000\\)\\) AS TRANSITARIOINTERMEDIONOMBRE"),
         QStringLiteral("(SELECT CAST(SUBSTRING(LIST(DISTINCT I.NOMBRE, ', ') FROM 1 FOR 1000) AS VARCHAR(1000)) %1) AS TRANSITARIOINTERMEDIONOMBRE")
             .arg(transitarios.arg(QStringLiteral("JOIN INTERMEDIARIOS I ON I.EMPRESA = T.EMPRESA AND I.CODIGO = T.INTERMEDIARIO ")))},
    };
    for (const auto& [de, a] : cambios) {
        const QRegularExpression e(de);
        // Every pattern has to be found. If the list's statement changes a type or an alias, the
        // failure appears here with the pattern, and not as a column of NULL compared further
        // down.
        EXPECT_TRUE(sql.contains(e)) << de.toStdString();
        const QRegularExpressionMatch m = e.match(sql);
        // Replaced by position, so only the first match changes and the rest of the statement
        // stays as the list wrote it.
        if (m.hasMatch()) sql.replace(m.capturedStart(), m.capturedLength(), a);
    }
    return sql;
}

// Every row and column of the invoice list, in order, equals what the per-row subqueries read:
// invoices with collections (one cancelled, promissory notes, instruments), without any, with
// forwarding files with and without an intermediary, numbers far apart and another series; read in
// rounds of a few rows.
TEST_F(FacturasLista, LaListaEnteraLeidaPorPartesIgualQueSeguida)
{
    exec("UPDATE CLIENTES SET AVISOFACTEXTO = 'Enviar copia en papel', OBSERVACIONES = 'Cliente preferente' WHERE EMPRESA = 1 AND CODIGO = 7");
    exec("INSERT INTO MEDIOPAGO (CODIGO, NOMBRE) VALUES (901, 'Pagaré')");
    // Two series of one year and one of the next, numbers with gaps, collections on some.
    db::ScriptRunner::run(database.connection(), QStringLiteral("SET TERM ^ ;\n" "EXECUTE BLOCK AS DECLARE N INTEGER = 1; BEGIN "
         "WHILE (N <= 1600) DO BEGIN "
         "IF (MOD(N, 6) <> 0) THEN INSERT INTO FACTURAS (EMPRESA, ANO, SERIE, NUMERO, FECHA, CLICODIGO, TOTAL) "
         "VALUES (1, 2031, 'A', :N, '2031-02-01', IIF(MOD(:N, 4) = 0, NULL, 7), :N); "
         "IF (N <= 900) THEN INSERT INTO FACTURAS (EMPRESA, ANO, SERIE, NUMERO, FECHA, CLICODIGO, TOTAL) VALUES (1, 2031, 'B', :N, '2031-03-01', 7, 1); "
         "IF (N <= 700) THEN INSERT INTO FACTURAS (EMPRESA, ANO, SERIE, NUMERO, FECHA, CLICODIGO, TOTAL) VALUES (1, 2032, 'A', :N, '2032-01-10', 7, 2); "
         "IF (MOD(N, 17) = 1) THEN BEGIN "
         "INSERT INTO COBRO (EMPRESA, CODIGO, CONTRATIPO, IMPORTE, MEDIOPAGO, PAGARENUMERO, CANCELADO) VALUES (1, :N, 'Cliente', 0, 901, :N, 0); "
         "INSERT INTO COBROVENCIMIENTO (EMPRESA, COBCODIGO, VTOFACTIPO, VTOFACANO, VTOFACSERIE, VTOFACNUMERO, VTOCODIGOVENCIMIENTO, IMPORTE) "
         "VALUES (1, :N, 'FAC', 2031, 'A', :N, 1, 3); END "
         "N = N + 1; END END" "^\nSET TERM ; ^\n"));
    db::RecordSet r;
    AbreListaFacturas(sesion, r, QStringLiteral("Todos"), 0, 200);
    ASSERT_TRUE(r.canFetchMore());
    // With fewer than two pieces there would be no reading in parts to compare.
    ASSERT_GE(PiezasPorFacturas(r, QStringLiteral("FACTURAS"), 4).pieces.size(), 2);
    r.fetchAll();
    // Series A of 2031 skips the multiples of 6: 1600 - 266 = 1334 invoices. Series B has 900 and
    // the next year 700.
    ASSERT_EQ(r.rowCount(), 1334 + 900 + 700);
    const std::vector<QVariantList> porPartes = testsupport::filasDe(r);
    // The same list read on through its cursor.
    testsupport::esperaIgualLeidaSeguida(porPartes, r, 200);
    // Looks up one field of an invoice among the rows read in parts, trimming the series before
    // comparing. An invoice that is not there gives an invalid value.
    const auto de = [&](int ano, const char* serie, int numero, const char* campo) {
        for (const QVariantList& fila : porPartes)
            if (fila[r.fieldIndex("ANO")].toInt() == ano && fila[r.fieldIndex("SERIE")].toString().trimmed() == QLatin1String(serie)
                && fila[r.fieldIndex("NUMERO")].toInt() == numero)
                return fila[r.fieldIndex(QString::fromLatin1(campo))];
        return QVariant();
    };
    EXPECT_EQ(de(2031, "A", 1531, "PAGARENUMERO").toString(), QStringLiteral("1531"));
    // 1531 = 17 × 90 + 1, so this invoice is one of those with a collection. Its total of 1531
    // less the 3 collected leaves 1528.
    EXPECT_EQ(de(2031, "A", 1531, "TotalPendiente").value<Currency>(), Currency::fromInt(1528));
    EXPECT_EQ(de(2032, "A", 700, "CLIENTEAVISOFACTEXTO").toString(), QStringLiteral("Enviar copia en papel"));
    // Multiples of 4 have no customer in this series, so the texts taken from the customer must
    // stay empty for invoice 4.
    EXPECT_TRUE(de(2031, "A", 4, "CLIENTEOBSERVACIONES").isNull());
}

TEST_F(FacturasLista, LecturaPorRondasIgualQueSubconsultasPorFila)
{
    exec("INSERT INTO MEDIOPAGO (CODIGO, NOMBRE) VALUES (901, 'Pagaré')");
    exec("INSERT INTO MEDIOPAGO (CODIGO, NOMBRE) VALUES (902, 'Transferencia')");
    // The customer's texts, one longer than the list shows.
    exec("UPDATE CLIENTES SET AVISOFACTEXTO = 'Copia en papel', OBSERVACIONESADMIN = :T WHERE EMPRESA = 1 AND CODIGO = 7",
         {{"T", QString(2100, u'a') + QStringLiteral("ñ")}});
    exec("INSERT INTO INTERMEDIARIOS (EMPRESA, CODIGO, NOMBRE) VALUES (1, 5, 'Agente Sur')");
    exec("INSERT INTO TRANSITARIO (EMPRESA, ANO, CODIGO, INTERMEDIARIO) VALUES (1, '2031', 1, 5)");
    // This file has no intermediary, so it adds to the list of files of an invoice but nothing to
    // the list of names.
    exec("INSERT INTO TRANSITARIO (EMPRESA, ANO, CODIGO) VALUES (1, '2031', 2)");
    // Five invoices, with a jump from 3 to 500 and a number 1 in both series, so rows that share a
    // number have to be told apart by series.
    for (const auto& [serie, numero] : std::initializer_list<std::pair<const char*, int>>{{"A", 1}, {"A", 2}, {"A", 3}, {"A", 500}, {"B", 1}})
        exec("INSERT INTO FACTURAS (EMPRESA, ANO, SERIE, NUMERO, FECHA, CLICODIGO, TOTAL) VALUES (1, 2031, :S, :N, '2031-02-01', 7, 100)",
             {{"S", QString::fromLatin1(serie)}, {"N", numero}});
    int cobro = 0;
    // Invoice A/1 gets 40 + 30 = 70, its third collection being cancelled. A/500 gets 100, and B/1
    // has only a cancelled one, so it must show no amount. A/2 and A/3 have none.
    for (const auto& [serie, numero, importe, medio, pagare, cancelado] :
         std::initializer_list<std::tuple<const char*, int, int, int, QVariant, int>>{
             {"A", 1, 40, 901, 1234, 0}, {"A", 1, 30, 902, QVariant(), 0}, {"A", 1, 30, 901, 99, 1}, {"A", 500, 100, 901, 77, 0},
             {"B", 1, 10, 902, QVariant(), 1}}) {
        ++cobro;
        // Due dates grow with the code and negotiation dates fall. For A/1 the latest due date, 3
        // March, comes from collection 2 and the latest negotiation date, 31 March, from
        // collection 1. The cancelled number 3 would give 4 March if it were counted.
        exec("INSERT INTO COBRO (EMPRESA, CODIGO, CONTRATIPO, IMPORTE, VENCIMIENTO, NEGOCIACION, MEDIOPAGO, PAGARENUMERO, CANCELADO) "
             "VALUES (1, :C, 'Cliente', 0, DATEADD(DAY, CAST(:C AS INTEGER), DATE '2031-03-01'), DATEADD(DAY, 0 - CAST(:C AS INTEGER), DATE '2031-04-01'), :M, :P, :X)",
             {{"C", cobro}, {"M", medio}, {"P", pagare}, {"X", cancelado}});
        exec("INSERT INTO COBROVENCIMIENTO (EMPRESA, COBCODIGO, VTOFACTIPO, VTOFACANO, VTOFACSERIE, VTOFACNUMERO, VTOCODIGOVENCIMIENTO, "
             "IMPORTE) VALUES (1, :C, 'FAC', 2031, :S, :N, 1, :I)",
             {{"C", cobro}, {"S", QString::fromLatin1(serie)}, {"N", numero}, {"I", importe}});
    }
    int linea = 0;
    // Invoice 2 names file 1 twice and file 2 once, and each must appear once. Invoice 3 has only
    // the file without intermediary. The line of invoice 500 is of another kind, so file 1 must
    // not appear there.
    for (const auto& [numero, tipo, transitario] : std::initializer_list<std::tuple<int, const char*, int>>{
             {2, "TRANSITARIO", 1}, {2, "TRANSITARIO", 1}, {2, "TRANSITARIO", 2}, {3, "TRANSITARIO", 2}, {500, "VIAJE", 1}})
        exec("INSERT INTO FACTURASLINEAS (EMPRESA, ANO, SERIE, NUMERO, CODIGOLINEA, TIPOALBARAN, ALBANO, ALBNUMERO) "
             "VALUES (1, 2031, 'A', :N, :L, :T, 2031, :X)",
             {{"N", numero}, {"L", ++linea}, {"T", QString::fromLatin1(tipo)}, {"X", transitario}});

    db::RecordSet r;
    // Opened and read on two rows at a time, so the five rows need several rounds and the first
    // two invoices arrive apart from the rest.
    AbreListaFacturas(sesion, r, QStringLiteral("Todos"), 0, 2);
    while (r.canFetchMore()) r.fetchMore(2);
    ASSERT_EQ(r.rowCount(), 5);
    db::RecordSet antes;
    // The statement is the one the list has just used, rewritten, so both readings share its
    // conditions and order and can be compared row by row.
    testsupport::leeComo(antes, listaConSubconsultas(r.selectSql()), r, database.connection());
    ASSERT_EQ(antes.rowCount(), r.rowCount());
    // Compares one row column by column, with series and number as the label for a failure. The
    // pending amount is worked out again from the other reading: for A/1, 100 - 70 = 30.
    const auto compara = [&](int fila) {
        testsupport::esperaMismaFila(antes, fila, r, fila,
                                     r.valueAt(fila, r.fieldIndex("SERIE")).toString() + QLatin1Char('/')
                                         + r.valueAt(fila, r.fieldIndex("NUMERO")).toString());
        // Worked out after the collections are read.
        EXPECT_EQ(r.valueAt(fila, r.fieldIndex("TotalPendiente")).value<Currency>(),
                  ImporteDe(antes.valueAt(fila, antes.fieldIndex("TOTAL"))) - ImporteDe(antes.valueAt(fila, antes.fieldIndex("TOTALPAGADO"))));
    };
    for (int f = 0; f < r.rowCount(); ++f) compara(f);
    // Row 0 is A/1, with one collection of each means that counts. The cancelled one was also
    // 'Pagaré' and adds nothing.
    EXPECT_EQ(r.valueAt(0, r.fieldIndex("MEDIOPAGO")).toString(), QStringLiteral("Pagaré, Transferencia"));
    EXPECT_EQ(r.valueAt(1, r.fieldIndex("TRANSITARIOINTERMEDIO")).toString(), QStringLiteral("2031/1, 2031/2"));
    EXPECT_EQ(r.valueAt(1, r.fieldIndex("TRANSITARIOINTERMEDIONOMBRE")).toString(), QStringLiteral("Agente Sur"));
}

} // namespace

#include "FacturasListaTest.moc"
#include "base/Reloj.h"
