// Reading and writing .NET DataSet answers: typed tables, row order by identifier, change
// marks, the originals under diffgr:before, and refusals of malformed answers.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QDate>
#include <QFile>
#include <QLocale>
#include <QRandomGenerator>
#include <clocale>

#include "xml/XmlDocument.h"
#include "xml/XmlError.h"
#include "vlclink/DataDocBuilder.h"
#include "vlclink/DataDocNames.h"

using Type = tDNdataSetTable::ColumnType;

namespace {

// Gives the bytes of a test data file for tests that alter them before loading. A missing file
// marks the test as failed but does not stop it, and the caller receives an empty array.
QByteArray fixture(const char* name)
{
    QFile f(QStringLiteral(VELMORA_TEST_DATA_DIR "/") + QLatin1String(name));
    if (!f.open(QIODevice::ReadOnly)) ADD_FAILURE() << "missing fixture " << name;
    return f.readAll();
}

// Loads a test data file through CreateFromStream, while fixture serves the tests that go through
// CreateFromBytes.
void loadFile(tDNdataSet& ds, const char* name)
{
    QFile f(QStringLiteral(VELMORA_TEST_DATA_DIR "/") + QLatin1String(name));
    // ASSERT_TRUE returns from this helper alone, so on a missing file the calling test goes on
    // with an unloaded data set.
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    ds.CreateFromStream(f);
}

// A SOAP answer around a schema and diffgram written by UpdateXML.
QByteArray asAnswer(const QString& updateXml)
{
    // UpdateXML writes one root element holding the schema and the diffgram. Inside UploadResponse
    // that root takes the place of the result element, at the same depth as Result in the answers
    // built below.
    return "<soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"><soap:Body><UploadResponse>"
        + updateXml.toUtf8() + "</UploadResponse></soap:Body></soap:Envelope>";
}

// A one-table answer with the given schema columns and rows.
QByteArray answer(const QByteArray& columns, const QByteArray& rows, const QByteArray& isDataSet = "true")
{
    // The data set is DS with the single table T, both in urn:t. Rows need no prefix because the
    // DS element around them declares that namespace as default. Passing "false" as isDataSet
    // keeps the structure but withdraws the mark that makes the schema a DataSet.
    return "<?xml version=\"1.0\"?><Envelope><Body><R><Result>"
           "<xs:schema id=\"DS\" targetNamespace=\"urn:t\" xmlns=\"urn:t\" xmlns:xs=\"http://www.w3.org/2001/XMLSchema\" "
           "xmlns:msdata=\"urn:schemas-microsoft-com:xml-msdata\">"
           "<xs:element name=\"DS\" msdata:IsDataSet=\""
        + isDataSet
        + "\"><xs:complexType><xs:choice maxOccurs=\"unbounded\">"
          "<xs:element name=\"T\"><xs:complexType><xs:sequence>"
        + columns
        + "</xs:sequence></xs:complexType></xs:element></xs:choice></xs:complexType></xs:element></xs:schema>"
          "<diffgr:diffgram xmlns:msdata=\"urn:schemas-microsoft-com:xml-msdata\" "
          "xmlns:diffgr=\"urn:schemas-microsoft-com:xml-diffgram-v1\"><DS xmlns=\"urn:t\">"
        + rows + "</DS></diffgr:diffgram></Result></R></Body></Envelope>";
}

// Walks the table from First to Eof and collects the row identifiers. This moves the current row
// to the end, so a caller has to position the table again before it reads values.
QStringList idsInOrder(tDNdataSetTable& t)
{
    QStringList ids;
    for (t.First(); !t.Eof(); t.Next()) ids << t.DiffGramID();
    return ids;
}

// The row elements of a diffgram section, by identifier.
XmlElement rowById(const XmlElement& parent, const QString& id)
{
    // The identifier is looked up by the diffgr namespace and not by prefix. The table name is not
    // looked at, so rows of different tables are told apart by the identifier alone.
    for (XmlElement r = parent.firstChildElement(); r; r = r.nextSiblingElement())
        if (datadoc::attribute(r, datadoc::kDiffgr, "id") == id) return r;
    // The default element is a null one, which callers test with isNull to show that a row is
    // absent.
    return {};
}

} // namespace

// Checks the structure first, then the values of rows found by identifier. The later tests that
// load the same file rely on its Messages1 to Messages3.
TEST(DataDocBuilder, BuildsTypedTablesFromTheSchemaAndFillsThemFromTheDiffgram)
{
    tDNdataSet ds;
    loadFile(ds, "ListMessagesAnswer.xml");
    EXPECT_TRUE(ds.Problem().isEmpty());
    ASSERT_EQ(ds.TableCount(), 2);
    EXPECT_EQ(ds.DataSetID(), QStringLiteral("MessagesDataSet"));
    EXPECT_EQ(ds.NameSpace(), QStringLiteral("http://tempuri.org/MessagesDataSet.xsd"));
    tDNdataSetTable* m = ds.GetDataTable(QStringLiteral("Messages"));
    ASSERT_NE(m, nullptr);
    // A table is reached by position or by name and both give the same object. Positions outside 0
    // to 1 give null, and so does "messages", because table names are case-sensitive.
    EXPECT_EQ(ds.GetDataTable(0), m);
    EXPECT_EQ(ds.GetDataTable(1)->Name(), QStringLiteral("Status"));
    EXPECT_EQ(ds.GetDataTable(2), nullptr);
    EXPECT_EQ(ds.GetDataTable(-1), nullptr);
    EXPECT_EQ(ds.GetDataTable(QStringLiteral("messages")), nullptr);

    struct Col { const char* name; Type type; bool required; bool readOnly; };
    // The first two columns hold the row's identifier and change mark, and the data columns follow
    // them. A count of 8 therefore means six data columns.
    const Col cols[] = {{"DiffGramID", Type::Text, false, false},   {"DiffGramStatus", Type::Integer, false, false},
                        {"MessageId", Type::Integer, false, true},  {"MessageType", Type::Text, true, false},
                        {"Sender", Type::Text, false, false},       {"Amount", Type::Currency, false, false},
                        {"Received", Type::DateTime, false, false}, {"Size", Type::Text, false, false}};
    // This has to be an assertion that stops the test, as the loop indexes FieldDef and cols up to
    // 7.
    ASSERT_EQ(m->FieldCount(), 8);
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(m->FieldDef(i).name, QLatin1String(cols[i].name));
        EXPECT_EQ(m->FieldDef(i).type, cols[i].type) << cols[i].name;
        EXPECT_EQ(m->FieldDef(i).required, cols[i].required) << cols[i].name;
        EXPECT_EQ(m->FieldDef(i).readOnly, cols[i].readOnly) << cols[i].name;
    }
    EXPECT_EQ(m->RecordCount(), 3);
    EXPECT_EQ(m->RecCounter(), 3);
    EXPECT_FALSE(m->Loading());
    // FindKey takes the row identifier and makes that row current, which the Value calls after it
    // depend on.
    ASSERT_TRUE(m->FindKey(QStringLiteral("Messages1")));
    EXPECT_EQ(m->Value(QStringLiteral("MessageId")).toInt(), 1001);
    EXPECT_EQ(m->Value(QStringLiteral("Sender")).toString(), QStringLiteral("NAVIERA & CÍA"));
    // Currency::parse gives a result that must be dereferenced; comparing Currency values avoids
    // any rounding of a floating-point 12.5.
    EXPECT_EQ(m->Value(QStringLiteral("Amount")).value<Currency>(), *Currency::parse("12.5"));
    EXPECT_EQ(m->Value(QStringLiteral("Received")).toDate(), QDate(2023, 10, 31));
    // "received" finds the column Received, so column names ignore case although table names do
    // not. AsString gives the date in ISO form without a time.
    EXPECT_EQ(m->AsString(QStringLiteral("received")), QStringLiteral("2023-10-31"));
    // Size is a text column: 123456789012 does not fit a 32-bit integer, and as text it keeps all
    // its digits.
    EXPECT_EQ(m->Value(QStringLiteral("Size")).toString(), QStringLiteral("123456789012"));
    EXPECT_EQ(m->DiffGramStatus(), 0);
    // Messages3 has no Amount, which reads as null and not as zero.
    ASSERT_TRUE(m->FindKey(QStringLiteral("Messages3")));
    EXPECT_TRUE(m->IsNull(QStringLiteral("Amount")));
    EXPECT_EQ(m->Value(QStringLiteral("Sender")).toString(), QString());
    EXPECT_FALSE(ds.IsUpdated());
}

// Identifiers are compared as text, not by their number.
TEST(DataDocBuilder, RowsAreReadInTheOrderOfTheirIdentifiers)
{
    const QByteArray cols = "<xs:element name=\"N\" type=\"xs:int\"/>";
    tDNdataSet ds;
    // The rows arrive as T2, T10, T1. T10 is placed before T2 because the character 1 sorts before
    // 2, although the number 10 is larger.
    ds.CreateFromBytes(answer(cols, "<T diffgr:id=\"T2\"><N>2</N></T><T diffgr:id=\"T10\"><N>10</N></T>"
                                    "<T diffgr:id=\"T1\"><N>1</N></T>"));
    ASSERT_EQ(ds.TableCount(), 1);
    EXPECT_EQ(idsInOrder(*ds.GetDataTable(0)), (QStringList{"T1", "T10", "T2"}));
}

// Reading and writing must use the point as decimal separator and ISO dates whatever the process
// or Qt locale says.
TEST(DataDocBuilder, DecimalsAndDatesReadTheSameUnderAnyLocale)
{
    // setlocale changes nothing if the system lacks the Spanish locale; the German default of Qt
    // below still puts a comma locale in force.
    for (const char* loc : {"C", "es_ES.UTF-8"}) {
        std::setlocale(LC_ALL, loc);
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        tDNdataSet ds;
        ds.CreateFromBytes(answer("<xs:element name=\"A\" type=\"xs:decimal\"/><xs:element name=\"F\" type=\"xs:dateTime\"/>",
                                  "<T diffgr:id=\"T1\"><A>12.5</A><F>2023-10-31T08:15:00</F></T>"));
        tDNdataSetTable* t = ds.GetDataTable(0);
        ASSERT_NE(t, nullptr);
        t->First();
        EXPECT_EQ(t->Value(QStringLiteral("A")).value<Currency>(), *Currency::parse("12.5")) << loc;
        EXPECT_EQ(t->Value(QStringLiteral("F")).toDate(), QDate(2023, 10, 31)) << loc;
        t->Edit();
        // Text given to SetValue follows the same rule as the answer: "1234.5" is read with a
        // point and written back without a thousands separator.
        t->SetValue(QStringLiteral("A"), QStringLiteral("1234.5"));
        t->Post();
        EXPECT_TRUE(ds.UpdateXML(QStringLiteral("P")).contains(QStringLiteral("<A>1234.5</A>"))) << loc;
        // The column keeps the day alone, so 2023-10-31T08:15:00 is written back without its time.
        EXPECT_TRUE(ds.UpdateXML(QStringLiteral("P")).contains(QStringLiteral("<F>2023-10-31</F>"))) << loc;
    }
    // Both locales are global to the process and would carry over into the tests that run after
    // this one.
    std::setlocale(LC_ALL, "C");
    QLocale::setDefault(QLocale(QLocale::Spanish, QLocale::Spain));
}

// Follows an inserted row from Post to the written diffgram. A later edit must not turn its mark
// into modified, since the row has no loaded original.
TEST(DataDocBuilder, ARowInsertedAfterThreeLoadedRowsIsMessagesFourMarkedInserted)
{
    tDNdataSet ds;
    loadFile(ds, "ListMessagesAnswer.xml");
    tDNdataSetTable* m = ds.GetDataTable(QStringLiteral("Messages"));
    m->Insert();
    m->SetValue(QStringLiteral("MessageType"), QStringLiteral("IFTSTA"));
    // An amount can be set as a Currency inside a QVariant, as here, or as text, as other tests
    // do.
    m->SetValue(QStringLiteral("Amount"), QVariant::fromValue(*Currency::parse("3.25")));
    m->Post();
    EXPECT_EQ(m->DiffGramID(), QStringLiteral("Messages4"));
    EXPECT_EQ(m->DiffGramStatus(), tDNdataSetTable::dgInserted);
    EXPECT_TRUE(ds.IsUpdated());
    // Edited again it stays inserted.
    m->Edit();
    m->SetValue(QStringLiteral("Sender"), QStringLiteral("AGENTE"));
    m->Post();
    EXPECT_EQ(m->DiffGramStatus(), tDNdataSetTable::dgInserted);
    EXPECT_EQ(idsInOrder(*m), (QStringList{"Messages1", "Messages2", "Messages3", "Messages4"}));

    // The output is parsed again so that the checks look at elements and namespaces and not at the
    // layout of the text.
    const XmlDocument out = XmlDocument::fromText(ds.UpdateXML(QStringLiteral("dsMessages")));
    ASSERT_EQ(out.root().name(), QStringLiteral("dsMessages"));
    // The first element of the diffgram is the data section, whose children are the rows of the
    // tables.
    const XmlElement data = out.root().child("diffgram").firstChildElement();
    const XmlElement added = rowById(data, QStringLiteral("Messages4"));
    ASSERT_FALSE(added.isNull());
    EXPECT_EQ(datadoc::attribute(added, datadoc::kDiffgr, "hasChanges"), QStringLiteral("inserted"));
    // rowOrder counts from zero, so the fourth row, Messages4, carries 3.
    EXPECT_EQ(datadoc::attribute(added, datadoc::kMsdata, "rowOrder"), QStringLiteral("3"));
    EXPECT_EQ(added.child("MessageType").text(), QStringLiteral("IFTSTA"));
    EXPECT_EQ(added.child("Amount").text(), QStringLiteral("3.25"));
    EXPECT_EQ(added.child("Sender").text(), QStringLiteral("AGENTE"));
    EXPECT_TRUE(added.child("MessageId").isNull()); // no value, no element
    EXPECT_TRUE(out.root().child("diffgram").child("before").isNull()); // nothing loaded changed
}

// The changed value goes in the data section and the loaded one under diffgr:before. Both copies
// carry the same identifier, which ties them together.
TEST(DataDocBuilder, AnEditedRowIsModifiedWithItsOriginalUnderBefore)
{
    tDNdataSet ds;
    loadFile(ds, "ListMessagesAnswer.xml");
    tDNdataSetTable* m = ds.GetDataTable(QStringLiteral("Messages"));
    ASSERT_TRUE(m->FindKey(QStringLiteral("Messages2")));
    m->Edit();
    m->SetValue(QStringLiteral("Amount"), QStringLiteral("99.99"));
    m->Post();
    m->First(); // the change is found also when another row is current
    EXPECT_TRUE(ds.IsUpdated());
    EXPECT_TRUE(m->IsChanged(QStringLiteral("Messages2")));
    EXPECT_FALSE(m->IsChanged(QStringLiteral("Messages1")));
    // No row is called Messages9, and IsChanged answers true for an identifier it cannot match to
    // a row.
    EXPECT_TRUE(m->IsChanged(QStringLiteral("Messages9")));

    const QString xml = ds.UpdateXML(QStringLiteral("dsMessages"));
    const XmlDocument out = XmlDocument::fromText(xml);
    // The written root holds the schema first and the diffgram second. The test walks them as
    // siblings, so their order is checked too.
    const XmlElement schema = out.root().firstChildElement();
    EXPECT_EQ(schema.name(), QStringLiteral("xs:schema"));
    EXPECT_EQ(schema.attribute("id"), QStringLiteral("MessagesDataSet"));
    EXPECT_EQ(schema.attribute("xmlns:xs"), QStringLiteral("http://www.w3.org/2001/XMLSchema"));
    EXPECT_EQ(schema.attribute("elementFormDefault"), QStringLiteral("qualified"));
    EXPECT_EQ(schema.firstChildElement().attribute("name"), QStringLiteral("MessagesDataSet"));

    const XmlElement diffgram = schema.nextSiblingElement();
    EXPECT_EQ(diffgram.name(), QStringLiteral("diffgr:diffgram"));
    const XmlElement data = diffgram.firstChildElement();
    EXPECT_EQ(data.name(), QStringLiteral("MessagesDataSet"));
    EXPECT_EQ(data.attribute("xmlns"), QStringLiteral("http://tempuri.org/MessagesDataSet.xsd"));
    const XmlElement changed = rowById(data, QStringLiteral("Messages2"));
    EXPECT_EQ(datadoc::attribute(changed, datadoc::kDiffgr, "hasChanges"), QStringLiteral("modified"));
    EXPECT_EQ(changed.child("Amount").text(), QStringLiteral("99.99"));
    // An unchanged row carries no hasChanges attribute at all, not an empty one.
    EXPECT_FALSE(datadoc::hasAttribute(rowById(data, QStringLiteral("Messages1")), datadoc::kDiffgr, "hasChanges"));

    const XmlElement before = data.nextSiblingElement();
    ASSERT_EQ(before.name(), QStringLiteral("diffgr:before"));
    EXPECT_TRUE(before.nextSiblingElement().isNull()); // the last child of the diffgram
    const std::vector<XmlElement> originals = before.childElements();
    // One original for three rows: the unchanged ones are not repeated under diffgr:before.
    ASSERT_EQ(originals.size(), 1u);
    EXPECT_EQ(datadoc::attribute(originals[0], datadoc::kDiffgr, "id"), QStringLiteral("Messages2"));
    // Messages2 was loaded with -0.75, and the edit to 99.99 must leave that original untouched.
    EXPECT_EQ(originals[0].child("Amount").text(), QStringLiteral("-0.75"));
    // diffgr:before stands beside the data section and not inside it, so the default namespace
    // declared there does not reach the originals. They must still resolve to the namespace of the
    // data set.
    EXPECT_EQ(datadoc::namespaceOf(originals[0], QString()), QStringLiteral("http://tempuri.org/MessagesDataSet.xsd"));
    // Without an XML declaration the text can be placed inside an envelope, as asAnswer does; a
    // declaration is allowed only at the start of a document.
    EXPECT_FALSE(xml.startsWith(QLatin1String("<?xml")));
}

// A deleted row leaves the table but its original is kept, since the written diffgram reports the
// deletion by listing the row under diffgr:before alone.
TEST(DataDocBuilder, ARemovedRowAppearsOnlyUnderBefore)
{
    tDNdataSet ds;
    loadFile(ds, "ListMessagesAnswer.xml");
    tDNdataSetTable* m = ds.GetDataTable(QStringLiteral("Messages"));
    ASSERT_TRUE(m->FindKey(QStringLiteral("Messages1")));
    m->Delete();
    EXPECT_EQ(m->RecordCount(), 2);
    // The remaining rows are unchanged, so the deletion by itself has to make the data set count
    // as updated.
    EXPECT_TRUE(ds.IsUpdated());
    const XmlDocument out = XmlDocument::fromText(ds.UpdateXML(QStringLiteral("p")));
    const XmlElement diffgram = out.root().child("diffgram");
    EXPECT_TRUE(rowById(diffgram.firstChildElement(), QStringLiteral("Messages1")).isNull());
    EXPECT_FALSE(rowById(diffgram.child("before"), QStringLiteral("Messages1")).isNull());
    // A new row does not take the identifier of the removed one... nor of any loaded row.
    m->Insert();
    m->SetValue(QStringLiteral("MessageType"), QStringLiteral("X"));
    m->Post();
    // Two rows are left, so numbering by the current count would give Messages3, which a loaded
    // row already holds.
    EXPECT_EQ(m->DiffGramID(), QStringLiteral("Messages4"));
}

// Numbering cannot rely on the row count when the loaded identifiers do not start at 1.
TEST(DataDocBuilder, NewIdentifiersSkipNumbersTheAnswerAlreadyUses)
{
    tDNdataSet ds;
    // Two rows are loaded but they use the numbers 2 and 3, so the next number by count, 3,
    // collides with T3.
    ds.CreateFromBytes(answer("<xs:element name=\"N\" type=\"xs:int\"/>",
                              "<T diffgr:id=\"T2\"><N>1</N></T><T diffgr:id=\"T3\"><N>2</N></T>"));
    tDNdataSetTable* t = ds.GetDataTable(0);
    t->Insert();
    t->Post();
    EXPECT_EQ(t->DiffGramID(), QStringLiteral("T4")); // counter 3 is taken by a loaded row
    t->Insert();
    t->Post();
    // The second insertion goes on from the number just given and does not fall back to the free
    // T1.
    EXPECT_EQ(t->DiffGramID(), QStringLiteral("T5"));
}

// Changes one row and inserts another, writes the result, reads it into a second data set and
// compares the two, first cell by cell and then as text.
TEST(DataDocBuilder, WrittenDiffgramReadsBackIdentical)
{
    tDNdataSet ds;
    loadFile(ds, "ListMessagesAnswer.xml");
    tDNdataSetTable* m = ds.GetDataTable(QStringLiteral("Messages"));
    m->FindKey(QStringLiteral("Messages3"));
    m->Edit();
    m->SetValue(QStringLiteral("Received"), QDate(2024, 2, 29));
    // The markup characters and the quotes have to be escaped on writing and restored on reading,
    // and the Ñ checks the encoding.
    m->SetValue(QStringLiteral("Sender"), QStringLiteral("<Naviera \"Ñ\" & Co>"));
    m->Post();
    m->Insert();
    m->SetValue(QStringLiteral("MessageType"), QStringLiteral("NEW"));
    // A negative amount with four decimals shows that neither the sign nor the last digits are
    // lost on the way.
    m->SetValue(QStringLiteral("Amount"), QStringLiteral("-1234567.0001"));
    m->Post();

    const QString written = ds.UpdateXML(QStringLiteral("dsMessages"));
    tDNdataSet back;
    back.CreateFromBytes(asAnswer(written));
    // The assertions on table, field and row counts stop the test before a loop could index past
    // the end of the second data set.
    ASSERT_EQ(back.TableCount(), ds.TableCount());
    EXPECT_EQ(back.DataSetID(), ds.DataSetID());
    EXPECT_EQ(back.NameSpace(), ds.NameSpace());
    for (int t = 0; t < ds.TableCount(); ++t) {
        tDNdataSetTable* a = ds.GetDataTable(t);
        tDNdataSetTable* b = back.GetDataTable(t);
        ASSERT_EQ(a->Name(), b->Name());
        ASSERT_EQ(a->FieldCount(), b->FieldCount());
        for (int f = 0; f < a->FieldCount(); ++f) {
            EXPECT_EQ(a->FieldDef(f).name, b->FieldDef(f).name);
            EXPECT_EQ(a->FieldDef(f).type, b->FieldDef(f).type);
            EXPECT_EQ(a->FieldDef(f).required, b->FieldDef(f).required);
            EXPECT_EQ(a->FieldDef(f).readOnly, b->FieldDef(f).readOnly);
        }
        ASSERT_EQ(a->RecordCount(), b->RecordCount());
        // Both tables advance together and Eof is asked of the first alone, which holds because
        // the row counts were just found equal.
        for (a->First(), b->First(); !a->Eof(); a->Next(), b->Next())
            for (int f = 0; f < a->FieldCount(); ++f) {
                if (a->FieldDef(f).name == QLatin1String("DiffGramStatus")) continue; // read back unchanged
                EXPECT_EQ(a->AsString(a->FieldDef(f).name), b->AsString(b->FieldDef(f).name))
                    << a->DiffGramID().toStdString() << " " << a->FieldDef(f).name.toStdString();
                // Comparing the texts cannot tell an empty value from a missing one, so the null
                // state is compared separately.
                EXPECT_EQ(a->IsNull(a->FieldDef(f).name), b->IsNull(b->FieldDef(f).name));
            }
    }
    // Writing what was read back gives the same text but for the change marks and originals.
    QString expected = written;
    // Rows just read count as unchanged, so the second output has no hasChanges marks and no
    // originals. Both are cut from the first output before the texts are compared.
    expected.remove(QStringLiteral(" diffgr:hasChanges=\"modified\"")).remove(QStringLiteral(" diffgr:hasChanges=\"inserted\""));
    // The search text includes the four spaces of indentation, so that the whole line goes and no
    // stray blanks remain.
    const qsizetype from = expected.indexOf(QStringLiteral("    <diffgr:before>"));
    const qsizetype to = expected.indexOf(QStringLiteral("</diffgr:before>\r\n"));
    // indexOf gives -1 when the text is not found; these two checks keep the removal below from
    // working on such positions.
    ASSERT_GT(from, 0);
    ASSERT_GT(to, from);
    // 18 is the length of the closing tag, 16 characters, plus the carriage return and line feed
    // after it.
    expected.remove(from, to + 18 - from);
    EXPECT_EQ(back.UpdateXML(QStringLiteral("dsMessages")).toStdString(), expected.toStdString());
}

// The read-only and required rules bind the user of the table and not the loader, which fills
// MessageId without an error.
TEST(DataDocBuilder, ColumnRulesAfterLoading)
{
    tDNdataSet ds;
    loadFile(ds, "ListMessagesAnswer.xml");
    tDNdataSetTable* m = ds.GetDataTable(QStringLiteral("Messages"));
    m->First();
    EXPECT_THROW(m->SetValue(QStringLiteral("MessageId"), 5), XmlError); // read-only
    m->Insert();
    // The refused Post leaves the new row pending, and the bad values below are tried on that same
    // row.
    EXPECT_THROW(m->Post(), XmlError); // MessageType is required
    // A decimal comma, a day-first date and an unknown column are refused at once by SetValue,
    // without waiting for Post.
    EXPECT_THROW(m->SetValue(QStringLiteral("Amount"), QStringLiteral("1,5")), XmlError);
    EXPECT_THROW(m->SetValue(QStringLiteral("Received"), QStringLiteral("31/10/2023")), XmlError);
    EXPECT_THROW(m->SetValue(QStringLiteral("Nada"), 1), XmlError);
    // Cancel drops the pending row, so the count returns to 3 and the failed attempts leave no
    // trace in IsUpdated.
    m->Cancel();
    EXPECT_EQ(m->RecordCount(), 3);
    EXPECT_FALSE(ds.IsUpdated());
}

// An answer that is well-formed XML but carries no data set is not an error: nothing is thrown,
// and Problem gives the reason.
TEST(DataDocBuilder, AnswersWithoutADataSetGiveNoTablesAndSayWhy)
{
    struct Case {
        QByteArray text;
        const char* why;
    };
    const QByteArray cols = "<xs:element name=\"N\" type=\"xs:int\"/>";
    QByteArray onlySchema = answer(cols, "");
    // Cuts the whole diffgram out of the answer; 18 is the length of its closing tag, which has to
    // go as well.
    onlySchema.replace(onlySchema.indexOf("<diffgr:diffgram"),
                       onlySchema.indexOf("</diffgr:diffgram>") + 18 - onlySchema.indexOf("<diffgr:diffgram"), "");
    QByteArray swapped = answer(cols, "");
    // The first three lack the schema, the diffgram or both and share one explanation. The last
    // has both, but its schema says IsDataSet is false.
    const Case cases[] = {
        {onlySchema, "esquema y el diffgram"},
        {"<Envelope><Body><R><Result>texto</Result></R></Body></Envelope>", "esquema y el diffgram"},
        {"<Envelope/>", "esquema y el diffgram"},
        {answer(cols, "", "false"), "IsDataSet"},
    };
    for (const Case& c : cases) {
        tDNdataSet ds;
        ds.CreateFromBytes(c.text);
        EXPECT_EQ(ds.TableCount(), 0) << c.text.constData();
        EXPECT_TRUE(ds.Problem().contains(QLatin1String(c.why))) << ds.Problem().toStdString();
        EXPECT_FALSE(ds.IsUpdated());
    }
    // An empty diffgram gives the tables without rows.
    tDNdataSet empty;
    QByteArray noRows = answer(cols, "");
    // With the DS element removed the diffgram has no children at all, which is different from the
    // missing diffgram above.
    noRows.replace("<DS xmlns=\"urn:t\"></DS>", "");
    empty.CreateFromBytes(noRows);
    ASSERT_EQ(empty.TableCount(), 1);
    EXPECT_EQ(empty.GetDataTable(0)->RecordCount(), 0);
    EXPECT_TRUE(empty.GetDataTable(0)->Eof());
}

// These answers raise an XmlError, unlike those without a data set, which only set Problem.
TEST(DataDocBuilder, MalformedAnswersRaiseSpanishErrors)
{
    const QByteArray cols = "<xs:element name=\"N\" type=\"xs:int\"/><xs:element name=\"F\" type=\"xs:dateTime\"/>";
    struct Case {
        QByteArray text;
        const char* contains;
    };
    // They are, in order, a document cut short, a DTD, a column and a table missing from the
    // schema, and an element inside a value. The last expects an empty string, which any message
    // contains, so there only the exception itself is checked.
    const Case cases[] = {
        {"<Envelope><Body>", "no es válido"},
        {"<!DOCTYPE x [<!ENTITY a \"b\">]><Envelope/>", "DTD"},
        {answer(cols, "<T diffgr:id=\"T1\"><X>1</X></T>"), "la columna X, que el esquema no define"},
        {answer(cols, "<U diffgr:id=\"U1\"><N>1</N></U>"), "tabla U, que el esquema no define"},
        {answer(cols, "<T diffgr:id=\"T1\"><N><b>1</b></N></T>"), ""},
    };
    for (const Case& c : cases) {
        tDNdataSet ds;
        try {
            ds.CreateFromBytes(c.text);
            ADD_FAILURE() << "accepted " << c.text.constData();
        } catch (const XmlError& e) {
            EXPECT_TRUE(e.mensaje().contains(QString::fromUtf8(c.contains))) << e.mensaje().toStdString();
        }
        // A refused answer leaves no half-built tables, even when the fault was found in a row
        // after the schema had been read.
        EXPECT_EQ(ds.TableCount(), 0);
    }
    QBuffer huge;
    // The data is ten bytes over the limit and consists of spaces, which is not XML either.
    // Expecting the message about the size shows that the limit is applied before parsing.
    QByteArray big(tDNdataSet::kMaxAnswerBytes + 10, ' ');
    huge.setData(big);
    huge.open(QIODevice::ReadOnly);
    tDNdataSet ds;
    try {
        ds.CreateFromStream(huge);
        ADD_FAILURE() << "accepted a huge answer";
    } catch (const XmlError& e) {
        EXPECT_TRUE(e.mensaje().contains(QStringLiteral("tamaño máximo"))) << e.mensaje().toStdString();
    }
}

// A bad value does not cost the row or the answer: its field becomes null, a warning is recorded
// and the other columns load as usual.
TEST(DataDocBuilder, AValueItsColumnCannotTakeEmptiesOnlyThatField)
{
    // Messages2 brings "-0,75" and "01/11/2023 23:59"; Status1 brings the code "OK".
    tDNdataSet ds;
    loadFile(ds, "ListMessagesAnswerOddValues.xml");
    ASSERT_EQ(ds.TableCount(), 2);
    tDNdataSetTable* m = ds.GetDataTable(QStringLiteral("Messages"));
    ASSERT_EQ(idsInOrder(*m), QStringList({"Messages1", "Messages2", "Messages3"}));

    ASSERT_TRUE(m->FindKey(QStringLiteral("Messages2")));
    // "-0,75" has a decimal comma and the date is written day first, the same forms that SetValue
    // refuses with an exception. While loading they only empty the field.
    EXPECT_TRUE(m->IsNull(QStringLiteral("Amount")));
    EXPECT_TRUE(m->IsNull(QStringLiteral("Received")));
    EXPECT_EQ(m->Value(QStringLiteral("MessageId")).toInt(), 1002);
    EXPECT_EQ(m->Value(QStringLiteral("MessageType")).toString(), QStringLiteral("COPARN"));
    // Emptying a field during loading is not an edit, so the row stays unmarked.
    EXPECT_EQ(m->DiffGramStatus(), 0);
    ASSERT_TRUE(m->FindKey(QStringLiteral("Messages1")));
    EXPECT_EQ(m->Value(QStringLiteral("Amount")).value<Currency>(), *Currency::parse("12.5"));
    EXPECT_EQ(m->Value(QStringLiteral("Received")).toDate(), QDate(2023, 10, 31));
    ASSERT_TRUE(m->FindKey(QStringLiteral("Messages3")));
    EXPECT_EQ(m->Value(QStringLiteral("MessageType")).toString(), QStringLiteral("APERAK"));
    tDNdataSetTable* st = ds.GetDataTable(QStringLiteral("Status"));
    ASSERT_EQ(st->RecordCount(), 1);
    st->First();
    // The integer column Code cannot take "OK" and is null, while the text column beside it holds
    // that same word without trouble.
    EXPECT_TRUE(st->IsNull(QStringLiteral("Code")));
    EXPECT_EQ(st->Value(QStringLiteral("Text")).toString(), QStringLiteral("OK"));
    EXPECT_FALSE(ds.IsUpdated());

    // One line per odd value, in document order, naming table, row and column.
    ASSERT_EQ(ds.Warnings().size(), 3);
    EXPECT_EQ(ds.Warnings()[0], QStringLiteral("El valor «OK» de la columna Code (fila Status1 de la tabla Status) no "
                                               "es un número entero válido; el campo queda vacío."));
    EXPECT_TRUE(ds.Warnings()[1].contains(QStringLiteral("«-0,75» de la columna Amount (fila Messages2 de la tabla "
                                                         "Messages) no es un número decimal válido")));
    EXPECT_TRUE(ds.Warnings()[2].contains(QStringLiteral("columna Received (fila Messages2 de la tabla Messages) no es "
                                                         "una fecha válida")));

    // The rows were not changed: nothing goes under diffgr:before.
    EXPECT_FALSE(ds.UpdateXML(QStringLiteral("dsMessages")).contains(QStringLiteral("diffgr:before")));

    // The next answer starts with no warnings.
    ds.CreateFromBytes(fixture("ListMessagesAnswer.xml"));
    EXPECT_TRUE(ds.Warnings().isEmpty());
}

// Each odd value is loaded in a first row followed by a sound one, to show that reading goes on
// after it.
TEST(DataDocBuilder, OutOfRangeIntegersAndForeignDatesAreOddValuesToo)
{
    const QByteArray cols = "<xs:element name=\"N\" type=\"xs:int\"/><xs:element name=\"F\" type=\"xs:dateTime\"/>"
                            "<xs:element name=\"S\" type=\"xs:string\"/>";
    // 99999999999 is made of digits but exceeds 2147483647, the largest xs:int, and 2023-02-30 has
    // the right form but names a day that does not exist.
    const char* const odd[] = {"<N>doce</N>", "<N>99999999999</N>", "<F>31/10/2023</F>", "<F>2023-02-30</F>"};
    for (const char* value : odd) {
        tDNdataSet ds;
        ds.CreateFromBytes(answer(cols, QByteArray("<T diffgr:id=\"T1\">") + value + "<S>x</S></T>"
                                        "<T diffgr:id=\"T2\"><N>7</N><F>2023-10-31</F></T>"));
        ASSERT_EQ(ds.TableCount(), 1) << value;
        tDNdataSetTable* t = ds.GetDataTable(0);
        ASSERT_EQ(t->RecordCount(), 2) << value;
        t->First();
        // Each case brings either N or F, so one of them is null because its value was refused and
        // the other because its element is absent.
        EXPECT_TRUE(t->IsNull(QStringLiteral("N")) && t->IsNull(QStringLiteral("F"))) << value;
        EXPECT_EQ(t->Value(QStringLiteral("S")).toString(), QStringLiteral("x")) << value;
        t->Next();
        EXPECT_EQ(t->Value(QStringLiteral("N")).toInt(), 7);
        // Exactly one warning shows that an absent element is not reported, and that the date
        // without a time in T2 is accepted for an xs:dateTime column.
        ASSERT_EQ(ds.Warnings().size(), 1) << value;
        EXPECT_TRUE(ds.Warnings()[0].contains(QStringLiteral("(fila T1 de la tabla T)"))) << value;
    }
}

// A prefix is a free choice of the sender, so the reader must go by the namespace it is bound to.
TEST(DataDocBuilder, OtherPrefixesForTheSameNamespacesReadTheSame)
{
    QByteArray text = fixture("ListMessagesAnswer.xml");
    // Two replacements are needed for each prefix: the first changes its uses, which end in a
    // colon, and the second its declaration, where an equals sign follows.
    text.replace("xs:", "xsd:").replace("xmlns:xs=", "xmlns:xsd=");
    text.replace("diffgr:", "dg:").replace("xmlns:diffgr=", "xmlns:dg=");
    text.replace("msdata:", "ms:").replace("xmlns:msdata=", "xmlns:ms=");
    tDNdataSet ds;
    ds.CreateFromBytes(text);
    ASSERT_EQ(ds.TableCount(), 2);
    tDNdataSetTable* m = ds.GetDataTable(0);
    // The column type depends on the schema prefix and the read-only mark on the msdata one, so
    // each shows that its renamed prefix was resolved.
    EXPECT_EQ(m->FieldDef(m->FieldIndex(QStringLiteral("Amount"))).type, Type::Currency);
    EXPECT_TRUE(m->FieldDef(m->FieldIndex(QStringLiteral("MessageId"))).readOnly);
    EXPECT_EQ(idsInOrder(*m), (QStringList{"Messages1", "Messages2", "Messages3"}));
    m->FindKey(QStringLiteral("Messages1"));
    m->Edit();
    m->SetValue(QStringLiteral("Sender"), QStringLiteral("X"));
    m->Post();
    // The copy of the schema keeps working prefixes: the output is well formed and readable.
    tDNdataSet back;
    back.CreateFromBytes(asAnswer(ds.UpdateXML(QStringLiteral("p"))));
    EXPECT_EQ(back.TableCount(), 2);
}

// Damaged text may load or be refused with an XmlError. Any other exception leaves the lambda and
// fails the test.
TEST(DataDocBuilder, DamagedAnswersNeverCrashTheReader)
{
    const QByteArray good = fixture("ListMessagesAnswer.xml");
    int loaded = 0, refused = 0;
    auto attempt = [&](const QByteArray& t) {
        tDNdataSet ds;
        try {
            ds.CreateFromBytes(t);
            ++loaded;
            // Whatever was loaded is also written, so that odd but accepted content passes through
            // the writer too.
            ds.UpdateXML(QStringLiteral("p"));
        } catch (const XmlError&) {
            ++refused;
        }
    };
    // Cuts the answer every 11 bytes, beginning with an empty one, which covers breaks inside
    // tags, attributes and values without trying each length.
    for (qsizetype cut = 0; cut < good.size(); cut += 11) attempt(good.left(cut));
    // The fixed seed repeats the same damage on each run, so a failure can be reproduced.
    QRandomGenerator gen(7103);
    const char noise[] = "<>\"'&/=: \nAz09";
    for (int i = 0; i < 400; ++i) {
        QByteArray t = good;
        // Overwrites two positions with characters that matter to XML or to numbers. The minus one
        // leaves out the null that ends the noise string.
        for (int k = 0; k < 2; ++k) t[gen.bounded(int(t.size()))] = noise[gen.bounded(int(sizeof noise - 1))];
        attempt(t);
    }
    // Both outcomes must occur; otherwise the damage would be too mild or too harsh to exercise
    // both paths.
    EXPECT_GT(loaded, 0);
    EXPECT_GT(refused, 0);
}

// A prefix can also keep its usual name and mean something else, the reverse of the renamed
// prefixes tested above.
TEST(DataDocBuilder, TheCopiedSchemaKeepsTheNamespacesOfItsPrefixes)
{
    // Here "msdata" is bound to another namespace: the answer is no DataSet, and the schema
    // written back must not turn into one.
    QByteArray text = fixture("ListMessagesAnswer.xml");
    // The attributeFormDefault in the search text limits the change to the declaration followed by
    // that attribute. Other declarations of msdata keep their namespace.
    text.replace("xmlns:msdata=\"urn:schemas-microsoft-com:xml-msdata\" attributeFormDefault",
                 "xmlns:msdata=\"urn:other\" attributeFormDefault");
    tDNdataSet ds;
    ds.CreateFromBytes(text);
    EXPECT_EQ(ds.TableCount(), 0);
    // UpdateXML still writes the schema it read even though no table was built from it.
    const QString written = ds.UpdateXML(QStringLiteral("p"));
    EXPECT_TRUE(written.contains(QStringLiteral("xmlns:msdata=\"urn:other\""))) << written.toStdString();
    tDNdataSet back;
    back.CreateFromBytes(asAnswer(written));
    // Binding msdata to its usual namespace while copying would turn the IsDataSet mark into a
    // real one, and tables would appear here.
    EXPECT_EQ(back.TableCount(), 0);
}
