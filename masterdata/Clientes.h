#pragma once
// Customers of the company whose customer file the current company uses: the customer being
// created or edited with its contacts, bank accounts, addresses and loading-company links (all
// saved in one transaction), the list, the search, the rules that guard a customer, deleting
// and copying to another company.
#include <QDate>
#include <QObject>
#include <QString>
#include <memory>

#include "db/RecordSet.h"
#include "masterdata/ListadoTerceros.h"
#include "masterdata/ModuloTercero.h"
#include "masterdata/SincronizaIban.h"

namespace db {
class Transaction;
}
class TContextoSesion;

namespace masterdata {

// The agenda's reminder of a customer's date; the agenda itself asks whether to create, move
// or delete its task (a null date deletes it).
class IAgendaClientes {
public:
    virtual ~IAgendaClientes() = default;
    virtual void ActualizaAgenda(const QString& tipoElemento, int tipoTarea, const QDate& fecha, int codigo, int codigo2,
                                 const QString& asunto, const QString& permisoCompartir) = 0;
};

// Search kinds of the customer search, in the order of "Buscar por:".
enum class BusquedaCliente { Codigo = 0, Nif, Nombre, Poblacion, RazonSocial };

class TDMClientes : public ModuloTercero {
    Q_OBJECT
public:
    explicit TDMClientes(TContextoSesion& sesion, QObject* parent = nullptr);
    ~TDMClientes() override;

    // The company that holds the customers (EmpresaClientesEmpresa).
    int Empresa() const override;

    db::RecordSet& Cliente() { return cliente_; }
    db::RecordSet& Contactos() { return contactos_; }
    db::RecordSet& Bancos() { return bancos_; }
    db::RecordSet& Direcciones() { return direcciones_; }
    db::RecordSet& EmpresasCarga() { return empresasCarga_; }
    db::RecordSet& Lista() { return lista_; }
    db::RecordSet& Busqueda() { return busqueda_; }
    SincronizaIban& IbanBancos() { return *iban_; }

    // The customers list (visibility by user applied); reopened keeping nothing.
    void AbreLista();
    // A new customer with its defaults; with EmpresaAccionCrearRegistro = 1 it is stored empty
    // at once and reopened for editing.
    void NuevoCliente();
    // Opens the customer in edit (false when it does not exist).
    bool ModificaCliente(int codigo);
    // Opens the customer to browse.
    bool ConsultaCliente(int codigo);
    // Saves the customer and its pending child rows in one transaction; refusals and database
    // errors are reported here. True when saved.
    bool GuardarCliente();
    void Cancelar() override;

    // Trips plus issued invoices of the customer (in the customers' company).
    int Movimientos(int codigo);
    // Deletes the customer and its child rows in one transaction. False (reported) on failure.
    bool EliminarCliente(int codigo);
    // Copies the customer to the company (with its tariffs when asked); returns the new code,
    // or 0 when it failed (reported). References to codes of the source company (payment term,
    // own bank account, group) are not carried over.
    int DuplicaCliente(int codigo, int empresaDestino, bool tarifas);
    // The e-mail address the database chooses for a customer, branch and relation.
    QString GetCorreo(int empresa, int cliente, int delegacion, const QString& tipoRelacion);

    // Runs the customer search; false after the warning when the value cannot be used.
    bool Busca(BusquedaCliente tipo, const QString& texto);

    // The contacts search: contacts of the customers' company with their customer, each filter
    // only when given (customer code above 0, e-mail containing, name containing ignoring case
    // or a surname containing as typed). False after the warning when it fails.
    bool BuscaContactos(int cliente, const QString& email, const QString& nombre);
    db::RecordSet& BusquedaContactos() { return busquedaContactos_; }

    // Re-reads the child lists of the current customer (dropping pending changes).
    void ActivaDatasets();

    // The agenda reminders of the record's dates: by default the agenda itself, in the record's
    // transaction; tests put a recorder in its place (null: no reminders).
    void EstableceAgenda(IAgendaClientes* agenda) { agenda_ = agenda; }

    // Whether the record or a child list holds changes not saved.
    bool HayCambios() const;

private:
    void instalaReglasCliente();
    void instalaReglasHijos();
    void aplicaPais();
    void proponeCaducidad(const QString& envio, const QString& caducidad, int meses, const QString& pregunta);
    void compruebaAntesDeGuardar(db::RecordSet& r);
    int siguienteCodigo(db::Transaction& t, int empresa);
    int maximoHijo(db::RecordSet& r, const QString& campo) const;
    db::RecordSet& registro() override { return cliente_; }
    void abreHijos() override { ActivaDatasets(); }
    void guarda() override;
    void confirmado();

    db::RecordSet cliente_;
    db::RecordSet contactos_;
    db::RecordSet bancos_;
    db::RecordSet direcciones_;
    db::RecordSet empresasCarga_;
    db::RecordSet lista_;
    db::RecordSet busqueda_;
    db::RecordSet busquedaContactos_;
    std::unique_ptr<SincronizaIban> iban_;
    std::unique_ptr<IAgendaClientes> agendaPropia_;
    IAgendaClientes* agenda_ = nullptr;
};

// The customers listing: a code range or one customer, in up to two orders.
using FiltroListadoClientes = FiltroListado;
using OrdenListadoClientes = OrdenListado;

// It prints with no report models of its own.
class TDMClientesListados : public ModuloListado {
    Q_OBJECT
public:
    explicit TDMClientesListados(TContextoSesion& sesion, QObject* parent = nullptr);
    // Opens the listing; each row gets DIRECCIONCOMPLETA (street type, street, "Nº " number).
    void Abre(FiltroListadoClientes filtro, int de, int a, int cliente, OrdenListadoClientes orden1, OrdenListadoClientes orden2);
    // The report's description text for that filter.
    static QString TextoDescripcion(FiltroListadoClientes filtro, int de, int a, const QString& nombreCliente);
};

} // namespace masterdata
