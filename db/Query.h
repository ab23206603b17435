#pragma once
// A prepared statement with :NAME parameters, always bound, and its cursor.
#include <QHash>
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

#include "db/Value.h"

namespace db {

class Transaction;
class Query;

enum class FieldType { Unknown, String, Integer, Currency, Numeric, Double, Date, Time, Timestamp, TextBlob, BinaryBlob, Boolean };

// A column of the current row; decoded on access.
class Field {
public:
    bool isNull() const;
    QString asString() const;      // "" for NULL; numbers in "." form; dates ISO
    int asInt() const;
    qint64 asInt64() const;
    double asDouble() const;
    Currency asCurrency() const;   // exact for scales down to 4 decimals
    bool asBool() const;
    QDate asDate() const;
    QTime asTime() const;
    QDateTime asDateTime() const;
    QByteArray asBytes() const;    // blob or text bytes
    QVariant asVariant() const;    // null -> invalid QVariant; Currency as QVariant::fromValue
    QString name() const;
    FieldType type() const;
    int scale() const;             // decimal places of exact numerics
    int length() const;            // characters of text columns
    bool nullable() const;         // false for NOT NULL columns

private:
    friend class Query;
    Field(const Query* q, int index) : q_(q), i_(index) {}
    const Query* q_;
    int i_;
};

class Query {
public:
    Query(Transaction& transaction, const QString& sql);
    ~Query();
    Query(const Query&) = delete;
    Query& operator=(const Query&) = delete;

    const QString& sql() const { return sql_; }
    // The transaction it runs in; null once that transaction is gone.
    Transaction* transaction() const;
    QStringList parameterNames() const; // distinct, in order of first use
    bool hasParameter(const QString& name) const;

    Query& bind(const QString& name, const Value& value);
    Query& bind(const QString& name, const QString& v) { return bind(name, Value(v)); }
    Query& bind(const QString& name, const char* v) { return bind(name, Value(QString::fromUtf8(v))); }
    Query& bind(const QString& name, int v) { return bind(name, Value(qint64(v))); }
    Query& bind(const QString& name, qint64 v) { return bind(name, Value(v)); }
    Query& bind(const QString& name, double v) { return bind(name, Value(v)); }
    Query& bind(const QString& name, bool v) { return bind(name, Value(v)); }
    Query& bind(const QString& name, Currency v) { return bind(name, Value(v)); }
    Query& bind(const QString& name, const QDate& v) { return bind(name, Value(v)); }
    Query& bind(const QString& name, const QDateTime& v) { return bind(name, Value(v)); }
    Query& bind(const QString& name, Null) { return bind(name, Value(Null{})); }
    Query& bindVariant(const QString& name, const QVariant& v) { return bind(name, valueFromVariant(v)); }
    void clearBindings();

    // Runs the statement; a SELECT opens its cursor (read rows with next()).
    void execute();
    // Next row of the cursor (or the single RETURNING/procedure row); false at the end.
    bool next();
    void close();
    bool isSelect() const;
    qint64 rowsAffected() const;

    int fieldCount() const;
    QString fieldName(int i) const;
    int fieldIndex(const QString& name) const; // -1 when absent; case-insensitive
    Field field(int i) const;
    Field field(const QString& name) const;    // throws when absent
    Field operator[](const QString& name) const { return field(name); }

private:
    friend class Field;
    friend class Transaction;
    void transactionEnding();
    void transactionGone();
    struct Impl;
    std::unique_ptr<Impl> d;
    QString sql_;
};

// A plain SQL identifier (letter, then letters, digits, "_" or "$"): the only names the program
// puts into a statement's text (tables, columns, generators); values are always bound.
bool isPlainIdentifier(const QString& name);

// NEXT VALUE of a generator (its name must be a plain identifier).
qint64 nextGeneratorValue(Transaction& t, const QString& generator);

// Rewrites :NAME parameters to '?' outside literals and comments; names in order of use.
QString rewriteNamedParameters(const QString& sql, QStringList* namesInOrder);

} // namespace db
