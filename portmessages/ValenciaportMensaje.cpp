/*
 * Turns the text of a message into properties and gives access to them by name. ProcesaXML clears
 * the object, loads the document, checks the root, and then a reading plan hands each value to the
 * matching setter; LeeBasico takes the shorter path without clearing. TablaPropiedades prepares
 * one plan for each path, and both number their entries by position in the same list. The table is
 * obtained through the virtual Propiedades, so the code here works for a derived class without
 * knowing its fields.
 */
#include "portmessages/ValenciaportMensaje.h"

#include <stdexcept>

#include "portmessages/ValenciaportLectura.h"
#include "xml/XmlError.h"

using namespace ValenciaportUtil;
using ValenciaportLectura::EntradaPlan;
using ValenciaportLectura::PlanLectura;

TablaPropiedades::TablaPropiedades(const char* raiz_, std::vector<PropiedadMensaje> propiedades,
                                   const std::vector<CampoBasico>& basicos)
    : raiz(raiz_), lista(std::move(propiedades))
{
    std::vector<EntradaPlan> entradas;
    for (int i = 0; i < int(lista.size()); ++i) {
        const PropiedadMensaje& p = lista[size_t(i)];
        const QString n = QString::fromLatin1(p.nombre);
        indice.insert(n, i);
        indiceMinusculas.insert(n.toLower(), i);
        entradas.push_back({p.nombre, p.conversion, p.elemento});
    }
    completo = std::make_shared<PlanLectura>(entradas);
    // The basic fields, each at its place in the full list so that "@Property" keys resolve.
    std::vector<EntradaPlan> soloBasicos;
    // Every property starts with a null element, which means not read, and the loop below fills in
    // the basic ones. With properties A, B, C and the basic field C, only entry 2 is read.
    for (const PropiedadMensaje& p : lista)
        soloBasicos.push_back({p.nombre, p.conversion, nullptr});
    for (const CampoBasico& c : basicos) {
        const int i = posicion(QString::fromLatin1(c.nombre));
        // A name outside the list is a fault of the table and not of a message, hence logic_error
        // and not XmlError.
        if (i < 0)
            throw std::logic_error(std::string("Campo básico desconocido: ") + c.nombre);
        soloBasicos[size_t(i)].elemento = c.elemento ? c.elemento : lista[size_t(i)].elemento;
    }
    // Read in the order of the full list.
    basico = std::make_shared<PlanLectura>(soloBasicos);
}

int TablaPropiedades::posicion(const QString& nombre) const
{
    // The exact spelling goes first, so names that differ only in letter case can still be told
    // apart when written exactly.
    int i = indice.value(nombre, -1);
    if (i < 0)
        i = indiceMinusculas.value(nombre.toLower(), -1);
    return i;
}

const PropiedadMensaje* TablaPropiedades::busca(const QString& nombre) const
{
    const int i = posicion(nombre);
    // The pointer refers into lista, so it lives only as long as the table.
    return i < 0 ? nullptr : &lista[size_t(i)];
}

#define VP_CLASE TValenciaportMensaje
VP_DEFINE_TABLA(nullptr, VP_SIN_PROPIEDADES)
#undef VP_CLASE

TValenciaportMensaje::TValenciaportMensaje() = default;
TValenciaportMensaje::~TValenciaportMensaje() = default;

std::unique_ptr<TValenciaportMensaje> TValenciaportMensaje::CreateXML(const QString& xml, Lectura modo)
{
    auto m = std::make_unique<TValenciaportMensaje>();
    m->ProcesaXML(xml, modo);
    return m;
}

const TablaPropiedades& TValenciaportMensaje::Propiedades() const
{
    return Tabla();
}

void TValenciaportMensaje::CargaXML(const QString& xml)
{
    // Parsing into a local first leaves the previous document and root in place if fromText
    // throws.
    auto doc = std::make_unique<XmlDocument>(XmlDocument::fromText(xml));
    const XmlElement raiz = doc->root();
    FXMLDoc = std::move(doc);
    FRaiz = raiz;
    if (FRaiz.isNull())
        throw XmlError(QStringLiteral("No se ha podido identificar el tipo de mensaje."));
}

void TValenciaportMensaje::NuevoDocumento(const QString& raiz)
{
    FXMLDoc = std::make_unique<XmlDocument>(XmlDocument::create(raiz));
    FRaiz = FXMLDoc->root();
}

QString TValenciaportMensaje::NombreRaiz() const
{
    if (FRaiz.isNull())
        throw XmlError(QStringLiteral("No se puede obtener NombreRaiz sin inicializar el XML previamente."));
    return FRaiz.localName();
}

void TValenciaportMensaje::CompruebaRaiz() const
{
    const char* raiz = Propiedades().raiz;
    if (!raiz)
        return;
    const QString nombre = NombreRaiz();
    if (nombre != QLatin1String(raiz))
        throw XmlError(QStringLiteral("El mensaje no es del tipo esperado: su raíz es %1 y se esperaba %2.")
                           .arg(nombre, QLatin1String(raiz)));
}

void TValenciaportMensaje::Limpia()
{
    // The value written must hold the alternative that matches the property's type, because the
    // table's setters take it out with std::get, which throws on another one.
    for (const PropiedadMensaje& p : Propiedades().lista) {
        switch (p.tipo) {
        case TipoPropiedad::Texto: p.escribir(*this, QString()); break;
        case TipoPropiedad::FechaHora: p.escribir(*this, QDateTime()); break;
        case TipoPropiedad::Entero: p.escribir(*this, 0); break;
        case TipoPropiedad::Booleano: p.escribir(*this, false); break;
        case TipoPropiedad::Importe: p.escribir(*this, Currency()); break;
        }
    }
}

void TValenciaportMensaje::Completa(Lectura) {}

void TValenciaportMensaje::ProcesaXML(const QString& xml, Lectura modo)
{
    Limpia();
    CargaXML(xml);
    CompruebaRaiz();
    const TablaPropiedades& t = Propiedades();
    // The index the plan passes is the position in lista. Values are stored as they are read, so
    // the second function can return a property already read when a key refers to it.
    t.completo->Lee(
        Raiz(), modo, false, [&](int i, const ValorPropiedad& v) { t.lista[size_t(i)].escribir(*this, v); },
        [&](int i) { return t.lista[size_t(i)].leer(*this); });
    // Runs last so that an override can build on the properties just read.
    Completa(modo);
}

void TValenciaportMensaje::LeeBasico(const QString& xml, Lectura modo)
{
    // Nothing is cleared here: properties outside the basic fields keep their values, which are
    // the initial ones when CreateBasicoXML calls this on a new object.
    CargaXML(xml);
    CompruebaRaiz();
    const TablaPropiedades& t = Propiedades();
    t.basico->Lee(
        Raiz(), modo, true, [&](int i, const ValorPropiedad& v) { t.lista[size_t(i)].escribir(*this, v); },
        [&](int i) { return t.lista[size_t(i)].leer(*this); });
}

bool TValenciaportMensaje::TienePropiedad(const QString& nombre) const
{
    return Propiedades().busca(nombre) != nullptr;
}

ValorPropiedad TValenciaportMensaje::Valor(const QString& nombre) const
{
    const PropiedadMensaje* p = Propiedades().busca(nombre);
    if (!p)
        throw XmlError(QStringLiteral("El mensaje no tiene la propiedad %1.").arg(nombre));
    return p->leer(*this);
}

void TValenciaportMensaje::SetValor(const QString& nombre, const ValorPropiedad& valor)
{
    const PropiedadMensaje* p = Propiedades().busca(nombre);
    if (!p)
        throw XmlError(QStringLiteral("El mensaje no tiene la propiedad %1.").arg(nombre));
    // Relies on TipoPropiedad and the alternatives of ValorPropiedad being declared in the same
    // order. An int has index 2, equal to Entero, so giving it to a FechaHora property (1) fails
    // here.
    if (int(valor.index()) != int(p->tipo))
        throw XmlError(QStringLiteral("El valor dado para la propiedad %1 no es del tipo de la propiedad.").arg(nombre));
    p->escribir(*this, valor);
}
