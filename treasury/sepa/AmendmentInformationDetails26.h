#pragma once
// Amendment details of the pain.008.002.02 and pain.008.003.02 files: the
// original debtor account as an IBAN and the "SMNDA" mark of a new debtor bank.
#include "treasury/sepa/AccountIdentification.h"
#include "treasury/sepa/AmendmentInformationDetailsCommon.h"

class TAmendmentInformationDetails26 : public TAmendmentInformationDetailsCommon {
public:
    TAccountIdentification& OrgnlDbtrAcct() { return orgnlDbtrAcct_; }
    const TAccountIdentification& OrgnlDbtrAcct() const { return orgnlDbtrAcct_; }
    const QString& OrgnlDbtrAgtFinInstIdOthrId() const { return orgnlDbtrAgtFinInstIdOthrId_; }
    void setOrgnlDbtrAgtFinInstIdOthrId(const QString& value) { orgnlDbtrAgtFinInstIdOthrId_ = value; }

    QStringList& Validate(const QString& schema, const QString& PmtTpInfSeqTp,
                          QStringList& appendTo) const override;
    void SaveToStream(SepaLineWriter& stream, const QString& schema) const override;

private:
    TAccountIdentification orgnlDbtrAcct_;
    QString orgnlDbtrAgtFinInstIdOthrId_;
};
