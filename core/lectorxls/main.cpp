// velmora-lee-xls FILE: the first worksheet of an .xls workbook read with FreeXL in a process of
// its own, so that a hostile file can at worst end this process, never the program.
//
// Output on stdout, one line per cell with a value: ROW TAB COLUMN TAB KIND TAB VALUE, where KIND
// is i (integer), d (number), t (text), D (date yyyy-mm-dd), T (date and time), h (time), and
// the value's backslashes, tabs and line ends are written \\ \t \n \r.
// Exit status: 0 read, 2 not readable, 3 beyond the bounds given as arguments.
#include <freexl.h>

#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

void escribe(const char* s)
{
    for (; *s; ++s) {
        switch (*s) {
        case '\\': std::fputs("\\\\", stdout); break;
        case '\t': std::fputs("\\t", stdout); break;
        case '\n': std::fputs("\\n", stdout); break;
        case '\r': std::fputs("\\r", stdout); break;
        default: std::fputc(*s, stdout);
        }
    }
}

void limita(int recurso, rlim_t valor)
{
    rlimit r{valor, valor};
    setrlimit(recurso, &r);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fputs("uso: velmora-lee-xls FICHERO MAX_FILAS MAX_COLUMNAS\n", stderr);
        return 2;
    }
    // A workbook that asks for more than this is not one an import reads.
    limita(RLIMIT_AS, rlim_t(480) * 1024 * 1024);
    limita(RLIMIT_CPU, 60);
    limita(RLIMIT_CORE, 0);
    const unsigned long maxFilas = std::strtoul(argv[2], nullptr, 10);
    const unsigned long maxColumnas = std::strtoul(argv[3], nullptr, 10);
    const void* h = nullptr;
    if (freexl_open(argv[1], &h) != FREEXL_OK) return 2;
    unsigned int filas = 0;
    unsigned short columnas = 0;
    if (freexl_select_active_worksheet(h, 0) != FREEXL_OK || freexl_worksheet_dimensions(h, &filas, &columnas) != FREEXL_OK) {
        freexl_close(h);
        return 2;
    }
    if (filas > maxFilas || columnas > maxColumnas) {
        freexl_close(h);
        return 3;
    }
    for (unsigned int r = 0; r < filas; ++r) {
        for (unsigned short c = 0; c < columnas; ++c) {
            FreeXL_CellValue v;
            if (freexl_get_cell_value(h, r, c, &v) != FREEXL_OK) continue;
            switch (v.type) {
            case FREEXL_CELL_INT: std::printf("%u\t%u\ti\t%d\n", r, c, v.value.int_value); break;
            case FREEXL_CELL_DOUBLE: std::printf("%u\t%u\td\t%.17g\n", r, c, v.value.double_value); break;
            case FREEXL_CELL_TEXT:
            case FREEXL_CELL_SST_TEXT:
            case FREEXL_CELL_DATE:
            case FREEXL_CELL_DATETIME:
            case FREEXL_CELL_TIME: {
                if (!v.value.text_value) break;
                const char tipo = v.type == FREEXL_CELL_DATE ? 'D' : v.type == FREEXL_CELL_DATETIME ? 'T' : v.type == FREEXL_CELL_TIME ? 'h' : 't';
                std::printf("%u\t%u\t%c\t", r, c, tipo);
                escribe(v.value.text_value);
                std::fputc('\n', stdout);
                break;
            }
            default: break;
            }
        }
    }
    freexl_close(h);
    return std::fflush(stdout) == 0 ? 0 : 2;
}
