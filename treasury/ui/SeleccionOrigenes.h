#pragma once
// The pickers of the received invoice window: the carrier's trips and groupages ("Añadir
// transportes a factura recibida"), the fuel supplier's refuellings ("Facturar repostajes") and
// the supplier's goods-in notes ("Facturar albaranes de entrada"). They only select; the
// received-invoices data module turns the selection into lines of the open invoice.
#include <QDialog>
#include <QVariant>
#include <memory>

#include "db/RecordSet.h"
#include "treasury/DModFacturasAjenas.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;
class TContextoSesion;

namespace widgets {
class DateBox;
class GridView;
class StoredGridLayouts;
class TVelEditComboButton;
}

namespace treasury {

class TDMFacturarViajesAjenas;
class TDMRepostajesFacturar;

// The layout the three share: filter group with "Consultar", multi-select grid, options group,
// "Sel. todos", "&Terminar" and "&Añadir".
class TfrmSeleccionOrigen : public QDialog {
    Q_OBJECT
public:
    TfrmSeleccionOrigen(TContextoSesion& sesion, TDMFacturasAjenas& factura, const QString& nombre, QWidget* parent);
    ~TfrmSeleccionOrigen() override;

    QGroupBox* const filtro;
    QPushButton* const consultar;
    widgets::GridView* const rejilla;
    QGroupBox* const opciones;
    QComboBox* const concepto;  // "Simple", "Detallado"
    QPushButton* const selTodos;
    QPushButton* const terminar;
    QPushButton* const anadir;
    QLabel* const mensaje;

    // Clears the selection, then selects every row.
    void SeleccionarTodos();
    // Record rows selected, in the order they were selected.
    QList<int> FilasSeleccionadas() const;
    // "Volver a configuración por defecto".
    void RejillaPorDefecto();
    virtual void ActualizaAnadir();

protected:
    // Shows the grid's records with `visibles` shown and the others hidden; the first time the
    // default layout is taken and the user's restored.
    void MuestraRejilla(db::RecordSet* registros, const QStringList& visibles);
    void done(int r) override;

    TContextoSesion* sesion_;
    TDMFacturasAjenas* factura_;
    std::unique_ptr<widgets::StoredGridLayouts> layouts_;
    bool layoutRestaurado_ = false;
    QList<int> orden_;  // selection order
    QMetaObject::Connection seleccion_;
};

class TfrmFacturaAjenaViajes : public TfrmSeleccionOrigen {
    Q_OBJECT
public:
    TfrmFacturaAjenaViajes(TContextoSesion& sesion, TDMFacturasAjenas& factura, QWidget* parent = nullptr);
    ~TfrmFacturaAjenaViajes() override;

    TFALineasSeleccionadas IdsViajesFacturados, IdsViajesEliminados;
    void SetViajesFacturados(const TFALineasSeleccionadas& l) { IdsViajesFacturados = l; }
    void SetViajesEliminados(const TFALineasSeleccionadas& l) { IdsViajesEliminados = l; }
    // Locks the filter to the invoice's branch (when above 0) and carrier, and runs the query.
    void Filtrar(const QVariant& delegacion, const QVariant& transportista);
    void Consultar();
    void SeleccionarTipo();
    void RefrescaVehiculos();
    // Adds the selected rows to the open invoice and closes; a refusal leaves the picker open.
    void Anadir();

    TDMFacturarViajesAjenas& Datos() { return *dm_; }

    QComboBox* const tipo;  // "Conductor", "Transportista"
    widgets::TVelEditComboButton* const codigo;
    QCheckBox* const fechaCarga;
    widgets::DateBox *const desde, *const hasta;
    QLabel* const etiquetaVehiculo;
    QComboBox* const vehiculo;
    QCheckBox* const sinIncidencias;
    QComboBox* const delegacion;
    QCheckBox* const incrementos;

private:
    std::unique_ptr<TDMFacturarViajesAjenas> dm_;
    db::RecordSet transportistas_, conductores_;
};

class TFrmRepostajesFacturar : public TfrmSeleccionOrigen {
    Q_OBJECT
public:
    TFrmRepostajesFacturar(TContextoSesion& sesion, TDMFacturasAjenas& factura, QWidget* parent = nullptr);
    ~TFrmRepostajesFacturar() override;

    // Locks the supplier, hands over the open invoice's lists and runs the query.
    void AnadirRepostajes(int proveedor, const TRepostajesId& enFactura, const TRepostajesId& eliminados);
    void Consultar();
    void Anadir();
    void ActualizaAnadir() override;

    TDMRepostajesFacturar& Datos() { return *dm_; }

    widgets::TVelEditComboButton* const proveedor;
    QCheckBox* const fechaRepostaje;
    widgets::DateBox *const desde, *const hasta;

private:
    std::unique_ptr<TDMRepostajesFacturar> dm_;
};

// Lists the supplier's goods-in notes not yet on a received invoice; turning them into lines is
// not offered (the button is left out).
class TFrmFacRecFacturarAlbEntrada : public TfrmSeleccionOrigen {
    Q_OBJECT
public:
    TFrmFacRecFacturarAlbEntrada(TContextoSesion& sesion, TDMFacturasAjenas& factura, QWidget* parent = nullptr);
    ~TFrmFacRecFacturarAlbEntrada() override;

    void AnadirAlbaranes(int proveedor);
    void Consultar();
    db::RecordSet& Albaranes() { return albaranes_; }

    widgets::TVelEditComboButton* const proveedor;
    QCheckBox* const fechaAlbaran;
    widgets::DateBox *const desde, *const hasta;

private:
    db::RecordSet albaranes_, proveedores_;
};

// The pickers as the received invoice window's buttons run them, on its open invoice: shown
// modally and freed. `muestra` replaces the modal run (tests).
void AnadirViajesFacturaAjena(TDMFacturasAjenas& factura, QWidget* padre);
void AnadirRepostajesFacturaAjena(TDMFacturasAjenas& factura, QWidget* padre);
void AnadirAlbaranesFacturaAjena(TDMFacturasAjenas& factura, QWidget* padre);
void InstalaMuestraSeleccionOrigen(std::function<void(TfrmSeleccionOrigen&)> muestra);
// Hands the three pickers to the received invoice window's buttons "&Transportes",
// "&Repostajes" and "&Albaranes".
void InstalaSeleccionOrigenesFacturaAjena();

} // namespace treasury
