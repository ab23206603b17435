#include "output/SpreadsheetExport.h"

#include <QDate>
#include <QDateTime>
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

#include "db/Value.h"
#include "output/ReportExpression.h"
#include "platform/SystemError.h"

namespace report {

namespace {

// One text with its left edge and width in points, as taken from the item's rectangle.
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
        // Starts again on each page, so the first data text of a page opens a new row even when
        // its dataRow equals the last one of the page before.
        int current = 0;
        for (const DrawItem& it : page.items) {
            if (it.dataRow <= 0 || (it.kind != DrawItem::Text && it.kind != DrawItem::RichText)) continue;
            // A change of dataRow opens a row, so the items of a row must follow one another: 3,
            // 3, 4 gives two rows, but 3, 4, 3 would give three.
            if (it.dataRow != current || rows.empty()) {
                rows.emplace_back();
                current = it.dataRow;
            }
            QString text = it.kind == DrawItem::RichText ? QTextDocumentFragment::fromHtml(it.text).toPlainText() : it.text;
            if (it.pageCountPending) text.replace(kPagesMarker, QString::number(page.pageCount));
            rows.back().push_back({it.rect.left(), it.rect.width(), text.trimmed()});
        }
    }
    // Rows with nothing but blanks go. A blank cell in a row that stays is kept, and its left edge
    // still counts as a column.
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
    // The whole part is either dotted in groups of three or a plain run of up to 15 digits, which
    // a double holds exactly. "1.234" is therefore 1234, while "1.23" doesn't match and stays
    // text.
    static const QRegularExpression re(QStringLiteral("^(-?)(\\d{1,3}(?:\\.\\d{3})+|\\d{1,15})(?:,(\\d{1,9}))?$"));
    const QRegularExpressionMatch m = re.match(text);
    if (!m.hasMatch()) return false;
    QString whole = m.captured(2);
    // "007" and "0.123" stay texts; "0,5" passes because its whole part is the single "0".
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
    // A well-formed but impossible date such as 31/02/2024 is invalid and stays text. So does a
    // year before 1900, where the sheet's calendar starts.
    return date.isValid() && date.year() >= 1900;
}

[[noreturn]] void fail(const QString& path, const QString& reason)
{
    throw ReportError(QStringLiteral("No se ha podido escribir el archivo %1: %2").arg(QDir::toNativeSeparators(path), reason));
}

// Writes a workbook through `fill` into a temporary file beside the target, then renames it
// over the target: whole or not at all.
template <typename Fill>
void writeBook(const QString& path, Fill fill)
{
    const QFileInfo info(path);
    // Placed in the target's own folder, because a rename can't move a file to another file
    // system.
    QTemporaryFile temp(info.absolutePath() + QStringLiteral("/.") + info.fileName() + QStringLiteral(".XXXXXX"));
    temp.setAutoRemove(true);
    if (!temp.open()) fail(path, temp.errorString());
    // Closed so that the library can write the file by its name; the object still removes it on
    // destruction.
    temp.close();
    // The file gets the permissions of the one it replaces, or the usual ones of a new file.
    temp.setPermissions(QFileInfo::exists(path) ? QFile::permissions(path)
                                                : QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup
                                                      | QFileDevice::ReadOther);
    const QByteArray tempName = QFile::encodeName(temp.fileName());

    lxw_workbook_options options{};
    // Cells are held in memory until the book is closed, so they may be written in any order.
    options.constant_memory = LXW_FALSE;
    lxw_workbook* book = workbook_new_opt(tempName.constData(), &options);
    if (!book) fail(path, QStringLiteral("no se puede crear el libro."));
    // One format per pattern, shared by the cells that use it. The formats belong to the book and
    // are gone once it is closed.
    QHash<QString, lxw_format*> formats;
    auto format = [&](const QString& pattern) {
        auto it = formats.constFind(pattern);
        if (it != formats.constEnd()) return *it;
        lxw_format* f = workbook_add_format(book);
        format_set_num_format(f, pattern.toUtf8().constData());
        formats.insert(pattern, f);
        return f;
    };
    lxw_error error = fill(book, format);
    // Runs even when the filling failed, since closing is also what frees the book. The error of
    // the filling, being the earlier one, is the one reported.
    const lxw_error closed = workbook_close(book);
    if (error == LXW_NO_ERROR) error = closed;
    if (error != LXW_NO_ERROR) fail(path, QString::fromUtf8(lxw_strerror(error)));
    if (std::rename(tempName.constData(), QFile::encodeName(info.absoluteFilePath()).constData()) != 0)
        fail(path, platform::systemErrorText(errno));
    // After the rename the temporary name no longer exists, so there is nothing to remove. An
    // error thrown before this point leaves the removal on, and the target keeps its old contents.
    temp.setAutoRemove(false);
}

// Patterns use the file format's own notation, with comma for thousands and point for decimals.
// (2, true) gives "#,##0.00" and (0, false) gives "0"; any decimals bring the thousands separator
// too, so (2, false) also gives "#,##0.00".
QString numberPattern(int decimals, bool grouped)
{
    QString pattern = grouped || decimals > 0 ? QStringLiteral("#,##0") : QStringLiteral("0");
    if (decimals > 0) pattern += u'.' + QString(decimals, u'0');
    return pattern;
}

} // namespace

void writeXlsx(const ReportDocument& document, const QString& path)
{
    const std::vector<Row> rows = dataRows(document);
    // Columns: the distinct left edges of the texts, to the point.
    std::map<long, double> columns; // left edge -> widest text there
    for (const Row& r : rows)
        for (const Cell& c : r) {
            // Edges are rounded to whole points, so texts at 56.6 and 57.3 share column 57. A new
            // entry starts at width 0 and grows to the widest text.
            double& w = columns[std::lround(c.left)];
            w = std::max(w, c.width);
        }
    QHash<long, int> columnOf;
    // The map runs in ascending order, so columns are numbered from left to right: edges 57, 120
    // and 300 become 0, 1 and 2.
    for (const auto& [left, width] : columns) columnOf.insert(left, int(columnOf.size()));

    writeBook(path, [&](lxw_workbook* book, auto& format) {
        lxw_worksheet* sheet = workbook_add_worksheet(book, "Informe");
        // Sheet widths are counted in characters, here one per 5.25 points and at least 4: 105
        // points give 20, while 10 points give 1.9 and are raised to 4.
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
                // The order of the two tests doesn't matter, as a number has no slash and a date
                // needs two.
                if (spanishNumber(c.text, number, decimals, grouped)) {
                    error = worksheet_write_number(sheet, sheetRow, col, number, format(numberPattern(decimals, grouped)));
                } else if (spanishDate(c.text, date)) {
                    lxw_datetime dt{date.year(), date.month(), date.day(), 0, 0, 0.0};
                    error = worksheet_write_datetime(sheet, sheetRow, col, &dt, format(QStringLiteral("dd/mm/yyyy")));
                } else {
                    error = worksheet_write_string(sheet, sheetRow, col, c.text.toUtf8().constData(), nullptr);
                }
                // The first refused cell, such as a text over the sheet's limit of 32,767
                // characters, ends the export; writeBook turns the code into a ReportError.
                if (error != LXW_NO_ERROR) return error;
            }
            if (++sheetRow >= LXW_ROW_MAX) return LXW_ERROR_WORKSHEET_INDEX_OUT_OF_RANGE;
        }
        return error;
    });
}

void writeXlsx(const SheetTable& table, const QString& path)
{
    writeXlsx(table, path, {});
}

void writeXlsx(const SheetTable& table, const QString& path, const std::function<bool(int row)>& ready)
{
    if (table.rows.size() + 1 > qsizetype(LXW_ROW_MAX) || table.columns.size() > qsizetype(LXW_COL_MAX))
        fail(path, QStringLiteral("la tabla no cabe en una hoja."));
    writeBook(path, [&](lxw_workbook* book, auto& format) {
        const QByteArray name = (table.sheetName.isEmpty() ? QStringLiteral("Hoja1") : table.sheetName).left(31).toUtf8();
        lxw_worksheet* sheet = workbook_add_worksheet(book, name.constData());
        if (!sheet) return LXW_ERROR_SHEETNAME_ALREADY_USED;
        lxw_format* bold = workbook_add_format(book);
        format_set_bold(bold);
        lxw_error error = LXW_NO_ERROR;
        for (int c = 0; c < table.columns.size(); ++c) {
            const SheetColumn& col = table.columns[c];
            const double width = col.width > 0 ? col.width : std::max<double>(8, double(col.caption.size()) + 2);
            worksheet_set_column(sheet, lxw_col_t(c), lxw_col_t(c), width, nullptr);
            error = worksheet_write_string(sheet, 0, lxw_col_t(c), col.caption.toUtf8().constData(), bold);
            if (error != LXW_NO_ERROR) return error;
        }
        // The formats of each column, looked up at their first use (as the workbook numbers them).
        struct Formats {
            lxw_format *amount = nullptr, *number = nullptr;
        };
        std::vector<Formats> formats(size_t(table.columns.size()));
        const auto amountFormat = [&](int c) {
            lxw_format*& f = formats[size_t(c)].amount;
            const int decimals = table.columns[c].decimals;
            if (!f) f = format(numberPattern(decimals < 0 ? 2 : decimals, true));
            return f;
        };
        const auto numberFormat = [&](int c) {
            lxw_format*& f = formats[size_t(c)].number;
            const int decimals = table.columns[c].decimals;
            if (!f && decimals >= 0) f = format(numberPattern(decimals, true));
            return f;
        };
        lxw_format *dateFormat = nullptr, *momentFormat = nullptr, *wholeFormat = nullptr;
        const auto once = [&](lxw_format*& f, const QString& pattern) {
            if (!f) f = format(pattern);
            return f;
        };
        lxw_row_t sheetRow = 1;
        for (int r = 0; r < table.rows.size(); ++r) {
            if (ready && !ready(r)) return LXW_ERROR_MEMORY_MALLOC_FAILED;
            const QVariantList& row = table.rows[r];
            for (int c = 0; c < row.size() && c < table.columns.size(); ++c) {
                const QVariant& v = row[c];
                if (!v.isValid() || v.isNull()) continue;
                const auto col = lxw_col_t(c);
                if (v.metaType() == QMetaType::fromType<Currency>()) {
                    const Currency x = v.value<Currency>();
                    // The double nearest to the exact amount: one correctly rounded division while
                    // the ten-thousandths are exact in a double, else through its decimal text.
                    constexpr int64_t exact = int64_t(1) << 53;
                    const double number = x.raw() > -exact && x.raw() < exact ? x.toDouble()
                                                                             : QString::fromStdString(x.toString()).toDouble();
                    error = worksheet_write_number(sheet, sheetRow, col, number, amountFormat(c));
                } else if (v.typeId() == QMetaType::QDate) {
                    const QDate d = v.toDate();
                    lxw_datetime dt{d.year(), d.month(), d.day(), 0, 0, 0.0};
                    error = worksheet_write_datetime(sheet, sheetRow, col, &dt, once(dateFormat, QStringLiteral("dd/mm/yyyy")));
                } else if (v.typeId() == QMetaType::QDateTime) {
                    const QDateTime t = v.toDateTime();
                    lxw_datetime dt{t.date().year(), t.date().month(), t.date().day(), t.time().hour(), t.time().minute(),
                                    t.time().second() + t.time().msec() / 1000.0};
                    error = worksheet_write_datetime(sheet, sheetRow, col, &dt, once(momentFormat, QStringLiteral("dd/mm/yyyy hh:mm:ss")));
                } else if (v.typeId() == QMetaType::Int || v.typeId() == QMetaType::LongLong || v.typeId() == QMetaType::Short
                           || v.typeId() == QMetaType::UInt || v.typeId() == QMetaType::ULongLong) {
                    error = worksheet_write_number(sheet, sheetRow, col, v.toDouble(), once(wholeFormat, QStringLiteral("0")));
                } else if (v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Float) {
                    error = worksheet_write_number(sheet, sheetRow, col, v.toDouble(), numberFormat(c));
                } else if (v.typeId() == QMetaType::Bool && table.columns[c].booleans) {
                    error = worksheet_write_boolean(sheet, sheetRow, col, v.toBool() ? 1 : 0, nullptr);
                } else if (v.typeId() == QMetaType::Bool) {
                    error = worksheet_write_string(sheet, sheetRow, col, v.toBool() ? "Sí" : "No", nullptr);
                } else {
                    const QString text = v.toString();
                    if (!text.isEmpty()) error = worksheet_write_string(sheet, sheetRow, col, text.toUtf8().constData(), nullptr);
                }
                if (error != LXW_NO_ERROR) return error;
            }
            ++sheetRow;
        }
        return error;
    });
}

} // namespace report
