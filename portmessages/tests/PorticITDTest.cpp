// The outgoing inland transport details message: element tree, cuts and conditions.
#include "portmessages/PorticITD.h"
#include "portmessages/PorticUtil.h"
#include "xml/XmlDocument.h"

#include <gtest/gtest.h>
#include <pugixml.hpp>

namespace {

// The built text read back, so the checks look at what a receiver gets.
struct Leido {
    // Owns the parsed tree. The nodes that en returns point into it, so they are valid only while
    // this object lives.
    pugi::xml_document doc;
    // load_string parses its own copy of the text, so the temporary UTF-8 bytes may go away
    // afterwards.
    explicit Leido(const QString& xml) { doc.load_string(xml.toUtf8().constData()); }
    // Gives the first element that matches the slash-separated path, or a null node, which texto
    // then reads as an empty string.
    pugi::xml_node en(const char* ruta) const { return doc.first_element_by_path(ruta); }
    QString texto(const char* ruta) const { return QString::fromUtf8(en(ruta).text().get()); }
    // Needed beside texto, which returns the same empty string for a missing element and for an
    // empty one.
    bool hay(const char* ruta) const { return bool(en(ruta)); }
};

// The message that the tests start from. Agent, loading place, remark and estimated delivery stay
// unset, and several cases below depend on that.
void completo(TPorticITD& m)
{
    m.Header_SenderIdentification = QStringLiteral("B12345678");
    m.Header_RecipientIdentification = QStringLiteral("PORTIC");
    m.Header_Number = QStringLiteral("PT0000000042");
    m.Header_DateAndTime = QDateTime(QDate(2024, 3, 15), QTime(8, 30), Qt::LocalTime);
    m.PCSDocumentNumber = QStringLiteral("DOC-1");
    m.TransportOperator_PCSCode = QStringLiteral("TRAN");
    m.TransportOperator_Name = QStringLiteral("Transportes Velmora");
    m.TransportOperator_Contact1_Name = QStringLiteral("Ana");
    m.TransportOperator_Contact1_Email = QStringLiteral("ana@example.com");
    m.Container1_PlateNumber = QStringLiteral("MSCU1234565");
    m.ReleaseDetails_TruckPlateNumber = QStringLiteral("1234ABC");
    m.ReleaseDetails_DriverName = QStringLiteral("Luis");
    m.ReleaseDetails_SealValue = QStringLiteral("S-1");
}

} // namespace

TEST(PorticITD, BuildsTheTreeInOrderWithIndentedCrLfLines)
{
    TPorticITD m;
    completo(m);
    const QString xml = m.GeneraXML();
    EXPECT_TRUE(xml.startsWith(QStringLiteral("<?xml version=\"1.0\"")));
    // Lines end in CRLF and each level is indented by two spaces. The path lookups further down
    // would not notice a change in either.
    EXPECT_TRUE(xml.contains(QStringLiteral("\r\n  <MessageHeader>\r\n    <SenderIdentification>B12345678</SenderIdentification>")));
    EXPECT_EQ(m.NombreRaiz(), QStringLiteral("InlandTransportDetails"));

    Leido l(xml);
    QStringList hijos;
    for (pugi::xml_node n : l.en("InlandTransportDetails").children()) hijos << QString::fromUtf8(n.name());
    // Comparing the whole list checks the order and also fails on an extra or a missing child.
    EXPECT_EQ(hijos, (QStringList{"MessageHeader", "DocumentDetails", "Containers"}));
    QStringList cabecera;
    for (pugi::xml_node n : l.en("InlandTransportDetails/MessageHeader").children()) cabecera << QString::fromUtf8(n.name());
    EXPECT_EQ(cabecera, (QStringList{"SenderIdentification", "RecipientIdentification", "Number", "DateAndTime"}));
    // completo does not set this value, so the builder supplies it.
    EXPECT_EQ(l.texto("InlandTransportDetails/DocumentDetails/Parties/Type"), QStringLiteral("TRANSPORT_OPERATOR"));
    QStringList contenedores;
    for (pugi::xml_node n : l.en("InlandTransportDetails/Containers").children()) contenedores << QString::fromUtf8(n.name());
    // AcceptanceDetails is written although completo gives it no data, while the agent, also
    // unset, leaves no element.
    EXPECT_EQ(contenedores, (QStringList{"ContainerDetails", "ReleaseDetails", "AcceptanceDetails"}));
    EXPECT_EQ(l.texto("InlandTransportDetails/Containers/ReleaseDetails/RoadTransportDetails/DriverDetails/Name"), QStringLiteral("Luis"));
    EXPECT_EQ(l.texto("InlandTransportDetails/Containers/ReleaseDetails/Seals/Value"), QStringLiteral("S-1"));
    // A contact with only an e-mail: one ContactDetails of type EMAIL.
    const pugi::xml_node contacto = l.en("InlandTransportDetails/DocumentDetails/Parties/ContactInformation");
    // The count is needed because the checks inside the loop would also pass if there were no
    // ContactDetails at all.
    int detalles = 0;
    for (pugi::xml_node d : contacto.children("ContactDetails")) {
        ++detalles;
        EXPECT_STREQ(d.child("Type").text().get(), "EMAIL");
        EXPECT_STREQ(d.child("Details").text().get(), "ana@example.com");
    }
    EXPECT_EQ(detalles, 1);
}

TEST(PorticITD, CutsAndConditions)
{
    struct Caso {
        const char* nombre;
        // The one change made to the complete message before it is built.
        std::function<void(TPorticITD&)> cambia;
        const char* ruta;
        bool presente;
        // Compared only when the element is expected to be present, so the cases for absent
        // elements leave it empty.
        QString texto;
    };
    // Texts are cut to a fixed length: 200 characters of name become 175, and the agent code
    // AGENTE becomes AGEN. Clearing the truck plate drops both the seal and the driver, although
    // their own fields are still filled. An agent with only a name and a loading entry with only a
    // city are left out. A zero date is still written in the header, and so is item number 0.
    const Caso casos[] = {
        {"nombre de 200 caracteres", [](TPorticITD& m) { m.TransportOperator_Name = QString(200, QLatin1Char('x')); },
         "InlandTransportDetails/DocumentDetails/Parties/Name", true, QString(175, QLatin1Char('x'))},
        {"precinto sin camión", [](TPorticITD& m) { m.ReleaseDetails_TruckPlateNumber.clear(); },
         "InlandTransportDetails/Containers/ReleaseDetails/Seals", false, {}},
        {"conductor sin camión", [](TPorticITD& m) { m.ReleaseDetails_TruckPlateNumber.clear(); },
         "InlandTransportDetails/Containers/ReleaseDetails/RoadTransportDetails", false, {}},
        {"agente sin código", [](TPorticITD& m) { m.TransportAgent_Name = QStringLiteral("Agente"); },
         "InlandTransportDetails/Containers/TransportAgent", false, {}},
        {"agente con código", [](TPorticITD& m) { m.TransportAgent_PCSCode = QStringLiteral("AGENTE"); },
         "InlandTransportDetails/Containers/TransportAgent/PCSCode", true, QStringLiteral("AGEN")},
        {"número de orden 0", [](TPorticITD&) {}, "InlandTransportDetails/Containers/ContainerDetails/ItemNumber", true,
         QStringLiteral("0")},
        {"sin lugar no hay carga", [](TPorticITD& m) { m.LoadingUnloading1_City = QStringLiteral("Valencia"); },
         "InlandTransportDetails/Containers/ContainerDetails/LoadingUnloadingDetails", false, {}},
        {"fecha real cero", [](TPorticITD& m) { m.LoadingUnloading1_LocationName = QStringLiteral("Terminal"); },
         "InlandTransportDetails/Containers/ContainerDetails/LoadingUnloadingDetails/ActualDateAndTime", false, {}},
        {"cabecera con fecha cero", [](TPorticITD& m) { m.Header_DateAndTime = PorticUtil::FechaCero(); },
         "InlandTransportDetails/MessageHeader/DateAndTime", true,
         PorticUtil::DateTimeToXSDateTime(PorticUtil::FechaCero())},
        {"sin observación", [](TPorticITD&) {}, "InlandTransportDetails/DocumentDetails/Remark", false, {}},
        {"sin entrega estimada", [](TPorticITD&) {}, "InlandTransportDetails/Containers/AcceptanceDetails/EstimatedDateAndTime", false, {}},
    };
    for (const Caso& c : casos) {
        // A new message for each case, so that one change cannot carry over into the next.
        TPorticITD m;
    completo(m);
        c.cambia(m);
        Leido l(m.GeneraXML());
        EXPECT_EQ(l.hay(c.ruta), c.presente) << c.nombre;
        if (c.presente) EXPECT_EQ(l.texto(c.ruta), c.texto) << c.nombre;
    }
}

TEST(PorticITD, BuildingAgainReplacesTheDocument)
{
    TPorticITD m;
    completo(m);
    m.GeneraXML();
    m.PCSDocumentNumber = QStringLiteral("DOC-2");
    // The lookup takes the first match, so DOC-1 would still be found if the second build had been
    // added behind the first.
    Leido l(m.GeneraXML());
    EXPECT_EQ(l.texto("InlandTransportDetails/DocumentDetails/PCSDocumentNumber"), QStringLiteral("DOC-2"));
    // After two builds the root node must be that of a usable document with the expected name.
    EXPECT_EQ(QString::fromUtf8(m.Raiz().name()), QStringLiteral("InlandTransportDetails"));
    // The total is 52. Publishing another name, or dropping one, means updating this figure.
    EXPECT_EQ(m.publishedNames().size(), 5 + 47);
}
