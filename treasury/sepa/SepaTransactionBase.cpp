/*
 * Turns the fields of one transaction into warnings for the user or into XML lines, with kind_
 * supplying the tags and the party label that differ. Validation has no early return: it appends
 * to the caller's list, so one run gathers the warnings of several fields. Writing does not call
 * validation, so a caller that wants the warnings must ask for them separately.
 */
#include "treasury/sepa/SepaTransactionBase.h"

#include "treasury/sepa/SepaLineWriter.h"

// kind_ is a reference, so the kind passed here must outlive the transaction.
SepaTransactionBase::SepaTransactionBase(const SepaTransactionKind& kind)
    : kind_(kind)
{
}

// Cleaning happens before storing, so the empty and length checks in validateIn judge the cleaned
// text.
void SepaTransactionBase::setRmtInfUstrd(const QString& value) { rmtInfUstrd_ = SepaText(value); }
void SepaTransactionBase::setPartyName(const QString& value) { partyName_ = SepaText(value); }

void SepaTransactionBase::validateIn(const SepaValidation& run, QStringList& appendTo) const
{
    if (pmtIdEndToEndId_.isEmpty())
        appendTo.append(QStringLiteral("PmtIdEndToEndId requerido. Fijar como NOTPROVIDED si es necesario."));
    if (instdAmtCcy_.isEmpty())
        appendTo.append(QStringLiteral("InstdAmtCcy requerido."));
    if (partyName_.isEmpty())
        appendTo.append(kind_.partyLabel + QStringLiteral(" requerido."));
    if (rmtInfUstrd_.isEmpty())
        appendTo.append(QStringLiteral("RmtInfUstrd requerido."));
    CheckSepaText(appendTo, QStringLiteral("PmtIdEndToEndId"), pmtIdEndToEndId_, 35);
    // Zero and negative amounts fail the first test, 10.005 the second. Four decimals in the
    // message let the user see the excess digit that two would hide.
    if (instdAmt_ <= Currency() || !IsWholeCents(instdAmt_))
        appendTo.append(QStringLiteral("InstdAmt \"%1\" no válido. Se requiere un número positivo con máximo dos "
                                       "decimales.").arg(FormatSepaAmount(instdAmt_, 4)));
    CheckSepaText(appendTo, kind_.partyLabel, partyName_, 70);
    validateAfterName(appendTo);
    CheckSepaText(appendTo, QStringLiteral("RmtInfUstrd"), rmtInfUstrd_, 140);
    partyAgent_.Validate(run.schema, appendTo);
    partyAccount_.Validate(run.schema, appendTo);
    validateAfterAccount(run, appendTo);
    // A bank marked NOTPROVIDED is only allowed with a Spanish IBAN.
    if (partyAgent_.BIC().isEmpty() && partyAgent_.OthrID() == sepa::kNotProvided
        && !IsSpanishIban(partyAccount_.IBAN()))
        appendTo.append(QStringLiteral("Sólo se permiten bancos del mismo país para cuentas sólo IBAN (no se ha "
                                       "proporcionado BIC)."));
}

void SepaTransactionBase::SaveToStream(SepaLineWriter& stream, const QString& schema) const
{
    stream.WriteLine(kind_.open);
    stream.WriteLine("<PmtId><EndToEndId>", SepaXml(pmtIdEndToEndId_), "</EndToEndId></PmtId>");
    // Built once because the same element goes out either bare or inside <Amt>.
    const QString amount = QStringLiteral("<InstdAmt Ccy=\"") + SepaXml(instdAmtCcy_) + QStringLiteral("\">")
        + FormatSepaAmount(instdAmt_, 2) + QStringLiteral("</InstdAmt>");
    if (kind_.amountInAmt)
        stream.WriteLine("<Amt>", amount, "</Amt>");
    else
        stream.WriteLine(amount);
    writeParties(stream, schema);
    // 140 is the limit validateIn applies to this text.
    stream.WriteLine("<RmtInf><Ustrd>", SepaXml(rmtInfUstrd_, 140), "</Ustrd></RmtInf>");
    stream.WriteLine(kind_.close);
}
