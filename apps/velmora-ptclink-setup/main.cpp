// velmora-ptclink-setup: the settings editor of the Portic connection service.
#include "servicehost/ui/ConfigServicio.h"

int main(int argc, char** argv)
{
    return servicehost::EjecutaEditorServicio(argc, argv, servicehost::ParametrosEditorPortic());
}
