/*
 * Reads the first sheet of an .xlsx or .ods package, or the output of a helper process for an .xls
 * book, into a rectangular grid of texts. LeeHojaCalculo picks the reader from the first bytes of
 * the file and the parts of the package, not from the extension. The readers turn each value into
 * display text and hand it to a Celdas, which enforces the grid limits and builds the result at
 * the end. Zip members are bounded both one by one and in total for the book, so one Zip object
 * must serve the whole reading. Failures are reported as EVelmora with a text meant for the user.
 */
#include "core/HojaCalculo.h"

#include <QDate>
#include <QDateTime>
#include <QFile>
#include <QHash>
#include <QLocale>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <cmath>
#include <vector>

#include <zip.h>

#include "base/Excepciones.h"
#include "platform/Recursos.h"
#include "xml/XmlDocument.h"
#include "xml/XmlError.h"

namespace {

// Cells as they are read; the grid is laid out once the last used cell is known.
class Celdas {
public:
    // Stores one text at zero-based coordinates. Empty texts are dropped before any check, so
    // blank cells neither enlarge the grid nor trip a limit. Cells at (0,0) and (2,1) make a grid
    // of 3 rows by 2 columns.
    void pon(qint64 fila, qint64 columna, const QString& texto)
    {
        if (texto.isEmpty()) return;
        if (fila >= kHojaMaxFilas) demasiadasFilas();
        if (columna >= kHojaMaxColumnas) demasiadasColumnas();
        // The product is the area the grid would have with this cell, not the number of texts
        // stored: two distant cells can exceed the limit by themselves. The size is kept only
        // after the check passes.
        const qint64 filas = std::max(filas_, fila + 1);
        const qint64 columnas = std::max(columnas_, columna + 1);
        if (filas * columnas > kHojaMaxCeldas) demasiado();
        celdas_.push_back({int(fila), int(columna), texto});
        filas_ = filas;
        columnas_ = columnas;
    }

    // Lays out blank rows of equal width and then fills in the stored texts. If two texts share a
    // position, the one stored last wins. Without any text the result has 0 rows and 0 columns.
    THojaCalculo hoja() const
    {
        THojaCalculo h;
        h.filas = int(filas_);
        h.columnas = int(columnas_);
        h.celdas.reserve(h.filas);
        const QStringList vacia(h.columnas, QString());
        for (int r = 0; r < h.filas; ++r) h.celdas.append(vacia);
        for (const Celda& c : celdas_) h.celdas[c.fila][c.columna] = c.texto;
        return h;
    }

    [[noreturn]] static void demasiado()
    {
        throw EVelmora(QStringLiteral("La hoja tiene más de %1 celdas: es demasiado grande para importarla.").arg(Miles(kHojaMaxCeldas)));
    }
    [[noreturn]] static void demasiadasFilas()
    {
        throw EVelmora(QStringLiteral("La hoja tiene más de %1 filas: es demasiado grande para importarla.").arg(Miles(kHojaMaxFilas)));
    }
    [[noreturn]] static void demasiadasColumnas()
    {
        throw EVelmora(QStringLiteral("La hoja tiene más de %1 columnas: es demasiado grande para importarla.").arg(Miles(kHojaMaxColumnas)));
    }
    // Groups thousands with dots whatever the locale, working from the right: 1048576 first
    // becomes 1048.576 and then 1.048.576. Numbers of three digits get no dot because i starts at
    // 0.
    static QString Miles(qint64 n)
    {
        QString s = QString::number(n);
        for (qsizetype i = s.size() - 3; i > 0; i -= 3) s.insert(i, QLatin1Char('.'));
        return s;
    }

private:
    struct Celda {
        int fila;
        int columna;
        QString texto;
    };
    std::vector<Celda> celdas_;
    qint64 filas_ = 0;
    qint64 columnas_ = 0;
};

// Being noreturn, it can close LeeHojaCalculo without a return value after it.
[[noreturn]] void noEsLibro(const QString& ruta)
{
    throw EVelmora(QStringLiteral("El fichero %1 no es un libro de Excel ni una hoja de cálculo de OpenDocument.").arg(ruta));
}

// ---- .xls (BIFF, through FreeXL in the helper process) ----

QString desescapa(QByteArrayView v)
{
    // Tabs and line feeds separate fields and records in the helper's output, so inside a value
    // they arrive escaped. Any other escaped character stands for itself, which turns a doubled
    // backslash into one, and a lone backslash at the end is kept. Working on bytes is correct
    // because UTF-8 never uses the backslash byte inside a longer character.
    QByteArray s;
    s.reserve(v.size());
    for (qsizetype i = 0; i < v.size(); ++i) {
        if (v[i] != '\\' || i + 1 == v.size()) {
            s += v[i];
            continue;
        }
        const char c = v[++i];
        s += c == 't' ? '\t' : c == 'n' ? '\n' : c == 'r' ? '\r' : c;
    }
    return QString::fromUtf8(s);
}

// Runs the helper with the path and the row and column limits, collects its whole output and only
// then parses it. Each record is row, column, a one-letter type and the value, separated by tabs.
// Record 4, 1, d, 2.5 puts "2,5" in the fifth row, second column, under a locale with a decimal
// comma.
THojaCalculo leeXls(const QString& ruta)
{
    const QString relativa = QStringLiteral("lib/velmora/velmora-lee-xls");
    const QString lector = platform::RutaRecurso(relativa);
    if (lector.isEmpty()) throw EVelmora(platform::TextoRecursoAusente(QStringLiteral("el lector de libros de Excel"), relativa));
    const QString ilegible = QStringLiteral("No se ha podido leer el libro %1.").arg(ruta);
    QProcess p;
    // Error output goes to the null device, so diagnostics cannot mix with the records.
    p.setProcessChannelMode(QProcess::SeparateChannels);
    p.setStandardErrorFile(QProcess::nullDevice());
    p.start(lector, {ruta, QString::number(kHojaMaxFilas), QString::number(kHojaMaxColumnas)});
    if (!p.waitForStarted(30000)) throw EVelmora(platform::TextoRecursoAusente(QStringLiteral("el lector de libros de Excel"), relativa));
    // The output is read as it comes, bounded: the helper never fills more than the grid allows.
    QByteArray salida;
    const qint64 maximo = kHojaMaxBytesLibro;
    while (p.state() != QProcess::NotRunning) {
        p.waitForReadyRead(1000);
        salida += p.readAllStandardOutput();
        if (salida.size() > maximo) {
            // The process must have ended before the exception destroys p, hence the wait after
            // kill.
            p.kill();
            p.waitForFinished();
            Celdas::demasiado();
        }
    }
    // Picks up what arrived between the last read in the loop and the end of the process.
    salida += p.readAllStandardOutput();
    // A crash of the helper ends here as a message about the file, without taking the program
    // down. Exit status is checked before the exit code, which means nothing after a crash.
    if (p.exitStatus() != QProcess::NormalExit) throw EVelmora(ilegible + QStringLiteral(" El fichero está dañado."));
    // Code 3 is how the helper reports that the row or column limit was passed; other non-zero
    // codes count as an unreadable book.
    if (p.exitCode() == 3)
        throw EVelmora(QStringLiteral("La hoja tiene más de %1 filas o %2 columnas: es demasiado grande para importarla.")
                           .arg(kHojaMaxFilas)
                           .arg(kHojaMaxColumnas));
    if (p.exitCode() != 0) throw EVelmora(ilegible);
    Celdas celdas;
    const QByteArrayView todo(salida);
    for (qsizetype inicio = 0; inicio < todo.size();) {
        qsizetype fin = todo.indexOf('\n', inicio);
        if (fin < 0) fin = todo.size();
        const QByteArrayView linea = todo.sliced(inicio, fin - inicio);
        inicio = fin + 1;
        if (linea.isEmpty()) continue;
        QByteArrayView partes[4];
        qsizetype desde = 0;
        // Only the first three tabs are looked for; the rest of the line is the value. A line with
        // fewer tabs rejects the whole book instead of losing a cell silently.
        for (int k = 0; k < 3; ++k) {
            const qsizetype tab = linea.indexOf('\t', desde);
            if (tab < 0) throw EVelmora(ilegible);
            partes[k] = linea.sliced(desde, tab - desde);
            desde = tab + 1;
        }
        partes[3] = linea.sliced(desde);
        if (partes[2].size() != 1) throw EVelmora(ilegible);
        bool okf = false, okc = false;
        const qint64 r = partes[0].toLongLong(&okf);
        const qint64 c = partes[1].toLongLong(&okc);
        if (!okf || !okc || r < 0 || c < 0) throw EVelmora(ilegible);
        const QString valor = desescapa(partes[3]);
        QString texto;
        // Types i, t and h are taken as written, while d, D and T are rewritten so that numbers
        // and dates look the same as those from the other formats. An unknown letter rejects the
        // book.
        switch (partes[2][0]) {
        case 'i': texto = valor; break;
        case 'd': texto = TextoNumeroHoja(valor.toDouble()); break;
        case 't': case 'h': texto = valor; break;
        case 'D': texto = TextoFechaHoja(QDate::fromString(valor, Qt::ISODate)); break;
        case 'T': {
            const QDateTime dt = QDateTime::fromString(valor, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
            // A timestamp that does not parse keeps the helper's own text.
            texto = dt.isValid() ? dt.toString(QStringLiteral("dd/MM/yyyy HH:mm:ss")) : valor;
            break;
        }
        default: throw EVelmora(ilegible);
        }
        celdas.pon(r, c, texto);
    }
    return celdas.hoja();
}

// ---- zip packages (.xlsx, .ods) ----

class Zip {
public:
    // Opens the package read-only and owns the handle until destruction, which is why copying is
    // disabled.
    explicit Zip(const QString& ruta) : ruta_(ruta)
    {
        int error = 0;
        z_ = zip_open(QFile::encodeName(ruta).constData(), ZIP_RDONLY, &error);
        if (!z_) throw EVelmora(QStringLiteral("No se ha podido abrir el fichero %1.").arg(ruta));
    }
    ~Zip()
    {
        // zip_discard closes the archive without trying to write anything back.
        if (z_) zip_discard(z_);
    }
    Zip(const Zip&) = delete;
    Zip& operator=(const Zip&) = delete;

    bool tiene(const QString& miembro) const { return zip_name_locate(z_, miembro.toUtf8().constData(), 0) >= 0; }

    // The whole member, refused beyond the bounds: by the size the directory declares before a
    // byte is unpacked, and by what really comes out whatever it declares.
    QByteArray lee(const QString& miembro) const
    {
        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_stat(z_, miembro.toUtf8().constData(), 0, &st) == 0 && (st.valid & ZIP_STAT_SIZE)
            && (st.size > zip_uint64_t(kHojaMaxBytesXml) || leidos_ + qint64(st.size) > kHojaMaxBytesLibro))
            inflado();
        // A member that does not exist also makes zip_stat fail, so the size check above is
        // skipped and the missing part is reported here.
        zip_file_t* f = zip_fopen(z_, miembro.toUtf8().constData(), 0);
        if (!f) throw EVelmora(QStringLiteral("Falta la parte %1 en el libro %2.").arg(miembro, ruta_));
        QByteArray datos;
        char buffer[65536];
        for (;;) {
            const zip_int64_t n = zip_fread(f, buffer, sizeof buffer);
            if (n < 0) {
                zip_fclose(f);
                throw EVelmora(QStringLiteral("El libro %1 está dañado.").arg(ruta_));
            }
            if (n == 0) break;
            // Checked before the block is appended, so datos never grows past the member limit or
            // what is left of the book's total.
            if (datos.size() + n > kHojaMaxBytesXml || leidos_ + datos.size() + n > kHojaMaxBytesLibro) {
                zip_fclose(f);
                inflado();
            }
            datos.append(buffer, qsizetype(n));
        }
        zip_fclose(f);
        // Adds to the running total for the book; a member read twice counts twice.
        leidos_ += datos.size();
        return datos;
    }

    // Reads and parses one member, turning parser errors into an EVelmora that names the book and
    // the part. Counting the "<" bytes also counts closing tags, so the figure is never below the
    // number of elements.
    XmlDocument xml(const QString& miembro) const
    {
        const QByteArray datos = lee(miembro);
        // Each element costs the parser far more than its bytes: counted before it builds them.
        if (datos.count('<') > kHojaMaxElementos)
            throw EVelmora(QStringLiteral("El libro %1 tiene demasiados elementos para importarlo.").arg(ruta_));
        try {
            XmlLimits limites;
            limites.maxBytes = kHojaMaxBytesXml;
            return XmlDocument::fromBytes(datos, limites);
        } catch (const XmlError& e) {
            throw EVelmora(QStringLiteral("El libro %1 está dañado (%2): %3").arg(ruta_, miembro, QString::fromUtf8(e.what())));
        }
    }

    [[noreturn]] void inflado() const
    {
        throw EVelmora(QStringLiteral("El libro %1 ocupa más de %2 MB descomprimido: es demasiado grande para importarlo.")
                           .arg(ruta_)
                           .arg(kHojaMaxBytesLibro / (1024 * 1024)));
    }

private:
    QString ruta_;
    zip_t* z_ = nullptr;
    // Unpacked bytes so far over all the members read; mutable because the reading methods are
    // const.
    mutable qint64 leidos_ = 0;
};

// Text of every t element below the node, leaving out phonetic runs.
QString textoRuns(pugi::xml_node n)
{
    QString s;
    for (pugi::xml_node c = n.first_child(); c; c = c.next_sibling()) {
        if (c.type() != pugi::node_element) continue;
        const XmlElement e(c);
        // A plain string holds its t directly, while rich text splits it over r runs: runs with
        // "Tot" and "al" give "Total". Phonetic text sits in other elements, which are not
        // entered.
        if (e.hasLocalName("t")) s += QString::fromUtf8(c.text().get());
        else if (e.hasLocalName("r")) s += textoRuns(c);
    }
    return s;
}

// Finds an attribute by the name after its prefix, so "id" matches r:id whatever prefix the
// document declares, but not sheetId. The first match wins, and a missing attribute gives an empty
// string.
QString atributoLocal(pugi::xml_node n, std::string_view local)
{
    for (pugi::xml_attribute a = n.first_attribute(); a; a = a.next_attribute()) {
        std::string_view nombre(a.name());
        const auto dos = nombre.rfind(':');
        if ((dos == std::string_view::npos ? nombre : nombre.substr(dos + 1)) == local) return QString::fromUtf8(a.value());
    }
    return {};
}

// Targets of a part's relationships by id and by type suffix.
struct Relaciones {
    // Needed to tell sheets apart: all worksheets share one type, and porTipo keeps only the last
    // target of each type.
    QHash<QString, QString> porId;
    QHash<QString, QString> porTipo;  // last segment of the type URI
};

// Turns a relationship target into a member name, relative to the folder of the part that holds
// it. From xl/workbook.xml, worksheets/sheet1.xml becomes xl/worksheets/sheet1.xml; a leading
// slash means the package root. A ".." beyond the root is ignored.
QString resuelve(const QString& base, const QString& destino)
{
    if (destino.startsWith(QLatin1Char('/'))) return destino.mid(1);
    QStringList partes = base.split(QLatin1Char('/'));
    partes.removeLast();
    for (const QString& p : destino.split(QLatin1Char('/'))) {
        if (p == QLatin1String("..")) {
            if (!partes.isEmpty()) partes.removeLast();
        } else if (p != QLatin1String(".")) {
            partes.append(p);
        }
    }
    return partes.join(QLatin1Char('/'));
}

// Relationships live beside their part: those of xl/workbook.xml are in
// xl/_rels/workbook.xml.rels, and an empty part name gives _rels/.rels, the package's own. A part
// without that member gets empty tables, not an error.
Relaciones relaciones(const Zip& zip, const QString& parte)
{
    Relaciones r;
    const int barra = parte.lastIndexOf(QLatin1Char('/'));
    const QString rels = parte.left(barra + 1) + QStringLiteral("_rels/") + parte.mid(barra + 1) + QStringLiteral(".rels");
    if (!zip.tiene(rels)) return r;
    const XmlDocument doc = zip.xml(rels);
    for (const XmlElement& e : doc.root().childElements()) {
        if (!e.hasLocalName("Relationship")) continue;
        const QString destino = resuelve(parte, e.attribute("Target"));
        r.porId.insert(e.attribute("Id"), destino);
        r.porTipo.insert(e.attribute("Type").section(QLatin1Char('/'), -1), destino);
    }
    return r;
}

// Removes what is not a date code (quoted text, bracketed sections, escaped characters, padding
// and fill) before looking for d or y. Without this, [Red]0.00 would pass for a date because of
// its d. The letter m is not tested, as it also means minutes, and hh:mm alone counts as a number.
bool formatoEsFecha(QString codigo)
{
    codigo.remove(QRegularExpression(QStringLiteral("\"[^\"]*\"|\\[[^\\]]*\\]|\\\\.|_.|\\*.")));
    return codigo.contains(QLatin1Char('d'), Qt::CaseInsensitive) || codigo.contains(QLatin1Char('y'), Qt::CaseInsensitive);
}

// Built-in formats are used by id without an entry in numFmts, so their codes cannot be examined.
// Ids 18 to 21 show only a time and are left out, in line with formatoEsFecha.
bool formatoIncorporadoEsFecha(int id)
{
    return (id >= 14 && id <= 17) || id == 22 || (id >= 27 && id <= 31) || (id >= 34 && id <= 36) || (id >= 50 && id <= 58);
}

// Column index (0-based) of a reference like "AB12"; -1 when it has no letters.
qint64 columnaDeReferencia(const QString& ref, qint64* fila)
{
    qint64 col = 0;
    int i = 0;
    // Letters are digits in base 26 from A = 1 to Z = 26. For AB12, A gives 1 and B gives 1 * 26 +
    // 2 = 28, so the result is 27 and the row, when asked for, is 11. The limit is checked at each
    // letter, so a long run of letters stops early.
    for (; i < ref.size() && ref.at(i).isLetter(); ++i) {
        col = col * 26 + (ref.at(i).toUpper().unicode() - 'A' + 1);
        if (col > kHojaMaxColumnas) Celdas::demasiadasColumnas();
    }
    if (i == 0) return -1;
    bool ok = false;
    const qint64 f = ref.mid(i).toLongLong(&ok);
    if (fila) *fila = ok ? f - 1 : -1;
    return col - 1;
}

// Follows the relationships from the package to the workbook and from there to its first sheet,
// shared strings and styles. Strings and styles must be loaded before the rows, since cells refer
// to both by index.
THojaCalculo leeXlsx(const Zip& zip)
{
    QString libro = QStringLiteral("xl/workbook.xml");
    const Relaciones raiz = relaciones(zip, QStringLiteral(""));
    // The usual workbook path stays in use when the package relationships do not name one.
    if (raiz.porTipo.contains(QStringLiteral("officeDocument"))) libro = raiz.porTipo.value(QStringLiteral("officeDocument"));
    const Relaciones rel = relaciones(zip, libro);
    const XmlDocument docLibro = zip.xml(libro);
    bool base1904 = false;
    QString hoja;
    for (pugi::xml_node n = docLibro.root().node().first_child(); n; n = n.next_sibling()) {
        const XmlElement e(n);
        if (e.hasLocalName("workbookPr")) {
            const QString v = e.attribute("date1904");
            base1904 = v == QLatin1String("1") || v == QLatin1String("true");
        } else if (e.hasLocalName("sheets")) {
            const XmlElement primera = e.child("sheet");
            // Only the first sheet listed is read. Its r:id leads to the part through the
            // workbook's relationships.
            if (primera) hoja = rel.porId.value(atributoLocal(primera.node(), "id"));
        }
    }
    if (hoja.isEmpty() || !zip.tiene(hoja)) throw EVelmora(QStringLiteral("El libro no tiene ninguna hoja."));

    // Cells refer to these by position, so an entry without text is appended too; skipping it
    // would shift all the later ones.
    QStringList compartidas;
    const QString sst = rel.porTipo.value(QStringLiteral("sharedStrings"));
    if (!sst.isEmpty() && zip.tiene(sst)) {
        const XmlDocument doc = zip.xml(sst);
        for (pugi::xml_node si = doc.root().node().first_child(); si; si = si.next_sibling())
            if (si.type() == pugi::node_element && XmlElement(si).hasLocalName("si")) compartidas.append(textoRuns(si));
    }

    // Styles whose number format shows a date.
    std::vector<bool> estiloFecha;
    const QString estilos = rel.porTipo.value(QStringLiteral("styles"));
    if (!estilos.isEmpty() && zip.tiene(estilos)) {
        const XmlDocument doc = zip.xml(estilos);
        QSet<int> formatosFecha;
        if (const XmlElement fmts = doc.root().child("numFmts"))
            for (const XmlElement& f : fmts.childElements())
                if (formatoEsFecha(f.attribute("formatCode"))) formatosFecha.insert(f.attribute("numFmtId").toInt());
        if (const XmlElement xfs = doc.root().child("cellXfs"))
            for (const XmlElement& xf : xfs.childElements()) {
                // A cell's s attribute is a position in cellXfs, so one flag is stored per entry,
                // date or not.
                const int id = xf.attribute("numFmtId").toInt();
                estiloFecha.push_back(formatoIncorporadoEsFecha(id) || formatosFecha.contains(id));
            }
    }
    // Day 0 of the serial numbers. With 1899-12-30, serial 45000 is 15/03/2023. Workbooks flagged
    // date1904 count from 1904-01-01 instead.
    const QDate origen = base1904 ? QDate(1904, 1, 1) : QDate(1899, 12, 30);

    const XmlDocument docHoja = zip.xml(hoja);
    const XmlElement datos = docHoja.root().child("sheetData");
    Celdas celdas;
    if (!datos) return celdas.hoja();
    qint64 fila = -1;
    for (pugi::xml_node row = datos.node().first_child(); row; row = row.next_sibling()) {
        if (row.type() != pugi::node_element || !XmlElement(row).hasLocalName("row")) continue;
        bool ok = false;
        const qint64 numero = QByteArray(row.attribute("r").value()).toLongLong(&ok);
        // The r attribute is optional and counts from 1. A row without a usable one follows the
        // previous row: after r="5" (index 4) comes index 5.
        fila = ok && numero > 0 ? numero - 1 : fila + 1;
        qint64 columna = -1;
        for (pugi::xml_node c = row.first_child(); c; c = c.next_sibling()) {
            if (c.type() != pugi::node_element || !XmlElement(c).hasLocalName("c")) continue;
            // Cell attributes are unqualified in SpreadsheetML.
            const qint64 col = columnaDeReferencia(QString::fromLatin1(c.attribute("r").value()), nullptr);
            // Cells without a reference likewise take the column after the previous cell.
            columna = col >= 0 ? col : columna + 1;
            const std::string_view tipo = c.attribute("t").value();
            // Starts as an empty string, not null, so that the test of *valor below is valid for a
            // cell without v. Otherwise it points into docHoja, which outlives the loop.
            const char* valor = "";
            for (pugi::xml_node v = c.first_child(); v; v = v.next_sibling())
                if (v.type() == pugi::node_element && XmlElement(v).hasLocalName("v")) valor = v.text().get();
            QString texto;
            if (tipo == "s") {
                // An index outside the table leaves the text empty, and pon then ignores the cell.
                const int i = QByteArray(valor).trimmed().toInt(&ok);
                if (ok && i >= 0 && i < compartidas.size()) texto = compartidas.at(i);
            } else if (tipo == "inlineStr") {
                for (pugi::xml_node is = c.first_child(); is; is = is.next_sibling())
                    if (is.type() == pugi::node_element && XmlElement(is).hasLocalName("is")) texto = textoRuns(is);
            } else if (tipo == "str" || tipo == "e") {
                texto = QString::fromUtf8(valor);
            } else if (tipo == "b") {
                texto = QByteArray(valor).trimmed() == "1" ? QStringLiteral("1") : QStringLiteral("0");
            } else if (*valor) {
                const double x = QByteArray(valor).trimmed().toDouble(&ok);
                const int s = QByteArray(c.attribute("s").value()).toInt();
                if (!ok) {
                    texto = QString::fromUtf8(valor);
                } else if (s >= 0 && size_t(s) < estiloFecha.size() && estiloFecha[size_t(s)] && std::abs(x) < 3e6) {
                    // floor, unlike truncation, keeps the fraction of a negative serial positive:
                    // -0.25 is day -1 plus 0.75.
                    const double dias = std::floor(x);
                    const QDate d = origen.addDays(qint64(dias));
                    // The fraction of the day in milliseconds. For 45000.5 it is 43200000, giving
                    // 15/03/2023 12:00:00; when it is 0 only the date is written.
                    const qint64 ms = std::llround((x - dias) * 86400000.0);
                    texto = ms == 0 ? TextoFechaHoja(d)
                                    : QDateTime(d, QTime(0, 0)).addMSecs(ms).toString(QStringLiteral("dd/MM/yyyy HH:mm:ss"));
                } else {
                    texto = TextoNumeroHoja(x);
                }
            }
            celdas.pon(fila, columna, texto);
        }
    }
    return celdas.hoja();
}

// Text of an OpenDocument paragraph: spans, runs of spaces, tabs and line breaks.
void textoOds(pugi::xml_node n, QString& s)
{
    for (pugi::xml_node c = n.first_child(); c; c = c.next_sibling()) {
        if (c.type() == pugi::node_pcdata || c.type() == pugi::node_cdata) {
            s += QString::fromUtf8(c.value());
            continue;
        }
        if (c.type() != pugi::node_element) continue;
        const XmlElement e(c);
        if (e.hasLocalName("s")) {
            // Without a count, toInt gives 0 and the clamp makes it one space; large counts stop
            // at 1000.
            const int veces = std::clamp(atributoLocal(c, "c").toInt(), 1, 1000);
            s += QString(veces, QLatin1Char(' '));
        } else if (e.hasLocalName("tab")) {
            s += QLatin1Char('\t');
        } else if (e.hasLocalName("line-break")) {
            s += QLatin1Char('\n');
        } else if (!e.hasLocalName("annotation")) {
            // Spans, links and other elements are entered for their text. Annotations are not, so
            // a cell's note does not end up in its value.
            textoOds(c, s);
        }
    }
}

// Prefers the typed value to the displayed paragraphs, which may be rounded or formatted: a
// percentage stored as 0.5 and shown as 50% gives "0,5" with a decimal comma. Strings, other types
// and values that do not parse fall back to the paragraphs, joined by line feeds.
QString textoCeldaOds(pugi::xml_node celda)
{
    const QString tipo = atributoLocal(celda, "value-type");
    if (tipo == QLatin1String("float") || tipo == QLatin1String("percentage") || tipo == QLatin1String("currency")) {
        bool ok = false;
        const double x = atributoLocal(celda, "value").toDouble(&ok);
        if (ok) return TextoNumeroHoja(x);
    } else if (tipo == QLatin1String("date")) {
        const QString v = atributoLocal(celda, "date-value");
        if (v.contains(QLatin1Char('T'))) {
            // The first 19 characters are the date and time down to the second, as in
            // 2024-05-03T10:20:30; fractions are cut off.
            const QDateTime dt = QDateTime::fromString(v.left(19), Qt::ISODate);
            if (dt.isValid())
                return dt.time() == QTime(0, 0) ? TextoFechaHoja(dt.date()) : dt.toString(QStringLiteral("dd/MM/yyyy HH:mm:ss"));
        } else if (const QDate d = QDate::fromString(v, Qt::ISODate); d.isValid()) {
            return TextoFechaHoja(d);
        }
    } else if (tipo == QLatin1String("boolean")) {
        return atributoLocal(celda, "boolean-value") == QLatin1String("true") ? QStringLiteral("1") : QStringLiteral("0");
    }
    QStringList parrafos;
    for (pugi::xml_node p = celda.first_child(); p; p = p.next_sibling()) {
        if (p.type() != pugi::node_element || !XmlElement(p).hasLocalName("p")) continue;
        QString s;
        textoOds(p, s);
        parrafos.append(s);
    }
    return parrafos.join(QLatin1Char('\n'));
}

// A missing, non-numeric, zero or negative count means the element stands once.
qint64 repeticiones(pugi::xml_node n, std::string_view atributo)
{
    bool ok = false;
    const qint64 v = atributoLocal(n, atributo).toLongLong(&ok);
    return ok && v > 0 ? v : 1;
}

// Walks the rows in document order. fila is the next free row and is passed by reference, so rows
// inside header and group elements continue the same numbering.
void filasOds(pugi::xml_node padre, Celdas& celdas, qint64& fila)
{
    for (pugi::xml_node n = padre.first_child(); n; n = n.next_sibling()) {
        if (n.type() != pugi::node_element) continue;
        const XmlElement e(n);
        if (e.hasLocalName("table-row")) {
            const qint64 veces = repeticiones(n, "number-rows-repeated");
            qint64 columna = 0;
            // The texts of one row with repeated columns already expanded, so that a repeated row
            // evaluates its cells only once.
            QList<QPair<qint64, QString>> fijas;
            for (pugi::xml_node c = n.first_child(); c; c = c.next_sibling()) {
                if (c.type() != pugi::node_element) continue;
                const XmlElement ec(c);
                if (!ec.hasLocalName("table-cell") && !ec.hasLocalName("covered-table-cell")) continue;
                const qint64 rep = repeticiones(c, "number-columns-repeated");
                const QString texto = textoCeldaOds(c);
                if (!texto.isEmpty()) {
                    // Tested before expanding, and only for cells with text: a repeated blank cell
                    // that pads the row to the sheet's full width merely advances the column.
                    if (columna + rep > kHojaMaxColumnas) Celdas::demasiadasColumnas();
                    for (qint64 k = 0; k < rep; ++k) fijas.append({columna + k, texto});
                }
                // Held at one past the limit, which is enough for text further along the row to be
                // refused.
                columna = std::min(columna + rep, kHojaMaxColumnas + 1);
            }
            // Repeated rows with something in them are refused before one is laid out.
            if (!fijas.isEmpty() && fila + veces > kHojaMaxFilas) Celdas::demasiadasFilas();
            // With fila at 2, three repetitions and two texts, rows 2 to 4 receive both and fila
            // becomes 5. Blank rows skip the loop however often they repeat.
            for (qint64 k = 0; k < veces && !fijas.isEmpty(); ++k)
                for (const auto& [col, texto] : fijas) celdas.pon(fila + k, col, texto);
            fila = std::min(fila + veces, kHojaMaxFilas + 1);
        } else if (e.hasLocalName("table-header-rows") || e.hasLocalName("table-row-group") || e.hasLocalName("table-rows")) {
            filasOds(n, celdas, fila);
        }
    }
}

// Reads only the first table. An absent level passes an empty element down, so the single test of
// tabla covers body, spreadsheet and table.
THojaCalculo leeOds(const Zip& zip)
{
    const XmlDocument doc = zip.xml(QStringLiteral("content.xml"));
    const XmlElement body = doc.root().child("body");
    const XmlElement hojas = body ? body.child("spreadsheet") : XmlElement();
    const XmlElement tabla = hojas ? hojas.child("table") : XmlElement();
    if (!tabla) throw EVelmora(QStringLiteral("El libro no tiene ninguna hoja."));
    Celdas celdas;
    qint64 fila = 0;
    filasOds(tabla.node(), celdas, fila);
    return celdas.hoja();
}

} // namespace

// Writes whole values below 1e15 without decimals, so 3.0 gives "3"; the bound keeps the cast well
// within qint64. The rest use the shortest digits that read back as the same double, never an
// exponent, with the decimal point of the default locale.
QString TextoNumeroHoja(double valor)
{
    if (std::isfinite(valor) && valor == std::floor(valor) && std::abs(valor) < 1e15) return QString::number(qint64(valor));
    QString s = QString::number(valor, 'f', QLocale::FloatingPointShortest);
    const QString coma = QLocale().decimalPoint();
    if (coma != QLatin1String(".")) s.replace(QLatin1Char('.'), coma);
    return s;
}

// An invalid date gives an empty text.
QString TextoFechaHoja(const QDate& fecha)
{
    return fecha.toString(QStringLiteral("dd/MM/yyyy"));
}

THojaCalculo LeeHojaCalculo(const QString& ruta)
{
    QFile f(ruta);
    if (!f.open(QIODevice::ReadOnly)) throw EVelmora(QStringLiteral("No se ha podido abrir el fichero %1.").arg(ruta));
    // Eight bytes cover the longest signature tested; a shorter file simply matches less. The file
    // is closed before the chosen reader opens it again by path.
    const QByteArray firma = f.read(8);
    f.close();
    if (firma.startsWith(QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8))) return leeXls(ruta);
    if (!firma.startsWith("PK")) noEsLibro(ruta);
    const Zip zip(ruta);
    if (zip.tiene(QStringLiteral("content.xml"))) return leeOds(zip);
    // The package relationships are enough to try, because they may place the workbook somewhere
    // other than the usual path.
    if (zip.tiene(QStringLiteral("xl/workbook.xml")) || zip.tiene(QStringLiteral("_rels/.rels"))) return leeXlsx(zip);
    noEsLibro(ruta);
}
