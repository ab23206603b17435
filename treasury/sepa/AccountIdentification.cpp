/*
 * Keeps one account's IBAN, normalised on entry, checks it and writes it as a single XML line; the
 * schema argument affects neither step.
 */
#include "treasury/sepa/AccountIdentification.h"

#include "treasury/sepa/SEPACommon.h"
#include "treasury/sepa/SepaLineWriter.h"

void TAccountIdentification::setIBAN(const QString& value)
{
    iban_ = NormalizeSepaId(value);
}

// Appends at most one message, as an empty IBAN is reported as missing without testing its
// validity.
QStringList& TAccountIdentification::Validate(const QString&, QStringList& appendTo) const
{
    if (iban_.isEmpty())
        appendTo.append(QStringLiteral("IBAN requerido."));
    else if (!IsValidIban(iban_))
        appendTo.append(QStringLiteral("IBAN \"%1\" no válido.").arg(iban_));
    return appendTo;
}

QStringList TAccountIdentification::Validate(const QString& schema) const
{
    QStringList list;
    Validate(schema, list);
    return list;
}

void TAccountIdentification::SaveToStream(SepaLineWriter& stream, const QString&) const
{
    stream.WriteLine(QStringLiteral("<Id><IBAN>") + SepaXml(iban_) + QStringLiteral("</IBAN></Id>"));
}
