// velmora-lee-xls FILE: the first worksheet of an .xls workbook read with FreeXL in a process of
// its own, so that a hostile file can at worst end this process, never the program.
//
// Output on stdout, one line per cell with a value: ROW TAB COLUMN TAB KIND TAB VALUE, where KIND
// is i (integer), d (number), t (text), D (date yyyy-mm-dd), T (date and time), h (time), and
// the value's backslashes, tabs and line ends are written \\ \t \n \r.
// Exit status: 0 read, 2 not readable, 3 beyond the bounds given as arguments.
#include "core/lectorxls/LeeXls.h"

#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>

namespace {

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
    return LeeXls(argv[1], std::strtoul(argv[2], nullptr, 10), std::strtoul(argv[3], nullptr, 10), stdout);
}
