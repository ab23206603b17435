/*
 * Turns outside text or bytes into a pugixml tree and writes such a tree back as UTF-8. Bytes are
 * decoded to Unicode first and then take the same path as text: size limit, scan() over the raw
 * characters, the parser, and checkShape() over the finished tree. Each stage refuses its input by
 * throwing XmlError, so a caller receives a document only when all of them passed. Writing goes
 * through the recursive write(), which does its own escaping and layout instead of using
 * pugixml's.
 */
#include "xml/XmlDocument.h"

#include <QRegularExpression>
#include <QStringDecoder>
#include <cstring>
#include <string>
#include <vector>

#include "xml/XmlError.h"

namespace {

QString tooBig(qsizetype limit)
{
    return QStringLiteral("El documento XML supera el tamaño máximo admitido (%1 bytes).").arg(limit);
}

QString position(const std::string& buf, size_t offset)
{
    int line = 1, column = 1;
    for (size_t i = 0; i < offset && i < buf.size(); ++i) {
        if (buf[i] == '\n') {
            ++line;
            column = 1;
        } else if ((static_cast<unsigned char>(buf[i]) & 0xC0) != 0x80) {
            ++column;
        }
    }
    return QStringLiteral("línea %1, columna %2").arg(line).arg(column);
}

// The Char ranges of XML 1.0; surrogates, U+FFFE and U+FFFF fall outside them.
bool isXmlChar(uint32_t c)
{
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD)
        || (c >= 0x10000 && c <= 0x10FFFF);
}

// Checks what pugixml lets through: control characters, document type declarations
// and references to entities that are not the five predefined ones.
void scan(const std::string& buf)
{
    // This first pass looks at every byte, comments and CDATA sections included, since a forbidden
    // character is not allowed there either. The second pass below skips those sections.
    const size_t n = buf.size();
    for (size_t i = 0; i < n; ++i) {
        const auto c = static_cast<unsigned char>(buf[i]);
        if (c < 0x20 && c != 0x9 && c != 0xA && c != 0xD)
            throw XmlError(QStringLiteral("El documento XML contiene un carácter de control no admitido (%1).")
                               .arg(position(buf, i)));
        // U+FFFE and U+FFFF are EF BF BE and EF BF BF in UTF-8; the mask 0xFE drops the last bit,
        // so one comparison finds both.
        if (c == 0xEF && i + 2 < n && static_cast<unsigned char>(buf[i + 1]) == 0xBF
            && (static_cast<unsigned char>(buf[i + 2]) & 0xFE) == 0xBE)
            throw XmlError(QStringLiteral("El documento XML contiene un carácter no admitido (%1).")
                               .arg(position(buf, i)));
    }
    // Gives the position just after the closing mark, or the end of the buffer when there is none.
    // That ends the loop, and the parser then reports the unclosed section.
    auto skipTo = [&](size_t from, const char* end) {
        const size_t p = buf.find(end, from);
        return p == std::string::npos ? n : p + std::strlen(end);
    };
    size_t i = 0;
    while (i < n) {
        const char c = buf[i];
        if (c == '<') {
            // Comments, CDATA and processing instructions are jumped over whole, because "&" and
            // "<!" are plain content there. They must be tested before the general "<!" case,
            // which would otherwise refuse every comment and CDATA section.
            if (buf.compare(i, 4, "<!--") == 0) {
                i = skipTo(i + 4, "-->");
            } else if (buf.compare(i, 9, "<![CDATA[") == 0) {
                i = skipTo(i + 9, "]]>");
            } else if (buf.compare(i, 2, "<?") == 0) {
                i = skipTo(i + 2, "?>");
            } else if (buf.compare(i, 2, "<!") == 0) {
                throw XmlError(QStringLiteral(
                    "El documento XML contiene una declaración de tipo de documento (DTD), que no se admite."));
            } else {
                ++i;
            }
        } else if (c == '&') {
            const size_t semi = buf.find(';', i + 1);
            // A missing semicolon, or one more than 12 bytes away, leaves the reference empty, and
            // an empty reference fails the tests that follow.
            const std::string ref = semi == std::string::npos || semi - i > 12 ? std::string()
                                                                                : buf.substr(i + 1, semi - i - 1);
            bool ok = ref == "amp" || ref == "lt" || ref == "gt" || ref == "quot" || ref == "apos";
            if (!ok && ref.size() >= 2 && ref[0] == '#') {
                const bool hex = ref[1] == 'x';
                const std::string digits = ref.substr(hex ? 2 : 1);
                // Stopping as soon as the value passes 0x10FFFF keeps it far from overflowing 32
                // bits. For "&#x41;" the digits are "41" and the value is 4 * 16 + 1 = 65, which
                // is accepted; "&#0;" has valid digits but isXmlChar() refuses it.
                bool digitsOk = !digits.empty() && digits.size() <= 8;
                uint32_t v = 0;
                for (char d : digits) {
                    int dv = -1;
                    if (d >= '0' && d <= '9') dv = d - '0';
                    else if (hex && d >= 'a' && d <= 'f') dv = d - 'a' + 10;
                    else if (hex && d >= 'A' && d <= 'F') dv = d - 'A' + 10;
                    if (dv < 0) { digitsOk = false; break; }
                    v = v * (hex ? 16 : 10) + uint32_t(dv);
                    if (v > 0x10FFFF) { digitsOk = false; break; }
                }
                ok = digitsOk && isXmlChar(v);
            }
            if (!ok) {
                // The message quotes the reference up to its semicolon but no more than 16 bytes,
                // or 12 bytes when there is no semicolon.
                const std::string shown = buf.substr(i, std::min<size_t>(semi == std::string::npos ? 12 : semi - i + 1, 16));
                throw XmlError(QStringLiteral("El documento XML contiene una referencia no admitida «%1» (%2).")
                                   .arg(QString::fromStdString(shown), position(buf, i)));
            }
            // A semicolon was certainly found here, since an accepted reference is never empty.
            i = semi + 1;
        } else {
            ++i;
        }
    }
}

QString statusText(pugi::xml_parse_status s)
{
    switch (s) {
    case pugi::status_out_of_memory: return QStringLiteral("memoria insuficiente");
    case pugi::status_unrecognized_tag: return QStringLiteral("etiqueta no reconocida");
    case pugi::status_bad_pi: return QStringLiteral("declaración o instrucción de proceso incorrecta");
    case pugi::status_bad_comment: return QStringLiteral("comentario incorrecto");
    case pugi::status_bad_cdata: return QStringLiteral("sección CDATA incorrecta");
    case pugi::status_bad_doctype: return QStringLiteral("declaración de tipo de documento incorrecta");
    case pugi::status_bad_pcdata: return QStringLiteral("texto incorrecto");
    case pugi::status_bad_start_element: return QStringLiteral("etiqueta de apertura incorrecta");
    case pugi::status_bad_attribute: return QStringLiteral("atributo incorrecto");
    case pugi::status_bad_end_element: return QStringLiteral("etiqueta de cierre incorrecta");
    case pugi::status_end_element_mismatch:
        return QStringLiteral("las etiquetas de apertura y cierre no se corresponden");
    default: return QStringLiteral("error interno del analizador");
    }
}

// Declared encoding of a byte document without BOM; empty when not declared.
QString declaredEncoding(const QByteArray& bytes)
{
    // The comparison is made on ASCII bytes, so a UTF-16 document without a BOM counts as
    // undeclared.
    if (!bytes.startsWith("<?xml"))
        return {};
    const qsizetype end = bytes.indexOf("?>");
    // A declaration that does not close within the first 512 bytes is treated as absent, which
    // keeps the search for the encoding name short.
    if (end < 0 || end > 512)
        return {};
    static const QRegularExpression re(QStringLiteral("encoding\\s*=\\s*[\"']([A-Za-z0-9._-]+)[\"']"));
    const auto m = re.match(QString::fromLatin1(bytes.left(end)));
    return m.hasMatch() ? m.captured(1) : QString();
}

// Chooses the decoder in a fixed order: byte order mark, declared encoding, UTF-8. A mark wins
// over whatever the declaration says.
QString decode(const QByteArray& bytes)
{
    auto run = [&](QStringDecoder dec, QByteArrayView data) {
        QString s = dec.decode(data);
        // Qt replaces invalid bytes and carries on, so without this test damaged text would enter
        // the document unnoticed.
        if (dec.hasError())
            throw XmlError(QStringLiteral("El documento XML contiene bytes que no corresponden a su codificación (%1).")
                               .arg(QString::fromLatin1(dec.name())));
        return s;
    };
    // The mark itself is cut off, three bytes here and two for UTF-16, so that it does not become
    // part of the text.
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return run(QStringDecoder(QStringDecoder::Utf8), QByteArrayView(bytes).sliced(3));
    if (bytes.startsWith("\xFF\xFE"))
        return run(QStringDecoder(QStringDecoder::Utf16LE), QByteArrayView(bytes).sliced(2));
    if (bytes.startsWith("\xFE\xFF"))
        return run(QStringDecoder(QStringDecoder::Utf16BE), QByteArrayView(bytes).sliced(2));
    // Upper case makes the comparison ignore how the name was written. ASCII shares the UTF-8
    // decoder because it is a subset of it.
    const QString enc = declaredEncoding(bytes).toUpper();
    if (enc.isEmpty() || enc == QLatin1String("UTF-8") || enc == QLatin1String("US-ASCII"))
        return run(QStringDecoder(QStringDecoder::Utf8), bytes);
    if (enc == QLatin1String("ISO-8859-1") || enc == QLatin1String("LATIN1"))
        return run(QStringDecoder(QStringDecoder::Latin1), bytes);
    // Other names are left to Qt, and one it does not know is refused before any decoding.
    QStringDecoder other(enc.toLatin1().constData());
    if (!other.isValid())
        throw XmlError(QStringLiteral("La codificación «%1» del documento XML no está admitida.").arg(enc));
    return run(std::move(other), bytes);
}

// Checks what the fragment parsing mode lets pass: several roots and text beside the root. Blank
// text at the top level is accepted, and so is a document with no element.
void checkShape(const pugi::xml_document& doc, int maxDepth)
{
    int roots = 0;
    for (pugi::xml_node c = doc.first_child(); c; c = c.next_sibling()) {
        if (c.type() == pugi::node_element)
            ++roots;
        else if ((c.type() == pugi::node_pcdata || c.type() == pugi::node_cdata)
                 && !QString::fromUtf8(c.value()).trimmed().isEmpty())
            throw XmlError(QStringLiteral("El documento XML contiene texto fuera del elemento raíz."));
    }
    if (roots > 1)
        throw XmlError(QStringLiteral("El documento XML tiene más de un elemento raíz."));
    // Depth, without recursion.
    pugi::xml_node node = doc.first_child();
    // Top-level nodes are level 1 and text nodes count as a level too: "<a><b>x</b></a>" reaches
    // 3. The limit also bounds the recursion of write() for a document as it was parsed.
    int depth = 1;
    while (node) {
        if (depth > maxDepth)
            throw XmlError(QStringLiteral("El documento XML supera la profundidad máxima admitida (%1 niveles).")
                               .arg(maxDepth));
        if (node.first_child()) {
            node = node.first_child();
            ++depth;
            continue;
        }
        // After the last sibling, climb until some ancestor has a next one. Reaching the document
        // node means the whole tree has been visited.
        while (node && !node.next_sibling()) {
            node = node.parent();
            --depth;
            if (node == doc)
                return;
        }
        if (node)
            node = node.next_sibling();
    }
}

// A carriage return is written as a reference everywhere because a parser turns a raw one into a
// line feed. In attributes line feeds and tabs need the same, or they would be read back as
// blanks.
void escape(std::string& out, const char* s, bool attribute)
{
    for (; *s; ++s) {
        switch (*s) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '\r': out += "&#13;"; break;
        case '"': out += attribute ? "&quot;" : "\""; break;
        case '\n': out += attribute ? "&#10;" : "\n"; break;
        case '\t': out += attribute ? "&#9;" : "\t"; break;
        default: out += *s;
        }
    }
}

// Writes one node and its subtree at the given depth, ending with CR LF. Node types other than
// elements, comments and processing instructions produce nothing here; text is written by its
// parent element.
void write(std::string& out, pugi::xml_node node, int depth)
{
    const std::string indent(size_t(depth) * 2, ' ');
    switch (node.type()) {
    case pugi::node_element: break;
    case pugi::node_comment:
        out += indent + "<!--" + node.value() + "-->\r\n";
        return;
    case pugi::node_pi:
        out += indent + "<?" + node.name() + (*node.value() ? " " : "") + node.value() + "?>\r\n";
        return;
    default:
        return;
    }
    out += indent + "<" + node.name();
    for (pugi::xml_attribute a = node.first_attribute(); a; a = a.next_attribute()) {
        out += std::string(" ") + a.name() + "=\"";
        escape(out, a.value(), true);
        out += "\"";
    }
    // The children decide the layout: none gives a self-closing tag, any text gives the inline
    // form, and otherwise each child has its own indented line. CDATA counts as text and is
    // written escaped, not as a section.
    bool hasElements = false, hasText = false;
    for (pugi::xml_node c = node.first_child(); c; c = c.next_sibling()) {
        if (c.type() == pugi::node_pcdata || c.type() == pugi::node_cdata)
            hasText = true;
        else
            hasElements = true;
    }
    if (!hasElements && !hasText) {
        out += "/>\r\n";
        return;
    }
    out += ">";
    if (hasText) {
        // Text and mixed content stay on one line so no blank is added to the text.
        for (pugi::xml_node c = node.first_child(); c; c = c.next_sibling()) {
            if (c.type() == pugi::node_pcdata || c.type() == pugi::node_cdata) {
                escape(out, c.value(), false);
            } else {
                // The child is written at depth 0 into its own buffer and loses its final CR LF,
                // since either would add blanks to the surrounding text. "<a>x<b/>y</a>" therefore
                // comes out unchanged.
                std::string inner;
                write(inner, c, 0);
                while (!inner.empty() && (inner.back() == '\n' || inner.back() == '\r'))
                    inner.pop_back();
                out += inner;
            }
        }
    } else {
        out += "\r\n";
        for (pugi::xml_node c = node.first_child(); c; c = c.next_sibling())
            write(out, c, depth + 1);
        out += indent;
    }
    out += std::string("</") + node.name() + ">\r\n";
}

} // namespace

XmlDocument::XmlDocument()
    : doc_(std::make_unique<pugi::xml_document>())
{
}

XmlDocument::~XmlDocument() = default;
// Moving hands over the pointer and leaves the tree where it is, so XmlElement handles into it
// stay valid. The source keeps a null doc_ and may then only be destroyed or assigned to.
XmlDocument::XmlDocument(XmlDocument&&) noexcept = default;
XmlDocument& XmlDocument::operator=(XmlDocument&&) noexcept = default;

XmlDocument XmlDocument::fromText(const QString& text, const XmlLimits& limits)
{
    // A cheap test before converting: UTF-8 never takes fewer bytes than the text has UTF-16
    // units. It can take more, so the size is tested again afterwards: with a limit of 10, six "ñ"
    // pass here as 6 units and fail below as 12 bytes.
    if (text.size() > limits.maxBytes)
        throw XmlError(tooBig(limits.maxBytes));
    const std::string buf = text.toStdString();
    if (qsizetype(buf.size()) > limits.maxBytes)
        throw XmlError(tooBig(limits.maxBytes));
    scan(buf);
    XmlDocument d;
    // Comments, processing instructions and the XML declaration are not requested, so the parser
    // drops them and they do not reappear when the document is written.
    const unsigned options = pugi::parse_cdata | pugi::parse_escapes | pugi::parse_eol | pugi::parse_wconv_attribute
        | pugi::parse_ws_pcdata_single | pugi::parse_fragment; // fragment: keeps stray top-level text to refuse it
    // pugixml copies the buffer, so the tree does not depend on the local string.
    const pugi::xml_parse_result r = d.doc_->load_buffer(buf.data(), buf.size(), options, pugi::encoding_utf8);
    if (r.status != pugi::status_ok && r.status != pugi::status_no_document_element)
        throw XmlError(QStringLiteral("El documento XML no es válido: %1 (%2).")
                           .arg(statusText(r.status), position(buf, size_t(r.offset))));
    checkShape(*d.doc_, limits.maxDepth);
    return d;
}

XmlDocument XmlDocument::fromBytes(const QByteArray& bytes, const XmlLimits& limits)
{
    // Limits the raw input before decoding; fromText() applies the same limit to the UTF-8 form,
    // which can be longer than a Latin-1 original.
    if (bytes.size() > limits.maxBytes)
        throw XmlError(tooBig(limits.maxBytes));
    return fromText(decode(bytes), limits);
}

XmlDocument XmlDocument::create(const QString& rootName)
{
    if (!XmlElement::isValidName(rootName))
        throw XmlError(QStringLiteral("«%1» no es un nombre de elemento XML válido.").arg(rootName));
    XmlDocument d;
    d.doc_->append_child(rootName.toStdString().c_str());
    return d;
}

XmlElement XmlDocument::root() const
{
    return XmlElement(doc_->document_element());
}

QByteArray XmlDocument::toBytes() const
{
    // The declaration is always written here, as UTF-8, whatever encoding the source had.
    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n";
    for (pugi::xml_node c = doc_->first_child(); c; c = c.next_sibling())
        write(out, c, 0);
    return QByteArray::fromStdString(out);
}

QString XmlDocument::toText() const
{
    // The text still declares UTF-8; fromText() can read it back because it does not consult the
    // declaration.
    return QString::fromUtf8(toBytes());
}
