/*
 * Connects the program's hooks first, then runs the application and returns its exit code.
 */
#include "apps/velmora/Programa.h"
#include "core/ui/Aplicacion.h"

int main(int argc, char** argv)
{
    InstalaPrograma();
    return EjecutaVelmora(argc, argv);
}
