#pragma once
// One payment of a credit-transfer file (CdtTrfTxInf).
#include <QString>
#include <QStringList>

#include "treasury/sepa/AccountIdentification.h"
#include "treasury/sepa/FinancialInstitution.h"
#include "treasury/sepa/SepaTransactionBase.h"

class SepaLineWriter;

class TCreditTransferTransactionInformation : public SepaTransactionBase {
public:
    TFinancialInstitution& CdtrAgt() { return cdtrAgt_; }
    const TFinancialInstitution& CdtrAgt() const { return cdtrAgt_; }
    const QString& CdtrNm() const { return cdtrNm_; }
    void setCdtrNm(const QString& value); // stored cleaned
    TAccountIdentification& CdtrAcct() { return cdtrAcct_; }
    const TAccountIdentification& CdtrAcct() const { return cdtrAcct_; }

    QStringList& Validate(const QString& schema, QStringList& appendTo) const;
    QStringList Validate(const QString& schema) const;
    void SaveToStream(SepaLineWriter& stream, const QString& schema) const;

private:
    TFinancialInstitution cdtrAgt_;
    QString cdtrNm_;
    TAccountIdentification cdtrAcct_;
};
