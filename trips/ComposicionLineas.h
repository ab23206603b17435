#pragma once
// Composing trip lines from loading and unloading data: the line's concept (default or from the
// company's template), its kilometres from the port distances, the requantifying of weight,
// package and metre lines from the header, and the header's places from the lines.
#include <QString>
#include <functional>
#include <optional>

#include "base/Currency.h"
#include "trips/ConceptoLinea.h"
#include "trips/DistanciasPuerto.h"

namespace db {
class RecordSet;
}
class TDMViajes;


// Asks the user to choose among the distances found (none or several); the chosen distance,
// or nothing.
using ElegirDistancia = std::function<std::optional<Currency>(TBusquedaDistancias& busqueda)>;
// Composes the current line: its concept, its kilometres from the port distances (distance
// lines, when the company looks them up and a chooser is given) and the price of a concept line
// without one. True only when exactly one distance was found and applied.
bool ComponerLinea(TDMViajes& dm, const ElegirDistancia& elegir = {});

// The weight, package or metre lines take the header's figure and are priced again. Nothing
// while a line is being edited; weight and packages also wait while the header is being
// filled from the lines.
void RecalcularLineaPeso(TDMViajes& dm, Currency peso);
void RecalcularLineaBultos(TDMViajes& dm, Currency bultos);
void RecalcularLineaMetros(TDMViajes& dm, Currency metros);

// "a + b", or the one that is not empty.
QString UneTextosCD(const QString& a, const QString& b);
// The company's place template with the columns of the line (`tipo` "CARGA" or "DESCARGA").
QString TextoInfoCargaDescarga(TDMViajes& dm, const db::RecordSet& linea, const QString& tipo);
// The header's loading and unloading data from the lines (when the company composes them).
void CompletaCabeceraDesdeLineas(TDMViajes& dm);

// False while the header is filled from the lines (one per trips module).
bool& PermitirRecalculoLineas(TDMViajes& dm);
