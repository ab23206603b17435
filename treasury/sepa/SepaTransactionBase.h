#pragma once
// What a collection and a payment share: end-to-end id, amount with its
// currency, remittance text, and the warnings and lines about them.
#include <QString>
#include <QStringList>

#include "base/Currency.h"

class TAccountIdentification;
class TFinancialInstitution;

class SepaTransactionBase {
public:
    const QString& PmtIdEndToEndId() const { return pmtIdEndToEndId_; }
    void setPmtIdEndToEndId(const QString& value) { pmtIdEndToEndId_ = value; }
    const QString& InstdAmtCcy() const { return instdAmtCcy_; }
    void setInstdAmtCcy(const QString& value) { instdAmtCcy_ = value; }
    Currency InstdAmt() const { return instdAmt_; }
    void setInstdAmt(Currency value) { instdAmt_ = value; }
    const QString& RmtInfUstrd() const { return rmtInfUstrd_; }
    void setRmtInfUstrd(const QString& value); // stored cleaned

protected:
    // Required fields (the party's name between the currency and the remittance
    // text), then the end-to-end id and the amount.
    void validateHead(QStringList& appendTo, const QString& partyLabel, const QString& partyName) const;
    // A bank marked NOTPROVIDED is only allowed with a Spanish IBAN.
    static void validateOnlyIban(QStringList& appendTo, const TFinancialInstitution& agent,
                                 const TAccountIdentification& account);
    // <InstdAmt Ccy="EUR">12.00</InstdAmt>
    QString instdAmtElement() const;

private:
    QString pmtIdEndToEndId_ = QStringLiteral("NOTPROVIDED");
    QString instdAmtCcy_ = QStringLiteral("EUR");
    Currency instdAmt_;
    QString rmtInfUstrd_;
};
