#pragma once
// Test helpers of the SII client: schema validation and XPath over requests, certificates made
// with openssl in a temporary folder, and a local HTTPS server that asks for a client
// certificate and answers what the test says.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <atomic>
#include <mutex>
#include <thread>

namespace siitest {

QString carpetaEsquemas();  // ../shared/schemas/sii; empty when absent
// Errors of the document against SuministroLR.xsd; empty when valid.
QStringList ValidaSuministro(const QByteArray& documento);
// The first element of the SOAP body, as a document of its own.
QByteArray CuerpoSOAP(const QByteArray& sobre);

// XPath over a request, prefixes sii, siiLR and soapenv.
class Consulta {
public:
    explicit Consulta(const QByteArray& documento);
    ~Consulta();
    int cuenta(const QString& xpath) const;
    QString texto(const QString& xpath) const;  // first match; empty when none
private:
    void* doc_;
};

// CA, server and client certificates; the clients as PKCS#12 files in `almacen()`.
class Certificados {
public:
    Certificados();
    bool ok() const { return error_.isEmpty(); }
    QString error() const { return error_; }
    QString carpeta() const { return dir_.path(); }
    QString almacen() const { return dir_.path() + QStringLiteral("/almacen"); }
    QString ca() const { return dir_.path() + QStringLiteral("/ca.pem"); }
    QString servidorCert() const { return dir_.path() + QStringLiteral("/srv.pem"); }
    QString servidorClave() const { return dir_.path() + QStringLiteral("/srv.key"); }
    // A client certificate `fichero` in the store with subject CN `nombre`, signed by the test CA
    // (or by a CA the server does not know); PKCS#12 with `clave`.
    bool cliente(const QString& fichero, const QString& nombre, const QString& clave = QString(), bool ajeno = false);

private:
    bool openssl(const QStringList& args);
    QTemporaryDir dir_;
    QString error_;
};

class ServidorSII {
public:
    // Without caClientes no client certificate is asked for.
    ServidorSII(const QString& cert, const QString& clave, const QString& caClientes);
    ~ServidorSII();
    int puerto() const { return puerto_; }
    QString url() const { return QStringLiteral("https://127.0.0.1:%1").arg(puerto_); }
    void responde(int estado, const QByteArray& tipo, const QByteArray& cuerpo);
    void respondeGet(const QByteArray& cuerpo);  // GET answers (the WSDL)
    QByteArray ultimaPeticion() const;
    QString ultimaRuta() const;
    QString ultimoCliente() const;  // CN of the client certificate presented
    int peticiones() const { return peticiones_; }

private:
    void sirve();
    void* ctx_ = nullptr;
    int socket_ = -1;
    int puerto_ = 0;
    std::atomic<bool> parar_{false};
    std::atomic<int> peticiones_{0};
    mutable std::mutex m_;
    int estado_ = 200;
    QByteArray tipo_ = "text/xml; charset=utf-8";
    QByteArray cuerpo_;
    QByteArray get_;
    QByteArray peticion_;
    QString ruta_;
    QString cliente_;
    std::thread hilo_;
};

// Canned answers of the service.
QByteArray RespuestaSII(bool emitidas, const QString& estado, const QString& codigo = QString(),
                        const QString& descripcion = QString(), const QString& csv = QString(), int lineas = 1);

}
