#pragma once
// The Portic queues of the current company: the received messages list with its state
// changes, and the outbox of inland transport details messages.
#include <QObject>
#include <QString>
#include <memory>

#include "db/RecordSet.h"
#include "db/Transaction.h"

class TContextoSesion;
class TPorticITD;

class TdmPortic : public QObject {
    Q_OBJECT
public:
    explicit TdmPortic(TContextoSesion& sesion, QObject* parent = nullptr);
    ~TdmPortic() override;

    db::Transaction& transPortic() { return *transaccion_; }

    // ---- received messages ----
    // Every message of the recipient but those still "Recibido", by ID, with the name of the
    // sender's customer of the current company (the lowest code when several match).
    db::RecordSet& RecibidoPdte() { return recibidoPdte_; }
    void AbreRecibidoPdte(const QString& headerRecipient);
    // The text of one received message of the recipient; empty when there is none.
    QString XMLRecibido(int id, const QString& headerRecipient);
    // Sets the state of the list's current row and commits; a failure rolls back and restores
    // the row as stored before it propagates.
    void CambiaEstado(int estado);
    // Links the row `id` of the list to a saved trip ("Asignado") and commits; false when the
    // list has no such row.
    bool Asigna(int id, int empresa, int ano, int codigo);

    // ---- messages the service could not get ----
    // The company's messages the peer listed and failed to give (MENSAJESPUERTO: never stored),
    // oldest first: MENSAJEID, ESTADO ("Apartado" when the service no longer asks for it, "Se
    // volverá a pedir" otherwise), FALLOS, PRIMERO, ULTIMOFALLO, MOTIVO (the last error).
    db::RecordSet& NoRecibidos() { return noRecibidos_; }
    void AbreNoRecibidos();
    // The current row of NoRecibidos, left aside, is asked for again from the service's next
    // cycle on (its count starts again); committed, the set not re-read. False when it is not
    // left aside (already asked for again, or stored meanwhile).
    bool VuelveAPedir();

    // ---- outbox ----
    // The company's port-community code and the next message number, ten digits at least.
    QString NuevoHeaderNumber();
    // Stores the message as a new "Generado" row of the outbox linked to the trip, committed.
    void EnviarMensaje(TPorticITD& mensaje, int viajeEmpresa, int viajeAno, int viajeCodigo);

private:
    void confirma();

    TContextoSesion* sesion_;
    std::unique_ptr<db::Transaction> transaccion_;
    db::RecordSet recibidoPdte_;
    db::RecordSet noRecibidos_;
};
