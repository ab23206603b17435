#pragma once
// Opens a new message in the desktop's mail client for the user to finish and
// send: recipients, subject, body and attachments (in place of Outlook).
#include <QString>
#include <QStringList>

class TMailOutlook {
public:
    // AttachmentsFileNames may be empty; when given it is parallel to
    // Attachments (an empty entry keeps the file's own name). Missing files are
    // skipped. Throws mail::MailError when the mail client cannot be opened.
    static void Execute(const QString& sTo, const QString& sToCC, const QString& sToBCC, const QString& sSubject,
                        bool bHTML, const QString& sBody, const QStringList& Attachments,
                        const QStringList& AttachmentsFileNames = {});
};
