#include "core/HojaCalculo.h"

#include <QDate>
#include <QDateTime>
#include <QFile>
#include <QHash>
#include <QLocale>
#include <QRegularExpression>
#include <QSet>
#include <cmath>
#include <vector>

#include <freexl.h>
#include <zip.h>

#include "base/Excepciones.h"
#include "xml/XmlDocument.h"
#include "xml/XmlError.h"

namespace {

// Cells as they are read; the grid is laid out once the last used cell is known.
class Celdas {
public:
    void pon(qint64 fila, qint64 columna, const QString& texto)
    {
        if (texto.isEmpty()) return;
        if (fila >= kHojaMaxCeldas || columna >= kHojaMaxCeldas || qint64(celdas_.size()) >= kHojaMaxCeldas) demasiado();
        celdas_.push_back({int(fila), int(columna), texto});
        filas_ = std::max(filas_, fila + 1);
        columnas_ = std::max(columnas_, columna + 1);
    }

    THojaCalculo hoja() const
    {
        if (filas_ * columnas_ > kHojaMaxCeldas) demasiado();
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
        throw EVelmora(QStringLiteral("La hoja es demasiado grande para importarla."));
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

[[noreturn]] void noEsLibro(const QString& ruta)
{
    throw EVelmora(QStringLiteral("El fichero %1 no es un libro de Excel ni una hoja de cálculo de OpenDocument.").arg(ruta));
}

// ---- .xls (BIFF, through FreeXL) ----

THojaCalculo leeXls(const QString& ruta)
{
    const void* h = nullptr;
    const QByteArray nombre = QFile::encodeName(ruta);
    struct Cierre {
        const void*& h;
        ~Cierre()
        {
            if (h) freexl_close(h);
        }
    } cierre{h};
    if (freexl_open(nombre.constData(), &h) != FREEXL_OK || freexl_select_active_worksheet(h, 0) != FREEXL_OK)
        throw EVelmora(QStringLiteral("No se ha podido leer el libro %1.").arg(ruta));
    unsigned int filas = 0;
    unsigned short columnas = 0;
    if (freexl_worksheet_dimensions(h, &filas, &columnas) != FREEXL_OK)
        throw EVelmora(QStringLiteral("No se ha podido leer el libro %1.").arg(ruta));
    Celdas celdas;
    for (unsigned int r = 0; r < filas; ++r) {
        for (unsigned short c = 0; c < columnas; ++c) {
            FreeXL_CellValue v;
            if (freexl_get_cell_value(h, r, c, &v) != FREEXL_OK) continue;
            QString texto;
            switch (v.type) {
            case FREEXL_CELL_INT: texto = QString::number(v.value.int_value); break;
            case FREEXL_CELL_DOUBLE: texto = TextoNumeroHoja(v.value.double_value); break;
            case FREEXL_CELL_TEXT:
            case FREEXL_CELL_SST_TEXT: texto = QString::fromUtf8(v.value.text_value); break;
            case FREEXL_CELL_DATE: texto = TextoFechaHoja(QDate::fromString(QString::fromLatin1(v.value.text_value), Qt::ISODate)); break;
            case FREEXL_CELL_DATETIME: {
                const QDateTime dt = QDateTime::fromString(QString::fromLatin1(v.value.text_value), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
                texto = dt.isValid() ? dt.toString(QStringLiteral("dd/MM/yyyy HH:mm:ss")) : QString::fromLatin1(v.value.text_value);
                break;
            }
            case FREEXL_CELL_TIME: texto = QString::fromLatin1(v.value.text_value); break;
            default: break;
            }
            celdas.pon(r, c, texto);
        }
    }
    return celdas.hoja();
}

// ---- zip packages (.xlsx, .ods) ----

class Zip {
public:
    explicit Zip(const QString& ruta) : ruta_(ruta)
    {
        int error = 0;
        z_ = zip_open(QFile::encodeName(ruta).constData(), ZIP_RDONLY, &error);
        if (!z_) throw EVelmora(QStringLiteral("No se ha podido abrir el fichero %1.").arg(ruta));
    }
    ~Zip()
    {
        if (z_) zip_discard(z_);
    }
    Zip(const Zip&) = delete;
    Zip& operator=(const Zip&) = delete;

    bool tiene(const QString& miembro) const { return zip_name_locate(z_, miembro.toUtf8().constData(), 0) >= 0; }

    // The whole member, refused beyond the bound whatever the directory says of its size.
    QByteArray lee(const QString& miembro) const
    {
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
            if (datos.size() + n > kHojaMaxBytesXml) {
                zip_fclose(f);
                Celdas::demasiado();
            }
            datos.append(buffer, qsizetype(n));
        }
        zip_fclose(f);
        return datos;
    }

    XmlDocument xml(const QString& miembro) const
    {
        try {
            XmlLimits limites;
            limites.maxBytes = kHojaMaxBytesXml;
            return XmlDocument::fromBytes(lee(miembro), limites);
        } catch (const XmlError& e) {
            throw EVelmora(QStringLiteral("El libro %1 está dañado (%2): %3").arg(ruta_, miembro, QString::fromUtf8(e.what())));
        }
    }

private:
    QString ruta_;
    zip_t* z_ = nullptr;
};

// Text of every t element below the node, leaving out phonetic runs.
QString textoRuns(pugi::xml_node n)
{
    QString s;
    for (pugi::xml_node c = n.first_child(); c; c = c.next_sibling()) {
        if (c.type() != pugi::node_element) continue;
        const XmlElement e(c);
        if (e.hasLocalName("t")) s += QString::fromUtf8(c.text().get());
        else if (e.hasLocalName("r")) s += textoRuns(c);
    }
    return s;
}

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
    QHash<QString, QString> porId;
    QHash<QString, QString> porTipo;  // last segment of the type URI
};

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

bool formatoEsFecha(QString codigo)
{
    codigo.remove(QRegularExpression(QStringLiteral("\"[^\"]*\"|\\[[^\\]]*\\]|\\\\.|_.|\\*.")));
    return codigo.contains(QLatin1Char('d'), Qt::CaseInsensitive) || codigo.contains(QLatin1Char('y'), Qt::CaseInsensitive);
}

bool formatoIncorporadoEsFecha(int id)
{
    return (id >= 14 && id <= 17) || id == 22 || (id >= 27 && id <= 31) || (id >= 34 && id <= 36) || (id >= 50 && id <= 58);
}

// Column index (0-based) of a reference like "AB12"; -1 when it has no letters.
qint64 columnaDeReferencia(const QString& ref, qint64* fila)
{
    qint64 col = 0;
    int i = 0;
    for (; i < ref.size() && ref.at(i).isLetter(); ++i) {
        col = col * 26 + (ref.at(i).toUpper().unicode() - 'A' + 1);
        if (col > kHojaMaxCeldas) Celdas::demasiado();
    }
    if (i == 0) return -1;
    bool ok = false;
    const qint64 f = ref.mid(i).toLongLong(&ok);
    if (fila) *fila = ok ? f - 1 : -1;
    return col - 1;
}

THojaCalculo leeXlsx(const Zip& zip)
{
    QString libro = QStringLiteral("xl/workbook.xml");
    const Relaciones raiz = relaciones(zip, QStringLiteral(""));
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
            if (primera) hoja = rel.porId.value(atributoLocal(primera.node(), "id"));
        }
    }
    if (hoja.isEmpty() || !zip.tiene(hoja)) throw EVelmora(QStringLiteral("El libro no tiene ninguna hoja."));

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
                const int id = xf.attribute("numFmtId").toInt();
                estiloFecha.push_back(formatoIncorporadoEsFecha(id) || formatosFecha.contains(id));
            }
    }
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
        fila = ok && numero > 0 ? numero - 1 : fila + 1;
        qint64 columna = -1;
        for (pugi::xml_node c = row.first_child(); c; c = c.next_sibling()) {
            if (c.type() != pugi::node_element || !XmlElement(c).hasLocalName("c")) continue;
            // Cell attributes are unqualified in SpreadsheetML.
            const qint64 col = columnaDeReferencia(QString::fromLatin1(c.attribute("r").value()), nullptr);
            columna = col >= 0 ? col : columna + 1;
            const std::string_view tipo = c.attribute("t").value();
            const char* valor = "";
            for (pugi::xml_node v = c.first_child(); v; v = v.next_sibling())
                if (v.type() == pugi::node_element && XmlElement(v).hasLocalName("v")) valor = v.text().get();
            QString texto;
            if (tipo == "s") {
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
                    const double dias = std::floor(x);
                    const QDate d = origen.addDays(qint64(dias));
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
            const int veces = std::clamp(atributoLocal(c, "c").toInt(), 1, 1000);
            s += QString(veces, QLatin1Char(' '));
        } else if (e.hasLocalName("tab")) {
            s += QLatin1Char('\t');
        } else if (e.hasLocalName("line-break")) {
            s += QLatin1Char('\n');
        } else if (!e.hasLocalName("annotation")) {
            textoOds(c, s);
        }
    }
}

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

qint64 repeticiones(pugi::xml_node n, std::string_view atributo)
{
    bool ok = false;
    const qint64 v = atributoLocal(n, atributo).toLongLong(&ok);
    return ok && v > 0 ? v : 1;
}

void filasOds(pugi::xml_node padre, Celdas& celdas, qint64& fila)
{
    for (pugi::xml_node n = padre.first_child(); n; n = n.next_sibling()) {
        if (n.type() != pugi::node_element) continue;
        const XmlElement e(n);
        if (e.hasLocalName("table-row")) {
            const qint64 veces = repeticiones(n, "number-rows-repeated");
            qint64 columna = 0;
            QList<QPair<qint64, QString>> fijas;
            for (pugi::xml_node c = n.first_child(); c; c = c.next_sibling()) {
                if (c.type() != pugi::node_element) continue;
                const XmlElement ec(c);
                if (!ec.hasLocalName("table-cell") && !ec.hasLocalName("covered-table-cell")) continue;
                const qint64 rep = repeticiones(c, "number-columns-repeated");
                const QString texto = textoCeldaOds(c);
                if (!texto.isEmpty()) {
                    if (rep > kHojaMaxCeldas) Celdas::demasiado();
                    for (qint64 k = 0; k < rep; ++k) fijas.append({columna + k, texto});
                }
                columna += rep;
            }
            if (!fijas.isEmpty() && veces > kHojaMaxCeldas) Celdas::demasiado();
            for (qint64 k = 0; k < veces && !fijas.isEmpty(); ++k)
                for (const auto& [col, texto] : fijas) celdas.pon(fila + k, col, texto);
            fila += veces;
        } else if (e.hasLocalName("table-header-rows") || e.hasLocalName("table-row-group") || e.hasLocalName("table-rows")) {
            filasOds(n, celdas, fila);
        }
    }
}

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

QString TextoNumeroHoja(double valor)
{
    if (std::isfinite(valor) && valor == std::floor(valor) && std::abs(valor) < 1e15) return QString::number(qint64(valor));
    QString s = QString::number(valor, 'f', QLocale::FloatingPointShortest);
    const QString coma = QLocale().decimalPoint();
    if (coma != QLatin1String(".")) s.replace(QLatin1Char('.'), coma);
    return s;
}

QString TextoFechaHoja(const QDate& fecha)
{
    return fecha.toString(QStringLiteral("dd/MM/yyyy"));
}

THojaCalculo LeeHojaCalculo(const QString& ruta)
{
    QFile f(ruta);
    if (!f.open(QIODevice::ReadOnly)) throw EVelmora(QStringLiteral("No se ha podido abrir el fichero %1.").arg(ruta));
    const QByteArray firma = f.read(8);
    f.close();
    if (firma.startsWith(QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8))) return leeXls(ruta);
    if (!firma.startsWith("PK")) noEsLibro(ruta);
    const Zip zip(ruta);
    if (zip.tiene(QStringLiteral("content.xml"))) return leeOds(zip);
    if (zip.tiene(QStringLiteral("xl/workbook.xml")) || zip.tiene(QStringLiteral("_rels/.rels"))) return leeXlsx(zip);
    noEsLibro(ruta);
}
