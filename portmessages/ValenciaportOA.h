#pragma once
// The acceptance order (root AcceptanceOrder): where and how a truck may deliver a container.
// Its tree is the release order's but for the parts named here; it also reads the loading
// vessel.
#include <memory>

#include "portmessages/ValenciaportBloques.h"
#include "portmessages/ValenciaportMensaje.h"

#define TVALENCIAPORTOA_PROPIEDADES(X)                                                                      \
    VP_ORDEN_PROPIEDADES(X, Acceptance, ReleaseOrder, AcceptanceCompany, "ACCEPTANCE_COMPANY", VP_BUQUE_CARGA_ORDEN)

class TValenciaportOA : public TValenciaportMensajeDe<TValenciaportOA> {
public:
    TValenciaportOA();
    ~TValenciaportOA() override;

    static const TablaPropiedades& Tabla();

    TVALENCIAPORTOA_PROPIEDADES(VP_DECLARA)
};
