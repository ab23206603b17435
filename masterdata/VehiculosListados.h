#pragma once
// The vehicles listing: one carrier's vehicles of the current company by type and plate (the
// sold ones only when asked), and the company's vehicle cards.
#include <QString>

#include "masterdata/ListadoTerceros.h"

namespace masterdata {

class TDMVehiculosListados : public ModuloListado {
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
    // The company's cards, by vehicle and card number.
    db::RecordSet& Tarjetas() { return tarjetas_; }

private:
    db::RecordSet tarjetas_;
};

} // namespace masterdata
