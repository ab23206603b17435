// Each large list window, opened from the menu on the demo company, reads its default rows
// through an index of its main table: the engine's plan of the statement the window runs never
// walks that table in storage order, so a change that loses the index fails here.
#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <algorithm>
#include <QRegularExpression>
#include <gtest/gtest.h>

#include "apps/velmora/tests/ProgramaDemo.h"
#include "base/Reloj.h"
#include "core/ui/Principal.h"
#include "core/ui/VentanaPendiente.h"
#include "db/Query.h"
#include "db/QueryPlan.h"
#include "db/RecordSet.h"
#include "db/Transaction.h"
#include "treasury/CobroListas.h"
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
        const char* indice = nullptr;  // an index the default filter is read along
    } casos[] = {
        {"MnuViajes", "frmViajesPrincipal", "VIAJES"},
        {"MnuFacturas", "frmFacturasPrincipal", "FACTURAS"},
        {"MnuFacturasAjenas", "frmFacturasAjenasPrincipal", "FACTURASAJENAS"},
        {"MnuCobros", "FrmCobPrincipal", "COBRO", "IDX_COBRO_VENCIMIENTO"},
        {"MnuCartera", "FrmCarteraPrincipal", "COBRO", "IDX_COBRO_CARTERA"},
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
        if (caso.indice) {
            EXPECT_TRUE(plan.contains(QLatin1String(caso.indice))) << plan.toStdString();
        }
    }
    p.close();
}

namespace {

// Copies company 1's rows of `table` under new values of `code` (past the highest) until it has
// at least n; computed columns are left to the engine.
void crece(db::Connection& c, const QString& tabla, const QString& codigo, int n)
{
    db::Transaction t(c);
    QStringList columnas;
    {
        db::Query q(t, QStringLiteral("SELECT TRIM(RF.RDB$FIELD_NAME) FROM RDB$RELATION_FIELDS RF "
                                      "JOIN RDB$FIELDS F ON F.RDB$FIELD_NAME = RF.RDB$FIELD_SOURCE "
                                      "WHERE RF.RDB$RELATION_NAME = :T AND F.RDB$COMPUTED_BLR IS NULL ORDER BY RF.RDB$FIELD_POSITION"));
        q.bind(QStringLiteral("T"), tabla).execute();
        while (q.next()) columnas << q.field(0).asString();
    }
    auto valor = [&](const QString& sql) {
        db::Query q(t, sql.arg(tabla, codigo));
        q.execute();
        q.next();
        return q.field(0).asInt64();
    };
    if (valor(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE EMPRESA = 1")) == 0) return;
    const qint64 maximo = valor(QStringLiteral("SELECT MAX(%2) FROM %1 WHERE EMPRESA = 1"));
    for (qint64 d = 1; valor(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE EMPRESA = 1")) < n; ++d) {
        QStringList origen = columnas;
        origen.replaceInStrings(QRegularExpression(QStringLiteral("^%1$").arg(codigo)),
                                QStringLiteral("%1 + %2").arg(codigo, QString::number(d * (maximo + 1))));
        db::Query q(t, QStringLiteral("INSERT INTO %1 (%2) SELECT %3 FROM %1 WHERE EMPRESA = 1 AND %4 <= %5")
                           .arg(tabla, columnas.join(u','), origen.join(u','), codigo, QString::number(maximo)));
        q.execute();
    }
    t.commit();
}

qint64 cuenta(db::Connection& c, const QString& sql)
{
    db::Transaction t(c, db::TransactionOptions{db::Isolation::ReadCommitted, true});
    db::Query q(t, sql);
    q.execute();
    q.next();
    return q.field(0).asInt64();
}

} // namespace

// On a company with thousands of rows of each kind, the list windows read a first batch on
// opening; the rows the grid reads to the end are those of the list's year as the company keeps
// them, the years offered are those the table has, and the footer's figures, given by the
// database while rows are unread, are those of every row read.
TEST_F(ListasPlanesTest, TreasuryAndCustomerListsReadOnDemandTheRowsOfTheirFilters)
{
    db::Connection& c = database.connection();
    crece(c, QStringLiteral("FACTURASAJENAS"), QStringLiteral("NUMERO"), 3000);
    crece(c, QStringLiteral("COBRO"), QStringLiteral("CODIGO"), 3000);
    crece(c, QStringLiteral("REMESA"), QStringLiteral("CODIGO"), 1000);
    crece(c, QStringLiteral("CLIENTES"), QStringLiteral("CODIGO"), 1000);
    TfrmPrincipal p(seguridad.get(), perfil.get());
    p.show();
    const struct {
        const char* accion;
        const char* componente;
        // Rows of the year shown (%1; none: every row), as counted apart from the list's statement.
        const char* filasAno;
        const char* anos;  // the years the table has
        const char* pie;   // columns the footer sums
    } casos[] = {
        {"MnuFacturasAjenas", "frmFacturasAjenasPrincipal", "SELECT COUNT(*) FROM FACTURASAJENAS WHERE EMPRESA = 1 AND ANO = %1",
         "SELECT DISTINCT ANO FROM FACTURASAJENAS WHERE EMPRESA = 1", nullptr},
        {"MnuCobros", "FrmCobPrincipal",
         "SELECT COUNT(*) FROM COBRO WHERE EMPRESA = 1 AND (VENCIMIENTO IS NULL OR EXTRACT(YEAR FROM VENCIMIENTO) = %1)",
         "SELECT DISTINCT EXTRACT(YEAR FROM VENCIMIENTO) FROM COBRO WHERE EMPRESA = 1 AND VENCIMIENTO IS NOT NULL", "IMPORTE IMPORTEPENDIENTE"},
        {"MnuRemesas", "FrmRemPrincipal", "SELECT COUNT(*) FROM REMESA WHERE EMPRESA = 1", nullptr, "TOTAL GASTOS"},
        {"MnuClientes", "frmClientePrincipal", "SELECT COUNT(*) FROM CLIENTES WHERE EMPRESA = 1", nullptr, nullptr},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.componente);
        QAction* a = p.Accion(QString::fromLatin1(caso.accion));
        ASSERT_NE(a, nullptr);
        a->trigger();
        QWidget* w = p.DevuelveChild(QString::fromLatin1(caso.componente));
        ASSERT_NE(w, nullptr);
        QApplication::processEvents();
        widgets::GridView* g = nullptr;
        for (widgets::GridView* v : w->findChildren<widgets::GridView*>())
            if (!g && v->records() && v->isVisibleTo(w)) g = v;
        ASSERT_NE(g, nullptr);
        db::RecordSet& r = *g->records();
        QString sql = QString::fromLatin1(caso.filasAno);
        if (caso.anos) {
            QComboBox* anos = nullptr;
            for (QComboBox* b : w->findChildren<QComboBox*>())
                if (!anos && b->findText(QStringLiteral("Todos")) >= 0) anos = b;
            ASSERT_NE(anos, nullptr);
            QStringList esperados;
            {
                db::Transaction t(c, db::TransactionOptions{db::Isolation::ReadCommitted, true});
                db::Query q(t, QString::fromLatin1(caso.anos) + QStringLiteral(" ORDER BY 1"));
                q.execute();
                while (q.next()) esperados << QString::number(q.field(0).asInt());
            }
            QStringList ofrecidos;
            for (int i = 0; i < anos->count(); ++i) ofrecidos << anos->itemText(i);
            EXPECT_EQ(ofrecidos, esperados + QStringList{QStringLiteral("Todos")});
            ASSERT_NE(anos->currentText(), QStringLiteral("Todos"));
            sql = sql.arg(anos->currentText());
        }
        const qint64 total = cuenta(c, sql);
        ASSERT_GT(total, 400) << "the year shown has too few rows for the test";
        EXPECT_TRUE(r.canFetchMore());
        EXPECT_LT(r.rowCount(), total);
        const QStringList pie = QString::fromLatin1(caso.pie ? caso.pie : "").split(u' ', Qt::SkipEmptyParts);
        QStringList pieBase;
        for (const QString& campo : pie) pieBase << g->footerText(campo);
        EXPECT_TRUE(r.canFetchMore()) << "the footer read every row";
        r.fetchAll();
        QApplication::processEvents();
        EXPECT_EQ(r.rowCount(), total);
        QStringList pieFilas;
        for (const QString& campo : pie) pieFilas << g->footerText(campo);
        EXPECT_EQ(pieBase, pieFilas);
        EXPECT_FALSE(pieFilas.contains(QString()));
        w->close();
        QApplication::processEvents();
    }
    p.close();
}

// The portfolio reads on demand in the database's order, and read to the end it holds the rows it
// held when the grid sorted them all by due date: none first, equal dates in code order.
TEST_F(ListasPlanesTest, PortfolioReadsOnDemandInDueDateOrder)
{
    db::Connection& c = database.connection();
    crece(c, QStringLiteral("COBRO"), QStringLiteral("CODIGO"), 3000);
    {
        // Some movements of a portfolio instrument, some without a due date, many on one date.
        db::Transaction t(c);
        db::Query(t, QStringLiteral("UPDATE COBRO SET MEDIOPAGO = (SELECT MIN(CODIGO) FROM MEDIOPAGO WHERE CARTERA = 1), "
                                    "NEGOCIACION = NULL WHERE EMPRESA = 1 AND MOD(CODIGO, 3) = 0")).execute();
        db::Query(t, QStringLiteral("UPDATE COBRO SET VENCIMIENTO = NULL WHERE EMPRESA = 1 AND MOD(CODIGO, 17) = 0")).execute();
        db::Query(t, QStringLiteral("UPDATE COBRO SET VENCIMIENTO = DATE '2026-03-31' WHERE EMPRESA = 1 AND MOD(CODIGO, 5) = 0")).execute();
        t.commit();
    }
    // The portfolio's rows in code order with their due dates, sorted as the grid sorted them.
    QList<QPair<int, QDate>> esperadas;
    {
        db::Transaction t(c, db::TransactionOptions{db::Isolation::ReadCommitted, true});
        db::Query q(t, QStringLiteral("SELECT C.CODIGO, C.VENCIMIENTO FROM COBRO C JOIN MEDIOPAGO M ON M.CODIGO = C.MEDIOPAGO "
                                      "WHERE C.EMPRESA = 1 AND M.CARTERA = 1 AND (C.NEGOCIACION IS NULL OR C.NEGOCIACION >= :F) "
                                      "ORDER BY C.CODIGO"));
        q.bind(QStringLiteral("F"), reloj::hoy()).execute();
        while (q.next()) esperadas.append({q.field(0).asInt(), q.field(1).isNull() ? QDate() : q.field(1).asDate()});
    }
    std::stable_sort(esperadas.begin(), esperadas.end(), [](const auto& a, const auto& b) {
        if (!a.second.isValid() || !b.second.isValid()) return !a.second.isValid() && b.second.isValid();
        return a.second < b.second;
    });
    ASSERT_GT(esperadas.size(), 600) << "too few portfolio movements for the test";
    TfrmPrincipal p(seguridad.get(), perfil.get());
    p.show();
    QAction* a = p.Accion(QStringLiteral("MnuCartera"));
    ASSERT_NE(a, nullptr);
    a->trigger();
    QWidget* w = p.DevuelveChild(QStringLiteral("FrmCarteraPrincipal"));
    ASSERT_NE(w, nullptr);
    QApplication::processEvents();
    widgets::GridView* g = nullptr;
    for (widgets::GridView* v : w->findChildren<widgets::GridView*>())
        if (!g && v->records() && v->isVisibleTo(w)) g = v;
    ASSERT_NE(g, nullptr);
    db::RecordSet& r = *g->records();
    EXPECT_TRUE(r.canFetchMore());
    EXPECT_LT(r.rowCount(), esperadas.size());
    EXPECT_EQ(g->horizontalHeader()->sortIndicatorSection(), g->columnOf(QStringLiteral("VENCIMIENTO")));
    EXPECT_EQ(g->horizontalHeader()->sortIndicatorOrder(), Qt::AscendingOrder);
    // The footer's figures from the database, with rows unread, are those of every row; they
    // come from the lean statement over the movements, which the engine takes.
    const QString pie = TDMCobPrincipal::SentenciaPieCartera(r.selectSql());
    ASSERT_FALSE(pie.isEmpty());
    {
        db::Transaction t(c, db::TransactionOptions{db::Isolation::ReadCommitted, true});
        EXPECT_TRUE(db::statementPlan(t, pie).contains(QLatin1String("IDX_COBRO_CARTERA"))) << pie.toStdString();
    }
    QStringList pieBase, pieFilas;
    for (const char* campo : {"IMPORTE", "IMPORTEPENDIENTE"}) pieBase << g->footerText(QString::fromLatin1(campo));
    EXPECT_TRUE(r.canFetchMore()) << "the footer read every row";
    r.fetchAll();
    QApplication::processEvents();
    for (const char* campo : {"IMPORTE", "IMPORTEPENDIENTE"}) pieFilas << g->footerText(QString::fromLatin1(campo));
    EXPECT_EQ(pieBase, pieFilas);
    EXPECT_FALSE(pieFilas.contains(QString()));
    QList<int> mostradas, codigos;
    for (int i = 0; i < g->shownRowCount(); ++i) mostradas << r.valueAt(g->recordRowAt(i), r.fieldIndex(QStringLiteral("CODIGO"))).toInt();
    for (const auto& e : esperadas) codigos << e.first;
    EXPECT_EQ(mostradas, codigos);
    w->close();
    QApplication::processEvents();
    p.close();
}
