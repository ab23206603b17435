#pragma once
// The HTTP POST of a SOAP request both connection services make with libcurl: peer and host
// checked, an optional extra CA file, a connection time-out, a deadline for the whole call
// (whatever the peer sends, and however slowly), an answer size cap. A stop of the service
// (servicehost::SolicitaParada) ends a call in progress at once; the deadline of the company's
// turn (servicehost::PlazoTurno) bounds every call made within it. Failures come back as the
// Spanish text the services show, with libcurl's own text after it; each client raises it as
// its own error.
#include <QByteArray>
#include <QList>
#include <QString>
#include <stdexcept>

namespace servicehost {

// A web-service failure with the text the services show; each client raises its own kind.
class ErrorServicioWeb : public std::runtime_error {
public:
    // enviada: the call failed after its request went out, so the peer may have taken it.
    // intercambio: the exchange itself failed (below).
    explicit ErrorServicioWeb(const QString& mensaje, bool enviada = false, bool intercambio = false)
        : std::runtime_error(mensaje.toStdString()), mensaje_(mensaje), enviada_(enviada), intercambio_(intercambio) {}
    const QString& mensaje() const { return mensaje_; }
    bool enviada() const { return enviada_; }
    // The exchange itself failed (no answer, cut, a time-out, an HTTP error without a SOAP fault,
    // an answer that is no SOAP message): the peer said nothing about what was asked.
    bool delIntercambio() const { return intercambio_; }

private:
    QString mensaje_;
    bool enviada_ = false;
    bool intercambio_ = false;
};

struct PeticionSoap {
    QString url;
    QString ficheroCA;            // extra trusted certificates (PEM); empty: the system's
    QByteArray cuerpo;            // the SOAP envelope
    QList<QByteArray> cabeceras;  // "Name: value" lines besides "Expect:"
    long conexionMs = 30000;      // connection time-out
    long plazoMs = 120000;        // the whole call, connection included
    qsizetype maxRespuesta = 64 * 1024 * 1024;
};

struct RespuestaSoap {
    QByteArray datos;   // what arrived, also when the exchange failed
    long http = 0;      // the HTTP status
    QString error;      // empty when the exchange completed (whatever its status)
    // The exchange failed after the request went out: the peer may have taken it.
    bool enviada = false;
};

RespuestaSoap EnviaSoap(const PeticionSoap& peticion);

// What a libcurl failure means, in Spanish ("se ha agotado el tiempo de espera de 30 s").
QString TextoFalloComunicacion(int codigoCurl, long plazoMs);

// Why the server's certificate was refused, from the check's result (CURLINFO_SSL_VERIFYRESULT):
// not valid for the address, self-signed, issued by an authority not trusted, expired...
QString TextoCertificadoRechazado(long verificacion);

// "El servicio web ha devuelto un error (codigo): texto"
QString TextoFalloSoap(const QString& codigo, const QString& texto);
// True for a text made by TextoFalloSoap.
bool EsFalloSoap(const QString& texto);
// "El servicio web ha respondido con el error HTTP n."
QString TextoErrorHttp(long http);

} // namespace servicehost
