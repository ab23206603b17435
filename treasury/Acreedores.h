#pragma once
// Creditors and suppliers of the current company: one table (PROVEEDORES, told apart by
// ESACREEDOR) and one code sequence for both kinds. The module holds the record being created or
// edited with its debit sub-accounts, contacts, addresses and bank accounts (saved in one
// transaction), the list of its kind, the search, deleting and copying to another company.
#include <QObject>
#include <QSet>
#include <QString>
#include <functional>
#include <memory>

#include "core/ModulosDatos.h"
#include "db/RecordSet.h"
#include "masterdata/ModuloTercero.h"
#include "masterdata/SincronizaIban.h"

namespace db {
class Transaction;
}
class TContextoSesion;

namespace treasury {

// Search kinds, in the order of "Buscar por:".
enum class BusquedaAcreedor { Codigo = 0, Nif, Nombre, RazonSocial, Localidad };

class TDMAcreedores : public masterdata::ModuloTercero {
    Q_OBJECT
public:
    // A creditor module (ESACREEDOR = 1) on the session.
    explicit TDMAcreedores(TContextoSesion& sesion, QObject* parent = nullptr);
    ~TDMAcreedores() override;

    int Empresa() const override;
    bool EsAcreedor() const { return esAcreedor_; }
    // "acreedor" or "proveedor", as the module's kind.
    QString Tipo() const;

    db::RecordSet& Acreedor() { return acreedor_; }
    db::RecordSet& Cuentas() { return cuentas_; }
    db::RecordSet& Contactos() { return contactos_; }
    db::RecordSet& Direcciones() { return direcciones_; }
    db::RecordSet& Bancos() { return bancos_; }
    db::RecordSet& Lista() { return lista_; }
    db::RecordSet& Busqueda() { return busqueda_; }
    masterdata::SincronizaIban& IbanBancos() { return *iban_; }
    void AsignaIBAN(const QString& texto) { iban_->AsignaIBAN(texto); }

    // The current company's records of the module's kind.
    void AbreLista();
    // A new record with its defaults; with EmpresaAccionCrearRegistro = 1 stored at once and
    // reopened for editing.
    void Nuevo();
    // Reads the record (any kind) and its details; false when there is none.
    bool Selecciona(int codigo);
    // Reads it and starts editing; false (after the error) when there is none.
    bool Modificar(int codigo);
    // Saves the record and every pending detail row in one transaction; refusals and database
    // errors are reported here. A new record whose code another user took gets the next free
    // one, its details following. True when saved.
    bool GuardarAcreedor();
    // Drops the edit and the pending detail rows.
    void Cancelar() override;
    bool HayCambios() const;
    bool EnBaseDeDatos() const { return ficha_.guardado; }

    // Posts the debit sub-account row being edited (expanded and checked); false when refused.
    bool GuardarCuentaContable();
    // Asks and deletes the current debit sub-account row (pending until the save).
    void EliminarCuenta();

    // Asks "¿Está seguro de querer eliminarlo?" and deletes the record with its detail rows in
    // one transaction. False when not asked for or refused (reported).
    bool Eliminar(int codigo);
    // Copies a record of the current company (with its debit sub-accounts) into the company
    // under its highest code + 1, in one transaction. Returns the new code, 0 when it failed.
    int DuplicaAcreedor(int codigo, int empresaDestino);
    // Runs the search of the module's kind; a code that is not a number matches any.
    void Busca(BusquedaAcreedor tipo, const QString& texto);
    // Reads the sub-account length and the year's sub-accounts from the accounting link
    // (current year, else the previous one); a failure is told and the previous ones kept.
    void RefrescaDatosContables();
    // Digits of a sub-account in the linked accounting company (0 when unknown).
    int ContaNivelDesglose = 0;
    // The sub-accounts of the linked fiscal year; debit sub-accounts are checked against them
    // when the list is loaded.
    QSet<QString> Subcuentas;
    bool SubcuentasCargadas = false;

    // Runs inside the save's transaction after the rows were written and before the commit
    // (the edit window writes its documents there); throwing aborts the save.
    std::function<void()> antesDeConfirmar;

protected:
    TDMAcreedores(TContextoSesion& sesion, bool esAcreedor, QObject* parent);

private:
    void instalaReglas();
    void instalaReglasDetalle();
    db::RecordSet& registro() override { return acreedor_; }
    void abreHijos() override;
    void guarda() override;
    void avisaGuardado();
    void refrescaPrincipal();
    int siguienteCodigo(db::Transaction& t, int empresa);

    bool esAcreedor_;
    db::RecordSet acreedor_;
    db::RecordSet cuentas_;
    db::RecordSet contactos_;
    db::RecordSet direcciones_;
    db::RecordSet bancos_;
    db::RecordSet lista_;
    db::RecordSet busqueda_;
    std::unique_ptr<masterdata::SincronizaIban> iban_;
};

// The supplier module (ESACREEDOR = 0): the same rules under its own kind.
class TDMProveedores : public TDMAcreedores {
    Q_OBJECT
public:
    explicit TDMProveedores(TContextoSesion& sesion, QObject* parent = nullptr);
};

// The shared module of the kind ("DMAcreedores" or "DMProveedores"), created on the session
// when none is open, with one use added to `lista` (released with CierraDMs).
TDMAcreedores* AbreModuloAcreedores(TListaDM& lista, TContextoSesion& sesion, bool esAcreedor);

} // namespace treasury
