#pragma once
// Expressions of report templates: fields of named datasets ("Factura.TOTAL"), report
// parameters, literals, arithmetic on exact money, comparisons, a few functions and the
// aggregates SUM/COUNT/AVG/MIN/MAX whose running values the layout engine keeps.
#include <QString>
#include <QStringList>
#include <QVariant>
#include <memory>
#include <stdexcept>

namespace report {

class ReportError : public std::runtime_error {
public:
    explicit ReportError(const QString& message) : std::runtime_error(message.toStdString()), message_(message) {}
    const QString& message() const { return message_; }

private:
    QString message_;
};

// What an expression reads while it is evaluated.
class EvalContext {
public:
    virtual ~EvalContext() = default;
    // Value of a field in the current row of a dataset; `cache` is the caller's slot for a
    // resolved position (initialised to -1).
    virtual QVariant field(const QString& dataset, const QString& field, int& cache) const = 0;
    virtual bool hasDataset(const QString& name) const = 0;
    virtual QVariant parameter(const QString& name) const = 0;
    virtual bool hasParameter(const QString& name) const = 0;
    virtual QVariant aggregate(int id) const = 0;
    virtual QVariant variable(const QString& name) const = 0; // PAGE, PAGES, LINE, COPY, DATE, TIME
};

enum class AggregateFunc { Sum, Count, Avg, Min, Max };

struct AggregateDef {
    AggregateFunc func = AggregateFunc::Sum;
    std::shared_ptr<const class Expression> argument; // null for COUNT()
    QString dataset;                                  // rows that feed it; empty: the band's own
};

class Expression {
public:
    struct Node;
    // Compiles; aggregates found are appended to `aggregates` (their ids index that list).
    // Throws ReportError with a Spanish message naming the expression.
    static std::shared_ptr<const Expression> compile(const QString& text, QList<AggregateDef>* aggregates = nullptr);
    ~Expression();
    // Wraps an already parsed tree (used for the arguments of aggregates).
    static std::shared_ptr<const Expression> fromNode(const QString& text, std::unique_ptr<Node> root);

    QVariant evaluate(const EvalContext& context) const;
    const QString& text() const { return text_; }
    // Datasets named by the field references, in order of appearance.
    QStringList datasets() const;
    bool usesVariable(const QString& name) const;

private:
    Expression() = default;
    QString text_;
    std::unique_ptr<Node> root_;
};

// Values: invalid QVariant for NULL, Currency for exact decimals, qint64, double, QString,
// QDate, QDateTime, QByteArray, bool.
namespace value {
bool isNumber(const QVariant& v);
bool truth(const QVariant& v);
QVariant add(const QVariant& a, const QVariant& b);
QVariant subtract(const QVariant& a, const QVariant& b);
QVariant multiply(const QVariant& a, const QVariant& b);
QVariant divide(const QVariant& a, const QVariant& b);
int compare(const QVariant& a, const QVariant& b); // -1, 0, 1; NULL sorts first
// Display text in es_ES; `format` as documented for templates ("money", "n2", "date", ...).
QString format(const QVariant& v, const QString& format);
// A number with the decimals it holds (up to eight), never fewer than `minimum` (negative: eight),
// grouped as es_ES writes it: 12,345 with minimum 2 is "12,345", 10 is "10,00".
QString withDecimals(const QVariant& v, int minimum);
}

} // namespace report
