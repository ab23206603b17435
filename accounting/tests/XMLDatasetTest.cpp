// Writing record sets as data packets and loading packets into record sets: exact text,
// round trips of every field type, the reader's refusals, keys, names and real files.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>
#include <clocale>

#include "accounting/DataPacketError.h"
#include "accounting/XMLDataset.h"
#include "db/Query.h"
#include "db/RecordSet.h"
#include "db/Transaction.h"
#include "testsupport/TestDatabase.h"

using db::FieldDef;
using db::FieldType;
using db::RecordSet;

namespace {

// The parse result is dereferenced unchecked, so the text must be an amount that parses, written
// with a decimal point as in "12.5".
Currency money(const char* text) { return *Currency::parse(text); }

// A memory set with one field of every kind and three rows (one all nulls).
void fillSample(RecordSet& rs)
{
    rs.addField(FieldDef{.name = "Codigo", .type = FieldType::String, .size = 15, .required = true, .label = "Código"});
    rs.addField(FieldDef{.name = "Numero", .type = FieldType::Integer});
    // The scale of a Currency field travels in the packet as fieldsize of a bcd field, which is
    // why the format test looks for fieldsize="4".
    rs.addField(FieldDef{.name = "Importe", .type = FieldType::Currency, .scale = 4});
    rs.addField(FieldDef{.name = "Tipo", .type = FieldType::Double});
    rs.addField(FieldDef{.name = "Fecha", .type = FieldType::Date});
    rs.addField(FieldDef{.name = "Hora", .type = FieldType::Time});
    rs.addField(FieldDef{.name = "Alta", .type = FieldType::Timestamp});
    rs.addField(FieldDef{.name = "Activa", .type = FieldType::Boolean});
    rs.addField(FieldDef{.name = "Notas", .type = FieldType::TextBlob});
    rs.addField(FieldDef{.name = "Firma", .type = FieldType::BinaryBlob});
    rs.openEmpty();
    // Every byte value from 0 to 255 appears once, so a writer or reader that stops at a zero byte
    // or alters control characters fails the round trip.
    QByteArray bytes;
    for (int i = 0; i < 256; ++i) bytes += char(i);
    // Values stand in the order of the addField calls above. The first row carries an apostrophe,
    // an ampersand, accents and line breaks. The second holds limits: -2147483649 is one below the
    // 32-bit minimum and -0.0001 is the smallest step at scale 4. In the third, Codigo is an empty
    // string because the field is required, and the other nine values are null.
    rs.appendRows({
                      {QStringLiteral("D'Angelo & Cía"), qint64(7), QVariant::fromValue(money("12.5")), 0.21,
                       QDate(2023, 10, 31), QTime(8, 15), QDateTime(QDate(2023, 10, 31), QTime(8, 15, 30, 250)), true,
                       QStringLiteral("línea 1\r\nlínea 2 <\"€\">"), bytes},
                      {QStringLiteral("<43>\"x\""), qint64(-2147483649LL), QVariant::fromValue(money("-0.0001")), -1e-9,
                       QDate(1899, 12, 30), QTime(0, 0), QDateTime(QDate(2024, 2, 29), QTime(23, 59, 59)), false,
                       QString(), QByteArray()},
                      {QStringLiteral(""), QVariant(), QVariant(), QVariant(), QVariant(), QVariant(), QVariant(),
                       QVariant(), QVariant(), QVariant()},
                  },
                  RecordSet::RowStatus::Unchanged);
}

QByteArray save(TXMLDataset& x)
{
    QBuffer buf;
    buf.open(QIODevice::WriteOnly);
    x.SaveToStream(&buf);
    return buf.data();
}

void load(TXMLDataset& x, const QByteArray& packet)
{
    // The data has to be set before the buffer is opened, since QBuffer ignores setData while it
    // is open.
    QBuffer buf;
    buf.setData(packet);
    buf.open(QIODevice::ReadOnly);
    x.LoadFromStream(&buf);
}

// The moment of writing is the only part that differs between two saves.
QByteArray withoutMoment(QByteArray packet)
{
    // The space before each name is part of the match, so the attribute goes together with its
    // separator: ' day="17" month="12"' leaves nothing behind. Latin-1 maps each byte to one
    // character and back, so the trip through QString changes no other byte of the packet,
    // whatever its encoding.
    static const QRegularExpression re(QStringLiteral(" (day|month|year|hour|min|sec|msec)=\"\\d+\""));
    return QString::fromLatin1(packet).remove(re).toLatin1();
}

QString errorOf(const std::function<void()>& f)
{
    // Only DataPacketError is turned into text. Any other exception passes through and fails the
    // test that called. A function that does not throw yields a fixed text in parentheses, so a
    // comparison with an expected message fails readably instead of matching an empty string.
    try {
        f();
    } catch (const DataPacketError& e) {
        return e.message();
    }
    return QStringLiteral("(sin error)");
}

void expectSameSets(const RecordSet& a, const RecordSet& b)
{
    // Both counts are asserted because the loops below index b with the limits of a. ASSERT_EQ
    // leaves only this helper, so the calling test goes on after a mismatch. The scale of a field
    // is not compared here; the test with the accounting database checks it on its own.
    ASSERT_EQ(a.fieldCount(), b.fieldCount());
    ASSERT_EQ(a.rowCount(), b.rowCount());
    for (int i = 0; i < a.fieldCount(); ++i) {
        EXPECT_EQ(a.fieldDef(i).name, b.fieldDef(i).name);
        EXPECT_EQ(a.fieldDef(i).type, b.fieldDef(i).type) << a.fieldDef(i).name.toStdString();
        EXPECT_EQ(a.fieldDef(i).size, b.fieldDef(i).size);
        EXPECT_EQ(a.fieldDef(i).required, b.fieldDef(i).required);
        EXPECT_EQ(a.fieldDef(i).displayLabel(), b.fieldDef(i).displayLabel());
    }
    for (int r = 0; r < a.rowCount(); ++r)
        for (int i = 0; i < a.fieldCount(); ++i) {
            const QVariant va = a.valueAt(r, i), vb = b.valueAt(r, i);
            // An invalid variant and a null one count as the same thing, so a set may hold either
            // for a missing value.
            const bool na = !va.isValid() || va.isNull(), nb = !vb.isValid() || vb.isNull();
            EXPECT_EQ(na, nb) << "row " << r << " field " << a.fieldDef(i).name.toStdString();
            // A null on one side only has already been reported above, and comparing the values
            // would just add a second failure.
            if (na || nb) continue;
            if (va.metaType() == QMetaType::fromType<Currency>())
                EXPECT_EQ(va.value<Currency>(), vb.value<Currency>()) << r << " " << i;
            else
                EXPECT_EQ(va, vb) << "row " << r << " field " << a.fieldDef(i).name.toStdString();
        }
}

// Tests derive other headers from this one by replacing text, so its exact form matters. The
// sequence quote, '>' and CR LF occurs only once, at the end of the datapacket tag, because the
// declaration ends in '?>'. Replacing that sequence is how a settings tag gets inserted right
// after the datapacket tag.
const char* kHead = "<?xml version=\"1.0\" standalone=\"yes\"?>\r\n"
                    "<datapacket version=\"2.100\" datapacket=\"datapacket\" destination=\"\" databasename=\"\" "
                    "tabletype=\"\" day=\"17\" month=\"12\" year=\"2026\" hour=\"9\" min=\"5\" sec=\"0\" msec=\"0\">\r\n";

// A small packet with two fields; `rows` goes inside recorddata.
QByteArray packet(const QByteArray& rows, const QByteArray& count = "-", const QByteArray& head = kHead)
{
    QByteArray p = head;
    // The definitions leave out the optional attributes that the writer puts out, such as
    // editmask, required and alignment, so each load of this packet also shows that the reader can
    // do without them. Codigo takes 10 characters at most and Importe has 4 decimals.
    p += "<metadata fielddefs=\"yes\" indexdefs=\"no\" recorddata=\"yes\" changes=\"no\">\r\n"
         "<fielddefs count=\"2\">\r\n"
         "<fielddef name=\"Codigo\" fieldkind=\"data\" datatype=\"string\" fieldsize=\"10\" displaylabel=\"Codigo\"/>\r\n"
         "<fielddef name=\"Importe\" fieldkind=\"data\" datatype=\"bcd\" fieldsize=\"4\" displaylabel=\"Importe\"/>\r\n"
         "</fielddefs>\r\n</metadata>\r\n";
    // A count of "-" stands for the number of "<row>" tags found in rows; any other text is
    // written as given, which lets a test declare a wrong count. The search is case sensitive, so
    // rows written as "<ROW>" are not counted and the packet declares 0.
    p += "<recorddata count=\"" + (count == "-" ? QByteArray::number(rows.count("<row>")) : count) + "\">\r\n";
    p += rows;
    p += "</recorddata>\r\n</datapacket>";
    return p;
}

} // namespace

TEST(XMLDataset, EveryFieldTypeRoundTripsAndTheRewrittenPacketIsIdentical)
{
    RecordSet source;
    fillSample(source);
    TXMLDataset writer;
    writer.SetDataSet(&source);
    const QByteArray first = save(writer);

    RecordSet target;
    TXMLDataset reader;
    reader.SetDataSet(&target);
    // The target has no fields of its own, so everything compared next, from names and sizes to
    // labels, comes from the packet's metadata.
    load(reader, first);
    expectSameSets(source, target);
    EXPECT_EQ(reader.RecordCount(), 3);
    // A load ends with the first row as the current one. Tests that read a value by field name
    // right after loading depend on it.
    EXPECT_EQ(target.currentRow(), 0);
    // Rows that come from a packet must not look like new or edited ones.
    for (int r = 0; r < target.rowCount(); ++r) EXPECT_EQ(target.rowStatus(r), RecordSet::RowStatus::Unchanged);

    // Saving from the component that did the reading also covers the settings it took from the
    // packet. A difference here would mean that something is lost or changed on each pass.
    const QByteArray second = save(reader);
    EXPECT_EQ(withoutMoment(second), withoutMoment(first));
}

TEST(XMLDataset, WrittenTextFollowsTheFormat)
{
    RecordSet source;
    fillSample(source);
    TXMLDataset x;
    x.SetDataSet(&source);
    const QByteArray p = save(x);
    EXPECT_TRUE(p.startsWith("<?xml version=\"1.0\" standalone=\"yes\"?>\r\n<datapacket version=\"2.100\" "
                             "datapacket=\"datapacket\" destination=\"\" databasename=\"\" tabletype=\"\" day=\""));
    EXPECT_TRUE(p.endsWith("</recorddata>\r\n</datapacket>"));
    EXPECT_EQ(p.count('\n'), p.count("\r\n")); // every line ends with CR LF
    EXPECT_TRUE(p.contains("<metadata fielddefs=\"yes\" indexdefs=\"no\" recorddata=\"yes\" changes=\"no\">\r\n"
                           "<fielddefs count=\"10\">\r\n"));
    // The field name goes out in capitals although it was defined as "Codigo", while the label
    // keeps its case and its accent as the single byte F3. The literal is split after \xF3 because
    // the "d" that follows is a hexadecimal digit and would be taken into the escape.
    EXPECT_TRUE(p.contains("<fielddef name=\"CODIGO\" fieldkind=\"data\" datatype=\"string\" fieldsize=\"15\" "
                           "displaylabel=\"C\xF3" "digo\" editmask=\"\" displaywidth=\"15\" fieldindex=\"0\" visible=\"true\" "
                           "required=\"true\" readonly=\"false\" alignment=\"leftjustify\" importedconstraint=\"\" "
                           "defaultexpression=\"\"/>\r\n"));
    EXPECT_TRUE(p.contains("datatype=\"bcd\" fieldsize=\"4\""));
    EXPECT_TRUE(p.contains("precision=\"18\" currency=\"false\"/>"));
    EXPECT_TRUE(p.contains("<recorddata count=\"3\">\r\n<row>\r\n"));
    // Entities are written without their semicolon by default, so the apostrophe becomes "&apos"
    // directly followed by "Angelo". The option that adds the semicolon has its own test further
    // down. The literal is split after \xED for the same reason as the label above.
    EXPECT_TRUE(p.contains("<field name=\"CODIGO\" value=\"D&aposAngelo &amp C\xED" "a\"/>\r\n"));
    EXPECT_TRUE(p.contains("<field name=\"IMPORTE\" value=\"12.5\"/>"));
    EXPECT_TRUE(p.contains("<field name=\"TIPO\" value=\"0.21\"/>"));
    EXPECT_TRUE(p.contains("<field name=\"FECHA\" value=\"2023-10-31\"/>"));
    EXPECT_TRUE(p.contains("<field name=\"ALTA\" value=\"2023-10-31 08:15:30.250\"/>"));
    EXPECT_TRUE(p.contains("<field name=\"ACTIVA\" value=\"True\"/>"));
    // Three forms keep missing and empty values apart: size="-1" without content is a null,
    // size="0" with an empty element is an empty blob, and value="" is an empty string. Merging
    // any two of them would break the round trip of nulls.
    EXPECT_TRUE(p.contains("<field name=\"NUMERO\" size=\"-1\"/>"));
    // The size counts the bytes of the value, not the text that carries them: 256 bytes take 344
    // characters in base64, yet 256 is written.
    EXPECT_TRUE(p.contains("<field name=\"FIRMA\" size=\"256\">\r\n<![CDATA[\r\n"));
    EXPECT_TRUE(p.contains("<field name=\"FIRMA\" size=\"0\">\r\n</field>\r\n"));
    EXPECT_TRUE(p.contains("<field name=\"CODIGO\" value=\"\"/>"));
    EXPECT_FALSE(p.contains("&amp;"));
    EXPECT_EQ(x.PacketVersion(), QStringLiteral("2.100"));
}

TEST(XMLDataset, TwelvePointFiveIsTwelvePointFiveUnderAnyLocale)
{
    const QByteArray p = packet("<row>\r\n<field name=\"Codigo\" value=\"A\"/>\r\n<field name=\"Importe\" value=\"12.5\"/>\r\n</row>\r\n");
    for (const char* loc : {"C", "es_ES.UTF-8"}) {
        // Two separate settings are changed, the one of the C library and the default of Qt.
        // French and Spanish both use a decimal comma, so a conversion that followed either of
        // them would misread "12.5" or write "12,5".
        std::setlocale(LC_ALL, loc);
        QLocale::setDefault(QLocale(QLocale::French, QLocale::France));
        RecordSet rs;
        TXMLDataset x;
        x.SetDataSet(&rs);
        load(x, p);
        EXPECT_EQ(rs.asCurrency(QStringLiteral("Importe")), money("12.5")) << loc;
        EXPECT_TRUE(save(x).contains("value=\"12.5\"")) << loc;
    }
    // Both locales belong to the whole process, so they are set again here for the tests that run
    // afterwards.
    std::setlocale(LC_ALL, "C");
    QLocale::setDefault(QLocale(QLocale::Spanish, QLocale::Spain));
}

TEST(XMLDataset, ReaderRefusalsCarryTheirExactMessages)
{
    const QByteArray row = "<row>\r\n<field name=\"Codigo\" value=\"A\"/>\r\n</row>\r\n";
    QByteArray v22 = kHead;
    v22.replace("2.100", "2.200");
    QByteArray v23 = kHead;
    v23.replace("2.100", "2.300");
    // Removing the question mark leaves a declaration that is never closed, while the rest of the
    // packet stays correct.
    QByteArray noDecl = packet(row);
    noDecl.replace("standalone=\"yes\"?>", "standalone=\"yes\">");
    struct Case {
        QByteArray text;
        const char* message;
    };
    // The cases follow the packet from its first bytes to its record count. A tab after "<?xml" is
    // refused, and so is an attribute name in capitals, although tag names may be in capitals. In
    // the block case, four base64 characters without padding give 3 bytes, not the 5 declared. The
    // two count cases declare one row too many and one too few for two rows.
    const Case cases[] = {
        {"<datapacket/>", "Invalid Stream"},
        {"<?xml\tversion=\"1.0\"?>", "Invalid Stream"},
        {"\x01\x02<?xml version=\"1.0\"", "XML Headers not found"},
        {noDecl, "XML Headers not found"},
        {"<?xml version=\"1.0\"?><packet></packet>", "Datapacket not found"},
        {packet(row) + "<x/>", "Datapacket not found"},
        {packet(row, "-", v23), "Incompatible datapacket version"},
        {packet(row, "-", v22.replace("\">\r\n", "\">\r\n<settings currencydecimals=\"2\"/>\r\n")),
         "Blank global value not accepted"},
        {packet("<row><field name=\"Nada\" value=\"1\"/></row>"), "Field name: Nada does not exist in the dataset"},
        {packet("<row><field name=\"Codigo\"/></row>"), "Invalid parameter count"},
        {packet("<row><field name=\"Codigo\" value=\"1\" size=\"1\"/></row>"), "Invalid parameter count"},
        {packet("<row><field name=\"Codigo\" length=\"1\"/></row>"), "Unexpected parameter(s)"},
        {packet("<row><field NAME=\"Codigo\" value=\"1\"/></row>"), "Unexpected parameter(s)"},
        {packet("<row><field name=\"Codigo\" datapos=\"1\"/></row>"), "Invalid Datapos"},
        {packet("<row><field name=\"Codigo\" size=\"5\">\r\n<![CDATA[\r\nQUJD\r\n]]>\r\n</field></row>"),
         "Unexpected CDATA Size"},
        {packet("<row><field name=\"Codigo\" size=\"3\"/></row>"), "Unexpected CDATA Size"},
        {packet("<row><field name=\"Codigo\" value=\"A & B\"/></row>"), "Invalid Escaped AnsiString"},
        {packet(row + row, "3"), "Incorrect Record Count Received"},
        {packet(row + row, "1"), "Incorrect Record Count Received"},
    };
    for (const Case& c : cases) {
        // A new set and component for each case keep fields, settings or rows of one packet from
        // influencing the next.
        RecordSet rs;
        TXMLDataset x;
        x.SetDataSet(&rs);
        EXPECT_EQ(errorOf([&] { load(x, c.text); }), QString::fromLatin1(c.message)) << c.text.constData();
    }
}

TEST(XMLDataset, AFailedCountLeavesTheRowsReadSoFar)
{
    const QByteArray row = "<row>\r\n<field name=\"Codigo\" value=\"A\"/>\r\n</row>\r\n";
    RecordSet rs;
    TXMLDataset x;
    x.SetDataSet(&rs);
    // The count is compared only after the rows have been stored, so this error does not undo the
    // load. A caller that catches it still has the two rows in its set and must decide what to do
    // with them.
    EXPECT_EQ(errorOf([&] { load(x, packet(row + row, "3")); }), QStringLiteral("Incorrect Record Count Received"));
    EXPECT_EQ(rs.rowCount(), 2);
    EXPECT_EQ(x.Text(), QString()); // the store is emptied also after a failure
}

TEST(XMLDataset, SpanishErrorsForValuesAndMalformedTags)
{
    struct Case {
        QByteArray text;
        const char* contains;
    };
    // In a 2.100 packet the decimal sign is a point, so "12,5" is refused and not read as 12.5 or
    // 125. The text "12345678901" has 11 characters for a field of 10 and is refused rather than
    // cut. The other cases lack a closing quote, lack the closing row tag, or give a size that is
    // not a number.
    const Case cases[] = {
        {packet("<row><field name=\"Importe\" value=\"12,5\"/></row>"), "El valor «12,5» del campo Importe"},
        {packet("<row><field name=\"Codigo\" value=\"12345678901\"/></row>"), "no puede tener más de 10 caracteres"},
        {packet("<row><field name=\"Codigo\" value=\"A/></row>"), "Atributo mal formado"},
        {packet("<row><field name=\"Codigo\" value=\"A\"/>"), "no está cerrada con </row>"},
        {packet("<row><field name=\"Codigo\" size=\"x\"/></row>"), "El tamaño «x» del campo"},
    };
    for (const Case& c : cases) {
        RecordSet rs;
        TXMLDataset x;
        x.SetDataSet(&rs);
        const QString e = errorOf([&] { load(x, c.text); });
        // Only a telling part of each message is compared. The literals hold accents and angle
        // quotes as UTF-8, hence fromUtf8 here where the test of the exact messages uses
        // fromLatin1.
        EXPECT_TRUE(e.contains(QString::fromUtf8(c.contains))) << e.toStdString();
    }
}

TEST(XMLDataset, SemicolonsAfterEntitiesDependOnTheOption)
{
    const QByteArray p = packet("<row><field name=\"Codigo\" value=\"a&amp;b\"/></row>");
    RecordSet rs;
    TXMLDataset x;
    x.SetDataSet(&rs);
    load(x, p);
    // With semicolons ignored, "&amp" is already the complete entity and the semicolon after it is
    // ordinary text. So "a&amp;b" gives "a&;b", one character more than a usual XML reader would
    // return.
    EXPECT_EQ(rs.asString(QStringLiteral("Codigo")), QStringLiteral("a&;b"));
    x.SetIgnoreSemicolons(false);
    load(x, p);
    // With the option off the semicolon belongs to the entity and disappears with it. It is then
    // also compulsory, which is why "a&ampb" is refused next.
    EXPECT_EQ(rs.asString(QStringLiteral("Codigo")), QStringLiteral("a&b"));
    EXPECT_EQ(errorOf([&] { load(x, packet("<row><field name=\"Codigo\" value=\"a&ampb\"/></row>")); }),
              QStringLiteral("Invalid Escaped AnsiString"));
    // Written with semicolons when they are not ignored.
    load(x, p);
    // The load leaves the first row as the current one, so that is the row edited. The edit is
    // posted before the set is saved.
    rs.setValue(QStringLiteral("Codigo"), QStringLiteral("x'y"));
    rs.post();
    EXPECT_TRUE(save(x).contains("value=\"x&apos;y\""));
}

TEST(XMLDataset, VersionTwoPointTwoUsesItsSettingsOrTheDefaults)
{
    QByteArray head = kHead;
    head.replace("2.100", "2,200"); // a decimal comma as some writers put it
    const QByteArray rows = "<row><field name=\"Codigo\" value=\"A\"/><field name=\"Importe\" value=\"1.5\"/></row>";
    {
        // Without a settings tag a 2.2 packet falls back to defaults in which the decimal sign is
        // a point, so "1.5" is read as it stands. The version written with a comma is reported
        // with a point.
        RecordSet rs;
        TXMLDataset x;
        x.SetDataSet(&rs);
        load(x, packet(rows, "-", head));
        EXPECT_EQ(rs.asCurrency(QStringLiteral("Importe")), money("1.5"));
        EXPECT_EQ(x.PacketVersion(), QStringLiteral("2.200"));
    }
    QByteArray withSettings = head;
    // The settings tag goes right after the datapacket tag. Three of its values decide the outcome
    // below: decimalseparator makes "1,5" mean 1.5, updatebyfieldnames makes Codigo the key, and
    // fieldsbynumber makes the names in the rows field positions. The semicolon that ends the key
    // list adds no empty name.
    withSettings.replace("\">\r\n", "\">\r\n<settings currencydecimals=\"2\" currencyformat=\"3\" currencystring=\"\xE2\x82\xAC \" "
                                    "dateseparator=\"/\" decimalseparator=\",\" listseparator=\";\" longtimeformat=\"hh:nn:ss\" "
                                    "negcurrformat=\"8\" shortdateformat=\"dd/mm/yyyy\" shorttimeformat=\"hh:nn\" "
                                    "thousandseparator=\".\" timeamstring=\"AM \" timepmstring=\"PM \" timeseparator=\":\" "
                                    "twodigityearcenturywindow=\"50\" updatebyfieldnames=\"Codigo;\" fieldsbynumber=\"true\"/>\r\n");
    // Positions start at zero, so "0" is Codigo and "1" is Importe. Both rows have the key "A".
    // The declared count is 2 because it refers to the rows in the packet, not to the records left
    // in the set.
    QByteArray p = packet("<row><field name=\"0\" value=\"A\"/><field name=\"1\" value=\"1,5\"/></row>"
                          "<row><field name=\"0\" value=\"A\"/><field name=\"1\" value=\"2,25\"/></row>",
                          "-", withSettings);
    RecordSet rs;
    TXMLDataset x;
    x.SetDataSet(&rs);
    load(x, p);
    EXPECT_TRUE(x.FieldsByNumber());
    EXPECT_EQ(x.KeyFieldNames(), QStringList{QStringLiteral("Codigo")});
    ASSERT_EQ(rs.rowCount(), 1); // the second row updated the first by its key
    EXPECT_EQ(rs.asCurrency(QStringLiteral("Importe")), money("2.25"));
}

TEST(XMLDataset, AnEmptyQueryReadsBackAsAnEmptySetWithItsFields)
{
    RecordSet source;
    source.addField(FieldDef{.name = "CODIGO", .type = FieldType::Integer});
    source.addField(FieldDef{.name = "NUMERO", .type = FieldType::Integer});
    source.openEmpty();
    TXMLDataset w;
    w.SetDataSet(&source);
    const QByteArray p = save(w);
    // An empty set still writes its field definitions and a recorddata element with a count of 0,
    // so the reader can tell no rows from no structure.
    EXPECT_TRUE(p.contains("<recorddata count=\"0\">\r\n</recorddata>\r\n</datapacket>"));
    RecordSet target;
    target.addField(FieldDef{.name = "OTRO", .type = FieldType::String, .size = 5});
    TXMLDataset r;
    r.SetDataSet(&target);
    load(r, p);
    EXPECT_EQ(target.rowCount(), 0);
    // Fields are found regardless of case: the packet says "CODIGO" and the search is for
    // "Codigo".
    EXPECT_GE(target.fieldIndex(QStringLiteral("Codigo")), 0);
    EXPECT_GE(target.fieldIndex(QStringLiteral("Numero")), 0);
    EXPECT_LT(target.fieldIndex(QStringLiteral("Otro")), 0) << "the packet's fields replace the set's";
    EXPECT_EQ(target.fieldCount(), 2);
}

TEST(XMLDataset, ClosingTagInCapitalsClosesThePacket)
{
    // The helper counts only lower case row tags, so this packet declares 0 records, and the test
    // expects its one row to load nevertheless.
    QByteArray p = packet("<ROW><FIELD name=\"Codigo\" value=\"A\"/></ROW>");
    // Blanks and line ends after the closing tag are accepted, unlike the extra "<x/>" tag in the
    // refusals test.
    p.replace("</recorddata>\r\n</datapacket>", "</RECORDDATA>\r\n</DATAPACKET>\r\n  ");
    RecordSet rs;
    TXMLDataset x;
    x.SetDataSet(&rs);
    load(x, p);
    EXPECT_EQ(rs.rowCount(), 1);
    EXPECT_EQ(rs.asString(QStringLiteral("Codigo")), QStringLiteral("A"));
}

TEST(XMLDataset, KeyFieldsInAnyOrderUpdateTheMatchingRecord)
{
    RecordSet rs;
    rs.addField(FieldDef{.name = "EMPRESA", .type = FieldType::Integer});
    rs.addField(FieldDef{.name = "NUMERO", .type = FieldType::Integer});
    rs.addField(FieldDef{.name = "NOMBRE", .type = FieldType::String, .size = 20});
    rs.openEmpty();
    // The two records share NUMERO 10 and differ in EMPRESA, so matching on only part of the key
    // would find the wrong one.
    rs.appendRows({{qint64(1), qint64(10), QStringLiteral("uno")}, {qint64(2), qint64(10), QStringLiteral("dos")}},
                  RecordSet::RowStatus::Unchanged);
    QByteArray p = kHead;
    p += "<metadata><fielddefs count=\"0\"></fielddefs></metadata>\r\n"
         "<recorddata count=\"2\">\r\n"
         "<row><field name=\"NUMERO\" value=\"10\"/><field name=\"EMPRESA\" value=\"2\"/><field name=\"NOMBRE\" value=\"DOS\"/></row>\r\n"
         "<row><field name=\"NUMERO\" value=\"11\"/><field name=\"EMPRESA\" value=\"2\"/><field name=\"NOMBRE\" value=\"nuevo\"/></row>\r\n"
         "</recorddata>\r\n</datapacket>";
    // The packet ends up without metadata. Field definitions in a packet replace those of the set,
    // so leaving them out is what lets the rows already there stay and be matched by key.
    p.replace("<metadata><fielddefs count=\"0\"></fielddefs></metadata>\r\n", "");
    TXMLDataset x;
    x.SetDataSet(&rs);
    // Names are separated by semicolons, trimmed, and dropped when blank. They keep the order
    // given, which here is the reverse of the order of the fields in the set.
    x.SetUpdateByFieldNames(QStringLiteral(" NUMERO ; EMPRESA ; "));
    EXPECT_EQ(x.KeyFieldNames(), (QStringList{QStringLiteral("NUMERO"), QStringLiteral("EMPRESA")}));
    load(x, p);
    ASSERT_EQ(rs.rowCount(), 3);
    // The packet's first row has the key NUMERO 10, EMPRESA 2 and changes only the second record.
    // Its second row, NUMERO 11, EMPRESA 2, matches nothing and is appended as a third record.
    EXPECT_EQ(rs.valueAt(0, 2).toString(), QStringLiteral("uno"));
    EXPECT_EQ(rs.valueAt(1, 2).toString(), QStringLiteral("DOS"));
    EXPECT_EQ(rs.valueAt(2, 1).toLongLong(), 11);
    EXPECT_EQ(rs.valueAt(2, 2).toString(), QStringLiteral("nuevo"));
}

TEST(XMLDataset, PacketNameRules)
{
    TXMLDataset x;
    x.SetPacketName(QStringLiteral("  MiPaquete_1 "));
    // Names are stored trimmed and in lower case.
    EXPECT_EQ(x.PacketName(), QStringLiteral("mipaquete_1"));
    EXPECT_EQ(errorOf([&] { x.SetPacketName(QStringLiteral("1abc")); }),
              QStringLiteral("Invalid DataPacket name --First char must be alphabetical"));
    EXPECT_EQ(errorOf([&] { x.SetPacketName(QStringLiteral("abc-")); }),
              QStringLiteral("Invalid DataPacket name --Last char must be alphanumeric"));
    EXPECT_EQ(errorOf([&] { x.SetPacketName(QStringLiteral("a b")); }), QStringLiteral("Invalid DataPacket name"));
    // The three refused names have left the earlier one in place. A blank name, further down, is
    // no error and brings back the default.
    EXPECT_EQ(x.PacketName(), QStringLiteral("mipaquete_1"));
    x.SetPacketName(QStringLiteral("abc1"));
    EXPECT_EQ(x.PacketName(), QStringLiteral("abc1"));
    x.SetPacketName(QStringLiteral("   "));
    EXPECT_EQ(x.PacketName(), QStringLiteral("datapacket"));
}

TEST(XMLDataset, SavingKeepsTheSetAsItWas)
{
    RecordSet rs;
    fillSample(rs);
    rs.moveTo(1);
    TXMLDataset x;
    x.SetDataSet(&rs);
    save(x);
    // Writing goes through every row, so the current row has to be put back; here it was the
    // second one, which neither a stop at the start nor one at the end would give.
    EXPECT_EQ(rs.currentRow(), 1);
    EXPECT_TRUE(rs.isOpen());

    RecordSet closed;
    closed.addField(FieldDef{.name = "A", .type = FieldType::Integer});
    x.SetDataSet(&closed);
    // A closed set with its own fields and no query can be saved without a connection, from its
    // definitions alone, and is left closed.
    const QByteArray p = save(x);
    EXPECT_TRUE(p.contains("<fielddef name=\"A\""));
    EXPECT_FALSE(closed.isOpen());
}

TEST(XMLDataset, AClosedQueryIsOpenedOnItsConnectionToBeSaved)
{
    testsupport::TestDatabase database(testsupport::TestDatabase::Contabilidad);
    database.connection().executeImmediate(QStringLiteral(
        "INSERT INTO SUBCUENTAS (CODEMPRESA, EJERCICIO, CODIGO, DESCRIPCION) VALUES ('01', 2024, '4300001', 'Cliente Uno')"));
    database.connection().executeImmediate(QStringLiteral(
        "INSERT INTO SUBCUENTAS (CODEMPRESA, EJERCICIO, CODIGO, DESCRIPCION) VALUES ('01', 2024, '4300002', 'Cliente Dos')"));
    RecordSet query;
    query.setSelectSql(QStringLiteral("SELECT CODIGO, DESCRIPCION FROM SUBCUENTAS ORDER BY CODIGO"));
    query.open(database.connection());
    // After this the set is closed but keeps its select text, so saving it means running the query
    // again.
    query.close();
    TXMLDataset x;
    x.SetDataSet(&query);
    const QString cannot = QStringLiteral("No se puede abrir el conjunto de datos para escribir el paquete de datos");
    // Having been open on a connection earlier is not enough. The component uses the one given to
    // it with SetConnection, and without it the save stops before writing.
    EXPECT_EQ(errorOf([&] { save(x); }), cannot + QStringLiteral(": no tiene conexión con la base de datos."));

    x.SetConnection(&database.connection());
    const QByteArray p = save(x);
    EXPECT_TRUE(p.contains("<fielddefs count=\"2\">")) << p.constData();
    EXPECT_TRUE(p.contains("<recorddata count=\"2\">\r\n<row>\r\n<field name=\"CODIGO\" value=\"4300001\"/>"));
    EXPECT_TRUE(p.contains("value=\"Cliente Dos\""));
    // The writer closes what it opened, so the caller finds the set in the state it was in.
    EXPECT_FALSE(query.isOpen());

    query.setSelectSql(QStringLiteral("SELECT CODIGO FROM NO_EXISTE"));
    // A failure of the database comes out as a DataPacketError too: the fixed sentence, a line
    // break, and then the detail, which names the missing table. The set must remain closed in
    // this case as well.
    const QString failed = errorOf([&] { save(x); });
    EXPECT_TRUE(failed.startsWith(cannot + QStringLiteral(":\r\n"))) << failed.toStdString();
    EXPECT_TRUE(failed.contains(QStringLiteral("NO_EXISTE"))) << failed.toStdString();
    EXPECT_FALSE(query.isOpen());

    RecordSet nothing;
    x.SetDataSet(&nothing);
    EXPECT_EQ(errorOf([&] { save(x); }), cannot + QStringLiteral(": no tiene ni campos ni consulta."));
    EXPECT_FALSE(nothing.isOpen());
}

TEST(XMLDataset, TextsAsBase64BlocksMakeAVersionTwoPacket)
{
    RecordSet source;
    fillSample(source);
    TXMLDataset w;
    w.SetDataSet(&source);
    // Strings then go out as base64 blocks instead of value attributes, and the packet announces
    // version 2.000.
    w.SetStringFieldOption(sfAsCDATA);
    const QByteArray p = save(w);
    EXPECT_TRUE(p.contains("<datapacket version=\"2.000\""));
    EXPECT_FALSE(p.contains("value=\"D&apos"));
    RecordSet target;
    TXMLDataset r;
    r.SetDataSet(&target);
    // The reader is given no option. It recognises the blocks from the packet itself.
    load(r, p);
    expectSameSets(source, target);
}

TEST(XMLDataset, TrimStringsCutsTrailingBlanksOnly)
{
    RecordSet rs;
    rs.addField(FieldDef{.name = "T", .type = FieldType::String, .size = 10});
    rs.openEmpty();
    rs.appendRows({{QStringLiteral("  ab  \t")}}, RecordSet::RowStatus::Unchanged);
    TXMLDataset x;
    x.SetDataSet(&rs);
    x.SetTrimStrings(true);
    // Trailing spaces and the tab go, while the two leading spaces stay, since they may be part of
    // the value.
    EXPECT_TRUE(save(x).contains("<field name=\"T\" value=\"  ab\"/>"));
}

TEST(XMLDataset, ComponentRefusals)
{
    TXMLDataset x;
    QBuffer buf;
    buf.open(QIODevice::ReadWrite);
    // The set is checked first: with neither a set nor any rows the message is about the set, even
    // though the stream is usable.
    EXPECT_EQ(errorOf([&] { x.SaveToStream(&buf); }), QStringLiteral("Dataset not assigned"));
    EXPECT_EQ(errorOf([&] { x.LoadFromStream(&buf); }), QStringLiteral("Dataset not assigned"));
    RecordSet rs;
    fillSample(rs);
    x.SetDataSet(&rs);
    EXPECT_EQ(errorOf([&] { x.SaveToStream(nullptr); }), QStringLiteral("Stream not assigned"));
    EXPECT_EQ(errorOf([&] { x.LoadFromStream(nullptr); }), QStringLiteral("Stream not assigned"));
    EXPECT_EQ(errorOf([&] { x.LoadFromFile(QStringLiteral("/nonexistent/x.xml")); }), QStringLiteral("File does not exist"));
    EXPECT_EQ(errorOf([&] { x.SetText(QStringLiteral(" \r\n\t ")); }), QStringLiteral("Blank strings not accepted"));
    // Asking for the zip format ends the save with an error. The empty buffer below shows that no
    // plain text is written in its place.
    x.SetStorageFormat(sfAsZip);
    EXPECT_EQ(errorOf([&] { x.SaveToStream(&buf); }), QStringLiteral("Zip Compression Not Available. Will be saved AsText"));
    EXPECT_EQ(buf.size(), 0);
    x.SetStorageFormat(sfAsText);
    {
        // The component does not own the set, and a set may be destroyed while still assigned. The
        // pointer must then read as null, or the next save or load would use freed memory.
        auto* doomed = new RecordSet;
        x.SetDataSet(doomed);
        delete doomed;
        EXPECT_EQ(x.DataSet(), nullptr);
    }
}

TEST(XMLDataset, OversizedPacketsAreRefusedBeforeReading)
{
    RecordSet rs;
    TXMLDataset x;
    x.SetDataSet(&rs);
    // The limit is in bytes, and the header of the packet alone is longer than 100.
    x.SetMaxPacketBytes(100);
    const QString e = errorOf([&] { load(x, packet("<row><field name=\"Codigo\" value=\"A\"/></row>")); });
    EXPECT_TRUE(e.contains(QStringLiteral("supera el tamaño máximo"))) << e.toStdString();
}

TEST(XMLDataset, CharactersOutsideTheCodePageStopTheSaveAndWriteNothing)
{
    RecordSet rs;
    rs.addField(FieldDef{.name = "NOMBRE", .type = FieldType::String, .size = 20});
    rs.openEmpty();
    // Windows-1252 has the "ó" but neither "Ł" nor "ź". The save is refused with the name of the
    // field instead of putting question marks in the data.
    rs.appendRows({{QStringLiteral("Łódź")}}, RecordSet::RowStatus::Unchanged);
    TXMLDataset x;
    x.SetDataSet(&rs);
    QBuffer buf;
    buf.open(QIODevice::WriteOnly);
    const QString e = errorOf([&] { x.SaveToStream(&buf); });
    EXPECT_TRUE(e.contains(QStringLiteral("NOMBRE")) && e.contains(QStringLiteral("Windows-1252"))) << e.toStdString();
    // The header could have been encoded without trouble, so an empty buffer shows that nothing is
    // sent to the stream until the whole packet has been built.
    EXPECT_EQ(buf.size(), 0);
}

TEST(XMLDataset, TextPropertyLoadsAPacketGivenAsText)
{
    RecordSet rs;
    TXMLDataset x;
    x.SetDataSet(&rs);
    // Assigning the text loads it at once, and blanks before the declaration are skipped. The byte
    // F3 becomes "ó" through fromLatin1, since a text property holds characters and not encoded
    // bytes.
    x.SetText(QStringLiteral("\r\n  ") + QString::fromLatin1(packet("<row><field name=\"Codigo\" value=\"Cami\xF3n\"/></row>")));
    EXPECT_EQ(rs.asString(QStringLiteral("Codigo")), QStringLiteral("Camión"));
}

TEST(XMLDataset, LoadingIntoASetWithOtherFieldsDefinesThePacketsFields)
{
    RecordSet rs;
    TXMLDataset x;
    x.SetDataSet(&rs);
    load(x, packet("<row><field name=\"Codigo\" value=\"A\"/><field name=\"Importe\" value=\"3\"/></row>"));
    RecordSet other;
    other.addField(FieldDef{.name = "Fecha", .type = FieldType::Date});
    other.openEmpty();
    TXMLDataset w;
    w.SetDataSet(&other);
    other.appendRows({{QDate(2024, 1, 2)}}, RecordSet::RowStatus::Unchanged);
    // The same component now reads a packet with other fields. The set must take the new structure
    // completely, without mixing it with Codigo and Importe from the load before.
    load(x, save(w));
    EXPECT_EQ(rs.rowCount(), 1);
    EXPECT_EQ(rs.asDate(QStringLiteral("Fecha")), QDate(2024, 1, 2));
    EXPECT_LT(rs.fieldIndex(QStringLiteral("Codigo")), 0) << "the earlier packet's fields are gone";
    // A field of the same name and another kind takes the packet's definition.
    RecordSet clash;
    clash.addField(FieldDef{.name = "Codigo", .type = FieldType::Date});
    x.SetDataSet(&clash);
    load(x, packet("<row><field name=\"Codigo\" value=\"A\"/></row>"));
    EXPECT_EQ(clash.fieldDef(QStringLiteral("Codigo")).type, FieldType::String);
    EXPECT_EQ(clash.asString(QStringLiteral("Codigo")), QStringLiteral("A"));
}

TEST(XMLDataset, DamagedPacketsNeverCrashTheReader)
{
    RecordSet source;
    fillSample(source);
    TXMLDataset w;
    w.SetDataSet(&source);
    const QByteArray good = save(w);
    int loaded = 0, refused = 0;
    // Either outcome is acceptable for a damaged packet as long as it is one of these two. An
    // exception of another type is not caught here and fails the test.
    auto attempt = [&](const QByteArray& text) {
        RecordSet rs;
        TXMLDataset x;
        x.SetDataSet(&rs);
        x.SetCallProcessMessages(false);
        try {
            load(x, text);
            ++loaded;
        } catch (const DataPacketError&) {
            ++refused;
        }
    };
    // Cuts every 7 bytes, starting with an empty packet, end inside tags, attribute values, base64
    // blocks and line breaks.
    for (qsizetype cut = 0; cut < good.size(); cut += 7) attempt(good.left(cut));
    // The fixed seed produces the same damage on each run, so a failure can be repeated.
    QRandomGenerator gen(20261217);
    const char noise[] = "<>\"'&/=; \r\nAZaz09";
    for (int i = 0; i < 600; ++i) {
        QByteArray t = good;
        // Up to three bytes change, fewer if a position repeats or gets the character it already
        // had. The noise is mostly characters with a meaning in markup, and the -1 leaves out the
        // zero that ends the literal.
        for (int k = 0; k < 3; ++k) t[gen.bounded(int(t.size()))] = noise[gen.bounded(int(sizeof noise - 1))];
        attempt(t);
    }
    EXPECT_GT(refused, 0);
    // Some damage falls inside a text value and leaves a readable packet. Requiring both outcomes
    // shows that the reader neither refuses everything nor accepts everything.
    EXPECT_GT(loaded, 0);
}

TEST(XMLDataset, AnswerOfTheAccountingDatabaseThroughARealFile)
{
    testsupport::TestDatabase database(testsupport::TestDatabase::Contabilidad);
    {
        // The block ends the transaction before the query below reads the table.
        db::Transaction t(database.connection());
        const char* rows[][3] = {{"4300001", "Transportes D'Angelo & Hijos", "1234.56"},
                                 {"4300002", "Cía. Logística <Ñandú>", "-0.01"},
                                 {"4300010", "", "0"}};
        for (const auto& r : rows) {
            db::Query q(t, QStringLiteral("INSERT INTO SUBCUENTAS (CODEMPRESA, EJERCICIO, CODIGO, DESCRIPCION, SALDODEBE) "
                                          "VALUES ('01', 2024, :CODIGO, :DESCRIPCION, :SALDO)"));
            q.bind(QStringLiteral("CODIGO"), QString::fromUtf8(r[0]));
            q.bind(QStringLiteral("DESCRIPCION"), QString::fromUtf8(r[1]));
            q.bind(QStringLiteral("SALDO"), money(r[2]));
            q.execute();
        }
        t.commit();
    }
    RecordSet query;
    query.setSelectSql(QStringLiteral("SELECT CODIGO, DESCRIPCION, SALDODEBE FROM SUBCUENTAS "
                                      "WHERE CODEMPRESA = '01' AND EJERCICIO = 2024 ORDER BY CODIGO"));
    query.open(database.connection());
    ASSERT_EQ(query.rowCount(), 3);
    TXMLDataset writer;
    writer.SetDataSet(&query);
    const QString file = QDir(database.dir()).filePath(QStringLiteral("subcuentas.xml"));
    {
        // The file exists beforehand, so the save has to replace its contents and not merely
        // create it.
        QFile old(file);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("old contents");
    }
    writer.SaveToFile(file);
    {
        QFile written(file);
        ASSERT_TRUE(written.open(QIODevice::ReadOnly));
        const QByteArray p = written.readAll();
        // Size and scale come from the columns of the table: two decimals for SALDODEBE and 15
        // characters for CODIGO.
        EXPECT_TRUE(p.contains("<fielddef name=\"SALDODEBE\" fieldkind=\"data\" datatype=\"bcd\" fieldsize=\"2\""));
        EXPECT_TRUE(p.contains("<fielddef name=\"CODIGO\" fieldkind=\"data\" datatype=\"string\" fieldsize=\"15\""));
        EXPECT_TRUE(p.contains("required=\"true\""));
        EXPECT_TRUE(p.contains("value=\"1234.56\""));
    }

    RecordSet memory;
    TXMLDataset reader;
    reader.SetDataSet(&memory);
    reader.LoadFromFile(file);
    expectSameSets(query, memory);
    EXPECT_EQ(memory.fieldDef(QStringLiteral("SALDODEBE")).scale, 2);
    EXPECT_EQ(memory.asString(QStringLiteral("Descripcion")), QStringLiteral("Transportes D'Angelo & Hijos"));
    memory.moveTo(1);
    EXPECT_EQ(memory.asCurrency(QStringLiteral("SALDODEBE")), money("-0.01"));
    // The mapping is released after the load: the file can be replaced at once.
    EXPECT_TRUE(QFile::remove(file));

    // A save that fails leaves the previous file whole.
    writer.SaveToFile(file);
    // The lambda runs at once, and its QFile is closed when it returns, so no handle stays open on
    // the file while the next save tries to replace it.
    const QByteArray before = [&] { QFile f(file); f.open(QIODevice::ReadOnly); return f.readAll(); }();
    query.first();
    RecordSet bad;
    bad.addField(FieldDef{.name = "X", .type = FieldType::String, .size = 5});
    bad.openEmpty();
    // The Greek letter is not in Windows-1252, so the save fails while encoding. The file must
    // still hold the packet of the previous save, byte for byte.
    bad.appendRows({{QStringLiteral("Ω")}}, RecordSet::RowStatus::Unchanged);
    writer.SetDataSet(&bad);
    EXPECT_FALSE(errorOf([&] { writer.SaveToFile(file); }).isEmpty());
    QFile after(file);
    ASSERT_TRUE(after.open(QIODevice::ReadOnly));
    EXPECT_EQ(after.readAll(), before);
}

TEST(XMLDataset, LongLoadsLetTheWindowBreatheUnlessTold)
{
    RecordSet source;
    source.addField(FieldDef{.name = "CODIGO", .type = FieldType::String, .size = 15});
    source.addField(FieldDef{.name = "DESCRIPCION", .type = FieldType::String, .size = 100});
    source.openEmpty();
    QList<QVariantList> rows;
    // The load has to be long enough to reach the point where the reader lets pending events run;
    // a few rows might finish before that.
    for (int i = 0; i < 60000; ++i)
        rows.append({QString::number(4300000 + i), QStringLiteral("Subcuenta número %1 de la empresa").arg(i)});
    source.appendRows(rows, RecordSet::RowStatus::Unchanged);
    TXMLDataset w;
    w.SetDataSet(&source);
    w.SetCallProcessMessages(false);
    const QByteArray p = save(w);
    for (bool yielding : {true, false}) {
        RecordSet target;
        TXMLDataset r;
        r.SetDataSet(&target);
        r.SetCallProcessMessages(yielding);
        bool fired = false;
        // A timer of zero runs only when events are processed. Nothing else does so before the
        // check, so the flag tells whether the load itself did.
        QTimer::singleShot(0, [&] { fired = true; });
        load(r, p);
        EXPECT_EQ(target.rowCount(), 60000);
        EXPECT_EQ(fired, yielding);
        // When the load did not yield, the timer is still pending and its lambda refers to the
        // local flag. Running it here, before the iteration ends, keeps it from writing to a
        // variable that no longer exists.
        QCoreApplication::processEvents();
    }
}

TEST(XMLDataset, WritingStraightToTheTargetGivesTheSameBytes)
{
    RecordSet source;
    fillSample(source);
    TXMLDataset x;
    x.SetDataSet(&source);
    x.SetEncoding(ekISO_8859_15);
    const QByteArray viaMemory = save(x);
    // With the limit at 0 the packet goes to the target as it is produced. The bytes must not
    // depend on which way was taken, apart from the time of writing.
    x.SetRAMSaveDeltaKB(0);
    const QByteArray direct = save(x);
    EXPECT_EQ(withoutMoment(direct), withoutMoment(viaMemory));
    EXPECT_TRUE(direct.startsWith("<?xml version=\"1.0\" encoding=\"ISO-8859-15\" standalone=\"yes\"?>\r\n"));
    RecordSet target;
    TXMLDataset r;
    r.SetDataSet(&target);
    load(r, direct);
    // The reader was not told the encoding; it takes it from the declaration and keeps it for its
    // own later saves.
    EXPECT_EQ(r.Encoding(), ekISO_8859_15);
    expectSameSets(source, target);
}

TEST(XMLDataset, NamesReadFromAPacketAreTakenOnlyWhenTheyCanBeWrittenBack)
{
    const QByteArray rows = "<row><field name=\"Codigo\" value=\"A\"/></row>";
    QByteArray good = kHead;
    good.replace("datapacket=\"datapacket\"", "datapacket=\" Respuesta_1 \"");
    RecordSet rs;
    TXMLDataset x;
    x.SetDataSet(&rs);
    load(x, packet(rows, "-", good));
    // A name from a packet goes through the same trimming and lower case as one set by hand.
    EXPECT_EQ(x.PacketName(), QStringLiteral("respuesta_1"));
    QByteArray bad = kHead;
    bad.replace("datapacket=\"datapacket\"", "datapacket=\"a b&c\"").replace("version=\"1.0\"", "version=\"1.0 x\"");
    // An unusable name or XML version does not make the load fail. It is passed over and the value
    // held before stays, because writing "a b&c" back would give a packet that cannot be read.
    load(x, packet(rows, "-", bad));
    EXPECT_EQ(x.PacketName(), QStringLiteral("respuesta_1"));
    EXPECT_EQ(x.XMLVersion(), QStringLiteral("1.0"));
    const QByteArray again = save(x);
    load(x, again); // what it writes it reads
    // Three loads have gone into the same set, and since each packet brings its field definitions,
    // the rows are replaced and not added up.
    EXPECT_EQ(rs.rowCount(), 1);
}
