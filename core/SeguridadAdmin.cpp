/*
 * Runs the administration of users, groups, group permissions and memberships straight against the
 * database over the session's connection. The constructor only describes four record sets (query,
 * key, editable columns, titles), and Abre fills them. The operations write to the tables in
 * transactions of their own and do not touch the record sets, so a change shows in the lists only
 * after Refresca. Users and groups are tied to the other tables by name, not by number, which is
 * why the deletions clear the dependent rows too. The company given at construction limits the
 * membership list and the adding and removing of members.
 */
#include "core/SeguridadAdmin.h"

#include <QDate>
#include <QTime>

#include "base/Excepciones.h"
#include "core/ContextoSesion.h"
#include "core/Seguridad.h"
#include "db/Query.h"
#include "db/RecordSet.h"
#include "db/Transaction.h"
#include "base/Reloj.h"

namespace {

// For transactions that only query: they are not committed, they just end with their scope.
db::TransactionOptions lectura() { return db::TransactionOptions{db::Isolation::ReadCommitted, true}; }

// The generator's next value, past the highest key in use (rows loaded by hand may be ahead of it).
int nuevoId(db::Transaction& t, const QString& generador, const QString& tabla, const QString& campo)
{
    // RDB$DATABASE has a single row, so the generator step and the table's maximum come back
    // together; COALESCE gives 0 for an empty table. Names of generators, tables and columns
    // cannot be query parameters, so they are put into the text and must be constants of the
    // program, never typed input.
    db::Query id(t, QStringLiteral("SELECT GEN_ID(%1, 1), (SELECT COALESCE(MAX(%3), 0) FROM %2) FROM RDB$DATABASE")
                        .arg(generador, tabla, campo));
    id.execute();
    id.next();
    const int gen = int(id.field(0).asInt64());
    const int maximo = id.field(1).asInt();
    // With generator 10 and maximum 9 the key is 10. With generator 5 and maximum 9 it is 10 as
    // well, but the generator stays at 5, so later calls keep taking maximum + 1 until it has
    // caught up.
    return gen > maximo ? gen : maximo + 1;
}

} // namespace

TdmSeguridadAdmin::TdmSeguridadAdmin(TContextoSesion& sesion, int empresa, QObject* parent)
    : QObject(parent), sesion_(sesion), empresa_(empresa), usuarios_(std::make_unique<db::RecordSet>()),
      grupos_(std::make_unique<db::RecordSet>()), permisosGrupo_(std::make_unique<db::RecordSet>()),
      miembros_(std::make_unique<db::RecordSet>())
{
    // The password column is never read into the list.
    usuarios_->setSelectSql(QStringLiteral(
        "SELECT USERID, LOGINNAME, FULLNAME, ENABLED, ACCESSCOUNT, CREATEDDATE, CREATEDTIME, LASTACCESS, LASTACCTIME "
        "FROM SEGURIDADUSERS ORDER BY LOGINNAME"));
    // USERID identifies the row to update; only the three columns of the last list are editable.
    // The access count and the dates are therefore shown but not written from the list.
    usuarios_->setUpdateTable(QStringLiteral("SEGURIDADUSERS"), {QStringLiteral("USERID")},
                              {QStringLiteral("LOGINNAME"), QStringLiteral("FULLNAME"), QStringLiteral("ENABLED")});
    // Null shows as empty text, 1 as True and any other number as False.
    usuarios_->onGetText(QStringLiteral("ENABLED"), [](const db::RecordSet&, const QVariant& v) {
        if (!v.isValid() || v.isNull()) return QString();
        return v.toInt() == 1 ? QStringLiteral("True") : QStringLiteral("False");
    });
    // The way back from the typed text: spaces around it and case do not matter (" true " gives
    // 1), empty text gives null, and any other word is refused so that it cannot reach the column.
    usuarios_->onSetText(QStringLiteral("ENABLED"), [](db::RecordSet&, const QString& t) -> QVariant {
        const QString s = t.trimmed();
        if (s.compare(QStringLiteral("True"), Qt::CaseInsensitive) == 0) return 1;
        if (s.compare(QStringLiteral("False"), Qt::CaseInsensitive) == 0) return 0;
        if (s.isEmpty()) return QVariant();
        throw db::Refused(QStringLiteral("Escriba True o False."));
    });
    // The titles hold accented letters and so are read as UTF-8; the column names are plain ASCII.
    const std::pair<const char*, const char*> titulos[] = {
        {"USERID", "Cód. usuario"}, {"LOGINNAME", "Usuario"}, {"FULLNAME", "Nombre completo"},
        {"ENABLED", "Habilitado"}, {"ACCESSCOUNT", "Accesos"}, {"CREATEDDATE", "Fecha alta"},
        {"CREATEDTIME", "Hora alta"}, {"LASTACCESS", "Último acceso"}, {"LASTACCTIME", "Hora último acceso"}};
    for (const auto& [campo, titulo] : titulos) usuarios_->setLabel(QString::fromLatin1(campo), QString::fromUtf8(titulo));

    grupos_->setSelectSql(QStringLiteral("SELECT GROUPID, GROUPNAME, DESCRIPTION FROM SEGURIDADGROUPS ORDER BY GROUPNAME"));
    // GROUPNAME is kept out of the editable columns: memberships and group permissions refer to a
    // group by its name, so renaming it here would leave them behind.
    grupos_->setUpdateTable(QStringLiteral("SEGURIDADGROUPS"), {QStringLiteral("GROUPID")},
                            {QStringLiteral("DESCRIPTION")});
    grupos_->setLabel(QStringLiteral("GROUPNAME"), QStringLiteral("Grupo"));
    grupos_->setLabel(QStringLiteral("DESCRIPTION"), QStringLiteral("Descripción"));

    // A detail list of the group list: Abre and MuestraPermisosDe set GROUPNAME. A null there
    // matches no row, which gives an empty list.
    permisosGrupo_->setSelectSql(QStringLiteral(
        "SELECT GROUPACCESSID, GROUPNAME, PERMISSION FROM SEGURIDADGROUPACCESS WHERE GROUPNAME = :GROUPNAME "
        "ORDER BY PERMISSION"));
    // No editable columns: a permission is either there or not, and rows come and go through
    // ConcedeGrupo and RetiraGrupo.
    permisosGrupo_->setUpdateTable(QStringLiteral("SEGURIDADGROUPACCESS"), {QStringLiteral("GROUPACCESSID")}, {});
    permisosGrupo_->setLabel(QStringLiteral("PERMISSION"), QStringLiteral("Permiso"));

    // The left join keeps a membership whose user is not in SEGURIDADUSERS; its FULLNAME is then
    // null.
    miembros_->setSelectSql(QStringLiteral(
        "SELECT M.USERNAME, M.EMPRESA, M.GROUPNAME, U.FULLNAME FROM SEGURIDADGROUPMEMBERS M "
        "LEFT JOIN SEGURIDADUSERS U ON U.LOGINNAME = M.USERNAME WHERE M.EMPRESA = :EMPRESA "
        "ORDER BY M.USERNAME, M.GROUPNAME"));
    miembros_->setParam(QStringLiteral("EMPRESA"), empresa_);
    // The table is keyed by the three names together, having no number of its own in this query.
    // FULLNAME comes from the join and is not part of the update table.
    miembros_->setUpdateTable(QStringLiteral("SEGURIDADGROUPMEMBERS"),
                              {QStringLiteral("USERNAME"), QStringLiteral("EMPRESA"), QStringLiteral("GROUPNAME")}, {});
    miembros_->setLabel(QStringLiteral("USERNAME"), QStringLiteral("Usuario"));
    miembros_->setLabel(QStringLiteral("GROUPNAME"), QStringLiteral("Grupo"));
    miembros_->setLabel(QStringLiteral("FULLNAME"), QStringLiteral("Nombre completo"));
}

TdmSeguridadAdmin::~TdmSeguridadAdmin() = default;

// The groups must be open before the permissions, because the first group supplies the parameter
// of the permission query. Without groups the parameter is null.
void TdmSeguridadAdmin::Abre()
{
    usuarios_->open(sesion_.Conexion());
    grupos_->open(sesion_.Conexion());
    permisosGrupo_->setParam(QStringLiteral("GROUPNAME"), grupos_->isEmpty() ? QVariant() : grupos_->value(QStringLiteral("GROUPNAME")));
    permisosGrupo_->open(sesion_.Conexion());
    // Remembered so that MuestraPermisosDe can tell whether the group asked for is already on
    // show; it is empty when there are no groups.
    grupoPermisos_ = permisosGrupo_->param(QStringLiteral("GROUPNAME")).toString();
    miembros_->open(sesion_.Conexion());
}

// The permission list keeps its group across a refresh. If EliminaGrupo has just removed that
// group, the list comes back empty until MuestraPermisosDe chooses another.
void TdmSeguridadAdmin::Refresca()
{
    usuarios_->refresh();
    grupos_->refresh();
    permisosGrupo_->refresh();
    miembros_->refresh();
}

void TdmSeguridadAdmin::MuestraPermisosDe(const QString& grupo)
{
    // Moving within the same group costs no query. It also means that calling this after a grant
    // or withdrawal does not reload the list; Refresca does.
    if (grupo == grupoPermisos_ && permisosGrupo_->isOpen()) return;
    grupoPermisos_ = grupo;
    permisosGrupo_->setParam(QStringLiteral("GROUPNAME"), grupo.isEmpty() ? QVariant() : QVariant(grupo));
    permisosGrupo_->refresh();
}

QStringList TdmSeguridadAdmin::Permisos() const
{
    db::Transaction t(sesion_.Conexion(), lectura());
    db::Query q(t, QStringLiteral("SELECT PERMISSION FROM SEGURIDADPERMISSIONS ORDER BY PERMISSION"));
    q.execute();
    QStringList out;
    while (q.next()) out.append(q.field(QStringLiteral("PERMISSION")).asString());
    return out;
}

// For operations made of a single statement: the commit is reached only if it ran without
// throwing. The keys of the map are parameter names without the colon. Operations that need
// several statements to stand or fall together open their own transaction instead.
void TdmSeguridadAdmin::ejecuta(const QString& sql, const QVariantMap& parametros)
{
    db::Transaction t(sesion_.Conexion());
    db::Query q(t, sql);
    for (auto it = parametros.begin(); it != parametros.end(); ++it) q.bindVariant(it.key(), it.value());
    q.execute();
    t.commit();
}

// The checks that need no database come first, then the test for a taken login, and the key is
// drawn only when the user can really be added.
int TdmSeguridadAdmin::AltaUsuario(const QString& login, const QString& nombre, const QString& clave, bool habilitado)
{
    const QString l = login.trimmed();
    if (l.isEmpty()) throw EVelmora(kSinLogin);
    // A password given follows the rules of every password; none leaves the user unable to log in
    // with the program's own users until an administrator sets one.
    if (!clave.isEmpty())
        if (const QString regla = TdmSeguridad::ReglaClave(clave); !regla.isEmpty()) throw EVelmora(regla);
    db::Transaction t(sesion_.Conexion());
    // Compared in upper case on both sides, so "Ana" is refused when "ANA" exists.
    db::Query existe(t, QStringLiteral("SELECT COUNT(*) FROM SEGURIDADUSERS WHERE UPPER(LOGINNAME) = UPPER(:L)"));
    existe.bind(QStringLiteral("L"), l);
    existe.execute();
    if (existe.next() && existe.field(0).asInt() > 0) throw EVelmora(kLoginRepetido);
    existe.close();
    const int usuario = nuevoId(t, QStringLiteral("GEN_SEGURIDADUSERS_ID"), QStringLiteral("SEGURIDADUSERS"), QStringLiteral("USERID"));
    db::Query q(t, QStringLiteral(
        "INSERT INTO SEGURIDADUSERS (USERID, LOGINNAME, FULLNAME, PASS, ENABLED, CREATEDDATE, CREATEDTIME, ACCESSCOUNT) "
        "VALUES (:ID, :L, :N, :P, :E, :D, :T, 0)"));
    q.bind(QStringLiteral("ID"), usuario);
    q.bind(QStringLiteral("L"), l);
    q.bindVariant(QStringLiteral("N"), nombre.trimmed().isEmpty() ? QVariant() : QVariant(nombre.trimmed()));
    q.bindVariant(QStringLiteral("P"), clave.isEmpty() ? QVariant() : QVariant(CifraClave(clave)));
    q.bind(QStringLiteral("E"), habilitado ? 1 : 0);
    // The clock is read once, so date and time belong to the same instant even around midnight.
    // The time is cut to whole seconds: 10:15:30.842 is stored as 10:15:30.
    const QDateTime ahora = reloj::ahora();
    q.bind(QStringLiteral("D"), ahora.date());
    q.bindVariant(QStringLiteral("T"), QTime(ahora.time().hour(), ahora.time().minute(), ahora.time().second()));
    q.execute();
    t.commit();
    return usuario;
}

// Memberships and direct permissions hold the login name, so it has to be read before the user's
// row goes. They are deleted for all companies, not just the one of this object, and in the same
// transaction as the user. An unknown number changes nothing.
void TdmSeguridadAdmin::EliminaUsuario(int usuario)
{
    db::Transaction t(sesion_.Conexion());
    db::Query n(t, QStringLiteral("SELECT LOGINNAME FROM SEGURIDADUSERS WHERE USERID = :ID"));
    n.bind(QStringLiteral("ID"), usuario);
    n.execute();
    if (!n.next()) return;
    const QString login = n.field(0).asString();
    n.close();
    for (const QString& sql : {QStringLiteral("DELETE FROM SEGURIDADGROUPMEMBERS WHERE USERNAME = :L"),
                               QStringLiteral("DELETE FROM SEGURIDADUSERACCESS WHERE USERNAME = :L")}) {
        db::Query q(t, sql);
        q.bind(QStringLiteral("L"), login);
        q.execute();
    }
    db::Query q(t, QStringLiteral("DELETE FROM SEGURIDADUSERS WHERE USERID = :ID"));
    q.bind(QStringLiteral("ID"), usuario);
    q.execute();
    t.commit();
}

std::optional<qint64> TdmSeguridadAdmin::Cuota(int usuario) const
{
    db::Transaction t(sesion_.Conexion(), db::TransactionOptions{db::Isolation::ReadCommitted, true});
    db::Query q(t, QStringLiteral("SELECT CUOTA FROM SEGURIDADUSERS WHERE USERID = :ID"));
    q.bind(QStringLiteral("ID"), usuario);
    q.execute();
    // An unknown user and a user with a null CUOTA give the same answer, no quota. A stored 0 is
    // returned as 0 and is not the same as none.
    if (!q.next() || q.field(0).isNull()) return std::nullopt;
    return q.field(0).asInt64();
}

void TdmSeguridadAdmin::EstableceCuota(int usuario, std::optional<qint64> bytes)
{
    // Zero is accepted; only negative amounts are refused.
    if (bytes && *bytes < 0) throw EVelmora(QStringLiteral("La cuota no puede ser negativa."));
    // No value is stored as null, which Cuota reads back as no quota.
    ejecuta(QStringLiteral("UPDATE SEGURIDADUSERS SET CUOTA = :C WHERE USERID = :ID"),
            {{QStringLiteral("C"), bytes ? QVariant(*bytes) : QVariant()}, {QStringLiteral("ID"), usuario}});
}

void TdmSeguridadAdmin::AltaGrupo(const QString& nombre, const QString& descripcion)
{
    const QString g = nombre.trimmed();
    if (g.isEmpty()) throw EVelmora(kSinGrupo);
    db::Transaction t(sesion_.Conexion());
    // Like logins, group names that differ only in case count as the same.
    db::Query existe(t, QStringLiteral("SELECT COUNT(*) FROM SEGURIDADGROUPS WHERE UPPER(GROUPNAME) = UPPER(:G)"));
    existe.bind(QStringLiteral("G"), g);
    existe.execute();
    if (existe.next() && existe.field(0).asInt() > 0) throw EVelmora(kGrupoRepetido);
    existe.close();
    db::Query q(t, QStringLiteral(
        "INSERT INTO SEGURIDADGROUPS (GROUPID, GROUPNAME, DESCRIPTION) VALUES (:ID, :G, :D)"));
    q.bind(QStringLiteral("ID"), nuevoId(t, QStringLiteral("GEN_SEGURIDADGROUPS_ID"), QStringLiteral("SEGURIDADGROUPS"), QStringLiteral("GROUPID")));
    q.bind(QStringLiteral("G"), g);
    q.bindVariant(QStringLiteral("D"), descripcion.trimmed().isEmpty() ? QVariant() : QVariant(descripcion.trimmed()));
    q.execute();
    t.commit();
}

// Clears the group's memberships in all companies and its permissions before the group itself, in
// one transaction, so no half-deleted group can be committed. A name that matches nothing is no
// error.
void TdmSeguridadAdmin::EliminaGrupo(const QString& nombre)
{
    db::Transaction t(sesion_.Conexion());
    for (const QString& sql : {QStringLiteral("DELETE FROM SEGURIDADGROUPMEMBERS WHERE GROUPNAME = :G"),
                               QStringLiteral("DELETE FROM SEGURIDADGROUPACCESS WHERE GROUPNAME = :G"),
                               QStringLiteral("DELETE FROM SEGURIDADGROUPS WHERE GROUPNAME = :G")}) {
        db::Query q(t, sql);
        q.bind(QStringLiteral("G"), nombre);
        q.execute();
    }
    t.commit();
}

void TdmSeguridadAdmin::ConcedeGrupo(const QString& grupo, const QString& permiso)
{
    if (grupo.isEmpty() || permiso.isEmpty()) return;
    db::Transaction t(sesion_.Conexion());
    db::Query existe(t, QStringLiteral("SELECT COUNT(*) FROM SEGURIDADGROUPACCESS WHERE GROUPNAME = :G AND PERMISSION = :P"));
    existe.bind(QStringLiteral("G"), grupo);
    existe.bind(QStringLiteral("P"), permiso);
    existe.execute();
    // Already granted: leaving here avoids a second row for the same pair and does not use up a
    // key.
    if (existe.next() && existe.field(0).asInt() > 0) return;
    existe.close();
    db::Query q(t, QStringLiteral("INSERT INTO SEGURIDADGROUPACCESS (GROUPACCESSID, GROUPNAME, PERMISSION) VALUES (:ID, :G, :P)"));
    q.bind(QStringLiteral("ID"), nuevoId(t, QStringLiteral("GEN_SEGURIDADGROUPACCESS_ID"), QStringLiteral("SEGURIDADGROUPACCESS"),
                                         QStringLiteral("GROUPACCESSID")));
    q.bind(QStringLiteral("G"), grupo);
    q.bind(QStringLiteral("P"), permiso);
    q.execute();
    t.commit();
}

// Withdrawing a permission the group does not hold deletes nothing and raises no error.
void TdmSeguridadAdmin::RetiraGrupo(const QString& grupo, const QString& permiso)
{
    ejecuta(QStringLiteral("DELETE FROM SEGURIDADGROUPACCESS WHERE GROUPNAME = :G AND PERMISSION = :P"),
            {{QStringLiteral("G"), grupo}, {QStringLiteral("P"), permiso}});
}

void TdmSeguridadAdmin::AltaMiembro(const QString& login, const QString& grupo)
{
    if (login.isEmpty() || grupo.isEmpty()) return;
    // Matching on all three columns makes a repeated call harmless: the existing row is rewritten
    // with the same values instead of being added twice.
    ejecuta(QStringLiteral(
                "UPDATE OR INSERT INTO SEGURIDADGROUPMEMBERS (USERNAME, EMPRESA, GROUPNAME) VALUES (:L, :E, :G) "
                "MATCHING (USERNAME, EMPRESA, GROUPNAME)"),
            {{QStringLiteral("L"), login}, {QStringLiteral("E"), empresa_}, {QStringLiteral("G"), grupo}});
}

// Only the membership in this object's company goes; the same user may stay in the group in other
// companies.
void TdmSeguridadAdmin::QuitaMiembro(const QString& login, const QString& grupo)
{
    ejecuta(QStringLiteral("DELETE FROM SEGURIDADGROUPMEMBERS WHERE USERNAME = :L AND EMPRESA = :E AND GROUPNAME = :G"),
            {{QStringLiteral("L"), login}, {QStringLiteral("E"), empresa_}, {QStringLiteral("G"), grupo}});
}
