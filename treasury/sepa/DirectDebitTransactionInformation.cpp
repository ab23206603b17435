/*
 * Validates and writes a single collection. The overrides add the ultimate debtor's name and the
 * mandate to the common checks of the base; the mandate receives the same run object, so the day
 * and sequence type stay the same throughout. Output puts the mandate first, then the debtor's
 * bank, the debtor, the account and the ultimate debtor.
 */
#include "treasury/sepa/DirectDebitTransactionInformation.h"

#include "treasury/sepa/SEPACommon.h"
#include "treasury/sepa/SepaLineWriter.h"
#include "base/Reloj.h"

namespace {
const SepaTransactionKind kCollection{"<DrctDbtTxInf>", "</DrctDbtTxInf>", false, QStringLiteral("DbtrNm")};
}

TDirectDebitTransactionInformation::TDirectDebitTransactionInformation()
    : SepaTransactionBase(kCollection)
{
}

void TDirectDebitTransactionInformation::setDbtrId(const QString& value) { dbtrId_ = SepaText(value); }
void TDirectDebitTransactionInformation::setUltmtDbtrNm(const QString& value) { ultmtDbtrNm_ = SepaText(value); }

QStringList& TDirectDebitTransactionInformation::Validate(const QString& schema, const QString& PmtTpInfSeqTp,
                                                          QStringList& appendTo) const
{
    // A transaction checked by itself does not know its block, hence the sequence type as an
    // argument.
    validateIn(SepaValidation{schema, reloj::hoy(), PmtTpInfSeqTp}, appendTo);
    return appendTo;
}

QStringList TDirectDebitTransactionInformation::Validate(const QString& schema, const QString& PmtTpInfSeqTp) const
{
    QStringList list;
    Validate(schema, PmtTpInfSeqTp, list);
    return list;
}

void TDirectDebitTransactionInformation::validateAfterName(QStringList& appendTo) const
{
    // The setter has already cleaned the characters, so this can fail on length alone: 71
    // characters draw a warning. An empty name passes.
    CheckSepaText(appendTo, QStringLiteral("UltmtDbtrNm"), ultmtDbtrNm_, 70);
}

void TDirectDebitTransactionInformation::validateAfterAccount(const SepaValidation& run, QStringList& appendTo) const
{
    mandate_.validateIn(run, appendTo);
}

void TDirectDebitTransactionInformation::writeParties(SepaLineWriter& stream, const QString& schema) const
{
    stream.WriteLine("<DrctDbtTx>");
    mandate_.SaveToStream(stream, schema);
    stream.WriteLine("</DrctDbtTx>");
    stream.WriteLine("<DbtrAgt>");
    // Unlike the creditor's bank in a credit transfer, this agent is written even without a BIC,
    // then carrying the OthrID.
    partyAgent_.SaveToStream(stream, schema);
    stream.WriteLine("</DbtrAgt>");
    stream.WriteLine("<Dbtr>");
    stream.WriteLine("<Nm>", SepaXml(partyName(), 70), "</Nm>");
    if (!dbtrId_.isEmpty())
        stream.WriteLine("<Id><OrgId><Othr><Id>", SepaXml(dbtrId_), "</Id></Othr></OrgId></Id>");
    stream.WriteLine("</Dbtr>");
    stream.WriteLine("<DbtrAcct>");
    partyAccount_.SaveToStream(stream, schema);
    stream.WriteLine("</DbtrAcct>");
    if (!ultmtDbtrNm_.isEmpty())
        stream.WriteLine("<UltmtDbtr><Nm>", SepaXml(ultmtDbtrNm_, 70), "</Nm></UltmtDbtr>");
}
