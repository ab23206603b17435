#include "core/ui/Aplicacion.h"

int main(int argc, char** argv)
{
    return EjecutaVelmora(argc, argv);
}
