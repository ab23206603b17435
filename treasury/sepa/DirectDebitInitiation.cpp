#include "treasury/sepa/DirectDebitInitiation.h"

#include "treasury/sepa/SEPACommon.h"
#include "treasury/sepa/SepaLineWriter.h"

namespace {
const QString kRoot = QStringLiteral("CstmrDrctDbtInitn");
}

TDirectDebitInitiation::TDirectDebitInitiation()
    : grpHdrMsgId_(NewSepaId())
    , grpHdrCreDtTm_(QDateTime::currentDateTime())
{
}

QString TDirectDebitInitiation::Schema() const
{
    return schema_.isEmpty() ? sepa::kPain008_001_02 : schema_;
}

void TDirectDebitInitiation::setGrpHdrInitgPtyName(const QString& value) { grpHdrInitgPtyName_ = SepaText(value); }
void TDirectDebitInitiation::setGrpHdrInitgPtyId(const QString& value) { grpHdrInitgPtyId_ = SepaText(value); }

TDirectDebitPaymentInformation* TDirectDebitInitiation::AppendPmtInfEntry(
    std::unique_ptr<TDirectDebitPaymentInformation> instruction)
{
    blocks_.push_back(std::move(instruction));
    return blocks_.back().get();
}

int TDirectDebitInitiation::GrpHdrNbOfTxs() const
{
    int n = 0;
    for (const auto& b : blocks_)
        n += b->NbOfTxs();
    return n;
}

Currency TDirectDebitInitiation::GrpHdrCtrlSum() const
{
    Currency sum;
    for (const auto& b : blocks_)
        sum += b->CtrlSum();
    return sum;
}

QStringList& TDirectDebitInitiation::Validate(QStringList& appendTo) const
{
    const QString schema = Schema();
    if (schema != sepa::kPain008_001_02 && schema != sepa::kPain008_002_02 && schema != sepa::kPain008_003_02)
        appendTo.append(QStringLiteral("El esquema ISO \"%1\" es desconocido o no válido para este tipo de fichero XML.")
                            .arg(schema));
    if (grpHdrMsgId_.isEmpty())
        appendTo.append(QStringLiteral("GrpHdrMsgId requerido."));
    if (grpHdrInitgPtyName_.isEmpty())
        appendTo.append(QStringLiteral("GrpHdrInitgPtyName requerido."));
    if (grpHdrInitgPtyId_.isEmpty())
        appendTo.append(QStringLiteral("GrpHdrInitgPtyID requerido."));
    if (!SepaTextIsValid(grpHdrMsgId_, 35))
        appendTo.append(QStringLiteral("GrpHdrMsgId \"%1\" no válido.").arg(grpHdrMsgId_));
    if (!SepaTextIsValid(grpHdrInitgPtyName_, 70))
        appendTo.append(QStringLiteral("GrpHdrInitgPtyName \"%1\" no válido.").arg(grpHdrInitgPtyName_));
    for (const auto& b : blocks_)
        b->Validate(schema, appendTo);
    if (GrpHdrNbOfTxs() == 0)
        appendTo.append(QStringLiteral("No se ha informado de transacciones."));
    for (const auto& b : blocks_) {
        if (b->PmtTpInfLclInstrmCd() != blocks_.front()->PmtTpInfLclInstrmCd()) {
            appendTo.append(QStringLiteral("Cada fichero debe contener intrucciones de pago con un único "
                                           "PmtTpInfLclInstrmCd."));
            break;
        }
    }
    return appendTo;
}

QStringList TDirectDebitInitiation::Validate() const
{
    QStringList list;
    Validate(list);
    return list;
}

void TDirectDebitInitiation::SaveToStream(SepaLineWriter& stream) const
{
    const QString schema = Schema();
    WriteSepaDocumentStart(stream, schema, kRoot);
    WriteSepaGroupHeader(stream, grpHdrMsgId_, grpHdrCreDtTm_, GrpHdrNbOfTxs(), GrpHdrCtrlSum(),
                         grpHdrInitgPtyName_, grpHdrInitgPtyId_);
    for (const auto& b : blocks_)
        if (b->DrctDbtTxInfCount() > 0)
            b->SaveToStream(stream, schema);
    WriteSepaDocumentEnd(stream, kRoot);
}

QByteArray TDirectDebitInitiation::SaveToBytes() const
{
    // About 0.6 KB per transaction.
    SepaLineWriter stream(4096 + qsizetype(GrpHdrNbOfTxs()) * 640);
    SaveToStream(stream);
    return stream.take();
}

void TDirectDebitInitiation::SaveToDisk(const QString& FileName) const
{
    SaveSepaFile(SaveToBytes(), FileName);
}
