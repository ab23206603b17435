// The trip edit window on the demo company: trips of every mode with their lines, stops,
// incidents and expenses saved and found again, renumbering, failed saves, cancelling, the
// invoiced locks and the carrier rating.
#include <gtest/gtest.h>

#include <QHeaderView>

#include <QAbstractItemView>
#include <QApplication>
#include <QGroupBox>
#include <QScrollArea>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDateTimeEdit>
#include <QFormLayout>
#include <QImage>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSlider>
#include <QTabWidget>
#include <QTest>
#include <QTemporaryDir>
#include <QTimer>

#include "base/UtilidadesFormato.h"
#include "core/ContextoSesion.h"
#include "core/DMEmpresa.h"
#include "core/Empresa.h"
#include "core/IDialogs.h"
#include "core/tests/ScriptedDialogs.h"
#include "masterdata/ui/VentanasClientes.h"
#include "masterdata/ui/VentanasConductores.h"
#include "masterdata/ui/VentanasEmpCargaDescarga.h"
#include "masterdata/ui/VentanasTransportistas.h"
#include "db/Query.h"
#include "db/RecordSet.h"
#include "db/ScriptRunner.h"
#include "db/Transaction.h"
#include "testsupport/TestDatabase.h"
#include "testsupport/DemoEmpresa.h"
#include "tools/DemoGenerator.h"
#include "trips/ui/VentanaViaje.h"
#include "widgets/GridView.h"
#include "widgets/LookupBinding.h"
#include "widgets/Permission.h"
#include "widgets/VelEditComboButton.h"
#include "widgets/WindowRegistry.h"
#include "base/Reloj.h"

namespace {

using trips::TfrmViajes;

// Every permission but the named ones.
class SinPermisos : public TSeguridadSesion {
public:
    // Holds the names of the permissions to refuse. An empty list refuses nothing, which is how
    // the tests build a fully permitted session: SinPermisos(QStringList{}) answers true for
    // whatever name is asked, while SinPermisos({"CalidadAdmin"}) answers false for that one name
    // and true for the rest.
    explicit SinPermisos(QStringList negados) : negados_(std::move(negados)) {}
    // The session argument is ignored, so the answer depends on the name alone. The match is on
    // the whole string and case-sensitive: a name misspelt in the list refuses nothing, and the
    // "without permission" half of a test would then run as if permitted.
    bool Puede(const TContextoSesion&, const QString& permiso) const override { return !negados_.contains(permiso); }
private:
    QStringList negados_;
};

// Fixture shared by the window tests. Googletest builds a new object of it for each test, so the
// database handle, the session, the scripted answers and the settings copy start afresh, and what
// one test changes in the settings or queues as an answer does not reach the next.
class VentanaViaje : public ::testing::Test {
protected:
    // The order matters here: the demo rows are loaded first, the settings are then read from them
    // and overridden, the result is handed to the session, and the customer and carrier codes are
    // looked up last. Windows built later in a test take their settings from the session, so the
    // hand-over must precede them.
    void SetUp() override
    {
        testsupport::llenaDemo(database.connection());
        ajustes = LeeAjustesEmpresa(database.connection(), 1);
        // Two decimals for intermediate results is what the expected expense amount rests on: 3 ×
        // 12.3456 = 37.0368 is checked as 37.04 once the trip has been saved. With four decimals
        // the same expense would give 37.0368, as ImporteDeUnGasto shows.
        ajustes.DecCalculosIntermedios = 2;
        // Incidents and expenses are switched on for the whole fixture because rellenaViaje adds
        // one of each and asserts that both additions succeed, whatever the trip's mode.
        ajustes.EmpresaViajeIncidencias = true;
        ajustes.EmpresaViajeGastos = true;
        // The obligatory customer, the three missing-data notices and the limit in days are
        // switched off together, so a test can save a trip that has little filled in. The rating
        // tests, for example, accept a new trip with a carrier and no customer at all.
        ajustes.EmpresaViajeClienteObligatorio = false;
        ajustes.EmpresaViajeAvisarSinTransportista = false;
        ajustes.EmpresaViajeAvisarSinVehiculo = false;
        ajustes.EmpresaViajeAvisarSinRemolque = false;
        ajustes.EmpresaViajeFechaCDMaxDias = 0;
        sesion.EstableceEmpresa(ajustes);
        // MIN over an empty set is NULL, which toInt() turns into 0, so a code of 0 in a failing
        // test means the demo data held no such row for company 1. The largest codes are used
        // elsewhere when a test needs another customer or carrier.
        cliente = scalar("SELECT MIN(CODIGO) FROM CLIENTES WHERE EMPRESA = 1").toInt();
        transportista = scalar("SELECT MIN(CODIGO) FROM TRANSPORTISTAS WHERE EMPRESA = 1").toInt();
    }
    // Applies a change to the fixture's copy of the settings and gives the whole copy to the
    // session again. Changes therefore add up within a test: a second call keeps what the first
    // one set. Call it before building the window, unless the test is about a setting that changes
    // while the window is open.
    void ajusta(const std::function<void(TAjustesEmpresa&)>& f)
    {
        f(ajustes);
        sesion.EstableceEmpresa(ajustes);
    }
    void exec(const QString& sql, const QVariantMap& p = {}) { testsupport::exec(database.connection(), sql, p); }
    QVariant scalar(const QString& sql, const QVariantMap& p = {}) { return testsupport::scalar(database.connection(), sql, p); }
    // Takes plain literals without parameters, read as UTF-8. A call with a parameter map goes to
    // the overload above instead, because this one has no second argument.
    QVariant scalar(const char* sql) { return scalar(QString::fromUtf8(sql)); }
    // Counts the rows one trip has in a table of company 1. The table and column names are spliced
    // into the text, since SQL cannot bind identifiers, while the year and number are bound. The
    // names have to be passed because they differ: VIAJESLINEAS keys its rows by ANO and CODVIAJE,
    // the stops, incidents and expenses by VIAJEANO and VIAJECODIGO.
    int cuenta(const char* tabla, const char* ano, const char* codigo, int a, int c)
    {
        return scalar(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE EMPRESA = 1 AND %2 = :A AND %3 = :C").arg(tabla, ano, codigo),
                      {{"A", a}, {"C", c}})
            .toInt();
    }

    // Fills the dialog handed to the window and accepts it.
    static int acepta(QDialog& d, const std::function<void(QDialog&)>& rellena)
    {
        rellena(d);
        // The accept button is clicked instead of calling accept(), so whatever the dialog checks
        // or stores on acceptance takes place as it does for a user. The dialog must derive from
        // widgets::EditWindow, which is where the button lives.
        qobject_cast<widgets::EditWindow*>(&d)->aceptar->click();
        // The dialog is not run modally, so its result is read straight after the click. If the
        // dialog refused to close, the result is still the initial one, QDialog::Rejected, and the
        // window's Anadir method sees a cancelled dialog.
        return d.result();
    }
    // The loading and unloading towns: in the frame, or on the "Transporte" page (mode 8).
    static QLineEdit* pobCarga(TfrmViajes& w)
    {
        // A null member means that the mode's frame has no such field. The editor is then searched
        // by object name across the window, which works because the editors carry the name of
        // their database column.
        return w.Frame()->pobCarga ? w.Frame()->pobCarga : w.findChild<QLineEdit*>(QStringLiteral("POBCARGA"));
    }
    static QLineEdit* pobDescarga(TfrmViajes& w)
    {
        return w.Frame()->pobDescarga ? w.Frame()->pobDescarga : w.findChild<QLineEdit*>(QStringLiteral("POBDESCARGA"));
    }
    // A trip with one of each child row, entered through the window's dialogs.
    void rellenaViaje(TfrmViajes& w, const QString& concepto)
    {
        // A fatal assertion in a helper leaves the helper and not the test. After a failure here
        // or in the four additions at the end, the calling test goes on and will usually fail
        // again at its own checks, so read the first message reported.
        ASSERT_TRUE(w.Frame());
        w.Frame()->cliente->SetValue(QString::number(cliente));
        w.Frame()->transportista->SetValue(QString::number(transportista));
        pobCarga(w)->setText(QStringLiteral("Valencia"));
        pobDescarga(w)->setText(QStringLiteral("Madrid"));
        // The window runs its dialogs through this hook, so installing a function here replaces
        // the modal loop that would otherwise block the test. One function serves the four child
        // dialogs and tells them apart by their type. It stays installed after this method
        // returns, and a test that opens dialogs of its own replaces it first.
        w.ejecuta = [&](QDialog& d) {
            return acepta(d, [&](QDialog& d) {
                if (auto* l = qobject_cast<trips::TfrmViajeLinea*>(&d)) {
                    l->concepto->setPlainText(concepto);
                    l->cantidad->setText(QStringLiteral("2"));
                    // Amounts are typed in the Spanish format, with a comma for the decimals.
                    // Together with the quantity of 2 and the unit-price box ticked below, the
                    // line comes to 2 × 150.50 = 301, the TOTALIMPORTE that
                    // CadaModoGuardaLineasParadasIncidenciasYGastos reads back.
                    l->precio->setText(QStringLiteral("150,50"));
                    l->unitario->setChecked(true);
                } else if (auto* p = qobject_cast<trips::TfrmViajeParada*>(&d)) {
                    p->almacen->SetValue(QStringLiteral("1"));
                    p->nota->setPlainText(QStringLiteral("Muelle 4"));
                } else if (auto* i = qobject_cast<trips::TfrmViajeIncidencia*>(&d)) {
                    i->concepto->setPlainText(QStringLiteral("Retraso en puerto"));
                    i->importe->setText(QStringLiteral("40"));
                } else if (auto* g = qobject_cast<trips::TfrmViajeGasto*>(&d)) {
                    g->concepto->setText(QStringLiteral("Peaje"));
                    g->cantidad->setText(QStringLiteral("3"));
                    g->precio->setText(QStringLiteral("12,3456"));
                    // setText() does not emit editingFinished(), the signal a line edit sends when
                    // the user leaves it. It is emitted by hand after both the quantity and the
                    // price are in place, so that the amount is worked out from the two: 3 ×
                    // 12.3456.
                    g->cantidad->editingFinished();
                }
            });
        };
        // The four additions are made on the open window and reach the database when the trip is
        // accepted. Tests that need a trip with no child rows fill in the frame themselves and do
        // not call this method.
        ASSERT_TRUE(w.AnadirLinea());
        ASSERT_TRUE(w.AnadirParada());
        ASSERT_TRUE(w.AnadirIncidencia());
        ASSERT_TRUE(w.AnadirGasto()) << dialogs.texts().join(" | ").toStdString();
    }

    // The order of these members matters. They are built from top to bottom and destroyed from
    // bottom to top, so the session, which is built on the database's connection, is gone before
    // the database is. The same connection serves as both of the session's constructor arguments.
    testsupport::TestDatabase database;
    TContextoSesion sesion{database.connection(), database.connection()};
    // Stands in for the message boxes. Answers are queued with answer() before the action that
    // asks, and the texts shown are kept, so a test can check what was said and print the whole
    // list when an acceptance fails.
    ScriptedDialogs dialogs;
    TAjustesEmpresa ajustes;
    int cliente = 0, transportista = 0;
};

// Runs each mode through a full round trip: one window creates and saves the trip, SQL counts
// confirm the rows, and a second window loads it again. Using two windows matters, because the
// first would show the right values from memory even if the saving had dropped some of them.
TEST_F(VentanaViaje, CadaModoGuardaLineasParadasIncidenciasYGastos)
{
    // What one mode is expected to look like. The three flags say whether the frame has a
    // container field, whether it has a driver field, and whether it holds the stops area itself;
    // a frame without one of them leaves the matching pointer null, which is what the test
    // compares.
    struct Caso {
        int modo;
        QStringList pestanas;  // visible besides the documents and incidents pages
        bool contenedor, conductor, paradasEnFrame;
    };
    // Modes 4 and 5 are left out of this table. They use the same frame as mode 3, and
    // CadaMarcoMuestraLosCamposDeSuModo checks the panels in which the three differ.
    const QList<Caso> casos = {
        {1, {"Datos generales", "Trayecto/Valoración"}, true, true, false},
        {2, {"Datos generales", "Trayecto/Valoración", "Observaciones"}, true, true, false},
        {3, {"Datos generales", "Trayecto/Valoración", "Observaciones"}, false, true, false},
        {6, {"Datos generales", "Trayecto/Valoración"}, false, true, true},
        {7, {"Datos generales", "Trayecto/Valoración"}, false, false, false},
        {8, {"Datos generales", "Transporte"}, false, false, false},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.modo);
        int ano = 0, codigo = 0;
        {
            TfrmViajes w(sesion);
            ASSERT_TRUE(w.Nuevo(c.modo)) << dialogs.texts().join(" | ").toStdString();
            EXPECT_EQ(w.Frame()->Modo, c.modo);
            EXPECT_EQ(w.Frame()->contenedor != nullptr, c.contenedor);
            EXPECT_EQ(w.Frame()->conductor != nullptr, c.conductor);
            EXPECT_EQ(w.Frame()->zonaParadas != nullptr, c.paradasEnFrame);
            QStringList visibles;
            // A hidden page is still counted by the tab widget, so each tab's visibility is asked
            // before its title is collected. Comparing the titles of every tab would find pages
            // that the mode does not offer.
            for (int i = 0; i < w.Paginas()->count(); ++i)
                if (w.Paginas()->isTabVisible(i)) visibles << w.Paginas()->tabText(i);
            for (const QString& p : c.pestanas) EXPECT_TRUE(visibles.contains(p)) << p.toStdString();
            EXPECT_EQ(visibles.contains("Transporte"), c.modo == 8);
            // Mode 8 edits its lines as the concepts of its "Transporte" page.
            EXPECT_EQ(visibles.contains("Trayecto/Valoración"), c.modo != 8);
            if (c.contenedor) {
                // The number is typed key by key in lower case to show that the field turns
                // letters into capitals as they are entered: "msku1234565" has to read
                // "MSKU1234565" at once, and the same capitals are looked for in the reloaded
                // record further down.
                QTest::keyClicks(w.Frame()->contenedor, QStringLiteral("msku1234565"));
                EXPECT_EQ(w.Frame()->contenedor->text(), QStringLiteral("MSKU1234565"));
            }
            rellenaViaje(w, QStringLiteral("Modo %1").arg(c.modo));
            w.aceptar->click();
            ASSERT_EQ(w.result(), QDialog::Accepted) << dialogs.texts().join(" | ").toStdString();
            // The key is read after the acceptance, because saving can give the trip another
            // number than the one it had while being edited;
            // UnNumeroTomadoSeRenumeraConservandoLoIntroducido covers that case. The record is
            // still readable here, since the window object outlives its closing.
            ano = int(w.Modulo().Viajes().asInt("ANO"));
            codigo = int(w.Modulo().Viajes().asInt("CODIGO"));
        }
        EXPECT_EQ(scalar(QStringLiteral("SELECT MODO FROM VIAJES WHERE EMPRESA = 1 AND ANO = %1 AND CODIGO = %2").arg(ano).arg(codigo)).toInt(),
                  c.modo);
        EXPECT_EQ(cuenta("VIAJESLINEAS", "ANO", "CODVIAJE", ano, codigo), 1);
        EXPECT_EQ(cuenta("VIAJESPARADAS", "VIAJEANO", "VIAJECODIGO", ano, codigo), 1);
        EXPECT_EQ(cuenta("VIAJESINCIDENCIAS", "VIAJEANO", "VIAJECODIGO", ano, codigo), 1);
        EXPECT_EQ(cuenta("VIAJESGASTOS", "VIAJEANO", "VIAJECODIGO", ano, codigo), 1);

        // A new window on the same key, so what follows comes from the database. The first window
        // has already been destroyed at the end of its block.
        TfrmViajes w(sesion);
        ASSERT_TRUE(w.Modifica(ano, codigo));
        db::RecordSet& v = w.Modulo().Viajes();
        EXPECT_EQ(v.asInt("CODCLIENTE"), cliente);
        EXPECT_EQ(v.asInt("CODTRANSPORTISTA"), transportista);
        EXPECT_EQ(pobCarga(w)->text(), QStringLiteral("Valencia"));
        if (c.contenedor) EXPECT_EQ(v.asString("CONTENEDOR"), QStringLiteral("MSKU1234565"));
        ASSERT_EQ(w.Modulo().Lineas().rowCount(), 1);
        EXPECT_EQ(w.Modulo().Lineas().asString("CONCEPTO"), QStringLiteral("Modo %1").arg(c.modo));
        // 2 units at 150.50 make 301. Currency::parse reads the figure with a point for the
        // decimals, unlike the text typed into the dialogs, and returns an optional, hence the
        // dereference.
        EXPECT_EQ(w.Modulo().Lineas().asCurrency("TOTALIMPORTE"), *Currency::parse("301"));
        EXPECT_EQ(w.GridLineas()->model()->rowCount(), 1);
        ASSERT_EQ(w.Modulo().Paradas().rowCount(), 1);
        EXPECT_EQ(w.Modulo().Paradas().asString("NOTA"), QStringLiteral("Muelle 4"));
        ASSERT_EQ(w.Modulo().Incidencias().rowCount(), 1);
        EXPECT_EQ(w.Modulo().Incidencias().asCurrency("IMPORTE"), Currency::fromInt(40));
        // The helper leaves the "resolved" box alone, so this checks the starting value of a new
        // incident: stored as 0, not as null-turned-into-something-else by the dialog.
        EXPECT_EQ(w.Modulo().Incidencias().asInt("RESUELTA"), 0);
        ASSERT_EQ(w.Modulo().Gastos().rowCount(), 1);
        // 3 × 12.3456 rounded to two decimals.
        EXPECT_EQ(w.Modulo().Gastos().asCurrency("IMPORTE"), *Currency::parse("37.04"));
        // Loading a trip must not count as editing it. If filling the controls marked the window
        // as modified, the cancel below would ask about unsaved changes although the user had
        // touched nothing.
        EXPECT_FALSE(w.isModified());
        w.cancelar->click();
    }
}

// The number is handed out when the window opens and not when it is saved, so two users can hold
// the same one. The test produces that clash by hand and expects the save to succeed under another
// number, with the user told and the entered data intact.
TEST_F(VentanaViaje, UnNumeroTomadoSeRenumeraConservandoLoIntroducido)
{
    TfrmViajes w(sesion);
    ASSERT_TRUE(w.Nuevo(3));
    rellenaViaje(w, QStringLiteral("Carga completa"));
    // Year and number are read before saving, so that the rival row can be inserted with precisely
    // this key. After the save the number in the record is a different one, which is why it is
    // read again into another variable.
    const int ano = int(w.Modulo().Viajes().asInt("ANO"));
    const int codigo = int(w.Modulo().Viajes().asInt("CODIGO"));
    // Another user saves a trip with the same number meanwhile.
    exec(QStringLiteral("INSERT INTO VIAJES (EMPRESA, ANO, CODIGO, MODO) VALUES (1, :A, :C, 3)"), {{"A", ano}, {"C", codigo}});
    w.aceptar->click();
    ASSERT_EQ(w.result(), QDialog::Accepted) << dialogs.texts().join(" | ").toStdString();
    EXPECT_TRUE(dialogs.texts().join("|").contains("Otro usuario ha creado un viaje con el mismo código. Su código ha sido cambiado."));
    const int nuevo = int(w.Modulo().Viajes().asInt("CODIGO"));
    EXPECT_GT(nuevo, codigo);
    // The child rows have to follow the trip to its new number. The count of 0 for the old number
    // is the other half: the rival trip was inserted without lines, so a line found there would
    // have been attached to somebody else's trip.
    EXPECT_EQ(cuenta("VIAJESLINEAS", "ANO", "CODVIAJE", ano, nuevo), 1);
    EXPECT_EQ(cuenta("VIAJESGASTOS", "VIAJEANO", "VIAJECODIGO", ano, nuevo), 1);
    EXPECT_EQ(cuenta("VIAJESLINEAS", "ANO", "CODVIAJE", ano, codigo), 0);
    EXPECT_EQ(scalar(QStringLiteral("SELECT CODCLIENTE FROM VIAJES WHERE EMPRESA = 1 AND ANO = %1 AND CODIGO = %2").arg(ano).arg(nuevo)).toInt(),
              cliente);
}

// A save that the database refuses must leave nothing behind and lose nothing on screen. The
// refusal is provoked by a trigger, the window is checked while still open, and the very same
// window is accepted again once the trigger has been dropped.
TEST_F(VentanaViaje, UnGuardadoFallidoDejaLaVentanaAbiertaConLoIntroducido)
{
    // The trigger rejects a line by its text, so the demo data and the rest of the trip are not
    // affected. It sits on the table of lines and not on VIAJES on purpose of the check further
    // down: the trip's own row is acceptable to the database, yet it must not remain when one of
    // its lines is refused.
    exec("CREATE EXCEPTION VIAJE_RECHAZADO 'Viaje rechazado por la prueba'");
    exec("CREATE TRIGGER VIAJES_RECHAZO FOR VIAJESLINEAS BEFORE INSERT AS BEGIN "
         "IF (NEW.CONCEPTO = 'Rechazar') THEN EXCEPTION VIAJE_RECHAZADO; END");
    TfrmViajes w(sesion);
    // isVisible() is false for a window that has not been shown, so without this call the check
    // that the window stays open after the failure could not pass.
    w.show();
    ASSERT_TRUE(w.Nuevo(1));
    rellenaViaje(w, QStringLiteral("Rechazar"));
    const int ano = int(w.Modulo().Viajes().asInt("ANO"));
    w.aceptar->click();
    EXPECT_TRUE(w.isVisible());
    EXPECT_NE(w.result(), QDialog::Accepted);
    EXPECT_TRUE(dialogs.texts().join("|").contains("Viaje rechazado por la prueba"));
    // The trip is looked for by its contents and not by its number, so a row left behind would be
    // found under whatever number it had been given.
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM VIAJES WHERE EMPRESA = 1 AND CLAVE IS NULL AND MODO = 1 AND POBCARGA = 'Valencia'").toInt(), 0);
    // Everything entered is still there for a second try.
    EXPECT_EQ(w.Frame()->pobCarga->text(), QStringLiteral("Valencia"));
    ASSERT_EQ(w.Modulo().Lineas().rowCount(), 1);
    ASSERT_EQ(w.Modulo().Gastos().rowCount(), 1);
    // With the trigger gone the same data is acceptable. The window is not refilled: the second
    // acceptance works from the rows it kept, and the counts at the end find one line, one stop
    // and one incident, so the failed try has not doubled anything.
    exec("DROP TRIGGER VIAJES_RECHAZO");
    w.aceptar->click();
    ASSERT_EQ(w.result(), QDialog::Accepted) << dialogs.texts().join(" | ").toStdString();
    const int codigo = int(w.Modulo().Viajes().asInt("CODIGO"));
    EXPECT_EQ(cuenta("VIAJESLINEAS", "ANO", "CODVIAJE", ano, codigo), 1);
    EXPECT_EQ(cuenta("VIAJESPARADAS", "VIAJEANO", "VIAJECODIGO", ano, codigo), 1);
    EXPECT_EQ(cuenta("VIAJESINCIDENCIAS", "VIAJEANO", "VIAJECODIGO", ano, codigo), 1);
}

// Runs the cancellation under both ways of creating a trip: kept in memory until it is saved, or
// written to the database as soon as the window opens. In either case the tables must end with the
// counts they had before.
TEST_F(VentanaViaje, CancelarUnViajeNuevoNoDejaNada)
{
    for (int crearAlMomento : {0, 1}) {
        SCOPED_TRACE(crearAlMomento);
        ajusta([&](TAjustesEmpresa& e) { e.EmpresaAccionCrearRegistro = crearAlMomento; });
        // Both counts cover the whole table and are taken before the window is built, because with
        // the setting at 1 Nuevo() already adds a row.
        const int antes = scalar("SELECT COUNT(*) FROM VIAJES").toInt();
        const int lineasAntes = scalar("SELECT COUNT(*) FROM VIAJESLINEAS").toInt();
        TfrmViajes w(sesion);
        w.show();
        // The setting's value doubles as the number of rows expected to appear at once: with 0 the
        // count stays at antes, with 1 it becomes antes + 1.
        ASSERT_TRUE(w.Nuevo(2)) << dialogs.texts().join(" | ").toStdString();
        // Written at once when the company asks for it.
        EXPECT_EQ(scalar("SELECT COUNT(*) FROM VIAJES").toInt(), antes + crearAlMomento);
        rellenaViaje(w, QStringLiteral("Descartada"));
        // Closing with changes asks; No keeps the window.
        dialogs.answer(idNo);
        // The question is asked while the click is being handled, so the answer has to be queued
        // beforehand. The first round answers No and leaves the window open, and the second
        // answers Yes on that same window.
        w.cancelar->click();
        EXPECT_TRUE(w.isVisible());
        EXPECT_TRUE(dialogs.texts().last().contains(QStringLiteral("¿Desea salir sin guardar los cambios?")));
        dialogs.answer(idYes);
        w.cancelar->click();
        EXPECT_FALSE(w.isVisible());
        // For the setting at 1 this means that the row written on opening has been taken away
        // again, and not merely that nothing more was saved.
        EXPECT_EQ(scalar("SELECT COUNT(*) FROM VIAJES").toInt(), antes);
        EXPECT_EQ(scalar("SELECT COUNT(*) FROM VIAJESLINEAS").toInt(), lineasAntes);
    }
}

// The trip's own fields are left untouched and one line is added, so the question can only come
// from the pending line. It guards against a check for changes that looks at the trip's record and
// forgets its child rows.
TEST_F(VentanaViaje, SoloConLineasPendientesTambienPregunta)
{
    TfrmViajes w(sesion);
    w.show();
    ASSERT_TRUE(w.Nuevo(1));
    w.ejecuta = [&](QDialog& d) {
        return acepta(d, [](QDialog& d) {
            auto* l = qobject_cast<trips::TfrmViajeLinea*>(&d);
            l->concepto->setPlainText(QStringLiteral("Sólo una línea"));
            l->precio->setText(QStringLiteral("10"));
        });
    };
    ASSERT_TRUE(w.AnadirLinea());
    dialogs.answer(idNo);
    // reject() is what QDialog runs when Esc is pressed, so the question is tested on that way out
    // as well as on the "Cancelar" button used by the previous test.
    w.reject();
    EXPECT_TRUE(w.isVisible());
    EXPECT_TRUE(dialogs.texts().join("|").contains(QStringLiteral("¿Desea salir sin guardar los cambios?")));
}

// The same trip is opened three times: to create it, to see its customer fields enabled, and to
// see them disabled once its line carries an invoice. The middle step is the control, since
// without it fields disabled for some other reason would let the last step pass.
TEST_F(VentanaViaje, UnViajeFacturadoBloqueaElLadoDelCliente)
{
    // Changes to invoiced trips are forbidden and no permission is named that would lift the ban.
    // With other values here the locks checked below would not necessarily apply.
    ajusta([](TAjustesEmpresa& e) {
        e.EmpresaViajePermitirCambioFacturado = 0;
        e.EmpresaViajePermisoModificarPrecios.clear();
    });
    int ano = 0, codigo = 0;
    {
        TfrmViajes w(sesion);
        ASSERT_TRUE(w.Nuevo(3));
        rellenaViaje(w, QStringLiteral("Facturada"));
        w.aceptar->click();
        ASSERT_EQ(w.result(), QDialog::Accepted);
        ano = int(w.Modulo().Viajes().asInt("ANO"));
        codigo = int(w.Modulo().Viajes().asInt("CODIGO"));
    }
    {
        TfrmViajes w(sesion);
        ASSERT_TRUE(w.Modifica(ano, codigo));
        EXPECT_TRUE(w.Modulo().PermitirFac);
        EXPECT_TRUE(w.descuento->isEnabled());
        EXPECT_TRUE(w.Frame()->cliente->isEnabled());
        w.cancelar->click();
    }
    // The invoice is simulated by writing its key on the trip's line; no invoice row is created.
    // The year parameter is used twice, as the year of the invoice and as that of the trip.
    exec(QStringLiteral("UPDATE VIAJESLINEAS SET FACTURAANO = :A, FACTURASERIE = 'A', FACTURANUMERO = 7 WHERE EMPRESA = 1 AND ANO = :A AND CODVIAJE = :C"),
         {{"A", ano}, {"C", codigo}});
    {
        TfrmViajes w(sesion);
        ASSERT_TRUE(w.Modifica(ano, codigo));
        EXPECT_FALSE(w.Modulo().PermitirFac);
        EXPECT_TRUE(w.Modulo().PermitirFacRec);
        // The casts give the list one element type: the controls are of different classes, and a
        // braced list in a range for needs them all to be QWidget pointers.
        for (QWidget* c : {static_cast<QWidget*>(w.descuento), static_cast<QWidget*>(w.seguroPorcentaje),
                           static_cast<QWidget*>(w.seguroMinimo), static_cast<QWidget*>(w.re), static_cast<QWidget*>(w.irpf),
                           static_cast<QWidget*>(w.incrementosCliente[0]), static_cast<QWidget*>(w.Frame()->cliente)})
            EXPECT_FALSE(c->isEnabled());
        // An invoice to the customer closes the customer's side alone. The carrier's surcharge
        // stays editable, in line with PermitirFacRec, which is still true while PermitirFac is
        // false.
        EXPECT_TRUE(w.incrementosTransportista[0]->isEnabled());
        // An invoiced line with an amount cannot be deleted.
        EXPECT_FALSE(w.EliminarLinea());
        EXPECT_TRUE(dialogs.texts().last().contains(QStringLiteral("No se permite eliminar líneas de transportes ya facturados")));
        // Every change allowed by the company.
        ajusta([](TAjustesEmpresa& e) { e.EmpresaViajePermitirCambioFacturado = 2; });
        // The function works the permission out again from the settings now in the session, so the
        // value 2 takes effect although the window was opened under 0. The assertion is on the
        // returned value and not on the module's own flag.
        EXPECT_TRUE(trips::CalculaPermitirFac(w.Modulo()).fac);
        w.cancelar->click();
    }
}

// A state can demand that the carrier be rated. The trip is first saved with such a state while
// new, which must not ask, then the state is cleared in the database and chosen again on the
// existing trip, which must ask once.
TEST_F(VentanaViaje, ElEstadoQuePideValoracionAbreLaCalidad)
{
    // The last column marks the state as one that asks for a rating. The code is fixed at 901 so
    // that the combo's entry can be found by it.
    exec("INSERT INTO TRANSPESTADO (CODIGO, NOMBRE, CALIDADTRANSPORTISTA) VALUES (901, 'Entregado y valorado', 1)");
    int ano = 0, codigo = 0;
    {
        TfrmViajes w(sesion);
        ASSERT_TRUE(w.Nuevo(3));
        w.Frame()->transportista->SetValue(QString::number(transportista));
        // A new trip is never asked for a rating.
        int mostrados = 0;
        // Counts the dialogs instead of answering them. Returning Rejected keeps the test from
        // blocking if one appeared by mistake, and the count of 0 checked after the save would
        // reveal it.
        w.ejecuta = [&](QDialog&) { ++mostrados; return int(QDialog::Rejected); };
        // The entry is found by the code stored with it, so neither the position in the list nor
        // the displayed name matters.
        w.estado->setCurrentIndex(w.estado->findData(901));
        w.aceptar->click();
        ASSERT_EQ(w.result(), QDialog::Accepted) << dialogs.texts().join(" | ").toStdString();
        EXPECT_EQ(mostrados, 0);
        ano = int(w.Modulo().Viajes().asInt("ANO"));
        codigo = int(w.Modulo().Viajes().asInt("CODIGO"));
    }
    // State and rating are set back to null so that choosing 901 in the next window is a real
    // change of state on an unrated carrier. If the trip were reopened with 901 already in place,
    // selecting it would change nothing in the combo.
    exec(QStringLiteral("UPDATE VIAJES SET ESTADO = NULL, CALIDADTRANSPORTISTA = NULL WHERE EMPRESA = 1 AND ANO = %1 AND CODIGO = %2").arg(ano).arg(codigo));
    TfrmViajes w(sesion);
    ASSERT_TRUE(w.Modifica(ano, codigo));
    int mostrados = 0;
    // The rating set and then "Cancelar": it stays.
    w.ejecuta = [&](QDialog& d) {
        ++mostrados;
        auto* c = qobject_cast<trips::TFrmViajeCalidad*>(&d);
        EXPECT_EQ(c->valor->text(), QStringLiteral("Sin valorar"));
        // Moving the slider writes the rating into the trip's record immediately, as
        // LaValoracionSeBorraYNoPasaDeCinco shows. That is why the 4 survives the "Cancelar"
        // clicked on the next line and is found in the database at the end.
        c->valoracion->setValue(4);
        c->cancelar->click();
        return d.result();
    };
    w.estado->setCurrentIndex(w.estado->findData(901));
    w.aceptar->click();
    ASSERT_EQ(w.result(), QDialog::Accepted) << dialogs.texts().join(" | ").toStdString();
    // Choosing the state and then accepting the window ask once between them, not once for each
    // step.
    EXPECT_EQ(mostrados, 1);
    EXPECT_EQ(scalar(QStringLiteral("SELECT CALIDADTRANSPORTISTA FROM VIAJES WHERE EMPRESA = 1 AND ANO = %1 AND CODIGO = %2").arg(ano).arg(codigo)).toInt(), 4);
    EXPECT_EQ(scalar(QStringLiteral("SELECT ESTADO FROM VIAJES WHERE EMPRESA = 1 AND ANO = %1 AND CODIGO = %2").arg(ano).arg(codigo)).toInt(), 901);
}

// Goes through the same refusal to rate twice, once without the "CalidadAdmin" permission and once
// with it. In both rounds the rating stays empty; what changes is whether the state that demanded
// it is kept.
TEST_F(VentanaViaje, SinValoracionNiPermisoElEstadoSeRechaza)
{
    exec("INSERT INTO TRANSPESTADO (CODIGO, NOMBRE, CALIDADTRANSPORTISTA) VALUES (902, 'Valorar', 1)");
    int ano = 0, codigo = 0;
    {
        TfrmViajes w(sesion);
        ASSERT_TRUE(w.Nuevo(3));
        w.Frame()->transportista->SetValue(QString::number(transportista));
        w.aceptar->click();
        ASSERT_EQ(w.result(), QDialog::Accepted) << dialogs.texts().join(" | ").toStdString();
        ano = int(w.Modulo().Viajes().asInt("ANO"));
        codigo = int(w.Modulo().Viajes().asInt("CODIGO"));
    }
    for (bool admin : {false, true}) {
        SCOPED_TRACE(admin);
        // The permissions are installed before the window is built. For the user without the right
        // the list names "CalidadAdmin"; for the other it is empty and so grants everything.
        sesion.EstableceSeguridad(std::make_unique<SinPermisos>(admin ? QStringList{} : QStringList{"CalidadAdmin"}));
        TfrmViajes w(sesion);
        ASSERT_TRUE(w.Modifica(ano, codigo));
        // Cleared and accepted: still not rated.
        w.ejecuta = [](QDialog& d) {
            auto* c = qobject_cast<trips::TFrmViajeCalidad*>(&d);
            // The rating is cleared first and the dialog then accepted, so its result is Accepted
            // although there is no rating. The trip's code therefore has to look at the value
            // itself and cannot rely on how the dialog was closed.
            c->eliminar->click();
            c->aceptar->click();
            return d.result();
        };
        w.estado->setCurrentIndex(w.estado->findData(902));
        // Writes what the controls show into the record without saving the trip, which is enough
        // for the state to be taken or refused.
        w.fields().store();
        // Without the permission (admin false) the state must be null, and with it the state must
        // be kept: isNull() is expected to equal !admin.
        EXPECT_EQ(w.Modulo().Viajes().value("ESTADO").isNull(), !admin);
        EXPECT_TRUE(w.Modulo().Viajes().isNull("CALIDADTRANSPORTISTA"));
        // Drops the unsaved state, so that the second round starts from the trip as stored and not
        // from what the first one left in its record.
        w.Modulo().CancelaViaje();
    }
}

// Works on the rating dialog alone, built over the record of an unsaved trip. It pins down the
// range from 0 to 5 and the difference between a rating of 0 and no rating.
TEST_F(VentanaViaje, LaValoracionSeBorraYNoPasaDeCinco)
{
    TfrmViajes w(sesion);
    ASSERT_TRUE(w.Nuevo(3));
    db::RecordSet& v = w.Modulo().Viajes();
    v.setValue("CALIDADTRANSPORTISTA", 2);
    trips::TFrmViajeCalidad d(v);
    EXPECT_EQ(d.valoracion->value(), 2);
    // A slider holds its value inside its range, so 9 becomes the upper end, 5. The record must
    // receive the corrected figure and not the one asked for.
    d.valoracion->setValue(9);
    EXPECT_EQ(v.asInt("CALIDADTRANSPORTISTA"), 5);
    // Zero is a rating like the others: the column holds 0 and is not null. Clearing takes the
    // delete button, which also brings back the text "Sin valorar".
    d.valoracion->setValue(0);
    EXPECT_FALSE(v.isNull("CALIDADTRANSPORTISTA"));
    d.eliminar->click();
    EXPECT_TRUE(v.isNull("CALIDADTRANSPORTISTA"));
    EXPECT_EQ(d.valor->text(), QStringLiteral("Sin valorar"));
}

// Changing the number by hand saves the trip at once under the new number. The test follows
// everything that refers to the trip by that number: its lines, stops and expenses, and the
// documents filed under the trip or under one of its incidents.
TEST_F(VentanaViaje, ElNumeroCambiadoAManoSeGuardaAlMomento)
{
    int ano = 0, codigo = 0;
    {
        TfrmViajes w(sesion);
        ASSERT_TRUE(w.Nuevo(3));
        rellenaViaje(w, QStringLiteral("Renumerada"));
        w.aceptar->click();
        ASSERT_EQ(w.result(), QDialog::Accepted);
        ano = int(w.Modulo().Viajes().asInt("ANO"));
        codigo = int(w.Modulo().Viajes().asInt("CODIGO"));
    }
    // Fifty above the highest number in use for the company, whatever the year, so the new number
    // cannot clash with an existing trip. A clash would bring in the renumbering tested elsewhere.
    const int nuevo = scalar("SELECT MAX(CODIGO) FROM VIAJES WHERE EMPRESA = 1").toInt() + 50;
    // A document of the trip, one of its incident and one of another trip's incident.
    const int incidencia = scalar(QStringLiteral("SELECT NUMEROLINEA FROM VIAJESINCIDENCIAS WHERE EMPRESA = 1 AND VIAJEANO = %1 AND VIAJECODIGO = %2")
                                      .arg(ano).arg(codigo)).toInt();
    // One statement serves the three documents, with the table of origin and the key as
    // parameters. The key parts are stored as text, hence the conversions with QString::number().
    // The fourth part is the incident's line number and is left empty for the document that
    // belongs to the trip itself.
    const QString sql = QStringLiteral("INSERT INTO DOCUMENTOS (EMPRESA, CODIGO, ORIGENTABLA, ORIGENID1, ORIGENID2, ORIGENID3, ORIGENID4, ORDEN, EXTENSION) "
                                       "VALUES (1, :D, :T, '1', :A, :C, :L, 1, '.pdf')");
    exec(sql, {{"D", 9001}, {"T", "viajes"}, {"A", QString::number(ano)}, {"C", QString::number(codigo)}, {"L", ""}});
    exec(sql, {{"D", 9002}, {"T", "viajesincidencias"}, {"A", QString::number(ano)}, {"C", QString::number(codigo)}, {"L", QString::number(incidencia)}});
    // The control case: same table, same year and same incident line, but the trip numbered one
    // higher. It must keep its key, so an update that matched on the incident line and forgot the
    // trip's number would be caught.
    exec(sql, {{"D", 9003}, {"T", "viajesincidencias"}, {"A", QString::number(ano)}, {"C", QString::number(codigo + 1)}, {"L", QString::number(incidencia)}});
    TfrmViajes w(sesion);
    ASSERT_TRUE(w.Modifica(ano, codigo));
    w.show();
    // The mouse event goes to a control of a window that really is on screen, so the test waits
    // until the window system has exposed it.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    QTest::mouseDClick(w.codigo, Qt::LeftButton);
    ASSERT_TRUE(w.codigoEdicion->isVisible());
    w.codigoEdicion->setText(QString::number(nuevo));
    // setText() does not announce the end of editing, so the signal is emitted by hand; it stands
    // for the user pressing Enter or leaving the field, and sets off the notice and the save.
    emit w.codigoEdicion->editingFinished();
    EXPECT_TRUE(dialogs.texts().join("|").contains(QStringLiteral("El viaje va a ser guardado para reflejar el cambio de código.")));
    // The save may finish after the signal has returned, so the event loop is run in short waits
    // until the window is accepted. The wait ends after 50 × 20 ms, about one second, and the next
    // assertion then reports the failure.
    for (int i = 0; i < 50 && w.result() != QDialog::Accepted; ++i) QTest::qWait(20);
    ASSERT_EQ(w.result(), QDialog::Accepted) << dialogs.texts().join(" | ").toStdString();
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM VIAJES WHERE EMPRESA = 1 AND ANO = %1 AND CODIGO = %2").arg(ano).arg(nuevo)).toInt(), 1);
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM VIAJES WHERE EMPRESA = 1 AND ANO = %1 AND CODIGO = %2").arg(ano).arg(codigo)).toInt(), 0);
    EXPECT_EQ(cuenta("VIAJESLINEAS", "ANO", "CODVIAJE", ano, nuevo), 1);
    EXPECT_EQ(cuenta("VIAJESPARADAS", "VIAJEANO", "VIAJECODIGO", ano, nuevo), 1);
    EXPECT_EQ(cuenta("VIAJESGASTOS", "VIAJEANO", "VIAJECODIGO", ano, nuevo), 1);
    EXPECT_EQ(cuenta("VIAJESLINEAS", "ANO", "CODVIAJE", ano, codigo), 0);
    auto claveDocumento = [&](int documento) {
        return scalar(QStringLiteral("SELECT ORIGENID2 || '/' || ORIGENID3 || '/' || COALESCE(ORIGENID4, '') FROM DOCUMENTOS "
                                     "WHERE EMPRESA = 1 AND CODIGO = %1").arg(documento)).toString();
    };
    EXPECT_EQ(claveDocumento(9001), QStringLiteral("%1/%2/").arg(ano).arg(nuevo));
    EXPECT_EQ(claveDocumento(9002), QStringLiteral("%1/%2/%3").arg(ano).arg(nuevo).arg(incidencia));
    EXPECT_EQ(claveDocumento(9003), QStringLiteral("%1/%2/%3").arg(ano).arg(codigo + 1).arg(incidencia));
}

// Lines and stops dragged into another order keep it once the trip is saved; the user's layout
// of the lines grid comes back in the next trip window.
TEST_F(VentanaViaje, LineasYParadasArrastradasYDisenoPorUsuario)
{
    // With internal security and a numbered user the grid's layout is kept in the database under
    // that user, which the count on USUARIOGRIDCONFIG checks later.
    sesion.ModoSeguridad = TModoSeguridad::msInterno;
    sesion.Usuario = 4;
    widgets::setPermissionSession(&sesion);
    // The permission session is a global pointer to the fixture's session, which dies with the
    // test. The local object clears it in its destructor, so this happens as well when an ASSERT
    // leaves the test early.
    struct Quita {
        ~Quita() { widgets::setPermissionSession(nullptr); }
    } quita;
    int ano = 0, codigo = 0;
    {
        TfrmViajes w(sesion);
        ASSERT_TRUE(w.Nuevo(3));
        w.Frame()->cliente->SetValue(QString::number(cliente));
        QStringList conceptos{QStringLiteral("Primera"), QStringLiteral("Segunda"), QStringLiteral("Tercera")};
        // The counter gives each new row the next text, and is set back to 0 before the stops so
        // that they receive the same three names. value() returns an empty text beyond the end of
        // the list instead of failing.
        int n = 0;
        w.ejecuta = [&](QDialog& d) {
            return acepta(d, [&](QDialog& d) {
                if (auto* l = qobject_cast<trips::TfrmViajeLinea*>(&d)) {
                    l->concepto->setPlainText(conceptos.value(n++));
                    l->cantidad->setText(QStringLiteral("1"));
                    l->precio->setText(QStringLiteral("10"));
                } else if (auto* p = qobject_cast<trips::TfrmViajeParada*>(&d)) {
                    p->nota->setPlainText(conceptos.value(n++));
                }
            });
        };
        for (int i = 0; i < 3; ++i) ASSERT_TRUE(w.AnadirLinea());
        n = 0;
        for (int i = 0; i < 3; ++i) ASSERT_TRUE(w.AnadirParada());
        auto* lineas = w.findChild<widgets::GridView*>(QStringLiteral("cxGridLineas"));
        auto* paradas = w.findChild<widgets::GridView*>(QStringLiteral("cxGridParadas"));
        // Both pointers are used without further checks below, so a grid whose object name has
        // changed must stop the test here.
        ASSERT_TRUE(lineas && paradas);
        // moveRow() takes the target position first and the origin second. From Primera, Segunda,
        // Tercera, bringing row 2 to position 0 gives Tercera, Primera, Segunda; for the stops,
        // taking row 0 to position 2 gives Segunda, Tercera, Primera.
        lineas->moveRow(0, 2);   // the third line first
        paradas->moveRow(2, 0);  // the first stop last
        lineas->setColumnHidden(lineas->columnOf(QStringLiteral("KILOMETROS")), true);
        w.aceptar->click();
        ASSERT_EQ(w.result(), QDialog::Accepted) << dialogs.texts().join(" | ").toStdString();
        ano = int(w.Modulo().Viajes().asInt("ANO"));
        codigo = int(w.Modulo().Viajes().asInt("CODIGO"));
    }
    const QVariantMap clave{{"A", ano}, {"C", codigo}};
    // The inner query sorts by the stored order and the outer one joins the texts, so one string
    // shows the sequence. Had dragging changed the grid alone, the query would still return
    // Primera,Segunda,Tercera.
    EXPECT_EQ(scalar(QStringLiteral("SELECT LIST(CAST(CONCEPTO AS VARCHAR(20)), ',') FROM (SELECT CONCEPTO FROM VIAJESLINEAS "
                                    "WHERE EMPRESA = 1 AND ANO = :A AND CODVIAJE = :C ORDER BY ORDEN, NUMEROLINEA)"), clave).toString(),
              QStringLiteral("Tercera,Primera,Segunda"));
    EXPECT_EQ(scalar(QStringLiteral("SELECT LIST(CAST(NOTA AS VARCHAR(20)), ',') FROM (SELECT NOTA FROM VIAJESPARADAS "
                                    "WHERE EMPRESA = 1 AND VIAJEANO = :A AND VIAJECODIGO = :C ORDER BY ORDEN, NUMEROLINEA)"), clave).toString(),
              QStringLiteral("Segunda,Tercera,Primera"));
    // One row per user and grid, named after the window and the grid. It is there although the
    // test did not ask for a save of the layout: hiding the column and closing the window were
    // enough.
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM USUARIOGRIDCONFIG WHERE USERID = 4 AND GRID = 'frmViajes.cxGridLineas'").toInt(), 1);

    TfrmViajes w(sesion);
    ASSERT_TRUE(w.Modifica(ano, codigo));
    auto* lineas = w.findChild<widgets::GridView*>(QStringLiteral("cxGridLineas"));
    auto* paradas = w.findChild<widgets::GridView*>(QStringLiteral("cxGridParadas"));
    EXPECT_TRUE(lineas->isColumnHidden(lineas->columnOf(QStringLiteral("KILOMETROS"))));
    EXPECT_FALSE(lineas->isColumnHidden(lineas->columnOf(QStringLiteral("CONCEPTO"))));
    EXPECT_EQ(lineas->cellValue(0, QStringLiteral("CONCEPTO")).toString(), QStringLiteral("Tercera"));
    EXPECT_EQ(paradas->cellValue(0, QStringLiteral("NOTA")).toString(), QStringLiteral("Segunda"));
    // Going back to the design shows KILOMETROS again, which the user had hidden, but leaves
    // NUMEROLINEA hidden, since that column is hidden in the design itself.
    lineas->restoreDefaultLayout();
    EXPECT_FALSE(lineas->isColumnHidden(lineas->columnOf(QStringLiteral("KILOMETROS"))));
    EXPECT_TRUE(lineas->isColumnHidden(lineas->columnOf(QStringLiteral("NUMEROLINEA"))));
}

// Without the economic permissions the totals, the amount columns and the line's valuation are
// not shown; with them they are.
TEST_F(VentanaViaje, LaInformacionEconomicaSoloConPermiso)
{
    for (const bool permitido : {true, false}) {
        SCOPED_TRACE(permitido);
        sesion.EstableceSeguridad(std::make_unique<SinPermisos>(
            permitido ? QStringList{}
                      : QStringList{"TransportesInfoEconomica2", "TransportesInfoEconomica3", "TransportesInfoEconomicaLineas"}));
        TfrmViajes w(sesion);
        ASSERT_TRUE(w.Nuevo(3));
        auto* totales = w.findChild<QWidget*>(QStringLiteral("pnlTotales"));
        ASSERT_TRUE(totales);
        // isHidden() is asked instead of isVisible() because the window is not shown in this test.
        // A child of an unshown window is never visible, whereas isHidden() tells whether the
        // control itself has been hidden.
        EXPECT_EQ(!totales->isHidden(), permitido);
        auto* lineas = w.findChild<widgets::GridView*>(QStringLiteral("cxGridLineas"));
        EXPECT_EQ(!lineas->isColumnHidden(lineas->columnOf(QStringLiteral("TOTALIMPORTE"))), permitido);
        EXPECT_FALSE(lineas->isColumnHidden(lineas->columnOf(QStringLiteral("CONCEPTO"))));
        auto* gastos = w.findChild<widgets::GridView*>(QStringLiteral("cxGridGastos"));
        EXPECT_EQ(!gastos->isColumnHidden(gastos->columnOf(QStringLiteral("PRECIO"))), permitido);
        int vistos = 0;
        // The handler looks at the line dialog and then rejects it, so no line is added. Since all
        // its checks sit inside a callback, the counter proves afterwards that the dialog was in
        // fact opened.
        w.ejecuta = [&](QDialog& d) {
            auto* l = qobject_cast<trips::TfrmViajeLinea*>(&d);
            EXPECT_EQ(!l->precio->isHidden(), permitido);
            EXPECT_EQ(!l->tipoTarifa->isHidden(), permitido);
            EXPECT_EQ(!l->precioTransportista->isHidden(), permitido);
            EXPECT_FALSE(l->concepto->isHidden());
            ++vistos;
            return int(QDialog::Rejected);
        };
        w.AnadirLinea();
        EXPECT_EQ(vistos, 1);
    }
}

// Mode 8: "Nueva" creates the loading or unloading company named as typed and puts it on the
// place; "Ver solo lugares de carga del cliente" limits the companies to the customer's.
TEST_F(VentanaViaje, TransporteCreaEmpresasYFiltraLasDelCliente)
{
    TfrmViajes w(sesion);
    ASSERT_TRUE(w.Nuevo(8));
    db::RecordSet& v = w.Modulo().Viajes();
    v.setValue("CODCLIENTE", cliente);
    QStringList nombres;
    w.ejecuta = [&](QDialog& d) {
        auto* e = qobject_cast<masterdata::TfrmEmpCargaDescarga*>(&d);
        // ASSERT macros return without a value and cannot be used in a function that returns int.
        // The expectation records the failure, and the explicit return on the next line avoids
        // using a null pointer.
        EXPECT_TRUE(e);
        if (!e) return int(QDialog::Rejected);
        nombres << e->nombre->text();
        e->aceptar->click();
        return e->result();
    };
    v.setValue("ORIGENEMPRESANOMBRE", QStringLiteral("Frutas Levante"));
    // The loading side is exercised through its button and the unloading side through the method,
    // whose argument true stands for unloading. The method returns the code of the company
    // created, needed below to link it to the customer.
    w.nuevaOrigen->click();
    v.setValue("DESTINOEMPRESANOMBRE", QStringLiteral("Mercamadrid"));
    const int destino = w.NuevaEmpresaCarga(true);
    EXPECT_GT(destino, 0);
    EXPECT_EQ(nombres, (QStringList{"Frutas Levante", "Mercamadrid"}));
    EXPECT_EQ(v.asString("ORIGENEMPRESANOMBRE"), QStringLiteral("Frutas Levante"));
    EXPECT_EQ(v.asString("DESTINOEMPRESANOMBRE"), QStringLiteral("Mercamadrid"));
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM EMPCARGADESCARGA WHERE EMPRESA = 1 AND NOMBRE IN ('Frutas Levante', 'Mercamadrid')").toInt(), 2);

    // A cancelled editor changes nothing.
    w.ejecuta = [](QDialog&) { return int(QDialog::Rejected); };
    // A cancelled editor gives 0, which is not a company code, and the name already on the trip
    // stays as it was.
    EXPECT_EQ(w.NuevaEmpresaCarga(false), 0);
    EXPECT_EQ(v.asString("ORIGENEMPRESANOMBRE"), QStringLiteral("Frutas Levante"));

    // Searches the list of companies offered to the window by name. It reads with valueAt(), which
    // takes the row as an argument, so the list's current row is not moved by the search.
    auto tiene = [&](const QString& nombre) {
        db::RecordSet& e = w.Modulo().EmpCargaDescarga();
        for (int i = 0; i < e.rowCount(); ++i)
            if (e.valueAt(i, e.fieldIndex(QStringLiteral("NOMBRE"))).toString() == nombre) return true;
        return false;
    };
    EXPECT_TRUE(tiene(QStringLiteral("Mercamadrid")));
    exec(QStringLiteral("INSERT INTO CLIENTEEMPRESADECARGA (EMPRESA, IDCLIENTE, IDEMPRESADECARGA) VALUES (1, :C, :E)"),
         {{"C", cliente}, {"E", destino}});
    // Ticking the box must reload the list at once: only Mercamadrid has been linked to the
    // customer, so Frutas Levante drops out, and clearing the box brings it back.
    w.verSoloCliente->setChecked(true);
    EXPECT_TRUE(tiene(QStringLiteral("Mercamadrid")));
    EXPECT_FALSE(tiene(QStringLiteral("Frutas Levante")));
    w.verSoloCliente->setChecked(false);
    EXPECT_TRUE(tiene(QStringLiteral("Frutas Levante")));
}

// An incident can be linked to invoices issued and invoices received. The test links one of each,
// tries the first a second time, saves, and then removes one in another window to see that the
// deletion reaches the database too.
TEST_F(VentanaViaje, LaIncidenciaRelacionaFacturasEmitidasYRecibidas)
{
    trips::FacturaElegida emitida{2026, QStringLiteral("A"), 15, 0, cliente, QStringLiteral("Cliente"), {}, {}};
    trips::FacturaElegida recibida{2026, QStringLiteral("PROV"), 301, 2, transportista, QStringLiteral("Proveedor"), {}, {}};
    // Replaces the two invoice searches with functions that return a fixed choice, so no search
    // window opens. They are installed globally for the program and hold references to the two
    // local invoices.
    trips::InstalaBuscaFacturas([&](TContextoSesion&, QWidget*) { return std::optional(emitida); },
                                [&](TContextoSesion&, QWidget*) { return std::optional(recibida); });
    // Removes the searches when the test ends, also after a failed ASSERT. It is declared after
    // the invoices and so destroyed before them, which means that the installed functions do not
    // outlive what they refer to.
    struct Quita {
        ~Quita() { trips::InstalaBuscaFacturas({}, {}); }
    } quita;
    TfrmViajes w(sesion);
    ASSERT_TRUE(w.Nuevo(3));
    int avisos = 0;
    w.ejecuta = [&](QDialog& d) {
        return acepta(d, [&](QDialog& d) {
            auto* i = qobject_cast<trips::TfrmViajeIncidencia*>(&d);
            i->concepto->setPlainText(QStringLiteral("Daños en la carga"));
            ASSERT_TRUE(i->emitida->isEnabled());
            i->emitida->click();
            i->recibida->click();
            // The number of messages is taken just before the third click, so the difference
            // counts what that click alone caused: one notice. The related invoices must stay at
            // two.
            const int antes = dialogs.texts().size();
            i->emitida->click();  // the same invoice again
            avisos = dialogs.texts().size() - antes;
            EXPECT_TRUE(dialogs.texts().last().contains(QStringLiteral("La factura seleccionada ya está relacionada en esta incidencia.")));
            EXPECT_EQ(i->facturas->model()->rowCount(), 2);
        });
    };
    ASSERT_TRUE(w.AnadirIncidencia());
    EXPECT_EQ(avisos, 1);
    w.aceptar->click();
    ASSERT_EQ(w.result(), QDialog::Accepted) << dialogs.texts().join(" | ").toStdString();
    const int ano = int(w.Modulo().Viajes().asInt("ANO"));
    const int codigo = int(w.Modulo().Viajes().asInt("CODIGO"));
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM VIAJESINCIDENCIASFACTURAS WHERE EMPRESA = 1 AND VIAJEANO = %1 AND VIAJECODIGO = %2 "
                                    "AND FACSERIE = 'A' AND FACNUMERO = 15").arg(ano).arg(codigo)).toInt(), 1);
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM VIAJESINCIDENCIASFACREC WHERE EMPRESA = 1 AND VIAJEANO = %1 AND VIAJECODIGO = %2 "
                                    "AND FACRECSERIE = 'PROV' AND FACRECNUMERO = 301").arg(ano).arg(codigo)).toInt(), 1);

    // Unlinked in the dialog and saved: gone.
    TfrmViajes v(sesion);
    ASSERT_TRUE(v.Modifica(ano, codigo));
    v.ejecuta = [&](QDialog& d) {
        return acepta(d, [&](QDialog& d) {
            auto* i = qobject_cast<trips::TfrmViajeIncidencia*>(&d);
            ASSERT_EQ(i->facturas->model()->rowCount(), 2);
            i->facturas->setCurrentIndex(i->facturas->model()->index(0, 0));
            // Unlinking asks for confirmation, so the Yes is queued before the call. The row to
            // remove is the grid's current one, chosen on the line above.
            dialogs.answer(idYes);
            EXPECT_TRUE(i->DesenlazaFactura());
        });
    };
    ASSERT_TRUE(v.ModificarIncidencia());
    v.aceptar->click();
    ASSERT_EQ(v.result(), QDialog::Accepted) << dialogs.texts().join(" | ").toStdString();
    // Adds the rows of both link tables; RDB$DATABASE is a Firebird system table with one row,
    // used to select an expression. Two links were saved and one was removed, so the sum must be 1
    // whichever of the two kinds stood in the first row.
    EXPECT_EQ(scalar(QStringLiteral("SELECT (SELECT COUNT(*) FROM VIAJESINCIDENCIASFACTURAS WHERE VIAJECODIGO = %1) + "
                                    "(SELECT COUNT(*) FROM VIAJESINCIDENCIASFACREC WHERE VIAJECODIGO = %1) FROM RDB$DATABASE").arg(codigo)).toInt(), 1);
}

// The line, the incident and the expense each carry their own carrier, plates and driver.
TEST_F(VentanaViaje, ConVariosTransportistasLaLineaLlevaElSuyo)
{
    const int otro = scalar("SELECT MAX(CODIGO) FROM TRANSPORTISTAS WHERE EMPRESA = 1").toInt();
    // The round with a single carrier is the control: the same dialogs must then hide the carrier,
    // plate and driver fields, because these belong to the trip as a whole.
    for (bool varios : {false, true}) {
        SCOPED_TRACE(varios);
        TfrmViajes w(sesion);
        w.show();
        ASSERT_TRUE(w.Nuevo(3));
        w.Modulo().Viajes().setValue("TRANSPORTISTASVARIOS", varios ? 1 : 0);
        QList<bool> visibles;
        w.ejecuta = [&](QDialog& d) {
            return acepta(d, [&](QDialog& d) {
                // The dialog is shown because the checks use isVisible(), which needs the dialog
                // and its panels on screen. The hook replaces the modal run, so nobody else shows
                // it.
                d.show();
                if (auto* l = qobject_cast<trips::TfrmViajeLinea*>(&d)) {
                    visibles << l->transportista->isVisible();
                    l->concepto->setPlainText(QStringLiteral("Tramo"));
                    l->precio->setText(QStringLiteral("80"));
                    if (varios) {
                        l->transportista->SetValue(QString::number(otro));
                        l->vehiculoMatricula->setText(QStringLiteral("1234BCD"));
                    }
                } else if (auto* i = qobject_cast<trips::TfrmViajeIncidencia*>(&d)) {
                    // The fields are joined with &&, so one missing field turns the round with
                    // several carriers to false. In the single-carrier round the same expression
                    // is false as soon as one of them is hidden.
                    visibles << (i->transportista->isVisible() && i->vehiculoMatricula->isVisible() && i->conductor->isVisible());
                    i->concepto->setPlainText(QStringLiteral("Pinchazo"));
                    if (varios) {
                        i->transportista->SetValue(QString::number(otro));
                        i->remolqueMatricula->setText(QStringLiteral("R-9876"));
                    }
                } else if (auto* g = qobject_cast<trips::TfrmViajeGasto*>(&d)) {
                    visibles << (g->vehiculoMatricula->isVisible() && g->remolqueMatricula->isVisible() && g->conductor->isVisible());
                    g->concepto->setText(QStringLiteral("Gasoil"));
                    if (varios) g->vehiculoMatricula->setText(QStringLiteral("5678FGH"));
                }
            });
        };
        ASSERT_TRUE(w.AnadirLinea()) << dialogs.texts().join(" | ").toStdString();
        ASSERT_TRUE(w.AnadirIncidencia()) << dialogs.texts().join(" | ").toStdString();
        ASSERT_TRUE(w.AnadirGasto()) << dialogs.texts().join(" | ").toStdString();
        // One entry per dialog, in the order in which they were opened: line, incident, expense.
        // The comparison also fails if a dialog opened twice or not at all, since the lists would
        // then differ in length.
        EXPECT_EQ(visibles, (QList<bool>{varios, varios, varios}));
        w.aceptar->click();
        ASSERT_EQ(w.result(), QDialog::Accepted) << dialogs.texts().join(" | ").toStdString();
        const int codigo = int(w.Modulo().Viajes().asInt("CODIGO"));
        const QVariant t = scalar(QStringLiteral("SELECT TRANSPORTISTA FROM VIAJESLINEAS WHERE EMPRESA = 1 AND CODVIAJE = %1").arg(codigo));
        if (varios) {
            EXPECT_EQ(t.toInt(), otro);
            EXPECT_EQ(scalar(QStringLiteral("SELECT VEHICULOMATRICULA FROM VIAJESLINEAS WHERE EMPRESA = 1 AND CODVIAJE = %1").arg(codigo)).toString(),
                      QStringLiteral("1234BCD"));
            // Joins the carrier's code and the trailer's plate, so both are checked with one
            // query. If either were null the joined value would be null and the comparison would
            // fail.
            EXPECT_EQ(scalar(QStringLiteral("SELECT TRANSPORTISTA || ' ' || REMOLQUEMATRICULA FROM VIAJESINCIDENCIAS WHERE EMPRESA = 1 "
                                            "AND VIAJECODIGO = %1").arg(codigo)).toString(),
                      QStringLiteral("%1 R-9876").arg(otro));
            EXPECT_EQ(scalar(QStringLiteral("SELECT VEHICULOMATRICULA FROM VIAJESGASTOS WHERE EMPRESA = 1 AND VIAJECODIGO = %1").arg(codigo)).toString(),
                      QStringLiteral("5678FGH"));
        }
    }
}

// A plain TEST, as the calculation needs neither database nor window. It has a suite name of its
// own because googletest does not allow TEST and TEST_F to share one.
TEST(VentanaViajeValores, ImporteDeUnGasto)
{
    struct Caso {
        const char* cantidad;
        const char* precio;
        int decimales;
        const char* importe;
    };
    // The product is rounded to the decimals given: 3 × 12.3456 = 37.0368 becomes 37.04 with two
    // and stays whole with four. Halves go away from zero on both sides: -1 × 0.005 gives -0.01,
    // and 0.125 gives 0.13.
    for (const Caso& c : {Caso{"3", "12.3456", 2, "37.04"}, Caso{"3", "12.3456", 4, "37.0368"}, Caso{"-1", "0.005", 2, "-0.01"},
                          Caso{"1", "0.125", 2, "0.13"}}) {
        SCOPED_TRACE(c.importe);
        EXPECT_EQ(trips::ImporteGasto(*Currency::parse(c.cantidad), *Currency::parse(c.precio), c.decimales), *Currency::parse(c.importe));
    }
}

// Saves a picture of a filled trip window. Apart from the saves succeeding nothing about the
// picture's contents is asserted; it is there to be looked at.
TEST_F(VentanaViaje, FotoDeLaVentanaDelViaje)
{
    TfrmViajes w(sesion);
    ASSERT_TRUE(w.Nuevo(1));
    w.Frame()->contenedor->setText(QStringLiteral("MSKU1234565"));
    rellenaViaje(w, QStringLiteral("Valencia - Madrid, contenedor 40'"));
    w.aceptar->click();
    ASSERT_EQ(w.result(), QDialog::Accepted);
    const int ano = int(w.Modulo().Viajes().asInt("ANO"));
    const int codigo = int(w.Modulo().Viajes().asInt("CODIGO"));
    // The picture is taken of a second window that loads the saved trip, so it shows the window as
    // a user finds it on opening an existing trip.
    TfrmViajes v(sesion);
    ASSERT_TRUE(v.Modifica(ano, codigo));
    v.Paginas()->setCurrentIndex(0);
    v.resize(1100, 720);
    v.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&v));
    // Exposure means that the window has reached the screen, not that its contents have finished
    // painting. The short wait runs the event loop so that pending layout and paint events are
    // handled before the grab.
    QTest::qWait(100);
    const QImage foto = v.grab().toImage();
    // The picture replaces the one in the documentation only when the environment variable is set.
    // An ordinary run writes to the temporary directory and leaves the source tree unchanged.
    const QString salida = qEnvironmentVariableIsSet("VELMORA_UPDATE_SCREENSHOTS")
                               ? QStringLiteral(VELMORA_SOURCE_DIR "/docs/screenshots/viaje.png")
                               : QDir::temp().filePath(QStringLiteral("viaje.png"));
    // QImage::save() does not create directories, so the target's directory is made first;
    // mkpath() also succeeds when it is already there.
    QDir().mkpath(QFileInfo(salida).absolutePath());
    EXPECT_TRUE(foto.save(salida));
    v.cancelar->click();
}


// Picks the first row a search dialog finds for a code, as a double click does.
template <class Busqueda>
int eligePorCodigo(Busqueda& b, int codigo)
{
    // The first entry of the combo is taken as the search by code, and the text typed is the code
    // itself. Both must be set before Buscar() runs the search.
    b.buscarPor->setCurrentIndex(0);
    b.texto->setText(QString::number(codigo));
    b.Buscar();
    // A search that found nothing, or a grid that has no model yet, leaves an invalid index. The
    // function then reports a failure and returns Rejected, so the calling window behaves as if
    // the user had closed the search.
    const QModelIndex primera = b.rejilla->model() ? b.rejilla->model()->index(0, 0) : QModelIndex();
    EXPECT_TRUE(primera.isValid());
    if (!primera.isValid()) return int(QDialog::Rejected);
    b.rejilla->setCurrentIndex(primera);
    // Emitting the grid's signal has the same effect as the user's double click: the search window
    // stores the row and closes itself, and its result is what the caller receives.
    emit b.rejilla->doubleClicked(primera);
    return b.result();
}

// The line's carrier and driver come from their search windows; the currency totals show with
// the company's symbol only when invoices use a currency.
TEST_F(VentanaViaje, LineaBuscaTransportistaYConductorYMuestraDivisa)
{
    const int otroTransportista = scalar("SELECT MAX(CODIGO) FROM TRANSPORTISTAS WHERE EMPRESA = 1").toInt();
    const int conductor = scalar("SELECT MAX(CODIGO) FROM CONDUCTORES WHERE EMPRESA = 1").toInt();
    ASSERT_GT(conductor, 0);
    for (const bool usaDivisa : {false, true}) {
        SCOPED_TRACE(usaDivisa);
        // The symbol is set in both rounds and only the use of a currency changes. This separates
        // the two things checked in the dialog: the labels carry the symbol either way, while the
        // panel is hidden unless the currency is in use.
        ajusta([&](TAjustesEmpresa& e) {
            e.FacturaUsarDivisa = usaDivisa;
            e.FacturaSimboloDivisa = QStringLiteral("US$");
        });
        int ano = 0, codigo = 0;
        {
            TfrmViajes w(sesion);
            ASSERT_TRUE(w.Nuevo(3));
            // The trip is marked as having several carriers so that the line has a carrier and
            // driver of its own to look for and to save.
            w.Modulo().Viajes().setValue("TRANSPORTISTASVARIOS", 1);
            QStringList buscados;
            w.ejecuta = [&](QDialog& d) {
                auto* l = qobject_cast<trips::TfrmViajeLinea*>(&d);
                EXPECT_TRUE(l);
                if (!l) return int(QDialog::Rejected);
                EXPECT_EQ(!l->pnlDivisa->isHidden(), usaDivisa);
                EXPECT_EQ(l->simboloDivisa->text(), QStringLiteral("US$"));
                EXPECT_EQ(l->simboloDivisaTransportista->text(), QStringLiteral("US$"));
                // The line dialog has a hook of its own for the windows it opens, separate from
                // the trip window's. It answers the carrier and driver searches by their type and
                // notes their titles in the order in which they appear.
                l->ejecuta = [&](QDialog& b) {
                    buscados << b.windowTitle();
                    if (auto* t = qobject_cast<masterdata::TfrmTransportistasBusqueda*>(&b)) return eligePorCodigo(*t, otroTransportista);
                    if (auto* c = qobject_cast<masterdata::TfrmConductoresBusqueda*>(&b)) return eligePorCodigo(*c, conductor);
                    return int(QDialog::Rejected);
                };
                emit l->transportista->ButtonClick();
                emit l->conductor->ButtonClick();
                // A search closed without a choice keeps the line's value.
                l->ejecuta = [](QDialog&) { return int(QDialog::Rejected); };
                EXPECT_FALSE(l->BuscaTransportista());
                EXPECT_FALSE(l->BuscaConductor());
                l->concepto->setPlainText(QStringLiteral("Porte con divisa"));
                // Quantity and prices are entered before the two exchange rates, and the end of
                // editing is signalled after each, so the totals are recalculated step by step as
                // when a user goes through the fields.
                for (const auto& [e, texto] : {std::pair{l->cantidad, "1"}, std::pair{l->precio, "100"}, std::pair{l->precioTransportista, "80"},
                                               std::pair{l->cambioDivisa, "1,125"}, std::pair{l->cambioDivisaTransportista, "0,9025"}}) {
                    e->setText(QString::fromLatin1(texto));
                    emit e->editingFinished();
                }
                // The totals in the currency follow the rates typed (the rates are not stored).
                EXPECT_FALSE(l->totalDivisa->text().isEmpty());
                EXPECT_FALSE(l->totalTransportistaDivisa->text().isEmpty());
                l->aceptar->click();
                return l->result();
            };
            ASSERT_TRUE(w.AnadirLinea()) << dialogs.texts().join(" | ").toStdString();
            EXPECT_EQ(buscados, (QStringList{"Buscar transportista", "Buscar conductor"}));
            w.aceptar->click();
            ASSERT_EQ(w.result(), QDialog::Accepted) << dialogs.texts().join(" | ").toStdString();
            ano = int(w.Modulo().Viajes().asInt("ANO"));
            codigo = int(w.Modulo().Viajes().asInt("CODIGO"));
        }
        const QVariantMap clave{{"A", ano}, {"C", codigo}};
        // The common tail of the queries is kept in one place. The columns read must hold the
        // codes chosen in the searches and not be emptied by the two that were closed without a
        // choice.
        const QString donde = QStringLiteral(" FROM VIAJESLINEAS WHERE EMPRESA = 1 AND ANO = :A AND CODVIAJE = :C");
        EXPECT_EQ(scalar("SELECT TRANSPORTISTA" + donde, clave).toInt(), otroTransportista);
        EXPECT_EQ(scalar("SELECT CONDUCTOR" + donde, clave).toInt(), conductor);
    }
}

// "Usuarios:" shows only under per-user or per-branch visibility, the owner editable only when
// the company allows it; Delete clears the user, shared user and state.
TEST_F(VentanaViaje, UsuariosSegunVisibilidadYSuprBorra)
{
    const int propio = scalar("SELECT MIN(USERID) FROM SEGURIDADUSERS").toInt();
    const int otro = scalar("SELECT MAX(USERID) FROM SEGURIDADUSERS").toInt();
    // The name expected in the label is the full name, or the login name for a user without one.
    const QString nombre = scalar(QStringLiteral("SELECT COALESCE(FULLNAME, LOGINNAME) FROM SEGURIDADUSERS WHERE USERID = %1").arg(propio)).toString();
    ASSERT_GT(propio, 0);
    // What is expected to show for one combination of settings. The user combo and the plain name
    // label replace each other: with usuarios true one of the two is shown, and with it false
    // neither is.
    struct Caso {
        TModoSeguridadViajes modo;
        bool modificarUsuario, usuarios, combo;
    };
    // In open mode nothing shows even though changing the owner is allowed, so the visibility mode
    // decides first. The two per-user rows differ only in the permission to change the owner,
    // which swaps the plain name for the combo.
    for (const Caso& c : {Caso{TModoSeguridadViajes::mvAbierto, true, false, false}, Caso{TModoSeguridadViajes::mvUsuario, false, true, false},
                          Caso{TModoSeguridadViajes::mvUsuario, true, true, true}, Caso{TModoSeguridadViajes::mvDelegacion, true, true, true}}) {
        // Joins mode and flag into one number for the failure message; the last digit is 1 when
        // the owner may be changed.
        SCOPED_TRACE(int(c.modo) * 10 + c.modificarUsuario);
        sesion.ModoViajes = c.modo;
        sesion.Usuario = propio;
        ajusta([&](TAjustesEmpresa& e) { e.EmpresaViajeModificarUsuario = c.modificarUsuario; });
        TfrmViajes w(sesion);
        ASSERT_TRUE(w.Nuevo(3)) << dialogs.texts().join(" | ").toStdString();
        db::RecordSet& v = w.Modulo().Viajes();
        v.setValue("USUARIO", propio);
        EXPECT_EQ(!w.etiquetaUsuarios->isHidden(), c.usuarios);
        EXPECT_EQ(!w.usuarioCompartido->isHidden(), c.usuarios);
        EXPECT_EQ(!w.usuario->isHidden(), c.combo);
        EXPECT_EQ(!w.usuarioNombre->isHidden(), c.usuarios && !c.combo);
        EXPECT_EQ(w.usuarioNombre->text(), nombre);
    }
    sesion.ModoViajes = TModoSeguridadViajes::mvAbierto;
    TfrmViajes w(sesion);
    ASSERT_TRUE(w.Nuevo(3));
    db::RecordSet& v = w.Modulo().Viajes();
    const int estado = scalar("SELECT MIN(CODIGO) FROM TRANSPESTADO").toInt();
    v.setValue("USUARIO", propio);
    v.setValue("USUARIOCOMPARTIDO", otro);
    // Without a state in the demo data the column stays null, and the check on the state after
    // Delete then passes without having cleared anything.
    if (estado > 0) v.setValue("ESTADO", estado);
    for (const auto& [combo, campo] : {std::pair{w.usuario, "USUARIO"}, std::pair{w.usuarioCompartido, "USUARIOCOMPARTIDO"},
                                       std::pair{w.estado, "ESTADO"}}) {
        SCOPED_TRACE(campo);
        // The key goes to the combo itself, and the result is read from the record, so the
        // deletion must have reached the data and not just emptied the display.
        QTest::keyClick(combo, Qt::Key_Delete);
        EXPECT_TRUE(v.isNull(QString::fromLatin1(campo)));
    }
}

// The total-tax label and the lines' rate column take the name of the trip's tax type, else the
// company's, and show that type's total.
TEST_F(VentanaViaje, EtiquetasDeImpuestoDelTipoDelViaje)
{
    // UPDATE OR INSERT with MATCHING overwrites the name of an existing type or adds a missing
    // one, so the test does not depend on which types the demo data contains.
    exec("UPDATE OR INSERT INTO TIPOIMPUESTO (CODIGO, NOMBRE) VALUES (2, 'IGIC') MATCHING (CODIGO)");
    exec("UPDATE OR INSERT INTO TIPOIMPUESTO (CODIGO, NOMBRE) VALUES (3, 'IPSI') MATCHING (CODIGO)");
    struct Caso {
        QVariant tipoViaje;
        int tipoEmpresa;
        QString etiqueta;
        const char* campo;
        QString columna;
    };
    // The four steps of the choice: a known type on the trip wins over the company's; an unknown
    // one, 99, or none at all falls back to the company's, 3; and when the company's is unknown
    // too, 98, the label is plain IVA with its own total.
    for (const Caso& c : {Caso{2, 3, "IGIC", "TOTALIMPUESTO2", "IGIC %"}, Caso{99, 3, "IPSI", "TOTALIMPUESTO3", "IPSI %"},
                          Caso{QVariant(), 3, "IPSI", "TOTALIMPUESTO3", "IPSI %"}, Caso{99, 98, "IVA", "IVATOTAL", QString()}}) {
        SCOPED_TRACE(c.etiqueta.toStdString() + " " + c.campo);
        ajusta([&](TAjustesEmpresa& e) { e.TipoImpuesto = c.tipoEmpresa; });
        TfrmViajes w(sesion);
        ASSERT_TRUE(w.Nuevo(3));
        db::RecordSet& v = w.Modulo().Viajes();
        // The three totals are deliberately different, so the figure shown tells which column was
        // read: 22.22 can only come from type 2 and 33.33 from type 3.
        v.setValue("TIPOIMPUESTO1", c.tipoViaje);
        v.setValue("IVATOTAL", 11.11);
        v.setValue("TOTALIMPUESTO2", 22.22);
        v.setValue("TOTALIMPUESTO3", 33.33);
        w.RefrescaEtiquetasImpuesto();
        EXPECT_EQ(w.etiquetaImpuesto->text(), c.etiqueta + ":");
        EXPECT_EQ(w.totalImpuesto->text(), FormateaImporte(v.asCurrency(QString::fromLatin1(c.campo)), 2));
        auto* lineas = w.findChild<widgets::GridView*>(QStringLiteral("cxGridLineas"));
        // The last case carries no column title, and the heading of the rate column is not checked
        // for it.
        if (!c.columna.isEmpty())
            EXPECT_EQ(lineas->model()->headerData(lineas->columnOf(QStringLiteral("TIPOIVA")), Qt::Horizontal).toString(), c.columna);
    }
}

} // namespace

// Each mode's frame shows its own fields with their captions and leaves out the others.
TEST_F(VentanaViaje, CadaMarcoMuestraLosCamposDeSuModo)
{
    // Turns on the optional fields, so that the lists below can include them. A field in the
    // absent list is therefore missing because of the mode and not because the company has it
    // switched off.
    ajusta([](TAjustesEmpresa& e) {
        e.EmpresaViajeUsarOrder2Cliente = true;
        e.EmpresaViajeDelegacionCliente = true;
        e.EmpresaViajeProcedenciaIntermediario = true;
        e.EmpresaViajeRutas = true;
        e.EmpresaViajeKmInicioFin = true;
    });
    // The first list holds fields that the frame must offer, with their exact captions; the second
    // holds columns for which Control() must return null, meaning that the frame has no such
    // editor at all, as opposed to a hidden one.
    struct Caso {
        int modo;
        QList<std::pair<const char*, const char*>> campos;  // column and caption
        QStringList ausentes;
    };
    const QList<Caso> casos = {
        {1,
         {{"CODCLIENTE", "Cliente:"}, {"CLIENTEDELEGACION", "Deleg.:"}, {"ORDERCLIENTE", "Orden cliente:"}, {"CODCONDUCTOR", "Conductor:"},
          {"COMISIONTRANSPORTISTA", "Comisión transportista:"}, {"COMISIONCONDUCTOR", "Comisión del conductor:"},
          {"USARDESCUENTOENCONDUCTOR", "Dto."}, {"FECHAESTIMADACARGA", "Fecha:"}, {"POBDESCARGA", "Carga/Descarga:"},
          {"ENTREGUESE", "Entréguese:"}, {"ADMITASE", "Admítase:"}, {"CONTENEDORTIPO", "Tipo:"}, {"MERCANCIAPESO", "Kg.:"},
          {"PRECINTO", "Precinto:"}, {"OBSERVACIONESGENERALES", "Observaciones:"}},
         {"TRANSPORTISTASVARIOS", "MOVIMIENTOTIPO", "ORDER2CLIENTE", "FECHAESTIMADAENTREGA"}},
        {2,
         {{"MOVIMIENTOTIPO", "Movimiento:"}, {"DELEGACION", "Delegación:"}, {"PROCEDENCIA", "Procedencia:"},
          {"INTERMEDIARIO", "Intermediario:"}, {"ORDER2CLIENTE", "Ref.:"}, {"CLICONTACTO", "Contacto:"},
          {"CLICONTACTOEMAIL", "E-mail:"}, {"TRANSPORTISTASVARIOS", "Varios"}, {"COMISIONTRANSPORTISTA", "Importe trans.:"},
          {"TRANSCONTACTOEMAIL", "E-mail:"}, {"COMISIONCONDUCTOR", "Importe cond.:"}, {"CONTENEDORITEMNUMBER", "Contenedor"},
          {"CONTENEDORTIPO", "Tipo de contenedor"}, {"PRECINTOADMISION", "Precintos entrega/admisión"}, {"OELOCATORCODE", "Entréguese:"},
          {"OALOCATORCODE", "Admítase:"}, {"FECHAESTIMADAENTREGA", "Descarga:"}, {"REFERENCIACARGA", "Ref. carga:"},
          {"BUQUEDESTINO", "Destino:"}, {"NUMEROESCALA", "Escala:"}, {"TRANSITARIOCODIGO", "Transitario:"}, {"BOOKING", "Booking:"},
          {"NAVIERA", "Naviera:"}, {"CONTAINERPROVIDERREFERENCE", "Ref. prov.:"}, {"BLNUMBER", "B/L:"}, {"BULTOSNUM", "Bultos:"},
          {"MERCANCIADESCRIPCION", "Mercancia:"}, {"MERCANCIAVOLUMEN", "Volumen:"}, {"MERCANCIAPESO", "Carga:"},
          {"PESOCONTENEDORTARA", "Tara:"}, {"PESOCONTENEDORTOTAL", "Bruto:"}, {"PESOCONJUNTO", "Peso total:"},
          {"TEMPERATURAMAXIMO", "Temp.:"}, {"ISLSP", "LSP"}, {"TRANSPORTECEDIDO", "Cedido"}, {"ENGANCHE", "Enganche"},
          {"CUBACONTENEDOR", "Cuba"}},
         {"RUTA", "KMINICIO", "PALETS", "MERCANCIAADR"}},
        {3,
         {{"ORDER2CLIENTE", "Ref.:"}, {"MOVIMIENTOTIPO", "Movimiento:"}, {"RUTA", "Ruta:"}, {"TRANSPORTISTASVARIOS", "Varios"},
          {"VEHICULOTIPO", "Tipo:"}, {"FECHAESTIMADACARGA", "Recogida:"}, {"POBDESCARGA", "Entrega:"}, {"MERCANCIAMETROS", "Metros:"},
          {"PALETS", "Palets:"}, {"INTERCAMBIOPALETS", "Intercambio"}, {"KMINICIO", "Km. inicio:"}, {"KMFIN", "Fin:"},
          {"KMVACIO", "Vacío:"}},
         {"CONTENEDOR", "NAVIERA", "CLICONTACTO", "MERCANCIAADR"}},
        {6,
         {{"ORDER2CLIENTE", "Ref.:"}, {"RUTA", "Ruta:"}, {"DELEGACION", "Delegación:"}, {"HORASCONDUCTOR", "Horas:"},
          {"TIPOHORAS", "Horas:"}, {"DIETASTIPO", "Dietas:"}, {"DIETASIMPORTE2", "Dietas 2:"}, {"COMISIONCONDUCTOR", "Importe cond.:"},
          {"INTERCAMBIOPALETS", "Intercambio palets"}, {"OBSERVACIONESTRANSPORTISTA", "Transportista"}, {"KMINICIO", "Km.:"},
          {"KMFIN", "F.:"}, {"KMVACIO", "V.:"}, {"TARIFACPORIGEN", "Tarificar por C. P. origen"}, {"REMITENTE", "Remitente:"},
          {"ORIGENEMPRESANOMBRE", "Empresa:"}, {"ORIGENEMPRESANIF", "NIF/CIF:"}, {"ORIGENEMPRESADIRECCION", "Dirección:"},
          {"ORIGENCODIGOPOSTAL", "C. P.:"}, {"POBCARGA", "Localidad:"}, {"ORIGENPAISCODIGO", "País:"},
          {"FECHAESTIMADACARGA", "Fecha y hora:"}, {"ORIGENHORARIO", "Horario:"}, {"REFERENCIACARGA", "Ref. carga cliente:"},
          {"CONSIGNATARIO", "Consignatario:"}, {"DESTINOPROVINCIA", "Provincia:"}, {"POBDESCARGA", "Localidad:"},
          {"REFERENCIAENTREGA", "Ref. desc. cliente:"}},
         {"CONTENEDOR", "MOVIMIENTOTIPO", "VEHICULOTIPO", "MERCANCIAMETROS"}},
        {7,
         {{"CLICONTACTO", "Contacto:"}, {"TRANSPORTISTASVARIOS", "Varios transportistas"}, {"TRANSCONTACTO", "Contacto:"},
          {"VEHICULOTIPO", "Tipo:"}, {"MERCANCIAADR", "ADR"}, {"INTERCAMBIOPALETS", "Intercambio palets"},
          {"OBSERVACIONESGENERALES", "Observaciones internas:"}, {"OBSERVACIONESTRANSPORTISTA", "Observaciones para el transportista:"}},
         {"CODCONDUCTOR", "USARDESCUENTOENTRANSPORTISTA", "COMISIONCONDUCTOR", "MOVIMIENTOTIPO"}},
        {8,
         {{"DELEGACION", "Delegación:"}, {"COMISIONTRANSPORTISTA", "Imp.:"}, {"FECHAESTIMADACARGA", "Fecha recogida:"},
          {"FECHAESTIMADAENTREGA", "Fecha entrega:"}, {"MERCANCIAMETROS", "Metros:"}, {"OBSERVACIONESGENERALES", "Observaciones:"}},
         {"CODCONDUCTOR", "TRANSPORTISTASVARIOS", "POBCARGA", "POBDESCARGA", "MOVIMIENTOTIPO"}},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.modo);
        TfrmViajes w(sesion);
        ASSERT_TRUE(w.Nuevo(c.modo));
        for (const auto& [campo, etiqueta] : c.campos) {
            EXPECT_NE(w.Frame()->Control(campo), nullptr) << campo;
            EXPECT_EQ(w.Frame()->Etiqueta(campo), QString::fromUtf8(etiqueta)) << campo;
        }
        // Absent columns are checked by name, so a field added to one mode's frame by mistake is
        // noticed if the column is listed here. Columns in neither list are not checked.
        for (const QString& campo : c.ausentes) EXPECT_EQ(w.Frame()->Control(campo), nullptr) << campo.toStdString();
        // The computed commissions are never typed.
        EXPECT_FALSE(w.Frame()->Control("COMISIONTRANSPORTISTA")->isEnabled());
        w.cancelar->click();
    }

    // Modes 3, 4 and 5 share a frame: goods from 4 on, remarks only in 5.
    for (const auto& [modo, mercancia, observaciones] : {std::tuple{3, false, false}, std::tuple{4, true, false}, std::tuple{5, true, true}}) {
        SCOPED_TRACE(modo);
        TfrmViajes w(sesion);
        ASSERT_TRUE(w.Nuevo(modo));
        // The panels exist in each of these modes and are merely hidden. isHidden() is used
        // because the window has not been shown.
        EXPECT_EQ(!w.Frame()->panelMercancia->isHidden(), mercancia);
        EXPECT_EQ(!w.Frame()->panelObservaciones->isHidden(), observaciones);
        w.cancelar->click();
    }

    // What is typed in the new fields is saved: a port haulage with its ship, container body and dates.
    int ano = 0, codigo = 0;
    {
        TfrmViajes w(sesion);
        ASSERT_TRUE(w.Nuevo(2));
        w.Frame()->cliente->SetValue(QString::number(cliente));
        // Control() returns a plain widget for a column name, so the test converts it to the
        // editor it expects. The end of editing is signalled on the next line because setText()
        // does not send it.
        qobject_cast<QLineEdit*>(w.Frame()->Control("BUQUE"))->setText(QStringLiteral("MSC Aurora"));
        qobject_cast<QLineEdit*>(w.Frame()->Control("BUQUE"))->editingFinished();
        // This box stores a text and not a flag: once ticked, the column reads 'CUBA' in the query
        // below, while the ISLSP box beside it is stored as 1.
        qobject_cast<QCheckBox*>(w.Frame()->Control("CUBACONTENEDOR"))->click();
        qobject_cast<QCheckBox*>(w.Frame()->Control("ISLSP"))->click();
        auto* carga = qobject_cast<QDateTimeEdit*>(w.Frame()->Control("FECHAESTIMADACARGA"));
        ASSERT_NE(carga, nullptr);
        // The date comes from the application's clock, and so does the one compared after saving,
        // so the test does not depend on the day it is run.
        carga->setDateTime(QDateTime(reloj::hoy(), QTime(9, 15)));
        carga->editingFinished();
        // The admission details in their own small window, straight into the trip.
        QString titulo;
        // The frame opens its small windows through its own hook, not through the trip window's.
        // The handler finds the editor by its column name, fills it and presses the first button
        // of the window.
        w.Frame()->ejecuta = [&titulo](QDialog& d) {
            titulo = d.windowTitle();
            auto* nif = d.findChild<QLineEdit*>(QStringLiteral("ADMITASENIF"));
            EXPECT_NE(nif, nullptr);
            if (nif) nif->setText(QStringLiteral("B12345678"));
            d.findChild<QPushButton*>()->click();
            return d.result();
        };
        w.Frame()->findChild<QPushButton*>(QStringLiteral("btnADMITASE"))->click();
        EXPECT_EQ(titulo, QStringLiteral("Admítase"));
        // Checked before the trip is accepted: closing the small window has already put the value
        // into the trip's record. The query further down then shows that it was saved with the
        // rest.
        EXPECT_EQ(w.Modulo().Viajes().asString("ADMITASENIF"), QStringLiteral("B12345678"));
        w.aceptar->click();
        ASSERT_EQ(w.result(), QDialog::Accepted) << dialogs.texts().join(" | ").toStdString();
        ano = int(w.Modulo().Viajes().asInt("ANO"));
        codigo = int(w.Modulo().Viajes().asInt("CODIGO"));
    }
    const QVariantMap clave{{"A", ano}, {"C", codigo}};
    EXPECT_EQ(scalar("SELECT BUQUE FROM VIAJES WHERE EMPRESA = 1 AND ANO = :A AND CODIGO = :C", clave).toString(), QStringLiteral("MSC Aurora"));
    EXPECT_EQ(scalar("SELECT CUBACONTENEDOR FROM VIAJES WHERE EMPRESA = 1 AND ANO = :A AND CODIGO = :C", clave).toString(), QStringLiteral("CUBA"));
    EXPECT_EQ(scalar("SELECT ADMITASENIF FROM VIAJES WHERE EMPRESA = 1 AND ANO = :A AND CODIGO = :C", clave).toString(), QStringLiteral("B12345678"));
    EXPECT_EQ(scalar("SELECT ISLSP FROM VIAJES WHERE EMPRESA = 1 AND ANO = :A AND CODIGO = :C", clave).toInt(), 1);
    EXPECT_EQ(scalar("SELECT FECHAESTIMADACARGA FROM VIAJES WHERE EMPRESA = 1 AND ANO = :A AND CODIGO = :C", clave).toDateTime(),
              QDateTime(reloj::hoy(), QTime(9, 15)));

    // Mode 7 keeps one reference even when the company uses two.
    TfrmViajes w(sesion);
    ASSERT_TRUE(w.Nuevo(7));
    EXPECT_EQ(w.Frame()->Control("ORDER2CLIENTE"), nullptr);
    w.cancelar->click();
}

// The invoiced locks only disable: the customer side and the common fields when the customer
// was invoiced, the carrier's fields stay; "Varios" takes the carrier side away from the header.
TEST_F(VentanaViaje, LosMarcosBloqueanLoFacturadoYLosVariosTransportistas)
{
    // Changes on invoiced trips are forbidden with no permission to lift the ban, and vehicle
    // plates are typed, so VEHICULOMATRICULA is a field in use whose enabling can be checked.
    ajusta([](TAjustesEmpresa& e) {
        e.EmpresaViajePermitirCambioFacturado = 0;
        e.EmpresaViajePermisoModificarPrecios.clear();
        e.EmpresaViajeMatriculaTexto = true;
    });
    int ano = 0, codigo = 0;
    {
        TfrmViajes w(sesion);
        ASSERT_TRUE(w.Nuevo(2));
        rellenaViaje(w, QStringLiteral("Puerto - Almacén"));
        w.aceptar->click();
        ASSERT_EQ(w.result(), QDialog::Accepted);
        ano = int(w.Modulo().Viajes().asInt("ANO"));
        codigo = int(w.Modulo().Viajes().asInt("CODIGO"));
    }
    // Fields that an invoice to the customer must lock: the customer's own and those common to
    // both sides. They are checked as a group in each of the situations below.
    const QStringList clienteYComun{"CODCLIENTE", "ORDERCLIENTE", "MOVIMIENTOTIPO", "BUQUE", "CONTENEDOR", "POBCARGA", "PESOCONJUNTO"};
    // Hides the fixture's member of the same name, which is the carrier's code, for the rest of
    // this test. rellenaViaje is a method of the fixture and goes on using the member.
    const QStringList transportista{"CODTRANSPORTISTA", "CODCONDUCTOR", "VEHICULOMATRICULA", "REMOLQUEMATRICULA"};
    // Open to changes: "Varios" ticked leaves the carrier to the lines; unticked gives it back.
    {
        TfrmViajes w(sesion);
        ASSERT_TRUE(w.Modifica(ano, codigo));
        for (const QString& c : clienteYComun + transportista) EXPECT_TRUE(w.Frame()->Control(c)->isEnabled()) << c.toStdString();
        // Never-locked fields stay usable.
        EXPECT_TRUE(w.Frame()->Control("CLICONTACTO")->isEnabled());
        // The first click ticks the box: the trip's carrier, driver and plates are disabled, since
        // they now belong to the lines, while the box itself stays enabled so that the choice can
        // be undone.
        w.Frame()->varios->click();
        EXPECT_EQ(w.Modulo().Viajes().asInt("TRANSPORTISTASVARIOS"), 1);
        EXPECT_TRUE(w.Frame()->varios->isEnabled());
        for (const QString& c : transportista) EXPECT_FALSE(w.Frame()->Control(c)->isEnabled()) << c.toStdString();
        EXPECT_TRUE(w.Frame()->Control("CODCLIENTE")->isEnabled());
        // "The lines' carrier data will be lost": yes.
        dialogs.answer(idYes);
        w.Frame()->varios->click();
        EXPECT_EQ(w.Modulo().Viajes().asInt("TRANSPORTISTASVARIOS"), 0);
        for (const QString& c : transportista) EXPECT_TRUE(w.Frame()->Control(c)->isEnabled()) << c.toStdString();
        w.cancelar->click();
    }
    // Invoiced to the customer only.
    exec(QStringLiteral("UPDATE VIAJESLINEAS SET FACTURAANO = :A, FACTURASERIE = 'A', FACTURANUMERO = 7 WHERE EMPRESA = 1 AND ANO = :A AND CODVIAJE = :C"),
         {{"A", ano}, {"C", codigo}});
    // The summary text of invoices on the trip is filled in as well as the key on the line, so the
    // trip looks invoiced from both places. The received invoices are left empty, which keeps the
    // carrier's side open.
    exec(QStringLiteral("UPDATE VIAJES SET FACTURAS = 'A-7' WHERE EMPRESA = 1 AND ANO = :A AND CODIGO = :C"), {{"A", ano}, {"C", codigo}});
    {
        TfrmViajes w(sesion);
        ASSERT_TRUE(w.Modifica(ano, codigo));
        for (const QString& c : clienteYComun) EXPECT_FALSE(w.Frame()->Control(c)->isEnabled()) << c.toStdString();
        for (const QString& c : transportista) EXPECT_TRUE(w.Frame()->Control(c)->isEnabled()) << c.toStdString();
        EXPECT_TRUE(w.Frame()->Control("CLICONTACTO")->isEnabled());
        // Neither the box nor the several-carriers control moves any control now.
        w.Frame()->varios->click();
        // The click still changes the stored value. What must not move is the enabling: the
        // carrier's fields stay open and the customer's stay locked, where in the uninvoiced trip
        // above the same click closed the carrier's fields.
        EXPECT_EQ(w.Modulo().Viajes().asInt("TRANSPORTISTASVARIOS"), 1);
        for (const QString& c : transportista) EXPECT_TRUE(w.Frame()->Control(c)->isEnabled()) << c.toStdString();
        for (const QString& c : clienteYComun) EXPECT_FALSE(w.Frame()->Control(c)->isEnabled()) << c.toStdString();
        w.cancelar->click();
    }
    // With a received invoice the ticked box is locked too.
    exec(QStringLiteral("UPDATE VIAJES SET TRANSPORTISTASVARIOS = 1, FACTURASRECIBIDAS = 'R-3' WHERE EMPRESA = 1 AND ANO = :A AND CODIGO = :C"), {{"A", ano}, {"C", codigo}});
    {
        TfrmViajes w(sesion);
        ASSERT_TRUE(w.Modifica(ano, codigo));
        EXPECT_FALSE(w.Frame()->varios->isEnabled());
        for (const QString& c : transportista) EXPECT_FALSE(w.Frame()->Control(c)->isEnabled()) << c.toStdString();
        w.cancelar->click();
    }
}

// The plates are picked from the carrier's vehicles and trailers, or typed, as the company says.
TEST_F(VentanaViaje, MatriculasDeListaOTecleadasSegunLaEmpresa)
{
    // The loop runs the modes under both settings. For each plate the frame holds two controls, a
    // list of codes and a text field, and the setting decides which of them is hidden. Mode 6 is
    // not among the modes tried.
    for (const bool tecleadas : {false, true}) {
        SCOPED_TRACE(tecleadas);
        ajusta([tecleadas](TAjustesEmpresa& e) {
            e.EmpresaViajeMatriculaTexto = tecleadas;
            e.EmpresaViajeRemolqueTexto = tecleadas;
            e.EmpresaViajeRemolquePropietario = false;
        });
        for (const int modo : {1, 2, 3, 7, 8}) {
            SCOPED_TRACE(modo);
            TfrmViajes w(sesion);
            ASSERT_TRUE(w.Nuevo(modo));
            trips::TFrameViajeModo* f = w.Frame();
            // Exactly one of each pair shows.
            EXPECT_EQ(f->Control("VEHICULOMATRICULA")->isHidden(), !tecleadas);
            EXPECT_EQ(f->Control("VEHICULOADMISIONCODIGO")->isHidden(), tecleadas);
            EXPECT_EQ(f->Control("REMOLQUEMATRICULA")->isHidden(), !tecleadas);
            EXPECT_EQ(f->Control("REMOLQUE")->isHidden(), tecleadas);
            w.cancelar->click();
        }
    }
    // Picked from the lists: the vehicle and the trailer of the trip's carrier.
    ajusta([](TAjustesEmpresa& e) {
        e.EmpresaViajeMatriculaTexto = false;
        e.EmpresaViajeRemolqueTexto = false;
    });
    int ano = 0, codigo = 0, camion = 0, remolque = 0;
    {
        TfrmViajes w(sesion);
        ASSERT_TRUE(w.Nuevo(3));
        w.Frame()->transportista->SetValue(QString::number(transportista));
        // Refreshes the lists that depend on other fields, so that vehicles and trailers are those
        // of the carrier just chosen before their first rows are read.
        widgets::updateLookups(&w);
        db::RecordSet& vehiculos = w.Modulo().Vehiculos();
        db::RecordSet& remolques = w.Modulo().Remolques();
        ASSERT_TRUE(vehiculos.isOpen() && !vehiculos.isEmpty());
        ASSERT_TRUE(remolques.isOpen() && !remolques.isEmpty());
        // The first row of each list is used, and its code is kept in a local variable because the
        // lists' current row may move afterwards.
        vehiculos.moveTo(0);
        remolques.moveTo(0);
        camion = int(vehiculos.asInt("CODIGO"));
        remolque = int(remolques.asInt("CODIGO"));
        // Asks the database whose vehicle it is. Merely finding rows in the list would not show
        // that it had been limited to the trip's carrier.
        EXPECT_EQ(scalar("SELECT CODTRANSPORTISTA FROM VEHICULOS WHERE EMPRESA = 1 AND CODIGO = :V", {{"V", camion}}).toInt(), transportista);
        w.Frame()->vehiculo->SetValue(QString::number(camion));
        w.Frame()->remolque->SetValue(QString::number(remolque));
        w.aceptar->click();
        ASSERT_EQ(w.result(), QDialog::Accepted) << dialogs.texts().join(" | ").toStdString();
        ano = int(w.Modulo().Viajes().asInt("ANO"));
        codigo = int(w.Modulo().Viajes().asInt("CODIGO"));
    }
    const QVariantMap clave{{"A", ano}, {"C", codigo}};
    EXPECT_EQ(scalar("SELECT VEHICULOADMISIONCODIGO FROM VIAJES WHERE EMPRESA = 1 AND ANO = :A AND CODIGO = :C", clave).toInt(), camion);
    EXPECT_EQ(scalar("SELECT REMOLQUE FROM VIAJES WHERE EMPRESA = 1 AND ANO = :A AND CODIGO = :C", clave).toInt(), remolque);
    {
        TfrmViajes w(sesion);
        ASSERT_TRUE(w.Modifica(ano, codigo));
        EXPECT_EQ(w.Frame()->vehiculo->Value(), QString::number(camion));
        EXPECT_EQ(w.Frame()->remolque->Value(), QString::number(remolque));
        w.cancelar->click();
    }
    // Typed: a plate of no vehicle is kept as typed.
    ajusta([](TAjustesEmpresa& e) {
        e.EmpresaViajeMatriculaTexto = true;
        e.EmpresaViajeRemolqueTexto = true;
    });
    {
        TfrmViajes w(sesion);
        ASSERT_TRUE(w.Modifica(ano, codigo));
        // The plate is one that no trailer is expected to have. With typed plates the text must be
        // kept as it stands and not looked up and emptied when nothing matches.
        w.Frame()->remolqueMatricula->setText(QStringLiteral("R0000ZZZ"));
        w.Frame()->remolqueMatricula->editingFinished();
        w.aceptar->click();
        ASSERT_EQ(w.result(), QDialog::Accepted) << dialogs.texts().join(" | ").toStdString();
    }
    EXPECT_EQ(scalar("SELECT REMOLQUEMATRICULA FROM VIAJES WHERE EMPRESA = 1 AND ANO = :A AND CODIGO = :C", clave).toString(),
              QStringLiteral("R0000ZZZ"));
}

// "Registro" lists the trip's audit log with the user's name, only the chosen days when
// filtered, and exports it.
TEST_F(VentanaViaje, RegistroMuestraElHistorialDelViaje)
{
    // The log's triggers stamp each change with the database's clock: the filter by date is tried
    // against that day.
    reloj::suelta();
    // A log database beside the test database, as the company's log path would name it.
    db::ConnectionParams log = database.params();
    // The log lives in a database file of its own. Copying the test database's parameters keeps
    // its user, password and server, and only the path and the dialect are changed.
    log.path = database.dir() + QStringLiteral("/LOG.FDB");
    log.dialect = 3;
    db::Connection::createDatabase(log);
    {
        // The tables of the log are created through a connection of their own, closed before any
        // trip is saved, because afterwards the triggers write to that file from the main
        // database.
        db::Connection c;
        c.open(log);
        db::ScriptRunner::run(c, TDMEmpresa::ScriptBaseDatosRegistro());
        c.close();
    }
    // Turns on logging for the table of trips. Without an active entry here the list of changes
    // checked below would depend on what the demo data has switched on.
    exec(QStringLiteral("UPDATE OR INSERT INTO LOGTABLAS (CODIGO, TABLA, ACTIVADA) VALUES (11, 'Viajes', 1) MATCHING (CODIGO)"));
    exec(QStringLiteral("UPDATE OR INSERT INTO SEGURIDADUSERS (USERID, LOGINNAME, FULLNAME) VALUES (40, 'ana', 'Ana Pérez') MATCHING (USERID)"));
    {
        // The triggers learn the log's path, the mode and the user from context variables of the
        // Firebird session. These belong to the connection and outlast the transaction, so setting
        // them once covers the windows that use the same connection later.
        db::Transaction t(database.connection());
        db::Query q(t, QStringLiteral("SELECT RDB$SET_CONTEXT('USER_SESSION', 'LOGBD', CAST(:B AS VARCHAR(255))), "
                                      "RDB$SET_CONTEXT('USER_SESSION', 'LOGMODE', '2'), "
                                      "RDB$SET_CONTEXT('USER_SESSION', 'NOMBREUSUARIO', '40') FROM RDB$DATABASE"));
        q.bind("B", log.path).execute();
        // The variables are set by functions in the select list, so the row has to be fetched for
        // them to be evaluated.
        ASSERT_TRUE(q.next());
        q.close();
        t.commit();
    }
    int ano = 0, codigo = 0;
    {
        TfrmViajes w(sesion);
        ASSERT_TRUE(w.Nuevo(3));
        rellenaViaje(w, QStringLiteral("Registro"));
        w.aceptar->click();
        ASSERT_EQ(w.result(), QDialog::Accepted);
        ano = int(w.Modulo().Viajes().asInt("ANO"));
        codigo = int(w.Modulo().Viajes().asInt("CODIGO"));
    }
    {
        TfrmViajes w(sesion);
        ASSERT_TRUE(w.Modifica(ano, codigo));
        // Changing the town of an existing trip gives the log its second entry for POBCARGA, an
        // update from Valencia to Sagunto after the insertion with Valencia.
        pobCarga(w)->setText(QStringLiteral("Sagunto"));
        pobCarga(w)->editingFinished();
        w.aceptar->click();
        ASSERT_EQ(w.result(), QDialog::Accepted);
    }
    // Another trip's changes are not listed.
    {
        TfrmViajes w(sesion);
        ASSERT_TRUE(w.Nuevo(3));
        rellenaViaje(w, QStringLiteral("Otro"));
        w.aceptar->click();
        ASSERT_EQ(w.result(), QDialog::Accepted);
    }

    TfrmViajes w(sesion);
    ASSERT_TRUE(w.Modifica(ano, codigo));
    QStringList pestanas;
    for (int i = 0; i < w.Paginas()->count(); ++i) pestanas << w.Paginas()->tabText(i);
    EXPECT_TRUE(pestanas.contains(QStringLiteral("Registro")));
    w.btnRefrescarRegistro->click();
    widgets::GridView* g = w.GridRegistro();
    db::RecordSet& r = w.Modulo().LogDetallado();
    ASSERT_TRUE(r.isOpen());
    QStringList cambios;
    // Collects the changes of one column as operation, old value, new value and user name. The
    // insertion gives "I:>Valencia:Ana Pérez", with nothing before the arrow because there was no
    // earlier value.
    for (int i = 0; i < r.rowCount(); ++i) {
        r.moveTo(i);
        if (r.asString("COLUMN_NAME") == QLatin1String("POBCARGA"))
            cambios << r.asString("OPERATION") + ":" + r.asString("OLD_VALUE") + ">" + r.asString("NEW_VALUE") + ":" + r.asString("NOMBRE");
    }
    // The other trip was saved with the loading town Valencia too, so a third entry here would
    // mean that the list is not limited to this trip. The name shows that user 40 has been
    // resolved to its full name.
    EXPECT_EQ(cambios, (QStringList{"I:>Valencia:Ana Pérez", "U:Valencia>Sagunto:Ana Pérez"}));
    EXPECT_EQ(g->model()->rowCount(), r.rowCount());
    // Gathers the headings of the columns on show, in the model's order. The list compared below
    // is thus what the user sees without touching the layout.
    QStringList visibles;
    for (int c = 0; c < g->model()->columnCount(); ++c)
        if (!g->isColumnHidden(c)) visibles << g->model()->headerData(c, Qt::Horizontal).toString();
    EXPECT_EQ(visibles, (QStringList{"Campo", "Valor anterior", "Valor nuevo", "Tabla", "Operación", "Fecha y hora", "Dirección cliente",
                                     "Usuario"}));
    const int todas = r.rowCount();
    EXPECT_GT(todas, 2);

    // Filtered by date: yesterday shows nothing, today everything.
    w.filtrarFecha->setChecked(true);
    // With both limits on yesterday nothing is left, as the changes were logged today. Moving the
    // upper limit to today brings them all back, which shows that the last day is included.
    w.registroDesde->setDate(reloj::hoy().addDays(-1));
    w.registroHasta->setDate(reloj::hoy().addDays(-1));
    w.RefrescaRegistro();
    EXPECT_EQ(r.rowCount(), 0);
    w.registroHasta->setDate(reloj::hoy());
    w.RefrescaRegistro();
    EXPECT_EQ(r.rowCount(), todas);
    // With the filter off the dates must be ignored. They are set to yesterday again on purpose:
    // had the dates still been applied, the list would be empty.
    w.filtrarFecha->setChecked(false);
    w.registroHasta->setDate(reloj::hoy().addDays(-1));
    w.RefrescaRegistro();
    EXPECT_EQ(r.rowCount(), todas);

    const QString salida = database.dir() + QStringLiteral("/log-viaje.xlsx");
    // Queues the path that the file dialog will return, so the export runs without a user. The
    // test then looks at the size of the file and not at its contents.
    dialogs.files.push_back(salida);
    EXPECT_TRUE(w.ExportaRegistro());
    EXPECT_GT(QFileInfo(salida).size(), 0);
    w.cancelar->click();
}

namespace {

// Picks the customer of that code in the customer search.
int eligeCliente(masterdata::TfrmClienteBusqueda& b, int codigo)
{
    b.buscarPor->setCurrentIndex(0);
    b.busqueda->setText(QString::number(codigo));
    b.Buscar();
    // A search can bring more rows than the one wanted, so the rows shown are compared with the
    // exact code before one is chosen. If none matches nothing is chosen, and the result stays
    // that of a window closed without a choice.
    for (int i = 0; i < b.grid->shownRowCount(); ++i)
        if (b.grid->cellValue(i, QStringLiteral("CODIGO")).toInt() == codigo) b.Elige(i);
    return b.result();
}

} // namespace

// The frame's record buttons open the customer, carrier and driver windows on the trip's ones
// (an open one is brought forward), and the lookups' search buttons write the chosen code.
TEST_F(VentanaViaje, ElMarcoAbreFichasYBusquedasDeClienteTransportistaYConductor)
{
    const int otroCliente = scalar("SELECT MAX(CODIGO) FROM CLIENTES WHERE EMPRESA = 1").toInt();
    const int otroTransportista = scalar("SELECT MAX(CODIGO) FROM TRANSPORTISTAS WHERE EMPRESA = 1").toInt();
    const int conductor = scalar("SELECT MAX(CODIGO) FROM CONDUCTORES WHERE EMPRESA = 1").toInt();
    ASSERT_GT(conductor, 0);
    TfrmViajes w(sesion);
    ASSERT_TRUE(w.Nuevo(3));
    trips::TFrameViajeModo* f = w.Frame();
    db::RecordSet& v = w.Modulo().Viajes();
    // Nothing to show while the columns are empty.
    EXPECT_FALSE(f->AbreFichaCliente());
    EXPECT_FALSE(f->AbreFichaTransportista());
    EXPECT_FALSE(f->AbreFichaConductor());
    for (const char* k : {"frmCliente", "frmTransportista", "frmConductor"}) EXPECT_FALSE(widgets::openWindow(QString::fromLatin1(k)));

    // A search closed without a choice keeps the column.
    f->ejecuta = [](QDialog&) { return int(QDialog::Rejected); };
    EXPECT_FALSE(f->BuscaCliente());
    EXPECT_TRUE(v.isNull("CODCLIENTE"));
    QStringList buscados;
    // One handler answers the three searches by their type. The titles are noted so that the test
    // can tell that each button opened its own search and that they came in the order of the
    // clicks.
    f->ejecuta = [&](QDialog& b) {
        buscados << b.windowTitle();
        if (auto* c = qobject_cast<masterdata::TfrmClienteBusqueda*>(&b)) return eligeCliente(*c, otroCliente);
        if (auto* t = qobject_cast<masterdata::TfrmTransportistasBusqueda*>(&b)) return eligePorCodigo(*t, otroTransportista);
        if (auto* c = qobject_cast<masterdata::TfrmConductoresBusqueda*>(&b)) return eligePorCodigo(*c, conductor);
        return int(QDialog::Rejected);
    };
    emit f->cliente->ButtonClick();
    emit f->transportista->ButtonClick();
    emit f->conductor->ButtonClick();
    EXPECT_EQ(buscados, (QStringList{"Buscar cliente", "Buscar transportista", "Buscar conductor"}));
    // The three buttons write straight into the trip's record: no field is left and nothing is
    // saved between the click and these checks.
    EXPECT_EQ(v.asInt("CODCLIENTE"), otroCliente);
    EXPECT_EQ(v.asInt("CODTRANSPORTISTA"), otroTransportista);
    EXPECT_EQ(v.asInt("CODCONDUCTOR"), conductor);

    f->btnFichaCliente->click();
    // The record windows are not modal and are found in the register of open windows by name.
    // QPointer turns null if the window destroys itself, so the deletions at the end cannot touch
    // a window that is already gone.
    QPointer<masterdata::TfrmCliente> fc = qobject_cast<masterdata::TfrmCliente*>(widgets::openWindow("frmCliente"));
    ASSERT_TRUE(fc);
    EXPECT_EQ(fc->Modulo().Cliente().asInt("CODIGO"), otroCliente);
    f->btnFichaTransportista->click();
    QPointer<masterdata::TfrmTransportista> ft = qobject_cast<masterdata::TfrmTransportista*>(widgets::openWindow("frmTransportista"));
    ASSERT_TRUE(ft);
    EXPECT_EQ(ft->Modulo().Transportista().asInt("CODIGO"), otroTransportista);
    f->btnFichaConductor->click();
    QPointer<masterdata::TfrmConductor> fd = qobject_cast<masterdata::TfrmConductor*>(widgets::openWindow("frmConductor"));
    ASSERT_TRUE(fd);
    EXPECT_EQ(fd->Modulo().Conductor().asInt("CODIGO"), conductor);

    // A second click brings the open window forward; the carrier's says so.
    EXPECT_FALSE(f->AbreFichaCliente());
    EXPECT_FALSE(f->AbreFichaConductor());
    EXPECT_FALSE(f->AbreFichaTransportista());
    ASSERT_FALSE(dialogs.shown.isEmpty());
    EXPECT_EQ(dialogs.shown.last().text, QStringLiteral("Ya tenía abierta una ficha de transportista, que es la mostrada."));
    EXPECT_EQ(widgets::openWindow("frmCliente"), fc.data());
    // The windows opened from the frame are destroyed by hand, before the fixture's session and
    // database go away with them still open. Deleting a null pointer does nothing, should one have
    // closed by itself.
    delete fc.data();
    delete ft.data();
    delete fd.data();
    w.cancelar->click();
}

// Mode 6: the customer copied as loading and unloading place (asking before overwriting one) and
// new loading companies named as typed.
TEST_F(VentanaViaje, LugaresDelModo6CopianClienteYCreanEmpresasYClientes)
{
    ajusta([](TAjustesEmpresa& e) { e.EmpresaViajeLineaRemitente = true; });
    // The customer receives a known value in each field that is copied, so every column of the
    // place can be compared with a text that is known to come from here.
    exec(QStringLiteral("UPDATE CLIENTES SET NIF = 'B46000001', TIPOVIA = 'C/', DIRECCION = 'Mayor', NUMERO = 7, PUERTA = 3, "
                        "CODPOSTAL = '46001', LOCALIDAD = 'Valencia', PROVINCIA = 'Valencia', PAISCODIGO = 'ES', "
                        "TELEFONO = '960000000' WHERE CODIGO = :C"),
         {{"C", cliente}});
    const QString nombreCliente = scalar(QStringLiteral("SELECT FIRST 1 NOMBRE FROM CLIENTES WHERE CODIGO = :C"), {{"C", cliente}}).toString();
    TfrmViajes w(sesion);
    ASSERT_TRUE(w.Nuevo(6));
    trips::TFrameViajeModo* f = w.Frame();
    db::RecordSet& v = w.Modulo().Viajes();
    f->cliente->SetValue(QString::number(cliente));
    // Passes the value chosen in the lookup to the trip's record at once, as leaving the field
    // would. The copy below works from the record's customer, so the next line makes sure that it
    // has arrived.
    f->cliente->UpdateRecord();
    ASSERT_EQ(v.asInt("CODCLIENTE"), cliente);

    // An empty loading place is filled without asking.
    v.setValue("ORIGENHORARIO", QStringLiteral("8-14"));
    // The opening hours and the branch are filled in although the place counts as empty. A
    // customer has neither, so the copy must clear them; otherwise data of another place would
    // stay beside the customer's address.
    v.setValue("ORIGENEMPRESADELEGACION", QStringLiteral("Puerto"));
    const int antes = int(dialogs.shown.size());
    // The argument false means the loading side and true the unloading one. The number of dialogs
    // before and after must be equal, since there is nothing worth asking about.
    EXPECT_TRUE(f->CopiaClienteLugar(false));
    EXPECT_EQ(int(dialogs.shown.size()), antes);
    EXPECT_EQ(v.asString("ORIGENEMPRESANOMBRE"), nombreCliente);
    EXPECT_EQ(v.asString("ORIGENEMPRESANIF"), QStringLiteral("B46000001"));
    EXPECT_EQ(v.asString("ORIGENEMPRESATIPOVIA"), QStringLiteral("C/"));
    EXPECT_EQ(v.asInt("ORIGENEMPRESANUMERO"), 7);
    EXPECT_EQ(v.asInt("ORIGENEMPRESAPUERTA"), 3);
    EXPECT_TRUE(v.asString("ORIGENEMPRESADIRECCION").contains(QStringLiteral("Mayor")));
    EXPECT_EQ(v.asString("ORIGENCODIGOPOSTAL"), QStringLiteral("46001"));
    EXPECT_EQ(v.asString("POBCARGA"), QStringLiteral("Valencia"));
    EXPECT_EQ(v.asString("ORIGENPROVINCIA"), QStringLiteral("Valencia"));
    EXPECT_EQ(v.asString("ORIGENPAISCODIGO"), QStringLiteral("ES"));
    EXPECT_EQ(v.asString("ORIGENEMPRESATELEFONO"), QStringLiteral("960000000"));
    EXPECT_TRUE(v.isNull("ORIGENHORARIO"));
    EXPECT_TRUE(v.isNull("ORIGENEMPRESADELEGACION"));

    // Only a town on the unloading side: asked, No by default leaves it.
    v.setValue("POBDESCARGA", QStringLiteral("Madrid"));
    // The answer No leaves the place untouched and the method returns false. The question is asked
    // because of the town alone: no company name had been entered on the unloading side.
    dialogs.answer(idNo);
    EXPECT_FALSE(f->CopiaClienteLugar(true));
    ASSERT_FALSE(dialogs.shown.isEmpty());
    EXPECT_EQ(dialogs.shown.last().text, QStringLiteral("¿Desea sobreescribir los datos de la descarga por los del cliente?"));
    // The second button, No, is the default, so pressing Enter without reading does not overwrite
    // the place.
    EXPECT_EQ(dialogs.shown.last().defaultButton(), 2);
    EXPECT_EQ(v.asString("POBDESCARGA"), QStringLiteral("Madrid"));
    EXPECT_TRUE(v.isNull("DESTINOEMPRESANOMBRE"));
    dialogs.answer(idYes);
    // The same copy through its button, this time confirmed. The customer's town replaces Madrid,
    // which shows that a filled field is overwritten and not just the empty ones completed.
    w.findChild<QPushButton*>(QStringLiteral("btnCopiarClienteDescarga"))->click();
    EXPECT_EQ(v.asString("DESTINOEMPRESANOMBRE"), nombreCliente);
    EXPECT_EQ(v.asString("POBDESCARGA"), QStringLiteral("Valencia"));

    // A new loading company named as typed goes into the place; a cancelled one changes nothing.
    QStringList nombres;
    f->ejecuta = [&](QDialog& d) {
        auto* e = qobject_cast<masterdata::TfrmEmpCargaDescarga*>(&d);
        EXPECT_TRUE(e);
        if (!e) return int(QDialog::Rejected);
        nombres << e->nombre->text();
        // The editor opens with the name typed on the trip, "Almacenes", and the user completes it
        // there. The trip must take the name finally saved and not the one it passed in.
        e->nombre->setText(QStringLiteral("Almacenes Turia"));
        e->aceptar->click();
        return e->result();
    };
    v.setValue("ORIGENEMPRESANOMBRE", QStringLiteral("Almacenes"));
    w.findChild<QPushButton*>(QStringLiteral("btnNuevaEmpresaCarga"))->click();
    EXPECT_EQ(nombres, QStringList{"Almacenes"});
    EXPECT_EQ(v.asString("ORIGENEMPRESANOMBRE"), QStringLiteral("Almacenes Turia"));
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM EMPCARGADESCARGA WHERE NOMBRE = 'Almacenes Turia'").toInt(), 1);
    f->ejecuta = [](QDialog&) { return int(QDialog::Rejected); };
    EXPECT_EQ(f->NuevaEmpresaLugar(true), 0);
    EXPECT_EQ(v.asString("DESTINOEMPRESANOMBRE"), nombreCliente);

    w.cancelar->click();
}

// The branch and route combos drop their list down on a key, not on Enter.
TEST_F(VentanaViaje, RutaYDelegacionDespleganAlTeclear)
{
    ajusta([](TAjustesEmpresa& e) { e.EmpresaViajeRutas = true; });
    for (const int modo : {3, 6}) {
        SCOPED_TRACE(modo);
        TfrmViajes w(sesion);
        ASSERT_TRUE(w.Nuevo(modo));
        // A combo's list can drop down only when the combo is on screen, so the window is shown
        // before the keys are sent.
        w.show();
        for (const char* campo : {"RUTA", "DELEGACION"}) {
            SCOPED_TRACE(campo);
            auto* c = qobject_cast<QComboBox*>(w.Frame()->Control(QString::fromLatin1(campo)));
            ASSERT_TRUE(c);
            // Enter is tried first, while the list is closed. In the opposite order the list would
            // already be open and its visibility would prove nothing about Enter.
            QTest::keyClick(c, Qt::Key_Return);
            EXPECT_FALSE(c->view()->isVisible());
            QTest::keyClick(c, Qt::Key_A);
            EXPECT_TRUE(c->view()->isVisible());
            // Closes the list again, so that the next combo starts without an open popup.
            c->hidePopup();
        }
        w.cancelar->click();
    }
}

namespace {

// The caption an editor named after its column is shown with (a check box's own text).
QString etiquetaDe(QWidget* ventana, const QString& campo)
{
    // Missing editors and missing captions give marker texts in angle brackets instead of a null
    // or an empty text, so a failed comparison says which of the two was missing.
    QWidget* e = ventana->findChild<QWidget*>(campo);
    if (!e) return QStringLiteral("<sin editor>");
    if (auto* c = qobject_cast<QCheckBox*>(e)) return c->text();
    // A caption belongs to the form layout that holds the editor, and a dialog can have several.
    // labelForField() returns null for an editor that is not in that layout, so the loop goes on
    // until one of them answers.
    for (QFormLayout* f : ventana->findChildren<QFormLayout*>())
        if (auto* l = qobject_cast<QLabel*>(f->labelForField(e))) return l->text();
    return QStringLiteral("<sin etiqueta>");
}

using Campos = QList<std::pair<const char*, const char*>>;

// Column names and captions that each dialog must show. The columns are the object names of the
// editors, so renaming an editor means changing its entry here as well.
const Campos kParada{{"ALMACENCODIGO", "Almacén:"}, {"ALMACENCODPOSTAL", "Cód. postal:"}, {"ALMACENLOCALIDAD", "Localidad:"},
                     {"FECHAESTIMADA", "Fecha estimada:"}, {"NOTA", "Observaciones:"}};
const Campos kIncidencia{{"FECHA", "Fecha:"},          {"RESUELTA", "Incidencia resuelta"}, {"TIPO", "Tipo:"},
                         {"TRANSPORTISTA", "Transportista:"}, {"VEHICULOMATRICULA", "Vehículo:"}, {"REMOLQUEMATRICULA", "Remolque:"},
                         {"CONDUCTOR", "Conductor:"},  {"CONCEPTO", "Concepto:"},          {"IMPORTE", "Importe:"},
                         {"OBSERVACIONES", "Observaciones:"}};
const Campos kGasto{{"FECHA", "Fecha:"},         {"TIPOGASTO", "Tipo:"},       {"VEHICULOMATRICULA", "Vehículo:"},
                    {"REMOLQUEMATRICULA", "Remolque:"}, {"CONDUCTOR", "Conductor:"}, {"CONCEPTO", "Concepto:"},
                    {"CANTIDAD", "Cantidad:"},   {"PRECIO", "Precio:"},        {"IMPORTE", "Importe:"},
                    {"TIPOIVA", "% IVA:"},       {"SUPLIDOS", "Suplido"},      {"OBSERVACIONES", "Observaciones:"}};
// The totals panel: editable percentages and types, the brackets, the sums and the invoices strip.
const Campos kTotales{
    {"SEGUROMINIMO", "Seguro mín.:"}, {"SEGUROPORCENTAJE", "Seguro %:"}, {"DESCUENTO", "Dto.:"}, {"IRPF", "IRPF:"}, {"RE", "R.E.:"},
    {"INCREMENTOESPECIAL1TIPO", "Incr. especial 1:"}, {"INCREMENTOESPECIAL2TIPO", "Incr. especial 2:"},
    {"INCREMENTOESPECIAL1PORCENTAJE", "% cliente 1:"}, {"INCREMENTOESPECIAL1PORCENTAJETR", "% transportista 1:"},
    {"INCREMENTOESPECIAL2PORCENTAJE", "% cliente 2:"}, {"INCREMENTOESPECIAL2PORCENTAJETR", "% transportista 2:"},
    {"SUBTOTAL1", "Subtotal 1:"}, {"BASE1", "Base 1:"}, {"TIPOIVA1", "% IVA 1:"}, {"IVA1", "IVA 1:"}, {"RE1", "R.E. 1:"},
    {"SUBTOTAL2", "Subtotal 2:"}, {"BASE2", "Base 2:"}, {"TIPOIVA2", "% IVA 2:"}, {"IVA2", "IVA 2:"}, {"RE2", "R.E. 2:"},
    {"SUBTOTAL3", "Subtotal 3:"}, {"BASE3", "Base 3:"}, {"TIPOIVA3", "% IVA 3:"}, {"IVA3", "IVA 3:"}, {"RE3", "R.E. 3:"},
    {"SUBTOTAL", "Subtotal:"}, {"BASEIMPONIBLE", "Base imponible:"}, {"IVATOTAL", "IVA:"}, {"RETOTAL", "R.E.:"},
    {"IRPFTOTAL", "Retención:"}, {"INCREMENTOESPECIAL1TOTAL", "Incr. especial 1:"}, {"INCREMENTOESPECIAL2TOTAL", "Incr. especial 2:"},
    {"TOTALSEGURO", "Seguro:"}, {"TOTALSINRIESGOCOMBUSTIBLE", "Sin incrementos:"}, {"IMPORTEGASTOS", "Gastos:"},
    {"IMPORTEINCIDENCIAS", "Incidencias:"}, {"MARGEN", "Beneficio:"}, {"TOTAL", "Total:"},
    {"FACTURASNORMALES", "Facturas:"}, {"FACTURASRECTIFICATIVAS", "Rectificativas:"}, {"FACTURASRECIBIDAS", "Fac. recibidas:"},
    {"CLAVE", "Clave:"}};

} // namespace

// The stop, incident and expense dialogs and the totals panel show every column with its caption.
TEST_F(VentanaViaje, LosDialogosYElPanelDeTotalesMuestranCadaCampoConSuEtiqueta)
{
    ajusta([](TAjustesEmpresa& e) { e.EmpresaFacturaRepercutirGastos = true; });
    TfrmViajes w(sesion);
    w.show();
    ASSERT_TRUE(w.Nuevo(3));
    // With several carriers the incident and the expense show plates and driver of their own. The
    // tables above include those fields and the test requires them to be visible.
    w.Modulo().Viajes().setValue("TRANSPORTISTASVARIOS", 1);
    for (const auto& [campo, etiqueta] : kTotales) {
        SCOPED_TRACE(campo);
        EXPECT_TRUE(w.findChild<QWidget*>(QString::fromLatin1(campo)));
        EXPECT_EQ(w.EtiquetaTotales(QString::fromLatin1(campo)), QString::fromUtf8(etiqueta));
    }
    EXPECT_TRUE(w.findChild<QDateEdit*>(QStringLiteral("FECHADEVOLUCIONDOCUMENTACION")));
    int vistos = 0;
    w.ejecuta = [&](QDialog& d) {
        d.show();
        // The type of the dialog chooses the table to compare. An unexpected dialog gives null, is
        // reported, and is rejected before the table is used.
        const Campos* tabla = qobject_cast<trips::TfrmViajeParada*>(&d)       ? &kParada
                              : qobject_cast<trips::TfrmViajeIncidencia*>(&d) ? &kIncidencia
                              : qobject_cast<trips::TfrmViajeGasto*>(&d)      ? &kGasto
                                                                              : nullptr;
        EXPECT_TRUE(tabla);
        if (!tabla) return int(QDialog::Rejected);
        ++vistos;
        for (const auto& [campo, etiqueta] : *tabla) {
            SCOPED_TRACE(d.windowTitle().toStdString() + " " + campo);
            EXPECT_EQ(etiquetaDe(&d, QString::fromLatin1(campo)), QString::fromUtf8(etiqueta));
            EXPECT_TRUE(d.findChild<QWidget*>(QString::fromLatin1(campo))->isVisible());
        }
        return int(QDialog::Rejected);
    };
    w.AnadirParada();
    w.AnadirIncidencia();
    w.AnadirGasto();
    // The three dialogs are rejected after being looked at, so their additions have no result
    // worth checking. The counter makes sure that the comparisons inside the handler took place
    // for each of them.
    EXPECT_EQ(vistos, 3);
}

// Lines at 21 %, 10 % and 4 % with a 5.2 % surcharge: each bracket's base, rate, VAT and surcharge
// in the totals panel, with the trip's sums.
TEST_F(VentanaViaje, ElPanelDeTotalesMuestraCadaTramoDeImpuesto)
{
    TfrmViajes w(sesion);
    w.show();
    ASSERT_TRUE(w.Nuevo(3));
    TDMViajes& dm = w.Modulo();
    dm.Viajes().setValue("CODCLIENTE", cliente);
    // No withholding and a surcharge of 5.2 %, set before the lines are added, so that the figures
    // expected further down follow from the lines alone.
    dm.Viajes().setValue("IRPF", QVariant::fromValue(Currency()));
    dm.Viajes().setValue("RE", QVariant::fromValue(*Currency::parse("5.2")));
    // Three rates give three brackets, filled in the order of the lines. The rows go straight into
    // the module, without the line dialog, and post() makes the module add up the trip again after
    // each.
    for (const auto& [importe, iva] : {std::pair{"100", "21"}, std::pair{"200", "10"}, std::pair{"50", "4"}}) {
        dm.NuevaLinea();
        db::RecordSet& l = dm.Lineas();
        l.setValue("CONCEPTO", QStringLiteral("Tramo al %1 %").arg(QString::fromLatin1(iva)));
        l.setValue("TIPOIVA", QVariant::fromValue(*Currency::parse(iva)));
        // With the unit-price flag at 0 the amount counts for the whole line, whatever the
        // quantity. The base of each bracket is therefore the amount itself.
        l.setValue("PRECIOUNITARIO", 0);
        l.setValue("KILOMETROS", QVariant::fromValue(Currency::fromInt(1)));
        l.setValue("IMPORTE", QVariant::fromValue(*Currency::parse(importe)));
        l.post();
    }
    // Returns the text as the panel shows it, or a marker when no editor is named after the
    // column, so that a missing field is not mistaken for an empty one.
    auto texto = [&](const char* campo) {
        auto* e = w.findChild<QLineEdit*>(QString::fromLatin1(campo));
        return e ? e->text() : QStringLiteral("<sin editor>");
    };
    const struct {
        const char* campo;
        const char* texto;
    } casos[] = {
        {"BASE1", "100,00"}, {"TIPOIVA1", "21,00"}, {"IVA1", "21,00"}, {"RE1", "5,20"},
        {"BASE2", "200,00"}, {"TIPOIVA2", "10,00"}, {"IVA2", "20,00"}, {"RE2", "10,40"},
        {"BASE3", "50,00"},  {"TIPOIVA3", "4,00"},  {"IVA3", "2,00"},  {"RE3", "2,60"},
        {"BASEIMPONIBLE", "350,00"}, {"IVATOTAL", "43,00"}, {"RETOTAL", "18,20"}, {"TOTAL", "393,00"},
    };
    // Each bracket follows from its base: 200 at 10 % gives 20.00 of tax and at 5.2 % gives 10.40
    // of surcharge. The sums are 350 of base, 43 of tax and 18.20 of surcharge, and the total
    // expected is 350 + 43 = 393.
    for (const auto& c : casos) {
        SCOPED_TRACE(c.campo);
        EXPECT_EQ(texto(c.campo), QString::fromUtf8(c.texto));
    }
    EXPECT_FALSE(w.findChild<QLineEdit*>(QStringLiteral("BASE4"))->isVisible()) << "the fourth bracket is hidden";
    // The panel writes nothing back: saving keeps the module's figures.
    w.aceptar->click();
    ASSERT_EQ(w.result(), QDialog::Accepted) << dialogs.texts().join(" | ").toStdString();
    EXPECT_EQ(scalar("SELECT RE2 FROM VIAJES WHERE EMPRESA = 1 AND ANO = :A AND CODIGO = :C",
                     {{"A", dm.Viajes().asInt("ANO")}, {"C", dm.Viajes().asInt("CODIGO")}})
                  .value<Currency>(),
              *Currency::parse("10.4"));
}

// The grids show what the rows hold: the line's units, the stop's warehouse and groupage, the
// incident's class and the expense's tax.
TEST_F(VentanaViaje, LasRejillasMuestranUnidadesAlmacenGrupajeClaseEImpuestos)
{
    // The grids as designed, without layouts a user stored before.
    QTemporaryDir hogar;
    const QByteArray anterior = qgetenv("XDG_CONFIG_HOME");
    // The grids' layouts stored in the user's configuration are looked for under this directory.
    // Pointing it at an empty temporary one makes the columns come out as designed on whatever
    // machine the test runs.
    qputenv("XDG_CONFIG_HOME", hogar.path().toUtf8());
    // Puts the variable back when the test ends, early returns included. A null array means that
    // the variable did not exist, so it is removed again instead of being set to an empty text. It
    // is declared after the temporary directory and so acts before the directory is deleted.
    struct Restaura {
        QByteArray v;
        ~Restaura() { v.isNull() ? qunsetenv("XDG_CONFIG_HOME") : qputenv("XDG_CONFIG_HOME", v); }
    } restaura{anterior};
    exec("INSERT INTO ALMACENES (EMPRESA, CODIGO, NOMBRE, CODPOSTAL, LOCALIDAD) VALUES (1, 901, 'Almacén Puerto', '46024', 'Valencia')");
    exec("UPDATE OR INSERT INTO TIPOINCIDENCIA (EMPRESA, CODIGO, CLASE, NOMBRE) VALUES (1, 901, 1, 'Retraso') MATCHING (EMPRESA, CODIGO)");
    exec("UPDATE OR INSERT INTO TIPOINCIDENCIA (EMPRESA, CODIGO, CLASE, NOMBRE) VALUES (1, 902, 3, 'Otra') MATCHING (EMPRESA, CODIGO)");
    TfrmViajes w(sesion);
    w.show();
    ASSERT_TRUE(w.Nuevo(3));
    TDMViajes& dm = w.Modulo();
    dm.NuevaLinea();
    dm.Lineas().setValue("CONCEPTO", QStringLiteral("Tramo"));
    dm.Lineas().setValue("TIPOUNIDADES", QStringLiteral("Km"));
    dm.Lineas().setValue("KILOMETROS", QVariant::fromValue(Currency::fromInt(120)));
    dm.Lineas().setValue("IMPORTE", QVariant::fromValue(Currency::fromInt(1)));
    dm.Lineas().post();
    dm.NuevaParada();
    dm.Paradas().setValue("ALMACENCODIGO", 901);
    dm.Paradas().setValue("GRUPAJEANO", 2024);
    dm.Paradas().setValue("GRUPAJECODIGO", 7);
    dm.Paradas().post();
    // One incident type of class 1, which has a text, and one of class 3, which has none, so that
    // the class column is seen both filled and empty.
    for (int tipo : {901, 902}) {
        dm.NuevaIncidencia();
        dm.Incidencias().setValue("TIPO", tipo);
        dm.Incidencias().setValue("CONCEPTO", QStringLiteral("Incidencia"));
        dm.Incidencias().post();
    }
    dm.NuevoGasto();
    dm.Gastos().setValue("CONCEPTO", QStringLiteral("Peaje"));
    dm.Gastos().setValue("IMPORTE", QVariant::fromValue(*Currency::parse("37.04")));
    dm.Gastos().setValue("TIPOIVA", QVariant::fromValue(Currency::fromInt(21)));
    dm.Gastos().post();
    dm.NuevoGasto();
    dm.Gastos().setValue("CONCEPTO", QStringLiteral("Sin IVA"));
    dm.Gastos().setValue("IMPORTE", QVariant::fromValue(*Currency::parse("10")));
    // A null rate, as opposed to 0 %: the expense must still give figures, with no tax and 10 as
    // the amount with tax, and not nulls.
    dm.Gastos().setValue("TIPOIVA", QVariant());
    dm.Gastos().post();
    w.RefrescaEtiquetasImpuesto();

    // Reads one cell as the user would see it. It first makes sure that the column exists, is on
    // show and has the expected heading, so a correct value in a hidden column does not pass.
    auto celda = [](widgets::GridView* g, int fila, const char* campo, const char* titulo) {
        const int c = g->columnOf(QString::fromLatin1(campo));
        EXPECT_GE(c, 0) << campo;
        if (c < 0) return QString();
        EXPECT_FALSE(g->isColumnHidden(c)) << campo;
        EXPECT_EQ(g->model()->headerData(c, Qt::Horizontal).toString(), QString::fromUtf8(titulo));
        return g->model()->index(fila, c).data().toString();
    };
    w.RecargaCampos();
    EXPECT_EQ(celda(w.GridLineas(), 0, "TIPOUNIDADES", "Unidades"), QStringLiteral("Km"));
    EXPECT_EQ(celda(w.GridParadas(), 0, "ALMACENNOMBRE", "Almacén"), QStringLiteral("Almacén Puerto"));
    EXPECT_EQ(celda(w.GridParadas(), 0, "ALMACENCODPOSTAL", "Cód. postal"), QStringLiteral("46024"));
    // The grid joins two stored columns, year 2024 and number 7, into one text. The warehouse's
    // name and postal code checked above likewise come from the warehouse with code 901, as the
    // stop was given nothing but its code.
    EXPECT_EQ(celda(w.GridParadas(), 0, "GRUPAJECODIGOCOMPLETO", "Grupaje"), QStringLiteral("2024/7"));
    EXPECT_EQ(celda(w.GridIncidencias(), 0, "STRTIPOCLASE", "Clase"), QStringLiteral("Tráfico"));
    EXPECT_EQ(celda(w.GridIncidencias(), 1, "STRTIPOCLASE", "Clase"), QString()) << "class 3 has no text";
    // 21 % of 37.04 is 7.7784 and the sum is 44.8184. Both are kept with four decimals, so these
    // computed columns are not rounded to cents.
    EXPECT_EQ(dm.Gastos().valueAt(0, dm.Gastos().fieldIndex("IMPORTEIMPUESTOS")).value<Currency>(), *Currency::parse("7.7784"));
    EXPECT_EQ(dm.Gastos().valueAt(0, dm.Gastos().fieldIndex("IMPORTEIMPUESTOSINC")).value<Currency>(), *Currency::parse("44.8184"));
    EXPECT_EQ(dm.Gastos().valueAt(1, dm.Gastos().fieldIndex("IMPORTEIMPUESTOS")).value<Currency>(), Currency());
    EXPECT_EQ(dm.Gastos().valueAt(1, dm.Gastos().fieldIndex("IMPORTEIMPUESTOSINC")).value<Currency>(), Currency::fromInt(10));
    for (const auto& [clase, texto] : {std::pair{1, "Tráfico"}, std::pair{2, "Administración"}, std::pair{3, ""}, std::pair{0, ""}})
        EXPECT_EQ(ClaseIncidenciaToString(clase), QString::fromUtf8(texto));
}

// Screenshots of the trip window (lines page and totals panel) and of the line editor.
TEST_F(VentanaViaje, CapturasDeLaVentanaYDelEditorDeLinea)
{
    // The size is fixed before the window is shown, so the pictures do not depend on a size chosen
    // by the screen or the layout.
    TfrmViajes w(sesion);
    w.resize(1280, 760);
    w.show();
    ASSERT_TRUE(w.Nuevo(3));
    TDMViajes& dm = w.Modulo();
    dm.Viajes().setValue("CODCLIENTE", cliente);
    for (const auto& [importe, iva] : {std::pair{"450", "21"}, std::pair{"120", "10"}, std::pair{"80", "4"}}) {
        dm.NuevaLinea();
        db::RecordSet& l = dm.Lineas();
        l.setValue("CONCEPTO", QStringLiteral("Traslado Valencia - Madrid (%1 %)").arg(QString::fromLatin1(iva)));
        l.setValue("TIPOUNIDADES", QStringLiteral("Km"));
        l.setValue("TIPOIVA", QVariant::fromValue(*Currency::parse(iva)));
        l.setValue("PRECIOUNITARIO", 0);
        l.setValue("KILOMETROS", QVariant::fromValue(Currency::fromInt(355)));
        l.setValue("IMPORTE", QVariant::fromValue(*Currency::parse(importe)));
        l.post();
    }
    w.RecargaCampos();
    w.Paginas()->setCurrentWidget(w.GridLineas()->parentWidget()->parentWidget());
    // The page is found by its title and not by its position, which depends on the pages that the
    // mode shows.
    for (int i = 0; i < w.Paginas()->count(); ++i)
        if (w.Paginas()->tabText(i) == QStringLiteral("Trayecto/Valoración")) w.Paginas()->setCurrentIndex(i);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    QTest::qWait(50);
    // Takes a picture of a widget and writes it to the documentation when the environment variable
    // is set, or else to the temporary directory. The target directory is created first because
    // saving an image does not do so.
    auto guarda = [](QWidget& v, const char* nombre) {
        const QImage imagen = v.grab().toImage();
        const QString out = qEnvironmentVariableIsSet("VELMORA_UPDATE_SCREENSHOTS")
                                ? QStringLiteral(VELMORA_SOURCE_DIR "/docs/screenshots/") + QString::fromLatin1(nombre)
                                : QDir::temp().filePath(QString::fromLatin1(nombre));
        QDir().mkpath(QFileInfo(out).absolutePath());
        EXPECT_TRUE(imagen.save(out));
    };
    // With the totals panel the window still fits a 1366-pixel screen.
    EXPECT_LE(w.frameGeometry().width(), 1366);
    guarda(w, "viaje-lineas-totales.png");
    dm.Lineas().moveTo(0);
    // The line dialog works on the module's current row, so the row is selected and put into edit
    // mode before the dialog is built.
    dm.Lineas().edit();
    trips::TfrmViajeLinea l(dm, &w);
    l.start();
    l.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&l));
    QTest::qWait(50);
    // The editor must fit a screen 768 pixels high. frameGeometry() includes the title bar and
    // borders, which geometry() would leave out.
    EXPECT_LE(l.frameGeometry().height(), 768);
    guarda(l, "linea-viaje.png");
    // Ends the editing of the row without keeping anything, as the dialog was opened only to be
    // photographed.
    dm.Lineas().cancel();
}

// The invoices related to an incident show their kind, number, emitter and the amount as it counts
// for the incident (a received invoice negative), as chosen in the searches and as read back from
// the invoices themselves once saved.
TEST_F(VentanaViaje, LasFacturasDeLaIncidenciaMuestranEmisorYImporteCorregido)
{
    const QString nombreTransportista =
        scalar("SELECT NOMBRE FROM TRANSPORTISTAS WHERE EMPRESA = 1 AND CODIGO = :C", {{"C", transportista}}).toString();
    // The invoices are created as real rows here, unlike in the test that only links them, because
    // the reloaded trip must find their emitter, base and total by looking them up.
    exec("INSERT INTO FACTURAS (EMPRESA, ANO, SERIE, NUMERO, CLICODIGO, CLIRAZONSOCIAL, BASEIMPONIBLE, TOTAL) "
         "VALUES (1, 2026, 'A', 915, :C, 'Cliente Facturado SL', 100, 121)", {{"C", cliente}});
    exec("INSERT INTO FACTURASAJENAS (EMPRESA, ANO, SERIE, NUMERO, TIPOPROVEEDOR, ACREPROVCODIGO, BASEIMPONIBLE, TOTAL) "
         "VALUES (1, 2026, 'PROV', 9301, 'Transportista', :T, 50, 60.5)", {{"T", transportista}});
    // The same figures as the row inserted above, as a search would return them. The dialog can
    // thus be compared with one expected list both before saving, from this choice, and
    // afterwards, from the database.
    trips::FacturaElegida emitida{2026, QStringLiteral("A"), 915, 1, cliente, QStringLiteral("Cliente Facturado SL"),
                                  Currency::fromInt(100), Currency::fromInt(121)};
    trips::FacturaElegida recibida{2026, QStringLiteral("PROV"), 9301, 2, transportista, nombreTransportista,
                                   Currency::fromInt(50), *Currency::parse("60.5"), QStringLiteral("Transportista")};
    trips::InstalaBuscaFacturas([&](TContextoSesion&, QWidget*) { return std::optional(emitida); },
                                [&](TContextoSesion&, QWidget*) { return std::optional(recibida); });
    // Takes the installed searches out again when the test ends, before the invoices to which they
    // refer are destroyed.
    struct Quita {
        ~Quita() { trips::InstalaBuscaFacturas({}, {}); }
    } quita;
    // One row of the dialog's grid. The defaulted comparison lets whole lists be compared at once,
    // including the number and the order of the rows.
    struct Fila {
        QString tipo, factura, emisor;
        Currency importe;
        bool operator==(const Fila&) const = default;
    };
    // The two kinds are written differently: an issued invoice with year, series and number, a
    // received one with year and number. The received total of 60.50 counts against the incident
    // and so appears with its sign changed, while the issued one keeps its 121.
    const QList<Fila> esperadas{{QStringLiteral("Emitida"), QStringLiteral("2026/A/915"), QStringLiteral("Cliente Facturado SL"), Currency::fromInt(121)},
                                {QStringLiteral("Recibida"), QStringLiteral("2026/9301"), nombreTransportista, -*Currency::parse("60.5")}};
    // What the dialog's grid shows, by its captions.
    auto filas = [](trips::TfrmViajeIncidencia& i) {
        widgets::GridView* g = i.facturas;
        QStringList titulos;
        // Goes through the columns in the order on screen: logicalIndex() turns each visible
        // position into the model's column. The headings are therefore checked for their sequence
        // as well as their presence.
        for (int v = 0; v < g->model()->columnCount(); ++v) {
            const int c = g->horizontalHeader()->logicalIndex(v);
            if (!g->isColumnHidden(c)) titulos << g->model()->headerData(c, Qt::Horizontal).toString();
        }
        EXPECT_EQ(titulos, (QStringList{"Tipo", "Factura", "Cliente/Emisor", "Importe"}));
        QList<Fila> r;
        for (int f = 0; f < g->model()->rowCount(); ++f)
            r << Fila{g->cellValue(f, QStringLiteral("STRTIPOFACTURA")).toString(), g->cellValue(f, QStringLiteral("STRFACTURA")).toString(),
                      g->cellValue(f, QStringLiteral("EMISORRAZONSOCIAL")).toString(),
                      g->cellValue(f, QStringLiteral("IMPORTECORREGIDO")).value<Currency>()};
        return r;
    };
    int ano = 0, codigo = 0;
    {
        TfrmViajes w(sesion);
        ASSERT_TRUE(w.Nuevo(3));
        w.ejecuta = [&](QDialog& d) {
            return acepta(d, [&](QDialog& d) {
                auto* i = qobject_cast<trips::TfrmViajeIncidencia*>(&d);
                i->concepto->setPlainText(QStringLiteral("Paralización"));
                i->emitida->click();
                i->recibida->click();
                EXPECT_EQ(filas(*i), esperadas);
            });
        };
        ASSERT_TRUE(w.AnadirIncidencia());
        w.aceptar->click();
        ASSERT_EQ(w.result(), QDialog::Accepted) << dialogs.texts().join(" | ").toStdString();
        ano = int(w.Modulo().Viajes().asInt("ANO"));
        codigo = int(w.Modulo().Viajes().asInt("CODIGO"));
    }
    // Read back: the emitter, base and total come from the invoices.
    TfrmViajes v(sesion);
    ASSERT_TRUE(v.Modifica(ano, codigo));
    db::RecordSet& r = v.Modulo().IncidFacturas();
    ASSERT_EQ(r.rowCount(), 2);
    // The issued invoice comes first and the received one second. An issued invoice has the
    // customer as its code and no emitter type, whereas the received one carries its carrier and
    // the type "Transportista".
    for (int f = 0; f < 2; ++f) {
        r.moveTo(f);
        EXPECT_EQ(r.asCurrency("BASEIMPONIBLE"), f == 0 ? Currency::fromInt(100) : Currency::fromInt(50));
        EXPECT_EQ(r.asInt("EMISORCODIGO"), f == 0 ? cliente : transportista);
        EXPECT_EQ(r.asString("TIPOEMISOR"), f == 0 ? QString() : QStringLiteral("Transportista"));
    }
    v.ejecuta = [&](QDialog& d) {
        // The dialog is opened on the stored incident and accepted unchanged; the comparison with
        // the same list shows that nothing was lost between choosing the invoices and reading them
        // back.
        return acepta(d, [&](QDialog& d) { EXPECT_EQ(filas(*qobject_cast<trips::TfrmViajeIncidencia*>(&d)), esperadas); });
    };
    ASSERT_TRUE(v.ModificarIncidencia());
}

// Each mode's lines grid shows its own columns; with loading and unloading per line the load type
// goes and the loading company's columns are named as such, without it the unloading company's are
// withdrawn, as are sender and consignee when the company does not enter them. The places frame
// keeps its columns whatever the settings.
TEST_F(VentanaViaje, LaRejillaDeLineasMuestraLasColumnasDeCadaModo)
{
    QTemporaryDir hogar;
    const QByteArray anterior = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", hogar.path().toUtf8());
    struct Restaura {
        QByteArray v;
        ~Restaura() { v.isNull() ? qunsetenv("XDG_CONFIG_HOME") : qputenv("XDG_CONFIG_HOME", v); }
    } restaura{anterior};
    const QStringList general{"Tipo", "Cantidad", "Unidades", "Concepto", "Importe", "Fecha", "Ref. cliente"};
    const QStringList cargaDescarga{"Cantidad", "Unidades", "Concepto", "Importe", "Fecha carga", "Ref. carga"};
    const QStringList corto{"Concepto", "Cantidad", "Importe"};
    const QStringList puerto{"Concepto", "Cantidad", "Precio", "Importe"};
    // Expected columns for one mode under one pair of settings. A withdrawn column cannot be had
    // in that configuration, while an offered one is merely hidden and remains available to the
    // user; the test checks the two with different methods.
    struct Caso {
        int modo;
        bool cargaDescarga, remitente;
        QStringList titulos;
        QStringList retiradas, ofrecidas;
    };
    const QStringList descarga{"NOMBREEMPDESCARGA", "FECHAESTIMADADESCARGA", "REFERENCIADESCARGA"};
    // Modes 5 and 6 show the exception: both run without sender and consignee, yet mode 5
    // withdraws REMITENTE and mode 6 still offers it. Modes 1, 2, 3 and 7 run without loading per
    // line and so withdraw the three unloading columns.
    for (const Caso& c : {Caso{1, false, true, corto, descarga, {"REMITENTE"}}, Caso{2, false, false, puerto, descarga + QStringList{"REMITENTE"}, {}},
                          Caso{3, false, true, general, descarga, {"REMITENTE"}},
                          Caso{4, true, true, cargaDescarga, {}, descarga + QStringList{"NOMBREEMPCARGADESCARGA"}},
                          Caso{5, true, false, cargaDescarga, {"REMITENTE", "CONSIGNATARIO"}, descarga},
                          Caso{6, true, false, puerto, {}, descarga + QStringList{"REMITENTE"}},
                          Caso{7, false, true, general, descarga, {}}, Caso{8, true, true, puerto, {}, descarga}}) {
        SCOPED_TRACE(QStringLiteral("modo %1 carga/descarga %2 remitente %3").arg(c.modo).arg(c.cargaDescarga).arg(c.remitente).toStdString());
        ajusta([&](TAjustesEmpresa& e) {
            e.EmpresaViajeLineaCargaDescarga = c.cargaDescarga;
            e.EmpresaViajeLineaRemitente = c.remitente;
        });
        TfrmViajes w(sesion);
        ASSERT_TRUE(w.Nuevo(c.modo));
        widgets::GridView* g = w.GridLineas();
        QStringList vistos;
        // Headings are collected by position on screen and not by column number, since the order
        // is part of what sets the modes apart: mode 1 begins with the concept and mode 3 with the
        // type.
        for (int v = 0; v < g->model()->columnCount(); ++v) {
            const int col = g->horizontalHeader()->logicalIndex(v);
            if (!g->isColumnHidden(col)) vistos << g->model()->headerData(col, Qt::Horizontal).toString();
        }
        EXPECT_EQ(vistos, c.titulos);
        for (const QString& campo : c.retiradas) EXPECT_TRUE(g->isWithheld(campo)) << campo.toStdString();
        // An offered column must meet both conditions: it is not withdrawn, and it is hidden for
        // the time being. The second matters because a column on show would already appear in the
        // list of headings.
        for (const QString& campo : c.ofrecidas) {
            EXPECT_FALSE(g->isWithheld(campo)) << campo.toStdString();
            EXPECT_TRUE(g->isColumnHidden(g->columnOf(campo))) << campo.toStdString();
        }
        // Mode 6 is skipped because its grid does not change with the settings, so the column
        // keeps its own heading there.
        if (c.cargaDescarga && c.modo != 6)
            EXPECT_EQ(g->model()->headerData(g->columnOf(QStringLiteral("NOMBREEMPCARGADESCARGA")), Qt::Horizontal).toString(),
                      QStringLiteral("Empresa carga"));
    }
}

// Mode 1 names the lines' rate "% " and the trip's tax type, else the company's, after each line.
TEST_F(VentanaViaje, ElModo1NombraElTipoDeLineasTrasCadaLinea)
{
    exec("UPDATE OR INSERT INTO TIPOIMPUESTO (CODIGO, NOMBRE) VALUES (2, 'IGIC') MATCHING (CODIGO)");
    exec("UPDATE OR INSERT INTO TIPOIMPUESTO (CODIGO, NOMBRE) VALUES (3, 'IPSI') MATCHING (CODIGO)");
    // The company's type is 3, IPSI, which is the name expected when the line's own type is not in
    // the list.
    ajusta([](TAjustesEmpresa& e) { e.TipoImpuesto = 3; });
    TfrmViajes w(sesion);
    ASSERT_TRUE(w.Nuevo(1));
    widgets::GridView* g = w.GridLineas();
    // Reads the heading afresh on each call, as it changes while the window is open.
    auto titulo = [g] { return g->model()->headerData(g->columnOf(QStringLiteral("TIPOIVA")), Qt::Horizontal).toString(); };
    TDMViajes& dm = w.Modulo();
    dm.NuevaLinea();
    dm.Lineas().setValue("CONCEPTO", QStringLiteral("Tramo"));
    dm.Lineas().post();
    // The trip's first bracket takes the line's tax type; one the list lacks gives the company's.
    for (const auto& [tipo, esperado] : {std::pair{99, "% IPSI"}, std::pair{2, "% IGIC"}, std::pair{3, "% IPSI"}}) {
        // The same line is edited in each round, so the trip has a single line and its first
        // bracket follows that line's type. The heading must change with post() alone; no refresh
        // is called.
        dm.Lineas().moveTo(0);
        dm.Lineas().edit();
        dm.Lineas().setValue("TIPOIMPUESTO", tipo);
        dm.Lineas().post();
        EXPECT_EQ(dm.Viajes().asInt("TIPOIMPUESTO1"), tipo);
        EXPECT_EQ(titulo(), QString::fromUtf8(esperado));
    }
}

// Port haulage shows its lines in the frame when the frame is tall enough for them below its
// groups; shorter, they go back to their own page.
TEST_F(VentanaViaje, ElModo2MuestraLasLineasEnElMarcoSiCaben)
{
    TfrmViajes w(sesion);
    ASSERT_TRUE(w.Nuevo(2));
    trips::TFrameViajeModo* f = w.Frame();
    ASSERT_TRUE(f->grupoValoracion);
    w.resize(1200, 700);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    // Lets the pending layout and resize events run. The limit height is taken from the laid-out
    // frame, and the next assertion requires it to be known.
    QApplication::processEvents();
    ASSERT_GT(f->HeightLimiteValoracion, 0);
    // Climbs from the grid through its parents. The window has one lines grid that changes place,
    // so where it is can be told from whether the frame's group is among its ancestors.
    auto enMarco = [&] {
        for (QWidget* p = w.GridLineas(); p; p = p->parentWidget())
            if (p == f->grupoValoracion) return true;
        return false;
    };
    auto paginaLineas = [&] {
        for (int i = 0; i < w.Paginas()->count(); ++i)
            if (w.Paginas()->tabText(i) == QStringLiteral("Trayecto/Valoración")) return w.Paginas()->isTabVisible(i);
        return false;
    };
    // In, out and in again: the third round shows that the lines can return to the frame after
    // having gone back to their page.
    for (const int margen : {80, -80, 80}) {
        SCOPED_TRACE(margen);
        w.Paginas()->setCurrentIndex(0);
        // The window is taller than the scrolling area by its tabs, buttons and margins. If the
        // window measures 700 and the area 560, the rest is 140; for a limit of 600 and a margin
        // of 80 the window is set to 820, which leaves the area its 680.
        const int resto = w.height() - f->desplazable->height();
        w.resize(1200, f->HeightLimiteValoracion + margen + resto);
        QApplication::processEvents();
        // Makes sure that the area really got the intended height. If something else kept the
        // window from taking its size, the checks below would speak about another situation.
        ASSERT_EQ(f->desplazable->height(), f->HeightLimiteValoracion + margen);
        // The three signs must agree: above the limit the group shows, the grid is inside it and
        // the separate page is hidden, and below it the reverse. The lines are thus to be found in
        // one of the two places, and not in both.
        EXPECT_EQ(!f->grupoValoracion->isHidden(), margen > 0);
        EXPECT_EQ(enMarco(), margen > 0);
        EXPECT_EQ(paginaLineas(), margen < 0);
    }
    // The lines are still worked from there.
    w.ejecuta = [&](QDialog& d) {
        return acepta(d, [](QDialog& d) { qobject_cast<trips::TfrmViajeLinea*>(&d)->concepto->setPlainText(QStringLiteral("Traslado")); });
    };
    ASSERT_TRUE(w.AnadirLinea());
    EXPECT_EQ(w.GridLineas()->model()->rowCount(), 1);
}

// The places frame: its stops grid shows warehouse, groupage and date; a trip with a received
// invoice locks both places but leaves the countries and the place buttons usable; copying the
// customer on a trip without one asks nothing and leaves the place empty; with only the end
// kilometres, "Km.:" and "V.:" remain.
TEST_F(VentanaViaje, ElMarcoDeLugaresBloqueaLoFacturadoYMuestraSusParadas)
{
    // The grids as designed, without layouts a user stored before.
    QTemporaryDir hogar;
    const QByteArray anterior = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", hogar.path().toUtf8());
    struct Restaura {
        QByteArray v;
        ~Restaura() { v.isNull() ? qunsetenv("XDG_CONFIG_HOME") : qputenv("XDG_CONFIG_HOME", v); }
    } restaura{anterior};
    // Forbids changes to invoiced trips, which the second half needs, and sets the kilometres so
    // that the start is not asked for but the end and the empty run are.
    ajusta([](TAjustesEmpresa& e) {
        e.EmpresaViajePermitirCambioFacturado = 0;
        e.EmpresaViajePermisoModificarPrecios.clear();
        e.EmpresaViajeKilometrajeVehiculos = true;
        e.EmpresaViajeKmInicioFin = false;
        e.EmpresaViajeKmVacio = true;
    });
    int ano = 0, codigo = 0;
    {
        TfrmViajes w(sesion);
        ASSERT_TRUE(w.Nuevo(6));
        trips::TFrameViajeModo* f = w.Frame();
        db::RecordSet& v = w.Modulo().Viajes();
        ASSERT_TRUE(v.isNull("CODCLIENTE"));
        const int antes = int(dialogs.shown.size());
        // Returns true although there is no customer to copy. The place had nothing in it, so no
        // question is due, and the columns listed below must still be empty afterwards.
        EXPECT_TRUE(f->CopiaClienteLugar(false));
        EXPECT_EQ(int(dialogs.shown.size()), antes) << "nothing to overwrite";
        for (const char* c : {"ORIGENEMPRESANOMBRE", "ORIGENEMPRESANIF", "POBCARGA", "ORIGENPAISCODIGO"})
            EXPECT_TRUE(v.asString(QString::fromLatin1(c)).isEmpty()) << c;
        // Kilometres: the start hidden, the end captioned "Km.:", the empty run shown.
        w.show();
        EXPECT_FALSE(f->Control("KMINICIO")->isVisible());
        EXPECT_TRUE(f->Control("KMFIN")->isVisible());
        EXPECT_TRUE(f->Control("KMVACIO")->isVisible());
        // Without a start there is no pair to tell apart, so the end field takes the general
        // caption "Km.:". With both fields in use the same frame captions it "F.:".
        EXPECT_EQ(f->Etiqueta("KMFIN"), QStringLiteral("Km.:"));
        // The stops grid.
        w.Modulo().NuevaParada();
        w.Modulo().Paradas().setValue("NOTA", QStringLiteral("Descarga parcial"));
        w.Modulo().Paradas().post();
        QStringList titulos;
        for (int c = 0; c < w.GridParadas()->model()->columnCount(); ++c)
            if (!w.GridParadas()->isColumnHidden(c)) titulos << w.GridParadas()->model()->headerData(c, Qt::Horizontal).toString();
        // The headings are sorted before comparing, so the check is about which columns show and
        // not about their order.
        titulos.sort();
        EXPECT_EQ(titulos, (QStringList{"Almacén", "Fecha estimada", "Grupaje"}));
        v.setValue("POBCARGA", QStringLiteral("Valencia"));
        v.setValue("DESTINOEMPRESANOMBRE", QStringLiteral("Frigoríficos Sur"));
        w.aceptar->click();
        ASSERT_EQ(w.result(), QDialog::Accepted) << dialogs.texts().join(" | ").toStdString();
        ano = int(v.asInt("ANO"));
        codigo = int(v.asInt("CODIGO"));
    }
    // A received invoice is recorded in the trip's summary text alone. The trip is opened again
    // afterwards, so the locks are those applied on loading.
    exec(QStringLiteral("UPDATE VIAJES SET FACTURASRECIBIDAS = 'R-9' WHERE EMPRESA = 1 AND ANO = :A AND CODIGO = :C"), {{"A", ano}, {"C", codigo}});
    TfrmViajes w(sesion);
    ASSERT_TRUE(w.Modifica(ano, codigo));
    trips::TFrameViajeModo* f = w.Frame();
    // Both places with their details, the sender and consignee and the kilometres must be
    // disabled. Each column is named in the message on failure, as the loop would otherwise not
    // say which one was still open.
    for (const char* c : {"ORIGENEMPRESANOMBRE", "ORIGENEMPRESANIF", "ORIGENEMPRESADELEGACION", "ORIGENEMPRESADIRECCION", "ORIGENCODIGOPOSTAL",
                          "POBCARGA", "ORIGENPROVINCIA", "ORIGENEMPRESATELEFONO", "ORIGENHORARIO", "REFERENCIACARGA", "VERSOLOCLIENTE",
                          "DESTINOEMPRESANOMBRE", "DESTINOEMPRESANIF", "DESTINOCODIGOPOSTAL", "POBDESCARGA", "DESTINOPROVINCIA",
                          "DESTINOHORARIO", "REFERENCIAENTREGA", "REMITENTE", "CONSIGNATARIO", "KMFIN", "KMVACIO"})
        EXPECT_FALSE(f->Control(QString::fromLatin1(c))->isEnabled()) << c;
    // The countries, the allowance type, the driver's hours and the internal reference stay
    // editable on the same trip, so the lock goes by field and does not cover the whole frame.
    for (const char* c : {"ORIGENPAISCODIGO", "DESTINOPAISCODIGO", "DIETASTIPO", "HORASCONDUCTOR", "REFERENCIAINTERNA"})
        EXPECT_TRUE(f->Control(QString::fromLatin1(c))->isEnabled()) << c;
    for (const char* b : {"btnCopiarClienteCarga", "btnCopiarClienteDescarga", "btnNuevaEmpresaCarga", "btnNuevaEmpresaDescarga",
                          "btnNuevoREMITENTE", "btnNuevoCONSIGNATARIO"})
        EXPECT_TRUE(w.findChild<QPushButton*>(QString::fromLatin1(b))->isEnabled()) << b;
    EXPECT_EQ(w.GridParadas()->model()->rowCount(), 1);
    w.cancelar->click();
}

// Screenshots of the port haulage frame with its lines, the places frame and the incident with
// its related invoices.
TEST_F(VentanaViaje, CapturasDelModo2DelModo6YDeLaIncidencia)
{
    // The grids as designed, without layouts a user stored before.
    QTemporaryDir hogar;
    const QByteArray anterior = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", hogar.path().toUtf8());
    struct Restaura {
        QByteArray v;
        ~Restaura() { v.isNull() ? qunsetenv("XDG_CONFIG_HOME") : qputenv("XDG_CONFIG_HOME", v); }
    } restaura{anterior};
    auto guarda = [](QWidget& v, const char* nombre) {
        const QImage imagen = v.grab().toImage();
        const QString out = qEnvironmentVariableIsSet("VELMORA_UPDATE_SCREENSHOTS")
                                ? QStringLiteral(VELMORA_SOURCE_DIR "/docs/screenshots/") + QString::fromLatin1(nombre)
                                : QDir::temp().filePath(QString::fromLatin1(nombre));
        QDir().mkpath(QFileInfo(out).absolutePath());
        EXPECT_TRUE(imagen.save(out));
    };
    exec("INSERT INTO FACTURAS (EMPRESA, ANO, SERIE, NUMERO, CLICODIGO, CLIRAZONSOCIAL, BASEIMPONIBLE, TOTAL) "
         "VALUES (1, 2026, 'A', 916, :C, 'Cliente Facturado SL', 100, 121)", {{"C", cliente}});
    trips::FacturaElegida emitida{2026, QStringLiteral("A"), 916, 1, cliente, QStringLiteral("Cliente Facturado SL"),
                                  Currency::fromInt(100), Currency::fromInt(121)};
    trips::FacturaElegida recibida{2026, QStringLiteral("PROV"), 9302, 2, transportista, QStringLiteral("Transportes Levante"),
                                   Currency::fromInt(50), *Currency::parse("60.5"), QStringLiteral("Transportista")};
    trips::InstalaBuscaFacturas([&](TContextoSesion&, QWidget*) { return std::optional(emitida); },
                                [&](TContextoSesion&, QWidget*) { return std::optional(recibida); });
    struct Quita {
        ~Quita() { trips::InstalaBuscaFacturas({}, {}); }
    } quita;
    // Mode 2 gives the picture of the port haulage frame and mode 6 that of the places, followed
    // by the incident dialog. Each has a window of its own, with the same two lines.
    for (const int modo : {2, 6}) {
        TfrmViajes w(sesion);
        ASSERT_TRUE(w.Nuevo(modo));
        TDMViajes& dm = w.Modulo();
        dm.Viajes().setValue("CODCLIENTE", cliente);
        for (const auto& [concepto, importe] : {std::pair{"Puerto - Almacén Riba-roja", "180"}, std::pair{"Devolución del vacío", "60"}}) {
            dm.NuevaLinea();
            dm.Lineas().setValue("CONCEPTO", QString::fromUtf8(concepto));
            dm.Lineas().setValue("KILOMETROS", QVariant::fromValue(Currency::fromInt(1)));
            dm.Lineas().setValue("IMPORTE", QVariant::fromValue(*Currency::parse(importe)));
            dm.Lineas().post();
        }
        w.RecargaCampos();
        // Mode 2 is made 1400 pixels high so that its frame passes the height from which it shows
        // the lines itself; the check below makes sure that the picture has them.
        w.resize(1360, modo == 2 ? 1400 : 900);
        w.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
        QTest::qWait(50);
        if (modo == 2) EXPECT_FALSE(w.Frame()->grupoValoracion->isHidden());
        guarda(w, modo == 2 ? "viaje-modo2-lineas.png" : "viaje-lugares.png");
        if (modo != 6) continue;
        w.ejecuta = [&](QDialog& d) {
            auto* i = qobject_cast<trips::TfrmViajeIncidencia*>(&d);
            i->concepto->setPlainText(QStringLiteral("Paralización en destino"));
            i->emitida->click();
            i->recibida->click();
            // The dialog is shown by the test, as the hook replaces the modal run, and the picture
            // is taken between adding the invoices and accepting.
            i->show();
            EXPECT_TRUE(QTest::qWaitForWindowExposed(i));
            QTest::qWait(50);
            guarda(*i, "incidencia-facturas.png");
            i->aceptar->click();
            return i->result();
        };
        ASSERT_TRUE(w.AnadirIncidencia());
        w.cancelar->click();
    }
}

// Without the second customer reference the first keeps its caption, in every mode.
TEST_F(VentanaViaje, LaReferenciaDelClienteConservaSuEtiquetaSinLaSegunda)
{
    // The outer loop is the company's setting and the inner one the mode, so the round with both
    // references is the control for the round with one: the caption must be there in either case.
    for (const bool segunda : {false, true})
        for (const int modo : {1, 2, 3, 6, 7, 8}) {
            SCOPED_TRACE(QStringLiteral("modo %1 segunda %2").arg(modo).arg(segunda).toStdString());
            ajusta([&](TAjustesEmpresa& e) { e.EmpresaViajeUsarOrder2Cliente = segunda; });
            TfrmViajes w(sesion);
            ASSERT_TRUE(w.Nuevo(modo));
            w.show();
            QWidget* ref = w.Frame()->Control("ORDERCLIENTE");
            ASSERT_TRUE(ref);
            EXPECT_TRUE(ref->isVisible());
            // The caption is the label on the reference's row.
            auto* rejilla = qobject_cast<QGridLayout*>(ref->parentWidget()->layout());
            // The frame's fields lie in a grid layout with captions in column 0 and, in column 1,
            // a nested layout holding the row's editors. The test depends on that arrangement and
            // stops here if the layout is of another kind.
            ASSERT_TRUE(rejilla);
            QLabel* etiqueta = nullptr;
            for (int i = 0; i < rejilla->count(); ++i) {
                int fila, columna, filas, columnas;
                rejilla->getItemPosition(i, &fila, &columna, &filas, &columnas);
                auto* l = qobject_cast<QLabel*>(rejilla->itemAt(i)->widget());
                // Items that are not labels, nested layouts among them, give a null pointer and
                // are passed over, as are labels standing outside the caption column.
                if (!l || columna != 0) continue;
                QLayoutItem* editores = rejilla->itemAtPosition(fila, 1);
                // The right row is the one whose nested layout contains the reference field.
                // Looking the label up through its neighbour, and not by its text, is what shows
                // that the caption on screen stands beside this field.
                if (editores && editores->layout() && editores->layout()->indexOf(ref) >= 0) etiqueta = l;
            }
            ASSERT_TRUE(etiqueta);
            EXPECT_EQ(etiqueta->text(), w.Frame()->Etiqueta("ORDERCLIENTE"));
            EXPECT_TRUE(etiqueta->isVisible());
            // The second reference shows when the setting is on, except in modes 1 and 7, which
            // keep to one. Control() is asked first because those frames have no such field, and
            // the null pointer must not be used.
            EXPECT_EQ(w.Frame()->Control("ORDER2CLIENTE") && w.Frame()->Control("ORDER2CLIENTE")->isVisible(),
                      segunda && modo != 1 && modo != 7);
        }
}
