#pragma once
// A received consignment summary (IFCSUM) with its consignments, parties and contacts.
// Everything is held by value: a message owns its parties and consignments, a party its contacts.
#include "base/Currency.h"
#include "portmessages/VelEDIFACT_Intercambio.h"

#include <QDateTime>
#include <QString>

#include <optional>
#include <vector>

// The coded values below are optional: a code the file does not give (or gives with a value
// outside the list) leaves them empty rather than pretending the first value.
enum class TIFCSUMTipoMensaje { ifcsumNotificacionEnvio };
enum class TIFCSUMFuncionMensaje { ifcsumCancel, ifcsumReplace, ifcsumOriginal };
enum class TIFCSUMEstadoDocumento { ifcsumImprimir };
enum class TIFCSUMMoneda { ifcsumEUR };
enum class TIFCSUMFuncionContacto { ifcsumInformador };

struct TEDIFACT_IFCSUM_Contacto {
    std::optional<TIFCSUMFuncionContacto> Funcion;
    QString ID;
    QString Nombre;
    QString Telefono;
    QString Fax;
    QString Telex;
    QString Email;
};

struct TEDIFACT_IFCSUM_Empresa {
    QString Codigo;
    QString Nombre;
    QString Direccion;
    QString Ciudad;
    QString CodigoPostal;
    QString Pais;
    std::vector<TEDIFACT_IFCSUM_Contacto> Contactos;
    QString MuelleCarga; // loading dock
};

struct TEDIFACT_IFCSUM_Orden {
    int Secuencia = 0;
    QString OrdenLote;
    std::optional<TIFCSUMEstadoDocumento> Estado;
    int ModoTransporte = 0;
    double Kg = 0;
    QDateTime FechaHoraSalida;
    QDateTime FechaHoraLlegada;
    std::optional<TIFCSUMMoneda> Moneda;
    Currency Importe;
    QString ReferenciaCliente;
    TEDIFACT_IFCSUM_Empresa Origen;
    TEDIFACT_IFCSUM_Empresa Consignatario;
    int Paquetes = 0;
    QString TipoPaquetesID;
    QString TipoPaquetesTexto;
    QString TipoDispositivo;
    int Largo = 0; // centimetres
    int Ancho = 0;
    int Alto = 0;
};

class TEDIFACT_IFCSUM : public TEDIFACT_Mensaje {
public:
    TEDIFACT_IFCSUM() = default;
    TEDIFACT_IFCSUM(const TEDIFACT_IFCSUM&) = default;
    TEDIFACT_IFCSUM& operator=(const TEDIFACT_IFCSUM&) = default;
    ~TEDIFACT_IFCSUM() override;

    // Document name code 630. Hides the base's text `Tipo`, which keeps the message type
    // ("IFCSUM"): reach it as TEDIFACT_Mensaje::Tipo.
    std::optional<TIFCSUMTipoMensaje> Tipo;
    QString ID;
    std::optional<TIFCSUMFuncionMensaje> Funcion;
    QString InstruccionesEspeciales;
    QString SIDOriginal;
    QDateTime FechaHora;
    int TipoCamion = 0;
    double Kg = 0; // gross weight given before any consignment
    TEDIFACT_IFCSUM_Empresa Consignatario;
    TEDIFACT_IFCSUM_Empresa Transportista;
    TEDIFACT_IFCSUM_Empresa Aduana;
    std::vector<TEDIFACT_IFCSUM_Orden> Ordenes;
};
