/*
 * Wraps the rounding and property-reading helpers with guards for their edge arguments.
 */
#include "ledgrid/General.h"

#include "accounting/HechoContable.h"
#include "base/UtilidadesRedondeo.h"

Currency RedondeaDecimales(int decimales, Currency importe)
{
    if (decimales <= 0) return Currency::fromInt(RedondeaEntero(importe));
    return importe.rounded(decimales, Currency::Rounding::HalfAwayFromZero);
}

QString PropiedadComoTexto(const THechoContable* hecho, const QString& propiedad)
{
    // The name is looked up first, so PropValorAsString runs only for a property this kind of fact
    // has.
    if (!hecho || !BuscaCampoHecho(hecho->Tipo, propiedad)) return QString();
    return PropValorAsString(hecho, propiedad);
}
