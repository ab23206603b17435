#pragma once
// What both kinds of payment-information block share: id, method, service
// level, charge bearer, the owning list of transactions and its totals.
#include <QString>
#include <QStringList>

#include "base/Currency.h"
#include "treasury/sepa/SEPACommon.h"
#include "treasury/sepa/SepaLineWriter.h"
#include "treasury/sepa/SepaOwnedList.h"

template <class Transaction>
class SepaPaymentBlock {
public:
    const QString& PmtInfId() const { return pmtInfId_; }
    void setPmtInfId(const QString& value) { pmtInfId_ = value; }
    const QString& PmtMtd() const { return pmtMtd_; }
    void setPmtMtd(const QString& value) { pmtMtd_ = value; }
    const QString& PmtTpInfSvcLvlCd() const { return pmtTpInfSvcLvlCd_; }
    void setPmtTpInfSvcLvlCd(const QString& value) { pmtTpInfSvcLvlCd_ = value; }
    const QString& ChrgBr() const { return chrgBr_; }
    void setChrgBr(const QString& value) { chrgBr_ = value; }

    int NbOfTxs() const { return transactions_.Count(); }
    Currency CtrlSum() const
    {
        Currency sum;
        for (const auto& t : transactions_)
            sum += t->InstdAmt();
        return sum;
    }

protected:
    explicit SepaPaymentBlock(const QString& method)
        : pmtInfId_(NewSepaId())
        , pmtMtd_(method)
    {
    }

    // "<PmtInf>" down to the block's control sum.
    void writeHead(SepaLineWriter& stream) const
    {
        stream.WriteLine("<PmtInf>");
        stream.WriteLine("<PmtInfId>", SepaXml(pmtInfId_), "</PmtInfId>");
        stream.WriteLine("<PmtMtd>", SepaXml(pmtMtd_), "</PmtMtd>");
        stream.WriteLine("<NbOfTxs>", QString::number(NbOfTxs()), "</NbOfTxs>");
        stream.WriteLine("<CtrlSum>", FormatSepaAmount(CtrlSum(), 2), "</CtrlSum>");
    }

    SepaOwnedList<Transaction> transactions_;

private:
    QString pmtInfId_;
    QString pmtMtd_;
    QString pmtTpInfSvcLvlCd_ = QStringLiteral("SEPA");
    QString chrgBr_ = QStringLiteral("SLEV");
};
