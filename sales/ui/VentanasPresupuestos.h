#pragma once
// Windows of quotations and delivery notes: the list window of one year or of all years, which
// owns the kind's data module, prints, lists and exports its documents and invoices the selected
// delivery notes; its search and listing dialogs. The document window is VentanaDocumentoVenta.h.
#include <QDialog>
#include <QPointer>
#include <functional>
#include <memory>

#include "sales/DModDocumentoVenta.h"
#include "sales/ui/VentanaDocumentoVenta.h"
#include "widgets/GridView.h"
#include "widgets/ListWindow.h"
#include "widgets/QtWidgetsForward.h"

class TContextoSesion;
class TframeDocumentos;

namespace db {
class Transaction;
}
namespace masterdata {
class TfrmClienteBusqueda;
}
namespace widgets {
class FieldBinder;
class GridView;
class TVelEditComboButton;
}

namespace sales {

// "frmAlbaranesPrincipal" / "frmPresupuestosPrincipal".
QString NombreVentanaLista(TTipoDocumentoVenta tipo);

// "Búsqueda de albaranes": one criterion at a time, each with its panel of conditions (none
// shown until a criterion is chosen); a double-click on a result chooses it.
class TfrmBusquedaDocumentosVenta : public QDialog {
    Q_OBJECT
public:
    TfrmBusquedaDocumentosVenta(TDMDocumentoVenta& dm, QWidget* parent = nullptr);

    QComboBox* const criterio;   // "Base imponible", "Cliente", "Fecha", "Número", "Total", "Concepto"
    QComboBox* const anos;
    // The panels: amounts ("Base imponible", "Total"), the customer, the dates, the series and
    // number, the concept's text.
    QWidget *panelImportes = nullptr, *panelCliente = nullptr, *panelFechas = nullptr, *panelNumero = nullptr, *panelTexto = nullptr;
    QLineEdit* const importeDesde;
    QLineEdit* const importeHasta;
    widgets::TVelEditComboButton* cliente = nullptr;
    QDateEdit* const fechaDesde;
    QDateEdit* const fechaHasta;
    QLineEdit* const serie;
    QLineEdit* const numero;
    QLineEdit* const texto;
    QPushButton* const buscar;
    widgets::GridView* const resultados;
    TIdDocumentoVenta Elegido{QStringLiteral("0"), 0, 0};

    // Runs the search of the chosen criterion; a value that is not one shows the warning.
    bool EjecutaBusqueda();
    void Elige(int fila);

private:
    TDMDocumentoVenta* dm_;
    db::RecordSet* clientes_ = nullptr;
};

// "Listado de albaranes" / "Opcione Listado Presupuestos": the documents between two dates,
// optionally of one customer, through a listing template.
class TfrmOpcionesListadoDocumentosVenta : public QDialog {
    Q_OBJECT
public:
    TfrmOpcionesListadoDocumentosVenta(TTipoDocumentoVenta tipo, TContextoSesion& sesion, QWidget* parent = nullptr);
    ~TfrmOpcionesListadoDocumentosVenta() override;

    QComboBox* const filtrado;   // "CLIENTE", "FECHAS"
    QLineEdit* const cliente;
    QComboBox* const tipoInforme;
    QComboBox* const orden1;
    QComboBox* const orden2;
    QDateEdit* const desde;
    QDateEdit* const hasta;
    // Opens the listing and prints it; false when there is no template.
    bool Imprimir();

private:
    TTipoDocumentoVenta tipo_;
    TContextoSesion* sesion_;
    db::RecordSet listado_;
};

class TfrmDocumentosVentaPrincipal : public widgets::ListWindow {
    Q_OBJECT
public:
    TfrmDocumentosVentaPrincipal(TTipoDocumentoVenta tipo, TContextoSesion& sesion, QWidget* parent = nullptr);
    ~TfrmDocumentosVentaPrincipal() override;

    TDMDocumentoVenta& Modulo() { return *dm_; }
    QComboBox* const anos;
    QAction* buscar = nullptr;
    // "&Imprimir": the documents, with "Impresión directa" and "Impresión detallada".
    QAction* imprimirDocumentos = nullptr;
    QAction* impresionDirecta = nullptr;
    QAction* impresionDetallada = nullptr;
    QAction* pdf = nullptr;
    QAction* resguardo = nullptr;
    QAction* listados = nullptr;
    QAction* facturar = nullptr;
    QAction* simplificada = nullptr;

    // Delivery notes: invoiced rows (FACTURANUMERO set and not 0) in green, else rows with a
    // zero total (not yet valued) in grey.
    static widgets::RowStyle EstiloFilaAlbaran(const db::RecordSet& r, int fila);
    static inline const QColor ColorAlbaranFacturado{153, 255, 153};
    static inline const QColor ColorAlbaranPendienteValorar{187, 187, 187};
    // The text of a group row: count and sums of the shown rows whose `campo` reads `valor`.
    QString TextoGrupo(const QString& campo, const QString& valor) const;

    // The selected documents in selection order (the focused one when none is selected).
    QList<TIdDocumentoVenta> Seleccionados() const;
    // Invoices the selected delivery notes into one invoice.
    void Facturar(bool simplificadaConTicket);
    void RefrescaGrid();
    // Focuses a document found by the search, listing all years when needed.
    bool Reposiciona(const TIdDocumentoVenta& id);
    // Shown modally by "&Buscar"; tests replace it.
    std::function<bool(TfrmBusquedaDocumentosVenta&)> muestraBusqueda;
    // Prints the selected documents with that template ("imprimir" or "PDF" into `ruta`).
    int Imprimir(int modelo, const QString& formato, const QString& ruta);
    TfrmDocumentoVenta* VentanaDocumento() const;

protected:
    void createRecord() override;
    void editRecord(const QVariantMap& key) override;
    void deleteRecord(const QVariantMap& key) override;
    void closeEvent(QCloseEvent* e) override;

private:
    TfrmDocumentoVenta* abreDocumento();
    void llenaAnos();
    TTipoDocumentoVenta tipo_;
    TContextoSesion* sesion_;
    std::unique_ptr<TDMDocumentoVenta> dm_;
};

TfrmDocumentosVentaPrincipal* AbreDocumentosVenta(TTipoDocumentoVenta tipo, TContextoSesion& sesion);

// Registers the list windows of quotations and delivery notes for the main menu.
void InstalaVentanasPresupuestos();

} // namespace sales
