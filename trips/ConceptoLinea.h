#pragma once
// The concept of a trip line: the company's template filled from the trip and the line, with the
// concept of the tariff line chosen (used by the line composition and the tariff valuation).
#include <QString>

class TDMViajes;

// The concept of the current line with the concept of the chosen tariff line.
QString CalcularConcepto(TDMViajes& dm, const QString& conceptoTarifa);
// Resolves "[VIAJE.COLUMNA]" (trip) and "[VIAJEDETALLE.COLUMNA]" (current line) in a template;
// other names give nothing. A column that does not exist warns and returns the text so far.
QString ComponerConceptoLineaViaje(TDMViajes& dm, const QString& plantilla);
