#pragma once
// Windows of quotations and delivery notes: the document window with its lines edited in the
// grid, and the list window of one year or of all years, which owns the kind's data module and
// invoices the selected delivery notes.
#include <QDialog>
#include <QPointer>
#include <functional>
#include <memory>

#include "sales/DModDocumentoVenta.h"
#include "widgets/DocumentWindow.h"
#include "widgets/LineDialog.h"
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

// "frmAlbaran" / "frmPresupuesto".
QString NombreVentanaDocumento(TTipoDocumentoVenta tipo);
// "frmAlbaranesPrincipal" / "frmPresupuestosPrincipal".
QString NombreVentanaLista(TTipoDocumentoVenta tipo);

// "Línea de albarán" / "Línea de presupuesto": one line of the module's lines in a modal dialog.
class TfrmDocumentoVentaLinea : public widgets::LineDialog {
    Q_OBJECT
public:
    TfrmDocumentoVentaLinea(TDMDocumentoVenta& dm, QWidget* parent = nullptr);
    ~TfrmDocumentoVentaLinea() override;

    QLineEdit* const referencia;
    QLineEdit* const codigoBarras;
    QPlainTextEdit* const concepto;
    QLineEdit* const unidades;
    QLineEdit* const precio;
    QLabel* const subtotal;
    QLineEdit* const descuento;
    QLabel* const importe;
    QLineEdit* const tipoIva;
    QCheckBox* const suplido;
    QCheckBox* const imprimir;
    QLineEdit* refCliente = nullptr;   // delivery notes only

protected:
    // Nothing of a quotation's or a delivery note's line is locked.
    void bloqueaImportes() override {}
};

// "Albarán" / "Presupuesto": the customer's header, the lines (in the grid or the line dialog) and
// the totals, over the document core; an invoiced delivery note opens read-only.
class TfrmDocumentoVenta : public widgets::DocumentWindow {
    Q_OBJECT
public:
    explicit TfrmDocumentoVenta(TDMDocumentoVenta& dm, QWidget* parent = nullptr);
    ~TfrmDocumentoVenta() override;

    void Nuevo();
    bool Modificar(int ano, const QString& serie, int numero);
    bool SoloLectura() const { return soloLectura_; }

    QLabel* const numero;
    QLineEdit* cliente = nullptr;
    QToolButton* buscarCliente = nullptr;
    QToolButton* fichaCliente = nullptr;
    QToolButton* recuperarCliente = nullptr;
    widgets::TVelEditComboButton* formaPago = nullptr;     // quotations
    widgets::TVelEditComboButton* cuentaBanco = nullptr;   // quotations
    widgets::GridView* const lineas;
    QPushButton* const nuevaLinea;
    QPushButton* const editarLinea;
    QPushButton* const eliminarLinea;
    QLabel* const total;
    QTabWidget* paginas = nullptr;
    TframeDocumentos* documentos = nullptr;   // delivery notes

    // The customer search; a customer chosen goes into the code.
    void BuscaCliente();
    // The customer's card (no window without a customer).
    void AbreFichaCliente();
    // Modal dialogs; tests replace them.
    std::function<bool(masterdata::TfrmClienteBusqueda&)> muestraBusquedaCliente;
    std::function<bool(TfrmDocumentoVentaLinea&)> muestraLinea;

protected:
    void abreDialogoLinea(bool nueva) override;
    // Neither has an entry: lines are never locked by one.
    bool contabilizada() const override { return false; }
    void muestraTotales() override;
    void trasEditar() override {}
    Clave claveDocumento() override;
    // A read-only note takes no line command.
    bool antesDeLinea() override { return !soloLectura_; }
    void saveRecord() override;

private:
    void empieza();
    void preparaDocumentos();
    void guardaDocumentos(int ano, const QString& serie, int numero);
    TDMDocumentoVenta* dm_;
    bool soloLectura_ = false;
    db::RecordSet* formasPago_ = nullptr;
    db::RecordSet* bancos_ = nullptr;
};

// "Búsqueda de albaranes": one criterion at a time; a double-click on a result chooses it.
class TfrmBusquedaDocumentosVenta : public QDialog {
    Q_OBJECT
public:
    TfrmBusquedaDocumentosVenta(TDMDocumentoVenta& dm, QWidget* parent = nullptr);

    QComboBox* const criterio;   // "Base imponible", "Cliente", "Fecha", "Número", "Total", "Concepto"
    QComboBox* const anos;
    QLineEdit* const desde;      // amounts, customer code, series, text or dates as typed (dd/MM/yyyy)
    QLineEdit* const hasta;
    QLineEdit* const numero;
    widgets::GridView* const resultados;
    TIdDocumentoVenta Elegido{QStringLiteral("0"), 0, 0};

    // Runs the search of the chosen criterion; a value that is not one shows the warning.
    bool EjecutaBusqueda();
    void Elige(int fila);

private:
    TDMDocumentoVenta* dm_;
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
    QAction* imprimirDocumentos = nullptr;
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
