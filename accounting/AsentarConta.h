#pragma once
// Posting of stored invoices and treasury movements with their write-back made safe, and
// TDMConta, the queries of what is still to post.
//
// A posting never leaves an entry without its document, nor a document posted twice: the intent
// (ASIENTOSENCURSO) is committed before the accounting library is called; the entry's code is
// written into the document in the transaction that deletes the intent; when that transaction
// fails, a new entry is undone; an intent left behind (the program died between the posting
// and the write-back) is repaired on the next run by finding the entry of the document in the
// accounting database and writing its code back, never by posting again.
#include <QDate>
#include <QString>
#include <QVariantMap>
#include <functional>
#include <memory>

#include "accounting/AsentarFacturas.h"
#include "base/Excepciones.h"
#include "core/Empresa.h"
#include "db/RecordSet.h"
#include "db/Transaction.h"

namespace db {
class Connection;
class Transaction;
}

// Entries of a posted document: year and code of up to two (0 = none); an invoice has one.
struct TAsientosDocumento {
    int ejercicio1 = 0, asiento1 = 0, ejercicio2 = 0, asiento2 = 0;
};

// The key of a posting's intent in ASIENTOSENCURSO and what its repair needs.
struct TIntentoAsiento {
    QString documento; // FAC, REC, PAG, MOV, COB or REM
    int ano = 0;       // 0 for a movement or a remittance
    QString serie;     // empty for a movement or a remittance
    int numero = 0;    // number of the invoice, code of the movement or remittance
    TFechaFiscal fechaAsiento = ffFactura, fechaFiscal = ffFactura;
    // Of an intent left behind: where its entry was posted.
    QString empresaContable;
    int ejercicio = 0;
};

// A document another run posted since this one read it: not posted again, and named in the run's
// report ("Otro usuario ha contabilizado ya la remesa con el asiento 57; ...").
class EYaContabilizado : public EVelmora {
public:
    using EVelmora::EVelmora;
};
// Its text: `nombre` as in TDocumentoAsiento ("la remesa"), `asiento` the entry it holds now.
QString TextoYaContabilizado(const QString& nombre, int asiento);

// How one document is posted, found in the accounting database and written back.
struct TDocumentoAsiento {
    QString tipo;               // entry kind kept with the intent
    QString nombre;             // "la factura", for the messages
    QString asientoEn;          // "el asiento de cobro en la factura" (default "el asiento en " + nombre)
    QString contabilizado;      // what a refusal of a document posted meanwhile names (default nombre)
    int ejercicio = 0;          // year of the (first) entry
    int previo = 0;             // entry being rewritten, 0 for a new one
    bool escribeFuera = false;  // the caller writes the entries in its own save
    bool sinEspera = false;     // no transaction waits for a locked row
    db::Transaction* enDocumento = nullptr; // the caller's transaction the write-back goes into (it commits)
    // The entry the stored document holds now (0 none), read in the transaction that commits the
    // intent: one other than `previo` was posted by another run since this one read it, and the
    // posting is refused with EYaContabilizado.
    std::function<int(db::Transaction&)> asientoGuardado;
    // Checks and writes what the intent needs, in the transaction that commits the intent.
    std::function<void(db::Transaction&)> prepara;
    std::function<TAsientosDocumento()> contabiliza;
    TAsientosDocumento parcial; // entries a failing posting left behind (set by contabiliza)
    std::function<TAsientosDocumento()> busca;
    std::function<void(db::Transaction&, const TAsientosDocumento&)> escribe;
    std::function<void(const TAsientosDocumento&)> anula; // undoes the new entries
    std::function<void()> interrupcion;                  // tests only: between the posting and the write-back
};

// The steps every posted document goes through: the intent committed first (a document with an
// intent is refused), the posting, the write-back with the intent's removal in one transaction,
// the undo of new entries when that fails; or, with `reparar`, the entries found written back and
// the intent dropped. Returns the entries. Throws EVelmora with the reason.
TAsientosDocumento AsientaDocumento(db::Connection& conexion, const TAjustesEmpresa& empresa, const TIntentoAsiento& intento,
                                    TDocumentoAsiento& documento, bool reparar);
// The company's intents left behind, oldest first.
QList<TIntentoAsiento> IntentosPendientes(db::Connection& conexion, int empresa);
// Loads a memory table of the given fields with the rows' values (by upper-case field name).
void CargaTablaMemoria(db::RecordSet& r, const QList<db::FieldDef>& campos, const QList<QVariantMap>& filas);
// The payment fact of a received invoice: a supplier's or carrier's, or a creditor's.
struct HechoPagoRecibida {
    bool EsAcreedor = false;
    TPagoFacProv Proveedor;
    TPagoFacAcre Acreedor;
    THechoContable* Hecho() { return EsAcreedor ? &Acreedor.Hecho : &Proveedor.Hecho; }
    double Fecha() const { return EsAcreedor ? Acreedor.Fecha : Proveedor.Fecha; }
};
// Builds it from the header fields (ANO, SERIE, NUMERO, FECHA, TOTAL, FACTURANUMERO,
// TIPOPROVEEDOR, ACREPROVCODIGO, FECHAPAGO), the issuer's sub-account, the company bank account's
// sub-account (empty: the bank code goes as text in Origen) and the supplier code offset
// (CONTAPRIMERASUBCTA400PROV). Null for an issuer kind that is not posted.
std::unique_ptr<HechoPagoRecibida> ConstruyePagoRecibida(const QVariantMap& factura, const QString& subcuentaEmisor,
                                                         const QString& subcuentaBanco, int primeraSubcta400Prov);

// The number the clerk reads of a received invoice's entry: its ASIENTO holds the entry's code,
// which the accounting translates for the year of the entry's date (the company's setting), else
// of the invoice. 0 when the invoice has no entry or the accounting does not know it.
int NumeroAsientoFacturaRecibida(const TAjustesEmpresa& empresa, const db::RecordSet& factura);

class TAsentadorFacturas {
public:
    TAsentadorFacturas(db::Connection& conexion, const TAjustesEmpresa& empresa);

    // Posts the stored issued invoice (rewriting its entry when it has one) and writes the
    // entry's code into it; returns the code. Throws EVelmora with the reason.
    // With `soloNueva` (a batch run over the invoices without entry) one posted meanwhile is
    // refused (EYaContabilizado) instead of having its entry rewritten.
    int AsientaEmitida(int ano, const QString& serie, int numero, TFechaFiscal fechaFiscal, bool soloNueva = false);
    // The same for a received invoice; 0 when its issuer kind is not posted.
    int AsientaRecibida(int ano, const QString& serie, int numero, TFechaFiscal fechaAsiento, TFechaFiscal fechaFiscal,
                        bool soloNueva = false);
    // Posts the stored treasury movement (rewriting the entries it has) and writes its entries
    // into COBRO; returns them. Throws EVelmora with the reason. With `soloNueva` (a batch run
    // over the movements without entry) one posted meanwhile is refused (EYaContabilizado).
    TAsientosDocumento AsientaMovimiento(int codigo, bool soloNueva = false);
    // The movement window's posting of the movement as it is being edited (COBRO columns with
    // the instrument's INSASIENTOFECHA, INSCARTERA, SUBCUENTACARTERACOBRO, SUBCUENTACARTERAPAGO
    // and BANCOSUBCUENTA) with its due items. The window's save writes the entries; the intent
    // stays until the next repair finds them written (or writes them itself).
    TAsientosDocumento ContabilizaMovimiento(const QVariantMap& cobro, const QList<QVariantMap>& vencimientos,
                                             const TAsientosDocumento& actuales);
    // Posts the payment of a received invoice (FECHAPAGO, CODIGOBANCO, TOTAL; the year of the
    // payment date) and writes ASIENTOPAGO and ASIENTOPAGOEJERCICIO; returns the code, 0 when its
    // issuer kind is not posted. An invoice with a payment entry is refused ("La factura ya tiene
    // un asiento de pago."). `valores` replaces the stored header fields (the window's record);
    // with `documento` the code is written, and the intent dropped, in that transaction, which
    // the caller commits with the invoice (a rollback leaves the intent for the repair).
    int AsientaPagoRecibida(int ano, const QString& serie, int numero, const QVariantMap& valores = {},
                            db::Transaction* documento = nullptr);
    // Finishes every posting of the company left between the library and the write-back
    // (invoices, payments, movements, invoice collections and remittances); returns how many
    // documents got their entry's code, and lists their intents in `hechos`. A failure is thrown.
    int ReparaPendientes(QList<TIntentoAsiento>* hechos = nullptr);
    // The company's documents without entry (issued and received invoices and their payments,
    // invoice collections, treasury movements, remittances) whose entry the accounting database
    // holds, found by the origin key its posting gave it: the entry's code written back. After the
    // transport database alone was restored from a copy, the entries posted since then are the
    // documents' again. Never posts. Returns how many documents got their code; the documents that
    // could not be looked up go to `fallos` ("Factura A/12:  " + reason). `paso` follows each one.
    int Reenlaza(QStringList& fallos, const std::function<void(int hecho, int total)>& paso = {});

    // Tests only: runs between the posting and the write-back (what it throws passes on with
    // nothing undone, as when the program dies there).
    static void EstableceInterrupcion(std::function<void()> interrupcion);

    // The rows the builders read: the issued invoice with its customer's VAT class, the
    // received invoice, its lines, the issuers and the expense types of the company.
    static QString SqlEmitida();
    static QString SqlRecibida();
    static QString SqlRecibidaLineas();
    static QString SqlEmisores();
    static QString SqlTiposGasto();
    // The stored movement with its instrument and bank sub-account, its due items, and the
    // look-ups of the invoices they settle (EMPRESA, EMPCLI and the builder's parameters).
    static QString SqlMovimiento();
    static QString SqlMovimientoVencimientos();
    static QString SqlInfoFactura();
    static QString SqlInfoFacRec();

private:
    struct Intento : TIntentoAsiento {
        // Of a payment: the window's header fields, and the transaction the code goes into.
        QVariantMap valores;
        db::Transaction* transaccion = nullptr;
        // A batch run's: a document posted meanwhile is refused, never rewritten.
        bool soloNueva = false;
    };
    using Documento = TDocumentoAsiento;
    // The entry of the document of an intent (left behind, or made up for a document without
    // entry) found and written back; true when a code was written.
    bool repara(const TIntentoAsiento& intento);
    int asienta(const Intento& intento, bool reparar);
    TAsientosDocumento asientaMovimiento(const Intento& intento, db::RecordSet& cobro, db::RecordSet& vencimientos,
                                         const TAsientosDocumento& actuales, bool escribeFuera, bool reparar);
    TAsientosDocumento asientaDocumento(const Intento& intento, Documento& documento, bool reparar);
    void abreRecibida(int ano, const QString& serie, int numero);
    void abreMovimiento(int codigo);
    // Closes the invoice's record sets and starts the read-only snapshot they read through.
    db::Transaction& lecturaNueva();

    db::Connection& conexion_;
    TAjustesEmpresa empresa_;
    // The invoice and its lines are read in one snapshot: another run's write-back of the same
    // invoice never takes a memo away from under the read.
    std::unique_ptr<db::Transaction> lectura_;
    db::RecordSet factura_, lineas_, emisores_, tiposGasto_;
    db::RecordSet cobro_, vencimientos_, infoFactura_, infoFacRec_;
};

// Filters of the invoices still to post (a date range applies only with its lower bound).
struct TFiltroConta {
    QDate FechaDesde, FechaHasta;
    QDate FechaOperacionDesde, FechaOperacionHasta;
    QDate RecepcionDesde, RecepcionHasta;
    QDate RegContableDesde, RegContableHasta;
    QString SerieDesde, SerieHasta = QStringLiteral("ZZ");
    int Ejercicio = 0;
    QString Periodo; // two characters; blank = any
    bool InformadaSII = false;
    QString TipoEmisor; // received: Proveedor, Acreedor, Transportista; empty = any
};

class TDMConta {
public:
    TDMConta(db::Connection& conexion, const TAjustesEmpresa& empresa);

    // Issued and received invoices of the company without entry, filtered, ordered by key.
    db::RecordSet& FacCli() { return facCli_; }
    db::RecordSet& FacRec() { return facRec_; }
    void AbreFacCli(const TFiltroConta& filtro);
    void AbreFacRec(const TFiltroConta& filtro);

    // Range of the pending issued invoices (null dates / empty series when there is none) and of
    // the received ones (invoice, reception and registration dates together).
    struct Rango {
        QDate MinFecha, MaxFecha;
        QString MinSerie, MaxSerie;
    };
    Rango RangoFacCli();
    Rango RangoFacRec();

    // Posts every row of the open query, one committed invoice at a time; a failing invoice is
    // reported through `error` ("Factura A/12:  " + reason for issued, "Factura 12:  " + reason
    // for received) and the run goes on. `paso` follows each invoice. Returns how many posted.
    int ContabilizaFacCli(TFechaFiscal fechaFiscal, const std::function<void(const QString&)>& error,
                          const std::function<void()>& paso = {});
    int ContabilizaFacRec(TFechaFiscal fechaAsiento, TFechaFiscal fechaFiscal,
                          const std::function<void(const QString&)>& error, const std::function<void()>& paso = {});

    // Treasury movements still to post: no entry, in no remittance, not cancelled, with the entry
    // date of their instrument's rule (FECHAASIENTO) in the range (any date when `desde` is
    // null), ordered by code.
    db::RecordSet& Cobros() { return cobros_; }
    void AbreCobros(const QDate& desde, const QDate& hasta);
    // Due dates of the movements without entry (null dates when there is none).
    Rango RangoCobros();
    // Posts every movement of the open query, one committed movement at a time; a failing one is
    // reported as "Cobro 12:  " + reason and the run goes on. Returns how many were posted.
    int ContabilizaCobros(const std::function<void(const QString&)>& error, const std::function<void()>& paso = {});

private:
    db::Connection& conexion_;
    TAjustesEmpresa empresa_;
    db::RecordSet facCli_, facRec_, cobros_;
};

// A posting run over the rows of `filas`: first the postings an earlier run left half-done are
// repaired (a failure is reported and the run goes on), then `asienta` posts the current row and
// says whether it made an entry; a failing row is reported as `etiqueta()` + ":  " + reason and
// the others go on, and so is one another run posted meanwhile (not one the repair just
// finished, `documento()` naming the row's intent key). `paso` follows each row. Returns how many
// entries were made.
int AsientaFilas(db::Connection& conexion, const TAjustesEmpresa& empresa, db::RecordSet& filas,
                 const std::function<bool()>& asienta, const std::function<QString()>& etiqueta,
                 const std::function<TIntentoAsiento()>& documento, const std::function<void(const QString&)>& error,
                 const std::function<void()>& paso);

// The posting of a saved issued invoice as the invoices data module asks for it: a deferred
// warning "Ha ocurrido un error generando el apunte de la factura:" + reason on failure, 0 then.
int AsentarFactura(db::Connection& conexion, const TAjustesEmpresa& empresa, int ano, const QString& serie, int numero);
// The posting of a treasury movement from its window (repair first, then ContabilizaMovimiento).
TAsientosDocumento AsentarMovimientoTesoreria(db::Connection& conexion, const TAjustesEmpresa& empresa, const QVariantMap& cobro,
                                              const QList<QVariantMap>& vencimientos, const TAsientosDocumento& actuales);
