// The three transport-instruction bindings generated from one tree.
#include "portmessages/IFTMIN2I05.h"
#include "portmessages/IFTMINE03.h"
#include "portmessages/IFTMINT0325.h"
#include "portmessages/PorticUtil.h"
#include "portmessages/tests/BindingRoundTrip.h"
#include "xml/XmlError.h"

#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Tests keep the returned document in a local before binding to it, because the bindings hand out
// nodes that belong to this document.
xmlbind::Document load(const QString& text)
{
    xmlbind::Document d;
    d.loadText(text);
    return d;
}

// Turns the outcome of a call into a string that can be compared: the message of an XmlError, or a
// marker when nothing was thrown. An exception of another type is not caught here and fails the
// test.
QString errorOf(const std::function<void()>& f)
{
    try {
        f();
    } catch (const XmlError& e) {
        return e.mensaje();
    }
    return QStringLiteral("<sin error>");
}

// Every text empty and every list empty, at any depth.
struct EmptyVisitor {
    // Bare names of the members that were not empty. No path is kept, so a name used in several
    // groups does not tell which group it came from.
    QStringList found;
    // Reads the value through the getter and ignores the setter. The getter may throw XmlError
    // when the node does not hold a single text, and that error passes through the whole walk.
    template <class G, class S>
    void text(const char* name, G&& get, S&&)
    {
        if (!get().isEmpty())
            found << QString::fromUtf8(name);
    }
    // Goes down into a child that occurs once, with the same visitor, so findings at every depth
    // end up in one list.
    template <class T>
    void single(const char*, const T& node) { node.visit(*this); }
    // Only the count is looked at. The items are not visited, because one item is already enough
    // to report the list.
    template <class T>
    void list(const char* name, const xmlbind::NodeList<T>& l)
    {
        if (l.Count() != 0)
            found << QString::fromUtf8(name);
    }
    void texts(const char* name, const xmlbind::TextList& l)
    {
        if (l.Count() != 0)
            found << QString::fromUtf8(name);
    }
};

// Fills a whole tree, writes it to a real file, reads it back into a new
// document and checks every value through the typed accessors.
template <class Root>
void roundTrip(const char* rootName)
{
    QTemporaryDir dir;
    // A fatal assertion only leaves this function. The caller goes on with its next root type.
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("%1.xml").arg(QLatin1String(rootName)));

    xmlbind::Document built;
    roundtrip::FillVisitor fill;
    // The document starts without a root, so the element name found in the file later comes from
    // the binding itself.
    Root::bind(built).visit(fill);
    built.writeFile(path);

    xmlbind::Document read;
    read.loadFile(path);
    EXPECT_STREQ(read.documentElement().name(), rootName);
    // Taken before the check walk because reading a missing element through an accessor creates
    // it. If the file lacked an element, the walk would add it and the second toBytes would differ
    // from this copy.
    const QByteArray before = read.toBytes();
    roundtrip::CheckVisitor check;
    Root::bind(read).visit(check);
    EXPECT_TRUE(check.differences.isEmpty()) << qPrintable(check.differences.join(QLatin1Char('\n')));
    // An empty list of differences would also result from a walk that visited too little, so both
    // walks must have counted the same leaves.
    EXPECT_EQ(check.leaves, fill.leaves);
    // Guards against a fill that hardly visits anything, which would make the comparisons above
    // pass without proving much.
    EXPECT_GT(fill.leaves, 50);
    EXPECT_EQ(read.toBytes(), before) << "every element read back was in the file";
}

} // namespace

TEST(IftminBindings, WholeTreesRoundTripThroughFiles)
{
    roundTrip<iftmint03::TXMLIFTMINT03>("IFTMINT03");
    roundTrip<iftmine03::TXMLIFTMINE03>("IFTMINE03");
    roundTrip<iftmin2i05::TXMLIFTMIN2I05>("IFTMIN2I05");
}

TEST(IftminBindings, OnlyTheRootReadsEmptyEverywhere)
{
    {
        xmlbind::Document d = load(QStringLiteral("<IFTMINT03/>"));
        EmptyVisitor v;
        iftmint03::GetIFTMINT03(d).visit(v);
        EXPECT_TRUE(v.found.isEmpty()) << qPrintable(v.found.join(QLatin1Char(',')));
    }
    {
        xmlbind::Document d = load(QStringLiteral("<IFTMINE03/>"));
        EmptyVisitor v;
        iftmine03::GetIFTMINE03(d).visit(v);
        EXPECT_TRUE(v.found.isEmpty()) << qPrintable(v.found.join(QLatin1Char(',')));
    }
    {
        xmlbind::Document d = load(QStringLiteral("<IFTMIN2I05/>"));
        EmptyVisitor v;
        const auto root = iftmin2i05::GetIFTMIN2I05(d);
        root.visit(v);
        EXPECT_TRUE(v.found.isEmpty()) << qPrintable(v.found.join(QLatin1Char(',')));
        // The repeated group 20 sits inside the single group 18, so this asks for a list below a
        // parent that the text did not contain.
        EXPECT_EQ(root.IFTMIN2I05GROUP18().IFTMIN2I05GROUP20().Count(), 0);
    }
}

TEST(IftminBindings, RootFunctionsCreateAMissingRootAndRefuseAnother)
{
    // With no root at all the function creates one under the expected name. Only a root with
    // another name is refused.
    xmlbind::Document empty;
    const auto root = iftmint03::GetIFTMINT03(empty);
    EXPECT_EQ(root.nodeName(), QStringLiteral("IFTMINT03"));

    // The message gives the name found first and the name wanted second. Two different bindings
    // are tried on the same document to show that both names vary.
    xmlbind::Document exportDoc = load(QStringLiteral("<IFTMINE03><IFTMINE03.HEADER/></IFTMINE03>"));
    EXPECT_EQ(errorOf([&] { iftmin2i05::GetIFTMIN2I05(exportDoc); }),
              QStringLiteral("El elemento raíz del documento es IFTMINE03 y no IFTMIN2I05."));
    EXPECT_EQ(errorOf([&] { iftmint03::GetIFTMINT03(exportDoc); }),
              QStringLiteral("El elemento raíz del documento es IFTMINE03 y no IFTMINT03."));
    // Root names are compared with case, so the lower-case root is refused.
    xmlbind::Document lower = load(QStringLiteral("<iftmine03/>"));
    // The prefix belongs to the marker that errorOf returns when nothing was thrown. Not finding
    // it means that an XmlError was raised, whatever its wording.
    EXPECT_FALSE(errorOf([&] { iftmine03::GetIFTMINE03(lower); }).startsWith(QStringLiteral("<sin")));
    // Binding after the root was read unbound.
    EXPECT_STREQ(exportDoc.documentElement().name(), "IFTMINE03");
    // The refused attempts left the root usable, and the binding refers to the document's own node
    // instead of a copy.
    EXPECT_EQ(iftmine03::GetIFTMINE03(exportDoc).xmlNode(), exportDoc.documentElement());
}

TEST(IftminT03, MissingGroupIsCreatedAfterTheRootsOtherChildren)
{
    // The root has a header and a group 11 but no group 8, which is the group read below.
    xmlbind::Document d = load(QStringLiteral("<IFTMINT03><IFTMINT03.HEADER/><IFTMINT03.GROUP11/></IFTMINT03>"));
    const auto root = iftmint03::GetIFTMINT03(d);
    // This one read goes three levels down and creates the group, the details element and the leaf
    // on its way. A read can therefore change the document.
    EXPECT_EQ(root.IFTMINT03GROUP8().Trsd_detailsoftransport().Tred_modeoftransportcoded(), QString());
    // The created group goes to the end, after group 11, even though its number is lower. Creation
    // does not sort the children.
    const pugi::xml_node last = d.documentElement().last_child();
    EXPECT_STREQ(last.name(), "IFTMINT03.GROUP8");
    EXPECT_STREQ(last.first_child().name(), "trsd_details.of.transport");
    EXPECT_STREQ(last.first_child().first_child().name(), "tred_mode.of.transport.coded");
    EXPECT_FALSE(last.first_child().first_child().first_child()) << "created empty";
}

TEST(IftminT03, SingleHereListThere)
{
    // The same element names follow different rules by parent. The free text is a list in the
    // header and single in group 37, while the reference is single in group 3 and a list in group
    // 37.
    xmlbind::Document d = load(QStringLiteral(
        "<IFTMINT03><IFTMINT03.HEADER>"
        "<trsd_free.text><tred_text.coded>A</tred_text.coded></trsd_free.text>"
        "<trsd_free.text><tred_text.coded>B</tred_text.coded></trsd_free.text></IFTMINT03.HEADER>"
        "<IFTMINT03.GROUP3><trcd_reference><tred_reference.number>R1</tred_reference.number></trcd_reference>"
        "<trcd_reference><tred_reference.number>R2</tred_reference.number></trcd_reference></IFTMINT03.GROUP3>"
        "<IFTMINT03.GROUP37><trsd_free.text><tred_text.coded>E1</tred_text.coded></trsd_free.text>"
        "<trsd_free.text><tred_text.coded>E2</tred_text.coded></trsd_free.text>"
        "<trcd_reference><tred_reference.number>Q1</tred_reference.number></trcd_reference>"
        "<trcd_reference><tred_reference.number>Q2</tred_reference.number></trcd_reference>"
        "<trsd_number.of.units><trcd_number.of.unit.details>3</trcd_number.of.unit.details></trsd_number.of.units>"
        "</IFTMINT03.GROUP37></IFTMINT03>"));
    const auto root = iftmint03::GetIFTMINT03(d);
    const auto header = root.IFTMINT03HEADER();
    // Fatal, because the next line indexes the second item and an index beyond the list raises an
    // error.
    ASSERT_EQ(header.Trsd_freetext().Count(), 2);
    EXPECT_EQ(header.Trsd_freetext()[1].Tred_textcoded(), QStringLiteral("B"));
    // Group 3 holds R1 and R2, but its reference is bound as single, so the accessor gives the
    // first.
    EXPECT_EQ(root.IFTMINT03GROUP3()[0].Trcd_reference().Tred_referencenumber(), QStringLiteral("R1"));
    const auto equipment = root.IFTMINT03GROUP37()[0];
    EXPECT_EQ(equipment.Trsd_freetext().Tred_textcoded(), QStringLiteral("E1")) << "single: the first one";
    ASSERT_EQ(equipment.Trcd_reference().Count(), 2);
    EXPECT_EQ(equipment.Trcd_reference()[1].Tred_referencenumber(), QStringLiteral("Q2"));
    EXPECT_EQ(equipment.Trsd_numberofunits().Trcd_numberofunitdetails(), QStringLiteral("3"));

    // The accessor of a twice-given single element writes the first one.
    equipment.Trsd_freetext().setTred_textcoded(QStringLiteral("E1b"));
    // Looks at the raw nodes instead of the accessor, so a setter that wrote to the wrong sibling
    // could not be hidden by a getter with the same mistake.
    EXPECT_EQ(QString::fromUtf8(equipment.xmlNode().child("trsd_free.text").child("tred_text.coded").child_value()), QStringLiteral("E1b"));
    // The second element keeps its text, so the setter changed the first in place and did not
    // touch its siblings.
    EXPECT_EQ(QString::fromUtf8(equipment.xmlNode().child("trsd_free.text").next_sibling("trsd_free.text").child("tred_text.coded").child_value()),
              QStringLiteral("E2"));
}

TEST(IftminT03, RepeatedLinesOfAParty)
{
    // Name and street are elements whose only content is repeated lines, and the bindings expose
    // them directly as lists of texts. The second name line is present but empty.
    xmlbind::Document d = load(QStringLiteral(
        "<IFTMINT03><IFTMINT03.GROUP11><trsd_name.and.address>"
        "<trcd_name.and.address><tred_name.and.address.line>Transportes Turia</tred_name.and.address.line>"
        "<tred_name.and.address.line/></trcd_name.and.address>"
        "<trcd_street><tred_street.and.number.p.o.box>Av. del Puerto 1</tred_street.and.number.p.o.box></trcd_street>"
        "<tred_city.name>Valencia</tred_city.name>"
        "</trsd_name.and.address></IFTMINT03.GROUP11></IFTMINT03>"));
    const auto party = iftmint03::GetIFTMINT03(d).IFTMINT03GROUP11()[0].Trsd_nameandaddress();
    const auto names = party.Trcd_nameandaddress();
    ASSERT_EQ(names.Count(), 2);
    EXPECT_EQ(names[0], QStringLiteral("Transportes Turia"));
    // An empty element still counts as an item and reads as an empty text, which is why the count
    // above is 2.
    EXPECT_EQ(names[1], QString());
    EXPECT_EQ(party.Trcd_street().Count(), 1);
    EXPECT_EQ(party.Trcd_street()[0], QStringLiteral("Av. del Puerto 1"));
    EXPECT_EQ(party.Tred_cityname(), QStringLiteral("Valencia"));
    // Inserting at 0 moves the existing lines up by one, and the list object already held sees the
    // change without being fetched again.
    names.Insert(0, QStringLiteral("Primera"));
    EXPECT_EQ(names[0], QStringLiteral("Primera"));
    EXPECT_EQ(names[1], QStringLiteral("Transportes Turia"));
    // Two lines plus the inserted one make 3, so valid indexes are 0 to 2 and 3 is the first one
    // refused.
    EXPECT_EQ(errorOf([&] { names.Items(3); }), QStringLiteral("Índice de lista fuera de límites (3); la lista tiene 3 elementos."));
}

TEST(IftminE03, ItemsSeparatedByOtherElementsAndCaseDifferences)
{
    // Of the four children only the first and the last match the group name exactly. The second is
    // another group and the third differs in case. The last one holds its reference in capitals.
    xmlbind::Document d = load(QStringLiteral(
        "<IFTMINE03><IFTMINE03.GROUP3><trcd_reference><tred_reference.number>1</tred_reference.number></trcd_reference></IFTMINE03.GROUP3>"
        "<IFTMINE03.GROUP8/>"
        "<IFTMINE03.group3><trcd_reference><tred_reference.number>x</tred_reference.number></trcd_reference></IFTMINE03.group3>"
        "<IFTMINE03.GROUP3><TRCD_REFERENCE><tred_reference.number>y</tred_reference.number></TRCD_REFERENCE></IFTMINE03.GROUP3>"
        "</IFTMINE03>"));
    const auto groups = iftmine03::GetIFTMINE03(d).IFTMINE03GROUP3();
    // The other elements between the two matches neither end the list nor count in it.
    ASSERT_EQ(groups.Count(), 2);
    EXPECT_EQ(groups[0].Trcd_reference().Tred_referencenumber(), QStringLiteral("1"));
    EXPECT_EQ(groups[1].Trcd_reference().Tred_referencenumber(), QString()) << "a name in capitals is not the element";
    // Insert returns the new item already attached to the document, so the value set through it
    // shows up in groups[0], and the old first item moves to index 1.
    const auto added = groups.Insert(0);
    added.Trcd_reference().setTred_referencenumber(QStringLiteral("0"));
    EXPECT_EQ(groups.Count(), 3);
    EXPECT_EQ(groups[0].Trcd_reference().Tred_referencenumber(), QStringLiteral("0"));
    EXPECT_EQ(groups[1].Trcd_reference().Tred_referencenumber(), QStringLiteral("1"));
    // Remove takes the item itself and gives 0, the position it held. The count then goes from 3
    // back to 2.
    EXPECT_EQ(groups.Remove(added), 0);
    EXPECT_EQ(groups.Count(), 2);
}

TEST(IftminE03, LeafRules)
{
    // One leaf has its text in a CDATA section and the other wraps it in a child element, so the
    // first is readable and the second is not.
    xmlbind::Document d = load(QStringLiteral(
        "<IFTMINE03><IFTMINE03.HEADER><anxs_message.header>"
        "<anxe_message.type><![CDATA[IFT<MIN>]]></anxe_message.type>"
        "<anxe_message.reference.number><b>1</b></anxe_message.reference.number>"
        "</anxs_message.header></IFTMINE03.HEADER></IFTMINE03>"));
    const auto header = iftmine03::GetIFTMINE03(d).IFTMINE03HEADER().Anxs_messageheader();
    EXPECT_EQ(header.Anxe_messagetype(), QStringLiteral("IFT<MIN>"));
    // The leaf holds an element instead of a text. The accessor reports that with the node name
    // and returns neither an empty value nor the inner 1.
    EXPECT_EQ(errorOf([&] { header.Anxe_messagereferencenumber(); }),
              QStringLiteral("El nodo anxe_message.reference.number no contiene un único texto."));
    // Reading the group as a text is refused as well.
    EXPECT_EQ(errorOf([&] { header.text(); }), QStringLiteral("El nodo anxs_message.header no contiene un único texto."));
}

TEST(IftminE03, FileReadAsTheServiceAndTheMapperReadIt)
{
    xmlbind::Document d;
    // The directory macro must expand to a string literal, since it is joined to the rest of the
    // path at compile time.
    d.loadFile(QStringLiteral(VELMORA_TEST_DATA_DIR "/portic/iftmine03.xml"));
    const auto root = iftmine03::GetIFTMINE03(d);
    const auto header = root.IFTMINE03HEADER();
    EXPECT_EQ(header.Anxs_interchangeheader().Anxe_senderidentification(), QStringLiteral("NAVIERA01"));
    EXPECT_EQ(header.Anxs_interchangeheader().Anxe_recipientidentification(), QStringLiteral("A08123456"));
    EXPECT_EQ(header.Anxs_messageheader().Anxe_messagereferencenumber(), QStringLiteral("MSG000871"));
    EXPECT_EQ(header.Anxs_messageheader().Anxe_messagetype(), QStringLiteral("IFTMIN"));
    EXPECT_EQ(header.Trsd_beginningofmessage().Tred_documentmessagenumber(), QStringLiteral("ORD-2023-0099"));
    EXPECT_EQ(PorticUtil::TextoFuncionMensaje(header.Trsd_beginningofmessage().Tred_messagefunctioncoded()), QStringLiteral("Original"));
    EXPECT_EQ(header.Trcd_datetimeperiod().Tred_datetimeperiodqualifier(), QStringLiteral("137"));
    // The expected value is in local time, so FechaEDI must not treat the text of the message as
    // UTC.
    EXPECT_EQ(PorticUtil::FechaEDI(header.Trcd_datetimeperiod().Tred_datetimeperiod()),
              QDateTime(QDate(2023, 11, 2), QTime(9, 15), Qt::LocalTime));
    ASSERT_EQ(header.Trsd_freetext().Count(), 2);
    // The characters reserved in XML must arrive as plain characters, not in their escaped form.
    EXPECT_EQ(header.Trsd_freetext()[0].Trcd_textliteral().Tred_freetext(), QStringLiteral("Carga & descarga <urgente>"));
    // The second free text gives an empty code and no error.
    EXPECT_EQ(header.Trsd_freetext()[1].Tred_textcoded(), QString());
    ASSERT_EQ(root.IFTMINE03GROUP3().Count(), 2) << "group 3 items around group 8";
    EXPECT_EQ(root.IFTMINE03GROUP3()[1].Trcd_reference().Tred_referencenumber(), QStringLiteral("BL-5566"));
    // In group 8 the date element is a list, whereas the header above binds the same element as
    // single.
    const auto dates = root.IFTMINE03GROUP8().Trcd_datetimeperiod();
    ASSERT_EQ(dates.Count(), 2);
    EXPECT_EQ(dates[1].Tred_datetimeperiodqualifier(), QStringLiteral("200"));
    const auto party = root.IFTMINE03GROUP11()[0].Trsd_nameandaddress();
    EXPECT_EQ(party.Tred_nameandaddressline(), QStringLiteral("Exportaciones Levante, S.L."));
    EXPECT_EQ(party.Tred_postcode(), QStringLiteral("46024"));
    EXPECT_EQ(root.IFTMINE03GROUP18().Trsd_goodsitemdetails().Tred_numberofpackages(), QStringLiteral("24"));
    EXPECT_EQ(root.IFTMINE03GROUP18().Trsd_freetext().Trcd_textliteral().Tred_freetext(), QStringLiteral("Azulejos"));
    const auto equipment = root.IFTMINE03GROUP37();
    EXPECT_EQ(equipment.Trsd_equipmentdetails().Tred_equipmentidentificationnumber(), QStringLiteral("CSQU3054383"));
    EXPECT_EQ(equipment.Trsd_equipmentdetails().Tred_equipmentsizeandtypeidentification(), QStringLiteral("42G1"));
    EXPECT_EQ(equipment.Trsd_measurements().Tred_measurementvalue(), QStringLiteral("18500"));
    EXPECT_EQ(equipment.Trsd_sealnumber().Tred_sealnumber(), QStringLiteral("SEAL-001"));
    // A repeated element that does not occur gives a list with no items, so callers can loop over
    // it without checking first.
    EXPECT_EQ(equipment.Trcd_range().Count(), 0);
}

TEST(IftminE03, SecondDateOfTheHeaderIsNotReachable)
{
    xmlbind::Document d = load(QStringLiteral(
        "<IFTMINE03><IFTMINE03.HEADER>"
        "<trcd_date.time.period><tred_date.time.period>1</tred_date.time.period></trcd_date.time.period>"
        "<trcd_date.time.period><tred_date.time.period>2</tred_date.time.period></trcd_date.time.period>"
        "</IFTMINE03.HEADER></IFTMINE03>"));
    // The header binds its date as single, so the first of the two is read and the value 2 cannot
    // be reached through this accessor.
    EXPECT_EQ(iftmine03::GetIFTMINE03(d).IFTMINE03HEADER().Trcd_datetimeperiod().Tred_datetimeperiod(), QStringLiteral("1"));
}

TEST(Iftmin2I05, RepeatsThatDifferFromTheExportVariant)
{
    // Group 20 repeats inside group 18 with a range between its items. In group 37 the reference
    // is single and the free text is a list, the reverse of the IFTMINT03 binding.
    xmlbind::Document d = load(QStringLiteral(
        "<IFTMIN2I05><IFTMIN2I05.GROUP18>"
        "<IFTMIN2I05.GROUP20><trsd_measurements><tred_measurement.value>10</tred_measurement.value></trsd_measurements></IFTMIN2I05.GROUP20>"
        "<trcd_range/>"
        "<IFTMIN2I05.GROUP20><trsd_measurements><tred_measurement.value>20</tred_measurement.value></trsd_measurements></IFTMIN2I05.GROUP20>"
        "</IFTMIN2I05.GROUP18><IFTMIN2I05.GROUP37>"
        "<trcd_reference><tred_reference.number>A</tred_reference.number></trcd_reference>"
        "<trcd_reference><tred_reference.number>B</tred_reference.number></trcd_reference>"
        "<trsd_free.text><tred_text.coded>1</tred_text.coded></trsd_free.text>"
        "<trsd_free.text><tred_text.coded>2</tred_text.coded></trsd_free.text>"
        "</IFTMIN2I05.GROUP37></IFTMIN2I05>"));
    const auto root = iftmin2i05::GetIFTMIN2I05(d);
    const auto group20 = root.IFTMIN2I05GROUP18().IFTMIN2I05GROUP20();
    ASSERT_EQ(group20.Count(), 2);
    EXPECT_EQ(group20[0].Trsd_measurements().Tred_measurementvalue(), QStringLiteral("10"));
    EXPECT_EQ(group20[1].Trsd_measurements().Tred_measurementvalue(), QStringLiteral("20"));
    // The range element is empty but present, so it counts as one item.
    EXPECT_EQ(root.IFTMIN2I05GROUP18().Trcd_range().Count(), 1);
    EXPECT_EQ(root.IFTMIN2I05GROUP37().Trcd_reference().Tred_referencenumber(), QStringLiteral("A"));
    ASSERT_EQ(root.IFTMIN2I05GROUP37().Trsd_freetext().Count(), 2);
    EXPECT_EQ(root.IFTMIN2I05GROUP37().Trsd_freetext()[1].Tred_textcoded(), QStringLiteral("2"));
}

TEST(IftminBindings, StrictNodeReadingDoesNotAffectBindings)
{
    // The setting is reached without an object and so is shared by the whole process. It is saved
    // here and put back at the end so that later tests find it unchanged.
    const bool saved = PorticUtil::NodosObligatorios();
    PorticUtil::setNodosObligatorios(true);
    xmlbind::Document d = load(QStringLiteral("<IFTMINE03/>"));
    // Even with the setting on, a missing group three levels above the value reads as an empty
    // text and does not raise an error.
    EXPECT_EQ(iftmine03::GetIFTMINE03(d).IFTMINE03GROUP37().Trsd_sealnumber().Tred_sealnumber(), QString());
    PorticUtil::setNodosObligatorios(saved);
}

TEST(IftminBindings, MangledInstructionsNeverCrash)
{
    QFile f(QStringLiteral(VELMORA_TEST_DATA_DIR "/portic/iftmine03.xml"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray good = f.readAll();
    // The fixed seed gives the same sequence of damaged inputs on each run, so a failing round can
    // be repeated.
    QRandomGenerator rng(5120);
    int walked = 0;
    for (int round = 0; round < 2000; ++round) {
        QByteArray bad = good;
        // Every fourth round, 500 of the 2000, cuts the text to a length from 0 up to one byte
        // less than the original. The others overwrite 1 to 6 bytes. Index 9 of the literal is its
        // terminating zero, so NUL bytes are tried too.
        if (round % 4 == 0)
            bad.truncate(rng.bounded(bad.size()));
        else
            for (int k = 0, n = 1 + rng.bounded(6); k < n; ++k)
                bad[rng.bounded(bad.size())] = "<>/&;.x \x01"[rng.bounded(10)];
        // Loading, binding the root or reading a leaf may each reject the damaged text, but only
        // with XmlError. Any other exception fails the test.
        try {
            xmlbind::Document d;
            d.loadBytes(bad);
            // Used only to make the walk read the values. What it finds does not matter here.
            EmptyVisitor v;
            iftmine03::GetIFTMINE03(d).visit(v);
            ++walked;
        } catch (const XmlError&) {
        }
    }
    // At least one damaged text must have been walked to the end. Otherwise the parser would have
    // rejected them all and the accessors would not have been tried.
    EXPECT_GT(walked, 0);
}
