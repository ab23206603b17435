#include "treasury/sepa/CreditTransferTransactionInformation.h"

#include "treasury/sepa/SEPACommon.h"
#include "treasury/sepa/SepaLineWriter.h"

void TCreditTransferTransactionInformation::setCdtrNm(const QString& value) { cdtrNm_ = SepaText(value); }

QStringList& TCreditTransferTransactionInformation::Validate(const QString& schema, QStringList& appendTo) const
{
    validateHead(appendTo, QStringLiteral("CdtrNm"), cdtrNm_);
    CheckSepaText(appendTo, QStringLiteral("CdtrNm"), cdtrNm_, 70);
    CheckSepaText(appendTo, QStringLiteral("RmtInfUstrd"), RmtInfUstrd(), 140);
    cdtrAgt_.Validate(schema, appendTo);
    cdtrAcct_.Validate(schema, appendTo);
    validateOnlyIban(appendTo, cdtrAgt_, cdtrAcct_);
    return appendTo;
}

QStringList TCreditTransferTransactionInformation::Validate(const QString& schema) const
{
    QStringList list;
    Validate(schema, list);
    return list;
}

void TCreditTransferTransactionInformation::SaveToStream(SepaLineWriter& stream, const QString& schema) const
{
    stream.WriteLine("<CdtTrfTxInf>");
    stream.WriteLine("<PmtId><EndToEndId>", SepaXml(PmtIdEndToEndId()), "</EndToEndId></PmtId>");
    stream.WriteLine(QStringLiteral("<Amt>") + instdAmtElement() + QStringLiteral("</Amt>"));
    // A bank marked NOTPROVIDED writes no creditor agent at all.
    if (!cdtrAgt_.BIC().isEmpty()) {
        stream.WriteLine("<CdtrAgt>");
        cdtrAgt_.SaveToStream(stream, schema);
        stream.WriteLine("</CdtrAgt>");
    }
    stream.WriteLine("<Cdtr><Nm>", SepaXml(cdtrNm_, 70), "</Nm></Cdtr>");
    stream.WriteLine("<CdtrAcct>");
    cdtrAcct_.SaveToStream(stream, schema);
    stream.WriteLine("</CdtrAcct>");
    stream.WriteLine("<RmtInf><Ustrd>", SepaXml(RmtInfUstrd(), 140), "</Ustrd></RmtInf>");
    stream.WriteLine("</CdtTrfTxInf>");
}
