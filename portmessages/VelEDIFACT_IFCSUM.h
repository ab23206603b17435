#pragma once
// A received consignment summary (IFCSUM) with its consignments, parties and contacts.
// Held by value: a message owns its consignments; parties share their fields between copies
// (TEDIFACT_IFCSUM_Empresa), and a party owns its contacts.
#include "base/Currency.h"
#include "portmessages/VelEDIFACT_Intercambio.h"

#include <QDateTime>
#include <QSharedData>
#include <QSharedDataPointer>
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

// The fields of a party, in one block shared by the copies of the party.
struct TEDIFACT_IFCSUM_DatosEmpresa : QSharedData {
    QString Codigo;
    QString Nombre;
    QString Direccion;
    QString Ciudad;
    QString CodigoPostal;
    QString Pais;
    std::vector<TEDIFACT_IFCSUM_Contacto> Contactos;
    QString MuelleCarga; // loading dock
};

// A party. The same party comes back in consignment after consignment, so its fields sit in
// one shared block: a copy is one pointer, and a change through one copy gives that copy a block
// of its own first, leaving the others as they were. A party never given holds no block and
// reads empty.
class TEDIFACT_IFCSUM_Empresa {
public:
    const QString& Codigo() const { return datos().Codigo; }
    const QString& Nombre() const { return datos().Nombre; }
    const QString& Direccion() const { return datos().Direccion; }
    const QString& Ciudad() const { return datos().Ciudad; }
    const QString& CodigoPostal() const { return datos().CodigoPostal; }
    const QString& Pais() const { return datos().Pais; }
    const std::vector<TEDIFACT_IFCSUM_Contacto>& Contactos() const { return datos().Contactos; }
    const QString& MuelleCarga() const { return datos().MuelleCarga; }

    void setCodigo(const QString& v) { cambia().Codigo = v; }
    void setNombre(const QString& v) { cambia().Nombre = v; }
    void setDireccion(const QString& v) { cambia().Direccion = v; }
    void setCiudad(const QString& v) { cambia().Ciudad = v; }
    void setCodigoPostal(const QString& v) { cambia().CodigoPostal = v; }
    void setPais(const QString& v) { cambia().Pais = v; }
    void setMuelleCarga(const QString& v) { cambia().MuelleCarga = v; }
    // The contacts for changing, in this party's own block.
    std::vector<TEDIFACT_IFCSUM_Contacto>& cambiaContactos() { return cambia().Contactos; }

private:
    static const TEDIFACT_IFCSUM_DatosEmpresa& vacia();
    const TEDIFACT_IFCSUM_DatosEmpresa& datos() const { return d_.constData() ? *d_.constData() : vacia(); }
    TEDIFACT_IFCSUM_DatosEmpresa& cambia()
    {
        if (!d_.constData()) d_.reset(new TEDIFACT_IFCSUM_DatosEmpresa);
        return *d_.data();
    }

    QSharedDataPointer<TEDIFACT_IFCSUM_DatosEmpresa> d_;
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
