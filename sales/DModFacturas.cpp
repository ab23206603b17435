/*
 * Keeps one invoice, its lines and its due dates in three record sets in memory and writes them to
 * the database in one lazily started transaction. Opening loads the sets, EditaFactura takes a
 * snapshot of the header, and GuardarFactura compares against it to decide whether the accounts
 * need a new posting. Guarda wraps the save with the rollback, and with a renumbering when the
 * number is already in use; GuardaGenerada does the same for a save passed in, but answers with
 * messages instead of exceptions. With ConfirmaAlGuardar off, saves stay uncommitted in the open
 * transaction. The rest finds numbers, dates and series, recalculates a whole year, reports
 * numbering gaps and gathers receipt data.
 */
#include "sales/DModFacturas.h"

#include "base/Excepciones.h"
#include "core/ContextoSesion.h"
#include "core/Empresa.h"
#include "core/Mensajes.h"
#include "db/Error.h"
#include "db/Query.h"
#include "db/RenumberingInsert.h"
#include "db/SameValue.h"
#include "db/Transaction.h"
#include "sales/DModDocumentoVenta.h"
#include "sales/FacturaCampos.h"
#include "sales/DModFacturasComun.h"
#include "base/Reloj.h"
#include "core/Enganches.h"

using namespace facturas;

TDMFacturas::TDMFacturas(TContextoSesion& sesion, QObject* parent)
    : QObject(parent), sesion_(&sesion)
{
    transaccion_ = std::make_unique<db::Transaction>(sesion.Conexion(), db::TransactionOptions{db::Isolation::ReadCommitted, false});
    DispositivoTicket = PuertoTicket();
    configuraFactura();
    configuraLineas();
    configuraVencimientos();
}

TDMFacturas::~TDMFacturas()
{
    // The record sets are closed, children before the header, before the transaction they were
    // opened in ends. Whatever was not committed by then is lost.
    for (db::RecordSet* r : {&vencimientos_, &lineas_, &factura_}) r->close();
    if (transaccion_->isActive()) transaccion_->rollback();
}

const TAjustesEmpresa& TDMFacturas::Empresa() const
{
    return sesion_->Empresa();
}

db::Transaction& TDMFacturas::TransacFactura()
{
    return *transaccion_;
}

// Starts the transaction when none is active, so the other methods can go on working after a
// commit or rollback has ended the previous one. TransacFactura, in contrast, hands it out as it
// stands, possibly inactive.
db::Transaction& TDMFacturas::transaccion()
{
    if (!transaccion_->isActive()) transaccion_->start();
    return *transaccion_;
}

void TDMFacturas::deshaceTransaccion()
{
    if (transaccion_->isActive()) transaccion_->rollback();
}

// Returns the first column of the first row, or an invalid QVariant when there is no row. An
// aggregate such as MAX gives a row holding NULL even when nothing matches, which is why callers
// test both isValid and isNull. It runs in the module's transaction and so also sees rows written
// there but not yet committed.
QVariant TDMFacturas::escalar(const QString& sql, const QVariantMap& params)
{
    db::Query q(transaccion(), sql);
    for (auto it = params.begin(); it != params.end(); ++it) q.bindVariant(it.key(), it.value());
    q.execute();
    const QVariant v = q.next() ? q.field(0).asVariant() : QVariant();
    q.close();
    return v;
}

// ---------------------------------------------------------------- opening

void TDMFacturas::abre(const QVariant& ano, const QVariant& serie, const QVariant& numero)
{
    descartaCambios({&vencimientos_, &lineas_, &factura_});
    // With ConfirmaAlGuardar off, the transaction may hold earlier saves that are still
    // uncommitted; rolling back here would lose them when the next invoice is opened.
    if (ConfirmaAlGuardar) deshaceTransaccion();
    const QVariantMap claves{{kEmpresa, sesion_->EmpresaCodigo()}, {kAno, ano}, {kSerie, serie}, {kNumero, numero}};
    // The three sets share one key, so header, lines and due dates belong to the same invoice.
    // NuevaFactura passes invalid values for year, series and number because it needs the sets
    // open but has no invoice to load.
    ponClave(claves, {&factura_, &lineas_, &vencimientos_});
    lineas_.setParam(QStringLiteral("CLIENTESEMPRESA"), sesion_->EmpresaClientesEmpresa());
    factura_.open(transaccion());
    lineas_.open(transaccion());
    vencimientos_.open(transaccion());
    ViajesInsertados.clear();
    ViajesEliminados.clear();
}

void TDMFacturas::NuevaFactura(const QString& serie, bool guardarAlCrear)
{
    abre(QVariant(), QVariant(), QVariant());
    factura_.append();
    if (!serie.isEmpty()) factura_.setValue(kSerie, serie);
    // With this setting the empty invoice is inserted and committed at once, so its number is
    // taken in the database before the user fills anything in. The header then returns to edit
    // with a fresh snapshot, and the next save is compared with the row just stored. This commit
    // does not depend on ConfirmaAlGuardar.
    if (guardarAlCrear && Empresa().EmpresaAccionCrearRegistro == 1) {
        Bandera b(CreandoRegistro);
        factura_.post();
        factura_.applyChanges(transaccion());
        transaccion_->commit();
        factura_.commitUpdates();
        factura_.edit();
        tomaValoresEdicion();
    }
}

bool TDMFacturas::AbreFactura(int ano, const QString& serie, int numero)
{
    abre(ano, serie, numero);
    // A year of 0 marks that nothing was found, while Serie and Numero keep what was asked for.
    // The sets stay open in that case, which lets CreaModificaFactura append to them straight
    // away.
    Ano = factura_.isEmpty() ? 0 : ano;
    Serie = serie;
    Numero = numero;
    return !factura_.isEmpty();
}

void TDMFacturas::EditaFactura()
{
    if (factura_.isEmpty()) return;
    ViajesInsertados.clear();
    ViajesEliminados.clear();
    factura_.edit();
    // Taken before anything is changed, since GuardarFactura finds the modified fields by
    // comparing with this snapshot.
    tomaValoresEdicion();
    NumeroFacOrig = int(factura_.asInt(kNumero));
    SerieFacOrig = factura_.asString(kSerie);
    // The codes for new lines and due dates continue from the rows just loaded, so this has to
    // come after the sets are open.
    CodigoLinea = siguienteCodigo(lineas_, QStringLiteral("CODIGOLINEA"));
    CodigoVencimiento = siguienteCodigo(vencimientos_, QStringLiteral("CODIGOVENCIMIENTO"));
    AlbaranesFacturadosAhora.clear();
    divisaCambiada(true);
}

// Edits the invoice when it exists; otherwise starts a new one under exactly the key given, in
// place of the next free number.
void TDMFacturas::CreaModificaFactura(int ano, const QString& serie, int numero)
{
    if (AbreFactura(ano, serie, numero)) {
        EditaFactura();
        return;
    }
    factura_.append();
    factura_.setValue(kAno, ano);
    factura_.setValue(kSerie, serie);
    factura_.setValue(kNumero, numero);
}

// Runs the caller's save and turns database errors and refusals into a message and a false result;
// exceptions of other types pass through. The caller's deshace undoes the work on failure, except
// when a duplicate key is solved by renumbering.
bool TDMFacturas::GuardaGenerada(const std::function<bool()>& guarda, const std::function<void()>& deshace,
                                 TAvisosGuardado avisos)
{
    // A refusal without text comes after its rule has told the user already.
    auto avisa = [](const db::Refused& r) {
        if (!r.message().isEmpty()) MensajeAviso(r.message(), true);
    };
    try {
        return guarda();
    } catch (const db::Refused& r) {
        deshace();
        avisa(r);
    } catch (const db::Error& e) {
        if (db::isDuplicateKey(e)) {
            // Only the transaction is rolled back here: the invoice in memory must survive,
            // because ControlaKeyViolation saves it again under another number. The caller's
            // deshace runs only if that second try fails too.
            deshaceTransaccion();
            bool guardada = false;
            try {
                guardada = ControlaKeyViolation(false);
            } catch (const db::Refused& r) {
                avisa(r);
            }
            if (!guardada) deshace();
            return guardada;
        }
        deshace();
        // A deadlock is reported as a change by another user. An update conflict is reported that
        // way only when the caller sets ConflictoComoCambio; otherwise it goes on to the branches
        // below.
        if (e.code() == db::codes::kDeadlock || (avisos.ConflictoComoCambio && e.hasCode(db::codes::kUpdateConflict)))
            MensajeAviso(QStringLiteral("Los cambios introducidos han sido descartados debido a que otro usuario ha modificado la factura."), true);
        else if (e.code() == db::codes::kLockConflict)
            MensajeAviso(QStringLiteral("La modificación de esta factura está bloqueada por otro usuario."), avisos.BloqueoInmediato);
        else
            MensajeError(QStringLiteral("Ha ocurrido un error:\r\n") + e.message(), true);
    }
    return false;
}

// Rolls back whatever ConfirmaAlGuardar says, so with that flag off it also drops earlier saves
// that are still waiting for a commit.
void TDMFacturas::CancelaFactura()
{
    descartaCambios({&vencimientos_, &lineas_, &factura_});
    deshaceTransaccion();
}

void TDMFacturas::tomaValoresEdicion()
{
    valoresFactura_ = factura_.snapshot();
}

// ---------------------------------------------------------------- numbering

int TDMFacturas::NuevoNumeroFactura()
{
    // Year and series come from the header, so they must be set first. Gaps are not refilled: with
    // 1, 2 and 5 in use the result is 6, and an empty series starts at 1. Nothing reserves the
    // number, so two users can get the same one; the duplicate key at saving then leads to
    // ControlaKeyViolation.
    const QVariant m = escalar(QStringLiteral("SELECT MAX(NUMERO) FROM FACTURAS WHERE EMPRESA = :E AND ANO = :A AND SERIE = :S"),
                               {{"E", sesion_->EmpresaCodigo()}, {"A", factura_.value(kAno)}, {"S", factura_.value(kSerie)}});
    return m.isValid() && !m.isNull() ? m.toInt() + 1 : 1;
}

QDate TDMFacturas::FechaNuevaFactura()
{
    // The latest date is taken over all years and series of the company. Without any dated invoice
    // the default falls back to today.
    if (Empresa().EmpresaFacturaFechaDefectoUltima) {
        const QVariant m = escalar(QStringLiteral("SELECT MAX(FECHA) FROM FACTURAS WHERE EMPRESA = :E"), {{"E", sesion_->EmpresaCodigo()}});
        if (m.isValid() && !m.isNull()) return m.toDateTime().date();
    }
    return reloj::hoy();
}

int TDMFacturas::EjercicioNuevaFactura()
{
    // Follows the default date, not the calendar: with the last-date setting on and a last invoice
    // of 30 December 2023, the answer is 2023 even in January 2024.
    return FechaNuevaFactura().year();
}

QDate TDMFacturas::FechaParaNumero(int empresa, int ano, const QString& serie, int numero)
{
    const QDate nueva = FechaNuevaFactura();
    // Without a complete key there are no neighbours to look for, so the plain default date is
    // returned.
    if (empresa == 0 || ano == 0 || serie.isEmpty() || numero == 0) return nueva;
    auto vecina = [&](const char* sql) -> QDate {
        db::Query q(transaccion(), QString::fromLatin1(sql));
        q.bind(QStringLiteral("E"), empresa).bind(QStringLiteral("A"), ano).bind(QStringLiteral("S"), serie).bind(QStringLiteral("N"), numero);
        q.execute();
        QDate d;
        if (q.next() && !q.field(0).isNull()) d = q.field(0).asDateTime().date();
        q.close();
        return d;
    };
    // Dates of the nearest higher and lower numbers of the series.
    const QDate siguiente = vecina("SELECT FIRST 1 FECHA FROM FACTURAS WHERE EMPRESA = :E AND ANO = :A AND SERIE = :S "
                                   "AND NUMERO > :N ORDER BY NUMERO");
    const QDate anterior = vecina("SELECT FIRST 1 FECHA FROM FACTURAS WHERE EMPRESA = :E AND ANO = :A AND SERIE = :S "
                                  "AND NUMERO < :N ORDER BY NUMERO DESC");
    // Counted apart from the dates, because an invalid date from vecina can mean either that there
    // is no neighbour or that the neighbour has no date.
    const bool haySiguiente = escalar(QStringLiteral("SELECT COUNT(*) FROM FACTURAS WHERE EMPRESA = :E AND ANO = :A AND SERIE = :S AND NUMERO > :N"),
                                      {{"E", empresa}, {"A", ano}, {"S", serie}, {"N", numero}}).toInt() > 0;
    const bool hayAnterior = escalar(QStringLiteral("SELECT COUNT(*) FROM FACTURAS WHERE EMPRESA = :E AND ANO = :A AND SERIE = :S AND NUMERO < :N"),
                                     {{"E", empresa}, {"A", ano}, {"S", serie}, {"N", numero}}).toInt() > 0;
    // A new invoice's default date, but never after the end of the invoice's year.
    const QDate tope = std::min(nueva, QDate(ano, 12, 31));
    // Filling a gap takes the date of the lower number, which keeps dates rising with numbers:
    // number 6 between 5 of 10 March and 7 of 12 March gets 10 March.
    if (hayAnterior && haySiguiente) return anterior.isValid() ? anterior : tope;
    // A number before the first of the series takes the date of the one that follows it.
    if (haySiguiente) return siguiente.isValid() ? siguiente : nueva;
    // After the last number the later of the two dates wins. With a default of 15 March and the
    // previous invoice dated 20 March, the result is 20 March; for an invoice of last year, tope
    // is at most 31 December of that year.
    if (hayAnterior) return anterior.isValid() && anterior >= tope ? anterior : tope;
    return tope;
}

QString TDMFacturas::SerieFactura(const QVariant& delegacion, const QVariant& cliente)
{
    // The series is looked for in order: the customer's, then the delegation's, then the
    // company's. An empty series at one step counts as none and falls through to the next.
    // Customers and delegations are read under EmpresaClientesEmpresa, which may differ from the
    // invoicing company.
    if (cliente.isValid() && !cliente.isNull()) {
        const QString s = escalar(QStringLiteral("SELECT SERIEFACTURA FROM CLIENTES WHERE EMPRESA = :E AND CODIGO = :C"),
                                  {{"E", sesion_->EmpresaClientesEmpresa()}, {"C", cliente}}).toString();
        if (!s.isEmpty()) return s;
    }
    if (delegacion.isValid() && !delegacion.isNull() && !delegacion.toString().isEmpty()) {
        const QString s = escalar(QStringLiteral("SELECT SERIEFACTURA FROM DELEGACIONES WHERE EMPRESA = :E AND CODIGO = :C"),
                                  {{"E", sesion_->EmpresaClientesEmpresa()}, {"C", delegacion}}).toString();
        if (!s.isEmpty()) return s;
    }
    return Empresa().EmpresaSerieTransporte;
}

QString TDMFacturas::SerieRectificativa(const QString& serieOriginal)
{
    if (!serieOriginal.isEmpty()) {
        // Several delegations can share an invoice series; ordering by CODIGO makes the choice the
        // same on each call. The comparison with an empty text also leaves out NULL, since it is
        // not true for NULL in SQL.
        const QString s = escalar(QStringLiteral("SELECT FIRST 1 SERIERECTIFICATIVA FROM DELEGACIONES WHERE EMPRESA = :E "
                                                 "AND SERIEFACTURA = :S AND SERIERECTIFICATIVA <> '' ORDER BY CODIGO"),
                                  {{"E", sesion_->EmpresaClientesEmpresa()}, {"S", serieOriginal}}).toString();
        if (!s.isEmpty()) return s;
    }
    return Empresa().EmpresaSerieTransporteRectificativa;
}

// ---------------------------------------------------------------- saving

namespace {

// Header fields an accounting entry carries: a change of one re-posts the invoice.
const QStringList& camposContables()
{
    static const QStringList campos{
        "ANO", "SERIE", "NUMERO", "FECHA", "FECHAOPERACION", "SIIEJERCICIO", "SIIPERIODO", "CLICODIGO",
        "BASE1", "TIPOIVA1", "RE1", "BASE2", "TIPOIVA2", "RE2", "BASE3", "TIPOIVA3", "RE3", "BASE4", "TIPOIVA4", "RE4",
        "IRPF", "ANOFACTRELACIONADA", "SERIEFACTRELACIONADA", "NUMEROFACTRELACIONADA", "CLICLASEIVA"};
    return campos;
}

// Sets a Firebird context variable that triggers can read, or removes it by setting NULL. It lives
// only as long as the transaction, so it has to be set in the same transaction as the statements
// it is meant for.
void contexto(db::Transaction& t, const QString& nombre, bool activo)
{
    db::Query q(t, QStringLiteral("SELECT RDB$SET_CONTEXT('USER_TRANSACTION', :N, :V) FROM RDB$DATABASE"));
    q.bind(QStringLiteral("N"), nombre);
    if (activo) q.bind(QStringLiteral("V"), QStringLiteral("1"));
    else q.bind(QStringLiteral("V"), db::Null{});
    q.execute();
    // The row has to be fetched: the function is a column of the SELECT and is evaluated when the
    // row is produced.
    q.next();
    q.close();
}

} // namespace

void TDMFacturas::SetContextNoTriggerLog(bool activado)
{
    // Holds for the current transaction only; after a commit or rollback it must be set again.
    contexto(transaccion(), QStringLiteral("NoTriggerLog2"), activado);
}

void TDMFacturas::GuardarFactura(bool rectificativa)
{
    // Totals come first so that the header is written with them. From here to the commit every
    // exception leaves partial writes in the transaction, and this method does not roll back
    // itself: the caller has to, as Guarda does.
    CalculaTotales();
    db::Transaction& t = transaccion();
    aplicaCambios(t, factura_, lineas_, vencimientos_);

    // Compares the header with the snapshot taken when editing began. A changed BASE1 asks for a
    // new posting; a change in fields outside camposContables alone does not.
    QStringList cambiados = factura_.changedFields(valoresFactura_);
    RepostarContabilidad = false;
    for (const QString& c : cambiados)
        if (camposContables().contains(c)) RepostarContabilidad = true;

    const QVariantMap clave{{"E", factura_.value(kEmpresa)}, {"A", factura_.value(kAno)}, {"S", factura_.value(kSerie)},
                            {"N", factura_.value(kNumero)}};
    if (lineas_.rowCount() > 0) {
        // The header written again after its lines, so that the audit log records it.
        Bandera b(GuardandoFactura);
        // The context is on only around this update. Setting NUMERO to itself changes no value but
        // still makes the table's update triggers fire.
        contexto(t, QStringLiteral("AppLogTriggerEnabled"), true);
        db::Query q(t, QStringLiteral("UPDATE FACTURAS SET NUMERO = NUMERO WHERE EMPRESA = :E AND ANO = :A AND SERIE = :S AND NUMERO = :N"));
        for (auto it = clave.begin(); it != clave.end(); ++it) q.bindVariant(it.key(), it.value());
        q.execute();
        q.close();
        contexto(t, QStringLiteral("AppLogTriggerEnabled"), false);
    }
    if (!AlbaranesFacturadosAhora.isEmpty() && !rectificativa) {
        // Only notes without an invoice are stamped, so another invoice's stamp is never
        // overwritten. The list must hold ids built as series, year and number joined together: A,
        // 2024 and 7 give A20247.
        db::Query q(t, QStringLiteral("UPDATE ALBARANES SET FACTURAANO = :A, FACTURASERIE = :S, FACTURANUMERO = :N "
                                      "WHERE EMPRESA = :E AND FACTURANUMERO IS NULL AND SERIE || ANO || NUMERO = :ID"));
        // A note left with another invoice (another user invoiced it meanwhile) refuses the save.
        db::Query otra(t, QStringLiteral("SELECT SERIE, ANO, NUMERO FROM ALBARANES WHERE EMPRESA = :E AND SERIE || ANO || NUMERO = :ID "
                                         "AND FACTURANUMERO IS NOT NULL AND NOT (FACTURAANO = :A AND FACTURASERIE = :S "
                                         "AND FACTURANUMERO = :N)"));
        for (const QString& id : AlbaranesFacturadosAhora) {
            // Both queries take the same parameters. The update runs before the check, so a note
            // stamped here carries this invoice's key and passes, as does one that had it already;
            // only a note with a different invoice is found.
            for (db::Query* c : {&q, &otra}) {
                for (auto it = clave.begin(); it != clave.end(); ++it) c->bindVariant(it.key(), it.value());
                c->bind(QStringLiteral("ID"), id);
                c->execute();
            }
            if (otra.next()) {
                const QString codigo = TDMDocumentoVenta::CodigoCompleto(Empresa(), int(otra.field(1).asInt()), otra.field(0).asString(), int(otra.field(2).asInt()));
                otra.close();
                throw db::Refused(QStringLiteral("El albarán ") + codigo + QStringLiteral(" ya está completamente facturado."));
            }
            otra.close();
        }
        q.close();
    }
    if (!TransitariosFacturadosAhora.isEmpty() && !rectificativa) estampaTransitarios(t, clave);
    // The hook works inside the same transaction before the commit, so what it writes stands or
    // falls with the invoice, and an exception from it stops the save.
    if (AntesDeConfirmar) AntesDeConfirmar(t);
    if (ConfirmaAlGuardar) t.commit();
    // The sets accept their changes as saved only at this point. If an earlier step fails they
    // still hold them pending, which is what allows a second save after a renumbering.
    for (db::RecordSet* r : {&factura_, &lineas_, &vencimientos_}) r->commitUpdates();
    Ano = int(factura_.asInt(kAno));
    Serie = factura_.asString(kSerie);
    Numero = int(factura_.asInt(kNumero));
    AlbaranesFacturadosAhora.clear();
    TransitariosFacturadosAhora.clear();
    // Posting waits for the commit because its own failure rolls the transaction back, and that
    // must not undo the invoice. With ConfirmaAlGuardar off no posting is made here.
    if (RepostarContabilidad && Empresa().EmpresaContaSincronizar && ConfirmaAlGuardar) repostaContabilidad();
    // The saved values become the new baseline, so a second save without reopening is compared
    // with this one. It comes after the posting so that a new ASIENTO is included.
    tomaValoresEdicion();
    emit FacturaGuardada(Ano, Serie, Numero);
}

namespace {
// One posting function for the whole program, shared by all instances. The static inside the
// function is created at the first call, so it can be installed at any moment of start-up.
TDMFacturas::PostaFactura& postaInstalada()
{
    static TDMFacturas::PostaFactura posta;
    return posta;
}
} // namespace

void TDMFacturas::InstalaAsientoFactura(PostaFactura posta)
{
    // The test for an installed function is made before the move below leaves the parameter
    // without a defined content.
    enganches::Marca(QStringLiteral("TDMFacturas::InstalaAsientoFactura"), bool(posta));
    postaInstalada() = std::move(posta);
}

// The saved invoice posted again; its entry number stored under the audit context. A failure
// here leaves the saved invoice as it is (the posting has told the user).
void TDMFacturas::repostaContabilidad()
{
    const PostaFactura& posta = postaInstalada();
    if (!posta) return;
    try {
        const int asiento = posta(*sesion_, int(factura_.asInt(kEmpresa)), Ano, Serie, Numero);
        // An entry number of zero or less means there is nothing to store on the invoice.
        if (asiento <= 0) return;
        Bandera b(GuardandoFactura);
        // The save has already committed, so this starts a new transaction; the context variable
        // has to be set again in it and the update needs its own commit.
        db::Transaction& t = transaccion();
        contexto(t, QStringLiteral("AppLogTriggerEnabled"), true);
        db::Query q(t, QStringLiteral("UPDATE FACTURAS SET ASIENTO = :ASIENTO WHERE EMPRESA = :E AND ANO = :A AND SERIE = :S AND NUMERO = :N"));
        q.bind(QStringLiteral("ASIENTO"), asiento);
        q.bindVariant(QStringLiteral("E"), factura_.value(kEmpresa));
        q.bind(QStringLiteral("A"), Ano);
        q.bind(QStringLiteral("S"), Serie);
        q.bind(QStringLiteral("N"), Numero);
        q.execute();
        q.close();
        contexto(t, QStringLiteral("AppLogTriggerEnabled"), false);
        t.commit();
        // The entry number is repeated in the header in memory and accepted at once as saved, so
        // the next save does not take it for a pending change.
        const bool editando = factura_.state() != db::RecordSet::State::Browse;
        if (!editando) factura_.edit();
        factura_.setValue(QStringLiteral("ASIENTO"), asiento);
        factura_.post();
        factura_.commitUpdates();
    } catch (const std::exception&) {
        deshaceTransaccion();
    }
}

bool TDMFacturas::ControlaKeyViolation(bool rectificativa)
{
    Bandera b(ControlandoClaveDuplicada);
    db::RenumberingInsert guardado;
    // A run may meet another run taking numbers in the same series invoice after invoice.
    guardado.attempts = NumeroLibreAlGuardar ? 20 : 2;
    // The rollback goes first, so the failed writes are gone and the highest number is read in a
    // fresh transaction, including those other users have committed. The header and the keys of
    // its lines and due dates then change together, since children left with the old number would
    // no longer belong to the invoice.
    guardado.renumber = [this] {
        deshaceTransaccion();
        const int numero = NuevoNumeroFactura();
        if (factura_.state() == db::RecordSet::State::Browse) factura_.edit();
        factura_.setValue(kNumero, numero);
        cambiaClaveHijos(int(factura_.asInt(kAno)), factura_.asString(kSerie), numero);
        emit CambiaClave(numero);
        return true;
    };
    guardado.insert = [this, rectificativa] { GuardarFactura(rectificativa); };
    const QString impide = QStringLiteral("En estos momentos existe algún proceso o problema que impide guardar facturas.");
    guardado.refused = [this, impide](const db::Error&) {
        deshaceTransaccion();
        // A run tries again quietly; it tells only when it gives up.
        if (!NumeroLibreAlGuardar) MensajeError(impide);
    };
    try {
        guardado.run(true);
    } catch (const db::Error& e) {
        deshaceTransaccion();
        // Outside a run the refused handler gives the message for a duplicate key, so it is not
        // repeated here. A db::Refused from the save is not caught and reaches the caller.
        if (!db::isDuplicateKey(e)) MensajeError(QStringLiteral("Ha ocurrido un error:\r\n") + e.message());
        else if (NumeroLibreAlGuardar) MensajeError(impide);
        return false;
    }
    MensajeInformacion(QStringLiteral("El número de factura ha sido modificado porque otro usuario lo ha utilizado."));
    return true;
}

void TDMFacturas::Guarda(bool rectificativa)
{
    try {
        GuardarFactura(rectificativa);
    } catch (const db::Error& e) {
        deshaceTransaccion();
        // Only a duplicate key is worth a second try. When renumbering fails as well, the original
        // error is thrown on, with the invoice still in memory.
        if (!db::isDuplicateKey(e)) throw;
        if (!ControlaKeyViolation(rectificativa)) throw;
    } catch (...) {
        // A refusal (db::Refused) or any other failure leaves nothing of the save behind either.
        deshaceTransaccion();
        throw;
    }
}

void TDMFacturas::EliminaFactura()
{
    if (factura_.isEmpty()) return;
    // An invoice with a value in SIIESTADOREGISTRO can be deleted only if the company's setting
    // allows it, while linked accounting entries refuse it whatever the settings. Both checks come
    // before any change, so a refusal has nothing to undo.
    if (!factura_.isNull(QStringLiteral("SIIESTADOREGISTRO")) && !Empresa().EmpresaSIIEliminarFacturas)
        throw db::Refused(QStringLiteral("La factura no puede ser eliminada porque ha sido presentada al SII."));
    if (!factura_.isNull(QStringLiteral("ASIENTO")) || !factura_.isNull(QStringLiteral("ASIENTOCOBRO")))
        throw db::Refused(QStringLiteral("La factura no puede ser eliminada porque tiene asientos enlazados."));
    try {
        // The transaction is handed over as a function, so the helper gets a started one whenever
        // it asks.
        eliminaConHijos(factura_, lineas_, vencimientos_, [this]() -> db::Transaction& { return transaccion(); });
    } catch (...) {
        CancelaFactura();
        throw;
    }
}

// ---------------------------------------------------------------- lines

void TDMFacturas::NuevaLinea()
{
    lineas_.append();
}

void TDMFacturas::EliminaLinea()
{
    // The flag stops a second deletion from beginning while this one is still running, for
    // instance during the question to the user.
    if (lineas_.isEmpty() || EliminandoLineas) return;
    Bandera b(EliminandoLineas);
    // A line being entered or edited is cancelled first. Cancelling a new line can leave the set
    // empty, hence the second check.
    if (lineas_.state() != db::RecordSet::State::Browse) lineas_.cancel();
    if (lineas_.isEmpty()) return;
    const int albNumero = int(lineas_.asInt(QStringLiteral("ALBNUMERO")));
    if (albNumero != 0) {
        const QString tipo = lineas_.asString(QStringLiteral("TIPOALBARAN"));
        // Only the text before the first dash identifies the kind of source document; without a
        // dash the whole text does.
        const QString clase = tipo.section(QLatin1Char('-'), 0, 0);
        const int albAno = int(lineas_.asInt(QStringLiteral("ALBANO")));
        const QString albSerie = lineas_.asString(QStringLiteral("ALBSERIE"));
        const QString referencia = clase.toLower() + QLatin1Char(' ') + QString::number(albAno) + QLatin1Char('/') + QString::number(albNumero);
        const TIdDocumento id{albAno, albNumero};
        // The source document moves from the inserted to the deleted list, so it never stands in
        // both. This happens even if the user keeps its other lines.
        ViajesInsertados.removeAll(id);
        ViajesEliminados.append(id);
        const QVariant codigo = lineas_.value(QStringLiteral("CODIGOLINEA"));
        // Other lines of the same source document.
        QList<QVariant> hermanas;
        // The sibling codes are collected first and removed afterwards, because removing a row
        // while walking by index would shift the ones behind it.
        for (int i = 0; i < lineas_.rowCount(); ++i) {
            auto v = [&](const char* c) { return lineas_.valueAt(i, lineas_.fieldIndex(QString::fromLatin1(c))); };
            if (v("CODIGOLINEA") == codigo) continue;
            if (v("TIPOALBARAN").toString().section(QLatin1Char('-'), 0, 0) == clase && v("ALBANO").toInt() == albAno
                && v("ALBSERIE").toString() == albSerie && v("ALBNUMERO").toInt() == albNumero)
                hermanas << v("CODIGOLINEA");
        }
        if (!hermanas.isEmpty()) {
            if (MensajePregunta(QStringLiteral("Existen más líneas que hacen referencia al ") + referencia
                                    + QStringLiteral(". ¿Desea eliminarlas también?"), 1, true)) {
                for (const QVariant& h : hermanas)
                    if (lineas_.locate({{QStringLiteral("CODIGOLINEA"), h}})) lineas_.remove();
            } else {
                MensajeAviso(QStringLiteral("Al no borrar todas las referencias a ") + referencia
                             + QStringLiteral(" debe comprobar las líneas manualmente para evitar inconsistencias."));
            }
            // Locating and removing siblings moves the current row, so the line the user chose is
            // looked up again before the removal below.
            lineas_.locate({{QStringLiteral("CODIGOLINEA"), codigo}});
        }
    }
    lineas_.remove();
    if (factura_.state() != db::RecordSet::State::Browse) CalculaTotales();
}

void TDMFacturas::ReordenaLineas(int origen, int destino)
{
    // Positions of zero or less are not accepted as a target; -1 serves below as a parking place.
    if (origen == destino || destino <= 0) return;
    if (lineas_.state() != db::RecordSet::State::Browse) lineas_.post();
    const QString orden = QStringLiteral("ORDEN");
    auto pon = [&](int de, int a) {
        if (!lineas_.locate({{orden, de}})) return;
        // The post hooks stay off for this one change of order, so that a move across many lines
        // does not run them on every row.
        db::RecordSet::PostHooksOff sinTotales(lineas_);
        lineas_.edit();
        lineas_.setValue(orden, a);
        lineas_.post();
    };
    // The line is parked at -1 so that its position is free, the ones between move one place each
    // into the position just vacated, and the line lands last. Moving 4 to 2: 4 goes to -1, 3 to
    // 4, 2 to 3, -1 to 2. Moving 2 to 4: 2 goes to -1, 3 to 2, 4 to 3, -1 to 4. The direction of
    // each loop matters, as rows are found by ORDEN and two with the same value could not be told
    // apart.
    pon(origen, -1);
    if (origen > destino)
        for (int i = origen; i >= destino + 1; --i) pon(i - 1, i);
    else
        for (int i = origen; i <= destino - 1; ++i) pon(i + 1, i);
    pon(-1, destino);
}

void TDMFacturas::NuevoVencimiento()
{
    vencimientos_.append();
}

bool TDMFacturas::EliminaVencimiento()
{
    return eliminaVencimiento(vencimientos_);
}

// ---------------------------------------------------------------- lists

QStringList TDMFacturas::InformaSaltosNumeracion(int ano) { return InformaSaltosNumeracionFacturas(*sesion_, ano); }

void TDMFacturas::RecalcularTotalTodasFacturas(const QString& ano) { recalculaFacturasAno(ano, false); }

void TDMFacturas::RecalcularDatosTitularFacturas(const QString& ano) { recalculaFacturasAno(ano, true); }

void TDMFacturas::recalculaFacturasAno(const QString& ano, bool titular)
{
    bool esNumero = false;
    const int ejercicio = ano.toInt(&esNumero);
    // The year must be a number of exactly four characters, so a choice such as all years is
    // refused.
    if (ano.size() != 4 || !esNumero) {
        MensajeError(QStringLiteral("Introduzca un año"));
        return;
    }
    struct Clave {
        int ano;
        QString serie;
        int numero;
    };
    // The keys are read in full in a transaction of their own that ends before the first save, so
    // no cursor is left open while the loop below opens, saves and commits invoices one by one.
    QList<Clave> claves;
    {
        db::Transaction t(sesion_->Conexion(), db::TransactionOptions{db::Isolation::ReadCommitted, true});
        db::Query q(t, QStringLiteral("SELECT ANO, SERIE, NUMERO FROM FACTURAS WHERE EMPRESA = :E AND ANO = :A ORDER BY SERIE, NUMERO"));
        q.bind(QStringLiteral("E"), sesion_->EmpresaCodigo()).bind(QStringLiteral("A"), ejercicio);
        q.execute();
        while (q.next()) claves.append({int(q.field(0).asInt()), q.field(1).asString(), int(q.field(2).asInt())});
        q.close();
        t.commit();
    }
    for (const Clave& c : claves) {
        // An invoice deleted since the keys were read is skipped.
        if (!AbreFactura(c.ano, c.serie, c.numero)) continue;
        EditaFactura();
        if (titular) {
            try {
                // The customer's validation and rule run again on it.
                factura_.applyRules(QStringLiteral("CLICODIGO"));
            } catch (const db::Refused&) {
                // A refusal ends the whole run without a message from here; invoices already saved
                // in the loop are not restored by this method.
                CancelaFactura();
                return;
            }
        } else {
            CalculaTotales();
        }
        try {
            // Saved directly and not through Guarda, as the key does not change and no renumbering
            // is wanted. Any failure cancels the current invoice and stops the run.
            GuardarFactura(false);
        } catch (...) {
            CancelaFactura();
            throw;
        }
    }
}

QStringList InformaSaltosNumeracionFacturas(TContextoSesion& sesion, int ano)
{
    QStringList codigos;
    {
        // Each number + 1 that no invoice of the series has and that lies below the series' largest.
        db::Transaction t(sesion.Conexion(), db::TransactionOptions{db::Isolation::ReadCommitted, true});
        // Only the first missing number of each gap is reported: with 1, 2, 5, 6 and 9 the result
        // is 3 and 7, without 4 and 8. Numbers missing before the first invoice are not noticed,
        // and the limit of the largest number keeps 10 from being listed.
        db::Query q(t, QStringLiteral(
            "SELECT F.ANO, F.SERIE, F.NUMERO + 1 FROM FACTURAS F WHERE F.EMPRESA = :E AND F.ANO = :A "
            "AND NOT EXISTS (SELECT 1 FROM FACTURAS G WHERE G.EMPRESA = F.EMPRESA AND G.ANO = F.ANO "
            "AND G.SERIE = F.SERIE AND G.NUMERO = F.NUMERO + 1) "
            "AND F.NUMERO + 1 < (SELECT MAX(H.NUMERO) FROM FACTURAS H WHERE H.EMPRESA = F.EMPRESA AND H.ANO = F.ANO "
            "AND H.SERIE = F.SERIE) ORDER BY 1, 2, 3"));
        q.bind(QStringLiteral("E"), sesion.EmpresaCodigo()).bind(QStringLiteral("A"), ano);
        q.execute();
        while (q.next())
            codigos << CodigoFactura(sesion.Empresa(), q.field(0).asInt(), q.field(1).asString(), q.field(2).asInt());
        q.close();
        t.commit();
    }
    if (!codigos.isEmpty())
        MensajeAviso(QStringLiteral("Se han detectado saltos en la numeración de las facturas:\r\n\r\n")
                     + codigos.join(QStringLiteral("\r\n")).trimmed());
    return codigos;
}

// ---------------------------------------------------------------- receipt

TDatosTicket TDMFacturas::DatosTicket(const QString& serie, int ano, int numero)
{
    const TAjustesEmpresa& e = Empresa();
    TDatosTicket d;
    d.empresa = e.EmpresaNombre;
    d.cif = e.EmpresaCIF;
    d.telefono = e.EmpresaTelefono;
    d.direccion = e.EmpresaDireccion;
    d.ano = ano;
    d.numero = numero;
    // Reads through its own transaction and not the record sets, so the receipt shows the invoice
    // as committed, without changes still being edited.
    db::Transaction t(sesion_->Conexion(), db::TransactionOptions{db::Isolation::ReadCommitted, true});
    db::Query f(t, QStringLiteral("SELECT FECHA, BASEIMPONIBLE, IVATOTAL, TOTAL, TIPOIVA1, TIPOIVA2, TIPOIVA3, TIPOIVA4 "
                                  "FROM FACTURAS WHERE EMPRESA = :E AND ANO = :A AND SERIE = :S AND NUMERO = :N"));
    f.bind(QStringLiteral("E"), sesion_->EmpresaCodigo()).bind(QStringLiteral("A"), ano).bind(QStringLiteral("S"), serie)
        .bind(QStringLiteral("N"), numero);
    f.execute();
    if (!f.next()) throw EVelmora(QStringLiteral("No existe la factura %1.").arg(CodigoFactura(e, ano, serie, numero)));
    d.fecha = f.field(0).asDateTime().date();
    d.base = f.field(1).asCurrency();
    d.iva = f.field(2).asCurrency();
    d.total = f.field(3).asCurrency();
    // Columns 4 to 7 are the four tax types; an unused bracket is NULL and is left out, so the
    // list can have fewer than four entries.
    for (int i = 4; i < 8; ++i)
        if (!f.field(i).isNull()) d.tiposIVA << f.field(i).asCurrency();
    f.close();
    // Only lines marked IMPRIMIBLE appear, in the order ReordenaLineas maintains, so the amounts
    // listed need not add up to the base taken from the header.
    db::Query l(t, QStringLiteral("SELECT UNIDADES, CONCEPTO, IMPORTE FROM FACTURASLINEAS WHERE EMPRESA = :E AND ANO = :A "
                                  "AND SERIE = :S AND NUMERO = :N AND IMPRIMIBLE = 1 ORDER BY ORDEN, CODIGOLINEA"));
    l.bind(QStringLiteral("E"), sesion_->EmpresaCodigo()).bind(QStringLiteral("A"), ano).bind(QStringLiteral("S"), serie)
        .bind(QStringLiteral("N"), numero);
    l.execute();
    while (l.next()) d.lineas.append({l.field(0).asVariant(), l.field(1).asString(), l.field(2).asCurrency()});
    l.close();
    t.commit();
    return d;
}

// The data come from the database, so the invoice has to be saved and committed before printing; a
// key that does not exist throws from DatosTicket before anything is sent.
void TDMFacturas::ImprimeTicket(const QString& serie, int ano, int numero)
{
    EnviaTicket(DispositivoTicket, ComponeTicket(DatosTicket(serie, ano, numero)));
}
