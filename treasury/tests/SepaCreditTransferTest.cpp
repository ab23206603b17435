/*
 * Checks SEPA credit transfer messages (pain.001) by building them in memory, asking Validate for
 * its Spanish warnings and comparing or searching the XML that is written. One test spells out a
 * complete file line by line; most others take a ready document from makeCreditTransfer, change
 * some fields through the entry pointers and look at the effect. Validating and writing are
 * independent steps: a document with warnings is still written, and several tests rely on that.
 * Comparisons with the official schemas need the shared schema folder and are skipped when it is
 * not found, while the date test follows the current day given by reloj.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTimeZone>

#include <functional>

#include "treasury/sepa/SEPACreditTransfer.h"
#include "treasury/sepa/SepaLineWriter.h"
#include "treasury/tests/SepaSchemaValidator.h"
#include "treasury/tests/SepaTestData.h"
#include "base/Reloj.h"

using sepatest::makeCreditTransfer;
using sepatest::lines;
using sepatest::money;
using sepatest::Texts;

// Fills one block with two transactions and compares the whole file byte by byte, so a change in
// element order, line breaks, defaults or text cleaning shows up here. Fields left unset are part
// of the test: method TRF, service level SEPA, charge bearer SLEV and currency EUR are expected in
// the file without any setter call.
TEST(SepaCreditTransfer, WritesEveryLineInOrder)
{
    TCreditTransferInitiation doc;
    doc.setGrpHdrMsgId(QStringLiteral("MSG-0002"));
    // The zone is 3600 seconds ahead of UTC, so 23:30:00.007 must appear as 22:30:00.007Z. A
    // writer that printed the local clock reading would fail on this line.
    doc.setGrpHdrCreDtTm(QDateTime(QDate(2024, 1, 31), QTime(23, 30, 0, 7), QTimeZone(3600)));
    doc.setGrpHdrInitgPtyName(QStringLiteral("Transportes Ejemplo"));
    // The ampersand is replaced, not escaped: the file must hold "B-12.345.678 + co".
    doc.setGrpHdrInitgPtyId(QStringLiteral("B-12.345.678 & co"));
    // The document takes over the new block and hands back a plain pointer for filling it in, so
    // nothing here deletes it. AppendCdtTrfTxInfEntry works the same way for transactions.
    auto* b = doc.AppendPmtInfEntry(std::make_unique<TCreditTransferPaymentInformation>());
    b->setPmtInfId(QStringLiteral("PMT-0002"));
    b->setPmtTpInfInstrPrty(QStringLiteral("HIGH"));
    b->setReqdExctnDt(QDate(2024, 2, 1));
    b->setDbtrNm(QStringLiteral("Transportes Ejemplo"));
    b->DbtrAcct().setIBAN(QStringLiteral("ES9121000418450200051332"));
    b->DbtrAgt().setBIC(QStringLiteral("CAIXESBBXXX"));
    auto* t1 = b->AppendCdtTrfTxInfEntry(std::make_unique<TCreditTransferTransactionInformation>());
    t1->setPmtIdEndToEndId(QStringLiteral("PAGO-1"));
    // Amounts are written with two decimals, so 12 becomes 12.00 and 1234.5 becomes 1234.50. Their
    // sum, 1246.50, is expected twice: in the header and in the block.
    t1->setInstdAmt(money("12"));
    t1->CdtrAgt().setBIC(QStringLiteral("BSCHESMM"));
    // Each accented letter becomes one space, so the first word is expected as "Gas leos".
    t1->setCdtrNm(QStringLiteral("Gasóleos Peña"));
    t1->CdtrAcct().setIBAN(QStringLiteral("DE89370400440532013000"));
    t1->setRmtInfUstrd(QStringLiteral("Fra 1/24"));
    // The second transaction gets no end-to-end id, and the file must then say NOTPROVIDED.
    auto* t2 = b->AppendCdtTrfTxInfEntry(std::make_unique<TCreditTransferTransactionInformation>());
    t2->setInstdAmt(money("1234.5"));
    // With this marker in place of a BIC, the expected text has no CdtrAgt element at all for the
    // second transaction. Direct debits differ: there the marker is written out.
    t2->CdtrAgt().setOthrID(sepa::kNotProvided);
    t2->setCdtrNm(QStringLiteral("Taller"));
    t2->CdtrAcct().setIBAN(QStringLiteral("ES9121000418450200051332"));
    t2->setRmtInfUstrd(QStringLiteral("Fra 2/24"));

    // The helper ends each entry with CR LF, the last one included, which is the line ending the
    // writer uses. Adjacent literals without a comma between them form one line, as in the
    // Document tag.
    const QByteArray expected = lines({
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>",
        "<Document xmlns=\"urn:iso:std:iso:20022:tech:xsd:pain.001.001.03\" "
        "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
        "xsi:schemaLocation=\"urn:iso:std:iso:20022:tech:xsd:pain.001.001.03 pain.001.001.03.xsd\">",
        "<CstmrCdtTrfInitn>",
        "<GrpHdr>",
        "<MsgId>MSG-0002</MsgId>",
        "<CreDtTm>2024-01-31T22:30:00.007Z</CreDtTm>",
        "<NbOfTxs>2</NbOfTxs>",
        "<CtrlSum>1246.50</CtrlSum>",
        "<InitgPty>",
        "<Nm>Transportes Ejemplo</Nm>",
        "<Id><OrgId><Othr><Id>B-12.345.678 + co</Id></Othr></OrgId></Id>",
        "</InitgPty>",
        "</GrpHdr>",
        "<PmtInf>",
        "<PmtInfId>PMT-0002</PmtInfId>",
        "<PmtMtd>TRF</PmtMtd>",
        "<NbOfTxs>2</NbOfTxs>",
        "<CtrlSum>1246.50</CtrlSum>",
        "<PmtTpInf>",
        "<InstrPrty>HIGH</InstrPrty>",
        "<SvcLvl><Cd>SEPA</Cd></SvcLvl>",
        "</PmtTpInf>",
        "<ReqdExctnDt>2024-02-01</ReqdExctnDt>",
        "<Dbtr><Nm>Transportes Ejemplo</Nm></Dbtr>",
        "<DbtrAcct>",
        "<Id><IBAN>ES9121000418450200051332</IBAN></Id>",
        "</DbtrAcct>",
        "<DbtrAgt>",
        "<FinInstnId><BIC>CAIXESBBXXX</BIC></FinInstnId>",
        "</DbtrAgt>",
        "<ChrgBr>SLEV</ChrgBr>",
        "<CdtTrfTxInf>",
        "<PmtId><EndToEndId>PAGO-1</EndToEndId></PmtId>",
        "<Amt><InstdAmt Ccy=\"EUR\">12.00</InstdAmt></Amt>",
        "<CdtrAgt>",
        "<FinInstnId><BIC>BSCHESMM</BIC></FinInstnId>",
        "</CdtrAgt>",
        "<Cdtr><Nm>Gas leos Pe a</Nm></Cdtr>",
        "<CdtrAcct>",
        "<Id><IBAN>DE89370400440532013000</IBAN></Id>",
        "</CdtrAcct>",
        "<RmtInf><Ustrd>Fra 1/24</Ustrd></RmtInf>",
        "</CdtTrfTxInf>",
        "<CdtTrfTxInf>",
        "<PmtId><EndToEndId>NOTPROVIDED</EndToEndId></PmtId>",
        "<Amt><InstdAmt Ccy=\"EUR\">1234.50</InstdAmt></Amt>",
        "<Cdtr><Nm>Taller</Nm></Cdtr>",
        "<CdtrAcct>",
        "<Id><IBAN>ES9121000418450200051332</IBAN></Id>",
        "</CdtrAcct>",
        "<RmtInf><Ustrd>Fra 2/24</Ustrd></RmtInf>",
        "</CdtTrfTxInf>",
        "</PmtInf>",
        "</CstmrCdtTrfInitn>",
        "</Document>",
    });
    SepaLineWriter w;
    doc.SaveToStream(w);
    // Both sides are turned into std::string so that a failure prints readable text.
    EXPECT_EQ(w.data().toStdString(), expected.toStdString());
    // The skip comes after the byte comparison, so the exact text is checked even on a machine
    // without the schemas.
    if (sepatest::schemaDir().isEmpty())
        GTEST_SKIP() << "shared SEPA schemas not found (../shared/schemas/sepa)";
    EXPECT_EQ(sepatest::validateAgainstSchema(w.data(), sepa::kPain001_001_03), QStringList());
}

// The fixture holds nothing; it gives the test its parameter, a tuple of schema, number of
// payments and kind of text. The structured binding in the test depends on that order.
class SepaCreditTransferSchema : public ::testing::TestWithParam<sepatest::SchemaCase> {};

// Goes through SaveToDisk and reads the file back, so what is checked against the schema is the
// content on disk and not a buffer in memory.
TEST_P(SepaCreditTransferSchema, ValidatesAgainstTheOfficialSchema)
{
    const auto& [schema, payments, texts] = GetParam();
    // Skipping first means that without the schemas none of the checks below run, not even
    // Validate or the payment count.
    if (sepatest::schemaDir().isEmpty())
        GTEST_SKIP() << "shared SEPA schemas not found (../shared/schemas/sepa)";
    const auto doc = makeCreditTransfer(schema, payments, texts);
    EXPECT_EQ(doc->Validate(), QStringList());
    QTemporaryDir dir;
    // This stops the test at once, because every later step needs the folder.
    ASSERT_TRUE(dir.isValid());
    const QString name = dir.filePath(QStringLiteral("transferencias.xml"));
    doc->SaveToDisk(name);
    QFile file(name);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray xml = file.readAll();
    EXPECT_EQ(sepatest::validateAgainstSchema(xml, schema), QStringList());
    // Each transaction opens one such element, so the count must be exactly 1 or 1000. This would
    // reveal a lost or repeated transaction that still fits the schema.
    EXPECT_EQ(xml.count("<CdtTrfTxInf>"), payments);
    if (texts == Texts::NeedCleaning) {
        // These strings are the cleaned form of sample texts built by makeCreditTransfer,
        // including their runs of spaces. A change to the sample texts must be carried over here.
        EXPECT_NE(xml.indexOf("<Cdtr><Nm>Transportes Logro o + Pe a     0</Nm></Cdtr>"), -1);
        EXPECT_NE(xml.indexOf("<Ustrd>Fra.  Logro o  100. + m s: 0</Ustrd>"), -1);
        // The cast matters where char is signed: a byte such as 0xC3 would be negative there and
        // would pass the comparison with 128.
        for (char c : xml)
            ASSERT_TRUE(static_cast<unsigned char>(c) < 128) << "non-ASCII byte in the file";
    }
}

// Three schemas, two sizes and two kinds of text give 3 x 2 x 2 = 12 cases. The size of 1000
// exercises the count and the sum on a large file.
INSTANTIATE_TEST_SUITE_P(
    AllVersions, SepaCreditTransferSchema,
    ::testing::Combine(::testing::Values(sepa::kPain001_001_03, sepa::kPain001_002_03, sepa::kPain001_003_03),
                       ::testing::Values(1, 1000), ::testing::Values(Texts::Plain, Texts::NeedCleaning)),
    sepatest::paramName);

// Writes the same document twice, with and without a creditor BIC, to show that the agent element
// depends on the BIC.
TEST(SepaCreditTransfer, CreditorAgentOnlyWithBic)
{
    auto doc = makeCreditTransfer(sepa::kPain001_001_03, 1);
    auto* t = doc->PmtInfEntry(0)->CdtTrfTxInfEntry(0);
    t->CdtrAgt().setBIC(QStringLiteral("BSCHESMM"));
    EXPECT_NE(doc->SaveToBytes().indexOf("<CdtrAgt>\r\n<FinInstnId><BIC>BSCHESMM</BIC></FinInstnId>\r\n</CdtrAgt>"), -1);
    // Both calls are needed: the BIC has to go, and the marker states that its absence is
    // intended. Validate accepts this under pain.001.001.03; the refusals for a foreign account
    // and for pain.001.002.03 are in ValidationWarnings.
    t->CdtrAgt().setBIC(QString());
    t->CdtrAgt().setOthrID(sepa::kNotProvided);
    EXPECT_EQ(doc->SaveToBytes().indexOf("<CdtrAgt>"), -1);
    EXPECT_EQ(doc->Validate(), QStringList());
}

// Tests both sides of the limit: today is accepted and yesterday draws exactly one warning, with
// the date shown as dd/MM/yyyy.
TEST(SepaCreditTransfer, RequestedExecutionDate)
{
    auto doc = makeCreditTransfer(sepa::kPain001_001_03, 1);
    doc->PmtInfEntry(0)->setReqdExctnDt(reloj::hoy());
    EXPECT_EQ(doc->Validate(), QStringList());
    const QDate yesterday = reloj::hoy().addDays(-1);
    doc->PmtInfEntry(0)->setReqdExctnDt(yesterday);
    EXPECT_EQ(doc->Validate(), QStringList{QStringLiteral("Fecha de ejecución solicitada (ReqdExctnDt) \"%1\" demasiado "
                                                          "antigua.").arg(yesterday.toString(QStringLiteral("dd/MM/yyyy")))});
}

TEST(SepaCreditTransfer, NonPositiveAmountReportedButWritten)
{
    auto doc = makeCreditTransfer(sepa::kPain001_001_03, 1);
    // The warning shows the amount with four decimals, "-5.0000", while the file shows two,
    // "-5.00". Validate reports the value but does not stop or alter the writing.
    doc->PmtInfEntry(0)->CdtTrfTxInfEntry(0)->setInstdAmt(money("-5"));
    EXPECT_EQ(doc->Validate(), QStringList{QStringLiteral("InstdAmt \"-5.0000\" no válido. Se requiere un número positivo "
                                                          "con máximo dos decimales.")});
    EXPECT_NE(doc->SaveToBytes().indexOf("<Amt><InstdAmt Ccy=\"EUR\">-5.00</InstdAmt></Amt>"), -1);
}

// A block without transactions is left out of the file, while the header still carries a count of
// 0 and a sum of 0.00. No schema is set, so the document must report and write pain.001.001.03.
TEST(SepaCreditTransfer, EmptyDocumentAndDefaultSchema)
{
    TCreditTransferInitiation doc;
    doc.setGrpHdrInitgPtyName(QStringLiteral("Empresa"));
    doc.AppendPmtInfEntry(std::make_unique<TCreditTransferPaymentInformation>());
    EXPECT_EQ(doc.Schema(), sepa::kPain001_001_03);
    const QByteArray xml = doc.SaveToBytes();
    EXPECT_NE(xml.indexOf("xmlns=\"urn:iso:std:iso:20022:tech:xsd:pain.001.001.03\""), -1);
    EXPECT_NE(xml.indexOf("<NbOfTxs>0</NbOfTxs>\r\n<CtrlSum>0.00</CtrlSum>"), -1);
    EXPECT_EQ(xml.indexOf("<PmtInf>"), -1);
    // Looks for this one warning among the rest, because the nearly empty document may raise
    // others.
    EXPECT_TRUE(doc.Validate().contains(QStringLiteral("No se ha informado de transacciones.")));
}

// Runs a table of changes, each on a new document that would otherwise validate clean, and
// compares the complete list of warnings. Number and order both count, so adding or moving a check
// in Validate means updating the rows it touches.
TEST(SepaCreditTransfer, ValidationWarnings)
{
    using Mutate = std::function<void(TCreditTransferInitiation&)>;
    auto block = [](TCreditTransferInitiation& d) { return d.PmtInfEntry(0); };
    auto tx = [](TCreditTransferInitiation& d) { return d.PmtInfEntry(0)->CdtTrfTxInfEntry(0); };
    struct Case { const char* what; QString schema; Mutate mutate; QStringList warnings; };
    // Rows that use block or tx capture them by reference, so those helpers must live as long as
    // the table. The last row changes the final digit of a valid IBAN from 2 to 3, and its warning
    // quotes the number without the spaces.
    const Case cases[] = {
        {"unknown schema", sepa::kPain008_001_02, [](TCreditTransferInitiation&) {},
         {QStringLiteral("El esquema ISO \"pain.008.001.02\" es desconocido o no válido para este tipo de fichero XML.")}},
        {"header; the initiating party's id is optional", sepa::kPain001_001_03,
         [](TCreditTransferInitiation& d) {
             // Three fields are cleared but two warnings are expected, since a credit transfer may
             // go without the initiating party's id. The direct debit table expects a third
             // warning for it.
             d.setGrpHdrMsgId(QString());
             d.setGrpHdrInitgPtyName(QString());
             d.setGrpHdrInitgPtyId(QString());
         },
         {QStringLiteral("GrpHdrMsgId requerido."), QStringLiteral("GrpHdrInitgPtyName requerido.")}},
        {"header texts", sepa::kPain001_001_03,
         [](TCreditTransferInitiation& d) { d.setGrpHdrMsgId(QString(36, QLatin1Char('9'))); },
         {QStringLiteral("GrpHdrMsgId \"%1\" no válido.").arg(QString(36, QLatin1Char('9')))}},
        {"block", sepa::kPain001_001_03,
         [&](TCreditTransferInitiation& d) {
             block(d)->setPmtInfId(QString());
             block(d)->setDbtrNm(QString());
             block(d)->setPmtTpInfSvcLvlCd(QStringLiteral("NURG"));
             block(d)->setPmtTpInfInstrPrty(QStringLiteral("LOW"));
             block(d)->setChrgBr(QStringLiteral("DEBT"));
         },
         {QStringLiteral("PmtInfId requerido."), QStringLiteral("DbtrNm requerido."),
          QStringLiteral("PmtTpInfSvcLvlCd \"NURG\" no válido (valores válidos: SEPA)."),
          QStringLiteral("PmtTpInfInstrPrty \"LOW\" no válido (valores válidos: NORM, HIGH)."),
          QStringLiteral("ChrgBr \"DEBT\" no válido (valores válidos: SLEV).")}},
        {"priorities", sepa::kPain001_001_03,
         [&](TCreditTransferInitiation& d) { block(d)->setPmtTpInfInstrPrty(QStringLiteral("NORM")); }, {}},
        {"debtor", sepa::kPain001_001_03,
         [&](TCreditTransferInitiation& d) {
             // The German IBAN is well formed, so it draws the country warning and no IBAN
             // warning. The missing BIC is reported before the account, although it is cleared
             // after it.
             block(d)->setPmtInfId(QStringLiteral("Ñ"));
             block(d)->setDbtrNm(QString(71, QLatin1Char('d')));
             block(d)->DbtrAcct().setIBAN(QStringLiteral("DE89370400440532013000"));
             block(d)->DbtrAgt().setBIC(QString());
         },
         {QStringLiteral("PmtInfId \"Ñ\" no válido."),
          QStringLiteral("DbtrNm \"%1\" no válido.").arg(QString(71, QLatin1Char('d'))),
          QStringLiteral("BIC requerido (o se debe indicar OthrID = NOTPROVIDED)."),
          QStringLiteral("La cuenta del deudor debe ser del mismo país.")}},
        {"transaction", sepa::kPain001_001_03,
         [&](TCreditTransferInitiation& d) {
             tx(d)->setPmtIdEndToEndId(QString());
             tx(d)->setInstdAmtCcy(QString());
             tx(d)->setCdtrNm(QString());
             tx(d)->setRmtInfUstrd(QString());
             // The value is positive but has three decimals, so the limit of two decimals is what
             // refuses it.
             tx(d)->setInstdAmt(money("0.001"));
         },
         {QStringLiteral("PmtIdEndToEndId requerido. Fijar como NOTPROVIDED si es necesario."),
          QStringLiteral("InstdAmtCcy requerido."), QStringLiteral("CdtrNm requerido."),
          QStringLiteral("RmtInfUstrd requerido."),
          QStringLiteral("InstdAmt \"0.0010\" no válido. Se requiere un número positivo con máximo dos decimales.")}},
        {"transaction texts", sepa::kPain001_001_03,
         [&](TCreditTransferInitiation& d) {
             // The lengths 36, 71 and 141 are each one over the limits of 35, 70 and 140
             // characters. The British account without a BIC then adds the warning about banks of
             // another country.
             tx(d)->setPmtIdEndToEndId(QString(36, QLatin1Char('e')));
             tx(d)->setCdtrNm(QString(71, QLatin1Char('c')));
             tx(d)->setRmtInfUstrd(QString(141, QLatin1Char('r')));
             tx(d)->CdtrAgt().setBIC(QString());
             tx(d)->CdtrAgt().setOthrID(sepa::kNotProvided);
             tx(d)->CdtrAcct().setIBAN(QStringLiteral("GB82WEST12345698765432"));
         },
         {QStringLiteral("PmtIdEndToEndId \"%1\" no válido.").arg(QString(36, QLatin1Char('e'))),
          QStringLiteral("CdtrNm \"%1\" no válido.").arg(QString(71, QLatin1Char('c'))),
          QStringLiteral("RmtInfUstrd \"%1\" no válido.").arg(QString(141, QLatin1Char('r'))),
          QStringLiteral("Sólo se permiten bancos del mismo país para cuentas sólo IBAN (no se ha proporcionado BIC).")}},
        {"only IBAN under 002.03", sepa::kPain001_002_03,
         [&](TCreditTransferInitiation& d) {
             // This schema refuses an account without a BIC outright, whatever its country.
             tx(d)->CdtrAgt().setBIC(QString());
             tx(d)->CdtrAgt().setOthrID(sepa::kNotProvided);
         },
         {QStringLiteral("Sólo IBAN no permitido para este esquema.")}},
        {"creditor account", sepa::kPain001_003_03,
         [&](TCreditTransferInitiation& d) { tx(d)->CdtrAcct().setIBAN(QStringLiteral("ES91 2100 0418 4502 0005 1333")); },
         {QStringLiteral("IBAN \"ES9121000418450200051333\" no válido.")}},
    };
    for (const auto& c : cases) {
        // A new document per row keeps the changes of one row out of the next.
        auto doc = makeCreditTransfer(c.schema, 1);
        c.mutate(*doc);
        EXPECT_EQ(doc->Validate(), c.warnings) << c.what;
        // Saving must not throw for any row, however incomplete the document.
        EXPECT_NO_THROW(doc->SaveToBytes()) << c.what;
    }
}

TEST(SepaCreditTransfer, AnyTextGivesWellFormedXml)
{
    // The fixed seed repeats the same texts on each run, so a failing round can be reproduced. All
    // setters draw from this one generator, so adding or reordering calls changes every text that
    // follows.
    QRandomGenerator rng(20240131);
    auto text = [&] { return sepatest::randomText(rng); };
    for (int round = 0; round < 200; ++round) {
        // Even rounds use pain.001.001.03 and odd rounds pain.001.003.03. Of the two transactions
        // the first gets random texts and the second keeps its sample values.
        auto doc = makeCreditTransfer(round % 2 ? sepa::kPain001_003_03 : sepa::kPain001_001_03, 2);
        doc->setGrpHdrMsgId(text());
        doc->setGrpHdrInitgPtyName(text());
        doc->setGrpHdrInitgPtyId(text());
        auto* b = doc->PmtInfEntry(0);
        b->setPmtInfId(text());
        b->setPmtMtd(text());
        b->setPmtTpInfInstrPrty(text());
        b->setPmtTpInfSvcLvlCd(text());
        b->setDbtrNm(text());
        b->DbtrAcct().setIBAN(text());
        b->DbtrAgt().setBIC(text());
        b->setChrgBr(text());
        auto* t = b->CdtTrfTxInfEntry(0);
        t->setPmtIdEndToEndId(text());
        t->setInstdAmtCcy(text());
        t->CdtrAgt().setBIC(text());
        t->setCdtrNm(text());
        t->CdtrAcct().setIBAN(text());
        t->setRmtInfUstrd(text());
        // The warnings themselves are ignored, as random text can draw many; what counts is that
        // validation copes with it.
        ASSERT_NO_THROW(doc->Validate());
        const QByteArray xml = doc->SaveToBytes();
        ASSERT_TRUE(sepatest::isWellFormed(xml)) << "round " << round << "\n" << xml.toStdString();
    }
}
