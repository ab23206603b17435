#pragma once
// A SEPA initiation document over its kind of payment-information block:
// the owning list of blocks and the totals of the group header.
#include "treasury/sepa/SepaInitiationBase.h"
#include "treasury/sepa/SepaOwnedList.h"

template <class Block>
class SepaInitiation : public SepaInitiationBase {
public:
    // Takes ownership; returns the appended block.
    Block* AppendPmtInfEntry(std::unique_ptr<Block> instruction) { return blocks_.Append(std::move(instruction)); }
    Block* PmtInfEntry(int index) const { return blocks_.Entry(index); }
    int PmtInfCount() const { return blocks_.Count(); }

    int GrpHdrNbOfTxs() const override
    {
        int n = 0;
        for (const auto& b : blocks_)
            n += b->NbOfTxs();
        return n;
    }
    Currency GrpHdrCtrlSum() const override
    {
        Currency sum;
        for (const auto& b : blocks_)
            sum += b->CtrlSum();
        return sum;
    }

protected:
    using SepaInitiationBase::SepaInitiationBase;

    void validateBlocks(const SepaValidation& run, QStringList& appendTo) const override
    {
        for (const auto& b : blocks_)
            b->validateIn(run, appendTo);
    }
    void saveBlocks(SepaLineWriter& stream, const QString& schema) const override
    {
        for (const auto& b : blocks_)
            if (b->NbOfTxs() > 0)
                b->SaveToStream(stream, schema);
    }

    SepaOwnedList<Block> blocks_;
};
