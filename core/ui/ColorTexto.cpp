/*
 * Converts between QColor and the database's colour text by way of an integer with blue in the
 * high byte, 0xBBGGRR. One table of names serves both directions and the offered list, so a name
 * added there is at once written, read and offered.
 */
#include "core/ui/ColorTexto.h"

#include <array>

namespace {

struct ColorNombrado {
    const char* nombre;
    quint32 bgr;
};

constexpr std::array<ColorNombrado, 20> kColores{{
    {"clBlack", 0x000000},  {"clMaroon", 0x000080}, {"clGreen", 0x008000},      {"clOlive", 0x008080},
    {"clNavy", 0x800000},   {"clPurple", 0x800080}, {"clTeal", 0x808000},       {"clGray", 0x808080},
    {"clSilver", 0xC0C0C0}, {"clRed", 0x0000FF},    {"clLime", 0x00FF00},       {"clYellow", 0x00FFFF},
    {"clBlue", 0xFF0000},   {"clFuchsia", 0xFF00FF}, {"clAqua", 0xFFFF00},      {"clWhite", 0xFFFFFF},
    {"clMoneyGreen", 0xC0DCC0}, {"clSkyBlue", 0xF0CAA6}, {"clCream", 0xF0FBFF}, {"clMedGray", 0xA4A0A0},
}};

// Alpha is dropped: red 0x12, green 0x34, blue 0x56 gives 0x563412, which ColorATexto writes as
// "$00563412".
quint32 aBgr(const QColor& c)
{
    return quint32(c.red()) | (quint32(c.green()) << 8) | (quint32(c.blue()) << 16);
}

QColor deBgr(quint32 v)
{
    return QColor(int(v & 0xFF), int((v >> 8) & 0xFF), int((v >> 16) & 0xFF));
}

} // namespace

QString ColorATexto(const QColor& color)
{
    if (!color.isValid()) return QString();
    const quint32 v = aBgr(color);
    for (const ColorNombrado& c : kColores)
        if (c.bgr == v) return QString::fromLatin1(c.nombre);
    return QStringLiteral("$%1").arg(v, 8, 16, QLatin1Char('0')).toUpper();
}

// Names are matched first, in either case, then numbers: "$FF", "0xFF" and "255" are the same red.
// A text that does not parse whole leaves ok false and gives an invalid colour.
QColor TextoAColor(const QString& texto)
{
    const QString t = texto.trimmed();
    if (t.isEmpty()) return QColor();
    for (const ColorNombrado& c : kColores)
        if (t.compare(QLatin1String(c.nombre), Qt::CaseInsensitive) == 0) return deBgr(c.bgr);
    bool ok = false;
    qint64 v = 0;
    if (t.startsWith(QLatin1Char('$'))) v = t.mid(1).toLongLong(&ok, 16);
    else if (t.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)) v = t.mid(2).toLongLong(&ok, 16);
    else v = t.toLongLong(&ok, 10);
    // The high byte selects system or palette colours: not a plain RGB value.
    if (!ok || v < 0 || v > 0xFFFFFF) return QColor();
    return deBgr(quint32(v));
}

QStringList ColoresConNombre()
{
    QStringList out;
    for (const ColorNombrado& c : kColores) out << QString::fromLatin1(c.nombre);
    return out;
}
