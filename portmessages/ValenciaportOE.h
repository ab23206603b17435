#pragma once
// The release order (root ReleaseOrder): where and how a truck may pick up a container.
// Its tree is the acceptance order's but for the parts named here.
#include <memory>

#include "portmessages/ValenciaportBloques.h"
#include "portmessages/ValenciaportMensaje.h"

#define TVALENCIAPORTOE_PROPIEDADES(X)                                                                      \
    VP_ORDEN_PROPIEDADES(X, Release, AcceptanceOrder, ReleaseCompany, "RELEASE_COMPANY", VP_SIN_BLOQUE)

class TValenciaportOE : public TValenciaportMensajeDe<TValenciaportOE> {
public:
    TValenciaportOE();
    ~TValenciaportOE() override;

    static const TablaPropiedades& Tabla();

    TVALENCIAPORTOE_PROPIEDADES(VP_DECLARA)
};
