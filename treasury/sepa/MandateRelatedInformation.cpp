/*
 * Checks and writes the mandate of a collection. It stores both amendment forms side by side and
 * picks one by schema, the same way for validation and output. The amendment flag decides whether
 * either is looked at, so details filled in while the flag is false are neither checked nor
 * written.
 */
#include "treasury/sepa/MandateRelatedInformation.h"

#include "treasury/sepa/SEPACommon.h"
#include "treasury/sepa/SepaLineWriter.h"
#include "base/Reloj.h"

const IAmendmentInformationDetails& TMandateRelatedInformation::AmdmntInfDtls(const QString& schema) const
{
    if (schema == sepa::kPain008_002_02 || schema == sepa::kPain008_003_02)
        return amdmntInfDtls26_;
    return amdmntInfDtls30_;
}

QStringList& TMandateRelatedInformation::Validate(const QString& schema, const QString& PmtTpInfSeqTp,
                                                  QStringList& appendTo) const
{
    validateIn(SepaValidation{schema, reloj::hoy(), PmtTpInfSeqTp}, appendTo);
    return appendTo;
}

void TMandateRelatedInformation::validateIn(const SepaValidation& run, QStringList& appendTo) const
{
    // An empty id gets just this warning, since CheckSepaText accepts empty text.
    if (mndtId_.isEmpty())
        appendTo.append(QStringLiteral("MndtId requerido."));
    if (dtOfSgntr_.isNull())
        appendTo.append(QStringLiteral("DtOfSgntr requerido."));
    CheckSepaText(appendTo, QStringLiteral("MndtId"), mndtId_, 35);
    // A mandate signed on the day of the run is accepted; tomorrow's date is not.
    if (dtOfSgntr_.isValid() && dtOfSgntr_ > run.today)
        appendTo.append(QStringLiteral("DtOfSgntr \"%1\" no válido (no debe ser futura).")
                            .arg(FormatSepaWarningDate(dtOfSgntr_)));
    if (amdmntInd_)
        AmdmntInfDtls(run.schema).Validate(run.schema, run.sequenceType, appendTo);
}

QStringList TMandateRelatedInformation::Validate(const QString& schema, const QString& PmtTpInfSeqTp) const
{
    QStringList list;
    Validate(schema, PmtTpInfSeqTp, list);
    return list;
}

void TMandateRelatedInformation::SaveToStream(SepaLineWriter& stream, const QString& schema) const
{
    stream.WriteLine("<MndtRltdInf>");
    // Cut to 35 characters, the length validateIn checks for.
    stream.WriteLine("<MndtId>", SepaXml(mndtId_, 35), "</MndtId>");
    stream.WriteLine("<DtOfSgntr>", FormatSepaDate(dtOfSgntr_), "</DtOfSgntr>");
    stream.WriteLine(amdmntInd_ ? "<AmdmntInd>true</AmdmntInd>" : "<AmdmntInd>false</AmdmntInd>");
    // The flag line comes first, and details follow only when it says true.
    if (amdmntInd_)
        AmdmntInfDtls(schema).SaveToStream(stream, schema);
    stream.WriteLine("</MndtRltdInf>");
}
