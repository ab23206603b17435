#pragma once
// The data of a printout as a spreadsheet (.xlsx): only what the data bands placed (their rows
// of the first copy), one sheet row per band row and one column per left edge of their texts;
// no page breaks and no empty rows. Numbers ("1.234,50") and dates ("31/01/2024") as written
// in es_ES become numbers and dates of the sheet.
#include <QString>

#include "output/ReportDocument.h"

namespace report {

// Writes the file whole or not at all, replacing a file of that name. Throws ReportError.
void writeXlsx(const ReportDocument& document, const QString& path);

} // namespace report
