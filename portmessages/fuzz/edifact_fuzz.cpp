// Feeds arbitrary bytes to the EDIFACT reader and renders whatever it read; the same bytes read
// from a device in small chunks (size from the first byte) must read exactly the same.
// Run: edifact_fuzz -dict=portmessages/fuzz/edifact.dict corpus/ portmessages/tests/data/edifact/
#include "portmessages/InterpretarFicheroEDIOriginal.h"
#include "portmessages/VelEDIFACT.h"

#include <QBuffer>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

struct Lectura {
    QString error, texto;
    QChar terminador;
};

template <class Lee>
Lectura lee(Lee leer)
{
    Lectura r;
    TEDIFACT_Intercambio intercambio;
    TVelEDIFACT lector;
    lector.setEDIFACT(&intercambio);
    try {
        leer(lector);
    } catch (const EdifactError& e) {
        r.error = e.mensaje();
    }
    r.texto = TextoIntercambioEDI(intercambio);
    r.terminador = lector.SeparadorSegmento();
    (void)lector.MensajeTexto();
    return r;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray datos(reinterpret_cast<const char*>(data), qsizetype(size));
    const Lectura deBytes = lee([&](TVelEDIFACT& l) {
        l.setMensajeDatos(datos);
        l.ProcesaMensaje();
    });
    QByteArray copia = datos;
    QBuffer dispositivo(&copia);
    dispositivo.open(QIODevice::ReadOnly);
    const qsizetype trozo = size ? 1 + data[0] % 32 : 1;
    const Lectura deDispositivo = lee([&](TVelEDIFACT& l) { l.ProcesaDispositivo(dispositivo, trozo); });
    if (deBytes.error != deDispositivo.error || deBytes.texto != deDispositivo.texto
        || deBytes.terminador != deDispositivo.terminador)
        std::abort();
    return 0;
}
