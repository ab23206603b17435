/*
 * Builds the concept text of the current trip line and returns it without storing it.
 * CalcularConcepto picks the route: without a company template it joins the place's name and town;
 * otherwise it puts the tariff concept into the template and has ComponerConceptoLineaViaje
 * resolve the remaining names against the trip and line records.
 */
#include "trips/ConceptoLinea.h"

#include "base/UtilidadesTextos.h"
#include "core/Empresa.h"
#include "core/Mensajes.h"
#include "db/RecordSet.h"
#include "trips/DModViajes.h"

// A single left-to-right pass: inserted values are not scanned again, so brackets inside the data
// stay as text.
QString ComponerConceptoLineaViaje(TDMViajes& dm, const QString& plantilla)
{
    QString r;
    qsizetype i = 0;
    while (i < plantilla.size()) {
        const QChar c = plantilla.at(i);
        if (c != QLatin1Char('[')) {
            r += c;
            ++i;
            continue;
        }
        const qsizetype fin = plantilla.indexOf(QLatin1Char(']'), i + 1);
        if (fin < 0) {
            // An unclosed bracket: the rest is copied as it is.
            r += plantilla.mid(i);
            break;
        }
        const QString nombre = plantilla.mid(i + 1, fin - i - 1);
        i = fin + 1;
        const qsizetype punto = nombre.indexOf(QLatin1Char('.'));
        // A name without a dot is dropped with its brackets, which is why [CONCEPTOTARIFA] has to
        // be replaced before this pass.
        if (punto < 0) continue;
        const QString prefijo = nombre.left(punto).trimmed().toUpper();
        const QString columna = nombre.mid(punto + 1).trimmed().toUpper();
        const db::RecordSet* origen = prefijo == QLatin1String("VIAJE") ? &dm.Viajes()
            : prefijo == QLatin1String("VIAJEDETALLE")                 ? &dm.Lineas()
                                                                        : nullptr;
        if (!origen) continue;
        // Names are upper-cased and trimmed first, so "[viaje. pobcarga]" finds POBCARGA.
        if (origen->fieldIndex(columna) < 0) {
            MensajeAviso(QStringLiteral("Ha ocurrido un error calculando el concepto. Revise la configuración de la empresa: \r\n")
                             + QStringLiteral("No existe la columna %1.").arg(columna),
                         true);
            return r;
        }
        r += origen->asString(columna);
    }
    return r;
}

QString CalcularConcepto(TDMViajes& dm, const QString& conceptoTarifa)
{
    const db::RecordSet& l = dm.Lineas();
    const QString tipo = l.asString(QStringLiteral("TIPOTARIFA"));
    // For other tariff types the concept passed in is ignored, and [CONCEPTOTARIFA] becomes empty.
    const bool conTarifa = tipo == QLatin1String("Trayecto") || tipo == QLatin1String("Concepto");
    const QString tarifa = conTarifa ? conceptoTarifa : QString();
    const QString plantilla = dm.Empresa().EmpresaTEXTOLINEAVIAJE;
    if (plantilla.isEmpty()) {
        QString t = UneTextos(l.asString(QStringLiteral("NOMBREEMPCARGADESCARGA")), l.asString(QStringLiteral("LOCALIDADEMPCARGADESCARGA")),
                              QStringLiteral(", "));
        if (conTarifa) t += QStringLiteral(" - ") + tarifa;
        return t.trimmed();
    }
    // Works on a copy, so the company's stored template keeps its placeholder for the next line.
    return ComponerConceptoLineaViaje(dm, QString(plantilla).replace(QStringLiteral("[CONCEPTOTARIFA]"), tarifa, Qt::CaseInsensitive))
        .trimmed();
}
