#include "widgets/IbanEntry.h"

#include <QClipboard>
#include <QEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QRegularExpression>

#include "base/CuentaBancaria.h"
#include "base/UtilidadesDigitosControl.h"
#include "widgets/FieldBinder.h"

namespace widgets {

namespace {

QString limpio(const QString& t)
{
    QString r = t;
    r.remove(QRegularExpression(QStringLiteral("[\\s\\-]")));
    return r.toUpper();
}

// A whole IBAN within a cleaned text (two letters, two check digits, 11 to 30 more), or empty.
QString ibanEntero(const QString& t)
{
    static const QRegularExpression re(QStringLiteral("[A-Z]{2}[0-9]{2}[A-Z0-9]{11,30}"));
    const auto m = re.match(t);
    return m.hasMatch() ? m.captured(0) : QString();
}

} // namespace

IbanEntry::IbanEntry(QWidget* parent, const QString& names) : QWidget(parent), row_(new QHBoxLayout(this))
{
    row_->setContentsMargins(0, 0, 0, 0);
    for (int i = 0; i < kBoxes; ++i) {
        auto* e = new QLineEdit(this);
        e->setObjectName(names + QString::number(i + 1));
        // Room for one character more than the group: what overflows is spread, never cut.
        e->setMaxLength(34);
        // Wide enough for its group's characters, which are mostly digits.
        const int ancho = e->fontMetrics().horizontalAdvance(QString(boxSize(i), QLatin1Char('0'))) + 10;
        e->setMinimumWidth(ancho);
        row_->addWidget(e, boxSize(i));
        connect(e, &QLineEdit::textEdited, this, [this, i](const QString& t) { edited(i, t); });
        connect(e, &QLineEdit::textChanged, this, [this] {
            if (!spreading_) markValidity();
        });
        e->installEventFilter(this);
        boxes_ << e;
    }
}

void IbanEntry::bind(FieldBinder& binder, const QStringList& fields)
{
    for (int i = 0; i < boxes_.size() && i < fields.size(); ++i) binder.bind(boxes_[i], fields[i]);
}

QString IbanEntry::iban() const
{
    QString r;
    for (QLineEdit* e : boxes_) r += limpio(e->text());
    return r;
}

bool IbanEntry::isValid() const
{
    const QString t = iban();
    return t.isEmpty() || ValidaIBAN(t);
}

void IbanEntry::markValidity()
{
    const QString t = iban();
    // Judged once every group a Spanish IBAN has is there, or when a whole one was entered.
    const bool juzgar = t.size() >= 24 || (!t.isEmpty() && !boxes_.last()->text().isEmpty());
    const bool mal = juzgar && !ValidaIBAN(t);
    const QString tip = mal ? QStringLiteral("El IBAN %1 no es válido: revise sus dígitos de control.").arg(t) : QString();
    for (QLineEdit* e : boxes_) {
        e->setStyleSheet(mal ? QStringLiteral("QLineEdit { color: #c00000; }") : QString());
        e->setToolTip(tip);
    }
}

void IbanEntry::setIban(const QString& text)
{
    const QString todo = limpio(text).left(34);
    if (assignWhole) {
        assignWhole(todo);
    } else {
        const QStringList grupos = GruposIBAN(todo);
        spreading_ = true;
        for (int i = 0; i < boxes_.size(); ++i) boxes_[i]->setText(grupos.value(i));
        spreading_ = false;
        // Written through the bindings, as if each box had been left.
        for (QLineEdit* e : boxes_) emit e->editingFinished();
    }
    markValidity();
    emit ibanEntered(iban());
}

void IbanEntry::edited(int box, const QString& text)
{
    if (spreading_) return;
    QLineEdit* e = boxes_[box];
    const QString t = limpio(text);
    // An IBAN is entered from its first group: typing into a later box with the ones before it
    // empty starts in the first.
    bool antesVacias = box > 0;
    for (int i = 0; i < box && antesVacias; ++i) antesVacias = boxes_[i]->text().isEmpty();
    if (antesVacias && ibanEntero(t).isEmpty()) {
        spreading_ = true;
        e->clear();
        spreading_ = false;
        emit e->editingFinished();
        boxes_[0]->setFocus(Qt::OtherFocusReason);
        boxes_[0]->setText(t);
        boxes_[0]->setCursorPosition(t.size());
        edited(0, t);
        return;
    }
    if (t.size() <= boxSize(box)) {
        if (t != text) {
            const int pos = std::min<int>(e->cursorPosition(), t.size());
            e->setText(t);
            e->setCursorPosition(pos);
        }
        // A full box goes on to the next one.
        if (t.size() == boxSize(box) && box + 1 < boxes_.size() && e->cursorPosition() == t.size()) {
            boxes_[box + 1]->setFocus(Qt::TabFocusReason);
            boxes_[box + 1]->selectAll();
        }
        return;
    }
    // More than the box holds: a whole IBAN replaces every group, anything else goes on from here.
    QString todo = ibanEntero(t);
    if (todo.isEmpty()) {
        for (int i = 0; i < box; ++i) todo += limpio(boxes_[i]->text());
        todo += t;
    }
    setIban(todo);
    const int llenas = std::min<int>(kBoxes - 1, iban().size() / 4);
    QLineEdit* destino = boxes_[std::max(box, llenas)];
    destino->setFocus(Qt::OtherFocusReason);
    destino->setCursorPosition(destino->text().size());
}

bool IbanEntry::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        const int i = boxes_.indexOf(static_cast<QLineEdit*>(watched));
        auto* k = static_cast<QKeyEvent*>(event);
        if (i >= 0 && k->matches(QKeySequence::Paste)) {
            // A whole IBAN pasted anywhere fills the nine boxes; anything else is pasted here.
            const QString entero = ibanEntero(limpio(QGuiApplication::clipboard()->text()));
            if (!entero.isEmpty()) {
                setIban(entero);
                boxes_.last()->setFocus(Qt::OtherFocusReason);
                return true;
            }
        }
        if (i > 0 && k->key() == Qt::Key_Backspace && boxes_[i]->cursorPosition() == 0 && !boxes_[i]->hasSelectedText()) {
            QLineEdit* antes = boxes_[i - 1];
            antes->setFocus(Qt::BacktabFocusReason);
            antes->setCursorPosition(antes->text().size());
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace widgets
