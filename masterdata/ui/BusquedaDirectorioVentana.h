#pragma once
// The search window of intermediaries and shipping lines, shown modally from the list window
// or a trip: afterwards Codigo() is the chosen row's code, or -1.
#include <QDialog>

#include "masterdata/BusquedaDirectorio.h"
#include "masterdata/Catalogos.h"

class QComboBox;
class QLineEdit;
class QPushButton;

namespace db { class Connection; }
namespace widgets { class GridView; }

namespace masterdata {

class BusquedaDirectorioVentana : public QDialog {
    Q_OBJECT
public:
    // `catalogo`: Intermediarios or Navieras.
    BusquedaDirectorioVentana(Catalogo catalogo, db::Connection& conexion, int empresa, QWidget* parent = nullptr);

    int Codigo() const { return codigo_; }
    QComboBox* const criterio;
    QLineEdit* const texto;
    QPushButton* const buscar;
    QPushButton* const volver;
    widgets::GridView* Rejilla() const { return rejilla_; }
    // Searches by the chosen criterion and text.
    void Busca();
    // Returns the code of that shown row and closes.
    void Elige(int fila);

private:
    Catalogo catalogo_;
    BusquedaDirectorio busqueda_;
    widgets::GridView* rejilla_;
    int codigo_ = -1;
    int ultimoCriterio_ = 1;
};

} // namespace masterdata
