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
    // Scans with the device, from `origen` when given, and hands over each page with its
    // resolution (dots per inch). Returns the number of pages. Raises EVelmora with SANE's reason.
    static int Escanea(const QString& dispositivo, const std::function<void(const QImage& pagina, int ppp)>& alRecibir,
                       const QString& origen = {});
};
