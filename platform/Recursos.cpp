/*
 * Finds shipped files by climbing from the program's folder, so the lookup and the missing-file
 * message share one candidate list.
 */
#include "platform/Recursos.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace platform {

QString CarpetaPrograma()
{
    if (QCoreApplication::instance()) return QCoreApplication::applicationDirPath();
    // This link leads to the running executable, so the folder is known before any
    // QCoreApplication exists.
    const QFileInfo exe(QStringLiteral("/proc/self/exe"));
    return QFileInfo(exe.canonicalFilePath()).absolutePath();
}

QStringList CandidatosRecurso(const QString& relativa)
{
    QStringList r;
    QDir d(CarpetaPrograma());
    // From /a/b/c, "r" gives /a/b/r, /a/r and /r; when a step up fails the list is just shorter.
    for (int nivel = 0; nivel < 3; ++nivel) {
        if (!d.cdUp()) break;
        r << QDir::cleanPath(d.absoluteFilePath(relativa));
    }
    return r;
}

QString RutaRecurso(const QString& relativa)
{
    for (const QString& c : CandidatosRecurso(relativa))
        if (QFileInfo::exists(c)) return c;
    return QString();
}

QString TextoRecursoAusente(const QString& descripcion, const QString& relativa)
{
    return QStringLiteral("No se encuentra %1 (%2). Se ha buscado en:\r\n%3")
        .arg(descripcion, QFileInfo(relativa).fileName(), CandidatosRecurso(relativa).join(QStringLiteral("\r\n")));
}

} // namespace platform
