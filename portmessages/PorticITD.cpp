#include "portmessages/PorticITD.h"

#include "portmessages/PorticUtil.h"
#include "portmessages/xmlbind/Node.h"

using namespace PorticUtil;

namespace {

struct Parte {
    const QString &pcsCode, &name, &nif, &documentReference, &streetAddress, &city, &postalCode;
    const QString &contactName, &contactPhone, &contactEmail, &contactFax;
};

struct Terminal {
    const QDateTime& estimated;
    const QString &voyage, &truck, &trailer, &driverName, &driverId, &driverPhone, &sealProvider, &sealValue;
};

pugi::xml_node grupo(pugi::xml_node padre, const char* nombre) { return padre.append_child(nombre); }

void texto(pugi::xml_node padre, const char* nombre, const QString& valor)
{
    xmlbind::Node::setTextOf(padre.append_child(nombre), valor);
}

void escribeParte(pugi::xml_node nodo, const Parte& p)
{
    NodoNuevoHijoTextoMax(nodo, QStringLiteral("PCSCode"), p.pcsCode, 4);
    NodoNuevoHijoTextoMax(nodo, QStringLiteral("Name"), p.name, 175);
    NodoNuevoHijoTextoMax(nodo, QStringLiteral("NationalIdentityNumber"), p.nif, 35);
    NodoNuevoHijoTextoMax(nodo, QStringLiteral("DocumentReference"), p.documentReference, 35);
    NodoNuevoHijoTextoMax(nodo, QStringLiteral("StreetAddress"), p.streetAddress, 175);
    NodoNuevoHijoTextoMax(nodo, QStringLiteral("City"), p.city, 35);
    NodoNuevoHijoTextoMax(nodo, QStringLiteral("PostalCode"), p.postalCode, 10);
    if (p.contactName.isEmpty())
        return;
    pugi::xml_node c = grupo(nodo, "ContactInformation");
    NodoNuevoHijoTextoMax(c, QStringLiteral("Name"), p.contactName, 35);
    const QString tipo = QStringLiteral("Type"), detalle = QStringLiteral("Details"), detalles = QStringLiteral("ContactDetails");
    NodoNuevoHijo(c, detalles, {tipo, QStringLiteral("PHONE"), detalle, p.contactPhone});
    NodoNuevoHijo(c, detalles, {tipo, QStringLiteral("EMAIL"), detalle, p.contactEmail});
    NodoNuevoHijo(c, detalles, {tipo, QStringLiteral("FAX"), detalle, p.contactFax});
}

void escribeTerminal(pugi::xml_node nodo, const Terminal& t)
{
    NodoNuevoHijoFecha(nodo, QStringLiteral("EstimatedDateAndTime"), t.estimated);
    // Driver and seals go only with a truck.
    if (t.truck.isEmpty())
        return;
    pugi::xml_node rt = grupo(nodo, "RoadTransportDetails");
    NodoNuevoHijoTextoMax(rt, QStringLiteral("VoyageNumber"), t.voyage, 17);
    NodoNuevoHijoTextoMax(rt, QStringLiteral("TruckPlateNumber"), t.truck, 9);
    NodoNuevoHijoTextoMax(rt, QStringLiteral("TrailerPlateNumber"), t.trailer, 9);
    if (!t.driverName.isEmpty()) {
        pugi::xml_node d = grupo(rt, "DriverDetails");
        NodoNuevoHijoTextoMax(d, QStringLiteral("Name"), t.driverName, 35);
        NodoNuevoHijoTextoMax(d, QStringLiteral("NationalIdentityNumber"), t.driverId, 35);
        NodoNuevoHijoTextoMax(d, QStringLiteral("PhoneNumber"), t.driverPhone, 15);
    }
    if (!t.sealValue.isEmpty()) {
        pugi::xml_node s = grupo(nodo, "Seals");
        NodoNuevoHijoTextoMax(s, QStringLiteral("Provider"), t.sealProvider, 10);
        NodoNuevoHijoTextoMax(s, QStringLiteral("Value"), t.sealValue, 35);
    }
}

} // namespace

TPorticITD::TPorticITD() : LoadingUnloading1_ActualDateAndTime(FechaCero()),
    ReleaseDetails_EstimatedDateAndTime(FechaCero()), AcceptanceDetails_EstimatedDateAndTime(FechaCero())
{
}

TPorticITD::~TPorticITD() = default;

QString TPorticITD::GeneraXML()
{
    pugi::xml_node raiz = nuevoDocumento("InlandTransportDetails");

    pugi::xml_node cab = grupo(raiz, "MessageHeader");
    texto(cab, "SenderIdentification", Header_SenderIdentification);
    texto(cab, "RecipientIdentification", Header_RecipientIdentification);
    texto(cab, "Number", Header_Number);
    texto(cab, "DateAndTime", DateTimeToXSDateTime(Header_DateAndTime));

    pugi::xml_node dd = grupo(raiz, "DocumentDetails");
    texto(dd, "PCSDocumentNumber", PCSDocumentNumber);
    pugi::xml_node parties = grupo(dd, "Parties");
    texto(parties, "Type", QStringLiteral("TRANSPORT_OPERATOR"));
    escribeParte(parties, {TransportOperator_PCSCode, TransportOperator_Name, TransportOperator_NationalIdentityNumber,
                           TransportOperator_DocumentReference, TransportOperator_StreetAddress, TransportOperator_City,
                           TransportOperator_PostalCode, TransportOperator_Contact1_Name, TransportOperator_Contact1_Phone,
                           TransportOperator_Contact1_Email, TransportOperator_Contact1_Fax});
    NodoNuevoHijoTexto(dd, QStringLiteral("Remark"), Remark);

    pugi::xml_node containers = grupo(raiz, "Containers");
    pugi::xml_node cd = grupo(containers, "ContainerDetails");
    NodoNuevoHijoTextoMax(cd, QStringLiteral("PlateNumber"), Container1_PlateNumber, 11);
    texto(cd, "ItemNumber", QString::number(Container1_ItemNumber));
    if (!LoadingUnloading1_LocationName.isEmpty()) {
        pugi::xml_node lu = grupo(cd, "LoadingUnloadingDetails");
        texto(lu, "LocationName", LoadingUnloading1_LocationName);
        NodoNuevoHijoTextoMax(lu, QStringLiteral("City"), LoadingUnloading1_City, 35);
        NodoNuevoHijoFecha(lu, QStringLiteral("ActualDateAndTime"), LoadingUnloading1_ActualDateAndTime);
    }
    if (!TransportAgent_PCSCode.isEmpty())
        escribeParte(grupo(containers, "TransportAgent"),
                     {TransportAgent_PCSCode, TransportAgent_Name, TransportAgent_NationalIdentityNumber,
                      TransportAgent_DocumentReference, TransportAgent_StreetAddress, TransportAgent_City,
                      TransportAgent_PostalCode, TransportAgent_Contact1_Name, TransportAgent_Contact1_Phone,
                      TransportAgent_Contact1_Email, TransportAgent_Contact1_Fax});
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
