// The article search window on the demo company: a bar code picks the article for the caller,
// a search that finds nothing says so, the boxes are kept between showings.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "core/ContextoSesion.h"
#include "core/Empresa.h"
#include "core/Mensajes.h"
#include "core/tests/ScriptedDialogs.h"
#include "logistics/ui/ArticulosBuscar.h"
#include "testsupport/TestDatabase.h"
#include "testsupport/DemoEmpresa.h"
#include "tools/DemoGenerator.h"
#include "widgets/GridView.h"

using namespace logistics;

namespace {

// Drives the article search window on a demo database to which SetUp adds three articles of
// company 1 and one of company 2. The tests set the window's boxes, run the search and read the
// grid back through columna or the row count, while a pick is read from Codigo. What was typed
// outlives a window, so the tests clear the boxes they do not want to search by. The session holds
// the test database's connection, so the database is declared before it and destroyed after it.
class VentanaArticulosBuscar : public ::testing::Test {
protected:
    void SetUp() override
    {
        testsupport::llenaDemo(database.connection());
        exec("INSERT INTO FAMILIAS (EMPRESA, CODIGO, NOMBRE) VALUES (1, 904, 'Filtros')");
        exec("INSERT INTO ARTICULOS (EMPRESA, CODIGO, REFERENCIA, DESCRIPCION, FAMILIA, BARCODE, REFCLIENTE, PRECIOACTUAL, STOCK) "
             "VALUES (1, 9001, 'F-100', 'Filtro de aceite', 904, '8410001000017', 'PRV-1', 12.5, 3)");
        exec("INSERT INTO ARTICULOS (EMPRESA, CODIGO, REFERENCIA, DESCRIPCION, BARCODE, PRECIOACTUAL) "
             "VALUES (1, 9002, 'F-200', 'Filtro de aire', '8410002000016', 20)");
        exec("INSERT INTO ARTICULOS (EMPRESA, CODIGO, REFERENCIA, DESCRIPCION, PRECIOACTUAL) VALUES (1, 9003, 'O''Brien', 'Junta', 1)");
        // Same code, reference and bar code as the first article, but in company 2. A search that
        // left out the company would find two rows for this bar code instead of one.
        exec("INSERT INTO ARTICULOS (EMPRESA, CODIGO, REFERENCIA, DESCRIPCION, BARCODE, PRECIOACTUAL) "
             "VALUES (2, 9001, 'F-100', 'Otra empresa', '8410001000017', 99)");
        sesion.EstableceEmpresa(LeeAjustesEmpresa(database.connection(), 1));
    }
    void exec(const char* sql) { testsupport::exec(database.connection(), QString::fromUtf8(sql)); }
    static QStringList columna(widgets::GridView* g, const char* campo)
    {
        QStringList v;
        for (int r = 0; r < g->shownRowCount(); ++r) v << g->cellValue(r, QString::fromLatin1(campo)).toString();
        return v;
    }

    testsupport::TestDatabase database;
    TContextoSesion sesion{database.connection(), database.connection()};
    ScriptedDialogs dialogs;
};

TEST_F(VentanaArticulosBuscar, ElCodigoDeBarrasEligeElArticuloParaQuienLlama)
{
    TFrmArticulosBuscar w(sesion);
    // The window opens with the boxes of the last search, which may come from another test in the
    // same process, so the ones not searched by are emptied first.
    w.referencia->clear();
    w.descripcion->clear();
    w.refProveedor->clear();
    // Only the first seven digits of 8410001000017 are typed, so this is a partial match. Article
    // 9002 starts with 8410002 and differs in the seventh digit.
    w.barcode->setText(QStringLiteral("8410001"));
    w.buscar->click();
    // Only this company's article, with its family's name.
    ASSERT_EQ(w.rejilla->shownRowCount(), 1);
    EXPECT_EQ(columna(w.rejilla, "REFERENCIA"), QStringList{QStringLiteral("F-100")});
    EXPECT_EQ(columna(w.rejilla, "NOMBREFAMILIA"), QStringList{QStringLiteral("Filtros")});
    // Finding a single article does not pick it: Codigo stays 0 until a row is double-clicked.
    EXPECT_EQ(w.Codigo, 0);
    w.show();
    // The cell's rectangle is asked for only once the window is on screen, when its layout has
    // settled; the clicks are aimed at its centre.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    const QRect celda = w.rejilla->visualRect(w.rejilla->model()->index(0, w.rejilla->columnOf(QStringLiteral("DESCRIPCION"))));
    // A press first: a view takes a double click only on the item pressed.
    QTest::mouseClick(w.rejilla->viewport(), Qt::LeftButton, {}, celda.center());
    QTest::mouseDClick(w.rejilla->viewport(), Qt::LeftButton, {}, celda.center());
    EXPECT_EQ(w.Codigo, 9001);
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(w.result(), QDialog::Accepted);
    // Nothing told to the user.
    EXPECT_EQ(MensajePendienteActual().texto, QString());
    EXPECT_TRUE(dialogs.shown.isEmpty());
}

TEST_F(VentanaArticulosBuscar, SinResultadosLoDiceYLasCajasSeConservan)
{
    {
        // The inner block destroys this window before the second one is built, so what the second
        // shows cannot come from a living window.
        TFrmArticulosBuscar w(sesion);
        w.barcode->clear();
        w.refProveedor->clear();
        TOpBusqueda o;
        o.Referencia = QStringLiteral("O'Brien");
        o.Descripcion = QStringLiteral("Junta");
        w.PonOpBusqueda(o);
        w.Buscar();
        EXPECT_EQ(columna(w.rejilla, "REFERENCIA"), QStringList{QStringLiteral("O'Brien")});
        // Wildcards typed are matched as themselves.
        w.referencia->setText(QStringLiteral("F_"));
        w.descripcion->clear();
        w.Buscar();
        // As a wildcard the underscore would stand for any character, and F_ would bring back
        // F-100 and F-200.
        EXPECT_EQ(w.rejilla->shownRowCount(), 0);
        // The search leaves its message pending; showing it here is what lets dialogs record the
        // text.
        MuestraMensajePendiente();
        EXPECT_EQ(dialogs.texts(), QStringList{QStringLiteral("No se ha encontrado ningún artículo que cumpla los requisitos.")});
        EXPECT_EQ(w.Codigo, 0);
    }
    // A second showing starts from the last search's boxes; all empty lists the whole company.
    TFrmArticulosBuscar w(sesion);
    EXPECT_EQ(w.referencia->text(), QStringLiteral("F_"));
    w.referencia->clear();
    w.Buscar();
    // The expected number is counted in the table, so the check holds whatever articles the demo
    // data brings along.
    EXPECT_EQ(w.rejilla->shownRowCount(),
              testsupport::scalar(database.connection(), QStringLiteral("SELECT COUNT(*) FROM ARTICULOS WHERE EMPRESA = 1")).toInt());
}

TEST_F(VentanaArticulosBuscar, CapturaDeLaVentana)
{
    // The helper a line window calls: searches by the reference typed and returns nothing when
    // the window is closed without a pick.
    QTimer::singleShot(0, [] {
        // BuscaArticulo does not return until its window closes. The timer is queued before the
        // call and fires inside the window's own event loop, where it rejects the window that is
        // visible by then.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* d = qobject_cast<TFrmArticulosBuscar*>(w); d && d->isVisible()) d->reject();
    });
    EXPECT_EQ(BuscaArticulo(sesion, QStringLiteral("F-")), std::nullopt);

    TFrmArticulosBuscar w(sesion);
    w.referencia->setText(QStringLiteral("F-"));
    w.Buscar();
    // F-100 and F-200 of company 1; the F-100 of company 2 stays out.
    ASSERT_EQ(w.rejilla->shownRowCount(), 2);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    QTest::qWait(100);
    const QImage foto = w.grab().toImage();
    // The picture replaces the one in the source tree only when the variable is set; an ordinary
    // run writes to the temporary folder.
    const QString salida = qEnvironmentVariableIsSet("VELMORA_UPDATE_SCREENSHOTS")
                               ? QStringLiteral(VELMORA_SOURCE_DIR "/docs/screenshots/articulos-buscar.png")
                               : QDir::temp().filePath(QStringLiteral("articulos-buscar.png"));
    // QImage::save does not create folders, so the path is made first.
    QDir().mkpath(QFileInfo(salida).absolutePath());
    EXPECT_TRUE(foto.save(salida));
}

} // namespace
