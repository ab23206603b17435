#include "widgets/GridOutput.h"

#include <QFile>
#include <QFontMetricsF>
#include <QHeaderView>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "base/Currency.h"
#include "db/RecordSet.h"
#include "output/ReportExpression.h"
#include "output/ReportText.h"
#include "output/VelMultiprint.h"
#include "widgets/ColumnFormat.h"
#include "widgets/GridView.h"

namespace widgets {

namespace {

// This font and the two sizes below serve both the measuring in Measure and the template text.
// They must stay the same on both sides, or the computed widths no longer fit what is printed.
const QString kFont = QStringLiteral("DejaVu Sans");
constexpr double kDataSize = 8.0;
constexpr double kCaptionSize = 7.5;
constexpr double kGap = 1.0;         // mm left free on each side of a column's texts
constexpr double kMinWidth = 10.0;   // mm, the narrowest column
constexpr double kMaxTextWidth = 60.0; // mm, the widest column of free text
// Millimetres in one typographic point, 25.4 / 72 or about 0.353: a text 100 points wide takes
// about 35.3 mm.
constexpr double kPointMm = 25.4 / 72.0;

bool isNullValue(const QVariant& v)
{
    return !v.isValid() || v.isNull();
}

// Widths in millimetres of texts as the engine lays them out (points on a 72 dpi device).
class Measure {
public:
    // Three fonts matching the template's: regular for data, bold for captions and totals. Bold is
    // measured apart because it runs wider than regular text of the same size.
    Measure()
        : data_(report::layoutFont(kFont, kDataSize, false, false, false), report::pointDevice()),
          caption_(report::layoutFont(kFont, kCaptionSize, true, false, false), report::pointDevice()),
          total_(report::layoutFont(kFont, kDataSize, true, false, false), report::pointDevice())
    {
    }
    double data(const QString& s) const { return data_.horizontalAdvance(s) * kPointMm; }
    double total(const QString& s) const { return total_.horizontalAdvance(s) * kPointMm; }
    // The longest word of a caption: captions wrap onto two lines between words.
    double captionWord(const QString& s) const
    {
        double w = 0;
        for (const QString& word : s.split(u' ', Qt::SkipEmptyParts)) w = std::max(w, caption_.horizontalAdvance(word) * kPointMm);
        return w;
    }
    double caption(const QString& s) const { return caption_.horizontalAdvance(s) * kPointMm; }
    // Takes the limit in millimetres and turns it back into points, the unit the font metrics work
    // in.
    QString elided(const QString& s, double mm) const { return data_.elidedText(s, Qt::ElideRight, mm / kPointMm); }

private:
    QFontMetricsF data_;
    QFontMetricsF caption_;
    QFontMetricsF total_;
};

// Gives logical column numbers in the order the user sees them, so a moved column is printed where
// it stands on screen. Hidden columns and sections beyond the set's fields are left out, which
// keeps each number valid for the record set.
QList<int> visibleColumns(const GridView& grid)
{
    QList<int> out;
    if (!grid.records()) return out;
    const QHeaderView* h = grid.horizontalHeader();
    for (int v = 0; v < h->count(); ++v) {
        const int logical = h->logicalIndex(v);
        if (logical < grid.records()->fieldCount() && !grid.isColumnHidden(logical)) out.append(logical);
    }
    return out;
}

bool isNumericType(db::FieldType t)
{
    return t == db::FieldType::Integer || t == db::FieldType::Currency || t == db::FieldType::Numeric
           || t == db::FieldType::Double;
}

// Gives nothing for null and for text that does not parse, so a total skips such cells and a sheet
// leaves them empty. The value's own type decides the conversion, not the column's declared one.
std::optional<Currency> asCurrency(const QVariant& v)
{
    if (isNullValue(v)) return std::nullopt;
    if (v.metaType() == QMetaType::fromType<Currency>()) return v.value<Currency>();
    if (v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Float) return Currency::fromDouble(v.toDouble());
    return Currency::parse(v.toString().trimmed().toStdString());
}

// What a shown cell reads: its text, a tick as "Sí"/"No", an icon by its tip.
QString printedText(const GridView& grid, int shownRow, int column)
{
    if (!grid.hasCellDisplay(column)) {
        // No form of the grid's own: the record model's text, or its tick.
        const db::RecordSet* records = grid.records();
        const RecordSetModel* model = grid.recordModel();
        const int row = grid.recordRowAt(shownRow);
        const ColumnKind kind = model->columnKind(column);
        if (row >= 0 && (records->hasTextHook(column) || !isTick(kind))) return model->cellText(row, column);
    }
    const QModelIndex index = grid.model()->index(shownRow, column);
    const QVariant check = grid.model()->data(index, Qt::CheckStateRole);
    if (check.isValid()) return check.toInt() == Qt::Checked ? QStringLiteral("Sí") : QStringLiteral("No");
    if (grid.model()->data(index, Qt::DecorationRole).isValid()) return grid.model()->data(index, Qt::ToolTipRole).toString();
    return grid.model()->data(index, Qt::DisplayRole).toString();
}

QString mm(double v)
{
    // QString::number always writes a decimal point whatever the user's locale, which the
    // template's coordinates need: 12.5 becomes "12.50".
    return QString::number(v, 'f', 2);
}

// A text as template text: escaped for XML, no expression brackets.
QString templateText(QString s)
{
    s.replace(u'[', u'(').replace(u']', u')');
    return s.toHtmlEscaped();
}

} // namespace

// Works in three steps: collect the printed texts, size each column by its widest content, then
// share the columns out over parts. plan.rows, plan.totals and plan.columns use the same column
// index k; gridListingTemplate and printGrid rely on that. A grid without records gives an empty
// plan.
GridPrintPlan planGridPrint(const GridView& grid)
{
    GridPrintPlan plan;
    db::RecordSet* records = grid.records();
    if (!records) return plan;
    // Must come before shownRowCount, so that the rows printed and summed are the whole set and
    // not just those read so far.
    records->fetchAll();
    const Measure measure;
    const QList<int> columns = visibleColumns(grid);
    const int rows = grid.shownRowCount();
    plan.rows.reserve(rows);
    for (int i = 0; i < rows; ++i) {
        QStringList texts;
        texts.reserve(columns.size());
        for (int c : columns) texts.append(printedText(grid, i, c));
        plan.rows.append(texts);
    }
    for (int k = 0; k < columns.size(); ++k) {
        const int c = columns[k];
        PrintedColumn col;
        col.column = c;
        col.caption = grid.model()->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
        const ColumnKind kind = grid.recordModel()->columnKind(c);
        const db::FieldDef& def = records->fieldDef(c);
        // Only free text may be cut to the width limit. Numbers, amounts, dates and columns with a
        // text hook keep their full width, since a shortened figure would mislead.
        const bool texts = !records->hasTextHook(c) && kind == ColumnKind::Text && !isNumericType(def.type);
        col.amount = kind == ColumnKind::Amount && !records->hasTextHook(c);
        // The alignment is taken from the first shown cell and applied to the whole column; in an
        // empty grid the field type decides instead.
        const QVariant align = rows > 0 ? grid.model()->data(grid.model()->index(0, c), Qt::TextAlignmentRole) : QVariant();
        col.right = align.isValid() ? (align.toInt() & Qt::AlignRight) != 0 : isNumericType(def.type);
        QString total;
        if (col.amount) {
            Currency sum;
            // Adds the stored values rather than the rounded texts. recordRowAt leads from the
            // shown row to the record row, so only rows on display count.
            for (int i = 0; i < rows; ++i)
                if (const auto v = asCurrency(records->valueAt(grid.recordRowAt(i), c))) sum += *v;
            total = columnText(ColumnKind::Amount, def, QVariant::fromValue(sum), grid.recordModel()->amountDecimals());
        }
        // Appended for every column, empty where nothing is summed, to keep the totals in step
        // with the columns.
        plan.totals.append(total);
        // The widest text sets the width; free text stops at a limit and is cut with "…".
        double widest = std::max(measure.total(total), measure.captionWord(col.caption));
        for (const QStringList& r : plan.rows) widest = std::max(widest, measure.data(r[k]));
        // Both gaps and half a millimetre of slack go on top of the text: 20 mm of text gives 22.5
        // mm, while 5 mm gives 7.5 and is raised to the minimum of 10.
        double width = std::max(kMinWidth, widest + 2 * kGap + 0.5);
        if (texts && width > kMaxTextWidth) {
            // A long caption word may still push the column past the limit. With texts of 90 mm
            // and a short caption the width is 60 and the texts are cut to 57.5 mm; a caption word
            // of 70 mm gives 72.5. The cut texts replace those in plan.rows, so the engine
            // receives them already shortened.
            width = std::max(kMaxTextWidth, measure.captionWord(col.caption) + 2 * kGap + 0.5);
            for (QStringList& r : plan.rows) r[k] = measure.elided(r[k], width - 2 * kGap - 0.5);
        }
        col.width = width;
        plan.columns.append(col);
    }

    double total = 0;
    for (const PrintedColumn& c : plan.columns) total += c.width;
    // Landscape is chosen only when the columns do not fit across a portrait page; only if they do
    // not fit there either is the listing split.
    plan.landscape = total > kPortraitWidth;
    const double room = plan.landscape ? kLandscapeWidth : kPortraitWidth;
    if (total <= room || plan.columns.size() < 2) {
        plan.parts.append(plan.columns);
        return plan;
    }
    // Pages across: the first column (the row's key, as a rule) starts every later part when it
    // is narrow, so that the rows of each part can be matched.
    const bool repeatFirst = plan.columns.first().width <= room / 4;
    QList<PrintedColumn> part;
    double used = 0;
    for (const PrintedColumn& c : plan.columns) {
        const bool onlyRepeated = repeatFirst && plan.parts.size() > 0 && part.size() == 1;
        // Closes the part when the next column would overflow it. If the room were 270 mm and the
        // columns 60, 120, 120 and 50, the third would reach 300: the first part keeps 60 and 120,
        // and the next starts with the repeated 60 and takes 120 and 50. An empty part accepts any
        // column, so one wider than the page still gets printed.
        if (!part.isEmpty() && used + c.width > room && !onlyRepeated) {
            plan.parts.append(part);
            part.clear();
            used = 0;
            if (repeatFirst) {
                part.append(plan.columns.first());
                used = plan.columns.first().width;
            }
        }
        part.append(c);
        used += c.width;
    }
    if (!part.isEmpty()) plan.parts.append(part);
    return plan;
}

// Builds the template of one part, counted from 0. One pass over the part's columns fills three
// strings, for the header, data and summary bands, so that caption, values and total share the
// same x and width; the bands are then put together around them.
QByteArray gridListingTemplate(const GridPrintPlan& plan, int part, const QString& title)
{
    const double width = plan.landscape ? kLandscapeWidth : kPortraitWidth;
    QString heading = title;
    if (plan.parts.size() > 1) heading += QStringLiteral(" (parte %1 de %2)").arg(part + 1).arg(plan.parts.size());
    QString header, data, summary;
    double x = 0;
    for (const PrintedColumn& c : plan.parts.value(part)) {
        // The field number is the column's place in the whole plan, not in the part, because
        // printGrid names its fields C0, C1 and so on over all columns. A second part holding the
        // first, third and fourth columns reads C0, C2 and C3.
        const int field = int(std::find_if(plan.columns.cbegin(), plan.columns.cend(),
                                           [&](const PrintedColumn& p) { return p.column == c.column; })
                              - plan.columns.cbegin());
        const QString align = c.right ? QStringLiteral(" align=\"right\"") : QString();
        const double w = c.width - 2 * kGap;
        // All values go into one arg() call, which fills the places in a single pass; with chained
        // calls a caption containing "%1" would itself be taken for a place to fill.
        header += QStringLiteral("    <text x=\"%1\" y=\"8.5\" w=\"%2\" h=\"8\" size=\"%3\" bold=\"true\" wrap=\"true\"%4>%5</text>\n")
                      .arg(mm(x + kGap), mm(w), QString::number(kCaptionSize), align, templateText(c.caption));
        data += QStringLiteral("    <text x=\"%1\" y=\"0\" w=\"%2\" h=\"5\" size=\"%3\" wrap=\"false\"%4>[Rejilla.C%5]</text>\n")
                    .arg(mm(x + kGap), mm(w), QString::number(kDataSize), align)
                    .arg(field);
        if (!plan.totals.value(field).isEmpty())
            summary += QStringLiteral("    <text x=\"%1\" y=\"2\" w=\"%2\" h=\"5\" size=\"%3\" bold=\"true\" wrap=\"false\" align=\"right\">%4</text>\n")
                           .arg(mm(x + kGap), mm(w), QString::number(kDataSize), templateText(plan.totals.value(field)));
        x += c.width;
    }
    QString xml;
    xml += QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<report name=\"%1\" font=\"%2\">\n").arg(templateText(title), kFont);
    xml += QStringLiteral("  <page size=\"A4\" orientation=\"%1\" margins=\"10,10,10,10\"/>\n")
               .arg(plan.landscape ? QStringLiteral("landscape") : QStringLiteral("portrait"));
    xml += QStringLiteral("  <band type=\"pageHeader\" height=\"18\">\n");
    xml += QStringLiteral("    <text x=\"0\" y=\"0\" w=\"%1\" h=\"6\" size=\"11\" bold=\"true\" wrap=\"false\">%2</text>\n")
               .arg(mm(width * 0.75), templateText(heading));
    xml += QStringLiteral("    <text x=\"%1\" y=\"0\" w=\"%2\" h=\"5\" size=\"8\" align=\"right\">[DATE#date]</text>\n")
               .arg(mm(width * 0.75), mm(width * 0.25));
    xml += QStringLiteral("    <box x=\"0\" y=\"8\" w=\"%1\" h=\"9\" fill=\"#d9e2ef\" frame=\"0\"/>\n").arg(mm(width));
    xml += header + QStringLiteral("  </band>\n");
    // The dataset name here and in the [Rejilla.Cn] fields must be the one printGrid registers
    // with the printer.
    xml += QStringLiteral("  <band type=\"masterData\" name=\"filas\" dataset=\"Rejilla\" height=\"5\">\n") + data
           + QStringLiteral("  </band>\n");
    xml += QStringLiteral("  <band type=\"summary\" height=\"14\">\n    <line x1=\"0\" y1=\"1\" x2=\"%1\" y2=\"1\" width=\"0.5\"/>\n").arg(mm(width));
    xml += summary;
    xml += QStringLiteral("    <text x=\"0\" y=\"8\" w=\"60\" h=\"5\" size=\"8\" bold=\"true\">[COUNT()] registros</text>\n");
    xml += QStringLiteral("  </band>\n");
    xml += QStringLiteral("  <band type=\"pageFooter\" height=\"6\">\n");
    xml += QStringLiteral("    <text x=\"0\" y=\"1\" w=\"%1\" h=\"5\" size=\"7\" align=\"right\">Página [PAGE] de [PAGES]</text>\n").arg(mm(width));
    xml += QStringLiteral("  </band>\n</report>\n");
    return xml.toUtf8();
}

// The engine gets the plan's finished texts instead of the grid's records, so ticks, looked-up
// names and shortened texts print as planned. Failing to create the folder or to write a template
// throws ReportError before anything is sent to Print.
void printGrid(const GridView& grid, TVelMultiprint& printer, const QString& title)
{
    if (!grid.records()) return;
    const GridPrintPlan plan = planGridPrint(grid);
    // The printed texts as a set of their own for the engine.
    db::RecordSet shown;
    for (int k = 0; k < plan.columns.size(); ++k) {
        db::FieldDef def;
        def.name = QStringLiteral("C%1").arg(k);
        def.type = db::FieldType::String;
        def.size = 4000;
        shown.addField(def);
    }
    shown.openEmpty();
    QList<QVariantList> rows;
    rows.reserve(plan.rows.size());
    for (const QStringList& r : plan.rows) rows.append(QVariantList(r.cbegin(), r.cend()));
    shown.appendRows(rows, db::RecordSet::RowStatus::Unchanged);
    shown.first();

    QTemporaryDir dir;
    if (!dir.isValid()) throw report::ReportError(QStringLiteral("No se puede crear la carpeta temporal del listado."));
    // Takes the dataset away from the printer on every way out, exceptions included. Declared
    // after both the set and the folder, it is destroyed before them, so the printer never keeps a
    // pointer to a dead set.
    struct Detach {
        TVelMultiprint& p;
        ~Detach() { p.SetDataset(QStringLiteral("Rejilla"), nullptr); }
    } detach{printer};
    printer.SetDataset(QStringLiteral("Rejilla"), &shown);
    for (int part = 0; part < plan.parts.size(); ++part) {
        const QString path = dir.filePath(QStringLiteral("rejilla-%1.vlr").arg(part + 1));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(gridListingTemplate(plan, part, title)) < 0)
            throw report::ReportError(QStringLiteral("No se puede escribir la plantilla del listado."));
        // Closing flushes the buffered template to disk before the printer is given its path.
        file.close();
        shown.first();
        printer.SetReportFile(path);
    }
    printer.Print();
}

namespace {

// What a reader of a sheet being filled waits on: true once the row is whole, false when the
// filling was abandoned.
using RowReady = std::function<bool(int row)>;

// Starts a reader of the rows once they are all there and sized, given the wait for each row;
// returns what waits for that reader to end, called before the filling ends.
using ReaderStart = std::function<std::function<void()>(const RowReady&)>;

// Fills `table` from the grid; with `reader`, the rows are read (written out) while they are
// being filled.
void fillSheet(const GridView& grid, report::SheetTable& table, const ReaderStart& reader)
{
    table.sheetName = QStringLiteral("Rejilla");
    db::RecordSet* records = grid.records();
    if (!records) {
        if (reader)
            if (const auto end = reader([](int) { return true; })) end();
        return;
    }
    records->fetchAll();
    const QList<int> columns = visibleColumns(grid);
    const int rows = grid.shownRowCount();
    const int decimals = grid.recordModel()->amountDecimals();
    enum class As { Text, Amount, Number, Date, DateTime, Tick, Value };
    QList<As> how;
    for (int c : columns) {
        const db::FieldDef& def = records->fieldDef(c);
        report::SheetColumn col;
        col.caption = grid.model()->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
        col.width = std::max(8.0, grid.columnWidth(c) / 7.0);
        const ColumnKind kind = grid.recordModel()->columnKind(c);
        const QModelIndex first = grid.model()->index(0, c);
        As as = As::Text;
        if (rows > 0 && grid.model()->data(first, Qt::CheckStateRole).isValid()) as = As::Tick;
        else if (rows > 0 && grid.model()->data(first, Qt::DecorationRole).isValid()) as = As::Text;
        else if (records->hasTextHook(c)) as = As::Text;
        else if (kind == ColumnKind::Amount) as = As::Amount;
        else if (kind == ColumnKind::Number) as = As::Number;
        else if (kind == ColumnKind::Date) as = As::Date;
        else if (kind == ColumnKind::DateTime) as = As::DateTime;
        else if (kind == ColumnKind::Text && isNumericType(def.type)) as = As::Value;
        if (as == As::Amount) col.decimals = decimals;
        if (as == As::Number && def.type == db::FieldType::Currency) col.decimals = -1;
        col.booleans = as == As::Tick;
        table.columns.append(col);
        how.append(as);
    }
    // The cells of plain columns (no form of the grid's own, no text hook: the record model's
    // text) and of amounts need nothing but the rows' values: those, the bulk of a large export,
    // are worked out side by side once every column's kind is settled; the rest here.
    const RecordSetModel* model = grid.recordModel();
    std::vector<char> alongside(size_t(columns.size()), 0);
    for (int k = 0; k < columns.size(); ++k) {
        const int c = columns[k];
        const ColumnKind kind = model->columnKind(c);
        alongside[size_t(k)] = how[k] == As::Amount
            || (how[k] != As::Tick && !grid.hasCellDisplay(c) && !records->hasTextHook(c) && !isTick(kind));
    }
    std::vector<int> recordRows(size_t(std::max(rows, 0)));
    for (int i = 0; i < rows; ++i) recordRows[size_t(i)] = grid.recordRowAt(i);
    const auto cell = [&](int k, int i, int r, const auto& text) -> QVariant {
        const int c = columns[k];
        const QVariant v = records->valueAt(r, c);
        // Texts as they read: the blanks that pad fixed-length columns are not part of them.
        // Asked for only where the cell's text is written.
        const auto shown = [&] {
            QString t = text(i, r, c);
            while (t.endsWith(u' ')) t.chop(1);
            return t;
        };
        switch (how[k]) {
        case As::Tick:
            return grid.model()->data(grid.model()->index(i, c), Qt::CheckStateRole).toInt() == Qt::Checked;
        case As::Amount: {
            const auto x = asCurrency(v);
            return x ? QVariant::fromValue(*x) : QVariant();
        }
        case As::Number:
            if (isNullValue(v)) return QVariant();
            if (v.metaType() == QMetaType::fromType<Currency>()) return v.value<Currency>().toDouble();
            if (v.canConvert<double>() && isNumericType(records->fieldDef(c).type)) return v;
            return shown();
        case As::Date:
            if (v.typeId() == QMetaType::QDateTime) return v.toDateTime().date();
            if (v.typeId() == QMetaType::QDate) return v;
            return isNullValue(v) ? QVariant() : QVariant(shown());
        case As::DateTime:
            if (v.typeId() == QMetaType::QDateTime && v.toDateTime().time() == QTime(0, 0)) return v.toDateTime().date();
            if (v.typeId() == QMetaType::QDateTime || v.typeId() == QMetaType::QDate) return v;
            return isNullValue(v) ? QVariant() : QVariant(shown());
        case As::Value: {
            // A code shown as itself stays a number; one shown by a looked-up name is that name.
            const QString shownText = shown();
            if (!isNullValue(v) && shownText == v.toString()) return v;
            return shownText.isEmpty() ? QVariant() : QVariant(shownText);
        }
        case As::Text: {
            const QString shownText = shown();
            return shownText.isEmpty() ? QVariant() : QVariant(shownText);
        }
        }
        return QVariant();
    };
    const auto modelText = [model](int, int r, int c) { return model->cellText(r, c); };
    // A form of the grid's own, or a tick read as text, needs the grid; the rest the record model.
    std::vector<char> ownForm(size_t(records->fieldCount()), 0);
    for (int c : columns)
        ownForm[size_t(c)] = grid.hasCellDisplay(c) || (!records->hasTextHook(c) && isTick(model->columnKind(c)));
    const auto shownText = [&](int i, int r, int c) {
        return ownForm[size_t(c)] ? printedText(grid, i, c) : model->cellText(r, c);
    };
    // The rows are sized first and never resized meanwhile: the threads write the plain cells of
    // their runs of rows while this one writes the others of every row, in order.
    table.rows.resize(rows);
    std::vector<QVariant*> cells(size_t(std::max(rows, 0)));
    for (int i = 0; i < rows; ++i) {
        table.rows[i].resize(columns.size());
        cells[size_t(i)] = table.rows[i].data();
    }
    const int threads = rows < 2000 ? 0 : std::clamp(QThread::idealThreadCount() - 1, 1, 8);
    const auto startOf = [&](int t) { return int(qint64(rows) * t / std::max(threads, 1)); };
    // Rows whole so far: of this thread's part, and of each run of the others.
    std::atomic<int> mine{0};
    std::atomic<bool> abandoned{false};
    std::unique_ptr<std::atomic<int>[]> done(new std::atomic<int>[size_t(std::max(threads, 1))]);
    for (int t = 0; t < std::max(threads, 1); ++t) done[size_t(t)] = threads > 0 ? startOf(t) : rows;
    const RowReady ready = [&](int i) {
        int t = 0;
        while (t + 1 < threads && startOf(t + 1) <= i) ++t;
        while (mine.load(std::memory_order_acquire) <= i || done[size_t(t)].load(std::memory_order_acquire) <= i) {
            if (abandoned) return false;
            std::this_thread::sleep_for(std::chrono::microseconds(50));
        }
        return true;
    };
    const auto plainCells = [&](int t) {
        for (int i = startOf(t); i < startOf(t + 1); ++i) {
            for (int k = 0; k < columns.size(); ++k)
                if (alongside[size_t(k)]) cells[size_t(i)][k] = cell(k, i, recordRows[size_t(i)], modelText);
            done[size_t(t)].store(i + 1, std::memory_order_release);
        }
    };
    std::vector<std::thread> others;
    for (int t = 0; t < threads; ++t) others.emplace_back(plainCells, t);
    const std::function<void()> readerEnd = reader ? reader(ready) : std::function<void()>();
    try {
        for (int i = 0; i < rows; ++i) {
            for (int k = 0; k < columns.size(); ++k) {
                if (!alongside[size_t(k)]) cells[size_t(i)][k] = cell(k, i, recordRows[size_t(i)], shownText);
                else if (threads == 0) cells[size_t(i)][k] = cell(k, i, recordRows[size_t(i)], modelText);
            }
            mine.store(i + 1, std::memory_order_release);
        }
    } catch (...) {
        abandoned = true;
        for (std::thread& t : others) t.join();
        if (readerEnd) readerEnd();
        throw;
    }
    for (std::thread& t : others) t.join();
    if (readerEnd) readerEnd();
}

} // namespace

report::SheetTable gridSheet(const GridView& grid)
{
    report::SheetTable table;
    fillSheet(grid, table, {});
    return table;
}

void exportGridXlsx(const GridView& grid, const QString& path)
{
    report::SheetTable table;
    // The workbook is written by a thread of its own while the sheet is filled.
    std::thread writer;
    std::exception_ptr failed;
    fillSheet(grid, table, [&](const RowReady& ready) -> std::function<void()> {
        writer = std::thread([&table, &path, &failed, ready] {
            try {
                report::writeXlsx(table, path, ready);
            } catch (...) {
                failed = std::current_exception();
            }
        });
        return [&writer] { writer.join(); };
    });
    // A large sheet's cells are let go side by side too.
    const int parts = table.rows.size() < 2000 ? 1 : std::clamp(QThread::idealThreadCount(), 1, 8);
    if (parts > 1) {
        QVariantList* rows = table.rows.data();
        const qsizetype n = table.rows.size();
        std::vector<std::thread> freeing;
        for (int t = 0; t < parts; ++t)
            freeing.emplace_back([rows, n, t, parts] {
                for (qsizetype i = n * t / parts; i < n * (t + 1) / parts; ++i) rows[i] = QVariantList();
            });
        for (std::thread& t : freeing) t.join();
    }
    if (failed) std::rethrow_exception(failed);
}

} // namespace widgets
