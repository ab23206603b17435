// Test main: a QApplication on the offscreen platform, es_ES as the default
// QLocale whatever the machine's locale, and (for database tests) the private embedded
// Firebird root. A test that sets the program's clock has it back at the system's when it ends,
// however the runner groups the tests.
#include <QApplication>
#include <QLocale>
#include <gtest/gtest.h>

#include "base/Reloj.h"

#ifdef VELMORA_TEST_DATABASE
#include "db/Engine.h"
#endif

namespace {
class SueltaReloj : public ::testing::EmptyTestEventListener {
    void OnTestEnd(const ::testing::TestInfo&) override { reloj::suelta(); }
};
} // namespace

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
    ::testing::UnitTest::GetInstance()->listeners().Append(new SueltaReloj);
    return RUN_ALL_TESTS();
}
