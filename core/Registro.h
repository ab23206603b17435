#pragma once
// The program's log file ($VELMORA_HOME/log/<program>.log) and, for services, syslog.
#include <QString>
#include <functional>

enum class NivelRegistro { Error, Aviso, Info, Depuracion };

void RegistraMensaje(NivelRegistro nivel, const QString& texto);
// Where the log goes; empty disables the file (tests keep it in memory only).
void EstableceFicheroRegistro(const QString& path);
QString FicheroRegistro();
// Also hands every text to this receiver (services: their own log); empty removes it.
void EstableceReceptorRegistro(std::function<void(NivelRegistro, const QString&)> receptor);
// The last lines written, for tests and the about box.
QStringList UltimasLineasRegistro();
