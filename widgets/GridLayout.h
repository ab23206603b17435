#pragma once
// The stored forms of a grid: its layout (column order, widths, visibility, sorting and the
// incremental-search column) and its filter (conditions on column values), each as a small
// self-describing JSON document.
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <optional>

namespace widgets {

struct GridColumnState {
    QString field;
    int position = 0;  // visual position, 0 first
    int width = 0;     // pixels; 0 leaves the view's width
    bool visible = true;
    bool operator==(const GridColumnState&) const = default;
};

struct GridLayout {
    QList<GridColumnState> columns;
    QString sortField;          // empty: not sorted
    bool sortDescending = false;
    QString incSearchItem;      // the incremental-search column, empty for none

    QByteArray toBytes() const;
    // Empty bytes or an unreadable document give nothing.
    static std::optional<GridLayout> fromBytes(const QByteArray& bytes);
    bool operator==(const GridLayout&) const = default;
};

// A condition on one column: equal to any of the values (include), or to none of them.
struct GridCondition {
    QString field;
    QVariantList values;
    bool include = true;
    QStringList texts;  // display texts of the values
    // Further fields tested like `field`: a row matches when any of them does.
    QStringList alsoFields;
    bool operator==(const GridCondition&) const = default;
};

// Conditions joined by AND, values compared by db::sameValue; switched off keeps them
// without applying them.
struct GridFilter {
    QList<GridCondition> conditions;
    bool active = false;

    bool isEmpty() const { return conditions.isEmpty(); }
    // Whether a row passes; valueOf gives the row's value of a field.
    bool accepts(const std::function<QVariant(const QString& field)>& valueOf) const;
    QByteArray toBytes() const;
    static std::optional<GridFilter> fromBytes(const QByteArray& bytes);
    bool operator==(const GridFilter&) const = default;
};

} // namespace widgets
