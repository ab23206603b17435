#pragma once
// A stored e-mail (.eml) read for display: sender, recipients, date, subject, plain body and
// attachments. Read with GMime, like the messages the program sends.
#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

struct TMensajeEml {
    struct Adjunto {
        QString nombre;     // display name
        QByteArray datos;
    };
    QString remitenteNombre;
    QString remitenteDireccion;
    QString para;
    QString paraDireccion;   // first recipient's address
    QString cc;
    QString asunto;
    QDateTime fecha;
    QString cuerpo;
    QList<Adjunto> adjuntos;

    // Raises EVelmora when the file cannot be read or is not a message.
    static TMensajeEml Lee(const QString& fichero);
};
