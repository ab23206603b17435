/*
 * Sends a printout by one of three routes. SMTP loads the attachments, composes the message once,
 * sends it and, when an IMAP server is configured, files the same bytes in the sent folder. The
 * other two routes check that the files exist and hand paths and names to the desktop mail client
 * or to Outlook. A failure before or during the SMTP send throws MailError, while one in the IMAP
 * copy only leaves a warning in the result.
 */
#include "output/MailDispatcher.h"

#include "output/CorreoOutlook.h"
#include "output/DesktopMailClient.h"
#include "output/ImapSentFolder.h"
#include "output/MailComposer.h"
#include "output/MailError.h"
#include "output/MailPasswords.h"
#include "output/ProtocolLog.h"
#include "output/SmtpSender.h"

#include <QFileInfo>

namespace mail {

namespace {

const QString kCrLf = QStringLiteral("\r\n");

DispatchResult sendSmtp(const TEmailConfig& account, const PrintoutMail& mail, const MailDispatcher::Options& options)
{
    DispatchResult result;
    const MailPasswords& passwords = options.passwords ? *options.passwords : MailPasswords::standard();
    // The sink writes into the local result by reference, and both protocol logs use it, so the
    // SMTP and IMAP lines end up in result.log in the order they happen.
    auto sink = [&result](const QString& line) { result.log.append(line); };
    try {
        MailContent content;
        content.fromAddress = mail.from.isEmpty() ? account.EmailFrom : mail.from;
        content.fromName = mail.name.isEmpty() ? account.EmailNombre : mail.name;
        // compose accepts an empty recipient list, so a blank To has to be refused here.
        if (mail.to.trimmed().isEmpty())
            throw MailError(QStringLiteral("No se ha especificado destinatario."));
        content.to = mail.to;
        content.subject = mail.subject;
        content.body = mail.body;
        content.html = account.EmailHTML;
        if (!mail.pdfPath.isEmpty()) {
            auto pdf = MailAttachment::fromFile(mail.pdfPath);
            if (!pdf)
                throw MailError(missingAttachmentText(mail.pdfPath));
            // fromFile leaves the type empty, which would have it guessed from the extension; the
            // printout is a PDF whatever its file is called.
            pdf->contentType = QStringLiteral("application/pdf");
            content.attachments.append(*pdf);
        }
        // A listed file that is gone is an error, never a message sent without it.
        for (int i = 0; i < mail.attachments.size(); ++i) {
            // value(i) gives an empty name when there are fewer names than files, and fromFile
            // then uses the file's own name.
            auto a = MailAttachment::fromFile(mail.attachments.at(i), mail.attachmentNames.value(i));
            if (!a)
                throw MailError(missingAttachmentText(mail.attachments.at(i)));
            content.attachments.append(*a);
        }
        // Encoded once: these bytes are sent and filed.
        const ComposedMail composed = MailComposer::compose(content);
        result.messageId = composed.messageId;

        if (account.EmailSMTPServidor.trimmed().isEmpty() || account.EmailSMTPPuerto == 0)
            throw MailError(QStringLiteral("Debe especificar la información del servidor SMTP en configuración."));
        MailServer smtp{account.EmailSMTPServidor.trimmed(), account.EmailSMTPPuerto, account.EmailSMTPSeguridad,
                        account.EmailSMTPUsuario, passwords.reveal(account.EmailSMTPClave), options.caFile,
                        options.timeoutMs};
        ProtocolLog smtpLog(ProtocolLog::Protocol::Smtp, sink);
        SmtpSender::send(smtp, composed.envelopeFrom, composed.envelopeRecipients, composed.bytes, smtpLog);
        result.sent = true;

        // The copy is optional: a blank IMAP server or a port of 0 skips it without a warning.
        if (!account.EmailIMAPServidor.trimmed().isEmpty() && account.EmailIMAPPuerto != 0) {
            const QString folder = account.EmailIMAPCarpetaEnviados;
            ProtocolLog imapLog(ProtocolLog::Protocol::Imap, sink);
            // This inner try keeps a copy failure away from the outer catch, which would report a
            // message already handed to the SMTP server as failed and could lead the user to send
            // it again. Revealing the IMAP password is inside it for the same reason.
            try {
                const MailServer imap{account.EmailIMAPServidor.trimmed(), account.EmailIMAPPuerto,
                                      account.EmailIMAPSeguridad, account.EmailIMAPUsuario,
                                      passwords.reveal(account.EmailIMAPClave), options.caFile, options.timeoutMs};
                if (ImapSentFolder::store(imap, folder, composed.bytes, imapLog) == ImapSentFolder::Result::FolderMissing) {
                    sink(QStringLiteral("IMAP: La carpeta ") + folder + QStringLiteral(" no existe. No se guardará el mensaje."));
                    result.copyWarning = QStringLiteral("La carpeta IMAP ") + folder + QStringLiteral(" no existe.");
                }
            } catch (const MailError& e) {
                // The message has gone; only the copy is missing.
                result.copyWarning = QStringLiteral("El mensaje se ha enviado, pero no se ha guardado la copia en la carpeta ")
                    + folder + QStringLiteral(": ") + e.message();
                sink(QStringLiteral("Error: ") + result.copyWarning);
            }
        }
    } catch (const MailError& e) {
        sink(QStringLiteral("Error: ") + e.message());
        throw MailError(QStringLiteral("Ha ocurrido un error durante el envío:") + kCrLf + e.message());
    }
    return result;
}

}

DispatchResult MailDispatcher::send(TVelEmailSystem system, const TEmailConfig& account, const PrintoutMail& mail)
{
    return send(system, account, mail, Options{});
}

DispatchResult MailDispatcher::send(TVelEmailSystem system, const TEmailConfig& account, const PrintoutMail& mail,
                                    const Options& options)
{
    if (system == emsSMTP)
        return sendSmtp(account, mail, options);

    // Empty paths are skipped because a message may have no PDF; a folder counts as missing.
    for (const QString& f : QStringList{mail.pdfPath} + mail.attachments)
        if (!f.isEmpty() && !QFileInfo(f).isFile())
            throw MailError(QStringLiteral("Ha ocurrido un error enviando el correo electrónico:") + kCrLf
                            + missingAttachmentText(f));
    DesktopMail desktop;
    desktop.attachments = QStringList{mail.pdfPath} + mail.attachments;
    desktop.attachmentNames = QStringList{QString()} + mail.attachmentNames;
    // Names pair with files by position, and the PDF's own name is left empty. With a PDF, two
    // attachments and one name, there are 3 files and 2 names, so one empty name is added.
    while (desktop.attachmentNames.size() < desktop.attachments.size())
        desktop.attachmentNames.append(QString());
    desktop.subject = mail.subject;
    if (system == emsMAPI) {
        // The mail client's own dialog; one recipient and no body, as that channel always did.
        desktop.to = mail.to.trimmed();
        try {
            DesktopMailClient::open(desktop);
        } catch (const MailError& e) {
            throw MailError(QStringLiteral("Ha ocurrido un error enviando el correo electrónico:") + kCrLf + e.message());
        }
    } else {
        // Every system other than SMTP and MAPI ends up here.
        TMailOutlook::Execute(mail.to, QString(), QString(), mail.subject, account.EmailHTML, mail.body,
                              desktop.attachments, desktop.attachmentNames);
    }
    return DispatchResult{};
}

}
