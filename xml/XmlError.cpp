/*
 * Stores the message as UTF-8 and decodes it on request.
 */
#include "xml/XmlError.h"

XmlError::XmlError(const QString& mensaje)
    : std::runtime_error(mensaje.toStdString())
{
}

QString XmlError::mensaje() const
{
    return QString::fromUtf8(what());
}
