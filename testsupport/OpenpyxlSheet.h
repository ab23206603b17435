#pragma once
// Reads the first sheet of an .xlsx with python3's openpyxl, as a spreadsheet program sees it:
// per cell its kind ("bool", "number", "date", "text"), its value and its number format.
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

namespace testsupport {

struct OpenpyxlCell {
    QString kind; // empty: no value
    QString value; // numbers as Python prints them, dates as ISO text, booleans "True"/"False"
    QString format;
};
using OpenpyxlRows = QList<QList<OpenpyxlCell>>;

// A python3 that has openpyxl; empty when there is none.
inline QString openpyxlPython()
{
    QStringList candidates;
    const QString onPath = QStandardPaths::findExecutable(QStringLiteral("python3"));
    if (!onPath.isEmpty()) candidates << onPath;
    candidates << QStringLiteral("/usr/bin/python3");
    for (const QString& python : candidates) {
        if (!QFile::exists(python)) continue;
        QProcess p;
        p.start(python, {QStringLiteral("-c"), QStringLiteral("import openpyxl")});
        if (p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0) return python;
    }
    return {};
}

// The sheet's rows; `error` tells why nothing was read.
inline OpenpyxlRows readWithOpenpyxl(const QString& python, const QString& path, QString* error)
{
    static const char* script = R"(
import datetime, json, sys, openpyxl
ws = openpyxl.load_workbook(sys.argv[1]).worksheets[0]
out = []
for row in ws.iter_rows():
    cells = []
    for c in row:
        v = c.value
        if v is None:
            cells.append({"k": "", "v": "", "f": c.number_format})
            continue
        if isinstance(v, bool): k, t = "bool", str(v)
        elif isinstance(v, (int, float)): k, t = "number", repr(v)
        elif isinstance(v, (datetime.datetime, datetime.date)): k, t = "date", v.isoformat()
        else: k, t = "text", str(v)
        cells.append({"k": k, "v": t, "f": c.number_format})
    out.append(cells)
print(json.dumps(out))
)";
    QProcess p;
    p.start(python, {QStringLiteral("-c"), QString::fromUtf8(script), path});
    OpenpyxlRows rows;
    if (!p.waitForFinished(120000) || p.exitCode() != 0) {
        if (error) *error = QString::fromUtf8(p.readAllStandardError());
        return rows;
    }
    const QJsonArray all = QJsonDocument::fromJson(p.readAllStandardOutput()).array();
    for (const QJsonValue& r : all) {
        QList<OpenpyxlCell> cells;
        for (const QJsonValue& c : r.toArray()) {
            const QJsonObject o = c.toObject();
            cells.append({o.value(QStringLiteral("k")).toString(), o.value(QStringLiteral("v")).toString(),
                          o.value(QStringLiteral("f")).toString()});
        }
        rows.append(cells);
    }
    return rows;
}

// The PDF's text as pdftotext lays it out; empty when pdftotext is missing.
inline QString pdfLayoutText(const QString& pdf)
{
    const QString pdftotext = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
    if (pdftotext.isEmpty()) return {};
    QProcess p;
    p.start(pdftotext, {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    if (!p.waitForFinished(120000)) return {};
    return QString::fromUtf8(p.readAllStandardOutput());
}

} // namespace testsupport
