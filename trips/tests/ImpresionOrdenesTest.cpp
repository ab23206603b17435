// Transport orders over a real database and the shipped template: one order per carrier of a
// trip with several carriers, the filing QR code, PDF names, e-mail to a local SMTP server with
// the order's subject, and the printed / e-mailed marks set only after the output succeeded.
#include "trips/tests/PruebaViajes.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include "base/Excepciones.h"
#include "output/MailError.h"
#include "output/ReportExpression.h"
#include "output/ReportOutput.h"
#include "output/tests/MailTestServers.h"
#include "output/tests/ReportTestData.h"
#include "trips/ImpresionOrdenes.h"

namespace {

// The preview and printer of the windows library, recording what they were given.
class SalidaRegistrada : public IReportOutput {
public:
    // Both overrides add the document's page count to one counter, so a one-page preview followed
    // by a one-page print leaves 2. The printer and the other arguments are ignored.
    void Preview(const report::ReportDocument& d, TVelMultiprint&) override { paginas += int(d.pages.size()); }
    void PrintDocument(const report::ReportDocument& d, int, const QString&) override { paginas += int(d.pages.size()); }
    // Never reset. A test that needs a count from zero takes a new object.
    int paginas = 0;
};

// Trip 2024/15 splits between carriers 3 and 8 and trip 2024/16 has carrier 3 alone, so tests can
// compare two orders with one. Printing model 1 is the template the tests ask for, and PDFs go
// into `carpeta`.
class ImpresionOrdenes : public PruebaViajes {
protected:
    // The base fixture is set up before anything is inserted, because `exec`, `ajusta` and
    // `sesion` come from it.
    void SetUp() override
    {
        PruebaViajes::SetUp();
        // The abbreviation becomes part of the PDF names the tests look for, as in "Transporte TPE
        // 2024-15.pdf".
        ajusta([](TAjustesEmpresa& e) { e.EmpresaAbreviatura = QStringLiteral("TPE"); });
        // Carrier 3 has a main contact with an e-mail address. Carrier 8 has none, so its orders
        // can only reach the address of driver 4. The recipient and e-mail tests depend on this
        // difference.
        exec("INSERT INTO TRANSPORTISTAS (EMPRESA, CODIGO, NOMBRE, CONTACTOPRINCIPAL) VALUES (1, 3, 'Autos Turia', 1)");
        exec("INSERT INTO TRANSPORTISTASCONTACTOS (EMPRESA, TRANSPORTISTA, CODIGO, NOMBRE, EMAIL) VALUES (1, 3, 1, 'Trafico', 'trafico@turia.test')");
        exec("INSERT INTO TRANSPORTISTAS (EMPRESA, CODIGO, NOMBRE) VALUES (1, 8, 'Cargas Albufera')");
        exec("INSERT INTO CONDUCTORES (EMPRESA, CODIGO, NOMBRE, EMAIL, CODTRANSPORTISTA) VALUES (1, 4, 'Luis', 'luis@albufera.test', 8)");
        // 2024/15: lines with carriers 3 and 8; 2024/16: carrier 3 alone.
        exec("INSERT INTO VIAJES (EMPRESA, ANO, CODIGO, CODTRANSPORTISTA, TRANSPORTISTASVARIOS, POBCARGA, POBDESCARGA) "
             "VALUES (1, 2024, 15, 3, 1, 'Valencia', 'Zaragoza')");
        // The two lines differ in carrier, price and company name, so the text of a page shows
        // which line it was built from.
        exec("INSERT INTO VIAJESLINEAS (EMPRESA, ANO, CODVIAJE, NUMEROLINEA, ORDEN, TRANSPORTISTA, CONDUCTOR, TOTALTRANSPORTISTA, "
             "NOMBREEMPCARGADESCARGA) VALUES (1, 2024, 15, 1, 1, 3, NULL, 310, 'Naves Turia')");
        exec("INSERT INTO VIAJESLINEAS (EMPRESA, ANO, CODVIAJE, NUMEROLINEA, ORDEN, TRANSPORTISTA, CONDUCTOR, TOTALTRANSPORTISTA, "
             "NOMBREEMPCARGADESCARGA) VALUES (1, 2024, 15, 2, 2, 8, 4, 275, 'Muelle Albufera')");
        exec("INSERT INTO VIAJES (EMPRESA, ANO, CODIGO, CODTRANSPORTISTA) VALUES (1, 2024, 16, 3)");
        exec("INSERT INTO VIAJESLINEAS (EMPRESA, ANO, CODVIAJE, NUMEROLINEA, ORDEN, TOTALTRANSPORTISTA) VALUES (1, 2024, 16, 1, 1, 120)");
        // The tests pass this row's code as `{1}`. One copy and not disabled is the starting
        // state, which some tests change with an UPDATE.
        exec(QStringLiteral("INSERT INTO INFORMESIMPRESION (EMPRESA, CODIGO, NOMBRE, RUTA, TIPO, COPIAS, DESACTIVADO) "
                            "VALUES (1, 1, 'Orden', :R, 12, 1, 0)"),
             {{"R", QStringLiteral(VELMORA_SOURCE_DIR "/templates/orden-transporte.vlr")}});
        ASSERT_TRUE(carpeta.isValid());
    }
    // The installed output is a local object of the test body and is already destroyed when this
    // runs, so the pointer must be dropped before another test can print through it.
    void TearDown() override { InstalaReportOutput(nullptr); }

    // COALESCE makes a trip that was never printed read as 0, since its mark may still be null.
    int impresiones(int codigo) { return scalar(QStringLiteral("SELECT COALESCE(ALBARANIMPRIMIDO, 0) FROM VIAJES WHERE ANO = 2024 AND CODIGO = %1").arg(codigo)).toInt(); }
    // The e-mail mark is a date, and null means that the trip was never mailed.
    bool enviado(int codigo) { return !scalar(QStringLiteral("SELECT FECHAENVIOEMAIL FROM VIAJES WHERE ANO = 2024 AND CODIGO = %1").arg(codigo)).isNull(); }

    QTemporaryDir carpeta;
};

TEST_F(ImpresionOrdenes, UnViajeConDosTransportistasDaUnaOrdenPorTransportistaEnElPdf)
{
    // Page counts and page texts are read back with the poppler tools, so without them the test is
    // skipped and not failed.
    if (!reporttest::popplerAvailable()) GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
    TViajesImpresion impresion(sesion);
    impresion.Impresora().ExportFilepath = carpeta.path();
    impresion.AnadirViaje(TIdViaje{2024, 15});
    impresion.Imprimir({1}, outPDF);

    const QString pdf = carpeta.filePath(QStringLiteral("Transporte TPE 2024-15.pdf"));
    ASSERT_TRUE(QFileInfo::exists(pdf));
    EXPECT_EQ(reporttest::pdfPages(pdf), 2);
    // pdftotext ends each page with a form feed. Splitting there gives one text per page, and
    // skipping empty parts drops the piece after the last one.
    const QStringList paginas = reporttest::pdfText(pdf).split(QChar(u'\f'), Qt::SkipEmptyParts);
    ASSERT_EQ(paginas.size(), 2);
    // Each order shows its carrier's lines and price only.
    EXPECT_TRUE(paginas[1].contains(QStringLiteral("Cargas Albufera")) || paginas[0].contains(QStringLiteral("Cargas Albufera")));
    // The order of the pages is not assumed. The carrier found on a page decides which company
    // name and price it must show, and which it must not.
    for (const QString& p : paginas) {
        const bool turia = p.contains(QStringLiteral("Autos Turia"));
        // Exactly one carrier name may appear, so a page with both names fails as surely as a page
        // with neither.
        EXPECT_NE(turia, p.contains(QStringLiteral("Cargas Albufera")));
        EXPECT_EQ(p.contains(QStringLiteral("Naves Turia")), turia);
        EXPECT_EQ(p.contains(QStringLiteral("Muelle Albufera")), !turia);
        EXPECT_TRUE(p.contains(turia ? QStringLiteral("310,00") : QStringLiteral("275,00"))) << p.toStdString();
    }
    // The filing code read back from returned paperwork, on every page.
    int qr = 0;
    // The code is drawn as modules and is not part of the PDF's text, so it is looked for among
    // the document's drawing items. Company 1, year 2024 and trip 15 give "001-2024-00015".
    for (const auto& pagina : impresion.Impresora().Document().pages)
        for (const auto& it : pagina.items)
            if (it.kind == report::DrawItem::Modules && it.text == QStringLiteral("QMV-TTEv01-001-2024-00015")) ++qr;
    EXPECT_EQ(qr, 2);
    // A PDF is neither a printout nor a message.
    EXPECT_EQ(impresiones(15), 0);
    EXPECT_FALSE(enviado(15));
}

// The order prints the plates the trip list shows (the vehicle's when none was typed) and each
// stop on its side: an unloading stop under "Descarga", never under "Carga".
TEST_F(ImpresionOrdenes, LaOrdenLlevaLasMatriculasYCadaParadaEnSuLado)
{
    if (!reporttest::popplerAvailable()) GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
    exec("INSERT INTO VEHICULOS (EMPRESA, CODIGO, MATRICULA, CODTRANSPORTISTA) VALUES (1, 71, '7463CZR', 3)");
    exec("INSERT INTO VEHICULOS (EMPRESA, CODIGO, MATRICULA, CODTRANSPORTISTA) VALUES (1, 72, 'R3091KKL', 3)");
    // The trip refers to its vehicle and trailer by the codes 71 and 72 and has no plates typed,
    // so the printed plates have to come from VEHICULOS.
    exec("INSERT INTO VIAJES (EMPRESA, ANO, CODIGO, CODTRANSPORTISTA, VEHICULOADMISIONCODIGO, REMOLQUE) VALUES (1, 2024, 17, 3, 71, 72)");
    exec("INSERT INTO VIAJESLINEAS (EMPRESA, ANO, CODVIAJE, NUMEROLINEA, ORDEN, TIPOCARGA, NOMBREEMPCARGADESCARGA, LOCALIDADEMPCARGADESCARGA, "
         "TOTALTRANSPORTISTA) VALUES (1, 2024, 17, 1, 1, 'CARGA', 'Naves Turia', 'Paterna', 200)");
    exec("INSERT INTO VIAJESLINEAS (EMPRESA, ANO, CODVIAJE, NUMEROLINEA, ORDEN, TIPOCARGA, NOMBREEMPCARGADESCARGA, LOCALIDADEMPCARGADESCARGA, "
         "TOTALTRANSPORTISTA) VALUES (1, 2024, 17, 2, 2, 'DESCARGA', 'Plataforma Norte', 'Getafe', 0)");
    exec("UPDATE EMPRESAS SET VIAJELINEACARGADESCARGA = 0 WHERE CODIGO = 1");
    TViajesImpresion impresion(sesion);
    impresion.Impresora().ExportFilepath = carpeta.path();
    impresion.AnadirViaje(TIdViaje{2024, 17});
    impresion.Imprimir({1}, outPDF);
    const QString pdf = carpeta.filePath(QStringLiteral("Transporte TPE 2024-17.pdf"));
    ASSERT_TRUE(QFileInfo::exists(pdf));
    const QString texto = reporttest::pdfText(pdf);
    EXPECT_TRUE(texto.contains(QStringLiteral("Matrícula: 7463CZR"))) << texto.toStdString();
    EXPECT_TRUE(texto.contains(QStringLiteral("Remolque: R3091KKL"))) << texto.toStdString();
    // pdftotext -layout keeps the columns: each stop starts under its column's title.
    const QStringList lineas = texto.split(u'\n');
    // Character positions within a text line. They start at -1, so a title or stop that is not
    // found fails the checks below.
    qsizetype columnaDescarga = -1, norte = -1, turia = -1;
    for (const QString& l : lineas) {
        // "Nº" has to be on the same line, which tells the row of column titles from other uses of
        // the word "Descarga".
        if (l.contains(QStringLiteral("Nº")) && l.contains(QStringLiteral("Descarga"))) columnaDescarga = l.indexOf(QStringLiteral("Descarga"));
        if (l.contains(QStringLiteral("Plataforma Norte"))) norte = l.indexOf(QStringLiteral("Plataforma Norte"));
        if (l.contains(QStringLiteral("Naves Turia"))) turia = l.indexOf(QStringLiteral("Naves Turia"));
    }
    ASSERT_GT(columnaDescarga, 0) << texto.toStdString();
    // Two characters of slack allow for rounding in the text layout. With the title at position
    // 60, the unloading stop must start at 58 or later and the loading stop before 58.
    EXPECT_GE(norte, columnaDescarga - 2) << "la parada de descarga no está bajo «Descarga»\n" << texto.toStdString();
    EXPECT_GE(turia, 0);
    EXPECT_LT(turia, columnaDescarga - 2) << texto.toStdString();
    EXPECT_EQ(texto.count(QStringLiteral("Plataforma Norte")), 1) << texto.toStdString();
}

TEST_F(ImpresionOrdenes, VariosViajesEnUnPdfYCopiasDelModelo)
{
    if (!reporttest::popplerAvailable()) GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
    exec("UPDATE INFORMESIMPRESION SET COPIAS = 2");
    TViajesImpresion impresion(sesion);
    impresion.Impresora().ExportFilepath = carpeta.path();
    impresion.AnadirViaje(TIdViaje{2024, 16});
    impresion.AnadirViaje(TIdViaje{2024, 15});
    impresion.Imprimir({1}, outPDF);
    const QString pdf = carpeta.filePath(QStringLiteral("Transportes TPE.pdf"));
    ASSERT_TRUE(QFileInfo::exists(pdf));
    EXPECT_EQ(reporttest::pdfPages(pdf), 6);   // two copies of one order and of two

    // No copies asked: nothing is output.
    exec("UPDATE INFORMESIMPRESION SET COPIAS = 0");
    // The first PDF is removed so that the absence of the file proves the second run wrote
    // nothing.
    QFile::remove(pdf);
    impresion.Imprimir({1}, outPDF);
    EXPECT_FALSE(QFileInfo::exists(pdf));
}

TEST_F(ImpresionOrdenes, SinModelosSeAvisaYUnModeloDesactivadoNoImprime)
{
    TViajesImpresion impresion(sesion);
    impresion.AnadirViaje(TIdViaje{2024, 16});
    // The message itself is compared, so the exception is caught by hand. ADD_FAILURE covers the
    // case where nothing is thrown.
    try {
        impresion.Imprimir({}, outPDF);
        ADD_FAILURE();
    } catch (const EVelmora& e) {
        EXPECT_EQ(e.message(), QStringLiteral("No existe ningun formato definido. Configúrelo en los parámetros de la empresa."));
    }
    // Unlike an empty model list, a disabled model raises no error. It just gives no pages and
    // leaves the printed count alone.
    exec("UPDATE INFORMESIMPRESION SET DESACTIVADO = 1");
    SalidaRegistrada salida;
    InstalaReportOutput(&salida);
    impresion.Imprimir({1}, outPrinterPreview);
    EXPECT_EQ(salida.paginas, 0);
    EXPECT_EQ(impresiones(16), 0);
}

TEST_F(ImpresionOrdenes, LaVistaPreviaCuentaImpresionesSoloCuandoSeMostro)
{
    TViajesImpresion impresion(sesion);
    impresion.AnadirViaje(TIdViaje{2024, 16});
    // No preview available: the output fails and the trip is not marked.
    EXPECT_THROW(impresion.Imprimir({1}, outPrinterPreview), report::ReportError);
    EXPECT_EQ(impresiones(16), 0);

    SalidaRegistrada salida;
    InstalaReportOutput(&salida);
    impresion.Imprimir({1}, outPrinterPreview);
    impresion.Imprimir({1}, outDirectPrinter);
    // One page from the preview and one from the printer. Each successful output also adds one to
    // the trip's printed count.
    EXPECT_EQ(salida.paginas, 2);
    EXPECT_EQ(impresiones(16), 2);
    EXPECT_FALSE(enviado(16));
}

TEST_F(ImpresionOrdenes, DestinatarioSegunLaEmpresa)
{
    TViajesImpresion impresion(sesion);
    // Setting 0 takes the carrier's contact, else the driver. With carrier 3 set as the company's
    // own, its orders go to the driver. Setting 2 takes the contact alone, so carrier 8 gets an
    // empty address, and setting 3 takes the driver.
    struct Caso {
        int ajuste, propio;
        const char* transportista3;   // carrier 3 with driver 4
        const char* transportista8;   // carrier 8 without contact, driver 4
    } casos[] = {
        {0, 0, "trafico@turia.test", "luis@albufera.test"},
        {0, 3, "luis@albufera.test", "luis@albufera.test"},
        {2, 0, "trafico@turia.test", ""},
        {3, 0, "luis@albufera.test", "luis@albufera.test"},
    };
    for (const Caso& k : casos) {
        ajusta([&k](TAjustesEmpresa& e) {
            e.EmpresaEnvioOrdenesDestinatario = k.ajuste;
            e.EmpresaTransportistaPropietario = k.propio;
        });
        EXPECT_EQ(impresion.CorreoDestinatarioOrden(3, 4), QString::fromLatin1(k.transportista3)) << k.ajuste << '/' << k.propio;
        EXPECT_EQ(impresion.CorreoDestinatarioOrden(8, 4), QString::fromLatin1(k.transportista8)) << k.ajuste << '/' << k.propio;
    }
    // Without a carrier there is no recipient, although the driver has an address and the last
    // case's setting 3 prefers it.
    EXPECT_TRUE(impresion.CorreoDestinatarioOrden(QVariant(), 4).isEmpty());
}

TEST_F(ImpresionOrdenes, CadaTransportistaRecibeSuOrdenPorCorreo)
{
    mailtest::SmtpSink sink;
    // `falta` tells a missing prerequisite of the local server, which skips the test, from a
    // failed start, which fails it.
    bool falta = false;
    const QString porque = sink.start({}, &falta);
    if (falta) GTEST_SKIP() << porque.toStdString();
    ASSERT_TRUE(porque.isEmpty()) << porque.toStdString();
    ajusta([&sink](TAjustesEmpresa& e) {
        e.EmailConfigTraficoAutomatico.EmailSMTPServidor = QStringLiteral("127.0.0.1");
        e.EmailConfigTraficoAutomatico.EmailSMTPPuerto = sink.port();
        e.EmailConfigTraficoAutomatico.EmailFrom = QStringLiteral("trafico@tpe.test");
        e.EmailConfigTraficoAutomatico.EmailFirma = QStringLiteral("Departamento de tráfico");
    });
    TViajesImpresion impresion(sesion);
    impresion.AnadirViaje(TIdViaje{2024, 15});
    impresion.AnadirViaje(TIdViaje{2024, 16});
    impresion.Imprimir({1}, outEmail);

    const QList<mailtest::ReceivedMail> correos = sink.received();
    ASSERT_EQ(correos.size(), 3);
    QStringList destinos, asuntos;
    for (const auto& m : correos) {
        // Recipients are read from the SMTP envelope, which shows where a message was really
        // delivered.
        destinos << m.envelope.value(QStringLiteral("rcpt_tos")).toVariant().toStringList().join(u',');
        asuntos << QString::fromUtf8(mailtest::headerValue(m.bytes, "Subject"));
        // The prefix "2024-1" fits both trip 15 and trip 16. The full name is checked further down
        // for the last message.
        EXPECT_TRUE(m.bytes.contains("filename=\"Transporte TPE 2024-1")) << m.bytes.left(2000).toStdString();
    }
    EXPECT_EQ(destinos, (QStringList{QStringLiteral("trafico@turia.test"), QStringLiteral("luis@albufera.test"),
                                     QStringLiteral("trafico@turia.test")}));
    EXPECT_EQ(asuntos, (QStringList{QStringLiteral("Orden transporte 2024-15"), QStringLiteral("Orden transporte 2024-15"),
                                    QStringLiteral("Orden transporte 2024-16")}));
    EXPECT_TRUE(correos[2].bytes.contains("filename=\"Transporte TPE 2024-16.pdf\""));
    EXPECT_TRUE(impresion.EmailEnviado);
    EXPECT_TRUE(enviado(15));
    EXPECT_TRUE(enviado(16));
    EXPECT_EQ(impresiones(15), 0);
}

TEST_F(ImpresionOrdenes, UnCorreoFallidoNoMarcaElViaje)
{
    ajusta([](TAjustesEmpresa& e) {
        e.EmailConfigTraficoAutomatico.EmailSMTPServidor = QStringLiteral("127.0.0.1");
        // A free port has nobody listening, so the connection fails and the exception must leave
        // both the flag and the trip unmarked.
        e.EmailConfigTraficoAutomatico.EmailSMTPPuerto = mailtest::freePort();
        e.EmailConfigTraficoAutomatico.EmailFrom = QStringLiteral("trafico@tpe.test");
    });
    TViajesImpresion impresion(sesion);
    impresion.AnadirViaje(TIdViaje{2024, 16});
    EXPECT_THROW(impresion.Imprimir({1}, outEmail), mail::MailError);
    EXPECT_FALSE(impresion.EmailEnviado);
    EXPECT_FALSE(enviado(16));
}

} // namespace
