/*
 * Prepares a libcurl handle for one mail server, runs transfers on it and turns failures into
 * Spanish messages. The constructor checks host and port, builds the base URL and sets the
 * options; a caller may then add its own through handle(), setUpload() and setProgress() before
 * perform(). During a transfer libcurl calls the static functions, which get the session back from
 * the void pointer and feed the log, the progress callback or the message bytes. After a failure
 * errorText() joins the code with the error buffer and the log's server lines, so it has to run
 * before the next transfer.
 */
#include "output/CurlSession.h"

#include <algorithm>
#include <cstring>

#include "output/MailError.h"

#include <QRegularExpression>
#include <mutex>

namespace mail {

namespace {

// curl_global_init acts on the whole process, so call_once lets sessions be created from several
// threads while it runs a single time.
void globalInit()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

bool validHost(const QString& host)
{
    // Names, IPv4 and bracket-less IPv6 literals; nothing that could change the URL.
    static const QRegularExpression re(QStringLiteral("^[A-Za-z0-9._:-]+$"));
    // 253 characters is the longest a DNS name can be in text form.
    return !host.isEmpty() && host.size() <= 253 && re.match(host).hasMatch();
}

}

// Both checks come before the handle exists, because a constructor that throws does not run the
// destructor that would free it.
CurlSession::CurlSession(const MailServer& server, const char* scheme, ProtocolLog& log)
    : server_(server), log_(log)
{
    globalInit();
    if (!validHost(server.host))
        throw MailError(QStringLiteral("El nombre del servidor \"%1\" no es válido.").arg(server.host));
    if (server.port <= 0 || server.port > 65535)
        throw MailError(QStringLiteral("El puerto %1 no es válido.").arg(server.port));

    curl_ = curl_easy_init();
    if (!curl_)
        throw MailError(QStringLiteral("No se ha podido preparar la conexión de correo."));

    // 1 means TLS from the first byte and 2 means STARTTLS on a plain connection; with another
    // value the session runs unencrypted.
    const bool implicitTls = server.security == 1;
    const bool startTls = server.security == 2;
    QByteArray host = server.host.toUtf8();
    if (host.contains(':'))
        host = '[' + host + ']';
    baseUrl_ = QByteArray(scheme) + (implicitTls ? "s" : "") + "://" + host + ':'
        + QByteArray::number(server.port) + '/';

    curl_easy_setopt(curl_, CURLOPT_ERRORBUFFER, errorBuffer_);
    // Keeps libcurl from using signals for its time-outs, which would not suit a program with
    // several threads.
    curl_easy_setopt(curl_, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl_, CURLOPT_CONNECTTIMEOUT_MS, long(server.timeoutMs));
    // No read time-out as such in libcurl: a transfer that stays below one byte
    // per second for the time-out is abandoned.
    curl_easy_setopt(curl_, CURLOPT_LOW_SPEED_LIMIT, 1L);
    // Whole seconds, rounded up: 1500 ms become 2. The floor of 1 matters because libcurl takes 0
    // as no limit.
    curl_easy_setopt(curl_, CURLOPT_LOW_SPEED_TIME, long(std::max(1, (server.timeoutMs + 999) / 1000)));
    curl_easy_setopt(curl_, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl_, CURLOPT_SSL_VERIFYHOST, 2L);
    // CURLUSESSL_ALL makes the transfer fail when the server does not offer STARTTLS, instead of
    // going on in clear text; errorText() has a message for that case.
    curl_easy_setopt(curl_, CURLOPT_USE_SSL, long(startTls ? CURLUSESSL_ALL : CURLUSESSL_NONE));
    if (!server.caFile.isEmpty()) {
        caFile_ = server.caFile.toLocal8Bit();
        curl_easy_setopt(curl_, CURLOPT_CAINFO, caFile_.constData());
    }
    // Ties the handle to the one scheme of baseUrl_. The temporary string is enough, as libcurl
    // copies string options; the same holds for user and password below.
    curl_easy_setopt(curl_, CURLOPT_PROTOCOLS_STR, implicitTls ? (QByteArray(scheme) + "s").constData() : scheme);
    if (!server.user.isEmpty()) {
        curl_easy_setopt(curl_, CURLOPT_USERNAME, server.user.toUtf8().constData());
        curl_easy_setopt(curl_, CURLOPT_PASSWORD, server.password.toUtf8().constData());
        log_.addSecret(server.password);
    }
    // Without verbose mode libcurl does not call the debug function, and the log would stay empty.
    curl_easy_setopt(curl_, CURLOPT_VERBOSE, 1L);
    curl_easy_setopt(curl_, CURLOPT_DEBUGFUNCTION, &CurlSession::debug);
    // The handle keeps this raw pointer, so the session must stay at one address; that fits the
    // deleted copy operations.
    curl_easy_setopt(curl_, CURLOPT_DEBUGDATA, this);
}

CurlSession::~CurlSession()
{
    if (curl_)
        curl_easy_cleanup(curl_);
}

// An empty function switches progress reports off. The total is the caller's own figure, handed
// back unchanged at each report, and both stay in force for later transfers until the next call.
void CurlSession::setProgress(Progress progress, qint64 total)
{
    progress_ = std::move(progress);
    total_ = total;
    curl_easy_setopt(curl_, CURLOPT_NOPROGRESS, progress_ ? 0L : 1L);
    curl_easy_setopt(curl_, CURLOPT_XFERINFOFUNCTION, &CurlSession::xferInfo);
    curl_easy_setopt(curl_, CURLOPT_XFERINFODATA, this);
}

void CurlSession::perform()
{
    const CURLcode code = performCode();
    if (code != CURLE_OK)
        raise(code);
}

// The buffer is cleared first because libcurl need not write to it on each failure; a text left
// from an earlier transfer would otherwise show up in the new message.
CURLcode CurlSession::performCode()
{
    errorBuffer_[0] = '\0';
    return curl_easy_perform(curl_);
}

void CurlSession::raise(CURLcode code) const
{
    throw MailError(errorText(code));
}

int CurlSession::debug(CURL*, curl_infotype type, char* data, size_t size, void* self)
{
    auto* s = static_cast<CurlSession*>(self);
    // libcurl's data has no terminating zero, so the size given is the only bound.
    const QByteArray chunk(data, qsizetype(size));
    if (type == CURLINFO_HEADER_IN)
        s->log_.serverLines(chunk);
    else if (type == CURLINFO_HEADER_OUT)
        s->log_.clientLines(chunk);
    // Message data, TLS records and the library's own notes stay out of the log.
    return 0;
}

// Only the bytes sent so far are used. The return must stay 0, since another value makes libcurl
// abort the transfer.
int CurlSession::xferInfo(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t ulnow)
{
    auto* s = static_cast<CurlSession*>(self);
    if (s->progress_)
        s->progress_(qint64(ulnow), s->total_);
    return 0;
}

QString CurlSession::errorText(CURLcode code) const
{
    const QString where = server_.endpoint();
    const QString detail = QString::fromUtf8(errorBuffer_).trimmed();
    const QString refusal = log_.lastRefusal();
    // An explicit refusal says more than whatever line the server sent last, so it goes first.
    const QString reply = refusal.isEmpty() ? log_.lastServerLine() : refusal;
    // Rounded up like the low-speed time in the constructor, so the message names the seconds
    // actually waited for: 2500 ms read as 3.
    const QString seconds = QString::number((server_.timeoutMs + 999) / 1000);
    switch (code) {
    case CURLE_COULDNT_RESOLVE_HOST:
        return QStringLiteral("No se encuentra el servidor %1.").arg(server_.host);
    case CURLE_COULDNT_CONNECT:
        return QStringLiteral("El servidor %1 ha rechazado la conexión.").arg(where);
    case CURLE_OPERATION_TIMEDOUT:
        return QStringLiteral("El servidor %1 no ha respondido en %2 segundos.").arg(where, seconds);
    case CURLE_LOGIN_DENIED:
        return QStringLiteral("El servidor %1 ha rechazado el usuario o la contraseña.").arg(where)
            + (refusal.isEmpty() ? QString() : QStringLiteral(" (") + refusal + QLatin1Char(')'));
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE:
        return QStringLiteral("No se ha podido verificar el certificado del servidor %1: %2").arg(where, detail);
    case CURLE_SSL_CONNECT_ERROR:
        return QStringLiteral("No se ha podido establecer la conexión segura con %1: %2").arg(where, detail);
    case CURLE_USE_SSL_FAILED:
        return QStringLiteral("El servidor %1 no admite conexiones seguras (STARTTLS).").arg(where);
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_PARTIAL_FILE:
        // A refused recipient or message also ends as a send error, with the reply at hand.
        if (!refusal.isEmpty())
            return QStringLiteral("El servidor %1 ha rechazado el mensaje: %2").arg(where, refusal);
        return QStringLiteral("Se ha perdido la conexión con el servidor %1.").arg(where);
    default:
        break;
    }
    // For the remaining codes the server's own words come first, then libcurl's detail for this
    // transfer, and its generic text for the code when both are empty.
    QString text = QStringLiteral("Error de comunicación con el servidor %1").arg(where);
    if (!reply.isEmpty())
        text += QStringLiteral(": ") + reply;
    else if (!detail.isEmpty())
        text += QStringLiteral(": ") + detail;
    else
        text += QStringLiteral(": ") + QString::fromUtf8(curl_easy_strerror(code));
    return text;
}

// Keeps a pointer and no copy, and starts again at the first byte, so it is called once per
// message. The upload option stays set on the handle afterwards.
void CurlSession::setUpload(const QByteArray& message)
{
    upload_ = &message;
    uploadOffset_ = 0;
    curl_easy_setopt(curl_, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(curl_, CURLOPT_READFUNCTION, &CurlSession::readUpload);
    curl_easy_setopt(curl_, CURLOPT_READDATA, this);
    curl_easy_setopt(curl_, CURLOPT_INFILESIZE_LARGE, curl_off_t(message.size()));
}

// Hands out the message in pieces no larger than libcurl's buffer: 40000 bytes with a 16384-byte
// buffer go as 16384, 16384 and 7232. A further call copies nothing and returns 0, which libcurl
// reads as the end of the data. setUpload() must have run before, as upload_ starts out null.
size_t CurlSession::readUpload(char* buffer, size_t size, size_t count, void* self)
{
    auto* s = static_cast<CurlSession*>(self);
    const size_t n = std::min(size_t(s->upload_->size() - s->uploadOffset_), size * count);
    std::memcpy(buffer, s->upload_->constData() + s->uploadOffset_, n);
    s->uploadOffset_ += qsizetype(n);
    return n;
}

}
