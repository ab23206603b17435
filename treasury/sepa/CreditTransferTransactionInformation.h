/*
 * Presents the party of the base transaction as the creditor of a payment. The accessors work
 * directly on the base members, so whatever is set here is what writeParties reads.
 */
#pragma once
// One payment of a credit-transfer file (CdtTrfTxInf).
#include <QString>
#include <QStringList>

#include "treasury/sepa/SepaTransactionBase.h"

class TCreditTransferTransactionInformation : public SepaTransactionBase {
public:
    TCreditTransferTransactionInformation();

    TFinancialInstitution& CdtrAgt() { return partyAgent_; }
    const TFinancialInstitution& CdtrAgt() const { return partyAgent_; }
    const QString& CdtrNm() const { return partyName(); }
    void setCdtrNm(const QString& value) { setPartyName(value); } // stored cleaned
    TAccountIdentification& CdtrAcct() { return partyAccount_; }
    const TAccountIdentification& CdtrAcct() const { return partyAccount_; }

    // Appends to the given list and returns that same list, so calls can be chained.
    QStringList& Validate(const QString& schema, QStringList& appendTo) const;
    QStringList Validate(const QString& schema) const;

protected:
    void writeParties(SepaLineWriter& stream, const QString& schema) const override;
};
