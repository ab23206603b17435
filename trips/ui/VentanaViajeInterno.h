#pragma once
// Helpers shared by the trip window's source files.
#include <QAbstractItemView>
#include <QList>
#include <QString>
#include <utility>

#include "db/RecordSet.h"
#include "widgets/GridView.h"

namespace trips::interno {
inline bool vacio(const db::RecordSet& r, const QString& campo) { return r.value(campo).toString().trimmed().isEmpty(); }

// A read-only grid over a child list, showing only `visibles` with their captions.
inline widgets::GridView* rejilla(db::RecordSet& r, const QString& nombre, QWidget* padre)
{
    auto* g = new widgets::GridView(padre);
    g->setObjectName(nombre);
    g->setRecords(&r);
    g->setEditTriggers(QAbstractItemView::NoEditTriggers);
    g->setSelectionBehavior(QAbstractItemView::SelectRows);
    return g;
}

inline void columnas(widgets::GridView* g, const QList<std::pair<QString, QString>>& visibles)
{
    const db::RecordSet* r = g->records();
    for (int c = 0; c < g->model()->columnCount(); ++c) {
        const QString campo = r->fieldDef(c).name;
        bool ver = false;
        for (const auto& [nombre, titulo] : visibles)
            if (campo.compare(nombre, Qt::CaseInsensitive) == 0) {
                g->model()->setHeaderData(c, Qt::Horizontal, titulo, Qt::DisplayRole);
                ver = true;
            }
        g->setColumnHidden(c, !ver);
    }
}


// The row of the list the grid shows as current; false on an empty grid.
inline bool filaActual(widgets::GridView* g, db::RecordSet& r)
{
    if (r.isEmpty()) return false;
    const QModelIndex i = g->currentIndex();
    const int fila = i.isValid() ? g->recordRowAt(i.row()) : r.currentRow();
    if (fila < 0 || fila >= r.rowCount()) return false;
    r.moveTo(fila);
    return true;
}

inline bool pendiente(db::RecordSet& r)
{
    return r.isOpen() && (r.hasPendingChanges() || r.state() != db::RecordSet::State::Browse);
}

} // namespace trips::interno
