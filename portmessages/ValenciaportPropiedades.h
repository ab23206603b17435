#pragma once
// Published properties of the Valencia messages, described once as lists
// X(type, name, element) from which each class gets its fields, getters, setters and
// its table for reading and writing properties by name (report datasets, queue columns).
//
// The element is where a parse takes the value from, relative to the root:
// "A/B[Key=VALUE]/C" steps into the member of the run of B elements whose child Key
// holds VALUE. An empty element marks a property that no element fills directly
// (composed by the parse, or not read by that message kind).
#include <QDateTime>
#include <QHash>
#include <QString>
#include <variant>
#include <vector>

#include "base/Currency.h"

enum class TipoPropiedad { Texto, FechaHora, Entero, Booleano, Importe };
using ValorPropiedad = std::variant<QString, QDateTime, int, bool, Currency>;

class TValenciaportMensaje;

struct PropiedadMensaje {
    const char* nombre;
    TipoPropiedad tipo;
    const char* elemento;
    ValorPropiedad (*leer)(const TValenciaportMensaje&);
    void (*escribir)(TValenciaportMensaje&, const ValorPropiedad&);
};

struct TablaPropiedades {
    std::vector<PropiedadMensaje> lista;
    QHash<QString, int> indice;           // name -> position in lista
    QHash<QString, int> indiceMinusculas; // lower-case name -> position in lista

    explicit TablaPropiedades(std::vector<PropiedadMensaje> propiedades);
    const PropiedadMensaje* busca(const QString& nombre) const;
};

#define VP_CPP_Texto QString
#define VP_CPP_FechaHora QDateTime
#define VP_CPP_Entero int
#define VP_CPP_Booleano bool
#define VP_CPP_Importe Currency

// Field F<name>, getter <name>() and setter set<name>() of one property; leaves the
// class in its protected section.
#define VP_DECLARA(Tipo, Nombre, Elemento)                                                                    \
public:                                                                                                      \
    const VP_CPP_##Tipo& Nombre() const { return F##Nombre; }                                                \
    void set##Nombre(const VP_CPP_##Tipo& valor) { F##Nombre = valor; }                                      \
                                                                                                             \
protected:                                                                                                   \
    VP_CPP_##Tipo F##Nombre = VP_CPP_##Tipo();

// One table entry of class `Clase` (used inside a list expansion in a .cpp).
#define VP_ENTRADA(Clase, Tipo, Nombre, Elemento)                                                            \
    PropiedadMensaje{#Nombre, TipoPropiedad::Tipo, Elemento,                                                 \
                     [](const TValenciaportMensaje& m) -> ValorPropiedad {                                   \
                         return static_cast<const Clase&>(m).Nombre();                                       \
                     },                                                                                      \
                     [](TValenciaportMensaje& m, const ValorPropiedad& v) {                                  \
                         static_cast<Clase&>(m).set##Nombre(std::get<VP_CPP_##Tipo>(v));                     \
                     }},
