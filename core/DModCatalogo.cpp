/*
 * Runs the life of one catalogue table from a DescripcionCatalogo: the constructor turns the
 * description into the SQL of two record sets, one for the list and one for a single row, which
 * share the module's own transaction. Nuevo or Modificar opens the row, the caller edits it, and
 * Guardar, Eliminar or Cancelar ends the work with a commit or a rollback. Code numbering and the
 * in-use check read through short transactions of their own, so they see only committed rows.
 * After a commit the signals go out and the shared lookups that read the table are reopened.
 */
#include "core/DModCatalogo.h"

#include "base/Excepciones.h"


#include "core/DModPrincipal.h"
#include "core/Mensajes.h"
#include "db/Error.h"
#include "db/RowConflict.h"
#include "db/Query.h"
#include "db/RenumberingInsert.h"
#include "db/Transaction.h"

namespace {

// Table and column names come from descriptions in code; anything else is refused.
const QString& identificador(const QString& nombre)
{
    if (!db::isPlainIdentifier(nombre)) throw db::Error(QStringLiteral("Nombre de tabla o columna no válido: %1").arg(nombre));
    return nombre;
}

} // namespace

// The first test that matches decides the text, so the order matters: lock conflicts are asked
// about before changes by another user, because the two can share codes. What matches nothing is
// shown with the engine's own message.
QString TextoErrorBaseDatos(const db::Error& e, const QString& duplicado)
{
    if (e.isUniqueViolation())
        return duplicado.isEmpty() ? QStringLiteral("Ya existe un registro con esos datos.") : duplicado;
    if (e.isValidation()) return QStringLiteral("Error de validación:\r\n") + e.message();
    if (e.isForeignKey())
        return QStringLiteral("El registro está relacionado con otros datos: no puede eliminarse mientras se utilice, "
                              "ni guardarse con un valor que no existe.");
    // A row another transaction holds, or changed after this one started: the engine tells both
    // by the same codes (deadlock, update conflict; lock conflict for some no-wait cases).
    if (e.isLockConflict())
        return QStringLiteral("Otro usuario está modificando el registro en este momento. Vuelva a intentarlo más tarde.");
    if (db::isChangedByOtherUser(e))
        return QStringLiteral("Otro usuario ha modificado o eliminado el registro mientras lo editaba. "
                              "Cancele y vuelva a abrirlo para ver sus datos actuales.");
    return QStringLiteral("Ha ocurrido un error:\r\n") + e.message();
}

QString TextoErrorUsuario(const std::exception& error)
{
    // The pointer form of the cast gives null for other exceptions instead of throwing, so they
    // fall through to their own text.
    if (const auto* d = dynamic_cast<const db::Error*>(&error)) return TextoErrorBaseDatos(*d);
    return TextoExcepcion(error);
}

TDModCatalogo::TDModCatalogo(db::Connection& connection, int empresa, DescripcionCatalogo descripcion, QObject* parent)
    : QObject(parent), connection_(&connection), empresa_(empresa), d_(std::move(descripcion)),
      transaction_(std::make_unique<db::Transaction>(connection, db::Isolation::ReadCommitted))
{
    // Names are checked before they are joined into SQL, where they cannot be bound as parameters;
    // a bad one stops the construction with db::Error.
    identificador(d_.tabla);
    QStringList campos;
    for (const QString& c : d_.campos) campos << identificador(c);
    // A given ordenLista is used as written, so it can hold several columns or a direction;
    // without one the list is sorted by the code column.
    const QString orden = d_.ordenLista.isEmpty() ? identificador(d_.campoCodigo) : d_.ordenLista;
    lista_.setSelectSql(!d_.consultaLista.isEmpty()
                            ? d_.consultaLista
                            : QStringLiteral("SELECT %1 FROM %2%3 ORDER BY %4")
                                  .arg(campos.join(QStringLiteral(", ")), d_.tabla, condicionClave(false), orden));
    registro_.setSelectSql(QStringLiteral("SELECT %1 FROM %2%3").arg(campos.join(QStringLiteral(", ")), d_.tabla, condicionClave(true)));
    QStringList claves;
    // The key that finds the row on update and delete. Parts left empty in the description drop
    // out: without a year and with PAIS as typed key it is EMPRESA, PAIS, CODIGO.
    for (const QString& c : QStringList{d_.campoEmpresa, d_.campoAno} + d_.camposClave + QStringList{d_.campoCodigo})
        if (!c.isEmpty()) claves << identificador(c);
    registro_.setUpdateTable(d_.tabla, claves);
    db::checkWholeRecord(registro_);
    if (d_.numeracion == NumeracionCatalogo::Generador) identificador(d_.generador);
    for (const QString& c : d_.obligatorios) registro_.setRequired(c, true);
    // Posts go through the same transaction that Guardar and Eliminar commit, so a rollback there
    // undoes them too.
    registro_.setWriteTransaction(transaction_.get());
    for (auto it = d_.etiquetas.cbegin(); it != d_.etiquetas.cend(); ++it) {
        registro_.setLabel(it.key(), it.value());
        lista_.setLabel(it.key(), it.value());
    }
    // Fills the row that Nuevo appends. The year is whatever ano_ holds at that moment, so SetAno
    // has to come first in catalogues numbered by year.
    registro_.onNewRecord([this](db::RecordSet& r) {
        if (!d_.campoEmpresa.isEmpty()) r.setValue(d_.campoEmpresa, empresa_);
        if (!d_.campoAno.isEmpty()) r.setValue(d_.campoAno, ano_);
        if (d_.numeracion == NumeracionCatalogo::Maximo || d_.numeracion == NumeracionCatalogo::MaximoConRenumeracion)
            r.setValue(d_.campoCodigo, SiguienteCodigo());
        // Set last, so a default given for the code or the company replaces the value computed
        // above.
        for (auto it = d_.valoresNuevo.cbegin(); it != d_.valoresNuevo.cend(); ++it) r.setValue(it.key(), it.value());
    });
}

// Defined here because the header only declares db::Transaction, and unique_ptr needs the whole
// type to delete it. The record sets are declared after the transaction, so they are destroyed
// before it.
TDModCatalogo::~TDModCatalogo() = default;

// Builds the WHERE that matches the parameters set by ponClave and abreRegistro. With company,
// year, PAIS and the code it gives " WHERE EMPRESA = :EMPRESA AND ANO = :ANO AND PAIS = :PAIS AND
// CODIGO = :CODIGO"; with no conditions it gives an empty string.
QString TDModCatalogo::condicionClave(bool conCodigo) const
{
    QStringList c;
    if (!d_.campoEmpresa.isEmpty()) c << QStringLiteral("%1 = :EMPRESA").arg(identificador(d_.campoEmpresa));
    if (!d_.campoAno.isEmpty()) c << QStringLiteral("%1 = :ANO").arg(identificador(d_.campoAno));
    if (conCodigo) {
        for (const QString& k : d_.camposClave) c << QStringLiteral("%1 = :%1").arg(identificador(k));
        // The parameter is called CODIGO whatever the column's name is; the code that binds it
        // relies on that.
        c << QStringLiteral("%1 = :CODIGO").arg(identificador(d_.campoCodigo));
    }
    return c.isEmpty() ? QString() : QStringLiteral(" WHERE ") + c.join(QStringLiteral(" AND "));
}

void TDModCatalogo::ponClave(db::Query& q, const QVariant& codigo) const
{
    if (!d_.campoEmpresa.isEmpty()) q.bind(QStringLiteral("EMPRESA"), empresa_);
    if (!d_.campoAno.isEmpty()) q.bind(QStringLiteral("ANO"), ano_);
    // An invalid code means the statement was built without the code condition and has no such
    // parameter, as in SiguienteCodigo.
    if (codigo.isValid()) q.bindVariant(QStringLiteral("CODIGO"), codigo);
}

db::RecordSet& TDModCatalogo::Lista()
{
    if (!lista_.isOpen()) {
        // Parameters are set only while the list is closed: a SetAno after the first call has no
        // effect on the rows until the list is closed and asked for again.
        if (!d_.campoEmpresa.isEmpty()) lista_.setParam(QStringLiteral("EMPRESA"), empresa_);
        if (!d_.campoAno.isEmpty()) lista_.setParam(QStringLiteral("ANO"), ano_);
        lista_.open(*transaction_);
        // Catalogues are small: read whole, so that a rollback of the module leaves no cursor behind.
        lista_.fetchAll();
    }
    return lista_;
}

// Counts within company and year only, not within camposClave. Nothing is reserved: two users can
// get the same number, which is why Guardar can renumber.
int TDModCatalogo::SiguienteCodigo() const
{
    db::Transaction t(*connection_, db::Isolation::ReadCommitted);
    db::Query q(t, QStringLiteral("SELECT MAX(%1) AS MAXIMO FROM %2%3").arg(d_.campoCodigo, d_.tabla, condicionClave(false)));
    ponClave(q, QVariant());
    q.execute();
    // MAX over no rows returns one row holding null, which counts as 0, so the first code is 1;
    // with 41 as the highest, the next is 42.
    const int maximo = q.next() && !q.field(QStringLiteral("MAXIMO")).isNull() ? int(q.field(QStringLiteral("MAXIMO")).asInt()) : 0;
    return maximo + 1;
}

void TDModCatalogo::abreRegistro(const QVariantMap& clave)
{
    // Closed first so that the new key takes effect on opening; an edit in progress on the
    // previous row does not survive this.
    registro_.close();
    if (!d_.campoEmpresa.isEmpty()) registro_.setParam(QStringLiteral("EMPRESA"), empresa_);
    if (!d_.campoAno.isEmpty()) registro_.setParam(QStringLiteral("ANO"), ano_);
    for (const QString& k : d_.camposClave) registro_.setParam(k, clave.value(k));
    registro_.setParam(QStringLiteral("CODIGO"), clave.value(d_.campoCodigo));
    registro_.open(*transaction_);
}

void TDModCatalogo::Nuevo()
{
    // No key is given: the set is opened for its columns, and append then runs the onNewRecord
    // handler.
    abreRegistro({});
    registro_.append();
}

bool TDModCatalogo::Modificar(const QVariant& codigo) { return Modificar(claveDe(codigo)); }

bool TDModCatalogo::Modificar(const QVariantMap& clave)
{
    abreRegistro(clave);
    if (registro_.isEmpty()) return false;
    registro_.edit();
    return true;
}

QStringList TDModCatalogo::CamposClave() const { return d_.camposClave + QStringList{d_.campoCodigo}; }

QVariantMap TDModCatalogo::claveDe(const QVariant& codigo) const { return {{d_.campoCodigo, codigo}}; }

QVariantMap TDModCatalogo::ClaveRegistro() const
{
    QVariantMap clave;
    for (const QString& k : CamposClave()) clave.insert(k, registro_.value(k));
    return clave;
}

// Runs after the commit, so nothing here can undo the save. The signals go out before the lookups
// are reopened: a slot that reads a lookup still finds the old rows.
void TDModCatalogo::despuesDeCommit(const QVariantMap& clave)
{
    emit Guardado(clave.value(d_.campoCodigo));
    emit GuardadoClave(clave);
    // The shared lookups that read this table follow the change; the change itself is saved
    // whatever happens to them.
    if (TDMPrincipal* principal = DMPrincipal()) {
        try {
            principal->RefrescaTabla(d_.tabla);
        } catch (const db::Error& e) {
            MensajeAviso(TextoErrorBaseDatos(e));
        }
    }
}

void TDModCatalogo::Guardar()
{
    db::RenumberingInsert guarda;
    // Only a new row may change its code; renumbering an existing one would change the key that
    // other tables refer to.
    const bool renumera = d_.numeracion == NumeracionCatalogo::MaximoConRenumeracion && registro_.state() == db::RecordSet::State::Insert;
    guarda.attempts = renumera ? 3 : 1;
    guarda.insert = [this] {
        if (d_.numeracion == NumeracionCatalogo::Generador && registro_.state() == db::RecordSet::State::Insert &&
            registro_.isNull(d_.campoCodigo)) {
            // Taken in a separate transaction, and only when the code is still empty, so a code
            // already set is kept. Firebird generators do not roll back: a failed save leaves a
            // gap in the numbers.
            db::Transaction t(*connection_, db::Isolation::ReadCommitted);
            db::Query q(t, QStringLiteral("SELECT GEN_ID(%1, 1) AS CODIGO FROM RDB$DATABASE").arg(d_.generador));
            q.execute();
            q.next();
            registro_.setValue(d_.campoCodigo, q.field(QStringLiteral("CODIGO")).asInt());
        }
        registro_.post();
        transaction_->commitRetaining();
    };
    // SiguienteCodigo reads in another transaction and so sees the code another user has just
    // committed: if 42 was taken meanwhile, the row moves to 43.
    guarda.renumber = [this] {
        registro_.setValue(d_.campoCodigo, SiguienteCodigo());
        return true;
    };
    int rechazos = 0;
    renumerado_ = false;
    guarda.refused = [this, &rechazos](const db::Error&) {
        if (transaction_->isActive()) transaction_->rollback();
        // The first refusal is the code taken meanwhile, renumbered without a word; each
        // renumbered attempt that collides again is told.
        if (++rechazos > 1 && !d_.avisoRenumeracion.isEmpty()) MensajeError(d_.avisoRenumeracion, true);
    };
    try {
        guarda.run();
    } catch (...) {
        // The refused handler may already have rolled back, hence the check. The error goes on to
        // the caller, and renumerado_ stays false.
        if (transaction_->isActive()) transaction_->rollback();
        throw;
    }
    renumerado_ = rechazos > 0;
    despuesDeCommit(ClaveRegistro());
}

bool TDModCatalogo::EnUso(const QVariant& codigo) const { return EnUso(claveDe(codigo)); }

// Tries each use in turn and stops at the first that returns a row. A use with its own statement
// ignores the table and column fields.
bool TDModCatalogo::EnUso(const QVariantMap& clave) const
{
    db::Transaction t(*connection_, db::Isolation::ReadCommitted);
    const QVariant codigo = clave.value(d_.campoCodigo);
    // The row's columns, for the statements that compare more than the code.
    QVariantMap fila = clave;
    bool filaLeida = false;
    for (const UsoCatalogo& u : d_.usos) {
        if (!u.consulta.isEmpty()) {
            // The row is read once, when the first such statement needs it. If it no longer
            // exists, fila keeps just the key values.
            if (!filaLeida) {
                filaLeida = true;
                db::Query r(t, QStringLiteral("SELECT * FROM %1%2").arg(d_.tabla, condicionClave(true)));
                ponClave(r, codigo);
                for (const QString& k : d_.camposClave) r.bindVariant(k, clave.value(k));
                r.execute();
                if (r.next())
                    for (const QString& c : d_.campos) fila.insert(c, r.field(c).asVariant());
            }
            db::Query q(t, u.consulta);
            // A row column wins over the company and the year of the module; a name found nowhere
            // is bound to null so that no parameter is left without a value.
            for (const QString& p : q.parameterNames()) {
                if (fila.contains(p)) q.bindVariant(p, fila.value(p));
                else if (p == QLatin1String("EMPRESA")) q.bind(p, empresa_);
                else if (p == QLatin1String("ANO")) q.bind(p, ano_);
                else q.bind(p, db::Null{});
            }
            q.execute();
            if (q.next()) return true;
            continue;
        }
        // One row is enough to answer, so the search stops at the first instead of counting.
        QString sql = QStringLiteral("SELECT FIRST 1 1 FROM %1 WHERE %2 = :CODIGO").arg(identificador(u.tabla), identificador(u.columna));
        if (!u.columnaEmpresa.isEmpty()) sql += QStringLiteral(" AND %1 = :EMPRESA").arg(identificador(u.columnaEmpresa));
        if (!u.columnaAno.isEmpty()) sql += QStringLiteral(" AND %1 = :ANO").arg(identificador(u.columnaAno));
        db::Query q(t, sql);
        q.bindVariant(QStringLiteral("CODIGO"), codigo);
        if (!u.columnaEmpresa.isEmpty()) q.bind(QStringLiteral("EMPRESA"), empresa_);
        if (!u.columnaAno.isEmpty()) q.bind(QStringLiteral("ANO"), ano_);
        q.execute();
        if (q.next()) return true;
    }
    return false;
}

bool TDModCatalogo::Eliminar(const QVariant& codigo, bool preguntar) { return Eliminar(claveDe(codigo), preguntar); }

bool TDModCatalogo::Eliminar(const QVariantMap& clave, bool preguntar)
{
    if (preguntar && !MensajePregunta(d_.preguntaEliminar, d_.botonEliminar, true)) return false;
    // Checked outside the try: a database error here goes to the caller rather than becoming a
    // message.
    if (EnUso(clave)) {
        MensajeAviso(d_.avisoEnUso, true);
        return false;
    }
    try {
        if (!Modificar(clave)) return false;
        registro_.remove();
        transaction_->commitRetaining();
    } catch (const db::Error& e) {
        if (transaction_->isActive()) transaction_->rollback();
        const QString motivo = TextoErrorBaseDatos(e, d_.avisoDuplicado);
        MensajeError(d_.errorEliminar.isEmpty() ? motivo : d_.errorEliminar + QStringLiteral("\r\n") + motivo, true);
        return false;
    }
    // Uses the key passed in, since the deleted row can no longer supply it.
    despuesDeCommit(clave);
    return true;
}

void TDModCatalogo::Cancelar()
{
    // Only an edit or insert in progress has something to cancel; the rollback runs in the other
    // states as well.
    if (registro_.state() == db::RecordSet::State::Edit || registro_.state() == db::RecordSet::State::Insert) registro_.cancel();
    if (transaction_->isActive()) transaction_->rollback();
}

bool TDModCatalogo::EnTransaccion() const { return transaction_->isActive(); }
