/*
 * Moves received messages through a queue table and keeps the MENSAJESPUERTO keys that stop one
 * from being stored twice. A step first lists its rows in a short transaction, then works each in
 * its own no-wait transaction, repeating the state test there because the row may have changed
 * since the listing. Key functions follow the same idea: a conditional UPDATE, its affected-row
 * count, and the unique key decide between competing services. The key functions let unexpected
 * errors out to the caller, whereas the queue steps turn them into warnings and still write their
 * closing line.
 */
#include "servicehost/ColaMensajes.h"

#include "db/Connection.h"
#include "db/Error.h"
#include "db/Query.h"

#include <QLocale>
#include "base/Reloj.h"

namespace servicehost {

QString TextoError(const std::exception& e)
{
    if (const auto* d = dynamic_cast<const db::Error*>(&e)) return d->message();
    return QString::fromUtf8(e.what());
}

// With `wait` off a locked row raises a lock conflict at once, which is why the key functions
// below test isLockConflict() and treat it as another service being at work.
db::TransactionOptions SinEspera()
{
    db::TransactionOptions o;
    o.wait = false;
    return o;
}

QString PrefijoEmpresa(const QString& org)
{
    return QStringLiteral("Empresa ") + org + QStringLiteral(": ");
}

QString FechaHoraRegistro(const QDateTime& d)
{
    const QLocale l;
    // The date follows the default locale, but the time is fixed to 24 hours with seconds.
    return l.toString(d.date(), QLocale::ShortFormat) + QLatin1Char(' ') + d.time().toString(QStringLiteral("HH:mm:ss"));
}

// Reads the whole list into memory and commits, so no cursor or transaction stays open while the
// caller works the rows. The list may be stale by then, so callers must test each row again.
QList<int> IdsDe(db::Connection& conexion, const QString& sql, const QString& org)
{
    db::TransactionOptions o;
    o.readOnly = true;
    db::Transaction t(conexion, o);
    db::Query q(t, sql);
    // An empty `org` leaves :ORG unbound, so the SQL may only use it when a value is passed.
    if (!org.isEmpty()) q.bind(QStringLiteral("ORG"), org);
    q.execute();
    QList<int> r;
    while (q.next()) r << q.field(0).asInt();
    q.close();
    t.commit();
    return r;
}

namespace {

QString limita(const QString& texto, qsizetype n)
{
    return texto.size() <= n ? texto : texto.left(n);
}

} // namespace

// Looks at the key first and at the queue table only when the key doesn't settle the matter.
// `cola` is both the table name put into the SQL and the COLA value of the key, so the two must
// stay the same text.
EstadoMensaje EstadoDeMensaje(db::Connection& conexion, const QString& cola, const QString& id)
{
    db::Transaction t(conexion, SinEspera());
    EstadoMensaje r = EstadoMensaje::Nuevo;
    // Remembers that a key row exists though not stored; the repair below must then update that
    // row, since inserting a second one would break the unique key.
    bool conClave = false;
    {
        db::Query q(t, QStringLiteral("SELECT GUARDADO, DESCARTADO FROM MENSAJESPUERTO WHERE COLA = :COLA AND MENSAJEID = :ID"));
        q.bind(QStringLiteral("COLA"), cola).bind(QStringLiteral("ID"), id);
        q.execute();
        if (q.next()) {
            conClave = true;
            // GUARDADO wins over DESCARTADO: a message with both set counts as stored.
            if (!q.field(0).isNull()) r = EstadoMensaje::Guardado;
            else if (q.field(1).asInt() != 0) r = EstadoMensaje::Descartado;
        }
    }
    if (r == EstadoMensaje::Nuevo) {
        // A row stored under the identifier before keys were kept.
        db::Query q(t, QStringLiteral("SELECT FIRST 1 RECEPCION FROM %1 WHERE MENSAJEID = :ID").arg(cola));
        q.bind(QStringLiteral("ID"), id);
        q.execute();
        if (q.next()) {
            // GUARDADO must end up non-null, because null means "not stored"; a row without a
            // reception time gets the present one.
            const QVariant recepcion = q.field(0).isNull() ? QVariant(reloj::ahora()) : QVariant(q.field(0).asDateTime());
            q.close();
            db::Query k(t, conClave ? QStringLiteral("UPDATE MENSAJESPUERTO SET GUARDADO = :R WHERE COLA = :COLA AND MENSAJEID = :ID")
                                    : QStringLiteral("INSERT INTO MENSAJESPUERTO (COLA, MENSAJEID, PRIMERO, VISTO, GUARDADO) "
                                                     "VALUES (:COLA, :ID, :R, :R, :R)"));
            k.bind(QStringLiteral("COLA"), cola).bind(QStringLiteral("ID"), id).bindVariant(QStringLiteral("R"), recepcion);
            try {
                k.execute();
            } catch (const db::Error& e) {
                // Someone else is writing the same key. The queue row was found all the same, so
                // the answer is still Guardado.
                if (!e.isUniqueViolation() && !e.isLockConflict()) throw;
            }
            r = EstadoMensaje::Guardado;
        }
    }
    t.commit();
    return r;
}

// Renews VISTO, the date OlvidaClaves() compares, so that keys of messages still listed survive
// the purge. An identifier without a key changes no row, and one `ahora` serves the whole list.
void MarcaVistos(db::Connection& conexion, const QString& cola, const QStringList& ids)
{
    if (ids.isEmpty()) return;
    db::Transaction t(conexion, SinEspera());
    db::Query q(t, QStringLiteral("UPDATE MENSAJESPUERTO SET VISTO = :AHORA WHERE COLA = :COLA AND MENSAJEID = :ID"));
    const QDateTime ahora = reloj::ahora();
    for (const QString& id : ids) {
        if (id.isEmpty()) continue;
        q.bind(QStringLiteral("AHORA"), ahora).bind(QStringLiteral("COLA"), cola).bind(QStringLiteral("ID"), id);
        // Caught per identifier, so one locked key doesn't keep the others from being marked.
        try {
            q.execute();
        } catch (const db::Error& e) {
            // Another service marks it at this moment.
            if (!e.isLockConflict()) throw;
        }
    }
    t.commit();
}

// The key is written before the row: whoever gets the key is the only one to run `inserta`. Both
// are committed together, so a key marked as stored never appears without its row having been
// written.
bool GuardaConClave(db::Connection& conexion, const QString& cola, const QString& id,
                    const std::function<void(db::Transaction&)>& inserta)
{
    db::Transaction t(conexion, SinEspera());
    try {
        const QDateTime ahora = reloj::ahora();
        // A key left by failed downloads is taken over; one already stored is not.
        db::Query u(t, QStringLiteral("UPDATE MENSAJESPUERTO SET GUARDADO = :AHORA, VISTO = :AHORA, FALLOS = 0, DESCARTADO = 0, MOTIVO = NULL "
                                      "WHERE COLA = :COLA AND MENSAJEID = :ID AND GUARDADO IS NULL"));
        u.bind(QStringLiteral("AHORA"), ahora).bind(QStringLiteral("COLA"), cola).bind(QStringLiteral("ID"), id);
        u.execute();
        // No row changed means either no key or one already stored. The INSERT tells them apart:
        // it succeeds in the first case and raises a unique violation in the second, which becomes
        // false below.
        if (u.rowsAffected() == 0) {
            db::Query i(t, QStringLiteral("INSERT INTO MENSAJESPUERTO (COLA, MENSAJEID, PRIMERO, VISTO, GUARDADO) "
                                          "VALUES (:COLA, :ID, :AHORA, :AHORA, :AHORA)"));
            i.bind(QStringLiteral("COLA"), cola).bind(QStringLiteral("ID"), id).bind(QStringLiteral("AHORA"), ahora);
            i.execute();
        }
    } catch (const db::Error& e) {
        // The key is stored, or being stored by another service at this moment.
        if (t.isActive()) t.rollback();
        if (e.isUniqueViolation() || e.isLockConflict()) return false;
        throw;
    }
    // Outside the try on purpose of the result: an error here, even a unique violation in the
    // queue table, reaches the caller instead of being read as "already stored". The uncommitted
    // key is rolled back with it.
    inserta(t);
    t.commit();
    return true;
}

// Updates the open key or inserts a new one, then sets DESCARTADO once the count reaches `maximo`.
// With `maximo` 3 and FALLOS at 2, a counted failure makes 3, the second UPDATE matches and the
// result is true. A further call finds DESCARTADO = 1, changes nothing and returns false, so the
// caller hears of it once.
bool AnotaFallo(db::Connection& conexion, const QString& cola, const QString& id, int empresa, const QString& motivo,
                bool cuenta, int maximo)
{
    db::Transaction t(conexion, SinEspera());
    try {
        const QDateTime ahora = reloj::ahora();
        // An uncounted failure adds 0: reason, dates and company are still renewed, but the
        // message comes no nearer to being left aside.
        const int suma = cuenta ? 1 : 0;
        db::Query u(t, QStringLiteral("UPDATE MENSAJESPUERTO SET FALLOS = FALLOS + :SUMA, MOTIVO = :MOTIVO, VISTO = :AHORA, "
                                      "ULTIMOFALLO = :AHORA, EMPRESA = :EMPRESA "
                                      "WHERE COLA = :COLA AND MENSAJEID = :ID AND GUARDADO IS NULL AND DESCARTADO = 0"));
        // A reason of 1200 characters is kept as its first 1000.
        u.bind(QStringLiteral("SUMA"), suma).bind(QStringLiteral("MOTIVO"), limita(motivo, 1000)).bind(QStringLiteral("AHORA"), ahora);
        u.bind(QStringLiteral("EMPRESA"), empresa).bind(QStringLiteral("COLA"), cola).bind(QStringLiteral("ID"), id);
        u.execute();
        // Also reached when the key is stored or left aside; the INSERT then hits the unique key
        // and the call ends in false without touching that key.
        if (u.rowsAffected() == 0) {
            db::Query i(t, QStringLiteral("INSERT INTO MENSAJESPUERTO (COLA, MENSAJEID, EMPRESA, PRIMERO, VISTO, ULTIMOFALLO, FALLOS, MOTIVO) "
                                          "VALUES (:COLA, :ID, :EMPRESA, :AHORA, :AHORA, :AHORA, :SUMA, :MOTIVO)"));
            i.bind(QStringLiteral("COLA"), cola).bind(QStringLiteral("ID"), id).bind(QStringLiteral("EMPRESA"), empresa);
            i.bind(QStringLiteral("AHORA"), ahora).bind(QStringLiteral("SUMA"), suma).bind(QStringLiteral("MOTIVO"), limita(motivo, 1000));
            i.execute();
        }
        bool descartado = false;
        if (cuenta) {
            db::Query d(t, QStringLiteral("UPDATE MENSAJESPUERTO SET DESCARTADO = 1 WHERE COLA = :COLA AND MENSAJEID = :ID "
                                          "AND GUARDADO IS NULL AND DESCARTADO = 0 AND FALLOS >= :MAXIMO"));
            d.bind(QStringLiteral("COLA"), cola).bind(QStringLiteral("ID"), id).bind(QStringLiteral("MAXIMO"), maximo);
            d.execute();
            descartado = d.rowsAffected() == 1;
        }
        t.commit();
        return descartado;
    } catch (const db::Error& e) {
        // Another service counts the same failure at this moment: counted once.
        if (t.isActive()) t.rollback();
        if (e.isLockConflict() || e.isUniqueViolation()) return false;
        throw;
    }
}

// Adopts keys without a company, then lists this company's open ones, the earliest first seen
// leading. The first company to run this for a queue takes the unowned keys.
QStringList PorPedir(db::Connection& conexion, const QString& cola, int empresa)
{
    db::Transaction t(conexion, SinEspera());
    QStringList r;
    try {
        // Messages left aside are adopted too, so they already have a company if DESCARTADO goes
        // back to 0; the SELECT below leaves them out until then.
        db::Query a(t, QStringLiteral("UPDATE MENSAJESPUERTO SET EMPRESA = :EMPRESA WHERE COLA = :COLA AND EMPRESA IS NULL "
                                      "AND GUARDADO IS NULL"));
        a.bind(QStringLiteral("EMPRESA"), empresa).bind(QStringLiteral("COLA"), cola);
        a.execute();
    } catch (const db::Error& e) {
        // Another service takes them at this moment.
        if (!e.isLockConflict()) throw;
    }
    db::Query q(t, QStringLiteral("SELECT MENSAJEID FROM MENSAJESPUERTO WHERE COLA = :COLA AND EMPRESA = :EMPRESA "
                                  "AND GUARDADO IS NULL AND DESCARTADO = 0 ORDER BY PRIMERO, MENSAJEID"));
    q.bind(QStringLiteral("COLA"), cola).bind(QStringLiteral("EMPRESA"), empresa);
    q.execute();
    while (q.next()) r << q.field(0).asString();
    q.close();
    t.commit();
    return r;
}

// Runs in the caller's transaction and leaves the commit to it. Call it after deleting the old
// queue rows: NOT EXISTS then sees them gone, whereas before the delete their keys would stay
// until the next purge. A key dropped while the peer still lists the message would let it be
// stored again, hence the test on VISTO.
void OlvidaClaves(db::Transaction& t, const QString& cola, const QDateTime& hasta)
{
    db::Query q(t, QStringLiteral("DELETE FROM MENSAJESPUERTO P WHERE P.COLA = :COLA AND P.VISTO < :HASTA AND P.GUARDADO IS NOT NULL "
                                  "AND NOT EXISTS (SELECT 1 FROM %1 R WHERE R.MENSAJEID = P.MENSAJEID)").arg(cola));
    q.bind(QStringLiteral("COLA"), cola).bind(QStringLiteral("HASTA"), hasta);
    q.execute();
}

void EliminaMensajesAntiguos(db::Connection& conexion, IRegistroTurno& log, const QString& p, int dias,
                             const std::function<void(db::Transaction&, const QDateTime& hasta)>& borra)
{
    log.Traza(p + QStringLiteral("Comienza la eliminación de mensajes antiguos."));
    if (dias == 0) {
        log.Traza(p + QStringLiteral("La eliminación de mensajes antiguos no se va a efectuar por estar configurada a 0 días."));
    } else {
        try {
            // With `dias` 30, a run on 31 March at 10:00 gives 1 March at 10:00.
            const QDateTime hasta = reloj::ahora().addDays(-dias);
            db::Transaction t(conexion, SinEspera());
            // An exception from `borra` skips the commit, so none of its deletes remain, and the
            // whole purge is tried again on a later run.
            borra(t, hasta);
            t.commit();
        } catch (const std::exception& e) {
            log.Advertencia(p + QStringLiteral("Ha ocurrido un error durante la eliminación de mensajes antiguos: ") + TextoError(e));
        }
    }
    log.Traza(p + QStringLiteral("La eliminación de mensajes antiguos ha terminado."));
}

// Lists the old rows with their dates, then expires them one by one, so a locked or failing row
// costs only its own warning. Linked rows (state 2) don't expire.
void CaducaMensajes(db::Connection& conexion, IRegistroTurno& log, const QString& p, const QString& tabla,
                    const QString& condicion, const QString& org, int dias)
{
    log.Traza(p + QStringLiteral("Comienza la revisión de caducidad de mensajes."));
    if (dias == 0) {
        log.Traza(p + QStringLiteral("La revisión de caducidad de mensajes antiguos no se va a efectuar por estar configurada a 0 días."));
    } else {
        try {
            const QDateTime hasta = reloj::ahora().addDays(-dias);
            QList<QPair<int, QDateTime>> filas;
            {
                db::Transaction t(conexion);
                // The parentheses keep an OR inside `condicion` from escaping the date and state
                // tests: "A = 1 OR B = 2" becomes "(A = 1 OR B = 2) AND RECEPCION < :HASTA ...".
                // The alias R is there for subqueries in the condition.
                db::Query q(t, QStringLiteral("SELECT ID, RECEPCION FROM %1 R WHERE %2RECEPCION < :HASTA AND ESTADO IN (0, 1) ORDER BY ID")
                                   .arg(tabla, condicion.isEmpty() ? QString() : QLatin1Char('(') + condicion + QStringLiteral(") AND ")));
                if (condicion.contains(QLatin1String(":ORG"))) q.bind(QStringLiteral("ORG"), org);
                q.bind(QStringLiteral("HASTA"), hasta);
                q.execute();
                while (q.next()) filas.append({q.field(0).asInt(), q.field(1).asDateTime()});
                q.close();
                t.commit();
            }
            for (const auto& [id, recepcion] : filas) {
                try {
                    db::Transaction t(conexion, SinEspera());
                    // The state is tested again because the row may have been linked since the
                    // listing; it then stays as it is and no line is written.
                    db::Query u(t, QStringLiteral("UPDATE %1 SET ESTADO = 3 WHERE ID = :ID AND ESTADO IN (0, 1)").arg(tabla));
                    u.bind(QStringLiteral("ID"), id);
                    u.execute();
                    const bool cambiada = u.rowsAffected() == 1;
                    t.commit();
                    if (cambiada)
                        log.Informacion(p + QStringLiteral("El mensaje %1, de fecha ").arg(id) + FechaHoraRegistro(recepcion)
                                        + QStringLiteral(", ha sido marcado como caducado."));
                } catch (const std::exception& e) {
                    log.Advertencia(p + QStringLiteral("El mensaje %1 no ha podido marcarse como caducado: ").arg(id) + TextoError(e));
                }
            }
        } catch (const std::exception& e) {
            log.Advertencia(p + QStringLiteral("Ha ocurrido un error durante la revisión de caducidad de mensajes: ") + TextoError(e));
        }
    }
    log.Traza(p + QStringLiteral("La revisión de caducidad de mensajes ha terminado."));
}

// `clasifica` gets the XML and returns the columns to write; state 1 is set in the same UPDATE. If
// it throws, the row keeps state 0 and is taken again on the next run.
void ProcesaMensajesRecibidos(db::Connection& conexion, IRegistroTurno& log, const QString& p, const QString& tabla,
                              const std::function<ColumnasCola(const QString& xml)>& clasifica)
{
    log.Traza(p + QStringLiteral("Comienza el procesado de mensajes."));
    try {
        for (const int id : IdsDe(conexion, QStringLiteral("SELECT ID FROM %1 WHERE ESTADO = 0 ORDER BY ID").arg(tabla))) {
            try {
                db::Transaction t(conexion, SinEspera());
                QString xml;
                {
                    db::Query q(t, QStringLiteral("SELECT XML FROM %1 WHERE ID = :ID AND ESTADO = 0").arg(tabla));
                    q.bind(QStringLiteral("ID"), id);
                    q.execute();
                    // Leaves without a commit; nothing has been written at this point.
                    if (!q.next()) continue;   // changed meanwhile by someone else
                    xml = q.field(0).asString();
                }
                const ColumnasCola c = clasifica(xml);
                QString sql = QStringLiteral("UPDATE %1 SET ESTADO = 1").arg(tabla);
                // Each name serves as column and as parameter: a pair named TIPO adds ", TIPO =
                // :TIPO". Names go into the SQL as they are, so they must be real columns, and ID
                // is taken by the WHERE clause. An empty list still moves the row to state 1.
                for (const auto& [col, valor] : c) sql += QStringLiteral(", %1 = :%1").arg(col);
                sql += QStringLiteral(" WHERE ID = :ID AND ESTADO = 0");
                db::Query u(t, sql);
                for (const auto& [col, valor] : c) u.bindVariant(col, valor);
                u.bind(QStringLiteral("ID"), id);
                u.execute();
                t.commit();
            } catch (const std::exception& e) {
                log.Advertencia(p + QStringLiteral("El mensaje %1 no ha podido ser procesado: ").arg(id) + TextoError(e));
            }
        }
    } catch (const std::exception& e) {
        log.Advertencia(p + QStringLiteral("Ha ocurrido un error durante el procesado de mensajes: ") + TextoError(e));
    }
    log.Traza(p + QStringLiteral("El procesado de mensajes ha terminado."));
}

// The test on ESTADO = 1 lets only one caller link a row. On false the caller must not commit, or
// the trip would keep changes from a message it isn't linked to.
bool MarcaEnlazado(db::Transaction& t, const QString& tabla, int id, const ViajeCola& viaje)
{
    db::Query u(t, QStringLiteral("UPDATE %1 SET VIAJEEMPRESA = :E, VIAJEANO = :A, VIAJECODIGO = :C, "
                                  "ESTADO = 2 WHERE ID = :ID AND ESTADO = 1").arg(tabla));
    u.bind(QStringLiteral("E"), viaje.empresa);
    u.bind(QStringLiteral("A"), viaje.ano);
    u.bind(QStringLiteral("C"), viaje.codigo);
    u.bind(QStringLiteral("ID"), id);
    u.execute();
    return u.rowsAffected() == 1;
}

// For each row, `enlaza` changes the trip inside `t`, MarcaEnlazado() claims the row, and only
// then are both committed. The step's condition must select rows in state 1; for others the claim
// fails and the work is undone.
void EnlazaMensajes(db::Connection& conexion, IRegistroTurno& log, const QString& p, const EnlaceCola& paso,
                    const EnlazaFila& enlaza)
{
    log.Traza(p + paso.inicio);
    try {
        const QList<int> ids = IdsDe(conexion, QStringLiteral("SELECT ID FROM %1 WHERE %2 ORDER BY ID").arg(paso.tabla, paso.condicion),
                                     paso.org.value_or(QString()));
        for (const int id : ids) {
            try {
                // The row's state and the trip's changes are committed together or not at all.
                db::Transaction t(conexion, SinEspera());
                QString xml;
                {
                    db::Query q(t, QStringLiteral("SELECT XML FROM %1 WHERE ID = :ID AND %2").arg(paso.tabla, paso.condicion));
                    q.bind(QStringLiteral("ID"), id);
                    if (paso.org) q.bind(QStringLiteral("ORG"), *paso.org);
                    q.execute();
                    // The row no longer meets the condition, so it is passed over without a line.
                    if (!q.next()) continue;
                    xml = q.field(0).asString();
                }
                QString linea;
                const std::optional<ViajeCola> v = enlaza(t, id, xml, linea);
                // No trip returned: whatever `enlaza` wrote in `t` is dropped with the transaction
                // and the row keeps its state, without a line here.
                if (!v) continue;
                // Taken meanwhile: the trip's changes roll back.
                if (!MarcaEnlazado(t, paso.tabla, id, *v)) continue;
                t.commit();
                // Written after the commit, so the log doesn't announce a link that was rolled
                // back.
                log.Informacion(p + linea);
            } catch (const std::exception& e) {
                const QString motivo = TextoError(e);
                const QString texto = p + QStringLiteral("El mensaje ") + paso.nombre + QStringLiteral(" %1 no ha podido ser enlazado: ").arg(id) + motivo;
                // The case is recognised by the wording of the error, so `enlaza` must keep this
                // phrase in its exception for the line to stay a trace.
                if (paso.sinViajeEsTraza && motivo.contains(QLatin1String("No se ha encontrado un viaje")))
                    log.Traza(texto);
                else
                    log.Advertencia(texto);
            }
        }
    } catch (const std::exception& e) {
        log.Advertencia(p + paso.error + TextoError(e));
    }
    log.Traza(p + paso.fin);
}

} // namespace servicehost
