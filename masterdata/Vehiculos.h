#pragma once
// Vehicles of the current company: the vehicle being created or edited with its cards (saved
// together in one transaction, with the agenda reminders of their dates), the list, delete,
// copy to another company, and the read-only views of the vehicle window (open tasks,
// repairs, refuellings with the litres per month and the average consumption, expense and
// income shares).
#include <QDate>
#include <QObject>
#include <QString>
#include <QVariantMap>
#include <functional>
#include <memory>

#include "base/Currency.h"
#include "db/RecordSet.h"
#include "masterdata/ModuloTercero.h"

namespace db {
class Transaction;
}
class TContextoSesion;

namespace masterdata {

// Average consumption over all refuellings: k = highest - lowest odometer, l = litres.
struct ConsumoVehiculo {
    Currency litros;
    qint64 kilometros = 0;
    Currency litrosPorKm;   // l / k, 0 when k is 0
    Currency kmPorLitro;    // k / l, 0 when l is 0
    Currency litros100Km() const { return litrosPorKm * 100; }
};
ConsumoVehiculo CalculaConsumo(Currency litros, qint64 kmMinimo, qint64 kmMaximo);

// Texts of the coded columns; empty for other codes.
QString NombreUsoVehiculo(int uso);           // 1 "Gerencia", 2 "Reparto", 3 "Ruta"
QString NombreEmisionesVehiculo(int tipo);    // 1 "Euro 5", 2 "Euro 6"
QString NombreRegimenVehiculo(int alquilado); // 0 "Propio", 1 "Alquilado", 2 "Alquilado con opción de compra"

class TDMVehiculos : public ModuloTercero {
    Q_OBJECT
public:
    explicit TDMVehiculos(TContextoSesion& sesion, QObject* parent = nullptr);
    ~TDMVehiculos() override;

    int Empresa() const override;

    db::RecordSet& Vehiculo() { return vehiculo_; }
    db::RecordSet& Tarjetas() { return tarjetas_; }
    db::RecordSet& Tareas() { return tareas_; }
    db::RecordSet& Lista() { return lista_; }
    db::RecordSet& Reparaciones() { return reparaciones_; }
    db::RecordSet& Repostajes() { return repostajes_; }
    db::RecordSet& LitrosMes() { return litrosMes_; }
    db::RecordSet& Gastos() { return gastos_; }
    db::RecordSet& Ingresos() { return ingresos_; }

    // The list: only the active vehicles (no sale date, or a later one) unless `todos`.
    void AbreLista(bool todos);
    // A new vehicle: next code, "Propio"; with a carrier (above 0) and a type when given.
    void Nuevo(int transportista = 0, const QString& tipoVehiculo = QString());
    bool Modifica(int codigo);
    // Saves the vehicle, its pending cards and the reminders written meanwhile in one
    // transaction. Refusals and errors are reported here; true when saved.
    bool Guardar();
    // Drops the edit, the pending cards and the reminders written meanwhile.
    void Cancelar() override;
    bool HayCambios() const;

    // Cards: a new card of the vehicle being edited, numbered after the highest one.
    void NuevaTarjeta();

    // Number of the company's trips that used the vehicle.
    int Viajes(int codigo);
    // Deletes a vehicle without trips (its cards with it) and commits; false after the
    // warning otherwise.
    bool Elimina(int codigo);

    // Inserts a copy of vehicle `codigo` of the current company into `empresaDestino` under
    // carrier `transportistaDestino` and code `codigoNuevo` (next free code when not above 0),
    // without its emissions class, ATP and temperature-recorder dates. In `t` when given
    // (not committed), else in a transaction of its own that is committed. Returns the code.
    int CopiarVehiculo(int codigo, int empresaDestino, int transportistaDestino, int codigoNuevo, db::Transaction* t = nullptr);

    // Read-only views of the vehicle being edited.
    void AbreTareas();
    void AbreReparaciones(const QDate& desde, const QDate& hasta);
    void AbreRepostajes();
    ConsumoVehiculo Consumo();
    void AbreGastos(const QDate& desde, const QDate& hasta);
    void AbreIngresos(const QDate& desde, const QDate& hasta);

private:
    void instalaReglas();
    void agenda(const QString& campo);
    db::RecordSet& registro() override { return vehiculo_; }
    int codigoActual() const;
    // EMPRESA and CODIGO of the vehicle, with DESDE and HASTA when a period is given.
    QVariantMap claveActual(const QDate& desde = {}, const QDate& hasta = {}) const;

    db::RecordSet vehiculo_, tarjetas_, tareas_, lista_, reparaciones_, repostajes_, litrosMes_, gastos_, ingresos_;
    int ultimaTarjeta_ = 0;
};

} // namespace masterdata
