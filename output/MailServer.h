#pragma once
#include <QString>

namespace mail {

// Where and how one mail client connects.
struct MailServer {
    QString host;
    int port = 0;
    int security = 0;        // 0 none, 1 implicit TLS, 2 explicit TLS (STARTTLS); others: none
    QString user;            // empty: no log-in
    QString password;        // clear text, only for the length of a session
    QString caFile;          // extra trusted certificates (PEM); empty: the system's store
    int timeoutMs = 15000;   // connect time-out, and longest silence while reading

    QString endpoint() const { return host + QLatin1Char(':') + QString::number(port); }
};

}
