// Builds, validates and writes a direct-debit (pain.008) and a credit-transfer
// (pain.001) file of the same payments, and prints the time of each stage and
// what validating costs on top of writing.
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

#include "bench/BenchArgs.h"
#include "treasury/sepa/SEPACreditTransfer.h"
#include "treasury/sepa/SEPADirectDebit.h"
#include "base/Reloj.h"

namespace {

const char* const kUsage =
    "usage: velmora-sepa-bench [PAYMENTS] [--input FILE]\n"
    "\n"
    "Builds, validates and writes a direct-debit file (pain.008.001.02) and a\n"
    "credit-transfer file (pain.001.001.03) of the same payments, best of five\n"
    "rounds, and prints seconds and payments per second of each stage, then the\n"
    "time of writing the file with and without validating it first and their ratio.\n"
    "\n"
    "  PAYMENTS      number of generated payments, 1 to 10000000 (default 100000)\n"
    "  --input FILE  payments read from FILE instead, UTF-8, one per line:\n"
    "                name;IBAN;BIC;amount;mandate;signature date;remittance text\n"
    "                (BIC empty: bank not provided; amount as 1234.56; date as\n"
    "                yyyy-mm-dd; lines starting with # are skipped)\n"
    "  -h, --help    this text\n";

using Clock = std::chrono::steady_clock;

// Measured on the steady clock, which does not jump when the system time is adjusted.
double seconds(Clock::time_point from) { return std::chrono::duration<double>(Clock::now() - from).count(); }

// One payment, used for both kinds of file. The order of the fields matters because readPayments()
// fills the struct by position. An empty `bic` means the bank was not provided, and both builders
// then write an identifier in its place.
struct Payment {
    QString name, iban, bic;
    Currency amount;
    QString mandate;
    QDate signedOn;
    QString text;
};

// Makes a Spanish IBAN with correct check digits. The account part is 2100 plus `n` padded to 16
// digits. For the check, the country code goes to the end as numbers (E = 14, S = 28) followed by
// 00, and the check digits are 98 minus the remainder by 97. For n = 0 the remainder is 39, which
// gives ES59 and then the account.
QString iban(qint64 n)
{
    const QString bban = QStringLiteral("2100%1").arg(n, 16, 10, QLatin1Char('0'));
    int r = 0;
    // The 26 digits do not fit a built-in integer, so the remainder is carried digit by digit. It
    // stays below 97, and the intermediate value reaches 969 at most.
    for (QChar c : bban + QStringLiteral("142800"))
        r = (r * 10 + (c.unicode() - u'0')) % 97;
    // The result lies between 2 and 98 and is padded to two digits, so 98 - 93 is written as 05.
    return QStringLiteral("ES%1").arg(98 - r, 2, 10, QLatin1Char('0')) + bban;
}

// Every field derives from the index alone, so two runs with the same count work on identical
// payments and their times can be compared.
std::vector<Payment> generated(int count)
{
    std::vector<Payment> out;
    out.reserve(count);
    for (int i = 0; i < count; ++i) {
        Payment p;
        // Every tenth name needs cleaning, as real customer names do.
        p.name = i % 10 == 0 ? QStringLiteral("Cañizares & Muñoz, S.L. n.º %1").arg(i)
                             : QStringLiteral("Cliente de prueba %1 SL").arg(i);
        p.iban = iban(i);
        p.bic = QStringLiteral("BSCHESMMXXX");
        // Raw amounts climb in steps of 1700 from 10000 to 8508300 and start again every 5000
        // payments.
        p.amount = Currency::fromRaw(10000 + qint64(i % 5000) * 1700);
        // Mandates repeat every 20000 payments and signature dates every 1000. As 1000 divides
        // 20000, payments that share a mandate also share its date: 5 and 20005 both have CLI5,
        // signed on 6 January 2020.
        p.mandate = QStringLiteral("CLI%1").arg(i % 20000);
        p.signedOn = QDate(2020, 1, 1).addDays(i % 1000);
        p.text = QStringLiteral("Factura A-2024-%1 de %2").arg(i + 1).arg(QStringLiteral("15/03/2024"));
        out.push_back(std::move(p));
    }
    return out;
}

// The payments of `fileName`; an empty message when they were read.
QString readPayments(const QString& fileName, std::vector<Payment>& out)
{
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly))
        return QStringLiteral("cannot read %1: %2").arg(fileName, f.errorString());
    int lineNo = 0;
    while (!f.atEnd()) {
        // Counted before blank lines and # lines are skipped, so the number in an error message is
        // the one a text editor shows.
        ++lineNo;
        // Trimming removes the line ending. An empty last field survives, because the semicolon
        // before it stays and the split keeps empty parts.
        const QString line = QString::fromUtf8(f.readLine()).trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        const QStringList v = line.split(QLatin1Char(';'));
        // The count is tested before any index is used, so a line with the wrong number of fields
        // ends in the same message as a bad amount. A semicolon inside the text makes eight
        // fields, and that line is refused.
        const auto amount = v.size() == 7 ? Currency::parse(v[3].trimmed().toStdString()) : std::nullopt;
        const QDate signedOn = v.size() == 7 ? QDate::fromString(v[5].trimmed(), Qt::ISODate) : QDate();
        // The first bad line ends the reading. Payments read before it remain in `out`, so the
        // caller has to look at the message before using them.
        if (!amount || !signedOn.isValid())
            return QStringLiteral("%1, line %2: expected name;IBAN;BIC;amount;mandate;signature date;text")
                .arg(fileName).arg(lineNo);
        // The BIC is trimmed so that a field of blanks counts as empty, which is how both builders
        // recognise a bank that was not provided. Name, IBAN, mandate and text keep their inner
        // blanks.
        out.push_back({v[0], v[1], v[2].trimmed(), *amount, v[4], signedOn, v[6]});
    }
    if (out.empty())
        return QStringLiteral("%1 holds no payments").arg(fileName);
    return {};
}

// Builds the whole direct-debit tree: one payment block with one transaction per payment. Each
// Append call takes over the new entry and returns a pointer to fill it in; the entries belong to
// the document, so those pointers must not be used after it is gone.
std::unique_ptr<TDirectDebitInitiation> directDebit(const std::vector<Payment>& payments)
{
    auto doc = std::make_unique<TDirectDebitInitiation>();
    doc->setGrpHdrInitgPtyName(QStringLiteral("Transportes Logroño & Peña SL"));
    doc->setGrpHdrInitgPtyId(QStringLiteral("ES97000B12345678"));
    auto* block = doc->AppendPmtInfEntry(std::make_unique<TDirectDebitPaymentInformation>());
    block->setPmtTpInfLclInstrmCd(QStringLiteral("CORE"));
    block->setPmtTpInfSeqTp(QStringLiteral("RCUR"));
    // The date is worked out for the same scheme and sequence type as set on the two lines above;
    // change one and the other has to follow.
    block->setReqdColltnDt(FirstCollectionDay(QStringLiteral("CORE"), QStringLiteral("RCUR"), doc->Schema(), QDate()));
    block->setCdtrNm(QStringLiteral("Transportes Logroño & Peña SL"));
    block->CdtrAcct().setIBAN(QStringLiteral("ES9121000418450200051332"));
    block->CdtrAgt().setBIC(QStringLiteral("CAIXESBBXXX"));
    block->setCdtrSchmeIdIdPrvtIdOthrId(QStringLiteral("ES97000B12345678"));
    int n = 0;
    for (const Payment& p : payments) {
        auto* tx = block->AppendDrctDbtTxInfEntry(std::make_unique<TDirectDebitTransactionInformation>());
        // Incremented first, so identifiers run from FRA-2024-1 upwards and stay unique within the
        // file.
        tx->setPmtIdEndToEndId(QStringLiteral("FRA-2024-%1").arg(++n));
        tx->setInstdAmt(p.amount);
        tx->DrctDbtTxMndtRltdInf().setMndtId(p.mandate);
        tx->DrctDbtTxMndtRltdInf().setDtOfSgntr(p.signedOn);
        if (p.bic.isEmpty())
            tx->DbtrAgt().setOthrID(sepa::kNotProvided);
        else
            tx->DbtrAgt().setBIC(p.bic);
        tx->DbtrAcct().setIBAN(p.iban);
        tx->setDbtrNm(p.name);
        tx->setRmtInfUstrd(p.text);
    }
    return doc;
}

// The mirror image of directDebit(): the company is now the debtor and each payment names a
// creditor. Mandate and signature date have no place in a transfer and are left unused.
std::unique_ptr<TCreditTransferInitiation> creditTransfer(const std::vector<Payment>& payments)
{
    auto doc = std::make_unique<TCreditTransferInitiation>();
    doc->setGrpHdrInitgPtyName(QStringLiteral("Transportes Logroño & Peña SL"));
    doc->setGrpHdrInitgPtyId(QStringLiteral("B12345678"));
    auto* block = doc->AppendPmtInfEntry(std::make_unique<TCreditTransferPaymentInformation>());
    // Taken from the program's clock, so this field can differ between runs on different days,
    // unlike the generated payments.
    block->setReqdExctnDt(reloj::hoy());
    block->setDbtrNm(QStringLiteral("Transportes Logroño & Peña SL"));
    block->DbtrAcct().setIBAN(QStringLiteral("ES9121000418450200051332"));
    block->DbtrAgt().setBIC(QStringLiteral("CAIXESBBXXX"));
    int n = 0;
    for (const Payment& p : payments) {
        auto* tx = block->AppendCdtTrfTxInfEntry(std::make_unique<TCreditTransferTransactionInformation>());
        tx->setPmtIdEndToEndId(QStringLiteral("PAGO-%1").arg(++n));
        tx->setInstdAmt(p.amount);
        if (p.bic.isEmpty())
            tx->CdtrAgt().setOthrID(sepa::kNotProvided);
        else
            tx->CdtrAgt().setBIC(p.bic);
        tx->setCdtrNm(p.name);
        tx->CdtrAcct().setIBAN(p.iban);
        tx->setRmtInfUstrd(p.text);
    }
    return doc;
}

// Best of five rounds of every stage of one kind of file; false when the
// file on disk differs from the one built in memory.
template <class Build>
bool run(const char* title, Build build, int payments, const QString& file)
{
    // Indexes both `best` and the `names` table further down, so a new stage has to be added at
    // the same position in each. Stages comes last and serves as the count.
    enum { Tree, Validate, Memory, Disk, Stages };
    double best[Stages];
    // Starts far above any real time, so the first round replaces every entry.
    std::fill(std::begin(best), std::end(best), 1e30);
    qint64 bytes = 0;
    int warnings = 0;
    // Each round builds a new document and passes it through all four stages, so no round starts
    // from a tree an earlier one has used. Keeping the minimum leaves out rounds slowed by other
    // work on the machine.
    for (int round = 0; round < 5; ++round) {
        auto t = Clock::now();
        auto doc = build();
        best[Tree] = std::min(best[Tree], seconds(t));

        t = Clock::now();
        warnings = int(doc->Validate().size());
        best[Validate] = std::min(best[Validate], seconds(t));

        t = Clock::now();
        bytes = doc->SaveToBytes().size();
        best[Memory] = std::min(best[Memory], seconds(t));

        t = Clock::now();
        // Every round writes the same path, so the file checked at the end is the one from the
        // last round.
        doc->SaveToDisk(file);
        best[Disk] = std::min(best[Disk], seconds(t));
    }
    std::printf("%s, %d payments, %.1f MB, %d warnings (best of 5)\n", title, payments, bytes / 1e6, warnings);
    const char* names[] = {"build tree", "validate", "write (memory)", "save to disk"};
    for (int i = 0; i < Stages; ++i)
        std::printf("  %-15s %8.3f s  %12.0f payments/second\n", names[i], best[i], payments / best[i]);
    // What the remittance does: validate, then write the file.
    std::printf("  writing in memory: unvalidated %.3f s, validated %.3f s, ratio %.2f (goal <= 1.30)\n",
                best[Memory], best[Validate] + best[Memory], (best[Validate] + best[Memory]) / best[Memory]);
    // The ratio sets validating plus writing against writing alone: 0.2 s of validation before a
    // 1.0 s save gives 1.20, within the goal.
    std::printf("  writing to disk:   unvalidated %.3f s, validated %.3f s, ratio %.2f (goal <= 1.30)\n",
                best[Disk], best[Validate] + best[Disk], (best[Validate] + best[Disk]) / best[Disk]);
    // The comparison is by size, against the bytes of the last in-memory write. A file that does
    // not exist has size 0 and so gives false.
    return QFileInfo(file).size() == bytes;
}

} // namespace

int main(int argc, char** argv)
{
    int count = 100000;
    std::string inputArg;
    if (const int exit = bench::readCommandLine(argc, argv, kUsage, {count, 1, 10000000, "payments"}, {"--input", &inputArg}); exit >= 0)
        return exit;
    const QString input = QString::fromLocal8Bit(inputArg.c_str());
    std::vector<Payment> payments;
    // Without --input the payments are generated, and `count` matters in this case alone.
    if (input.isEmpty()) {
        payments = generated(count);
    } else {
        const QString error = readPayments(input, payments);
        if (!error.isEmpty())
            return bench::usage(kUsage, error.toStdString());
    }
    // Holds both files and is deleted with them when main returns.
    QTemporaryDir dir;
    if (!dir.isValid()) {
        std::fprintf(stderr, "no temporary folder\n");
        return 1;
    }
    // Taken from the list and not from `count`, so the rates are also right for payments read from
    // a file.
    const int n = int(payments.size());
    // Both runs finish before their results are combined, so the transfer figures are printed even
    // when the first check fails. The builders read `payments` by reference, and it does not
    // change from here on.
    const bool dd = run("pain.008.001.02", [&] { return directDebit(payments); }, n,
                        dir.filePath(QStringLiteral("adeudos.xml")));
    const bool ct = run("pain.001.001.03", [&] { return creditTransfer(payments); }, n,
                        dir.filePath(QStringLiteral("transferencias.xml")));
    return dd && ct ? 0 : 1;
}
