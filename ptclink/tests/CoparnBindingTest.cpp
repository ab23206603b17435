// The container-announcement binding.
#include "portmessages/PorticUtil.h"
#include "portmessages/tests/BindingRoundTrip.h"
#include "xml/XmlError.h"
#include "ptclink/COPARNE01_v30.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace coparne01;

namespace {

// Builds a document from inline text for the cases the fixture file does not cover, such as
// missing elements or another root.
xmlbind::Document load(const QString& text)
{
    xmlbind::Document d;
    d.loadText(text);
    return d;
}

} // namespace

// Follows the header from the interchange data to the message data, including the conversion of
// coded values by PorticUtil.
TEST(CoparnBinding, FileReadAsTheReceiveQueueReadsIt)
{
    xmlbind::Document d;
    d.loadFile(QStringLiteral(VELMORA_TEST_DATA_DIR "/portic/coparne01.xml"));
    const auto root = TXMLCOPARNE01::bind(d);
    const auto header = root.COPARNE01HEADER();
    EXPECT_EQ(header.Anxs_interchangeheader().Anxe_senderidentification(), QStringLiteral("TERMINAL07"));
    EXPECT_EQ(header.Anxs_interchangeheader().Anxe_recipientidentification(), QStringLiteral("A08123456"));
    EXPECT_EQ(header.Anxs_messageheader().Anxe_messagereferencenumber(), QStringLiteral("CP000123"));
    EXPECT_EQ(header.Anxs_messageheader().Anxe_messagetype(), QStringLiteral("COPARN"));
    // The coded message function is checked through its translation to text, so the binding and
    // the helper have to agree on the code.
    EXPECT_EQ(PorticUtil::TextoFuncionMensaje(header.Trsd_beginningofmessage().Tred_messagefunctioncoded()),
              QStringLiteral("Sustitución"));
    // Fatal, so the date below is compared just when the period carries the expected qualifier.
    ASSERT_EQ(header.Trcd_datetimeperiod().Tred_datetimeperiodqualifier(), QStringLiteral("137"));
    // The expected value is in local time. 29 February 2024 also exercises a leap day.
    EXPECT_EQ(PorticUtil::FechaEDI(header.Trcd_datetimeperiod().Tred_datetimeperiod()),
              QDateTime(QDate(2024, 2, 29), QTime(17, 45), Qt::LocalTime));
    EXPECT_EQ(header.Trsd_freetext().Count(), 0);
}

// The header here holds nothing but an interchange element, so the whole date period is missing
// and its qualifier is read through an absent parent.
TEST(CoparnBinding, HeaderWithoutDateReadsEmptyQualifier)
{
    xmlbind::Document d = load(QStringLiteral("<COPARNE01><COPARNE01.HEADER><anxs_interchange.header/></COPARNE01.HEADER></COPARNE01>"));
    EXPECT_EQ(TXMLCOPARNE01::bind(d).COPARNE01HEADER().Trcd_datetimeperiod().Tred_datetimeperiodqualifier(), QString());
}

// Accessors of the same name differ by group: Trcd_reference is a list in group 1 but a single
// element in the equipment of group 9.
TEST(CoparnBinding, SingleHereListThere)
{
    xmlbind::Document d;
    d.loadFile(QStringLiteral(VELMORA_TEST_DATA_DIR "/portic/coparne01.xml"));
    const auto root = TXMLCOPARNE01::bind(d);
    const auto group1 = root.COPARNE01GROUP1();
    ASSERT_EQ(group1.Trcd_reference().Count(), 2) << "references around a date still count together";
    EXPECT_EQ(group1.Trcd_reference()[1].Tred_referencenumber(), QStringLiteral("BL2"));
    ASSERT_EQ(group1.Trcd_datetimeperiod().Count(), 1);
    EXPECT_EQ(group1.Trcd_datetimeperiod()[0].Tred_datetimeperiod(), QStringLiteral("20240301"));

    // Count is checked before taking item 0, as with the other lists in this test.
    ASSERT_EQ(root.COPARNE01GROUP9().Count(), 1);
    const auto equipment = root.COPARNE01GROUP9()[0];
    EXPECT_EQ(equipment.Trcd_reference().Tred_referencenumber(), QStringLiteral("EQREF"));
    const auto measurements = equipment.Trsd_measurements();
    ASSERT_EQ(measurements.Count(), 3);
    // The values must come in document order: index 0 reads 1, index 1 reads 2 and index 2 reads
    // 3.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(measurements[i].Tred_measurementvalue(), QString::number(i + 1));
    const auto texts = equipment.Trsd_freetext();
    ASSERT_EQ(texts.Count(), 2);
    EXPECT_EQ(texts[0].Trcd_textliteral().Tred_freetext(), QStringLiteral("primero"));
    EXPECT_EQ(texts[1].Trcd_textliteral().Tred_freetext(), QStringLiteral("segundo"));
    EXPECT_EQ(texts[1].Trcd_textreference().Tred_freetextidentification(), QStringLiteral("T2"));
    // Compared as text, so the minus sign has to survive.
    EXPECT_EQ(equipment.Trsd_temperature().Tred_temperaturesetting(), QStringLiteral("-18"));
    // A chain of three single elements that ends in an empty text instead of an exception.
    EXPECT_EQ(root.COPARNE01GROUP2().Trsd_detailsoftransport().Trcd_carrier().Tred_carriername(), QString());
}

TEST(CoparnBinding, OtherRootsCannotBeBound)
{
    xmlbind::Document d = load(QStringLiteral("<APERAK/>"));
    // A try block and not EXPECT_THROW, because the message is compared too. FAIL records the
    // failure and returns, so it does not end up in the catch below.
    try {
        TXMLCOPARNE01::bind(d);
        FAIL() << "bound a foreign root";
    } catch (const XmlError& e) {
        EXPECT_EQ(e.mensaje(), QStringLiteral("El elemento raíz del documento es APERAK y no COPARNE01."));
    }
}

// Binding an empty document and filling it through the visitor gives the tree that is written,
// reloaded and checked.
TEST(CoparnBinding, WholeTreeRoundTripsThroughAFile)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("coparn.xml"));
    xmlbind::Document built;
    roundtrip::FillVisitor fill;
    TXMLCOPARNE01::bind(built).visit(fill);
    built.writeFile(path);

    xmlbind::Document read;
    read.loadFile(path);
    // Snapshot from before the check visitor, compared at the end to show that reading leaves the
    // document unchanged.
    const QByteArray before = read.toBytes();
    roundtrip::CheckVisitor check;
    TXMLCOPARNE01::bind(read).visit(check);
    EXPECT_TRUE(check.differences.isEmpty()) << qPrintable(check.differences.join(QLatin1Char('\n')));
    EXPECT_EQ(check.leaves, fill.leaves);
    // Guards against a visit that reaches few or no leaves, where the equality above would prove
    // nothing.
    EXPECT_GT(fill.leaves, 50);
    EXPECT_EQ(read.toBytes(), before);
}
