#pragma once
// The vehicle planner's data: the company's trips without a tractor, the tractors free now,
// and the assignment of a tractor to a trip.
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include "core/ModulosDatos.h"
#include "base/Reloj.h"

class TContextoSesion;
class TDMViajes;

struct TViajeSinVehiculo {
    int Ano = 0, Codigo = 0;
    QDateTime FechaCarga, FechaEntrega;
    QString Vehiculo, Remolque, VehiculoTipo, PobCarga, PobDescarga, RefCliente, Movimiento;
    // The columns offered hidden in the planner, by their names in PlanificadorColumnasOcultas.
    QVariantMap Otros;
};

// Names of the trip columns the planner offers hidden, in their order.
const QStringList& PlanificadorColumnasOcultas();

struct TVehiculoLibre {
    int Codigo = 0;
    QString Matricula, Remolque, PobDescarga;
    QDateTime UltimaCarga, UltimaDescarga;   // of its last trip; null without one
    int AnoViaje = 0, NumViaje = 0;          // its last trip; 0 without one
    int Empresa = 0, CodConductor = 0;       // driver of the last trip; 0 without one
    QString Conductor, PobCarga, Transportista; // last trip's driver and loading town, owner carrier
};

class TDmAsignarVehiculos {
public:
    explicit TDmAsignarVehiculos(TContextoSesion& sesion);

    // Trips of the current company with neither a tractor code nor a typed tractor plate, of
    // every year, by year and number.
    QList<TViajeSinVehiculo> ViajesSinVehiculo() const;
    // Tractors of the company's own carrier (or of collaborating carriers), not sold, whose last
    // trip ended, with the company's free hours added, before `ahora`; listed once per last
    // trip when several share the latest loading time.
    QList<TVehiculoLibre> VehiculosLibres(const QDateTime& ahora = reloj::ahora()) const;
    // Puts the vehicle on the trip with its type, start kilometres (only when both kilometre
    // settings are on, else 0) and its carrier (when it has one), and commits. Database errors
    // reach the caller.
    void AsignarVehiculoAViaje(int vehiculo, int ano, int numero);

private:
    TContextoSesion* sesion_;
};

// The shared trips data module "DMViajes", created on the session when none is open, with one
// use added to `lista` (released with CierraDMs). Throws what the module's creation throws.
TDMViajes* AbreModuloViajes(TListaDM& lista, TContextoSesion& sesion);
