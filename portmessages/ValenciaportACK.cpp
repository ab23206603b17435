/*
 * Builds the acknowledgement's property table and the list for its basic reading, and resets the
 * object.
 */
#include "portmessages/ValenciaportACK.h"

#define VP_CLASE TValenciaportACK
VP_DEFINE_TABLA("Acknowledgment", TVALENCIAPORTACK_PROPIEDADES,
                {{"Header_SenderIdentification"}, {"Header_RecipientIdentification"}, {"Header_Number"},
                 {"Header_DateAndTime"}, {"Header_Version"}, {"Header_Function"}, {"PCSDocumentNumber"}})
#undef VP_CLASE

TValenciaportACK::TValenciaportACK() = default;
TValenciaportACK::~TValenciaportACK() = default;

void TValenciaportACK::Limpia()
{
    // The base reset runs first, so the 1 assigned below is what remains.
    TValenciaportMensaje::Limpia();
    // Without Containers the acknowledgement refers to item 1.
    FContainer1_ItemNumber = 1;
}
