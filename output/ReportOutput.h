#pragma once
// The outside ends of the report printer: the preview and printer of the windows library, and
// the mail layer that takes the printout's PDF.
#include <QString>

#include "output/MailDispatcher.h"
#include "output/ReportDocument.h"
#include "output/VelMultiprintClasses.h"

class TVelMultiprint;

// Preview and printer belong to the windows library, which installs its implementation.
class IReportOutput {
public:
    virtual ~IReportOutput() = default;
    virtual void Preview(const report::ReportDocument& document, TVelMultiprint& printer) = 0;
    virtual void PrintDocument(const report::ReportDocument& document, int copies, const QString& title) = 0;
};
IReportOutput* ReportOutput();
void InstalaReportOutput(IReportOutput* output);

// Hands the rendered printout to the mail layer.
class IPrintoutMailer {
public:
    virtual ~IPrintoutMailer() = default;
    virtual mail::DispatchResult Send(TVelEmailSystem system, const TEmailConfig& account, const mail::PrintoutMail& message) = 0;
};
// The program's mailer (mail::MailDispatcher).
IPrintoutMailer& DefaultPrintoutMailer();
