#pragma once
// A .NET DataSet answer of the Valencia web services: the XML Schema of its tables and the
// diffgram with their rows. Loading builds one typed in-memory table per DataSet table;
// UpdateXML writes the DataSet back as a diffgram with the changed rows marked and their
// originals under "diffgr:before".
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

#include "xml/XmlDocument.h"
#include "vlclink/DataDocTables.h"

class QIODevice;

class tDNdataSet {
public:
    // Largest answer accepted, in bytes.
    static constexpr qsizetype kMaxAnswerBytes = 64 * 1024 * 1024;

    tDNdataSet();
    ~tDNdataSet();
    tDNdataSet(const tDNdataSet&) = delete;
    tDNdataSet& operator=(const tDNdataSet&) = delete;

    // Loads a SOAP answer and builds its tables, replacing any earlier content. XML that is
    // not well formed, too large or carries a DTD, and rows that do not fit the schema, raise
    // XmlError with a Spanish text; a value its column cannot take only empties that field
    // (see Warnings()). An answer without a DataSet in the expected place gives
    // no tables and no error: Problem() says why.
    void CreateFromStream(QIODevice& stream);
    void CreateFromBytes(const QByteArray& bytes);

    int TableCount() const { return int(fDataStore.size()); }
    // By place from 0, or by name; null when there is no such table.
    tDNdataSetTable* GetDataTable(int TableIndex) const;
    tDNdataSetTable* GetDataTable(const QString& TableName) const;
    // True when a row of any table was changed, added or removed since loading.
    bool IsUpdated() const;
    // The DataSet as a diffgram wrapped in an element named ParamName (no XML declaration).
    QString UpdateXML(const QString& ParamName) const;

    QString NameSpace() const { return fNameSpace; }
    QString DataSetID() const { return fDataSetID; }
    // Why the last answer gave no tables; empty when it had a DataSet.
    QString Problem() const { return problem_; }
    // Values of the last answer that their columns could not take, one line each naming the
    // table, row and column, in document order; those fields were left empty.
    const QStringList& Warnings() const { return warnings_; }

private:
    void Build();
    void AddTable(const XmlElement& tableElement);

    std::unique_ptr<XmlDocument> doc_;
    std::vector<std::unique_ptr<tDNdataSetTable>> fDataStore;
    QString fNameSpace;
    QString fDataSetID;
    XmlElement SchemaNode;
    XmlElement DataNode;
    QString problem_;
    QStringList warnings_;
};
