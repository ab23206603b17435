// Feeds arbitrary bytes to the report template reader. A refusal must be a std::exception.
// Run: scripts/fuzz.sh 300 plantilla_fuzz
#include <QByteArray>

#include <cstddef>
#include <cstdint>
#include <exception>

#include "output/ReportTemplate.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    try {
        (void)report::ReportTemplate::parse(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    } catch (const std::exception&) {
        // Refused templates are fine; crashes, leaks and undefined behaviour are findings.
    }
    return 0;
}
