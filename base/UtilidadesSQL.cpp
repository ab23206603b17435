/*
 * Formats dates, amounts, quoted text and integer lists as SQL text, each function working from
 * its argument alone.
 */
#include "base/UtilidadesSQL.h"

#include <QStringList>

QString FechaSQL(QDate fecha)
{
    return QStringLiteral("%1/%2/%3").arg(fecha.month()).arg(fecha.day()).arg(fecha.year());
}

QString ImporteSQL(Currency importe)
{
    // Asking for decimals guarantees a point, which stops the zero stripping: "1000.0000" shrinks
    // to "1000." and not to "1".
    std::string texto = importe.toString(Currency::kDecimals);
    while (texto.back() == '0') texto.pop_back();
    if (texto.back() == '.') texto.pop_back();
    return QString::fromStdString(texto);
}

QString DuplicaComillas(const QString& texto)
{
    QString out = texto;
    return out.replace(QLatin1Char('\''), QStringLiteral("''"));
}

QString EnterosATexto(const QList<int>& enteros)
{
    QStringList partes;
    partes.reserve(enteros.size());
    for (int n : enteros) partes << QString::number(n);
    return partes.join(QStringLiteral(", "));
}
