#pragma once
// "Búsqueda de transportes": one trip of the company found by one criterion, picked with a
// double click. Works on the search set of the caller's trips data module.
#include <QDialog>
#include <optional>
#include <utility>

#include "db/RecordSet.h"
#include "trips/DModViajes.h"
#include "trips/ui/AccionesListaViajes.h"

class QComboBox;
class QDateEdit;
class QLineEdit;
class QPushButton;

namespace widgets {
class GridView;
class TVelEditComboButton;
}

class TContextoSesion;

namespace trips {

class TfrmViajesBusqueda : public QDialog {
    Q_OBJECT
public:
    explicit TfrmViajesBusqueda(TDMViajes& dm, QWidget* parent = nullptr);
    ~TfrmViajesBusqueda() override;

    // The search as the controls give it.
    TBusquedaViaje Busqueda() const;
    // Runs the search; false (with the message shown) for a number that is not a whole number.
    bool Buscar();
    // Takes the result row as the chosen trip and closes the window accepted.
    void Elige(int filaMostrada);

    TIdViajeLista ViajeSeleccionado;

    QComboBox* const buscarPor;
    QLineEdit* const texto;
    widgets::TVelEditComboButton* const lookup;
    QDateEdit* const desde;
    QDateEdit* const hasta;
    QComboBox* const ano;
    QPushButton* const btnBuscar;
    widgets::GridView* const rejilla;

private:
    void criterioCambiado();

    TDMViajes* dm_;
    db::RecordSet conductores_;
};

// The search window on a trips module of its own; the year and number of the trip chosen, or
// nothing when the window is closed without one.
std::optional<std::pair<int, int>> EligeViaje(TContextoSesion& sesion, QWidget* parent = nullptr);

} // namespace trips
