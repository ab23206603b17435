/*
 * Counts the uses of shared data modules and answers a few questions about the environment. The
 * count lives in the module's "Tag" property, while each caller's list holds one entry per use, so
 * both must change together: RegistraUsoDM adds to both and Libera takes from both. The module is
 * deleted by whichever release brings the count to zero.
 */
#include "core/ModulosDatos.h"

#include <QDir>
#include <QFileInfo>
#include <pwd.h>
#include <unistd.h>

#include "base/Excepciones.h"
#include "core/Mensajes.h"
#include "platform/SpecialFolders.h"
#include "platform/Version.h"

QObject* BuscaDM(const QString& nombre)
{
    QObject* app = QCoreApplication::instance();
    if (!app) return nullptr;
    // Only direct children of the application are searched, and the first match wins.
    for (QObject* c : app->children())
        if (c->objectName() == nombre) return c;
    return nullptr;
}

int UsosDM(const QObject* modulo)
{
    return modulo ? modulo->property("Tag").toInt() : 0;
}

void detail::RegistraUsoDM(TListaDM& lista, QObject* modulo)
{
    lista.append(modulo);
    modulo->setProperty("Tag", UsosDM(modulo) + 1);
}

namespace {

// Drops one use; frees the module at zero, reporting a failure without stopping the caller.
void Libera(QPointer<QObject>& entrada)
{
    QObject* m = entrada.data();
    // The entry is emptied first, so releasing it again does nothing. A count of 2 drops to 1 and
    // the module stays; a count of 1 drops to 0 and it is deleted.
    entrada = nullptr;
    if (!m) return;
    const int usos = UsosDM(m) - 1;
    m->setProperty("Tag", std::max(usos, 0));
    if (usos > 0) return;
    const QString nombre = m->objectName();
    try {
        delete m;
    } catch (const std::exception& e) {
        MensajeError(QStringLiteral("Error cerrando ") + nombre + QStringLiteral(": ") + TextoExcepcion(e));
    } catch (...) {
    }
}

} // namespace

void CierraDMs(TListaDM& lista)
{
    for (auto& e : lista) Libera(e);
    lista.clear();
}

void CierraDM(TListaDM& lista, const QString& nombre)
{
    // No early exit: a module opened twice through this list loses both uses. Entries of a deleted
    // module turn null by themselves, hence the test of e.
    for (auto& e : lista)
        if (e && e->objectName() == nombre) Libera(e);
}

QString DirectorioTemporal()
{
    const QString t = QDir::tempPath();
    if (t.isEmpty() || !QFileInfo(t).isDir())
        throw EVelmora(QStringLiteral("Ha habido un problema recuperando el directorio temporal."));
    return t.endsWith(QLatin1Char('/')) ? t : t + QLatin1Char('/');
}

QString DirectorioDocumentosComunes()
{
    return platform::SpecialFolders::commonDocuments();
}

QString UsuarioWindows()
{
    const passwd* pw = getpwuid(geteuid());
    if (!pw || !pw->pw_name)
        throw EVelmora(QStringLiteral("Ha ocurrido un error recuperando el nombre de usuario del sistema."));
    return QString::fromLocal8Bit(pw->pw_name);
}

QString VersionFichero(const QString& fichero, const QString& patron)
{
    // Only this suite's own programs carry a version (from the build).
    const QString propio = QCoreApplication::instance() ? QCoreApplication::applicationFilePath() : QString();
    if (propio.isEmpty() || QFileInfo(fichero).canonicalFilePath() != QFileInfo(propio).canonicalFilePath())
        return QString();
    const QStringList partes = platform::programVersion().split(QLatin1Char('.'));
    QString out = patron;
    for (const QString& p : partes) {
        // Each part fills the first placeholder left: "%d.%d" with version 3.4.5 becomes "3.%d",
        // then "3.4", and the 5 is dropped.
        const int i = out.indexOf(QLatin1String("%d"));
        if (i < 0) break;
        out.replace(i, 2, p);
    }
    return out;
}
