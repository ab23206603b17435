#pragma once
// Moving a row of an ordered list by drag and drop: the dragged row takes the target's order
// value and the rows between are renumbered, all written in one transaction.
#include <QString>
#include <QVariant>
#include <vector>

namespace db {
class Connection;
class RecordSet;
}

namespace widgets {

// The order values after dragging the row at `dragged` onto the row at `target`, both indexes
// of `orders` (the rows' values in displayed order, ascending). Returns the new value of every
// row, in the new displayed order as (old index, value): moving up the rows after the target's
// place are numbered down from the row count, moving down the rows before it are numbered up
// from 1, and the walk ends at the dragged row, which takes the target's old value.
std::vector<std::pair<int, double>> NumeracionReordenada(const std::vector<double>& orders, int target, int dragged);

// Moves the record at record row `dragged` onto the one at `target`. `displayed` lists the record
// rows in displayed order (empty: record order). The order field's changes are written in one
// transaction on `connection` (the set's update statements; on failure nothing is written and the
// rows keep their values); a set with cached updates keeps them cached for its own apply.
// Throws db::Error or EVelmora.
void ReordenaFilas(db::RecordSet& records, int target, int dragged, const QString& orderField,
                   db::Connection* connection, std::vector<int> displayed = {});

} // namespace widgets
