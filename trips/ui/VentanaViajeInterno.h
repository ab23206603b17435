#pragma once
// Helpers shared by the trip window's source files.
#include <QAbstractItemView>
#include <QComboBox>
#include <QLineEdit>
#include <QList>
#include <QSignalBlocker>
#include <QString>
#include <utility>

#include "db/RecordSet.h"
#include "widgets/FieldBinder.h"
#include "widgets/GridView.h"

namespace trips::interno {
// Every province of the countries' catalogue, once each: the provinces a trip's place offers.
inline const char* const kSqlProvincias = "SELECT DISTINCT PROVINCIA FROM PROVINCIAS WHERE PROVINCIA IS NOT NULL ORDER BY 1";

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

// A text column of the trip offered the values of `columna` of a list of the module, refilled
// whenever the list is read again; other text is kept as typed, a pick is written at once.
inline QComboBox* listaDeTexto(QWidget* padre, widgets::FieldBinder& campos, const QString& campo, db::RecordSet& origen,
                               const QString& columna)
{
    auto* c = new QComboBox(padre);
    c->setEditable(true);
    c->setInsertPolicy(QComboBox::NoInsert);
    auto rellena = [c, &origen, columna] {
        const QString actual = c->currentText();
        QSignalBlocker b(c);
        c->clear();
        if (origen.isOpen()) {
            const int i = origen.fieldIndex(columna);
            for (int f = 0; i >= 0 && f < origen.rowCount(); ++f) c->addItem(origen.valueAt(f, i).toString());
        }
        c->setEditText(actual);
    };
    rellena();
    QObject::connect(&origen, &db::RecordSet::opened, c, rellena);
    QObject::connect(&origen, &db::RecordSet::reset, c, rellena);
    // The binder's editor is the line edit.
    campos.bind(c->lineEdit(), campo);
    QObject::connect(c, &QComboBox::activated, c, [c] { emit c->lineEdit()->editingFinished(); });
    return c;
}

inline bool pendiente(db::RecordSet& r)
{
    return r.isOpen() && (r.hasPendingChanges() || r.state() != db::RecordSet::State::Browse);
}

} // namespace trips::interno
