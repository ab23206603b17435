/*
 * Builds a trip module's rules on first request and keeps them as its child, so later requests
 * find the same object.
 */
#include "trips/ReglasViaje.h"

#include "trips/DModViajes.h"
#include "trips/ValoracionTarifa.h"

TReglasViaje::TReglasViaje(TDMViajes& dm) : QObject(&dm)
{
    // De looks the object up by this name; if they differed, every call would install the rules
    // again.
    setObjectName(QStringLiteral("ReglasViaje"));
    valoracion_ = new TValoracionTarifa(dm);
    InstalaReglasLineas(dm, *this);
    InstalaReglasCabecera(dm, *this);
    InstalaLugaresLinea(dm, *this);
    InstalaCabeceraViaje(dm, *this);
    InstalaCamposViaje(dm);
}

TReglasViaje& TReglasViaje::De(TDMViajes& dm)
{
    if (auto* r = dm.findChild<TReglasViaje*>(QStringLiteral("ReglasViaje"), Qt::FindDirectChildrenOnly)) return *r;
    return *new TReglasViaje(dm);
}

void InstalaReglasViaje(TDMViajes& dm)
{
    TReglasViaje::De(dm);
}
