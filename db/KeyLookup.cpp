/*
 * Answers look-ups of a row's columns by key from a table in memory, and goes to the database only
 * for a key it does not hold yet. A look-up tries the table under a shared lock, then waits on one
 * mutex common to every look-up object, tries again, and only then reads the row and stores it.
 * addLookupField ties this to a record set: a calculated field asks for the value, and the set's
 * signal before a read empties the table.
 */
#include "db/KeyLookup.h"

#include <mutex>

#include "db/Query.h"
#include "db/Transaction.h"

namespace db {

namespace {

const QString kClave = QStringLiteral("CLAVE");

bool nulo(const QVariant& v)
{
    return !v.isValid() || v.isNull();
}

} // namespace

KeyLookup::KeyLookup(QString sql, std::function<Transaction&()> transaction, std::function<QVariant(const QString&)> parameter)
    : sql_(std::move(sql)), transaction_(std::move(transaction)), parameter_(std::move(parameter))
{
}

KeyLookup::~KeyLookup() = default;

void KeyLookup::clear()
{
    const std::unique_lock l(lock_);
    rows_.clear();
    reads_ = 0;
}

QVariant KeyLookup::column(const Fila& f, const QString& column) const
{
    if (!f.found) return QVariant();
    const int i = columns_.indexOf(column, 0);
    if (i >= 0) return f.values.value(i);
    for (int c = 0; c < columns_.size(); ++c)
        if (columns_[c].compare(column, Qt::CaseInsensitive) == 0) return f.values.value(c);
    return QVariant();
}

QVariant KeyLookup::value(const QVariant& key, const QString& column)
{
    if (nulo(key)) return QVariant();
    const bool texto = key.typeId() == QMetaType::QString;
    // Trimming makes "A1  " and "A1" share one entry. Other keys are held under their text form,
    // but bound to the query with their own type.
    const QString clave = texto ? key.toString().trimmed() : key.toString();
    if (texto && clave.isEmpty()) return QVariant();
    {
        const std::shared_lock l(lock_);
        if (const auto it = rows_.constFind(clave); it != rows_.constEnd()) return this->column(*it, column);
    }
    // One read at a time, by whichever look-up: they share the program's transaction.
    static std::mutex lecturas;
    const std::lock_guard leyendo(lecturas);
    {
        // Another thread may have read this key while this one waited for the mutex; without a
        // second try the row would be read twice.
        const std::shared_lock l(lock_);
        if (const auto it = rows_.constFind(clave); it != rows_.constEnd()) return this->column(*it, column);
    }
    Transaction& t = transaction_();
    // Prepared once for the transaction it reads in; read again with each new key. A transaction
    // gone is never taken for a new one made where it was.
    if (!query_ || query_->transaction() != &t) {
        query_ = std::make_unique<Query>(t, sql_);
    }
    const QVariant original = texto ? QVariant(clave) : key;
    for (const QString& p : query_->parameterNames())
        query_->bindVariant(p, p.compare(kClave, Qt::CaseInsensitive) == 0 ? original : (parameter_ ? parameter_(p) : QVariant()));
    query_->execute();
    Fila f;
    QStringList columnas;
    if (query_->next()) {
        f.found = true;
        for (int i = 0; i < query_->fieldCount(); ++i) {
            columnas << query_->fieldName(i);
            f.values << query_->field(i).asVariant();
        }
    }
    query_->close();
    // The table is locked only now, so keys already held are answered while a read runs. A key
    // without a row is stored too, with found false, so it is not read again until clear().
    const std::unique_lock l(lock_);
    if (columns_.isEmpty()) columns_ = columnas;
    ++reads_;
    return this->column(*rows_.insert(clave, std::move(f)), column);
}

void addLookupField(RecordSet& set, FieldDef def, const QString& keyField, const std::shared_ptr<KeyLookup>& lookup,
                    const QString& column)
{
    def.readOnly = true;
    QObject::connect(&set, &RecordSet::aboutToRead, &set, [lookup] { lookup->clear(); });
    set.addCalculatedField(std::move(def), {keyField}, [lookup, keyField, column](const RecordSet& r) {
        return lookup->value(r.value(keyField), column);
    });
}

} // namespace db
