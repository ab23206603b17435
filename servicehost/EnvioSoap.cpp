/*
 * Makes one blocking HTTP POST per call and turns its outcome into a RespuestaSoap, describing
 * failures in Spanish. EnviaSoap first fits its time limit to what is left of the turn, as kept in
 * Parada, then sets up a fresh curl handle that hands the answer to recibe and asks progreso
 * whether to stop. On failure the curl code, the certificate result and the flags kept along the
 * way choose the text. The remaining functions build or recognise messages and keep no state.
 */
#include "servicehost/EnvioSoap.h"

#include "servicehost/Parada.h"

#include <algorithm>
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
    // Checked before appending, so datos never grows past maximo; an answer of exactly maximo
    // bytes still fits. Returning 0 for a non-empty block makes libcurl end the transfer, and
    // excedida lets EnviaSoap tell this case from other failures.
    if (r->datos.size() + qsizetype(total) > r->maximo) {
        r->excedida = true;
        return 0;
    }
    r->datos.append(p, qsizetype(total));
    return total;
}

// Called by libcurl at least once a second while a call lasts: a stop ends it.
int progreso(void*, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    // Returning 1 makes libcurl end the call with CURLE_ABORTED_BY_CALLBACK.
    return ParadaSolicitada() ? 1 : 0;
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
    // The turn's deadline bounds the call: one that would outlast it is cut at it.
    long plazoMs = peticion.plazoMs;
    bool porElTurno = false;
    // RestantePlazoMs gives -1 when no turn has a deadline, which leaves plazoMs as asked. With
    // 120000 asked and 45000 left, the call gets 45000 and porElTurno records that the turn set
    // the limit.
    if (const qint64 resto = RestantePlazoMs(); resto >= 0 && resto < plazoMs) {
        // Zero has to be caught here, since libcurl takes a time-out of 0 as no limit.
        if (resto == 0) {
            respuesta.error = QStringLiteral("No se llama al servicio web %1: %2.").arg(peticion.url, TextoPlazoAgotado());
            return respuesta;
        }
        plazoMs = long(resto);
        porElTurno = true;
    }
    // Run once per process, on the first call that gets here. A failure is remembered, and later
    // calls then end with the client error below.
    static const bool iniciada = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    std::unique_ptr<CURL, CurlLibre> c(iniciada ? curl_easy_init() : nullptr);
    if (!c) {
        respuesta.error = QStringLiteral("No se ha podido iniciar el cliente HTTP.");
        return respuesta;
    }
    std::unique_ptr<curl_slist, ListaLibre> cabeceras;
    // curl_slist_append returns the head of the list, so release() gives up ownership first;
    // otherwise reset() would free the nodes it is about to hold.
    for (const QByteArray& linea : peticion.cabeceras) cabeceras.reset(curl_slist_append(cabeceras.release(), linea.constData()));
    // A header name with no value removes that header, so libcurl does not send "Expect:
    // 100-continue" and wait for the peer's go-ahead before a large body.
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
    // Keeps libcurl from using signals for time-outs, which matters in a program with several
    // threads.
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!ca.isEmpty()) curl_easy_setopt(h, CURLOPT_CAINFO, ca.constData());
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, std::min(peticion.conexionMs, plazoMs));
    curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, plazoMs);
    // libcurl calls progreso only while this is 0; without it a stop would not cut a call in
    // progress.
    curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, &progreso);
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, cabeceras.get());
    curl_easy_setopt(h, CURLOPT_POST, 1L);
    // libcurl keeps this pointer without copying the body, so peticion.cuerpo must stay unchanged
    // until the call ends. The size is given as well because the body would otherwise be measured
    // up to its first zero byte.
    curl_easy_setopt(h, CURLOPT_POSTFIELDS, peticion.cuerpo.constData());
    curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE, long(peticion.cuerpo.size()));
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &recibe);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &r);
    // A stop already asked for skips the network and takes the same failure path as one that
    // arrives during the call.
    const CURLcode codigo = ParadaSolicitada() ? CURLE_ABORTED_BY_CALLBACK : curl_easy_perform(h);
    respuesta.datos = std::move(r.datos);
    if (codigo != CURLE_OK) {
        long enviados = 0;
        curl_easy_getinfo(h, CURLINFO_REQUEST_SIZE, &enviados);
        // A name lookup that fails leaves the count at 0, so enviada stays false and the caller
        // knows the request never went out.
        respuesta.enviada = enviados > 0;
        if (r.excedida) {
            respuesta.error = QStringLiteral("La respuesta del servicio web es demasiado grande.");
        } else {
            const QString detalle = error[0] ? QString::fromUtf8(error).trimmed() : QString::fromUtf8(curl_easy_strerror(codigo));
            QString motivo;
            // Tested before the general text, which would present the shortened plazoMs as if it
            // were the call's own limit.
            if (codigo == CURLE_OPERATION_TIMEDOUT && porElTurno) {
                motivo = TextoPlazoAgotado();
            } else if (codigo == CURLE_PEER_FAILED_VERIFICATION) {
                long verificacion = 0;
                curl_easy_getinfo(h, CURLINFO_SSL_VERIFYRESULT, &verificacion);
                motivo = TextoCertificadoRechazado(verificacion);
            } else {
                motivo = TextoFalloComunicacion(codigo, plazoMs);
            }
            respuesta.error = QStringLiteral("Error de comunicación con el servicio web %1: %2 (curl: %3)").arg(peticion.url, motivo, detalle);
        }
        return respuesta;
    }
    // The status is only passed on: an HTTP 500 also returns with error empty, so the caller must
    // look at http too.
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &respuesta.http);
    return respuesta;
}

QString TextoFalloComunicacion(int codigoCurl, long plazoMs)
{
    switch (CURLcode(codigoCurl)) {
    case CURLE_OPERATION_TIMEDOUT:
        // Shows up to four significant digits: 30000 ms gives "30" and 1500 ms gives "1.5".
        return QStringLiteral("se ha agotado el tiempo de espera de %1 s").arg(plazoMs / 1000.0, 0, 'g', 4);
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
        return QStringLiteral("no se encuentra el servidor");
    case CURLE_COULDNT_CONNECT:
        return QStringLiteral("no se ha podido conectar con el servidor");
    case CURLE_PEER_FAILED_VERIFICATION:
        return QStringLiteral("el certificado del servidor no se ha podido verificar");
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_CERTPROBLEM:
        return QStringLiteral("no se puede leer el fichero de certificados");
    case CURLE_SSL_CONNECT_ERROR:
        return QStringLiteral("no se ha podido establecer la conexión segura");
    case CURLE_SEND_ERROR:
        return QStringLiteral("no se ha podido enviar la petición");
    case CURLE_RECV_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_PARTIAL_FILE:
        return QStringLiteral("se ha cortado la conexión antes de recibir la respuesta entera");
    case CURLE_ABORTED_BY_CALLBACK:
        return QStringLiteral("la llamada se ha interrumpido porque el servicio se está deteniendo");
    case CURLE_URL_MALFORMAT:
    case CURLE_UNSUPPORTED_PROTOCOL:
        return QStringLiteral("la dirección del servicio web no es válida");
    default:
        return QStringLiteral("la comunicación ha fallado");
    }
}

QString TextoCertificadoRechazado(long verificacion)
{
    // The certificate check's result as OpenSSL gives it (X509_V_ERR_*); 0 when the chain was
    // trusted and the name of the server is what did not match.
    switch (verificacion) {
    case 0:
    case 1:  // curl's own check of the name
    case 62: // host name mismatch
    case 64: // IP address mismatch
        return QStringLiteral("el certificado del servidor no es válido para esta dirección");
    case 18: // self-signed certificate
    case 19: // self-signed certificate in the chain
        return QStringLiteral("el certificado del servidor está firmado por él mismo y no es de confianza "
                              "(añádalo a los certificados de confianza si es el del servicio)");
    case 2:  // issuer certificate not found
    case 20: // local issuer certificate not found
    case 21: // the first certificate cannot be verified
        return QStringLiteral("el certificado del servidor lo ha emitido una autoridad que no es de confianza");
    case 9:
        return QStringLiteral("el certificado del servidor aún no es válido");
    case 10:
        return QStringLiteral("el certificado del servidor ha caducado");
    case 23:
        return QStringLiteral("el certificado del servidor ha sido revocado");
    default:
        // The number stays in the text so that a result with no case above can still be looked up.
        return QStringLiteral("el certificado del servidor no se ha podido verificar (código %1)").arg(verificacion);
    }
}

QString TextoFalloSoap(const QString& codigo, const QString& texto)
{
    return QStringLiteral("El servicio web ha devuelto un error (%1): %2").arg(codigo, texto);
}

bool EsFalloSoap(const QString& texto)
{
    // Must match the opening words of TextoFalloSoap; changing one without the other leaves faults
    // unrecognised.
    return texto.startsWith(QLatin1String("El servicio web ha devuelto un error"));
}

QString TextoErrorHttp(long http)
{
    return QStringLiteral("El servicio web ha respondido con el error HTTP %1.").arg(http);
}

} // namespace servicehost
