// Workshop windows: the goods-received notes list and note window (lines through the line window
// and in the grid, saving, cancelling), the repairs list and repair window, printing with the
// repair template, invoicing only one owner's repairs, the menu's openers, and a picture of the
// repair window on the demo company.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

#include "core/ContextoSesion.h"
#include "core/Empresa.h"
#include "core/Mensajes.h"
#include "core/tests/ScriptedDialogs.h"
#include "logistics/ui/PanelLineasTaller.h"
#include "logistics/ui/VentanasAlbEntrada.h"
#include "logistics/ui/VentanasReparaciones.h"
#include "output/ReportOutput.h"
#include "output/VelMultiprint.h"
#include "testsupport/TestDatabase.h"
#include "treasury/ui/VentanasAcreedores.h"
#include "testsupport/DemoEmpresa.h"
#include "tools/DemoGenerator.h"
#include "widgets/GridView.h"
#include "widgets/Permission.h"
#include "widgets/VelEditComboButton.h"
#include "widgets/WindowRegistry.h"
#include "base/Reloj.h"

using namespace logistics;

namespace {

// Runs the workshop windows over a test database, with scripted answers for the message boxes and
// a recording output in place of the printer. The fixture gives the session company 1 with fixed
// decimals and VAT, so that the totals can be worked out by hand. The tests act through the
// windows' own controls and methods, then compare the screen, the document held by the window's
// module and the saved rows. An answer has to be queued before the step that asks for it. Company
// 2 holds rows that must not show or be touched.
class Impresora : public IReportOutput {
public:
    void Preview(const report::ReportDocument& d, TVelMultiprint&) override { anota(d, QStringLiteral("vista")); }
    // The number and the string are ignored: the record tells a preview from a print, but not
    // which printer or how many copies were asked for.
    void PrintDocument(const report::ReportDocument& d, int, const QString&) override { anota(d, QStringLiteral("impresora")); }
    void anota(const report::ReportDocument& d, const QString& destino)
    {
        // Joins the texts of the items in page order. Simplifying collapses the runs of blanks
        // that items without text leave behind, so a document compares as one plain string such as
        // "vista: R1 1234BCD Pieza 1".
        QString texto;
        for (const report::Page& p : d.pages)
            for (const report::DrawItem& it : p.items) texto += it.text + QLatin1Char(' ');
        documentos << destino + QStringLiteral(": ") + texto.simplified();
    }
    QStringList documentos;
};

class VentanasTaller : public ::testing::Test {
protected:
    void SetUp() override
    {
        exec("INSERT INTO EMPRESAS (CODIGO, RAZONSOCIAL) VALUES (1, 'Principal')");
        exec("INSERT INTO EMPRESAS (CODIGO, RAZONSOCIAL) VALUES (2, 'Otra')");
        // Reads company 1 back from the table, so it has to follow the inserts above.
        carga();
        widgets::setPermissionSession(&sesion);
        InstalaReportOutput(&salida);
    }
    void TearDown() override
    {
        // The output is a member of this fixture, so it is uninstalled before it is destroyed. The
        // invoicing function is reset too, because a test may have installed one that refers to
        // its own local variables.
        InstalaReportOutput(nullptr);
        InstalaFacturacionReparaciones(nullptr);
        for (QWidget* w : QApplication::topLevelWidgets())
            if (!w->parentWidget() && w->windowType() != Qt::Popup) w->deleteLater();
        // Runs the pending deletions now, while the session and the database still exist; without
        // an event loop they would otherwise wait.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        widgets::setPermissionSession(nullptr);
    }
    // Loads company 1 into the session and fixes the settings on which the expected amounts
    // depend: two decimals and 21% VAT. It is separate from SetUp because the demo test replaces
    // the company and has to load it again.
    void carga()
    {
        TAjustesEmpresa a = LeeAjustesEmpresa(database.connection(), 1);
        a.EmpresaDecimalesCalculos = 2;
        a.DecCalculosIntermedios = 2;
        a.DecMostrar = 2;
        a.TipoIVA = Currency::fromInt(21);
        // With 3 the supplier field accepts suppliers and creditors alike and is labelled
        // "Prov./Acre.:"; ProveedorPorSuBusqueda goes through the values 1, 2 and 3.
        a.EmpresaArticulosProvAcre = 3;
        sesion.EstableceEmpresa(a);
    }
    void exec(const QString& sql) { testsupport::exec(database.connection(), sql); }
    void exec(const char* sql) { exec(QString::fromUtf8(sql)); }
    int entero(const char* sql) { return testsupport::scalar(database.connection(), QString::fromUtf8(sql)).toInt(); }
    QString texto(const char* sql) { return testsupport::scalar(database.connection(), QString::fromUtf8(sql)).toString(); }
    // Gives an empty text when no dialog was shown, so a missing message fails the comparison
    // instead of reading past the list.
    QString ultimo() const { return dialogs.shown.isEmpty() ? QString() : dialogs.shown.last().text; }
    // Types the texts into the line being edited in the grid, by column.
    static void teclea(TPanelLineasTaller& p, const QList<QPair<const char*, const char*>>& celdas)
    {
        // Writes with EditRole into the current row, so a line must already be in edition. The
        // cells go in the order given, which matters when one fills others, as BARCODE does.
        // Decimals are typed with a comma, as in "1,5". A failed assertion leaves only this
        // function; the calling test goes on.
        auto* m = p.rejilla->model();
        const int fila = p.rejilla->currentIndex().row();
        for (const auto& [campo, valor] : celdas)
            ASSERT_TRUE(m->setData(m->index(fila, p.Columna(campo)), QString::fromUtf8(valor), Qt::EditRole)) << campo;
    }

    testsupport::TestDatabase database;
    TContextoSesion sesion{database.connection(), database.connection()};
    ScriptedDialogs dialogs;
    Impresora salida;
};

TEST_F(VentanasTaller, ListaDeAlbaranesPorAno)
{
    {
        TFrmAlbEntradaPrincipal vacia(sesion);
        ASSERT_EQ(vacia.anos->count(), 1);
        EXPECT_EQ(vacia.anos->currentText(), QStringLiteral("Todos"));
    }
    const int ano = reloj::hoy().year();
    exec(QStringLiteral("INSERT INTO ALBENTRADA (EMPRESA, ANO, SERIE, NUMERO, TOTAL) VALUES (1, %1, 'A', 1, 10)").arg(ano - 1));
    exec(QStringLiteral("INSERT INTO ALBENTRADA (EMPRESA, ANO, SERIE, NUMERO, TOTAL) VALUES (1, %1, 'A', 1, 20)").arg(ano));
    exec(QStringLiteral("INSERT INTO ALBENTRADA (EMPRESA, ANO, SERIE, NUMERO, TOTAL) VALUES (1, %1, 'B', 1, 30)").arg(ano));
    exec(QStringLiteral("INSERT INTO ALBENTRADA (EMPRESA, ANO, SERIE, NUMERO, TOTAL) VALUES (2, %1, 'A', 9, 40)").arg(ano));
    TFrmAlbEntradaPrincipal w(sesion);
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Albaranes de entrada"));
    EXPECT_EQ(w.anos->currentText(), QString::number(ano));
    EXPECT_EQ(w.model()->rowCount(), 2);
    EXPECT_EQ(w.grid()->footerText(QStringLiteral("TOTAL")), QStringLiteral("50,00"));
    w.anos->setCurrentIndex(w.anos->findText(QStringLiteral("Todos")));
    w.RefrescaGrid(w.anos->currentText());
    EXPECT_EQ(w.model()->rowCount(), 3);
}

TEST_F(VentanasTaller, AlbaranConLineaPorVentana)
{
    // The sale price 14 and the cost 10.555 differ on purpose: the amounts below come out only if
    // the line takes the cost.
    exec("INSERT INTO ARTICULOS (EMPRESA, CODIGO, DESCRIPCION, PRECIOACTUAL, PRECIOCOSTE) VALUES (1, 5, 'Filtro', 14, 10.555)");
    exec("INSERT INTO PROVEEDORES (EMPRESA, CODIGO, NOMBRE, RAZONSOCIAL, NIF) VALUES (1, 3, 'Recambios', 'Recambios S.L.', 'B1')");
    auto* lista = AbreAlbaranesEntradaTaller(sesion);
    lista->nuevo->trigger();
    // The list opens the note window itself, so the test fetches it by its registered name; the
    // cast gives null if it did not open.
    auto* w = qobject_cast<TFrmAlbEntrada*>(widgets::openWindow(QStringLiteral("FrmAlbEntrada")));
    ASSERT_TRUE(w);
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Albarán de entrada"));
    EXPECT_EQ(w->etiquetaProveedor->text(), QStringLiteral("Prov./Acre.:"));
    EXPECT_EQ(w->claveSerie->text(), QStringLiteral("A"));
    EXPECT_EQ(w->claveNumero->value(), 1);
    w->proveedor->SetValue(QStringLiteral("3"));
    // Setting the value by code does not move the focus, so the signal that makes the window look
    // up the supplier is emitted by hand.
    emit w->proveedor->Exited();
    w->ModoLineas = QStringLiteral("Ventana");
    // Takes the place of showing the line window, which would otherwise wait for a user. It fills
    // the fields, accepts and returns true, so that NuevaLinea goes on as if the user had pressed
    // accept. It has to be set before NuevaLinea is called.
    w->muestraDialogo = [](QDialog& d) {
        auto& linea = static_cast<TFrmAlbEntradaLinea&>(d);
        EXPECT_EQ(linea.windowTitle(), QStringLiteral("Línea de albarán de entrada"));
        linea.referencia->setValue(5);
        // setValue does not emit editingFinished, and it is this signal that brings in the
        // article's description and price.
        emit linea.referencia->editingFinished();
        EXPECT_EQ(linea.concepto->toPlainText(), QStringLiteral("Filtro"));
        linea.unidades->setText(QStringLiteral("2"));
        linea.descuento->setText(QStringLiteral("10"));
        emit linea.descuento->editingFinished();
        // 2 x 10.555 = 21.11, and less 10% it is 18.999, shown as 19,00. Rounding the price to
        // 10.56 first would give 21,12.
        EXPECT_EQ(linea.subtotal->text(), QStringLiteral("21,11"));
        EXPECT_EQ(linea.importe->text(), QStringLiteral("19,00"));
        linea.accept();
        return true;
    };
    w->NuevaLinea();
    // 19.00 plus 21% VAT, 3.99, makes 22.99. The note has a single VAT rate, so the second base
    // stays blank rather than showing zero.
    EXPECT_EQ(w->total->text(), QStringLiteral("22,99"));
    EXPECT_EQ(w->bases[0]->text(), QStringLiteral("19,00"));
    EXPECT_TRUE(w->bases[1]->text().isEmpty());
    ASSERT_TRUE(w->Aceptar());
    // Runs the deletions posted when the note was accepted and its window closed. From here on w
    // may be gone and must not be used; the list is still open.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(texto("SELECT PROVRAZONSOCIAL || '|' || TOTAL FROM ALBENTRADA"), QStringLiteral("Recambios S.L.|22.99"));
    // The stored price keeps its third decimal, although the amount is rounded to two.
    EXPECT_EQ(texto("SELECT PRECIO || '|' || IMPORTE FROM ALBENTRADALINEAS"), QStringLiteral("10.5550|19.0000"));
    EXPECT_EQ(lista->model()->rowCount(), 1);
    // The list has reloaded by itself and stands on the note just saved.
    EXPECT_EQ(lista->currentKey().value(QStringLiteral("NUMERO")).toInt(), 1);
}

TEST_F(VentanasTaller, AlbaranConLineaEnRejillaYCancelado)
{
    auto* w = AbreAlbEntrada(sesion);
    ASSERT_TRUE(w);
    w->ModoLineas = QStringLiteral("Rejilla");
    w->NuevaLinea();
    EXPECT_TRUE(w->lineas->Editando());
    // The note cannot be accepted while a line is half typed; accepting the line enables the
    // button again.
    EXPECT_FALSE(w->aceptar->isEnabled());
    // A child widget is not visible while its window is hidden, so the line's button is checked
    // only if the window is on screen.
    EXPECT_TRUE(w->lineas->lineaAceptar->isVisible() || !w->isVisible());
    teclea(*w->lineas, {{"CONCEPTO", "Aceite"}, {"CANTIDAD", "3"}, {"PRECIO", "1,5"}});
    ASSERT_TRUE(w->AceptarLinea());
    EXPECT_FALSE(w->lineas->Editando());
    EXPECT_TRUE(w->aceptar->isEnabled());
    ASSERT_EQ(w->Modulo().Albaran().Lineas.size(), 1);
    // 3 x 1.5 = 4.5, built from a whole number and a parsed text so that no floating-point value
    // takes part.
    EXPECT_EQ(w->Modulo().Albaran().Lineas[0].Importe, Currency::fromInt(4) + *Currency::parse("0.5"));

    // Leaving asks first; "No" keeps the window and Yes drops the note.
    dialogs.answer(7);
    EXPECT_FALSE(w->close());
    EXPECT_EQ(ultimo(), QStringLiteral("Si cancela perderá los cambios que hayan sido realizados en este albarán.\r\n"
                                       "¿Esta seguro de que desea cancelar?"));
    dialogs.answer(6);
    EXPECT_TRUE(w->close());
    // Nothing was written before the window closed, so dropping the note leaves the table empty.
    EXPECT_EQ(entero("SELECT COUNT(*) FROM ALBENTRADA"), 0);
}

TEST_F(VentanasTaller, FechaDeOtroAnoPregunta)
{
    // Number 6 of series A in 2020 makes 7 the next one there, so a change of year can be told
    // from the number.
    exec("INSERT INTO ALBENTRADA (EMPRESA, ANO, SERIE, NUMERO) VALUES (1, 2020, 'A', 6)");
    TFrmAlbEntrada w(sesion);
    ASSERT_TRUE(w.Nuevo());
    const int numero = w.claveNumero->value();
    // Setting the date does not emit editingFinished, so the question comes only with the signal
    // below. After the "No" the date stays in 2020, and emitting the signal again is enough to be
    // asked again.
    w.fecha->setDate(QDate(2020, 3, 2));
    dialogs.answer(7);   // No: year and number stay
    emit w.fecha->editingFinished();
    EXPECT_EQ(ultimo(), QStringLiteral("El año del albarán no coincide con el año de la fecha introducida.\r\n"
                                       "¿Desea cambiar el año del albarán y por lo tanto el número asignado?"));
    EXPECT_EQ(dialogs.shown.last().defaultButton(), 2);
    EXPECT_EQ(w.claveAno->value(), reloj::hoy().year());
    EXPECT_EQ(w.claveNumero->value(), numero);
    dialogs.answer(6);   // Yes: the date's year and its next number
    emit w.fecha->editingFinished();
    EXPECT_EQ(w.claveAno->value(), 2020);
    EXPECT_EQ(w.claveNumero->value(), 7);
    dialogs.answer(6);
}

TEST_F(VentanasTaller, ProveedorPorSuBusqueda)
{
    exec("INSERT INTO PROVEEDORES (EMPRESA, CODIGO, NOMBRE, RAZONSOCIAL, NIF, DIRECCION, NUMERO, ESACREEDOR) "
         "VALUES (1, 3, 'Recambios', 'Recambios S.L.', 'B1', 'Calle Mayor', 4, 0)");
    struct Caso { int ajuste; const char* etiqueta; bool proveedores; };
    // The setting decides both the label and the search window: 1 opens the suppliers' search,
    // while 2 and 3 open the creditors' one. A new window is built for each case, after the
    // setting has been stored in the session.
    for (const Caso& c : {Caso{1, "Proveedor:", true}, Caso{2, "Acreedor:", false}, Caso{3, "Prov./Acre.:", false}}) {
        TAjustesEmpresa a = sesion.Empresa();
        a.EmpresaArticulosProvAcre = c.ajuste;
        sesion.EstableceEmpresa(a);
        TFrmAlbEntrada w(sesion);
        ASSERT_TRUE(w.Nuevo());
        EXPECT_EQ(w.etiquetaProveedor->text(), QString::fromUtf8(c.etiqueta));
        bool deProveedores = false;
        w.muestraDialogo = [&](QDialog& d) {
            // Notes which search was opened, then picks code 3 as if a row had been chosen. The
            // cast to TFrmAcreedoresBusqueda serves both searches, so TFrmProveedoresBusqueda has
            // to remain derived from it.
            deProveedores = qobject_cast<treasury::TFrmProveedoresBusqueda*>(&d) != nullptr;
            static_cast<treasury::TFrmAcreedoresBusqueda&>(d).Codigo = 3;
            return true;
        };
        w.BuscaProveedor();
        EXPECT_EQ(deProveedores, c.proveedores) << c.ajuste;
        EXPECT_EQ(w.proveedor->Value(), QStringLiteral("3"));
        // The address is put together from two columns: DIRECCION "Calle Mayor" and NUMERO 4 give
        // "Calle Mayor Nº: 4".
        EXPECT_EQ(w.Modulo().Albaran().ProvDireccion, QStringLiteral("Calle Mayor Nº: 4"));
        dialogs.answer(6);
    }
}

TEST_F(VentanasTaller, AlbaranProveedorYAlmacenPorSuCodigo)
{
    exec("INSERT INTO PROVEEDORES (EMPRESA, CODIGO, NOMBRE, RAZONSOCIAL, NIF, ESACREEDOR) VALUES (1, 3, 'Recambios', 'Recambios S.L.', 'B1', 0)");
    exec("INSERT INTO ALMACENES (EMPRESA, CODIGO, NOMBRE) VALUES (1, 1, 'Nave Sagunto')");
    exec("INSERT INTO ALMACENES (EMPRESA, CODIGO, NOMBRE) VALUES (1, 2, 'Nave Puerto')");
    exec("INSERT INTO ALMACENES (EMPRESA, CODIGO, NOMBRE) VALUES (2, 5, 'Ajena')");
    TFrmAlbEntrada w(sesion);
    ASSERT_TRUE(w.Nuevo());
    // The supplier has its search button; the warehouse has none.
    EXPECT_FALSE(w.proveedor->Boton()->isHidden());
    EXPECT_TRUE(w.almacen->Boton()->isHidden());
    // Two of the three warehouses belong to company 1; the third is of company 2 and must not be
    // offered.
    EXPECT_EQ(w.almacen->LookupSource()->rowCount(), 2);

    w.proveedor->SetValue(QStringLiteral("3"));
    emit w.proveedor->Exited();
    EXPECT_EQ(w.proveedor->Text(), QStringLiteral("Recambios"));
    EXPECT_EQ(w.Modulo().Albaran().ProvRazonSocial, QStringLiteral("Recambios S.L."));
    // A code no supplier has is cleared, and the note has no supplier.
    w.proveedor->SetValue(QStringLiteral("99"));
    emit w.proveedor->Exited();
    EXPECT_TRUE(w.proveedor->Value().isEmpty());
    EXPECT_EQ(w.Modulo().Albaran().ProvCodigo, 0);
    // A code typed and not yet left is taken on saving.
    w.proveedor->SetValue(QStringLiteral("3"));
    // No Exited signal is emitted for either code this time: the warehouse name is available at
    // once, and accepting the note has to pick up the supplier by itself.
    w.almacen->SetValue(QStringLiteral("2"));
    EXPECT_EQ(w.almacen->Text(), QStringLiteral("Nave Puerto"));
    ASSERT_TRUE(w.Aceptar());
    EXPECT_EQ(texto("SELECT PROVCODIGO || '|' || PROVRAZONSOCIAL || '|' || ALMACEN FROM ALBENTRADA"), QStringLiteral("3|Recambios S.L.|2"));

    TFrmAlbEntrada otra(sesion);
    // The saved note is the first of series A this year, hence number 1. Opening it fills the
    // fields without counting as a change, so HayCambios must be false.
    ASSERT_TRUE(otra.Modificar(reloj::hoy().year(), QStringLiteral("A"), 1));
    EXPECT_EQ(otra.proveedor->Value(), QStringLiteral("3"));
    EXPECT_EQ(otra.almacen->Text(), QStringLiteral("Nave Puerto"));
    EXPECT_FALSE(otra.HayCambios());
}

TEST_F(VentanasTaller, BorrarAlbaranDesdeLaLista)
{
    exec("INSERT INTO ALBENTRADA (EMPRESA, ANO, SERIE, NUMERO) VALUES (1, 2026, 'A', 1)");
    // Both lines have the same year, series, number and line code and differ only in the company,
    // so a deletion that left EMPRESA out would take both.
    exec("INSERT INTO ALBENTRADALINEAS (EMPRESA, ALBANO, ALBSERIE, ALBNUMERO, CODIGOLINEA) VALUES (1, 2026, 'A', 1, 1)");
    exec("INSERT INTO ALBENTRADALINEAS (EMPRESA, ALBANO, ALBSERIE, ALBNUMERO, CODIGOLINEA) VALUES (2, 2026, 'A', 1, 1)");
    TFrmAlbEntradaPrincipal w(sesion);
    w.anos->setCurrentIndex(w.anos->findText(QStringLiteral("Todos")));
    w.RefrescaGrid(QStringLiteral("Todos"));
    dialogs.answer(6);
    w.eliminar->trigger();
    // value(0) gives an empty entry when no dialog was shown, so a missing question fails here
    // without an out-of-range access.
    EXPECT_EQ(dialogs.shown.value(0).text, QStringLiteral("¿Está seguro de que desea eliminar el albarán seleccionado?"));
    EXPECT_EQ(entero("SELECT COUNT(*) FROM ALBENTRADA"), 0);
    EXPECT_EQ(entero("SELECT COUNT(*) FROM ALBENTRADALINEAS"), 1);   // the other company's
    EXPECT_EQ(w.model()->rowCount(), 0);
}

TEST_F(VentanasTaller, ReparacionConLineasEnRejilla)
{
    exec("INSERT INTO TRANSPORTISTAS (EMPRESA, CODIGO, NOMBRE) VALUES (1, 4, 'Propio')");
    exec("INSERT INTO VEHICULOS (EMPRESA, CODIGO, CODTRANSPORTISTA, MATRICULA) VALUES (1, 8, 4, '1234BCD')");
    // The price 1.235 has three decimals so that the order of rounding shows; the cost, 1, would
    // give a different amount.
    exec("INSERT INTO ARTICULOS (EMPRESA, CODIGO, DESCRIPCION, BARCODE, PRECIOACTUAL, PRECIOCOSTE) VALUES (1, 5, 'Filtro', '841', 1.235, 1)");
    auto* lista = AbreReparaciones(sesion);
    EXPECT_EQ(lista->windowTitle(), QStringLiteral("Reparaciones"));
    lista->nuevo->trigger();
    auto* w = qobject_cast<TfrmReparacion*>(widgets::openWindow(QStringLiteral("frmReparacion")));
    ASSERT_TRUE(w);
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Reparación"));
    EXPECT_EQ(w->codigo->text(), QStringLiteral("1"));
    EXPECT_EQ(w->ano->currentText(), QString::number(reloj::hoy().year()));
    w->vehiculo->setCurrentIndex(w->vehiculo->findData(8));
    // setCurrentIndex does not emit activated, which stands for the user's choice. Choosing the
    // vehicle then brings its carrier, 4, as owner.
    emit w->vehiculo->activated(w->vehiculo->currentIndex());
    EXPECT_EQ(w->propietario->Value(), QStringLiteral("4"));
    w->NuevaLinea();
    // The barcode fills in the article's concept and price, so only the quantity is typed after
    // it.
    teclea(*w->lineas, {{"BARCODE", "841"}, {"CANTIDAD", "3"}});
    ASSERT_TRUE(w->AceptarLinea());
    ASSERT_EQ(w->Modulo().Reparacion().Lineas.size(), 1);
    // 3 x 1.235 = 3.705, rounded to 3.71; a price rounded first to 1.24 would give 3.72. With 21%
    // VAT, 0.78, the total is 4.49.
    EXPECT_EQ(w->Modulo().Reparacion().Lineas[0].Importe, *Currency::parse("3.71"));
    EXPECT_EQ(w->total->text(), QStringLiteral("4,49"));
    // A line without a concept is refused and stays in the grid.
    w->NuevaLinea();
    teclea(*w->lineas, {{"CANTIDAD", "1"}});
    EXPECT_FALSE(w->AceptarLinea());
    EXPECT_TRUE(w->lineas->Editando());
    // Cancelling drops the refused line altogether, so the repair still has its single line.
    w->CancelarLinea();
    EXPECT_FALSE(w->lineas->Editando());
    ASSERT_EQ(w->Modulo().Reparacion().Lineas.size(), 1);
    // A second line is removed only after a "Yes"; the totals follow.
    w->NuevaLinea();
    teclea(*w->lineas, {{"CONCEPTO", "Mano de obra"}, {"CANTIDAD", "2"}, {"PRECIO", "10"}});
    ASSERT_TRUE(w->AceptarLinea());
    ASSERT_EQ(w->Modulo().Reparacion().Lineas.size(), 2);
    // Lines are counted from zero, so this is "Mano de obra". The dialogs are cleared next so that
    // the question asked is the first one recorded.
    w->lineas->SeleccionaLinea(1);
    dialogs.shown.clear();
    dialogs.answer(7);
    w->EliminarLinea();
    EXPECT_EQ(dialogs.shown.value(0).text, QStringLiteral("¿Está seguro de que desea eliminar la línea seleccionada?"));
    ASSERT_EQ(w->Modulo().Reparacion().Lineas.size(), 2);
    // While a line is edited in the grid nothing is removed nor asked.
    w->NuevaLinea();
    w->EliminarLinea();
    // The count is still the one question answered "No" above, so this attempt asked nothing.
    EXPECT_EQ(dialogs.shown.size(), 1);
    w->CancelarLinea();
    w->lineas->SeleccionaLinea(1);
    dialogs.answer(6);
    w->EliminarLinea();
    ASSERT_EQ(w->Modulo().Reparacion().Lineas.size(), 1);
    EXPECT_EQ(w->Modulo().Reparacion().Lineas[0].Concepto, QStringLiteral("Filtro"));
    EXPECT_EQ(w->total->text(), QStringLiteral("4,49"));
    // The list cannot close while its repair window is open.
    EXPECT_FALSE(lista->close());
    ASSERT_TRUE(w->Aceptar());
    // Completes the deletion of the accepted window. The list has to survive it, reloaded and
    // standing on the new repair.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(texto("SELECT PROPIETARIO || '|' || CODVEHICULO || '|' || TOTAL FROM REPARACIONES"), QStringLiteral("4|8|4.49"));
    EXPECT_EQ(lista->model()->rowCount(), 1);
    EXPECT_EQ(lista->currentKey().value(QStringLiteral("CODIGO")).toInt(), 1);
}

TEST_F(VentanasTaller, DocumentoBorradoPorOtroUsuarioNoSeAbre)
{
    // Company 2 has documents with the very keys asked for, so both searches fail only if they
    // take the company into account, as if another user had deleted the documents.
    exec("INSERT INTO ALBENTRADA (EMPRESA, ANO, SERIE, NUMERO) VALUES (2, 2026, 'A', 1)");   // another company's
    exec("INSERT INTO REPARACIONES (EMPRESA, ANO, CODIGO) VALUES (2, 2026, 1)");
    TFrmAlbEntrada albaran(sesion);
    EXPECT_FALSE(albaran.Modificar(2026, QStringLiteral("A"), 1));
    TfrmReparacionesPrincipal lista(sesion);
    // The repair window works on the list's module, so the list is declared first and destroyed
    // last.
    TfrmReparacion reparacion(lista.Modulo(), sesion);
    EXPECT_FALSE(reparacion.Modificar(2026, 1));
    // Each failed opening gives its own message and nothing else, in the order of the calls.
    EXPECT_EQ(dialogs.texts(), QStringList({QStringLiteral("El albarán ya no existe: otro usuario lo ha eliminado."),
                                            QStringLiteral("La reparación ya no existe: otro usuario la ha eliminado.")}));
}

TEST_F(VentanasTaller, ReparacionPropietarioConductorYTallerPorSuCodigo)
{
    exec("INSERT INTO TRANSPORTISTAS (EMPRESA, CODIGO, NOMBRE) VALUES (1, 4, 'Propio')");
    exec("INSERT INTO TRANSPORTISTAS (EMPRESA, CODIGO, NOMBRE) VALUES (1, 6, 'Ajeno')");
    exec("INSERT INTO CONDUCTORES (EMPRESA, CODIGO, CODTRANSPORTISTA, NOMBRE, APELLIDO1) VALUES (1, 11, 4, 'Ana', 'Gil')");
    exec("INSERT INTO CONDUCTORES (EMPRESA, CODIGO, CODTRANSPORTISTA, NOMBRE, APELLIDO1, APELLIDO2) VALUES (1, 12, 6, 'Luis', 'Mas', 'Roig')");
    exec("INSERT INTO PROVEEDORES (EMPRESA, CODIGO, NOMBRE, ESACREEDOR) VALUES (1, 7, 'Taller Sur', 1)");
    TfrmReparacionesPrincipal lista(sesion);
    TfrmReparacion w(lista.Modulo(), sesion);
    ASSERT_TRUE(w.Nuevo());
    EXPECT_EQ(w.conductor->LookupSource()->rowCount(), 2);   // no owner: every driver with a carrier

    w.propietario->SetValue(QStringLiteral("6"));
    // Leaving the owner field is what stores the owner in the repair and narrows the drivers: of
    // 11 and 12, only 12 belongs to carrier 6.
    emit w.propietario->Exited();
    EXPECT_EQ(w.propietario->Text(), QStringLiteral("Ajeno"));
    EXPECT_EQ(w.Modulo().Reparacion().Propietario, 6);
    ASSERT_EQ(w.conductor->LookupSource()->rowCount(), 1);   // the owner's drivers only
    w.conductor->SetValue(QStringLiteral("12"));
    // The text joins the name and both surnames, though the value stored is the code.
    EXPECT_EQ(w.conductor->Text(), QStringLiteral("Luis Mas Roig"));
    // The workshop is looked up by its code in PROVEEDORES, where it is marked as a creditor. Like
    // the driver, it is saved without an Exited signal.
    w.taller->SetValue(QStringLiteral("7"));
    EXPECT_EQ(w.taller->Text(), QStringLiteral("Taller Sur"));
    ASSERT_TRUE(w.Aceptar());
    EXPECT_EQ(texto("SELECT PROPIETARIO || '|' || CONDUCTOR || '|' || CODIGOTALLER FROM REPARACIONES"), QStringLiteral("6|12|7"));
}

TEST_F(VentanasTaller, LaLineaEnEdicionConservaElFoco)
{
    auto* w = AbreAlbEntrada(sesion);
    ASSERT_TRUE(w);
    w->resize(900, 600);
    w->show();
    // The mouse click further down needs real row positions, which the grid has only once the
    // window is laid out and on screen.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
    w->ModoLineas = QStringLiteral("Rejilla");
    for (const char* concepto : {"Aceite", "Filtro", "Correa"}) {
        w->NuevaLinea();
        teclea(*w->lineas, {{"CONCEPTO", concepto}, {"CANTIDAD", "1"}, {"PRECIO", "1"}});
        ASSERT_TRUE(w->AceptarLinea());
    }
    widgets::GridView* rejilla = w->lineas->rejilla;
    // Builds the index anew at each call, because one kept from before could be invalid after the
    // model changes.
    const auto fila = [&](int r) { return rejilla->model()->index(r, w->lineas->Columna("CONCEPTO")); };
    // The middle row is edited so that there is a row to move to both above and below it.
    rejilla->setCurrentIndex(fila(1));
    w->EditarLinea();
    ASSERT_TRUE(w->lineas->Editando());
    ASSERT_EQ(w->lineas->LineaActual(), 1);

    // Neither the keys, nor a click on another row, nor moving the current row takes the focus away.
    QTest::keyClick(rejilla, Qt::Key_Down);
    EXPECT_EQ(w->lineas->LineaActual(), 1);
    QTest::keyClick(rejilla, Qt::Key_Up);
    EXPECT_EQ(w->lineas->LineaActual(), 1);
    QTest::mouseClick(rejilla->viewport(), Qt::LeftButton, {}, rejilla->visualRect(fila(2)).center());
    EXPECT_EQ(w->lineas->LineaActual(), 1);
    // Moves the current row through the selection model, without the view's key and mouse
    // handling, so the edited row has to be held there as well.
    rejilla->selectionModel()->setCurrentIndex(fila(0), QItemSelectionModel::ClearAndSelect);
    EXPECT_EQ(w->lineas->LineaActual(), 1);
    // The row edited is the one put back in the note.
    teclea(*w->lineas, {{"CONCEPTO", "Filtro de aire"}});
    ASSERT_TRUE(w->AceptarLinea());
    EXPECT_EQ(w->Modulo().Albaran().Lineas[1].Concepto, QStringLiteral("Filtro de aire"));
    EXPECT_EQ(w->Modulo().Albaran().Lineas[0].Concepto, QStringLiteral("Aceite"));

    // Browsing again, the focus moves freely.
    rejilla->selectionModel()->setCurrentIndex(fila(2), QItemSelectionModel::ClearAndSelect);
    EXPECT_EQ(w->lineas->LineaActual(), 2);
    // The note has lines that were never saved, so closing asks and needs a "Yes" ready.
    dialogs.answer(6);
    w->close();
}

// Selects the list's rows of those codes.
void selecciona(TfrmReparacionesPrincipal& w, const QList<int>& codigos)
{
    auto* sel = w.grid()->selectionModel();
    // Starts from nothing, so each call replaces the former selection. Codes that are not in the
    // list are passed over silently.
    sel->clearSelection();
    for (int r = 0; r < w.model()->rowCount(); ++r) {
        const int codigo = w.model()->index(r, w.grid()->columnOf(QStringLiteral("CODIGO"))).data(Qt::EditRole).toInt();
        // Selecting by Rows extends the first column to the whole row. The current row does not
        // change, since being focused and being selected are separate things in these tests.
        if (codigos.contains(codigo)) sel->select(w.model()->index(r, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
}

TEST_F(VentanasTaller, FacturarSoloUnPropietario)
{
    for (int c : {1, 2, 3})
        exec(QStringLiteral("INSERT INTO REPARACIONES (EMPRESA, ANO, CODIGO, PROPIETARIO) VALUES (1, 2026, %1, %2)").arg(c).arg(c == 3 ? 9 : 4));
    TfrmReparacionesPrincipal w(sesion);
    w.show();
    QList<TIdReparacion> facturadas;
    // Replaces the real invoicing with one that only notes the repairs it receives, so an empty
    // list proves that it was not called. It keeps a reference to a local variable; TearDown
    // uninstalls it.
    InstalaFacturacionReparaciones([&](TContextoSesion&, const QList<TIdReparacion>& r) { facturadas = r; });
    selecciona(w, {1, 3});
    w.Facturar();
    EXPECT_EQ(ultimo(), QStringLiteral("Seleccione solo facturas de un mismo cliente"));
    EXPECT_TRUE(facturadas.isEmpty());
    // Nothing selected, a row focused: the same warning, nothing invoiced.
    ASSERT_TRUE(w.focusKey({{QStringLiteral("EMPRESA"), 1}, {QStringLiteral("ANO"), 2026}, {QStringLiteral("CODIGO"), 2}}));
    // Clears the selection but keeps the current row, so that a focused row cannot pass for a
    // selected one.
    w.grid()->clearSelection();
    ASSERT_TRUE(w.grid()->selectedRecordRows().isEmpty());
    dialogs.shown.clear();
    w.Facturar();
    EXPECT_EQ(ultimo(), QStringLiteral("Seleccione solo facturas de un mismo cliente"));
    EXPECT_TRUE(facturadas.isEmpty());
    selecciona(w, {1, 2});
    w.Facturar();
    ASSERT_EQ(facturadas.size(), 2);
    EXPECT_EQ(facturadas[0].Ano, QStringLiteral("2026"));
    EXPECT_EQ(MensajePendienteActual().texto, QStringLiteral("Facturación terminada"));
}

// "Facturar" puts the selected repairs of one owner on one invoice and stamps them with it; a
// second time they are reported as invoiced and no invoice is made.
TEST_F(VentanasTaller, FacturarCreaLaFacturaDeLasReparaciones)
{
    // The client has the code of the repairs' owner, 4: that is the client the invoice must carry.
    exec("INSERT INTO CLIENTES (EMPRESA, CODIGO, RAZONSOCIAL) VALUES (1, 4, 'Transportes Ribera')");
    TAjustesEmpresa a = sesion.Empresa();
    a.EmpresaSerieTransporte = QStringLiteral("A");
    sesion.EstableceEmpresa(a);
    for (int c : {1, 2, 3}) {
        // arg replaces each %1 with the same value, so repair 2 is dated 2026-02-02. In the lines
        // below %1 is the repair and %2 the price: 100, 200 and 300.
        exec(QStringLiteral("INSERT INTO REPARACIONES (EMPRESA, ANO, CODIGO, PROPIETARIO, FECHAENTRADA) "
                            "VALUES (1, 2026, %1, 4, '2026-02-0%1')").arg(c));
        exec(QStringLiteral("INSERT INTO REPARACIONESLINEAS (EMPRESA, ANO, CODIGO, LINEA, CONCEPTO, CANTIDAD, PRECIO, TIPOIVA) "
                            "VALUES (1, 2026, %1, 1, 'Pieza %1', 1, %2, 21)").arg(c).arg(c * 100));
    }
    TfrmReparacionesPrincipal w(sesion);
    w.show();
    // Looks up the button that the toolbar made for the action, so that the test goes through a
    // real click and not a direct call.
    auto* boton = w.toolBar()->widgetForAction(w.findChild<QAction*>(QStringLiteral("actFacturar")));
    ASSERT_TRUE(boton);
    selecciona(w, {1, 2});
    QTest::mouseClick(boton, Qt::LeftButton);
    EXPECT_EQ(MensajePendienteActual().texto, QStringLiteral("Facturación terminada"));
    ASSERT_EQ(entero("SELECT COUNT(*) FROM FACTURAS"), 1);
    EXPECT_EQ(entero("SELECT CLICODIGO FROM FACTURAS"), 4);
    // 100 + 200 = 300, and with 21% VAT 363. Repair 3 would have added another 363.
    EXPECT_EQ(texto("SELECT CAST(TOTAL AS VARCHAR(20)) FROM FACTURAS"), QStringLiteral("363.0000"));
    EXPECT_EQ(texto("SELECT LIST(CONCEPTO, '|') FROM (SELECT CONCEPTO FROM FACTURASLINEAS ORDER BY ORDEN)"),
              QStringLiteral("Pieza 1|Pieza 2"));
    const QString clave = texto("SELECT SERIE || '/' || ANO || '/' || NUMERO FROM FACTURAS");
    // The distinct list joins the different invoice keys with commas, so it equals the one key
    // only if both repairs carry the same invoice.
    EXPECT_EQ(texto("SELECT LIST(DISTINCT FACTURASERIE || '/' || FACTURAANO || '/' || FACTURANUMERO) FROM REPARACIONES "
                    "WHERE CODIGO IN (1, 2)"),
              clave);
    EXPECT_EQ(entero("SELECT COUNT(*) FROM REPARACIONES WHERE CODIGO = 3 AND FACTURANUMERO IS NULL"), 1);

    selecciona(w, {1});
    QTest::mouseClick(boton, Qt::LeftButton);
    // The message pads the repair's code to five digits. The invoice count below stays at one.
    EXPECT_EQ(ultimo(), QStringLiteral("La Reparacion 2026/00001 ya está completamente facturada"));
    EXPECT_EQ(entero("SELECT COUNT(*) FROM FACTURAS"), 1);
}

TEST_F(VentanasTaller, ImprimirReparaciones)
{
    QTemporaryDir carpeta;
    const QString ruta = carpeta.filePath(QStringLiteral("reparacion.vlr"));
    QFile f(ruta);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The smallest template that tells the cases apart: a master band with the repair's code and
    // number plate, and a detail band with the concept of each of its lines.
    f.write("<report><dataset name=\"Reparaciones\"/><dataset name=\"ReparacionesLineas\"/>"
            "<band type=\"masterData\" name=\"R\" dataset=\"Reparaciones\" height=\"5\"><text x=\"0\" y=\"0\" w=\"100\" h=\"5\">"
            "R[Reparaciones.CODIGO] [Reparaciones.MATRICULA]</text></band>"
            "<band type=\"detailData\" master=\"R\" dataset=\"ReparacionesLineas\" height=\"5\"><text x=\"0\" y=\"0\" w=\"100\" h=\"5\">"
            "[ReparacionesLineas.CONCEPTO]</text></band></report>");
    f.close();
    TfrmReparacionesPrincipal w(sesion);
    // The list is still empty here, so this is the warning with no rows at all; the one with rows
    // but no selection comes further down.
    w.Imprimir();
    EXPECT_EQ(ultimo(), QStringLiteral("Seleccione alguna reparacion"));
    exec("INSERT INTO VEHICULOS (EMPRESA, CODIGO, CODTRANSPORTISTA, MATRICULA) VALUES (1, 8, 4, '1234BCD')");
    for (int c : {1, 2, 3}) {
        exec(QStringLiteral("INSERT INTO REPARACIONES (EMPRESA, ANO, CODIGO, CODVEHICULO) VALUES (1, 2026, %1, 8)").arg(c));
        // Repair 2 gets no lines, which later makes it the one skipped when several are printed.
        if (c != 2)
            exec(QStringLiteral("INSERT INTO REPARACIONESLINEAS (EMPRESA, ANO, CODIGO, LINEA, CONCEPTO) VALUES (1, 2026, %1, 1, 'Pieza %1')").arg(c));
    }
    // The window was opened before the repairs were inserted and does not know of them until it
    // reloads.
    w.RefrescarRejilla();
    w.show();
    // Rows listed, one focused, none selected: nothing is printed.
    const auto avisos = dialogs.shown.size();
    w.Imprimir();
    ASSERT_EQ(dialogs.shown.size(), avisos + 1);
    EXPECT_EQ(ultimo(), QStringLiteral("Seleccione alguna reparacion"));
    EXPECT_TRUE(salida.documentos.isEmpty());
    selecciona(w, {1});
    w.Imprimir();
    EXPECT_EQ(ultimo(), QStringLiteral("No existe ningun formato de reparacion definido.\r\nConfigúrelo en los parámetros de empresa."));
    EXPECT_TRUE(salida.documentos.isEmpty());
    // The template is looked up at each print, so this row takes effect in the window already
    // open.
    exec(QStringLiteral("INSERT INTO INFORMESIMPRESION (EMPRESA, CODIGO, NOMBRE, RUTA, TIPO, COPIAS, PORDEFECTO, DESACTIVADO) "
                        "VALUES (1, 7, 'Reparación', '%1', 27, 1, 1, 0)").arg(ruta));
    w.Imprimir();
    ASSERT_EQ(salida.documentos.size(), 1);
    // A single repair goes to the preview.
    EXPECT_EQ(salida.documentos[0], QStringLiteral("vista: R1 1234BCD Pieza 1"));
    selecciona(w, {1, 2, 3});
    w.Imprimir();
    // Several repairs go straight to the printer, one document each; mid(1) leaves out the earlier
    // preview. Repair 2 gives no document but a pending message, and repair 3 is still printed
    // after it.
    EXPECT_EQ(salida.documentos.mid(1), (QStringList{QStringLiteral("impresora: R1 1234BCD Pieza 1"), QStringLiteral("impresora: R3 1234BCD Pieza 3")}));
    EXPECT_EQ(MensajePendienteActual().texto, QStringLiteral("No existen lineas imprimibles en esta reparacion"));
}

TEST_F(VentanasTaller, AbrenDesdeElMenu)
{
    InstalaVentanasTaller();
    // An opener that is not registered converts to false; the name is added to the failure so that
    // it can be told which one is absent.
    for (const char* nombre : {"frmAlbEntradaPrincipal", "frmReparacionesPrincipal"})
        EXPECT_TRUE(bool(widgets::opener(QString::fromUtf8(nombre)))) << nombre;
}

TEST_F(VentanasTaller, LaVentanaDeReparacionEnLaEmpresaDemo)
{
    // Removes the fixture's companies so that the demo data can bring its own. The session still
    // holds the old settings, hence the new carga, which needs a company 1 in the demo data.
    exec("DELETE FROM EMPRESAS");
    testsupport::llenaDemo(database.connection());
    carga();
    // The demo data has repair lines of its own, so the last check compares with this count and
    // not with a fixed number.
    const int antes = entero("SELECT COUNT(*) FROM REPARACIONESLINEAS");
    TfrmReparacionesPrincipal lista(sesion);
    auto* w = new TfrmReparacion(lista.Modulo(), sesion);
    w->setAttribute(Qt::WA_DeleteOnClose);
    ASSERT_TRUE(w->Nuevo());
    // Index 1 is chosen below, so the list needs at least two entries.
    ASSERT_GT(w->vehiculo->count(), 1);
    w->vehiculo->setCurrentIndex(1);
    emit w->vehiculo->activated(1);
    // The drivers offered depend on the owner that the vehicle brought. If there are none, the
    // field is left empty and the test goes on.
    if (db::RecordSet* conductores = w->conductor->LookupSource(); conductores && conductores->rowCount() > 0)
        w->conductor->SetValue(conductores->valueAt(0, 0).toString());
    w->tipoReparacion->setCurrentIndex(w->tipoReparacion->count() > 1 ? 1 : 0);
    w->tipoTaller->setCurrentIndex(w->tipoTaller->findData(QStringLiteral("Propio")));
    w->descripcion->setPlainText(QStringLiteral("Revisión de los 120.000 km: aceite, filtros y pastillas de freno delanteras."));
    const QList<QList<QPair<const char*, const char*>>> filas = {
        {{"CONCEPTO", "Aceite motor 10W40 (litros)"}, {"CANTIDAD", "38"}, {"PRECIO", "6,85"}},
        {{"CONCEPTO", "Filtro de aceite"}, {"CANTIDAD", "1"}, {"PRECIO", "24,50"}},
        {{"CONCEPTO", "Pastillas de freno delanteras"}, {"CANTIDAD", "2"}, {"PRECIO", "96,40"}},
        {{"CONCEPTO", "Mano de obra (horas)"}, {"CANTIDAD", "4,5"}, {"PRECIO", "42"}}};
    for (const auto& celdas : filas) {
        w->NuevaLinea();
        teclea(*w->lineas, celdas);
        ASSERT_TRUE(w->AceptarLinea());
    }
    w->resize(980, 620);
    w->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
    // Fits the columns to the texts typed, so that the picture shows them in full; the wait then
    // lets the pending layout and painting run before the window is grabbed.
    w->lineas->rejilla->resizeColumnsToContents();
    QTest::qWait(100);
    const QImage shot = w->grab().toImage();
    // The picture in the source tree is overwritten only when the variable is set, even to an
    // empty value. Otherwise it goes to the temporary directory, so an ordinary run leaves the
    // sources as they were.
    const QString out = qEnvironmentVariableIsSet("VELMORA_UPDATE_SCREENSHOTS")
                            ? QStringLiteral(VELMORA_SOURCE_DIR "/docs/screenshots/reparacion.png")
                            : QDir::temp().filePath(QStringLiteral("reparacion.png"));
    // Saving does not create directories, so the path is made first.
    QDir().mkpath(QFileInfo(out).absolutePath());
    EXPECT_TRUE(shot.save(out));
    ASSERT_TRUE(w->Aceptar());
    EXPECT_EQ(entero("SELECT COUNT(*) FROM REPARACIONESLINEAS"), antes + 4);
}

} // namespace
