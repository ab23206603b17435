/*
 * Gives the generic payment block its credit-transfer names. Apart from the instruction priority,
 * the accessors forward to state held in the base, where the block's own party is the debtor. The
 * overrides fit the checks and lines of this kind of file into the base's sequence, and they read
 * the same members that the setters fill.
 */
#pragma once
// One payment-information block (PmtInf) of a credit-transfer file: the
// debtor (the company), its bank and account, and the payments.
#include <QDate>
#include <QString>
#include <QStringList>

#include "treasury/sepa/CreditTransferTransactionInformation.h"
#include "treasury/sepa/SepaPaymentBlock.h"

class TCreditTransferPaymentInformation : public SepaPaymentBlock<TCreditTransferTransactionInformation> {
public:
    TCreditTransferPaymentInformation();

    // Empty, "NORM" or "HIGH"
    const QString& PmtTpInfInstrPrty() const { return pmtTpInfInstrPrty_; }
    void setPmtTpInfInstrPrty(const QString& value) { pmtTpInfInstrPrty_ = value; }
    // The base keeps one requested date for both kinds of file; the direct-debit block shows the
    // same member as ReqdColltnDt.
    const QDate& ReqdExctnDt() const { return requestedDate_; }
    void setReqdExctnDt(const QDate& value) { requestedDate_ = value; }
    const QString& DbtrNm() const { return partyName(); }
    void setDbtrNm(const QString& value) { setPartyName(value); } // stored cleaned
    TAccountIdentification& DbtrAcct() { return partyAccount_; }
    const TAccountIdentification& DbtrAcct() const { return partyAccount_; }
    TFinancialInstitution& DbtrAgt() { return partyAgent_; }
    const TFinancialInstitution& DbtrAgt() const { return partyAgent_; }

    // Takes ownership; returns the appended transaction.
    TCreditTransferTransactionInformation* AppendCdtTrfTxInfEntry(
        std::unique_ptr<TCreditTransferTransactionInformation> transaction)
    {
        // The block owns the transaction from here on, so the returned pointer is for filling it
        // in and must not be deleted.
        return transactions_.Append(std::move(transaction));
    }
    // Hands out a modifiable transaction even from a const block.
    TCreditTransferTransactionInformation* CdtTrfTxInfEntry(int index) const { return transactions_.Entry(index); }
    int CdtTrfTxInfCount() const { return transactions_.Count(); }

protected:
    // Today itself is accepted.
    QDate earliestDate(const SepaValidation& run) const override { return run.today; }
    void validateBeforeChargeBearer(QStringList& appendTo) const override;
    void writeBeforeServiceLevel(SepaLineWriter& stream) const override;

private:
    QString pmtTpInfInstrPrty_;
};
