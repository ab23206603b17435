#pragma once
// A Qt table model over a record set: cells show the field's display text, edits go through
// the field rules (a number edited in the es_ES form with every decimal it holds and read back
// so, a text that is no number refused naming the column), rows are fetched on demand, sorting is
// done in memory.
#include <QAbstractTableModel>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QSet>

#include "db/RecordSet.h"
#include "widgets/ColumnFormat.h"

namespace widgets {

class RecordSetModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit RecordSetModel(db::RecordSet* records, QObject* parent = nullptr);

    db::RecordSet* records() const { return records_; }
    // Rows fetched per fetchMore() (the view asks as it scrolls).
    void setFetchBatch(int rows) { batch_ = rows; }
    // Editable cells post each change at once (false: the row stays in edit until moved).
    void setPostOnEdit(bool on) { postOnEdit_ = on; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    QVariant headerData(int section, Qt::Orientation o, int role) const override;
    // A column title set by the window wins over the field's label (kept by field name, so it
    // follows the field through sorting and re-reads).
    bool setHeaderData(int section, Qt::Orientation o, const QVariant& value, int role) override;
    // The column's title: the window's, else the field's label.
    // The title of the column of that field, kept while the set is re-read or not yet open.
    void setTitle(const QString& field, const QString& title);
    QString columnTitle(int column) const;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;
    void sort(int column, Qt::SortOrder order) override;

    // The record row shown at a model row, and back (-1 when not shown).
    int recordRow(int viewRow) const;
    int viewRow(int recordRow) const;

    // ---- how values are shown ----
    // The column's kind in this grid (Auto: the declared kind, else by type and name; a
    // one-character column holding only 'T' / 'F' is a tick column).
    void setColumnKind(const QString& field, ColumnKind kind);
    ColumnKind columnKind(int column) const;
    // The column shows its values after a display mask ("#,##0.00", ColumnFormat.h maskText),
    // over its kind and its field's own text; an empty mask takes it back.
    void setColumnMask(const QString& field, const QString& mask);
    QString columnMask(int column) const;
    // Cells of the field take no editor.
    void setReadOnlyColumn(const QString& field) { readOnly_.insert(field.toUpper()); }
    // Decimals of amount columns (negative: the company's display decimals).
    void setAmountDecimals(int decimals) { amountDecimals_ = decimals; }
    int amountDecimals() const;
    // The cell's text as the grid shows it: after the column's mask when it has one, else the
    // field's own text when its set gives one (onGetText), else the value formatted by its
    // column's kind.
    QString cellText(int recordRow, int column) const;

    // Text of the last refused edit ("" when the rule refused silently).
    QString lastError() const { return lastError_; }

signals:
    void editRefused(const QString& message);

private:
    void rebuildOrder();
    QVariant tecleado(int column, const QVariant& value) const;

    QPointer<db::RecordSet> records_;
    int batch_ = 256;
    bool postOnEdit_ = true;
    QString lastError_;
    std::vector<int> order_; // view row -> record row; empty: identity
    QHash<QString, QString> titles_; // field name (upper case) -> title set by the window
    bool inFetch_ = false;
    QHash<QString, ColumnKind> kinds_; // field name (upper case) -> kind set by the window
    QHash<QString, QString> masks_;    // field name (upper case) -> display mask set by the window
    QSet<QString> readOnly_;           // field names (upper case) whose cells take no editor
    mutable QHash<int, ColumnKind> guessed_; // column -> kind found from its values
    mutable QHash<int, int> emptyAt_;        // column -> rows read when it held no value yet
    mutable QVector<ColumnKind> settled_;    // column -> kind by name or type (Auto: not yet)
    int amountDecimals_ = -1;
};

} // namespace widgets
