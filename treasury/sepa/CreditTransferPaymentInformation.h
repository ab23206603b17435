#pragma once
// One payment-information block (PmtInf) of a credit-transfer file: the
// debtor (the company), its bank and account, and the payments.
#include <QDate>
#include <QString>
#include <QStringList>

#include "treasury/sepa/AccountIdentification.h"
#include "treasury/sepa/CreditTransferTransactionInformation.h"
#include "treasury/sepa/FinancialInstitution.h"
#include "treasury/sepa/SepaPaymentBlock.h"

class SepaLineWriter;

class TCreditTransferPaymentInformation : public SepaPaymentBlock<TCreditTransferTransactionInformation> {
public:
    TCreditTransferPaymentInformation();

    // Empty, "NORM" or "HIGH"
    const QString& PmtTpInfInstrPrty() const { return pmtTpInfInstrPrty_; }
    void setPmtTpInfInstrPrty(const QString& value) { pmtTpInfInstrPrty_ = value; }
    const QDate& ReqdExctnDt() const { return reqdExctnDt_; }
    void setReqdExctnDt(const QDate& value) { reqdExctnDt_ = value; }
    const QString& DbtrNm() const { return dbtrNm_; }
    void setDbtrNm(const QString& value); // stored cleaned
    TAccountIdentification& DbtrAcct() { return dbtrAcct_; }
    const TAccountIdentification& DbtrAcct() const { return dbtrAcct_; }
    TFinancialInstitution& DbtrAgt() { return dbtrAgt_; }
    const TFinancialInstitution& DbtrAgt() const { return dbtrAgt_; }

    // Takes ownership; returns the appended transaction.
    TCreditTransferTransactionInformation* AppendCdtTrfTxInfEntry(
        std::unique_ptr<TCreditTransferTransactionInformation> transaction)
    {
        return transactions_.Append(std::move(transaction));
    }
    TCreditTransferTransactionInformation* CdtTrfTxInfEntry(int index) const { return transactions_.Entry(index); }
    int CdtTrfTxInfCount() const { return transactions_.Count(); }

    QStringList& Validate(const QString& schema, QStringList& appendTo) const;
    QStringList Validate(const QString& schema) const;
    void SaveToStream(SepaLineWriter& stream, const QString& schema) const;

private:
    QString pmtTpInfInstrPrty_;
    QDate reqdExctnDt_;
    QString dbtrNm_;
    TAccountIdentification dbtrAcct_;
    TFinancialInstitution dbtrAgt_;
};
