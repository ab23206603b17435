/*
 * Turns one XML document into typed properties through a single list of rows, each giving a type,
 * a name and an element path. The class expands the list to get its members, and the table behind
 * Tabla() is defined from the same list, so a row is written once. Details that repeat inside the
 * container do not fit this flat scheme: their rows carry a * mark, plans leave them alone, and
 * Completa reads them into a list of objects plus joined summary properties.
 */
#pragma once
// The unified inland transport document (root UnifiedInlandTransportDocument), read
// into flat properties for one container.
#include <memory>
#include <vector>

#include "portmessages/ValenciaportBloques.h"
#include "portmessages/ValenciaportLoadingUnloadingDetails.h"
#include "portmessages/ValenciaportMensaje.h"

// Every LoadingUnloadingDetails is read by the class: one detail object each and the
// summary below (texts joined with " + ", the earliest dates).
#define VP_LU VP_CONTENEDOR "/LoadingUnloadingDetails*"
// Release gives VP_CONTAINERS "/ReleaseDetails/ReleaseCompany": the # operator quotes the argument
// and the neighbouring literals join into one. The argument has to be a bare word, not a quoted
// string.
#define VP_DUT_TERMINAL(Nombre) VP_CONTAINERS "/" #Nombre "Details/" #Nombre "Company"

// Each row is type, property name and path below the root. In a path, [Key=Value] picks the
// element whose child Key holds Value, ! makes a step required, + joins the texts of all matching
// groups and * leaves the row to the class. So Remarks[Type=SYSTEM]+/Remark with two SYSTEM
// members holding A and B yields AB, with nothing in between. An empty path means that nothing is
// read: the two Calculated remarks are composed in ComponeObservaciones. The rows under VP_LU must
// start with exactly that prefix, since the detail reader cuts it off by length.
#define TVALENCIAPORTDUT_PROPIEDADES(X)                                                                     \
    X(Texto, Header_Type, "MessageHeader!/Type")                                                           \
    X(Texto, Header_Function, "MessageHeader!/Function")                                                   \
    X(Texto, OperationType, VP_DD "/OperationType")                                                        \
    X(Texto, TransportType, VP_DD "/TransportType")                                                        \
    X(Booleano, IsRailTransport, VP_DD "/IsRailTransport")                                                 \
    X(Texto, OceanCarrier_SCAC, VP_DD "/OceanCarrier/SCAC")                                                \
    X(Texto, OceanCarrier_Name, VP_DD "/OceanCarrier/Name")                                                \
    X(FechaHora, ClosingTimeValidDate, VP_DD "/ClosingTimeValidDate")                                      \
    X(Texto, PCSDocumentNumber, VP_DD "/References/PCSDocumentNumber")                                     \
    X(Texto, BookingNumber, VP_DD "/References/BookingNumber")                                             \
    X(Texto, BLNumber, VP_DD "/References/BLNumber")                                                       \
    X(Texto, ForwarderFileNumber, VP_DD "/References/ForwarderFileNumber")                                 \
    X(Lista, AssociatedDocumentReferenceNumbers, VP_DD "/References/AssociatedDocumentReferenceNumbers")    \
    VP_BLOQUE_PARTE(X, ContractingParty, VP_DD "/Parties[Type=CONTRACTING_PARTY]!")                         \
    VP_BLOQUE_PARTE(X, ContainerProvider, VP_DD "/Parties[Type=CONTAINER_PROVIDER]!")                       \
    VP_BLOQUE_PARTE(X, TransportOperator, VP_PARTE("TRANSPORT_OPERATOR"))                                   \
    X(Texto, TransportOperator_AuthorizationNumber, VP_PARTE("TRANSPORT_OPERATOR") "/AuthorizationNumber") \
    VP_BLOQUE_PARTE_TERMINAL(X, ReleaseCompany, VP_DUT_TERMINAL(Release), "RELEASE_COMPANY")                \
    VP_BLOQUE_PARTE_TERMINAL(X, AcceptanceCompany, VP_DUT_TERMINAL(Acceptance), "ACCEPTANCE_COMPANY")       \
    VP_BLOQUE_PARTE(X, LogisticsOperator, VP_PARTE("LOGISTICS_OPERATOR"))                                   \
    VP_BLOQUE_PARTE(X, Shipper, VP_PARTE("SHIPPER"))                                                        \
    VP_BLOQUE_PARTE(X, Importer, VP_PARTE("IMPORTER"))                                                      \
    VP_BLOQUE_BUQUE(X, LoadingVessel, VP_DD "/LoadingVesselDetails", "Call-sign")                           \
    VP_BLOQUE_BUQUE(X, UnloadingVessel, VP_DD "/UnloadingVesselDetails", "Call-sign")                       \
    VP_BLOQUE_PUERTOS(X)                                                                                    \
    X(Texto, Remarks_FromContractingCompany, VP_DD "/Remarks[Type=FROM_CONTRACTING_COMPANY]+/Remark")      \
    X(Texto, Remarks_FromContainerProvider, VP_DD "/Remarks[Type=FROM_CONTAINER_PROVIDER]+/Remark")        \
    X(Texto, Remarks_ToTransportOperator, VP_DD "/Remarks[Type=TO_TRANSPORT_OPERATOR]+/Remark")            \
    X(Texto, Remarks_FromTransportOperator, VP_DD "/Remarks[Type=FROM_TRANSPORT_OPERATOR]+/Remark")        \
    X(Texto, Remarks_System, VP_DD "/Remarks[Type=SYSTEM]+/Remark")                                        \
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
    VP_BLOQUE_TERMINAL(X, Release, VP_CONTAINERS "/ReleaseDetails",                                         \
                       VP_CONTAINERS "/ReleaseDetails/References/ContainerProviderReference",               \
                       VP_CONTAINERS "/ReleaseDetails/References/ReleaseCompanyReference", "TO_RELEASE_COMPANY") \
    VP_BLOQUE_TERMINAL(X, Acceptance, VP_CONTAINERS "/AcceptanceDetails",                                   \
                       VP_CONTAINERS "/AcceptanceDetails/References/ContainerProviderReference",            \
                       VP_CONTAINERS "/AcceptanceDetails/References/AcceptanceCompanyReference",            \
                       "TO_ACCEPTANCE_COMPANY")                                                             \
    X(Texto, TransportAgent_PCSCode, VP_CONTAINERS "/TransportAgent/PCSCode")                              \
    X(Texto, TransportAgent_Name, VP_CONTAINERS "/TransportAgent/Name")                                    \
    X(Texto, TransportAgent_NationalIdentity, VP_CONTAINERS "/TransportAgent/NationalIdentityNumber")      \
    X(Texto, TransportAgent_StreetAddress, VP_CONTAINERS "/TransportAgent/StreetAddress")                  \
    X(Texto, TransportAgent_City, VP_CONTAINERS "/TransportAgent/City")                                    \
    X(Texto, TransportAgent_UNLOCODE, VP_CONTAINERS "/TransportAgent/UNLOCODE")                            \
    X(Texto, TransportAgent_PostalCode, VP_CONTAINERS "/TransportAgent/PostalCode")                        \
    X(Texto, TransportAgent_Contact1_Name, VP_CONTAINERS "/TransportAgent/ContactInformation/Name")         \
    X(Texto, TransportAgent_Contact1_Phone,                                                                 \
      VP_CONTAINERS "/TransportAgent/ContactInformation/ContactDetails[Type=PHONE]/Details")               \
    X(Texto, TransportAgent_Contact1_Email,                                                                 \
      VP_CONTAINERS "/TransportAgent/ContactInformation/ContactDetails[Type=EMAIL]/Details")               \
    X(Texto, TransportAgent_Contact1_Fax,                                                                   \
      VP_CONTAINERS "/TransportAgent/ContactInformation/ContactDetails[Type=FAX]/Details")

using TValenciaportLoadingUnloadingDetailsList = std::vector<std::unique_ptr<TValenciaportLoadingUnloadingDetails>>;

// The message is the owner of its detail objects. Because the list holds unique_ptr, copying a
// message does not compile; hand it on by reference or pointer.
class TValenciaportDUT : public TValenciaportMensajeDe<TValenciaportDUT> {
public:
    TValenciaportDUT();
    ~TValenciaportDUT() override;

    // Static because it describes the class and not one document. The detail reader also looks up
    // the summary properties here, to get their paths and to read and write them by entry.
    static const TablaPropiedades& Tabla();

    // Expands the rows with VP_DECLARA, so a new row becomes a member with no further edit here.
    // The implementation reaches the stored values under the row's name with an F in front, such
    // as FRemarks_System.
    TVALENCIAPORTDUT_PROPIEDADES(VP_DECLARA)

public:
    // One object per LoadingUnloadingDetails element, in document order; the message owns them.
    const TValenciaportLoadingUnloadingDetailsList& Container1_LoadingUnloadingDetailsList() const
    {
        // Empty texts are skipped in the joined summaries, so the third object's City can be the
        // second part of the joined City. Use this list, not a split of the summary, to tell the
        // details apart.
        return FContainer1_LoadingUnloadingDetailsList;
    }
    // Gives write access to the list itself. Changes made through it do not reach the
    // Container1_LoadingUnloading1_ properties, which are computed while the details are read.
    TValenciaportLoadingUnloadingDetailsList& Container1_LoadingUnloadingDetailsList()
    {
        // The reference is to the member, and the objects it holds are destroyed by Limpia, so
        // pointers to them must not be kept beyond that.
        return FContainer1_LoadingUnloadingDetailsList;
    }

protected:
    // Empties the detail list after the base class has cleared its part. Completa appends to the
    // list, so a second document read without this call would leave the objects of both in it.
    void Limpia() override;
    // Needs the remark properties to be filled already, because the two composed texts are made of
    // them. modo is passed on to the detail reader alone; composing the remarks does not depend on
    // it.
    void Completa(Lectura modo) override;

private:
    // Walks down to the parent by name and reads each child that has the detail element's name. An
    // object is read in full before its values are added to the summaries: City A and then City B
    // gives "A + B", and the earlier of two valid dates stays.
    void LeeDetallesCargaDescarga(Lectura modo);
    // Builds the release and the acceptance text from the shared remarks, the remark of their own
    // side and last the system remark, leaving out empty ones along with their labels. It appends,
    // so calling it twice for one document doubles the text.
    void ComponeObservaciones();

    // The objects are held through unique_ptr, so each keeps its address when the vector grows.
    TValenciaportLoadingUnloadingDetailsList FContainer1_LoadingUnloadingDetailsList;
};
