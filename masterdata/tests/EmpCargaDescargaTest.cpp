// Loading and unloading companies: created with their addresses, found, used inside a caller's
// transaction, renumbered, deleted (refused while a customer uses one), and their list window.
#include <gtest/gtest.h>
#include <QAbstractItemModel>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "core/ContextoSesion.h"
#include "core/Empresa.h"
#include "core/IDialogs.h"
#include "core/tests/ScriptedDialogs.h"
#include "db/Transaction.h"
#include "masterdata/ui/VentanasEmpCargaDescarga.h"
#include "testsupport/TestDatabase.h"
#include "testsupport/DemoEmpresa.h"
#include "tools/DemoGenerator.h"
#include "widgets/GridView.h"
#include "widgets/Permission.h"
#include "widgets/WindowRegistry.h"

using namespace masterdata;

namespace {

// Drives the windows for loading and unloading companies without a user and checks the rows they
// leave, the messages they show and the lists they read again. The dialogs run through replaceable
// functions: a test assigns one that fills the fields and saves, and the window calls it in place
// of waiting for input. Companies are entered together with their addresses and saved as one unit,
// either on their own or inside a transaction that the caller ends. The permission session is
// global to the widgets, so it is set before each test and cleared after its windows are gone.
class EmpCargaDescarga : public ::testing::Test {
protected:
    void SetUp() override { widgets::setPermissionSession(&sesion); }
    void TearDown() override
    {
        // Windows only: their menus go with them.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (!w->parentWidget() && w->windowType() != Qt::Popup) w->deleteLater();
        // Handles what is still pending while the windows exist. It doesn't carry out
        // deleteLater(), which is why the deferred deletions are sent explicitly below.
        QApplication::processEvents();
        // Windows of this test go with its database.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // Comes last, so the windows are destroyed while the session is still set, and the global
        // pointer doesn't outlive the fixture's session.
        widgets::setPermissionSession(nullptr);
    }
    // Kept out of SetUp because the demo test fills the database with its own company 1.
    void empresa()
    {
        exec("INSERT INTO EMPRESAS (CODIGO, RAZONSOCIAL) VALUES (1, 'Principal')");
        sesion.EstableceEmpresa(LeeAjustesEmpresa(database.connection(), 1));
    }
    void exec(const char* sql) { testsupport::exec(database.connection(), QString::fromUtf8(sql)); }
    // Reads through the shared connection and not through a caller's transaction, so uncommitted
    // work of such a transaction isn't seen here.
    int entero(const QString& sql) { return testsupport::scalar(database.connection(), sql).toInt(); }
    QString texto(const QString& sql) { return testsupport::scalar(database.connection(), sql).toString(); }

    // Fills the address dialog with a branch (none: left empty) and a street, and accepts it.
    std::function<int(QDialog&)> direccion(const QString& delegacion, const QString& calle, bool* guardada = nullptr)
    {
        // Captures by value, so the function can be stored and run after direccion() has returned.
        // Only guardada is a pointer, and its target must still exist when the dialog is shown.
        return [=](QDialog& d) {
            auto& e = static_cast<widgets::EditWindow&>(d);
            d.findChild<QLineEdit*>(QStringLiteral("edtDelegacion"))->setText(delegacion);
            d.findChild<QLineEdit*>(QStringLiteral("edtDireccion"))->setText(calle);
            d.findChild<QLineEdit*>(QStringLiteral("edtLocalidad"))->setText(QStringLiteral("Valencia"));
            // The outcome of the save becomes the dialog result, so a refused address counts as a
            // cancelled dialog.
            const bool ok = e.save();
            if (guardada) *guardada = ok;
            return ok ? int(QDialog::Accepted) : int(QDialog::Rejected);
        };
    }

    // A company named `nombre` with these addresses through the edit window; its code or 0.
    int crea(TfrmEmpCargaDescarga& w, const QString& nombre, const QList<QPair<QString, QString>>& direcciones)
    {
        // Captures by reference, which works because Nuevo(true) below calls it while crea() is
        // still running.
        w.muestra = [&](QDialog& d) {
            w.nombre->setText(nombre);
            // setText() doesn't emit editingFinished, so it is emitted by hand. Without it the
            // empty legal name wouldn't be filled from the name.
            emit w.nombre->editingFinished();
            for (const auto& [delegacion, calle] : direcciones) {
                // Replaced on each turn, because NuevaDireccion() shows its dialog through
                // whatever function is set at that moment.
                w.muestraDireccion = direccion(delegacion, calle);
                w.NuevaDireccion();
            }
            return static_cast<widgets::EditWindow&>(d).save() ? int(QDialog::Accepted) : int(QDialog::Rejected);
        };
        return w.Nuevo(true);
    }

    testsupport::TestDatabase database;
    // Built on the connection of the member above, so the database must stay declared first.
    TContextoSesion sesion{database.connection(), database.connection()};
    ScriptedDialogs dialogs;
};

} // namespace

TEST_F(EmpCargaDescarga, ANewCompanyIsSavedWithItsAddressesNumberedAndFoundBySearch)
{
    empresa();
    TfrmEmpCargaDescarga w(sesion);
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Empresa de carga/descarga"));
    // An address without its branch name is refused before it reaches the pending changes.
    bool guardada = true;
    w.muestraDireccion = direccion(QString(), QStringLiteral("Mayor"), &guardada);
    // Opens an entry directly in the module, without the edit window, so that the address has a
    // company to belong to.
    w.Modulo().Nuevo();
    w.NuevaDireccion();
    EXPECT_FALSE(guardada);
    EXPECT_EQ(dialogs.shown.last().text, QStringLiteral("Debe especificar el nombre de la delegación."));
    // Drops the trial entry. No row was stored, so the next company still receives code 1.
    w.Modulo().Cancela();

    const int codigo = crea(w, QStringLiteral("Frutas Levante"),
                            {{QStringLiteral("Almacén central"), QStringLiteral("Mayor")}, {QStringLiteral("Muelle norte"), QStringLiteral("del Puerto")}});
    ASSERT_EQ(codigo, 1);
    EXPECT_EQ(w.ResNombre, QStringLiteral("Frutas Levante"));
    EXPECT_EQ(texto("SELECT RAZONSOCIAL FROM EMPCARGADESCARGA WHERE EMPRESA = 1 AND CODIGO = 1"), QStringLiteral("Frutas Levante"))
        << "leaving the name fills an empty legal name";
    // Addresses are numbered from 1 within their company, in the order they were entered.
    EXPECT_EQ(texto("SELECT LIST(CODDIRECCION || ':' || DELEGACION, ',') FROM "
                    "(SELECT CODDIRECCION, DELEGACION FROM EMPCARGADESCARGADIRECCIONES WHERE EMPRESA = 1 AND CODEMPRESA = 1 ORDER BY CODDIRECCION)"),
              QStringLiteral("1:Almacén central,2:Muelle norte"));

    TfrmEmpCargaDescarga otra(sesion);
    ASSERT_EQ(crea(otra, QStringLiteral("Cerámicas Onda"), {{QStringLiteral("Fábrica"), QStringLiteral("Mayor")}}), 2);

    // Search: by street, then in the same window by name with another text.
    TfrmEmpCargaDescargaBusqueda b(sesion);
    // The criterion is chosen by its enum value, so the entries of the combo box must keep the
    // order of the enum.
    b.criterio->setCurrentIndex(int(CriterioEmpCarga::Direccion));
    b.texto->setText(QStringLiteral("MAYOR"));
    b.Buscar();
    // The search ignores case and finds one address in each of the two companies.
    EXPECT_EQ(b.rejilla->shownRowCount(), 2);
    b.criterio->setCurrentIndex(int(CriterioEmpCarga::Nombre));
    b.texto->setText(QStringLiteral("levante"));
    b.Buscar();
    ASSERT_EQ(b.rejilla->shownRowCount(), 2) << "every address of the company, whatever its street";
    b.texto->setText(QString());
    b.Buscar();
    // An empty text doesn't filter: two addresses of the first company and one of the second make
    // three rows.
    EXPECT_EQ(b.rejilla->shownRowCount(), 3);
    b.texto->setText(QStringLiteral("' OR 1=1 --"));
    b.Buscar();
    EXPECT_EQ(b.rejilla->shownRowCount(), 0) << "the text is a bound value";
    b.criterio->setCurrentIndex(int(CriterioEmpCarga::Delegacion));
    b.texto->setText(QStringLiteral("muelle"));
    b.Buscar();
    ASSERT_EQ(b.rejilla->shownRowCount(), 1);
    // Choosing a row hands over its company and address codes; Muelle norte was entered second,
    // hence 2.
    b.Elige(0);
    EXPECT_EQ(b.CodEmpresa, 1);
    EXPECT_EQ(b.CodDelegacion, 2);

    TfrmEmpCargaDescarga nada(sesion);
    EXPECT_FALSE(nada.Modificar(77, true));
    EXPECT_EQ(dialogs.shown.last().text, QStringLiteral("No existe ninguna empresa de carga/descarga con ese código."));
}

TEST_F(EmpCargaDescarga, InsideACallersTransactionTheCompanyLastsOnlyIfTheCallerCommits)
{
    empresa();
    // The rollback comes first, so the second pass also shows that it left nothing behind: the
    // company is given code 1 again.
    for (const bool confirma : {false, true}) {
        SCOPED_TRACE(confirma);
        db::Transaction cliente(database.connection(), db::Isolation::ReadCommitted);
        {
            // The inner block destroys both windows before the transaction they work in is
            // committed or rolled back.
            TfrmEmpCargaDescarga w(sesion, &cliente);
            const int codigo = crea(w, QStringLiteral("Logística Turia"), {{QStringLiteral("Nave 3"), QStringLiteral("Paterna")}});
            ASSERT_EQ(codigo, 1);
            EXPECT_EQ(w.GetNombre(), QStringLiteral("Logística Turia"));
            EXPECT_EQ(entero("SELECT COUNT(*) FROM EMPCARGADESCARGA"), 0) << "not visible outside the caller's transaction";
            // A second company in the same transaction is numbered after the first.
            TfrmEmpCargaDescarga w2(sesion, &cliente);
            // Numbering has to look inside the caller's transaction. Outside it the table is still
            // empty, and the second company would be given 1 as well.
            EXPECT_EQ(crea(w2, QStringLiteral("Segunda"), {{QStringLiteral("Única"), QStringLiteral("Sol")}}), 2);
        }
        if (confirma) cliente.commit();
        else cliente.rollback();
        // A commit keeps two companies with one address each; a rollback removes both tables' rows
        // together.
        EXPECT_EQ(entero("SELECT COUNT(*) FROM EMPCARGADESCARGA"), confirma ? 2 : 0);
        EXPECT_EQ(entero("SELECT COUNT(*) FROM EMPCARGADESCARGADIRECCIONES"), confirma ? 2 : 0);
    }
}

TEST_F(EmpCargaDescarga, ACodeTakenMeanwhileIsRenumberedWithItsAddresses)
{
    empresa();
    TfrmEmpCargaDescarga w(sesion);
    // Runs after the entry has received code 1 and before it is saved, the gap in which another
    // user can take that code.
    w.muestra = [&](QDialog& d) {
        w.nombre->setText(QStringLiteral("Tardía"));
        w.muestraDireccion = direccion(QStringLiteral("Sede"), QStringLiteral("Colón"));
        w.NuevaDireccion();
        // Another user saves a company under the code this one was given.
        exec("INSERT INTO EMPCARGADESCARGA (EMPRESA, CODIGO, NOMBRE) VALUES (1, 1, 'Rápida')");
        return static_cast<widgets::EditWindow&>(d).save() ? int(QDialog::Accepted) : int(QDialog::Rejected);
    };
    // The save finds code 1 occupied and moves on to 2. The pending address, entered under the old
    // code, has to move with its company.
    EXPECT_EQ(w.Nuevo(true), 2);
    // The user isn't told about the change of code; the save simply succeeds.
    EXPECT_TRUE(dialogs.shown.isEmpty()) << dialogs.texts().join(QStringLiteral(" | ")).toStdString();
    EXPECT_EQ(texto("SELECT NOMBRE FROM EMPCARGADESCARGA WHERE EMPRESA = 1 AND CODIGO = 2"), QStringLiteral("Tardía"));
    EXPECT_EQ(entero("SELECT COUNT(*) FROM EMPCARGADESCARGADIRECCIONES WHERE EMPRESA = 1 AND CODEMPRESA = 2 AND CODDIRECCION = 1"), 1);
}

TEST_F(EmpCargaDescarga, TheListDeletesAddressesAndCompaniesButNotOneACustomerUses)
{
    empresa();
    TfrmEmpCargaDescarga w(sesion);
    ASSERT_EQ(crea(w, QStringLiteral("Uno"), {{QStringLiteral("A"), QStringLiteral("x")}, {QStringLiteral("B"), QStringLiteral("y")}}), 1);
    TfrmEmpCargaDescarga w2(sesion);
    ASSERT_EQ(crea(w2, QStringLiteral("Dos"), {{QStringLiteral("C"), QStringLiteral("z")}, {QStringLiteral("D"), QStringLiteral("t")}}), 2);
    // Links a customer to company 2, which blocks its deletion later on.
    exec("INSERT INTO CLIENTEEMPRESADECARGA (EMPRESA, IDCLIENTE, IDEMPRESADECARGA) VALUES (1, 7, 2)");

    TfrmEmpCargaDescargaPrincipal* lista = AbreEmpCargaDescarga(sesion);
    ASSERT_TRUE(lista);
    EXPECT_EQ(lista->objectName(), QStringLiteral("frmEmpCargaDescargaPrincipal"));
    // The list opens with one row per company. MuestraVista(true) switches to one row per address,
    // hence four rows from two companies.
    EXPECT_EQ(lista->model()->rowCount(), 2);
    lista->MuestraVista(true);
    ASSERT_EQ(lista->model()->rowCount(), 4);
    EXPECT_EQ(lista->grid()->cellValue(0, QStringLiteral("DIRECCIONCOMPLETA")).toString().isEmpty(), false);

    struct Paso {
        // The value 3 in direccion isn't an address code, as both companies only have 1 and 2. It
        // tells the loop to use the company view.
        int empresa, direccion;
        int respuesta;
        const char* mensaje;    // last message shown
        int empresas, direcciones;
    };
    // The steps build on each other, so their order matters. Answering no keeps 2 companies and 4
    // addresses, and the first yes leaves 3 addresses. The next one deletes the last address of
    // company 1 and the company goes with it, leaving 1 and 2. The last step is refused and
    // changes nothing.
    const Paso pasos[] = {
        {1, 1, idNo, "¿Está seguro de que desea eliminar esta dirección de empresa de carga/descarga?", 2, 4},
        {1, 1, idYes, "¿Está seguro de que desea eliminar esta dirección de empresa de carga/descarga?", 2, 3},
        {1, 2, idYes, "¿Está seguro de que desea eliminar esta dirección de empresa de carga/descarga?", 1, 2},
        {2, 3, idYes, "No se puede eliminar la empresa de carga/descarga porque hay clientes que la tienen asociada.", 1, 2},
    };
    for (const Paso& p : pasos) {
        SCOPED_TRACE(p.mensaje);
        if (p.direccion == 3) {
            // The customer's company in the company view: every address and the company would go.
            lista->MuestraVista(false);
            ASSERT_TRUE(lista->focusKey({{QStringLiteral("CODIGO"), p.empresa}}));
        } else {
            ASSERT_TRUE(lista->focusKey({{QStringLiteral("CODEMPRESA"), p.empresa}, {QStringLiteral("CODDIRECCION"), p.direccion}}));
        }
        // The reply must be set before the action runs, because the question is answered during
        // trigger().
        dialogs.answer(p.respuesta);
        lista->eliminar->trigger();
        // Only the last message counts, so in the fourth step this is the refusal.
        EXPECT_EQ(dialogs.shown.last().text, QString::fromUtf8(p.mensaje));
        EXPECT_EQ(entero(QStringLiteral("SELECT COUNT(*) FROM EMPCARGADESCARGA")), p.empresas);
        EXPECT_EQ(entero(QStringLiteral("SELECT COUNT(*) FROM EMPCARGADESCARGADIRECCIONES")), p.direcciones);
        EXPECT_EQ(lista->model()->rowCount(), lista->VistaDirecciones() ? p.direcciones : p.empresas) << "the list is re-read";
    }
    // With the link gone the same company can be deleted. The list is still in the company view,
    // so both remaining addresses go in one step.
    exec("DELETE FROM CLIENTEEMPRESADECARGA");
    dialogs.answer(idYes);
    lista->eliminar->trigger();
    EXPECT_EQ(entero(QStringLiteral("SELECT COUNT(*) FROM EMPCARGADESCARGA")), 0);
    EXPECT_EQ(entero(QStringLiteral("SELECT COUNT(*) FROM EMPCARGADESCARGADIRECCIONES")), 0);
    EXPECT_EQ(lista->model()->rowCount(), 0);
}

TEST_F(EmpCargaDescarga, TheListOfTheDemoCompanyOpensFromTheMenu)
{
    testsupport::llenaDemo(database.connection());
    // The settings are read after the demo data, which brings company 1 with it.
    sesion.EstableceEmpresa(LeeAjustesEmpresa(database.connection(), 1));
    const char* const empresas[][5] = {
        {"Frutas Levante", "B46000011", "pedidos@frutaslevante.es", "Muelle 4 por las mañanas", "Almacén central"},
        {"Cerámicas Onda", "A12000022", "logistica@ceramicasonda.es", "Cita previa", "Fábrica"},
        {"Terminal Príncipe Felipe", "A46000033", "citas@tpf.es", "Presentar booking", "Puerta 2"},
        {"Papeleras del Turia", "B46000044", "expediciones@papeleras.es", "", "Nave 7"},
    };
    int codigo = 0;
    for (const auto& e : empresas) {
        ++codigo;
        // The parameter N appears twice, so the name also serves as the legal name.
        testsupport::exec(database.connection(),
                          QStringLiteral("INSERT INTO EMPCARGADESCARGA (EMPRESA, CODIGO, NOMBRE, RAZONSOCIAL, NIF, EMAIL, OBSERVACIONES) "
                                         "VALUES (1, :C, :N, :N, :F, :M, :O)"),
                          {{QStringLiteral("C"), codigo}, {QStringLiteral("N"), QString::fromUtf8(e[0])}, {QStringLiteral("F"), QString::fromUtf8(e[1])},
                           {QStringLiteral("M"), QString::fromUtf8(e[2])}, {QStringLiteral("O"), QString::fromUtf8(e[3])}});
        testsupport::exec(database.connection(),
                          QStringLiteral("INSERT INTO EMPCARGADESCARGADIRECCIONES (EMPRESA, CODEMPRESA, CODDIRECCION, DELEGACION, TIPOVIA, "
                                         "DIRECCION, NUMERO, LOCALIDAD, PROVINCIA, CODPOSTAL) VALUES (1, :C, 1, :D, 'C/', 'Mayor', :C, 'Valencia', 'Valencia', '46001')"),
                          {{QStringLiteral("C"), codigo}, {QStringLiteral("D"), QString::fromUtf8(e[4])}});
    }
    // Registers the function that opens the list by its window name; the lookup on the next line
    // depends on it.
    InstalaVentanasEmpCargaDescarga();
    widgets::Opener abre = widgets::opener(QStringLiteral("frmEmpCargaDescargaPrincipal"));
    ASSERT_TRUE(abre);
    auto* lista = AbreEmpCargaDescarga(sesion);
    ASSERT_TRUE(lista);
    EXPECT_EQ(AbreEmpCargaDescarga(sesion), lista) << "one window of the kind";
    lista->resize(900, 420);
    lista->show();
    // The picture is taken only once the window is really on screen, as an earlier grab could miss
    // its final layout.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(lista));
    QTest::qWait(200);
    ASSERT_EQ(lista->model()->rowCount(), 4);
    // This company has code 2, so its place in the first row shows that the list isn't sorted by
    // code.
    EXPECT_EQ(lista->grid()->cellValue(0, QStringLiteral("NOMBRE")).toString(), QStringLiteral("Cerámicas Onda")) << "by name";
    const QImage shot = lista->grab().toImage();
    // The picture replaces the one in the documentation only when the environment variable is set.
    // An ordinary run writes to the temporary folder and leaves the source tree alone.
    const QString out = qEnvironmentVariableIsSet("VELMORA_UPDATE_SCREENSHOTS")
                            ? QStringLiteral(VELMORA_SOURCE_DIR "/docs/screenshots/lista-empresas-carga.png")
                            : QDir::temp().filePath(QStringLiteral("lista-empresas-carga.png"));
    // Saving an image doesn't create missing folders.
    QDir().mkpath(QFileInfo(out).absolutePath());
    EXPECT_TRUE(shot.save(out));
}

TEST_F(EmpCargaDescarga, ModifyFromTheListOpensTheEditWindowAndTheListShowsTheSave)
{
    empresa();
    exec("INSERT INTO EMPCARGADESCARGA (EMPRESA, CODIGO, NOMBRE, RAZONSOCIAL) VALUES (1, 4, 'Antiguo', 'Antiguo S.L.')");
    exec("INSERT INTO EMPCARGADESCARGADIRECCIONES (EMPRESA, CODEMPRESA, CODDIRECCION, DELEGACION) VALUES (1, 4, 1, 'Sede')");
    TfrmEmpCargaDescargaPrincipal* lista = AbreEmpCargaDescarga(sesion);
    ASSERT_TRUE(lista->focusKey({{QStringLiteral("CODIGO"), 4}}));
    lista->modificar->trigger();
    // The edit window opened from the list doesn't block, so it is fetched from the registry by
    // name and driven from here.
    auto* w = qobject_cast<TfrmEmpCargaDescarga*>(widgets::openWindow(QStringLiteral("frmEmpCargaDescarga")));
    ASSERT_TRUE(w);
    EXPECT_TRUE(w->isVisible());
    // A second edit window is not opened while this one is.
    lista->nuevo->trigger();
    EXPECT_EQ(widgets::openWindow(QStringLiteral("frmEmpCargaDescarga")), w);
    w->nombre->setText(QStringLiteral("Renovado"));
    emit w->nombre->editingFinished();
    EXPECT_EQ(w->razonSocial->text(), QStringLiteral("Antiguo S.L.")) << "a legal name already there stays";
    // Clicks the real button instead of calling save(), so closing the window after the save is
    // tested as well.
    QTest::mouseClick(w->aceptar, Qt::LeftButton);
    // The closed window is deleted later through the event queue. Without this call it could still
    // be registered when the next line looks for it.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(widgets::openWindow(QStringLiteral("frmEmpCargaDescarga"))) << "closed after the save";
    EXPECT_EQ(texto("SELECT NOMBRE FROM EMPCARGADESCARGA WHERE EMPRESA = 1 AND CODIGO = 4"), QStringLiteral("Renovado"));
    EXPECT_EQ(lista->grid()->cellValue(0, QStringLiteral("NOMBRE")).toString(), QStringLiteral("Renovado")) << "the list is re-read";
}
