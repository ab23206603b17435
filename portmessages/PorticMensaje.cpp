/*
 * Loads or creates the XML document behind a message, reads the common header and gives access to
 * the properties by name through Qt's meta-object. The root node points into the document the
 * object owns, so both are replaced together in cargaXML and nuevoDocumento.
 */
#include "portmessages/PorticMensaje.h"

#include "portmessages/PorticError.h"
#include "portmessages/PorticUtil.h"

#include <QMetaProperty>

TPorticMensaje::TPorticMensaje() : Header_DateAndTime(PorticUtil::FechaCero()) {}

TPorticMensaje::~TPorticMensaje() = default;

void TPorticMensaje::cargaXML(const QString& xml)
{
    // The node is only a pointer into the old document, so it is cleared before that document is
    // freed; if loading throws, Raiz is empty instead of dangling.
    raiz_ = pugi::xml_node();
    xmlDoc_ = std::make_unique<xmlbind::Document>();
    xmlDoc_->loadText(xml);
    raiz_ = xmlDoc_->documentElement();
    if (!raiz_)
        throw PorticError(QStringLiteral("No se ha podido identificar el tipo de mensaje."));
}

pugi::xml_node TPorticMensaje::nuevoDocumento(const char* raiz)
{
    raiz_ = pugi::xml_node();
    xmlDoc_ = std::make_unique<xmlbind::Document>();
    raiz_ = xmlDoc_->bindRoot(raiz);
    return raiz_;
}

void TPorticMensaje::ProcesaXML(const QString& xml)
{
    using namespace PorticUtil;
    cargaXML(xml);
    // Comes after loading, so a text that cannot be loaded leaves the switch untouched, and before
    // the first lookup, so absent header items read as empty.
    setNodosObligatorios(false);
    const pugi::xml_node header = NodoHijo(raiz_, QStringLiteral("MessageHeader"));
    Header_SenderIdentification = NodoTexto(header, QStringLiteral("SenderIdentification"));
    Header_RecipientIdentification = NodoTexto(header, QStringLiteral("RecipientIdentification"));
    Header_Number = NodoTexto(header, QStringLiteral("Number"));
    Header_Version = NodoTexto(header, QStringLiteral("Version"));
}

QString TPorticMensaje::NombreRaiz() const
{
    if (!raiz_)
        throw PorticError(QStringLiteral("No se puede obtener NombreRaiz sin inicializar el XML previamente."));
    const QString name = QString::fromUtf8(raiz_.name());
    const qsizetype colon = name.indexOf(QLatin1Char(':'));
    return colon < 0 ? name : name.mid(colon + 1);
}

QStringList TPorticMensaje::publishedNames() const
{
    QStringList names;
    const QMetaObject* meta = metaObject();
    // Starts after QObject's own properties, which keeps objectName out of the list.
    for (int i = QObject::staticMetaObject.propertyCount(); i < meta->propertyCount(); ++i)
        names << QString::fromLatin1(meta->property(i).name());
    return names;
}

QVariant TPorticMensaje::publishedValue(const QString& name) const
{
    const QMetaObject* meta = metaObject();
    const int i = meta->indexOfProperty(name.toLatin1().constData());
    // Catches both cases at once: indexOfProperty gives -1 for an unknown name, and a lower index
    // is a property of QObject itself.
    if (i < QObject::staticMetaObject.propertyCount())
        throw PorticError(QStringLiteral("El mensaje no tiene la propiedad %1.").arg(name));
    return meta->property(i).read(this);
}
