#pragma once
// The figures of a grid's footer and the one aggregate query that gives them from the database:
// the list's own statement and parameters, the grid's column filter as conditions, each figure
// summed in SQL on the column's exact values.
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QVariantMap>
#include <functional>
#include <optional>

#include "base/Currency.h"
#include "db/Connection.h"
#include "db/FooterSource.h"
#include "widgets/GridLayout.h"

namespace db {
class RecordSet;
}

namespace widgets {

// One figure of the footer, under its column: a sum, an average or the count of values, with an
// optional text before it ("Med Peso: ") and its decimals (-1: the column's, 2 when it has none).
struct FooterSummary {
    enum class Kind { Sum, Average, Count };
    QString field;
    Kind kind = Kind::Sum;
    QString prefix;
    int decimals = -1;
    // Record rows the figure leaves out (none when unset).
    std::function<bool(int)> skipRow;
    // The same rows for the database: a condition on the list's columns (program text, values
    // as :NAME parameters in skipParams), true for the rows left out. A figure with skipRow and
    // no condition is always summed over the rows read.
    QString skipSql;
    QVariantMap skipParams;
    // For a column the set calculates: the same value as an SQL expression on the list's
    // columns (program text); without one such a figure is summed over the rows read.
    QString sqlValue;
    // A display mask of the figure ("#,##0.00"); empty: `decimals`, else the column's mask.
    QString mask = {};
};

// Statements a footer may be summed over instead of the list's (given by the list's logic).
using FooterSource = db::FooterSource;

// One aggregate statement of a split footer: its columns in order, each adding to a figure.
struct FooterPart {
    QString sql;
    QList<int> figures;  // index in the summaries of each figure (an average takes two columns)
};

// The aggregate statement over a list's rows: one value per figure (an average's sum and count).
struct FooterQuery {
    QString sql;
    QString fallbackSql;  // over the list's own statement, when `sql` reads a leaner one
    QVariantMap params;
    QList<FooterSummary::Kind> kinds;
    // Statements that give the figures together, in one read transaction, before `sql`: a sum
    // adds its parts; a count or an average comes from one part.
    QList<FooterPart> parts;
};

// The statement for these figures over the set's rows that pass the filter; nothing when the
// database cannot give them (a figure on a calculated or unnamed column, a condition missing,
// a filter value of a kind SQL does not compare alike).
// `source`, when given, is a leaner statement over the same rows with the same parameters.
// `sources`, when they give every figure (a count or an average from exactly one of them), are
// tried first as the query's parts.
std::optional<FooterQuery> buildFooterQuery(const db::RecordSet& records, const QList<FooterSummary>& summaries,
                                            const GridFilter& filter, const QString& source = {},
                                            const QList<FooterSource>& sources = {});

// The figures in the order of the summaries (nothing for an average without values); an error
// text instead when the query failed.
struct FooterFigures {
    QList<std::optional<Currency>> values;
    QString error;
};
// Runs the statement on an attachment of its own (any thread): the parts, else the statement,
// else the fallback, each when the one before it fails.
FooterFigures runFooterQuery(const db::ConnectionParams& params, const FooterQuery& query);

// The statement without an ORDER BY closing it (kept when rows are limited after it).
QString withoutClosingOrderBy(const QString& sql);
// The statement with only the select-list columns of these names (upper case) and every
// "*" item; as it is when its list cannot be told apart (limited, grouped or combined rows,
// an unnamed column).
QString withOnlyColumns(const QString& sql, const QSet<QString>& names);

} // namespace widgets
