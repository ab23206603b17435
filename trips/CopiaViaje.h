#pragma once
// Trip copies: what a copy takes over from its source trip, and the pick lists of the copy
// options window, bound to the company that receives the copies.
#include <QDateTime>
#include <QList>
#include <QString>

#include "db/RecordSet.h"

class TContextoSesion;

// The options of TDMViajes::DuplicaViaje. A date whose year is not after 1900 counts as empty.
struct TParametrosCopiaViaje {
    int AnoViaje = 0, CodigoViaje = 0;       // the source trip, in the current company
    int EmpresaDestino = 0;                  // company receiving the copies
    int Copias = 1;
    QDateTime FechaViaje;                    // loading date when the source's is not kept
    int Cliente = 0;                         // 0: the source's (current company only)
    bool UsarFechaViaje = false;             // keep the source's loading date and year
    int Conductor = 0, Transportista = 0;    // 0: the source's (current company only)
    bool CopiarHoras = false;
    bool CopiarReferencias = false;
    bool CopiarObservaciones = true;
    bool CopiarCodigoToReferencia = false;   // ORDERCLIENTE := "year/number" of the source
    bool CopiarPreciosTransportistaToPreciosCliente = false;
    int Ruta = 0;
    bool CopiarObservacionesInternas = false;
    QDateTime FechaDescarga;
    bool UsarFechaDescarga = false;
    bool CopiarHorasDescarga = false;
    bool CopiarEstado = false;
    int MatriculaCodigo = 0, RemolqueCodigo = 0;
};

struct TClaveViaje {
    int Empresa = 0, Ano = 0, Codigo = 0;
    bool operator==(const TClaveViaje&) const = default;
};

// Customers, carriers, drivers, trucks and trailers of one company for the copy options window.
// Drivers, trucks and trailers follow the chosen carrier (none chosen: every driver, no vehicles).
class TListasCopiaViaje {
public:
    explicit TListasCopiaViaje(TContextoSesion& sesion);
    ~TListasCopiaViaje();

    db::RecordSet& Clientes() { return clientes_; }
    db::RecordSet& Transportistas() { return transportistas_; }
    db::RecordSet& Conductores() { return conductores_; }
    db::RecordSet& Vehiculos() { return vehiculos_; }
    db::RecordSet& Remolques() { return remolques_; }

    // Reopens every list for that company, keeping the carrier.
    void AbreEmpresa(int empresa);
    // Reopens drivers, trucks and trailers for that carrier (0: none).
    void AbreTransportista(int transportista);
    int Empresa() const { return empresa_; }
    int Transportista() const { return transportista_; }

private:
    void abreDependientes();

    TContextoSesion* sesion_;
    int empresa_ = 0, transportista_ = 0;
    db::RecordSet clientes_, transportistas_, conductores_, vehiculos_, remolques_;
};
