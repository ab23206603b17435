/*
 * Formats log texts and sends them to a file, the system log and, when the echo is on, standard
 * error. escribe() filters by level and hands the text to escribeFichero() and escribeEvento(),
 * both of which expect the caller to hold the mutex. A file failure is itself reported through
 * escribeEvento(), so it reaches the system log whatever the event level. configura() must come
 * before InicializaLog(), which does nothing while the file name is empty.
 */
#include "servicehost/RegistroServicio.h"

#include <QFile>
#include <QLocale>
#include <QRegularExpression>
#include <cstdio>
#include "base/Reloj.h"

namespace servicehost {

namespace {

bool pasa(int ajuste, Nivel nivel)
{
    // With a setting of 3, Advertencia (3) and Error (4) pass and Informacion (2) does not. The
    // lower bound is needed because a setting of 0 would otherwise let every level through.
    return ajuste >= 1 && ajuste <= 4 && static_cast<int>(nivel) >= ajuste;
}

const char* prefijo(Nivel nivel)
{
    switch (nivel) {
    case Nivel::Informacion: return "INFO: ";
    case Nivel::Advertencia: return "WARNING: ";
    case Nivel::Error: return "ERROR: ";
    case Nivel::Traza: break;
    }
    return "";
}

platform::LogLevel nivelSistema(Nivel nivel)
{
    switch (nivel) {
    case Nivel::Error: return platform::LogLevel::Error;
    case Nivel::Advertencia: return platform::LogLevel::Warning;
    case Nivel::Informacion: return platform::LogLevel::Information;
    case Nivel::Traza: break;
    }
    return platform::LogLevel::Debug;
}

QString formatoHora()
{
    // The long time format without its time-zone part.
    QString f = QLocale::system().timeFormat(QLocale::LongFormat);
    // Removes a run of "t" with its optional parentheses and the blanks before it, so "H:mm:ss
    // (t)" becomes "H:mm:ss".
    f.remove(QRegularExpression(QStringLiteral("\\s*\\(?t+\\)?")));
    return f.trimmed().isEmpty() ? QStringLiteral("HH:mm:ss") : f.trimmed();
}

} // namespace

QString FechaRegional(const QDate& fecha)
{
    return QLocale::system().toString(fecha, QLocale::ShortFormat);
}

QString FechaHoraRegional(const QDateTime& momento)
{
    // Worked out at the first call and kept for the life of the process, whereas the date format
    // is asked of the locale each time.
    static const QString hora = formatoHora();
    return FechaRegional(momento.date()) + QLatin1Char(' ') + QLocale::system().toString(momento.time(), hora);
}

RegistroServicio::RegistroServicio(const QString& ident) : eventos_(ident) {}
RegistroServicio::~RegistroServicio() = default;

void RegistroServicio::configura(int nivelRegistro, int nivelEventos, const QString& fichero)
{
    std::lock_guard l(mutex_);
    nivelRegistro_ = nivelRegistro;
    nivelEventos_ = nivelEventos;
    fichero_ = fichero;
}

int RegistroServicio::nivelRegistro() const { std::lock_guard l(mutex_); return nivelRegistro_; }
int RegistroServicio::nivelEventos() const { std::lock_guard l(mutex_); return nivelEventos_; }
QString RegistroServicio::fichero() const { std::lock_guard l(mutex_); return fichero_; }
void RegistroServicio::setEcoConsola(bool eco) { std::lock_guard l(mutex_); eco_ = eco; }
bool RegistroServicio::ecoConsola() const { std::lock_guard l(mutex_); return eco_; }

QByteArray RegistroServicio::lineaFichero(const QDateTime& momento, Nivel nivel, const QString& texto)
{
    // The pair "\r\n" is replaced before the lone "\r"; in the other order each Windows line end
    // would become two line breaks.
    QString t = texto;
    t.replace(QLatin1String("\r\n"), QLatin1String("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return (FechaHoraRegional(momento) + QStringLiteral(": ") + QLatin1String(prefijo(nivel)) + t + QLatin1Char('\n')).toUtf8();
}

void RegistroServicio::InicializaLog()
{
    std::lock_guard l(mutex_);
    if (nivelRegistro_ == 0 || fichero_.isEmpty())
        return;
    // Even the empty write has an effect: opening for append creates the missing file, and
    // escribeFichero() then sets its permissions.
    escribeFichero(QFile::exists(fichero_) ? QByteArray("\n") : QByteArray());
}

// With the mutex held. A file that cannot be written is said once in the system log; the
// service goes on.
void RegistroServicio::escribeFichero(const QByteArray& lineas)
{
    QFile f(fichero_);
    // Asked before the open, which creates the file; afterwards a new file could not be told from
    // an old one.
    const bool nuevo = !f.exists();
    if (f.open(QIODevice::WriteOnly | QIODevice::Append) && f.write(lineas) == lineas.size()) {
        if (nuevo)
            f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup);
        falloFichero_ = false;
        return;
    }
    // Only the first of a run of failures is reported. A successful write clears the flag, so a
    // later failure is reported again.
    if (!falloFichero_)
        escribeEvento(Nivel::Advertencia, QStringLiteral("No se puede escribir el fichero de registro %1: %2").arg(fichero_, f.errorString()));
    falloFichero_ = true;
}

void RegistroServicio::escribe(Nivel nivel, const QString& texto)
{
    // The time is taken before waiting for the mutex, so it tells when the text was logged, and
    // lines of competing threads may stand slightly out of time order.
    const QDateTime ahora = reloj::ahora();
    std::lock_guard l(mutex_);
    if (eco_) {
        const QByteArray linea = lineaFichero(ahora, nivel, texto);
        std::fwrite(linea.constData(), 1, linea.size(), stderr);
        std::fflush(stderr);
    }
    if (pasa(nivelRegistro_, nivel) && !fichero_.isEmpty())
        escribeFichero(lineaFichero(ahora, nivel, texto));
    if (nivel != Nivel::Traza && pasa(nivelEventos_, nivel))
        escribeEvento(nivel, texto);
}

void RegistroServicio::setCopiaEventos(std::function<void(Nivel, const QString&)> copia)
{
    std::lock_guard l(mutex_);
    copiaEventos_ = std::move(copia);
}

// With the mutex held. syslog takes one line per entry.
void RegistroServicio::escribeEvento(Nivel nivel, const QString& texto)
{
    const QString linea = QString(texto).replace(QLatin1String("\r\n"), QLatin1String(" | ")).replace(QLatin1Char('\n'), QLatin1String(" | "));
    eventos_.write(nivelSistema(nivel), linea);
    // Called with the mutex held, and std::mutex is not recursive: the function must not call back
    // into this object, or it would block on itself.
    if (copiaEventos_)
        copiaEventos_(nivel, linea);
}

void RegistroServicio::evento(Nivel nivel, const QString& texto)
{
    std::lock_guard l(mutex_);
    escribeEvento(nivel, texto);
}

} // namespace servicehost
