#pragma once
// One collection of a direct-debit file (DrctDbtTxInf).
#include <QString>
#include <QStringList>

#include "treasury/sepa/AccountIdentification.h"
#include "treasury/sepa/FinancialInstitution.h"
#include "treasury/sepa/SepaTransactionBase.h"
#include "treasury/sepa/MandateRelatedInformation.h"

class SepaLineWriter;

class TDirectDebitTransactionInformation : public SepaTransactionBase {
public:

    TMandateRelatedInformation& DrctDbtTxMndtRltdInf() { return mandate_; }
    const TMandateRelatedInformation& DrctDbtTxMndtRltdInf() const { return mandate_; }
    TFinancialInstitution& DbtrAgt() { return dbtrAgt_; }
    const TFinancialInstitution& DbtrAgt() const { return dbtrAgt_; }
    TAccountIdentification& DbtrAcct() { return dbtrAcct_; }
    const TAccountIdentification& DbtrAcct() const { return dbtrAcct_; }

    // Texts are stored cleaned to the SEPA character set.
    const QString& DbtrNm() const { return dbtrNm_; }
    void setDbtrNm(const QString& value);
    const QString& DbtrId() const { return dbtrId_; }
    void setDbtrId(const QString& value);
    const QString& UltmtDbtrNm() const { return ultmtDbtrNm_; }
    void setUltmtDbtrNm(const QString& value);

    QStringList& Validate(const QString& schema, const QString& PmtTpInfSeqTp, QStringList& appendTo) const;
    QStringList Validate(const QString& schema, const QString& PmtTpInfSeqTp) const;
    void SaveToStream(SepaLineWriter& stream, const QString& schema) const;

private:
    TMandateRelatedInformation mandate_;
    TFinancialInstitution dbtrAgt_;
    TAccountIdentification dbtrAcct_;
    QString dbtrNm_;
    QString dbtrId_;
    QString ultmtDbtrNm_;
};
