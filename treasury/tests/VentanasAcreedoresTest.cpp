// The creditor and supplier windows on the offscreen platform.
#include <gtest/gtest.h>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "core/ContextoSesion.h"
#include "core/Empresa.h"
#include "core/ModulosDatos.h"
#include "core/tests/ScriptedDialogs.h"
#include "masterdata/ui/VentanasClientes.h"
#include "output/ui/FrameDocumentos.h"
#include "testsupport/TestDatabase.h"
#include "testsupport/DemoEmpresa.h"
#include "tools/DemoGenerator.h"
#include "treasury/ui/VentanasAcreedores.h"
#include "widgets/GridView.h"
#include "widgets/Permission.h"
#include "widgets/WindowRegistry.h"

using namespace treasury;

namespace {

// Shared by tests with hand-made companies and by the one with demo data, so SetUp inserts no
// company; the former call empresas() first.
class VentanasAcreedores : public ::testing::Test {
protected:
    void SetUp() override { widgets::setPermissionSession(&sesion); }
    void TearDown() override
    {
        // The windows must be really destroyed before the module checks below, so the deferred
        // deletes are sent explicitly rather than left to processEvents. A window that leaked its
        // shared module would show up in those checks.
        for (QWidget* w : QApplication::topLevelWidgets()) w->deleteLater();
        QApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        widgets::setPermissionSession(nullptr);
        EXPECT_EQ(BuscaDM("DMAcreedores"), nullptr) << "the shared modules go with their last window";
        EXPECT_EQ(BuscaDM("DMProveedores"), nullptr);
    }
    // Keeps the settings in the ajustes member so that a test can change one and establish the
    // company again.
    void empresas()
    {
        exec("INSERT INTO EMPRESAS (CODIGO, RAZONSOCIAL) VALUES (1, 'Principal')");
        exec("INSERT INTO EMPRESAS (CODIGO, RAZONSOCIAL) VALUES (2, 'Segunda')");
        ajustes = LeeAjustesEmpresa(database.connection(), 1);
        ajustes.TipoIVA = Currency::fromDouble(21);
        // Assigns only the TRutasDocumentos part of the settings, leaving the values read from the
        // database as they are. The paths point into a temporary folder, so no test writes
        // documents elsewhere.
        static_cast<TRutasDocumentos&>(ajustes) = TRutasDocumentos::DesdeRaiz(documentos.path() + QStringLiteral("/"), 1);
        sesion.EstableceEmpresa(ajustes);
    }
    void exec(const char* sql) { testsupport::exec(database.connection(), QString::fromUtf8(sql)); }
    QVariant valor(const char* sql) { return testsupport::scalar(database.connection(), QString::fromUtf8(sql)); }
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
    testsupport::TestDatabase database;
    // Initialised with the connection of database, so it must stay declared after it.
    TContextoSesion sesion{database.connection(), database.connection()};
    TAjustesEmpresa ajustes;
    ScriptedDialogs dialogs;
};

} // namespace

TEST_F(VentanasAcreedores, ASupplierWithABankAccountIsCreatedThroughTheWindow)
{
    empresas();
    // An existing creditor with code 7 makes the new supplier's code 8, which would be 1 if each
    // kind counted on its own.
    exec("INSERT INTO PROVEEDORES (EMPRESA, CODIGO, NOMBRE, ESACREEDOR) VALUES (1, 7, 'Gestoría', 1)");
    QPointer<TFrmAcreedor> w = new TFrmProveedor(sesion);
    ASSERT_TRUE(w->Nuevo());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
    EXPECT_EQ(w->windowTitle(), "Proveedor");
    EXPECT_EQ(w->objectName(), "FrmProveedor");
    EXPECT_EQ(w->codigo->text(), "8") << "one sequence for both kinds";
    QTest::keyClicks(w->nombre, "Combustibles La Marina");
    QTest::keyClicks(w->nif, "B46000008");
    // A new bank account through the "+" button becomes the preferred one.
    enElModal<masterdata::TfrmClienteBancos>([](masterdata::TfrmClienteBancos* d) {
        // The last part is typed with nine digits, while the IBAN expected further down holds it
        // with ten, as 0200051332.
        const QStringList partes = {"2100", "0418", "45", "200051332"};
        for (int i = 0; i < 4; ++i) {
            QTest::keyClicks(d->ccc[i], partes[i]);
            // Key clicks alone do not finish the editing of a field, so the signal is emitted by
            // hand.
            emit d->ccc[i]->editingFinished();
        }
        EXPECT_EQ(d->grupos[0]->text(), "ES91");
        d->aceptar->click();
    });
    w->nuevoBanco->click();
    // The click returns once the dialog has closed, so the new account can be checked straight
    // away.
    EXPECT_EQ(w->ibanPreferido->text(), "ES9121000418450200051332");
    QStringList paginas;
    for (int i = 0; i < w->Paginas()->count(); ++i) paginas << w->Paginas()->tabText(i);
    EXPECT_EQ(paginas, (QStringList{"Acreedor", "Datos ampliados", "Documentos"}));
    w->aceptar->click();
    QApplication::processEvents();
    EXPECT_TRUE(dialogs.shown.isEmpty()) << dialogs.texts().join(" | ").toStdString();
    // Only the name was typed, yet the registered name is expected to hold it too. The final 0
    // marks the record as a supplier.
    EXPECT_EQ(valor("SELECT NOMBRE || '|' || RAZONSOCIAL || '|' || NIF || '|' || ESACREEDOR FROM PROVEEDORES WHERE EMPRESA = 1 AND CODIGO = 8")
                  .toString(),
              "Combustibles La Marina|Combustibles La Marina|B46000008|0");
    // The join goes through BANCOPREFERIDO, so it returns the IBAN only if the account was saved
    // and also linked as the preferred one.
    EXPECT_EQ(valor("SELECT B.IBAN FROM PROVEEDORES P JOIN PROVEEDORESBANCOS B ON B.EMPRESA = P.EMPRESA AND B.PROVEEDOR = P.CODIGO "
                    "AND B.CODIGO = P.BANCOPREFERIDO WHERE P.CODIGO = 8")
                  .toString(),
              "ES9121000418450200051332");
}

TEST_F(VentanasAcreedores, TheSupplierWindowShowsDebitSubAccountsOnlyWhenTheCompanyUsesThem)
{
    empresas();
    for (int ajuste : {0, 1}) {
        ajustes.EmpresaFacturaCtaGastoProv = ajuste;
        // The company is established again before the windows are built, so that both are created
        // under the changed setting.
        sesion.EstableceEmpresa(ajustes);
        QPointer<TFrmAcreedor> proveedor = new TFrmProveedor(sesion);
        QPointer<TFrmAcreedor> acreedor = new TFrmAcreedor(sesion);
        proveedor->Nuevo();
        acreedor->Nuevo();
        // isHidden is asked instead of isVisible because a widget whose window or tab is not shown
        // counts as not visible even when nobody hid it.
        EXPECT_EQ(!proveedor->grupoCuentas->isHidden(), ajuste == 1) << ajuste;
        EXPECT_FALSE(acreedor->grupoCuentas->isHidden()) << ajuste;
        delete proveedor;
        delete acreedor;
    }
}

TEST_F(VentanasAcreedores, BothListsOpenAtOnceEachOverItsOwnKind)
{
    empresas();
    exec("INSERT INTO PROVEEDORES (EMPRESA, CODIGO, NOMBRE, ESACREEDOR) VALUES (1, 1, 'Gestoría', 1)");
    exec("INSERT INTO PROVEEDORES (EMPRESA, CODIGO, NOMBRE, ESACREEDOR) VALUES (1, 2, 'Talleres', 0)");
    exec("INSERT INTO PROVEEDORES (EMPRESA, CODIGO, NOMBRE, ESACREEDOR) VALUES (1, 3, 'Neumáticos', 0)");
    TFrmAcreedorPrincipal* acreedores = AbreAcreedores(sesion, true);
    TFrmAcreedorPrincipal* proveedores = AbreAcreedores(sesion, false);
    ASSERT_TRUE(acreedores && proveedores);
    EXPECT_EQ(acreedores->objectName(), "FrmAcreedorPrincipal");
    EXPECT_EQ(proveedores->windowTitle(), "Proveedores");
    // Each list works over its own module, which lets them filter the same table differently: one
    // creditor here, two suppliers there.
    EXPECT_NE(&acreedores->Modulo(), &proveedores->Modulo());
    EXPECT_EQ(acreedores->grid()->shownRowCount(), 1);
    EXPECT_EQ(proveedores->grid()->shownRowCount(), 2);
    EXPECT_EQ(AbreAcreedores(sesion, false), proveedores) << "one list of a kind";
    // Deleting asks the list's question naming the kind, then the module's.
    ASSERT_TRUE(proveedores->focusKey({{QStringLiteral("CODIGO"), 3}}));
    // Two questions come up during the trigger, so both answers are queued before it.
    dialogs.answer(6);
    dialogs.answer(6);
    proveedores->eliminar->trigger();
    EXPECT_EQ(dialogs.shown.value(0).text, "¿Está seguro de quere eliminar este proveedor");
    EXPECT_EQ(dialogs.shown.value(1).text, "¿Está seguro de querer eliminarlo?");
    EXPECT_EQ(proveedores->grid()->shownRowCount(), 1);
    // Deleting a supplier takes that list from two rows to one and must leave the creditors' count
    // alone.
    EXPECT_EQ(acreedores->grid()->shownRowCount(), 1);
    // Registers the openers of both lists under their window names, which the next lines look up.
    InstalaVentanasAcreedores();
    EXPECT_TRUE(static_cast<bool>(widgets::opener("FrmAcreedorPrincipal")));
    EXPECT_TRUE(static_cast<bool>(widgets::opener("FrmProveedorPrincipal")));
    acreedores->close();
    proveedores->close();
}

TEST_F(VentanasAcreedores, TheCreditorListOfTheDemoCompany)
{
    testsupport::llenaDemo(database.connection());
    // Read after the demo data has been loaded, since the settings come from the database.
    sesion.EstableceEmpresa(LeeAjustesEmpresa(database.connection(), 1));
    TFrmAcreedorPrincipal* w = AbreAcreedores(sesion, true);
    ASSERT_TRUE(w);
    w->resize(1200, 420);
    w->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
    w->grid()->restoreDefaultLayout();
    QTest::qWait(200);
    // Checked before the picture is taken, so an empty grid stops the test instead of being saved.
    ASSERT_GT(w->grid()->shownRowCount(), 0) << "the demo company has creditors";
    const QImage shot = w->grab().toImage();
    // The picture in the source tree is overwritten only when the variable is set; an ordinary run
    // writes to the temporary folder.
    const QString out = qEnvironmentVariableIsSet("VELMORA_UPDATE_SCREENSHOTS")
                            ? QStringLiteral(VELMORA_SOURCE_DIR "/docs/screenshots/lista-acreedores.png")
                            : QDir::temp().filePath(QStringLiteral("lista-acreedores.png"));
    // QImage::save does not create folders, so the target folder is made first.
    QDir().mkpath(QFileInfo(out).absolutePath());
    EXPECT_TRUE(shot.save(out));
    w->close();
}

namespace {

// Returns the path so that the call can stand inside an argument list; the file is closed when f
// goes out of scope, before the caller uses it.
QString escribe(const QString& ruta, const QByteArray& contenido)
{
    QFile f(ruta);
    f.open(QIODevice::WriteOnly);
    f.write(contenido);
    return ruta;
}

} // namespace

TEST_F(VentanasAcreedores, DocumentsFollowAChangedCodeOnlyWhenTheRecordIsSaved)
{
    empresas();
    QTemporaryDir origen;
    exec("INSERT INTO PROVEEDORES (EMPRESA, CODIGO, NOMBRE, ESACREEDOR) VALUES (1, 3, 'Con papeles', 1)");
    // A QPointer turns null when the window is destroyed, which is how the test sees that
    // accepting saved and closed it.
    QPointer<TFrmAcreedor> w = new TFrmAcreedor(sesion);
    ASSERT_TRUE(w->Modificar(3));
    TframeDocumentos* docs = w->Documentos();
    EXPECT_EQ(docs->OrigenTabla, "proveedores");
    EXPECT_EQ(docs->RutaDocumentos, ajustes.RutaDocumentosProveedores);
    docs->CargarDesdeDisco({escribe(origen.filePath("contrato.pdf"), "%PDF-1.4 contrato")});
    EXPECT_EQ(valor("SELECT COUNT(*) FROM DOCUMENTOS").toInt(), 0) << "written with the record, not before";
    w->aceptar->click();
    QApplication::processEvents();
    ASSERT_FALSE(w) << dialogs.texts().join(" | ").toStdString();
    // The pair is the company and the creditor's code: 1/3 now, and 1/8 at the end of the test.
    EXPECT_EQ(valor("SELECT LIST(ORIGENID1 || '/' || ORIGENID2) FROM DOCUMENTOS WHERE ORIGENTABLA = 'proveedores'").toString(), "1/3");

    // The code is typed after a double click; the documents stay until the save.
    w = new TFrmAcreedor(sesion);
    ASSERT_TRUE(w->Modificar(3));
    ASSERT_TRUE(w->codigo->isReadOnly());
    // The code is read-only until it is double-clicked, which protects the key from accidental
    // edits.
    QTest::mouseDClick(w->codigo, Qt::LeftButton);
    ASSERT_FALSE(w->codigo->isReadOnly());
    w->codigo->selectAll();
    QTest::keyClicks(w->codigo, "8");
    w->nombre->setFocus(); // leaving the code writes it
    // Writes the fields to the record in memory. From here the module already has code 8 while the
    // stored documents still point to 3.
    w->fields().store();
    EXPECT_EQ(w->Modulo().Acreedor().value("CODIGO").toInt(), 8);
    EXPECT_EQ(valor("SELECT LIST(ORIGENID2) FROM DOCUMENTOS").toString(), "3") << "not re-keyed before the save";
    w->aceptar->click();
    QApplication::processEvents();
    EXPECT_FALSE(w) << dialogs.texts().join(" | ").toStdString();
    EXPECT_EQ(valor("SELECT COUNT(*) FROM PROVEEDORES WHERE EMPRESA = 1 AND CODIGO = 8 AND NOMBRE = 'Con papeles'").toInt(), 1);
    // The save has to move the creditor and its documents together; documents left under 1/3 would
    // belong to no record.
    EXPECT_EQ(valor("SELECT LIST(ORIGENID1 || '/' || ORIGENID2) FROM DOCUMENTOS WHERE ORIGENTABLA = 'proveedores'").toString(), "1/8");
}

TEST_F(VentanasAcreedores, TheListStaysOpenWhileItsRecordWindowHoldsChanges)
{
    empresas();
    exec("INSERT INTO PROVEEDORES (EMPRESA, CODIGO, NOMBRE, ESACREEDOR) VALUES (1, 4, 'Gasóleos', 0)");
    // Both windows are held by QPointer because the test asks whether each one still exists after
    // a refused close.
    QPointer<TFrmAcreedorPrincipal> lista = AbreAcreedores(sesion, false);
    ASSERT_TRUE(lista);
    lista->show();
    ASSERT_TRUE(lista->focusKey({{QStringLiteral("CODIGO"), 4}}));
    lista->modificar->trigger();
    QPointer<TFrmAcreedor> ficha = lista->Ficha();
    ASSERT_TRUE(ficha) << "Modificar opens the supplier window";
    // This unsaved name is what makes the list refuse to close.
    ficha->nombre->setText(QStringLiteral("Gasóleos del Norte"));

    EXPECT_FALSE(lista->close());
    // Runs the pending events, so that a wrongly started close would have a chance to show before
    // the checks.
    QApplication::processEvents();
    ASSERT_TRUE(lista) << "the list is not closed under an open record";
    ASSERT_TRUE(ficha) << "nor is the supplier window with its unsaved name";
    EXPECT_EQ(ficha->nombre->text(), "Gasóleos del Norte");

    ficha->aceptar->click();
    QApplication::processEvents();
    // Sends the deferred deletion of the record window; without it ficha could still be set after
    // a correct save.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(ficha) << dialogs.texts().join(" | ").toStdString();
    EXPECT_EQ(valor("SELECT NOMBRE FROM PROVEEDORES WHERE EMPRESA = 1 AND CODIGO = 4").toString(), "Gasóleos del Norte");
    ASSERT_TRUE(lista);
    // With the record window gone nothing holds the list back, and the same call that failed
    // before now succeeds.
    EXPECT_TRUE(lista->close());
}
