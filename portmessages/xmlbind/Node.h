#pragma once
// Base of every element binding: a light handle on one element of a Document,
// valid while the document lives. Reaching a child by name creates it when it is
// missing, so an absent leaf reads as empty text and an absent group as an empty
// element; values are always text.
#include <QString>
#include <pugixml.hpp>

namespace xmlbind {

class Node {
public:
    Node() = default;
    explicit Node(pugi::xml_node node) : node_(node) {}

    pugi::xml_node xmlNode() const { return node_; }
    bool isNull() const { return !node_; }
    QString nodeName() const;

    // Text of this element: empty when it has no content, the value of its only
    // text or CDATA node; anything else raises an Error naming the element.
    QString text() const;
    void setText(const QString& value) const;

    bool operator==(const Node& other) const { return node_ == other.node_; }

    // The first child element named `name`, appended empty when missing.
    static pugi::xml_node reach(pugi::xml_node parent, const char* name);
    static QString textOf(pugi::xml_node element);
    static void setTextOf(pugi::xml_node element, const QString& value);

protected:
    pugi::xml_node child(const char* name) const { return reach(node_, name); }
    QString childText(const char* name) const { return textOf(reach(node_, name)); }
    void setChildText(const char* name, const QString& value) const { setTextOf(reach(node_, name), value); }

private:
    pugi::xml_node node_;
};

} // namespace xmlbind
