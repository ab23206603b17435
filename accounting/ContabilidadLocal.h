#pragma once
// The accounting database that goes with an embedded transport database, so that posting works
// from the first run and on the demo company (docs/enlace-contable.md, "The local accounting"):
//
//   <folder of TRANSPORTES.FDB>/CONTABILIDAD.FDB            the accounting database
//   <folder of TRANSPORTES.FDB>/Contabilidad/Abacor.ini     the library's settings
//   <folder of TRANSPORTES.FDB>/Contabilidad/<company>.ini  the link file of each company
//
// A machine whose settings folder ($VELMORA_ETC, else /etc/velmora) holds the library's settings
// (Abacor.ini, or its key in the machine hive) uses those instead, and nothing is made here.
#include <QList>
#include <optional>
#include <QString>

#include "db/Connection.h"

class TContextoSesion;

namespace contabilidad {

struct TContabilidadLocal {
    QString fichero; // CONTABILIDAD.FDB beside the transport database
    QString carpeta; // the library's settings folder beside it
};
TContabilidadLocal ContabilidadLocal(const QString& rutaTransportes);

// Whether the machine settings folder holds the library's settings.
bool ConfiguracionMaquina();

// The settings folder the library is handed for a session on `transportes`: empty (the
// library's own default) when the machine holds the settings or the transport database is on
// a server; else the local folder when it holds Abacor.ini; else empty.
QString CarpetaConfiguracion(const db::ConnectionParams& transportes);

// Makes what is missing of the local accounting (an existing database is first brought to the
// master script, ActualizaContabilidad) of transport company `empresa` (accounting
// company = its abbreviation, EMPRESAS.ABREVIATURA): the database from the master script and
// Abacor.ini; the company with its configuration, the fiscal years of its documents and of today
// each with the chart of accounts, the sales and purchase series of its invoices, and its link
// file (every posting kind's key, so interrupted postings are repaired). Existing rows and files
// are left as they are. Returns what it made (empty when nothing was missing). Throws EVelmora.
QStringList PreparaContabilidadLocal(db::Connection& transportes, const QString& rutaTransportes, int empresa);

// The work of each company load in the program: for the embedded transport database at the
// default place (first run, demo company) and no machine settings, the local accounting made
// complete; then the session's settings folder handed to TLedgrid, and the accounting database
// those settings name brought up to date (ActualizaContabilidadConfigurada). A missing accounting library
// is logged with its path. Failures are logged; posting then says what is wrong.
void PreparaContabilidadSesion(TContextoSesion& sesion);

// Brings the accounting database on `c` to the master script `script`: each of its files
// numbered 100 and up that the database has not recorded in ACTUALIZACIONESCONTABILIDAD runs
// (an object it creates that is already there is left as it is) and is recorded. Only adds
// tables, triggers and messages; entries are never touched. Returns the files applied.
// Throws EVelmora or db::Error.
QStringList ActualizaContabilidad(db::Connection& c, const QString& script);

// The accounting database named by the library's settings in `carpeta` (Abacor.ini, or its key in
// the hive; empty: the machine's settings folder), read as the library reads them. When it holds
// the record ActualizaContabilidad keeps (this program made or upgraded it), it is brought to
// `script`; another program's database is left as it is. Nothing when there are no settings.
// `alDia` names an embedded database the caller has just brought up itself: when the settings
// name it, it is not opened again. Throws EVelmora (the database cannot be opened, the settings
// cannot be read) or db::Error.
struct TActualizacionContabilidad {
    QString base;       // the database as named; empty without settings
    bool propia = false; // it holds this program's record of steps
    QStringList pasos;  // the files applied
};
TActualizacionContabilidad ActualizaContabilidadConfigurada(const QString& carpeta, const QString& script,
                                                             const QString& alDia = QString());

// The accounting database the library's settings in `carpeta` name (Abacor.ini, or its key in
// the hive; empty: the machine's settings folder), read as the library reads them, with its
// credentials; nothing when there are no settings. Throws EVelmora when they cannot be read.
std::optional<db::ConnectionParams> ContabilidadConfigurada(const QString& carpeta);
// Whether the accounting database on `p` is this program's own (it holds the record of the upgrade
// steps ActualizaContabilidad keeps). Throws EVelmora when it cannot be opened.
bool EsContabilidadPropia(const db::ConnectionParams& p);
// "servidor:ruta", or the path of an embedded database.
QString NombreBaseContable(const db::ConnectionParams& p);

// The master script of the accounting database: share/velmora/schema/CONTABILIDAD.FDB.SQL found
// relative to the program; throws EVelmora naming where it was looked for.
QString ScriptMaestroContabilidad();

} // namespace contabilidad
