#pragma once
// The vehicle planner "Planificador de transportes": trips without a tractor on the left, free
// tractors on the right; dragging a free tractor onto a trip assigns it.
#include <QTableWidget>
#include <QWidget>

#include "trips/AsignarVehiculos.h"

class TContextoSesion;
class QPushButton;

// The trips list: takes drops only from its partner list (the free tractors).
class TListaViajesPlanificador : public QTableWidget {
    Q_OBJECT
public:
    explicit TListaViajesPlanificador(QWidget* parent = nullptr);
    QWidget* Origen = nullptr;
signals:
    // A tractor dropped on the trip of that row.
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

    // Re-reads the free tractors, then the trips, keeping the focused rows where they still are.
    void Refrescar();
    // Assigns the focused free tractor to the trip of that row of the trips list, then refreshes.
    void AsignaEnFila(int filaViaje);

    QTableWidget* Viajes() const { return viajes_; }
    QTableWidget* Vehiculos() const { return vehiculos_; }

private:
    void modificar();

    TDmAsignarVehiculos dm_;
    TListaViajesPlanificador* viajes_;
    QTableWidget* vehiculos_;
};

// Registers "frmAsignarVehiculos" (the planner) for the main window's menu.
void InstalaPlanificador();
