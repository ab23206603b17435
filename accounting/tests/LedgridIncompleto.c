/* A library that carries the accounting exports only under names the binding does not look
 * for (with a prefix), and none of them under its own name. */
#include <stdint.h>

#define STUB(nombre) \
    __attribute__((visibility("default"))) int32_t nombre(void) { return 0; }

STUB(LedgridVersion)
STUB(LedgridExisteEmpresa)
STUB(LedgridNivelDesglose)
STUB(LedgridXMLSubcuentas)
STUB(LedgridFacturaCliente)
STUB(LedgridRemesa)
