/*
 * Fills a TPorticACK from XML text through the lookup functions of PorticUtil, to one of two
 * depths. ProcesaXML lets the base class load the document and relax the lookups, then copies the
 * references, the details of container 1 and the joined remarks and errors. CreateBasico only
 * loads the document, so its lookups are as strict as the process happens to be at that moment.
 * With relaxed lookups a missing group is passed on as an empty node and ends as empty texts and
 * zero dates.
 */
#include "portmessages/PorticACK.h"

#include "portmessages/PorticUtil.h"

using namespace PorticUtil;

namespace {

const QString kCrLf = QStringLiteral("\r\n");

// The four details of one container's release or acceptance.
struct Detalles {
    // These are references to the message's own members, so leeDetalles writes straight into the
    // object. Callers fill them by position; exchanging two of the texts would compile without
    // complaint.
    QString& pcsDocumentNumber;
    QDateTime& closingTimeValidDate;
    QString& barCode;
    QString& locatorCode;
};

// Passing d by value copies only the references, not the texts behind them.
void leeDetalles(pugi::xml_node container, const QString& grupo, Detalles d)
{
    const pugi::xml_node n = NodoHijo(container, grupo);
    if (!n)
        return; // a missing group leaves its properties as they were
    d.pcsDocumentNumber = NodoTexto(n, QStringLiteral("PCSDocumentNumber"));
    d.closingTimeValidDate = XSDateTimeToDateTime(NodoTexto(n, QStringLiteral("ClosingTimeValidDate")));
    d.barCode = NodoTexto(n, QStringLiteral("BarCode"));
    d.locatorCode = NodoTexto(n, QStringLiteral("LocatorCode"));
}

} // namespace

// The dates start at the zero date instead of an invalid QDateTime, which is also what
// XSDateTimeToDateTime gives for an absent text.
TPorticACK::TPorticACK()
    : ClosingTimeValidDate(FechaCero()),
      Container1_Release_ClosingTimeValidDate(FechaCero()),
      Container1_Acceptance_ClosingTimeValidDate(FechaCero())
{
}

TPorticACK::~TPorticACK() = default;

void TPorticACK::ProcesaXML(const QString& xml)
{
    // The base class goes first: it sets the root that is read below and turns strict lookups off,
    // without which any absent optional node would raise.
    TPorticMensaje::ProcesaXML(xml);
    const pugi::xml_node raiz = Raiz();
    Header_Function = NodoTexto(NodoHijo(raiz, QStringLiteral("MessageHeader")), QStringLiteral("Function"));

    const pugi::xml_node refs = NodoHijo(raiz, QStringLiteral("ReferencesToMessage"));
    MessageNumber = NodoTexto(refs, QStringLiteral("MessageNumber"));
    MessageType = NodoTexto(refs, QStringLiteral("MessageType"));
    PCSDocumentNumber = NodoTexto(refs, QStringLiteral("PCSDocumentNumber"));
    SenderDocumentReference = NodoTexto(refs, QStringLiteral("SenderDocumentReference"));
    ClosingTimeValidDate = XSDateTimeToDateTime(NodoTexto(refs, QStringLiteral("ClosingTimeValidDate")));

    // The item number is compared as text, so "01" does not match. If no group matches, the
    // container properties keep their earlier values.
    const pugi::xml_node container1 =
        NodoGrupoConValor(raiz, QStringLiteral("Containers"), QStringLiteral("ItemNumber"), QStringLiteral("1"));
    if (container1) {
        leeDetalles(container1, QStringLiteral("ReleaseDetails"),
                    {Container1_Release_PCSDocumentNumber, Container1_Release_ClosingTimeValidDate,
                     Container1_Release_BarCode, Container1_Release_LocatorCode});
        leeDetalles(container1, QStringLiteral("AcceptanceDetails"),
                    {Container1_Acceptance_PCSDocumentNumber, Container1_Acceptance_ClosingTimeValidDate,
                     Container1_Acceptance_BarCode, Container1_Acceptance_LocatorCode});
    }

    // Repeated Remark elements are joined into one text, a line for each; the same goes for the
    // errors.
    Remark = TextoGrupoNodos(raiz, QStringLiteral("Remark"), kCrLf);
    ErrorDescription = TextoGrupoNodos(raiz, QStringLiteral("ErrorDescription"), kCrLf);
}

std::unique_ptr<TPorticACK> TPorticACK::CreateBasico(const QString& xml)
{
    auto ack = std::make_unique<TPorticACK>();
    // Using cargaXML instead of ProcesaXML is what leaves the strict switch alone; a text without
    // a root element still raises PorticError.
    ack->cargaXML(xml);
    const pugi::xml_node header = NodoHijo(ack->Raiz(), QStringLiteral("MessageHeader"));
    ack->Header_SenderIdentification = NodoTexto(header, QStringLiteral("SenderIdentification"));
    ack->Header_RecipientIdentification = NodoTexto(header, QStringLiteral("RecipientIdentification"));
    ack->Header_Number = NodoTexto(header, QStringLiteral("Number"));
    ack->Header_DateAndTime = XSDateTimeToDateTime(NodoTexto(header, QStringLiteral("DateAndTime")));
    ack->Header_Version = NodoTexto(header, QStringLiteral("Version"));
    ack->Header_Function = NodoTexto(header, QStringLiteral("Function"));
    ack->PCSDocumentNumber =
        NodoTexto(NodoHijo(ack->Raiz(), QStringLiteral("ReferencesToMessage")), QStringLiteral("PCSDocumentNumber"));
    return ack;
}
