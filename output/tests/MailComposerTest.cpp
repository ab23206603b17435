// Encoding a message with GMime and reading it back with GMime's parser.
#include <gmime/gmime.h>

#include "output/ImapSentFolder.h"
#include "output/MailComposer.h"
#include "output/MailError.h"
#include "output/ProtocolLog.h"
#include "output/tests/MailTestServers.h"

#include <gtest/gtest.h>

#include <QThread>

using mail::MailComposer;

namespace {

// The data is picked for its edge cases: a comma inside a quoted name, both list separators, one
// address present in To and again in Bcc, and accents in every kind of header text.
mail::MailContent sample()
{
    mail::MailContent c;
    c.fromAddress = QStringLiteral("facturacion@transportes-levante.es");
    c.fromName = QStringLiteral("Facturación Transportes Levante, S.L.");
    c.to = QStringLiteral("\"Núñez, José\" <jose@example.com>; compras@example.com");
    c.cc = QStringLiteral("copia@example.com");
    c.bcc = QStringLiteral("archivo@transportes-levante.es, jose@example.com");
    c.subject = QStringLiteral("Factura 2024/A/00017 — año 2024, señor Núñez");
    c.body = QStringLiteral("Adjuntamos la factura.\nUn saludo.");
    // The explicit length is needed because the data holds a zero byte, where a plain C string
    // would end: 9 bytes of text and 4 binary ones make 13.
    c.attachments.append({QStringLiteral("Factura Nº 17 año 2024.pdf"), QByteArray("%PDF-1.4\n\x00\x01\x02\xff", 13), {}});
    // The name carries folders with both kinds of slash; only its last component may reach the
    // message.
    c.attachments.append({QStringLiteral("..\\..\\etc/albarán.txt"), QByteArray("línea 1\r\nlínea 2\r\n"), {}});
    return c;
}

// The message parsed back by GMime.
GMimeMessage* parse(const QByteArray& bytes)
{
    // The memory stream takes its own copy of the bytes, and the parser its own reference to the
    // stream, so both can be released here. The message belongs to the caller, who must unref it.
    GMimeStream* s = g_mime_stream_mem_new_with_buffer(bytes.constData(), size_t(bytes.size()));
    GMimeParser* p = g_mime_parser_new_with_stream(s);
    GMimeMessage* m = g_mime_parser_construct_message(p, nullptr);
    g_object_unref(p);
    g_object_unref(s);
    return m;
}

// Gives the content with its transfer encoding undone, so that it can be compared with the bytes
// that were attached.
QByteArray partBytes(GMimeObject* obj)
{
    GMimeDataWrapper* w = g_mime_part_get_content(GMIME_PART(obj));
    GMimeStream* out = g_mime_stream_mem_new();
    g_mime_data_wrapper_write_to_stream(w, out);
    GByteArray* b = g_mime_stream_mem_get_byte_array(GMIME_STREAM_MEM(out));
    // A deep copy, since the byte array belongs to the stream released on the next line.
    QByteArray r(reinterpret_cast<const char*>(b->data), qsizetype(b->len));
    g_object_unref(out);
    return r;
}

}

TEST(MailComposer, EncodesHeadersBodyAndAttachmentsThatParseBack)
{
    const mail::ComposedMail m = MailComposer::compose(sample());

    // Lines end in CRLF only, no line is longer than 998 octets, and all is 7-bit.
    for (qsizetype i = 0; i < m.bytes.size(); ++i) {
        if (m.bytes[i] == '\n') {
            ASSERT_TRUE(i > 0 && m.bytes[i - 1] == '\r') << "bare LF at " << i;
        }
        ASSERT_LT(static_cast<unsigned char>(m.bytes[i]), 0x80) << "8-bit byte at " << i;
    }
    // Splitting at the LF leaves the CR in each piece, so the limit of 998 octets becomes 999
    // here.
    for (const QByteArray& line : m.bytes.split('\n'))
        EXPECT_LE(line.size(), 999);

    EXPECT_EQ(mailtest::headerValue(m.bytes, "Message-Id"), "<" + m.messageId + ">");
    // Non-ASCII words of headers and file names travel as UTF-8.
    EXPECT_TRUE(mailtest::headerValue(m.bytes, "Subject").toLower().contains("=?utf-8?"));
    EXPECT_TRUE(mailtest::headerValue(m.bytes, "From").toLower().contains("=?utf-8?"));
    // The accented file name uses the percent-encoded parameter form. Lowering the case first
    // makes the check independent of how the hex digits are written.
    EXPECT_TRUE(m.bytes.toLower().contains("filename*=utf-8''factura%20n%c2%ba%2017%20a%c3%b1o%202024.pdf"));
    EXPECT_FALSE(m.bytes.toLower().contains("iso-8859"));
    EXPECT_TRUE(m.messageId.endsWith("@transportes-levante.es"));
    // The blind recipient may show up in the envelope only, neither as a header nor anywhere else
    // in the bytes.
    EXPECT_TRUE(mailtest::headerValue(m.bytes, "Bcc").isEmpty());
    EXPECT_FALSE(m.bytes.contains("archivo@transportes-levante.es"));
    EXPECT_FALSE(mailtest::headerValue(m.bytes, "Date").isEmpty());
    EXPECT_EQ(m.envelopeFrom, "facturacion@transportes-levante.es");
    // The order is To, Cc, Bcc, and a repeated address keeps its first place: 2 + 1 + 2 entries in
    // sample() give 4 recipients.
    EXPECT_EQ(m.envelopeRecipients, (QList<QByteArray>{"jose@example.com", "compras@example.com",
                                                       "copia@example.com", "archivo@transportes-levante.es"}));

    // The getters below lend pointers into this message, so one unref at the end releases them
    // all. The text of the body is the exception and is freed on its own.
    GMimeMessage* msg = parse(m.bytes);
    ASSERT_NE(msg, nullptr);
    EXPECT_EQ(QString::fromUtf8(g_mime_message_get_subject(msg)), sample().subject);
    InternetAddressList* from = g_mime_message_get_from(msg);
    ASSERT_EQ(internet_address_list_length(from), 1);
    EXPECT_EQ(QString::fromUtf8(internet_address_get_name(internet_address_list_get_address(from, 0))),
              sample().fromName);
    InternetAddressList* to = g_mime_message_get_to(msg);
    // Two and not three: the comma inside the quoted name does not separate addresses.
    ASSERT_EQ(internet_address_list_length(to), 2);
    EXPECT_EQ(QString::fromUtf8(internet_address_get_name(internet_address_list_get_address(to, 0))),
              QStringLiteral("Núñez, José"));
    // sample() assigns no reply address, yet the composed message must carry one.
    EXPECT_EQ(internet_address_list_length(g_mime_message_get_reply_to(msg)), 1);

    GMimeObject* top = g_mime_message_get_mime_part(msg);
    ASSERT_TRUE(GMIME_IS_MULTIPART(top));
    GMimeMultipart* mixed = GMIME_MULTIPART(top);
    // The body comes first, then the two attachments in the order they were added.
    ASSERT_EQ(g_mime_multipart_get_count(mixed), 3);
    GMimeObject* body = g_mime_multipart_get_part(mixed, 0);
    ASSERT_TRUE(GMIME_IS_TEXT_PART(body));
    char* text = g_mime_text_part_get_text(GMIME_TEXT_PART(body));
    // The lone LF of the sample body comes back as CRLF, and a closing line break is added.
    EXPECT_EQ(QString::fromUtf8(text), QStringLiteral("Adjuntamos la factura.\r\nUn saludo.\r\n"));
    g_free(text);

    GMimeObject* pdf = g_mime_multipart_get_part(mixed, 1);
    EXPECT_EQ(QString::fromUtf8(g_mime_part_get_filename(GMIME_PART(pdf))), QStringLiteral("Factura Nº 17 año 2024.pdf"));
    EXPECT_STREQ(g_mime_content_type_get_mime_type(g_mime_object_get_content_type(pdf)), "application/pdf");
    EXPECT_EQ(partBytes(pdf), sample().attachments.at(0).data);
    GMimeObject* txt = g_mime_multipart_get_part(mixed, 2);
    EXPECT_EQ(QString::fromUtf8(g_mime_part_get_filename(GMIME_PART(txt))), QStringLiteral("albarán.txt"));
    EXPECT_EQ(partBytes(txt), sample().attachments.at(1).data);
    g_object_unref(msg);
}

// Every character here fits Latin-1, the charset an encoder looking for the narrowest match would
// take. In the subject only the accented word is encoded; the plain words before it stay readable.
TEST(MailComposer, LatinOneTextsStillGoAsUtf8)
{
    mail::MailContent c = sample();
    c.subject = QStringLiteral("Factura del año");
    c.fromName = QStringLiteral("Tráfico");
    const mail::ComposedMail m = MailComposer::compose(c);
    EXPECT_TRUE(mailtest::headerValue(m.bytes, "Subject").toLower().startsWith("factura del =?utf-8?"))
        << mailtest::headerValue(m.bytes, "Subject").toStdString();
    EXPECT_TRUE(mailtest::headerValue(m.bytes, "From").toLower().startsWith("=?utf-8?"));
    EXPECT_FALSE(m.bytes.toLower().contains("iso-8859"));
}

// Subject and sender name both carry line breaks followed by something that looks like a header.
// The texts may survive inside their own header, but no line of the head may start with them.
TEST(MailComposer, LineBreaksInHeaderTextsCannotAddHeaders)
{
    mail::MailContent c = sample();
    c.subject = QStringLiteral("Hola\r\nBcc: espia@example.net\r\nX-Otro: 1");
    c.fromName = QStringLiteral("Pepe\nTo: espia@example.net");
    const mail::ComposedMail m = MailComposer::compose(c);
    // Only the part before the first empty line counts as headers. A folded continuation starts
    // with white space, so it can't match the names tested below.
    const QByteArray head = m.bytes.left(m.bytes.indexOf("\r\n\r\n"));
    for (const QByteArray& line : head.split('\n')) {
        EXPECT_FALSE(line.startsWith("Bcc:")) << line.toStdString();
        EXPECT_FALSE(line.startsWith("X-Otro:")) << line.toStdString();
    }
    // Still the 4 recipients of sample(): addresses written in the subject or the name add none.
    EXPECT_EQ(m.envelopeRecipients.size(), 4);
}

TEST(MailComposer, AddressLists)
{
    // When valid is false, parseAddressList() must throw and addresses is not looked at.
    struct Case { QString text; QList<QByteArray> addresses; bool valid; };
    // Both ";" and "," separate, empty entries are skipped, and a separator inside quotes belongs
    // to the name. One bad entry refuses the whole list, as in the last row, where the first
    // address is fine by itself.
    const Case cases[] = {
        {QString(), {}, true},
        {QStringLiteral(" ; , "), {}, true},
        {QStringLiteral("ana@example.com"), {"ana@example.com"}, true},
        {QStringLiteral("Ana <ana@example.com>; pepe@example.es,luis@example.org"),
         {"ana@example.com", "pepe@example.es", "luis@example.org"}, true},
        {QStringLiteral("\"García; Ana\" <ana@example.com>"), {"ana@example.com"}, true},
        {QStringLiteral("sin arroba"), {}, false},
        {QStringLiteral("-x@example.com"), {}, false},
        {QStringLiteral("a@example.com?attach=/etc/passwd"), {}, false},
        {QStringLiteral("a@b@example.com"), {}, false},
        {QStringLiteral("ana@example.com; pepe"), {}, false},
    };
    for (const Case& c : cases) {
        if (!c.valid) {
            EXPECT_THROW(MailComposer::parseAddressList(c.text), mail::MailError) << c.text.toStdString();
            continue;
        }
        QList<QByteArray> got;
        for (const auto& a : MailComposer::parseAddressList(c.text))
            got.append(a.address);
        EXPECT_EQ(got, c.addresses) << c.text.toStdString();
    }
}

// The style text is dropped, and entities are resolved whether named, decimal or hexadecimal
// (&#x41; gives A). The end of a paragraph makes one line break and the <br> after it a second,
// hence the empty line before the closing words.
TEST(MailComposer, PlainTextFromHtml)
{
    EXPECT_EQ(MailComposer::plainTextFromHtml(QStringLiteral(
                  "<HTML><HEAD><style>p{color:red}</style></HEAD><BODY><p>Estimado cliente:</p>"
                  "<p>Factura n&ordm;&nbsp;17 &amp; albar&aacute;n &#8364; &#x41;</p><br>Un saludo</BODY></HTML>")),
              QStringLiteral("Estimado cliente:\nFactura nº 17 & albarán € A\n\nUn saludo"));
}

// Printable ASCII stays as it is, except "&", which becomes "&-". Other characters go as base64 of
// their UTF-16 units between "&" and "-": í is 00ED, whose 16 bits padded to 18 give the values 0,
// 14 and 52, written AO0. Three Japanese characters are 48 bits and so give 8 base64 characters.
TEST(MailComposer, MailboxNamesInModifiedUtf7)
{
    const std::pair<QString, QByteArray> cases[] = {
        {QStringLiteral("Enviados"), "Enviados"},
        {QStringLiteral("Elementos enviados"), "Elementos enviados"},
        {QStringLiteral("Envíos"), "Env&AO0-os"},
        {QStringLiteral("A&B"), "A&-B"},
        {QStringLiteral("日本語"), "&ZeVnLIqe-"},
    };
    for (const auto& [name, encoded] : cases)
        EXPECT_EQ(mail::ImapSentFolder::encodeMailboxName(name), encoded) << name.toStdString();
}

// Feeds both sides of a session to the log and compares everything that comes out. Lines that
// belong to a login are left out altogether, while a known secret in any other line is masked.
TEST(ProtocolLog, CredentialsNeverReachTheLog)
{
    QStringList lines;
    mail::ProtocolLog smtp(mail::ProtocolLog::Protocol::Smtp, [&](const QString& l) { lines.append(l); });
    smtp.addSecret(QStringLiteral("p4ssw0rd"));
    // One call may hold several lines; each becomes an entry of its own, without its line end.
    smtp.serverLines("220 mx ESMTP\r\n250-mx\r\n250 AUTH LOGIN PLAIN\r\n");
    smtp.clientLines("EHLO host\r\n");
    // From here to the second AUTH command nothing is logged: neither the commands, nor the 334
    // challenges, nor the client's replies. The 235 that ends the login is logged again.
    smtp.clientLines("AUTH LOGIN\r\n");
    smtp.serverLines("334 VXNlcm5hbWU6\r\n");
    smtp.clientLines("dXNlcg==\r\n");
    smtp.serverLines("334 UGFzc3dvcmQ6\r\n");
    smtp.clientLines(QByteArray("p4ssw0rd").toBase64() + "\r\n");
    smtp.clientLines("AUTH PLAIN AHVzZXIAcDRzc3cwcmQ=\r\n");
    smtp.serverLines("235 ok\r\n");
    smtp.clientLines("MAIL FROM:<p4ssw0rd@example.com>\r\n");
    // Of 12 lines fed in, 6 remain. The last shows the registered secret replaced by asterisks
    // inside an address.
    EXPECT_EQ(lines, (QStringList{QStringLiteral("SMTP: < 220 mx ESMTP"), QStringLiteral("SMTP: < 250-mx"),
                                  QStringLiteral("SMTP: < 250 AUTH LOGIN PLAIN"), QStringLiteral("SMTP: > EHLO host"),
                                  QStringLiteral("SMTP: < 235 ok"), QStringLiteral("SMTP: > MAIL FROM:<****@example.com>")}));

    lines.clear();
    // No secret is registered for this log, so the LOGIN and AUTHENTICATE lines must be recognised
    // by their command. The server's "+" continuation is left out as well.
    mail::ProtocolLog imap(mail::ProtocolLog::Protocol::Imap, [&](const QString& l) { lines.append(l); });
    imap.clientLines("A001 CAPABILITY\r\n");
    imap.clientLines("A002 LOGIN user secret\r\n");
    imap.clientLines("A003 AUTHENTICATE PLAIN AHVzZXIAc2VjcmV0\r\n");
    imap.serverLines("+ \r\n");
    imap.clientLines("A004 EXAMINE \"Enviados\"\r\n");
    EXPECT_EQ(lines, (QStringList{QStringLiteral("IMAP: > A001 CAPABILITY"),
                                  QStringLiteral("IMAP: > A004 EXAMINE \"Enviados\"")}));
}

// A 40 KB header of nested groups ("g:g:g:...") as a user could paste it or a fuzzer makes it:
// refused as not valid, on a worker thread's small stack too, and the composer stays whole.
TEST(MailComposer, DeeplyNestedAddressGroupsDoNotExhaustTheStack)
{
    // 20000 repeats of two characters make 40000, each pair opening one more group.
    const QString header = QStringLiteral("g:").repeated(20000);
    // Three shapes: groups left open, groups that end in an address, and groups nested in a named
    // one that is closed.
    for (const QString& text : {header, header + QStringLiteral("ana@example.com"), QStringLiteral("Amigos: ") + header + QStringLiteral(";")}) {
        bool refused = false;
        // A thread of its own is used because its stack size can be chosen. An exception can't
        // cross to the test's thread, so the result comes back through refused.
        QThread* worker = QThread::create([&] {
            try {
                MailComposer::parseAddressList(text);
            } catch (const mail::MailError& e) {
                refused = e.message().startsWith(QStringLiteral("La dirección de correo \""));
            }
        });
        // The size only takes effect when set before start().
        worker->setStackSize(512 * 1024);
        worker->start();
        // The lambda holds references to text and refused, so the loop must not go on before the
        // thread has ended. Waiting also makes it right to read refused without a lock.
        ASSERT_TRUE(worker->wait(60000));
        delete worker;
        EXPECT_TRUE(refused) << text.left(40).toStdString();
    }
    // The rest of what the fuzz target does with the same input.
    EXPECT_FALSE(MailComposer::plainTextFromHtml(header).isEmpty());
    // Here the same text goes where any text is allowed: compose() must accept it, and the subject
    // must come back unchanged although it has to be folded over many lines.
    mail::MailContent c = sample();
    c.subject = header;
    c.fromName = header;
    c.body = header;
    const mail::ComposedMail m = MailComposer::compose(c);
    GMimeMessage* back = parse(m.bytes);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(QString::fromUtf8(g_mime_message_get_subject(back)), header);
    g_object_unref(back);
}
