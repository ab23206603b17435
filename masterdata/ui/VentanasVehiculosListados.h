#pragma once
// The vehicles listing dialog ("Listado de Vehiculos"): one carrier's vehicles, the sold ones
// when asked, printed with the company's model of the vehicles listing.
#include <QDialog>
#include <memory>

#include "masterdata/VehiculosListados.h"
#include "output/VelMultiprint.h"

class QCheckBox;

namespace widgets {
class TVelEditComboButton;
}

namespace masterdata {

class TDMTransportistas;

class TfrmVehiculosListado : public QDialog {
    Q_OBJECT
public:
    explicit TfrmVehiculosListado(TContextoSesion& sesion, QWidget* parent = nullptr);
    ~TfrmVehiculosListado() override;
    widgets::TVelEditComboButton* propietario; // starts on the company's own carrier
    QCheckBox* noActivos;
    TDMVehiculosListados& Modulo() { return modulo_; }
    // Opens the listing and prints it; an empty listing, or a company without a model of the
    // listing, is told and nothing is printed. False when nothing was printed.
    bool Imprime(TVelOutputPrinter destino, const QString& fichero = QString());
    // The carrier search behind the lookup's button.
    void BuscaTransportista();

private:
    TContextoSesion* sesion_;
    TDMVehiculosListados modulo_;
    std::unique_ptr<TDMTransportistas> transportistas_;
    db::RecordSet lista_;
};

} // namespace masterdata
