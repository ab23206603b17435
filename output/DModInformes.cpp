/*
 * Keeps a company's report models in an editable data set and saves every change through one
 * transaction that lives as long as the object. All constructors end in the one that takes a
 * connection; those working on a session also follow its company changes. The data set is opened
 * by abre() on first use, and a change of company only closes it, so the next use reads the new
 * company's rows. New numbers come from the highest committed one, so another session can take the
 * same number first; ControlaKeyViolation then renumbers and saves again.
 */
#include "output/DModInformes.h"

#include "core/ContextoSesion.h"
#include "core/DModPrincipal.h"
#include "core/Mensajes.h"
#include "db/Error.h"
#include "db/Query.h"
#include "db/RenumberingInsert.h"
#include "db/Transaction.h"

namespace {

TContextoSesion& sesion()
{
    // Turns a missing main module into a db::Error the caller can show, instead of dereferencing a
    // null pointer in the next line.
    if (!DMPrincipal()) throw db::Error(QStringLiteral("No hay conexión con la base de datos."));
    return DMPrincipal()->Contexto();
}

} // namespace

TDMInformes::TDMInformes(QObject* parent) : TDMInformes(sesion(), parent) {}

TDMInformes::TDMInformes(TContextoSesion& sesion, QObject* parent)
    : TDMInformes(sesion.Conexion(), sesion.EmpresaCodigo(), parent)
{
    // The company passed above is only the starting value; from here on each change in the session
    // arrives through this signal.
    connect(&sesion, &TContextoSesion::EmpresaCambiada, this, &TDMInformes::SetCodEmpresa);
}

TDMInformes::TDMInformes(db::Connection& connection, int codEmpresa, QObject* parent)
    : QObject(parent), connection_(&connection), codEmpresa_(codEmpresa),
      transaction_(std::make_unique<db::Transaction>(connection, db::Isolation::ReadCommitted))
{
    informes_.setSelectSql(QStringLiteral(
        "SELECT EMPRESA, CODIGO, NOMBRE, RUTA, TIPO, SERIE, PRINCIPAL, COPIAS, DESACTIVADO, IMPRIMIR, "
        "IMPRIMIRAGRUPADO, PORDEFECTO, ENVIARACONDUCTOR, ENVIARATRANSPORTISTA, ENVIARACLIENTE "
        "FROM INFORMESIMPRESION WHERE EMPRESA = :EMPRESA ORDER BY CODIGO"));
    informes_.setUpdateTable(QStringLiteral("INFORMESIMPRESION"), {QStringLiteral("EMPRESA"), QStringLiteral("CODIGO")});
    // informes_ keeps a plain pointer to the transaction. The header declares transaction_ before
    // the data sets, so it is destroyed after them; keep that order.
    informes_.setWriteTransaction(transaction_.get());
    informes_.onNewRecord([this](db::RecordSet& r) {
        r.setValue(QStringLiteral("CODIGO"), siguienteCodigo());
        r.setValue(QStringLiteral("EMPRESA"), codEmpresa_);
        r.setValue(QStringLiteral("PORDEFECTO"), 0);
        r.setValue(QStringLiteral("COPIAS"), 1);
        r.setValue(QStringLiteral("DESACTIVADO"), 0);
    });
    informes_.setLabel(QStringLiteral("NOMBRE"), QStringLiteral("Nombre"));
    informes_.setRequired(QStringLiteral("NOMBRE"), true);
    tipos_.setSelectSql(QStringLiteral("SELECT CODIGO, NOMBRE FROM TIPOSDEINFORMES ORDER BY NOMBRE"));
    // The kinds do not depend on the company, so they are read once here and SetCodEmpresa leaves
    // them open.
    tipos_.open(connection);
}

TDMInformes::~TDMInformes() = default;

void TDMInformes::SetCodEmpresa(int codEmpresa)
{
    codEmpresa_ = codEmpresa;
    informes_.close();
}

void TDMInformes::abre()
{
    // An open data set keeps the company it was opened with, so changing codEmpresa_ has no effect
    // on it until it is closed.
    if (informes_.isOpen()) return;
    informes_.setParam(QStringLiteral("EMPRESA"), codEmpresa_);
    informes_.open(*transaction_);
}

db::RecordSet& TDMInformes::Informes()
{
    abre();
    return informes_;
}

db::RecordSet& TDMInformes::TiposInformes() { return tipos_; }

int TDMInformes::siguienteCodigo()
{
    // Runs in its own transaction, so a model posted but not yet committed in transaction_ is not
    // counted. MAX over no rows is null, which gives number 1; a highest number of 7 gives 8, and
    // gaps are not reused.
    db::Transaction t(*connection_);
    db::Query q(t, QStringLiteral("SELECT MAX(CODIGO) AS MAXIMO FROM INFORMESIMPRESION WHERE EMPRESA = :EMPRESA"));
    q.bind(QStringLiteral("EMPRESA"), codEmpresa_);
    q.execute();
    int codigo = q.next() && !q.field(QStringLiteral("MAXIMO")).isNull() ? q.field(QStringLiteral("MAXIMO")).asInt() : 0;
    return codigo + 1;
}

int TDMInformes::GetDefaultReport(int tipo)
{
    int copias = 0;
    bool agrupado = false;
    return GetDefaultReport(tipo, copias, agrupado);
}

int TDMInformes::GetDefaultReport(int tipo, int& copias)
{
    bool agrupado = false;
    return GetDefaultReport(tipo, copias, agrupado);
}

int TDMInformes::GetDefaultReport(int tipo, int& copias, bool& agrupado)
{
    // When several are marked, the first by number.
    for (const ModeloInforme& m : Modelos({tipo})) {
        // With no default model the loop ends without touching `copias` and `agrupado`, so the
        // caller's values stay as they were.
        if (!m.PorDefecto) continue;
        copias = m.Copias;
        agrupado = m.Agrupado;
        return m.Codigo;
    }
    return 0;
}

QList<ModeloInforme> TDMInformes::Modelos(const QList<int>& tipos, FiltroModelos filtro)
{
    return ModelosInforme(*connection_, codEmpresa_, tipos, filtro);
}

void TDMInformes::GuardarInforme()
{
    abre();
    informes_.post();
    // The signal goes out only once the commit has succeeded; an exception from post or commit
    // leaves the transaction as it is, for Deshace or ControlaKeyViolation.
    transaction_->commitRetaining();
    emit OnGuardaInforme();
}

bool TDMInformes::ControlaKeyViolation()
{
    db::RenumberingInsert save;
    save.attempts = 2;
    save.renumber = [this] {
        // The failed attempt is undone first, then a fresh number is read: if another session has
        // committed number 8 meanwhile, this model becomes 9.
        transaction_->rollback();
        informes_.setValue(QStringLiteral("CODIGO"), siguienteCodigo());
        return true;
    };
    save.insert = [this] { GuardarInforme(); };
    save.refused = [this](const db::Error&) {
        transaction_->rollback();
        MensajeAviso(QStringLiteral("En estos momentos existe algún problema que impide dar de alta informes.\r\n"
                                    "Vuelva a intentarlo más tarde."));
    };
    try {
        save.run(true);
        return true;
    } catch (const db::Error& e) {
        // A duplicate key gets no message here, as the text for that case belongs to `refused`;
        // other errors are rolled back and shown.
        if (!db::isDuplicateKey(e)) {
            transaction_->rollback();
            MensajeError(QStringLiteral("Ha ocurrido un error:\r\n") + e.message());
        }
        return false;
    }
}

void TDMInformes::EliminarInforme()
{
    abre();
    // Works on the record the data set is positioned on, and listeners get the same signal as
    // after a save.
    informes_.remove();
    transaction_->commitRetaining();
    emit OnGuardaInforme();
}

void TDMInformes::Cancelar()
{
    // Cancelling applies only to a record being edited or inserted; in other states the call does
    // nothing.
    if (informes_.state() == db::RecordSet::State::Edit || informes_.state() == db::RecordSet::State::Insert) informes_.cancel();
}

void TDMInformes::Deshace()
{
    if (transaction_->isActive()) transaction_->rollback();
}

bool TDMInformes::InTransaction() const { return transaction_->isActive(); }
