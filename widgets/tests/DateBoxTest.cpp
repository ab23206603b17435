// The date box: empty only where allowed, emptied by the keyboard over its whole text, and what
// a bound record stores for it.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCalendarWidget>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

#include "db/RecordSet.h"
#include "widgets/DateBox.h"
#include "widgets/FieldBinder.h"
#include "base/Reloj.h"

using widgets::DateBox;

TEST(DateBox, VaciaSoloSiSePermite)
{
    DateBox d(QDate(2026, 3, 2));
    EXPECT_EQ(d.displayFormat(), QStringLiteral("dd/MM/yyyy"));
    EXPECT_TRUE(d.calendarPopup());
    // Not allowed: a null date changes nothing and clearing never leaves it empty.
    d.setValue(QDate());
    EXPECT_EQ(d.value(), QDate(2026, 3, 2));
    d.clear();
    EXPECT_FALSE(d.isEmpty());
    EXPECT_TRUE(d.value().isValid());

    d.setValue(QDate(2026, 3, 2));
    d.setAllowEmpty(true);
    EXPECT_EQ(d.value(), QDate(2026, 3, 2));
    // The spy starts after the permission is given, so the single signal expected below comes from
    // the null date alone.
    QSignalSpy cambios(&d, &DateBox::valueChanged);
    d.setValue(QDate());
    EXPECT_TRUE(d.isEmpty());
    EXPECT_FALSE(d.value().isValid());
    // Trimmed because an empty box may still show a blank as its text.
    EXPECT_EQ(d.text().trimmed(), QString());
    ASSERT_EQ(cambios.size(), 1);
    EXPECT_FALSE(cambios.at(0).at(0).toDate().isValid());
    d.setValue(QDate(2026, 12, 31));
    EXPECT_EQ(d.value(), QDate(2026, 12, 31));
    EXPECT_EQ(d.text(), QStringLiteral("31/12/2026"));

    // Taking the permission back gives a date again.
    d.setValue(QDate());
    d.setAllowEmpty(false);
    EXPECT_FALSE(d.isEmpty());
    // The date that fills the box is today's by the program's clock, not the 31/12/2026 it held
    // before it was emptied.
    EXPECT_EQ(d.value(), reloj::hoy());
}

TEST(DateBox, SuprimirSobreTodoElTextoLaVacia)
{
    // One key press per case: whether the whole text is selected first, and whether the box must
    // end up empty.
    struct Caso {
        Qt::Key tecla;
        bool todo;
        bool vacia;
    } casos[] = {{Qt::Key_Delete, true, true}, {Qt::Key_Backspace, true, true}, {Qt::Key_Delete, false, false}};
    for (const Caso& c : casos) {
        DateBox d(QDate(2026, 5, 10));
        d.setAllowEmpty(true);
        d.show();
        d.setFocus();
        // Selects only the day, the \"10\" of 10/05/2026, in the line edit inside the box;
        // deleting part of the text must not empty it.
        if (c.todo) d.selectAll();
        else d.findChild<QLineEdit*>()->setSelection(0, 2);
        QTest::keyClick(&d, c.tecla);
        EXPECT_EQ(d.isEmpty(), c.vacia) << c.tecla << " " << c.todo;
    }
    // Without the permission the keys only edit the text.
    DateBox d(QDate(2026, 5, 10));
    d.show();
    d.setFocus();
    d.selectAll();
    QTest::keyClick(&d, Qt::Key_Delete);
    EXPECT_FALSE(d.isEmpty());
}

TEST(DateBox, EnlazadaGuardaNuloCuandoEstaVacia)
{
    // The record lives in memory: the field is declared before opening, and the appended row is
    // the one the binder loads from and stores to.
    db::RecordSet r;
    r.addField({QStringLiteral("FECHA"), db::FieldType::Date});
    r.setCachedUpdates(true);
    r.openEmpty();
    r.append();
    r.setValue(QStringLiteral("FECHA"), QDate(2026, 1, 5));
    DateBox d;
    d.setAllowEmpty(true);
    widgets::FieldBinder campos(&r);
    campos.bind(&d, QStringLiteral("FECHA"));
    campos.load();
    EXPECT_EQ(d.value(), QDate(2026, 1, 5));
    // Clearing changes the box only; the field becomes null when the binder stores it.
    d.clear();
    campos.store();
    EXPECT_TRUE(r.isNull(QStringLiteral("FECHA")));
    r.setValue(QStringLiteral("FECHA"), QVariant());
    campos.load();
    EXPECT_TRUE(d.isEmpty());
}

TEST(DateBox, ElCalendarioDeUnaCajaVaciaAbreEnElMesActual)
{
    DateBox d;
    d.setAllowEmpty(true);
    d.setValue(QDate());
    d.resize(120, 24);
    d.show();
    // The click lands 6 pixels from the right edge, at half height, where the drop-down arrow is:
    // (114, 12) in a box of 120 by 24.
    QTest::mouseClick(&d, Qt::LeftButton, {}, QPoint(d.width() - 6, d.height() / 2));
    ASSERT_NE(d.calendarWidget(), nullptr);
    EXPECT_EQ(d.calendarWidget()->yearShown(), reloj::hoy().year());
    EXPECT_EQ(d.calendarWidget()->monthShown(), reloj::hoy().month());
    // Opening the calendar only shows a month; no date is chosen until the user picks one.
    EXPECT_TRUE(d.isEmpty());
}

// A date typed as a clerk types it, into an empty box or over a whole one, is the box's date once
// the box is left; the separators may be typed or left out.
TEST(DateBox, UnaFechaTecleadaQuedaAlSalir)
{
    struct Caso {
        bool vacia;
        const char* tecleado;
        QDate esperada;
    } casos[] = {
        {true, "15/03/2026", QDate(2026, 3, 15)},  {true, "15032026", QDate(2026, 3, 15)},
        {true, "01/12/2025", QDate(2025, 12, 1)},  {false, "15/03/2026", QDate(2026, 3, 15)},
        {false, "07082024", QDate(2024, 8, 7)},
    };
    for (const Caso& c : casos) {
        QWidget ventana;
        auto* d = new DateBox(QDate(2026, 5, 10), &ventana);
        // A second widget gives the focus somewhere to go, since the typed text is judged when the
        // box loses it.
        auto* otro = new QLineEdit(&ventana);
        otro->move(0, 40);
        d->setAllowEmpty(true);
        if (c.vacia) d->setValue(QDate());
        ventana.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&ventana));
        d->setFocus();
        d->selectAll();
        QTest::keyClicks(d, QString::fromLatin1(c.tecleado));
        QTest::keyClick(d, Qt::Key_Tab);
        // Tab may only move from one section of the date to the next, so the focus is also moved
        // outright to make sure the box is left.
        otro->setFocus();
        EXPECT_EQ(d->value(), c.esperada) << c.tecleado << (c.vacia ? " vacía" : "") << " -> " << d->text().toStdString();
    }
}

TEST(DateBox, LeeLasFormasDeTeclearUnaFecha)
{
    // A fixed today makes the short forms independent of the clock. Missing parts come from it:
    // \"15\" gives 15/12/2026 and \"1503\" gives 15/03/2026, in the same year although that day
    // has already passed.
    const QDate hoy(2026, 12, 19);
    struct Caso {
        const char* texto;
        QDate fecha;
    } casos[] = {
        {"15/03/2026", QDate(2026, 3, 15)}, {"15/3/26", QDate(2026, 3, 15)}, {"15-3-2026", QDate(2026, 3, 15)},
        {"15.03.2026", QDate(2026, 3, 15)}, {"15032026", QDate(2026, 3, 15)}, {"150326", QDate(2026, 3, 15)},
        {"1503", QDate(2026, 3, 15)},       {"15/3", QDate(2026, 3, 15)},     {"15", QDate(2026, 12, 15)},
        {"31/02/2026", QDate()},            {"", QDate()},                    {"1/", QDate()},
        {"123", QDate()},                   {"15/03/202", QDate()},           {"15/3/2026/1", QDate()},
    };
    // The texts expected to give a null date are an impossible day (31/02), an empty text, a
    // missing month (\"1/\"), three digits in a row, a three-digit year and a fourth part. Two
    // null dates compare equal, so one check serves both outcomes.
    for (const Caso& c : casos) EXPECT_EQ(DateBox::parseTyped(QString::fromLatin1(c.texto), hoy), c.fecha) << c.texto;
}

// Escape while typing gives back the date the box had; a date that does not exist is not taken.
TEST(DateBox, EscapeOUnaFechaImposibleDejanLaAnterior)
{
    // Neither text is a date: the first reads as 31 February 2026 and the second as day 99.
    for (const char* tecleado : {"31022026", "99"}) {
        QWidget ventana;
        auto* d = new DateBox(QDate(2026, 5, 10), &ventana);
        auto* otro = new QLineEdit(&ventana);
        otro->move(0, 40);
        ventana.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&ventana));
        // Focus changes reach the widgets only in the active window, and this test depends on the
        // box losing the focus.
        QApplication::setActiveWindow(&ventana);
        d->setFocus();
        d->selectAll();
        QTest::keyClicks(d, QString::fromLatin1(tecleado));
        otro->setFocus();
        EXPECT_EQ(d->value(), QDate(2026, 5, 10)) << tecleado;
        // The text must go back too, so that the box does not show something other than its value.
        EXPECT_EQ(d->text(), QStringLiteral("10/05/2026"));
    }
    DateBox d(QDate(2026, 5, 10));
    d.show();
    d.setFocus();
    d.selectAll();
    // \"0101\" could be read as 1 January, so here it is Escape, and not an impossible date, that
    // brings the old one back.
    QTest::keyClicks(&d, QStringLiteral("0101"));
    QTest::keyClick(&d, Qt::Key_Escape);
    EXPECT_EQ(d.text(), QStringLiteral("10/05/2026"));
    // Return after Escape must find nothing of the discarded typing left to accept.
    QTest::keyClick(&d, Qt::Key_Return);
    EXPECT_EQ(d.value(), QDate(2026, 5, 10));
}
