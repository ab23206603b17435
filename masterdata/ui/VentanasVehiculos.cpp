/*
 * Implements the vehicle windows: the list, the window that edits one vehicle, and a small dialog
 * for its cards, plus functions that open or delete a vehicle on behalf of a carrier. The edit
 * controls are bound to record sets of a TDMVehiculos module, and saving goes through that
 * module's Guardar. The vehicle window also shows repairs, income, expenses and refuellings, which
 * refrescaVistas reopens, using the date ranges of the pages that have them. The code paths that
 * show a vehicle window first look for one already open.
 */
#include "masterdata/ui/VentanasVehiculos.h"

#include <QAction>
#include <QChart>
#include <QChartView>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QToolBar>
#include <QVBoxLayout>

#include "base/UtilidadesFormato.h"
#include "core/ContextoSesion.h"
#include "core/DModPrincipal.h"
#include "core/Mensajes.h"
#include "masterdata/Agenda.h"
#include "masterdata/Transportistas.h"
#include "masterdata/ui/AyudasFichas.h"
#include "output/ui/FrameDocumentos.h"
#include "output/ui/UtilGrafica.h"
#include "masterdata/ui/VentanasAgenda.h"
#include "masterdata/ui/VentanasTransportistas.h"
#include "masterdata/ui/VentanasVehiculosListados.h"
#include "widgets/FieldBinder.h"
#include "widgets/GridView.h"
#include "widgets/LookupBinding.h"
#include "widgets/VelEditComboButton.h"
#include "widgets/WindowRegistry.h"
#include "base/Reloj.h"
#include "widgets/DateBox.h"

namespace masterdata {

using namespace fichas;

namespace {

// These names also serve as search keys: the vehicle window takes kFicha as its object name and
// AbreVehiculoDeTransportista looks for an open window under the same constant, so the two uses
// must stay equal.
const QString kFicha = QStringLiteral("frmVehiculo");
const QString kLista = QStringLiteral("frmVehiculosPrincipal");

// Builds a combo whose first entry is blank and carries an invalid QVariant, so "no value" differs
// from code 0. The other entries keep their number as item data, which is not their position: in a
// list of codes 0, 1, 2, code 0 sits at index 1, and in a list of 1, 2, 3, code 1 does.
QComboBox* opciones(QWidget* parent, const QList<QPair<int, QString>>& items)
{
    auto* c = new QComboBox(parent);
    c->addItem(QString(), QVariant());
    for (const auto& [valor, texto] : items) c->addItem(texto, valor);
    return c;
}

} // namespace

// ---- card dialog ----

TfrmTarjeta::TfrmTarjeta(TDMVehiculos& modulo, QWidget* parent) : widgets::EditWindow(parent), modulo_(&modulo)
{
    setWindowTitle(QStringLiteral("Tarjeta"));
    // The record set is given to the window before the fields that name its columns are added.
    setRecords(&modulo.Tarjetas());
    addText(QStringLiteral("Descripción:"), QStringLiteral("DESCRIPCION"), 250);
    addText(QStringLiteral("Nº Tarjeta:"), QStringLiteral("NUMTARJETA"), 250);
    addDate(QStringLiteral("Vencimiento:"), QStringLiteral("FECHAVENCIMIENTO"));
}

bool TfrmTarjeta::Nuevo()
{
    // The module prepares the new card before start(), so the dialog opens on that row. The result
    // is true only if the user accepts.
    modulo_->NuevaTarjeta();
    start();
    return exec() == QDialog::Accepted;
}

bool TfrmTarjeta::Modifica()
{
    // Works on whichever card is current, so the caller must have placed the record set on the
    // right row. With no cards it returns false without opening, and edit() comes before start()
    // so the dialog begins on a row that is already in edit mode.
    if (modulo_->Tarjetas().isEmpty()) return false;
    modulo_->Tarjetas().edit();
    start();
    return exec() == QDialog::Accepted;
}

// Removes the current card after asking. It returns true as well when there is no card or the user
// declines, so the result does not tell whether one was removed.
bool TfrmTarjeta::Elimina()
{
    if (!modulo_->Tarjetas().isEmpty() && MensajePregunta(QStringLiteral("¿Está seguro de eliminar esta tarjeta?"), 2, true))
        modulo_->Tarjetas().remove();
    return true;
}

void TfrmTarjeta::cancelRecord()
{
    db::RecordSet& t = modulo_->Tarjetas();
    // In Browse state there is no pending edit or insertion to undo, so cancel() is skipped.
    if (t.state() != db::RecordSet::State::Browse) t.cancel();
}

// ---- vehicle window ----

TfrmVehiculo::TfrmVehiculo(TContextoSesion& sesion, TDMVehiculos& modulo, QWidget* parent)
    : fichas::FichaTercero(sesion, parent), modulo_(&modulo)
{
    setObjectName(kFicha);
    setWindowTitle(QStringLiteral("Vehiculos"));
    // Closing the window destroys it, so a window that is going to be shown must be allocated with
    // new. Code that needs to react to the closing can use the destroyed signal.
    setAttribute(Qt::WA_DeleteOnClose);
    setRecords(&modulo.Vehiculo());
    // Opened here because the type combo further down is filled from these rows.
    abreConsulta(tipos_, sesion.Conexion(), QStringLiteral("SELECT NOMBRE FROM TIPOVEHICULO ORDER BY NOMBRE"));

    creaPaginas();

    // "Vehiculo"
    auto* datos = new QWidget;
    auto* disposicion = new QGridLayout(datos);
    auto* f1 = new QFormLayout;
    auto* f2 = new QFormLayout;
    disposicion->addLayout(f1, 0, 0);
    disposicion->addLayout(f2, 0, 1);
    const fichas::Formulario form(fields(), this);
    auto* codigo = new QLineEdit(this);
    // The code is shown through the same binding as the other fields, but the user cannot type
    // over it.
    codigo->setReadOnly(true);
    f1->addRow(QStringLiteral("Código:"), codigo);
    fields().bind(codigo, QStringLiteral("CODIGO"));
    matricula = form.texto(f1, QStringLiteral("Matrícula:"), QStringLiteral("MATRICULA"), 15);
    filaTransportista(f1, modulo.Vehiculo());
    // Kept so that muestraTransportista can later hide the carrier row of this form.
    formDatos_ = f1;
    auto* tipo = new QComboBox(this);
    // NOMBRE serves as both value and text, so TIPO holds the name of the type and not a number.
    llena(tipo, tipos_, QStringLiteral("NOMBRE"), QStringLiteral("NOMBRE"));
    form.combo(f1, QStringLiteral("Tipo:"), QStringLiteral("TIPO"), tipo);
    widgets::FieldTable tabla(fields(), &modulo.Vehiculo());
    tabla.build({
        form.filaTexto(QStringLiteral("Marca:"), QStringLiteral("MARCA"), 250),
        form.filaTexto(QStringLiteral("Modelo:"), QStringLiteral("MODELO"), 250),
        form.filaTexto(QStringLiteral("Nº bastidor:"), QStringLiteral("BASTIDOR"), 250),
        form.filaTexto(QStringLiteral("Tipo remolque:"), QStringLiteral("TIPOREMOLQUE"), 250),
        form.filaTexto(QStringLiteral("Móvil:"), QStringLiteral("MOVIL"), 20),
        form.filaTexto(QStringLiteral("Llave surtidor:"), QStringLiteral("LLAVESURTIDOR"), 50),
    }, nullptr, f1);
    auto* tara = new QLineEdit(this);
    f1->addRow(QStringLiteral("Tara:"), tara);
    fields().bindMoney(tara, QStringLiteral("PESOTARA"));
    auto* mma = new QLineEdit(this);
    f1->addRow(QStringLiteral("MMA:"), mma);
    fields().bindMoney(mma, QStringLiteral("MMA"));
    // The payload the MMA and the tare give, read-only.
    carga = cajaLectura(this, QStringLiteral("edtCarga"));
    f1->addRow(QStringLiteral("Carga:"), carga);
    // Copies CARGA from the current record into the box. The row test covers a closed set, an
    // empty one and a cursor outside the rows, all of which blank the box, as does a null value;
    // an actual 0 is still formatted as a number.
    auto muestraCarga = [this] {
        const db::RecordSet& v = modulo_->Vehiculo();
        const bool fila = v.isOpen() && v.currentRow() >= 0 && v.currentRow() < v.rowCount();
        const QVariant c = fila ? v.value(QStringLiteral("CARGA")) : QVariant();
        carga->setText(!c.isValid() || c.isNull() ? QString() : widgets::FieldBinder::numberText(c, 0, 2));
    };
    // The braced list needs a single pointer type, which opened and reset share; the other two
    // signals are connected separately. Between them the box follows opening, edits made before
    // saving, and changes of state such as a cancel.
    for (auto senal : {&db::RecordSet::opened, &db::RecordSet::reset})
        connect(&modulo.Vehiculo(), senal, this, muestraCarga);
    connect(&modulo.Vehiculo(), &db::RecordSet::fieldChanged, this, muestraCarga);
    connect(&modulo.Vehiculo(), &db::RecordSet::stateChanged, this, muestraCarga);
    auto* kms = new QLineEdit(this);
    f1->addRow(QStringLiteral("Kilómetros:"), kms);
    fields().bind(kms, QStringLiteral("KILOMETROS"));
    form.combo(f1, QStringLiteral("Regimen:"), QStringLiteral("ALQUILADO"),
          opciones(this, {{0, NombreRegimenVehiculo(0)}, {1, NombreRegimenVehiculo(1)}, {2, NombreRegimenVehiculo(2)}}));
    form.combo(f1, QStringLiteral("Uso:"), QStringLiteral("USO"),
          opciones(this, {{1, NombreUsoVehiculo(1)}, {2, NombreUsoVehiculo(2)}, {3, NombreUsoVehiculo(3)}}));
    form.combo(f1, QStringLiteral("Emisiones:"), QStringLiteral("EMISIONESTIPO"),
          opciones(this, {{1, NombreEmisionesVehiculo(1)}, {2, NombreEmisionesVehiculo(2)}}));
    // The same table helper is used again, this time filling the right-hand form f2.
    tabla.build({
        form.filaTexto(QStringLiteral("Tarjeta transporte:"), QStringLiteral("TARJETATRANSPORTE"), 250),
        form.filaDia(QStringLiteral("Vencimiento:"), QStringLiteral("VENCIMIENTOTARJETATRANSPORTE")),
        form.filaTexto(QStringLiteral("Póliza seguro:"), QStringLiteral("POLIZASEGURO"), 250),
        form.filaDia(QStringLiteral("Vencimiento seguro:"), QStringLiteral("VENCIMIENTOPOLIZASEGURO")),
        form.filaTexto(QStringLiteral("Póliza seguro 2:"), QStringLiteral("SEGURO2POLIZA"), 250),
        form.filaDia(QStringLiteral("Vencimiento seguro 2:"), QStringLiteral("SEGURO2VENCIMIENTO")),
        form.filaDia(QStringLiteral("ITV:"), QStringLiteral("FECHAITV")),
        form.filaDia(QStringLiteral("ATP:"), QStringLiteral("FECHAATP")),
        form.filaDia(QStringLiteral("Termógrafo:"), QStringLiteral("FECHATERMOGRAFO")),
        form.filaDia(QStringLiteral("Compra/Alta:"), QStringLiteral("FECHACOMPRA")),
        form.filaDia(QStringLiteral("Venta/Baja:"), QStringLiteral("FECHAVENTA")),
        form.filaTexto(QStringLiteral("Contrato leasing:"), QStringLiteral("CONTRATOLEASING"), 250),
        form.filaTexto(QStringLiteral("Tacógrafo nº:"), QStringLiteral("TACOGRAFONUMERO"), 50),
        form.filaDia(QStringLiteral("Caducidad tacógrafo:"), QStringLiteral("TACOGRAFOCADUCIDAD")),
        form.filaDia(QStringLiteral("Última descarga:"), QStringLiteral("TACOGRAFOULTIMADESCARGA")),
        form.filaDia(QStringLiteral("Próxima descarga:"), QStringLiteral("TACOGRAFOPROXIMADESCARGA")),
    }, nullptr, f2);
    auto* notas = new QPlainTextEdit(this);
    notas->setMaximumHeight(60);
    disposicion->addWidget(new QLabel(QStringLiteral("Observaciones:"), this), 1, 0, 1, 2);
    disposicion->addWidget(notas, 2, 0, 1, 2);
    fields().bind(notas, QStringLiteral("OBSERVACIONES"));

    // Puts a title and a row of buttons above a grid. The buttons come back in the order of the
    // names given, so the callers connect them by index: 0 for Nueva, 1 for Editar, 2 for
    // Eliminar. Adding the grid to the layout also makes it a child of the box.
    auto listaConBotones = [this](const QString& titulo, widgets::GridView* g, const QStringList& botones) {
        auto* caja = new QWidget;
        auto* l = new QVBoxLayout(caja);
        l->setContentsMargins(0, 0, 0, 0);
        auto* cabeza = new QHBoxLayout;
        cabeza->addWidget(new QLabel(titulo, caja));
        cabeza->addStretch();
        QList<QPushButton*> r;
        for (const QString& b : botones) {
            auto* p = new QPushButton(b, caja);
            cabeza->addWidget(p);
            r << p;
        }
        l->addLayout(cabeza);
        l->addWidget(g);
        return std::make_pair(caja, r);
    };
    tarjetas_ = rejilla(modulo.Tarjetas(), {QStringLiteral("CODTARJETA")}, this);
    tarjetas_->showColumns({{QStringLiteral("DESCRIPCION"), QStringLiteral("Descripción")},
                            {QStringLiteral("NUMTARJETA"), QStringLiteral("Nº Tarjeta")},
                            {QStringLiteral("FECHAVENCIMIENTO"), QStringLiteral("Vencimiento")}});
    auto [cajaTarjetas, bTarjetas] = listaConBotones(QStringLiteral("Tarjetas:"), tarjetas_,
                                                     {QStringLiteral("Nueva"), QStringLiteral("Editar"), QStringLiteral("Eliminar")});
    connect(bTarjetas[0], &QPushButton::clicked, this, &TfrmVehiculo::NuevaTarjeta);
    connect(bTarjetas[1], &QPushButton::clicked, this, &TfrmVehiculo::EditaTarjeta);
    connect(bTarjetas[2], &QPushButton::clicked, this, &TfrmVehiculo::EliminaTarjeta);
    connect(tarjetas_, &QAbstractItemView::doubleClicked, this, &TfrmVehiculo::EditaTarjeta);
    tareas_ = rejilla(modulo.Tareas(), {QStringLiteral("CODIGO")}, this);
    tareas_->showColumns({{QStringLiteral("FECHA"), QStringLiteral("Fecha")}, {QStringLiteral("HORA"), QStringLiteral("Hora")},
                          {QStringLiteral("ASUNTO"), QStringLiteral("Asunto")}});
    auto [cajaTareas, bTareas] = listaConBotones(QStringLiteral("Agenda:"), tareas_,
                                                 {QStringLiteral("Nueva"), QStringLiteral("Editar"), QStringLiteral("Eliminar")});
    // Gives the code of the selected task, or 0 when there is none. The row is checked before the
    // value is read, and the edit and delete handlers treat 0 as nothing to do.
    auto tareaActual = [this]() -> int {
        return filaActual(tareas_, modulo_->Tareas()) ? modulo_->Tareas().value(QStringLiteral("CODIGO")).toInt() : 0;
    };
    // Does nothing while a task window is open. A new task is requested with the vehicle's code
    // and task 0, and it shares the vehicle module's transaction. AbreTarea returns while its
    // window is still in use, so the tasks are reloaded when that window is destroyed; passing
    // this as context drops the connection if the vehicle window goes first.
    connect(bTareas[0], &QPushButton::clicked, this, [this] {
        if (widgets::openWindow(QStringLiteral("frmTarea"))) return;
        if (auto* w = AbreTarea(*sesion_, &modulo_->Transaccion(), modulo_->Vehiculo().value(QStringLiteral("CODIGO")).toInt(), 0))
            connect(w, &QObject::destroyed, this, [this] { modulo_->AbreTareas(); });
    });
    // Shared by the Editar button and the double click. Here the vehicle argument is 0 and the
    // task code is the one that counts, the reverse of creating a task.
    auto editaTarea = [this, tareaActual] {
        if (widgets::openWindow(QStringLiteral("frmTarea")) || tareaActual() == 0) return;
        if (auto* w = AbreTarea(*sesion_, &modulo_->Transaccion(), 0, tareaActual()))
            connect(w, &QObject::destroyed, this, [this] { modulo_->AbreTareas(); });
    };
    connect(bTareas[1], &QPushButton::clicked, this, editaTarea);
    connect(tareas_, &QAbstractItemView::doubleClicked, this, editaTarea);
    connect(bTareas[2], &QPushButton::clicked, this, [this, tareaActual] {
        if (widgets::openWindow(QStringLiteral("frmTarea")) || tareaActual() == 0) return;
        // The deletion runs on the vehicle module's transaction, like the other task operations.
        // No window is involved, so the tasks can be reloaded straight after it.
        TDMAgenda agenda(*sesion_);
        agenda.Elimina(tareaActual(), &modulo_->Transaccion());
        modulo_->AbreTareas();
    });
    // Column 2 is still free: the two forms take columns 0 and 1 of row 0, and the notes with
    // their label take rows 1 and 2 below them. The task box spans those two rows to sit beside
    // the notes.
    disposicion->addWidget(cajaTarjetas, 0, 2);
    disposicion->addWidget(cajaTareas, 1, 2, 2, 1);
    paginas_->addTab(datos, QStringLiteral("Vehiculo"));

    // Read-only pages with a date range.
    const QDate hoy = reloj::hoy();
    // Builds one tab with a from/to range that starts as the whole current year, for example 1
    // January to 31 December 2024 when opened during 2024. Each call appends its pair to rangos_,
    // and refrescaVistas finds the pairs by position, so the order of the calls matters. The date
    // signals are connected after the boxes have their initial dates, so building a page triggers
    // no refresh.
    auto paginaRango = [&](const QString& titulo, widgets::GridView* g) {
        auto* p = new QWidget;
        auto* l = new QVBoxLayout(p);
        auto* cabeza = new QHBoxLayout;
        auto* desde = new widgets::DateBox(QDate(hoy.year(), 1, 1), p);
        auto* hasta = new widgets::DateBox(QDate(hoy.year(), 12, 31), p);
        for (QDateEdit* d : {desde, hasta}) d->setCalendarPopup(true);
        cabeza->addWidget(new QLabel(QStringLiteral("Desde:"), p));
        cabeza->addWidget(desde);
        cabeza->addWidget(new QLabel(QStringLiteral("Hasta:"), p));
        cabeza->addWidget(hasta);
        cabeza->addStretch();
        auto* exportar = new QPushButton(QStringLiteral("Exportar"), p);
        cabeza->addWidget(exportar);
        // The grid is the context object, so the connection ends when the grid is destroyed.
        connect(exportar, &QPushButton::clicked, g, [this, g] { g->exportToExcel(sesion_->Empresa().RDPRutaInicialGestor); });
        l->addLayout(cabeza);
        l->addWidget(g);
        paginas_->addTab(p, titulo);
        rangos_.append(qMakePair(desde, hasta));
        for (QDateEdit* d : {desde, hasta}) connect(d, &QDateEdit::dateChanged, this, &TfrmVehiculo::refrescaVistas);
    };
    reparaciones_ = rejilla(modulo.Reparaciones(), {QStringLiteral("ANO"), QStringLiteral("CODIGO")}, this);
    ingresos_ = rejilla(modulo.Ingresos(), {QStringLiteral("ANO"), QStringLiteral("SERIE"), QStringLiteral("NUMERO"), QStringLiteral("CODIGOLINEA")}, this);
    gastos_ = rejilla(modulo.Gastos(), {QStringLiteral("ANO"), QStringLiteral("SERIE"), QStringLiteral("NUMERO"), QStringLiteral("CODIGOLINEA")}, this);
    reparaciones_->showColumns({{QStringLiteral("ANO"), QStringLiteral("Año")}, {QStringLiteral("CODIGO"), QStringLiteral("Código")},
                                {QStringLiteral("FECHAENTRADA"), QStringLiteral("Entrada")}, {QStringLiteral("FECHASALIDA"), QStringLiteral("Salida")},
                                {QStringLiteral("DESCRIPCION"), QStringLiteral("Descripción")}, {QStringLiteral("MATRICULA"), QStringLiteral("Matrícula")},
                                {QStringLiteral("TRANSPORTISTA"), QStringLiteral("Transportista")}, {QStringLiteral("TIPO"), QStringLiteral("Tipo")},
                                {QStringLiteral("CONDUCTOR"), QStringLiteral("Conductor")}, {QStringLiteral("TIPOTALLER"), QStringLiteral("Tipo taller")},
                                {QStringLiteral("TALLER"), QStringLiteral("Taller")}});
    ingresos_->showColumns({{QStringLiteral("FACTURA"), QStringLiteral("Factura")}, {QStringLiteral("FECHA"), QStringLiteral("Fecha")},
                            {QStringLiteral("CLIENTE"), QStringLiteral("Cliente")}, {QStringLiteral("CONCEPTO"), QStringLiteral("Concepto")},
                            {QStringLiteral("CODVIAJE"), QStringLiteral("Cód. viaje")}, {QStringLiteral("FECHAVIAJE"), QStringLiteral("Fecha viaje")},
                            {QStringLiteral("KMVEHICULO"), QStringLiteral("Km. vehículo")}, {QStringLiteral("IMPORTE"), QStringLiteral("Importe")}});
    gastos_->showColumns({{QStringLiteral("ANO"), QStringLiteral("Año")}, {QStringLiteral("NUMERO"), QStringLiteral("Número")},
                          {QStringLiteral("PROVEEDOR"), QStringLiteral("Proveedor/Acreedor")}, {QStringLiteral("FECHA"), QStringLiteral("Fecha fac.")},
                          {QStringLiteral("TIPOGASTONOMBRE"), QStringLiteral("Tipo de gasto")}, {QStringLiteral("CONCEPTO"), QStringLiteral("Concepto")},
                          {QStringLiteral("KILOMETROS"), QStringLiteral("Kilómetros")}, {QStringLiteral("IMPORTE"), QStringLiteral("Importe")}});
    // Repairs must be added first: this call creates range 0, and income and expenses then take 1
    // and 2.
    paginaRango(QStringLiteral("Reparaciones"), reparaciones_);
    // Without this permission the two pages are not added and rangos_ keeps a single pair, which
    // also stops refrescaVistas from opening their data. The grids already exist as children of
    // the window, so they are hidden to keep them from appearing loose on it.
    if (sesion.Puede(QStringLiteral("VehiculosIngresosGastos"))) {
        paginaRango(QStringLiteral("Ingresos"), ingresos_);
        paginaRango(QStringLiteral("Gastos"), gastos_);
    } else {
        ingresos_->hide();
        gastos_->hide();
    }
    // This page has no date boxes and adds nothing to rangos_; its label and chart are filled by
    // refrescaVistas.
    auto* pRepostajes = new QWidget;
    auto* lRepostajes = new QVBoxLayout(pRepostajes);
    consumo_ = new QLabel(pRepostajes);
    lRepostajes->addWidget(consumo_);
    grafica_ = new QChartView(pRepostajes);
    grafica_->setRenderHint(QPainter::Antialiasing);
    grafica_->chart()->setTitle(QStringLiteral("Litros Mes"));
    grafica_->setMinimumHeight(180);
    lRepostajes->addWidget(grafica_, 1);
    repostajes_ = rejilla(modulo.Repostajes(), {QStringLiteral("CODIGO")}, this);
    repostajes_->showColumns({{QStringLiteral("FECHAREPOSTAJE"), QStringLiteral("Fecha")}, {QStringLiteral("CONDUCTOR"), QStringLiteral("Conductor")},
                              {QStringLiteral("PROVEEDOR"), QStringLiteral("Proveedor")}, {QStringLiteral("COMBUSTIBLE"), QStringLiteral("Combustible")},
                              {QStringLiteral("KILOMETROS"), QStringLiteral("Kilómetros")}, {QStringLiteral("LITROS"), QStringLiteral("Litros")},
                              {QStringLiteral("PRECIO"), QStringLiteral("Precio")}, {QStringLiteral("TOTAL"), QStringLiteral("Total")},
                              {QStringLiteral("PAIS"), QStringLiteral("País")}});
    lRepostajes->addWidget(repostajes_, 1);
    paginas_->addTab(pRepostajes, QStringLiteral("Repostajes"));
    // The record set, company and transaction are passed as lambdas, so they are asked of the
    // module when needed and not fixed while the window is being built.
    configura({kFicha, &TRutasDocumentos::RutaDocumentosVehiculos, QStringLiteral("vehiculos"),
               [this]() -> db::RecordSet& { return modulo_->Vehiculo(); }, [this] { return modulo_->Empresa(); },
               [this]() -> db::Transaction& { return modulo_->Transaccion(); }, {}},
              new TframeDocumentos(sesion, this), kLista);
    paginas_->addTab(documentos_, QStringLiteral("Documentos"));
    connect(modulo_, &TDMVehiculos::CambiaClave, this, &TfrmVehiculo::claveCambiada);
    resize(1100, 680);
}

void TfrmVehiculo::refrescaVistas()
{
    // Changing a date calls this too, so it must cope with a vehicle that is not open yet.
    if (!modulo_->Vehiculo().isOpen()) return;
    // value() returns a pair of null pointers for a missing index, so the size checks below must
    // come before the dates are read.
    auto rango = [this](int i) { return rangos_.value(i); };
    if (rangos_.size() > 0) modulo_->AbreReparaciones(rango(0).first->date(), rango(0).second->date());
    // There is either one range or three, depending on the permission checked in the constructor.
    // With three, index 1 is income and index 2 is expenses.
    if (rangos_.size() > 2) {
        modulo_->AbreIngresos(rango(1).first->date(), rango(1).second->date());
        modulo_->AbreGastos(rango(2).first->date(), rango(2).second->date());
    }
    modulo_->AbreRepostajes();
    refrescaGrafica();
    // Asked for after the refuellings have been reopened. The label gives the same ratio both ways
    // round: 4 Km./l corresponds to 25 l/100 Km.
    const ConsumoVehiculo c = modulo_->Consumo();
    consumo_->setText(QStringLiteral("Consumo medio: %1 l/100 Km.   %2 Km./l")
                          .arg(FormateaImporte(c.litros100Km(), FormatoFlotante::Numero, 4),
                               FormateaImporte(c.kmPorLitro, FormatoFlotante::Numero, 4)));
}

TfrmVehiculo::~TfrmVehiculo() = default;

void TfrmVehiculo::refrescaGrafica()
{
    db::RecordSet& litros = modulo_->LitrosMes();
    QList<analitica::Porcion> barras;
    if (litros.isOpen()) {
        // Loads the remaining rows first, so rowCount() covers the whole result. The loop moves
        // the record set's own cursor, because the values are read from its current row.
        litros.fetchAll();
        for (int i = 0; i < litros.rowCount(); ++i) {
            litros.moveTo(i);
            barras.append({litros.asString(QStringLiteral("ETIQUETA")), litros.asCurrency(QStringLiteral("LITROS")).toDouble()});
        }
    }
    // Called even with no bars, so a closed or empty result still reaches the chart and does not
    // leave the previous vehicle's months on it.
    analitica::GraficaBarras(grafica_, QStringLiteral("Litros"), barras);
}

// Hides the whole form row, label included, and disables the control along with it. It is used
// when the carrier is already decided by whoever opened the window.
void TfrmVehiculo::muestraTransportista(bool visible)
{
    formDatos_->setRowVisible(transportista, visible);
    transportista->setEnabled(visible);
}

bool TfrmVehiculo::Nuevo(int transportistaInicial, const QString& tipoVehiculo)
{
    modulo_->Nuevo(transportistaInicial, tipoVehiculo);
    // With a carrier given, say 5, the row is hidden because the new vehicle already belongs to
    // it; with 0 or less the row appears so that the user can choose one.
    muestraTransportista(transportistaInicial <= 0);
    return muestra();
}

bool TfrmVehiculo::Modifica(int codigo, bool bloqueaTransportista)
{
    // If the module cannot start the edit, the window is not shown and false goes back to the
    // caller, which has to dispose of the window.
    if (!modulo_->Modifica(codigo)) return false;
    muestraTransportista(!bloqueaTransportista);
    return muestra();
}

bool TfrmVehiculo::Elimina(int codigo) { return modulo_->Elimina(codigo); }

void TfrmVehiculo::NuevaTarjeta()
{
    // The dialog works on the module's own card set, the same one tarjetas_ was built on, so its
    // result is not needed here.
    TfrmTarjeta d(*modulo_, this);
    d.Nuevo();
}

void TfrmVehiculo::EditaTarjeta()
{
    // TfrmTarjeta acts on the current record, so a selected grid row is required before it is
    // created. EliminaTarjeta follows the same rule.
    if (!filaActual(tarjetas_, modulo_->Tarjetas())) return;
    TfrmTarjeta d(*modulo_, this);
    d.Modifica();
}

void TfrmVehiculo::EliminaTarjeta()
{
    if (!filaActual(tarjetas_, modulo_->Tarjetas())) return;
    TfrmTarjeta d(*modulo_, this);
    d.Elimina();
}

void TfrmVehiculo::saveRecord()
{
    // Lookups and documents are brought up to date before Guardar, so that what is pending in them
    // is there when the module saves. A refusal by the module is turned into an exception, so the
    // caller cannot take it for a completed save.
    widgets::updateLookups(this);
    confirmaDocumentos();
    if (!modulo_->Guardar()) throw db::Refused();
}

void TfrmVehiculo::cancelRecord() { modulo_->Cancelar(); }

// ---- list ----

TfrmVehiculosPrincipal::TfrmVehiculosPrincipal(TContextoSesion& sesion, QWidget* parent)
    : ListaFichas(sesion, kFicha, std::make_unique<TDMVehiculos>(sesion), parent)
{
    // The same setting starts the list and the check box, so the box shows the filter really in
    // use when the window opens.
    const bool activos = sesion.Empresa().EmpresaVehiculosVerSoloActivos;
    empiezaLista(kLista, QStringLiteral("Vehículos"), activos);
    // Both lines name the same four columns: the first hides the rest, the second sets widths. A
    // column added to one has to be added to the other.
    ocultaSalvo(grid(), {QStringLiteral("MATRICULA"), QStringLiteral("BASTIDOR"), QStringLiteral("TIPO"), QStringLiteral("FECHAITV")});
    columnasLista(grid(), {{"MATRICULA", 120}, {"BASTIDOR", 220}, {"TIPO", 180}, {"FECHAITV", 110}});
    // "&Listado" opens the vehicles listing.
    listado = addPrintout(QStringLiteral("&Listado"), [this] {
        TfrmVehiculosListado d(*sesion_, this);
        d.exec();
    });
    casillaSoloActivos(QStringLiteral("Ver sólo vehículos activos"), activos);
    reabreAlGuardar();
}

void TfrmVehiculosPrincipal::createRecord()
{
    // While a vehicle window is open, a request for a new vehicle is ignored.
    if (Ficha()) return;
    nuevaFicha()->Nuevo();
}

void TfrmVehiculosPrincipal::editRecord(const QVariantMap& key)
{
    if (Ficha()) return;
    // Only the code is passed on, leaving the carrier lock at its default, unlike the call in
    // AbreVehiculoDeTransportista.
    abreClave(key, [](TfrmVehiculo& w, int codigo) { return w.Modifica(codigo); });
}

void TfrmVehiculosPrincipal::deleteRecord(const QVariantMap& key)
{
    // An empty key means there is no row to delete. An open vehicle window also blocks the
    // deletion, so a vehicle being edited is not removed from under it.
    if (key.isEmpty() || Ficha()) return;
    if (!MensajePregunta(QStringLiteral("¿Está seguro de querer eliminar este vehículo?"), 2, true)) return;
    // The list is reopened only when the module reports the deletion as done; otherwise its rows
    // stay as they are.
    if (modulo_->Elimina(key.value(QStringLiteral("CODIGO")).toInt())) reabre();
}

TfrmVehiculosPrincipal* AbreVehiculos(TContextoSesion& sesion)
{
    // A factory is passed in place of a finished window, which leaves it to abreLista to decide
    // whether one has to be built.
    return abreLista<TfrmVehiculosPrincipal>(kLista, [&] { return new TfrmVehiculosPrincipal(sesion); });
}

void AbreVehiculoDeTransportista(QWidget* parent, int codTransportista, int codVehiculo)
{
    TDMPrincipal* dm = DMPrincipal();
    if (!dm) return;
    // A vehicle window already open is brought forward whatever vehicle it shows, and the codes
    // passed in are not used.
    if (auto* w = widgets::openWindow(kFicha)) {
        widgets::bringToFront(w);
        return;
    }
    // The window needs the module in its constructor, so the module is created first and only then
    // made its child. From there the window owns it, and both go together when the window closes.
    auto* modulo = new TDMVehiculos(dm->Contexto());
    auto* w = new TfrmVehiculo(dm->Contexto(), *modulo, parent);
    modulo->setParent(w);
    // A positive vehicle code edits that vehicle with its carrier row hidden, and codTransportista
    // plays no part. Otherwise a vehicle is created for the carrier: carrier 5 with vehicle 0
    // calls Nuevo(5), carrier 5 with vehicle 12 calls Modifica(12, true).
    const bool abierto = codVehiculo > 0 ? w->Modifica(codVehiculo, true) : w->Nuevo(codTransportista);
    // Deletion on close cannot be relied on for a window that did not open, so it is deleted here,
    // and its child module with it.
    if (!abierto) delete w;
}

bool EliminaVehiculoDeTransportista(QWidget* parent, int codVehiculo)
{
    TDMPrincipal* dm = DMPrincipal();
    if (!dm) return false;
    TDMVehiculos modulo(dm->Contexto());
    // This window is never shown, so it can live on the stack despite its delete-on-close
    // attribute. Being declared after the module, it is destroyed first, while the module it
    // points to still exists.
    TfrmVehiculo w(dm->Contexto(), modulo, parent);
    return w.Elimina(codVehiculo);
}

// Registers the opener under kLista, the same name AbreVehiculos uses for the window.
void InstalaVentanasVehiculos() { instalaLista(kLista, [](TContextoSesion& s) { return AbreVehiculos(s); }); }

} // namespace masterdata
