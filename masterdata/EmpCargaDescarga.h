#pragma once
// Loading and unloading companies: the premises where trips load and unload, each with its
// addresses. One data module per window; it may work inside a caller's transaction, whose
// commit or rollback then decides what is kept.
#include <QObject>
#include <QString>
#include <memory>

#include "db/RecordSet.h"

namespace db {
class Connection;
class Transaction;
}

namespace masterdata {

// What the search compares the typed text with.
enum class CriterioEmpCarga { Delegacion = 0, Direccion, Nif, Nombre, RazonSocial };

// Told after every commit of loading companies in a module's own transaction (the list window
// and the trips' lookups re-read theirs).
class TAvisosEmpCargaDescarga : public QObject {
    Q_OBJECT
signals:
    void Guardado(int empresa, int codigo);
};
TAvisosEmpCargaDescarga& AvisosEmpCargaDescarga();

class TDMEmpCargaDescarga : public QObject {
    Q_OBJECT
public:
    // `externa`: the caller's transaction; every statement then runs in it and nothing is
    // committed here (a failed save is undone back to where it started).
    TDMEmpCargaDescarga(db::Connection& conexion, int empresa, db::Transaction* externa = nullptr, QObject* parent = nullptr);
    ~TDMEmpCargaDescarga() override;

    int Empresa() const { return empresa_; }
    bool TransaccionPropia() const { return externa_ == nullptr; }
    db::Transaction& Transaccion() { return *transaccion_; }

    // The company's loading companies, and its addresses with their company's name.
    db::RecordSet& Empresas() { return empresas_; }
    db::RecordSet& ListaDirecciones() { return listaDirecciones_; }
    void AbreEmpresas();
    void AbreListaDirecciones();

    // The company edited and its addresses (changes held until Guardar).
    db::RecordSet& Registro() { return registro_; }
    db::RecordSet& Direcciones() { return direcciones_; }
    // Opens that company and its addresses; false when there is none.
    bool Selecciona(int codigo);
    // A new company (highest code + 1), with `nombre` when given, and no address.
    void Nuevo(const QString& nombre = {});
    void NuevaDireccion();
    // Highest company code of the company + 1.
    int SiguienteCodigo();

    // Writes the company and its pending address changes (and commits its own transaction).
    // A code taken meanwhile is replaced by the next free one, twice at most, telling the user
    // after each clash; false when that gave up. Other failures are thrown, the entry kept.
    bool Guardar();
    // Drops the edit and the pending address changes.
    void Cancela();

    // Removes one address (or every address when `direccion` is 0); the company goes as well
    // when it has no address left. Refused while a customer is linked to a company to delete.
    // Throws EVelmora with the user's message.
    void Eliminar(int codigo, int direccion);

    // Addresses of the company whose chosen column contains the text, ignoring case; an empty
    // text lists every address.
    db::RecordSet& Busqueda() { return busqueda_; }
    void Busca(CriterioEmpCarga criterio, const QString& texto);

signals:
    // After each commit of a save or a delete (the company's code).
    void Guardado(int codigo);

private:
    void guarda();
    void asignaCodigo(int codigo);

    db::Connection* conexion_;
    int empresa_;
    db::Transaction* externa_;
    std::unique_ptr<db::Transaction> propia_;
    db::Transaction* transaccion_;
    db::RecordSet empresas_, listaDirecciones_, registro_, direcciones_, busqueda_;
};

} // namespace masterdata
