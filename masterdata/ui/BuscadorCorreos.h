#pragma once
// The e-mail window's address searches ("Clientes", "Transportistas", "Conductores"): the
// program's own search windows, installed by its assembly.
#include <QDialog>
#include <functional>
#include <optional>

#include "output/ui/CorreoElectronico.h"

class TContextoSesion;

namespace masterdata {

// "Clientes": the customer contact search preset on the window's customer; "Transportistas":
// the carrier e-mail search preset on its carrier; "Conductores": the driver search. The chosen
// address, or nothing when no row (customer contact, carrier or contact, driver) was chosen.
class TBuscadorCorreos : public IBuscadorDirecciones {
public:
    explicit TBuscadorCorreos(TContextoSesion& sesion) : sesion_(&sesion) {}
    std::optional<QString> Busca(Tipo tipo, int preset, QWidget* parent) override;
    // How the search window is shown (modal by default; tests replace it).
    std::function<int(QDialog*)> muestra = [](QDialog* d) { return d->exec(); };

private:
    TContextoSesion* sesion_;
};

// Installs the three searches in the e-mail window, on the main data module's session of the
// moment.
void InstalaBusquedasCorreos();

} // namespace masterdata
