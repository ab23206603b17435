#pragma once
// "Factura recibida" / "Gasto sin factura": the edit window of one received invoice or expense
// over the received-invoices data module: issuer, lines (grid or line dialog), due items, SII
// keys, payment and accounting data, totals and documents.
#include <QString>
#include <QVariant>
#include <functional>
#include <memory>

#include "accounting/sii/InformeSII.h"
#include "widgets/DocumentWindow.h"

class QDialog;
class QEvent;
class TDMFacturasAjenas;
class TframeDocumentos;

namespace treasury {

class TCobrosVencimientos;
class TfrmFacturaAjenaLinea;

// Key of one received invoice of the current company.
struct TClaveFacturaAjena {
    int Ano = 0;
    QString Serie;
    int Numero = 0;
    bool operator==(const TClaveFacturaAjena&) const = default;
};

// "frmFacturaAjena" / "frmGastoSinFactura" (menu names).
QString NombreVentanaFacturaAjena();
QString NombreVentanaGastoSinFactura();

class TfrmFacturaAjena : public widgets::DocumentWindow {
    Q_OBJECT
public:
    explicit TfrmFacturaAjena(TContextoSesion& sesion, QWidget* parent = nullptr);
    ~TfrmFacturaAjena() override;

    TDMFacturasAjenas& Modulo() { return *dm_; }

    // A new received invoice / expense without invoice; false (after the message) when it could
    // not be started.
    bool NuevaFactura();
    bool NuevoGasto();
    // Opens that invoice for editing; false when it does not exist.
    bool ModificarFactura(int ano, const QString& serie, int numero);
    // Deletes that invoice with its lines and due items in one transaction; false (after the
    // deferred message) when refused or failed.
    bool EliminarFactura(int ano, const QString& serie, int numero);
    // Reports that invoice to the SII and stores the answer in it, through the routine of the
    // list's "SII AEAT" (a failure is told, deferred); false when nothing was sent.
    bool InformarSII(int ano, const QString& serie, int numero);
    // Where the SII exchange goes (the company's certificate and hosts when empty).
    accounting::TOpcionesSII OpcionesSII;

    void SeleccionarTipoProveedor();
    void PreparaGastoSinFactura();
    bool EsGasto() const { return gasto_; }

    void Contabilizar();
    void AtoPago();
    void Albaranes();
    void Repostajes();
    void Transportes();

    // A cell of a due item settled by treasury movements (COBROS) that cannot be edited.
    static bool CeldaVencimientoBloqueada(const db::RecordSet& vencimientos, int fila, const QString& campo);

    // Modal line dialog and the issuer's search dialog; tests replace them.
    std::function<bool(TfrmFacturaAjenaLinea&)> muestraLinea;
    std::function<bool(QDialog&)> muestraBusquedaEmisor;

    // Pickers and the payment entry, installed by the program; without them the buttons do
    // nothing more.
    using Accion = std::function<void(TDMFacturasAjenas& dm, QWidget* padre)>;
    static void InstalaAnadirViajes(Accion anade);
    static void InstalaAnadirRepostajes(Accion anade);
    static void InstalaAnadirAlbaranes(Accion anade);
    static void InstalaAsientoPago(Accion asienta);
    // The search of the issuer's kind (creditors, suppliers or carriers), modal; a code chosen
    // becomes the issuer.
    void BuscaEmisor();
    // The issuer's own window on its code; an open window of that kind is brought to the front
    // with the notice "Ya tenía abierta una ficha de ..." instead.
    void AbreFichaEmisor();
    // The ellipsis of the current due item's "COBROS": the movement window on its first
    // treasury movement; when that movement changes, this window is cancelled and closed.
    void AbreCobrosVencimiento();

protected:
    // The document core's hooks.
    void abreDialogoLinea(bool nueva) override;
    void muestraTotales() override;
    void trasEditar() override;
    Clave claveDocumento() override;
    bool antesDeLinea() override;
    void antesDeCancelar() override;

    bool eventFilter(QObject* o, QEvent* e) override;

public:
    // ---- controls ----
    QLabel* codigo = nullptr;
    QDateEdit* fechaVerificacion = nullptr;
    QCheckBox* documentacionCompleta = nullptr;
    QTabWidget* paginas = nullptr;
    QWidget *paginaFactura = nullptr, *paginaGestion = nullptr;
    QGroupBox* grupoDatos = nullptr;
    QComboBox* tipoProveedor = nullptr;
    widgets::TVelEditComboButton* emisor = nullptr;
    QToolButton* fichaEmisor = nullptr;
    QLabel* nif = nullptr;
    QLabel* etiquetaFactura = nullptr;
    QLineEdit* facturaNumero = nullptr;
    QDateEdit* fecha = nullptr;
    QComboBox *tipoGasto = nullptr, *delegacion = nullptr;
    QLabel* etiquetaDelegacion = nullptr;
    QLineEdit* conceptoGeneral = nullptr;
    QPushButton *btnAlbaranes = nullptr, *btnRepostajes = nullptr, *btnTransportes = nullptr;
    QPushButton *nuevaLinea = nullptr, *editarLinea = nullptr, *eliminarLinea = nullptr, *aceptarLinea = nullptr,
                *cancelarLinea = nullptr;
    widgets::GridView* lineas = nullptr;
    QGroupBox* grupoSii = nullptr;
    QCheckBox* siiInformar = nullptr;
    QDateEdit *fechaOperacion = nullptr, *siiRegistro = nullptr;
    QComboBox *siiTipoFactura = nullptr, *siiRegimen = nullptr, *siiPeriodo = nullptr, *rectPeriodo = nullptr;
    QLineEdit *siiEjercicio = nullptr, *rectEjercicio = nullptr, *siiCuota = nullptr;
    QWidget *panelPagoUnico = nullptr, *panelVencimientos = nullptr;
    QCheckBox* pagado = nullptr;
    QDateEdit *vencimiento = nullptr, *fechaPago = nullptr, *limitePago = nullptr;
    QLineEdit* cheque = nullptr;
    widgets::GridView* vencimientos = nullptr;
    QPushButton *nuevoVto = nullptr, *editarVto = nullptr, *eliminarVto = nullptr, *aceptarVto = nullptr, *cancelarVto = nullptr;
    QComboBox *formaPago = nullptr, *cuentaPropia = nullptr, *cuentaPago = nullptr;
    QDateEdit* fechaRecepcion = nullptr;
    QComboBox* tipoRetencion = nullptr;
    QLabel *etiquetaIrpf = nullptr, *etiquetaCuentaGasto = nullptr;
    QComboBox* cuentaGasto = nullptr;
    QLabel *asiento = nullptr, *asientoPago = nullptr, *etiquetaAsientoPago = nullptr;
    // The entry's code last shown and the number the accounting gives it.
    QVariant asientoLeido_;
    QString textoAsiento_;
    QLineEdit *editAsiento = nullptr, *editAsientoPago = nullptr;   // revealed by a double click
    QPushButton *btnContabilizar = nullptr, *btnAtoPago = nullptr;
    QWidget *panelTotales = nullptr, *panelTotalesGasto = nullptr;
    QLineEdit *descuento = nullptr, *recargo = nullptr, *retencion = nullptr;
    QCheckBox *retencionIncluida = nullptr, *inversionSujetoPasivo = nullptr;
    QLabel *baseImponible = nullptr, *etiquetaImpuesto = nullptr, *totalImpuesto = nullptr, *totalRe = nullptr,
           *totalRetencion = nullptr, *totalSuplidos = nullptr, *total = nullptr, *totalGasto = nullptr;
    QLabel* tramos[4][5] = {};   // per bracket: subtotal, base, rate, tax, surcharge
    QLineEdit* ivaManual[4] = {}; // the tax amount typed by hand, over the bracket's (double click)
    QPlainTextEdit* observaciones = nullptr;
    TframeDocumentos* documentos = nullptr;

private:
    // The issuer's sources added through the hook `cual` once an issuer is chosen (else
    // `sinEmisor` is told) and `admite`, when given, agrees; then the totals follow.
    void anadeOrigenes(int cual, const QString& sinEmisor, const std::function<bool()>& admite = {});
    // The issuer is marked as a fuel supplier (else it is told).
    bool esGasolinera() const;
    bool nuevoRegistro(bool gasto);
    void empieza();
    void configuraRejillas();
    void construyePaginaGestion(const db::RecordSet& formasPago, const db::RecordSet& bancos);
    void preparaDocumentos();
    void listaCuentas();
    void actualizaBotonesContabilidad();
    void bloqueaCamposContabilizados();
    void actualizaEtiquetasImpuesto();

    TContextoSesion* sesion_;
    std::unique_ptr<TDMFacturasAjenas> dm_;
    db::RecordSet *acreedores_ = nullptr, *proveedores_ = nullptr, *transportistas_ = nullptr;
    db::RecordSet* tiposImpuesto_ = nullptr;
    QString campoTotalImpuesto_ = QStringLiteral("IVATOTAL");
    widgets::DoubleClickEdit *editsClave_ = nullptr, *editAsiento_ = nullptr, *editAsientoPago_ = nullptr;
    TCobrosVencimientos* cobros_ = nullptr;
    std::unique_ptr<widgets::StoredGridLayouts> rejillas_;
    bool gasto_ = false;
};

// Opens the window on a new invoice / a new expense / that invoice; a received-invoice window
// already open is brought to the front instead. Null when nothing was opened.
TfrmFacturaAjena* AbreNuevaFacturaAjena(TContextoSesion& sesion);
TfrmFacturaAjena* AbreNuevoGastoSinFactura(TContextoSesion& sesion);
TfrmFacturaAjena* AbreFacturaAjena(TContextoSesion& sesion, const TClaveFacturaAjena& clave);
// The open received-invoice window, if any.
TfrmFacturaAjena* FacturaAjenaAbierta();

// Registers the menu openers over the main module's session.
void InstalaVentanasFacturaAjena();

} // namespace treasury
