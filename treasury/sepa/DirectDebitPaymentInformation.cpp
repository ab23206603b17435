#include "treasury/sepa/DirectDebitPaymentInformation.h"

#include "treasury/sepa/SEPACommon.h"
#include "treasury/sepa/SepaLineWriter.h"

TDirectDebitPaymentInformation::TDirectDebitPaymentInformation()
    : SepaPaymentBlock(QStringLiteral("DD"))
{
}

void TDirectDebitPaymentInformation::setCdtrNm(const QString& value) { cdtrNm_ = SepaText(value); }

void TDirectDebitPaymentInformation::setCdtrSchmeIdIdPrvtIdOthrId(const QString& value)
{
    cdtrSchmeIdIdPrvtIdOthrId_ = NormalizeSepaId(value);
}

QStringList& TDirectDebitPaymentInformation::Validate(const QString& schema, QStringList& appendTo) const
{
    if (PmtInfId().isEmpty())
        appendTo.append(QStringLiteral("PmtInfId requerido."));
    if (cdtrNm_.isEmpty())
        appendTo.append(QStringLiteral("CdtrNm requerido."));
    if (cdtrSchmeIdIdPrvtIdOthrId_.isEmpty())
        appendTo.append(QStringLiteral("CdtrSchmeIdIdPrvtIdOthrId requerido."));
    CheckSepaText(appendTo, QStringLiteral("PmtInfId"), PmtInfId(), 35);

    const QString& instrument = pmtTpInfLclInstrmCd_;
    CheckSepaCode(appendTo, QStringLiteral("PmtTpInfLclInstrmCd"), instrument,
                  {QStringLiteral("CORE"), QStringLiteral("COR1"), QStringLiteral("B2B")},
                  QStringLiteral("CORE, B2B y COR1, dependiendo del esquema"));
    if (instrument == QLatin1String("COR1")) {
        if (schema == sepa::kPain008_002_02)
            appendTo.append(QStringLiteral("PmtTpInfLclInstrmCd \"COR1\" no soportado en el esquema \"pain.008.002.02\"."));
        else if (schema != sepa::kPain008_003_02)
            appendTo.append(QStringLiteral("PmtTpInfLclInstrmCd \"COR1\" debe ser reemplazado por \"CORE\" para el "
                                           "esquema \"pain.008.001.02\"."));
    }
    const QString& seq = pmtTpInfSeqTp_;
    CheckSepaCode(appendTo, QStringLiteral("PmtTpInfSeqTp"), seq,
                  {QStringLiteral("FRST"), QStringLiteral("RCUR"), QStringLiteral("OOFF"), QStringLiteral("FNAL")},
                  QStringLiteral("FRST, RCUR, OOFF, FNAL"));
    if (!reqdColltnDt_.isValid() || reqdColltnDt_ < FirstCollectionDay(instrument, seq, schema, QDate()))
        appendTo.append(QStringLiteral("Fecha de cobro solicitada (ReqdColltnDt) \"%1\" demasiado antigua.")
                            .arg(FormatSepaWarningDate(reqdColltnDt_)));
    CheckSepaCode(appendTo, QStringLiteral("PmtTpInfSvcLvlCd"), PmtTpInfSvcLvlCd(), {QStringLiteral("SEPA")},
                  QStringLiteral("SEPA"));
    CheckSepaCode(appendTo, QStringLiteral("ChrgBr"), ChrgBr(), {QStringLiteral("SLEV")}, QStringLiteral("SLEV"));
    CheckSepaText(appendTo, QStringLiteral("CdtrNm"), cdtrNm_, 70);
    if (!IsValidCreditorId(cdtrSchmeIdIdPrvtIdOthrId_))
        appendTo.append(QStringLiteral("CdtrSchmeIdIdPrvtIdOthrId \"%1\" no válido.").arg(cdtrSchmeIdIdPrvtIdOthrId_));
    CheckSepaCode(appendTo, QStringLiteral("CdtrSchmeIdIdPrvtIdOthrSchmeNmPrtry"), cdtrSchmeIdIdPrvtIdOthrSchmeNmPrtry_,
                  {QStringLiteral("SEPA")}, QStringLiteral("SEPA"));
    cdtrAcct_.Validate(schema, appendTo);
    cdtrAgt_.Validate(schema, appendTo);
    for (const auto& t : transactions_)
        t->Validate(schema, seq, appendTo);
    if (!IsSpanishIban(cdtrAcct_.IBAN()))
        appendTo.append(QStringLiteral("La cuenta del acreedor debe ser del mismo país."));
    return appendTo;
}

QStringList TDirectDebitPaymentInformation::Validate(const QString& schema) const
{
    QStringList list;
    Validate(schema, list);
    return list;
}

void TDirectDebitPaymentInformation::SaveToStream(SepaLineWriter& stream, const QString& schema) const
{
    writeHead(stream);
    stream.WriteLine("<PmtTpInf>");
    stream.WriteLine("<SvcLvl><Cd>", SepaXml(PmtTpInfSvcLvlCd()), "</Cd></SvcLvl>");
    stream.WriteLine("<LclInstrm><Cd>", SepaXml(pmtTpInfLclInstrmCd_), "</Cd></LclInstrm>");
    stream.WriteLine("<SeqTp>", SepaXml(pmtTpInfSeqTp_), "</SeqTp>");
    stream.WriteLine("</PmtTpInf>");
    stream.WriteLine("<ReqdColltnDt>", FormatSepaDate(reqdColltnDt_), "</ReqdColltnDt>");
    stream.WriteLine("<Cdtr><Nm>", SepaXml(cdtrNm_, 70), "</Nm></Cdtr>");
    stream.WriteLine("<CdtrAcct>");
    cdtrAcct_.SaveToStream(stream, schema);
    stream.WriteLine("</CdtrAcct>");
    stream.WriteLine("<CdtrAgt>");
    cdtrAgt_.SaveToStream(stream, schema);
    stream.WriteLine("</CdtrAgt>");
    stream.WriteLine("<ChrgBr>", SepaXml(ChrgBr()), "</ChrgBr>");
    stream.WriteLine("<CdtrSchmeId><Id><PrvtId><Othr>");
    stream.WriteLine("<Id>", SepaXml(cdtrSchmeIdIdPrvtIdOthrId_), "</Id>");
    stream.WriteLine("<SchmeNm><Prtry>", SepaXml(cdtrSchmeIdIdPrvtIdOthrSchmeNmPrtry_), "</Prtry></SchmeNm>");
    stream.WriteLine("</Othr></PrvtId></Id></CdtrSchmeId>");
    for (const auto& t : transactions_)
        t->SaveToStream(stream, schema);
    stream.WriteLine("</PmtInf>");
}
