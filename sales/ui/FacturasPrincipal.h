#pragma once
// The issued-invoice list ("Facturas") of one year or of all years, read a page at a time; the
// invoice search dialog; the invoice window is opened through the opener "frmFactura".
#include <QDialog>
#include <functional>

#include "base/Currency.h"
#include "db/RecordSet.h"
#include "sales/SalidasFactura.h"
#include "widgets/ListWindow.h"

class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class TContextoSesion;
struct TEstilosPrincipal;

namespace widgets {
class GridView;
}

namespace sales {

// "Búsqueda de facturas": one criterion at a time; a double click on a result picks it.
class TfrmFacturasBusqueda : public QDialog {
    Q_OBJECT
public:
    explicit TfrmFacturasBusqueda(TContextoSesion& sesion, QWidget* parent = nullptr);

    QComboBox* const buscaPor;   // "Base imponible", "Cliente", "Fecha", "Fecha de cobro", "Número", "Total", "Vencimiento", "Concepto"
    QComboBox* const anos;
    QLineEdit* const importeDesde;
    QLineEdit* const importeHasta;
    QLineEdit* const cliente;
    QDateEdit* const fechaDesde;
    QDateEdit* const fechaHasta;
    QLineEdit* const serie;
    QLineEdit* const numero;
    QLineEdit* const busqueda;
    QLabel* const etiquetaBusqueda;
    QPushButton* const buscar;
    widgets::GridView* const resultados;

    // The picked invoice (number 0 until one is picked) and its data.
    TIdFactura FacturaSeleccionada{0, QStringLiteral("0"), 0};
    int CliCodigo = 0;
    QString CliRazonSocial;
    Currency BaseImponible, Total;

    // Runs the search of the chosen criterion; values that are not valid show the warning.
    bool Buscar();
    void Elige(int fila);
    db::RecordSet& Resultados() { return resultados_; }

private:
    void muestraPanel();
    TContextoSesion* sesion_;
    db::RecordSet resultados_;
    QList<QWidget*> panelImportes_, panelCliente_, panelFechas_, panelNumero_, panelBusqueda_;
};

class TfrmFacturasPrincipal : public widgets::ListWindow {
    Q_OBJECT
public:
    explicit TfrmFacturasPrincipal(TContextoSesion& sesion, QWidget* parent = nullptr);
    ~TfrmFacturasPrincipal() override;

    QComboBox* const anos;
    QAction* buscar = nullptr;
    QAction* pdf = nullptr;
    QAction* guardar = nullptr;
    QAction* sii = nullptr;

    // The list of the year chosen (or of all years), keeping the focused invoice.
    void RefrescaGrid();
    // The selected invoices in selection order (the focused one when none is selected).
    QList<TIdFactura> FacturasSeleccionadas() const;
    // Focuses an invoice, listing all years when it is not in the year shown.
    bool Reposiciona(const TIdFactura& id);
    // The files of the selected invoices next to `fichero`, by its extension: ".xlsx" workbooks,
    // ".edi" EDIFACT, anything else PDF + EDIFACT. Returns the invoices written.
    int GuardarFicheros(const QString& fichero);
    // PDF files of the selected invoices in `carpeta`, named by code and customer.
    int GuardarPDF(const QString& carpeta);
    // Reports the selected invoices to the SII, one by one.
    void InformarSII();
    // Opens the invoice window for a new invoice / the focused one.
    void Nueva();
    // Shown modally by "Buscar"; tests replace it.
    std::function<bool(TfrmFacturasBusqueda&)> muestraBusqueda;
    // Row look by payment state with the main window's styles (the defaults without one).
    static widgets::RowStyle EstiloFila(const TEstilosPrincipal& estilos, const db::RecordSet& r, int fila, const QDate& hoy);

    bool eventFilter(QObject* watched, QEvent* event) override;

protected:
    void createRecord() override;
    void editRecord(const QVariantMap& key) override;
    void deleteRecord(const QVariantMap& key) override;
    QWidget* recordWindow() const override;

private:
    void llenaAnos();
    void abre();
    void ponPie();
    bool pie_ = false;
    QWidget* ventanaFactura();
    TContextoSesion* sesion_;
    db::RecordSet lista_;
};

TfrmFacturasPrincipal* AbreFacturasPrincipal(TContextoSesion& sesion);

// Registers "frmFacturasPrincipal" for the main menu.
void InstalaVentanaFacturas();

} // namespace sales
