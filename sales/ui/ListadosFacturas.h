#pragma once
// "Listados de facturas": the filter kind and its values, the payment state on a day, the
// template and two sort criteria of an issued-invoice listing; "Aceptar" previews it and the
// window stays open for another one.
#include <QDialog>
#include <memory>

#include "db/RecordSet.h"
#include "output/VelMultiprint.h"
#include "sales/ListadosFacturas.h"

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class TContextoSesion;

namespace widgets {
class TVelEditComboButton;
}

namespace sales {

class TfrmFacturaOpcionesListado : public QDialog {
    Q_OBJECT
public:
    explicit TfrmFacturaOpcionesListado(TContextoSesion& sesion, QWidget* parent = nullptr);
    ~TfrmFacturaOpcionesListado() override;

    // The filter the controls describe.
    TFiltroListadoFacturas Filtro() const;
    // Runs the listing to the printer's destination (the preview by default).
    void Aceptar();
    // Shows the panels of the chosen kind and lists its templates.
    void CambiaTipo();

    TDMFacturasListados& Datos() { return *dm_; }
    TVelMultiprint& Impresora() { return vlmpImprimir; }

    QComboBox* cbbTipoListado;
    widgets::TVelEditComboButton* dbedtCliente;
    QDateEdit *dtpFechaDesde, *dtpFechaHasta;
    QLineEdit* edtSerie;
    QLineEdit *edtNumeroDesde, *edtNumeroHasta;
    QComboBox* cbbEstadoCobro;
    QCheckBox* chkAseguradas;
    QDateEdit* dtpFechaEstadoCobro;
    QComboBox* dbcbTipoInforme;
    QComboBox *cbbOrden1, *cbbOrden2;
    QPushButton* btnAceptar;

private:
    TContextoSesion& sesion_;
    std::unique_ptr<TDMFacturasListados> dm_;
    db::RecordSet clientes_;
    TVelMultiprint vlmpImprimir;
    QHash<QWidget*, QLabel*> etiquetas_;
};

// Shows the listings window modally over `parent`.
void MuestraListadosFacturas(TContextoSesion& sesion, QWidget* parent = nullptr);
// Registers "frmFacturaOpcionesListado" (the listings over the main module's session).
void InstalaVentanaListadosFacturas();

} // namespace sales
