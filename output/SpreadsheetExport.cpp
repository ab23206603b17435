#include "output/SpreadsheetExport.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QTemporaryFile>
#include <QTextDocumentFragment>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <vector>

#include <xlsxwriter.h>

#include "output/ReportExpression.h"

namespace report {

namespace {

struct Cell {
    double left;
    double width;
    QString text;
};

using Row = std::vector<Cell>;

// The texts of the data band rows, in the order they were placed.
std::vector<Row> dataRows(const ReportDocument& document)
{
    std::vector<Row> rows;
    for (const Page& page : document.pages) {
        int current = 0;
        for (const DrawItem& it : page.items) {
            if (it.dataRow <= 0 || (it.kind != DrawItem::Text && it.kind != DrawItem::RichText)) continue;
            if (it.dataRow != current || rows.empty()) {
                rows.emplace_back();
                current = it.dataRow;
            }
            QString text = it.kind == DrawItem::RichText ? QTextDocumentFragment::fromHtml(it.text).toPlainText() : it.text;
            if (it.pageCountPending) text.replace(kPagesMarker, QString::number(page.pageCount));
            rows.back().push_back({it.rect.left(), it.rect.width(), text.trimmed()});
        }
    }
    std::erase_if(rows, [](const Row& r) {
        for (const Cell& c : r)
            if (!c.text.isEmpty()) return false;
        return true;
    });
    return rows;
}

// A number as es_ES writes it: "1.234,50", "-12", "0,5". Codes with leading zeros stay texts.
bool spanishNumber(const QString& text, double& value, int& decimals, bool& grouped)
{
    static const QRegularExpression re(QStringLiteral("^(-?)(\\d{1,3}(?:\\.\\d{3})+|\\d{1,15})(?:,(\\d{1,9}))?$"));
    const QRegularExpressionMatch m = re.match(text);
    if (!m.hasMatch()) return false;
    QString whole = m.captured(2);
    if (whole.size() > 1 && whole.startsWith(u'0')) return false;
    grouped = whole.contains(u'.');
    whole.remove(u'.');
    decimals = int(m.captured(3).size());
    bool ok = false;
    value = (m.captured(1) + whole + (decimals ? u'.' + m.captured(3) : QString())).toDouble(&ok);
    return ok;
}

bool spanishDate(const QString& text, QDate& date)
{
    static const QRegularExpression re(QStringLiteral("^\\d{2}/\\d{2}/\\d{4}$"));
    if (!re.match(text).hasMatch()) return false;
    date = QDate::fromString(text, QStringLiteral("dd/MM/yyyy"));
    return date.isValid() && date.year() >= 1900;
}

[[noreturn]] void fail(const QString& path, const QString& reason)
{
    throw ReportError(QStringLiteral("No se ha podido escribir el archivo %1: %2").arg(QDir::toNativeSeparators(path), reason));
}

} // namespace

void writeXlsx(const ReportDocument& document, const QString& path)
{
    const std::vector<Row> rows = dataRows(document);
    // Columns: the distinct left edges of the texts, to the point.
    std::map<long, double> columns; // left edge -> widest text there
    for (const Row& r : rows)
        for (const Cell& c : r) {
            double& w = columns[std::lround(c.left)];
            w = std::max(w, c.width);
        }
    QHash<long, int> columnOf;
    for (const auto& [left, width] : columns) columnOf.insert(left, int(columnOf.size()));

    // Written beside the target and renamed over it: whole or not at all.
    const QFileInfo info(path);
    QTemporaryFile temp(info.absolutePath() + QStringLiteral("/.") + info.fileName() + QStringLiteral(".XXXXXX"));
    temp.setAutoRemove(true);
    if (!temp.open()) fail(path, temp.errorString());
    temp.close();
    // The file gets the permissions of the one it replaces, or the usual ones of a new file.
    temp.setPermissions(QFileInfo::exists(path) ? QFile::permissions(path)
                                                : QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup
                                                      | QFileDevice::ReadOther);
    const QByteArray tempName = QFile::encodeName(temp.fileName());

    lxw_workbook_options options{};
    options.constant_memory = LXW_FALSE;
    lxw_workbook* book = workbook_new_opt(tempName.constData(), &options);
    if (!book) fail(path, QStringLiteral("no se puede crear el libro."));
    lxw_worksheet* sheet = workbook_add_worksheet(book, "Informe");
    QHash<QString, lxw_format*> formats;
    auto format = [&](const QString& pattern) {
        auto it = formats.constFind(pattern);
        if (it != formats.constEnd()) return *it;
        lxw_format* f = workbook_add_format(book);
        format_set_num_format(f, pattern.toUtf8().constData());
        formats.insert(pattern, f);
        return f;
    };
    for (const auto& [left, width] : columns)
        worksheet_set_column(sheet, lxw_col_t(columnOf.value(left)), lxw_col_t(columnOf.value(left)),
                             std::max(4.0, width / 5.25), nullptr);

    lxw_error error = LXW_NO_ERROR;
    lxw_row_t sheetRow = 0;
    for (const Row& r : rows) {
        for (const Cell& c : r) {
            if (c.text.isEmpty()) continue;
            const auto col = lxw_col_t(columnOf.value(std::lround(c.left)));
            double number = 0;
            int decimals = 0;
            bool grouped = false;
            QDate date;
            if (spanishNumber(c.text, number, decimals, grouped)) {
                QString pattern = grouped || decimals > 0 ? QStringLiteral("#,##0") : QStringLiteral("0");
                if (decimals > 0) pattern += u'.' + QString(decimals, u'0');
                error = worksheet_write_number(sheet, sheetRow, col, number, format(pattern));
            } else if (spanishDate(c.text, date)) {
                lxw_datetime dt{date.year(), date.month(), date.day(), 0, 0, 0.0};
                error = worksheet_write_datetime(sheet, sheetRow, col, &dt, format(QStringLiteral("dd/mm/yyyy")));
            } else {
                error = worksheet_write_string(sheet, sheetRow, col, c.text.toUtf8().constData(), nullptr);
            }
            if (error != LXW_NO_ERROR) break;
        }
        if (error != LXW_NO_ERROR) break;
        if (++sheetRow >= LXW_ROW_MAX) {
            error = LXW_ERROR_WORKSHEET_INDEX_OUT_OF_RANGE;
            break;
        }
    }
    const lxw_error closed = workbook_close(book);
    if (error == LXW_NO_ERROR) error = closed;
    if (error != LXW_NO_ERROR) fail(path, QString::fromUtf8(lxw_strerror(error)));
    if (std::rename(tempName.constData(), QFile::encodeName(info.absoluteFilePath()).constData()) != 0)
        fail(path, QString::fromLocal8Bit(std::strerror(errno)));
    temp.setAutoRemove(false);
}

} // namespace report
