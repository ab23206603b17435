/*
 * Compiles the element paths of a property table into a tree of steps and walks that tree over a
 * document, handing each converted value to a callback. Paths with a common beginning share their
 * nodes, so a walk looks up a shared element once and remembers it, found or not. The plan does
 * not change after construction; what belongs to one document lives in a Recorrido made for each
 * call of Lee. Rutas is separate from the plan: it expands a path with alternatives into plain
 * paths.
 */
#include "portmessages/ValenciaportLectura.h"

#include <optional>
#include <stdexcept>

#include "xml/XmlError.h"

using namespace ValenciaportUtil;

namespace ValenciaportLectura {

// One step of a path. Nodes refer to each other by index into nodos_, because the vector may move
// them while the plan is built. Index 0 is the root, and a parent has a lower index than its
// children.
struct PlanLectura::Nodo {
    enum Clase { Raiz, Hijo, Grupo, Alternativa } clase = Raiz;
    int padre = -1;
    std::string nombre;
    std::string clave;      // Grupo
    QString valor;          // Grupo
    int valorDe = -1;       // Grupo keyed by "@Property": the entry it names
    bool requerido = false; // !
    bool opcional = false;  // ?
    bool protegido = false; // ~
    bool todos = false;     // +
    std::vector<int> alternativas; // Alternativa: the last step of each path
};

namespace {

// A logic_error and not an XmlError: the mistake is in the table and shows while the plan is
// built, before a document is read.
[[noreturn]] void malFormado(std::string_view ruta)
{
    throw std::logic_error("Elemento mal formado en una tabla de propiedades: " + std::string(ruta));
}

// Splits at `separador` outside braces and brackets.
std::vector<std::string_view> parte(std::string_view texto, char separador)
{
    // Splitting "A[k=x/y]/{B|C/D}/E" at '/' gives "A[k=x/y]", "{B|C/D}" and "E".
    std::vector<std::string_view> r;
    int llaves = 0, corchetes = 0;
    size_t inicio = 0;
    for (size_t i = 0; i < texto.size(); ++i) {
        const char c = texto[i];
        if (c == '{') ++llaves;
        else if (c == '}') --llaves;
        else if (c == '[') ++corchetes;
        else if (c == ']') --corchetes;
        else if (c == separador && llaves == 0 && corchetes == 0) {
            r.push_back(texto.substr(inicio, i - inicio));
            inicio = i + 1;
        }
    }
    if (llaves != 0 || corchetes != 0)
        malFormado(texto);
    // The last piece is added even when empty, so an empty text gives one empty piece, which paso
    // rejects.
    r.push_back(texto.substr(inicio));
    return r;
}

QString q(std::string_view s)
{
    return QString::fromUtf8(s.data(), qsizetype(s.size()));
}

ValorPropiedad convierte(ConversionPropiedad c, const QString& t)
{
    // Entero and Entero1 differ in the fallback they pass, 0 or 1. Conversions not named here keep
    // the text as it is, among them Lista and Lineas, whose text has been joined before.
    switch (c) {
    case ConversionPropiedad::FechaHora: return XMLToDateTime(t);
    case ConversionPropiedad::Entero: return XMLToIntegerDef(t, 0);
    case ConversionPropiedad::Entero1: return XMLToIntegerDef(t, 1);
    case ConversionPropiedad::Booleano: return XMLToBoolean(t);
    case ConversionPropiedad::BooleanoAmplio: return XMLToBooleanAmplio(t);
    case ConversionPropiedad::Importe: return XMLToCurrency(t);
    case ConversionPropiedad::Importe0: return XMLToCurrencyDef(t, Currency());
    default: return t;
    }
}

QString comoTexto(const ValorPropiedad& v)
{
    if (const int* i = std::get_if<int>(&v))
        return QString::number(*i);
    if (const QString* s = std::get_if<QString>(&v))
        return *s;
    // A value that is neither number nor text, such as a date, gives an empty key.
    return {};
}

} // namespace

PlanLectura::PlanLectura(const std::vector<EntradaPlan>& entradas)
{
    nodos_.push_back(Nodo{});
    // All names are collected before the first path is compiled, so "@Property" may name an entry
    // that stands later in the list.
    for (const EntradaPlan& e : entradas)
        nombres_.emplace_back(e.nombre);
    for (const EntradaPlan& e : entradas) {
        Hoja h;
        h.conversion = e.conversion;
        if (e.elemento && *e.elemento) {
            bool propio = false;
            const int fin = compila(e.elemento, 0, propio);
            const Nodo& n = nodos_[size_t(fin)];
            // A path has to end in something with text of its own: a plain child or an
            // alternative, not a bare group.
            if (n.clase == Nodo::Grupo || n.clase == Nodo::Raiz)
                malFormado(e.elemento);
            // An Observacion needs a child right below a group, because valorDe takes the group's
            // name and key and the element above it from these two nodes.
            if (e.conversion == ConversionPropiedad::Observacion &&
                (n.clase != Nodo::Hijo || nodos_[size_t(n.padre)].clase != Nodo::Grupo))
                malFormado(e.elemento);
            // An entry marked * keeps no node, just like one with an empty path, so lee passes
            // over it and its destination is not called.
            if (!propio) {
                h.nodo = fin;
                // Takes the nearest node marked ~, the last step included. It sees the marks
                // compiled so far: a ~ that a later entry adds to a shared step does not reach
                // this leaf.
                for (int i = fin; i >= 0 && h.protegido < 0; i = nodos_[size_t(i)].padre)
                    if (nodos_[size_t(i)].protegido)
                        h.protegido = i;
            }
        }
        hojas_.push_back(h);
    }
}

PlanLectura::~PlanLectura() = default;

int PlanLectura::interna(Nodo nodo, const std::string& clave)
{
    // Same parent and same text means same node. The marks add up, so "A!/B" and "A/C" share one A
    // that is required for both.
    for (const auto& [k, id] : indice_) {
        if (k.first == nodo.padre && k.second == clave) {
            Nodo& n = nodos_[size_t(id)];
            n.requerido |= nodo.requerido;
            n.opcional |= nodo.opcional;
            n.protegido |= nodo.protegido;
            return id;
        }
    }
    nodos_.push_back(std::move(nodo));
    const int id = int(nodos_.size()) - 1;
    indice_.push_back({{nodos_.back().padre, clave}, id});
    return id;
}

int PlanLectura::compila(std::string_view ruta, int padre, bool& propio)
{
    // Each step becomes the parent of the next: "A/B[K=V]/C" makes a child, a group below it and a
    // child below that, and the id of C is returned.
    for (std::string_view p : parte(ruta, '/'))
        padre = paso(p, padre, propio);
    return padre;
}

int PlanLectura::paso(std::string_view texto, int padre, bool& propio)
{
    Nodo n;
    n.padre = padre;
    // Marks stand at the end of a step, in any order and number. They are removed first, so the
    // tests below see just the name, the bracket or the brace.
    while (!texto.empty() && std::string_view("!?~+*").find(texto.back()) != std::string_view::npos) {
        switch (texto.back()) {
        case '!': n.requerido = true; break;
        case '?': n.opcional = true; break;
        case '~': n.protegido = true; break;
        case '+': n.todos = true; break;
        case '*': propio = true; break;
        }
        texto.remove_suffix(1);
    }
    if (texto.empty())
        malFormado(texto);
    if (texto.front() == '{') {
        if (texto.back() != '}')
            malFormado(texto);
        n.clase = Nodo::Alternativa;
        // Every alternative is compiled from the same parent as the brace itself, and its last
        // step is what the walk will look for.
        for (std::string_view alt : parte(texto.substr(1, texto.size() - 2), '|'))
            n.alternativas.push_back(compila(alt, padre, propio));
        return interna(std::move(n), std::string(texto));
    }
    const size_t corchete = texto.find('[');
    if (corchete == std::string_view::npos) {
        n.clase = Nodo::Hijo;
        n.nombre = std::string(texto);
        // + collects group members by their key, so a step without [Key=Value] cannot carry it.
        if (n.todos)
            malFormado(texto);
        const std::string clave = n.nombre;
        return interna(std::move(n), clave);
    }
    const size_t igual = texto.find('=', corchete);
    if (igual == std::string_view::npos || texto.back() != ']')
        malFormado(texto);
    n.clase = Nodo::Grupo;
    n.nombre = std::string(texto.substr(0, corchete));
    n.clave = std::string(texto.substr(corchete + 1, igual - corchete - 1));
    // The 2 stands for the '=' and the ']'. In "Remarks[Type=SYSTEM]" the '=' is at 12 and the
    // size is 20, so 6 characters from 13 on are taken: SYSTEM.
    const std::string_view valor = texto.substr(igual + 1, texto.size() - igual - 2);
    if (!valor.empty() && valor.front() == '@') {
        for (size_t i = 0; i < nombres_.size() && n.valorDe < 0; ++i)
            if (nombres_[i] == valor.substr(1))
                n.valorDe = int(i);
        if (n.valorDe < 0)
            malFormado(texto);
    } else {
        n.valor = q(valor);
    }
    // The + is part of the key because busca treats the two kinds differently: one finds a single
    // member, the other returns the parent.
    const std::string clave = std::string(texto) + (n.todos ? "+" : "");
    return interna(std::move(n), clave);
}

// One walk of a plan over one document: every element found once.
class PlanLectura::Recorrido {
public:
    Recorrido(const PlanLectura& plan, XmlElement raiz, Lectura modo, bool basico, const Fuente& fuente)
        : plan_(plan), raiz_(raiz), modo_(modo), pasosEstrictos_(basico && modo == Lectura::Estricta),
          fuente_(fuente), elementos_(plan.nodos_.size()), hecho_(plan.nodos_.size(), 0),
          fallido_(plan.nodos_.size(), 0)
    {
    }

    XmlElement busca(int id)
    {
        // Tests the flag and not the element, so a step that was looked for in vain is not
        // searched again.
        if (hecho_[size_t(id)])
            return elementos_[size_t(id)];
        const Nodo& n = plan_.nodos_[size_t(id)];
        XmlElement r;
        switch (n.clase) {
        case Nodo::Raiz: r = raiz_; break;
        case Nodo::Hijo:
            if (const XmlElement p = busca(n.padre))
                r = NodoHijo(p, n.nombre, modoDe(n));
            break;
        case Nodo::Grupo:
            // For a + group the parent itself is the result; valorDe then goes through its
            // members.
            if (const XmlElement p = busca(n.padre))
                r = n.todos ? p
                            : BuscaNodoGrupo(p, n.nombre, n.clave, valor(n), modoDe(n));
            break;
        case Nodo::Alternativa: {
            // An alternative that is absent is no error: the next one is tried.
            const bool estrictos = pasosEstrictos_;
            // While alternatives are tried, a step fails only through its own ! mark. The first
            // one found wins, so their order in the braces is their priority.
            pasosEstrictos_ = false;
            for (int a : n.alternativas)
                if ((r = busca(a)))
                    break;
            pasosEstrictos_ = estrictos;
            break;
        }
        }
        hecho_[size_t(id)] = 1;
        elementos_[size_t(id)] = r;
        return r;
    }

    void lee(const Hoja& h, int entrada, const Destino& destino)
    {
        // Once a protected branch has failed, its remaining entries are skipped. Values delivered
        // before the failure stay delivered.
        if (h.nodo < 0 || (h.protegido >= 0 && fallido_[size_t(h.protegido)]))
            return;
        try {
            if (const std::optional<ValorPropiedad> v = valorDe(h))
                destino(entrada, *v);
        } catch (const XmlError&) {
            // Without a protected step above it, the error ends the whole walk and the entries
            // after it are not read.
            if (h.protegido < 0)
                throw;
            fallido_[size_t(h.protegido)] = 1;
        }
    }

private:
    // A step that is not found fails when required, and in a basic read when reading
    // strictly unless it is marked optional.
    Lectura modoDe(const Nodo& n) const
    {
        return n.requerido || (pasosEstrictos_ && !n.opcional) ? Lectura::Estricta : Lectura::Tolerante;
    }

    QString valor(const Nodo& n) const
    {
        // The key of an "@Property" group is asked from the source when the group is first
        // searched. If the source reads back what the destination stored, the named entry has to
        // stand earlier in the plan.
        return n.valorDe >= 0 && fuente_ ? comoTexto(fuente_(n.valorDe)) : n.valor;
    }

    std::optional<ValorPropiedad> valorDe(const Hoja& h)
    {
        const Nodo& n = plan_.nodos_[size_t(h.nodo)];
        // The last step of a path follows the mode of the walk whatever basico says, unless it is
        // marked optional.
        const Lectura modo = n.opcional ? Lectura::Tolerante : modo_;
        if (n.clase == Nodo::Alternativa) {
            // No parent means no value, and the property keeps what it had. With the parent there
            // but no alternative found, a tolerant read delivers the conversion of an empty text
            // instead.
            if (!busca(n.padre))
                return std::nullopt;
            const XmlElement e = busca(h.nodo);
            if (e.isNull() && modo == Lectura::Estricta)
                throw XmlError(QStringLiteral("No se ha encontrado el nodo %1.")
                                   .arg(q(plan_.nodos_[size_t(n.alternativas.front())].nombre)));
            return convierte(h.conversion, e ? e.text() : QString());
        }
        const Nodo& padre = plan_.nodos_[size_t(n.padre)];
        if (h.conversion == ConversionPropiedad::Observacion) {
            // The parent of the group is the terminal element. The group itself is not searched
            // here, since ObservacionTerminal looks in it for two different keys.
            const XmlElement terminal = busca(padre.padre);
            if (terminal.isNull())
                return std::nullopt;
            return ObservacionTerminal(terminal, padre.nombre, padre.clave, valor(padre), n.nombre);
        }
        const XmlElement p = busca(n.padre);
        if (p.isNull())
            return std::nullopt;
        if (padre.clase == Nodo::Grupo && padre.todos) {
            // Every member with the key, wherever it stands; one without the key is skipped.
            QString texto;
            // With members keyed A, B and A and the key A, the texts of the first and the third
            // are joined without a separator.
            const QString clave = valor(padre);
            for (XmlElement m = p.firstChildElement(); m; m = m.nextSiblingElement())
                if (m.hasLocalName(padre.nombre) && TextoNodo(m, padre.clave, Lectura::Tolerante) == clave)
                    texto += TextoNodo(m, n.nombre, modo);
            return convierte(h.conversion, texto);
        }
        switch (h.conversion) {
        case ConversionPropiedad::Lista: return TextoGrupoNodos(p, n.nombre, modo, QStringLiteral(", "));
        case ConversionPropiedad::Lineas: return TextoGrupoNodos(p, n.nombre, modo, QStringLiteral("\r\n"));
        default: return convierte(h.conversion, TextoNodo(p, n.nombre, modo));
        }
    }

    const PlanLectura& plan_;
    XmlElement raiz_;
    Lectura modo_;
    bool pasosEstrictos_; // every step follows the mode (basic reads)
    const Fuente& fuente_;
    // These three vectors run parallel to the plan's nodos_ and are indexed by node id.
    std::vector<XmlElement> elementos_;
    std::vector<char> hecho_;
    std::vector<char> fallido_;
};

void PlanLectura::Lee(XmlElement raiz, Lectura modo, bool basico, const Destino& destino, const Fuente& fuente) const
{
    // The walk keeps references to the plan and to fuente, so it must not outlive this call.
    // Entries are delivered in plan order.
    Recorrido r(*this, raiz, modo, basico, fuente);
    for (size_t i = 0; i < hojas_.size(); ++i)
        r.lee(hojas_[i], int(i), destino);
}

QStringList Rutas(const char* elemento)
{
    if (!elemento || !*elemento)
        return {};
    // Expands the first brace group, then the rest recursively.
    const std::string ruta(elemento);
    const size_t abre = ruta.find('{');
    if (abre == std::string::npos) {
        QString r;
        // Removes the marks wherever they stand, while names, brackets and slashes stay.
        for (char c : ruta)
            if (std::string_view("!?~+*").find(c) == std::string_view::npos)
                r += QLatin1Char(c);
        return {r};
    }
    // Counts nested braces to find the one that closes the first group: in "A/{B|{C|D}}/E" it is
    // the brace before "/E".
    int nivel = 0;
    size_t cierra = abre;
    for (; cierra < ruta.size(); ++cierra) {
        if (ruta[cierra] == '{') ++nivel;
        else if (ruta[cierra] == '}' && --nivel == 0) break;
    }
    QStringList r;
    for (std::string_view alt : parte(std::string_view(ruta).substr(abre + 1, cierra - abre - 1), '|')) {
        // Each alternative is put in place of the braces and expanded again, so "A/{B|{C|D}}/E"
        // gives A/B/E, A/C/E and A/D/E in that order.
        const std::string una = ruta.substr(0, abre) + std::string(alt) + ruta.substr(cierra + 1);
        r += Rutas(una.c_str());
    }
    return r;
}

QString ObservacionTerminal(XmlElement terminal, std::string_view grupo, std::string_view clave, const QString& tipo,
                            std::string_view campo)
{
    // Both lookups are tolerant, so a terminal without remarks gives an empty text. When a SYSTEM
    // remark exists, its heading is added even if the first text is empty.
    QString obs = TextoNodoGrupo(terminal, grupo, clave, tipo, campo, Lectura::Tolerante);
    const QString sistema = TextoNodoGrupo(terminal, grupo, clave, QStringLiteral("SYSTEM"), campo, Lectura::Tolerante);
    if (!sistema.isEmpty())
        obs = Recorta(obs + QStringLiteral("\r\n-- DEL SISTEMA --\r\n") + sistema);
    return obs;
}

} // namespace ValenciaportLectura
