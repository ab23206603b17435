/*
 * Clamps an invoice's year and period in place, the year first, because the period is compared
 * only when the resulting year is itself a limit.
 */
#include "sales/PeriodoSII.h"

namespace {

// A SII period as a number; `otro` for a text that is not one ("3T", "0A").
int periodoNumero(const QString& p, int otro)
{
    bool ok = false;
    const int n = p.trimmed().toInt(&ok);
    return ok ? n : otro;
}

} // namespace

bool LimitaPeriodoSII(int& ejercicio, QString& periodo, const TLimitesSII& l)
{
    const int antesEjercicio = ejercicio;
    const QString antesPeriodo = periodo;
    if (l.ejercicioMin > 0 && ejercicio < l.ejercicioMin) ejercicio = l.ejercicioMin;
    if (l.ejercicioMax > 0 && ejercicio > l.ejercicioMax) ejercicio = l.ejercicioMax;
    // With a minimum of 2017 and "07", 2017/"03" becomes 2017/"07", while 2016/"09" becomes
    // 2017/"09", its period already being inside.
    if (l.ejercicioMin > 0 && ejercicio == l.ejercicioMin && periodoNumero(periodo, 0) < periodoNumero(l.periodoMin, 0))
        periodo = l.periodoMin;
    if (l.ejercicioMax > 0 && ejercicio == l.ejercicioMax && periodoNumero(periodo, 12) > periodoNumero(l.periodoMax, 12))
        periodo = l.periodoMax;
    return ejercicio != antesEjercicio || periodo != antesPeriodo;
}
