#pragma once
// Scanning through SANE: the devices, and the pages of one scan (every sheet of a feeder, one
// page of a flatbed).
#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

class TEscaner {
public:
    struct Dispositivo {
        QString nombre;      // SANE device name, e.g. "test:0"
        QString descripcion; // vendor and model
    };

    // The devices SANE finds; raises EVelmora when SANE cannot start.
    static QList<Dispositivo> Dispositivos();
    // The paper sources the device offers (flatbed, feeder, duplex feeder...), empty when it has no choice.
    static QStringList Origenes(const QString& dispositivo);
    // The resolutions (dots per inch) a device offers: a list, or a range from `minima` to `maxima`.
    struct Resoluciones {
        QList<int> lista;
        int minima = 0, maxima = 0;
        int actual = 0;   // the device's current one; 0 when it has none
    };
    static Resoluciones ResolucionesDe(const QString& dispositivo);
    // Scans with the device, from `origen` when given, at `ppp` dots per inch when given (a value
    // the device does not offer becomes the nearest it does), and hands over each page with its
    // resolution. Returns the number of pages. Raises EVelmora with SANE's reason.
    static int Escanea(const QString& dispositivo, const std::function<void(const QImage& pagina, int ppp)>& alRecibir,
                       const QString& origen = {}, int ppp = 0);
};
