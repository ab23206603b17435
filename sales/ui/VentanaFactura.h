#pragma once
// "Factura": the edit window of one issued invoice over the invoices data module: header,
// customer, lines (in the grid or the line dialog), due items, SII keys, shipping, collection,
// totals and documents; the save with its database errors; the credit note of an invoice.
#include <QPointer>
#include <QString>
#include <QVariant>
#include <functional>
#include <memory>
#include <optional>

#include "sales/FacturaRectificativa.h"
#include "widgets/DocumentWindow.h"

class TDMFacturas;
class TframeDocumentos;

namespace masterdata {
class TfrmClienteBusqueda;
}
namespace treasury {
class TCobrosVencimientos;
}

namespace sales {

class TfrmFacturaLinea;

// "frmFactura".
QString NombreVentanaFactura();

class TfrmFactura : public widgets::DocumentWindow {
    Q_OBJECT
public:
    explicit TfrmFactura(TContextoSesion& sesion, QWidget* parent = nullptr);
    ~TfrmFactura() override;

    // A new invoice in the default series; false (after "Ha ocurrido un problema creando la
    // factura:") when it could not be started.
    bool NuevaFactura();
    // Opens the invoice for editing; false when it does not exist.
    bool ModificarFactura(int ano, const QString& serie, int numero);
    // A new credit note for that invoice: corrective series, SII type, related invoice and its
    // customer; false (after the message) when it could not be started.
    bool NuevaFacturaAbono(int ano, const QString& serie, int numero);
    // The invoices data module the window edits.
    TDMFacturas& Modulo() { return *dm_; }

    void BuscaCliente();
    void AbreFichaCliente();
    void RecuperaCliente();
    void BuscaFacturaRelacionada();
    void AnadeTransportes();
    void AnadeAlbaranes();
    // The year, series and number edits in place of the invoice code (and back).
    void MuestraEditsClave(bool mostrar);
    // "Contabilizar": after the question, the invoice posted and its entry number kept.
    void Contabilizar();
    // "Ato. cobro" (single due item): the collection posted to the own bank on the collection
    // date, its entry number kept.
    void ContabilizarCobro();
    // The edit of the invoice's / the collection's entry number in place of its text (and back).
    void MuestraEditAsiento(bool mostrar);
    void MuestraEditAsientoCobro(bool mostrar);
    // The ellipsis of the focused due item's "COBROS": the movement window on its first
    // treasury movement; when that movement changes the invoice's data, this window is
    // cancelled and closed.
    void AbreCobrosVencimiento();

    // Modal dialogs; tests replace them.
    std::function<bool(masterdata::TfrmClienteBusqueda&)> muestraBusquedaCliente;
    std::function<bool(TfrmFacturaLinea&)> muestraLinea;

    // The invoice search: the invoice chosen, or none. Trips and delivery notes put on the invoice
    // for its customer. Installed by the program; without them the buttons do nothing more.
    static void InstalaBusquedaFactura(std::function<std::optional<TClaveFactura>(QWidget* padre)> busca);
    static void InstalaAnadirViajes(std::function<void(TDMFacturas& dm, QWidget* padre)> anade);
    static void InstalaAnadirAlbaranes(std::function<void(TDMFacturas& dm, QWidget* padre)> anade);

protected:
    // The document core's hooks.
    void abreDialogoLinea(bool nueva) override;
    void muestraTotales() override;
    void trasEditar() override;
    Clave claveDocumento() override;

public:
    // ---- controls ----
    QDateEdit* fecha = nullptr;
    QLabel* const codigo;
    QLineEdit* numSegunCliente = nullptr;
    QTabWidget* const paginas;
    QGroupBox* grupoCliente = nullptr;
    widgets::TVelEditComboButton* cliente = nullptr;
    QLineEdit *razonSocial = nullptr, *nif = nullptr, *direccion = nullptr, *codPostal = nullptr, *poblacion = nullptr,
              *provincia = nullptr, *pais = nullptr;
    QToolButton* fichaCliente = nullptr;
    QToolButton* recuperarCliente = nullptr;
    QLineEdit* lineaResumen = nullptr;
    widgets::TVelEditComboButton* delegacionPropia = nullptr;
    widgets::TVelEditComboButton* delegacionEnvio = nullptr;
    widgets::TVelEditComboButton* cuentaCliente = nullptr;
    widgets::GridView* const lineas;
    QPushButton *btnAlbaranes = nullptr, *btnTransportes = nullptr;
    QPushButton* const nuevaLinea;
    QPushButton* const editarLinea;
    QPushButton* const eliminarLinea;
    QPushButton* const aceptarLinea;
    QPushButton* const cancelarLinea;
    QLineEdit* pedidoCliente = nullptr;
    QLineEdit *relAno = nullptr, *relSerie = nullptr, *relNumero = nullptr;
    QToolButton* buscarRelacionada = nullptr;
    QLabel* relPeriodo = nullptr;
    QWidget* paginaGestion = nullptr;
    QDateEdit* fechaOperacion = nullptr;
    QLineEdit* siiEjercicio = nullptr;
    QComboBox *siiPeriodo = nullptr, *siiTipoFactura = nullptr, *siiRegimen = nullptr, *siiExencion = nullptr;
    QCheckBox* siiInformar = nullptr;
    widgets::TVelEditComboButton* formaPago = nullptr;
    widgets::TVelEditComboButton* cuentaBanco = nullptr;
    QWidget* panelVencimientoUnico = nullptr;
    QCheckBox* cobrado = nullptr;
    QDateEdit* fechaCobro = nullptr;
    QDateEdit* vencimiento = nullptr;
    widgets::GridView* vencimientos = nullptr;
    QWidget* panelVencimientos = nullptr;
    QPushButton *nuevoVto = nullptr, *editarVto = nullptr, *eliminarVto = nullptr, *aceptarVto = nullptr, *cancelarVto = nullptr;
    QLabel *asiento = nullptr, *asientoCobro = nullptr;
    QLineEdit *asientoEdit = nullptr, *asientoCobroEdit = nullptr;
    QPushButton *btnContabilizar = nullptr, *btnAsientoCobro = nullptr;
    QPlainTextEdit* observaciones = nullptr;
    QWidget* panelTotales = nullptr;
    QLineEdit *descuento = nullptr, *recargo = nullptr, *irpf = nullptr;
    QLabel *baseImponible = nullptr, *etiquetaImpuesto = nullptr, *totalImpuesto = nullptr, *totalRecargo = nullptr,
           *totalSuplidos = nullptr, *totalIrpf = nullptr, *total = nullptr;
    QLabel* tramos[4][6] = {};   // per bracket: subtotal, discount, base, rate, tax, surcharge
    QWidget* panelDivisa = nullptr;
    TframeDocumentos* documentos = nullptr;

private:
    // Sources put on the invoice by `anade` once a customer is chosen (else `sinCliente` is
    // told); the totals follow.
    void anadeOrigenes(const std::function<void(TDMFacturas&, QWidget*)>& anade, const QString& sinCliente);
    void construyeCabecera(QWidget* arriba);
    QWidget* construyePaginaFactura();
    QWidget* construyePaginaGestion();
    QWidget* construyeTotales();
    void empieza();
    void configuraRejillas();
    void consultasCliente();
    void aplicaBloqueos();
    void muestraDatosCliente();
    void etiquetasImpuesto();
    void preparaDocumentos();
    // "Contabilizar" / "Ato. cobro" enabled while there is no entry (always when the company
    // keeps posted documents in step).
    void aplicaBotonesAsiento();
    void construyeContable(QWidget* grupo, QHBoxLayout* fila);
    // The ellipsis button of the due items' "COBROS" column.
    void botonCobros();
    // The stored key of the invoice being edited.
    TClaveFactura claveGuardada() const;
    QString nombreTipoImpuesto(int codigo) const;

    TContextoSesion* sesion_;
    std::unique_ptr<TDMFacturas> dm_;
    db::RecordSet* clientes_ = nullptr;
    db::RecordSet* formasPago_ = nullptr;
    db::RecordSet* bancos_ = nullptr;
    db::RecordSet* tiposImpuesto_ = nullptr;
    db::RecordSet* delegaciones_ = nullptr;
    db::RecordSet* bancosCliente_ = nullptr;
    db::RecordSet* direccionesCliente_ = nullptr;
    QVariant clienteConsultas_;
    QString campoTotalImpuesto_ = QStringLiteral("IVATOTAL");
    std::unique_ptr<widgets::StoredGridLayouts> rejillas_;
    widgets::DoubleClickEdit *editsClave_ = nullptr, *editAsiento_ = nullptr, *editAsientoCobro_ = nullptr;
    treasury::TCobrosVencimientos* cobros_ = nullptr;
};

// Opens the invoice window on a new invoice / on that invoice / on a new credit note for that
// invoice; an invoice window already open is brought to the front instead. Null when nothing
// was opened.
TfrmFactura* AbreNuevaFactura(TContextoSesion& sesion);
TfrmFactura* AbreFactura(TContextoSesion& sesion, const TClaveFactura& factura);
TfrmFactura* AbreFacturaAbono(TContextoSesion& sesion, const TClaveFactura& factura);

// The line dialog's article search and the related invoice's search, over the session given
// (an empty function removes both).
void InstalaBusquedasFactura(std::function<TContextoSesion*()> sesion);

// Registers "frmFactura" (a new invoice) for the main menu and installs its searches over the
// main module's session.
void InstalaVentanasFactura();

} // namespace sales
