#pragma once
// A statement a list's footer figures may be summed over instead of the list's own: the list's
// logic gives it, the grid runs it (widgets/FooterQuery.h).
#include <QMap>
#include <QString>

namespace db {

// Rows a footer's figures may be summed over instead of the list's, under the list's parameters
// (e.g. the invoices alone, and one row per collection of those invoices). Each row adds to the
// figures of the fields in `values` what its expression says (SQL on the statement's columns).
// The grid's filter applies to each statement's own columns.
struct FooterSource {
    QString sql;
    QMap<QString, QString> values;  // figure field -> what a row adds
};

} // namespace db
