// The received invoice's pickers over a real database and real windows (offscreen): the
// carrier's trips picked onto the open invoice, refuellings offered again after being removed,
// and goods-in notes of the supplier.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QLabel>
#include <QTest>

#include "core/ContextoSesion.h"
#include "core/Empresa.h"
#include "core/tests/ScriptedDialogs.h"
#include "testsupport/TestDatabase.h"
#include "treasury/DModFacturasAjenas.h"
#include "treasury/SeleccionOrigenes.h"
#include "treasury/ui/FacturaAjena.h"
#include "treasury/ui/SeleccionOrigenes.h"
#include "widgets/DateBox.h"
#include "widgets/GridView.h"
#include "widgets/VelEditComboButton.h"
#include "base/Reloj.h"

using namespace treasury;

namespace {

// Runs the pickers without showing them: a hook installed in SetUp passes each picker to
// alMostrar, where the test acts as the user. SetUp also prepares trips that differ in one
// condition each, so a wrong filter shows up as one extra or missing row.
class SeleccionOrigenes : public ::testing::Test {
protected:
    void SetUp() override
    {
        exec("INSERT INTO EMPRESAS (CODIGO, RAZONSOCIAL) VALUES (1, 'Principal')");
        empresa.EmpresaCodigo = 1;
        empresa.EmpresaClientesEmpresa = 1;
        empresa.TipoIVA = Currency::fromInt(21);
        empresa.TipoImpuesto = 1;
        empresa.EmpresaDecimalesCalculos = 2;
        empresa.DecMostrar = 2;
        empresa.DecCalculosIntermedios = 2;
        empresa.EmpresaSerieFacturaAjena = QStringLiteral("A");
        empresa.EmpresaFacRecTipoEmisor = QStringLiteral("Transportista");
        empresa.EmpresaFacturaRecibidaDetalleLineas = 1;
        sesion.EstableceEmpresa(empresa);
        exec("INSERT INTO TRANSPORTISTAS (EMPRESA, CODIGO, NOMBRE, CLASEIVA, TIPOIVA, TIPOIMPUESTO) VALUES (1, 5, 'Carrier', 'GEN', 21, 1)");
        exec("INSERT INTO TRANSPORTISTAS (EMPRESA, CODIGO, NOMBRE, CLASEIVA, TIPOIVA, TIPOIMPUESTO) VALUES (1, 6, 'Otro', 'GEN', 21, 1)");
        exec("INSERT INTO DELEGACIONES (EMPRESA, CODIGO, DELEGACIONESNOMBRE) VALUES (1, 3, 'Valencia')");
        // Trips 7 and 8 of carrier 5 (8 without loading date, 9 of another carrier, 10 already
        // invoiced, 11 of another branch).
        const char* viajes[][4] = {{"7", "5", "'2024-05-03'", "3"}, {"8", "5", "NULL", "3"}, {"9", "6", "'2024-05-04'", "3"},
                                   {"10", "5", "'2024-05-05'", "3"}, {"11", "5", "'2024-05-06'", "NULL"}};
        // The values go into the SQL as they stand, so dates carry their own quotes and NULL stays
        // a real null. Each trip gets a header and one line of 100, since a trip's lines are what
        // later receive the invoice number.
        for (const auto& v : viajes) {
            exec(QStringLiteral("INSERT INTO VIAJES (EMPRESA, ANO, CODIGO, CODTRANSPORTISTA, BASETRANSPORTISTA, FECHAESTIMADACARGA, "
                                "DELEGACION, TRANSPORTISTASVARIOS) VALUES (1, 2024, %1, %2, 100, %3, %4, 0)")
                     .arg(QString::fromLatin1(v[0]), QString::fromLatin1(v[1]), QString::fromLatin1(v[2]), QString::fromLatin1(v[3])));
            exec(QStringLiteral("INSERT INTO VIAJESLINEAS (EMPRESA, ANO, CODVIAJE, NUMEROLINEA, TRANSPORTISTA, CANTIDADTRANSPORTISTA, "
                                "PRECIOTRANSPORTISTA, CONCEPTO) VALUES (1, 2024, %1, 1, %2, 1, 100, 'Tramo')")
                     .arg(QString::fromLatin1(v[0]), QString::fromLatin1(v[1])));
        }
        // Invoice X/1 holds a line that points to trip 10 through ALBTIPO, ALBANO and ALBNUMERO.
        // That line alone makes the trip count as invoiced; its VIAJESLINEAS row is left without
        // an invoice number.
        exec("INSERT INTO FACTURASAJENAS (EMPRESA, ANO, SERIE, NUMERO, TIPOPROVEEDOR, ACREPROVCODIGO) VALUES (1, 2024, 'X', 1, "
             "'Transportista', 5)");
        exec("INSERT INTO FACTURASAJENASLINEAS (EMPRESA, ANO, SERIE, NUMERO, CODIGOLINEA, CONCEPTO, ALBTIPO, ALBANO, ALBNUMERO) "
             "VALUES (1, 2024, 'X', 1, 1, 'Viaje 10', 1, '2024', 10)");
        // The hook goes through the member, so a test can give alMostrar a new function between
        // two openings. It must be set before a picker opens, because calling an empty
        // std::function throws.
        InstalaMuestraSeleccionOrigen([this](TfrmSeleccionOrigen& v) { alMostrar(v); });
    }
    // The hook captures this fixture, so it is removed before the fixture is destroyed.
    void TearDown() override { InstalaMuestraSeleccionOrigen(nullptr); }
    void exec(const QString& sql) { testsupport::exec(database.connection(), sql); }
    void exec(const char* sql) { exec(QString::fromUtf8(sql)); }
    QVariant scalar(const QString& sql) { return testsupport::scalar(database.connection(), sql); }

    // The rows offered, as "kind:year/code".
    static QStringList filas(const db::RecordSet& r, const char* a = "ANO", const char* b = "CODIGO", const char* k = "TIPO")
    {
        QStringList s;
        // The parameters choose the columns, and the output is always k, a colon, a, a slash and
        // b. Trip 7 of 2024 with TIPO 1 gives "1:2024/7"; the goods-in test passes other columns
        // to the same pattern.
        for (int i = 0; i < r.rowCount(); ++i)
            s << QStringLiteral("%1:%2/%3").arg(r.valueAt(i, r.fieldIndex(QString::fromLatin1(k))).toString(),
                                                r.valueAt(i, r.fieldIndex(QString::fromLatin1(a))).toString(),
                                                r.valueAt(i, r.fieldIndex(QString::fromLatin1(b))).toString());
        return s;
    }
    // Returns year and number of the document behind each invoice line, not the line's concept
    // text, in line order.
    QStringList conceptos(TDMFacturasAjenas& dm)
    {
        QStringList s;
        db::RecordSet& l = dm.Lineas();
        for (int i = 0; i < l.rowCount(); ++i) s << QStringLiteral("%1/%2").arg(l.valueAt(i, l.fieldIndex("ALBANO")).toString(),
                                                                                 l.valueAt(i, l.fieldIndex("ALBNUMERO")).toString());
        return s;
    }
    // Opens a new invoice and sets its issuer, which the pickers use as their filter. Left out,
    // the branch is null, and a null branch does not restrict the trips offered.
    void nueva(TDMFacturasAjenas& dm, const char* tipo, int emisor, const QVariant& delegacion = QVariant())
    {
        dm.NuevaFactura();
        dm.FacRec().setValue("TIPOPROVEEDOR", QString::fromLatin1(tipo));
        dm.FacRec().setValue("ACREPROVCODIGO", emisor);
        dm.FacRec().setValue("DELEGACION", delegacion);
    }

    // The session takes its connections from the database, so the database has to be declared
    // first.
    testsupport::TestDatabase database;
    TContextoSesion sesion{database.connection(), database.connection()};
    TAjustesEmpresa empresa;
    ScriptedDialogs dialogos;
    std::function<void(TfrmSeleccionOrigen&)> alMostrar;
};

TEST_F(SeleccionOrigenes, DosViajesDelTransportistaPasanALineasDeLaFactura)
{
    TDMFacturasAjenas dm(sesion);
    nueva(dm, "Transportista", 5, 3);
    bool mostrado = false;
    // Captures by reference, which is fine because the picker is opened and finished inside
    // AnadirViajesFacturaAjena, while mostrado is still in scope.
    alMostrar = [&](TfrmSeleccionOrigen& base) {
        mostrado = true;
        // The cast to a reference throws if another kind of picker was opened, so it also checks
        // the type.
        auto& v = dynamic_cast<TfrmFacturaAjenaViajes&>(base);
        // Locked to the invoice's carrier and branch.
        EXPECT_FALSE(v.tipo->isEnabled());
        EXPECT_FALSE(v.codigo->isEnabled());
        EXPECT_FALSE(v.delegacion->isEnabled());
        EXPECT_EQ(v.delegacion->currentData().toInt(), 3);
        // Without the date filter every pending trip of the carrier and branch; none of another
        // carrier, branch or already on a received invoice.
        EXPECT_EQ(filas(v.Datos().Pendientes()), (QStringList{"1:2024/7", "1:2024/8"}));
        EXPECT_FALSE(v.anadir->isEnabled());
        // With it, a trip without loading date is still offered; one outside the range is not.
        v.fechaCarga->setChecked(true);
        // Trip 7 loads on 3 May and falls one day before the range. Trip 8 has no loading date and
        // must not be lost through the comparison with null.
        v.desde->setValue(QDate(2024, 5, 4));
        v.hasta->setValue(QDate(2024, 5, 31));
        // The filter fields take effect when the query button is pressed, so each change of them
        // is followed by a click.
        QTest::mouseClick(v.consultar, Qt::LeftButton);
        EXPECT_EQ(filas(v.Datos().Pendientes()), (QStringList{"1:2024/8"}));
        // Turning the filter off and querying again brings both trips back for the selection
        // checks that follow.
        v.fechaCarga->setChecked(false);
        QTest::mouseClick(v.consultar, Qt::LeftButton);
        // A partial selection, then "Sel. todos" selects every row.
        v.rejilla->selectRow(0);
        EXPECT_EQ(v.FilasSeleccionadas().size(), 1);
        QTest::mouseClick(v.selTodos, Qt::LeftButton);
        EXPECT_EQ(v.FilasSeleccionadas().size(), 2);
        // Adding needs a selection: the button was disabled on opening and is enabled now. A
        // failed ASSERT returns from the lambda only, and the line check after the call then
        // fails.
        ASSERT_TRUE(v.anadir->isEnabled());
        QTest::mouseClick(v.anadir, Qt::LeftButton);
        EXPECT_EQ(v.result(), QDialog::Accepted);
        // Each trip was named in the picker's progress text as it was invoiced: the last one stays.
        EXPECT_EQ(v.mensaje->text(), QStringLiteral("Facturando viaje 2024/8"));
    };
    AnadirViajesFacturaAjena(dm, nullptr);
    // Without this check a picker that never opened would skip the expectations inside the lambda
    // unnoticed.
    ASSERT_TRUE(mostrado);
    EXPECT_EQ(conceptos(dm), (QStringList{"2024/7", "2024/8"}));

    // Trips on the open invoice and not yet saved are not offered again.
    alMostrar = [&](TfrmSeleccionOrigen& base) {
        auto& v = dynamic_cast<TfrmFacturaAjenaViajes&>(base);
        EXPECT_TRUE(v.Datos().Pendientes().isEmpty()) << filas(v.Datos().Pendientes()).join(' ').toStdString();
    };
    AnadirViajesFacturaAjena(dm, nullptr);
    dm.GuardarFactura();
    // The trips' own lines carry the invoice number once the invoice is saved. Before that, the
    // second opening had to leave the trips out by looking at the open invoice's lines.
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM VIAJESLINEAS WHERE CODVIAJE IN (7, 8) AND FACRECNUMERO IS NOT NULL").toInt(), 2);
}

TEST_F(SeleccionOrigenes, RepostajesQuitadosSeOfrecenDeNuevo)
{
    exec("INSERT INTO PROVEEDORES (EMPRESA, CODIGO, NOMBRE, ESACREEDOR, ESGASOLINERA, CLASEIVA, TIPOIVA, TIPOIMPUESTO) "
         "VALUES (1, 20, 'Gasolinera', 0, 1, 'GEN', 21, 1)");
    exec("INSERT INTO PROVEEDORES (EMPRESA, CODIGO, NOMBRE, ESACREEDOR, ESGASOLINERA) VALUES (1, 21, 'Otra', 0, 1)");
    // The dates are relative to today because the picker's date range is left at its initial
    // values; 90 days back lies outside it.
    const QString hoy = reloj::hoy().toString(Qt::ISODate), viejo = reloj::hoy().addDays(-90).toString(Qt::ISODate);
    // 1 and 2 pending of supplier 20, 3 of another supplier, 4 old (outside the dates).
    const QString r[][3] = {{"1", "20", hoy}, {"2", "20", hoy}, {"3", "21", hoy}, {"4", "20", viejo}};
    for (const auto& x : r)
        exec(QStringLiteral("INSERT INTO REPOSTAJE (EMPRESA, CODIGO, PROVEEDORCODIGO, FECHAREPOSTAJE, LITROS, PRECIO, TIPOIMPUESTO, "
                            "TIPOIVA) VALUES (1, %1, %2, '%3', 10, 1.5, 1, 21)").arg(x[0], x[1], x[2]));
    // detalle goes into the company setting, enFactura holds refuellings already on the invoice,
    // which are not offered, and quitados those taken off it, which are offered whatever their
    // date or supplier. In the third case 4 is too old and 3 belongs to supplier 21, yet both
    // appear, the oldest first.
    struct Caso {
        const char* nombre;
        int detalle;
        TRepostajesId enFactura, quitados;
        QStringList ofrecidos;
        bool anadirTrasSeleccion;
    } casos[] = {
        {"pendientes del proveedor", 1, {}, {}, {"1", "2"}, true},
        {"sin los ya añadidos", 2, {{1}}, {}, {"2"}, true},
        {"con el quitado aunque esté fuera de fechas o sea de otro", 1, {}, {{4}, {3}}, {"4", "1", "2", "3"}, true},
        {"sin concepto elegido no se añade", 0, {}, {}, {"1", "2"}, false},
    };
    for (const Caso& k : casos) {
        SCOPED_TRACE(k.nombre);
        // The setting is changed and given to the session before the module and the picker are
        // built, so both start with this case's value.
        empresa.EmpresaFacturaDetalleLineas = k.detalle;
        sesion.EstableceEmpresa(empresa);
        TDMFacturasAjenas dm(sesion);
        TFrmRepostajesFacturar v(sesion, dm);
        // The date filter has to be on before the rows are loaded; otherwise refuelling 4 would be
        // offered in each case.
        v.fechaRepostaje->setChecked(true);
        v.AnadirRepostajes(20, k.enFactura, k.quitados);
        EXPECT_FALSE(v.proveedor->isEnabled());
        QStringList codigos;
        for (int i = 0; i < v.Datos().Pendientes().rowCount(); ++i)
            codigos << v.Datos().Pendientes().valueAt(i, v.Datos().Pendientes().fieldIndex("CODIGO")).toString();
        EXPECT_EQ(codigos, k.ofrecidos);
        QTest::mouseClick(v.selTodos, Qt::LeftButton);
        // With detalle 0 no concept is preselected, and the selected rows alone do not enable the
        // button. Choosing the first concept does, which the next two lines check for the other
        // cases as well.
        EXPECT_EQ(v.anadir->isEnabled(), k.anadirTrasSeleccion);
        v.concepto->setCurrentIndex(0);
        EXPECT_TRUE(v.anadir->isEnabled());
    }

    // Picked onto the open invoice, one line each, in the order selected (the old one is the
    // first row without the date filter).
    empresa.EmpresaFacturaDetalleLineas = 1;
    sesion.EstableceEmpresa(empresa);
    TDMFacturasAjenas dm(sesion);
    nueva(dm, "Proveedor", 20);
    alMostrar = [&](TfrmSeleccionOrigen& base) {
        auto& v = dynamic_cast<TFrmRepostajesFacturar&>(base);
        // Without the date filter the rows are 4, 1 and 2. Row 1 is selected first and row 0 is
        // then added through the selection model, since a second selectRow could replace the
        // first. The expected order is therefore 1 and then 4, not the order on screen.
        v.rejilla->selectRow(1);
        v.rejilla->selectionModel()->select(v.rejilla->model()->index(0, 0),
                                            QItemSelectionModel::Select | QItemSelectionModel::Rows);
        QTest::mouseClick(v.anadir, Qt::LeftButton);
    };
    AnadirRepostajesFacturaAjena(dm, nullptr);
    EXPECT_EQ(dm.RepostajesInsertados, (TRepostajesId{{1}, {4}}));
    EXPECT_EQ(dm.Lineas().rowCount(), 2);
}

TEST_F(SeleccionOrigenes, AlbaranesDeEntradaPendientesDelProveedor)
{
    exec("INSERT INTO PROVEEDORES (EMPRESA, CODIGO, NOMBRE, ESACREEDOR) VALUES (1, 30, 'Almacén', 0)");
    // Note 1 is the one to be offered: note 2 belongs to supplier 31 and note 3 already carries a
    // received invoice's number.
    exec("INSERT INTO ALBENTRADA (EMPRESA, ANO, SERIE, NUMERO, FECHA, PROVCODIGO, TOTAL) VALUES (1, 2024, 'E', 1, '2024-02-01', 30, 10)");
    exec("INSERT INTO ALBENTRADA (EMPRESA, ANO, SERIE, NUMERO, FECHA, PROVCODIGO, TOTAL) VALUES (1, 2024, 'E', 2, '2024-02-02', 31, 10)");
    exec("INSERT INTO ALBENTRADA (EMPRESA, ANO, SERIE, NUMERO, FECHA, PROVCODIGO, TOTAL, FACRECANO, FACRECSERIE, FACRECNUMERO) "
         "VALUES (1, 2024, 'E', 3, '2024-02-03', 30, 10, 2024, 'A', 1)");
    TDMFacturasAjenas dm(sesion);
    nueva(dm, "Proveedor", 30);
    alMostrar = [&](TfrmSeleccionOrigen& base) {
        auto& v = dynamic_cast<TFrmFacRecFacturarAlbEntrada&>(base);
        // Year, series and number are mapped onto the helper's pattern, so note E/1 of 2024 reads
        // "2024:E/1".
        EXPECT_EQ(filas(v.Albaranes(), "SERIE", "NUMERO", "ANO"), (QStringList{"2024:E/1"}));
        // isHidden is true only if the button itself was hidden; isVisible would also be false
        // merely because the picker is not on screen.
        EXPECT_TRUE(v.anadir->isHidden());
        EXPECT_EQ(v.windowTitle(), QStringLiteral("Facturar albaranes de entrada"));
    };
    AnadirAlbaranesFacturaAjena(dm, nullptr);
}

TEST_F(SeleccionOrigenes, ElBotonTransportesDeLaVentanaAbreElSelector)
{
    // Connects the invoice window's buttons to the pickers; the other tests call the picker
    // functions directly.
    InstalaSeleccionOrigenesFacturaAjena();
    TfrmFacturaAjena w(sesion);
    ASSERT_TRUE(w.NuevaFactura());
    w.Modulo().FacRec().setValue("TIPOPROVEEDOR", QStringLiteral("Transportista"));
    w.Modulo().FacRec().setValue("ACREPROVCODIGO", 5);
    QStringList ofrecidos;
    // The rows are copied into a local list while the picker exists, and checked after it has
    // closed.
    alMostrar = [&](TfrmSeleccionOrigen& base) { ofrecidos = filas(dynamic_cast<TfrmFacturaAjenaViajes&>(base).Datos().Pendientes()); };
    w.Transportes();
    // No branch was set on this invoice, so trip 11, which has none, is offered too. Trips 9 and
    // 10 stay out because of their carrier and the existing invoice line.
    EXPECT_EQ(ofrecidos, (QStringList{"1:2024/7", "1:2024/8", "1:2024/11"}));
    // Drops the open invoice without saving, so the window is not destroyed with an edit pending.
    w.Modulo().CancelaFactura();
}

} // namespace
