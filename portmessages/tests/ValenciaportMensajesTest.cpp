/*
 * Checks how the message classes turn XML text into named properties, and how the outgoing
 * InlandTransportDetails message turns properties into XML. The helpers below build small
 * documents around a shared header; a reader parses them through CreateXML, ProcesaXML or one of
 * the basic constructors, and the tests then compare accessors or the text of the XmlError.
 * Strictness is an argument of the call, so the tests hold no shared switch and need no order
 * among themselves. The tests of the writer set properties first, call GeneraXML, and compare the
 * text or parse it again.
 */
#include <gtest/gtest.h>

#include "portmessages/tests/ValenciaportPrinters.h"

#include <functional>
#include <set>

#include "portmessages/ValenciaportACK.h"
#include "portmessages/ValenciaportDUT.h"
#include "portmessages/ValenciaportITD.h"
#include "portmessages/ValenciaportOA.h"
#include "portmessages/ValenciaportOE.h"
#include "xml/XmlError.h"

using namespace ValenciaportUtil;

namespace {

// A complete header whose time, 08:30 at +02:00, is read as 06:30 UTC. It stands on one line with
// the rest of the document, so changing its length moves the column number that one of the error
// cases expects.
const char* kCabecera = "<MessageHeader><SenderIdentification>VALENCIAPORT</SenderIdentification>"
                        "<RecipientIdentification>JSRO</RecipientIdentification><Number>ABCD0000000042</Number>"
                        "<DateAndTime>2024-05-10T08:30:00+02:00</DateAndTime><Version>1.1</Version>"
                        "<Type>ORIGINAL_DUT</Type><Function>ORIGINAL</Function></MessageHeader>";
// The two parties given to a unified document by default. Without CONTAINER_PROVIDER even a
// tolerant read fails, so tests that pass their own parties usually append to this text. Its
// length also counts towards the expected error column.
const char* kPartes = "<Parties><Type>CONTRACTING_PARTY</Type><PCSCode>CPTY</PCSCode><Name>Contratante</Name></Parties>"
                      "<Parties><Type>CONTAINER_PROVIDER</Type><PCSCode>PROV</PCSCode><Name>Naviera</Name></Parties>";

// Wraps the pieces in a unified document. The parties come before dd, so anything in dd stands
// behind them, and containers is the content of Containers, which is present even when empty
// because the reader requires it.
QString dut(const QString& dd, const QString& containers = {}, const QString& partes = QString::fromUtf8(kPartes))
{
    return QStringLiteral("<UnifiedInlandTransportDocument>") + QString::fromUtf8(kCabecera) +
        QStringLiteral("<DocumentDetails>") + partes + dd + QStringLiteral("</DocumentDetails><Containers>") +
        containers + QStringLiteral("</Containers></UnifiedInlandTransportDocument>");
}

// Builds an order, or another message of the same layout, under the given root. No parties are
// added here: unlike the unified document, an order can be read without them.
QString orden(const char* raiz, const QString& dd, const QString& containers = {})
{
    const QString r = QString::fromLatin1(raiz);
    return QLatin1Char('<') + r + QLatin1Char('>') + QString::fromUtf8(kCabecera) + QStringLiteral("<DocumentDetails>") +
        dd + QStringLiteral("</DocumentDetails><Containers>") + containers + QStringLiteral("</Containers></") + r +
        QLatin1Char('>');
}

// Gives the message of an XmlError, or "(sin error)" when nothing is thrown. Other exception types
// pass through and fail the test.
template <class F>
QString errorOf(F&& f)
{
    try {
        f();
    } catch (const XmlError& e) {
        return e.mensaje();
    }
    return QStringLiteral("(sin error)");
}

// Expected instants are written in UTC; offsets in the XML must already have been applied by the
// reader.
QDateTime utc(int y, int mo, int d, int h, int mi)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi), Qt::UTC);
}

} // namespace

TEST(ValenciaportMensaje, HeaderAndLoadingErrors)
{
    // With empty details and containers this is close to the smallest unified document that
    // parses: header, the two default parties and the two required groups.
    auto m = TValenciaportDUT::CreateXML(dut({}));
    EXPECT_EQ(m->Header_Number(), "ABCD0000000042");
    EXPECT_EQ(m->Header_SenderIdentification(), "VALENCIAPORT");
    EXPECT_EQ(m->Header_RecipientIdentification(), "JSRO");
    EXPECT_EQ(m->Header_DateAndTime(), utc(2024, 5, 10, 6, 30));
    EXPECT_EQ(m->Header_Version(), "1.1");
    EXPECT_EQ(m->Header_Type(), "ORIGINAL_DUT");
    EXPECT_EQ(m->Header_Function(), "ORIGINAL");
    EXPECT_EQ(m->NombreRaiz(), "UnifiedInlandTransportDocument");

    // A message without a document is a legal object. Asking its root name fails, and the same
    // object is then used for several loads that fail as well.
    TValenciaportMensaje vacio;
    EXPECT_EQ(errorOf([&] { vacio.NombreRaiz(); }), "No se puede obtener NombreRaiz sin inicializar el XML previamente.");
    // An empty text has no root element and neither has a lone comment, so both give the message
    // about the unknown kind.
    EXPECT_EQ(errorOf([&] { vacio.ProcesaXML(QString()); }), "No se ha podido identificar el tipo de mensaje.");
    EXPECT_EQ(errorOf([&] { vacio.ProcesaXML(QStringLiteral("<!-- -->")); }), "No se ha podido identificar el tipo de mensaje.");
    EXPECT_TRUE(errorOf([&] { vacio.ProcesaXML(QStringLiteral("<a><b></a>")); }).startsWith("El documento XML no es válido"));
    // The base class reads the header of any kind.
    auto base = TValenciaportMensaje::CreateXML(orden("Acknowledgment", {}));
    // The base class accepts this root without comparing it with anything; the check of the
    // expected root belongs to the derived classes.
    EXPECT_EQ(base->NombreRaiz(), "Acknowledgment");
    EXPECT_EQ(base->Header_Number(), "ABCD0000000042");
}

TEST(ValenciaportMensaje, BadInputEndsInAClearError)
{
    struct Case {
        QString xml;
        QString error;
    };
    const QString cont = QStringLiteral("<ContainerDetails><ItemNumber>1</ItemNumber></ContainerDetails>");
    // The cases follow the path of a read: first the root name, then MessageHeader,
    // DocumentDetails and Containers, which must exist although optional elements may be missing.
    // A party without Type fails even when the needed parties come behind it, because the search
    // meets it first. Values that cannot be converted are quoted in the error, and a text element
    // that holds other elements is refused by name.
    const Case cases[] = {
        {orden("ReleaseOrder", {}), "El mensaje no es del tipo esperado: su raíz es ReleaseOrder y se esperaba UnifiedInlandTransportDocument."},
        {QStringLiteral("<UnifiedInlandTransportDocument><DocumentDetails/><Containers/></UnifiedInlandTransportDocument>"),
         "No se ha encontrado el nodo hijo MessageHeader."},
        {QStringLiteral("<UnifiedInlandTransportDocument>") + QString::fromUtf8(kCabecera) +
             QStringLiteral("<Containers/></UnifiedInlandTransportDocument>"),
         "No se ha encontrado el nodo hijo DocumentDetails."},
        {QStringLiteral("<UnifiedInlandTransportDocument>") + QString::fromUtf8(kCabecera) + QStringLiteral("<DocumentDetails>") +
             QString::fromUtf8(kPartes) + QStringLiteral("</DocumentDetails></UnifiedInlandTransportDocument>"),
         "No se ha encontrado el nodo hijo Containers."},
        {dut({}, {}, QStringLiteral("<Parties><Type>CONTRACTING_PARTY</Type></Parties>")),
         "No se ha encontrado el nodo con Type=CONTAINER_PROVIDER en el grupo Parties."},
        {dut({}, {}, QStringLiteral("<Other/>")), "No se ha encontrado el grupo de nodos Parties."},
        {dut({}, {}, QStringLiteral("<Parties><Name>sin tipo</Name></Parties>") + QString::fromUtf8(kPartes)),
         "No se ha encontrado el nodo hijo Type."},
        {dut(QStringLiteral("<ClosingTimeValidDate>mañana</ClosingTimeValidDate>")),
         "«mañana» no es una fecha y hora XML válida."},
        {dut(QStringLiteral("<References><BookingNumber><X>1</X></BookingNumber></References>")),
         "El elemento BookingNumber contiene otros elementos y no puede leerse como texto."},
        {dut({}, QStringLiteral("<ContainerDetails><ReeferContainerDetails><HumidityPercentage>abc</HumidityPercentage>"
                                "</ReeferContainerDetails></ContainerDetails>")),
         "«abc» no es un número decimal válido."},
        {dut({}, QStringLiteral("<ContainerDetails><ReeferContainerDetails><ControlledAtmosphereSettings><OxygenPercentage>"
                                "x</OxygenPercentage></ControlledAtmosphereSettings></ReeferContainerDetails></ContainerDetails>")),
         "«x» no es un número decimal válido."},
        {dut({}, QStringLiteral("<ReleaseDetails><Remarks><Remark>sin tipo</Remark></Remarks></ReleaseDetails>")),
         "No se ha encontrado el nodo hijo Type."},
        {QStringLiteral("<!DOCTYPE x [<!ENTITY a \"b\">]>") + dut({}),
         "El documento XML contiene una declaración de tipo de documento (DTD), que no se admite."},
        {dut(QStringLiteral("<OperationType>&xxe;</OperationType>")),
         "El documento XML contiene una referencia no admitida «&xxe;» (línea 1, columna 556)."},
    };
    for (const Case& c : cases) {
        // A new message for each case keeps a failed load from influencing the next one.
        TValenciaportDUT m;
        EXPECT_EQ(errorOf([&] { m.ProcesaXML(c.xml); }), c.error) << c.xml.toStdString();
    }
    // Each kind checks its own root, and the error names both the root found and the one expected.
    EXPECT_EQ(errorOf([] { TValenciaportOE::CreateXML(orden("AcceptanceOrder", {})); }),
              "El mensaje no es del tipo esperado: su raíz es AcceptanceOrder y se esperaba ReleaseOrder.");
    EXPECT_EQ(errorOf([] { TValenciaportOA::CreateXML(orden("ReleaseOrder", {})); }),
              "El mensaje no es del tipo esperado: su raíz es ReleaseOrder y se esperaba AcceptanceOrder.");
    EXPECT_EQ(errorOf([] { TValenciaportACK::CreateXML(orden("ReleaseOrder", {})); }),
              "El mensaje no es del tipo esperado: su raíz es ReleaseOrder y se esperaba Acknowledgment.");
}

TEST(ValenciaportDUT, DocumentDetailsPartiesVesselsAndPorts)
{
    // The two vessels spell the call sign differently on purpose, CallSign and Call-sign, to show
    // which one this document kind reads. The associated reference numbers are repeated elements
    // that must end up in one property.
    const QString dd = QStringLiteral(
        "<OperationType>EXPORT</OperationType><TransportType>CARRIER_HAULAGE</TransportType>"
        "<IsRailTransport>1</IsRailTransport><OceanCarrier><SCAC>MSCU</SCAC><Name>MSC</Name></OceanCarrier>"
        "<ClosingTimeValidDate>2024-05-12T10:00:00Z</ClosingTimeValidDate>"
        "<References><PCSDocumentNumber>DUT1</PCSDocumentNumber><BookingNumber>BK</BookingNumber><BLNumber>BL</BLNumber>"
        "<ForwarderFileNumber>FF</ForwarderFileNumber><AssociatedDocumentReferenceNumbers>A1</AssociatedDocumentReferenceNumbers>"
        "<AssociatedDocumentReferenceNumbers>B2</AssociatedDocumentReferenceNumbers>"
        "<AssociatedDocumentReferenceNumbers>C3</AssociatedDocumentReferenceNumbers></References>"
        "<LoadingVesselDetails><VesselName>V1</VesselName><CallSign>NO</CallSign></LoadingVesselDetails>"
        "<UnloadingVesselDetails><VesselName>V2</VesselName><Call-sign>CS2</Call-sign><VoyageNumber>VY</VoyageNumber>"
        "<BerthRequestNumber>BR</BerthRequestNumber></UnloadingVesselDetails>"
        "<Ports><Function>LOADING</Function><UNLOCODE>ESVLC</UNLOCODE><Name>Valencia</Name></Ports>"
        "<Ports><Function>DESTINATION</Function><UNLOCODE>GBLIV</UNLOCODE><Name>Liverpool</Name></Ports>");
    // The operator has a full address and a contact with phone and e-mail but no fax. Other
    // separates the last party from the rest, so SHIPPER falls outside the first run and must not
    // be found.
    const QString partes = QString::fromUtf8(kPartes) + QStringLiteral(
        "<Parties><Type>TRANSPORT_OPERATOR</Type><PCSCode>JSRO</PCSCode><Name>Jasaro</Name>"
        "<NationalIdentityNumber>B1</NationalIdentityNumber><DocumentReference>DR</DocumentReference>"
        "<StreetAddress>Calle</StreetAddress><City>Graja</City><PostalCode>16251</PostalCode>"
        "<ContactInformation><Name>Ana</Name><ContactDetails><Type>PHONE</Type><Details>600</Details></ContactDetails>"
        "<ContactDetails><Type>EMAIL</Type><Details>a@b.es</Details></ContactDetails></ContactInformation>"
        "<AuthorizationNumber>AUT</AuthorizationNumber></Parties>"
        "<Other/><Parties><Type>SHIPPER</Type><Name>segundo grupo</Name></Parties>");
    auto m = TValenciaportDUT::CreateXML(dut(dd, {}, partes));
    EXPECT_EQ(m->OperationType(), "EXPORT");
    EXPECT_EQ(m->TransportType(), "CARRIER_HAULAGE");
    EXPECT_TRUE(m->IsRailTransport());
    EXPECT_EQ(m->OceanCarrier_SCAC(), "MSCU");
    EXPECT_EQ(m->ClosingTimeValidDate(), utc(2024, 5, 12, 10, 0));
    EXPECT_EQ(m->BLNumber(), "BL");
    // Repeated elements are joined with a comma and a space, in document order.
    EXPECT_EQ(m->AssociatedDocumentReferenceNumbers(), "A1, B2, C3");
    EXPECT_EQ(m->ContractingParty_PCSCode(), "CPTY");
    EXPECT_EQ(m->ContainerProvider_Name(), "Naviera");
    EXPECT_EQ(m->TransportOperator_PostalCode(), "16251");
    EXPECT_EQ(m->TransportOperator_Contact1_Name(), "Ana");
    EXPECT_EQ(m->TransportOperator_Contact1_Phone(), "600");
    EXPECT_EQ(m->TransportOperator_Contact1_Email(), "a@b.es");
    // Contact details are picked by their Type, not by position, so a missing FAX leaves the
    // property empty and does not shift the others.
    EXPECT_EQ(m->TransportOperator_Contact1_Fax(), "");
    EXPECT_EQ(m->TransportOperator_AuthorizationNumber(), "AUT");
    EXPECT_EQ(m->Shipper_Name(), ""); // only in a second run of Parties
    EXPECT_EQ(m->Importer_PCSCode(), "");
    EXPECT_EQ(m->LoadingVessel_VesselName(), "V1");
    EXPECT_EQ(m->LoadingVessel_CallSign(), ""); // the unified document names it Call-sign
    EXPECT_EQ(m->UnloadingVessel_CallSign(), "CS2");
    // The berth request number is read from the same vessel group as the call sign.
    EXPECT_EQ(m->UnloadingVessel_BerthRequestNumber(), "BR");
    EXPECT_EQ(m->PortLoading_UNLOCODE(), "ESVLC");
    // Ports are told apart by Function; ORIGIN is not in the text, so its code stays empty without
    // an error.
    EXPECT_EQ(m->PortDestination_Name(), "Liverpool");
    EXPECT_EQ(m->PortOrigin_UNLOCODE(), "");
    EXPECT_EQ(m->Container1_Goods_ItemNumber(), 0); // no Goods
    EXPECT_EQ(m->Container1_ItemNumber(), 0);       // no ContainerDetails

    // This flag is true for exactly "true" and "1". Upper case, other words and an empty element
    // are false and raise nothing.
    const std::pair<const char*, bool> rail[] = {{"true", true}, {"1", true}, {"TRUE", false}, {"yes", false}, {"", false}};
    for (const auto& [t, v] : rail)
        EXPECT_EQ(TValenciaportDUT::CreateXML(dut(QStringLiteral("<IsRailTransport>%1</IsRailTransport>").arg(QLatin1String(t))))
                      ->IsRailTransport(), v) << t;
}

TEST(ValenciaportDUT, RemarksAreAppendedAndComposed)
{
    // A Ports element stands between the remarks, one remark has no Type and one has a type this
    // level does not use. Reading must go through all of that and still reach B, which is unlike
    // the parties, whose run ends at the first other element.
    const QString dd = QStringLiteral(
        "<Remarks><Type>FROM_CONTRACTING_COMPANY</Type><Remark>A</Remark></Remarks>"
        "<Ports><Function>ORIGIN</Function><UNLOCODE>X</UNLOCODE></Ports>"
        "<Remarks><Type>TO_RELEASE_COMPANY</Type><Remark>ignorada</Remark></Remarks>"
        "<Remarks><Remark>sin tipo</Remark></Remarks>"
        "<Remarks><Type>FROM_CONTRACTING_COMPANY</Type><Remark>B</Remark></Remarks>");
    auto m = TValenciaportDUT::CreateXML(dut(dd));
    // Remarks of one type are appended without a separator, so A and B give "AB".
    EXPECT_EQ(m->Remarks_FromContractingCompany(), "AB");
    // The composed texts have one labelled line for each remark that is not empty, and the line
    // ends in CRLF even when it is the last.
    EXPECT_EQ(m->Remarks_ReleaseCalculated(), "De la Empresa Contratante: AB\r\n");
    EXPECT_EQ(m->Remarks_AcceptanceCalculated(), "De la Empresa Contratante: AB\r\n");

    // A remark inside ReleaseDetails goes into the release text alone; the acceptance text stays
    // empty instead of showing a label without content.
    auto r = TValenciaportDUT::CreateXML(dut({}, QStringLiteral(
        "<ReleaseDetails><Remarks><Type>TO_RELEASE_COMPANY</Type><Remark>R</Remark></Remarks></ReleaseDetails>")));
    EXPECT_EQ(r->Release_Remark(), "R");
    EXPECT_EQ(r->Remarks_ReleaseCalculated(), "Observaciones para la empresa de entrega: R\r\n");
    EXPECT_EQ(r->Remarks_AcceptanceCalculated(), "");

    // The remarks are given in an order that differs from the one expected below, to show that the
    // composed text follows a fixed sequence and not the document.
    const QString todo = QStringLiteral(
        "<Remarks><Type>SYSTEM</Type><Remark>S</Remark></Remarks>"
        "<Remarks><Type>FROM_TRANSPORT_OPERATOR</Type><Remark>FT</Remark></Remarks>"
        "<Remarks><Type>TO_TRANSPORT_OPERATOR</Type><Remark>TT</Remark></Remarks>"
        "<Remarks><Type>FROM_CONTAINER_PROVIDER</Type><Remark>CP</Remark></Remarks>"
        "<Remarks><Type>FROM_CONTRACTING_COMPANY</Type><Remark>CC</Remark></Remarks>");
    auto t = TValenciaportDUT::CreateXML(dut(todo, QStringLiteral(
        "<ReleaseDetails><Remarks><Type>TO_RELEASE_COMPANY</Type><Remark>RR</Remark></Remarks></ReleaseDetails>"
        "<AcceptanceDetails><Remarks><Type>TO_ACCEPTANCE_COMPANY</Type><Remark>AA</Remark></Remarks></AcceptanceDetails>")));
    // The sequence is contracting company, equipment provider, to the operator, from the operator,
    // the terminal's own remark and the system.
    EXPECT_EQ(t->Remarks_ReleaseCalculated(),
              "De la Empresa Contratante: CC\r\nDel Proveedor del Equipamiento: CP\r\nPara el Operador de Transporte: TT\r\n"
              "Del Operador de Transporte: FT\r\nObservaciones para la empresa de entrega: RR\r\nDel sistema: S\r\n");
    // This differs from the release text in its fifth line, which has the label and the remark of
    // the acceptance terminal.
    EXPECT_EQ(t->Remarks_AcceptanceCalculated(),
              "De la Empresa Contratante: CC\r\nDel Proveedor del Equipamiento: CP\r\nPara el Operador de Transporte: TT\r\n"
              "Del Operador de Transporte: FT\r\nObservaciones para la empresa de admision: AA\r\nDel sistema: S\r\n");
}

TEST(ValenciaportDUT, TerminalsCompaniesAndSystemRemark)
{
    // Gives the release company once as a party, with postal code and contact, so that the
    // terminal's own data in the containers part can be seen to override it.
    const QString partes = QString::fromUtf8(kPartes) + QStringLiteral(
        "<Parties><Type>RELEASE_COMPANY</Type><PCSCode>OLD</PCSCode><PostalCode>46000</PostalCode>"
        "<ContactInformation><Name>Luis</Name><ContactDetails><Type>FAX</Type><Details>963</Details></ContactDetails>"
        "</ContactInformation></Parties>");
    // Fills the release side almost completely and the acceptance side with remarks only, so that
    // mixing up the two terminals would show. TransportAgent stands beside them, not inside
    // either.
    const QString cont = QStringLiteral(
        "<ReleaseDetails><ReleaseCompany><PCSCode>NEW</PCSCode><Name>Terminal</Name></ReleaseCompany>"
        "<ContainerLine><Code>WEC</Code><Name>Linea</Name></ContainerLine>"
        "<References><ContainerProviderReference>CPR</ContainerProviderReference>"
        "<ReleaseCompanyReference>RCR</ReleaseCompanyReference><PCSDocumentNumber>P1</PCSDocumentNumber>"
        "<BarCode>BC</BarCode><LocatorCode>LC</LocatorCode><ContainerListReference>CL</ContainerListReference></References>"
        "<DatesAndTimes><ClosingTimeValidDate>2024-05-10T10:00:00Z</ClosingTimeValidDate><Expiration>2024-05-11T10:00:00Z</Expiration>"
        "<ValidFrom>2024-05-09T10:00:00Z</ValidFrom><ProposedByContractingCompany>2024-05-10T08:00:00Z</ProposedByContractingCompany>"
        "<Actual>2024-05-10T09:00:00Z</Actual></DatesAndTimes>"
        "<Remarks><Type>SYSTEM</Type><Remark>S</Remark></Remarks>"
        "<Seals><Provider>CARRIER</Provider><Value>SEAL1</Value></Seals>"
        "<RoadTransportDetails><VoyageNumber>2024/15</VoyageNumber><TruckPlateNumber>1234ABC</TruckPlateNumber>"
        "<DriverDetails><Name>Pedro</Name><NationalIdentityNumber>X1</NationalIdentityNumber></DriverDetails>"
        "</RoadTransportDetails></ReleaseDetails>"
        "<AcceptanceDetails><Remarks><Type>TO_ACCEPTANCE_COMPANY</Type><Remark>R</Remark></Remarks>"
        "<Remarks><Type>SYSTEM</Type><Remark>S</Remark></Remarks></AcceptanceDetails>"
        "<TransportAgent><PCSCode>MAIB</PCSCode><NationalIdentityNumber>B9</NationalIdentityNumber><UNLOCODE>ESRAO</UNLOCODE>"
        "<ContactInformation><Name>Marta</Name><ContactDetails><Type>FAX</Type><Details>961</Details></ContactDetails>"
        "</ContactInformation></TransportAgent>");
    auto m = TValenciaportDUT::CreateXML(dut({}, cont, partes));
    // The company is read twice, first from the parties and then from ReleaseDetails, and the
    // later value wins: OLD becomes NEW.
    EXPECT_EQ(m->ReleaseCompany_PCSCode(), "NEW");
    EXPECT_EQ(m->ReleaseCompany_Name(), "Terminal");
    EXPECT_EQ(m->ReleaseCompany_PostalCode(), ""); // rewritten by the terminal's company
    EXPECT_EQ(m->ReleaseCompany_Contact1_Name(), "Luis"); // kept: that company has no contact
    EXPECT_EQ(m->ReleaseCompany_Contact1_Fax(), "963");
    EXPECT_EQ(m->Release_ContainerLineCode(), "WEC");
    EXPECT_EQ(m->Release_ContainerProviderReference(), "CPR");
    EXPECT_EQ(m->Release_ReleaseCompanyReference(), "RCR");
    EXPECT_EQ(m->Release_PCSDocumentNumber(), "P1");
    EXPECT_EQ(m->Release_ContainerListReference(), "CL");
    // The dates of DatesAndTimes are five hours or days that all differ, so reading one element
    // into the property of another cannot pass.
    EXPECT_EQ(m->Release_ExpirationDateAndTime(), utc(2024, 5, 11, 10, 0));
    EXPECT_EQ(m->Release_ValidFromDateAndTime(), utc(2024, 5, 9, 10, 0));
    EXPECT_EQ(m->Release_ProposedContractingDateAndTime(), utc(2024, 5, 10, 8, 0));
    EXPECT_EQ(m->Release_ActualDateAndTime(), utc(2024, 5, 10, 9, 0));
    // The system remark gets a heading line of its own. With no other remark the text starts at
    // that heading, without an empty line before it.
    EXPECT_EQ(m->Release_Remark(), "-- DEL SISTEMA --\r\nS");
    // Behind an existing remark, a CRLF separates the heading from it.
    EXPECT_EQ(m->Acceptance_Remark(), "R\r\n-- DEL SISTEMA --\r\nS");
    EXPECT_EQ(m->Release_SealValue(), "SEAL1");
    EXPECT_EQ(m->Release_RoadTransportDetailsVoyageNumber(), "2024/15");
    EXPECT_EQ(m->Release_RoadTransportDetailsTruckPlateNumber(), "1234ABC");
    EXPECT_EQ(m->Release_RoadTransportDetailsDriverName(), "Pedro");
    EXPECT_EQ(m->Acceptance_PCSDocumentNumber(), "");
    // Here an absent date is an invalid QDateTime and not a zero date, so callers must test
    // isValid before they use it.
    EXPECT_FALSE(m->Acceptance_ClosingTimeValidDate().isValid());
    EXPECT_EQ(m->TransportAgent_PCSCode(), "MAIB");
    EXPECT_EQ(m->TransportAgent_NationalIdentity(), "B9");
    EXPECT_EQ(m->TransportAgent_UNLOCODE(), "ESRAO");
    // The agent's contact uses the same selection by Type as the parties do.
    EXPECT_EQ(m->TransportAgent_Contact1_Fax(), "961");
}

TEST(ValenciaportDUT, GoodsContainerAndReefer)
{
    // There are two Goods and two ContainerDetails, so that it shows which one is taken. The
    // reefer block mixes good values with a word where a number belongs, an empty number and
    // several spellings of the flags.
    const QString cont = QStringLiteral(
        "<Goods><NumberOfPackages>12</NumberOfPackages><TypeOfPackages><Code>PK</Code><Description>Paquetes</Description>"
        "</TypeOfPackages><Code>0901</Code><Description>Cafe</Description><GrossWeight>24000</GrossWeight>"
        "<DangerousGoodDetails><UNDGCode>1203</UNDGCode><UNDGDescription>Gasolina</UNDGDescription><IMDGClass>3</IMDGClass>"
        "<ContactInformation><Name>Eva</Name><ContactDetails><Type>EMAIL</Type><Details>e@x.es</Details></ContactDetails>"
        "</ContactInformation></DangerousGoodDetails></Goods><Goods><ItemNumber>9</ItemNumber></Goods>"
        "<ContainerDetails><ItemNumber>2</ItemNumber><PlateNumber>MSCU1234567</PlateNumber><ISOType>45G1</ISOType>"
        "<FullOrEmptyState><Release>F</Release><Acceptance>E</Acceptance><FullContainerDetails>FCL</FullContainerDetails></FullOrEmptyState>"
        "<Weights><Tare>3800</Tare><Maximum>30480</Maximum><Gross>28000</Gross><IsGrossVerified>true</IsGrossVerified></Weights>"
        "<OversizeDimensions><Front>1</Front><Back>2</Back><Left>3</Left><Right>4</Right><Height>5</Height></OversizeDimensions>"
        "<CustomsStatus>T1</CustomsStatus><LeasingAgencyDetails><SCAC>TEXU</SCAC><Name>Textainer</Name><Reference>LR</Reference>"
        "</LeasingAgencyDetails><AdditionalInstructions><Code>X</Code><Text>Y</Text></AdditionalInstructions>"
        "<InspectionAndPositioningDetails>Rayos</InspectionAndPositioningDetails>"
        "<InspectionAndPositioningDetails>Aforo</InspectionAndPositioningDetails>"
        "<ReeferContainerDetails><ConnectOnTruck>TRUE</ConnectOnTruck><ConnectInTerminal>yes</ConnectInTerminal>"
        "<TemperatureSettings><Value>-18.5</Value><Units>CEL</Units></TemperatureSettings><VentSettings>OPEN</VentSettings>"
        "<AirFlowSettings><Value>abc</Value><Units>CBM</Units></AirFlowSettings><HumidityPercentage></HumidityPercentage>"
        "<Humidifier>1</Humidifier><ControlledAtmosphereSettings><OxygenPercentage>2.5</OxygenPercentage>"
        "<CarbonDioxidePercentage>5</CarbonDioxidePercentage></ControlledAtmosphereSettings>"
        "<AdditionalInstructions>Pre-enfriar</AdditionalInstructions></ReeferContainerDetails></ContainerDetails>"
        "<ContainerDetails><ItemNumber>1</ItemNumber><PlateNumber>OTRO</PlateNumber></ContainerDetails>");
    auto m = TValenciaportDUT::CreateXML(dut({}, cont));
    EXPECT_EQ(m->Container1_Goods_ItemNumber(), 1); // first Goods, no ItemNumber
    // Packages and gross weight are read as whole numbers, whereas the reefer settings further
    // down use Currency.
    EXPECT_EQ(m->Container1_Goods_NumberOfPackages(), 12);
    EXPECT_EQ(m->Container1_Goods_TypeOfPackagesDescription(), "Paquetes");
    EXPECT_EQ(m->Container1_Goods_GrossWeight(), 24000);
    EXPECT_EQ(m->Container1_Goods_DangerousUNDGCode(), "1203");
    EXPECT_EQ(m->Container1_Goods_DangerousIMDGClass(), "");
    EXPECT_EQ(m->Container1_Goods_DangerousContactEmail(), "e@x.es");
    EXPECT_EQ(m->Container1_ItemNumber(), 2); // the first ContainerDetails, not looked up by item
    EXPECT_EQ(m->Container1_PlateNumber(), "MSCU1234567");
    EXPECT_EQ(m->Container1_ReleaseFullOrEmpty(), "F");
    EXPECT_EQ(m->Container1_AcceptanceFullOrEmpty(), "E");
    EXPECT_EQ(m->Container1_FullDetails(), "FCL");
    EXPECT_EQ(m->Container1_WeightMaximum(), 30480);
    EXPECT_TRUE(m->Container1_WeightGrossVerified());
    EXPECT_EQ(m->Container1_OversizeHeight(), 5);
    EXPECT_EQ(m->Container1_LeasingAgencyReference(), "LR");
    // An element with children in a place read as text is flattened to name:value/ parts, here
    // joined with a comma and a space.
    EXPECT_EQ(m->Container1_AdditionalInstructions(), "Code:X/, Text:Y/");
    // Both inspection elements are kept, with the separator that the associated reference numbers
    // use.
    EXPECT_EQ(m->Container1_InspectionAndPositioning(), "Rayos, Aforo");
    // The reefer flags ignore case, so "TRUE" is true here although the same text makes
    // IsRailTransport false. "yes" is false in both places.
    EXPECT_TRUE(m->Container1_Reefer_ConnectOnTruck());
    EXPECT_FALSE(m->Container1_Reefer_ConnectInTerminal());
    // Currency keeps four decimals, so -18.5 is printed as -18.5000.
    EXPECT_EQ(m->Container1_Reefer_TemperatureValue().toString(), "-18.5000");
    EXPECT_EQ(m->Container1_Reefer_TemperatureUnits(), "CEL");
    EXPECT_EQ(m->Container1_Reefer_VentSettings(), "OPEN");
    EXPECT_EQ(m->Container1_Reefer_AirFlowValue(), Currency()); // bad value dropped...
    EXPECT_EQ(m->Container1_Reefer_AirFlowUnits(), "");        // ...and its units not read
    // An empty number gives zero. A word in this element would raise an error, as a case of the
    // bad-input test shows, while a word in the air flow or temperature value is passed over.
    EXPECT_EQ(m->Container1_Reefer_HumidityPercentage(), Currency());
    EXPECT_TRUE(m->Container1_Reefer_Humidifier());
    EXPECT_FALSE(m->Container1_Reefer_GeneratorSet());
    EXPECT_EQ(m->Container1_Reefer_AtmosphereOxygenPercentage().toString(), "2.5000");
    // Nitrogen is missing in the text and gives zero without disturbing its neighbours; oxygen and
    // carbon dioxide are still read.
    EXPECT_EQ(m->Container1_Reefer_AtmosphereNitrogenPercentage(), Currency());
    EXPECT_EQ(m->Container1_Reefer_AtmosphereCarbonDioxidePercentage(), Currency::fromInt(5));
    EXPECT_EQ(m->Container1_Reefer_AdditionalInstructions(), "Pre-enfriar");

    // Temperature "abc": 0, empty units, and the parse goes on.
    auto t = TValenciaportDUT::CreateXML(dut({}, QStringLiteral(
        "<ContainerDetails><ItemNumber>X</ItemNumber><ReeferContainerDetails><TemperatureSettings><Value>abc</Value><Units>C</Units>"
        "</TemperatureSettings><GeneratorSet>1</GeneratorSet></ReeferContainerDetails></ContainerDetails>"
        "<Goods><ItemNumber>X</ItemNumber></Goods>")));
    EXPECT_EQ(t->Container1_Reefer_TemperatureValue(), Currency());
    EXPECT_EQ(t->Container1_Reefer_TemperatureUnits(), "");
    // The element behind the bad temperature is read, which proves that the value was skipped and
    // the reefer block not abandoned.
    EXPECT_TRUE(t->Container1_Reefer_GeneratorSet());
    // An ItemNumber that is not a number counts as 1, the same result as a missing one. The 0 seen
    // in an earlier test means that there is no container at all.
    EXPECT_EQ(t->Container1_ItemNumber(), 1);
    // Goods is found here behind ContainerDetails, so the order of the two does not matter.
    EXPECT_EQ(t->Container1_Goods_ItemNumber(), 1);
}

TEST(ValenciaportDUT, LoadingUnloadingDetailsAndSummary)
{
    // Wraps its argument in one LoadingUnloadingDetails element, so that each document below can
    // repeat the element with a different content.
    auto lu = [](const char* inner) { return QStringLiteral("<LoadingUnloadingDetails>%1</LoadingUnloadingDetails>").arg(QString::fromUtf8(inner)); };
    // Three entries, each with a different part of the data, and a PlateNumber between the first
    // two: the entries need not be neighbours to be collected.
    const QString cont = QStringLiteral("<ContainerDetails>") +
        lu("<LocationName>Almacen A</LocationName><City>A</City><DatesAndTimes><ProposedByContractingCompany>2024-05-10T10:00:00Z"
           "</ProposedByContractingCompany></DatesAndTimes>") +
        QStringLiteral("<PlateNumber>P</PlateNumber>") +
        lu("<City>B</City><DatesAndTimes><ProposedByContractingCompany>2024-05-10T08:00:00Z</ProposedByContractingCompany>"
           "<Actual>2024-05-10T09:00:00Z</Actual></DatesAndTimes><ContactInformation><Name>C</Name>"
           "<ContactDetails><Type>PHONE</Type><Details>600</Details></ContactDetails>"
           "<ContactDetails><Type>FAX</Type><Details>961</Details></ContactDetails></ContactInformation>") +
        lu("<Reference>R3</Reference>") + QStringLiteral("</ContainerDetails>");
    auto m = TValenciaportDUT::CreateXML(dut({}, cont));
    const auto& lista = m->Container1_LoadingUnloadingDetailsList();
    // The size is asserted because the lines below index the list, which would be out of bounds if
    // an entry were lost.
    ASSERT_EQ(lista.size(), 3u);
    EXPECT_EQ(lista[0]->LocationName, "Almacen A");
    EXPECT_EQ(lista[1]->ContactPhone, "600");
    EXPECT_EQ(lista[1]->ContactEmail, "");
    EXPECT_EQ(lista[1]->DateAndTimeActual, utc(2024, 5, 10, 9, 0));
    // The summary joins the cities with " + ". The third entry has no city and adds nothing, not
    // even a separator.
    EXPECT_EQ(m->Container1_LoadingUnloading1_City(), "A + B");
    EXPECT_EQ(m->Container1_LoadingUnloading1_LocationName(), "Almacen A");
    // A value that a single entry has is found wherever it stands: the reference comes from the
    // third entry and the phone from the second.
    EXPECT_EQ(m->Container1_LoadingUnloading1_Reference(), "R3");
    EXPECT_EQ(m->Container1_LoadingUnloading1_ContactPhone(), "600");
    // Of the proposals at 10:00 and 08:00 the summary gives 08:00, although it belongs to the
    // second entry.
    EXPECT_EQ(m->Container1_LoadingUnloading1_DateAndTimeContracting(), utc(2024, 5, 10, 8, 0));
    EXPECT_EQ(m->Container1_LoadingUnloading1_DateAndTimeActual(), utc(2024, 5, 10, 9, 0));

    auto solo = TValenciaportDUT::CreateXML(dut({}, QStringLiteral("<ContainerDetails>") + lu("<LocationName>L</LocationName>") +
                                                        lu("<City>B</City>") + QStringLiteral("</ContainerDetails>")));
    // The first entry has a place but no city, so the result is "B" alone, without a leading
    // separator.
    EXPECT_EQ(solo->Container1_LoadingUnloading1_City(), "B");
    auto ninguno = TValenciaportDUT::CreateXML(dut({}, QStringLiteral("<ContainerDetails/>")));
    // A container without such entries has an empty list, and the summary then gives empty texts
    // and an invalid date instead of failing.
    EXPECT_TRUE(ninguno->Container1_LoadingUnloadingDetailsList().empty());
    EXPECT_EQ(ninguno->Container1_LoadingUnloading1_City(), "");
    EXPECT_FALSE(ninguno->Container1_LoadingUnloading1_DateAndTimeContracting().isValid());

    // A second parse of the same object gives what a fresh one gives.
    m->ProcesaXML(dut({}, cont));
    // The list is emptied before it is filled again; otherwise it would hold six entries and the
    // cities would be repeated.
    EXPECT_EQ(m->Container1_LoadingUnloadingDetailsList().size(), 3u);
    EXPECT_EQ(m->Container1_LoadingUnloading1_City(), "A + B");
}

TEST(ValenciaportDUT, BasicReadAndExplicitStrictness)
{
    // Item 2 comes first, so the basic read, which looks for item 1, and the full read, which
    // takes the first container, give different plates for the same text.
    const QString cont = QStringLiteral("<ContainerDetails><ItemNumber>2</ItemNumber><PlateNumber>DOS</PlateNumber></ContainerDetails>"
                                        "<ContainerDetails><ItemNumber>1</ItemNumber><PlateNumber>UNO</PlateNumber></ContainerDetails>");
    // Holds everything the basic read needs but no OperationType; a strict full read further down
    // relies on that gap.
    const QString text = dut(QStringLiteral("<References><PCSDocumentNumber>P</PCSDocumentNumber><BookingNumber>B</BookingNumber>"
                                            "<BLNumber>BL</BLNumber></References>"), cont);
    // Both modes must agree here, because they differ only when an optional element is missing.
    for (Lectura modo : {Lectura::Estricta, Lectura::Tolerante}) {
        auto b = TValenciaportDUT::CreateBasicoXML(text, modo);
        EXPECT_EQ(b->Header_Number(), "ABCD0000000042");
        EXPECT_EQ(b->Header_Function(), "ORIGINAL");
        // Version, BLNumber and the contracting party are all in the text and still come back
        // empty: the basic read fills a small set of properties and leaves the rest untouched.
        EXPECT_EQ(b->Header_Version(), "");
        EXPECT_EQ(b->PCSDocumentNumber(), "P");
        EXPECT_EQ(b->BookingNumber(), "B");
        EXPECT_EQ(b->BLNumber(), "");
        EXPECT_EQ(b->ContainerProvider_PCSCode(), "PROV");
        EXPECT_EQ(b->ContractingParty_PCSCode(), "");
        EXPECT_EQ(b->Container1_PlateNumber(), "UNO"); // looked up by item 1
    }
    // The mode is the caller's: the same text gives the same answer before and after a full parse.
    const QString sinReferencias = dut({}, cont);
    // The tolerant full read at the end of the first round would change the second round's strict
    // result if the mode were kept anywhere outside the call.
    for (int vuelta = 0; vuelta < 2; ++vuelta) {
        EXPECT_EQ(errorOf([&] { TValenciaportDUT::CreateBasicoXML(sinReferencias, Lectura::Estricta); }),
                  "No se ha encontrado el nodo hijo References.");
        // Tolerant, the read goes past the missing References and still finds the container of
        // item 1.
        EXPECT_EQ(TValenciaportDUT::CreateBasicoXML(sinReferencias, Lectura::Tolerante)->Container1_PlateNumber(), "UNO");
        TValenciaportDUT::CreateXML(text);
    }
    // A full parse asked to be strict fails on a missing optional element.
    EXPECT_EQ(errorOf([&] { TValenciaportDUT::CreateXML(text, Lectura::Estricta); }), "No se ha encontrado el nodo OperationType.");
    // Without MessageHeader the basic read fails in either mode.
    const QString sinCabecera = QStringLiteral("<UnifiedInlandTransportDocument><DocumentDetails/></UnifiedInlandTransportDocument>");
    // MessageHeader is required, so its absence is reported in both modes with the same text.
    EXPECT_EQ(errorOf([&] { TValenciaportDUT::CreateBasicoXML(sinCabecera, Lectura::Estricta); }), "No se ha encontrado el nodo hijo MessageHeader.");
    EXPECT_EQ(errorOf([&] { TValenciaportDUT::CreateBasicoXML(sinCabecera, Lectura::Tolerante); }), "No se ha encontrado el nodo hijo MessageHeader.");
}

TEST(ValenciaportDUT, BasicConstructorsFailOnMissingRequiredElementsInEitherMode)
{
    const QString cab = QString::fromUtf8(kCabecera);
    // References and the provider party are complete, so a case built from them fails on the one
    // element it leaves out and not on something read earlier.
    const QString refs = QStringLiteral("<References><PCSDocumentNumber>D</PCSDocumentNumber><BookingNumber>B</BookingNumber></References>");
    const QString proveedor = QStringLiteral("<Parties><Type>CONTAINER_PROVIDER</Type><PCSCode>P</PCSCode><Name>N</Name></Parties>");
    struct Case {
        // The read is stored as a function of the mode, which allows the same document to be tried
        // in both.
        std::function<void(Lectura)> leer;
        const char* error;
    };
    // Each document lacks one required element: DocumentDetails, the CONTAINER_PROVIDER party,
    // Containers or ReferencesToMessage. The expected text has no mode beside it because both
    // modes must give the same one.
    const Case cases[] = {
        {[&](Lectura m) { TValenciaportDUT::CreateBasicoXML(QStringLiteral("<UnifiedInlandTransportDocument>") + cab +
                                                                 QStringLiteral("<Containers/></UnifiedInlandTransportDocument>"), m); },
         "No se ha encontrado el nodo hijo DocumentDetails."},
        {[&](Lectura m) { TValenciaportDUT::CreateBasicoXML(dut(refs, {}, QStringLiteral("<Parties><Type>CONTRACTING_PARTY</Type></Parties>")), m); },
         "No se ha encontrado el nodo con Type=CONTAINER_PROVIDER en el grupo Parties."},
        {[&](Lectura m) { TValenciaportOE::CreateBasicoXML(QStringLiteral("<ReleaseOrder>") + cab + QStringLiteral("<DocumentDetails>") +
                                                                refs + proveedor + QStringLiteral("</DocumentDetails></ReleaseOrder>"), m); },
         "No se ha encontrado el nodo hijo Containers."},
        {[&](Lectura m) { TValenciaportACK::CreateBasico(QStringLiteral("<Acknowledgment>") + cab + QStringLiteral("</Acknowledgment>"), m); },
         "No se ha encontrado el nodo hijo ReferencesToMessage."},
    };
    // The outer loop takes the documents and the inner one the modes, so four documents make eight
    // failing reads.
    for (const Case& c : cases)
        for (Lectura modo : {Lectura::Tolerante, Lectura::Estricta})
            EXPECT_EQ(errorOf([&] { c.leer(modo); }), QString::fromUtf8(c.error)) << c.error;
    // An optional element on the way is the caller's choice.
    const QString sinProveedorRefs = orden("ReleaseOrder", proveedor);
    // References is optional, so the tolerant read goes on to the provider and finds its code,
    // while the strict one stops at the missing node.
    EXPECT_EQ(TValenciaportOE::CreateBasicoXML(sinProveedorRefs, Lectura::Tolerante)->ContainerProvider_PCSCode(), "P");
    EXPECT_EQ(errorOf([&] { TValenciaportOE::CreateBasicoXML(sinProveedorRefs, Lectura::Estricta); }),
              "No se ha encontrado el nodo hijo References.");
}

TEST(ValenciaportPropiedades, ReadAndWriteByName)
{
    auto m = TValenciaportDUT::CreateXML(dut(QStringLiteral("<References><BookingNumber>BK</BookingNumber></References>")));
    // Valor returns a variant, and std::get throws when the alternative is not the one asked for,
    // so these lines check the type as well as the value. Names are found without regard to case.
    EXPECT_EQ(std::get<QString>(m->Valor(QStringLiteral("BookingNumber"))), "BK");
    EXPECT_EQ(std::get<QString>(m->Valor(QStringLiteral("bookingnumber"))), "BK");
    EXPECT_EQ(std::get<QDateTime>(m->Valor(QStringLiteral("Header_DateAndTime"))), utc(2024, 5, 10, 6, 30));
    EXPECT_EQ(errorOf([&] { m->Valor(QStringLiteral("NoExiste")); }), "El mensaje no tiene la propiedad NoExiste.");
    // Writing by name changes the same value that the accessor returns.
    m->SetValor(QStringLiteral("Container1_ItemNumber"), 7);
    EXPECT_EQ(m->Container1_ItemNumber(), 7);
    // SetValor does not convert: the text "7" is refused for an integer property, although the
    // number 7 was accepted.
    EXPECT_THROW(m->SetValor(QStringLiteral("Container1_ItemNumber"), QStringLiteral("7")), XmlError);
    // The list of loading and unloading entries is reachable through its accessor alone; it is not
    // a property with a name.
    EXPECT_FALSE(m->TienePropiedad(QStringLiteral("Container1_LoadingUnloadingDetailsList")));

    // Each table: unique names, the five header properties first, every property readable.
    std::vector<std::unique_ptr<TValenciaportMensaje>> otros;
    // These messages are never given a document. Their property tables and default values must be
    // readable even so.
    otros.push_back(std::make_unique<TValenciaportOE>());
    otros.push_back(std::make_unique<TValenciaportOA>());
    otros.push_back(std::make_unique<TValenciaportACK>());
    otros.push_back(std::make_unique<TValenciaportITD>());
    std::vector<const TValenciaportMensaje*> mensajes = {m.get()};
    for (const auto& o : otros)
        mensajes.push_back(o.get());
    for (const TValenciaportMensaje* x : mensajes) {
        const auto& lista = x->Propiedades().lista;
        std::set<std::string> nombres;
        for (const PropiedadMensaje& p : lista) {
            // insert reports false for a name already in the set, so a property registered twice
            // is caught together with its name.
            EXPECT_TRUE(nombres.insert(p.nombre).second) << p.nombre;
            // The position of the alternative in the variant must equal the number of the
            // property's tipo. Reordering either of the two without the other breaks this for
            // every message kind.
            EXPECT_EQ(int(x->Valor(QString::fromLatin1(p.nombre)).index()), int(p.tipo)) << p.nombre;
        }
        // The size is asserted so that the elements 0 and 4 can be read below.
        ASSERT_GE(lista.size(), 5u);
        EXPECT_STREQ(lista[0].nombre, "Header_SenderIdentification");
        EXPECT_STREQ(lista[4].nombre, "Header_Version");
    }
    // The number of properties of the unified document as published.
    EXPECT_EQ(m->Propiedades().lista.size(), 5u + 13u + 8u * 12u + 1u + 2u * 4u + 4u * 2u + 7u + 13u + 4u + 3u + 15u + 10u + 14u +
                                                 2u * 20u + 11u);
}

TEST(ValenciaportOE, ReleaseOrderRules)
{
    // Holds both FBLNumber and BLNumber to show which one wins, two SYSTEM remarks, and the
    // Call-sign spelling that the unified document uses.
    const QString dd = QStringLiteral(
        "<References><DUTDocumentNumber>D</DUTDocumentNumber><FBLNumber>X</FBLNumber><BLNumber>Y</BLNumber>"
        "<AcceptanceOrderDocumentNumber>AO</AcceptanceOrderDocumentNumber></References>"
        "<UnloadingVesselDetails><VesselName>V</VesselName><Call-sign>H</Call-sign></UnloadingVesselDetails>"
        "<Remarks><Type>FROM_TRANSPORT_OPERATOR</Type><Remark>R</Remark></Remarks>"
        "<Remarks><Type>FROM_CONTRACTING_COMPANY</Type><Remark>C</Remark></Remarks>"
        "<Remarks><Type>SYSTEM</Type><Remark>S1</Remark></Remarks><Remarks><Type>SYSTEM</Type><Remark>S2</Remark></Remarks>");
    // The container has its own References beside those of ReleaseDetails, so it can be seen from
    // which of the two a number is taken. The loading entry is extra content that must not disturb
    // the read.
    const QString cont = QStringLiteral(
        "<ContainerDetails><ItemNumber>1</ItemNumber><PlateNumber>P</PlateNumber><References><PCSDocumentNumber>PB</PCSDocumentNumber></References>"
        "<FullOrEmptyState><Release>F</Release><Acceptance>E</Acceptance></FullOrEmptyState>"
        "<LoadingUnloadingDetails><City>no</City></LoadingUnloadingDetails></ContainerDetails>"
        "<ReleaseDetails><References><ContainerProviderReference>CPR</ContainerProviderReference></References></ReleaseDetails>");
    auto m = TValenciaportOE::CreateXML(orden("ReleaseOrder", dd, cont));
    EXPECT_EQ(m->DUTDocumentNumber(), "D");
    // FBLNumber is preferred when both are present, so Y is ignored here.
    EXPECT_EQ(m->BLNumber(), "X");
    EXPECT_EQ(m->AcceptanceOrderDocumentNumber(), "AO");
    EXPECT_EQ(m->UnloadingVessel_VesselName(), "V");
    // The order does not pick up the Call-sign spelling, which the unified document does.
    EXPECT_EQ(m->UnloadingVessel_CallSign(), "");
    // In an order, the FROM_TRANSPORT_OPERATOR remark is the one that fills this property.
    EXPECT_EQ(m->Remarks_ToTransportAgent(), "R");
    EXPECT_EQ(m->Remarks_FromContractingCompany(), "");
    // The first SYSTEM remark is kept and the second ignored, in contrast to the unified document,
    // which appends remarks of one type.
    EXPECT_EQ(m->Remarks_System(), "S1");
    EXPECT_EQ(m->Container1_ReleaseFullOrEmpty(), "F");
    // A release order publishes the release state alone; the acceptance state is in the text but
    // has no property here.
    EXPECT_FALSE(m->TienePropiedad(QStringLiteral("Container1_AcceptanceFullOrEmpty")));
    // The references inside ReleaseDetails are not taken over by the full read of an order.
    EXPECT_EQ(m->Release_ContainerProviderReference(), "");
    EXPECT_EQ(m->Release_PCSDocumentNumber(), "");
    EXPECT_EQ(m->ContainerProvider_PCSCode(), ""); // no Parties at all: still parses
    // The basic read fills this number from the References of the container with item 1, PB, while
    // the full read of the same text left it empty.
    EXPECT_EQ(TValenciaportOE::CreateBasicoXML(orden("ReleaseOrder", dd, cont), Lectura::Tolerante)->Release_PCSDocumentNumber(), "PB");

    // The port sends BLNumber in its orders: taken when there is no FBLNumber.
    auto bl = TValenciaportOE::CreateXML(orden("ReleaseOrder", QStringLiteral("<References><BLNumber>Y</BLNumber></References>")));
    EXPECT_EQ(bl->BLNumber(), "Y");
}

TEST(ValenciaportOA, AcceptanceOrderRules)
{
    // Gives both terminals as parties and both order numbers as references, so that the properties
    // which belong to the other kind of order can be seen to be absent.
    const QString dd = QStringLiteral(
        "<References><FBLNumber>X</FBLNumber><ReleaseOrderDocumentNumber>N</ReleaseOrderDocumentNumber>"
        "<AcceptanceOrderDocumentNumber>ignorado</AcceptanceOrderDocumentNumber></References>"
        "<Parties><Type>RELEASE_COMPANY</Type><PCSCode>REL</PCSCode></Parties>"
        "<Parties><Type>ACCEPTANCE_COMPANY</Type><PCSCode>ACC</PCSCode><Name>Terminal</Name></Parties>");
    // The remark has the type TO_ACCEPTANCE_COMPANY, and the only document number stands on the
    // release side. Neither may reach the acceptance properties checked below.
    const QString cont = QStringLiteral(
        "<ContainerDetails><FullOrEmptyState><Release>F</Release><Acceptance>E</Acceptance></FullOrEmptyState></ContainerDetails>"
        "<AcceptanceDetails><Remarks><Type>TO_ACCEPTANCE_COMPANY</Type><Remark>R</Remark></Remarks></AcceptanceDetails>"
        "<ReleaseDetails><References><PCSDocumentNumber>no</PCSDocumentNumber></References></ReleaseDetails>");
    auto m = TValenciaportOA::CreateXML(orden("AcceptanceOrder", dd, cont));
    EXPECT_EQ(m->BLNumber(), "X");
    EXPECT_EQ(m->ReleaseOrderDocumentNumber(), "N");
    // An acceptance order publishes the number of the related release order, not one for itself,
    // and likewise it has no properties for the release company.
    EXPECT_FALSE(m->TienePropiedad(QStringLiteral("AcceptanceOrderDocumentNumber")));
    EXPECT_FALSE(m->TienePropiedad(QStringLiteral("ReleaseCompany_PCSCode")));
    EXPECT_EQ(m->AcceptanceCompany_PCSCode(), "ACC");
    EXPECT_EQ(m->Container1_AcceptanceFullOrEmpty(), "E");
    EXPECT_EQ(m->Acceptance_Remark(), "");
    // The number under ReleaseDetails must not leak into the acceptance side.
    EXPECT_EQ(m->Acceptance_PCSDocumentNumber(), "");
    auto r = TValenciaportOA::CreateXML(orden("AcceptanceOrder", {}, QStringLiteral(
        "<AcceptanceDetails><Remarks><Type>TO_RELEASE_COMPANY</Type><Remark>R</Remark></Remarks></AcceptanceDetails>")));
    // The acceptance order takes this property from a remark of type TO_RELEASE_COMPANY; with the
    // other type, as above, it stays empty.
    EXPECT_EQ(r->Acceptance_Remark(), "R");
}

TEST(ValenciaportACK, AcknowledgementRules)
{
    // refs is added inside ReferencesToMessage, where this acknowledgement keeps its Containers,
    // and tail goes behind that group, directly below the root.
    auto ack = [](const QString& refs, const QString& tail = {}) {
        return TValenciaportACK::CreateXML(QStringLiteral("<Acknowledgment>") + QString::fromUtf8(kCabecera) +
                                           QStringLiteral("<ReferencesToMessage><MessageNumber>M1</MessageNumber>"
                                                          "<MessageType>InlandTransportDetails</MessageType>"
                                                          "<PCSDocumentNumber>DOC</PCSDocumentNumber>") +
                                           refs + QStringLiteral("</ReferencesToMessage>") + tail +
                                           QStringLiteral("</Acknowledgment>"));
    };
    auto a = ack({}, QStringLiteral("<Remark>uno</Remark><Remark>dos</Remark><ErrorDescription>E</ErrorDescription>"));
    EXPECT_EQ(a->Header_Function(), "ORIGINAL");
    EXPECT_EQ(a->MessageNumber(), "M1");
    EXPECT_EQ(a->PCSDocumentNumber(), "DOC");
    // Without any Containers the item number is still 1, while the container's texts stay empty.
    EXPECT_EQ(a->Container1_ItemNumber(), 1);
    EXPECT_EQ(a->Container1_Release_PCSDocumentNumber(), "");
    // Repeated remarks are joined by CRLF, with none at the end.
    EXPECT_EQ(a->Remark(), "uno\r\ndos");
    EXPECT_EQ(a->ErrorDescription(), "E");

    auto cero = ack(QStringLiteral("<Containers><ItemNumber>01</ItemNumber><ReleaseDetails><PCSDocumentNumber>R</PCSDocumentNumber>"
                                   "</ReleaseDetails></Containers>"));
    // The item number and the lookup treat "01" differently: as a number it is 1, but the
    // container is searched by the exact text "1", so the release data is not found.
    EXPECT_EQ(cero->Container1_ItemNumber(), 1);
    EXPECT_EQ(cero->Container1_Release_PCSDocumentNumber(), ""); // "01" is not "1"

    auto rel = ack(QStringLiteral("<Containers><ItemNumber>1</ItemNumber><ReleaseDetails><PCSDocumentNumber>R</PCSDocumentNumber>"
                                  "<ClosingTimeValidDate>2024-05-10T08:30:00+02:00</ClosingTimeValidDate><BarCode>B</BarCode>"
                                  "<LocatorCode>L</LocatorCode></ReleaseDetails></Containers>"));
    EXPECT_EQ(rel->Container1_Release_PCSDocumentNumber(), "R");
    // 08:30 at +02:00 gives 06:30 UTC, as in the header.
    EXPECT_EQ(rel->Container1_Release_ClosingTimeValidDate(), utc(2024, 5, 10, 6, 30));
    EXPECT_EQ(rel->Container1_Release_LocatorCode(), "L");
    EXPECT_EQ(rel->Container1_Acceptance_PCSDocumentNumber(), "");
    // The container has no AcceptanceDetails, which leaves the text empty and the date invalid
    // without raising an error.
    EXPECT_FALSE(rel->Container1_Acceptance_ClosingTimeValidDate().isValid());

    // This document has the document number alone in ReferencesToMessage, which is enough for the
    // basic read.
    auto basico = TValenciaportACK::CreateBasico(QStringLiteral("<Acknowledgment>") + QString::fromUtf8(kCabecera) +
                                                     QStringLiteral("<ReferencesToMessage><PCSDocumentNumber>DOC</PCSDocumentNumber>"
                                                                    "</ReferencesToMessage></Acknowledgment>"),
                                                 Lectura::Tolerante);
    EXPECT_EQ(basico->Header_Function(), "ORIGINAL");
    EXPECT_EQ(basico->PCSDocumentNumber(), "DOC");
    // ReferencesToMessage is required by the full read too, even though no strict mode was asked
    // for.
    EXPECT_EQ(errorOf([] { TValenciaportACK::CreateXML(QStringLiteral("<Acknowledgment>") + QString::fromUtf8(kCabecera) +
                                                       QStringLiteral("</Acknowledgment>")); }),
              "No se ha encontrado el nodo hijo ReferencesToMessage.");
}

namespace {

// Fills the header and the document number, the base that both writer tests start from. The date
// is a plain clock time; the expected text shows the same 08:30 with the offset of the zone given
// to GeneraXML.
void itdMinimo(TValenciaportITD& m)
{
    m.setHeader_SenderIdentification(QStringLiteral("JSRO"));
    m.setHeader_RecipientIdentification(QStringLiteral("VALENCIAPORT"));
    m.setHeader_Number(QStringLiteral("JSRO0000000042"));
    m.setHeader_DateAndTime(QDateTime(QDate(2024, 5, 10), QTime(8, 30), Qt::LocalTime));
    m.setPCSDocumentNumber(QStringLiteral("VPRT1"));
}

} // namespace

TEST(ValenciaportITD, WritesTheMinimalMessageExactly)
{
    TValenciaportITD m;
    itdMinimo(m);
    // The zone is passed in by the caller and supplies the +02:00 that Madrid has in May.
    const QString xml = m.GeneraXML(QTimeZone("Europe/Madrid"));
    // Compares the text byte for byte, so it also fixes the CRLF line ends, the two-space
    // indentation and the order of the elements. Unset header fields such as Version are left out.
    // The operator's Type, the item number 0 and the empty release and acceptance elements are
    // written although nothing was set for them.
    EXPECT_EQ(xml,
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
              "<InlandTransportDetails>\r\n"
              "  <MessageHeader>\r\n"
              "    <SenderIdentification>JSRO</SenderIdentification>\r\n"
              "    <RecipientIdentification>VALENCIAPORT</RecipientIdentification>\r\n"
              "    <Number>JSRO0000000042</Number>\r\n"
              "    <DateAndTime>2024-05-10T08:30:00.000+02:00</DateAndTime>\r\n"
              "  </MessageHeader>\r\n"
              "  <DocumentDetails>\r\n"
              "    <PCSDocumentNumber>VPRT1</PCSDocumentNumber>\r\n"
              "    <Parties>\r\n"
              "      <Type>TRANSPORT_OPERATOR</Type>\r\n"
              "    </Parties>\r\n"
              "  </DocumentDetails>\r\n"
              "  <Containers>\r\n"
              "    <ContainerDetails>\r\n"
              "      <ItemNumber>0</ItemNumber>\r\n"
              "    </ContainerDetails>\r\n"
              "    <ReleaseDetails/>\r\n"
              "    <AcceptanceDetails/>\r\n"
              "  </Containers>\r\n"
              "</InlandTransportDetails>\r\n");
    // Generating the text also gives the message a document, so the root name can now be asked
    // without an error.
    EXPECT_EQ(m.NombreRaiz(), "InlandTransportDetails");
    // The header date is always written, the zero date when there is none.
    m.setHeader_DateAndTime(QDateTime());
    // An invalid date is written as the zero date in UTC, with Z in place of an offset, so the
    // element is never missing.
    EXPECT_TRUE(m.GeneraXML(QTimeZone("Europe/Madrid")).contains("<DateAndTime>1899-12-30T00:00:00.000Z</DateAndTime>"));
}

TEST(ValenciaportITD, CutsTextsAndLeavesOutWhatIsEmpty)
{
    TValenciaportITD m;
    itdMinimo(m);
    // One character more than the written code may have: the reader at the end must find the four
    // characters JSRO.
    m.setTransportOperator_PCSCode(QStringLiteral("JSROX"));
    m.setTransportOperator_Contact1_Name(QStringLiteral("Ana"));
    m.setTransportOperator_Contact1_Email(QStringLiteral("ana@example.com"));
    m.setReleaseDetails_SealValue(QStringLiteral("SELLO")); // no truck plate: not written
    // Twelve characters, of which the first nine are written: 1234ABCDE. The plate also has to be
    // present for the road transport and seal data of this side to appear.
    m.setAcceptanceDetails_TruckPlateNumber(QStringLiteral("1234ABCDEFGH"));
    m.setAcceptanceDetails_VoyageNumber(QStringLiteral("2024/15"));
    m.setAcceptanceDetails_DriverName(QStringLiteral("Pedro"));
    m.setAcceptanceDetails_SealProvider(QStringLiteral("CARRIER"));
    m.setAcceptanceDetails_SealValue(QStringLiteral("S1"));
    m.setAcceptanceDetails_EstimatedDateAndTime(QDateTime(QDate(2024, 5, 11), QTime(9, 0), Qt::LocalTime));
    m.setTransportAgent_Name(QStringLiteral("sin código"));
    // The generated text is parsed again, so the checks below go by element and do not depend on
    // indentation or line ends.
    const XmlDocument d = XmlDocument::fromText(m.GeneraXML(QTimeZone("Europe/Madrid")));
    const XmlElement parties = d.root().child("DocumentDetails").child("Parties");
    EXPECT_EQ(parties.child("PCSCode").text(), "JSRO");
    const XmlElement contacto = parties.child("ContactInformation");
    EXPECT_EQ(contacto.child("Name").text(), "Ana");
    // The two children are Name and a single ContactDetails. Phone and fax were not set and leave
    // no empty entry behind.
    ASSERT_EQ(contacto.childElements().size(), 2u);
    EXPECT_EQ(contacto.child("ContactDetails").child("Type").text(), "EMAIL");
    const XmlElement containers = d.root().child("Containers");
    // The agent has a name but no code, and the whole element is left out, name included.
    EXPECT_TRUE(containers.child("TransportAgent").isNull());
    // The seal was the only value set for the release side, so without a plate the element stays
    // as empty as in the minimal message.
    EXPECT_TRUE(containers.child("ReleaseDetails").firstChildElement().isNull());
    const XmlElement acc = containers.child("AcceptanceDetails");
    // The estimated date goes directly into AcceptanceDetails and gets the offset of the given
    // zone, like the header date.
    EXPECT_EQ(acc.child("EstimatedDateAndTime").text(), "2024-05-11T09:00:00.000+02:00");
    EXPECT_EQ(acc.child("RoadTransportDetails").child("TruckPlateNumber").text(), "1234ABCDE");
    EXPECT_EQ(acc.child("RoadTransportDetails").child("VoyageNumber").text(), "2024/15");
    EXPECT_EQ(acc.child("RoadTransportDetails").child("DriverDetails").child("Name").text(), "Pedro");
    EXPECT_EQ(acc.child("Seals").child("Value").text(), "S1");
    // Sender's own code as operator: an agent appears only with its PCS code.
    m.setTransportAgent_PCSCode(QStringLiteral("MAIB"));
    // The same message can be generated again after a change, and the new text reflects the
    // property set in between.
    const XmlDocument d2 = XmlDocument::fromText(m.GeneraXML(QTimeZone("Europe/Madrid")));
    EXPECT_EQ(d2.root().child("Containers").child("TransportAgent").child("Name").text(), QString::fromUtf8("sin código"));
    // The agent is the second child, between ContainerDetails and ReleaseDetails. Its place is
    // checked because a search by name would find it anywhere.
    EXPECT_EQ(d2.root().child("Containers").childElements()[1].name(), "TransportAgent");
}
