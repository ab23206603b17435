/*
 * Writes the folders of one company or of all into EMPRESAS and points the report templates of
 * INFORMESIMPRESION at a new folder. EjecutaParametros turns six strings into a TRutasConfigurador
 * and passes it to Configura, which the window also calls with the same struct. Configura changes
 * both tables inside one transaction, using the path helpers to end each folder with a separator
 * and to split stored paths. ConectaBaseDatos opens the connection that Configura and Empresas
 * work on.
 */
#include "setup/Configurador.h"

#include "base/Excepciones.h"
#include "core/Configuracion.h"
#include "db/Connection.h"
#include "db/Engine.h"
#include "db/Query.h"
#include "db/Transaction.h"

#include <QRegularExpression>

namespace setup {

namespace {

// Gives -1 when there is no separator, and the + 1 of both callers turns that into 0:
// "factura.rav" has an empty folder and is all file name. In "D:\mixto/sub\f.vlr" the "/" is at 8
// and the last "\" at 12, so 12 wins and the name starts at 13.
int separadorFinal(const QString& ruta)
{
    return int(std::max(ruta.lastIndexOf(QLatin1Char('/')), ruta.lastIndexOf(QLatin1Char('\\'))));
}

int entero(const QString& texto)
{
    // The check comes before toInt because toInt gives 0 for text it can't read, and company 0
    // means all of them: "uno" would rewrite every company. Nine digits at most keep the value
    // inside an int.
    static const QRegularExpression numero(QStringLiteral("^\\s*-?\\d{1,9}\\s*$"));
    if (!numero.match(texto).hasMatch())
        throw EVelmora(QStringLiteral("'%1' no es un valor entero válido").arg(texto));
    return texto.trimmed().toInt();
}

} // namespace

QString ConSeparadorFinal(const QString& carpeta)
{
    // Adding a separator to an empty folder would turn "no folder" into the root "/".
    if (carpeta.isEmpty() || carpeta.endsWith(QLatin1Char('/')) || carpeta.endsWith(QLatin1Char('\\')))
        return carpeta;
    // "D:\Informes" gets "\"; a path with both kinds, or a bare name with neither, gets "/".
    const bool windows = carpeta.contains(QLatin1Char('\\')) && !carpeta.contains(QLatin1Char('/'));
    return carpeta + (windows ? QLatin1Char('\\') : QLatin1Char('/'));
}

QString CarpetaDe(const QString& ruta)
{
    return ruta.left(separadorFinal(ruta) + 1);
}

QString NombreFicheroDe(const QString& ruta)
{
    return ruta.mid(separadorFinal(ruta) + 1);
}

TResultadoConfigurador Configura(db::Connection& conexion, const TRutasConfigurador& r)
{
    TResultadoConfigurador out;
    // The :E parameter exists only when this filter is added, so each bind of "E" on a filtered
    // query repeats the same condition.
    const QString filtroEmpresa = r.Empresa != 0 ? QStringLiteral(" WHERE CODIGO = :E") : QString();
    db::Transaction t(conexion);
    {
        // All three columns are written on each run: a folder left empty in `r` replaces the
        // stored one.
        db::Query q(t, QStringLiteral("UPDATE EMPRESAS SET RUTAIMAGENES = :D, BAKRUTALOCAL = :L, BAKRUTAUNC = :U") + filtroEmpresa);
        q.bind(QStringLiteral("D"), ConSeparadorFinal(r.DocRuta))
            .bind(QStringLiteral("L"), ConSeparadorFinal(r.BakRutaLocal))
            .bind(QStringLiteral("U"), ConSeparadorFinal(r.BakRutaUNC));
        if (r.Empresa != 0)
            q.bind(QStringLiteral("E"), r.Empresa);
        q.execute();
        out.Empresas = int(q.rowsAffected());
    }
    struct Informe {
        int empresa, codigo;
        QString ruta;
    };
    // The new paths are gathered first and written in a later block, so the SELECT is finished
    // before its own table is updated.
    QList<Informe> cambios;
    {
        db::Query q(t, QStringLiteral("SELECT EMPRESA, CODIGO, RUTA FROM INFORMESIMPRESION")
                           + (r.Empresa != 0 ? QStringLiteral(" WHERE EMPRESA = :E") : QString())
                           + QStringLiteral(" ORDER BY EMPRESA, CODIGO"));
        if (r.Empresa != 0)
            q.bind(QStringLiteral("E"), r.Empresa);
        q.execute();
        const QString carpeta = ConSeparadorFinal(r.InfRuta);
        while (q.next()) {
            const QString ruta = q.field(QStringLiteral("RUTA")).asString();
            const QString fichero = NombreFicheroDe(ruta);
            // A row without a file name has no template to point at.
            if (fichero.isEmpty())
                continue;
            // Without InfRutaSustituir, "orden.fr3" goes on and "/opt/informes/listado.vlr" keeps
            // its path.
            if (!r.InfRutaSustituir && !CarpetaDe(ruta).isEmpty())
                continue;
            const QString nueva = carpeta + fichero;
            // Paths that are already right are neither written nor counted, so a second run with
            // the same folders gives Informes = 0, while Empresas still counts the updated rows.
            if (nueva != ruta)
                cambios.append({q.field(QStringLiteral("EMPRESA")).asInt(), q.field(QStringLiteral("CODIGO")).asInt(), nueva});
        }
    }
    {
        // Both columns are needed to find a template, as companies reuse the same CODIGO. The one
        // query is bound again for each change.
        db::Query q(t, QStringLiteral("UPDATE INFORMESIMPRESION SET RUTA = :R WHERE EMPRESA = :E AND CODIGO = :C"));
        for (const Informe& i : cambios) {
            q.bind(QStringLiteral("R"), i.ruta).bind(QStringLiteral("E"), i.empresa).bind(QStringLiteral("C"), i.codigo);
            q.execute();
        }
    }
    // An exception on the way here skips the commit, which also undoes the company folders already
    // written.
    t.commit();
    out.Informes = int(cambios.size());
    return out;
}

QList<TEmpresaConfigurador> Empresas(db::Connection& conexion)
{
    QList<TEmpresaConfigurador> out;
    db::Transaction t(conexion);
    // CODIGO settles the order of companies that share an abbreviation.
    db::Query q(t, QStringLiteral("SELECT CODIGO, ABREVIATURA FROM EMPRESAS ORDER BY ABREVIATURA, CODIGO"));
    q.execute();
    while (q.next())
        out.append({q.field(QStringLiteral("CODIGO")).asInt(), q.field(QStringLiteral("ABREVIATURA")).asString()});
    return out;
}

void ConectaBaseDatos(db::Connection& conexion, const QString& carpetaPrograma)
{
    try {
        // A configuration that is already open is used as it is, and `carpetaPrograma` is then
        // ignored.
        if (!ConfiguracionAbierta())
            InicializaConfiguracion(carpetaPrograma);
        TConfiguracionBD cfg = LeeConfiguracionBD();
        // No server name means the embedded engine, which has to be prepared before the connection
        // opens.
        if (cfg.Server.isEmpty())
            db::prepareEmbeddedEngine();
        conexion.open(cfg.Parametros());
        cfg.OlvidaPassword();
    } catch (const std::exception& e) {
        // The same text covers a failure to read the configuration; the real cause follows it.
        throw EVelmora(QStringLiteral("Ha habido un problema accediendo al servidor.\r\nCompruebe las conexión a la red y reintente.\r\n\r\n")
                       + TextoExcepcion(e));
    }
}

QString TextoUso()
{
    return QStringLiteral("Esta aplicación soporta ninguno o 6 parámetros:\r\n\r\n"
                          "- Empresa: 0 para todas, o el código de la empresa\r\n"
                          "- DocRuta: Ruta a los ficheros del gestor documental\r\n"
                          "- BakRutaLocal: Ruta en el servidor donde generar ficheros de copia de seguridad\r\n"
                          "- BakRutaUNC: Ruta compartida al servidor que corresponde con BakRutaLocal\r\n"
                          "- InfRuta: Ruta a los ficheros de informes RAV o FR3\r\n"
                          "- InfRutaSustituir: 1 para sustituir las rutas existentes en informes");
}

int EjecutaParametros(const QStringList& p, const std::function<db::Connection&()>& conecta, QString& salida,
                      QString& error)
{
    // An empty list gets the usage text too, so a run without parameters has to be told apart
    // before this call.
    if (p.size() != 6) {
        salida = TextoUso();
        return 2;
    }
    try {
        TRutasConfigurador r;
        // Read before conecta() is called, so a bad company code fails without opening the
        // database.
        r.Empresa = entero(p[0]);
        r.DocRuta = p[1];
        r.BakRutaLocal = p[2];
        r.BakRutaUNC = p[3];
        r.InfRuta = p[4];
        // Only the exact text "1" replaces existing folders; "0", "true" or " 1" all mean false.
        r.InfRutaSustituir = p[5] == QLatin1String("1");
        // conecta() runs inside the try, so a failed connection also ends as exit code 1 with its
        // text in `error`.
        Configura(conecta(), r);
        return 0;
    } catch (const std::exception& e) {
        error = QStringLiteral("Ha ocurrido un error configurando Velmora:\r\n") + TextoExcepcion(e);
        return 1;
    }
}

} // namespace setup
