// Each large list window, opened from the menu on the demo company, reads its default rows
// through an index of its main table: the engine's plan of the statement the window runs never
// walks that table in storage order, so a change that loses the index fails here.
#include <QApplication>
#include <QRegularExpression>
#include <gtest/gtest.h>

#include "apps/velmora/tests/ProgramaDemo.h"
#include "core/ui/Principal.h"
#include "core/ui/VentanaPendiente.h"
#include "db/QueryPlan.h"
#include "db/RecordSet.h"
#include "db/Transaction.h"
#include "widgets/GridView.h"

namespace {

class ListasPlanesTest : public ProgramaDemo {};

// The plan of the statement itself: the engine writes the plans of its subqueries first.
QString planPrincipal(const QString& plan)
{
    const QStringList lineas = plan.split(u'\n', Qt::SkipEmptyParts);
    return lineas.isEmpty() ? QString() : lineas.last().trimmed();
}

// The names the plan may give the table: its own and every alias the statement gives it.
QStringList nombres(const QString& sql, const QString& tabla)
{
    QStringList out{tabla};
    static const QStringList palabras = {QStringLiteral("WHERE"), QStringLiteral("LEFT"), QStringLiteral("JOIN"), QStringLiteral("INNER"),
                                         QStringLiteral("ORDER"), QStringLiteral("GROUP"), QStringLiteral("ON"), QStringLiteral("RIGHT")};
    const QRegularExpression re(QStringLiteral("\\b(?:FROM|JOIN)\\s+%1\\s+(?:AS\\s+)?(\\w+)").arg(tabla),
                                QRegularExpression::CaseInsensitiveOption);
    for (auto it = re.globalMatch(sql); it.hasNext();) {
        const QString alias = it.next().captured(1).toUpper();
        if (!palabras.contains(alias) && !out.contains(alias)) out << alias;
    }
    return out;
}

} // namespace

TEST_F(ListasPlanesTest, EveryLargeListReadsItsDefaultRowsThroughAnIndex)
{
    TfrmPrincipal p(seguridad.get(), perfil.get());
    p.show();
    const struct {
        const char* accion;
        const char* componente;
        const char* tabla;  // the list's main table
    } casos[] = {
        {"MnuViajes", "frmViajesPrincipal", "VIAJES"},
        {"MnuFacturas", "frmFacturasPrincipal", "FACTURAS"},
        {"MnuFacturasAjenas", "frmFacturasAjenasPrincipal", "FACTURASAJENAS"},
        {"MnuCobros", "FrmCobPrincipal", "COBRO"},
        {"MnuRemesas", "FrmRemPrincipal", "REMESA"},
        {"MnuClientes", "frmClientePrincipal", "CLIENTES"},
        {"MnuLogistica", "frmLogisticaPrincipal", "LOGISTICA"},
        {"MnuLogisticaAlbaranesEntrada", "frmLogisticaAlbaranesEntradaPrincipal", "LOGISTICAALBENTRADA"},
        {"MnuLogisticaAlbaranesSalida", "frmLogisticaAlbaranesSalidaPrincipal", "LOGISTICAALBSALIDA"},
        {"MnuAlbEntrada", "frmAlbEntradaPrincipal", "ALBENTRADA"},
        {"MnuRepostajes", "FrmRepostajesPrincipal", "REPOSTAJE"},
        {"MnuReparaciones", "frmReparacionesPrincipal", "REPARACIONES"},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.componente);
        QAction* a = p.Accion(QString::fromLatin1(caso.accion));
        ASSERT_NE(a, nullptr);
        a->trigger();
        QWidget* w = p.DevuelveChild(QString::fromLatin1(caso.componente));
        ASSERT_NE(w, nullptr);
        ASSERT_EQ(qobject_cast<TfrmPendiente*>(w), nullptr);
        QApplication::processEvents();
        // The list's own grid: the first one shown with a set.
        widgets::GridView* g = nullptr;
        for (widgets::GridView* v : w->findChildren<widgets::GridView*>())
            if (!g && v->records() && v->isVisibleTo(w)) g = v;
        ASSERT_NE(g, nullptr);
        const QString sql = g->records()->selectSql();
        ASSERT_FALSE(sql.isEmpty());
        db::Transaction t(database.connection(), db::TransactionOptions{db::Isolation::ReadCommitted, true});
        const QString plan = planPrincipal(db::statementPlan(t, sql));
        ASSERT_TRUE(plan.startsWith(QLatin1String("PLAN"))) << plan.toStdString();
        const QString alternativas = nombres(sql, QString::fromLatin1(caso.tabla)).join(u'|');
        const QRegularExpression natural(QStringLiteral("[( ](%1) NATURAL\\b").arg(alternativas));
        EXPECT_FALSE(plan.contains(natural)) << plan.toStdString() << "\n" << sql.toStdString();
        const QRegularExpression indexada(QStringLiteral("[( ](%1) (ORDER|INDEX)\\b").arg(alternativas));
        EXPECT_TRUE(plan.contains(indexada)) << "the main table is not read through an index: " << plan.toStdString();
    }
    p.close();
}
