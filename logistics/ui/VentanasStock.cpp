/*
 * Shows logistics packages and daily customer summaries in one tabbed window, and goods-in lines
 * with stock pending in a second, view-only list. Both windows bind SQL record sets to grids, and
 * the filter controls act by changing query parameters and running the query again. The package
 * grid has two modes sharing one query: the entry-date range, and a single package located by the
 * search. Creating and editing happen in a separate file window, whose save signal comes back here
 * to refresh the list. The summaries are read from a stored table, which is rewritten on request
 * before being shown.
 */
#include "logistics/ui/VentanasStock.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDateEdit>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QToolBar>
#include <QVBoxLayout>

#include "core/ContextoSesion.h"
#include "core/DModCatalogo.h"
#include "core/Empresa.h"
#include "core/IDialogs.h"
#include "core/Mensajes.h"
#include "db/Error.h"
#include "logistics/Logistica.h"
#include "logistics/ui/BusquedaLogistica.h"
#include "logistics/ui/VentanaLogistica.h"
#include "widgets/GridView.h"
#include "widgets/StoredGridLayouts.h"
#include "widgets/VelEditComboButton.h"
#include "widgets/WindowRegistry.h"
#include "base/Reloj.h"
#include "widgets/DateBox.h"

namespace logistics {

namespace {

// Gives the company whose customer table is read: the configured one when positive, otherwise the
// session's own. With own company 7, a setting of 3 gives 3 and a setting of 0 gives 7.
int empresaClientes(const TAjustesEmpresa& a) { return a.EmpresaClientesEmpresa > 0 ? a.EmpresaClientesEmpresa : a.EmpresaCodigo; }

} // namespace

// Builds both tabs, loading the packages at once but leaving the summaries closed until a customer
// is given. The session is kept as a pointer, so it must outlive the window. The summary dates
// default to the whole current month: the end is the first day plus a month minus a day, so 1
// February 2024 goes to 1 March and back to 29 February.
TfrmLogisticaPrincipal::TfrmLogisticaPrincipal(TContextoSesion& sesion, QWidget* parent)
    : widgets::ListWindow(parent),
      paginas(new QTabWidget(this)),
      filtrarFecha(new QCheckBox(QStringLiteral("Filtrar Fecha de Entrada"), this)),
      desde(new widgets::DateBox(reloj::hoy().addDays(-5), this)),
      hasta(new widgets::DateBox(reloj::hoy(), this)),
      clienteResumen(new widgets::TVelEditComboButton(this)),
      resumenDesde(new widgets::DateBox(QDate(reloj::hoy().year(), reloj::hoy().month(), 1), this)),
      resumenHasta(new widgets::DateBox(QDate(reloj::hoy().year(), reloj::hoy().month(), 1).addMonths(1).addDays(-1), this)),
      recalcular(new QPushButton(QStringLiteral("Recalcular Resumenes"), this)),
      resumenes(new widgets::GridView(this)),
      buscar(new QAction(QStringLiteral("&Buscar"), this)),
      listado(new QAction(QStringLiteral("&Listado"), this)),
      sesion_(&sesion),
      layoutsResumen_(std::make_unique<widgets::StoredGridLayouts>())
{
    setObjectName(QStringLiteral("frmLogisticaPrincipal"));
    setWindowTitle(QStringLiteral("Logistica"));
    // Buscar calls this without testing it, and an empty std::function throws when called, so it
    // needs a value from the start.
    ejecutaBusqueda = [](TfrmLogisticaBuscar& b) { return b.exec(); };
    filtrarFecha->setObjectName(QStringLiteral("chkFiltrarFecha"));
    // Ticked before toggled is connected further down, so this does not run the query an extra
    // time.
    filtrarFecha->setChecked(true);
    for (QDateEdit* d : {desde, hasta, resumenDesde, resumenHasta}) d->setCalendarPopup(true);
    buscar->setObjectName(QStringLiteral("actBuscar"));
    listado->setObjectName(QStringLiteral("actListado"));
    toolBar()->addAction(buscar);
    toolBar()->addAction(listado);

    // Null parameters switch conditions off: null dates widen the range to years 1 to 9999, and a
    // null or zero SOLOCODIGO lets every package of the range through. With SOLOCODIGO 15, the
    // year, code and line must all match, leaving one package. The joins to customers and
    // warehouses are LEFT joins, so a package with an unknown customer still appears, with an
    // empty name.
    bultos_.setSelectSql(QStringLiteral(
        "SELECT L.ANO, L.CODIGO, LB.LINEA, LB.REFCLIENTE, L.FECHAENTRADA, L.HORAENTRADA, L.FECHASALIDA, L.HORASALIDA, "
        "CAST(LB.ALMACEN || '-' || COALESCE(LB.SECTOR, '') || COALESCE(LB.CALLE, '') || COALESCE(LB.ESTANTERIA, '') || "
        "COALESCE(LB.FILA, '') AS VARCHAR(52)) AS UBICACION, LB.DESCRIPCION, L.CLIENTE, LB.FORMATO, "
        "COALESCE(C.NOMBRE, '') AS NOMCLIENTE, LB.CANTIDAD, LB.IMPORTE, LB.VOLUMEN, LB.PESO, "
        "COALESCE(A.NOMBRE, '') AS NOMALMACEN, LB.SECTOR, LB.CALLE, LB.ESTANTERIA, LB.FILA, LB.ALBARAN "
        "FROM LOGISTICABULTOS LB LEFT JOIN LOGISTICA L ON L.EMPRESA = LB.EMPRESA AND L.ANO = LB.ANO AND L.CODIGO = LB.CODIGO "
        "LEFT JOIN CLIENTES C ON C.EMPRESA = :EMPRESACLIENTES AND C.CODIGO = L.CLIENTE "
        "LEFT JOIN ALMACENES A ON A.EMPRESA = LB.EMPRESA AND A.CODIGO = LB.ALMACEN "
        "WHERE LB.EMPRESA = :EMPRESA AND CAST(L.FECHAENTRADA AS DATE) BETWEEN COALESCE(:FECHADESDE, CAST('0001-01-01' AS DATE)) "
        "AND COALESCE(:FECHAHASTA, CAST('9999-12-31' AS DATE)) AND (COALESCE(:SOLOCODIGO, 0) = 0 OR "
        "(LB.ANO = :SOLOANO AND LB.CODIGO = :SOLOCODIGO AND LB.LINEA = :SOLOLINEA)) ORDER BY L.CODIGO, LB.LINEA"));
    // Packages belong to the session's company while customer names may come from another, hence
    // two parameters. They are set once here; RefrescarRejilla changes just the date and SOLO
    // ones.
    bultos_.setParam(QStringLiteral("EMPRESA"), sesion.EmpresaCodigo());
    bultos_.setParam(QStringLiteral("EMPRESACLIENTES"), empresaClientes(sesion.Empresa()));
    // Must run before setRecords: while the window has no records this call opens the set, and
    // afterwards the same method takes its refresh branch.
    RefrescarRejilla();
    const struct { const char* campo; const char* titulo; } titulos[] = {
        {"ANO", "Año"}, {"CODIGO", "Codigo"}, {"REFCLIENTE", "Ref. Cliente"}, {"FECHAENTRADA", "Fecha Entrada"},
        {"HORAENTRADA", "Hora Entrada"}, {"FECHASALIDA", "Fecha Salida"}, {"HORASALIDA", "Hora Salida"},
        {"DESCRIPCION", "Descripción"}, {"CLIENTE", "Cod Cliente"}, {"NOMCLIENTE", "Nombre Cliente"},
        {"CANTIDAD", "Cantidad"}, {"IMPORTE", "Importe"}, {"VOLUMEN", "Volumen"}, {"PESO", "Peso"},
        {"NOMALMACEN", "Almacen"}, {"SECTOR", "Sector"}, {"CALLE", "Calle"}, {"ESTANTERIA", "Estanteria"},
        {"FILA", "Fila"}, {"ALBARAN", "Albaran"}, {"UBICACION", "Ubicación"}, {"FORMATO", "Formato"}};
    for (const auto& t : titulos) bultos_.setLabel(QString::fromUtf8(t.campo), QString::fromUtf8(t.titulo));
    // These three names are the row key. Buscar and conectaFichero build their maps with the same
    // names, so a change here has to be made there too.
    setRecords(&bultos_, {QStringLiteral("ANO"), QStringLiteral("CODIGO"), QStringLiteral("LINEA")});
    // LINEA is hidden but must stay in the query, being part of the row key. Columns are looked up
    // by field name, which needs the records already bound.
    for (const char* oculto : {"LINEA", "HORAENTRADA", "HORASALIDA"})
        grid()->setColumnHidden(grid()->columnOf(QString::fromUtf8(oculto)), true);
    grid()->setFooter({{QStringLiteral("CODIGO"), widgets::FooterSummary::Kind::Count, {}, 0},
                       {QStringLiteral("PESO"), widgets::FooterSummary::Kind::Sum, {}, 0}});

    // Tab "Entradas / Bultos": the packages with the entry-date filter below them.
    auto* vertical = static_cast<QVBoxLayout*>(layout());
    // Moves the grid that the base window placed in its own layout into the first tab. grid()
    // still returns the same widget, so the base window's handling of it goes on working. The cast
    // above relies on the base layout being a QVBoxLayout.
    vertical->removeWidget(grid());
    vertical->addWidget(paginas, 1);
    auto* paginaBultos = new QWidget(paginas);
    auto* lb = new QVBoxLayout(paginaBultos);
    lb->setContentsMargins(0, 0, 0, 0);
    grid()->setParent(paginaBultos);
    lb->addWidget(grid(), 1);
    auto* filtros = new QHBoxLayout;
    filtros->addWidget(filtrarFecha);
    filtros->addWidget(desde);
    filtros->addWidget(hasta);
    auto* refrescarBultos = new QPushButton(QStringLiteral("Refrescar"), paginaBultos);
    auto* exportaBultos = new QPushButton(QStringLiteral("Exporta a Excel"), paginaBultos);
    filtros->addWidget(refrescarBultos);
    filtros->addWidget(exportaBultos);
    filtros->addStretch(1);
    lb->addLayout(filtros);
    paginas->addTab(paginaBultos, QStringLiteral("Entradas / Bultos"));

    // Tab "Resumenes diarios": the daily summaries of one customer.
    auto* paginaResumen = new QWidget(paginas);
    auto* lr = new QVBoxLayout(paginaResumen);
    lr->setContentsMargins(0, 0, 0, 0);
    resumenes->setObjectName(QStringLiteral("cxGridResumen"));
    resumenes->setParent(paginaResumen);
    resumenes->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lr->addWidget(resumenes, 1);
    auto* controles = new QHBoxLayout;
    clienteResumen->setObjectName(QStringLiteral("vecClienteResumen"));
    clienteResumen->SetIncrementalSearch(true);
    // The lookup receives a bare pointer to this set, so it is held by the window and not by a
    // local variable.
    clientes_ = std::make_unique<db::RecordSet>();
    clientes_->setSelectSql(QStringLiteral("SELECT CODIGO, NOMBRE FROM CLIENTES WHERE EMPRESA = :EMPRESA ORDER BY NOMBRE"));
    clientes_->setParam(QStringLiteral("EMPRESA"), empresaClientes(sesion.Empresa()));
    clientes_->open(sesion.Conexion());
    clienteResumen->SetLookup(clientes_.get(), QStringLiteral("CODIGO"), QStringLiteral("NOMBRE"));
    controles->addWidget(new QLabel(QStringLiteral("Cliente"), paginaResumen));
    controles->addWidget(clienteResumen, 1);
    controles->addWidget(new QLabel(QStringLiteral("Ver desde"), paginaResumen));
    controles->addWidget(resumenDesde);
    controles->addWidget(new QLabel(QStringLiteral("hasta"), paginaResumen));
    controles->addWidget(resumenHasta);
    recalcular->setObjectName(QStringLiteral("btnRecalcular"));
    controles->addWidget(recalcular);
    auto* exportaResumen = new QPushButton(QStringLiteral("Exporta a Excel"), paginaResumen);
    controles->addWidget(exportaResumen);
    lr->addLayout(controles);
    paginas->addTab(paginaResumen, QStringLiteral("Resumenes diarios"));

    // Prepared but not opened: customer and dates are filled in by RefrescarRejillaResumen, which
    // opens it at the first valid customer.
    resumen_.setSelectSql(QStringLiteral(
        "SELECT FECHA, BOBINASSTOCK, BOBINASENTRADA, BOBINASSALIDA, PESOSTOCK, PESOENTRADA, PESOSALIDA, CLIENTE "
        "FROM LOGISTICARESUMENDIARIO WHERE EMPRESA = :EMPRESA AND CLIENTE = :CLIENTE AND FECHA BETWEEN :DESDE AND :HASTA "
        "ORDER BY FECHA"));
    resumen_.setParam(QStringLiteral("EMPRESA"), sesion.EmpresaCodigo());

    // Connected after the first load, so building the window does not trigger these refreshes.
    // editingFinished fires on Enter or on losing focus, not at each key, which avoids a query per
    // digit typed.
    const auto refresca = [this] { RefrescarRejilla(); };
    connect(filtrarFecha, &QCheckBox::toggled, this, refresca);
    connect(desde, &QDateEdit::editingFinished, this, refresca);
    connect(hasta, &QDateEdit::editingFinished, this, refresca);
    connect(refrescarBultos, &QPushButton::clicked, this, refresca);
    connect(exportaBultos, &QPushButton::clicked, this, [this] { grid()->exportToExcel(sesion_->Empresa().RDPRutaInicialGestor, QStringLiteral("Bultos")); });
    const auto refrescaResumen = [this] { RefrescarRejillaResumen(); };
    connect(clienteResumen, &widgets::TVelEditComboButton::Exited, this, refrescaResumen);
    connect(resumenDesde, &QDateEdit::editingFinished, this, refrescaResumen);
    connect(resumenHasta, &QDateEdit::editingFinished, this, refrescaResumen);
    connect(recalcular, &QPushButton::clicked, this, &TfrmLogisticaPrincipal::RecalcularResumenes);
    connect(exportaResumen, &QPushButton::clicked, this, [this] {
        // Until a customer has been given the summary set is closed and the grid has no records,
        // so the button does nothing.
        if (resumen_.isOpen()) resumenes->exportToExcel(sesion_->Empresa().RDPRutaInicialGestor, QStringLiteral("Resumenes"));
    });
    connect(buscar, &QAction::triggered, this, &TfrmLogisticaPrincipal::Buscar);
    connect(listado, &QAction::triggered, this, &TfrmLogisticaPrincipal::Listado);
}

// Defined here because the header merely declares StoredGridLayouts, and unique_ptr needs the
// complete type to delete it.
TfrmLogisticaPrincipal::~TfrmLogisticaPrincipal() = default;

// Passes the two dates when the filter is ticked and nulls when it is not. On 10 May with the
// default dates, the range is 5 to 10 May, both included.
void TfrmLogisticaPrincipal::RefrescarRejilla()
{
    const bool filtra = filtrarFecha->isChecked();
    bultos_.setParam(QStringLiteral("FECHADESDE"), filtra ? QVariant(desde->date()) : QVariant());
    bultos_.setParam(QStringLiteral("FECHAHASTA"), filtra ? QVariant(hasta->date()) : QVariant());
    // Leaves the single-package mode set by Buscar. A plain refresh(), as after a save or a
    // deletion, does not touch these parameters, so the grid stays on that package until this
    // method runs.
    for (const char* p : {"SOLOANO", "SOLOCODIGO", "SOLOLINEA"}) bultos_.setParam(QString::fromUtf8(p), QVariant());
    if (!records()) bultos_.open(sesion_->Conexion());
    else refresh();
}

// Trims the value and converts it whole: " 42 " gives 42, while "12a" and an empty text warn and
// return false. On failure toInt leaves cliente at 0, so callers must test the result before using
// it.
bool TfrmLogisticaPrincipal::clienteDelResumen(int& cliente)
{
    clienteResumen->UpdateRecord();
    bool ok = false;
    cliente = clienteResumen->Value().trimmed().toInt(&ok);
    if (!ok) MensajeAviso(QStringLiteral("El cliente no es un código válido."), true);
    return ok;
}

// Validates the customer, sets the parameters and then opens or refreshes according to the state
// of the grid and the set. With an invalid customer it returns before touching the parameters, so
// the previous summaries remain on screen.
void TfrmLogisticaPrincipal::RefrescarRejillaResumen()
{
    // Leaving the customer box empty before any summary has been shown is normal and gives no
    // warning. Once the set is open, an empty customer goes on to the check below and is reported.
    if (clienteResumen->Value().trimmed().isEmpty() && !resumen_.isOpen()) return;
    int cliente = 0;
    if (!clienteDelResumen(cliente)) return;
    resumen_.setParam(QStringLiteral("CLIENTE"), cliente);
    resumen_.setParam(QStringLiteral("DESDE"), resumenDesde->date());
    resumen_.setParam(QStringLiteral("HASTA"), resumenHasta->date());
    // First use: the set is opened before being bound, and the hidden column and footer are set up
    // once, since later calls find records in the grid.
    if (!resumenes->records()) {
        resumen_.open(sesion_->Conexion());
        resumenes->setKeyFields({QStringLiteral("FECHA")});
        resumenes->setRecords(&resumen_);
        resumenes->setColumnHidden(resumenes->columnOf(QStringLiteral("CLIENTE")), true);
        using F = widgets::FooterSummary;
        // Stock is a level per day, so adding days together would mean nothing and it is averaged;
        // entries and departures are movements and are summed. Stocks of 10, 12 and 14 show 12,
        // while entries of 3, 0 and 2 show 5.
        resumenes->setFooter({{QStringLiteral("PESOSTOCK"), F::Kind::Average, QStringLiteral("Med Peso: "), 2},
                              {QStringLiteral("PESOSALIDA"), F::Kind::Sum, {}, 0},
                              {QStringLiteral("PESOENTRADA"), F::Kind::Sum, {}, 0},
                              {QStringLiteral("BOBINASSALIDA"), F::Kind::Sum, {}, 0},
                              {QStringLiteral("BOBINASENTRADA"), F::Kind::Sum, {}, 0},
                              {QStringLiteral("BOBINASSTOCK"), F::Kind::Average, QStringLiteral("Med Bobinas: "), 2}});
    } else if (!resumen_.isOpen()) {
        // The grid is already bound but its set has been closed, so opening it again is enough.
        resumen_.open(sesion_->Conexion());
    } else {
        resumenes->refreshKeepingPlace();
    }
}

// Has the logistics module rewrite the summaries for the customer and dates, then reloads both
// tabs. An invalid customer stops it before anything is written.
void TfrmLogisticaPrincipal::RecalcularResumenes()
{
    int cliente = 0;
    if (!clienteDelResumen(cliente)) return;
    // Override cursors stack, so this one needs exactly one restore on each way out. The error
    // path restores before showing the message, so the user does not get a wait cursor over it.
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        // Built inside the try so that a database error from its construction is reported like one
        // from the calculation.
        TDMLogistica dm(sesion_->Conexion(), sesion_->Empresa());
        dm.RefrescaStockEntreFechas(cliente, resumenDesde->date(), resumenHasta->date());
    } catch (const db::Error& e) {
        QGuiApplication::restoreOverrideCursor();
        MensajeError(QStringLiteral("Ha ocurrido un error:\r\n") + TextoErrorBaseDatos(e), true);
        return;
    }
    QGuiApplication::restoreOverrideCursor();
    // The current key is passed so the package grid can return to the same row after reloading.
    refresh(currentKey());
    RefrescarRejillaResumen();
}

void TfrmLogisticaPrincipal::Buscar()
{
    TfrmLogisticaBuscar b(*sesion_, this);
    ejecutaBusqueda(b);
    const TIdLogistica id = b.LogisticaSeleccionada;
    if (id.Codigo <= 0) return;
    const QVariantMap clave{{QStringLiteral("ANO"), id.Ano.toInt()}, {QStringLiteral("CODIGO"), id.Codigo},
                            {QStringLiteral("LINEA"), id.Linea}};
    // The package grid is on the first tab, so that tab is brought forward in case the search was
    // started from the summaries.
    paginas->setCurrentIndex(0);
    if (!focusKey(clave)) {
        // Outside the filter: the grid shows that package alone until the next refresh.
        bultos_.setParam(QStringLiteral("FECHADESDE"), QVariant());
        // Both dates must be null as well, because the query requires the date range and the
        // package condition together; a package from three weeks ago would still be excluded by a
        // five-day filter.
        bultos_.setParam(QStringLiteral("FECHAHASTA"), QVariant());
        bultos_.setParam(QStringLiteral("SOLOANO"), id.Ano.toInt());
        bultos_.setParam(QStringLiteral("SOLOCODIGO"), id.Codigo);
        bultos_.setParam(QStringLiteral("SOLOLINEA"), id.Linea);
        refresh(clave);
        focusKey(clave);
    }
    // Drops any earlier selection so that just the found row stays selected. If the grid has no
    // valid current row, nothing is selected.
    grid()->clearSelection();
    if (grid()->selectionModel() && grid()->currentIndex().isValid()) grid()->selectRow(grid()->currentIndex().row());
    // With this setting at 1 the file of the package found opens straight away, by the same path
    // as editing it from the list.
    if (sesion_->Empresa().EmpresaACCIONDESPUESBUSQUEDA == 1) editRecord(clave);
}

void TfrmLogisticaPrincipal::Listado()
{
    try {
        TfrmLogisticaOpcionesListado d(*sesion_, this);
        d.exec();
    } catch (const db::Error& e) {
        MensajeError(QStringLiteral("Ha ocurrido un error:\r\n") + TextoErrorBaseDatos(e), true);
    }
}

// Looks the window up by name in the registry on each call instead of keeping a pointer, which
// could dangle after the window closes. qobject_cast gives null for no window or one of another
// class.
TfrmLogistica* TfrmLogisticaPrincipal::VentanaFichero() const
{
    return qobject_cast<TfrmLogistica*>(widgets::openWindow(QStringLiteral("frmLogistica")));
}

void TfrmLogisticaPrincipal::conectaFichero(TfrmLogistica* w)
{
    if (!w) return;
    connect(w, &TfrmLogistica::Guardado, this, [this, w](int ano, int codigo) {
        const db::RecordSet& bultos = w->Modulo().Bultos();
        const QVariantMap clave{{QStringLiteral("ANO"), ano}, {QStringLiteral("CODIGO"), codigo},
                                {QStringLiteral("LINEA"), bultos.rowCount() == 0 ? 0 : bultos.valueAt(0, bultos.fieldIndex(QStringLiteral("LINEA"))).toInt()}};
        refresh(clave);
    });
}

void TfrmLogisticaPrincipal::createRecord()
{
    bool abierta = false;
    TfrmLogistica* w = AbreFicheroLogistica(*sesion_, 0, 0, &abierta);
    // Connects just when abierta is false; connecting the same window again would reload the list
    // twice per save.
    if (!abierta) conectaFichero(w);
}

void TfrmLogisticaPrincipal::editRecord(const QVariantMap& key)
{
    bool abierta = false;
    TfrmLogistica* w = AbreFicheroLogistica(*sesion_, key.value(QStringLiteral("ANO")).toInt(),
                                            key.value(QStringLiteral("CODIGO")).toInt(), &abierta);
    if (!abierta) conectaFichero(w);
}

// Show events can arrive more than once in a window's life, so the stored layout is applied only
// while it has not been restored; otherwise column changes made since would be lost.
void TfrmLogisticaPrincipal::showEvent(QShowEvent* event)
{
    if (!layoutsResumen_->restored()) layoutsResumen_->restore({resumenes});
    widgets::ListWindow::showEvent(event);
}

// The base class goes first because it may refuse the close; the summary layout is saved only once
// the event is accepted.
void TfrmLogisticaPrincipal::closeEvent(QCloseEvent* event)
{
    widgets::ListWindow::closeEvent(event);
    if (event->isAccepted()) layoutsResumen_->save();
}

// Passes year and code without LINEA, so the request concerns the whole file and not just the
// selected package. When Eliminar returns false or a database error is shown, the list is not
// reloaded.
void TfrmLogisticaPrincipal::deleteRecord(const QVariantMap& key)
{
    try {
        TDMLogistica dm(sesion_->Conexion(), sesion_->Empresa());
        if (!dm.Eliminar(key.value(QStringLiteral("ANO")).toInt(), key.value(QStringLiteral("CODIGO")).toInt())) return;
    } catch (const db::Error& e) {
        MensajeError(QStringLiteral("Ha ocurrido un error:\r\n") + TextoErrorBaseDatos(e), true);
        return;
    }
    refresh();
}

// Loads the lines once on construction, without date or customer filters. It overrides none of the
// record operations, so the buttons for them are hidden.
TfrmLogisticaBultosEnStock::TfrmLogisticaBultosEnStock(TContextoSesion& sesion, QWidget* parent)
    : widgets::ListWindow(parent), sesion_(&sesion)
{
    setObjectName(QStringLiteral("frmLogisticaBultosEnStock"));
    setWindowTitle(QStringLiteral("Bultos en Stock"));
    // The inner join takes date and customer from the goods-in header, matched by company, year,
    // series and code; a line without its header does not appear. A line of 10 with 4 pending is
    // listed, and with 0 pending it is not.
    lineas_.setSelectSql(QStringLiteral(
        "SELECT L.EMPRESA, L.CODIGO, L.CANTIDADPENDIENTESALIDA, L.DESCRIPCION, L.ORDEN, L.ANOENTRADA, L.SERIEENTRADA, "
        "L.CODIGOENTRADA, L.CANTIDAD, L.IMPORTE, L.TOTAL, L.VOLUMEN, L.PESO, L.M2, L.ALMACEN, L.SECTOR, L.CALLE, "
        "L.ESTANTERIA, L.FILA, L.REFCLIENTE, L.FORMATO, L.ALBARANCLIENTE, L.PRECIOTIPO, LAE.FECHA, LAE.CLIENTECODIGO "
        "FROM LOGISTICAALBENTRADALINEAS L JOIN LOGISTICAALBENTRADA LAE ON LAE.EMPRESA = L.EMPRESA AND "
        "LAE.ANO = L.ANOENTRADA AND LAE.SERIE = L.SERIEENTRADA AND LAE.CODIGO = L.CODIGOENTRADA "
        "WHERE L.EMPRESA = :EMPRESA AND L.CANTIDADPENDIENTESALIDA > 0 ORDER BY LAE.FECHA, L.CODIGOENTRADA, L.ORDEN"));
    lineas_.setParam(QStringLiteral("EMPRESA"), sesion.EmpresaCodigo());
    lineas_.open(sesion.Conexion());
    lineas_.setLabel(QStringLiteral("CANTIDADPENDIENTESALIDA"), QStringLiteral("Stock"));
    lineas_.setLabel(QStringLiteral("DESCRIPCION"), QStringLiteral("Descripción"));
    lineas_.setLabel(QStringLiteral("ORDEN"), QStringLiteral("Orden"));
    lineas_.setLabel(QStringLiteral("ANOENTRADA"), QStringLiteral("Ano Entrada"));
    const struct { const char* campo; const char* titulo; } titulos[] = {
        {"EMPRESA", "Empresa"}, {"CODIGO", "Código"}, {"SERIEENTRADA", "Serie Entrada"}, {"CODIGOENTRADA", "Código Entrada"},
        {"CANTIDAD", "Cantidad"}, {"IMPORTE", "Importe"}, {"TOTAL", "Total"}, {"VOLUMEN", "Volumen"}, {"PESO", "Peso"},
        {"M2", "m²"}, {"ALMACEN", "Almacén"}, {"SECTOR", "Sector"}, {"CALLE", "Calle"}, {"ESTANTERIA", "Estantería"},
        {"FILA", "Fila"}, {"REFCLIENTE", "Ref. Cliente"}, {"FORMATO", "Formato"}, {"ALBARANCLIENTE", "Albarán Cliente"},
        {"PRECIOTIPO", "Tipo Precio"}, {"FECHA", "Fecha"}, {"CLIENTECODIGO", "Cód. Cliente"}};
    for (const auto& t : titulos) lineas_.setLabel(QString::fromUtf8(t.campo), QString::fromUtf8(t.titulo));
    setRecords(&lineas_, {QStringLiteral("EMPRESA"), QStringLiteral("CODIGO")});
    // This list is for consultation, so the new, edit and delete actions inherited from the list
    // window are taken out of view.
    nuevo->setVisible(false);
    modificar->setVisible(false);
    eliminar->setVisible(false);
}

// The factory gives openOnce a window without parent that Qt deletes on closing, so callers should
// not keep the returned pointer beyond that. The name matches the object name set in the
// constructor and both should change together.
TfrmLogisticaPrincipal* AbreLogistica(TContextoSesion& sesion)
{
    return widgets::openOnce<TfrmLogisticaPrincipal>(QStringLiteral("frmLogisticaPrincipal"), [&] {
        auto* w = new TfrmLogisticaPrincipal(sesion);
        w->setAttribute(Qt::WA_DeleteOnClose);
        return w;
    });
}

// Same arrangement as AbreLogistica under its own name, so the two windows can be open at the same
// time.
TfrmLogisticaBultosEnStock* AbreBultosEnStock(TContextoSesion& sesion)
{
    return widgets::openOnce<TfrmLogisticaBultosEnStock>(QStringLiteral("frmLogisticaBultosEnStock"), [&] {
        auto* w = new TfrmLogisticaBultosEnStock(sesion);
        w->setAttribute(Qt::WA_DeleteOnClose);
        return w;
    });
}

} // namespace logistics
