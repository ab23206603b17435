#pragma once
// The log of a connection service: each text goes to the log file and to the system log
// (syslog), each channel filtered by its own level setting. A setting N lets levels N and the
// more severe ones through; 0 turns the channel off and a value above 4 lets nothing through;
// trace never reaches the system log. File lines are the local date and time in the regional
// short-date and long-time format, ": ", the level prefix and the text. Writes are serialised,
// whichever thread writes.
#include <QDateTime>
#include <QString>
#include <functional>
#include <memory>
#include <mutex>

#include "platform/EventLog.h"

namespace servicehost {

enum class Nivel { Traza = 1, Informacion = 2, Advertencia = 3, Error = 4 };

// "d/M/yy H:mm:ss" in the regional formats of the machine (without a time zone).
QString FechaHoraRegional(const QDateTime& momento);
QString FechaRegional(const QDate& fecha);

class RegistroServicio {
public:
    // ident: the name the entries carry in the system log (the service name).
    explicit RegistroServicio(const QString& ident);
    ~RegistroServicio();

    void configura(int nivelRegistro, int nivelEventos, const QString& fichero);
    int nivelRegistro() const;
    int nivelEventos() const;
    QString fichero() const;
    // Every text, whatever its level, also goes to standard error (foreground runs).
    void setEcoConsola(bool eco);
    bool ecoConsola() const;

    // Prepares the file: an empty line appended when it exists, created empty when it does not.
    void InicializaLog();
    void escribe(Nivel nivel, const QString& texto);
    void LogTraza(const QString& texto) { escribe(Nivel::Traza, texto); }
    void LogInformacion(const QString& texto) { escribe(Nivel::Informacion, texto); }
    void LogAdvertencia(const QString& texto) { escribe(Nivel::Advertencia, texto); }
    void LogError(const QString& texto) { escribe(Nivel::Error, texto); }
    // Also hands every system-log entry to this function (diagnosis, tests); empty removes it.
    void setCopiaEventos(std::function<void(Nivel, const QString&)> copia);
    // Straight to the system log, whatever the levels (before the settings are read).
    void evento(Nivel nivel, const QString& texto);

    // The line(s) a text makes in the file.
    static QByteArray lineaFichero(const QDateTime& momento, Nivel nivel, const QString& texto);

private:
    void escribeFichero(const QByteArray& lineas);
    void escribeEvento(Nivel nivel, const QString& texto);

    mutable std::mutex mutex_;
    platform::EventLog eventos_;
    int nivelRegistro_ = 0;
    int nivelEventos_ = 4;
    QString fichero_;
    bool eco_ = false;
    bool falloFichero_ = false;
    std::function<void(Nivel, const QString&)> copiaEventos_;
};

} // namespace servicehost
