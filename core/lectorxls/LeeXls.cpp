/*
 * Opens a workbook with FreeXL, checks the first sheet's size against the caller's bounds and
 * prints its filled cells row by row. Every exit after a successful open closes the handle.
 */
#include "core/lectorxls/LeeXls.h"

#include <freexl.h>

namespace {

// Escaping keeps one cell on one line of four tab-separated parts; a line end inside a text would
// otherwise start a false row.
void escribe(const char* s, std::FILE* out)
{
    for (; *s; ++s) {
        switch (*s) {
        case '\\': std::fputs("\\\\", out); break;
        case '\t': std::fputs("\\t", out); break;
        case '\n': std::fputs("\\n", out); break;
        case '\r': std::fputs("\\r", out); break;
        default: std::fputc(*s, out);
        }
    }
}

} // namespace

int LeeXls(const char* ruta, unsigned long maxFilas, unsigned long maxColumnas, std::FILE* out)
{
    const void* h = nullptr;
    if (freexl_open(ruta, &h) != FREEXL_OK) {
        // A failed open can still have left a handle to release.
        if (h) freexl_close(h);
        return 2;
    }
    unsigned int filas = 0;
    unsigned short columnas = 0;
    if (freexl_select_active_worksheet(h, 0) != FREEXL_OK || freexl_worksheet_dimensions(h, &filas, &columnas) != FREEXL_OK) {
        freexl_close(h);
        return 2;
    }
    // Checked before the first cell is printed, so a sheet out of bounds writes nothing: 100001
    // rows with a bound of 100000 return 3.
    if (filas > maxFilas || columnas > maxColumnas) {
        freexl_close(h);
        return 3;
    }
    for (unsigned int r = 0; r < filas; ++r) {
        for (unsigned short c = 0; c < columnas; ++c) {
            FreeXL_CellValue v;
            // A cell that cannot be read is left out and the rest go on.
            if (freexl_get_cell_value(h, r, c, &v) != FREEXL_OK) continue;
            switch (v.type) {
            case FREEXL_CELL_INT: std::fprintf(out, "%u\t%u\ti\t%d\n", r, c, v.value.int_value); break;
            // Seventeen significant digits are enough to get the same double back.
            case FREEXL_CELL_DOUBLE: std::fprintf(out, "%u\t%u\td\t%.17g\n", r, c, v.value.double_value); break;
            case FREEXL_CELL_TEXT:
            case FREEXL_CELL_SST_TEXT:
            case FREEXL_CELL_DATE:
            case FREEXL_CELL_DATETIME:
            case FREEXL_CELL_TIME: {
                if (!v.value.text_value) break;
                const char tipo = v.type == FREEXL_CELL_DATE ? 'D' : v.type == FREEXL_CELL_DATETIME ? 'T' : v.type == FREEXL_CELL_TIME ? 'h' : 't';
                std::fprintf(out, "%u\t%u\t%c\t", r, c, tipo);
                escribe(v.value.text_value, out);
                std::fputc('\n', out);
                break;
            }
            default: break;
            }
        }
    }
    freexl_close(h);
    // Output is buffered, so a failed write may only show at the flush; it is reported as 2.
    return std::fflush(out) == 0 ? 0 : 2;
}
