// Feeds arbitrary values, as the outside office program's database hands them over, to what the
// invoice import makes of them: the line tax rate of a stored fraction (any double, NaN and
// infinities too), the operation description of the lines' texts and the country code.
// Run: scripts/fuzz.sh 300 ormel_fuzz
#include <QString>
#include <QStringList>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <stdexcept>

#include "sales/ImportacionFacturas.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size >= sizeof(double)) {
        double fraccion;
        std::memcpy(&fraccion, data, sizeof fraccion);
        // A rate no amount can hold (NaN, 1e300) is refused with the amounts' overflow error, which
        // the import shows and after which it writes nothing.
        try {
            (void)sales::TipoIvaLinea(fraccion);
        } catch (const std::overflow_error&) {
        }
    }
    const QString texto = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    const QStringList textos = texto.split(QLatin1Char('\n'));
    (void)sales::DescripcionOperacion(textos);
    for (const QString& t : textos) (void)sales::PaisDosLetras(t);
    return 0;
}
