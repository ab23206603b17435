// The application-error binding with its two list kinds of its own.
#include "portmessages/tests/BindingRoundTrip.h"
#include "xml/XmlError.h"
#include "ptclink/APERAKv20.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace aperak;

namespace {

// Parses a tree written inline, so a test can spell out just the elements its case needs and leave
// the rest absent.
xmlbind::Document load(const QString& text)
{
    xmlbind::Document d;
    d.loadText(text);
    return d;
}

// Parses the file afresh on each call, so what one test inserts or removes does not reach another.
// The path is joined by literal concatenation, so the macro has to be a string literal.
xmlbind::Document fixture()
{
    xmlbind::Document d;
    d.loadFile(QStringLiteral(VELMORA_TEST_DATA_DIR "/portic/aperak.xml"));
    return d;
}

} // namespace

// Similar fields carry different values in the fixture, so an accessor bound to the wrong element
// shows up as a wrong text.
TEST(AperakBinding, FileReadAsTheQueueAndTheLinkReadIt)
{
    xmlbind::Document d = fixture();
    const auto root = GetAPERAK(d);
    const auto header = root.Doc_header();
    EXPECT_EQ(header.Document(), QStringLiteral("APK-000991"));
    EXPECT_EQ(header.Function(), QStringLiteral("9"));
    EXPECT_EQ(header.ResponseCode(), QStringLiteral("AP"));
    EXPECT_EQ(header.Timestamp(), QStringLiteral("2024-03-01T10:11:12"));
    // QString() compares equal to an empty string, so this accepts both null and empty.
    EXPECT_EQ(header.Application(), QString());
    // A fatal check, because the next line indexes the list.
    ASSERT_EQ(header.Trsd_freetext().Count(), 1);
    EXPECT_EQ(header.Trsd_freetext()[0].Trcd_textliteral().Tred_freetext(), QStringLiteral("Aceptado con observaciones"));
    const auto cabecera = root.Message().Cabecera();
    EXPECT_EQ(cabecera.NumeroDocumento(), QStringLiteral("CAB-DOC"));
    // The same two accessor names exist on the header and on its references. CAB-DOC against
    // ORD-2023-0099, and M-1 against MSG000871, prove that each is read at its own level.
    EXPECT_EQ(cabecera.ReferenciasDocumento().NumeroDocumento(), QStringLiteral("ORD-2023-0099"));
    EXPECT_EQ(cabecera.NumeroMensaje(), QStringLiteral("M-1"));
    EXPECT_EQ(cabecera.ReferenciasDocumento().NumeroMensaje(), QStringLiteral("MSG000871"));
    EXPECT_EQ(cabecera.InformacionAdicional().Texto1(), QString());
    const auto contact = root.Message().Contacto();
    EXPECT_EQ(contact.NombreYDireccion().Nif(), QStringLiteral("B12345678"));
    EXPECT_EQ(contact.CanalComunicacion().Comunicacion().Count(), 2);
    EXPECT_EQ(contact.CanalComunicacion().Comunicacion()[1].Canal(), QStringLiteral("EM"));
}

// Names and addresses share one parent element, so each list has to count and index its own items
// and ignore the other's.
TEST(AperakBinding, NameAndAddressLinesAreTwoValueListsOnOneElement)
{
    xmlbind::Document d = fixture();
    const auto nad = GetAPERAK(d).Message().Contacto().NombreYDireccion();
    const TXMLString_List names = nad.Nombre();
    const TXMLString_List addresses = nad.Direccion();
    ASSERT_EQ(names.Count(), 2);
    ASSERT_EQ(addresses.Count(), 1);
    EXPECT_EQ(names[0], QStringLiteral("Agencia Marítima"));
    EXPECT_EQ(names[1], QStringLiteral("Delegación Valencia"));
    EXPECT_EQ(addresses[0], QStringLiteral("Muelle de Poniente"));
    EXPECT_EQ(nad.Ciudad(), QStringLiteral("Valencia"));

    // Inserting at 1 moves the former second name to index 2. The lists are read again without
    // being fetched anew, so they must follow changes to the tree.
    names.Insert(1, QStringLiteral("Intermedio"));
    addresses.Add(QString());
    EXPECT_EQ(names[1], QStringLiteral("Intermedio"));
    EXPECT_EQ(names[2], QStringLiteral("Delegación Valencia"));
    EXPECT_EQ(addresses[1], QString()) << "an item without text reads as empty";
}

TEST(AperakBinding, ContactWithoutNamesHasAnEmptyList)
{
    // The parent element is there but holds just a nif, so the list has a parent and no items.
    xmlbind::Document d = load(QStringLiteral("<APERAK><message><contacto><nombreYDireccion><nif>X</nif></nombreYDireccion></contacto></message></APERAK>"));
    const auto names = GetAPERAK(d).Message().Contacto().NombreYDireccion().Nombre();
    EXPECT_EQ(names.Count(), 0);
    // Reading an item of an empty list is an error, unlike reading a missing single field, which
    // gives an empty text.
    EXPECT_THROW(names.Items(0), XmlError);
}

// Covers reading the three errors with their nested clarifications, then inserting and removing
// one at the front.
TEST(AperakBinding, ErrorsElementIsItsOwnList)
{
    xmlbind::Document d = fixture();
    const TXMLErrores errors = GetAPERAK(d).Message().Errores();
    ASSERT_EQ(errors.Count(), 3);
    EXPECT_EQ(errors[0].CodigoError(), QStringLiteral("12"));
    EXPECT_EQ(errors[0].DescripcionError().Texto1(), QStringLiteral("Dato incorrecto"));
    EXPECT_EQ(errors[0].AclaracionesError().LocError().NumeroReferencia(), QStringLiteral("4"));
    EXPECT_EQ(errors[0].AclaracionesError().AclaracionError().Count(), 2);
    EXPECT_EQ(errors[0].AclaracionesError().AclaracionError()[1].Texto1(), QStringLiteral("b"));
    // The second error has no clarifications and no description text. The chained calls still work
    // and end in a zero count and an empty string.
    EXPECT_EQ(errors[1].AclaracionesError().AclaracionError().Count(), 0);
    EXPECT_EQ(errors[1].DescripcionError().Texto1(), QString());
    EXPECT_EQ(errors[2].AclaracionesError().AclaracionError()[0].Texto5(), QStringLiteral("c"));

    // Insert returns the new item, which is filled in through that handle and then seen through
    // the list at index 0.
    const TXMLError added = errors.Insert(0);
    added.setCodigoError(QStringLiteral("1"));
    EXPECT_EQ(errors.Count(), 4);
    EXPECT_EQ(errors[0].CodigoError(), QStringLiteral("1"));
    EXPECT_EQ(errors.nodeName(), QStringLiteral("errores"));
    // Remove returns the position the item had, here 0, and the error with code 12 moves back to
    // the front.
    EXPECT_EQ(errors.Remove(added), 0);
    EXPECT_EQ(errors[0].CodigoError(), QStringLiteral("12"));
}

TEST(AperakBinding, MissingReferencesReadEmptyAndOtherRootsFail)
{
    // The header has its own numeroDocumento but no references. The reference number must read
    // empty and not pick up the C one level above.
    xmlbind::Document d = load(QStringLiteral("<APERAK><message><cabecera><numeroDocumento>C</numeroDocumento></cabecera></message></APERAK>"));
    EXPECT_EQ(GetAPERAK(d).Message().Cabecera().ReferenciasDocumento().NumeroDocumento(), QString());
    EXPECT_EQ(GetAPERAK(d).Message().Cabecera().NumeroDocumento(), QStringLiteral("C"));

    // The root differs from the expected one just in letter case, so this also pins that root
    // names are matched case-sensitively.
    xmlbind::Document other = load(QStringLiteral("<aperak/>"));
    EXPECT_THROW(GetAPERAK(other), XmlError);
}

// Fills the tree through the visitor, writes it, loads it into a second document and checks it
// there, so what is compared went through the file.
TEST(AperakBinding, WholeTreeRoundTripsThroughAFile)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("aperak.xml"));
    xmlbind::Document built;
    roundtrip::FillVisitor fill;
    GetAPERAK(built).visit(fill);
    built.writeFile(path);

    xmlbind::Document read;
    read.loadFile(path);
    // Taken before the check visitor runs. Comparing it with the bytes at the end shows that
    // reading the tree adds or changes nothing in it.
    const QByteArray before = read.toBytes();
    roundtrip::CheckVisitor check;
    GetAPERAK(read).visit(check);
    EXPECT_TRUE(check.differences.isEmpty()) << qPrintable(check.differences.join(QLatin1Char('\n')));
    // Equal counts show that both visitors reached the same number of leaves.
    EXPECT_EQ(check.leaves, fill.leaves);
    // Without this floor, a visit that reached no leaves would pass with 0 equal to 0.
    EXPECT_GT(fill.leaves, 60);
    EXPECT_EQ(read.toBytes(), before);
}
