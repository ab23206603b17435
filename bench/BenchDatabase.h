#pragma once
// Database set-up of the timed tools: the master script they load, a scratch database, and the
// database the list-window tools open.
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QTextStream>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "base/Currency.h"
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

// The command line of a tool over a scratch database: the count, --input FILE and --schema FILE
// (the master script, by default `projectScript`). Returns -1 when it can go on, else the exit code
// after the usage text.
inline int readScratchCommandLine(int argc, char** argv, const char* usageText, CountArgument count, std::string& input,
                                  const QString& projectScript, QString& script)
{
    std::vector<std::string> schemas;
    if (!takeOption(argc, argv, "--schema", schemas)) return usage(usageText, "--schema needs a file name");
    if (const int exit = readCommandLine(argc, argv, usageText, count, {"--input", &input}); exit >= 0) return exit;
    return masterScript(usageText, schemas.empty() ? std::string() : schemas.back(), projectScript, script);
}

// Reads a data file a line at a time, empty lines skipped: `take` reads one line or says why not.
// A reason comes back as "file:line: reason"; from 1 to `most` lines (`what`) must be taken.
inline bool readDataFile(const QString& path, int most, const char* what, const std::function<bool(const QString& line, std::string& reason)>& take,
                         std::string& error)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text)) {
        error = "cannot read " + path.toStdString();
        return false;
    }
    QTextStream in(&f);
    int number = 0, taken = 0;
    while (!in.atEnd()) {
        const QString line = in.readLine().trimmed();
        ++number;
        if (line.isEmpty()) continue;
        std::string reason;
        if (!take(line, reason)) {
            error = path.toStdString() + ":" + std::to_string(number) + ": " + reason;
            return false;
        }
        ++taken;
    }
    if (taken < 1 || taken > most) {
        error = path.toStdString() + ": from 1 to " + std::to_string(most) + " " + what + " expected";
        return false;
    }
    return true;
}

// Amounts written with '.' as decimal mark, appended to `out`; the first that is not one is named.
inline bool readAmounts(const QStringList& parts, std::vector<Currency>& out, std::string& reason)
{
    for (const QString& part : parts) {
        const auto v = Currency::parse(part.trimmed().toStdString());
        if (!v) {
            reason = "not an amount: " + part.toStdString();
            return false;
        }
        out.push_back(*v);
    }
    return true;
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
