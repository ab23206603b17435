/*
 * Describes the message as rows of type, name and path, from which the class gets its members and
 * its table, and offers GeneraXML to turn the property values into XML. The writer names its
 * elements itself instead of taking them from the paths, so a renamed element has to change in
 * both places.
 */
#pragma once
// The inland transport details message (root InlandTransportDetails): who carries a
// container, with which truck, trailer and driver. The only message the program writes.
#include <QTimeZone>

#include "portmessages/ValenciaportBloques.h"
#include "portmessages/ValenciaportMensaje.h"

// Picks the Parties element by its Type child, with the same value that GeneraXML writes there.
#define VP_ITD_TO "DocumentDetails/Parties[Type=TRANSPORT_OPERATOR]"
#define VP_ITD_TA "Containers/TransportAgent"
// Ruta has to be a string literal or a macro for one, since the contact path is made by joining
// literals: VP_ITD_TA gives Containers/TransportAgent/ContactInformation.
#define VP_ITD_PARTE(X, Pre, Ruta) VP_BLOQUE_PARTE_ONCE(X, Pre, Ruta, Ruta "/ContactInformation")
// Pre is pasted into the names and Ruta put before the paths. With ReleaseDetails, DriverName
// becomes ReleaseDetails_DriverName at
// Containers/ReleaseDetails/RoadTransportDetails/DriverDetails/Name.
#define VP_ITD_TERMINAL(X, Pre, Ruta)                                                                       \
    X(FechaHora, Pre##_EstimatedDateAndTime, Ruta "/EstimatedDateAndTime")                                 \
    X(Texto, Pre##_VoyageNumber, Ruta "/RoadTransportDetails/VoyageNumber")                                \
    X(Texto, Pre##_TruckPlateNumber, Ruta "/RoadTransportDetails/TruckPlateNumber")                        \
    X(Texto, Pre##_TrailerPlateNumber, Ruta "/RoadTransportDetails/TrailerPlateNumber")                    \
    X(Texto, Pre##_DriverName, Ruta "/RoadTransportDetails/DriverDetails/Name")                            \
    X(Texto, Pre##_DriverNationalID, Ruta "/RoadTransportDetails/DriverDetails/NationalIdentityNumber")    \
    X(Texto, Pre##_DriverPhone, Ruta "/RoadTransportDetails/DriverDetails/PhoneNumber")                    \
    X(Texto, Pre##_SealProvider, Ruta "/Seals/Provider")                                                   \
    X(Texto, Pre##_SealValue, Ruta "/Seals/Value")

// Container1_ItemNumber is an Entero, whose conversion passes 0 as the value to fall back on.
#define TVALENCIAPORTITD_PROPIEDADES(X)                                                                     \
    X(Texto, PCSDocumentNumber, "DocumentDetails/PCSDocumentNumber")                                       \
    X(Texto, Remark, "DocumentDetails/Remark")                                                             \
    VP_ITD_PARTE(X, TransportOperator, VP_ITD_TO)                                                           \
    X(Entero, Container1_ItemNumber, "Containers/ContainerDetails/ItemNumber")                             \
    X(Texto, Container1_PlateNumber, "Containers/ContainerDetails/PlateNumber")                            \
    X(Texto, LoadingUnloading1_LocationName, "Containers/ContainerDetails/LoadingUnloadingDetails/LocationName") \
    X(Texto, LoadingUnloading1_City, "Containers/ContainerDetails/LoadingUnloadingDetails/City")           \
    X(FechaHora, LoadingUnloading1_ActualDateAndTime,                                                       \
      "Containers/ContainerDetails/LoadingUnloadingDetails/ActualDateAndTime")                             \
    VP_ITD_PARTE(X, TransportAgent, VP_ITD_TA)                                                              \
    VP_ITD_TERMINAL(X, ReleaseDetails, "Containers/ReleaseDetails")                                         \
    VP_ITD_TERMINAL(X, AcceptanceDetails, "Containers/AcceptanceDetails")

class TValenciaportITD : public TValenciaportMensajeDe<TValenciaportITD> {
public:
    TValenciaportITD();
    ~TValenciaportITD() override;

    static const TablaPropiedades& Tabla();

    // Builds a new document from the properties and returns its text. Dates are
    // written with the offset of `zona` (the machine's zone unless given).
    QString GeneraXML(const QTimeZone& zona = QTimeZone::systemTimeZone());

    // Expands the same rows into the members; GeneraXML reads the stored values under the F names,
    // such as FRemark.
    TVALENCIAPORTITD_PROPIEDADES(VP_DECLARA)
};
