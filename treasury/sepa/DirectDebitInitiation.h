#pragma once
// A SEPA direct-debit initiation file (pain.008): group header and
// payment-information blocks, validated and written line by line.
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

#include "db/Currency.h"
#include "treasury/sepa/DirectDebitPaymentInformation.h"

class SepaLineWriter;

class TDirectDebitInitiation {
public:
    TDirectDebitInitiation();

    // Empty means pain.008.001.02; reading returns the effective name.
    QString Schema() const;
    void setSchema(const QString& value) { schema_ = value; }

    const QString& GrpHdrMsgId() const { return grpHdrMsgId_; }
    void setGrpHdrMsgId(const QString& value) { grpHdrMsgId_ = value; }
    const QDateTime& GrpHdrCreDtTm() const { return grpHdrCreDtTm_; }
    void setGrpHdrCreDtTm(const QDateTime& value) { grpHdrCreDtTm_ = value; }
    const QString& GrpHdrInitgPtyName() const { return grpHdrInitgPtyName_; }
    void setGrpHdrInitgPtyName(const QString& value); // stored cleaned
    const QString& GrpHdrInitgPtyId() const { return grpHdrInitgPtyId_; }
    void setGrpHdrInitgPtyId(const QString& value); // stored cleaned

    // Takes ownership; returns the appended block.
    TDirectDebitPaymentInformation* AppendPmtInfEntry(std::unique_ptr<TDirectDebitPaymentInformation> instruction);
    TDirectDebitPaymentInformation* PmtInfEntry(int index) const { return blocks_.at(index).get(); }
    int PmtInfCount() const { return int(blocks_.size()); }
    int GrpHdrNbOfTxs() const;
    Currency GrpHdrCtrlSum() const;

    QStringList& Validate(QStringList& appendTo) const;
    QStringList Validate() const;
    void SaveToStream(SepaLineWriter& stream) const;
    // The whole file in memory.
    QByteArray SaveToBytes() const;
    // Writes the file whole or not at all; throws EVelmora (Spanish message).
    void SaveToDisk(const QString& FileName) const;

private:
    QString schema_;
    QString grpHdrMsgId_;
    QDateTime grpHdrCreDtTm_;
    QString grpHdrInitgPtyName_;
    QString grpHdrInitgPtyId_;
    std::vector<std::unique_ptr<TDirectDebitPaymentInformation>> blocks_;
};
