/*
 * Keeps one delivery note or quotation in memory with its lines, numbers it, works out its totals,
 * saves or deletes it, and feeds the lists and searches. Both kinds share the code; a class
 * descriptor supplies tables and texts. Field hooks drive the editing: year or series give a
 * number, the number moves the lines' keys, the customer and articles fill in data, and posted
 * lines renew the totals. Edits stay cached until Guardar writes header and lines in one
 * transaction. Call Nuevo, or Abre and then Edita, before changing anything, and finish with
 * Guarda or Cancela.
 */
#include "sales/DModDocumentoVenta.h"

#include "base/Excepciones.h"
#include "base/UtilidadesImporteImpuestosTotales.h"
#include "base/UtilidadesFormato.h"
#include "base/UtilidadesRedondeo.h"
#include "base/UtilidadesTextos.h"
#include "core/ContextoSesion.h"
#include "core/Empresa.h"
#include "core/Mensajes.h"
#include "db/Error.h"
#include "db/Query.h"
#include "db/RenumberingInsert.h"
#include "db/SameValue.h"
#include "db/Transaction.h"
#include "db/RowConflict.h"
#include "sales/DModFacturasComun.h"
#include "base/Reloj.h"

using namespace facturas;

namespace {

const QString kLinea = QStringLiteral("CODIGOLINEA");
const QString kOrden = QStringLiteral("ORDEN");
const Currency kCien = Currency::fromInt(100);

// Filled by position, so a text inserted or moved here must match the order of the descriptor's
// fields, and the same change is needed in the quotation's descriptor below.
const TClaseDocumentoVenta kAlbaran{
    TTipoDocumentoVenta::Albaran, QStringLiteral("ALBARANES"), QStringLiteral("ALBARANESLINEAS"),
    QStringLiteral("albarán"), QStringLiteral("Albarán"),
    QStringLiteral("El número de albarán ha sido modificado porque otro usuario lo ha utilizado."),
    QStringLiteral("En estos momentos existe un proceso de albaranes masivo que impide crear nuevos.\r\n"
                   "Vuelva a intentarlo más tarde."),
    QStringLiteral("El número de albarán no debe estar en blanco."),
    QStringLiteral("El número de albarán indicado ya está siendo utilizado."),
    QStringLiteral("Al modificar el número de albarán se han guardado el resto de cambios realizados en él.")};

const TClaseDocumentoVenta kPresupuesto{
    TTipoDocumentoVenta::Presupuesto, QStringLiteral("PRESUPUESTOS"), QStringLiteral("PRESUPUESTOSLINEAS"),
    QStringLiteral("presupuesto"), QStringLiteral("Presupuesto"),
    QStringLiteral("El número de presupuesto ha sido modificado porque otro usuario lo ha utilizado."),
    QStringLiteral("En estos momentos existe algún proceso o problema que impide guardar presupuestos."),
    QStringLiteral("El número de presupuesto no debe estar en blanco."),
    QStringLiteral("El número de presupuesto indicado ya está siendo utilizado."),
    QStringLiteral("Al modificar el número de la presupuesto se han guardado el resto de cambios realizados en ella.")};

// A value as money: null is 0, doubles through their decimal text.
Currency importeDe(const QVariant& v)
{
    // The Currency test comes before the conversion so that an exact amount never passes through a
    // double. Other values are written with four decimals first: 0.30000000000000004 becomes
    // "0.3000". Text that is no number ends as 0.
    if (nulo(v)) return {};
    if (v.canConvert<Currency>() && v.userType() == qMetaTypeId<Currency>()) return v.value<Currency>();
    return Currency::parse(QString::number(v.toDouble(), 'f', 4).toStdString()).value_or(Currency());
}

// Cuts a text to a column's width and returns it as a QVariant, so that it can be compared with a
// stored value and written as it is.
QVariant texto(const QString& s, int ancho)
{
    return s.left(ancho);
}

} // namespace

// Returns a reference to one of two constants that live as long as the program, so callers may
// keep its address, as the constructor does. Whatever is not a delivery note gets the quotation's
// descriptor.
const TClaseDocumentoVenta& TClaseDocumentoVenta::De(TTipoDocumentoVenta tipo)
{
    return tipo == TTipoDocumentoVenta::Albaran ? kAlbaran : kPresupuesto;
}

// The number is padded to four digits and never cut: series A, year 2024 and number 7 end in
// "A-2024-0007.pdf", while number 12345 keeps its five digits.
QString NombreFicheroDocumentoVenta(TTipoDocumentoVenta tipo, const QString& serie, int ano, int numero)
{
    return TClaseDocumentoVenta::De(tipo).nombreFichero + QLatin1Char(' ') + serie + QLatin1Char('-') + QString::number(ano)
        + QLatin1Char('-') + QStringLiteral("%1").arg(numero, 4, 10, QLatin1Char('0')) + QStringLiteral(".pdf");
}

TDMDocumentoVenta::TDMDocumentoVenta(TContextoSesion& sesion, TTipoDocumentoVenta tipo, QObject* parent)
    : QObject(parent), sesion_(&sesion), clase_(&TClaseDocumentoVenta::De(tipo))
{
    // No wait: a document another user holds is refused at once instead of blocking the window.
    db::TransactionOptions opciones{db::Isolation::ReadCommitted, false};
    opciones.wait = false;
    // Only created here; transaccion() starts it at the first query that needs it.
    transaccion_ = std::make_unique<db::Transaction>(sesion.Conexion(), opciones);
    configuraDocumento();
    configuraLineas();
    configuraLista();
}

// The record sets are closed before the transaction goes, and whatever was not saved is rolled
// back.
TDMDocumentoVenta::~TDMDocumentoVenta()
{
    for (db::RecordSet* r : {&lineas_, &documento_, &lista_, &busqueda_}) r->close();
    if (transaccion_->isActive()) transaccion_->rollback();
}

const TAjustesEmpresa& TDMDocumentoVenta::Empresa() const
{
    return sesion_->Empresa();
}

// Asking for the transaction from outside also starts it if none is running.
db::Transaction& TDMDocumentoVenta::Transaccion()
{
    return transaccion();
}

// Starts the transaction on demand. After a commit or rollback the next query simply opens a new
// one, so callers must come here each time instead of assuming that an earlier one is still
// active.
db::Transaction& TDMDocumentoVenta::transaccion()
{
    if (!transaccion_->isActive()) transaccion_->start();
    return *transaccion_;
}

// Undoes the database side only. The rows edited in memory are left alone, which
// ControlaKeyViolation relies on to save the same document again under another number.
void TDMDocumentoVenta::deshaceTransaccion()
{
    if (transaccion_->isActive()) transaccion_->rollback();
}

// Runs a query in the document's transaction and returns the first column of its first row. No row
// gives a null QVariant, the same as a null column, so callers cannot tell the two apart.
QVariant TDMDocumentoVenta::escalar(const QString& sql, const QVariantMap& params)
{
    db::Query q(transaccion(), sql);
    for (auto it = params.begin(); it != params.end(); ++it) q.bindVariant(it.key(), it.value());
    q.execute();
    const QVariant v = q.next() ? q.field(0).asVariant() : QVariant();
    q.close();
    return v;
}

// ---------------------------------------------------------------- datasets

void TDMDocumentoVenta::configuraDocumento()
{
    documento_.setSelectSql(QStringLiteral("SELECT * FROM %1 WHERE EMPRESA = :EMPRESA AND ANO = :ANO AND SERIE = :SERIE "
                                           "AND NUMERO = :NUMERO").arg(clase_->tabla));
    documento_.setUpdateTable(clase_->tabla, {kEmpresa, kAno, kSerie, kNumero});
    db::checkWholeRecord(documento_);
    // Changes wait in memory until Guardar or Elimina apply them, which lets header and lines be
    // written together or not at all.
    documento_.setCachedUpdates(true);
    documento_.setFetchBatch(0);
    documento_.onNewRecord([this](db::RecordSet& d) { valoresNuevo(d); });
    // Start of a chain: numera() sets NUMERO, whose validation below checks that it is free and
    // whose change hook moves the lines to the new key.
    documento_.onChange(kAno, [this](db::RecordSet&) { numera(); });
    documento_.onChange(kSerie, [this](db::RecordSet&) { numera(); });
    documento_.onValidate(kNumero, [this](db::RecordSet&, const QVariant& v) { compruebaNumero(v); });
    documento_.onChange(kNumero, [this](db::RecordSet&) { rekey(); });
    documento_.onChange(QStringLiteral("FECHA"), [this](db::RecordSet&) { fechaCambiada(); });
    documento_.onChange(QStringLiteral("CLICODIGO"), [this](db::RecordSet&) { clienteCambiado(); });
    // A discount set while the header is not being edited must not start a recalculation, because
    // RecalculaTotales would open and post an edit of its own.
    documento_.onChange(QStringLiteral("DESCUENTO"), [this](db::RecordSet& d) {
        if (d.state() != db::RecordSet::State::Browse) RecalculaTotales();
    });
    for (const char* campo : {"RE", "IRPF"})
        documento_.onChange(QString::fromLatin1(campo), [this](db::RecordSet&) { RecalculaTotales(); });
}

// Sets up the lines: their query, their key, the defaults of a new line and the hooks that price
// it.
void TDMDocumentoVenta::configuraLineas()
{
    lineas_.setSelectSql(QStringLiteral("SELECT * FROM %1 WHERE EMPRESA = :EMPRESA AND ANO = :ANO AND SERIE = :SERIE "
                                        "AND NUMERO = :NUMERO ORDER BY ORDEN, CODIGOLINEA").arg(clase_->tablaLineas));
    // The key holds CODIGOLINEA and not ORDEN, so ReordenaLineas can change the place of a line
    // without changing its identity.
    lineas_.setUpdateTable(clase_->tablaLineas, {kEmpresa, kAno, kSerie, kNumero, kLinea});
    lineas_.setCachedUpdates(true);
    lineas_.setFetchBatch(0);
    lineas_.onNewRecord([this](db::RecordSet& l) {
        l.setValue(kEmpresa, sesion_->EmpresaCodigo());
        for (const QString& c : {kAno, kSerie, kNumero}) l.setValue(c, documento_.value(c));
        // The larger of counter and highest code plus one, so that a code is not given twice
        // during an edit. With codes 1 to 3 a new line takes 4 and the counter goes to 5; if that
        // line is deleted, the next one takes 5, not 4 again.
        CodigoLinea = std::max(CodigoLinea, siguienteCodigoLinea());
        l.setValue(kLinea, CodigoLinea);
        l.setValue(QStringLiteral("IMPRIMIBLE"), 1);
        // New lines go last, whatever order the others were moved to.
        int orden = 0;
        const int cOrden = l.fieldIndex(kOrden);
        for (int i = 0; i < l.rowCount(); ++i)
            if (i != l.currentRow()) orden = std::max(orden, l.valueAt(i, cOrden).toInt());
        l.setValue(kOrden, orden + 1);
        l.setValue(QStringLiteral("UNIDADES"), dinero(Currency::fromInt(1)));
        l.setValue(QStringLiteral("DESCUENTO"), dinero(Currency()));
        l.setValue(QStringLiteral("SUPLIDO"), 0);
        ++CodigoLinea;
        // The customer's VAT rate wins when one is known; otherwise the company's applies. A rate
        // of 0 is not null and therefore counts as the customer's own.
        l.setValue(QStringLiteral("TIPOIVA"), nulo(tipoIvaCliente_) ? dinero(Empresa().TipoIVA) : dinero(importeDe(tipoIvaCliente_)));
    });
    for (const char* campo : {"UNIDADES", "PRECIO", "DESCUENTO"})
        lineas_.onChange(QString::fromLatin1(campo), [this](db::RecordSet& l) { RecalculaLinea(l); });
    // These three hooks lead into one another: a reference or barcode finds the article code, and
    // the article code brings concept, price and reference.
    lineas_.onChange(QStringLiteral("ARTCODIGO"), [this](db::RecordSet&) { articuloCambiado(); });
    lineas_.onChange(QStringLiteral("REFERENCIA"), [this](db::RecordSet&) { referenciaCambiada(); });
    lineas_.onChange(QStringLiteral("BARCODE"), [this](db::RecordSet&) { barcodeCambiado(); });
    // Totals follow each posted line. Code that posts many lines without touching amounts switches
    // this off with PostHooksOff.
    lineas_.onAfterPost([this](db::RecordSet&) { RecalculaTotales(); });
}

void TDMDocumentoVenta::configuraLista()
{
    // Every bound: the year is a parameter, never part of the text.
    // Quotations also bring the concepts of their lines, in order, one blank line apart.
    const QString conceptos = EsAlbaran() ? QString() : QStringLiteral(
        ", (SELECT CAST(SUBSTRING(LIST(X.CONCEPTO, ASCII_CHAR(13) || ASCII_CHAR(10) || ASCII_CHAR(13) || ASCII_CHAR(10)) "
        "FROM 1 FOR 4096) AS VARCHAR(4096)) FROM (SELECT L.CONCEPTO FROM PRESUPUESTOSLINEAS L WHERE L.EMPRESA = D.EMPRESA "
        "AND L.ANO = D.ANO AND L.SERIE = D.SERIE AND L.NUMERO = D.NUMERO ORDER BY L.ORDEN, L.CODIGOLINEA) X) AS LINEASCONCEPTOS");
    // A null or zero year lists every year; the casts give the parameter a type even when it is
    // null. Customers are joined under their own company parameter, which may differ from that of
    // the documents. Both markers are replaced in a single arg() call, so the text inserted for
    // the concepts is not searched for markers again.
    lista_.setSelectSql(QStringLiteral(
        "SELECT D.*, D.BASE1 AS BASE, C.RAZONSOCIAL AS NOMBREPROCEDENCIA%2 FROM %1 D "
        "LEFT JOIN CLIENTES C ON C.EMPRESA = :CLIENTESEMPRESA AND C.CODIGO = D.PROCEDENCIA "
        "WHERE D.EMPRESA = :EMPRESA AND (CAST(:ANO AS INTEGER) IS NULL OR CAST(:ANO AS INTEGER) = 0 OR D.ANO = :ANO) "
        "ORDER BY D.ANO, D.SERIE, D.NUMERO").arg(clase_->tabla, conceptos));
    lista_.setFetchBatch(0);
    // Amounts with thousands separators and the company's decimals; the date without time.
    const auto importe = [this](const db::RecordSet&, const QVariant& v) {
        return nulo(v) ? QString() : FormateaImporte(importeDe(v), Empresa().DecMostrar);
    };
    for (const char* campo : {"SUBTOTAL", "BASEIMPONIBLE", "IVATOTAL", "RETOTAL", "IRPFTOTAL", "TOTALSUPLIDO", "TOTAL", "BASE"}) {
        lista_.onGetText(QString::fromLatin1(campo), importe);
        documento_.onGetText(QString::fromLatin1(campo), importe);
    }
    // The four numbered VAT bands, SUBTOTAL1 to TIPOIVA4, the same fields that RecalculaTotales
    // fills.
    for (int n = 1; n <= 4; ++n)
        for (const char* campo : {"SUBTOTAL", "BASE", "IVA", "RE", "TIPOIVA"}) {
            lista_.onGetText(QString::fromLatin1(campo) + QString::number(n), importe);
            documento_.onGetText(QString::fromLatin1(campo) + QString::number(n), importe);
        }
    for (const char* campo : {"UNIDADES", "PRECIO", "SUBTOTAL", "DESCUENTO", "DESCUENTOIMPORTE", "IMPORTE", "TIPOIVA"})
        lineas_.onGetText(QString::fromLatin1(campo), importe);
    lista_.onGetText(QStringLiteral("FECHA"), [](const db::RecordSet&, const QVariant& v) {
        return nulo(v) ? QString() : v.toDateTime().date().toString(QStringLiteral("dd/MM/yyyy"));
    });
}

// ---------------------------------------------------------------- opening

int TDMDocumentoVenta::siguienteCodigoLinea() const
{
    // One more than the highest code in the document, whatever order the lines are in.
    int ultima = 0;
    // Without open lines, or with none, the first code is 1. Gaps are not filled: codes 1, 2 and 7
    // give 8.
    if (!lineas_.isOpen()) return 1;
    const int c = lineas_.fieldIndex(kLinea);
    for (int i = 0; i < lineas_.rowCount(); ++i) ultima = std::max(ultima, lineas_.valueAt(i, c).toInt());
    return ultima + 1;
}

// Common opening of Nuevo and Abre. It drops pending edits and the old transaction first, then
// sets the same key on both sets and reads them in a new transaction. Anything unsaved in the
// previous document is lost.
void TDMDocumentoVenta::abre(const QVariant& ano, const QVariant& serie, const QVariant& numero)
{
    for (db::RecordSet* r : {&lineas_, &documento_}) {
        if (r->isOpen() && r->state() != db::RecordSet::State::Browse) r->cancel();
        r->cancelUpdates();
    }
    deshaceTransaccion();
    // Null keys match no row in SQL, so Nuevo passes nulls to get both sets open and empty.
    const QVariantMap claves{{kEmpresa, sesion_->EmpresaCodigo()}, {kAno, ano}, {kSerie, serie}, {kNumero, numero}};
    for (auto it = claves.begin(); it != claves.end(); ++it) {
        documento_.setParam(it.key(), it.value());
        lineas_.setParam(it.key(), it.value());
    }
    documento_.open(transaccion());
    lineas_.open(transaccion());
    // Forgotten here so that the previous document's customer does not lend its rate to lines of
    // this one; Edita and clienteCambiado read it again.
    tipoIvaCliente_ = QVariant();
}

// Defaults of a new header, run when a row is appended.
void TDMDocumentoVenta::valoresNuevo(db::RecordSet& d)
{
    const TAjustesEmpresa& e = Empresa();
    const QDate hoy = reloj::hoy();
    d.setValue(kEmpresa, e.EmpresaCodigo);
    // The year goes in before the date: fechaCambiada stops when both agree, so a new delivery
    // note raises no question about its year.
    d.setValue(kAno, hoy.year());
    // Only the first two characters of the configured series are used.
    d.setValue(kSerie, EsAlbaran() ? e.EmpresaSerieAlbaran.left(2) : e.EmpresaSeriePresupuesto.left(2));
    d.setValue(QStringLiteral("FECHA"), QDateTime(hoy, QTime(0, 0)));
    if (EsAlbaran()) d.setValue(QStringLiteral("FECHAENTRADA"), hoy);
    d.setValue(QStringLiteral("DESCUENTO"), dinero(Currency()));
    d.setValue(QStringLiteral("RE"), dinero(Currency()));
    d.setValue(QStringLiteral("IRPF"), dinero(e.EmpresaIRPF));
    CodigoLinea = 1;
    // Only quotations take the main bank account and the default remarks, and each only when the
    // company has one set.
    if (!EsAlbaran()) {
        if (e.EmpresaBancoPrincipal > 0) d.setValue(QStringLiteral("CUENTABANCO"), e.EmpresaBancoPrincipal);
        if (!e.EmpresaObservacionesPresupuesto.isEmpty())
            d.setValue(QStringLiteral("OBSERVACIONES"), e.EmpresaObservacionesPresupuesto);
    }
}

// Leaves a new header in edit state, numbered and with its totals filled. Nothing reaches the
// database until Guarda.
void TDMDocumentoVenta::Nuevo()
{
    abre(QVariant(), QVariant(), QVariant());
    // Zero and empty mean that no stored key exists yet; Edita and Guardar replace them with the
    // real one.
    NumeroOrig = 0;
    SerieOrig.clear();
    insertando_ = true;
    documento_.append();
    // numera() does nothing until year and series are both present, so the number is asked for
    // here if the defaults did not bring one.
    if (documento_.isNull(kNumero)) numera();
    RecalculaTotales();
    // A quotation can start with a line holding the company's standard text. Posting it renews the
    // totals through the lines' hook.
    if (!EsAlbaran() && !Empresa().EmpresaPresupuestoLinea.isEmpty()) {
        NuevaLinea();
        lineas_.setValue(QStringLiteral("CONCEPTO"), Empresa().EmpresaPresupuestoLinea);
        lineas_.post();
    }
}

// Loads a document for reading and returns false if it does not exist. To change it, call Edita
// afterwards.
bool TDMDocumentoVenta::Abre(int ano, const QString& serie, int numero)
{
    insertando_ = false;
    abre(ano, serie, numero);
    return !documento_.isEmpty();
}

// True only for a loaded delivery note with an invoice number; null and 0 both count as not
// invoiced. Quotations always answer false.
bool TDMDocumentoVenta::Facturado() const
{
    return EsAlbaran() && documento_.isOpen() && !documento_.isEmpty() && documento_.value(QStringLiteral("FACTURANUMERO")).toInt() != 0;
}

// Puts the loaded document into edit state. Does nothing without a document and throws for an
// invoiced delivery note, before any state is changed.
void TDMDocumentoVenta::Edita()
{
    if (documento_.isEmpty()) return;
    if (Facturado())
        throw db::Refused(QStringLiteral("El albarán %1 está facturado y no puede modificarse.").arg(CodigoCompleto()));
    documento_.edit();
    // The key as stored, kept because the user may change it. compruebaNumero uses it to recognise
    // the document's own number, and Guardar to find the row that is still under the old key.
    NumeroOrig = int(documento_.asInt(kNumero));
    SerieOrig = documento_.asString(kSerie);
    CodigoLinea = siguienteCodigoLinea();
    // The holder data stay as stored; only the customer's VAT rate is taken for new lines.
    tipoIvaCliente_ = QVariant();
    if (!documento_.isNull(QStringLiteral("CLICODIGO")))
        tipoIvaCliente_ = escalar(QStringLiteral("SELECT TIPOIVA FROM CLIENTES WHERE EMPRESA = :E AND CODIGO = :C"),
                                  {{"E", sesion_->EmpresaClientesEmpresa()}, {"C", documento_.value(QStringLiteral("CLICODIGO"))}});
    emit CambiaCliente();
}

// Gives up the current edit: open rows and cached changes first, then the transaction. It can also
// be called when nothing is being edited.
void TDMDocumentoVenta::Cancela()
{
    for (db::RecordSet* r : {&lineas_, &documento_}) {
        if (r->isOpen() && r->state() != db::RecordSet::State::Browse) r->cancel();
        r->cancelUpdates();
    }
    deshaceTransaccion();
    insertando_ = false;
}

// Deletes a document with its lines in one transaction. One that does not exist is passed over in
// silence; an invoiced delivery note is refused with an exception.
void TDMDocumentoVenta::Elimina(int ano, const QString& serie, int numero)
{
    if (!Abre(ano, serie, numero)) return;
    if (Facturado()) {
        // Taken before Cancela so that the message does not depend on what is left in the record
        // sets.
        const QString codigo = CodigoCompleto();
        Cancela();
        throw db::Refused(QStringLiteral("El albarán %1 está facturado y no puede eliminarse.").arg(codigo));
    }
    try {
        {
            // Rules are off while the lines go; otherwise removing them would set off
            // recalculations for a document about to disappear.
            db::RecordSet::HooksOff sinReglas(lineas_);
            while (!lineas_.isEmpty()) lineas_.remove();
        }
        {
            db::RecordSet::HooksOff sinReglas(documento_);
            documento_.remove();
        }
        db::Transaction& t = transaccion();
        // Lines go before their header, so no line is ever left without its parent, not even
        // inside the transaction.
        lineas_.applyDeletes(t);
        documento_.applyDeletes(t);
        t.commit();
        // The cached changes are marked as done only after the commit. On any failure the handler
        // below rolls back, drops them and passes the error on.
        for (db::RecordSet* r : {&documento_, &lineas_}) r->commitUpdates();
    } catch (...) {
        Cancela();
        throw;
    }
}

// ---------------------------------------------------------------- numbering

int TDMDocumentoVenta::SiguienteNumero()
{
    const QVariant m = escalar(QStringLiteral("SELECT MAX(NUMERO) FROM %1 WHERE EMPRESA = :E AND ANO = :A AND SERIE = :S").arg(clase_->tabla),
                               {{"E", sesion_->EmpresaCodigo()}, {"A", documento_.value(kAno)}, {"S", documento_.value(kSerie)}});
    return nulo(m) ? 1 : m.toInt() + 1;
}

// Gives the header the next number of its year and series. It waits until both are filled, and
// stays out of the way while ControlaKeyViolation assigns the number itself.
void TDMDocumentoVenta::numera()
{
    if (documento_.isNull(kAno) || documento_.isNull(kSerie) || ControlandoClaveDuplicada) return;
    if (!EsAlbaran() && documento_.state() == db::RecordSet::State::Edit
        && db::sameValue(documento_.value(kAno), documento_.oldValue(kAno))
        && db::sameValue(documento_.value(kSerie), documento_.oldValue(kSerie)))
        return;   // a quotation keeps its number while year and series are those stored
    // Moving number 12 from series A to a series B whose highest is 11 gives 12 again. NUMERO then
    // does not change and its hook has nothing to react to, so rekey() is called directly.
    const int numero = SiguienteNumero();
    // The same number in another series or year: the key moved all the same.
    if (!documento_.isNull(kNumero) && documento_.asInt(kNumero) == numero) rekey();
    else documento_.setValue(kNumero, numero);
}

// Refuses a blank or used number by throwing, after telling the user why; the exception therefore
// carries no text. Values that arrive outside an edit are not checked.
void TDMDocumentoVenta::compruebaNumero(const QVariant& nuevo)
{
    if (documento_.state() == db::RecordSet::State::Browse) return;
    if (nulo(nuevo) || nuevo.toString().trimmed().isEmpty()) {
        MensajeAviso(clase_->avisoNumeroBlanco);
        throw db::Refused();
    }
    const int usados = escalar(QStringLiteral("SELECT COUNT(NUMERO) FROM %1 WHERE EMPRESA = :E AND ANO = :A AND SERIE = :S "
                                              "AND NUMERO = :N").arg(clase_->tabla),
                               {{"E", sesion_->EmpresaCodigo()}, {"A", documento_.value(kAno)}, {"S", documento_.value(kSerie)},
                                {"N", nuevo}}).toInt();
    // A stored document finds itself in the count. Editing number 7, a 7 is counted once and
    // accepted as its own, while an 8 that belongs to another document is also counted once but
    // refused. A new document has no row of its own, so one hit is enough to refuse.
    const bool propio = documento_.state() == db::RecordSet::State::Edit && nuevo.toInt() == NumeroOrig
        && documento_.asString(kSerie) == SerieOrig;
    if (usados > 1 || (usados == 1 && !propio)) {
        MensajeAviso(clase_->avisoNumeroUsado);
        throw db::Refused();
    }
}

// Copies year, series and number from the header to each line in memory. Used by rekey and, with
// the hooks' path closed, directly by ControlaKeyViolation.
void TDMDocumentoVenta::cambiaClaveLineas()
{
    if (!lineas_.isOpen()) return;
    // The loop walks through the rows, so the current one is kept for the user. The totals hook
    // must be off before the first post: a new key changes no amount.
    MantieneFila fila(lineas_);
    db::RecordSet::PostHooksOff sinTotales(lineas_);
    if (lineas_.state() != db::RecordSet::State::Browse) lineas_.post();
    for (int i = 0; i < lineas_.rowCount(); ++i) {
        lineas_.moveTo(i);
        // Lines that already have the right key are not touched, so they do not become pending
        // updates.
        bool cambia = false;
        for (const QString& c : {kAno, kSerie, kNumero})
            if (!db::sameValue(lineas_.value(c), documento_.value(c))) cambia = true;
        if (!cambia) continue;
        lineas_.edit();
        for (const QString& c : {kAno, kSerie, kNumero}) lineas_.setValue(c, documento_.value(c));
        lineas_.post();
    }
}

void TDMDocumentoVenta::rekey()
{
    // The lines follow the header's key in memory; everything is written together on saving.
    if (RenumerandoDocumento || ControlandoClaveDuplicada) return;
    // Held until the method ends, so that a nested call returns at once and fechaCambiada ignores
    // changes made meanwhile. CambiaClave is only emitted when there are lines.
    Bandera b(RenumerandoDocumento);
    if (lineas_.isOpen() && lineas_.rowCount() > 0) {
        cambiaClaveLineas();
        emit CambiaClave(int(documento_.asInt(kNumero)));
    }
}

// Brings the document's year into line with its date. Quotations follow without asking; for a
// delivery note the user decides, and on refusal the date stays and year and number are kept.
void TDMDocumentoVenta::fechaCambiada()
{
    if (RenumerandoDocumento || documento_.isNull(QStringLiteral("FECHA"))) return;
    const int ano = documento_.value(QStringLiteral("FECHA")).toDateTime().date().year();
    if (ano <= 1 || ano == documento_.asInt(kAno)) return;
    if (EsAlbaran()
        && !MensajePregunta(QStringLiteral("El año del albarán no coincide con el año de la fecha introducida.\r\n"
                                           "¿Desea cambiar el año del albarán y por lo tanto el número asignado?"), 2, true))
        return;
    // Setting the year also numbers the document again. Number 15 of 2024 dated 3 January 2025
    // becomes number 4 of 2025 if 3 is the highest there, and its lines follow.
    documento_.setValue(kAno, ano);
}

// ---------------------------------------------------------------- customer and articles

void TDMDocumentoVenta::clienteCambiado()
{
    if (CambiandoCliente) return;
    Bandera b(CambiandoCliente);
    const QVariant codigo = documento_.value(QStringLiteral("CLICODIGO"));
    tipoIvaCliente_ = QVariant();
    // A null or zero code means no customer: the rate is forgotten, but the holder data already on
    // the document stay.
    if (!nulo(codigo) && codigo.toInt() != 0) {
        db::Query q(transaccion(), QStringLiteral(
            "SELECT NIF, RAZONSOCIAL, TIPOVIA, DIRECCION, NUMERO, ESCALERA, PUERTA, CODPOSTAL, LOCALIDAD, PROVINCIA, PAIS, "
            "TIPORE, TIPOIVA FROM CLIENTES WHERE EMPRESA = :E AND CODIGO = :C"));
        q.bind(QStringLiteral("E"), sesion_->EmpresaClientesEmpresa()).bindVariant(QStringLiteral("C"), codigo);
        q.execute();
        if (q.next()) {
            auto t = [&](int i) { return q.field(i).asString(); };
            // Read out before the query is closed. The order matters: places 0 to 6 pair with the
            // field names and widths below, 7 is the surcharge and 8 the VAT rate.
            const QVariantList valores{t(0), t(1), ComponeDireccion(t(2), t(3), t(4), t(5), t(6)), t(7), t(8), t(9), t(10),
                                       dinero(importeDe(q.field(11).asVariant())), q.field(12).asVariant()};
            q.close();
            tipoIvaCliente_ = valores[8];
            if (documento_.state() != db::RecordSet::State::Browse) {
                const QStringList campos{"CLINIFCIF", "CLIRAZONSOCIAL", "CLIDIRECCION", "CLICODIGOPOSTAL", "CLILOCALIDAD",
                                         "CLIPROVINCIA", "CLIPAIS"};
                const QList<int> anchos{12, 150, 150, 10, 50, 50, 150};
                // Texts are cut to the column width before comparing, and only differing ones are
                // written, so choosing the same customer again leaves no changes behind.
                for (int i = 0; i < campos.size(); ++i) {
                    const QVariant v = texto(valores[i].toString(), anchos[i]);
                    if (!db::sameValue(documento_.value(campos[i]), v)) documento_.setValue(campos[i], v);
                }
                // Writing RE recalculates the totals through its hook.
                if (!db::sameValue(documento_.value(QStringLiteral("RE")), valores[7])) documento_.setValue(QStringLiteral("RE"), valores[7]);
            }
        } else {
            q.close();
            // An unknown code is removed from the header without a message.
            if (documento_.state() != db::RecordSet::State::Browse) documento_.clear(QStringLiteral("CLICODIGO"));
        }
    }
    emit CambiaCliente();
}

namespace {

// One article as found for a line, with the price that applies to the document's customer.
struct Articulo {
    int codigo = 0;
    QString descripcion, referencia;
    QVariant precio;
};

} // namespace

// Finds articles by one condition, which must contain :V and is joined to the text, so callers
// pass fixed literals and send the value as a parameter. The price is that of the customer's group
// if there is one, otherwise the article's current price.
static QList<Articulo> buscaArticulos(db::Transaction& t, int empresa, int clientesEmpresa, const QString& condicion,
                                      const QVariant& valor, const QVariant& cliente)
{
    db::Query q(t, QStringLiteral(
        "SELECT A.CODIGO, A.DESCRIPCION, A.REFERENCIA, COALESCE(P.PRECIO, A.PRECIOACTUAL) FROM ARTICULOS A "
        "LEFT JOIN CLIENTES C ON C.EMPRESA = :CE AND C.CODIGO = :CLIENTE "
        "LEFT JOIN ARTICULOSPRECIOSGRUPOCLIENTE P ON P.EMPRESA = A.EMPRESA AND P.ARTICULOCODIGO = A.CODIGO "
        "AND P.CLIENTEGRUPOCODIGO = C.CLIENTEGRUPO WHERE A.EMPRESA = :E AND ") + condicion);
    q.bind(QStringLiteral("CE"), clientesEmpresa).bind(QStringLiteral("E"), empresa);
    // Without a customer, code 0 is looked up instead of null.
    q.bindVariant(QStringLiteral("CLIENTE"), nulo(cliente) ? QVariant(0) : cliente);
    q.bindVariant(QStringLiteral("V"), valor);
    q.execute();
    QList<Articulo> r;
    // Two rows are enough: callers only need to tell one match from none or several.
    while (q.next() && r.size() < 2)
        r.append({q.field(0).asInt(), q.field(1).asString(), q.field(2).asString(), q.field(3).asVariant()});
    q.close();
    return r;
}

// Fills the line from its article code. Changing the price sets off RecalculaLinea, and the
// reference is written only if it differs.
void TDMDocumentoVenta::articuloCambiado()
{
    const QVariant codigo = lineas_.value(QStringLiteral("ARTCODIGO"));
    // Clearing the code, as done just below, comes back here with null and must end without a
    // warning.
    if (nulo(codigo)) return;
    const QList<Articulo> a = buscaArticulos(transaccion(), sesion_->EmpresaCodigo(), sesion_->EmpresaClientesEmpresa(),
                                             QStringLiteral("A.CODIGO = :V"), codigo, documento_.value(QStringLiteral("CLICODIGO")));
    // An unknown code is taken off the line and reported; concept and price stay as they were.
    if (a.size() != 1) {
        lineas_.clear(QStringLiteral("ARTCODIGO"));
        MensajeAviso(QStringLiteral("No existe el artículo con código interno ") + codigo.toString()
                     + QStringLiteral("\r\nEl sistema le dejará continuar y no realizará ningún cambio."));
        return;
    }
    lineas_.setValue(QStringLiteral("CONCEPTO"), a[0].descripcion.left(250));
    lineas_.setValue(QStringLiteral("PRECIO"), dinero(importeDe(a[0].precio)));
    if (lineas_.asString(QStringLiteral("REFERENCIA")) != a[0].referencia)
        lineas_.setValue(QStringLiteral("REFERENCIA"), a[0].referencia);
}

// Looks for the article with the typed reference. Unlike code and barcode, a reference that
// matches no article gives no warning, so a line can carry any text there.
void TDMDocumentoVenta::referenciaCambiada()
{
    const QString ref = lineas_.asString(QStringLiteral("REFERENCIA"));
    if (ref.isEmpty()) {
        lineas_.clear(QStringLiteral("ARTCODIGO"));
        return;
    }
    const QList<Articulo> a = buscaArticulos(transaccion(), sesion_->EmpresaCodigo(), sesion_->EmpresaClientesEmpresa(),
                                             QStringLiteral("A.REFERENCIA = :V"), ref, documento_.value(QStringLiteral("CLICODIGO")));
    // None and several are treated alike: the reference stays but the line is tied to no article.
    if (a.size() != 1) {
        lineas_.clear(QStringLiteral("ARTCODIGO"));
        return;
    }
    // The comparison ends the round trip: articuloCambiado writes the reference, which leads back
    // here, where the code already matches.
    if (lineas_.value(QStringLiteral("ARTCODIGO")).toInt() != a[0].codigo) lineas_.setValue(QStringLiteral("ARTCODIGO"), a[0].codigo);
}

// Same path as the reference, but a barcode without exactly one article is reported to the user.
void TDMDocumentoVenta::barcodeCambiado()
{
    const QString barcode = lineas_.asString(QStringLiteral("BARCODE"));
    if (barcode.isEmpty()) {
        lineas_.clear(QStringLiteral("ARTCODIGO"));
        return;
    }
    const QList<Articulo> a = buscaArticulos(transaccion(), sesion_->EmpresaCodigo(), sesion_->EmpresaClientesEmpresa(),
                                             QStringLiteral("A.BARCODE = :V"), barcode, documento_.value(QStringLiteral("CLICODIGO")));
    if (a.size() != 1) {
        lineas_.clear(QStringLiteral("ARTCODIGO"));
        MensajeAviso(QStringLiteral("No existe el artículo con barcode ") + barcode
                     + QStringLiteral("\r\nEl sistema le dejará continuar y no realizará ningún cambio."));
        return;
    }
    if (lineas_.value(QStringLiteral("ARTCODIGO")).toInt() != a[0].codigo) lineas_.setValue(QStringLiteral("ARTCODIGO"), a[0].codigo);
}

// ---------------------------------------------------------------- money

namespace {

// Decimals of the intermediate amounts: 2 rounds, 4 and 8 keep four; 0 for a setting that
// writes nothing.
int decimalesDe(int d)
{
    return d == 2 ? 2 : (d == 4 || d == 8) ? 4 : 0;
}

} // namespace

// Works out a line from units, price and discount. With two decimals, 3 units at 1.234 give 3.702,
// stored as 3.70; a 10 % discount leaves 3.33. A decimals setting that decimalesDe turns into 0
// leaves the line untouched.
void TDMDocumentoVenta::RecalculaLinea(db::RecordSet& l)
{
    const int d = decimalesDe(Empresa().DecCalculosIntermedios);
    if (d == 0) return;
    const Currency subtotal = RedondeaImporte(d, l.asCurrency(QStringLiteral("UNIDADES")) * l.asCurrency(QStringLiteral("PRECIO")));
    const Currency descuento = l.asCurrency(QStringLiteral("DESCUENTO"));
    // Writes only amounts that differ, so recalculating an unchanged line does not set off its
    // hooks again.
    auto pon = [&l](const char* campo, Currency v) {
        const QString c = QString::fromLatin1(campo);
        if (!db::sameValue(l.value(c), dinero(v))) l.setValue(c, dinero(v));
    };
    pon("SUBTOTAL", subtotal);
    // A delivery note rounds the net amount directly, 3.70 × 90 / 100 = 3.33. A quotation rounds
    // the discount first, 0.37, stores it and subtracts it, so that its three printed amounts add
    // up.
    if (EsAlbaran()) {
        pon("IMPORTE", RedondeaImporte(d, Currency::mulDiv(subtotal, kCien - descuento, kCien)));
    } else {
        const Currency descuentoImporte = RedondeaImporte(d, Currency::mulDiv(subtotal, descuento, kCien));
        pon("DESCUENTOIMPORTE", descuentoImporte);
        pon("IMPORTE", RedondeaImporte(d, subtotal - descuentoImporte));
    }
}

// Rebuilds the header's totals from all lines, reading them by row so that the current line does
// not move. It needs both sets open and a header, and returns quietly otherwise, which lets the
// hooks call it at any time.
void TDMDocumentoVenta::RecalculaTotales()
{
    if (!lineas_.isOpen() || !documento_.isOpen() || documento_.isEmpty()) return;
    const int d = decimalesDe(Empresa().DecCalculosIntermedios);
    TImporteImpuestos impuestos;
    InicializaImpuestos(impuestos);
    Currency suplidos;
    const int cImporte = lineas_.fieldIndex(QStringLiteral("IMPORTE"));
    const int cSuplido = lineas_.fieldIndex(QStringLiteral("SUPLIDO"));
    const int cIva = lineas_.fieldIndex(QStringLiteral("TIPOIVA"));
    for (int i = 0; i < lineas_.rowCount(); ++i) {
        const Currency importe = importeDe(lineas_.valueAt(i, cImporte));
        // Amounts paid on the customer's behalf stay out of the VAT bands and are handed over
        // apart; the other lines are gathered by VAT rate.
        if (lineas_.valueAt(i, cSuplido).toInt() == 1)
            suplidos += importe;
        else
            AcumulaImpuesto(impuestos, -1, importeDe(lineas_.valueAt(i, cIva)), importe);
    }
    if (d == 0) return;
    DatosTotalesImpuestos datos;
    datos.Descuento = documento_.asCurrency(QStringLiteral("DESCUENTO"));
    datos.RE = documento_.asCurrency(QStringLiteral("RE"));
    datos.Retencion = documento_.asCurrency(QStringLiteral("IRPF"));
    datos.Suplidos = suplidos;
    datos.DecimalesTramos = d;
    datos.DecimalesTotales = d;
    const TotalesImpuestos t = CalculaTotalesImpuestos(impuestos, datos);

    // If the header is not being edited, an edit is opened here and posted at the end. If it is,
    // it stays open for the caller, whose unsaved changes must not be posted early.
    const bool editando = documento_.state() != db::RecordSet::State::Browse;
    if (!editando) documento_.edit();
    db::RecordSet::HooksOff sinReglas(documento_);
    auto pon = [this](const QString& campo, const QVariant& v) {
        if (!db::sameValue(documento_.value(campo), v)) documento_.setValue(campo, v);
    };
    // Unused bands are set to null, not 0, which also wipes what an earlier calculation left when
    // a VAT rate disappears from the lines.
    for (int n = 1; n <= TImporteImpuestos::kHuecos; ++n) {
        const TramoTotales& tramo = t.Tramos[size_t(n - 1)];
        auto campo = [n](const char* c) { return QString::fromLatin1(c) + QString::number(n); };
        pon(campo("SUBTOTAL"), tramo.Usado ? dinero(tramo.Subtotal) : QVariant());
        pon(campo("BASE"), tramo.Usado ? dinero(tramo.Base) : QVariant());
        pon(campo("TIPOIVA"), tramo.Usado ? dinero(tramo.TipoIVA) : QVariant());
        pon(campo("IVA"), tramo.Usado ? dinero(tramo.IVA) : QVariant());
        pon(campo("RE"), tramo.Usado ? dinero(tramo.RE) : QVariant());
    }
    pon(QStringLiteral("SUBTOTAL"), dinero(t.Subtotal));
    pon(QStringLiteral("BASEIMPONIBLE"), dinero(t.BaseImponible));
    pon(QStringLiteral("RETOTAL"), dinero(t.RETotal));
    // IVATOTAL includes the surcharge: 21.00 of VAT and 5.20 of surcharge are stored as 26.20,
    // with the 5.20 also on its own in RETOTAL. Do not add the two fields together.
    pon(QStringLiteral("IVATOTAL"), dinero(t.IVATotal + t.RETotal));
    pon(QStringLiteral("IRPFTOTAL"), dinero(t.RetencionTotal));
    pon(QStringLiteral("TOTALSUPLIDO"), dinero(t.TotalSuplido));
    pon(QStringLiteral("TOTAL"), dinero(t.Total));
    if (!editando) documento_.post();
}

// ---------------------------------------------------------------- lines

void TDMDocumentoVenta::NuevaLinea()
{
    if (lineas_.state() != db::RecordSet::State::Browse) lineas_.post();
    lineas_.append();
}

void TDMDocumentoVenta::EliminaLinea()
{
    if (lineas_.isEmpty()) return;
    if (lineas_.state() != db::RecordSet::State::Browse) lineas_.cancel();
    // Checked again because cancelling a line not yet posted can leave the set empty.
    if (lineas_.isEmpty()) return;
    lineas_.remove();
    if (documento_.state() != db::RecordSet::State::Browse) RecalculaTotales();
}

// Moves a line from one place to another, both counted from 1, and shifts those in between.
// Amounts are not affected, so the totals hook stays off throughout.
void TDMDocumentoVenta::ReordenaLineas(int origen, int destino)
{
    if (origen == destino || destino <= 0) return;
    if (lineas_.state() != db::RecordSet::State::Browse) lineas_.post();
    // Places made to run from 1 without gaps first, keeping their order.
    {
        QList<std::pair<int, int>> orden;   // (ORDEN, row)
        const int c = lineas_.fieldIndex(kOrden);
        for (int i = 0; i < lineas_.rowCount(); ++i) orden.append({lineas_.valueAt(i, c).toInt(), i});
        // Equal places keep the order of their rows: 2, 5, 5 become 1, 2, 3. Only lines whose
        // place really changes are edited.
        std::stable_sort(orden.begin(), orden.end());
        db::RecordSet::PostHooksOff sinTotales(lineas_);
        for (int p = 0; p < orden.size(); ++p) {
            if (orden[p].first == p + 1) continue;
            lineas_.moveTo(orden[p].second);
            lineas_.edit();
            lineas_.setValue(kOrden, p + 1);
            lineas_.post();
        }
        // A destination past the end means the last place. The origin is read as a place after the
        // renumbering, and one past the end moves nothing.
        destino = std::min(destino, int(orden.size()));
        if (origen == destino || origen > orden.size()) return;
    }
    // Finds a line by its place and gives it another. It works only while places are unique, hence
    // the renumbering above and the order of the calls below.
    auto pon = [this](int de, int a) {
        if (!lineas_.locate({{kOrden, de}})) return;
        db::RecordSet::PostHooksOff sinTotales(lineas_);
        lineas_.edit();
        lineas_.setValue(kOrden, a);
        lineas_.post();
    };
    // The moved line is parked at -1 to free its place. With A, B, C, D and a move from 4 to 2, D
    // goes to -1, C to 4, B to 3 and D to 2, giving A, D, B, C. The shifts start beside the gap,
    // so no two lines share a place.
    pon(origen, -1);
    if (origen > destino)
        for (int i = origen; i >= destino + 1; --i) pon(i - 1, i);
    else
        for (int i = origen; i <= destino - 1; ++i) pon(i + 1, i);
    pon(-1, destino);
}

// ---------------------------------------------------------------- saving

void TDMDocumentoVenta::Guardar()
{
    if (lineas_.state() != db::RecordSet::State::Browse) lineas_.post();
    RecalculaTotales();
    db::Transaction& t = transaccion();
    if (documento_.state() != db::RecordSet::State::Browse) documento_.post();
    // The lookup uses the key as stored, because the user may have changed year, series or number
    // in memory while the row still sits under the old one.
    if (EsAlbaran() && !insertando_) {
        // Invoiced meanwhile by another user: refused before anything is written.
        const QVariant f = escalar(QStringLiteral("SELECT FACTURANUMERO FROM ALBARANES WHERE EMPRESA = :E AND ANO = :A "
                                                  "AND SERIE = :S AND NUMERO = :N"),
                                   {{"E", sesion_->EmpresaCodigo()}, {"A", NumeroOrig ? documento_.oldValue(kAno) : documento_.value(kAno)},
                                    {"S", SerieOrig.isEmpty() ? documento_.value(kSerie) : QVariant(SerieOrig)},
                                    {"N", NumeroOrig ? QVariant(NumeroOrig) : documento_.value(kNumero)}});
        if (f.toInt() != 0) throw db::Refused(QStringLiteral("El albarán ha sido facturado y no puede modificarse."));
    }
    // Deleted lines go first, then the header, then the remaining lines, so that a new or changed
    // header key exists before lines are written under it.
    lineas_.applyDeletes(t);
    documento_.applyChanges(t);
    lineas_.applyChanges(t);
    t.commit();
    // Only after the commit are the cached changes dropped and the new key taken as the stored
    // one; a failure before this point leaves them ready for another attempt.
    for (db::RecordSet* r : {&documento_, &lineas_}) r->commitUpdates();
    insertando_ = false;
    NumeroOrig = int(documento_.asInt(kNumero));
    SerieOrig = documento_.asString(kSerie);
    emit Guardado(int(documento_.asInt(kAno)), documento_.asString(kSerie), int(documento_.asInt(kNumero)));
}

// Saves a new document again after its number was taken, under the next free one. Returns true if
// it was stored; on false the transaction is rolled back and the entry stays in memory.
bool TDMDocumentoVenta::ControlaKeyViolation()
{
    // Stops numera and rekey while it is set, so the renumbering below has to move the lines
    // itself.
    Bandera b(ControlandoClaveDuplicada);
    db::RenumberingInsert guardado;
    guardado.attempts = 2;
    guardado.renumber = [this] {
        // The failed transaction is ended first, so the next number is read in a new one that sees
        // the other user's document. The header may already be posted by Guardar and is opened
        // again if so.
        deshaceTransaccion();
        const int numero = SiguienteNumero();
        if (documento_.state() == db::RecordSet::State::Browse) documento_.edit();
        {
            // Without the rules the number is set with no check or message, and the lines are
            // moved by the explicit call that follows.
            db::RecordSet::HooksOff sinReglas(documento_);
            documento_.setValue(kNumero, numero);
        }
        cambiaClaveLineas();
        emit CambiaClave(numero);
        return true;
    };
    guardado.insert = [this] { Guardar(); };
    guardado.refused = [this](const db::Error&) {
        deshaceTransaccion();
        MensajeAviso(clase_->avisoClaveDuplicada);
    };
    try {
        guardado.run(true);
    } catch (const db::Error& e) {
        deshaceTransaccion();
        // A duplicate key adds no error box here; its text belongs to the refused handler above.
        if (db::isDuplicateKey(e)) return false;
        MensajeError(QStringLiteral("Ha ocurrido un error:\r\n") + e.message());
        return false;
    }
    MensajeInformacion(clase_->avisoOtroUsuario);
    return true;
}

// The entry point for saving. It rolls back on a database error and keeps the edits in memory.
// Only a new document is renumbered when its key is taken; for an existing one the error goes to
// the caller.
void TDMDocumentoVenta::Guarda()
{
    try {
        Guardar();
    } catch (const db::Error& e) {
        deshaceTransaccion();
        if (db::isDuplicateKey(e) && insertando_) {
            if (!ControlaKeyViolation()) throw;
            return;
        }
        // On this no-wait read-committed transaction the engine's update conflict can only mean
        // a row another user's open transaction holds: told as a lock, the entry kept.
        if (e.code() == db::codes::kDeadlock || e.code() == db::codes::kUpdateConflict) {
            // The lock code is put in front and the engine's own codes are kept behind it, so
            // callers can test for either.
            std::vector<int> codigos{db::codes::kLockConflict};
            codigos.insert(codigos.end(), e.codes().begin(), e.codes().end());
            throw db::Error(e.message(), codigos);
        }
        throw;
    }
}

// ---------------------------------------------------------------- list

void TDMDocumentoVenta::RefrescaLista(const QString& ano)
{
    lista_.close();
    lista_.setParam(kEmpresa, sesion_->EmpresaCodigo());
    lista_.setParam(QStringLiteral("CLIENTESEMPRESA"), sesion_->EmpresaClientesEmpresa());
    bool ok = false;
    const int a = ano.toInt(&ok);
    lista_.setParam(kAno, ano != QLatin1String("Todos") && ano.size() > 3 && ok ? QVariant(a) : QVariant(QMetaType(QMetaType::Int)));
    // Opened on the connection and not in the document's transaction, so rolling back an edit does
    // not concern the list. The open document is then made the current row.
    lista_.open(sesion_->Conexion());
    lista_.fetchAll();
    if (documento_.isOpen() && !documento_.isEmpty())
        lista_.locate({{kAno, documento_.value(kAno)}, {kSerie, documento_.value(kSerie)}, {kNumero, documento_.value(kNumero)}});
}

// Searches documents with any mix of filters; a null one sets no limit. The series is compared
// with LIKE regardless of case, so it may hold wildcards, and amounts of ±99999999 count as no
// limit. The EXISTS applies even without a concept, so a document without lines is never found.
void TDMDocumentoVenta::Busca(const TFiltroBusquedaDocumentos& f)
{
    busqueda_.close();
    busqueda_.setSelectSql(QStringLiteral(
        "SELECT D.*, C.RAZONSOCIAL AS NOMBRECLIENTE FROM %1 D "
        "LEFT JOIN CLIENTES C ON C.EMPRESA = :CLIENTESEMPRESA AND C.CODIGO = D.CLICODIGO "
        "WHERE D.EMPRESA = :EMPRESA "
        "AND (CAST(:ANO AS INTEGER) IS NULL OR D.ANO = :ANO) "
        "AND (CAST(:CLICODIGO AS INTEGER) IS NULL OR D.CLICODIGO = :CLICODIGO) "
        "AND (CAST(:SERIE AS VARCHAR(20)) IS NULL OR UPPER(D.SERIE) LIKE UPPER(CAST(:SERIE AS VARCHAR(20)))) "
        "AND (CAST(:NUMERO AS INTEGER) IS NULL OR D.NUMERO = :NUMERO) "
        "AND (CAST(:BASEDESDE AS NUMERIC(18,4)) IS NULL OR :BASEDESDE = -99999999 OR D.BASEIMPONIBLE >= :BASEDESDE) "
        "AND (CAST(:BASEHASTA AS NUMERIC(18,4)) IS NULL OR :BASEHASTA = 99999999 OR D.BASEIMPONIBLE <= :BASEHASTA) "
        "AND (CAST(:TOTALDESDE AS NUMERIC(18,4)) IS NULL OR :TOTALDESDE = -99999999 OR D.TOTAL >= :TOTALDESDE) "
        "AND (CAST(:TOTALHASTA AS NUMERIC(18,4)) IS NULL OR :TOTALHASTA = 99999999 OR D.TOTAL <= :TOTALHASTA) "
        "AND D.FECHA >= COALESCE(CAST(:FECHADESDE AS TIMESTAMP), CAST('0001-01-01' AS TIMESTAMP)) "
        "AND D.FECHA <= COALESCE(CAST(:FECHAHASTA AS TIMESTAMP), CAST('9999-12-31 23:59:59' AS TIMESTAMP)) "
        "AND EXISTS (SELECT 1 FROM %2 L WHERE L.EMPRESA = D.EMPRESA AND L.ANO = D.ANO AND L.SERIE = D.SERIE "
        "AND L.NUMERO = D.NUMERO AND (CAST(:CONCEPTO AS VARCHAR(250)) IS NULL OR L.CONCEPTO CONTAINING CAST(:CONCEPTO AS VARCHAR(250)))) "
        "ORDER BY D.EMPRESA, D.ANO, D.SERIE, D.NUMERO").arg(clase_->tabla, clase_->tablaLineas));
    // A null filter is sent as a null of the right type.
    auto valor = [](const QVariant& v, QMetaType::Type tipo) { return nulo(v) ? QVariant(QMetaType(tipo)) : v; };
    busqueda_.setParam(kEmpresa, sesion_->EmpresaCodigo());
    busqueda_.setParam(QStringLiteral("CLIENTESEMPRESA"), sesion_->EmpresaClientesEmpresa());
    busqueda_.setParam(kAno, valor(f.ano, QMetaType::Int));
    busqueda_.setParam(QStringLiteral("CLICODIGO"), valor(f.cliente, QMetaType::Int));
    busqueda_.setParam(kSerie, valor(f.serie, QMetaType::QString));
    busqueda_.setParam(kNumero, valor(f.numero, QMetaType::Int));
    busqueda_.setParam(QStringLiteral("CONCEPTO"), valor(f.concepto, QMetaType::QString));
    // Holds pointers into the caller's filter, used only within this call.
    const struct {
        const char* nombre;
        const QVariant* v;
    } importes[] = {{"BASEDESDE", &f.baseDesde}, {"BASEHASTA", &f.baseHasta}, {"TOTALDESDE", &f.totalDesde}, {"TOTALHASTA", &f.totalHasta}};
    for (const auto& i : importes)
        busqueda_.setParam(QString::fromLatin1(i.nombre), nulo(*i.v) ? QVariant(QMetaType(QMetaType::Double)) : dinero(importeDe(*i.v)));
    busqueda_.setParam(QStringLiteral("FECHADESDE"), nulo(f.fechaDesde) ? QVariant(QMetaType(QMetaType::QDateTime))
                                                                         : QVariant(QDateTime(f.fechaDesde.toDate(), QTime(0, 0))));
    // The end date reaches the last millisecond of its day, so documents with a time on that day
    // are included.
    busqueda_.setParam(QStringLiteral("FECHAHASTA"), nulo(f.fechaHasta) ? QVariant(QMetaType(QMetaType::QDateTime))
                                                                         : QVariant(QDateTime(f.fechaHasta.toDate(), QTime(23, 59, 59, 999))));
    busqueda_.setFetchBatch(0);
    busqueda_.open(sesion_->Conexion());
}

// Years that have documents, in ascending order, as text. Read in a transaction of its own so that
// it neither starts nor disturbs the document's.
QStringList TDMDocumentoVenta::AnosLista()
{
    QStringList anos;
    db::Transaction t(sesion_->Conexion(), db::TransactionOptions{db::Isolation::ReadCommitted, true});
    db::Query q(t, QStringLiteral("SELECT DISTINCT ANO FROM %1 WHERE EMPRESA = :E ORDER BY ANO").arg(clase_->tabla));
    q.bind(QStringLiteral("E"), sesion_->EmpresaCodigo());
    q.execute();
    while (q.next()) anos << QString::number(q.field(0).asInt());
    q.close();
    t.commit();
    return anos;
}

// Builds the visible code with the company's invoice format, which applies to delivery notes and
// quotations alike.
QString TDMDocumentoVenta::CodigoCompleto(const TAjustesEmpresa& e, int ano, const QString& serie, int numero)
{
    return FormatoCodigoFactura(ano, serie, numero, e.EmpresaFormatoFacturaPos1, e.EmpresaFormatoFacturaPos2,
                                e.EmpresaFormatoFacturaPos3, e.EmpresaFormatoFacturaSeparador1, e.EmpresaFormatoFacturaSeparador2,
                                e.EmpresaFacCodigoDigitosEjercicio, e.EmpresaFacCodigoDigitosNumero);
}

// The code of the loaded document as it stands in memory, including a key not yet saved; empty
// when there is none.
QString TDMDocumentoVenta::CodigoCompleto() const
{
    if (!documento_.isOpen() || documento_.isEmpty()) return {};
    return CodigoCompleto(Empresa(), int(documento_.asInt(kAno)), documento_.asString(kSerie), int(documento_.asInt(kNumero)));
}
