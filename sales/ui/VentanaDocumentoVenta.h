#pragma once
// "Albarán" / "Presupuesto": the window of one quotation or delivery note over its kind's data
// module, on the document core: the key editors, the dates, the customer with its holder data,
// the lines (in the grid or the line dialog), the totals by tax bracket, the page "Gestión"
// (the invoice key of a delivery note; a quotation's payment term and own bank account) and the
// delivery note's documents; and the line dialog of both kinds.
#include <QString>
#include <functional>
#include <memory>

#include "sales/DModDocumentoVenta.h"
#include "widgets/DocumentWindow.h"
#include "widgets/LineDialog.h"
#include "widgets/QtWidgetsForward.h"

class TContextoSesion;
class TframeDocumentos;

namespace masterdata {
class TfrmClienteBusqueda;
}
namespace widgets {
class DoubleClickEdit;
class GridView;
class StoredGridLayouts;
class TVelEditComboButton;
}

namespace sales {

// "frmAlbaran" / "frmPresupuesto".
QString NombreVentanaDocumento(TTipoDocumentoVenta tipo);
// What the clerk is told when another user's open transaction holds the document (its save or
// its deletion).
QString TextoBloqueoDocumentoVenta(TTipoDocumentoVenta tipo);

// "Línea de albarán" / "Línea de presupuesto": one line of the module's lines in a modal dialog.
class TfrmDocumentoVentaLinea : public widgets::LineDialog {
    Q_OBJECT
public:
    TfrmDocumentoVentaLinea(TDMDocumentoVenta& dm, QWidget* parent = nullptr);
    ~TfrmDocumentoVentaLinea() override;

    // The article search of "Referencia:" and of the lines grid's article button (installed by
    // the program; without one neither shows).
    static void InstalaBusquedaArticulo(BusquedaArticulo busca);

    QLineEdit* const referencia;
    QToolButton* const buscarReferencia;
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
    // Its place and size kept for the user.
    void alCerrar() override;
};

class TfrmDocumentoVenta : public widgets::DocumentWindow {
    Q_OBJECT
public:
    explicit TfrmDocumentoVenta(TDMDocumentoVenta& dm, QWidget* parent = nullptr);
    ~TfrmDocumentoVenta() override;

    void Nuevo();
    bool Modificar(int ano, const QString& serie, int numero);
    // An invoiced delivery note: shown, never changed.
    bool SoloLectura() const { return soloLectura_; }

    // The year, series and number editors in place of the document's code, and back; a
    // quotation always shows them.
    void MuestraEditsClave(bool mostrar);
    // The customer search; a customer chosen goes into the code.
    void BuscaCliente();
    // The customer's card (nothing without a customer or with a customer window open).
    void AbreFichaCliente();
    // The customer's data copied again from its card (quotations).
    void RecuperaCliente();
    // The article search of the lines grid's article button, for the line held in the grid.
    void BuscaArticuloLinea(int fila);
    // Modal dialogs; tests replace them.
    std::function<bool(masterdata::TfrmClienteBusqueda&)> muestraBusquedaCliente;
    std::function<bool(TfrmDocumentoVentaLinea&)> muestraLinea;

    // ---- controls ----
    QWidget* panelSuperior = nullptr;
    QLabel* const numero;   // the document's code
    QDateEdit* fecha = nullptr;
    QWidget* panelFechas = nullptr;   // delivery notes: "Entrada:", "Prevista:", "Salida:"
    QDateEdit *entrada = nullptr, *prevista = nullptr, *salida = nullptr;
    QTabWidget* const paginas;
    QGroupBox* grupoCliente = nullptr;
    widgets::TVelEditComboButton* cliente = nullptr;
    QToolButton* buscarCliente = nullptr;   // the lookup's own button
    QToolButton* fichaCliente = nullptr;
    QToolButton* recuperarCliente = nullptr;   // quotations
    QLineEdit *razonSocial = nullptr, *direccion = nullptr, *codPostal = nullptr, *poblacion = nullptr, *provincia = nullptr,
              *nif = nullptr, *pais = nullptr;
    QGroupBox* grupoDetalle = nullptr;
    widgets::GridView* const lineas;
    QPushButton* const nuevaLinea;
    QPushButton* const editarLinea;
    QPushButton* const eliminarLinea;
    QPushButton* const aceptarLinea;
    QPushButton* const cancelarLinea;
    QPlainTextEdit* descripcion = nullptr;   // delivery notes: "Descripción general:"
    QWidget* paginaGestion = nullptr;
    QLineEdit *facturaAno = nullptr, *facturaSerie = nullptr, *facturaNumero = nullptr;   // delivery notes
    widgets::TVelEditComboButton* formaPago = nullptr;     // quotations
    widgets::TVelEditComboButton* cuentaBanco = nullptr;   // quotations
    QPlainTextEdit* observaciones = nullptr;
    widgets::TVelEditComboButton* procedencia = nullptr;   // there, hidden
    TframeDocumentos* documentos = nullptr;   // delivery notes
    QWidget* panelTotales = nullptr;
    // Per bracket: "Subtotales", "Base imp.", "% IVA", the VAT and "R. E.".
    QLabel* tramos[4][5] = {};
    QLabel *baseImponible = nullptr, *totalIva = nullptr, *totalIrpf = nullptr, *totalSuplidos = nullptr, *total = nullptr;
    QLineEdit *descuento = nullptr, *recargo = nullptr, *irpf = nullptr;

protected:
    void abreDialogoLinea(bool nueva) override;
    // Neither kind has an entry: lines are never locked by one.
    bool contabilizada() const override { return false; }
    void muestraTotales() override;
    void trasEditar() override {}
    Clave claveDocumento() override;
    // A read-only note takes no line command.
    bool antesDeLinea() override { return !soloLectura_; }
    void saveRecord() override;
    void showEvent(QShowEvent* e) override;

private:
    QWidget* construyeCabecera();
    QWidget* construyePaginaDocumento();
    QWidget* construyePaginaGestion();
    QWidget* construyeTotales();
    void configuraLineas();
    void empieza();
    void muestraDatosTitular();
    void preparaDocumentos();
    void guardaDocumentos(int ano, const QString& serie, int numero);

    TDMDocumentoVenta* dm_;
    bool soloLectura_ = false;
    bool titularEditable_ = true;
    db::RecordSet* clientes_ = nullptr;
    db::RecordSet* formasPago_ = nullptr;
    db::RecordSet* bancos_ = nullptr;
    widgets::DoubleClickEdit* editsClave_ = nullptr;
    std::unique_ptr<widgets::StoredGridLayouts> rejillas_;
};

} // namespace sales
