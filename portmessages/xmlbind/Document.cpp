#include "portmessages/xmlbind/Document.h"

#include "portmessages/xmlbind/Error.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <cstring>
#include <sstream>

namespace xmlbind {

namespace {

QString statusText(pugi::xml_parse_status status)
{
    switch (status) {
    case pugi::status_file_not_found: return QStringLiteral("no se encuentra el archivo");
    case pugi::status_io_error: return QStringLiteral("error de lectura");
    case pugi::status_out_of_memory: return QStringLiteral("memoria insuficiente");
    case pugi::status_unrecognized_tag: return QStringLiteral("etiqueta no reconocida");
    case pugi::status_bad_pi: return QStringLiteral("instrucción de proceso mal formada");
    case pugi::status_bad_comment: return QStringLiteral("comentario mal formado");
    case pugi::status_bad_cdata: return QStringLiteral("sección CDATA mal formada");
    case pugi::status_bad_doctype: return QStringLiteral("declaración DOCTYPE mal formada");
    case pugi::status_bad_pcdata: return QStringLiteral("texto mal formado");
    case pugi::status_bad_start_element: return QStringLiteral("etiqueta de apertura mal formada");
    case pugi::status_bad_attribute: return QStringLiteral("atributo mal formado");
    case pugi::status_bad_end_element: return QStringLiteral("etiqueta de cierre mal formada");
    case pugi::status_end_element_mismatch: return QStringLiteral("la etiqueta de cierre no corresponde a la de apertura");
    case pugi::status_append_invalid_root: return QStringLiteral("nodo raíz no válido");
    default: return QStringLiteral("error de sintaxis");
    }
}

QString tooLarge(qint64 size)
{
    return QStringLiteral("El mensaje XML ocupa %1 bytes y el máximo admitido es %2 bytes.")
        .arg(size).arg(Document::kMaxBytes);
}

} // namespace

Document::Document() : doc_(std::make_unique<pugi::xml_document>()) { clear(); }

Document::~Document() = default;

void Document::clear()
{
    doc_->reset();
    pugi::xml_node decl = doc_->append_child(pugi::node_declaration);
    decl.append_attribute("version") = "1.0";
    decl.append_attribute("encoding") = "UTF-8";
}

void Document::parse(const void* data, size_t size, pugi::xml_encoding encoding)
{
    doc_->reset();
    // parse_doctype keeps a DOCTYPE as a node so that it can be refused below;
    // pugixml itself never expands declared entities nor fetches anything.
    const unsigned options = pugi::parse_default | pugi::parse_declaration | pugi::parse_doctype;
    pugi::xml_parse_result result = doc_->load_buffer(data, size, options, encoding);
    if (!result && result.status != pugi::status_no_document_element) {
        doc_->reset();
        throw Error(QStringLiteral("El mensaje no es un XML bien formado: %1 (posición %2).")
                        .arg(statusText(result.status))
                        .arg(static_cast<qint64>(result.offset)));
    }
    int elements = 0;
    for (pugi::xml_node child : doc_->children()) {
        if (child.type() == pugi::node_doctype) {
            doc_->reset();
            throw Error(QStringLiteral("El mensaje XML contiene una declaración DOCTYPE, que no se admite."));
        }
        if (child.type() == pugi::node_element)
            ++elements;
    }
    if (elements > 1) { // the parser accepts fragments; a document has one root
        doc_->reset();
        throw Error(QStringLiteral("El mensaje no es un XML bien formado: tiene más de un elemento raíz."));
    }
}

void Document::loadText(const QString& text)
{
    if (text.size() > kMaxBytes)
        throw Error(tooLarge(text.size()));
    const QByteArray utf8 = text.toUtf8();
    if (utf8.size() > kMaxBytes)
        throw Error(tooLarge(utf8.size()));
    parse(utf8.constData(), static_cast<size_t>(utf8.size()), pugi::encoding_utf8);
}

void Document::loadBytes(const QByteArray& bytes)
{
    if (bytes.size() > kMaxBytes)
        throw Error(tooLarge(bytes.size()));
    parse(bytes.constData(), static_cast<size_t>(bytes.size()), pugi::encoding_auto);
}

void Document::loadFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw Error(QStringLiteral("No se puede abrir el archivo %1: %2.").arg(path, file.errorString()));
    if (file.size() > kMaxBytes)
        throw Error(tooLarge(file.size()));
    const QByteArray bytes = file.read(kMaxBytes + 1);
    loadBytes(bytes);
}

pugi::xml_node Document::documentElement() const { return doc_->document_element(); }

pugi::xml_node Document::bindRoot(const char* name)
{
    pugi::xml_node root = doc_->document_element();
    if (!root)
        return doc_->append_child(name);
    if (std::strcmp(root.name(), name) != 0)
        throw Error(QStringLiteral("El elemento raíz del documento es %1 y no %2.")
                        .arg(QString::fromUtf8(root.name()), QString::fromUtf8(name)));
    return root;
}

QByteArray Document::toBytes() const
{
    std::ostringstream out;
    doc_->save(out, "  ", pugi::format_default, pugi::encoding_utf8);
    const std::string s = out.str();
    return QByteArray(s.data(), static_cast<qsizetype>(s.size()));
}

QString Document::toText() const { return QString::fromUtf8(toBytes()); }

void Document::writeFile(const QString& path) const
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw Error(QStringLiteral("No se puede crear el archivo %1: %2.").arg(path, file.errorString()));
    const QByteArray bytes = toBytes();
    if (file.write(bytes) != bytes.size() || !file.commit())
        throw Error(QStringLiteral("No se puede escribir el archivo %1: %2.").arg(path, file.errorString()));
}

} // namespace xmlbind
