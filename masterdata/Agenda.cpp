/*
 * Reads and writes one company's TAREAS rows by two routes. The editor opens a single row in
 * tarea_ with Nuevo or Modifica, posts it with Acepta and drops it with Cancela; the reminder
 * calls, Elimina and CopiarTarea run SQL directly. A transaction lent to Nuevo or Modifica serves
 * the editor until Cancela, and actual() picks it over the object's own one. Work in a lent
 * transaction is left for its owner to commit. FiltrarAgenda has to open lista_ before
 * RefrescaLista has any effect.
 */
#include "masterdata/Agenda.h"

#include <QTime>

#include "core/ContextoSesion.h"
#include "core/Mensajes.h"
#include "db/Query.h"
#include "db/Transaction.h"
#include "db/RowConflict.h"
#include "masterdata/ReglasTerceros.h"

namespace masterdata {

namespace {

// These texts are stored in TIPOELEMENTO and compared inside the SQL, so changing one would detach
// the tasks already saved under it. ActualizaAgenda tests against this list; BajaElementoAgenda
// does not.
const QStringList kTiposElemento = {QStringLiteral("CONDUCTOR"), QStringLiteral("TRANSPORTISTA"), QStringLiteral("CLIENTE"),
                                    QStringLiteral("VEHICULO"), QStringLiteral("VEHICULOSTARJETAS")};

// Trim as the short date texts expect it: blanks and control characters at both ends.
QString recorta(const QString& s)
{
    // The text kept is the half-open range from i to j. The second loop stops at i, so a text made
    // only of blanks gives an empty string.
    int i = 0, j = s.size();
    while (i < j && s.at(i).unicode() <= 32) ++i;
    while (j > i && s.at(j - 1).unicode() <= 32) --j;
    return s.mid(i, j - i);
}

// Copy of the columns the callers need, so that reading has ended before the same rows are updated
// or deleted.
struct TareaEncontrada {
    int codigo = 0;
    QDate fecha;
    int terminado = 0;
    QString ampliado;
};

// The tasks of an element: of the type (any when 0), of the kind and code, and of the second
// code when given; a vehicle also owns the tasks that carry only its vehicle column.
QList<TareaEncontrada> tareasElemento(db::Transaction& t, int empresa, int tipo, const QString& tipoElemento, int codigo,
                                      int codigo2)
{
    // A parameter compared with a constant has no column to take its type from, so the casts
    // supply one. A zero TIPO or CODIGO2 switches its condition off. The vehicle branch does not
    // look at CODIGO2. The order by code makes the first result the lowest numbered task, which
    // ActualizaAgenda relies on.
    db::Query q(t, QStringLiteral(
                       "SELECT CODIGO, FECHA, TERMINADO, ASUNTOAMPLIADO FROM TAREAS WHERE EMPRESA = :EMPRESA "
                       "AND (CAST(:TIPO AS INTEGER) = 0 OR TIPO = :TIPO) "
                       "AND ((TIPOELEMENTO = CAST(:ELEMENTO AS VARCHAR(200)) AND CODIGOELEMENTO = :CODIGO "
                       "AND (CAST(:CODIGO2 AS INTEGER) = 0 OR CODIGOELEMENTO2 = :CODIGO2)) "
                       "OR (CAST(:ELEMENTO AS VARCHAR(200)) = 'VEHICULO' AND TIPOELEMENTO = 'VEHICULO' AND CODIGOVEHICULO = :CODIGO)) "
                       "ORDER BY CODIGO"));
    q.bind(QStringLiteral("EMPRESA"), empresa);
    q.bind(QStringLiteral("TIPO"), tipo);
    q.bind(QStringLiteral("ELEMENTO"), tipoElemento);
    q.bind(QStringLiteral("CODIGO"), codigo);
    q.bind(QStringLiteral("CODIGO2"), codigo2);
    q.execute();
    QList<TareaEncontrada> r;
    while (q.next())
        r.append({q.field(0).asInt(), q.field(1).asDate(), q.field(2).asInt(), q.field(3).asString()});
    return r;
}

// Nothing is reserved here: the number is taken once the row is inserted, so two calls with no
// insert between them return the same one. With 41 as the highest code the result is 42, and a
// company without tasks starts at 1.
int siguienteTarea(db::Transaction& t, int empresa)
{
    return EnteroConsulta(t, QStringLiteral("SELECT MAX(CODIGO) FROM TAREAS WHERE EMPRESA = :EMPRESA"),
                          {{QStringLiteral("EMPRESA"), empresa}}) + 1;
}

} // namespace

EstiloAgenda EstiloTarea(const QDate& fecha, const QDate& hoy)
{
    // Past dates give a negative count and an invalid date gives 0, so both end as Vencido. With
    // hoy on 10 March, 12 March gives 2 (NoVencido) and 11 March gives 1 (FaltaUnDia).
    const qint64 dias = hoy.daysTo(fecha);
    if (dias > 1) return EstiloAgenda::NoVencido;
    if (dias == 1) return EstiloAgenda::FaltaUnDia;
    return EstiloAgenda::Vencido;
}

// Prepares the SQL and the record handlers but opens no record set. Read committed isolation lets
// a refresh of the list show what other transactions have committed meanwhile. The session is kept
// as a pointer and must outlive this object.
TDMAgenda::TDMAgenda(TContextoSesion& sesion, QObject* parent)
    : QObject(parent), sesion_(&sesion),
      transaction_(std::make_unique<db::Transaction>(sesion.Conexion(), db::TransactionOptions{db::Isolation::ReadCommitted, false, false}))
{
    // Each filter is skipped when its parameter is null. For a restricted user a task is visible
    // if it has no user, is the user's own, or carries a sharing permission granted to the user
    // directly or through a group. The left joins keep tasks that lack a type, user or vehicle.
    lista_.setSelectSql(QStringLiteral(
        "SELECT T.*, TT.NOMBRE AS TIPONOMBRE, U.FULLNAME AS USUARIONOMBRE, UC.FULLNAME AS CREADORNOMBRE, V.MATRICULA "
        "FROM TAREAS T LEFT JOIN TAREASTIPOS TT ON TT.EMPRESA = T.EMPRESA AND TT.CODIGO = T.TIPO "
        "LEFT JOIN SEGURIDADUSERS U ON U.USERID = T.USUARIO LEFT JOIN SEGURIDADUSERS UC ON UC.USERID = T.USUARIOCREADOR "
        "LEFT JOIN VEHICULOS V ON V.EMPRESA = T.EMPRESA AND V.CODIGO = T.CODIGOVEHICULO "
        "WHERE T.EMPRESA = :EMPRESA "
        "AND (CAST(:TERMINADO AS INTEGER) IS NULL OR T.TERMINADO = :TERMINADO) "
        "AND (CAST(:DESDE AS DATE) IS NULL OR T.FECHA >= :DESDE) AND (CAST(:HASTA AS DATE) IS NULL OR T.FECHA <= :HASTA) "
        "AND (CAST(:USUARIO AS INTEGER) IS NULL OR T.USUARIO IS NULL OR T.USUARIO = :USUARIO "
        "OR T.PERMISOCOMPARTIR IN (SELECT A.PERMISSION FROM SEGURIDADUSERACCESS A JOIN SEGURIDADUSERS SU "
        "ON UPPER(SU.LOGINNAME) = UPPER(A.USERNAME) WHERE SU.USERID = :USUARIO AND A.EMPRESA = T.EMPRESA) "
        "OR T.PERMISOCOMPARTIR IN (SELECT GA.PERMISSION FROM SEGURIDADGROUPACCESS GA JOIN SEGURIDADGROUPMEMBERS GM "
        "ON GM.GROUPNAME = GA.GROUPNAME JOIN SEGURIDADUSERS SU ON UPPER(SU.LOGINNAME) = UPPER(GM.USERNAME) "
        "WHERE SU.USERID = :USUARIO AND GM.EMPRESA = T.EMPRESA)) "
        "ORDER BY T.EMPRESA, T.FECHA, T.HORA, T.TIPO"));
    const QList<QPair<const char*, const char*>> etiquetas = {
        {"FECHA", "Fecha"}, {"HORA", "Hora"}, {"TIPONOMBRE", "Tipo de tarea"}, {"ASUNTO", "Asunto"}, {"AVISAR", "Avisar"},
        {"AVISOFECHA", "Fecha aviso"}, {"AVISOHORA", "Hora aviso"}, {"TERMINADO", "Terminado"}, {"USUARIONOMBRE", "Usuario"},
        {"CREADORNOMBRE", "Creador"}, {"MATRICULA", "Matrícula"}, {"CODIGO", "Código"}};
    // The labels hold accented letters and need UTF-8 decoding, while the column names are plain
    // ASCII.
    for (const auto& [c, e] : etiquetas) lista_.setLabel(QString::fromLatin1(c), QString::fromUtf8(e));

    tarea_.setSelectSql(QStringLiteral("SELECT * FROM TAREAS WHERE EMPRESA = :EMPRESA AND CODIGO = :CODIGO"));
    tarea_.setUpdateTable(QStringLiteral("TAREAS"), {QStringLiteral("EMPRESA"), QStringLiteral("CODIGO")});
    db::checkWholeRecord(tarea_);
    // The number is read through actual(), so the transaction must be chosen before the record is
    // appended, as Nuevo does.
    tarea_.onNewRecord([this](db::RecordSet& r) {
        r.setValue(QStringLiteral("EMPRESA"), sesion_->EmpresaCodigo());
        r.setValue(QStringLiteral("CODIGO"), siguienteTarea(actual(), sesion_->EmpresaCodigo()));
        r.setValue(QStringLiteral("HORA"), QTime(8, 0));
        r.setValue(QStringLiteral("AVISAR"), 0);
        r.setValue(QStringLiteral("TERMINADO"), 0);
        // With security on and a known user, a new task starts out private to its creator.
        // Otherwise both columns stay null and everybody sees it.
        if (sesion_->ModoSeguridad != TModoSeguridad::msAbierto && sesion_->Usuario >= 0) {
            r.setValue(QStringLiteral("USUARIOCREADOR"), sesion_->Usuario);
            r.setValue(QStringLiteral("USUARIO"), sesion_->Usuario);
        }
    });
    // Choosing a type overwrites the subject and the sharing permission with those of the type,
    // even if the user had typed a subject. A type of 0 or less that exists in the table changes
    // neither.
    tarea_.onChange(QStringLiteral("TIPO"), [this](db::RecordSet& r) {
        db::Query q(actual(), QStringLiteral("SELECT NOMBRE, PERMISO FROM TAREASTIPOS WHERE EMPRESA = :EMPRESA AND CODIGO = :CODIGO"));
        q.bind(QStringLiteral("EMPRESA"), sesion_->EmpresaCodigo());
        q.bindVariant(QStringLiteral("CODIGO"), r.value(QStringLiteral("TIPO")));
        q.execute();
        if (q.next()) {
            if (r.value(QStringLiteral("TIPO")).toInt() > 0) {
                r.setValue(QStringLiteral("ASUNTO"), q.field(0).asVariant());
                r.setValue(QStringLiteral("PERMISOCOMPARTIR"), q.field(1).asVariant());
            }
        } else {
            // An unknown type must not keep the permission of the type chosen before; the subject
            // is left alone.
            r.clear(QStringLiteral("PERMISOCOMPARTIR"));
        }
    });
    // The checks stop at the first missing value, so one message is shown at a time. The exception
    // leaves Acepta before its commit.
    tarea_.onBeforePost([](db::RecordSet& r) {
        if (r.isNull(QStringLiteral("TIPO"))) throw db::Refused(QStringLiteral("Debe especificar el tipo de tarea."));
        if (r.isNull(QStringLiteral("FECHA")) || r.isNull(QStringLiteral("HORA")))
            throw db::Refused(QStringLiteral("Debe especificar la fecha y la hora de la tarea."));
        if (EsVacio(r.value(QStringLiteral("ASUNTO")))) throw db::Refused(QStringLiteral("Debe especificar el asunto de la tarea."));
    });

    tipos_.setSelectSql(QStringLiteral("SELECT CODIGO, NOMBRE, PERMISO FROM TAREASTIPOS WHERE EMPRESA = :EMPRESA ORDER BY NOMBRE"));
    vehiculos_.setSelectSql(QStringLiteral("SELECT CODIGO, MATRICULA FROM VEHICULOS WHERE EMPRESA = :EMPRESA ORDER BY MATRICULA"));
    permisos_.setSelectSql(QStringLiteral("SELECT PERMISSION FROM SEGURIDADPERMISSIONS WHERE ACTIONTYPE = 100 ORDER BY PERMISSION"));
}

TDMAgenda::~TDMAgenda()
{
    // The record sets close while transaction_ still exists. Its declaration ahead of them in the
    // class keeps the same order when the members are destroyed.
    for (db::RecordSet* r : {&lista_, &tarea_, &tipos_, &vehiculos_, &permisos_}) r->close();
}

// Asking for a private task without a known user also clears USUARIO, so EsTareaPrivada then
// answers false.
void TDMAgenda::EstableceTareaPrivada(bool privada)
{
    if (privada && sesion_->Usuario >= 0) tarea_.setValue(QStringLiteral("USUARIO"), sesion_->Usuario);
    else tarea_.clear(QStringLiteral("USUARIO"));
}

bool TDMAgenda::EsTareaPrivada() const { return !tarea_.isNull(QStringLiteral("USUARIO")); }

bool TDMAgenda::restringeUsuario() const
{
    // Decides whether FiltrarAgenda passes the user to the list; a false result leaves that
    // parameter null and shows all users' tasks.
    return sesion_->ModoSeguridad != TModoSeguridad::msAbierto && !sesion_->Puede(QStringLiteral("AgendaAdmin"));
}

void TDMAgenda::ActualizaAgenda(db::Transaction& t, const QString& tipoElemento, const QDate& fecha, int tipo,
                                int codigoElemento, int codigoElemento2, const QString& asunto, const QString& permisoCompartir)
{
    if (!kTiposElemento.contains(tipoElemento)) return;
    const int empresa = sesion_->EmpresaCodigo();
    const QList<TareaEncontrada> tareas = tareasElemento(t, empresa, tipo, tipoElemento, codigoElemento, codigoElemento2);
    if (!tareas.isEmpty()) {
        // When several tasks match, the one with the lowest code is compared and changed; the
        // others stay as they are.
        const TareaEncontrada& tarea = tareas.first();
        // An equal date ends the call without a question, even if the subject is different. Two
        // null dates are equal too.
        if (tarea.fecha == fecha) return;
        if (!fecha.isValid()) {
            if (!MensajePregunta(QStringLiteral("¿Desea eliminar la tarea existente?"), 1, true)) return;
            db::Query d(t, QStringLiteral("DELETE FROM TAREAS WHERE EMPRESA = :EMPRESA AND CODIGO = :CODIGO"));
            d.bind(QStringLiteral("EMPRESA"), empresa);
            d.bind(QStringLiteral("CODIGO"), tarea.codigo);
            d.execute();
            return;
        }
        if (!MensajePregunta(QStringLiteral("¿Desea actualizar la fecha de la tarea existente?"), 1, true)) return;
        // Only the subject and the date are written; hour, user, permission and TERMINADO keep
        // their values.
        db::Query u(t, QStringLiteral("UPDATE TAREAS SET ASUNTO = :ASUNTO, FECHA = :FECHA WHERE EMPRESA = :EMPRESA AND CODIGO = :CODIGO"));
        u.bind(QStringLiteral("ASUNTO"), asunto.left(250));
        u.bind(QStringLiteral("FECHA"), fecha);
        u.bind(QStringLiteral("EMPRESA"), empresa);
        u.bind(QStringLiteral("CODIGO"), tarea.codigo);
        u.execute();
        return;
    }
    // No task and no date: there is nothing to create or delete, so the user is not asked.
    if (!fecha.isValid()) return;
    if (!MensajePregunta(QStringLiteral("¿Desea crear una nueva tarea en la agenda?"), 1, true)) return;
    QVariant permiso;
    {
        db::Query q(t, QStringLiteral("SELECT PERMISO FROM TAREASTIPOS WHERE EMPRESA = :EMPRESA AND CODIGO = :CODIGO"));
        q.bind(QStringLiteral("EMPRESA"), empresa);
        q.bind(QStringLiteral("CODIGO"), tipo);
        q.execute();
        // The type's permission is the default, and a non-empty permisoCompartir replaces it
        // below. If neither gives one, the column stays null.
        if (q.next() && tipo > 0) permiso = q.field(0).asVariant();
    }
    if (!permisoCompartir.isEmpty()) permiso = permisoCompartir;
    // For both kinds codigoElemento is the vehicle's code and is repeated in CODIGOVEHICULO, where
    // Existe and the plate join of the list look for it. Kind VEHICULOSTARJETAS with codes 7 and 3
    // stores vehicle 7, element 7 and second code 3.
    const bool vehiculo = tipoElemento == QLatin1String("VEHICULO") || tipoElemento == QLatin1String("VEHICULOSTARJETAS");
    const bool conUsuario = sesion_->ModoSeguridad != TModoSeguridad::msAbierto && sesion_->Usuario >= 0;
    db::Query i(t, QStringLiteral(
                       "INSERT INTO TAREAS (EMPRESA, CODIGO, TIPO, FECHA, HORA, ASUNTO, AVISAR, TERMINADO, CODIGOVEHICULO, "
                       "TIPOELEMENTO, CODIGOELEMENTO, CODIGOELEMENTO2, USUARIO, USUARIOCREADOR, PERMISOCOMPARTIR) VALUES "
                       "(:EMPRESA, :CODIGO, :TIPO, :FECHA, :HORA, :ASUNTO, 0, 0, :VEHICULO, :ELEMENTO, :CODIGOELEMENTO, "
                       ":CODIGOELEMENTO2, :USUARIO, :USUARIO, :PERMISO)"));
    i.bind(QStringLiteral("EMPRESA"), empresa);
    // Read after the user has answered, so the time spent on the question does not lie between
    // taking the number and inserting the row.
    i.bind(QStringLiteral("CODIGO"), siguienteTarea(t, empresa));
    i.bind(QStringLiteral("TIPO"), tipo);
    i.bind(QStringLiteral("FECHA"), fecha);
    i.bindVariant(QStringLiteral("HORA"), QTime(8, 0));
    i.bind(QStringLiteral("ASUNTO"), asunto.left(250));
    i.bindVariant(QStringLiteral("VEHICULO"), vehiculo ? QVariant(codigoElemento) : QVariant());
    i.bind(QStringLiteral("ELEMENTO"), tipoElemento);
    i.bind(QStringLiteral("CODIGOELEMENTO"), codigoElemento);
    // Zero means no second code and is stored as null, matching the search, where zero means any.
    i.bindVariant(QStringLiteral("CODIGOELEMENTO2"), codigoElemento2 != 0 ? QVariant(codigoElemento2) : QVariant());
    // This one value fills both USUARIO and USUARIOCREADOR, so the reminder starts as a private
    // task of whoever saved the record.
    i.bindVariant(QStringLiteral("USUARIO"), conUsuario ? QVariant(sesion_->Usuario) : QVariant());
    i.bindVariant(QStringLiteral("PERMISO"), permiso);
    i.execute();
}

void TDMAgenda::BajaElementoAgenda(db::Transaction& t, const QString& tipoElemento, int codigoElemento, const QDate& fechaBaja)
{
    const int empresa = sesion_->EmpresaCodigo();
    // The two zeros ask for tasks of every type and second code. The kind must still match, so a
    // vehicle's card tasks are found by passing VEHICULOSTARJETAS, not VEHICULO.
    const QList<TareaEncontrada> tareas = tareasElemento(t, empresa, 0, tipoElemento, codigoElemento, 0);
    db::Query u(t, QStringLiteral("UPDATE TAREAS SET TERMINADO = 1, ASUNTOAMPLIADO = :TEXTO WHERE EMPRESA = :EMPRESA AND CODIGO = :CODIGO"));
    for (const TareaEncontrada& tarea : tareas) {
        // Skipping finished tasks keeps a repeated call from adding a second note.
        if (tarea.terminado == 1) continue;
        u.clearBindings();
        // The trim removes the leading line breaks when the description was empty, leaving just
        // the note. Otherwise a blank line separates the two.
        u.bind(QStringLiteral("TEXTO"), recorta(tarea.ampliado + QStringLiteral("\r\n\r\nBaja ") + FechaCorta(fechaBaja)));
        u.bind(QStringLiteral("EMPRESA"), empresa);
        u.bind(QStringLiteral("CODIGO"), tarea.codigo);
        u.execute();
    }
}

void TDMAgenda::FiltrarAgenda(const QDate& desde, const QDate& hasta, TFiltroAgenda filtro)
{
    QVariant terminado, d, h;
    // With desde 1 March and hasta 31 March, faPendientes takes open tasks between both days,
    // faPendientesFuturas open tasks from 1 March with no end, and faFuturas open or finished
    // tasks from 31 March on. faTodas ignores both dates.
    switch (filtro) {
    case TFiltroAgenda::faPendientes: terminado = 0; d = desde; h = hasta; break;
    case TFiltroAgenda::faPendientesFuturas: terminado = 0; d = desde; break;
    case TFiltroAgenda::faFuturas: d = hasta; break;
    case TFiltroAgenda::faTerminadas: terminado = 1; d = desde; h = hasta; break;
    case TFiltroAgenda::faTodas: break;
    }
    lista_.close();
    lista_.setParam(QStringLiteral("EMPRESA"), sesion_->EmpresaCodigo());
    lista_.setParam(QStringLiteral("TERMINADO"), terminado);
    // A QVariant holding a null QDate is itself valid, so the date inside is tested as well. An
    // invalid date becomes null and leaves that side of the range open.
    lista_.setParam(QStringLiteral("DESDE"), d.isValid() && d.toDate().isValid() ? d : QVariant());
    lista_.setParam(QStringLiteral("HASTA"), h.isValid() && h.toDate().isValid() ? h : QVariant());
    lista_.setParam(QStringLiteral("USUARIO"), restringeUsuario() ? QVariant(sesion_->Usuario) : QVariant());
    lista_.open(*transaction_);
    lista_.fetchAll();
}

void TDMAgenda::RefrescaLista()
{
    // A list that was never opened is left closed, so Acepta and Elimina also work without it.
    if (lista_.isOpen()) {
        lista_.refresh();
        lista_.fetchAll();
    }
}

void TDMAgenda::AbreListas()
{
    for (db::RecordSet* r : {&tipos_, &vehiculos_, &permisos_}) {
        r->close();
        // The permissions query has no company parameter.
        if (r != &permisos_) r->setParam(QStringLiteral("EMPRESA"), sesion_->EmpresaCodigo());
        r->open(*transaction_);
        r->fetchAll();
    }
}

void TDMAgenda::Nuevo(db::Transaction* t)
{
    // Cancela resets tareaTransaccion_, so it must run before t is stored. The transaction in turn
    // must be stored before actual() is used below.
    Cancela();
    tareaTransaccion_ = t;
    tarea_.setWriteTransaction(&actual());
    tarea_.setParam(QStringLiteral("EMPRESA"), sesion_->EmpresaCodigo());
    // Task codes start at 1, so -1 matches no row: the set opens empty, with its columns known,
    // ready for the append.
    tarea_.setParam(QStringLiteral("CODIGO"), -1);
    tarea_.open(actual());
    tarea_.append();
}

bool TDMAgenda::Modifica(int codigo, db::Transaction* t)
{
    Cancela();
    tareaTransaccion_ = t;
    tarea_.setWriteTransaction(&actual());
    tarea_.setParam(QStringLiteral("EMPRESA"), sesion_->EmpresaCodigo());
    tarea_.setParam(QStringLiteral("CODIGO"), codigo);
    tarea_.open(actual());
    // On false the set stays open but empty, still tied to t, until Cancela or the next Nuevo or
    // Modifica.
    if (tarea_.isEmpty()) return false;
    tarea_.edit();
    return true;
}

void TDMAgenda::Acepta()
{
    const int tipo = tarea_.value(QStringLiteral("TIPO")).toInt();
    // A vehicle may have one task of each type, except ITV, which may repeat. Editing task 12 is
    // refused if Existe returns 9, and allowed if it returns 12, the task itself.
    if (tipo > 0 && !tarea_.isNull(QStringLiteral("CODIGOVEHICULO")) && tipo != TipoTareaAgenda::ITV) {
        const int otra = Existe(tarea_.value(QStringLiteral("CODIGOVEHICULO")).toInt(), tipo);
        if (otra != 0 && otra != tarea_.value(QStringLiteral("CODIGO")).toInt())
            throw db::Refused(QStringLiteral("Ya existe una tarea de este tipo relacionada con el vehículo especificado."));
    }
    const int codigo = tarea_.value(QStringLiteral("CODIGO")).toInt();
    tarea_.post();
    // A retaining commit keeps the transaction going, so the sets open on it remain usable. It
    // also commits anything else pending there, such as a copy made by CopiarTarea.
    if (!tareaTransaccion_) transaction_->commitRetaining();
    // The list reads through transaction_, so a task saved in a lent transaction appears after its
    // owner commits and the list is refreshed again.
    RefrescaLista();
    emit Guardado(codigo);
}

void TDMAgenda::Cancela()
{
    if (!tarea_.isOpen()) return;
    // Pending changes are dropped before closing; in Browse state there are none.
    if (tarea_.state() != db::RecordSet::State::Browse) tarea_.cancel();
    tarea_.close();
    tareaTransaccion_ = nullptr;
}

bool TDMAgenda::Elimina(int codigo, db::Transaction* t)
{
    // The choice depends on the argument alone: a transaction lent to the editor is not used here
    // unless it is passed again.
    db::Transaction& tr = t ? *t : *transaction_;
    db::Query d(tr, QStringLiteral("DELETE FROM TAREAS WHERE EMPRESA = :EMPRESA AND CODIGO = :CODIGO"));
    d.bind(QStringLiteral("EMPRESA"), sesion_->EmpresaCodigo());
    d.bind(QStringLiteral("CODIGO"), codigo);
    d.execute();
    const bool hecho = d.rowsAffected() > 0;
    if (!t) transaction_->commitRetaining();
    RefrescaLista();
    return hecho;
}

int TDMAgenda::Existe(int codigoVehiculo, int tipo)
{
    // Running in actual() lets it see rows the editing transaction has written but not committed.
    // Finished tasks count too.
    return EnteroConsulta(actual(), QStringLiteral("SELECT MIN(CODIGO) FROM TAREAS WHERE EMPRESA = :EMPRESA AND CODIGOVEHICULO = :V AND TIPO = :T"),
                          {{QStringLiteral("EMPRESA"), sesion_->EmpresaCodigo()}, {QStringLiteral("V"), codigoVehiculo},
                           {QStringLiteral("T"), tipo}});
}

int TDMAgenda::CopiarTarea(int empresa, int codigo)
{
    try {
        db::Transaction& t = *transaction_;
        const int nuevo = siguienteTarea(t, empresa);
        // One statement copies the row inside the database, replacing just the code. The copy of a
        // finished task is therefore finished as well.
        db::Query q(t, QStringLiteral(
                           "INSERT INTO TAREAS (EMPRESA, CODIGO, TIPO, FECHA, HORA, ASUNTO, ASUNTOAMPLIADO, AVISAR, AVISOFECHA, "
                           "AVISOHORA, TERMINADO, CODIGOVEHICULO, TIPOELEMENTO, CODIGOELEMENTO, USUARIO, USUARIOCREADOR, "
                           "PERMISOCOMPARTIR) SELECT EMPRESA, :NUEVO, TIPO, FECHA, HORA, ASUNTO, ASUNTOAMPLIADO, AVISAR, "
                           "AVISOFECHA, AVISOHORA, TERMINADO, CODIGOVEHICULO, TIPOELEMENTO, CODIGOELEMENTO, USUARIO, "
                           "USUARIOCREADOR, PERMISOCOMPARTIR FROM TAREAS WHERE EMPRESA = :EMPRESA AND CODIGO = :CODIGO"));
        q.bind(QStringLiteral("NUEVO"), nuevo);
        q.bind(QStringLiteral("EMPRESA"), empresa);
        q.bind(QStringLiteral("CODIGO"), codigo);
        q.execute();
        // A source task that does not exist inserts no row and also gives -1.
        return q.rowsAffected() == 1 ? nuevo : -1;
    } catch (const std::exception&) {
        return -1;
    }
}

void AgendaEnTransaccion::ActualizaAgenda(const QString& tipoElemento, int tipoTarea, const QDate& fecha, int codigo, int codigo2,
                                          const QString& asunto, const QString& permisoCompartir)
{
    // A temporary agenda supplies the logic while the writes go to t_. The date and type swap
    // places between the two signatures, so keep the order when changing either.
    TDMAgenda agenda(*sesion_);
    agenda.ActualizaAgenda(*t_, tipoElemento, fecha, tipoTarea, codigo, codigo2, asunto, permisoCompartir);
}

void AgendaEnTransaccion::BajaElementoAgenda(const QString& tipoElemento, int codigo, const QDate& fechaBaja)
{
    TDMAgenda agenda(*sesion_);
    agenda.BajaElementoAgenda(*t_, tipoElemento, codigo, fechaBaja);
}

} // namespace masterdata
