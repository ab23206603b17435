#pragma once
// What a collection and a payment share: end-to-end id, amount with its
// currency, the other party (name, bank, account), remittance text, and the
// one validation and writing of a transaction, with hooks for the parts only
// a direct debit has.
#include <QString>
#include <QStringList>

#include "base/Currency.h"
#include "treasury/sepa/AccountIdentification.h"
#include "treasury/sepa/FinancialInstitution.h"
#include "treasury/sepa/SEPACommon.h"

class SepaLineWriter;

// The tags and texts that tell one kind of transaction from the other.
struct SepaTransactionKind {
    const char* open;            // "<DrctDbtTxInf>"
    const char* close;
    bool amountInAmt;            // the amount line is wrapped in <Amt> (credit transfers)
    QString partyLabel;          // "DbtrNm", in warnings
};

class SepaTransactionBase {
public:
    virtual ~SepaTransactionBase() = default;
    SepaTransactionBase(const SepaTransactionBase&) = delete;
    SepaTransactionBase& operator=(const SepaTransactionBase&) = delete;

    const QString& PmtIdEndToEndId() const { return pmtIdEndToEndId_; }
    void setPmtIdEndToEndId(const QString& value) { pmtIdEndToEndId_ = value; }
    const QString& InstdAmtCcy() const { return instdAmtCcy_; }
    void setInstdAmtCcy(const QString& value) { instdAmtCcy_ = value; }
    Currency InstdAmt() const { return instdAmt_; }
    void setInstdAmt(Currency value) { instdAmt_ = value; }
    const QString& RmtInfUstrd() const { return rmtInfUstrd_; }
    void setRmtInfUstrd(const QString& value); // stored cleaned

    // The whole transaction element.
    void SaveToStream(SepaLineWriter& stream, const QString& schema) const;
    // Warnings of the transaction inside a validation run of its block.
    void validateIn(const SepaValidation& run, QStringList& appendTo) const;

protected:
    explicit SepaTransactionBase(const SepaTransactionKind& kind);

    // The other side of the payment: debtor of a direct debit, creditor of a
    // credit transfer.
    const QString& partyName() const { return partyName_; }
    void setPartyName(const QString& value);
    TFinancialInstitution partyAgent_;
    TAccountIdentification partyAccount_;

    // Hooks, in the order they run.
    virtual void validateAfterName(QStringList&) const {}
    virtual void validateAfterAccount(const SepaValidation&, QStringList&) const {}
    // Everything between the amount and the remittance text.
    virtual void writeParties(SepaLineWriter& stream, const QString& schema) const = 0;

private:
    const SepaTransactionKind& kind_;
    QString pmtIdEndToEndId_ = QStringLiteral("NOTPROVIDED");
    QString instdAmtCcy_ = QStringLiteral("EUR");
    Currency instdAmt_;
    QString partyName_;
    QString rmtInfUstrd_;
};
