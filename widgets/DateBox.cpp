#include "widgets/DateBox.h"

#include <QCalendarWidget>
#include <QKeyEvent>
#include <QLineEdit>
#include "base/Reloj.h"

namespace widgets {

namespace {
const QDate kSinFecha(1900, 1, 1);
}

DateBox::DateBox(QWidget* parent) : DateBox(reloj::hoy(), parent) {}

DateBox::DateBox(const QDate& date, QWidget* parent) : QDateEdit(date, parent)
{
    setCalendarPopup(true);
    setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
    connect(this, &QDateEdit::dateChanged, this, [this] { emit valueChanged(value()); });
}

void DateBox::setAllowEmpty(bool allow)
{
    if (allow == allowEmpty_) return;
    const QDate actual = value();
    allowEmpty_ = allow;
    if (allow) {
        setMinimumDate(kSinFecha);
        setSpecialValueText(QStringLiteral(" "));
    } else {
        setSpecialValueText(QString());
        clearMinimumDate();
        if (!actual.isValid()) setDate(reloj::hoy());
    }
}

void DateBox::setValue(const QDate& d)
{
    if (d.isValid()) setDate(d);
    else if (allowEmpty_) setDate(minimumDate());
}

void DateBox::clear()
{
    if (allowEmpty_) setDate(minimumDate());
    else QDateEdit::clear();
}

void DateBox::keyPressEvent(QKeyEvent* event)
{
    if (allowEmpty_ && (event->key() == Qt::Key_Delete || event->key() == Qt::Key_Backspace)) {
        const QLineEdit* texto = lineEdit();
        if (isEmpty() || texto->selectedText() == texto->text()) {
            clear();
            event->accept();
            return;
        }
    }
    QDateEdit::keyPressEvent(event);
}

// The pop-up of an empty box opens on the current month, not on the empty date's.
void DateBox::mousePressEvent(QMouseEvent* event)
{
    QDateEdit::mousePressEvent(event);
    if (isEmpty() && calendarWidget()) {
        const QDate hoy = reloj::hoy();
        calendarWidget()->setCurrentPage(hoy.year(), hoy.month());
    }
}

} // namespace widgets
