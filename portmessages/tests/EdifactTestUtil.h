#pragma once
#include "portmessages/VelEDIFACT.h"
#include "portmessages/VelEDIFACT_Intercambio.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringList>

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

// Most cases write only the segments they are about. A text without UNZ is closed here as a
// partner closes it: UNT with its message's segment count and reference, then UNZ with the
// count of messages and the interchange's reference (the reader checks both).
inline QString cierraIntercambio(const QString& datos)
{
    if (datos.contains(QLatin1String("UNZ"))) return datos;
    QChar dato = u'+', escape = u'?', fin = u'\'';
    qsizetype i = 0;
    if (datos.startsWith(QLatin1String("UNA")) && datos.size() >= 9) {
        dato = datos[4];
        escape = datos[6];
        fin = datos[8];
        i = 9;
    }
    QStringList segmentos;
    QString actual;
    for (; i < datos.size(); ++i) {
        const QChar c = datos[i];
        if (c == escape && i + 1 < datos.size()) {
            actual += c;
            actual += datos[++i];
        } else if (c == fin) {
            segmentos << actual.trimmed();
            actual.clear();
        } else {
            actual += c;
        }
    }
    // An unfinished last segment is what the case is about.
    if (!actual.trimmed().isEmpty()) return datos;
    const auto elemento = [&](const QString& s, int n) { return s.split(dato).value(n); };
    QString icr, referencia;
    int mensajes = 0, cuenta = 0;
    bool abierto = false, unb = false;
    for (const QString& s : std::as_const(segmentos)) {
        if (s.startsWith(QLatin1String("UNB"))) {
            unb = true;
            icr = elemento(s, 5);
        }
        if (s.startsWith(QLatin1String("UNH"))) {
            abierto = true;
            cuenta = 0;
            ++mensajes;
            referencia = elemento(s, 1);
        }
        if (abierto) ++cuenta;
        if (s.startsWith(QLatin1String("UNT"))) abierto = false;
    }
    QString r = datos;
    if (abierto) r += QLatin1String("UNT") + dato + QString::number(cuenta + 1) + dato + referencia + fin;
    if (unb) r += QLatin1String("UNZ") + dato + QString::number(mensajes) + dato + icr + fin;
    return r;
}

inline QByteArray cierraIntercambio(const QByteArray& datos)
{
    return cierraIntercambio(QString::fromLatin1(datos)).toLatin1();
}

inline TEDIFACT_Intercambio leeBytes(const QByteArray& datos)
{
    TEDIFACT_Intercambio ic;
    TVelEDIFACT lector;
    lector.setEDIFACT(&ic);
    lector.setMensajeDatos(cierraIntercambio(datos));
    lector.ProcesaMensaje();
    return ic;
}

inline TEDIFACT_Intercambio leeTexto(const QString& texto)
{
    TEDIFACT_Intercambio ic;
    TVelEDIFACT lector;
    lector.setEDIFACT(&ic);
    lector.setMensajeTexto(cierraIntercambio(texto));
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
