#pragma once
// The grid's printout and spreadsheet export, both made from what the grid shows: its visible
// columns in layout order under their captions, its shown rows in shown order, each cell as the
// clerk reads it (the kit's formats, looked-up names, ticks).
#include <QByteArray>
#include <QList>
#include <QString>

#include "output/SpreadsheetExport.h"

class TVelMultiprint;

namespace widgets {

class GridView;

// A printed column: its caption, its width in millimetres and how its texts sit.
struct PrintedColumn {
    int column = -1; // the grid's column
    QString caption;
    double width = 0;
    bool right = false;
    bool amount = false; // summed at the end of the listing
};

// The printout's plan: the columns of each page across (one list when everything fits), the
// orientation, and the printed texts row by row (one per visible column, layout order).
struct GridPrintPlan {
    bool landscape = false;
    QList<QList<PrintedColumn>> parts;
    QList<PrintedColumn> columns;   // every visible column, layout order
    QList<QStringList> rows;        // texts of `columns`, shown order
    QStringList totals;             // per `columns`: the sum of an amount column, else empty
};

// Page room for the columns, in millimetres (A4 less 10 mm margins).
inline constexpr double kPortraitWidth = 190.0;
inline constexpr double kLandscapeWidth = 277.0;

GridPrintPlan planGridPrint(const GridView& grid);

// The listing template of one part of the plan, over dataset "Rejilla" whose fields C0, C1, ...
// are the texts of `plan.columns`.
QByteArray gridListingTemplate(const GridPrintPlan& plan, int part, const QString& title);

// Prints the shown rows through the printer (its destination as set): one template per part,
// the parts one after another. Throws report::ReportError.
void printGrid(const GridView& grid, TVelMultiprint& printer, const QString& title);

// The shown rows and columns as a sheet: amounts as numbers with the company's decimals, other
// numbers as numbers, dates as dates, ticks as booleans, looked-up names and other texts as
// the grid shows them.
report::SheetTable gridSheet(const GridView& grid);
// That sheet written as a workbook to `path` while it is filled. Throws report::ReportError.
void exportGridXlsx(const GridView& grid, const QString& path);

} // namespace widgets
