#pragma once
// The Valencia queues of the transport database: the outbox the connection service uploads
// (VALENCIAPORTENVIADO) and the received messages it downloads and classifies
// (VALENCIAPORTRECIBIDO), keyed by a generated ID and owned by a company through its PCS code.
#include <QObject>
#include <QString>
#include <memory>

#include "db/RecordSet.h"

namespace db {
class Connection;
class Transaction;
}
class TContextoSesion;
class TValenciaportITD;

class TdmValenciaport : public QObject {
    Q_OBJECT
public:
    explicit TdmValenciaport(TContextoSesion& sesion, QObject* parent = nullptr);
    ~TdmValenciaport() override;

    // The module's read-committed transaction; every change of the list is committed in it.
    db::Transaction& Transaccion() { return *transaccion_; }
    // Received rows of the company (HEADERRECIPIENT = its PCS code) in a state above 0, by ID,
    // without the XML; calculated StrEstado and StrViaje.
    db::RecordSet& RecibidoPdte() { return recibidoPdte_; }
    void AbreRecibidoPdte();
    // The message text of one received row; empty when the row does not exist.
    QString RecibidoXML(int id);

    // The company's PCS code followed by the next message number in ten digits.
    QString NuevoHeaderNumber();
    // Queues the message for the trip, committed at once (state 0 "Generado"); the new row's ID.
    int EnviarMensaje(TValenciaportITD& mensaje, int viajeEmpresa, int viajeAno, int viajeCodigo);

    // Moves the current received row to a state and commits.
    void CambiaEstadoActual(int estado);

    // Links a received row to a saved trip (state 2), in a transaction of its own on the
    // connection; false when the row no longer exists. Needs no open module, so a trip accepted
    // after the list window closed is still linked.
    static bool EnlazaRecibido(db::Connection& conexion, int id, int empresa, int ano, int codigo);

    // "ano/codigo" of a linked row, else empty.
    static QString TextoViaje(const QVariant& ano, const QVariant& codigo);

private:
    TContextoSesion* sesion_;
    std::unique_ptr<db::Transaction> transaccion_;
    db::RecordSet recibidoPdte_;
};
