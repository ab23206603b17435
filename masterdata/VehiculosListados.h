#pragma once
// The vehicles listing: one carrier's vehicles of the current company by type and plate (the
// sold ones only when asked), and the company's vehicle cards.
#include <QObject>
#include <QString>
#include <memory>

#include "db/RecordSet.h"

namespace db {
class Transaction;
}
class TContextoSesion;

namespace masterdata {

class TDMVehiculosListados : public QObject {
    Q_OBJECT
public:
    // Report kind of the vehicles listing models.
    static constexpr int kTipoInforme = 17;
    // The names the templates reach the vehicles and the cards by.
    static const QString kDataset;
    static const QString kDatasetTarjetas;

    explicit TDMVehiculosListados(TContextoSesion& sesion, QObject* parent = nullptr);
    ~TDMVehiculosListados() override;

    // Opens the vehicles of `propietario` with the carrier's name (NOMTRANS), ordered by type
    // and plate; without `noActivos` only those without a sale date. The number of rows.
    int Abre(int propietario, bool noActivos);
    db::RecordSet& Listado() { return listado_; }
    // The company's cards, by vehicle and card number.
    db::RecordSet& Tarjetas() { return tarjetas_; }
    // The company's active models of the listing's kind, by code.
    db::RecordSet& Modelos() { return modelos_; }

private:
    TContextoSesion* sesion_;
    std::unique_ptr<db::Transaction> transaction_;
    db::RecordSet listado_;
    db::RecordSet tarjetas_;
    db::RecordSet modelos_;
};

} // namespace masterdata
