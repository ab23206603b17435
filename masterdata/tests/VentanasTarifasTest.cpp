// The tariff, tariff copy, customer group and distance windows on the offscreen platform.
#include <gtest/gtest.h>
#include <QAbstractItemModel>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QPointer>
#include <QTest>
#include <QTimer>

#include "core/ContextoSesion.h"
#include "core/Empresa.h"
#include "core/Mensajes.h"
#include "core/tests/ScriptedDialogs.h"
#include "masterdata/ui/VentanasGruposKilometraje.h"
#include "masterdata/ui/VentanasTarifas.h"
#include "testsupport/TestDatabase.h"
#include "testsupport/DemoEmpresa.h"
#include "tools/DemoGenerator.h"
#include "widgets/GridView.h"
#include "widgets/Permission.h"
#include "widgets/WindowRegistry.h"

using namespace masterdata;

namespace {

// SetUp inserts no rows: each test first calls empresa, or fills in the demo company, then opens a
// window that reads the shared session. Tests check both the widgets and, through entero, what was
// written to the database.
class VentanasTarifas : public ::testing::Test {
protected:
    void SetUp() override { widgets::setPermissionSession(&sesion); }
    void TearDown() override
    {
        // Only the windows of their own: a toolbar's menu and a completer's list go with their owner.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (!w->parentWidget() && w->windowType() != Qt::Popup) w->deleteLater();
        // Windows opened through the Abre functions outlive the test body, so they are destroyed
        // here. processEvents alone does not deliver deferred deletes outside an event loop, hence
        // the separate call for them.
        QApplication::processEvents();
        // Windows of this case go before its session and database.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        widgets::setPermissionSession(nullptr);
    }
    // Creates company 1 with two price columns, titled Normal and Urgente. The fixed origin and
    // the kilometre mode are set in memory, over the settings read from the row, and must be in
    // place before the session receives them and a window is opened.
    void empresa(const QString& origenFijo = {}, int modoKm = 1)
    {
        testsupport::exec(database.connection(),
                          QStringLiteral("INSERT INTO EMPRESAS (CODIGO, RAZONSOCIAL, COLUMNASTARIFAS, TITULOTARIFA1, TITULOTARIFA2) "
                                         "VALUES (1, 'Principal', 2, 'Normal', 'Urgente')"));
        TAjustesEmpresa a = LeeAjustesEmpresa(database.connection(), 1);
        a.EmpresaPoblacionOrigenFijo = origenFijo;
        a.EmpresaCALCULOKILOMETROS = modoKm;
        sesion.EstableceEmpresa(a);
    }
    void exec(const char* sql) { testsupport::exec(database.connection(), QString::fromUtf8(sql)); }
    // toInt gives 0 for a null or a text that is no number, so this suits counts and single codes.
    int entero(const char* sql) { return testsupport::scalar(database.connection(), QString::fromUtf8(sql)).toInt(); }

    // The session uses the database's connection, so the database is declared first and destroyed
    // last.
    testsupport::TestDatabase database;
    TContextoSesion sesion{database.connection(), database.connection()};
    ScriptedDialogs dialogs;
};

// Captions of the columns not hidden, in model order. Columns moved by the user would still be
// listed in their original places.
QStringList cabeceras(widgets::GridView* g)
{
    QStringList r;
    for (int c = 0; c < g->model()->columnCount(); ++c)
        if (!g->isColumnHidden(c)) r << g->model()->headerData(c, Qt::Horizontal).toString();
    return r;
}

} // namespace

TEST_F(VentanasTarifas, TheTariffWindowOfTheDemoCompany)
{
    testsupport::llenaDemo(database.connection());
    sesion.EstableceEmpresa(LeeAjustesEmpresa(database.connection(), 1));
    TfrmTarifas* w = AbreTarifas(sesion, TipoTitular::Cliente, 1);
    ASSERT_TRUE(w);
    EXPECT_EQ(w->objectName(), QStringLiteral("frmTarifas"));
    // Asking again for the same holder returns the window already open instead of a second one.
    EXPECT_EQ(AbreTarifas(sesion, TipoTitular::Cliente, 1), w);
    w->resize(900, 560);
    w->show();
    // The picture needs a painted window. The fixed size keeps its dimensions steady, and the
    // short wait afterwards lets pending layout and painting finish before grab.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
    QTest::qWait(200);
    ASSERT_GT(w->Cabeceras()->model()->rowCount(), 0) << "the demo company's first customer has a tariff";
    ASSERT_GT(w->Lineas(MetodoTarifa::Kilometraje)->model()->rowCount(), 0);
    // Only the company's price columns, captioned by its titles; prices with two to eight decimals.
    const int columnas = sesion.Empresa().EmpresaColumnasTarifas;
    const QStringList titulos = cabeceras(w->Lineas(MetodoTarifa::Kilometraje));
    // Price titles are numbered from 1, so the loop runs from 1 to the number of columns,
    // inclusive.
    for (int n = 1; n <= columnas; ++n) EXPECT_TRUE(titulos.contains(sesion.Empresa().TituloTarifa[size_t(n)])) << n;
    EXPECT_EQ(w->Paginas()->count(), 8);
    const QImage shot = w->grab().toImage();
    // The picture goes into the source tree only when the variable is set; otherwise it goes to
    // the temporary folder. It is not compared with an earlier one: the test just requires that it
    // can be saved.
    const QString out = qEnvironmentVariableIsSet("VELMORA_UPDATE_SCREENSHOTS")
                            ? QStringLiteral(VELMORA_SOURCE_DIR "/docs/screenshots/tarifas-cliente.png")
                            : QDir::temp().filePath(QStringLiteral("tarifas-cliente.png"));
    // save does not create missing folders, so the path is made first.
    QDir().mkpath(QFileInfo(out).absolutePath());
    EXPECT_TRUE(shot.save(out));
}

TEST_F(VentanasTarifas, PricesShowOnlyTheCompanyColumnsAndCarriersLackThreePages)
{
    empresa();
    exec("INSERT INTO TARIFAS (EMPRESA, IDTARIFA, CLIENTE, DESCRIPCION) VALUES (1, 1, 5, 'General')");
    // IMPORTE3 holds a 7 although the company has two price columns, so the check below shows that
    // the column is hidden even when there is data in it.
    exec("INSERT INTO TARIFAKM (EMPRESA, CODCLIENTE, TARIFA, CODIGO, KMINICIO, KMFINAL, UNITARIO, IMPORTE, IMPORTE2, IMPORTE3) "
         "VALUES (1, 5, 1, 1, 0, 100, 0, 12.5, 3.14159265, 7)");
    // This window is a local, so it is gone before TearDown looks for top-level widgets.
    TfrmTarifas w(sesion, TipoTitular::Cliente, 5);
    widgets::GridView* km = w.Lineas(MetodoTarifa::Kilometraje);
    ASSERT_EQ(km->model()->rowCount(), 1);
    const QStringList titulos = cabeceras(km);
    EXPECT_TRUE(titulos.contains("Normal"));
    EXPECT_TRUE(titulos.contains("Urgente"));
    EXPECT_FALSE(titulos.contains("Importe 3"));
    // Finds the column by field name, so hidden or reordered columns do not matter, and returns
    // the displayed text, not the stored number.
    auto celda = [&](const char* campo) {
        return km->model()->index(0, km->columnOf(QString::fromLatin1(campo))).data().toString();
    };
    // At least two decimals and up to eight, with a decimal comma: 12.5 becomes 12,50, while
    // 3.14159265 keeps all its digits.
    EXPECT_EQ(celda("IMPORTE"), QStringLiteral("12,50"));
    EXPECT_EQ(celda("IMPORTE2"), QStringLiteral("3,14159265"));
    // UNITARIO is stored as 0 and shown as the euro sign.
    EXPECT_EQ(celda("UNITARIO"), QStringLiteral("€"));
    TfrmTarifas t(sesion, TipoTitular::Transportista, 5);
    EXPECT_EQ(t.Paginas()->count(), 5);
    TfrmTarifas c(sesion, TipoTitular::Conductor, 5);
    EXPECT_EQ(c.Paginas()->count(), 3) << "drivers have no weight page";
}

TEST_F(VentanasTarifas, TheLinesFollowTheHeaderFocusedInTheGrid)
{
    empresa();
    exec("INSERT INTO TARIFAS (EMPRESA, IDTARIFA, CLIENTE, DESCRIPCION) VALUES (1, 1, 5, 'Primera')");
    exec("INSERT INTO TARIFAS (EMPRESA, IDTARIFA, CLIENTE, DESCRIPCION) VALUES (1, 2, 5, 'Segunda')");
    // One line for tariff 1 and two for tariff 2, so the row count alone tells which header the
    // lines belong to. Line code 1 is used in both, so the lines have to be filtered by tariff.
    exec("INSERT INTO TARIFAKM (EMPRESA, CODCLIENTE, TARIFA, CODIGO, KMINICIO, KMFINAL, IMPORTE) VALUES (1, 5, 1, 1, 0, 9, 1)");
    exec("INSERT INTO TARIFAKM (EMPRESA, CODCLIENTE, TARIFA, CODIGO, KMINICIO, KMFINAL, IMPORTE) VALUES (1, 5, 2, 1, 0, 9, 2)");
    exec("INSERT INTO TARIFAKM (EMPRESA, CODCLIENTE, TARIFA, CODIGO, KMINICIO, KMFINAL, IMPORTE) VALUES (1, 5, 2, 2, 10, 99, 3)");
    TfrmTarifas w(sesion, TipoTitular::Cliente, 5);
    ASSERT_TRUE(w.Cabeceras()->focusKey(1));
    EXPECT_EQ(w.Lineas(MetodoTarifa::Kilometraje)->model()->rowCount(), 1);
    ASSERT_TRUE(w.Cabeceras()->focusKey(2));
    EXPECT_EQ(w.TarifaSeleccionada(), 2);
    EXPECT_EQ(w.Lineas(MetodoTarifa::Kilometraje)->model()->rowCount(), 2);
    // Deletes the focused header, tariff 2, together with its two lines.
    w.Elimina();
    // LIST joins the codes that remain, so this checks which header is left and not just how many:
    // with both present the text would be "1,2", which toInt turns into 0.
    EXPECT_EQ(entero("SELECT LIST(IDTARIFA) FROM TARIFAS"), 1);
    EXPECT_EQ(entero("SELECT COUNT(*) FROM TARIFAKM"), 1);
}

TEST_F(VentanasTarifas, ANewHeaderIsSavedFromItsDialog)
{
    empresa();
    TfrmTarifas w(sesion, TipoTitular::Cliente, 5);
    QTimer::singleShot(0, [&] {
        // Nueva opens the dialog modally and blocks, so this was queued beforehand and runs inside
        // the dialog's own event loop.
        auto* d = qobject_cast<TfrmTarifa*>(QApplication::activeModalWidget());
        ASSERT_TRUE(d);
        // The description is reached as the last line edit among the children, so adding another
        // edit after it would send the text to the wrong field.
        d->findChildren<QLineEdit*>().last()->setText(QStringLiteral("Nueva"));
        d->aceptar->click();
    });
    w.Nueva();
    EXPECT_EQ(w.Cabeceras()->model()->rowCount(), 1);
    // With no earlier tariff for the customer, numbering starts at 1.
    EXPECT_EQ(entero("SELECT IDTARIFA FROM TARIFAS WHERE CLIENTE = 5"), 1);
    // Deleting asks; Yes by default.
    w.Elimina();
    EXPECT_EQ(dialogs.shown.last().text, QStringLiteral("¿Está seguro de querer borrar esta tarifa?"));
    EXPECT_EQ(w.Cabeceras()->model()->rowCount(), 0);
}

TEST_F(VentanasTarifas, TheCopyWindowFollowsTheKindsAndAsksForRecipients)
{
    empresa();
    exec("INSERT INTO EMPRESAS (CODIGO, RAZONSOCIAL) VALUES (2, 'Filial')");
    exec("INSERT INTO TRANSPORTISTAS (EMPRESA, CODIGO, NOMBRE) VALUES (1, 7, 'Turia')");
    exec("INSERT INTO CLIENTES (EMPRESA, CODIGO, NOMBRE) VALUES (1, 3, 'Tres')");
    exec("INSERT INTO CLIENTES (EMPRESA, CODIGO, NOMBRE) VALUES (1, 4, 'Cuatro')");
    exec("INSERT INTO TARIFASTRANSPORTISTA (EMPRESA, IDTARIFA, TRANSPORTISTA) VALUES (1, 1, 7)");
    // The only source line: carrier 7, tariff 1, price 10. The customers have no tariffs yet, so
    // whatever appears in TARIFAKM later comes from the copy.
    exec("INSERT INTO TARIFAKMTRANSPORTISTA (EMPRESA, CODTRANSPORTISTA, TARIFA, CODIGO, KMINICIO, KMFINAL, IMPORTE) VALUES (1, 7, 1, 1, 0, 9, 10)");
    TfrmTarifaCopiar w(sesion);
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Copiar tarifa"));
    w.CopiarTarifa(TipoTitular::Transportista, 1, 7);
    // The recipient kind starts out equal to the source's kind.
    EXPECT_EQ(w.destinatario->currentText(), QStringLiteral("Transportista"));
    for (MetodoTarifa m : {MetodoTarifa::Bultos, MetodoTarifa::Zona, MetodoTarifa::Metros, MetodoTarifa::Incremento})
        EXPECT_FALSE(w.copiar[size_t(m)]->isChecked());
    EXPECT_FALSE(w.copiar[size_t(MetodoTarifa::Bultos)]->isEnabled());
    // Recipients, then a kind change clears them.
    w.muestraSelector = [](TfrmTarifasSeleccionarDestinatario& s) {
        // muestraSelector stands in for showing the picker, so no modal loop is needed: it
        // receives the built dialog, acts on it and returns the result code.
        EXPECT_EQ(s.etiqueta->text(), QStringLiteral("Seleccionar transportistas:"));
        s.rejilla->selectAll();
        s.accept();
        return int(QDialog::Accepted);
    };
    w.Seleccionar();
    EXPECT_EQ(w.CodigosDestinatarios, QList<int>{7});
    w.destinatario->setCurrentIndex(0);
    // Codes mean something only within their kind: carrier 7 must not survive as customer 7.
    EXPECT_TRUE(w.CodigosDestinatarios.isEmpty());
    EXPECT_FALSE(w.copiar[size_t(MetodoTarifa::Zona)]->isEnabled());   // a carrier source has no zones
    EXPECT_FALSE(w.IniciarCopia());
    EXPECT_EQ(dialogs.shown.last().text, QStringLiteral("Debe seleccionar al menos un destinatario."));
    // A picker cancelled keeps the earlier choice.
    w.muestraSelector = [](TfrmTarifasSeleccionarDestinatario& s) {
        // Customers 3 and 4; the carrier is no longer offered.
        EXPECT_EQ(s.rejilla->model()->rowCount(), 2);
        EXPECT_EQ(cabeceras(s.rejilla), (QStringList{"Código", "Nombre", "NIF/CIF"}));
        s.rejilla->selectAll();
        s.accept();
        return int(QDialog::Accepted);
    };
    w.Seleccionar();
    w.muestraSelector = [](TfrmTarifasSeleccionarDestinatario&) { return int(QDialog::Rejected); };
    w.Seleccionar();
    // The rejected picker in between has not emptied the list.
    EXPECT_EQ(w.CodigosDestinatarios, (QList<int>{3, 4}));
    // The value box shows for an increase; a value that is no number is refused before writing.
    w.incremento->setCurrentIndex(2);
    EXPECT_FALSE(w.valor->isHidden());
    w.valor->setText(QStringLiteral("uno"));
    EXPECT_FALSE(w.IniciarCopia());
    w.valor->setText(QStringLiteral("1,5"));
    // The rounding has to be a whole number, so 2,5 is refused although the value 1,5 is valid by
    // now.
    w.redondeo->setText(QStringLiteral("2,5"));
    EXPECT_FALSE(w.IniciarCopia());
    // None of the refused attempts left a header behind, so the checks come before the first
    // write.
    EXPECT_EQ(entero("SELECT COUNT(*) FROM TARIFAS"), 0);
    w.redondeo->setText(QStringLiteral("2"));
    ASSERT_TRUE(w.IniciarCopia());
    EXPECT_EQ(dialogs.shown.last().text, QStringLiteral("Copia completada."));
    // The increase is added as an amount: 10 + 1.5 = 11.5, which rounding to 2 leaves as it is.
    // The price appears twice, once for each customer, and the cast prints its eight decimals.
    EXPECT_EQ(testsupport::scalar(database.connection(), QStringLiteral("SELECT LIST(CAST(IMPORTE AS VARCHAR(20)), ' ') FROM TARIFAKM")).toString(),
              QStringLiteral("11.50000000 11.50000000"));
}

TEST_F(VentanasTarifas, CustomerGroupsListAndDialog)
{
    empresa();
    int recargas = 0;
    // The callback counts how often the opener is told to reload.
    TfrmClientesGruposPrincipal* w = AbreClientesGrupos(sesion, [&] { ++recargas; });
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Grupos de cliente"));
    EXPECT_EQ(cabeceras(w->grid()), (QStringList{"Código", "Nombre"}));
    w->nuevo->trigger();
    // The dialog is not modal, so the test carries on after the trigger and fetches it from the
    // window registry by name.
    auto* d = qobject_cast<TfrmClienteGrupo*>(widgets::openWindow(QStringLiteral("frmClienteGrupo")));
    ASSERT_TRUE(d);
    EXPECT_EQ(d->windowTitle(), QStringLiteral("Grupo de cliente"));
    EXPECT_EQ(d->codigo->text(), QStringLiteral("1"));
    EXPECT_TRUE(d->codigo->isReadOnly());
    d->nombre->setText(QStringLiteral("Puerto"));
    d->aceptar->click();
    // Lets events left by the click run before the callback count and the list are checked.
    QApplication::processEvents();
    EXPECT_EQ(recargas, 1);
    EXPECT_EQ(w->model()->rowCount(), 1);
    // Closing a new group with a name typed asks; No keeps it open.
    w->nuevo->trigger();
    d = qobject_cast<TfrmClienteGrupo*>(widgets::openWindow(QStringLiteral("frmClienteGrupo")));
    ASSERT_TRUE(d);
    d->nombre->setText(QStringLiteral("Industria"));
    // The answer must be queued before reject, which asks its question at once.
    dialogs.answer(idNo);
    d->reject();
    EXPECT_TRUE(dialogs.shown.last().text.startsWith(QStringLiteral("Si cancela perderá los cambios")));
    EXPECT_TRUE(d->isVisible());
    // Saves Industria as group 2. Group 3 is then inserted behind the window's back, which is why
    // the list needs an explicit refresh to reach three rows.
    d->aceptar->click();
    QApplication::processEvents();
    exec("INSERT INTO CLIENTESGRUPOS (EMPRESA, CODIGO, NOMBRE) VALUES (1, 3, 'Tres')");
    w->refresh();
    ASSERT_EQ(w->model()->rowCount(), 3);
    // A number taken meanwhile is refused in the catalogue's words; the dialog stays open.
    w->nuevo->trigger();
    d = qobject_cast<TfrmClienteGrupo*>(widgets::openWindow(QStringLiteral("frmClienteGrupo")));
    ASSERT_TRUE(d);
    // The number is proposed on opening, one above the highest, 3. The row inserted next takes
    // that 4 before the dialog saves, as a second user could.
    EXPECT_EQ(d->codigo->text(), QStringLiteral("4"));
    exec("INSERT INTO CLIENTESGRUPOS (EMPRESA, CODIGO, NOMBRE) VALUES (1, 4, 'Otro usuario')");
    d->nombre->setText(QStringLiteral("Mío"));
    d->aceptar->click();
    QApplication::processEvents();
    EXPECT_EQ(dialogs.shown.last().text, QStringLiteral("Ya tiene una familia creada con ese nombre."));
    EXPECT_TRUE(d->isVisible());
    EXPECT_EQ(d->nombre->text(), QStringLiteral("Mío"));
    // This time the typed name is given up, so the dialog may close; the other user's row is then
    // removed to leave groups 1 to 3.
    dialogs.answer(idYes);
    d->reject();
    QApplication::processEvents();
    exec("DELETE FROM CLIENTESGRUPOS WHERE CODIGO = 4");
    w->refresh();
    // Deleting the last row moves to the previous one.
    w->focusKey({{"CODIGO", 3}});
    w->eliminar->trigger();
    EXPECT_EQ(entero("SELECT COUNT(*) FROM CLIENTESGRUPOS"), 2);
    // Group 3 was the last row, so the focus falls back to 2.
    EXPECT_EQ(w->currentKey().value("CODIGO").toInt(), 2);
}

TEST_F(VentanasTarifas, DistancesWithAFixedOriginHideTheOriginAndReportAFailedSave)
{
    // VALENCIA becomes the fixed origin, so the list shows only distances from there and the user
    // is not asked for an origin.
    empresa(QStringLiteral("VALENCIA"), 2);
    exec("INSERT INTO DISTANCIASPUERTOVALENCIA (ORIGEN, DESTINO, KM) VALUES ('Valencia', 'Madrid', 355)");
    exec("INSERT INTO DISTANCIASPUERTOVALENCIA (ORIGEN, DESTINO, KM) VALUES ('Barcelona', 'Lleida', 160)");
    TfrmKilometrajePrincipal* w = AbreKilometrajes(sesion);
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Kilometraje"));
    // Barcelona is filtered out, while "Valencia" matches the setting "VALENCIA" despite the
    // different case.
    EXPECT_EQ(w->model()->rowCount(), 1);
    EXPECT_EQ(cabeceras(w->grid()), (QStringList{"Destino", "Kilometraje"}));
    w->nuevo->trigger();
    TfrmKilometraje* e = w->EditWindow();
    ASSERT_TRUE(e);
    EXPECT_EQ(e->windowTitle(), QStringLiteral("Kilometraje"));
    // isHidden tells that the field was hidden explicitly, not merely that the window is not
    // showing.
    EXPECT_TRUE(e->origen->isHidden());
    EXPECT_TRUE(e->origenUnlocode->isHidden());
    // "Nuevo" again only brings it to the front.
    w->nuevo->trigger();
    EXPECT_EQ(w->EditWindow(), e);
    // The pair exists: reported, the window stays open with the entry.
    e->destino->setText(QStringLiteral("Madrid"));
    e->distancia->setText(QStringLiteral("350"));
    // Added with the origin written exactly as in the setting, so the save below collides with it.
    // It can coexist with the "Valencia" row because the stored pairs differ in case.
    exec("INSERT INTO DISTANCIASPUERTOVALENCIA (ORIGEN, DESTINO, KM) VALUES ('VALENCIA', 'Madrid', 355)");
    e->aceptar->click();
    QApplication::processEvents();
    EXPECT_EQ(dialogs.shown.last().text, QStringLiteral("Ya tiene un registro de kilometraje para los mismos origen y destino."));
    EXPECT_TRUE(e->isVisible());
    EXPECT_EQ(e->destino->text(), QStringLiteral("Madrid"));
    // The same window is reused: changing the destination is enough for the second attempt to
    // succeed after the refused one.
    e->destino->setText(QStringLiteral("Teruel"));
    e->aceptar->click();
    QApplication::processEvents();
    // The user typed neither the origin nor its code: both are filled in from the fixed origin
    // when saving.
    EXPECT_EQ(entero("SELECT COUNT(*) FROM DISTANCIASPUERTOVALENCIA WHERE ORIGEN = 'VALENCIA' AND DESTINO = 'Teruel' AND ORIGENUNLOCODE = 'ESVLC'"), 1);
    // Madrid from "Valencia", Madrid from "VALENCIA" and the new Teruel; the Barcelona row stays
    // out.
    EXPECT_EQ(w->model()->rowCount(), 3);
    // Closing the list closes its edit window first.
    w->modificar->trigger();
    // QPointer turns null if the window is deleted, so it can still be examined after the list
    // closes.
    QPointer<TfrmKilometraje> abierta = w->EditWindow();
    ASSERT_TRUE(abierta);
    w->close();
    QApplication::processEvents();
    // Either outcome counts as closed: the edit window already destroyed, or still alive but
    // hidden.
    EXPECT_TRUE(abierta.isNull() || !abierta->isVisible());
}
