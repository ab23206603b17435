#include "db/RecordSet.h"

#include <QRegularExpression>
#include <algorithm>

#include "db/Connection.h"
#include "db/Error.h"
#include "db/Transaction.h"

namespace db {

namespace {

bool isIdentifier(const QString& s)
{
    static const QRegularExpression re(QStringLiteral("^[A-Za-z][A-Za-z0-9_$]*$"));
    return re.match(s).hasMatch();
}

bool isNullVariant(const QVariant& v)
{
    return !v.isValid() || v.isNull();
}

bool sameValue(const QVariant& a, const QVariant& b)
{
    const bool an = isNullVariant(a), bn = isNullVariant(b);
    if (an || bn) return an == bn;
    const QMetaType cur = QMetaType::fromType<Currency>();
    if (a.metaType() == cur || b.metaType() == cur) {
        const auto ca = a.metaType() == cur ? a.value<Currency>() : Currency::fromDouble(a.toDouble());
        const auto cb = b.metaType() == cur ? b.value<Currency>() : Currency::fromDouble(b.toDouble());
        return ca == cb;
    }
    return a == b;
}

} // namespace

RecordSet::RecordSet(QObject* parent) : QObject(parent) {}

RecordSet::~RecordSet()
{
    cursor_.reset();
    ownTransaction_.reset();
}

void RecordSet::setParam(const QString& name, const QVariant& value)
{
    params_.insert(name.toUpper(), value);
}

QVariant RecordSet::param(const QString& name) const
{
    return params_.value(name.toUpper());
}

void RecordSet::setUpdateTable(const QString& table, const QStringList& keyFields, const QStringList& writableFields)
{
    if (!isIdentifier(table))
        throw Error(QStringLiteral("Nombre de tabla no válido: %1").arg(table));
    for (const QString& f : keyFields + writableFields)
        if (!isIdentifier(f))
            throw Error(QStringLiteral("Nombre de campo no válido: %1").arg(f));
    table_ = table.toUpper();
    keyFields_.clear();
    for (const QString& k : keyFields) keyFields_.append(k.toUpper());
    writableFields_.clear();
    for (const QString& w : writableFields) writableFields_.append(w.toUpper());
}

void RecordSet::addField(const FieldDef& def)
{
    FieldDef d = def;
    d.name = d.name.toUpper();
    extraDefs_.push_back(d);
}

void RecordSet::addCalculatedField(FieldDef def, const QStringList& inputs, CalcFn fn)
{
    def.calculated = true;
    def.readOnly = true;
    addField(def);
    QStringList up;
    for (const QString& i : inputs) up.append(i.toUpper());
    calcs_.push_back({-1, up, std::move(fn)});
}

void RecordSet::clearFields()
{
    close();
    extraDefs_.clear();
    calcs_.clear();
    labels_.clear();
    required_.clear();
    defs_.clear();
    index_.clear();
    hooks_.clear();
}

void RecordSet::setLabel(const QString& field, const QString& label)
{
    labels_.insert(field.toUpper(), label);
    const int i = fieldIndex(field);
    if (i >= 0) defs_[static_cast<size_t>(i)].label = label;
}

void RecordSet::setRequired(const QString& field, bool required)
{
    required_.insert(field.toUpper(), required);
    const int i = fieldIndex(field);
    if (i >= 0) defs_[static_cast<size_t>(i)].required = required;
}

void RecordSet::onValidate(const QString& field, ValidateHook h) { hooksByName_[field.toUpper()].validate.push_back(std::move(h)); resolveHooks(); }
void RecordSet::onChange(const QString& field, ChangeHook h) { hooksByName_[field.toUpper()].change.push_back(std::move(h)); resolveHooks(); }
void RecordSet::onGetText(const QString& field, GetTextHook h) { hooksByName_[field.toUpper()].getText = std::move(h); resolveHooks(); }
void RecordSet::onSetText(const QString& field, SetTextHook h) { hooksByName_[field.toUpper()].setText = std::move(h); resolveHooks(); }

void RecordSet::resolveHooks()
{
    hooks_.clear();
    for (auto it = hooksByName_.begin(); it != hooksByName_.end(); ++it)
        if (const int i = fieldIndex(it.key()); i >= 0) hooks_.insert(i, it.value());
}

int RecordSet::fieldIndex(const QString& name) const
{
    return index_.value(name.toUpper(), -1);
}

int RecordSet::requireField(const QString& name) const
{
    const int i = fieldIndex(name);
    if (i < 0)
        throw Error(QStringLiteral("El campo %1 no existe.").arg(name));
    return i;
}

const FieldDef& RecordSet::fieldDef(const QString& name) const
{
    return defs_[static_cast<size_t>(requireField(name))];
}

QStringList RecordSet::fieldNames() const
{
    QStringList out;
    for (const FieldDef& d : defs_) out.append(d.name);
    return out;
}

void RecordSet::readDefinitions(const Query* q)
{
    defs_.clear();
    index_.clear();
    if (q) {
        for (int i = 0; i < q->fieldCount(); ++i) {
            const Field f = q->field(i);
            FieldDef d;
            d.name = f.name().toUpper();
            d.type = f.type();
            d.size = d.type == FieldType::String ? f.length() : 0;
            d.scale = f.scale();
            d.required = !f.nullable();
            if (index_.contains(d.name)) continue; // duplicate column names: the first one counts
            index_.insert(d.name, static_cast<int>(defs_.size()));
            defs_.push_back(d);
        }
    }
    for (const FieldDef& e : extraDefs_) {
        const auto it = index_.constFind(e.name);
        if (it != index_.constEnd()) {
            FieldDef& d = defs_[static_cast<size_t>(*it)];
            if (!e.label.isEmpty()) d.label = e.label;
            d.required = d.required || e.required;
            continue;
        }
        index_.insert(e.name, static_cast<int>(defs_.size()));
        defs_.push_back(e);
    }
    for (auto it = labels_.begin(); it != labels_.end(); ++it)
        if (const int i = fieldIndex(it.key()); i >= 0) defs_[static_cast<size_t>(i)].label = it.value();
    for (auto it = required_.begin(); it != required_.end(); ++it)
        if (const int i = fieldIndex(it.key()); i >= 0) defs_[static_cast<size_t>(i)].required = it.value();
    resolveHooks();
    // Calculated fields resolve in definition order.
    size_t c = 0;
    for (const FieldDef& e : extraDefs_)
        if (e.calculated && c < calcs_.size()) calcs_[c++].field = fieldIndex(e.name);
}

void RecordSet::readRow(const Query& q, Row& row) const
{
    row.values.resize(static_cast<int>(defs_.size()));
    const int n = std::min(q.fieldCount(), static_cast<int>(defs_.size()));
    for (int i = 0; i < n; ++i)
        row.values[i] = q.field(i).asVariant();
}

void RecordSet::recalcAll(Row& row)
{
    if (calcs_.empty()) return;
    const Row* saved = calcRow_;
    calcRow_ = &row;
    for (const Calc& c : calcs_)
        if (c.field >= 0) row.values[c.field] = c.fn(*this);
    calcRow_ = saved;
}

void RecordSet::recalc(Row& row, int changedField)
{
    if (calcs_.empty()) return;
    const QString name = defs_[static_cast<size_t>(changedField)].name;
    const Row* saved = calcRow_;
    calcRow_ = &row;
    for (const Calc& c : calcs_) {
        if (c.field < 0) continue;
        if (c.inputs.isEmpty() || c.inputs.contains(name)) {
            row.values[c.field] = c.fn(*this);
            if (&row == (current_ >= 0 && current_ < rowCount() ? &rows_[static_cast<size_t>(current_)] : nullptr))
                emit fieldChanged(current_, c.field);
        }
    }
    calcRow_ = saved;
}

const RecordSet::Row& RecordSet::rowForRead() const
{
    if (calcRow_) return *calcRow_;
    requireRow();
    return rows_[static_cast<size_t>(current_)];
}

void RecordSet::requireRow() const
{
    if (current_ < 0 || current_ >= rowCount())
        throw Error(QStringLiteral("No hay registro actual."));
}

// ---- opening ----

void RecordSet::open(Transaction& readTransaction)
{
    close();
    openWith(readTransaction);
}

void RecordSet::open(Connection& connection)
{
    close();
    ownTransaction_ = std::make_unique<Transaction>(connection, TransactionOptions{Isolation::ReadCommitted, true});
    openWith(*ownTransaction_);
}

void RecordSet::openWith(Transaction& t)
{
    readTransaction_ = &t;
    if (master_ && masterActive_) {
        for (const auto& l : links_) {
            QVariant v;
            if (master_->isOpen() && master_->current_ >= 0 && master_->current_ < master_->rowCount())
                v = master_->value(l.first);
            setParam(l.second, v);
        }
    }
    if (selectSql_.isEmpty()) {
        openEmpty();
        return;
    }
    cursor_ = std::make_unique<Query>(t, selectSql_);
    for (const QString& p : cursor_->parameterNames())
        cursor_->bindVariant(p, params_.value(p));
    cursor_->execute();
    readDefinitions(cursor_.get());
    cursorDone_ = false;
    state_ = State::Browse;
    if (fetchBatch_ > 0) fetchMore(fetchBatch_);
    else fetchAll();
    emit opened();
    emit reset();
    setCurrent(rows_.empty() ? -1 : 0, true);
}

void RecordSet::openEmpty()
{
    cursor_.reset();
    cursorDone_ = true;
    rows_.clear();
    deleted_.clear();
    readDefinitions(nullptr);
    state_ = State::Browse;
    emit opened();
    emit reset();
    setCurrent(-1, true);
}

void RecordSet::close()
{
    if (state_ == State::Inactive) return;
    cursor_.reset();
    cursorDone_ = true;
    rows_.clear();
    deleted_.clear();
    current_ = -1;
    eof_ = bof_ = true;
    state_ = State::Inactive;
    ownTransaction_.reset();
    readTransaction_ = nullptr;
    emit closed();
    emit reset();
}

bool RecordSet::canFetchMore() const
{
    return cursor_ && !cursorDone_;
}

int RecordSet::fetchMore(int count)
{
    if (!canFetchMore()) return 0;
    const int first = rowCount();
    int got = 0;
    while ((count <= 0 || got < count)) {
        if (!cursor_->next()) {
            cursorDone_ = true;
            cursor_.reset();
            break;
        }
        Row r;
        readRow(*cursor_, r);
        recalcAll(r);
        r.original = r.values;
        rows_.push_back(std::move(r));
        ++got;
    }
    if (got > 0) emit rowsAppended(first, first + got - 1);
    return got;
}

void RecordSet::fetchAll()
{
    fetchMore(0);
}

QVariantMap RecordSet::keyOf(const Row& row) const
{
    QVariantMap k;
    const QStringList keys = keyFields_.isEmpty() && !defs_.empty() ? QStringList{defs_[0].name} : keyFields_;
    for (const QString& f : keys)
        if (const int i = fieldIndex(f); i >= 0) k.insert(f, row.values[i]);
    return k;
}

void RecordSet::refresh()
{
    if (!readTransaction_) return;
    const QVariantMap key = current_ >= 0 && current_ < rowCount() ? keyOf(rows_[static_cast<size_t>(current_)]) : QVariantMap();
    if (ownTransaction_) {
        // A fresh view of the data.
        ownTransaction_->commit();
        ownTransaction_->start();
    }
    reopen();
    if (!key.isEmpty()) locate(key);
}

void RecordSet::reopen()
{
    // Same read transaction, fields and rules; the rows are read again.
    Transaction* t = readTransaction_;
    cursor_.reset();
    rows_.clear();
    deleted_.clear();
    state_ = State::Inactive;
    openWith(*t);
}

void RecordSet::refreshRow()
{
    requireRow();
    if (!readTransaction_ || selectSql_.isEmpty()) return;
    Row& row = rows_[static_cast<size_t>(current_)];
    const QVariantMap key = keyOf(row);
    QString where;
    int n = 0;
    for (auto it = key.begin(); it != key.end(); ++it, ++n)
        where += (n ? QStringLiteral(" AND ") : QString()) + QStringLiteral("R.%1 = :KEY__%2").arg(it.key()).arg(n);
    Query q(*readTransaction_, QStringLiteral("SELECT * FROM (%1) R WHERE %2").arg(selectSql_, where));
    for (const QString& p : q.parameterNames())
        if (!p.startsWith(QLatin1String("KEY__"))) q.bindVariant(p, params_.value(p));
    n = 0;
    for (auto it = key.begin(); it != key.end(); ++it, ++n)
        q.bindVariant(QStringLiteral("KEY__%1").arg(n), it.value());
    q.execute();
    if (!q.next()) {
        const int at = current_;
        rows_.erase(rows_.begin() + at);
        emit rowRemoved(at);
        setCurrent(std::min(at, rowCount() - 1), true);
        return;
    }
    readRow(q, row);
    recalcAll(row);
    row.original = row.values;
    row.status = RowStatus::Unchanged;
    emit rowRefreshed(current_);
}

// ---- master-detail ----

void RecordSet::setMaster(RecordSet* master, const QList<QPair<QString, QString>>& links)
{
    if (masterConn_) disconnect(masterConn_);
    master_ = master;
    links_ = links;
    if (master_)
        masterConn_ = connect(master_, &RecordSet::currentChanged, this, [this] { masterMoved(); });
}

void RecordSet::setMasterLinkActive(bool active)
{
    masterActive_ = active;
    if (active) masterMoved();
}

void RecordSet::masterMoved()
{
    if (!masterActive_ || !readTransaction_ || state_ == State::Inactive)
        return;
    // Cached changes belong to the master row they were made on: apply or cancel them first.
    if (hasPendingChanges() || state_ != State::Browse)
        return;
    reopen();
}

// ---- navigation ----

void RecordSet::setCurrent(int row, bool forceSignal)
{
    const bool changed = row != current_ || forceSignal;
    current_ = row;
    bof_ = row <= 0;
    eof_ = row < 0 || (row >= rowCount() - 1 && !canFetchMore());
    if (!changed) return;
    emit currentChanged(row);
    if (row >= 0) runHooks(afterScroll_);
}

void RecordSet::first()
{
    if (state_ == State::Edit || state_ == State::Insert) post();
    setCurrent(rows_.empty() ? -1 : 0);
    bof_ = true;
}

void RecordSet::last()
{
    if (state_ == State::Edit || state_ == State::Insert) post();
    fetchAll();
    setCurrent(rowCount() - 1);
    eof_ = true;
}

void RecordSet::next()
{
    if (state_ == State::Edit || state_ == State::Insert) post();
    if (current_ + 1 >= rowCount() && canFetchMore())
        fetchMore(fetchBatch_ > 0 ? fetchBatch_ : 0);
    if (current_ + 1 < rowCount()) setCurrent(current_ + 1);
    else eof_ = true;
}

void RecordSet::prior()
{
    if (state_ == State::Edit || state_ == State::Insert) post();
    if (current_ > 0) setCurrent(current_ - 1);
    else bof_ = true;
}

bool RecordSet::moveTo(int row)
{
    while (row >= rowCount() && canFetchMore()) fetchMore(fetchBatch_ > 0 ? fetchBatch_ : 0);
    if (row < 0 || row >= rowCount()) return false;
    if (row != current_ && (state_ == State::Edit || state_ == State::Insert)) post();
    setCurrent(row);
    return true;
}

bool RecordSet::locate(const QVariantMap& values)
{
    QList<QPair<int, QVariant>> wanted;
    for (auto it = values.begin(); it != values.end(); ++it)
        wanted.append({requireField(it.key()), it.value()});
    for (int r = 0;; ++r) {
        if (r >= rowCount()) {
            if (!canFetchMore() || fetchMore(fetchBatch_ > 0 ? fetchBatch_ : 0) == 0) return false;
        }
        const Row& row = rows_[static_cast<size_t>(r)];
        bool match = true;
        for (const auto& w : wanted)
            if (!sameValue(row.values[w.first], w.second)) { match = false; break; }
        if (match) return moveTo(r);
    }
}

// ---- editing ----

void RecordSet::runHooks(const std::vector<RecordHook>& hooks)
{
    if (hooksDisabled()) return;
    for (const auto& h : hooks) h(*this);
}

void RecordSet::edit()
{
    if (state_ == State::Inactive) throw Error(QStringLiteral("El conjunto de datos no está abierto."));
    if (state_ == State::Edit || state_ == State::Insert) return;
    requireRow();
    backup_ = rows_[static_cast<size_t>(current_)];
    state_ = State::Edit;
    emit stateChanged(state_);
}

void RecordSet::append()
{
    if (state_ == State::Edit || state_ == State::Insert) post();
    newRow(rowCount());
}

void RecordSet::insert()
{
    if (state_ == State::Edit || state_ == State::Insert) post();
    newRow(std::max(current_, 0));
}

void RecordSet::newRow(int at)
{
    if (state_ == State::Inactive) throw Error(QStringLiteral("El conjunto de datos no está abierto."));
    Row r;
    r.values.resize(static_cast<int>(defs_.size()));
    r.status = RowStatus::Inserted;
    if (master_) {
        for (const auto& l : links_) {
            const int i = fieldIndex(l.second);
            if (i >= 0 && master_->current_ >= 0 && master_->current_ < master_->rowCount())
                r.values[i] = master_->value(l.first);
        }
    }
    rows_.insert(rows_.begin() + at, std::move(r));
    insertedAt_ = at;
    state_ = State::Insert;
    emit rowInserted(at);
    setCurrent(at, true);
    emit stateChanged(state_);
    runHooks(newRecord_);
    recalcAll(rows_[static_cast<size_t>(at)]);
}

QVariant RecordSet::normalized(int field, const QVariant& v) const
{
    const FieldDef& d = defs_[static_cast<size_t>(field)];
    if (isNullVariant(v)) return QVariant();
    if (d.type != FieldType::String && d.type != FieldType::TextBlob && v.typeId() == QMetaType::QString && v.toString().trimmed().isEmpty())
        return QVariant();
    auto bad = [&]() { return Refused(QStringLiteral("Valor no válido para %1: %2").arg(d.displayLabel(), v.toString())); };
    switch (d.type) {
    case FieldType::Integer: {
        bool ok = false;
        const qint64 n = v.toLongLong(&ok);
        if (!ok) throw bad();
        return n;
    }
    case FieldType::Currency: {
        if (v.metaType() == QMetaType::fromType<Currency>()) return v;
        if (v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Float) return QVariant::fromValue(Currency::fromDouble(v.toDouble()));
        if (v.typeId() == QMetaType::QString) {
            const auto c = Currency::parse(v.toString().trimmed().toStdString());
            if (!c) throw bad();
            return QVariant::fromValue(*c);
        }
        bool ok = false;
        const qint64 n = v.toLongLong(&ok);
        if (!ok) throw bad();
        return QVariant::fromValue(Currency::fromInt(n));
    }
    case FieldType::Numeric:
    case FieldType::Double: {
        if (v.metaType() == QMetaType::fromType<Currency>()) return v.value<Currency>().toDouble();
        bool ok = false;
        const double x = v.toDouble(&ok);
        if (!ok) throw bad();
        return x;
    }
    case FieldType::Date: {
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
        if (d.size > 0 && s.size() > d.size)
            throw Refused(QStringLiteral("El texto de %1 no puede tener más de %2 caracteres.").arg(d.displayLabel()).arg(d.size));
        return s;
    }
    case FieldType::TextBlob: return v.toString();
    default: return v;
    }
}

void RecordSet::setValue(const QString& field, const QVariant& value)
{
    setValue(requireField(field), value);
}

void RecordSet::setValue(int field, const QVariant& value)
{
    setValueImpl(field, value, false);
}

void RecordSet::setValueIgnoringReadOnly(const QString& field, const QVariant& value)
{
    setValueImpl(requireField(field), value, true);
}

void RecordSet::setValueImpl(int field, const QVariant& value, bool ignoreReadOnly)
{
    requireRow();
    const FieldDef& d = defs_[static_cast<size_t>(field)];
    if (d.calculated || (d.readOnly && !ignoreReadOnly))
        throw Refused(QStringLiteral("El campo %1 no se puede modificar.").arg(d.displayLabel()));
    const QVariant v = normalized(field, value);
    if (state_ == State::Browse) edit();
    if (!hooksDisabled()) {
        const auto it = hooks_.constFind(field);
        if (it != hooks_.constEnd())
            for (const auto& h : it->validate) h(*this, v); // a refusal leaves the old value
    }
    Row& row = rows_[static_cast<size_t>(current_)];
    row.values[field] = v;
    emit fieldChanged(current_, field);
    if (!hooksDisabled()) {
        const auto it = hooks_.constFind(field);
        if (it != hooks_.constEnd())
            for (const auto& h : it->change) h(*this);
    }
    recalc(rows_[static_cast<size_t>(current_)], field);
}

void RecordSet::checkRequired() const
{
    const Row& row = rows_[static_cast<size_t>(current_)];
    for (size_t i = 0; i < defs_.size(); ++i) {
        const FieldDef& d = defs_[i];
        if (!d.required || d.calculated) continue;
        const QVariant& v = row.values[static_cast<int>(i)];
        if (isNullVariant(v) || (v.typeId() == QMetaType::QString && v.toString().trimmed().isEmpty()))
            throw Refused(QStringLiteral("Falta el dato obligatorio: %1.").arg(d.displayLabel()));
    }
}

void RecordSet::post()
{
    if (state_ != State::Edit && state_ != State::Insert) return;
    requireRow();
    // Generated keys and defaults come from beforePost rules, so they run before the check.
    if (postHooksOff_ == 0) runHooks(beforePost_);
    checkRequired();
    Row& row = rows_[static_cast<size_t>(current_)];
    const bool inserting = state_ == State::Insert;
    const bool writes = !table_.isEmpty() || !insertSql_.isEmpty() || !updateSql_.isEmpty();
    if (!cached_ && writes) {
        if (!writeTransaction_)
            throw Error(QStringLiteral("No hay transacción de escritura para guardar el registro."));
        writeRow(*writeTransaction_, row, inserting ? QStringLiteral("I") : QStringLiteral("U"));
        row.original = row.values;
        row.status = RowStatus::Unchanged;
    } else if (inserting) {
        row.status = RowStatus::Inserted;
    } else if (row.status == RowStatus::Unchanged) {
        bool differs = false;
        for (int i = 0; i < row.values.size() && !differs; ++i)
            differs = !defs_[static_cast<size_t>(i)].calculated && !sameValue(row.values[i], row.original.value(i));
        if (differs) row.status = RowStatus::Modified;
    }
    if (!writes && !cached_) {
        row.original = row.values;
        row.status = RowStatus::Unchanged;
    }
    state_ = State::Browse;
    emit stateChanged(state_);
    if (postHooksOff_ == 0) runHooks(afterPost_);
}

void RecordSet::cancel()
{
    if (state_ == State::Edit) {
        rows_[static_cast<size_t>(current_)] = backup_;
        state_ = State::Browse;
        emit rowRefreshed(current_);
        emit stateChanged(state_);
    } else if (state_ == State::Insert) {
        const int at = insertedAt_;
        rows_.erase(rows_.begin() + at);
        state_ = State::Browse;
        emit rowRemoved(at);
        emit stateChanged(state_);
        setCurrent(std::min(at, rowCount() - 1), true);
    }
}

void RecordSet::remove()
{
    if (state_ == State::Insert) {
        cancel();
        return;
    }
    if (state_ == State::Edit) cancel();
    requireRow();
    runHooks(beforeDelete_);
    Row& row = rows_[static_cast<size_t>(current_)];
    const bool writes = !table_.isEmpty() || !deleteSql_.isEmpty();
    if (!cached_ && writes && row.status != RowStatus::Inserted) {
        if (!writeTransaction_)
            throw Error(QStringLiteral("No hay transacción de escritura para eliminar el registro."));
        writeRow(*writeTransaction_, row, QStringLiteral("D"));
    } else if (cached_ && row.status != RowStatus::Inserted) {
        deleted_.push_back(row);
    }
    const int at = current_;
    rows_.erase(rows_.begin() + at);
    emit rowRemoved(at);
    setCurrent(std::min(at, rowCount() - 1), true);
}

// ---- values ----

QVariant RecordSet::value(const QString& field) const
{
    return rowForRead().values.value(requireField(field));
}

QVariant RecordSet::value(int field) const
{
    return rowForRead().values.value(field);
}

QVariant RecordSet::valueAt(int row, int field) const
{
    return rows_[static_cast<size_t>(row)].values.value(field);
}

QVariant RecordSet::oldValue(const QString& field) const
{
    return rowForRead().original.value(requireField(field));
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
    if (v.typeId() == QMetaType::LongLong || v.typeId() == QMetaType::Int) return Currency::fromInt(v.toLongLong());
    return Currency::fromDouble(v.toDouble());
}

QDate RecordSet::asDate(const QString& field) const
{
    const QVariant v = value(field);
    return v.typeId() == QMetaType::QDateTime ? v.toDateTime().date() : v.toDate();
}

QString RecordSet::textAt(int row, int field) const
{
    const QVariant v = valueAt(row, field);
    const auto it = hooks_.constFind(field);
    if (it != hooks_.constEnd() && it->getText) {
        const Row* saved = calcRow_;
        const_cast<RecordSet*>(this)->calcRow_ = &rows_[static_cast<size_t>(row)];
        const QString t = it->getText(*this, v);
        const_cast<RecordSet*>(this)->calcRow_ = saved;
        return t;
    }
    if (isNullVariant(v)) return QString();
    if (v.metaType() == QMetaType::fromType<Currency>()) {
        const int decimals = std::clamp(defs_[static_cast<size_t>(field)].scale, 0, 4);
        return QString::fromStdString(v.value<Currency>().toString(decimals));
    }
    switch (v.typeId()) {
    case QMetaType::QDate: return v.toDate().toString(QStringLiteral("dd/MM/yyyy"));
    case QMetaType::QDateTime: return v.toDateTime().toString(QStringLiteral("dd/MM/yyyy HH:mm:ss"));
    default: return v.toString();
    }
}

QString RecordSet::text(const QString& field) const
{
    requireRow();
    return textAt(current_, requireField(field));
}

void RecordSet::setText(const QString& field, const QString& text)
{
    const int i = requireField(field);
    const auto it = hooks_.constFind(i);
    if (it != hooks_.constEnd() && it->setText) {
        setValue(i, it->setText(*this, text));
        return;
    }
    setValue(i, text);
}

void RecordSet::appendRows(const QList<QVariantList>& rows, RowStatus status)
{
    if (state_ == State::Inactive) throw Error(QStringLiteral("El conjunto de datos no está abierto."));
    const int first = rowCount();
    for (const QVariantList& values : rows) {
        Row r;
        r.values.resize(static_cast<int>(defs_.size()));
        for (int i = 0; i < values.size() && i < r.values.size(); ++i)
            r.values[i] = defs_[static_cast<size_t>(i)].calculated ? QVariant() : normalized(i, values[i]);
        recalcAll(r);
        r.status = status;
        if (status == RowStatus::Unchanged) r.original = r.values;
        rows_.push_back(std::move(r));
    }
    if (!rows.isEmpty()) emit rowsAppended(first, rowCount() - 1);
    if (current_ < 0 && !rows_.empty()) setCurrent(0);
}

// ---- writing ----

QString RecordSet::generatedSql(const QString& kind) const
{
    if (table_.isEmpty())
        throw Error(QStringLiteral("No se ha indicado la tabla a actualizar."));
    QStringList fields;
    if (!writableFields_.isEmpty()) {
        fields = writableFields_;
    } else {
        for (const FieldDef& d : defs_)
            if (!d.calculated && !d.readOnly && isIdentifier(d.name)) fields.append(d.name);
        // Only columns read from the table itself are written; in-memory fields stay out.
        for (const FieldDef& e : extraDefs_) fields.removeAll(e.name);
    }
    QStringList where;
    for (const QString& k : keyFields_) where.append(QStringLiteral("%1 = :OLD_%1").arg(k));
    if (kind == QLatin1String("I")) {
        QStringList params;
        for (const QString& f : fields) params.append(QLatin1Char(':') + f);
        return QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)").arg(table_, fields.join(QStringLiteral(", ")), params.join(QStringLiteral(", ")));
    }
    if (keyFields_.isEmpty())
        throw Error(QStringLiteral("No se ha indicado la clave de la tabla %1.").arg(table_));
    if (kind == QLatin1String("U")) {
        QStringList sets;
        for (const QString& f : fields) sets.append(QStringLiteral("%1 = :%1").arg(f));
        return QStringLiteral("UPDATE %1 SET %2 WHERE %3").arg(table_, sets.join(QStringLiteral(", ")), where.join(QStringLiteral(" AND ")));
    }
    return QStringLiteral("DELETE FROM %1 WHERE %2").arg(table_, where.join(QStringLiteral(" AND ")));
}

void RecordSet::writeRow(Transaction& t, const Row& row, const QString& kind)
{
    QString sql = kind == QLatin1String("I") ? insertSql_ : kind == QLatin1String("U") ? updateSql_ : deleteSql_;
    if (sql.isEmpty()) sql = generatedSql(kind);
    Query q(t, sql);
    for (const QString& p : q.parameterNames()) {
        QVariant v;
        if (p.startsWith(QLatin1String("OLD_")) && fieldIndex(p.mid(4)) >= 0) {
            v = row.original.value(fieldIndex(p.mid(4)));
        } else if (const int i = fieldIndex(p); i >= 0) {
            v = row.values.value(i);
        } else if (params_.contains(p)) {
            v = params_.value(p);
        } else {
            throw Error(QStringLiteral("El parámetro %1 no corresponde a ningún campo.").arg(p));
        }
        q.bindVariant(p, v);
    }
    q.execute();
    if (kind != QLatin1String("I") && q.rowsAffected() == 0)
        throw Error(QStringLiteral("El registro ha sido modificado o eliminado por otro usuario."));
}

bool RecordSet::hasPendingChanges() const
{
    return pendingCount() > 0;
}

int RecordSet::pendingCount() const
{
    int n = static_cast<int>(deleted_.size());
    for (const Row& r : rows_)
        if (r.status != RowStatus::Unchanged) ++n;
    return n;
}

void RecordSet::applyDeletes(Transaction& t)
{
    for (const Row& r : deleted_) writeRow(t, r, QStringLiteral("D"));
}

void RecordSet::applyChanges(Transaction& t)
{
    if (state_ == State::Edit || state_ == State::Insert) post();
    for (const Row& r : rows_)
        if (r.status == RowStatus::Modified) writeRow(t, r, QStringLiteral("U"));
    for (const Row& r : rows_)
        if (r.status == RowStatus::Inserted) writeRow(t, r, QStringLiteral("I"));
}

void RecordSet::applyUpdates(Transaction& t)
{
    if (state_ == State::Edit || state_ == State::Insert) post();
    applyDeletes(t);
    applyChanges(t);
}

void RecordSet::commitUpdates()
{
    deleted_.clear();
    for (Row& r : rows_) {
        r.status = RowStatus::Unchanged;
        r.original = r.values;
    }
}

void RecordSet::cancelUpdates()
{
    if (state_ == State::Edit || state_ == State::Insert) cancel();
    std::vector<Row> kept;
    for (Row& r : rows_) {
        if (r.status == RowStatus::Inserted) continue;
        if (r.status == RowStatus::Modified) {
            r.values = r.original;
            recalcAll(r);
            r.status = RowStatus::Unchanged;
        }
        kept.push_back(std::move(r));
    }
    for (Row& r : deleted_) kept.push_back(std::move(r));
    deleted_.clear();
    rows_ = std::move(kept);
    emit reset();
    setCurrent(rows_.empty() ? -1 : 0, true);
}

void RecordSet::applyAll(Connection& connection, const QList<RecordSet*>& sets)
{
    for (RecordSet* s : sets)
        if (s->state_ == State::Edit || s->state_ == State::Insert) s->post();
    Transaction t(connection);
    try {
        for (auto it = sets.rbegin(); it != sets.rend(); ++it) (*it)->applyDeletes(t);
        for (RecordSet* s : sets) s->applyChanges(t);
        t.commit();
    } catch (...) {
        try { t.rollback(); } catch (...) {}
        throw;
    }
    for (RecordSet* s : sets) s->commitUpdates();
}

// ---- snapshots ----

QVariantMap RecordSet::snapshot() const
{
    QVariantMap m;
    const Row& row = rowForRead();
    for (size_t i = 0; i < defs_.size(); ++i) m.insert(defs_[i].name, row.values.value(static_cast<int>(i)));
    return m;
}

QStringList RecordSet::changedFields(const QVariantMap& snap) const
{
    QStringList out;
    const Row& row = rowForRead();
    for (size_t i = 0; i < defs_.size(); ++i) {
        const auto it = snap.constFind(defs_[i].name);
        if (it == snap.constEnd() || !sameValue(*it, row.values.value(static_cast<int>(i))))
            out.append(defs_[i].name);
    }
    return out;
}

} // namespace db
