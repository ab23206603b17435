// The trip window's "Valenciaport", "Portic" and "Historial EDI" pages on the demo company: the
// trip's own messages and files only, sending the inland transport details, unlinking from
// either port system (saved with the trip, undone with it), acknowledgement texts and colours,
// the EDI files shown and the status sending window.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QSplitter>
#include <QTest>

#include "base/UtilidadesFormato.h"
#include "core/ContextoSesion.h"
#include "core/DMEmpresa.h"
#include "core/Empresa.h"
#include "core/IDialogs.h"
#include "core/tests/ScriptedDialogs.h"
#include "portmessages/InterpretarFicheroEDIOriginal.h"
#include "portmessages/ValenciaportUtil.h"
#include "porttrips/ui/PorticRecibido.h"
#include "testsupport/TestDatabase.h"
#include "testsupport/DemoEmpresa.h"
#include "tools/DemoGenerator.h"
#include "trips/FicherosEDI.h"
#include "trips/ui/VentanaViaje.h"
#include "trips/ui/ViajesEDIEnvios.h"
#include "widgets/GridView.h"

// Failures show the texts.
static void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace {

using trips::TfrmViajes;

// Returns an empty string when the file cannot be opened instead of failing, so a caller has to
// test for empty and skip, as the first test does.
QString fixture(const char* nombre)
{
    QFile f(QStringLiteral(VELMORA_SHARED_DIR "/fixtures/valencia/") + QString::fromLatin1(nombre));
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// Builds the acknowledgement XML. `numero` is the number of the sent message being answered, so it
// has to match the HEADERNUMBER of a row added with enviadoVp for the window to find the original.
// The texts go in unescaped: pass nothing with markup characters such as < or &.
QString acuse(const QString& funcion, const QString& numero, const QString& observacion, const QString& error)
{
    // The two-argument arg() replaces both marks in one pass, so a % in the first value cannot be
    // taken for the second mark.
    QString x = QStringLiteral("<Acknowledgment><MessageHeader><SenderIdentification>VALENCIAPORT</SenderIdentification>"
                               "<RecipientIdentification>ABCD</RecipientIdentification><Number>ACK1</Number>"
                               "<DateAndTime>2026-05-05T09:00:00</DateAndTime><Function>%1</Function></MessageHeader>"
                               "<ReferencesToMessage><MessageNumber>%2</MessageNumber></ReferencesToMessage>")
                    .arg(funcion, numero);
    // An empty text leaves the whole element out instead of adding an empty one, which is how the
    // tests produce answers without remarks or errors.
    if (!observacion.isEmpty()) x += QStringLiteral("<Remark>%1</Remark>").arg(observacion);
    if (!error.isEmpty()) x += QStringLiteral("<ErrorDescription>%1</ErrorDescription>").arg(error);
    return x + QStringLiteral("</Acknowledgment>");
}

// GoogleTest builds a new object of this class for each test. The tests count on it: they reuse
// row IDs such as 1 and 2 and expect to find none of the rows another test added.
class VentanaViajePuerto : public ::testing::Test {
protected:
    // The order matters: demo data first, then the company's row, then the settings read from it,
    // then the session. A failed ASSERT here makes GoogleTest skip the test body.
    void SetUp() override
    {
        ASSERT_TRUE(carpeta.isValid());
        testsupport::llenaDemo(database.connection());
        exec("UPDATE EMPRESAS SET VPPCSCODE = 'ABCD' WHERE CODIGO = 1");
        // Read after the UPDATE above. The assignments that follow change this object and not the
        // EMPRESAS row, so they have to be done before the session receives it.
        ajustes = LeeAjustesEmpresa(database.connection(), 1);
        ajustes.EmpresaVpPCSCode = QStringLiteral("ABCD");
        // The same root that ficherosEDI and the tests use to write their files, so the window
        // looks for them in the temporary folder.
        ajustes.RutaDocumentosEDI = carpeta.path();
        // The unlinking tests press aceptar on whichever demo trip was picked. With these demands
        // and warnings off, the save does not depend on that trip having a client, haulier,
        // vehicle or trailer.
        ajustes.EmpresaViajeClienteObligatorio = false;
        ajustes.EmpresaViajeAvisarSinTransportista = false;
        ajustes.EmpresaViajeAvisarSinVehiculo = false;
        ajustes.EmpresaViajeAvisarSinRemolque = false;
        ajustes.EmpresaViajeFechaCDMaxDias = 0;
        sesion.EstableceEmpresa(ajustes);
        portmessages::InstalaVentanasPortic();
        // Two trips of the company: the one shown and another whose rows must not appear.
        ano = scalar("SELECT FIRST 1 ANO FROM VIAJES WHERE EMPRESA = 1 ORDER BY ANO DESC, CODIGO").toInt();
        // The lowest code of the latest year, and then the next one up: with codes 3, 5 and 9 the
        // trip shown is 3 and the other is 5.
        codigo = scalar(QStringLiteral("SELECT MIN(CODIGO) FROM VIAJES WHERE EMPRESA = 1 AND ANO = %1").arg(ano)).toInt();
        otro = scalar(QStringLiteral("SELECT MIN(CODIGO) FROM VIAJES WHERE EMPRESA = 1 AND ANO = %1 AND CODIGO > %2").arg(ano).arg(codigo)).toInt();
        // MIN over no rows gives NULL, which toInt() turns into 0, so this stops the test when the
        // year has fewer than two trips.
        ASSERT_GT(otro, 0);
        // The trip starts linked to both port systems, with different values in each field.
        // Unlinking one can then be checked for leaving the other's fields exactly as they were.
        exec(QStringLiteral("UPDATE VIAJES SET PCSDOCNUM = 'PCS-1', VALENCIAPORTESTADO = 'ORIGINAL', VALENCIAPORTACKESTADO = 'ACCEPTED', "
                            "PORTICDOCNUM = 'PT-1', PORTICESTADO = '9', MOVIMIENTOTIPO = 'Export' WHERE EMPRESA = 1 AND ANO = %1 AND CODIGO = %2")
                 .arg(ano)
                 .arg(codigo));
    }
    void exec(const QString& sql, const QVariantMap& p = {}) { testsupport::exec(database.connection(), sql, p); }
    void exec(const char* sql) { exec(QString::fromUtf8(sql)); }
    QVariant scalar(const QString& sql, const QVariantMap& p = {}) { return testsupport::scalar(database.connection(), sql, p); }
    QVariant scalar(const char* sql) { return scalar(QString::fromUtf8(sql)); }
    // Condition for the VIAJES table itself; deViaje is its counterpart for the message tables,
    // where the key columns carry the VIAJE prefix. Both need the year that SetUp finds.
    QString viaje() const { return QStringLiteral("EMPRESA = 1 AND ANO = %1 AND CODIGO = %2").arg(ano).arg(codigo); }
    // Takes the code as a parameter so that the other trip's rows can be counted too.
    QString deViaje(int c) const { return QStringLiteral("VIAJEEMPRESA = 1 AND VIAJEANO = %1 AND VIAJECODIGO = %2").arg(ano).arg(c); }

    // Adds a received message already linked to trip `c`. ESTADO is 2 here, and the unlinking test
    // expects the save to take it back to 1. The header number comes from the ID, so ID 3 gives
    // R3, and IDs must not repeat within a test.
    void recibidoVp(int id, int c, const QString& tipo, const QString& funcion, const QString& xml)
    {
        exec(QStringLiteral("INSERT INTO VALENCIAPORTRECIBIDO (ID, ESTADO, TIPO, HEADERNUMBER, HEADERFUNCTION, HEADERDATEANDTIME, "
                            "CONTAINER1PLATENUMBER, XML, VIAJEEMPRESA, VIAJEANO, VIAJECODIGO) VALUES (:ID, 2, :TIPO, :N, :F, "
                            "'2026-05-05 09:00:00', 'MSKU1234565', :XML, 1, :A, :C)"),
             {{"ID", id}, {"TIPO", tipo}, {"N", QStringLiteral("R%1").arg(id)}, {"F", funcion}, {"XML", xml}, {"A", ano}, {"C", c}});
    }
    // Adds a sent message with ESTADO 1, which keeps it apart from the 0 of one just queued by the
    // window. `numero` is what an acknowledgement refers to and `fecha` the time its text quotes.
    // Each row carries PCS-1, whatever its trip, so the trip columns are what tells the rows of
    // two trips apart.
    void enviadoVp(int id, int c, const QString& numero, const QString& fecha)
    {
        exec(QStringLiteral("INSERT INTO VALENCIAPORTENVIADO (ID, ESTADO, TIPO, HEADERNUMBER, HEADERDATEANDTIME, PCSDOCUMENTNUMBER, "
                            "VIAJEEMPRESA, VIAJEANO, VIAJECODIGO) VALUES (:ID, 1, 'InlandTransportDetails', :N, CAST(:D AS TIMESTAMP), "
                            "'PCS-1', 1, :A, :C)"),
             {{"ID", id}, {"N", numero}, {"D", fecha}, {"A", ano}, {"C", c}});
    }
    // The document number is PT-1 for the other trip as well, so a filter or an unlinking that
    // went by document number instead of by trip would show up in the counts. The date is a
    // parameter for the sorting check.
    void recibidoPt(int id, int c, const QString& fecha)
    {
        exec(QStringLiteral("INSERT INTO PORTICRECIBIDO (ID, ESTADO, TIPO, HEADERTYPE, HEADERFUNCTION, HEADERDATEANDTIME, DOCUMENTNUMBER, "
                            "CONTAINERPLATENUMBER, VIAJEEMPRESA, VIAJEANO, VIAJECODIGO) VALUES (:ID, 2, 'IFTMIN', 'IFTMIN', '9', "
                            "CAST(:D AS TIMESTAMP), 'PT-1', 'MSKU1234565', 1, :A, :C)"),
             {{"ID", id}, {"D", fecha}, {"A", ano}, {"C", c}});
    }
    // Creates the missing folders first, because opening a file for writing does not. A failed
    // ASSERT leaves this helper but not the calling test, which goes on with the failure recorded.
    void escribe(const QString& ruta, const QByteArray& datos)
    {
        QDir().mkpath(QFileInfo(ruta).path());
        QFile f(ruta);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(datos);
    }
    // A received EDI file and a status file sent, for trip `c`.
    void ficherosEDI(int c, int numero, const QByteArray& recibido, const QString& enviado)
    {
        // `numero` is the code of both the received file and the sending, so each call in a test
        // needs a different one. The EDI year is fixed at 2026 and is independent of the trip's
        // year.
        exec(QStringLiteral("INSERT INTO EDIDESCARGAS (EMPRESA, ANO, CODIGO, FECHADESCARGA, ESTADO, NOMBREDELFICHEROORIGINAL) "
                            "VALUES (1, 2026, :N, '2026-05-04', 2, :F)"),
             {{"N", numero}, {"F", QStringLiteral("pedido%1.edi").arg(numero)}});
        // A received file reaches its trip through this link table, while the sending below holds
        // the trip's year and code in its own row.
        exec(QStringLiteral("INSERT INTO VIAJESEDIDESCARGAS (EMPRESA, ANOVIAJE, CODVIAJE, ANOEDI, CODEDI) VALUES (1, :A, :C, 2026, :N)"),
             {{"A", ano}, {"C", c}, {"N", numero}});
        exec(QStringLiteral("INSERT INTO EDIENVIOS (EMPRESA, ANO, CODIGO, VIAJEANO, VIAJECODIGO, ESTADO, FECHAENVIO, HORAENVIO, "
                            "NOMBREFICHERO, TIPOENVIO) VALUES (1, 2026, :N, :A, :C, 1, '2026-05-05', '10:15:00', :F, 'Recibido')"),
             {{"N", numero}, {"A", ano}, {"C", c}, {"F", enviado}});
        // An empty `recibido` leaves the row without a file on disk. The sent file is not written
        // here in either case; a test that needs it writes it.
        if (!recibido.isEmpty()) escribe(RutaFicheroEDIRecibido(carpeta.path(), 1, 2026, numero), recibido);
    }

    // Declared first and so destroyed last: the folder and its files are removed after the session
    // and the database are gone.
    QTemporaryDir carpeta;
    testsupport::TestDatabase database;
    // Has to stay below `database`, since members are built in declaration order and this one
    // takes its connection.
    TContextoSesion sesion{database.connection(), database.connection()};
    // Holds the answers queued with answer() and records the dialogs shown. An answer has to be
    // queued before the call that asks the question.
    ScriptedDialogs dialogs;
    TAjustesEmpresa ajustes;
    int ano = 0, codigo = 0, otro = 0;
};

// A small but consistent order: UNT says 8 segments, which are UNH, BGM, RFF, CNI, MOA, two NAD
// and UNT itself, and the references of UNB and UNH come back in UNZ and UNT. A change of segments
// needs a new count. Teruel, the delivery place, is the text looked for in the interpreted view.
const QByteArray kPedido = "UNB+UNOC:3+CLIENTE01:ZZ+VELMORA:ZZ+260504:0830+ICR1'\nUNH+1+IFCSUM:D:96A:UN'\nBGM+630+D1+9'\n"
                           "RFF+AAJ:PED-1'\nCNI+1+L1'\nMOA+104:80'\nNAD+SF+S::92++O+C+Valencia++46001+ES'\n"
                           "NAD+CN+N::92++D+C+Teruel++44001+ES'\nUNT+8+1'\nUNZ+1+ICR1'\n";

} // namespace

TEST_F(VentanaViajePuerto, PagesListTheTripsOwnRowsOnly)
{
    const QString orden = fixture("ReleaseOrder.xml");
    if (orden.isEmpty()) GTEST_SKIP() << "Sin " VELMORA_SHARED_DIR "/fixtures/valencia: no hay mensajes reales que mostrar.";
    // All rows and files are added before Modifica opens the trip. IDs 3, 5 and 8 and EDI file 2
    // belong to the other trip and must not be counted below.
    recibidoVp(1, codigo, QStringLiteral("ReleaseOrder"), QStringLiteral("ORIGINAL"), orden);
    recibidoVp(2, codigo, QStringLiteral("Acknowledgment"), QStringLiteral("ACCEPTED"), acuse("ACCEPTED", "ABCD01", "Revisado", {}));
    recibidoVp(3, otro, QStringLiteral("ReleaseOrder"), QStringLiteral("ORIGINAL"), orden);
    enviadoVp(4, codigo, QStringLiteral("ABCD01"), QStringLiteral("2026-05-05 08:00:00"));
    enviadoVp(5, otro, QStringLiteral("ABCD02"), QStringLiteral("2026-05-05 08:30:00"));
    // Added in reverse order of date: ID 6 is of 6 May and ID 7 of 4 May. Sorting by date gives 7,
    // 6, whereas order of insertion or of ID would give 6, 7.
    recibidoPt(6, codigo, QStringLiteral("2026-05-06 10:00:00"));
    recibidoPt(7, codigo, QStringLiteral("2026-05-04 10:00:00"));
    recibidoPt(8, otro, QStringLiteral("2026-05-05 10:00:00"));
    ficherosEDI(codigo, 1, kPedido, QStringLiteral("estado1.edi"));
    ficherosEDI(otro, 2, kPedido, QStringLiteral("estado2.edi"));
    escribe(RutaFicheroEDIEnviado(carpeta.path(), 1, QStringLiteral("estado1.edi")), "UNB+UNOC:3+VELMORA:ZZ+CLIENTE01:ZZ'\n");

    TfrmViajes w(sesion);
    ASSERT_TRUE(w.Modifica(ano, codigo));
    QTabWidget* p = w.Paginas();
    for (const auto& [pagina, titulo] : {std::pair{w.PaginaValenciaport(), "Valenciaport"}, std::pair{w.PaginaPortic(), "Portic"},
                                         std::pair{w.PaginaEDI(), "Historial EDI"}}) {
        const int i = p->indexOf(pagina);
        // indexOf gives -1 for a page that is not in the tabs, and the checks below need a real
        // index.
        ASSERT_GE(i, 0);
        EXPECT_TRUE(p->isTabVisible(i));
        EXPECT_EQ(p->tabText(i), QString::fromLatin1(titulo));
    }
    EXPECT_EQ(w.vpDocumento->text(), QStringLiteral("PCS-1"));
    EXPECT_FALSE(w.vpEstado->text().isEmpty());
    EXPECT_EQ(w.ptDocumento->text(), QStringLiteral("PT-1"));
    EXPECT_EQ(w.btnVpDesenlazar->toolTip(), QStringLiteral("Eliminar el enlace con Valenciaport de este viaje"));
    EXPECT_EQ(w.btnPtDesenlazar->toolTip(), QStringLiteral("Eliminar el enlace con Portic de este viaje"));

    // Only the trip's rows; the grids read-only, with the columns asked for.
    EXPECT_EQ(w.gridVpRecibido->shownRowCount(), 2);
    EXPECT_EQ(w.gridVpEnviado->shownRowCount(), 1);
    // STRESTADO is not a column filled by the insert but the text for ESTADO. Expecting the result
    // of the same function keeps the test free of the exact wording.
    EXPECT_EQ(w.gridVpEnviado->cellValue(0, QStringLiteral("STRESTADO")).toString(), ValenciaportUtil::EstadoEnviadoToString(1));
    EXPECT_FALSE(w.gridVpEnviado->isColumnHidden(w.gridVpEnviado->columnOf(QStringLiteral("STRESTADO"))));
    EXPECT_TRUE(w.gridVpRecibido->isColumnHidden(w.gridVpRecibido->columnOf(QStringLiteral("XML"))));
    EXPECT_EQ(w.gridVpRecibido->editTriggers(), QAbstractItemView::NoEditTriggers);
    ASSERT_EQ(w.gridPtRecibido->shownRowCount(), 2);
    // Sorted by the message's date.
    EXPECT_EQ(w.gridPtRecibido->cellValue(0, QStringLiteral("ID")).toInt(), 7);
    EXPECT_EQ(w.gridPtRecibido->cellValue(1, QStringLiteral("ID")).toInt(), 6);
    ASSERT_EQ(w.gridEDIEntradas->shownRowCount(), 1);
    EXPECT_EQ(w.gridEDIEntradas->cellValue(0, QStringLiteral("NOMBREDELFICHEROORIGINAL")).toString(), QStringLiteral("pedido1.edi"));
    EXPECT_EQ(w.gridEDIEntradas->model()->headerData(w.gridEDIEntradas->columnOf(QStringLiteral("FECHADESCARGA")), Qt::Horizontal),
              QStringLiteral("Fecha Fichero"));
    ASSERT_EQ(w.gridEDISalidas->shownRowCount(), 1);
    EXPECT_EQ(w.gridEDISalidas->cellValue(0, QStringLiteral("NOMBREFICHERO")).toString(), QStringLiteral("estado1.edi"));

    // The acknowledgement row is green, the release order keeps the grid's colours.
    const db::RecordSet& vp = w.Modulo().VpRecibido();
    for (int i = 0; i < vp.rowCount(); ++i) {
        // The record set and the grid may have their rows in a different order, so the index has
        // to be translated before asking for the style.
        const int shown = w.gridVpRecibido->shownRowOf(i);
        const bool esAcuse = vp.valueAt(i, vp.fieldIndex(QStringLiteral("ID"))).toInt() == 2;
        EXPECT_EQ(w.gridVpRecibido->rowStyle(shown).background.isValid(), esAcuse);
    }

    // The EDI files of the clicked rows.
    ASSERT_TRUE(w.MuestraEntradaEDI(0));
    // Row 0 is pedido1.edi, whose content was written by ficherosEDI; the original must come back
    // unchanged, line ends included.
    EXPECT_EQ(w.ediOriginal->toPlainText(), QString::fromLatin1(kPedido));
    EXPECT_TRUE(w.ediInterpretado->toPlainText().contains(QStringLiteral("Teruel")));
    ASSERT_TRUE(w.MuestraSalidaEDI(0));
    EXPECT_EQ(w.ediSalida->toPlainText(), QStringLiteral("UNB+UNOC:3+VELMORA:ZZ+CLIENTE01:ZZ'\n"));

    // Screenshot of the Valencia page, as designed.
    p->setCurrentWidget(w.PaginaValenciaport());
    // Equal sizes give both grids room in the picture.
    w.vpSeparador->setSizes({240, 240});
    w.resize(1100, 720);
    w.show();
    // A window not yet exposed may have nothing painted to grab; the short wait after it leaves
    // time for pending layout and painting.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    QTest::qWait(100);
    const QImage foto = w.grab().toImage();
    // The picture in the documentation is replaced just when the variable is set. Otherwise it
    // goes to the temporary folder and a normal run leaves the source tree as it was.
    const QString salida = qEnvironmentVariableIsSet("VELMORA_UPDATE_SCREENSHOTS")
                               ? QStringLiteral(VELMORA_SOURCE_DIR "/docs/screenshots/viaje-edi.png")
                               : QDir::temp().filePath(QStringLiteral("viaje-edi.png"));
    QDir().mkpath(QFileInfo(salida).absolutePath());
    EXPECT_TRUE(foto.save(salida));
    w.cancelar->click();
}

TEST_F(VentanaViajePuerto, MissingEDIFilesAreToldAndKeepTheMemos)
{
    // The received file gets its rows but no content on disk, and the stored name of the sent one
    // climbs out of its folder.
    ficherosEDI(codigo, 1, {}, QStringLiteral("..\\..\\fuera.edi"));
    // A file with that last name does exist under the documents folder, so its content would be
    // noticed if it were loaded into the memo.
    escribe(carpeta.filePath(QStringLiteral("fuera.edi")), "secreto");
    TfrmViajes w(sesion);
    ASSERT_TRUE(w.Modifica(ano, codigo));
    // A marker text tells a memo left alone from one that was cleared.
    w.ediOriginal->setPlainText(QStringLiteral("antes"));
    w.ediSalida->setPlainText(QStringLiteral("antes"));
    EXPECT_FALSE(w.MuestraEntradaEDI(0));
    // The interpreted view does change: it shows what the interpreter returns for an empty text,
    // while the original memo next to it keeps its marker.
    EXPECT_EQ(w.ediInterpretado->toPlainText(), InterpretarFicheroEDIOriginal(QString()));
    EXPECT_EQ(w.ediOriginal->toPlainText(), QStringLiteral("antes"));
    EXPECT_TRUE(dialogs.texts().last().startsWith(QStringLiteral("No se puede abrir el fichero")));
    // A stored name never reaches outside the company's folder.
    EXPECT_FALSE(w.MuestraSalidaEDI(0));
    EXPECT_EQ(w.ediSalida->toPlainText(), QStringLiteral("antes"));
    w.cancelar->click();
}

TEST_F(VentanaViajePuerto, AcknowledgementTexts)
{
    // Sent at 08:00, while acuse() dates its answers at 09:00. The expected texts say 08:00, so
    // the time has to come from the sent message found by its number, ABCD01.
    enviadoVp(10, codigo, QStringLiteral("ABCD01"), QStringLiteral("2026-05-05 08:00:00"));
    // One answer and what the window must make of it. An empty observacion or error means that the
    // element is missing from the XML; rechazo also decides between the warning and the
    // information icon.
    struct Caso {
        const char* funcion;
        const char* observacion;
        const char* error;
        QString texto;
        bool rechazo;
    };
    // Uses the application's own formatter, so the expected texts follow it if the format of dates
    // changes.
    const QString hora = FechaHoraTexto(true, false, QDateTime(QDate(2026, 5, 5), QTime(8, 0)));
    // The opening sentence depends on the function, and the sections on which elements are
    // present. The second case shows the difference: accepted with remarks but with no Remark
    // element, it ends after the sentence, without an "Observaciones" section.
    const Caso casos[] = {
        {"ACCEPTED", "Revisado", "", QStringLiteral("La información enviada a las %1 ha sido aceptada.\r\n\r\nObservaciones:\r\nRevisado").arg(hora),
         false},
        {"ACCEPTED_WITH_REMARKS", "", "", QStringLiteral("La información enviada a las %1 ha sido aceptada, con salvedades.").arg(hora), false},
        {"REJECTED", "", "Matrícula errónea",
         QStringLiteral("La información enviada a las %1 ha sido rechazada.\r\n\r\nErrores detectados:\r\nMatrícula errónea").arg(hora), true},
    };
    // IDs run from 20 to 24: the three cases, a release order and a malformed acknowledgement. The
    // checks below address them as rows 0 to 4 in this same order, so a new case moves the last
    // two.
    int id = 20;
    for (const Caso& c : casos)
        recibidoVp(id++, codigo, QStringLiteral("Acknowledgment"), QString::fromLatin1(c.funcion),
                   acuse(QString::fromLatin1(c.funcion), QStringLiteral("ABCD01"), QString::fromUtf8(c.observacion), QString::fromUtf8(c.error)));
    recibidoVp(id++, codigo, QStringLiteral("ReleaseOrder"), QStringLiteral("ORIGINAL"), QStringLiteral("<ReleaseOrder/>"));
    // Neither element is closed, so the XML cannot be parsed.
    recibidoVp(id++, codigo, QStringLiteral("Acknowledgment"), QStringLiteral("ACCEPTED"), QStringLiteral("<Acknowledgment><Roto>"));

    TfrmViajes w(sesion);
    ASSERT_TRUE(w.Modifica(ano, codigo));
    const db::RecordSet& r = w.Modulo().VpRecibido();
    ASSERT_EQ(r.rowCount(), 5);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(casos[i].funcion);
        // Starts with the opposite of the expected value, so a call that did not set it would fail
        // the check.
        bool rechazo = !casos[i].rechazo;
        EXPECT_EQ(w.TextoAcuseValenciaport(i, &rechazo).toStdString(), casos[i].texto.toStdString());
        EXPECT_EQ(rechazo, casos[i].rechazo);
        // Counted before each call to prove that exactly one dialog is added.
        const int antes = int(dialogs.shown.size());
        ASSERT_TRUE(w.MuestraAcuseValenciaport(i));
        ASSERT_EQ(int(dialogs.shown.size()), antes + 1);
        EXPECT_EQ(dialogs.shown.back().icon(), casos[i].rechazo ? quint16(mbIconWarning) : quint16(mbIconInformation));
        // Rows in the colour of the answer, each its own.
        const QColor fondo = w.gridVpRecibido->rowStyle(w.gridVpRecibido->shownRowOf(i)).background;
        EXPECT_TRUE(fondo.isValid());
        // Compares with the rows already seen: row 2 against 0 and 1, which with row 1 against 0
        // covers each pair.
        for (int j = 0; j < i; ++j) EXPECT_NE(fondo, w.gridVpRecibido->rowStyle(w.gridVpRecibido->shownRowOf(j)).background);
    }
    // Another kind of message shows nothing.
    const int antes = int(dialogs.shown.size());
    EXPECT_TRUE(w.TextoAcuseValenciaport(3).isEmpty());
    EXPECT_FALSE(w.MuestraAcuseValenciaport(3));
    EXPECT_EQ(int(dialogs.shown.size()), antes);
    EXPECT_FALSE(w.gridVpRecibido->rowStyle(w.gridVpRecibido->shownRowOf(3)).background.isValid());
    // A malformed acknowledgement tells the parser's error and nothing else.
    EXPECT_FALSE(w.MuestraAcuseValenciaport(4));
    // `antes` was taken before the release order was tried; that added no dialog, so the count
    // grows by one for this row alone.
    ASSERT_EQ(int(dialogs.shown.size()), antes + 1);
    EXPECT_EQ(dialogs.shown.back().icon(), quint16(mbIconError));
    w.cancelar->click();
}

TEST_F(VentanaViajePuerto, SendingQueuesOneMessageOfTheTrip)
{
    TfrmViajes w(sesion);
    ASSERT_TRUE(w.Modifica(ano, codigo));
    EXPECT_TRUE(w.btnVpEnviar->isEnabled());
    w.btnVpEnviar->click();
    // ESTADO 0 marks a message queued by the window. The dialogs shown are printed on failure,
    // since a refusal to send would be explained there.
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM VALENCIAPORTENVIADO WHERE ESTADO = 0 AND ") + deViaje(codigo)).toInt(), 1)
        << dialogs.texts().join(" | ").toStdString();
    // The grid shows the new message without the trip being opened again.
    EXPECT_EQ(w.gridVpEnviado->shownRowCount(), 1);
    w.cancelar->click();

    // Without a port document number nothing is sent.
    exec(QStringLiteral("UPDATE VIAJES SET PCSDOCNUM = NULL WHERE ") + viaje());
    // A new window is needed to see the document number just cleared in the database, because the
    // earlier one had already loaded the trip.
    TfrmViajes sin(sesion);
    ASSERT_TRUE(sin.Modifica(ano, codigo));
    EXPECT_EQ(sin.EnviaValenciaport(), 0);
    EXPECT_EQ(dialogs.texts().last(), QStringLiteral("Este viaje no tiene asignación en Valenciaport."));
    // Counts the whole table: the one row is the message queued by the first window. It is still
    // there after that window was cancelled, so sending does not wait for the trip to be saved.
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM VALENCIAPORTENVIADO").toInt(), 1);
    sin.cancelar->click();

    // A new trip kept in the window until it is accepted has nothing to send.
    TfrmViajes nuevo(sesion);
    ASSERT_TRUE(nuevo.Nuevo(8));
    EXPECT_FALSE(nuevo.btnVpEnviar->isEnabled());
    // The three pages are there for every trip, whatever its mode.
    for (QWidget* pagina : {nuevo.PaginaValenciaport(), nuevo.PaginaPortic(), nuevo.PaginaEDI()})
        EXPECT_TRUE(nuevo.Paginas()->isTabVisible(nuevo.Paginas()->indexOf(pagina)));
    nuevo.Descarta();
}

TEST_F(VentanaViajePuerto, UnlinkingValenciaGoesWithTheTripsSave)
{
    recibidoVp(1, codigo, QStringLiteral("ReleaseOrder"), QStringLiteral("ORIGINAL"), QStringLiteral("<ReleaseOrder/>"));
    enviadoVp(2, codigo, QStringLiteral("ABCD01"), QStringLiteral("2026-05-05 08:00:00"));
    // Adds up the received and sent messages linked to the trip, 1 + 1 = 2 at the start.
    // RDB$DATABASE is Firebird's one-row system table, used to select without a table of its own,
    // and arg() puts the condition in both places.
    const QString enlaces = QStringLiteral("SELECT (SELECT COUNT(*) FROM VALENCIAPORTRECIBIDO WHERE %1) + "
                                           "(SELECT COUNT(*) FROM VALENCIAPORTENVIADO WHERE %1) FROM RDB$DATABASE")
                                .arg(deViaje(codigo));
    {
        // Declined, then unlinked and cancelled: nothing changes.
        TfrmViajes w(sesion);
        ASSERT_TRUE(w.Modifica(ano, codigo));
        dialogs.answer(idNo);
        EXPECT_FALSE(w.DesenlazaValenciaport());
        EXPECT_EQ(w.Modulo().Viajes().asString(QStringLiteral("PCSDOCNUM")), QStringLiteral("PCS-1"));
        dialogs.answer(idYes);
        ASSERT_TRUE(w.DesenlazaValenciaport());
        EXPECT_TRUE(dialogs.texts().join(u'\n').contains(QStringLiteral("¿Desea desenlazar este viaje de Valenciaport?")));
        // The window shows the trip as unlinked at once, although the rows in the database keep
        // their link until the save.
        EXPECT_EQ(w.gridVpRecibido->shownRowCount(), 0);
        EXPECT_TRUE(w.vpDocumento->text().isEmpty());
        const db::RecordSet& v = w.Modulo().Viajes();
        for (const char* c : {"PCSDOCNUM", "VALENCIAPORTESTADO", "VALENCIAPORTACKESTADO"}) EXPECT_TRUE(v.isNull(QString::fromLatin1(c))) << c;
        EXPECT_EQ(v.asString(QStringLiteral("PORTICDOCNUM")), QStringLiteral("PT-1"));
        EXPECT_EQ(v.asString(QStringLiteral("PORTICESTADO")), QStringLiteral("9"));
        w.Descarta();
    }
    // Discarding left both messages linked and the document number in place, so the unlinking had
    // lived in the window alone.
    EXPECT_EQ(scalar(enlaces).toInt(), 2);
    EXPECT_EQ(scalar(QStringLiteral("SELECT PCSDOCNUM FROM VIAJES WHERE ") + viaje()).toString(), QStringLiteral("PCS-1"));

    TfrmViajes w(sesion);
    ASSERT_TRUE(w.Modifica(ano, codigo));
    dialogs.answer(idYes);
    ASSERT_TRUE(w.DesenlazaValenciaport());
    w.aceptar->click();
    ASSERT_EQ(w.result(), QDialog::Accepted) << dialogs.texts().join(" | ").toStdString();
    // No message points to the trip any more, yet the received one is still in its table: its
    // ESTADO went from 2 back to 1.
    EXPECT_EQ(scalar(enlaces).toInt(), 0);
    EXPECT_EQ(scalar("SELECT ESTADO FROM VALENCIAPORTRECIBIDO WHERE ID = 1").toInt(), 1);
    // Joining with NULL gives NULL in SQL, so the fields expected to be cleared go through
    // COALESCE and appear as nothing before their bars. The Portic fields go without it: if one
    // were lost, the whole text would be NULL and the check would fail.
    EXPECT_EQ(scalar(QStringLiteral("SELECT COALESCE(PCSDOCNUM, '') || '|' || COALESCE(VALENCIAPORTESTADO, '') || '|' || PORTICDOCNUM "
                                    "|| '|' || PORTICESTADO FROM VIAJES WHERE ") + viaje())
                  .toString(),
              QStringLiteral("||PT-1|9"));

    // Nothing left to unlink.
    TfrmViajes otraVez(sesion);
    ASSERT_TRUE(otraVez.Modifica(ano, codigo));
    // No answer is queued because the question is not reached: without a document number the
    // window gives its message and returns false.
    EXPECT_FALSE(otraVez.DesenlazaValenciaport());
    EXPECT_EQ(dialogs.texts().last(), QStringLiteral("Este viaje no tiene asignación en Valenciaport."));
    otraVez.cancelar->click();
}

TEST_F(VentanaViajePuerto, UnlinkingPorticLeavesValenciaAlone)
{
    recibidoPt(1, codigo, QStringLiteral("2026-05-06 10:00:00"));
    // Same document number as the row above but another trip; it has to keep its link after the
    // save.
    recibidoPt(2, otro, QStringLiteral("2026-05-06 10:00:00"));
    TfrmViajes w(sesion);
    ASSERT_TRUE(w.Modifica(ano, codigo));
    EXPECT_TRUE(w.btnPtDesenlazar->isEnabled());
    dialogs.answer(idYes);
    ASSERT_TRUE(w.DesenlazaPortic());
    EXPECT_TRUE(dialogs.texts().join(u'\n').contains(QStringLiteral("¿Desea desenlazar este viaje de Portic?")));
    EXPECT_EQ(w.gridPtRecibido->shownRowCount(), 0);
    EXPECT_TRUE(w.ptDocumento->text().isEmpty());
    // Still linked in the database until the trip is saved.
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM PORTICRECIBIDO WHERE ") + deViaje(codigo)).toInt(), 1);
    w.aceptar->click();
    ASSERT_EQ(w.result(), QDialog::Accepted) << dialogs.texts().join(" | ").toStdString();
    // The row survives with ESTADO 1 and no trip: the NULL code reads as 0, hence 1|0.
    EXPECT_EQ(scalar("SELECT ESTADO || '|' || COALESCE(VIAJECODIGO, 0) FROM PORTICRECIBIDO WHERE ID = 1").toString(), QStringLiteral("1|0"));
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM PORTICRECIBIDO WHERE ") + deViaje(otro)).toInt(), 1);
    // The reverse of the Valenciaport test: the two Portic fields come out empty and the three of
    // Valencia keep the values given in SetUp.
    EXPECT_EQ(scalar(QStringLiteral("SELECT COALESCE(PORTICDOCNUM, '') || '|' || COALESCE(PORTICESTADO, '') || '|' || PCSDOCNUM || '|' "
                                    "|| VALENCIAPORTESTADO || '|' || VALENCIAPORTACKESTADO FROM VIAJES WHERE ") + viaje())
                  .toString(),
              QStringLiteral("||PCS-1|ORIGINAL|ACCEPTED"));
}

TEST_F(VentanaViajePuerto, EDIIdentifiersAndNewSending)
{
    TfrmViajes w(sesion);
    ASSERT_TRUE(w.Modifica(ano, codigo));
    ASSERT_EQ(w.ediIdentificadores.size(), 5);
    QStringList etiquetas;
    // Labels and edits are parallel lists: a label's position is that of the edit it controls.
    for (QLabel* l : w.ediEtiquetas) etiquetas << l->text();
    EXPECT_EQ(etiquetas, (QStringList{"Origen: ", "Destino: ", "Enviador: ", "Receptor: ", "ID MSG: "}));
    for (QLineEdit* e : w.ediIdentificadores) EXPECT_FALSE(e->isEnabled());
    // A double click on a label toggles its own edit: the first enables number 4 and leaves number
    // 0 disabled, the second disables it again.
    QTest::mouseDClick(w.ediEtiquetas.at(4), Qt::LeftButton);
    EXPECT_TRUE(w.ediIdentificadores.at(4)->isEnabled());
    EXPECT_FALSE(w.ediIdentificadores.at(0)->isEnabled());
    QTest::mouseDClick(w.ediEtiquetas.at(4), Qt::LeftButton);
    EXPECT_FALSE(w.ediIdentificadores.at(4)->isEnabled());

    QString abierta;
    // Takes the place of running the dialog, which would otherwise block the test waiting for a
    // user. It notes which window was asked for and answers as if it had been cancelled.
    w.ejecuta = [&abierta](QDialog& d) {
        abierta = d.objectName();
        EXPECT_TRUE(qobject_cast<trips::TfrmViajesEDIEnvios*>(&d));
        return int(QDialog::Rejected);
    };
    w.btnNuevoEnvio->click();
    EXPECT_EQ(abierta, QStringLiteral("frmViajesEDIEnvios"));
    w.cancelar->click();
}

TEST_F(VentanaViajePuerto, TheReceivedPanelKeepsItsHeightPerUser)
{
    QTemporaryDir config;
    ASSERT_TRUE(config.isValid());
    // Kept to be restored at the end, because the variable belongs to the process and would affect
    // tests run later. It has to be changed before the window is built, so that the settings are
    // written under the temporary folder.
    const QByteArray antes = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
    int alto = 0;
    {
        TfrmViajes w(sesion);
        ASSERT_TRUE(w.Modifica(ano, codigo));
        w.Paginas()->setCurrentWidget(w.PaginaValenciaport());
        w.resize(1000, 700);
        w.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
        // The splitter shares out the height it really has, so the sizes asked for are not
        // necessarily those obtained; the value to compare is read back from it.
        w.vpSeparador->setSizes({90, 1000});
        alto = w.vpSeparador->sizes().first();
        // setSizes() does not emit this signal, as dragging the handle does, so it is emitted by
        // hand to have the window notice the new height.
        emit w.vpSeparador->splitterMoved(alto, 1);
        w.Descarta();
        w.done(QDialog::Rejected);
    }
    {
        // Read after the first window has been closed and destroyed, so the height is checked in
        // the stored file and not in memory.
        QFile h(config.path() + QStringLiteral("/velmora/registry.json"));
        ASSERT_TRUE(h.open(QIODevice::ReadOnly));
        EXPECT_TRUE(h.readAll().contains("pnlVpRecibidoHeight"));
    }
    TfrmViajes v(sesion);
    ASSERT_TRUE(v.Modifica(ano, codigo));
    v.Paginas()->setCurrentWidget(v.PaginaValenciaport());
    // The same size as the first window: with another height the splitter could share the space
    // differently and the comparison would mean nothing.
    v.resize(1000, 700);
    v.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&v));
    EXPECT_EQ(v.vpSeparador->sizes().first(), alto);
    v.cancelar->click();
    // An empty value is treated as not set, so the variable is removed instead of being left
    // defined but empty.
    if (antes.isEmpty()) qunsetenv("XDG_CONFIG_HOME");
    else qputenv("XDG_CONFIG_HOME", antes);
}
