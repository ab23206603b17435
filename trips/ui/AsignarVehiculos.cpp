/*
 * Shows trips that lack a vehicle beside the free tractors, and turns a drag from one list to the
 * other into an assignment. The tractor list makes the pressed row current and starts the drag;
 * the trips list accepts drops only from that partner and signals the row hit. The window then
 * reads the current tractor and that trip's key, has its data module store the assignment and
 * reloads both lists. Double-clicking a trip opens the trip window, which reports back through a
 * callback when the trip is accepted. Both grids show in-memory rows filled by position, so column
 * definitions and reload code must keep the same order.
 */
#include "trips/ui/AsignarVehiculos.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDrag>
#include <QDragEnterEvent>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QMimeData>
#include <QPointer>
#include <QSplitter>
#include <QToolBar>
#include <QVBoxLayout>
#include <algorithm>

#include "base/Excepciones.h"
#include "core/Configuracion.h"
#include "core/DModPrincipal.h"
#include "core/Mensajes.h"
#include "core/Registro.h"
#include "core/ui/PreferenciasUsuario.h"
#include "platform/Registry.h"
#include "trips/ui/VentanaViaje.h"
#include "widgets/StoredGridLayouts.h"
#include "widgets/WindowRegistry.h"

namespace {

const QString kVentana = QStringLiteral("frmAsignarVehiculos");
const QString kVentanaViaje = QStringLiteral("frmViajes");
const QString kTipoArrastre = QStringLiteral("application/x-velmora-vehiculo");
const QString kAnchoVehiculos = QStringLiteral("AnchoVehiculos");

// Built on each call, so KeyInicial is read when the key is needed and not during static
// initialisation.
QString clavePosicion() { return KeyInicial + QLatin1Char('\\') + kVentana; }

// An entry that gives only field and title is a text column, as tipo falls back to String.
struct Columna {
    const char* campo;
    const char* titulo;
    db::FieldType tipo = db::FieldType::String;
};

// Defines the in-memory rows of a list; `ocultas` are hidden but offered in the column chooser.
void define(db::RecordSet& rs, const QList<Columna>& columnas)
{
    // Field names are plain ASCII, but titles hold accents such as "Año" and must be decoded as
    // UTF-8. The order of the list becomes the order in which Refrescar must supply the values.
    for (const Columna& c : columnas) rs.addField({QString::fromLatin1(c.campo), c.tipo, 0, 0, false, QString::fromUtf8(c.titulo), true});
    rs.setCachedUpdates(true);
    rs.openEmpty();
}

// The record set must already have been through define, because columns are withheld and hidden
// here by field name. Edit triggers are off, so the lists change only through assignments and
// reloads.
void prepara(widgets::GridView* g, db::RecordSet& rs, const QStringList& clave, const QStringList& retenidas, const QStringList& ocultas)
{
    g->setKeyFields(clave);
    g->setRecords(&rs);
    g->setEditTriggers(QAbstractItemView::NoEditTriggers);
    g->setSelectionBehavior(QAbstractItemView::SelectRows);
    g->setSelectionMode(QAbstractItemView::SingleSelection);
    for (const QString& c : retenidas) g->withholdColumn(c);
    for (const QString& c : ocultas) g->setColumnHidden(g->columnOf(c), true);
    g->horizontalHeader()->setStretchLastSection(true);
}

// Empty text, 0 and invalid dates become null cells, so a trip number of 0 is stored as no value
// rather than as a zero. Use it only where 0 means nothing.
QVariant nulo(const QString& s) { return s.isEmpty() ? QVariant() : QVariant(s); }
QVariant nulo(int n) { return n ? QVariant(n) : QVariant(); }
QVariant nulo(const QDateTime& d) { return d.isValid() ? QVariant(d) : QVariant(); }

} // namespace

TListaVehiculosPlanificador::TListaVehiculosPlanificador(QWidget* parent) : widgets::GridView(parent) {}

void TListaVehiculosPlanificador::mousePressEvent(QMouseEvent* e)
{
    // Any other button clears the flag, so only a left press can lead to a drag.
    pulsado_ = e->button() == Qt::LeftButton;
    inicio_ = e->position().toPoint();
    widgets::GridView::mousePressEvent(e);
}

void TListaVehiculosPlanificador::mouseMoveEvent(QMouseEvent* e)
{
    // Until the pointer has moved the platform's drag distance from the press point, moves go to
    // the base grid and a slightly shaky click stays a click. The distance is the sum of both
    // axes: 6 across and 5 down count as 11.
    if (!pulsado_ || !(e->buttons() & Qt::LeftButton)
        || (e->position().toPoint() - inicio_).manhattanLength() < QApplication::startDragDistance()) {
        widgets::GridView::mouseMoveEvent(e);
        return;
    }
    // Cleared before the drag starts, so one press gives at most one drag.
    pulsado_ = false;
    // The row is taken from the press point, since the pointer may already be over a neighbouring
    // row. A press below the last row drags nothing.
    const QModelIndex i = indexAt(inicio_);
    if (!i.isValid()) return;
    // AsignaEnFila reads the tractor from the current row, not from the drag data, so the dragged
    // row has to be current before the drag begins.
    setCurrentIndex(i);
    auto* datos = new QMimeData;
    datos->setData(kTipoArrastre, QByteArray::number(i.row()));
    auto* arrastre = new QDrag(this);
    arrastre->setMimeData(datos);
    // Blocks until the drag ends. A drop on the trips list is handled inside this call and reloads
    // this list too, so the index above must not be used afterwards.
    arrastre->exec(Qt::CopyAction);
}

TListaViajesPlanificador::TListaViajesPlanificador(QWidget* parent) : widgets::GridView(parent)
{
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    setDropIndicatorShown(true);
    setDragDropMode(QAbstractItemView::DropOnly);
}

void TListaViajesPlanificador::dragEnterEvent(QDragEnterEvent* e)
{
    // A drag from another application has a null source, so Origen is tested first: with it unset,
    // the two nulls would otherwise match.
    if (Origen && e->source() == Origen) e->acceptProposedAction();
    else e->ignore();
}

void TListaViajesPlanificador::dragMoveEvent(QDragMoveEvent* e)
{
    if (Origen && e->source() == Origen) e->acceptProposedAction();
    else e->ignore();
}

void TListaViajesPlanificador::dropEvent(QDropEvent* e)
{
    if (!Origen || e->source() != Origen) {
        e->ignore();
        return;
    }
    e->acceptProposedAction();
    // A drop outside any trip row assigns nothing.
    const int r = rowAt(e->position().toPoint().y());
    // rowAt gives -1 below the last row.
    if (r >= 0) emit VehiculoSoltado(r);
}

TfrmAsignarVehiculos::TfrmAsignarVehiculos(TContextoSesion& sesion, QWidget* parent)
    : QWidget(parent), sesion_(&sesion), dm_(sesion), disenos_(std::make_unique<widgets::StoredGridLayouts>())
{
    setObjectName(kVentana);
    setWindowTitle(QStringLiteral("Planificador de transportes"));
    auto* layout = new QVBoxLayout(this);
    auto* barra = new QToolBar(this);
    barra->addAction(QStringLiteral("Modificar"), this, &TfrmAsignarVehiculos::Modificar);
    barra->addAction(QStringLiteral("Refrescar"), this, &TfrmAsignarVehiculos::Refrescar);
    layout->addWidget(barra);

    // The first ten columns match the values Refrescar writes one by one. The rest, from
    // TIPOCONTENEDOR on, are filled in the order of PlanificadorColumnasOcultas(), so a column
    // added or moved here needs the same change there.
    QList<Columna> columnasViajes{{"ANO", "Año", db::FieldType::Integer}, {"CODIGO", "Código", db::FieldType::Integer},
                                  {"FECHAESTIMADACARGA", "Fecha/hora carga", db::FieldType::Timestamp}, {"VEHICULO", "Vehículo"},
                                  {"REMOLQUEMATRICULA", "Remolque"}, {"VEHICULOTIPO", "Tipo vehículo"}, {"POBCARGA", "Pob. carga"},
                                  {"POBDESCARGA", "Pob. descarga"}, {"ORDERCLIENTE", "Ref. cliente"}, {"MOVIMIENTOTIPO", "Movimiento"},
                                  {"TIPOCONTENEDOR", "Tipo contenedor"}, {"CONTENEDOR", "Contenedor"},
                                  {"CODCLIENTE", "Cód. cliente", db::FieldType::Integer}, {"CLIENTE", "Cliente"},
                                  {"CONDUCTOR", "Conductor"}, {"TRANSPORTISTA", "Transportista"},
                                  {"ORIGENEMPRESANOMBRE", "Empresa origen"}, {"ORIGENEMPRESADELEGACION", "Delegación origen"},
                                  {"DESTINOEMPRESANOMBRE", "Empresa destino"}, {"DESTINOEMPRESADELEGACION", "Delegación destino"},
                                  {"ORDER2CLIENTE", "Ref. cliente 2ª"}, {"FECHAESTIMADAENTREGA", "Fecha/hora entrega", db::FieldType::Timestamp},
                                  {"REMOLQUE", "Remolque", db::FieldType::Integer}, {"REFERENCIAINTERNA", "Referencia interna"},
                                  {"ORIGENPROVINCIA", "Provincia carga"}, {"ORIGENCODIGOPOSTAL", "C.P. Carga"},
                                  {"PAISCARGA", "País carga"}, {"DESTINOPROVINCIA", "Provincia descarga"},
                                  {"DESTINOCODIGOPOSTAL", "C.P. Descarga"}, {"PAISDESCARGA", "País descarga"}, {"BOOKING", "Booking"},
                                  {"NIFCLIENTE", "NIF cliente"}, {"PAISCODIGOCLIENTE", "Cód. país cli."}, {"PAISCLIENTE", "País cliente"},
                                  {"NAVIERA", "Naviera"}, {"ESTADO", "Estado"}, {"RUTA", "Ruta"}};
    define(filasViajes_, columnasViajes);
    // Thirteen columns in the same order as the values Refrescar builds for each tractor.
    define(filasVehiculos_, {{"EMPRESA", "Cód. empresa", db::FieldType::Integer}, {"CODIGO", "Cód. vehículo", db::FieldType::Integer},
                             {"MATRICULA", "Matrícula"}, {"REMOLQUE", "Remolque"},
                             {"ULTIMADESCARGA", "Última descarga", db::FieldType::Timestamp},
                             {"NUMVIAJE", "Núm. viaje", db::FieldType::Integer}, {"POBDESCARGA", "Pob. descarga"},
                             {"ULTIMACARGA", "Última carga", db::FieldType::Timestamp}, {"ANOVIAJE", "Año viaje", db::FieldType::Integer},
                             {"CODCONDUCTOR", "Cód. conductor", db::FieldType::Integer}, {"CONDUCTOR", "Conductor"},
                             {"POBCARGA", "Pob. carga"}, {"TRANSPORTISTA", "Transportista"}});

    // Panels join the splitter in the order they are created: trips are index 0 and tractors index
    // 1, which the stretch factors and the saved width rely on.
    divisor_ = new QSplitter(this);
    auto* izquierda = new QWidget(divisor_);
    auto* li = new QVBoxLayout(izquierda);
    li->setContentsMargins(0, 0, 0, 0);
    li->addWidget(new QLabel(QStringLiteral("Transportes sin vehículo asignado"), izquierda));
    viajes_ = new TListaViajesPlanificador(izquierda);
    viajes_->setObjectName(QStringLiteral("cxGridViajes"));
    prepara(viajes_, filasViajes_, {QStringLiteral("ANO"), QStringLiteral("CODIGO")}, {}, PlanificadorColumnasOcultas());
    li->addWidget(viajes_);

    auto* derecha = new QWidget(divisor_);
    auto* ld = new QVBoxLayout(derecha);
    ld->setContentsMargins(0, 0, 0, 0);
    ld->addWidget(new QLabel(QStringLiteral("Vehículos disponibles"), derecha));
    vehiculos_ = new TListaVehiculosPlanificador(derecha);
    vehiculos_->setObjectName(QStringLiteral("cxGridVehiculos"));
    // A tractor is listed once per last trip, so the key takes the trip too.
    prepara(vehiculos_, filasVehiculos_, {QStringLiteral("CODIGO"), QStringLiteral("ANOVIAJE"), QStringLiteral("NUMVIAJE")}, {},
            {QStringLiteral("EMPRESA"), QStringLiteral("CODIGO"), QStringLiteral("ULTIMACARGA"), QStringLiteral("ANOVIAJE"),
             QStringLiteral("CODCONDUCTOR"), QStringLiteral("CONDUCTOR"), QStringLiteral("POBCARGA"), QStringLiteral("TRANSPORTISTA")});
    derecha->setMinimumWidth(AnchoMinimoVehiculos);
    ld->addWidget(vehiculos_);
    layout->addWidget(divisor_);
    // Resizing the window resizes the trips; the free tractors keep their width.
    divisor_->setStretchFactor(0, 1);
    divisor_->setStretchFactor(1, 0);
    // Without this the user could drag the divider until a panel vanished, despite the minimum
    // width.
    divisor_->setChildrenCollapsible(false);

    viajes_->Origen = vehiculos_;
    connect(viajes_, &TListaViajesPlanificador::VehiculoSoltado, this, &TfrmAsignarVehiculos::AsignaEnFila);
    connect(viajes_, &QAbstractItemView::doubleClicked, this, [this] { Modificar(); });
    Refrescar();
    // The designed layouts are kept as the defaults, then the user's restored.
    disenos_->restore({viajes_, vehiculos_}, sesion_);
}

TfrmAsignarVehiculos::~TfrmAsignarVehiculos()
{
    // Releases the trips module that Modificar may have taken; if no trip was opened the list is
    // empty.
    CierraDMs(modulos_);
}

void TfrmAsignarVehiculos::closeEvent(QCloseEvent* e)
{
    disenos_->save();
    guardaPosicion();
    QWidget::closeEvent(e);
}

void TfrmAsignarVehiculos::showEvent(QShowEvent* e)
{
    QWidget::showEvent(e);
    // Show events come again after each hide, and restoring every time would undo what the user
    // has since resized.
    if (colocada_) return;
    colocada_ = true;
    restauraPosicion();
}

void TfrmAsignarVehiculos::restauraPosicion()
{
    // Inside the main window its work area places the window under the same name.
    if (isWindow()) RestauraPosicionVentana(this, kVentana);
    const platform::Registry r(platform::Registry::Root::CurrentUser);
    if (!r.error().isEmpty() || !r.valueExists(clavePosicion(), kAnchoVehiculos)) return;
    // On the first show the layout may not have been applied yet; activating it gives the splitter
    // its real width before it is measured.
    if (QLayout* l = layout()) l->activate();
    const int total = divisor_->width() - divisor_->handleWidth();
    // With 1000 pixels to share and a stored width of 250, the tractors get 300 and the trips 700.
    // In a very narrow window the trips still ask for 1 pixel, never a negative size.
    const int ancho = std::max(r.readInteger(clavePosicion(), kAnchoVehiculos), int(AnchoMinimoVehiculos));
    divisor_->setSizes({std::max(total - ancho, 1), ancho});
}

void TfrmAsignarVehiculos::guardaPosicion()
{
    // A window closed without having been shown was never placed, so its sizes must not replace
    // the stored ones.
    if (!colocada_) return;
    if (isWindow()) GuardaPosicionVentana(this, kVentana);
    // A failed write is only logged, so it does not stop the window from closing.
    try {
        platform::Registry r(platform::Registry::Root::CurrentUser);
        if (!r.error().isEmpty()) {
            RegistraMensaje(NivelRegistro::Aviso, QStringLiteral("No se guarda el ancho del planificador: ") + r.error());
            return;
        }
        r.writeInteger(clavePosicion(), kAnchoVehiculos, divisor_->sizes().value(1));
    } catch (const std::exception& ex) {
        RegistraMensaje(NivelRegistro::Aviso, QStringLiteral("No se guarda el ancho del planificador: ") + TextoExcepcion(ex));
    }
}

void TfrmAsignarVehiculos::Refrescar()
{
    // The focused key is taken before the rows are closed, because a row number would mean nothing
    // after the reload.
    const QVariant claveVehiculo = vehiculos_->focusedKey();
    QList<QVariantList> filas;
    for (const TVehiculoLibre& v : dm_.VehiculosLibres())
        filas << QVariantList{v.Empresa, v.Codigo, v.Matricula, nulo(v.Remolque), nulo(v.UltimaDescarga), nulo(v.NumViaje),
                              nulo(v.PobDescarga), nulo(v.UltimaCarga), nulo(v.AnoViaje), nulo(v.CodConductor), nulo(v.Conductor),
                              nulo(v.PobCarga), nulo(v.Transportista)};
    filasVehiculos_.close();
    filasVehiculos_.openEmpty();
    filasVehiculos_.appendRows(filas, db::RecordSet::RowStatus::Unchanged);
    if (!claveVehiculo.isNull()) vehiculos_->focusKey(claveVehiculo);

    const QVariant claveViaje = viajes_->focusedKey();
    // The same list carried the tractors; left uncleared, their rows would end up among the trips.
    filas.clear();
    const QStringList& otros = PlanificadorColumnasOcultas();
    for (const TViajeSinVehiculo& v : dm_.ViajesSinVehiculo()) {
        // Ten values by position, then one for each hidden column.
        QVariantList f{v.Ano, v.Codigo, nulo(v.FechaCarga), nulo(v.Vehiculo), nulo(v.Remolque), nulo(v.VehiculoTipo),
                       nulo(v.PobCarga), nulo(v.PobDescarga), nulo(v.RefCliente), nulo(v.Movimiento)};
        for (const QString& c : otros) f << v.Otros.value(c);
        filas << f;
    }
    filasViajes_.close();
    filasViajes_.openEmpty();
    filasViajes_.appendRows(filas, db::RecordSet::RowStatus::Unchanged);
    if (!claveViaje.isNull()) viajes_->focusKey(claveViaje);
}

void TfrmAsignarVehiculos::AsignaEnFila(int filaViaje)
{
    const QModelIndex actual = vehiculos_->currentIndex();
    const int vehiculo = actual.isValid() ? vehiculos_->cellValue(actual.row(), QStringLiteral("CODIGO")).toInt() : 0;
    const int ano = viajes_->cellValue(filaViaje, QStringLiteral("ANO")).toInt();
    const int codigo = viajes_->cellValue(filaViaje, QStringLiteral("CODIGO")).toInt();
    // The destructor reloads both lists when the method ends, whether the assignment succeeds, is
    // skipped or throws. The trip's key is read beforehand because the reload replaces the rows.
    struct Refresco {
        TfrmAsignarVehiculos* w;
        ~Refresco() { w->Refrescar(); }
    } refresco{this};
    // With no current tractor vehiculo is 0, and the drop only causes a reload.
    if (vehiculo > 0 && codigo > 0) dm_.AsignarVehiculoAViaje(vehiculo, ano, codigo);
}

void TfrmAsignarVehiculos::ViajeAceptado(int ano, int codigo)
{
    Refrescar();
    // Year first, then number, as in the key fields given to the trips grid.
    const QVariant clave = QVariantList{ano, codigo};
    // A trip that is no longer listed, for instance because it now has a vehicle, cannot be
    // focused, and the selection is left alone.
    if (viajes_->focusKey(clave)) {
        viajes_->selectionModel()->clearSelection();
        viajes_->selectRow(viajes_->currentIndex().row());
    }
}

void TfrmAsignarVehiculos::Modificar()
{
    const QModelIndex actual = viajes_->currentIndex();
    if (!actual.isValid()) return;
    const int ano = viajes_->cellValue(actual.row(), QStringLiteral("ANO")).toInt();
    const int codigo = viajes_->cellValue(actual.row(), QStringLiteral("CODIGO")).toInt();
    if (codigo <= 0) return;
    // An open trip window is brought to the front and nothing else happens.
    if (QWidget* abierta = widgets::openWindow(kVentanaViaje)) {
        widgets::bringToFront(abierta);
        return;
    }
    // The shared trips module is held until the planner closes.
    if (modulos_.isEmpty()) {
        try {
            AbreModuloViajes(modulos_, *sesion_);
        } catch (const std::exception& ex) {
            MensajeError(TextoExcepcion(ex));
            return;
        }
    }
    trips::TfrmViajes* v = trips::AbreViaje(nullptr, ano, codigo);
    if (!v) return;
    // The trip window can outlive the planner. The guarded pointer turns null when the planner is
    // destroyed, and accepting the trip then does nothing here.
    QPointer<TfrmAsignarVehiculos> yo(this);
    v->OnAceptado = [yo](int, int a, int c) {
        if (yo) yo->ViajeAceptado(a, c);
    };
}

void InstalaPlanificador()
{
    widgets::registerOpener(kVentana, []() -> QWidget* {
        // Looked up each time the planner is opened, not at registration, so registering does not
        // need the main data module to exist yet.
        TDMPrincipal* dm = DMPrincipal();
        if (!dm) return nullptr;
        return widgets::openOnce<TfrmAsignarVehiculos>(kVentana, [&] {
            auto* w = new TfrmAsignarVehiculos(dm->Contexto());
            // Closing destroys the window and so releases its trips module; the next opening
            // builds a new planner from the saved layout.
            w->setAttribute(Qt::WA_DeleteOnClose);
            return w;
        });
    });
}
