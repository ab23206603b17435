#pragma once
// The user's options of the trip lists, kept in the user hive under KeyInicial in the sections
// "Viajes" and "Agenda" (every value a string: integers in decimal, Booleans "1"/"0"), and the
// default date window the lists take from them.
#include <QDate>
#include <QString>
#include <QStringList>

namespace platform {
class Registry;
}

namespace trips {

// Order of the row colours of the trip lists ("Usar colores según:").
enum class TColoresEstadoViaje { Facturacion = 0, Estado = 1, FacturacionEstado = 2, EstadoFacturacion = 3 };

struct TOpcionesListaViajes {
    int ColoresEstado = 2;                 // index of TColoresEstadoViaje; -1: none chosen
    // Colours as the platform's integer: red in the low byte, then green, then blue.
    int ColorSinValorar = 8421631;
    int ColorSinValorarTexto = 0;
    int ColorFacturado = 8454016;
    int ColorFacturadoTexto = 0;
    int ColorSemiFacturado = 16761024;
    int ColorSemiFacturadoTexto = 0;
    QString TipoDiasDesde = QStringLiteral("Hace días:");
    int DiasDesde = 1;
    QString TipoDiasHasta = QStringLiteral("Dentro de días:");
    int DiasHasta = 1;
    bool MostrarAgenda = false;

    // Missing values keep their defaults; the older texts of the two date kinds are translated.
    static TOpcionesListaViajes Lee(const platform::Registry& usuario);
    // Writes every value, in the order the options window does. Throws what the hive throws.
    void Guarda(platform::Registry& usuario) const;
};

// The items of "Mostrar desde:" and "Mostrar hasta:".
QStringList TiposDiasDesde();
QStringList TiposDiasHasta();
// An older stored text in today's wording ("Fin Mes" -> "Final de mes"); others unchanged.
QString TraduceTipoDiasDesde(const QString& texto);
QString TraduceTipoDiasHasta(const QString& texto);

// The default "from" and "to" days of the lists; an unknown kind gives an invalid date.
QDate FechaDesdePorDefecto(const QString& tipo, int dias, const QDate& hoy);
QDate FechaHastaPorDefecto(const QString& tipo, int dias, const QDate& hoy);

// Which style paints a row of the trip lists, by the rules in the order `coloresEstado` gives:
// pending valuation (total 0), invoicing (all lines invoiced, or some), transport state (a state
// above 0 that has a style). The first rule that applies wins.
enum class TEstiloFilaViaje { Ninguno, PendienteValorar, Facturado, SemiFacturado, Estado };
TEstiloFilaViaje EstiloFilaViaje(int coloresEstado, bool totalCero, int lineasFacturadas, int lineasNoFacturadas,
                                 int estado, bool estadoConEstilo);

// Section keys in the user hive.
QString ClaveOpcionesViajes();
QString ClaveOpcionesAgenda();

} // namespace trips
