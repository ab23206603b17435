#pragma once
// One payment-information block (PmtInf) of a direct-debit file: the creditor,
// the kind of collection and its transactions.
#include <QDate>
#include <QString>
#include <QStringList>

#include "db/Currency.h"
#include "treasury/sepa/AccountIdentification.h"
#include "treasury/sepa/DirectDebitTransactionInformation.h"
#include "treasury/sepa/FinancialInstitution.h"
#include "treasury/sepa/SepaOwnedList.h"

class SepaLineWriter;

class TDirectDebitPaymentInformation {
public:
    TDirectDebitPaymentInformation();

    const QString& PmtInfId() const { return pmtInfId_; }
    void setPmtInfId(const QString& value) { pmtInfId_ = value; }
    const QString& PmtMtd() const { return pmtMtd_; }
    void setPmtMtd(const QString& value) { pmtMtd_ = value; }
    const QString& PmtTpInfSvcLvlCd() const { return pmtTpInfSvcLvlCd_; }
    void setPmtTpInfSvcLvlCd(const QString& value) { pmtTpInfSvcLvlCd_ = value; }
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
    const QString& ChrgBr() const { return chrgBr_; }
    void setChrgBr(const QString& value) { chrgBr_ = value; }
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
    int NbOfTxs() const { return transactions_.Count(); }
    Currency CtrlSum() const;

    QStringList& Validate(const QString& schema, QStringList& appendTo) const;
    QStringList Validate(const QString& schema) const;
    void SaveToStream(SepaLineWriter& stream, const QString& schema) const;

private:
    QString pmtInfId_;
    QString pmtMtd_ = QStringLiteral("DD");
    QString pmtTpInfSvcLvlCd_ = QStringLiteral("SEPA");
    QString pmtTpInfLclInstrmCd_;
    QString pmtTpInfSeqTp_;
    QDate reqdColltnDt_;
    QString cdtrNm_;
    TAccountIdentification cdtrAcct_;
    TFinancialInstitution cdtrAgt_;
    QString chrgBr_ = QStringLiteral("SLEV");
    QString cdtrSchmeIdIdPrvtIdOthrId_;
    QString cdtrSchmeIdIdPrvtIdOthrSchmeNmPrtry_ = QStringLiteral("SEPA");
    SepaOwnedList<TDirectDebitTransactionInformation> transactions_;
};
