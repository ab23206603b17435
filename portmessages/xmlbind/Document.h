#pragma once
// The document under a binding. Loading goes through XmlDocument, which applies
// the program's rules for outside XML (size and depth bounded, DTDs and undeclared
// entities refused, several roots or stray text refused) and raises XmlError.
#include "xml/XmlDocument.h"

#include <QByteArray>
#include <QString>
#include <pugixml.hpp>

namespace xmlbind {

class Document {
public:
    Document();
    ~Document();
    Document(Document&&) noexcept;
    Document& operator=(Document&&) noexcept;

    // Replaces the content with the parsed text; on failure the document is left empty.
    void loadText(const QString& text);
    void loadBytes(const QByteArray& bytes);
    void loadFile(const QString& path);

    pugi::xml_node documentElement() const;
    // The document element when it bears `name`; a document without one gets a
    // new empty element of that name. Any other root raises XmlError.
    pugi::xml_node bindRoot(const char* name);

    // UTF-8 text, version 1.0; writeFile replaces the target only when complete.
    QByteArray toBytes() const;
    QString toText() const;
    void writeFile(const QString& path) const;

private:
    XmlDocument xml_;
};

} // namespace xmlbind
