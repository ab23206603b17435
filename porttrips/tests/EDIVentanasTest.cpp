// The customer EDI windows: a file processed from its viewer, marking a file processed, and
// the sent status messages with those not yet sent.
#include <gtest/gtest.h>

#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>

#include "core/ContextoSesion.h"
#include "core/Empresa.h"
#include "core/tests/ScriptedDialogs.h"
#include "porttrips/EDI.h"
#include "porttrips/ui/EDIVentanas.h"
#include "trips/ui/VentanaViaje.h"
#include "testsupport/TestDatabase.h"
#include "widgets/GridView.h"
#include "widgets/WindowRegistry.h"
#include "base/Reloj.h"

namespace {

// Uses a nearly empty database instead of the demo company: one company, one customer, one carrier
// and three downloaded files. Trip counts in these tests are therefore absolute, without a
// starting count to subtract.
class EDIVentanasTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(carpeta.isValid());
        exec("INSERT INTO EMPRESAS (CODIGO, RAZONSOCIAL) VALUES (1, 'Principal')");
        exec("INSERT INTO CLIENTES (EMPRESA, CODIGO, NOMBRE) VALUES (1, 1, 'Cliente')");
        exec("INSERT INTO TRANSPORTISTAS (EMPRESA, CODIGO, NOMBRE) VALUES (1, 1, 'Transportista')");
        ajustes.EmpresaCodigo = 1;
        ajustes.EmpresaClientesEmpresa = 1;
        ajustes.RutaDocumentosEDI = carpeta.path();
        ajustes.EmpresaViajeEstadoDefecto = -1;
        // The windows create their own module, so the customer and the carrier reach it through
        // the settings of the session.
        ajustes.EmpresaEDICliente = 1;
        ajustes.EmpresaEDITransportista = 1;
        sesion.EstableceEmpresa(ajustes);
        // Files 1 and 2 are in state 0 and file 3 in state 2; the main window lists just the first
        // two.
        exec("INSERT INTO EDIDESCARGAS (EMPRESA, ANO, CODIGO, FECHADESCARGA, ESTADO) VALUES (1, 2024, 1, '2024-05-10', 0)");
        exec("INSERT INTO EDIDESCARGAS (EMPRESA, ANO, CODIGO, FECHADESCARGA, ESTADO) VALUES (1, 2024, 2, '2024-05-10', 0)");
        exec("INSERT INTO EDIDESCARGAS (EMPRESA, ANO, CODIGO, FECHADESCARGA, ESTADO) VALUES (1, 2024, 3, '2024-05-10', 2)");
    }
    void exec(const char* sql) { testsupport::exec(database.connection(), QString::fromUtf8(sql)); }
    void exec(const QString& sql, const QVariantMap& p) { testsupport::exec(database.connection(), sql, p); }
    QVariant scalar(const char* sql) { return testsupport::scalar(database.connection(), QString::fromUtf8(sql)); }
    // Takes bytes, so the caller decides the encoding. As an ASSERT leaves only this function, a
    // failed open does not stop the calling test.
    void escribe(const QString& ruta, const QByteArray& datos)
    {
        QDir().mkpath(QFileInfo(ruta).path());
        QFile f(ruta);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(datos);
    }

    QTemporaryDir carpeta;
    testsupport::TestDatabase database;
    // Must come after database in the declarations, as it is built from its connection.
    TContextoSesion sesion{database.connection(), database.connection()};
    ScriptedDialogs dialogs;
    TAjustesEmpresa ajustes;
};

} // namespace

// Follows one file through the window: select it, open the viewer, process it there and see it
// leave the list.
TEST_F(EDIVentanasTest, FileProcessedFromItsViewerLeavesTheList)
{
    portmessages::TfrmEDIClientePrincipal w(sesion);
    EXPECT_EQ(w.windowTitle(), QStringLiteral("EDI"));
    EXPECT_EQ(w.Modulo().EDIGrid().rowCount(), 2);
    // One message with one order, so UNT says 8: UNH, BGM, RFF, CNI, MOA, two NAD and UNT itself.
    escribe(w.Modulo().RutaFichero(2024, 1),
            "UNB+UNOC:3+CLIENTE01:ZZ+VELMORA:ZZ+240510:0830+ICR1'\nUNH+1+IFCSUM:D:96A:UN'\nBGM+630+D1+9'\nRFF+AAJ:PED-1'\n"
            "CNI+1+L1'\nMOA+104:80'\nNAD+SF+S::92++O+C+Valencia++46001+ES'\nNAD+CN+N::92++D+C+Teruel++44001+ES'\nUNT+8+1'\n"
            "UNZ+1+ICR1'\n");
    bool procesarAntes = false, procesarDespues = true;
    QString total;
    // VerFichero() passes its dialog to this hook, which plays the user's part and returns the
    // dialog result. The cast relies on the dialog being the viewer. Values are copied out to be
    // checked once VerFichero() returns.
    w.muestra = [&](QDialog& d) {
        auto& visor = static_cast<portmessages::TfrmEDIVerFichero&>(d);
        total = visor.totalMensajes->text();
        procesarAntes = visor.btnProcesar->isEnabled();
        visor.btnProcesar->click();
        // Read right after the click: processing has finished by then, and the button is disabled
        // so the same file can't be processed again from the viewer.
        procesarDespues = visor.btnProcesar->isEnabled();
        visor.aceptar->click();
        return int(QDialog::Accepted);
    };
    w.Modulo().EDIGrid().first();
    w.VerFichero();
    EXPECT_EQ(total, QStringLiteral("1"));
    EXPECT_TRUE(procesarAntes);
    EXPECT_FALSE(procesarDespues) << dialogs.texts().join(" | ").toStdString();
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM VIAJES WHERE ORDERCLIENTE = 'PED-1'").toInt(), 1);
    // File 1 is now in state 2 and has left the list; file 2 remains.
    EXPECT_EQ(w.Modulo().EDIGrid().rowCount(), 1);

    // The other file has no file: the viewer says so and "Procesar" follows the row's state.
    w.Modulo().EDIGrid().first();
    // Replaces the earlier hook, which would have clicked the button.
    w.muestra = [&](QDialog& d) {
        procesarAntes = static_cast<portmessages::TfrmEDIVerFichero&>(d).btnProcesar->isEnabled();
        return int(QDialog::Rejected);
    };
    w.VerFichero();
    EXPECT_TRUE(dialogs.texts().join(" | ").contains(QStringLiteral("No se encontro el fichero ")));
    EXPECT_TRUE(procesarAntes);

    // Marking takes the row off the list without making a trip: the count stays at 1, the trip of
    // PED-1.
    w.MarcarProcesado();
    EXPECT_EQ(w.Modulo().EDIGrid().rowCount(), 0);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM VIAJES").toInt(), 1);
}

// Whether a message was sent is decided by the presence of its file in the folder enviados of the
// company, not by a column of the row.
TEST_F(EDIVentanasTest, SentMessagesNotYetSentAreTold)
{
    const QString hoy = reloj::hoy().toString(Qt::ISODate);
    exec(QStringLiteral("INSERT INTO EDIENVIOS (EMPRESA, ANO, CODIGO, FECHAENVIO, NOMBREFICHERO) VALUES (1, 2024, 1, :F, 'a.edi')"),
         {{QStringLiteral("F"), reloj::hoy()}});
    exec(QStringLiteral("INSERT INTO EDIENVIOS (EMPRESA, ANO, CODIGO, FECHAENVIO, NOMBREFICHERO) VALUES (1, 2024, 2, :F, 'b.edi')"),
         {{QStringLiteral("F"), reloj::hoy()}});
    // Only a.edi is put there, and its content doesn't matter. The row of b.edi therefore counts
    // as not yet sent.
    escribe(carpeta.path() + QStringLiteral("/enviados/1/a.edi"), "x");
    portmessages::TfrmEDISalidasPrincipal w(sesion);
    db::RecordSet& r = w.Modulo().EdiEnviosGrid();
    ASSERT_EQ(r.rowCount(), 2) << hoy.toStdString();
    EXPECT_TRUE(w.Enviado(0));
    EXPECT_FALSE(w.Enviado(1));
    // Changing the date reloads the grid by itself: both rows are of today, so a range ending
    // yesterday leaves none.
    w.hasta->setDate(reloj::hoy().addDays(-1));
    EXPECT_EQ(w.Modulo().EdiEnviosGrid().rowCount(), 0);
}

// The first call is refused while a trip window is registered; the second, once that window is
// gone, writes both the row and the file.
TEST_F(EDIVentanasTest, StatusOfATripIsWrittenUnlessATripWindowIsOpen)
{
    exec("INSERT INTO VIAJES (EMPRESA, ANO, CODIGO, EDIBUZONORIGEN, EDIBUZONDESTINO, EDICODIGOENVIADOR, EDICODIGORECEPTOR, "
         "ORDERCLIENTE, EDIDOCUMENTNUMBER) VALUES (1, 2024, 7, 'ORIGEN', 'DESTINO', 'ENV', 'REC', 'SID-7', 'DOC-7')");

    {
        // A plain widget is enough, because the check goes by the registered name. The block
        // destroys it before the second call.
        QWidget abierta;
        widgets::registerWindow(QStringLiteral("frmViajes"), &abierta);
        portmessages::EnviaEstadoViaje(sesion, nullptr, 2024, 7, 6);
        EXPECT_TRUE(dialogs.texts().join(u'\n').contains(QStringLiteral("No se puede enviar información si hay un viaje editandose")));
        EXPECT_EQ(scalar("SELECT COUNT(*) FROM EDIENVIOS").toInt(), 0);
    }

    portmessages::EnviaEstadoViaje(sesion, nullptr, 2024, 7, 321);
    EXPECT_EQ(scalar("SELECT VIAJEANO || '/' || VIAJECODIGO FROM EDIENVIOS").toString(), QStringLiteral("2024/7"));
    // The outgoing file is written under salida, in the company's folder. Its name isn't fixed, so
    // the test takes the only one present.
    const QStringList ficheros = QDir(carpeta.filePath(QStringLiteral("salida/1"))).entryList(QDir::Files);
    ASSERT_EQ(ficheros.size(), 1);
    QFile f(carpeta.filePath(QStringLiteral("salida/1/")) + ficheros.first());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The reference in the message is the trip's ORDERCLIENTE, which lets the customer match the
    // status with the order.
    EXPECT_TRUE(f.readAll().contains("RFF+AAJ:SID-7'"));
}

// Unlike the widget test above, this one opens the real trip window and puts a trip in edition,
// checking that the client window's module is connected to it.
TEST_F(EDIVentanasTest, NoFileIsProcessedWhileTheTripWindowEditsATrip)
{
    // The trip to be edited. It is already counted, so 1 means that the file made nothing and 2
    // that it made its trip.
    exec("INSERT INTO VIAJES (EMPRESA, ANO, CODIGO, MODO) VALUES (1, 2024, 7, 1)");
    portmessages::TfrmEDIClientePrincipal w(sesion);
    escribe(w.Modulo().RutaFichero(2024, 1),
            "UNB+UNOC:3+CLIENTE01:ZZ+VELMORA:ZZ+240510:0830+ICR1'\nUNH+1+IFCSUM:D:96A:UN'\nBGM+630+D1+9'\nRFF+AAJ:PED-1'\n"
            "CNI+1+L1'\nMOA+104:80'\nNAD+SF+S::92++O+C+Valencia++46001+ES'\nNAD+CN+N::92++D+C+Teruel++44001+ES'\nUNT+8+1'\n"
            "UNZ+1+ICR1'\n");
    w.Modulo().AbreEDI(2024, 1);
    {
        trips::TfrmViajes abierta(sesion);
        ASSERT_TRUE(abierta.Modifica(2024, 7));
        widgets::registerWindow(QStringLiteral("frmViajes"), &abierta);
        EXPECT_FALSE(w.Modulo().ProcesarFichero());
        EXPECT_EQ(dialogs.texts().last(), QStringLiteral("No se puede procesar fichero EDI si está insertando o modificando un viaje."));
        EXPECT_EQ(scalar("SELECT COUNT(*) FROM VIAJES").toInt(), 1);
        EXPECT_EQ(scalar("SELECT ESTADO FROM EDIDESCARGAS WHERE ANO = 2024 AND CODIGO = 1").toInt(), 0);
        // Drops the edition before the window is destroyed at the end of the block.
        abierta.Descarta();
    }
    // With the window closed the file makes its trip.
    EXPECT_TRUE(w.Modulo().ProcesarFichero()) << dialogs.texts().join(" | ").toStdString();
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM VIAJES").toInt(), 2);
}
