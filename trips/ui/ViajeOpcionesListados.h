#pragma once
// "Listados de transportes": the filter type and its value, the dates, the sort order and the
// report model of a trip listing; "Aceptar" previews it and the window stays for more.
#include <QDialog>
#include <memory>

#include "output/VelMultiprint.h"
#include "trips/ViajesListados.h"

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class TContextoSesion;

class TfrmViajeOpcionesListados : public QDialog {
    Q_OBJECT
public:
    explicit TfrmViajeOpcionesListados(TContextoSesion& sesion, QWidget* parent = nullptr);
    ~TfrmViajeOpcionesListados() override;

    // The filter the controls describe.
    TFiltroListadoViajes Filtro() const;
    // Runs the listing to the printer's destination (the preview by default).
    void Aceptar();
    // Shows the value controls of the chosen filter type.
    void CambiaTipo();

    TDMViajesListados& Datos() { return *dm_; }
    TVelMultiprint& Impresora() { return impresora_; }

    QComboBox* cbbTipoListado;
    QDateEdit *dtpDesde, *dtpHasta;
    QCheckBox* chkSinFecha;
    QComboBox* cbValor;          // customer, driver, branch, intermediary, origin, route, type, carrier, user
    QComboBox* cbDelegacion;     // the customer's delegations
    QComboBox* cbTipoVehiculo;
    QComboBox* cbVehiculo;
    QLineEdit *edtCodigoDesde, *edtCodigoHasta, *edtAno;
    QLineEdit *edtSerie, *edtFacturaAno, *edtFacturaNumero;
    QLineEdit* edtContenga;
    QComboBox* cbInforme;
    QComboBox* cbOrden;
    QPushButton* btnAceptar;

private:
    void llenaValores();
    void llenaDelegaciones();
    void llenaVehiculos();
    QList<QWidget*> controlesDe(TTipoListadoViajes tipo) const;

    TContextoSesion& sesion_;
    std::unique_ptr<TDMViajesListados> dm_;
    TVelMultiprint impresora_;
    QList<QWidget*> valores_;    // every value control with its label
    QHash<QWidget*, QLabel*> etiquetas_;
};
