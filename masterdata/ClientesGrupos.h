#pragma once
// Customer groups of the current company: a catalogue numbered highest + 1 without renumbering.
#include <QVariant>

#include "core/DModCatalogo.h"

namespace masterdata {

DescripcionCatalogo DescripcionClientesGrupos();

// Asks (Yes preselected), deletes the group and commits. A refusal of the database is shown
// as "Ha ocurrido un error eliminando el grupo:" with its message. True when deleted.
bool EliminaClienteGrupo(TDModCatalogo& modulo, const QVariant& codigo);

} // namespace masterdata
