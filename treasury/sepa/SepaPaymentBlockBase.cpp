/*
 * Validates and writes one payment block as a fixed skeleton, calling virtual hooks where the
 * kinds of block differ and taking tags and warning texts from the kind description. Validate
 * wraps the schema and today's date in a run and goes through validateIn, the same path a document
 * uses for its blocks. Saving does not validate; it writes what the block holds.
 */
#include "treasury/sepa/SepaPaymentBlockBase.h"

#include "treasury/sepa/SepaLineWriter.h"
#include "base/Reloj.h"

// Only a reference to the kind is kept, so that object must outlive the block.
SepaPaymentBlockBase::SepaPaymentBlockBase(const SepaBlockKind& kind)
    : kind_(kind)
    , pmtInfId_(NewSepaId())
    , pmtMtd_(QString::fromLatin1(kind.method))
{
}

QStringList& SepaPaymentBlockBase::Validate(const QString& schema, QStringList& appendTo) const
{
    validateIn(SepaValidation{schema, reloj::hoy(), {}}, appendTo);
    return appendTo;
}

QStringList SepaPaymentBlockBase::Validate(const QString& schema) const
{
    QStringList list;
    Validate(schema, list);
    return list;
}

void SepaPaymentBlockBase::validateIn(const SepaValidation& run, QStringList& appendTo) const
{
    if (pmtInfId_.isEmpty())
        appendTo.append(QStringLiteral("PmtInfId requerido."));
    if (partyName_.isEmpty())
        appendTo.append(kind_.partyLabel + QStringLiteral(" requerido."));
    validateRequired(appendTo);
    CheckSepaText(appendTo, QStringLiteral("PmtInfId"), pmtInfId_, 35);
    validatePaymentType(run, appendTo);
    // Validity is tested first, so earliestDate is not consulted for a null date. The earliest day
    // itself passes: with a limit of 6 May, 5 May draws the warning and 6 May does not.
    if (!requestedDate_.isValid() || requestedDate_ < earliestDate(run))
        appendTo.append(kind_.dateWarning.arg(FormatSepaWarningDate(requestedDate_)));
    CheckSepaCode(appendTo, QStringLiteral("PmtTpInfSvcLvlCd"), pmtTpInfSvcLvlCd_, {u"SEPA"}, QStringLiteral("SEPA"));
    validateBeforeChargeBearer(appendTo);
    CheckSepaCode(appendTo, QStringLiteral("ChrgBr"), chrgBr_, {u"SLEV"}, QStringLiteral("SLEV"));
    CheckSepaText(appendTo, kind_.partyLabel, partyName_, 70);
    validateAfterParty(appendTo);
    partyAccount_.Validate(run.schema, appendTo);
    partyAgent_.Validate(run.schema, appendTo);
    // The incoming run's sequence type is replaced by this block's own, so transactions are
    // checked against the block they belong to; schema and day pass through unchanged.
    validateTransactions(SepaValidation{run.schema, run.today, sequenceType()}, appendTo);
    if (!IsSpanishIban(partyAccount_.IBAN()))
        appendTo.append(kind_.foreignAccount);
}

void SepaPaymentBlockBase::SaveToStream(SepaLineWriter& stream, const QString& schema) const
{
    stream.WriteLine("<PmtInf>");
    stream.WriteLine("<PmtInfId>", SepaXml(pmtInfId_), "</PmtInfId>");
    stream.WriteLine("<PmtMtd>", SepaXml(pmtMtd_), "</PmtMtd>");
    stream.WriteLine("<NbOfTxs>", QString::number(NbOfTxs()), "</NbOfTxs>");
    stream.WriteLine("<CtrlSum>", FormatSepaAmount(CtrlSum(), 2), "</CtrlSum>");
    stream.WriteLine("<PmtTpInf>");
    // The hooks sit at fixed points because the pain schemas prescribe the order of elements.
    writeBeforeServiceLevel(stream);
    stream.WriteLine("<SvcLvl><Cd>", SepaXml(pmtTpInfSvcLvlCd_), "</Cd></SvcLvl>");
    writeAfterServiceLevel(stream);
    stream.WriteLine("</PmtTpInf>");
    stream.WriteLine(kind_.dateOpen, FormatSepaDate(requestedDate_), kind_.dateClose);
    stream.WriteLine(kind_.partyOpen, SepaXml(partyName_, 70), kind_.partyClose);
    stream.WriteLine(kind_.accountOpen);
    partyAccount_.SaveToStream(stream, schema);
    stream.WriteLine(kind_.accountClose);
    stream.WriteLine(kind_.agentOpen);
    partyAgent_.SaveToStream(stream, schema);
    stream.WriteLine(kind_.agentClose);
    stream.WriteLine("<ChrgBr>", SepaXml(chrgBr_), "</ChrgBr>");
    writeAfterChargeBearer(stream);
    saveTransactions(stream, schema);
    stream.WriteLine("</PmtInf>");
}
