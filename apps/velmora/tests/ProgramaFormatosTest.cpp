// The list windows of the main menu, opened through the program's own assembly on the demo
// company, show every visible cell of their grids as a clerk reads it: a caption of its own over
// each column, numbers in the es_ES form without padding zeros, dates and times without seconds,
// ticks as check boxes.
#include <QApplication>
#include <QHeaderView>
#include <QMdiSubWindow>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "apps/velmora/tests/ProgramaDemo.h"
#include "apps/velmora/tests/VentanasPrograma.h"
#include "apps/velmora/Programa.h"
#include "base/Currency.h"
#include "core/DModPrincipal.h"
#include "core/EmpresaActual.h"
#include "core/Seguridad.h"
#include "core/tests/ConfiguracionPrueba.h"
#include "core/tests/ScriptedDialogs.h"
#include "core/ui/Principal.h"
#include "core/ui/VentanaPendiente.h"
#include "testsupport/DemoEmpresa.h"
#include "testsupport/TestDatabase.h"
#include "widgets/GridView.h"

using testsupport::TestDatabase;

namespace {

class ProgramaFormatsTest : public ProgramaDemo {
};

} // namespace

TEST_F(ProgramaFormatsTest, EveryListWindowGridShowsItsCellsAsAClerkReadsThem)
{
    TfrmPrincipal p(seguridad.get(), perfil.get());
    p.show();
    const int decimales = dm.Contexto().Empresa().EmpresaDecimalesMostrar;
    ASSERT_EQ(decimales, 2);
    int filas = 0;
    QStringList todos;
    for (const auto& caso : ventanas_programa::listas) {
        SCOPED_TRACE(caso.accion);
        QAction* a = p.Accion(QString::fromLatin1(caso.accion));
        ASSERT_NE(a, nullptr);
        a->trigger();
        QWidget* w = p.DevuelveChild(QString::fromLatin1(caso.componente));
        ASSERT_NE(w, nullptr) << "nothing opened in the work area";
        ASSERT_EQ(qobject_cast<TfrmPendiente*>(w), nullptr);
        QApplication::processEvents();
        for (widgets::GridView* g : w->findChildren<widgets::GridView*>()) {
            if (!g->isVisibleTo(w)) continue;
            filas += g->shownRowCount();
            for (const QString& d : ventanas_programa::defectos(*g, decimales))
                todos << QStringLiteral("%1 %2 %3").arg(QString::fromLatin1(caso.componente), g->objectName(), d);
        }
    }
    EXPECT_GT(filas, 100) << "the demo company shows too few rows to judge";
    EXPECT_TRUE(todos.isEmpty()) << todos.join(u'\n').toStdString();
}
