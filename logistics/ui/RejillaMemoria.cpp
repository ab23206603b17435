/*
 * Shows rows held in memory through a record set with no table behind it. The fields are defined
 * once from a column list; a refill closes the set, reopens it empty and appends the new rows.
 * Amounts stay Currency values and are shortened only for display.
 */
#include "logistics/ui/RejillaMemoria.h"

#include "base/Currency.h"

namespace logistics {

QString TextoImporteLogistica(const Currency& c)
{
    QString s = QString::fromStdString(c.toDisplayString(4, false));
    // With the comma at position 1, "3,0000" loses two zeros and stops at "3,00", where size minus
    // comma is 3.
    const int coma = int(s.indexOf(QLatin1Char(',')));
    while (coma >= 0 && s.endsWith(QLatin1Char('0')) && s.size() - coma > 3) s.chop(1);
    return s;
}

void DefineRejillaMemoria(db::RecordSet& rs, const QList<TColumnaMemoria>& columnas)
{
    rs.clearFields();
    for (const TColumnaMemoria& c : columnas) {
        db::FieldDef def;
        def.name = QString::fromUtf8(c.campo);
        def.type = c.tipo;
        def.label = QString::fromUtf8(c.titulo);
        def.readOnly = c.soloLectura;
        if (c.tipo == db::FieldType::Currency) {
            def.scale = 4;
            rs.onGetText(def.name, [](const db::RecordSet&, const QVariant& v) {
                return v.isNull() || !v.isValid() ? QString() : TextoImporteLogistica(v.value<Currency>());
            });
        }
        rs.addField(def);
    }
    rs.setCachedUpdates(true);
    rs.openEmpty();
}

void LlenaRejillaMemoria(db::RecordSet& rs, const QList<QVariantList>& filas)
{
    rs.close();
    rs.openEmpty();
    rs.appendRows(filas, db::RecordSet::RowStatus::Unchanged);
    if (rs.rowCount() > 0) rs.first();
}

} // namespace logistics
