#include "trips/ui/AsignarVehiculos.h"

#include <QDragEnterEvent>
#include <QHeaderView>
#include <QLabel>
#include <QSplitter>
#include <QToolBar>
#include <QVBoxLayout>

#include "core/DModPrincipal.h"
#include "trips/ui/VentanaViaje.h"
#include "widgets/WindowRegistry.h"

namespace {

const QString kVentana = QStringLiteral("frmAsignarVehiculos");

QString fechaHora(const QDateTime& d) { return d.isValid() ? d.toString(QStringLiteral("dd/MM/yyyy HH:mm")) : QString(); }

void fila(QTableWidget* t, int r, const QStringList& valores, int clave1, int clave2)
{
    for (int c = 0; c < valores.size(); ++c) {
        auto* item = new QTableWidgetItem(valores[c]);
        item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsDragEnabled);
        if (c == 0) {
            item->setData(Qt::UserRole, clave1);
            item->setData(Qt::UserRole + 1, clave2);
        }
        t->setItem(r, c, item);
    }
}

void preparaRejilla(QTableWidget* t, const QStringList& columnas)
{
    t->setColumnCount(columnas.size());
    t->setHorizontalHeaderLabels(columnas);
    t->setSelectionBehavior(QAbstractItemView::SelectRows);
    t->setSelectionMode(QAbstractItemView::SingleSelection);
    t->setEditTriggers(QAbstractItemView::NoEditTriggers);
    t->verticalHeader()->hide();
}

// The key of the focused row (user roles of its first cell), or {0, 0}.
std::pair<int, int> claveFoco(QTableWidget* t)
{
    const QTableWidgetItem* i = t->currentRow() >= 0 ? t->item(t->currentRow(), 0) : nullptr;
    return i ? std::pair{i->data(Qt::UserRole).toInt(), i->data(Qt::UserRole + 1).toInt()} : std::pair{0, 0};
}

void vuelveAClave(QTableWidget* t, std::pair<int, int> clave)
{
    for (int r = 0; r < t->rowCount(); ++r) {
        const QTableWidgetItem* i = t->item(r, 0);
        if (i && i->data(Qt::UserRole).toInt() == clave.first && i->data(Qt::UserRole + 1).toInt() == clave.second) {
            t->setCurrentCell(r, 0);
            return;
        }
    }
}

} // namespace

TListaViajesPlanificador::TListaViajesPlanificador(QWidget* parent) : QTableWidget(parent)
{
    setAcceptDrops(true);
    setDropIndicatorShown(true);
    setDragDropMode(QAbstractItemView::DropOnly);
}

void TListaViajesPlanificador::dragEnterEvent(QDragEnterEvent* e)
{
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
    if (r >= 0) emit VehiculoSoltado(r);
}

TfrmAsignarVehiculos::TfrmAsignarVehiculos(TContextoSesion& sesion, QWidget* parent) : QWidget(parent), dm_(sesion)
{
    setObjectName(kVentana);
    setWindowTitle(QStringLiteral("Planificador de transportes"));
    auto* layout = new QVBoxLayout(this);
    auto* barra = new QToolBar(this);
    barra->addAction(QStringLiteral("Modificar"), this, &TfrmAsignarVehiculos::modificar);
    barra->addAction(QStringLiteral("Refrescar"), this, &TfrmAsignarVehiculos::Refrescar);
    layout->addWidget(barra);

    auto* divisor = new QSplitter(this);
    auto* izquierda = new QWidget(divisor);
    auto* li = new QVBoxLayout(izquierda);
    li->setContentsMargins(0, 0, 0, 0);
    li->addWidget(new QLabel(QStringLiteral("Transportes sin vehículo asignado"), izquierda));
    viajes_ = new TListaViajesPlanificador(izquierda);
    viajes_->setObjectName(QStringLiteral("Viajes"));
    preparaRejilla(viajes_, {QStringLiteral("Año"), QStringLiteral("Código"), QStringLiteral("Fecha/hora carga"), QStringLiteral("Vehículo"),
                             QStringLiteral("Remolque"), QStringLiteral("Tipo vehículo"), QStringLiteral("Pob. carga"),
                             QStringLiteral("Pob. descarga"), QStringLiteral("Ref. cliente"), QStringLiteral("Movimiento")});
    li->addWidget(viajes_);

    auto* derecha = new QWidget(divisor);
    auto* ld = new QVBoxLayout(derecha);
    ld->setContentsMargins(0, 0, 0, 0);
    ld->addWidget(new QLabel(QStringLiteral("Vehículos disponibles"), derecha));
    vehiculos_ = new QTableWidget(derecha);
    vehiculos_->setObjectName(QStringLiteral("Vehiculos"));
    preparaRejilla(vehiculos_, {QStringLiteral("Matrícula"), QStringLiteral("Remolque"), QStringLiteral("Última descarga"),
                                QStringLiteral("Núm. viaje"), QStringLiteral("Pob. descarga")});
    vehiculos_->setDragEnabled(true);
    vehiculos_->setDragDropMode(QAbstractItemView::DragOnly);
    derecha->setMinimumWidth(300);
    ld->addWidget(vehiculos_);
    layout->addWidget(divisor);

    viajes_->Origen = vehiculos_;
    connect(viajes_, &TListaViajesPlanificador::VehiculoSoltado, this, &TfrmAsignarVehiculos::AsignaEnFila);
    connect(viajes_, &QTableWidget::cellDoubleClicked, this, [this] { modificar(); });
    Refrescar();
}

void TfrmAsignarVehiculos::Refrescar()
{
    const auto claveVehiculo = claveFoco(vehiculos_);
    const QList<TVehiculoLibre> libres = dm_.VehiculosLibres();
    vehiculos_->setRowCount(int(libres.size()));
    for (int r = 0; r < libres.size(); ++r) {
        const TVehiculoLibre& v = libres[r];
        fila(vehiculos_, r, {v.Matricula, v.Remolque, fechaHora(v.UltimaDescarga), v.NumViaje ? QString::number(v.NumViaje) : QString(), v.PobDescarga},
             v.Codigo, v.NumViaje);
    }
    vuelveAClave(vehiculos_, claveVehiculo);

    const auto claveViaje = claveFoco(viajes_);
    const QList<TViajeSinVehiculo> pendientes = dm_.ViajesSinVehiculo();
    viajes_->setRowCount(int(pendientes.size()));
    for (int r = 0; r < pendientes.size(); ++r) {
        const TViajeSinVehiculo& v = pendientes[r];
        fila(viajes_, r, {QString::number(v.Ano), QString::number(v.Codigo), fechaHora(v.FechaCarga), v.Vehiculo, v.Remolque, v.VehiculoTipo,
                          v.PobCarga, v.PobDescarga, v.RefCliente, v.Movimiento},
             v.Ano, v.Codigo);
    }
    vuelveAClave(viajes_, claveViaje);
}

void TfrmAsignarVehiculos::AsignaEnFila(int filaViaje)
{
    const int vehiculo = claveFoco(vehiculos_).first;
    const QTableWidgetItem* viaje = viajes_->item(filaViaje, 0);
    struct Refresco {
        TfrmAsignarVehiculos* w;
        ~Refresco() { w->Refrescar(); }
    } refresco{this};
    if (vehiculo > 0 && viaje)
        dm_.AsignarVehiculoAViaje(vehiculo, viaje->data(Qt::UserRole).toInt(), viaje->data(Qt::UserRole + 1).toInt());
}

void TfrmAsignarVehiculos::modificar()
{
    const auto [ano, codigo] = claveFoco(viajes_);
    if (codigo > 0) trips::AbreViaje(nullptr, ano, codigo);
}

void InstalaPlanificador()
{
    widgets::registerOpener(kVentana, []() -> QWidget* {
        TDMPrincipal* dm = DMPrincipal();
        if (!dm) return nullptr;
        return widgets::openOnce<TfrmAsignarVehiculos>(kVentana, [&] {
            auto* w = new TfrmAsignarVehiculos(dm->Contexto());
            w->setAttribute(Qt::WA_DeleteOnClose);
            return w;
        });
    });
}
