// The catalogue windows on the offscreen platform over real databases.
#include <gtest/gtest.h>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "core/ContextoSesion.h"
#include "core/Mensajes.h"
#include "core/tests/ScriptedDialogs.h"
#include "core/ui/ColorTexto.h"
#include "masterdata/ModuloCatalogo.h"
#include "masterdata/ui/BusquedaDirectorioVentana.h"
#include "masterdata/ui/VentanasCatalogo.h"
#include "testsupport/TestDatabase.h"
#include "testsupport/DemoEmpresa.h"
#include "tools/DemoGenerator.h"
#include "widgets/Permission.h"
#include "widgets/WindowRegistry.h"

using masterdata::Catalogo;

namespace {



// Drives the catalogue list, edit and search windows through their own actions and boxes, and
// reads the tables with plain SQL to see what was really stored. A typical case opens a list with
// one of the Abre functions, triggers nuevo, modificar or eliminar, takes the edit window from
// editWindow(), types into its boxes and clicks aceptar. The fixture gives every case a database,
// a session of company 1 built on it, and scripted message boxes. The session is also handed to
// the widgets as the permission session, so it has to be set before a window opens and withdrawn
// once the windows are gone.
class VentanasCatalogo : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Only the code is filled in here. It is the EMPRESA value that the rows inserted by the
        // cases carry.
        TAjustesEmpresa empresa;
        empresa.EmpresaCodigo = 1;
        sesion.EstableceEmpresa(empresa);
        widgets::setPermissionSession(&sesion);
    }
    void TearDown() override
    {
        // Only the windows of their own: a toolbar's menu and a completer's list go with their owner.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (!w->parentWidget() && w->windowType() != Qt::Popup) w->deleteLater();
        // Runs what is still queued. processEvents does not carry out deferred deletes posted
        // outside an event loop, hence the explicit DeferredDelete pass that follows.
        QApplication::processEvents();
        // Windows of this case go before its session and database.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // Withdrawn after the windows are destroyed and before the member it points to goes away.
        widgets::setPermissionSession(nullptr);
    }

    // The order of these members matters: sesion takes its connections from database, so database
    // must be built first and, as members die in reverse, destroyed after it.
    testsupport::TestDatabase database;
    TContextoSesion sesion{database.connection(), database.connection()};
    // Takes the place of the message boxes. Replies are queued with answer(), and what was shown
    // is read back from shown or texts().
    ScriptedDialogs dialogs;
};

// Reads one value as text. Cases join two columns with || to compare both at once; in standard SQL
// a NULL in either makes the whole value NULL, so the comparison fails.
QString valor(db::Connection& c, const QString& sql) { return testsupport::scalar(c, sql).toString(); }

} // namespace

TEST_F(VentanasCatalogo, TransportStatesStoreTheirColoursExactly)
{
    // Emptied so that the queries in the loop below, which have no WHERE, can read nothing but the
    // row created here.
    testsupport::exec(database.connection(), QStringLiteral("DELETE FROM TRANSPESTADO"));
    masterdata::ListaCatalogo* lista = masterdata::AbreEstadosTransporte(sesion);
    ASSERT_TRUE(lista);
    EXPECT_EQ(lista->objectName(), QStringLiteral("frmTranspEstadoPrincipal"));
    EXPECT_EQ(lista->windowTitle(), QStringLiteral("Estados de transportes"));

    // Untouched colour boxes store black on white.
    lista->nuevo->trigger();
    // The cast checks the kind of window as well: qobject_cast gives null for another class, and
    // the assertion then ends the case before w is used.
    auto* w = qobject_cast<masterdata::EdicionTranspEstado*>(lista->editWindow());
    ASSERT_TRUE(w);
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Estado de transporte"));
    QTest::keyClicks(qobject_cast<QLineEdit*>(w->Editor(QStringLiteral("NOMBRE"))), QStringLiteral("En ruta"));
    w->aceptar->click();
    // Lets work queued by the closing window run before the list is asked whether it still has
    // one.
    QApplication::processEvents();
    EXPECT_FALSE(lista->editWindow());
    EXPECT_EQ(valor(database.connection(), QStringLiteral("SELECT COLORTEXTO || '|' || COLORFONDO FROM TRANSPESTADO WHERE NOMBRE = 'En ruta'")),
              QStringLiteral("clBlack|clWhite"));

    // A colour without a name comes back as the same colour; a named one by its name.
    struct Caso { QColor texto, fondo; const char* guardado; };
    // An unnamed colour is stored as $00BBGGRR, blue first: red 12, green 34, blue 56 becomes
    // $00563412. Red and (0, 0, 0x80) have names and are stored as clRed and clNavy. The last row
    // mixes both forms, so each box must choose its form separately.
    const Caso casos[] = {
        {QColor(0x12, 0x34, 0x56), QColor(0xFE, 0xDC, 0xBA), "$00563412|$00BADCFE"},
        {QColor(Qt::red), QColor(0, 0, 0x80), "clRed|clNavy"},
        {QColor(1, 2, 3), QColor(Qt::white), "$00030201|clWhite"},
    };
    for (const Caso& k : casos) {
        SCOPED_TRACE(k.guardado);
        // The code is read from the table instead of assuming which number the new row was given.
        lista->focusKey({{QStringLiteral("CODIGO"), testsupport::scalar(database.connection(), QStringLiteral("SELECT CODIGO FROM TRANSPESTADO"))}});
        lista->modificar->trigger();
        w = qobject_cast<masterdata::EdicionTranspEstado*>(lista->editWindow());
        ASSERT_TRUE(w);
        w->colorTexto->PonColor(k.texto);
        w->colorFondo->PonColor(k.fondo);
        // The window counts as unmodified here, yet aceptar must still write the colours. Skipping
        // the save of an unmodified window would break the check below.
        EXPECT_FALSE(w->isModified()) << "colours alone mark nothing";
        w->aceptar->click();
        QApplication::processEvents();
        EXPECT_EQ(valor(database.connection(), QStringLiteral("SELECT COLORTEXTO || '|' || COLORFONDO FROM TRANSPESTADO")),
                  QString::fromUtf8(k.guardado));
        // Opened a second time so that the boxes are filled from the stored text, which tests the
        // way back from $00BBGGRR or a name to a colour.
        lista->modificar->trigger();
        w = qobject_cast<masterdata::EdicionTranspEstado*>(lista->editWindow());
        ASSERT_TRUE(w);
        EXPECT_EQ(w->colorTexto->Color(), k.texto);
        EXPECT_EQ(w->colorFondo->Color(), k.fondo);
        w->close();
        QApplication::processEvents();
    }
    // Neither saving nor closing an untouched window may have asked or told anything.
    EXPECT_TRUE(dialogs.shown.isEmpty()) << dialogs.texts().join(QLatin1Char('|')).toStdString();
}

TEST_F(VentanasCatalogo, IntermediaryTakesItsNameAsLegalNameAndIsRefusedWithoutNif)
{
    masterdata::ListaCatalogo* lista = masterdata::AbreIntermediarios(sesion);
    lista->nuevo->trigger();
    auto* w = qobject_cast<masterdata::EdicionCatalogo*>(lista->editWindow());
    ASSERT_TRUE(w);
    auto* nombre = qobject_cast<QLineEdit*>(w->Editor(QStringLiteral("NOMBRE")));
    auto* razon = qobject_cast<QLineEdit*>(w->Editor(QStringLiteral("RAZONSOCIAL")));
    nombre->setFocus();
    QTest::keyClicks(nombre, QStringLiteral("Agencia Levante"));
    // keyClicks does not leave the box, and editingFinished comes only with Return or loss of
    // focus, so it is emitted by hand. The legal name is expected to be filled in by then.
    emit nombre->editingFinished();
    EXPECT_EQ(razon->text(), QStringLiteral("Agencia Levante"));

    w->aceptar->click();
    QApplication::processEvents();
    // Compares pointers: it must be the same window, with what was typed, and not a fresh one.
    EXPECT_EQ(lista->editWindow(), w) << "the window stays open";
    ASSERT_FALSE(dialogs.shown.isEmpty());
    EXPECT_TRUE(dialogs.shown.last().text.contains(QStringLiteral("NIF"))) << dialogs.shown.last().text.toStdString();
    EXPECT_EQ(testsupport::scalar(database.connection(), QStringLiteral("SELECT COUNT(*) FROM INTERMEDIARIOS")).toInt(), 0);

    // Continues in the refused window. Only the NIF is added, so the row saved next also proves
    // that the name and legal name survived the refusal.
    QTest::keyClicks(qobject_cast<QLineEdit*>(w->Editor(QStringLiteral("NIF"))), QStringLiteral("B46000001"));
    w->aceptar->click();
    QApplication::processEvents();
    EXPECT_FALSE(lista->editWindow());
    EXPECT_EQ(valor(database.connection(), QStringLiteral("SELECT RAZONSOCIAL FROM INTERMEDIARIOS WHERE NIF = 'B46000001'")),
              QStringLiteral("Agencia Levante"));
    // The search finds it and hands back its code.
    masterdata::BusquedaDirectorioVentana busqueda(Catalogo::Intermediarios, database.connection(), 1);
    // Lower case and only the second word: the search has to match inside "Agencia Levante"
    // whatever the case. Return starts it.
    QTest::keyClicks(busqueda.texto, QStringLiteral("levante"));
    QTest::keyClick(busqueda.texto, Qt::Key_Return);
    ASSERT_EQ(busqueda.Rejilla()->model()->rowCount(), 1);
    busqueda.Elige(0);
    // The table was empty before this save, so the first intermediary has code 1.
    EXPECT_EQ(busqueda.Codigo(), 1);
}

TEST_F(VentanasCatalogo, ProvincesAreEditedAndDeletedByCountryAndCode)
{
    masterdata::ListaCatalogo* lista = masterdata::AbreProvincias(sesion);
    // The key needs both columns, as a province code is used together with its country. This row
    // comes with the test database.
    ASSERT_TRUE(lista->focusKey({{QStringLiteral("PAIS"), QStringLiteral("ES")}, {QStringLiteral("CODIGO"), QStringLiteral("46")}}));
    lista->modificar->trigger();
    auto* w = qobject_cast<masterdata::EdicionCatalogo*>(lista->editWindow());
    ASSERT_TRUE(w);
    auto* nombre = qobject_cast<QLineEdit*>(w->Editor(QStringLiteral("PROVINCIA")));
    EXPECT_EQ(nombre->text(), QStringLiteral("Valencia"));
    // The column holds the code ES, while the box shows the country's name.
    EXPECT_EQ(qobject_cast<QComboBox*>(w->Editor(QStringLiteral("PAIS")))->currentText(), QStringLiteral("España"));
    // The list cannot close under its edit window.
    EXPECT_FALSE(lista->close());
    w->close();
    QApplication::processEvents();

    // A town of that province (named, in Spain) keeps it; another country's town does not.
    testsupport::exec(database.connection(), QStringLiteral("INSERT INTO POBLACIONES (EMPRESA, CODIGO, POBLACION, PROVINCIA, PAIS) "
                                                            "VALUES (1, 1, 'Alzira', 'Valencia', (SELECT NOMBRE FROM PAISES WHERE CODIGO = 'ES'))"));
    // The reply is queued first because the question comes up inside trigger(), which does not
    // return until it is answered.
    dialogs.answer(idYes);
    lista->eliminar->trigger();
    EXPECT_EQ(dialogs.texts().last(), QStringLiteral("La provincia no puede ser eliminada porque está siendo utilizada en poblaciones."));
    // The province name stays Valencia and only the country changes, so the deletion that follows
    // depends on the country being compared too.
    testsupport::exec(database.connection(), QStringLiteral("UPDATE POBLACIONES SET PAIS = 'Venezuela'"));
    dialogs.answer(idYes);
    lista->eliminar->trigger();
    EXPECT_EQ(testsupport::scalar(database.connection(), QStringLiteral("SELECT COUNT(*) FROM PROVINCIAS WHERE PAIS = 'ES' AND CODIGO = '46'")).toInt(), 0);
}

TEST_F(VentanasCatalogo, BankAccountBoxesFollowTheDomesticCode)
{
    masterdata::ListaCatalogo* lista = masterdata::AbreBancos(sesion);
    lista->nuevo->trigger();
    auto* w = qobject_cast<masterdata::EdicionBanco*>(lista->editWindow());
    ASSERT_TRUE(w);
    QTest::keyClicks(qobject_cast<QLineEdit*>(w->Editor(QStringLiteral("ENTIDAD"))), QStringLiteral("CaixaBank"));
    // Bank, branch, check digits and account number, the four parts of a Spanish domestic account
    // code, in the order of the ccc boxes.
    const char* partes[] = {"2100", "0418", "45", "0200051332"};
    for (int i = 0; i < 4; ++i) {
        QTest::keyClicks(w->ccc[i], QStringLiteral("x"));  // only digits are taken
        QTest::keyClicks(w->ccc[i], QString::fromLatin1(partes[i]));
        // Typing alone does not raise this signal, so it is emitted after each part as if the user
        // had left the box.
        emit w->ccc[i]->editingFinished();
    }
    QStringList grupos;
    for (QLineEdit* g : w->grupos) grupos << g->text();
    // The IBAN is ES, two check digits and the 20 domestic digits, shown in groups of four. The
    // parts therefore run across the boxes: 45 and the first 02 of the account make 4502. The 24
    // characters fill six of the nine boxes and the rest stay empty.
    EXPECT_EQ(grupos, (QStringList{"ES91", "2100", "0418", "4502", "0005", "1332", "", "", ""}));
    // A second "Nuevo" shows the open one and says so.
    lista->nuevo->trigger();
    EXPECT_EQ(lista->editWindow(), w);
    EXPECT_EQ(MensajePendienteActual().texto, QStringLiteral("Ya tenía abierta una ficha de bancos, que es la mostrada."));
    w->aceptar->click();
    QApplication::processEvents();
    EXPECT_FALSE(lista->editWindow());
    EXPECT_EQ(valor(database.connection(), QStringLiteral("SELECT IBAN FROM CUENTASBANCOSEMPRESA WHERE ENTIDAD = 'CaixaBank'")),
              QStringLiteral("ES9121000418450200051332"));
    // The table keeps the IBAN without spaces; the grid's IBANIMPRIMIR column gives it in groups
    // of four.
    EXPECT_EQ(lista->model()->data(lista->model()->index(0, lista->grid()->columnOf(QStringLiteral("IBANIMPRIMIR")))).toString(),
              QStringLiteral("ES91 2100 0418 4502 0005 1332"));
}

TEST_F(VentanasCatalogo, ANewTownFromARouteEditorReturnsItsCode)
{
    // Code 41 is the highest in use, so the town added below must get 42.
    testsupport::exec(database.connection(), QStringLiteral("INSERT INTO POBLACIONES (EMPRESA, CODIGO, POBLACION) VALUES (1, 41, 'Alzira')"));
    // Runs while NuevaPoblacion is waiting on its modal window, which is why it finds the window
    // by name and not through a list.
    auto rellenaYAcepta = [] {
        auto* w = qobject_cast<masterdata::EdicionCatalogo*>(widgets::openWindow(QStringLiteral("frmPoblacion")));
        ASSERT_TRUE(w);
        EXPECT_TRUE(w->isModal());
        QTest::keyClicks(qobject_cast<QLineEdit*>(w->Editor(QStringLiteral("POBLACION"))), QStringLiteral("Carcaixent"));
        w->aceptar->click();
    };
    // Must be armed before the call: NuevaPoblacion blocks, and the timer fires in the event loop
    // of its dialog.
    QTimer::singleShot(0, rellenaYAcepta);
    EXPECT_EQ(masterdata::NuevaPoblacion(sesion), std::optional<int>(42));
    EXPECT_EQ(valor(database.connection(), QStringLiteral("SELECT POBLACION FROM POBLACIONES WHERE EMPRESA = 1 AND CODIGO = 42")),
              QStringLiteral("Carcaixent"));
    QTimer::singleShot(0, [] {
        if (QWidget* w = widgets::openWindow(QStringLiteral("frmPoblacion"))) static_cast<QDialog*>(w)->reject();
    });
    // A cancelled window gives an empty optional, so the caller can tell it from a code.
    EXPECT_EQ(masterdata::NuevaPoblacion(sesion), std::nullopt);
}

TEST_F(VentanasCatalogo, AContainerTypeThatCannotBeNumberedKeepsItsWindowWithTwoBoxes)
{
    // With names unique within the company, a second "Open top" is refused whatever code it is
    // given, so trying another number cannot help.
    testsupport::exec(database.connection(), QStringLiteral("ALTER TABLE TIPOCONTENEDORES ADD CONSTRAINT UQ_TC_NOMBRE UNIQUE (EMPRESA, NOMBRE)"));
    testsupport::exec(database.connection(), QStringLiteral("INSERT INTO TIPOCONTENEDORES (EMPRESA, CODIGO, NOMBRE) VALUES (1, 1, 'Open top')"));
    masterdata::ListaCatalogo* lista = masterdata::AbreTiposContenedor(sesion);
    lista->nuevo->trigger();
    auto* w = qobject_cast<masterdata::EdicionCatalogo*>(lista->editWindow());
    ASSERT_TRUE(w);
    QTest::keyClicks(qobject_cast<QLineEdit*>(w->Editor(QStringLiteral("NOMBRE"))), QStringLiteral("Open top"));
    w->aceptar->click();
    QApplication::processEvents();
    const QString aviso = masterdata::Ficha(Catalogo::TiposContenedor).descripcion.avisoRenumeracion;
    // The same notice must come up twice for one click on aceptar. Its text is taken from the
    // catalogue's own description, so rewording it there does not break this case.
    EXPECT_EQ(dialogs.texts(), (QStringList{aviso, aviso}));
    EXPECT_EQ(lista->editWindow(), w);
    EXPECT_EQ(qobject_cast<QLineEdit*>(w->Editor(QStringLiteral("NOMBRE")))->text(), QStringLiteral("Open top"));
}

TEST_F(VentanasCatalogo, ScreenshotOfThePaymentTermsOfTheDemoCompany)
{
    testsupport::llenaDemo(database.connection());
    masterdata::ListaCatalogo* w = masterdata::AbreFormasPago(sesion);
    EXPECT_EQ(w->objectName(), QStringLiteral("frmFormasDePagoPrincipal"));
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Formas de pago"));
    // A fixed size keeps the picture the same size from run to run.
    w->resize(720, 420);
    w->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
    QTest::qWait(200);
    ASSERT_GT(w->model()->rowCount(), 0) << "the demo company has payment terms";
    const QImage shot = w->grab().toImage();
    // The picture in the source tree is replaced only when the variable is set, even to an empty
    // value; otherwise it goes to the temporary folder.
    const QString out = qEnvironmentVariableIsSet("VELMORA_UPDATE_SCREENSHOTS")
                            ? QStringLiteral(VELMORA_SOURCE_DIR "/docs/screenshots/lista-formas-pago.png")
                            : QDir::temp().filePath(QStringLiteral("lista-formas-pago.png"));
    // QImage::save does not create folders, so the target folder has to exist first.
    QDir().mkpath(QFileInfo(out).absolutePath());
    EXPECT_TRUE(shot.save(out));
}
