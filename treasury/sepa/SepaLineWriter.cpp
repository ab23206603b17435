/*
 * Builds the file in a byte buffer, encoding text as UTF-8 on the way in and ending each line with
 * CR LF whatever the platform.
 */
#include "treasury/sepa/SepaLineWriter.h"

namespace {

// Cleaned texts are plain ASCII: copy them byte by byte without a temporary.
void appendUtf8(QByteArray& out, const QString& text)
{
    const qsizetype n = text.size();
    const char16_t* p = reinterpret_cast<const char16_t*>(text.constData());
    qsizetype i = 0;
    while (i < n && p[i] < 0x80)
        ++i;
    // One non-ASCII character sends the whole text through toUtf8 instead; nothing has been
    // appended by then, so no part is written twice.
    if (i == n) {
        const qsizetype at = out.size();
        out.resize(at + n);
        char* dst = out.data() + at;
        for (qsizetype k = 0; k < n; ++k)
            dst[k] = char(p[k]);
        return;
    }
    out.append(text.toUtf8());
}

} // namespace

void SepaLineWriter::WriteLine(const QString& text)
{
    appendUtf8(data_, text);
    data_.append("\r\n", 2);
}

void SepaLineWriter::WriteLine(const char* ascii)
{
    data_.append(ascii);
    data_.append("\r\n", 2);
}

void SepaLineWriter::WriteLine(const char* prefix, const QString& text, const char* suffix)
{
    data_.append(prefix);
    appendUtf8(data_, text);
    data_.append(suffix);
    data_.append("\r\n", 2);
}
