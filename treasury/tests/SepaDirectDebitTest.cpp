/*
 * Checks SEPA direct debit messages (pain.008) from three sides: the exact text written, the list
 * of Spanish warnings from Validate, and agreement with the official schemas where their folder is
 * found. Two kinds of document feed the tests: goldenDocument, with fixed ids and moments for a
 * byte comparison, and makeDirectDebit, a clean sample that each test then changes. Mandate
 * amendments come in two forms, and the schema decides which one is written: form 30 for
 * pain.008.001.02, form 26 for pain.008.002.02 and pain.008.003.02. Validating does not block
 * writing, so documents with warnings are also saved. Collection and signature dates are worked
 * out from the current day given by reloj.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimeZone>

#include <functional>

#include "base/Excepciones.h"
#include "treasury/sepa/SEPADirectDebit.h"
#include "treasury/sepa/SepaLineWriter.h"
#include "treasury/tests/SepaSchemaValidator.h"
#include "treasury/tests/SepaTestData.h"
#include "base/Reloj.h"

using sepatest::makeDirectDebit;
using sepatest::lines;
using sepatest::money;
using sepatest::Texts;

namespace {


// A small document with every optional element, fixed ids and moments.
std::unique_ptr<TDirectDebitInitiation> goldenDocument()
{
    auto doc = std::make_unique<TDirectDebitInitiation>();
    doc->setGrpHdrMsgId(QStringLiteral("MSG-0001"));
    // The zone is 7200 seconds ahead of UTC, so 10:15:30.250 is expected in the file as
    // 08:15:30.250Z.
    doc->setGrpHdrCreDtTm(QDateTime(QDate(2024, 5, 2), QTime(10, 15, 30, 250), QTimeZone(7200)));
    // Cleaning turns each accented letter into a space and the ampersand into a plus sign, so the
    // name ends in "Logro o + C a" in the file.
    doc->setGrpHdrInitgPtyName(QStringLiteral("Transportes Logroño & Cía"));
    doc->setGrpHdrInitgPtyId(QStringLiteral("ES97000B12345678"));
    // The document keeps the block and returns a plain pointer to it for filling in; the
    // transactions added below work the same way.
    auto* b = doc->AppendPmtInfEntry(std::make_unique<TDirectDebitPaymentInformation>());
    b->setPmtInfId(QStringLiteral("PMT-0001"));
    b->setPmtTpInfLclInstrmCd(QStringLiteral("CORE"));
    b->setPmtTpInfSeqTp(QStringLiteral("RCUR"));
    b->setReqdColltnDt(QDate(2024, 5, 6));
    b->setCdtrNm(QStringLiteral("Transportes Logroño & Cía"));
    // Given in lower case with spaces on purpose: the file must hold ES9121000418450200051332.
    b->CdtrAcct().setIBAN(QStringLiteral("es91 2100 0418 4502 0005 1332"));
    b->CdtrAgt().setBIC(QStringLiteral("CAIXESBBXXX"));
    // The creditor id is brought to the same compact upper-case form, ES97000B12345678.
    b->setCdtrSchmeIdIdPrvtIdOthrId(QStringLiteral("es97 000 b12345678"));

    auto* t = b->AppendDrctDbtTxInfEntry(std::make_unique<TDirectDebitTransactionInformation>());
    t->setPmtIdEndToEndId(QStringLiteral("FRA-1"));
    t->setInstdAmt(money("12"));
    // This is a reference into the transaction, so the calls on it change the document itself.
    auto& m = t->DrctDbtTxMndtRltdInf();
    m.setMndtId(QStringLiteral("M1"));
    m.setDtOfSgntr(QDate(2023, 1, 15));
    // The indicator goes with the details: this transaction writes true followed by the
    // AmdmntInfDtls element, while the second one leaves it unset and writes false with no
    // details.
    m.setAmdmntInd(true);
    m.AmdmntInfDtls30().setOrgnlMndtId(QStringLiteral("M0"));
    m.AmdmntInfDtls30().setOrgnlCdtrSchmeIdNm(QStringLiteral("Antiguo acreedor"));
    m.AmdmntInfDtls30().setOrgnlCdtrSchmeIdIdPrvtIdOthrId(QStringLiteral("ES97000B12345678"));
    // In form 30 the marker SMNDA takes the place of the original account, and it is written as an
    // Othr id instead of an IBAN.
    m.AmdmntInfDtls30().setOrgnlDbtrAcct(QStringLiteral("SMNDA"));
    t->DbtrAgt().setBIC(QStringLiteral("BSCHESMM"));
    t->setDbtrNm(QStringLiteral("Cliente Uno"));
    t->setDbtrId(QStringLiteral("B11111111"));
    t->DbtrAcct().setIBAN(sepatest::spanishIban(1));
    t->setUltmtDbtrNm(QStringLiteral("Deudor final"));
    t->setRmtInfUstrd(QStringLiteral("Factura 1"));

    // The second transaction leaves out the end-to-end id, the debtor's id, the ultimate debtor
    // and the amendment. The expected text then has NOTPROVIDED for the first and no element for
    // the debtor's id, the ultimate debtor or the amendment details.
    auto* t2 = b->AppendDrctDbtTxInfEntry(std::make_unique<TDirectDebitTransactionInformation>());
    // Together with the 12 of the first transaction this gives the 1246.50 expected as control sum
    // in the header and in the block.
    t2->setInstdAmt(money("1234.5"));
    t2->DrctDbtTxMndtRltdInf().setMndtId(QStringLiteral("M2"));
    t2->DrctDbtTxMndtRltdInf().setDtOfSgntr(QDate(2022, 12, 31));
    // For a debtor's bank the marker is written as an Othr id inside DbtrAgt. In a credit transfer
    // the same marker makes the whole agent element disappear.
    t2->DbtrAgt().setOthrID(sepa::kNotProvided);
    t2->setDbtrNm(QStringLiteral("Cliente Dos"));
    t2->DbtrAcct().setIBAN(sepatest::spanishIban(2));
    t2->setRmtInfUstrd(QStringLiteral("Factura 2"));
    return doc;
}

// Collects the file in memory through the line writer, so the test exercises SaveToStream directly
// and not SaveToBytes.
QByteArray bytesOf(const TDirectDebitInitiation& doc)
{
    SepaLineWriter w;
    doc.SaveToStream(w);
    return w.data();
}

} // namespace

TEST(SepaDirectDebit, WritesEveryLineInOrder)
{
    const auto doc = goldenDocument();
    // The two debtor accounts come from the same helper and the same numbers, 1 and 2, as in
    // goldenDocument. The numbers have to stay in step in both places.
    const QByteArray iban1 = sepatest::spanishIban(1).toLatin1();
    const QByteArray iban2 = sepatest::spanishIban(2).toLatin1();
    // The expected text is built in pieces, because the two account lines hold computed values and
    // are joined on between the fixed parts.
    QByteArray expected = lines({
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>",
        "<Document xmlns=\"urn:iso:std:iso:20022:tech:xsd:pain.008.001.02\" "
        "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
        "xsi:schemaLocation=\"urn:iso:std:iso:20022:tech:xsd:pain.008.001.02 pain.008.001.02.xsd\">",
        "<CstmrDrctDbtInitn>",
        "<GrpHdr>",
        "<MsgId>MSG-0001</MsgId>",
        "<CreDtTm>2024-05-02T08:15:30.250Z</CreDtTm>",
        "<NbOfTxs>2</NbOfTxs>",
        "<CtrlSum>1246.50</CtrlSum>",
        "<InitgPty>",
        "<Nm>Transportes Logro o + C a</Nm>",
        "<Id><OrgId><Othr><Id>ES97000B12345678</Id></Othr></OrgId></Id>",
        "</InitgPty>",
        "</GrpHdr>",
        "<PmtInf>",
        "<PmtInfId>PMT-0001</PmtInfId>",
        "<PmtMtd>DD</PmtMtd>",
        "<NbOfTxs>2</NbOfTxs>",
        "<CtrlSum>1246.50</CtrlSum>",
        "<PmtTpInf>",
        "<SvcLvl><Cd>SEPA</Cd></SvcLvl>",
        "<LclInstrm><Cd>CORE</Cd></LclInstrm>",
        "<SeqTp>RCUR</SeqTp>",
        "</PmtTpInf>",
        "<ReqdColltnDt>2024-05-06</ReqdColltnDt>",
        "<Cdtr><Nm>Transportes Logro o + C a</Nm></Cdtr>",
        "<CdtrAcct>",
        "<Id><IBAN>ES9121000418450200051332</IBAN></Id>",
        "</CdtrAcct>",
        "<CdtrAgt>",
        "<FinInstnId><BIC>CAIXESBBXXX</BIC></FinInstnId>",
        "</CdtrAgt>",
        "<ChrgBr>SLEV</ChrgBr>",
        "<CdtrSchmeId><Id><PrvtId><Othr>",
        "<Id>ES97000B12345678</Id>",
        "<SchmeNm><Prtry>SEPA</Prtry></SchmeNm>",
        "</Othr></PrvtId></Id></CdtrSchmeId>",
        "<DrctDbtTxInf>",
        "<PmtId><EndToEndId>FRA-1</EndToEndId></PmtId>",
        "<InstdAmt Ccy=\"EUR\">12.00</InstdAmt>",
        "<DrctDbtTx>",
        "<MndtRltdInf>",
        "<MndtId>M1</MndtId>",
        "<DtOfSgntr>2023-01-15</DtOfSgntr>",
        "<AmdmntInd>true</AmdmntInd>",
        "<AmdmntInfDtls>",
        "<OrgnlMndtId>M0</OrgnlMndtId>",
        "<OrgnlCdtrSchmeId>",
        "<Nm>Antiguo acreedor</Nm>",
        "<Id><PrvtId><Othr><Id>ES97000B12345678</Id><SchmeNm><Prtry>SEPA</Prtry></SchmeNm></Othr></PrvtId></Id>",
        "</OrgnlCdtrSchmeId>",
        "<OrgnlDbtrAcct>",
        "<Id><Othr><Id>SMNDA</Id></Othr></Id>",
        "</OrgnlDbtrAcct>",
        "</AmdmntInfDtls>",
        "</MndtRltdInf>",
        "</DrctDbtTx>",
        "<DbtrAgt>",
        "<FinInstnId><BIC>BSCHESMM</BIC></FinInstnId>",
        "</DbtrAgt>",
        "<Dbtr>",
        "<Nm>Cliente Uno</Nm>",
        "<Id><OrgId><Othr><Id>B11111111</Id></Othr></OrgId></Id>",
        "</Dbtr>",
        "<DbtrAcct>",
    });
    // This line is added by hand, so it needs its own CR LF; the entries given to lines already
    // get theirs.
    expected += "<Id><IBAN>" + iban1 + "</IBAN></Id>\r\n";
    expected += lines({
        "</DbtrAcct>",
        "<UltmtDbtr><Nm>Deudor final</Nm></UltmtDbtr>",
        "<RmtInf><Ustrd>Factura 1</Ustrd></RmtInf>",
        "</DrctDbtTxInf>",
        "<DrctDbtTxInf>",
        "<PmtId><EndToEndId>NOTPROVIDED</EndToEndId></PmtId>",
        "<InstdAmt Ccy=\"EUR\">1234.50</InstdAmt>",
        "<DrctDbtTx>",
        "<MndtRltdInf>",
        "<MndtId>M2</MndtId>",
        "<DtOfSgntr>2022-12-31</DtOfSgntr>",
        "<AmdmntInd>false</AmdmntInd>",
        "</MndtRltdInf>",
        "</DrctDbtTx>",
        "<DbtrAgt>",
        "<FinInstnId><Othr><Id>NOTPROVIDED</Id></Othr></FinInstnId>",
        "</DbtrAgt>",
        "<Dbtr>",
        "<Nm>Cliente Dos</Nm>",
        "</Dbtr>",
        "<DbtrAcct>",
    });
    expected += "<Id><IBAN>" + iban2 + "</IBAN></Id>\r\n";
    expected += lines({
        "</DbtrAcct>",
        "<RmtInf><Ustrd>Factura 2</Ustrd></RmtInf>",
        "</DrctDbtTxInf>",
        "</PmtInf>",
        "</CstmrDrctDbtInitn>",
        "</Document>",
    });
    // Compared as text so that a failure shows readable lines.
    EXPECT_EQ(QString::fromUtf8(bytesOf(*doc)).toStdString(), QString::fromUtf8(expected).toStdString());

    // Placed after the text comparison, which therefore runs even without the schemas.
    if (sepatest::schemaDir().isEmpty())
        GTEST_SKIP() << "shared SEPA schemas not found (../shared/schemas/sepa)";
    EXPECT_EQ(sepatest::validateAgainstSchema(bytesOf(*doc), sepa::kPain008_001_02), QStringList());
}

// Covers form 26 of the amendment under both schemas that use it: it must validate clean, be
// written in the right order and leave form 30 out of the file.
TEST(SepaDirectDebit, AmendmentForm26UnderRestrictedSchemas)
{
    for (const QString& schema : {sepa::kPain008_002_02, sepa::kPain008_003_02}) {
        auto doc = makeDirectDebit(schema, 1);
        auto* b = doc->PmtInfEntry(0);
        // With form 26 the marker SMNDA belongs to a first collection; on another sequence type
        // Validate warns, as a row in ValidationWarnings shows.
        b->setPmtTpInfSeqTp(QStringLiteral("FRST"));
        // A first collection can need longer notice, five business days under pain.008.003.02 for
        // CORE, so the date is worked out again after the sequence changes. Keeping the sample's
        // date could add a warning.
        b->setReqdColltnDt(FirstCollectionDay(QStringLiteral("CORE"), QStringLiteral("FRST"), schema, QDate()));
        auto& m = b->DrctDbtTxInfEntry(0)->DrctDbtTxMndtRltdInf();
        m.setAmdmntInd(true);
        auto& a = m.AmdmntInfDtls26();
        a.setOrgnlMndtId(QStringLiteral("MANDATO0"));
        a.setOrgnlCdtrSchmeIdNm(QStringLiteral("Antiguo acreedor"));
        a.setOrgnlCdtrSchmeIdIdPrvtIdOthrId(QStringLiteral("ES97000B12345678"));
        // Here the original account is a real IBAN and the marker goes in the original agent,
        // unlike form 30, where the marker stands in the account.
        a.OrgnlDbtrAcct().setIBAN(QStringLiteral("ES9121000418450200051332"));
        a.setOrgnlDbtrAgtFinInstIdOthrId(QStringLiteral("SMNDA"));
        // The other form is ignored under these schemas.
        m.AmdmntInfDtls30().setOrgnlDbtrAcct(QStringLiteral("IGNORADO"));
        EXPECT_EQ(doc->Validate(), QStringList()) << schema.toStdString();
        const QByteArray xml = doc->SaveToBytes();
        // The lines are searched as one unbroken run, so the test proves their order and that
        // nothing stands between them, down to the closing MndtRltdInf tag.
        EXPECT_NE(xml.indexOf(lines({"<AmdmntInd>true</AmdmntInd>", "<AmdmntInfDtls>", "<OrgnlMndtId>MANDATO0</OrgnlMndtId>",
                                     "<OrgnlCdtrSchmeId>", "<Nm>Antiguo acreedor</Nm>",
                                     "<Id><PrvtId><Othr><Id>ES97000B12345678</Id><SchmeNm><Prtry>SEPA</Prtry></SchmeNm>"
                                     "</Othr></PrvtId></Id>",
                                     "</OrgnlCdtrSchmeId>", "<OrgnlDbtrAcct>",
                                     "<Id><IBAN>ES9121000418450200051332</IBAN></Id>", "</OrgnlDbtrAcct>",
                                     "<OrgnlDbtrAgt><FinInstnId><Othr><Id>SMNDA</Id></Othr></FinInstnId></OrgnlDbtrAgt>",
                                     "</AmdmntInfDtls>", "</MndtRltdInf>"})),
                  -1)
            << xml.toStdString();
        // The word was set in form 30 just so that its absence can be checked here.
        EXPECT_EQ(xml.indexOf("IGNORADO"), -1);
        // A plain condition is used because GTEST_SKIP would leave the test during the first round
        // and the second schema would go unchecked.
        if (!sepatest::schemaDir().isEmpty()) {
            EXPECT_EQ(sepatest::validateAgainstSchema(xml, schema), QStringList()) << schema.toStdString();
        }
    }
}

// Every version, for one payment, a thousand payments and texts that need cleaning.
class SepaDirectDebitSchema : public ::testing::TestWithParam<sepatest::SchemaCase> {};

// Saves to disk and reads the file back, so the schema check sees the final content of the file.
TEST_P(SepaDirectDebitSchema, ValidatesAgainstTheOfficialSchema)
{
    const auto& [schema, payments, texts] = GetParam();
    // Without the schemas the whole case is skipped, including the checks that do not need them.
    if (sepatest::schemaDir().isEmpty())
        GTEST_SKIP() << "shared SEPA schemas not found (../shared/schemas/sepa)";
    const auto doc = makeDirectDebit(schema, payments, texts);
    EXPECT_EQ(doc->Validate(), QStringList());
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString name = dir.filePath(QStringLiteral("adeudos.xml"));
    doc->SaveToDisk(name);
    QFile file(name);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray xml = file.readAll();
    EXPECT_EQ(sepatest::validateAgainstSchema(xml, schema), QStringList());
    // The number of payments is looked up as text, for example <NbOfTxs>1000</NbOfTxs>. A single
    // match is enough, whether it is in the header or in the block.
    EXPECT_NE(xml.indexOf("<NbOfTxs>" + QByteArray::number(payments) + "</NbOfTxs>"), -1);
    if (texts == Texts::NeedCleaning) {
        // On failure only the first 1200 bytes are printed, since a file with a thousand payments
        // would flood the output. This string and those below are the cleaned sample texts of
        // makeDirectDebit and change along with them.
        EXPECT_NE(xml.indexOf("<InitgPty>\r\n<Nm>Transportes Logro o + Pe a    </Nm>"), -1) << xml.left(1200).toStdString();
        EXPECT_NE(xml.indexOf("<Nm>Cliente Logro o + Hijos  Pinguino  0</Nm>"), -1);
        EXPECT_NE(xml.indexOf("<Ustrd>Factura  Logro o  100. + m s: 0</Ustrd>"), -1);
        EXPECT_NE(xml.indexOf("<UltmtDbtr><Nm>Deudor Muller + Sohne 0</Nm></UltmtDbtr>"), -1);
        // The cast to unsigned is needed where char is signed, as bytes above 127 would otherwise
        // be negative and pass.
        for (char c : xml)
            ASSERT_TRUE(static_cast<unsigned char>(c) < 128) << "non-ASCII byte in the file";
    }
}

// Three schemas, two sizes and two kinds of text make 12 cases. The values must stand in the order
// in which the test unpacks them.
INSTANTIATE_TEST_SUITE_P(
    AllVersions, SepaDirectDebitSchema,
    ::testing::Combine(::testing::Values(sepa::kPain008_001_02, sepa::kPain008_002_02, sepa::kPain008_003_02),
                       ::testing::Values(1, 1000), ::testing::Values(Texts::Plain, Texts::NeedCleaning)),
    sepatest::paramName);

// Fixes the layout of the file apart from its content: the declaration first, CR LF at the end of
// each line and no indentation. It also shows that an empty schema name is treated as
// pain.008.001.02.
TEST(SepaDirectDebit, FileShape)
{
    const auto doc = makeDirectDebit(QString(), 3, Texts::NeedCleaning);
    const QByteArray xml = doc->SaveToBytes();
    ASSERT_TRUE(xml.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<Document xmlns=\"urn:iso:std:iso:20022:"
                               "tech:xsd:pain.008.001.02\" xmlns:xsi="))
        << "no byte-order mark, declaration first, empty schema written as pain.008.001.02";
    EXPECT_TRUE(xml.endsWith("</CstmrDrctDbtInitn>\r\n</Document>\r\n"));
    // Splitting at LF leaves the CR at the end of each row and adds an empty last row: "a", CR,
    // LF, "b", CR, LF gives "a" with CR, "b" with CR, and an empty piece. The loop therefore stops
    // one row short.
    const QList<QByteArray> rows = xml.split('\n');
    for (int i = 0; i + 1 < rows.size(); ++i) {
        ASSERT_TRUE(rows[i].endsWith('\r')) << "line " << i + 1 << " without CR LF";
        ASSERT_FALSE(rows[i].startsWith(' ') || rows[i].startsWith('\t')) << "indented line " << i + 1;
        // The row is known to end in CR, so a count of one means there is no other CR inside it.
        ASSERT_EQ(rows[i].count('\r'), 1) << "stray CR in line " << i + 1;
    }
    // An empty last piece confirms that the file ends with a line break and has no loose text
    // after it.
    EXPECT_TRUE(rows.last().isEmpty());
    // The document was created without a schema name, yet it must report the default one, the same
    // as it writes.
    EXPECT_EQ(doc->Schema(), sepa::kPain008_001_02);
    EXPECT_EQ(doc->Validate(), QStringList());
    if (!sepatest::schemaDir().isEmpty()) {
        EXPECT_EQ(sepatest::validateAgainstSchema(xml, sepa::kPain008_001_02), QStringList());
    }
}

TEST(SepaDirectDebit, AnyTextGivesWellFormedXml)
{
    // Random texts from the whole Unicode range, markup characters and control
    // characters included, in every field: the file always parses.
    QRandomGenerator rng(20240502);
    // Each call takes the next text from the seeded generator, so the texts depend on the order of
    // the setters below. The fixed seed makes a failing round repeatable.
    auto text = [&] { return sepatest::randomText(rng); };
    for (int round = 0; round < 200; ++round) {
        // Alternating the schema matters here, since it switches the amendment form: even rounds
        // write form 30 and odd rounds form 26.
        auto doc = makeDirectDebit(round % 2 ? sepa::kPain008_002_02 : sepa::kPain008_001_02, 2);
        doc->setGrpHdrMsgId(text());
        doc->setGrpHdrInitgPtyName(text());
        doc->setGrpHdrInitgPtyId(text());
        auto* b = doc->PmtInfEntry(0);
        b->setPmtInfId(text());
        b->setPmtTpInfLclInstrmCd(text());
        b->setPmtTpInfSeqTp(text());
        b->setCdtrNm(text());
        b->CdtrAcct().setIBAN(text());
        b->CdtrAgt().setBIC(text());
        // BIC and OthrID both get random text, so the writer has to cope with the two being filled
        // at once.
        b->CdtrAgt().setOthrID(text());
        b->setCdtrSchmeIdIdPrvtIdOthrId(text());
        // The second of the two transactions is filled; the first keeps its sample values.
        auto* t = b->DrctDbtTxInfEntry(1);
        t->setPmtIdEndToEndId(text());
        t->setInstdAmtCcy(text());
        t->setDbtrNm(text());
        t->setDbtrId(text());
        t->setUltmtDbtrNm(text());
        t->setRmtInfUstrd(text());
        auto& m = t->DrctDbtTxMndtRltdInf();
        m.setMndtId(text());
        // The indicator has to be on for the amendment texts below to reach the file and be
        // tested.
        m.setAmdmntInd(true);
        // Both forms are filled in each round, although the schema of the round selects just one
        // of them.
        m.AmdmntInfDtls26().setOrgnlMndtId(text());
        m.AmdmntInfDtls26().setOrgnlCdtrSchmeIdNm(text());
        m.AmdmntInfDtls26().setOrgnlCdtrSchmeIdIdPrvtIdOthrId(text());
        m.AmdmntInfDtls26().setOrgnlDbtrAgtFinInstIdOthrId(text());
        m.AmdmntInfDtls26().OrgnlDbtrAcct().setIBAN(text());
        m.AmdmntInfDtls30().setOrgnlMndtId(text());
        m.AmdmntInfDtls30().setOrgnlDbtrAcct(text());
        QStringList warnings;
        // The warnings are not compared, because random text has no fixed outcome; validation just
        // has to finish without an exception.
        ASSERT_NO_THROW(warnings = doc->Validate());
        const QByteArray xml = doc->SaveToBytes();
        ASSERT_TRUE(sepatest::isWellFormed(xml)) << "round " << round << "\n" << xml.toStdString();
        // Stricter than being well formed: the bytes allowed are 32 to 127 plus CR and LF. A tab,
        // or an accented letter left in UTF-8, would fail.
        for (char c : xml)
            ASSERT_TRUE(static_cast<unsigned char>(c) < 128 && (c >= 0x20 || c == '\r' || c == '\n'))
                << "round " << round;
    }
}

// Checks the values a new document gives itself: the message id and block ids are 32 upper-case
// hexadecimal digits and differ from one another, and the creation moment is the current time.
TEST(SepaDirectDebit, IdsAndCreationMoment)
{
    // Taken before the document is constructed, so that it is a lower bound even if the
    // constructor sets the creation moment.
    const QDateTime before = reloj::ahoraUtc();
    TDirectDebitInitiation doc;
    const QRegularExpression hex(QStringLiteral("^[0-9A-F]{32}$"));
    EXPECT_TRUE(hex.match(doc.GrpHdrMsgId()).hasMatch());
    auto* b1 = doc.AppendPmtInfEntry(std::make_unique<TDirectDebitPaymentInformation>());
    auto* b2 = doc.AppendPmtInfEntry(std::make_unique<TDirectDebitPaymentInformation>());
    EXPECT_TRUE(hex.match(b1->PmtInfId()).hasMatch());
    EXPECT_NE(b1->PmtInfId(), b2->PmtInfId());
    EXPECT_NE(b1->PmtInfId(), doc.GrpHdrMsgId());

    const QString xml = QString::fromUtf8(doc.SaveToBytes());
    // The pattern requires exactly three decimals and a final Z. The Z stays outside the captured
    // part, so the parsed value below carries no zone yet.
    const auto m = QRegularExpression(QStringLiteral("<CreDtTm>(\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3})Z</CreDtTm>"))
                       .match(xml);
    ASSERT_TRUE(m.hasMatch()) << xml.toStdString();
    QDateTime written = QDateTime::fromString(m.captured(1), QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
    // Parsing yields a local time. This call keeps the clock reading and declares it to be UTC;
    // without it the differences below would be off by the machine's offset, 7200000 ms in a zone
    // two hours ahead.
    written.setTimeZone(QTimeZone::utc());
    EXPECT_GE(written.msecsTo(reloj::ahoraUtc()), 0);
    // Allows five seconds for a slow machine between the first reading of the clock and the
    // creation moment.
    EXPECT_LE(before.msecsTo(written), 5000);
    // Accepts a moment one millisecond earlier than the first reading, but no more.
    EXPECT_GE(before.msecsTo(written), -1);
}

TEST(SepaDirectDebit, EmptyDocument)
{
    TDirectDebitInitiation doc;
    doc.setGrpHdrInitgPtyName(QStringLiteral("Empresa"));
    doc.setGrpHdrInitgPtyId(QStringLiteral("ES97000B12345678"));
    // The block has a local instrument but no transactions, so it must be left out of the file
    // while the header shows a count of 0 and a sum of 0.00.
    auto* b = doc.AppendPmtInfEntry(std::make_unique<TDirectDebitPaymentInformation>());
    b->setPmtTpInfLclInstrmCd(QStringLiteral("CORE"));
    const QByteArray xml = doc.SaveToBytes();
    EXPECT_NE(xml.indexOf("<NbOfTxs>0</NbOfTxs>\r\n<CtrlSum>0.00</CtrlSum>"), -1);
    EXPECT_EQ(xml.indexOf("<PmtInf>"), -1);
    // Other fields are unset as well, so the test looks for this warning instead of comparing the
    // full list.
    EXPECT_TRUE(doc.Validate().contains(QStringLiteral("No se ha informado de transacciones.")));
}

// Shows that a text over its limit is kept whole in the document, quoted whole in the warning and
// cut when it is written.
TEST(SepaDirectDebit, LongTextsAreReportedAndCut)
{
    auto doc = makeDirectDebit(sepa::kPain008_001_02, 1);
    auto* t = doc->PmtInfEntry(0)->DrctDbtTxInfEntry(0);
    // The name has 70 letters and 10 digits, 80 characters against a limit of 70, and the
    // remittance text has 140 and 10 against a limit of 140. The digits begin exactly where the
    // cut must fall, so a wrong cut is visible.
    const QString name80 = QStringLiteral("N").repeated(70) + QStringLiteral("0123456789");
    const QString text150 = QStringLiteral("R").repeated(140) + QStringLiteral("0123456789");
    t->setDbtrNm(name80);
    t->setRmtInfUstrd(text150);
    // The extra parentheses keep the comma between the two list entries from being read as a
    // further argument of the macro.
    EXPECT_EQ(doc->Validate(), (QStringList{QStringLiteral("DbtrNm \"%1\" no válido.").arg(name80),
                                            QStringLiteral("RmtInfUstrd \"%1\" no válido.").arg(text150)}));
    const QByteArray xml = doc->SaveToBytes();
    // The closing tag right after the seventieth letter proves that nothing of the tail was
    // written.
    EXPECT_NE(xml.indexOf("<Nm>" + QByteArray(70, 'N') + "</Nm>"), -1);
    EXPECT_NE(xml.indexOf("<Ustrd>" + QByteArray(140, 'R') + "</Ustrd>"), -1);
}

// Tests the earliest collection date: today is too early, the next weekday is accepted, and a
// first collection under pain.008.003.02 is tried one day before its limit and on it.
TEST(SepaDirectDebit, RequestedCollectionDate)
{
    auto doc = makeDirectDebit(sepa::kPain008_001_02, 1);
    auto* b = doc->PmtInfEntry(0);
    const QDate today = reloj::hoy();
    b->setReqdColltnDt(today);
    EXPECT_EQ(doc->Validate(), QStringList{QStringLiteral("Fecha de cobro solicitada (ReqdColltnDt) \"%1\" demasiado "
                                                          "antigua.").arg(today.toString(QStringLiteral("dd/MM/yyyy")))});
    QDate next = today.addDays(1);
    // Days 6 and 7 are Saturday and Sunday. Starting on a Friday, the date moves from Saturday
    // over Sunday to Monday.
    while (next.dayOfWeek() > 5)
        next = next.addDays(1);
    b->setReqdColltnDt(next);
    EXPECT_EQ(doc->Validate(), QStringList());

    // FRST under pain.008.003.02 needs five business days.
    auto doc3 = makeDirectDebit(sepa::kPain008_003_02, 1);
    auto* b3 = doc3->PmtInfEntry(0);
    b3->setPmtTpInfSeqTp(QStringLiteral("FRST"));
    // The limit comes from the same function other tests use to set their dates, so this also
    // proves that it agrees with Validate: the day before gives one warning and the day itself
    // none.
    const QDate five = FirstCollectionDay(QStringLiteral("CORE"), QStringLiteral("FRST"), sepa::kPain008_003_02, today);
    b3->setReqdColltnDt(five.addDays(-1));
    EXPECT_EQ(doc3->Validate().size(), 1);
    b3->setReqdColltnDt(five);
    EXPECT_EQ(doc3->Validate(), QStringList());
}

TEST(SepaDirectDebit, DebtorWithoutBic)
{
    auto doc = makeDirectDebit(sepa::kPain008_001_02, 1);
    auto* t = doc->PmtInfEntry(0)->DrctDbtTxInfEntry(0);
    // The BIC is cleared and the marker set, because an empty BIC without the marker is reported
    // as missing.
    t->DbtrAgt().setBIC(QString());
    t->DbtrAgt().setOthrID(sepa::kNotProvided);
    EXPECT_EQ(doc->Validate(), QStringList());
    // The German IBAN is valid in itself; what Validate refuses is a foreign account without a
    // BIC. This call leaves the agent as it was, so the account is the sole difference from the
    // clean result above.
    t->DbtrAcct().setIBAN(QStringLiteral("DE89370400440532013000"));
    EXPECT_EQ(doc->Validate(), QStringList{QStringLiteral("Sólo se permiten bancos del mismo país para cuentas sólo "
                                                          "IBAN (no se ha proporcionado BIC).")});
}

// Adds two B2B blocks to a sample that uses another instrument. Two blocks differ from the first,
// yet a single warning is expected for the whole file.
TEST(SepaDirectDebit, MixedLocalInstrumentsReportedOnce)
{
    auto doc = makeDirectDebit(sepa::kPain008_001_02, 1);
    for (int i = 0; i < 2; ++i) {
        auto* b = doc->AppendPmtInfEntry(std::make_unique<TDirectDebitPaymentInformation>());
        b->setPmtTpInfLclInstrmCd(QStringLiteral("B2B"));
        b->setPmtTpInfSeqTp(QStringLiteral("RCUR"));
        // The blocks are filled in completely, with a date ten days ahead, so that no other
        // warning joins the one expected.
        b->setReqdColltnDt(reloj::hoy().addDays(10));
        b->setCdtrNm(QStringLiteral("Empresa"));
        b->CdtrAcct().setIBAN(QStringLiteral("ES9121000418450200051332"));
        b->CdtrAgt().setBIC(QStringLiteral("CAIXESBB"));
        b->setCdtrSchmeIdIdPrvtIdOthrId(QStringLiteral("ES97000B12345678"));
    }
    EXPECT_EQ(doc->Validate(),
              QStringList{QStringLiteral("Cada fichero debe contener intrucciones de pago con un único PmtTpInfLclInstrmCd.")});
    // The count includes blocks without transactions, so it can be higher than the number of
    // PmtInf elements in the file: here 3 against 1.
    EXPECT_EQ(doc->PmtInfCount(), 3);
    EXPECT_EQ(doc->SaveToBytes().count("<PmtInf>"), 1); // blocks without transactions are not written
}

// One fault at a time on a document that validates clean: the exact warnings.
TEST(SepaDirectDebit, ValidationWarnings)
{
    // Worked out once, in the format of the warning, for the row with a signature date in the
    // future.
    const QString tomorrow = reloj::hoy().addDays(1).toString(QStringLiteral("dd/MM/yyyy"));
    using Mutate = std::function<void(TDirectDebitInitiation&)>;
    auto block = [](TDirectDebitInitiation& d) { return d.PmtInfEntry(0); };
    auto tx = [](TDirectDebitInitiation& d) { return d.PmtInfEntry(0)->DrctDbtTxInfEntry(0); };
    // The reference has to be spelled out as return type. Otherwise the lambda would return a copy
    // of the mandate and the changes made in the rows would not reach the document.
    auto mandate = [](TDirectDebitInitiation& d) -> TMandateRelatedInformation& {
        return d.PmtInfEntry(0)->DrctDbtTxInfEntry(0)->DrctDbtTxMndtRltdInf();
    };
    // The text in what is printed on failure to identify the row. The warnings are the full list
    // in the expected order, and an empty list means the change must be accepted.
    struct Case { const char* what; QString schema; Mutate mutate; QStringList warnings; };
    // The rows are built before the loop, and many capture the helpers above by reference. Three
    // of them set COR1 and expect three outcomes: replace it with CORE under pain.008.001.02, not
    // supported under pain.008.002.02, and accepted under pain.008.003.02.
    const Case cases[] = {
        {"unknown schema", QStringLiteral("pain.008.009.09"), [](TDirectDebitInitiation&) {},
         {QStringLiteral("El esquema ISO \"pain.008.009.09\" es desconocido o no válido para este tipo de fichero XML.")}},
        {"header", sepa::kPain008_001_02,
         [](TDirectDebitInitiation& d) {
             d.setGrpHdrMsgId(QString());
             d.setGrpHdrInitgPtyName(QString());
             // For a direct debit the initiating party's id is required, so clearing it adds a
             // third warning; a credit transfer accepts its absence.
             d.setGrpHdrInitgPtyId(QString());
         },
         {QStringLiteral("GrpHdrMsgId requerido."), QStringLiteral("GrpHdrInitgPtyName requerido."),
          QStringLiteral("GrpHdrInitgPtyID requerido.")}},
        {"header texts", sepa::kPain008_001_02,
         [](TDirectDebitInitiation& d) {
             // The letter Ñ is outside the characters accepted for an id, and the name below is
             // one character over its limit of 70.
             d.setGrpHdrMsgId(QStringLiteral("ID-ÑÑ"));
             d.setGrpHdrInitgPtyName(QString(71, QLatin1Char('x')));
         },
         {QStringLiteral("GrpHdrMsgId \"ID-ÑÑ\" no válido."),
          QStringLiteral("GrpHdrInitgPtyName \"%1\" no válido.").arg(QString(71, QLatin1Char('x')))}},
        {"block required", sepa::kPain008_001_02,
         [&](TDirectDebitInitiation& d) {
             block(d)->setPmtInfId(QString());
             block(d)->setCdtrNm(QString());
             // Clearing the creditor id gives two warnings, as the check for a missing value does
             // not prevent the check of its format.
             block(d)->setCdtrSchmeIdIdPrvtIdOthrId(QString());
         },
         {QStringLiteral("PmtInfId requerido."), QStringLiteral("CdtrNm requerido."),
          QStringLiteral("CdtrSchmeIdIdPrvtIdOthrId requerido."), QStringLiteral("CdtrSchmeIdIdPrvtIdOthrId \"\" no válido.")}},
        {"block codes", sepa::kPain008_001_02,
         [&](TDirectDebitInitiation& d) {
             // Each code is set to a value outside its list, so that every warning has to name the
             // accepted values. The id, with 36 characters, is one over its limit.
             block(d)->setPmtInfId(QString(36, QLatin1Char('A')));
             block(d)->setPmtTpInfLclInstrmCd(QStringLiteral("XXX"));
             block(d)->setPmtTpInfSeqTp(QStringLiteral("LAST"));
             block(d)->setPmtTpInfSvcLvlCd(QStringLiteral("URGP"));
             block(d)->setChrgBr(QStringLiteral("SHAR"));
             block(d)->setCdtrSchmeIdIdPrvtIdOthrSchmeNmPrtry(QStringLiteral("CORE"));
         },
         {QStringLiteral("PmtInfId \"%1\" no válido.").arg(QString(36, QLatin1Char('A'))),
          QStringLiteral("PmtTpInfLclInstrmCd \"XXX\" no válido (valores válidos: CORE, B2B y COR1, dependiendo del esquema)."),
          QStringLiteral("PmtTpInfSeqTp \"LAST\" no válido (valores válidos: FRST, RCUR, OOFF, FNAL)."),
          QStringLiteral("PmtTpInfSvcLvlCd \"URGP\" no válido (valores válidos: SEPA)."),
          QStringLiteral("ChrgBr \"SHAR\" no válido (valores válidos: SLEV)."),
          QStringLiteral("CdtrSchmeIdIdPrvtIdOthrSchmeNmPrtry \"CORE\" no válido (valores válidos: SEPA).")}},
        {"COR1 under 001.02", sepa::kPain008_001_02,
         [&](TDirectDebitInitiation& d) { block(d)->setPmtTpInfLclInstrmCd(QStringLiteral("COR1")); },
         {QStringLiteral("PmtTpInfLclInstrmCd \"COR1\" debe ser reemplazado por \"CORE\" para el esquema \"pain.008.001.02\".")}},
        {"COR1 under 002.02", sepa::kPain008_002_02,
         [&](TDirectDebitInitiation& d) { block(d)->setPmtTpInfLclInstrmCd(QStringLiteral("COR1")); },
         {QStringLiteral("PmtTpInfLclInstrmCd \"COR1\" no soportado en el esquema \"pain.008.002.02\".")}},
        {"COR1 under 003.02", sepa::kPain008_003_02,
         [&](TDirectDebitInitiation& d) { block(d)->setPmtTpInfLclInstrmCd(QStringLiteral("COR1")); }, {}},
        {"creditor", sepa::kPain008_001_02,
         [&](TDirectDebitInitiation& d) {
             block(d)->setCdtrNm(QString(71, QLatin1Char('c')));
             // The check digits are changed from 97 to 98, which makes the creditor id invalid
             // while its shape stays right.
             block(d)->setCdtrSchmeIdIdPrvtIdOthrId(QStringLiteral("ES98000B12345678"));
             block(d)->CdtrAcct().setIBAN(QStringLiteral("DE89370400440532013000"));
             // Six characters cannot form a BIC, which has 8 or 11. Its warning is expected before
             // the one about the account's country, although the account is changed first.
             block(d)->CdtrAgt().setBIC(QStringLiteral("CAIXES"));
         },
         {QStringLiteral("CdtrNm \"%1\" no válido.").arg(QString(71, QLatin1Char('c'))),
          QStringLiteral("CdtrSchmeIdIdPrvtIdOthrId \"ES98000B12345678\" no válido."),
          QStringLiteral("BIC \"CAIXES\" no válido."),
          QStringLiteral("La cuenta del acreedor debe ser del mismo país.")}},
        {"transaction required", sepa::kPain008_001_02,
         [&](TDirectDebitInitiation& d) {
             tx(d)->setPmtIdEndToEndId(QString());
             tx(d)->setInstdAmtCcy(QString());
             tx(d)->setDbtrNm(QString());
             tx(d)->setRmtInfUstrd(QString());
         },
         {QStringLiteral("PmtIdEndToEndId requerido. Fijar como NOTPROVIDED si es necesario."),
          QStringLiteral("InstdAmtCcy requerido."), QStringLiteral("DbtrNm requerido."),
          QStringLiteral("RmtInfUstrd requerido.")}},
        {"transaction values", sepa::kPain008_001_02,
         [&](TDirectDebitInitiation& d) {
             // Validate refuses the ampersand in this id even though the writer could replace it,
             // so the user learns that the id in the file would differ.
             tx(d)->setPmtIdEndToEndId(QStringLiteral("E2E&1"));
             // Three decimals are one too many. The warning shows the amount with four, as
             // "12.3450".
             tx(d)->setInstdAmt(*Currency::parse("12.345"));
             tx(d)->setUltmtDbtrNm(QString(71, QLatin1Char('u')));
             // The marker is not set along with the empty BIC, so the BIC is reported as required.
             // The empty IBAN draws its own warning after it.
             tx(d)->DbtrAgt().setBIC(QString());
             tx(d)->DbtrAcct().setIBAN(QString());
         },
         {QStringLiteral("PmtIdEndToEndId \"E2E&1\" no válido."),
          QStringLiteral("InstdAmt \"12.3450\" no válido. Se requiere un número positivo con máximo dos decimales."),
          QStringLiteral("UltmtDbtrNm \"%1\" no válido.").arg(QString(71, QLatin1Char('u'))),
          QStringLiteral("BIC requerido (o se debe indicar OthrID = NOTPROVIDED)."), QStringLiteral("IBAN requerido.")}},
        {"zero amount", sepa::kPain008_001_02, [&](TDirectDebitInitiation& d) { tx(d)->setInstdAmt(Currency()); },
         {QStringLiteral("InstdAmt \"0.0000\" no válido. Se requiere un número positivo con máximo dos decimales.")}},
        {"mandate", sepa::kPain008_001_02,
         [&](TDirectDebitInitiation& d) {
             mandate(d).setMndtId(QString());
             // A null date counts as a missing signature date.
             mandate(d).setDtOfSgntr(QDate());
         },
         {QStringLiteral("MndtId requerido."), QStringLiteral("DtOfSgntr requerido.")}},
        {"mandate values", sepa::kPain008_001_02,
         [&](TDirectDebitInitiation& d) {
             mandate(d).setMndtId(QString(36, QLatin1Char('M')));
             // Tomorrow is the first date refused; the row "signed today" confirms that today is
             // still accepted.
             mandate(d).setDtOfSgntr(reloj::hoy().addDays(1));
         },
         {QStringLiteral("MndtId \"%1\" no válido.").arg(QString(36, QLatin1Char('M'))),
          QStringLiteral("DtOfSgntr \"%1\" no válido (no debe ser futura).").arg(tomorrow)}},
        {"signed today", sepa::kPain008_001_02,
         [&](TDirectDebitInitiation& d) { mandate(d).setDtOfSgntr(reloj::hoy()); }, {}},
        {"empty amendment 30", sepa::kPain008_001_02, [&](TDirectDebitInitiation& d) { mandate(d).setAmdmntInd(true); },
         {QStringLiteral("No se puede dejar en blanco todos los campos de modificación de mandato.")}},
        {"amendment 30 values", sepa::kPain008_001_02,
         [&](TDirectDebitInitiation& d) {
             mandate(d).setAmdmntInd(true);
             auto& a = mandate(d).AmdmntInfDtls30();
             a.setOrgnlMndtId(QString(36, QLatin1Char('o')));
             // Validate does not accept the ñ in the original name and reports it unchanged;
             // cleaning happens when the file is written.
             a.setOrgnlCdtrSchmeIdNm(QStringLiteral("Peña"));
             // The check digits should be 97 for this id, so 96 fails the check.
             a.setOrgnlCdtrSchmeIdIdPrvtIdOthrId(QStringLiteral("ES96000B12345678"));
             // A correct IBAN is still refused here, because in form 30 this field accepts no
             // value but SMNDA.
             a.setOrgnlDbtrAcct(QStringLiteral("ES9121000418450200051332"));
         },
         {QStringLiteral("OrgnlMndtId \"%1\" no válido.").arg(QString(36, QLatin1Char('o'))),
          QStringLiteral("OrgnlCdtrSchmeIdNm \"Peña\" no válido."),
          QStringLiteral("OrgnlCdtrSchmeIdIdPrvtIdOthrId \"ES96000B12345678\" no válido."),
          QStringLiteral("OrgnlDbtrAcct \"ES9121000418450200051332\" no válido (valores válidos: SMNDA).")}},
        {"empty amendment 26", sepa::kPain008_002_02, [&](TDirectDebitInitiation& d) { mandate(d).setAmdmntInd(true); },
         {QStringLiteral("No se puede dejar en blanco todos los campos de modificación de mandato.")}},
        {"amendment 26 on RCUR with SMNDA", sepa::kPain008_003_02,
         [&](TDirectDebitInitiation& d) {
             mandate(d).setAmdmntInd(true);
             // The sample's sequence is not FRST, and that is what conflicts with the marker.
             // Nothing else of the form is filled, so the marker alone is enough for it not to
             // count as blank.
             mandate(d).AmdmntInfDtls26().setOrgnlDbtrAgtFinInstIdOthrId(QStringLiteral("SMNDA"));
         },
         {QStringLiteral("La información de modificación de mandato está marcada como \"SMNDA\" (same mandate, new debtor "
                         "agent) pero la secuencia no es de tipo \"FRST\".")}},
        {"amendment 26 on FRST without SMNDA", sepa::kPain008_002_02,
         [&](TDirectDebitInitiation& d) {
             block(d)->setPmtTpInfSeqTp(QStringLiteral("FRST"));
             // Two weeks leave room for the longer notice of a first collection, which keeps a
             // date warning out of the list.
             block(d)->setReqdColltnDt(reloj::hoy().addDays(14));
             mandate(d).setAmdmntInd(true);
             auto& a = mandate(d).AmdmntInfDtls26();
             a.setOrgnlMndtId(QStringLiteral("VIEJO"));
             // One wrong value gives two warnings: it is not an accepted one, and a first
             // collection with an amendment must carry SMNDA.
             a.setOrgnlDbtrAgtFinInstIdOthrId(QStringLiteral("OTRO"));
             // The check digits 00 make this IBAN invalid. It is reported after the two warnings
             // about the agent.
             a.OrgnlDbtrAcct().setIBAN(QStringLiteral("ES0021000418450200051332"));
         },
         {QStringLiteral("OrgnlDbtrAgtFinInstIdOthrId \"OTRO\" no válido (valores válidos: SMNDA)."),
          QStringLiteral("La información de modificación de mandato debe ser marcada como \"SMNDA\" (same mandate, new "
                         "debtor agent) para secuencia de tipo \"FRST\"."),
          QStringLiteral("IBAN \"ES0021000418450200051332\" no válido.")}},
    };
    for (const auto& c : cases) {
        // Each row starts from a new clean document, so its warnings come from its own change
        // alone.
        auto doc = makeDirectDebit(c.schema, 1);
        c.mutate(*doc);
        EXPECT_EQ(doc->Validate(), c.warnings) << c.what;
        // Writing must work for every row, including those with missing dates, accounts or ids.
        EXPECT_NO_THROW(doc->SaveToBytes()) << c.what;
    }
}

TEST(SepaDirectDebit, AmendmentFormNotForTheSchema)
{
    // Form 26 on the generic schema and form 30 on a restricted one are reported by the forms themselves.
    TAmendmentInformationDetails26 a26;
    // One field is filled so that the form is not blank, and the mismatch with the schema is then
    // the one warning expected.
    a26.setOrgnlMndtId(QStringLiteral("M0"));
    QStringList list26;
    // Here the returned list is compared, while the check of form 30 below looks at the list
    // passed in. Both ways of receiving the warnings are thus covered.
    EXPECT_EQ(a26.Validate(sepa::kPain008_001_02, QStringLiteral("RCUR"), list26),
              QStringList{QStringLiteral("La información de modificación de mandato en versiones 2.6 a 2.9 no aplica "
                                         "para el esquema \"pain.008.001.02\".")});
    TAmendmentInformationDetails30 a30;
    a30.setOrgnlMndtId(QStringLiteral("M0"));
    QStringList list;
    a30.Validate(sepa::kPain008_002_02, QStringLiteral("RCUR"), list);
    EXPECT_EQ(list, QStringList{QStringLiteral("La información de modificación de mandato en versión 3.0 no aplica "
                                               "para el esquema \"pain.008.002.02\".")});
}

// Markup characters in ids must end up as plain text: the ampersand becomes a plus sign, and angle
// brackets and quotes become spaces.
TEST(SepaDirectDebit, PresenterTextsCannotBreakTheFile)
{
    auto doc = makeDirectDebit(sepa::kPain008_001_02, 1);
    auto* t = doc->PmtInfEntry(0)->DrctDbtTxInfEntry(0);
    // Values the layer stores unchanged are still cleaned and escaped when written.
    t->setPmtIdEndToEndId(QStringLiteral("R&D <1>"));
    t->DrctDbtTxMndtRltdInf().setMndtId(QStringLiteral("M&<\"1"));
    doc->PmtInfEntry(0)->setPmtInfId(QStringLiteral("A&B"));
    doc->setGrpHdrMsgId(QStringLiteral("</MsgId>"));
    const QByteArray xml = doc->SaveToBytes();
    // In "R&D <1>" the space already there and the one that replaces the bracket stand together,
    // hence two spaces before the 1 and one after it.
    EXPECT_NE(xml.indexOf("<EndToEndId>R+D  1 </EndToEndId>"), -1);
    EXPECT_NE(xml.indexOf("<MndtId>M+  1</MndtId>"), -1);
    EXPECT_NE(xml.indexOf("<PmtInfId>A+B</PmtInfId>"), -1);
    // The slash is an accepted character and stays; just the two brackets turn into spaces, so the
    // id cannot close its own element.
    EXPECT_NE(xml.indexOf("<MsgId> /MsgId </MsgId>"), -1);
    if (!sepatest::schemaDir().isEmpty()) {
        EXPECT_EQ(sepatest::validateAgainstSchema(xml, sepa::kPain008_001_02), QStringList());
    }
}

TEST(SepaDirectDebit, SaveToDiskFailureKeepsTheOldFile)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const auto doc = makeDirectDebit(sepa::kPain008_001_02, 2);
    // The folder "falta" does not exist inside the temporary one. SaveToDisk must throw instead of
    // creating it or returning quietly.
    EXPECT_THROW(doc->SaveToDisk(dir.filePath(QStringLiteral("falta/adeudos.xml"))), EVelmora);
    const QString name = dir.filePath(QStringLiteral("adeudos.xml"));
    doc->SaveToDisk(name);
    const auto other = makeDirectDebit(sepa::kPain008_001_02, 1);
    // Saves one payment over a file with two. The new content is shorter, so any bytes left from
    // the old file would show in the comparison below.
    other->SaveToDisk(name);
    QFile f(name);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // Comparing with a second writing also requires that the same document gives the same bytes
    // each time.
    EXPECT_EQ(f.readAll(), other->SaveToBytes());
}

TEST(SepaDirectDebit, SchemaCheckRejectsWhatTheWarningsReport)
{
    if (sepatest::schemaDir().isEmpty())
        GTEST_SKIP() << "shared SEPA schemas not found (../shared/schemas/sepa)";
    // The schema check is not vacuous: files the validation warns about fail it.
    auto doc = makeDirectDebit(sepa::kPain008_002_02, 2);
    // A negative amount in the second transaction has to be caught by Validate and by the schema
    // alike.
    doc->PmtInfEntry(0)->DrctDbtTxInfEntry(1)->setInstdAmt(*Currency::parse("-5"));
    EXPECT_FALSE(doc->Validate().isEmpty());
    EXPECT_FALSE(sepatest::validateAgainstSchema(doc->SaveToBytes(), sepa::kPain008_002_02).isEmpty());

    auto doc2 = makeDirectDebit(sepa::kPain008_001_02, 1);
    // The length of eight is right, but the code starts with digits where the schema asks for
    // letters.
    doc2->PmtInfEntry(0)->CdtrAgt().setBIC(QStringLiteral("1234ESBB"));
    EXPECT_EQ(doc2->Validate(), QStringList{QStringLiteral("BIC \"1234ESBB\" no válido.")});
    EXPECT_FALSE(sepatest::validateAgainstSchema(doc2->SaveToBytes(), sepa::kPain008_001_02).isEmpty());

    // The validator must turn away any document type declaration with this single message, and the
    // entity in the sample is there to provoke it.
    EXPECT_EQ(sepatest::validateAgainstSchema("<?xml version=\"1.0\"?><!DOCTYPE d [<!ENTITY e \"x\">]><d/>",
                                              sepa::kPain008_001_02),
              QStringList{QStringLiteral("DTD refused")});
}

TEST(SepaDirectDebit, Cor1UnderPain00800302)
{
    auto doc = makeDirectDebit(sepa::kPain008_003_02, 3);
    doc->PmtInfEntry(0)->setPmtTpInfLclInstrmCd(QStringLiteral("COR1"));
    // COR1 counts one business day whatever the sequence.
    doc->PmtInfEntry(0)->setPmtTpInfSeqTp(QStringLiteral("FRST"));
    // The date is the first one allowed for COR1, so a longer notice applied by mistake in
    // Validate would appear as a warning.
    doc->PmtInfEntry(0)->setReqdColltnDt(
        FirstCollectionDay(QStringLiteral("COR1"), QStringLiteral("FRST"), sepa::kPain008_003_02, QDate()));
    EXPECT_EQ(doc->Validate(), QStringList());
    const QByteArray xml = doc->SaveToBytes();
    // The two elements are searched together with the line break between them, which fixes their
    // order as well as their values.
    EXPECT_NE(xml.indexOf("<LclInstrm><Cd>COR1</Cd></LclInstrm>\r\n<SeqTp>FRST</SeqTp>"), -1);
    if (!sepatest::schemaDir().isEmpty()) {
        EXPECT_EQ(sepatest::validateAgainstSchema(xml, sepa::kPain008_003_02), QStringList());
    }
}
