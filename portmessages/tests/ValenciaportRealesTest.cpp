// The two messages the port really sent, and round trips through the property tables.
#include <gtest/gtest.h>

#include "portmessages/tests/ValenciaportPrinters.h"

#include <QFile>
#include <QRegularExpression>
#include <map>
#include <random>

#include "portmessages/ValenciaportDUT.h"
#include "portmessages/ValenciaportITD.h"
#include "portmessages/ValenciaportLectura.h"
#include "portmessages/ValenciaportOA.h"
#include "portmessages/ValenciaportOE.h"
#include "xml/XmlError.h"

using namespace ValenciaportUtil;

namespace {

// Returns the fixture decoded as UTF-8, or a null string when the file cannot be opened. An empty
// file gives an empty string, so a caller testing isEmpty() treats both cases alike.
QString fixture(const char* name)
{
    // VELMORA_SHARED_DIR has to be a string literal, because the path is built by joining adjacent
    // literals.
    QFile f(QStringLiteral(VELMORA_SHARED_DIR "/fixtures/valencia/") + QLatin1String(name));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll());
}

// A macro rather than a function, because GTEST_SKIP returns from the function it stands in:
// inside a helper it would leave the helper and the test would go on. It declares var in the
// test's own scope, brings its own semicolon, and needs name as a literal to join it into the skip
// message.
#define FIXTURE_OR_SKIP(var, name)                                                                         \
    const QString var = fixture(name);                                                                     \
    if (var.isEmpty())                                                                                     \
        GTEST_SKIP() << "Falta " VELMORA_SHARED_DIR "/fixtures/valencia/" name;

// Expected times are built in UTC. QDateTime equality compares instants, so 08:59:39 UTC also
// matches a value read as 10:59:39 at offset +02:00.
QDateTime utc(int y, int mo, int d, int h, int mi, int s = 0)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s), Qt::UTC);
}

using Esperado = std::vector<std::pair<const char*, ValorPropiedad>>;

// Compares variants, so the held type must match as well as the value: an int property expected as
// 0 does not equal one holding false or an empty text. An unmatched entry is reported by its
// property name and the loop goes on, so one run shows all the differences.
void compruebaValores(const TValenciaportMensaje& m, const Esperado& esperado)
{
    for (const auto& [nombre, valor] : esperado)
        EXPECT_EQ(m.Valor(QString::fromLatin1(nombre)), valor) << nombre;
}

// Group elements and the child that tells their members apart.
const std::map<QString, QString>& claves()
{
    // With this table a Parties element whose Type child is RELEASE_COMPANY becomes the path step
    // Parties[Type=RELEASE_COMPANY]. A repeated group that is not listed here would give all its
    // members the same path.
    static const std::map<QString, QString> c = {{QStringLiteral("Parties"), QStringLiteral("Type")},
                                                 {QStringLiteral("ContactDetails"), QStringLiteral("Type")},
                                                 {QStringLiteral("Remarks"), QStringLiteral("Type")},
                                                 {QStringLiteral("Ports"), QStringLiteral("Function")}};
    return c;
}

// Turns the text of an element into the variant alternative that the table declares for its
// property, so that the comparison in compruebaCadaElemento is made on values and not on
// spellings.
ValorPropiedad convierte(TipoPropiedad tipo, const QString& texto)
{
    switch (tipo) {
    case TipoPropiedad::Texto: return texto;
    case TipoPropiedad::FechaHora: return XMLToDateTime(texto);
    case TipoPropiedad::Entero: return XMLToIntegerDef(texto, 0);
    case TipoPropiedad::Booleano: return XMLToBoolean(texto);
    case TipoPropiedad::Importe: return XMLToCurrency(texto);
    }
    // Reached just when tipo matches none of the cases; {} is then a variant holding its first
    // alternative.
    return {};
}

// Every leaf element of the message, with its path in the notation of the property
// tables, must land in the property whose element (or one of whose alternatives) it is.
void compruebaCadaElemento(const TValenciaportMensaje& m, const QString& xml)
{
    // Holds pointers into the property table, so the table must outlive this map.
    std::map<QString, const PropiedadMensaje*> porElemento;
    // A property with several alternative paths is entered under each of them. If two properties
    // claimed one path the later would win here; EachElementIsReadIntoOneProperty checks that this
    // does not happen.
    for (const PropiedadMensaje& p : m.Propiedades().lista)
        for (const QString& ruta : ValenciaportLectura::Rutas(p.elemento))
            porElemento[ruta] = &p;
    const XmlDocument d = XmlDocument::fromText(xml);
    int hojas = 0;
    // Depth-first walk that carries the path of the parent in ruta. The type is spelled out as
    // std::function because a lambda declared with auto could not call itself by name.
    std::function<void(XmlElement, const QString&)> recorre = [&](XmlElement e, const QString& ruta) {
        for (const XmlElement& h : e.childElements()) {
            QString paso = h.localName();
            const auto k = claves().find(paso);
            // The selector is added just when the key child is present, so a group element without
            // its key keeps the bare name and has to be found in the table that way.
            if (k != claves().end() && !h.child(k->second).isNull())
                paso += QStringLiteral("[%1=%2]").arg(k->second, h.child(k->second).text());
            // The root element is not part of the path, which matches the notation of the tables:
            // the first step is a child of the root.
            const QString r = ruta.isEmpty() ? paso : ruta + QLatin1Char('/') + paso;
            // Elements with children carry no value of their own here; just the leaves are
            // compared and counted.
            if (h.hasChildElements()) {
                recorre(h, r);
                continue;
            }
            // A key such as Type is already part of its parent's step, as in
            // ContactDetails[Type=PHONE], so no property has to receive it as a leaf.
            if (k == claves().end() && claves().count(e.localName()) && claves().at(e.localName()) == h.localName())
                continue; // the key itself
            ++hojas;
            const QString& buscada = r;
            // The full path is tried before the parent's, so a leaf with a property of its own is
            // compared exactly. If a path occurs twice in the message, both occurrences are
            // compared with the same property.
            if (const auto p = porElemento.find(buscada); p != porElemento.end()) {
                EXPECT_EQ(m.Valor(QString::fromLatin1(p->second->nombre)), convierte(p->second->tipo, h.text()))
                    << r.toStdString();
                continue;
            }
            // A joined group keeps its members' children as name:text/.
            const QString padre = buscada.section(QLatin1Char('/'), 0, -2);
            // For example, Container1_AdditionalInstructions holds "Type:TERMINAL_WEIGHING/", and
            // a child Type with the text TERMINAL_WEIGHING is looked for as that piece. Being a
            // substring search, it does not check order. std::get throws if the property found for
            // the parent is not a text.
            if (const auto p = porElemento.find(padre); p != porElemento.end()) {
                EXPECT_TRUE(std::get<QString>(m.Valor(QString::fromLatin1(p->second->nombre)))
                                .contains(h.localName() + QLatin1Char(':') + h.text() + QLatin1Char('/')))
                    << r.toStdString();
                continue;
            }
            // An element that neither lookup places is a failure, so a message with a new element
            // makes the test fail instead of losing the value silently.
            ADD_FAILURE() << "Ninguna propiedad recibe " << r.toStdString() << " = " << h.text().toStdString();
        }
    };
    recorre(d.root(), QString());
    // Guards against passing on a document that yielded few or no leaves, where the checks above
    // would hardly run.
    EXPECT_GT(hojas, 50);
}

// Writes each property with an element into a new document at that element.
void escribePorElementos(const TValenciaportMensaje& m, XmlElement raiz, const QTimeZone& zona,
                         const std::set<QString>& omitir = {})
{
    // Splits a step into name, key and value: ContactDetails[Type=PHONE] gives ContactDetails,
    // Type and PHONE. A plain step such as Details leaves the last two captures empty, which is
    // how the loop below tells the two kinds apart.
    static const QRegularExpression paso(QStringLiteral("^([^\\[]+)(?:\\[([^=]+)=([^\\]]*)\\])?$"));
    for (const PropiedadMensaje& p : m.Propiedades().lista) {
        // An empty element means the table gives the property no place in the document.
        if (!*p.elemento || omitir.count(QString::fromLatin1(p.nombre)))
            continue;
        // Just the first alternative is written, so a round trip covers reading from that place
        // and not from the later ones.
        const QString ruta = ValenciaportLectura::Rutas(p.elemento).front();
        // Each property walks down from the root again, reusing the elements that earlier
        // properties made and creating those still lacking. The order of the table therefore
        // decides the order of the elements.
        XmlElement nodo = raiz;
        const QStringList pasos = ruta.split(QLatin1Char('/'));
        for (const QString& s : pasos) {
            const auto mm = paso.match(s);
            const QString nombre = mm.captured(1), clave = mm.captured(2), valor = mm.captured(3);
            XmlElement hijo = nodo.child(nombre);
            // A keyed step must reach the member with that key, not simply the first element of
            // the name: with EMAIL already written, ContactDetails[Type=PHONE] has to pass over
            // it.
            if (!clave.isEmpty()) {
                XmlElement ultimo;
                for (XmlElement e = hijo; !e.isNull() && e.localName() == nombre; e = e.nextSiblingElement()) {
                    ultimo = e;
                    if (e.child(clave).text() == valor)
                        break;
                    ultimo = e;
                }
                // The loop ends either on the matching member or on the last of the run, so the
                // key is checked once more to tell the two apart. A null hijo then means the
                // member has yet to be created.
                hijo = (!ultimo.isNull() && ultimo.child(clave).text() == valor) ? ultimo : XmlElement();
                if (hijo.isNull()) {
                    XmlElement fin;
                    for (XmlElement e = nodo.child(nombre); !e.isNull() && e.localName() == nombre; e = e.nextSiblingElement())
                        fin = e;
                    // The new member goes right behind the last of its name. The search above
                    // stops at the first sibling with another name, so a member placed further on
                    // would not be found by the next property, which would create a second one
                    // with the same key.
                    hijo = fin.isNull() ? nodo.appendChild(nombre) : nodo.insertChildAfter(nombre, fin);
                    // The key is written at once, since the next property of the same group finds
                    // this member by it.
                    hijo.appendTextChild(clave, valor);
                }
            } else if (hijo.isNull()) {
                hijo = nodo.appendChild(nombre);
            }
            nodo = hijo;
        }
        // Each std::get below relies on leer returning the alternative that p.tipo announces; a
        // table entry that breaks this throws std::bad_variant_access and fails the test.
        const ValorPropiedad v = p.leer(m);
        QString texto;
        switch (p.tipo) {
        case TipoPropiedad::Texto: texto = std::get<QString>(v); break;
        case TipoPropiedad::FechaHora: texto = DateTimeToXML(std::get<QDateTime>(v), zona); break;
        case TipoPropiedad::Entero: texto = QString::number(std::get<int>(v)); break;
        case TipoPropiedad::Booleano: texto = std::get<bool>(v) ? QStringLiteral("true") : QStringLiteral("false"); break;
        case TipoPropiedad::Importe: texto = CurrencyToXML(std::get<Currency>(v)); break;
        }
        // nodo is now the element of the last step, so the text goes into the leaf. A step of the
        // table that led to a group with children would put the text there instead.
        nodo.setText(texto);
    }
}

// Gives every property with an element a value of its own.
void llenaPropiedades(TValenciaportMensaje& m, const std::set<QString>& omitir = {})
{
    // Counts just the properties that are filled, so an omitted one does not use up a number.
    int n = 0;
    for (const PropiedadMensaje& p : m.Propiedades().lista) {
        if (!*p.elemento || omitir.count(QString::fromLatin1(p.nombre)))
            continue;
        ++n;
        switch (p.tipo) {
        // The number tells the properties apart, so a value read into the wrong text property
        // shows up; the ñ also takes each text through a character outside ASCII.
        case TipoPropiedad::Texto: p.escribir(m, QStringLiteral("v%1 ñ").arg(n)); break;
        // The remainders keep each part in range, and days stop at 28 so that the date exists in
        // any month. For n = 30 this gives 2024-07-03 06:30 UTC.
        case TipoPropiedad::FechaHora: p.escribir(m, utc(2024, 1 + n % 12, 1 + n % 28, n % 24, n % 60)); break;
        case TipoPropiedad::Entero: p.escribir(m, n); break;
        // Booleans cannot differ from one another in this way, so two of them read from each
        // other's element would go unnoticed.
        case TipoPropiedad::Booleano: p.escribir(m, true); break;
        // Negative amounts take the sign through the text form as well; n = 3 gives the raw value
        // -37035.
        case TipoPropiedad::Importe: p.escribir(m, Currency::fromRaw(-n * 12345)); break;
        }
    }
}

} // namespace

// Checks the release order from two sides: the listed properties against values written out by
// hand, then each element of the message against the table. The first shows that the values are
// right, the second that no element is left without a property.
TEST(ValenciaportReales, ReleaseOrderParsesCompletely)
{
    FIXTURE_OR_SKIP(xml, "ReleaseOrder.xml")
    auto m = TValenciaportOE::CreateXML(xml);
    // Texts are wrapped as QString so that they select that alternative of the variant, and
    // accented ones go through fromUtf8. The provider's name keeps its two inner spaces, so the
    // parse must not collapse white space. For the empty container, tare and gross are both 4400.
    const Esperado esperado = {
        {"Header_SenderIdentification", QStringLiteral("VALENCIAPORT")},
        {"Header_RecipientIdentification", QStringLiteral("JSRO")},
        {"Header_Number", QStringLiteral("VPRT6136855667")},
        {"Header_DateAndTime", utc(2026, 5, 5, 8, 59, 39)},
        {"Header_Version", QStringLiteral("1.1")},
        {"Header_Function", QStringLiteral("CHANGE_ITD")},
        {"OperationType", QStringLiteral("EXPORT")},
        {"TransportType", QStringLiteral("CARRIER_HAULAGE")},
        {"IsRailTransport", false},
        {"BookingNumber", QStringLiteral("107858-TE682306")},
        {"BLNumber", QStringLiteral("WECC26VALIV1275")},
        {"ForwarderFileNumber", QStringLiteral("TE682306")},
        {"AcceptanceOrderDocumentNumber", QStringLiteral("WHMA26050400062584")},
        {"AcceptanceOrderContainerProviderReference", QStringLiteral("TE682306-A01")},
        {"TransportOperator_PCSCode", QStringLiteral("JSRO")},
        {"TransportOperator_Name", QStringLiteral("JASARO SL")},
        {"TransportOperator_NationalIdentityNumber", QStringLiteral("B16189946")},
        {"TransportOperator_StreetAddress", QStringLiteral("Ctra. Comarcal 311 Km 0.516251 Graja de Iniesta Spain")},
        {"TransportOperator_City", QStringLiteral("Graja de Iniesta")},
        {"TransportOperator_UNLOCODE", QStringLiteral("ESGDI")},
        {"TransportOperator_PostalCode", QStringLiteral("16251")},
        {"TransportOperator_Contact1_Name", QStringLiteral("Ana Perez Ruiz")},
        {"TransportOperator_Contact1_Email", QStringLiteral("contacto@example.com")},
        {"TransportOperator_Contact1_Phone", QStringLiteral("600000000")},
        {"TransportOperator_Contact1_Fax", QString()},
        {"LogisticsOperator_PCSCode", QStringLiteral("KKLA")},
        {"LogisticsOperator_Name", QString::fromUtf8("ROBERT KUKLA ESPAÑA SL")},
        {"LogisticsOperator_NationalIdentityNumber", QStringLiteral("B95835930")},
        {"LogisticsOperator_StreetAddress", QStringLiteral("CALLE LAS MERCEDES 25, PISO 4, DPTO 4")},
        {"LogisticsOperator_City", QStringLiteral("Getxo")},
        {"LogisticsOperator_UNLOCODE", QStringLiteral("ESGTX")},
        {"LogisticsOperator_PostalCode", QStringLiteral("48930")},
        {"LogisticsOperator_Contact1_Name", QStringLiteral("Luis Gomez Sanz")},
        {"LogisticsOperator_Contact1_Phone", QStringLiteral("600000000")},
        {"LogisticsOperator_Contact1_Email", QStringLiteral("contacto@example.com")},
        {"ContainerProvider_PCSCode", QStringLiteral("WHMA")},
        {"ContainerProvider_Name", QString::fromUtf8("W.E.C.  LINES ESPAÑA, S.L.U.")},
        {"ContainerProvider_NationalIdentityNumber", QStringLiteral("B64642093")},
        {"ContainerProvider_DocumentReference", QStringLiteral("TE682306-E01")},
        {"ContainerProvider_StreetAddress", QString::fromUtf8("C/ Méndez Núñez 40, Planta 4ª locales 411 412")},
        {"ContainerProvider_City", QStringLiteral("Valencia")},
        {"ContainerProvider_PostalCode", QStringLiteral("46024")},
        {"ReleaseCompany_PCSCode", QStringLiteral("DKCV")},
        {"ReleaseCompany_Name", QStringLiteral("DOCKS LOGISTICS SPAIN, S.A.")},
        {"ReleaseCompany_NationalIdentityNumber", QStringLiteral("A81395220B")},
        {"ReleaseCompany_StreetAddress", QString::fromUtf8("Parque Logístico, Fase II Manzana 16/2")},
        {"ReleaseCompany_City", QStringLiteral("Ribarroja")},
        {"ReleaseCompany_UNLOCODE", QStringLiteral("ESRAO")},
        {"ReleaseCompany_PostalCode", QStringLiteral("46190")},
        {"TransportAgent_PCSCode", QStringLiteral("MAIB")},
        {"TransportAgent_Name", QString::fromUtf8("TRANS.HNOS. MARTIN IBAÑEZ SL")},
        {"TransportAgent_NationalIdentityNumber", QStringLiteral("B98787377")},
        {"TransportAgent_StreetAddress", QStringLiteral("PI El Oliveral Nave 88")},
        {"TransportAgent_City", QStringLiteral("Ribarroja")},
        {"TransportAgent_UNLOCODE", QStringLiteral("ESRAO")},
        {"TransportAgent_PostalCode", QStringLiteral("46190")},
        {"TransportAgent_Contact1_Name", QStringLiteral("Marta Diaz Olmo")},
        {"TransportAgent_Contact1_Email", QStringLiteral("contacto@example.com")},
        {"TransportAgent_Contact1_Phone", QStringLiteral("600000000")},
        {"Container1_PlateNumber", QStringLiteral("CNEU4574763")},
        {"Container1_ItemNumber", 1},
        {"Container1_ISOType", QStringLiteral("LEG1")},
        {"Container1_ISODescription", QStringLiteral("45' 9.6 ' General sin ventilacion, Vent pasiva parte superior espacio carga")},
        {"Container1_ReleaseFullOrEmpty", QStringLiteral("EMPTY")},
        {"Container1_WeightTare", 4400},
        {"Container1_WeightMaximum", 0},
        {"Container1_WeightGross", 4400},
        {"Release_ContainerLineCode", QStringLiteral("WEC")},
        {"Release_ContainerLineName", QStringLiteral("WEST EUROPEAN CONTIANER LINES")},
        {"Release_PCSDocumentNumber", QStringLiteral("WHMA26050400062585")},
        {"Release_LocatorCode", QStringLiteral("R4ZTKT")},
        {"Release_ValidFromDateAndTime", utc(2026, 5, 4, 0, 0)},
        {"Release_ExpirationDateAndTime", utc(2026, 5, 6, 23, 59, 59)},
        {"Release_ProposedContractingDateAndTime", utc(2026, 5, 5, 0, 0)},
        {"Release_RoadTransportDetailsTruckPlateNumber", QStringLiteral("1660LGH")},
        {"Release_RoadTransportDetailsDriverName", QStringLiteral("Pedro Navarro Gil")},
        {"Release_RoadTransportDetailsDriverNationalIdentityNumber", QStringLiteral("***0561**")},
        {"Container1_Goods_ItemNumber", 0}, // no Goods in this message
    };
    compruebaValores(*m, esperado);
    // Reaches the elements that the list above does not name, using the same parsed message.
    compruebaCadaElemento(*m, xml);
}

// The counterpart of the release order for the same container: its ReleaseOrderDocumentNumber is
// the Release_PCSDocumentNumber expected there, and the other way round. Replacing one fixture
// therefore means replacing both and their expected values.
TEST(ValenciaportReales, AcceptanceOrderParsesCompletely)
{
    FIXTURE_OR_SKIP(xml, "AcceptanceOrder.xml")
    auto m = TValenciaportOA::CreateXML(xml);
    // An expected QString() matches a null as well as an empty text, so it does not tell a missing
    // element from an empty one. The weights agree with each other: tare 4400 and goods 24000 make
    // the gross 28000.
    const Esperado esperado = {
        {"Header_Number", QStringLiteral("VPRT6136855653")},
        {"Header_DateAndTime", utc(2026, 5, 5, 8, 59, 39)},
        {"Header_Version", QStringLiteral("1.1")},
        {"Header_Function", QStringLiteral("CHANGE_ITD")},
        {"OperationType", QStringLiteral("EXPORT")},
        {"TransportType", QStringLiteral("CARRIER_HAULAGE")},
        {"IsRailTransport", false},
        {"BookingNumber", QStringLiteral("107858-TE682306")},
        {"BLNumber", QStringLiteral("WECC26VALIV1275")},
        {"ForwarderFileNumber", QStringLiteral("TE682306")},
        {"ReleaseOrderDocumentNumber", QStringLiteral("WHMA26050400062585")},
        {"ReleaseOrderContainerProviderReference", QStringLiteral("TE682306-E01")},
        {"ContainerProvider_PCSCode", QStringLiteral("WHMA")},
        {"ContainerProvider_DocumentReference", QStringLiteral("TE682306-A01")},
        {"ContainerProvider_StreetAddress", QString::fromUtf8("Avda del Puerto 241, 2ª, 6º")},
        {"LogisticsOperator_PCSCode", QString()},
        {"LogisticsOperator_Name", QStringLiteral("ROBERT KUKLA GMBH INTERNATIONALE SPEDITION")},
        {"LogisticsOperator_NationalIdentityNumber", QStringLiteral("DE811150660")},
        {"LogisticsOperator_StreetAddress", QStringLiteral("NOCKHERSTR.2-4")},
        {"LogisticsOperator_City", QString::fromUtf8("DE-MÜNCHEN")},
        {"LogisticsOperator_Contact1_Name", QStringLiteral("ROBERT KUKLA GMBH INTERNATIONALE SP")},
        {"LogisticsOperator_Contact1_Email", QStringLiteral("contacto@example.com")},
        {"LogisticsOperator_Contact1_Phone", QString()},
        {"TransportOperator_PCSCode", QStringLiteral("JSRO")},
        {"TransportOperator_UNLOCODE", QStringLiteral("ESGDI")},
        {"AcceptanceCompany_PCSCode", QStringLiteral("SFSL")},
        {"AcceptanceCompany_Name", QStringLiteral("CENTRO LOGISTICO SAN LUIS")},
        {"AcceptanceCompany_NationalIdentityNumber", QStringLiteral("U75578187")},
        {"AcceptanceCompany_StreetAddress", QStringLiteral("CARRETERA DE FONT D'EN CORTS S/N 46013 VALENCIA")},
        {"AcceptanceCompany_City", QStringLiteral("46013 VALENCIA")},
        {"AcceptanceCompany_PostalCode", QStringLiteral("46021")},
        {"TransportAgent_PCSCode", QStringLiteral("MAIB")},
        {"TransportAgent_Contact1_Name", QStringLiteral("Marta Diaz Olmo")},
        {"LoadingVessel_VesselName", QStringLiteral("WEC VAN EYCK")},
        {"LoadingVessel_VoyageNumber", QStringLiteral("EN619R")},
        {"LoadingVessel_BerthRequestNumber", QStringLiteral("1202600869")},
        {"PortDischarge_UNLOCODE", QStringLiteral("GBLIV")},
        {"PortDischarge_Name", QStringLiteral("LIVERPOOL")},
        {"PortDestination_UNLOCODE", QStringLiteral("GBLIV")},
        {"PortDestination_Name", QStringLiteral("LIVERPOOL")},
        {"PortOrigin_UNLOCODE", QString()},
        {"Container1_Goods_ItemNumber", 1},
        {"Container1_Goods_NumberOfPackages", 0},
        {"Container1_Goods_TypeOfPackagesCode", QStringLiteral("PK")},
        {"Container1_Goods_Description", QStringLiteral("Mercancia General")},
        {"Container1_Goods_GrossWeight", 24000},
        {"Container1_PlateNumber", QStringLiteral("CNEU4574763")},
        {"Container1_ItemNumber", 1},
        {"Container1_ISOType", QStringLiteral("LEG1")},
        {"Container1_AcceptanceFullOrEmpty", QStringLiteral("FULL")},
        {"Container1_WeightTare", 4400},
        {"Container1_WeightGross", 28000},
        {"Container1_WeightGrossVerified", false},
        {"Container1_CustomsStatus", QStringLiteral("UNKNOWN")},
        {"Container1_AdditionalInstructions", QStringLiteral("Type:TERMINAL_WEIGHING/")},
        {"Acceptance_ContainerLineCode", QStringLiteral("WEC")},
        {"Acceptance_ContainerLineName", QStringLiteral("WEST EUROPEAN CONTAINER LINES")},
        {"Acceptance_PCSDocumentNumber", QStringLiteral("WHMA26050400062584")},
        {"Acceptance_LocatorCode", QStringLiteral("R4ZT66")},
        {"Acceptance_ValidFromDateAndTime", utc(2026, 5, 4, 0, 0)},
        {"Acceptance_ExpirationDateAndTime", utc(2026, 5, 6, 23, 59, 59)},
        {"Acceptance_ProposedContractingDateAndTime", utc(2026, 5, 5, 0, 0)},
        {"Acceptance_RoadTransportDetailsTruckPlateNumber", QStringLiteral("1660LGH")},
        {"Acceptance_RoadTransportDetailsDriverName", QStringLiteral("Pedro Navarro Gil")},
        {"Acceptance_RoadTransportDetailsDriverNationalIdentityNumber", QStringLiteral("***0561**")},
        {"Acceptance_Remark", QString()},
    };
    compruebaValores(*m, esperado);
    compruebaCadaElemento(*m, xml);
}

// Spot checks on a few header, party and container values read by CreateBasicoXML, expecting the
// same texts as the full parse gives in the two tests above.
TEST(ValenciaportReales, RealMessagesReadTheSameThroughTheBasicConstructor)
{
    FIXTURE_OR_SKIP(oe, "ReleaseOrder.xml")
    FIXTURE_OR_SKIP(oa, "AcceptanceOrder.xml")
    auto b = TValenciaportOE::CreateBasicoXML(oe, Lectura::Tolerante);
    EXPECT_EQ(b->BookingNumber(), "107858-TE682306");
    EXPECT_EQ(b->ContainerProvider_PCSCode(), "WHMA");
    EXPECT_EQ(b->Container1_PlateNumber(), "CNEU4574763");
    EXPECT_EQ(b->Release_PCSDocumentNumber(), ""); // only the full parse reads ReleaseDetails
    // Each reading mode gets one of the two messages in this test: Tolerante the release order,
    // Estricta the acceptance order.
    auto a = TValenciaportOA::CreateBasicoXML(oa, Lectura::Estricta);
    EXPECT_EQ(a->Header_Function(), "CHANGE_ITD");
    EXPECT_EQ(a->ContainerProvider_Name(), QString::fromUtf8("W.E.C.  LINES ESPAÑA, S.L.U."));
}

// Fills a message, writes it through the table's paths, parses the text and compares property by
// property. As each text, number and date comes from its own counter value, a path that leads to
// the wrong property gives a mismatch.
TEST(ValenciaportReales, UnifiedDocumentWrittenFromPropertiesReadsBackTheSame)
{
    // A zone with summer time, so the filled dates are written with both offsets: 2024-07-03 06:30
    // UTC is 08:30 local time, while January dates are one hour ahead of UTC.
    const QTimeZone zona("Europe/Madrid");
    TValenciaportDUT origen;
    llenaPropiedades(origen);
    XmlDocument d = XmlDocument::create(QStringLiteral("UnifiedInlandTransportDocument"));
    escribePorElementos(origen, d.root(), zona);
    auto leido = TValenciaportDUT::CreateXML(d.toText());
    int comparadas = 0;
    for (const PropiedadMensaje& p : origen.Propiedades().lista) {
        // Properties without an element were neither filled nor written, so there is nothing to
        // compare.
        if (!*p.elemento)
            continue;
        ++comparadas;
        EXPECT_EQ(p.leer(*leido), p.leer(origen)) << p.nombre;
    }
    // Keeps the comparison from passing on a table that has lost many of its entries.
    EXPECT_GT(comparadas, 240);
    // The composed properties follow from the ones read.
    EXPECT_TRUE(leido->Remarks_ReleaseCalculated().startsWith(
        QStringLiteral("De la Empresa Contratante: ") + origen.Remarks_FromContractingCompany() + QStringLiteral("\r\n")));
    EXPECT_TRUE(leido->Remarks_AcceptanceCalculated().endsWith(
        QStringLiteral("Del sistema: ") + origen.Remarks_System() + QStringLiteral("\r\n")));
    // ASSERT rather than EXPECT, because the next line indexes the first entry and would read past
    // the end of an empty list.
    ASSERT_EQ(leido->Container1_LoadingUnloadingDetailsList().size(), 1u);
    EXPECT_EQ(leido->Container1_LoadingUnloadingDetailsList()[0]->City, origen.Container1_LoadingUnloading1_City());
    // The terminals' companies are written where the table names them first, and every
    // element of the document lands in the property whose element it is.
    EXPECT_FALSE(d.root().child("Containers").child("ReleaseDetails").child("ReleaseCompany").child("PostalCode").isNull());
    EXPECT_FALSE(d.root().child("Containers").child("AcceptanceDetails").child("AcceptanceCompany").child("ContactInformation").isNull());
    // The earlier loop went from the properties to the document; this goes from the document's
    // elements back to the properties.
    compruebaCadaElemento(*leido, d.toText());
    // Written again from what was read, the text is the same.
    XmlDocument d2 = XmlDocument::create(QStringLiteral("UnifiedInlandTransportDocument"));
    escribePorElementos(*leido, d2.root(), zona);
    // Comparing whole texts also covers the order of elements and the formatting of dates and
    // amounts, which comparing values leaves out. Both documents need the same zone, or the dates
    // would be spelled differently.
    EXPECT_EQ(d2.toText(), d.toText());
}

// The same round trip for the two orders, each written under its own root element and read by its
// own class.
TEST(ValenciaportReales, OrdersWrittenFromPropertiesReadBackTheSame)
{
    const QTimeZone zona("Europe/Madrid");
    TValenciaportOE oe;
    llenaPropiedades(oe);
    XmlDocument d = XmlDocument::create(QStringLiteral("ReleaseOrder"));
    escribePorElementos(oe, d.root(), zona);
    auto leido = TValenciaportOE::CreateXML(d.toText());
    for (const PropiedadMensaje& p : oe.Propiedades().lista) {
        // The braces keep the if/else inside the EXPECT_EQ macro from pairing with this if.
        if (*p.elemento) {
            EXPECT_EQ(p.leer(*leido), p.leer(oe)) << p.nombre;
        }
    }

    TValenciaportOA oa;
    llenaPropiedades(oa);
    XmlDocument d2 = XmlDocument::create(QStringLiteral("AcceptanceOrder"));
    escribePorElementos(oa, d2.root(), zona);
    auto leidoOA = TValenciaportOA::CreateXML(d2.toText());
    for (const PropiedadMensaje& p : oa.Propiedades().lista) {
        if (*p.elemento) {
            EXPECT_EQ(p.leer(*leidoOA), p.leer(oa)) << p.nombre;
        }
    }
}

// Here the message writes itself with GeneraXML, and a second document written through the
// property table serves as the expected one. The two must hold the same elements with the same
// texts, and parsing the generated text must give back the properties.
TEST(ValenciaportReales, InlandTransportDetailsPutsEachPropertyAtItsElement)
{
    const QTimeZone zona("Europe/Madrid");
    TValenciaportITD m;
    // Header_Version keeps its initial value and is left out of the table-written document too, so
    // the comparison in both directions requires that GeneraXML add no element for it.
    llenaPropiedades(m, {QStringLiteral("Header_Version")});
    // These follow the fill, which would otherwise overwrite them. Release and acceptance get the
    // same truck plate.
    m.setTransportOperator_PCSCode(QStringLiteral("JSRO"));
    m.setTransportAgent_PCSCode(QStringLiteral("MAIB"));
    m.setReleaseDetails_TruckPlateNumber(QStringLiteral("1660LGH"));
    m.setAcceptanceDetails_TruckPlateNumber(QStringLiteral("1660LGH"));
    // Uses the same zone as the table-written document below, since dates are compared there as
    // text.
    const QString xml = m.GeneraXML(zona);
    // The property tables put every value where the message carries it.
    XmlDocument d = XmlDocument::create(QStringLiteral("InlandTransportDetails"));
    escribePorElementos(m, d.root(), zona, {QStringLiteral("Header_Version")});
    const XmlDocument generado = XmlDocument::fromText(xml);
    // Checks that each element of a has a partner in b, and that leaves have equal texts. Partners
    // are found by name, so a different order of siblings passes. ASSERT_FALSE returns from this
    // one call just for its own level; the callers carry on with their remaining children.
    std::function<void(XmlElement, XmlElement, const QString&)> igual = [&](XmlElement a, XmlElement b, const QString& ruta) {
        for (const XmlElement& h : a.childElements()) {
            XmlElement otro = b.child(h.localName());
            // These groups repeat, so the partner is the sibling with the same Type: a PHONE entry
            // must not be compared with an EMAIL entry. Other names are matched with the element
            // that child returns.
            if (h.localName() == QLatin1String("Parties") || h.localName() == QLatin1String("ContactDetails")) {
                for (otro = b.child(h.localName()); !otro.isNull() && otro.child("Type").text() != h.child("Type").text();)
                    otro = otro.nextSiblingElement();
            }
            ASSERT_FALSE(otro.isNull()) << (ruta + QLatin1Char('/') + h.localName()).toStdString();
            if (h.hasChildElements())
                igual(h, otro, ruta + QLatin1Char('/') + h.localName());
            else
                EXPECT_EQ(h.text(), otro.text()) << (ruta + QLatin1Char('/') + h.localName()).toStdString();
        }
    };
    // One direction finds what GeneraXML leaves out, the other what it adds. Either alone would
    // accept a document that holds more than its counterpart.
    igual(d.root(), generado.root(), QString());
    igual(generado.root(), d.root(), QString());
    // Read back through its table, the message gives the properties it was written from.
    auto leido = TValenciaportITD::CreateXML(xml);
    // Unlike the round trips above, this compares the properties without an element as well.
    for (const PropiedadMensaje& p : m.Propiedades().lista) {
        EXPECT_EQ(p.leer(*leido), p.leer(m)) << p.nombre;
    }
}

// Feeds damaged copies of both messages to four readers. A different exception leaves the test
// body and is reported by googletest as a failure.
TEST(ValenciaportReales, DamagedMessagesFailCleanly)
{
    FIXTURE_OR_SKIP(oe, "ReleaseOrder.xml")
    FIXTURE_OR_SKIP(oa, "AcceptanceOrder.xml")
    // Truncations and byte changes of real messages: each parse succeeds or throws
    // XmlError; nothing else may escape and nothing may crash.
    std::mt19937 azar(20240510);
    const QString fuentes[] = {oe, oa};
    int fallos = 0;
    for (int i = 0; i < 3000; ++i) {
        QByteArray b = fuentes[i % 2].toUtf8();
        // One round in three cuts the message, the others change bytes. Sources alternate with i %
        // 2, so both messages get both kinds of damage.
        if (i % 3 == 0) {
            // The new length lies between 0 and size - 1, so at least one byte is lost and the
            // text may become empty. The remainder needs a non-empty source, which the skips above
            // ensure.
            b.truncate(int(azar() % b.size()));
        } else {
            // Changes 1 to 4 bytes; for i = 7 it is 1 + 3 = 4. Positions may repeat. The 13
            // candidates are markup characters, a space, two letters, a control character that XML
            // 1.0 forbids and the lead byte of a two-byte UTF-8 sequence; the literal's closing
            // null is not among them.
            for (int k = 0; k < 1 + i % 4; ++k)
                b[int(azar() % b.size())] = "<>&/;=\"' aZ\x01\xC3"[azar() % 13];
        }
        // A character cut in half or a stray lead byte becomes U+FFFD in the decoding, so the
        // readers get a valid QString with a wrong character in it.
        const QString texto = QString::fromUtf8(b);
        // Each damaged text goes through all four calls, so a reader also meets messages of a type
        // other than its own.
        for (int clase = 0; clase < 4; ++clase) {
            try {
                switch (clase) {
                case 0: TValenciaportOE::CreateXML(texto); break;
                case 1: TValenciaportOA::CreateXML(texto); break;
                case 2: TValenciaportDUT::CreateXML(texto); break;
                case 3: TValenciaportOE::CreateBasicoXML(texto, Lectura::Estricta); break;
                }
            } catch (const XmlError&) {
                ++fallos;
            }
        }
    }
    // There are 3000 * 4 = 12000 parses, so more than a quarter must fail. A much lower count
    // would mean that the damage hardly reaches the readers.
    EXPECT_GT(fallos, 3000);
}

// Works on the tables alone, so empty messages are enough. compruebaCadaElemento relies on this
// rule, since its map keeps one property for each path.
TEST(ValenciaportReales, EachElementIsReadIntoOneProperty)
{
    std::vector<std::unique_ptr<TValenciaportMensaje>> mensajes;
    mensajes.push_back(std::make_unique<TValenciaportDUT>());
    mensajes.push_back(std::make_unique<TValenciaportOE>());
    mensajes.push_back(std::make_unique<TValenciaportOA>());
    mensajes.push_back(std::make_unique<TValenciaportITD>());
    for (const auto& m : mensajes) {
        // Started afresh for each message, because different message types may use the same path.
        std::map<QString, QString> duenos;
        for (const PropiedadMensaje& p : m->Propiedades().lista) {
            for (const QString& ruta : ValenciaportLectura::Rutas(p.elemento)) {
                // emplace leaves an existing entry as it is, so on a repeat it->second names the
                // property that claimed the path first and the failure shows both. A path listed
                // twice within one property fails too.
                const auto [it, nueva] = duenos.emplace(ruta, QString::fromLatin1(p.nombre));
                EXPECT_TRUE(nueva) << ruta.toStdString() << ": " << p.nombre << " y " << it->second.toStdString();
            }
        }
    }
    // The unified document names both places its terminal companies come from.
    EXPECT_EQ(ValenciaportLectura::Rutas(TValenciaportDUT::Tabla().busca(QStringLiteral("ReleaseCompany_Contact1_Phone"))->elemento),
              QStringList({"Containers/ReleaseDetails/ReleaseCompany/ContactInformation/ContactDetails[Type=PHONE]/Details",
                           "DocumentDetails/Parties[Type=RELEASE_COMPANY]/ContactInformation/ContactDetails[Type=PHONE]/Details"}));
}

// PlanLectura checks the path notation when it is built, so a mistyped table entry shows up before
// a message is read with it.
TEST(ValenciaportReales, MalformedTableElementsAreRefused)
{
    using ValenciaportLectura::EntradaPlan;
    using ValenciaportLectura::PlanLectura;
    // In turn: a brace left open, a key without a value, a key on the last step, a + before the
    // last step, a reference with @ to a property that is not in the plan, an empty step in the
    // middle and one at the start.
    const char* const malos[] = {"A/{B|C", "A/B[Type]", "A/B[Type=X]", "A/B+/C", "A/B[K=@NoExiste]/C", "A//B", "/A"};
    // The exception is std::logic_error and not XmlError, because the fault lies in the table and
    // not in a message.
    for (const char* e : malos)
        EXPECT_THROW(PlanLectura({{"P", ConversionPropiedad::Texto, e}}), std::logic_error) << e;
    // The counterexample: !, alternatives in braces of which one has two steps, and a final ? are
    // accepted together, so the refusals above are not due to these signs.
    EXPECT_NO_THROW(PlanLectura({{"P", ConversionPropiedad::Texto, "A!/{B|C/D}/E?"}}));
}
