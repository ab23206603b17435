#pragma once
#include "portmessages/VelEDIFACT.h"
#include "portmessages/VelEDIFACT_Intercambio.h"

#include <QByteArray>
#include <QFile>
#include <QString>

#include <gtest/gtest.h>

inline QByteArray leeDatosPrueba(const char* nombre)
{
    QFile f(QStringLiteral(EDIFACT_TEST_DATA_DIR "/") + QLatin1String(nombre));
    if (!f.open(QIODevice::ReadOnly)) {
        ADD_FAILURE() << "missing test file " << nombre;
        return {};
    }
    return f.readAll();
}

inline TEDIFACT_Intercambio leeBytes(const QByteArray& datos)
{
    TEDIFACT_Intercambio ic;
    TVelEDIFACT lector;
    lector.setEDIFACT(&ic);
    lector.setMensajeDatos(datos);
    lector.ProcesaMensaje();
    return ic;
}

inline TEDIFACT_Intercambio leeTexto(const QString& texto)
{
    TEDIFACT_Intercambio ic;
    TVelEDIFACT lector;
    lector.setEDIFACT(&ic);
    lector.setMensajeTexto(texto);
    lector.ProcesaMensaje();
    return ic;
}

// The error text of reading `texto`, empty when it reads.
inline QString errorDeLectura(const QString& texto)
{
    try {
        leeTexto(texto);
    } catch (const EdifactError& e) {
        return e.mensaje();
    }
    return {};
}

inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
