/*
 * Prepares record sets and grids for display: one function formats money fields as text, the other
 * picks, titles and orders the visible columns.
 */
#include "treasury/ui/CobCobroRejilla.h"

#include <QHeaderView>

#include "base/UtilidadesFormato.h"
#include "db/RecordSet.h"
#include "widgets/GridView.h"

namespace treasury {

void TextoImportes(db::RecordSet& registros, const QStringList& campos)
{
    for (const QString& campo : campos)
        registros.onGetText(campo, [](const db::RecordSet&, const QVariant& v) -> QString {
            if (!v.isValid() || v.isNull()) return QString();
            if (v.metaType() == QMetaType::fromType<Currency>()) return FormateaImporte(v.value<Currency>(), 2);
            // Values of other types go through their text; what does not parse as an amount is
            // shown unchanged.
            const std::optional<Currency> c = Currency::parse(v.toString().toStdString());
            return c ? FormateaImporte(*c, 2) : v.toString();
        });
}

void ColumnasRejilla(widgets::GridView& rejilla, const db::RecordSet& registros, const QList<QPair<QString, QString>>& columnas)
{
    QStringList visibles;
    // Names are compared in upper case, so the case of the given names does not matter.
    for (const auto& c : columnas) visibles << c.first.toUpper();
    for (const QString& campo : registros.fieldNames()) {
        const int c = rejilla.columnOf(campo);
        if (c >= 0) rejilla.setColumnHidden(c, !visibles.contains(campo.toUpper()));
    }
    QHeaderView* h = rejilla.horizontalHeader();
    int destino = 0;
    for (const auto& par : columnas) {
        const int c = rejilla.columnOf(par.first);
        // A name without a column takes no position, leaving no gap in the order.
        if (c < 0) continue;
        rejilla.model()->setHeaderData(c, Qt::Horizontal, par.second);
        // Read again on each pass because earlier moves shift the rest. With A, B, C and the list
        // C, A, moving C gives C, A, B, and A already stands at 1.
        const int desde = h->visualIndex(c);
        if (desde != destino) h->moveSection(desde, destino);
        ++destino;
    }
}

} // namespace treasury
