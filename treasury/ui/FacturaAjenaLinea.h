#pragma once
// "Línea de factura recibida": one line of the open received invoice or expense entered or
// changed in a modal dialog, on the received-invoices data module's lines (its rules compute
// the amounts and give a new line its defaults).
#include <QDialog>
#include <functional>

#include "widgets/LineDialog.h"
#include "widgets/QtWidgetsForward.h"

class TContextoSesion;
class TDMFacturasAjenas;
namespace widgets {
class FieldBinder;
}

namespace treasury {

class TfrmFacturaAjenaLinea : public widgets::LineDialog {
    Q_OBJECT
public:
    TfrmFacturaAjenaLinea(TContextoSesion& sesion, TDMFacturasAjenas& dm, QWidget* parent = nullptr);
    ~TfrmFacturaAjenaLinea() override;

    // "Importe IVA inc." and its box in place of nothing (double click on "Importe"), and back.
    void MuestraImporteIvaIncluido(bool mostrar);
    // The amount including tax typed: units, discount, price and amounts follow. False when the
    // text is no amount (nothing changes).
    bool AplicaImporteIvaIncluido(const QString& texto);
    // The article search: given the reference typed, the code of the article chosen (0: none).
    // Installed by the program; without it the search button is hidden.
    static void InstalaBusquedaArticulo(BusquedaArticulo busca);

    QPlainTextEdit* const concepto;
    QLineEdit* const referencia;
    QToolButton* const buscarReferencia;
    QLineEdit* const codigoBarras;
    QLineEdit* const unidades;
    QComboBox* const tipoUnidades;
    QLineEdit* const precio;
    QLabel* const subtotal;
    QLineEdit* const descuento;
    QLabel* const importe;
    QComboBox* const tipoImpuesto;
    QLineEdit* const tipoIva;
    QLabel* const etiquetaIvaIncluido;
    QLineEdit* const importeIvaIncluido;
    QCheckBox* const suplido;
    QLabel* const etiquetaCuentaGasto;
    QComboBox* const cuentaGasto;
    QComboBox* const tipoGasto;
    QComboBox* const vehiculo;
    QCheckBox* const gastoVehiculos;
    QLineEdit* const kilometros;
    QLabel* const etiquetaRuta;
    QComboBox* const ruta;
    QCheckBox* const gastoComunRutas;
    QCheckBox* const deducible;

protected:
    void bloqueaImportes() override;
    void alCerrar() override;

private:
    TContextoSesion* sesion_;
    TDMFacturasAjenas* dm_;
    bool bloqueada_ = false;
};

} // namespace treasury
