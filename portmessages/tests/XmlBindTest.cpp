// The XML binding layer: defensive loading, the text rules and the live lists.
#include "portmessages/xmlbind/Document.h"
#include "xml/XmlError.h"
#include "portmessages/xmlbind/NodeList.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using xmlbind::Document;
using xmlbind::Node;

namespace {

// Gives the message of the XmlError, or a marker beginning with "<sin" when nothing was thrown;
// some list tests look for that beginning.
QString errorOf(const std::function<void()>& f)
{
    try {
        f();
    } catch (const XmlError& e) {
        return e.mensaje();
    }
    return QStringLiteral("<sin error>");
}

// Gives the parsed document by value, so the nodes taken from it depend on the caller keeping it
// alive.
Document loaded(const char* text)
{
    Document d;
    d.loadText(QString::fromUtf8(text));
    return d;
}

} // namespace

TEST(XmlBindDocument, RefusesEveryDoctype)
{
    // Covers nested internal entities, where b would grow to 16 letters, a local file, a bare
    // declaration with no entities, and a public identifier with an address. The bare one shows
    // that the declaration itself is refused, not just its use.
    const char* cases[] = {
        "<!DOCTYPE r [<!ENTITY a \"aaaa\"><!ENTITY b \"&a;&a;&a;&a;\">]><r>&b;</r>",
        "<!DOCTYPE r SYSTEM \"file:///etc/passwd\"><r/>",
        "<?xml version=\"1.0\"?>\n<!DOCTYPE IFTMINT03><IFTMINT03/>",
        "<!DOCTYPE r PUBLIC \"-//X//Y\" \"http://127.0.0.1:1/x.dtd\"><r>x</r>",
    };
    for (const char* text : cases) {
        Document d;
        const QString message = errorOf([&] { d.loadText(QString::fromUtf8(text)); });
        EXPECT_EQ(message, QStringLiteral("El documento XML contiene una declaración de tipo de documento (DTD), que no se admite.")) << text;
        EXPECT_FALSE(d.documentElement()) << "nothing of a refused text stays loaded";
    }
}

TEST(XmlBindDocument, MalformedTextGivesSpanishErrorAndEmptyDocument)
{
    // Besides unclosed or crossed tags and an unquoted attribute, the last two have well-formed
    // elements but more than one root.
    const char* cases[] = {"<a><b></a>", "<a>", "<a x=1/>", "<a></b>", "<a/><b/>", "<a>x</a><a>y</a>"};
    for (const char* text : cases) {
        Document d;
        // A valid document is loaded first, so the check below proves that a failed load also
        // drops the earlier content.
        d.loadText(QStringLiteral("<previo/>"));
        const QString message = errorOf([&] { d.loadText(QString::fromUtf8(text)); });
        // Only the shared beginning is compared, because the rest differs with the kind of error.
        EXPECT_TRUE(message.startsWith(QStringLiteral("El documento XML "))) << qPrintable(message);
        EXPECT_FALSE(d.documentElement()) << text;
    }
}

// An empty text, or a declaration alone, loads without error and simply has no root. Characters
// outside a root do fail.
TEST(XmlBindDocument, EmptyTextHasNoDocumentElement)
{
    Document d;
    d.loadText(QString());
    EXPECT_FALSE(d.documentElement());
    d.loadText(QStringLiteral("<?xml version=\"1.0\"?>"));
    EXPECT_FALSE(d.documentElement());
    EXPECT_EQ(errorOf([&] { d.loadText(QStringLiteral("solo texto")); }),
              QStringLiteral("El documento XML contiene texto fuera del elemento raíz."));
}

TEST(XmlBindDocument, OversizedInputIsRefusedBeforeParsing)
{
    QString big = QStringLiteral("<a>");
    // The filling alone reaches the limit, and the two tags put the text 7 bytes over it.
    big += QString(XmlLimits().maxBytes, QLatin1Char('x'));
    big += QStringLiteral("</a>");
    Document d;
    EXPECT_TRUE(errorOf([&] { d.loadText(big); }).contains(QStringLiteral("tamaño máximo admitido")));

    // A 20 MB file on disk.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("grande.xml"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("<a>");
    const QByteArray chunk(1024 * 1024, 'y');
    for (int i = 0; i < 20; ++i)
        f.write(chunk);
    f.write("</a>");
    // Closing flushes the buffered data, so the loader sees the full size on disk.
    f.close();
    EXPECT_TRUE(errorOf([&] { d.loadFile(path); }).contains(QStringLiteral("tamaño máximo admitido")));

    // Just under the bound loads.
    QByteArray fits("<a>");
    // The tags take 7 bytes, so the total is the limit less 9.
    fits += QByteArray(XmlLimits().maxBytes - 16, 'z');
    fits += "</a>";
    d.loadBytes(fits);
    EXPECT_EQ(Node(d.documentElement()).text().size(), XmlLimits().maxBytes - 16);
}

TEST(XmlBindDocument, BytesHonourDeclaredEncodingAndByteOrderMark)
{
    Document d;
    // The byte F1 is ñ in ISO-8859-1. The literal is split because the "a" that follows would
    // otherwise be read as one more hexadecimal digit of the escape.
    d.loadBytes(QByteArray("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><r>Espa\xF1" "a</r>"));
    EXPECT_EQ(Node(d.documentElement()).text(), QStringLiteral("España"));

    // FF FE marks UTF-16 with the low byte first, which is why the loop appends the low half of
    // each unit before the high one. There is no declaration, so the mark alone gives the
    // encoding.
    QByteArray utf16("\xFF\xFE", 2);
    for (QChar c : QStringLiteral("<r>Pañol</r>")) {
        utf16.append(char(c.unicode() & 0xFF));
        utf16.append(char(c.unicode() >> 8));
    }
    d.loadBytes(utf16);
    EXPECT_EQ(Node(d.documentElement()).text(), QStringLiteral("Pañol"));

    // Decoded text ignores a declaration that names another encoding.
    d.loadText(QStringLiteral("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><r>año</r>"));
    EXPECT_EQ(Node(d.documentElement()).text(), QStringLiteral("año"));
}

TEST(XmlBindDocument, BindRootCreatesOrRefuses)
{
    Document empty;
    // With no root yet, binding creates one of that name, and it becomes the document element.
    pugi::xml_node root = empty.bindRoot("IFTMINT03");
    EXPECT_STREQ(root.name(), "IFTMINT03");
    EXPECT_EQ(empty.documentElement(), root);

    // A root with another name is neither replaced nor renamed: the call throws and names both.
    Document other = loaded("<IFTMINE03/>");
    EXPECT_EQ(errorOf([&] { other.bindRoot("IFTMINT03"); }),
              QStringLiteral("El elemento raíz del documento es IFTMINE03 y no IFTMINT03."));
}

TEST(XmlBindDocument, WriteFileAndLoadFileRoundTrip)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("m.xml"));
    Document d;
    Node root(d.bindRoot("r"));
    // Reaching "a" creates it, since the new root is empty. The text has markup characters and a
    // letter outside ASCII, so both escaping and encoding must survive the file.
    Node(Node::reach(root.xmlNode(), "a")).setText(QStringLiteral("x < y & \"ñ\""));
    d.writeFile(path);
    Document back;
    back.loadFile(path);
    EXPECT_EQ(Node::textOf(back.documentElement().child("a")), QStringLiteral("x < y & \"ñ\""));
    EXPECT_TRUE(errorOf([&] { back.loadFile(dir.filePath(QStringLiteral("no.xml"))); }).startsWith(QStringLiteral("No se puede abrir")));
}

// An element is readable as text when it is empty or holds a single text or CDATA section; child
// elements, alone or mixed with text, are refused for reading and writing.
TEST(XmlBindNode, TextRules)
{
    Document d = loaded("<r><vacio/><texto>abc</texto><cdata><![CDATA[<x> & y]]></cdata>"
                        "<hijos><h>1</h></hijos><mixto>a<h/>b</mixto><blancos>  </blancos></r>");
    const pugi::xml_node r = d.documentElement();
    EXPECT_EQ(Node::textOf(r.child("vacio")), QString());
    EXPECT_EQ(Node::textOf(r.child("texto")), QStringLiteral("abc"));
    EXPECT_EQ(Node::textOf(r.child("cdata")), QStringLiteral("<x> & y"));
    EXPECT_EQ(Node::textOf(r.child("blancos")), QStringLiteral("  ")) << "blanks of a text are kept";
    EXPECT_EQ(errorOf([&] { Node::textOf(r.child("hijos")); }), QStringLiteral("El nodo hijos no contiene un único texto."));
    EXPECT_EQ(errorOf([&] { Node::textOf(r.child("mixto")); }), QStringLiteral("El nodo mixto no contiene un único texto."));
    EXPECT_EQ(errorOf([&] { Node::setTextOf(r.child("hijos"), QStringLiteral("x")); }),
              QStringLiteral("El nodo hijos no contiene un único texto."));
    EXPECT_EQ(Node::textOf(r.child("hijos").child("h")), QStringLiteral("1")) << "a refused write leaves the element";

    // Writing over a CDATA section replaces its content and doesn't add a second text beside it.
    Node::setTextOf(r.child("cdata"), QStringLiteral("nuevo"));
    EXPECT_EQ(Node::textOf(r.child("cdata")), QStringLiteral("nuevo"));
    // An empty text can be written, and the element then reads as empty.
    Node::setTextOf(r.child("texto"), QString());
    EXPECT_EQ(Node::textOf(r.child("texto")), QString());
}

// Reaching a child never fails for a missing name: it adds the element, so even a read can change
// the document.
TEST(XmlBindNode, ReachCreatesMissingChildAtTheEndAndFindsFirstOfTwins)
{
    Document d = loaded("<r><a>1</a><b/><a>2</a></r>");
    const pugi::xml_node r = d.documentElement();
    EXPECT_EQ(Node::textOf(Node::reach(r, "a")), QStringLiteral("1"));
    pugi::xml_node made = Node::reach(r, "nuevo");
    // The new element goes after all the existing children.
    EXPECT_EQ(r.last_child(), made);
    EXPECT_EQ(Node::reach(r, "nuevo"), made) << "a second read finds the created element";
    const pugi::xml_node upper = Node::reach(r, "A");
    EXPECT_EQ(upper, r.last_child()) << "names are matched with their case";
    EXPECT_STREQ(r.last_child().name(), "A");
}

TEST(XmlBindList, LiveViewInDocumentOrderSkippingOtherNames)
{
    Document d = loaded("<r><i>0</i><x/><i>1</i>texto<y><i>no</i></y><i>2</i></r>");
    // The list is a view on the children of the root named "i". Being const doesn't stop it from
    // changing the document.
    const xmlbind::TextList items(d.documentElement(), "i");
    // The count leaves out the "i" nested in y, because only direct children belong to the list.
    // The test stops here if the count is wrong, as the indexes below rely on it.
    ASSERT_EQ(items.Count(), 3);
    EXPECT_EQ(items[0], QStringLiteral("0"));
    EXPECT_EQ(items[1], QStringLiteral("1"));
    EXPECT_EQ(items[2], QStringLiteral("2"));

    items.Insert(0, QStringLiteral("primero"));
    // After the first insertion there are four items, so index 4 is the position just past the end
    // and appends.
    items.Insert(4, QStringLiteral("último"));
    items.Add(QStringLiteral("fin"));
    QStringList all;
    for (int i = 0; i < items.Count(); ++i)
        all << items[i];
    EXPECT_EQ(all, (QStringList{QStringLiteral("primero"), QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("2"),
                                QStringLiteral("último"), QStringLiteral("fin")}));
    // Index 1 held "0"; once it is gone the following items move down and "1" takes its place.
    items.Delete(1);
    EXPECT_EQ(items[1], QStringLiteral("1"));
    // Only elements with the name of the list are removed.
    items.Clear();
    EXPECT_EQ(items.Count(), 0);
    EXPECT_TRUE(d.documentElement().child("x")) << "other children stay";
    EXPECT_EQ(Node::textOf(d.documentElement().child("y").child("i")), QStringLiteral("no"));
}

TEST(XmlBindList, IndexesOutsideTheListFail)
{
    Document d = loaded("<r><i/><i/></r>");
    const xmlbind::NodeList<Node> items(d.documentElement(), "i");
    // With two items the valid indexes are 0 and 1, so 2 is the first one past the end.
    for (int bad : {-1, 2, 100}) {
        EXPECT_EQ(errorOf([&] { items.Items(bad); }),
                  QStringLiteral("Índice de lista fuera de límites (%1); la lista tiene 2 elementos.").arg(bad));
        EXPECT_FALSE(errorOf([&] { items.Delete(bad); }).isEmpty());
    }
    // Insertion accepts one position more than access, from 0 to the count, so 3 is the first
    // refused and 2 works further down.
    EXPECT_FALSE(errorOf([&] { items.Insert(3); }).startsWith(QStringLiteral("<sin")));
    EXPECT_FALSE(errorOf([&] { items.Insert(-1); }).startsWith(QStringLiteral("<sin")));
    // The refused calls must leave the list as it was.
    EXPECT_EQ(items.Count(), 2);
    items.Insert(2);
    EXPECT_EQ(items.Count(), 3);
}

TEST(XmlBindList, AddInsertRemoveAndIterate)
{
    Document d = loaded("<r/>");
    const xmlbind::NodeList<Node> items(d.documentElement(), "i");
    EXPECT_EQ(items.Count(), 0);
    EXPECT_EQ(items.begin(), items.end());
    // The handle stays tied to its element when others are inserted before it, which the removal
    // below relies on.
    Node a = items.Add();
    EXPECT_EQ(items.Count(), 1);
    a.setText(QStringLiteral("a"));
    items.Insert(0).setText(QStringLiteral("b"));
    items.Add().setText(QStringLiteral("c"));
    QStringList order;
    for (Node n : items)
        order << n.text();
    EXPECT_EQ(order, (QStringList{QStringLiteral("b"), QStringLiteral("a"), QStringLiteral("c")}));
    // Removal gives the index the element had: in b, a, c it is 1. The second call finds it no
    // longer in the list and gives -1 without an error.
    EXPECT_EQ(items.Remove(a), 1);
    EXPECT_EQ(items.Remove(a), -1);
    EXPECT_EQ(items.Count(), 2);
}
