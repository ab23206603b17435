/*
 * Keeps editors and record fields in step through a pair of functions per binding: one shows the
 * field in the editor, the other reads the editor back as a value. After each showing, the value
 * read back is remembered as `shown`, and write() touches the record only when the editor has
 * moved away from it or a new record's field is still empty. Signals of the record drive the
 * showing; the editors' own signals, focus changes and store() drive the writing. loading_ is
 * raised while editors are filled, so that their change signals are not taken for the user's. A
 * refused value puts the field's value back and is announced through refused().
 */
#include "widgets/FieldBinder.h"

#include <QBuffer>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QDateEdit>
#include <QDateTimeEdit>
#include <QDoubleSpinBox>
#include <QEvent>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QSpinBox>
#include <QTextEdit>
#include <algorithm>
#include <memory>
#include <optional>

#include "base/Currency.h"
#include "base/UtilidadesFormato.h"
#include "db/Error.h"
#include "db/SameValue.h"
#include "widgets/ColumnFormat.h"
#include "widgets/DateBox.h"

namespace widgets {

namespace {

// Guards both directions: with a closed or empty record set the editors show their blank state and
// write() leaves the record alone.
bool hasRow(const db::RecordSet* r)
{
    return r && r->isOpen() && r->currentRow() >= 0 && r->currentRow() < r->rowCount();
}

bool isNullValue(const QVariant& v) { return !v.isValid() || v.isNull(); }

// Dynamic property that keeps a label's original image bytes, because a pixmap cannot give back
// the encoded data it was loaded from.
const char* const kImageProperty = "velmoraImage";

} // namespace

// Moving to another row or refreshing one shows every binding again, while a single field's change
// shows only the editors bound to it. The record must exist already, as the connections are made
// here.
FieldBinder::FieldBinder(db::RecordSet* records, QObject* parent) : QObject(parent), records_(records)
{
    connect(records, &db::RecordSet::currentChanged, this, [this] { load(); });
    connect(records, &db::RecordSet::rowRefreshed, this, [this] { load(); });
    connect(records, &db::RecordSet::fieldChanged, this, [this](int row, int field) {
        if (loading_ || !records_ || row != records_->currentRow()) return;
        const QString name = records_->fieldDef(field).name;
        // The loop does not stop at the first match, because several editors may be bound to one
        // field; names are compared without regard to case.
        for (Binding& b : bindings_)
            if (b.field.compare(name, Qt::CaseInsensitive) == 0 && b.editor) show(b);
    });
}

// Shows the field immediately, so an editor's range, items or buttons must be in place before it
// is bound. `watched` is the object whose signals or events lead back to the binding: the editor
// itself, except for a button group.
void FieldBinder::add(Binding b)
{
    b.watched = b.watched ? b.watched : b.editor.data();
    bindings_.push_back(std::move(b));
    show(bindings_.back());
}

void FieldBinder::show(Binding& b)
{
    // The earlier value is restored rather than false, so a show() nested in another does not end
    // the outer one's protection.
    const bool was = loading_;
    loading_ = true;
    b.load();
    try {
        // Remembers what the editor gives back, not what the field holds, so the editor's own
        // limits do not look like changes. A spin box with maximum 99 shows 250 as 99, remembers
        // 99, and the field keeps 250 until the user alters it.
        b.shown = b.current();
    } catch (const db::Refused&) {
        b.shown = QVariant();
    }
    loading_ = was;
}

// Signal handlers look the binding up each time instead of keeping a reference, which could go
// stale when bindings_ grows. An object bound twice yields its first binding.
FieldBinder::Binding* FieldBinder::bindingOf(const QObject* watched)
{
    for (Binding& b : bindings_)
        if (b.watched == watched) return &b;
    return nullptr;
}

QList<FieldBinder::BoundEditor> FieldBinder::boundEditors() const
{
    QList<BoundEditor> r;
    for (const Binding& b : bindings_)
        if (b.editor) r.append({b.editor.data(), b.field, b.mask});
    return r;
}

// Overwrites whatever the editors hold, including entries not yet written.
void FieldBinder::load()
{
    for (Binding& b : bindings_)
        if (b.editor) show(b);
}

// Compares the editor with what it last showed, not with the field. Null against a value is a
// difference; two values are compared by db::sameValue. Text that cannot be read also counts as
// pending, so that write() goes on to read it and report the refusal.
bool FieldBinder::pending(const Binding& b) const
{
    if (!b.editor || !hasRow(records_)) return false;
    QVariant v;
    try {
        v = b.current();
    } catch (const db::Refused&) {
        return true;
    }
    if (isNullValue(v) != isNullValue(b.shown)) return true;
    return !isNullValue(v) && !db::sameValue(v, b.shown);
}

// Returns false only for a refusal; having nothing to write is a success. Exceptions other than
// db::Refused pass through to the caller.
bool FieldBinder::write(Binding& b)
{
    if (loading_ || !hasRow(records_) || !b.editor) return true;
    try {
        const bool changed = pending(b);
        // A new record takes what the editors show for the fields still empty.
        const bool fills = !changed && records_->state() == db::RecordSet::State::Insert && records_->isNull(b.field)
                           && !isNullValue(b.shown);
        // Example of a fill: in a new record an untouched check box shows 0 while its field is
        // null, so 0 is written. In a record being edited the same null would stay.
        if (!changed && !fills) return true;
        const QVariant v = b.current();
        // Free text goes through the field's text, so that the record's own text handling applies;
        // numbers, nulls and the values of other editors go in as values.
        if (b.asText && !isNullValue(v) && !byType(b.field)) {
            if (v.toString() != records_->text(b.field)) records_->setText(b.field, v.toString());
        } else {
            // An equal value is not set again, so retyping 1,50 over 1.5 does not touch the
            // record.
            const QVariant old = records_->value(b.field);
            if (!(isNullValue(v) ? isNullValue(old) : (!isNullValue(old) && db::sameValue(v, old)))) records_->setValue(b.field, v);
        }
        // What the editor holds now is what the field holds (a rule may have shown it again).
        try {
            b.shown = b.current();
        } catch (const db::Refused&) {
        }
        return true;
    } catch (const db::Refused& e) {
        // The field's value is put back before the signal goes out: if a message box then takes
        // the focus, the editor's finishing signal finds nothing pending and no second refusal
        // follows.
        show(b);
        emit refused(e.message());
        return false;
    }
}

// Stops at the first refusal, with the bindings before it already written, and takes the user to
// the editor concerned. The refused signal has been emitted by then.
bool FieldBinder::store()
{
    for (size_t i = 0; i < bindings_.size(); ++i) {
        Binding& b = bindings_[i];
        if (!write(b)) {
            if (b.editor) b.editor->setFocus();
            return false;
        }
    }
    return true;
}

// Builds es_ES text from a plain dotted number, with between minDecimals and maxDecimals decimals.
// For 1234.5 with 2 and 4, the fraction "5000" loses zeros down to "50" and the result is
// "1.234,50". Null gives an empty string, and a maximum below the minimum is raised to it.
QString FieldBinder::numberText(const QVariant& v, int minDecimals, int maxDecimals)
{
    if (isNullValue(v)) return QString();
    maxDecimals = std::max(maxDecimals, minDecimals);
    QString dot;
    if (v.metaType() == QMetaType::fromType<Currency>())
        dot = QString::fromStdString(v.value<Currency>().toString(std::max(maxDecimals, int(Currency::kDecimals))));
    else if (v.typeId() == QMetaType::Int || v.typeId() == QMetaType::LongLong || v.typeId() == QMetaType::UInt
             || v.typeId() == QMetaType::ULongLong)
        dot = QString::number(v.toLongLong());
    else
        dot = QString::number(v.toDouble(), 'f', maxDecimals);
    QString sign;
    // The sign is set aside so that grouping counts digits only; left in, "-123" would come out as
    // "-.123".
    if (dot.startsWith(u'-')) {
        sign = QStringLiteral("-");
        dot.remove(0, 1);
    }
    const int point = int(dot.indexOf(u'.'));
    const QString whole = point < 0 ? dot : dot.left(point);
    QString frac = point < 0 ? QString() : dot.mid(point + 1);
    if (frac.size() > maxDecimals) frac.truncate(maxDecimals);
    while (frac.size() > minDecimals && frac.endsWith(u'0')) frac.chop(1);
    while (frac.size() < minDecimals) frac += u'0';
    QString out;
    // A dot goes in wherever the digits still to come are a multiple of three: "1234567" gets one
    // with six left and one with three left, giving "1.234.567".
    for (int i = 0; i < whole.size(); ++i) {
        if (i > 0 && (whole.size() - i) % 3 == 0) out += u'.';
        out += whole[i];
    }
    // "-0" is no value a clerk reads.
    if (!sign.isEmpty() && !(out + frac).contains(QRegularExpression(QStringLiteral("[1-9]")))) sign.clear();
    return sign + out + (frac.isEmpty() ? QString() : QStringLiteral(",") + frac);
}

namespace {

// Decimals a field holds: its scale, four for money without one, ten for a double.
int fieldDecimals(const db::FieldDef& d)
{
    if (d.scale > 0) return d.scale;
    switch (d.type) {
    case db::FieldType::Integer: return 0;
    case db::FieldType::Double: return 10;
    default: return Currency::kDecimals;
    }
}

// The fewest decimals a number shows: two for money, none for quantities, rates and counts.
int minimumDecimals(const db::FieldDef& d)
{
    if (d.type == db::FieldType::Integer) return 0;
    return kindByType(d) == ColumnKind::Amount ? 2 : 0;
}

bool isNumber(db::FieldType t)
{
    return t == db::FieldType::Integer || t == db::FieldType::Currency || t == db::FieldType::Numeric || t == db::FieldType::Double;
}

// The text of a label: no accelerator, no colon at its end.
QString captionText(QString t)
{
    // "&Importe :" ends as "Importe": the second trim takes the space that stood before the colon.
    t.remove(u'&');
    t = t.trimmed();
    while (t.endsWith(u':')) t.chop(1);
    return t.trimmed();
}

// Searches nested layouts and container widgets too, since a form row may hold its editor beside a
// button, as EditWindow::addText() arranges. An empty cell gives a null item.
bool holds(QLayoutItem* item, const QWidget* w)
{
    if (!item) return false;
    if (item->widget()) return item->widget() == w || item->widget()->isAncestorOf(w);
    if (QLayout* l = item->layout())
        for (int i = 0; i < l->count(); ++i)
            if (holds(l->itemAt(i), w)) return true;
    return false;
}

} // namespace

// True for a number field without a text hook. Such a field is formatted and parsed here by its
// type; with a hook, the record's own text is used instead. A closed record set or an unknown
// field gives false.
bool FieldBinder::byType(const QString& field) const
{
    if (!records_ || !records_->isOpen()) return false;
    const int i = records_->fieldIndex(field);
    return i >= 0 && !records_->hasTextHook(i) && isNumber(records_->fieldDef(i).type);
}

// Finds the name the user sees for the editor, for use in messages. The sources run from buddy
// label to form row, accessible name, tool tip and placeholder, then the field's display label,
// and at last the field name itself. Captions that are empty once tidied are passed over.
QString FieldBinder::captionOf(const QWidget* editor, const QString& field) const
{
    if (editor) {
        const QWidget* top = editor->window();
        // A label that names the editor as its buddy, else the caption of its form row.
        for (const QLabel* l : top->findChildren<QLabel*>())
            if (l->buddy() && (l->buddy() == editor || l->buddy()->isAncestorOf(editor)) && !captionText(l->text()).isEmpty())
                return captionText(l->text());
        for (const QFormLayout* f : top->findChildren<QFormLayout*>())
            for (int r = 0; r < f->rowCount(); ++r)
                if (holds(f->itemAt(r, QFormLayout::FieldRole), editor))
                    if (QLayoutItem* li = f->itemAt(r, QFormLayout::LabelRole); li && li->widget())
                        if (auto* l = qobject_cast<QLabel*>(li->widget()); l && !captionText(l->text()).isEmpty())
                            return captionText(l->text());
        for (const QString& t : {editor->accessibleName(), editor->toolTip()})
            if (!captionText(t).isEmpty()) return captionText(t);
        if (auto* e = qobject_cast<const QLineEdit*>(editor); e && !captionText(e->placeholderText()).isEmpty())
            return captionText(e->placeholderText());
    }
    if (records_ && records_->fieldIndex(field) >= 0) return records_->fieldDef(field).displayLabel();
    return field;
}

// Reads typed text as the type the field stores; without a record set it reads it as Currency.
// Text that does not parse is never turned into null or zero: it ends in db::Refused, which
// show(), pending() and write() catch.
QVariant FieldBinder::numberOf(const QWidget* editor, const QString& field, const QString& text) const
{
    const QString t = text.trimmed();
    const db::FieldType type = records_ ? records_->fieldDef(field).type : db::FieldType::Currency;
    switch (type) {
    case db::FieldType::Numeric:
    case db::FieldType::Double:
        if (const auto d = LeeNumeroEspanol(t)) return *d;
        break;
    case db::FieldType::Integer: {
        bool entero = false;
        const qint64 n = t.toLongLong(&entero);  // any length of plain digits (a bar code)
        if (entero) return n;
        // Text that is not plain digits is accepted for an integer only when it has no fraction:
        // 5,00 gives 5 and 5,25 is refused. The division is exact because raw() counts units of
        // 1/kScale.
        if (const auto c = Currency::parseDisplay(t.toStdString()); c && c->rounded(0) == *c) return qint64(c->raw() / Currency::kScale);
        break;
    }
    default:
        if (const auto c = Currency::parseDisplay(t.toStdString())) return QVariant::fromValue(*c);
        break;
    }
    // Both strings go into one arg() call, so a "%2" inside the caption is not mistaken for a
    // place marker.
    throw db::Refused(QStringLiteral("Valor no válido para %1: %2").arg(captionOf(editor, field), t));
}


// Each editor writes itself when the user finishes with it.
#define VELMORA_WRITE_ON(signal)                                                              \
    connect(e, signal, this, [this, e] {                                                      \
        if (Binding* b = bindingOf(e)) write(*b);                                             \
    })

void FieldBinder::bind(QLineEdit* e, const QString& field)
{
    // A number without a text of the data module's own is shown and read by its type (es_ES,
    // every decimal it holds); anything else through the field's text.
    auto show = [this, e, field] {
        if (!hasRow(records_)) { e->setText(QString()); return; }
        // Integers are left to the field's text, because numberText() would group them and show a
        // code such as 12345 as "12.345".
        if (const db::FieldDef& d = records_->fieldDef(field); byType(field) && d.type != db::FieldType::Integer) {
            e->setText(numberText(records_->value(field), minimumDecimals(d), fieldDecimals(d)));
        } else {
            e->setText(records_->text(field));
        }
    };
    auto current = [this, e, field]() -> QVariant {
        // With trimText off, an entry made only of spaces is kept as text; with it on, such an
        // entry becomes null.
        const QString t = trimText ? e->text().trimmed() : e->text();
        if (t.isEmpty()) return QVariant();
        if (byType(field)) return numberOf(e, field, t);
        return QVariant(t);
    };
    add({e, nullptr, field, show, current, true});
    VELMORA_WRITE_ON(&QLineEdit::editingFinished);
    // textEdited comes only from the user's typing, not from setText(), so no check of loading_ is
    // needed here.
    connect(e, &QLineEdit::textEdited, this, &FieldBinder::edited);
}

void FieldBinder::bindMoney(QLineEdit* e, const QString& field, int decimals)
{
    auto show = [this, e, field, decimals] {
        const QVariant v = hasRow(records_) ? records_->value(field) : QVariant();
        e->setText(isNullValue(v) ? QString() : numberText(v, decimals, fieldDecimals(records_->fieldDef(field))));
    };
    auto current = [this, e, field]() -> QVariant {
        const QString t = e->text().trimmed();
        if (t.isEmpty()) return QVariant();
        return numberOf(e, field, t);
    };
    add({e, nullptr, field, show, current, false});
    VELMORA_WRITE_ON(&QLineEdit::editingFinished);
    connect(e, &QLineEdit::textEdited, this, &FieldBinder::edited);
}

// The editor has two forms: plain digits with every decimal while focused, the masked text
// otherwise. Since `shown` is read from whichever form is visible, a mask that shows 1.2345 as
// "1,23" leaves the stored decimals alone until the user edits.
void FieldBinder::bindMasked(QLineEdit* e, const QString& field, const QString& mask)
{
    auto show = [this, e, field, mask] {
        const QVariant v = hasRow(records_) ? records_->value(field) : QVariant();
        if (isNullValue(v)) e->setText(QString());
        else if (e->hasFocus()) e->setText(numberText(v, 0, fieldDecimals(records_->fieldDef(field))));
        else e->setText(maskText(v, mask));
    };
    auto current = [this, e, field]() -> QVariant {
        const QString t = e->text().trimmed();
        return t.isEmpty() ? QVariant() : numberOf(e, field, t);
    };
    add({e, nullptr, field, show, current, false, {}, mask});
    e->installEventFilter(this);
    VELMORA_WRITE_ON(&QLineEdit::editingFinished);
    connect(e, &QLineEdit::textEdited, this, &FieldBinder::edited);
}

void FieldBinder::bind(QComboBox* e, const QString& field)
{
    auto show = [this, e, field] {
        if (!hasRow(records_)) { e->setCurrentIndex(-1); return; }
        const QVariant v = records_->value(field);
        int i = isNullValue(v) ? -1 : e->findData(v);
        // The value is sought among the item data first and then among the texts. If neither has
        // it, nothing is selected and null is remembered as shown, so the field keeps its value
        // until the user chooses.
        if (i < 0 && !isNullValue(v)) i = e->findText(v.toString());
        e->setCurrentIndex(i);
    };
    auto current = [e]() -> QVariant {
        if (e->currentIndex() < 0) return QVariant();
        const QVariant d = e->currentData();
        return d.isValid() ? d : QVariant(e->currentText());
    };
    add({e, nullptr, field, show, current, false});
    // activated is emitted for the user's choice and not for setCurrentIndex(). The write is
    // connected before edited, so listeners to edited find the field already written.
    VELMORA_WRITE_ON(&QComboBox::activated);
    connect(e, &QComboBox::activated, this, &FieldBinder::edited);
    watchItems(e);
}

// A combo filled or emptied while it holds what it showed shows the field again, so that
// its items arriving after the record (or the first item selected by itself) change nothing.
void FieldBinder::watchItems(QComboBox* e)
{
    // Watches the model the combo has now; one set after binding is not followed.
    QAbstractItemModel* m = e->model();
    // Shared by both handlers: the first notes, before the rows change, whether the user has a
    // choice pending, and the second shows the field again only if not. A field holding 3 thus
    // gets its item when the list arrives late, although Qt has selected the first row by itself.
    auto untouched = std::make_shared<bool>(true);
    auto before = [this, e, untouched] {
        if (Binding* b = bindingOf(e)) *untouched = loading_ || !pending(*b);
    };
    auto after = [this, e, untouched] {
        if (Binding* b = bindingOf(e); b && *untouched && !loading_) show(*b);
    };
    connect(m, &QAbstractItemModel::rowsAboutToBeInserted, this, before);
    connect(m, &QAbstractItemModel::rowsAboutToBeRemoved, this, before);
    connect(m, &QAbstractItemModel::modelAboutToBeReset, this, before);
    connect(m, &QAbstractItemModel::rowsInserted, this, after);
    connect(m, &QAbstractItemModel::rowsRemoved, this, after);
    connect(m, &QAbstractItemModel::modelReset, this, after);
}

void FieldBinder::bind(QDateEdit* e, const QString& field)
{
    // No date shows empty: the kit's date box lets the clerk empty it too.
    if (auto* box = qobject_cast<DateBox*>(e)) box->setAllowEmpty(true);
    else if (e->specialValueText().isEmpty()) e->setSpecialValueText(QStringLiteral(" "));
    auto show = [this, e, field] {
        const QDate d = hasRow(records_) ? records_->asDate(field) : QDate();
        // The minimum date stands for "no date", so a field holding exactly that date reads back
        // as null.
        e->setDate(d.isValid() ? d : e->minimumDate());
    };
    // A date editor on a timestamp keeps the time the field holds.
    auto current = [this, e, field]() -> QVariant {
        if (e->date() == e->minimumDate()) return QVariant();
        if (hasRow(records_) && records_->fieldDef(field).type == db::FieldType::Timestamp) {
            const QVariant old = records_->value(field);
            const QTime t = isNullValue(old) ? QTime(0, 0) : old.toDateTime().time();
            // Changing only the day of a timestamp at 14:30 keeps 14:30; a field that was null
            // starts at midnight.
            return QDateTime(e->date(), t.isValid() ? t : QTime(0, 0));
        }
        return QVariant(e->date());
    };
    add({e, nullptr, field, show, current, false});
    VELMORA_WRITE_ON(&QDateEdit::editingFinished);
    // dateChanged also fires when show() sets the date, hence the check of loading_.
    connect(e, &QDateEdit::dateChanged, this, [this] { if (!loading_) emit edited(); });
}

void FieldBinder::bind(QDateTimeEdit* e, const QString& field)
{
    // Decided once, from the sections displayed at binding time, so the display format must be set
    // beforehand.
    const bool soloHora = !(e->displayedSections() & QDateTimeEdit::DateSections_Mask);
    if (!soloHora && e->specialValueText().isEmpty()) e->setSpecialValueText(QStringLiteral(" "));
    auto show = [this, e, field, soloHora] {
        const QVariant v = hasRow(records_) ? records_->value(field) : QVariant();
        // A time-only editor has no empty state: null appears as 00:00 and reads back as that
        // time. A stored record keeps its null until the user changes it, but a new record takes
        // 00:00.
        if (soloHora) e->setTime(isNullValue(v) ? QTime(0, 0) : v.toTime().isValid() ? v.toTime() : v.toDateTime().time());
        else e->setDateTime(isNullValue(v) ? e->minimumDateTime() : v.toDateTime());
    };
    auto current = [e, soloHora]() -> QVariant {
        if (soloHora) return e->time();
        return e->dateTime() == e->minimumDateTime() ? QVariant() : QVariant(e->dateTime());
    };
    add({e, nullptr, field, show, current, false});
    VELMORA_WRITE_ON(&QDateTimeEdit::editingFinished);
    connect(e, &QDateTimeEdit::dateTimeChanged, this, [this] { if (!loading_) emit edited(); });
}

void FieldBinder::bind(QSpinBox* e, const QString& field)
{
    // Without a row the editor rests at its minimum. It always reads back a number, so it cannot
    // set a field to null.
    auto show = [this, e, field] { e->setValue(hasRow(records_) ? int(records_->asInt(field)) : e->minimum()); };
    add({e, nullptr, field, show, [e] { return QVariant(e->value()); }, false});
    VELMORA_WRITE_ON(&QSpinBox::editingFinished);
    connect(e, &QSpinBox::valueChanged, this, [this] { if (!loading_) emit edited(); });
}

void FieldBinder::bind(QDoubleSpinBox* e, const QString& field)
{
    auto show = [this, e, field] {
        const QVariant v = hasRow(records_) ? records_->value(field) : QVariant();
        e->setValue(isNullValue(v) ? e->minimum()
                    : v.metaType() == QMetaType::fromType<Currency>() ? v.value<Currency>().toDouble() : v.toDouble());
    };
    // Through the fixed decimals shown, so that 0.1 stores as 0.1 and not as its nearest double.
    auto current = [this, e, field]() -> QVariant {
        if (records_ && records_->fieldDef(field).type == db::FieldType::Double) return e->value();
        // With two decimals, 0.1 becomes the text "0.10" and then an exact Currency. If that
        // cannot be parsed, the double is used as it is.
        const auto c = Currency::parse(QString::number(e->value(), 'f', e->decimals()).toStdString());
        return c ? QVariant::fromValue(*c) : QVariant(e->value());
    };
    add({e, nullptr, field, show, current, false});
    VELMORA_WRITE_ON(&QDoubleSpinBox::editingFinished);
    connect(e, &QDoubleSpinBox::valueChanged, this, [this] { if (!loading_) emit edited(); });
}

void FieldBinder::bind(QCheckBox* e, const QString& field, const QVariant& checkedValue, const QVariant& uncheckedValue)
{
    auto show = [this, e, field, checkedValue] {
        // Compared as text, so an integer 1 matches a field holding "1". Any other value shows
        // unchecked and stays in the field until the user clicks.
        e->setChecked(hasRow(records_) && records_->value(field).toString() == checkedValue.toString());
    };
    auto current = [e, checkedValue, uncheckedValue] { return e->isChecked() ? checkedValue : uncheckedValue; };
    add({e, nullptr, field, show, current, false});
    VELMORA_WRITE_ON(&QCheckBox::clicked);
    connect(e, &QCheckBox::clicked, this, &FieldBinder::edited);
}

// The field holds the checked button's id. Ids must be given explicitly, because those
// QButtonGroup assigns by itself are negative, starting at -2.
void FieldBinder::bind(QButtonGroup* g, const QString& field)
{
    auto show = [this, g, field] {
        const QVariant v = hasRow(records_) ? records_->value(field) : QVariant();
        QAbstractButton* on = isNullValue(v) ? nullptr : g->button(v.toInt());
        if (on) { on->setChecked(true); return; }
        // No button for the value: none checked.
        const bool exclusive = g->exclusive();
        // An exclusive group does not let its checked button be unchecked, so exclusivity is
        // lifted for the loop and then restored.
        g->setExclusive(false);
        for (QAbstractButton* b : g->buttons()) b->setChecked(false);
        g->setExclusive(exclusive);
    };
    auto current = [g]() -> QVariant { return g->checkedId() == -1 ? QVariant() : QVariant(g->checkedId()); };
    // A group is not a widget, so its first button stands in for focus and existence checks. A
    // group still empty when bound has no editor, and load() and write() pass it over.
    QWidget* first = g->buttons().isEmpty() ? nullptr : g->buttons().first();
    add({first, g, field, show, current, false});
    connect(g, &QButtonGroup::idClicked, this, [this, g] {
        emit edited();
        if (Binding* b = bindingOf(g)) write(*b);
    });
}

void FieldBinder::bind(QPlainTextEdit* e, const QString& field)
{
    auto show = [this, e, field] { e->setPlainText(hasRow(records_) ? records_->asString(field) : QString()); };
    auto current = [e]() -> QVariant { return e->toPlainText().isEmpty() ? QVariant() : QVariant(e->toPlainText()); };
    add({e, nullptr, field, show, current, false});
    // Written when the editor loses focus, like the other editors' "editing finished".
    e->installEventFilter(this);
    connect(e, &QPlainTextEdit::textChanged, this, [this] { if (!loading_) emit edited(); });
}

void FieldBinder::bind(QTextEdit* e, const QString& field)
{
    // Qt rewrites markup when it is loaded, but `shown` is taken from toHtml() afterwards, so that
    // rewriting alone does not count as a change.
    auto show = [this, e, field] { e->setHtml(hasRow(records_) ? records_->asString(field) : QString()); };
    // An editor left empty stores null, not the HTML frame of an empty document.
    auto current = [e]() -> QVariant { return e->toPlainText().isEmpty() ? QVariant() : QVariant(e->toHtml()); };
    add({e, nullptr, field, show, current, false});
    e->installEventFilter(this);
    connect(e, &QTextEdit::textChanged, this, [this] { if (!loading_) emit edited(); });
}

void FieldBinder::bindImage(QLabel* e, const QString& field)
{
    auto show = [this, e, field] {
        const QVariant v = hasRow(records_) ? records_->value(field) : QVariant();
        setImage(e, isNullValue(v) ? QByteArray() : v.toByteArray());
    };
    auto current = [e]() -> QVariant { const QByteArray b = image(e); return b.isEmpty() ? QVariant() : QVariant(b); };
    // No signal is connected to write the image; a new one reaches the field only when store()
    // runs.
    add({e, nullptr, field, show, current, false});
}

void FieldBinder::setImage(QLabel* e, const QByteArray& bytes)
{
    // The bytes are kept even when they cannot be decoded: the label is then blank, but image()
    // still returns them and the field is not emptied.
    e->setProperty(kImageProperty, bytes);
    QPixmap p;
    if (!bytes.isEmpty() && p.loadFromData(bytes)) e->setPixmap(p);
    else e->clear();
}

QByteArray FieldBinder::image(const QLabel* e) { return e->property(kImageProperty).toByteArray(); }

// Works only on a combo that is also bound, since eventFilter() ignores the key when it finds no
// binding.
void FieldBinder::clearOnDelete(QComboBox* e)
{
    e->setProperty("velmoraClearOnDelete", true);
    e->installEventFilter(this);
}

bool FieldBinder::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Delete
        && watched->property("velmoraClearOnDelete").toBool()) {
        if (Binding* b = bindingOf(watched)) {
            // setCurrentIndex() does not emit activated, so the edited signal and the write are
            // done by hand. Returning true then keeps the key from the combo.
            static_cast<QComboBox*>(watched)->setCurrentIndex(-1);
            emit edited();
            write(*b);
            return true;
        }
    }
    if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)
        if (Binding* b = bindingOf(watched); b && !b->mask.isEmpty()) {
            // Edited with every decimal, shown after the mask again when left.
            if (event->type() == QEvent::FocusOut) write(*b);
            show(*b);
            return QObject::eventFilter(watched, event);
        }
    // Serves the text editors, which have no editingFinished signal. The event is still passed on,
    // so the editor does its own focus handling.
    if (event->type() == QEvent::FocusOut)
        if (Binding* b = bindingOf(watched)) write(*b);
    return QObject::eventFilter(watched, event);
}

void showComboText(QComboBox* combo, const QString& text)
{
    // MatchFixedString alone ignores case, so the second flag is needed to keep "abc" and "ABC"
    // apart. A missing text is added once and found on later calls. Selecting it here emits no
    // activated signal, so a bound combo does not write it at this point.
    int i = combo->findText(text, Qt::MatchFixedString | Qt::MatchCaseSensitive);
    if (i < 0) {
        combo->addItem(text);
        i = combo->count() - 1;
    }
    combo->setCurrentIndex(i);
}

} // namespace widgets
