/*
 * Writes the message from its properties: GeneraXML starts a new document, appends the header, the
 * document details and the container and transport blocks one after the other, and returns the
 * text. Elements come out in the order of the calls, so moving a call moves its element. Party and
 * terminal blocks go through the templates of EscrituraITD.h, which reach the XML tree by way of
 * the adapter Escritor.
 */
#include "portmessages/ValenciaportITD.h"

#include "portmessages/EscrituraITD.h"

using namespace ValenciaportUtil;

namespace {

// The writing templates are handed this type, so its member names and signatures are what ties
// them to this XML library; change them together.
struct Escritor {
    using Nodo = XmlElement;
    // A reference, so the zone has to outlive the writer. Both uses create the writer as a
    // temporary inside one call, during which the zone stays alive.
    const QTimeZone& zona;
    Nodo grupo(Nodo padre, const char* nombre) const { return padre.appendChild(QString::fromLatin1(nombre)); }
    void texto(Nodo n, const char* nombre, const QString& v, int maximo) const
    {
        NodoNuevoTexto(n, QString::fromLatin1(nombre), v, maximo);
    }
    void fecha(Nodo n, const char* nombre, const QDateTime& d) const { NodoNuevoFecha(n, QString::fromLatin1(nombre), d, zona); }
    void pares(Nodo n, const char* nombre, const QStringList& p) const { NodoNuevoHijo(n, QString::fromLatin1(nombre), p); }
};

void escribeParte(XmlElement nodo, const itd::Parte& p)
{
    // The party fields passed from GeneraXML include no date, so the system zone is here to fill
    // the member.
    itd::EscribeParte(Escritor{QTimeZone::systemTimeZone()}, nodo, p);
}

void escribeTerminal(XmlElement nodo, const itd::Terminal& t, const QTimeZone& zona)
{
    itd::EscribeTerminal(Escritor{zona}, nodo, t);
}

} // namespace

TValenciaportITD::TValenciaportITD() = default;
TValenciaportITD::~TValenciaportITD() = default;

QString TValenciaportITD::GeneraXML(const QTimeZone& zona)
{
    // Has to come first, so that Raiz() below gives the root of the new document.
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
    // Filled by position with one text after another: two swapped fields would still compile and
    // end up in each other's element.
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
    // The location name decides for the whole block: with it empty, a city or an actual date that
    // is set is not written either.
    if (!FLoadingUnloading1_LocationName.isEmpty()) {
        XmlElement lu = cd.appendChild(QStringLiteral("LoadingUnloadingDetails"));
        lu.appendTextChild(QStringLiteral("LocationName"), FLoadingUnloading1_LocationName);
        NodoNuevoTexto(lu, QStringLiteral("City"), FLoadingUnloading1_City, 35);
        NodoNuevoFecha(lu, QStringLiteral("ActualDateAndTime"), FLoadingUnloading1_ActualDateAndTime, zona);
    }
    // The code decides here: an agent with a name but no PCSCode is left out.
    if (!FTransportAgent_PCSCode.isEmpty()) {
        XmlElement ta = containers.appendChild(QStringLiteral("TransportAgent"));
        escribeParte(ta, {FTransportAgent_PCSCode, FTransportAgent_Name, FTransportAgent_NationalIdentityNumber,
                          FTransportAgent_DocumentReference, FTransportAgent_StreetAddress, FTransportAgent_City,
                          FTransportAgent_PostalCode, FTransportAgent_Contact1_Name, FTransportAgent_Contact1_Phone,
                          FTransportAgent_Contact1_Email, FTransportAgent_Contact1_Fax});
    }
    // Appended without a test, so ReleaseDetails is in the document even when all its fields are
    // empty. The values go by position: date, voyage, plates, driver, seal.
    escribeTerminal(containers.appendChild(QStringLiteral("ReleaseDetails")),
                    {FReleaseDetails_EstimatedDateAndTime, FReleaseDetails_VoyageNumber, FReleaseDetails_TruckPlateNumber,
                     FReleaseDetails_TrailerPlateNumber, FReleaseDetails_DriverName, FReleaseDetails_DriverNationalID,
                     FReleaseDetails_DriverPhone, FReleaseDetails_SealProvider, FReleaseDetails_SealValue},
                    zona);
    // Same order of values as for the release, and likewise present when empty.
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
