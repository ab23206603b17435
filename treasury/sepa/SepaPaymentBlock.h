#pragma once
// A payment-information block over its kind of transaction: the owning list
// of transactions, its totals, and the transactions' part of validating and
// writing the block.
#include "treasury/sepa/SepaOwnedList.h"
#include "treasury/sepa/SepaPaymentBlockBase.h"

template <class Transaction>
class SepaPaymentBlock : public SepaPaymentBlockBase {
public:
    int NbOfTxs() const override { return transactions_.Count(); }
    Currency CtrlSum() const override
    {
        Currency sum;
        for (const auto& t : transactions_)
            sum += t->InstdAmt();
        return sum;
    }

protected:
    using SepaPaymentBlockBase::SepaPaymentBlockBase;

    void validateTransactions(const SepaValidation& run, QStringList& appendTo) const override
    {
        for (const auto& t : transactions_)
            t->validateIn(run, appendTo);
    }
    void saveTransactions(SepaLineWriter& stream, const QString& schema) const override
    {
        for (const auto& t : transactions_)
            t->SaveToStream(stream, schema);
    }

    SepaOwnedList<Transaction> transactions_;
};
