#pragma once
// The reader driven by the property tables: each property's element (notation in
// ValenciaportPropiedades.h) is compiled once into a tree of steps shared by every
// property below the same element, and a parse walks that tree over the document, finding
// each element once.
#include <QStringList>
#include <functional>
#include <string>
#include <vector>

#include "portmessages/ValenciaportPropiedades.h"
#include "portmessages/ValenciaportUtil.h"

namespace ValenciaportLectura {

using ValenciaportUtil::Lectura;

struct EntradaPlan {
    const char* nombre;
    ConversionPropiedad conversion;
    const char* elemento; // "" or nullptr: not read
};

class PlanLectura {
public:
    // Throws std::logic_error for an element the notation does not allow (a fault of a table).
    explicit PlanLectura(const std::vector<EntradaPlan>& entradas);
    ~PlanLectura();

    using Destino = std::function<void(int entrada, const ValorPropiedad& valor)>;
    using Fuente = std::function<ValorPropiedad(int entrada)>;

    // Reads every entry under `raiz`, in the order of the entries, and hands each value to
    // `destino`. An entry whose element's parent is absent is left alone. With `basico`,
    // every step follows `modo` (a missing one fails when reading strictly), as the basic
    // constructors read. `fuente` gives the values that "@Property" keys refer to.
    void Lee(XmlElement raiz, Lectura modo, bool basico, const Destino& destino, const Fuente& fuente = {}) const;

private:
    struct Nodo;
    struct Hoja {
        int nodo = -1;
        ConversionPropiedad conversion = ConversionPropiedad::Texto;
        int protegido = -1;
    };
    class Recorrido;

    int compila(std::string_view ruta, int padre, bool& propio);
    int paso(std::string_view texto, int padre, bool& propio);
    int interna(Nodo nodo, const std::string& clave);

    std::vector<Nodo> nodos_;
    std::vector<Hoja> hojas_;
    std::vector<std::pair<std::pair<int, std::string>, int>> indice_;
    std::vector<std::string> nombres_;
};

// The plain paths an element names ("A/B[K=V]/C"), one per alternative, marks removed.
QStringList Rutas(const char* elemento);

// The terminal remark rule: own remark, then the SYSTEM remark after "-- DEL SISTEMA --".
QString ObservacionTerminal(XmlElement terminal, std::string_view grupo, std::string_view clave, const QString& tipo,
                            std::string_view campo);

} // namespace ValenciaportLectura
