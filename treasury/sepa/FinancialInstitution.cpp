/*
 * Keeps a bank as either a BIC or the NOTPROVIDED mark, checks that exactly one is given and
 * writes the matching element. The setters do not clear each other, so the choice is enforced by
 * Validate alone.
 */
#include "treasury/sepa/FinancialInstitution.h"

#include "treasury/sepa/SEPACommon.h"
#include "treasury/sepa/SepaLineWriter.h"

void TFinancialInstitution::setBIC(const QString& value)
{
    bic_ = NormalizeSepaId(value);
}

QStringList& TFinancialInstitution::Validate(const QString& schema, QStringList& appendTo) const
{
    if (bic_.isEmpty() && othrId_.isEmpty())
        appendTo.append(QStringLiteral("BIC requerido (o se debe indicar OthrID = NOTPROVIDED)."));
    if (!bic_.isEmpty() && !othrId_.isEmpty())
        appendTo.append(QStringLiteral("BIC y OthrID no deben ser indicados simultáneamente."));
    if (!bic_.isEmpty() && !IsValidBic(bic_))
        appendTo.append(QStringLiteral("BIC \"%1\" no válido.").arg(bic_));
    CheckSepaCode(appendTo, QStringLiteral("OthrID"), othrId_, {u"", sepa::kNotProvided},
                  QStringLiteral("vacío o NOTPROVIDED"));
    // These two schemas demand a BIC: NOTPROVIDED with an empty BIC is a warning for
    // pain.008.002.02 but accepted for pain.008.003.02.
    if ((schema == sepa::kPain001_002_03 || schema == sepa::kPain008_002_02) && bic_.isEmpty()
        && !othrId_.isEmpty())
        appendTo.append(QStringLiteral("Sólo IBAN no permitido para este esquema."));
    return appendTo;
}

QStringList TFinancialInstitution::Validate(const QString& schema) const
{
    QStringList list;
    Validate(schema, list);
    return list;
}

void TFinancialInstitution::SaveToStream(SepaLineWriter& stream, const QString&) const
{
    // A BIC wins if both are set, and with neither an empty BIC element is written; both states
    // draw a warning in Validate.
    if (!bic_.isEmpty() || othrId_.isEmpty())
        stream.WriteLine(QStringLiteral("<FinInstnId><BIC>") + SepaXml(bic_) + QStringLiteral("</BIC></FinInstnId>"));
    else
        stream.WriteLine(QStringLiteral("<FinInstnId><Othr><Id>") + SepaXml(othrId_)
                         + QStringLiteral("</Id></Othr></FinInstnId>"));
}
