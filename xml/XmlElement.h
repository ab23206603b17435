#pragma once
// A light handle on one element of an XmlDocument (the document owns the element;
// the handle must not outlive it). Reading: children by local name in document order,
// element siblings, leaf text. Writing: child elements with text, attributes.
#include <QString>
#include <string_view>
#include <vector>

#include <pugixml.hpp>

class XmlElement {
public:
    XmlElement() = default;
    explicit XmlElement(pugi::xml_node node);

    bool isNull() const { return !node_; }
    explicit operator bool() const { return !isNull(); }
    pugi::xml_node node() const { return node_; }

    QString name() const;
    // Name without namespace prefix.
    QString localName() const;
    bool hasLocalName(std::string_view utf8Name) const;

    // First child element whose local name is `localName`; null when none.
    XmlElement child(std::string_view localName) const;
    XmlElement child(const QString& localName) const;
    XmlElement child(const char* localName) const { return child(std::string_view(localName)); }
    XmlElement firstChildElement() const;
    XmlElement nextSiblingElement() const;
    std::vector<XmlElement> childElements() const;
    bool hasChildElements() const;

    // The text (character data and CDATA) of a leaf element; throws XmlError when
    // the element holds other elements.
    QString text() const;
    QString attribute(std::string_view name) const;
    bool hasAttribute(std::string_view name) const;

    XmlElement appendChild(const QString& name);
    XmlElement appendTextChild(const QString& name, const QString& text);
    // Inserts a new child element right after `sibling` (a child of this element).
    XmlElement insertChildAfter(const QString& name, XmlElement sibling);
    void setText(const QString& text);
    void setAttribute(const QString& name, const QString& value);

    static bool isValidName(const QString& name);

    bool operator==(const XmlElement& o) const { return node_ == o.node_; }

private:
    pugi::xml_node node_;
};
