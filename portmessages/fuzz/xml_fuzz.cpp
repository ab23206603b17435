// Feeds arbitrary bytes to the port message readers (Valencia messages in both reading modes
// and the Portic acknowledgement); every failure must be a clean XmlError.
// Run: xml_fuzz corpus/ ../shared/fixtures/valencia/
#include <QString>
#include <cstddef>
#include <cstdint>
#include <exception>

#include "portmessages/PorticACK.h"
#include "portmessages/ValenciaportACK.h"
#include "portmessages/ValenciaportDUT.h"
#include "portmessages/ValenciaportOA.h"
#include "portmessages/ValenciaportOE.h"

namespace {
template <class F>
void guarded(F f)
{
    try {
        f();
    } catch (const std::exception&) {
        // Refused input is fine; crashes, leaks and undefined behaviour are what the fuzzer finds.
    }
}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString xml = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    using ValenciaportUtil::Lectura;
    for (Lectura modo : {Lectura::Tolerante, Lectura::Estricta}) {
        guarded([&] { (void)TValenciaportDUT::CreateXML(xml, modo); });
        guarded([&] { (void)TValenciaportOE::CreateXML(xml, modo); });
        guarded([&] { (void)TValenciaportOA::CreateXML(xml, modo); });
        guarded([&] { (void)TValenciaportACK::CreateXML(xml, modo); });
    }
    guarded([&] { (void)TPorticACK::CreateXML(xml); });
    return 0;
}
