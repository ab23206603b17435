#pragma once
// An XML document on pugixml with the rules this program applies to outside XML:
// size and nesting bounded, DTDs and undeclared entities refused, only the five
// predefined entities and character references that denote XML characters, text
// decoded to Unicode whatever the declared encoding (UTF-8, UTF-16, ISO-8859-1).
// Written documents are UTF-8, version 1.0, indented with two blanks, CR LF line ends.
#include <QByteArray>
#include <QString>
#include <memory>

#include "xml/XmlElement.h"

struct XmlLimits {
    qsizetype maxBytes = 8 * 1024 * 1024;
    int maxDepth = 256;
};

class XmlDocument {
public:
    XmlDocument();
    ~XmlDocument();
    XmlDocument(XmlDocument&&) noexcept;
    XmlDocument& operator=(XmlDocument&&) noexcept;

    // Parse; throws XmlError with a Spanish description. A document without any
    // element parses and has a null root.
    static XmlDocument fromText(const QString& text, const XmlLimits& limits = {});
    static XmlDocument fromBytes(const QByteArray& bytes, const XmlLimits& limits = {});
    // A new document whose document element is `rootName`.
    static XmlDocument create(const QString& rootName);

    XmlElement root() const;

    QByteArray toBytes() const;
    QString toText() const;

private:
    std::unique_ptr<pugi::xml_document> doc_;
};
