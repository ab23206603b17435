/*
 * Validates XML held in memory against an XSD file and returns the problems found as lines of
 * text. validateAgainstSchema gets the compiled schema from loadSchema, parses the document and
 * runs the validation, while collectError appends what libxml2 reports to the same list the caller
 * receives. Compiled schemas stay in a cache for the rest of the process. isWellFormed needs no
 * schema.
 */
#include "treasury/tests/SepaSchemaValidator.h"

#include <QDir>
#include <QFileInfo>

#include <libxml/parser.h>
#include <libxml/xmlschemas.h>

#include <map>
#include <memory>
#include <mutex>

namespace sepatest {
namespace {

struct SchemaDeleter {
    void operator()(xmlSchemaPtr s) const { xmlSchemaFree(s); }
};

// ctx is the QStringList registered together with the callback. The message is trimmed because
// libxml2 ends its texts with a line break.
void collectError(void* ctx, xmlError* error)
{
    auto* list = static_cast<QStringList*>(ctx);
    list->append(QStringLiteral("line %1: %2").arg(error->line).arg(QString::fromUtf8(error->message).trimmed()));
}

// The callback's parameter became const in newer libxml2; same ABI either way.
const auto collectErrorCompat = reinterpret_cast<xmlStructuredErrorFunc>(&collectError);

xmlSchemaPtr loadSchema(const QString& schema, QStringList& errors)
{
    // The lock is held through the parse too, so two threads cannot compile the same schema twice.
    // The returned pointer belongs to the cache; callers must not free it.
    static std::mutex mutex;
    static std::map<QString, std::unique_ptr<xmlSchema, SchemaDeleter>> cache;
    std::lock_guard lock(mutex);
    auto it = cache.find(schema);
    if (it != cache.end())
        return it->second.get();
    const QString path = schemaDir() + QLatin1Char('/') + schema + QStringLiteral(".xsd");
    if (!QFileInfo::exists(path)) {
        errors.append(QStringLiteral("schema not found: ") + path);
        return nullptr;
    }
    xmlSchemaParserCtxtPtr parser = xmlSchemaNewParserCtxt(QFile::encodeName(path).constData());
    xmlSchemaSetParserStructuredErrors(parser, collectErrorCompat, &errors);
    xmlSchemaPtr parsed = xmlSchemaParse(parser);
    xmlSchemaFreeParserCtxt(parser);
    // A failed parse is not cached, so the next call tries again and reports its errors again.
    if (!parsed)
        return nullptr;
    return cache.emplace(schema, std::unique_ptr<xmlSchema, SchemaDeleter>(parsed)).first->second.get();
}

} // namespace

QString schemaDir()
{
    const QString dir = QStringLiteral(VELMORA_SHARED_DIR) + QStringLiteral("/schemas/sepa");
    return QFileInfo(dir).isDir() ? QDir(dir).absolutePath() : QString();
}

QStringList validateAgainstSchema(const QByteArray& xml, const QString& schema)
{
    QStringList errors;
    xmlSchemaPtr xsd = loadSchema(schema, errors);
    // A missing schema must never look like a valid document, so the list returned here always has
    // at least one entry.
    if (!xsd)
        return errors.isEmpty() ? QStringList{QStringLiteral("schema could not be parsed")} : errors;

    xmlDocPtr doc = xmlReadMemory(xml.constData(), int(xml.size()), "sepa.xml", nullptr,
                                  XML_PARSE_NONET | XML_PARSE_NOWARNING);
    if (!doc)
        return {QStringLiteral("not well-formed XML")};
    // libxml2 creates intSubset for a DOCTYPE declaration, which makes it the test for a DTD.
    if (doc->intSubset) {
        xmlFreeDoc(doc);
        return {QStringLiteral("DTD refused")};
    }
    xmlSchemaValidCtxtPtr ctx = xmlSchemaNewValidCtxt(xsd);
    xmlSchemaSetValidStructuredErrors(ctx, collectErrorCompat, &errors);
    const int rc = xmlSchemaValidateDoc(ctx, doc);
    xmlSchemaFreeValidCtxt(ctx);
    xmlFreeDoc(doc);
    // A non-zero result without any message still has to count as a failure, since callers read an
    // empty list as valid.
    if (rc != 0 && errors.isEmpty())
        errors.append(QStringLiteral("validation failed (%1)").arg(rc));
    return errors;
}

bool isWellFormed(const QByteArray& xml)
{
    xmlDocPtr doc = xmlReadMemory(xml.constData(), int(xml.size()), "sepa.xml", nullptr,
                                  XML_PARSE_NONET | XML_PARSE_NOWARNING | XML_PARSE_NOERROR);
    const bool ok = doc && !doc->intSubset;
    if (doc)
        xmlFreeDoc(doc);
    return ok;
}

} // namespace sepatest
