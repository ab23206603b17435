#pragma once
// The Firebird services manager: backup and restore of a database by the engine that holds it
// (the local engine for an embedded file, the server otherwise), its output read line by line.
#include <QString>
#include <QByteArray>
#include <functional>

#include "db/Connection.h"

namespace db {

class Services {
public:
    // Receives each output line of a verbose run; returning false stops the run (the service
    // is detached, which makes the engine abandon the work).
    using LineSink = std::function<bool(const QString& line)>;

    // Writes a backup of the params' database to backupFile, a path as the engine sees it.
    // False when the sink stopped it; throws db::Error when the engine reports a failure.
    static bool backup(const ConnectionParams& params, const QString& backupFile, const LineSink& sink = {});

    // A backup of the params' database handed to the caller as it is made, never written to a file
    // ("stdout" of the backup service). read() blocks until data comes, calling idle while the
    // engine works; 0 at the end, throws db::Error on failure. Destroyed early, the engine abandons it.
    class BackupStream {
    public:
        BackupStream(const ConnectionParams& params, std::function<void()> idle = {});
        ~BackupStream();
        BackupStream(const BackupStream&) = delete;
        BackupStream& operator=(const BackupStream&) = delete;
        qint64 read(char* data, qint64 max);

    private:
        struct Impl;
        Impl* d;
    };

    // Builds the params' database from backupFile, replacing the database there (or creating it).
    // The engine refuses to replace a database that anybody else has attached. False when the
    // sink stopped it; throws db::Error on failure.
    static bool restore(const ConnectionParams& params, const QString& backupFile, const LineSink& sink = {});

    // Attachments to the params' database other than the one this call makes (users of other
    // programs, this program's other connections and running services alike).
    static int otherAttachments(const ConnectionParams& params);

    // Single-user shutdown, refused (db::Error) while anybody else is attached; and back online.
    static void shutdownExclusive(const ConnectionParams& params);
    static void bringOnline(const ConnectionParams& params);

    // "service_mgr" on the params' server, or of the local engine when the server is empty.
    static QString managerName(const ConnectionParams& params);
};

} // namespace db
