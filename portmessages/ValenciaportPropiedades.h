#pragma once
// Published properties of the Valencia messages, described once as lists
// X(reading, name, element). From a list each class gets its fields, getters and setters,
// and one table that drives the parse (ValenciaportLectura.h) and gives the properties by
// name (report datasets, queue columns).
//
// Reading (the value's type follows from it):
//   Texto, FechaHora (XMLToDateTime), Booleano (XMLToBoolean), Entero (XMLToIntegerDef, 0),
//   Entero1 (default 1), BooleanoAmplio (XMLToBooleanAmplio), Importe (XMLToCurrency),
//   Importe0 (XMLToCurrencyDef, 0), Lista (the run of elements joined with ", "),
//   Lineas (joined with CR LF), Observacion (a terminal's remark with the SYSTEM one after it).
//
// Element, relative to the root, in steps separated by "/":
//   Name            first child of that name; an optional group unless marked
//   Group[Key=V]    member of the run of Group elements whose child Key holds V; V may be
//                   @Property, the text of a property read before
//   {A|B}           the first of the paths A, B whose element is present
// after a step:
//   !  required: missing, the parse fails whatever the reading mode (a mark holds for every
//      path through that step)
//   ?  optional leaf: missing gives nothing even when reading strictly
//   ~  protected: an error below it is dropped and ends the reading of that element
//   +  (keyed group) every member of the parent with that key, wherever it stands, texts
//      appended without separator
//   *  repeated element whose members the message class reads itself
// An empty element marks a property that no element fills (composed, or not read by that
// message kind).
#include <QDateTime>
#include <QHash>
#include <QString>
#include <memory>
#include <variant>
#include <vector>

#include "base/Currency.h"

enum class TipoPropiedad { Texto, FechaHora, Entero, Booleano, Importe };
using ValorPropiedad = std::variant<QString, QDateTime, int, bool, Currency>;

enum class ConversionPropiedad {
    Texto, FechaHora, Entero, Entero1, Booleano, BooleanoAmplio, Importe, Importe0, Lista, Lineas, Observacion
};

class TValenciaportMensaje;
namespace ValenciaportLectura {
class PlanLectura;
}

struct PropiedadMensaje {
    const char* nombre;
    TipoPropiedad tipo;
    ConversionPropiedad conversion;
    const char* elemento;
    ValorPropiedad (*leer)(const TValenciaportMensaje&);
    void (*escribir)(TValenciaportMensaje&, const ValorPropiedad&);
};

// A property the basic constructor reads, from its table element or from `elemento`.
struct CampoBasico {
    const char* nombre;
    const char* elemento = nullptr;
};

// Everything a message kind needs to be read: its root, its properties, the fields of the
// basic constructor. Built once per class.
struct TablaPropiedades {
    const char* raiz; // nullptr: any root (the base class)
    std::vector<PropiedadMensaje> lista;
    QHash<QString, int> indice;           // name -> position in lista
    QHash<QString, int> indiceMinusculas; // lower-case name -> position in lista
    std::shared_ptr<const ValenciaportLectura::PlanLectura> completo;
    std::shared_ptr<const ValenciaportLectura::PlanLectura> basico;

    TablaPropiedades(const char* raiz, std::vector<PropiedadMensaje> propiedades,
                     const std::vector<CampoBasico>& basicos = {});
    const PropiedadMensaje* busca(const QString& nombre) const;
    int posicion(const QString& nombre) const; // -1 when unknown
};

#define VP_CPP_Texto QString
#define VP_CPP_FechaHora QDateTime
#define VP_CPP_Entero int
#define VP_CPP_Entero1 int
#define VP_CPP_Booleano bool
#define VP_CPP_BooleanoAmplio bool
#define VP_CPP_Importe Currency
#define VP_CPP_Importe0 Currency
#define VP_CPP_Lista QString
#define VP_CPP_Lineas QString
#define VP_CPP_Observacion QString

#define VP_TIPO_Texto Texto
#define VP_TIPO_FechaHora FechaHora
#define VP_TIPO_Entero Entero
#define VP_TIPO_Entero1 Entero
#define VP_TIPO_Booleano Booleano
#define VP_TIPO_BooleanoAmplio Booleano
#define VP_TIPO_Importe Importe
#define VP_TIPO_Importe0 Importe
#define VP_TIPO_Lista Texto
#define VP_TIPO_Lineas Texto
#define VP_TIPO_Observacion Texto

#define VP_TIPO_DE(Lectura) VP_TIPO_##Lectura
#define VP_TIPO_PROPIEDAD(Lectura) TipoPropiedad::VP_TIPO_##Lectura

// Field F<name>, getter <name>() and setter set<name>() of one property; leaves the
// class in its protected section.
#define VP_DECLARA(Lectura, Nombre, Elemento)                                                                 \
public:                                                                                                      \
    const VP_CPP_##Lectura& Nombre() const { return F##Nombre; }                                             \
    void set##Nombre(const VP_CPP_##Lectura& valor) { F##Nombre = valor; }                                   \
                                                                                                             \
protected:                                                                                                   \
    VP_CPP_##Lectura F##Nombre = VP_CPP_##Lectura();

// One table entry of class `Clase` (used inside a list expansion in a .cpp).
#define VP_ENTRADA(Clase, Lectura, Nombre, Elemento)                                                         \
    PropiedadMensaje{#Nombre, VP_TIPO_PROPIEDAD(Lectura), ConversionPropiedad::Lectura, Elemento,            \
                     [](const TValenciaportMensaje& m) -> ValorPropiedad {                                   \
                         return static_cast<const Clase&>(m).Nombre();                                       \
                     },                                                                                      \
                     [](TValenciaportMensaje& m, const ValorPropiedad& v) {                                  \
                         static_cast<Clase&>(m).set##Nombre(std::get<VP_CPP_##Lectura>(v));                  \
                     }},

// The table of a class: its root, the base header list followed by its own list, and the
// fields of its basic constructor. Define VP_CLASE as the class before using it.
#define VP_X(Lectura, Nombre, Elemento) VP_ENTRADA(VP_CLASE, Lectura, Nombre, Elemento)
#define VP_DEFINE_TABLA(Raiz, LISTA, ...)                                                                     \
    const TablaPropiedades& VP_CLASE::Tabla()                                                                \
    {                                                                                                        \
        static const TablaPropiedades tabla(Raiz, {TVALENCIAPORTMENSAJE_PROPIEDADES(VP_X) LISTA(VP_X)}       \
                                            __VA_OPT__(, ) __VA_ARGS__);                                     \
        return tabla;                                                                                        \
    }
