#include "base/UtilidadesRedondeo.h"

#include <QString>
#include <stdexcept>

#include "base/Excepciones.h"

int64_t RedondeaEntero(Currency valor)
{
    return valor.rounded(0).raw() / Currency::kScale;
}

Currency RedondeaImporte(int decimales, Currency valor)
{
    if (decimales <= 0) return valor;
    // Rounding a four-decimal value at four or more places leaves it as it is.
    return valor.rounded(decimales);
}

int64_t RedondeaBcd(QStringView numero)
{
    const auto valor = Currency::parse(numero.toString().toStdString());
    if (!valor)
        throw EVelmora(QStringLiteral("'%1' no es un número válido.").arg(numero));
    return RedondeaEntero(*valor);
}

double MinimoNoCero(double a, double b)
{
    return ((b > 0 && a > b) || a == 0) ? b : a;
}

Currency MinimoNoCero(Currency a, Currency b)
{
    return ((b > Currency() && a > b) || a.isZero()) ? b : a;
}

double Maximo(double a, double b)
{
    return b > a ? b : a;
}

Currency Maximo(Currency a, Currency b)
{
    return b > a ? b : a;
}

Currency CambioDivisa(Currency total, Currency totalDivisa)
{
    if (totalDivisa.isZero()) return {};
    return Currency::mulDiv(total, Currency::fromInt(1), totalDivisa, Currency::Rounding::HalfEven);
}

Currency TotalDivisa(Currency total, Currency cambio)
{
    if (cambio.isZero()) return {};
    // total × 0.01 / rate at four decimals is the quotient rounded once at two, a hundredth of it.
    return Currency::mulDiv(total, Currency::fromRaw(100), cambio, Currency::Rounding::HalfAwayFromZero) * int64_t(100);
}
