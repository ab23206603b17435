// Screenshot of a catalogue list window on the demo company, kept under docs/screenshots.
#include <gtest/gtest.h>
#include <QDir>
#include <QFileInfo>
#include <QTest>

#include "core/ContextoSesion.h"
#include "core/DModCatalogo.h"
#include "core/tests/ScriptedDialogs.h"
#include "testsupport/TestDatabase.h"
#include "tools/DemoGenerator.h"
#include "widgets/EditWindow.h"
#include "widgets/ListWindow.h"
#include "widgets/Permission.h"

namespace {

// The edit form that the list's factory below creates for a module; days are limited to the range
// 0 to 999.
class FormaPago : public widgets::EditWindow {
public:
    explicit FormaPago(TDModCatalogo& m)
    {
        setModule(&m);
        addText(QStringLiteral("Nombre:"), QStringLiteral("NOMBRE"), 60);
        addNumber(QStringLiteral("Días de vencimiento:"), QStringLiteral("DIASVENCIMIENTO"), 0, 999);
    }
};

} // namespace

TEST(Screenshot, PaymentTermsListOfTheDemoCompany)
{
    testsupport::TestDatabase database(testsupport::TestDatabase::Transportes);
    // The company's rows must be in the database before the list opens, or there would be nothing
    // to photograph.
    tools::DemoGenerator(1).fill(database.connection());
    TContextoSesion session{database.connection(), database.connection()};
    TAjustesEmpresa empresa;
    empresa.EmpresaCodigo = 1;
    session.EstableceEmpresa(empresa);
    widgets::setPermissionSession(&session);
    ScriptedDialogs dialogs;

    DescripcionCatalogo d;
    d.tabla = QStringLiteral("FORMAPAGO");
    d.campos = {QStringLiteral("EMPRESA"), QStringLiteral("CODIGO"), QStringLiteral("NOMBRE"), QStringLiteral("DIASVENCIMIENTO")};
    d.etiquetas = {{QStringLiteral("CODIGO"), QStringLiteral("Código")}, {QStringLiteral("NOMBRE"), QStringLiteral("Nombre")},
                   {QStringLiteral("DIASVENCIMIENTO"), QStringLiteral("Días")}};
    TDModCatalogo m(database.connection(), 1, d);
    {
        // The inner block destroys the window before the permission session is cleared and before
        // the module it points to goes away.
        widgets::CatalogueListWindow w(&m, QStringLiteral("frmFormaPago"), [](TDModCatalogo& mod) { return new FormaPago(mod); });
        w.setObjectName(QStringLiteral("frmFormasPagoPrincipal"));
        w.setWindowTitle(QStringLiteral("Formas de pago"));
        w.resize(720, 420);
        w.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
        // Exposed means only that the window is on screen; the extra 200 ms let pending events and
        // painting finish before the picture is taken.
        QTest::qWait(200);
        // Stops before saving, so that a picture of an empty list never replaces a good one.
        ASSERT_GT(w.model()->rowCount(), 0) << "the demo company has payment terms";
        const QImage shot = w.grab().toImage();
        // The variable only has to be set, whatever its value. Without it the picture goes to the
        // temporary folder and an ordinary run leaves the source tree unchanged.
        const QString out = qEnvironmentVariableIsSet("VELMORA_UPDATE_SCREENSHOTS")
                                ? QStringLiteral(VELMORA_SOURCE_DIR "/docs/screenshots/lista-formas-pago.png")
                                : QDir::temp().filePath(QStringLiteral("lista-formas-pago.png"));
        // QImage::save does not create folders, so the target folder has to exist first.
        QDir().mkpath(QFileInfo(out).absolutePath());
        EXPECT_TRUE(shot.save(out));
    }
    // The session is a local variable, so the shared pointer to it is cleared before it goes out
    // of scope.
    widgets::setPermissionSession(nullptr);
}
