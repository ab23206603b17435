#pragma once
// A fresh database per test: a copy of a template built once per test run from the
// assembled master script, or an empty database. Embedded by default; when VELMORA_TEST_SERVER
// names the folder of the run's private Firebird server (scripts/test-firebird-server.sh), the
// templates, the copies and every connection go through that server instead.
#include <QString>
#include <QVariant>
#include <QVariantMap>
#include <QTemporaryDir>
#include <memory>
#include <optional>

#include "db/Connection.h"

namespace testsupport {

// Address and administrator login of a private test server.
struct TestServer {
    QString folder;   // the server's folder (root, pid file, connection file)
    QString address;  // "127.0.0.1/PORT"
    QString user;
    QString password;

    // Reads FOLDER/connection; empty when the file is missing or incomplete.
    static std::optional<TestServer> read(const QString& folder);
    // The run's server named by VELMORA_TEST_SERVER; empty for embedded runs.
    static const std::optional<TestServer>& current();
    // The script that starts, restarts and stops a private server.
    static QString script();
};

class TestDatabase {
public:
    enum Kind { Empty, Transportes, Contabilidad };

    explicit TestDatabase(Kind kind = Transportes);
    ~TestDatabase();

    db::Connection& connection() { return connection_; }
    const db::ConnectionParams& params() const { return params_; }
    QString path() const { return params_.path; }
    QString dir() const { return dir_.path(); }

    // Path of the assembled master script of a database kind.
    static QString masterScript(Kind kind);

private:
    QTemporaryDir dir_;
    db::ConnectionParams params_;
    db::Connection connection_;
};

// The program's data folder ($VELMORA_HOME) in a temporary folder for its lifetime, then back as
// it was: what the program writes there (a new company's folders on a server's database) stays
// out of the user's own.
class CasaTemporal {
public:
    CasaTemporal() : antes_(qgetenv("VELMORA_HOME")) { qputenv("VELMORA_HOME", dir_.path().toLocal8Bit()); }
    ~CasaTemporal()
    {
        if (antes_.isNull()) qunsetenv("VELMORA_HOME");
        else qputenv("VELMORA_HOME", antes_);
    }
    CasaTemporal(const CasaTemporal&) = delete;
    CasaTemporal& operator=(const CasaTemporal&) = delete;
    QString path() const { return dir_.path(); }

private:
    QTemporaryDir dir_;
    QByteArray antes_;
};

// Connection parameters of a database file: embedded, or through the run's server.
db::ConnectionParams paramsFor(const QString& path);
// Runs one statement with bound values and commits.
void exec(db::Connection& c, const QString& sql, const QVariantMap& params = {});
// The first column of the first row (invalid when there is none), read committed.
QVariant scalar(db::Connection& c, const QString& sql, const QVariantMap& params = {});
// The same on a database file, opened embedded for this query alone.
QVariant scalar(const QString& fichero, const QString& sql);

} // namespace testsupport
