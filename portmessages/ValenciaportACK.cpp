#include "portmessages/ValenciaportACK.h"

using namespace ValenciaportUtil;

TValenciaportACK::TValenciaportACK() = default;
TValenciaportACK::~TValenciaportACK() = default;

std::unique_ptr<TValenciaportACK> TValenciaportACK::CreateXML(const QString& xml, Lectura modo)
{
    auto m = std::make_unique<TValenciaportACK>();
    m->ProcesaXML(xml, modo);
    return m;
}

std::unique_ptr<TValenciaportACK> TValenciaportACK::CreateBasico(const QString& xml, Lectura modo)
{
    auto m = std::make_unique<TValenciaportACK>();
    m->CargaXML(xml);
    m->CompruebaRaiz("Acknowledgment");
    m->LeeCabecera(modo);
    m->FHeader_Function = TextoNodo(NodoHijo(m->Raiz(), "MessageHeader", Lectura::Estricta), "Function", modo);
    if (const XmlElement refs = NodoHijo(m->Raiz(), "ReferencesToMessage", modo))
        m->FPCSDocumentNumber = TextoNodo(refs, "PCSDocumentNumber", modo);
    return m;
}

void TValenciaportACK::ProcesaXML(const QString& xml, Lectura modo)
{
    Limpia();
    CargaXML(xml);
    CompruebaRaiz("Acknowledgment");
    LeeCabecera(modo);
    FHeader_Function = TextoNodo(NodoHijo(Raiz(), "MessageHeader", Lectura::Estricta), "Function", modo);

    // Without the references there is nothing to acknowledge: required.
    const XmlElement refs = NodoHijo(Raiz(), "ReferencesToMessage", Lectura::Estricta);
    FMessageNumber = TextoNodo(refs, "MessageNumber", modo);
    FMessageType = TextoNodo(refs, "MessageType", modo);
    FPCSDocumentNumber = TextoNodo(refs, "PCSDocumentNumber", modo);
    FSenderDocumentReference = TextoNodo(refs, "SenderDocumentReference", modo);
    FClosingTimeValidDate = XMLToDateTime(TextoNodo(refs, "ClosingTimeValidDate", modo));

    const XmlElement primero = refs.child("Containers");
    FContainer1_ItemNumber = primero.isNull() ? 1 : XMLToIntegerDef(TextoNodo(primero, "ItemNumber", modo), 1);
    const XmlElement c =
        BuscaNodoGrupo(refs, "Containers", "ItemNumber", QString::number(FContainer1_ItemNumber), Lectura::Tolerante);
    if (!c.isNull()) {
        if (const XmlElement r = c.child("ReleaseDetails")) {
            FContainer1_Release_PCSDocumentNumber = TextoNodo(r, "PCSDocumentNumber", modo);
            FContainer1_Release_ClosingTimeValidDate = XMLToDateTime(TextoNodo(r, "ClosingTimeValidDate", modo));
            FContainer1_Release_BarCode = TextoNodo(r, "BarCode", modo);
            FContainer1_Release_LocatorCode = TextoNodo(r, "LocatorCode", modo);
        }
        if (const XmlElement a = c.child("AcceptanceDetails")) {
            FContainer1_Acceptance_PCSDocumentNumber = TextoNodo(a, "PCSDocumentNumber", modo);
            FContainer1_Acceptance_ClosingTimeValidDate = XMLToDateTime(TextoNodo(a, "ClosingTimeValidDate", modo));
            FContainer1_Acceptance_BarCode = TextoNodo(a, "BarCode", modo);
            FContainer1_Acceptance_LocatorCode = TextoNodo(a, "LocatorCode", modo);
        }
    }
    FRemark = TextoGrupoNodos(Raiz(), "Remark", Lectura::Tolerante, QStringLiteral("\r\n"));
    FErrorDescription = TextoGrupoNodos(Raiz(), "ErrorDescription", Lectura::Tolerante, QStringLiteral("\r\n"));
}

const TablaPropiedades& TValenciaportACK::Propiedades() const
{
#define X(T, N, R) VP_ENTRADA(TValenciaportACK, T, N, R)
    static const TablaPropiedades tabla({TVALENCIAPORTMENSAJE_PROPIEDADES(X) TVALENCIAPORTACK_PROPIEDADES(X)});
#undef X
    return tabla;
}
