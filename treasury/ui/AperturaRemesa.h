#pragma once
// How the remittance list and the invoice lists reach the remittance window ("FrmRemRemesa"):
// the window's side installs these once (treasury::InstalaVentanasRemesa, RemRemesa.h); the
// lists call them. `refrescar` is called with a null key after a save, a file generation or a
// deletion, so the list reads its rows again.
#include <QList>
#include <QVariant>
#include <functional>

class QWidget;

struct TAperturaRemesa {
    using Refrescar = std::function<void(const QVariant& clave)>;
    // Brings an open remittance window to the front; false when none is open.
    std::function<bool()> alFrente;
    // A new remittance, shown for the user to fill in.
    std::function<void(QWidget* padre, Refrescar refrescar)> nueva;
    // Opens a stored remittance for editing.
    std::function<void(QWidget* padre, int codigo, Refrescar refrescar)> modificar;
    // Deletes a stored remittance (asks first; a posted one is refused with its message).
    std::function<void(QWidget* padre, int codigo, Refrescar refrescar)> eliminar;
    // Writes the SEPA file of a stored remittance (checks, file dialog, state "Generada").
    std::function<void(QWidget* padre, int codigo, Refrescar refrescar)> generar;
};

// Replaces what is installed; an empty member means the action is not available.
void InstalaAperturaRemesa(TAperturaRemesa apertura);
const TAperturaRemesa& AperturaRemesa();
