// The customer windows on the offscreen platform.
#include <gtest/gtest.h>
#include <QAbstractItemModel>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTemporaryDir>
#include <QTimer>

#include "core/ContextoSesion.h"
#include "core/Empresa.h"
#include "core/Mensajes.h"
#include "core/tests/ScriptedDialogs.h"
#include "output/ReportOutput.h"
#include "masterdata/ui/VentanasClientes.h"
#include "masterdata/ui/VentanasTarifas.h"
#include "testsupport/TestDatabase.h"
#include "testsupport/DemoEmpresa.h"
#include "tools/DemoGenerator.h"
#include "widgets/GridView.h"
#include "widgets/Permission.h"
#include "widgets/WindowRegistry.h"

using namespace masterdata;

namespace {

// Drives the customer windows through Qt test events on a test database, then checks the widgets
// and the rows they leave behind. A case first prepares a company, with empresas() or the demo
// data, inserts what it needs with exec, works a window and reads the outcome back with valor.
// Anything that blocks on a modal dialog has to be prepared beforehand: enElModal is armed before
// the click, and message answers are queued in dialogs before the action that asks. Closed windows
// are destroyed late, so cases that reopen one first pump events and deliver the deferred
// deletions. The fixture holds the session, the connection and the scripted dialogs that the
// windows share.
class VentanasClientes : public ::testing::Test {
protected:
    // The widgets receive a pointer to a member of this fixture, so TearDown has to reset it
    // before the fixture is destroyed.
    void SetUp() override { widgets::setPermissionSession(&sesion); }
    // GoogleTest calls this before the fixture's members are destroyed, so the windows go while
    // their database, session and dialogs still exist. The permission session is cleared last,
    // when no window is left that was opened under it.
    void TearDown() override
    {
        // Menus and popups belong to their owners, which delete them.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (!w->parentWidget() && w->windowType() != Qt::Popup) w->deleteLater();
        QApplication::processEvents();
        // processEvents leaves deferred deletions for the event loop; a window left standing
        // would outlive this case's session and be found open by the next case.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        widgets::setPermissionSession(nullptr);
    }
    // Creates two companies and puts the session in company 1, with 21 % VAT and its document
    // folders below the test database's directory. Company 2 is the target of the copy test.
    void empresas()
    {
        exec("INSERT INTO EMPRESAS (CODIGO, RAZONSOCIAL) VALUES (1, 'Principal')");
        exec("INSERT INTO EMPRESAS (CODIGO, RAZONSOCIAL) VALUES (2, 'Segunda')");
        // The settings are read after the inserts because they come from the rows just written.
        ajustes = LeeAjustesEmpresa(database.connection(), 1);
        ajustes.TipoIVA = Currency::fromDouble(21);
        // The cast to a reference assigns the base part in place and leaves the other settings as
        // read. A cast by value would fill a temporary and change nothing.
        static_cast<TRutasDocumentos&>(ajustes) = TRutasDocumentos::DesdeRaiz(database.dir() + QStringLiteral("/documentos/"), 1);
        sesion.EstableceEmpresa(ajustes);
    }
    // The literals are decoded as UTF-8 so that names such as 'Ana Pérez' reach the database
    // intact.
    void exec(const char* sql) { testsupport::exec(database.connection(), QString::fromUtf8(sql)); }
    // Returned as a QVariant so that a case can tell SQL NULL, through isNull(), from an empty
    // text or a zero.
    QVariant valor(const char* sql) { return testsupport::scalar(database.connection(), QString::fromUtf8(sql)); }
    // Runs `paso` on the modal dialog once it is shown.
    template <class T, class F>
    void enElModal(F paso)
    {
        // A zero timer fires on the next turn of an event loop, which is the dialog's own loop
        // once the click has opened it; armed after the click, it would come too late. The step is
        // copied into the lambda because this function returns before the timer fires. The step
        // must also close the dialog, or the click that opened it does not return.
        QTimer::singleShot(0, [paso] {
            auto* d = qobject_cast<T*>(QApplication::activeModalWidget());
            // The assertion leaves this lambda, not the test: the failure is recorded and the case
            // goes on after the click.
            ASSERT_TRUE(d);
            paso(d);
        });
    }

    // Declared before the session, which is built from its connection; members are destroyed in
    // reverse order, so the connection outlives the session.
    testsupport::TestDatabase database;
    TContextoSesion sesion{database.connection(), database.connection()};
    TAjustesEmpresa ajustes;
    // Records the messages in shown and replies with the queued answers, so no message box waits
    // for a user.
    ScriptedDialogs dialogs;
};

} // namespace

TEST_F(VentanasClientes, ACustomerIsCreatedThroughTheWindow)
{
    empresas();
    // A QPointer turns null when the window is destroyed, so the last check can be made whether
    // the window is hidden or already gone.
    QPointer<TfrmCliente> w = new TfrmCliente(sesion);
    ASSERT_TRUE(w->NuevoCliente(false));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
    EXPECT_EQ(w->windowTitle(), "Cliente");
    // With no customers in the company, the proposed code is 1.
    EXPECT_EQ(w->codigo->text(), "1");
    EXPECT_FALSE(w->riesgo->isEnabled());
    QTest::keyClicks(w->nombre, "Frutas del Turia");
    // Typed key by key so that the field's filter runs: the hyphen and the dot are dropped and the
    // b is raised, which leaves B46123451.
    QTest::keyClicks(w->nif, "b-46.123451");
    EXPECT_EQ(w->nif->text(), "B46123451") << "upper case, letters and digits only";
    // A new main contact through its button.
    enElModal<TfrmClienteContacto>([](TfrmClienteContacto* d) {
        QTest::keyClicks(d->nombre, "Ana");
        QTest::keyClicks(d->email, "ana@example.com");
        d->aceptar->click();
    });
    // The click returns after the contact dialog has been accepted, so the combo can be read on
    // the next line.
    w->nuevoContacto->click();
    EXPECT_EQ(w->contactoPrincipal->currentText(), "Ana");
    // The pages of a customer, in order.
    QStringList paginas;
    for (int i = 0; i < w->Paginas()->count(); ++i) paginas << w->Paginas()->tabText(i);
    // The order matters beyond the captions: another case goes to the last page by its index, 5.
    EXPECT_EQ(paginas, (QStringList{"Datos del cliente", "Datos ampliados", "Avisos", "Documentos", "Tarifas", "Empresas de carga/descarga"}));
    w->aceptar->click();
    QApplication::processEvents();
    // No message at all means that the save met no objection; if there was one, its text is
    // printed with the failure.
    EXPECT_TRUE(dialogs.shown.isEmpty()) << dialogs.texts().join(" | ").toStdString();
    EXPECT_EQ(valor("SELECT NOMBRE FROM CLIENTES WHERE EMPRESA = 1 AND CODIGO = 1").toString(), "Frutas del Turia");
    // The legal name was not typed, so this checks that it is filled from the commercial name.
    EXPECT_EQ(valor("SELECT RAZONSOCIAL FROM CLIENTES WHERE EMPRESA = 1 AND CODIGO = 1").toString(), "Frutas del Turia");
    EXPECT_EQ(valor("SELECT NIF FROM CLIENTES WHERE EMPRESA = 1 AND CODIGO = 1").toString(), "B46123451");
    // The customer stores the number of the contact, the same 1 that is NUMCONTACTO in the next
    // query.
    EXPECT_EQ(valor("SELECT CONTACTOPRINCIPAL FROM CLIENTES WHERE EMPRESA = 1 AND CODIGO = 1").toInt(), 1);
    EXPECT_EQ(valor("SELECT EMAIL FROM CONTACTOS WHERE EMPRESA = 1 AND CODIGO = 1 AND NUMCONTACTO = 1").toString(), "ana@example.com");
    // qWait runs the event loop and delivers deferred deletions too, so the window may be
    // destroyed here and not just hidden.
    QTest::qWait(10);
    EXPECT_TRUE(w.isNull() || !w->isVisible()) << "closed after saving";
}

// For issue 74: a preferred bank created with its "+" is saved and shown when the customer is
// opened again, with its IBAN beside it.
TEST_F(VentanasClientes, ThePreferredBankShowsWhenTheCustomerIsOpenedAgain)
{
    empresas();
    QPointer<TfrmCliente> w = new TfrmCliente(sesion);
    ASSERT_TRUE(w->NuevoCliente(false));
    QTest::keyClicks(w->nombre, "Ceramicas del Mijares");
    enElModal<TfrmClienteBancos>([](TfrmClienteBancos* d) {
        // The bank's name field is reached through the buddy of its label, so the label has to
        // keep both its text and its buddy.
        for (QLabel* l : d->findChildren<QLabel*>())
            if (l->text() == QStringLiteral("Entidad:")) QTest::keyClicks(qobject_cast<QLineEdit*>(l->buddy()), "Caja Rural");
        // The IBAN pasted into its first box.
        QApplication::clipboard()->setText(QStringLiteral("ES91 2100 0418 4502 0005 1332"));
        // The IBAN goes in as one paste with spaces. It must be spread over the boxes and come
        // back joined, as ES9121000418450200051332.
        d->grupos.first()->setFocus();
        QTest::keySequence(d->grupos.first(), QKeySequence::Paste);
        d->aceptar->click();
    });
    w->findChild<QPushButton*>(QStringLiteral("btnNuevoBanco"))->click();
    auto* banco = w->findChild<QComboBox*>(QStringLiteral("cbBancoPreferido"));
    ASSERT_TRUE(banco);
    EXPECT_EQ(banco->currentText(), "Caja Rural");
    const QString iban = w->ibanPreferido->text();
    EXPECT_EQ(iban, QStringLiteral("ES9121000418450200051332"));
    w->aceptar->click();
    QApplication::processEvents();
    EXPECT_EQ(valor("SELECT BANCOPREFERIDO FROM CLIENTES WHERE EMPRESA = 1 AND CODIGO = 1").toInt(), 1) << dialogs.texts().join('|').toStdString();
    // The first window is destroyed before the customer is reopened, so what the next one shows
    // has to come from the database.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Each pass opens the customer, checks the bank and saves without edits. The second pass
    // therefore proves that an untouched save does not lose the preferred bank.
    for (int vez = 0; vez < 2; ++vez) {
        QPointer<TfrmCliente> otra = new TfrmCliente(sesion);
        ASSERT_TRUE(otra->ModificaCliente(1, false));
        auto* b = otra->findChild<QComboBox*>(QStringLiteral("cbBancoPreferido"));
        EXPECT_EQ(b->currentText(), "Caja Rural") << vez;
        EXPECT_EQ(otra->ibanPreferido->text(), iban) << vez;
        otra->aceptar->click();
        QApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    EXPECT_EQ(valor("SELECT BANCOPREFERIDO FROM CLIENTES WHERE EMPRESA = 1 AND CODIGO = 1").toInt(), 1);
}

// The direct-debit mandate of a customer's account is typed in its bank window, saved with the
// account, shown again when the account is reopened, and a sequence emptied with Delete.
TEST_F(VentanasClientes, TheMandateOfABankAccountIsTypedSavedAndShownAgain)
{
    empresas();
    exec("INSERT INTO CLIENTES (EMPRESA, CODIGO, NOMBRE) VALUES (1, 1, 'Naranjas del Turia')");
    exec("INSERT INTO BANCOS (EMPRESA, CODCLIENTE, NUMBANCO, ENTIDAD, IBAN) VALUES (1, 1, 1, 'Caja Rural', 'ES9121000418450200051332')");
    // One full round: open customer 1, select its first account, press modify, run the step in the
    // bank window, then save the customer and destroy its window. The assertions inside leave just
    // this lambda, so the queries after a round run even if it failed.
    const auto abreBanco = [this](const std::function<void(TfrmClienteBancos*)>& paso) {
        QPointer<TfrmCliente> w = new TfrmCliente(sesion);
        ASSERT_TRUE(w->ModificaCliente(1, false));
        auto* rejilla = w->findChild<widgets::GridView*>(QStringLiteral("cxGridBancos"));
        ASSERT_TRUE(rejilla);
        // The modify button works on the grid's current row, so a row has to be current before it
        // is clicked.
        rejilla->setCurrentIndex(rejilla->model()->index(0, 0));
        bool abierta = false;
        // Capturing by reference is sound because the click below does not return until the dialog
        // closes, so abierta and the step are still alive when the timer fires. The flag tells a
        // dialog that never opened from one whose checks passed.
        enElModal<TfrmClienteBancos>([&](TfrmClienteBancos* d) {
            abierta = true;
            paso(d);
        });
        QPushButton* modificar = w->findChild<QPushButton*>(QStringLiteral("BancosModificar"));
        ASSERT_TRUE(modificar);
        modificar->click();
        ASSERT_TRUE(abierta) << "no se abre la cuenta bancaria";
        w->aceptar->click();
        QApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    };
    abreBanco([this](TfrmClienteBancos* d) {
        ASSERT_TRUE(d->mandatoReferencia && d->mandatoFirma && d->mandatoSecuencia);
        EXPECT_TRUE(d->mandatoReferencia->text().isEmpty());
        // Index -1 is a combo with nothing chosen, which is how an account without a mandate
        // sequence must appear, not with the first entry selected.
        EXPECT_EQ(d->mandatoSecuencia->currentIndex(), -1);
        QTest::keyClicks(d->mandatoReferencia, "NT-2024-0001");
        d->mandatoFirma->setDate(QDate(2024, 2, 15));
        d->mandatoSecuencia->setCurrentIndex(d->mandatoSecuencia->findData(QStringLiteral("FRST")));
        // setCurrentIndex does not emit activated, which Qt reserves for a choice made by the
        // user, so the signal is sent by hand to make the window treat it as one.
        emit d->mandatoSecuencia->activated(d->mandatoSecuencia->currentIndex());
        // The picture in the source tree is written just when the variable is set; an ordinary run
        // leaves the documentation untouched.
        if (qEnvironmentVariableIsSet("VELMORA_UPDATE_SCREENSHOTS"))
            EXPECT_TRUE(d->grab().toImage().save(QStringLiteral(VELMORA_SOURCE_DIR "/docs/screenshots/banco-cliente-mandato.png")));
        d->aceptar->click();
    });
    // In SQL, joining with NULL gives NULL, so this single comparison fails if any of the three
    // columns was left unsaved.
    EXPECT_EQ(valor("SELECT MANDATOREFERENCIA || '|' || MANDATOFECHAFIRMA || '|' || MANDATOSECUENCIA FROM BANCOS "
                    "WHERE EMPRESA = 1 AND CODCLIENTE = 1").toString(),
              "NT-2024-0001|2024-02-15|FRST")
        << dialogs.texts().join('|').toStdString();
    abreBanco([](TfrmClienteBancos* d) {
        EXPECT_EQ(d->mandatoReferencia->text(), "NT-2024-0001");
        EXPECT_EQ(d->mandatoFirma->date(), QDate(2024, 2, 15));
        // The combo shows a description while the database and the item data hold the code: FRST
        // is stored and "Primer adeudo (FRST)" is read.
        EXPECT_EQ(d->mandatoSecuencia->currentText(), "Primer adeudo (FRST)");
        d->mandatoSecuencia->setFocus();
        QTest::keyClick(d->mandatoSecuencia, Qt::Key_Delete);
        d->aceptar->click();
    });
    // Emptying must store NULL, not an empty text, and must leave the rest of the mandate alone,
    // as the reference on the next line shows.
    EXPECT_TRUE(valor("SELECT MANDATOSECUENCIA FROM BANCOS WHERE EMPRESA = 1 AND CODCLIENTE = 1").isNull());
    EXPECT_EQ(valor("SELECT MANDATOREFERENCIA FROM BANCOS WHERE EMPRESA = 1 AND CODCLIENTE = 1").toString(), "NT-2024-0001");
}

TEST_F(VentanasClientes, ABlockFlagLocksItsInformFlag)
{
    empresas();
    TfrmCliente* w = new TfrmCliente(sesion);
    ASSERT_TRUE(w->NuevoCliente(false));
    // Unchecked first, so that the tick found afterwards can come from nothing but the blocking
    // flag. Blocking implies informing, hence the inform flag is ticked and locked until the block
    // is lifted.
    w->avisoRiesgo->setChecked(false);
    w->avisoRiesgoBloquear->setChecked(true);
    EXPECT_TRUE(w->avisoRiesgo->isChecked());
    EXPECT_FALSE(w->avisoRiesgo->isEnabled());
    w->avisoRiesgoBloquear->setChecked(false);
    EXPECT_TRUE(w->avisoRiesgo->isEnabled());
    w->close();
}

TEST_F(VentanasClientes, LeavingTheFirstPageStoresANewCustomer)
{
    empresas();
    TfrmCliente* w = new TfrmCliente(sesion);
    ASSERT_TRUE(w->NuevoCliente(false));
    QTest::keyClicks(w->nombre, "Nuevo");
    // Going from page 0 to page 5 has to insert the customer, with no click on aceptar.
    w->Paginas()->setCurrentIndex(5);
    EXPECT_EQ(valor("SELECT COUNT(*) FROM CLIENTES WHERE EMPRESA = 1 AND CODIGO = 1").toInt(), 1);
    // Once inserted, the record must continue in Edit, so that a later save updates the row and
    // does not insert it again.
    EXPECT_EQ(w->Modulo().Cliente().state(), db::RecordSet::State::Edit);
    w->close();
}

TEST_F(VentanasClientes, ACustomerWithATripIsNotDeleted)
{
    empresas();
    exec("INSERT INTO CLIENTES (EMPRESA, CODIGO, NOMBRE) VALUES (1, 1, 'Con viaje')");
    exec("INSERT INTO CLIENTES (EMPRESA, CODIGO, NOMBRE) VALUES (1, 2, 'Sin nada')");
    // The trip ties customer 1 to a transport and leaves customer 2 free, one for each outcome of
    // the deletion.
    exec("INSERT INTO VIAJES (EMPRESA, ANO, CODIGO, CODCLIENTE) VALUES (1, 2025, 1, 1)");
    TfrmClientePrincipal* lista = AbreClientes(sesion);
    ASSERT_TRUE(lista);
    EXPECT_EQ(lista->objectName(), "frmClientePrincipal");
    // Opening the list again has to return the window already open, not a second one.
    EXPECT_EQ(AbreClientes(sesion), lista) << "one list window";
    ASSERT_EQ(lista->grid()->shownRowCount(), 2);
    ASSERT_TRUE(lista->focusKey({{"CODIGO", 1}}));
    // Queued before the trigger because the question is asked inside it. With this answer the
    // deletion goes ahead, as customer 2 shows below.
    dialogs.answer(6);
    lista->eliminar->trigger();
    // Two messages: the question, then the refusal, so the relations are looked at after the user
    // has confirmed. The assertion is fatal because the lines below index both entries.
    ASSERT_EQ(dialogs.shown.size(), 2);
    EXPECT_EQ(dialogs.shown[0].text, "¿Esta seguro de querer eliminar el cliente seleccionado?");
    EXPECT_EQ(dialogs.shown[0].defaultButton(), 2);
    EXPECT_EQ(dialogs.shown[1].text, "No se puede eliminar este cliente porque está relacionado con algún transporte o factura.");
    EXPECT_EQ(valor("SELECT COUNT(*) FROM CLIENTES").toInt(), 2);
    ASSERT_TRUE(lista->focusKey({{"CODIGO", 2}}));
    dialogs.answer(6);
    lista->eliminar->trigger();
    EXPECT_EQ(valor("SELECT COUNT(*) FROM CLIENTES").toInt(), 1);
    // The grid must follow the database without a manual refresh: one customer is left in each.
    EXPECT_EQ(lista->grid()->shownRowCount(), 1);
    lista->close();
}

TEST_F(VentanasClientes, TheListOpensOneCustomerWindow)
{
    empresas();
    exec("INSERT INTO CLIENTES (EMPRESA, CODIGO, NOMBRE) VALUES (1, 1, 'Uno')");
    TfrmClientePrincipal* lista = AbreClientes(sesion);
    ASSERT_TRUE(lista->focusKey({{"CODIGO", 1}}));
    lista->modificar->trigger();
    TfrmCliente* ficha = lista->Ficha();
    ASSERT_TRUE(ficha);
    EXPECT_EQ(ficha->nombre->text(), "Uno");
    // With a customer window open, asking for a new one must bring back that same window and say
    // so, leaving the name loaded in it.
    lista->nuevo->trigger();
    EXPECT_EQ(lista->Ficha(), ficha);
    EXPECT_EQ(dialogs.shown.last().text, "Ya tenía abierta una ficha de cliente, que es la mostrada.");
    // Saved from the window, the list shows the change on its row.
    ficha->nombre->clear();
    // keyClicks inserts at the cursor, so the old name had to be cleared first, or the two would
    // be mixed.
    QTest::keyClicks(ficha->nombre, "Uno cambiado");
    ficha->aceptar->click();
    QApplication::processEvents();
    EXPECT_EQ(lista->grid()->cellValue(0, "NOMBRE").toString(), "Uno cambiado");
    lista->close();
}

TEST_F(VentanasClientes, SearchAndCopyDialogs)
{
    empresas();
    exec("INSERT INTO CLIENTES (EMPRESA, CODIGO, NOMBRE, EMAIL) VALUES (1, 1, 'ANAGRAMA', 'a@x.es')");
    exec("INSERT INTO CLIENTES (EMPRESA, CODIGO, NOMBRE) VALUES (1, 2, 'Mariana')");
    TDMClientes dm(sesion);
    TfrmClienteBusqueda b(dm);
    EXPECT_EQ(b.windowTitle(), "Buscar cliente");
    // Under the criterion the dialog opens with, "12a" is not a valid value, so the search is
    // refused with a message.
    b.busqueda->setText("12a");
    b.Buscar();
    EXPECT_EQ(dialogs.shown.last().text, "Debe introducir un valor correcto para realizar la búsqueda.");
    b.buscarPor->setCurrentIndex(2);
    // Criterion 2 looks inside the name without regard to case: "ana" is found at the start of
    // ANAGRAMA and in the middle of Mariana.
    b.busqueda->setText("ana");
    b.Buscar();
    ASSERT_EQ(b.grid->shownRowCount(), 2);
    // Choosing a row copies its key and e-mail into the dialog's fields, where the caller reads
    // them.
    b.Elige(0);
    EXPECT_EQ(b.Codigo, 1);
    EXPECT_EQ(b.Email, "a@x.es");

    TfrmClientesOpcionCopia c(dm);
    // The selection has to be set before Prepara, which words the text from it: two codes give the
    // plural, and the single code at the end gives "cliente 1".
    c.Clientes = {1, 2};
    c.Prepara();
    EXPECT_EQ(c.texto->text(), "Realizar copia de los clientes seleccionados");
    EXPECT_EQ(c.empresa->currentData().toInt(), 1);
    // The combo starts on the session's company, 1, so the target has to be changed for the copies
    // to land in company 2.
    c.empresa->setCurrentIndex(c.empresa->findData(2));
    c.Iniciar();
    EXPECT_EQ(dialogs.shown.last().text, "Proceso de copia terminado.");
    // The inner query is ordered so that the joined list has a fixed order to compare with.
    EXPECT_EQ(valor("SELECT LIST(NOMBRE, ',') FROM (SELECT NOMBRE FROM CLIENTES WHERE EMPRESA = 2 ORDER BY CODIGO)").toString(),
              "ANAGRAMA,Mariana");
    c.Clientes = {1};
    c.Prepara();
    EXPECT_EQ(c.texto->text(), "Realizar copia del cliente 1");
}

TEST_F(VentanasClientes, TheRiskWindowShowsTheLiveRisk)
{
    empresas();
    ajustes.EmpresaFacturaCalculoRiesgo = 2;
    ajustes.DecMostrar = 2;
    // The settings were changed after empresas(), so they are given to the session again before
    // the window is opened.
    sesion.EstableceEmpresa(ajustes);
    exec("INSERT INTO CLIENTES (EMPRESA, CODIGO, NOMBRE, NIF) VALUES (1, 1, 'Uno', 'B1')");
    exec("INSERT INTO FACTURAS (EMPRESA, ANO, SERIE, NUMERO, CLICODIGO, PAGADO, FECHA, TOTAL) VALUES (1, 2025, 'A', 1, 1, 'F', '2025-01-10', 1234.5)");
    auto* w = new TFrmClienteRiesgo(sesion);
    w->Consultar(1, true);
    EXPECT_EQ(w->windowTitle(), "Riesgo de cliente");
    // The single invoice, inserted with PAGADO 'F', makes up the whole risk as there are no trips:
    // 1234.5 with two decimals and Spanish separators is 1.234,50.
    EXPECT_EQ(w->riesgoVivo->text(), "1.234,50");
    EXPECT_EQ(w->facturas->shownRowCount(), 1);
    EXPECT_EQ(w->viajes->shownRowCount(), 0);
    w->close();
}

TEST_F(VentanasClientes, TheMenuOpensTheList)
{
    // Registers the openers; the check asks for the one under the list's object name and does not
    // open the window.
    InstalaVentanasClientes();
    EXPECT_TRUE(static_cast<bool>(widgets::opener("frmClientePrincipal")));
}

TEST_F(VentanasClientes, TheCustomerListOfTheDemoCompany)
{
    testsupport::llenaDemo(database.connection());
    // The demo data brings its own companies, so empresas() is not called and the settings are
    // read from the generated rows.
    sesion.EstableceEmpresa(LeeAjustesEmpresa(database.connection(), 1));
    TfrmClientePrincipal* w = AbreClientes(sesion);
    ASSERT_TRUE(w);
    w->resize(1200, 520);
    w->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
    w->grid()->restoreDefaultLayout(); // not a layout an earlier run stored for the user
    QTest::qWait(200);
    ASSERT_GT(w->grid()->shownRowCount(), 0) << "the demo company has customers";
    const QImage shot = w->grab().toImage();
    // The picture goes to the temporary directory unless the variable asks for the one in the
    // documentation to be renewed.
    const QString out = qEnvironmentVariableIsSet("VELMORA_UPDATE_SCREENSHOTS")
                            ? QStringLiteral(VELMORA_SOURCE_DIR "/docs/screenshots/lista-clientes.png")
                            : QDir::temp().filePath(QStringLiteral("lista-clientes.png"));
    // Saving an image does not create missing folders, so the path is made first.
    QDir().mkpath(QFileInfo(out).absolutePath());
    EXPECT_TRUE(shot.save(out));
    w->close();
}

TEST_F(VentanasClientes, TheCustomerWindowOfTheDemoCompany)
{
    testsupport::llenaDemo(database.connection());
    sesion.EstableceEmpresa(LeeAjustesEmpresa(database.connection(), 1));
    TfrmClientePrincipal* lista = AbreClientes(sesion);
    ASSERT_TRUE(lista);
    ASSERT_GT(lista->grid()->shownRowCount(), 0);
    lista->grid()->selectRow(0);
    lista->modificar->trigger();
    TfrmCliente* ficha = lista->Ficha();
    ASSERT_TRUE(ficha);
    ficha->resize(1100, 700);
    ficha->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(ficha));
    QTest::qWait(200);
    const QImage shot = ficha->grab().toImage();
    const QString out = qEnvironmentVariableIsSet("VELMORA_UPDATE_SCREENSHOTS")
                            ? QStringLiteral(VELMORA_SOURCE_DIR "/docs/screenshots/ficha-cliente.png")
                            : QDir::temp().filePath(QStringLiteral("ficha-cliente.png"));
    QDir().mkpath(QFileInfo(out).absolutePath());
    EXPECT_TRUE(shot.save(out));
    // The contacts, addresses and banks grids, with their own captions.
    QTabWidget* pestanas = nullptr;
    // The page is found by its caption, with the & that marks the keyboard shortcut removed, so
    // the test does not depend on the tab's position.
    for (QTabWidget* t : ficha->findChildren<QTabWidget*>())
        for (int i = 0; i < t->count(); ++i)
            if (t->tabText(i).remove(u'&') == QLatin1String("Datos ampliados")) {
                // The page has to be in front, since the loop below skips grids that are not
                // visible.
                t->setCurrentIndex(i);
                pestanas = t;
            }
    ASSERT_TRUE(pestanas);
    QTest::qWait(200);
    for (widgets::GridView* g : ficha->findChildren<widgets::GridView*>())
        if (g->isVisible()) {
            // A column without a caption of its own is reported together with the grid's name.
            EXPECT_TRUE(g->uncaptionedColumns().isEmpty()) << g->objectName().toStdString();
            g->resizeColumnsToContents();
        }
    const QString ampliados = qEnvironmentVariableIsSet("VELMORA_UPDATE_SCREENSHOTS")
                                  ? QStringLiteral(VELMORA_SOURCE_DIR "/docs/screenshots/ficha-cliente-ampliados.png")
                                  : QDir::temp().filePath(QStringLiteral("ficha-cliente-ampliados.png"));
    EXPECT_TRUE(ficha->grab().toImage().save(ampliados));
    ficha->close();
    lista->close();
}

TEST_F(VentanasClientes, TheContactSearchReturnsCustomerContactAndEmail)
{
    empresas();
    exec("INSERT INTO CLIENTES (EMPRESA, CODIGO, NOMBRE) VALUES (1, 1, 'Uno')");
    exec("INSERT INTO CLIENTES (EMPRESA, CODIGO, NOMBRE) VALUES (1, 2, 'Dos')");
    exec("INSERT INTO CONTACTOS (EMPRESA, CODIGO, NUMCONTACTO, NOMBRE, EMAIL) VALUES (1, 2, 3, 'Luis', 'luis@dos.es')");
    exec("INSERT INTO CONTACTOS (EMPRESA, CODIGO, NUMCONTACTO, NOMBRE) VALUES (1, 1, 1, 'Ana')");
    TDMClientes dm(sesion);
    TfrmClientesContactosBusqueda b(dm);
    EXPECT_EQ(b.windowTitle(), "Buscar contactos de clientes");
    // findData looks for the customer's code, not its position in the list. Changing the index is
    // enough to run the search; no button is pressed.
    b.cliente->setCurrentIndex(b.cliente->findData(2));
    ASSERT_EQ(b.grid->shownRowCount(), 1) << "choosing the customer searches at once";
    b.Elige(0);
    // Customer 2 has contact number 3, so the two codes cannot be swapped without one of these
    // checks failing.
    EXPECT_EQ(b.Codigo, 2);
    EXPECT_EQ(b.NumContacto, 3);
    EXPECT_EQ(b.Email, "luis@dos.es");
}

namespace {
// Keeps the texts of a printed document.
class SalidaAnotada : public IReportOutput {
public:
    // Preview and printing feed the same list of texts; printing also keeps the number of copies.
    void Preview(const report::ReportDocument& d, TVelMultiprint&) override { anota(d); }
    void PrintDocument(const report::ReportDocument& d, int c, const QString&) override
    {
        anota(d);
        copias = c;
    }
    void anota(const report::ReportDocument& d)
    {
        // The texts keep the order of the pages and of the items in each page, which lets the test
        // compare the order of the rows as well.
        for (const report::Page& p : d.pages)
            for (const report::DrawItem& it : p.items) textos << it.text;
    }
    QStringList textos;
    int copias = 0;
};
} // namespace

TEST_F(VentanasClientes, TheListingPrintsWithAModelOfItsKind)
{
    empresas();
    exec("INSERT INTO CLIENTES (EMPRESA, CODIGO, NOMBRE, RAZONSOCIAL, TIPOVIA, DIRECCION, NUMERO) VALUES (1, 1, 'Z', 'Zeta', 'C/', 'Mayor', 5)");
    exec("INSERT INTO CLIENTES (EMPRESA, CODIGO, NOMBRE, RAZONSOCIAL) VALUES (1, 2, 'A', 'Alfa')");
    exec("INSERT INTO CLIENTES (EMPRESA, CODIGO, NOMBRE, RAZONSOCIAL) VALUES (1, 3, 'B', 'Beta')");
    QTemporaryDir carpeta;
    const QString ruta = carpeta.filePath("clientes.vlr");
    QFile f(ruta);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // A minimal model: the title band prints the description of the selection, and the masterData
    // band is repeated for each row of Clientes with the legal name and the full address.
    f.write("<report><band type=\"title\" height=\"5\"><text x=\"0\" y=\"0\" w=\"150\" h=\"5\">[PTextoDescripcionListado]</text></band>"
            "<band type=\"masterData\" dataset=\"Clientes\" height=\"5\"><text x=\"0\" y=\"0\" w=\"150\" h=\"5\">"
            "[Clientes.RAZONSOCIAL]|[Clientes.DIRECCIONCOMPLETA]</text></band></report>");
    // Closing flushes the model to disk before the listing reads it through its path.
    f.close();
    // The path is bound as a parameter because it changes with each run. COPIAS is 2, which the
    // output must receive further down.
    testsupport::exec(database.connection(),
                      "INSERT INTO INFORMESIMPRESION (EMPRESA, CODIGO, NOMBRE, RUTA, TIPO, COPIAS, DESACTIVADO) VALUES (1, 1, 'Clientes', :R, 6, 2, 0)",
                      {{"R", ruta}});
    // This row and the next must be left out of the list of models, one for being deactivated and
    // the other for its kind, 1.
    exec("INSERT INTO INFORMESIMPRESION (EMPRESA, CODIGO, NOMBRE, RUTA, TIPO, DESACTIVADO) VALUES (1, 2, 'Desactivado', 'x', 6, 1)");
    exec("INSERT INTO INFORMESIMPRESION (EMPRESA, CODIGO, NOMBRE, RUTA, TIPO, DESACTIVADO) VALUES (1, 3, 'Facturas', 'x', 1, 0)");
    SalidaAnotada salida;
    InstalaReportOutput(&salida);
    TfrmClientesListado d(sesion, 0);
    EXPECT_EQ(d.windowTitle(), "Listado de Clientes");
    ASSERT_EQ(d.modelo->count(), 1) << "only the active models of kind 6";
    d.de->setText("1");
    d.a->setText("2");
    d.orden1->setCurrentText("NOMBRE");
    EXPECT_TRUE(d.Imprime(outDirectPrinter));
    // The output lives on this function's stack, so it is uninstalled before it goes out of scope.
    InstalaReportOutput(nullptr);
    EXPECT_EQ(salida.copias, 2);
    // The range 1 to 2 drops Beta, and ordering by NOMBRE puts 'A' (Alfa, code 2) before 'Z'
    // (Zeta, code 1). Alfa has no address, so nothing follows its bar; the address of Zeta ends in
    // a space.
    EXPECT_EQ(salida.textos, (QStringList{"Clientes con codigo entre 1 y 2", "Alfa|", "Zeta|C/ Mayor Nº 5 "}));
}

TEST_F(VentanasClientes, PendingChildRowsAskBeforeClosingAndLinksAreSavedWithTheCustomer)
{
    empresas();
    exec("INSERT INTO CLIENTES (EMPRESA, CODIGO, NOMBRE) VALUES (1, 1, 'Uno')");
    exec("INSERT INTO EMPCARGADESCARGA (EMPRESA, CODIGO, NOMBRE) VALUES (1, 7, 'Almacenes Puerto')");
    // The action that picks a loading company is replaced by one that returns 7 at once, so the
    // button needs no picker window.
    InstalaAccionesEmpresasCarga({{}, {}, [](TContextoSesion&, QWidget*) { return 7; }});
    QPointer<TfrmCliente> w = new TfrmCliente(sesion);
    ASSERT_TRUE(w->ModificaCliente(1, false));
    // A lambda called on the spot finds the button by its caption and gives null when there is
    // none.
    auto* enlazar = [&]() -> QPushButton* {
        for (QPushButton* b : w->findChildren<QPushButton*>())
            if (b->text() == "Enlazar") return b;
        return nullptr;
    }();
    ASSERT_TRUE(enlazar);
    ASSERT_TRUE(enlazar->isEnabled());
    enlazar->click();
    // The second click picks company 7 again and must add no duplicate row.
    enlazar->click();
    EXPECT_EQ(w->Modulo().EmpresasCarga().rowCount(), 1) << "linked once";
    // This answer declines to leave, so the window has to stay open with the link still pending in
    // it.
    dialogs.answer(7);
    w->reject();
    ASSERT_FALSE(w.isNull());
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(dialogs.shown.last().text, "¿Desea salir sin guardar los cambios?");
    w->aceptar->click();
    QApplication::processEvents();
    EXPECT_EQ(valor("SELECT COUNT(*) FROM CLIENTEEMPRESADECARGA WHERE EMPRESA = 1 AND IDCLIENTE = 1 AND IDEMPRESADECARGA = 7").toInt(), 1);
    // The actions are installed outside the fixture, so they are emptied to keep the fixed 7 out
    // of later cases.
    InstalaAccionesEmpresasCarga({});
}

// The "Tarifas" page holds the customer's tariffs; a zone deleted there goes with the customer's
// save and stays when the customer window is cancelled.
TEST_F(VentanasClientes, TheTariffsPageFollowsTheCustomersSaveAndCancel)
{
    empresas();
    exec("INSERT INTO CLIENTES (EMPRESA, CODIGO, NOMBRE) VALUES (1, 1, 'Uno')");
    exec("INSERT INTO TARIFAS (EMPRESA, IDTARIFA, CLIENTE, DESCRIPCION, FECHAINICIO, FECHAFIN) "
         "VALUES (1, 1, 1, 'General', '2027-01-01', '2027-12-31')");
    exec("INSERT INTO TARIFAZONA (EMPRESA, CODCLIENTE, TARIFA, CODIGO, ZONA, COLUMNA) VALUES (1, 1, 1, 1, '46', 1)");
    const QString zonas = QStringLiteral("SELECT COUNT(*) FROM TARIFAZONA WHERE EMPRESA = 1 AND TARIFA = 1");
    // The cancelled pass runs first because it must leave the zone in place for the saving pass to
    // delete.
    for (const bool guarda : {false, true}) {
        SCOPED_TRACE(guarda);
        QPointer<TfrmCliente> w = new TfrmCliente(sesion);
        ASSERT_TRUE(w->ModificaCliente(1, false));
        // The tariffs window is embedded as a child of the customer window, which is why it can be
        // found from there.
        auto* tarifas = w->findChild<TfrmTarifas*>();
        ASSERT_NE(tarifas, nullptr) << "no tariffs on the page";
        dialogs.answer(idYes);
        tarifas->EliminaLinea(MetodoTarifa::Zona);
        // The deletion was confirmed but is still held in memory, so the row has to be in the
        // database in both passes.
        EXPECT_EQ(valor("SELECT COUNT(*) FROM TARIFAZONA WHERE EMPRESA = 1 AND TARIFA = 1").toInt(), 1) << "deleted before the save";
        // Queued for any question the next click asks, such as the one about leaving with unsaved
        // changes.
        dialogs.answer(idYes);
        (guarda ? w->aceptar : w->cancelar)->click();
        QApplication::processEvents();
        EXPECT_EQ(testsupport::scalar(database.connection(), zonas).toInt(), guarda ? 0 : 1);
        // The click may already have destroyed the window, in which case the QPointer is null.
        if (w) w->close();
        QApplication::processEvents();
    }
}

// Without "Modificar" a double-click opens the customer for consultation: the window shows it and
// its edit buttons are off.
TEST_F(VentanasClientes, ADoubleClickWithoutModifyConsultsTheCustomer)
{
    // Security that grants everything except MODIFICA, so that consultation is the one thing under
    // test.
    class SinModificar : public TSeguridadSesion {
    public:
        bool Puede(const TContextoSesion&, const QString& p) const override { return p != QStringLiteral("MODIFICA"); }
    };
    empresas();
    exec("INSERT INTO CLIENTES (EMPRESA, CODIGO, NOMBRE) VALUES (1, 1, 'Uno')");
    sesion.EstableceSeguridad(std::make_unique<SinModificar>());
    TfrmClientePrincipal* lista = AbreClientes(sesion);
    // The second entry names the permission behind the modify action; it is refused here, so the
    // action is switched off.
    lista->setPermissions({{}, QStringLiteral("MODIFICA"), {}, {}, {}});
    ASSERT_TRUE(lista->focusKey({{"CODIGO", 1}}));
    EXPECT_FALSE(lista->modificar->isEnabled());
    const QModelIndex celda = lista->grid()->currentIndex();
    ASSERT_TRUE(celda.isValid());
    // The signal is emitted directly, so the cell need not be on screen for a real mouse click.
    emit lista->grid()->doubleClicked(celda);
    TfrmCliente* ficha = lista->Ficha();
    ASSERT_TRUE(ficha) << "nothing opened";
    EXPECT_EQ(ficha->nombre->text(), "Uno");
    // The link button stands for editing in general: it was enabled in the case that modified a
    // customer and must be off in consultation.
    for (QPushButton* b : ficha->findChildren<QPushButton*>())
        if (b->text() == QStringLiteral("Enlazar")) EXPECT_FALSE(b->isEnabled());
    // A second double-click does not open another window.
    emit lista->grid()->doubleClicked(celda);
    EXPECT_EQ(lista->Ficha(), ficha);
    ficha->close();
    lista->close();
}

// Under security the header shows the owner and offers the enabled users to share with; the
// Delete key empties the sharing user, the VAT class and the sale type, and the save stores nulls.
TEST_F(VentanasClientes, SharingUserUnderSecurityAndDeleteClearsTheThreeLists)
{
    empresas();
    exec("INSERT INTO SEGURIDADUSERS (USERID, LOGINNAME, FULLNAME, ENABLED) VALUES (11, 'ana', 'Ana Pérez', 1)");
    exec("INSERT INTO SEGURIDADUSERS (USERID, LOGINNAME, FULLNAME, ENABLED) VALUES (12, 'luis', 'Luis Gil', 1)");
    exec("INSERT INTO SEGURIDADUSERS (USERID, LOGINNAME, FULLNAME, ENABLED) VALUES (13, 'baja', 'De Baja', 0)");
    exec("INSERT INTO CLIENTES (EMPRESA, CODIGO, NOMBRE, USUARIO, USUARIOCOMPARTIDO, CLASEIVA, TIPOVENTA) "
         "VALUES (1, 1, 'Uno', 11, 12, 'INT', 2)");
    // Set before the window is created, because the owner and the sharing list are expected under
    // this mode.
    sesion.ModoSeguridad = TModoSeguridad::msInterno;
    QPointer<TfrmCliente> w = new TfrmCliente(sesion);
    ASSERT_TRUE(w->ModificaCliente(1, false));
    ASSERT_TRUE(w->usuarioCompartido);
    EXPECT_EQ(w->propietario->text(), "Ana Pérez");
    QStringList ofrecidos;
    for (int i = 0; i < w->usuarioCompartido->count(); ++i) ofrecidos << w->usuarioCompartido->itemText(i);
    // The empty entry comes first, to share with nobody, and user 13 is missing because its
    // ENABLED is 0.
    EXPECT_EQ(ofrecidos, (QStringList{"", "Ana Pérez", "Luis Gil"})) << "enabled users only";
    EXPECT_EQ(w->usuarioCompartido->currentText(), "Luis Gil");
    // The sale type is found by the text it shows: the 2 stored in TIPOVENTA reads "Particulares".
    QComboBox* venta = nullptr;
    for (QComboBox* c : w->findChildren<QComboBox*>())
        if (c->currentText() == QStringLiteral("Particulares")) venta = c;
    ASSERT_TRUE(venta);
    for (QComboBox* c : {w->usuarioCompartido, w->claseIva, venta}) {
        c->setFocus();
        QTest::keyClick(c, Qt::Key_Delete);
        EXPECT_EQ(c->currentIndex(), -1);
    }
    w->aceptar->click();
    QApplication::processEvents();
    // The three emptied lists must be stored as NULL, while the owner, which was not touched,
    // keeps its 11.
    EXPECT_TRUE(valor("SELECT USUARIOCOMPARTIDO FROM CLIENTES WHERE EMPRESA = 1 AND CODIGO = 1").isNull());
    EXPECT_TRUE(valor("SELECT TIPOVENTA FROM CLIENTES WHERE EMPRESA = 1 AND CODIGO = 1").isNull());
    EXPECT_TRUE(valor("SELECT CLASEIVA FROM CLIENTES WHERE EMPRESA = 1 AND CODIGO = 1").isNull());
    EXPECT_EQ(valor("SELECT USUARIO FROM CLIENTES WHERE EMPRESA = 1 AND CODIGO = 1").toInt(), 11) << "the owner stays";
    if (w) w->close();
}

// The grids of contacts, addresses and bank accounts keep the user's layout from one opening of
// the customer window to the next.
TEST_F(VentanasClientes, TheCustomerWindowsGridsKeepTheUsersLayout)
{
    QTemporaryDir cfg;
    const QByteArray antes = qgetenv("XDG_CONFIG_HOME");
    // The configuration folder is moved to a temporary one, so the layout saved here neither reads
    // nor alters the user's own. The previous value is put back at the end.
    qputenv("XDG_CONFIG_HOME", cfg.path().toLocal8Bit());
    empresas();
    exec("INSERT INTO CLIENTES (EMPRESA, CODIGO, NOMBRE) VALUES (1, 1, 'Uno')");
    auto abre = [&] {
        auto* w = new TfrmCliente(sesion);
        // EXPECT is used because the fatal ASSERT macros need a function that returns void, and
        // this lambda returns the window.
        EXPECT_TRUE(w->ModificaCliente(1, false));
        return w;
    };
    QPointer<TfrmCliente> w = abre();
    auto* contactos = w->findChild<widgets::GridView*>(QStringLiteral("cxGridContactos"));
    ASSERT_TRUE(contactos);
    // The first shown column is taken, since a hidden one has no width to compare.
    int columna = 0;
    while (columna < contactos->model()->columnCount() && contactos->isColumnHidden(columna)) ++columna;
    ASSERT_LT(columna, contactos->model()->columnCount()) << "no column shown";
    // The added 37 pixels make the width differ from the one the grid opened with, so a layout
    // that was not restored is noticed.
    const int ancho = contactos->columnWidth(columna) + 37;
    contactos->setColumnWidth(columna, ancho);
    w->close();
    QApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The first window must be really gone, so that the width found next comes from the stored
    // layout.
    ASSERT_TRUE(w.isNull());
    w = abre();
    contactos = w->findChild<widgets::GridView*>(QStringLiteral("cxGridContactos"));
    ASSERT_TRUE(contactos);
    EXPECT_EQ(contactos->columnWidth(columna), ancho);
    w->close();
    QApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    qputenv("XDG_CONFIG_HOME", antes);
}
