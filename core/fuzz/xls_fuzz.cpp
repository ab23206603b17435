// Feeds arbitrary bytes, as an .xls file, to what the .xls helper process runs (FreeXL and the
// writing of its cells). A finding here is contained by the helper process in the program.
// Run: scripts/fuzz.sh 300 xls_fuzz
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "core/lectorxls/LeeXls.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::string ruta = [] {
        char plantilla[] = "/tmp/xls_fuzz.XXXXXX";
        const int fd = mkstemp(plantilla);
        if (fd < 0) std::abort();
        close(fd);
        return std::string(plantilla);
    }();
    static std::FILE* nada = std::fopen("/dev/null", "w");
    std::FILE* f = std::fopen(ruta.c_str(), "wb");
    if (!f) std::abort();
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    LeeXls(ruta.c_str(), 100000, 1024, nada);
    return 0;
}
