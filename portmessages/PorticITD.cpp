/*
 * Writes the properties of a TPorticITD as an InlandTransportDetails document. GeneraXML asks the
 * base class for a new document, appends header, document details and container groups in a fixed
 * order and returns the serialised text. Elements written with the local texto appear even when
 * empty, while those written with the NodoNuevoHijo functions of PorticUtil are left out when they
 * have no value. Parties and terminals go through the writers of EscrituraITD, which reach the XML
 * tree through Escritor.
 */
#include "portmessages/PorticITD.h"

#include "portmessages/EscrituraITD.h"
#include "portmessages/PorticUtil.h"
#include "portmessages/xmlbind/Node.h"

using namespace PorticUtil;

namespace {

pugi::xml_node grupo(pugi::xml_node padre, const char* nombre) { return padre.append_child(nombre); }

// Creates the element even for an empty value; use NodoNuevoHijoTexto where an empty element must
// not appear.
void texto(pugi::xml_node padre, const char* nombre, const QString& valor)
{
    xmlbind::Node::setTextOf(padre.append_child(nombre), valor);
}

// The adapter handed to the writers in itd, which take the writer type as a template parameter.
// Its method names and signatures are what those templates call, so they cannot be renamed here
// alone.
struct Escritor {
    using Nodo = pugi::xml_node;
    Nodo grupo(Nodo padre, const char* nombre) const { return padre.append_child(nombre); }
    void texto(Nodo n, const char* nombre, const QString& v, int maximo) const
    {
        // The text is cut to the given maximum and the element is omitted if nothing remains.
        NodoNuevoHijoTextoMax(n, QString::fromLatin1(nombre), v, maximo);
    }
    void fecha(Nodo n, const char* nombre, const QDateTime& d) const { NodoNuevoHijoFecha(n, QString::fromLatin1(nombre), d); }
    // The pairs alternate name and text; an odd count raises PorticError, and an empty last text
    // drops the whole group.
    void pares(Nodo n, const char* nombre, const QStringList& p) const { NodoNuevoHijo(n, QString::fromLatin1(nombre), p); }
};

void escribeParte(pugi::xml_node nodo, const itd::Parte& p)
{
    itd::EscribeParte(Escritor(), nodo, p);
}

void escribeTerminal(pugi::xml_node nodo, const itd::Terminal& t)
{
    itd::EscribeTerminal(Escritor(), nodo, t);
}

} // namespace

// The zero date stands for "not set": NodoNuevoHijoFecha writes only dates later than it.
TPorticITD::TPorticITD() : LoadingUnloading1_ActualDateAndTime(FechaCero()),
    ReleaseDetails_EstimatedDateAndTime(FechaCero()), AcceptanceDetails_EstimatedDateAndTime(FechaCero())
{
}

TPorticITD::~TPorticITD() = default;

QString TPorticITD::GeneraXML()
{
    // The previous document is destroyed here, so nodes kept from an earlier call must no longer
    // be used.
    pugi::xml_node raiz = nuevoDocumento("InlandTransportDetails");

    pugi::xml_node cab = grupo(raiz, "MessageHeader");
    texto(cab, "SenderIdentification", Header_SenderIdentification);
    texto(cab, "RecipientIdentification", Header_RecipientIdentification);
    texto(cab, "Number", Header_Number);
    // Written whatever its value, the zero date included, unlike the loading date further down.
    texto(cab, "DateAndTime", DateTimeToXSDateTime(Header_DateAndTime));

    pugi::xml_node dd = grupo(raiz, "DocumentDetails");
    texto(dd, "PCSDocumentNumber", PCSDocumentNumber);
    pugi::xml_node parties = grupo(dd, "Parties");
    texto(parties, "Type", QStringLiteral("TRANSPORT_OPERATOR"));
    // The values fill itd::Parte by position. They are all texts, so a changed order would put
    // them under the wrong elements without a compiler error; the agent below uses the same order.
    escribeParte(parties, {TransportOperator_PCSCode, TransportOperator_Name, TransportOperator_NationalIdentityNumber,
                           TransportOperator_DocumentReference, TransportOperator_StreetAddress, TransportOperator_City,
                           TransportOperator_PostalCode, TransportOperator_Contact1_Name, TransportOperator_Contact1_Phone,
                           TransportOperator_Contact1_Email, TransportOperator_Contact1_Fax});
    NodoNuevoHijoTexto(dd, QStringLiteral("Remark"), Remark);

    pugi::xml_node containers = grupo(raiz, "Containers");
    pugi::xml_node cd = grupo(containers, "ContainerDetails");
    NodoNuevoHijoTextoMax(cd, QStringLiteral("PlateNumber"), Container1_PlateNumber, 11);
    texto(cd, "ItemNumber", QString::number(Container1_ItemNumber));
    // The location name decides for the whole group: a city or a date without it is not written.
    if (!LoadingUnloading1_LocationName.isEmpty()) {
        pugi::xml_node lu = grupo(cd, "LoadingUnloadingDetails");
        texto(lu, "LocationName", LoadingUnloading1_LocationName);
        NodoNuevoHijoTextoMax(lu, QStringLiteral("City"), LoadingUnloading1_City, 35);
        NodoNuevoHijoFecha(lu, QStringLiteral("ActualDateAndTime"), LoadingUnloading1_ActualDateAndTime);
    }
    // Likewise, an agent without a PCS code is left out even if its other fields are filled.
    if (!TransportAgent_PCSCode.isEmpty())
        escribeParte(grupo(containers, "TransportAgent"),
                     {TransportAgent_PCSCode, TransportAgent_Name, TransportAgent_NationalIdentityNumber,
                      TransportAgent_DocumentReference, TransportAgent_StreetAddress, TransportAgent_City,
                      TransportAgent_PostalCode, TransportAgent_Contact1_Name, TransportAgent_Contact1_Phone,
                      TransportAgent_Contact1_Email, TransportAgent_Contact1_Fax});
    // The ReleaseDetails element is created before its content is looked at, so it is present even
    // when no release value is set; AcceptanceDetails behaves the same.
    escribeTerminal(grupo(containers, "ReleaseDetails"),
                    {ReleaseDetails_EstimatedDateAndTime, ReleaseDetails_VoyageNumber, ReleaseDetails_TruckPlateNumber,
                     ReleaseDetails_TrailerPlateNumber, ReleaseDetails_DriverName, ReleaseDetails_DriverNationalID,
                     ReleaseDetails_DriverPhone, ReleaseDetails_SealProvider, ReleaseDetails_SealValue});
    escribeTerminal(grupo(containers, "AcceptanceDetails"),
                    {AcceptanceDetails_EstimatedDateAndTime, AcceptanceDetails_VoyageNumber,
                     AcceptanceDetails_TruckPlateNumber, AcceptanceDetails_TrailerPlateNumber, AcceptanceDetails_DriverName,
                     AcceptanceDetails_DriverNationalID, AcceptanceDetails_DriverPhone, AcceptanceDetails_SealProvider,
                     AcceptanceDetails_SealValue});
    return XMLDoc()->toText();
}
