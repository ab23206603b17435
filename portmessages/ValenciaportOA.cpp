/*
 * Defines the property table that drives the parse of messages rooted at AcceptanceOrder.
 */
#include "portmessages/ValenciaportOA.h"

#define VP_CLASE TValenciaportOA
VP_DEFINE_TABLA("AcceptanceOrder", TVALENCIAPORTOA_PROPIEDADES, VP_ORDEN_BASICOS(Acceptance))
#undef VP_CLASE

TValenciaportOA::TValenciaportOA() = default;
TValenciaportOA::~TValenciaportOA() = default;
