#pragma once
// The mandate a direct debit is collected under, with its amendment details.
#include <QDate>
#include <QString>
#include <QStringList>

#include "treasury/sepa/AmendmentInformationDetails26.h"
#include "treasury/sepa/AmendmentInformationDetails30.h"
#include "treasury/sepa/SEPACommon.h"

class SepaLineWriter;

class TMandateRelatedInformation {
public:
    const QString& MndtId() const { return mndtId_; }
    void setMndtId(const QString& value) { mndtId_ = value; }
    const QDate& DtOfSgntr() const { return dtOfSgntr_; }
    void setDtOfSgntr(const QDate& value) { dtOfSgntr_ = value; }
    bool AmdmntInd() const { return amdmntInd_; }
    void setAmdmntInd(bool value) { amdmntInd_ = value; }

    TAmendmentInformationDetails26& AmdmntInfDtls26() { return amdmntInfDtls26_; }
    const TAmendmentInformationDetails26& AmdmntInfDtls26() const { return amdmntInfDtls26_; }
    TAmendmentInformationDetails30& AmdmntInfDtls30() { return amdmntInfDtls30_; }
    const TAmendmentInformationDetails30& AmdmntInfDtls30() const { return amdmntInfDtls30_; }
    // The form `schema` uses: 26 for pain.008.002.02 and pain.008.003.02, 30 otherwise.
    const IAmendmentInformationDetails& AmdmntInfDtls(const QString& schema) const;

    QStringList& Validate(const QString& schema, const QString& PmtTpInfSeqTp, QStringList& appendTo) const;
    QStringList Validate(const QString& schema, const QString& PmtTpInfSeqTp) const;
    // The same, inside a validation run (its day and the block's sequence type).
    void validateIn(const SepaValidation& run, QStringList& appendTo) const;
    // <MndtRltdInf> ... </MndtRltdInf>
    void SaveToStream(SepaLineWriter& stream, const QString& schema) const;

private:
    QString mndtId_;
    QDate dtOfSgntr_;
    bool amdmntInd_ = false;
    TAmendmentInformationDetails26 amdmntInfDtls26_;
    TAmendmentInformationDetails30 amdmntInfDtls30_;
};
