#include "treasury/sepa/CreditTransferInitiation.h"

#include "treasury/sepa/SEPACommon.h"
#include "treasury/sepa/SepaLineWriter.h"

namespace {
const QString kRoot = QStringLiteral("CstmrCdtTrfInitn");
}

TCreditTransferInitiation::TCreditTransferInitiation()
    : grpHdrMsgId_(NewSepaId())
    , grpHdrCreDtTm_(QDateTime::currentDateTime())
{
}

QString TCreditTransferInitiation::Schema() const
{
    return schema_.isEmpty() ? sepa::kPain001_001_03 : schema_;
}

void TCreditTransferInitiation::setGrpHdrInitgPtyName(const QString& value) { grpHdrInitgPtyName_ = SepaText(value); }
void TCreditTransferInitiation::setGrpHdrInitgPtyId(const QString& value) { grpHdrInitgPtyId_ = SepaText(value); }

TCreditTransferPaymentInformation* TCreditTransferInitiation::AppendPmtInfEntry(
    std::unique_ptr<TCreditTransferPaymentInformation> instruction)
{
    blocks_.push_back(std::move(instruction));
    return blocks_.back().get();
}

int TCreditTransferInitiation::GrpHdrNbOfTxs() const
{
    int n = 0;
    for (const auto& b : blocks_)
        n += b->NbOfTxs();
    return n;
}

Currency TCreditTransferInitiation::GrpHdrCtrlSum() const
{
    Currency sum;
    for (const auto& b : blocks_)
        sum += b->CtrlSum();
    return sum;
}

QStringList& TCreditTransferInitiation::Validate(QStringList& appendTo) const
{
    const QString schema = Schema();
    if (schema != sepa::kPain001_001_03 && schema != sepa::kPain001_002_03 && schema != sepa::kPain001_003_03)
        appendTo.append(QStringLiteral("El esquema ISO \"%1\" es desconocido o no válido para este tipo de fichero XML.")
                            .arg(schema));
    if (grpHdrMsgId_.isEmpty())
        appendTo.append(QStringLiteral("GrpHdrMsgId requerido."));
    if (grpHdrInitgPtyName_.isEmpty())
        appendTo.append(QStringLiteral("GrpHdrInitgPtyName requerido."));
    if (!SepaTextIsValid(grpHdrMsgId_, 35))
        appendTo.append(QStringLiteral("GrpHdrMsgId \"%1\" no válido.").arg(grpHdrMsgId_));
    if (!SepaTextIsValid(grpHdrInitgPtyName_, 70))
        appendTo.append(QStringLiteral("GrpHdrInitgPtyName \"%1\" no válido.").arg(grpHdrInitgPtyName_));
    for (const auto& b : blocks_)
        b->Validate(schema, appendTo);
    if (GrpHdrNbOfTxs() == 0)
        appendTo.append(QStringLiteral("No se ha informado de transacciones."));
    return appendTo;
}

QStringList TCreditTransferInitiation::Validate() const
{
    QStringList list;
    Validate(list);
    return list;
}

void TCreditTransferInitiation::SaveToStream(SepaLineWriter& stream) const
{
    const QString schema = Schema();
    WriteSepaDocumentStart(stream, schema, kRoot);
    WriteSepaGroupHeader(stream, grpHdrMsgId_, grpHdrCreDtTm_, GrpHdrNbOfTxs(), GrpHdrCtrlSum(),
                         grpHdrInitgPtyName_, grpHdrInitgPtyId_);
    for (const auto& b : blocks_)
        if (b->CdtTrfTxInfCount() > 0)
            b->SaveToStream(stream, schema);
    WriteSepaDocumentEnd(stream, kRoot);
}

QByteArray TCreditTransferInitiation::SaveToBytes() const
{
    // About 0.4 KB per transaction.
    SepaLineWriter stream(4096 + qsizetype(GrpHdrNbOfTxs()) * 420);
    SaveToStream(stream);
    return stream.take();
}

void TCreditTransferInitiation::SaveToDisk(const QString& FileName) const
{
    SaveSepaFile(SaveToBytes(), FileName);
}
