#pragma once
// Base of the Valencia port messages: holds the parsed document, its root element and
// the common MessageHeader fields. Creating from XML, the basic constructor, the full parse
// and the properties by name are written here once; each message kind is its property table
// (TablaPropiedades) and the few rules the table cannot say. The caller that creates a
// message owns it.
#include <QString>
#include <memory>

#include "portmessages/ValenciaportPropiedades.h"
#include "portmessages/ValenciaportUtil.h"
#include "xml/XmlDocument.h"

#define TVALENCIAPORTMENSAJE_PROPIEDADES(X)                                                                 \
    X(Texto, Header_SenderIdentification, "MessageHeader!/SenderIdentification")                           \
    X(Texto, Header_RecipientIdentification, "MessageHeader!/RecipientIdentification")                     \
    X(Texto, Header_Number, "MessageHeader!/Number")                                                       \
    X(FechaHora, Header_DateAndTime, "MessageHeader!/DateAndTime")                                         \
    X(Texto, Header_Version, "MessageHeader!/Version")

#define VP_SIN_PROPIEDADES(X)

class TValenciaportMensaje {
public:
    using Lectura = ValenciaportUtil::Lectura;

    TValenciaportMensaje();
    virtual ~TValenciaportMensaje();
    TValenciaportMensaje(const TValenciaportMensaje&) = delete;
    TValenciaportMensaje& operator=(const TValenciaportMensaje&) = delete;

    // A message of any kind with its header read.
    static std::unique_ptr<TValenciaportMensaje> CreateXML(const QString& xml, Lectura modo = Lectura::Tolerante);

    // Full parse: clears the object, loads the text, checks the root and reads every property
    // of the table. Reads tolerantly unless told otherwise (a missing optional element
    // leaves its property empty); required elements fail in either mode.
    void ProcesaXML(const QString& xml, Lectura modo = Lectura::Tolerante);
    // Loads the text into a new document; fails when there is no root element.
    void CargaXML(const QString& xml);
    QString NombreRaiz() const;

    // Properties by name (letter case ignored), for report datasets and queue columns.
    virtual const TablaPropiedades& Propiedades() const;
    bool TienePropiedad(const QString& nombre) const;
    ValorPropiedad Valor(const QString& nombre) const;
    // Throws when the name is unknown or the value has another type.
    void SetValor(const QString& nombre, const ValorPropiedad& valor);

    static const TablaPropiedades& Tabla();

    TVALENCIAPORTMENSAJE_PROPIEDADES(VP_DECLARA)

protected:
    XmlElement Raiz() const { return FRaiz; }
    XmlDocument* XMLDoc() const { return FXMLDoc.get(); }
    void NuevoDocumento(const QString& raiz);
    // Fails unless the root element is the table's: a message read by the wrong class would
    // give plausible but wrong properties.
    void CompruebaRaiz() const;
    // Loads the text and reads only the table's basic fields, in the caller's mode.
    void LeeBasico(const QString& xml, Lectura modo);
    // Every property back to the value of a fresh object.
    virtual void Limpia();
    // What a kind composes after its table has been read.
    virtual void Completa(Lectura modo);

private:
    std::unique_ptr<XmlDocument> FXMLDoc;
    XmlElement FRaiz;
};

// The shell every message kind shares: its creating functions and its table.
template <class Clase>
class TValenciaportMensajeDe : public TValenciaportMensaje {
public:
    static std::unique_ptr<Clase> CreateXML(const QString& xml, Lectura modo = Lectura::Tolerante)
    {
        auto m = std::make_unique<Clase>();
        m->ProcesaXML(xml, modo);
        return m;
    }
    // Loads the text and reads only the key fields the queue needs.
    static std::unique_ptr<Clase> CreateBasicoXML(const QString& xml, Lectura modo)
    {
        auto m = std::make_unique<Clase>();
        m->LeeBasico(xml, modo);
        return m;
    }
    const TablaPropiedades& Propiedades() const override { return Clase::Tabla(); }
};
