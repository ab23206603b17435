#pragma once
// "Opciones del listado de facturas recibidas": the filter kind and its counterpart, dates,
// kind of counterpart, payment state, invoices or expenses, series, the model and two sort
// criteria of a received-invoice listing or of the quarterly summary; "Aceptar" prints it.
#include <QDialog>
#include <memory>

#include "db/RecordSet.h"
#include "output/VelMultiprint.h"
#include "treasury/ListadosFacturasAjenas.h"

class QComboBox;
class QLineEdit;
class QPushButton;
class QWidget;
class TContextoSesion;

namespace widgets {
class DateBox;
class TVelEditComboButton;
}

namespace treasury {

class TfrmFacturaAjenaOpcionesListado : public QDialog {
    Q_OBJECT
public:
    explicit TfrmFacturaAjenaOpcionesListado(TContextoSesion& sesion, QWidget* parent = nullptr);
    ~TfrmFacturaAjenaOpcionesListado() override;

    TFiltroListadoFacturasAjenas Filtro() const;
    // Shows the panels of the chosen kind, binds the counterpart list and lists its models.
    void CambiaTipo();
    // Prints the listing to the printer's destination (the preview by default); an error is told.
    void Aceptar();

    TDMFacturasAjenasListado& Datos() { return *dm_; }
    TVelMultiprint& Impresora() { return vlmpImprimir; }

    QComboBox* tipoFiltrado;
    QComboBox* clase;
    QWidget* panelContraparte;
    widgets::TVelEditComboButton* contraparte;
    QWidget* panelSoloDe;
    QComboBox* soloDe;
    QComboBox* tipoInforme;
    QComboBox *orden1, *orden2;
    QWidget* panelFechas;
    widgets::DateBox *fechaDesde, *fechaHasta;
    QWidget* panelEstado;
    QComboBox* estadoPago;
    QLineEdit* serie;
    QPushButton *aceptar, *cancelar;

private:
    TContextoSesion& sesion_;
    std::unique_ptr<TDMFacturasAjenasListado> dm_;
    db::RecordSet proveedores_, acreedores_, transportistas_;
    TVelMultiprint vlmpImprimir;
};

// Shows the dialog modally over `parent`.
void MuestraListadosFacturasAjenas(TContextoSesion& sesion, QWidget* parent = nullptr);
// Registers "frmFacturaAjenaOpcionesListado" (the dialog over the main module's session).
void InstalaVentanaListadosFacturasAjenas();

} // namespace treasury
