#pragma once
// Shows only the given columns of a grid, in that order, with their titles.
#include <QList>
#include <QPair>
#include <QString>

namespace db {
class RecordSet;
}
namespace widgets {
class GridView;
}

namespace treasury {

void ColumnasRejilla(widgets::GridView& rejilla, const db::RecordSet& registros, const QList<QPair<QString, QString>>& columnas);

} // namespace treasury
