#include "treasury/sepa/DirectDebitTransactionInformation.h"

#include "treasury/sepa/SEPACommon.h"
#include "treasury/sepa/SepaLineWriter.h"

void TDirectDebitTransactionInformation::setDbtrNm(const QString& value) { dbtrNm_ = SepaText(value); }
void TDirectDebitTransactionInformation::setDbtrId(const QString& value) { dbtrId_ = SepaText(value); }
void TDirectDebitTransactionInformation::setUltmtDbtrNm(const QString& value) { ultmtDbtrNm_ = SepaText(value); }
void TDirectDebitTransactionInformation::setRmtInfUstrd(const QString& value) { rmtInfUstrd_ = SepaText(value); }

QStringList& TDirectDebitTransactionInformation::Validate(const QString& schema, const QString& PmtTpInfSeqTp,
                                                          QStringList& appendTo) const
{
    if (pmtIdEndToEndId_.isEmpty())
        appendTo.append(QStringLiteral("PmtIdEndToEndId requerido. Fijar como NOTPROVIDED si es necesario."));
    if (instdAmtCcy_.isEmpty())
        appendTo.append(QStringLiteral("InstdAmtCcy requerido."));
    if (dbtrNm_.isEmpty())
        appendTo.append(QStringLiteral("DbtrNm requerido."));
    if (rmtInfUstrd_.isEmpty())
        appendTo.append(QStringLiteral("RmtInfUstrd requerido."));
    if (!SepaTextIsValid(pmtIdEndToEndId_, 35))
        appendTo.append(QStringLiteral("PmtIdEndToEndId \"%1\" no válido.").arg(pmtIdEndToEndId_));
    if (instdAmt_ <= Currency() || !IsWholeCents(instdAmt_))
        appendTo.append(QStringLiteral("InstdAmt \"%1\" no válido. Se requiere un número positivo con máximo dos "
                                       "decimales.").arg(FormatSepaAmount(instdAmt_, 4)));
    if (!SepaTextIsValid(dbtrNm_, 70))
        appendTo.append(QStringLiteral("DbtrNm \"%1\" no válido.").arg(dbtrNm_));
    if (!SepaTextIsValid(ultmtDbtrNm_, 70))
        appendTo.append(QStringLiteral("UltmtDbtrNm \"%1\" no válido.").arg(ultmtDbtrNm_));
    if (!SepaTextIsValid(rmtInfUstrd_, 140))
        appendTo.append(QStringLiteral("RmtInfUstrd \"%1\" no válido.").arg(rmtInfUstrd_));
    dbtrAgt_.Validate(schema, appendTo);
    dbtrAcct_.Validate(schema, appendTo);
    mandate_.Validate(schema, PmtTpInfSeqTp, appendTo);
    if (dbtrAgt_.BIC().isEmpty() && dbtrAgt_.OthrID() == sepa::kNotProvided && !IsSpanishIban(dbtrAcct_.IBAN()))
        appendTo.append(QStringLiteral("Sólo se permiten bancos del mismo país para cuentas sólo IBAN (no se ha "
                                       "proporcionado BIC)."));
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
    stream.WriteLine("<PmtId><EndToEndId>", SepaXml(pmtIdEndToEndId_), "</EndToEndId></PmtId>");
    stream.WriteLine(QStringLiteral("<InstdAmt Ccy=\"") + SepaXml(instdAmtCcy_) + QStringLiteral("\">")
                     + FormatSepaAmount(instdAmt_, 2) + QStringLiteral("</InstdAmt>"));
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
    stream.WriteLine("<RmtInf><Ustrd>", SepaXml(rmtInfUstrd_, 140), "</Ustrd></RmtInf>");
    stream.WriteLine("</DrctDbtTxInf>");
}
