// Feeds arbitrary bytes, as the answer of a Valencia web-service call, to the reading of its
// result (text and DataSet answers, every operation the client calls) and of a downloaded text.
// A refusal must be an ErrorValencia.
// Run: scripts/fuzz.sh 300 soap_valencia_fuzz
#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <exception>

#include "vlclink/ciclo/ClienteValencia.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray respuesta(reinterpret_cast<const char*>(data), qsizetype(size));
    using vlclink::ClienteValencia;
    for (const char* operacion : {"Login", "ListMessages", "CloseSession", "Download", "Upload"}) {
        for (bool texto : {true, false}) {
            try {
                (void)ClienteValencia::LeeResultado(respuesta, QString::fromLatin1(operacion), texto);
            } catch (const vlclink::ErrorValencia&) {
                // Refused answers are fine; crashes, leaks and undefined behaviour are findings.
            }
        }
    }
    (void)ClienteValencia::TextoDescargado(respuesta);
    (void)ClienteValencia::Enmascara(QString::fromUtf8(respuesta));
    return 0;
}
