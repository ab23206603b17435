/*
 * Combines the base transaction, with the debtor as its party, and the mandate it is collected
 * under. The mandate is held by value and edited in place through its accessor, and it is
 * validated and written together with the transaction. The public Validate methods serve a
 * transaction on its own; the protected overrides plug into the base.
 */
#pragma once
// One collection of a direct-debit file (DrctDbtTxInf).
#include <QString>
#include <QStringList>

#include "treasury/sepa/MandateRelatedInformation.h"
#include "treasury/sepa/SepaTransactionBase.h"

class TDirectDebitTransactionInformation : public SepaTransactionBase {
public:
    TDirectDebitTransactionInformation();

    TMandateRelatedInformation& DrctDbtTxMndtRltdInf() { return mandate_; }
    const TMandateRelatedInformation& DrctDbtTxMndtRltdInf() const { return mandate_; }
    TFinancialInstitution& DbtrAgt() { return partyAgent_; }
    const TFinancialInstitution& DbtrAgt() const { return partyAgent_; }
    TAccountIdentification& DbtrAcct() { return partyAccount_; }
    const TAccountIdentification& DbtrAcct() const { return partyAccount_; }

    // Texts are stored cleaned to the SEPA character set.
    const QString& DbtrNm() const { return partyName(); }
    void setDbtrNm(const QString& value) { setPartyName(value); }
    const QString& DbtrId() const { return dbtrId_; }
    void setDbtrId(const QString& value);
    const QString& UltmtDbtrNm() const { return ultmtDbtrNm_; }
    // Cleaning replaces characters, so the getter may return something other than what was set:
    // Müller comes back as Muller.
    void setUltmtDbtrNm(const QString& value);

    QStringList& Validate(const QString& schema, const QString& PmtTpInfSeqTp, QStringList& appendTo) const;
    // Starts from an empty list; an empty result means no warnings.
    QStringList Validate(const QString& schema, const QString& PmtTpInfSeqTp) const;

protected:
    void validateAfterName(QStringList& appendTo) const override;
    void validateAfterAccount(const SepaValidation& run, QStringList& appendTo) const override;
    void writeParties(SepaLineWriter& stream, const QString& schema) const override;

private:
    TMandateRelatedInformation mandate_;
    QString dbtrId_;
    QString ultmtDbtrNm_;
};
