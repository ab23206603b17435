/*
 * Checks and writes the changes made to a direct debit mandate: the common fields, the original
 * debtor account and the marker for a new debtor bank. Validation gathers messages without
 * stopping at the first, and ties the marker to the payment's sequence type. Writing does not
 * validate, so check first.
 */
#include "treasury/sepa/AmendmentInformationDetails26.h"

#include "treasury/sepa/SEPACommon.h"
#include "treasury/sepa/SepaLineWriter.h"

namespace {
const QString kSmnda = QStringLiteral("SMNDA");
}

QStringList& TAmendmentInformationDetails26::Validate(const QString& schema, const QString& PmtTpInfSeqTp,
                                                      QStringList& appendTo) const
{
    const bool allEmpty = commonFieldsEmpty() && orgnlDbtrAcct_.IBAN().isEmpty()
        && orgnlDbtrAgtFinInstIdOthrId_.isEmpty();
    // An amendment has to name at least one change.
    if (allEmpty)
        appendTo.append(QStringLiteral("No se puede dejar en blanco todos los campos de modificación de mandato."));
    if (schema != sepa::kPain008_002_02 && schema != sepa::kPain008_003_02)
        appendTo.append(QStringLiteral("La información de modificación de mandato en versiones 2.6 a 2.9 no "
                                       "aplica para el esquema \"%1\".").arg(schema));
    validateCommonFields(appendTo);
    // Leaves two accepted values, empty and SMNDA.
    CheckSepaCode(appendTo, QStringLiteral("OrgnlDbtrAgtFinInstIdOthrId"), orgnlDbtrAgtFinInstIdOthrId_,
                  {u"", kSmnda}, kSmnda);
    // The marker and a first collection go together: FRST without SMNDA is reported, and so is
    // RCUR with it. A wholly empty amendment is spared the first message, having been reported
    // above.
    const bool first = PmtTpInfSeqTp == QLatin1String("FRST");
    if (!allEmpty && first && orgnlDbtrAgtFinInstIdOthrId_ != kSmnda)
        appendTo.append(QStringLiteral("La información de modificación de mandato debe ser marcada como \"SMNDA\" "
                                       "(same mandate, new debtor agent) para secuencia de tipo \"FRST\"."));
    if (!first && orgnlDbtrAgtFinInstIdOthrId_ == kSmnda)
        appendTo.append(QStringLiteral("La información de modificación de mandato está marcada como \"SMNDA\" "
                                       "(same mandate, new debtor agent) pero la secuencia no es de tipo \"FRST\"."));
    // The original account is optional, but its own validation reports an empty IBAN as missing,
    // hence the guard.
    if (!orgnlDbtrAcct_.IBAN().isEmpty())
        orgnlDbtrAcct_.Validate(schema, appendTo);
    return appendTo;
}

void TAmendmentInformationDetails26::SaveToStream(SepaLineWriter& stream, const QString& schema) const
{
    writeCommonStart(stream);
    // Skipped when empty, so that no IBAN element without content is written.
    if (!orgnlDbtrAcct_.IBAN().isEmpty()) {
        stream.WriteLine("<OrgnlDbtrAcct>");
        orgnlDbtrAcct_.SaveToStream(stream, schema);
        stream.WriteLine("</OrgnlDbtrAcct>");
    }
    if (!orgnlDbtrAgtFinInstIdOthrId_.isEmpty())
        stream.WriteLine("<OrgnlDbtrAgt><FinInstnId><Othr><Id>", SepaXml(orgnlDbtrAgtFinInstIdOthrId_),
                         "</Id></Othr></FinInstnId></OrgnlDbtrAgt>");
    stream.WriteLine("</AmdmntInfDtls>");
}
