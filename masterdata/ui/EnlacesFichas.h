#pragma once
// Links between record windows built apart: the carrier window opens the vehicle window
// and deletes vehicles through the functions the vehicle windows install.
#include <functional>

class QWidget;

namespace masterdata {

// Opens the vehicle window on a vehicle of the carrier (codVehiculo 0: a new one).
using AbreVehiculoFn = std::function<void(QWidget* parent, int codTransportista, int codVehiculo /*0 = new*/)>;
// Installs (or, with an empty function, removes) the opener; the carrier window's vehicle
// buttons stay disabled while there is none.
void setAbreVehiculo(AbreVehiculoFn abre);
AbreVehiculoFn abreVehiculo();

// Deletes a vehicle through the vehicle window (its own checks and messages); true when deleted.
using EliminaVehiculoFn = std::function<bool(QWidget* parent, int codVehiculo)>;
// Installs (or removes) it; the carrier window's vehicle delete button stays disabled without one.
void setEliminaVehiculo(EliminaVehiculoFn elimina);
EliminaVehiculoFn eliminaVehiculo();

} // namespace masterdata
