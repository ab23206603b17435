/*
 * Pulls the shared strings and the first worksheet out of the zip and picks the cells from the XML
 * with regular expressions instead of an XML parser. The strings are loaded first, because a
 * string cell holds just an index into them. A cell that has a value is then recorded by
 * reference, by type and in written order; cells without a value do not appear.
 */
#pragma once
// Reads back the first sheet of a written .xlsx for tests (libzip).
#include <QByteArray>
#include <QFile>
#include <QList>
#include <QMap>
#include <QPair>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <zip.h>

namespace testsupport {

// One member of a zip archive; empty when absent.
inline QByteArray zipMember(const QString& archive, const char* member)
{
    int error = 0;
    zip_t* z = zip_open(QFile::encodeName(archive).constData(), ZIP_RDONLY, &error);
    if (!z) return {};
    QByteArray out;
    zip_stat_t st;
    // The stat gives the unpacked size, which sizes the buffer. A read that returns fewer bytes
    // yields an empty result, not a truncated member.
    if (zip_stat(z, member, 0, &st) == 0) {
        if (zip_file_t* f = zip_fopen(z, member, 0)) {
            out.resize(qsizetype(st.size));
            if (zip_fread(f, out.data(), st.size) != zip_int64_t(st.size)) out.clear();
            zip_fclose(f);
        }
    }
    zip_close(z);
    return out;
}

// The ampersand is replaced last: "&amp;lt;" must become the text "&lt;", and doing it first would
// turn it into "<".
inline QString unescapeXml(QString s)
{
    return s.replace(QLatin1String("&lt;"), QLatin1String("<")).replace(QLatin1String("&gt;"), QLatin1String(">"))
        .replace(QLatin1String("&quot;"), QLatin1String("\"")).replace(QLatin1String("&amp;"), QLatin1String("&"));
}

using SheetCell = QPair<QString, QString>; // type ("s" string, "n" number, ...), shown value

struct Sheet {
    QStringList strings;                // shared strings, in order
    QList<QMap<QString, QString>> rows; // cell reference ("B3") -> shown value, per row
    QMap<QString, QString> types;       // reference -> type
    QList<QList<SheetCell>> cells;      // the written cells of each row, in order
};

inline Sheet readSheet(const QString& path)
{
    Sheet sheet;
    const QString shared = QString::fromUtf8(zipMember(path, "xl/sharedStrings.xml"));
    static const QRegularExpression si(QStringLiteral("<si><t[^>]*>(.*?)</t></si>"));
    for (auto it = si.globalMatch(shared); it.hasNext();) sheet.strings << unescapeXml(it.next().captured(1));
    const QString xml = QString::fromUtf8(zipMember(path, "xl/worksheets/sheet1.xml"));
    static const QRegularExpression row(QStringLiteral("<row [^>]*>(.*?)</row>"));
    // For <c r="B3" s="1" t="s"><v>0</v></c> the captures are B3, the remaining attributes, and 0.
    static const QRegularExpression cell(QStringLiteral("<c r=\"([A-Z]+\\d+)\"([^>]*)><v>([^<]*)</v></c>"));
    static const QRegularExpression typeAttr(QStringLiteral(" t=\"(\\w+)\""));
    for (auto r = row.globalMatch(xml); r.hasNext();) {
        QMap<QString, QString> byReference;
        QList<SheetCell> inOrder;
        const QString content = r.next().captured(1);
        for (auto c = cell.globalMatch(content); c.hasNext();) {
            const auto m = c.next();
            const QRegularExpressionMatch t = typeAttr.match(m.captured(2));
            // A cell without a t attribute is a number, the format's default.
            const QString type = t.hasMatch() ? t.captured(1) : QStringLiteral("n");
            // An index beyond the list gives an empty string, as QList::value does.
            const QString value = type == QLatin1String("s") ? sheet.strings.value(m.captured(3).toInt()) : m.captured(3);
            sheet.types.insert(m.captured(1), type);
            byReference.insert(m.captured(1), value);
            inOrder.append({type, value});
        }
        // Appended even when no cell matched, so rows and cells keep the same length. Their index
        // is the position among the rows written, not the row number of the sheet.
        sheet.rows << byReference;
        sheet.cells << inOrder;
    }
    return sheet;
}

} // namespace testsupport
