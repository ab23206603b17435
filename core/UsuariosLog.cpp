/*
 * Reads the access log and the users' quota figures, measures folders and disks, and writes the
 * measured sizes back to SEGURIDADUSERS. The two SQL constants serve both the methods that return
 * lists and the ones that prepare a record set, so a window and a list built from them show the
 * same rows in the same order. Sizes travel as optional values, which keeps a NULL column apart
 * from a recorded zero until the text is made. MideUsados is the one method here that changes
 * data: it reads the folders in one transaction, walks the disk with none open and writes in a
 * second one.
 */
#include "core/UsuariosLog.h"
#include "platform/SpecialFolders.h"

#include <QDirIterator>
#include <QFileInfo>
#include <QLocale>
#include <QStorageInfo>

#include "base/UtilidadesFormato.h"
#include "core/ContextoSesion.h"
#include "db/Connection.h"
#include "db/Query.h"
#include "db/RecordSet.h"
#include "db/Transaction.h"

namespace {

// The argument is converted before the call, so the accessor also runs on a NULL field and its
// result is dropped here.
template <typename T>
std::optional<T> opcional(const db::Field& f, T valor)
{
    return f.isNull() ? std::nullopt : std::optional<T>(valor);
}

// A recorded 0 still goes through TamanoTexto; only a missing size gives the empty text.
QString texto(const std::optional<qint64>& v) { return v ? TamanoTexto(*v) : QString(); }

// Each bound is first tested for NULL, so one statement serves all four combinations of dates; the
// CAST gives the parameter a type in that test. SYSTIME is compared by its date, so with HASTA 31
// March an access at 23:59 that day is still included. The LEFT JOIN keeps accesses whose user is
// gone, and ID settles the order of equal times.
const QString kSqlAccesos = QStringLiteral(
    "SELECT L.ID, L.IDLOGOPER, L.USER_ID, L.SYSTIME, L.CLIENT_ADDRESS, L.DATESTRNEW, L.TIMESTRNEW, "
    "U.FULLNAME AS NOMBRE, U.LOGINNAME AS LOGIN FROM LOG_USERACCESS L "
    "LEFT JOIN SEGURIDADUSERS U ON U.USERID = L.USER_ID "
    "WHERE (CAST(:DESDE AS DATE) IS NULL OR CAST(L.SYSTIME AS DATE) >= :DESDE) "
    "AND (CAST(:HASTA AS DATE) IS NULL OR CAST(L.SYSTIME AS DATE) <= :HASTA) "
    "ORDER BY L.SYSTIME, L.ID");

// USERID settles the order of users with the same full name.
const QString kSqlCuotas = QStringLiteral(
    "SELECT USERID, FULLNAME AS NOMBRE, LOGINNAME AS LOGIN, CUOTA, USADO FROM SEGURIDADUSERS ORDER BY FULLNAME, USERID");

std::optional<qint64> tamano(const db::RecordSet& r, const QString& campo)
{
    return r.isNull(campo) ? std::nullopt : std::optional<qint64>(r.asInt(campo));
}

// Fills only the two sizes, which is all that Disponible and the Str methods read; USERID stays 0
// and the names stay empty.
TCuotaUsuario cuotaDe(const db::RecordSet& r)
{
    TCuotaUsuario c;
    c.CUOTA = tamano(r, QStringLiteral("CUOTA"));
    c.USADO = tamano(r, QStringLiteral("USADO"));
    return c;
}

} // namespace

// The result is not clamped: a quota of 1000 with 1200 used gives -200, so a negative figure means
// the user is over quota.
std::optional<qint64> TCuotaUsuario::Disponible() const
{
    if (!CUOTA || !USADO) return std::nullopt;
    return *CUOTA - *USADO;
}

QString TCuotaUsuario::StrCuota() const { return texto(CUOTA); }
QString TCuotaUsuario::StrUsado() const { return texto(USADO); }
QString TCuotaUsuario::StrDisponible() const { return texto(Disponible()); }

TDMUsuariosLog::TDMUsuariosLog(TContextoSesion& sesion, QObject* parent) : QObject(parent), sesion_(sesion) {}

QList<TAccesoUsuario> TDMUsuariosLog::Accesos(const std::optional<QDate>& FechaDesde, const std::optional<QDate>& FechaHasta) const
{
    db::Transaction t(sesion_.Conexion(), db::TransactionOptions{db::Isolation::ReadCommitted, true});
    db::Query q(t, kSqlAccesos);
    // Both parameters are bound on each call; an absent date goes in as NULL, which makes its
    // condition in kSqlAccesos true for every row.
    if (FechaDesde) q.bind(QStringLiteral("DESDE"), *FechaDesde); else q.bind(QStringLiteral("DESDE"), db::Null{});
    if (FechaHasta) q.bind(QStringLiteral("HASTA"), *FechaHasta); else q.bind(QStringLiteral("HASTA"), db::Null{});
    q.execute();
    QList<TAccesoUsuario> out;
    while (q.next()) {
        TAccesoUsuario a;
        a.ID = q.field(QStringLiteral("ID")).asInt64();
        const db::Field op = q.field(QStringLiteral("IDLOGOPER"));
        a.IDLOGOPER = opcional(op, op.asInt64());
        const db::Field us = q.field(QStringLiteral("USER_ID"));
        a.USER_ID = opcional(us, us.asInt());
        a.SYSTIME = q.field(QStringLiteral("SYSTIME")).asDateTime();
        a.CLIENT_ADDRESS = q.field(QStringLiteral("CLIENT_ADDRESS")).asString();
        a.DATESTRNEW = q.field(QStringLiteral("DATESTRNEW")).asString();
        a.TIMESTRNEW = q.field(QStringLiteral("TIMESTRNEW")).asString();
        a.NOMBRE = q.field(QStringLiteral("NOMBRE")).asString();
        a.LOGIN = q.field(QStringLiteral("LOGIN")).asString();
        out.push_back(a);
    }
    return out;
}

QList<TCuotaUsuario> TDMUsuariosLog::Cuotas() const
{
    db::Transaction t(sesion_.Conexion(), db::TransactionOptions{db::Isolation::ReadCommitted, true});
    db::Query q(t, kSqlCuotas);
    q.execute();
    QList<TCuotaUsuario> out;
    while (q.next()) {
        TCuotaUsuario c;
        c.USERID = q.field(QStringLiteral("USERID")).asInt();
        c.NOMBRE = q.field(QStringLiteral("NOMBRE")).asString();
        c.LOGIN = q.field(QStringLiteral("LOGIN")).asString();
        const db::Field cu = q.field(QStringLiteral("CUOTA"));
        c.CUOTA = opcional(cu, cu.asInt64());
        const db::Field us = q.field(QStringLiteral("USADO"));
        c.USADO = opcional(us, us.asInt64());
        out.push_back(c);
    }
    return out;
}

std::optional<TCuotaUsuario> TDMUsuariosLog::CuotaDe(const QList<TCuotaUsuario>& cuotas, int usuario)
{
    // A negative number matches nothing, whatever the list holds; with repeated users the first
    // row wins.
    for (const TCuotaUsuario& c : cuotas)
        if (usuario >= 0 && c.USERID == usuario) return c;
    return std::nullopt;
}

std::optional<TEspacioDisco> TDMUsuariosLog::EspacioDisco(const QString& carpeta)
{
    if (carpeta.isEmpty() || !QFileInfo(carpeta).isDir()) return std::nullopt;
    QStorageInfo s(carpeta);
    // A volume that reports no size is treated as unknown, so a returned Total is above zero.
    if (!s.isValid() || !s.isReady() || s.bytesTotal() <= 0) return std::nullopt;
    // bytesAvailable is what this user may still write, which can be less than the free space;
    // Usado therefore counts reserved space as used.
    return TEspacioDisco{carpeta, s.bytesTotal(), s.bytesAvailable()};
}

std::optional<qint64> TDMUsuariosLog::TamanoCarpeta(const QString& carpeta)
{
    // A missing folder gives no value, while an existing folder without files gives 0; MideUsados
    // relies on the difference.
    if (carpeta.isEmpty() || !QFileInfo(carpeta).isDir()) return std::nullopt;
    qint64 total = 0;
    // Hidden files count, symbolic links do not, and linked directories are not entered, so a link
    // back to a parent cannot make the walk endless.
    QDirIterator it(carpeta, QDir::Files | QDir::Hidden | QDir::NoSymLinks, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        total += it.fileInfo().size();
    }
    return total;
}

// The returned number counts the folders measured, including those whose figure turned out
// unchanged.
int TDMUsuariosLog::MideUsados() const
{
    // The rows are copied out so that the reading transaction ends with the inner block, before a
    // disk walk that may take long.
    QList<QPair<int, QString>> carpetas;
    {
        db::Transaction t(sesion_.Conexion(), db::TransactionOptions{db::Isolation::ReadCommitted, true});
        db::Query q(t, QStringLiteral("SELECT USERID, RDPRUTAINICIALGESTOR FROM SEGURIDADUSERCONFIG "
                                      "WHERE EMPRESA = :E AND RDPRUTAINICIALGESTOR IS NOT NULL AND RDPRUTAINICIALGESTOR <> ''"));
        q.bind(QStringLiteral("E"), sesion_.EmpresaCodigo());
        q.execute();
        while (q.next()) carpetas.append({q.field(0).asInt(), q.field(1).asString()});
    }
    QList<QPair<int, qint64>> medidos;
    // A stored path is first turned into one for this machine. A folder that gives no size is left
    // out of the list, so its user gets no UPDATE.
    for (const auto& [usuario, carpeta] : carpetas)
        if (const auto b = TamanoCarpeta(platform::SpecialFolders::fromStoredPath(carpeta))) medidos.append({usuario, *b});
    if (medidos.isEmpty()) return 0;
    db::Transaction t(sesion_.Conexion(), db::Isolation::ReadCommitted);
    // IS DISTINCT FROM treats NULL as a value: a first measurement replaces NULL, and an equal
    // figure leaves the row untouched. A plain <> would never match a NULL USADO.
    db::Query u(t, QStringLiteral("UPDATE SEGURIDADUSERS SET USADO = :B WHERE USERID = :U AND USADO IS DISTINCT FROM :B"));
    for (const auto& [usuario, bytes] : medidos) u.bind(QStringLiteral("B"), bytes).bind(QStringLiteral("U"), usuario).execute();
    // One commit covers all the users, after the last update has run.
    t.commit();
    return int(medidos.size());
}

std::optional<qint64> TDMUsuariosLog::TamanoBaseDatos() const
{
    const QFileInfo f(sesion_.Conexion().params().path);
    if (!f.isFile()) return std::nullopt;
    return f.size();
}

void TDMUsuariosLog::PreparaAccesos(db::RecordSet& r)
{
    r.setSelectSql(kSqlAccesos);
    r.setUpdateTable(QStringLiteral("LOG_USERACCESS"), {QStringLiteral("ID")}, {});
    const std::pair<const char*, const char*> titulos[] = {
        {"ID", "Id. dato"}, {"IDLOGOPER", "Id. operación"}, {"USER_ID", "Cód. usuario"}, {"SYSTIME", "Fecha y hora"},
        {"CLIENT_ADDRESS", "IP/Puerto"}, {"DATESTRNEW", "Fecha (texto)"}, {"TIMESTRNEW", "Hora (texto)"},
        {"NOMBRE", "Usuario"}, {"LOGIN", "Login "}};
    for (const auto& [campo, titulo] : titulos) r.setLabel(QString::fromLatin1(campo), QString::fromUtf8(titulo));
}

// Only sets the parameters and does not open the set; a null QVariant plays the part that db::Null
// has in Accesos.
void TDMUsuariosLog::FiltraAccesos(db::RecordSet& r, const std::optional<QDate>& FechaDesde, const std::optional<QDate>& FechaHasta)
{
    r.setParam(QStringLiteral("DESDE"), FechaDesde ? QVariant(*FechaDesde) : QVariant());
    r.setParam(QStringLiteral("HASTA"), FechaHasta ? QVariant(*FechaHasta) : QVariant());
}

void TDMUsuariosLog::PreparaCuotas(db::RecordSet& r)
{
    r.setSelectSql(kSqlCuotas);
    r.setUpdateTable(QStringLiteral("SEGURIDADUSERS"), {QStringLiteral("USERID")}, {});
    const QStringList tamanos{QStringLiteral("CUOTA"), QStringLiteral("USADO")};
    // The formula reads the two fields named in tamanos and gives a null value, not 0, when either
    // size is missing.
    r.addCalculatedField(db::FieldDef{QStringLiteral("Disponible"), db::FieldType::Integer, 0, 0, false,
                                      QStringLiteral("Disponible (bytes)")},
                         tamanos, [](const db::RecordSet& s) {
                             const auto d = cuotaDe(s).Disponible();
                             return d ? QVariant(*d) : QVariant();
                         });
    const std::pair<const char*, const char*> textos[] = {
        {"StrCuota", "Cuota"}, {"StrUsado", "Usado"}, {"StrDisponible", "Disponible"}};
    for (const auto& [campo, titulo] : textos) {
        const QString nombre = QString::fromLatin1(campo);
        // The name is captured by value because the formula runs long after this loop has ended.
        // StrDisponible is the fallback of the chain, so a further entry in textos would show the
        // available space until it gets a branch of its own.
        r.addCalculatedField(db::FieldDef{nombre, db::FieldType::String, 250, 0, false, QString::fromLatin1(titulo)},
                             tamanos, [nombre](const db::RecordSet& s) {
                                 const TCuotaUsuario c = cuotaDe(s);
                                 return QVariant(nombre == QLatin1String("StrCuota") ? c.StrCuota()
                                                 : nombre == QLatin1String("StrUsado") ? c.StrUsado()
                                                                                      : c.StrDisponible());
                             });
    }
    const std::pair<const char*, const char*> titulos[] = {
        {"USERID", "Cód. usuario"}, {"NOMBRE", "Usuario"}, {"LOGIN", "Login"}, {"CUOTA", "Cuota (bytes)"},
        {"USADO", "Usado (bytes)"}};
    for (const auto& [campo, titulo] : titulos) r.setLabel(QString::fromLatin1(campo), QString::fromUtf8(titulo));
    // Byte sizes with thousands separators.
    for (const QString& campo : {QStringLiteral("CUOTA"), QStringLiteral("USADO"), QStringLiteral("Disponible")})
        r.onGetText(campo, [](const db::RecordSet&, const QVariant& v) {
            // The locale is fixed, so the grouping does not depend on the machine: 1234567 shows
            // as 1.234.567.
            return v.isValid() && !v.isNull() ? QLocale(QLocale::Spanish, QLocale::Spain).toString(v.toLongLong()) : QString();
        });
}

QString TDMUsuariosLog::RutaDocumentos() const
{
    db::Transaction t(sesion_.Conexion(), db::TransactionOptions{db::Isolation::ReadCommitted, true});
    db::Query q(t, QStringLiteral("SELECT RUTAIMAGENES FROM EMPRESAS WHERE CODIGO = :E"));
    q.bind(QStringLiteral("E"), sesion_.EmpresaCodigo());
    q.execute();
    return q.next() ? q.field(0).asString().trimmed() : QString();
}
