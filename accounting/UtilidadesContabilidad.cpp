/*
 * Tests a country code against the EU list and expands short sub-account codes. The two-argument
 * expansion only chooses the separator from the default locale, then hands over to the
 * three-argument one, which does the work.
 */
#include "accounting/UtilidadesContabilidad.h"

#include <QLocale>
#include <QStringList>

bool EsPaisUE(const QString& codigoPais)
{
    static const QStringList kPaises = {
        QStringLiteral("AT"), QStringLiteral("BE"), QStringLiteral("BG"), QStringLiteral("CY"),
        QStringLiteral("CZ"), QStringLiteral("DE"), QStringLiteral("DK"), QStringLiteral("EE"),
        QStringLiteral("ES"), QStringLiteral("FI"), QStringLiteral("FR"), QStringLiteral("GR"),
        QStringLiteral("HR"), QStringLiteral("HU"), QStringLiteral("IE"), QStringLiteral("IT"),
        QStringLiteral("LT"), QStringLiteral("LU"), QStringLiteral("LV"), QStringLiteral("MT"),
        QStringLiteral("NL"), QStringLiteral("PL"), QStringLiteral("PT"), QStringLiteral("RO"),
        QStringLiteral("SE"), QStringLiteral("SI"), QStringLiteral("SK"),
    };
    return kPaises.contains(codigoPais, Qt::CaseSensitive);
}

QString ExpandeSubcuenta(const QString& codigo, int longitud)
{
    const QString punto = QLocale().decimalPoint();
    return ExpandeSubcuenta(codigo, longitud, punto.isEmpty() ? QLatin1Char(',') : punto.front());
}

QString ExpandeSubcuenta(const QString& codigo, int longitud, QChar separador)
{
    const qsizetype p = codigo.indexOf(separador);
    if (p <= 0) return codigo;
    // The extra 1 makes up for the separator, which is dropped. For "43,1" at length 9 that is 9 -
    // 4 + 1 = 6 zeros between "43" and "1", nine characters in all.
    const qsizetype ceros = longitud - codigo.size() + 1;
    return codigo.left(p) + QString(ceros > 0 ? ceros : 0, QLatin1Char('0')) + codigo.mid(p + 1, 255);
}
