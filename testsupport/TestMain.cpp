// Test main: a QApplication on the offscreen platform, es_ES as the default
// QLocale whatever the machine's locale, and (for database tests) the private embedded
// Firebird root.
#include <QApplication>
#include <QLocale>
#include <gtest/gtest.h>

#ifdef VELMORA_TEST_DATABASE
#include "db/Engine.h"
#endif

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
#ifdef VELMORA_TEST_DATABASE
    db::prepareEmbeddedEngine();
#endif
    QApplication app(argc, argv);
    QLocale::setDefault(QLocale(QLocale::Spanish, QLocale::Spain));
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
