#pragma once
// The unified inland transport document (root UnifiedInlandTransportDocument), read
// into flat properties for one container.
#include <memory>
#include <vector>

#include "portmessages/ValenciaportBloques.h"
#include "portmessages/ValenciaportLoadingUnloadingDetails.h"
#include "portmessages/ValenciaportMensaje.h"

#define VP_LU "Containers/ContainerDetails/LoadingUnloadingDetails"

#define TVALENCIAPORTDUT_PROPIEDADES(X)                                                                     \
    X(Texto, Header_Type, "MessageHeader/Type")                                                            \
    X(Texto, Header_Function, "MessageHeader/Function")                                                    \
    X(Texto, OperationType, "DocumentDetails/OperationType")                                               \
    X(Texto, TransportType, "DocumentDetails/TransportType")                                               \
    X(Booleano, IsRailTransport, "DocumentDetails/IsRailTransport")                                        \
    X(Texto, OceanCarrier_SCAC, "DocumentDetails/OceanCarrier/SCAC")                                       \
    X(Texto, OceanCarrier_Name, "DocumentDetails/OceanCarrier/Name")                                       \
    X(FechaHora, ClosingTimeValidDate, "DocumentDetails/ClosingTimeValidDate")                             \
    X(Texto, PCSDocumentNumber, "DocumentDetails/References/PCSDocumentNumber")                            \
    X(Texto, BookingNumber, "DocumentDetails/References/BookingNumber")                                    \
    X(Texto, BLNumber, "DocumentDetails/References/BLNumber")                                              \
    X(Texto, ForwarderFileNumber, "DocumentDetails/References/ForwarderFileNumber")                        \
    X(Texto, AssociatedDocumentReferenceNumbers, "DocumentDetails/References/AssociatedDocumentReferenceNumbers") \
    VP_BLOQUE_PARTE(X, ContractingParty, VP_PARTE("CONTRACTING_PARTY"))                                     \
    VP_BLOQUE_PARTE(X, ContainerProvider, VP_PARTE("CONTAINER_PROVIDER"))                                   \
    VP_BLOQUE_PARTE(X, TransportOperator, VP_PARTE("TRANSPORT_OPERATOR"))                                   \
    X(Texto, TransportOperator_AuthorizationNumber, VP_PARTE("TRANSPORT_OPERATOR") "/AuthorizationNumber") \
    VP_BLOQUE_PARTE(X, ReleaseCompany, VP_PARTE("RELEASE_COMPANY"))                                         \
    VP_BLOQUE_PARTE(X, AcceptanceCompany, VP_PARTE("ACCEPTANCE_COMPANY"))                                   \
    VP_BLOQUE_PARTE(X, LogisticsOperator, VP_PARTE("LOGISTICS_OPERATOR"))                                   \
    VP_BLOQUE_PARTE(X, Shipper, VP_PARTE("SHIPPER"))                                                        \
    VP_BLOQUE_PARTE(X, Importer, VP_PARTE("IMPORTER"))                                                      \
    VP_BLOQUE_BUQUE(X, LoadingVessel, "DocumentDetails/LoadingVesselDetails", "Call-sign")                  \
    VP_BLOQUE_BUQUE(X, UnloadingVessel, "DocumentDetails/UnloadingVesselDetails", "Call-sign")              \
    VP_BLOQUE_PUERTOS(X)                                                                                    \
    X(Texto, Remarks_FromContractingCompany, "DocumentDetails/Remarks[Type=FROM_CONTRACTING_COMPANY]/Remark") \
    X(Texto, Remarks_FromContainerProvider, "DocumentDetails/Remarks[Type=FROM_CONTAINER_PROVIDER]/Remark") \
    X(Texto, Remarks_ToTransportOperator, "DocumentDetails/Remarks[Type=TO_TRANSPORT_OPERATOR]/Remark")    \
    X(Texto, Remarks_FromTransportOperator, "DocumentDetails/Remarks[Type=FROM_TRANSPORT_OPERATOR]/Remark") \
    X(Texto, Remarks_System, "DocumentDetails/Remarks[Type=SYSTEM]/Remark")                                \
    X(Texto, Remarks_ReleaseCalculated, "")                                                                \
    X(Texto, Remarks_AcceptanceCalculated, "")                                                             \
    VP_BLOQUE_MERCANCIA(X)                                                                                  \
    VP_BLOQUE_CONTENEDOR_ID(X)                                                                              \
    X(Texto, Container1_AcceptanceFullOrEmpty, VP_CONTENEDOR "/FullOrEmptyState/Acceptance")               \
    X(Texto, Container1_ReleaseFullOrEmpty, VP_CONTENEDOR "/FullOrEmptyState/Release")                     \
    X(Texto, Container1_FullDetails, VP_CONTENEDOR "/FullOrEmptyState/FullContainerDetails")               \
    VP_BLOQUE_CONTENEDOR_PESOS(X)                                                                           \
    X(Texto, Container1_LoadingUnloading1_LocationName, VP_LU "/LocationName")                             \
    X(Texto, Container1_LoadingUnloading1_Reference, VP_LU "/Reference")                                   \
    X(Texto, Container1_LoadingUnloading1_StreetAddress, VP_LU "/StreetAddress")                           \
    X(Texto, Container1_LoadingUnloading1_City, VP_LU "/City")                                             \
    X(Texto, Container1_LoadingUnloading1_PostalCode, VP_LU "/PostalCode")                                 \
    X(FechaHora, Container1_LoadingUnloading1_DateAndTimeContracting, VP_LU "/DatesAndTimes/ProposedByContractingCompany") \
    X(FechaHora, Container1_LoadingUnloading1_DateAndTimeActual, VP_LU "/DatesAndTimes/Actual")            \
    X(Texto, Container1_LoadingUnloading1_ContactName, VP_LU "/ContactInformation/Name")                   \
    X(Texto, Container1_LoadingUnloading1_ContactPhone, VP_LU "/ContactInformation/ContactDetails[Type=PHONE]/Details") \
    X(Texto, Container1_LoadingUnloading1_ContactEmail, VP_LU "/ContactInformation/ContactDetails[Type=EMAIL]/Details") \
    VP_BLOQUE_REEFER(X)                                                                                     \
    VP_BLOQUE_TERMINAL(X, Release, "Containers/ReleaseDetails",                                             \
                       "Containers/ReleaseDetails/References/ContainerProviderReference",                   \
                       "Containers/ReleaseDetails/References/ReleaseCompanyReference", "TO_RELEASE_COMPANY") \
    VP_BLOQUE_TERMINAL(X, Acceptance, "Containers/AcceptanceDetails",                                       \
                       "Containers/AcceptanceDetails/References/ContainerProviderReference",                \
                       "Containers/AcceptanceDetails/References/AcceptanceCompanyReference",                \
                       "TO_ACCEPTANCE_COMPANY")                                                             \
    X(Texto, TransportAgent_PCSCode, "Containers/TransportAgent/PCSCode")                                  \
    X(Texto, TransportAgent_Name, "Containers/TransportAgent/Name")                                        \
    X(Texto, TransportAgent_NationalIdentity, "Containers/TransportAgent/NationalIdentityNumber")          \
    X(Texto, TransportAgent_StreetAddress, "Containers/TransportAgent/StreetAddress")                      \
    X(Texto, TransportAgent_City, "Containers/TransportAgent/City")                                        \
    X(Texto, TransportAgent_UNLOCODE, "Containers/TransportAgent/UNLOCODE")                                \
    X(Texto, TransportAgent_PostalCode, "Containers/TransportAgent/PostalCode")                            \
    X(Texto, TransportAgent_Contact1_Name, "Containers/TransportAgent/ContactInformation/Name")             \
    X(Texto, TransportAgent_Contact1_Phone,                                                                 \
      "Containers/TransportAgent/ContactInformation/ContactDetails[Type=PHONE]/Details")                   \
    X(Texto, TransportAgent_Contact1_Email,                                                                 \
      "Containers/TransportAgent/ContactInformation/ContactDetails[Type=EMAIL]/Details")                   \
    X(Texto, TransportAgent_Contact1_Fax,                                                                   \
      "Containers/TransportAgent/ContactInformation/ContactDetails[Type=FAX]/Details")

using TValenciaportLoadingUnloadingDetailsList = std::vector<std::unique_ptr<TValenciaportLoadingUnloadingDetails>>;

class TValenciaportDUT : public TValenciaportMensaje {
public:
    TValenciaportDUT();
    ~TValenciaportDUT() override;

    static std::unique_ptr<TValenciaportDUT> CreateXML(const QString& xml, Lectura modo = Lectura::Tolerante);
    // Loads the text and reads only the key fields the queue needs.
    static std::unique_ptr<TValenciaportDUT> CreateBasicoXML(const QString& xml, Lectura modo);

    void ProcesaXML(const QString& xml, Lectura modo = Lectura::Tolerante) override;
    const TablaPropiedades& Propiedades() const override;


    TVALENCIAPORTDUT_PROPIEDADES(VP_DECLARA)

public:
    // One object per LoadingUnloadingDetails element, in document order; the message owns them.
    const TValenciaportLoadingUnloadingDetailsList& Container1_LoadingUnloadingDetailsList() const
    {
        return FContainer1_LoadingUnloadingDetailsList;
    }
    TValenciaportLoadingUnloadingDetailsList& Container1_LoadingUnloadingDetailsList()
    {
        return FContainer1_LoadingUnloadingDetailsList;
    }

protected:
    void Limpia() override;

private:
    void LeeDetallesCargaDescarga(XmlElement detalles, Lectura modo);
    void ComponeObservaciones();

    TValenciaportLoadingUnloadingDetailsList FContainer1_LoadingUnloadingDetailsList;
};
