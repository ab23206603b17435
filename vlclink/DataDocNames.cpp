/*
 * Compares qualified XML names by the namespace behind the prefix instead of the prefix itself.
 * Each lookup climbs from the element to the nearest declaration, and the attribute and type-name
 * tests compare what it finds with the wanted URI. Only a prefix declared nowhere is judged by its
 * customary spelling.
 */
#include "vlclink/DataDocNames.h"

#include <cstring>

namespace datadoc {

namespace {

bool usualPrefix(const QString& prefix, const char* uri)
{
    if (std::strcmp(uri, kMsdata) == 0) return prefix == QLatin1String("msdata");
    if (std::strcmp(uri, kDiffgr) == 0) return prefix == QLatin1String("diffgr");
    if (std::strcmp(uri, kXs) == 0) return prefix == QLatin1String("xs") || prefix == QLatin1String("xsd");
    return false;
}

bool prefixMeans(const XmlElement& e, const QString& prefix, const char* uri)
{
    const QString bound = namespaceOf(e, prefix);
    // A prefix that is bound to another namespace is refused, even when it is spelled "msdata".
    if (bound.isNull()) return usualPrefix(prefix, uri);
    return bound == QLatin1String(uri);
}

} // namespace

QString namespaceOf(const XmlElement& element, const QString& prefix)
{
    const std::string attr = prefix.isEmpty() ? std::string("xmlns") : "xmlns:" + prefix.toStdString();
    for (pugi::xml_node n = element.node(); n && n.type() == pugi::node_element; n = n.parent()) {
        const pugi::xml_attribute a = n.attribute(attr.c_str());
        if (a) return QString::fromUtf8(a.value());
    }
    // Null means an undeclared prefix, while a missing default namespace is an empty text; callers
    // rely on isNull() to tell them apart.
    return prefix.isEmpty() ? QStringLiteral("") : QString();
}

QString attribute(const XmlElement& element, const char* uri, const char* local)
{
    for (pugi::xml_attribute a = element.node().first_attribute(); a; a = a.next_attribute()) {
        const char* name = a.name();
        const char* colon = std::strchr(name, ':');
        // Attributes without a prefix are passed over, as the default namespace does not apply to
        // attributes.
        if (!colon || std::strcmp(colon + 1, local) != 0) continue;
        const QString prefix = QString::fromUtf8(name, int(colon - name));
        // Otherwise a declaration such as xmlns:id would be taken for an attribute named id.
        if (prefix == QLatin1String("xmlns")) continue;
        if (prefixMeans(element, prefix, uri)) return QString::fromUtf8(a.value());
    }
    return {};
}

bool hasAttribute(const XmlElement& element, const char* uri, const char* local)
{
    for (pugi::xml_attribute a = element.node().first_attribute(); a; a = a.next_attribute()) {
        const char* name = a.name();
        const char* colon = std::strchr(name, ':');
        if (!colon || std::strcmp(colon + 1, local) != 0) continue;
        const QString prefix = QString::fromUtf8(name, int(colon - name));
        if (prefix != QLatin1String("xmlns") && prefixMeans(element, prefix, uri)) return true;
    }
    return false;
}

bool isQualified(const XmlElement& context, const QString& qname, const char* uri, QString* local)
{
    const qsizetype colon = qname.indexOf(QLatin1Char(':'));
    const QString prefix = colon < 0 ? QString() : qname.left(colon);
    // The local part is filled in even when the answer is false.
    if (local) *local = colon < 0 ? qname : qname.mid(colon + 1);
    if (prefix.isEmpty()) return namespaceOf(context, prefix) == QLatin1String(uri);
    return prefixMeans(context, prefix, uri);
}

} // namespace datadoc
