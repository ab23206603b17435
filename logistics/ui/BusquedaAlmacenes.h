#pragma once
// The warehouse search ("Busquedas Almacen"): the company's warehouses by code, name, street,
// postcode, town or province; a double click picks one.
#include <QDialog>

#include "db/RecordSet.h"

class QComboBox;
class QLineEdit;
class QPushButton;

namespace db {
class Connection;
}
namespace widgets {
class GridView;
}

namespace logistics {

class TfrmAlmacenBusquedas : public QDialog {
    Q_OBJECT
public:
    TfrmAlmacenBusquedas(db::Connection& conexion, int empresa, QWidget* parent = nullptr);
    ~TfrmAlmacenBusquedas() override;

    // Criteria of "Buscar por:".
    enum Criterio { Codigo, Nombre, Direccion, CP, Poblacion, Provincia };

    // The warehouse picked; 0 when none was.
    int AlmacenSeleccionado = 0;

    // Lists the warehouses that match the criterion and the text (a code that is no number
    // lists none).
    void Buscar();
    // The result row picked (as a double click): stored and the window closed.
    void Elige(int fila);
    db::RecordSet& Resultados() { return resultados_; }

    QComboBox* const buscarPor;
    QLineEdit* const busqueda;
    QPushButton* const buscar;
    widgets::GridView* const grid;

private:
    db::Connection* conexion_;
    int empresa_;
    db::RecordSet resultados_;
};

} // namespace logistics
