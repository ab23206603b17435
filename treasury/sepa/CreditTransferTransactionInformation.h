#pragma once
// One payment of a credit-transfer file (CdtTrfTxInf).
#include <QString>
#include <QStringList>

#include "db/Currency.h"
#include "treasury/sepa/AccountIdentification.h"
#include "treasury/sepa/FinancialInstitution.h"

class SepaLineWriter;

class TCreditTransferTransactionInformation {
public:
    const QString& PmtIdEndToEndId() const { return pmtIdEndToEndId_; }
    void setPmtIdEndToEndId(const QString& value) { pmtIdEndToEndId_ = value; }
    const QString& InstdAmtCcy() const { return instdAmtCcy_; }
    void setInstdAmtCcy(const QString& value) { instdAmtCcy_ = value; }
    Currency InstdAmt() const { return instdAmt_; }
    void setInstdAmt(Currency value) { instdAmt_ = value; }
    TFinancialInstitution& CdtrAgt() { return cdtrAgt_; }
    const TFinancialInstitution& CdtrAgt() const { return cdtrAgt_; }
    const QString& CdtrNm() const { return cdtrNm_; }
    void setCdtrNm(const QString& value); // stored cleaned
    TAccountIdentification& CdtrAcct() { return cdtrAcct_; }
    const TAccountIdentification& CdtrAcct() const { return cdtrAcct_; }
    const QString& RmtInfUstrd() const { return rmtInfUstrd_; }
    void setRmtInfUstrd(const QString& value); // stored cleaned

    QStringList& Validate(const QString& schema, QStringList& appendTo) const;
    QStringList Validate(const QString& schema) const;
    void SaveToStream(SepaLineWriter& stream, const QString& schema) const;

private:
    QString pmtIdEndToEndId_ = QStringLiteral("NOTPROVIDED");
    QString instdAmtCcy_ = QStringLiteral("EUR");
    Currency instdAmt_;
    TFinancialInstitution cdtrAgt_;
    QString cdtrNm_;
    TAccountIdentification cdtrAcct_;
    QString rmtInfUstrd_;
};
