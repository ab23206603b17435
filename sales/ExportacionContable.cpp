/*
 * Exports the customers, invoices and invoice lines of a company to three OpenDocument
 * spreadsheets for Contasol: CLI.ods, FAC.ods and LFA.ods. ExportaContasol checks the folder and
 * then runs exporta, which reads all the data through one transaction. Each query row becomes a
 * list of variants placed by column letter, and EscribeHojaOds turns the finished list into a zip
 * package. The type of each variant decides its cell: text, number, or an empty cell for an
 * invalid one. Series numbers are worked out before the invoices and lines are read, since both
 * use them.
 */
#include "sales/ExportacionContable.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>
#include <QXmlStreamWriter>
#include <cstdio>
#include <zip.h>

#include "base/Currency.h"
#include "base/Excepciones.h"
#include "core/ContextoSesion.h"
#include "core/DModCatalogo.h"
#include "core/Empresa.h"
#include "db/Error.h"
#include "db/Query.h"
#include "db/Transaction.h"

using namespace Qt::StringLiterals;

namespace sales {

// Replaces the first separator with as many zeros as bring the account to digitos characters. With
// 8 digits and a point, "430.12" has 6 characters, so 8 - 6 + 1 = 3 zeros give "43000012"; the
// extra 1 makes up for the dropped separator. Text with no separator, or starting with it, comes
// back unchanged. An account that is already too long gets no zeros and is not cut to digitos.
QString CompletaSubcuenta(const QString& texto, int digitos, QChar separadorDecimal)
{
    const qsizetype p = texto.indexOf(separadorDecimal);
    if (p <= 0) return texto;
    const qsizetype ceros = digitos - texto.size() + 1;
    return texto.left(p) + QString(qMax<qsizetype>(0, ceros), u'0') + texto.mid(p + 1).left(255);
}

// Turns column letters into a zero-based index, reading them as base 26 with digits 1 to 26. "A"
// gives 0, "Z" gives 25 and "AE" gives 1 * 26 + 5 - 1 = 30. Empty text or any character outside A
// to Z gives -1.
int IndiceColumna(const QString& columna)
{
    if (columna.isEmpty()) return -1;
    int n = 0;
    for (QChar c : columna) {
        const QChar u = c.toUpper();
        if (u < u'A' || u > u'Z') return -1;
        n = n * 26 + (u.unicode() - u'A' + 1);
        // Stopping here keeps n small enough that the next multiplication by 26 cannot overflow an
        // int.
        if (n > 1 << 20) return -1;
    }
    return n - 1;
}

// Gives day, month and year padded with zeros, as in 05/03/2024 with a slash. An invalid date
// gives an empty string, not an invalid variant, so its cell is written as empty text.
QString FechaTexto(const QDate& fecha, QChar separador)
{
    if (!fecha.isValid()) return {};
    auto cifras = [](int n, int ancho) { return QString::number(n).rightJustified(ancho, u'0'); };
    return cifras(fecha.day(), 2) + separador + cifras(fecha.month(), 2) + separador + cifras(fecha.year(), 4);
}

namespace {

// Formats a value for office:value, which needs a decimal point whatever the locale. Currency
// loses its trailing zeros, so "12.5000" becomes "12.5" and "100.0000" becomes "100". The trimming
// relies on toString(4) giving decimals; without them it would eat the zeros of 100. Types other
// than Currency and double go through toLongLong, so dates must be turned into text beforehand.
QString numeroOds(const QVariant& v)
{
    if (v.metaType() == QMetaType::fromType<Currency>()) {
        QString s = QString::fromStdString(v.value<Currency>().toString(4));
        while (s.endsWith(u'0')) s.chop(1);
        if (s.endsWith(u'.')) s.chop(1);
        return s == u"-0"_s ? u"0"_s : s;
    }
    if (v.typeId() == QMetaType::Double) return QString::number(v.toDouble(), 'g', 15);
    return QString::number(v.toLongLong());
}

QString textoNumero(const QString& ods, QChar separadorDecimal)
{
    QString s = ods;
    return s.replace(u'.', separadorDecimal);
}

// Builds content.xml. Every row is made exactly columnas cells wide: short rows are filled with
// empty cells and values past columnas are ignored. Element names are written with their prefixes
// as plain text, so the three namespaces have to be declared on the root element.
QByteArray contenido(const QString& hoja, int columnas, const QList<QVariantList>& filas)
{
    QByteArray xml;
    QXmlStreamWriter w(&xml);
    w.writeStartDocument();
    w.writeStartElement(u"office:document-content"_s);
    w.writeNamespace(u"urn:oasis:names:tc:opendocument:xmlns:office:1.0"_s, u"office"_s);
    w.writeNamespace(u"urn:oasis:names:tc:opendocument:xmlns:table:1.0"_s, u"table"_s);
    w.writeNamespace(u"urn:oasis:names:tc:opendocument:xmlns:text:1.0"_s, u"text"_s);
    w.writeAttribute(u"office:version"_s, u"1.2"_s);
    w.writeStartElement(u"office:body"_s);
    w.writeStartElement(u"office:spreadsheet"_s);
    w.writeStartElement(u"table:table"_s);
    w.writeAttribute(u"table:name"_s, hoja);
    w.writeEmptyElement(u"table:table-column"_s);
    w.writeAttribute(u"table:number-columns-repeated"_s, QString::number(columnas));
    // Writes a run of n empty cells as a single repeated one. In a customer row with K and V
    // filled, columns L to U become one cell repeated 10 times. The attribute must directly follow
    // writeEmptyElement, while the tag is still open.
    auto vacias = [&](int n) {
        if (n <= 0) return;
        w.writeEmptyElement(u"table:table-cell"_s);
        if (n > 1) w.writeAttribute(u"table:number-columns-repeated"_s, QString::number(n));
    };
    for (const QVariantList& fila : filas) {
        w.writeStartElement(u"table:table-row"_s);
        int pendientes = 0;
        for (int c = 0; c < columnas; ++c) {
            const QVariant v = c < fila.size() ? fila.at(c) : QVariant();
            if (!v.isValid() || v.isNull()) {
                ++pendientes;
                continue;
            }
            // The gap has to be written before the value, or the value would slide left into the
            // wrong column.
            vacias(pendientes);
            pendientes = 0;
            w.writeStartElement(u"table:table-cell"_s);
            QString texto;
            if (v.typeId() == QMetaType::QString) {
                texto = v.toString();
                w.writeAttribute(u"office:value-type"_s, u"string"_s);
            } else {
                const QString n = numeroOds(v);
                w.writeAttribute(u"office:value-type"_s, u"float"_s);
                w.writeAttribute(u"office:value"_s, n);
                // The visible text uses a comma, while office:value above keeps the point.
                texto = textoNumero(n, u',');
            }
            w.writeTextElement(u"text:p"_s, texto);
            w.writeEndElement();
        }
        vacias(pendientes);
        w.writeEndElement();
    }
    if (filas.isEmpty()) {   // a table needs one row
        w.writeStartElement(u"table:table-row"_s);
        vacias(columnas);
        w.writeEndElement();
    }
    // Also closes the table, spreadsheet, body and root elements, which are still open here.
    w.writeEndDocument();
    return xml;
}

// Lists the parts of the package other than mimetype. A part added in EscribeHojaOds needs an
// entry here too.
const char* const kManifiesto =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<manifest:manifest xmlns:manifest=\"urn:oasis:names:tc:opendocument:xmlns:manifest:1.0\" manifest:version=\"1.2\">\n"
    " <manifest:file-entry manifest:full-path=\"/\" manifest:version=\"1.2\" manifest:media-type=\"application/vnd.oasis.opendocument.spreadsheet\"/>\n"
    " <manifest:file-entry manifest:full-path=\"content.xml\" manifest:media-type=\"text/xml\"/>\n"
    " <manifest:file-entry manifest:full-path=\"styles.xml\" manifest:media-type=\"text/xml\"/>\n"
    "</manifest:manifest>\n";
const char* const kEstilos =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<office:document-styles xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" office:version=\"1.2\"/>\n";
// This is the whole content of the mimetype part, so it has no line break at the end. It must
// match the media type given for "/" in the manifest.
const char* const kMime = "application/vnd.oasis.opendocument.spreadsheet";

} // namespace

// Writes the package under a temporary name and renames it to ruta only once it is complete, so a
// failure while building it leaves an existing file at ruta untouched. If an exception is thrown,
// the destructor of reserva removes the temporary file.
void EscribeHojaOds(const QString& ruta, const QString& hoja, int columnas, const QList<QVariantList>& filas)
{
    const QFileInfo destino(ruta);
    const QString carpeta = destino.absolutePath();
    if (!QFileInfo(carpeta).isDir()) throw EVelmora(u"No existe la carpeta de destino %1."_s.arg(QDir::toNativeSeparators(carpeta)));
    // The name is reserved in the destination folder, so the rename never crosses file systems.
    QTemporaryFile reserva(carpeta + u"/."_s + destino.fileName() + u".XXXXXX"_s);
    if (!reserva.open())
        throw EVelmora(u"No se puede escribir en la carpeta %1: %2"_s.arg(QDir::toNativeSeparators(carpeta), reserva.errorString()));
    // The final name is known only after open, which replaces the XXXXXX. Closing keeps the file
    // on disk, and ZIP_TRUNCATE then lets libzip start a new archive over it.
    const QString temporal = reserva.fileName();
    reserva.close();

    // libzip does not copy these buffers and reads them in zip_close, so partes must outlive that
    // call. The order must match nombres, with mimetype first.
    const QByteArray partes[] = {QByteArray(kMime), QByteArray(kManifiesto), QByteArray(kEstilos), contenido(hoja, columnas, filas)};
    const char* nombres[] = {"mimetype", "META-INF/manifest.xml", "styles.xml", "content.xml"};
    int error = 0;
    zip_t* z = zip_open(QFile::encodeName(temporal).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!z) throw EVelmora(u"No se puede crear el fichero %1."_s.arg(QDir::toNativeSeparators(ruta)));
    // Takes the message before zip_discard, because that call frees z. It always throws, so the
    // code after a call to it can rely on success.
    auto falla = [&]() {
        const QString motivo = QString::fromUtf8(zip_strerror(z));
        zip_discard(z);
        throw EVelmora(u"No se puede escribir el fichero %1: %2"_s.arg(QDir::toNativeSeparators(ruta), motivo));
    };
    for (int i = 0; i < 4; ++i) {
        zip_source_t* s = zip_source_buffer(z, partes[i].constData(), zip_uint64_t(partes[i].size()), 0);
        if (!s) falla();
        const zip_int64_t idx = zip_file_add(z, nombres[i], s, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
        if (idx < 0) {
            // The archive owns the source only after a successful add; until then it must be freed
            // here.
            zip_source_free(s);
            falla();
        }
        // The type of the package goes first and unpacked, as readers look for it there.
        if (i == 0 && zip_set_file_compression(z, zip_uint64_t(idx), ZIP_CM_STORE, 0) < 0) falla();
    }
    // The package is written at this point, so errors such as a full disk show up here. A failed
    // zip_close leaves z allocated, which is why falla can still discard it.
    if (zip_close(z) < 0) falla();
    if (std::rename(QFile::encodeName(temporal).constData(), QFile::encodeName(ruta).constData()) != 0) {
        QFile::remove(temporal);
        throw EVelmora(u"No se puede escribir el fichero %1."_s.arg(QDir::toNativeSeparators(ruta)));
    }
}

namespace {

// This and the next helpers turn a database NULL into an invalid variant, which contenido leaves
// as an empty cell. A NULL amount therefore stays distinct from 0.
QVariant texto(const db::Query& q, const char* campo)
{
    const db::Field f = q.field(QString::fromLatin1(campo));
    return f.isNull() ? QVariant() : QVariant(f.asString());
}
QVariant importe(const db::Query& q, const char* campo)
{
    const db::Field f = q.field(QString::fromLatin1(campo));
    return f.isNull() ? QVariant() : QVariant::fromValue(f.asCurrency());
}
QVariant entero(const db::Query& q, const char* campo)
{
    const db::Field f = q.field(QString::fromLatin1(campo));
    return f.isNull() ? QVariant() : QVariant(f.asInt64());
}
QVariant decimal(const db::Query& q, const char* campo)
{
    const db::Field f = q.field(QString::fromLatin1(campo));
    return f.isNull() ? QVariant() : QVariant(f.asDouble());
}
QVariant numeroTexto(const db::Query& q, const char* campo, QChar separador)
{
    const db::Field f = q.field(QString::fromLatin1(campo));
    if (f.isNull()) return {};
    return QString::number(f.asDouble(), 'g', 15).replace(u'.', separador);
}

// The row must already have its full size, as this assigns and never appends. The letter has to be
// valid and within the row: a 22-column row ends at V.
void pon(QVariantList& fila, const char* columna, const QVariant& valor) { fila[IndiceColumna(QString::fromLatin1(columna))] = valor; }

QString enCarpeta(const QString& carpeta, const char* fichero)
{
    QString c = carpeta;
    if (!c.endsWith(u'/')) c += u'/';
    return c + QString::fromLatin1(fichero);
}

// Runs the three exports in order inside one transaction. Each file is written after its query has
// been read to the end and closed.
void exporta(TContextoSesion& sesion, const TParametrosContasol& p)
{
    const int digitos = sesion.Empresa().EmpresaExportNivelDesglose;
    // The separator only marks where CompletaSubcuenta must put the zeros; it does not remain in
    // the account.
    auto cuenta = [&](const db::Field& codigo) -> QVariant {
        if (codigo.isNull()) return {};
        return CompletaSubcuenta(u"430"_s + p.separadorDecimal + codigo.asString(), digitos, p.separadorDecimal);
    };
    // One snapshot, so the three files agree with each other.
    db::Transaction t(sesion.Conexion(), db::Isolation::Snapshot);

    // Customers.
    {
        QList<QVariantList> filas;
        db::Query q(t, u"SELECT C.*, P.NOMBRE AS PAISNOMBRE, "
                       "(SELECT E.RESULT FROM CLIENTEEMAIL(C.EMPRESA, C.CODIGO, NULL, 'principal') E) AS EMAILPRINCIPAL "
                       "FROM CLIENTES C LEFT JOIN PAISES P ON P.CODIGO = C.PAISCODIGO "
                       "WHERE C.EMPRESA = :EMPRESA ORDER BY C.CODIGO"_s);
        // Customers are selected by EmpresaClientesEmpresa, while invoices and lines use
        // EmpresaCodigo. There is no date filter, so customers without invoices in the period are
        // exported too.
        q.bind(u"EMPRESA"_s, sesion.EmpresaClientesEmpresa());
        q.execute();
        while (q.next()) {
            QVariantList f(44);
            pon(f, "A", cuenta(q.field(u"CODIGO"_s)));
            pon(f, "B", texto(q, "RAZONSOCIAL"));
            pon(f, "C", texto(q, "NIF"));
            pon(f, "D", texto(q, "TIPOVIA"));
            pon(f, "E", texto(q, "DIRECCION"));
            pon(f, "F", texto(q, "NUMERO"));
            pon(f, "G", texto(q, "CODPOSTAL"));
            pon(f, "H", texto(q, "LOCALIDAD"));
            pon(f, "I", texto(q, "PROVINCIA"));
            pon(f, "J", texto(q, "TELEFONO"));
            pon(f, "K", texto(q, "FAX"));
            pon(f, "V", texto(q, "EMAILPRINCIPAL"));
            pon(f, "W", numeroTexto(q, "TIPOIVA", p.separadorDecimal));
            pon(f, "X", numeroTexto(q, "TIPORE", p.separadorDecimal));
            pon(f, "AE", texto(q, "NOMBRE"));
            filas << f;
        }
        q.close();
        EscribeHojaOds(enCarpeta(p.carpeta, "CLI.ods"), u"Clientes"_s, 44, filas);
    }

    // Series of the year: Contasol knows three, by their place.
    QStringList series;
    {
        // Reads the series of the whole year, not just of the chosen dates, so the numbers do not
        // depend on the period. With series A, B and C, an export of a month that has only B and C
        // still gives them 2 and 3. The limit of three counts the whole year as well.
        db::Query q(t, u"SELECT DISTINCT SERIE FROM FACTURAS WHERE EMPRESA = :EMPRESA AND ANO = :ANO ORDER BY SERIE"_s);
        q.bind(u"EMPRESA"_s, sesion.EmpresaCodigo()).bindVariant(u"ANO"_s, p.ano);
        q.execute();
        while (q.next()) series << q.field(u"SERIE"_s).asString();
    }
    if (series.size() > 3) throw EVelmora(u"No se pueden exportar las facturas porque Contasol soporta un máximo de tres series."_s);
    auto indiceSerie = [&](const QString& serie) {
        const qsizetype i = series.indexOf(serie);
        if (i < 0) throw EVelmora(u"No se encuentra la serie en la lista de conversión."_s);
        return QVariant(qint64(i + 1));
    };
    auto rango = [&](db::Query& q) {
        q.bind(u"EMPRESA"_s, sesion.EmpresaCodigo()).bindVariant(u"ANO"_s, p.ano);
        // BETWEEN includes both ends, so the upper limit is the last millisecond of the day. An
        // invoice dated at 17:30 on the last day is still included.
        q.bind(u"DESDE"_s, QDateTime(p.desde, QTime(0, 0))).bind(u"HASTA"_s, QDateTime(p.hasta, QTime(23, 59, 59, 999)));
    };

    // Invoices.
    {
        QList<QVariantList> filas;
        db::Query q(t, u"SELECT * FROM FACTURAS WHERE EMPRESA = :EMPRESA AND ANO = :ANO AND FECHA BETWEEN :DESDE AND :HASTA "
                       "ORDER BY EMPRESA, ANO, SERIE, NUMERO"_s);
        rango(q);
        q.execute();
        while (q.next()) {
            QVariantList f(22);
            pon(f, "A", entero(q, "NUMERO"));
            pon(f, "B", indiceSerie(q.field(u"SERIE"_s).asString()));
            pon(f, "C", FechaTexto(q.field(u"FECHA"_s).asDate(), p.separadorFecha));
            pon(f, "D", cuenta(q.field(u"CLICODIGO"_s)));
            pon(f, "E", importe(q, "SUBTOTAL"));
            pon(f, "F", importe(q, "TIPOIVA1"));
            pon(f, "G", importe(q, "IVA1"));
            pon(f, "H", importe(q, "RE1"));
            pon(f, "I", importe(q, "RETOTAL"));
            pon(f, "J", importe(q, "IRPF"));
            pon(f, "K", importe(q, "IRPFTOTAL"));
            pon(f, "L", importe(q, "TOTALSUPLIDO"));
            pon(f, "M", importe(q, "TOTAL"));
            pon(f, "Q", FechaTexto(q.field(u"FECHAVENCIMIENTO"_s).asDate(), p.separadorFecha));
            // Only the exact text "T" counts as paid; anything else gives 0.
            pon(f, "R", qint64(q.field(u"PAGADO"_s).asString() == u"T"_s ? 1 : 0));
            pon(f, "T", importe(q, "BASEIMPONIBLE"));
            pon(f, "U", importe(q, "DESCUENTO"));
            // DESCUENTO is a percentage of SUBTOTAL: 10 on 250 gives 25. Column U holds the
            // percentage and V the resulting amount.
            pon(f, "V", QVariant::fromValue(Currency::mulDiv(q.field(u"DESCUENTO"_s).asCurrency(), q.field(u"SUBTOTAL"_s).asCurrency(),
                                                             Currency::fromInt(100))));
            filas << f;
        }
        q.close();
        EscribeHojaOds(enCarpeta(p.carpeta, "FAC.ods"), u"Facturas"_s, 22, filas);
    }

    // Lines.
    {
        QList<QVariantList> filas;
        // The date filter is on the invoice, hence the join. With the same limits and snapshot as
        // the invoice query, the lines belong to exactly the invoices in FAC.ods, and columns A
        // and B link them by number and series.
        db::Query q(t, u"SELECT L.* FROM FACTURASLINEAS L JOIN FACTURAS F ON F.EMPRESA = L.EMPRESA AND F.ANO = L.ANO "
                       "AND F.SERIE = L.SERIE AND F.NUMERO = L.NUMERO "
                       "WHERE F.EMPRESA = :EMPRESA AND F.ANO = :ANO AND F.FECHA BETWEEN :DESDE AND :HASTA "
                       "ORDER BY L.EMPRESA, L.ANO, L.SERIE, L.NUMERO, L.CODIGOLINEA"_s);
        rango(q);
        q.execute();
        while (q.next()) {
            QVariantList f(7);
            pon(f, "A", entero(q, "NUMERO"));
            pon(f, "B", indiceSerie(q.field(u"SERIE"_s).asString()));
            pon(f, "C", entero(q, "CODIGOLINEA"));
            pon(f, "D", decimal(q, "UNIDADES"));
            pon(f, "E", texto(q, "CONCEPTO"));
            pon(f, "F", decimal(q, "PRECIO"));
            pon(f, "G", importe(q, "IMPORTE"));
            filas << f;
        }
        q.close();
        EscribeHojaOds(enCarpeta(p.carpeta, "LFA.ods"), u"Detalle de facturas"_s, 7, filas);
    }
    // Comes last because every query above reads through this transaction.
    t.commit();
}

} // namespace

// Throws at the first condition that fails, from the most basic to the most specific, so the
// message names the actual cause. A folder made only of spaces counts as empty, and a relative one
// is refused because it would depend on the current directory.
void CompruebaCarpetaContasol(const QString& carpeta)
{
    const QString c = carpeta.trimmed();
    // An empty folder would put the files in the root folder (or wherever the program runs).
    if (c.isEmpty()) throw EVelmora(u"Indique la carpeta donde guardar los ficheros de Contasol."_s);
    const QFileInfo fi(c);
    if (!fi.isAbsolute())
        throw EVelmora(u"La carpeta de destino %1 debe indicarse completa, desde la raíz."_s.arg(QDir::toNativeSeparators(c)));
    if (!fi.isDir()) throw EVelmora(u"No existe la carpeta de destino %1."_s.arg(QDir::toNativeSeparators(c)));
    if (!fi.isWritable()) throw EVelmora(u"No se puede escribir en la carpeta %1."_s.arg(QDir::toNativeSeparators(c)));
}

// Checks the folder before any query runs, so a bad folder is reported without touching the
// database. Database errors are rethrown as EVelmora with a readable text, the same type used for
// folder, file and series errors.
void ExportaContasol(TContextoSesion& sesion, const TParametrosContasol& p)
{
    CompruebaCarpetaContasol(p.carpeta);
    try {
        exporta(sesion, p);
    } catch (const db::Error& e) {
        throw EVelmora(TextoErrorBaseDatos(e));
    }
}

} // namespace sales
