// The logistics note's pending-packages picker and its listing options.
#include "logistics/ui/VentanaAlbaranLogistica.h"
#include "logistics/ui/PanelLineasTaller.h"
#include <QApplication>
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
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimeEdit>
#include <QToolButton>
#include <QVBoxLayout>
#include <climits>
#include "base/Excepciones.h"
#include "base/UtilidadesTextos.h"
#include "core/ContextoSesion.h"
#include "core/DModCatalogo.h"
#include "core/Empresa.h"
#include "core/Mensajes.h"
#include "core/ui/Principal.h"
#include "db/Error.h"
#include "db/Query.h"
#include "db/RecordSet.h"
#include "db/Transaction.h"
#include "logistics/ImpresionAlbaranes.h"
#include "logistics/ui/BusquedaAlmacenes.h"
#include "logistics/ui/RejillaMemoria.h"
#include "output/UtilidadesInformes.h"
#include "output/VelMultiprint.h"
#include "output/ui/FrameDocumentos.h"
#include "widgets/GridView.h"
#include "widgets/StoredGridLayouts.h"
#include "widgets/WindowRegistry.h"
#include "base/Reloj.h"
#include "widgets/DateBox.h"

namespace logistics {

// ---------------------------------------------------------------- pending-packages picker

TfrmLogisticaAlbaranSalidaBultosPendientes::TfrmLogisticaAlbaranSalidaBultosPendientes(TDMLogisticaAlbaranes& dm, QWidget* parent)
    : QDialog(parent),
      rejilla(new widgets::GridView(this)),
      anadir(new QPushButton(QStringLiteral("&Añadir"), this)),
      selTodos(new QPushButton(QStringLiteral("Sel. todos"), this)),
      terminar(new QPushButton(QStringLiteral("&Terminar"), this)),
      anadiendo(new QLabel(QStringLiteral("Añadiendo al albarán de salida"), this)),
      filtroCliente(new QSpinBox(this)),
      filtroFechas(new QCheckBox(QStringLiteral("Fecha de entrada:"), this)),
      filtroDesde(new widgets::DateBox(reloj::hoy().addDays(-30), this)),
      filtroHasta(new widgets::DateBox(reloj::hoy(), this)),
      consultar(new QPushButton(QStringLiteral("Consultar"), this)),
      dm_(dm),
      layouts_(std::make_unique<widgets::StoredGridLayouts>())
{
    setObjectName(QStringLiteral("frmLogisticaAlbaranSalidaBultosPendientes"));
    setWindowTitle(QStringLiteral("Entradas en stock"));
    rejilla->setObjectName(QStringLiteral("cxGrid"));
    // The grid is for picking only. Cells cannot be edited, so a row's CODIGO stays what Consultar
    // loaded and Anadir can rely on it to find the line again.
    rejilla->setEditTriggers(QAbstractItemView::NoEditTriggers);
    rejilla->verticalHeader()->hide();
    // These 25 columns must stay in the same order as the SELECT list in Consultar, which copies
    // query field c into column c without looking at names. The declared type also picks the
    // conversion there: Currency, Integer and Date have their own branch, and a column with no
    // type given is read as text. Adding or moving a column means changing both places.
    DefineRejillaMemoria(filas_, {{"EMPRESA", "EMPRESA", db::FieldType::Integer}, {"CODIGO", "CODIGO", db::FieldType::Integer},
                                  {"CANTIDADPENDIENTESALIDA", "Stock", db::FieldType::Currency}, {"DESCRIPCION", "Descripción"},
                                  {"ORDEN", "Orden", db::FieldType::Integer}, {"ANOENTRADA", "Ano Entrada", db::FieldType::Integer},
                                  {"SERIEENTRADA", "SERIEENTRADA"}, {"CODIGOENTRADA", "CODIGOENTRADA", db::FieldType::Integer},
                                  {"CANTIDAD", "CANTIDAD", db::FieldType::Currency}, {"IMPORTE", "IMPORTE", db::FieldType::Currency},
                                  {"TOTAL", "TOTAL", db::FieldType::Currency}, {"VOLUMEN", "VOLUMEN", db::FieldType::Currency},
                                  {"PESO", "PESO", db::FieldType::Currency}, {"M2", "M2", db::FieldType::Currency},
                                  {"ALMACEN", "ALMACEN", db::FieldType::Integer}, {"SECTOR", "SECTOR"}, {"CALLE", "CALLE"},
                                  {"ESTANTERIA", "ESTANTERIA"}, {"FILA", "FILA"}, {"REFCLIENTE", "REFCLIENTE"}, {"FORMATO", "FORMATO"},
                                  {"ALBARANCLIENTE", "ALBARANCLIENTE"}, {"PRECIOTIPO", "PRECIOTIPO"}, {"FECHA", "FECHA", db::FieldType::Date},
                                  {"CLIENTECODIGO", "CLIENTECODIGO", db::FieldType::Integer}});
    rejilla->setKeyFields({QStringLiteral("EMPRESA"), QStringLiteral("CODIGO")});
    rejilla->setRecords(&filas_);
    anadiendo->hide();
    auto* filtro = new QGroupBox(QStringLiteral("Filtrado Entradas"), this);
    filtro->setObjectName(QStringLiteral("gbFiltrado"));
    filtroCliente->setObjectName(QStringLiteral("edtCliente"));
    filtroCliente->setRange(0, INT_MAX);
    filtroCliente->setSpecialValueText(QStringLiteral("Todos"));
    for (QDateEdit* d : {filtroDesde, filtroHasta}) {
        d->setCalendarPopup(true);
        // Both dates start disabled to match the unticked check box. The toggled handler below
        // keeps them in step from then on.
        d->setEnabled(false);
    }
    auto* hf = new QHBoxLayout(filtro);
    hf->addWidget(new QLabel(QStringLiteral("Cliente:"), filtro));
    hf->addWidget(filtroCliente);
    hf->addSpacing(12);
    hf->addWidget(filtroFechas);
    hf->addWidget(filtroDesde);
    hf->addWidget(new QLabel(QStringLiteral("hasta"), filtro));
    hf->addWidget(filtroHasta);
    hf->addWidget(consultar);
    hf->addStretch(1);
    // Ticking the box only enables or disables the dates. The list does not change until Consultar
    // runs.
    connect(filtroFechas, &QCheckBox::toggled, this, [this](bool on) {
        filtroDesde->setEnabled(on);
        filtroHasta->setEnabled(on);
    });
    connect(consultar, &QPushButton::clicked, this, &TfrmLogisticaAlbaranSalidaBultosPendientes::Consultar);
    auto* botones = new QHBoxLayout;
    botones->addWidget(selTodos);
    botones->addStretch(1);
    botones->addWidget(anadir);
    botones->addWidget(terminar);
    auto* v = new QVBoxLayout(this);
    v->addWidget(filtro);
    v->addWidget(rejilla);
    v->addWidget(anadiendo);
    v->addLayout(botones);
    resize(900, 400);
    // Nothing is selected yet, so adding starts disabled. After this the selection handler and
    // Consultar decide its state.
    anadir->setEnabled(false);
    // A Qt view gets another selection model when its model is replaced, so this connection is
    // made after setRecords. Consultar refills filas_ in place and leaves the grid bound to it.
    connect(rejilla->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { anadir->setEnabled(rejilla->selectionModel()->hasSelection()); });
    connect(selTodos, &QPushButton::clicked, this, &TfrmLogisticaAlbaranSalidaBultosPendientes::SeleccionaTodos);
    connect(anadir, &QPushButton::clicked, this, &TfrmLogisticaAlbaranSalidaBultosPendientes::Anadir);
    connect(terminar, &QPushButton::clicked, this, &QDialog::reject);
}

void TfrmLogisticaAlbaranSalidaBultosPendientes::IniciaFiltro(int cliente)
{
    filtroCliente->setValue(std::max(cliente, 0));
    filtroFechas->setChecked(false);
    Consultar();
}

// Works in two reads. LineasPendientes applies the client and date filter and gives the
// TLineaEnStock objects that Anadir later hands over, kept in lineas_. The SQL then supplies the
// display columns for those same lines, matched by CODIGO. Each run replaces both lineas_ and the
// rows of filas_, so the two must be rebuilt together.
void TfrmLogisticaAlbaranSalidaBultosPendientes::Consultar()
{
    const bool fechas = filtroFechas->isChecked();
    // With the check box off both dates are null QDate values, which carry no limit, whatever the
    // disabled boxes still show.
    QDate desde = fechas ? filtroDesde->date() : QDate(), hasta = fechas ? filtroHasta->date() : QDate();
    // A reversed range becomes a single day. From 10 March to 1 March is searched as 10 March to
    // 10 March, and the second box is changed so the user sees the range really used.
    if (fechas && hasta < desde) {
        hasta = desde;
        filtroHasta->setDate(desde);
    }
    // The spin box uses 0 for all clients, while the call is given -1 for that case. A client such
    // as 25 is passed unchanged.
    lineas_ = dm_.LineasPendientes(filtroCliente->value() > 0 ? filtroCliente->value() : -1, desde, hasta);
    // Lines this note already takes out are not offered again.
    QList<qint64> tomadas;
    // Only note lines whose own Codigo is 0 hide their entry line. A note line that already has a
    // code does not, so its entry line is listed if LineasPendientes returned it.
    for (const auto& l : dm_.Albaran().Lineas)
        if (l.Codigo == 0) tomadas << l.CodigoLineaEntrada;
    lineas_.erase(std::remove_if(lineas_.begin(), lineas_.end(), [&](const TLineaEnStock& s) { return tomadas.contains(s.Codigo); }),
                  lineas_.end());
    rejilla->clearSelection();
    // Every column of the lines listed, read in the same order.
    QHash<qint64, bool> listadas;
    // Used purely as a set of codes; the stored true is not read. It spares a scan of lineas_ for
    // each row of the query below, which walks all the company's pending lines.
    for (const TLineaEnStock& l : lineas_) listadas.insert(l.Codigo, true);
    QList<QVariantList> filas;
    {
        // The block ends the read transaction before the grid is refilled, so it is not held while
        // widgets update.
        db::Transaction t(dm_.Conexion(), db::Isolation::ReadCommitted);
        // The query filters by company and positive pending quantity alone; client, dates and
        // lines already taken are handled by the check against listadas. The inner join gives each
        // line the date and client of its entry note, and drops a line that has no such note.
        // Older entries come first, with L.CODIGO last to fix the order of lines that otherwise
        // tie.
        db::Query q(t, QStringLiteral(
            "SELECT L.EMPRESA, L.CODIGO, L.CANTIDADPENDIENTESALIDA, L.DESCRIPCION, L.ORDEN, L.ANOENTRADA, L.SERIEENTRADA, "
            "L.CODIGOENTRADA, L.CANTIDAD, L.IMPORTE, L.TOTAL, L.VOLUMEN, L.PESO, L.M2, L.ALMACEN, L.SECTOR, L.CALLE, "
            "L.ESTANTERIA, L.FILA, L.REFCLIENTE, L.FORMATO, L.ALBARANCLIENTE, L.PRECIOTIPO, LAE.FECHA, LAE.CLIENTECODIGO "
            "FROM LOGISTICAALBENTRADALINEAS L JOIN LOGISTICAALBENTRADA LAE ON LAE.EMPRESA = L.EMPRESA AND "
            "LAE.ANO = L.ANOENTRADA AND LAE.SERIE = L.SERIEENTRADA AND LAE.CODIGO = L.CODIGOENTRADA "
            "WHERE L.EMPRESA = :EMPRESA AND L.CANTIDADPENDIENTESALIDA > 0 "
            "ORDER BY LAE.FECHA, L.ANOENTRADA, L.SERIEENTRADA, L.CODIGOENTRADA, L.ORDEN, L.CODIGO"));
        q.bind(QStringLiteral("EMPRESA"), dm_.EmpresaCodigo());
        q.execute();
        while (q.next()) {
            if (!listadas.contains(q["CODIGO"].asInt64())) continue;
            QVariantList fila;
            // The loop runs over the columns of filas_, so the query must return at least that
            // many fields, in that order.
            for (int c = 0; c < filas_.fieldCount(); ++c) {
                const db::Field f = q.field(c);
                const db::FieldType tipo = filas_.fieldDef(c).type;
                // Null is tested before any conversion, so a missing value becomes an empty cell
                // and not a 0 or an empty text.
                if (f.isNull()) fila << QVariant();
                else if (tipo == db::FieldType::Currency) fila << QVariant::fromValue(f.asCurrency());
                else if (tipo == db::FieldType::Integer) fila << QVariant(f.asInt64());
                else if (tipo == db::FieldType::Date) fila << QVariant(f.asDate());
                else fila << QVariant(f.asString());
            }
            filas << fila;
        }
        t.commit();
    }
    LlenaRejillaMemoria(filas_, filas);
    // Cleared again after the refill, so that no row of the new list starts out selected.
    rejilla->clearSelection();
    // The stored layout is applied once the grid has its first rows, and not again while
    // restored() is true. Later queries therefore leave alone the column changes made by the user
    // in the meantime.
    if (!layouts_->restored()) layouts_->restore({rejilla});
    // Set directly, so the button's state does not depend on the grid sending a selection change
    // during the reload.
    anadir->setEnabled(false);
}

// Defined here, where StoredGridLayouts is a complete type, because the unique_ptr needs that to
// delete it.
TfrmLogisticaAlbaranSalidaBultosPendientes::~TfrmLogisticaAlbaranSalidaBultosPendientes() = default;

// QDialog sends both accept and reject through done, and closing the window from its frame ends in
// reject. Saving here therefore covers Terminar, a successful add and a failed one.
void TfrmLogisticaAlbaranSalidaBultosPendientes::done(int r)
{
    layouts_->save();
    QDialog::done(r);
}

void TfrmLogisticaAlbaranSalidaBultosPendientes::SeleccionaTodos()
{
    rejilla->clearSelection();
    rejilla->selectAll();
}

// Turns the selected grid rows back into the TLineaEnStock objects of the last query and gives
// them to the data module in one call. The dialog closes with accept if that works and with reject
// on a database error, so the caller can tell the two apart by the result.
void TfrmLogisticaAlbaranSalidaBultosPendientes::Anadir()
{
    // Qt's selectedRows returns only rows selected across all their columns, with one index per
    // row, so a line is not collected once for each cell.
    const QModelIndexList filas = rejilla->selectionModel()->selectedRows();
    if (filas.isEmpty()) return;
    QList<TLineaEnStock> elegidas;
    const int codigo = rejilla->columnOf(QStringLiteral("CODIGO"));
    for (const QModelIndex& f : filas) {
        // A position in the grid is not taken as a position in filas_. recordRowAt translates it
        // first, and only then is the code read.
        const qint64 linea = filas_.valueAt(rejilla->recordRowAt(f.row()), codigo).toLongLong();
        // The full object comes from lineas_ because the grid row holds only display values.
        // Matching by code also means the order of the two lists does not matter.
        for (const TLineaEnStock& l : lineas_)
            if (l.Codigo == linea) elegidas << l;
    }
    // With no match the dialog stays open and untouched, as nothing has been hidden yet.
    if (elegidas.isEmpty()) return;
    // The grid and buttons give way to the progress label and are not shown again, because both
    // success and a database error close the dialog.
    rejilla->hide();
    for (QPushButton* b : {anadir, selTodos, terminar}) b->hide();
    anadiendo->show();
    // Qt keeps override cursors on a stack, so this call needs exactly one restore on each way
    // out. In the error path it comes before the message, which then shows with the normal
    // pointer.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        dm_.AnadirBultos(elegidas);
    } catch (const db::Error& e) {
        QApplication::restoreOverrideCursor();
        MensajeError(QStringLiteral("Ha ocurrido un error:\r\n") + TextoErrorBaseDatos(e), true);
        reject();
        return;
    }
    QApplication::restoreOverrideCursor();
    accept();
}

// ---------------------------------------------------------------- listing dialog

TfrmLogisticaAlbaranOpcionesListados::TfrmLogisticaAlbaranOpcionesListados(TipoAlbaran tipo, TContextoSesion& sesion, QWidget* parent)
    : QDialog(parent),
      desde(new widgets::DateBox(reloj::hoy().addDays(-30), this)),
      hasta(new widgets::DateBox(reloj::hoy(), this)),
      tipoInforme(new QComboBox(this)),
      tipoFiltrado(new QComboBox(this)),
      cliente(new QSpinBox(this)),
      serie(new QLineEdit(this)),
      numeroDesde(new QSpinBox(this)),
      numeroHasta(new QSpinBox(this)),
      orden1(new QComboBox(this)),
      orden2(new QComboBox(this)),
      tipo_(tipo),
      sesion_(&sesion)
{
    const bool entrada = tipo == TipoAlbaran::Entrada;
    setObjectName(entrada ? QStringLiteral("frmLogisticaAlbaranEntradaOpcionesListados") : QStringLiteral("frmLogisticaAlbaranSalidaOpcionesListados"));
    setWindowTitle(entrada ? QStringLiteral("Listados logística albarán entrada") : QStringLiteral("Listados logística albarán salida"));
    for (QDateEdit* d : {desde, hasta}) d->setCalendarPopup(true);
    try {
        // The combo shows the model's name and keeps its code as item data. Imprimir reads that
        // code back, so two models with the same name remain distinct.
        for (const ModeloInforme& m : ModelosInforme(sesion.Conexion(), sesion.EmpresaCodigo(), {TipoInformeListado(tipo)}, {true, false}))
            tipoInforme->addItem(m.Nombre, m.Codigo);
    } catch (const db::Error&) {
        // No models listed: "Aceptar" tells it.
    }
    if (tipoInforme->count() > 0) tipoInforme->setCurrentIndex(0);
    tipoFiltrado->addItems({QStringLiteral("Cliente y fecha"), QStringLiteral("Cliente y vencimiento"), QStringLiteral("Fecha"),
                            QStringLiteral("Número"), QStringLiteral("Resumen Facturas"), QStringLiteral("Vencimiento")});
    tipoFiltrado->setCurrentIndex(2);
    cliente->setRange(0, INT_MAX);
    cliente->setSpecialValueText(QStringLiteral("Todos"));
    serie->setMaxLength(4);
    numeroDesde->setRange(0, INT_MAX);
    numeroHasta->setRange(0, INT_MAX);
    // The default range runs from 0 to INT_MAX, so the number filter leaves out no note numbered
    // within those limits until the user narrows it.
    numeroHasta->setValue(INT_MAX);
    // These captions are also keys: ConsultaSql compares the chosen text with them to find the
    // sort column. A caption changed only here would match nothing there and sort by year, series
    // and number.
    const QStringList ordenes{QStringLiteral("Año/Serie/Número"), QStringLiteral("Cliente"), QStringLiteral("Fecha"),
                              QStringLiteral("NIF"), QStringLiteral("País"), QStringLiteral("Vencimiento")};
    orden1->addItems(ordenes);
    orden2->addItems(ordenes);
    // The default order is year, series and number, then date.
    orden2->setCurrentIndex(2);

    auto* form = new QFormLayout;
    auto* fechas = new QHBoxLayout;
    fechas->addWidget(desde);
    fechas->addWidget(new QLabel(QStringLiteral("Hasta:"), this));
    fechas->addWidget(hasta);
    form->addRow(QStringLiteral("Fecha desde:"), fechas);
    form->addRow(QStringLiteral("Tipo de informe:"), tipoInforme);
    form->addRow(QStringLiteral("Tipo de filtrado:"), tipoFiltrado);
    form->addRow(QStringLiteral("Cliente:"), cliente);
    form->addRow(QStringLiteral("Serie:"), serie);
    auto* numeros = new QHBoxLayout;
    numeros->addWidget(numeroDesde);
    numeros->addWidget(new QLabel(QStringLiteral("hasta"), this));
    numeros->addWidget(numeroHasta);
    form->addRow(QStringLiteral("Número:"), numeros);
    form->addRow(QStringLiteral("Ordenar por:"), orden1);
    form->addRow(QStringLiteral("Después por:"), orden2);
    auto* aceptarBoton = new QPushButton(QStringLiteral("Aceptar"), this);
    auto* cancelarBoton = new QPushButton(QStringLiteral("Cancelar"), this);
    auto* botones = new QHBoxLayout;
    botones->addStretch(1);
    botones->addWidget(aceptarBoton);
    botones->addWidget(cancelarBoton);
    auto* v = new QVBoxLayout(this);
    v->addLayout(form);
    v->addLayout(botones);
    // Connected to this class's accept, which prints first and closes only if that worked.
    connect(aceptarBoton, &QPushButton::clicked, this, &TfrmLogisticaAlbaranOpcionesListados::accept);
    connect(cancelarBoton, &QPushButton::clicked, this, &QDialog::reject);
}

// Builds the SELECT for the note type given at construction. The table name and sort columns
// cannot be query parameters, so they are inserted from fixed strings. The values the user enters
// stay as named parameters, which Imprimir must set before opening the query.
QString TfrmLogisticaAlbaranOpcionesListados::ConsultaSql() const
{
    // Notes carry no due date: the due-date choices list and sort by the note's date.
    const auto orden = [](const QString& o) {
        // Sorting by client uses the name and not the code. "Cliente" followed by
        // "Año/Serie/Número" gives ORDER BY NOMCLIENTE, LAE.ANO, LAE.SERIE, LAE.CODIGO.
        if (o == u"Cliente") return QStringLiteral("NOMCLIENTE");
        if (o == u"NIF") return QStringLiteral("CLINIF");
        if (o == u"País") return QStringLiteral("CLIPAIS");
        if (o == u"Fecha" || o == u"Vencimiento") return QStringLiteral("LAE.FECHA");
        return QStringLiteral("LAE.ANO, LAE.SERIE, LAE.CODIGO");
    };
    // The left join keeps notes whose client is not found, and COALESCE gives them empty client
    // texts. LAE.FECHA is cut to its date, so a note stamped 31 March 17:40 still falls inside a
    // range ending on 31 March. A null :CLIENTE or :SERIE makes its condition true for all notes.
    return QStringLiteral(
               "SELECT LAE.*, COALESCE(C.NOMBRE, '') AS NOMCLIENTE, COALESCE(C.NIF, '') AS CLINIF, "
               "COALESCE(C.RAZONSOCIAL, '') AS CLIRAZONSOCIAL, COALESCE(C.PAIS, '') AS CLIPAIS FROM %1 LAE "
               "LEFT JOIN CLIENTES C ON C.EMPRESA = :EMPRESACLIENTES AND C.CODIGO = LAE.CLIENTECODIGO "
               "WHERE LAE.EMPRESA = :EMPRESA AND CAST(LAE.FECHA AS DATE) BETWEEN :DESDE AND :HASTA "
               "AND (COALESCE(:CLIENTE, 0) = 0 OR LAE.CLIENTECODIGO = :CLIENTE) AND (COALESCE(:SERIE, '') = '' OR LAE.SERIE = :SERIE) "
               "AND LAE.CODIGO BETWEEN :NUMDESDE AND :NUMHASTA ORDER BY %2, %3")
        .arg(tipo_ == TipoAlbaran::Entrada ? QStringLiteral("LOGISTICAALBENTRADA") : QStringLiteral("LOGISTICAALBSALIDA"),
             orden(orden1->currentText()), orden(orden2->currentText()));
}

// Runs the chosen listing and returns true only once Print has returned and the transaction is
// committed. No model, no rows and each caught error show a message and return false, which keeps
// the dialog open with the filter as entered.
bool TfrmLogisticaAlbaranOpcionesListados::Imprimir()
{
    // An empty combo gives an invalid QVariant, which converts to 0, so the test below catches it
    // along with codes that are not positive.
    const int modelo = tipoInforme->currentData().toInt();
    if (tipoInforme->currentIndex() < 0 || modelo <= 0) {
        MensajeAviso(QStringLiteral("No existe ningún informe de listado configurado."), true);
        return false;
    }
    const TAjustesEmpresa& a = sesion_->Empresa();
    try {
        QString ruta;
        // The combo keeps only the code, so the report path is looked up at the moment of
        // printing.
        for (const ModeloInforme& m : ModelosInforme(sesion_->Conexion(), a.EmpresaCodigo, {TipoInformeListado(tipo_)}))
            if (m.Codigo == modelo) ruta = m.Ruta;
        // Opened before the record set and committed after Print, so the transaction covers both
        // the reading and the printing.
        db::Transaction t(sesion_->Conexion(), db::Isolation::ReadCommitted);
        db::RecordSet notas;
        notas.setSelectSql(ConsultaSql());
        notas.setParam(QStringLiteral("EMPRESA"), a.EmpresaCodigo);
        // Clients may be kept under another company. If EmpresaClientesEmpresa is 3, names come
        // from company 3; if it is 0 or less, from the note's own company.
        notas.setParam(QStringLiteral("EMPRESACLIENTES"), a.EmpresaClientesEmpresa > 0 ? a.EmpresaClientesEmpresa : a.EmpresaCodigo);
        notas.setParam(QStringLiteral("DESDE"), desde->date());
        // A reversed range is narrowed to the first day for the query only; the date box keeps
        // what the user entered.
        notas.setParam(QStringLiteral("HASTA"), std::max(desde->date(), hasta->date()));
        // Null stands for no filter here and in SERIE below, matching the COALESCE tests in
        // ConsultaSql. A series of blanks counts as empty after trimming.
        notas.setParam(QStringLiteral("CLIENTE"), cliente->value() > 0 ? QVariant(cliente->value()) : QVariant());
        notas.setParam(QStringLiteral("SERIE"), serie->text().trimmed().isEmpty() ? QVariant() : QVariant(serie->text().trimmed()));
        notas.setParam(QStringLiteral("NUMDESDE"), numeroDesde->value());
        // The same rule as for the dates: from 50 to 20 is searched as 50 to 50.
        notas.setParam(QStringLiteral("NUMHASTA"), std::max(numeroDesde->value(), numeroHasta->value()));
        notas.open(t);
        if (notas.rowCount() == 0) {
            MensajeAviso(QStringLiteral("No hay albaranes que listar con ese filtro."), true);
            return false;
        }
        TVelMultiprint impresora;
        impresora.SetConnection(&sesion_->Conexion());
        impresora.Empresa = a.EmpresaCodigo;
        // The report receives the address of notas, so the record set must stay alive and open
        // until Print returns.
        impresora.SetDataset(tipo_ == TipoAlbaran::Entrada ? QStringLiteral("frxdbLogisiticaAlbEntrada") : QStringLiteral("frxdbLogisiticaAlbSalida"), &notas);
        impresora.SetReportFile(ruta);
        impresora.Print();
        t.commit();
    } catch (const db::Error& e) {
        MensajeError(QStringLiteral("Ha ocurrido un error:\r\n") + TextoErrorBaseDatos(e), true);
        return false;
    } catch (const EVelmora& e) {
        MensajeError(e.message(), true);
        return false;
    } catch (const std::exception& e) {
        MensajeError(QStringLiteral("Ha ocurrido un error:\r\n") + QString::fromUtf8(e.what()), true);
        return false;
    }
    return true;
}

// Overrides the normal closing so that a listing that fails or finds nothing leaves the dialog
// open for another try.
void TfrmLogisticaAlbaranOpcionesListados::accept()
{
    if (Imprimir()) QDialog::accept();
}

} // namespace logistics
