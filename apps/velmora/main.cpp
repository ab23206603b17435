#include "core/EmpresaActual.h"
#include "core/ui/Aplicacion.h"
#include "masterdata/TranspEstados.h"
#include "output/ui/SalidaInformesQt.h"

int main(int argc, char** argv)
{
    // Printing and previewing reports go through the desktop windows.
    InstalaSalidaInformesQt();
    // Every company load rebuilds the transport states' display styles.
    TEmpresaActual::InstalaAlCargar([](TContextoSesion& sesion) { masterdata::RefrescaEstilosTranspEstado(sesion.Conexion()); });
    return EjecutaVelmora(argc, argv);
}
