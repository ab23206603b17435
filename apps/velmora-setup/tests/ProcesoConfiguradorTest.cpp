// velmora-setup started as a process without a display: the unattended run on the demo database
// named by the machine hive, and the usage text for a wrong parameter count.
#include "core/Configuracion.h"
#include "platform/Registry.h"
#include "testsupport/TestDatabase.h"
#include "testsupport/DemoEmpresa.h"
#include "tools/DemoGenerator.h"

#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using testsupport::scalar;

namespace {

class ProcesoConfigurador : public ::testing::Test {
protected:
    void SetUp() override
    {
        programa = QStringLiteral(VELMORA_SETUP);
        if (QFile::exists(QFileInfo(programa).absolutePath() + QStringLiteral("/Velmora.ini")))
            GTEST_SKIP() << "a Velmora.ini beside the built program would be read instead of the machine hive";
    }

    struct Salida {
        int codigo = -1;
        QString out, err;
    };

    Salida ejecuta(const QStringList& parametros)
    {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("VELMORA_ETC"), etc.path());
        env.insert(QStringLiteral("VELMORA_HOME"), home.path());
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
        // No display at all: a window would fail to start.
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.remove(QStringLiteral("DISPLAY"));
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        p.setProcessEnvironment(env);
        p.start(programa, parametros);
        Salida s;
        if (!p.waitForFinished(60000)) {
            p.kill();
            p.waitForFinished();
            return s;
        }
        s.codigo = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -2;
        s.out = QString::fromLocal8Bit(p.readAllStandardOutput());
        s.err = QString::fromLocal8Bit(p.readAllStandardError());
        return s;
    }

    QString programa;
    QTemporaryDir etc, home, runtime;
};

} // namespace

TEST_F(ProcesoConfigurador, SixParametersRewriteTheDemoDatabaseAndAWrongCountPrintsTheUsage)
{
    testsupport::TestDatabase database(testsupport::TestDatabase::Transportes);
    testsupport::llenaDemo(database.connection());
    const QString rutaImagenes = scalar(database.connection(), QStringLiteral("SELECT COALESCE(RUTAIMAGENES, '') FROM EMPRESAS WHERE CODIGO = 1")).toString();
    const db::ConnectionParams p = database.params();
    database.connection().close();

    // No settings yet: the default local database does not exist.
    const Salida sinBase = ejecuta({QStringLiteral("0"), QStringLiteral("/a"), QStringLiteral("/b"), QStringLiteral("/c"),
                                    QStringLiteral("/d"), QStringLiteral("1")});
    EXPECT_EQ(sinBase.codigo, 1);
    EXPECT_TRUE(sinBase.err.startsWith(QStringLiteral("Ha ocurrido un error configurando Velmora:\nHa habido un problema accediendo al servidor.\n"
                                                      "Compruebe las conexión a la red y reintente.\n\n")))
        << sinBase.err.toStdString();
    {
        platform::Registry reg(etc.filePath(QStringLiteral("registry.json")));
        const QString ficheros = KeyInicial + QStringLiteral("\\Ficheros");
        reg.writeString(ficheros, QStringLiteral("Server"), p.server);
        reg.writeString(ficheros, QStringLiteral("Path"), QFileInfo(p.path).absolutePath() + QLatin1Char('/'));
        reg.writeString(ficheros, QStringLiteral("BDFilename"), QFileInfo(p.path).fileName());
        reg.writeString(ficheros, QStringLiteral("Username"), p.user);
        reg.writeString(ficheros, QStringLiteral("Password"), p.password);
    }

    const Salida uso = ejecuta({QStringLiteral("0"), QStringLiteral("/srv/Docs"), QStringLiteral("/srv/Bak")});
    EXPECT_EQ(uso.codigo, 2) << uso.err.toStdString();
    EXPECT_TRUE(uso.out.startsWith(QStringLiteral("Esta aplicación soporta ninguno o 6 parámetros:\n\n- Empresa: 0 para todas")))
        << uso.out.toStdString();
    EXPECT_TRUE(uso.out.contains(QStringLiteral("- InfRutaSustituir: 1 para sustituir las rutas existentes en informes")));

    const Salida mal = ejecuta({QStringLiteral("x"), QStringLiteral("/a"), QStringLiteral("/b"), QStringLiteral("/c"),
                                QStringLiteral("/d"), QStringLiteral("1")});
    EXPECT_EQ(mal.codigo, 1);
    EXPECT_TRUE(mal.err.startsWith(QStringLiteral("Ha ocurrido un error configurando Velmora:\n"))) << mal.err.toStdString();

    database.connection().open(p);
    EXPECT_EQ(scalar(database.connection(), QStringLiteral("SELECT COALESCE(RUTAIMAGENES, '') FROM EMPRESAS WHERE CODIGO = 1")).toString(),
              rutaImagenes);
    database.connection().close();

    const Salida bien = ejecuta({QStringLiteral("0"), QStringLiteral("/srv/Docs"), QStringLiteral("/srv/Bak"),
                                 QStringLiteral("//srv/Bak"), QStringLiteral("/srv/Informes"), QStringLiteral("1")});
    EXPECT_EQ(bien.codigo, 0) << bien.err.toStdString();
    EXPECT_TRUE(bien.out.isEmpty());
    EXPECT_TRUE(bien.err.isEmpty()) << bien.err.toStdString();

    database.connection().open(p);
    EXPECT_EQ(scalar(database.connection(), QStringLiteral("SELECT RUTAIMAGENES FROM EMPRESAS WHERE CODIGO = 1")).toString(),
              QStringLiteral("/srv/Docs/"));
    EXPECT_EQ(scalar(database.connection(), QStringLiteral("SELECT BAKRUTAUNC FROM EMPRESAS WHERE CODIGO = 1")).toString(),
              QStringLiteral("//srv/Bak/"));
    EXPECT_EQ(scalar(database.connection(), QStringLiteral("SELECT COUNT(*) FROM INFORMESIMPRESION WHERE RUTA NOT STARTING WITH '/srv/Informes/'")).toInt(), 0);
    EXPECT_EQ(scalar(database.connection(), QStringLiteral("SELECT RUTA FROM INFORMESIMPRESION WHERE EMPRESA = 1 AND CODIGO = 1")).toString(),
              QStringLiteral("/srv/Informes/factura.fr3"));
}
