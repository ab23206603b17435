#pragma once
// Carriers of the current company: the carrier being created or edited with its contacts,
// addresses and bank accounts (saved in one transaction), its vehicles and drivers, the list,
// the search, the rules that guard a carrier, deleting and copying to another company.
#include <QObject>
#include <QString>
#include <functional>
#include <memory>

#include "db/RecordSet.h"
#include "masterdata/Clientes.h"
#include "masterdata/ModuloTercero.h"
#include "masterdata/SincronizaIban.h"

namespace db {
class Events;
class Transaction;
} // namespace db
class QTimer;
class TContextoSesion;

namespace masterdata {

// Search kinds of the carrier search, in the order of "Buscar por:".
enum class BusquedaTransportista { Codigo = 0, Nif, Nombre, RazonSocial, Localidad, Telefono };

class TDMTransportistas : public ModuloTercero {
    Q_OBJECT
public:
    explicit TDMTransportistas(TContextoSesion& sesion, QObject* parent = nullptr);
    ~TDMTransportistas() override;

    // Carriers belong to the current company.
    int Empresa() const override;

    db::RecordSet& Transportista() { return transportista_; }
    db::RecordSet& Contactos() { return contactos_; }
    db::RecordSet& Direcciones() { return direcciones_; }
    db::RecordSet& Bancos() { return bancos_; }
    db::RecordSet& Vehiculos() { return vehiculos_; }
    db::RecordSet& Conductores() { return conductores_; }
    db::RecordSet& Lista() { return lista_; }
    db::RecordSet& Busqueda() { return busqueda_; }
    SincronizaIban& IbanBancos() { return *iban_; }
    void AsignaIBAN(const QString& texto) { iban_->AsignaIBAN(texto); }

    // The list: only the active carriers (no leaving date, or a later one) unless `todos`.
    void AbreLista(bool todos);
    // A new carrier with its defaults; with EmpresaAccionCrearRegistro = 1 it is stored at once
    // (without the checks) and reopened for editing.
    void Nuevo();
    bool Modifica(int codigo);
    bool Consulta(int codigo);
    // Saves the carrier and its pending child rows in one transaction; refusals and database
    // errors are reported here. A code taken meanwhile is replaced by the next free one and the
    // entry kept. True when saved.
    bool Guardar();
    // Drops the edit and the pending child rows; a carrier never saved takes with it the
    // vehicles created under its code.
    void Cancelar() override;
    bool HayCambios() const;
    // Whether the carrier being edited has been stored (false for a new one until its first save).
    bool EnBaseDeDatos() const { return ficha_.guardado; }
    // Whether the warn flag is locked by its block flag.
    bool AvisoBloqueado(const QString& aviso) const;

    // Why the carrier cannot be deleted (trips, trip lines, received invoices, vehicles,
    // drivers), empty when it can.
    QString MotivoNoEliminar(int codigo);
    // Deletes the carrier, its child rows and its tariffs in one transaction; reported on failure.
    bool Elimina(int codigo);
    // Copies the carrier with contacts, addresses, banks and, when asked, drivers, vehicles and
    // tariffs to the company, all in one transaction. Returns the new code, 0 when it failed
    // (reported).
    int DuplicaTransportista(int codigo, int empresaDestino, bool conductores, bool vehiculos, bool tarifas);
    // E-mail of the invoicing ("facturacion") or main contact of the carrier; empty when none.
    QString GetCorreo(int empresa, int transportista, const QString& tipoRelacion);
    // Runs the carrier search; false after the warning when the value cannot be used.
    bool Busca(BusquedaTransportista tipo, const QString& texto);
    // Re-reads the carrier's vehicle list (after a vehicle of this carrier was committed).
    void RefrescarVehiculos();
    // Digits of a sub-account in the linked accounting company (0 when unknown); a typed
    // SUBCUENTA is expanded to it.
    int ContaNivelDesglose() const { return contaNivelDesglose_; }
    // Follows the database event "CambioTransportista" (another user's committed change):
    // through the main data module when there is one, else through an own listener on the
    // session's connection. Each burst of events ends in one CambioTransportistas.
    void EscuchaCambios();
    // The carriers' own e-mails ("EMAIL PRINCIPAL", no contact) and their contacts' e-mails, each
    // filter only when given: the carrier (code above 0), the e-mail containing the text as
    // typed, the contact's name ignoring case or a surname as typed (the carriers' own e-mails
    // stay listed). False after the warning when it fails.
    bool BuscaContactos(int transportista, const QString& email, const QString& nombre);
    db::RecordSet& BusquedaContactos() { return busquedaContactos_; }

    // The agenda reminders of the record's dates: by default the agenda itself, in the record's
    // transaction; tests put a recorder in its place (null: no reminders).
    void EstableceAgenda(IAgendaClientes* agenda) { agenda_ = agenda; }
    // Runs inside the save's transaction after the rows were written and before the commit
    // (the edit window writes its documents there); throwing aborts the save.
    std::function<void()> antesDeConfirmar;

signals:
    // The vehicle list was read again.
    void VehiculosRefrescados();
    // Carriers changed in the database (see EscuchaCambios).
    void CambioTransportistas();

private:
    void instalaReglas();
    void instalaReglasHijos();
    void aplicaPais();
    db::RecordSet& registro() override { return transportista_; }
    void abreHijos() override;
    void guarda() override;
    int siguienteCodigo(db::Transaction& t, int empresa);
    int generador(const char* nombre);

    db::RecordSet transportista_;
    db::RecordSet contactos_;
    db::RecordSet direcciones_;
    db::RecordSet bancos_;
    db::RecordSet vehiculos_;
    db::RecordSet conductores_;
    db::RecordSet lista_;
    db::RecordSet busqueda_;
    db::RecordSet busquedaContactos_;
    std::unique_ptr<SincronizaIban> iban_;
    std::unique_ptr<db::Events> eventos_;
    QTimer* esperaEventos_ = nullptr;
    int contaNivelDesglose_ = 0;
    bool escuchando_ = false;
    std::unique_ptr<IAgendaClientes> agendaPropia_;
    IAgendaClientes* agenda_ = nullptr;
};


} // namespace masterdata
