#pragma once
// "Copia de facturas recibidas": how many copies of the invoices chosen in the list, into which
// company, on which date and for which counterpart.
#include <QDialog>

#include "db/RecordSet.h"
#include "treasury/CopiaFacturaAjena.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QSpinBox;
class TContextoSesion;

namespace widgets {
class DateBox;
class TVelEditComboButton;
}

namespace treasury {

class TfrmFacturaAjenaOpcionesCopia : public QDialog {
    Q_OBJECT
public:
    explicit TfrmFacturaAjenaOpcionesCopia(TContextoSesion& sesion, QWidget* parent = nullptr);
    ~TfrmFacturaAjenaOpcionesCopia() override;

    // The invoices to copy (of the current company), in selection order; then CopiarFacturaAjena.
    TIdFacturasRecibidas FacturasRecibidas;
    void CopiarFacturaAjena();
    TOpcionesCopiaFacturaAjena Opciones() const;
    // Copies and closes; a refusal or an error is told and the dialog stays open, nothing written.
    void Aceptar();
    // Reopens the counterpart lists for the company shown and binds the one of the kind chosen.
    void RefrescarContrapartes();

    TIdFacturasRecibidas Copias;  // made by the last Aceptar

    QSpinBox* copias;
    QLabel* textoCopia;
    widgets::TVelEditComboButton* empresa;
    widgets::DateBox* fecha;
    QCheckBox* copiarFecha;
    QComboBox* tipoContraparte;  // "Acreedor", "Proveedor", "Transportista"
    widgets::TVelEditComboButton* contraparte;
    QPushButton *aceptar, *cancelar;

private:
    TContextoSesion& sesion_;
    db::RecordSet empresas_, acreedores_, proveedores_, transportistas_;
};

} // namespace treasury
