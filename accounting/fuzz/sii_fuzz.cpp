// Feeds arbitrary bytes, as the tax agency's answer to an SII submission, to its reading. A
// refusal must be an EVelmora.
// Run: scripts/fuzz.sh 300 sii_fuzz
#include <QByteArray>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "accounting/sii/AEATSII.h"
#include "base/Excepciones.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    try {
        const sii::TResultadoSII r = sii::TdmAEATSII::LeeRespuesta(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
        if (r.estado < -1 || r.estado > 2) std::abort();
    } catch (const EVelmora&) {
    }
    return 0;
}
