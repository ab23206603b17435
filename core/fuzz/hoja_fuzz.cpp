// Feeds arbitrary bytes, as a workbook file, to the spreadsheet reader of the import: .xlsx and
// .ods in this process, .xls through the helper process (a crash there must come back as a
// Spanish error). Every refusal must be an EVelmora; nothing may grow past the reader's bounds.
// Run: scripts/fuzz.sh 300 hoja_fuzz
#include <QByteArray>
#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "base/Excepciones.h"
#include "core/HojaCalculo.h"

namespace {

QCoreApplication* aplicacion()
{
    static int argc = 1;
    static char nombre[] = "hoja_fuzz";
    static char* argv[] = {nombre, nullptr};
    static QCoreApplication app(argc, argv);
    return &app;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    aplicacion();
    static QTemporaryDir dir;
    const QString ruta = dir.filePath(QStringLiteral("libro"));
    {
        QFile f(ruta);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) std::abort();
        f.write(reinterpret_cast<const char*>(data), qint64(size));
    }
    try {
        const THojaCalculo h = LeeHojaCalculo(ruta);
        // The grid is what it says it is.
        if (h.filas != h.celdas.size() || h.filas > kHojaMaxFilas || h.columnas > kHojaMaxColumnas) std::abort();
        for (const QStringList& fila : h.celdas)
            if (fila.size() != h.columnas) std::abort();
    } catch (const EVelmora&) {
    }
    return 0;
}
