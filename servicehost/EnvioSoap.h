#pragma once
// The HTTP POST of a SOAP request both connection services make with libcurl: peer and host
// checked, an optional extra CA file, connection and reception time-outs, an answer size cap.
// Failures come back as the Spanish text the services show; each client raises it as its own
// error.
#include <QByteArray>
#include <QList>
#include <QString>
#include <stdexcept>

namespace servicehost {

// A web-service failure with the text the services show; each client raises its own kind.
class ErrorServicioWeb : public std::runtime_error {
public:
    explicit ErrorServicioWeb(const QString& mensaje)
        : std::runtime_error(mensaje.toStdString()), mensaje_(mensaje) {}
    const QString& mensaje() const { return mensaje_; }

private:
    QString mensaje_;
};

struct PeticionSoap {
    QString url;
    QString ficheroCA;            // extra trusted certificates (PEM); empty: the system's
    QByteArray cuerpo;            // the SOAP envelope
    QList<QByteArray> cabeceras;  // "Name: value" lines besides "Expect:"
    long conexionMs = 30000;      // connection time-out
    long recepcionS = 120;        // seconds without a byte before giving up
    qsizetype maxRespuesta = 64 * 1024 * 1024;
};

struct RespuestaSoap {
    QByteArray datos;   // what arrived, also when the exchange failed
    long http = 0;      // the HTTP status
    QString error;      // empty when the exchange completed (whatever its status)
};

RespuestaSoap EnviaSoap(const PeticionSoap& peticion);

// "El servicio web ha devuelto un error (codigo): texto"
QString TextoFalloSoap(const QString& codigo, const QString& texto);
// True for a text made by TextoFalloSoap.
bool EsFalloSoap(const QString& texto);
// "El servicio web ha respondido con el error HTTP n."
QString TextoErrorHttp(long http);

} // namespace servicehost
