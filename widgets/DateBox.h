#pragma once
// A date editor ("dd/MM/yyyy" with a calendar pop-up) that, when allowed, can be left empty: the
// editor's minimum date stands for no date and shows blank; Delete or Backspace over the whole
// text empties it. A date typed into an empty box or over its whole text is taken as typed
// ("15/03/2026", "15/3/26", "15032026", "15/3", "15") when the box is left or Enter is pressed.
#include <QDateEdit>

namespace widgets {

class DateBox : public QDateEdit {
    Q_OBJECT
public:
    explicit DateBox(QWidget* parent = nullptr);
    explicit DateBox(const QDate& date, QWidget* parent = nullptr);

    // Lets the box be empty (its minimum becomes the empty date, 01/01/1900).
    void setAllowEmpty(bool allow);
    bool allowsEmpty() const { return allowEmpty_; }
    bool isEmpty() const { return allowEmpty_ && date() == minimumDate(); }
    // Reads a typed date: day, month and year in that order, with '/', '-' or '.' between them
    // or as plain digits; a missing month or year is today's, two-digit years are 20yy.
    static QDate parseTyped(const QString& text, const QDate& today);

    // The date shown; null when empty.
    QDate value() const { return isEmpty() ? QDate() : date(); }
    // A null or invalid date empties the box when allowed (else it is ignored).
    void setValue(const QDate& date);
    // Empties the box when allowed; otherwise as the base editor.
    void clear() override;

signals:
    // The date or its emptiness changed (null when empty).
    void valueChanged(const QDate& value);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    // Ends free typing: the typed date when it reads as one, else the value before typing.
    void commitTyped();
    void calendarOnToday();
    // The minimum date shown as the special text (how a window marks "no date").
    bool showsBlank() const;
    QString shownText() const;

    bool allowEmpty_ = false;
    bool typing_ = false;
    QString typed_;
};

} // namespace widgets
