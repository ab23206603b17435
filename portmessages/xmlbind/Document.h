#pragma once
// An XML document received from outside or built for a binding. Loading is
// defensive: the size is bounded, any DOCTYPE is refused (so no entity is ever
// declared or fetched) and a malformed text raises an Error in Spanish.
#include <QByteArray>
#include <QString>
#include <memory>
#include <pugixml.hpp>

namespace xmlbind {

class Document {
public:
    // Largest message accepted; port messages are a few kilobytes.
    static constexpr qsizetype kMaxBytes = 8 * 1024 * 1024;

    Document();
    ~Document();
    Document(const Document&) = delete;
    Document& operator=(const Document&) = delete;
    Document(Document&&) noexcept = default;
    Document& operator=(Document&&) noexcept = default;

    // Replaces the content with the parsed text. The QString form ignores any
    // encoding named in the declaration (the text is already decoded); the byte
    // form honours a byte-order mark or the declaration (UTF-8, UTF-16, Latin-1).
    void loadText(const QString& text);
    void loadBytes(const QByteArray& bytes);
    void loadFile(const QString& path);

    // Empty document with version "1.0" declaration.
    void clear();

    pugi::xml_node documentElement() const;
    // The document element when it bears `name`; a document without one gets a
    // new empty element of that name. Any other root raises an Error.
    pugi::xml_node bindRoot(const char* name);

    // UTF-8 text with declaration, indented; writeFile goes through a temporary
    // file that replaces the target only when complete.
    QByteArray toBytes() const;
    QString toText() const;
    void writeFile(const QString& path) const;

    pugi::xml_document& pugi() { return *doc_; }
    const pugi::xml_document& pugi() const { return *doc_; }

private:
    void parse(const void* data, size_t size, pugi::xml_encoding encoding);

    std::unique_ptr<pugi::xml_document> doc_;
};

} // namespace xmlbind
