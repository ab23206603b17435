// The forwarding files' and customs declarations' searches and the forwarding listing options.
#include "logistics/ui/VentanasTransitario.h"
#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateEdit>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include "base/Excepciones.h"
#include "base/UtilidadesFormato.h"
#include "core/ContextoSesion.h"
#include "core/DModPrincipal.h"
#include "core/Empresa.h"
#include "core/IDialogs.h"
#include "core/Mensajes.h"
#include "db/Error.h"
#include "output/ImpresionModelo.h"
#include "db/Query.h"
#include "db/RenumberingInsert.h"
#include "db/Transaction.h"
#include "logistics/ui/AyudasTransitario.h"
#include "logistics/ui/TransitarioFacturar.h"
#include "masterdata/Clientes.h"
#include "masterdata/ui/BusquedaDirectorioVentana.h"
#include "masterdata/ui/VentanasClientes.h"
#include "sales/DModFacturas.h"
#include "widgets/FieldBinder.h"
#include "widgets/GridView.h"
#include "widgets/StoredGridLayouts.h"
#include "widgets/VelEditComboButton.h"
#include "widgets/WindowRegistry.h"
#include "base/Reloj.h"
#include "widgets/DateBox.h"

namespace logistics {

using namespace transitario;

// ---- searches and listings ----

namespace {

// Gives the dialog a vertical layout with an empty criteria grid at its top. The column is
// returned so the caller can add its button and results below, and the grid comes back through
// `rejillaCriterios`. The layout is installed on `d` itself, so call this once per dialog.
QVBoxLayout* ponCriterios(QDialog* d, QGridLayout*& rejillaCriterios)
{
    auto* l = new QVBoxLayout(d);
    rejillaCriterios = new QGridLayout;
    l->addLayout(rejillaCriterios);
    return l;
}

// Places criterion `n`, counted from 0, two to a row: n / 2 is the row and n % 2 the half, each
// half being a caption column and an editor column. Criterion 5 falls in row 2, its caption in
// column 2 and its editor in column 3. Two criteria with the same number would overlap.
void criterio(QGridLayout* g, int n, const QString& etiqueta, QWidget* editor)
{
    g->addWidget(new QLabel(etiqueta, editor->parentWidget()), n / 2, (n % 2) * 2);
    g->addWidget(editor, n / 2, (n % 2) * 2 + 1);
}

// Runs `consulta` in a record set that may still hold an earlier result: it is closed first, then
// given the new statement and its parameters by name, and opened last. The set is left open, which
// is how both searches tell a first run from a repeated one.
void abreConsulta(db::RecordSet& r, db::Connection& c, const TConsulta& consulta)
{
    r.close();
    r.setSelectSql(consulta.sql);
    for (auto it = consulta.parametros.cbegin(); it != consulta.parametros.cend(); ++it) r.setParam(it.key(), it.value());
    r.open(c);
}

} // namespace

// Only builds the criteria, the button and an empty grid; no search runs until "Buscar" is
// pressed. The session is kept by pointer and used again on each search, so it must outlive the
// dialog.
TfrmTransitarioBusqueda::TfrmTransitarioBusqueda(TContextoSesion& sesion, QWidget* parent) : QDialog(parent), sesion_(&sesion)
{
    setObjectName(QStringLiteral("frmTransitarioBusqueda"));
    setWindowTitle(QStringLiteral("Búsqueda de transitarios"));
    QGridLayout* g = nullptr;
    QVBoxLayout* l = ponCriterios(this, g);
    ano = linea(this, QStringLiteral("edAno"), 4);
    codigo = linea(this, QStringLiteral("edCodigo"));
    usarFecha = new QCheckBox(QStringLiteral("Fecha"), this);
    usarFecha->setObjectName(QStringLiteral("chkFecha"));
    fecha = new widgets::DateBox(reloj::hoy(), this);
    cliente = busqueda(this, QStringLiteral("VelEditCBBCliente"), sesion, Buscador::Clientes, clientes_);
    naviera = linea(this, QStringLiteral("edNaviera"));
    destino = linea(this, QStringLiteral("edDestino"));
    buque = linea(this, QStringLiteral("edBuque"));
    matricula = linea(this, QStringLiteral("edMatricula"));
    contenedor = linea(this, QStringLiteral("edContenedor"));
    chasis = linea(this, QStringLiteral("edChasis"));
    criterio(g, 0, QStringLiteral("Año"), ano);
    criterio(g, 1, QStringLiteral("Codigo"), codigo);
    // The check box stands where criterion 2 would have its caption (row 1, columns 0 and 1),
    // which is why the numbering below jumps from 1 to 3.
    g->addWidget(usarFecha, 1, 0);
    g->addWidget(fecha, 1, 1);
    criterio(g, 3, QStringLiteral("Cliente"), cliente);
    criterio(g, 4, QStringLiteral("Naviera"), naviera);
    criterio(g, 5, QStringLiteral("Destino"), destino);
    criterio(g, 6, QStringLiteral("Buque"), buque);
    criterio(g, 7, QStringLiteral("Matricula"), matricula);
    criterio(g, 8, QStringLiteral("Contenedor"), contenedor);
    criterio(g, 9, QStringLiteral("Chasis"), chasis);
    auto* b = new QPushButton(QStringLiteral("Buscar"), this);
    b->setObjectName(QStringLiteral("btnBuscar"));
    l->addWidget(b, 0, Qt::AlignRight);
    rejilla = new widgets::GridView(this);
    rejilla->setObjectName(QStringLiteral("cxGrid"));
    l->addWidget(rejilla, 1);
    connect(b, &QPushButton::clicked, this, &TfrmTransitarioBusqueda::Buscar);
    // The clicked index is dropped: `Elegir` takes the record set's current row instead.
    connect(rejilla, &QAbstractItemView::doubleClicked, this, &TfrmTransitarioBusqueda::Elegir);
    resize(900, 560);
}

// Copies the editors into the criteria and runs the query over the same record set each time, so
// the grid is attached and set up only after the first search. Errors from the database are not
// caught here.
void TfrmTransitarioBusqueda::Buscar()
{
    TBusquedaTransitario b;
    b.Ano = ano->text();
    // Empty or non-numeric text becomes 0, so "12a" searches with the same code as an empty box.
    b.Codigo = codigo->text().toInt();
    // The date box always shows a date, today at first, so the check box alone decides whether it
    // counts; unchecked, `b.Fecha` keeps its default.
    if (usarFecha->isChecked()) b.Fecha = fecha->date();
    b.Cliente = codigoDe(cliente);
    b.Naviera = naviera->text();
    b.Destino = destino->text();
    b.Buque = buque->text();
    b.Matricula = matricula->text();
    b.Contenedor = contenedor->text();
    b.Chasis = chasis->text();
    // Has to be read before `abreConsulta`, which leaves the set open; read afterwards it would be
    // false even on the first search.
    const bool primera = !resultado_.isOpen();
    abreConsulta(resultado_, sesion_->Conexion(), ConsultaBusquedaTransitario(sesion_->EmpresaCodigo(), sesion_->EmpresaClientesEmpresa(), b));
    if (primera) {
        rejilla->setRecords(&resultado_);
        // Columns are looked up by field name once the grid has its records, and a name the result
        // lacks is skipped. Hiding them before `restore` makes it part of the designed layout,
        // over which the user's own is then applied.
        for (const char* oculto : {"TOTALEXENTO", "TOTALNOEXENTO", "BL"})
            if (const int c = rejilla->columnOf(QString::fromLatin1(oculto)); c >= 0) rejilla->setColumnHidden(c, true);
        // The layout as designed is kept for "Volver a configuración por defecto"; then the user's.
        capas_ = std::make_unique<widgets::StoredGridLayouts>();
        capas_->restore({rejilla});
    }
}

// Defined here because the header only forward-declares `StoredGridLayouts`, and the `unique_ptr`
// needs the complete type to delete it.
TfrmTransitarioBusqueda::~TfrmTransitarioBusqueda() = default;

// Accepting and rejecting a QDialog both end here, so the layout is saved whichever way the dialog
// closes. `capas_` is null until a first search has succeeded; closing before that leaves the
// stored layout alone.
void TfrmTransitarioBusqueda::done(int r)
{
    if (capas_) capas_->save();
    QDialog::done(r);
}

// Leaves the chosen file's key in `Ano` and `Codigo` for the caller to read after the dialog is
// accepted. Without a current row nothing changes and the dialog stays open; if it is then
// cancelled, both still hold -1.
void TfrmTransitarioBusqueda::Elegir()
{
    if (!resultado_.isOpen() || resultado_.currentRow() < 0) return;
    Ano = resultado_.value(QStringLiteral("ANO")).toString();
    Codigo = resultado_.value(QStringLiteral("CODIGO")).toInt();
    accept();
}

TfrmDuasBuscar::TfrmDuasBuscar(TContextoSesion& sesion, QWidget* parent) : QDialog(parent), sesion_(&sesion)
{
    setObjectName(QStringLiteral("frmDuasBuscar"));
    setWindowTitle(QStringLiteral("Buscar Duas"));
    QGridLayout* g = nullptr;
    QVBoxLayout* l = ponCriterios(this, g);
    ano = linea(this, QStringLiteral("edAno"), 4);
    codigo = linea(this, QStringLiteral("edCodigo"));
    usarFecha = new QCheckBox(QStringLiteral("Fecha"), this);
    fecha = new widgets::DateBox(reloj::hoy(), this);
    // Lookups only: the search offers no button of its own for them.
    cliente = seleccion(this, QStringLiteral("VelEditCBBCliente"), sesion, QStringLiteral("CLIENTES"),
                        sesion.EmpresaClientesEmpresa(), clientes_);
    // Exporters are looked up under the session's own company, while customers above go by the
    // company that holds the customers; the two codes are not interchangeable.
    exportador = seleccion(this, QStringLiteral("VelEditCBBExportador"), sesion, QStringLiteral("EXPORTADORES"),
                           sesion.EmpresaCodigo(), exportadores_);
    cliente->Boton()->hide();
    exportador->Boton()->hide();
    destinatario = linea(this, QStringLiteral("edDestinatario"));
    contenedor = linea(this, QStringLiteral("edContenedor"));
    buque = linea(this, QStringLiteral("edBuque"));
    naviera = linea(this, QStringLiteral("edNaviera"));
    dua = linea(this, QStringLiteral("edDua"));
    criterio(g, 0, QStringLiteral("Año"), ano);
    criterio(g, 1, QStringLiteral("Codigo"), codigo);
    g->addWidget(usarFecha, 1, 0);
    g->addWidget(fecha, 1, 1);
    criterio(g, 3, QStringLiteral("Cliente"), cliente);
    criterio(g, 4, QStringLiteral("Destinatario"), destinatario);
    criterio(g, 5, QStringLiteral("Exportador"), exportador);
    criterio(g, 6, QStringLiteral("Contenedor"), contenedor);
    criterio(g, 7, QStringLiteral("Buque"), buque);
    criterio(g, 8, QStringLiteral("Naviera"), naviera);
    criterio(g, 9, QStringLiteral("Dua"), dua);
    auto* b = new QPushButton(QStringLiteral("Buscar"), this);
    l->addWidget(b, 0, Qt::AlignRight);
    rejilla = new widgets::GridView(this);
    rejilla->setObjectName(QStringLiteral("cxGrid"));
    l->addWidget(rejilla, 1);
    connect(b, &QPushButton::clicked, this, &TfrmDuasBuscar::Buscar);
    connect(rejilla, &QAbstractItemView::doubleClicked, this, &TfrmDuasBuscar::Elegir);
    resize(900, 560);
}

// Works as the forwarding search does, but hides no columns and stores no grid layout, so the
// first run only attaches the records.
void TfrmDuasBuscar::Buscar()
{
    TBusquedaDua b;
    b.Ano = ano->text();
    b.Codigo = codigo->text().toInt();
    if (usarFecha->isChecked()) b.Fecha = fecha->date();
    b.Cliente = codigoDe(cliente);
    b.Exportador = codigoDe(exportador);
    b.Destinatario = destinatario->text();
    b.Contenedor = contenedor->text();
    b.Buque = buque->text();
    b.Naviera = naviera->text();
    b.Dua = dua->text();
    const bool primera = !resultado_.isOpen();
    abreConsulta(resultado_, sesion_->Conexion(), ConsultaBusquedaDuas(sesion_->EmpresaCodigo(), b));
    if (primera) rejilla->setRecords(&resultado_);
}

// Same contract as in the forwarding search: the key is set only from a current row, just before
// accepting.
void TfrmDuasBuscar::Elegir()
{
    if (!resultado_.isOpen() || resultado_.currentRow() < 0) return;
    Ano = resultado_.value(QStringLiteral("ANO")).toString();
    Codigo = resultado_.value(QStringLiteral("CODIGO")).toInt();
    accept();
}

TfrmTransitarioOpcionesListado::TfrmTransitarioOpcionesListado(TContextoSesion& sesion, QWidget* parent)
    : QDialog(parent), sesion_(&sesion), dm_(sesion.Conexion(), sesion.Empresa())
{
    setObjectName(QStringLiteral("frmTransitarioOpcionesListado"));
    setWindowTitle(QStringLiteral("Opciones de listados de transitarios"));
    auto* f = new QFormLayout(this);
    tipo = new QComboBox(this);
    tipo->setObjectName(QStringLiteral("cbTipo"));
    // Both the order and the texts matter: index 0 is taken as the customer filter here and in
    // `Aceptar`, and the text itself is passed to the listings module as the filter type.
    tipo->addItems({QStringLiteral("Cliente"), QStringLiteral("Intermediario")});
    cliente = busqueda(this, QStringLiteral("VelEditCBBCliente"), sesion, Buscador::Clientes, clientes_);
    intermediario = busqueda(this, QStringLiteral("VelEditCBBIntermediario"), sesion, Buscador::Intermediarios, intermediarios_);
    // The period starts as the current year to date: opened on 15 March, it runs from 1 January to
    // 15 March.
    desde = new widgets::DateBox(QDate(reloj::hoy().year(), 1, 1), this);
    hasta = new widgets::DateBox(reloj::hoy(), this);
    modelo = new QComboBox(this);
    modelo->setObjectName(QStringLiteral("cbModelo"));
    {
        // The block ends the query and its transaction as soon as the models are read, so neither
        // stays open while the dialog is on screen.
        db::Transaction t(sesion.Conexion(), db::Isolation::ReadCommitted);
        // Offers the company's models of this report type that are not disabled, by name. Each
        // item carries its CODIGO as data, which `Aceptar` reads back.
        db::Query q(t, QStringLiteral("SELECT CODIGO, NOMBRE FROM INFORMESIMPRESION WHERE EMPRESA = :EMPRESA AND TIPO = :TIPO "
                                      "AND DESACTIVADO = 0 ORDER BY NOMBRE"));
        q.bind(QStringLiteral("EMPRESA"), sesion.EmpresaCodigo()).bind(QStringLiteral("TIPO"), kTipoInformeTransitario);
        q.execute();
        while (q.next()) modelo->addItem(q["NOMBRE"].asString(), q["CODIGO"].asInt());
        t.commit();
    }
    f->addRow(QStringLiteral("Seleccione tipo de filtrado"), tipo);
    f->addRow(QStringLiteral("Cliente"), cliente);
    f->addRow(QStringLiteral("Intermediario"), intermediario);
    f->addRow(QStringLiteral("Desde"), desde);
    f->addRow(QStringLiteral("Hasta"), hasta);
    f->addRow(QStringLiteral("Listado"), modelo);
    // Shows only the row of the chosen filter, caption included. The hidden box keeps its
    // selection, but `Aceptar` reads just the visible one.
    const auto muestraTipo = [this, f] {
        const bool porCliente = tipo->currentIndex() == 0;
        f->setRowVisible(cliente, porCliente);
        f->setRowVisible(intermediario, !porCliente);
    };
    connect(tipo, &QComboBox::currentIndexChanged, this, muestraTipo);
    // Needed once by hand: the combo already took its first index before the connection was made,
    // so no signal would hide the other row.
    muestraTipo();
    QPushButton* a = nullptr;
    f->addRow(botonesDialogo(this, &a));
    a->setText(QStringLiteral("&Aceptar"));
    // Closes only when something was printed; otherwise the options stay as typed for another try.
    connect(a, &QPushButton::clicked, this, [this] {
        if (Aceptar()) accept();
    });
}

// Composes the listing's query from the type, the period and the code in the visible box, then
// prints it with the chosen model. The query has to be composed before `Imprime`. Exceptions from
// either step become a message and a false result.
bool TfrmTransitarioOpcionesListado::Aceptar()
{
    const bool porCliente = tipo->currentIndex() == 0;
    widgets::TVelEditComboButton* caja = porCliente ? cliente : intermediario;
    const QString descripcion = TDMTransitarioListados::Descripcion(tipo->currentText(), desde->date(), hasta->date(), caja->Text());
    try {
        dm_.ComponConsultaListadoTransitario(tipo->currentText(), desde->date(), hasta->date(), codigoDe(caja));
        PedidoImpresion pedido;
        // With no model in the list `currentData` is invalid and this gives 0.
        pedido.modelo = modelo->currentData().toInt();
        // A false from `Imprime` is passed on without a message from here.
        return dm_.Imprime(pedido, descripcion);
    } catch (const EVelmora& e) {
        // This type is told as a warning about the data entered, the other two as errors. The
        // `std::exception` handler has to stay last, since it would also take any more specific
        // type derived from it.
        MensajeAviso(QStringLiteral("No se puede generar el listado con los datos indicados:\r\n") + e.message(), true);
    } catch (const db::Error& e) {
        MensajeError(QStringLiteral("Ha ocurrido un error generando el listado:\r\n") + textoError(e), true);
    } catch (const std::exception& e) {
        MensajeError(QStringLiteral("Ha ocurrido un error generando el listado:\r\n") + QString::fromUtf8(e.what()), true);
    }
    return false;
}

} // namespace logistics
