#pragma once
// What both kinds of payment-information block share: id, method, service
// level, requested date, the company's party (name, account, bank), charge
// bearer, and the one validation and writing of a block, with hooks for the
// parts only one kind has.
#include <QDate>
#include <QString>
#include <QStringList>

#include "base/Currency.h"
#include "treasury/sepa/AccountIdentification.h"
#include "treasury/sepa/FinancialInstitution.h"
#include "treasury/sepa/SEPACommon.h"

class SepaLineWriter;

// The tags and texts that tell one kind of block from the other.
struct SepaBlockKind {
    const char* method;          // "DD", "TRF"
    const char* dateOpen;        // "<ReqdColltnDt>"
    const char* dateClose;
    const char* partyOpen;       // "<Cdtr><Nm>"
    const char* partyClose;
    const char* accountOpen;     // "<CdtrAcct>"
    const char* accountClose;
    const char* agentOpen;       // "<CdtrAgt>"
    const char* agentClose;
    QString partyLabel;          // "CdtrNm", in warnings
    QString dateWarning;         // "Fecha de cobro solicitada (ReqdColltnDt) \"%1\" demasiado antigua."
    QString foreignAccount;      // "La cuenta del acreedor debe ser del mismo país."
};

class SepaPaymentBlockBase {
public:
    virtual ~SepaPaymentBlockBase() = default;
    SepaPaymentBlockBase(const SepaPaymentBlockBase&) = delete;
    SepaPaymentBlockBase& operator=(const SepaPaymentBlockBase&) = delete;

    const QString& PmtInfId() const { return pmtInfId_; }
    void setPmtInfId(const QString& value) { pmtInfId_ = value; }
    const QString& PmtMtd() const { return pmtMtd_; }
    void setPmtMtd(const QString& value) { pmtMtd_ = value; }
    const QString& PmtTpInfSvcLvlCd() const { return pmtTpInfSvcLvlCd_; }
    void setPmtTpInfSvcLvlCd(const QString& value) { pmtTpInfSvcLvlCd_ = value; }
    const QString& ChrgBr() const { return chrgBr_; }
    void setChrgBr(const QString& value) { chrgBr_ = value; }

    virtual int NbOfTxs() const = 0;
    virtual Currency CtrlSum() const = 0;

    // Never throws; one Spanish warning per problem, appended to `appendTo`.
    QStringList& Validate(const QString& schema, QStringList& appendTo) const;
    QStringList Validate(const QString& schema) const;
    // The whole <PmtInf> element with its transactions.
    void SaveToStream(SepaLineWriter& stream, const QString& schema) const;

    // The same, inside a validation run of the document.
    void validateIn(const SepaValidation& run, QStringList& appendTo) const;

protected:
    explicit SepaPaymentBlockBase(const SepaBlockKind& kind);

    // The company's side of every payment: creditor of a direct debit, debtor
    // of a credit transfer.
    const QString& partyName() const { return partyName_; }
    void setPartyName(const QString& value) { partyName_ = SepaText(value); }
    QDate requestedDate_;
    TAccountIdentification partyAccount_;
    TFinancialInstitution partyAgent_;

    // Hooks, in the order they run.
    virtual void validateRequired(QStringList&) const {}
    virtual void validatePaymentType(const SepaValidation&, QStringList&) const {}
    // The earliest requested date accepted.
    virtual QDate earliestDate(const SepaValidation& run) const = 0;
    virtual void validateBeforeChargeBearer(QStringList&) const {}
    virtual void validateAfterParty(QStringList&) const {}
    // The sequence type handed to the transactions (direct debits).
    virtual QString sequenceType() const { return {}; }
    virtual void validateTransactions(const SepaValidation& run, QStringList& appendTo) const = 0;

    virtual void writeBeforeServiceLevel(SepaLineWriter&) const {}
    virtual void writeAfterServiceLevel(SepaLineWriter&) const {}
    virtual void writeAfterChargeBearer(SepaLineWriter&) const {}
    virtual void saveTransactions(SepaLineWriter& stream, const QString& schema) const = 0;

private:
    const SepaBlockKind& kind_;
    QString pmtInfId_;
    QString pmtMtd_;
    QString pmtTpInfSvcLvlCd_ = QStringLiteral("SEPA");
    QString chrgBr_ = QStringLiteral("SLEV");
    QString partyName_;
};
