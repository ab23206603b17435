#include "base/CuentaBancaria.h"

#include "base/UtilidadesDigitosControl.h"

QStringList GruposIBAN(const QString& texto)
{
    QString limpio = texto.trimmed();
    limpio.remove(QLatin1Char(' '));
    limpio = limpio.toUpper();
    QStringList grupos;
    for (int i = 0; i < 9; ++i) grupos << limpio.mid(i * 4, i == 8 ? 2 : 4);
    return grupos;
}

QString RellenaNumeroCuenta(const QString& numero) { return numero.rightJustified(10, QLatin1Char('0')); }

QString IBANDesdeCCC(const QString& entidad, const QString& oficina, const QString& dc, const QString& numero)
{
    const QString ccc = entidad + oficina + dc + numero;
    if (ccc.size() != 20) return QString();
    for (QChar c : ccc)
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) return QString();
    return CalculaIBAN(ccc);
}
