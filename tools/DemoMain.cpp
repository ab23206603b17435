// velmora-demo --ensure [--database PATH] [--schema FILE] [--scale N] [--hoy AAAA-MM-DD]
#include <QCoreApplication>
#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QStringList>
#include <cstdio>

#include "accounting/ContabilidadLocal.h"
#include "accounting/EnlaceContable.h"
#include "base/Excepciones.h"
#include "base/Reloj.h"
#include "core/Arranque.h"
#include "db/Connection.h"
#include "db/Engine.h"
#include "db/Error.h"
#include "tools/DemoContabilidad.h"
#include "tools/DemoGenerator.h"

namespace {

// Reads the command line by hand, creates the demo database and then posts part of it to an
// accounting database beside it. The arguments are checked before the database engine is prepared,
// and a database that is already there ends the run with success and no change, so the command can
// be repeated. The accounting checks and the setting of the program's day come before
// DemoGenerator::ensure, so that a refusal leaves nothing half made and the filling and the
// posting work with the same day.
const char* const kUso =
    "Uso: velmora-demo --ensure [--database RUTA] [--schema FICHERO] [--scale N] [--hoy AAAA-MM-DD]\n"
    "\n"
    "Crea la base de datos de demostración (empresa 1) cuando no existe, con su contabilidad\n"
    "(CONTABILIDAD.FDB al lado, y parte de sus facturas y movimientos ya contabilizados).\n"
    "  --database RUTA    fichero de la base de datos\n"
    "                     (por defecto $VELMORA_HOME/Datos/TRANSPORTES.FDB)\n"
    "  --schema FICHERO   script maestro (por defecto el que acompaña al programa,\n"
    "                     share/velmora/schema/TRANSPORTES.FDB.SQL)\n"
    "  --scale N          multiplica los volúmenes, de 1 a 1000 (por defecto 1)\n"
    "  --hoy AAAA-MM-DD   día para el que se crean los datos (por defecto hoy); el mismo día\n"
    "                     y la misma escala dan siempre la misma empresa\n"
    "  -h, --help         esta ayuda\n";

} // namespace

// Returns 0 when the database was created or already there and for --help, 1 when creating or
// posting throws, and 2 for a wrong or missing argument.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    bool ensure = false;
    QString home = qEnvironmentVariable("VELMORA_HOME");
    if (home.isEmpty()) home = QDir::homePath() + QStringLiteral("/.local/share/velmora");
    QString path = home + QStringLiteral("/Datos/TRANSPORTES.FDB");
    QString schema;
    int scale = 1;
    QDate hoy;
    for (int i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        // An option in last place has no value, so its branch is skipped and the final else
        // rejects it: a closing --scale ends with 2 instead of reading past the list.
        const bool hasValue = i + 1 < args.size();
        if (a == QLatin1String("--help") || a == QLatin1String("-h")) {
            std::fputs(kUso, stdout);
            return 0;
        }
        if (a == QLatin1String("--ensure")) ensure = true;
        else if (a == QLatin1String("--database") && hasValue) path = args[++i];
        else if (a == QLatin1String("--schema") && hasValue) schema = args[++i];
        else if (a == QLatin1String("--scale") && hasValue) {
            bool ok = false;
            scale = args[++i].toInt(&ok);
            // toInt clears ok for text that is no whole number or does not fit an int, so abc, 0
            // and 1001 are refused while 1 and 1000 pass.
            if (!ok || scale < 1 || scale > 1000) {
                std::fprintf(stderr, "Escala no válida: %s\n", qPrintable(args[i]));
                return 2;
            }
        } else if (a == QLatin1String("--hoy") && hasValue) {
            hoy = QDate::fromString(args[++i], Qt::ISODate);
            // A malformed or impossible day such as 2025-02-30 gives an invalid date. Without the
            // option hoy stays invalid, which ensure takes as the program's today.
            if (!hoy.isValid() || hoy.year() < 2000 || hoy.year() > 2099) {
                std::fprintf(stderr, "Fecha no válida (AAAA-MM-DD): %s\n", qPrintable(args[i]));
                return 2;
            }
        } else {
            std::fprintf(stderr, "Argumento no válido: %s\n\n%s", qPrintable(a), kUso);
            return 2;
        }
    }
    if (!ensure) {
        std::fputs(kUso, stderr);
        return 2;
    }
    try {
        db::prepareEmbeddedEngine();
        // Tested ahead of the accounting checks: with the database in place, a missing accounting
        // library is no reason to fail.
        if (QFileInfo::exists(path)) {
            std::printf("La base de datos ya existe: %s\n", qPrintable(path));
            return 0;
        }
        // The master script shipped with the program, never one of the build.
        if (schema.isEmpty()) schema = ScriptMaestroTransportes();
        // The accounting library is needed for the demo's postings, and an accounting database
        // already beside would get them twice: both refused before anything is made.
        { const TLedgrid l; if (!l.Instalado()) l.ExisteEmpresa(); }
        // The accounting file's place follows from path, so another --database folder moves it
        // too, as the error text suggests.
        const QString conta = contabilidad::ContabilidadLocal(path).fichero;
        if (QFileInfo::exists(conta))
            throw EVelmora(QStringLiteral("Ya existe la base de datos contable %1: bórrela, o elija otra carpeta, para crear la "
                                          "empresa de demostración.").arg(conta));
        // The program's day is the day the company is built for (its fiscal year, its postings).
        if (hoy.isValid()) reloj::fija(QDateTime(hoy, QTime(12, 0)));
        // False means that the file turned up after the test above; nothing is posted then,
        // because its contents do not come from this run.
        if (tools::DemoGenerator::ensure(path, schema, scale, hoy)) {
            std::printf("Base de datos de demostración creada: %s\n", qPrintable(path));
            db::ConnectionParams p;
            p.path = path;
            db::Connection c;
            c.open(p);
            const tools::DemoAsientos a = tools::contabilizaDemo(c, path);
            std::printf("Contabilizadas %d facturas emitidas, %d recibidas, %d movimientos y %d remesas.\n", a.emitidas,
                        a.recibidas, a.movimientos, a.remesas);
        } else {
            std::printf("La base de datos ya existe: %s\n", qPrintable(path));
        }
    } catch (const EVelmora& e) {
        std::fprintf(stderr, "Error creando la base de datos de demostración: %s\n", qPrintable(e.message()));
        return 1;
    } catch (const db::Error& e) {
        std::fprintf(stderr, "Error creando la base de datos de demostración: %s\n", qPrintable(e.message()));
        return 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "Error creando la base de datos de demostración: %s\n", e.what());
        return 1;
    }
    return 0;
}
