#pragma once
// XDG folders in place of the Windows special folders.
#include <QString>

namespace platform {

struct SpecialFolders {
    // $VELMORA_HOME, default $XDG_DATA_HOME/velmora (~/.local/share/velmora).
    static QString dataHome();
    // Folder of the embedded database files: dataHome()/Datos/ (with trailing separator).
    static QString databaseFolder();
    // The shared documents folder (logs of updates and the like): dataHome()/Documentos.
    static QString commonDocuments();
    static QString userDocuments();
    static QString temp();
    static QString logs();
    // Windows-style separators from older data become the platform's.
    static QString fromStoredPath(const QString& path);
};

} // namespace platform
