#pragma once
// One payment-information block (PmtInf) of a direct-debit file: the creditor,
// the kind of collection and its transactions.
#include <QDate>
#include <QString>
#include <QStringList>

#include "treasury/sepa/AccountIdentification.h"
#include "treasury/sepa/DirectDebitTransactionInformation.h"
#include "treasury/sepa/FinancialInstitution.h"
#include "treasury/sepa/SepaPaymentBlock.h"

class SepaLineWriter;

class TDirectDebitPaymentInformation : public SepaPaymentBlock<TDirectDebitTransactionInformation> {
public:
    TDirectDebitPaymentInformation();

    // "CORE", "COR1" or "B2B"
    const QString& PmtTpInfLclInstrmCd() const { return pmtTpInfLclInstrmCd_; }
    void setPmtTpInfLclInstrmCd(const QString& value) { pmtTpInfLclInstrmCd_ = value; }
    // "FRST", "RCUR", "OOFF" or "FNAL"
    const QString& PmtTpInfSeqTp() const { return pmtTpInfSeqTp_; }
    void setPmtTpInfSeqTp(const QString& value) { pmtTpInfSeqTp_ = value; }
    const QDate& ReqdColltnDt() const { return reqdColltnDt_; }
    void setReqdColltnDt(const QDate& value) { reqdColltnDt_ = value; }
    const QString& CdtrNm() const { return cdtrNm_; }
    void setCdtrNm(const QString& value); // stored cleaned
    TAccountIdentification& CdtrAcct() { return cdtrAcct_; }
    const TAccountIdentification& CdtrAcct() const { return cdtrAcct_; }
    TFinancialInstitution& CdtrAgt() { return cdtrAgt_; }
    const TFinancialInstitution& CdtrAgt() const { return cdtrAgt_; }
    const QString& CdtrSchmeIdIdPrvtIdOthrId() const { return cdtrSchmeIdIdPrvtIdOthrId_; }
    void setCdtrSchmeIdIdPrvtIdOthrId(const QString& value); // stored normalised
    const QString& CdtrSchmeIdIdPrvtIdOthrSchmeNmPrtry() const { return cdtrSchmeIdIdPrvtIdOthrSchmeNmPrtry_; }
    void setCdtrSchmeIdIdPrvtIdOthrSchmeNmPrtry(const QString& value) { cdtrSchmeIdIdPrvtIdOthrSchmeNmPrtry_ = value; }

    // Takes ownership; returns the appended transaction.
    TDirectDebitTransactionInformation* AppendDrctDbtTxInfEntry(
        std::unique_ptr<TDirectDebitTransactionInformation> transaction)
    {
        return transactions_.Append(std::move(transaction));
    }
    TDirectDebitTransactionInformation* DrctDbtTxInfEntry(int index) const { return transactions_.Entry(index); }
    int DrctDbtTxInfCount() const { return transactions_.Count(); }

    QStringList& Validate(const QString& schema, QStringList& appendTo) const;
    QStringList Validate(const QString& schema) const;
    void SaveToStream(SepaLineWriter& stream, const QString& schema) const;

private:
    QString pmtTpInfLclInstrmCd_;
    QString pmtTpInfSeqTp_;
    QDate reqdColltnDt_;
    QString cdtrNm_;
    TAccountIdentification cdtrAcct_;
    TFinancialInstitution cdtrAgt_;
    QString cdtrSchmeIdIdPrvtIdOthrId_;
    QString cdtrSchmeIdIdPrvtIdOthrSchmeNmPrtry_ = QStringLiteral("SEPA");
};
