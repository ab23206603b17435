#pragma once
// How the movement and portfolio lists reach the treasury movement window: the window's side
// installs these once (InstalaAperturaCobro); the lists call them. `refrescar` is called with
// the movement's code (null = none) after a save, print or deletion, so the list reads its
// rows again and stands on it.
#include <QList>
#include <QVariant>
#include <functional>

class QWidget;

struct TAperturaCobro {
    using Refrescar = std::function<void(const QVariant& clave)>;
    // Brings an open movement window ("FrmCobCobro") to the front; false when none is open.
    std::function<bool()> alFrente;
    // A new movement.
    std::function<void(QWidget* padre, Refrescar refrescar)> nuevo;
    // Opens a stored movement for editing.
    std::function<void(QWidget* padre, int codigo, Refrescar refrescar)> modificar;
    // Deletes stored movements one after another (a posted one is refused with its message and
    // the others go on); `confirmar` asks first (one code only); only the last deletion calls
    // `refrescar`.
    std::function<void(QWidget* padre, const QList<int>& codigos, bool confirmar, Refrescar refrescar)> eliminar;
    // Prints a stored movement's document.
    std::function<void(QWidget* padre, int codigo, Refrescar refrescar)> imprimir;
};

// Replaces what is installed (an empty member keeps the list's own fallback: deletion through
// the data module, the other actions refused with a notice).
void InstalaAperturaCobro(TAperturaCobro apertura);
const TAperturaCobro& AperturaCobro();
