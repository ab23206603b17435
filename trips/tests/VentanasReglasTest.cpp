// The carrier and driver tariff pickers and the port distance window, shown offscreen over a
// real database.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QTableWidget>
#include <QApplication>
#include <QTest>
#include <QTimer>

#include "base/Excepciones.h"
#include "core/ContextoSesion.h"
#include "core/Empresa.h"
#include "core/tests/ScriptedDialogs.h"
#include "db/RecordSet.h"
#include "testsupport/TestDatabase.h"
#include "trips/DModViajes.h"
#include "trips/ui/KilometrosPuerto.h"
#include "trips/ui/SeleccionarTarifa.h"
#include "trips/ui/VentanaViaje.h"
#include "base/Reloj.h"

namespace {

// Only for literals that parse, because the result is dereferenced unchecked. Taking text keeps
// amounts such as 0.9 from passing through a double.
Currency dinero(const char* s) { return *Currency::parse(s); }

// The tests drive the tariff pickers and the distance window on their own first, and then through
// the trip line that receives the price or the kilometres. They share one database, one session
// and the company settings. A test that changes the settings has to pass them to the session again
// before it builds the next window.
class VentanasReglas : public ::testing::Test {
protected:
    void SetUp() override
    {
        exec("INSERT INTO EMPRESAS (CODIGO, RAZONSOCIAL) VALUES (1, 'Principal')");
        empresa.EmpresaCodigo = 1;
        empresa.EmpresaClientesEmpresa = 1;
        empresa.TipoIVA = Currency::fromInt(21);
        empresa.EmpresaViajeEstadoDefecto = -1;
        // Three price columns, with titles counted from 1. They head IMPORTE, IMPORTE2 and
        // IMPORTE3 in the grid, so 'Urgente' is the 1.4 of the row below.
        empresa.EmpresaColumnasTarifas = 3;
        empresa.TituloTarifa[1] = QStringLiteral("General");
        empresa.TituloTarifa[2] = QStringLiteral("Frigo");
        empresa.TituloTarifa[3] = QStringLiteral("Urgente");
        sesion.EstableceEmpresa(empresa);
        // Dates follow the current year, so tariff 1 covers today on whatever day the tests run
        // and tariff 2, two years back, has expired.
        const int a = reloj::hoy().year();
        exec("INSERT INTO TRANSPORTISTAS (EMPRESA, CODIGO, NOMBRE) VALUES (1, 8, 'Ruedas')");
        exec(QStringLiteral("INSERT INTO TARIFASTRANSPORTISTA (EMPRESA, IDTARIFA, ANO, FECHAINICIO, FECHAFIN, DESCRIPCION, TRANSPORTISTA) "
                            "VALUES (1, 1, :A, :I, :F, 'Vigente', 8)"),
             {{"A", a}, {"I", QDate(a, 1, 1)}, {"F", QDate(a, 12, 31)}});
        exec(QStringLiteral("INSERT INTO TARIFASTRANSPORTISTA (EMPRESA, IDTARIFA, ANO, FECHAINICIO, FECHAFIN, DESCRIPCION, TRANSPORTISTA) "
                            "VALUES (1, 2, :A, :I, :F, 'Caducada', 8)"),
             {{"A", a - 2}, {"I", QDate(a - 2, 1, 1)}, {"F", QDate(a - 2, 12, 31)}});
        // One distance band with three different prices, so the amount returned tells which column
        // was taken. UNITARIO is 1 here and 0 in the concept row, which the picker hands back as
        // ResUnitario.
        exec("INSERT INTO TARIFAKMTRANSPORTISTA (EMPRESA, CODTRANSPORTISTA, TARIFA, CODIGO, KMINICIO, KMFINAL, UNITARIO, IMPORTE, IMPORTE2, IMPORTE3) "
             "VALUES (1, 8, 1, 1, 0, 100, 1, 0.9, 1.1, 1.4)");
        exec("INSERT INTO TARIFACONCEPTOTRANSPORTISTA (EMPRESA, CODTRANSPORTISTA, TARIFA, CODIGO, CONCEPTO, UNITARIO, IMPORTE) "
             "VALUES (1, 8, 1, 1, 'Espera', 0, 30)");
    }
    void exec(const QString& sql, const QVariantMap& p = {}) { testsupport::exec(database.connection(), sql, p); }
    void exec(const char* sql) { exec(QString::fromUtf8(sql)); }
    // A trip line of that tariff type, being edited.
    void linea(TDMViajes& dm, const QString& tipo)
    {
        // The trip comes before its line. Nothing is saved here: the tests read the values back
        // from the line being edited.
        dm.NuevoViaje();
        dm.NuevaLinea();
        dm.Lineas().setValue("TIPOTARIFA", tipo);
    }
    // The grid must be shown and laid out, because the click goes to the middle of the cell's
    // rectangle. That rectangle is in viewport coordinates, so the events are sent to the viewport
    // and not to the grid.
    static void dobleClic(QTableView* grid, int fila, int columna)
    {
        const QModelIndex i = grid->model()->index(fila, columna);
        const QRect r = grid->visualRect(i);
        // A press first: a view takes a double click only on the item pressed.
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, r.center());
        QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, r.center());
    }
    // Looks at hidden columns as well, and gives -1 when no caption matches.
    static int columna(QTableView* grid, const QString& titulo)
    {
        for (int c = 0; c < grid->model()->columnCount(); ++c)
            if (grid->model()->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString() == titulo) return c;
        return -1;
    }

    // Declared before the session, which is built from its connection: members are created in this
    // order and destroyed in reverse, so the database outlives the session.
    testsupport::TestDatabase database;
    TContextoSesion sesion{database.connection(), database.connection()};
    ScriptedDialogs dialogs;
    TAjustesEmpresa empresa;
};

// One picker is used three times: a double click on a price, a double click beside the prices, and
// the accept button after changing the type.
TEST_F(VentanasReglas, TarifasDelTransportista)
{
    TDMViajes dm(sesion);
    linea(dm, QStringLiteral("Kilometraje"));
    TfrmSeleccionarTarifaTrans w(dm, 8);
    w.show();
    // The simulated clicks need real cell positions, so the window has to be on screen first.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Tarifas del transportista"));
    EXPECT_TRUE(w.chkSoloActivas->isChecked());
    ASSERT_EQ(w.dbcbTarifa->count(), 1);
    EXPECT_EQ(w.dbcbTarifa->currentText(), QStringLiteral("Vigente"));
    EXPECT_EQ(w.dbcbTIPOTARIFA->count(), 4);
    EXPECT_EQ(w.dbcbTIPOTARIFA->currentText(), QStringLiteral("Kilometraje"));
    // Expired headers too, keeping the one selected.
    w.chkSoloActivas->setChecked(false);
    EXPECT_EQ(w.dbcbTarifa->count(), 2);
    EXPECT_EQ(w.dbcbTarifa->currentText(), QStringLiteral("Vigente"));

    QTableView* km = w.Grid(masterdata::MetodoTarifa::Kilometraje);
    ASSERT_TRUE(km && km->isVisible());
    ASSERT_EQ(km->model()->rowCount(), 1);
    // Gathers the visible captions from left to right, so the comparison checks both which columns
    // are hidden and the order of the rest.
    QStringList visibles;
    for (int c = 0; c < km->model()->columnCount(); ++c)
        if (!km->isColumnHidden(c)) visibles << km->model()->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
    EXPECT_EQ(visibles, (QStringList{"KMnicio", "KMFinal", "General", "Frigo", "Urgente"}));

    dobleClic(km, 0, columna(km, QStringLiteral("Urgente")));
    EXPECT_EQ(w.result(), QDialog::Accepted);
    EXPECT_EQ(w.ResImporte, dinero("1.4"));
    EXPECT_TRUE(w.ResUnitario);
    // Accepting closed the dialog and left its result as Accepted. It is reset and shown again for
    // the next pick.
    w.setResult(0);
    w.show();
    // KMFinal is not a price column, so the pick falls back to the first price, 0.9.
    dobleClic(km, 0, columna(km, QStringLiteral("KMFinal")));
    EXPECT_EQ(w.ResImporte, dinero("0.9"));

    // The type selector is the line's tariff type.
    w.show();
    w.dbcbTIPOTARIFA->setCurrentIndex(w.dbcbTIPOTARIFA->findText(QStringLiteral("Concepto")));
    // Changing the index from code does not emit activated, which Qt keeps for choices made by the
    // user, so it is sent by hand.
    emit w.dbcbTIPOTARIFA->activated(w.dbcbTIPOTARIFA->currentIndex());
    EXPECT_EQ(dm.Lineas().asString("TIPOTARIFA"), QStringLiteral("Concepto"));
    EXPECT_TRUE(w.Grid(masterdata::MetodoTarifa::Concepto)->isVisible());
    EXPECT_FALSE(km->isVisible());
    // Without the reset, the Accepted left by the double clicks would satisfy the check below even
    // if the button did nothing.
    w.setResult(0);
    // No cell of the concept grid has been clicked: the price is that of its only row.
    w.btnAceptar->click();
    EXPECT_EQ(w.result(), QDialog::Accepted);
    EXPECT_EQ(w.ResImporte, dinero("30"));
    EXPECT_FALSE(w.ResUnitario);
}

// A type the picker cannot handle must give a message naming the window, and leave it open without
// accepting.
TEST_F(VentanasReglas, TiposNoControlados)
{
    exec("INSERT INTO CONDUCTORES (EMPRESA, CODIGO, NOMBRE) VALUES (1, 4, 'Ana')");
    TDMViajes dm(sesion);
    linea(dm, QStringLiteral("Bultos"));
    TfrmSeleccionarTarifaTrans t(dm, 8);
    t.show();
    t.btnAceptar->click();
    EXPECT_NE(t.result(), QDialog::Accepted);
    EXPECT_EQ(dialogs.texts(), QStringList{QStringLiteral("Tipo de tarifa no controlado en TfrmSeleccionarTarifaTrans.")});
    EXPECT_TRUE(t.isVisible());

    // The driver's picker has no weight tariffs: the type is missing from its selector and its
    // grid is null, so code that asks for a grid by type has to allow for null.
    dm.Lineas().setValue("TIPOTARIFA", QStringLiteral("Peso"));
    TfrmSeleccionarTarifaCond c(dm, 4);
    EXPECT_EQ(c.windowTitle(), QStringLiteral("Tarifas del conductor"));
    EXPECT_EQ(c.dbcbTIPOTARIFA->findText(QStringLiteral("Peso")), -1);
    EXPECT_EQ(c.Grid(masterdata::MetodoTarifa::Peso), nullptr);
    // Driver 4 has no tariffs at all, yet accepting still complains about the type.
    EXPECT_EQ(c.dbcbTarifa->count(), 0);
    c.show();
    // The carrier's message is still in the list, and the exact comparison below would fail with
    // it.
    dialogs.shown.clear();
    c.btnAceptar->click();
    EXPECT_EQ(dialogs.texts(), QStringList{QStringLiteral("Tipo de tarifa no controlado en TfrmSeleccionarTarifaCond.")});
    // Distance captions of the driver's window.
    QTableView* km = c.Grid(masterdata::MetodoTarifa::Kilometraje);
    EXPECT_GE(columna(km, QStringLiteral("Desde Km.")), 0);
    EXPECT_GE(columna(km, QStringLiteral("Hasta Km.")), 0);
}

// The line editor takes the carrier's or the driver's price from their tariffs: the trip's
// carrier and driver, or the line's own on a trip with several carriers.
TEST_F(VentanasReglas, LineaTomaPreciosDeTarifas)
{
    exec("INSERT INTO TRANSPORTISTAS (EMPRESA, CODIGO, NOMBRE) VALUES (1, 9, 'Sin tarifas')");
    exec("INSERT INTO CONDUCTORES (EMPRESA, CODIGO, NOMBRE, CODTRANSPORTISTA) VALUES (1, 4, 'Ana', 8)");
    const int a = reloj::hoy().year();
    // The concept row below refers to this header by tariff 1 and driver 4.
    exec(QStringLiteral("INSERT INTO TARIFASCONDUCTOR (EMPRESA, IDTARIFA, ANO, FECHAINICIO, FECHAFIN, DESCRIPCION, CONDUCTOR) "
                        "VALUES (1, 1, :A, :I, :F, 'Ana', 4)"),
         {{"A", a}, {"I", QDate(a, 1, 1)}, {"F", QDate(a, 12, 31)}});
    exec("INSERT INTO TARIFACONCEPTOCONDUCTOR (EMPRESA, CODCONDUCTOR, TARIFA, CODIGO, CONCEPTO, UNITARIO, IMPORTE) "
         "VALUES (1, 4, 1, 1, 'Carga', 0, 45.5)");
    TDMViajes dm(sesion);
    dm.NuevoViaje();
    // This trip is not marked as having several carriers, so the pickers open for carrier 8 and
    // driver 4 of the trip itself.
    dm.Viajes().setValue("CODTRANSPORTISTA", 8);
    dm.Viajes().setValue("CODCONDUCTOR", 4);
    dm.NuevaLinea();
    dm.Lineas().setValue("TIPOTARIFA", QStringLiteral("Concepto"));
    trips::TfrmViajeLinea l(dm);
    QStringList abiertas;
    // Stands in for running the dialog modally, which would wait for a user. It accepts at once
    // and returns the dialog's result, as the editor expects. The cast holds only while the editor
    // opens nothing but tariff pickers through this hook.
    l.ejecuta = [&](QDialog& d) {
        auto& t = static_cast<TfrmSeleccionarTarifa&>(d);
        abiertas << QStringLiteral("%1 %2").arg(d.windowTitle()).arg(t.Titular());
        t.show();
        t.btnAceptar->click();
        return t.result();
    };
    l.btnTarifaTransportista->click();
    EXPECT_EQ(dm.Lineas().asCurrency("PRECIOTRANSPORTISTA"), dinero("30"));
    // Taking a price from a tariff also marks it as manual, for the carrier here and for the
    // driver below.
    EXPECT_EQ(dm.Lineas().asInt("PRECIOTRANSPORTISTAMANUAL"), 1);
    l.btnTarifaConductor->click();
    EXPECT_EQ(dm.Lineas().asCurrency("PRECIOCONDUCTOR"), dinero("45.5"));
    EXPECT_EQ(dm.Lineas().asInt("PRECIOCONDUCTORMANUAL"), 1);
    EXPECT_EQ(abiertas, (QStringList{"Tarifas del transportista 8", "Tarifas del conductor 4"}));

    // A cancelled picker changes nothing.
    dm.Lineas().setValue("PRECIOTRANSPORTISTAMANUAL", 0);
    l.ejecuta = [](QDialog&) { return int(QDialog::Rejected); };
    EXPECT_FALSE(l.TarifaTransportista());
    EXPECT_EQ(dm.Lineas().asInt("PRECIOTRANSPORTISTAMANUAL"), 0);
    EXPECT_EQ(dm.Lineas().asCurrency("PRECIOTRANSPORTISTA"), dinero("30"));
}

TEST_F(VentanasReglas, LineaVariosTransportistasUsaLosDeLaLinea)
{
    TDMViajes dm(sesion);
    dm.NuevoViaje();
    dm.Viajes().setValue("CODTRANSPORTISTA", 8);
    // With this flag the trip's carrier 8 no longer counts, and only the carrier on the line does.
    dm.Viajes().setValue("TRANSPORTISTASVARIOS", 1);
    dm.NuevaLinea();
    dm.Lineas().setValue("TIPOTARIFA", QStringLiteral("Kilometraje"));
    // An invalid QVariant clears the field, so the line has no carrier whatever the new line was
    // given.
    dm.Lineas().setValue("TRANSPORTISTA", QVariant());
    trips::TfrmViajeLinea l(dm);
    int abiertas = 0;
    // Counts the call and accepts, so a picker opened by mistake would show in the counter and in
    // the returned value.
    l.ejecuta = [&](QDialog&) { return ++abiertas, int(QDialog::Accepted); };
    // No carrier nor driver on the line: no picker, whatever the trip has.
    EXPECT_FALSE(l.TarifaTransportista());
    EXPECT_FALSE(l.TarifaConductor());
    EXPECT_EQ(abiertas, 0);
    l.ejecuta = [&](QDialog& d) {
        auto& t = static_cast<TfrmSeleccionarTarifa&>(d);
        EXPECT_EQ(t.Titular(), 8);
        t.show();
        // Makes the first cell of the only row current. Accepting from there gives the first
        // price, 0.9, and not 1.1 or 1.4.
        const QModelIndex i = t.Grid(masterdata::MetodoTarifa::Kilometraje)->model()->index(0, 0);
        t.Grid(masterdata::MetodoTarifa::Kilometraje)->setCurrentIndex(i);
        t.btnAceptar->click();
        return t.result();
    };
    // Only the line's carrier changes, and the call that was refused above now opens the picker.
    dm.Lineas().setValue("TRANSPORTISTA", 8);
    EXPECT_TRUE(l.TarifaTransportista());
    EXPECT_EQ(dm.Lineas().asCurrency("PRECIOTRANSPORTISTA"), dinero("0.9"));
}

// "Componer concepto" writes the concept from the line's loading place; an invoiced trip locks it.
TEST_F(VentanasReglas, LineaComponeConcepto)
{
    TDMViajes dm(sesion);
    dm.NuevoViaje();
    dm.NuevaLinea();
    dm.Lineas().setValue("TIPOTARIFA", QStringLiteral("Kilometraje"));
    dm.Lineas().setValue("NOMBREEMPCARGADESCARGA", QStringLiteral("Almacenes Turia"));
    dm.Lineas().setValue("LOCALIDADEMPCARGADESCARGA", QStringLiteral("Paterna"));
    {
        // The inner block destroys this editor before the trip is locked, so the second one starts
        // from the locked state.
        trips::TfrmViajeLinea l(dm);
        EXPECT_EQ(l.btnComponerConcepto->toolTip(), QStringLiteral("Compone la descripcion a partir de la Tarifa y Empresa Seleccionada"));
        EXPECT_TRUE(l.btnComponerConcepto->isEnabled());
        l.btnComponerConcepto->click();
        EXPECT_EQ(dm.Lineas().asString("CONCEPTO"), QStringLiteral("Almacenes Turia, Paterna"));
        // The text must reach the box on screen as well as the record.
        EXPECT_EQ(l.concepto->toPlainText(), QStringLiteral("Almacenes Turia, Paterna"));
    }
    // Set before the next editor is built, as its state is checked straight after construction.
    dm.PermitirFac = false;
    trips::TfrmViajeLinea bloqueada(dm);
    EXPECT_FALSE(bloqueada.btnComponerConcepto->isEnabled());
    EXPECT_TRUE(bloqueada.concepto->isReadOnly());
}

// Goes through three calculation modes: 0 refuses to open the window, 1 lets the user type both
// places, and 2 fixes the origin from the settings.
TEST_F(VentanasReglas, KilometrajeDelPuerto)
{
    exec("INSERT INTO DISTANCIASPUERTOVALENCIA (ORIGEN, DESTINO, KM) VALUES ('VALENCIA', 'MADRID', 355)");
    exec("INSERT INTO DISTANCIASPUERTOVALENCIA (ORIGEN, DESTINO, KM) VALUES ('VALENCIA', 'MADRIDEJOS', 300.5)");
    exec("INSERT INTO DISTANCIASPUERTOVALENCIA (ORIGEN, DESTINO, KM) VALUES ('SAGUNTO', 'TERUEL', 120)");
    empresa.EmpresaCALCULOKILOMETROS = 0;
    sesion.EstableceEmpresa(empresa);
    EXPECT_THROW({ TfrmKilometrosValenciaPort mal(sesion); }, EVelmora);

    empresa.EmpresaCALCULOKILOMETROS = 1;
    sesion.EstableceEmpresa(empresa);
    TfrmKilometrosValenciaPort w(sesion);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Kilometraje"));
    // Lower case and only the start of the name: 'val' has to find VALENCIA, and 'madr' both
    // MADRID and MADRIDEJOS.
    QTest::keyClicks(w.edtOrigen, QStringLiteral("val"));
    QTest::keyClicks(w.edtDestino, QStringLiteral("madr"));
    EXPECT_EQ(w.Cuenta, 2);
    // With two matches no distance is chosen yet, so it stays at zero until a row is picked.
    EXPECT_EQ(w.Km, Currency());
    // The rows are not ordered by distance: MADRID, at 355, comes before MADRIDEJOS, at 300.5.
    EXPECT_EQ(w.cxvwBusqueda->item(0, 1)->text(), QStringLiteral("MADRID"));
    const QRect r = w.cxvwBusqueda->visualItemRect(w.cxvwBusqueda->item(1, 1));
    QTest::mouseClick(w.cxvwBusqueda->viewport(), Qt::LeftButton, {}, r.center());
    QTest::mouseDClick(w.cxvwBusqueda->viewport(), Qt::LeftButton, {}, r.center());
    EXPECT_EQ(w.result(), QDialog::Accepted);
    EXPECT_EQ(w.Km, dinero("300.5"));

    empresa.EmpresaCALCULOKILOMETROS = 2;
    empresa.EmpresaPoblacionOrigenFijo = QStringLiteral("SAGUNTO");
    sesion.EstableceEmpresa(empresa);
    TfrmKilometrosValenciaPort fija(sesion);
    fija.show();
    // The origin is not asked for, and its column is hidden too, since it would be the same in
    // each row.
    EXPECT_FALSE(fija.edtOrigen->isVisible());
    EXPECT_TRUE(fija.cxvwBusqueda->isColumnHidden(0));
    fija.edtDestino->setText(QStringLiteral("ter"));
    // A single match sets the distance by itself, with no row picked.
    EXPECT_EQ(fija.Cuenta, 1);
    EXPECT_EQ(fija.Km, dinero("120"));
}

TEST_F(VentanasReglas, LaLineaEligeLaDistanciaEnLaVentana)
{
    exec("INSERT INTO DISTANCIASPUERTOVALENCIA (ORIGEN, DESTINO, KM) VALUES ('VALENCIA', 'MADRID', 355)");
    exec("INSERT INTO DISTANCIASPUERTOVALENCIA (ORIGEN, DESTINO, KM) VALUES ('VALENCIA', 'MADRIDEJOS', 300.5)");
    empresa.EmpresaCALCULOKILOMETROS = 3;
    // Written in mixed case here, but the window has to open with it in capitals, as the distance
    // table stores it.
    empresa.EmpresaPoblacion = QStringLiteral("Valencia");
    sesion.EstableceEmpresa(empresa);
    TDMViajes dm(sesion);
    linea(dm, QStringLiteral("Kilometraje"));
    // Matches both MADRID and MADRIDEJOS, so the distance has to be chosen in the window.
    dm.Lineas().setValue("LOCALIDADEMPCARGADESCARGA", QStringLiteral("Madrid"));
    int filas = -1;
    // Must be queued before the call below, which blocks while the modal window is open; the timer
    // then fires inside that window's event loop.
    QTimer::singleShot(0, [&]() {
        auto* w = qobject_cast<TfrmKilometrosValenciaPort*>(QApplication::activeModalWidget());
        // A failure here leaves only the lambda, not the test, and the row count stays at -1.
        ASSERT_NE(w, nullptr);
        filas = w->cxvwBusqueda->rowCount();
        EXPECT_EQ(w->edtOrigen->text(), QStringLiteral("VALENCIA"));
        // Row 0 is MADRID, so 355 must reach the line.
        emit w->cxvwBusqueda->cellDoubleClicked(0, 1);
    });
    // The call returns false even though the distance has been stored, so its result does not tell
    // whether one was chosen.
    EXPECT_FALSE(ComponerLinea(dm, ElegirDistanciaConVentana(sesion)));
    EXPECT_EQ(filas, 2);
    EXPECT_EQ(dm.Lineas().asCurrency("KILOMETROS"), dinero("355"));
}

} // namespace
