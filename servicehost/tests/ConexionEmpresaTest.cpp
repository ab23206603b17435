/*
 * Checks how ConexionEmpresa retries a company database that disappears and returns, using a real
 * test database whose file is renamed away and back. The single test runs as one sequence in which
 * each ConectaBD() call counts as a turn, so adding or removing a call shifts the later
 * expectations. Results are checked both by the returned value and by the text in a temporary log
 * file.
 */
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "db/Query.h"
#include "db/Transaction.h"
#include "servicehost/ConexionEmpresa.h"
#include "testsupport/TestDatabase.h"

using namespace servicehost;
using R = ConexionEmpresa::Resultado;

namespace {

TConfigEmpresa empresaDe(const testsupport::TestDatabase& bd)
{
    TConfigEmpresa e;
    e.WSOrganizationCode = QStringLiteral("ESB00000001");
    e.BDServidor = bd.params().server;
    e.BDRuta = bd.dir();
    e.BDFichero = QStringLiteral("TRANSPORTES.FDB");
    e.BDUsuario = bd.params().user;
    e.BDContrasena = bd.params().password;
    return e;
}

// A file that cannot be opened reads as empty, so a missing log shows up as a failed text check.
QString registro(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

} // namespace

TEST(ConexionEmpresa, DatabaseThatGoesAwayIsTriedAgainWithBackOffAndFoundWhenItComesBack)
{
    testsupport::TestDatabase bd;
    bd.connection().close();
    QTemporaryDir dir;
    const QString log = dir.filePath(QStringLiteral("servicio.log"));
    RegistroServicio r(QStringLiteral("PruebaServicio"));
    // Level 1 lets every text into the file and 0 keeps the system log out of the test.
    r.configura(1, 0, log);
    ConexionEmpresa c(r, 3);
    const TConfigEmpresa e = empresaDe(bd);

    ASSERT_EQ(c.ConectaBD(0, e), R::Conectada) << registro(log).toStdString();
    {
        db::Transaction t(c.conexion());
        db::Query q(t, QStringLiteral("SELECT COUNT(*) FROM EMPRESAS"));
        q.execute();
        EXPECT_TRUE(q.next());
    }
    EXPECT_EQ(c.ConectaBD(0, e), R::Conectada); // an open connection is used as it is
    c.DesconectaBD();
    EXPECT_TRUE(registro(log).contains(QStringLiteral("Empresa ESB00000001: Conectado a la base de datos.")));

    const QString fichero = bd.path();
    ASSERT_TRUE(QFile::rename(fichero, fichero + QStringLiteral(".fuera")));
    std::vector<R> turnos;
    for (int i = 0; i < 9; ++i)
        turnos.push_back(c.ConectaBD(0, e));
    // Failures 1, 2, 3 and 4 come after 0, 1, 3 and (limit) 3 skipped turns.
    const std::vector<R> esperado = {R::Fallo, R::Fallo, R::Aplazada, R::Fallo, R::Aplazada, R::Aplazada, R::Aplazada, R::Fallo, R::Aplazada};
    EXPECT_EQ(turnos, esperado);
    const QString texto = registro(log);
    EXPECT_TRUE(texto.contains(QStringLiteral("ERROR: Empresa ESB00000001: Ha ocurrido un error conectando con la base de datos: \n")))
        << texto.toStdString();
    // Another company is not held back by this one's failures.
    EXPECT_EQ(c.ConectaBD(1, e), R::Fallo);

    ASSERT_TRUE(QFile::rename(fichero + QStringLiteral(".fuera"), fichero));
    // The fourth failure was the eighth turn and calls for three skipped turns. The ninth turn was
    // the first of them and these two complete the three, so the next call connects.
    EXPECT_EQ(c.ConectaBD(0, e), R::Aplazada);
    EXPECT_EQ(c.ConectaBD(0, e), R::Aplazada);
    EXPECT_EQ(c.ConectaBD(0, e), R::Conectada);
    c.DesconectaBD();
    // Four is the count of company 0 alone; the failure of company 1 above is not added.
    EXPECT_TRUE(registro(log).contains(QStringLiteral("INFO: Empresa ESB00000001: Conexión con la base de datos recuperada tras 4 intentos fallidos.")));
    // Success has cleared the back-off, so connecting again after a disconnection is not
    // postponed.
    EXPECT_EQ(c.ConectaBD(0, e), R::Conectada);
}
