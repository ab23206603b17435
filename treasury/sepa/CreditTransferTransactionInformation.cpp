#include "treasury/sepa/CreditTransferTransactionInformation.h"

#include "treasury/sepa/SEPACommon.h"
#include "treasury/sepa/SepaLineWriter.h"

void TCreditTransferTransactionInformation::setCdtrNm(const QString& value) { cdtrNm_ = SepaText(value); }
void TCreditTransferTransactionInformation::setRmtInfUstrd(const QString& value) { rmtInfUstrd_ = SepaText(value); }

QStringList& TCreditTransferTransactionInformation::Validate(const QString& schema, QStringList& appendTo) const
{
    if (pmtIdEndToEndId_.isEmpty())
        appendTo.append(QStringLiteral("PmtIdEndToEndId requerido. Fijar como NOTPROVIDED si es necesario."));
    if (instdAmtCcy_.isEmpty())
        appendTo.append(QStringLiteral("InstdAmtCcy requerido."));
    if (cdtrNm_.isEmpty())
        appendTo.append(QStringLiteral("CdtrNm requerido."));
    if (rmtInfUstrd_.isEmpty())
        appendTo.append(QStringLiteral("RmtInfUstrd requerido."));
    if (!SepaTextIsValid(pmtIdEndToEndId_, 35))
        appendTo.append(QStringLiteral("PmtIdEndToEndId \"%1\" no válido.").arg(pmtIdEndToEndId_));
    if (instdAmt_ <= Currency() || !IsWholeCents(instdAmt_))
        appendTo.append(QStringLiteral("InstdAmt \"%1\" no válido. Se requiere un número positivo con máximo dos "
                                       "decimales.").arg(FormatSepaAmount(instdAmt_, 4)));
    if (!SepaTextIsValid(cdtrNm_, 70))
        appendTo.append(QStringLiteral("CdtrNm \"%1\" no válido.").arg(cdtrNm_));
    if (!SepaTextIsValid(rmtInfUstrd_, 140))
        appendTo.append(QStringLiteral("RmtInfUstrd \"%1\" no válido.").arg(rmtInfUstrd_));
    cdtrAgt_.Validate(schema, appendTo);
    cdtrAcct_.Validate(schema, appendTo);
    if (cdtrAgt_.BIC().isEmpty() && cdtrAgt_.OthrID() == sepa::kNotProvided && !IsSpanishIban(cdtrAcct_.IBAN()))
        appendTo.append(QStringLiteral("Sólo se permiten bancos del mismo país para cuentas sólo IBAN (no se ha "
                                       "proporcionado BIC)."));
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
    stream.WriteLine("<PmtId><EndToEndId>", SepaXml(pmtIdEndToEndId_), "</EndToEndId></PmtId>");
    stream.WriteLine(QStringLiteral("<Amt><InstdAmt Ccy=\"") + SepaXml(instdAmtCcy_) + QStringLiteral("\">")
                     + FormatSepaAmount(instdAmt_, 2) + QStringLiteral("</InstdAmt></Amt>"));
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
    stream.WriteLine("<RmtInf><Ustrd>", SepaXml(rmtInfUstrd_, 140), "</Ustrd></RmtInf>");
    stream.WriteLine("</CdtTrfTxInf>");
}
