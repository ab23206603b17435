#include "treasury/sepa/DirectDebitPaymentInformation.h"

#include "treasury/sepa/SEPACommon.h"
#include "treasury/sepa/SepaLineWriter.h"

TDirectDebitPaymentInformation::TDirectDebitPaymentInformation()
    : pmtInfId_(NewSepaId())
{
}

void TDirectDebitPaymentInformation::setCdtrNm(const QString& value) { cdtrNm_ = SepaText(value); }

void TDirectDebitPaymentInformation::setCdtrSchmeIdIdPrvtIdOthrId(const QString& value)
{
    cdtrSchmeIdIdPrvtIdOthrId_ = NormalizeSepaId(value);
}


Currency TDirectDebitPaymentInformation::CtrlSum() const
{
    Currency sum;
    for (const auto& t : transactions_)
        sum += t->InstdAmt();
    return sum;
}

QStringList& TDirectDebitPaymentInformation::Validate(const QString& schema, QStringList& appendTo) const
{
    if (pmtInfId_.isEmpty())
        appendTo.append(QStringLiteral("PmtInfId requerido."));
    if (cdtrNm_.isEmpty())
        appendTo.append(QStringLiteral("CdtrNm requerido."));
    if (cdtrSchmeIdIdPrvtIdOthrId_.isEmpty())
        appendTo.append(QStringLiteral("CdtrSchmeIdIdPrvtIdOthrId requerido."));
    if (!SepaTextIsValid(pmtInfId_, 35))
        appendTo.append(QStringLiteral("PmtInfId \"%1\" no válido.").arg(pmtInfId_));

    const QString& instrument = pmtTpInfLclInstrmCd_;
    if (instrument != QLatin1String("CORE") && instrument != QLatin1String("COR1") && instrument != QLatin1String("B2B"))
        appendTo.append(QStringLiteral("PmtTpInfLclInstrmCd \"%1\" no válido (valores válidos: CORE, B2B y COR1, "
                                       "dependiendo del esquema).").arg(instrument));
    if (instrument == QLatin1String("COR1")) {
        if (schema == sepa::kPain008_002_02)
            appendTo.append(QStringLiteral("PmtTpInfLclInstrmCd \"COR1\" no soportado en el esquema \"pain.008.002.02\"."));
        else if (schema != sepa::kPain008_003_02)
            appendTo.append(QStringLiteral("PmtTpInfLclInstrmCd \"COR1\" debe ser reemplazado por \"CORE\" para el "
                                           "esquema \"pain.008.001.02\"."));
    }
    const QString& seq = pmtTpInfSeqTp_;
    if (seq != QLatin1String("FRST") && seq != QLatin1String("RCUR") && seq != QLatin1String("OOFF")
        && seq != QLatin1String("FNAL"))
        appendTo.append(QStringLiteral("PmtTpInfSeqTp \"%1\" no válido (valores válidos: FRST, RCUR, OOFF, FNAL).")
                            .arg(seq));
    if (!reqdColltnDt_.isValid() || reqdColltnDt_ < FirstCollectionDay(instrument, seq, schema, QDate()))
        appendTo.append(QStringLiteral("Fecha de cobro solicitada (ReqdColltnDt) \"%1\" demasiado antigua.")
                            .arg(FormatSepaWarningDate(reqdColltnDt_)));
    if (pmtTpInfSvcLvlCd_ != QLatin1String("SEPA"))
        appendTo.append(QStringLiteral("PmtTpInfSvcLvlCd \"%1\" no válido (valores válidos: SEPA).").arg(pmtTpInfSvcLvlCd_));
    if (chrgBr_ != QLatin1String("SLEV"))
        appendTo.append(QStringLiteral("ChrgBr \"%1\" no válido (valores válidos: SLEV).").arg(chrgBr_));
    if (!SepaTextIsValid(cdtrNm_, 70))
        appendTo.append(QStringLiteral("CdtrNm \"%1\" no válido.").arg(cdtrNm_));
    if (!IsValidCreditorId(cdtrSchmeIdIdPrvtIdOthrId_))
        appendTo.append(QStringLiteral("CdtrSchmeIdIdPrvtIdOthrId \"%1\" no válido.").arg(cdtrSchmeIdIdPrvtIdOthrId_));
    if (cdtrSchmeIdIdPrvtIdOthrSchmeNmPrtry_ != QLatin1String("SEPA"))
        appendTo.append(QStringLiteral("CdtrSchmeIdIdPrvtIdOthrSchmeNmPrtry \"%1\" no válido (valores válidos: SEPA).")
                            .arg(cdtrSchmeIdIdPrvtIdOthrSchmeNmPrtry_));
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
    stream.WriteLine("<PmtInf>");
    stream.WriteLine("<PmtInfId>", SepaXml(pmtInfId_), "</PmtInfId>");
    stream.WriteLine("<PmtMtd>", SepaXml(pmtMtd_), "</PmtMtd>");
    stream.WriteLine("<NbOfTxs>", QString::number(NbOfTxs()), "</NbOfTxs>");
    stream.WriteLine("<CtrlSum>", FormatSepaAmount(CtrlSum(), 2), "</CtrlSum>");
    stream.WriteLine("<PmtTpInf>");
    stream.WriteLine("<SvcLvl><Cd>", SepaXml(pmtTpInfSvcLvlCd_), "</Cd></SvcLvl>");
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
    stream.WriteLine("<ChrgBr>", SepaXml(chrgBr_), "</ChrgBr>");
    stream.WriteLine("<CdtrSchmeId><Id><PrvtId><Othr>");
    stream.WriteLine("<Id>", SepaXml(cdtrSchmeIdIdPrvtIdOthrId_), "</Id>");
    stream.WriteLine("<SchmeNm><Prtry>", SepaXml(cdtrSchmeIdIdPrvtIdOthrSchmeNmPrtry_), "</Prtry></SchmeNm>");
    stream.WriteLine("</Othr></PrvtId></Id></CdtrSchmeId>");
    for (const auto& t : transactions_)
        t->SaveToStream(stream, schema);
    stream.WriteLine("</PmtInf>");
}
