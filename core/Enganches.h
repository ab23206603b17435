#pragma once
// The hooks windows and data modules rely on and the program's assembly sets (InstalaPrograma
// and the subsystem installers): each installer records here whether its hook is set, so the
// assembly test (apps/velmora/tests/ProgramaEnganchesTest.cpp) finds any left unset. The list of
// the hooks the program must set is apps/velmora/Enganches.cpp.
#include <QString>
#include <QStringList>

namespace enganches {

// Records that the hook named `nombre` ("Clase::InstalaAlgo") is set, or cleared.
void Marca(const QString& nombre, bool instalado);
// Whether the hook was set (and not cleared since).
bool Instalado(const QString& nombre);
// Every hook recorded so far, set or not.
QStringList Conocidos();

} // namespace enganches
