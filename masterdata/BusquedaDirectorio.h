#pragma once
// The search of intermediaries and shipping lines: the company's rows whose NIF, name or legal
// name contains a text, without regard to case, the text always bound.
#include <QObject>
#include <QString>
#include <memory>

#include "db/RecordSet.h"

namespace db {
class Connection;
class Transaction;
}

namespace masterdata {

enum class CriterioBusqueda { Nif, Nombre, RazonSocial };

class BusquedaDirectorio : public QObject {
    Q_OBJECT
public:
    // `tabla`: INTERMEDIARIOS or NAVIERAS.
    BusquedaDirectorio(db::Connection& conexion, const QString& tabla, int empresa, QObject* parent = nullptr);
    ~BusquedaDirectorio() override;

    // Lists the matching rows (all of the company for an empty text).
    void Busca(CriterioBusqueda criterio, const QString& texto);
    // No row until the first search.
    db::RecordSet& Resultado() { return resultado_; }

private:
    std::unique_ptr<db::Transaction> transaccion_;
    QString tabla_;
    int empresa_;
    db::RecordSet resultado_;
};

} // namespace masterdata
