#pragma once
// Fields and lines both amendment forms share: original mandate id and the
// original creditor scheme (name and identifier).
#include "treasury/sepa/IAmendmentInformationDetails.h"

class TAmendmentInformationDetailsCommon : public IAmendmentInformationDetails {
public:
    const QString& OrgnlMndtId() const { return orgnlMndtId_; }
    void setOrgnlMndtId(const QString& value) { orgnlMndtId_ = value; }
    const QString& OrgnlCdtrSchmeIdNm() const { return orgnlCdtrSchmeIdNm_; }
    void setOrgnlCdtrSchmeIdNm(const QString& value) { orgnlCdtrSchmeIdNm_ = value; }
    const QString& OrgnlCdtrSchmeIdIdPrvtIdOthrId() const { return orgnlCdtrSchmeIdIdPrvtIdOthrId_; }
    void setOrgnlCdtrSchmeIdIdPrvtIdOthrId(const QString& value); // stored normalised

protected:
    bool commonFieldsEmpty() const;
    // Warnings of the shared fields (text rules and creditor identifier).
    void validateCommonFields(QStringList& appendTo) const;
    // "<AmdmntInfDtls>" and the shared elements.
    void writeCommonStart(SepaLineWriter& stream) const;

private:
    QString orgnlMndtId_;
    QString orgnlCdtrSchmeIdNm_;
    QString orgnlCdtrSchmeIdIdPrvtIdOthrId_;
};
