// The carrier windows on the offscreen platform.
#include <gtest/gtest.h>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QAction>
#include <QFile>
#include <QFormLayout>
#include <QLabel>
#include <QTemporaryDir>

#include "core/ContextoSesion.h"
#include "core/Empresa.h"
#include "core/Mensajes.h"
#include "core/tests/ScriptedDialogs.h"
#include "db/Error.h"
#include "masterdata/AvisosMaestros.h"
#include "masterdata/ui/VentanasClientes.h"
#include "masterdata/ui/VentanasTarifas.h"
#include "masterdata/ui/EnlacesFichas.h"
#include "masterdata/ui/VentanasTransportistas.h"
#include "output/ui/FrameDocumentos.h"
#include "testsupport/TestDatabase.h"
#include "testsupport/DemoEmpresa.h"
#include "tools/DemoGenerator.h"
#include "widgets/GridView.h"
#include "widgets/Permission.h"
#include "widgets/WindowRegistry.h"

using namespace masterdata;

namespace {

// Drives the carrier list and the carrier window with real clicks and key strokes, then compares
// what the widgets show with what the tables hold. Tests that need an edit window build a
// TDMTransportistas on the fixture's session, hand both to the window, and call Nuevo() or
// Modifica() to load it. Accepting or cancelling the window is what settles the carrier, its
// documents and its vehicles, so most database checks come after that click. Answers to questions
// and steps for modal dialogs are prepared before the action that raises them. The session, the
// database and the recorded dialogs are shared through the fixture, and TearDown deletes the
// windows before those members go.
class VentanasTransportistas : public ::testing::Test {
protected:
    // The permission session is a global pointer to a member of the fixture. It has to be set
    // before a window is built and cleared before the fixture is destroyed.
    void SetUp() override { widgets::setPermissionSession(&sesion); }
    void TearDown() override
    {
        // The vehicle opener is global too, and the tests install lambdas that capture their
        // locals and the fixture by reference. Left in place it would outlive them, and the next
        // test would not start with the vehicle buttons disabled.
        setAbreVehiculo({});
        // Only the windows of their own: a toolbar's menu and a completer's list go with their owner.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (!w->parentWidget() && w->windowType() != Qt::Popup) w->deleteLater();
        // Ordinary pending events run first. Deletions posted by deleteLater() outside a running
        // event loop may stay queued here, which is why they are delivered explicitly afterwards.
        QApplication::processEvents();
        // Windows of this case go before its session and database.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // Comes after the windows are gone, so that they keep a valid permission session until
        // their destructors have finished.
        widgets::setPermissionSession(nullptr);
    }
    // Inserts two companies but makes company 1 the current one, so rows written by the windows
    // are expected under EMPRESA = 1.
    void empresas()
    {
        exec("INSERT INTO EMPRESAS (CODIGO, RAZONSOCIAL) VALUES (1, 'Principal')");
        exec("INSERT INTO EMPRESAS (CODIGO, RAZONSOCIAL) VALUES (2, 'Segunda')");
        // The settings are read after the insert because they come from the company's row. The VAT
        // rate and the folders are then changed on this copy; the assignment through
        // TRutasDocumentos& replaces just that base part and leaves the other settings as read.
        ajustes = LeeAjustesEmpresa(database.connection(), 1);
        ajustes.TipoIVA = Currency::fromDouble(21);
        // The documents page needs the company's document folder.
        static_cast<TRutasDocumentos&>(ajustes) = TRutasDocumentos::DesdeRaiz(documentos.path() + QStringLiteral("/"), 1);
        // Handed over last, once the VAT rate and the folders are in place.
        sesion.EstableceEmpresa(ajustes);
    }
    void exec(const char* sql) { testsupport::exec(database.connection(), QString::fromUtf8(sql)); }
    QVariant valor(const char* sql) { return testsupport::scalar(database.connection(), QString::fromUtf8(sql)); }
    // Queues a step for the modal dialog that the next action will open. The opening click does
    // not return until the dialog closes, so the zero timer fires inside the dialog's own event
    // loop. Call it before the click, and let the step close the dialog, or the click will wait
    // for ever. A dialog of another type fails the assertion.
    template <class T, class F>
    void enElModal(F paso)
    {
        QTimer::singleShot(0, [paso] {
            auto* d = qobject_cast<T*>(QApplication::activeModalWidget());
            ASSERT_TRUE(d);
            paso(d);
        });
    }

    QTemporaryDir documentos;
    // Declared before the session, which is built on its connection. Members are destroyed in
    // reverse order, so the session goes first.
    testsupport::TestDatabase database;
    // Both connections of the session are the fixture's single one, the same that exec() and
    // valor() use.
    TContextoSesion sesion{database.connection(), database.connection()};
    TAjustesEmpresa ajustes;
    // Records the dialogs shown and supplies the answers given beforehand through answer(). An
    // empty list after a save means that no error or question was raised.
    ScriptedDialogs dialogs;
};

} // namespace

TEST_F(VentanasTransportistas, ACarrierWithABankAccountIsCreatedThroughTheWindow)
{
    empresas();
    TDMTransportistas dm(sesion);
    QPointer<TfrmTransportista> w = new TfrmTransportista(sesion, dm);
    // Nuevo() also shows the window: nothing else does before the wait for its exposure.
    ASSERT_TRUE(w->Nuevo());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
    EXPECT_EQ(w->windowTitle(), "Transportista");
    QTest::keyClicks(w->nombre, "Autos Turia");
    // The field cleans its text while it is typed: hyphen and dot are dropped and the letter is
    // raised, so b-46.000006 becomes B46000006.
    QTest::keyClicks(w->nif, "b-46.000006");
    EXPECT_EQ(w->nif->text(), "B46000006");
    // The preferred bank through its "+" button, typing the domestic code.
    enElModal<TfrmClienteBancos>([](TfrmClienteBancos* d) {
        // Bank, branch, check digits and account number. The account is typed with nine digits and
        // is expected to be stored with ten, 200051332 as 0200051332.
        const QStringList partes = {"2100", "0418", "45", "200051332"};
        for (int i = 0; i < 4; ++i) {
            QTest::keyClicks(d->ccc[i], partes[i]);
            // Simulated keys neither press Enter nor move the focus, so the signal that ends the
            // editing of each part is emitted by hand.
            emit d->ccc[i]->editingFinished();
        }
        // The check digits depend on the whole account, so they are read after the last part.
        // 21000418450200051332 followed by 142800 (ES00 in digits) leaves 7 modulo 97, and 98 - 7
        // gives 91.
        EXPECT_EQ(d->grupos[0]->text(), "ES91");
        // A carrier signs no direct-debit mandate.
        EXPECT_EQ(d->mandatoReferencia, nullptr);
        EXPECT_EQ(d->findChild<QWidget*>(QStringLiteral("gbMandato")), nullptr);
        d->aceptar->click();
    });
    // Runs the step queued above and returns when the bank dialog has been accepted.
    w->nuevoBanco->click();
    QStringList paginas;
    for (int i = 0; i < w->Paginas()->count(); ++i) paginas << w->Paginas()->tabText(i);
    EXPECT_EQ(paginas, (QStringList{"Transportista", "Datos ampliados", "Avisos", "Documentos", "Tarifas"}));
    w->aceptar->click();
    QApplication::processEvents();
    // A failed save would be told in a dialog, so the texts are printed to explain the failure.
    EXPECT_TRUE(dialogs.shown.isEmpty()) << dialogs.texts().join(" | ").toStdString();
    // The legal name was not typed: the save is expected to fill it with the name.
    EXPECT_EQ(valor("SELECT NOMBRE || '|' || RAZONSOCIAL || '|' || NIF FROM TRANSPORTISTAS WHERE EMPRESA = 1 AND CODIGO = 1").toString(),
              "Autos Turia|Autos Turia|B46000006");
    EXPECT_EQ(valor("SELECT IBAN FROM TRANSPORTISTASBANCOS WHERE EMPRESA = 1 AND TRANSPORTISTA = 1").toString(), "ES9121000418450200051332");
    // The join goes through BANCOPREFERIDO, so it yields the account just when the carrier points
    // at the new bank row. A bank that was saved but not marked as preferred would give no row.
    EXPECT_EQ(valor("SELECT B.CODNUMCUENTA FROM TRANSPORTISTAS T JOIN TRANSPORTISTASBANCOS B ON B.EMPRESA = T.EMPRESA "
                    "AND B.TRANSPORTISTA = T.CODIGO AND B.CODIGO = T.BANCOPREFERIDO").toString(),
              "0200051332")
        << "the new bank is the preferred one";
}

TEST_F(VentanasTransportistas, ABlockFlagLocksItsWarnFlag)
{
    empresas();
    TDMTransportistas dm(sesion);
    auto* w = new TfrmTransportista(sesion, dm);
    ASSERT_TRUE(w->Nuevo());
    // The two lists run in parallel: avisos[i] is the warning that belongs to bloqueos[i].
    for (int i = 0; i < w->avisos.size(); ++i) {
        // Cleared first, so that finding it ticked afterwards proves that the block ticked it.
        // Lifting the block must give the box back to the user.
        w->avisos[i]->setChecked(false);
        w->bloqueos[i]->setChecked(true);
        EXPECT_TRUE(w->avisos[i]->isChecked()) << i;
        EXPECT_FALSE(w->avisos[i]->isEnabled()) << i;
        w->bloqueos[i]->setChecked(false);
        EXPECT_TRUE(w->avisos[i]->isEnabled()) << i;
    }
    w->close();
}

TEST_F(VentanasTransportistas, TheTariffPageOpensOnTheCompanysMethod)
{
    empresas();
    exec("INSERT INTO TRANSPORTISTAS (EMPRESA, CODIGO, NOMBRE) VALUES (1, 4, 'Con tarifas')");
    exec("INSERT INTO TARIFASTRANSPORTISTA (EMPRESA, IDTARIFA, TRANSPORTISTA, DESCRIPCION) VALUES (1, 1, 4, 'General')");
    // Same company but carrier 5, so the page has to filter by carrier and not by company alone:
    // of the two tariffs one must remain.
    exec("INSERT INTO TARIFASTRANSPORTISTA (EMPRESA, IDTARIFA, TRANSPORTISTA, DESCRIPCION) VALUES (1, 2, 5, 'Ajena')");
    TDMTransportistas dm(sesion);
    auto* w = new TfrmTransportista(sesion, dm);
    ASSERT_TRUE(w->Modifica(4));
    ASSERT_TRUE(w->Tarifas());
    EXPECT_EQ(w->Tarifas()->Modulo().Cabeceras().rowCount(), 1) << "only this carrier's tariffs";
    w->close();
}

TEST_F(VentanasTransportistas, DeletingACarrierOnATripIsRefused)
{
    empresas();
    exec("INSERT INTO TRANSPORTISTAS (EMPRESA, CODIGO, NOMBRE) VALUES (1, 1, 'En viaje')");
    // The trip refers to the carrier through CODTRANSPORTISTA, which is what makes the deletion
    // refused.
    exec("INSERT INTO VIAJES (EMPRESA, ANO, CODIGO, CODTRANSPORTISTA) VALUES (1, 2026, 1, 1)");
    TfrmTransportistasPrincipal* w = AbreTransportistas(sesion);
    ASSERT_TRUE(w);
    // Places the list on the carrier by its key, whatever the order of the rows, as the delete
    // action works on the focused one.
    ASSERT_TRUE(w->focusKey({{"CODIGO", 1}}));
    // Given in advance because the confirmation is asked inside trigger(). The refusal comes after
    // that question, hence the check on the last text.
    dialogs.answer(6);
    w->eliminar->trigger();
    EXPECT_EQ(dialogs.texts().last(), "No se puede eliminar porque este transportista esta asignado a algun viaje");
    EXPECT_EQ(valor("SELECT COUNT(*) FROM TRANSPORTISTAS").toInt(), 1);
    w->close();
}

TEST_F(VentanasTransportistas, TheMenuOpensTheList)
{
    // Registers the windows under their names. The test looks the opener up without running it, so
    // it proves the registration and not the opening.
    InstalaVentanasTransportistas();
    EXPECT_TRUE(static_cast<bool>(widgets::opener("frmTransportistasPrincipal")));
}

TEST_F(VentanasTransportistas, TheCarrierListOfTheDemoCompany)
{
    testsupport::llenaDemo(database.connection());
    sesion.EstableceEmpresa(LeeAjustesEmpresa(database.connection(), 1));
    TfrmTransportistasPrincipal* w = AbreTransportistas(sesion);
    ASSERT_TRUE(w);
    // A fixed size keeps the dimensions of the picture the same from run to run.
    w->resize(1200, 520);
    w->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
    // Resets the columns before the picture is taken; the short wait that follows lets the new
    // layout be painted.
    w->grid()->restoreDefaultLayout();
    QTest::qWait(200);
    ASSERT_GT(w->grid()->shownRowCount(), 0) << "the demo company has carriers";
    const QImage shot = w->grab().toImage();
    // With the variable set, the picture replaces the one in the documentation folder of the
    // sources; otherwise it goes to the temporary folder. Its contents are not compared with
    // anything: the test checks that there are rows and that the file can be written.
    const QString out = qEnvironmentVariableIsSet("VELMORA_UPDATE_SCREENSHOTS")
                            ? QStringLiteral(VELMORA_SOURCE_DIR "/docs/screenshots/lista-transportistas.png")
                            : QDir::temp().filePath(QStringLiteral("lista-transportistas.png"));
    // QImage::save() does not create missing folders.
    QDir().mkpath(QFileInfo(out).absolutePath());
    EXPECT_TRUE(shot.save(out));
    w->close();
}

namespace {

// The session's permission hook answering from a list of denied permissions.
class SinPermisos : public TSeguridadSesion {
public:
    explicit SinPermisos(QStringList denegados) : denegados_(std::move(denegados)) {}
    // Grants whatever is not listed, by exact name. An empty list therefore behaves as a user with
    // full rights.
    bool Puede(const TContextoSesion&, const QString& permiso) const override { return !denegados_.contains(permiso); }

private:
    QStringList denegados_;
};

// Creates or overwrites the file and returns its path, so the call can stand inside a list of
// files to load. The QFile is closed on return, which puts the contents on disk before the caller
// reads them.
QString escribe(const QString& ruta, const QByteArray& contenido)
{
    QFile f(ruta);
    f.open(QIODevice::WriteOnly);
    f.write(contenido);
    return ruta;
}

} // namespace

TEST_F(VentanasTransportistas, DocumentsAreSavedWithTheCarrierAndFollowACodeChangedByDoubleClick)
{
    empresas();
    // The source files live apart from the company's document folder, so a file found there later
    // must have been copied by the save.
    QTemporaryDir origen;
    exec("INSERT INTO TRANSPORTISTAS (EMPRESA, CODIGO, NOMBRE) VALUES (1, 3, 'Con papeles')");
    TDMTransportistas dm(sesion);
    QPointer<TfrmTransportista> w = new TfrmTransportista(sesion, dm);
    ASSERT_TRUE(w->Modifica(3));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
    TframeDocumentos* docs = w->Documentos();
    EXPECT_EQ(docs->OrigenTabla, "transportistas");
    EXPECT_EQ(docs->RutaDocumentos, ajustes.RutaDocumentosTransportistas);
    // Loading from disk adds the document to the page; its row and its stored copy wait for the
    // carrier's save.
    docs->CargarDesdeDisco({escribe(origen.filePath("cmr.pdf"), "%PDF-1.4 cmr")});
    ASSERT_EQ(docs->Documentos().size(), 1);
    EXPECT_EQ(valor("SELECT COUNT(*) FROM DOCUMENTOS").toInt(), 0) << "written with the carrier, not before";

    // The code can be typed only after a double click on it.
    EXPECT_TRUE(w->codigo->isReadOnly());
    QTest::mouseDClick(w->codigo, Qt::LeftButton);
    ASSERT_FALSE(w->codigo->isReadOnly());
    // Selecting first makes the 8 replace the stored 3 instead of being added to it.
    w->codigo->selectAll();
    QTest::keyClicks(w->codigo, "8");
    // A carrier already holds 8: the save fails and the documents stay on the stored code.
    exec("INSERT INTO TRANSPORTISTAS (EMPRESA, CODIGO, NOMBRE) VALUES (1, 8, 'Ocupa el 8')");
    // Key (1, 8) is taken by now, so the renumbering cannot be stored. The window must stay open,
    // and the documents page must keep pointing at carrier 3, the code still in the table.
    w->aceptar->click();
    QApplication::processEvents();
    ASSERT_TRUE(w) << "a failed save keeps the window";
    EXPECT_EQ(docs->OrigenID2, "3");
    EXPECT_EQ(valor("SELECT COUNT(*) FROM DOCUMENTOS").toInt(), 0) << "rolled back with the carrier";

    // Frees code 8, so that the same change can succeed at the second attempt.
    exec("DELETE FROM TRANSPORTISTAS WHERE CODIGO = 8");
    dialogs.shown.clear();
    // Module and window are both loaded again from the stored carrier, and the document is added
    // anew before the code is changed.
    dm.Modifica(3);
    w->Modifica(3);
    docs->CargarDesdeDisco({escribe(origen.filePath("cmr.pdf"), "%PDF-1.4 cmr")});
    QTest::mouseDClick(w->codigo, Qt::LeftButton);
    w->codigo->selectAll();
    QTest::keyClicks(w->codigo, "8");
    w->aceptar->click();
    QApplication::processEvents();
    // The QPointer turns null once the window is deleted, which tells an accepted save from the
    // refused one above.
    EXPECT_FALSE(w) << dialogs.texts().join(" | ").toStdString();
    EXPECT_EQ(valor("SELECT COUNT(*) FROM TRANSPORTISTAS WHERE EMPRESA = 1 AND CODIGO = 8 AND NOMBRE = 'Con papeles'").toInt(), 1);
    EXPECT_EQ(valor("SELECT COUNT(*) FROM TRANSPORTISTAS WHERE EMPRESA = 1 AND CODIGO = 3").toInt(), 0);
    // LIST joins all matching rows, so a plain 1/8 also proves that there is one document: a
    // leftover of the failed attempt would show up as a second entry.
    EXPECT_EQ(valor("SELECT LIST(ORIGENID1 || '/' || ORIGENID2) FROM DOCUMENTOS WHERE ORIGENTABLA = 'transportistas'").toString(), "1/8");
    const int guardado = valor("SELECT CODIGO FROM DOCUMENTOS").toInt();
    // The stored file is named after the document's own code, not after the carrier or the
    // original name: document 12 would be F12.pdf.
    EXPECT_TRUE(QFile::exists(ajustes.RutaDocumentosTransportistas + QStringLiteral("F%1.pdf").arg(guardado)));
}

TEST_F(VentanasTransportistas, VehicleButtonsOpenTheInstalledVehicleWindowOnThisCarrier)
{
    empresas();
    exec("INSERT INTO TRANSPORTISTAS (EMPRESA, CODIGO, NOMBRE) VALUES (1, 2, 'Con camiones')");
    exec("INSERT INTO VEHICULOS (EMPRESA, CODIGO, MATRICULA, CODTRANSPORTISTA) VALUES (1, 5, '1234BCD', 2)");
    TDMTransportistas dm(sesion);
    {
        auto* w = new TfrmTransportista(sesion, dm);
        ASSERT_TRUE(w->Modifica(2));
        // Both buttons depend on an installed opener. The second window is built after the opener
        // is set, and there the button must be enabled.
        EXPECT_FALSE(w->nuevoVehiculo->isEnabled()) << "no vehicle window installed";
        EXPECT_FALSE(w->modificarVehiculo->isEnabled());
        w->close();
        QApplication::processEvents();
    }
    QList<QPair<int, int>> llamadas;
    // The opener receives the parent window, the carrier and the vehicle, where vehicle 0 asks for
    // a new one.
    setAbreVehiculo([&](QWidget* padre, int transportista, int vehiculo) {
        EXPECT_TRUE(qobject_cast<TfrmTransportista*>(padre));
        llamadas << qMakePair(transportista, vehiculo);
        if (vehiculo == 0) {
            // What the vehicle window does when its vehicle is saved.
            testsupport::exec(database.connection(), QStringLiteral("INSERT INTO VEHICULOS (EMPRESA, CODIGO, MATRICULA, CODTRANSPORTISTA) "
                                                                    "VALUES (1, 6, '9876XYZ', :T)"),
                              {{"T", transportista}});
            // This notice is how the carrier window learns of the vehicle: the row was inserted
            // behind the back of its module, which has to reload its list.
            emit TAvisosMaestros::De(sesion).VehiculoGuardado(6, transportista);
        }
    });
    QPointer<TfrmTransportista> w = new TfrmTransportista(sesion, dm);
    ASSERT_TRUE(w->Modifica(2));
    ASSERT_TRUE(w->nuevoVehiculo->isEnabled());
    w->nuevoVehiculo->click();
    // Vehicle 5 from the setup plus vehicle 6 from the opener.
    EXPECT_EQ(dm.Vehiculos().rowCount(), 2) << "the saved vehicle is listed";
    ASSERT_TRUE(dm.Vehiculos().locate(QVariantMap{{"CODIGO", 6}}));
    ASSERT_TRUE(w->SeleccionaVehiculo(6));
    w->modificarVehiculo->click();
    // The first call comes from the new button, with 0, and the second from the modify button,
    // with the selected vehicle 6; both carry carrier 2.
    EXPECT_EQ(llamadas, (QList<QPair<int, int>>{{2, 0}, {2, 6}}));
    w->close();
}

TEST_F(VentanasTransportistas, CancellingANewCarrierRemovesTheVehiclesCreatedForIt)
{
    empresas();
    exec("INSERT INTO TRANSPORTISTAS (EMPRESA, CODIGO, NOMBRE) VALUES (1, 1, 'Existente')");
    // Stands in for the vehicle window and saves vehicle 7 for whatever carrier it is given,
    // although that carrier has not been accepted yet.
    setAbreVehiculo([&](QWidget*, int transportista, int) {
        testsupport::exec(database.connection(), QStringLiteral("INSERT INTO VEHICULOS (EMPRESA, CODIGO, MATRICULA, CODTRANSPORTISTA) "
                                                                "VALUES (1, 7, '5555KKK', :T)"),
                          {{"T", transportista}});
        emit TAvisosMaestros::De(sesion).VehiculoGuardado(7, transportista);
    });
    TDMTransportistas dm(sesion);
    QPointer<TfrmTransportista> w = new TfrmTransportista(sesion, dm);
    ASSERT_TRUE(w->Nuevo());
    // Code 1 is taken, so the new carrier is offered 2, the code its vehicle is stored with.
    EXPECT_EQ(w->codigo->text(), "2");
    w->nuevoVehiculo->click();
    EXPECT_EQ(valor("SELECT COUNT(*) FROM VEHICULOS WHERE CODTRANSPORTISTA = 2").toInt(), 1);
    EXPECT_EQ(dm.Vehiculos().rowCount(), 1);
    dialogs.answer(6); // leave without saving
    w->cancelar->click();
    QApplication::processEvents();
    EXPECT_FALSE(w);
    EXPECT_EQ(valor("SELECT COUNT(*) FROM TRANSPORTISTAS").toInt(), 1);
    // The vehicle was already in the table before the cancel, so discarding the window's edits is
    // not enough: the cancel has to delete that row as well.
    EXPECT_EQ(valor("SELECT COUNT(*) FROM VEHICULOS").toInt(), 0) << "no vehicle points at a carrier that does not exist";
}

TEST_F(VentanasTransportistas, PermissionsHideTheTariffsAndLockTheBlocks)
{
    empresas();
    exec("INSERT INTO TRANSPORTISTAS (EMPRESA, CODIGO, NOMBRE) VALUES (1, 1, 'Vigilado')");
    struct Caso {
        QStringList denegados;
        bool tarifas, bloqueos;
    };
    // No permission denied, then each of the two denied alone, which shows that one does not
    // affect what the other controls.
    for (const Caso& c : {Caso{{}, true, true}, Caso{{"TransportistasTarifas"}, false, true}, Caso{{"TransportistasBloqueos"}, true, false}}) {
        // The permissions are changed before the module and the window are built, and each pass
        // uses a new window.
        sesion.EstableceSeguridad(std::make_unique<SinPermisos>(c.denegados));
        TDMTransportistas dm(sesion);
        auto* w = new TfrmTransportista(sesion, dm);
        ASSERT_TRUE(w->Modifica(1));
        // Finds the page by its title. A hidden tab keeps its index and its text, so -1 means that
        // the page is missing, not hidden.
        const int tarifas = [&] {
            for (int i = 0; i < w->Paginas()->count(); ++i)
                if (w->Paginas()->tabText(i) == "Tarifas") return i;
            return -1;
        }();
        ASSERT_GE(tarifas, 0);
        EXPECT_EQ(w->Paginas()->isTabVisible(tarifas), c.tarifas) << c.denegados.join(",").toStdString();
        // The check boxes are found by object name, chk followed by the field name.
        for (const char* campo : {"AVISOTRANSBLOQUEAR", "AVISOFACBLOQUEAR", "AVISOCERTIFICADOBLOQUEAR", "AVISOSEGUROBLOQUEAR",
                                  "AVISOHOMOLOGACIONBLOQUEAR"}) {
            auto* casilla = w->findChild<QCheckBox*>(QStringLiteral("chk") + QString::fromLatin1(campo));
            ASSERT_TRUE(casilla) << campo;
            EXPECT_EQ(casilla->isEnabled(), c.bloqueos) << campo;
        }
        EXPECT_TRUE(w->findChild<QCheckBox*>("chkAVISOTARJETATRANSPORTEBLOQUEAR")->isEnabled()) << "not covered by the policy";
        w->close();
        QApplication::processEvents();
    }
    sesion.EstableceSeguridad(nullptr);
}

TEST_F(VentanasTransportistas, WithoutTransportistasAdminTheListOnlyShows)
{
    empresas();
    exec("INSERT INTO TRANSPORTISTAS (EMPRESA, CODIGO, NOMBRE) VALUES (1, 1, 'Solo lectura')");
    sesion.EstableceSeguridad(std::make_unique<SinPermisos>(QStringList{"TransportistasAdmin"}));
    TfrmTransportistasPrincipal* w = AbreTransportistas(sesion);
    ASSERT_TRUE(w);
    // With a row focused, the disabled actions can be put down to the missing permission and not
    // to an empty selection.
    ASSERT_TRUE(w->focusKey({{"CODIGO", 1}}));
    for (QAction* a : {w->nuevo, w->modificar, w->eliminar, w->imprimir, w->exportar, w->copiar}) EXPECT_FALSE(a->isEnabled()) << a->text().toStdString();
    EXPECT_TRUE(w->buscar->isEnabled());
    w->close();
    QApplication::processEvents();
    sesion.EstableceSeguridad(nullptr);
}

TEST_F(VentanasTransportistas, UnderSecurityTheHeaderShowsTheCreatorAndTheSharingUser)
{
    empresas();
    exec("INSERT INTO SEGURIDADUSERS (USERID, LOGINNAME, FULLNAME, ENABLED) VALUES (4, 'ana', 'Ana Ruiz', 1)");
    exec("INSERT INTO SEGURIDADUSERS (USERID, LOGINNAME, FULLNAME, ENABLED) VALUES (5, 'luis', 'Luis Gil', 1)");
    exec("INSERT INTO SEGURIDADUSERS (USERID, LOGINNAME, FULLNAME, ENABLED) VALUES (6, 'baja', 'De Baja', 0)");
    {
        TDMTransportistas dm(sesion);
        auto* w = new TfrmTransportista(sesion, dm);
        // In the default mode the constructor creates no user fields, so the pointer is null even
        // before a carrier is loaded.
        EXPECT_FALSE(w->usuario) << "open security: no users";
        delete w;
    }
    // Mode and user are set before the window is built, because its constructor decides whether
    // the user fields exist.
    sesion.ModoSeguridad = TModoSeguridad::msInterno;
    sesion.Usuario = 4;
    TDMTransportistas dm(sesion);
    QPointer<TfrmTransportista> w = new TfrmTransportista(sesion, dm);
    ASSERT_TRUE(w->Nuevo());
    ASSERT_TRUE(w->usuario && w->usuarioCompartido);
    EXPECT_EQ(w->usuario->text(), "Ana Ruiz");
    QStringList nombres;
    for (int i = 0; i < w->usuarioCompartido->count(); ++i) nombres << w->usuarioCompartido->itemText(i);
    // The empty first entry stands for sharing with nobody; user 6 is missing because ENABLED is
    // 0.
    EXPECT_EQ(nombres, (QStringList{"", "Ana Ruiz", "Luis Gil"})) << "enabled users only";
    QTest::keyClicks(w->nombre, "Compartido");
    w->usuarioCompartido->setCurrentIndex(w->usuarioCompartido->findText("Luis Gil"));
    w->aceptar->click();
    QApplication::processEvents();
    EXPECT_FALSE(w) << dialogs.texts().join(" | ").toStdString();
    // The lists show names but the row stores user codes: Ana Ruiz as 4 and Luis Gil as 5.
    EXPECT_EQ(valor("SELECT USUARIO || '/' || USUARIOCOMPARTIDO FROM TRANSPORTISTAS WHERE NOMBRE = 'Compartido'").toString(), "4/5");
}

TEST_F(VentanasTransportistas, TheAddressDialogSpeaksItsOwnWords)
{
    empresas();
    exec("INSERT INTO TRANSPORTISTAS (EMPRESA, CODIGO, NOMBRE) VALUES (1, 1, 'Con almacenes')");
    TDMTransportistas dm(sesion);
    ASSERT_TRUE(dm.Modifica(1));
    // The dialog edits the current row of the record set, so the new address is appended before
    // the dialog is built on it.
    dm.Direcciones().append();
    TfrmTransportistaDireccion d(dm.Direcciones());
    d.start();
    EXPECT_EQ(d.windowTitle(), "Dirección");
    QStringList etiquetas;
    // A row of the form may lack a label, in which case itemAt() gives null; such rows are
    // skipped.
    for (int i = 0; i < d.form()->rowCount(); ++i)
        if (auto* l = qobject_cast<QLabel*>(d.form()->itemAt(i, QFormLayout::LabelRole) ? d.form()->itemAt(i, QFormLayout::LabelRole)->widget() : nullptr))
            etiquetas << l->text();
    EXPECT_EQ(etiquetas, (QStringList{"Descripción:", "Tipo vía:", "Dirección:", "Nº:", "Pta.:", "Esc.:", "Localidad:", "Código postal:",
                                      "Provincia:", "País:"}));
    // A refused post is told in the dialog's words and the dialog stays.
    dm.Direcciones().onBeforePost([](db::RecordSet& r) {
        // Only the description is typed, so the town is still null when the dialog posts. The text
        // of the exception must appear after the dialog's own introduction.
        if (r.isNull("LOCALIDAD")) throw db::Refused(QStringLiteral("Falta la localidad."));
    });
    auto* descripcion = qobject_cast<QLineEdit*>(d.form()->itemAt(0, QFormLayout::FieldRole)->widget());
    ASSERT_TRUE(descripcion);
    QTest::keyClicks(descripcion, "Nave");
    EXPECT_FALSE(d.save());
    ASSERT_FALSE(dialogs.texts().isEmpty());
    EXPECT_EQ(dialogs.texts().last(), "Ha ocurrido un error guardando la dirección:\r\nFalta la localidad.");
    // Closing with changes asks the dialog's question.
    dialogs.answer(7);
    d.reject();
    EXPECT_EQ(dialogs.texts().last(), "¿Esta seguro de querer cancelar?");
}

TEST_F(VentanasTransportistas, ANewCarrierRenumberedOnLeavingTheFirstPageKeepsItsDocumentsApartFromTheOtherUsers)
{
    empresas();
    QTemporaryDir origen;
    TDMTransportistas dm(sesion);
    QPointer<TfrmTransportista> w = new TfrmTransportista(sesion, dm);
    ASSERT_TRUE(w->Nuevo());
    // The code is proposed from what is stored at this moment; it does not keep others from taking
    // it.
    EXPECT_EQ(w->codigo->text(), "1");
    QTest::keyClicks(w->nombre, "Nuevo");
    // Another user takes code 1 meanwhile, with a document of its own.
    exec("INSERT INTO TRANSPORTISTAS (EMPRESA, CODIGO, NOMBRE) VALUES (1, 1, 'Del otro usuario')");
    // Keyed to company 1 and carrier 1, just what the new carrier's documents would have used
    // under its first code.
    exec("INSERT INTO DOCUMENTOS (EMPRESA, CODIGO, ORIGENTABLA, ORIGENID1, ORIGENID2, ORIGENID3, ORIGENID4, ORDEN, EXTENSION, "
         "NOMBREORIGINAL) VALUES (1, 900, 'transportistas', '1', '1', '', '', 1, '.pdf', 'ajeno.pdf')");
    dialogs.answer(0);
    // Leaving the first page stores the carrier. Code 1 has been taken meanwhile, so it is saved
    // as 2, and the documents page has to follow that change before a file is loaded.
    w->Paginas()->setCurrentWidget(w->Documentos());
    EXPECT_EQ(valor("SELECT NOMBRE FROM TRANSPORTISTAS WHERE EMPRESA = 1 AND CODIGO = 2").toString(), "Nuevo") << "renumbered";
    w->Documentos()->CargarDesdeDisco({escribe(origen.filePath("propio.pdf"), "%PDF-1.4 propio")});
    w->aceptar->click();
    QApplication::processEvents();
    EXPECT_FALSE(w) << dialogs.texts().join(" | ").toStdString();
    // The inner query orders the rows so that the list reads the same each time. Had the page kept
    // the first code, both documents would end in @1.
    EXPECT_EQ(valor("SELECT LIST(NOMBREORIGINAL || '@' || ORIGENID2, ' ') FROM (SELECT * FROM DOCUMENTOS ORDER BY ORIGENID2)").toString(),
              "ajeno.pdf@1 propio.pdf@2");
}
