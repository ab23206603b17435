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

// Money fields of a record set shown as "#,##0.00" (es_ES).
void TextoImportes(db::RecordSet& registros, const QStringList& campos);

void ColumnasRejilla(widgets::GridView& rejilla, const db::RecordSet& registros, const QList<QPair<QString, QString>>& columnas);

} // namespace treasury
