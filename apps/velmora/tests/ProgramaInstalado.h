#pragma once
// What the tests of the program as shipped share: the shipped demo tool, a value read with
// isql-fb as the administrator would, and the entries that do not balance.
#include <QDir>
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
