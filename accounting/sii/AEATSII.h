#pragma once
// Client side of the tax agency's immediate-VAT-reporting (SII) web service: the VAT bracket of
// a register, the value texts, the client certificates (PKCS#12 files chosen by display name),
// the SOAP exchange over libcurl and the reading of its answer.
#include <QByteArray>
#include <QDate>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "base/Currency.h"

class XmlElement;

namespace sii {

// One VAT bracket of a register; rates in percent, 0 marks an exempt or non-subject bracket.
struct TSIIDetalleIVA {
    Currency Base;
    Currency Tipo;
    Currency Cuota;
    Currency TipoRecargo;
    Currency CuotaRecargo;
};
using TSIIListaDetalleIVA = std::vector<TSIIDetalleIVA>;

// "31-12-2023" whatever the locale.
QString FechaSII(const QDate& fecha);
// "-1234.50": two decimals, "." separator, rounded half away from zero, no grouping.
QString ImporteSII(Currency importe);
// The 27 member states (Spain included), compared exactly.
bool EsPaisUE(const QString& pais);

// The enumeration value written as the service spells it, matched without regard to letter
// case; nothing when the text is not one of the values.
std::optional<QString> ClaveTipoFactura(const QString& texto);
std::optional<QString> ClaveRegimenEspecial(const QString& texto);
std::optional<QString> ClavePeriodo(const QString& texto);
std::optional<QString> ClaveCausaExencion(const QString& texto);
std::optional<QString> ClavePais(const QString& texto);

// A register that cannot be written (a key outside its values, a missing date).
struct TSIIRegistroInvalido {
    QString mensaje;
};

// The user's personal certificates: PKCS#12 files (.p12, .pfx) in one folder. A file whose key
// is protected opens with the password `clave(file name)` gives (empty when none is kept).
struct TAlmacenCertificados {
    QString carpeta;
    std::function<QString(const QString& fichero)> clave;
    // Keeps (or, with an empty password, forgets) the password of a file of the store.
    std::function<void(const QString& fichero, const QString& clave)> guardaClave;

    // dataHome()/Certificados; passwords kept enciphered in the user hive under
    // \Software\Quenvar\Transportes\2.0\SII\Certificados, one value per file name.
    static TAlmacenCertificados DelUsuario();
};

struct TCertificadoCliente {
    QString nombre;   // the subject's simple display name
    QString fichero;  // full path of the PKCS#12 file
    QString clave;
};

// Fills `lista` with the display name of every certificate of the store, in file-name order;
// returns the count.
int ListaCertificados(QStringList& lista, const TAlmacenCertificados& almacen = TAlmacenCertificados::DelUsuario());

// Puts a PKCS#12 file (a company's certificate as the issuer hands it over) into the store: it
// must open with `clave` and hold a certificate with its private key. Copied under its own file
// name (another name when that one is taken), readable by its owner only, in a folder of the
// owner's; its password kept enciphered. A certificate of the same display name in the store (an
// earlier one the new one renews) is removed. Returns the display name. Throws EVelmora.
QString ImportaCertificado(const QString& fichero, const QString& clave, const TAlmacenCertificados& almacen);

// The one certificate whose display name equals `nombre` without regard to letter case; throws
// EVelmora when none or more than one match.
TCertificadoCliente EligeCertificado(const QString& nombre, const TAlmacenCertificados& almacen);

// Hosts of the service. Production reads the endpoint from the published WSDL at every report.
struct TSIIServidores {
    QString wsdl = QStringLiteral("https://www.agenciatributaria.es");
    QString pruebas = QStringLiteral("https://prewww1.aeat.es");
    QString caFichero;      // extra trusted roots (PEM); empty: the system's
    int esperaMs = 60000;

    // Section "SII" of the configuration store ("ServidorWSDL", "ServidorPruebas",
    // "CertificadosCA") over these defaults.
    static TSIIServidores DeConfiguracion();
};

enum class TLibroSII { Emitidas, Recibidas };

// Fixed paths of the service.
QString RutaWSDL(TLibroSII libro);
QString RutaServicio(TLibroSII libro);
QString PuertoProduccion(TLibroSII libro);

// Namespaces of the registers.
inline constexpr const char* kNsSuministroLR =
    "https://www2.agenciatributaria.gob.es/static_files/common/internet/dep/aplicaciones/es/aeat/ssii/fact/ws/SuministroLR.xsd";
inline constexpr const char* kNsSuministroInformacion =
    "https://www2.agenciatributaria.gob.es/static_files/common/internet/dep/aplicaciones/es/aeat/ssii/fact/ws/SuministroInformacion.xsd";

struct TResultadoSII {
    int estado = -1;  // -1 no answer line, 0 correct, 1 accepted with errors, 2 refused or failed
    QString mensaje;
    QString csv;
};

inline const QString kTextoHTML =
    QStringLiteral("Recibido contenido HTML. Revise el certificado y si hay incidencias en el servicio SII.");
inline const QString kFaltaCertificado = QStringLiteral("Es necesario especificar un certificado de cliente.");

// One exchange with the service: the certificate, the debug files and the endpoint.
class TdmAEATSII {
public:
    QString NombreCertificado;
    bool Debug = false;
    QString DebugRuta;  // ends with a separator
    TAlmacenCertificados Almacen = TAlmacenCertificados::DelUsuario();
    TSIIServidores Servidores;

    // The endpoint of the book: test host + path, or the production port read from the WSDL.
    QString Endpoint(TLibroSII libro, bool pruebas) const;
    // Posts the SOAP envelope and reads the answer's lines; throws EVelmora on any failure
    // (the HTML answer with kTextoHTML).
    TResultadoSII Envia(TLibroSII libro, bool pruebas, const QByteArray& sobre) const;

    // The answer of an operation-1 call read into a result; throws EVelmora on a SOAP fault or
    // an answer that is not the service's.
    static TResultadoSII LeeRespuesta(const QByteArray& respuesta);

private:
    void EscribeDepuracion(const QString& fichero, const QByteArray& datos) const;
};

// The SOAP envelope around a request document's bytes (its XML declaration dropped).
QByteArray SobreSOAP(const QByteArray& peticion);

// Writes `texto` as the element's text; helpers of the register builders.
void EscribeImporte(XmlElement padre, const char* nombre, Currency importe);

// The invoice fields both registers open with: type (corrective invoices by difference), operation
// date when given, special regime key, total and description.
void EscribeDatosFactura(XmlElement f, const QString& tipo, const QDate& fechaOperacion, const QString& regimen,
                         Currency total, const QString& descripcion);

}
