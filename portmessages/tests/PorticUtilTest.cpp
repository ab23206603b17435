// Codes and texts, date readers, amounts and the node routines of PorticUtil.
#include "portmessages/PorticError.h"
#include "portmessages/PorticUtil.h"
#include "portmessages/xmlbind/Document.h"

#include <QRegularExpression>
#include <ctime>
#include <gtest/gtest.h>

using namespace PorticUtil;

namespace {

// Gives the message of a PorticError. Any other exception type passes through and fails the test,
// so a comparison with this result also checks the type.
QString errorOf(const std::function<void()>& f)
{
    try {
        f();
    } catch (const PorticError& e) {
        return e.message();
    }
    return QStringLiteral("<sin error>");
}

// Local time is the specification the EDI date functions work in, so their expected values are
// built with this helper and those of the XML readers with utc.
QDateTime local(int y, int mo, int d, int h = 0, int mi = 0, int s = 0)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s), Qt::LocalTime);
}

QDateTime utc(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int ms = 0)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms), Qt::UTC);
}

// Each test states the strictness it needs; the switch is process-wide.
class PorticUtilNodes : public ::testing::Test {
protected:
    void SetUp() override { saved_ = NodosObligatorios(); }
    void TearDown() override { setNodosObligatorios(saved_); }
    // The returned node is a handle into doc_ and does not own the tree; that is why the document
    // is a member and not a local of this function.
    pugi::xml_node load(const char* text)
    {
        doc_.loadText(QString::fromUtf8(text));
        return doc_.documentElement();
    }
    xmlbind::Document doc_;

private:
    bool saved_ = true;
};

} // namespace

TEST(PorticUtilCodes, ReceivedStateTexts)
{
    const QStringList texts{QStringLiteral("Recibido"), QStringLiteral("Pendiente"), QStringLiteral("Asignado"),
                            QStringLiteral("Caducado"), QStringLiteral("Archivado")};
    // Each number goes through both text overloads and back to a number, so a state inserted in
    // the middle of the list would show up here.
    for (qint32 i = 0; i < 5; ++i) {
        EXPECT_EQ(EstadoRecibidoToString(i), texts[i]);
        EXPECT_EQ(EstadoRecibidoToString(IntegerToEstadoRecibido(i)), texts[i]);
        EXPECT_EQ(EstadoRecibidoToInteger(IntegerToEstadoRecibido(i)), i);
    }
    // The numbers just outside 0 to 4 give an empty text instead of an error.
    EXPECT_EQ(EstadoRecibidoToString(-1), QString());
    EXPECT_EQ(EstadoRecibidoToString(5), QString());
    EXPECT_EQ(EstadoEnviadoToInteger(TPtEstadoEnviado::Generado), 0);
}

TEST(PorticUtilCodes, MessageKindsBothWaysAndUnknownRoots)
{
    const std::pair<TPtTipoMensaje, const char*> kinds[] = {
        {TPtTipoMensaje::COPARNE01, "COPARNE01"}, {TPtTipoMensaje::IFTMINE03, "IFTMINE03"},
        {TPtTipoMensaje::IFTMIN2I05, "IFTMIN2I05"}, {TPtTipoMensaje::APERAK, "APERAK"},
        {TPtTipoMensaje::Acknowledgment, "Acknowledgment"}, {TPtTipoMensaje::IFTMINT03, "IFTMINT03"}};
    // Checks that the kinds are numbered from 0 in the order of the table, so reordering the
    // enumeration fails even while the names still match.
    int ordinal = 0;
    for (const auto& [kind, name] : kinds) {
        EXPECT_EQ(static_cast<int>(kind), ordinal++);
        EXPECT_EQ(TipoMensajeToString(kind), QLatin1String(name));
        EXPECT_EQ(StringToTipoMensaje(QLatin1String(name)), kind);
    }
    // Names are matched whole and with their case: lower case, a trailing space or a name without
    // its version digits is unknown.
    for (const char* bad : {"aperak", "APERAK ", "", "IFTMIN", "COPARN"})
        EXPECT_EQ(errorOf([&] { StringToTipoMensaje(QLatin1String(bad)); }), QStringLiteral("Tipo de mensaje desconocido.")) << bad;
}

TEST(PorticUtilCodes, FunctionCodesAndTexts)
{
    const std::tuple<TPtFuncionMensaje, const char*, QString> functions[] = {
        {TPtFuncionMensaje::Original, "9", QStringLiteral("Original")},
        {TPtFuncionMensaje::Sustitucion, "5", QStringLiteral("Sustitución")},
        {TPtFuncionMensaje::Cancelacion, "1", QStringLiteral("Cancelación")}};
    // The same three rows are checked in each direction: kind to code, code to kind, kind to text
    // and code to text.
    for (const auto& [f, code, text] : functions) {
        EXPECT_EQ(FuncionMensajeToCodigo(f), QLatin1String(code));
        EXPECT_EQ(CodigoToFuncionMensaje(QLatin1String(code)), f);
        EXPECT_EQ(FuncionMensajeToTexto(f), text);
        EXPECT_EQ(TextoFuncionMensaje(QLatin1String(code)), text);
    }
    // For display, an unknown code is shown in parentheses and an empty one stays empty, whereas
    // CodigoToFuncionMensaje throws for both. Codes are compared as text, so "09" is not 9.
    EXPECT_EQ(TextoFuncionMensaje(QStringLiteral("7")), QStringLiteral("(7)"));
    EXPECT_EQ(TextoFuncionMensaje(QString()), QString());
    EXPECT_EQ(TextoFuncionMensaje(QStringLiteral("09")), QStringLiteral("(09)"));
    for (const char* bad : {"7", "", "09", "Original"})
        EXPECT_EQ(errorOf([&] { CodigoToFuncionMensaje(QLatin1String(bad)); }), QStringLiteral("Estado del transporte desconocido."));
}

TEST(PorticUtilDates, FechaEDIByLength)
{
    const QDateTime zero = FechaCero();
    EXPECT_EQ(zero, local(1899, 12, 30));
    struct Case {
        const char* text;
        QDateTime start;
        QDateTime want;
    };
    // The length of the text selects the form, and d is both input and output. Four digits replace
    // the time and keep the date: "1430" on a value of 9:00 gives 14:30 the same day. Eight digits
    // replace the date and keep the time, and so does the sixteen-character text, whose tail after
    // the date is ignored. Ten digits have a two-digit year, twelve add the century and fourteen
    // the seconds.
    const Case cases[] = {
        {"1430", local(2023, 11, 2, 9, 0), local(2023, 11, 2, 14, 30)},
        {"0000", local(2023, 11, 2, 9, 0), local(2023, 11, 2, 0, 0)},
        {"20231102", zero, local(2023, 11, 2)},
        {"20231102", local(2020, 1, 1, 9, 15, 20), local(2023, 11, 2, 9, 15, 20)},
        {"20231102XYZ99999", local(2020, 1, 1, 7, 5), local(2023, 11, 2, 7, 5)},
        {"2311021430", zero, local(2023, 11, 2, 14, 30)},
        {"202311021430", zero, local(2023, 11, 2, 14, 30)},
        {"20231102143059", zero, local(2023, 11, 2, 14, 30, 59)},
        {"20240229", zero, local(2024, 2, 29)},
        // unreadable or of another length: zero
        {"202311021", local(2023, 1, 1), zero},
        {"20231302", local(2023, 1, 1), zero},
        {"20230229", local(2023, 1, 1), zero},
        {"2023110A", local(2023, 1, 1), zero},
        {"2460", local(2023, 1, 1), zero},
        {"2400", local(2023, 1, 1), zero},
        {"14:3", local(2023, 1, 1), zero},
        {"202311022530", local(2023, 1, 1), zero},
        {"20231102143060", local(2023, 1, 1), zero},
        {"-0231102", local(2023, 1, 1), zero},
        {"00001102", local(2023, 1, 1), zero},
        {"", local(2023, 1, 1), zero},
        {"123", local(2023, 1, 1), zero},
        {"1234567890123456789", local(2023, 1, 1), zero},
    };
    for (const Case& c : cases) {
        QDateTime d = c.start;
        FechaEDIToDateTime(QString::fromLatin1(c.text), d);
        EXPECT_EQ(d.date(), c.want.date()) << c.text;
        EXPECT_EQ(d.time(), c.want.time()) << c.text;
        // A text that cannot be read must leave the zero date, neither the start value nor an
        // invalid QDateTime. That is why the failing rows start from 1 January 2023.
        EXPECT_TRUE(d.isValid()) << c.text;
    }
    // The ten-digit form is always read in this century.
    QDateTime d = zero;
    FechaEDIToDateTime(QStringLiteral("9912312359"), d);
    EXPECT_EQ(d, local(2099, 12, 31, 23, 59));
}

TEST(PorticUtilDates, FechaEDIOnZeroAndBackToText)
{
    // FechaEDI starts from the zero date, so a text with just a time lands on 30 December 1899.
    EXPECT_EQ(FechaEDI(QStringLiteral("1430")), local(1899, 12, 30, 14, 30));
    EXPECT_EQ(FechaEDI(QStringLiteral("basura")), FechaCero());
    EXPECT_EQ(DateTimeToFechaEDI(local(2019, 1, 1, 0, 0)), QStringLiteral("201901010000"));
    // The written form ends at the minutes, and the 59 seconds are cut, not rounded up to 14:31.
    EXPECT_EQ(DateTimeToFechaEDI(local(2023, 11, 2, 14, 30, 59)), QStringLiteral("202311021430"));
    // Twelve-digit texts survive the round trip unchanged because they carry no seconds to lose.
    for (const char* text : {"202311021430", "199912312359", "200002290000"})
        EXPECT_EQ(DateTimeToFechaEDI(FechaEDI(QLatin1String(text))), QLatin1String(text));
}

TEST(PorticUtilDates, XmlSchemaDateTimesGiveTheInstantInUtc)
{
    struct Case {
        const char* text;
        QDateTime want;
    };
    // The offset is subtracted to reach UTC: 08:30 at +02:00 is 06:30, and 08:30 at -03:30 is
    // 12:00. A text without an offset is taken as UTC already. Fractions are cut to milliseconds,
    // so .1234567 gives 123, and 24:00:00 means midnight of the following day.
    const Case cases[] = {
        {"2024-05-10T08:30:00+02:00", utc(2024, 5, 10, 6, 30)},
        {"2024-05-10T08:30:00-03:30", utc(2024, 5, 10, 12, 0)},
        {"2024-05-10T08:30:00Z", utc(2024, 5, 10, 8, 30)},
        {"2024-05-10T08:30:00", utc(2024, 5, 10, 8, 30)},
        {"2024-05-10T08:30:00.250+00:00", utc(2024, 5, 10, 8, 30, 0, 250)},
        {"2024-05-10T08:30:00.1234567Z", utc(2024, 5, 10, 8, 30, 0, 123)},
        {"  2024-05-10T08:30:00Z ", utc(2024, 5, 10, 8, 30)},
        {"2024-05-10", utc(2024, 5, 10)},
        {"2024-05-10T24:00:00", utc(2024, 5, 11)},
        {"2023-12-31T23:30:00-01:00", utc(2024, 1, 1, 0, 30)},
    };
    for (const Case& c : cases) {
        const QDateTime got = XSDateTimeToDateTime(QLatin1String(c.text));
        EXPECT_EQ(got, c.want) << c.text;
        EXPECT_EQ(got.timeSpec(), Qt::UTC) << c.text;
    }
    // Unreadable texts give FechaCero and do not throw. Among them are a space in place of the T,
    // an offset of 15 hours, the year 0000, and 24:00:01, since hour 24 is accepted for exact
    // midnight alone.
    for (const char* bad : {"", "basura", "2024-13-01T00:00:00", "2024-02-30", "2024-05-10T25:00:00", "2024-05-10T08:60:00",
                            "2024-05-10T08:30:00+15:00", "2024-05-10 08:30:00", "10/05/2024", "2024-05-10T24:00:01",
                            "0000-01-01T00:00:00"})
        EXPECT_EQ(XSDateTimeToDateTime(QLatin1String(bad)), FechaCero()) << bad;
}

TEST(PorticUtilDates, LocalTimesWrittenWithOffsetReadBackAsTheSameInstant)
{
    for (const QDateTime& d : {local(2023, 1, 15, 10, 0), local(2023, 7, 15, 10, 0, 5), local(2000, 2, 29, 23, 59, 59)}) {
        const QString text = DateTimeToXSDateTime(d);
        EXPECT_TRUE(QRegularExpression(QStringLiteral(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}[+-]\d\d:\d\d$)"))
                        .match(text).hasMatch()) << qPrintable(text);
        // The clock time is written as it stands and the offset is added behind it, which is what
        // lets the reader recover the instant.
        EXPECT_TRUE(text.startsWith(d.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")))) << qPrintable(text);
        EXPECT_EQ(XSDateTimeToDateTime(text), d.toUTC());
        EXPECT_EQ(HoraLocalToUTC(d), d.toUTC());
        EXPECT_EQ(HoraLocalToUTC(d).timeSpec(), Qt::UTC);
    }
    // A UTC value is written as the same instant in local time.
    const QDateTime u = utc(2023, 3, 1, 12, 0);
    // QDateTime equality compares instants, so this holds although the text was written in local
    // time.
    EXPECT_EQ(XSDateTimeToDateTime(DateTimeToXSDateTime(u)), u);
}

TEST(PorticUtilDates, SummerTimeChangesGiveDefinedValues)
{
    const QByteArray savedTz = qgetenv("TZ");
    // Whether TZ existed is kept apart from its value, because an unset variable and an empty one
    // are not restored in the same way.
    const bool hadTz = qEnvironmentVariableIsSet("TZ");
    qputenv("TZ", "Europe/Madrid");
    // The C library keeps the zone it has already loaded; tzset makes it read TZ again, here and
    // after the restore.
    tzset();
    // Probes the zone through its summer and winter offsets of 7200 and 3600 seconds. If the
    // database does not know the name, the checks are left out but the restore below still runs.
    const bool madrid = local(2023, 7, 1, 12, 0).offsetFromUtc() == 7200 && local(2023, 1, 1, 12, 0).offsetFromUtc() == 3600;
    if (madrid) {
        // 02:30 does not exist on 26 March 2023: read with the winter offset.
        const QDateTime gap = FechaEDI(QStringLiteral("202303260230"));
        EXPECT_TRUE(gap.isValid());
        // With the winter offset of one hour, 02:30 is 01:30 UTC, and that instant is called 03:30
        // in summer time.
        EXPECT_EQ(gap, local(2023, 3, 26, 3, 30));
        EXPECT_EQ(HoraLocalToUTC(local(2023, 3, 26, 1, 59)), utc(2023, 3, 26, 0, 59));
        // 02:30 on 29 October 2023 happens twice: one of the two instants, never an invalid value.
        const QDateTime twice = HoraLocalToUTC(FechaEDI(QStringLiteral("202310290230")));
        // With the summer offset 02:30 is 00:30 UTC, with the winter offset 01:30 UTC; either
        // answer is accepted.
        EXPECT_TRUE(twice == utc(2023, 10, 29, 0, 30) || twice == utc(2023, 10, 29, 1, 30)) << qPrintable(twice.toString(Qt::ISODate));
        EXPECT_EQ(DateTimeToXSDateTime(local(2023, 7, 1, 12, 0)), QStringLiteral("2023-07-01T12:00:00.000+02:00"));
        EXPECT_EQ(DateTimeToXSDateTime(utc(2023, 1, 1, 11, 0)), QStringLiteral("2023-01-01T12:00:00.000+01:00"));
    }
    // TZ goes back before the skip, because GTEST_SKIP returns from the test and would leave later
    // tests in another zone.
    if (hadTz)
        qputenv("TZ", savedTz);
    else
        qunsetenv("TZ");
    tzset();
    if (!madrid)
        GTEST_SKIP() << "the time-zone database has no Europe/Madrid";
}

TEST(PorticUtilAmounts, TextoToImporte)
{
    // The raw value counts ten-thousandths: 1234.5 is 12345000. A fifth decimal is rounded, so
    // 12.34565 becomes 123457. Either side of the point may be empty, though not both, and the
    // largest readable amount is exactly INT64_MAX raw.
    const std::pair<const char*, int64_t> good[] = {
        {"1234.5", 12345000}, {"0", 0}, {"-0.0001", -1}, {"+7", 70000}, {".5", 5000}, {"5.", 50000},
        {"12.34565", 123457}, {"922337203685477.5807", INT64_MAX}, {" 3.25 ", 32500}};
    for (const auto& [text, raw] : good)
        EXPECT_EQ(TextoToImporte(QLatin1String(text)).raw(), raw) << text;
    // A comma, an exponent, an inner space, digits of another script and an amount too large for
    // the type are all refused, and the message quotes the input unchanged.
    for (const char* bad : {"", "abc", "1,5", "1.234,5", "1e3", "1 000", "--1", ".", "9999999999999999999", "١٢"})
        EXPECT_EQ(errorOf([&] { TextoToImporte(QString::fromUtf8(bad)); }),
                  QStringLiteral("'%1' no es un importe válido.").arg(QString::fromUtf8(bad))) << bad;
}

TEST_F(PorticUtilNodes, ReadersRaiseOnlyWhileStrict)
{
    const pugi::xml_node r = load("<r><a>uno</a><g><b>dos</b></g></r>");
    setNodosObligatorios(true);
    // Strict reading makes no difference while the nodes exist; it matters from the first missing
    // name on.
    EXPECT_EQ(NodoTexto(r, QStringLiteral("a")), QStringLiteral("uno"));
    EXPECT_EQ(NodoTexto(NodoHijo(r, QStringLiteral("g")), QStringLiteral("b")), QStringLiteral("dos"));
    EXPECT_EQ(errorOf([&] { NodoTexto(r, QStringLiteral("x")); }), QStringLiteral("No se ha encontrado el nodo x."));
    // Names are case-sensitive, so A does not find a. The wording also tells which reader failed:
    // NodoHijo says "nodo hijo", NodoTexto just "nodo".
    EXPECT_EQ(errorOf([&] { NodoHijo(r, QStringLiteral("A")); }), QStringLiteral("No se ha encontrado el nodo hijo A."));
    EXPECT_EQ(errorOf([&] { ErrorNodo(QStringLiteral("m")); }), QStringLiteral("m"));

    setNodosObligatorios(false);
    EXPECT_EQ(NodoTexto(r, QStringLiteral("x")), QString());
    EXPECT_FALSE(NodoHijo(r, QStringLiteral("x")));
    // Below a missing group everything reads empty.
    EXPECT_EQ(NodoTexto(NodoHijo(r, QStringLiteral("falta")), QStringLiteral("b")), QString());
    // While lenient, ErrorNodo returns without doing anything, so callers must be ready to go on
    // after it.
    ErrorNodo(QStringLiteral("m"));
    EXPECT_FALSE(r.child("x")) << "readers never create nodes";
}

TEST_F(PorticUtilNodes, GroupWithValue)
{
    // The run of C elements holds the keys 2, none, 1 and 1, and X ends it before the key 3.
    const pugi::xml_node r = load(
        "<r><C><N>2</N><v>b</v></C><C><v>sin clave</v></C><C><N>1</N><v>a</v></C><C><N>1</N><v>otra</v></C>"
        "<X/><C><N>3</N></C></r>");
    setNodosObligatorios(false);
    const QString C = QStringLiteral("C"), N = QStringLiteral("N");
    // The lenient search steps over the C without a key and stops at the first N of 1, which gives
    // "a" and not "otra".
    EXPECT_EQ(NodoTexto(NodoGrupoConValor(r, C, N, QStringLiteral("1")), QStringLiteral("v")), QStringLiteral("a"));
    EXPECT_EQ(NodoTexto(NodoGrupoConValor(r, C, N, QStringLiteral("2")), QStringLiteral("v")), QStringLiteral("b"));
    EXPECT_FALSE(NodoGrupoConValor(r, C, N, QStringLiteral("3"))) << "the run stops at the first other sibling";
    EXPECT_FALSE(NodoGrupoConValor(r, QStringLiteral("Z"), N, QStringLiteral("1")));

    setNodosObligatorios(true);
    EXPECT_EQ(errorOf([&] { NodoGrupoConValor(r, QStringLiteral("Z"), N, QStringLiteral("1")); }),
              QStringLiteral("No se ha encontrado el grupo de nodos Z."));
    // Strict, a group without the key child already raises through NodoHijo.
    EXPECT_EQ(errorOf([&] { NodoGrupoConValor(r, C, N, QStringLiteral("1")); }), QStringLiteral("No se ha encontrado el nodo hijo N."));
    // Here both groups have the key child, so the strict search gets through the whole run and
    // reports the missing value instead.
    const pugi::xml_node r2 = load("<r><C><N>2</N></C><C><N>4</N></C></r>");
    EXPECT_EQ(errorOf([&] { NodoGrupoConValor(r2, C, N, QStringLiteral("1")); }),
              QStringLiteral("No se ha encontrado el nodo con N=1 en el grupo C."));
}

TEST_F(PorticUtilNodes, JoinedTextsOfARun)
{
    setNodosObligatorios(false);
    const QString crlf = QStringLiteral("\r\n");
    // Z ends the run, so "tarde" is not collected. The empty last R adds a separator at most, and
    // the final trim takes that away together with the space after c, while the space before c is
    // inside the text and stays.
    const pugi::xml_node r = load("<r><R>a</R><R>b</R><R> c </R><R></R><Z>no</Z><R>tarde</R></r>");
    EXPECT_EQ(TextoGrupoNodos(r, QStringLiteral("R"), crlf), QStringLiteral("a\r\nb\r\n c")) << "only the ends of the whole text are trimmed";
    EXPECT_EQ(TextoGrupoNodos(r, QStringLiteral("R"), QString()), QStringLiteral("ab c"));
    const pugi::xml_node r3 = load("<r><R>a</R><R>b</R><R>c</R><R/></r>");
    EXPECT_EQ(TextoGrupoNodos(r3, QStringLiteral("R"), crlf), QStringLiteral("a\r\nb\r\nc")) << "an empty last element adds nothing";
    EXPECT_EQ(TextoGrupoNodos(r, QStringLiteral("Q"), crlf), QString());

    const pugi::xml_node r2 = load("<r><R></R><R>x</R><R><k>1</k><m>2</m></R></r>");
    // An element that has children is written as name:value/ pairs joined by the same separator.
    // The empty first R leaves no separator in front of x.
    EXPECT_EQ(TextoGrupoNodos(r2, QStringLiteral("R"), crlf), QStringLiteral("x\r\nk:1/\r\nm:2/"));

    setNodosObligatorios(true);
    EXPECT_EQ(errorOf([&] { TextoGrupoNodos(r, QStringLiteral("Q"), crlf); }), QStringLiteral("No se ha encontrado el grupo de nodos Q."));
}

TEST_F(PorticUtilNodes, Writers)
{
    pugi::xml_node r = load("<r/>");
    // An empty text creates no element at all, so a later reader cannot tell it from a value that
    // was never set.
    NodoNuevoHijoTexto(r, QStringLiteral("a"), QString());
    EXPECT_FALSE(r.first_child());
    NodoNuevoHijoTexto(r, QStringLiteral("a"), QStringLiteral("x & y"));
    NodoNuevoHijoTextoMax(r, QStringLiteral("b"), QStringLiteral("abcdef"), 3);
    // The limit counts UTF-16 units, and this character takes two. Three units would split the
    // second one, so a single character is written.
    NodoNuevoHijoTextoMax(r, QStringLiteral("c"), QStringLiteral("😀😀"), 3);
    // The zero date and an invalid date both count as no date and write nothing.
    NodoNuevoHijoFecha(r, QStringLiteral("f0"), FechaCero());
    NodoNuevoHijoFecha(r, QStringLiteral("f0"), QDateTime());
    NodoNuevoHijoFecha(r, QStringLiteral("f"), local(2023, 11, 2, 14, 30));
    // Strict reading makes a missing element raise below instead of passing for an empty text.
    setNodosObligatorios(true);
    EXPECT_EQ(NodoTexto(r, QStringLiteral("a")), QStringLiteral("x & y"));
    EXPECT_EQ(NodoTexto(r, QStringLiteral("b")), QStringLiteral("abc"));
    EXPECT_EQ(NodoTexto(r, QStringLiteral("c")), QStringLiteral("😀")) << "a character is never cut in two";
    EXPECT_FALSE(r.child("f0"));
    EXPECT_EQ(XSDateTimeToDateTime(NodoTexto(r, QStringLiteral("f"))), local(2023, 11, 2, 14, 30).toUTC());
}

TEST_F(PorticUtilNodes, NewChildFromPairs)
{
    pugi::xml_node r = load("<r/>");
    const QString A = QStringLiteral("A"), B = QStringLiteral("B");
    // The list alternates names and texts. In these two calls the last text decides: with B empty
    // the group is not created although A has a value, and with B filled it is created complete,
    // including an empty A.
    NodoNuevoHijo(r, QStringLiteral("G"), {A, QStringLiteral("x"), B, QString()});
    EXPECT_FALSE(r.child("G"));
    NodoNuevoHijo(r, QStringLiteral("G"), {A, QString(), B, QStringLiteral("y")});
    const pugi::xml_node g = r.child("G");
    ASSERT_TRUE(g);
    EXPECT_TRUE(g.child("A"));
    EXPECT_EQ(QString::fromUtf8(g.child("A").child_value()), QString());
    EXPECT_EQ(QString::fromUtf8(g.child("B").child_value()), QStringLiteral("y"));
    EXPECT_STREQ(g.first_child().name(), "A");
    // An odd list is refused before anything is added, so no half-built H remains.
    EXPECT_EQ(errorOf([&] { NodoNuevoHijo(r, QStringLiteral("H"), {A, QStringLiteral("x"), B}); }),
              QStringLiteral("El parámetro ParesNombreTexto de NodoNuevoHijo no es par."));
    EXPECT_FALSE(r.child("H"));
}
