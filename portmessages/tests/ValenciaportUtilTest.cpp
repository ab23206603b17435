/*
 * Checks the conversions, readers and writers that the port messages use: dates with zones,
 * booleans, currency, integers, code texts, grouped nodes and optional elements. Small helpers
 * build UTC or wall-clock dates and turn a thrown XmlError into its text, so a test can compare
 * the exact Spanish message. Much of the code sets a lenient behaviour beside a strict one, such
 * as a default, an empty text or a null node against an error. The expected values are therefore
 * the contract to keep when a conversion changes.
 */
#include <gtest/gtest.h>

#include "portmessages/tests/ValenciaportPrinters.h"

#include "portmessages/ValenciaportUtil.h"
#include "xml/XmlDocument.h"
#include "xml/XmlError.h"

using namespace ValenciaportUtil;

namespace {

// Built on first use and then shared by reference, so the zone is looked up once for the whole
// run.
const QTimeZone& madrid()
{
    static const QTimeZone z("Europe/Madrid");
    return z;
}

// An exact instant. The trailing seconds and milliseconds default to zero.
QDateTime utc(int y, int mo, int d, int h, int mi, int s = 0, int ms = 0)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms), Qt::UTC);
}

// A clock reading with no zone of its own: the function under test takes these digits as the time
// in the zone it is given, so results don't follow the zone of the machine.
QDateTime local(int y, int mo, int d, int h, int mi, int s = 0)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s), Qt::LocalTime);
}

// Runs the callable once and gives the message of the XmlError it throws. The fixed text below
// marks a call that did not throw, and an exception of another type passes through and fails the
// test.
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

// Literals are decoded as UTF-8 before parsing.
XmlDocument doc(const char* text)
{
    return XmlDocument::fromText(QString::fromUtf8(text));
}

} // namespace

TEST(ValenciaportFechas, WritesWallClockWithTheZoneOffset)
{
    // Stops here when the machine has no data for the zone, since the offsets expected below would
    // then mean nothing.
    ASSERT_TRUE(madrid().isValid());
    // The digits stay as given and only the offset follows the season: +02:00 in May, +01:00 in
    // January.
    EXPECT_EQ(DateTimeToXML(local(2024, 5, 10, 8, 30), madrid()), "2024-05-10T08:30:00.000+02:00");
    EXPECT_EQ(DateTimeToXML(local(2024, 1, 10, 8, 30), madrid()), "2024-01-10T08:30:00.000+01:00");
    EXPECT_EQ(DateTimeToXML(local(2024, 5, 10, 8, 30), QTimeZone("America/New_York")), "2024-05-10T08:30:00.000-04:00");
    // A zero offset is written as Z and not as +00:00.
    EXPECT_EQ(DateTimeToXML(local(2024, 5, 10, 8, 30), QTimeZone("UTC")), "2024-05-10T08:30:00.000Z");
    EXPECT_EQ(DateTimeToXML(local(2024, 5, 10, 8, 30), QTimeZone("Asia/Kolkata")), "2024-05-10T08:30:00.000+05:30");
    // An instant (a date read from a message) is shown in the zone.
    EXPECT_EQ(DateTimeToXML(utc(2024, 5, 10, 6, 30, 5, 7), madrid()), "2024-05-10T08:30:05.007+02:00");
}

TEST(ValenciaportFechas, DaylightSavingGapAndOverlapHaveOneAnswer)
{
    // 31 March 2024 02:30 does not exist in Madrid: the offset before the gap applies. On a machine
    // in that zone there is no such local time (the database gives it with that offset).
    if (local(2024, 3, 31, 2, 30).isValid()) {
        // The offset before the gap is +01:00, so 02:30 stands for 01:30 UTC, as the next check
        // confirms.
        EXPECT_EQ(DateTimeToXML(local(2024, 3, 31, 2, 30), madrid()), "2024-03-31T02:30:00.000+01:00");
        EXPECT_EQ(HoraLocalToUTC(local(2024, 3, 31, 2, 30), madrid()), utc(2024, 3, 31, 1, 30));
    } else {
        // Uses a fixed offset of 3600 seconds to name the same moment: 02:30+01:00 is 01:30 UTC,
        // by then already summer time, so it is written as 03:30+02:00.
        EXPECT_EQ(DateTimeToXML(QDateTime(QDate(2024, 3, 31), QTime(2, 30), Qt::OffsetFromUTC, 3600), madrid()),
                  "2024-03-31T03:30:00.000+02:00");
    }
    // 27 October 2024 02:30 happens twice: the first occurrence (summer time) is taken.
    EXPECT_EQ(DateTimeToXML(local(2024, 10, 27, 2, 30), madrid()), "2024-10-27T02:30:00.000+02:00");
    // The first occurrence has offset +02:00: 02:30 less two hours is 00:30 UTC. Taking the second
    // would give 01:30.
    EXPECT_EQ(HoraLocalToUTC(local(2024, 10, 27, 2, 30), madrid()), utc(2024, 10, 27, 0, 30));
    // The two instants of the repeated hour stay apart when written.
    EXPECT_EQ(DateTimeToXML(utc(2024, 10, 27, 0, 30), madrid()), "2024-10-27T02:30:00.000+02:00");
    EXPECT_EQ(DateTimeToXML(utc(2024, 10, 27, 1, 30), madrid()), "2024-10-27T02:30:00.000+01:00");
    // Either side of the transitions.
    EXPECT_EQ(HoraLocalToUTC(local(2024, 3, 31, 1, 59), madrid()), utc(2024, 3, 31, 0, 59));
    // One clock minute after 01:59 comes 03:00, and in UTC that is 00:59 followed by 01:00. In
    // October 03:00 is winter time again, one hour from UTC.
    EXPECT_EQ(HoraLocalToUTC(local(2024, 3, 31, 3, 0), madrid()), utc(2024, 3, 31, 1, 0));
    EXPECT_EQ(HoraLocalToUTC(local(2024, 10, 27, 3, 0), madrid()), utc(2024, 10, 27, 2, 0));
}

// Covers the accepted forms, the two inputs that give an invalid date without an error, and the
// texts that must throw.
TEST(ValenciaportFechas, ReadsXmlDateTimesAsUtc)
{
    struct Case {
        const char* text;
        QDateTime expected;
    };
    // The offset is subtracted, which can change the day: 00:30+05:30 is 19:00 of the day before.
    // Fractions are cut to milliseconds and not rounded, so .1239 gives 123. The hour 24:00:00 is
    // the start of the next day, here also the next year, and blanks around the text are ignored.
    const Case cases[] = {
        {"2024-05-10T08:30:00+02:00", utc(2024, 5, 10, 6, 30)},
        {"2024-05-10T08:30:00Z", utc(2024, 5, 10, 8, 30)},
        {"2024-05-10T08:30:00", utc(2024, 5, 10, 8, 30)}, // no offset: UTC
        {"2024-05-10T08:30:00.000-04:00", utc(2024, 5, 10, 12, 30)},
        {"2024-05-10T00:30:00+05:30", utc(2024, 5, 9, 19, 0)},
        {"2024-05-10T08:30:00.5Z", utc(2024, 5, 10, 8, 30, 0, 500)},
        {"2024-05-10T08:30:00.1239Z", utc(2024, 5, 10, 8, 30, 0, 123)},
        {"2024-12-31T24:00:00Z", utc(2025, 1, 1, 0, 0)},
        {" 2024-05-10T08:30:00Z\n", utc(2024, 5, 10, 8, 30)},
        {"2026-05-06T23:59:59", utc(2026, 5, 6, 23, 59, 59)},
    };
    for (const Case& c : cases) {
        const QDateTime v = XMLToDateTime(QString::fromLatin1(c.text));
        EXPECT_EQ(v, c.expected) << c.text;
        // Comparing two QDateTime values compares instants, so the time spec needs its own check.
        EXPECT_EQ(v.timeSpec(), Qt::UTC) << c.text;
    }
    // An empty text means no date and is not an error, unlike the malformed texts below.
    EXPECT_FALSE(XMLToDateTime(QString()).isValid());
    EXPECT_FALSE(XMLToDateTime(QStringLiteral("1899-12-30T00:00:00Z")).isValid()); // the zero date

    // Among the refused forms are a date without time, a blank in place of the T, days and months
    // that don't exist, any time past 24:00:00, an offset of +15:00, an offset without its colon,
    // year 0000, and a point with no digits after it.
    const char* bad[] = {"abc", "2024-05-10", "2024-05-10 08:30:00", "2024-02-30T00:00:00", "2024-13-01T00:00:00",
                         "2024-05-10T25:00:00", "2024-05-10T08:60:00", "2024-05-10T24:00:01",
                         "2024-05-10T08:30:00+15:00", "2024-05-10T08:30:00+0200", "0000-01-01T00:00:00",
                         "2024-05-10T08:30:00ZZ", "2024-05-10T08:30:00.Z"};
    // The message must quote the text exactly as it was received.
    for (const char* b : bad)
        EXPECT_EQ(errorOf([&] { XMLToDateTime(QString::fromLatin1(b)); }),
                  QStringLiteral("«%1» no es una fecha y hora XML válida.").arg(QString::fromLatin1(b)))
            << b;
}

// Writing and reading must be inverse to the millisecond, also in the repeated hour of October.
TEST(ValenciaportFechas, WrittenDatesReadBackAsTheSameInstant)
{
    // The local 02:30 of 27 October stands for the first occurrence and 01:30 UTC for the second,
    // so both sides of the overlap make the round trip.
    const QDateTime values[] = {local(2024, 5, 10, 8, 30), local(2024, 1, 1, 0, 0), local(2024, 10, 27, 2, 30),
                                utc(2024, 10, 27, 1, 30), utc(2030, 7, 1, 23, 59, 59, 999)};
    for (const QDateTime& v : values) {
        const QDateTime back = XMLToDateTime(DateTimeToXML(v, madrid()));
        // A wall-clock value has to be placed in the zone before it can be compared; a UTC value
        // already is the instant.
        const QDateTime instant = v.timeSpec() == Qt::LocalTime ? HoraLocalToUTC(v, madrid()) : v;
        EXPECT_EQ(back, instant) << DateTimeToXML(v, madrid()).toStdString();
    }
    // The limit is strict: an invalid date, the zero date itself and anything before it are not
    // positive, and one minute later is.
    EXPECT_FALSE(FechaPositiva(QDateTime()));
    EXPECT_FALSE(FechaPositiva(utc(1899, 12, 30, 0, 0)));
    EXPECT_FALSE(FechaPositiva(utc(1899, 12, 29, 12, 0)));
    EXPECT_TRUE(FechaPositiva(utc(1899, 12, 30, 0, 1)));
}

TEST(ValenciaportConversiones, BooleansNumbersAndCurrency)
{
    // Only the exact texts "true" and "1" count as true. Everything else, including other capitals
    // and unknown words, gives false without an error.
    const std::pair<const char*, bool> strict[] = {{"true", true}, {"1", true}, {"TRUE", false}, {"True", false},
                                                   {"yes", false}, {"", false}, {"false", false}, {"0", false}};
    for (const auto& [t, v] : strict)
        EXPECT_EQ(XMLToBoolean(QString::fromLatin1(t)), v) << t;
    // The wide form also ignores case and takes a number other than zero as true, so "-2" and
    // "0.5" are true while "0.0" is false. Unknown words still give false.
    const std::pair<const char*, bool> wide[] = {{"TRUE", true}, {"True", true}, {"1", true}, {"-2", true},
                                                 {"0.5", true}, {"0", false}, {"0.0", false}, {"false", false},
                                                 {"yes", false}, {"", false}};
    for (const auto& [t, v] : wide)
        EXPECT_EQ(XMLToBooleanAmplio(QString::fromLatin1(t)), v) << t;

    // The raw value counts ten-thousandths: -18.5 times 10000 is -185000.
    EXPECT_EQ(XMLToCurrency(QStringLiteral("-18.5")), Currency::fromRaw(-185000));
    // Four decimals are written even when the text read had fewer.
    EXPECT_EQ(CurrencyToXML(XMLToCurrency(QStringLiteral("-18.5"))), "-18.5000");
    EXPECT_EQ(XMLToCurrency(QStringLiteral("12")), Currency::fromInt(12));
    // The decimal separator is the point, whatever the language of the messages.
    EXPECT_EQ(errorOf([] { XMLToCurrency(QStringLiteral("1,5")); }), QString::fromUtf8("«1,5» no es un número decimal válido."));
    EXPECT_THROW(XMLToCurrency(QStringLiteral("abc")), XmlError);
    EXPECT_THROW(XMLToCurrency(QString()), XmlError);
    // The default stands in for an empty text only; a malformed one still throws, as the next line
    // shows.
    EXPECT_EQ(XMLToCurrencyDef(QString(), Currency::fromInt(7)), Currency::fromInt(7));
    EXPECT_THROW(XMLToCurrencyDef(QStringLiteral("abc"), Currency()), XmlError);

    // Here, unlike with currency, the default also covers malformed texts: letters, decimals and
    // numbers too large for an int give 99. Leading zeros and outer blanks are accepted, and
    // 2147483647 is the largest value that fits.
    const std::pair<const char*, int> ints[] = {{"01", 1}, {"-3", -3}, {" 7 ", 7}, {"", 99}, {"X", 99},
                                                {"1.5", 99}, {"99999999999", 99}, {"2147483647", 2147483647}};
    for (const auto& [t, v] : ints)
        EXPECT_EQ(XMLToIntegerDef(QString::fromLatin1(t), 99), v) << t;
}

TEST(ValenciaportCodigos, TextsOfStatesKindsAndFunctions)
{
    // The position in the array is the numeric state, so the order matters: "Caducado" is 3, which
    // agrees with vpCaducado below.
    const char* recibido[] = {"Recibido", "Pendiente", "Asignado", "Caducado", "Archivado"};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(EstadoRecibidoToString(i), recibido[i]);
    // Numbers outside the known states give an empty text and no error, on both sides of the
    // range.
    EXPECT_EQ(EstadoRecibidoToString(5), "");
    EXPECT_EQ(EstadoRecibidoToString(-1), "");
    EXPECT_EQ(EstadoEnviadoToString(0), "Generado");
    EXPECT_EQ(EstadoEnviadoToString(1), "Enviado");
    EXPECT_EQ(EstadoEnviadoToString(2), "");
    EXPECT_EQ(EstadoRecibidoToInteger(vpCaducado), 3);
    EXPECT_EQ(int(IntegerToEstadoRecibido(7)), 7); // no range check

    // Listed in the numeric order of TVpTipoMensaje, because the loop casts the index to the enum
    // and checks both directions.
    const char* raices[] = {"UnifiedInlandTransportDocument", "ReleaseOrder", "AcceptanceOrder",
                            "InlandTransportDetails", "Acknowledgment"};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(TipoMensajeToString(TVpTipoMensaje(i)), raices[i]);
        EXPECT_EQ(StringToTipoMensaje(QString::fromLatin1(raices[i])), TVpTipoMensaje(i));
    }
    // One extra letter is enough for the name to be unknown; there is no approximate match.
    EXPECT_EQ(errorOf([] { StringToTipoMensaje(QStringLiteral("Acknowledgement")); }), "Tipo de mensaje desconocido.");

    // Each row holds the code of the message and the text shown for it, in the numeric order of
    // TVpFuncionMensaje. Moving an enumerator breaks the loop below.
    const std::tuple<const char*, const char*> funciones[] = {
        {"ORIGINAL", "Original"}, {"REPLACE", "Reemplazo"}, {"CANCELLATION", "Cancelación"},
        {"CHANGE_ITD", "Transporte asignado"}, {"CHANGE_REL_CONF", "Entrega confirmada"},
        {"CHANGE_ACC_CONF", "Admisión confirmada"}, {"CHANGE_RO_IN", "Entrega nueva"},
        {"CHANGE_AO_IN", "Admisión nueva"}, {"CHANGE_ROAO_IN", "Entrega y admisión nuevas"},
        {"CHANGE_RO_OUT", "Entrega cancelada"}, {"CHANGE_AO_OUT", "Admisión cancelada"},
        {"CHANGE_ROAO_OUT", "Entrega y admisión canceladas"}};
    for (int i = 0; i < 12; ++i) {
        const auto& [codigo, texto] = funciones[i];
        EXPECT_EQ(FuncionMensajeToString(TVpFuncionMensaje(i)), codigo);
        EXPECT_EQ(StringToFuncionMensaje(QString::fromLatin1(codigo)), TVpFuncionMensaje(i));
        EXPECT_EQ(FuncionMensajeToTexto(TVpFuncionMensaje(i)), QString::fromUtf8(texto));
        // Going straight from code to text must agree with going through the enum.
        EXPECT_EQ(TextoFuncionMensaje(QString::fromLatin1(codigo)), QString::fromUtf8(texto));
    }
    // The conversion to the enum matches case and throws on an unknown code.
    EXPECT_EQ(errorOf([] { StringToFuncionMensaje(QStringLiteral("original")); }), "Estado del transporte desconocido.");
    // The text lookup doesn't throw: it shows an unknown code between parentheses and leaves an
    // empty one empty.
    EXPECT_EQ(TextoFuncionMensaje(QStringLiteral("XYZ")), "(XYZ)");
    EXPECT_EQ(TextoFuncionMensaje(QString()), "");

    const std::pair<const char*, const char*> movimientos[] = {{"EXPORT", "Export"}, {"IMPORT", "Import"},
                                                               {"TRANSHIPMENT", "Transb"}, {"TRANSFER", "Trasla"},
                                                               {"EXPORT_CANCELLATION", "CanExp"}};
    for (const auto& [op, mov] : movimientos)
        EXPECT_EQ(OperationTypeToMovimientoCodigo(QString::fromLatin1(op)), mov);
    // The message carries the refused value, and a known operation in lower case is refused as
    // well.
    EXPECT_EQ(errorOf([] { OperationTypeToMovimientoCodigo(QStringLiteral("EXTEND")); }), "OperationType EXTEND desconocido.");
    EXPECT_EQ(errorOf([] { OperationTypeToMovimientoCodigo(QStringLiteral("export")); }), "OperationType export desconocido.");
    EXPECT_TRUE(EsMerchantHaulage(QStringLiteral("MERCHANT_HAULAGE")));
    EXPECT_FALSE(EsMerchantHaulage(QStringLiteral("merchant_haulage")));
}

// A group is a run of adjacent elements with the same name, so the reader stops at the first
// element with another name.
TEST(ValenciaportLectores, TextoGrupoNodosJoinsARunOfElements)
{
    const XmlDocument d = doc("<R><Remark>a</Remark><Remark>b</Remark><Remark>c</Remark><X/><Remark>d</Remark></R>");
    // The X element ends the run, which is why "d" is missing from both results. The second call
    // shows the default separator, a comma and a blank.
    EXPECT_EQ(TextoGrupoNodos(d.root(), "Remark", Lectura::Tolerante, QStringLiteral("\r\n")), "a\r\nb\r\nc");
    EXPECT_EQ(TextoGrupoNodos(d.root(), "Remark", Lectura::Tolerante), "a, b, c");
    // Blanks go only at the two ends of the whole result.
    const XmlDocument blanks = doc("<R><Remark> a </Remark><Remark>b </Remark><Remark> c</Remark></R>");
    // The expected text has lost the blanks after "a" and "b" but keeps the one before "c", which
    // follows the separator's own blank and makes two.
    EXPECT_EQ(TextoGrupoNodos(blanks.root(), "Remark", Lectura::Tolerante), "a, b,  c");
    const XmlDocument none = doc("<R><Other/></R>");
    EXPECT_EQ(TextoGrupoNodos(none.root(), "Remark", Lectura::Tolerante), "");
    EXPECT_EQ(errorOf([&] { TextoGrupoNodos(none.root(), "Remark", Lectura::Estricta); }),
              "No se ha encontrado el grupo de nodos Remark.");
    const XmlDocument nested = doc("<R><AdditionalInstructions><Code>X</Code><Text>Y</Text></AdditionalInstructions></R>");
    // For a member that holds elements, each child is given as its name, a colon, its text and a
    // slash.
    EXPECT_EQ(TextoGrupoNodos(nested.root(), "AdditionalInstructions", Lectura::Tolerante), "Code:X/, Text:Y/");
}

TEST(ValenciaportLectores, StrictModeFailsOnMissingElementsTolerantGivesNothing)
{
    // Other splits the Parties elements into a run with A and B and a later one with C. B has no
    // Name, and L holds an element in place of text.
    const XmlDocument d = doc("<R><Parties><Type>A</Type><Name>n</Name></Parties><Parties><Type>B</Type></Parties>"
                              "<Other/><Parties><Type>C</Type></Parties><L><M>x</M></L></R>");
    const XmlElement r = d.root();
    EXPECT_EQ(errorOf([&] { TextoNodo(r, "Z", Lectura::Estricta); }), "No se ha encontrado el nodo Z.");
    EXPECT_EQ(TextoNodo(r, "Z", Lectura::Tolerante), "");
    EXPECT_EQ(errorOf([&] { NodoHijo(r, "Z", Lectura::Estricta); }), "No se ha encontrado el nodo hijo Z.");
    EXPECT_TRUE(NodoHijo(r, "Z", Lectura::Tolerante).isNull());
    // Tolerant mode forgives an absent element, not one whose content can't be read as text.
    EXPECT_THROW(TextoNodo(r, "L", Lectura::Tolerante), XmlError); // holds elements

    // Finds the member whose Type is A and then reads Name inside that same member.
    EXPECT_EQ(TextoNodoGrupo(r, "Parties", "Type", QStringLiteral("A"), "Name", Lectura::Estricta), "n");
    EXPECT_FALSE(BuscaNodoGrupo(r, "Parties", "Type", QStringLiteral("B"), Lectura::Estricta).isNull());
    // C stands in a second run: not found.
    EXPECT_TRUE(BuscaNodoGrupo(r, "Parties", "Type", QStringLiteral("C"), Lectura::Tolerante).isNull());
    EXPECT_EQ(errorOf([&] { BuscaNodoGrupo(r, "Parties", "Type", QStringLiteral("C"), Lectura::Estricta); }),
              "No se ha encontrado el nodo con Type=C en el grupo Parties.");
    // Each way to fail has its own message: no group at all, no member with that key, or a member
    // found without the wanted element.
    EXPECT_EQ(errorOf([&] { BuscaNodoGrupo(r, "Ports", "Function", QStringLiteral("C"), Lectura::Estricta); }),
              "No se ha encontrado el grupo de nodos Ports.");
    EXPECT_EQ(errorOf([&] { TextoNodoGrupo(r, "Parties", "Type", QStringLiteral("B"), "Name", Lectura::Estricta); }),
              "No se ha encontrado el nodo Name en el nodo con Type=B en el grupo Parties.");
    EXPECT_EQ(TextoNodoGrupo(r, "Parties", "Type", QStringLiteral("B"), "Name", Lectura::Tolerante), "");
    // A member without its key fails in either mode.
    const XmlDocument nokey = doc("<R><Parties><Name>x</Name></Parties><Parties><Type>A</Type></Parties></R>");
    // The search goes through the members in order, so the first one, without Type, stops it
    // before the second can match.
    EXPECT_EQ(errorOf([&] { BuscaNodoGrupo(nokey.root(), "Parties", "Type", QStringLiteral("A"), Lectura::Tolerante); }),
              "No se ha encontrado el nodo hijo Type.");
    // Reading under a node that is not there is an error, never a crash.
    EXPECT_THROW(TextoNodo(XmlElement(), "A", Lectura::Tolerante), XmlError);
}

TEST(ValenciaportEscritores, OptionalElementsCutTextsAndGroups)
{
    XmlDocument d = XmlDocument::create(QStringLiteral("R"));
    // The writers below all add to this one root, so the last checks can see what was really left
    // in the tree.
    XmlElement r = d.root();
    // The last argument is the maximum length; a longer text is cut without an error.
    EXPECT_EQ(NodoNuevoTexto(r, QStringLiteral("A"), QStringLiteral("ABCDEFG"), 4).text(), "ABCD");
    // An empty text writes no element and gives back a null one.
    EXPECT_TRUE(NodoNuevoTexto(r, QStringLiteral("B"), QString(), 4).isNull());
    // The limit counts whole characters. The emoji takes two units in a QString, so a cut by units
    // would split it in half.
    EXPECT_EQ(NodoNuevoTexto(r, QStringLiteral("C"), QString::fromUtf8("a😀b"), 2).text(), QString::fromUtf8("a😀"));
    // An invalid date, or one not after the zero date, leaves the element out.
    EXPECT_TRUE(NodoNuevoFecha(r, QStringLiteral("D"), QDateTime(), madrid()).isNull());
    EXPECT_TRUE(NodoNuevoFecha(r, QStringLiteral("D"), utc(1899, 12, 29, 0, 0), madrid()).isNull());
    EXPECT_EQ(NodoNuevoFecha(r, QStringLiteral("E"), local(2024, 5, 10, 8, 30), madrid()).text(),
              "2024-05-10T08:30:00.000+02:00");
    const QString t = QStringLiteral("Type"), det = QStringLiteral("Details"), g = QStringLiteral("ContactDetails");
    // Names and texts come in pairs. The last text decides: when it is empty the whole group is
    // left out, even though Type has a value.
    EXPECT_TRUE(NodoNuevoHijo(r, g, {t, QStringLiteral("PHONE"), det, QString()}).isNull());
    const XmlElement phone = NodoNuevoHijo(r, g, {t, QStringLiteral("PHONE"), det, QStringLiteral("600")});
    EXPECT_EQ(phone.child("Type").text(), "PHONE");
    EXPECT_EQ(phone.child("Details").text(), "600");
    const XmlElement first = NodoNuevoHijo(r, g, {t, QString(), det, QStringLiteral("x")});
    EXPECT_FALSE(first.child("Type").isNull()); // an empty earlier text still gives its element
    // Three entries leave a name without its text, which is refused.
    EXPECT_EQ(errorOf([&] { NodoNuevoHijo(r, g, {t, QStringLiteral("PHONE"), det}); }),
              "El parámetro ParesNombreTexto de NodoNuevoHijo no es par.");
    // A null result must also mean that nothing was added to the document.
    EXPECT_TRUE(r.child("B").isNull());
    EXPECT_TRUE(r.child("D").isNull());
}
