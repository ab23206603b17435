/*
 * Stores files as documents of a record, each being a DOCUMENTOS row plus a file whose path is
 * computed from that row. New content first goes to a hidden file beside its destination; the row
 * and a journal entry in DOCUMENTOSPASOS are then written in the caller's transaction. Once that
 * transaction commits, a callback moves or deletes the file and drops the entry, while a rollback
 * discards the hidden file. TerminaPasosDocumentos repeats entries left behind and sweeps
 * abandoned hidden files. The listing classes read the same rows and build the same paths to
 * collect attachments.
 */
#include "output/Documentos.h"

#include <algorithm>
#include <numeric>

#include "base/Excepciones.h"
#include "db/Connection.h"
#include "db/Query.h"
#include "db/Transaction.h"
#include "output/VelJPGToPDF.h"

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRandomGenerator>
#include <QSet>

#include <filesystem>
#include <system_error>
#include <unistd.h>
#include "base/Reloj.h"

namespace {

const QString kBarra = QStringLiteral("/");

QString conBarra(const QString& carpeta)
{
    // An empty folder stays empty: adding the slash would turn "not configured" into the root of
    // the file system.
    if (carpeta.isEmpty() || carpeta.endsWith(QLatin1Char('/')))
        return carpeta;
    return carpeta + kBarra;
}

// Tables whose legacy codes are a year followed by a number.
bool tablaLegadaAnual(const QString& tabla)
{
    static const QSet<QString> tablas = {
        QStringLiteral("viajes"), QStringLiteral("facturas"), QStringLiteral("facturasajenas"),
        QStringLiteral("albaranes"), QStringLiteral("albentrada"), QStringLiteral("grupajes"),
        QStringLiteral("presupuestos"), QStringLiteral("viajesincidencias")};
    return tablas.contains(tabla.toLower());
}

// "*" lists every value of a key part; anything else, the empty text included, must match.
bool comodin(const QString& parte)
{
    return parte == QLatin1String("*");
}

QString texto(const QString& s)
{
    // Key parts reach the database as empty text even when the caller passes a null string,
    // matching the '' that condicionClave compares with.
    return s.isNull() ? QStringLiteral("") : s;
}

// "AND ..." conditions of the four key parts, bound as :PK1..:PK4.
QString condicionClave(const QString ids[4])
{
    // Placeholders keep the position of their key part: {"1", "*", "A", ""} gives conditions on
    // ORIGENID1, ORIGENID3 and ORIGENID4 with PK1, PK3 and PK4. COALESCE lets a null column match
    // an empty part.
    QString sql;
    for (int i = 0; i < 4; ++i)
        if (!comodin(ids[i]))
            sql += QStringLiteral(" AND COALESCE(ORIGENID%1, '') = :PK%1").arg(i + 1);
    return sql;
}

void bindClave(db::Query& q, const QString ids[4])
{
    // Must skip exactly the parts condicionClave skips, or it would bind a parameter the statement
    // does not have.
    for (int i = 0; i < 4; ++i)
        if (!comodin(ids[i]))
            q.bind(QStringLiteral("PK%1").arg(i + 1), texto(ids[i]));
}

// Each flag narrows the result further, so two flags together ask for documents marked for both; a
// filter with nothing set adds no condition. IdsTipo accepts a document having at least one of the
// listed categories. The text uses the alias D, so it fits only statements built on kSelect.
QString condicionFiltro(const TFiltroDocumentos& f)
{
    QString sql;
    if (f.Transportista)
        sql += QStringLiteral(" AND ADJUNTARATRANSPORTISTA = 1");
    if (f.Conductor)
        sql += QStringLiteral(" AND ADJUNTARACONDUCTOR = 1");
    if (f.Factura)
        sql += QStringLiteral(" AND ADJUNTARAFACTURA = 1");
    if (f.Cliente)
        sql += QStringLiteral(" AND ADJUNTARACLIENTE = 1");
    if (!f.IdsTipo.trimmed().isEmpty())
        sql += QStringLiteral(" AND EXISTS (SELECT 1 FROM DOCUMENTOTIPODOCUMENTO DT WHERE DT.EMPRESA = D.EMPRESA"
                              " AND DT.CODIGODOCUMENTO = D.CODIGO AND DT.CODIGOTIPODOCUMENTO IN"
                              " (SELECT CAST(RESULT AS INTEGER) FROM SPLITSTRING(:IDSTIPO)))");
    return sql;
}

// Reads every column by name, so a column added or removed here needs the same change in kSelect.
// The four flags are true only for the value 1.
TDocumento leeFila(db::Query& q)
{
    TDocumento d;
    d.Empresa = q.field(QStringLiteral("EMPRESA")).asInt();
    d.Codigo = q.field(QStringLiteral("CODIGO")).asInt();
    d.OrigenTabla = q.field(QStringLiteral("ORIGENTABLA")).asString();
    for (int i = 0; i < 4; ++i)
        d.OrigenID[i] = q.field(QStringLiteral("ORIGENID%1").arg(i + 1)).asString();
    d.Orden = q.field(QStringLiteral("ORDEN")).asInt();
    d.Extension = q.field(QStringLiteral("EXTENSION")).asString();
    d.NombreOriginal = q.field(QStringLiteral("NOMBREORIGINAL")).asString();
    d.IdsTipoDocumento = q.field(QStringLiteral("IDSTIPODOCUMENTO")).asString();
    d.Descripcion = q.field(QStringLiteral("DESCRIPCION")).asString();
    d.AdjuntarAFactura = q.field(QStringLiteral("ADJUNTARAFACTURA")).asInt() == 1;
    d.AdjuntarATransportista = q.field(QStringLiteral("ADJUNTARATRANSPORTISTA")).asInt() == 1;
    d.AdjuntarACliente = q.field(QStringLiteral("ADJUNTARACLIENTE")).asInt() == 1;
    d.AdjuntarAConductor = q.field(QStringLiteral("ADJUNTARACONDUCTOR")).asInt() == 1;
    d.CodigoOld = q.field(QStringLiteral("CODIGOOLD")).asString();
    d.LineaOld = q.field(QStringLiteral("LINEAOLD")).asInt();
    return d;
}

// Ends right after the alias so that callers can append their own WHERE; condicionFiltro relies on
// the name D.
const QString kSelect = QStringLiteral(
    "SELECT D.EMPRESA, D.CODIGO, D.ORIGENTABLA, D.ORIGENID1, D.ORIGENID2, D.ORIGENID3, D.ORIGENID4, D.ORDEN,"
    " D.EXTENSION, D.NOMBREORIGINAL, D.IDSTIPODOCUMENTO, D.DESCRIPCION, D.ADJUNTARAFACTURA,"
    " D.ADJUNTARATRANSPORTISTA, D.ADJUNTARACLIENTE, D.ADJUNTARACONDUCTOR, D.CODIGOOLD, D.LINEAOLD"
    " FROM DOCUMENTOS D");

QList<TDocumento> consulta(db::Transaction& t, int empresa, const QString& tabla, const QString ids[4],
                           const TFiltroDocumentos& filtro)
{
    // ORDEN gives the order within the record, and CODIGO settles equal values so the list comes
    // out the same each time.
    db::Query q(t, kSelect + QStringLiteral(" WHERE D.EMPRESA = :EMPRESA AND D.ORIGENTABLA = :TABLA")
                       + condicionClave(ids) + condicionFiltro(filtro)
                       + QStringLiteral(" ORDER BY D.ORDEN, D.CODIGO"));
    q.bind(QStringLiteral("EMPRESA"), empresa).bind(QStringLiteral("TABLA"), tabla);
    bindClave(q, ids);
    // The parameter exists only when condicionFiltro added the category condition; asking the
    // query avoids repeating that test here.
    if (q.hasParameter(QStringLiteral("IDSTIPO")))
        q.bind(QStringLiteral("IDSTIPO"), filtro.IdsTipo);
    q.execute();
    QList<TDocumento> out;
    while (q.next())
        out.append(leeFila(q));
    return out;
}

void aseguraCarpeta(const QString& carpeta)
{
    if (carpeta.isEmpty())
        throw EVelmora(QStringLiteral("No hay carpeta de documentos para este tipo de registro."));
    // mkpath also succeeds when the folder is already there, so this can be called before each
    // write.
    if (!QDir().mkpath(carpeta))
        throw EVelmora(QStringLiteral("No se ha podido crear la carpeta ") + carpeta + QStringLiteral("."));
}

// Places a file: rename within a folder, copy and remove across volumes.
void mueve(const QString& de, const QString& a)
{
    // Errors are not reported from here; hazPaso looks at the disk afterwards to learn the
    // outcome. The source is removed only after a complete copy, so a failed move leaves it in
    // place.
    std::error_code ec;
    const std::filesystem::path origen(de.toStdString()), destino(a.toStdString());
    std::filesystem::rename(origen, destino, ec);
    if (!ec)
        return;
    std::filesystem::copy_file(origen, destino, std::filesystem::copy_options::overwrite_existing, ec);
    if (!ec)
        std::filesystem::remove(origen, ec);
}

}

// ---- folders and names ----

bool TablaDocumentosAnual(const QString& origenTabla)
{
    // These tables get a folder per year, which is a different question from the legacy code
    // format in tablaLegadaAnual: presupuestos is only in that list, and the two logistica tables
    // are only in this one.
    static const QSet<QString> tablas = {
        QStringLiteral("viajes"), QStringLiteral("viajesincidencias"), QStringLiteral("grupajes"),
        QStringLiteral("facturas"), QStringLiteral("facturasajenas"), QStringLiteral("albaranes"),
        QStringLiteral("albentrada"), QStringLiteral("logisticaalbentrada"), QStringLiteral("logisticaalbsalida")};
    return tablas.contains(origenTabla.toLower());
}

// Gives the folder with a trailing slash: "/docs" with viajes and "2024" gives "/docs/2024/",
// while a table without yearly folders gives "/docs/" and ignores the year. An empty root gives an
// empty result, which callers take as no folder configured.
QString CarpetaRegistroDocumentos(const QString& rutaDocumentos, const QString& origenTabla, const QString& ano)
{
    if (rutaDocumentos.isEmpty())
        return {};
    QString carpeta = conBarra(rutaDocumentos);
    if (TablaDocumentosAnual(origenTabla)) {
        // The year is a folder name: nothing else may come through it.
        const QString a = ano.trimmed();
        // An empty year is refused as well, since the file would otherwise land in the root,
        // outside any year. Refusing a leading dot also covers "..".
        if (a.isEmpty() || a.contains(QLatin1Char('/')) || a.contains(QLatin1Char('\\')) || a.startsWith(QLatin1Char('.')))
            throw EVelmora(QStringLiteral("El año del registro no es válido para guardar documentos: ") + ano);
        carpeta += a + kBarra;
    }
    return carpeta;
}

QString CarpetaDocumentos(const TRutasDocumentos& rutas, const QString& origenTabla, const QString& ano)
{
    return CarpetaRegistroDocumentos(rutas.Carpeta(origenTabla), origenTabla, ano);
}

namespace {

// The stored extension as a plain suffix: the text after its last dot, letters, digits, "_" and
// "-" only ("/../../e.t" gives ".t"), so that no extension names another folder.
QString extensionSegura(const QString& extension)
{
    QString limpia;
    // Without a dot lastIndexOf returns -1 and the whole text is kept, so "pdf" and ".pdf" both
    // give ".pdf", and ".tar.gz" gives ".gz".
    for (const QChar c : extension.mid(extension.lastIndexOf(QLatin1Char('.')) + 1))
        if (c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('-')) limpia += c;
    return limpia.isEmpty() ? QString() : QLatin1Char('.') + limpia.left(16);
}

// The extension as the record keeps it: the safe suffix (which the stored file's name carries
// too), refused in words when it does not fit the record (DOCUMENTOS.EXTENSION, 10 characters).
QString extensionRegistro(const QString& extension)
{
    const QString segura = extensionSegura(extension);
    // The size includes the dot, so ".abcdefghi" with its 10 characters still fits. Refusing is
    // preferred to cutting, because the file name is built again from the stored extension.
    if (segura.size() > 10)
        throw EVelmora(QStringLiteral("La extensión «%1» del documento es demasiado larga: se admiten hasta 9 letras o cifras tras el punto.")
                           .arg(segura));
    return segura;
}

} // namespace

QString NombreFicheroDocumento(const QString& origenTabla, int codigo, const QString& codigoOld, int lineaOld,
                               const QString& extensionPedida)
{
    const QString extension = extensionSegura(extensionPedida);
    if (codigoOld.isEmpty())
        return QStringLiteral("F") + QString::number(codigo) + extension;
    QString base;
    bool entero = false;
    const qlonglong n = codigoOld.toLongLong(&entero);
    if (!entero)
        base = codigoOld;
    else if (tablaLegadaAnual(origenTabla))
        base = codigoOld.left(4) + QStringLiteral("%1").arg(codigoOld.mid(4).toLongLong(), 6, 10, QLatin1Char('0'));
    else
        base = QStringLiteral("%1").arg(n, 6, 10, QLatin1Char('0'));
    // A legacy base never names another folder.
    base.replace(QLatin1Char('/'), QLatin1Char('_'));
    base.replace(QLatin1Char('\\'), QLatin1Char('_'));
    // Keeps a legacy name from being hidden or starting with "..".
    if (base.startsWith(QLatin1Char('.'))) base[0] = QLatin1Char('_');
    return base + QStringLiteral("%1").arg(lineaOld, 3, 10, QLatin1Char('0')) + extension;
}

QList<int> TDocumento::Categorias() const
{
    // Reads the semicolon list in order, dropping repeats and entries that are not numbers:
    // "3;5;x;3" gives 3 and 5. escribeCategorias therefore inserts one row per category.
    QList<int> out;
    for (const QString& p : IdsTipoDocumento.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        bool ok = false;
        const int c = p.trimmed().toInt(&ok);
        if (ok && !out.contains(c))
            out.append(c);
    }
    return out;
}

// ---- one record's documents ----

TAlmacenDocumentos::TAlmacenDocumentos(db::Transaction& transaccion, QString rutaDocumentos)
    : t_(&transaccion), ruta_(std::move(rutaDocumentos))
{
}

QList<TDocumento> TAlmacenDocumentos::Lista(const TClaveDocumentos& clave, const TFiltroDocumentos& filtro) const
{
    // A "*" in the key widens the list to several records; an empty part matches only rows where
    // that part is empty.
    return consulta(*t_, clave.Empresa, clave.OrigenTabla, clave.OrigenID, filtro);
}

std::optional<TDocumento> TAlmacenDocumentos::Lee(int empresa, int codigo) const
{
    db::Query q(*t_, kSelect + QStringLiteral(" WHERE D.EMPRESA = :EMPRESA AND D.CODIGO = :CODIGO"));
    q.bind(QStringLiteral("EMPRESA"), empresa).bind(QStringLiteral("CODIGO"), codigo);
    q.execute();
    if (!q.next())
        return std::nullopt;
    return leeFila(q);
}

QString TAlmacenDocumentos::Carpeta(const TClaveDocumentos& clave) const
{
    // The second key part is the year for tables with yearly folders and is ignored for the
    // others.
    return CarpetaRegistroDocumentos(ruta_, clave.OrigenTabla, clave.OrigenID[1]);
}

// The path is worked out from the row's current fields and is stored nowhere, so code that changes
// the key, the extension or the legacy code must take the old path first. ruta_ has to be the root
// folder of the document's own table.
QString TAlmacenDocumentos::RutaFichero(const TDocumento& d) const
{
    return CarpetaRegistroDocumentos(ruta_, d.OrigenTabla, d.OrigenID[1]) + d.NombreFichero();
}

int TAlmacenDocumentos::UltimoOrden(const TClaveDocumentos& clave) const
{
    // Reads in the caller's transaction, so documents added earlier in it already count and
    // several added in a row get consecutive positions.
    db::Query q(*t_, QStringLiteral("SELECT MAX(ORDEN) AS ULTIMOORDEN FROM DOCUMENTOS WHERE EMPRESA = :EMPRESA"
                                    " AND ORIGENTABLA = :TABLA")
                         + condicionClave(clave.OrigenID));
    q.bind(QStringLiteral("EMPRESA"), clave.Empresa).bind(QStringLiteral("TABLA"), clave.OrigenTabla);
    bindClave(q, clave.OrigenID);
    q.execute();
    return q.next() ? q.field(QStringLiteral("ULTIMOORDEN")).asInt() : 0;
}

// Fills in a document in memory and writes nothing; the caller inserts it once its file is ready.
// The extension is checked first, so a refused one does not use up a number.
TDocumento TAlmacenDocumentos::nuevo(const TClaveDocumentos& clave, const QString& nombre, const QString& extension)
{
    const QString guardada = extensionRegistro(extension);
    TDocumento d;
    d.Empresa = clave.Empresa;
    d.OrigenTabla = clave.OrigenTabla;
    for (int i = 0; i < 4; ++i)
        d.OrigenID[i] = texto(clave.OrigenID[i]);
    // Firebird generators work outside transactions: two sessions do not receive the same number,
    // and a rollback leaves a gap. The number is needed now because the file name depends on it.
    d.Codigo = int(db::nextGeneratorValue(*t_, QStringLiteral("GEN_DOCUMENTOS_ID")));
    d.Orden = UltimoOrden(clave) + 1;
    d.Extension = guardada;
    d.NombreOriginal = nombre;
    return d;
}

// CODIGOOLD and LINEAOLD are left out, as they belong to legacy documents; a new document is named
// by its own number. Empty categories and descriptions are stored as null.
void TAlmacenDocumentos::inserta(const TDocumento& d)
{
    db::Query q(*t_, QStringLiteral(
                         "INSERT INTO DOCUMENTOS (EMPRESA, CODIGO, ORIGENTABLA, ORIGENID1, ORIGENID2, ORIGENID3,"
                         " ORIGENID4, ORDEN, EXTENSION, NOMBREORIGINAL, IDSTIPODOCUMENTO, DESCRIPCION,"
                         " ADJUNTARAFACTURA, ADJUNTARATRANSPORTISTA, ADJUNTARACLIENTE, ADJUNTARACONDUCTOR)"
                         " VALUES (:EMPRESA, :CODIGO, :TABLA, :ID1, :ID2, :ID3, :ID4, :ORDEN, :EXTENSION, :NOMBRE,"
                         " :IDS, :DESCRIPCION, :AF, :AT, :AC, :ACO)"));
    q.bind(QStringLiteral("EMPRESA"), d.Empresa).bind(QStringLiteral("CODIGO"), d.Codigo);
    q.bind(QStringLiteral("TABLA"), d.OrigenTabla);
    for (int i = 0; i < 4; ++i)
        q.bind(QStringLiteral("ID%1").arg(i + 1), texto(d.OrigenID[i]));
    q.bind(QStringLiteral("ORDEN"), d.Orden).bind(QStringLiteral("EXTENSION"), d.Extension);
    q.bind(QStringLiteral("NOMBRE"), d.NombreOriginal);
    if (d.IdsTipoDocumento.isEmpty())
        q.bind(QStringLiteral("IDS"), db::Null{});
    else
        q.bind(QStringLiteral("IDS"), d.IdsTipoDocumento);
    if (d.Descripcion.isEmpty())
        q.bind(QStringLiteral("DESCRIPCION"), db::Null{});
    else
        q.bind(QStringLiteral("DESCRIPCION"), d.Descripcion);
    q.bind(QStringLiteral("AF"), d.AdjuntarAFactura ? 1 : 0).bind(QStringLiteral("AT"), d.AdjuntarATransportista ? 1 : 0);
    q.bind(QStringLiteral("AC"), d.AdjuntarACliente ? 1 : 0).bind(QStringLiteral("ACO"), d.AdjuntarAConductor ? 1 : 0);
    q.execute();
    escribeCategorias(d);
}

// DOCUMENTOTIPODOCUMENTO repeats the IDSTIPODOCUMENTO list as rows, which is what the category
// filter searches. Both must change together, so the rows are deleted and written again whenever a
// document is inserted or saved.
void TAlmacenDocumentos::escribeCategorias(const TDocumento& d)
{
    {
        db::Query del(*t_, QStringLiteral("DELETE FROM DOCUMENTOTIPODOCUMENTO WHERE EMPRESA = :EMPRESA"
                                          " AND CODIGODOCUMENTO = :CODIGO"));
        del.bind(QStringLiteral("EMPRESA"), d.Empresa).bind(QStringLiteral("CODIGO"), d.Codigo);
        del.execute();
    }
    const QList<int> categorias = d.Categorias();
    // The old rows are gone by now, so a document without categories ends with none.
    if (categorias.isEmpty())
        return;
    db::Query ins(*t_, QStringLiteral("INSERT INTO DOCUMENTOTIPODOCUMENTO (EMPRESA, CODIGODOCUMENTO,"
                                      " CODIGOTIPODOCUMENTO) VALUES (:EMPRESA, :CODIGO, :TIPO)"));
    for (int c : categorias) {
        ins.bind(QStringLiteral("EMPRESA"), d.Empresa).bind(QStringLiteral("CODIGO"), d.Codigo);
        ins.bind(QStringLiteral("TIPO"), c);
        ins.execute();
    }
}

namespace {
// Files written for rows not yet committed, by their stored path (user-interface thread only).
QHash<QString, QString>& pendientes()
{
    static QHash<QString, QString> p;
    return p;
}
}

// Until the transaction ends, the final path holds either nothing or the previous content. Code in
// this program that reads a document it has just added or replaced gets the hidden file through
// here; any other path comes back unchanged.
QString RutaLecturaDocumento(const QString& ruta)
{
    const QString t = pendientes().value(ruta);
    return !t.isEmpty() && QFileInfo::exists(t) ? t : ruta;
}

namespace {

// This marker is written by abreTemporal and recognised by conexionDelPendiente and the sweep.
// Changing it would leave hidden files already on disk unrecognised.
const QString kPendiente = QStringLiteral(".pendiente-");

// The attachment of the connection: a file it writes carries it, so that once the connection is
// gone the file is known to be nobody's.
qint64 conexionActual(db::Transaction& t)
{
    // In Firebird CURRENT_CONNECTION is the same number as MON$ATTACHMENT_ID, which the sweep
    // later compares it with. RDB$DATABASE has a single row, so the query gives one value.
    db::Query q(t, QStringLiteral("SELECT CURRENT_CONNECTION FROM RDB$DATABASE"));
    q.execute();
    return q.next() ? q.field(0).asInt64() : 0;
}

// The connection named in a hidden file's name, 0 for any other file.
qint64 conexionDelPendiente(const QString& nombre)
{
    // For ".F57.pdf.pendiente-812-3k9z" the marker is found at position 8, the rest is "812-3k9z"
    // and the result is 812. The last marker is used because the document's own name might contain
    // the same text.
    const int i = nombre.lastIndexOf(kPendiente);
    if (!nombre.startsWith(QLatin1Char('.')) || i < 1) return 0;
    const QString resto = nombre.mid(i + kPendiente.size());
    const int guion = resto.indexOf(QLatin1Char('-'));
    // Without a number before the hyphen or a random part after it, the name was not made by
    // abreTemporal, so the file is left alone.
    if (guion < 1 || guion == resto.size() - 1) return 0;
    bool ok = false;
    const qint64 id = resto.left(guion).toLongLong(&ok);
    return ok && id > 0 ? id : 0;
}

// Removes the hidden files left by connections no longer attached that no journaled step names:
// their rows were never committed (the program stopped before). Returns the files removed.
int borraPendientesHuerfanos(db::Connection& conexion, const TRutasDocumentos& rutas)
{
    // A folder missing from this list is swept only if it lies inside another one that is listed.
    const QString carpetas[] = {
        rutas.RutaImagenes, rutas.RutaDocumentosViajes, rutas.RutaDocumentosGrupajes, rutas.RutaDocumentosClientes,
        rutas.RutaDocumentosAlbaranes, rutas.RutaDocumentosLogisticaEntrada, rutas.RutaDocumentosLogisticaSalida,
        rutas.RutaDocumentosTransportistas, rutas.RutaDocumentosProveedores, rutas.RutaDocumentosVehiculos,
        rutas.RutaDocumentosConductores, rutas.RutaDocumentosAlbEntrada, rutas.RutaDocumentosFacRecibidas,
        rutas.RutaDocumentosFacturas, rutas.RutaDocumentosBancos, rutas.RutaDocumentosEmpresa, rutas.RutaDocumentosLogistica};
    // Each tree once: a kind's folder is usually inside the company's.
    QStringList raices;
    // The trailing slash makes the prefix test below compare whole folder names: "/docs/" contains
    // "/docs/viajes/" but not "/docs2/".
    for (const QString& carpeta : carpetas)
        if (!carpeta.isEmpty() && QFileInfo(carpeta).isDir()) raices << QDir::cleanPath(QFileInfo(carpeta).absoluteFilePath()) + kBarra;
    // Sorting puts a folder just before everything inside it, so comparing with the last one kept
    // is enough: "/docs/", "/docs/viajes/", "/img/" leaves "/docs/" and "/img/".
    std::sort(raices.begin(), raices.end());
    QStringList recorridas;
    for (const QString& r : raices)
        if (recorridas.isEmpty() || !r.startsWith(recorridas.last())) recorridas << r;
    QHash<QString, qint64> ficheros;
    for (const QString& carpeta : recorridas) {
        // QDir::Hidden is needed because the names begin with a dot. The pattern is only a first
        // sieve; conexionDelPendiente decides whether the name really has the expected form.
        QDirIterator it(carpeta, {QStringLiteral(".*") + kPendiente + QLatin1Char('*')}, QDir::Files | QDir::Hidden,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QFileInfo f(it.next());
            if (const qint64 id = conexionDelPendiente(f.fileName())) ficheros.insert(QDir::cleanPath(f.absoluteFilePath()), id);
        }
    }
    if (ficheros.isEmpty()) return 0;
    // Read after the listing: a connection that wrote a listed file and is still attached shows.
    QSet<qint64> vivas;
    {
        // Firebird keeps the monitoring tables fixed within a transaction once they are read, so
        // the list needs a transaction started after the folders were walked.
        db::Transaction t(conexion, db::TransactionOptions{db::Isolation::ReadCommitted, true});
        db::Query q(t, QStringLiteral("SELECT MON$ATTACHMENT_ID FROM MON$ATTACHMENTS"));
        q.execute();
        while (q.next()) vivas.insert(q.field(0).asInt64());
        t.commit();
    }
    // And after that: a step committed by a connection gone by then is in the journal.
    QSet<QString> enDiario;
    {
        db::Transaction t(conexion, db::TransactionOptions{db::Isolation::ReadCommitted, true});
        db::Query q(t, QStringLiteral("SELECT DE, A FROM DOCUMENTOSPASOS"));
        q.execute();
        // Both columns count, and the paths are cleaned in the same way as the keys of `ficheros`,
        // since the comparison below is on exact text.
        while (q.next())
            for (int i = 0; i < 2; ++i)
                if (!q.field(i).isNull()) enDiario.insert(QDir::cleanPath(QFileInfo(q.field(i).asString()).absoluteFilePath()));
        t.commit();
    }
    int borrados = 0;
    for (auto it = ficheros.cbegin(); it != ficheros.cend(); ++it) {
        // A file is kept if either condition holds. This connection is in the list too, so files
        // it is still working with are not touched.
        if (vivas.contains(it.value()) || enDiario.contains(it.key())) continue;
        if (QFile::remove(it.key())) ++borrados;
        else qWarning().noquote() << QStringLiteral("No se ha podido eliminar el fichero de documento abandonado %1.").arg(it.key());
    }
    return borrados;
}

// Does one journaled file step; true when it is done (or there is nothing left to do).
bool hazPaso(char accion, const QString& de, const QString& a)
{
    // Can be repeated without harm: deleting a file that is already gone counts as done. Actions
    // other than 'B' are handled as moves.
    if (accion == 'B') {
        if (QFileInfo::exists(de)) QFile::remove(de);
        return !QFileInfo::exists(de);
    }
    if (QFileInfo::exists(de)) {
        aseguraCarpeta(QFileInfo(a).absolutePath());
        mueve(de, a);
        // Judged by what is on disk. If the file was copied but its source could not be removed,
        // the answer is false and the step stays in the journal to be tried again.
        return !QFileInfo::exists(de) && QFileInfo::exists(a);
    }
    return true; // moved already, or its file is gone: nothing to finish
}

void borraPaso(db::Connection& c, qint64 id)
{
    // Needs a transaction of its own, because the one that wrote the entry has already ended when
    // the step is carried out.
    db::Transaction t(c);
    db::Query q(t, QStringLiteral("DELETE FROM DOCUMENTOSPASOS WHERE ID = :ID"));
    q.bind(QStringLiteral("ID"), id).execute();
    t.commit();
}

void avisaPaso(char accion, const QString& de, const QString& a)
{
    qWarning().noquote() << (accion == 'B' ? QStringLiteral("No se ha podido eliminar el fichero de documento %1; se reintentará al abrir la empresa.").arg(de)
                                           : QStringLiteral("No se ha podido mover el fichero de documento %1 a %2; se reintentará al abrir la empresa.").arg(de, a));
}

} // namespace

// Holds one callback for the whole program, empty until assigned. trasConfirmar calls it with
// "confirmado" after the commit, before touching the file, and with "hecho" when the file step is
// done but its journal entry still exists.
std::function<void(const char*)>& PasoAlmacenDocumentos()
{
    static std::function<void(const char*)> f;
    return f;
}

// Puts off a file operation until the caller's transaction commits. The journal entry is written
// in that same transaction, so it exists exactly when the document change does; if the program
// stops between the commit and the file step, TerminaPasosDocumentos finds the entry and finishes
// the work. `temporal` says that `de` is a hidden file to discard on rollback; for a document
// already in place it must be false, or a rollback would delete it.
void TAlmacenDocumentos::trasConfirmar(char accion, const QString& de, const QString& a, bool temporal)
{
    const qint64 id = db::nextGeneratorValue(*t_, QStringLiteral("GEN_DOCUMENTOSPASOS"));
    db::Query q(*t_, QStringLiteral("INSERT INTO DOCUMENTOSPASOS (ID, ACCION, DE, A) VALUES (:ID, :ACCION, :DE, :A)"));
    q.bind(QStringLiteral("ID"), id).bind(QStringLiteral("ACCION"), QString(QLatin1Char(accion))).bind(QStringLiteral("DE"), de);
    q.bind(QStringLiteral("A"), a.isEmpty() ? db::Value(db::Null{}) : db::Value(a)).execute();
    // The callback runs when the transaction is ending, so it takes the connection now and uses
    // neither t_ nor this object. The store may be gone by then, but the connection must still
    // exist.
    db::Connection* conexion = &t_->connection();
    t_->onEnd([=](bool confirmada) {
        // The rollback has removed the journal entry as well, so only the hidden file is left to
        // clean up.
        if (!confirmada) {
            if (temporal) QFile::remove(de);
            return;
        }
        if (PasoAlmacenDocumentos()) PasoAlmacenDocumentos()("confirmado");
        // The document change is committed and cannot be undone, so a failed step is only logged
        // and its entry stays for the next attempt.
        if (!hazPaso(accion, de, a)) {
            avisaPaso(accion, de, a);
            return;
        }
        if (PasoAlmacenDocumentos()) PasoAlmacenDocumentos()("hecho");
        try {
            borraPaso(*conexion, id);
        } catch (const std::exception& e) {
            // Done already: the next start finds nothing to do and drops the row.
            qWarning().noquote() << TextoExcepcion(e);
        }
    });
}

int TerminaPasosDocumentos(db::Connection& conexion, const TRutasDocumentos& rutas)
{
    struct Paso {
        qint64 id;
        char accion;
        QString de, a;
    };
    // The entries are read into memory and the transaction is closed first, because each finished
    // step deletes its entry in a separate transaction.
    QList<Paso> pasos;
    {
        db::Transaction t(conexion);
        // The order of ID matters: with "move X to Y" as 5 and "delete Y" as 6, running 6 first
        // would find nothing to delete and then leave Y behind.
        db::Query q(t, QStringLiteral("SELECT ID, ACCION, DE, A FROM DOCUMENTOSPASOS ORDER BY ID"));
        q.execute();
        while (q.next())
            pasos.append({q.field(0).asInt64(), q.field(1).asString().toLatin1().front(), q.field(2).asString(), q.field(3).asString()});
        t.commit();
    }
    int hechos = 0;
    for (const Paso& p : pasos) {
        if (!hazPaso(p.accion, p.de, p.a)) {
            avisaPaso(p.accion, p.de, p.a);
            // One step that fails does not hold up the rest; its entry remains and is not counted
            // in the result.
            continue;
        }
        borraPaso(conexion, p.id);
        ++hechos;
    }
    // Comes after the steps so that the files they move are already in place. Hidden files of
    // failed steps are still named in the journal and are kept.
    borraPendientesHuerfanos(conexion, rutas);
    return hechos;
}

void TAlmacenDocumentos::alConfirmar(const QString& temporal, const QString& destino)
{
    // From now until the transaction ends, RutaLecturaDocumento sends readers of the final path to
    // the hidden file.
    pendientes().insert(destino, temporal);
    t_->onEnd([temporal, destino](bool) {
        // The same destination can be prepared twice in one transaction. The entry then belongs to
        // the second hidden file, and the comparison keeps the first callback from removing it.
        if (pendientes().value(destino) == temporal)
            pendientes().remove(destino);
    });
    trasConfirmar('M', temporal, destino, true);
}

namespace {

// A new hidden file beside `destino`, opened for writing; never replaces anything. Its name is
// ".<name>.pendiente-<connection>-<random>".
QString abreTemporal(QFile& f, const QString& destino, qint64 conexion)
{
    // Being in the destination's own folder lets the final step be a plain rename on the same
    // volume.
    const QFileInfo info(destino);
    aseguraCarpeta(info.absolutePath());
    for (int intento = 0; intento < 100; ++intento) {
        const QString nombre = info.absolutePath() + QStringLiteral("/.") + info.fileName() + kPendiente
                               + QString::number(conexion) + QLatin1Char('-')
                               + QString::number(QRandomGenerator::global()->generate64(), 36);
        f.setFileName(nombre);
        // NewOnly makes the open fail if the name exists, and the loop then tries another random
        // one. A lasting problem, such as a folder without write permission, ends after 100
        // attempts with the last error in the message.
        if (f.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            return nombre;
    }
    throw EVelmora(QStringLiteral("No se ha podido crear el fichero ") + destino + QStringLiteral(": ") + f.errorString());
}

void terminaTemporal(QFile& f, const QString& temporal, const QString& destino)
{
    // flush empties Qt's buffer and fsync asks the system to put the data on disk, so the content
    // is stored before the row that refers to it can be committed.
    const bool ok = f.flush() && ::fsync(f.handle()) == 0;
    // Taken before close(), which can change the error text. The test below looks at the error
    // state again because closing can fail too.
    const QString error = f.errorString();
    f.close();
    if (!ok || f.error() != QFileDevice::NoError) {
        QFile::remove(temporal);
        throw EVelmora(QStringLiteral("No se ha podido crear el fichero ") + destino + QStringLiteral(": ") + error);
    }
}

}

// Writes the bytes to a hidden file and returns its path. Nothing is registered yet, so the caller
// must hand the path to conFichero, which either schedules the move or deletes the file.
QString TAlmacenDocumentos::preparaFichero(const QString& destino, const QByteArray& datos)
{
    QFile f;
    const QString temporal = abreTemporal(f, destino, conexionActual(*t_));
    // A short write, for example on a full disk, counts as a failure and the partial file is
    // removed.
    if (f.write(datos) != datos.size()) {
        const QString error = f.errorString();
        f.close();
        QFile::remove(temporal);
        throw EVelmora(QStringLiteral("No se ha podido crear el fichero ") + destino + QStringLiteral(": ") + error);
    }
    terminaTemporal(f, temporal, destino);
    return temporal;
}

QString TAlmacenDocumentos::preparaCopia(const QString& destino, const QString& origen)
{
    QFile in(origen);
    const QFileInfo info(origen);
    // The source is opened before the hidden file is created, so a missing or unreadable source
    // leaves nothing behind.
    if (!info.isFile() || !in.open(QIODevice::ReadOnly))
        throw EVelmora(QStringLiteral("No se ha podido copiar el fichero ") + origen + QStringLiteral("."));
    QFile f;
    const QString temporal = abreTemporal(f, destino, conexionActual(*t_));
    QByteArray bloque;
    while (!in.atEnd()) {
        // Blocks of 1 << 20 bytes, 1048576, keep memory use level however large the file is. The
        // source is only read and stays where it was.
        bloque = in.read(1 << 20);
        if (in.error() != QFileDevice::NoError || f.write(bloque) != bloque.size()) {
            f.close();
            QFile::remove(temporal);
            throw EVelmora(QStringLiteral("No se ha podido copiar el fichero ") + origen + QStringLiteral("."));
        }
    }
    terminaTemporal(f, temporal, destino);
    return temporal;
}

// Joins a prepared file to its database write: `escribe` runs first, and only if it succeeds is
// the move scheduled. On an exception the hidden file goes and the exception continues, leaving
// the rollback to the caller.
void TAlmacenDocumentos::conFichero(const QString& temporal, const QString& destino, const std::function<void()>& escribe)
{
    try {
        escribe();
    } catch (...) {
        // The row was not written: its file never was either.
        QFile::remove(temporal);
        throw;
    }
    alConfirmar(temporal, destino);
}

TDocumento TAlmacenDocumentos::AnadeFichero(const TClaveDocumentos& clave, const QString& origen,
                                            const QString& nombre, const QString& extension)
{
    TDocumento d = nuevo(clave, nombre, extension);
    const QString destino = RutaFichero(d);
    // The copy is an argument, so it is complete before conFichero starts; if it fails, no row is
    // inserted. The document appears at `destino` only after the caller commits.
    conFichero(preparaCopia(destino, origen), destino, [&] { inserta(d); });
    return d;
}

TDocumento TAlmacenDocumentos::AnadeContenido(const TClaveDocumentos& clave, const QByteArray& contenido,
                                              const QString& nombre, const QString& extension)
{
    TDocumento d = nuevo(clave, nombre, extension);
    const QString destino = RutaFichero(d);
    // Same order as in AnadeFichero: content on disk first, row second, final name after the
    // commit.
    conFichero(preparaFichero(destino, contenido), destino, [&] { inserta(d); });
    return d;
}

void TAlmacenDocumentos::SustituyeFichero(TDocumento& d, const QString& origen, const QString& nombre,
                                          const QString& extension)
{
    // Must be taken before `d` changes, since the extension is part of the file name.
    const QString anterior = RutaFichero(d);
    const QString guardada = extensionRegistro(extension);
    d.Extension = guardada;
    d.NombreOriginal = nombre;
    const QString destino = RutaFichero(d);
    conFichero(preparaCopia(destino, origen), destino, [&] {
        db::Query q(*t_, QStringLiteral("UPDATE DOCUMENTOS SET EXTENSION = :EXTENSION, NOMBREORIGINAL = :NOMBRE"
                                        " WHERE EMPRESA = :EMPRESA AND CODIGO = :CODIGO"));
        q.bind(QStringLiteral("EXTENSION"), guardada).bind(QStringLiteral("NOMBRE"), nombre);
        q.bind(QStringLiteral("EMPRESA"), d.Empresa).bind(QStringLiteral("CODIGO"), d.Codigo);
        q.execute();
        // Throwing here makes conFichero discard the new copy, so no file is left for a document
        // someone else has deleted.
        if (q.rowsAffected() == 0)
            throw EVelmora(QStringLiteral("El documento ya no existe: otro usuario lo ha eliminado."));
    });
    // With the same extension the move already replaces the old file. When "F57.jpg" gives way to
    // "F57.pdf" the old one needs its own step, entered after the move so that it is deleted once
    // the new file has been handled.
    if (anterior != destino) trasConfirmar('B', anterior, QString(), false);
}

TDocumento TAlmacenDocumentos::AnadePDF(const TClaveDocumentos& clave, const QStringList& ficheros,
                                        const QString& nombre, const QString& titulo, const TOpcionesPDF& pdf,
                                        bool adjuntarFactura)
{
    TDocumento d = nuevo(clave, nombre, QStringLiteral(".pdf"));
    d.AdjuntarAFactura = adjuntarFactura;
    TVelJPGToPDF merger;
    merger.FPathInput = ficheros;
    merger.FTitle = titulo;
    merger.FAuthor = pdf.Autor;
    merger.FOwnerPassword = pdf.ClavePropietario;
    merger.FOpenPassword = pdf.ClaveApertura;
    const QByteArray datos = merger.Genera();
    // The PDF is built in memory, so an empty result stops here before any file or row has been
    // written.
    if (datos.isEmpty())
        throw EVelmora(QStringLiteral("No hay ningún fichero que guardar como documento."));
    const QString destino = RutaFichero(d);
    conFichero(preparaFichero(destino, datos), destino, [&] { inserta(d); });
    return d;
}

// Updates the name, categories, description and flags, none of which takes part in the path, so no
// file has to move. The key, the position and the extension are not saved by this method.
void TAlmacenDocumentos::Guarda(const TDocumento& d)
{
    db::Query q(*t_, QStringLiteral(
                         "UPDATE DOCUMENTOS SET NOMBREORIGINAL = :NOMBRE, IDSTIPODOCUMENTO = :IDS,"
                         " DESCRIPCION = :DESCRIPCION, ADJUNTARAFACTURA = :AF, ADJUNTARATRANSPORTISTA = :AT,"
                         " ADJUNTARACLIENTE = :AC, ADJUNTARACONDUCTOR = :ACO"
                         " WHERE EMPRESA = :EMPRESA AND CODIGO = :CODIGO"));
    q.bind(QStringLiteral("NOMBRE"), d.NombreOriginal);
    if (d.IdsTipoDocumento.isEmpty())
        q.bind(QStringLiteral("IDS"), db::Null{});
    else
        q.bind(QStringLiteral("IDS"), d.IdsTipoDocumento);
    if (d.Descripcion.isEmpty())
        q.bind(QStringLiteral("DESCRIPCION"), db::Null{});
    else
        q.bind(QStringLiteral("DESCRIPCION"), d.Descripcion);
    q.bind(QStringLiteral("AF"), d.AdjuntarAFactura ? 1 : 0).bind(QStringLiteral("AT"), d.AdjuntarATransportista ? 1 : 0);
    q.bind(QStringLiteral("AC"), d.AdjuntarACliente ? 1 : 0).bind(QStringLiteral("ACO"), d.AdjuntarAConductor ? 1 : 0);
    q.bind(QStringLiteral("EMPRESA"), d.Empresa).bind(QStringLiteral("CODIGO"), d.Codigo);
    q.execute();
    // Checked before the categories are written, so that none are added for a document that no
    // longer exists.
    if (q.rowsAffected() == 0)
        throw EVelmora(QStringLiteral("El documento ya no existe: otro usuario lo ha eliminado."));
    escribeCategorias(d);
}

void TAlmacenDocumentos::Elimina(const TDocumento& d)
{
    // The file stays on disk until the commit, so a rollback gives back the document complete.
    const QString fichero = RutaFichero(d);
    {
        db::Query q(*t_, QStringLiteral("DELETE FROM DOCUMENTOTIPODOCUMENTO WHERE EMPRESA = :EMPRESA"
                                        " AND CODIGODOCUMENTO = :CODIGO"));
        q.bind(QStringLiteral("EMPRESA"), d.Empresa).bind(QStringLiteral("CODIGO"), d.Codigo);
        q.execute();
    }
    {
        db::Query q(*t_, QStringLiteral("DELETE FROM DOCUMENTOS WHERE EMPRESA = :EMPRESA AND CODIGO = :CODIGO"));
        q.bind(QStringLiteral("EMPRESA"), d.Empresa).bind(QStringLiteral("CODIGO"), d.Codigo);
        q.execute();
    }
    trasConfirmar('B', fichero, QString(), false);
    // Every remaining document of the record, whatever filter a window shows.
    TClaveDocumentos clave;
    clave.Empresa = d.Empresa;
    clave.OrigenTabla = d.OrigenTabla;
    for (int i = 0; i < 4; ++i)
        clave.OrigenID[i] = d.OrigenID[i];
    db::Query orden(*t_, QStringLiteral("UPDATE DOCUMENTOS SET ORDEN = :ORDEN WHERE EMPRESA = :EMPRESA AND CODIGO = :CODIGO"));
    int n = 0;
    for (const TDocumento& r : Lista(clave)) {
        ++n;
        // Closes the gap left by the deleted document: positions 1, 2, 4 become 1, 2, 3, and only
        // the last row is updated. Lista has returned its rows as a complete list, so updating
        // them inside the loop does not disturb it.
        if (r.Orden == n)
            continue;
        orden.bind(QStringLiteral("ORDEN"), n).bind(QStringLiteral("EMPRESA"), r.Empresa);
        orden.bind(QStringLiteral("CODIGO"), r.Codigo);
        orden.execute();
    }
}

void TAlmacenDocumentos::SustituyeContenido(const TDocumento& d, const QByteArray& contenido)
{
    const QString destino = RutaFichero(d);
    // The row needs no change, hence the empty function. Going through conFichero still matters:
    // the old content remains until the commit, when the move overwrites it, and a rollback keeps
    // it.
    conFichero(preparaFichero(destino, contenido), destino, [] {});
}

void TAlmacenDocumentos::CambiaCodigo(const TClaveDocumentos& clave, const QString nuevas[4])
{
    db::Query upd(*t_, QStringLiteral("UPDATE DOCUMENTOS SET ORIGENID1 = :ID1, ORIGENID2 = :ID2, ORIGENID3 = :ID3,"
                                      " ORIGENID4 = :ID4, CODIGOOLD = NULL, LINEAOLD = NULL"
                                      " WHERE EMPRESA = :EMPRESA AND CODIGO = :CODIGO"));
    // Each document is a copy, because the loop changes its fields to work out the new path while
    // `antes` still holds the old one.
    for (TDocumento d : Lista(clave)) {
        const QString antes = RutaFichero(d);
        for (int i = 0; i < 4; ++i) {
            d.OrigenID[i] = texto(nuevas[i]);
            upd.bind(QStringLiteral("ID%1").arg(i + 1), d.OrigenID[i]);
        }
        // A legacy code carries the old record's number in the file name. Clearing it, here and in
        // the row, gives the document a name based on its own number, which stays valid under the
        // new key.
        d.CodigoOld.clear();
        d.LineaOld = 0;
        upd.bind(QStringLiteral("EMPRESA"), d.Empresa).bind(QStringLiteral("CODIGO"), d.Codigo);
        upd.execute();
        const QString despues = RutaFichero(d);
        // Documents without a legacy code whose folder does not change need only the row update.
        if (antes == despues)
            continue;
        // The folder is created now, while a failure can still stop the change; after the commit
        // it could only be logged. The step is entered with `temporal` false because `antes` is
        // the real document and must survive a rollback.
        aseguraCarpeta(QFileInfo(despues).absolutePath());
        trasConfirmar('M', antes, despues, false);
    }
}

// ---- adding files as documents ----

TUtilDocumentos::TUtilDocumentos(db::Transaction& transaccion, const TRutasDocumentos& rutas, TOpcionesPDF pdf)
    : t_(&transaccion), rutas_(rutas), pdf_(std::move(pdf))
{
}

// The one place where the listing classes get a path from loose fields. OrigenId2 is the year for
// tables with yearly folders, and an empty result means the table has no folder.
QString TUtilDocumentos::CalculaRutaFichero(const TRutasDocumentos& rutas, const QString& OrigenTabla,
                                            const QString& OrigenId2, int Codigo, const QString& CodigoOld,
                                            int LineaOld, const QString& Extension)
{
    const QString carpeta = CarpetaDocumentos(rutas, OrigenTabla, OrigenId2);
    if (carpeta.isEmpty())
        return {};
    return carpeta + NombreFicheroDocumento(OrigenTabla, Codigo, CodigoOld, LineaOld, Extension);
}

// Works in one of three ways: all files merged into one PDF, one PDF per file, or plain copies;
// UnificarPDF has no effect without GuardarPDF. Everything happens in the caller's transaction, so
// if the third file fails the first two are undone only when the caller rolls back. When files are
// handled one by one, the result is the position of the last one, or -1 for an empty list.
int TUtilDocumentos::AnadirDocumentos(const QStringList& Ficheros, int Empresa, const QString& OrigenTabla,
                                      const QString& OrigenID1, const QString& OrigenID2, const QString& OrigenID3,
                                      const QString& OrigenID4, bool AdjuntarFactura, bool GuardarPDF,
                                      bool UnificarPDF)
{
    TClaveDocumentos clave;
    clave.Empresa = Empresa;
    clave.OrigenTabla = OrigenTabla;
    clave.OrigenID[0] = OrigenID1;
    clave.OrigenID[1] = OrigenID2;
    clave.OrigenID[2] = OrigenID3;
    clave.OrigenID[3] = OrigenID4;
    const QString carpeta = rutas_.Carpeta(OrigenTabla);
    if (carpeta.isEmpty())
        throw EVelmora(QStringLiteral("No hay carpeta de documentos para la tabla ") + OrigenTabla + QStringLiteral("."));
    TAlmacenDocumentos almacen(*t_, carpeta);
    const QString titulo = OrigenTabla == QLatin1String("viajes")
                               ? QStringLiteral("Documentos de transporte ") + OrigenID2 + QStringLiteral("-") + OrigenID3
                               : QStringLiteral("Documentos digitalizados");
    if (GuardarPDF && UnificarPDF) {
        // This is only the name shown for the document, as in "Escaneado-20240305-091500.pdf"; the
        // name on disk comes from its number.
        const QString nombre = QStringLiteral("Escaneado-")
                               + reloj::ahora().toString(QStringLiteral("yyyyMMdd-HHmmss"))
                               + QStringLiteral(".pdf");
        return almacen.AnadePDF(clave, Ficheros, nombre, titulo, pdf_, AdjuntarFactura).Orden;
    }
    int orden = -1;
    for (const QString& fichero : Ficheros) {
        const QFileInfo info(fichero);
        TDocumento d;
        if (GuardarPDF) {
            d = almacen.AnadePDF(clave, QStringList{fichero}, info.completeBaseName() + QStringLiteral(".pdf"), titulo,
                                 pdf_, AdjuntarFactura);
        } else {
            // A file without a suffix gets no trailing dot. For "a.b.pdf" the base is "a.b" and
            // the extension ".pdf", so the full name is kept.
            const QString extension = info.suffix().isEmpty() ? QString() : QStringLiteral(".") + info.suffix();
            d = almacen.AnadeFichero(clave, fichero, info.completeBaseName() + extension, extension);
            if (AdjuntarFactura) {
                d.AdjuntarAFactura = true;
                // AnadeFichero inserts the row with the flag off, so it takes a second write in
                // the same transaction to set it.
                almacen.Guarda(d);
            }
        }
        orden = d.Orden;
    }
    return orden;
}

// ---- lists to attach ----

TDMDocumentos::TDMDocumentos(db::Connection& conexion, int empresaCodigo, int empresaClientesEmpresa,
                             TRutasDocumentos rutas)
    : conexion_(&conexion), empresa_(empresaCodigo),
      empresaClientes_(empresaClientesEmpresa > 0 ? empresaClientesEmpresa : empresaCodigo), rutas_(std::move(rutas))
{
}

TDMDocumentos::~TDMDocumentos() = default;

void TDMDocumentos::lista(QStringList& salida, QStringList* nombres, int empresa, const QString& tabla,
                          const QString ids[4], const TFiltroDocumentos& filtro, bool sinRepetir)
{
    // Uses a transaction of its own, so documents the caller has added but not committed do not
    // appear.
    db::Transaction t(*conexion_, db::TransactionOptions{db::Isolation::ReadCommitted, true});
    for (const TDocumento& d : consulta(t, empresa, tabla, ids, filtro)) {
        const QString ruta = TUtilDocumentos::CalculaRutaFichero(rutas_, d.OrigenTabla, d.OrigenID[1], d.Codigo,
                                                                 d.CodigoOld, d.LineaOld, d.Extension);
        // A skipped document adds neither path nor name, which keeps the two lists parallel. The
        // repeat test ignores case and also sees paths the caller had already put in the list.
        // Whether the file exists is not checked.
        if (ruta.isEmpty() || (sinRepetir && salida.contains(ruta, Qt::CaseInsensitive)))
            continue;
        salida.append(ruta);
        if (nombres)
            nombres->append(d.NombreOriginal);
    }
}

void TDMDocumentos::ObtenerListaDocumentos(QStringList& Ficheros, QStringList* Nombres, const QString& OrigenID1,
                                           const QString& OrigenID2, const QString& OrigenID3,
                                           const QString& OrigenID4, const QString& OrigenTabla, bool Transportista,
                                           bool Conductor, bool Factura, bool Cliente)
{
    const QString ids[4] = {OrigenID1, OrigenID2, OrigenID3, OrigenID4};
    TFiltroDocumentos f;
    f.Transportista = Transportista;
    f.Conductor = Conductor;
    f.Factura = Factura;
    f.Cliente = Cliente;
    // Customers may be kept under another company. empresaClientes_ equals empresa_ when the
    // constructor receives no positive number for it.
    const int empresa = OrigenTabla == QLatin1String("clientes") ? empresaClientes_ : empresa_;
    lista(Ficheros, Nombres, empresa, OrigenTabla, ids, f, true);
}

// Collects what goes out with an invoice: documents marked for it on the invoice itself, on the
// records its lines come from, on the customer and on the company. They gather in local lists, so
// sorting leaves entries already in `Ficheros` where they were and adds the new ones after them.
void TDMDocumentos::ObtenerListaDocumentosFactura(QStringList& Ficheros, QStringList* Nombres,
                                                  const QString& OrigenID1, const QString& OrigenID2,
                                                  const QString& OrigenID3, const QString& OrigenID4)
{
    TFiltroDocumentos f;
    f.Factura = true;
    QStringList trabajo, nombres;
    const QString factura[4] = {OrigenID1, OrigenID2, OrigenID3, OrigenID4};
    lista(trabajo, &nombres, empresa_, QStringLiteral("facturas"), factura, f, true);

    db::Transaction t(*conexion_, db::TransactionOptions{db::Isolation::ReadCommitted, true});
    struct Origen { QString tabla; QString ids[4]; };
    // The origins are read into memory and the transaction is closed before `lista` is called,
    // since that method opens its own for each one.
    QList<Origen> origenes;
    {
        db::Query q(t, QStringLiteral("SELECT EMPRESA, TIPOALBARAN, ALBANO, ALBSERIE, ALBNUMERO FROM FACTURASLINEAS"
                                      " WHERE EMPRESA = :EMPRESA AND ANO = :ANO AND SERIE = :SERIE AND NUMERO = :NUMERO"
                                      " AND TIPOALBARAN IS NOT NULL ORDER BY CODIGOLINEA"));
        q.bind(QStringLiteral("EMPRESA"), OrigenID1.toInt()).bind(QStringLiteral("ANO"), OrigenID2.toInt());
        q.bind(QStringLiteral("SERIE"), OrigenID3).bind(QStringLiteral("NUMERO"), OrigenID4.toInt());
        q.execute();
        while (q.next()) {
            const QString tipo = q.field(QStringLiteral("TIPOALBARAN")).asString();
            Origen o;
            // Three types have a table name of their own; any other type is taken as the table
            // name in lower case.
            o.tabla = tipo == QLatin1String("TRANSPORTE")  ? QStringLiteral("viajes")
                      : tipo == QLatin1String("REPARACION") ? QStringLiteral("reparaciones")
                      : tipo == QLatin1String("ALBARAN")    ? QStringLiteral("albaranes")
                                                            : tipo.toLower();
            o.ids[0] = q.field(QStringLiteral("EMPRESA")).asString();
            o.ids[1] = q.field(QStringLiteral("ALBANO")).asString();
            // The key layout depends on the table: albaranes use company, year, series and number,
            // while the rest use company, year and number with an empty fourth part. That part is
            // empty text and not "*", so it has to match exactly.
            if (o.tabla == QLatin1String("albaranes")) {
                o.ids[2] = q.field(QStringLiteral("ALBSERIE")).asString();
                o.ids[3] = q.field(QStringLiteral("ALBNUMERO")).asString();
            } else {
                o.ids[2] = q.field(QStringLiteral("ALBNUMERO")).asString();
                o.ids[3] = QLatin1String("");
            }
            origenes.append(o);
        }
    }
    QString cliente;
    {
        db::Query q(t, QStringLiteral("SELECT CLICODIGO FROM FACTURAS WHERE EMPRESA = :EMPRESA AND ANO = :ANO"
                                      " AND SERIE = :SERIE AND NUMERO = :NUMERO"));
        q.bind(QStringLiteral("EMPRESA"), OrigenID1.toInt()).bind(QStringLiteral("ANO"), OrigenID2.toInt());
        q.bind(QStringLiteral("SERIE"), OrigenID3).bind(QStringLiteral("NUMERO"), OrigenID4.toInt());
        q.execute();
        if (q.next())
            cliente = q.field(QStringLiteral("CLICODIGO")).asString();
    }
    t.commit();
    for (const Origen& o : origenes)
        lista(trabajo, &nombres, empresa_, o.tabla, o.ids, f, true);
    // A missing invoice or one without a customer code skips this step. The company in the key and
    // the one searched are both the customers' company.
    if (!cliente.isEmpty()) {
        const QString ids[4] = {QString::number(empresaClientes_), cliente, QLatin1String(""), QLatin1String("")};
        lista(trabajo, &nombres, empresaClientes_, QStringLiteral("clientes"), ids, f, true);
    }
    // Only the first part identifies a company; the other three are empty and must be empty in the
    // row too.
    const QString empresa[4] = {OrigenID1, QLatin1String(""), QLatin1String(""), QLatin1String("")};
    lista(trabajo, &nombres, OrigenID1.toInt(), QStringLiteral("empresas"), empresa, f, true);
    // Sorted by file, each name staying with its file.
    QList<qsizetype> orden(trabajo.size());
    // Sorts positions instead of paths, so each name can be found afterwards: for paths "b", "A"
    // the order becomes 1, 0, and names are read through the same positions.
    std::iota(orden.begin(), orden.end(), 0);
    std::stable_sort(orden.begin(), orden.end(), [&](qsizetype x, qsizetype y) {
        return trabajo.at(x).compare(trabajo.at(y), Qt::CaseInsensitive) < 0;
    });
    QStringList vistos;
    for (qsizetype i : orden) {
        if (vistos.contains(trabajo.at(i)))
            continue;
        vistos.append(trabajo.at(i));
        Ficheros.append(trabajo.at(i));
        // value(i) gives an empty string if there were no name at that position, where at(i) would
        // require one to exist.
        if (Nombres)
            Nombres->append(nombres.value(i));
    }
}
