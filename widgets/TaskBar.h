#pragma once
// The task bar of an MDI work area: one flat button per child window, pressed for the active
// one, titled with the window's caption (cut to "..." when it does not fit). A click brings the
// window forward, a right click opens its system menu, Ctrl+drag moves a button along the bar.
#include <QColor>
#include <QList>
#include <QMdiSubWindow>
#include <QPointer>
#include <QToolButton>
#include <QWidget>

class QMdiArea;

namespace widgets {

class TdsTaskBar;

// The triangle that shows where a dragged button lands.
class TdsMarker : public QWidget {
    Q_OBJECT
public:
    enum class Direccion { tdUp, tdDown, tdLeft, tdRight };
    explicit TdsMarker(QWidget* parent = nullptr);
    Direccion Direction() const { return direccion_; }
    void SetDirection(Direccion d);
    QColor Color() const { return color_; }
    void SetColor(const QColor& c);

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    void reshape();
    Direccion direccion_ = Direccion::tdDown;
    QColor color_ = Qt::yellow;
};

class TTaskBarButton : public QToolButton {
    Q_OBJECT
public:
    // Throws std::invalid_argument("Owner must be form.") without a window.
    TTaskBarButton(QMdiSubWindow* window, TdsTaskBar* bar);
    ~TTaskBarButton() override;

    QMdiSubWindow* Window() const { return window_; }
    QString FullText() const { return fullText_; }
    // Works the shown text out of the full caption for the current width.
    void UpdateText();
    // The caption as shown in `room` pixels: whole when it fits (or the room is narrower than
    // "..."), else cut before "..." one character at a time until it fits.
    static QString FittedText(const QString& full, const QFontMetrics& fm, int room);

    static constexpr int kMargin = 5;

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void nextCheckState() override {}
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    friend class TdsTaskBar;
    void Click();
    void SystemMenu(const QPoint& global);
    QString caption() const;

    QPointer<QMdiSubWindow> window_;
    TdsTaskBar* bar_;
    QString fullText_;
    bool dragging_ = false;
    bool dropped_ = false;
    Qt::WindowStates oldWindowState_ = Qt::WindowNoState;
    TdsMarker* marker_ = nullptr;
};

class TdsTaskBar : public QWidget {
    Q_OBJECT
public:
    static constexpr int kButtonWidth = 150;
    static constexpr int kHeight = 25;

    explicit TdsTaskBar(QMdiArea* area, QWidget* parent = nullptr);
    ~TdsTaskBar() override;

    // The button of a child window (created pressed, last on the bar).
    TTaskBarButton* AddButton(QMdiSubWindow* window);
    int ButtonCount() const { return buttons_.size(); }
    // Left to right.
    TTaskBarButton* Buttons(int index) const { return buttons_.value(index); }
    TTaskBarButton* ButtonOf(const QMdiSubWindow* window) const;
    QMdiArea* Area() const { return area_; }

    // Drop of one button on another: it takes the target's place, after the target when it lay
    // to its left, before it otherwise.
    void MoveButton(TTaskBarButton* dragged, TTaskBarButton* target);
    // The button under a point of the bar, or null.
    TTaskBarButton* ButtonAt(const QPoint& barPos) const;
    void Relayout();

    QSize sizeHint() const override { return QSize(kButtonWidth, kHeight); }

signals:
    void ButtonsChanged();

protected:
    void resizeEvent(QResizeEvent*) override;

private:
    friend class TTaskBarButton;
    void ActiveChanged(QMdiSubWindow* window);
    void ButtonGone(TTaskBarButton* b);

    QMdiArea* area_;
    QList<TTaskBarButton*> buttons_;
    bool destroying_ = false;
};

} // namespace widgets
