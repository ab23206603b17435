/*
 * Checks, down to the single line end, the readable text made from an EDI interchange. ejemplo
 * builds an interchange in memory, and textoMensaje and textoOrden assemble the text expected for
 * those same values, so a change on one side needs the matching change on the other. Most tests
 * alter one field and pass the interchange to TextoIntercambioEDI, while the last ones start from
 * a file through InterpretarFicheroEDIOriginal. The uneven mix of CR and CRLF belongs to the
 * expected layout and must not be tidied.
 */
#include "EdifactTestUtil.h"

#include "portmessages/InterpretarFicheroEDIOriginal.h"
#include "portmessages/VelEDIFACT_IFCSUM.h"
#include "portmessages/VelEDIFACT_IFTSTA.h"

#include <QFile>
#include <QTemporaryDir>

namespace {

const QString RULE = QString(56, QLatin1Char('-'));

// Derives the street from the name and keeps the rest fixed, which lets textoParte rebuild the
// same block from the code, the name and the dock.
TEDIFACT_IFCSUM_Empresa parte(const QString& codigo, const QString& nombre, const QString& muelle = {})
{
    TEDIFACT_IFCSUM_Empresa p;
    p.setCodigo(codigo);
    p.setNombre(nombre);
    p.setDireccion("Calle " + nombre);
    p.setCodigoPostal("46001");
    p.setCiudad("Valencia");
    p.setPais("ES");
    p.setMuelleCarga(muelle);
    return p;
}

// One IFCSUM message with the given number of orders. The carrier is left unset on purpose,
// because textoMensaje expects its block with labels and no values.
TEDIFACT_Intercambio ejemplo(int ordenes)
{
    TEDIFACT_Intercambio ic;
    ic.Procedencia = "CLI";
    ic.Destino = "VEL";
    ic.FechaHora = QDateTime(QDate(2024, 5, 10), QTime(8, 30));
    ic.ICR = "7";
    // Anade returns a reference to the message it has added, so the assignments below fill the
    // interchange itself.
    auto& m = ic.Anade<TEDIFACT_IFCSUM>();
    m.Funcion = TIFCSUMFuncionMensaje::ifcsumOriginal;
    m.ID = "ORD1";
    m.SIDOriginal = "WQN1";
    m.InstruccionesEspeciales = QString::fromUtf8("Frágil");
    m.FechaHora = QDateTime(QDate(2024, 5, 10), QTime(8, 15));
    m.TipoCamion = 31;
    m.Kg = 12500.5;
    m.Consignatario = parte("C1", "Uno");
    m.Consignatario.cambiaContactos().push_back({std::nullopt, "JG", "Juan", "111", "222", "", ""});
    // Has no second telephone, which leaves the separator with nothing after it: (333 - ).
    m.Consignatario.cambiaContactos().push_back({std::nullopt, "MR", QString::fromUtf8("María"), "333", "", "", ""});
    m.Aduana = parte("A1", "Aduana", "M3");
    for (int i = 0; i < ordenes; ++i) {
        TEDIFACT_IFCSUM_Orden o;
        // Counts from 1, while the order heading in the text counts from 0, so the first order
        // reads Orden 0 and Envío 1.
        o.Secuencia = i + 1;
        o.OrdenLote = "L1";
        o.ReferenciaCliente = "R1";
        o.ModoTransporte = 3;
        // The raw value is in ten-thousandths, so 12345600 is 1234,56.
        o.Importe = Currency::fromRaw(12345600);
        o.Kg = 8000;
        o.Largo = 120;
        o.Ancho = 80;
        o.Alto = 100;
        o.Paquetes = 5;
        o.TipoPaquetesID = "CT";
        o.TipoPaquetesTexto = "CARTONES";
        o.TipoDispositivo = "PAL";
        o.FechaHoraSalida = QDateTime(QDate(2024, 5, 11), QTime(7, 0));
        o.FechaHoraLlegada = QDateTime(QDate(2024, 5, 11), QTime(18, 0));
        o.Origen = parte("O1", "Origen");
        o.Consignatario = parte("D1", "Destino");
        m.Ordenes.push_back(o);
    }
    return ic;
}

QString textoParte(const QString& codigo, const QString& nombre, const QString& muelle = {})
{
    return "Cód. " + codigo + " - " + nombre + "\r\nCalle " + nombre + "\r\n46001 Valencia (ES)\r\nMuelle: " + muelle + "\r\n";
}

// The hour has no leading zero and the seconds are shown, whereas day and month take two digits.
const QString kCabecera = "EDIFACT de CLI para VEL generado a las 10/05/2024 8:30:00 con ICR 7";

QString textoMensaje()
{
    // The word between the rules stands for the function ifcsumOriginal. The contacts line appears
    // only for the consignee, the one party that has contacts.
    return "\r\r\n" + RULE + "\r\nNUEVO\r\n" + RULE + "\r\n"
         + "IFCSUM ID: ORD1\r\n"
         + " SID Original: (Ref. Transporte WQN)WQN1\r\n"
         + QString::fromUtf8("Texto libre: Frágil\r\n")
         + QString::fromUtf8("Fecha y hora: 10/05/2024 8:15:00 para camión tipo: 31 con 12500,5 Kg.\r\n\r\n")
         + "Consignatario:\r\n" + textoParte("C1", "Uno")
         + QString::fromUtf8("Contactos:ID.JG - Juan (111 - 222)\r\nID.MR - María (333 - )\r\n") + "\r\n"
         + "Transportista:\r\n" + QString::fromUtf8("Cód.  - \r\n\r\n  ()\r\nMuelle: \r\n") + "\r\n"
         + "Aduana:\r\n" + textoParte("A1", "Aduana", "M3");
}

// Takes the index from 0 and derives the sequence number from it, matching what ejemplo stores.
QString textoOrden(int n)
{
    return "\r\rOrden " + QString::number(n) + "\r"
         + QString::fromUtf8("Envío ") + QString::number(n + 1) + "\r\nLote WQN L1\r\n (ref. cliente finalR1)\r\n"
         + QString::fromUtf8("Modo transporte: 3, 1234,56 €, 8000 Kg., 120x80x100 cm.\r\n")
         + "5 paquetes de tipo CT(CARTONES), con dispositivo PAL\r\n\r\n"
         + "Salida: 11/05/2024 7:00:00\r\n" + textoParte("O1", "Origen") + "\r\n"
         + "Llegada: 11/05/2024 18:00:00\r\n" + textoParte("D1", "Destino") + "\r\n";
}

} // namespace

TEST(InterpretarFicheroEDIOriginal, ExactLayout)
{
    EXPECT_EQ(TextoIntercambioEDI(ejemplo(1)), kCabecera + textoMensaje() + textoOrden(0));
}

TEST(InterpretarFicheroEDIOriginal, OrdersAreNumberedFromZero)
{
    // Without orders the text ends right after the customs block, with no closing line.
    EXPECT_EQ(TextoIntercambioEDI(ejemplo(0)), kCabecera + textoMensaje());
    EXPECT_EQ(TextoIntercambioEDI(ejemplo(3)), kCabecera + textoMensaje() + textoOrden(0) + textoOrden(1) + textoOrden(2));
}

TEST(InterpretarFicheroEDIOriginal, OnlyIfcsumMessagesAreShown)
{
    // Clearing the messages keeps the heading values, so the output must be the heading and
    // nothing for the IFTSTA message.
    TEDIFACT_Intercambio ic = ejemplo(0);
    ic.Mensajes.clear();
    ic.Anade<TEDIFACT_IFTSTA>();
    EXPECT_EQ(TextoIntercambioEDI(ic), kCabecera);
}

TEST(InterpretarFicheroEDIOriginal, MidnightShowsTheDateAloneAndNegativeAmounts)
{
    TEDIFACT_Intercambio ic = ejemplo(1);
    ic.FechaHora = QDateTime(QDate(2024, 12, 1), QTime(0, 0));
    // The cast holds because ejemplo puts a single IFCSUM message at index 0.
    auto& o = static_cast<TEDIFACT_IFCSUM&>(*ic.Mensajes[0]).Ordenes[0];
    // Negative with four decimals in use: -12345678905 ten-thousandths must show as -1234567,8905
    // without rounding.
    o.Importe = Currency::fromRaw(-12345678905);
    o.Kg = 0.25;
    const QString t = TextoIntercambioEDI(ic);
    EXPECT_TRUE(t.startsWith("EDIFACT de CLI para VEL generado a las 01/12/2024 con ICR 7\r"));
    EXPECT_TRUE(t.contains(QString::fromUtf8("Modo transporte: 3, -1234567,8905 €, 0,25 Kg., ")));
}

TEST(InterpretarFicheroEDIOriginal, AmountsAsTheShortestNumberWithoutGrouping)
{
    struct Caso {
        int64_t diezmilesimas;
        const char* texto;
    };
    // Trailing zeros go, and so does the comma when no decimals remain: 12345000 gives 1234,5 and
    // 12340000 gives 1234. One raw unit is 0,0001, and the largest case has neither thousands
    // separators nor an exponent.
    const Caso casos[] = {
        {12345000, "1234,5"}, {12340000, "1234"}, {12345600, "1234,56"}, {0, "0"},
        {500, "0,05"}, {1, "0,0001"}, {-50000, "-5"}, {12345678900000, "1234567890"},
    };
    for (const Caso& c : casos) {
        TEDIFACT_Intercambio ic = ejemplo(1);
        static_cast<TEDIFACT_IFCSUM&>(*ic.Mensajes[0]).Ordenes[0].Importe = Currency::fromRaw(c.diezmilesimas);
        const QString esperado = QStringLiteral("Modo transporte: 3, %1 €, 8000 Kg., ").arg(QLatin1String(c.texto));
        EXPECT_TRUE(TextoIntercambioEDI(ic).contains(esperado)) << c.texto;
    }
}

TEST(InterpretarFicheroEDIOriginal, MessageWithoutAKnownFunctionHasNoWord)
{
    TEDIFACT_Intercambio ic = ejemplo(0);
    // The function is optional. Without it the line between the two rules stays, but empty.
    static_cast<TEDIFACT_IFCSUM&>(*ic.Mensajes[0]).Funcion.reset();
    EXPECT_TRUE(TextoIntercambioEDI(ic).contains("\r\n" + RULE + "\r\n\r\n" + RULE + "\r\n"));
}

TEST(InterpretarFicheroEDIOriginal, ReadsTheReceivedFile)
{
    const QString texto = InterpretarFicheroEDIOriginal(QStringLiteral(EDIFACT_TEST_DATA_DIR "/ifcsum_una_escape.edi"));
    EXPECT_TRUE(texto.startsWith("EDIFACT de CLIENTE01:ZZ para VELMORA:ZZ generado a las 10/05/2024 8:30:00 con ICR ICR0001"
                                 "\r\r\n"));
    EXPECT_TRUE(texto.contains(QString::fromUtf8("Cód. CZ001 - Transportes Peñíscola S.L.\r\nCalle Mayor 1\r\nNave 2\r\n"
                                                 "46001 Valencia (ES)\r\nMuelle: \r\nContactos:ID.JG - Juan García (963000000 - 963000001)\r\n")));
    EXPECT_TRUE(texto.contains(QString::fromUtf8("Modo transporte: 3, 1234,56 €, 8000 Kg., 120x80x100 cm.\r\n"
                                                 "5 paquetes de tipo CT(CARTONES), con dispositivo PAL\r\n")));
    // Numbering starts at 0, so finding Orden 1 and no Orden 2 means the file holds two orders.
    EXPECT_TRUE(texto.contains("\r\rOrden 1\r"));
    EXPECT_FALSE(texto.contains("\r\rOrden 2\r"));
    EXPECT_TRUE(texto.contains(QString::fromUtf8("para camión tipo: 31 con 12500,5 Kg.")));
}

TEST(InterpretarFicheroEDIOriginal, MissingFileGivesTheEmptyHeading)
{
    QTemporaryDir dir;
    // A file that does not exist raises no error here. The heading keeps its fixed words, and the
    // missing date prints as nothing.
    EXPECT_EQ(InterpretarFicheroEDIOriginal(dir.filePath("no-existe.edi")), "EDIFACT de  para  generado a las  con ICR ");
}

TEST(InterpretarFicheroEDIOriginal, ReaderFailureReachesTheCaller)
{
    QTemporaryDir dir;
    const QString ruta = dir.filePath("factura.edi");
    QFile f(ruta);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("UNB+UNOC:1+A+B+240510:0830+1'\r\nUNH+1+INVOIC:D:96A:UN'\r\n");
    // Closing flushes the bytes to disk before the reader opens the same path.
    f.close();
    try {
        InterpretarFicheroEDIOriginal(ruta);
        // Reached only if the unknown message type raised no error, which must not pass unnoticed.
        FAIL();
    } catch (const EdifactError& e) {
        EXPECT_EQ(e.mensaje(), "Tipo de mensaje INVOIC no reconocido.");
    }
}
