// GMime before Qt: glib uses the word Qt takes for signals.
#include <gmime/gmime.h>

#include "output/MensajeEml.h"

#include "base/Excepciones.h"

#include <QFile>
#include <QTextDocument>

#include <mutex>

namespace {

// Sole owner of one GObject reference, dropped at the end of the scope, also when Lee() throws. It
// cannot be copied, as two owners would release the same reference twice.
template <class T>
struct GPtr {
    T* p = nullptr;
    explicit GPtr(T* x) : p(x) {}
    ~GPtr() { if (p) g_object_unref(p); }
    GPtr(const GPtr&) = delete;
    GPtr& operator=(const GPtr&) = delete;
};

QString texto(const char* s) { return s ? QString::fromUtf8(s) : QString(); }

QByteArray contenido(GMimePart* part)
{
    // The wrapper undoes the transfer encoding (base64, quoted-printable) while writing, so the
    // result holds the decoded bytes. A part without content gives an empty array.
    GMimeDataWrapper* w = g_mime_part_get_content(part);
    if (!w)
        return {};
    GMimeStream* mem = g_mime_stream_mem_new();
    g_mime_data_wrapper_write_to_stream(w, mem);
    // The byte array belongs to the memory stream, so its data is copied out before the stream is
    // released.
    GByteArray* arr = g_mime_stream_mem_get_byte_array(GMIME_STREAM_MEM(mem));
    QByteArray out(reinterpret_cast<const char*>(arr->data), qsizetype(arr->len));
    g_object_unref(mem);
    return out;
}

QString textoParte(GMimePart* part)
{
    const QByteArray bytes = contenido(part);
    GMimeContentType* ct = g_mime_object_get_content_type(GMIME_OBJECT(part));
    const char* charset = ct ? g_mime_content_type_get_parameter(ct, "charset") : nullptr;
    QString s;
    // Only other charsets go through g_convert. When that fails, because the name is unknown or
    // the bytes do not fit it, Latin-1 is used, which has a character for each byte and so cannot
    // fail.
    if (charset && g_ascii_strcasecmp(charset, "utf-8") != 0 && g_ascii_strcasecmp(charset, "us-ascii") != 0) {
        gsize n = 0;
        gchar* conv = g_convert(bytes.constData(), bytes.size(), "UTF-8", charset, nullptr, &n, nullptr);
        s = conv ? QString::fromUtf8(conv, qsizetype(n)) : QString::fromLatin1(bytes);
        g_free(conv);
    } else {
        s = QString::fromUtf8(bytes);
    }
    return s;
}

QString direcciones(InternetAddressList* list)
{
    if (!list)
        return {};
    // GMime allocates this string for the caller, hence the g_free once it has been copied.
    char* s = internet_address_list_to_string(list, nullptr, FALSE);
    const QString out = texto(s);
    g_free(s);
    return out;
}

// Carries the results through the GMime callback. The HTML is kept apart because only after the
// last part is it known whether a plain text body exists.
struct Lector {
    TMensajeEml* m;
    QString html;
};

void recorre(GMimeObject* parent, GMimeObject* part, gpointer data)
{
    Q_UNUSED(parent);
    auto* l = static_cast<Lector*>(data);
    // The walk also visits multiparts and enclosed messages, which are not leaf parts and have no
    // content of their own to take.
    if (!GMIME_IS_PART(part))
        return;
    GMimePart* p = GMIME_PART(part);
    const char* nombre = g_mime_part_get_filename(p);
    GMimeContentType* ct = g_mime_object_get_content_type(part);
    // A file name makes a part an attachment even when it is marked inline, so a named text file
    // does not become the body. Of the unnamed text parts, the first non-empty plain one and the
    // first non-empty HTML one are kept.
    const bool esAdjunto = nombre || g_mime_part_is_attachment(p);
    if (!esAdjunto && ct && g_mime_content_type_is_type(ct, "text", "plain") && l->m->cuerpo.isEmpty()) {
        l->m->cuerpo = textoParte(p);
    } else if (!esAdjunto && ct && g_mime_content_type_is_type(ct, "text", "html") && l->html.isEmpty()) {
        l->html = textoParte(p);
    } else if (esAdjunto) {
        l->m->adjuntos.append({nombre ? texto(nombre) : QStringLiteral("(Arrastrado)"), contenido(p)});
    }
}

}

TMensajeEml TMensajeEml::Lee(const QString& fichero)
{
    static std::once_flag once;
    std::call_once(once, [] { g_mime_init(); });
    QFile f(fichero);
    if (!f.open(QIODevice::ReadOnly))
        throw EVelmora(QStringLiteral("No se puede leer el mensaje ") + fichero + QStringLiteral(": ") + f.errorString());
    // At most 64 MiB are read, and the parser sees nothing beyond that.
    const QByteArray bytes = f.read(64 * 1024 * 1024);
    GPtr<GMimeStream> stream(g_mime_stream_mem_new_with_buffer(bytes.constData(), size_t(bytes.size())));
    GPtr<GMimeParser> parser(g_mime_parser_new_with_stream(stream.p));
    GPtr<GMimeMessage> msg(g_mime_parser_construct_message(parser.p, nullptr));
    if (!msg.p)
        throw EVelmora(QStringLiteral("El fichero ") + fichero + QStringLiteral(" no es un mensaje de correo."));
    TMensajeEml m;
    // The address lists belong to the message and are not released here. Only the first sender is
    // shown.
    InternetAddressList* from = g_mime_message_get_from(msg.p);
    if (from && internet_address_list_length(from) > 0) {
        InternetAddress* a = internet_address_list_get_address(from, 0);
        m.remitenteNombre = texto(internet_address_get_name(a));
        // A group address has a name but no mailbox, so the address stays empty for it.
        if (INTERNET_ADDRESS_IS_MAILBOX(a))
            m.remitenteDireccion = texto(internet_address_mailbox_get_addr(INTERNET_ADDRESS_MAILBOX(a)));
        if (m.remitenteNombre.isEmpty())
            m.remitenteNombre = m.remitenteDireccion;
    }
    InternetAddressList* to = g_mime_message_get_to(msg.p);
    m.para = direcciones(to);
    if (to && internet_address_list_length(to) > 0) {
        InternetAddress* a = internet_address_list_get_address(to, 0);
        if (INTERNET_ADDRESS_IS_MAILBOX(a))
            m.paraDireccion = texto(internet_address_mailbox_get_addr(INTERNET_ADDRESS_MAILBOX(a)));
    }
    m.cc = direcciones(g_mime_message_get_cc(msg.p));
    m.asunto = texto(g_mime_message_get_subject(msg.p));
    // Without a date header the field stays an invalid QDateTime.
    if (GDateTime* d = g_mime_message_get_date(msg.p))
        m.fecha = QDateTime::fromSecsSinceEpoch(g_date_time_to_unix(d));
    Lector l{&m, {}};
    g_mime_message_foreach(msg.p, recorre, &l);
    if (m.cuerpo.isEmpty() && !l.html.isEmpty()) {
        // Plain text of the HTML body; outside resources are never loaded.
        QTextDocument doc;
        doc.setHtml(l.html);
        m.cuerpo = doc.toPlainText();
    }
    return m;
}
