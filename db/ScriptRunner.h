#pragma once
// Runs DDL/DML scripts in isql syntax: comments, SET TERM, PSQL bodies, COMMIT.
#include <QString>
#include <QStringList>
#include <functional>

namespace db {

class Connection;

struct ScriptStatement {
    QString text;
    int line = 0; // first line of the statement in the script (1-based)
};

class ScriptRunner {
public:
    // Splits a script into statements, honouring SET TERM, quotes and comments. Session
    // commands (SET TERM, SET SQL DIALECT, SET NAMES, SET AUTODDL, CREATE DATABASE, CONNECT)
    // are consumed; COMMIT [WORK] appears as the statement "COMMIT".
    static QList<ScriptStatement> split(const QString& script);

    // Runs every statement. DDL commits statement by statement; DML runs in one transaction
    // until the next DDL or COMMIT. A failure throws db::Error naming the line and rolls back
    // the pending DML. progress (optional) gets (done, total).
    // accept (optional) sees each statement before it runs; false skips it.
    static void run(Connection& connection, const QString& script,
                    const std::function<void(int, int)>& progress = {},
                    const std::function<bool(const QString&)>& accept = {});
    static void runFile(Connection& connection, const QString& path,
                        const std::function<void(int, int)>& progress = {});
};

} // namespace db
