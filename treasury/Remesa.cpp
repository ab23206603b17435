/*
 * Keeps one remittance open, with its header, its movements and the changes not yet written,
 * inside a single transaction. NuevaRemesa or AbreRemesa fills the state, AsignaMovimiento and
 * QuitaMovimiento change only memory, and GuardarRemesa writes the pending changes, posts the
 * entry when due and commits. instantanea_ holds the header as last opened or saved and decides
 * what counts as changed, while cabeceraLeida_ holds the stored columns used to detect another
 * user's save. Posting and annulling are done by installed callbacks, so without them a remittance
 * is stored with no new entry.
 */
#include "treasury/Remesa.h"
#include "treasury/RemesaFichero.h"

#include <QVariantMap>
#include <utility>

#include "base/Excepciones.h"
#include "core/ContextoSesion.h"
#include "core/Empresa.h"
#include "core/Mensajes.h"
#include "db/Query.h"
#include "db/RowConflict.h"
#include "db/Transaction.h"
#include "base/Reloj.h"
#include "core/Enganches.h"

namespace {

// The function object is a local static, built on the first call, so an installer that runs during
// static initialisation already finds it. It is shared by all the modules of the process.
TDMRemRemesa::TAsientoRemesa& asientoInstalado()
{
    static TDMRemRemesa::TAsientoRemesa a;
    return a;
}

TDMRemRemesa::TAnulaAsientoRemesa& anulaInstalada()
{
    static TDMRemRemesa::TAnulaAsientoRemesa a;
    return a;
}

// Keeps NULL apart from 0, so an unset bank or entry is written back as NULL.
QVariant entero(const db::Field& f) { return f.isNull() ? QVariant() : QVariant(f.asInt()); }

// Runs one statement in the given transaction without committing; the caller decides whether it
// stays.
void ejecuta(db::Transaction& t, const QString& sql, const QVariantMap& params)
{
    db::Query q(t, sql);
    for (auto it = params.begin(); it != params.end(); ++it) q.bindVariant(it.key(), it.value());
    q.execute();
}

// Ends in "AND ", so the text added by leeFilas must begin with a condition. The left joins keep a
// movement whose party, bank account or mandate is not found; mandate columns are filled only for
// 'Cliente' movements.
const char* const kSelectMovimientos =
    "SELECT C.CODIGO, C.CONTRATIPO, C.CLICODIGO, C.MEDIOPAGO, C.VENCIMIENTO, C.IMPORTE, C.BANCOCLIENTE, C.ASIENTO, "
    "C.CREADOREMESA, C.VENCIMIENTOS, C.VENCIMIENTOSCONTRAPARTE, C.OBSERVACIONES, P.NOMBRE AS CLINOMBRE, P.NIF AS CLINIF, "
    "B.IBAN AS CLIIBAN, B.BICSWIFT AS CLIBICSWIFT, M.MANDATOREFERENCIA, M.MANDATOFECHAFIRMA, M.MANDATOSECUENCIA "
    "FROM COBRO C "
    "LEFT JOIN CLIACREPROVTRANS P ON P.EMPRESA = C.EMPRESA AND P.TIPO = C.CONTRATIPO AND P.CODIGO = C.CLICODIGO "
    "LEFT JOIN CAPTBANCO B ON B.EMPRESA = C.EMPRESA AND B.TIPO = C.CONTRATIPO AND B.CAPTCODIGO = C.CLICODIGO "
    "AND B.CODIGO = C.BANCOCLIENTE "
    "LEFT JOIN BANCOS M ON C.CONTRATIPO = 'Cliente' AND M.EMPRESA = C.EMPRESA AND M.CODCLIENTE = C.CLICODIGO "
    "AND M.NUMBANCO = C.BANCOCLIENTE "
    "WHERE C.EMPRESA = :EMPRESA AND ";

} // namespace

// Read committed lets later statements see what other users have committed meanwhile. The check in
// escribeCabecera needs this: under a snapshot it would compare with the old row.
TDMRemRemesa::TDMRemRemesa(TContextoSesion& sesion)
    : sesion_(&sesion),
      transaccion_(std::make_unique<db::Transaction>(sesion.Conexion(), db::Isolation::ReadCommitted))
{
}

TDMRemRemesa::~TDMRemRemesa()
{
    // The transaction rolls back with the module: a remittance never stored takes its entry along.
    if (nueva_ && transaccion_->isActive()) transaccion_->rollback();
    anulaAsientoNoGuardado();
}

void TDMRemRemesa::InstalaAsientoRemesa(TAsientoRemesa asiento)
{
    // The mark is made before the move, because afterwards the function object may no longer tell
    // whether it held a callback.
    enganches::Marca(QStringLiteral("TDMRemRemesa::InstalaAsientoRemesa"), bool(asiento));
    asientoInstalado() = std::move(asiento);
}
void TDMRemRemesa::InstalaAnulaAsientoRemesa(TAnulaAsientoRemesa anula)
{
    enganches::Marca(QStringLiteral("TDMRemRemesa::InstalaAnulaAsientoRemesa"), bool(anula));
    anulaInstalada() = std::move(anula);
}

// Annuls the entry posted for a new remittance whose save was never committed. AsentarRemesa
// records the code in asientoNuevo_ and GuardarRemesa clears it after the commit, so a saved
// remittance keeps its entry.
void TDMRemRemesa::anulaAsientoNoGuardado()
{
    // The code is taken and zeroed in one step, so a Cancela followed by the destructor annuls the
    // entry once.
    const int asiento = std::exchange(asientoNuevo_, 0);
    const int codigo = remesa_.Codigo;
    if (!nueva_ || asiento <= 0 || codigo <= 0 || !anulaInstalada()) return;
    nueva_ = false;
    try {
        anulaInstalada()(*sesion_, codigo, asiento);
    } catch (const std::exception& e) {
        // The error ends in a warning because the destructor also calls this method, and an
        // exception leaving a destructor would end the program.
        MensajeAviso(QStringLiteral("Ha ocurrido un error anulando el asiento %1 de la remesa cancelada:\r\n").arg(asiento) + TextoExcepcion(e));
    }
}

bool TDMRemRemesa::Sincroniza() const { return sesion_->Empresa().EmpresaContaSincronizar; }

// Inserts the row at once, so the remittance has a code and can be read back, but commits nothing:
// Cancela or the destructor undoes it. A generator value is not returned on rollback, so a
// cancelled remittance leaves a gap in the codes.
int TDMRemRemesa::NuevaRemesa()
{
    const QDate hoy = Hoy.isValid() ? Hoy : reloj::hoy();
    db::Transaction& t = Transaccion();
    const int codigo = int(db::nextGeneratorValue(t, QStringLiteral("GEN_REMESA")));
    ejecuta(t,
            QStringLiteral("INSERT INTO REMESA (EMPRESA, CODIGO, MEDIOPAGO, ESTADO, FECHACREACION, FECHACARGO, GASTOS) "
                           "VALUES (:EMPRESA, :CODIGO, 3, 0, :HOY, :HOY, 0)"),
            {{"EMPRESA", sesion_->EmpresaCodigo()}, {"CODIGO", codigo}, {"HOY", hoy}});
    leeCabecera(codigo);
    nueva_ = true;
    asientoNuevo_ = 0;
    instantanea_ = remesa_;
    instantanea_.Codigo = 0;   // a new remittance counts as changed
    movimientos_.clear();
    quitados_.clear();
    anadidos_.clear();
    return codigo;
}

namespace {
// The header columns the remittance window edits.
constexpr const char* kColumnasCabecera[] = {"MEDIOPAGO", "DESTINO", "FECHACREACION", "FECHACARGO", "GASTOS"};
} // namespace

// Replaces remesa_ as a whole, dropping header edits not yet written. When the row does not exist
// both remesa_ and cabeceraLeida_ end up empty, which also turns off the check in escribeCabecera.
void TDMRemRemesa::leeCabecera(int codigo)
{
    db::Query q(Transaccion(),
                QStringLiteral("SELECT R.*, M.NOMBRE AS MEDIOPAGONOMBRE, B.ENTIDAD AS DESTINOENTIDAD, B.IBAN AS DESTINOIBAN, "
                               "B.REFERENCIAPRESENTADOR, B.BICSWIFT AS DESTINOBICSWIFT, B.SUBCUENTACONTABLE "
                               "FROM REMESA R LEFT JOIN MEDIOPAGO M ON M.CODIGO = R.MEDIOPAGO "
                               "LEFT JOIN CUENTASBANCOSEMPRESA B ON B.EMPRESA = R.EMPRESA AND B.CODIGO = R.DESTINO "
                               "WHERE R.EMPRESA = :EMPRESA AND R.CODIGO = :CODIGO"));
    q.bind("EMPRESA", sesion_->EmpresaCodigo()).bind("CODIGO", codigo);
    q.execute();
    if (!q.next()) {
        remesa_ = {};
        cabeceraLeida_.clear();
        return;
    }
    cabeceraLeida_.clear();
    // The raw values are kept, NULL included, because they are compared later with the stored row;
    // the converted fields of remesa_ would lose that difference.
    for (const char* c : kColumnasCabecera) cabeceraLeida_.insert(QString::fromLatin1(c), q[QString::fromLatin1(c)].asVariant());
    TRemesaCabecera r;
    r.Codigo = q["CODIGO"].asInt();
    r.MedioPago = q["MEDIOPAGO"].asInt();
    r.Estado = q["ESTADO"].asInt();
    r.Destino = entero(q["DESTINO"]);
    r.FechaCreacion = q["FECHACREACION"].asDate();
    r.FechaImpGen = q["FECHAIMPGEN"].asDate();
    r.FechaCargo = q["FECHACARGO"].asDate();
    r.Total = q["TOTAL"].asCurrency();
    r.Gastos = q["GASTOS"].asCurrency();
    r.Asiento = entero(q["ASIENTO"]);
    r.SepaMsgId = q["SEPAMSGID"].asString();
    r.SepaPmtInfId = q["SEPAPMTINFID"].asString();
    r.MedioPagoNombre = q["MEDIOPAGONOMBRE"].asString();
    r.DestinoEntidad = q["DESTINOENTIDAD"].asString();
    r.DestinoIBAN = q["DESTINOIBAN"].asString().trimmed();
    r.DestinoReferenciaPresentador = q["REFERENCIAPRESENTADOR"].asString().trimmed();
    r.DestinoBICSWIFT = q["DESTINOBICSWIFT"].asString().trimmed();
    r.DestinoSubcuenta = q["SUBCUENTACONTABLE"].asString();
    remesa_ = r;
}

// Reads in the module's transaction, so it sees rows already written by an unfinished save.
// EMPRESA is bound here and must not be among params.
QList<TMovimientoRemesa> TDMRemRemesa::leeFilas(const QString& where, const QVariantMap& params)
{
    db::Query q(Transaccion(), QString::fromLatin1(kSelectMovimientos) + where);
    q.bind("EMPRESA", sesion_->EmpresaCodigo());
    for (auto it = params.begin(); it != params.end(); ++it) q.bindVariant(it.key(), it.value());
    q.execute();
    QList<TMovimientoRemesa> l;
    while (q.next()) {
        TMovimientoRemesa m;
        m.Codigo = q["CODIGO"].asInt();
        m.ContraTipo = q["CONTRATIPO"].asString();
        m.CliCodigo = q["CLICODIGO"].asInt();
        m.MedioPago = q["MEDIOPAGO"].asInt();
        m.Vencimiento = q["VENCIMIENTO"].asDate();
        m.Importe = q["IMPORTE"].asCurrency();
        m.BancoCliente = entero(q["BANCOCLIENTE"]);
        m.Asiento = entero(q["ASIENTO"]);
        m.CreadoRemesa = q["CREADOREMESA"].asInt() == 1;
        m.Vencimientos = q["VENCIMIENTOS"].asString();
        m.VencimientosContraparte = q["VENCIMIENTOSCONTRAPARTE"].asString();
        m.Observaciones = q["OBSERVACIONES"].asString();
        m.CliNombre = q["CLINOMBRE"].asString();
        m.CliNIF = q["CLINIF"].asString();
        m.CliIBAN = q["CLIIBAN"].asString().trimmed();
        m.CliBICSWIFT = q["CLIBICSWIFT"].asString().trimmed();
        m.MandatoReferencia = q["MANDATOREFERENCIA"].asString().trimmed();
        m.MandatoFechaFirma = q["MANDATOFECHAFIRMA"].asDate();
        m.MandatoSecuencia = q["MANDATOSECUENCIA"].asString().trimmed().toUpper();
        l.append(m);
    }
    return l;
}

// Takes payment means and bank from the movements linked in the database. Additions still pending
// in anadidos_ have no stored link, so they do not count, and with no linked row nothing changes.
void TDMRemRemesa::TomaDefectosDeMovimientos()
{
    if (!Abierta() || movimientos_.isEmpty()) return;
    db::Query q(Transaccion(), QStringLiteral(
        "SELECT FIRST 1 COALESCE(FP.MEDIOPAGO, FPR.MEDIOPAGO, NULLIF(C.MEDIOPAGO, 0)) AS MEDIO, "
        "COALESCE(F.CUENTABANCO, A.CODIGOBANCO, C.BANCO) AS BANCO FROM COBRO C "
        "LEFT JOIN COBROVENCIMIENTO CV ON CV.EMPRESA = C.EMPRESA AND CV.COBCODIGO = C.CODIGO "
        "LEFT JOIN FACTURAS F ON CV.VTOFACTIPO = 'FAC' AND F.EMPRESA = CV.EMPRESA AND F.ANO = CV.VTOFACANO "
        "AND F.SERIE = CV.VTOFACSERIE AND F.NUMERO = CV.VTOFACNUMERO "
        "LEFT JOIN FORMAPAGO FP ON FP.EMPRESA = F.EMPRESA AND FP.CODIGO = F.FORMAPAGO "
        "LEFT JOIN FACTURASAJENAS A ON CV.VTOFACTIPO = 'REC' AND A.EMPRESA = CV.EMPRESA AND A.ANO = CV.VTOFACANO "
        "AND A.SERIE = CV.VTOFACSERIE AND A.NUMERO = CV.VTOFACNUMERO "
        "LEFT JOIN FORMAPAGO FPR ON FPR.EMPRESA = A.EMPRESA AND FPR.CODIGO = A.FORMAPAGO "
        "WHERE C.EMPRESA = :EMPRESA AND C.REMESA = :REMESA ORDER BY C.CODIGO, CV.VTOFACANO, CV.VTOFACNUMERO"));
    q.bind("EMPRESA", sesion_->EmpresaCodigo()).bind("REMESA", remesa_.Codigo);
    q.execute();
    if (!q.next()) return;
    const QVariant medio = q["MEDIO"].isNull() ? QVariant(remesa_.MedioPago) : q["MEDIO"].asVariant();
    // The first bank found wins: the one already in the header, then the movement's, then the
    // company's main bank. With header bank 4 and an invoice on bank 7, 4 stays.
    QVariant banco = remesa_.Destino;
    if (banco.isNull()) banco = q["BANCO"].isNull() ? QVariant() : q["BANCO"].asVariant();
    if (banco.isNull() && sesion_->Empresa().EmpresaBancoPrincipal > 0) banco = sesion_->Empresa().EmpresaBancoPrincipal;
    q.close();
    ejecuta(Transaccion(), QStringLiteral("UPDATE REMESA SET MEDIOPAGO = :MEDIO, DESTINO = :DESTINO WHERE EMPRESA = :EMPRESA AND CODIGO = :CODIGO"),
            {{"MEDIO", medio}, {"DESTINO", banco}, {"EMPRESA", sesion_->EmpresaCodigo()}, {"CODIGO", remesa_.Codigo}});
    // Reading again brings the names and IBAN of the new bank and renews cabeceraLeida_; otherwise
    // the next save would take this update for another user's.
    leeCabecera(remesa_.Codigo);
}

// Returns false when there is no such remittance, leaving an empty header and empty lists. The
// snapshot is taken straight after the read, so Modificada starts out false.
bool TDMRemRemesa::AbreRemesa(int codigo)
{
    nueva_ = false;
    asientoNuevo_ = 0;
    quitados_.clear();
    anadidos_.clear();
    leeCabecera(codigo);
    instantanea_ = remesa_;
    if (!Abierta()) {
        movimientos_.clear();
        return false;
    }
    LeeMovimientos();
    return true;
}

// Discards pending additions and removals, since the list then shows only what the database holds.
void TDMRemRemesa::LeeMovimientos()
{
    quitados_.clear();
    anadidos_.clear();
    movimientos_ = Abierta() ? leeFilas(QStringLiteral("C.REMESA = :REMESA ORDER BY C.EMPRESA, C.CODIGO"), {{"REMESA", remesa_.Codigo}})
                             : QList<TMovimientoRemesa>{};
}

// Total is left out because it is not edited here but read from the database. A new remittance is
// modified from the start: its code, say 25, differs from the 0 in the snapshot.
bool TDMRemRemesa::Modificada() const
{
    const TRemesaCabecera& a = remesa_;
    const TRemesaCabecera& b = instantanea_;
    return !quitados_.isEmpty() || !anadidos_.isEmpty() || a.Codigo != b.Codigo || a.MedioPago != b.MedioPago
        || a.Estado != b.Estado || a.Destino != b.Destino || a.FechaCreacion != b.FechaCreacion
        || a.FechaImpGen != b.FechaImpGen || a.FechaCargo != b.FechaCargo || a.Gastos != b.Gastos || a.Asiento != b.Asiento;
}

// Offers movements with the header's payment means, no remittance and no entry. Pending changes
// are not in the database yet: a removed movement still carries this remittance there and the
// query misses it, while an added one still looks free. Both are corrected from memory.
QList<TMovimientoRemesa> TDMRemRemesa::Candidatos()
{
    QList<TMovimientoRemesa> l = leeFilas(
        QStringLiteral("C.MEDIOPAGO = :MEDIOPAGO AND C.REMESA IS NULL AND C.ASIENTO IS NULL ORDER BY C.EMPRESA, C.CODIGO"),
        {{"MEDIOPAGO", remesa_.MedioPago}});
    // Those taken out of this remittance since the last save are candidates again; those
    // already added are not.
    for (const TMovimientoRemesa& q : quitados_)
        if (q.MedioPago == remesa_.MedioPago && q.Asiento.isNull() && !q.CreadoRemesa) l.append(q);
    l.erase(std::remove_if(l.begin(), l.end(), [&](const TMovimientoRemesa& m) { return anadidos_.contains(m.Codigo); }), l.end());
    return l;
}

// Looks the code up among Candidatos, so a movement with another payment means, an entry or a
// remittance is refused with an exception.
void TDMRemRemesa::AsignaMovimiento(int codigo)
{
    for (const TMovimientoRemesa& m : Candidatos()) {
        if (m.Codigo != codigo) continue;
        movimientos_.append(m);
        bool eraQuitado = false;
        for (int i = 0; i < quitados_.size(); ++i)
            if (quitados_[i].Codigo == codigo) {
                quitados_.removeAt(i);
                eraQuitado = true;
                break;
            }
        // Putting back a removed movement only cancels the removal, as its stored row still points
        // here. Removing 7 and assigning 7 leaves both pending lists as they were.
        if (!eraQuitado) anadidos_.append(codigo);
        return;
    }
    throw EVelmora(QStringLiteral("El movimiento %1 no puede asignarse a la remesa.").arg(codigo));
}

// Returns false when the movement is not in the list. A code is in at most one of anadidos_ and
// quitados_, and that is what lets GuardarRemesa write each change once.
bool TDMRemRemesa::QuitaMovimiento(int codigo)
{
    for (int i = 0; i < movimientos_.size(); ++i) {
        if (movimientos_[i].Codigo != codigo) continue;
        const TMovimientoRemesa m = movimientos_.takeAt(i);
        if (anadidos_.removeOne(codigo)) return true;   // never written: nothing to undo
        quitados_.append(m);
        return true;
    }
    return false;
}

// Reads by code alone, whatever remittance the row carries, so it also works for an addition not
// yet saved. If the row has gone, the copy in memory stays.
void TDMRemRemesa::RefrescaMovimiento(int codigo)
{
    const QList<TMovimientoRemesa> l = leeFilas(QStringLiteral("C.CODIGO = :CODIGO"), {{"CODIGO", codigo}});
    for (TMovimientoRemesa& m : movimientos_)
        if (m.Codigo == codigo && !l.isEmpty()) m = l.first();
}

void TDMRemRemesa::escribeCabecera()
{
    // A remittance another user saved since it was read is refused, not overwritten (its state,
    // generation date and entry are the program's own).
    if (!cabeceraLeida_.isEmpty())
        db::checkRowAsRead(Transaccion(), QStringLiteral("REMESA"),
                           {{QStringLiteral("EMPRESA"), sesion_->EmpresaCodigo()}, {QStringLiteral("CODIGO"), remesa_.Codigo}},
                           cabeceraLeida_);
    // Invalid dates are written as NULL. TOTAL is not written, so an edit of remesa_.Total would
    // be lost at the next read.
    ejecuta(Transaccion(),
            QStringLiteral("UPDATE REMESA SET MEDIOPAGO = :MEDIOPAGO, ESTADO = :ESTADO, DESTINO = :DESTINO, "
                           "FECHACREACION = :FECHACREACION, FECHAIMPGEN = :FECHAIMPGEN, FECHACARGO = :FECHACARGO, "
                           "GASTOS = :GASTOS, ASIENTO = :ASIENTO WHERE EMPRESA = :EMPRESA AND CODIGO = :CODIGO"),
            {{"MEDIOPAGO", remesa_.MedioPago},
             {"ESTADO", remesa_.Estado},
             {"DESTINO", remesa_.Destino},
             {"FECHACREACION", remesa_.FechaCreacion.isValid() ? QVariant(remesa_.FechaCreacion) : QVariant()},
             {"FECHAIMPGEN", remesa_.FechaImpGen.isValid() ? QVariant(remesa_.FechaImpGen) : QVariant()},
             {"FECHACARGO", remesa_.FechaCargo.isValid() ? QVariant(remesa_.FechaCargo) : QVariant()},
             {"GASTOS", QVariant::fromValue(remesa_.Gastos)},
             {"ASIENTO", remesa_.Asiento},
             {"EMPRESA", sesion_->EmpresaCodigo()},
             {"CODIGO", remesa_.Codigo}});
}

void TDMRemRemesa::GuardarRemesa(bool Contabilizar)
{
    if (!Abierta()) return;
    db::Transaction& t = Transaccion();
    // leeCabecera renews cabeceraLeida_ halfway through the save. After a rollback the row has its
    // earlier values again, so a retry must compare with this copy.
    const QVariantMap leida = cabeceraLeida_;
    try {
        escribeCabecera();
        const int empresa = sesion_->EmpresaCodigo();
        // Links and removals are written before the mandate update, whose EXISTS looks for them in
        // COBRO.REMESA. A movement just added is thus included and one just removed is not.
        for (int codigo : anadidos_)
            ejecuta(t, QStringLiteral("UPDATE COBRO SET REMESA = :REMESA WHERE EMPRESA = :EMPRESA AND CODIGO = :CODIGO"),
                    {{"REMESA", remesa_.Codigo}, {"EMPRESA", empresa}, {"CODIGO", codigo}});
        // Movements created by the remittance are deleted and the others are released. A released
        // one loses its entry only if it is the remittance's: with entry 50, a movement with 50
        // gets NULL and one with 48 keeps it.
        for (const TMovimientoRemesa& m : quitados_) {
            if (m.CreadoRemesa)
                ejecuta(t, QStringLiteral("DELETE FROM COBRO WHERE EMPRESA = :EMPRESA AND CODIGO = :CODIGO"),
                        {{"EMPRESA", empresa}, {"CODIGO", m.Codigo}});
            else
                ejecuta(t,
                        QStringLiteral("UPDATE COBRO SET REMESA = NULL, ASIENTO = IIF(ASIENTO = :ASIENTO, NULL, ASIENTO) "
                                       "WHERE EMPRESA = :EMPRESA AND CODIGO = :CODIGO"),
                        {{"ASIENTO", remesa_.Asiento}, {"EMPRESA", empresa}, {"CODIGO", m.Codigo}});
        }
        // The bank has collected a confirmed direct debit: the mandates it first used are recurrent from now on.
        if (remesa_.MedioPago == treasury::kMedioPagoAdeudo && remesa_.Estado == 2 && instantanea_.Estado != 2)
            ejecuta(t, QStringLiteral("UPDATE BANCOS B SET B.MANDATOSECUENCIA = 'RCUR' WHERE B.EMPRESA = :EMPRESA "
                                      "AND UPPER(TRIM(B.MANDATOSECUENCIA)) = 'FRST' AND EXISTS (SELECT 1 FROM COBRO C "
                                      "WHERE C.EMPRESA = B.EMPRESA AND C.REMESA = :REMESA AND C.CONTRATIPO = 'Cliente' "
                                      "AND C.CLICODIGO = B.CODCLIENTE AND C.BANCOCLIENTE = B.NUMBANCO)"),
                    {{"EMPRESA", empresa}, {"REMESA", remesa_.Codigo}});
        const TRemesaCabecera editada = remesa_;
        // This read also renews cabeceraLeida_, which contabiliza needs: its second
        // escribeCabecera would otherwise find this save's own changes and refuse them.
        leeCabecera(editada.Codigo);   // TOTAL as the database keeps it
        const bool cambiada = remesa_.Codigo != instantanea_.Codigo || remesa_.Total != instantanea_.Total;
        // Without an explicit request, the step into state 2 posts. With synchronisation on, a
        // changed total (100 to 120) or a new remittance posts if it is in state 2 or already
        // Contabilizada. A synchronised one with the same total still posts on reaching state 2.
        bool asentar = Contabilizar;
        if (!asentar) {
            if (Sincroniza() && cambiada)
                asentar = remesa_.Estado == 2 || remesa_.Contabilizada();
            else
                asentar = remesa_.Estado != instantanea_.Estado && remesa_.Estado == 2;
        }
        // Read before posting because AsentarRemesa hands movimientos_ to the callback, which must
        // get the rows as just written.
        movimientos_ = leeFilas(QStringLiteral("C.REMESA = :REMESA ORDER BY C.EMPRESA, C.CODIGO"), {{"REMESA", remesa_.Codigo}});
        if (asentar) contabiliza();
        t.commit();
    } catch (...) {
        // nueva_ and asientoNuevo_ are left as they are, so an entry posted before the failure can
        // still be annulled by Cancela or the destructor.
        if (t.isActive()) t.rollback();
        cabeceraLeida_ = leida;   // nothing of the save stayed
        throw;
    }
    nueva_ = false;
    asientoNuevo_ = 0;
    quitados_.clear();
    anadidos_.clear();
    instantanea_ = remesa_;
}

// A posting error becomes a warning and does not reach GuardarRemesa, which goes on to commit the
// remittance without the new code.
void TDMRemRemesa::contabiliza()
{
    if (!asientoInstalado()) return;
    // The code known before the attempt selects the message: below 1 the entry was being
    // generated, otherwise the remittance was being linked to an existing one.
    const int conocido = remesa_.Asiento.toInt();
    try {
        const int asiento = AsentarRemesa();
        if (asiento > 0) {
            remesa_.Asiento = asiento;
            escribeCabecera();
        }
    } catch (const std::exception& e) {
        if (conocido < 1)
            MensajeAviso(QStringLiteral("Ha ocurrido un error generando el asiento de la remesa:\r\n") + TextoExcepcion(e));
        else
            MensajeAviso(QStringLiteral("Ha ocurrido un error enlazando la remesa con su asiento, generado con código %1:\r\n").arg(conocido)
                         + TextoExcepcion(e));
    }
}

// Passes the current entry code to the callback, 0 when there is none. It does not store the
// result in remesa_; contabiliza does.
int TDMRemRemesa::AsentarRemesa()
{
    if (!asientoInstalado()) return 0;
    const int asiento = asientoInstalado()(*sesion_, remesa_, movimientos_, remesa_.Asiento.toInt());
    if (nueva_ && asiento > 0) asientoNuevo_ = asiento;
    return asiento;
}

// The order matters: the rollback comes first, then the annulment, which still needs nueva_ and
// remesa_.Codigo, and only then is the state cleared.
void TDMRemRemesa::Cancela()
{
    if (transaccion_->isActive()) transaccion_->rollback();
    anulaAsientoNoGuardado();
    nueva_ = false;
    remesa_ = {};
    instantanea_ = {};
    movimientos_.clear();
    quitados_.clear();
    anadidos_.clear();
}

// Opens the remittance, which drops any changes pending in the module, and deletes it in one
// transaction. One already Contabilizada is refused with an exception; a code not found does
// nothing.
void TDMRemRemesa::EliminarRemesa(int codigo)
{
    db::Transaction& t = Transaccion();
    try {
        if (!AbreRemesa(codigo)) return;
        if (remesa_.Contabilizada())
            throw EVelmora(QStringLiteral("La remesa que pretende eliminar ya ha sido contabilizada.\r\n"
                                          "No se permite eliminar remesas ya contabilizadas."));
        // The codes are copied first because QuitaMovimiento takes elements out of movimientos_,
        // which would upset a loop over that list.
        const QList<int> codigos = [&] {
            QList<int> l;
            for (const TMovimientoRemesa& m : movimientos_) l << m.Codigo;
            return l;
        }();
        // AbreRemesa has just emptied anadidos_, so every movement passes to quitados_ and is
        // handled below.
        for (int c : codigos) QuitaMovimiento(c);
        const int empresa = sesion_->EmpresaCodigo();
        for (const TMovimientoRemesa& m : quitados_) {
            if (m.CreadoRemesa)
                ejecuta(t, QStringLiteral("DELETE FROM COBRO WHERE EMPRESA = :EMPRESA AND CODIGO = :CODIGO"),
                        {{"EMPRESA", empresa}, {"CODIGO", m.Codigo}});
            else
                ejecuta(t, QStringLiteral("UPDATE COBRO SET REMESA = NULL WHERE EMPRESA = :EMPRESA AND CODIGO = :CODIGO"),
                        {{"EMPRESA", empresa}, {"CODIGO", m.Codigo}});
        }
        // Deleted after its movements are released, so no COBRO row is left pointing to a
        // remittance that is gone.
        ejecuta(t, QStringLiteral("DELETE FROM REMESA WHERE EMPRESA = :EMPRESA AND CODIGO = :CODIGO"),
                {{"EMPRESA", empresa}, {"CODIGO", codigo}});
        t.commit();
    } catch (...) {
        if (t.isActive()) t.rollback();
        // The module is left with nothing open, also after a refusal, so the remittance must be
        // opened again to work on it.
        remesa_ = {};
        movimientos_.clear();
        quitados_.clear();
        anadidos_.clear();
        throw;
    }
    remesa_ = {};
    instantanea_ = {};
    movimientos_.clear();
    quitados_.clear();
}
