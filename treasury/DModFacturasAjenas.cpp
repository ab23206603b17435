/*
 * Keeps one received invoice (header, lines and due items) in three record sets, saves or deletes
 * them in one transaction, and posts the result through a hook shared by the whole process. A save
 * applies the rows, checks that the sources on the changed lines belong to this invoice,
 * optionally updates the related issued invoices, commits, and only then posts. Guarda wraps that
 * sequence with the rollback and, when the number is already taken, one second attempt under a new
 * number. The list and the search use a separate transaction, so refreshing them does not touch
 * the invoice being edited. Payment figures in the list are filled in per round of rows after the
 * main select.
 */
#include "treasury/DModFacturasAjenas.h"

#include <QThread>

#include <QRegularExpression>

#include "base/Excepciones.h"
#include "base/UtilidadesTextos.h"
#include "core/ContextoSesion.h"
#include "core/DModPrincipal.h"
#include "core/Empresa.h"
#include "core/Mensajes.h"
#include "db/Error.h"
#include "db/Query.h"
#include "db/RenumberingInsert.h"
#include "db/SameValue.h"
#include "db/Transaction.h"
#include "sales/DModFacturasComun.h"
#include "sales/FacturaTotales.h"
#include "sales/ListaFacturas.h"
#include "treasury/FacturasRecibidasReglas.h"
#include "base/Reloj.h"
#include "core/Enganches.h"

using namespace facturas;

namespace {

// The function is evaluated as part of a select on RDB$DATABASE, so the row has to be fetched with
// next() and not just executed. A USER_TRANSACTION variable ends with its transaction, so it has
// to be set again in each new one.
void contexto(db::Transaction& t, const QString& nombre, const QString& valor)
{
    db::Query q(t, QStringLiteral("SELECT RDB$SET_CONTEXT('USER_TRANSACTION', :N, :V) FROM RDB$DATABASE"));
    q.bind(QStringLiteral("N"), nombre).bind(QStringLiteral("V"), valor);
    q.execute();
    q.next();
    q.close();
}

// Header fields an accounting entry carries: a change of one posts the invoice again.
const QStringList& camposContables()
{
    // GuardarFactura compares these names with the changed header fields, ignoring case. ASIENTO
    // is not among them, so storing an entry number does not itself count as a change to post. A
    // field that starts to matter for the entry has to be added here, otherwise changing it alone
    // saves without posting.
    static const QStringList campos{
        "ANO", "SERIE", "NUMERO", "FACTURANUMERO", "FECHA", "FECHARECEPCION", "FECHAOPERACION", "SIIFECHAREGISTROCONTABLE",
        "SIIEJERCICIO", "SIIPERIODO", "TIPOPROVEEDOR", "ACREPROVCODIGO", "CUENTACONTABLE", "BASE1", "BASE2", "BASE3", "BASE4",
        "TIPOIVA1", "TIPOIVA2", "TIPOIVA3", "TIPOIVA4", "RE", "RETENCION", "TIPORETENCION", "TOTALSUPLIDO",
        "INVERSIONSUJETOPASIVO", "BASEIMPONIBLE", "IVATOTAL", "TOTAL", "RECTIFICAEJERCICIO", "RECTIFICAPERIODO"};
    return campos;
}

// The static lives inside the function, so it is built on first use whatever the start-up order.
// There is one hook for the process: every module instance reads and replaces the same object.
TDMFacturasAjenas::TAsientoFacturaRecibida& asientoInstalado()
{
    static TDMFacturasAjenas::TAsientoFacturaRecibida a;
    return a;
}

} // namespace

// The transaction is created here but not started; transaccion() does that on first use.
// configuraGrid queries the catalogue and the tax types in transactions of its own, so the
// session's connection must already be usable when the module is built.
TDMFacturasAjenas::TDMFacturasAjenas(TContextoSesion& sesion, QObject* parent)
    : QObject(parent), sesion_(&sesion)
{
    transaccion_ = std::make_unique<db::Transaction>(sesion.Conexion(), db::TransactionOptions{db::Isolation::ReadCommitted, false});
    configuraFactura();
    configuraLineas();
    configuraVencimientos();
    configuraGrid();
}

// The record sets are closed before the transactions they were opened in go away: details before
// the header, then the list transaction, then the module's own. Whatever was not committed is
// rolled back.
TDMFacturasAjenas::~TDMFacturasAjenas()
{
    for (db::RecordSet* r : {&cuentas_, &bancos_, &busqueda_, &grid_, &vencimientos_, &lineas_, &factura_}) r->close();
    listas_.reset();
    if (transaccion_->isActive()) transaccion_->rollback();
}

const TAjustesEmpresa& TDMFacturasAjenas::Empresa() const
{
    return sesion_->Empresa();
}

// Hands out the transaction as it stands, possibly inactive. Code that is about to run a statement
// in it goes through transaccion() instead, which starts it.
db::Transaction& TDMFacturasAjenas::TransacFacRec()
{
    return *transaccion_;
}

// Starts the transaction on demand, so after a commit or a rollback the next read or write opens a
// new one. Even a plain lookup through escalar or filas leaves it active until something ends it.
db::Transaction& TDMFacturasAjenas::transaccion()
{
    if (!transaccion_->isActive()) transaccion_->start();
    return *transaccion_;
}

// Does nothing when the transaction is not active, so the error paths may call it twice: Guarda
// rolls back and ControlaKeyViolation does so again.
void TDMFacturasAjenas::deshaceTransaccion()
{
    if (transaccion_->isActive()) transaccion_->rollback();
}

// Hoy, when it holds a valid date, takes the place of the clock.
QDate TDMFacturasAjenas::hoy() const
{
    return Hoy.isValid() ? Hoy : reloj::hoy();
}

namespace {

// Binds the values the statement names.
void enlaza(db::Query& q, const QString& sql, const QVariantMap& params)
{
    // The word boundary keeps a short key from matching a longer parameter: A matches ":A " but
    // not ":ANO". Values the statement does not name are skipped, which lets compruebaOrigenes
    // pass one map to statements that use different parts of it. The match is case-sensitive, so
    // keys must be written as in the SQL.
    for (auto it = params.begin(); it != params.end(); ++it)
        if (sql.contains(QRegularExpression(QStringLiteral(":%1\\b").arg(it.key())))) q.bindVariant(it.key(), it.value());
}

} // namespace

// Returns the first column of the first row. No row and a null value both come back as a null
// QVariant, so callers cannot tell them apart; SiguienteNumeroFactura treats it as "no invoices
// yet".
QVariant TDMFacturasAjenas::escalar(const QString& sql, const QVariantMap& params)
{
    db::Query q(transaccion(), sql);
    enlaza(q, sql, params);
    q.execute();
    const QVariant v = q.next() ? q.field(0).asVariant() : QVariant();
    q.close();
    return v;
}

// Reads the whole result into memory and closes the query before returning, so callers may run
// other statements while they walk the rows. Keys are the column names in upper case; two columns
// with the same name would leave just the later one, so give them aliases.
QList<QVariantMap> TDMFacturasAjenas::filas(const QString& sql, const QVariantMap& params)
{
    db::Query q(transaccion(), sql);
    enlaza(q, sql, params);
    q.execute();
    QList<QVariantMap> r;
    while (q.next()) {
        QVariantMap m;
        for (int i = 0; i < q.fieldCount(); ++i) m.insert(q.field(i).name().toUpper(), q.field(i).asVariant());
        r << m;
    }
    q.close();
    return r;
}

// Names the source types stored in ALBTIPO on the lines. The same numbers select the checks in
// compruebaOrigenes, so a renumbering has to reach both places. An unknown type gives a null
// string.
QString TDMFacturasAjenas::TipoStr(int albTipo)
{
    switch (albTipo) {
    case 1: return QStringLiteral("Transporte");
    case 2: return QStringLiteral("Grupaje");
    case 3: return QStringLiteral("Trans. parcial");
    case 4: return QStringLiteral("Alb. entrada");
    case 5: return QStringLiteral("Repostaje");
    case 6: return QStringLiteral("Trans. Inc1");
    case 7: return QStringLiteral("Trans. Inc2");
    default: return {};
    }
}

// ---------------------------------------------------------------- opening

void TDMFacturasAjenas::abre(const QVariant& ano, const QVariant& serie, const QVariant& numero)
{
    // Pending edits are dropped and the old transaction rolled back before the new key is set, so
    // nothing of the previous invoice can reach the next save. The three sets are then opened in
    // the same newly started transaction, which is also the one the save will use.
    descartaCambios({&vencimientos_, &lineas_, &factura_});
    deshaceTransaccion();
    const QVariantMap claves{{kEmpresa, sesion_->EmpresaCodigo()}, {kAno, ano}, {kSerie, serie}, {kNumero, numero}};
    ponClave(claves, {&factura_, &lineas_, &vencimientos_});
    factura_.open(transaccion());
    lineas_.open(transaccion());
    vencimientos_.open(transaccion());
}

// Opens the three sets with a null year, series and number before appending, so the new header has
// its own details sets to work with. NumeroFacOrig at 0 marks an invoice that has no stored number
// yet.
void TDMFacturasAjenas::NuevaFactura()
{
    abre(QVariant(), QVariant(), QVariant());
    NumeroFacOrig = 0;
    factura_.append();
}

// Leaves the invoice in browse; EditaFactura is the separate step that allows changes. The result
// says whether the key was found, and with false the previous invoice has already been closed.
bool TDMFacturasAjenas::AbreFactura(int ano, const QString& serie, int numero)
{
    abre(ano, serie, numero);
    return !factura_.isEmpty();
}

// Does nothing when no invoice is open. The snapshot taken here is what GuardarFactura later
// compares with to decide whether accounting data changed. While an entry number is being written
// the method stops after edit(), so the snapshot, the trip lists and the counters of the user's
// edit are kept.
void TDMFacturasAjenas::EditaFactura()
{
    if (factura_.isEmpty()) return;
    factura_.edit();
    if (GuardandoAsiento) return;
    valoresFactura_ = factura_.snapshot();
    ViajesInsertados.clear();
    ViajesEliminados.clear();
    NumeroFacOrig = int(factura_.asInt(kNumero));
    // The next line and due item codes come from the rows already loaded, so both details must be
    // open before this point.
    CodigoLinea = siguienteCodigo(lineas_, QStringLiteral("CODIGOLINEA"));
    CodigoVencimiento = siguienteCodigo(vencimientos_, QStringLiteral("CODIGOVENCIMIENTO"));
    CambiarBancosProveedor();
}

// The cached rows are dropped as well as the transaction: a rollback alone would leave the edits
// in memory, where a later save could apply them.
void TDMFacturasAjenas::CancelaFactura()
{
    descartaCambios({&vencimientos_, &lineas_, &factura_});
    deshaceTransaccion();
}

// ---------------------------------------------------------------- numbering

int TDMFacturasAjenas::SiguienteNumeroFactura()
{
    // Numbers run per company, year and series: with 57 as the highest the next is 58, and with no
    // invoices MAX is null and the answer is 1. Nothing is locked, so two users can get the same
    // number; the one who saves second meets the duplicate key that ControlaKeyViolation handles.
    // Gaps below the highest number are not reused.
    const QVariant m = escalar(QStringLiteral("SELECT MAX(NUMERO) FROM FACTURASAJENAS WHERE EMPRESA = :E AND ANO = :A AND SERIE = :S"),
                               {{"E", sesion_->EmpresaCodigo()}, {"A", factura_.value(kAno)}, {"S", factura_.value(kSerie)}});
    return nulo(m) ? 1 : m.toInt() + 1;
}

// The delegation's own series wins when it has one. Otherwise an invoice marked GASTOSINFACTURA =
// 1 takes the company's expense series, and the rest take the ordinary received invoice series.
// The delegation is looked up under EmpresaClientesEmpresa, which is not the company code the
// invoice queries use.
QString TDMFacturasAjenas::SerieNuevaFactura(const QVariant& delegacion)
{
    if (!nulo(delegacion) && !delegacion.toString().isEmpty()) {
        const QString s = escalar(QStringLiteral("SELECT SERIEFACREC FROM DELEGACIONES WHERE EMPRESA = :E AND CODIGO = :C"),
                                  {{"E", sesion_->EmpresaClientesEmpresa()}, {"C", delegacion}}).toString();
        if (!s.isEmpty()) return s;
    }
    if (factura_.asInt(QStringLiteral("GASTOSINFACTURA")) == 1) return Empresa().EmpresaSerieGastoSinFactura;
    return Empresa().EmpresaSerieFacturaAjena;
}

// ---------------------------------------------------------------- saving

void TDMFacturasAjenas::GuardarFactura()
{
    // Does not roll back on failure; Guarda, ControlaKeyViolation and other callers own that. The
    // order matters: the rows are applied first because both the source check and
    // documentacionRecibida read, in this same transaction, what the lines have just written.
    db::Transaction& t = transaccion();
    aplicaCambios(t, factura_, lineas_, vencimientos_);
    // The lines' triggers stamp their sources in this transaction; one held by another invoice
    // refuses the whole save.
    compruebaOrigenes(t);
    if (Empresa().EmpresaFacturaEnvioDocRecepcionTrans) documentacionRecibida(t);

    // Compares the header with the snapshot taken at edit time. Changing just OBSERVACIONES leaves
    // this false, while changing BASE1 or FECHA sets it.
    bool relevante = false;
    for (const QString& c : factura_.changedFields(valoresFactura_))
        if (camposContables().contains(c, Qt::CaseInsensitive)) relevante = true;
    // Posting needs four things at once: an accounting change, the company keeping entries in
    // step, an installed hook, and a save that was not started by AsentarFacturaRecibida, which
    // posts by itself afterwards.
    const bool postar = relevante && Empresa().EmpresaContaSincronizar && asientoInstalado().posta && !guardandoParaAsentar_;
    // An invoice to be posted names its entry before the posting runs.
    if (postar && factura_.isNull(QStringLiteral("ASIENTO")) && asientoInstalado().reserva) {
        // The reserved number is written inside the open transaction, so the invoice and the entry
        // it names are committed together. A result of 0 or less means no number was reserved and
        // the invoice is saved without one.
        const int reservado = asientoInstalado().reserva(*sesion_, int(factura_.asInt(kEmpresa)), int(factura_.asInt(kAno)));
        if (reservado > 0) escribeAsiento(reservado);
    }
    // commitUpdates comes after the database commit has succeeded. If something throws earlier,
    // the record sets have not been told that their changes are stored, and ControlaKeyViolation
    // relies on that to save the same rows again under another number.
    t.commit();
    for (db::RecordSet* r : {&factura_, &lineas_, &vencimientos_}) r->commitUpdates();
    // Renewed so that a second save in the same window compares with what is now stored. Without
    // this, the first change would count as new again and the invoice would be posted once more.
    valoresFactura_ = factura_.snapshot();
    NumeroFacOrig = int(factura_.asInt(kNumero));
    // Runs after the commit on purpose: a posting that fails shows a warning and leaves the saved
    // invoice in place.
    if (postar) postaGuardada();
    trasConfirmar(factura_.value(kAno), factura_.value(kSerie), factura_.value(kNumero));
    emit FacturaGuardada(int(factura_.asInt(kAno)), factura_.asString(kSerie), int(factura_.asInt(kNumero)));
}

// Called after a save or a deletion has been committed, so a list error must not look like a
// failed operation. The signal goes out even when the list is closed or could not be read again;
// just RefrescarRejillaPrincipal at false silences both the refresh and the signal. After a
// deletion the key passed is that of the removed invoice.
void TDMFacturasAjenas::trasConfirmar(const QVariant& ano, const QVariant& serie, const QVariant& numero)
{
    if (!RefrescarRejillaPrincipal) return;
    if (grid_.isOpen()) {
        try {
            grid_.refresh();
            grid_.locate({{kEmpresa, sesion_->EmpresaCodigo()}, {kAno, ano}, {kSerie, serie}, {kNumero, numero}});
        } catch (const db::Error& e) {
            // The invoice is committed: a list that cannot be read again is only told.
            MensajeAviso(QStringLiteral("No se ha podido refrescar la lista de facturas recibidas:\r\n") + e.message());
        }
    }
    emit RefrescoRejillaPrincipal(ano.toInt(), serie.toString(), numero.toInt());
}

// ASIENTO written in the open transaction under the audit context, and in the header.
void TDMFacturasAjenas::escribeAsiento(int asiento)
{
    // The flag stays up for the whole method, so that EditaFactura, if reached from the edit
    // below, does not restart the user's edit. This method does not commit: the callers do, and
    // then call commitUpdates on the header.
    Bandera b(GuardandoAsiento);
    db::Transaction& t = transaccion();
    contexto(t, QStringLiteral("AppLogTriggerEnabled"), QStringLiteral("1"));
    // The destructor switches the context variable back on each way out, including an exception
    // from the update. It swallows its own errors because throwing from a destructor while another
    // exception is unwinding would end the program.
    struct Vuelve {
        TDMFacturasAjenas* m;
        ~Vuelve()
        {
            try {
                contexto(m->transaccion(), QStringLiteral("AppLogTriggerEnabled"), QStringLiteral("0"));
            } catch (...) {
            }
        }
    } vuelve{this};
    db::Query q(t, QStringLiteral("UPDATE FACTURASAJENAS SET ASIENTO = :ASIENTO WHERE EMPRESA = :E AND ANO = :A AND SERIE = :S AND NUMERO = :N"));
    q.bind(QStringLiteral("ASIENTO"), asiento);
    q.bindVariant(QStringLiteral("E"), factura_.value(kEmpresa)).bindVariant(QStringLiteral("A"), factura_.value(kAno))
        .bindVariant(QStringLiteral("S"), factura_.value(kSerie)).bindVariant(QStringLiteral("N"), factura_.value(kNumero));
    q.execute();
    q.close();
    // A header that is already being edited stays in edit with the new value; one in browse is put
    // in edit and posted back. The caller therefore finds the same state it left.
    const bool editando = factura_.state() != db::RecordSet::State::Browse;
    if (!editando) factura_.edit();
    {
        // The hooks are off just for these blocks, so that setting the number does not run the
        // header's own field rules as if the user had typed it.
        db::RecordSet::HooksOff sinReglas(factura_);
        factura_.setValue(QStringLiteral("ASIENTO"), asiento);
    }
    if (!editando) {
        db::RecordSet::HooksOff sinReglas(factura_);
        factura_.post();
    }
}

// Returns 0 both when no hook is installed and when the posting throws, and in the second case the
// user has already been told. Callers treat 0 as "keep the entry as it is" and need no handling of
// their own for standard exceptions.
int TDMFacturasAjenas::generaAsiento()
{
    const TAsientoFacturaRecibida& a = asientoInstalado();
    if (!a.posta) return 0;
    try {
        return a.posta(*sesion_, int(factura_.asInt(kEmpresa)), int(factura_.asInt(kAno)), factura_.asString(kSerie),
                       int(factura_.asInt(kNumero)), int(factura_.asInt(QStringLiteral("ASIENTO"))));
    } catch (const std::exception& e) {
        const EVelmora* v = dynamic_cast<const EVelmora*>(&e);
        MensajeAviso(QStringLiteral("Ha ocurrido un error generando el apunte de la factura:\r\n")
                     + (v ? v->message() : QString::fromLocal8Bit(e.what())));
        return 0;
    }
}

// The saved invoice posted; a new entry number is stored and committed at once. A failure
// leaves the invoice saved with the entry it names.
void TDMFacturasAjenas::postaGuardada()
{
    // When a number was reserved and the posting returns the same one, there is nothing left to
    // store: 812 reserved and 812 returned ends here. If it returns 815, that number is written in
    // a new transaction, since the save's own was already committed.
    const int asiento = generaAsiento();
    if (asiento <= 0 || asiento == factura_.asInt(QStringLiteral("ASIENTO"))) return;
    try {
        escribeAsiento(asiento);
        transaccion_->commit();
        factura_.commitUpdates();
        valoresFactura_ = factura_.snapshot();
    } catch (const std::exception& e) {
        // Undoes just the write of the entry number. The invoice was committed earlier and stays,
        // so this is reported as a warning and not thrown.
        deshaceTransaccion();
        const EVelmora* v = dynamic_cast<const EVelmora*>(&e);
        MensajeAviso(QStringLiteral("Ha ocurrido un error generando el apunte de la factura:\r\n")
                     + (v ? v->message() : QString::fromLocal8Bit(e.what())));
    }
}

// Replaces the hook for all module instances. Marca reads asiento.posta first because the object
// is moved from on the following line; swapping the two would read a moved-from function.
void TDMFacturasAjenas::InstalaAsientoFacturaRecibida(TAsientoFacturaRecibida asiento)
{
    enganches::Marca(QStringLiteral("TDMFacturasAjenas::InstalaAsientoFacturaRecibida"), bool(asiento.posta));
    asientoInstalado() = std::move(asiento);
}

// A hook without reserva needs the invoice stored first. With reserva and no entry yet, the number
// is reserved and saved with the invoice before posting. When the invoice already has an entry and
// the hook can reserve, it goes straight to the posting. The saves leave the header in browse,
// hence the edit() after each one.
void TDMFacturasAjenas::AsentarFacturaRecibida()
{
    if (asientoInstalado().posta && !asientoInstalado().reserva) {
        // A posting that reserves no number reads the stored invoice (its intent keeps it from
        // being posted twice): the invoice as the window holds it is saved first, without the
        // save's own posting.
        Bandera b(guardandoParaAsentar_);
        GuardarFactura();
        factura_.edit();
    } else if (factura_.isNull(QStringLiteral("ASIENTO")) && asientoInstalado().reserva && asientoInstalado().posta) {
        // The entry is named and committed with the invoice before it is posted.
        const int reservado = asientoInstalado().reserva(*sesion_, int(factura_.asInt(kEmpresa)), int(factura_.asInt(kAno)));
        if (reservado > 0) {
            factura_.setValue(QStringLiteral("ASIENTO"), reservado);
            GuardarFactura();
            factura_.edit();
        }
    }
    // The number returned goes into the header's edit buffer and is not saved here; the caller has
    // to save it. A failed posting returns 0 and leaves ASIENTO untouched.
    const int asiento = generaAsiento();
    if (asiento > 0) factura_.setValue(QStringLiteral("ASIENTO"), asiento);
}

// Gives the invoice a new number and saves it again, once. If the second attempt also meets a
// duplicate key, the user is told and db::Refused is thrown, so there is no endless loop when
// something else keeps taking numbers.
bool TDMFacturasAjenas::ControlaKeyViolation()
{
    Bandera b(ControlandoClave);
    // The failed transaction is ended before the number is looked up, so the new maximum is read
    // in a fresh one that sees the invoice the other user committed.
    deshaceTransaccion();
    const int n = SiguienteNumeroFactura();
    if (factura_.state() == db::RecordSet::State::Browse) factura_.edit();
    factura_.setValue(kNumero, n);
    // The lines and due items carry the invoice number in their own key, so they have to change
    // together with the header. If they kept the old number, they would be saved against the other
    // user's invoice. CambiaClave lets listeners follow the change before the save runs.
    cambiaClaveHijos(int(factura_.asInt(kAno)), factura_.asString(kSerie), n);
    emit CambiaClave(n);
    try {
        GuardarFactura();
    } catch (const db::Error& e) {
        deshaceTransaccion();
        if (db::isDuplicateKey(e)) {
            MensajeError(QStringLiteral("En estos momentos existe algún proceso o problema que impide guardar facturas."));
            throw db::Refused();
        }
        MensajeError(QStringLiteral("Ha ocurrido un error:\r\n") + e.message());
        return true;
    } catch (...) {
        deshaceTransaccion();
        throw;
    }
    MensajeInformacion(QStringLiteral("El número de factura ha sido modificado porque otro usuario lo ha utilizado."));
    return true;
}

// The save to call when the rollback should be taken care of. A duplicate key leads to the second
// attempt; other failures are thrown on after the rollback. ControlaKeyViolation runs inside a
// handler, so what it throws goes to the caller and is not caught by the catch (...) next to it.
void TDMFacturasAjenas::Guarda()
{
    try {
        GuardarFactura();
    } catch (const db::Error& e) {
        deshaceTransaccion();
        if (!db::isDuplicateKey(e)) throw;
        ControlaKeyViolation();
    } catch (...) {
        deshaceTransaccion();
        throw;
    }
}

// The refusals come before anything is touched, so a refused invoice stays open as it was. A
// company setting lifts the SII refusal; the one about linked entries, either ASIENTO or
// ASIENTOPAGO, has no such setting.
void TDMFacturasAjenas::EliminaFactura()
{
    if (factura_.isEmpty()) return;
    if (!Empresa().EmpresaSIIEliminarFacturas && !factura_.isNull(QStringLiteral("SIIESTADOREGISTRO")))
        throw db::Refused(QStringLiteral("La factura no puede ser eliminada porque ha sido presentada al SII."));
    if (!factura_.isNull(QStringLiteral("ASIENTO")) || !factura_.isNull(QStringLiteral("ASIENTOPAGO")))
        throw db::Refused(QStringLiteral("La factura no puede ser eliminada porque tiene asientos enlazados."));
    // Copied now because the header row is gone after the deletion, and trasConfirmar still needs
    // the key.
    const QVariant ano = factura_.value(kAno), serie = factura_.value(kSerie), numero = factura_.value(kNumero);
    try {
        Bandera b(EliminandoFactura);
        // The lines' triggers free the trips, groupages, refuellings and goods-in notes; the due
        // items go with the invoice.
        eliminaConHijos(factura_, lineas_, vencimientos_, [this]() -> db::Transaction& { return transaccion(); });
    } catch (...) {
        // Drops the cached deletions along with the transaction, so a later save cannot apply half
        // of a deletion that failed.
        CancelaFactura();
        throw;
    }
    trasConfirmar(ano, serie, numero);
}

// ---------------------------------------------------------------- sources on the lines

void TDMFacturasAjenas::compruebaOrigenes(db::Transaction& t)
{
    // Must run after aplicaCambios, because it looks at what the triggers wrote on the sources,
    // and before commitUpdates, because it uses the row status to find the lines that changed.
    const QVariantMap clave{{"E", factura_.value(kEmpresa)}, {"A", factura_.value(kAno)}, {"S", factura_.value(kSerie)},
                            {"N", factura_.value(kNumero)}};
    // Joins the invoice key with the values of the source being checked; enlaza then binds just
    // those the statement names. It runs in the save's transaction, so it counts the stamps made
    // moments ago and not yet committed.
    auto cuenta = [&](const QString& sql, const QVariantMap& extra) {
        db::Query q(t, sql);
        QVariantMap valores = clave;
        valores.insert(extra);
        enlaza(q, sql, valores);
        q.execute();
        const int n = q.next() ? int(q.field(0).asInt()) : 0;
        q.close();
        return n;
    };
    const int cTipo = lineas_.fieldIndex(QStringLiteral("ALBTIPO"));
    const int cAno = lineas_.fieldIndex(QStringLiteral("ALBANO"));
    const int cSerie = lineas_.fieldIndex(QStringLiteral("ALBSERIE"));
    const int cNumero = lineas_.fieldIndex(QStringLiteral("ALBNUMERO"));
    const int cLinea = lineas_.fieldIndex(QStringLiteral("ALBNUMEROLINEA"));
    for (int i = 0; i < lineas_.rowCount(); ++i) {
        if (lineas_.rowStatus(i) == db::RecordSet::RowStatus::Unchanged) continue;
        const int tipo = lineas_.valueAt(i, cTipo).toInt();
        const QVariant numero = lineas_.valueAt(i, cNumero);
        // Lines typed by hand, without a source number, have nothing to check.
        if (nulo(numero) || numero.toInt() == 0) continue;
        const QVariantMap o{{"OA", lineas_.valueAt(i, cAno)}, {"OS", lineas_.valueAt(i, cSerie)}, {"ON", numero},
                            {"OL", lineas_.valueAt(i, cLinea)}};
        // For the message: the number is padded to five digits, so year 2025 and number 42 read
        // 2025/00042.
        const QString codigo = lineas_.valueAt(i, cAno).toString() + QLatin1Char('/')
            + QStringLiteral("%1").arg(numero.toInt(), 5, 10, QLatin1Char('0'));
        QString ajeno;
        // Trips are checked from both sides: the save is refused when a matching trip line belongs
        // to a different received invoice, or when no such trip line exists. A null ALBNUMEROLINEA
        // stands for the whole trip, so one line held elsewhere is enough to refuse it.
        if (tipo == 1 || tipo == 3) {
            // Trip lines of that source held by another received invoice.
            if (cuenta(QStringLiteral("SELECT COUNT(*) FROM VIAJESLINEAS WHERE EMPRESA = :E AND ANO = :OA AND CODVIAJE = :ON "
                                      "AND (CAST(:OL AS INTEGER) IS NULL OR NUMEROLINEA = :OL) AND FACRECNUMERO >= 1 "
                                      "AND NOT (FACRECANO = :A AND FACRECSERIE = :S AND FACRECNUMERO = :N)"), o) > 0
                || cuenta(QStringLiteral("SELECT COUNT(*) FROM VIAJESLINEAS WHERE EMPRESA = :E AND ANO = :OA AND CODVIAJE = :ON "
                                         "AND (CAST(:OL AS INTEGER) IS NULL OR NUMEROLINEA = :OL)"), o) == 0)
                ajeno = QStringLiteral("El transporte ") + codigo;
        } else if (tipo == 2) {
            // From here on the test is the reverse of the trip one: the source must already carry
            // this invoice's key. A count of 0 therefore covers both cases in the message, held by
            // another invoice or no longer there.
            if (cuenta(QStringLiteral("SELECT COUNT(*) FROM GRUPAJES WHERE EMPRESA = :E AND ANO = :OA AND CODIGO = :ON "
                                      "AND FACRECIBIDAANO = :A AND FACRECIBIDASERIE = :S AND FACRECIBIDANUMERO = :N"), o) == 0)
                ajeno = QStringLiteral("El grupaje ") + codigo;
        } else if (tipo == 4) {
            if (cuenta(QStringLiteral("SELECT COUNT(*) FROM ALBENTRADA WHERE EMPRESA = :E AND ANO = :OA AND SERIE = :OS AND NUMERO = :ON "
                                      "AND FACRECANO = :A AND FACRECSERIE = :S AND FACRECNUMERO = :N"), o) == 0)
                ajeno = QStringLiteral("El albarán de entrada ") + lineas_.valueAt(i, cAno).toString() + QLatin1Char('/')
                    + lineas_.valueAt(i, cSerie).toString() + QLatin1Char('/') + numero.toString();
        } else if (tipo == 5) {
            if (cuenta(QStringLiteral("SELECT COUNT(*) FROM REPOSTAJE WHERE EMPRESA = :E AND CODIGO = :ON "
                                      "AND FACRECANO = :A AND FACRECNUMERO = :N"), o) == 0)
                ajeno = QStringLiteral("El repostaje ") + numero.toString();
        }
        if (!ajeno.isEmpty())
            throw db::Refused(ajeno + QStringLiteral(" ya está incluido en otra factura recibida o ya no existe. La factura no se ha guardado."));
    }
}

// Carries the reception date of this invoice to the issued invoices that bill the same trips, and
// recalculates their due dates. It runs in the save's transaction, so those invoices change
// together with this one or not at all.
void TDMFacturasAjenas::documentacionRecibida(db::Transaction& t)
{
    const QDate recepcion = comoFecha(factura_.value(QStringLiteral("FECHARECEPCION")));
    // The link goes from this invoice's lines to the trip and from there to the issued invoices,
    // and it compares the trip, not the trip line. Several lines can lead to the same issued
    // invoice, hence the DISTINCT.
    db::Query q(t, QStringLiteral(
        "SELECT DISTINCT F.ANO, F.SERIE, F.NUMERO, F.FECHA, F.CLICODIGO, F.FORMAPAGO FROM FACTURAS F "
        "JOIN VIAJESLINEAS VL ON VL.EMPRESA = F.EMPRESA AND VL.FACTURAANO = F.ANO AND VL.FACTURASERIE = F.SERIE "
        "AND VL.FACTURANUMERO = F.NUMERO "
        "JOIN FACTURASAJENASLINEAS L ON L.EMPRESA = VL.EMPRESA AND L.ALBANO = VL.ANO AND L.ALBNUMERO = VL.CODVIAJE "
        "WHERE L.EMPRESA = :E AND L.ANO = :A AND L.SERIE = :S AND L.NUMERO = :N AND L.ALBTIPO IN (1, 3)"));
    q.bindVariant(QStringLiteral("E"), factura_.value(kEmpresa)).bindVariant(QStringLiteral("A"), factura_.value(kAno))
        .bindVariant(QStringLiteral("S"), factura_.value(kSerie)).bindVariant(QStringLiteral("N"), factura_.value(kNumero));
    q.execute();
    // The rows are collected and the query closed before the loop, because the loop updates
    // FACTURAS, the table being read.
    QList<QVariantMap> emitidas;
    while (q.next()) {
        QVariantMap m;
        for (int i = 0; i < q.fieldCount(); ++i) m.insert(q.field(i).name().toUpper(), q.field(i).asVariant());
        emitidas << m;
    }
    q.close();
    for (const QVariantMap& f : emitidas) {
        const QDate fecha = comoFecha(f.value(QStringLiteral("FECHA")));
        const int cliente = f.value(QStringLiteral("CLICODIGO")).toInt();
        const int fp = f.value(QStringLiteral("FORMAPAGO")).toInt();
        QDate vence, venceDoc;
        if (TDMPrincipal* dm = DMPrincipal()) {
            vence = dm->CalculaVencimientoEmitida(cliente, fp, fecha, recepcion);
            venceDoc = recepcion.isValid() ? dm->CalculaVencimientoEmitida(cliente, fp, recepcion) : QDate();
        } else {
            // Without the shared lookups: the payment term's days from the documentation date.
            const int dias = formaPago(fp).value(QStringLiteral("DIASVENCIMIENTO")).toInt();
            // With 30 days, an invoice of 1 March and documents received on 10 March, both dates
            // are 9 April. Without a reception date the first is 31 March, counted from the
            // invoice, and the second stays empty. A term without DIASVENCIMIENTO counts as 0
            // days.
            vence = (recepcion.isValid() ? recepcion : fecha).addDays(dias);
            venceDoc = recepcion.isValid() ? recepcion.addDays(dias) : QDate();
        }
        db::Query u(t, QStringLiteral("UPDATE FACTURAS SET ENVIODOCUMENTACION = :D, FECHAVENCIMIENTO = :V, VTOSEGUNDOCUMENTACION = :VD "
                                      "WHERE EMPRESA = :E AND ANO = :A AND SERIE = :S AND NUMERO = :N"));
        // Invalid dates are stored as null, so clearing the reception date here also clears it on
        // the issued invoices at the next save.
        u.bindVariant(QStringLiteral("D"), recepcion.isValid() ? QVariant(recepcion) : QVariant());
        u.bindVariant(QStringLiteral("V"), vence.isValid() ? QVariant(vence) : QVariant());
        u.bindVariant(QStringLiteral("VD"), venceDoc.isValid() ? QVariant(venceDoc) : QVariant());
        u.bindVariant(QStringLiteral("E"), factura_.value(kEmpresa)).bindVariant(QStringLiteral("A"), f.value(QStringLiteral("ANO")))
            .bindVariant(QStringLiteral("S"), f.value(QStringLiteral("SERIE"))).bindVariant(QStringLiteral("N"), f.value(QStringLiteral("NUMERO")));
        u.execute();
        u.close();
    }
}

// ---------------------------------------------------------------- lists

namespace {

// The same length is written as a literal in the SQL of columnasCabeceraLista. They have to change
// together, since the check on OBSERVACIONES uses this constant to recognise a text that may have
// been cut.
constexpr int kCorteMemoLista = 2048;

// Every column of the invoice header, memos cut to their first 2048 characters.
QString columnasCabeceraLista(db::Connection& c)
{
    // The column list comes from the database catalogue, so a column added to the table appears in
    // the list without a change here. The names are trimmed because the catalogue stores them
    // padded with blanks. A short transaction of its own is used, as this runs while the module is
    // being built.
    db::Transaction t(c, db::TransactionOptions{db::Isolation::ReadCommitted, true});
    db::Query q(t, QStringLiteral("SELECT TRIM(R.RDB$FIELD_NAME), F.RDB$FIELD_TYPE FROM RDB$RELATION_FIELDS R "
                                  "JOIN RDB$FIELDS F ON F.RDB$FIELD_NAME = R.RDB$FIELD_SOURCE "
                                  "WHERE R.RDB$RELATION_NAME = 'FACTURASAJENAS' ORDER BY R.RDB$FIELD_POSITION"));
    q.execute();
    QStringList columnas;
    while (q.next()) {
        const QString nombre = q.field(0).asString();
        columnas << (q.field(1).asInt() == 261
                         ? QStringLiteral("CAST(SUBSTRING(F.%1 FROM 1 FOR 2048) AS VARCHAR(2048)) AS %1").arg(nombre)
                         : QStringLiteral("F.") + nombre);
    }
    q.close();
    t.commit();
    return columnas.join(QStringLiteral(", "));
}

// Name, phone, mobile and e-mail of one of the issuer's contacts, joined as `alias`.
QString columnasContacto(const QString& alias, const QString& prefijo)
{
    // With CP and CONTACTO the first column becomes CP.NOMBRECOMPLETO AS CONTACTONOMBRE. The
    // prefix keeps the three contacts of one row from having equal column names.
    return QStringLiteral("%1.NOMBRECOMPLETO AS %2NOMBRE, %1.TELEFONO AS %2TELEFONO, %1.MOVIL AS %2MOVIL, %1.EMAIL AS %2EMAIL")
        .arg(alias, prefijo);
}

// The condition reads the contact code from E, the issuer's row, so this join has to come after
// the one that introduces E. A left join keeps the invoice in the list when its issuer has no such
// contact.
QString uneContacto(const QString& alias, const QString& columna)
{
    return QStringLiteral("LEFT JOIN CAPTCONTACTO %1 ON %1.EMPRESA = F.EMPRESA AND %1.TIPO = F.TIPOPROVEEDOR "
                          "AND %1.CAPTCODIGO = F.ACREPROVCODIGO AND %1.CODIGO = E.%2 ")
        .arg(alias, columna);
}

// The invoice's payments (its movements that are not cancelled: the amount paid, latest due and
// negotiation dates, promissory notes and instruments by name) and the entries of its due items,
// grouped by invoice over ranges of the round's keys: the same figures as a subquery a row.
const char* const kPagosTramo =
    "SELECT CV.VTOFACANO, CV.VTOFACSERIE, CV.VTOFACNUMERO, COALESCE(SUM(-CV.IMPORTE), 0), MAX(C.VENCIMIENTO), MAX(C.NEGOCIACION), "
    "CAST(SUBSTRING(LIST(DISTINCT C.PAGARENUMERO, ', ') FROM 1 FOR 250) AS VARCHAR(250)), "
    "CAST(SUBSTRING(LIST(DISTINCT M.NOMBRE, ', ') FROM 1 FOR 250) AS VARCHAR(250)) "
    "FROM COBROVENCIMIENTO CV JOIN COBRO C ON C.EMPRESA = CV.EMPRESA AND C.CODIGO = CV.COBCODIGO "
    "LEFT JOIN MEDIOPAGO M ON M.CODIGO = C.MEDIOPAGO "
    "WHERE CV.EMPRESA = :EMPRESA AND CV.VTOFACTIPO = 'REC' AND CV.VTOFACANO = :ANO AND CV.VTOFACSERIE = :SERIE "
    "AND CV.VTOFACNUMERO BETWEEN :DESDE AND :HASTA AND COALESCE(C.CANCELADO, 0) = 0 "
    "GROUP BY CV.VTOFACANO, CV.VTOFACSERIE, CV.VTOFACNUMERO";
// As in the payments statement, the first three columns identify the invoice and the rest follow
// the order of the field names given in rellenaPagos. Invoices without entries give no row here.
// LIST returns a text blob, which is why the placeholder column in the grid is one too.
const char* const kAsientosTramo =
    "SELECT V.FACRECANO, V.FACRECSERIE, V.FACRECNUMERO, LIST(DISTINCT V.ASIENTO, ', ') FROM FACRECVENCIMIENTO V "
    "WHERE V.EMPRESA = :EMPRESA AND V.FACRECANO = :ANO AND V.FACRECSERIE = :SERIE AND V.FACRECNUMERO BETWEEN :DESDE AND :HASTA "
    "AND V.ASIENTO IS NOT NULL GROUP BY V.FACRECANO, V.FACRECSERIE, V.FACRECNUMERO";

// Fills the placeholder columns for the rows from first to last. Payments are stored as negative
// amounts and the statement turns the sign, so movements of -300 and -200 give 500 in TOTALPAGADO.
// That column gets a zero when there are no payments; the others have no default given.
void rellenaPagos(db::ReadRound& r, int first, int last)
{
    // An invoice without payments has paid nothing.
    sales::RellenaPorFacturas(r, first, last,
                              {{QString::fromLatin1(kPagosTramo),
                                {QStringLiteral("TOTALPAGADO"), QStringLiteral("MAXVENCIMIENTO"), QStringLiteral("MAXNEGOCIACION"),
                                 QStringLiteral("PAGARENUMERO"), QStringLiteral("MEDIOPAGO")},
                                {QVariant::fromValue(Currency())}},
                               {QString::fromLatin1(kAsientosTramo), {QStringLiteral("ASIENTOSPAGO")}}});
}

} // namespace

// Called once from the constructor; opening the list later just sets parameters on this select.
// The calculated fields name the columns they read, and those must exist in the select with the
// same aliases.
void TDMFacturasAjenas::configuraGrid()
{
    grid_.setSelectSql(
        QStringLiteral("SELECT ") + columnasCabeceraLista(sesion_->Conexion())
        + QStringLiteral(
              ", COALESCE(F.SIICUOTADEDUCIBLE, F.IVATOTAL) AS IVADEDUCIBLE, "
              "E.DESCRIPCION AS NOMBREPROVEEDOR, E.NIFCIF AS PROVEEDORNIF, E.SUBCUENTA AS PROVEEDORSUBCUENTA, "
              "E.RAZONSOCIAL AS PROVEEDORRAZONSOCIAL, E.TIPOVIA AS PROVEEDORTIPOVIA, E.DOMICILIO AS PROVEEDORDOMICILIO, "
              "E.NUMERO AS PROVEEDORNUMERO, E.PUERTA AS PROVEEDORPUERTA, E.ESCALERA AS PROVEEDORESCALERA, "
              "E.POBLACION AS PROVEEDORPOBLACION, E.CODIGOPOSTAL AS PROVEEDORCODIGOPOSTAL, E.PROVINCIA AS PROVEEDORPROVINCIA, "
              "E.PAISCODIGO AS PROVEEDORPAISCODIGO, PA.NOMBRE AS PROVEEDORPAISNOMBRE, "
              "T.CADUCIDADCERTIFICADO, T.CADUCIDADCERTIFICADOSS, "
              "CAST(SUBSTRING(T.AVISOFACTEXTO FROM 1 FOR 2048) AS VARCHAR(2048)) AS AVISOFACTEXTO, "
              "CB.ENTIDAD AS BANCOENTIDAD, FP.NOMBRE AS FORMAPAGOTEXTO, MPF.CARTERA AS MEDIOPAGOCARTERA, "
              "TG.NOMBRE AS TIPOGASTONOMBRE, DL.DELEGACIONESNOMBRE AS DELEGACIONNOMBRE, ")
        + columnasContacto(QStringLiteral("CP"), QStringLiteral("CONTACTO")) + QStringLiteral(", ")
        + columnasContacto(QStringLiteral("CF"), QStringLiteral("CTFACTURACION")) + QStringLiteral(", ")
        + columnasContacto(QStringLiteral("CG"), QStringLiteral("CTPAGOS")) + QStringLiteral(", ")
        // The payments and their entries are read for a round of rows at once (rellenaPagos).
        + QStringLiteral("CAST(NULL AS %1) AS TOTALPAGADO, CAST(NULL AS DATE) AS MAXVENCIMIENTO, CAST(NULL AS DATE) AS MAXNEGOCIACION, "
                         "CAST(NULL AS VARCHAR(250)) AS PAGARENUMERO, CAST(NULL AS VARCHAR(250)) AS MEDIOPAGO, "
                         "CAST(NULL AS BLOB SUB_TYPE TEXT) AS ASIENTOSPAGO, ")
              .arg(sales::TipoSumaCobros(sesion_->Conexion()))
        + QStringLiteral(
              "(SELECT COUNT(*) FROM DOCUMENTOS D WHERE D.EMPRESA = F.EMPRESA AND D.ORIGENTABLA = 'facturasajenas' "
              "AND D.ORIGENID1 = CAST(F.EMPRESA AS VARCHAR(31)) AND D.ORIGENID2 = CAST(F.ANO AS VARCHAR(31)) "
              "AND D.ORIGENID3 = CAST(F.NUMERO AS VARCHAR(31)) AND D.ORIGENID4 = F.SERIE) AS DOCUMENTOSCUENTA "
              "FROM FACTURASAJENAS F "
              "LEFT JOIN ACREPROVTRANS E ON E.EMPRESA = F.EMPRESA AND E.TIPOPROVEEDOR = F.TIPOPROVEEDOR AND E.ACREPROVCODIGO = F.ACREPROVCODIGO "
              "LEFT JOIN PAISES PA ON PA.CODIGO = E.PAISCODIGO "
              "LEFT JOIN TRANSPORTISTAS T ON F.TIPOPROVEEDOR = 'Transportista' AND T.EMPRESA = F.EMPRESA AND T.CODIGO = F.ACREPROVCODIGO "
              "LEFT JOIN CUENTASBANCOSEMPRESA CB ON CB.EMPRESA = F.EMPRESA AND CB.CODIGO = F.CODIGOBANCO "
              "LEFT JOIN FORMAPAGO FP ON FP.EMPRESA = F.EMPRESA AND FP.CODIGO = F.FORMAPAGO "
              "LEFT JOIN MEDIOPAGO MPF ON MPF.CODIGO = FP.MEDIOPAGO "
              "LEFT JOIN TIPOGASTO TG ON TG.EMPRESA = F.EMPRESA AND TG.CODIGO = F.TIPOGASTO "
              "LEFT JOIN DELEGACIONES DL ON DL.EMPRESA = F.EMPRESA AND DL.CODIGO = F.DELEGACION ")
        + uneContacto(QStringLiteral("CP"), QStringLiteral("CONTACTOPRINCIPAL"))
        + uneContacto(QStringLiteral("CF"), QStringLiteral("CONTACTOFACTURACION"))
        + uneContacto(QStringLiteral("CG"), QStringLiteral("CONTACTOPAGOS"))
        // The year (none: every year) as bounds along the key, which also gives the order.
        + QStringLiteral("WHERE F.EMPRESA = :EMPRESA "
                         "AND F.ANO BETWEEN COALESCE(CAST(:ANO AS INTEGER), -2147483647) AND COALESCE(CAST(:ANO AS INTEGER), 2147483647) "
                         "AND (CAST(:ESGASTO AS INTEGER) IS NULL OR F.GASTOSINFACTURA = :ESGASTO) "
                         "AND (COALESCE(CAST(:DELEGACION AS INTEGER), 0) = 0 OR F.DELEGACION = :DELEGACION) "
                         "ORDER BY F.EMPRESA, F.ANO, F.SERIE, F.NUMERO"));
    grid_.setFetchBatch(0);
    grid_.onRowsRead(rellenaPagos);
    // The number of pieces follows the processor but stays between 2 and 16: one thread still
    // gives 2, and 32 threads give 16.
    grid_.setReadPieces([](const db::RecordSet& r) {
        return sales::PiezasPorFacturas(r, QStringLiteral("FACTURASAJENAS"), std::clamp(QThread::idealThreadCount(), 2, 16));
    });
    // A total of 1000 with 400 paid leaves 600. An invoice without payments shows its whole total,
    // thanks to the zero that rellenaPagos supplies.
    grid_.addCalculatedField({QStringLiteral("TOTALPENDIENTE"), db::FieldType::Currency, 0, 4},
                             {QStringLiteral("TOTAL"), QStringLiteral("TOTALPAGADO")}, [](const db::RecordSet& f) {
                                 return dinero(f.asCurrency(QStringLiteral("TOTAL")) - ImporteDe(f.value(QStringLiteral("TOTALPAGADO"))));
                             });
    // The four bases less the deductible part: bases of 100 and 50 with 120 deductible give 30.
    grid_.addCalculatedField({QStringLiteral("TOTALNODEDUCIBLE"), db::FieldType::Currency, 0, 4},
                             {QStringLiteral("BASE1"), QStringLiteral("TOTALDEDUCIBLE")}, [](const db::RecordSet& f) {
                                 Currency c;
                                 for (int n = 1; n <= 4; ++n) c += f.asCurrency(QStringLiteral("BASE%1").arg(n));
                                 return dinero(c - f.asCurrency(QStringLiteral("TOTALDEDUCIBLE")));
                             });
    // Three states: 0 without incidents, 1 when there are some and none is pending, 2 when at
    // least one is pending.
    grid_.addCalculatedField({QStringLiteral("INCIDENCIAS"), db::FieldType::Integer},
                             {QStringLiteral("VIAJESINCIDENCIAS"), QStringLiteral("VIAJESINCIDENCIASPDTES")}, [](const db::RecordSet& f) {
                                 if (f.asInt(QStringLiteral("VIAJESINCIDENCIAS")) < 1) return QVariant(0);
                                 return QVariant(f.asInt(QStringLiteral("VIAJESINCIDENCIASPDTES")) < 1 ? 1 : 2);
                             });
    grid_.addCalculatedField({QStringLiteral("CHEQUE"), db::FieldType::String, 20},
                             {QStringLiteral("CHEQUEANO"), QStringLiteral("CHEQUECODIGO")}, [](const db::RecordSet& f) {
                                 if (f.isNull(QStringLiteral("CHEQUECODIGO"))) return QVariant();
                                 return QVariant(f.asString(QStringLiteral("CHEQUEANO")) + QLatin1Char('/') + f.asString(QStringLiteral("CHEQUECODIGO")));
                             });
    grid_.addCalculatedField({QStringLiteral("PROVEEDORDIRECCION"), db::FieldType::String, 400},
                             {QStringLiteral("PROVEEDORTIPOVIA"), QStringLiteral("PROVEEDORDOMICILIO"), QStringLiteral("PROVEEDORNUMERO"),
                              QStringLiteral("PROVEEDORESCALERA"), QStringLiteral("PROVEEDORPUERTA")},
                             [](const db::RecordSet& f) {
                                 return QVariant(ComponeDireccion(f.asString(QStringLiteral("PROVEEDORTIPOVIA")),
                                                                  f.asString(QStringLiteral("PROVEEDORDOMICILIO")),
                                                                  f.asString(QStringLiteral("PROVEEDORNUMERO")),
                                                                  f.asString(QStringLiteral("PROVEEDORESCALERA")),
                                                                  f.asString(QStringLiteral("PROVEEDORPUERTA"))));
                             });
    // What the bases lack to reach the subtotal: a subtotal of 1000 with bases adding up to 900
    // shows a discount of 100.
    grid_.addCalculatedField({QStringLiteral("DESCUENTOIMPORTE"), db::FieldType::Currency, 0, 4},
                             {QStringLiteral("SUBTOTAL"), QStringLiteral("BASE1"), QStringLiteral("BASE2"), QStringLiteral("BASE3"),
                              QStringLiteral("BASE4")},
                             [](const db::RecordSet& f) {
                                 Currency d = f.asCurrency(QStringLiteral("SUBTOTAL"));
                                 for (int n = 1; n <= 4; ++n) d -= f.asCurrency(QStringLiteral("BASE%1").arg(n));
                                 return dinero(d);
                             });
    grid_.addCalculatedField({QStringLiteral("FECHALIMITEPAGO"), db::FieldType::Date},
                             {QStringLiteral("FORMAPAGO"), QStringLiteral("FECHASERVICIO")}, [](const db::RecordSet& f) {
                                 const QDate d = TDMPrincipal::CalculaFechaLimitePago(int(f.asInt(QStringLiteral("FORMAPAGO"))),
                                                                                      f.asDate(QStringLiteral("FECHASERVICIO")));
                                 return d.isValid() ? QVariant(d) : QVariant();
                             });
    rotulaImpuestosLista();
    // In-place edits write only the cells changed, so the memos cut for the list stay whole.
    grid_.setUpdateTable(QStringLiteral("FACTURASAJENAS"),
                         {QStringLiteral("EMPRESA"), QStringLiteral("ANO"), QStringLiteral("SERIE"), QStringLiteral("NUMERO")},
                         CamposEdicionLista());
    grid_.setUpdateChangedOnly(true);
    grid_.setCachedUpdates(true);
    // The list holds at most the first 2048 characters, so saving an edit could replace a longer
    // text with its beginning. An old value that fills the limit is refused even if it was exactly
    // that long, because it cannot be told from a cut one.
    grid_.onValidate(QStringLiteral("OBSERVACIONES"), [](db::RecordSet& r, const QVariant&) {
        if (r.oldValue(QStringLiteral("OBSERVACIONES")).toString().size() >= kCorteMemoLista)
            throw db::Refused(QStringLiteral("Las observaciones de esta factura son demasiado largas para modificarlas en la lista; "
                                             "modifíquelas en la ventana de la factura."));
    });
    grid_.onChange(QStringLiteral("FECHAOPERACION"), [this](db::RecordSet&) { fechaOperacionListaCambiada(); });
}

// These are the header columns that edits in the list may write. They go to FACTURASAJENAS, so
// columns joined from other tables, such as the issuer's name, do not belong here. The loop adds
// the numbered tax columns, SUBTOTAL1 to SUBTOTAL4 and so on.
QStringList TDMFacturasAjenas::CamposEdicionLista()
{
    QStringList c{QStringLiteral("FACTURANUMERO"), QStringLiteral("FECHA"), QStringLiteral("ACREPROVCODIGO"),
                  QStringLiteral("CONCEPTOGENERAL"), QStringLiteral("FECHARECEPCION"), QStringLiteral("FECHAVENCIMIENTO"),
                  QStringLiteral("PAGADO"), QStringLiteral("FECHAPAGO"), QStringLiteral("OBSERVACIONES"), QStringLiteral("FECHAEFECTO"),
                  QStringLiteral("SIIFECHAREGISTROCONTABLE"), QStringLiteral("FECHAOPERACION"), QStringLiteral("SIIEJERCICIO"),
                  QStringLiteral("SIIPERIODO"), QStringLiteral("RE"), QStringLiteral("SIICUOTADEDUCIBLE"), QStringLiteral("SIICSV"),
                  QStringLiteral("SIIINFORMAR"), QStringLiteral("FECHAVERIFICACION"), QStringLiteral("FECHASERVICIO"),
                  QStringLiteral("TOTALDEDUCIBLE")};
    for (int n = 1; n <= 4; ++n)
        c << QStringLiteral("SUBTOTAL%1").arg(n) << QStringLiteral("RE%1").arg(n) << QStringLiteral("TIPOIMPUESTO%1").arg(n)
          << QStringLiteral("TOTALIMPUESTO%1").arg(n);
    return c;
}

// List edits wait in the cache until this is called. The session's connection is passed, not the
// module's transaction, so they are not tied to the invoice open in the window.
void TDMFacturasAjenas::GuardaEdicionLista()
{
    if (!grid_.isOpen()) return;
    db::RecordSet::applyAll(sesion_->Conexion(), {&grid_});
}

// The tax totals of codes 1 and 2 take the names of those tax types; code 1 names the VAT total too.
void TDMFacturasAjenas::rotulaImpuestosLista()
{
    // Only active tax types are read; a code that is missing or inactive leaves its columns with
    // the label they had.
    db::Transaction t(sesion_->Conexion(), db::TransactionOptions{db::Isolation::ReadCommitted, true});
    db::Query q(t, QStringLiteral("SELECT CODIGO, NOMBRE FROM TIPOIMPUESTO WHERE ACTIVADO = 1 AND CODIGO IN (1, 2)"));
    q.execute();
    while (q.next()) {
        const int codigo = int(q.field(0).asInt());
        const QString nombre = q.field(1).asString();
        grid_.setLabel(QStringLiteral("TOTALIMPUESTO%1").arg(codigo), nombre);
        if (codigo == 1) grid_.setLabel(QStringLiteral("IVATOTAL"), nombre);
    }
    q.close();
    t.commit();
}

void TDMFacturasAjenas::RefrescaGridFacturas(const QString& ano, bool factura, bool gasto)
{
    grid_.close();
    if (!listas_) listas_ = std::make_unique<db::Transaction>(sesion_->Conexion(), db::TransactionOptions{db::Isolation::ReadCommitted, true});
    if (listas_->isActive()) listas_->commit();
    listas_->start();
    // Null means no filter. Invoices alone give 0 and expenses alone give 1; asking for both or
    // for neither leaves it null and lists both kinds.
    QVariant esGasto;
    if (factura && !gasto) esGasto = 0;
    if (gasto && !factura) esGasto = 1;
    grid_.setParam(QStringLiteral("EMPRESA"), sesion_->EmpresaCodigo());
    // A null year becomes the widest integer bounds in the select, so all years match. Likewise, a
    // session without a delegation (below 1) passes null and sees them all.
    grid_.setParam(QStringLiteral("ANO"), ano == QLatin1String("Todos") ? QVariant() : QVariant(ano.toInt()));
    grid_.setParam(QStringLiteral("ESGASTO"), esGasto);
    grid_.setParam(QStringLiteral("DELEGACION"), sesion_->Delegacion >= 1 ? QVariant(sesion_->Delegacion) : QVariant());
    grid_.open(*listas_);
    RefrescaSaltos(ano, esGasto);
}

void TDMFacturasAjenas::Busca(const TFiltroFacturasRecibidas& f)
{
    busqueda_.close();
    if (!listas_) listas_ = std::make_unique<db::Transaction>(sesion_->Conexion(), db::TransactionOptions{db::Isolation::ReadCommitted, true});
    // Started only when inactive. The list may be open in this same transaction, so a search does
    // not restart it the way RefrescaGridFacturas does.
    if (!listas_->isActive()) listas_->start();
    QStringList cabecera{QStringLiteral("F.EMPRESA = :EMPRESA")}, linea;
    QVariantMap p{{"EMPRESA", sesion_->EmpresaCodigo()}};
    // The prefix decides where a condition goes: "L." to the lines, the rest to the header. A
    // condition in brackets counts as a header one, as the one on the entries does. The name
    // passed must be the parameter written in the SQL, since the value is bound under it.
    auto condicion = [&](const QString& sql, const char* nombre, const QVariant& valor) {
        (sql.startsWith(QStringLiteral("L.")) ? linea : cabecera) << sql;
        p.insert(QString::fromLatin1(nombre), valor);
    };
    if (f.ano) condicion(QStringLiteral("F.ANO = :ANO"), "ANO", *f.ano);
    if (!f.serie.isEmpty()) condicion(QStringLiteral("F.SERIE = :SERIE"), "SERIE", f.serie);
    if (f.proveedor) condicion(QStringLiteral("F.ACREPROVCODIGO = :PROVCODIGO"), "PROVCODIGO", *f.proveedor);
    if (!f.tipoProveedor.isEmpty()) condicion(QStringLiteral("UPPER(F.TIPOPROVEEDOR) LIKE UPPER(:TIPOPROVEEDOR)"), "TIPOPROVEEDOR", f.tipoProveedor);
    if (!f.facturaNumero.isEmpty()) condicion(QStringLiteral("F.FACTURANUMERO CONTAINING :FACTURANUMERO"), "FACTURANUMERO", f.facturaNumero);
    if (!f.concepto.isEmpty()) condicion(QStringLiteral("L.CONCEPTO CONTAINING :CONCEPTO"), "CONCEPTO", f.concepto);
    if (f.baseDesde) condicion(QStringLiteral("F.BASEIMPONIBLE >= :BASEDESDE"), "BASEDESDE", dinero(*f.baseDesde));
    if (f.baseHasta) condicion(QStringLiteral("F.BASEIMPONIBLE <= :BASEHASTA"), "BASEHASTA", dinero(*f.baseHasta));
    if (f.totalDesde) condicion(QStringLiteral("F.TOTAL >= :TOTALDESDE"), "TOTALDESDE", dinero(*f.totalDesde));
    if (f.totalHasta) condicion(QStringLiteral("F.TOTAL <= :TOTALHASTA"), "TOTALHASTA", dinero(*f.totalHasta));
    // Whole days: the last day counts entire.
    auto fechas = [&](const char* campo, const QDate& desde, const QDate& hasta, const char* nd, const char* nh) {
        if (desde.isValid())
            condicion(QStringLiteral("F.%1 >= :%2").arg(QString::fromLatin1(campo), QString::fromLatin1(nd)), nd, QDateTime(desde, QTime(0, 0)));
        // The upper limit is the start of the following day, exclusive: up to 31 January means
        // before 1 February at 00:00, so a value of 31 January at 18:30 is still found.
        if (hasta.isValid())
            condicion(QStringLiteral("F.%1 < :%2").arg(QString::fromLatin1(campo), QString::fromLatin1(nh)), nh,
                      QDateTime(hasta.addDays(1), QTime(0, 0)));
    };
    fechas("FECHA", f.fechaDesde, f.fechaHasta, "FECHADESDE", "FECHAHASTA");
    fechas("FECHAPAGO", f.fechaPagoDesde, f.fechaPagoHasta, "FECHAPAGODESDE", "FECHAPAGOHASTA");
    fechas("FECHAEFECTO", f.fechaEfectoDesde, f.fechaEfectoHasta, "FECHAEFECTODESDE", "FECHAEFECTOHASTA");
    if (!f.asiento.isEmpty()) {
        bool ok = false;
        const int n = f.asiento.trimmed().toInt(&ok);
        // A text that is not a number is searched as -1. The condition stays in place, so a
        // mistyped entry does not turn into a search without that filter.
        condicion(QStringLiteral("(F.ASIENTO = :ASIENTO OR F.ASIENTOEFECTO = :ASIENTO OR F.ASIENTOPAGO = :ASIENTO)"), "ASIENTO", ok ? n : -1);
    }
    // Added after the user's conditions, so linea holds one element when no line condition was
    // given and more than one when it was. The test on its size further down depends on this.
    linea.prepend(QStringLiteral("L.EMPRESA = F.EMPRESA AND L.ANO = F.ANO AND L.SERIE = F.SERIE AND L.NUMERO = F.NUMERO"));
    busqueda_.setSelectSql(
        QStringLiteral("SELECT F.EMPRESA, F.ANO, F.SERIE, F.NUMERO, F.TIPOPROVEEDOR, F.ACREPROVCODIGO, F.FACTURANUMERO, F.FECHA, "
                       "F.BASEIMPONIBLE, F.IVATOTAL, F.TOTAL, F.PAGADO, F.FECHAPAGO, F.FECHAEFECTO, F.ASIENTO, E.DESCRIPCION AS PROVEEDORNOMBRE, "
                       "E.NIFCIF AS PROVEEDORNIF, E.SUBCUENTA AS PROVEEDORSUBCUENTA FROM FACTURASAJENAS F "
                       "LEFT JOIN ACREPROVTRANS E ON E.EMPRESA = F.EMPRESA AND E.TIPOPROVEEDOR = F.TIPOPROVEEDOR "
                       "AND E.ACREPROVCODIGO = F.ACREPROVCODIGO WHERE ")
        + cabecera.join(QStringLiteral(" AND "))
        // Only a line condition needs the lines: an invoice without lines is found by the others.
        + (linea.size() > 1 ? QStringLiteral(" AND EXISTS (SELECT 1 FROM FACTURASAJENASLINEAS L WHERE ") + linea.join(QStringLiteral(" AND ")) + u')'
                            : QString())
        + QStringLiteral(" ORDER BY F.EMPRESA, F.ANO, F.SERIE, F.NUMERO"));
    for (auto it = p.begin(); it != p.end(); ++it) busqueda_.setParam(it.key(), it.value());
    busqueda_.setFetchBatch(0);
    busqueda_.open(*listas_);
}

// Goods-in notes with no received invoice stamped on them. Supplier 0 means all suppliers, and an
// invalid date opens that end of the range, from year 1 or up to 9999. FECHA is cast to a date, so
// its time of day does not leave out the last day.
QList<QVariantMap> TDMFacturasAjenas::AlbaranesEntradaPendientes(int proveedor, const QDate& desde, const QDate& hasta)
{
    return filas(QStringLiteral(
                     "SELECT A.EMPRESA, A.ANO, A.SERIE, A.NUMERO, A.FECHA, A.NUMALBPROVEEDOR, A.PROVCODIGO, A.PROVRAZONSOCIAL, A.TOTAL "
                     "FROM ALBENTRADA A WHERE A.EMPRESA = :E AND A.FACRECANO IS NULL AND A.FACRECNUMERO IS NULL AND A.FACRECSERIE IS NULL "
                     "AND (:P = 0 OR A.PROVCODIGO = :P) AND CAST(A.FECHA AS DATE) BETWEEN :D AND :H ORDER BY A.EMPRESA, A.ANO, A.SERIE, A.NUMERO"),
                 {{"E", sesion_->EmpresaCodigo()}, {"P", proveedor}, {"D", desde.isValid() ? desde : QDate(1, 1, 1)},
                  {"H", hasta.isValid() ? hasta : QDate(9999, 12, 31)}});
}

// Codes of the due items still to settle; none when the invoice is marked as paid. An item of 500
// with a movement of -200 is listed, since 200 is not 500, and with -500 it is not. Cancelled
// movements do not count, an item with amount 0 is listed whatever was paid, and one paid in
// excess is listed too, because the test is for a difference.
QList<int> TDMFacturasAjenas::VencimientosPendientes(int ano, const QString& serie, int numero)
{
    QList<int> codigos;
    for (const QVariantMap& f : filas(QStringLiteral(
             "SELECT V.CODIGOVENCIMIENTO FROM FACRECVENCIMIENTO V JOIN FACTURASAJENAS F ON F.EMPRESA = V.EMPRESA AND F.ANO = V.FACRECANO "
             "AND F.SERIE = V.FACRECSERIE AND F.NUMERO = V.FACRECNUMERO "
             "WHERE V.EMPRESA = :E AND V.FACRECANO = :A AND V.FACRECSERIE = :S AND V.FACRECNUMERO = :N AND COALESCE(F.PAGADO, 'F') <> 'T' "
             "AND (COALESCE(V.IMPORTE, 0) = 0 OR COALESCE(V.IMPORTE, 0) <> (SELECT COALESCE(SUM(-CV.IMPORTE), 0) FROM COBROVENCIMIENTO CV "
             "JOIN COBRO C ON C.EMPRESA = CV.EMPRESA AND C.CODIGO = CV.COBCODIGO WHERE CV.EMPRESA = V.EMPRESA AND CV.VTOFACTIPO = 'REC' "
             "AND CV.VTOFACANO = V.FACRECANO AND CV.VTOFACSERIE = V.FACRECSERIE AND CV.VTOFACNUMERO = V.FACRECNUMERO "
             "AND CV.VTOCODIGOVENCIMIENTO = V.CODIGOVENCIMIENTO AND COALESCE(C.CANCELADO, 0) = 0)) ORDER BY V.CODIGOVENCIMIENTO"),
             {{"E", sesion_->EmpresaCodigo()}, {"A", ano}, {"S", serie}, {"N", numero}}))
        codigos << f.value(QStringLiteral("CODIGOVENCIMIENTO")).toInt();
    return codigos;
}

// Finds breaks in the numbering and reports the first missing number of each: with 1, 2 and 5
// stored in series A of 2025 it gives 2025/A/3 and does not mention 4. A gap before the lowest
// number is not detected.
QStringList TDMFacturasAjenas::RefrescaSaltos(const QString& ano, const QVariant& esGasto)
{
    QStringList codigos;
    // With all years together no check is made and no warning appears.
    if (ano == QLatin1String("Todos")) return codigos;
    {
        db::Transaction t(sesion_->Conexion(), db::TransactionOptions{db::Isolation::ReadCommitted, true});
        // The expense filter applies to the invoice before the gap and not to the two subqueries,
        // so a number used by the other kind in the same series is not taken for a missing one.
        db::Query q(t, QStringLiteral(
            "SELECT F.ANO, F.SERIE, F.NUMERO + 1 FROM FACTURASAJENAS F WHERE F.EMPRESA = :E AND F.ANO = :A "
            "AND (CAST(:G AS INTEGER) IS NULL OR F.GASTOSINFACTURA = :G) "
            "AND NOT EXISTS (SELECT 1 FROM FACTURASAJENAS G WHERE G.EMPRESA = F.EMPRESA AND G.ANO = F.ANO "
            "AND G.SERIE = F.SERIE AND G.NUMERO = F.NUMERO + 1) "
            "AND F.NUMERO + 1 < (SELECT MAX(H.NUMERO) FROM FACTURASAJENAS H WHERE H.EMPRESA = F.EMPRESA AND H.ANO = F.ANO "
            "AND H.SERIE = F.SERIE) ORDER BY 1, 2, 3"));
        q.bind(QStringLiteral("E"), sesion_->EmpresaCodigo()).bind(QStringLiteral("A"), ano.toInt()).bindVariant(QStringLiteral("G"), esGasto);
        q.execute();
        while (q.next())
            codigos << QString::number(q.field(0).asInt()) + QLatin1Char('/') + q.field(1).asString() + QLatin1Char('/')
                    + QString::number(q.field(2).asInt());
        q.close();
        // The transaction ends before the warning is shown, so it does not stay open while the
        // message waits for the user.
        t.commit();
    }
    if (!codigos.isEmpty())
        MensajeAviso(QStringLiteral("Se han detectado saltos en la numeración de las facturas recibidas o gastos:\r\n\r\n")
                     + codigos.join(QStringLiteral("\r\n")).trimmed());
    return codigos;
}
