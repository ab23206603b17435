/*
 * Builds SEPA documents with one payment block and as many transactions as asked, plus small
 * helpers for amounts, text rows and random strings. The values of a transaction are derived from
 * its index, so a failing case can be built again with the same arguments. The index also decides
 * which optional fields appear, which mixes several shapes in one document. Texts::NeedCleaning
 * replaces the plain names with ones holding accents, quotes and markup characters.
 */
#include "treasury/tests/SepaTestData.h"

#include <iterator>
#include "base/Reloj.h"

namespace sepatest {
namespace {

// Works digit by digit because a 26-digit number fits no integer type; r stays below 97, so the
// intermediate value is at most 969. The text must hold digits alone.
int mod97(const QString& digits)
{
    int r = 0;
    for (QChar c : digits)
        r = (r * 10 + (c.unicode() - u'0')) % 97;
    return r;
}

// Mixes codes of 8 and 11 characters. Both builders index it with i % 4, so its size must stay at
// four or more.
const char* const kBics[] = {"CAIXESBBXXX", "BSCHESMM", "BBVAESMMXXX", "CCRIES2AXXX"};

// The index at the end keeps the texts of different transactions apart. The dirty text is decoded
// as UTF-8 because it holds accented letters.
QString name(Texts texts, const char* plain, const char* dirty, int i)
{
    return (texts == Texts::Plain ? QString::fromLatin1(plain) : QString::fromUtf8(dirty)) + QString::number(i);
}

} // namespace

QString spanishIban(qint64 n)
{
    // The modulo keeps the account part within 16 digits, 20 with the prefix; n must not be
    // negative. For n = 1000 the remainder over the digits plus 142800 is 73, so the check digits
    // are 98 - 73 = 25 and the result is ES2521000000000000001000.
    const QString bban = QStringLiteral("2100%1").arg(n % 10000000000000000LL, 16, 10, QLatin1Char('0'));
    // E=14, S=28, check digits 00 moved to the end.
    const int check = 98 - mod97(bban + QStringLiteral("142800"));
    return QStringLiteral("ES%1").arg(check, 2, 10, QLatin1Char('0')) + bban;
}

std::unique_ptr<TDirectDebitInitiation> makeDirectDebit(const QString& schema, int payments, Texts texts)
{
    auto doc = std::make_unique<TDirectDebitInitiation>();
    // Set before the block is filled, because the collection date below is computed from
    // doc->Schema().
    doc->setSchema(schema);
    doc->setGrpHdrInitgPtyName(texts == Texts::Plain ? QStringLiteral("Transportes Ejemplo SL")
                                                     : QStringLiteral("Transportes Logroño & Peña <Ñ>"));
    doc->setGrpHdrInitgPtyId(QStringLiteral("ES97000B12345678"));

    auto* block = doc->AppendPmtInfEntry(std::make_unique<TDirectDebitPaymentInformation>());
    block->setPmtTpInfLclInstrmCd(QStringLiteral("CORE"));
    block->setPmtTpInfSeqTp(QStringLiteral("RCUR"));
    block->setReqdColltnDt(FirstCollectionDay(QStringLiteral("CORE"), QStringLiteral("RCUR"), doc->Schema(), QDate()));
    block->setCdtrNm(texts == Texts::Plain ? QStringLiteral("Transportes Ejemplo SL")
                                           : QStringLiteral("Transportes Logroño & Peña \"Hnos\""));
    // The same account that makeCreditTransfer uses, but in lower case and grouped with spaces,
    // whatever the kind of texts.
    block->CdtrAcct().setIBAN(QStringLiteral("es91 2100 0418 4502 0005 1332"));
    block->CdtrAgt().setBIC(QStringLiteral("CAIXESBBXXX"));
    block->setCdtrSchmeIdIdPrvtIdOthrId(QStringLiteral("ES97000B12345678"));

    for (int i = 0; i < payments; ++i) {
        auto* tx = block->AppendDrctDbtTxInfEntry(std::make_unique<TDirectDebitTransactionInformation>());
        tx->setPmtIdEndToEndId(QStringLiteral("REC-2024-%1").arg(i + 1, 6, 10, QLatin1Char('0')));
        // Raw amounts start at 10000 and grow by 12300 per transaction, so i = 2 gives 34600; they
        // start over at i = 977.
        tx->setInstdAmt(Currency::fromRaw(10000 + qint64(i % 977) * 12300)); // whole cents
        tx->DrctDbtTxMndtRltdInf().setMndtId(QStringLiteral("MANDATO%1").arg(i + 1));
        // The signing dates run from 1 January 2020 to 26 September 2022 and then repeat.
        tx->DrctDbtTxMndtRltdInf().setDtOfSgntr(QDate(2020, 1, 1).addDays(i % 1000));
        // Debtors without BIC keep to Spanish IBANs; the restricted schema wants a BIC always.
        if (i % 5 == 4 && schema != sepa::kPain008_002_02)
            tx->DbtrAgt().setOthrID(sepa::kNotProvided);
        else
            tx->DbtrAgt().setBIC(QString::fromLatin1(kBics[i % 4]));
        tx->DbtrAcct().setIBAN(spanishIban(1000 + i));
        tx->setDbtrNm(name(texts, "Cliente numero ", "Cliente Logroño & Hijos <Pingüino> ", i));
        // The optional fields follow different cycles: the id at 0, 3, 6 and the final debtor at
        // 0, 7, 14. A document with a single payment therefore carries both.
        if (i % 3 == 0)
            tx->setDbtrId(QStringLiteral("B%1").arg(10000000 + i));
        if (i % 7 == 0)
            tx->setUltmtDbtrNm(name(texts, "Deudor final ", "Deudor Müller & Söhne ", i));
        tx->setRmtInfUstrd(name(texts, "Factura A-", "Factura \"Logroño\" 100% & más: ", i));
    }
    return doc;
}

std::unique_ptr<TCreditTransferInitiation> makeCreditTransfer(const QString& schema, int payments, Texts texts)
{
    auto doc = std::make_unique<TCreditTransferInitiation>();
    doc->setSchema(schema);
    doc->setGrpHdrInitgPtyName(texts == Texts::Plain ? QStringLiteral("Transportes Ejemplo SL")
                                                     : QStringLiteral("Transportes Logroño & Peña <Ñ>"));
    doc->setGrpHdrInitgPtyId(QStringLiteral("B12345678"));

    auto* block = doc->AppendPmtInfEntry(std::make_unique<TCreditTransferPaymentInformation>());
    // Taken from the clock, so this date changes with the day the tests run.
    block->setReqdExctnDt(reloj::hoy());
    block->setDbtrNm(texts == Texts::Plain ? QStringLiteral("Transportes Ejemplo SL")
                                           : QStringLiteral("Transportes Logroño & Peña \"Hnos\""));
    block->DbtrAcct().setIBAN(QStringLiteral("ES9121000418450200051332"));
    block->DbtrAgt().setBIC(QStringLiteral("CAIXESBBXXX"));

    for (int i = 0; i < payments; ++i) {
        auto* tx = block->AppendCdtTrfTxInfEntry(std::make_unique<TCreditTransferTransactionInformation>());
        tx->setPmtIdEndToEndId(QStringLiteral("PAGO-%1").arg(i + 1));
        tx->setInstdAmt(Currency::fromRaw(5000 + qint64(i % 991) * 45600));
        // Transactions 3, 7, 11 and so on go without a BIC, except under the restricted schema.
        // The fourth entry of kBics is therefore used here only with that schema.
        if (i % 4 == 3 && schema != sepa::kPain001_002_03)
            tx->CdtrAgt().setOthrID(sepa::kNotProvided);
        else
            tx->CdtrAgt().setBIC(QString::fromLatin1(kBics[i % 4]));
        tx->setCdtrNm(name(texts, "Transportista ", "Transportes Logroño & Peña <Ñ> ", i));
        tx->CdtrAcct().setIBAN(spanishIban(5000 + i));
        tx->setRmtInfUstrd(name(texts, "Factura recibida ", "Fra. \"Logroño\" 100% & más: ", i));
    }
    return doc;
}

Currency money(const char* text)
{
    // The text must be one that Currency::parse accepts, because its result is dereferenced
    // directly.
    return *Currency::parse(text);
}

QByteArray lines(std::initializer_list<const char*> rows)
{
    QByteArray out;
    for (const char* r : rows)
        out.append(r).append("\r\n");
    return out;
}

QString randomText(QRandomGenerator& rng)
{
    // Holds markup characters, NUL and other controls, single surrogates and noncharacters, which
    // purely random picks would seldom hit.
    static const char16_t nasty[] = {u'&', u'<', u'>', u'"', u'\'', u'\0', u'\t', u'\r', u'\n', 0x7F, 0xD800,
                                     0xDFFF, 0xFFFE, 0xFFFF, u'ñ', u'€', u']'};
    QString s;
    // The upper bound is exclusive, so the length goes from 0 to 89.
    const int n = rng.bounded(0, 90);
    for (int i = 0; i < n; ++i) {
        // One pick in four comes from the list above, one in four is any 16-bit unit, possibly
        // half a surrogate pair, and the other half is printable ASCII from 0x20 to 0x7E. The
        // generator is the one source of chance, so the same seed gives the same text.
        const int pick = rng.bounded(0, 4);
        if (pick == 0)
            s += QChar(nasty[rng.bounded(0, int(std::size(nasty)))]);
        else if (pick == 1)
            s += QChar(char16_t(rng.bounded(0, 0x10000)));
        else
            s += QChar(char16_t(rng.bounded(0x20, 0x7F)));
    }
    return s;
}

} // namespace sepatest
