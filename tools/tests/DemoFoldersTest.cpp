/*
 * Checks which folder DemoGenerator derives from a database path, and that the company folders are
 * then created there or a readable error is thrown. The first test only compares paths. The second
 * passes the derived folder on to createCompanyFolders inside a temporary directory, which is
 * removed when the test ends.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "tools/DemoGenerator.h"

using tools::DemoGenerator;

TEST(DemoFolders, BesideTheDataFolderOrInTheChosenFolder)
{
    struct Case { QString database; QString folder; };
    // Relative paths are expected to resolve against the working directory, so it is read at run
    // time: a bare file name gives that directory, and so does Datos/TRANSPORTES.FDB once its
    // Datos step is dropped.
    const QString cwd = QDir::currentPath();
    const Case cases[] = {
        // The usual layout: $VELMORA_HOME/Datos/TRANSPORTES.FDB keeps them in $VELMORA_HOME.
        {QStringLiteral("/srv/velmora/Datos/TRANSPORTES.FDB"), QStringLiteral("/srv/velmora")},
        {QStringLiteral("/srv/velmora/./Datos/../Datos/DEMO.FDB"), QStringLiteral("/srv/velmora")},
        // Any other folder keeps them inside it, never in its parent.
        {QStringLiteral("/tmp/prueba/TRANSPORTES.FDB"), QStringLiteral("/tmp/prueba")},
        {QStringLiteral("/srv/velmora/datos/TRANSPORTES.FDB"), QStringLiteral("/srv/velmora/datos")},
        {QStringLiteral("/srv/velmora/Datos2/TRANSPORTES.FDB"), QStringLiteral("/srv/velmora/Datos2")},
        {QStringLiteral("TRANSPORTES.FDB"), cwd},
        {QStringLiteral("Datos/TRANSPORTES.FDB"), cwd},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DemoGenerator::companyFolder(c.database).toStdString(), c.folder.toStdString())
            << c.database.toStdString();
}

TEST(DemoFolders, CreatedWhereTheyBelongOrAClearError)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString chosen = dir.filePath(QStringLiteral("empresa"));
    // The database file itself is not created here; the folder comes from its path.
    const QString folder = DemoGenerator::companyFolder(chosen + QStringLiteral("/TRANSPORTES.FDB"));
    DemoGenerator::createCompanyFolders(folder);
    for (const char* f : {"Documentos", "Copias", "EDI"}) {
        EXPECT_TRUE(QFileInfo(chosen + u'/' + QLatin1String(f)).isDir()) << f;
        EXPECT_FALSE(QFileInfo::exists(dir.filePath(QLatin1String(f)))) << f << " made above the chosen folder";
    }
    DemoGenerator::createCompanyFolders(folder); // existing folders are fine

    // A file where a folder should go is reported, not ignored.
    const QString blocked = dir.filePath(QStringLiteral("bloqueada"));
    ASSERT_TRUE(QDir().mkpath(blocked));
    // A plain file named Copias occupies the name, so no folder can be made there.
    QFile file(blocked + QStringLiteral("/Copias"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    try {
        // Returning normally reaches ADD_FAILURE; an exception not derived from std::runtime_error
        // escapes the catch and also fails the test.
        DemoGenerator::createCompanyFolders(blocked);
        ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("No se puede crear la carpeta"), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find("Copias"), std::string::npos) << e.what();
    }
}
