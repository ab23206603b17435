// Group boxes laid out from cell tables: where each caption and editor lands, which widget owns
// the captions, and the kit's date editor and command buttons.
#include <gtest/gtest.h>

#include <QDateEdit>
#include <QFormLayout>
#include <QGroupBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <tuple>

#include "widgets/FieldGrid.h"

namespace {

// The widget at a cell and the columns it spans.
struct Celda {
    QWidget* widget = nullptr;
    int columnas = 0;
};

// Matches only the top left cell of an item: an editor over columns 1 to 3 is found at column 1
// and not at 2. With no item there, the result is a null widget and 0 columns.
Celda celda(QGridLayout* g, int fila, int columna)
{
    for (int i = 0; i < g->count(); ++i) {
        int f, c, rs, cs;
        g->getItemPosition(i, &f, &c, &rs, &cs);
        if (f == fila && c == columna) return {g->itemAt(i)->widget(), cs};
    }
    return {};
}

TEST(FieldGrid, CaptionsAndEditorsLandInTheirCells)
{
    QWidget grupo;
    auto* g = new QGridLayout(&grupo);
    auto* descripcion = new QLineEdit(&grupo);
    auto* fecha = new QLineEdit(&grupo);
    auto* ejercicio = new QLineEdit(&grupo);
    auto* exencion = new QLineEdit(&grupo);
    // Each entry gives caption, editor, row, column and, if more than one, the columns the editor
    // spans. A caption takes the column named and its editor the next one: \"Descripción:\" goes
    // in column 0 and its editor in 1 to 3, which leaves 4 free for \"Fecha:\". Without a caption
    // the editor itself takes the column, as at 8.
    widgets::layFields(g, {{"Descripción:", descripcion, 0, 0, 3}, {"Fecha:", fecha, 0, 4}, {nullptr, ejercicio, 0, 8},
                           {"Causa de exención:", exencion, 1, 4, 3}});
    struct Caso {
        int fila, columna;
        QString texto;     // a caption's text; empty: the editor below
        QWidget* editor;
        int columnas;
    } casos[] = {
        {0, 0, QStringLiteral("Descripción:"), nullptr, 1}, {0, 1, {}, descripcion, 3},
        {0, 4, QStringLiteral("Fecha:"), nullptr, 1},       {0, 5, {}, fecha, 1},
        {0, 8, {}, ejercicio, 1},                            {1, 4, QStringLiteral("Causa de exención:"), nullptr, 1},
        {1, 5, {}, exencion, 3},
    };
    for (const Caso& k : casos) {
        const Celda c = celda(g, k.fila, k.columna);
        // Stops the test here, because the checks below use the widget found.
        ASSERT_TRUE(c.widget) << k.fila << "," << k.columna;
        EXPECT_EQ(c.columnas, k.columnas) << k.fila << "," << k.columnas;
        if (k.editor) {
            EXPECT_EQ(c.widget, k.editor) << k.fila << "," << k.columna;
        } else {
            auto* l = qobject_cast<QLabel*>(c.widget);
            ASSERT_TRUE(l) << k.fila << "," << k.columna;
            EXPECT_EQ(l->text(), k.texto);
            // No owner was passed, so the caption belongs to the widget that holds the grid.
            EXPECT_EQ(l->parentWidget(), &grupo);
        }
    }
    // Three captions and four editors: the null caption adds no blank label.
    EXPECT_EQ(g->count(), 7);
}

TEST(FieldGrid, ANestedGridPutsItsCaptionsOnTheWidgetGiven)
{
    QWidget grupo;
    auto* v = new QHBoxLayout(&grupo);
    auto* g = new QGridLayout;   // not yet in any widget
    auto* forma = new QLineEdit(&grupo);
    // The grid has no parent widget yet, so it cannot tell who should own the caption; the last
    // argument says it. The grid joins the outer layout only afterwards.
    widgets::layFields(g, {{"Forma de pago:", forma, 1, 0, 3}}, &grupo);
    v->addLayout(g);
    auto* l = qobject_cast<QLabel*>(celda(g, 1, 0).widget);
    ASSERT_TRUE(l);
    EXPECT_EQ(l->parentWidget(), &grupo);
    EXPECT_EQ(celda(g, 1, 1).widget, forma);
    EXPECT_EQ(celda(g, 1, 1).columnas, 3);
}

TEST(FieldGrid, DateEditorMayStayEmptyAndButtonsAreNeverTheDefault)
{
    QWidget w;
    auto* fila = new QHBoxLayout(&w);
    QDateEdit* d = widgets::dateEditor(&w, "dbdtFECHA");
    EXPECT_EQ(d->objectName(), QStringLiteral("dbdtFECHA"));
    EXPECT_EQ(d->displayFormat(), QStringLiteral("dd/MM/yyyy"));
    EXPECT_TRUE(d->calendarPopup());
    // The least date is shown blank: an empty field.
    EXPECT_EQ(d->minimumDate(), QDate(1899, 12, 30));
    EXPECT_EQ(d->specialValueText(), QStringLiteral(" "));
    // The name is optional; without it the editor stays unnamed.
    EXPECT_TRUE(widgets::dateEditor(&w)->objectName().isEmpty());

    QPushButton* b = widgets::commandButton(fila, &w, "&Nueva", "btnNuevoVto");
    EXPECT_EQ(b->text(), QStringLiteral("&Nueva"));
    EXPECT_EQ(b->objectName(), QStringLiteral("btnNuevoVto"));
    // In a dialog an auto-default button can be pressed by Return from another field, so the
    // command buttons turn that off.
    EXPECT_FALSE(b->autoDefault());
    EXPECT_EQ(fila->indexOf(b), 0);
}

// A form's rows keep their order and captions; buttons built elsewhere are named, never the
// default, and put in the row in the order given after what the row already had.
TEST(FieldGrid, FormRowsAndNamedButtonsKeepTheirOrder)
{
    QWidget w;
    auto* f = new QFormLayout;
    auto* uno = new QLineEdit(&w);
    auto* dos = new QLineEdit(&w);
    widgets::addRows(f, {{"Año:", uno}, {"Número:", dos}});
    ASSERT_EQ(f->rowCount(), 2);
    // Each tuple holds the row expected, its caption and its editor; the row numbers follow the
    // order in which the pairs were given.
    for (const auto& [fila, texto, editor] : {std::tuple{0, "Año:", uno}, std::tuple{1, "Número:", dos}}) {
        auto* l = qobject_cast<QLabel*>(f->itemAt(fila, QFormLayout::LabelRole)->widget());
        ASSERT_TRUE(l);
        // The caption has a letter outside ASCII, so the literal is decoded as UTF-8 before
        // comparing.
        EXPECT_EQ(l->text(), QString::fromUtf8(texto));
        EXPECT_EQ(f->itemAt(fila, QFormLayout::FieldRole)->widget(), editor);
    }

    auto* fila = new QHBoxLayout(&w);
    QPushButton* primero = widgets::commandButton(fila, &w, "&Nueva", "btnNueva");
    // With a null row the button is still created, named and given its parent, and the caller
    // places it later.
    QPushButton* suelto = widgets::commandButton(nullptr, &w, "Contabilizar", "btnContabilizar");
    EXPECT_EQ(fila->indexOf(suelto), -1) << "no row, not laid out";
    EXPECT_FALSE(suelto->autoDefault());
    auto* a = new QPushButton(QStringLiteral("&Aceptar"), &w);
    auto* c = new QPushButton(QStringLiteral("&Cancelar"), &w);
    widgets::addCommandButtons(fila, {{a, "btnAceptar"}, {c, "btnCancelar"}});
    // The button made with the row comes first, then the two added in list order. The loose one,
    // though created before them, takes no position, so they get 1 and 2.
    EXPECT_EQ(fila->indexOf(primero), 0);
    EXPECT_EQ(fila->indexOf(a), 1);
    EXPECT_EQ(fila->indexOf(c), 2);
    // Plain buttons made by the caller get the same treatment as those the helper builds.
    for (QPushButton* b : {a, c}) EXPECT_FALSE(b->autoDefault()) << b->text().toStdString();
    EXPECT_EQ(a->objectName(), QStringLiteral("btnAceptar"));
    EXPECT_EQ(c->objectName(), QStringLiteral("btnCancelar"));

    QGroupBox* g = widgets::groupBox(&w, QStringLiteral("Gestión contable"), "gbConta");
    EXPECT_EQ(g->title(), QString::fromUtf8("Gestión contable"));
    EXPECT_EQ(g->objectName(), QStringLiteral("gbConta"));
    EXPECT_EQ(g->parentWidget(), &w);
    QLabel* asiento = widgets::entryLabel(g, "dbtxtASIENTO");
    EXPECT_EQ(asiento->objectName(), QStringLiteral("dbtxtASIENTO"));
    // The label reserves at least 60 pixels, whatever text it shows.
    EXPECT_GE(asiento->minimumWidth(), 60);
    // The widget is created as a child of the group given, which therefore deletes it.
    EXPECT_EQ(widgets::namedWidget(g, "pnlTotales")->parentWidget(), g);
}

} // namespace
