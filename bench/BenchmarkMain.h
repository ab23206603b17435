#pragma once
// main() of the tools built on Google Benchmark: the tool's usage text for
// --help / -h (followed by the library's own options), and arguments that are
// neither the tool's nor the library's refused with it.
#include <benchmark/benchmark.h>

#include <string>

#include "bench/BenchArgs.h"

namespace bench {

inline const char*& usageText()
{
    static const char* text = "";
    return text;
}

inline void printUsageAndLibraryHelp()
{
    std::fputs(usageText(), stdout);
    std::fputs("\nGoogle Benchmark options (--benchmark_filter=REGEX and the like):\n", stdout);
    benchmark::PrintDefaultHelp();
}

// Runs the registered benchmarks; the tool has taken its own options out of argv.
inline int runBenchmarks(int argc, char** argv, const char* text)
{
    usageText() = text;
    if (wantsHelp(argc, argv)) {
        printUsageAndLibraryHelp();
        return 0;
    }
    benchmark::Initialize(&argc, argv, printUsageAndLibraryHelp);
    if (argc > 1)
        return usage(text, std::string("unexpected argument: ") + argv[1]);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

} // namespace bench
