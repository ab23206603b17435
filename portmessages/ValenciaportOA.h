#pragma once
// The acceptance order (root AcceptanceOrder): where and how a truck may deliver a container.
#include <memory>

#include "portmessages/ValenciaportBloques.h"
#include "portmessages/ValenciaportMensaje.h"

#define TVALENCIAPORTOA_PROPIEDADES(X)                                                                      \
    X(Texto, Header_Function, "MessageHeader/Function")                                                    \
    X(Texto, OperationType, "DocumentDetails/OperationType")                                               \
    X(Texto, TransportType, "DocumentDetails/TransportType")                                               \
    X(Booleano, IsRailTransport, "DocumentDetails/IsRailTransport")                                        \
    X(FechaHora, ClosingTimeValidDate, "DocumentDetails/ClosingTimeValidDate")                             \
    X(Texto, DUTDocumentNumber, "DocumentDetails/References/DUTDocumentNumber")                            \
    X(Texto, DUTContractingPartyReference, "DocumentDetails/References/DUTContractingPartyReference")      \
    X(Texto, BookingNumber, "DocumentDetails/References/BookingNumber")                                    \
    X(Texto, BLNumber, "DocumentDetails/References/FBLNumber")                                             \
    X(Texto, ForwarderFileNumber, "DocumentDetails/References/ForwarderFileNumber")                        \
    X(Texto, ReleaseOrderDocumentNumber, "DocumentDetails/References/ReleaseOrderDocumentNumber")          \
    X(Texto, ReleaseOrderContainerProviderReference,                                                        \
      "DocumentDetails/References/ReleaseOrderContainerProviderReference")                                 \
    VP_BLOQUE_PARTE(X, ContainerProvider, VP_PARTE("CONTAINER_PROVIDER"))                                   \
    VP_BLOQUE_PARTE(X, TransportOperator, VP_PARTE("TRANSPORT_OPERATOR"))                                   \
    X(Texto, TransportOperator_AuthorizationNumber, VP_PARTE("TRANSPORT_OPERATOR") "/AuthorizationNumber") \
    VP_BLOQUE_PARTE(X, TransportAgent, VP_PARTE("TRANSPORT_AGENT"))                                         \
    VP_BLOQUE_PARTE(X, LogisticsOperator, VP_PARTE("LOGISTICS_OPERATOR"))                                   \
    VP_BLOQUE_PARTE(X, AcceptanceCompany, VP_PARTE("ACCEPTANCE_COMPANY"))                                   \
    VP_BLOQUE_BUQUE(X, LoadingVessel, "DocumentDetails/LoadingVesselDetails", "CallSign")                   \
    VP_BLOQUE_BUQUE(X, UnloadingVessel, "DocumentDetails/UnloadingVesselDetails", "CallSign")               \
    VP_BLOQUE_PUERTOS(X)                                                                                    \
    X(Texto, Remarks_FromContractingCompany, "")                                                           \
    X(Texto, Remarks_FromContainerProvider, "DocumentDetails/Remarks[Type=FROM_CONTAINER_PROVIDER]/Remark") \
    X(Texto, Remarks_ToTransportOperator, "DocumentDetails/Remarks[Type=TO_TRANSPORT_OPERATOR]/Remark")    \
    X(Texto, Remarks_ToTransportAgent, "DocumentDetails/Remarks[Type=FROM_TRANSPORT_OPERATOR]/Remark")     \
    X(Texto, Remarks_System, "DocumentDetails/Remarks[Type=SYSTEM]/Remark")                                \
    VP_BLOQUE_MERCANCIA(X)                                                                                  \
    VP_BLOQUE_CONTENEDOR_ID(X)                                                                              \
    X(Texto, Container1_AcceptanceFullOrEmpty, VP_CONTENEDOR "/FullOrEmptyState/Acceptance")               \
    X(Texto, Container1_FullDetails, VP_CONTENEDOR "/FullOrEmptyState/FullContainerDetails")               \
    VP_BLOQUE_CONTENEDOR_PESOS(X)                                                                           \
    VP_BLOQUE_REEFER(X)                                                                                     \
    VP_BLOQUE_TERMINAL(X, Acceptance, "Containers/AcceptanceDetails", "", "", "TO_RELEASE_COMPANY")

class TValenciaportOA : public TValenciaportMensaje {
public:
    TValenciaportOA();
    ~TValenciaportOA() override;

    static std::unique_ptr<TValenciaportOA> CreateXML(const QString& xml, Lectura modo = Lectura::Tolerante);
    static std::unique_ptr<TValenciaportOA> CreateBasicoXML(const QString& xml, Lectura modo);

    void ProcesaXML(const QString& xml, Lectura modo = Lectura::Tolerante) override;
    const TablaPropiedades& Propiedades() const override;

    TVALENCIAPORTOA_PROPIEDADES(VP_DECLARA)
};
