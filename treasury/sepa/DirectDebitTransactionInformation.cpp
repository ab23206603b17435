#include "treasury/sepa/DirectDebitTransactionInformation.h"

#include "treasury/sepa/SEPACommon.h"
#include "treasury/sepa/SepaLineWriter.h"

void TDirectDebitTransactionInformation::setDbtrNm(const QString& value) { dbtrNm_ = SepaText(value); }
void TDirectDebitTransactionInformation::setDbtrId(const QString& value) { dbtrId_ = SepaText(value); }
void TDirectDebitTransactionInformation::setUltmtDbtrNm(const QString& value) { ultmtDbtrNm_ = SepaText(value); }

QStringList& TDirectDebitTransactionInformation::Validate(const QString& schema, const QString& PmtTpInfSeqTp,
                                                          QStringList& appendTo) const
{
    validateHead(appendTo, QStringLiteral("DbtrNm"), dbtrNm_);
    CheckSepaText(appendTo, QStringLiteral("DbtrNm"), dbtrNm_, 70);
    CheckSepaText(appendTo, QStringLiteral("UltmtDbtrNm"), ultmtDbtrNm_, 70);
    CheckSepaText(appendTo, QStringLiteral("RmtInfUstrd"), RmtInfUstrd(), 140);
    dbtrAgt_.Validate(schema, appendTo);
    dbtrAcct_.Validate(schema, appendTo);
    mandate_.Validate(schema, PmtTpInfSeqTp, appendTo);
    validateOnlyIban(appendTo, dbtrAgt_, dbtrAcct_);
    return appendTo;
}

QStringList TDirectDebitTransactionInformation::Validate(const QString& schema, const QString& PmtTpInfSeqTp) const
{
    QStringList list;
    Validate(schema, PmtTpInfSeqTp, list);
    return list;
}

void TDirectDebitTransactionInformation::SaveToStream(SepaLineWriter& stream, const QString& schema) const
{
    stream.WriteLine("<DrctDbtTxInf>");
    stream.WriteLine("<PmtId><EndToEndId>", SepaXml(PmtIdEndToEndId()), "</EndToEndId></PmtId>");
    stream.WriteLine(instdAmtElement());
    stream.WriteLine("<DrctDbtTx>");
    mandate_.SaveToStream(stream, schema);
    stream.WriteLine("</DrctDbtTx>");
    stream.WriteLine("<DbtrAgt>");
    dbtrAgt_.SaveToStream(stream, schema);
    stream.WriteLine("</DbtrAgt>");
    stream.WriteLine("<Dbtr>");
    stream.WriteLine("<Nm>", SepaXml(dbtrNm_, 70), "</Nm>");
    if (!dbtrId_.isEmpty())
        stream.WriteLine("<Id><OrgId><Othr><Id>", SepaXml(dbtrId_), "</Id></Othr></OrgId></Id>");
    stream.WriteLine("</Dbtr>");
    stream.WriteLine("<DbtrAcct>");
    dbtrAcct_.SaveToStream(stream, schema);
    stream.WriteLine("</DbtrAcct>");
    if (!ultmtDbtrNm_.isEmpty())
        stream.WriteLine("<UltmtDbtr><Nm>", SepaXml(ultmtDbtrNm_, 70), "</Nm></UltmtDbtr>");
    stream.WriteLine("<RmtInf><Ustrd>", SepaXml(RmtInfUstrd(), 140), "</Ustrd></RmtInf>");
    stream.WriteLine("</DrctDbtTxInf>");
}
