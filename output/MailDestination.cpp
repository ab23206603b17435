/*
 * Writes a printout to a PDF and hands it to the mailer with the message, removing the file on the
 * way out unless Outlook is used.
 */
#include "output/MailDestination.h"

#include <QFile>

#include "output/ReportOutput.h"

MailDestination::MailDestination(IPrintoutMailer& mailer, TVelEmailSystem system, TEmailConfig account)
    : mailer_(mailer), system_(system), account_(std::move(account))
{
}

mail::DispatchResult MailDestination::output(const report::ReportDocument& document, const QString& pdfPath,
                                             const QString& author, mail::PrintoutMail message) const
{
    // Declared before writePdf, so a partly written file also goes when that call throws.
    struct Remove {
        QString path;
        bool keep;
        ~Remove()
        {
            if (!keep) QFile::remove(path);
        }
    } removeTemp{pdfPath, system_ == emsOLEOutlook};
    document.writePdf(pdfPath, author);
    message.pdfPath = pdfPath;
    return mailer_.Send(system_, account_, message);
}
