#pragma once
// Amendment details of the pain.008.001.02 file: the original debtor account
// as a plain identifier ("SMNDA" for same mandate, new debtor bank).
#include "treasury/sepa/AmendmentInformationDetailsCommon.h"

class TAmendmentInformationDetails30 : public TAmendmentInformationDetailsCommon {
public:
    const QString& OrgnlDbtrAcct() const { return orgnlDbtrAcct_; }
    void setOrgnlDbtrAcct(const QString& value) { orgnlDbtrAcct_ = value; }

    QStringList& Validate(const QString& schema, const QString& PmtTpInfSeqTp,
                          QStringList& appendTo) const override;
    void SaveToStream(SepaLineWriter& stream, const QString& schema) const override;

private:
    QString orgnlDbtrAcct_;
};
