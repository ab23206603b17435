/*
 * Describes the acknowledgement as one list of properties, each with its kind, member name and XML
 * path. The list is expanded here to declare the members and in the .cpp to define the table.
 * Release and acceptance details come from the container chosen by Container1_ItemNumber, so these
 * properties depend on that one.
 */
#pragma once
// The acknowledgement (root Acknowledgment): the port's answer to a message.
#include <memory>

#include "portmessages/ValenciaportMensaje.h"

// Adjacent literals join, so VP_ACK_REF "/MessageType" becomes ReferencesToMessage!/MessageType.
#define VP_ACK_REF "ReferencesToMessage!"
// The container whose ItemNumber is the first container's.
#define VP_ACK_CONT VP_ACK_REF "/Containers[ItemNumber=@Container1_ItemNumber]"

// Container1_ItemNumber stands before the entries whose paths use it through @. If it holds 2,
// they refer to the Containers element with ItemNumber 2.
#define TVALENCIAPORTACK_PROPIEDADES(X)                                                                     \
    X(Texto, Header_Function, "MessageHeader!/Function")                                                   \
    X(Texto, MessageNumber, VP_ACK_REF "/MessageNumber")                                                   \
    X(Texto, MessageType, VP_ACK_REF "/MessageType")                                                       \
    X(Texto, PCSDocumentNumber, VP_ACK_REF "/PCSDocumentNumber")                                           \
    X(Texto, SenderDocumentReference, VP_ACK_REF "/SenderDocumentReference")                               \
    X(FechaHora, ClosingTimeValidDate, VP_ACK_REF "/ClosingTimeValidDate")                                 \
    X(Entero1, Container1_ItemNumber, VP_ACK_REF "/Containers/ItemNumber")                                 \
    X(Texto, Container1_Release_PCSDocumentNumber, VP_ACK_CONT "/ReleaseDetails/PCSDocumentNumber")        \
    X(FechaHora, Container1_Release_ClosingTimeValidDate, VP_ACK_CONT "/ReleaseDetails/ClosingTimeValidDate") \
    X(Texto, Container1_Release_BarCode, VP_ACK_CONT "/ReleaseDetails/BarCode")                            \
    X(Texto, Container1_Release_LocatorCode, VP_ACK_CONT "/ReleaseDetails/LocatorCode")                    \
    X(Texto, Container1_Acceptance_PCSDocumentNumber, VP_ACK_CONT "/AcceptanceDetails/PCSDocumentNumber")  \
    X(FechaHora, Container1_Acceptance_ClosingTimeValidDate, VP_ACK_CONT "/AcceptanceDetails/ClosingTimeValidDate") \
    X(Texto, Container1_Acceptance_BarCode, VP_ACK_CONT "/AcceptanceDetails/BarCode")                      \
    X(Texto, Container1_Acceptance_LocatorCode, VP_ACK_CONT "/AcceptanceDetails/LocatorCode")              \
    X(Lineas, Remark, "Remark?")                                                                           \
    X(Lineas, ErrorDescription, "ErrorDescription?")

class TValenciaportACK : public TValenciaportMensajeDe<TValenciaportACK> {
public:
    TValenciaportACK();
    ~TValenciaportACK() override;

    static const TablaPropiedades& Tabla();
    // Loads the text and reads the header (with Function) and the referenced document number.
    static std::unique_ptr<TValenciaportACK> CreateBasico(const QString& xml, Lectura modo)
    {
        // The caller owns the returned object.
        return CreateBasicoXML(xml, modo);
    }

    TVALENCIAPORTACK_PROPIEDADES(VP_DECLARA)

protected:
    // Leaves Container1_ItemNumber at 1, so the paths that refer to it have a number to match when
    // the message brings no Containers.
    void Limpia() override;
};
