#pragma once
// Base of the Valencia port messages: holds the parsed document, its root element and
// the common MessageHeader fields. The caller that creates a message owns it.
#include <QString>
#include <memory>

#include "portmessages/ValenciaportPropiedades.h"
#include "portmessages/ValenciaportUtil.h"
#include "xml/XmlDocument.h"

#define TVALENCIAPORTMENSAJE_PROPIEDADES(X)                                                                 \
    X(Texto, Header_SenderIdentification, "MessageHeader/SenderIdentification")                            \
    X(Texto, Header_RecipientIdentification, "MessageHeader/RecipientIdentification")                      \
    X(Texto, Header_Number, "MessageHeader/Number")                                                        \
    X(FechaHora, Header_DateAndTime, "MessageHeader/DateAndTime")                                          \
    X(Texto, Header_Version, "MessageHeader/Version")

class TValenciaportMensaje {
public:
    using Lectura = ValenciaportUtil::Lectura;

    TValenciaportMensaje();
    virtual ~TValenciaportMensaje();
    TValenciaportMensaje(const TValenciaportMensaje&) = delete;
    TValenciaportMensaje& operator=(const TValenciaportMensaje&) = delete;

    static std::unique_ptr<TValenciaportMensaje> CreateXML(const QString& xml, Lectura modo = Lectura::Tolerante);

    // Full parse. Reads tolerantly unless told otherwise (a missing optional element
    // leaves its property empty); required elements fail in either mode.
    virtual void ProcesaXML(const QString& xml, Lectura modo = Lectura::Tolerante);
    // Loads the text into a new document; fails when there is no root element.
    void CargaXML(const QString& xml);
    QString NombreRaiz() const;

    // Properties by name (letter case ignored), for report datasets and queue columns.
    virtual const TablaPropiedades& Propiedades() const;
    bool TienePropiedad(const QString& nombre) const;
    ValorPropiedad Valor(const QString& nombre) const;
    // Throws when the name is unknown or the value has another type.
    void SetValor(const QString& nombre, const ValorPropiedad& valor);

    TVALENCIAPORTMENSAJE_PROPIEDADES(VP_DECLARA)

protected:
    XmlElement Raiz() const { return FRaiz; }
    XmlDocument* XMLDoc() const { return FXMLDoc.get(); }
    void NuevoDocumento(const QString& raiz);
    // Fails unless the root element is `raiz`: a message read by the wrong class would
    // give plausible but wrong properties.
    void CompruebaRaiz(const char* raiz) const;
    // Every property back to the value of a fresh object.
    virtual void Limpia();
    // The five base header elements of MessageHeader.
    void LeeCabecera(Lectura modo);

private:
    std::unique_ptr<XmlDocument> FXMLDoc;
    XmlElement FRaiz;
};
