/*
 * Gathers the servers, addresses, text and attachments of one message and sends it when Enviar is
 * called. The setters only store values, so they must run before it. Enviar composes the message
 * once, sends those bytes by SMTP and, if asked, stores the same bytes by IMAP. Progress and log
 * lines go out as signals during the call, and the outcome stays in EnvioCorrecto and Error.
 */
#include "output/CorreoEnvio.h"

#include "core/EmailConfig.h"

#include "output/ImapSentFolder.h"
#include "output/MailComposer.h"
#include "output/MailError.h"
#include "output/MailPasswords.h"
#include "output/ProtocolLog.h"
#include "output/SmtpSender.h"

TCorreoEnvio::TCorreoEnvio(QObject* parent) : QObject(parent) {}

TCorreoEnvio::~TCorreoEnvio() = default;

void TCorreoEnvio::SetHost(const QString& Host) { smtp_.host = Host.trimmed(); }
void TCorreoEnvio::SetPuerto(int Puerto) { smtp_.port = Puerto; }
void TCorreoEnvio::setUserId(const QString& UserId) { smtp_.user = UserId; }
void TCorreoEnvio::SetPassword(const QString& Password) { smtp_.password = Password; }

void TCorreoEnvio::SetSeguridad(int SeguridadSMTP, int SeguridadIMAP)
{
    // Values other than 0, 1 and 2 leave that client as it was.
    if (SeguridadSMTP >= 0 && SeguridadSMTP <= 2)
        smtp_.security = SeguridadSMTP;
    if (SeguridadIMAP >= 0 && SeguridadIMAP <= 2)
        imap_.security = SeguridadIMAP;
}

void TCorreoEnvio::SetFromAddress(const QString& DireccionRemitente) { content_.fromAddress = DireccionRemitente; }
void TCorreoEnvio::SetFromName(const QString& NombreRemitente) { content_.fromName = NombreRemitente; }
void TCorreoEnvio::SetToAddress(const QString& DireccionPara) { content_.to = DireccionPara; }
void TCorreoEnvio::SetToCarbonCopy(const QString& CC) { content_.cc = CC; }
void TCorreoEnvio::SetToBlindCarbonCopy(const QString& CCO) { content_.bcc = CCO; }

void TCorreoEnvio::SetAttachment(const QStringList& Anexos)
{
    SetAttachment(Anexos, {});
}

// Files add to those of earlier calls. With three files and one name, the second and third get an
// empty name.
void TCorreoEnvio::SetAttachment(const QStringList& Anexos, const QStringList& NombresAnexos)
{
    for (int i = 0; i < Anexos.size(); ++i) {
        const QString name = i < NombresAnexos.size() ? NombresAnexos.at(i) : QString();
        if (auto a = mail::MailAttachment::fromFile(Anexos.at(i), name))
            content_.attachments.append(*a);
        else
            faltan_.append(Anexos.at(i));   // reported by Enviar; never dropped silently
    }
}

void TCorreoEnvio::SetAsunto(const QString& Asunto) { content_.subject = Asunto; }
void TCorreoEnvio::SetCuerpo(const QStringList& Texto) { cuerpo_ = Texto; }

void TCorreoEnvio::SetCuerpo(const QString& Texto)
{
    QString t = Texto;
    // Windows line ends become plain ones first, so that no carriage return stays at the end of a
    // line.
    t.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    cuerpo_ = t.split(QLatin1Char('\n'));
}

// Replaces any earlier signature; the whole text is one entry, even with line breaks in it.
void TCorreoEnvio::SetFirma(const QString& Texto) { firma_ = QStringList{Texto}; }
void TCorreoEnvio::SetHTML(bool html) { content_.html = html; }
void TCorreoEnvio::SetGuardarEnviado(bool GuardarEnviado) { guardarEnviado_ = GuardarEnviado; }
void TCorreoEnvio::SetIMAPServidor(const QString& IMAPServidor) { imap_.host = IMAPServidor.trimmed(); }
void TCorreoEnvio::SetIMAPPuerto(int IMAPPuerto) { imap_.port = IMAPPuerto; }
void TCorreoEnvio::SetIMAPUsuario(const QString& IMAPUsuario) { imap_.user = IMAPUsuario; }
void TCorreoEnvio::SetIMAPClave(const QString& IMAPClave) { imap_.password = IMAPClave; }
void TCorreoEnvio::SetIMAPCarpetaEnviados(const QString& IMAPCarpetaEnviados) { carpetaEnviados_ = IMAPCarpetaEnviados; }

// The pointer is kept, not owned, so the object must outlive its use by Enviar. Null goes back to
// the standard store.
void TCorreoEnvio::setPasswords(const mail::MailPasswords* passwords) { passwords_ = passwords; }

void TCorreoEnvio::setTrustedCertificates(const QString& caFile)
{
    smtp_.caFile = caFile;
    imap_.caFile = caFile;
}

// Most settings are overwritten, but an account without a signature leaves the earlier one in
// place, and one without an IMAP server and port leaves the copy settings untouched.
void TCorreoEnvio::SetCuenta(const TEmailConfig& c)
{
    SetHost(c.EmailSMTPServidor);
    SetPuerto(c.EmailSMTPPuerto);
    SetSeguridad(c.EmailSMTPSeguridad, c.EmailIMAPSeguridad);
    SetPassword(c.EmailSMTPClave);
    setUserId(c.EmailSMTPUsuario);
    SetFromAddress(RemitenteDe(c));
    SetFromName(c.EmailNombre);
    SetHTML(c.EmailHTML);
    if (!c.EmailFirma.isEmpty()) SetFirma(c.EmailFirma);
    if (!c.EmailIMAPServidor.isEmpty() && c.EmailIMAPPuerto != 0) {
        SetGuardarEnviado(true);
        SetIMAPServidor(c.EmailIMAPServidor);
        SetIMAPPuerto(c.EmailIMAPPuerto);
        SetIMAPUsuario(c.EmailIMAPUsuario);
        SetIMAPClave(c.EmailIMAPClave);
        SetIMAPCarpetaEnviados(c.EmailIMAPCarpetaEnviados);
    }
}

void TCorreoEnvio::setTimeoutMs(int ms)
{
    smtp_.timeoutMs = ms;
    imap_.timeoutMs = ms;
}

void TCorreoEnvio::addLog(const QString& line)
{
    log_.append(line);
    emit lineaRegistro(line);
}

// The signature follows the text directly. In HTML mode the lines go between the tags unchanged,
// so they must already be HTML.
QString TCorreoEnvio::composedBody() const
{
    QStringList lines = cuerpo_;
    lines += firma_;
    if (content_.html) {
        lines.prepend(QStringLiteral("<HTML><BODY>"));
        lines.append(QStringLiteral("</BODY></HTML>"));
    }
    return lines.join(QLatin1Char('\n'));
}

// Reveals the password in a returned copy, so smtp_ keeps the stored form.
mail::MailServer TCorreoEnvio::smtpServer() const
{
    const mail::MailPasswords& p = passwords_ ? *passwords_ : mail::MailPasswords::standard();
    mail::MailServer s = smtp_;
    s.password = p.reveal(s.password);
    return s;
}

mail::MailServer TCorreoEnvio::imapServer() const
{
    const mail::MailPasswords& p = passwords_ ? *passwords_ : mail::MailPasswords::standard();
    mail::MailServer s = imap_;
    s.password = p.reveal(s.password);
    return s;
}

// There are three outcomes: sent with Error empty, sent with Error telling that the copy failed,
// or not sent with Error giving the cause. Callers must therefore test EnvioCorrecto, not Error,
// to know whether the message went. The log is not cleared, so a second call adds to it.
bool TCorreoEnvio::Enviar()
{
    EnvioCorrecto = false;
    Error.clear();
    auto sink = [this](const QString& line) { addLog(line); };
    try {
        // Checked before composing, so nothing goes out without a requested attachment; only the
        // first missing one is named.
        if (!faltan_.isEmpty())
            throw mail::MailError(mail::missingAttachmentText(faltan_.first()));
        // Works on a copy, so content_ does not take in the joined body and a later call composes
        // afresh from the separate parts.
        mail::MailContent content = content_;
        content.body = composedBody();
        // Encoded once: these bytes are sent and filed.
        const mail::ComposedMail mail = mail::MailComposer::compose(content);
        // Set before any connection, so the identifier is available even when sending fails.
        messageId_ = mail.messageId;

        if (smtp_.host.isEmpty() || smtp_.port == 0)
            throw mail::MailError(QStringLiteral("Debe especificar la información del servidor SMTP en configuración."));
        mail::ProtocolLog smtpLog(mail::ProtocolLog::Protocol::Smtp, sink);
        mail::SmtpSender::send(smtpServer(), mail.envelopeFrom, mail.envelopeRecipients, mail.bytes, smtpLog,
                               [this](qint64 done, qint64 total) { emit progreso(done, total); });
        // Set as soon as the SMTP send returns; a later failure with the copy does not undo it.
        EnvioCorrecto = true;

        if (guardarEnviado_) {
            mail::ProtocolLog imapLog(mail::ProtocolLog::Protocol::Imap, sink);
            // The inner try keeps a failed copy from being reported as a failed send. A missing
            // folder is milder still: it is logged and Error stays empty.
            try {
                if (mail::ImapSentFolder::store(imapServer(), carpetaEnviados_, mail.bytes, imapLog,
                                                [this](qint64 done, qint64 total) { emit progreso(done, total); })
                    == mail::ImapSentFolder::Result::FolderMissing)
                    addLog(QStringLiteral("IMAP: La carpeta ") + carpetaEnviados_
                           + QStringLiteral(" no existe. No se guardará el mensaje."));
            } catch (const mail::MailError& e) {
                // The message has gone; only the copy is missing.
                Error = QStringLiteral("Error: El mensaje se ha enviado, pero no se ha guardado la copia en la carpeta ")
                    + carpetaEnviados_ + QStringLiteral(": ") + e.message();
                addLog(Error);
            }
        }
    } catch (const mail::MailError& e) {
        Error = QStringLiteral("Error: ") + e.message();
        addLog(Error);
    } catch (const std::exception& e) {
        Error = QStringLiteral("Error: ") + QString::fromUtf8(e.what());
        addLog(Error);
    }
    // Raised after success and handled failure alike, once EnvioCorrecto and Error have their
    // final values, so that a waiting window can finish.
    emit transferenciaTerminada();
    return EnvioCorrecto;
}
