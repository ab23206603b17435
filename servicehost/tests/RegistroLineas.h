#pragma once
// A company turn's log kept in memory for the tests: one line per call, "T ", "I ", "W " or
// "E " before the text by level.
#include <QStringList>

#include "servicehost/IRegistroTurno.h"

struct RegistroLineas : servicehost::IRegistroTurno {
    QStringList lineas;
    void Traza(const QString& t) override { lineas << QStringLiteral("T ") + t; }
    void Informacion(const QString& t) override { lineas << QStringLiteral("I ") + t; }
    void Advertencia(const QString& t) override { lineas << QStringLiteral("W ") + t; }
    void Error(const QString& t) override { lineas << QStringLiteral("E ") + t; }
    bool tiene(const QString& linea) const { return lineas.contains(linea); }
    bool empieza(const QString& principio) const
    {
        for (const QString& l : lineas)
            if (l.startsWith(principio)) return true;
        return false;
    }
    QString todo() const { return lineas.join(QLatin1Char('\n')); }
};
