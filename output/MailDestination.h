#pragma once
// Output by e-mail: the PDF of the printout, written to the temporary folder, goes to the mail
// layer with the message.
#include <QString>

#include "output/MailDispatcher.h"
#include "output/ReportDocument.h"
#include "output/VelMultiprintClasses.h"

class IPrintoutMailer;

class MailDestination {
public:
    MailDestination(IPrintoutMailer& mailer, TVelEmailSystem system, TEmailConfig account);
    // Writes the PDF to `pdfPath`, sends `message` with it and removes it afterwards, except for
    // Outlook, where the user is still writing the message. Throws report::ReportError or
    // mail::MailError.
    mail::DispatchResult output(const report::ReportDocument& document, const QString& pdfPath, const QString& author,
                                mail::PrintoutMail message) const;

private:
    IPrintoutMailer& mailer_;
    TVelEmailSystem system_;
    TEmailConfig account_;
};
