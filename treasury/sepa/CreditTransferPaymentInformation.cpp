#include "treasury/sepa/CreditTransferPaymentInformation.h"

#include "treasury/sepa/SEPACommon.h"
#include "treasury/sepa/SepaLineWriter.h"

TCreditTransferPaymentInformation::TCreditTransferPaymentInformation()
    : pmtInfId_(NewSepaId())
{
}

void TCreditTransferPaymentInformation::setDbtrNm(const QString& value) { dbtrNm_ = SepaText(value); }


Currency TCreditTransferPaymentInformation::CtrlSum() const
{
    Currency sum;
    for (const auto& t : transactions_)
        sum += t->InstdAmt();
    return sum;
}

QStringList& TCreditTransferPaymentInformation::Validate(const QString& schema, QStringList& appendTo) const
{
    if (pmtInfId_.isEmpty())
        appendTo.append(QStringLiteral("PmtInfId requerido."));
    if (dbtrNm_.isEmpty())
        appendTo.append(QStringLiteral("DbtrNm requerido."));
    if (!SepaTextIsValid(pmtInfId_, 35))
        appendTo.append(QStringLiteral("PmtInfId \"%1\" no válido.").arg(pmtInfId_));
    if (!reqdExctnDt_.isValid() || reqdExctnDt_ < QDate::currentDate())
        appendTo.append(QStringLiteral("Fecha de ejecución solicitada (ReqdExctnDt) \"%1\" demasiado antigua.")
                            .arg(FormatSepaWarningDate(reqdExctnDt_)));
    if (pmtTpInfSvcLvlCd_ != QLatin1String("SEPA"))
        appendTo.append(QStringLiteral("PmtTpInfSvcLvlCd \"%1\" no válido (valores válidos: SEPA).").arg(pmtTpInfSvcLvlCd_));
    if (!pmtTpInfInstrPrty_.isEmpty() && pmtTpInfInstrPrty_ != QLatin1String("NORM")
        && pmtTpInfInstrPrty_ != QLatin1String("HIGH"))
        appendTo.append(QStringLiteral("PmtTpInfInstrPrty \"%1\" no válido (valores válidos: NORM, HIGH).")
                            .arg(pmtTpInfInstrPrty_));
    if (chrgBr_ != QLatin1String("SLEV"))
        appendTo.append(QStringLiteral("ChrgBr \"%1\" no válido (valores válidos: SLEV).").arg(chrgBr_));
    if (!SepaTextIsValid(dbtrNm_, 70))
        appendTo.append(QStringLiteral("DbtrNm \"%1\" no válido.").arg(dbtrNm_));
    dbtrAcct_.Validate(schema, appendTo);
    dbtrAgt_.Validate(schema, appendTo);
    for (const auto& t : transactions_)
        t->Validate(schema, appendTo);
    if (!IsSpanishIban(dbtrAcct_.IBAN()))
        appendTo.append(QStringLiteral("La cuenta del deudor debe ser del mismo país."));
    return appendTo;
}

QStringList TCreditTransferPaymentInformation::Validate(const QString& schema) const
{
    QStringList list;
    Validate(schema, list);
    return list;
}

void TCreditTransferPaymentInformation::SaveToStream(SepaLineWriter& stream, const QString& schema) const
{
    stream.WriteLine("<PmtInf>");
    stream.WriteLine("<PmtInfId>", SepaXml(pmtInfId_), "</PmtInfId>");
    stream.WriteLine("<PmtMtd>", SepaXml(pmtMtd_), "</PmtMtd>");
    stream.WriteLine("<NbOfTxs>", QString::number(NbOfTxs()), "</NbOfTxs>");
    stream.WriteLine("<CtrlSum>", FormatSepaAmount(CtrlSum(), 2), "</CtrlSum>");
    stream.WriteLine("<PmtTpInf>");
    if (!pmtTpInfInstrPrty_.isEmpty())
        stream.WriteLine("<InstrPrty>", SepaXml(pmtTpInfInstrPrty_), "</InstrPrty>");
    stream.WriteLine("<SvcLvl><Cd>", SepaXml(pmtTpInfSvcLvlCd_), "</Cd></SvcLvl>");
    stream.WriteLine("</PmtTpInf>");
    stream.WriteLine("<ReqdExctnDt>", FormatSepaDate(reqdExctnDt_), "</ReqdExctnDt>");
    stream.WriteLine("<Dbtr><Nm>", SepaXml(dbtrNm_, 70), "</Nm></Dbtr>");
    stream.WriteLine("<DbtrAcct>");
    dbtrAcct_.SaveToStream(stream, schema);
    stream.WriteLine("</DbtrAcct>");
    stream.WriteLine("<DbtrAgt>");
    dbtrAgt_.SaveToStream(stream, schema);
    stream.WriteLine("</DbtrAgt>");
    stream.WriteLine("<ChrgBr>", SepaXml(chrgBr_), "</ChrgBr>");
    for (const auto& t : transactions_)
        t->SaveToStream(stream, schema);
    stream.WriteLine("</PmtInf>");
}
