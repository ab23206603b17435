/*
 * Takes snapshots of a record's values, compares a later state with them, and reads or copies
 * fields by name. Snapshots are positional, so GuardaValoresCampos and GetModifiedFields must see
 * the record set with the same field order.
 */
#include "core/UtilidadesRegistro.h"

#include "base/Excepciones.h"
#include "core/Mensajes.h"
#include "db/RecordSet.h"
#include "db/SameValue.h"

void GuardaValoresCampos(const db::RecordSet& datos, QVariantList& valores)
{
    valores.clear();
    for (int i = 0; i < datos.fieldCount(); ++i) valores.append(datos.value(i));
}

void LimpiaValoresCampos(QVariantList& valores)
{
    valores.clear();
}

bool ComparaValores(const QVariant& a, const QVariant& b)
{
    return db::sameValue(a, b);
}

void GetModifiedFields(const db::RecordSet& datos, const QVariantList& valores, QStringList& nombres)
{
    nombres.clear();
    // A snapshot shorter than the record, even an empty one, limits the comparison and reports no
    // extra fields.
    const int n = std::min(datos.fieldCount(), static_cast<int>(valores.size()));
    for (int i = 0; i < n; ++i) {
        try {
            if (!ComparaValores(datos.value(i), valores[i])) nombres.append(datos.fieldDef(i).name);
        } catch (const std::exception& e) {
            MensajeError(QStringLiteral("Error en GetModifiedFields procesando %1.%2.\r\n%3")
                             .arg(datos.objectName(), datos.fieldDef(i).name, TextoExcepcion(e)));
            return;
        }
    }
}

QVariant LeeValoresCampos(const QString& campos, const db::RecordSet& datos)
{
    // Empty parts are dropped and names trimmed, so "A; ;B" still holds three parts, while "A;;B"
    // holds two.
    const QStringList nombres = campos.split(QLatin1Char(';'), Qt::SkipEmptyParts);
    if (nombres.isEmpty()) return {};
    if (nombres.size() == 1) return datos.value(nombres.first().trimmed());
    QVariantList out;
    for (const QString& n : nombres) out.append(datos.value(n.trimmed()));
    return out;
}

void CopiaRegistro(const db::RecordSet& origen, db::RecordSet& destino)
{
    db::RecordSet::PostHooksOff off(destino);
    destino.append();
    for (int i = 0; i < origen.fieldCount(); ++i) {
        const db::FieldDef& f = origen.fieldDef(i);
        const int j = destino.fieldIndex(f.name);
        // Fields pair up by name, not position; those the target lacks or calculates itself are
        // passed over.
        if (j < 0 || destino.fieldDef(j).calculated) continue;
        // Read-only target fields are written too, so the copy keeps their values.
        destino.setValueIgnoringReadOnly(f.name, origen.value(i));
    }
    destino.post();
}
