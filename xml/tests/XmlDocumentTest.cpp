/*
 * Pins down the contract of XmlDocument and XmlElement: what parsing accepts, what it rejects with
 * XmlError, and the bytes the writer produces. Text enters through fromText or, when the encoding
 * must be worked out first, through fromBytes; both lead to a root element that is then walked by
 * local name. Documents can also be built from create and serialised with toBytes, and one test
 * feeds that output back through fromBytes. Several tests match fragments of the Spanish error
 * messages, so rewording a message can break them.
 */
#include <gtest/gtest.h>

#include "portmessages/tests/ValenciaportPrinters.h"

#include "xml/XmlDocument.h"
#include "xml/XmlError.h"

namespace {

// Returns an empty string when parsing succeeds, so isEmpty() on the result means "accepted".
// Exceptions other than XmlError pass through and fail the calling test.
QString errorOf(const QString& text, const XmlLimits& limits = {})
{
    try {
        XmlDocument::fromText(text, limits);
    } catch (const XmlError& e) {
        return e.mensaje();
    }
    return {};
}

} // namespace

TEST(XmlDocument, ReadsChildrenByLocalNameTextAndCdata)
{
    const XmlDocument d = XmlDocument::fromText(QStringLiteral(
        "<?xml version=\"1.0\"?><r:Root xmlns:r=\"urn:x\"><r:A>uno</r:A><B><![CDATA[<dos> & ]]>tres</B>"
        "<A>segundo</A><C>  </C><D/><E>x<!-- nota -->y</E><F><G>h</G></F></r:Root>"));
    const XmlElement root = d.root();
    EXPECT_EQ(root.localName(), "Root");
    EXPECT_EQ(root.name(), "r:Root");
    EXPECT_EQ(root.child("A").text(), "uno"); // first of that local name, prefix ignored
    // The CDATA section and the plain text after it are joined into one string, with no separator.
    EXPECT_EQ(root.child("B").text(), "<dos> & tres");
    EXPECT_EQ(root.child("C").text(), "  "); // blanks kept as the element holds them
    EXPECT_EQ(root.child("D").text(), "");
    EXPECT_EQ(root.child("E").text(), "xy");
    EXPECT_TRUE(root.child("Z").isNull());
    EXPECT_EQ(root.child("A").nextSiblingElement().name(), "B");
    // F holds a child element, so text() throws instead of returning "h" or an empty string.
    EXPECT_THROW(root.child("F").text(), XmlError);
    // Counts direct children only: A, B, A, C, D, E and F. The nested G is left out.
    EXPECT_EQ(root.childElements().size(), 7u);
}

TEST(XmlDocument, RefusesDangerousOrMalformedInput)
{
    struct Case {
        const char* text;
        const char* expected; // part of the error text
    };
    const Case cases[] = {
        {"<!DOCTYPE r [<!ENTITY a \"aaaa\">]><r>&a;</r>", "DTD"},
        {"<!DOCTYPE r SYSTEM \"file:///etc/passwd\"><r/>", "DTD"},
        {"<r>&a;</r>", "referencia no admitida «&a;»"},
        {"<r>&#0;</r>", "referencia no admitida"},
        {"<r>&#xFFFE;</r>", "referencia no admitida"},
        {"<r>a & b</r>", "referencia no admitida"},
        {"<r>\x01</r>", "carácter de control"},
        {"<r><a></r>", "no es válido"},
        {"<r/><s/>", "más de un elemento raíz"},
        {"texto<r/>", "texto fuera del elemento raíz"},
        {"<r/>texto", "texto fuera del elemento raíz"},
        {"<r>\n<a>\n</b></r>", "línea 3"},
    };
    for (const Case& c : cases)
        EXPECT_TRUE(errorOf(QString::fromUtf8(c.text)).contains(QString::fromUtf8(c.expected)))
            << c.text << " -> " << errorOf(QString::fromUtf8(c.text)).toStdString();
    // Entities in CDATA and comments are plain text; predefined and character references are fine.
    const XmlDocument ok = XmlDocument::fromText(
        QStringLiteral("<r><!-- &x; --><a><![CDATA[&y;]]></a><b>&lt;&amp;&#65;&#x42;&quot;&apos;&gt;</b></r>"));
    EXPECT_EQ(ok.root().child("a").text(), "&y;");
    // The numeric references are decimal 65 for A and hexadecimal 42 for B.
    EXPECT_EQ(ok.root().child("b").text(), "<&AB\"'>");
}

TEST(XmlDocument, BoundsSizeAndDepth)
{
    // A 20 MB document is refused before parsing.
    QByteArray big("<r>");
    big.append(QByteArray(20 * 1024 * 1024, 'x'));
    big.append("</r>");
    try {
        XmlDocument::fromBytes(big);
        // Reached only if fromBytes did not throw; FAIL() also leaves the test at once, so the
        // depth checks are skipped.
        FAIL() << "20 MB accepted";
    } catch (const XmlError& e) {
        EXPECT_TRUE(e.mensaje().contains("tamaño máximo")) << e.what();
    }
    // fromLatin1 gives one character per byte, so the text entry point meets the same oversized
    // input.
    EXPECT_THROW(XmlDocument::fromText(QString::fromLatin1(big)), XmlError);

    QString deep;
    // The nesting is balanced, so depth is the only reason to refuse it: 300 levels exceed the
    // default limit but fit within 400.
    for (int i = 0; i < 300; ++i)
        deep += QStringLiteral("<a>");
    for (int i = 0; i < 300; ++i)
        deep += QStringLiteral("</a>");
    EXPECT_TRUE(errorOf(deep).contains("profundidad máxima"));
    XmlLimits wide;
    wide.maxDepth = 400;
    EXPECT_TRUE(errorOf(deep, wide).isEmpty());
}

TEST(XmlDocument, DecodesDeclaredEncodingsAndRefusesBadBytes)
{
    // The literal is split after \xF1 because a hex escape takes every hex digit that follows, and
    // "a" is one.
    const QByteArray latin1 = QByteArray("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><r>Espa\xF1" "a</r>");
    EXPECT_EQ(XmlDocument::fromBytes(latin1).root().text(), QString::fromUtf8("España"));
    const QByteArray utf8 = QByteArray("\xEF\xBB\xBF<r>Espa\xC3\xB1" "a</r>");
    EXPECT_EQ(XmlDocument::fromBytes(utf8).root().text(), QString::fromUtf8("España"));
    QByteArray utf16("\xFF\xFE");
    for (QChar c : QStringLiteral("<r>ñ</r>")) {
        // Low byte first, to match the FF FE byte order mark: ñ (U+00F1) becomes F1 00.
        utf16.append(char(c.unicode() & 0xFF));
        utf16.append(char(c.unicode() >> 8));
    }
    EXPECT_EQ(XmlDocument::fromBytes(utf16).root().text(), QString::fromUtf8("ñ"));
    // With no declaration or byte order mark the input is read as UTF-8, where F1 must be followed
    // by continuation bytes, which "a" is not.
    EXPECT_THROW(XmlDocument::fromBytes(QByteArray("<r>Espa\xF1" "a</r>")), XmlError); // not UTF-8
    EXPECT_THROW(XmlDocument::fromBytes(QByteArray("<?xml version=\"1.0\" encoding=\"X-NADA\"?><r/>")), XmlError);
}

TEST(XmlDocument, EmptyTextHasNoRoot)
{
    // A document without elements is not an error, so callers must check root().isNull() before
    // using it.
    EXPECT_TRUE(XmlDocument::fromText(QString()).root().isNull());
    EXPECT_TRUE(XmlDocument::fromText(QStringLiteral("<!-- nada -->")).root().isNull());
}

TEST(XmlDocument, WritesUtf8DeclarationIndentedWithCrLf)
{
    XmlDocument d = XmlDocument::create(QStringLiteral("Raiz"));
    // Elements act as handles into the document: what is appended through r and a shows up in
    // d.toBytes().
    XmlElement r = d.root();
    XmlElement a = r.appendChild(QStringLiteral("A"));
    a.appendTextChild(QStringLiteral("B"), QString::fromUtf8("Año <1> & \"x\"\r\nfin"));
    a.appendChild(QStringLiteral("C"));
    r.appendTextChild(QStringLiteral("D"), QStringLiteral("  "));
    r.setAttribute(QStringLiteral("v"), QStringLiteral("a\"b"));
    // The carriage return in the text is written as &#13; because XML parsers turn a raw CR LF
    // into LF, which would lose it on reading. Double quotes are escaped in the attribute but not
    // in text. Elements holding text get no indentation inside, otherwise the two blanks in D
    // would change.
    const QByteArray expected = QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
                                           "<Raiz v=\"a&quot;b\">\r\n"
                                           "  <A>\r\n"
                                           "    <B>A\xC3\xB1o &lt;1&gt; &amp; \"x\"&#13;\nfin</B>\r\n"
                                           "    <C/>\r\n"
                                           "  </A>\r\n"
                                           "  <D>  </D>\r\n"
                                           "</Raiz>\r\n");
    EXPECT_EQ(d.toBytes(), expected);
    // What is written reads back to the same texts.
    const XmlDocument back = XmlDocument::fromBytes(d.toBytes());
    EXPECT_EQ(back.root().child("A").child("B").text(), QString::fromUtf8("Año <1> & \"x\"\r\nfin"));
    EXPECT_EQ(back.root().child("D").text(), "  ");
    EXPECT_EQ(back.root().attribute("v"), "a\"b");
}

TEST(XmlDocument, WriterRefusesWhatXmlCannotHold)
{
    XmlDocument d = XmlDocument::create(QStringLiteral("R"));
    XmlElement r = d.root();
    // U+0001 is not allowed in XML 1.0 even as a character reference, so escaping cannot help and
    // the writer must throw.
    EXPECT_THROW(r.appendTextChild(QStringLiteral("A"), QStringLiteral("a\x01" "b")), XmlError);
    EXPECT_THROW(r.appendChild(QStringLiteral("1A")), XmlError);
    EXPECT_THROW(r.appendChild(QStringLiteral("A B")), XmlError);
    EXPECT_THROW(XmlDocument::create(QString()), XmlError);
}
