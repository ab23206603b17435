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
#include "db/Error.h"
#include "db/SameValue.h"

namespace widgets {

namespace {

bool hasRow(const db::RecordSet* r)
{
    return r && r->isOpen() && r->currentRow() >= 0 && r->currentRow() < r->rowCount();
}

bool isNullValue(const QVariant& v) { return !v.isValid() || v.isNull(); }

const char* const kImageProperty = "velmoraImage";

} // namespace

FieldBinder::FieldBinder(db::RecordSet* records, QObject* parent) : QObject(parent), records_(records)
{
    connect(records, &db::RecordSet::currentChanged, this, [this] { load(); });
    connect(records, &db::RecordSet::rowRefreshed, this, [this] { load(); });
    connect(records, &db::RecordSet::fieldChanged, this, [this](int row, int field) {
        if (loading_ || !records_ || row != records_->currentRow()) return;
        const QString name = records_->fieldDef(field).name;
        for (Binding& b : bindings_)
            if (b.field.compare(name, Qt::CaseInsensitive) == 0 && b.editor) show(b);
    });
}

void FieldBinder::add(Binding b)
{
    b.watched = b.watched ? b.watched : b.editor.data();
    bindings_.push_back(std::move(b));
    show(bindings_.back());
}

void FieldBinder::show(Binding& b)
{
    const bool was = loading_;
    loading_ = true;
    b.load();
    try {
        b.shown = b.current();
    } catch (const db::Refused&) {
        b.shown = QVariant();
    }
    loading_ = was;
}

FieldBinder::Binding* FieldBinder::bindingOf(const QObject* watched)
{
    for (Binding& b : bindings_)
        if (b.watched == watched) return &b;
    return nullptr;
}

void FieldBinder::load()
{
    for (Binding& b : bindings_)
        if (b.editor) show(b);
}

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

bool FieldBinder::write(Binding& b)
{
    if (loading_ || !hasRow(records_) || !b.editor) return true;
    try {
        const bool changed = pending(b);
        // A new record takes what the editors show for the fields still empty.
        const bool fills = !changed && records_->state() == db::RecordSet::State::Insert && records_->isNull(b.field)
                           && !isNullValue(b.shown);
        if (!changed && !fills) return true;
        const QVariant v = b.current();
        if (b.asText && !isNullValue(v)) {
            if (v.toString() != records_->text(b.field)) records_->setText(b.field, v.toString());
        } else {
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
        show(b);
        emit refused(e.message());
        return false;
    }
}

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
    for (int i = 0; i < whole.size(); ++i) {
        if (i > 0 && (whole.size() - i) % 3 == 0) out += u'.';
        out += whole[i];
    }
    // "-0" is no value a clerk reads.
    if (!sign.isEmpty() && !(out + frac).contains(QRegularExpression(QStringLiteral("[1-9]")))) sign.clear();
    return sign + out + (frac.isEmpty() ? QString() : QStringLiteral(",") + frac);
}

// Each editor writes itself when the user finishes with it.
#define VELMORA_WRITE_ON(signal)                                                              \
    connect(e, signal, this, [this, e] {                                                      \
        if (Binding* b = bindingOf(e)) write(*b);                                             \
    })

void FieldBinder::bind(QLineEdit* e, const QString& field)
{
    Binding b{e, nullptr, field, [this, e, field] { e->setText(hasRow(records_) ? records_->text(field) : QString()); },
              [this, e] {
                  const QString t = trimText ? e->text().trimmed() : e->text();
                  return t.isEmpty() ? QVariant() : QVariant(t);
              },
              true};
    add(std::move(b));
    VELMORA_WRITE_ON(&QLineEdit::editingFinished);
    connect(e, &QLineEdit::textEdited, this, &FieldBinder::edited);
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

// The es_ES form read as a double ("1.234,56789"); nullopt for anything else.
std::optional<double> parseDisplayNumber(QString t)
{
    static const QRegularExpression form(QStringLiteral("^[+-]?(\\d{1,3}(\\.\\d{3})+|\\d*)(,\\d*)?$"));
    t = t.trimmed();
    if (!form.match(t).hasMatch() || t == QStringLiteral(",") || t.isEmpty()) return std::nullopt;
    t.remove(u'.');
    t.replace(u',', u'.');
    bool ok = false;
    const double d = t.toDouble(&ok);
    if (!ok) return std::nullopt;
    return d;
}

} // namespace

void FieldBinder::bindMoney(QLineEdit* e, const QString& field, int decimals)
{
    auto show = [this, e, field, decimals] {
        const QVariant v = hasRow(records_) ? records_->value(field) : QVariant();
        e->setText(isNullValue(v) ? QString() : numberText(v, decimals, fieldDecimals(records_->fieldDef(field))));
    };
    auto current = [this, e, field]() -> QVariant {
        const QString t = e->text().trimmed();
        if (t.isEmpty()) return QVariant();
        const auto type = records_ ? records_->fieldDef(field).type : db::FieldType::Currency;
        if (type == db::FieldType::Numeric || type == db::FieldType::Double) {
            if (const auto d = parseDisplayNumber(t)) return *d;
        } else if (const auto c = Currency::parseDisplay(t.toStdString())) {
            return QVariant::fromValue(*c);
        }
        // Named as the window shows it (the field's label), like the record set's own refusals.
        throw db::Refused(QStringLiteral("Valor no válido para %1: %2").arg(records_ ? records_->fieldDef(field).displayLabel() : field, t));
    };
    add({e, nullptr, field, show, current, false});
    VELMORA_WRITE_ON(&QLineEdit::editingFinished);
    connect(e, &QLineEdit::textEdited, this, &FieldBinder::edited);
}

void FieldBinder::bind(QComboBox* e, const QString& field)
{
    auto show = [this, e, field] {
        if (!hasRow(records_)) { e->setCurrentIndex(-1); return; }
        const QVariant v = records_->value(field);
        int i = isNullValue(v) ? -1 : e->findData(v);
        if (i < 0 && !isNullValue(v)) i = e->findText(v.toString());
        e->setCurrentIndex(i);
    };
    auto current = [e]() -> QVariant {
        if (e->currentIndex() < 0) return QVariant();
        const QVariant d = e->currentData();
        return d.isValid() ? d : QVariant(e->currentText());
    };
    add({e, nullptr, field, show, current, false});
    VELMORA_WRITE_ON(&QComboBox::activated);
    connect(e, &QComboBox::activated, this, &FieldBinder::edited);
    watchItems(e);
}

// A combo filled or emptied while it holds what it showed shows the field again, so that
// its items arriving after the record (or the first item selected by itself) change nothing.
void FieldBinder::watchItems(QComboBox* e)
{
    QAbstractItemModel* m = e->model();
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
    auto show = [this, e, field] {
        const QDate d = hasRow(records_) ? records_->asDate(field) : QDate();
        e->setDate(d.isValid() ? d : e->minimumDate());
    };
    // A date editor on a timestamp keeps the time the field holds.
    auto current = [this, e, field]() -> QVariant {
        if (e->date() == e->minimumDate()) return QVariant();
        if (hasRow(records_) && records_->fieldDef(field).type == db::FieldType::Timestamp) {
            const QVariant old = records_->value(field);
            const QTime t = isNullValue(old) ? QTime(0, 0) : old.toDateTime().time();
            return QDateTime(e->date(), t.isValid() ? t : QTime(0, 0));
        }
        return QVariant(e->date());
    };
    add({e, nullptr, field, show, current, false});
    VELMORA_WRITE_ON(&QDateEdit::editingFinished);
    connect(e, &QDateEdit::dateChanged, this, [this] { if (!loading_) emit edited(); });
}

void FieldBinder::bind(QDateTimeEdit* e, const QString& field)
{
    const bool soloHora = !(e->displayedSections() & QDateTimeEdit::DateSections_Mask);
    auto show = [this, e, field, soloHora] {
        const QVariant v = hasRow(records_) ? records_->value(field) : QVariant();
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
        e->setChecked(hasRow(records_) && records_->value(field).toString() == checkedValue.toString());
    };
    auto current = [e, checkedValue, uncheckedValue] { return e->isChecked() ? checkedValue : uncheckedValue; };
    add({e, nullptr, field, show, current, false});
    VELMORA_WRITE_ON(&QCheckBox::clicked);
    connect(e, &QCheckBox::clicked, this, &FieldBinder::edited);
}

void FieldBinder::bind(QButtonGroup* g, const QString& field)
{
    auto show = [this, g, field] {
        const QVariant v = hasRow(records_) ? records_->value(field) : QVariant();
        QAbstractButton* on = isNullValue(v) ? nullptr : g->button(v.toInt());
        if (on) { on->setChecked(true); return; }
        // No button for the value: none checked.
        const bool exclusive = g->exclusive();
        g->setExclusive(false);
        for (QAbstractButton* b : g->buttons()) b->setChecked(false);
        g->setExclusive(exclusive);
    };
    auto current = [g]() -> QVariant { return g->checkedId() == -1 ? QVariant() : QVariant(g->checkedId()); };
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
    add({e, nullptr, field, show, current, false});
}

void FieldBinder::setImage(QLabel* e, const QByteArray& bytes)
{
    e->setProperty(kImageProperty, bytes);
    QPixmap p;
    if (!bytes.isEmpty() && p.loadFromData(bytes)) e->setPixmap(p);
    else e->clear();
}

QByteArray FieldBinder::image(const QLabel* e) { return e->property(kImageProperty).toByteArray(); }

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
            static_cast<QComboBox*>(watched)->setCurrentIndex(-1);
            emit edited();
            write(*b);
            return true;
        }
    }
    if (event->type() == QEvent::FocusOut)
        if (Binding* b = bindingOf(watched)) write(*b);
    return QObject::eventFilter(watched, event);
}

void showComboText(QComboBox* combo, const QString& text)
{
    int i = combo->findText(text, Qt::MatchFixedString | Qt::MatchCaseSensitive);
    if (i < 0) {
        combo->addItem(text);
        i = combo->count() - 1;
    }
    combo->setCurrentIndex(i);
}

} // namespace widgets
