#pragma once
// The vehicle planner "Planificador de transportes": trips without a tractor on the left, free
// tractors on the right; dragging a free tractor onto a trip assigns it. Both lists are kit
// grids with hidden columns offered for customisation and the user's saved layouts.
#include <QWidget>
#include <memory>

#include "core/ModulosDatos.h"
#include "db/RecordSet.h"
#include "trips/AsignarVehiculos.h"
#include "widgets/GridView.h"

class TContextoSesion;
class QSplitter;

namespace widgets {
class StoredGridLayouts;
}

// The free tractors: a press and move of the mouse drags the tractor under it.
class TListaVehiculosPlanificador : public widgets::GridView {
    Q_OBJECT
public:
    explicit TListaVehiculosPlanificador(QWidget* parent = nullptr);

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;

private:
    QPoint inicio_;
    bool pulsado_ = false;
};

// The trips list: takes drops only from its partner list (the free tractors).
class TListaViajesPlanificador : public widgets::GridView {
    Q_OBJECT
public:
    explicit TListaViajesPlanificador(QWidget* parent = nullptr);
    QWidget* Origen = nullptr;
signals:
    // A tractor dropped on the trip of that shown row.
    void VehiculoSoltado(int fila);

protected:
    void dragEnterEvent(QDragEnterEvent* e) override;
    void dragMoveEvent(QDragMoveEvent* e) override;
    void dropEvent(QDropEvent* e) override;
};

class TfrmAsignarVehiculos : public QWidget {
    Q_OBJECT
public:
    explicit TfrmAsignarVehiculos(TContextoSesion& sesion, QWidget* parent = nullptr);
    ~TfrmAsignarVehiculos() override;

    // Re-reads the free tractors, then the trips, keeping the focused rows where they still are.
    void Refrescar();
    // Assigns the focused free tractor to the trip of that shown row of the trips list, then refreshes.
    void AsignaEnFila(int filaViaje);
    // A trip accepted in the trip window opened from here: the list re-read keeping the user's
    // place, with that trip as the only selected row.
    void ViajeAceptado(int ano, int codigo);

    // "Modificar": opens the focused trip in the trip window (an open one is only brought to the
    // front), holding the shared trips module until the planner closes.
    void Modificar();

    TListaViajesPlanificador* Viajes() const { return viajes_; }
    TListaVehiculosPlanificador* Vehiculos() const { return vehiculos_; }
    QSplitter* Divisor() const { return divisor_; }
    // The free tractors panel never gets narrower than this.
    static constexpr int AnchoMinimoVehiculos = 300;

protected:
    void closeEvent(QCloseEvent* e) override;
    void showEvent(QShowEvent* e) override;

private:
    // The place, size and free tractors panel width kept in the user hive.
    void restauraPosicion();
    void guardaPosicion();

    TContextoSesion* sesion_;
    TDmAsignarVehiculos dm_;
    db::RecordSet filasViajes_, filasVehiculos_;
    TListaViajesPlanificador* viajes_;
    TListaVehiculosPlanificador* vehiculos_;
    QSplitter* divisor_;
    std::unique_ptr<widgets::StoredGridLayouts> disenos_;
    TListaDM modulos_;
    bool colocada_ = false;
};

// Registers "frmAsignarVehiculos" (the planner) for the main window's menu.
void InstalaPlanificador();
