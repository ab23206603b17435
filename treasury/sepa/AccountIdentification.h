#pragma once
// An account in a SEPA file, identified by its IBAN.
#include <QString>
#include <QStringList>

class SepaLineWriter;

class TAccountIdentification {
public:
    const QString& IBAN() const { return iban_; }
    void setIBAN(const QString& value); // stored normalised

    QStringList& Validate(const QString& schema, QStringList& appendTo) const;
    QStringList Validate(const QString& schema) const;
    // One line: <Id><IBAN>...</IBAN></Id>; the account element is the caller's.
    void SaveToStream(SepaLineWriter& stream, const QString& schema) const;

private:
    QString iban_;
};
