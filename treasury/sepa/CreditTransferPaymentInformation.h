#pragma once
// One payment-information block (PmtInf) of a credit-transfer file: the
// debtor (the company), its bank and account, and the payments.
#include <QDate>
#include <QString>
#include <QStringList>

#include "db/Currency.h"
#include "treasury/sepa/AccountIdentification.h"
#include "treasury/sepa/CreditTransferTransactionInformation.h"
#include "treasury/sepa/FinancialInstitution.h"
#include "treasury/sepa/SepaOwnedList.h"

class SepaLineWriter;

class TCreditTransferPaymentInformation {
public:
    TCreditTransferPaymentInformation();

    const QString& PmtInfId() const { return pmtInfId_; }
    void setPmtInfId(const QString& value) { pmtInfId_ = value; }
    const QString& PmtMtd() const { return pmtMtd_; }
    void setPmtMtd(const QString& value) { pmtMtd_ = value; }
    const QString& PmtTpInfSvcLvlCd() const { return pmtTpInfSvcLvlCd_; }
    void setPmtTpInfSvcLvlCd(const QString& value) { pmtTpInfSvcLvlCd_ = value; }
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
    const QString& ChrgBr() const { return chrgBr_; }
    void setChrgBr(const QString& value) { chrgBr_ = value; }

    // Takes ownership; returns the appended transaction.
    TCreditTransferTransactionInformation* AppendCdtTrfTxInfEntry(
        std::unique_ptr<TCreditTransferTransactionInformation> transaction)
    {
        return transactions_.Append(std::move(transaction));
    }
    TCreditTransferTransactionInformation* CdtTrfTxInfEntry(int index) const { return transactions_.Entry(index); }
    int CdtTrfTxInfCount() const { return transactions_.Count(); }
    int NbOfTxs() const { return transactions_.Count(); }
    Currency CtrlSum() const;

    QStringList& Validate(const QString& schema, QStringList& appendTo) const;
    QStringList Validate(const QString& schema) const;
    void SaveToStream(SepaLineWriter& stream, const QString& schema) const;

private:
    QString pmtInfId_;
    QString pmtMtd_ = QStringLiteral("TRF");
    QString pmtTpInfSvcLvlCd_ = QStringLiteral("SEPA");
    QString pmtTpInfInstrPrty_;
    QDate reqdExctnDt_;
    QString dbtrNm_;
    TAccountIdentification dbtrAcct_;
    TFinancialInstitution dbtrAgt_;
    QString chrgBr_ = QStringLiteral("SLEV");
    SepaOwnedList<TCreditTransferTransactionInformation> transactions_;
};
