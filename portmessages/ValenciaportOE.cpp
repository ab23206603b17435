#include "portmessages/ValenciaportOE.h"

#include "portmessages/ValenciaportLectura.h"

TValenciaportOE::TValenciaportOE() = default;
TValenciaportOE::~TValenciaportOE() = default;

std::unique_ptr<TValenciaportOE> TValenciaportOE::CreateXML(const QString& xml, Lectura modo)
{
    auto m = std::make_unique<TValenciaportOE>();
    m->ProcesaXML(xml, modo);
    return m;
}

std::unique_ptr<TValenciaportOE> TValenciaportOE::CreateBasicoXML(const QString& xml, Lectura modo)
{
    auto m = std::make_unique<TValenciaportOE>();
    m->CargaXML(xml);
    m->CompruebaRaiz("ReleaseOrder");
    ValenciaportLectura::LeeOrdenBasica(*m, m->Raiz(), true, modo);
    return m;
}

void TValenciaportOE::ProcesaXML(const QString& xml, Lectura modo)
{
    Limpia();
    CargaXML(xml);
    CompruebaRaiz("ReleaseOrder");
    LeeCabecera(modo);
    ValenciaportLectura::LeeOrden(*this, Raiz(), true, modo);
}

const TablaPropiedades& TValenciaportOE::Propiedades() const
{
#define X(T, N, R) VP_ENTRADA(TValenciaportOE, T, N, R)
    static const TablaPropiedades tabla({TVALENCIAPORTMENSAJE_PROPIEDADES(X) TVALENCIAPORTOE_PROPIEDADES(X)});
#undef X
    return tabla;
}
