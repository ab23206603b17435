/*
 * Checks the access log, the user quotas and the disk figures given by TDMUsuariosLog. The fixture
 * stores two users and five accesses dated relative to today, and builds a session on that same
 * connection. The log and quota tests read those rows through the session, while the disk test
 * measures files it writes in a temporary folder and compares with what Qt reports.
 */
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStorageInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "base/UtilidadesFormato.h"
#include "core/DModPrincipal.h"
#include "core/UsuariosLog.h"
#include "core/tests/ScriptedDialogs.h"
#include "db/Query.h"
#include "db/Transaction.h"
#include "testsupport/TestDatabase.h"
#include "base/Reloj.h"

using testsupport::TestDatabase;

namespace {


class UsuariosLogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        db::Connection& c = database.connection();
        // Ana has a quota of 5 GiB with 1 GiB used. Bea's row, added next, leaves both columns
        // out, which covers a user with no recorded quota.
        testsupport::exec(c, QStringLiteral("INSERT INTO SEGURIDADUSERS (USERID, LOGINNAME, FULLNAME, CUOTA, USADO) VALUES "
                                  "(1, 'ana', 'Ana Gil', 5368709120, 1073741824)"));
        testsupport::exec(c, QStringLiteral("INSERT INTO SEGURIDADUSERS (USERID, LOGINNAME, FULLNAME) VALUES (2, 'bea', 'Beatriz Roig')"));
        const QDate hoy = reloj::hoy();
        const auto acceso = [&](int id, QVariant usuario, const QDateTime& cuando) {
            testsupport::exec(c, QStringLiteral("INSERT INTO LOG_USERACCESS (ID, IDLOGOPER, USER_ID, SYSTIME, CLIENT_ADDRESS) "
                                      "VALUES (:ID, :OP, :U, :T, '192.168.1.20/3050')"),
                    {{"ID", id}, {"OP", id * 10}, {"U", usuario}, {"T", cuando}});
        };
        // The accesses sit on the edges of days: number 3 is the last second of day -31 and number
        // 2 the first second of day -30. They are one second apart, so a bound that mishandles the
        // time of day would include or lose one of them.
        acceso(1, 1, QDateTime(hoy, QTime(23, 59, 59)));
        acceso(2, 2, QDateTime(hoy.addDays(-30), QTime(0, 0, 0)));
        acceso(3, 1, QDateTime(hoy.addDays(-31), QTime(23, 59, 59)));
        acceso(4, 99, QDateTime(hoy.addDays(-400), QTime(8, 0, 0)));  // a user deleted since
        // This has the highest ID but falls between accesses 2 and 1 in time, so sorting by ID
        // would not give the expected order.
        acceso(5, 2, QDateTime(hoy.addDays(-10), QTime(12, 0, 0)));
        sesion = std::make_unique<TContextoSesion>(c, c);
    }

    TestDatabase database{TestDatabase::Transportes};
    ScriptedDialogs dialogs;
    std::unique_ptr<TContextoSesion> sesion;
};

} // namespace

TEST_F(UsuariosLogTest, AccessesBetweenTwoDatesBothIncludedOldestFirst)
{
    TDMUsuariosLog dm(*sesion);
    const QDate hoy = reloj::hoy();
    struct Caso { const char* nombre; std::optional<QDate> desde, hasta; QList<qint64> ids; };
    const Caso casos[] = {
        {"last 31 days", hoy.addDays(-30), hoy, {2, 5, 1}},
        {"no filter", std::nullopt, std::nullopt, {4, 3, 2, 5, 1}},
        {"only a lower bound", hoy.addDays(-31), std::nullopt, {3, 2, 5, 1}},
        {"only an upper bound", std::nullopt, hoy.addDays(-31), {4, 3}},
        {"one day", hoy.addDays(-10), hoy.addDays(-10), {5}},
        {"empty range", hoy, hoy.addDays(-1), {}},
    };
    // The range from day -30 to today gives 2, 5, 1 and leaves out 3 by one second. The same date
    // as both bounds covers that whole day, so it finds access 5 at noon; a start later than the
    // end gives an empty list.
    for (const Caso& c : casos) {
        QList<qint64> ids;
        for (const TAccesoUsuario& a : dm.Accesos(c.desde, c.hasta)) ids << a.ID;
        EXPECT_EQ(ids, c.ids) << c.nombre;
    }
    const QList<TAccesoUsuario> todos = dm.Accesos(std::nullopt, std::nullopt);
    ASSERT_EQ(todos.size(), 5);
    // The oldest entry is access 4, from 400 days ago. User 99 has no row in SEGURIDADUSERS, yet
    // the access is still listed.
    EXPECT_EQ(todos[0].USER_ID, 99);
    EXPECT_TRUE(todos[0].NOMBRE.isEmpty()) << "a user that no longer exists is listed with no name";
    EXPECT_EQ(todos[4].NOMBRE, QStringLiteral("Ana Gil"));
    EXPECT_EQ(todos[4].LOGIN, QStringLiteral("ana"));
    EXPECT_EQ(todos[4].IDLOGOPER, 10);
    EXPECT_EQ(todos[4].CLIENT_ADDRESS, QStringLiteral("192.168.1.20/3050"));
    EXPECT_EQ(todos[4].SYSTIME, QDateTime(reloj::hoy(), QTime(23, 59, 59)));
}

TEST_F(UsuariosLogTest, QuotasAreTheRecordedOnesAndNothingIsMadeUp)
{
    TDMUsuariosLog dm(*sesion);
    const QList<TCuotaUsuario> cuotas = dm.Cuotas();
    ASSERT_EQ(cuotas.size(), 2);
    const TCuotaUsuario& ana = cuotas[0];
    EXPECT_EQ(ana.NOMBRE, QStringLiteral("Ana Gil"));
    EXPECT_EQ(ana.CUOTA, Q_INT64_C(5368709120));
    // 5368709120 - 1073741824 leaves 4294967296 bytes, the figure whose text is checked below.
    EXPECT_EQ(ana.Disponible(), Q_INT64_C(5368709120) - Q_INT64_C(1073741824));
    EXPECT_EQ(ana.StrCuota(), TamanoTexto(Q_INT64_C(5368709120)));
    EXPECT_EQ(ana.StrDisponible(), TamanoTexto(Q_INT64_C(4294967296)));
    const TCuotaUsuario& bea = cuotas[1];
    // A missing quota stays without a value instead of becoming zero, and so does the space left,
    // whose text is then empty.
    EXPECT_FALSE(bea.CUOTA.has_value());
    EXPECT_FALSE(bea.Disponible().has_value());
    EXPECT_TRUE(bea.StrDisponible().isEmpty());
    // CuotaDe searches the list already read by user id, and returns no value for an id that is
    // not in it.
    EXPECT_EQ(TDMUsuariosLog::CuotaDe(cuotas, 2)->LOGIN, QStringLiteral("bea"));
    EXPECT_FALSE(TDMUsuariosLog::CuotaDe(cuotas, -1).has_value()) << "nobody logged in";
    EXPECT_FALSE(TDMUsuariosLog::CuotaDe(cuotas, 7).has_value());
}

TEST_F(UsuariosLogTest, DiskFiguresAreTheSystemsOwn)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Creates the parent folders and writes a file of the given size. The file is closed when the
    // lambda ends, so its bytes are written out before the folder is measured.
    const auto fichero = [&](const QString& ruta, int bytes) {
        QDir().mkpath(QFileInfo(ruta).absolutePath());
        QFile f(ruta);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(bytes, 'x'));
    };
    fichero(dir.filePath(QStringLiteral("facturas/2026/F001.pdf")), 1000);
    fichero(dir.filePath(QStringLiteral("albaranes/A.pdf")), 2345);
    // 1000 + 2345 = 3345: files at different depths are added up. A folder that does not exist
    // gives no value, not a size of zero.
    EXPECT_EQ(TDMUsuariosLog::TamanoCarpeta(dir.path()), 3345);
    EXPECT_FALSE(TDMUsuariosLog::TamanoCarpeta(dir.filePath(QStringLiteral("no-existe"))).has_value());

    const std::optional<TEspacioDisco> disco = TDMUsuariosLog::EspacioDisco(dir.path());
    ASSERT_TRUE(disco.has_value());
    const QStorageInfo s(dir.path());
    EXPECT_EQ(disco->Total, s.bytesTotal());
    EXPECT_GT(disco->Disponible, 0);
    EXPECT_LE(disco->Disponible, disco->Total);
    EXPECT_EQ(disco->Usado(), disco->Total - disco->Disponible);
    // An empty path, a missing folder and a path that names a file must each give no figures.
    for (const QString& mala : {QString(), dir.filePath(QStringLiteral("no-existe")), dir.filePath(QStringLiteral("albaranes/A.pdf"))})
        EXPECT_FALSE(TDMUsuariosLog::EspacioDisco(mala).has_value()) << mala.toStdString();

    TDMUsuariosLog dm(*sesion);
    const QFileInfo bd(database.params().path);
    // The size is expected just when the database path is a file visible from this machine;
    // otherwise there must be no value.
    if (bd.isFile()) EXPECT_EQ(dm.TamanoBaseDatos(), bd.size());
    else EXPECT_FALSE(dm.TamanoBaseDatos().has_value());
}
