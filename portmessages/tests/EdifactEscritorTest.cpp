/*
 * Checks the EDIFACT writer by building interchanges in memory, writing them through TVelEDIFACT
 * and comparing the result with stored files, with single segments or, after reading it back, with
 * the original values. Helpers supply a header, a status message and an invoice with fixed
 * contents; tests add messages to the interchange, adjust them through the returned reference and
 * then write the whole interchange. The stored files contain the helpers' values, so changing a
 * helper means changing those files too.
 */
#include "EdifactTestUtil.h"

#include "portmessages/VelEDIFACT_IFCSUM.h"
#include "portmessages/VelEDIFACT_IFTSTA.h"
#include "portmessages/VelEDIFACT_INVOIC.h"

#include <QRegularExpression>

namespace {

// The seconds and milliseconds must vanish in the output: format 203 gives 202405100830, and the
// UNB gives 240510:0830.
const QDateTime kAhora(QDate(2024, 5, 10), QTime(8, 30, 15, 123));

TEDIFACT_Intercambio intercambio(const QString& icr)
{
    TEDIFACT_Intercambio ic;
    ic.Procedencia = "ZOQMAILBOX";
    ic.Destino = "HXVMAILBOX";
    ic.FechaHora = kAhora;
    ic.ICR = icr;
    return ic;
}

// The reference points into a message owned by ic through a unique_ptr, so it stays valid when
// later messages are added to the interchange.
TEDIFACT_IFTSTA& estado(TEDIFACT_Intercambio& ic, const QString& control)
{
    auto& m = ic.Anade<TEDIFACT_IFTSTA>();
    m.NumeroControl = control;
    m.ID = "DOC-42";
    m.FechaHora = QDateTime(QDate(2024, 5, 10), QTime(8, 30, 59));
    m.CodigoEnviador = "HXV";
    m.CodigoReceptor = "ZOQ";
    m.SIDOriginal = "WQN778899";
    return m;
}

QByteArray escribe(TEDIFACT_Intercambio& ic)
{
    TVelEDIFACT escritor;
    escritor.setEDIFACT(&ic);
    escritor.GeneraMensajeTexto();
    return escritor.MensajeDatos();
}

// The amounts agree with each other: 1 x 350 plus 2.5 x 40 makes a base of 450, 21 percent of that
// is 94.50, and the total is 544.50. They are set by hand, so a change to a line means changing
// the totals as well.
TEDIFACT_INVOIC& factura(TEDIFACT_Intercambio& ic)
{
    auto& f = ic.Anade<TEDIFACT_INVOIC>();
    f.NumeroControl = "1";
    f.ID = "F2024/0001";
    f.Fecha = QDate(2024, 5, 31);
    f.EmpresaNIF = "B12345678";
    f.EmpresaRazonSocial = "Transportes Velmora S.L.";
    f.EmpresaDireccion = "Calle Puerto 1";
    f.EmpresaCodigoPostal = "46024";
    f.EmpresaPoblacion = "Valencia";
    f.EmpresaPais = "ES";
    f.ClienteNIF = "A87654321";
    f.ClienteRazonSocial = "O'Brien + Hijos S.A.";
    f.ClienteDireccion = "Av. Sur 3";
    f.ClienteCodigoPostal = "28001";
    f.ClientePoblacion = "Madrid";
    f.ClientePais = "ES";
    f.Buque = "MSC ANNA";
    f.EscalaPortuaria = "ESVLC-2024-123";
    TEDIFACT_INVOIC_Linea l1;
    l1.Codigo = 1;
    l1.CodigoArticulo = "TR01";
    l1.Descripcion = "Transporte contenedor";
    l1.Cantidad = Currency::fromInt(1);
    l1.Precio = Currency::fromInt(350);
    l1.ImporteLinea = Currency::fromInt(350);
    l1.TipoIVA = Currency::fromInt(21);
    l1.FechaTransporte = QDate(2024, 5, 28);
    l1.Contenedor = "MSCU1234565";
    l1.BL = "BL123";
    l1.Movimiento = "IMPORT";
    TEDIFACT_INVOIC_Linea l2;
    l2.Codigo = 2;
    l2.Descripcion = QString::fromUtf8("Espera 2:30 h ¿urgente?");
    // Raw values count ten-thousandths: 25000 is 2.5, the 2:30 hours of the description, and
    // 945000 and 5445000 below are 94.50 and 544.50.
    l2.Cantidad = Currency::fromRaw(25000);
    l2.Precio = Currency::fromInt(40);
    l2.ImporteLinea = Currency::fromInt(100);
    l2.TipoIVA = Currency::fromInt(21);
    l2.FechaTransporte = QDate(2024, 5, 29);
    f.Lineas = {l1, l2};
    f.BaseImponible = Currency::fromInt(450);
    f.TotalIVA = Currency::fromRaw(945000);
    f.Total = Currency::fromRaw(5445000);
    return f;
}

} // namespace

TEST(EdifactEscritor, StatusPerOrderMatchesTheSegmentListByteForByte)
{
    auto ic = intercambio("17");
    auto& m = estado(ic, "17");
    m.Estado = TEDIFACT_IFTSTA::EstadoPorOrden;
    for (int i = 1; i <= 2; ++i) {
        TEDIFACT_IFTSTA_Orden o;
        o.Secuencia = i;
        o.OrdenLote = i == 1 ? "LOTE-001" : "LOTE+002";
        o.Estado = 21;
        o.EstadoRazon = 310;
        o.ClasificadorFechaHora = 7;
        o.FechaHora = QDateTime(QDate(2024, 5, 12), QTime(18, 0));
        m.Ordenes.push_back(o);
    }
    EXPECT_EQ(escribe(ic), leeDatosPrueba("iftsta_transporte_completado.edi"));
}

TEST(EdifactEscritor, SingleStatusMatchesTheSegmentListByteForByte)
{
    auto ic = intercambio("18");
    auto& m = estado(ic, "18");
    m.Estado = 6;
    m.EstadoRazon = 310;
    EXPECT_EQ(escribe(ic), leeDatosPrueba("iftsta_envio_programado.edi"));
}

TEST(EdifactEscritor, StatusReasonIsWrittenWhenGiven)
{
    auto ic = intercambio("1");
    auto& m = estado(ic, "1");
    m.Estado = 6;
    m.EstadoRazon = 253;
    EXPECT_TRUE(escribe(ic).contains("\r\nSTS+1+6+253'\r\n"));
    // A reason of 0 counts as not given, and the writer then puts 310 in its place.
    m.EstadoRazon = 0;
    EXPECT_TRUE(escribe(ic).contains("\r\nSTS+1+6+310'\r\n"));
}

TEST(EdifactEscritor, InvoiceMatchesTheSegmentListByteForByte)
{
    TEDIFACT_Intercambio ic;
    ic.Procedencia = "VELMORA";
    ic.Destino = "CLIENTE01";
    ic.FechaHora = QDateTime(QDate(2024, 5, 31), QTime(12, 0));
    ic.ICR = "INV1";
    factura(ic);
    EXPECT_EQ(escribe(ic), leeDatosPrueba("invoic_factura.edi"));
}

TEST(EdifactEscritor, CountersCoverTheirOwnMessage)
{
    auto ic = intercambio("5");
    estado(ic, "1").Estado = 6;
    auto& dos = estado(ic, "2");
    dos.Estado = TEDIFACT_IFTSTA::EstadoPorOrden;
    // Default orders are enough, since only the number of segments matters here. The messages
    // count 9 and 16, UNH and UNT included; UNB and UNZ add one each, so the interchange has 27
    // segments and as many line ends.
    dos.Ordenes.resize(3);
    TVelEDIFACT escritor;
    escritor.setEDIFACT(&ic);
    escritor.GeneraMensajeTexto();
    const QString t = escritor.MensajeTexto();
    EXPECT_TRUE(t.contains("\r\nUNT+9+1'\r\n"));
    EXPECT_TRUE(t.contains("\r\nUNT+16+2'\r\n"));
    EXPECT_TRUE(t.endsWith("\r\nUNZ+2+5'\r\n"));
    EXPECT_EQ(escritor.Mensajes(), 2);
    EXPECT_EQ(escritor.Segmentos(), 1 + 9 + 16 + 1);
    EXPECT_EQ(t.count("\r\n"), escritor.Segmentos());

    // A second write starts from zero.
    escritor.GeneraMensajeTexto();
    EXPECT_EQ(escritor.MensajeTexto(), t);
}

// Rounding goes to the nearest cent, with halves away from zero: raw 50 is 0.005 and gives 0.01,
// raw -50 gives -0.01, while raw 5 is 0.0005 and gives 0.00. The last case drops 0.0045 and shows
// that eleven integer digits come through whole.
TEST(EdifactEscritor, AmountTexts)
{
    struct Caso {
        Currency importe;
        const char* texto;
    };
    const Caso casos[] = {
        {Currency::fromRaw(12345000), "1234.50"},
        {Currency::fromInt(-3), "-3.00"},
        {Currency::fromRaw(5), "0.00"},
        {Currency::fromRaw(50), "0.01"},
        {Currency::fromRaw(-50), "-0.01"},
        {Currency::fromRaw(123456789012345), "12345678901.23"},
    };
    for (const Caso& c : casos) EXPECT_EQ(TVelEDIFACT::ImporteToTexto(c.importe), c.texto);
}

TEST(EdifactEscritor, DateTexts)
{
    EXPECT_EQ(TVelEDIFACT::FechaToTexto(QDate(2024, 5, 10)), "240510");
    EXPECT_EQ(TVelEDIFACT::FechaCompletaToTexto(QDate(2024, 5, 10)), "20240510");
    EXPECT_EQ(TVelEDIFACT::FechaHoraToTexto(kAhora, "203"), "202405100830");
    try {
        // Code 102 stands for a date without a time, and this function refuses it; FAIL catches
        // the case where no exception comes.
        TVelEDIFACT::FechaHoraToTexto(kAhora, "102");
        FAIL();
    } catch (const EdifactError& e) {
        EXPECT_EQ(e.mensaje(), "Formato de fecha y hora 102 desconocido.");
    }
}

TEST(EdifactEscritor, EveryTextIsEscaped)
{
    struct Caso {
        QString dato;
        const char* escrito;
    };
    // Conversion to Latin-1 comes before escaping: a character without an equivalent becomes a
    // question mark, which is then released itself, so two ideographs give four. Letters with a
    // near form lose their mark, as Ł becomes L, and CR, LF and tab each become one space, which
    // keeps the segment on one line. The split literal keeps the d of dz out of the hexadecimal
    // escape.
    const Caso casos[] = {
        {"A+B", "A?+B"},
        {"A:B", "A?:B"},
        {"O'Neil", "O?'Neil"},
        {"?:", "???:"},
        {"50%?", "50%??"},
        {QString::fromUtf8("Peñíscola"), "Pe\xF1\xEDscola"},
        {QString::fromUtf8("Łódź 5€ “ok”"), "L\xF3" "dz 5EUR \"ok\""},
        {QString::fromUtf8("日本"), "????"},
        {"uno\r\ndos\tfin", "uno  dos fin"},
    };
    for (const Caso& c : casos) {
        auto ic = intercambio("1");
        auto& m = estado(ic, "1");
        m.ID = c.dato;
        const QByteArray escrito = escribe(ic);
        EXPECT_TRUE(escrito.contains("\r\nBGM+77+" + QByteArray(c.escrito) + "+9'\r\n"))
            << c.dato.toStdString() << "\n" << escrito.toStdString();
    }
}

TEST(EdifactEscritor, NamesWithServiceCharactersSurviveWritingAndReading)
{
    const QString nombre = QString::fromUtf8("O'Brien + Hijos: ¿Sí? S.A.");
    TEDIFACT_Intercambio ic;
    ic.Procedencia = nombre;
    ic.Destino = "DEST";
    ic.FechaHora = kAhora;
    ic.ICR = "R'1";
    auto& f = factura(ic);
    f.ClienteRazonSocial = nombre;
    f.ClienteDireccion = "C/ Mayor, 5 + 1ª";
    const QByteArray escrito = escribe(ic);

    // Read the written party back as an order party: same escaping, through the reader.
    QByteArray nad;
    // Splitting at line feeds gives one segment per piece, because line breaks inside data were
    // written as spaces; trimmed drops the carriage return left behind.
    for (const QByteArray& linea : escrito.split('\n'))
        if (linea.startsWith("NAD+ZZ2+")) nad = linea.trimmed();
    ASSERT_FALSE(nad.isEmpty());
    // The eight characters of NAD+ZZ2+ give way to the qualifier the reader stores as
    // Consignatario; the rest of the segment stays as written.
    nad.replace(0, 8, "NAD+CZ+");
    QByteArray unb = escrito.left(escrito.indexOf('\n') + 1);
    const TEDIFACT_Intercambio leido =
        leeBytes(unb + "UNH+1+IFCSUM:D:96A:UN'\r\n" + nad + "\r\nUNT+3+1'\r\nUNZ+1+R?'1'\r\n");
    EXPECT_EQ(leido.Procedencia, nombre);
    EXPECT_EQ(leido.ICR, "R'1");
    const auto* m = dynamic_cast<const TEDIFACT_IFCSUM*>(leido.Mensajes.at(0).get());
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->Consignatario.Codigo(), "A87654321");
    EXPECT_EQ(m->Consignatario.Nombre(), nombre);
    EXPECT_EQ(m->Consignatario.Direccion(), QString::fromUtf8("C/ Mayor, 5 + 1ª\r\n28001\r\nMadrid\r\nES"));
}

TEST(EdifactEscritor, UnknownMessageKindFailsAndKeepsThePreviousText)
{
    auto ic = intercambio("1");
    estado(ic, "1");
    TVelEDIFACT escritor;
    escritor.setEDIFACT(&ic);
    escritor.GeneraMensajeTexto();
    const QString antes = escritor.MensajeTexto();
    // The writer does not take IFCSUM messages, so this one makes the second write fail; the valid
    // message before it must not leave a half-built text behind.
    ic.Anade<TEDIFACT_IFCSUM>();
    try {
        escritor.GeneraMensajeTexto();
        FAIL();
    } catch (const EdifactError& e) {
        EXPECT_EQ(e.mensaje(), "Tipo de mensaje no reconocido");
    }
    EXPECT_EQ(escritor.MensajeTexto(), antes);
}

TEST(EdifactEscritor, EmptyDatesAreWrittenEmpty)
{
    TEDIFACT_Intercambio ic;
    auto& f = ic.Anade<TEDIFACT_INVOIC>();
    // A default line has a null transport date, which leaves the value empty between the qualifier
    // and the format code; the header does the same for sender, recipient, date and reference.
    f.Lineas.resize(1);
    const QByteArray t = escribe(ic);
    EXPECT_TRUE(t.startsWith("UNB+UNOC:1+++:+'\r\n"));
    EXPECT_TRUE(t.contains("\r\nDTM+3::102'\r\n"));
    EXPECT_TRUE(t.contains("\r\nDTM+ZD1::102'\r\n"));
}

// The answer to a partner goes back to the mailboxes its order came from ("CLI01:ZZ", read
// whole with their code qualifier): written as the composites they are, each part escaped, so
// the partner's translator finds the qualifier; and it reads back as it was.
TEST(EdifactEscritor, PartyIdentificationsAreWrittenAsCompositesWithTheirQualifier)
{
    TEDIFACT_Intercambio ic = intercambio("ICR7");
    ic.Procedencia = "VELMORA:ZZ";
    ic.Destino = "CLI01:ZZ";
    TEDIFACT_IFTSTA& m = estado(ic, "1");
    m.CodigoEnviador = "HXV:92";
    // An apostrophe is released inside a part, while the colon before a qualifier stays a
    // separator; the check for "?:" would catch a colon escaped as data.
    m.CodigoReceptor = "ZO'Q";
    m.Estado = 6;
    const QString texto = QString::fromLatin1(escribe(ic));
    EXPECT_TRUE(texto.startsWith(QStringLiteral("UNB+UNOC:1+VELMORA:ZZ+CLI01:ZZ+240510:0830+ICR7'\r\n"))) << texto.toStdString();
    EXPECT_TRUE(texto.contains(QStringLiteral("\r\nNAD+MS+HXV:92'\r\n"))) << texto.toStdString();
    EXPECT_TRUE(texto.contains(QStringLiteral("\r\nNAD+MR+ZO?'Q'\r\n"))) << texto.toStdString();
    EXPECT_FALSE(texto.contains(QStringLiteral("?:")));

    TEDIFACT_Intercambio leido;
    TVelEDIFACT lector;
    lector.setEDIFACT(&leido);
    lector.setMensajeDatos(texto.toLatin1().replace("IFTSTA:D:98:UN", "IFCSUM:D:96A:UN"));
    lector.ProcesaMensaje();
    EXPECT_EQ(leido.Destino, QStringLiteral("CLI01:ZZ"));
    EXPECT_EQ(leido.Procedencia, QStringLiteral("VELMORA:ZZ"));
}
