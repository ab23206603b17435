#pragma once
// Payment instruments (MEDIOPAGO, common to every company): the list with the text of each
// entry-date rule, and one instrument edited and saved in the module's own transaction. The
// rows come with the database; instruments are neither created nor deleted here.
#include <QObject>
#include <memory>

#include "db/RecordSet.h"

namespace db {
class Transaction;
}
class TContextoSesion;

class TDMMedioPago : public QObject {
    Q_OBJECT
public:
    explicit TDMMedioPago(TContextoSesion& sesion, QObject* parent = nullptr);
    ~TDMMedioPago() override;

    // Every instrument by code, with STRASIENTOFECHA ("Fecha al asentar").
    db::RecordSet& Lista() { return lista_; }
    void AbreLista();
    // The instrument being edited.
    db::RecordSet& MedioPago() { return medio_; }
    db::Transaction& Transaccion();

    // Opens the instrument and puts it in edit; false when it does not exist.
    bool Modificar(int codigo);
    // Starts the transaction when needed, saves the instrument and commits; database errors are
    // thrown with the transaction still open (the caller rolls back).
    void GuardarMedioPago();
    // Cancels the edit and rolls back.
    void CancelaMedioPago();

signals:
    // After each commit, with the instrument's code: the list has been read again and the
    // shared instruments lookup reloaded.
    void Guardado(int codigo);

private:
    TContextoSesion* sesion_;
    std::unique_ptr<db::Transaction> transaccion_;
    db::RecordSet lista_, medio_;
};
