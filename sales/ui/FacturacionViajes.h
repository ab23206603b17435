#pragma once
// "Facturar viajes": the trips of the company with lines still to invoice, narrowed by filters,
// turned into new invoices, or (opened from the invoice window) added to the invoice being
// edited.
#include <QDialog>
#include <memory>

#include "db/RecordSet.h"
#include "sales/DModFacturas.h"
#include "sales/FacturacionViajes.h"
#include "widgets/QtWidgetsForward.h"

class TContextoSesion;

namespace db {
class Transaction;
}
namespace widgets {
class DateBox;
class GridView;
}

namespace sales {

// "frmFacturarViajes".
QString NombreVentanaFacturarViajes();

class TfrmFacturarViajes : public QDialog {
    Q_OBJECT
public:
    TfrmFacturarViajes(TContextoSesion& sesion, QWidget* parent = nullptr);
    ~TfrmFacturarViajes() override;

    // Add mode: the trips of `cliente` go onto the invoice open in `dm`; those of
    // `viajesEnFactura` (already put on it in this edit) are not listed.
    void AnadirViajeFactura(TDMFacturas& dm, int cliente, const QList<TIdDocumento>& viajesEnFactura);

    void Consultar();
    void Facturar();
    void Anadir();
    void SeleccionarTodo();
    bool DesdeFactura() const { return dmFactura_ != nullptr; }
    db::RecordSet& Viajes() { return viajes_; }
    // The invoices the last run stored.
    const QList<TFacturaViajes>& Facturadas() const { return facturadas_; }

    // Filters.
    QLineEdit* const cliente;
    QLabel* const nombreCliente;
    QComboBox* const estado;
    QLineEdit* const clave;
    QComboBox* const cliDelegacion;
    QComboBox* const delegacionPropia;
    QLabel* const etiquetaTipoConcepto;
    QComboBox* const tipoConcepto;
    QCheckBox* const porFecha;
    QComboBox* const tipoFecha;
    QDateEdit* const desde;
    QDateEdit* const hasta;
    QCheckBox* const sinIncidencias;
    QPushButton* const consultar;
    // Options.
    QGroupBox* const opciones;
    QLabel* const etiquetaModo;
    QComboBox* const modo;
    QComboBox* const detalle;
    QCheckBox* const conceptoUnico;
    QCheckBox* const ordenRejilla;
    QGroupBox* const nuevasFacturas;
    widgets::DateBox* const fecha;
    widgets::DateBox* const vencimiento;
    QComboBox* const formaPago;
    QComboBox* const cuenta;
    QComboBox* const direccionEnvio;
    QLabel* const proximaFactura;
    // The list and the buttons.
    widgets::GridView* const rejilla;
    QLabel* const progreso;
    QPushButton* const seleccionarTodo;
    QPushButton* const facturar;
    QPushButton* const anadir;
    QPushButton* const terminar;

private:
    void ActivaBotones();
    void clienteSalido();
    void cargaDirecciones(int codigo);
    TViajesId seleccion(bool conCliente) const;
    TOpcionesFacturacionViajes opcionesElegidas() const;
    bool eligeDetalle(QString& detalleTexto, bool preguntaSiNo);
    void ocupado(bool si, const QString& texto);
    void muestraProximaFactura(const QString& serie);
    QList<QPair<QVariant, QString>> lista(const QString& sql, const QVariantMap& params = {});

    TContextoSesion& sesion_;
    std::unique_ptr<db::Transaction> transaccion_;
    db::RecordSet viajes_;
    TDMFacturas* dmFactura_ = nullptr;
    QList<TIdDocumento> excluidos_;
    QList<TFacturaViajes> facturadas_;
};

// Opens "Facturar viajes" for new invoices, modal over `parent`, and frees it when closed.
void AbreFacturarViajes(TContextoSesion& sesion, QWidget* parent = nullptr);

// Opens the invoices a run made: one in the invoice window, several in the invoice list with
// them selected (the first focused).
void AbreFacturasCreadas(TContextoSesion& sesion, const QList<TFacturaViajes>& facturas);

// Registers "frmFacturarViajes" (new invoices) for the main module's session, the invoice
// window's "Transportes" (add to the invoice) and the trip list's "Facturar".
void InstalaVentanasFacturacionViajes();

} // namespace sales
