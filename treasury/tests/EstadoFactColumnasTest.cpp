// The invoice status window over a small company: the columns in their order with the trips,
// incidents, country, payment term, contacts and user of each due date; the colours of rows and
// cells; the counterparty search buttons; the listing printed to PDF and read back.
#include <gtest/gtest.h>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QTemporaryDir>
#include <QTest>

#include "core/ContextoSesion.h"
#include "core/Empresa.h"
#include "core/tests/ScriptedDialogs.h"
#include "core/ui/PreferenciasUsuario.h"
#include "masterdata/ui/VentanasClientes.h"
#include "masterdata/ui/VentanasTransportistas.h"
#include "output/tests/ReportTestData.h"
#include "testsupport/TestDatabase.h"
#include "treasury/EstadoFact.h"
#include "treasury/ui/EstadoFact.h"
#include "treasury/ui/VentanasAcreedores.h"
#include "widgets/DateBox.h"
#include "widgets/GridView.h"
#include "widgets/Permission.h"
#include "widgets/VelEditComboButton.h"
#include "base/Reloj.h"

using namespace treasury;

namespace {

// Opens the invoice status window over a small seeded company and reads its grid, cell styles,
// search buttons and printed listing. SetUp writes the data through factura, vencimiento and
// recibida, ventana opens the window, and filaEmitida finds an issued invoice's row after the
// filters have reordered or hidden rows. The incident and cell style rules are also called
// directly with tables of cases. The permission session must be set before a window opens and
// cleared only after the windows are gone, which SetUp and TearDown take care of.
QString u(const char* s) { return QString::fromUtf8(s); }

// The seed holds four due dates: issued 1/A/1 for 121 (pending) and 1/A/2 for 50 (paid), and
// received G-9 for 242 and R-4 for 60, both pending. Row counts and totals in the tests follow
// from these: 121 + 50 = 171 for the customer, and 121 - 242 - 60 = -181 for what is pending.
class EstadoFactColumnas : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The window's date range starts on 1 January of the current year, as the filter text in
        // the listing test shows, so the data has to be dated from the clock; fixed dates would
        // drop out of the list when the year changes.
        ano = reloj::hoy().year();
        exec("INSERT INTO EMPRESAS (CODIGO, RAZONSOCIAL) VALUES (1, 'Transportes Prueba, S.L.')");
        TAjustesEmpresa empresa;
        empresa.EmpresaCodigo = 1;
        empresa.EmpresaClientesEmpresa = 1;
        sesion.EstableceEmpresa(empresa);
        // This hands over the address of a fixture member, so TearDown must reset it before the
        // session is destroyed.
        widgets::setPermissionSession(&sesion);
        // Works whether or not the country is already in the table, where a plain INSERT could
        // collide with an existing row.
        exec("UPDATE OR INSERT INTO PAISES (CODIGO, NOMBRE) VALUES ('PT', 'Portugal') MATCHING (CODIGO)");
        exec("INSERT INTO FORMAPAGO (EMPRESA, CODIGO, NOMBRE, DIASVENCIMIENTO) VALUES (1, 3, 'Recibo a 30 días', 30)");
        exec("INSERT INTO CUENTASBANCOSEMPRESA (EMPRESA, CODIGO, ENTIDAD) VALUES (1, 7, 'Caja del Puerto')");
        exec("INSERT INTO SEGURIDADUSERS (USERID, LOGINNAME, FULLNAME) VALUES (4, 'trafico', 'Amparo Soler')");
        // A customer whose certificate expired, with its main and invoicing contacts.
        exec("INSERT INTO CLIENTES (EMPRESA, CODIGO, NOMBRE, NIF, PAISCODIGO, FECHACADUCIDADCERTIFICADO, CONTACTOPRINCIPAL, "
             "CONTACTOFACTURACION) VALUES (1, 10, 'Frutas Huerta', 'B46000010', 'PT', '2020-01-31', 1, 2)");
        exec("INSERT INTO CONTACTOS (EMPRESA, CODIGO, NUMCONTACTO, NOMBRE, APELLIDO1, TELEFONO, MOVIL, EMAIL) "
             "VALUES (1, 10, 1, 'Marta', 'Vidal', '961000001', '600000001', 'marta@huerta.es')");
        // The customer row points to its contacts by NUMCONTACTO: 1 is the main one, 2 the
        // invoicing one. It has no contact for payments, which a test below expects to read as
        // null.
        exec("INSERT INTO CONTACTOS (EMPRESA, CODIGO, NUMCONTACTO, NOMBRE, TELEFONO, EMAIL) "
             "VALUES (1, 10, 2, 'Facturas', '961000002', 'facturas@huerta.es')");
        exec("INSERT INTO TRANSPORTISTAS (EMPRESA, CODIGO, NOMBRE, NIF) VALUES (1, 20, 'Transportes Ruiz', 'B46000020')");
        exec("INSERT INTO PROVEEDORES (EMPRESA, CODIGO, NOMBRE, NIF, ESACREEDOR) VALUES (1, 30, 'Recambios Sur', 'B46000030', 0)");
        // Suppliers and creditors share this table and differ by ESACREEDOR, so 30 is found as
        // Proveedor and 31 as Acreedor.
        exec("INSERT INTO PROVEEDORES (EMPRESA, CODIGO, NOMBRE, NIF, ESACREEDOR) VALUES (1, 31, 'Gestoría Puerto', 'B46000031', 1)");
        // A trip of user 4 with two incidents, one still open, invoiced on 1/A/1.
        exec(QStringLiteral("INSERT INTO VIAJES (EMPRESA, ANO, CODIGO, ORDERCLIENTE, USUARIO) VALUES (1, %1, 5, 'PED-77', 4)").arg(ano));
        exec(QStringLiteral("INSERT INTO VIAJESINCIDENCIAS (EMPRESA, VIAJEANO, VIAJECODIGO, NUMEROLINEA, RESUELTA) VALUES (1, %1, 5, 1, 1)").arg(ano));
        exec(QStringLiteral("INSERT INTO VIAJESINCIDENCIAS (EMPRESA, VIAJEANO, VIAJECODIGO, NUMEROLINEA, RESUELTA) VALUES (1, %1, 5, 2, 0)").arg(ano));
        factura("A", 1, 10, 121, "F", "%1-02-01", 3, "%1-02-15");
        // ALBANO and ALBNUMERO hold the trip's year and code, which ties the invoice to trip 5 and
        // lets its reference, incidents and user reach the due date's row.
        exec(QStringLiteral("INSERT INTO FACTURASLINEAS (EMPRESA, ANO, SERIE, NUMERO, CODIGOLINEA, TIPOALBARAN, ALBANO, ALBNUMERO, "
                            "CONCEPTO, UNIDADES, PRECIO, IMPORTE) VALUES (1, %1, 'A', 1, 1, 'TRANSPORTE', %1, 5, 'Porte', 1, 100, 100)")
                 .arg(ano));
        exec(QStringLiteral("UPDATE FACTURAS SET CUENTABANCO = 7 WHERE EMPRESA = 1 AND ANO = %1 AND SERIE = 'A' AND NUMERO = 1").arg(ano));
        vencimiento("A", 1, 1, "%1-03-03", 121);
        // A paid one of the same customer, collected after its payment limit (service date + 60 days).
        factura("A", 2, 10, 50, "T", "%1-01-10", 3, "%1-01-01");
        vencimiento("A", 2, 1, "%1-02-20", 50);
        // Service on 1 January plus 60 days gives a limit in the first days of March, so a
        // collection on 15 April is late in leap years and others alike.
        exec(QStringLiteral("UPDATE FACVENCIMIENTO SET VTOREAL = '%1-04-15' WHERE EMPRESA = 1 AND FACSERIE = 'A' AND FACNUMERO = 2").arg(ano));
        // Received invoices of the creditor and the supplier.
        recibida(1, "Acreedor", 31, "G-9", 242, "%1-02-05", "%1-03-01");
        recibida(2, "Proveedor", 30, "R-4", 60, "%1-02-06", "%1-03-02");
    }
    // Windows are destroyed while the session they use still exists, and the global permission
    // pointer is cleared last.
    void TearDown() override
    {
        // Pop-ups belong to their controls, which delete them.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (!w->parent() && w->windowType() != Qt::Popup) w->deleteLater();
        QApplication::processEvents();
        // Deferred deletes are not sure to run in processEvents when no event loop is active, so
        // they are delivered here explicitly.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        widgets::setPermissionSession(nullptr);
    }
    void exec(const QString& sql) { testsupport::exec(database.connection(), sql); }
    void exec(const char* sql) { exec(u(sql)); }
    // Puts the test year into a pattern such as "%1-02-01". Dates must pass through here before
    // they enter the chained arg calls below, where a leftover %1 would be taken as the lowest
    // marker and filled with the next value.
    QString f(const char* fecha) const { return u(fecha).arg(ano); }
    // Writes only the header: the total also serves as the base with no tax, and the invoice date
    // also as its due date. The rows the window lists come from vencimiento, which needs to be
    // called as well.
    void factura(const char* serie, int numero, int cliente, int total, const char* pagado, const char* fecha, int formaPago,
                 const char* servicio)
    {
        exec(QStringLiteral("INSERT INTO FACTURAS (EMPRESA, ANO, SERIE, NUMERO, FECHA, CLICODIGO, CLINIFCIF, TOTAL, BASEIMPONIBLE, "
                            "IVATOTAL, PAGADO, FORMAPAGO, FECHASERVICIO, FECHAVENCIMIENTO) VALUES (1, %1, '%2', %3, '%4', %5, 'B46000010', "
                            "%6, %6, 0, '%7', %8, '%9', '%4')")
                 .arg(ano).arg(u(serie)).arg(numero).arg(f(fecha)).arg(cliente).arg(total).arg(u(pagado)).arg(formaPago).arg(f(servicio)));
    }
    void vencimiento(const char* serie, int numero, int codigo, const char* vto, int importe)
    {
        exec(QStringLiteral("INSERT INTO FACVENCIMIENTO (EMPRESA, FACANO, FACSERIE, FACNUMERO, CODIGOVENCIMIENTO, VTOTEORICO, IMPORTE) "
                            "VALUES (1, %1, '%2', %3, %4, '%5', %6)")
                 .arg(ano).arg(u(serie)).arg(numero).arg(codigo).arg(f(vto)).arg(importe));
    }
    // Unlike factura, this also writes the due item, a single one for the whole total. The invoice
    // is unpaid and in series R.
    void recibida(int numero, const char* tipo, int codigo, const char* suNumero, int total, const char* fecha, const char* vto)
    {
        exec(QStringLiteral("INSERT INTO FACTURASAJENAS (EMPRESA, ANO, SERIE, NUMERO, TIPOPROVEEDOR, ACREPROVCODIGO, FACTURANUMERO, "
                            "FECHA, TOTAL, BASEIMPONIBLE, IVATOTAL, PAGADO, FECHAVENCIMIENTO) VALUES (1, %1, 'R', %2, '%3', %4, '%5', '%6', "
                            "%7, %7, 0, 'F', '%8')")
                 .arg(ano).arg(numero).arg(u(tipo)).arg(codigo).arg(u(suNumero)).arg(f(fecha)).arg(total).arg(f(vto)));
        exec(QStringLiteral("INSERT INTO FACRECVENCIMIENTO (EMPRESA, FACRECANO, FACRECSERIE, FACRECNUMERO, CODIGOVENCIMIENTO, "
                            "VTOTEORICO, IMPORTE) VALUES (1, %1, 'R', %2, 1, '%3', %4)")
                 .arg(ano).arg(numero).arg(f(vto)).arg(total));
    }
    // Returns a window already on screen at a fixed size. The caller need not delete it, since
    // TearDown collects top-level widgets without a parent. The wait is checked with EXPECT
    // because a fatal assertion cannot be used in a function that returns a value.
    TFrmEstadoFact* ventana()
    {
        TFrmEstadoFact* w = AbreEstadoFact(sesion);
        w->resize(1500, 500);
        w->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(w));
        return w;
    }
    // The shown row of the issued invoice `numero`, -1 when not shown.
    static int filaEmitida(widgets::GridView* g, int numero)
    {
        // The kind is compared along with the number because received invoices use 1 and 2 too.
        for (int i = 0; i < g->shownRowCount(); ++i)
            if (g->cellValue(i, "TIPOFACTURA").toInt() == 1 && g->cellValue(i, "NUMERO").toInt() == numero) return i;
        return -1;
    }

    testsupport::TestDatabase database;
    TContextoSesion sesion{database.connection(), database.connection()};
    ScriptedDialogs dialogs;
    int ano = 0;
};

TEST_F(EstadoFactColumnas, VisibleColumnsFollowTheDesignedOrderAndShowTheNewData)
{
    TFrmEstadoFact* w = ventana();
    widgets::GridView* g = w->grid();
    g->restoreDefaultLayout();  // a layout stored by the user may order them otherwise
    QHeaderView* cabecera = g->horizontalHeader();
    QStringList orden;
    // Walks the header by position on screen and maps each position to its model column, since the
    // two differ once columns are moved. The model column also serves as the field index in the
    // record set.
    for (int v = 0; v < cabecera->count(); ++v) {
        const int col = cabecera->logicalIndex(v);
        if (!g->isColumnHidden(col)) orden << w->DM().EstadoFact().fieldDef(col).name.toUpper();
    }
    EXPECT_EQ(orden, TFrmEstadoFact::ColumnasVisibles());
    // These fields stay available to the code, as TIPOFACTURA does in filaEmitida, but the grid
    // withholds them as columns. FECHALIMITEPAGO is the counterexample.
    for (const char* retenida : {"EMPRESA", "TIPOFACTURA", "IMPORTE", "USUARIOPPALVIAJES", "BANCOENTIDAD"})
        EXPECT_TRUE(g->isWithheld(u(retenida))) << retenida;
    EXPECT_FALSE(g->isWithheld("FECHALIMITEPAGO"));

    const int fila = filaEmitida(g, 1);
    ASSERT_GE(fila, 0);
    // Reads a cell as the view shows it, for the role asked; cellValue gives the value underneath.
    // The difference matters for cells drawn as an icon, a check box or a name.
    const auto celda = [&](const char* campo, int rol = Qt::DisplayRole) {
        return g->model()->index(fila, g->columnOf(u(campo))).data(rol);
    };
    // The trip shows as year and code, with code 5 padded to five digits.
    EXPECT_EQ(celda("VIAJES").toString(), QStringLiteral("%1/00005").arg(ano));
    EXPECT_EQ(g->cellValue(fila, "VIAJESREFERENCIAS").toString(), "PED-77");
    EXPECT_EQ(g->cellValue(fila, "INCIDENCIAS").toInt(), 2) << "one of its two incidents is still open";
    EXPECT_FALSE(celda("INCIDENCIAS", Qt::DecorationRole).value<QIcon>().isNull());
    EXPECT_EQ(celda("INCIDENCIAS", Qt::ToolTipRole).toString(), "Incidencias pendientes");
    EXPECT_EQ(celda("PAGADO").toString(), QString()) << "a check box, not the letter";
    EXPECT_EQ(celda("PAGADO", Qt::CheckStateRole).toInt(), int(Qt::Unchecked));
    // The invoice stores account code 7, and the cell shows that account's ENTIDAD instead.
    EXPECT_EQ(celda("CODIGOBANCO").toString(), "Caja del Puerto");
    EXPECT_EQ(g->cellValue(fila, "CONTRAPAIS").toString(), "PT");
    EXPECT_EQ(g->cellValue(fila, "CONTRAPAISNOMBRE").toString(), "Portugal");
    EXPECT_EQ(g->cellValue(fila, "FORMAPAGOTEXTO").toString(), u("Recibo a 30 días"));
    EXPECT_EQ(g->cellValue(fila, "USUARIOPPALVIAJESNOMBRE").toString(), "Amparo Soler");
    // There is one trip, so the main user and the list of users give the same name.
    EXPECT_EQ(g->cellValue(fila, "USUARIOSVIAJES").toString(), "Amparo Soler");
    EXPECT_EQ(g->cellValue(fila, "CONTACTOPRINCIPALNOMBRE").toString(), "Marta Vidal");
    EXPECT_EQ(g->cellValue(fila, "CONTACTOPRINCIPALMOVIL").toString(), "600000001");
    EXPECT_EQ(g->cellValue(fila, "CONTACTOFACTURACIONEMAIL").toString(), "facturas@huerta.es");
    EXPECT_TRUE(g->cellValue(fila, "CONTACTOPAGOSNOMBRE").isNull());
    // The limit counts from the service date of 15 February, not from the invoice date of the 1st.
    EXPECT_EQ(g->cellValue(fila, "FECHALIMITEPAGO").toDate(), QDate(ano, 2, 15).addDays(60));
    EXPECT_EQ(g->model()->headerData(g->columnOf("CONTACTOFACTURACIONTELEFONO"), Qt::Horizontal).toString(),
              u("Teléfono facturación"));

    // A received invoice has no users of trips.
    for (int i = 0; i < g->shownRowCount(); ++i)
        if (g->cellValue(i, "TIPOFACTURA").toInt() == 2) {
            EXPECT_TRUE(g->cellValue(i, "USUARIOPPALVIAJESNOMBRE").isNull());
            EXPECT_EQ(g->cellValue(i, "INCIDENCIAS").toInt(), 0);
        }
}

TEST_F(EstadoFactColumnas, IncidentsOfTheTrips)
{
    // The result is 0 without incidents, 1 when none is pending and 2 when at least one is. Nulls
    // count as zero, so (2, null) gives 1 just like (2, 0). The seeded trip, with two incidents
    // and one open, falls under (2, 1).
    const struct {
        QVariant cuenta, pendientes;
        int esperado;
    } casos[] = {{QVariant(), QVariant(), 0}, {0, 0, 0}, {2, 0, 1}, {2, QVariant(), 1}, {2, 1, 2}, {1, 1, 2}};
    for (const auto& c : casos)
        EXPECT_EQ(TDMEstadoFact::Incidencias(c.cuenta, c.pendientes), c.esperado) << c.cuenta.toString().toStdString() << "/"
                                                                                  << c.pendientes.toString().toStdString();
}

TEST_F(EstadoFactColumnas, ColoursOfRowsAndCells)
{
    // A fixed day is passed to EstiloCelda, so the cases at the edge of a date do not depend on
    // the clock.
    const QDate hoy(2025, 6, 10);
    db::RecordSet r;
    // Fields are added in the same order as the values of each case's fila; changing one order
    // means changing the other.
    for (const char* campo : {"PAGADO", "CONTRACADUCIDADCERTIFICADO", "CONTRACADUCIDADCERTIFICADOSS", "FECHALIMITEPAGO", "FECHACOBRO"})
        r.addField({u(campo), QByteArray(campo).startsWith("PAGADO") ? db::FieldType::String : db::FieldType::Date, 1});
    r.openEmpty();
    const QColor verde(153, 255, 153), rojo(255, 153, 153);
    // The paid mark colours ordinary cells only when paid invoices are listed too. A missing
    // certificate gives a red background under both filters. An expired one is bold, and red only
    // while just pending ones are listed; expiry means before today, so 9 June has expired and 10
    // June has not. A limit turns bold red when the collection date is later, as with 5 June
    // against 10 June; the same day or no collection leaves it plain.
    const struct {
        const char* nombre;
        QVariantList fila;  // PAGADO, certificate, certificate SS, limit, collection
        const char* campo;
        bool soloPendientes;
        // An empty entry is an invalid QColor, meaning that the style sets no colour there.
        QColor fondo, texto;
        bool negrita;
    } casos[] = {
        {"pagada", {"T", hoy, hoy, {}, {}}, "FACTURANUMERO", false, verde, {}, false},
        {"pendiente", {"F", hoy, hoy, {}, {}}, "FACTURANUMERO", false, rojo, {}, false},
        {"sin color con solo pendientes", {"F", hoy, hoy, {}, {}}, "FACTURANUMERO", true, {}, {}, false},
        {"sin certificado", {"T", QVariant(), hoy, {}, {}}, "CONTRACADUCIDADCERTIFICADO", true, QColor(Qt::red), {}, false},
        {"sin certificado SS", {"T", hoy, QVariant(), {}, {}}, "CONTRACADUCIDADCERTIFICADOSS", false, QColor(Qt::red), {}, false},
        {"caducado, pendientes", {"T", hoy.addDays(-1), hoy, {}, {}}, "CONTRACADUCIDADCERTIFICADO", true, {}, QColor(Qt::red), true},
        {"caducado, todas", {"T", hoy.addDays(-1), hoy, {}, {}}, "CONTRACADUCIDADCERTIFICADO", false, {}, {}, true},
        {"vigente", {"F", hoy, hoy, {}, {}}, "CONTRACADUCIDADCERTIFICADO", true, {}, {}, false},
        {"cobrada tarde", {"T", hoy, hoy, hoy.addDays(-5), hoy}, "FECHALIMITEPAGO", true, {}, QColor(Qt::red), true},
        {"cobrada a tiempo", {"T", hoy, hoy, hoy, hoy}, "FECHALIMITEPAGO", true, {}, {}, false},
        {"sin cobro", {"T", hoy, hoy, hoy.addDays(-5), {}}, "FECHALIMITEPAGO", true, {}, {}, false},
    };
    const TEstilosPrincipal estilos;
    for (const auto& c : casos) {
        // Rows pile up in the record set, so the style is asked for the last one, the row just
        // added.
        r.appendRows({c.fila}, db::RecordSet::RowStatus::Unchanged);
        const widgets::RowStyle s = TFrmEstadoFact::EstiloCelda(estilos, r, r.rowCount() - 1, u(c.campo), c.soloPendientes, hoy);
        EXPECT_EQ(s.background, c.fondo) << c.nombre;
        EXPECT_EQ(s.foreground, c.texto) << c.nombre;
        EXPECT_EQ(s.bold, c.negrita) << c.nombre;
    }

    // In the window: the expired certificate in bold red while only pending ones are listed; all
    // of them coloured by their paid mark once "Sólo pdtes." is unchecked.
    TFrmEstadoFact* w = ventana();
    widgets::GridView* g = w->grid();
    int fila = filaEmitida(g, 1);
    ASSERT_GE(fila, 0);
    EXPECT_TRUE(g->cellStyle(fila, "CONTRACADUCIDADCERTIFICADO").bold);
    EXPECT_EQ(g->cellStyle(fila, "CONTRACADUCIDADCERTIFICADO").foreground, QColor(Qt::red));
    // The window starts with only pending invoices listed, so ordinary cells have no background
    // yet.
    EXPECT_FALSE(g->cellStyle(fila, "FACTURANUMERO").background.isValid());
    w->soloPendientes->setChecked(false);
    // Unchecking the box has already read the list again, so row numbers found before it no longer
    // hold. Invoice 2 is paid and appears only now.
    fila = filaEmitida(g, 2);
    ASSERT_GE(fila, 0);
    // Asks the model rather than cellStyle, which shows that the colour also reaches what the view
    // paints.
    EXPECT_EQ(g->model()->index(fila, g->columnOf("FACTURANUMERO")).data(Qt::BackgroundRole).value<QBrush>().color(), verde);
    EXPECT_EQ(g->model()->index(fila, g->columnOf("PAGADO")).data(Qt::CheckStateRole).toInt(), int(Qt::Checked));
    EXPECT_EQ(g->cellStyle(fila, "FECHALIMITEPAGO").foreground, QColor(Qt::red)) << "collected after its payment limit";
    EXPECT_EQ(g->cellStyle(filaEmitida(g, 1), "FACTURANUMERO").background, rojo);
}

TEST_F(EstadoFactColumnas, SearchButtonOfEachKindSetsTheCode)
{
    TFrmEstadoFact* w = ventana();
    const struct {
        const char* tipo;
        int codigo;
        const char* nombre;
        // Counts cover pending due dates only: the customer has one because its other invoice is
        // paid, and the carrier has no invoices at all.
        int filas;
    } casos[] = {{"Cliente", 10, "Frutas Huerta", 1}, {"Transportista", 20, "Transportes Ruiz", 0},
                 {"Proveedor", 30, "Recambios Sur", 1}, {"Acreedor", 31, "Gestoría Puerto", 1}};
    for (const auto& c : casos) {
        // The kind is set before the button is pressed, because it decides which search window
        // opens.
        w->contraTipo->setCurrentText(u(c.tipo));
        ASSERT_TRUE(w->contraCodigo->isVisibleTo(w)) << c.tipo;
        QString ventanaVista;
        // Stands in for showing the dialog: it sets the chosen code and returns true as an
        // accepted search would. It captures locals of this pass by reference, so it must be
        // replaced before the button is pressed again in another pass.
        w->muestraBusqueda = [&](QDialog& d) {
            // The class name is kept because supplier and creditor searches both match the
            // TFrmAcreedoresBusqueda cast below, and only the actual class tells them apart.
            ventanaVista = QString::fromLatin1(d.metaObject()->className());
            if (auto* b = dynamic_cast<masterdata::TfrmClienteBusqueda*>(&d)) b->Codigo = c.codigo;
            else if (auto* b = dynamic_cast<masterdata::TfrmTransportistasBusqueda*>(&d)) b->Codigo = c.codigo;
            else if (auto* b = dynamic_cast<TFrmAcreedoresBusqueda*>(&d)) b->Codigo = c.codigo;
            return true;
        };
        emit w->contraCodigo->ButtonClick();
        // Value holds the code as text, while Text shows the name looked up for it.
        EXPECT_EQ(w->contraCodigo->Value(), QString::number(c.codigo)) << c.tipo;
        EXPECT_EQ(w->contraCodigo->Text(), u(c.nombre)) << c.tipo;
        // Only that counterparty's due dates (the list read again at once).
        widgets::GridView* g = w->grid();
        EXPECT_EQ(g->shownRowCount(), c.filas) << c.tipo;
        for (int i = 0; i < g->shownRowCount(); ++i) {
            EXPECT_EQ(g->cellValue(i, "CONTRATIPO").toString(), u(c.tipo));
            EXPECT_EQ(g->cellValue(i, "CONTRACODIGO").toInt(), c.codigo);
        }
        // QByteArray makes these comparisons go by content; two plain char pointers would be
        // compared by address.
        EXPECT_TRUE(ventanaVista.contains(u(c.tipo == QByteArray("Cliente") ? "Cliente"
                                                : c.tipo == QByteArray("Transportista") ? "Transportistas"
                                                : c.tipo == QByteArray("Proveedor")     ? "Proveedores"
                                                                                        : "Acreedores")))
            << ventanaVista.toStdString();
    }
    // A search left without a choice keeps the code.
    w->muestraBusqueda = [](QDialog&) { return false; };
    emit w->contraCodigo->ButtonClick();
    // 31 is the creditor chosen in the last case of the loop.
    EXPECT_EQ(w->contraCodigo->Value(), "31");
}

TEST_F(EstadoFactColumnas, ListingPrintsTheRowsTotalsAndFilterInWords)
{
    // The printed file can only be checked by extracting its text, so without the tool the test is
    // skipped instead of failing.
    if (!reporttest::popplerAvailable()) GTEST_SKIP() << "pdftotext no está instalado";
    QTemporaryDir carpeta;
    TFrmEstadoFact* w = ventana();
    PedidoImpresion pedido;
    pedido.destino = outPDF;
    // Both listings below write to this path, so the text of the first must be read before the
    // second is printed. The folder is removed with carpeta.
    pedido.fichero = carpeta.filePath("estado.pdf");
    // Without a model nothing is printed, and the user is told.
    EXPECT_FALSE(w->Listado(true, pedido));
    EXPECT_TRUE(dialogs.texts().join('\n').contains(u("No hay ningún modelo"))) << dialogs.texts().join('\n').toStdString();

    // Registers an active default model, which is what the refused attempt above lacked. The
    // template's path goes in as a bound value, so its characters need no quoting in the SQL.
    testsupport::exec(database.connection(),
                      u("INSERT INTO INFORMESIMPRESION (EMPRESA, CODIGO, NOMBRE, RUTA, TIPO, COPIAS, DESACTIVADO, PORDEFECTO) "
                        "VALUES (1, 1, 'Estado', :R, 45, 1, 0, 1)"),
                      {{u("R"), u(VELMORA_SOURCE_DIR "/templates/estado-facturacion.vlr")}});
    w->contraTipo->setCurrentText("Cliente");
    w->contraCodigo->SetValue("10");
    w->agrupaNIF->setChecked(true);
    w->soloPendientes->setChecked(false);
    w->RefrescaEstado();
    // The range runs from the start of the current year to the end of the next. With pending only
    // unchecked, the text does not mention that option.
    const QString filtro = u("Vencimiento desde 01/01/%1 hasta 31/12/%2; Cliente 10 y mismo NIF").arg(ano).arg(ano + 1);
    EXPECT_EQ(w->TextoFiltro(), filtro);
    ASSERT_TRUE(w->Listado(true, pedido));
    const QString texto = reporttest::pdfText(pedido.fichero);
    EXPECT_TRUE(texto.contains(filtro)) << texto.toStdString();
    EXPECT_FALSE(texto.contains(u("'Vencimiento"))) << "the text itself, no quotes";
    EXPECT_TRUE(texto.contains(u("Transportes Prueba, S.L.")));
    // Both invoices of the customer, by due date: 1/A/2 (20 Feb) before 1/A/1 (3 Mar).
    const qsizetype dos = texto.indexOf(QStringLiteral("%1/A/2").arg(ano)), uno = texto.indexOf(QStringLiteral("%1/A/1").arg(ano));
    // A number that is not in the text gives -1, and a missing 1/A/2 would then pass the order
    // check below, so both positions are checked first.
    ASSERT_GE(dos, 0);
    ASSERT_GE(uno, 0);
    EXPECT_LT(dos, uno);
    EXPECT_TRUE(texto.contains(u("Total listado (2 vencimientos)"))) << texto.toStdString();
    EXPECT_TRUE(texto.contains(u("171,00"))) << "121 + 50";

    // Every kind, pending only, in the grid's order: the received ones negative in the total.
    w->contraTipo->setCurrentIndex(0);
    w->soloPendientes->setChecked(true);
    w->RefrescaEstado();
    EXPECT_EQ(w->TextoFiltro(), u("Vencimiento desde 01/01/%1 hasta 31/12/%2; Sólo pendientes").arg(ano).arg(ano + 1));
    ASSERT_TRUE(w->Listado(false, pedido));
    const QString todos = reporttest::pdfText(pedido.fichero);
    EXPECT_TRUE(todos.contains(u("Sólo pendientes")));
    EXPECT_TRUE(todos.contains(u("G-9")));
    EXPECT_TRUE(todos.contains(u("R-4")));
    // The paid invoice 1/A/2 drops out, which leaves 1/A/1, G-9 and R-4.
    EXPECT_TRUE(todos.contains(u("Total listado (3 vencimientos)"))) << todos.toStdString();
    EXPECT_TRUE(todos.contains(u("-181,00"))) << "121 - 242 - 60";
    const qsizetype emitida = todos.indexOf(QStringLiteral("%1/A/1").arg(ano)), g9 = todos.indexOf(u("G-9"));
    EXPECT_LT(emitida, g9) << "the grid lists issued invoices first";
}

} // namespace
