#pragma once
// Rows the windows hold in memory (a file's packages, a note's lines, the picker's stock) shown
// through the kit's grid, so they get its saved layouts like every other grid. The set is only
// ever read or edited in memory: it has no table and keeps its changes cached.
#include <QList>
#include <QString>
#include <QVariant>

#include "db/RecordSet.h"

namespace logistics {

struct TColumnaMemoria {
    const char* campo;
    const char* titulo;
    db::FieldType tipo = db::FieldType::String;
    bool soloLectura = false;
};

// Defines the fields (amounts shown in the es_ES form with up to four decimals, trailing zeros
// beyond two dropped) and opens the set empty.
void DefineRejillaMemoria(db::RecordSet& rs, const QList<TColumnaMemoria>& columnas);
// Replaces every row; values in field order.
void LlenaRejillaMemoria(db::RecordSet& rs, const QList<QVariantList>& filas);
// The es_ES text of an amount as the logistics windows show it ("1200,5", "3,00").
QString TextoImporteLogistica(const Currency& c);

} // namespace logistics
