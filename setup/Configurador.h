#pragma once
// Settings editor of the main program: the folders each company takes from the database (the
// document store, the local and shared backup folders) and the folder of its report templates,
// for one company or for all of them.
#include <QString>
#include <QStringList>
#include <QList>
#include <functional>

namespace db {
class Connection;
}

namespace setup {

struct TRutasConfigurador {
    int Empresa = 0;              // 0: every company
    QString DocRuta;              // EMPRESAS.RUTAIMAGENES
    QString BakRutaLocal;         // EMPRESAS.BAKRUTALOCAL
    QString BakRutaUNC;           // EMPRESAS.BAKRUTAUNC
    QString InfRuta;              // folder of INFORMESIMPRESION.RUTA
    bool InfRutaSustituir = true; // false: only templates stored without a folder
};

struct TResultadoConfigurador {
    int Empresas = 0;   // company rows written
    int Informes = 0;   // template paths rewritten
};

// A folder with its trailing separator: "\" for a Windows-form path (backslashes and no slash),
// else "/". An empty folder stays empty (no folder set).
QString ConSeparadorFinal(const QString& carpeta);
// The folder part (with its separator) and the file name of a stored path; both "/" and "\"
// separate (paths written on Windows are still read).
QString CarpetaDe(const QString& ruta);
QString NombreFicheroDe(const QString& ruta);

// Writes the folders of the chosen companies and re-points their report templates, in one
// transaction: everything is written or nothing. A company that does not exist changes nothing.
// Throws (Spanish) on failure.
TResultadoConfigurador Configura(db::Connection& conexion, const TRutasConfigurador& rutas);

struct TEmpresaConfigurador {
    int Codigo = 0;
    QString Abreviatura;
};
// The companies by abbreviation, for the window's list.
QList<TEmpresaConfigurador> Empresas(db::Connection& conexion);

// Opens the transport database the main program's configuration store names (section
// "Ficheros", the store beside `carpetaPrograma` or the machine hive). Throws EVelmora
// "Ha habido un problema accediendo al servidor..." with the reason.
void ConectaBaseDatos(db::Connection& conexion, const QString& carpetaPrograma);

// The text shown for a wrong number of parameters.
QString TextoUso();

// The unattended run: exactly six parameters (company, DocRuta, BakRutaLocal, BakRutaUNC,
// InfRuta, InfRutaSustituir "1"). `conecta` opens the database (called only for six parameters).
// Writes the usage text or the error to `salida` / `error` and returns the exit code: 0 done,
// 1 failed (nothing changed), 2 wrong parameters (nothing changed).
int EjecutaParametros(const QStringList& parametros, const std::function<db::Connection&()>& conecta,
                      QString& salida, QString& error);

} // namespace setup
