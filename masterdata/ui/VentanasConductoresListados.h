#pragma once
// The drivers listing dialog ("Listado de conductores"): all drivers, one carrier's or one
// driver, by state and two orders, printed with the chosen model.
#include <QDialog>
#include <memory>

#include "masterdata/ConductoresListados.h"
#include "output/VelMultiprint.h"

class QComboBox;
class QFormLayout;

namespace widgets {
class TVelEditComboButton;
}

namespace masterdata {

class TDMConductores;
class TDMTransportistas;

class TfrmConductoresListado : public QDialog {
    Q_OBJECT
public:
    // conductores: the drivers module the driver search uses (one of its own when none).
    explicit TfrmConductoresListado(TContextoSesion& sesion, TDMConductores* conductores = nullptr, QWidget* parent = nullptr);
    ~TfrmConductoresListado() override;
    QComboBox* filtro;
    widgets::TVelEditComboButton* transportista;
    widgets::TVelEditComboButton* conductor;
    QComboBox* estado;
    QComboBox* modelo;
    QComboBox* orden1;
    QComboBox* orden2;
    TDMConductoresListados& Modulo() { return modulo_; }
    // Opens the listing and prints it with the chosen model; a carrier or driver filter
    // without a valid choice is told and nothing is printed. False when nothing was printed.
    bool Imprime(TVelOutputPrinter destino, const QString& fichero = QString());
    void BuscaTransportista();
    void BuscaConductor();

private:
    TContextoSesion* sesion_;
    TDMConductoresListados modulo_;
    TDMConductores* conductores_;
    std::unique_ptr<TDMConductores> conductoresPropio_;
    std::unique_ptr<TDMTransportistas> transportistas_;
    db::RecordSet listaTransportistas_, listaConductores_;
};

} // namespace masterdata
