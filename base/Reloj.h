#pragma once
// The program's clock: every "today" and "now" of the program and its tools is read here, so a
// test or the demo generator can set the day it runs on. Set, the clock runs on from the moment
// given (timeouts and elapsed times keep working); unset, it is the system's.
#include <QDate>
#include <QDateTime>

namespace reloj {

// Local date and time.
QDateTime ahora();
QDateTime ahoraUtc();
QDate hoy();
qint64 ahoraMs(); // milliseconds since the epoch

// From now on the clock reads `momento` (local time) and runs on from there.
void fija(const QDateTime& momento);
// Back to the system's clock.
void suelta();
bool fijado();

// The clock set to `momento` for the life of the object, and back to what it was.
class Fijo {
public:
    explicit Fijo(const QDateTime& momento);
    explicit Fijo(QDate dia, QTime hora = QTime(12, 0));
    ~Fijo();
    Fijo(const Fijo&) = delete;
    Fijo& operator=(const Fijo&) = delete;

private:
    qint64 anterior_;
    bool estaba_;
};

} // namespace reloj
