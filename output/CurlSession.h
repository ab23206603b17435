#pragma once
#include "output/MailServer.h"
#include "output/ProtocolLog.h"

#include <QByteArray>
#include <curl/curl.h>
#include <functional>

namespace mail {

// One libcurl handle set up for a mail server: scheme by security, peer and
// host verification on, time-outs, and the filtered protocol log. Transfers
// made one after another through the same session reuse its connection.
class CurlSession {
public:
    using Progress = std::function<void(qint64 done, qint64 total)>;

    // scheme: "smtp" or "imap"; implicit TLS adds the "s".
    CurlSession(const MailServer& server, const char* scheme, ProtocolLog& log);
    ~CurlSession();
    CurlSession(const CurlSession&) = delete;
    CurlSession& operator=(const CurlSession&) = delete;

    CURL* handle() const { return curl_; }
    // "smtps://host:port/"
    QByteArray baseUrl() const { return baseUrl_; }
    void setProgress(Progress progress, qint64 total);
    // Uploads these bytes in the next transfer (the message must outlive it).
    void setUpload(const QByteArray& message);

    // Runs the transfer set up on the handle; throws MailError on failure.
    void perform();
    // The same, handing back libcurl's code; raise() turns a failure into a MailError.
    CURLcode performCode();
    [[noreturn]] void raise(CURLcode code) const;

    const MailServer& server() const { return server_; }

private:
    static int debug(CURL*, curl_infotype type, char* data, size_t size, void* self);
    static size_t readUpload(char* buffer, size_t size, size_t count, void* self);
    static int xferInfo(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t ulnow);
    QString errorText(CURLcode code) const;

    MailServer server_;
    ProtocolLog& log_;
    CURL* curl_ = nullptr;
    QByteArray baseUrl_;
    QByteArray caFile_;
    char errorBuffer_[CURL_ERROR_SIZE] = {};
    Progress progress_;
    qint64 total_ = 0;
    const QByteArray* upload_ = nullptr;
    qsizetype uploadOffset_ = 0;
};

}
