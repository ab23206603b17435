#pragma once
// The received-invoices data module: the invoice being edited (header, lines, due items) held
// in memory until GuardarFactura writes it in one transaction; numbering per company, year and
// series with the renumbering after a number taken meanwhile; lines and totals; the header's
// issuer, date, SII and branch rules; the due item that follows the header; carrier trips,
// groupages and refuellings put on the invoice; posting through an installed hook.
#include <QDate>
#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <memory>
#include <optional>

#include "base/Currency.h"
#include "db/RecordSet.h"

namespace db {
class Transaction;
}
class TContextoSesion;
struct TAjustesEmpresa;

// A trip, trip line or groupage chosen for the invoice.
struct TFALineaSeleccionada {
    QString Ano;
    int Numero = 0;
    int Linea = 0;   // trip line, 0 = every open line of the trip
    int Tipo = 0;    // 1 trip, 2 groupage, 3 trip taken line by line
    QVariant Transportista, Conductor;
};
using TFALineasSeleccionadas = QList<TFALineaSeleccionada>;

struct TIdRepostaje {
    int Codigo = 0;
    bool operator==(const TIdRepostaje&) const = default;
};
using TRepostajesId = QList<TIdRepostaje>;

// Conditions of the search; an empty one is left out.
struct TFiltroFacturasRecibidas {
    std::optional<int> ano, proveedor;
    QString serie, tipoProveedor, facturaNumero, concepto, asiento;
    std::optional<Currency> baseDesde, baseHasta, totalDesde, totalHasta;
    QDate fechaDesde, fechaHasta, fechaPagoDesde, fechaPagoHasta, fechaEfectoDesde, fechaEfectoHasta;
};

class TDMFacturasAjenas : public QObject {
    Q_OBJECT
public:
    explicit TDMFacturasAjenas(TContextoSesion& sesion, QObject* parent = nullptr);
    ~TDMFacturasAjenas() override;

    const TAjustesEmpresa& Empresa() const;
    TContextoSesion& Sesion() const { return *sesion_; }

    // ---- state of the open invoice ----
    int CodigoLinea = 1;
    int CodigoVencimiento = 1;
    int NumeroFacOrig = 0;
    TRepostajesId RepostajesInsertados, RepostajesEliminados;
    TFALineasSeleccionadas ViajesInsertados, ViajesEliminados;
    QDate Hoy;   // today for the date rules; an invalid date is the clock's
    // After each commit of the invoice's transaction the list is read again on the invoice
    // (RefrescoRejillaPrincipal); bulk work lowers it and raises it again.
    bool RefrescarRejillaPrincipal = true;

    // ---- guard flags (of this instance) ----
    bool RecalculoActivo = true;
    bool AjustePeriodoSIIActivo = true;
    bool CambiandoNumero = false;
    bool ControlandoClave = false;
    bool EliminandoFactura = false;
    bool EliminandoLinea = false;
    bool EdicionVencimientoInterna = false;
    bool SincronizandoVencimientos = false;
    bool GuardandoAsiento = false;
    // The save that comes before "Contabilizar" posts nothing itself.
    bool guardandoParaAsentar_ = false;
    bool AjustandoFechas = false;
    bool AjustandoFechasLista = false;
    bool CambiandoEmisor = false;
    bool CambiandoArticulo = false;

    db::Transaction& TransacFacRec();
    db::RecordSet& FacRec() { return factura_; }
    db::RecordSet& Lineas() { return lineas_; }
    db::RecordSet& Vencimientos() { return vencimientos_; }

    // ---- opening ----
    void NuevaFactura();
    // Opens an invoice of the current company; false when it does not exist.
    bool AbreFactura(int ano, const QString& serie, int numero);
    void EditaFactura();
    void CancelaFactura();

    // ---- numbering ----
    int SiguienteNumeroFactura();
    QString SerieNuevaFactura(const QVariant& delegacion);

    // ---- saving ----
    // Header post with its rules, lines and due items in the invoice transaction, the sources on
    // the lines stamped and checked (a trip, groupage, refuelling or goods-in note another
    // invoice holds refuses the save), the issued invoices of the trips when the documentation
    // counts as received, posting when the company keeps accounting in step, commit. An error
    // leaves the transaction open and every change in memory.
    void GuardarFactura();
    // After a duplicate key: the next number and a new save, once. True when it returns.
    bool ControlaKeyViolation();
    // GuardarFactura recovering from a number taken meanwhile; any other error rolls back and is
    // thrown with the entry kept.
    void Guarda();
    // Deletes the open invoice with its lines and due items; refused (db::Refused) with the reason.
    void EliminaFactura();

    // Posting to accounting, installed once by the program. `reserva` gives the entry number an
    // invoice without entry will be posted as (0 or less: none reserved); it is stored with the
    // invoice before `posta` runs, so a posting that fails half way is posted again as the same
    // entry, never as a second one. `posta` posts the invoice as that entry (0: a new one),
    // replacing it when it exists, and returns the entry number (0 or less: nothing posted).
    struct TAsientoFacturaRecibida {
        std::function<int(TContextoSesion& sesion, int empresa, int ano)> reserva;
        std::function<int(TContextoSesion& sesion, int empresa, int ano, const QString& serie, int numero, int asiento)> posta;
    };
    static void InstalaAsientoFacturaRecibida(TAsientoFacturaRecibida asiento);
    // Posts the open invoice and keeps the entry in ASIENTO (written with the next save). With a
    // posting that reserves no number, the open invoice is saved first and posted as stored.
    void AsentarFacturaRecibida();

    // ---- lines ----
    void NuevaLinea();
    void EliminaLinea();
    void ReordenaLineas(int origen, int destino);
    void RecalculaImpuestos();
    void RecalculaTotales();

    // ---- due items ----
    void NuevoVencimiento();
    bool EliminaVencimiento();
    void SincronizaVencimientos(bool mostrarError);
    void CalculaVencimientos();

    // ---- issuer ----
    // The issuer's bank accounts (EMPRESA, CODIGO, ENTIDAD) for the window's bank list: of the
    // supplier or creditor, or of the carrier; closed for any other kind.
    void CambiarBancosProveedor();
    db::RecordSet& BancosProveedor() { return bancos_; }
    // The issuer's expense sub-accounts (CUENTA among them), of the supplier or creditor, or of
    // the carrier; closed without issuer code.
    void FiltrarCuentasProveedor();
    db::RecordSet& CuentasProveedor() { return cuentas_; }

    // ---- trips, groupages and refuellings ----
    // Told "Facturando viaje <year>/<number>" as each trip with open lines is put on the invoice.
    std::function<void(const QString&)> ProgresoViaje;
    void FacturarViajesYGrupajes(const TFALineasSeleccionadas& viajesGrupajes, bool detallado, bool incrementoLinea,
                                 const QVariant& delegacion);
    // One line per refuelling; a refuelling that no longer exists stops the run with an EVelmora.
    void FacturarRepostajes(const TRepostajesId& repostajes);
    QString TextoIncremento(int tipo, Currency porcentaje);

    // ---- lists ----
    // The company's received invoices of a year ("Todos": every year), invoices and/or expenses
    // without invoice, of the user's branch when the user has one; then the gap warning.
    db::RecordSet& GridFacRec() { return grid_; }
    // The list's header columns that may be edited in place.
    static QStringList CamposEdicionLista();
    // Writes the list's edited cells, each row only the columns changed; throws db::Error, the
    // edits then stay in the list.
    void GuardaEdicionLista();
    void RefrescaGridFacturas(const QString& ano, bool factura, bool gasto);
    // Invoices with at least one line that meet every condition given, into Busqueda().
    db::RecordSet& Busqueda() { return busqueda_; }
    void Busca(const TFiltroFacturasRecibidas& filtro);
    // Goods-in notes no received invoice covers, of a supplier (0: all) between two dates (either open).
    QList<QVariantMap> AlbaranesEntradaPendientes(int proveedor, const QDate& desde, const QDate& hasta);
    // Due items of an invoice not yet settled by movements that are not cancelled (none when paid).
    QList<int> VencimientosPendientes(int ano, const QString& serie, int numero);
    // The first missing number of each gap of the year ("Todos": none), as year/series/number,
    // with the warning; `esGasto` null = both kinds.
    QStringList RefrescaSaltos(const QString& ano, const QVariant& esGasto);

    static QString TipoStr(int albTipo);

signals:
    void CambiaClave(int numero);
    void PeriodoSIIAjustado(int ejercicio, const QString& periodo);
    void FechaOperacionAjustada(const QDate& fecha);
    void FacturaGuardada(int ano, const QString& serie, int numero);
    // After each line is posted, its brackets and totals recalculated.
    void GuardaFacturaRecibidaLineas();
    // After a commit, with RefrescarRejillaPrincipal: the list (when open) has been read again
    // and stands on this invoice (a deleted one is no longer there).
    void RefrescoRejillaPrincipal(int ano, const QString& serie, int numero);

private:
    void configuraFactura();
    void configuraLineas();
    void configuraVencimientos();
    QString nombreMedioPago(const QVariant& codigo);
    QHash<int, QString> mediosPago_;
    void configuraGrid();
    void abre(const QVariant& ano, const QVariant& serie, const QVariant& numero);
    void valoresNuevaFactura(db::RecordSet& f);
    void numera();
    void compruebaNumero(const QVariant& nuevo);
    void renumera();
    void cambiaClaveHijos(int ano, const QString& serie, int numero);
    void avisoFacturaRepetida(const QString& campo, const QVariant& nuevo);
    void emisorCambiado();
    void fechaCambiada();
    void fechaRecepcionCambiada();
    void fechaRegistroCambiada();
    void fechaOperacionCambiada();
    void fechaOperacionListaCambiada();
    QDate limitaFechaOperacion(QDate p, bool intracomunitario) const;
    void preguntaAno(int ajuste, const QDate& fecha);
    void ajustaPeriodoSII();
    void ponPeriodoSII(const QDate& fecha);
    void formaPagoCambiada();
    void antesDePostFactura();
    void antesDePostVencimiento(db::RecordSet& v);
    void despuesDePostVencimiento();
    void lineaNueva(db::RecordSet& l);
    void antesDePostLinea(db::RecordSet& l);
    void despuesDePostLinea(db::RecordSet& l);
    void actualizaPrecioCoste(db::RecordSet& l);
    void articuloCambiado(const QString& campo);
    void compruebaOrigenes(db::Transaction& t);
    void documentacionRecibida(db::Transaction& t);
    int generaAsiento();
    void postaGuardada();
    void escribeAsiento(int asiento);
    void facturarViaje(const TFALineaSeleccionada& s, bool detallado, bool incrementoLinea, QDate& operacion, QDate& servicio);
    void facturarLineasViaje(const QVariantMap& viaje, const QList<QVariantMap>& lineas, QDate& operacion, QDate& servicio);
    void facturarGrupaje(const TFALineaSeleccionada& s, QDate& operacion, QDate& servicio);
    void fechasOrigen(const QDate& carga, const QDate& entrega, QDate& operacion, QDate& servicio);
    QString expande(const QString& plantilla, const QString& defecto, const QMap<QString, QVariantMap>& filas);
    QVariantMap emisor();
    QVariantMap formaPago(int codigo);
    QList<QVariantMap> filas(const QString& sql, const QVariantMap& params);
    QVariant escalar(const QString& sql, const QVariantMap& params);
    QDate hoy() const;
    QList<int> tiposImpuesto();
    db::Transaction& transaccion();
    void deshaceTransaccion();
    void trasConfirmar(const QVariant& ano, const QVariant& serie, const QVariant& numero);
    void rotulaImpuestosLista();

    TContextoSesion* sesion_;
    std::unique_ptr<db::Transaction> transaccion_, listas_;
    db::RecordSet factura_, lineas_, vencimientos_, grid_, busqueda_, bancos_, cuentas_;
    QVariantMap valoresFactura_, valoresVencimiento_;
    QList<int> tipos_;
    bool tiposLeidos_ = false;
};
