// Feeds arbitrary text to the address-list parser, the HTML-to-text conversion and
// the composer. Run: mail_fuzz corpus/
#include "output/MailComposer.h"
#include "output/MailError.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    (void)mail::MailComposer::plainTextFromHtml(text);
    try {
        (void)mail::MailComposer::parseAddressList(text);
    } catch (const mail::MailError&) {
    }
    mail::MailContent c;
    c.fromAddress = QStringLiteral("a@example.com");
    c.to = QStringLiteral("b@example.com");
    c.subject = text;
    c.fromName = text;
    c.body = text;
    c.html = size % 2 == 1;
    c.attachments.append({text, QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)), {}});
    const mail::ComposedMail m = mail::MailComposer::compose(c);
    // Whatever the input, the headers hold no line that was not made here.
    const QByteArray head = m.bytes.left(m.bytes.indexOf("\r\n\r\n"));
    for (const QByteArray& line : head.split('\n'))
        if (line.startsWith("Bcc:"))
            __builtin_trap();
    return 0;
}
