/*
 * Copies the arguments of one call into a DesktopMail and hands it to DesktopMailClient::open;
 * nothing is kept between calls, and an exception from open passes to the caller.
 */
#include "output/CorreoOutlook.h"

#include "output/DesktopMailClient.h"

void TMailOutlook::Execute(const QString& sTo, const QString& sToCC, const QString& sToBCC, const QString& sSubject,
                           bool bHTML, const QString& sBody, const QStringList& Attachments,
                           const QStringList& AttachmentsFileNames)
{
    mail::DesktopMail m;
    m.to = sTo;
    m.cc = sToCC;
    m.bcc = sToBCC;
    m.subject = sSubject;
    m.body = sBody;
    m.html = bHTML;
    m.attachments = Attachments;
    m.attachmentNames = AttachmentsFileNames;
    mail::DesktopMailClient::open(m);
}
