/*
 * Turns a web service's SOAP answer into typed tables and writes them back as a diffgram. Loading
 * parses the bytes into doc_, finds schema and diffgram by their position, makes the tables from
 * the schema and then hands each row to the table its element names, so the schema has to come
 * first. SchemaNode and DataNode point into doc_ and are used again after loading: writing back
 * takes the current rows from the tables, but the schema and the original rows from the parsed
 * answer. Nodes copied between documents have their prefixes checked, since a prefix can mean
 * something else in the new place.
 */
#include "vlclink/DataDocBuilder.h"

#include <QIODevice>
#include <set>
#include <string>

#include "xml/XmlError.h"
#include "vlclink/DataDocNames.h"

namespace {

// The first element named "element" reached by going down first children from `from`.
XmlElement firstElementDown(const XmlElement& from)
{
    // The search begins below the given element, so calling it on the DataSet's element gives its
    // first table, and calling it on a table gives its first column. Siblings are not tried; the
    // result is null when the chain of first children ends.
    XmlElement n = from.firstChildElement();
    while (n && !n.hasLocalName("element")) n = n.firstChildElement();
    return n;
}

// The type is recognised by namespace, so "xs:int" and "xsd:int" both give Integer. A column
// without a type attribute, or with a type not listed here, is kept as Text.
tDNdataSetTable::ColumnType columnType(const XmlElement& column)
{
    const QString type = column.attribute("type");
    QString local;
    if (type.isEmpty() || !datadoc::isQualified(column, type, datadoc::kXs, &local))
        return tDNdataSetTable::ColumnType::Text;
    if (local == QLatin1String("int")) return tDNdataSetTable::ColumnType::Integer;
    if (local == QLatin1String("decimal")) return tDNdataSetTable::ColumnType::Currency;
    if (local == QLatin1String("dateTime")) return tDNdataSetTable::ColumnType::DateTime;
    return tDNdataSetTable::ColumnType::Text;
}

// "xs:element" gives "xs" and "element" gives an empty text, which the functions below take as the
// default namespace.
std::string prefixOf(std::string_view qname)
{
    const auto colon = qname.find(':');
    return colon == std::string_view::npos ? std::string() : std::string(qname.substr(0, colon));
}

// Prefixes of the element and attribute names below `top`, and of the type names that
// schema attributes refer to.
std::set<std::string> usedPrefixes(pugi::xml_node top)
{
    std::set<std::string> used;
    for (pugi::xml_node n = top; n;) {
        if (n.type() == pugi::node_element) {
            used.insert(prefixOf(n.name()));
            for (pugi::xml_attribute a = n.first_attribute(); a; a = a.next_attribute()) {
                const std::string_view name(a.name());
                used.insert(prefixOf(name));
                // These attributes hold qualified names in their values: type="xs:int" needs xs
                // declared even if no element or attribute name uses it.
                if (name == "type" || name == "ref" || name == "base" || name == "itemType") used.insert(prefixOf(a.value()));
            }
        }
        if (n.first_child()) {
            // The walk goes down first, then sideways, then up to the nearest ancestor with a next
            // sibling: for a(b(c), d) it visits a, b, c, d.
            n = n.first_child();
            continue;
        }
        while (n && n != top && !n.next_sibling()) n = n.parent();
        // Back at the top the walk ends, so the siblings of `top` are not read.
        if (!n || n == top) break;
        n = n.next_sibling();
    }
    return used;
}

// A deep copy of `original` appended to `parent`, where every prefix it uses (and its default
// namespace) stands for the same namespace as in the answer it came from.
void copyKeepingNamespaces(const XmlElement& parent, const XmlElement& original)
{
    // The copy is attached first because the check below looks up its prefixes through its new
    // ancestors.
    pugi::xml_node copy = parent.node().append_copy(original.node());
    for (const std::string& prefix : usedPrefixes(original.node())) {
        // "xmlns" comes from the declarations themselves and "xml" is bound by the XML standard;
        // neither may be declared again.
        if (prefix == "xmlns" || prefix == "xml") continue;
        const QString p = QString::fromStdString(prefix);
        const QString before = datadoc::namespaceOf(original, p);
        // A prefix unbound in the answer has nothing to carry over. The default namespace is never
        // null here: an element in no namespace, copied under a parent that has a default one,
        // gets xmlns="" and stays outside it.
        if (before.isNull() || datadoc::namespaceOf(XmlElement(copy), p) == before) continue;
        const std::string attr = prefix.empty() ? std::string("xmlns") : "xmlns:" + prefix;
        copy.remove_attribute(attr.c_str());
        copy.append_attribute(attr.c_str()).set_value(before.toUtf8().constData());
    }
}

} // namespace

tDNdataSet::tDNdataSet() = default;
tDNdataSet::~tDNdataSet() = default;

void tDNdataSet::CreateFromStream(QIODevice& stream)
{
    // One byte more than the limit is asked for, so an answer of exactly 67108864 bytes passes and
    // a longer one is noticed without reading it all.
    QByteArray bytes = stream.read(kMaxAnswerBytes + 1);
    if (bytes.size() > kMaxAnswerBytes)
        throw XmlError(QStringLiteral("La respuesta supera el tamaño máximo admitido (%1 bytes).").arg(kMaxAnswerBytes));
    CreateFromBytes(bytes);
}

void tDNdataSet::CreateFromBytes(const QByteArray& bytes)
{
    fDataStore.clear();
    // The nodes are emptied before doc_ is released, since they point into it.
    SchemaNode = XmlElement();
    DataNode = XmlElement();
    fNameSpace.clear();
    fDataSetID.clear();
    problem_.clear();
    warnings_.clear();
    doc_.reset();
    XmlLimits limits;
    limits.maxBytes = kMaxAnswerBytes;
    doc_ = std::make_unique<XmlDocument>(XmlDocument::fromBytes(bytes, limits));
    try {
        Build();
    } catch (...) {
        // An error can come after some rows are loaded. The tables are dropped so that no
        // half-filled set remains, and the error goes on to the caller.
        fDataStore.clear();
        warnings_.clear();
        throw;
    }
}

void tDNdataSet::Build()
{
    // The way in is envelope, optional Header, Body, operation answer, result.
    XmlElement body = doc_->root().firstChildElement();
    if (body && body.hasLocalName("Header")) body = body.nextSiblingElement();
    const XmlElement answer = body.firstChildElement();
    const XmlElement result = answer.firstChildElement();
    const std::vector<XmlElement> parts = result.isNull() ? std::vector<XmlElement>() : result.childElements();
    // Exactly two children in this order are accepted. Anything else, such as a SOAP fault, is
    // reported through Problem() and not thrown.
    if (parts.size() != 2 || !parts[0].hasLocalName("schema") || !parts[1].hasLocalName("diffgram")) {
        problem_ = QStringLiteral("La respuesta no contiene un DataSet: se esperaban el esquema y el diffgram dentro del "
                                  "resultado de la operación.");
        return;
    }
    const XmlElement schema = parts[0];
    fNameSpace = schema.attribute("targetNamespace");
    fDataSetID = schema.attribute("id");
    SchemaNode = firstElementDown(schema);
    DataNode = parts[1];
    if (SchemaNode.isNull() || datadoc::attribute(SchemaNode, datadoc::kMsdata, "IsDataSet") != QLatin1String("true")) {
        problem_ = QStringLiteral("El esquema de la respuesta no describe un DataSet (msdata:IsDataSet no es \"true\").");
        return;
    }
    for (XmlElement t = firstElementDown(SchemaNode); t; t = t.nextSiblingElement())
        if (t.hasLocalName("element")) AddTable(t);

    // Only the first child, with the current rows, is loaded; a diffgr:before block following it
    // is not read as rows.
    if (const XmlElement data = DataNode.firstChildElement()) {
        for (XmlElement row = data.firstChildElement(); row; row = row.nextSiblingElement()) {
            tDNdataSetTable* table = GetDataTable(row.localName());
            if (!table)
                throw XmlError(QStringLiteral("La fila %1 del DataSet es de la tabla %2, que el esquema no define.")
                                   .arg(datadoc::attribute(row, datadoc::kDiffgr, "id"), row.localName()));
            table->RecordFromNode(row, &warnings_);
        }
    }
    // Tables are activated once all rows are in, as rows of different tables may come mixed.
    for (auto& t : fDataStore) t->Activate();
}

void tDNdataSet::AddTable(const XmlElement& tableElement)
{
    const QString name = tableElement.attribute("name");
    if (!XmlElement::isValidName(name))
        throw XmlError(QStringLiteral("El esquema de la respuesta tiene una tabla sin nombre válido («%1»).").arg(name));
    auto table = std::make_unique<tDNdataSetTable>(name);
    for (XmlElement c = firstElementDown(tableElement); c; c = c.nextSiblingElement()) {
        if (!c.hasLocalName("element")) continue;
        const QString column = c.attribute("name");
        if (!XmlElement::isValidName(column))
            throw XmlError(QStringLiteral("La tabla %1 del esquema tiene una columna sin nombre válido («%2»).").arg(name, column));
        // Both flags need the attribute written out: a column without nillable or msdata:ReadOnly
        // passes false for each.
        table->AddField(column, columnType(c), c.attribute("nillable") == QLatin1String("false"),
                        datadoc::attribute(c, datadoc::kMsdata, "ReadOnly") == QLatin1String("true"));
    }
    fDataStore.push_back(std::move(table));
}

// The table still belongs to the data set, so the pointer is good only until the next load.
tDNdataSetTable* tDNdataSet::GetDataTable(int TableIndex) const
{
    if (TableIndex < 0 || TableIndex >= TableCount()) return nullptr;
    return fDataStore[size_t(TableIndex)].get();
}

// The name must match in case; with two tables of the same name the first is given.
tDNdataSetTable* tDNdataSet::GetDataTable(const QString& TableName) const
{
    for (const auto& t : fDataStore)
        if (t->Name() == TableName) return t.get();
    return nullptr;
}

bool tDNdataSet::IsUpdated() const
{
    for (const auto& t : fDataStore)
        if (t->HasChanges()) return true;
    return false;
}

// Builds a new document and leaves the loaded one as it was.
QString tDNdataSet::UpdateXML(const QString& ParamName) const
{
    XmlDocument out = XmlDocument::create(ParamName);
    XmlElement root = out.root();

    XmlElement schema = root.appendChild(QStringLiteral("xs:schema"));
    schema.setAttribute(QStringLiteral("id"), fDataSetID);
    schema.setAttribute(QStringLiteral("targetNamespace"), fNameSpace);
    schema.setAttribute(QStringLiteral("xmlns:mstns"), fNameSpace);
    schema.setAttribute(QStringLiteral("xmlns"), fNameSpace);
    schema.setAttribute(QStringLiteral("xmlns:xs"), QLatin1String(datadoc::kXs));
    schema.setAttribute(QStringLiteral("xmlns:msdata"), QLatin1String(datadoc::kMsdata));
    schema.setAttribute(QStringLiteral("attributeFormDefault"), QStringLiteral("qualified"));
    schema.setAttribute(QStringLiteral("elementFormDefault"), QStringLiteral("qualified"));
    if (SchemaNode) {
        // The declarations are set on the schema before this copy, so only prefixes with a
        // different meaning are declared again.
        copyKeepingNamespaces(schema, SchemaNode);
    }

    XmlElement diffgram = root.appendChild(QStringLiteral("diffgr:diffgram"));
    diffgram.setAttribute(QStringLiteral("xmlns:msdata"), QLatin1String(datadoc::kMsdata));
    diffgram.setAttribute(QStringLiteral("xmlns:diffgr"), QLatin1String(datadoc::kDiffgr));
    // The data element takes the schema's id, then the name of the DataSet's element, then
    // "NewDataSet".
    const QString dataName = !fDataSetID.isEmpty() ? fDataSetID
                             : SchemaNode         ? SchemaNode.attribute("name")
                                                  : QString();
    XmlElement data = diffgram.appendChild(dataName.isEmpty() ? QStringLiteral("NewDataSet") : dataName);
    data.setAttribute(QStringLiteral("xmlns"), fNameSpace);
    for (const auto& t : fDataStore) t->DiffGramNodes(data);

    XmlElement before;
    if (DataNode) {
        if (const XmlElement loaded = DataNode.firstChildElement()) {
            for (XmlElement row = loaded.firstChildElement(); row; row = row.nextSiblingElement()) {
                const tDNdataSetTable* table = GetDataTable(row.localName());
                // Rows are matched to the tables' changes by diffgr:id. Added rows are not in the
                // loaded document, so they have no original here.
                if (!table || !table->IsChanged(datadoc::attribute(row, datadoc::kDiffgr, "id"))) continue;
                // Made at the first changed row, so a set without changes has no empty block.
                if (before.isNull()) before = diffgram.appendChild(QStringLiteral("diffgr:before"));
                copyKeepingNamespaces(before, row);
            }
        }
    }
    QString text = out.toText();
    const qsizetype declEnd = text.startsWith(QLatin1String("<?xml")) ? text.indexOf(QLatin1String("?>")) : -1;
    if (declEnd >= 0) {
        // For <?xml version="1.0"?> the end mark is at 19 and 21 characters go. A declaration is
        // allowed only at the start of a document, and this text can then be placed inside
        // another.
        text.remove(0, declEnd + 2);
        while (text.startsWith(QLatin1Char('\r')) || text.startsWith(QLatin1Char('\n'))) text.remove(0, 1);
    }
    return text;
}
