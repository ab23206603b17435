#pragma once
// The treasury movement data module: one movement (COBRO) with its due items (COBROVENCIMIENTO)
// held in memory until GuardarCobro writes them in one transaction; the due items still open
// for the counterparty, its bank accounts, the invoice lookups used when a movement is built
// from due dates; the due dates it pays are locked while it is saved, so two users cannot pay
// one twice; posting through an installed hook.
#include <QDate>
#include <QList>
#include <QObject>
#include <QString>
#include <QVariant>
#include <QVariantMap>
#include <functional>
#include <memory>

#include "base/Currency.h"
#include "db/RecordSet.h"
#include "treasury/RemUtil.h"

namespace db {
class Transaction;
}
class TContextoSesion;
struct TAjustesEmpresa;

class TDMCobCobro : public QObject {
    Q_OBJECT
public:
    explicit TDMCobCobro(TContextoSesion& sesion, QObject* parent = nullptr);
    ~TDMCobCobro() override;

    const TAjustesEmpresa& Empresa() const;
    TContextoSesion& Sesion() const { return *sesion_; }
    QDate Hoy;   // today for the defaults; an invalid date is the clock's

    // ---- datasets (the window binds them directly) ----
    db::RecordSet& Cobro() { return cobro_; }            // the movement (ibqryCobro)
    db::RecordSet& CobVtos() { return vtos_; }           // its due items, cached (ibqryCobVtos)
    db::RecordSet& CobVtosLoc() { return pendientes_; }  // open due items (ibqryCobVtosLoc)
    db::RecordSet& CliBancos() { return bancos_; }       // counterparty banks (ibqryCliBancos)

    // The transaction the movement is read and saved in: the module's own read-committed one,
    // or the caller's after FijaTransaccion.
    db::Transaction& Transaccion();
    // Works inside the caller's transaction from now on; GuardarCobro then neither starts,
    // commits nor rolls it back. nullptr goes back to the module's own.
    void FijaTransaccion(db::Transaction* transaccion);
    bool TransaccionPropia() const { return externa_ == nullptr; }

    // ---- opening ----
    // Appends a new movement with its defaults and a code drawn from GEN_COBRO.
    void NuevoCobro();
    // Opens a movement of the current company (browse); false when it does not exist.
    bool AbreCobro(int codigo);
    // Puts the open movement in edit (snapshot taken).
    void EditaCobro();
    // Cancels the edit and the cached due items; rolls back the own transaction.
    void CancelaCobro();
    // Unsaved changes to the movement or its due items.
    bool Modificado() const;
    bool Contabilizado() const;   // ASIENTO set
    bool Editando() const;        // movement in edit or insert

    // ---- saving ----
    // Saves the movement and its due items (checks first: the four "Debe indicar..." warnings,
    // the question when the due items do not add up to the amount); locks the due dates it
    // pays and refuses one another user is paying or that would be paid beyond its amount;
    // appends `ObservFactura` to every settled invoice; posts when `Contabilizar` or when the
    // company keeps posted documents in step and the posted data changed. True when written
    // (and committed in the own transaction). A refusal or failure leaves nothing written and
    // the movement in memory, except "any other error", which also cancels the edit.
    bool GuardarCobro(const QString& ObservFactura, bool Contabilizar);
    // Posts the movement as it stands in the edit buffer and writes the entries into it
    // (the caller saves). Errors show the posting warning and leave the entries as they were.
    void AsentarTesoreria();
    // Deletes a stored movement (its due items go with it) in the module's transaction;
    // a posted one is refused (db::Refused) with its message; database errors are thrown.
    void EliminarCobro(int codigo);

    // Posting to accounting, installed by the accounting side. Given the session and the
    // movement as it is being saved (its row values, its due items' rows) and the current
    // entries (0 = none), returns the entries made: year and number of up to two entries
    // (0 = none). Failures throw; their text is shown with the posting warning.
    struct TAsientos {
        int ejercicio1 = 0, asiento1 = 0, ejercicio2 = 0, asiento2 = 0;
    };
    using TAsientoTesoreria = std::function<TAsientos(TContextoSesion& sesion, const QVariantMap& cobro,
                                                      const QList<QVariantMap>& vencimientos, const TAsientos& actuales)>;
    static void InstalaAsientoTesoreria(TAsientoTesoreria asiento);
    static bool AsientoTesoreriaInstalado();

    // ---- due items ----
    // Appends a blank due item (the editor fills it).
    void NuevoVencimiento();
    // Appends and posts (cached) a given due item without showing anything.
    void NuevoVencimiento(const QString& VtoFacTipo, int VtoFacAno, const QString& VtoFacSerie, int VtoFacNumero,
                          int VtoCodigoVencimiento, Currency Importe, const QString& FacturaSContraparte,
                          const QDate& FechaServicio);
    // Deletes the current due item (cached); false when there is none.
    bool EliminaVencimiento();
    // Opens CobVtosLoc for the movement's counterparty with the current due item listed,
    // standing on it (a new blank one: on the first row).
    void PreparaPendientes();
    // Copies the current CobVtosLoc row into the due item being edited; IMPORTE := its pending amount.
    void SeleccionaPendiente();
    // Sum of the due items' amounts (the current item kept).
    Currency SumaVencimientos();

    // ---- invoice lookups (Algorithms of the batch API) ----
    // Due dates of an issued invoice (codigoVencimiento 0 = all), with FACANO, FACSERIE,
    // FACNUMERO, CODIGOVENCIMIENTO, FORMAPAGO, IMPORTE, VTOTEORICO, CLICODIGO, CLINIFCIF,
    // BANCOCLIENTE, TOTAL, BANCOCOBRO, FECHASERVICIO, CLIENTESUBCUENTA, FORMAPAGOMEDIOPAGO,
    // TOTALPAGADO (null when nothing paid), FECHALIMITECOBRO.
    QList<QVariantMap> InfoFactura(int ano, const QString& serie, int numero, int codigoVencimiento);
    // The same for a received invoice: FACRECANO, FACRECSERIE, FACRECNUMERO, CODIGOVENCIMIENTO,
    // FORMAPAGO, IMPORTE, VTOTEORICO, TIPOPROVEEDOR, ACREPROVCODIGO, TOTAL, CODIGOBANCO,
    // FACTURASCONTRAPARTE, CODIGOBANCOPROVEEDOR, FECHASERVICIO, CONTRAPARTETIPO, CONTRAPARTENIF,
    // CONTRAPARTESUBCUENTA, FORMAPAGOMEDIOPAGO, TOTALPAGADO (negative), FECHALIMITEPAGO.
    QList<QVariantMap> InfoFacRec(int ano, const QString& serie, int numero, int codigoVencimiento);
    // VTOTEORICO, VTOREAL, RECEPCIONDOC of one due date (empty map when not found).
    QVariantMap InfoVto(const QString& tipo, int ano, const QString& serie, int numero, int codigoVencimiento);
    // A payment instrument's row: CODIGO, NOMBRE, ASIENTOFECHA, CARTERA, FECHALIMITEVENCIMIENTO,
    // SUBCUENTACARTERACOBRO, SUBCUENTACARTERAPAGO (empty when unknown).
    QVariantMap MedioPago(const QVariant& codigo);
    // The counterparty's NIF (CLIACREPROVTRANS).
    QString NIFContraparte(const QString& tipo, const QVariant& codigo);

    // Appends a text to an invoice's observations in the movement's transaction (nothing for "COB").
    void AnadeObservacionFactura(const QString& tipo, int ano, const QString& serie, int numero, const QString& texto);

    // ---- plain rules (also used by the lists) ----
    // Check digits of a promissory note: both null unless the document code has 4 digits.
    static void DigitosPagare(const QVariant& codigoDoc, const QVariant& numero, QVariant& numeroDC, QVariant& codigoDocDC);
    static QString ImporteLetrasBarras(const QString& importeLetras);
    static QString PagareNumeroString(const QVariant& numero, const QVariant& dc);
    static QString NombreIBAN(const QString& nombre, const QString& iban);
    // Old observations + CR LF + new text, trimmed; null when nothing is left; at most 1024 of the new.
    static QVariant ObservacionesConTexto(const QVariant& anteriores, const QString& texto);

    // Raised during a save while the entry numbers are written back (the checks stay off).
    bool EscribiendoAsiento = false;

signals:
    // After a successful save or deletion, with the movement's code.
    void CobroGuardado(int codigo);
    void CobroEliminado(int codigo);

private:
    void configuraCobro();
    void configuraVencimientos();
    void configuraPendientes();
    void configuraBancos();
    void valoresNuevoCobro(db::RecordSet& c);
    void compruebaCobro();
    void bloqueaVencimientos(db::Transaction& t);
    bool clavesContablesCambiadas() const;
    void contabiliza(db::Transaction& t);
    TAsientos contabilizaMovimiento();
    void guardiaEjercicio(const QString& campo, const QVariant& nuevo);
    void recalculaDemoras();
    void leeDatosVencimiento(db::RecordSet& v);
    QList<QVariantMap> filas(const QString& sql, const QVariantMap& params);
    QVariant escalar(const QString& sql, const QVariantMap& params);
    void deshaceTransaccion();
    void reabreDetalles();

    TContextoSesion* sesion_;
    std::unique_ptr<db::Transaction> propia_;
    db::Transaction* externa_ = nullptr;
    db::RecordSet cobro_, vtos_, pendientes_, bancos_;
    QVariantMap instantanea_;
    bool recalculando_ = false;
};

// The name the movement window was promised under.
using TDMCobro = TDMCobCobro;
