// Customer EDI order files on the demo company: trips made from a file in one transaction,
// a file processed twice, a failing file, cancellations and the missing file.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "core/ContextoSesion.h"
#include "core/DMEmpresa.h"
#include "core/Empresa.h"
#include "core/IDialogs.h"
#include "core/tests/ScriptedDialogs.h"
#include "porttrips/EDI.h"
#include "testsupport/TestDatabase.h"
#include "testsupport/DemoEmpresa.h"
#include "tools/DemoGenerator.h"

// Failures show the texts.
static void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace {

// Texts of one order, pasted as they are into the EDIFACT segments. A value holding +, : or '
// would change the structure of the segment.
struct OrdenPrueba {
    QString lote, origen, destino, importe;
};

// One IFCSUM message with its orders.
QString ifcsum(const QString& doc, const QString& funcion, const QString& sid, const QList<OrdenPrueba>& ordenes)
{
    // The three-string arg() fills the markers in one pass. The tests send function 9 for a new
    // order, 5 for a replacement and 1 for a cancellation; sid is the customer's order reference,
    // by which the trip is later looked up in ORDERCLIENTE.
    QString s = QStringLiteral("UNH+1+IFCSUM:D:96A:UN'\nBGM+630+%1+%2'\nRFF+AAJ:%3'\n").arg(doc, funcion, sid);
    int n = 0;
    for (const OrdenPrueba& o : ordenes) {
        // The first arg() takes the lowest marker, so the running number goes to %1 and the pair
        // after it fills %2 and %3. The first order {L1, 100.50} gives CNI+1+L1' and
        // MOA+104:100.50'.
        s += QStringLiteral("CNI+%1+%2'\nMOA+104:%3'\n").arg(++n).arg(o.lote, o.importe);
        // The town in NAD+SF ends up as the loading place (POBCARGA) and the one in NAD+CN as the
        // unloading place (POBDESCARGA); name, street and postcode are fixed.
        s += QStringLiteral("NAD+SF+SF01::92++Origen+Calle 1+%1++46001+ES'\n").arg(o.origen);
        s += QStringLiteral("NAD+CN+CN01::92++Destino+Calle 2+%1++28001+ES'\n").arg(o.destino);
    }
    // UNT counts the message's segments, UNH and UNT included.
    return s + QStringLiteral("UNT+%1+1'\n").arg(4 + 4 * ordenes.size());
}

// GoogleTest builds a new fixture for each test, so each one starts with its own database,
// document folder, queued answers and recorded states. The usual path is preparaModulo(), then
// fichero(), then ProcesarFichero(), with the counters below read afterwards.
class EDITest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp skips the body of the test, so nothing is written to a folder
        // that could not be created.
        ASSERT_TRUE(carpeta.isValid());
        testsupport::llenaDemo(database.connection());
        // The settings start from those stored for company 1 and are then changed in memory. They
        // must be complete before EstableceEmpresa hands them to the session.
        ajustes = LeeAjustesEmpresa(database.connection(), 1);
        ajustes.RutaDocumentosEDI = carpeta.path();
        ajustes.EmpresaViajeClienteObligatorio = false;
        ajustes.EmpresaViajeAvisarSinTransportista = false;
        ajustes.EmpresaViajeAvisarSinVehiculo = false;
        ajustes.EmpresaViajeAvisarSinRemolque = false;
        ajustes.EmpresaViajeFechaCDMaxDias = 0;
        sesion.EstableceEmpresa(ajustes);
        // The lowest codes are asked for instead of fixed, so the tests don't depend on how the
        // demo data numbers its customers and carriers.
        cliente = scalar("SELECT MIN(CODIGO) FROM CLIENTES WHERE EMPRESA = 1").toInt();
        transportista = scalar("SELECT MIN(CODIGO) FROM TRANSPORTISTAS WHERE EMPRESA = 1").toInt();
        // Taken once the demo data is loaded, so that viajesNuevos() leaves out the trips already
        // there.
        viajesAntes = scalar("SELECT COUNT(*) FROM VIAJES").toInt();
        // The row that AbreEDI(2024, 42) opens. It starts in state 0; a test that processes the
        // file again first puts the state back to 0.
        exec("INSERT INTO EDIDESCARGAS (EMPRESA, ANO, CODIGO, FECHADESCARGA, ESTADO, NOMBREDELFICHEROORIGINAL) "
             "VALUES (1, 2024, 42, '2024-05-10', 0, 'pedido.edi')");
    }
    void exec(const char* sql) { testsupport::exec(database.connection(), QString::fromUtf8(sql)); }
    QVariant scalar(const QString& sql) { return testsupport::scalar(database.connection(), sql); }
    QVariant scalar(const char* sql) { return scalar(QString::fromUtf8(sql)); }
    // Writes the file where the module will look for it, creating the folders first. Opening with
    // WriteOnly truncates, so a second call replaces the earlier file. The ASSERT only leaves this
    // helper: the calling test goes on after a failure here.
    void fichero(TDMEDI& dm, const QString& mensajes)
    {
        const QString ruta = dm.RutaFichero(2024, 42);
        QDir().mkpath(QFileInfo(ruta).path());
        QFile f(ruta);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // Wraps the messages in one interchange. UNZ carries the number of messages, found by
        // counting UNH+: two ifcsum() texts joined give UNZ+2. The date and time in UNB matter,
        // because a test expects them as the estimated loading date.
        f.write((QStringLiteral("UNB+UNOC:3+CLIENTE01:ZZ+VELMORA:ZZ+240510:0830+ICR1'\n") + mensajes
                 + QStringLiteral("UNZ+%1+ICR1'\n").arg(mensajes.count(QStringLiteral("UNH+")))).toLatin1());
    }
    // Customer and carrier are set by hand here, so most tests don't depend on the EDI settings of
    // the company; CustomerAndCarrierComeFromTheCompanySettings leaves this helper out for that
    // reason.
    void preparaModulo(TDMEDI& dm)
    {
        dm.ClienteEDI = cliente;
        dm.TransportistaEDI = transportista;
        // Stands in for the real sending of status messages: only the state code is kept, in the
        // order of the calls. The lambda holds the fixture's pointer, so the module must not
        // outlive the test.
        dm.EnviaEstado = [this](int, int, int estado) { enviados << estado; };
        dm.AbreEDI(2024, 42);
    }
    int viajesNuevos() { return scalar("SELECT COUNT(*) FROM VIAJES").toInt() - viajesAntes; }
    // Rows that link this file to trips; a trip made or touched by another file is not counted.
    int enlaces() { return scalar("SELECT COUNT(*) FROM VIAJESEDIDESCARGAS WHERE ANOEDI = 2024 AND CODEDI = 42").toInt(); }
    int estado() { return scalar("SELECT ESTADO FROM EDIDESCARGAS WHERE ANO = 2024 AND CODIGO = 42").toInt(); }

    QTemporaryDir carpeta;
    testsupport::TestDatabase database;
    // Takes its connection from database, so it has to stay declared after it. Members are
    // destroyed in reverse order, which also ends the session before the database goes.
    TContextoSesion sesion{database.connection(), database.connection()};
    ScriptedDialogs dialogs;
    TAjustesEmpresa ajustes;
    int cliente = 0, transportista = 0, viajesAntes = 0;
    QList<int> enviados;
};

} // namespace

// Two messages must give two trips, however many orders each one holds, and a second run in which
// the user declines must add neither trips nor links.
TEST_F(EDITest, FileMakesItsTripsOnceEvenWhenProcessedTwice)
{
    TDMEDI dm(sesion);
    preparaModulo(dm);
    // For company 1 the name is made of company, year and the code padded to five digits: 1, 2024
    // and 00042 give 1202400042.
    EXPECT_TRUE(dm.RutaFichero(2024, 42).endsWith(QStringLiteral("/procesados/1/2024/1202400042.txt")));
    fichero(dm, ifcsum("DOC-A", "9", "ORD-A", {{"L1", "Valencia", "Madrid", "100.50"}, {"L2", "Sagunto", "Teruel", "200"},
                                               {"L3", "Alzira", "Cuenca", "50"}})
                    + ifcsum("DOC-B", "9", "ORD-B", {{"L9", "Gandia", "Murcia", "75"}}));
    ASSERT_TRUE(dm.ProcesarFichero()) << dialogs.texts().join(" | ").toStdString();
    EXPECT_EQ(viajesNuevos(), 2);
    EXPECT_EQ(enlaces(), 2);
    EXPECT_EQ(estado(), 2);
    // The pair 6, 321 appears once for each of the two messages, in this order.
    EXPECT_EQ(enviados, (QList<int>{6, 321, 6, 321}));
    const int codigo = scalar(QStringLiteral("SELECT CODIGO FROM VIAJES WHERE ORDERCLIENTE = 'ORD-A' AND CODCLIENTE = %1").arg(cliente)).toInt();
    // One line for each CNI of the message: L1, L2 and L3.
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM VIAJESLINEAS WHERE EMPRESA = 1 AND CODVIAJE = %1 AND TIPOTARIFA = 'Trayecto'")
                         .arg(codigo))
                  .toInt(),
              3);
    // The trip has three loading towns among its orders; the header takes the one of the first.
    EXPECT_EQ(scalar(QStringLiteral("SELECT POBCARGA FROM VIAJES WHERE EMPRESA = 1 AND CODIGO = %1").arg(codigo)).toString(),
              QStringLiteral("Valencia"));
    EXPECT_EQ(scalar(QStringLiteral("SELECT EDICODIGOENVIADOR FROM VIAJES WHERE EMPRESA = 1 AND CODIGO = %1").arg(codigo)).toString(),
              QStringLiteral("HXV"));

    // Again: each order already has its trip; the user declines to change them.
    exec("UPDATE EDIDESCARGAS SET ESTADO = 0");
    // One answer for each message, as ORD-A and ORD-B both find their trip. With a single answer
    // queued the second question would have none.
    dialogs.answer(idNo);
    dialogs.answer(idNo);
    dm.AbreEDI(2024, 42);
    ASSERT_TRUE(dm.ProcesarFichero());
    EXPECT_EQ(viajesNuevos(), 2);
    // Still the two links of the first run: declining neither removes them nor adds a second pair.
    EXPECT_EQ(enlaces(), 2);
    EXPECT_TRUE(dialogs.texts().join(" | ").contains(QStringLiteral("Se ha encontrado un viaje con la misma referencia")));
}

// The first message is valid and would make its trip by itself, so finding no trip at all proves
// that the whole file shares one transaction. The second one fails on a loading town of 300
// characters.
TEST_F(EDITest, AFailingMessageLeavesNothingOfTheFile)
{
    TDMEDI dm(sesion);
    preparaModulo(dm);
    fichero(dm, ifcsum("DOC-A", "9", "ORD-A", {{"L1", "Valencia", "Madrid", "10"}})
                    + ifcsum("DOC-B", "9", "ORD-B", {{"L2", QString(300, QLatin1Char('x')), "Madrid", "10"}}));
    EXPECT_ANY_THROW(dm.ProcesarFichero());
    EXPECT_EQ(viajesNuevos(), 0);
    EXPECT_EQ(enlaces(), 0);
    EXPECT_EQ(estado(), 0);
    // No status has gone out for ORD-A either. A message sent before the failure could not be
    // taken back by the rollback.
    EXPECT_TRUE(enviados.isEmpty());
}

TEST_F(EDITest, CancellationLinksTheFileAndMissingFileIsTold)
{
    TDMEDI dm(sesion);
    preparaModulo(dm);
    fichero(dm, ifcsum("DOC-A", "9", "ORD-C", {{"L1", "Valencia", "Madrid", "10"}}));
    ASSERT_TRUE(dm.ProcesarFichero());
    // With the link of the first run gone, the single link counted later can only come from the
    // cancellation.
    exec("DELETE FROM VIAJESEDIDESCARGAS");
    exec("UPDATE EDIDESCARGAS SET ESTADO = 0");
    // Another document number but the same reference: the trip is found by ORD-C. The message has
    // no orders, and it overwrites the first file on disk.
    fichero(dm, ifcsum("DOC-X", "1", "ORD-C", {}));
    ASSERT_TRUE(dm.ProcesarFichero());
    EXPECT_EQ(viajesNuevos(), 1);
    EXPECT_EQ(enlaces(), 1);
    EXPECT_EQ(estado(), 0);  // a cancellation does not mark the file processed
    // The trip itself stays as it was.
    EXPECT_EQ(scalar("SELECT EDIDOCUMENTNUMBER || '|' || (SELECT COUNT(*) FROM VIAJESLINEAS L WHERE L.EMPRESA = V.EMPRESA AND "
                     "L.ANO = V.ANO AND L.CODVIAJE = V.CODIGO) FROM VIAJES V WHERE ORDERCLIENTE = 'ORD-C'")
                  .toString(),
              QStringLiteral("DOC-A|1"));
    EXPECT_TRUE(dialogs.texts().join(" | ").contains(QStringLiteral("Debe realizar los cambios oportunos para cancelar el viaje")));

    // A missing file is reported in a dialog and by the false result, not by an exception.
    QFile::remove(dm.RutaFichero(2024, 42));
    EXPECT_FALSE(dm.ProcesarFichero());
    EXPECT_EQ(dialogs.texts().last(), QStringLiteral("El fichero a  procesar no existe o no se encuentra"));
}

// Checks field by field what a new order writes: the header takes its lot and both towns from the
// first order, while each order keeps its own amount and lot in its line.
TEST_F(EDITest, NewOrderGivesOneTrayectoLinePerOrderWithTheConceptOnTheFirst)
{
    TDMEDI dm(sesion);
    preparaModulo(dm);
    fichero(dm, ifcsum("DOC-N", "9", "ORD-N", {{"L1", "Valencia", "Madrid", "100.50"}, {"L2", "Sagunto", "Teruel", "200"},
                                               {"L3", "Alzira", "Cuenca", "0.25"}}));
    ASSERT_TRUE(dm.ProcesarFichero()) << dialogs.texts().join(" | ").toStdString();
    const QString viaje = QStringLiteral("EMPRESA = 1 AND ORDERCLIENTE = 'ORD-N'");
    // In SQL a NULL operand makes the whole concatenation NULL, so one comparison also proves that
    // none of these ten columns was left empty.
    const QString cabecera = scalar(QStringLiteral("SELECT CODCLIENTE || '|' || CODTRANSPORTISTA || '|' || LOTECLIENTE || '|' || POBCARGA "
                                                   "|| '|' || POBDESCARGA || '|' || EDIBUZONDESTINO || '|' || EDIBUZONORIGEN || '|' || "
                                                   "EDICODIGOENVIADOR || '|' || EDICODIGORECEPTOR || '|' || EDIDOCUMENTNUMBER FROM VIAJES WHERE ")
                                     + viaje)
                                 .toString();
    // The mailboxes are crossed on purpose of the reply: the sender in UNB is stored as
    // destination and its recipient as origin.
    EXPECT_EQ(cabecera, QStringLiteral("%1|%2|L1|Valencia|Madrid|CLIENTE01:ZZ|VELMORA:ZZ|HXV|ZOQ|DOC-N").arg(cliente).arg(transportista));
    // The messages carry no date of their own; 240510:0830 in UNB becomes 10 May 2024 at 8:30.
    EXPECT_EQ(scalar(QStringLiteral("SELECT FECHAESTIMADACARGA FROM VIAJES WHERE ") + viaje).toDateTime(),
              QDateTime(QDate(2024, 5, 10), QTime(8, 30)));
    // Expected line as text. The field orden is compared and also picks the row in the query.
    struct Linea {
        const char *concepto, *importe, *orden;
    };
    // The casts to NUMERIC(18,4) fix four decimals, so 100.50 reads 100.5000 and 0.25 reads
    // 0.2500. Only the first line has a concept, made from its two towns.
    const Linea esperadas[] = {{"Valencia - Madrid", "100.5000", "L1"}, {"", "200.0000", "L2"}, {"", "0.2500", "L3"}};
    // COALESCE covers the concept alone, because the second and third lines may hold NULL there
    // and would otherwise blank the whole text.
    const QString lineas = QStringLiteral(
        "SELECT COALESCE(L.CONCEPTO, '') || '|' || L.TIPOTARIFA || '|' || CAST(L.KILOMETROS AS NUMERIC(18,4)) || '|' || "
        "CAST(L.IMPORTE AS NUMERIC(18,4)) || '|' || L.ORDENDELCLIENTE FROM VIAJESLINEAS L JOIN VIAJES V ON V.EMPRESA = L.EMPRESA "
        "AND V.ANO = L.ANO AND V.CODIGO = L.CODVIAJE WHERE V.EMPRESA = 1 AND V.ORDERCLIENTE = 'ORD-N' AND L.ORDENDELCLIENTE = '%1'");
    for (const Linea& e : esperadas)
        EXPECT_EQ(scalar(lineas.arg(QString::fromLatin1(e.orden))).toString(),
                  QStringLiteral("%1|Trayecto|1.0000|%2|%3").arg(QString::fromUtf8(e.concepto), QString::fromLatin1(e.importe),
                                                                  QString::fromLatin1(e.orden)));
}

// A replacement accepted by the user swaps the full set of lines: three old ones go and two new
// ones come, in the same trip.
TEST_F(EDITest, AcceptedReplacementRewritesTheTripsLinesWithoutDuplicates)
{
    TDMEDI dm(sesion);
    preparaModulo(dm);
    fichero(dm, ifcsum("DOC-R", "9", "ORD-R", {{"L1", "Valencia", "Madrid", "10"}, {"L2", "Sagunto", "Teruel", "20"},
                                               {"L3", "Alzira", "Cuenca", "30"}}));
    ASSERT_TRUE(dm.ProcesarFichero());
    exec("UPDATE EDIDESCARGAS SET ESTADO = 0");
    // Same reference ORD-R with function 5. Using fewer orders than before shows up old lines that
    // were left behind.
    fichero(dm, ifcsum("DOC-R2", "5", "ORD-R", {{"M1", "Xativa", "Albacete", "45"}, {"M2", "Elche", "Jaen", "55"}}));
    dialogs.answer(idYes);
    ASSERT_TRUE(dm.ProcesarFichero()) << dialogs.texts().join(" | ").toStdString();
    EXPECT_TRUE(dialogs.texts().join(" | ").contains(QStringLiteral("Debe realizar los cambios oportunos para modificar en el viaje")));
    EXPECT_EQ(viajesNuevos(), 1);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM VIAJES WHERE ORDERCLIENTE = 'ORD-R'").toInt(), 1);
    // The inner query sorts the lines before LIST joins them, which gives the text a fixed order.
    // Any of L1, L2 or L3 still present would appear in it.
    EXPECT_EQ(scalar("SELECT LIST(L.ORDENDELCLIENTE || ':' || CAST(L.IMPORTE AS NUMERIC(18,2)), ',') FROM (SELECT L.* FROM VIAJESLINEAS L "
                     "JOIN VIAJES V ON V.EMPRESA = L.EMPRESA AND V.ANO = L.ANO AND V.CODIGO = L.CODVIAJE WHERE V.ORDERCLIENTE = "
                     "'ORD-R' ORDER BY L.ORDENDELCLIENTE) L")
                  .toString(),
              QStringLiteral("M1:45.00,M2:55.00"));
    // The header follows the first order of the replacement, including its document number.
    EXPECT_EQ(scalar("SELECT EDIDOCUMENTNUMBER || '|' || LOTECLIENTE || '|' || POBCARGA FROM VIAJES WHERE ORDERCLIENTE = 'ORD-R'").toString(),
              QStringLiteral("DOC-R2|M1|Xativa"));
    EXPECT_EQ(estado(), 2);
}

// The reference of a replacement also matches trips whose ORDERCLIENTE merely begins with it:
// ORD-D finds both ORD-D and ORD-D-2. With two candidates the module names them and picks none.
TEST_F(EDITest, ReplacementFoundInTwoTripsListsThemAndChangesNothing)
{
    TDMEDI dm(sesion);
    preparaModulo(dm);
    fichero(dm, ifcsum("DOC-1", "9", "ORD-D", {{"L1", "Valencia", "Madrid", "10"}})
                    + ifcsum("DOC-2", "9", "ORD-D-2", {{"L2", "Sagunto", "Teruel", "20"}}));
    ASSERT_TRUE(dm.ProcesarFichero());
    ASSERT_EQ(viajesNuevos(), 2);
    // Builds the list expected in the dialog as year/code pairs sorted by year and code and joined
    // with ' - '. The codes are read back, since they depend on the demo data.
    const QString numeros = scalar("SELECT LIST(ANO || '/' || CODIGO, ' - ') FROM (SELECT ANO, CODIGO FROM VIAJES WHERE ORDERCLIENTE "
                                   "STARTING WITH 'ORD-D' ORDER BY ANO, CODIGO)")
                                .toString();
    exec("UPDATE EDIDESCARGAS SET ESTADO = 0");
    exec("DELETE FROM VIAJESEDIDESCARGAS");
    fichero(dm, ifcsum("DOC-3", "5", "ORD-D", {{"M1", "Xativa", "Albacete", "99"}}));
    // The result is true although nothing was changed, so a caller can't take it as proof that a
    // trip was written; the state and the links tell that.
    ASSERT_TRUE(dm.ProcesarFichero());
    EXPECT_EQ(dialogs.texts().last(), QStringLiteral("Se encontrarón 2 viajes para asociar la orden ORD-D\r\nLos viajes son: - ") + numeros
                                          + QLatin1Char('.'));
    EXPECT_EQ(viajesNuevos(), 2);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM VIAJESLINEAS WHERE ORDENDELCLIENTE = 'M1'").toInt(), 0);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM VIAJES WHERE EDIDOCUMENTNUMBER = 'DOC-3'").toInt(), 0);
    EXPECT_EQ(enlaces(), 0);
    EXPECT_EQ(estado(), 0);
}

TEST_F(EDITest, NothingIsProcessedWhileATripIsBeingEdited)
{
    TDMEDI dm(sesion);
    preparaModulo(dm);
    fichero(dm, ifcsum("DOC-E", "9", "ORD-E", {{"L1", "Valencia", "Madrid", "10"}}));
    bool enEdicion = true;
    // The flag is captured by reference, so changing it below is enough to let the same module go
    // on.
    dm.ViajeEnEdicion = [&enEdicion] { return enEdicion; };
    EXPECT_FALSE(dm.ProcesarFichero());
    EXPECT_EQ(dialogs.texts().last(), QStringLiteral("No se puede procesar fichero EDI si está insertando o modificando un viaje."));
    // The refusal comes before any write: trips, links and state are as they were, and the file
    // can be processed later without opening it again.
    EXPECT_EQ(viajesNuevos(), 0);
    EXPECT_EQ(enlaces(), 0);
    EXPECT_EQ(estado(), 0);
    enEdicion = false;
    EXPECT_TRUE(dm.ProcesarFichero());
    EXPECT_EQ(viajesNuevos(), 1);
}

// The customer and the carrier of the trips come from the company settings; without a customer
// no file is processed, and the user is told where to set it.
TEST_F(EDITest, CustomerAndCarrierComeFromTheCompanySettings)
{
    {
        TDMEDI dm(sesion);
        // The module takes the customer from the session's settings, and 0 means that none is set.
        EXPECT_EQ(dm.ClienteEDI, 0);
        dm.EnviaEstado = [this](int, int, int estado) { enviados << estado; };
        dm.AbreEDI(2024, 42);
        // The file stays on disk after the refusal, and the second module below processes this
        // same one.
        fichero(dm, ifcsum("DOC-S", "9", "ORD-S", {{"L1", "Valencia", "Madrid", "10"}}));
        EXPECT_FALSE(dm.ProcesarFichero());
        EXPECT_EQ(dialogs.texts().last(), QStringLiteral("No se ha indicado el cliente de los pedidos EDI: póngalo en la "
                                                         "configuración de la empresa, pestaña EDI."));
        EXPECT_EQ(viajesNuevos(), 0);
        EXPECT_EQ(estado(), 0);
    }
    const int otroCliente = scalar(QStringLiteral("SELECT MAX(CODIGO) FROM CLIENTES WHERE EMPRESA = 1")).toInt();
    const int otroTransportista = scalar(QStringLiteral("SELECT MAX(CODIGO) FROM TRANSPORTISTAS WHERE EMPRESA = 1")).toInt();
    // Makes sure the customer checked at the end can't be confused with code 1.
    ASSERT_NE(otroCliente, 1);
    testsupport::exec(database.connection(), QStringLiteral("UPDATE EMPRESAS SET EDICLIENTE = %1, EDITRANSPORTISTA = %2 WHERE CODIGO = 1")
                                                 .arg(otroCliente).arg(otroTransportista));
    TAjustesEmpresa leidos = LeeAjustesEmpresa(database.connection(), 1);
    EXPECT_EQ(leidos.EmpresaEDICliente, otroCliente);
    EXPECT_EQ(leidos.EmpresaEDITransportista, otroTransportista);
    // Only the two EDI codes are copied over; replacing the whole structure with leidos would lose
    // the temporary folder and the switched-off warnings set in SetUp.
    ajustes.EmpresaEDICliente = leidos.EmpresaEDICliente;
    ajustes.EmpresaEDITransportista = leidos.EmpresaEDITransportista;
    sesion.EstableceEmpresa(ajustes);
    // Built after EstableceEmpresa, so that it starts with the new codes; nothing sets ClienteEDI
    // by hand here.
    TDMEDI dm(sesion);
    dm.EnviaEstado = [this](int, int, int estado) { enviados << estado; };
    dm.AbreEDI(2024, 42);
    ASSERT_TRUE(dm.ProcesarFichero()) << dialogs.texts().join(" | ").toStdString();
    EXPECT_EQ(scalar("SELECT CODCLIENTE || '/' || CODTRANSPORTISTA FROM VIAJES WHERE ORDERCLIENTE = 'ORD-S'").toString(),
              QStringLiteral("%1/%2").arg(otroCliente).arg(otroTransportista));
}
