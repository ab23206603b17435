#include "portmessages/ValenciaportMensaje.h"

#include "xml/XmlError.h"

using namespace ValenciaportUtil;

TablaPropiedades::TablaPropiedades(std::vector<PropiedadMensaje> propiedades)
    : lista(std::move(propiedades))
{
    for (int i = 0; i < int(lista.size()); ++i) {
        const QString n = QString::fromLatin1(lista[size_t(i)].nombre);
        indice.insert(n, i);
        indiceMinusculas.insert(n.toLower(), i);
    }
}

const PropiedadMensaje* TablaPropiedades::busca(const QString& nombre) const
{
    int i = indice.value(nombre, -1);
    if (i < 0)
        i = indiceMinusculas.value(nombre.toLower(), -1);
    return i < 0 ? nullptr : &lista[size_t(i)];
}

TValenciaportMensaje::TValenciaportMensaje() = default;
TValenciaportMensaje::~TValenciaportMensaje() = default;

std::unique_ptr<TValenciaportMensaje> TValenciaportMensaje::CreateXML(const QString& xml, Lectura modo)
{
    auto m = std::make_unique<TValenciaportMensaje>();
    m->ProcesaXML(xml, modo);
    return m;
}

void TValenciaportMensaje::CargaXML(const QString& xml)
{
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

void TValenciaportMensaje::CompruebaRaiz(const char* raiz) const
{
    const QString nombre = NombreRaiz();
    if (nombre != QLatin1String(raiz))
        throw XmlError(QStringLiteral("El mensaje no es del tipo esperado: su raíz es %1 y se esperaba %2.")
                           .arg(nombre, QLatin1String(raiz)));
}

void TValenciaportMensaje::LeeCabecera(Lectura modo)
{
    // Every message kind needs its header, whatever the reading mode.
    const XmlElement cabecera = NodoHijo(Raiz(), "MessageHeader", Lectura::Estricta);
    FHeader_SenderIdentification = TextoNodo(cabecera, "SenderIdentification", modo);
    FHeader_RecipientIdentification = TextoNodo(cabecera, "RecipientIdentification", modo);
    FHeader_Number = TextoNodo(cabecera, "Number", modo);
    FHeader_DateAndTime = XMLToDateTime(TextoNodo(cabecera, "DateAndTime", modo));
    FHeader_Version = TextoNodo(cabecera, "Version", modo);
}

void TValenciaportMensaje::Limpia()
{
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

void TValenciaportMensaje::ProcesaXML(const QString& xml, Lectura modo)
{
    Limpia();
    CargaXML(xml);
    LeeCabecera(modo);
}

const TablaPropiedades& TValenciaportMensaje::Propiedades() const
{
#define X(T, N, R) VP_ENTRADA(TValenciaportMensaje, T, N, R)
    static const TablaPropiedades tabla({TVALENCIAPORTMENSAJE_PROPIEDADES(X)});
#undef X
    return tabla;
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
    if (int(valor.index()) != int(p->tipo))
        throw XmlError(QStringLiteral("El valor dado para la propiedad %1 no es del tipo de la propiedad.").arg(nombre));
    p->escribir(*this, valor);
}
