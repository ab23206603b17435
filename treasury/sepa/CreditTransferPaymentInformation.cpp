/*
 * Supplies what a credit-transfer block adds to SepaPaymentBlock: its tags and warning texts, plus
 * the optional instruction priority, checked and written through two overrides.
 */
#include "treasury/sepa/CreditTransferPaymentInformation.h"

#include "treasury/sepa/SEPACommon.h"
#include "treasury/sepa/SepaLineWriter.h"

namespace {

// Opening and closing strings form pairs that nest in reverse order: Dbtr then Nm opens, Nm then
// Dbtr closes. Change both together.
const SepaBlockKind kCreditTransferBlock{
    "TRF", "<ReqdExctnDt>", "</ReqdExctnDt>", "<Dbtr><Nm>", "</Nm></Dbtr>", "<DbtrAcct>", "</DbtrAcct>",
    "<DbtrAgt>", "</DbtrAgt>", QStringLiteral("DbtrNm"),
    QStringLiteral("Fecha de ejecución solicitada (ReqdExctnDt) \"%1\" demasiado antigua."),
    QStringLiteral("La cuenta del deudor debe ser del mismo país.")};

} // namespace

TCreditTransferPaymentInformation::TCreditTransferPaymentInformation()
    : SepaPaymentBlock(kCreditTransferBlock)
{
}

void TCreditTransferPaymentInformation::validateBeforeChargeBearer(QStringList& appendTo) const
{
    // The empty entry in the list lets an unset priority pass; writeBeforeServiceLevel then writes
    // no InstrPrty.
    CheckSepaCode(appendTo, QStringLiteral("PmtTpInfInstrPrty"), pmtTpInfInstrPrty_, {u"", u"NORM", u"HIGH"},
                  QStringLiteral("NORM, HIGH"));
}

void TCreditTransferPaymentInformation::writeBeforeServiceLevel(SepaLineWriter& stream) const
{
    if (!pmtTpInfInstrPrty_.isEmpty())
        stream.WriteLine("<InstrPrty>", SepaXml(pmtTpInfInstrPrty_), "</InstrPrty>");
}
