/*
 * Holds the group header shared by the SEPA initiation documents and drives their validation and
 * writing. Validation collects warnings and carries on past each one, while saving checks nothing
 * itself, so callers who want the warnings run Validate first. Both resolve the schema once and
 * pass it to the derived class's block hooks.
 */
#include "treasury/sepa/SepaInitiationBase.h"

#include "treasury/sepa/SEPACommon.h"
#include "treasury/sepa/SepaLineWriter.h"
#include "base/Reloj.h"

// The id has 32 hexadecimal digits, within the 35 characters Validate allows. Id and time are set
// once here, so repeated saves carry the same values unless a setter changes them.
SepaInitiationBase::SepaInitiationBase(SepaDocumentKind kind)
    : kind_(std::move(kind))
    , grpHdrMsgId_(NewSepaId())
    , grpHdrCreDtTm_(reloj::ahora())
{
}

QString SepaInitiationBase::Schema() const
{
    return schema_.isEmpty() ? kind_.defaultSchema : schema_;
}

void SepaInitiationBase::setGrpHdrInitgPtyName(const QString& value) { grpHdrInitgPtyName_ = SepaText(value); }
void SepaInitiationBase::setGrpHdrInitgPtyId(const QString& value) { grpHdrInitgPtyId_ = SepaText(value); }

QStringList& SepaInitiationBase::Validate(QStringList& appendTo) const
{
    // SepaValidation keeps a reference to this string, so it must live until validateBlocks
    // returns.
    const QString schema = Schema();
    if (!kind_.schemas.contains(schema))
        appendTo.append(QStringLiteral("El esquema ISO \"%1\" es desconocido o no válido para este tipo de fichero XML.")
                            .arg(schema));
    if (grpHdrMsgId_.isEmpty())
        appendTo.append(QStringLiteral("GrpHdrMsgId requerido."));
    if (grpHdrInitgPtyName_.isEmpty())
        appendTo.append(QStringLiteral("GrpHdrInitgPtyName requerido."));
    if (kind_.initgPtyIdRequired && grpHdrInitgPtyId_.isEmpty())
        appendTo.append(QStringLiteral("GrpHdrInitgPtyID requerido."));
    CheckSepaText(appendTo, QStringLiteral("GrpHdrMsgId"), grpHdrMsgId_, 35);
    CheckSepaText(appendTo, QStringLiteral("GrpHdrInitgPtyName"), grpHdrInitgPtyName_, 70);
    // Every element checks dates against the same day, read once.
    validateBlocks(SepaValidation{schema, reloj::hoy(), {}}, appendTo);
    // Counts transactions, not blocks: a document holding only empty blocks gets this warning too.
    if (GrpHdrNbOfTxs() == 0)
        appendTo.append(QStringLiteral("No se ha informado de transacciones."));
    validateAcrossBlocks(appendTo);
    return appendTo;
}

QStringList SepaInitiationBase::Validate() const
{
    QStringList list;
    Validate(list);
    return list;
}

void SepaInitiationBase::SaveToStream(SepaLineWriter& stream) const
{
    const QString schema = Schema();
    WriteSepaDocumentStart(stream, schema, kind_.root);
    stream.WriteLine("<GrpHdr>");
    stream.WriteLine("<MsgId>", SepaXml(grpHdrMsgId_), "</MsgId>");
    stream.WriteLine("<CreDtTm>", FormatSepaDateTime(grpHdrCreDtTm_), "</CreDtTm>");
    stream.WriteLine("<NbOfTxs>", QString::number(GrpHdrNbOfTxs()), "</NbOfTxs>");
    stream.WriteLine("<CtrlSum>", FormatSepaAmount(GrpHdrCtrlSum(), 2), "</CtrlSum>");
    stream.WriteLine("<InitgPty>");
    // The setter cleans the name without cutting it, so a 75-character name draws a warning in
    // Validate and is written here as its first 70 characters.
    stream.WriteLine("<Nm>", SepaXml(grpHdrInitgPtyName_, 70), "</Nm>");
    if (!grpHdrInitgPtyId_.isEmpty())
        stream.WriteLine("<Id><OrgId><Othr><Id>", SepaXml(grpHdrInitgPtyId_), "</Id></Othr></OrgId></Id>");
    stream.WriteLine("</InitgPty>");
    stream.WriteLine("</GrpHdr>");
    saveBlocks(stream, schema);
    WriteSepaDocumentEnd(stream, kind_.root);
}

QByteArray SepaInitiationBase::SaveToBytes() const
{
    // The size is only a reservation; a longer file makes the buffer grow.
    SepaLineWriter stream(4096 + qsizetype(GrpHdrNbOfTxs()) * kind_.bytesPerTransaction);
    SaveToStream(stream);
    return stream.take();
}

void SepaInitiationBase::SaveToDisk(const QString& FileName) const
{
    SaveSepaFile(SaveToBytes(), FileName);
}
