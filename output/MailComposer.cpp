// GLib names a member "signals", which Qt defines as a keyword: GMime comes first.
#include <gmime/gmime.h>

#include "output/MailComposer.h"

#include "output/MailError.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMimeDatabase>
#include <QRegularExpression>
#include <mutex>
#include <vector>
#include "base/Reloj.h"

namespace mail {

namespace {

// GMime must be initialised before any other call to it, so compose and parseAddressList both
// start here. call_once makes repeated and concurrent calls run g_mime_init a single time.
void gmimeInit()
{
    static std::once_flag once;
    std::call_once(once, [] { g_mime_init(); });
}

// Owns one GObject reference.
template <typename T>
class Ref {
public:
    // Takes over the reference it is given without adding one, so it fits what the GMime
    // constructors return. Copying is deleted because two owners would release the same reference
    // twice.
    explicit Ref(T* p = nullptr) : p_(p) {}
    ~Ref() { if (p_) g_object_unref(p_); }
    Ref(const Ref&) = delete;
    Ref& operator=(const Ref&) = delete;
    T* get() const { return p_; }
    operator T*() const { return p_; }

private:
    T* p_;
};

// Header texts are one line: line breaks typed into a subject or a name
// must not start a header of their own.
QByteArray oneLine(const QString& text)
{
    QString t = text;
    for (QChar& c : t)
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            c = QLatin1Char(' ');
    // simplified() folds runs of spaces, so "Hola\r\nBcc: x" ends as "Hola Bcc: x".
    return t.simplified().toUtf8();
}

// Display names of attachments: no folders, no control characters.
QString safeFileName(const QString& name)
{
    // Backslashes become slashes first so that a Windows path is cut on every platform:
    // "C:\docs\a.pdf" gives "a.pdf".
    QString n = QFileInfo(QString(name).replace(QLatin1Char('\\'), QLatin1Char('/'))).fileName();
    for (QChar& c : n)
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            c = QLatin1Char('_');
    n = n.trimmed();
    // A name that is nothing but folders, such as "docs/", leaves an empty string, and the dot
    // names mean folders; all of them get a usable name instead.
    if (n.isEmpty() || n == QLatin1String(".") || n == QLatin1String(".."))
        n = QStringLiteral("adjunto");
    return n;
}

// Splits on ";" and "," outside quotes, angle brackets and comments.
QStringList splitAddressText(const QString& text)
{
    QStringList parts;
    QString current;
    bool inQuotes = false;
    int angle = 0, paren = 0;
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (inQuotes) {
            current += c;
            // An escaped character is taken together with its backslash, so \" inside quotes does
            // not end them.
            if (c == QLatin1Char('\\') && i + 1 < text.size())
                current += text.at(++i);
            else if (c == QLatin1Char('"'))
                inQuotes = false;
            continue;
        }
        if (c == QLatin1Char('"'))
            inQuotes = true;
        else if (c == QLatin1Char('<'))
            ++angle;
        else if (c == QLatin1Char('>') && angle > 0)
            --angle;
        else if (c == QLatin1Char('('))
            ++paren;
        else if (c == QLatin1Char(')') && paren > 0)
            --paren;
        else if ((c == QLatin1Char(';') || c == QLatin1Char(',')) && angle == 0 && paren == 0) {
            parts.append(current);
            current.clear();
            continue;
        }
        current += c;
    }
    parts.append(current);
    QStringList out;
    for (const QString& p : parts)
        if (!p.trimmed().isEmpty())
            out.append(p.trimmed());
    return out;
}

MailError invalidAddress(const QString& entry)
{
    // A pasted header can be long: the message shows its start.
    const QString shown = entry.size() > 80 ? entry.left(77) + QStringLiteral("...") : entry;
    return MailError(QStringLiteral("La dirección de correo \"%1\" no es válida.").arg(shown));
}

// Colons outside quotes, angle brackets and comments: each starts a group.
int groupColons(const QString& entry)
{
    int colons = 0, angle = 0, paren = 0;
    bool inQuotes = false;
    for (int i = 0; i < entry.size(); ++i) {
        const QChar c = entry.at(i);
        if (inQuotes) {
            if (c == QLatin1Char('\\'))
                ++i;
            else if (c == QLatin1Char('"'))
                inQuotes = false;
        } else if (c == QLatin1Char('"')) {
            inQuotes = true;
        } else if (c == QLatin1Char('<')) {
            ++angle;
        } else if (c == QLatin1Char('>') && angle > 0) {
            --angle;
        } else if (c == QLatin1Char('(')) {
            ++paren;
        } else if (c == QLatin1Char(')') && paren > 0) {
            --paren;
        } else if (c == QLatin1Char(':') && angle == 0 && paren == 0) {
            ++colons;
        }
    }
    return colons;
}

bool plainAddress(const QByteArray& addr)
{
    // local@domain with no spaces, controls or characters that mean something
    // to a mail URL or a command line.
    static const QRegularExpression re(
        QStringLiteral("^[^\\s\"(),:;<>\\[\\]\\\\?&@-][^\\s\"(),:;<>\\[\\]\\\\?&@]*@[^\\s\"(),:;<>\\[\\]\\\\?&@]+$"));
    return re.match(QString::fromUtf8(addr)).hasMatch() && !addr.endsWith('.') && !addr.contains("..");
}

// Appends to `out` each mailbox of a parsed entry, in order, and throws at the first that is not a
// plain address. `entry` is the typed text, needed for the comparison and for the error message.
void collectMailboxes(InternetAddressList* top, QList<MailComposer::Address>& out, const QString& entry)
{
    // Groups are walked with a stack of our own, however deep the parser nested them.
    struct Level {
        InternetAddressList* list;
        int next;
        int length;
    };
    std::vector<Level> stack{{top, 0, internet_address_list_length(top)}};
    while (!stack.empty()) {
        // A finished level is dropped and the walk goes on in its parent, whose `next` was already
        // moved past the group before the members were pushed.
        if (stack.back().next >= stack.back().length) {
            stack.pop_back();
            continue;
        }
        const int n = stack.back().length;
        InternetAddress* ia = internet_address_list_get_address(stack.back().list, stack.back().next++);
        if (INTERNET_ADDRESS_IS_GROUP(ia)) {
            InternetAddressList* members = internet_address_group_get_members(INTERNET_ADDRESS_GROUP(ia));
            stack.push_back({members, 0, members ? internet_address_list_length(members) : 0});
            continue;
        }
        const char* addr = internet_address_mailbox_get_addr(INTERNET_ADDRESS_MAILBOX(ia));
        const char* name = internet_address_get_name(ia);
        const QByteArray a = QByteArray(addr ? addr : "").trimmed();
        // The parser is lenient; the address must be what was typed, whole.
        const QString typed = entry.contains(QLatin1Char('<'))
            ? entry.section(QLatin1Char('<'), -1).section(QLatin1Char('>'), 0, 0).trimmed()
            : entry.trimmed();
        if (n == 1 && typed.compare(QString::fromUtf8(a), Qt::CaseInsensitive) != 0)
            throw invalidAddress(entry);
        if (!plainAddress(a))
            throw invalidAddress(entry);
        out.append({QString::fromUtf8(name ? name : ""), a});
    }
}

// The memory stream copies the bytes, so the wrapper does not depend on `bytes` afterwards. The
// wrapper holds its own reference to the stream, and the caller owns the wrapper returned.
GMimeDataWrapper* wrapperFor(const QByteArray& bytes)
{
    GMimeStream* mem = g_mime_stream_mem_new_with_buffer(bytes.constData(), size_t(bytes.size()));
    GMimeDataWrapper* w = g_mime_data_wrapper_new_with_stream(mem, GMIME_CONTENT_ENCODING_DEFAULT);
    g_object_unref(mem);
    return w;
}

GMimeObject* textPart(const QString& text, const char* subtype)
{
    QString body = text;
    // "\r\n" goes first; replacing the lone "\r" first would turn each line end into two. The CRLF
    // form comes back when compose writes the message.
    body.replace(QLatin1String("\r\n"), QLatin1String("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
    if (!body.endsWith(QLatin1Char('\n')))
        body += QLatin1Char('\n');
    GMimeTextPart* part = g_mime_text_part_new_with_subtype(subtype);
    GMimeDataWrapper* w = wrapperFor(body.toUtf8());
    g_mime_part_set_content(GMIME_PART(part), w);
    g_object_unref(w);
    g_mime_text_part_set_charset(part, "utf-8");
    // The best encoding is worked out from the content, so the content has to be set before. The
    // 7-bit limit makes accented text go out as quoted-printable or base64, which servers without
    // 8-bit support can carry.
    g_mime_part_set_content_encoding(
        GMIME_PART(part), g_mime_part_get_best_content_encoding(GMIME_PART(part), GMIME_ENCODING_CONSTRAINT_7BIT));
    return GMIME_OBJECT(part);
}

GMimeObject* attachmentPart(const MailAttachment& a)
{
    const QString name = safeFileName(a.displayName);
    QString type = a.contentType;
    // Guessed from the extension alone, since MatchExtension does not open a file. A result
    // without "/" or the type for empty files becomes plain binary below.
    if (type.isEmpty())
        type = QMimeDatabase().mimeTypeForFile(name, QMimeDatabase::MatchExtension).name();
    if (!type.contains(QLatin1Char('/')) || type == QLatin1String("application/x-zerosize"))
        type = QStringLiteral("application/octet-stream");
    const QByteArray major = type.section(QLatin1Char('/'), 0, 0).toLatin1();
    const QByteArray minor = type.section(QLatin1Char('/'), 1).toLatin1();
    GMimePart* part = g_mime_part_new_with_type(major.constData(), minor.constData());
    GMimeDataWrapper* w = wrapperFor(a.data);
    g_mime_part_set_content(part, w);
    g_object_unref(w);
    // GMime writes the name twice, as "filename" in Content-Disposition and as "name" in
    // Content-Type, so the charset is set on both.
    g_mime_part_set_filename(part, name.toUtf8().constData());
    // Non-ASCII names in UTF-8, not the smallest charset that fits.
    if (GMimeContentDisposition* disposition = g_mime_object_get_content_disposition(GMIME_OBJECT(part)))
        if (GMimeParam* p = g_mime_param_list_get_parameter(g_mime_content_disposition_get_parameters(disposition), "filename"))
            g_mime_param_set_charset(p, "utf-8");
    if (GMimeParam* p = g_mime_param_list_get_parameter(
            g_mime_content_type_get_parameters(g_mime_object_get_content_type(GMIME_OBJECT(part))), "name"))
        g_mime_param_set_charset(p, "utf-8");
    // Base64 keeps the bytes intact through the CRLF conversion that compose applies when writing.
    g_mime_part_set_content_encoding(part, GMIME_CONTENT_ENCODING_BASE64);
    return GMIME_OBJECT(part);
}

// The text, or an HTML body with its plain-text alternative first.
GMimeObject* bodyPart(const MailContent& content)
{
    if (!content.html)
        return textPart(content.body, "plain");
    // Mail readers show the last alternative they support, so the HTML must follow the plain text.
    // The multipart takes its own references and the Refs release ours.
    GMimeMultipart* alt = g_mime_multipart_new_with_subtype("alternative");
    Ref<GMimeObject> plain(textPart(MailComposer::plainTextFromHtml(content.body), "plain"));
    Ref<GMimeObject> html(textPart(content.body, "html"));
    g_mime_multipart_add(alt, plain);
    g_mime_multipart_add(alt, html);
    return GMIME_OBJECT(alt);
}

void addAddresses(InternetAddressList* target, const QList<MailComposer::Address>& list)
{
    for (const MailComposer::Address& a : list) {
        const QByteArray name = oneLine(a.name);
        InternetAddress* ia = internet_address_mailbox_new(name.isEmpty() ? nullptr : name.constData(),
                                                           a.address.constData());
        internet_address_set_charset(ia, "utf-8");
        internet_address_list_add(target, ia);
        g_object_unref(ia);
    }
}

}

std::optional<MailAttachment> MailAttachment::fromFile(const QString& path, const QString& displayName)
{
    QFileInfo info(path);
    if (path.isEmpty() || !info.exists() || !info.isFile())
        return std::nullopt;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw MailError(QStringLiteral("No se puede leer el fichero adjunto %1: %2").arg(path, f.errorString()));
    MailAttachment a;
    a.displayName = displayName.trimmed().isEmpty() ? info.fileName() : displayName;
    a.data = f.readAll();
    // readAll returns what it got even after an error, so the error state is checked afterwards;
    // otherwise a truncated file would be attached.
    if (f.error() != QFileDevice::NoError)
        throw MailError(QStringLiteral("No se puede leer el fichero adjunto %1: %2").arg(path, f.errorString()));
    return a;
}

QList<MailComposer::Address> MailComposer::parseAddressList(const QString& text)
{
    gmimeInit();
    QList<Address> out;
    // Each entry is parsed on its own, so an error names just that entry. Blank text gives an
    // empty list without throwing, so callers that need an address must check the size.
    for (const QString& entry : splitAddressText(text)) {
        // Groups do not nest. GMime's parser descends once per nested group, so a header of
        // them ("g:g:g:...") is refused before it reaches the parser.
        if (groupColons(entry) > 1)
            throw invalidAddress(entry);
        const QByteArray utf8 = entry.toUtf8();
        Ref<InternetAddressList> list(internet_address_list_parse(nullptr, utf8.constData()));
        if (!list.get() || internet_address_list_length(list) == 0)
            throw invalidAddress(entry);
        collectMailboxes(list, out, entry);
    }
    return out;
}

QString MailComposer::plainTextFromHtml(const QString& html)
{
    QString t = html;
    static const QRegularExpression dropped(
        QStringLiteral("<(head|style|script)\\b[^>]*>.*?</\\1\\s*>"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression comments(QStringLiteral("<!--.*?-->"), QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression breaks(
        QStringLiteral("<(br|/p|/div|/tr|/h[1-6]|/li|/table)\\b[^>]*>"), QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression items(QStringLiteral("<li\\b[^>]*>"), QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression cells(QStringLiteral("</t[dh]\\s*>"), QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression tags(QStringLiteral("<[^>]*>"));
    static const QRegularExpression spaces(QStringLiteral("[ \\t\\r\\n]+"));
    // The order matters. Comments go first, so that a script tag inside one cannot open a block to
    // drop. Source line ends are folded into spaces before the tags produce real ones, and the
    // remaining tags go last because the replacements match on them. A paragraph "Hola" followed
    // by a list item "Uno" gives "Hola", a blank line and "- Uno".
    t.remove(comments);
    t.remove(dropped);
    t.replace(spaces, QStringLiteral(" "));
    t.replace(breaks, QStringLiteral("\n"));
    t.replace(items, QStringLiteral("\n- "));
    t.replace(cells, QStringLiteral("\t"));
    t.remove(tags);
    // Character references.
    static const QRegularExpression entity(QStringLiteral("&(#[0-9]+|#[xX][0-9a-fA-F]+|[a-zA-Z]+);"));
    static const QHash<QString, QString> named = {
        {QStringLiteral("amp"), QStringLiteral("&")},   {QStringLiteral("lt"), QStringLiteral("<")},
        {QStringLiteral("gt"), QStringLiteral(">")},    {QStringLiteral("quot"), QStringLiteral("\"")},
        {QStringLiteral("apos"), QStringLiteral("'")},  {QStringLiteral("nbsp"), QStringLiteral(" ")},
        {QStringLiteral("euro"), QStringLiteral("€")},  {QStringLiteral("aacute"), QStringLiteral("á")},
        {QStringLiteral("eacute"), QStringLiteral("é")}, {QStringLiteral("iacute"), QStringLiteral("í")},
        {QStringLiteral("oacute"), QStringLiteral("ó")}, {QStringLiteral("uacute"), QStringLiteral("ú")},
        {QStringLiteral("ntilde"), QStringLiteral("ñ")}, {QStringLiteral("Ntilde"), QStringLiteral("Ñ")},
        {QStringLiteral("uuml"), QStringLiteral("ü")},  {QStringLiteral("ordm"), QStringLiteral("º")},
        {QStringLiteral("ordf"), QStringLiteral("ª")},  {QStringLiteral("iexcl"), QStringLiteral("¡")},
        {QStringLiteral("iquest"), QStringLiteral("¿")}};
    // References are decoded after the tags are gone, so an escaped "&lt;" stays as visible text
    // and is not removed as a tag. Each is replaced once, from the undecoded text: "&amp;lt;"
    // gives "&lt;" and is not decoded again.
    QString out;
    qsizetype last = 0;
    for (auto it = entity.globalMatch(t); it.hasNext();) {
        const auto m = it.next();
        out += t.mid(last, m.capturedStart() - last);
        const QString ref = m.captured(1);
        // An unknown name or a number out of range keeps its text as written.
        QString rep = m.captured(0);
        if (ref.startsWith(QLatin1Char('#'))) {
            bool ok = false;
            const uint code = (ref.size() > 1 && (ref.at(1) == QLatin1Char('x') || ref.at(1) == QLatin1Char('X')))
                ? ref.mid(2).toUInt(&ok, 16) : ref.mid(1).toUInt(&ok, 10);
            // Zero, surrogates and values over 0x10FFFF are left undecoded. "&#241;" and "&#xF1;"
            // both give 241, "ñ"; a number too big for uint clears `ok`.
            if (ok && code > 0 && code <= 0x10FFFF && !(code >= 0xD800 && code <= 0xDFFF)) {
                const char32_t c = char32_t(code);
                rep = QString::fromUcs4(&c, 1);
            }
        } else if (named.contains(ref)) {
            rep = named.value(ref);
        }
        out += rep;
        last = m.capturedEnd();
    }
    out += t.mid(last);
    QStringList lines;
    for (const QString& l : out.split(QLatin1Char('\n')))
        lines.append(l.trimmed());
    static const QRegularExpression blankRuns(QStringLiteral("\n{3,}"));
    // Lines were trimmed first, so those holding only spaces count as empty here; three or more
    // line ends become two, that is, one blank line.
    return lines.join(QLatin1Char('\n')).replace(blankRuns, QStringLiteral("\n\n")).trimmed();
}

ComposedMail MailComposer::compose(const MailContent& content)
{
    gmimeInit();
    const QList<Address> from = parseAddressList(content.fromAddress);
    // Blank text gives no address and a list gives several; the sender must be exactly one.
    if (from.size() != 1)
        throw MailError(QStringLiteral("La dirección del remitente \"%1\" no es válida.").arg(content.fromAddress));
    const QList<Address> to = parseAddressList(content.to);
    const QList<Address> cc = parseAddressList(content.cc);
    const QList<Address> bcc = parseAddressList(content.bcc);

    Ref<GMimeMessage> message(g_mime_message_new(TRUE));

    Address sender = from.first();
    if (!content.fromName.trimmed().isEmpty())
        sender.name = content.fromName;
    addAddresses(g_mime_message_get_from(message), {sender});
    addAddresses(g_mime_message_get_reply_to(message), {sender});
    addAddresses(g_mime_message_get_to(message), to);
    addAddresses(g_mime_message_get_cc(message), cc);
    g_mime_message_set_subject(message, oneLine(content.subject).constData(), "utf-8");

    const QDateTime when = content.date.isValid() ? content.date : reloj::ahora();
    GDateTime* date = g_date_time_new_from_unix_local(when.toSecsSinceEpoch());
    g_mime_message_set_date(message, date);
    g_date_time_unref(date);

    const QByteArray domain = sender.address.mid(sender.address.lastIndexOf('@') + 1);
    char* id = g_mime_utils_generate_message_id(domain.constData());
    g_mime_message_set_message_id(message, id);
    ComposedMail out;
    out.messageId = QByteArray(id);
    g_free(id);

    Ref<GMimeObject> body(bodyPart(content));

    if (content.attachments.isEmpty()) {
        g_mime_message_set_mime_part(message, body);
    } else {
        Ref<GMimeMultipart> mixed(g_mime_multipart_new_with_subtype("mixed"));
        g_mime_multipart_add(mixed, body);
        // The multipart takes its own reference to each part, so the Ref can release ours at the
        // end of every turn.
        for (const MailAttachment& a : content.attachments) {
            Ref<GMimeObject> part(attachmentPart(a));
            g_mime_multipart_add(mixed, part);
        }
        g_mime_message_set_mime_part(message, GMIME_OBJECT(mixed.get()));
    }

    GMimeFormatOptions* format = g_mime_format_options_new();
    g_mime_format_options_set_newline_format(format, GMIME_NEWLINE_FORMAT_DOS);
    Ref<GMimeStream> stream(g_mime_stream_mem_new());
    const gint64 written = g_mime_object_write_to_stream(GMIME_OBJECT(message.get()), format, stream);
    // The options are freed before the result is checked, so the throw does not leak them.
    g_mime_format_options_free(format);
    if (written < 0)
        throw MailError(QStringLiteral("No se ha podido componer el mensaje."));
    GByteArray* bytes = g_mime_stream_mem_get_byte_array(GMIME_STREAM_MEM(stream.get()));
    // The byte array belongs to the stream, so the bytes are copied before the stream is released.
    out.bytes = QByteArray(reinterpret_cast<const char*>(bytes->data), qsizetype(bytes->len));
    if (!out.bytes.endsWith("\r\n"))
        out.bytes += "\r\n";

    out.envelopeFrom = sender.address;
    for (const QList<Address>* list : {&to, &cc, &bcc})
        for (const Address& a : *list) {
            bool seen = false;
            for (const QByteArray& r : out.envelopeRecipients)
                seen = seen || r.compare(a.address, Qt::CaseInsensitive) == 0;
            if (!seen)
                out.envelopeRecipients.append(a.address);
        }
    return out;
}

}
