#pragma once
// Sending one prepared message by SMTP and filing the very same bytes in the
// account's IMAP sent folder. The sending window shows this object's log and
// progress; services and tests use it directly.
#include "output/MailContent.h"
#include "output/MailServer.h"

#include <QObject>
#include <QString>
#include <QStringList>

namespace mail { class MailPasswords; }
struct TEmailConfig;

class TCorreoEnvio : public QObject {
    Q_OBJECT
public:
    explicit TCorreoEnvio(QObject* parent = nullptr);
    ~TCorreoEnvio() override;

    void SetHost(const QString& Host);
    void SetPuerto(int Puerto);
    void setUserId(const QString& UserId);
    // Passwords as stored in the settings; revealed only to log in.
    void SetPassword(const QString& Password);
    void SetSeguridad(int SeguridadSMTP, int SeguridadIMAP);
    void SetFromAddress(const QString& DireccionRemitente);
    void SetFromName(const QString& NombreRemitente);
    void SetToAddress(const QString& DireccionPara);
    void SetToCarbonCopy(const QString& CC);
    void SetToBlindCarbonCopy(const QString& CCO);
    // Takes a copy of each listed file; a file that does not exist makes Enviar fail naming it.
    void SetAttachment(const QStringList& Anexos);
    // Same, with the names the recipient sees (parallel list; empty entries keep the file's name).
    void SetAttachment(const QStringList& Anexos, const QStringList& NombresAnexos);
    void SetAsunto(const QString& Asunto);
    void SetCuerpo(const QStringList& Texto);
    void SetCuerpo(const QString& Texto);
    void SetFirma(const QString& Texto);
    void SetHTML(bool html = true);
    void SetGuardarEnviado(bool GuardarEnviado);
    void SetIMAPServidor(const QString& IMAPServidor);
    void SetIMAPPuerto(int IMAPPuerto);
    void SetIMAPUsuario(const QString& IMAPUsuario);
    void SetIMAPClave(const QString& IMAPClave);
    void SetIMAPCarpetaEnviados(const QString& IMAPCarpetaEnviados);
    // The account's servers, login, sender (its address, else the SMTP login), name, HTML and
    // signature, and the sent-folder copy when it names an IMAP server and port.
    void SetCuenta(const TEmailConfig& cuenta);

    // Where stored passwords are revealed; the program's secret store by default.
    void setPasswords(const mail::MailPasswords* passwords);
    // Extra trusted certificates (PEM file) for both servers, for private CAs.
    void setTrustedCertificates(const QString& caFile);
    // Connect and read time-out of both servers (15 s unless changed).
    void setTimeoutMs(int ms);

    // Sends, then files the copy. Returns EnvioCorrecto.
    bool Enviar();

    bool EnvioCorrecto = false;   // the SMTP send completed
    bool Cerrar = false;          // the window closes by itself at the end of the transfer
    QString Error;                // "Error: " + message of the last failure

    const QStringList& registro() const { return log_; }
    QByteArray messageId() const { return messageId_; }

signals:
    void lineaRegistro(const QString& linea);
    // Bytes of the message sent so far (SMTP, then the IMAP copy); also
    // raised while waiting, so the window can process its events.
    void progreso(qint64 enviados, qint64 total);
    // End of the transfer: the window shows "Aceptar", or closes when Cerrar is on.
    void transferenciaTerminada();

private:
    void addLog(const QString& line);
    QString composedBody() const;
    mail::MailServer smtpServer() const;
    mail::MailServer imapServer() const;

    mail::MailServer smtp_;
    mail::MailServer imap_;
    mail::MailContent content_;
    QStringList cuerpo_;
    QStringList firma_;
    bool guardarEnviado_ = false;
    QString carpetaEnviados_;
    const mail::MailPasswords* passwords_ = nullptr;
    QStringList log_;
    QByteArray messageId_;
    QStringList faltan_;   // attachments that did not exist when attached
};
