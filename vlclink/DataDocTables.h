#pragma once
// One table of a .NET DataSet answer held in memory: typed columns, rows kept in the order
// of their diffgram identifiers (compared as text: T1, T10, T2), and the change state of
// each row, so the set can be written back as a diffgram with its changes marked.
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>
#include <vector>

#include "base/Currency.h"
#include "xml/XmlElement.h"

class tDNdataSetTable {
public:
    enum class ColumnType { Integer, Currency, DateTime, Text };
    // Values of DiffGramStatus.
    enum : quint16 { dgUnchanged = 0, dgModified = 1, dgInserted = 2, dgDeleted = 3 };
    enum class State { Browse, Edit, Insert };

    struct Field {
        QString name;
        ColumnType type = ColumnType::Text;
        int size = 0; // characters of text fields
        bool required = false;
        bool readOnly = false;
    };

    explicit tDNdataSetTable(const QString& name);

    const QString& Name() const { return name_; }

    // ---- definition: DiffGramID and DiffGramStatus come first, then the columns ----
    void AddField(const QString& name, ColumnType type, bool required = false, bool readOnly = false);
    int FieldCount() const { return int(fields_.size()); }
    const Field& FieldDef(int i) const { return fields_[size_t(i)]; }
    // Letter case ignored; -1 when none.
    int FieldIndex(const QString& name) const;

    // ---- loading ----
    int RecCounter() const { return recCounter_; }
    bool Loading() const { return loading_; }
    // Adds a row read from the answer (not marked changed); throws XmlError when a child
    // names no column. A value its column cannot take leaves that field empty and, when
    // `warnings` is given, adds a Spanish line naming the table, row and column.
    void RecordFromNode(const XmlElement& row, QStringList* warnings = nullptr);
    // Ends the loading phase: from now on posted rows are marked changed.
    void Activate();

    // ---- rows, in DiffGramID order ----
    int RecordCount() const { return int(rows_.size()); }
    int RecNo() const { return current_; } // from 0; -1 when empty
    void First();
    void Last();
    void Next();
    void Prior();
    bool Eof() const { return eof_; }
    bool Bof() const { return bof_; }
    // Makes the row with this identifier current.
    bool FindKey(const QString& diffGramId);

    QVariant Value(int field) const;
    QVariant Value(const QString& field) const;
    bool IsNull(const QString& field) const;
    // The value as the diffgram writes it ("12.5", "2023-10-31"); empty when null.
    QString AsString(const QString& field) const;
    QString DiffGramID() const { return Value(0).toString(); }
    quint16 DiffGramStatus() const { return quint16(Value(1).toUInt()); }

    State state() const { return state_; }
    void Edit();
    void Insert(); // a new row, placed by its identifier when posted
    void Append() { Insert(); }
    // Sets a value of the current row (starting an edit when browsing). Numbers and dates may
    // come as text in the diffgram's fixed forms; throws XmlError for a value the column
    // cannot take or for a read-only column.
    void SetValue(const QString& field, const QVariant& value);
    void SetValue(int field, const QVariant& value);
    void Post();
    void Cancel();
    // Removes the current row; a row that came with the answer goes to "diffgr:before".
    void Delete();

    // ---- changes ----
    // True when no row has this identifier (it was removed) or its row is marked changed.
    bool IsChanged(const QString& diffGramId) const;
    bool HasChanges() const;
    // Appends one element per row to `parent`, in table order, with its change mark.
    void DiffGramNodes(XmlElement parent) const;

    // Text of a value in the diffgram's fixed forms.
    static QString ValueText(ColumnType type, const QVariant& value);

private:
    using Row = QVector<QVariant>;
    void SortIfNeeded() const;
    void requireRow() const;
    int requireField(const QString& name) const;
    QVariant converted(int field, const QVariant& value) const;
    qsizetype placeOf(const QString& id) const;
    QString nextIdentifier();

    QString name_;
    std::vector<Field> fields_;
    mutable std::vector<Row> rows_;
    mutable bool sorted_ = true;
    int recCounter_ = 0;
    bool loading_ = true;
    int deletedLoaded_ = 0;

    int current_ = -1;
    bool eof_ = true, bof_ = true;
    State state_ = State::Browse;
    Row buffer_;
};
