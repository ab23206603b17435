/*
 * Works out new order values for a row dragged onto another and writes them to a record set.
 * ReordenaFilas turns record rows into positions in the displayed order, has NumeracionReordenada
 * compute the numbering, then posts the values that changed as cached updates and applies them
 * together.
 */
#include "widgets/GridReorder.h"

#include <algorithm>
#include <numeric>

#include "base/Excepciones.h"
#include "db/RecordSet.h"
#include "db/Value.h"

namespace widgets {

// Moving up, orders 1, 2, 3, 4 with row 3 dragged onto row 1 give (0, 1), (3, 2), (1, 3), (2, 4).
// Positions out of range or equal give an empty list, which ReordenaFilas takes as nothing to do.
std::vector<std::pair<int, double>> NumeracionReordenada(const std::vector<double>& orders, int target, int dragged)
{
    const int n = int(orders.size());
    if (target < 0 || dragged < 0 || target >= n || dragged >= n || target == dragged) return {};
    const double t = orders[size_t(target)];
    const bool up = target < dragged;
    std::vector<double> values = orders;
    // The half step sorts the target just after the dragged row when moving up and just before it
    // when moving down.
    values[size_t(target)] = up ? t + 0.5 : t - 0.5;
    values[size_t(dragged)] = t;
    // The displayed order once the two rows have their new values.
    std::vector<int> shown(static_cast<size_t>(n));
    std::iota(shown.begin(), shown.end(), 0);
    std::stable_sort(shown.begin(), shown.end(), [&](int a, int b) { return values[size_t(a)] < values[size_t(b)]; });

    std::vector<std::pair<int, double>> out;
    out.reserve(size_t(n));
    auto walk = [&](int row, double number) {
        // The dragged row ends the walk with the target's old value; rows beyond it keep theirs.
        if (row == dragged) return false;
        values[size_t(row)] = number;
        return true;
    };
    if (up) {
        double number = n;
        for (int i = n - 1; i >= 0 && walk(shown[size_t(i)], number); --i) number -= 1;
    } else {
        double number = 1;
        for (int i = 0; i < n && walk(shown[size_t(i)], number); ++i) number += 1;
    }
    for (int row : shown) out.emplace_back(row, values[size_t(row)]);
    return out;
}

namespace {

double orderOf(const QVariant& v)
{
    if (v.metaType() == QMetaType::fromType<Currency>()) return v.value<Currency>().toDouble();
    return v.toDouble();
}

QVariant asFieldValue(const db::FieldDef& def, double value)
{
    switch (def.type) {
    case db::FieldType::Currency:
        return QVariant::fromValue(Currency::fromDouble(value));
    case db::FieldType::Integer:
        return qint64(value);
    default:
        return value;
    }
}

} // namespace

void ReordenaFilas(db::RecordSet& records, int target, int dragged, const QString& orderField, db::Connection* connection,
                   std::vector<int> displayed)
{
    const int field = records.fieldIndex(orderField);
    if (field < 0) throw EVelmora(QStringLiteral("No se ha encontrado el campo %1.").arg(orderField));
    const db::FieldDef def = records.fieldDef(field);
    if (def.type == db::FieldType::Integer)
        throw EVelmora(QStringLiteral("El campo %1 no admite decimales para reordenar.").arg(orderField));
    records.fetchAll();
    if (displayed.empty()) {
        displayed.resize(size_t(records.rowCount()));
        std::iota(displayed.begin(), displayed.end(), 0);
    }
    const auto targetAt = std::find(displayed.begin(), displayed.end(), target);
    const auto draggedAt = std::find(displayed.begin(), displayed.end(), dragged);
    // A row that is not in the displayed list ends the move without an error.
    if (targetAt == displayed.end() || draggedAt == displayed.end()) return;
    std::vector<double> orders;
    orders.reserve(displayed.size());
    for (int row : displayed) orders.push_back(orderOf(records.valueAt(row, field)));
    const auto numbering = NumeracionReordenada(orders, int(targetAt - displayed.begin()), int(draggedAt - displayed.begin()));
    if (numbering.empty()) return;

    const bool cached = records.cachedUpdates();
    const int keep = records.currentRow();
    // With updates cached, the posts below are held in the set until applyAll sends them together.
    records.setCachedUpdates(true);
    try {
        for (const auto& [index, value] : numbering) {
            const int row = displayed[size_t(index)];
            // Rows that already have their number are not posted.
            if (orderOf(records.valueAt(row, field)) == value) continue;
            records.moveTo(row);
            records.setValue(field, asFieldValue(def, value));
            records.post();
        }
        if (!cached) {
            if (!connection) throw EVelmora(QStringLiteral("No hay conexión para guardar el nuevo orden."));
            db::RecordSet::applyAll(*connection, {&records});
        }
    } catch (...) {
        // A set that was already caching may hold earlier edits, and cancelling would drop those
        // too.
        if (!cached) records.cancelUpdates();
        records.setCachedUpdates(cached);
        throw;
    }
    records.setCachedUpdates(cached);
    records.moveTo(keep);
}

} // namespace widgets
