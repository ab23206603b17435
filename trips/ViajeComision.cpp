#include "trips/ViajeComision.h"

#include <QFile>
#include <dlfcn.h>

TLibreriaComision::~TLibreriaComision()
{
    Libera();
}

TLibreriaComision::Carga TLibreriaComision::CargaLibreria(const QString& ruta, QString* detalle)
{
    Libera();
    // The path is used as given (never searched), so a library of the same name elsewhere is
    // not picked up by accident.
    handle_ = ruta.isEmpty() ? nullptr : dlopen(QFile::encodeName(ruta).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!handle_) {
        if (detalle) {
            const char* e = dlerror();
            *detalle = e ? QString::fromLocal8Bit(e) : QString();
        }
        return Carga::NoCargada;
    }
    dlerror();
    funcion_ = reinterpret_cast<ViajeComisionFn>(dlsym(handle_, "ViajeComision"));
    return funcion_ ? Carga::Cargada : Carga::SinFuncion;
}

void TLibreriaComision::Libera()
{
    funcion_ = nullptr;
    if (handle_) dlclose(handle_);
    handle_ = nullptr;
}

Currency TLibreriaComision::Comision(float porcentajeBeneficio, Currency margen) const
{
    if (!funcion_) return Currency();
    return Currency::fromRaw(funcion_(porcentajeBeneficio, margen.raw()));
}
