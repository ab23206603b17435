/*
 * Reads and edits single elements of a pugixml tree through handles that own nothing. The
 * constructor turns any other kind of node into a null handle, so the remaining methods deal only
 * with an element or with null. Reads on a null handle give empty results, while adding a child to
 * one throws. Names and texts are checked before they enter the tree, because the writer escapes
 * markup but does not look for invalid names or characters.
 */
#include "xml/XmlElement.h"

#include <cstring>

#include "xml/XmlError.h"

namespace {

// Takes what follows the last colon: "cac:ID" gives "ID", and a name without a colon is returned
// whole. The view points into the given string and lives no longer than it.
std::string_view localPart(const char* name)
{
    std::string_view n(name);
    const auto colon = n.rfind(':');
    return colon == std::string_view::npos ? n : n.substr(colon + 1);
}

// Everything from U+00C0 up is accepted as a block. The colon is missing on purpose of the rule:
// it may appear inside a name but not begin it.
bool isNameStart(char32_t c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c >= 0xC0;
}

bool isNameChar(char32_t c)
{
    return isNameStart(c) || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == ':' || c == 0xB7;
}

std::string checkedName(const QString& name)
{
    if (!XmlElement::isValidName(name))
        throw XmlError(QStringLiteral("«%1» no es un nombre de elemento XML válido.").arg(name));
    return name.toStdString();
}

// XML 1.0 allows tab, LF, CR and everything from U+0020 except the surrogates
// (which QString pairs up) and U+FFFE/U+FFFF.
void checkText(const QString& element, const QString& text)
{
    for (QChar c : text) {
        const char16_t u = c.unicode();
        if ((u < 0x20 && u != 0x9 && u != 0xA && u != 0xD) || u == 0xFFFE || u == 0xFFFF)
            throw XmlError(QStringLiteral("El texto de %1 contiene un carácter no admitido en XML (U+%2).")
                               .arg(element)
                               .arg(uint(u), 4, 16, QLatin1Char('0')));
    }
}

} // namespace

bool XmlElement::isValidName(const QString& name)
{
    // The empty test must come first, since front() needs at least one character. "cac:ID" passes;
    // "1a" fails on its first character.
    bool ok = !name.isEmpty() && isNameStart(name.front().unicode());
    for (QChar c : name)
        ok = ok && isNameChar(c.unicode());
    return ok;
}

XmlElement::XmlElement(pugi::xml_node node)
    : node_(node.type() == pugi::node_element ? node : pugi::xml_node())
{
}

QString XmlElement::name() const
{
    return QString::fromUtf8(node_.name());
}

QString XmlElement::localName() const
{
    const auto l = localPart(node_.name());
    return QString::fromUtf8(l.data(), qsizetype(l.size()));
}

bool XmlElement::hasLocalName(std::string_view utf8Name) const
{
    return node_ && localPart(node_.name()) == utf8Name;
}

XmlElement XmlElement::child(std::string_view localName) const
{
    // Prefixes are ignored, so elements from different namespaces with the same local name both
    // match and the first in document order wins.
    for (pugi::xml_node c = node_.first_child(); c; c = c.next_sibling())
        if (c.type() == pugi::node_element && localPart(c.name()) == localName)
            return XmlElement(c);
    return {};
}

XmlElement XmlElement::child(const QString& localName) const
{
    const QByteArray n = localName.toUtf8();
    return child(std::string_view(n.constData(), size_t(n.size())));
}

XmlElement XmlElement::firstChildElement() const
{
    for (pugi::xml_node c = node_.first_child(); c; c = c.next_sibling())
        if (c.type() == pugi::node_element)
            return XmlElement(c);
    return {};
}

XmlElement XmlElement::nextSiblingElement() const
{
    if (!node_)
        return {};
    for (pugi::xml_node c = node_.next_sibling(); c; c = c.next_sibling())
        if (c.type() == pugi::node_element)
            return XmlElement(c);
    return {};
}

std::vector<XmlElement> XmlElement::childElements() const
{
    std::vector<XmlElement> out;
    for (pugi::xml_node c = node_.first_child(); c; c = c.next_sibling())
        if (c.type() == pugi::node_element)
            out.emplace_back(c);
    return out;
}

bool XmlElement::hasChildElements() const
{
    return !firstChildElement().isNull();
}

QString XmlElement::text() const
{
    if (!node_)
        return {};
    // Character data and CDATA may alternate inside one element, so the pieces are joined in
    // order: "a" followed by a CDATA section "b" reads as "ab".
    std::string out;
    for (pugi::xml_node c = node_.first_child(); c; c = c.next_sibling()) {
        switch (c.type()) {
        case pugi::node_pcdata:
        case pugi::node_cdata:
            out += c.value();
            break;
        case pugi::node_element:
            throw XmlError(QStringLiteral("El elemento %1 contiene otros elementos y no puede leerse como texto.")
                               .arg(name()));
        default:
            break; // comments and processing instructions hold no text
        }
    }
    return QString::fromStdString(out);
}

// Compares the full name, prefix included, unlike child(). A missing attribute gives a null string
// and one with an empty value an empty string; hasAttribute() tells them apart more plainly.
QString XmlElement::attribute(std::string_view name) const
{
    for (pugi::xml_attribute a = node_.first_attribute(); a; a = a.next_attribute())
        if (name == a.name())
            return QString::fromUtf8(a.value());
    return {};
}

bool XmlElement::hasAttribute(std::string_view name) const
{
    for (pugi::xml_attribute a = node_.first_attribute(); a; a = a.next_attribute())
        if (name == a.name())
            return true;
    return false;
}

XmlElement XmlElement::appendChild(const QString& name)
{
    if (!node_)
        throw XmlError(QStringLiteral("No se puede añadir el elemento %1 a un nodo inexistente.").arg(name));
    return XmlElement(node_.append_child(checkedName(name).c_str()));
}

XmlElement XmlElement::appendTextChild(const QString& name, const QString& text)
{
    XmlElement e = appendChild(name);
    e.setText(text);
    return e;
}

XmlElement XmlElement::insertChildAfter(const QString& name, XmlElement sibling)
{
    // Only a direct child of this element is accepted as the reference point. A null sibling has
    // no parent and is refused by the same test.
    if (!node_ || sibling.node_.parent() != node_)
        throw XmlError(QStringLiteral("No se puede insertar el elemento %1 en esa posición.").arg(name));
    return XmlElement(node_.insert_child_after(checkedName(name).c_str(), sibling.node_));
}

void XmlElement::setText(const QString& text)
{
    if (!node_)
        return;
    // Checked before anything is removed, so a forbidden character leaves the old content in
    // place.
    checkText(name(), text);
    while (pugi::xml_node c = node_.first_child()) {
        if (c.type() == pugi::node_element)
            throw XmlError(QStringLiteral("El elemento %1 contiene otros elementos y no puede recibir un texto.")
                               .arg(name()));
        node_.remove_child(c);
    }
    // An empty text adds no node, so the element has no children and is written as a self-closing
    // tag.
    if (!text.isEmpty())
        node_.append_child(pugi::node_pcdata).set_value(text.toStdString().c_str());
}

void XmlElement::setAttribute(const QString& name, const QString& value)
{
    const std::string n = checkedName(name);
    checkText(name, value);
    // An existing attribute is reused, because a second one with the same name would make the
    // document ill-formed.
    pugi::xml_attribute a = node_.attribute(n.c_str());
    if (!a)
        a = node_.append_attribute(n.c_str());
    a.set_value(value.toStdString().c_str());
}
