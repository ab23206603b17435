/*
 * Names the generic block's state in direct-debit terms and declares the overrides through which
 * the base gets the collection-specific checks and lines. Name, account, bank and date live in the
 * base; the instrument, sequence type and creditor identifier live here. Setters accept values
 * without rejecting them, so problems show up in validation and not at the call.
 */
#pragma once
// One payment-information block (PmtInf) of a direct-debit file: the creditor,
// the kind of collection and its transactions.
#include <QDate>
#include <QString>
#include <QStringList>

#include "treasury/sepa/DirectDebitTransactionInformation.h"
#include "treasury/sepa/SepaPaymentBlock.h"

class TDirectDebitPaymentInformation : public SepaPaymentBlock<TDirectDebitTransactionInformation> {
public:
    TDirectDebitPaymentInformation();

    // "CORE", "COR1" or "B2B"
    const QString& PmtTpInfLclInstrmCd() const { return pmtTpInfLclInstrmCd_; }
    // Stored as given and later compared exactly, so lower-case core would be reported as invalid.
    // It also has to match the other blocks of the file.
    void setPmtTpInfLclInstrmCd(const QString& value) { pmtTpInfLclInstrmCd_ = value; }
    // "FRST", "RCUR", "OOFF" or "FNAL"
    const QString& PmtTpInfSeqTp() const { return pmtTpInfSeqTp_; }
    // Applies to the whole block: collections of different sequence types need separate blocks.
    void setPmtTpInfSeqTp(const QString& value) { pmtTpInfSeqTp_ = value; }
    const QDate& ReqdColltnDt() const { return requestedDate_; }
    void setReqdColltnDt(const QDate& value) { requestedDate_ = value; }
    const QString& CdtrNm() const { return partyName(); }
    void setCdtrNm(const QString& value) { setPartyName(value); } // stored cleaned
    TAccountIdentification& CdtrAcct() { return partyAccount_; }
    const TAccountIdentification& CdtrAcct() const { return partyAccount_; }
    TFinancialInstitution& CdtrAgt() { return partyAgent_; }
    const TFinancialInstitution& CdtrAgt() const { return partyAgent_; }
    const QString& CdtrSchmeIdIdPrvtIdOthrId() const { return cdtrSchmeIdIdPrvtIdOthrId_; }
    void setCdtrSchmeIdIdPrvtIdOthrId(const QString& value); // stored normalised
    const QString& CdtrSchmeIdIdPrvtIdOthrSchmeNmPrtry() const { return cdtrSchmeIdIdPrvtIdOthrSchmeNmPrtry_; }
    void setCdtrSchmeIdIdPrvtIdOthrSchmeNmPrtry(const QString& value) { cdtrSchmeIdIdPrvtIdOthrSchmeNmPrtry_ = value; }

    // Takes ownership; returns the appended transaction.
    TDirectDebitTransactionInformation* AppendDrctDbtTxInfEntry(
        std::unique_ptr<TDirectDebitTransactionInformation> transaction)
    {
        // The returned pointer is not an owner; the transaction belongs to this block's list.
        return transactions_.Append(std::move(transaction));
    }
    TDirectDebitTransactionInformation* DrctDbtTxInfEntry(int index) const { return transactions_.Entry(index); }
    int DrctDbtTxInfCount() const { return transactions_.Count(); }

protected:
    void validateRequired(QStringList& appendTo) const override;
    void validatePaymentType(const SepaValidation& run, QStringList& appendTo) const override;
    // Depends on the instrument, the sequence type and the schema, unlike the credit transfer,
    // which may be executed today.
    QDate earliestDate(const SepaValidation& run) const override;
    void validateAfterParty(QStringList& appendTo) const override;
    // Lets the base put the sequence type into the validation run, from which the mandate reads
    // it.
    QString sequenceType() const override { return pmtTpInfSeqTp_; }
    void writeAfterServiceLevel(SepaLineWriter& stream) const override;
    void writeAfterChargeBearer(SepaLineWriter& stream) const override;

private:
    QString pmtTpInfLclInstrmCd_;
    QString pmtTpInfSeqTp_;
    QString cdtrSchmeIdIdPrvtIdOthrId_;
    // Preset because SEPA is the one value validateAfterParty accepts.
    QString cdtrSchmeIdIdPrvtIdOthrSchmeNmPrtry_ = QStringLiteral("SEPA");
};
