#include "portmessages/ValenciaportITD.h"

using namespace ValenciaportUtil;

namespace {

struct Parte {
    const QString &pcsCode, &name, &nif, &documentReference, &streetAddress, &city, &postalCode;
    const QString &contactName, &contactPhone, &contactEmail, &contactFax;
};

struct Terminal {
    const QDateTime& estimated;
    const QString &voyage, &truck, &trailer, &driverName, &driverId, &driverPhone, &sealProvider, &sealValue;
};

void escribeParte(XmlElement nodo, const Parte& p)
{
    NodoNuevoTexto(nodo, QStringLiteral("PCSCode"), p.pcsCode, 4);
    NodoNuevoTexto(nodo, QStringLiteral("Name"), p.name, 175);
    NodoNuevoTexto(nodo, QStringLiteral("NationalIdentityNumber"), p.nif, 35);
    NodoNuevoTexto(nodo, QStringLiteral("DocumentReference"), p.documentReference, 35);
    NodoNuevoTexto(nodo, QStringLiteral("StreetAddress"), p.streetAddress, 175);
    NodoNuevoTexto(nodo, QStringLiteral("City"), p.city, 35);
    NodoNuevoTexto(nodo, QStringLiteral("PostalCode"), p.postalCode, 10);
    if (p.contactName.isEmpty())
        return;
    XmlElement c = nodo.appendChild(QStringLiteral("ContactInformation"));
    NodoNuevoTexto(c, QStringLiteral("Name"), p.contactName, 35);
    const QString tipo = QStringLiteral("Type"), detalle = QStringLiteral("Details"), grupo = QStringLiteral("ContactDetails");
    NodoNuevoHijo(c, grupo, {tipo, QStringLiteral("PHONE"), detalle, p.contactPhone});
    NodoNuevoHijo(c, grupo, {tipo, QStringLiteral("EMAIL"), detalle, p.contactEmail});
    NodoNuevoHijo(c, grupo, {tipo, QStringLiteral("FAX"), detalle, p.contactFax});
}

void escribeTerminal(XmlElement nodo, const Terminal& t, const QTimeZone& zona)
{
    NodoNuevoFecha(nodo, QStringLiteral("EstimatedDateAndTime"), t.estimated, zona);
    if (t.truck.isEmpty())
        return;
    XmlElement rt = nodo.appendChild(QStringLiteral("RoadTransportDetails"));
    NodoNuevoTexto(rt, QStringLiteral("VoyageNumber"), t.voyage, 17);
    NodoNuevoTexto(rt, QStringLiteral("TruckPlateNumber"), t.truck, 9);
    NodoNuevoTexto(rt, QStringLiteral("TrailerPlateNumber"), t.trailer, 9);
    if (!t.driverName.isEmpty()) {
        XmlElement d = rt.appendChild(QStringLiteral("DriverDetails"));
        NodoNuevoTexto(d, QStringLiteral("Name"), t.driverName, 35);
        NodoNuevoTexto(d, QStringLiteral("NationalIdentityNumber"), t.driverId, 35);
        NodoNuevoTexto(d, QStringLiteral("PhoneNumber"), t.driverPhone, 15);
    }
    if (!t.sealValue.isEmpty()) {
        XmlElement s = nodo.appendChild(QStringLiteral("Seals"));
        NodoNuevoTexto(s, QStringLiteral("Provider"), t.sealProvider, 10);
        NodoNuevoTexto(s, QStringLiteral("Value"), t.sealValue, 35);
    }
}

} // namespace

TValenciaportITD::TValenciaportITD() = default;
TValenciaportITD::~TValenciaportITD() = default;

QString TValenciaportITD::GeneraXML(const QTimeZone& zona)
{
    NuevoDocumento(QStringLiteral("InlandTransportDetails"));
    XmlElement raiz = Raiz();

    XmlElement cab = raiz.appendChild(QStringLiteral("MessageHeader"));
    cab.appendTextChild(QStringLiteral("SenderIdentification"), FHeader_SenderIdentification);
    cab.appendTextChild(QStringLiteral("RecipientIdentification"), FHeader_RecipientIdentification);
    cab.appendTextChild(QStringLiteral("Number"), FHeader_Number);
    cab.appendTextChild(QStringLiteral("DateAndTime"), DateTimeToXML(FHeader_DateAndTime, zona));

    XmlElement dd = raiz.appendChild(QStringLiteral("DocumentDetails"));
    dd.appendTextChild(QStringLiteral("PCSDocumentNumber"), FPCSDocumentNumber);
    XmlElement parties = dd.appendChild(QStringLiteral("Parties"));
    parties.appendTextChild(QStringLiteral("Type"), QStringLiteral("TRANSPORT_OPERATOR"));
    escribeParte(parties, {FTransportOperator_PCSCode, FTransportOperator_Name, FTransportOperator_NationalIdentityNumber,
                           FTransportOperator_DocumentReference, FTransportOperator_StreetAddress, FTransportOperator_City,
                           FTransportOperator_PostalCode, FTransportOperator_Contact1_Name,
                           FTransportOperator_Contact1_Phone, FTransportOperator_Contact1_Email,
                           FTransportOperator_Contact1_Fax});
    NodoNuevoTexto(dd, QStringLiteral("Remark"), FRemark);

    XmlElement containers = raiz.appendChild(QStringLiteral("Containers"));
    XmlElement cd = containers.appendChild(QStringLiteral("ContainerDetails"));
    NodoNuevoTexto(cd, QStringLiteral("PlateNumber"), FContainer1_PlateNumber, 11);
    cd.appendTextChild(QStringLiteral("ItemNumber"), QString::number(FContainer1_ItemNumber));
    if (!FLoadingUnloading1_LocationName.isEmpty()) {
        XmlElement lu = cd.appendChild(QStringLiteral("LoadingUnloadingDetails"));
        lu.appendTextChild(QStringLiteral("LocationName"), FLoadingUnloading1_LocationName);
        NodoNuevoTexto(lu, QStringLiteral("City"), FLoadingUnloading1_City, 35);
        NodoNuevoFecha(lu, QStringLiteral("ActualDateAndTime"), FLoadingUnloading1_ActualDateAndTime, zona);
    }
    if (!FTransportAgent_PCSCode.isEmpty()) {
        XmlElement ta = containers.appendChild(QStringLiteral("TransportAgent"));
        escribeParte(ta, {FTransportAgent_PCSCode, FTransportAgent_Name, FTransportAgent_NationalIdentityNumber,
                          FTransportAgent_DocumentReference, FTransportAgent_StreetAddress, FTransportAgent_City,
                          FTransportAgent_PostalCode, FTransportAgent_Contact1_Name, FTransportAgent_Contact1_Phone,
                          FTransportAgent_Contact1_Email, FTransportAgent_Contact1_Fax});
    }
    escribeTerminal(containers.appendChild(QStringLiteral("ReleaseDetails")),
                    {FReleaseDetails_EstimatedDateAndTime, FReleaseDetails_VoyageNumber, FReleaseDetails_TruckPlateNumber,
                     FReleaseDetails_TrailerPlateNumber, FReleaseDetails_DriverName, FReleaseDetails_DriverNationalID,
                     FReleaseDetails_DriverPhone, FReleaseDetails_SealProvider, FReleaseDetails_SealValue},
                    zona);
    escribeTerminal(containers.appendChild(QStringLiteral("AcceptanceDetails")),
                    {FAcceptanceDetails_EstimatedDateAndTime, FAcceptanceDetails_VoyageNumber,
                     FAcceptanceDetails_TruckPlateNumber, FAcceptanceDetails_TrailerPlateNumber,
                     FAcceptanceDetails_DriverName, FAcceptanceDetails_DriverNationalID, FAcceptanceDetails_DriverPhone,
                     FAcceptanceDetails_SealProvider, FAcceptanceDetails_SealValue},
                    zona);
    return XMLDoc()->toText();
}

#define VP_CLASE TValenciaportITD
VP_DEFINE_TABLA("InlandTransportDetails", TVALENCIAPORTITD_PROPIEDADES)
#undef VP_CLASE
