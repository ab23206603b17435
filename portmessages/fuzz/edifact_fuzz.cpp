// Feeds arbitrary bytes to the EDIFACT reader and renders whatever it read.
// Run: edifact_fuzz -dict=portmessages/fuzz/edifact.dict corpus/ portmessages/tests/data/edifact/
#include "portmessages/InterpretarFicheroEDIOriginal.h"
#include "portmessages/VelEDIFACT.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    TEDIFACT_Intercambio intercambio;
    TVelEDIFACT lector;
    lector.setEDIFACT(&intercambio);
    lector.setMensajeDatos(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    try {
        lector.ProcesaMensaje();
    } catch (const EdifactError&) {
    }
    (void)TextoIntercambioEDI(intercambio);
    (void)lector.MensajeTexto();
    return 0;
}
