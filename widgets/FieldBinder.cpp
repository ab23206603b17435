#include "widgets/FieldBinder.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QPlainTextEdit>

#include "db/Error.h"

namespace widgets {

FieldBinder::FieldBinder(db::RecordSet* records, QObject* parent) : QObject(parent), records_(records)
{
    connect(records, &db::RecordSet::currentChanged, this, [this] { load(); });
    connect(records, &db::RecordSet::rowRefreshed, this, [this] { load(); });
    connect(records, &db::RecordSet::fieldChanged, this, [this](int row, int field) {
        if (loading_ || !records_ || row != records_->currentRow()) return;
        const QString name = records_->fieldDef(field).name;
        for (const Binding& b : bindings_)
            if (b.field.compare(name, Qt::CaseInsensitive) == 0 && b.editor) b.load();
    });
}

static bool hasRow(const db::RecordSet* r)
{
    return r && r->isOpen() && r->currentRow() >= 0 && r->currentRow() < r->rowCount();
}

void FieldBinder::load()
{
    loading_ = true;
    for (const Binding& b : bindings_)
        if (b.editor) b.load();
    loading_ = false;
}

void FieldBinder::write(const QString& field, const QVariant& value, const std::function<void()>& reload)
{
    if (loading_ || !hasRow(records_)) return;
    try {
        records_->setValue(field, value);
    } catch (const db::Refused& e) {
        loading_ = true;
        reload();
        loading_ = false;
        emit refused(e.message());
    }
}

void FieldBinder::bind(QLineEdit* e, const QString& field)
{
    auto reload = [this, e, field] { e->setText(hasRow(records_) ? records_->text(field) : QString()); };
    bindings_.push_back({e, field, reload});
    connect(e, &QLineEdit::editingFinished, this, [this, e, field, reload] {
        if (!hasRow(records_) || e->text() == records_->text(field)) return;
        if (loading_) return;
        try {
            records_->setText(field, e->text());
        } catch (const db::Refused& ex) {
            loading_ = true;
            reload();
            loading_ = false;
            emit refused(ex.message());
        }
    });
    reload();
}

void FieldBinder::bind(QComboBox* e, const QString& field)
{
    auto reload = [this, e, field] {
        if (!hasRow(records_)) { e->setCurrentIndex(-1); return; }
        const QVariant v = records_->value(field);
        int i = e->findData(v);
        if (i < 0) i = e->findText(v.toString());
        e->setCurrentIndex(i);
    };
    bindings_.push_back({e, field, reload});
    connect(e, &QComboBox::activated, this, [this, e, field, reload](int i) {
        const QVariant d = e->itemData(i);
        write(field, d.isValid() ? d : QVariant(e->itemText(i)), reload);
    });
    reload();
}

void FieldBinder::bind(QDateEdit* e, const QString& field)
{
    auto reload = [this, e, field] {
        const QDate d = hasRow(records_) ? records_->asDate(field) : QDate();
        e->setDate(d.isValid() ? d : e->minimumDate());
    };
    bindings_.push_back({e, field, reload});
    connect(e, &QDateEdit::editingFinished, this, [this, e, field, reload] {
        const QDate d = e->date() == e->minimumDate() ? QDate() : e->date();
        if (hasRow(records_) && d == records_->asDate(field)) return;
        write(field, d.isValid() ? QVariant(d) : QVariant(), reload);
    });
    reload();
}

void FieldBinder::bind(QCheckBox* e, const QString& field, const QVariant& checkedValue, const QVariant& uncheckedValue)
{
    auto reload = [this, e, field, checkedValue] {
        e->setChecked(hasRow(records_) && records_->value(field).toString() == checkedValue.toString());
    };
    bindings_.push_back({e, field, reload});
    connect(e, &QCheckBox::clicked, this, [this, field, reload, checkedValue, uncheckedValue](bool on) {
        write(field, on ? checkedValue : uncheckedValue, reload);
    });
    reload();
}

void FieldBinder::bind(QPlainTextEdit* e, const QString& field)
{
    auto reload = [this, e, field] { e->setPlainText(hasRow(records_) ? records_->asString(field) : QString()); };
    bindings_.push_back({e, field, reload});
    // Written when the editor loses focus, like the other editors' "editing finished".
    e->installEventFilter(this);
    e->setProperty("velmoraField", field);
    reload();
}

bool FieldBinder::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::FocusOut) {
        if (auto* e = qobject_cast<QPlainTextEdit*>(watched)) {
            const QString field = e->property("velmoraField").toString();
            if (hasRow(records_) && e->toPlainText() != records_->asString(field)) {
                auto reload = [this, e, field] { e->setPlainText(hasRow(records_) ? records_->asString(field) : QString()); };
                write(field, e->toPlainText(), reload);
            }
        }
    }
    return QObject::eventFilter(watched, event);
}

} // namespace widgets
