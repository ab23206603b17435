// Feeds arbitrary bytes, as a customer's EDI order file on disk, to the reading the trips from
// EDI orders start with: the file read whole, then every IFCSUM message and its orders walked as
// the trip mapping walks them. A refusal must be an EdifactError.
// Run: scripts/fuzz.sh 300 pedidos_edi_fuzz
#include <QFile>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "portmessages/InterpretarFicheroEDIOriginal.h"
#include "portmessages/VelEDIFACT.h"
#include "portmessages/VelEDIFACT_IFCSUM.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static QTemporaryDir dir;
    const QString ruta = dir.filePath(QStringLiteral("pedido.edi"));
    {
        QFile f(ruta);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) std::abort();
        f.write(reinterpret_cast<const char*>(data), qint64(size));
    }
    TEDIFACT_Intercambio ic;
    TVelEDIFACT lector;
    lector.setEDIFACT(&ic);
    try {
        lector.ProcesaFichero(ruta);
    } catch (const EdifactError&) {
    }
    for (const auto& mensaje : ic.Mensajes) {
        const auto* m = dynamic_cast<const TEDIFACT_IFCSUM*>(mensaje.get());
        if (!m) continue;
        for (const TEDIFACT_IFCSUM_Orden& o : m->Ordenes) {
            (void)o.OrdenLote.size();
            (void)o.ReferenciaCliente.size();
            (void)o.Importe;
        }
    }
    (void)TextoIntercambioEDI(ic);
    try {
        (void)InterpretarFicheroEDIOriginal(ruta);
    } catch (const EdifactError&) {
    }
    return 0;
}
