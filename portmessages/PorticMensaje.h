#pragma once
// Base of the Portic messages of the header-group shape: a root named after the
// message, a MessageHeader group and named body groups. Owns its document; the
// published header items are properties readable by name in declaration order.
#include "portmessages/xmlbind/Document.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <memory>
#include <pugixml.hpp>

class TPorticMensaje : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString Header_SenderIdentification MEMBER Header_SenderIdentification)
    Q_PROPERTY(QString Header_RecipientIdentification MEMBER Header_RecipientIdentification)
    Q_PROPERTY(QString Header_Number MEMBER Header_Number)
    Q_PROPERTY(QDateTime Header_DateAndTime MEMBER Header_DateAndTime)
    Q_PROPERTY(QString Header_Version MEMBER Header_Version)

public:
    // Create: no document, empty texts, zero dates.
    TPorticMensaje();
    ~TPorticMensaje() override;

    // CreateXML: constructs the object and reads the text with its class's ProcesaXML.
    static std::unique_ptr<TPorticMensaje> CreateXML(const QString& xml) { return createXML<TPorticMensaje>(xml); }

    // Loads the text, turns strict node reading off for the rest of the process
    // and reads the header (not its DateAndTime).
    virtual void ProcesaXML(const QString& xml);

    // Local name of the root; raises before a document was loaded.
    QString NombreRaiz() const;

    xmlbind::Document* XMLDoc() const { return xmlDoc_.get(); }
    pugi::xml_node Raiz() const { return raiz_; }

    // Published properties by name, in declaration order (base class first).
    QStringList publishedNames() const;
    QVariant publishedValue(const QString& name) const; // raises on an unknown name

    QString Header_SenderIdentification;
    QString Header_RecipientIdentification;
    QString Header_Number;
    QDateTime Header_DateAndTime;
    QString Header_Version;

protected:
    template <class T>
    static std::unique_ptr<T> createXML(const QString& xml)
    {
        auto message = std::make_unique<T>();
        message->ProcesaXML(xml);
        return message;
    }

    // New document from the text; the document element becomes Raiz.
    void cargaXML(const QString& xml);
    // New empty document with a root of that name, which becomes Raiz.
    pugi::xml_node nuevoDocumento(const char* raiz);

private:
    std::unique_ptr<xmlbind::Document> xmlDoc_;
    pugi::xml_node raiz_;
};
