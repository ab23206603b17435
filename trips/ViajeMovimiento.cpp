/*
 * Converts the movement kinds of a trip to display text and stored codes, and codes back to kinds,
 * all through one table. The variant form chains both lookups and turns the exception for an
 * unknown code into a null.
 */
#include "trips/ViajeMovimiento.h"

#include <array>

#include "base/Excepciones.h"

namespace {

struct Movimiento {
    const char* codigo;
    const char* texto;
};

// Rows must keep the order of TViajeMovimiento, because the enum value is the index and the search
// casts the index back: row 3, "Transb", is vmTransb.
constexpr std::array<Movimiento, 8> kMovimientos{{
    {"Export", "Export"},
    {"Import", "Import"},
    {"Extend", "Extend"},
    {"Transb", "Transbordo"},
    {"Trasla", "Traslado"},
    {"CanExp", "Cancelación exp."},
    {"ExpIVA", "Export con IVA"},
    {"ImpIVA", "Import sin IVA"},
}};

[[noreturn]] void desconocido()
{
    throw EVelmora(QStringLiteral("Tipo de movimiento de transporte desconocido."));
}

} // namespace

QString TViaje::ViajeMovimientoToString(TViajeMovimiento m)
{
    const int i = static_cast<int>(m);
    if (i < 0 || i >= int(kMovimientos.size())) desconocido();
    return QString::fromUtf8(kMovimientos[size_t(i)].texto);
}

QString TViaje::CodigoMovimiento(TViajeMovimiento m)
{
    const int i = static_cast<int>(m);
    if (i < 0 || i >= int(kMovimientos.size())) desconocido();
    return QString::fromLatin1(kMovimientos[size_t(i)].codigo);
}

TViajeMovimiento TViaje::StringToViajeMovimiento(const QString& codigo)
{
    const QString c = codigo.toUpper();
    for (size_t i = 0; i < kMovimientos.size(); ++i)
        if (c == QString::fromLatin1(kMovimientos[i].codigo).toUpper()) return static_cast<TViajeMovimiento>(i);
    // This second code has no row of its own, so a trip read with it is written back by
    // CodigoMovimiento as "CanExp".
    if (c == QLatin1String("CANCEL")) return TViajeMovimiento::vmCanExp;
    desconocido();
}

QVariant TViaje::ViajeMovimientoToString(const QVariant& codigo)
{
    if (!codigo.isValid() || codigo.isNull()) return {};
    const QString texto = codigo.toString();
    if (texto.isEmpty()) return {};
    try {
        return ViajeMovimientoToString(StringToViajeMovimiento(texto));
    } catch (const EVelmora&) {
        return {};
    }
}
