// The folders of the companies and the paths of their report templates written on the demo
// database: every company or one, templates replaced or only those without a folder, Windows
// paths of older data, the usage text and failures that change nothing.
#include "setup/Configurador.h"

#include "testsupport/TestDatabase.h"
#include "testsupport/DemoEmpresa.h"
#include "tools/DemoGenerator.h"

#include <QMap>
#include <gtest/gtest.h>

using testsupport::exec;
using testsupport::scalar;

namespace {

class Configurador : public ::testing::Test {
protected:
    void SetUp() override
    {
        testsupport::llenaDemo(db.connection());
        exec(db.connection(), QStringLiteral("INSERT INTO EMPRESAS (CODIGO, ABREVIATURA, RUTAIMAGENES) VALUES (2, 'Segunda', 'C:\\Velmora\\Docs\\')"));
        // Templates as older data left them: Windows and Linux folders, a bare name, no path.
        exec(db.connection(), QStringLiteral("INSERT INTO INFORMESIMPRESION (EMPRESA, CODIGO, NOMBRE, RUTA, TIPO) VALUES "
                                             "(2, 1, 'Factura', 'D:\\Informes\\antiguos\\factura.rav', 1)"));
        exec(db.connection(), QStringLiteral("INSERT INTO INFORMESIMPRESION (EMPRESA, CODIGO, NOMBRE, RUTA, TIPO) VALUES "
                                             "(2, 2, 'Listado', '/opt/informes/listado.vlr', 1)"));
        exec(db.connection(), QStringLiteral("INSERT INTO INFORMESIMPRESION (EMPRESA, CODIGO, NOMBRE, RUTA, TIPO) VALUES "
                                             "(2, 3, 'Orden', 'orden.fr3', 1)"));
        exec(db.connection(), QStringLiteral("INSERT INTO INFORMESIMPRESION (EMPRESA, CODIGO, NOMBRE, RUTA, TIPO) VALUES "
                                             "(2, 4, 'Sin ruta', NULL, 1)"));
        antes = estado();
    }

    // Every folder and template path, keyed "EMPRESAS n COLUMN" / "INFORMES e-c".
    QMap<QString, QString> estado()
    {
        QMap<QString, QString> m;
        for (int e : {1, 2})
            for (const char* c : {"RUTAIMAGENES", "BAKRUTALOCAL", "BAKRUTAUNC"})
                m[QStringLiteral("EMPRESAS %1 %2").arg(e).arg(QLatin1String(c))] =
                    scalar(db.connection(), QStringLiteral("SELECT %1 FROM EMPRESAS WHERE CODIGO = %2").arg(QLatin1String(c)).arg(e)).toString();
        const int n = scalar(db.connection(), QStringLiteral("SELECT COUNT(*) FROM INFORMESIMPRESION")).toInt();
        for (int i = 0; i < n; ++i) {
            const QString clave = scalar(db.connection(), QStringLiteral("SELECT FIRST 1 SKIP %1 EMPRESA || '-' || CODIGO FROM INFORMESIMPRESION ORDER BY EMPRESA, CODIGO").arg(i)).toString();
            m[QStringLiteral("INFORMES ") + clave] =
                scalar(db.connection(), QStringLiteral("SELECT FIRST 1 SKIP %1 RUTA FROM INFORMESIMPRESION ORDER BY EMPRESA, CODIGO").arg(i)).toString();
        }
        return m;
    }

    int ejecuta(const QStringList& p, QString* salida = nullptr, QString* error = nullptr)
    {
        QString s, e;
        const int r = setup::EjecutaParametros(p, [&]() -> db::Connection& { ++conexiones; return db.connection(); }, s, e);
        if (salida)
            *salida = s;
        if (error)
            *error = e;
        return r;
    }

    testsupport::TestDatabase db{testsupport::TestDatabase::Transportes};
    QMap<QString, QString> antes;
    int conexiones = 0;
};

} // namespace

TEST(ConfiguradorRutas, SeparatorsAndParts)
{
    struct Caso { QString entrada, conSeparador, carpeta, fichero; };
    const QList<Caso> casos = {
        {"/srv/docs", "/srv/docs/", "/srv/", "docs"},
        {"/srv/docs/", "/srv/docs/", "/srv/docs/", ""},
        {"D:\\Informes", "D:\\Informes\\", "D:\\", "Informes"},
        {"\\\\srv\\Bak", "\\\\srv\\Bak\\", "\\\\srv\\", "Bak"},
        {"factura.rav", "factura.rav/", "", "factura.rav"},
        {"D:\\mixto/sub\\f.vlr", "D:\\mixto/sub\\f.vlr/", "D:\\mixto/sub\\", "f.vlr"},
        {"", "", "", ""},
    };
    for (const Caso& c : casos) {
        EXPECT_EQ(setup::ConSeparadorFinal(c.entrada), c.conSeparador) << c.entrada.toStdString();
        EXPECT_EQ(setup::CarpetaDe(c.entrada), c.carpeta) << c.entrada.toStdString();
        EXPECT_EQ(setup::NombreFicheroDe(c.entrada), c.fichero) << c.entrada.toStdString();
    }
}

// Six parameters for every company, templates replaced: each company's three folders and every
// template path re-pointed, Windows paths of older data included.
TEST_F(Configurador, SixParametersRewriteEveryCompanyAndEveryTemplate)
{
    QString salida, error;
    ASSERT_EQ(ejecuta({"0", "/srv/Docs", "/srv/Bak", "//srv/Bak", "/srv/Informes", "1"}, &salida, &error), 0)
        << error.toStdString();
    EXPECT_TRUE(salida.isEmpty());
    const QMap<QString, QString> m = estado();
    for (int e : {1, 2}) {
        EXPECT_EQ(m[QStringLiteral("EMPRESAS %1 RUTAIMAGENES").arg(e)], QStringLiteral("/srv/Docs/"));
        EXPECT_EQ(m[QStringLiteral("EMPRESAS %1 BAKRUTALOCAL").arg(e)], QStringLiteral("/srv/Bak/"));
        EXPECT_EQ(m[QStringLiteral("EMPRESAS %1 BAKRUTAUNC").arg(e)], QStringLiteral("//srv/Bak/"));
    }
    int informes = 0;
    for (auto it = m.begin(); it != m.end(); ++it) {
        if (!it.key().startsWith(QLatin1String("INFORMES ")) || it.key() == QLatin1String("INFORMES 2-4"))
            continue;
        ++informes;
        const QString antiguo = antes[it.key()];
        EXPECT_EQ(it.value(), QStringLiteral("/srv/Informes/") + setup::NombreFicheroDe(antiguo)) << it.key().toStdString();
    }
    EXPECT_GT(informes, 4) << "the demo company's templates and the second company's";
    EXPECT_EQ(m[QStringLiteral("INFORMES 2-1")], QStringLiteral("/srv/Informes/factura.rav"));
    EXPECT_EQ(m[QStringLiteral("INFORMES 2-2")], QStringLiteral("/srv/Informes/listado.vlr"));
    EXPECT_EQ(m[QStringLiteral("INFORMES 2-3")], QStringLiteral("/srv/Informes/orden.fr3"));
    EXPECT_TRUE(m[QStringLiteral("INFORMES 2-4")].isEmpty()) << "a row without a template is left alone";
}

// Any last parameter but "1" re-points only the templates stored without a folder; one
// company's run leaves the other untouched; Windows-form parameters keep their separator.
TEST_F(Configurador, OneCompanyAndOnlyTemplatesWithoutAFolder)
{
    ASSERT_EQ(ejecuta({"2", "E:\\Docs", "E:\\Bak", "\\\\srv\\Bak", "E:\\Informes", "0"}), 0);
    const QMap<QString, QString> m = estado();
    EXPECT_EQ(m[QStringLiteral("EMPRESAS 2 RUTAIMAGENES")], QStringLiteral("E:\\Docs\\"));
    EXPECT_EQ(m[QStringLiteral("EMPRESAS 2 BAKRUTAUNC")], QStringLiteral("\\\\srv\\Bak\\"));
    EXPECT_EQ(m[QStringLiteral("INFORMES 2-1")], antes[QStringLiteral("INFORMES 2-1")]);
    EXPECT_EQ(m[QStringLiteral("INFORMES 2-2")], antes[QStringLiteral("INFORMES 2-2")]);
    EXPECT_EQ(m[QStringLiteral("INFORMES 2-3")], QStringLiteral("E:\\Informes\\orden.fr3"));
    for (auto it = m.begin(); it != m.end(); ++it)
        if (it.key().startsWith(QLatin1String("EMPRESAS 1")) || it.key().startsWith(QLatin1String("INFORMES 1-")))
            EXPECT_EQ(it.value(), antes[it.key()]) << it.key().toStdString();
}

// Wrong counts print the usage text and never reach the database; a company code that is not a
// number, or a failure half-way, changes nothing; an unknown company changes nothing silently.
TEST_F(Configurador, WrongParametersAndFailuresChangeNothing)
{
    for (const QStringList& p : {QStringList{"0", "/a", "/b"}, QStringList{"0", "/a", "/b", "/c", "/d"},
                                 QStringList{"0", "/a", "/b", "/c", "/d", "1", "x"}}) {
        QString salida, error;
        EXPECT_EQ(ejecuta(p, &salida, &error), 2);
        EXPECT_EQ(salida, setup::TextoUso());
        EXPECT_TRUE(error.isEmpty());
    }
    EXPECT_EQ(conexiones, 0);
    EXPECT_TRUE(setup::TextoUso().startsWith(QStringLiteral("Esta aplicación soporta ninguno o 6 parámetros:\r\n\r\n- Empresa: 0 para todas")));

    QString error;
    EXPECT_EQ(ejecuta({"uno", "/a", "/b", "/c", "/d", "1"}, nullptr, &error), 1);
    EXPECT_TRUE(error.startsWith(QStringLiteral("Ha ocurrido un error configurando Velmora:\r\n"))) << error.toStdString();
    EXPECT_TRUE(error.contains(QStringLiteral("'uno'"))) << error.toStdString();

    // A template path too long for its column fails after the companies were written: all undone.
    EXPECT_EQ(ejecuta({"0", "/a", "/b", "/c", QStringLiteral("/") + QString(260, QLatin1Char('x')), "1"}, nullptr, &error), 1);
    EXPECT_TRUE(error.startsWith(QStringLiteral("Ha ocurrido un error configurando Velmora:\r\n")));

    EXPECT_EQ(ejecuta({"99", "/a", "/b", "/c", "/d", "1"}, nullptr, &error), 0);
    EXPECT_EQ(estado(), antes);
}
