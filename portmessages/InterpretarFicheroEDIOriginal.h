#pragma once
// Readable Spanish summary of a received EDIFACT transport order file (IFCSUM messages),
// shown beside the raw file by the trip window and the EDI file viewer.
#include <QString>

class TEDIFACT_Intercambio;

// Reads the file (a missing file reads as empty) and returns its summary; a reading failure
// is thrown as EdifactError.
QString InterpretarFicheroEDIOriginal(const QString& fichero);

// The summary of an interchange already read.
QString TextoIntercambioEDI(const TEDIFACT_Intercambio& intercambio);
