// The header-shape Portic messages and the acknowledgement reader.
#include "portmessages/PorticACK.h"
#include "portmessages/PorticError.h"
#include "portmessages/PorticMensaje.h"
#include "portmessages/PorticUtil.h"
#include "xml/XmlError.h"

#include <QFile>
#include <QRandomGenerator>
#include <gtest/gtest.h>

using PorticUtil::FechaCero;

namespace {

// Reads one file of the portic test data folder as UTF-8; VELMORA_TEST_DATA_DIR must be a string
// literal, because it is joined to the path at compile time. A file that cannot be opened gives an
// empty text, so callers assert that the result is not empty before they parse it.
QString fixture(const char* name)
{
    QFile f(QStringLiteral(VELMORA_TEST_DATA_DIR "/portic/") + QLatin1String(name));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll());
}

// Turns a thrown std::exception into its text, so that tests can compare whole messages. A call
// that throws nothing gives "<sin error>", which cannot be confused with an exception whose
// message is empty.
template <class F>
QString errorOf(F&& f)
{
    try {
        f();
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    }
    return QStringLiteral("<sin error>");
}

// Builds an expected instant. QDateTime compares instants, so equality says nothing about the time
// specification of the other side.
QDateTime utc(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int ms = 0)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms), Qt::UTC);
}

// Puts body directly below the root, after a header that holds Number, DateAndTime and Function.
// The header has no SenderIdentification, and the strict CreateBasico test depends on that gap.
QString ack(const QString& body)
{
    return QStringLiteral("<Acknowledgment><MessageHeader><Number>N1</Number>"
                          "<DateAndTime>2023-11-02T09:15:30+01:00</DateAndTime><Function>5</Function></MessageHeader>%1"
                          "</Acknowledgment>").arg(body);
}

// Keeps the strict-reading switch as it was before each test. Reading a message can change that
// switch for the whole process, so without the restore a result could depend on which test ran
// before.
class PorticMensajeTest : public ::testing::Test {
protected:
    void SetUp() override { saved_ = PorticUtil::NodosObligatorios(); }
    void TearDown() override { PorticUtil::setNodosObligatorios(saved_); }

private:
    bool saved_ = true;
};

} // namespace

TEST_F(PorticMensajeTest, CreateGivesAnEmptyMessage)
{
    TPorticACK m;
    // Asking for the root name before a load throws, while XMLDoc answers the same state with a
    // null pointer.
    EXPECT_EQ(errorOf([&] { m.NombreRaiz(); }), QStringLiteral("No se puede obtener NombreRaiz sin inicializar el XML previamente."));
    EXPECT_EQ(m.XMLDoc(), nullptr);
    for (const QString& name : m.publishedNames()) {
        const QVariant v = m.publishedValue(name);
        // Date properties need their own comparison: their empty value is FechaCero, a real date
        // whose text would not be empty.
        if (v.typeId() == QMetaType::QDateTime)
            EXPECT_EQ(v.toDateTime(), FechaCero()) << qPrintable(name);
        else
            EXPECT_EQ(v.toString(), QString()) << qPrintable(name);
    }
}

TEST_F(PorticMensajeTest, AcknowledgementFileReadsIntoEveryPropertyByName)
{
    const QString xml = fixture("acknowledgment.xml");
    ASSERT_FALSE(xml.isEmpty());
    // Strict reading starts on so that the check after CreateXML can see it go off; starting from
    // off would prove nothing.
    PorticUtil::setNodosObligatorios(true);
    const std::unique_ptr<TPorticACK> m = TPorticACK::CreateXML(xml);
    EXPECT_FALSE(PorticUtil::NodosObligatorios()) << "reading a message turns strict reading off";
    EXPECT_EQ(m->NombreRaiz(), QStringLiteral("Acknowledgment"));

    // The expected values double as the expected order of publishedNames. Header_DateAndTime stays
    // at FechaCero because the full read does not fill it, while the closing dates are read and
    // compared in UTC. The remark lines come back joined by CRLF.
    const QList<std::pair<QString, QVariant>> want = {
        {QStringLiteral("Header_SenderIdentification"), QStringLiteral("PORTIC")},
        {QStringLiteral("Header_RecipientIdentification"), QStringLiteral("A08123456")},
        {QStringLiteral("Header_Number"), QStringLiteral("ACK0000001234")},
        {QStringLiteral("Header_DateAndTime"), FechaCero()},
        {QStringLiteral("Header_Version"), QStringLiteral("1.0")},
        {QStringLiteral("Header_Function"), QStringLiteral("9")},
        {QStringLiteral("MessageNumber"), QStringLiteral("ITD000042")},
        {QStringLiteral("MessageType"), QStringLiteral("InlandTransportDetails")},
        {QStringLiteral("PCSDocumentNumber"), QStringLiteral("PCS2023000777")},
        {QStringLiteral("SenderDocumentReference"), QStringLiteral("REF/2023/15")},
        {QStringLiteral("ClosingTimeValidDate"), utc(2023, 11, 3, 18, 0)},
        {QStringLiteral("Container1_Release_PCSDocumentNumber"), QStringLiteral("REL-1")},
        {QStringLiteral("Container1_Release_ClosingTimeValidDate"), utc(2023, 11, 4, 6, 30)},
        {QStringLiteral("Container1_Release_BarCode"), QStringLiteral("BAR-1")},
        {QStringLiteral("Container1_Release_LocatorCode"), QStringLiteral("LOC-1")},
        {QStringLiteral("Container1_Acceptance_PCSDocumentNumber"), QStringLiteral("ACC-1")},
        {QStringLiteral("Container1_Acceptance_ClosingTimeValidDate"), utc(2023, 11, 5, 20, 0)},
        {QStringLiteral("Container1_Acceptance_BarCode"), QStringLiteral("ACCBAR-1")},
        {QStringLiteral("Container1_Acceptance_LocatorCode"), QStringLiteral("ACCLOC-1")},
        {QStringLiteral("Remark"), QStringLiteral("Entregar en terminal norte\r\nContenedor refrigerado\r\nLlamar antes de llegar")},
        {QStringLiteral("ErrorDescription"), QStringLiteral("Sin errores")},
    };
    QStringList names;
    for (const auto& [name, value] : want) {
        names << name;
        EXPECT_EQ(m->publishedValue(name), value) << qPrintable(name);
    }
    EXPECT_EQ(m->publishedNames(), names) << "published in the documented order";
    // The same data must be reachable as a plain member and as a Qt property, not just through
    // publishedValue.
    EXPECT_EQ(m->Container1_Release_LocatorCode, QStringLiteral("LOC-1"));
    EXPECT_EQ(m->property("PCSDocumentNumber").toString(), QStringLiteral("PCS2023000777"));
    // objectName comes from QObject, yet it gets the same error as an unknown name: publishedValue
    // answers for the message's own properties, not the inherited ones.
    EXPECT_EQ(errorOf([&] { m->publishedValue(QStringLiteral("objectName")); }),
              QStringLiteral("El mensaje no tiene la propiedad objectName."));
    EXPECT_EQ(errorOf([&] { m->publishedValue(QStringLiteral("NoExiste")); }),
              QStringLiteral("El mensaje no tiene la propiedad NoExiste."));
}

TEST_F(PorticMensajeTest, BaseProcesaXMLLeavesTheDateWhileCreateBasicoReadsIt)
{
    const QString xml = fixture("acknowledgment.xml");
    PorticUtil::setNodosObligatorios(true);
    // CreateBasico reads less than CreateXML but does take the header date, here with its 250
    // milliseconds kept. It succeeds under strict reading because the nodes it needs are in the
    // file.
    const std::unique_ptr<TPorticACK> basic = TPorticACK::CreateBasico(xml);
    EXPECT_TRUE(PorticUtil::NodosObligatorios()) << "CreateBasico leaves the switch alone";
    EXPECT_EQ(basic->Header_DateAndTime, utc(2023, 11, 2, 8, 15, 30, 250));
    EXPECT_EQ(basic->Header_Function, QStringLiteral("9"));
    EXPECT_EQ(basic->PCSDocumentNumber, QStringLiteral("PCS2023000777"));
    EXPECT_EQ(basic->MessageNumber, QString()) << "only the header and the document number";
    EXPECT_EQ(basic->Remark, QString());

    // The base class reads the same text but publishes five properties, and the header date is not
    // filled although the file has one.
    const std::unique_ptr<TPorticMensaje> base = TPorticMensaje::CreateXML(xml);
    EXPECT_EQ(base->Header_DateAndTime, FechaCero());
    EXPECT_EQ(base->Header_Number, QStringLiteral("ACK0000001234"));
    EXPECT_EQ(base->publishedNames().size(), 5);
}

TEST_F(PorticMensajeTest, CreateBasicoIsStrictWhileTheSwitchIsOn)
{
    // The empty body leaves just the short header. Strict, the read stops at the missing
    // SenderIdentification; lenient, it passes over it and still reaches Number, which is N1.
    const QString xml = ack(QString());
    PorticUtil::setNodosObligatorios(true);
    EXPECT_EQ(errorOf([&] { TPorticACK::CreateBasico(xml); }), QStringLiteral("No se ha encontrado el nodo SenderIdentification."));
    PorticUtil::setNodosObligatorios(false);
    EXPECT_EQ(TPorticACK::CreateBasico(xml)->Header_Number, QStringLiteral("N1"));
}

TEST_F(PorticMensajeTest, ContainerOneIsTheFirstOfTheRunWithItemNumberOne)
{
    struct Case {
        QString body;
        QString release;
        QString acceptance;
    };
    // Builds one Containers element; a null argument leaves that child out altogether, which is
    // not the same as an empty one.
    const auto c = [](const char* item, const char* rel, const char* acc) {
        QString s = QStringLiteral("<Containers>");
        if (item)
            s += QStringLiteral("<ItemNumber>%1</ItemNumber>").arg(QLatin1String(item));
        if (rel)
            s += QStringLiteral("<ReleaseDetails><LocatorCode>%1</LocatorCode></ReleaseDetails>").arg(QLatin1String(rel));
        if (acc)
            s += QStringLiteral("<AcceptanceDetails><LocatorCode>%1</LocatorCode></AcceptanceDetails>").arg(QLatin1String(acc));
        return s + QStringLiteral("</Containers>");
    };
    // The search walks neighbouring Containers elements and takes the first whose ItemNumber is
    // exactly "1". Item 2 or a missing number is passed over, and of two ones the first wins. A
    // Remark between them ends the run, so the item 1 behind it is not found. The text " 1" does
    // not match, as the key is compared untrimmed.
    const Case cases[] = {
        {c("2", "r2", "a2") + c("1", "r1", "a1"), QStringLiteral("r1"), QStringLiteral("a1")},
        {c("1", "r1", nullptr), QStringLiteral("r1"), QString()},
        {c(nullptr, "sin", "sin") + c("1", "r1", "a1"), QStringLiteral("r1"), QStringLiteral("a1")},
        {c("1", "primero", "primero") + c("1", "segundo", "segundo"), QStringLiteral("primero"), QStringLiteral("primero")},
        {c("2", "r2", "a2") + QStringLiteral("<Remark>x</Remark>") + c("1", "r1", "a1"), QString(), QString()},
        {c(" 1", "r", "a"), QString(), QString()},
        {QString(), QString(), QString()},
    };
    for (const Case& k : cases) {
        const auto m = TPorticACK::CreateXML(ack(k.body));
        EXPECT_EQ(m->Container1_Release_LocatorCode, k.release) << qPrintable(k.body);
        EXPECT_EQ(m->Container1_Acceptance_LocatorCode, k.acceptance) << qPrintable(k.body);
        EXPECT_EQ(m->Container1_Acceptance_ClosingTimeValidDate, FechaCero());
    }
}

TEST_F(PorticMensajeTest, MissingGroupsReadEmptyOnceLenient)
{
    // CreateXML has switched strict reading off by itself, so absent groups give empty texts or
    // FechaCero instead of an error. The spaces around "solo" are trimmed.
    const auto m = TPorticACK::CreateXML(QStringLiteral("<Acknowledgment><Remark> solo </Remark></Acknowledgment>"));
    EXPECT_EQ(m->MessageNumber, QString());
    EXPECT_EQ(m->PCSDocumentNumber, QString());
    EXPECT_EQ(m->ClosingTimeValidDate, FechaCero());
    EXPECT_EQ(m->Header_Function, QString());
    EXPECT_EQ(m->Remark, QStringLiteral("solo"));
    EXPECT_EQ(m->ErrorDescription, QString());
    EXPECT_FALSE(m->Raiz().child("ReferencesToMessage")) << "reading never adds elements";
}

TEST_F(PorticMensajeTest, RootNameIsLocalAndAnyRootIsRead)
{
    // The namespace prefix is dropped from the root name, so p:Acknowledgment is reported as
    // Acknowledgment.
    const auto m = TPorticACK::CreateXML(QStringLiteral(
        "<p:Acknowledgment xmlns:p=\"urn:x\"><MessageHeader><Number>7</Number></MessageHeader></p:Acknowledgment>"));
    EXPECT_EQ(m->NombreRaiz(), QStringLiteral("Acknowledgment"));
    EXPECT_EQ(m->Header_Number, QStringLiteral("7"));
    EXPECT_EQ(TPorticMensaje::CreateXML(QStringLiteral("<Otro/>"))->NombreRaiz(), QStringLiteral("Otro"));
}

TEST_F(PorticMensajeTest, BadTextsRaiseClearErrors)
{
    // An empty text and a lone XML declaration both end without a root element, hence the same
    // message.
    EXPECT_EQ(errorOf([] { TPorticACK::CreateXML(QString()); }), QStringLiteral("No se ha podido identificar el tipo de mensaje."));
    EXPECT_EQ(errorOf([] { TPorticACK::CreateXML(QStringLiteral("<?xml version=\"1.0\"?>")); }),
              QStringLiteral("No se ha podido identificar el tipo de mensaje."));
    EXPECT_TRUE(errorOf([] { TPorticACK::CreateXML(QStringLiteral("<a><b></a>")); }).startsWith(QStringLiteral("El documento XML no es válido")));
    // The message speaks of the DTD and not of the entity: the declaration alone is enough to
    // refuse the document.
    EXPECT_EQ(errorOf([] { TPorticACK::CreateXML(QStringLiteral("<!DOCTYPE a [<!ENTITY x SYSTEM \"file:///etc/passwd\">]><a>&x;</a>")); }),
              QStringLiteral("El documento XML contiene una declaración de tipo de documento (DTD), que no se admite."));
    // The remark alone has 20 * 1024 * 1024 = 20,971,520 characters, which puts the text over the
    // size limit.
    QString huge = ack(QStringLiteral("<Remark>%1</Remark>").arg(QString(20 * 1024 * 1024, QLatin1Char('r'))));
    EXPECT_TRUE(errorOf([&] { TPorticACK::CreateXML(huge); }).contains(QStringLiteral("máximo admitido")));
    // An element holding elements where a text is expected names the element.
    EXPECT_EQ(errorOf([] { TPorticACK::CreateXML(ack(QStringLiteral("<ReferencesToMessage><MessageNumber><x/></MessageNumber></ReferencesToMessage>"))); }),
              QStringLiteral("El nodo MessageNumber no contiene un único texto."));

    // A failed load leaves the object without a document.
    TPorticACK m;
    // A good load comes first, so that the failing one has a document to drop. The two errors
    // differ in type: XmlError for the broken text, PorticError for asking the root name
    // afterwards.
    m.ProcesaXML(ack(QString()));
    EXPECT_THROW(m.ProcesaXML(QStringLiteral("<roto")), XmlError);
    EXPECT_THROW(m.NombreRaiz(), PorticError);
}

TEST_F(PorticMensajeTest, MangledAcknowledgementsNeverCrash)
{
    const QByteArray good = fixture("acknowledgment.xml").toUtf8();
    ASSERT_FALSE(good.isEmpty());
    // The fixed seed makes every run produce the same mangled texts, so a failing round can be
    // repeated.
    QRandomGenerator rng(20231102);
    int parsed = 0;
    for (int round = 0; round < 3000; ++round) {
        QByteArray bad = good;
        // The first 600 rounds cut the text at a random length, from 0 to one byte short of the
        // whole. The other 2400 overwrite between 1 and 8 bytes at random places, where the same
        // place may be hit twice.
        if (round < 600) {
            bad.truncate(rng.bounded(bad.size()));
        } else {
            for (int k = 0, n = 1 + rng.bounded(8); k < n; ++k)
                bad[rng.bounded(bad.size())] = static_cast<char>(rng.bounded(256));
        }
        // A standard exception is an accepted outcome here; a crash or another thrown type is not.
        try {
            const auto m = TPorticACK::CreateXML(QString::fromUtf8(bad));
            (void)m->publishedNames();
            ++parsed;
        } catch (const std::exception&) {
        }
    }
    // At least one mangled text must still parse, otherwise the loop would have exercised nothing
    // but the error path.
    EXPECT_GT(parsed, 0);
}
