/*
 * Runs the search window for the kind of address asked and hands back the chosen row's e-mail, or
 * nothing when no row was accepted. One adapter serves the three kinds: on each call it takes the
 * session from the main data module and builds a short-lived searcher on it, so no session is kept
 * between searches.
 */
#include "masterdata/ui/BuscadorCorreos.h"

#include "core/DModPrincipal.h"
#include "masterdata/ui/VentanasClientes.h"
#include "masterdata/ui/VentanasConductores.h"
#include "masterdata/ui/VentanasTransportistasListados.h"

namespace masterdata {

std::optional<QString> TBuscadorCorreos::Busca(Tipo tipo, int preset, QWidget* parent)
{
    switch (tipo) {
    case Tipo::Clientes: {
        // Declared before the dialog that works on it, so it is destroyed after the dialog.
        TDMClientes modulo(*sesion_);
        TfrmClientesContactosBusqueda d(modulo, parent);
        if (preset > 0) d.EstablecePropietario(preset);
        // A chosen row without an address still gives a result, an empty string, which differs
        // from nothing chosen.
        if (muestra(&d) != QDialog::Accepted || d.Codigo <= 0) return std::nullopt;
        return d.Email;
    }
    case Tipo::Transportistas: {
        TDMTransportistas modulo(*sesion_);
        TfrmTransportistasContactosBusqueda d(modulo, parent);
        if (preset > 0) d.EstablecePropietario(preset);
        // Either code is enough: carrier 12 with contact 0 is accepted, both at 0 is not.
        if (muestra(&d) != QDialog::Accepted || (d.Transportista <= 0 && d.Contacto <= 0)) return std::nullopt;
        return d.Email;
    }
    // Drivers have no owner to narrow by, so the preset is ignored here.
    case Tipo::Conductores: {
        TDMConductores modulo(*sesion_);
        TfrmConductoresBusqueda d(modulo, parent);
        if (muestra(&d) != QDialog::Accepted || d.Codigo <= 0) return std::nullopt;
        return d.Email;
    }
    }
    return std::nullopt;
}

namespace {

// The searches on the main data module's session of the moment.
class BuscadorPrincipal : public IBuscadorDirecciones {
public:
    std::optional<QString> Busca(Tipo tipo, int preset, QWidget* parent) override
    {
        TDMPrincipal* dm = DMPrincipal();
        if (!dm) return std::nullopt;
        TBuscadorCorreos b(dm->Contexto());
        return b.Busca(tipo, preset, parent);
    }
};

} // namespace

void InstalaBusquedasCorreos()
{
    // Static because its address is handed over and must stay valid after this function returns.
    static BuscadorPrincipal buscador;
    for (auto tipo : {IBuscadorDirecciones::Tipo::Clientes, IBuscadorDirecciones::Tipo::Transportistas,
                      IBuscadorDirecciones::Tipo::Conductores})
        InstalaBuscadorDirecciones(tipo, &buscador);
}

} // namespace masterdata
