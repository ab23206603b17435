/*
 * Reads a finished workbook straight from its zip container, without a spreadsheet library.
 * readSheet() pulls two XML members through zipMember(), picks strings, rows and cells out with
 * regular expressions, and returns each value as text. The string table is loaded first because
 * text cells hold only an index into it.
 */
#pragma once
// Reads back the cells of a written .xlsx for tests.
#include <QByteArray>
#include <QFile>
#include <QList>
#include <QPair>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <zip.h>

// An archive that does not open, an absent member and a short read all give the same empty array.
inline QByteArray zipMember(const QString& archive, const char* member)
{
    int error = 0;
    zip_t* z = zip_open(QFile::encodeName(archive).constData(), ZIP_RDONLY, &error);
    if (!z) return {};
    QByteArray out;
    zip_stat_t st;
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

inline QString unescape(QString s)
{
    // The ampersand goes last: "&amp;lt;" must end as "&lt;", and replacing it first would turn it
    // into "<".
    return s.replace(QLatin1String("&lt;"), QLatin1String("<")).replace(QLatin1String("&gt;"), QLatin1String(">"))
        .replace(QLatin1String("&quot;"), QLatin1String("\"")).replace(QLatin1String("&amp;"), QLatin1String("&"));
}

// Cells of the first sheet: rows of (type, value), strings resolved.
inline QList<QList<QPair<QString, QString>>> readSheet(const QString& path)
{
    QStringList strings;
    const QString shared = QString::fromUtf8(zipMember(path, "xl/sharedStrings.xml"));
    static const QRegularExpression si(QStringLiteral("<si><t[^>]*>(.*?)</t></si>"));
    for (auto it = si.globalMatch(shared); it.hasNext();) strings << unescape(it.next().captured(1));
    const QString xml = QString::fromUtf8(zipMember(path, "xl/worksheets/sheet1.xml"));
    static const QRegularExpression row(QStringLiteral("<row [^>]*>(.*?)</row>"));
    // Only cells with a value directly inside match, so a position in the resulting list is not a
    // column number.
    static const QRegularExpression cell(QStringLiteral("<c r=\"[A-Z]+\\d+\"([^>]*)><v>([^<]*)</v></c>"));
    QList<QList<QPair<QString, QString>>> rows;
    for (auto r = row.globalMatch(xml); r.hasNext();) {
        QList<QPair<QString, QString>> cells;
        const QString content = r.next().captured(1);
        for (auto c = cell.globalMatch(content); c.hasNext();) {
            const auto m = c.next();
            const bool text = m.captured(1).contains(QLatin1String("t=\"s\""));
            // With t="s" the value is an index, so 2 means the third shared string; an index out
            // of range gives an empty string.
            cells.append({text ? QStringLiteral("s") : QStringLiteral("n"), text ? strings.value(m.captured(2).toInt()) : m.captured(2)});
        }
        rows << cells;
    }
    return rows;
}
