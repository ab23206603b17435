#pragma once
// The one list of the hooks the program's assembly (InstalaPrograma and the subsystem installers
// it calls) must set: each is a seam a window or data module relies on and that nothing else sets
// in the shipped program. apps/velmora/tests/ProgramaEnganchesTest.cpp runs the assembly and
// fails when any of them is left unset, and when a hook installer is declared in the sources
// that is neither listed here nor among the installers the program need not call.
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

struct TEnganchePrograma {
    QString nombre;   // what the installer records in core/Enganches.h ("Clase::InstalaAlgo")
    QString cabecera; // the header that declares the installer
    QString funcion;  // the installer's (or the hook accessor's) name in that header
    std::function<bool()> instalado;
};
const QList<TEnganchePrograma>& EnganchesPrograma();

// Hook installers the program need not call, with the reason: a default does the work, the
// start-up sets them, or they belong to one data module or to the accounting library itself.
struct TEngancheOpcional {
    QString cabecera;
    QString funcion;
    QString motivo;
};
const QList<TEngancheOpcional>& EnganchesOpcionales();

// The names of the listed hooks not set at this moment.
QStringList EnganchesSinInstalar();
