#pragma once
// What both SEPA initiation documents share: schema, group header, the frame
// of the file, header validation and the whole-or-nothing save.
#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include "base/Currency.h"

class SepaLineWriter;
struct SepaValidation;

// How one kind of document differs from the other.
struct SepaDocumentKind {
    QString root;              // root element, e.g. "CstmrDrctDbtInitn"
    QString defaultSchema;     // used when Schema is empty
    QStringList schemas;       // the versions this document may be written in
    bool initgPtyIdRequired;   // warn when the initiating party has no id
    int bytesPerTransaction;   // to size the in-memory file
};

class SepaInitiationBase {
public:
    virtual ~SepaInitiationBase() = default;
    SepaInitiationBase(const SepaInitiationBase&) = delete;
    SepaInitiationBase& operator=(const SepaInitiationBase&) = delete;

    // Empty means the document's default; reading returns the effective name.
    QString Schema() const;
    void setSchema(const QString& value) { schema_ = value; }

    const QString& GrpHdrMsgId() const { return grpHdrMsgId_; }
    void setGrpHdrMsgId(const QString& value) { grpHdrMsgId_ = value; }
    const QDateTime& GrpHdrCreDtTm() const { return grpHdrCreDtTm_; }
    void setGrpHdrCreDtTm(const QDateTime& value) { grpHdrCreDtTm_ = value; }
    const QString& GrpHdrInitgPtyName() const { return grpHdrInitgPtyName_; }
    void setGrpHdrInitgPtyName(const QString& value); // stored cleaned
    const QString& GrpHdrInitgPtyId() const { return grpHdrInitgPtyId_; }
    void setGrpHdrInitgPtyId(const QString& value); // stored cleaned

    virtual int GrpHdrNbOfTxs() const = 0;
    virtual Currency GrpHdrCtrlSum() const = 0;

    // Never throws; one Spanish warning per problem, appended to `appendTo`.
    QStringList& Validate(QStringList& appendTo) const;
    QStringList Validate() const;
    void SaveToStream(SepaLineWriter& stream) const;
    // The whole file in memory.
    QByteArray SaveToBytes() const;
    // Writes the file whole or not at all; throws EVelmora (Spanish message).
    void SaveToDisk(const QString& FileName) const;

protected:
    explicit SepaInitiationBase(SepaDocumentKind kind);

    virtual void validateBlocks(const SepaValidation& run, QStringList& appendTo) const = 0;
    // Rules across blocks, reported after all the others.
    virtual void validateAcrossBlocks(QStringList&) const {}
    // Every block with at least one transaction.
    virtual void saveBlocks(SepaLineWriter& stream, const QString& schema) const = 0;

private:
    SepaDocumentKind kind_;
    QString schema_;
    QString grpHdrMsgId_;
    QDateTime grpHdrCreDtTm_;
    QString grpHdrInitgPtyName_;
    QString grpHdrInitgPtyId_;
};
