/*
 * Defines the property table that drives the parse of ReleaseOrder messages.
 */
#include "portmessages/ValenciaportOE.h"

#define VP_CLASE TValenciaportOE
VP_DEFINE_TABLA("ReleaseOrder", TVALENCIAPORTOE_PROPIEDADES, VP_ORDEN_BASICOS(Release))
#undef VP_CLASE

TValenciaportOE::TValenciaportOE() = default;
TValenciaportOE::~TValenciaportOE() = default;
