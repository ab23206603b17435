/*
 * Splits IBAN text into display groups and derives Spanish check digits and IBANs from the parts
 * of a domestic account code. The functions share no state, and the ones that compute a code
 * answer bad input with an empty string.
 */
#include "base/CuentaBancaria.h"

#include "base/UtilidadesDigitosControl.h"

QStringList GruposIBAN(const QString& texto)
{
    QString limpio = texto.trimmed();
    limpio.remove(QLatin1Char(' '));
    limpio = limpio.toUpper();
    QStringList grupos;
    // The ninth group starts at character 33 and takes two; text past 34 characters is dropped.
    for (int i = 0; i < 9; ++i) grupos << limpio.mid(i * 4, i == 8 ? 2 : 4);
    return grupos;
}

// Pads but never cuts, so a number longer than ten characters keeps its length and
// DigitosControlCCC then refuses it.
QString RellenaNumeroCuenta(const QString& numero) { return numero.rightJustified(10, QLatin1Char('0')); }

QString IBANDesdeCCC(const QString& entidad, const QString& oficina, const QString& dc, const QString& numero)
{
    const QString ccc = entidad + oficina + dc + numero;
    if (ccc.size() != 20) return QString();
    for (QChar c : ccc)
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) return QString();
    return CalculaIBAN(ccc);
}

QString DigitosControlCCC(const QString& entidad, const QString& oficina, const QString& numero)
{
    const QString primera = QStringLiteral("00") + entidad + oficina;
    if (primera.size() != 10 || numero.size() != 10) return QString();
    auto digito = [](const QString& diez) -> int {
        static const int pesos[] = {1, 2, 4, 8, 5, 10, 9, 7, 3, 6};
        int suma = 0;
        for (int i = 0; i < 10; ++i) {
            if (diez[i] < QLatin1Char('0') || diez[i] > QLatin1Char('9')) return -1;
            suma += diez[i].digitValue() * pesos[i];
        }
        // For 2100 and 0418 the weighted sum is 95, remainder 7, digit 4. Remainders 0 and 1 would
        // give 11 and 10, which become 0 and 1.
        const int d = 11 - suma % 11;
        return d == 11 ? 0 : d == 10 ? 1 : d;
    };
    const int a = digito(primera), b = digito(numero);
    if (a < 0 || b < 0) return QString();
    return QString::number(a) + QString::number(b);
}
