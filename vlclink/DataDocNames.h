#pragma once
// Namespaces of .NET DataSet answers and the namespace-aware lookups the reader needs:
// prefixes are resolved through the xmlns declarations in scope, so an answer that uses
// other prefixes than "diffgr", "msdata" and "xs" reads the same.
#include <QString>

#include "xml/XmlElement.h"

namespace datadoc {

inline constexpr const char* kMsdata = "urn:schemas-microsoft-com:xml-msdata";
inline constexpr const char* kDiffgr = "urn:schemas-microsoft-com:xml-diffgram-v1";
inline constexpr const char* kXs = "http://www.w3.org/2001/XMLSchema";

// Namespace URI bound to `prefix` at `element` (the default namespace for an empty prefix);
// null string when the prefix is not declared.
QString namespaceOf(const XmlElement& element, const QString& prefix);
// Value of the attribute `local` in namespace `uri`; empty when absent.
QString attribute(const XmlElement& element, const char* uri, const char* local);
bool hasAttribute(const XmlElement& element, const char* uri, const char* local);
// Local part of a qualified name and whether its prefix stands for `uri` (an undeclared
// prefix counts when it is one of the usual ones for that namespace).
bool isQualified(const XmlElement& context, const QString& qname, const char* uri, QString* local);

} // namespace datadoc
