#pragma once
// A date editor ("dd/MM/yyyy" with a calendar pop-up) that, when allowed, can be left empty: the
// editor's minimum date stands for no date and shows blank; Delete or Backspace over the whole
// text empties it.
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

private:
    bool allowEmpty_ = false;
};

} // namespace widgets
