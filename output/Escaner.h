#pragma once
// Scanning through SANE: the devices, and the pages of one scan (every sheet of a feeder, one
// page of a flatbed).
#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

#include "base/Excepciones.h"

// A failure of the scanner, with its cause as SANE tells it (a Spanish text in message()).
class EEscaner : public EVelmora {
public:
    enum class Causa { SinPapel, Ocupado, Atasco, TapaAbierta, SinPermiso, Comunicacion, SinMemoria, Cancelado, Otra };
    // `alConectar`: it came while connecting with the scanner (starting SANE, opening the device).
    EEscaner(Causa causa, bool alConectar, const QString& mensaje) : EVelmora(mensaje), causa_(causa), alConectar_(alConectar) {}
    Causa causa() const { return causa_; }
    bool alConectar() const { return alConectar_; }

private:
    Causa causa_;
    bool alConectar_;
};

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
    // The steps of a scan as they happen: the device open ("conectado"), its options being set
    // ("preparando"), and the rows of each page arriving (page from 1, percentage of its rows;
    // -1 when the page starts or its length is not known beforehand).
    struct Avance {
        std::function<void()> conectado;
        std::function<void()> preparando;
        std::function<void(int pagina, int porcentaje)> progreso;
    };
    // Scans with the device, from `origen` when given, at `ppp` dots per inch when given (a value
    // the device does not offer becomes the nearest it does), and hands over each page with its
    // resolution. Returns the number of pages. A feeder without paper (the device's paper sensor,
    // or no document at the first page) raises EEscaner SinPapel "No se ha detectado papel en el
    // alimentador."; any other failure EEscaner with SANE's cause in Spanish.
    static int Escanea(const QString& dispositivo, const std::function<void(const QImage& pagina, int ppp)>& alRecibir,
                       const QString& origen = {}, int ppp = 0, const Avance& avance = {});
    // Whether a paper source is the device's feeder (or duplex feeder).
    static bool EsAlimentador(const QString& origen);
};
