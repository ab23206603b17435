#pragma once
// Mandate amendment details of a direct debit; the schema decides the form.
#include <QString>
#include <QStringList>

class SepaLineWriter;

class IAmendmentInformationDetails {
public:
    virtual ~IAmendmentInformationDetails() = default;
    virtual QStringList& Validate(const QString& schema, const QString& PmtTpInfSeqTp,
                                  QStringList& appendTo) const = 0;
    virtual void SaveToStream(SepaLineWriter& stream, const QString& schema) const = 0;
};
