#pragma once
// Turns a received Portic message into trip data: the transport instructions (export,
// import, transfer) fill the trip header and its loading or unloading lines; an APERAK sets
// the acknowledgement state. Also unlinks a trip from the received messages that point to it.
// Rows are posted, never committed: they belong to the caller's datasets or transaction.
#include <QString>
#include <memory>

#include "db/RecordSet.h"

struct TMensajePortic;

namespace db {
class Connection;
class Transaction;
}

class TPorticViaje {
public:
    TPorticViaje();
    ~TPorticViaje();
    TPorticViaje(const TPorticViaje&) = delete;
    TPorticViaje& operator=(const TPorticViaje&) = delete;

    // The transport database and the transaction the lookups, the own trip queries and
    // EliminaViaje work in (the caller commits it). Without a transaction one of the mapper's
    // own is used; it is committed by nobody, so callers of the own queries pass theirs.
    void setConexion(db::Connection* c) { conexion_ = c; }
    void setTransaccion(db::Transaction* t) { transaccion_ = t; }
    db::Connection* Conexion() const { return conexion_; }

    // Company code (-1: none); setting it reads the company's Portic options and whose
    // customers it uses.
    int Empresa() const { return empresa_; }
    void setEmpresa(int empresa);

    QString XML;
    // A trip row already current and editable, and its lines (a trip window's sets); when
    // either is missing the trip AnoViaje/CodigoViaje is opened in the mapper's own sets.
    db::RecordSet* QryViaje = nullptr;
    db::RecordSet* QryViajeLineas = nullptr;
    int AnoViaje = 0, CodigoViaje = 0;
    // Swaps the parties that feed the release (ENTREGUESE) and acceptance (ADMITASE) columns.
    bool InvertirAE = false;

    bool PtIgnorarCargaDescarga = false, PtIgnorarPrecintoExport = false, PtIgnorarTipoContenedor = false,
         PtIgnorarObservTrans = false, PtConservarTransportista = false;

    // Maps XML onto the trip. An unknown message function is refused before anything is written;
    // an element the message leaves out never fails the mapping and never clears what the
    // trip holds.
    void MensajeToViaje();
    // The same for a message already read (the service reads each row's message once).
    void MensajeToViaje(const TMensajePortic& mensaje);
    // Every received message linked to the trip returns to "Pendiente" without a trip.
    void EliminaViaje();

    // Codes of the message that matched no master record in the last mapping, one per line.
    const QString& Incidencias() const { return incidencias_; }

private:
    void prepara();
    void instruccionToViaje(const TMensajePortic& m);
    void aperakToViaje(const TMensajePortic& m);
    void terminaPropia();
    db::Transaction& transaccion();
    int buscaCodigo(const QString& sql, const QString& parametro, const QString& valor, int empresa);
    QString nombrePais(const QString& codigo);
    void anadeLineas(const TMensajePortic& m, const QString& calificador);
    void componeObservaciones(const TMensajePortic& m, bool limpiar);

    db::Connection* conexion_ = nullptr;
    db::Transaction* transaccion_ = nullptr;
    std::unique_ptr<db::Transaction> propia_;
    int empresa_ = -1;
    // Whose customers the company uses (its own unless it shares another's).
    int clientesEmpresa_ = -1;
    QString incidencias_;
    db::RecordSet viaje_, lineas_;
    bool propios_ = false;
};
