/*
 * Checks and writes the amendment block whose debtor account is a plain code instead of an IBAN.
 * Both methods lean on the base class for the shared fields and add the account themselves; a bad
 * value leads to a warning in the caller's list, and the remaining checks still run.
 */
#include "treasury/sepa/AmendmentInformationDetails30.h"

#include "treasury/sepa/SEPACommon.h"
#include "treasury/sepa/SepaLineWriter.h"

QStringList& TAmendmentInformationDetails30::Validate(const QString& schema, const QString&,
                                                      QStringList& appendTo) const
{
    // commonFieldsEmpty covers the base's own three fields, so the account is tested here as well;
    // SMNDA alone is enough to pass.
    if (commonFieldsEmpty() && orgnlDbtrAcct_.isEmpty())
        appendTo.append(QStringLiteral("No se puede dejar en blanco todos los campos de modificación de mandato."));
    if (schema != sepa::kPain008_001_02)
        appendTo.append(QStringLiteral("La información de modificación de mandato en versión 3.0 no aplica "
                                       "para el esquema \"%1\".").arg(schema));
    validateCommonFields(appendTo);
    CheckSepaCode(appendTo, QStringLiteral("OrgnlDbtrAcct"), orgnlDbtrAcct_, {u"", u"SMNDA"},
                  QStringLiteral("SMNDA"));
    return appendTo;
}

void TAmendmentInformationDetails30::SaveToStream(SepaLineWriter& stream, const QString&) const
{
    writeCommonStart(stream);
    if (!orgnlDbtrAcct_.isEmpty()) {
        stream.WriteLine("<OrgnlDbtrAcct>");
        stream.WriteLine("<Id><Othr><Id>", SepaXml(orgnlDbtrAcct_), "</Id></Othr></Id>");
        stream.WriteLine("</OrgnlDbtrAcct>");
    }
    // Closes the element that writeCommonStart left open.
    stream.WriteLine("</AmdmntInfDtls>");
}
