// Reads the first sheet of a workbook as the spreadsheet import does and prints the time and
// the cells per second; without a file it writes an .xlsx of ROWS rows of 12 columns first.
#include "bench/BenchArgs.h"
#include "core/HojaCalculo.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <xlsxwriter.h>

#include <chrono>
#include <cstdio>
#include <exception>
#include <string>

namespace {

// Measures one LeeHojaCalculo call. main parses the options, has escribeLibro generate a workbook
// in a temporary directory when no file is named, then times the read alone, so generating the
// input never counts. An exception from the read ends the run with exit code 1 and its message on
// stderr.
const char* const kUso =
    "Usage: velmora-hoja-bench [--file WORKBOOK] [ROWS]\n"
    "\n"
    "--file WORKBOOK  an .xls, .xlsx or .ods workbook whose first sheet is read\n"
    "ROWS             without --file: rows of the .xlsx written for the run (default 100000,\n"
    "                 12 columns of codes, names, amounts and dates)\n";

bool escribeLibro(const std::string& ruta, int filas)
{
    // libxlsxwriter ties the sheet and the format to the workbook, so workbook_close releases them
    // too.
    lxw_workbook* libro = workbook_new(ruta.c_str());
    if (!libro) return false;
    lxw_worksheet* hoja = workbook_add_worksheet(libro, "Datos");
    lxw_format* fecha = workbook_add_format(libro);
    format_set_num_format(fecha, "dd/mm/yyyy");
    for (int r = 0; r < filas; ++r) {
        worksheet_write_number(hoja, lxw_row_t(r), 0, r + 1, nullptr);
        worksheet_write_string(hoja, lxw_row_t(r), 1, ("Cliente " + std::to_string(r)).c_str(), nullptr);
        worksheet_write_string(hoja, lxw_row_t(r), 2, ("B" + std::to_string(10000000 + r)).c_str(), nullptr);
        for (lxw_col_t c = 3; c < 10; ++c) worksheet_write_number(hoja, lxw_row_t(r), c, r * 0.25 + c, nullptr);
        // The remainders keep each date valid, since day 28 exists in every month: row 13 gives 14
        // February 2026.
        lxw_datetime dt{2026, 1 + r % 12, 1 + r % 28, 0, 0, 0};
        worksheet_write_datetime(hoja, lxw_row_t(r), 10, &dt, fecha);
        worksheet_write_string(hoja, lxw_row_t(r), 11, "Calle Mayor, 1", nullptr);
    }
    // The .xlsx is put together on disk only here, so this result tells whether the file can be
    // read back.
    return workbook_close(libro) == LXW_NO_ERROR;
}

} // namespace

int main(int argc, char** argv)
{
    int filas = 100000;
    std::string fichero;
    // The upper bound of 1000000 rows stays below the 1048576 that an .xlsx sheet can hold.
    const int fin = bench::readCommandLine(argc, argv, kUso, {filas, 1, 1000000, "rows"}, {"--file", &fichero});
    if (fin >= 0) return fin;
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    if (fichero.empty()) {
        fichero = dir.filePath(QStringLiteral("libro.xlsx")).toStdString();
        if (!escribeLibro(fichero, filas)) {
            std::fprintf(stderr, "cannot write %s\n", fichero.c_str());
            return 1;
        }
    }
    try {
        const auto desde = std::chrono::steady_clock::now();
        const THojaCalculo h = LeeHojaCalculo(QString::fromStdString(fichero));
        const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - desde).count();
        // Multiplied as double, because the cells of a full sheet (1048576 x 16384) do not fit in
        // an int.
        const double celdas = double(h.filas) * h.columnas;
        std::printf("%s: %d rows x %d columns in %.3f s (%.0f cells/s)\n", fichero.c_str(), h.filas, h.columnas, s,
                    s > 0 ? celdas / s : 0.0);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
