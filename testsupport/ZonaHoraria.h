#pragma once
// The process's time zone set for a scope and put back when it ends, also when a test leaves
// early (a skip, a failed assertion).
#include <QByteArray>
#include <QtGlobal>
#include <ctime>

namespace testsupport {

class ZonaHoraria {
public:
    explicit ZonaHoraria(const char* zona) : antes_(qgetenv("TZ")), habia_(qEnvironmentVariableIsSet("TZ"))
    {
        qputenv("TZ", zona);
        tzset();
    }
    ~ZonaHoraria()
    {
        if (habia_) qputenv("TZ", antes_);
        else qunsetenv("TZ");
        tzset();
    }
    ZonaHoraria(const ZonaHoraria&) = delete;
    ZonaHoraria& operator=(const ZonaHoraria&) = delete;

private:
    QByteArray antes_;
    bool habia_;
};

} // namespace testsupport
