#pragma once
// Shared data modules by name: one module of a kind serves every window that asks for it; the
// module counts its uses (property "Tag") and is freed when the last use is released.
#include <QCoreApplication>
#include <QList>
#include <QPointer>
#include <QString>

// One entry per use; an entry is empty once its use has been released.
using TListaDM = QList<QPointer<QObject>>;

// The module owned by the application with that name, or nullptr.
QObject* BuscaDM(const QString& nombre);
int UsosDM(const QObject* modulo);

namespace detail {
void RegistraUsoDM(TListaDM& lista, QObject* modulo);
}

// Finds or creates (owned by the application) the module of that name and adds one use.
// A module whose construction throws adds nothing.
template <class T>
void AbreDM(TListaDM& lista, const QString& nombre, T*& variable)
{
    QObject* existente = BuscaDM(nombre);
    T* modulo = qobject_cast<T*>(existente);
    if (!modulo) {
        modulo = new T(QCoreApplication::instance());
        modulo->setObjectName(nombre);
    }
    variable = modulo;
    detail::RegistraUsoDM(lista, modulo);
}

// Releases every entry of the list, then empties it.
void CierraDMs(TListaDM& lista);
// Releases the entries of modules with that exact name; the list keeps its length.
void CierraDM(TListaDM& lista, const QString& nombre);

// Environment.
QString DirectorioTemporal();
QString DirectorioDocumentosComunes();
QString UsuarioWindows();
// The file's version with a pattern such as "%d.%d.%d.%d"; empty when it carries none.
QString VersionFichero(const QString& fichero, const QString& patron);
