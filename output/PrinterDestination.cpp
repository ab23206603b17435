/*
 * Sends the report to the installed output for printing, asking for one copy when the count is
 * below one.
 */
#include "output/PrinterDestination.h"

#include <algorithm>

#include "output/ReportExpression.h"
#include "output/ReportOutput.h"

void PrinterDestination::output(const report::ReportDocument& document) const
{
    IReportOutput* out = ReportOutput();
    if (!out) throw report::ReportError(QStringLiteral("No hay impresora disponible."));
    out->PrintDocument(document, std::max(1, copies_), title_);
}
