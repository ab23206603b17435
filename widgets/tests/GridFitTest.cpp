// A grid's columns show their whole caption and values: widened as rows come and change (up to
// the widest a column grows by itself), never narrowed, and left alone once the user drags one.
#include <gtest/gtest.h>

#include <QApplication>
#include <QHeaderView>
#include <QTest>

#include "db/RecordSet.h"
#include "widgets/GridView.h"

using widgets::GridView;

namespace {

struct Rejilla {
    db::RecordSet r;
    GridView g;
    Rejilla()
    {
        r.addField({QStringLiteral("TIPO"), db::FieldType::String, 250});
        r.addField({QStringLiteral("FECHA"), db::FieldType::String, 20});
        r.setCachedUpdates(true);
        r.openEmpty();
        g.setRecords(&r);
        g.setCaptions({{QStringLiteral("TIPO"), QStringLiteral("Tipo")}, {QStringLiteral("FECHA"), QStringLiteral("Fecha")}});
        g.takeDefaultLayout();
        g.resize(900, 300);
        g.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&g));
    }
    void fila(const QString& tipo, const QString& fecha)
    {
        r.append();
        r.setValue(QStringLiteral("TIPO"), tipo);
        r.setValue(QStringLiteral("FECHA"), fecha);
        r.post();
        for (int i = 0; i < 3; ++i) QApplication::processEvents();
    }
    int ancho(const char* campo) const { return g.columnWidth(g.columnOf(QString::fromLatin1(campo))); }
    int texto(const QString& t) const { return g.fontMetrics().horizontalAdvance(t); }
};

} // namespace

TEST(GridFit, LasColumnasSeEnsanchanConLasFilasQueLlegan)
{
    Rejilla x;
    // Opened empty, as a new document's lines are.
    x.fila(QStringLiteral("CARGA Y DESCARGA"), QStringLiteral("28/12/2026 14:00"));
    EXPECT_GE(x.ancho("TIPO"), x.texto(QStringLiteral("CARGA Y DESCARGA")));
    EXPECT_GE(x.ancho("FECHA"), x.texto(QStringLiteral("28/12/2026 14:00")));
    // A shorter value narrows nothing.
    const int antes = x.ancho("TIPO");
    x.fila(QStringLiteral("C"), QStringLiteral("1/1/26"));
    EXPECT_EQ(x.ancho("TIPO"), antes);
    // A value changed in place widens it too; a very long one up to the maximum.
    x.r.edit();
    x.r.setValue(QStringLiteral("TIPO"), QString(200, QLatin1Char('W')));
    x.r.post();
    for (int i = 0; i < 3; ++i) QApplication::processEvents();
    EXPECT_EQ(x.ancho("TIPO"), GridView::kMaxFitWidth);
}

TEST(GridFit, UnTituloLargoSeVeEntero)
{
    Rejilla x;
    const QString titulo = QStringLiteral("Tarifa de entregas en sábado y festivos");
    x.g.model()->setHeaderData(x.g.columnOf(QStringLiteral("FECHA")), Qt::Horizontal, titulo);
    for (int i = 0; i < 3; ++i) QApplication::processEvents();
    EXPECT_GE(x.ancho("FECHA"), x.texto(titulo));
}

TEST(GridFit, UnAnchoQueElUsuarioArrastraSeRespeta)
{
    Rejilla x;
    x.fila(QStringLiteral("Carga"), QStringLiteral("1/1/26"));
    // The user drags the column narrower (a mouse button held while the section resizes).
    QHeaderView* h = x.g.horizontalHeader();
    const int c = x.g.columnOf(QStringLiteral("TIPO"));
    const QPoint borde(h->sectionViewportPosition(c) + h->sectionSize(c) - 1, h->height() / 2);
    QTest::mousePress(h->viewport(), Qt::LeftButton, {}, borde);
    QTest::mouseMove(h->viewport(), borde - QPoint(10, 0));
    QTest::mouseRelease(h->viewport(), Qt::LeftButton, {}, borde - QPoint(10, 0));
    const int arrastrado = x.ancho("TIPO");
    x.fila(QStringLiteral("CARGA Y DESCARGA EN DOS PUNTOS"), QStringLiteral("1/1/26"));
    EXPECT_EQ(x.ancho("TIPO"), arrastrado);
    // "Volver a configuración por defecto" fits again.
    x.g.restoreDefaultLayout();
    for (int i = 0; i < 3; ++i) QApplication::processEvents();
    EXPECT_GE(x.ancho("TIPO"), x.texto(QStringLiteral("CARGA Y DESCARGA EN DOS PUNTOS")));
}
