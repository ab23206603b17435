/*
 * Holds one DataSet table in memory from loading to writing it back. RecordFromNode turns each
 * answer element into a row, and Activate ends loading so that later posts are marked as changes.
 * Rows are sorted lazily by identifier, and the navigation, search and posting methods rely on
 * that order. An edit or insert works on a separate buffer, which Post checks and places among the
 * rows and Cancel drops. DiffGramNodes then writes the stored rows with their change marks, using
 * the same fixed text forms that loading accepts.
 */
#include "vlclink/DataDocTables.h"

#include <QDate>
#include <QDateTime>
#include <algorithm>

#include "xml/XmlError.h"
#include "vlclink/DataDocNames.h"

namespace {

// The two fields the constructor puts first. Rows reach them by position, 0 for the identifier and
// 1 for the status, so that order must not change.
const QString kId = QStringLiteral("DiffGramID");
const QString kStatus = QStringLiteral("DiffGramStatus");

// Completes the Spanish messages of RecordFromNode and converted after "no es", so each text
// brings its own article.
QString typeText(tDNdataSetTable::ColumnType t)
{
    switch (t) {
    case tDNdataSetTable::ColumnType::Integer: return QStringLiteral("un número entero válido");
    case tDNdataSetTable::ColumnType::Currency: return QStringLiteral("un número decimal válido");
    case tDNdataSetTable::ColumnType::DateTime: return QStringLiteral("una fecha válida");
    default: return QStringLiteral("un texto válido");
    }
}

// A default-built QVariant is invalid and a typed one can be null; both count as an empty field.
bool isNull(const QVariant& v) { return !v.isValid() || v.isNull(); }

// The fixed forms of the diffgram, whatever the machine's regional settings.
std::optional<QVariant> fromText(tDNdataSetTable::ColumnType type, const QString& raw)
{
    const QString text = raw.trimmed();
    switch (type) {
    case tDNdataSetTable::ColumnType::Integer: {
        bool ok = false;
        // Decimals and values beyond 32 bits fail the conversion: "2147483648" gives nullopt, not
        // a wrapped number.
        const int v = text.toInt(&ok, 10);
        if (!ok) return std::nullopt;
        return QVariant(v);
    }
    case tDNdataSetTable::ColumnType::Currency: {
        const auto c = Currency::parse(text.toStdString());
        if (!c) return std::nullopt;
        return QVariant::fromValue(*c);
    }
    case tDNdataSetTable::ColumnType::DateTime: {
        // Only the date part: the first ten characters, "yyyy-mm-dd".
        if (text.size() < 10) return std::nullopt;
        // A time or offset behind the date is dropped without conversion:
        // "2023-10-31T23:30:00+01:00" gives 31 October 2023.
        const QDate d = QDate::fromString(text.left(10), QStringLiteral("yyyy-MM-dd"));
        if (!d.isValid()) return std::nullopt;
        return QVariant(d);
    }
    // Text keeps its outer blanks, so the raw string is returned and not the trimmed copy.
    default: return QVariant(raw);
    }
}

} // namespace

tDNdataSetTable::tDNdataSetTable(const QString& name)
    : name_(name)
{
    // With these two in place, index 2 is the first data column, which RecordFromNode, Post and
    // DiffGramNodes take for granted.
    fields_.push_back({kId, ColumnType::Text, 30, false, false});
    fields_.push_back({kStatus, ColumnType::Integer, 0, false, false});
}

void tDNdataSetTable::AddField(const QString& name, ColumnType type, bool required, bool readOnly)
{
    // A row is a vector sized to the columns known when it was made, so a column added later would
    // lie beyond the end of the existing rows.
    if (!rows_.empty())
        throw XmlError(QStringLiteral("No se pueden añadir columnas a la tabla %1 con filas.").arg(name_));
    if (name.isEmpty()) throw XmlError(QStringLiteral("Una columna de la tabla %1 no tiene nombre.").arg(name_));
    // Letter case is ignored and the two built-in fields take part, so a column called
    // "diffgramid" is refused as well.
    if (FieldIndex(name) >= 0)
        throw XmlError(QStringLiteral("La tabla %1 tiene dos columnas llamadas %2.").arg(name_, name));
    fields_.push_back({name, type, type == ColumnType::Text ? 255 : 0, required, readOnly});
}

int tDNdataSetTable::FieldIndex(const QString& name) const
{
    for (size_t i = 0; i < fields_.size(); ++i)
        if (fields_[i].name.compare(name, Qt::CaseInsensitive) == 0) return int(i);
    return -1;
}

// Turns the -1 of FieldIndex into an error before the methods that take a column name use it as an
// index.
int tDNdataSetTable::requireField(const QString& name) const
{
    const int i = FieldIndex(name);
    if (i < 0) throw XmlError(QStringLiteral("La tabla %1 no tiene la columna %2.").arg(name_, name));
    return i;
}

// Only browsing needs a stored row; during an edit or insert the values live in buffer_.
void tDNdataSetTable::requireRow() const
{
    if (state_ == State::Browse && (current_ < 0 || current_ >= RecordCount()))
        throw XmlError(QStringLiteral("La tabla %1 no tiene fila actual.").arg(name_));
}

// ---- loading ----

void tDNdataSetTable::RecordFromNode(const XmlElement& row, QStringList* warnings)
{
    // A pending edit is stored first, because Post needs current_ to find the edited row and the
    // end of this method resets it.
    if (state_ != State::Browse) Post();
    ++recCounter_;
    // Columns that no child element names stay invalid and therefore read as null.
    Row r(int(fields_.size()));
    const QString id = datadoc::attribute(row, datadoc::kDiffgr, "id");
    r[0] = id;
    r[1] = int(dgUnchanged);
    for (XmlElement child = row.firstChildElement(); child; child = child.nextSiblingElement()) {
        const QString column = child.localName();
        const int f = FieldIndex(column);
        // Refuses -1 for an unknown column and also 0 and 1, so a child element cannot overwrite
        // the identifier or the status.
        if (f < 2)
            throw XmlError(QStringLiteral("La fila %1 de la tabla %2 trae la columna %3, que el esquema no define.")
                               .arg(id, name_, column));
        const QString text = child.text();
        // Blank text in a number or date column is a plain null and gives no warning; in a text
        // column it is kept as the value.
        if (fields_[size_t(f)].type != ColumnType::Text && text.trimmed().isEmpty()) {
            r[f] = QVariant();
            continue;
        }
        const auto v = fromText(fields_[size_t(f)].type, text);
        if (!v) {
            // One odd value must not cost the rest of the answer: the field stays empty.
            if (warnings)
                warnings->append(
                    QStringLiteral("El valor «%1» de la columna %2 (fila %3 de la tabla %4) no es %5; el campo "
                                   "queda vacío.")
                        .arg(text.left(60), column, id, name_, typeText(fields_[size_t(f)].type)));
            r[f] = QVariant();
            continue;
        }
        r[f] = *v;
    }
    rows_.push_back(std::move(r));
    // Sorting waits until the rows are next needed in order, so loading many rows sorts them once.
    // The old position would mean nothing afterwards, so it is dropped.
    sorted_ = false;
    current_ = -1;
}

// From here on SetValue enforces read-only columns and Post generates identifiers for new rows.
void tDNdataSetTable::Activate()
{
    loading_ = false;
    First();
}

// Const so that readers such as Value and IsChanged can call it, which is why rows_ and sorted_
// are mutable. The binary searches are valid only after it has run. The stable sort keeps rows
// with equal identifiers in arrival order.
void tDNdataSetTable::SortIfNeeded() const
{
    if (sorted_) return;
    std::stable_sort(rows_.begin(), rows_.end(),
                     [](const Row& a, const Row& b) { return a[0].toString() < b[0].toString(); });
    sorted_ = true;
}

// ---- navigation ----

void tDNdataSetTable::First()
{
    // Moving stores a pending edit. If Post throws because a required column is empty, the move
    // does not happen and the edit stays open.
    if (state_ != State::Browse) Post();
    SortIfNeeded();
    current_ = rows_.empty() ? -1 : 0;
    bof_ = true;
    // An empty table sets both flags, so a loop from First until Eof runs zero times.
    eof_ = rows_.empty();
}

void tDNdataSetTable::Last()
{
    if (state_ != State::Browse) Post();
    SortIfNeeded();
    current_ = RecordCount() - 1;
    eof_ = true;
    bof_ = rows_.empty();
}

void tDNdataSetTable::Next()
{
    if (state_ != State::Browse) Post();
    SortIfNeeded();
    // The position stays on the last row when the end is reached: with 3 rows, after First, the
    // third Next leaves current_ at 2 and only sets eof_.
    if (current_ + 1 < RecordCount()) {
        ++current_;
        bof_ = false;
    } else {
        eof_ = true;
    }
}

void tDNdataSetTable::Prior()
{
    if (state_ != State::Browse) Post();
    SortIfNeeded();
    if (current_ > 0) {
        --current_;
        eof_ = false;
    } else {
        bof_ = true;
    }
}

// A miss returns false and leaves the position and flags alone, but a pending edit has been posted
// by then. Among equal identifiers the first row is taken.
bool tDNdataSetTable::FindKey(const QString& diffGramId)
{
    if (state_ != State::Browse) Post();
    SortIfNeeded();
    const auto it = std::lower_bound(rows_.begin(), rows_.end(), diffGramId,
                                     [](const Row& r, const QString& id) { return r[0].toString() < id; });
    if (it == rows_.end() || (*it)[0].toString() != diffGramId) return false;
    current_ = int(it - rows_.begin());
    eof_ = bof_ = false;
    return true;
}

// ---- values ----

QVariant tDNdataSetTable::Value(int field) const
{
    if (field < 0 || field >= FieldCount()) throw XmlError(QStringLiteral("La tabla %1 no tiene la columna %2.").arg(name_).arg(field));
    // An open edit or insert is read from the buffer, so callers see values that are not posted
    // yet.
    if (state_ != State::Browse) return buffer_[field];
    SortIfNeeded();
    if (current_ < 0 || current_ >= RecordCount()) return QVariant();
    return rows_[size_t(current_)][field];
}

QVariant tDNdataSetTable::Value(const QString& field) const
{
    return Value(requireField(field));
}

bool tDNdataSetTable::IsNull(const QString& field) const
{
    return isNull(Value(field));
}

QString tDNdataSetTable::AsString(const QString& field) const
{
    const int f = requireField(field);
    return ValueText(fields_[size_t(f)].type, Value(f));
}

QString tDNdataSetTable::ValueText(ColumnType type, const QVariant& value)
{
    if (isNull(value)) return {};
    switch (type) {
    case ColumnType::Currency: {
        const Currency c = value.metaType() == QMetaType::fromType<Currency>() ? value.value<Currency>()
                                                                                : Currency::fromDouble(value.toDouble());
        // Four decimals are asked for and then shortened: "12.5000" becomes "12.5" and "100.0000"
        // becomes "100". The decimal point stops the loop, so zeros of the whole part survive.
        QString s = QString::fromStdString(c.toString(4));
        while (s.endsWith(QLatin1Char('0'))) s.chop(1);
        if (s.endsWith(QLatin1Char('.'))) s.chop(1);
        return s;
    }
    case ColumnType::DateTime: return value.toDate().toString(QStringLiteral("yyyy-MM-dd"));
    case ColumnType::Integer: return QString::number(value.toInt());
    default: return value.toString();
    }
}

// Brings a caller's value to the type the column stores, or throws before the row is touched. Null
// passes even for a required column; Post is where that is checked.
QVariant tDNdataSetTable::converted(int field, const QVariant& value) const
{
    const Field& f = fields_[size_t(field)];
    if (isNull(value)) return QVariant();
    auto bad = [&]() {
        return XmlError(QStringLiteral("El valor «%1» no es %2 para la columna %3 de la tabla %4.")
                            .arg(value.toString().left(60), typeText(f.type), f.name, name_));
    };
    switch (f.type) {
    case ColumnType::Integer: {
        if (value.typeId() == QMetaType::QString) {
            const auto v = fromText(f.type, value.toString());
            if (!v) throw bad();
            return *v;
        }
        bool ok = false;
        // Read as 64 bits first, so 3000000000 is seen to be out of range and does not wrap when
        // narrowed to int.
        const qlonglong n = value.toLongLong(&ok);
        if (!ok || n < INT32_MIN || n > INT32_MAX) throw bad();
        return QVariant(int(n));
    }
    case ColumnType::Currency: {
        if (value.metaType() == QMetaType::fromType<Currency>()) return value;
        if (value.typeId() == QMetaType::QString) {
            const auto v = fromText(f.type, value.toString());
            if (!v) throw bad();
            return *v;
        }
        if (value.typeId() == QMetaType::Double || value.typeId() == QMetaType::Float)
            return QVariant::fromValue(Currency::fromDouble(value.toDouble()));
        bool ok = false;
        const qlonglong n = value.toLongLong(&ok);
        if (!ok) throw bad();
        return QVariant::fromValue(Currency::fromInt(n));
    }
    case ColumnType::DateTime: {
        if (value.typeId() == QMetaType::QDate) return value;
        if (value.typeId() == QMetaType::QDateTime) return QVariant(value.toDateTime().date());
        const auto v = fromText(f.type, value.toString());
        if (!v) throw bad();
        return *v;
    }
    default: return QVariant(value.toString());
    }
}

// ---- editing ----

void tDNdataSetTable::Edit()
{
    // A second call keeps the buffer, so values already set are not overwritten by the stored row.
    if (state_ != State::Browse) return;
    SortIfNeeded();
    requireRow();
    buffer_ = rows_[size_t(current_)];
    state_ = State::Edit;
}

void tDNdataSetTable::Insert()
{
    if (state_ != State::Browse) Post();
    // current_ is not moved, so Cancel goes back to the row that was current before.
    buffer_ = Row(int(fields_.size()));
    state_ = State::Insert;
}

void tDNdataSetTable::SetValue(const QString& field, const QVariant& value)
{
    SetValue(requireField(field), value);
}

void tDNdataSetTable::SetValue(int field, const QVariant& value)
{
    if (field < 0 || field >= FieldCount()) throw XmlError(QStringLiteral("La tabla %1 no tiene la columna %2.").arg(name_).arg(field));
    if (!loading_ && fields_[size_t(field)].readOnly)
        throw XmlError(QStringLiteral("La columna %1 de la tabla %2 es de solo lectura.").arg(fields_[size_t(field)].name, name_));
    // Converted before Edit is called, so a refused value leaves a browsing table browsing.
    const QVariant v = converted(field, value);
    if (state_ == State::Browse) Edit();
    buffer_[field] = v;
}

// The binary search needs sorted rows, which Post sees to before calling. With table "T", counter
// 3 and a stored row T4, the loop passes over T4 and returns T5.
QString tDNdataSetTable::nextIdentifier()
{
    // The table name and the row counter; a number already taken by a row of the answer is
    // passed over, so two rows never share an identifier.
    for (;;) {
        ++recCounter_;
        const QString id = name_ + QString::number(recCounter_);
        const auto it = std::lower_bound(rows_.begin(), rows_.end(), id,
                                         [](const Row& r, const QString& x) { return r[0].toString() < x; });
        if (it == rows_.end() || (*it)[0].toString() != id) return id;
    }
}

// Where a row with this identifier belongs, after any equal ones. As text, T10 goes between T1 and
// T2.
qsizetype tDNdataSetTable::placeOf(const QString& id) const
{
    const auto it = std::upper_bound(rows_.begin(), rows_.end(), id,
                                     [](const QString& x, const Row& r) { return x < r[0].toString(); });
    return it - rows_.begin();
}

void tDNdataSetTable::Post()
{
    if (state_ == State::Browse) return;
    SortIfNeeded();
    // Checked before anything changes, so after a throw the buffer and state are intact and the
    // caller can fill the column and post again.
    for (size_t i = 2; i < fields_.size(); ++i)
        if (fields_[i].required && isNull(buffer_[int(i)]))
            throw XmlError(QStringLiteral("La columna %1 de la tabla %2 es obligatoria.").arg(fields_[i].name, name_));
    if (state_ == State::Insert) {
        // While loading, the row keeps the identifier the caller put in the buffer and counts as
        // unchanged.
        if (loading_) {
            ++recCounter_;
            buffer_[1] = int(dgUnchanged);
        } else {
            buffer_[0] = nextIdentifier();
            buffer_[1] = int(dgInserted);
        }
    } else {
        // An inserted row that is edited again stays inserted, and edits made while loading keep
        // the status they had.
        if (!loading_ && buffer_[1].toInt() != dgInserted) buffer_[1] = int(dgModified);
        // The old copy goes before the new place is looked up: the identifier itself may have been
        // edited, and the index must be counted without the old row.
        rows_.erase(rows_.begin() + current_);
    }
    const qsizetype at = placeOf(buffer_[0].toString());
    rows_.insert(rows_.begin() + at, std::move(buffer_));
    buffer_ = Row();
    current_ = int(at);
    eof_ = bof_ = false;
    state_ = State::Browse;
}

void tDNdataSetTable::Cancel()
{
    buffer_ = Row();
    state_ = State::Browse;
}

void tDNdataSetTable::Delete()
{
    // Deleting during an insert only drops the buffer. During an edit, the edit is dropped and the
    // stored row is removed.
    if (state_ == State::Insert) {
        Cancel();
        return;
    }
    Cancel();
    SortIfNeeded();
    requireRow();
    // The removed row leaves nothing in rows_ to show the change, so HasChanges depends on this
    // count. A row inserted here and removed again is no change.
    if (rows_[size_t(current_)][1].toInt() != dgInserted) ++deletedLoaded_;
    rows_.erase(rows_.begin() + current_);
    // The next row slides into current_. When the last one was removed its predecessor becomes
    // current, or -1 when none is left.
    if (current_ >= RecordCount()) current_ = RecordCount() - 1;
    eof_ = rows_.empty();
    bof_ = rows_.empty();
}

// ---- changes ----

bool tDNdataSetTable::IsChanged(const QString& diffGramId) const
{
    SortIfNeeded();
    const auto it = std::lower_bound(rows_.begin(), rows_.end(), diffGramId,
                                     [](const Row& r, const QString& id) { return r[0].toString() < id; });
    // Identifiers can repeat, and one unchanged row among them is enough for false. With no match
    // the loop does not run and the result is true.
    for (auto r = it; r != rows_.end() && (*r)[0].toString() == diffGramId; ++r)
        if ((*r)[1].toInt() == dgUnchanged) return false;
    return true;
}

bool tDNdataSetTable::HasChanges() const
{
    // An open edit or insert counts as a change even before a value has been set.
    if (deletedLoaded_ > 0 || state_ != State::Browse) return true;
    for (const Row& r : rows_)
        if (r[1].toInt() != dgUnchanged) return true;
    return false;
}

// Writes stored rows only, so an edit still in the buffer is left out until it is posted. The
// diffgr and msdata prefixes are written as they stand and not declared here.
void tDNdataSetTable::DiffGramNodes(XmlElement parent) const
{
    SortIfNeeded();
    for (size_t i = 0; i < rows_.size(); ++i) {
        const Row& r = rows_[i];
        XmlElement e = parent.appendChild(name_);
        e.setAttribute(QStringLiteral("diffgr:id"), r[0].toString());
        e.setAttribute(QStringLiteral("msdata:rowOrder"), QString::number(i));
        switch (r[1].toInt()) {
        case dgModified: e.setAttribute(QStringLiteral("diffgr:hasChanges"), QStringLiteral("modified")); break;
        case dgInserted: e.setAttribute(QStringLiteral("diffgr:hasChanges"), QStringLiteral("inserted")); break;
        case dgDeleted: e.setAttribute(QStringLiteral("diffgr:hasChanges"), QStringLiteral("deleted")); break;
        default: break;
        }
        for (size_t f = 2; f < fields_.size(); ++f) {
            // Null columns get no element, which RecordFromNode reads back as null.
            if (isNull(r[int(f)])) continue;
            e.appendTextChild(fields_[f].name, ValueText(fields_[f].type, r[int(f)]));
        }
    }
}
