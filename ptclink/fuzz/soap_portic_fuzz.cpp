// Feeds arbitrary bytes, as the answer of a Portic web-service call, to what the client reads of
// it: the returned string of each operation, the pending-message list and a downloaded message's
// Base64 text. A refusal must be a std::exception (ErrorPortic).
// Run: scripts/fuzz.sh 300 soap_portic_fuzz
#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <exception>

#include "ptclink/ciclo/ClientePortic.h"

namespace {
template <class F>
void guarded(F f)
{
    try {
        f();
    } catch (const std::exception&) {
        // Refused answers are fine; crashes, leaks and undefined behaviour are findings.
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace ptclink;
    const QByteArray respuesta(reinterpret_cast<const char*>(data), qsizetype(size));
    for (const char* operacion : {"authenticate", "getPendingMessages", "getMessage"}) {
        guarded([&] {
            const RespuestaPortic r{ClientePortic::leeRespuesta(respuesta, QString::fromLatin1(operacion))};
            (void)r.correcta();
            guarded([&] { (void)LeeListaPendientes(r.carga()); });
            guarded([&] { (void)DecodificaBase64(r.carga()); });
        });
    }
    const QString texto = QString::fromUtf8(respuesta);
    guarded([&] { (void)LeeListaPendientes(texto); });
    guarded([&] { (void)DecodificaBase64(texto); });
    return 0;
}
