#include "treasury/ui/CobCobroRejilla.h"

#include <QHeaderView>

#include "db/RecordSet.h"
#include "widgets/GridView.h"

namespace treasury {

void ColumnasRejilla(widgets::GridView& rejilla, const db::RecordSet& registros, const QList<QPair<QString, QString>>& columnas)
{
    QStringList visibles;
    for (const auto& c : columnas) visibles << c.first.toUpper();
    for (const QString& campo : registros.fieldNames()) {
        const int c = rejilla.columnOf(campo);
        if (c >= 0) rejilla.setColumnHidden(c, !visibles.contains(campo.toUpper()));
    }
    QHeaderView* h = rejilla.horizontalHeader();
    int destino = 0;
    for (const auto& par : columnas) {
        const int c = rejilla.columnOf(par.first);
        if (c < 0) continue;
        rejilla.model()->setHeaderData(c, Qt::Horizontal, par.second);
        const int desde = h->visualIndex(c);
        if (desde != destino) h->moveSection(desde, destino);
        ++destino;
    }
}

} // namespace treasury
