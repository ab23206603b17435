/*
 * Loads and saves the trip-list options in the user's registry hive, and works out the default
 * date window and the style of a row from values the caller passes in. Loading starts from the
 * defaults of the struct and turns older date wordings into the present ones, so a load followed
 * by a save rewrites them in the new form. The date functions translate their text again and
 * therefore accept either wording. No state is kept between calls.
 */
#include "trips/OpcionesListaViajes.h"

#include <QList>
#include <functional>

#include "core/Configuracion.h"
#include "platform/Registry.h"

namespace trips {

namespace {

// These texts are list items, stored values and comparison keys at once. Rewording one means
// adding the former text to the translation functions, or saved options would no longer be
// recognised.
const QString kHaceDias = QStringLiteral("Hace días:");
const QString kDentroDias = QStringLiteral("Dentro de días:");

// Reads the value as text first, the form Guarda writes, and turns to the integer read only when
// that text is null. Text that is no whole number, or does not fit an int, gives the default: " 15
// " gives 15, "abc" and "" give def.
int entero(const platform::Registry& r, const QString& clave, const QString& nombre, int def)
{
    const QString t = r.readString(clave, nombre, QString());
    if (t.isNull()) return r.readInteger(clave, nombre, def);
    bool ok = false;
    const int n = t.trimmed().toInt(&ok);
    return ok ? n : def;
}

} // namespace

QString ClaveOpcionesViajes() { return KeyInicial + QStringLiteral("\\Viajes"); }
QString ClaveOpcionesAgenda() { return KeyInicial + QStringLiteral("\\Agenda"); }

QStringList TiposDiasDesde()
{
    return {QStringLiteral("Principio de año"), QStringLiteral("Principio de mes"), QStringLiteral("Principio de semana"), kHaceDias};
}

QStringList TiposDiasHasta()
{
    return {QStringLiteral("Final de año"), QStringLiteral("Final de mes"), QStringLiteral("Final de semana"), kDentroDias};
}

QString TraduceTipoDiasDesde(const QString& t)
{
    // The texts with "ñ" need QStringLiteral: QLatin1String would take its two UTF-8 bytes as two
    // characters and never match.
    if (t == QStringLiteral("Principio Año")) return QStringLiteral("Principio de año");
    if (t == QLatin1String("Principio Mes")) return QStringLiteral("Principio de mes");
    if (t == QLatin1String("Principio Semana")) return QStringLiteral("Principio de semana");
    if (t == QLatin1String("Hace dias...")) return kHaceDias;
    return t;
}

QString TraduceTipoDiasHasta(const QString& t)
{
    if (t == QStringLiteral("Fin Año")) return QStringLiteral("Final de año");
    if (t == QLatin1String("Fin Mes")) return QStringLiteral("Final de mes");
    if (t == QLatin1String("Fin Semana")) return QStringLiteral("Final de semana");
    if (t == QLatin1String("Dentro de dias...")) return kDentroDias;
    return t;
}

QDate FechaDesdePorDefecto(const QString& tipo, int dias, const QDate& hoy)
{
    const QString t = TraduceTipoDiasDesde(tipo);
    if (t == kHaceDias) return hoy.addDays(-dias);
    if (t == QStringLiteral("Principio de año")) return QDate(hoy.year(), 1, 1);
    if (t == QStringLiteral("Principio de mes")) return QDate(hoy.year(), hoy.month(), 1);
    // Qt counts Monday as 1 and Sunday as 7, so on a Wednesday (3) this goes back 2 days to
    // Monday, and on a Monday it stays on the same day.
    if (t == QStringLiteral("Principio de semana")) return hoy.addDays(1 - hoy.dayOfWeek());
    return {};
}

QDate FechaHastaPorDefecto(const QString& tipo, int dias, const QDate& hoy)
{
    const QString t = TraduceTipoDiasHasta(tipo);
    if (t == kDentroDias) return hoy.addDays(dias);
    if (t == QStringLiteral("Final de año")) return QDate(hoy.year(), 12, 31);
    if (t == QStringLiteral("Final de mes")) return QDate(hoy.year(), hoy.month(), hoy.daysInMonth());
    // On a Wednesday this adds 4 days and gives Sunday; a Sunday gives itself.
    if (t == QStringLiteral("Final de semana")) return hoy.addDays(7 - hoy.dayOfWeek());
    return {};
}

TEstiloFilaViaje EstiloFilaViaje(int coloresEstado, bool totalCero, int facturadas, int noFacturadas, int estado, bool estadoConEstilo)
{
    using E = TEstiloFilaViaje;
    const auto pendiente = [&] { return totalCero ? E::PendienteValorar : E::Ninguno; };
    const auto facturacion = [&] {
        // Three invoiced lines and none open give Facturado, two and one give SemiFacturado. With
        // no invoiced line the rule gives Ninguno, which lets the next rule decide.
        if (facturadas > 0 && noFacturadas == 0) return E::Facturado;
        if (facturadas > 0 && noFacturadas > 0) return E::SemiFacturado;
        return E::Ninguno;
    };
    const auto porEstado = [&] { return estado > 0 && estadoConEstilo ? E::Estado : E::Ninguno; };
    QList<std::function<E()>> reglas;
    // The order matters when several rules apply: a fully invoiced trip with total 0 is
    // PendienteValorar under 0 but Facturado under 2. Any other number, such as -1, leaves the
    // list empty and the row without a style.
    switch (coloresEstado) {
    case 0: reglas = {pendiente, facturacion}; break;
    case 1: reglas = {porEstado}; break;
    case 2: reglas = {facturacion, porEstado, pendiente}; break;
    case 3: reglas = {porEstado, pendiente, facturacion}; break;
    default: break;
    }
    for (const auto& r : reglas)
        if (const E e = r(); e != E::Ninguno) return e;
    return E::Ninguno;
}

TOpcionesListaViajes TOpcionesListaViajes::Lee(const platform::Registry& r)
{
    TOpcionesListaViajes o;
    const QString v = ClaveOpcionesViajes();
    // Each member is passed as its own fallback, so the defaults are written down only in the
    // struct.
    o.ColoresEstado = entero(r, v, QStringLiteral("ColoresEstado"), o.ColoresEstado);
    o.ColorSinValorar = entero(r, v, QStringLiteral("ColorSinValorar"), o.ColorSinValorar);
    o.ColorSinValorarTexto = entero(r, v, QStringLiteral("ColorSinValorarTexto"), o.ColorSinValorarTexto);
    o.ColorFacturado = entero(r, v, QStringLiteral("ColorFacturado"), o.ColorFacturado);
    o.ColorFacturadoTexto = entero(r, v, QStringLiteral("ColorFacturadoTexto"), o.ColorFacturadoTexto);
    o.ColorSemiFacturado = entero(r, v, QStringLiteral("ColorSemiFacturado"), o.ColorSemiFacturado);
    o.ColorSemiFacturadoTexto = entero(r, v, QStringLiteral("ColorSemiFacturadoTexto"), o.ColorSemiFacturadoTexto);
    o.TipoDiasDesde = TraduceTipoDiasDesde(r.readString(v, QStringLiteral("TipoDiasDesde"), o.TipoDiasDesde));
    o.DiasDesde = entero(r, v, QStringLiteral("DiasDesde"), o.DiasDesde);
    o.TipoDiasHasta = TraduceTipoDiasHasta(r.readString(v, QStringLiteral("TipoDiasHasta"), o.TipoDiasHasta));
    o.DiasHasta = entero(r, v, QStringLiteral("DiasHasta"), o.DiasHasta);
    // Only "1", with or without spaces around it, turns the agenda on; any other text, or a
    // missing value, leaves it off.
    o.MostrarAgenda = r.readString(ClaveOpcionesAgenda(), QStringLiteral("MostrarAgenda"), QStringLiteral("0")).trimmed() == QLatin1String("1");
    return o;
}

void TOpcionesListaViajes::Guarda(platform::Registry& r) const
{
    const QString v = ClaveOpcionesViajes();
    const auto n = [](int x) { return QString::number(x); };
    r.writeString(v, QStringLiteral("ColoresEstado"), n(ColoresEstado));
    r.writeString(v, QStringLiteral("ColorSinValorar"), n(ColorSinValorar));
    r.writeString(v, QStringLiteral("ColorSinValorarTexto"), n(ColorSinValorarTexto));
    r.writeString(v, QStringLiteral("ColorFacturado"), n(ColorFacturado));
    r.writeString(v, QStringLiteral("ColorFacturadoTexto"), n(ColorFacturadoTexto));
    r.writeString(v, QStringLiteral("ColorSemiFacturado"), n(ColorSemiFacturado));
    r.writeString(v, QStringLiteral("ColorSemiFacturadoTexto"), n(ColorSemiFacturadoTexto));
    r.writeString(v, QStringLiteral("TipoDiasDesde"), TipoDiasDesde);
    r.writeString(v, QStringLiteral("TipoDiasHasta"), TipoDiasHasta);
    r.writeString(v, QStringLiteral("DiasDesde"), n(DiasDesde));
    r.writeString(v, QStringLiteral("DiasHasta"), n(DiasHasta));
    r.writeString(ClaveOpcionesAgenda(), QStringLiteral("MostrarAgenda"), MostrarAgenda ? QStringLiteral("1") : QStringLiteral("0"));
}

} // namespace trips
