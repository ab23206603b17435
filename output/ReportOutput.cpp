/*
 * Keeps the installed report output for the whole program and supplies a shared mailer that
 * forwards Send to mail::MailDispatcher.
 */
#include "output/ReportOutput.h"
#include "core/Enganches.h"

namespace {

// Null until InstalaReportOutput sets it; the object is neither owned nor deleted here.
IReportOutput* g_output = nullptr;

class DispatcherMailer : public IPrintoutMailer {
public:
    mail::DispatchResult Send(TVelEmailSystem system, const TEmailConfig& account, const mail::PrintoutMail& message) override
    {
        return mail::MailDispatcher::send(system, account, message);
    }
};

} // namespace

IReportOutput* ReportOutput() { return g_output; }
void InstalaReportOutput(IReportOutput* output)
{
    g_output = output;
    enganches::Marca(QStringLiteral("InstalaReportOutput"), output != nullptr);
}

IPrintoutMailer& DefaultPrintoutMailer()
{
    static DispatcherMailer dispatcher;
    return dispatcher;
}
