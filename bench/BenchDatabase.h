#pragma once
// Database set-up of the timed tools: the master script they load, a scratch database, and the
// database the list-window tools open.
#include <QElapsedTimer>
#include <QFileInfo>
#include <QString>
#include <QTemporaryDir>
#include <cstdio>
#include <functional>
#include <string>

#include "bench/BenchArgs.h"
#include "db/Connection.h"

namespace bench {

// The master script: `arg` when given, else the project's own `projectScript`. Returns -1 when
// it can be read, else the exit code after the usage text.
inline int masterScript(const char* usageText, const std::string& arg, const QString& projectScript, QString& script)
{
    script = arg.empty() ? projectScript : QString::fromLocal8Bit(arg.c_str());
    if (!QFileInfo(script).isReadable()) return usage(usageText, "cannot read the master script " + script.toStdString());
    return -1;
}

// An empty database in a temporary folder (removed with it), open on `connection`. The embedded
// engine must be prepared first.
struct ScratchDatabase {
    QTemporaryDir dir;
    db::ConnectionParams params;
    db::Connection connection;

    ScratchDatabase()
    {
        params.path = dir.filePath(QStringLiteral("TRANSPORTES.FDB"));
        db::Connection::createDatabase(params);
        connection.open(params);
    }
};

// The database a list window is timed on: the file `input` names, or else the demo database
// `build` makes at `path` and `grow` fills, with the time that took printed.
inline db::ConnectionParams listDatabase(const std::string& input, const QString& path,
                                         const std::function<void(const QString&)>& build,
                                         const std::function<void(db::Connection&)>& grow)
{
    db::ConnectionParams p;
    if (!input.empty()) {
        p.path = QString::fromLocal8Bit(input.c_str());
        return p;
    }
    p.path = path;
    QElapsedTimer t;
    t.start();
    build(p.path);
    db::Connection c;
    c.open(p);
    grow(c);
    std::printf("built in %.1f s\n", double(t.nsecsElapsed()) / 1e9);
    return p;
}

} // namespace bench
