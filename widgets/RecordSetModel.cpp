/*
 * Presents a record set as a Qt table: cells, headers, flags, incremental fetching, editing and
 * sorting. Sorting never moves records; it fills order_, a list of record rows by view position,
 * and while that list is empty view and record rows coincide. The record set's signals are turned
 * into model signals, and a change in the number of rows drops the sort order. Shown text goes
 * through a mask, a text hook or the column kind, while edits are parsed, written to the record
 * set and, if refused, reported through editRefused. Titles, masks and kinds set by callers are
 * held under upper-case field names and so outlive a reset, unlike what is worked out per column
 * index.
 */
#include "widgets/RecordSetModel.h"

#include <QLocale>
#include <algorithm>

#include "base/UtilidadesFormato.h"
#include "db/Error.h"
#include "widgets/FieldBinder.h"

namespace widgets {

namespace {

// Integer is left out on purpose: integer cells skip both the es_ES edit text in data() and the
// parsing in tecleado().
bool esNumeroDecimal(db::FieldType t)
{
    return t == db::FieldType::Currency || t == db::FieldType::Numeric || t == db::FieldType::Double;
}

} // namespace

RecordSetModel::RecordSetModel(db::RecordSet* records, QObject* parent) : QAbstractTableModel(parent), records_(records)
{
    using db::RecordSet;
    // The kind caches are keyed by column index and deduced from the values read, so they go
    // together with the sort order when the set is read again.
    connect(records, &RecordSet::reset, this, [this] {
        beginResetModel();
        order_.clear();
        guessed_.clear();
        emptyAt_.clear();
        settled_.clear();
        endResetModel();
    });
    connect(records, &RecordSet::rowsAppended, this, [this](int first, int last) {
        // The stored row numbers no longer cover the set once rows are added, so a sorted view
        // goes back to record order with a full reset instead of a partial insert.
        if (!order_.empty()) { beginResetModel(); order_.clear(); endResetModel(); return; }
        // Rows fetched by the model itself are announced in fetchMore.
        if (inFetch_) return;
        beginInsertRows({}, first, last);
        endInsertRows();
    });
    connect(records, &RecordSet::rowInserted, this, [this](int row) {
        // An insertion shifts the record rows after it: with order_ {2,0,1} and a row inserted at
        // 1, the entries 2 and 1 would point at other records. Dropping the order avoids that.
        if (!order_.empty()) { beginResetModel(); order_.clear(); endResetModel(); return; }
        beginInsertRows({}, row, row);
        endInsertRows();
    });
    connect(records, &RecordSet::rowRemoved, this, [this](int row) {
        if (!order_.empty()) { beginResetModel(); order_.clear(); endResetModel(); return; }
        beginRemoveRows({}, row, row);
        endRemoveRows();
    });
    auto rowChanged = [this](int row) {
        if (row < 0) return;
        // Signals carry record rows, but views need view rows. With order_ {2,0,1}, a change in
        // record row 0 is announced at view row 1. The order is kept even if the sorted column was
        // the one changed, so a row does not jump while it is being edited.
        const int v = order_.empty() ? row : static_cast<int>(std::find(order_.begin(), order_.end(), row) - order_.begin());
        emit dataChanged(index(v, 0), index(v, columnCount() - 1));
    };
    connect(records, &RecordSet::fieldChanged, this, [rowChanged](int row, int) { rowChanged(row); });
    connect(records, &RecordSet::rowRefreshed, this, rowChanged);
}

// When sorted, viewRow must lie within order_, since it is used as an index unchecked.
int RecordSetModel::recordRow(int viewRow) const
{
    return order_.empty() ? viewRow : order_[static_cast<size_t>(viewRow)];
}

// Inverse of recordRow(), with -1 for a row outside the set or absent from the order. It searches
// linearly when sorted, so it is costly to call for every row of a large list.
int RecordSetModel::viewRow(int recordRow) const
{
    if (!records_ || recordRow < 0 || recordRow >= records_->rowCount()) return -1;
    if (order_.empty()) return recordRow;
    const auto it = std::find(order_.begin(), order_.end(), recordRow);
    return it == order_.end() ? -1 : static_cast<int>(it - order_.begin());
}

int RecordSetModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() || !records_ ? 0 : records_->rowCount();
}

int RecordSetModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() || !records_ ? 0 : records_->fieldCount();
}

QVariant RecordSetModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || !records_) return {};
    const int row = recordRow(index.row());
    switch (role) {
    case Qt::DisplayRole:
        return cellText(row, index.column());
    case Qt::CheckStateRole: {
        // A text hook decides what the cell says, so such a column shows its text and gets no
        // check box; flags() applies the same condition.
        if (records_->hasTextHook(index.column())) return {};
        const ColumnKind k = columnKind(index.column());
        if (!isTick(k)) return {};
        return int(tickChecked(k, records_->valueAt(row, index.column())) ? Qt::Checked : Qt::Unchecked);
    }
    case Qt::EditRole: {
        // A number is edited in the es_ES form with every decimal it holds, never grouped, so that
        // the text handed back reads as the same value.
        const QVariant v = records_->valueAt(row, index.column());
        // The grouping dots are stripped after formatting: 1234.5 becomes "1.234,5" and is edited
        // as "1234,5", which tecleado() can read back.
        if (esNumeroDecimal(records_->fieldDef(index.column()).type) && v.isValid() && !v.isNull())
            return FieldBinder::numberText(v, 0, 10).remove(u'.');
        if (v.metaType() == QMetaType::fromType<Currency>()) return QString::fromStdString(v.value<Currency>().toString());
        return v;
    }
    case Qt::TextAlignmentRole: {
        const db::FieldType t = records_->fieldDef(index.column()).type;
        if (t == db::FieldType::Integer || t == db::FieldType::Currency || t == db::FieldType::Numeric || t == db::FieldType::Double)
            return QVariant(Qt::AlignRight | Qt::AlignVCenter);
        return {};
    }
    default:
        return {};
    }
}

// Both a refusal by the record set and unreadable text from tecleado() end in the same place: the
// message is kept in lastError_, editRefused is emitted and false is returned.
bool RecordSetModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!index.isValid() || (role != Qt::EditRole && role != Qt::CheckStateRole) || !records_) return false;
    if (role == Qt::CheckStateRole && !isTick(columnKind(index.column()))) return false;
    lastError_.clear();
    try {
        // setValue() takes no row and writes to the current one, so the edited row has to be made
        // current first. The set stays on that row afterwards, even when the edit is refused.
        records_->moveTo(recordRow(index.row()));
        if (role == Qt::CheckStateRole)
            records_->setValue(index.column(), tickValue(columnKind(index.column()), value.toInt() == Qt::Checked));
        else
            records_->setValue(index.column(), tecleado(index.column(), value));
        // Without postOnEdit_ the value is written but left unposted, for the caller to post.
        if (postOnEdit_) records_->post();
        return true;
    } catch (const db::Refused& e) {
        lastError_ = e.message();
    } catch (const db::Error& e) {
        lastError_ = e.message();
    }
    emit editRefused(lastError_);
    return false;
}

// What a clerk typed into a number cell, read in the es_ES form ("2,5", "1.234,5"); a text that is
// no number is refused naming the column's title.
QVariant RecordSetModel::tecleado(int column, const QVariant& value) const
{
    const db::FieldDef& d = records_->fieldDef(column);
    if (value.typeId() != QMetaType::QString || !esNumeroDecimal(d.type)) return value;
    const QString t = value.toString().trimmed();
    // Clearing a number cell stores null, not zero.
    if (t.isEmpty()) return QVariant();
    if (d.type == db::FieldType::Currency) {
        if (const auto c = Currency::parseDisplay(t.toStdString())) return QVariant::fromValue(*c);
    } else if (const auto x = LeeNumeroEspanol(t)) {
        return *x;
    }
    // Thrown inside the try block of setData(), which turns it into the editRefused message.
    throw db::Refused(QStringLiteral("Valor no válido para %1: %2").arg(columnTitle(column), t));
}

QVariant RecordSetModel::headerData(int section, Qt::Orientation o, int role) const
{
    if (role != Qt::DisplayRole || !records_) return {};
    if (o == Qt::Horizontal) return section >= 0 && section < records_->fieldCount() ? QVariant(columnTitle(section)) : QVariant();
    // Row headers number view positions from 1, so they stay in sequence when the list is sorted.
    return section + 1;
}

bool RecordSetModel::setHeaderData(int section, Qt::Orientation o, const QVariant& value, int role)
{
    if (o != Qt::Horizontal || (role != Qt::DisplayRole && role != Qt::EditRole) || !records_ || section < 0
        || section >= records_->fieldCount())
        return false;
    const QString field = records_->fieldDef(section).name.toUpper();
    // A null value brings back the default title, but a valid empty text is stored as an empty
    // title; setTitle() instead treats empty as removal.
    if (!value.isValid() || value.isNull()) titles_.remove(field);
    else titles_.insert(field, value.toString());
    emit headerDataChanged(o, section, section);
    return true;
}

void RecordSetModel::setTitle(const QString& field, const QString& title)
{
    if (title.isEmpty()) titles_.remove(field.toUpper());
    else titles_.insert(field.toUpper(), title);
    // The title is stored by name without looking up its column, so all the headers are announced
    // as changed. A title may also be set before the record set has any fields.
    if (records_ && records_->fieldCount() > 0) emit headerDataChanged(Qt::Horizontal, 0, records_->fieldCount() - 1);
}

QString RecordSetModel::columnTitle(int column) const
{
    if (!records_ || column < 0 || column >= records_->fieldCount()) return {};
    const db::FieldDef& def = records_->fieldDef(column);
    const auto it = titles_.constFind(def.name.toUpper());
    if (it != titles_.constEnd()) return *it;
    // The shared caption applies when the field carries no label of its own; a title set by the
    // caller has already won over both.
    if (def.label.isEmpty())
        if (const QString common = commonCaption(def.name); !common.isEmpty()) return common;
    return def.displayLabel();
}

Qt::ItemFlags RecordSetModel::flags(const QModelIndex& index) const
{
    if (!index.isValid() || !records_) return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    const db::FieldDef& d = records_->fieldDef(index.column());
    if (!d.readOnly && !d.calculated && !readOnly_.contains(d.name.toUpper())) {
        f |= Qt::ItemIsEditable;
        if (isTick(columnKind(index.column())) && !records_->hasTextHook(index.column())) f |= Qt::ItemIsUserCheckable;
    }
    return f;
}

bool RecordSetModel::canFetchMore(const QModelIndex& parent) const
{
    return !parent.isValid() && records_ && records_->canFetchMore();
}

void RecordSetModel::fetchMore(const QModelIndex& parent)
{
    if (!canFetchMore(parent)) return;
    // The row count must be taken before fetching, as it is the first new row. With 100 rows and
    // 50 fetched, rows 100 to 149 are announced here, while inFetch_ silences the rowsAppended
    // handler that would announce them a second time.
    const int first = records_->rowCount();
    inFetch_ = true;
    const int got = records_->fetchMore(batch_);
    inFetch_ = false;
    if (got <= 0) return;
    beginInsertRows({}, first, first + got - 1);
    endInsertRows();
}

void RecordSetModel::setColumnKind(const QString& field, ColumnKind kind)
{
    if (kind == ColumnKind::Auto) kinds_.remove(field.toUpper());
    else kinds_.insert(field.toUpper(), kind);
    // All three caches are emptied because columnKind() consults settled_ before kinds_, and an
    // earlier result would hide the new kind.
    guessed_.clear();
    emptyAt_.clear();
    settled_.clear();
    if (records_ && records_->fieldCount() > 0 && rowCount() > 0) emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
}

// The first source that answers wins: a kind set by the caller, the one declared for the field
// name, the field type, and for one-character strings the values themselves. In settled_, Auto
// marks a column not yet worked out.
ColumnKind RecordSetModel::columnKind(int column) const
{
    if (!records_ || column < 0 || column >= records_->fieldCount()) return ColumnKind::Text;
    if (column < settled_.size() && settled_[column] != ColumnKind::Auto) return settled_[column];
    const db::FieldDef& def = records_->fieldDef(column);
    const QString name = def.name.toUpper();
    // Worked out once a column (until the set is read again or a kind is set): it is asked for
    // every cell shown, sorted, printed or exported.
    const auto settle = [&](ColumnKind k) {
        if (settled_.size() < records_->fieldCount()) settled_.resize(records_->fieldCount(), ColumnKind::Auto);
        settled_[column] = k;
        return k;
    };
    if (const auto it = kinds_.constFind(name); it != kinds_.constEnd()) return settle(*it);
    if (const ColumnKind k = declaredColumnKind(name); k != ColumnKind::Auto) return settle(k);
    if (def.type != db::FieldType::String || def.size != 1) return settle(kindByType(def));
    if (const auto it = guessed_.constFind(column); it != guessed_.constEnd()) return *it;
    // A scan that found only blanks is not final. It is remembered with the row count it covered:
    // blank over 50 rows gives Text until the count changes, and then the column is scanned again.
    if (const auto it = emptyAt_.constFind(column); it != emptyAt_.constEnd() && *it == records_->rowCount()) return ColumnKind::Text;
    // A one-character column is a tick column when every value read so far is 'T' or 'F'.
    bool any = false, ticks = true;
    // Blanks are skipped and the first other value ends the scan: "T", null, "F" gives a tick
    // column, while "T", "S" gives text. Only rows already fetched are seen, and once a value has
    // been found the result is kept in guessed_ as later rows arrive.
    for (int r = 0; r < records_->rowCount() && ticks; ++r) {
        const QVariant v = records_->valueAt(r, column);
        if (!v.isValid() || v.isNull()) continue;
        const QString t = v.toString().trimmed().toUpper();
        if (t.isEmpty()) continue;
        any = true;
        ticks = t == QLatin1String("T") || t == QLatin1String("F");
    }
    const ColumnKind k = any && ticks ? ColumnKind::TickTF : ColumnKind::Text;
    if (any) guessed_.insert(column, k);
    else emptyAt_.insert(column, records_->rowCount());
    return k;
}

void RecordSetModel::setColumnMask(const QString& field, const QString& mask)
{
    if (mask.isEmpty()) masks_.remove(field.toUpper());
    else masks_.insert(field.toUpper(), mask);
    if (records_ && records_->fieldCount() > 0 && rowCount() > 0) emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
}

QString RecordSetModel::columnMask(int column) const
{
    if (!records_ || column < 0 || column >= records_->fieldCount() || masks_.isEmpty()) return {};
    const QString& name = records_->fieldDef(column).name;
    // Keys are stored in upper case, so trying the name as it stands spares a conversion per cell
    // when the field name is already upper case.
    if (const auto it = masks_.constFind(name); it != masks_.constEnd()) return *it;
    return masks_.value(name.toUpper());
}

int RecordSetModel::amountDecimals() const
{
    // A negative amountDecimals_ means none was set for this model, so the company's number
    // applies.
    return amountDecimals_ >= 0 ? amountDecimals_ : companyAmountDecimals();
}

QString RecordSetModel::cellText(int recordRow, int column) const
{
    if (!records_ || column < 0 || column >= records_->fieldCount()) return {};
    // A mask takes precedence over a text hook and works on the raw value, not on the hook's text.
    if (const QString mask = columnMask(column); !mask.isEmpty()) return maskText(records_->valueAt(recordRow, column), mask);
    if (records_->hasTextHook(column)) return records_->textAt(recordRow, column);
    return columnText(columnKind(column), records_->fieldDef(column), records_->valueAt(recordRow, column), amountDecimals());
}

void RecordSetModel::sort(int column, Qt::SortOrder order)
{
    if (!records_ || column < 0 || column >= records_->fieldCount()) return;
    // Everything is fetched before the reset begins, because order_ must cover every row and the
    // rowsAppended handler opens model changes of its own, which must not nest inside this reset.
    records_->fetchAll();
    beginResetModel();
    order_.resize(static_cast<size_t>(records_->rowCount()));
    for (size_t i = 0; i < order_.size(); ++i) order_[i] = static_cast<int>(i);
    auto key = [&](int r) { return records_->valueAt(r, column); };
    const bool asc = order == Qt::AscendingOrder;
    // Compares stored values, not shown text. Equal rows keep record order in both directions,
    // since descending reverses the test rather than the result.
    std::stable_sort(order_.begin(), order_.end(), [&](int a, int b) {
        const QVariant va = key(a), vb = key(b);
        const bool na = !va.isValid() || va.isNull(), nb = !vb.isValid() || vb.isNull();
        // Nulls count as the lowest value, and two nulls as equal, which keeps the ordering
        // consistent for stable_sort. Values null, 5, 2 in rows 0 to 2 give order_ {0,2,1}
        // ascending and {1,2,0} descending.
        if (na || nb) return asc ? (na && !nb) : (nb && !na);
        int c;
        if (va.metaType() == QMetaType::fromType<Currency>()) {
            const Currency x = va.value<Currency>(), y = vb.value<Currency>();
            c = x < y ? -1 : (y < x ? 1 : 0);
        } else if (va.typeId() == QMetaType::QString) {
            c = QString::localeAwareCompare(va.toString(), vb.toString());
        } else {
            const QPartialOrdering po = QVariant::compare(va, vb);
            // Values that cannot be ordered against each other count as equal and stay in record
            // order.
            c = po == QPartialOrdering::Less ? -1 : po == QPartialOrdering::Greater ? 1 : 0;
        }
        return asc ? c < 0 : c > 0;
    });
    endResetModel();
}

} // namespace widgets
