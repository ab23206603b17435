#pragma once
// The creditors listing dialog ("Listado de acreedores").
#include "db/RecordSet.h"
#include "masterdata/ui/DialogosTerceros.h"
#include "treasury/AcreedoresListados.h"

namespace widgets {
class TVelEditComboButton;
}

namespace treasury {

class TFrmAcreedoresListado : public masterdata::TfrmListadoTerceros {
    Q_OBJECT
public:
    // seleccionado: the creditor the lookup starts on (the list's current one).
    TFrmAcreedoresListado(TContextoSesion& sesion, int seleccionado, QWidget* parent = nullptr);
    ~TFrmAcreedoresListado() override;
    widgets::TVelEditComboButton* acreedor;
    TDMAcreedoresListados& Modulo() { return modulo_; }
    // The creditor search behind the lookup's button; the chosen creditor fills the lookup.
    void BuscaAcreedor();

protected:
    int terceroElegido() const override;
    QString nombreTercero() const override;
    db::RecordSet& abreListado(masterdata::FiltroListado filtro, int de, int a, int codigo, masterdata::OrdenListado orden1,
                               masterdata::OrdenListado orden2) override;
    QString descripcion(masterdata::FiltroListado filtro, int de, int a, const QString& nombre) const override;
    void datasets(TVelMultiprint& impresora, db::RecordSet& listado) const override;
    int tipoInforme() const override { return TDMAcreedoresListados::kTipoInforme; }

private:
    TDMAcreedoresListados modulo_;
    db::RecordSet lista_;
};

} // namespace treasury
