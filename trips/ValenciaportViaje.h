#pragma once
// Turns a received Valencia message (unified inland transport document, release order,
// acceptance order, acknowledgement) into the data of a trip, and unlinks a trip from its
// queue rows. Works on the caller's trip and lines (the trip window's module, trip in insert or
// edit) or opens the trip itself by its key; never commits. Customers it creates or completes
// are written in the same transaction, so they stay only when the trip is saved.
#include <QString>
#include <memory>

#include "db/RecordSet.h"
#include "trips/ViajeMovimiento.h"

namespace db {
class Transaction;
}
class TValenciaportMensaje;
class TValenciaportDUT;
class TValenciaportOE;
class TValenciaportOA;

// "EXPORT" vmExport, "IMPORT" vmImport, "TRANSHIPMENT" vmTransb, "TRANSFER" vmTrasla,
// "EXPORT_CANCELLATION" vmCanExp; any other code throws "OperationType <code> desconocido.".
TViajeMovimiento OperationTypeToViajeMovimiento(const QString& operationType);

class TValenciaportViaje {
public:
    // `transaccion`: the trip's transaction; every read and write of the mapping runs in it.
    TValenciaportViaje(db::Transaction& transaccion, int empresa);
    ~TValenciaportViaje();

    QString XML;
    // The caller's trip and lines (both, or the trip key below is used).
    db::RecordSet* QryViaje = nullptr;
    db::RecordSet* QryViajeLineas = nullptr;
    int AnoViaje = 0, CodigoViaje = 0;

    // Maps XML onto the trip; posts the trip only when it opened it itself. Throws with the
    // reason; what it wrote stays to the caller's transaction.
    void MensajeToViaje();
    // Unlinks the trip AnoViaje/CodigoViaje from its received (back to "Pendiente") and sent rows.
    void EliminaViaje();
    // Problems that did not stop the last mapping, one a line.
    const QString& Avisos() const { return avisos_; }

    int Empresa() const { return empresa_; }

private:
    struct Opciones;
    void leeOpciones();
    void preparaViaje();
    void DUTToViaje();
    void OEToViaje();
    void OAToViaje();
    void ACKToViaje();
    void comunes(const TValenciaportMensaje& m, const QString& tipo);
    void observaciones(const TValenciaportMensaje& m, const QString& tipo, const QString& documento);
    void lineas(const TValenciaportDUT& m);
    void cliente(const TValenciaportMensaje& m, const QString& tipo);
    void finaliza();
    void contenedor(const TValenciaportMensaje& m, bool tipo);
    void mercancia(const TValenciaportMensaje& m);
    bool precintos() const;
    void anadeAviso(const QString& texto);

    int buscaCliente(const QString& pcs, const QString& nif);
    int buscaCodigo(const char* tabla, const char* columna, const QString& valor);
    void asignaPCSCodeCliente(int cliente, const QString& pcs);
    int creaCliente(const QString& nombre, const QString& nif, const QString& pcs, const QString& cp,
                    const QString& poblacion, const QString& calle);

    void asignaTexto(db::RecordSet& r, const QString& campo, const QString& valor);
    void asignaFecha(db::RecordSet& r, const QString& campo, const QDateTime& valor);
    void asignaTextoParentesis(db::RecordSet& r, const QString& campo, const QString& texto, const QString& codigo);

    bool esNuevo() const;
    bool primeraEmision() const;

    db::Transaction* transaccion_;
    int empresa_;
    int empresaClientes_;
    std::unique_ptr<Opciones> op_;
    QString funcion_;
    QString avisos_;
    db::RecordSet viajePropio_, lineasPropias_;
    db::RecordSet* viaje_ = nullptr;
    db::RecordSet* lineas_ = nullptr;
    bool propio_ = false;
};
