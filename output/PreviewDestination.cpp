/*
 * Hands the report to the installed output for preview, and throws ReportError when none has been
 * installed.
 */
#include "output/PreviewDestination.h"

#include "output/ReportExpression.h"
#include "output/ReportOutput.h"

void PreviewDestination::output(const report::ReportDocument& document, TVelMultiprint& printer) const
{
    IReportOutput* out = ReportOutput();
    if (!out) throw report::ReportError(QStringLiteral("No hay vista previa disponible."));
    out->Preview(document, printer);
}
