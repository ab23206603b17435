#pragma once
// Drivers of the current company: the driver being created or edited (saved in one
// transaction with the agenda reminders of its dates and its photo), the usual tractor and
// trailer lists of its carrier, the list, the search, delete and copy to another company.
#include <QByteArray>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>

#include "db/RecordSet.h"
#include "masterdata/ModuloTercero.h"
#include "masterdata/SincronizaIban.h"

namespace db {
class Transaction;
}
class TContextoSesion;

namespace masterdata {

// Photo file of a driver: the folder + company (3 digits) + driver (4 digits) + ".jpg"; codes
// longer than their width are written whole (company 1, driver 25: "0010025.jpg").
QString FicheroImagenConductor(const QString& carpeta, int empresa, int conductor);

// Search kinds of the driver search, in the order of "Buscar por:".
enum class BusquedaConductor { Codigo = 0, Nif, Nombre, Telefono };

class TDMConductores : public ModuloTercero {
    Q_OBJECT
public:
    explicit TDMConductores(TContextoSesion& sesion, QObject* parent = nullptr);
    ~TDMConductores() override;

    int Empresa() const override;

    db::RecordSet& Conductor() { return conductor_; }
    db::RecordSet& Tractores() { return tractores_; }
    db::RecordSet& Remolques() { return remolques_; }
    db::RecordSet& Lista() { return lista_; }
    db::RecordSet& Busqueda() { return busqueda_; }
    void AsignaIBAN(const QString& texto) { iban_->AsignaIBAN(texto); }

    // The list: only the active drivers (no leaving date, or a later one) unless `todos`.
    void AbreLista(bool todos);
    // A new driver under the next code; with EmpresaAccionCrearRegistro = 1 it is stored at
    // once (without the IBAN check) and reopened for editing.
    void Nuevo();
    bool Modifica(int codigo);
    // Saves the driver, the reminders written meanwhile and the pending photo together.
    // Refusals and errors are reported here; true when saved.
    bool Guardar();
    // Drops the edit, the reminders written meanwhile and the pending photo.
    void Cancelar() override;
    bool HayCambios() const;

    // The photo file of the driver being edited (empty without a drivers' folder).
    QString FicheroImagen() const;
    // The JPEG bytes to store as the driver's photo when the driver is saved.
    void EstableceFoto(const QByteArray& jpeg) { foto_ = jpeg; }
    const QByteArray& FotoPendiente() const { return foto_; }

    // Number of the company's trips driven by the driver.
    int Viajes(int codigo);
    // Deletes the driver and commits; the caller checks the trips first.
    bool Elimina(int codigo);
    // The driver's e-mail; empty when none.
    QString GetCorreo(const QVariant& empresa, const QVariant& conductor);
    // Inserts a copy of driver `codigo` of the current company into `empresaDestino` under
    // carrier `transportistaDestino` and code `codigoNuevo` (next free code when not above 0),
    // without contract type and check-up dates. In `t` when given (not committed), else in a
    // transaction of its own that is committed. Returns the code.
    int CopiarConductor(int codigo, int empresaDestino, int transportistaDestino, int codigoNuevo, db::Transaction* t = nullptr);
    // Runs the search; values always bound. False after the warning when the value is unusable.
    bool Busca(BusquedaConductor tipo, const QString& texto);

private:
    void instalaReglas();
    void abreVehiculos();
    void agenda(const QString& campo);
    db::RecordSet& registro() override { return conductor_; }
    void abreHijos() override { abreVehiculos(); }
    void guarda() override;
    QString nombre() const;

    db::RecordSet conductor_, tractores_, remolques_, lista_, busqueda_;
    std::unique_ptr<SincronizaIban> iban_;
    QByteArray foto_;
};

} // namespace masterdata
