#include "core/ui/Aplicacion.h"
#include "output/ui/SalidaInformesQt.h"

int main(int argc, char** argv)
{
    // Printing and previewing reports go through the desktop windows.
    InstalaSalidaInformesQt();
    return EjecutaVelmora(argc, argv);
}
