/*
 * Builds a ReportTemplate from report XML and finds template files on disk. load reads a file
 * under a size cap and hands the bytes to parse, which walks the children of <report> once,
 * filling in page, parameters, datasets and bands; each band parses its elements, and bracketed
 * expressions in their text go through parseText. Aggregates met in a band's visibility and
 * elements collect in one list on the template, in reading order, with aggregateBand kept parallel
 * to it. Input that a check rejects raises a ReportError. Positions and sizes become points while
 * parsing; font sizes and line widths stay as written.
 */
#include "output/ReportTemplate.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <pugixml.hpp>
#include <string_view>

#include "platform/Recursos.h"
#include "xml/XmlDocument.h"
#include "xml/XmlError.h"

namespace report {

namespace {

// A point is 1/72 inch and an inch is 25.4 mm, so 1 mm is about 2.835 points and a 10 mm margin
// about 28.35.
constexpr double kPointsPerMm = 72.0 / 25.4;
constexpr qint64 kMaxTemplateBytes = 8 * 1024 * 1024;

// The default applies only when the attribute is missing; one written as "" comes back empty.
QString attr(const pugi::xml_node& n, const char* name, const QString& def = {})
{
    pugi::xml_attribute a = n.attribute(name);
    return a ? QString::fromUtf8(a.value()) : def;
}

// [[noreturn]] lets bandType and parsePageSize end on a call to this without returning a value.
[[noreturn]] void bad(const QString& what)
{
    throw ReportError(QStringLiteral("Plantilla de informe no válida: %1").arg(what));
}

double number(const pugi::xml_node& n, const char* name, double def = 0.0)
{
    pugi::xml_attribute a = n.attribute(name);
    if (!a) return def;
    bool ok = false;
    double v = QString::fromUtf8(a.value()).trimmed().toDouble(&ok); // "." decimals, as in every file
    if (!ok || v < -10000 || v > 10000) bad(QStringLiteral("el atributo %1 de <%2> no es un número").arg(QLatin1String(name), QLatin1String(n.name())));
    return v;
}

// Any word other than true, 1 or yes counts as false, even where the default is true: wrap="no"
// turns wrapping off, and leaving wrap out keeps it on.
bool flag(const pugi::xml_node& n, const char* name, bool def = false)
{
    pugi::xml_attribute a = n.attribute(name);
    if (!a) return def;
    QString v = QString::fromUtf8(a.value()).trimmed().toLower();
    return v == u"true" || v == u"1" || v == u"yes";
}

// A missing or blank attribute gives a null pointer, which is how parse detects a group header
// without its expression.
std::shared_ptr<const Expression> optionalExpression(const pugi::xml_node& n, const char* name, QList<AggregateDef>* aggregates = nullptr)
{
    QString t = attr(n, name).trimmed();
    if (t.isEmpty()) return {};
    return Expression::compile(t, aggregates);
}

// Every text and CDATA child joined (child_value() gives only the first).
QString content(const pugi::xml_node& n)
{
    QString out;
    for (pugi::xml_node c = n.first_child(); c; c = c.next_sibling())
        if (c.type() == pugi::node_pcdata || c.type() == pugi::node_cdata) out += QString::fromUtf8(c.value());
    return out;
}

// "id=factura; serie=serie" gives (ID, FACTURA) and (SERIE, SERIE). Empty text gives an empty
// list, and a pair without exactly one "=" or with a blank side is rejected.
QList<QPair<QString, QString>> links(const QString& text)
{
    QList<QPair<QString, QString>> out;
    for (const QString& pair : text.split(u';', Qt::SkipEmptyParts)) {
        QStringList sides = pair.split(u'=');
        if (sides.size() != 2 || sides[0].trimmed().isEmpty() || sides[1].trimmed().isEmpty())
            bad(QStringLiteral("enlace «%1»").arg(pair));
        out.append({sides[0].trimmed().toUpper(), sides[1].trimmed().toUpper()});
    }
    return out;
}

// Splits text into literal and expression parts, in order. "N [A.B#n2]" becomes the literal "N "
// and the expression A.B with format "n2": the bracket is at 2, the hash at 6 and the closing
// bracket at 9, so the expression is the 3 characters from 3 and the format the 2 from 7.
TextTemplate parseText(const QString& text, QList<AggregateDef>* aggregates)
{
    TextTemplate t;
    QString literal;
    int i = 0;
    const int n = int(text.size());
    while (i < n) {
        QChar c = text[i];
        // Doubled brackets must be tested before the single "[" below, or "[[x]]" would open an
        // expression instead of giving the literal "[x]". A lone "]" is kept as ordinary text.
        if (c == u'[' && i + 1 < n && text[i + 1] == u'[') { literal += u'['; i += 2; continue; }
        if (c == u']' && i + 1 < n && text[i + 1] == u']') { literal += u']'; i += 2; continue; }
        if (c != u'[') { literal += c; ++i; continue; }
        // An expression up to the matching "]" outside quotes; "#" outside quotes starts the format.
        int j = i + 1;
        QChar quote;
        int hash = -1;
        int depth = 0;
        for (; j < n; ++j) {
            QChar d = text[j];
            // Within quotes, brackets and "#" lose their meaning until the same quote character
            // returns, so a string literal may contain them.
            if (!quote.isNull()) { if (d == quote) quote = QChar(); continue; }
            if (d == u'\'' || d == u'"') { quote = d; continue; }
            if (d == u'[') ++depth;
            if (d == u']') { if (depth == 0) break; --depth; }
            // Only the first "#" splits off the format; later ones stay in the format text.
            if (d == u'#' && hash < 0) hash = j;
        }
        if (j >= n) bad(QStringLiteral("falta «]» en «%1»").arg(text));
        // The pending literal has to be stored before the expression so that the parts keep the
        // order of the text.
        if (!literal.isEmpty()) { t.parts.append({literal, nullptr, {}}); literal.clear(); }
        QString expr = text.mid(i + 1, (hash >= 0 ? hash : j) - i - 1);
        QString fmt = hash >= 0 ? text.mid(hash + 1, j - hash - 1) : QString();
        t.parts.append({QString(), Expression::compile(expr.trimmed(), aggregates), fmt.trimmed()});
        i = j + 1;
    }
    if (!literal.isEmpty()) t.parts.append({literal, nullptr, {}});
    return t;
}

QColor color(const pugi::xml_node& n, const char* name, const QColor& def)
{
    QString v = attr(n, name).trimmed();
    if (v.isEmpty()) return def;
    QColor c = QColor::fromString(v);
    if (!c.isValid()) bad(QStringLiteral("color «%1»").arg(v));
    return c;
}

Qt::Alignment alignment(const pugi::xml_node& n)
{
    Qt::Alignment a;
    QString h = attr(n, "align", QStringLiteral("left")).toLower();
    a |= h == u"center" ? Qt::AlignHCenter : h == u"right" ? Qt::AlignRight : h == u"justify" ? Qt::AlignJustify : Qt::AlignLeft;
    QString v = attr(n, "valign", QStringLiteral("top")).toLower();
    a |= v == u"center" ? Qt::AlignVCenter : v == u"bottom" ? Qt::AlignBottom : Qt::AlignTop;
    return a;
}

// Expressions compile in a fixed order: visible, source, then the text. Aggregate ids are
// positions in the shared list, so entries already in it must not be moved or removed afterwards.
Element parseElement(const pugi::xml_node& n, const ReportTemplate& t, QList<AggregateDef>* aggregates)
{
    Element e;
    const QString tag = QString::fromUtf8(n.name());
    if (tag == u"text") e.kind = ElementKind::Text;
    else if (tag == u"richtext") e.kind = ElementKind::RichText;
    else if (tag == u"line") e.kind = ElementKind::Line;
    else if (tag == u"box") e.kind = ElementKind::Box;
    else if (tag == u"image") e.kind = ElementKind::Image;
    else if (tag == u"qrcode") e.kind = ElementKind::QrCode;
    else if (tag == u"barcode") e.kind = ElementKind::Barcode;
    else bad(QStringLiteral("elemento desconocido <%1>").arg(tag));

    if (e.kind == ElementKind::Line) {
        QPointF p1(number(n, "x1"), number(n, "y1")), p2(number(n, "x2"), number(n, "y2"));
        // The corners are the line's start and end points, so width or height is negative when the
        // line runs left or up: x1=10, x2=4 gives -6 mm. For that reason the negative size check
        // covers only the other kinds.
        e.rect = QRectF(p1 * kPointsPerMm, p2 * kPointsPerMm);
        e.frameWidth = number(n, "width", 0.5);
    } else {
        e.rect = QRectF(number(n, "x"), number(n, "y"), number(n, "w"), number(n, "h"));
        e.rect = QRectF(e.rect.topLeft() * kPointsPerMm, e.rect.size() * kPointsPerMm);
        if (e.rect.width() < 0 || e.rect.height() < 0) bad(QStringLiteral("tamaño negativo en <%1>").arg(tag));
        e.frameWidth = number(n, "frame", e.kind == ElementKind::Box ? 0.5 : 0.0);
    }
    // The template's font is the fallback, so parse has to set it before it reaches the bands.
    e.fontFamily = attr(n, "font", t.fontFamily);
    e.fontSize = number(n, "size", 9.0);
    if (e.fontSize <= 0 || e.fontSize > 200) bad(QStringLiteral("tamaño de letra %1").arg(e.fontSize));
    e.bold = flag(n, "bold");
    e.italic = flag(n, "italic");
    e.underline = flag(n, "underline");
    e.color = color(n, "color", Qt::black);
    e.fill = color(n, "fill", QColor());
    e.frameColor = color(n, "frame-color", Qt::black);
    e.align = alignment(n);
    e.wrap = flag(n, "wrap", true);
    e.stretch = flag(n, "stretch");
    e.keepAspect = flag(n, "keep-aspect", true);
    e.visible = optionalExpression(n, "visible", aggregates);
    e.file = attr(n, "file");
    e.source = optionalExpression(n, "source", aggregates);
    // Only text containing a line break is trimmed below; a one-line "Total: " keeps its trailing
    // space.
    QString text = content(n);
    if (e.kind == ElementKind::Text || e.kind == ElementKind::RichText || e.kind == ElementKind::QrCode || e.kind == ElementKind::Barcode) {
        // Leading and trailing blank lines of the element are layout of the XML file.
        if (text.contains(u'\n')) text = text.trimmed();
        e.text = parseText(text, aggregates);
    }
    return e;
}

// The match is case-sensitive, unlike page sizes and alignments: "Title" is rejected.
BandType bandType(const QString& s)
{
    static const QList<QPair<QString, BandType>> names = {
        {QStringLiteral("title"), BandType::Title}, {QStringLiteral("pageHeader"), BandType::PageHeader},
        {QStringLiteral("columnHeader"), BandType::ColumnHeader}, {QStringLiteral("masterData"), BandType::MasterData},
        {QStringLiteral("detailData"), BandType::DetailData}, {QStringLiteral("detailFooter"), BandType::DetailFooter},
        {QStringLiteral("groupHeader"), BandType::GroupHeader}, {QStringLiteral("groupFooter"), BandType::GroupFooter},
        {QStringLiteral("summary"), BandType::Summary}, {QStringLiteral("pageFooter"), BandType::PageFooter}};
    for (const auto& n : names)
        if (n.first == s) return n.second;
    bad(QStringLiteral("banda desconocida «%1»").arg(s));
}

QPageSize parsePageSize(const QString& s)
{
    const QString v = s.trimmed().toUpper();
    if (v.isEmpty() || v == u"A4") return QPageSize(QPageSize::A4);
    if (v == u"A5") return QPageSize(QPageSize::A5);
    if (v == u"A3") return QPageSize(QPageSize::A3);
    if (v == u"LETTER") return QPageSize(QPageSize::Letter);
    // The text is already in upper case, so "210x99" splits at "X" into 210 and 99. Both sides
    // must lie strictly between 10 and 2000 mm; anything else falls through to the error.
    QStringList wh = v.split(u'X'); // "210x99" in mm
    bool ok1 = false, ok2 = false;
    if (wh.size() == 2) {
        double w = wh[0].toDouble(&ok1), h = wh[1].toDouble(&ok2);
        if (ok1 && ok2 && w > 10 && h > 10 && w < 2000 && h < 2000) return QPageSize(QSizeF(w, h), QPageSize::Millimeter);
    }
    bad(QStringLiteral("tamaño de página «%1»").arg(s));
}

} // namespace

bool TextTemplate::usesVariable(const QString& name) const
{
    for (const Part& p : parts)
        if (p.expression && p.expression->usesVariable(name)) return true;
    return false;
}

QString TextTemplate::evaluate(const EvalContext& context) const
{
    // A single literal is returned directly without reading the context. With no parts at all, the
    // loop below yields an empty string.
    if (parts.size() == 1 && !parts.front().expression) return parts.front().literal;
    QString out;
    for (const Part& p : parts) {
        if (p.expression) out += value::format(p.expression->evaluate(context), p.format);
        else out += p.literal;
    }
    return out;
}

bool Band::stretches() const
{
    for (const Element& e : elements)
        if (e.stretch) return true;
    return false;
}

// Landscape swaps the sides whatever their proportions: A4 goes from 595 x 842 to 842 x 595
// points, but a custom "297x210" marked landscape ends up 210 mm wide.
QSizeF ReportTemplate::pageSizePoints() const
{
    QSizeF s = pageSize.size(QPageSize::Point);
    return orientation == QPageLayout::Landscape ? s.transposed() : s;
}

std::shared_ptr<const ReportTemplate> ReportTemplate::load(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw ReportError(QStringLiteral("No se puede abrir el informe %1.").arg(QDir::toNativeSeparators(path)));
    if (f.size() > kMaxTemplateBytes)
        throw ReportError(QStringLiteral("El informe %1 es demasiado grande.").arg(QDir::toNativeSeparators(path)));
    // Reading one byte past the limit lets parse reject a file that grew after the size check,
    // instead of working on a truncated copy.
    QByteArray bytes = f.read(kMaxTemplateBytes + 1);
    auto t = parse(bytes, QFileInfo(path).absolutePath());
    return t;
}

std::shared_ptr<const ReportTemplate> ReportTemplate::parse(const QByteArray& xml, const QString& baseDir)
{
    if (xml.size() > kMaxTemplateBytes) bad(QStringLiteral("demasiado grande"));
    // The shared reader refuses DTDs and entities and bounds size and depth.
    XmlDocument doc;
    try {
        doc = XmlDocument::fromBytes(xml, XmlLimits{kMaxTemplateBytes, 64});
    } catch (const XmlError& e) {
        bad(QStringLiteral("XML mal formado: %1").arg(e.mensaje()));
    }
    // The node is a handle into doc's tree, so doc has to stay alive during the walk; what the
    // template keeps is copied into strings and values.
    pugi::xml_node root = doc.root().node();
    if (!root || std::string_view(root.name()) != "report") bad(QStringLiteral("falta el elemento <report>"));

    auto t = std::make_shared<ReportTemplate>();
    t->baseDir = baseDir;
    t->name = attr(root, "name");
    // The fraction is dropped before the range check: 2.7 gives 2 copies, and 0.5 becomes 0 and is
    // rejected.
    t->copies = int(number(root, "copies", 1));
    if (t->copies < 1 || t->copies > 99) bad(QStringLiteral("copias %1").arg(t->copies));
    t->fontFamily = attr(root, "font", t->fontFamily);
    t->margins = QMarginsF(10, 10, 10, 10) * kPointsPerMm;

    for (pugi::xml_node n = root.first_child(); n; n = n.next_sibling()) {
        if (n.type() != pugi::node_element) continue;
        const QString tag = QString::fromUtf8(n.name());
        if (tag == u"page") {
            t->pageSize = parsePageSize(attr(n, "size"));
            t->orientation = attr(n, "orientation").toLower() == u"landscape" ? QPageLayout::Landscape : QPageLayout::Portrait;
            // The order is left, top, right, bottom, in millimetres, each from 0 to 100.
            QStringList m = attr(n, "margins", QStringLiteral("10,10,10,10")).split(u',');
            if (m.size() != 4) bad(QStringLiteral("márgenes"));
            double v[4];
            for (int i = 0; i < 4; ++i) {
                bool ok = false;
                v[i] = m[i].trimmed().toDouble(&ok);
                if (!ok || v[i] < 0 || v[i] > 100) bad(QStringLiteral("márgenes"));
            }
            t->margins = QMarginsF(v[0], v[1], v[2], v[3]) * kPointsPerMm;
        } else if (tag == u"parameter") {
            ParameterDef p{attr(n, "name"), {}};
            if (p.name.isEmpty()) bad(QStringLiteral("parámetro sin nombre"));
            // An empty default="" is still stored as the default, which keeps it distinct from a
            // parameter that declares none.
            if (n.attribute("default")) p.defaultValue = attr(n, "default");
            t->parameters.append(p);
        } else if (tag == u"dataset") {
            DatasetDef d;
            d.name = attr(n, "name");
            if (d.name.isEmpty()) bad(QStringLiteral("conjunto de datos sin nombre"));
            d.sql = content(n).trimmed();
            d.master = attr(n, "master");
            d.link = links(attr(n, "link"));
            t->datasets.append(d);
        } else if (tag == u"band") {
            Band b;
            b.type = bandType(attr(n, "type"));
            b.name = attr(n, "name");
            b.height = number(n, "height") * kPointsPerMm;
            if (b.height < 0) bad(QStringLiteral("altura de banda"));
            b.dataset = attr(n, "dataset");
            b.master = attr(n, "master");
            b.link = links(attr(n, "link"));
            b.group = attr(n, "group");
            b.newPage = flag(n, "new-page");
            b.repeatOnNewPage = flag(n, "repeat");
            const int before = int(t->aggregates.size());
            b.visible = optionalExpression(n, "visible", &t->aggregates);
            // No aggregate list is passed here, so a grouping expression adds nothing to the
            // template's aggregates.
            b.groupBy = optionalExpression(n, "expression");
            if ((b.type == BandType::MasterData || b.type == BandType::DetailData) && b.dataset.isEmpty())
                bad(QStringLiteral("banda de datos sin conjunto de datos"));
            if (b.type == BandType::GroupHeader && !b.groupBy) bad(QStringLiteral("cabecera de grupo sin expresión"));
            for (pugi::xml_node e = n.first_child(); e; e = e.next_sibling())
                if (e.type() == pugi::node_element) b.elements.append(parseElement(e, *t, &t->aggregates));
            // Must run before the band is appended, while bands.size() is still this band's index.
            // If band 0 adds two aggregates and band 1 adds one, aggregateBand is {0, 0, 1}.
            for (int i = before; i < t->aggregates.size(); ++i) t->aggregateBand.append(int(t->bands.size()));
            t->bands.append(b);
        } else {
            bad(QStringLiteral("elemento desconocido <%1>").arg(tag));
        }
    }
    // Checked after the loop because the final size, orientation and margins are known only then.
    // A "15x15" page with the default margins fails here, since 10 + 10 mm exceeds 15.
    QSizeF page = t->pageSizePoints();
    if (t->margins.left() + t->margins.right() >= page.width() || t->margins.top() + t->margins.bottom() >= page.height())
        bad(QStringLiteral("márgenes mayores que la página"));
    return t;
}

// The environment variable wins and is not checked for existence. The last resort is the first
// candidate path, also unchecked, or an empty string when there are no candidates, so callers must
// test the file they build from it.
QString templatesFolder()
{
    QString env = qEnvironmentVariable("VELMORA_TEMPLATES");
    if (!env.isEmpty()) return env;
    // share/velmora/templates of the installed layout, or of the build tree laid out the same way.
    const QString relativa = QStringLiteral("share/velmora/templates");
    const QString instalada = platform::RutaRecurso(relativa);
    if (!instalada.isEmpty()) return instalada;
    const QString app = platform::CarpetaPrograma();
    if (QFileInfo(app + QStringLiteral("/templates")).isDir()) return app + QStringLiteral("/templates");
    return platform::CandidatosRecurso(relativa).value(0);
}

// Returns an absolute path to an existing file, or an empty string. A stored fr3 or rav name is
// never returned itself: "C:\inf\factura.v2.fr3" keeps the base name "factura.v2", takes
// kTemplateExtension and is looked up in the templates folder.
QString resolveTemplatePath(const QString& storedPath)
{
    QString path = storedPath.trimmed();
    if (path.isEmpty()) return {};
    path.replace(u'\\', u'/');
    QFileInfo fi(path);
    const QString suffix = fi.suffix().toLower();
    if (suffix != u"fr3" && suffix != u"rav") return fi.exists() ? fi.absoluteFilePath() : QString();
    const QString ours = fi.completeBaseName() + QLatin1String(kTemplateExtension);
    // Old drive letters ("C:/...") cannot exist here; only the name then counts.
    const bool windowsPath = path.size() > 1 && path[1] == u':';
    // A converted template beside the stored path takes precedence over the shipped one of the
    // same name.
    if (!windowsPath) {
        QFileInfo beside(fi.absolutePath() + u'/' + ours);
        if (beside.exists()) return beside.absoluteFilePath();
    }
    QFileInfo shipped(templatesFolder() + u'/' + ours);
    return shipped.exists() ? shipped.absoluteFilePath() : QString();
}

} // namespace report
