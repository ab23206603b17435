#pragma once
// Property blocks shared by the unified document, the release order and the acceptance
// order (see ValenciaportPropiedades.h for the list notation).

// A party: `Ruta` is the party element.
#define VP_BLOQUE_PARTE(X, Pre, Ruta)                                                                       \
    X(Texto, Pre##_PCSCode, Ruta "/PCSCode")                                                               \
    X(Texto, Pre##_Name, Ruta "/Name")                                                                     \
    X(Texto, Pre##_NationalIdentityNumber, Ruta "/NationalIdentityNumber")                                 \
    X(Texto, Pre##_DocumentReference, Ruta "/DocumentReference")                                           \
    X(Texto, Pre##_StreetAddress, Ruta "/StreetAddress")                                                   \
    X(Texto, Pre##_City, Ruta "/City")                                                                     \
    X(Texto, Pre##_PostalCode, Ruta "/PostalCode")                                                         \
    X(Texto, Pre##_Contact1_Name, Ruta "/ContactInformation/Name")                                         \
    X(Texto, Pre##_Contact1_Phone, Ruta "/ContactInformation/ContactDetails[Type=PHONE]/Details")          \
    X(Texto, Pre##_Contact1_Email, Ruta "/ContactInformation/ContactDetails[Type=EMAIL]/Details")          \
    X(Texto, Pre##_Contact1_Fax, Ruta "/ContactInformation/ContactDetails[Type=FAX]/Details")              \
    X(Texto, Pre##_UNLOCODE, Ruta "/UNLOCODE")

#define VP_PARTE(Tipo) "DocumentDetails/Parties[Type=" Tipo "]"

// A vessel: `CallSign` is the name of the call-sign element.
#define VP_BLOQUE_BUQUE(X, Pre, Ruta, CallSign)                                                             \
    X(Texto, Pre##_VesselName, Ruta "/VesselName")                                                         \
    X(Texto, Pre##_CallSign, Ruta "/" CallSign)                                                            \
    X(Texto, Pre##_VoyageNumber, Ruta "/VoyageNumber")                                                     \
    X(Texto, Pre##_BerthRequestNumber, Ruta "/BerthRequestNumber")

#define VP_BLOQUE_PUERTO(X, Pre, Funcion)                                                                   \
    X(Texto, Pre##_UNLOCODE, "DocumentDetails/Ports[Function=" Funcion "]/UNLOCODE")                       \
    X(Texto, Pre##_Name, "DocumentDetails/Ports[Function=" Funcion "]/Name")

#define VP_BLOQUE_PUERTOS(X)                                                                                \
    VP_BLOQUE_PUERTO(X, PortOrigin, "ORIGIN")                                                               \
    VP_BLOQUE_PUERTO(X, PortLoading, "LOADING")                                                             \
    VP_BLOQUE_PUERTO(X, PortDischarge, "DISCHARGE")                                                         \
    VP_BLOQUE_PUERTO(X, PortDestination, "DESTINATION")

#define VP_BLOQUE_MERCANCIA(X)                                                                              \
    X(Entero, Container1_Goods_ItemNumber, "Containers/Goods/ItemNumber")                                  \
    X(Entero, Container1_Goods_NumberOfPackages, "Containers/Goods/NumberOfPackages")                      \
    X(Texto, Container1_Goods_TypeOfPackagesCode, "Containers/Goods/TypeOfPackages/Code")                  \
    X(Texto, Container1_Goods_TypeOfPackagesDescription, "Containers/Goods/TypeOfPackages/Description")    \
    X(Texto, Container1_Goods_Code, "Containers/Goods/Code")                                               \
    X(Texto, Container1_Goods_Description, "Containers/Goods/Description")                                 \
    X(Entero, Container1_Goods_GrossWeight, "Containers/Goods/GrossWeight")                                \
    X(Texto, Container1_Goods_DangerousUNDGCode, "Containers/Goods/DangerousGoodDetails/UNDGCode")         \
    X(Texto, Container1_Goods_DangerousUNDGDescription, "Containers/Goods/DangerousGoodDetails/UNDGDescription") \
    X(Texto, Container1_Goods_DangerousIMDGClass, "")                                                      \
    X(Texto, Container1_Goods_DangerousContactName, "Containers/Goods/DangerousGoodDetails/ContactInformation/Name") \
    X(Texto, Container1_Goods_DangerousContactPhone,                                                        \
      "Containers/Goods/DangerousGoodDetails/ContactInformation/ContactDetails[Type=PHONE]/Details")        \
    X(Texto, Container1_Goods_DangerousContactEmail,                                                        \
      "Containers/Goods/DangerousGoodDetails/ContactInformation/ContactDetails[Type=EMAIL]/Details")

#define VP_CONTENEDOR "Containers/ContainerDetails"

#define VP_BLOQUE_CONTENEDOR_ID(X)                                                                          \
    X(Entero, Container1_ItemNumber, VP_CONTENEDOR "/ItemNumber")                                          \
    X(Texto, Container1_PlateNumber, VP_CONTENEDOR "/PlateNumber")                                         \
    X(Texto, Container1_ISOType, VP_CONTENEDOR "/ISOType")                                                 \
    X(Texto, Container1_ISODescription, VP_CONTENEDOR "/ISODescription")

#define VP_BLOQUE_CONTENEDOR_PESOS(X)                                                                       \
    X(Entero, Container1_WeightTare, VP_CONTENEDOR "/Weights/Tare")                                        \
    X(Entero, Container1_WeightMaximum, VP_CONTENEDOR "/Weights/Maximum")                                  \
    X(Entero, Container1_WeightGross, VP_CONTENEDOR "/Weights/Gross")                                      \
    X(Booleano, Container1_WeightGrossVerified, VP_CONTENEDOR "/Weights/IsGrossVerified")                  \
    X(Entero, Container1_OversizeFront, VP_CONTENEDOR "/OversizeDimensions/Front")                         \
    X(Entero, Container1_OversizeBack, VP_CONTENEDOR "/OversizeDimensions/Back")                           \
    X(Entero, Container1_OversizeLeft, VP_CONTENEDOR "/OversizeDimensions/Left")                           \
    X(Entero, Container1_OversizeRight, VP_CONTENEDOR "/OversizeDimensions/Right")                         \
    X(Entero, Container1_OversizeHeight, VP_CONTENEDOR "/OversizeDimensions/Height")                       \
    X(Texto, Container1_CustomsStatus, VP_CONTENEDOR "/CustomsStatus")                                     \
    X(Texto, Container1_LeasingAgencySCAC, VP_CONTENEDOR "/LeasingAgencyDetails/SCAC")                     \
    X(Texto, Container1_LeasingAgencyName, VP_CONTENEDOR "/LeasingAgencyDetails/Name")                     \
    X(Texto, Container1_LeasingAgencyReference, VP_CONTENEDOR "/LeasingAgencyDetails/Reference")           \
    X(Texto, Container1_AdditionalInstructions, VP_CONTENEDOR "/AdditionalInstructions")                   \
    X(Texto, Container1_InspectionAndPositioning, VP_CONTENEDOR "/InspectionAndPositioningDetails")

#define VP_REEFER VP_CONTENEDOR "/ReeferContainerDetails"

#define VP_BLOQUE_REEFER(X)                                                                                 \
    X(Booleano, Container1_Reefer_ConnectOnTruck, VP_REEFER "/ConnectOnTruck")                             \
    X(Booleano, Container1_Reefer_ConnectInTerminal, VP_REEFER "/ConnectInTerminal")                       \
    X(Importe, Container1_Reefer_TemperatureValue, VP_REEFER "/TemperatureSettings/Value")                 \
    X(Texto, Container1_Reefer_TemperatureUnits, VP_REEFER "/TemperatureSettings/Units")                   \
    X(Texto, Container1_Reefer_VentSettings, VP_REEFER "/VentSettings")                                    \
    X(Importe, Container1_Reefer_AirFlowValue, VP_REEFER "/AirFlowSettings/Value")                         \
    X(Texto, Container1_Reefer_AirFlowUnits, VP_REEFER "/AirFlowSettings/Units")                           \
    X(Importe, Container1_Reefer_HumidityPercentage, VP_REEFER "/HumidityPercentage")                      \
    X(Booleano, Container1_Reefer_Humidifier, VP_REEFER "/Humidifier")                                     \
    X(Booleano, Container1_Reefer_GeneratorSet, VP_REEFER "/GeneratorSet")                                 \
    X(Importe, Container1_Reefer_AtmosphereOxygenPercentage,                                                \
      VP_REEFER "/ControlledAtmosphereSettings/OxygenPercentage")                                          \
    X(Importe, Container1_Reefer_AtmosphereNitrogenPercentage,                                              \
      VP_REEFER "/ControlledAtmosphereSettings/NitrogenPercentage")                                        \
    X(Importe, Container1_Reefer_AtmosphereCarbonDioxidePercentage,                                         \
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
    X(Texto, Pre##_Remark, Ruta "/Remarks[Type=" TipoObs "]/Remark")                                       \
    X(Texto, Pre##_SealProvider, Ruta "/Seals/Provider")                                                   \
    X(Texto, Pre##_SealValue, Ruta "/Seals/Value")                                                         \
    X(Texto, Pre##_RoadTransportDetailsVoyageNumber, Ruta "/RoadTransportDetails/VoyageNumber")            \
    X(Texto, Pre##_RoadTransportDetailsTruckPlateNumber, Ruta "/RoadTransportDetails/TruckPlateNumber")    \
    X(Texto, Pre##_RoadTransportDetailsDriverName, Ruta "/RoadTransportDetails/DriverDetails/Name")        \
    X(Texto, Pre##_RoadTransportDetailsDriverNationalIdentityNumber,                                        \
      Ruta "/RoadTransportDetails/DriverDetails/NationalIdentityNumber")
