/*
 * Keeps two company settings in process-wide variables under one mutex; ContextoInicial seeds a
 * fresh context with what RecuerdaContexto last stored, and both settings start as false.
 */
#include "ledgrid/ContextoProceso.h"

#include <mutex>

namespace {
std::mutex g_mutex;
bool g_americano = false;
bool g_porTipoOperacion = false;
}

ContextoEmpresa ContextoInicial()
{
    ContextoEmpresa c;
    std::lock_guard lock(g_mutex);
    c.asientoAmericano = g_americano;
    c.subcuentasPorTipoOperacion = g_porTipoOperacion;
    return c;
}

void RecuerdaContexto(const ContextoEmpresa& contexto)
{
    std::lock_guard lock(g_mutex);
    g_americano = contexto.asientoAmericano;
    g_porTipoOperacion = contexto.subcuentasPorTipoOperacion;
}
