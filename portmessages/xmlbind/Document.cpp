/*
 * Wraps one XmlDocument for the binding layer, adding file access and a check of the root name.
 * Each load empties the document before parsing, so after an error nothing of the old or new
 * content remains. Parsing, limits and serialising are left to XmlDocument.
 */
#include "portmessages/xmlbind/Document.h"

#include "xml/XmlError.h"

#include <QFile>
#include <QSaveFile>
#include <cstring>

namespace xmlbind {

Document::Document() = default;
Document::~Document() = default;
Document::Document(Document&&) noexcept = default;
Document& Document::operator=(Document&&) noexcept = default;

void Document::loadText(const QString& text)
{
    // If parsing throws, the second assignment never happens and this empty document is what
    // stays.
    xml_ = XmlDocument();
    xml_ = XmlDocument::fromText(text);
}

void Document::loadBytes(const QByteArray& bytes)
{
    xml_ = XmlDocument();
    xml_ = XmlDocument::fromBytes(bytes);
}

void Document::loadFile(const QString& path)
{
    // Cleared before opening, so a file that can't be opened also leaves the document empty.
    xml_ = XmlDocument();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw XmlError(QStringLiteral("No se puede abrir el archivo %1: %2.").arg(path, file.errorString()));
    // One byte over the limit is enough for the loader to refuse a file that is too big.
    xml_ = XmlDocument::fromBytes(file.read(XmlLimits().maxBytes + 1));
}

pugi::xml_node Document::documentElement() const { return xml_.root().node(); }

pugi::xml_node Document::bindRoot(const char* name)
{
    pugi::xml_node root = documentElement();
    if (!root) {
        xml_ = XmlDocument::create(QString::fromUtf8(name));
        return documentElement();
    }
    // The comparison is exact, including case.
    if (std::strcmp(root.name(), name) != 0)
        throw XmlError(QStringLiteral("El elemento raíz del documento es %1 y no %2.")
                           .arg(QString::fromUtf8(root.name()), QString::fromUtf8(name)));
    return root;
}

QByteArray Document::toBytes() const { return xml_.toBytes(); }

QString Document::toText() const { return xml_.toText(); }

void Document::writeFile(const QString& path) const
{
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // write leaves an existing file intact.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw XmlError(QStringLiteral("No se puede crear el archivo %1: %2.").arg(path, file.errorString()));
    const QByteArray bytes = toBytes();
    if (file.write(bytes) != bytes.size() || !file.commit())
        throw XmlError(QStringLiteral("No se puede escribir el archivo %1: %2.").arg(path, file.errorString()));
}

} // namespace xmlbind
