/*
 * Assembles long property lists from smaller macros, so that documents with a common XML structure
 * get the same members and paths. A block receives X and applies it as X(kind, member, path); the
 * caller's X decides what an entry turns into, such as a declaration or a table row. Member names
 * are formed with ## and paths by joining adjacent string literals, all at compile time.
 * VP_ORDEN_PROPIEDADES combines the blocks into the full tree of an order, and VP_ORDEN_BASICOS
 * names the few entries of its basic reading.
 */
#pragma once
// Property blocks shared by the unified document, the release order and the acceptance
// order (see ValenciaportPropiedades.h for the list notation).

#define VP_DD "DocumentDetails!"
// Common start of the goods, container, reefer and terminal paths of an order, so changing this
// text moves them all together. It carries no ItemNumber filter; VP_ORDEN_BASICOS adds
// [ItemNumber=1] itself, one level down on ContainerDetails.
#define VP_CONTAINERS "Containers!"

// The eleven properties of a party: `Ruta` is the party element, `Contacto` its
// ContactInformation.
#define VP_BLOQUE_PARTE_ONCE(X, Pre, Ruta, Contacto)                                                        \
    X(Texto, Pre##_PCSCode, Ruta "/PCSCode")                                                               \
    X(Texto, Pre##_Name, Ruta "/Name")                                                                     \
    X(Texto, Pre##_NationalIdentityNumber, Ruta "/NationalIdentityNumber")                                 \
    X(Texto, Pre##_DocumentReference, Ruta "/DocumentReference")                                           \
    X(Texto, Pre##_StreetAddress, Ruta "/StreetAddress")                                                   \
    X(Texto, Pre##_City, Ruta "/City")                                                                     \
    X(Texto, Pre##_PostalCode, Ruta "/PostalCode")                                                         \
    X(Texto, Pre##_Contact1_Name, Contacto "/Name")                                                        \
    X(Texto, Pre##_Contact1_Phone, Contacto "/ContactDetails[Type=PHONE]/Details")                         \
    X(Texto, Pre##_Contact1_Email, Contacto "/ContactDetails[Type=EMAIL]/Details")                         \
    X(Texto, Pre##_Contact1_Fax, Contacto "/ContactDetails[Type=FAX]/Details")

// A party as the port sends it: the eleven properties and its UNLOCODE.
#define VP_BLOQUE_PARTE_EN(X, Pre, Ruta, Contacto)                                                          \
    VP_BLOQUE_PARTE_ONCE(X, Pre, Ruta, Contacto)                                                            \
    X(Texto, Pre##_UNLOCODE, Ruta "/UNLOCODE?")

// For a party whose contact lies inside its own element, so the contact path follows from Ruta.
// With VP_PARTE("TRANSPORT_AGENT") the phone is looked up at
// DocumentDetails!/Parties[Type=TRANSPORT_AGENT]/ContactInformation/ContactDetails[Type=PHONE]/Details.
// Ruta must expand to string literals, because it is joined to the rest by adjacency.
// VP_BLOQUE_PARTE_TERMINAL calls VP_BLOQUE_PARTE_EN directly because there the contact has its own
// fallback, separate from that of the element.
#define VP_BLOQUE_PARTE(X, Pre, Ruta) VP_BLOQUE_PARTE_EN(X, Pre, Ruta, Ruta "/ContactInformation")

// All parties share the element name Parties, so the Type filter is what keeps the data of one out
// of the members of another. Tipo must be a string literal, and its quotes do not reach the path:
// "TRANSPORT_OPERATOR" gives DocumentDetails!/Parties[Type=TRANSPORT_OPERATOR].
#define VP_PARTE(Tipo) VP_DD "/Parties[Type=" Tipo "]"

// A terminal's own company element replaces the party of that type: its direct elements
// whenever it is present, its contact when it has one.
#define VP_BLOQUE_PARTE_TERMINAL(X, Pre, Terminal, Tipo)                                                    \
    VP_BLOQUE_PARTE_EN(X, Pre, "{" Terminal "|" VP_PARTE(Tipo) "}",                                         \
                       "{" Terminal "/ContactInformation|" VP_PARTE(Tipo) "/ContactInformation}")

// A vessel: `CallSign` is the name of the call-sign element.
#define VP_BLOQUE_BUQUE(X, Pre, Ruta, CallSign)                                                             \
    X(Texto, Pre##_VesselName, Ruta "/VesselName")                                                         \
    X(Texto, Pre##_CallSign, Ruta "/" CallSign)                                                            \
    X(Texto, Pre##_VoyageNumber, Ruta "/VoyageNumber")                                                     \
    X(Texto, Pre##_BerthRequestNumber, Ruta "/BerthRequestNumber")

// Pre names the members and Funcion filters the Ports elements; the two are independent arguments
// and have to be kept in step by hand. PortLoading with "LOADING" gives PortLoading_UNLOCODE and
// PortLoading_Name, both read through Ports[Function=LOADING], so the code and the name are looked
// up with the same filter.
#define VP_BLOQUE_PUERTO(X, Pre, Funcion)                                                                   \
    X(Texto, Pre##_UNLOCODE, VP_DD "/Ports[Function=" Funcion "]/UNLOCODE")                                \
    X(Texto, Pre##_Name, VP_DD "/Ports[Function=" Funcion "]/Name")

// A port added here appears in every list that includes the block, both as members and as table
// rows. A line added at the end needs a backslash on the line before it, otherwise the macro ends
// there and the new line is left outside.
#define VP_BLOQUE_PUERTOS(X)                                                                                \
    VP_BLOQUE_PUERTO(X, PortOrigin, "ORIGIN")                                                               \
    VP_BLOQUE_PUERTO(X, PortLoading, "LOADING")                                                             \
    VP_BLOQUE_PUERTO(X, PortDischarge, "DISCHARGE")                                                         \
    VP_BLOQUE_PUERTO(X, PortDestination, "DESTINATION")

// Goods hang directly from Containers, beside ContainerDetails and not inside it, so a filter
// placed on ContainerDetails has no effect on the goods paths.
#define VP_GOODS VP_CONTAINERS "/Goods"

// Item numbers have the kind Entero1, while packages and weight have Entero; a new numeric entry
// has to choose between the two kinds. The phone and the email of the dangerous goods contact come
// from ContactDetails elements under the same ContactInformation, told apart by their Type alone.
// The member prefix Container1_Goods is fixed, so a list can include this block once: a second use
// would declare the same members again.
#define VP_BLOQUE_MERCANCIA(X)                                                                              \
    X(Entero1, Container1_Goods_ItemNumber, VP_GOODS "/ItemNumber")                                        \
    X(Entero, Container1_Goods_NumberOfPackages, VP_GOODS "/NumberOfPackages")                             \
    X(Texto, Container1_Goods_TypeOfPackagesCode, VP_GOODS "/TypeOfPackages/Code")                         \
    X(Texto, Container1_Goods_TypeOfPackagesDescription, VP_GOODS "/TypeOfPackages/Description")           \
    X(Texto, Container1_Goods_Code, VP_GOODS "/Code")                                                      \
    X(Texto, Container1_Goods_Description, VP_GOODS "/Description")                                        \
    X(Entero, Container1_Goods_GrossWeight, VP_GOODS "/GrossWeight")                                      \
    X(Texto, Container1_Goods_DangerousUNDGCode, VP_GOODS "/DangerousGoodDetails/UNDGCode")                \
    X(Texto, Container1_Goods_DangerousUNDGDescription, VP_GOODS "/DangerousGoodDetails/UNDGDescription")  \
    X(Texto, Container1_Goods_DangerousIMDGClass, "")                                                      \
    X(Texto, Container1_Goods_DangerousContactName, VP_GOODS "/DangerousGoodDetails/ContactInformation/Name") \
    X(Texto, Container1_Goods_DangerousContactPhone,                                                        \
      VP_GOODS "/DangerousGoodDetails/ContactInformation/ContactDetails[Type=PHONE]/Details")               \
    X(Texto, Container1_Goods_DangerousContactEmail,                                                        \
      VP_GOODS "/DangerousGoodDetails/ContactInformation/ContactDetails[Type=EMAIL]/Details")

// Expands to Containers!/ContainerDetails. The identity, weight and reefer entries extend it, as
// do the full or empty state entries of an order, so they all depend on this one element name.
#define VP_CONTENEDOR VP_CONTAINERS "/ContainerDetails"

// Separate from the weights block so that a list can put its own entries between the two;
// VP_ORDEN_PROPIEDADES places the full or empty state there. Container1_ItemNumber is also a
// member of the acknowledgement, but with another path: here it lies inside ContainerDetails,
// there directly under Containers. For that reason this block cannot stand in for the
// acknowledgement's own entry.
#define VP_BLOQUE_CONTENEDOR_ID(X)                                                                          \
    X(Entero1, Container1_ItemNumber, VP_CONTENEDOR "/ItemNumber")                                         \
    X(Texto, Container1_PlateNumber, VP_CONTENEDOR "/PlateNumber")                                         \
    X(Texto, Container1_ISOType, VP_CONTENEDOR "/ISOType")                                                 \
    X(Texto, Container1_ISODescription, VP_CONTENEDOR "/ISODescription")

// Weights and oversize measures are read as integers and have no units entry beside them, unlike
// the reefer temperature and air flow. AdditionalInstructions has the kind Lista here, whereas the
// element of the same name under ReeferContainerDetails has the kind Texto, so the two members
// cannot be treated alike.
#define VP_BLOQUE_CONTENEDOR_PESOS(X)                                                                       \
    X(Entero, Container1_WeightTare, VP_CONTENEDOR "/Weights/Tare")                                        \
    X(Entero, Container1_WeightMaximum, VP_CONTENEDOR "/Weights/Maximum")                                  \
    X(Entero, Container1_WeightGross, VP_CONTENEDOR "/Weights/Gross")                                      \
    X(Booleano, Container1_WeightGrossVerified, VP_CONTENEDOR "/Weights/IsGrossVerified?")                 \
    X(Entero, Container1_OversizeFront, VP_CONTENEDOR "/OversizeDimensions/Front")                         \
    X(Entero, Container1_OversizeBack, VP_CONTENEDOR "/OversizeDimensions/Back")                           \
    X(Entero, Container1_OversizeLeft, VP_CONTENEDOR "/OversizeDimensions/Left")                           \
    X(Entero, Container1_OversizeRight, VP_CONTENEDOR "/OversizeDimensions/Right")                         \
    X(Entero, Container1_OversizeHeight, VP_CONTENEDOR "/OversizeDimensions/Height")                       \
    X(Texto, Container1_CustomsStatus, VP_CONTENEDOR "/CustomsStatus")                                     \
    X(Texto, Container1_LeasingAgencySCAC, VP_CONTENEDOR "/LeasingAgencyDetails/SCAC")                     \
    X(Texto, Container1_LeasingAgencyName, VP_CONTENEDOR "/LeasingAgencyDetails/Name")                     \
    X(Texto, Container1_LeasingAgencyReference, VP_CONTENEDOR "/LeasingAgencyDetails/Reference")           \
    X(Lista, Container1_AdditionalInstructions, VP_CONTENEDOR "/AdditionalInstructions")                   \
    X(Lista, Container1_InspectionAndPositioning, VP_CONTENEDOR "/InspectionAndPositioningDetails")

// Expands to Containers!/ContainerDetails/ReeferContainerDetails. The ~ mark is not part of this
// prefix: it stands on TemperatureSettings and AirFlowSettings only, so the other reefer entries,
// such as the humidity and atmosphere percentages, do not have that protection. Moving the mark up
// here would change how all of them are read.
#define VP_REEFER VP_CONTENEDOR "/ReeferContainerDetails"

// Temperature and air flow are protected: a bad value is dropped, the parse goes on and
// the units are then not read.
#define VP_BLOQUE_REEFER(X)                                                                                 \
    X(BooleanoAmplio, Container1_Reefer_ConnectOnTruck, VP_REEFER "/ConnectOnTruck")                       \
    X(BooleanoAmplio, Container1_Reefer_ConnectInTerminal, VP_REEFER "/ConnectInTerminal")                 \
    X(Importe, Container1_Reefer_TemperatureValue, VP_REEFER "/TemperatureSettings~/Value")                \
    X(Texto, Container1_Reefer_TemperatureUnits, VP_REEFER "/TemperatureSettings~/Units")                  \
    X(Texto, Container1_Reefer_VentSettings, VP_REEFER "/VentSettings")                                    \
    X(Importe, Container1_Reefer_AirFlowValue, VP_REEFER "/AirFlowSettings~/Value")                        \
    X(Texto, Container1_Reefer_AirFlowUnits, VP_REEFER "/AirFlowSettings~/Units")                          \
    X(Importe0, Container1_Reefer_HumidityPercentage, VP_REEFER "/HumidityPercentage")                     \
    X(BooleanoAmplio, Container1_Reefer_Humidifier, VP_REEFER "/Humidifier")                               \
    X(BooleanoAmplio, Container1_Reefer_GeneratorSet, VP_REEFER "/GeneratorSet")                           \
    X(Importe0, Container1_Reefer_AtmosphereOxygenPercentage,                                               \
      VP_REEFER "/ControlledAtmosphereSettings/OxygenPercentage")                                          \
    X(Importe0, Container1_Reefer_AtmosphereNitrogenPercentage,                                             \
      VP_REEFER "/ControlledAtmosphereSettings/NitrogenPercentage")                                        \
    X(Importe0, Container1_Reefer_AtmosphereCarbonDioxidePercentage,                                       \
      VP_REEFER "/ControlledAtmosphereSettings/CarbonDioxidePercentage")                                   \
    X(Texto, Container1_Reefer_AdditionalInstructions, VP_REEFER "/AdditionalInstructions")

// A terminal (release or acceptance). `RutaProv` and `RutaEmpresa` are the elements of
// the container provider's and the company's references ("" when not read);
// `TipoObs` is the Type of the terminal's own remark.
#define VP_BLOQUE_TERMINAL(X, Pre, Ruta, RutaProv, RutaEmpresa, TipoObs)                                    \
    X(Texto, Pre##_ContainerLineCode, Ruta "/ContainerLine/Code")                                          \
    X(Texto, Pre##_ContainerLineName, Ruta "/ContainerLine/Name")                                          \
    X(Texto, Pre##_ContainerProviderReference, RutaProv)                                                   \
    X(Texto, Pre##_##Pre##CompanyReference, RutaEmpresa)                                                   \
    X(Texto, Pre##_PCSDocumentNumber, Ruta "/References/PCSDocumentNumber")                                \
    X(Texto, Pre##_BarCode, Ruta "/References/BarCode")                                                    \
    X(Texto, Pre##_LocatorCode, Ruta "/References/LocatorCode")                                            \
    X(Texto, Pre##_ContainerListReference, Ruta "/References/ContainerListReference")                      \
    X(FechaHora, Pre##_ClosingTimeValidDate, Ruta "/DatesAndTimes/ClosingTimeValidDate")                   \
    X(FechaHora, Pre##_ExpirationDateAndTime, Ruta "/DatesAndTimes/Expiration")                            \
    X(FechaHora, Pre##_ValidFromDateAndTime, Ruta "/DatesAndTimes/ValidFrom")                              \
    X(FechaHora, Pre##_ProposedContractingDateAndTime, Ruta "/DatesAndTimes/ProposedByContractingCompany") \
    X(FechaHora, Pre##_ActualDateAndTime, Ruta "/DatesAndTimes/Actual")                                    \
    X(Observacion, Pre##_Remark, Ruta "/Remarks[Type=" TipoObs "]/Remark")                                 \
    X(Texto, Pre##_SealProvider, Ruta "/Seals/Provider")                                                   \
    X(Texto, Pre##_SealValue, Ruta "/Seals/Value")                                                         \
    X(Texto, Pre##_RoadTransportDetailsVoyageNumber, Ruta "/RoadTransportDetails/VoyageNumber")            \
    X(Texto, Pre##_RoadTransportDetailsTruckPlateNumber, Ruta "/RoadTransportDetails/TruckPlateNumber")    \
    X(Texto, Pre##_RoadTransportDetailsDriverName, Ruta "/RoadTransportDetails/DriverDetails/Name?")       \
    X(Texto, Pre##_RoadTransportDetailsDriverNationalIdentityNumber,                                        \
      Ruta "/RoadTransportDetails/DriverDetails/NationalIdentityNumber?")

// The release and acceptance orders: one tree, apart from the terminal (`Terminal`:
// Release or Acceptance), the references of the other order (`Otra`: AcceptanceOrder or
// ReleaseOrder), the terminal's company among the parties and what `EXTRA` adds.
#define VP_STR_(x) #x
// The extra level is needed because # takes its argument unexpanded: going through VP_STR, the
// argument is expanded first and then turned into text. Inside the order list, with Terminal given
// as Release, VP_STR(Terminal) "Details" becomes "ReleaseDetails". Names pasted with ## are not
// expanded beforehand, so Terminal and Otra must be plain words and not macros; otherwise the
// member names and the paths would no longer agree.
#define VP_STR(x) VP_STR_(x)
// Terminal and Otra serve both as parts of member names and as parts of paths. With Release and
// AcceptanceOrder, Container1_ReleaseFullOrEmpty is read from FullOrEmptyState/Release, the
// terminal block from Containers!/ReleaseDetails, and AcceptanceOrderDocumentNumber from the
// element of that name under References. Empresa is a bare word used as member prefix, while
// TipoEmpresa is a string literal with the party's Type. BLNumber names two elements, with
// FBLNumber ahead of BLNumber. EXTRA is the name of a macro with one parameter, passed without
// parentheses and called here with X.
#define VP_ORDEN_PROPIEDADES(X, Terminal, Otra, Empresa, TipoEmpresa, EXTRA)                                \
    X(Texto, Header_Function, "MessageHeader!/Function")                                                   \
    X(Texto, OperationType, VP_DD "/OperationType")                                                        \
    X(Texto, TransportType, VP_DD "/TransportType")                                                        \
    X(Booleano, IsRailTransport, VP_DD "/IsRailTransport")                                                 \
    X(FechaHora, ClosingTimeValidDate, VP_DD "/ClosingTimeValidDate")                                      \
    X(Texto, DUTDocumentNumber, VP_DD "/References/DUTDocumentNumber")                                     \
    X(Texto, DUTContractingPartyReference, VP_DD "/References/DUTContractingPartyReference")               \
    X(Texto, BookingNumber, VP_DD "/References/BookingNumber")                                             \
    X(Texto, BLNumber, VP_DD "/References/{FBLNumber|BLNumber}")                                           \
    X(Texto, ForwarderFileNumber, VP_DD "/References/ForwarderFileNumber")                                 \
    X(Texto, Otra##DocumentNumber, VP_DD "/References/" VP_STR(Otra) "DocumentNumber")                     \
    X(Texto, Otra##ContainerProviderReference, VP_DD "/References/" VP_STR(Otra) "ContainerProviderReference") \
    VP_BLOQUE_PARTE(X, ContainerProvider, VP_PARTE("CONTAINER_PROVIDER"))                                   \
    VP_BLOQUE_PARTE(X, TransportOperator, VP_PARTE("TRANSPORT_OPERATOR"))                                   \
    X(Texto, TransportOperator_AuthorizationNumber, VP_PARTE("TRANSPORT_OPERATOR") "/AuthorizationNumber") \
    VP_BLOQUE_PARTE(X, TransportAgent, VP_PARTE("TRANSPORT_AGENT"))                                         \
    VP_BLOQUE_PARTE(X, LogisticsOperator, VP_PARTE("LOGISTICS_OPERATOR"))                                   \
    VP_BLOQUE_PARTE(X, Empresa, VP_PARTE(TipoEmpresa))                                                      \
    EXTRA(X)                                                                                                \
    VP_BLOQUE_BUQUE(X, UnloadingVessel, VP_DD "/UnloadingVesselDetails", "CallSign")                        \
    VP_BLOQUE_PUERTOS(X)                                                                                    \
    X(Texto, Remarks_FromContractingCompany, "")                                                           \
    X(Texto, Remarks_FromContainerProvider, VP_DD "/Remarks[Type=FROM_CONTAINER_PROVIDER]/Remark")         \
    X(Texto, Remarks_ToTransportOperator, VP_DD "/Remarks[Type=TO_TRANSPORT_OPERATOR]/Remark")             \
    X(Texto, Remarks_ToTransportAgent, VP_DD "/Remarks[Type=FROM_TRANSPORT_OPERATOR]/Remark")              \
    X(Texto, Remarks_System, VP_DD "/Remarks[Type=SYSTEM]/Remark")                                         \
    VP_BLOQUE_MERCANCIA(X)                                                                                  \
    VP_BLOQUE_CONTENEDOR_ID(X)                                                                              \
    X(Texto, Container1_##Terminal##FullOrEmpty, VP_CONTENEDOR "/FullOrEmptyState/" VP_STR(Terminal))      \
    X(Texto, Container1_FullDetails, VP_CONTENEDOR "/FullOrEmptyState/FullContainerDetails")               \
    VP_BLOQUE_CONTENEDOR_PESOS(X)                                                                           \
    VP_BLOQUE_REEFER(X)                                                                                     \
    VP_BLOQUE_TERMINAL(X, Terminal, VP_CONTAINERS "/" VP_STR(Terminal) "Details", "", "", "TO_RELEASE_COMPANY")

// The basic constructor of an order: the header, the booking, the container provider and,
// from the container of item 1, its plate and the terminal's document number.
#define VP_ORDEN_BASICOS(Terminal)                                                                          \
    {{"Header_SenderIdentification"}, {"Header_RecipientIdentification"}, {"Header_Number"},                \
     {"Header_DateAndTime"}, {"Header_Function"}, {"BookingNumber"}, {"ContainerProvider_PCSCode"},         \
     {"ContainerProvider_Name"},                                                                            \
     {"Container1_PlateNumber", VP_CONTAINERS "/ContainerDetails[ItemNumber=1]/PlateNumber"},               \
     {VP_STR(Terminal) "_PCSDocumentNumber",                                                                \
      VP_CONTAINERS "/ContainerDetails[ItemNumber=1]/References?/PCSDocumentNumber"}}

// The EXTRA argument for an order that adds no properties. It takes X and expands to nothing.
// Leaving the argument empty would not do the same, because EXTRA(X) would then leave a stray (X)
// in the middle of the list.
#define VP_SIN_BLOQUE(X)
// An EXTRA argument that adds the four properties of the loading vessel, from
// LoadingVessel_VesselName to LoadingVessel_BerthRequestNumber. VP_ORDEN_PROPIEDADES expands it
// just after the company's party and before the unloading vessel, and the different prefixes keep
// the members of the two vessels apart. The last argument is the element name as a string, giving
// DocumentDetails!/LoadingVesselDetails/CallSign. The macro has to keep its single parameter,
// since it is called with X alone.
#define VP_BUQUE_CARGA_ORDEN(X) VP_BLOQUE_BUQUE(X, LoadingVessel, VP_DD "/LoadingVesselDetails", "CallSign")
