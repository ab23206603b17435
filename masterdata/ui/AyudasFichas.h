#pragma once
// Small pieces the third parties' edit windows share (customers, carriers).
#include <QString>
#include <QStringList>
#include <QVariantMap>

class QComboBox;
class QVBoxLayout;
class QDateEdit;
class QWidget;
namespace db {
class Connection;
class RecordSet;
} // namespace db
namespace widgets {
class FieldBinder;
class GridView;
}

namespace masterdata::fichas {

// A read-only lookup of the connection.
void abreConsulta(db::RecordSet& r, db::Connection& c, const QString& sql, const QVariantMap& p = {});
// Fills a combo from a lookup, an empty first item standing for none.
void llena(QComboBox* combo, const db::RecordSet& r, const QString& valor, const QString& texto, bool vacio = true);
// A date box that allows no date.
QDateEdit* fecha(QWidget* parent);
// A read-only grid over a child list.
widgets::GridView* rejilla(db::RecordSet& r, const QStringList& clave, QWidget* parent);
void ocultaSalvo(widgets::GridView* g, const QStringList& visibles);
// Moves the list to the grid's current row; false when there is none.
bool filaActual(widgets::GridView* g, db::RecordSet& r);
// The "Transportes" and "Facturas" warning boxes (text, level, block) bound to the AVISOTRANS*
// and AVISOFAC* columns, added to `destino`.
void cajasAvisos(widgets::FieldBinder& campos, QWidget* padre, QVBoxLayout* destino, const QString& etiquetaTexto,
                 const QString& etiquetaNivel);

} // namespace masterdata::fichas
