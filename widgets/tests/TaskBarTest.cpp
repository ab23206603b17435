// The MDI task bar over a real work area, driven with the mouse.
#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include "widgets/TaskBar.h"

using widgets::TdsTaskBar;
using widgets::TTaskBarButton;

namespace {

// Puts the work area over the bar in a frame with no margins or spacing, so the bar is exactly as
// wide as the frame. The tests give button widths and positions in pixels worked out from those
// 955, and SetUp stops a test whose bar has another width.
class TaskBarTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto* l = new QVBoxLayout(&frame);
        l->setContentsMargins(0, 0, 0, 0);
        l->setSpacing(0);
        area = new QMdiArea(&frame);
        bar = new TdsTaskBar(area, &frame);
        l->addWidget(area);
        l->addWidget(bar);
        frame.resize(955, 600);
        frame.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
        ASSERT_EQ(bar->width(), 955);
    }

    // Opens a window as the program's user would find it: active, and deleted when closed. The
    // area owns the returned window, so the pointer is good only until it is closed and its
    // deletion has run.
    QMdiSubWindow* open(const QString& caption)
    {
        auto* w = new QWidget;
        w->setWindowTitle(caption);
        QMdiSubWindow* sub = area->addSubWindow(w);
        sub->setAttribute(Qt::WA_DeleteOnClose);
        sub->show();
        area->setActiveSubWindow(sub);
        return sub;
    }

    // Lists the windows in the order of their buttons, so that a test compares windows and not
    // captions.
    QList<QMdiSubWindow*> order() const
    {
        QList<QMdiSubWindow*> out;
        for (int i = 0; i < bar->ButtonCount(); ++i) out.append(bar->Buttons(i)->Window());
        return out;
    }

    QList<int> lefts() const
    {
        QList<int> out;
        for (int i = 0; i < bar->ButtonCount(); ++i) out.append(bar->Buttons(i)->x());
        return out;
    }

    // Ctrl+drag of one button onto another with the mouse.
    void drag(TTaskBarButton* from, TTaskBarButton* to)
    {
        // The press starts at a fixed point of the dragged button, with Ctrl held, which is what
        // makes it a reordering.
        QTest::mousePress(from, Qt::LeftButton, Qt::ControlModifier, QPoint(10, 10));
        // Mouse events go to the button that was pressed, so the centre of the target is expressed
        // in that button's coordinates; it may well lie outside it or be negative.
        const QPoint over = from->mapFrom(bar, to->geometry().center());
        // Built by hand to carry the left button as held: for a move, Qt expects NoButton as the
        // button that changed and the held ones in the next argument.
        QMouseEvent move(QEvent::MouseMove, over, from->mapToGlobal(over), Qt::NoButton, Qt::LeftButton, Qt::ControlModifier);
        QApplication::sendEvent(from, &move);
        QTest::mouseRelease(from, Qt::LeftButton, Qt::ControlModifier, over);
    }

    // Parent of the area and the bar, which are deleted with it, as are the windows still open.
    QWidget frame;
    QMdiArea* area = nullptr;
    TdsTaskBar* bar = nullptr;
};

} // namespace

TEST_F(TaskBarTest, EachNewWindowGetsAPressedButtonOnTheRight)
{
    QMdiSubWindow* a = open(QStringLiteral("Clientes"));
    QMdiSubWindow* b = open(QStringLiteral("Transportistas"));
    ASSERT_EQ(order(), (QList<QMdiSubWindow*>{a, b}));
    EXPECT_FALSE(bar->Buttons(0)->isChecked());
    EXPECT_TRUE(bar->Buttons(1)->isChecked());
    EXPECT_GT(bar->Buttons(1)->x(), bar->Buttons(0)->x());
    EXPECT_EQ(bar->Buttons(1)->text(), QStringLiteral("Transportistas"));
    // Activating the first window by other means presses its button.
    area->setActiveSubWindow(a);
    EXPECT_TRUE(bar->Buttons(0)->isChecked());
    EXPECT_FALSE(bar->Buttons(1)->isChecked());
}

TEST_F(TaskBarTest, ButtonsShareTheBarUpTo150PixelsAndWidenWhenOneCloses)
{
    struct Case { int windows; int width; };
    // The width is the bar's share, capped at 150: 955 / 3 is 318 and becomes 150, while 955 / 10
    // gives 95 with the remainder dropped. The second case adds seven windows to the three already
    // open.
    for (const Case c : {Case{3, 150}, Case{10, 95}}) {
        while (bar->ButtonCount() < c.windows) open(QStringLiteral("Ventana %1").arg(bar->ButtonCount() + 1));
        for (int i = 0; i < bar->ButtonCount(); ++i) EXPECT_EQ(bar->Buttons(i)->width(), c.width) << c.windows;
        // The last button starts where the others end, for instance 9 * 95 = 855, which leaves no
        // room for gaps between them.
        EXPECT_EQ(lefts().last(), (c.windows - 1) * c.width);
    }
    // Down to 6 windows: each widens to 150 again, with no gaps.
    for (int i = 0; i < 4; ++i) area->subWindowList().first()->close();
    // Closing a window only schedules its deletion, and no event loop runs here to carry it out,
    // so the scheduled deletions are sent by hand. The six windows left would get 955 / 6 = 159
    // each, which is capped at 150.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_EQ(bar->ButtonCount(), 6);
    EXPECT_EQ(lefts(), (QList<int>{0, 150, 300, 450, 600, 750}));
    for (int i = 0; i < 6; ++i) EXPECT_EQ(bar->Buttons(i)->width(), 150);
}

TEST_F(TaskBarTest, CaptionFollowsTheWindowAndIsCutWithDots)
{
    QMdiSubWindow* a = open(QStringLiteral("Clientes"));
    TTaskBarButton* b = bar->Buttons(0);
    // The title is changed on the inner widget, not on the subwindow, and still has to reach the
    // button.
    a->widget()->setWindowTitle(QStringLiteral("Facturas"));
    EXPECT_EQ(b->text(), QStringLiteral("Facturas"));
    const QString larga = QStringLiteral("Estado de facturación de todos los clientes de la empresa");
    a->widget()->setWindowTitle(larga);
    EXPECT_EQ(b->FullText(), larga);
    // Must be an ASSERT, because the checks below take the last three characters to be the dots.
    ASSERT_TRUE(b->text().endsWith(QStringLiteral("...")));
    EXPECT_TRUE(larga.startsWith(b->text().chopped(3)));
    // The space for text as the button reckons it. The checks below are exact to one character, so
    // this sum has to follow any change in the button's own.
    const int room = b->width() - TTaskBarButton::kMargin - 28;
    EXPECT_LE(b->fontMetrics().horizontalAdvance(b->text()), room);
    // Rebuilds the caption with one more character: a cut "Tra..." has 6 characters, so left(4)
    // gives "Tran" before the dots. That one must be too wide, or the button cut too early.
    EXPECT_GT(b->fontMetrics().horizontalAdvance(larga.left(b->text().size() - 2) + QStringLiteral("...")), room)
        << "one more character would still have fitted";
}

TEST(TaskBarText, FittedTextCases)
{
    // The widths are measured with the running font instead of being written as numbers, so the
    // limits stay exact on any machine.
    const QFontMetrics fm(QApplication::font());
    const int puntos = fm.horizontalAdvance(QStringLiteral("..."));
    const QString t = QStringLiteral("Transportistas");
    struct Case { int room; QString expected; };
    const Case cases[] = {
        {fm.horizontalAdvance(t), t},                       // fits exactly
        {puntos - 1, t},                                    // narrower than "...": whole caption
        {puntos, QStringLiteral("...")},                    // only the dots fit
        {fm.horizontalAdvance(QStringLiteral("Tra...")), QStringLiteral("Tra...")},
    };
    for (const Case& c : cases) EXPECT_EQ(TTaskBarButton::FittedText(t, fm, c.room), c.expected) << c.room;
}

TEST_F(TaskBarTest, ClickingBringsForwardAndNeverMinimises)
{
    QMdiSubWindow* a = open(QStringLiteral("Clientes"));
    QMdiSubWindow* b = open(QStringLiteral("Transportistas"));
    ASSERT_EQ(area->activeSubWindow(), b);
    QTest::mouseClick(bar->Buttons(0), Qt::LeftButton);
    EXPECT_EQ(area->activeSubWindow(), a);
    EXPECT_TRUE(bar->Buttons(0)->isChecked());
    // The active window's button changes nothing.
    const QRect antes = a->geometry();
    QTest::mouseClick(bar->Buttons(0), Qt::LeftButton);
    EXPECT_EQ(area->activeSubWindow(), a);
    EXPECT_FALSE(a->isMinimized());
    EXPECT_EQ(a->geometry(), antes);
    // A plain checkable button would be released by a second click, leaving the active window
    // without a pressed button.
    EXPECT_TRUE(bar->Buttons(0)->isChecked()) << "a click does not release the active window's button";
    // Maximised, then minimised: the click gives back the maximised state.
    a->showMaximized();
    QTest::mouseClick(bar->Buttons(0), Qt::LeftButton);
    a->showMinimized();
    // Makes the minimised window the active one, so the click meets a window that is both active
    // and minimised. It must still bring it back, and maximised rather than at its normal size.
    area->setActiveSubWindow(a);
    QTest::mouseClick(bar->Buttons(0), Qt::LeftButton);
    EXPECT_FALSE(a->isMinimized());
    EXPECT_TRUE(a->isMaximized());
}

TEST_F(TaskBarTest, CtrlDragReordersAndAPlainClickAfterwardsStillWorks)
{
    QMdiSubWindow* a = open(QStringLiteral("A"));
    QMdiSubWindow* b = open(QStringLiteral("B"));
    QMdiSubWindow* c = open(QStringLiteral("C"));
    // The dragged button is inserted at the target and the rest move along. A swap of the two
    // would give C, B, A instead of C, A, B.
    drag(bar->Buttons(2), bar->Buttons(0));
    EXPECT_EQ(order(), (QList<QMdiSubWindow*>{c, a, b})) << "the last dropped on the first goes first";
    EXPECT_EQ(lefts(), (QList<int>{0, 150, 300}));
    // Dropping to the right places the button after the target: C, A, B becomes A, B, C, where a
    // swap would give B, A, C.
    drag(bar->Buttons(0), bar->Buttons(2));
    EXPECT_EQ(order(), (QList<QMdiSubWindow*>{a, b, c})) << "the first dropped on the last goes last";
    EXPECT_EQ(area->activeSubWindow(), c) << "the drag's own click activates nothing";
    // A drag without Ctrl moves nothing.
    QTest::mousePress(bar->Buttons(0), Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    QTest::mouseRelease(bar->Buttons(0), Qt::LeftButton, Qt::NoModifier, bar->Buttons(0)->mapFrom(bar, bar->Buttons(2)->geometry().center()));
    EXPECT_EQ(order(), (QList<QMdiSubWindow*>{a, b, c}));
}

TEST_F(TaskBarTest, CloseFromTheSystemMenuClosesThatWindow)
{
    // A QPointer turns null when its window is deleted, so the test can tell a window that is gone
    // from one merely hidden.
    QPointer<QMdiSubWindow> a = open(QStringLiteral("Clientes"));
    open(QStringLiteral("Transportistas"));
    bool seen = false;
    // The right click below does not return while the menu is open, so the code that works the
    // menu is queued beforehand and runs from the menu's own event loop.
    QTimer::singleShot(100, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        // Leaves seen false, and the ASSERT after the click reports that no menu opened.
        if (!menu) return;
        seen = true;
        // The last action is the fallback. The loop prefers one with the Ctrl+W shortcut or the
        // text "Cerrar" or "Close", compared without the & that marks the access key, so the menu
        // may be in Spanish or English.
        QAction* cerrar = menu->actions().isEmpty() ? nullptr : menu->actions().last();
        for (QAction* x : menu->actions())
            if (x->shortcut() == QKeySequence(Qt::CTRL | Qt::Key_W) || x->text().remove('&').contains(QStringLiteral("Cerrar"))
                || x->text().remove('&') == QStringLiteral("Close"))
                cerrar = x;
        menu->setActiveAction(cerrar);
        QTest::keyClick(menu, Qt::Key_Return);
    });
    QTest::mouseClick(bar->Buttons(0), Qt::RightButton, Qt::NoModifier, QPoint(10, 10));
    // The close has only scheduled the deletion; until it runs, the QPointer would not be null.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(seen) << "no system menu opened";
    EXPECT_TRUE(a.isNull());
    ASSERT_EQ(bar->ButtonCount(), 1);
    EXPECT_EQ(bar->Buttons(0)->FullText(), QStringLiteral("Transportistas"));
}

TEST(TaskBarMarker, PointsTheWayItIsTold)
{
    widgets::TdsMarker m;
    m.resize(10, 10);
    m.SetColor(Qt::black);
    struct Case { widgets::TdsMarker::Direccion d; QPoint inside; QPoint outside; };
    using D = widgets::TdsMarker::Direccion;
    // Each case has one point at the middle of the marker's wide side and one in a corner beside
    // its tip. Pointing down, the wide side is at the top, so (5, 1) is in the mask and (1, 8) is
    // not. The coordinates assume the 10 by 10 size set above.
    const Case cases[] = {
        {D::tdDown, QPoint(5, 1), QPoint(1, 8)},
        {D::tdUp, QPoint(5, 8), QPoint(1, 1)},
        {D::tdLeft, QPoint(8, 5), QPoint(1, 1)},
        {D::tdRight, QPoint(1, 5), QPoint(8, 1)},
    };
    for (const Case& c : cases) {
        // The same marker takes all four directions in turn, so its mask has to be made anew at
        // each change.
        m.SetDirection(c.d);
        EXPECT_TRUE(m.mask().contains(c.inside)) << static_cast<int>(c.d);
        EXPECT_FALSE(m.mask().contains(c.outside)) << static_cast<int>(c.d);
    }
}

TEST(TaskBarButton, RefusesAnOwnerThatIsNoWindow)
{
    QMdiArea area;
    TdsTaskBar bar(&area);
    try {
        // The constructor throws, so no button ever exists and the bar is left with nothing to
        // release; the FAIL is reached only if it did not throw.
        TTaskBarButton b(nullptr, &bar);
        FAIL() << "a button without a window was made";
    } catch (const std::invalid_argument& e) {
        // The text is compared character by character, so rewording the message in the button
        // breaks this check.
        EXPECT_STREQ(e.what(), "Owner must be form.");
    }
}
