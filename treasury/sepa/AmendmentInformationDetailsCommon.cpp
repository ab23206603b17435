/*
 * Holds the amendment fields that both forms share and gives derived classes the pieces for their
 * own Validate and SaveToStream. Empty fields pass the checks and are left out of the output, so a
 * derived class has to decide whether an entirely empty amendment is acceptable.
 */
#include "treasury/sepa/AmendmentInformationDetailsCommon.h"

#include "treasury/sepa/SEPACommon.h"
#include "treasury/sepa/SepaLineWriter.h"

void TAmendmentInformationDetailsCommon::setOrgnlCdtrSchmeIdIdPrvtIdOthrId(const QString& value)
{
    orgnlCdtrSchmeIdIdPrvtIdOthrId_ = NormalizeSepaId(value);
}

bool TAmendmentInformationDetailsCommon::commonFieldsEmpty() const
{
    return orgnlMndtId_.isEmpty() && orgnlCdtrSchmeIdNm_.isEmpty() && orgnlCdtrSchmeIdIdPrvtIdOthrId_.isEmpty();
}

void TAmendmentInformationDetailsCommon::validateCommonFields(QStringList& appendTo) const
{
    CheckSepaText(appendTo, QStringLiteral("OrgnlMndtId"), orgnlMndtId_, 35);
    CheckSepaText(appendTo, QStringLiteral("OrgnlCdtrSchmeIdNm"), orgnlCdtrSchmeIdNm_, 70);
    // The identifier is optional here, and IsValidCreditorId would refuse an empty one.
    if (!orgnlCdtrSchmeIdIdPrvtIdOthrId_.isEmpty() && !IsValidCreditorId(orgnlCdtrSchmeIdIdPrvtIdOthrId_))
        appendTo.append(QStringLiteral("OrgnlCdtrSchmeIdIdPrvtIdOthrId \"%1\" no válido.")
                            .arg(orgnlCdtrSchmeIdIdPrvtIdOthrId_));
}

void TAmendmentInformationDetailsCommon::writeCommonStart(SepaLineWriter& stream) const
{
    // Stays open on return: the derived SaveToStream adds its own elements and must write the
    // closing tag.
    stream.WriteLine("<AmdmntInfDtls>");
    if (!orgnlMndtId_.isEmpty())
        stream.WriteLine("<OrgnlMndtId>", SepaXml(orgnlMndtId_), "</OrgnlMndtId>");
    // The wrapper appears when at least one of its two children will, so no empty OrgnlCdtrSchmeId
    // is written.
    if (!orgnlCdtrSchmeIdNm_.isEmpty() || !orgnlCdtrSchmeIdIdPrvtIdOthrId_.isEmpty()) {
        stream.WriteLine("<OrgnlCdtrSchmeId>");
        if (!orgnlCdtrSchmeIdNm_.isEmpty())
            stream.WriteLine("<Nm>", SepaXml(orgnlCdtrSchmeIdNm_, 70), "</Nm>");
        if (!orgnlCdtrSchmeIdIdPrvtIdOthrId_.isEmpty())
            stream.WriteLine("<Id><PrvtId><Othr><Id>", SepaXml(orgnlCdtrSchmeIdIdPrvtIdOthrId_),
                             "</Id><SchmeNm><Prtry>SEPA</Prtry></SchmeNm></Othr></PrvtId></Id>");
        stream.WriteLine("</OrgnlCdtrSchmeId>");
    }
}
