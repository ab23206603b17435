// Out-of-line destructors anchor the message classes' virtual tables here.
#include "portmessages/VelEDIFACT_Intercambio.h"
#include "portmessages/VelEDIFACT_IFCSUM.h"
#include "portmessages/VelEDIFACT_IFTSTA.h"
#include "portmessages/VelEDIFACT_INVOIC.h"

TEDIFACT_Mensaje::~TEDIFACT_Mensaje() = default;
TEDIFACT_Intercambio::~TEDIFACT_Intercambio() = default;
TEDIFACT_IFCSUM::~TEDIFACT_IFCSUM() = default;
TEDIFACT_IFTSTA::~TEDIFACT_IFTSTA() = default;
TEDIFACT_INVOIC::~TEDIFACT_INVOIC() = default;

const TEDIFACT_IFCSUM_DatosEmpresa& TEDIFACT_IFCSUM_Empresa::vacia()
{
    // Callers get references into this block, so it has to outlive the call: a static local is
    // built once, on first use, and stays until the program ends.
    static const TEDIFACT_IFCSUM_DatosEmpresa ninguna;
    return ninguna;
}
