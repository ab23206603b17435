// Reads an EDIFACT interchange file into the interchange objects, from the file and from its
// bytes in memory, and prints megabytes per second, the peak memory of the process and, for comparison, the time of a plain scan of the
// same bytes for segment terminators. Also writes the test interchange (--generate).
#include "edifact_datos.h"

#include "portmessages/VelEDIFACT.h"
#include "portmessages/VelEDIFACT_IFCSUM.h"

#include <QByteArray>
#include <QFile>

#include <malloc.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;

double segundos(Clock::time_point desde) { return std::chrono::duration<double>(Clock::now() - desde).count(); }

void uso(FILE* f)
{
    std::fputs("Usage: velmora-edifact-bench FILE [ROUNDS]\n"
               "       velmora-edifact-bench --generate FILE [MESSAGES [CONSIGNMENTS]]\n"
               "\n"
               "FILE              an EDIFACT interchange of IFCSUM orders; it is read into the\n"
               "                  interchange objects once from the file itself and once from its\n"
               "                  bytes in memory (the peak memory of the process during each), then\n"
               "                  ROUNDS times more (default 5), each round timing back to back a\n"
               "                  plain scan of the bytes for segment terminators (the floor no\n"
               "                  reader can beat), the file read and the bytes read; the best times\n"
               "                  are printed in MB/s and as times the scan.\n"
               "--generate FILE   writes the test interchange: MESSAGES IFCSUM messages (default\n"
               "                  20000) of CONSIGNMENTS consignments each (default 5), about 45 MB.\n"
               "--help            this text.\n",
               f);
}

// Resident memory of the process in kilobytes, from /proc/self/status ("VmRSS", "VmHWM").
long memoriaKB(const char* campo)
{
    FILE* f = std::fopen("/proc/self/status", "r");
    if (!f) return -1;
    char linea[256];
    long kb = -1;
    const size_t n = std::strlen(campo);
    while (std::fgets(linea, sizeof linea, f))
        if (std::strncmp(linea, campo, n) == 0 && linea[n] == ':') {
            kb = std::atol(linea + n + 1);
            break;
        }
    std::fclose(f);
    return kb;
}

long picoKB()
{
    const long hwm = memoriaKB("VmHWM");
    if (hwm >= 0) return hwm;
    rusage r{};
    getrusage(RUSAGE_SELF, &r);
    return r.ru_maxrss;
}

// Starts a new peak at the current resident size, where the kernel allows it.
bool reiniciaPico()
{
    FILE* f = std::fopen("/proc/self/clear_refs", "w");
    if (!f) return false;
    const bool ok = std::fputs("5", f) >= 0;
    return std::fclose(f) == 0 && ok;
}

int genera(const char* fichero, long mensajes, long envios)
{
    if (mensajes < 1 || envios < 0 || envios > 1000) {
        uso(stderr);
        return 2;
    }
    const std::string t = edifactbench::intercambioIFCSUM(uint32_t(mensajes), int(envios));
    std::ofstream f(fichero, std::ios::binary | std::ios::trunc);
    f.write(t.data(), std::streamsize(t.size()));
    f.close();
    if (!f) {
        std::fprintf(stderr, "cannot write %s\n", fichero);
        return 1;
    }
    std::printf("%s: %ld IFCSUM messages of %ld consignments, %.1f MB\n", fichero, mensajes, envios, t.size() / 1e6);
    return 0;
}

// The segment terminator of the interchange: the ninth character of a leading UNA, else "'".
char terminador(const QByteArray& d)
{
    qsizetype i = d.startsWith("\xEF\xBB\xBF") ? 3 : 0;
    if (d.size() >= i + 9 && d.mid(i, 3) == "UNA") return d[i + 8];
    return '\'';
}

size_t cuentaTerminadores(const QByteArray& d, char t)
{
    size_t n = 0;
    const char* p = d.constData();
    const char* fin = p + d.size();
    while ((p = static_cast<const char*>(std::memchr(p, t, size_t(fin - p))))) {
        ++n;
        ++p;
    }
    return n;
}

struct Medida {
    double mejor = 1e30; // best time of the rounds, seconds
    double primera = 0;  // time of the first read, on memory the process had not touched
    long picoKB = 0;     // VmHWM during the first read
    long antesKB = 0;    // VmRSS before the first read
    size_t mensajes = 0, envios = 0;
};

// One read with `lee(lector)`, timed; the interchange read goes when it returns.
template <class Lee>
double unaLectura(Lee lee, Medida* primera = nullptr)
{
    TEDIFACT_Intercambio ic;
    TVelEDIFACT lector;
    lector.setEDIFACT(&ic);
    const auto t = Clock::now();
    lee(lector);
    const double s = segundos(t);
    if (primera) {
        primera->primera = s;
        primera->picoKB = picoKB();
        for (const auto& msg : ic.Mensajes)
            if (auto* m = dynamic_cast<const TEDIFACT_IFCSUM*>(msg.get())) primera->envios += m->Ordenes.size();
        primera->mensajes = ic.Mensajes.size();
    }
    return s;
}

// The first read of a kind: its time and the peak memory of the process during it.
template <class Lee>
Medida primeraLectura(bool& picoPropio, Lee lee)
{
    Medida m;
    // Memory freed by earlier reads goes back first, so the peak is this read's.
    malloc_trim(0);
    m.antesKB = memoriaKB("VmRSS");
    picoPropio = reiniciaPico();
    unaLectura(lee, &m);
    m.mejor = m.primera;
    return m;
}

int mide(const char* fichero, int rondas)
{
    const QString ruta = QString::fromLocal8Bit(fichero);
    bool picoPropio = false;
    Medida deFichero, deBytes;
    QByteArray datos;
    double escaneo = 1e30;
    size_t segmentos = 0;
    try {
        const auto leeFichero = [&](TVelEDIFACT& l) { l.ProcesaFichero(ruta); };
        const auto leeBytes = [&](TVelEDIFACT& l) {
            l.setMensajeDatos(datos);
            l.ProcesaMensaje();
        };
        // From the file first, while the process holds nothing of it: the peak is the reader's.
        deFichero = primeraLectura(picoPropio, leeFichero);

        QFile f(ruta);
        if (!f.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "cannot read %s\n", fichero);
            return 1;
        }
        // Exactly the file's size: a larger buffer placed over pages the earlier reads left
        // resident would count in the peak beyond the file's bytes.
        malloc_trim(0);
        datos.resize(f.size());
        if (f.read(datos.data(), datos.size()) != datos.size()) {
            std::fprintf(stderr, "cannot read %s\n", fichero);
            return 1;
        }
        f.close();
        // From bytes in memory: the file's bytes count in the peak.
        deBytes = primeraLectura(picoPropio, leeBytes);

        // The timed rounds: each times the scan, the file read and the bytes read back to back,
        // so that all three meet the same load of the machine and the ratios compare like with
        // like even when the load changes from second to second.
        const char t = terminador(datos);
        for (int r = 0; r < rondas; ++r) {
            const auto t0 = Clock::now();
            segmentos = cuentaTerminadores(datos, t);
            escaneo = std::min(escaneo, segundos(t0));
            deFichero.mejor = std::min(deFichero.mejor, unaLectura(leeFichero));
            deBytes.mejor = std::min(deBytes.mejor, unaLectura(leeBytes));
        }
    } catch (const EdifactError& e) {
        std::fprintf(stderr, "%s: %s\n", fichero, e.what());
        return 1;
    }
    const double mb = datos.size() / 1e6;
    const double tamano = double(datos.size());

    std::printf("%s: %.1f MB, %zu segments, %zu messages, %zu consignments\n", fichero, mb, segmentos,
                deFichero.mensajes, deFichero.envios);
    std::printf("  read from the file      %8.3f s  %8.1f MB/s  (best of %d, first %.3f s; chunks of %lld bytes)\n",
                deFichero.mejor, mb / deFichero.mejor, rondas, deFichero.primera,
                static_cast<long long>(TVelEDIFACT::TamanoTrozo));
    std::printf("  read from bytes         %8.3f s  %8.1f MB/s  (best of %d, first %.3f s)\n", deBytes.mejor,
                mb / deBytes.mejor, rondas, deBytes.primera);
    std::printf("  scan for terminators    %8.3f s  %8.1f MB/s  (best of %d, each round beside both reads)\n",
                escaneo, mb / escaneo, rondas);
    std::printf("  reading the file takes  %8.1f times the scan\n", deFichero.mejor / escaneo);
    std::printf("  reading bytes takes     %8.1f times the scan\n", deBytes.mejor / escaneo);
    const char* como = picoPropio ? "VmHWM during the first read" : "peak of the whole run";
    std::printf("  peak memory, file       %8.1f MB  %.2f times the file (%s; %.1f MB before the read)\n",
                deFichero.picoKB * 1024.0 / 1e6, deFichero.picoKB * 1024.0 / tamano, como,
                deFichero.antesKB * 1024.0 / 1e6);
    std::printf("  peak memory, bytes      %8.1f MB  %.2f times the file (%s; %.1f MB before the read,"
                " the file included)\n",
                deBytes.picoKB * 1024.0 / 1e6, deBytes.picoKB * 1024.0 / tamano, como, deBytes.antesKB * 1024.0 / 1e6);
    // What each read added to what the process held before it: the objects and the reader's own
    // memory, without the program, nor (for the bytes read) the caller's copy of the file.
    const auto encima = [&](const Medida& m) { return (m.picoKB - m.antesKB) * 1024.0; };
    std::printf("  over the read's start   %8.1f MB  %.2f times the file (file read), %.1f MB  %.2f times (bytes read)\n",
                encima(deFichero) / 1e6, encima(deFichero) / tamano, encima(deBytes) / 1e6, encima(deBytes) / tamano);
    if (deFichero.mensajes != deBytes.mensajes || deFichero.envios != deBytes.envios) {
        std::fprintf(stderr, "%s: the file and the bytes read differently\n", fichero);
        return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2 || std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0) {
        uso(argc < 2 ? stderr : stdout);
        return argc < 2 ? 2 : 0;
    }
    if (std::strcmp(argv[1], "--generate") == 0) {
        if (argc < 3 || argc > 5) {
            uso(stderr);
            return 2;
        }
        return genera(argv[2], argc > 3 ? std::atol(argv[3]) : 20000, argc > 4 ? std::atol(argv[4]) : 5);
    }
    if (argv[1][0] == '-' || argc > 3) {
        uso(stderr);
        return 2;
    }
    const int rondas = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    // Memory freed by one round stays in the process for the next, for both kinds of read
    // (left to itself the allocator keeps it after a file read and returns it after a bytes
    // read, which then pays the kernel's fresh pages every round). Each kind's first round
    // still starts on returned memory: its time and peak are those of a first read.
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    return mide(argv[1], rondas);
}
