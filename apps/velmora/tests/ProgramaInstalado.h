#pragma once
// What the tests of the program as shipped share: the shipped demo tool, a value read with
// isql-fb as the administrator would, and the entries that do not balance.
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QList>
#include <QTemporaryDir>
#include <utility>
#include <QFileInfo>
#include <QProcess>
#include <QString>

#include "platform/Recursos.h"

// The shipped demo tool: beside the test binary when it runs from an installed prefix, else the
// build's (the tests' only path of the build, never used from an install).
inline QString ProgramaDemo()
{
    const QString junto = QDir(platform::CarpetaPrograma()).filePath(QStringLiteral("velmora-demo"));
    return QFileInfo::exists(junto) ? junto : QStringLiteral(VELMORA_DEMO_BIN);
}

// One value from isql-fb on a database, read outside the program.
inline QString Isql(const QString& base, const QString& sql)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral("isql-fb"), {QStringLiteral("-user"), QStringLiteral("SYSDBA"), QStringLiteral("-q"), base});
    if (!p.waitForStarted(10000)) return QStringLiteral("isql-fb no arranca");
    p.write(QStringLiteral("SET HEADING OFF;\n%1;\nQUIT;\n").arg(sql).toUtf8());
    p.closeWriteChannel();
    p.waitForFinished(60000);
    return QString::fromUtf8(p.readAll()).simplified();
}

// Entries of the accounting database unfinished, without lines or not balanced.
inline constexpr char kDescuadrados[] =
    "SELECT COUNT(*) FROM ASIENTOS A WHERE A.PORACABAR = 1 OR NOT EXISTS (SELECT 1 FROM PARTIDAS P WHERE "
    "P.CODEMPRESA = A.CODEMPRESA AND P.EJERCICIO = A.EJERCICIO AND P.CODIGOASIENTO = A.CODIGO) OR (SELECT "
    "COALESCE(SUM(P.IMPORTEDEBE), 0) - COALESCE(SUM(P.IMPORTEHABER), 0) FROM PARTIDAS P WHERE P.CODEMPRESA = "
    "A.CODEMPRESA AND P.EJERCICIO = A.EJERCICIO AND P.CODIGOASIENTO = A.CODIGO) <> 0";

// A fresh home: the program's data, machine settings and user settings in a folder of its own,
// resources found from the program; the environment given back as it was when destroyed.
class CasaNueva {
public:
    CasaNueva()
    {
        for (const char* v : {"VELMORA_HOME", "VELMORA_ETC", "XDG_CONFIG_HOME", "VELMORA_SCHEMA", "VELMORA_TEMPLATES", "VELMORA_KEY_FILE"})
            anteriores_.append({v, qgetenv(v)});
        qputenv("VELMORA_HOME", QFile::encodeName(filePath(QStringLiteral("velmora"))));
        qputenv("VELMORA_ETC", QFile::encodeName(filePath(QStringLiteral("etc"))));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(filePath(QStringLiteral("config"))));
        for (const char* v : {"VELMORA_SCHEMA", "VELMORA_TEMPLATES", "VELMORA_KEY_FILE"}) qunsetenv(v);
    }
    ~CasaNueva()
    {
        for (const auto& [v, valor] : anteriores_) {
            if (valor.isNull()) qunsetenv(v);
            else qputenv(v, valor);
        }
    }
    CasaNueva(const CasaNueva&) = delete;
    CasaNueva& operator=(const CasaNueva&) = delete;
    QString filePath(const QString& nombre) const { return dir_.filePath(nombre); }

private:
    QTemporaryDir dir_;
    QList<std::pair<const char*, QByteArray>> anteriores_;
};

// Runs the shipped demo tool for the tests' day on the current home: its exit code (-1 when it
// did not end normally) and what it printed.
inline std::pair<int, QString> CreaEmpresaDemo()
{
    QProcess demo;
    demo.setProcessChannelMode(QProcess::MergedChannels);
    demo.start(ProgramaDemo(), {QStringLiteral("--ensure"), QStringLiteral("--hoy"), QStringLiteral("2026-06-30")});
    demo.waitForFinished(180000);
    const QString salida = QString::fromUtf8(demo.readAll());
    return {demo.exitStatus() == QProcess::NormalExit ? demo.exitCode() : -1, salida};
}
