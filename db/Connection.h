#pragma once
// A Firebird attachment: embedded file (empty server) or "host:path" on a server.
#include <QString>
#include <memory>

namespace Firebird { class IAttachment; }

namespace db {

struct ConnectionParams {
    QString server;   // empty: embedded/local file
    QString path;     // full path of the database file
    QString user = QStringLiteral("SYSDBA");
    QString password;
    QString role;
    int dialect = 3;  // SQL dialect of the attachment and of every statement prepared on it

    // "server:path", or the path alone when the server is empty.
    QString connectionString() const;
};

class Transaction;

class Connection {
public:
    Connection();
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    void open(const ConnectionParams& params);
    void close();
    bool isOpen() const;
    const ConnectionParams& params() const { return params_; }

    // Creates an empty UTF8 database of the params' dialect; fails when the file exists. Without forced
    // writes the engine does not wait for the disk on each commit: only for building a database
    // from a script (then switched on) and for throw-away test copies.
    static void createDatabase(const ConnectionParams& params, int pageSize = 16384, bool forcedWrites = true);
    // Switches forced (synchronous) writes of a database on or off.
    static void setForcedWrites(const ConnectionParams& params, bool on);
    // Drops (deletes) the database the connection is attached to, closing it.
    void dropDatabase();

    // Runs one statement with no parameters and no result, in its own transaction.
    void executeImmediate(const QString& sql);

    Firebird::IAttachment* handle() const { return att_; }

private:
    friend class Transaction;
    void attachTransaction(Transaction* t);
    void detachTransaction(Transaction* t);
    void endTransactions();

    ConnectionParams params_;
    Firebird::IAttachment* att_ = nullptr;
    struct Tracker;
    std::unique_ptr<Tracker> tracker_;
};

} // namespace db
