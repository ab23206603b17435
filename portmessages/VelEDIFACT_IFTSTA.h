#pragma once
// A transport status message (IFTSTA) to send.
#include "portmessages/VelEDIFACT_Intercambio.h"

#include <QDateTime>
#include <QString>

#include <vector>

struct TEDIFACT_IFTSTA_Orden {
    int Secuencia = 0;
    QString OrdenLote;
    int Estado = 0;
    int EstadoRazon = 0;
    QDateTime FechaHora;
    int ClasificadorFechaHora = 0; // date qualifier, e.g. 7
};

class TEDIFACT_IFTSTA : public TEDIFACT_Mensaje {
public:
    TEDIFACT_IFTSTA() = default;
    TEDIFACT_IFTSTA(const TEDIFACT_IFTSTA&) = default;
    TEDIFACT_IFTSTA& operator=(const TEDIFACT_IFTSTA&) = default;
    ~TEDIFACT_IFTSTA() override;

    // Estado -1: one status per entry of Ordenes.
    static constexpr int EstadoPorOrden = -1;

    QString ID; // document number
    QDateTime FechaHora;
    QString CodigoEnviador;
    QString CodigoReceptor;
    QString SIDOriginal;
    std::vector<TEDIFACT_IFTSTA_Orden> Ordenes;
    int Estado = 0;
    int EstadoRazon = 0;
    QString OrdenCliente;
};
