#pragma once
// Client of the Valencia port community web services: the login service (Login, CloseSession)
// and the transport service (ListMessages, Download, Upload), document style over SOAP 1.1
// with the operation's SOAPAction header (namespace + "/" + operation), UTF-8, through
// libcurl with the peer's certificate and name checked; every call ends within 120 s. Login and ListMessages
// answer with a .NET DataSet. Transport failures, HTTP errors, SOAP faults and answers that are
// not the operation's raise ErrorValencia. The last request and answer are kept with the
// credentials and session tickets masked.
#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <memory>
#include <stdexcept>

#include "servicehost/EnvioSoap.h"

class tDNdataSet;

namespace vlclink {

class ErrorValencia : public servicehost::ErrorServicioWeb {
public:
    using ErrorServicioWeb::ErrorServicioWeb;
};

// Namespaces of the two services.
inline constexpr const char* kNsLogin = "http://www.valenciaportpcs.net/Services/login";
inline constexpr const char* kNsTransporte = "http://www.valenciaportpcs.net/Valenciaport.Services/TransportService";
// The services folder of the production and test hosts.
inline constexpr const char* kBaseProduccion = "https://www.valenciaportpcs.net/services/";
inline constexpr const char* kBasePruebas = "https://test.valenciaportpcs.net/services/";

// ListMessages arguments, with the ordinals the service defines.
enum class MessageStates { NoPending = 0, Pending = 1, All = 2 };
enum class MessageDirection { Out_ = 0, In_ = 1 };

struct DestinoValencia {
    QString base;        // services folder, ending in "/"
    QString ficheroCA;   // extra trusted certificates (PEM); empty: the system's store
    QString login() const { return base + QStringLiteral("login.asmx"); }
    QString transporte() const { return base + QStringLiteral("transportservice.asmx"); }
};

class ClienteValencia {
public:
    explicit ClienteValencia(DestinoValencia destino);
    ~ClienteValencia();

    // DataSet answers (table UserSession / Messages). An answer without a DataSet gives a set
    // without tables.
    std::unique_ptr<tDNdataSet> Login(const QString& userLogin, const QString& password, const QString& organizationCode);
    std::unique_ptr<tDNdataSet> ListMessages(MessageStates pending, MessageDirection direccion, const QString& sessionTicket);
    bool CloseSession(const QString& sessionTicket);
    // The message text (see TextoDescargado).
    QString Download(const QString& messageGUID, const QString& sessionTicket);
    // The UTF-8 bytes of the text, without a byte-order mark.
    bool Upload(const QString& xml, const QString& sessionTicket);

    // The last request sent and answer received, credentials and tickets masked; kept also
    // when the call failed.
    const QString& UltimaPeticion() const { return ultimaPeticion_; }
    const QString& UltimaRespuesta() const { return ultimaRespuesta_; }

    // The SOAP 1.1 request of an operation: one element named after it in the service's
    // namespace, one text child per parameter in order; and its SOAPAction.
    static QByteArray SoapAction(const char* ns, const QString& operacion);
    static QByteArray Sobre(const char* ns, const QString& operacion, const QList<QPair<QString, QString>>& parametros);
    // The texts of UserLogin, Password, SessionTicket and TicketGUID replaced by "***".
    static QString Enmascara(const QString& soap);
    // Downloaded bytes as text: UTF-8, a leading byte-order mark dropped when there is one.
    static QString TextoDescargado(const QByteArray& bytes);
    // The text of <operacion>Result in an answer (empty when `texto` is false: a DataSet); a
    // SOAP fault or another answer raises.
    static QString LeeResultado(const QByteArray& respuesta, const QString& operacion, bool texto = true);

private:
    static QString leeResultado(const QByteArray& respuesta, const QString& operacion, bool texto);
    QByteArray llama(const QString& url, const char* ns, const QString& operacion,
                     const QList<QPair<QString, QString>>& parametros);
    DestinoValencia destino_;
    QString ultimaPeticion_, ultimaRespuesta_;
};

} // namespace vlclink
