#pragma once
// The files the programs ship beside them (schema scripts, report templates, the accounting
// library), found relative to the running program, never through a path compiled in.
//
// Installed layout: the programs in <prefix>/bin, the data in <prefix>/share/velmora and the
// accounting library in <prefix>/lib/velmora. A build tree is laid out the same way at its root
// (build/share/velmora, build/lib/velmora), with the programs one or two folders further down.
#include <QString>
#include <QStringList>

namespace platform {

// Folder of the running program (without a QCoreApplication: the executable's own link).
QString CarpetaPrograma();
// Where `relativa` (such as "share/velmora/schema/TRANSPORTES.FDB.SQL") is looked for, in order:
// above the program's folder by one, two and three levels.
QStringList CandidatosRecurso(const QString& relativa);
// The first candidate that exists; empty when none does.
QString RutaRecurso(const QString& relativa);
// The text that names a missing shipped file and every place it was looked for.
QString TextoRecursoAusente(const QString& descripcion, const QString& relativa);

} // namespace platform
