#pragma once
// Client of the Portic exchange web service: SOAP 1.1, remote-procedure-call style with SOAP
// encoding, namespace "urn:PortICWS", UTF-8, over libcurl with the peer's certificate and name
// checked. Every answer is a two-character status ("00": success), one separator character and
// a payload. Transport failures, HTTP errors and SOAP faults raise ErrorPortic.
#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <stdexcept>

#include "servicehost/EnvioSoap.h"

namespace ptclink {

class ErrorPortic : public servicehost::ErrorServicioWeb {
public:
    using ErrorServicioWeb::ErrorServicioWeb;
};

// Endpoint path of the service's router.
inline constexpr const char* kRutaRouter = "/soap/servlet/rpcrouter";

// Where and how the client connects.
struct DestinoPortic {
    QString url;           // full endpoint address
    QString ficheroCA;     // extra trusted certificates (PEM); empty: the system's store
};

// Split answer of an operation.
struct RespuestaPortic {
    QString texto;   // the whole returned string
    QString estado() const { return texto.left(2); }
    QString carga() const { return texto.mid(3); }
    bool correcta() const { return estado() == QLatin1String("00"); }
};

// The pending-message list: identifiers of the message entries and the closing server date.
struct ListaPendientes {
    QStringList identificadores;
    QString fechaServidor;   // the last item, as sent
};

class ClientePortic {
public:
    explicit ClientePortic(DestinoPortic destino);

    // Each call ends at its deadline however slowly the peer answers: 30 s for the pending
    // list (also to connect), 60 s for the others.
    RespuestaPortic authenticate(const QString& codigoUsuario, const QString& password, const QString& paisNifConfig) const;
    RespuestaPortic getPendingMessages(const QString& securityToken, const QString& company, const QDateTime& desde) const;
    RespuestaPortic getMessage(const QString& securityToken, const QString& company, const QString& id) const;

    // The body of a request: one element named after the operation, one string child per
    // parameter in order.
    static QByteArray sobre(const QString& operacion, const QList<QPair<QString, QString>>& parametros);
    // The returned string of a response envelope; a SOAP fault or an unreadable envelope raises.
    static QString leeRespuesta(const QByteArray& sobre, const QString& operacion);

private:
    RespuestaPortic llama(const QString& operacion, const QList<QPair<QString, QString>>& parametros,
                          long conexionMs, long plazoMs) const;
    DestinoPortic destino_;
};

// Reads a pending-message list payload: comma-separated items, blanks and control characters
// outside quotes also separate, quoted items may hold commas ("" stands for one quote). Every
// item but the last is an entry whose identifier is its text before the first full stop; the
// last is the server date. An empty payload raises.
ListaPendientes LeeListaPendientes(const QString& carga);

// A downloaded message's Base64 text to the message text. Line breaks are ignored; anything
// else outside the Base64 alphabet raises. The bytes are read in the document's declared
// encoding: UTF-8 unless it declares a single-byte one (then Windows-1252).
QString DecodificaBase64(const QString& texto);

} // namespace ptclink
