#include "servicehost/EnvioSoap.h"

#include <curl/curl.h>
#include <memory>

namespace servicehost {

namespace {

struct Recepcion {
    QByteArray datos;
    qsizetype maximo = 0;
    bool excedida = false;
};

size_t recibe(char* p, size_t tam, size_t n, void* destino)
{
    auto* r = static_cast<Recepcion*>(destino);
    const size_t total = tam * n;
    if (r->datos.size() + qsizetype(total) > r->maximo) {
        r->excedida = true;
        return 0;
    }
    r->datos.append(p, qsizetype(total));
    return total;
}

struct CurlLibre {
    void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
struct ListaLibre {
    void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};

} // namespace

RespuestaSoap EnviaSoap(const PeticionSoap& peticion)
{
    RespuestaSoap respuesta;
    static const bool iniciada = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    std::unique_ptr<CURL, CurlLibre> c(iniciada ? curl_easy_init() : nullptr);
    if (!c) {
        respuesta.error = QStringLiteral("No se ha podido iniciar el cliente HTTP.");
        return respuesta;
    }
    std::unique_ptr<curl_slist, ListaLibre> cabeceras;
    for (const QByteArray& linea : peticion.cabeceras) cabeceras.reset(curl_slist_append(cabeceras.release(), linea.constData()));
    cabeceras.reset(curl_slist_append(cabeceras.release(), "Expect:"));
    const QByteArray url = peticion.url.toUtf8();
    const QByteArray ca = peticion.ficheroCA.toLocal8Bit();
    char error[CURL_ERROR_SIZE] = {};
    Recepcion r;
    r.maximo = peticion.maxRespuesta;
    CURL* h = c.get();
    curl_easy_setopt(h, CURLOPT_URL, url.constData());
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, error);
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!ca.isEmpty()) curl_easy_setopt(h, CURLOPT_CAINFO, ca.constData());
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, peticion.conexionMs);
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, peticion.recepcionS);
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, cabeceras.get());
    curl_easy_setopt(h, CURLOPT_POST, 1L);
    curl_easy_setopt(h, CURLOPT_POSTFIELDS, peticion.cuerpo.constData());
    curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE, long(peticion.cuerpo.size()));
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &recibe);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &r);
    const CURLcode codigo = curl_easy_perform(h);
    respuesta.datos = std::move(r.datos);
    if (codigo != CURLE_OK) {
        if (r.excedida) {
            respuesta.error = QStringLiteral("La respuesta del servicio web es demasiado grande.");
        } else {
            const QString detalle = error[0] ? QString::fromUtf8(error).trimmed() : QString::fromUtf8(curl_easy_strerror(codigo));
            respuesta.error = QStringLiteral("Error de comunicación con el servicio web %1: %2").arg(peticion.url, detalle);
        }
        return respuesta;
    }
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &respuesta.http);
    return respuesta;
}

QString TextoFalloSoap(const QString& codigo, const QString& texto)
{
    return QStringLiteral("El servicio web ha devuelto un error (%1): %2").arg(codigo, texto);
}

bool EsFalloSoap(const QString& texto)
{
    return texto.startsWith(QLatin1String("El servicio web ha devuelto un error"));
}

QString TextoErrorHttp(long http)
{
    return QStringLiteral("El servicio web ha respondido con el error HTTP %1.").arg(http);
}

} // namespace servicehost
