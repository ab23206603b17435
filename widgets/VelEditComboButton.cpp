#include "widgets/VelEditComboButton.h"

#include <QAbstractItemView>
#include <QAbstractProxyModel>
#include <QApplication>
#include <QComboBox>
#include <QCompleter>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QStandardItemModel>
#include <QToolButton>

#include "base/Currency.h"
#include "widgets/RecordSetModel.h"

namespace widgets {

namespace {

// One flag for every instance: the code box and the list must not echo each other's changes,
// also when one control's change moves another bound to the same field.
bool g_sincronizando = false;

struct Sincronizando {
    Sincronizando() { g_sincronizando = true; }
    ~Sincronizando() { g_sincronizando = false; }
    Sincronizando(const Sincronizando&) = delete;
    Sincronizando& operator=(const Sincronizando&) = delete;
};

bool isNumeric(db::FieldType t)
{
    return t == db::FieldType::Integer || t == db::FieldType::Numeric || t == db::FieldType::Double || t == db::FieldType::Currency;
}

// A key in the form both sides compare: numbers by value ("017" is 17), texts as they are.
// Empty when the value is no key of that type.
QString keyText(const QVariant& v, db::FieldType type)
{
    if (!v.isValid() || v.isNull()) return {};
    if (v.metaType() == QMetaType::fromType<Currency>()) return QString::fromStdString(v.value<Currency>().toString());
    if (!isNumeric(type)) return v.toString();
    const QString s = v.toString().trimmed();
    bool ok = false;
    const qint64 n = s.toLongLong(&ok);
    if (ok) return QString::number(n);
    if (type == db::FieldType::Integer) return {};
    const double x = s.toDouble(&ok);
    if (!ok) return {};
    if (x == static_cast<double>(static_cast<qint64>(x))) return QString::number(static_cast<qint64>(x));
    return QString::number(x, 'g', 17);
}

// Whether the field can hold the text at all (as opposed to a rule refusing it).
bool convertible(const db::FieldDef& d, const QString& text)
{
    const QString s = text.trimmed();
    bool ok = true;
    switch (d.type) {
    case db::FieldType::Integer: s.toLongLong(&ok); return ok;
    case db::FieldType::Numeric:
    case db::FieldType::Double: s.toDouble(&ok); return ok;
    case db::FieldType::Currency: return Currency::parse(s.toStdString()).has_value();
    case db::FieldType::Date: return QDate::fromString(s, Qt::ISODate).isValid();
    case db::FieldType::Timestamp: return QDateTime::fromString(s, Qt::ISODate).isValid();
    case db::FieldType::String: return d.size <= 0 || text.size() <= d.size;
    default: return true;
    }
}

// Rows of the incremental search with the typed text shown in bold where it matches.
class MatchDelegate : public QStyledItemDelegate {
public:
    MatchDelegate(QCompleter* completer, QObject* parent) : QStyledItemDelegate(parent), completer_(completer) {}

    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QStyleOptionViewItem opt(option);
        initStyleOption(&opt, index);
        const QString text = opt.text;
        const QString typed = completer_ ? completer_->completionPrefix() : QString();
        const qsizetype at = typed.isEmpty() ? -1 : text.indexOf(typed, 0, Qt::CaseInsensitive);
        if (at < 0) {
            QStyledItemDelegate::paint(p, option, index);
            return;
        }
        QStyle* style = opt.widget ? opt.widget->style() : QApplication::style();
        opt.text.clear();
        style->drawControl(QStyle::CE_ItemViewItem, &opt, p, opt.widget);
        QRect r = style->subElementRect(QStyle::SE_ItemViewItemText, &opt, opt.widget).adjusted(2, 0, -2, 0);
        p->save();
        p->setPen(opt.palette.color(opt.state & QStyle::State_Selected ? QPalette::HighlightedText : QPalette::Text));
        QFont bold = opt.font;
        bold.setBold(true);
        const QString parts[] = {text.left(at), text.mid(at, typed.size()), text.mid(at + typed.size())};
        for (int i = 0; i < 3 && r.width() > 0; ++i) {
            const QFont& f = i == 1 ? bold : opt.font;
            p->setFont(f);
            p->drawText(r, Qt::AlignLeft | Qt::AlignVCenter, parts[i]);
            r.setLeft(r.left() + QFontMetrics(f).horizontalAdvance(parts[i]));
        }
        p->restore();
    }

private:
    QPointer<QCompleter> completer_;
};

} // namespace

TVelEditComboButton::TVelEditComboButton(QWidget* parent) : QWidget(parent)
{
    edit_ = new QLineEdit(this);
    edit_->setObjectName(QStringLiteral("Edit"));
    combo_ = new QComboBox(this);
    combo_->setObjectName(QStringLiteral("Combo"));
    combo_->setInsertPolicy(QComboBox::NoInsert);
    emptyList_ = new QStandardItemModel(this);
    combo_->setModel(emptyList_);
    boton_ = new QToolButton(this);
    boton_->setObjectName(QStringLiteral("Boton"));
    boton_->setFocusPolicy(Qt::NoFocus);
    SetGlyphButton(QIcon::fromTheme(QStringLiteral("edit-find")));
    setFocusProxy(edit_);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setMinimumWidth(kMinWidth);
    setFixedHeight(kHeight);
    resize(273, kHeight);

    connect(edit_, &QLineEdit::textChanged, this, &TVelEditComboButton::editChanged);
    connect(combo_, &QComboBox::activated, this, &TVelEditComboButton::comboPicked);
    connect(boton_, &QToolButton::clicked, this, &TVelEditComboButton::ButtonClick);
    focusLink_ = connect(qApp, &QApplication::focusChanged, this, &TVelEditComboButton::focusMoved);
    listView_ = combo_->view();
    combo_->installEventFilter(this);
    listView_->installEventFilter(this);
    layoutParts();
}

TVelEditComboButton::~TVelEditComboButton()
{
    // The children go after this part of the object: their focus changes must not reach it.
    disconnect(focusLink_);
    link_.detach();
    for (const auto& c : lookupLinks_) disconnect(c);
}

// ---- layout ----

QSize TVelEditComboButton::sizeHint() const { return {273, kHeight}; }
QSize TVelEditComboButton::minimumSizeHint() const { return {kMinWidth, kHeight}; }

void TVelEditComboButton::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layoutParts();
}

void TVelEditComboButton::layoutParts()
{
    const int w = width();
    edit_->setGeometry(0, 0, widthEdit_, kHeight);
    combo_->setGeometry(widthEdit_, 0, std::max(0, w - widthButton_ - widthEdit_), kHeight);
    boton_->setGeometry(w - widthButton_, 0, widthButton_, kHeight);
}

void TVelEditComboButton::SetWidthEdit(int w)
{
    widthEdit_ = std::max(0, w);
    layoutParts();
}

void TVelEditComboButton::SetWidthButton(int w)
{
    widthButton_ = std::max(0, w);
    layoutParts();
}

void TVelEditComboButton::SetGlyphButton(const QIcon& icon)
{
    boton_->setIcon(icon);
    boton_->setText(icon.isNull() ? QStringLiteral("…") : QString());
}

void TVelEditComboButton::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::EnabledChange) editingChanged();
}

// ---- list ----

void TVelEditComboButton::SetLookup(db::RecordSet* source, const QString& keyField, const QString& displayField)
{
    keyField_ = keyField;
    displayField_ = displayField;
    SetLookupSource(source);
}

void TVelEditComboButton::SetLookupSource(db::RecordSet* source)
{
    for (const auto& c : lookupLinks_) disconnect(c);
    lookupLinks_.clear();
    lookup_ = source;
    RecordSetModel* old = model_;
    model_ = source ? new RecordSetModel(source, this) : nullptr;
    if (source) {
        // Connected after the model's own, so the row is chosen again once the list has changed:
        // at once among the rows already read, and with every row once the signal is over
        // (reading more rows inside it would reach other views of the list out of order).
        auto changed = [this] {
            indexDirty_ = true;
            showComboValue(false);
            if (showPending_) return;
            showPending_ = true;
            QMetaObject::invokeMethod(this, [this] {
                showPending_ = false;
                showComboValue();
            }, Qt::QueuedConnection);
        };
        lookupLinks_ << connect(source, &db::RecordSet::reset, this, changed)
                     << connect(source, &db::RecordSet::rowsAppended, this, changed)
                     << connect(source, &db::RecordSet::rowInserted, this, changed)
                     << connect(source, &db::RecordSet::rowRemoved, this, changed)
                     << connect(source, &db::RecordSet::rowRefreshed, this, changed)
                     << connect(source, &db::RecordSet::fieldChanged, this, changed);
    }
    rebuildList();
    delete old;
}

void TVelEditComboButton::SetLookupField(const QString& field)
{
    keyField_ = field;
    rebuildList();
}

void TVelEditComboButton::SetLookupDisplay(const QString& field)
{
    displayField_ = field;
    rebuildList();
}

void TVelEditComboButton::rebuildList()
{
    indexDirty_ = true;
    {
        Sincronizando s;
        combo_->setModel(model_ ? static_cast<QAbstractItemModel*>(model_) : emptyList_);
    }
    const int display = lookup_ ? lookup_->fieldIndex(displayField_) : -1;
    combo_->setModelColumn(std::max(0, display));
    if (completer_) {
        completer_->setModel(model_);
        completer_->setCompletionColumn(std::max(0, display));
    }
    // The setters copy the code box into the list.
    if (!g_sincronizando) {
        Sincronizando s;
        setComboValue(edit_->text().isEmpty() ? QVariant() : QVariant(edit_->text()));
    } else {
        showComboValue();
    }
}

void TVelEditComboButton::SetIncrementalSearch(bool on)
{
    if (on == incremental_) return;
    incremental_ = on;
    if (!on) {
        delete completer_;
        completer_ = nullptr;
    }
    combo_->setEditable(on);
    if (on) {
        combo_->setInsertPolicy(QComboBox::NoInsert);
        combo_->lineEdit()->installEventFilter(this);
        combo_->lineEdit()->setReadOnly(readOnly_);
        completer_ = new QCompleter(combo_);
        completer_->setCompletionMode(QCompleter::PopupCompletion);
        completer_->setFilterMode(Qt::MatchContains);
        completer_->setCaseSensitivity(Qt::CaseInsensitive);
        combo_->setCompleter(completer_);
        completer_->popup()->setItemDelegate(new MatchDelegate(completer_, completer_->popup()));
        // Ahead of the completer's own filters, which take the keys while its list is open.
        completer_->popup()->installEventFilter(this);
        combo_->removeEventFilter(this);
        combo_->installEventFilter(this);
    }
    rebuildList();
}

int TVelEditComboButton::findRow(const QVariant& code, bool fetch)
{
    if (!lookup_ || !lookup_->isOpen()) return -1;
    const int key = lookup_->fieldIndex(keyField_);
    if (key < 0) return -1;
    const db::FieldType type = lookup_->fieldDef(key).type;
    const QString wanted = keyText(code, type);
    if (wanted.isEmpty()) return -1;
    if (indexDirty_ && !fetch) {
        for (int row = 0; row < lookup_->rowCount(); ++row)
            if (keyText(lookup_->valueAt(row, key), type) == wanted) return row;
        return -1;
    }
    if (indexDirty_) {
        const bool was = showing_;
        showing_ = true;  // fetching announces rows; the index is being built for them
        lookup_->fetchAll();
        showing_ = was;
        keyIndex_.clear();
        for (int row = lookup_->rowCount() - 1; row >= 0; --row)
            keyIndex_.insert(keyText(lookup_->valueAt(row, key), type), row);
        indexDirty_ = false;
    }
    return keyIndex_.value(wanted, -1);
}

QVariant TVelEditComboButton::keyAt(int row) const
{
    if (!lookup_ || row < 0 || row >= lookup_->rowCount()) return {};
    const int key = lookup_->fieldIndex(keyField_);
    return key < 0 ? QVariant() : lookup_->valueAt(row, key);
}

void TVelEditComboButton::setComboValue(const QVariant& value)
{
    comboValue_ = value;
    showComboValue();
}

// Selects the list row of the list's value, or none.
void TVelEditComboButton::showComboValue(bool fetch)
{
    if (showing_) return;
    showing_ = true;
    const int row = findRow(comboValue_, fetch);
    showing_ = false;
    const bool blocked = combo_->blockSignals(true);
    combo_->setCurrentIndex(row);
    if (combo_->isEditable() && row < 0) combo_->setEditText(QString());
    combo_->blockSignals(blocked);
}

QString TVelEditComboButton::Text() const
{
    if (!lookup_) return {};
    const int display = lookup_->fieldIndex(displayField_);
    const int row = const_cast<TVelEditComboButton*>(this)->findRow(comboValue_);
    return row < 0 || display < 0 ? QString() : lookup_->textAt(row, display);
}

void TVelEditComboButton::RefrescaCombo()
{
    const QVariant v = comboValue_;
    indexDirty_ = true;
    setComboValue(QVariant());
    setComboValue(v);
}

QString TVelEditComboButton::Value() const { return edit_->text(); }

void TVelEditComboButton::SetValue(const QString& code) { edit_->setText(code); }

// Code box -> list.
void TVelEditComboButton::editChanged(const QString& text)
{
    if (g_sincronizando) return;
    Sincronizando s;
    setComboValue(text.isEmpty() ? QVariant() : QVariant(text));
    modified_ = true;
}

// List -> code box, when the user picks a row.
void TVelEditComboButton::comboPicked(int row)
{
    if (g_sincronizando) return;
    Sincronizando s;
    const QVariant key = keyAt(row);
    comboValue_ = key;
    showComboValue();
    if (!key.toString().isEmpty()) edit_->setText(key.toString());
    modified_ = true;
}

bool TVelEditComboButton::eventFilter(QObject* watched, QEvent* event)
{
    // Tabbing out of the open list takes its highlighted row. The keys reach the list or, while
    // the search list is open, the combo (its focus proxy); the search list's own filter takes
    // Tab before anyone sees the key press, but not the shortcut check that precedes it.
    const bool keyEvent = event->type() == QEvent::KeyPress || event->type() == QEvent::ShortcutOverride;
    if (keyEvent && (watched == listView_ || watched == combo_ || (completer_ && watched == completer_->popup()))) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        QAbstractItemView* list = completer_ && completer_->popup()->isVisible() ? completer_->popup() : listView_;
        const bool tab = key == Qt::Key_Tab || key == Qt::Key_Backtab;
        // The plain list eats Tab: it is taken on the key press, and focus moves on from here.
        const bool now = list != listView_ || event->type() == QEvent::KeyPress;
        if (tab && now && list->isVisible() && list->currentIndex().isValid()) {
            QModelIndex at = list->currentIndex();
            if (auto* proxy = qobject_cast<QAbstractProxyModel*>(list->model())) at = proxy->mapToSource(at);
            comboPicked(at.row());
            if (list == listView_) {
                combo_->hidePopup();
                focusNextPrevChild(key == Qt::Key_Tab);
                return true;
            }
        }
    }
    if (watched == listView_ || (completer_ && watched == completer_->popup())) return QWidget::eventFilter(watched, event);
    const bool inCombo = watched == combo_ || (combo_->lineEdit() && watched == combo_->lineEdit());
    if (!inCombo) return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
        if (readOnly_) return true;
        break;
    case QEvent::KeyPress: {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Tab || key == Qt::Key_Backtab) break;
        if (readOnly_) return true;
        if (key == Qt::Key_Backspace) {
            edit_->clear();
            return true;
        }
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            edit_->setText(comboValue_.isNull() ? QString() : comboValue_.toString());
            return true;
        }
        if (key == Qt::Key_Escape) {
            Sincronizando s;
            setComboValue(edit_->text().isEmpty() ? QVariant() : QVariant(edit_->text()));
            return true;
        }
        break;
    }
    case QEvent::FocusIn:
        // The incremental search filters every row, not just those read so far.
        if (lookup_ && lookup_->isOpen() && lookup_->canFetchMore()) lookup_->fetchAll();
        break;
    case QEvent::FocusOut:
        // Only list values: text typed to search gives way to the name of the list's value.
        if (combo_->isEditable() && !combo_->view()->isVisible()) showComboValue();
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

// ---- focus ----

bool TVelEditComboButton::contains(const QWidget* w) const
{
    for (const QWidget* p = w; p; p = p->parentWidget())
        if (p == this || (completer_ && p == completer_->popup())) return true;
    return false;
}

// Entering and leaving the control as a whole; focus that goes to another window (a message
// box, a search window) comes back, so only a move within this window leaves the control.
void TVelEditComboButton::focusMoved(QWidget*, QWidget* now)
{
    if (!now) return;
    if (contains(now)) {
        if (!inside_) {
            inside_ = true;
            emit Entered();
        }
        return;
    }
    if (!inside_ || now->window() != window()) return;
    inside_ = false;
    UpdateRecord();
    if (combo_->isEditable()) showComboValue();
    emit Exited();
}

// ---- data link ----

void TVelEditComboButton::SetDataSource(db::RecordSet* records)
{
    link_.setRecords(records);
}


void TVelEditComboButton::SetDataField(const QString& field)
{
    link_.setField(field);
}




// Field -> control.
void TVelEditComboButton::dataChanged()
{
    if (!link_.records()) return;
    Sincronizando s;
    if (hasRow()) {
        edit_->setText(link_.records()->text(link_.field()));
        setComboValue(link_.records()->value(link_.field()));
    } else {
        edit_->clear();
        setComboValue(QVariant());
    }
    modified_ = false;
}

void TVelEditComboButton::editingChanged()
{
    if (!link_.records()) return;  // an unbound control stays writable
    const bool on = editing();
    boton_->setEnabled(isEnabled() && on);
    readOnly_ = !on;
    edit_->setReadOnly(readOnly_);
    if (combo_->lineEdit()) combo_->lineEdit()->setReadOnly(readOnly_);
}

void TVelEditComboButton::UpdateRecord()
{
    if (modified_) updateData();
}

// Control -> field.
void TVelEditComboButton::updateData()
{
    if (!hasRow()) return;
    const QString text = edit_->text();
    try {
        if (link_.records()->state() == db::RecordSet::State::Browse) link_.records()->edit();
    } catch (const std::exception&) {
        return;  // the record cannot be edited now
    }
    if (!editing()) return;
    try {
        if (text.isEmpty()) {
            if (!link_.records()->isNull(link_.field())) link_.records()->clear(link_.field());
        } else if (link_.records()->isNull(link_.field()) || (link_.records()->value(link_.field()).toString() != text && link_.records()->text(link_.field()) != text)) {
            link_.records()->setText(link_.field(), text);
        }
        modified_ = false;
    } catch (const db::Refused& e) {
        restoreFromField();
        // A value the field cannot hold is dropped silently; a rule's own message is passed on.
        if (convertible(link_.records()->fieldDef(link_.field()), text) && !e.message().isEmpty()) emit Refused(e.message());
    } catch (const std::exception& e) {
        restoreFromField();
        emit Refused(QString::fromUtf8(e.what()));
    }
}

void TVelEditComboButton::restoreFromField()
{
    {
        Sincronizando s;
        edit_->setText(hasRow() ? link_.records()->text(link_.field()) : QString());
        setComboValue(hasRow() ? link_.records()->value(link_.field()) : QVariant());
    }
    edit_->selectAll();
    modified_ = false;
}

} // namespace widgets
