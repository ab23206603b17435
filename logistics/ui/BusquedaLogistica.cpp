/*
 * Holds two dialogs over the logistics files. The search dialog turns one criterion into a query
 * on the packages, shows the matches in a grid and keeps the year, code and line of the row
 * picked. The listing dialog gathers customer, filter, dates, order and report format, then has
 * modulo_ compose the query and print it to the preview. Both keep a pointer to the session for
 * its connection and company, so the session must outlive them. In both, a combo choice decides
 * which input panels are visible.
 */
#include "logistics/ui/BusquedaLogistica.h"

#include <QComboBox>
#include <QDateEdit>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "base/Excepciones.h"
#include "core/ContextoSesion.h"
#include "core/DModCatalogo.h"
#include "core/DModPrincipal.h"
#include "core/Empresa.h"
#include "core/Mensajes.h"
#include "db/Error.h"
#include "db/Query.h"
#include "db/Transaction.h"
#include "logistics/ListadosLogistica.h"
#include "masterdata/Clientes.h"
#include "masterdata/ui/VentanasClientes.h"
#include "widgets/GridView.h"
#include "widgets/VelEditComboButton.h"
#include "base/Reloj.h"
#include "widgets/DateBox.h"

namespace logistics {

namespace {

// Serves as both label and marker: the constructor adds it after the years, and Buscar compares
// the chosen text with it to drop the year filter.
const QString kTodos = QStringLiteral("Todos");

// Gives the company under which the customers are stored. With EmpresaCodigo 3, an
// EmpresaClientesEmpresa of 1 gives 1, while 0 gives 3. The customer list and the search's
// customer join both use it, so that they read the same customers.
int empresaClientes(const TAjustesEmpresa& a) { return a.EmpresaClientesEmpresa > 0 ? a.EmpresaClientesEmpresa : a.EmpresaCodigo; }

QDateEdit* fecha(QWidget* parent, const QDate& d)
{
    auto* e = new widgets::DateBox(d, parent);
    e->setCalendarPopup(true);
    e->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
    return e;
}

// The customers lookup: the program's shared one when it is open, else the company's list.
db::RecordSet* listaClientes(TContextoSesion& sesion, std::unique_ptr<db::RecordSet>& propia)
{
    // The shared set still belongs to the main module, and in this case propia is left untouched.
    // A set that exists but is closed is passed over, since it has no rows to offer.
    if (TDMPrincipal* dm = DMPrincipal()) {
        db::RecordSet& c = dm->Consulta(TConsulta::Clientes);
        if (c.isOpen()) return &c;
    }
    // The caller owns this list through propia, and the pointer returned is good only while propia
    // holds it.
    propia = std::make_unique<db::RecordSet>();
    propia->setSelectSql(QStringLiteral("SELECT CODIGO, NOMBRE FROM CLIENTES WHERE EMPRESA = :EMPRESA ORDER BY NOMBRE"));
    propia->setParam(QStringLiteral("EMPRESA"), empresaClientes(sesion.Empresa()));
    propia->open(sesion.Conexion());
    return propia.get();
}

} // namespace

// ---- search ----

TfrmLogisticaBuscar::TfrmLogisticaBuscar(TContextoSesion& sesion, QWidget* parent) : QDialog(parent), sesion_(&sesion)
{
    setObjectName(QStringLiteral("frmLogisticaBuscar"));
    setWindowTitle(QStringLiteral("Buscar Gestion Logistica"));
    buscarPor = new QComboBox(this);
    // The order must match the Criterio enum, since Buscar and cambiaCriterio compare the combo's
    // index with its values.
    buscarPor->addItems({QStringLiteral("Codigo"), QStringLiteral("Ref. Cliente"), QStringLiteral("Alb. Cliente"),
                         QStringLiteral("Fecha Entrada"), QStringLiteral("Fecha Salida"), QStringLiteral("Peso")});
    busqueda = new QLineEdit(this);
    codigo = new QLineEdit(this);
    // The upper limit keeps any accepted code within an int. The box can still be empty when the
    // button is clicked, so Buscar checks the conversion again.
    codigo->setValidator(new QIntValidator(0, 999999999, codigo));
    anos = new QComboBox(this);
    // The date criteria start with the last 60 days, today included as the upper end.
    desde = fecha(this, reloj::hoy().addDays(-60));
    hasta = fecha(this, reloj::hoy());
    buscar = new QPushButton(QStringLiteral("Buscar"), this);
    grid = new widgets::GridView(this);
    grid->setObjectName(QStringLiteral("cxGrid"));
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Rows stay in the order given by the query's ORDER BY: code, year, line.
    grid->setSortingEnabled(false);
    buscarPor->setObjectName(QStringLiteral("cbBuscarPor"));
    busqueda->setObjectName(QStringLiteral("edtBusqueda"));
    codigo->setObjectName(QStringLiteral("edtCodigo"));
    anos->setObjectName(QStringLiteral("cbAnos"));

    auto* l = new QVBoxLayout(this);
    auto* criterio = new QHBoxLayout;
    criterio->addWidget(new QLabel(QStringLiteral("Buscar por:"), this));
    criterio->addWidget(buscarPor);
    criterio->addSpacing(12);
    // The three input panels share one place in the criterion row, and cambiaCriterio leaves
    // visible only the one that the criterion needs.
    panelTexto_ = new QWidget(this);
    auto* lt = new QHBoxLayout(panelTexto_);
    lt->setContentsMargins(0, 0, 0, 0);
    lt->addWidget(new QLabel(QStringLiteral("Busqueda:"), panelTexto_));
    lt->addWidget(busqueda);
    panelCodigo_ = new QWidget(this);
    auto* lc = new QHBoxLayout(panelCodigo_);
    lc->setContentsMargins(0, 0, 0, 0);
    lc->addWidget(codigo);
    lc->addWidget(anos);
    panelFechas_ = new QWidget(this);
    auto* lf = new QHBoxLayout(panelFechas_);
    lf->setContentsMargins(0, 0, 0, 0);
    lf->addWidget(desde);
    lf->addWidget(hasta);
    for (QWidget* p : {panelTexto_, panelCodigo_, panelFechas_}) criterio->addWidget(p);
    criterio->addWidget(buscar);
    criterio->addStretch(1);
    l->addLayout(criterio);
    l->addWidget(grid, 1);

    // Years of the company's files, then "Todos"; the current one chosen when present.
    {
        // The block limits the transaction to this one read. The query is declared after the
        // transaction, so it is destroyed first.
        db::Transaction t(sesion.Conexion(), db::Isolation::ReadCommitted);
        db::Query q(t, QStringLiteral("SELECT DISTINCT ANO FROM LOGISTICA WHERE EMPRESA = :EMPRESA ORDER BY ANO"));
        q.bind(QStringLiteral("EMPRESA"), sesion.EmpresaCodigo());
        q.execute();
        while (q.next()) anos->addItem(q.field(0).asString());
        t.commit();
    }
    anos->addItem(kTodos);
    const int actual = anos->findText(QString::number(reloj::hoy().year()));
    anos->setCurrentIndex(actual >= 0 ? actual : anos->count() - 1);

    // A valid statement without rows, held until Buscar sets the real one: RDB$DATABASE is
    // Firebird's one-row system table, and 1 = 0 filters that row out. It is not opened here.
    resultados_.setSelectSql(QStringLiteral("SELECT 0 AS ANO FROM RDB$DATABASE WHERE 1 = 0"));

    connect(buscarPor, &QComboBox::currentIndexChanged, this, &TfrmLogisticaBuscar::cambiaCriterio);
    connect(buscar, &QPushButton::clicked, this, &TfrmLogisticaBuscar::Buscar);
    connect(busqueda, &QLineEdit::returnPressed, this, &TfrmLogisticaBuscar::Buscar);
    connect(codigo, &QLineEdit::returnPressed, this, &TfrmLogisticaBuscar::Buscar);
    connect(grid, &QTableView::doubleClicked, this, [this](const QModelIndex& i) { Elige(i.row()); });
    // The combo stood at its first item, so this change already fires cambiaCriterio through the
    // connection above. The direct call that follows sets the panels without depending on the
    // signal.
    buscarPor->setCurrentIndex(RefCliente);
    cambiaCriterio();
    resize(980, 520);
}

TfrmLogisticaBuscar::~TfrmLogisticaBuscar() = default;

// Shows the panel for the chosen criterion: text for references, delivery notes and weight, code
// with year for the code, and two dates for the date criteria. The free text is cleared, while the
// code, year and dates keep their values. Closing the result keeps rows found by the previous
// criterion from passing for matches of the new one.
void TfrmLogisticaBuscar::cambiaCriterio()
{
    const int c = buscarPor->currentIndex();
    panelTexto_->setVisible(c == RefCliente || c == AlbCliente || c == Peso);
    panelCodigo_->setVisible(c == Codigo);
    panelFechas_->setVisible(c == FechaEntrada || c == FechaSalida);
    busqueda->clear();
    resultados_.close();
}

void TfrmLogisticaBuscar::Buscar()
{
    QString condicion;
    const int c = buscarPor->currentIndex();
    // Closed before anything is checked, so a rejected code or a failed query does not leave the
    // previous matches open.
    resultados_.close();
    // Collects just the parameters that the chosen condition names; the two company parameters are
    // common to all criteria and are set apart.
    QVariantMap valores;
    switch (c) {
    case Codigo: {
        bool ok = false;
        const int n = codigo->text().trimmed().toInt(&ok);
        // An empty box fails the conversion too. The user is told and no query is run.
        if (!ok) {
            MensajeAviso(QStringLiteral("Debe introducir valores correctos para la búsqueda."), true);
            return;
        }
        condicion = QStringLiteral("LB.CODIGO = :CODIGO AND (COALESCE(:ANO, 0) = 0 OR LB.ANO = :ANO)");
        valores[QStringLiteral("CODIGO")] = n;
        valores[QStringLiteral("ANO")] = anos->currentText() == kTodos ? QVariant() : QVariant(anos->currentText().toInt());
        break;
    }
    case RefCliente:
        // POSITION finds the text anywhere in the column and takes % and _ as ordinary characters,
        // unlike LIKE. The CAST gives the parameter a definite type and length.
        condicion = QStringLiteral("POSITION(CAST(:TEXTO AS VARCHAR(250)) IN LB.REFCLIENTE) > 0");
        break;
    case AlbCliente:
        condicion = QStringLiteral("POSITION(CAST(:TEXTO AS VARCHAR(250)) IN LB.ALBARAN) > 0");
        break;
    case Peso:
        // The weight is searched as text, not as a number: typing 12 finds a weight of 12 and also
        // one of 112.
        condicion = QStringLiteral("POSITION(CAST(:TEXTO AS VARCHAR(250)) IN CAST(LB.PESO AS VARCHAR(30))) > 0");
        break;
    case FechaEntrada:
        // Both end dates are included. A package whose file is missing or has no such date gives a
        // null here and drops out, in spite of the LEFT JOIN; a first date later than the second
        // finds nothing.
        condicion = QStringLiteral("L.FECHAENTRADA BETWEEN :DESDE AND :HASTA");
        break;
    case FechaSalida:
        condicion = QStringLiteral("L.FECHASALIDA BETWEEN :DESDE AND :HASTA");
        break;
    default:
        return;
    }
    if (c == RefCliente || c == AlbCliente || c == Peso) valores[QStringLiteral("TEXTO")] = busqueda->text();
    if (c == FechaEntrada || c == FechaSalida) {
        valores[QStringLiteral("DESDE")] = desde->date();
        valores[QStringLiteral("HASTA")] = hasta->date();
    }
    // The LEFT JOINs keep a package in the list when its file, customer or warehouse is not found,
    // and COALESCE then shows an empty name. The warehouse is looked up in the package's own
    // company, but the customer in the one given by empresaClientes, which can differ.
    resultados_.setSelectSql(QStringLiteral(
        "SELECT LB.ANO, LB.CODIGO, LB.LINEA, LB.REFCLIENTE, COALESCE(A.NOMBRE, '') AS NOMALMACEN, LB.SECTOR, LB.CALLE, "
        "LB.ESTANTERIA, LB.FILA, LB.ALBARAN, L.FECHAENTRADA, L.FECHASALIDA, LB.DESCRIPCION, LB.PESO, "
        "COALESCE(C.NOMBRE, '') AS NOMCLIENTE FROM LOGISTICABULTOS LB "
        "LEFT JOIN LOGISTICA L ON L.EMPRESA = LB.EMPRESA AND L.ANO = LB.ANO AND L.CODIGO = LB.CODIGO "
        "LEFT JOIN CLIENTES C ON C.EMPRESA = :EMPRESACLIENTES AND C.CODIGO = L.CLIENTE "
        "LEFT JOIN ALMACENES A ON A.EMPRESA = LB.EMPRESA AND A.CODIGO = LB.ALMACEN "
        "WHERE LB.EMPRESA = :EMPRESA AND ") + condicion + QStringLiteral(" ORDER BY LB.CODIGO, LB.ANO, LB.LINEA"));
    resultados_.setParam(QStringLiteral("EMPRESA"), sesion_->EmpresaCodigo());
    resultados_.setParam(QStringLiteral("EMPRESACLIENTES"), empresaClientes(sesion_->Empresa()));
    for (auto it = valores.cbegin(); it != valores.cend(); ++it) resultados_.setParam(it.key(), it.value());
    try {
        resultados_.open(sesion_->Conexion());
    } catch (const db::Error& e) {
        // A database failure is shown to the user and goes no further; the method leaves before
        // the grid is given the records.
        MensajeError(QStringLiteral("Ha ocurrido un error:\r\n") + TextoErrorBaseDatos(e), true);
        return;
    }
    // LINEA gets no caption because its column is hidden below.
    const struct { const char* campo; const char* titulo; } titulos[] = {
        {"ANO", "Año"}, {"CODIGO", "Codigo"}, {"REFCLIENTE", "Ref. Cliente"}, {"NOMALMACEN", "Almacen"},
        {"SECTOR", "Sector"}, {"CALLE", "Calle"}, {"ESTANTERIA", "Estanteria"}, {"FILA", "Fila"},
        {"ALBARAN", "Albaran"}, {"FECHAENTRADA", "Fecha Entrada"}, {"FECHASALIDA", "Fecha Salida"},
        {"DESCRIPCION", "Descripcion"}, {"PESO", "Peso"}, {"NOMCLIENTE", "Nombre Cliente"}};
    for (const auto& t : titulos) resultados_.setLabel(QString::fromUtf8(t.campo), QString::fromUtf8(t.titulo));
    // One file can hold several packages, so year and code alone would not tell the rows apart.
    grid->setKeyFields({QStringLiteral("ANO"), QStringLiteral("CODIGO"), QStringLiteral("LINEA")});
    grid->setRecords(&resultados_);
    // Hidden but still selected, because Elige reads the line from this column. It comes after
    // setRecords because the column is looked up in the grid.
    grid->setColumnHidden(grid->columnOf(QStringLiteral("LINEA")), true);
}

void TfrmLogisticaBuscar::Elige(int fila)
{
    // A row number is accepted only if the grid has records and shows that row.
    if (!grid->records() || fila < 0 || fila >= grid->shownRowCount()) return;
    // The key is stored before accept, so it is complete by the time the dialog closes and the
    // caller can read it.
    LogisticaSeleccionada.Ano = grid->cellValue(fila, QStringLiteral("ANO")).toString();
    LogisticaSeleccionada.Codigo = grid->cellValue(fila, QStringLiteral("CODIGO")).toInt();
    LogisticaSeleccionada.Linea = grid->cellValue(fila, QStringLiteral("LINEA")).toInt();
    accept();
}

// ---- listing dialog ----

TfrmLogisticaOpcionesListado::TfrmLogisticaOpcionesListado(TContextoSesion& sesion, QWidget* parent)
    : QDialog(parent), sesion_(&sesion), modulo_(std::make_unique<TDMLogisticaListados>(sesion.Conexion(), sesion.Empresa()))
{
    setObjectName(QStringLiteral("frmLogisticaOpcionesListado"));
    setWindowTitle(QStringLiteral("Opciones Listado Logistica"));
    const QDate hoy = reloj::hoy();
    tipoListado = new QComboBox(this);
    // muestraPaneles compares these texts and Aceptar passes them to the module, so the shared
    // constants must be used and not retyped literals.
    tipoListado->addItems({kListadoCliente, kListadoTodos});
    filtro = new QComboBox(this);
    filtro->addItems({kFiltroFechaEntrada, kFiltroFechaSalida, kFiltroStockDia, kFiltroStockResumen});
    cliente = new widgets::TVelEditComboButton(this);
    cliente->SetIncrementalSearch(true);
    // The lookup may come from the shared customers or from a list of this dialog's own. The
    // second is kept in clientes_, so it outlives the constructor.
    cliente->SetLookup(listaClientes(sesion, clientes_), QStringLiteral("CODIGO"), QStringLiteral("NOMBRE"));
    // The period runs from 1 January of the current year to today: opened on 14/05/2024, it offers
    // 01/01/2024 to 14/05/2024.
    fechaDesde = fecha(this, QDate(hoy.year(), 1, 1));
    fechaHasta = fecha(this, hoy);
    diaStock = fecha(this, hoy);
    orden1 = new QComboBox(this);
    orden2 = new QComboBox(this);
    orden1->addItems(CriteriosOrdenLogistica());
    // The blank first item is the one selected at the start and lets the user leave the second
    // criterion out; Aceptar then passes an empty text for it.
    orden2->addItem(QString());
    orden2->addItems(CriteriosOrdenLogistica());
    orden1->setCurrentText(QStringLiteral("Fecha Entrada"));
    informe = new QComboBox(this);
    db::RecordSet& informes = modulo_->Informes();
    // Each format shows its name and carries its code as item data, which Aceptar reads back.
    // Without formats the combo stays empty at index -1, the case that Aceptar checks first.
    for (int i = 0; i < informes.rowCount(); ++i)
        informe->addItem(informes.valueAt(i, informes.fieldIndex(QStringLiteral("NOMBRE"))).toString(),
                         informes.valueAt(i, informes.fieldIndex(QStringLiteral("CODIGO"))));
    const struct { QWidget* w; const char* nombre; } nombres[] = {
        {tipoListado, "cbTipoListado"}, {filtro, "cbFiltro"}, {cliente, "vecCliente"}, {fechaDesde, "dtFechaDesde"},
        {fechaHasta, "dtFechaHasta"}, {diaStock, "dtDiaStock"}, {orden1, "cbOrden1"}, {orden2, "cbOrden2"},
        {informe, "cbInforme"}};
    for (const auto& n : nombres) n.w->setObjectName(QString::fromUtf8(n.nombre));

    auto* l = new QVBoxLayout(this);
    auto* f = new QFormLayout;
    f->addRow(new QLabel(QStringLiteral("Seleccione tipo de filtrado"), this));
    auto* tipos = new QHBoxLayout;
    tipos->addWidget(tipoListado);
    tipos->addWidget(filtro);
    f->addRow(tipos);
    panelCliente_ = new QWidget(this);
    auto* lc = new QHBoxLayout(panelCliente_);
    lc->setContentsMargins(0, 0, 0, 0);
    lc->addWidget(new QLabel(QStringLiteral("Cliente"), panelCliente_));
    lc->addWidget(cliente, 1);
    f->addRow(panelCliente_);
    panelFechas_ = new QWidget(this);
    auto* lf = new QHBoxLayout(panelFechas_);
    lf->setContentsMargins(0, 0, 0, 0);
    lf->addWidget(new QLabel(QStringLiteral("Fecha desde"), panelFechas_));
    lf->addWidget(fechaDesde);
    lf->addWidget(new QLabel(QStringLiteral("hasta"), panelFechas_));
    lf->addWidget(fechaHasta);
    lf->addStretch(1);
    f->addRow(panelFechas_);
    panelDia_ = new QWidget(this);
    auto* ld = new QHBoxLayout(panelDia_);
    ld->setContentsMargins(0, 0, 0, 0);
    ld->addWidget(new QLabel(QStringLiteral("Mostrar Stock del dia"), panelDia_));
    ld->addWidget(diaStock);
    ld->addStretch(1);
    f->addRow(panelDia_);
    f->addRow(QStringLiteral("Criterio de Ordenación 1"), orden1);
    f->addRow(QStringLiteral("Criterio de Ordenación 2"), orden2);
    f->addRow(QStringLiteral("Tipo de Informe"), informe);
    l->addLayout(f);
    auto* botones = new QHBoxLayout;
    aceptar = new QPushButton(QStringLiteral("Aceptar"), this);
    cancelar = new QPushButton(QStringLiteral("Cancelar"), this);
    botones->addStretch(1);
    botones->addWidget(aceptar);
    botones->addWidget(cancelar);
    l->addLayout(botones);

    connect(tipoListado, &QComboBox::currentIndexChanged, this, &TfrmLogisticaOpcionesListado::muestraPaneles);
    connect(filtro, &QComboBox::currentIndexChanged, this, &TfrmLogisticaOpcionesListado::muestraPaneles);
    connect(cliente, &widgets::TVelEditComboButton::ButtonClick, this, &TfrmLogisticaOpcionesListado::buscaCliente);
    connect(aceptar, &QPushButton::clicked, this, [this] { Aceptar(); });
    connect(cancelar, &QPushButton::clicked, this, &QDialog::reject);
    // The combos were filled before the signals were connected, so the panels need this first call
    // to match the initial choices.
    muestraPaneles();
}

TfrmLogisticaOpcionesListado::~TfrmLogisticaOpcionesListado() = default;

// The stock of one day needs a single date, while the other three filters need a period, so one of
// the two date panels is shown. The customer panel depends only on the listing type. Hiding a
// panel does not clear it: Aceptar still passes its values along with the chosen type and filter.
void TfrmLogisticaOpcionesListado::muestraPaneles()
{
    const QString f = filtro->currentText();
    panelCliente_->setVisible(tipoListado->currentText() == kListadoCliente);
    panelFechas_->setVisible(f == kFiltroFechaEntrada || f == kFiltroFechaSalida || f == kFiltroStockResumen);
    panelDia_->setVisible(f == kFiltroStockDia);
}

QString TfrmLogisticaOpcionesListado::Titulo() const
{
    return TituloListadoLogistica(tipoListado->currentText(), filtro->currentText(), fechaDesde->date(), fechaHasta->date(),
                                  diaStock->date(), cliente->Text());
}

// The dialog stays open after a successful print as well, so the user can change the options and
// print again.
bool TfrmLogisticaOpcionesListado::Aceptar()
{
    // Checked first, because without a format there is no code to print with and composing the
    // query would be useless.
    if (informe->currentIndex() < 0) {
        MensajeAviso(QStringLiteral("No existe ningún formato de listado de logística configurado."), true);
        return false;
    }
    try {
        // The order matters: Imprime receives only the format, title, output and zoom, so the
        // selection must already have been composed on modulo_.
        modulo_->ComponConsultaListadoLogistica(tipoListado->currentText(), filtro->currentText(), orden1->currentText(),
                                                orden2->currentText(), cliente->Value(), fechaDesde->date(),
                                                fechaHasta->date(), diaStock->date());
        modulo_->Imprime(informe->currentData().toInt(), Titulo(), outPrinterPreview, sesion_->Empresa().UsuarioZoomFactor);
    } catch (const EVelmora& e) {
        // The program's own exceptions carry a message for the user and appear as a notice;
        // database errors are translated and shown as errors.
        MensajeAviso(e.message(), true);
        return false;
    } catch (const db::Error& e) {
        MensajeError(QStringLiteral("Ha ocurrido un error:\r\n") + TextoErrorBaseDatos(e), true);
        return false;
    }
    return true;
}

// Runs the customer search as a modal window over this one. The code found decides, not the result
// of exec: if it is still not positive, the customer already chosen stays.
void TfrmLogisticaOpcionesListado::buscaCliente()
{
    masterdata::TDMClientes dm(*sesion_);
    masterdata::TfrmClienteBusqueda b(dm, this);
    b.exec();
    if (b.Codigo > 0) cliente->SetValue(QString::number(b.Codigo));
}

} // namespace logistics
