// Builds, validates and writes a direct-debit file of 100,000 collections
// (default; first argument overrides) and prints payments per second per stage.
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "treasury/sepa/SEPADirectDebit.h"

namespace {

using Clock = std::chrono::steady_clock;

double seconds(Clock::time_point from) { return std::chrono::duration<double>(Clock::now() - from).count(); }

QString iban(qint64 n)
{
    const QString bban = QStringLiteral("2100%1").arg(n, 16, 10, QLatin1Char('0'));
    int r = 0;
    for (QChar c : bban + QStringLiteral("142800"))
        r = (r * 10 + (c.unicode() - u'0')) % 97;
    return QStringLiteral("ES%1").arg(98 - r, 2, 10, QLatin1Char('0')) + bban;
}

std::unique_ptr<TDirectDebitInitiation> build(int payments)
{
    auto doc = std::make_unique<TDirectDebitInitiation>();
    doc->setGrpHdrInitgPtyName(QStringLiteral("Transportes Logroño & Peña SL"));
    doc->setGrpHdrInitgPtyId(QStringLiteral("ES97000B12345678"));
    auto* block = doc->AppendPmtInfEntry(std::make_unique<TDirectDebitPaymentInformation>());
    block->setPmtTpInfLclInstrmCd(QStringLiteral("CORE"));
    block->setPmtTpInfSeqTp(QStringLiteral("RCUR"));
    block->setReqdColltnDt(FirstCollectionDay(QStringLiteral("CORE"), QStringLiteral("RCUR"), doc->Schema(), QDate()));
    block->setCdtrNm(QStringLiteral("Transportes Logroño & Peña SL"));
    block->CdtrAcct().setIBAN(QStringLiteral("ES9121000418450200051332"));
    block->CdtrAgt().setBIC(QStringLiteral("CAIXESBBXXX"));
    block->setCdtrSchmeIdIdPrvtIdOthrId(QStringLiteral("ES97000B12345678"));
    for (int i = 0; i < payments; ++i) {
        auto* tx = block->AppendDrctDbtTxInfEntry(std::make_unique<TDirectDebitTransactionInformation>());
        tx->setPmtIdEndToEndId(QStringLiteral("FRA-2024-%1").arg(i + 1));
        tx->setInstdAmt(Currency::fromRaw(10000 + qint64(i % 5000) * 1700));
        tx->DrctDbtTxMndtRltdInf().setMndtId(QStringLiteral("CLI%1").arg(i % 20000));
        tx->DrctDbtTxMndtRltdInf().setDtOfSgntr(QDate(2020, 1, 1).addDays(i % 1000));
        tx->DbtrAgt().setBIC(QStringLiteral("BSCHESMMXXX"));
        tx->DbtrAcct().setIBAN(iban(i));
        // Every tenth debtor needs cleaning, as real customer names do.
        tx->setDbtrNm(i % 10 == 0 ? QStringLiteral("Cañizares & Muñoz, S.L. n.º %1").arg(i)
                                  : QStringLiteral("Cliente de prueba %1 SL").arg(i));
        tx->setRmtInfUstrd(QStringLiteral("Factura A-2024-%1 de %2").arg(i + 1).arg(QStringLiteral("15/03/2024")));
    }
    return doc;
}

} // namespace

int main(int argc, char** argv)
{
    const int payments = argc > 1 ? std::max(1, std::atoi(argv[1])) : 100000;
    QTemporaryDir dir;
    if (!dir.isValid()) {
        std::fprintf(stderr, "no temporary folder\n");
        return 1;
    }
    const QString file = dir.filePath(QStringLiteral("adeudos.xml"));

    double best[4] = {1e30, 1e30, 1e30, 1e30};
    qint64 bytes = 0;
    int warnings = 0;
    for (int round = 0; round < 3; ++round) {
        auto t = Clock::now();
        auto doc = build(payments);
        best[0] = std::min(best[0], seconds(t));

        t = Clock::now();
        warnings = int(doc->Validate().size());
        best[1] = std::min(best[1], seconds(t));

        t = Clock::now();
        const QByteArray xml = doc->SaveToBytes();
        best[2] = std::min(best[2], seconds(t));
        bytes = xml.size();

        t = Clock::now();
        doc->SaveToDisk(file);
        best[3] = std::min(best[3], seconds(t));
    }
    const char* stages[] = {"build tree", "validate", "write (memory)", "save to disk"};
    std::printf("pain.008.001.02, %d payments, %.1f MB, %d warnings (best of 3)\n", payments, bytes / 1e6, warnings);
    for (int i = 0; i < 4; ++i)
        std::printf("  %-15s %8.3f s  %12.0f payments/second\n", stages[i], best[i], payments / best[i]);
    return QFileInfo(file).size() == bytes ? 0 : 1;
}
