#pragma once
// Validates generated SEPA files against the official XSD of their version
// (libxml2, tests only). The schemas live in the shared folder, not in the tree.
#include <QByteArray>
#include <QString>
#include <QStringList>

namespace sepatest {

// Folder of the official schemas, or empty when the shared folder is absent.
QString schemaDir();

// Errors of validating `xml` against "<schema>.xsd"; empty when valid.
// A file with a DTD is refused without being parsed further.
QStringList validateAgainstSchema(const QByteArray& xml, const QString& schema);

// True when `xml` parses as XML (no DTD, no network).
bool isWellFormed(const QByteArray& xml);

} // namespace sepatest
