#pragma once
// The release order (root ReleaseOrder): where and how a truck may pick up a container.
#include <memory>

#include "portmessages/ValenciaportBloques.h"
#include "portmessages/ValenciaportMensaje.h"

#define TVALENCIAPORTOE_PROPIEDADES(X)                                                                      \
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
    X(Texto, AcceptanceOrderDocumentNumber, "DocumentDetails/References/AcceptanceOrderDocumentNumber")    \
    X(Texto, AcceptanceOrderContainerProviderReference,                                                     \
      "DocumentDetails/References/AcceptanceOrderContainerProviderReference")                              \
    VP_BLOQUE_PARTE(X, ContainerProvider, VP_PARTE("CONTAINER_PROVIDER"))                                   \
    VP_BLOQUE_PARTE(X, TransportOperator, VP_PARTE("TRANSPORT_OPERATOR"))                                   \
    X(Texto, TransportOperator_AuthorizationNumber, VP_PARTE("TRANSPORT_OPERATOR") "/AuthorizationNumber") \
    VP_BLOQUE_PARTE(X, TransportAgent, VP_PARTE("TRANSPORT_AGENT"))                                         \
    VP_BLOQUE_PARTE(X, LogisticsOperator, VP_PARTE("LOGISTICS_OPERATOR"))                                   \
    VP_BLOQUE_PARTE(X, ReleaseCompany, VP_PARTE("RELEASE_COMPANY"))                                         \
    VP_BLOQUE_BUQUE(X, UnloadingVessel, "DocumentDetails/UnloadingVesselDetails", "CallSign")               \
    VP_BLOQUE_PUERTOS(X)                                                                                    \
    X(Texto, Remarks_FromContractingCompany, "")                                                           \
    X(Texto, Remarks_FromContainerProvider, "DocumentDetails/Remarks[Type=FROM_CONTAINER_PROVIDER]/Remark") \
    X(Texto, Remarks_ToTransportOperator, "DocumentDetails/Remarks[Type=TO_TRANSPORT_OPERATOR]/Remark")    \
    X(Texto, Remarks_ToTransportAgent, "DocumentDetails/Remarks[Type=FROM_TRANSPORT_OPERATOR]/Remark")     \
    X(Texto, Remarks_System, "DocumentDetails/Remarks[Type=SYSTEM]/Remark")                                \
    VP_BLOQUE_MERCANCIA(X)                                                                                  \
    VP_BLOQUE_CONTENEDOR_ID(X)                                                                              \
    X(Texto, Container1_ReleaseFullOrEmpty, VP_CONTENEDOR "/FullOrEmptyState/Release")                     \
    X(Texto, Container1_FullDetails, VP_CONTENEDOR "/FullOrEmptyState/FullContainerDetails")               \
    VP_BLOQUE_CONTENEDOR_PESOS(X)                                                                           \
    VP_BLOQUE_REEFER(X)                                                                                     \
    VP_BLOQUE_TERMINAL(X, Release, "Containers/ReleaseDetails", "", "", "TO_RELEASE_COMPANY")

class TValenciaportOE : public TValenciaportMensaje {
public:
    TValenciaportOE();
    ~TValenciaportOE() override;

    static std::unique_ptr<TValenciaportOE> CreateXML(const QString& xml, Lectura modo = Lectura::Tolerante);
    static std::unique_ptr<TValenciaportOE> CreateBasicoXML(const QString& xml, Lectura modo);

    void ProcesaXML(const QString& xml, Lectura modo = Lectura::Tolerante) override;
    const TablaPropiedades& Propiedades() const override;

    TVALENCIAPORTOE_PROPIEDADES(VP_DECLARA)
};
