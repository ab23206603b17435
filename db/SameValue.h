#pragma once
// Whether two field values are the same value: the one rule behind changed-row detection,
// locate, snapshots and record comparisons.
//
//  - Null (invalid or null variant) equals only null; an empty text is a value, not null.
//  - Two lists: same length and the same value at each position.
//  - A Currency: by exact amount with another Currency, an integer, a double that is the
//    nearest double to the amount (1.5, 0.1), or a "." decimal text ("1.5", "1.50000");
//    "1.50004", 0.1 + 0.2 against 0.3, booleans and dates are other values.
//  - A date and a timestamp: equal when the timestamp is that date at 00:00:00.000.
//  - Anything else by QVariant equality (numbers by value, numeric text against numbers).
#include <QVariant>

namespace db {

bool sameValue(const QVariant& a, const QVariant& b);

} // namespace db
