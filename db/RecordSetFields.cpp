// Fields of a record set: definitions, hooks, calculated fields, values and texts.
#include <algorithm>
#include <optional>

#include "base/UtilidadesFormato.h"
#include "db/Error.h"
#include "db/RecordSetPrivate.h"
#include "db/SameValue.h"

namespace db {

namespace {

// Maps field names to positions in a row's value vector and applies the rules tied to those
// positions. What callers register (added fields, label and required overrides, hooks by name)
// outlives a read; readDefinitions merges it with the query's columns and resolves names to
// positions again. A value set from outside is normalized, compared with the one held, validated,
// stored, announced to the change hooks and then recalculated from, in that order. Calculations
// and text hooks are handed the record set itself, so a per-thread working row decides which row
// their reads see; without one, reads fall on the current row.
bool isNullVariant(const QVariant& v)
{
    return !v.isValid() || v.isNull();
}

// A number typed as text: the "." form of files and SQL ("1234.5"), or, when it holds a decimal
// comma, the es_ES form a clerk types ("2,5", "1.234,5").
std::optional<Currency> amountOfText(const QString& text)
{
    // The comma alone picks the parser: "1.234,5" goes to the display form, while "1.234" has no
    // comma and is read in the file form, its dot a decimal point and not a thousands mark.
    const std::string t = text.trimmed().toStdString();
    return text.contains(u',') ? Currency::parseDisplay(t) : Currency::parse(t);
}

std::optional<double> doubleOfText(const QString& text)
{
    if (text.contains(u',')) return LeeNumeroEspanol(text);
    bool ok = false;
    const double x = text.trimmed().toDouble(&ok);
    if (!ok) return std::nullopt;
    return x;
}

} // namespace

namespace detail {

// Only queues the definition: a field added while the set is open has no position until the next
// readDefinitions. The name is folded here because that method looks it up in index_ exactly as
// stored.
void FieldRules::add(FieldDef def)
{
    def.name = def.name.toUpper();
    added_.push_back(std::move(def));
}

// Adds one entry to added_ and one to calcs_. readDefinitions pairs the two lists by order, so
// they must grow together; until then the position is -1 and the recalculations skip the entry.
void FieldRules::addCalculated(FieldDef def, const QStringList& inputs, RecordSet::CalcFn fn)
{
    def.calculated = true;
    def.readOnly = true;
    add(std::move(def));
    QStringList up;
    // recalc compares these with the definition's upper-case name, case included, so an input left
    // in lower case would never match.
    for (const QString& i : inputs) up.append(i.toUpper());
    calcs_.push_back({-1, up, std::move(fn)});
}

// hooks_ goes because it is keyed by positions that no longer exist; hooksByName_ stays, so a
// later field of the same name gets its hooks back.
void FieldRules::clear()
{
    added_.clear();
    calcs_.clear();
    labels_.clear();
    required_.clear();
    defs_.clear();
    index_.clear();
    hooks_.clear();
}

void FieldRules::setLabel(const QString& field, const QString& label)
{
    labels_.insert(field.toUpper(), label);
    const int i = indexOf(field);
    if (i >= 0) defs_[static_cast<size_t>(i)].label = label;
}

// A false is kept as an override too, not erased: it lifts the flag a NOT NULL column brings with
// it at each read.
void FieldRules::setRequired(const QString& field, bool required)
{
    required_.insert(field.toUpper(), required);
    const int i = indexOf(field);
    if (i >= 0) defs_[static_cast<size_t>(i)].required = required;
}

// Creates an empty entry on first use. Use the reference at once, since a later insertion may move
// it, and call resolveHooks afterwards: hooks_ holds copies that do not follow changes made here.
FieldHooks& FieldRules::hooksNamed(const QString& field)
{
    return hooksByName_[field.toUpper()];
}

void FieldRules::resolveHooks()
{
    hooks_.clear();
    // No fields yet (hooks set before the first open): nothing to resolve.
    if (index_.isEmpty()) return;
    for (auto it = hooksByName_.begin(); it != hooksByName_.end(); ++it)
        if (const int i = indexOf(it.key()); i >= 0) hooks_.insert(i, it.value());
}

// The pointer leads into hooks_ and lasts only until the next resolveHooks; null means no hook was
// registered for the field.
const FieldHooks* FieldRules::hooks(int field) const
{
    const auto it = hooks_.constFind(field);
    return it == hooks_.constEnd() ? nullptr : &*it;
}

// Each step needs index_ as the earlier ones left it, and later steps win. Example: columns ID,
// NAME, ID and an added TOTAL give the definitions ID, NAME, TOTAL and columns_ 0, 1, -1.
void FieldRules::readDefinitions(const Query* q)
{
    defs_.clear();
    columns_.clear();
    index_.clear();
    if (q) {
        for (int i = 0; i < q->fieldCount(); ++i) {
            const Field f = q->field(i);
            FieldDef d;
            d.name = f.name().toUpper();
            d.type = f.type();
            // Zero means no length limit to normalized, so only String columns get one.
            d.size = d.type == FieldType::String ? f.length() : 0;
            d.scale = f.scale();
            d.required = !f.nullable();
            if (index_.contains(d.name)) { // duplicate column names: the first one counts
                // The placeholder keeps columns_ in step with the query's column numbers, by which
                // readRow indexes it.
                columns_.push_back(-1);
                continue;
            }
            columns_.push_back(static_cast<int>(defs_.size()));
            index_.insert(d.name, static_cast<int>(defs_.size()));
            defs_.push_back(d);
        }
    }
    for (const FieldDef& e : added_) {
        const auto it = index_.constFind(e.name);
        if (it != index_.constEnd()) {
            // The query's column keeps its type, size and position. The required flag can only be
            // raised here; lowering it takes an entry in required_.
            FieldDef& d = defs_[static_cast<size_t>(*it)];
            if (!e.label.isEmpty()) d.label = e.label;
            d.required = d.required || e.required;
            continue;
        }
        index_.insert(e.name, static_cast<int>(defs_.size()));
        defs_.push_back(e);
    }
    // Overrides come last so that they beat both the column and the added definition. Names the
    // set does not have now are passed over and kept for another open.
    for (auto it = labels_.begin(); it != labels_.end(); ++it)
        if (const int i = indexOf(it.key()); i >= 0) defs_[static_cast<size_t>(i)].label = it.value();
    for (auto it = required_.begin(); it != required_.end(); ++it)
        if (const int i = indexOf(it.key()); i >= 0) defs_[static_cast<size_t>(i)].required = it.value();
    resolveHooks();
    // Calculated fields resolve in definition order.
    size_t c = 0;
    // The nth calculated definition in added_ owns calcs_[n]. Positions are looked up only now,
    // because added fields land after however many columns the query gave.
    for (const FieldDef& e : added_)
        if (e.calculated && c < calcs_.size()) calcs_[c++].field = indexOf(e.name);
}

// Throws before anything is stored, so a refused value leaves the row's own value in place. Null
// passes for every type; whether it is allowed is left to checkRequired.
QVariant FieldRules::normalized(int field, const QVariant& v) const
{
    const FieldDef& d = defs_[static_cast<size_t>(field)];
    if (isNullVariant(v)) return QVariant();
    // Blank text empties a number, date or flag, as when a clerk clears the box. In the two text
    // types the blanks stay as typed.
    if (d.type != FieldType::String && d.type != FieldType::TextBlob && v.typeId() == QMetaType::QString && v.toString().trimmed().isEmpty())
        return QVariant();
    auto bad = [&]() { return Refused(QStringLiteral("Valor no válido para %1: %2").arg(d.displayLabel(), v.toString())); };
    switch (d.type) {
    case FieldType::Integer: {
        bool ok = false;
        // Text must be a whole number: "12" gives 12, "12,5" is refused.
        const qint64 n = v.toLongLong(&ok);
        if (!ok) throw bad();
        return n;
    }
    case FieldType::Currency: {
        if (v.metaType() == QMetaType::fromType<Currency>()) return v;
        if (v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Float) return QVariant::fromValue(Currency::fromDouble(v.toDouble()));
        if (v.typeId() == QMetaType::QString) {
            const auto c = amountOfText(v.toString());
            if (!c) throw bad();
            return QVariant::fromValue(*c);
        }
        // What remains is taken as whole units: an integer 5 becomes the amount 5.
        bool ok = false;
        const qint64 n = v.toLongLong(&ok);
        if (!ok) throw bad();
        return QVariant::fromValue(Currency::fromInt(n));
    }
    case FieldType::Numeric:
    case FieldType::Double: {
        if (v.metaType() == QMetaType::fromType<Currency>()) return v.value<Currency>().toDouble();
        if (v.typeId() == QMetaType::QString) {
            const auto x = doubleOfText(v.toString());
            if (!x) throw bad();
            return *x;
        }
        bool ok = false;
        const double x = v.toDouble(&ok);
        if (!ok) throw bad();
        return x;
    }
    case FieldType::Date: {
        // The time of day is dropped: 2024-03-05 17:30 becomes 2024-03-05. Text is read in ISO
        // form only, so "2024-03-05" passes and "05/03/2024" is refused.
        if (v.typeId() == QMetaType::QDateTime) return v.toDateTime().date();
        const QDate dt = v.typeId() == QMetaType::QString ? QDate::fromString(v.toString(), Qt::ISODate) : v.toDate();
        if (!dt.isValid()) throw bad();
        return dt;
    }
    case FieldType::Timestamp: {
        if (v.typeId() == QMetaType::QDate) return QDateTime(v.toDate(), QTime(0, 0));
        const QDateTime dt = v.typeId() == QMetaType::QString ? QDateTime::fromString(v.toString(), Qt::ISODate) : v.toDateTime();
        if (!dt.isValid()) throw bad();
        return dt;
    }
    case FieldType::Boolean: return v.toBool();
    case FieldType::String: {
        const QString s = v.toString();
        // With a size of 10, ten characters pass and eleven are refused rather than cut. TextBlob
        // fields skip this check.
        if (d.size > 0 && s.size() > d.size)
            throw Refused(QStringLiteral("El texto de %1 no puede tener más de %2 caracteres.").arg(d.displayLabel()).arg(d.size));
        return s;
    }
    case FieldType::TextBlob: return v.toString();
    default: return v;
    }
}

QString FieldRules::plainText(int field, const QVariant& v) const
{
    if (isNullVariant(v)) return QString();
    if (v.metaType() == QMetaType::fromType<Currency>()) {
        // The field's scale sets the decimals within 0 to 4: 2 shows two, 6 is cut to 4 and a
        // negative scale shows none.
        const int decimals = std::clamp(defs_[static_cast<size_t>(field)].scale, 0, 4);
        return QString::fromStdString(v.value<Currency>().toString(decimals));
    }
    switch (v.typeId()) {
    case QMetaType::QDate: return v.toDate().toString(QStringLiteral("dd/MM/yyyy"));
    case QMetaType::QDateTime: return v.toDateTime().toString(QStringLiteral("dd/MM/yyyy HH:mm:ss"));
    default: return v.toString();
    }
}

// Stops at the first gap, in definition order. Blank text counts as missing although normalized
// keeps it; 0 and false count as given. Calculated fields are skipped because nobody can fill them
// in. The vector must hold one value per definition.
void FieldRules::checkRequired(const QVector<QVariant>& values) const
{
    for (size_t i = 0; i < defs_.size(); ++i) {
        const FieldDef& d = defs_[i];
        if (!d.required || d.calculated) continue;
        const QVariant& v = values[static_cast<int>(i)];
        if (isNullVariant(v) || (v.typeId() == QMetaType::QString && v.toString().trimmed().isEmpty()))
            throw Refused(QStringLiteral("Falta el dato obligatorio: %1.").arg(d.displayLabel()));
    }
}

} // namespace detail

// ---- RecordSet: definitions and hooks ----

void RecordSet::addField(const FieldDef& def)
{
    d_->fields.add(def);
}

void RecordSet::addCalculatedField(FieldDef def, const QStringList& inputs, CalcFn fn)
{
    d_->fields.addCalculated(std::move(def), inputs, std::move(fn));
}

void RecordSet::clearFields()
{
    // Closing first leaves no rows laid out for the definitions about to be dropped.
    close();
    d_->fields.clear();
}

void RecordSet::setLabel(const QString& field, const QString& label)
{
    d_->fields.setLabel(field, label);
}

void RecordSet::setRequired(const QString& field, bool required)
{
    d_->fields.setRequired(field, required);
}

void RecordSet::onValidate(const QString& field, ValidateHook h)
{
    // Validate and change hooks pile up and run in the order registered, so registering one twice
    // runs it twice. Text hooks, by contrast, are replaced by the last one given.
    d_->fields.hooksNamed(field).validate.push_back(std::move(h));
    d_->fields.resolveHooks();
}

void RecordSet::onChange(const QString& field, ChangeHook h)
{
    d_->fields.hooksNamed(field).change.push_back(std::move(h));
    d_->fields.resolveHooks();
}

void RecordSet::onGetText(const QString& field, GetTextHook h)
{
    d_->fields.hooksNamed(field).getText = std::move(h);
    d_->fields.resolveHooks();
}

void RecordSet::onSetText(const QString& field, SetTextHook h)
{
    d_->fields.hooksNamed(field).setText = std::move(h);
    d_->fields.resolveHooks();
}

int RecordSet::fieldCount() const
{
    return d_->fields.count();
}

// Gives -1 for an unknown name, where fieldDef by name throws.
int RecordSet::fieldIndex(const QString& name) const
{
    return d_->fields.indexOf(name);
}

const FieldDef& RecordSet::fieldDef(int i) const
{
    return d_->fields.def(i);
}

const FieldDef& RecordSet::fieldDef(const QString& name) const
{
    return d_->fields.def(d_->requireField(name));
}

QStringList RecordSet::fieldNames() const
{
    QStringList out;
    for (const FieldDef& d : d_->fields.defs()) out.append(d.name);
    return out;
}

int RecordSet::Impl::requireField(const QString& name) const
{
    const int i = fields.indexOf(name);
    if (i < 0)
        throw Error(QStringLiteral("El campo %1 no existe.").arg(name));
    return i;
}

// ---- calculated fields ----

void RecordSet::Impl::recalcAll(detail::Row& row)
{
    const auto& calcs = fields.calculations();
    if (calcs.empty()) return;
    // The functions read through value(), which would otherwise give the current row. The row
    // worked on may be another one, or not yet in the set at all. The destructor puts the earlier
    // row back, also when a function throws.
    const WorkingOn on(this, &row);
    // Results are written as they come, so a calculation may read calculated fields added before
    // it, but not those added after.
    for (const detail::Calculation& c : calcs)
        if (c.field >= 0) row.values[c.field] = c.fn(q);
}

void RecordSet::Impl::recalc(detail::Row& row, int changedField)
{
    const auto& calcs = fields.calculations();
    if (calcs.empty()) return;
    const QString name = fields.def(changedField).name;
    const WorkingOn on(this, &row);
    for (const detail::Calculation& c : calcs) {
        if (c.field < 0) continue;
        // An empty input list means run on any change. There is no chaining: if B lists A and C
        // lists only B, a change to A recalculates B but not C, so C must list A as well.
        if (c.inputs.isEmpty() || c.inputs.contains(name)) {
            row.values[c.field] = c.fn(q);
            // Compared by address: for a row that is not the current one, the row number in the
            // signal would be wrong.
            if (rows.hasCurrent() && &row == &rows.at(rows.current))
                emit q.fieldChanged(rows.current, c.field);
        }
    }
}

// One per thread, so that pieces read side by side can calculate different rows of the same set at
// once.
thread_local RecordSet::Impl::CalcRow RecordSet::Impl::calcRow;

const detail::Row& RecordSet::Impl::rowForRead() const
{
    // The owner test matters when a calculation reads a second record set: that one must still
    // answer from its own current row.
    if (calcRow.owner == this && calcRow.row) return *calcRow.row;
    requireRow();
    return rows.at(rows.current);
}

// ---- values ----

QVariant RecordSet::value(const QString& field) const
{
    return d_->rowForRead().values.value(d_->requireField(field));
}

QVariant RecordSet::value(int field) const
{
    return d_->rowForRead().values.value(field);
}

QVariant RecordSet::valueAt(int row, int field) const
{
    return d_->rows.at(row).values.value(field);
}

QVariant RecordSet::oldValue(const QString& field) const
{
    // A new row has no original values until it is posted or committed, so this gives null for it.
    return d_->rowForRead().original.value(d_->requireField(field));
}

QString RecordSet::asString(const QString& field) const
{
    const QVariant v = value(field);
    if (v.metaType() == QMetaType::fromType<Currency>()) return QString::fromStdString(v.value<Currency>().toString());
    return v.toString();
}

qint64 RecordSet::asInt(const QString& field) const
{
    return value(field).toLongLong();
}

Currency RecordSet::asCurrency(const QString& field) const
{
    const QVariant v = value(field);
    if (isNullVariant(v)) return {};
    if (v.metaType() == QMetaType::fromType<Currency>()) return v.value<Currency>();
    // Integers skip the double, which cannot hold every whole number above 2^53.
    if (v.typeId() == QMetaType::LongLong || v.typeId() == QMetaType::Int) return Currency::fromInt(v.toLongLong());
    return Currency::fromDouble(v.toDouble());
}

QDate RecordSet::asDate(const QString& field) const
{
    const QVariant v = value(field);
    return v.typeId() == QMetaType::QDateTime ? v.toDateTime().date() : v.toDate();
}

void RecordSet::setValue(const QString& field, const QVariant& value)
{
    d_->setValue(d_->requireField(field), value, false);
}

void RecordSet::setValue(int field, const QVariant& value)
{
    d_->setValue(field, value, false);
}

void RecordSet::setValueIgnoringReadOnly(const QString& field, const QVariant& value)
{
    d_->setValue(d_->requireField(field), value, true);
}

// Convert, validate (a refusal leaves the old value), store, change hooks, recalculate.
void RecordSet::Impl::setValue(int field, const QVariant& value, bool ignoreReadOnly)
{
    requireRow();
    const FieldDef& d = fields.def(field);
    // ignoreReadOnly opens read-only fields but not calculated ones, whose value the next
    // recalculation would overwrite.
    if (d.calculated || (d.readOnly && !ignoreReadOnly))
        throw Refused(QStringLiteral("El campo %1 no se puede modificar.").arg(d.displayLabel()));
    // Converted before the comparison, so typing "12" over a stored 12 counts as no change.
    const QVariant v = fields.normalized(field, value);
    // The value the field already holds changes nothing: no edit, no rule, no recalculation.
    if (sameValue(rows.at(rows.current).values.value(field), v)) return;
    store(field, v);
}

void RecordSet::Impl::store(int field, const QVariant& v)
{
    // Takes the backup cancel() needs before any hook runs. A validate hook that throws therefore
    // leaves the set in edit state with the old value still in the row.
    if (rows.state == State::Browse) q.edit();
    const detail::FieldHooks* h = hooksDisabled > 0 ? nullptr : fields.hooks(field);
    if (h)
        for (const auto& validate : h->validate) validate(q, v);
    detail::Row& row = rows.at(rows.current);
    row.values[field] = v;
    emit q.fieldChanged(rows.current, field);
    // Looked up again because a listener of fieldChanged may have registered a hook, which
    // rebuilds the map h points into.
    if (hooksDisabled == 0)
        if (const detail::FieldHooks* after = fields.hooks(field))
            for (const auto& change : after->change) change(q);
    // Fetched again: a change hook may have added rows, and a grown vector moves them, leaving the
    // earlier reference dangling.
    recalc(rows.at(rows.current), field);
}

void RecordSet::applyRules(const QString& field)
{
    d_->requireRow();
    const int i = d_->requireField(field);
    // Goes straight to store, past the same-value shortcut and the read-only test, so the rules
    // run on a value that has not changed.
    d_->store(i, value(i));
}

// ---- texts ----

QString RecordSet::textAt(int row, int field) const
{
    const QVariant v = valueAt(row, field);
    const detail::FieldHooks* h = d_->fields.hooks(field);
    if (h && h->getText) {
        // Lets the hook read sibling fields of the row being shown, not of the current one.
        const Impl::WorkingOn on(d_.get(), &d_->rows.at(row));
        return h->getText(*this, v);
    }
    return d_->fields.plainText(field, v);
}

bool RecordSet::hasTextHook(int field) const
{
    const detail::FieldHooks* h = d_->fields.hooks(field);
    return h && h->getText;
}

QString RecordSet::text(const QString& field) const
{
    d_->requireRow();
    return textAt(d_->rows.current, d_->requireField(field));
}

void RecordSet::setText(const QString& field, const QString& text)
{
    const int i = d_->requireField(field);
    const detail::FieldHooks* h = d_->fields.hooks(i);
    if (h && h->setText) {
        // The hook's result still goes through normalized and the validate hooks like any other
        // value.
        setValue(i, h->setText(*this, text));
        return;
    }
    setValue(i, text);
}

} // namespace db
