#include "portmessages/ValenciaportOA.h"

#include "portmessages/ValenciaportLectura.h"

TValenciaportOA::TValenciaportOA() = default;
TValenciaportOA::~TValenciaportOA() = default;

std::unique_ptr<TValenciaportOA> TValenciaportOA::CreateXML(const QString& xml, Lectura modo)
{
    auto m = std::make_unique<TValenciaportOA>();
    m->ProcesaXML(xml, modo);
    return m;
}

std::unique_ptr<TValenciaportOA> TValenciaportOA::CreateBasicoXML(const QString& xml, Lectura modo)
{
    auto m = std::make_unique<TValenciaportOA>();
    m->CargaXML(xml);
    m->CompruebaRaiz("AcceptanceOrder");
    ValenciaportLectura::LeeOrdenBasica(*m, m->Raiz(), false, modo);
    return m;
}

void TValenciaportOA::ProcesaXML(const QString& xml, Lectura modo)
{
    Limpia();
    CargaXML(xml);
    CompruebaRaiz("AcceptanceOrder");
    LeeCabecera(modo);
    ValenciaportLectura::LeeOrden(*this, Raiz(), false, modo);
}

const TablaPropiedades& TValenciaportOA::Propiedades() const
{
#define X(T, N, R) VP_ENTRADA(TValenciaportOA, T, N, R)
    static const TablaPropiedades tabla({TVALENCIAPORTMENSAJE_PROPIEDADES(X) TVALENCIAPORTOA_PROPIEDADES(X)});
#undef X
    return tabla;
}
