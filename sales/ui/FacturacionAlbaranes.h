#pragma once
// The invoicing runs of delivery notes ("Facturar albaranes") and of warehouse logistics
// ("Facturar Logistica"): a filter bar, a multi-select grid of what is still to invoice, the
// options of the new invoices and a run button; the delivery-note window also adds notes to the
// invoice being edited.
#include <QDialog>
#include <memory>

#include "db/RecordSet.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QGroupBox;
class QHBoxLayout;
class QPushButton;
class TContextoSesion;
class TDMFacturas;

namespace widgets {
class DateBox;
class GridView;
class StoredGridLayouts;
class TVelEditComboButton;
}

namespace sales {

// Shared parts of both runs: customer box, invoice data, grid, progress label and buttons.
class TfrmFacturarBase : public QDialog {
    Q_OBJECT
public:
    TfrmFacturarBase(TContextoSesion& sesion, const QString& nombre, QWidget* parent);
    ~TfrmFacturarBase() override;

    widgets::TVelEditComboButton* const cliente;
    QPushButton* const consultar;
    QLabel* const siguienteFactura;
    widgets::GridView* const rejilla;
    QLabel* const progreso;
    QGroupBox* const datosFactura;
    widgets::DateBox* const fechaFactura;
    widgets::TVelEditComboButton* const formaPago;
    widgets::TVelEditComboButton* const cuenta;
    widgets::DateBox* const vencimiento;
    QPushButton* const facturar;
    QPushButton* const terminar;

    db::RecordSet& Seleccion() { return seleccion_; }
    // "Volver a configuración por defecto".
    void mniRejillaDefectoClick();
    // The code the next invoice of `serie` in the current year will take ("F/2026/0042").
    QString SiguienteCodigo(const QString& serie);

protected:
    // The customer code typed (0 when empty); a text that is not a whole number is refused.
    int CodigoCliente() const;
    int CodigoLookup(const widgets::TVelEditComboButton* c) const;
    // Hides the grid and the buttons, shows the label and the busy cursor while `trabajo` runs.
    void Ejecuta(const QString& texto, const std::function<void()>& trabajo);
    // Lays the window out: the filter row, the grid over the progress label, the options beside
    // the invoice data, then the buttons; "Consultar" runs `filtra` and tells its error.
    void Monta(QHBoxLayout* filtro, QWidget* opciones, QHBoxLayout* botones, const std::function<void()>& filtra);
    void MuestraGrid(const QStringList& columnas);
    QList<int> FilasSeleccionadas() const;
    void closeEvent(QCloseEvent* e) override;
    void done(int r) override;

    TContextoSesion* sesion_;
    std::unique_ptr<TDMFacturas> dm_;
    db::RecordSet seleccion_;
    db::RecordSet clientes_, formasPago_, cuentas_;
    std::unique_ptr<widgets::StoredGridLayouts> layouts_;
    bool layoutRestaurado_ = false;
};

// "Facturar albaranes".
class TfrmFacturarAlbaranes : public TfrmFacturarBase {
    Q_OBJECT
public:
    explicit TfrmFacturarAlbaranes(TContextoSesion& sesion, QWidget* parent = nullptr);
    ~TfrmFacturarAlbaranes() override;

    widgets::DateBox* const desde;
    widgets::DateBox* const hasta;
    QCheckBox* const fechaAlbaran;
    QLineEdit* const claveFiltro;
    QGroupBox* const opciones;
    QComboBox* const tipoFactura;
    QComboBox* const detalleLineas;
    QComboBox* const detalleImpresion;
    widgets::TVelEditComboButton* const direccionEnvio;
    QComboBox* const detalleLineasAnadir;
    QPushButton* const anadir;

    bool DesdeFactura = false;

    // Add mode: the notes of that customer go on the invoice being edited in `factura`.
    void AnadirAlbaranFactura(TDMFacturas& factura, int cliente);

    void btnFiltrarClick();
    void BtnAceptarClick();
    void btnAceptarDesdeFacturasClick();
    void ActivaBotones();

private:
    TDMFacturas* factura_ = nullptr;
    db::RecordSet direcciones_;
};

// "Facturar Logistica".
class TfrmFacturarLogistica : public TfrmFacturarBase {
    Q_OBJECT
public:
    explicit TfrmFacturarLogistica(TContextoSesion& sesion, QWidget* parent = nullptr);
    ~TfrmFacturarLogistica() override;

    widgets::DateBox* const desde;
    widgets::DateBox* const hasta;
    QComboBox* const tipoFecha;
    QComboBox* const tipoFactura;
    QComboBox* const modoEstancia;

    void btnFiltrarClick();
    void BtnAceptarClick();
};

// Shows the run modally over `parent` (new invoices).
void AbreFacturarAlbaranes(TContextoSesion& sesion, QWidget* parent = nullptr);
void AbreFacturarLogistica(TContextoSesion& sesion, QWidget* parent = nullptr);

// Installs the invoice window's "&Albaranes" (the run in add mode) and the openers
// "frmFacturarAlbaranes" and "frmFacturarLogistica" over the main module's session.
void InstalaVentanasFacturacionAlbaranes();

} // namespace sales
