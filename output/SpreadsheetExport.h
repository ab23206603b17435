#pragma once
// The data of a printout as a spreadsheet (.xlsx): only what the data bands placed (their rows
// of the first copy), one sheet row per band row and one column per left edge of their texts;
// no page breaks and no empty rows. Numbers ("1.234,50") and dates ("31/01/2024") as written
// in es_ES become numbers and dates of the sheet.
#include <QList>
#include <functional>
#include <QString>
#include <QVariant>

#include "output/ReportDocument.h"

namespace report {

// Writes the file whole or not at all, replacing a file of that name. Throws ReportError.
void writeXlsx(const ReportDocument& document, const QString& path);

// A table as a sheet: a bold caption row, then one row per entry. Values keep their type:
// integers, doubles and Currency become numbers (Currency with its field's decimals), dates
// and date-times become dates, booleans and texts become texts ("Sí"/"No" unless the column
// keeps booleans); null cells stay empty.
struct SheetColumn {
    QString caption;
    double width = 0;   // characters; 0: from the caption
    int decimals = -1;  // Currency and double columns: decimals shown (-1: as needed)
    bool booleans = false; // booleans as the sheet's TRUE/FALSE cells
};
struct SheetTable {
    QString sheetName = QStringLiteral("Hoja1");
    QList<SheetColumn> columns;
    QList<QVariantList> rows;
};
void writeXlsx(const SheetTable& table, const QString& path);
// The same while the table's rows are being filled (they are all there, sized): each row is
// read once `ready(row)` returns true; false abandons the file.
void writeXlsx(const SheetTable& table, const QString& path, const std::function<bool(int row)>& ready);

} // namespace report
