#pragma once
// The issued-invoice list ("Facturas") of one year or of all years, read a page at a time; the
// invoice search dialog; the invoice window is opened through the opener "frmFactura".
#include <QDialog>
#include <QStyledItemDelegate>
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

namespace masterdata {
class TfrmClienteBusqueda;
}
namespace treasury {
class TFrmCobCobro;
}
namespace widgets {
class GridView;
class TVelEditComboButton;
}

namespace sales {

class TfrmFactura;

// "Búsqueda de facturas": one criterion at a time; a double click on a result picks it.
class TfrmFacturasBusqueda : public QDialog {
    Q_OBJECT
public:
    explicit TfrmFacturasBusqueda(TContextoSesion& sesion, QWidget* parent = nullptr);

    QComboBox* const buscaPor;   // "Base imponible", "Cliente", "Fecha", "Fecha de cobro", "Número", "Total", "Vencimiento", "Concepto"
    QComboBox* const anos;
    QLineEdit* const importeDesde;
    QLineEdit* const importeHasta;
    widgets::TVelEditComboButton* const cliente;   // customer lookup; its button opens the customer search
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
    // Shown modally by the customer button; tests replace it.
    std::function<bool(masterdata::TfrmClienteBusqueda&)> muestraBusquedaCliente;

private:
    void muestraPanel();
    TContextoSesion* sesion_;
    db::RecordSet resultados_;
    db::RecordSet clientes_;
    QList<QWidget*> panelImportes_, panelCliente_, panelFechas_, panelNumero_, panelBusqueda_;
};

// The "FechaLimiteCobro" cell of an invoice collected after its deadline, in the main window's
// bold red.
class TDelegadoLimiteCobro : public QStyledItemDelegate {
public:
    TDelegadoLimiteCobro(const widgets::GridView& grid, const db::RecordSet& lista, QObject* parent);
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;

private:
    const widgets::GridView* grid_;
    const db::RecordSet* lista_;
};

class TfrmFacturasPrincipal : public widgets::ListWindow {
    Q_OBJECT
public:
    explicit TfrmFacturasPrincipal(TContextoSesion& sesion, QWidget* parent = nullptr);
    ~TfrmFacturasPrincipal() override;

    QComboBox* const anos;
    QAction* transportes = nullptr;     // "Nuevo" menu: the trip invoicing run
    QAction* abono = nullptr;           // "Nuevo" menu: credit note of the focused invoice
    QAction* rectificativa = nullptr;   // "Nuevo" menu: corrective invoice of the focused invoice
    QAction* logistica = nullptr;       // "Nuevo" menu: the logistics invoicing run
    QAction* albaranes = nullptr;       // "Nuevo" menu: the delivery-note invoicing run
    QAction* cobro = nullptr;           // one treasury movement over the selected invoices
    QAction* buscar = nullptr;
    QAction* imprimir = nullptr;          // drop-down: "Formato por defecto", "Otros formatos", "Imprimir en un solo documento"
    QAction* imprimirDefecto = nullptr;
    QAction* imprimirOtros = nullptr;
    QAction* imprimirUnSolo = nullptr;
    QAction* ticket = nullptr;
    QAction* email = nullptr;
    QAction* pdf = nullptr;               // drop-down: "Formato por defecto", "Imprimir en un solo documento", "Otros formatos"
    QAction* pdfDefecto = nullptr;
    QAction* pdfUnSolo = nullptr;
    QAction* pdfOtros = nullptr;
    QAction* copiar = nullptr;          // copies of the selected invoices
    QAction* listados = nullptr;        // invoice listings
    QAction* remesa = nullptr;          // one remittance over the selected invoices
    QAction* contasol = nullptr;        // export to the outside accounting program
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
    // The selected invoices through the report printer (see ImprimeFacturas); `modelo` 0 or less
    // is the model of the output kind. Returns the invoices output.
    int ImprimirFacturas(int modelo, TVelOutputPrinter destino, bool combinar, const QString& ruta = QString());
    // The model the user picks among the invoice models; -1 when none was picked.
    int EligeModelo();
    // The receipt of each selected invoice on the receipt printer, in selection order; a failure
    // is told and ends the batch. Returns the receipts sent.
    int ImprimirTickets();
    // "Cobro": one treasury movement over what is still to collect of the selected invoices'
    // due items (in selection order), shown for the user to complete; the list is refreshed
    // when the movement is saved. Null when a movement window was open already (brought to the
    // front) or the due items belong to different counterparties (told by the movement window).
    treasury::TFrmCobCobro* Cobro();
    // The due items of an invoice not paid that movements not cancelled have not covered.
    static QList<int> VencimientosPendientes(TContextoSesion& sesion, const TIdFactura& factura);
    // Reports the selected invoices to the SII, one by one.
    void InformarSII();
    // Opens the invoice window for a new invoice / the focused one.
    void Nueva();
    // The invoice window on a new credit note of the focused invoice.
    void NuevoAbono();
    // After the question, the corrective invoice of the focused invoice, stored at once.
    void NuevaRectificativa();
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
    // The company's delete permission, granted by a user who logs in for it; the user logged in
    // before comes back whatever happens.
    bool autorizaEliminacion();
    void llenaAnos();
    void abre();
    void ponPie();
    bool pie_ = false;
    // An invoice window open now is brought to the front (true) instead of opening another.
    bool facturaAbierta() const;
    void sigue(TfrmFactura* ventana);
    TContextoSesion* sesion_;
    db::RecordSet lista_;
};

TfrmFacturasPrincipal* AbreFacturasPrincipal(TContextoSesion& sesion);

// Registers "frmFacturasPrincipal" for the main menu.
void InstalaVentanaFacturas();

} // namespace sales
