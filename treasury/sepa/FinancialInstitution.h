#pragma once
// A bank in a SEPA file: its BIC, or OthrID "NOTPROVIDED" when only the IBAN is known.
#include <QString>
#include <QStringList>

class SepaLineWriter;

class TFinancialInstitution {
public:
    const QString& BIC() const { return bic_; }
    void setBIC(const QString& value); // stored normalised
    const QString& OthrID() const { return othrId_; }
    void setOthrID(const QString& value) { othrId_ = value; }

    QStringList& Validate(const QString& schema, QStringList& appendTo) const;
    QStringList Validate(const QString& schema) const;
    // One line: <FinInstnId>...</FinInstnId>; the agent element is the caller's.
    void SaveToStream(SepaLineWriter& stream, const QString& schema) const;

private:
    QString bic_;
    QString othrId_;
};
