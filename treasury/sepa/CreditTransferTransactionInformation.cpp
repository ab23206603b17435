/*
 * Validates and writes a single payment. The checks run in the base's validateIn; this code starts
 * such a run for callers that hold just the transaction, and writes the creditor's bank, name and
 * account in the order the schema requires.
 */
#include "treasury/sepa/CreditTransferTransactionInformation.h"

#include "treasury/sepa/SEPACommon.h"
#include "treasury/sepa/SepaLineWriter.h"
#include "base/Reloj.h"

namespace {
const SepaTransactionKind kPayment{"<CdtTrfTxInf>", "</CdtTrfTxInf>", true, QStringLiteral("CdtrNm")};
}

TCreditTransferTransactionInformation::TCreditTransferTransactionInformation()
    : SepaTransactionBase(kPayment)
{
}

QStringList& TCreditTransferTransactionInformation::Validate(const QString& schema, QStringList& appendTo) const
{
    // A payment has no sequence type, so that member of the run stays empty.
    validateIn(SepaValidation{schema, reloj::hoy(), {}}, appendTo);
    return appendTo;
}

QStringList TCreditTransferTransactionInformation::Validate(const QString& schema) const
{
    QStringList list;
    Validate(schema, list);
    return list;
}

void TCreditTransferTransactionInformation::writeParties(SepaLineWriter& stream, const QString& schema) const
{
    // A bank marked NOTPROVIDED writes no creditor agent at all.
    if (!partyAgent_.BIC().isEmpty()) {
        stream.WriteLine("<CdtrAgt>");
        partyAgent_.SaveToStream(stream, schema);
        stream.WriteLine("</CdtrAgt>");
    }
    // Cut to 70 characters, so an overlong name still fits the element.
    stream.WriteLine("<Cdtr><Nm>", SepaXml(partyName(), 70), "</Nm></Cdtr>");
    stream.WriteLine("<CdtrAcct>");
    partyAccount_.SaveToStream(stream, schema);
    stream.WriteLine("</CdtrAcct>");
}
