/*
 * Adds the direct-debit parts to SepaPaymentBlock: creditor identifier, local instrument and
 * sequence type. The base reaches them through the validate and write overrides defined here, and
 * the instrument and sequence type also settle the earliest collection day. Warnings go to the
 * caller's list and do not stop the later checks.
 */
#include "treasury/sepa/DirectDebitPaymentInformation.h"

#include "treasury/sepa/SEPACommon.h"
#include "treasury/sepa/SepaLineWriter.h"

namespace {

// The party of the block is the creditor here, so tags and messages name Cdtr where the
// credit-transfer block names Dbtr.
const SepaBlockKind kDirectDebitBlock{
    "DD", "<ReqdColltnDt>", "</ReqdColltnDt>", "<Cdtr><Nm>", "</Nm></Cdtr>", "<CdtrAcct>", "</CdtrAcct>",
    "<CdtrAgt>", "</CdtrAgt>", QStringLiteral("CdtrNm"),
    QStringLiteral("Fecha de cobro solicitada (ReqdColltnDt) \"%1\" demasiado antigua."),
    QStringLiteral("La cuenta del acreedor debe ser del mismo país.")};

} // namespace

TDirectDebitPaymentInformation::TDirectDebitPaymentInformation()
    : SepaPaymentBlock(kDirectDebitBlock)
{
}

void TDirectDebitPaymentInformation::setCdtrSchmeIdIdPrvtIdOthrId(const QString& value)
{
    cdtrSchmeIdIdPrvtIdOthrId_ = NormalizeSepaId(value);
}

void TDirectDebitPaymentInformation::validateRequired(QStringList& appendTo) const
{
    if (cdtrSchmeIdIdPrvtIdOthrId_.isEmpty())
        appendTo.append(QStringLiteral("CdtrSchmeIdIdPrvtIdOthrId requerido."));
}

void TDirectDebitPaymentInformation::validatePaymentType(const SepaValidation& run, QStringList& appendTo) const
{
    const QString& instrument = pmtTpInfLclInstrmCd_;
    // An empty instrument is not in the list and draws a warning; COR1 passes this step and is
    // then judged by schema.
    CheckSepaCode(appendTo, QStringLiteral("PmtTpInfLclInstrmCd"), instrument, {u"CORE", u"COR1", u"B2B"},
                  QStringLiteral("CORE, B2B y COR1, dependiendo del esquema"));
    if (instrument == QLatin1String("COR1")) {
        // COR1 is accepted for pain.008.003.02, refused for pain.008.002.02, and otherwise
        // reported as something to replace with CORE.
        if (run.schema == sepa::kPain008_002_02)
            appendTo.append(QStringLiteral("PmtTpInfLclInstrmCd \"COR1\" no soportado en el esquema \"pain.008.002.02\"."));
        else if (run.schema != sepa::kPain008_003_02)
            appendTo.append(QStringLiteral("PmtTpInfLclInstrmCd \"COR1\" debe ser reemplazado por \"CORE\" para el "
                                           "esquema \"pain.008.001.02\"."));
    }
    CheckSepaCode(appendTo, QStringLiteral("PmtTpInfSeqTp"), pmtTpInfSeqTp_, {u"FRST", u"RCUR", u"OOFF", u"FNAL"},
                  QStringLiteral("FRST, RCUR, OOFF, FNAL"));
}

QDate TDirectDebitPaymentInformation::earliestDate(const SepaValidation& run) const
{
    // For example, CORE with FRST in pain.008.003.02 needs five business days, B2B just one.
    return FirstCollectionDay(pmtTpInfLclInstrmCd_, pmtTpInfSeqTp_, run.schema, run.today);
}

void TDirectDebitPaymentInformation::validateAfterParty(QStringList& appendTo) const
{
    // Fails for an empty identifier too, in addition to the warning from validateRequired.
    if (!IsValidCreditorId(cdtrSchmeIdIdPrvtIdOthrId_))
        appendTo.append(QStringLiteral("CdtrSchmeIdIdPrvtIdOthrId \"%1\" no válido.").arg(cdtrSchmeIdIdPrvtIdOthrId_));
    CheckSepaCode(appendTo, QStringLiteral("CdtrSchmeIdIdPrvtIdOthrSchmeNmPrtry"), cdtrSchmeIdIdPrvtIdOthrSchmeNmPrtry_,
                  {u"SEPA"}, QStringLiteral("SEPA"));
}

void TDirectDebitPaymentInformation::writeAfterServiceLevel(SepaLineWriter& stream) const
{
    // LclInstrm has to come before SeqTp: the schema fixes the order of elements inside PmtTpInf.
    stream.WriteLine("<LclInstrm><Cd>", SepaXml(pmtTpInfLclInstrmCd_), "</Cd></LclInstrm>");
    stream.WriteLine("<SeqTp>", SepaXml(pmtTpInfSeqTp_), "</SeqTp>");
}

void TDirectDebitPaymentInformation::writeAfterChargeBearer(SepaLineWriter& stream) const
{
    stream.WriteLine("<CdtrSchmeId><Id><PrvtId><Othr>");
    stream.WriteLine("<Id>", SepaXml(cdtrSchmeIdIdPrvtIdOthrId_), "</Id>");
    stream.WriteLine("<SchmeNm><Prtry>", SepaXml(cdtrSchmeIdIdPrvtIdOthrSchmeNmPrtry_), "</Prtry></SchmeNm>");
    stream.WriteLine("</Othr></PrvtId></Id></CdtrSchmeId>");
}
