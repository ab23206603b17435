#include "ledgrid/ContextoProceso.h"

#include <mutex>

namespace {
std::mutex gMutex;
bool gAmericano = false;
bool gPorTipoOperacion = false;
}

ContextoEmpresa ContextoInicial()
{
    ContextoEmpresa c;
    std::lock_guard lock(gMutex);
    c.asientoAmericano = gAmericano;
    c.subcuentasPorTipoOperacion = gPorTipoOperacion;
    return c;
}

void RecuerdaContexto(const ContextoEmpresa& contexto)
{
    std::lock_guard lock(gMutex);
    gAmericano = contexto.asientoAmericano;
    gPorTipoOperacion = contexto.subcuentasPorTipoOperacion;
}
