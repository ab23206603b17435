#pragma once
// Loading of the commission plug-in (ViajeComisionAbi.h) with dlopen.
#include <QString>

#include "base/Currency.h"
#include "trips/ViajeComisionAbi.h"

class TLibreriaComision {
public:
    enum class Carga { Cargada, NoCargada, SinFuncion };

    TLibreriaComision() = default;
    ~TLibreriaComision();
    TLibreriaComision(const TLibreriaComision&) = delete;
    TLibreriaComision& operator=(const TLibreriaComision&) = delete;

    // Loads the library at that path (frees one loaded before). `detalle` gets the loader's text.
    Carga CargaLibreria(const QString& ruta, QString* detalle = nullptr);
    void Libera();
    bool Cargada() const { return handle_ != nullptr; }
    bool TieneFuncion() const { return funcion_ != nullptr; }
    // The plug-in's commission; 0 without a function.
    Currency Comision(float porcentajeBeneficio, Currency margen) const;

private:
    void* handle_ = nullptr;
    ViajeComisionFn funcion_ = nullptr;
};
