/*
 * Edits a date that may be empty and lets it be typed freely as well as section by section.
 * Emptiness has no storage of its own: the box holds its minimum date, which value() turns into a
 * null date. Free typing gathers keys in typed_ while typing_ is set, and the date itself stays
 * untouched until commitTyped reads the text through parseTyped. A click, a loss of focus or a key
 * that ends typing commits before the base editor handles the event.
 */
#include "widgets/DateBox.h"

#include <QCalendarWidget>
#include <QKeyEvent>
#include <QLineEdit>
#include <QRegularExpression>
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
    // Passes value() rather than the raw date, so listeners get a null date instead of the minimum
    // one.
    connect(this, &QDateEdit::dateChanged, this, [this] { emit valueChanged(value()); });
}

void DateBox::setAllowEmpty(bool allow)
{
    if (allow == allowEmpty_) return;
    // Read before allowEmpty_ changes, because value() depends on it: once the flag is off, an
    // empty box would report 01/01/1900 as a real date.
    const QDate actual = value();
    allowEmpty_ = allow;
    if (allow) {
        setMinimumDate(kSinFecha);
        // Qt takes an empty special text as none at all, so a single space is what makes the
        // minimum date look blank.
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

QDate DateBox::parseTyped(const QString& text, const QDate& today)
{
    const QString t = text.trimmed();
    if (t.isEmpty()) return {};
    QStringList parts;
    static const QRegularExpression separadores(QStringLiteral("[/.\\-]"));
    if (t.contains(separadores)) {
        parts = t.split(separadores);
    } else {
        // Plain digits: ddmmyyyy, ddmmyy, ddmm or dd.
        if (t.size() > 8 || t.size() % 2) return {};
        // "150326" gives 15, 03 and 26, "1503" gives 15 and 03. An odd number of digits was
        // refused above, as it cannot be cut into pairs.
        for (int i = 0; i < t.size() && i < 4; i += 2) parts << t.mid(i, 2);
        if (t.size() > 4) parts << t.mid(4);
    }
    if (parts.isEmpty() || parts.size() > 3) return {};
    // Day, month, year: parts not typed keep today's month and year, so "15" is the 15th of the
    // current month.
    int v[3] = {0, today.month(), today.year()};
    for (int i = 0; i < parts.size(); ++i) {
        bool ok = false;
        // Splitting keeps empty parts, so "15/" is refused here instead of being read as "15".
        if (parts[i].isEmpty() || parts[i].size() > (i == 2 ? 4 : 2)) return {};
        v[i] = parts[i].toInt(&ok);
        if (!ok) return {};
        if (i == 2 && parts[i].size() <= 2) v[i] += 2000;
        else if (i == 2 && parts[i].size() != 4) return {};
    }
    // A day that does not exist, such as 31/02, makes an invalid QDate, which commitTyped treats
    // as unreadable.
    return QDate(v[2], v[1], v[0]);
}

bool DateBox::showsBlank() const { return !specialValueText().isEmpty() && date() == minimumDate(); }

QString DateBox::shownText() const { return showsBlank() ? specialValueText() : textFromDateTime(dateTime()); }

void DateBox::commitTyped()
{
    if (!typing_) return;
    typing_ = false;
    const QDate d = parseTyped(typed_, reloj::hoy());
    typed_.clear();
    if (d.isValid() && d >= minimumDate() && d <= maximumDate()) {
        // The date held is the one typed, so just the text has to go from "15/3" back to its full
        // form.
        if (d == date()) lineEdit()->setText(textFromDateTime(dateTime()));
        else setDate(d);
    } else {
        lineEdit()->setText(shownText());
    }
}

void DateBox::keyPressEvent(QKeyEvent* event)
{
    const QString c = event->text();
    const bool cifra = c.size() == 1 && c.at(0).isDigit();
    const bool separador = c.size() == 1 && QStringLiteral("/-.").contains(c.at(0));
    const QLineEdit* texto = lineEdit();
    const bool todo = !texto->text().isEmpty() && texto->selectedText() == texto->text();
    if (typing_) {
        if (cifra || separador) {
            if (typed_.size() < 10) typed_ += c;
        } else if (event->key() == Qt::Key_Backspace) {
            // Erasing every character leaves typing on; committing the empty text then restores
            // the date held before.
            typed_.chop(1);
        } else if (event->key() == Qt::Key_Escape) {
            typed_.clear();
            typing_ = false;
            lineEdit()->setText(shownText());
        } else {
            // Committed first, so that an arrow key, for instance, steps from the date just typed.
            commitTyped();
            QDateEdit::keyPressEvent(event);
            return;
        }
        if (typing_) lineEdit()->setText(typed_);
        event->accept();
        return;
    }
    // A digit over a partial selection stays with the base editor's section editing. parseTyped
    // reads day, month, year, hence the condition on the display format.
    if (cifra && (showsBlank() || todo) && displayFormat() == QStringLiteral("dd/MM/yyyy")) {
        typing_ = true;
        typed_ = c;
        lineEdit()->setText(typed_);
        event->accept();
        return;
    }
    if (allowEmpty_ && (event->key() == Qt::Key_Delete || event->key() == Qt::Key_Backspace)) {
        if (isEmpty() || todo) {
            clear();
            event->accept();
            return;
        }
    }
    QDateEdit::keyPressEvent(event);
    const bool abre = event->key() == Qt::Key_F4 || (event->key() == Qt::Key_Down && (event->modifiers() & Qt::AltModifier));
    if (abre) calendarOnToday();
}

void DateBox::focusOutEvent(QFocusEvent* event)
{
    commitTyped();
    QDateEdit::focusOutEvent(event);
}

// The pop-up of an empty box opens on the current month, not on the empty date's.
void DateBox::calendarOnToday()
{
    if (showsBlank() && calendarWidget()) {
        const QDate hoy = reloj::hoy();
        // Only the page shown moves; no date is selected, so the box stays empty.
        calendarWidget()->setCurrentPage(hoy.year(), hoy.month());
    }
}

void DateBox::mousePressEvent(QMouseEvent* event)
{
    commitTyped();
    QDateEdit::mousePressEvent(event);
    calendarOnToday();
}

} // namespace widgets
