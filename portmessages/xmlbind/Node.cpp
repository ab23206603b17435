/*
 * Reads and writes the text of XML elements through pugixml handles, under one rule for both
 * directions: an element holds nothing, or exactly one text or CDATA node. The Node members
 * forward to the static functions, which check the handle before they look at the children.
 */
#include "portmessages/xmlbind/Node.h"

#include "xml/XmlError.h"

namespace xmlbind {

namespace {

void requireElement(pugi::xml_node element)
{
    if (!element)
        throw XmlError(QStringLiteral("Se ha intentado leer un nodo XML inexistente."));
}

// The only child when it is text or CDATA; null when the element is empty.
pugi::xml_node singleTextChild(pugi::xml_node element)
{
    pugi::xml_node first = element.first_child();
    if (!first)
        return {};
    const bool isText = first.type() == pugi::node_pcdata || first.type() == pugi::node_cdata;
    // Text followed by a CDATA section is refused too: it makes two nodes, and neither holds the
    // whole value.
    if (!isText || first.next_sibling())
        throw XmlError(QStringLiteral("El nodo %1 no contiene un único texto.").arg(QString::fromUtf8(element.name())));
    return first;
}

} // namespace

QString Node::nodeName() const { return QString::fromUtf8(node_.name()); }

QString Node::text() const { return textOf(node_); }

void Node::setText(const QString& value) const { setTextOf(node_, value); }

pugi::xml_node Node::reach(pugi::xml_node parent, const char* name)
{
    // pugixml answers a null parent with a null node instead of failing, so without this check a
    // write would be lost silently.
    requireElement(parent);
    pugi::xml_node found = parent.child(name);
    return found ? found : parent.append_child(name);
}

QString Node::textOf(pugi::xml_node element)
{
    requireElement(element);
    pugi::xml_node text = singleTextChild(element);
    return text ? QString::fromUtf8(text.value()) : QString();
}

void Node::setTextOf(pugi::xml_node element, const QString& value)
{
    requireElement(element);
    singleTextChild(element); // refuses elements with child elements, as reading does
    // Clearing first means a CDATA node is replaced by plain text, and an empty value leaves no
    // child at all.
    while (pugi::xml_node c = element.first_child())
        element.remove_child(c);
    if (!value.isEmpty())
        element.append_child(pugi::node_pcdata).set_value(value.toUtf8().constData());
}

} // namespace xmlbind
