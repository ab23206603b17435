#pragma once
// The issued-invoices data module: the invoice being edited with its lines and due items, all
// held in memory until GuardarFactura writes them in one transaction; numbering per company,
// year and series with the renumbering after a number taken meanwhile; totals; the header's
// date, SII period, operation date and branch rules; the due item that follows the header;
// calculated fields; the gap report, line reordering and the receipt.
#include <QDate>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <memory>

#include "base/Currency.h"
#include "db/RecordSet.h"
#include "sales/FacturaTotales.h"
#include "sales/TicketFactura.h"

namespace db {
class Error;
class Transaction;
}
class TContextoSesion;
struct TAjustesEmpresa;

// A source document put on or taken off the invoice (year and number).
struct TIdDocumento {
    int ano = 0;
    int numero = 0;
    bool operator==(const TIdDocumento&) const = default;
};

// A forwarding file: year (text) and code.
struct TTransitario {
    QString Ano;
    int Codigo = 0;
    bool operator==(const TTransitario&) const = default;
};

// A vehicle repair: year (text) and code.
struct TIdReparacion {
    QString Ano;
    int Codigo = 0;
    bool operator==(const TIdReparacion&) const = default;
};

// How GuardaGenerada tells some failures to the user.
struct TAvisosGuardado {
    bool ConflictoComoCambio = false; // an update conflict reads as another user's change
    bool BloqueoInmediato = false;    // the lock warning shows at once
};

class TDMFacturas : public QObject {
    Q_OBJECT
public:
    explicit TDMFacturas(TContextoSesion& sesion, QObject* parent = nullptr);
    ~TDMFacturas() override;

    TContextoSesion& Sesion() const { return *sesion_; }
    const TAjustesEmpresa& Empresa() const;

    // ---- state of the open invoice ----
    int CodigoLinea = 1;         // CODIGOLINEA and ORDEN of the next new line
    int CodigoVencimiento = 1;   // CODIGOVENCIMIENTO of the next new due item
    int Ano = 0, Numero = 0;     // key when opened or inserted
    QString Serie;
    int NumeroFacOrig = 0;       // number and series when editing began
    QString SerieFacOrig;
    QStringList AlbaranesFacturadosAhora;   // SERIE‖ANO‖NUMERO of the delivery notes put on it now
    QList<TIdDocumento> ViajesInsertados, ViajesEliminados;
    QList<TTransitario> TransitariosFacturadosAhora;   // forwarding files stamped by the next save
    bool MostrarMensajes = true;
    bool ComprobarAvisoCliente = true;   // the customer's invoice warning when it is chosen
    bool ComprobarRiesgoCliente = true;  // with its risk
    bool Importando = false;     // an import fills the invoice: no date correlation, no series change
    // false: opening an invoice keeps the transaction and GuardarFactura writes without
    // committing, so a caller writes many invoices in one transaction and commits (or, through
    // CancelaFactura, rolls back) them together.
    bool ConfirmaAlGuardar = true;
    bool Recalcular = true;      // totals follow the lines
    bool RepostarContabilidad = false;   // the last save changed a field the accounting entry carries
    QString DispositivoTicket;   // the receipt printer's device

    // ---- guard flags (of this module; another instance has its own) ----
    bool FacturandoMultiples = false;
    // A run's new invoices: a number taken meanwhile by another user is not refused, the save
    // takes the next free one (as often as other runs take numbers first).
    bool NumeroLibreAlGuardar = false;
    bool CreandoRegistro = false;
    bool RenumerandoFactura = false;
    bool ControlandoClaveDuplicada = false;
    bool GuardandoFactura = false;
    bool CambiandoCampo = false;
    bool ValidarPeriodoSII = true;
    bool EliminandoLineas = false;
    bool SincronizandoVencimientos = false;
    bool EdicionAutomaticaVencimiento = false;
    bool CambiandoDivisa = false;

    // ---- datasets ----
    db::Transaction& TransacFactura();
    db::RecordSet& Factura() { return factura_; }
    db::RecordSet& Lineas() { return lineas_; }
    db::RecordSet& Vencimientos() { return vencimientos_; }

    // ---- opening ----
    // A new invoice with its defaults, number and date; a non-empty series replaces the default.
    // `guardarAlCrear` false never stores it at once (EmpresaAccionCrearRegistro), so that
    // nothing is written before GuardarFactura.
    void NuevaFactura(const QString& serie = QString(), bool guardarAlCrear = true);
    // Opens the invoice of the current company; false when it does not exist.
    bool AbreFactura(int ano, const QString& serie, int numero);
    // Puts the open invoice in edit and takes the values the checks compare against.
    void EditaFactura();
    // Edits the invoice when it exists, else starts a new one with that key.
    void CreaModificaFactura(int ano, const QString& serie, int numero);
    // Drops every change and rolls the transaction back.
    void CancelaFactura();

    // ---- numbering ----
    // Largest number of the company, year and series of the open header + 1 (1 for none).
    int NuevoNumeroFactura();
    QDate FechaNuevaFactura();
    int EjercicioNuevaFactura();
    // The date proposed for an invoice taking that number (see the rules beside the code).
    QDate FechaParaNumero(int empresa, int ano, const QString& serie, int numero);
    QString SerieFactura(const QVariant& delegacion, const QVariant& cliente);
    QString SerieRectificativa(const QString& serieOriginal);

    // ---- saving ----
    // Further writes GuardarFactura makes in its own transaction just before the commit (run
    // again on each retry of the save); what it throws fails the whole save.
    std::function<void(db::Transaction&)> AntesDeConfirmar;
    // Totals, header post with its rules, lines and due items in the invoice transaction,
    // stamps of the delivery notes (not for a corrective invoice), commit. An error leaves the
    // transaction open and every change in memory.
    void GuardarFactura(bool rectificativa = false);
    // After a duplicate key: the next free number and a new save, twice at most. True when saved;
    // any other database error rolls back and is told.
    bool ControlaKeyViolation(bool rectificativa = false);
    // Runs the save of a generated invoice and sorts out its failure: a number taken meanwhile
    // renumbers and saves again; any other failure runs `deshace` and tells the user why.
    bool GuardaGenerada(const std::function<bool()>& guarda, const std::function<void()>& deshace,
                        TAvisosGuardado avisos = {});
    // GuardarFactura recovering from a number taken meanwhile; any other database error rolls
    // back, keeps the entry and is thrown.
    void Guarda(bool rectificativa = false);
    // Deletes the open invoice with its lines and due items; refused with the reason.
    void EliminaFactura();
    // rdb$set_context of the audit triggers in the invoice transaction.
    void SetContextNoTriggerLog(bool activado);

    // Posts a saved invoice to accounting (a new entry, or its entry rewritten) and returns the
    // entry number, 0 or less when nothing was posted; it tells the user of its own failures.
    // Installed once by the program; without it a save does not re-post.
    using PostaFactura = std::function<int(TContextoSesion& sesion, int empresa, int ano, const QString& serie, int numero)>;
    static void InstalaAsientoFactura(PostaFactura posta);

    // ---- lines and due items ----
    void NuevaLinea();
    // Deletes the current line, offering the other lines of the same source document.
    void EliminaLinea();
    // Moves the line at place `origen` to `destino`, shifting those between.
    void ReordenaLineas(int origen, int destino);
    void NuevoVencimiento();
    // Deletes the current due item; false when refused.
    bool EliminaVencimiento();

    // ---- rules also called from outside ----
    void CalculaTotales();
    void ComprobarIVAs();
    // Taxed lines kept at zero units and not printed, one "Servicios ofrecidos" line per tax
    // bracket appended in their place; the total does not change.
    void AgrupaPorTramos() { agrupaPorTramos(); }
    // One automatic due item in step with the header; with `validar` a total the due items do
    // not add up to is refused (throws db::Refused after the warning).
    void SincronizaVencimientos(bool validar);
    void CalculaFechasVencimiento();
    void AjustaPeriodoSII();

    // ---- lists ----
    // Codes of the first missing number of each gap of the year, and the warning when any
    // (InformaSaltosNumeracionFacturas on the module's session).
    QStringList InformaSaltosNumeracion(int ano);
    // Every invoice of the company and year opened, recomputed and saved again: its totals from
    // its lines, or its customer's data taken again from the customer (its warnings shown). A
    // year not of four characters says "Introduzca un año"; an error stops the run at its
    // invoice with the ones before it saved; a customer refused stops it silently.
    void RecalcularTotalTodasFacturas(const QString& ano);
    void RecalcularDatosTitularFacturas(const QString& ano);

    // ---- invoicing of forwarding files (FacturasTransitario.cpp) ----
    enum TipoFacturacionTransitario { FacturacionDetallada = 0, FacturacionSencilla = 1 };
    // One new invoice, in the company's forwarding series, for the files not yet invoiced: their
    // freight, FOB charges, other concepts and declarations as lines; "Sencilla" and
    // `conceptoUnico` fold the taxed lines into one line per bracket. The invoice, its lines and
    // due items and the stamps of the files and their declarations are written in one
    // transaction. Tells the user of files already invoiced and of its own failures; true when
    // an invoice was saved.
    bool FacturaMultiplesTransitatiosMismaFactura(const QList<TTransitario>& transitarios, int tipoFacturacion,
                                                   bool conceptoUnico, const QDate& fechaFactura, int formaPago, int cuenta,
                                                   const QDate& fechaVencimiento);

    // ---- invoicing of repairs (FacturasReparacion.cpp) ----
    // One new invoice, in the company's transport series, for the repairs not yet invoiced, to
    // the repairs' owner with the owner's payment method: with `detalle` "detallado" one line
    // per repair line; `conceptoUnico` folds them into four lines, one per bracket slot. The
    // invoice and the stamps of its repairs are written in one transaction; a repair invoiced
    // meanwhile by another invoice refuses the save. Tells the user of repairs already invoiced
    // and of its own failures; true when an invoice was saved. `formaPago` takes no part.
    bool FacturaMultiplesReparacionesMismaFactura(const QList<TIdReparacion>& reparaciones, const QString& detalle,
                                                  bool conceptoUnico, const QDate& fechaFactura, int formaPago, int cuenta,
                                                  const QDate& fechaVencimiento);

    // ---- receipt ----
    TDatosTicket DatosTicket(const QString& serie, int ano, int numero);
    void ImprimeTicket(const QString& serie, int ano, int numero);

signals:
    void CambiaCliente();
    void CambiaClave(int numero);
    void PeriodoSIIAjustado(int ejercicio, const QString& periodo);
    void FechaOperacionAjustada(const QDate& fecha);
    void FacturaGuardada(int ano, const QString& serie, int numero);

private:
    void recalculaFacturasAno(const QString& ano, bool titular);
    void configuraFactura();
    QString claseIvaCliente(int cliente);
    void configuraLineas();
    void configuraVencimientos();
    void abre(const QVariant& ano, const QVariant& serie, const QVariant& numero);
    void valoresNuevaFactura(db::RecordSet& f);
    void numera();
    void compruebaNumero(const QVariant& nuevo);
    void renumera();
    void fechaCambiada();
    void compruebaCorrelacion(const QVariant& nueva);
    void fechaOperacionCambiada();
    void antesDePostFactura();
    void formaPagoCambiada();
    void clienteCambiado();
    void LimpiaDatosCliente();
    void direccionEnvioCambiada();
    void divisaCambiada(bool desdeTotal);
    void cambiaClaveHijos(int ano, const QString& serie, int numero);
    void antesDePostVencimiento(db::RecordSet& v);
    void despuesDePostVencimiento();
    void tomaValoresEdicion();
    void repostaContabilidad();
    QVariantMap formaPago(int codigo);
    void AnadeLineasTransitario(const QString& ano, int codigo);
    void AnadeLineasDUA(const QString& ano, int codigo);
    void lineaOrigen(const QString& tipo, const QString& ano, int codigo, const QVariant& fecha, const QString& concepto,
                     Currency precio, Currency tipoIva, bool suplido = false, Currency unidades = Currency::fromInt(1));
    void agrupaPorTramos(int tramosFijos = 0);
    bool GuardarFacturaAutomaticaTransitario();
    void estampaTransitarios(db::Transaction& t, const QVariantMap& clave);
    void anadeViajesTransitario(const QString& ano, int codigo);
    void abreFacturaMultiple(const QString& serie, const QDate& fechaFactura, int cuenta, const QDate& fechaVencimiento);
    bool guardaFacturaMultiple(const std::function<bool()>& guarda);
    void AnadeLineasReparacion(const QString& ano, int codigo);
    bool GuardarFacturaAutomaticaReparacion();
    void estampaReparaciones(db::Transaction& t, const QList<TIdReparacion>& reparaciones);
    QList<int> tiposImpuestoActivos();
    QVariant escalar(const QString& sql, const QVariantMap& params);
    db::Transaction& transaccion();
    void deshaceTransaccion();

    TContextoSesion* sesion_;
    std::unique_ptr<db::Transaction> transaccion_;
    db::RecordSet factura_, lineas_, vencimientos_;
    QVariantMap valoresFactura_, valoresVencimiento_;
    QList<int> tiposActivos_;
    bool tiposLeidos_ = false;
};

// The gap report of the invoice list (RefrescaGridFacturas): the code of the first
// missing number of each gap in the year's series, and the deferred warning "Se han detectado
// saltos en la numeración de las facturas:" with them when there is any.
QStringList InformaSaltosNumeracionFacturas(TContextoSesion& sesion, int ano);
