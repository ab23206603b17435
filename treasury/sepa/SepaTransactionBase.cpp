#include "treasury/sepa/SepaTransactionBase.h"

#include "treasury/sepa/AccountIdentification.h"
#include "treasury/sepa/FinancialInstitution.h"
#include "treasury/sepa/SEPACommon.h"

void SepaTransactionBase::setRmtInfUstrd(const QString& value) { rmtInfUstrd_ = SepaText(value); }

void SepaTransactionBase::validateHead(QStringList& appendTo, const QString& partyLabel,
                                       const QString& partyName) const
{
    if (pmtIdEndToEndId_.isEmpty())
        appendTo.append(QStringLiteral("PmtIdEndToEndId requerido. Fijar como NOTPROVIDED si es necesario."));
    if (instdAmtCcy_.isEmpty())
        appendTo.append(QStringLiteral("InstdAmtCcy requerido."));
    if (partyName.isEmpty())
        appendTo.append(partyLabel + QStringLiteral(" requerido."));
    if (rmtInfUstrd_.isEmpty())
        appendTo.append(QStringLiteral("RmtInfUstrd requerido."));
    CheckSepaText(appendTo, QStringLiteral("PmtIdEndToEndId"), pmtIdEndToEndId_, 35);
    if (instdAmt_ <= Currency() || !IsWholeCents(instdAmt_))
        appendTo.append(QStringLiteral("InstdAmt \"%1\" no válido. Se requiere un número positivo con máximo dos "
                                       "decimales.").arg(FormatSepaAmount(instdAmt_, 4)));
}

void SepaTransactionBase::validateOnlyIban(QStringList& appendTo, const TFinancialInstitution& agent,
                                           const TAccountIdentification& account)
{
    if (agent.BIC().isEmpty() && agent.OthrID() == sepa::kNotProvided && !IsSpanishIban(account.IBAN()))
        appendTo.append(QStringLiteral("Sólo se permiten bancos del mismo país para cuentas sólo IBAN (no se ha "
                                       "proporcionado BIC)."));
}

QString SepaTransactionBase::instdAmtElement() const
{
    return QStringLiteral("<InstdAmt Ccy=\"") + SepaXml(instdAmtCcy_) + QStringLiteral("\">")
        + FormatSepaAmount(instdAmt_, 2) + QStringLiteral("</InstdAmt>");
}
