#pragma once
// Where a company turn's log lines go; the host writes them to its file and system log by level.
#include <QString>

namespace servicehost {

class IRegistroTurno {
public:
    virtual ~IRegistroTurno() = default;
    virtual void Traza(const QString& texto) = 0;
    virtual void Informacion(const QString& texto) = 0;
    virtual void Advertencia(const QString& texto) = 0;
    virtual void Error(const QString& texto) = 0;
};

} // namespace servicehost
