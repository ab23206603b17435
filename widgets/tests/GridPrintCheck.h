#pragma once
// Checks of a grid printout against what the grid shows.
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <optional>

#include "base/Currency.h"
#include "db/RecordSet.h"
#include "widgets/ColumnFormat.h"
#include "widgets/GridOutput.h"
#include "widgets/GridView.h"

namespace gridprint {

// The rows whose texts the PDF's text (pdftotext -layout) does not show whole, side by side on
// one line in their part's column order; one entry per row and part missing.
inline QStringList rowsNotPrinted(const widgets::GridPrintPlan& plan, const QString& pdfText)
{
    QStringList missing;
    for (int r = 0; r < plan.rows.size(); ++r) {
        for (int p = 0; p < plan.parts.size(); ++p) {
            QStringList pieces;
            for (const widgets::PrintedColumn& c : plan.parts[p]) {
                int k = 0;
                while (k < plan.columns.size() && plan.columns[k].column != c.column) ++k;
                const QString text = plan.rows[r].value(k).simplified();
                if (text.isEmpty()) continue;
                QStringList words = text.split(u' ');
                for (QString& w : words) w = QRegularExpression::escape(w);
                pieces << words.join(QStringLiteral("[ ]+"));
            }
            if (pieces.isEmpty()) continue;
            const QRegularExpression line(QStringLiteral("(?:^|[ ])") + pieces.join(QStringLiteral("[ ]+")) + QStringLiteral("(?=[ ]|$)"),
                                          QRegularExpression::MultilineOption);
            if (!line.match(pdfText).hasMatch())
                missing << QStringLiteral("row %1 part %2: %3").arg(r + 1).arg(p + 1).arg(plan.rows[r].join(QStringLiteral(" | ")));
        }
    }
    return missing;
}

// The printed amounts that differ from their row's value at `decimals` (every amount column; a
// column whose texts the window gives may leave a cell blank). `checked` counts the amounts.
inline QStringList amountsNotMatching(const widgets::GridView& grid, const widgets::GridPrintPlan& plan, int decimals, int* checked = nullptr)
{
    if (checked) *checked = 0;
    QStringList wrong;
    int half = 5000;
    for (int d = 0; d < decimals; ++d) half /= 10;
    for (int k = 0; k < plan.columns.size(); ++k) {
        const int column = plan.columns[k].column;
        if (grid.recordModel()->columnKind(column) != widgets::ColumnKind::Amount) continue;
        const bool hooked = grid.records()->hasTextHook(column);
        for (int r = 0; r < plan.rows.size(); ++r) {
            const QVariant v = grid.records()->valueAt(grid.recordRowAt(r), column);
            const QString printed = plan.rows[r][k];
            if (hooked && printed.isEmpty()) continue;
            if (checked) ++*checked;
            if (!v.isValid() || v.isNull()) {
                if (!printed.isEmpty()) wrong << QStringLiteral("row %1 %2: %3 for nothing").arg(r + 1).arg(plan.columns[k].caption, printed);
                continue;
            }
            const std::optional<Currency> read = Currency::parseDisplay(printed.toStdString());
            const Currency value = v.metaType() == QMetaType::fromType<Currency>() ? v.value<Currency>() : Currency::fromDouble(v.toDouble());
            if (!read || std::llabs(read->raw() - value.raw()) > half)
                wrong << QStringLiteral("row %1 %2: printed %3, value %4")
                             .arg(r + 1)
                             .arg(plan.columns[k].caption, printed, QString::fromStdString(value.toString()));
        }
    }
    return wrong;
}

} // namespace gridprint
