#include "treasury/sepa/CreditTransferPaymentInformation.h"

#include "treasury/sepa/SEPACommon.h"
#include "treasury/sepa/SepaLineWriter.h"

TCreditTransferPaymentInformation::TCreditTransferPaymentInformation()
    : SepaPaymentBlock(QStringLiteral("TRF"))
{
}

void TCreditTransferPaymentInformation::setDbtrNm(const QString& value) { dbtrNm_ = SepaText(value); }

QStringList& TCreditTransferPaymentInformation::Validate(const QString& schema, QStringList& appendTo) const
{
    if (PmtInfId().isEmpty())
        appendTo.append(QStringLiteral("PmtInfId requerido."));
    if (dbtrNm_.isEmpty())
        appendTo.append(QStringLiteral("DbtrNm requerido."));
    CheckSepaText(appendTo, QStringLiteral("PmtInfId"), PmtInfId(), 35);
    if (!reqdExctnDt_.isValid() || reqdExctnDt_ < QDate::currentDate())
        appendTo.append(QStringLiteral("Fecha de ejecución solicitada (ReqdExctnDt) \"%1\" demasiado antigua.")
                            .arg(FormatSepaWarningDate(reqdExctnDt_)));
    CheckSepaCode(appendTo, QStringLiteral("PmtTpInfSvcLvlCd"), PmtTpInfSvcLvlCd(), {QStringLiteral("SEPA")},
                  QStringLiteral("SEPA"));
    CheckSepaCode(appendTo, QStringLiteral("PmtTpInfInstrPrty"), pmtTpInfInstrPrty_,
                  {QString(), QStringLiteral("NORM"), QStringLiteral("HIGH")}, QStringLiteral("NORM, HIGH"));
    CheckSepaCode(appendTo, QStringLiteral("ChrgBr"), ChrgBr(), {QStringLiteral("SLEV")}, QStringLiteral("SLEV"));
    CheckSepaText(appendTo, QStringLiteral("DbtrNm"), dbtrNm_, 70);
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
    writeHead(stream);
    stream.WriteLine("<PmtTpInf>");
    if (!pmtTpInfInstrPrty_.isEmpty())
        stream.WriteLine("<InstrPrty>", SepaXml(pmtTpInfInstrPrty_), "</InstrPrty>");
    stream.WriteLine("<SvcLvl><Cd>", SepaXml(PmtTpInfSvcLvlCd()), "</Cd></SvcLvl>");
    stream.WriteLine("</PmtTpInf>");
    stream.WriteLine("<ReqdExctnDt>", FormatSepaDate(reqdExctnDt_), "</ReqdExctnDt>");
    stream.WriteLine("<Dbtr><Nm>", SepaXml(dbtrNm_, 70), "</Nm></Dbtr>");
    stream.WriteLine("<DbtrAcct>");
    dbtrAcct_.SaveToStream(stream, schema);
    stream.WriteLine("</DbtrAcct>");
    stream.WriteLine("<DbtrAgt>");
    dbtrAgt_.SaveToStream(stream, schema);
    stream.WriteLine("</DbtrAgt>");
    stream.WriteLine("<ChrgBr>", SepaXml(ChrgBr()), "</ChrgBr>");
    for (const auto& t : transactions_)
        t->SaveToStream(stream, schema);
    stream.WriteLine("</PmtInf>");
}
