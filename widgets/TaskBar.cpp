/*
 * Keeps one button per activated child window of a QMdiArea, lined up in a bar that shares its
 * width among them. The area's subWindowActivated signal drives it: the first activation of a
 * window adds its button, and each one presses the matching button and releases the others. A
 * button filters the events of its window to follow the title, and leaves the bar when the window
 * is destroyed. Bar and buttons hold plain pointers to each other, so whichever goes first must
 * cut the link: ButtonGone takes a button off the list, and the bar's destructor clears bar_ in
 * those left.
 */
#include "widgets/TaskBar.h"

#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPolygon>
#include <stdexcept>

namespace widgets {

// ---- marker ----

TdsMarker::TdsMarker(QWidget* parent)
    : QWidget(parent, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus)
{
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    resize(10, 10);
    // A hidden widget gets its resizeEvent only when shown, so the first mask is built here.
    reshape();
}

void TdsMarker::SetDirection(Direccion d)
{
    direccion_ = d;
    reshape();
}

void TdsMarker::SetColor(const QColor& c)
{
    color_ = c;
    update();
}

void TdsMarker::resizeEvent(QResizeEvent*) { reshape(); }

void TdsMarker::reshape()
{
    // The triangle's base is the side opposite the direction, its tip the middle of the other.
    const int w = width(), h = height();
    QPolygon p;
    switch (direccion_) {
    case Direccion::tdDown: p << QPoint(0, 0) << QPoint(w, 0) << QPoint(w / 2, h); break;
    case Direccion::tdUp: p << QPoint(0, h) << QPoint(w, h) << QPoint(w / 2, 0); break;
    case Direccion::tdLeft: p << QPoint(w, 0) << QPoint(w, h) << QPoint(0, h / 2); break;
    case Direccion::tdRight: p << QPoint(0, 0) << QPoint(0, h) << QPoint(w, h / 2); break;
    }
    // The mask alone gives the triangle its shape; paintEvent just fills the whole rectangle.
    setMask(QRegion(p));
    update();
}

void TdsMarker::paintEvent(QPaintEvent*)
{
    QPainter(this).fillRect(rect(), color_);
}

// ---- button ----

namespace {
// Runs in the button's initializer list, so a null window throws before the constructor body uses
// it.
QMdiSubWindow* requireWindow(QMdiSubWindow* w)
{
    if (!w) throw std::invalid_argument("Owner must be form.");
    return w;
}
} // namespace

TTaskBarButton::TTaskBarButton(QMdiSubWindow* window, TdsTaskBar* bar)
    : QToolButton(bar), window_(requireWindow(window)), bar_(bar)
{
    setAutoRaise(true);
    setCheckable(true);
    setFocusPolicy(Qt::NoFocus);
    setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    setIconSize(QSize(16, 16));
    setToolTip(window->toolTip());
    setStyleSheet(QStringLiteral("QToolButton { text-align: left; padding-left: %1px; }").arg(kMargin));
    // The window's icon (the application's when it has none), as a 16 x 16 picture.
    QIcon icono = window->windowIcon();
    if (icono.isNull()) icono = QApplication::windowIcon();
    if (!icono.isNull()) setIcon(QIcon(icono.pixmap(16, 16).scaled(16, 16, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
    fullText_ = caption();
    window->installEventFilter(this);
    if (window->widget()) window->widget()->installEventFilter(this);
    // The button lives as long as its window; it leaves the bar at once and is deleted once
    // any handler of its own (a system menu it opened) has returned.
    connect(window, &QObject::destroyed, this, [this] {
        // Leaving the bar first and then clearing bar_ keeps the destructor, which runs later,
        // from reporting the button a second time.
        if (bar_) bar_->ButtonGone(this);
        bar_ = nullptr;
        hide();
        deleteLater();
    });
}

TTaskBarButton::~TTaskBarButton()
{
    // The marker has no parent to delete it, and a drag may still be open when the button goes.
    delete marker_;
    if (bar_) bar_->ButtonGone(this);
}

QString TTaskBarButton::caption() const
{
    if (!window_) return QString();
    // The title of the inner widget wins; the frame's own is used when that is empty or there is
    // no widget.
    if (window_->widget() && !window_->widget()->windowTitle().isEmpty()) return window_->widget()->windowTitle();
    return window_->windowTitle();
}

QString TTaskBarButton::FittedText(const QString& full, const QFontMetrics& fm, int room)
{
    static const QString puntos = QStringLiteral("...");
    // With every character 10 pixels wide and a room of 80, "Facturas 2020" (130) loses letters
    // until "Factu..." takes exactly 80.
    if (fm.horizontalAdvance(full) <= room || room < fm.horizontalAdvance(puntos)) return full;
    QString s = full;
    while (!s.isEmpty() && fm.horizontalAdvance(s + puntos) > room) s.chop(1);
    return s + puntos;
}

void TTaskBarButton::UpdateText()
{
    const int room = width() - kMargin - 28;
    setText(FittedText(fullText_, fontMetrics(), room));
}

bool TTaskBarButton::eventFilter(QObject* watched, QEvent* e)
{
    // The event arrives after the title has changed, so caption() already reads the new one. It is
    // passed on below, as the window still needs it.
    if (e->type() == QEvent::WindowTitleChange && window_ && (watched == window_ || watched == window_->widget())) {
        fullText_ = caption();
        UpdateText();
    }
    return QToolButton::eventFilter(watched, e);
}

void TTaskBarButton::Click()
{
    QMdiSubWindow* w = window_;
    if (!w) return;
    if (!bar_) return;
    QMdiArea* area = bar_->Area();
    // On the active window a click notes its state or, when it is minimised, puts the noted state
    // back. A window maximised at such a click and minimised later thus returns maximised; with
    // nothing noted it returns to normal.
    if (area && area->activeSubWindow() == w) {
        // Never minimises: a click only restores a minimised active window.
        if (w->isMinimized()) w->setWindowState(oldWindowState_);
        else oldWindowState_ = w->windowState() & ~Qt::WindowActive;
        return;
    }
    QWidget* frame = area ? area->window() : nullptr;
    // Painting of the whole top-level window stops during the switch, to avoid showing the steps
    // between. Unlock turns it on again however the function is left.
    if (frame) frame->setUpdatesEnabled(false);
    struct Unlock { QWidget* f; ~Unlock() { if (f) f->setUpdatesEnabled(true); } } unlock{frame};
    // Activation comes back through ActiveChanged, which sets the pressed state; nextCheckState is
    // empty, so a click never toggles the button by itself.
    if (area) area->setActiveSubWindow(w);
    w->setFocus();
    w->raise();
    if (w->isMinimized()) w->setWindowState(oldWindowState_);
}

void TTaskBarButton::SystemMenu(const QPoint& global)
{
    if (!window_ || !window_->systemMenu()) return;
    // The chosen command runs on the window (Close closes it and ends this button).
    window_->systemMenu()->exec(global);
}

void TTaskBarButton::mousePressEvent(QMouseEvent* e)
{
    // The base class does not see this press, so the button does not go down and no click can come
    // of it.
    if (e->button() == Qt::LeftButton && (e->modifiers() & Qt::ControlModifier)) {
        dragging_ = true;
        dropped_ = false;
        delete marker_;
        marker_ = new TdsMarker;
        marker_->SetColor(Qt::black);
        // Centres the marker on the button's left edge, just above it: for a corner at (200, 700)
        // the 10 x 10 marker goes to (195, 690) and its tip touches the corner.
        marker_->move(mapToGlobal(QPoint(0, 0)) - QPoint(marker_->width() / 2, marker_->height()));
        marker_->show();
        e->accept();
        return;
    }
    QToolButton::mousePressEvent(e);
}

void TTaskBarButton::mouseMoveEvent(QMouseEvent* e)
{
    if (dragging_ && bar_) {
        // The pressed button keeps receiving the moves outside its own area, hence the mapping to
        // bar coordinates. Where no button lies under the mouse the marker stays at the last
        // target.
        if (TTaskBarButton* target = bar_->ButtonAt(mapTo(bar_, e->position().toPoint())); target && marker_)
            marker_->move(target->mapToGlobal(QPoint(0, 0)) - QPoint(marker_->width() / 2, marker_->height()));
        e->accept();
        return;
    }
    QToolButton::mouseMoveEvent(e);
}

void TTaskBarButton::mouseReleaseEvent(QMouseEvent* e)
{
    if (dragging_) {
        // The end of a drag: the drop, and the click that follows does nothing.
        dragging_ = false;
        delete marker_;
        marker_ = nullptr;
        if (e->button() == Qt::LeftButton && bar_) {
            TTaskBarButton* target = bar_->ButtonAt(mapTo(bar_, e->position().toPoint()));
            if (target && target != this) bar_->MoveButton(this, target);
        }
        setDown(false);
        e->accept();
        return;
    }
    if (e->button() == Qt::RightButton && e->modifiers() == Qt::NoModifier) {
        e->accept();
        SystemMenu(e->globalPosition().toPoint());
        return;
    }
    // Worked out before the base class handles the release, since that resets isDown().
    const bool clic = e->button() == Qt::LeftButton && isDown() && rect().contains(e->position().toPoint());
    QToolButton::mouseReleaseEvent(e);
    if (clic) Click();
}

// ---- bar ----

TdsTaskBar::TdsTaskBar(QMdiArea* area, QWidget* parent) : QWidget(parent), area_(area)
{
    setObjectName(QStringLiteral("dsTaskBar"));
    setFixedHeight(kHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // A button for each child the first time it becomes active.
    connect(area_, &QMdiArea::subWindowActivated, this, &TdsTaskBar::ActiveChanged);
}

TdsTaskBar::~TdsTaskBar()
{
    destroying_ = true;
    // The buttons are children, deleted by the QWidget destructor once buttons_ is gone; without
    // this they would call ButtonGone on a half-destroyed bar.
    for (TTaskBarButton* b : buttons_) b->bar_ = nullptr;
}

TTaskBarButton* TdsTaskBar::ButtonOf(const QMdiSubWindow* window) const
{
    for (TTaskBarButton* b : buttons_)
        if (b->Window() == window) return b;
    return nullptr;
}

TTaskBarButton* TdsTaskBar::AddButton(QMdiSubWindow* window)
{
    auto* b = new TTaskBarButton(window, this);
    for (TTaskBarButton* o : buttons_) o->setChecked(false);
    b->setChecked(true);
    buttons_.append(b);
    // Must come before Relayout, which passes over hidden buttons, and a new child starts hidden.
    b->show();
    Relayout();
    emit ButtonsChanged();
    return b;
}

// A null window means none is active: no button is added and all are released.
void TdsTaskBar::ActiveChanged(QMdiSubWindow* window)
{
    if (window && !ButtonOf(window)) AddButton(window);
    for (TTaskBarButton* b : buttons_) {
        const bool activo = b->Window() == window;
        b->setChecked(activo);
        if (activo) b->UpdateText();
    }
}

void TdsTaskBar::ButtonGone(TTaskBarButton* b)
{
    // Only the pointer's value is used, as the button may already be in its destructor; it is off
    // the list before Relayout walks it.
    buttons_.removeAll(b);
    if (destroying_) return;
    Relayout();
    emit ButtonsChanged();
}

void TdsTaskBar::MoveButton(TTaskBarButton* dragged, TTaskBarButton* target)
{
    const int from = buttons_.indexOf(dragged);
    const int to = buttons_.indexOf(target);
    if (from < 0 || to < 0 || from == to) return;
    // In A B C D, dropping A on C gives B C A D, and dropping D on B gives A D B C.
    buttons_.move(from, to);
    Relayout();
    emit ButtonsChanged();
}

TTaskBarButton* TdsTaskBar::ButtonAt(const QPoint& barPos) const
{
    for (TTaskBarButton* b : buttons_)
        if (b->isVisible() && b->geometry().contains(barPos)) return b;
    return nullptr;
}

void TdsTaskBar::Relayout()
{
    int n = 0;
    // isVisibleTo also counts buttons while the bar itself is not yet shown, so the layout is
    // ready beforehand.
    for (TTaskBarButton* b : buttons_) n += b->isVisibleTo(this) ? 1 : 0;
    if (n == 0) return;
    // A bar of 600 pixels gives 3 buttons the full 150 each, but 8 buttons 75 each.
    const int ancho = qMin(kButtonWidth, width() / n);
    int x = 0;
    for (TTaskBarButton* b : buttons_) {
        if (!b->isVisibleTo(this)) continue;
        const bool cambia = b->width() != ancho;
        b->setGeometry(x, 0, ancho, height());
        // The text is fitted again only when the width changed, or when a new button has no text
        // yet.
        if (cambia || b->text().isEmpty()) b->UpdateText();
        x += ancho;
    }
}

void TdsTaskBar::resizeEvent(QResizeEvent*) { Relayout(); }

} // namespace widgets
