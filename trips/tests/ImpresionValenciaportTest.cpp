// Valencia port documents of a trip over a real database, the shipped templates and a unified
// document built from the messages the port really sent: the PDF read back, the documents the
// company prints added to the transport orders, and the refusals.
#include "trips/tests/PruebaViajes.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "base/Excepciones.h"
#include "core/IDialogs.h"
#include "output/ReportOutput.h"
#include "output/tests/ReportTestData.h"
#include "portmessages/ValenciaportDUT.h"
#include "portmessages/ValenciaportOE.h"
#include "trips/ImpresionOrdenes.h"
#include "trips/ui/EntradasViajes.h"

namespace {

// Gives an empty string when the file cannot be opened, which looks the same as an empty file.
// MENSAJES_O_SALTA relies on that to skip a test instead of failing it on a machine without the
// messages.
QString fixture(const char* name)
{
    QFile f(QStringLiteral(VELMORA_SHARED_DIR "/fixtures/valencia/") + QLatin1String(name));
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// Builds the path only and does not check that the file exists. The result goes into the RUTA
// column of the print models.
QString plantilla(const char* name) { return QStringLiteral(VELMORA_SOURCE_DIR "/templates/") + QLatin1String(name); }

// A unified document made of the real release order: its root renamed, a contracting party (the
// logistics operator's data), a document number, and the acceptance company and terminal of the
// real acceptance order.
QString dutDeMensajesReales(const QString& oe, const QString& oa)
{
    QString dut = oe;
    // The text is matched with its closing bracket, so a longer tag that merely begins with
    // ReleaseOrder is left alone. The opening and closing tags need a replacement each, or the XML
    // would not be well formed.
    dut.replace(QStringLiteral("<ReleaseOrder>"), QStringLiteral("<UnifiedInlandTransportDocument>"));
    dut.replace(QStringLiteral("</ReleaseOrder>"), QStringLiteral("</UnifiedInlandTransportDocument>"));
    const QString logistico = QStringLiteral("<Parties><Type>LOGISTICS_OPERATOR</Type>");
    const int desde = int(dut.indexOf(logistico));
    // The search starts at the operator's own block, so the end of an earlier party is not taken
    // by mistake. The 10 is the length of "</Parties>", which puts hasta just past the closing tag
    // and makes the copy a whole element.
    const int hasta = int(dut.indexOf(QStringLiteral("</Parties>"), desde)) + 10;
    QString contratante = dut.mid(desde, hasta - desde);
    contratante.replace(QStringLiteral("LOGISTICS_OPERATOR"), QStringLiteral("CONTRACTING_PARTY"));
    // The copy goes in front of the operator it was made from. This moves the text behind it, so
    // desde and hasta no longer delimit that block, and the later positions are searched again in
    // the changed text.
    dut.insert(desde, contratante);
    // The 12 is the length of "<References>", so the number becomes the first child of that
    // element. It is the same number that trip 2026/40 holds in PCSDOCNUM.
    dut.insert(int(dut.indexOf(QStringLiteral("<References>"))) + 12, QStringLiteral("<PCSDocumentNumber>DUT26050400000077</PCSDocumentNumber>"));
    const int p = int(oa.indexOf(QStringLiteral("<Parties><Type>ACCEPTANCE_COMPANY</Type>")));
    const int q = int(oa.indexOf(QStringLiteral("</Parties>"), p)) + 10;
    // The acceptance company is cut out of oa with its tags and put in front of the closing tag,
    // as the last child of DocumentDetails.
    dut.insert(int(dut.indexOf(QStringLiteral("</DocumentDetails>"))), oa.mid(p, q - p));
    const int a = int(oa.indexOf(QStringLiteral("<AcceptanceDetails>")));
    // The 20 is the length of "</AcceptanceDetails>", so the closing tag is copied too and the
    // inserted block stays balanced.
    const int b = int(oa.indexOf(QStringLiteral("</AcceptanceDetails>"))) + 20;
    dut.insert(int(dut.indexOf(QStringLiteral("</Containers>"))), oa.mid(a, b - a));
    return dut;
}

// Declares oe, oa and dut in the scope of the caller, so it has to stand directly in the test body
// before their first use. GTEST_SKIP returns from the function it is in, which is why this is a
// macro: inside a helper it would leave the helper and the test would go on.
#define MENSAJES_O_SALTA()                                                                                       \
    const QString oe = fixture("ReleaseOrder.xml"), oa = fixture("AcceptanceOrder.xml");                          \
    if (oe.isEmpty() || oa.isEmpty())                                                                            \
        GTEST_SKIP() << "Faltan los mensajes reales de " VELMORA_SHARED_DIR "/fixtures/valencia";                \
    const QString dut = dutDeMensajesReales(oe, oa);

// Prepares three trips that share carrier 3, driver 4 and vehicle 5, plus one print model for the
// transport order and one for each port document. The tests then store port messages with recibido
// and print them, through pdfDe or through the printing classes themselves.
class ImpresionValenciaport : public PruebaViajes {
protected:
    void SetUp() override
    {
        PruebaViajes::SetUp();
        // The abbreviation becomes part of the file name of the printed order, "Transporte TPE
        // 2026-40.pdf", which a test below looks for.
        ajusta([](TAjustesEmpresa& e) { e.EmpresaAbreviatura = QStringLiteral("TPE"); });
        exec("INSERT INTO TRANSPORTISTAS (EMPRESA, CODIGO, NOMBRE) VALUES (1, 3, 'Autos Turia')");
        // The driver's name and tax id and the plate of the vehicle are searched later in the text
        // of the PDF, so changing them here means changing the expected texts.
        exec("INSERT INTO CONDUCTORES (EMPRESA, CODIGO, NOMBRE, APELLIDO1, NIF) VALUES (1, 4, 'Vicente', 'Soler', '22222222J')");
        exec("INSERT INTO VEHICULOS (EMPRESA, CODIGO, MATRICULA) VALUES (1, 5, '4321KLM')");
        // 2026/40 came with the unified document, 2026/41 with a release order, 2026/42 without.
        for (int codigo : {40, 41, 42})
            exec(QStringLiteral("INSERT INTO VIAJES (EMPRESA, ANO, CODIGO, CODTRANSPORTISTA, CODCONDUCTOR, VEHICULOADMISIONCODIGO, "
                                "PCSDOCNUM, CONTENEDORITEMNUMBER) VALUES (1, 2026, %1, 3, 4, 5, %2, 1)")
                     .arg(codigo)
                     .arg(codigo == 40 ? QStringLiteral("'DUT26050400000077'")
                                       : codigo == 41 ? QStringLiteral("'WHMA26050400062585'") : QStringLiteral("NULL")));
        // Type 12 is the transport order. Its code 1 is the one passed to Imprimir when the orders
        // are printed.
        exec(QStringLiteral("INSERT INTO INFORMESIMPRESION (EMPRESA, CODIGO, NOMBRE, RUTA, TIPO, COPIAS, DESACTIVADO) "
                            "VALUES (1, 1, 'Orden', :R, 12, 1, 0)"),
             {{"R", plantilla("orden-transporte.vlr")}});
        // The position in this list decides code and type: instructions 10 and 30, delivery order
        // 11 and 31, admission order 12 and 32. Another order here would print each document with
        // the template of another.
        const char* modelos[] = {"valenciaport-instrucciones.vlr", "valenciaport-orden-entrega.vlr", "valenciaport-orden-admision.vlr"};
        for (int i = 0; i < 3; ++i)
            exec(QStringLiteral("INSERT INTO INFORMESIMPRESION (EMPRESA, CODIGO, NOMBRE, RUTA, TIPO, COPIAS, DESACTIVADO) "
                                "VALUES (1, %1, 'Valenciaport', :R, %2, 1, 0)")
                     .arg(10 + i)
                     .arg(30 + i),
                 {{"R", plantilla(modelos[i])}});
        // A fatal failure in SetUp keeps the test body from running, so no test writes to a folder
        // that could not be made.
        ASSERT_TRUE(carpeta.isValid());
    }
    // Stores one received message. With viaje 0 the three trip columns stay null, so the message
    // can be reached only by its document number; otherwise it is linked to that trip of 2026. The
    // container item is 1, the same as in the trips of SetUp.
    void recibido(int id, const char* tipo, const QString& pcs, const QString& xml, int viaje = 0)
    {
        exec(QStringLiteral("INSERT INTO VALENCIAPORTRECIBIDO (ID, TIPO, PCSDOCUMENTNUMBER, CONTAINER1ITEMNUMBER, XML, VIAJEEMPRESA, "
                            "VIAJEANO, VIAJECODIGO) VALUES (:ID, :T, :P, 1, :X, :E, :A, :C)"),
             {{"ID", id}, {"T", QString::fromLatin1(tipo)}, {"P", pcs}, {"X", xml}, {"E", viaje ? QVariant(1) : QVariant()},
              {"A", viaje ? QVariant(2026) : QVariant()}, {"C", viaje ? QVariant(viaje) : QVariant()}});
    }
    // One document of one trip written to a PDF, its text.
    QString pdfDe(int codigo, TVpDocumentoImpreso documento)
    {
        TViajesImpresion impresion(sesion);
        TVelMultiprint& p = impresion.Impresora();
        p.OutputPrinter = outPDF;
        p.ExportFilepath = carpeta.path();
        p.SetExportFilename(QStringLiteral("vp.pdf"));
        QString fichero;
        // This only queues the document in the multiprint; Print below writes the file. A refusal
        // returns an empty text before anything is read, so a vp.pdf left by an earlier call in
        // the same test is not mistaken for the new one.
        if (!impresion.ImprimirValenciaport(1, 2026, codigo, documento, outPDF, fichero)) return QString();
        p.Print();
        return reporttest::pdfText(carpeta.filePath(QStringLiteral("vp.pdf")));
    }

    // The folder and the PDFs in it are deleted with the fixture, and each test has a fixture of
    // its own.
    QTemporaryDir carpeta;
};

// Walks the property list of the message and compares each property with the field of the same
// name, so a new property is covered without changing the test.
TEST_F(ImpresionValenciaport, ElDatasetDUTTieneCadaPropiedadDelMensajePorSuNombre)
{
    MENSAJES_O_SALTA()
    auto m = TValenciaportDUT::CreateXML(dut);
    db::RecordSet rs;
    LlenaDatosMensajeValenciaport(rs, *m);
    ASSERT_EQ(rs.rowCount(), 1);
    // The equal count shows that the dataset has no field beyond the properties; the loop below
    // then checks them one by one.
    ASSERT_EQ(size_t(rs.fieldCount()), m->Propiedades().lista.size());
    for (const PropiedadMensaje& p : m->Propiedades().lista) {
        const QVariant v = rs.value(QString::fromLatin1(p.nombre).toUpper());   // names without regard to case
        // The value is read straight from the message and holds one of several types. Asking for a
        // type other than the declared one throws, so a property whose tipo does not match its
        // value fails the test as well.
        const ValorPropiedad esperado = p.leer(*m);
        switch (p.tipo) {
        case TipoPropiedad::Texto: EXPECT_EQ(v.toString(), std::get<QString>(esperado)) << p.nombre; break;
        case TipoPropiedad::Entero: EXPECT_EQ(v.toLongLong(), std::get<int>(esperado)) << p.nombre; break;
        case TipoPropiedad::Booleano: EXPECT_EQ(v.toBool(), std::get<bool>(esperado)) << p.nombre; break;
        case TipoPropiedad::Importe: EXPECT_EQ(v.value<Currency>(), std::get<Currency>(esperado)) << p.nombre; break;
        // A date missing from the message has to arrive as a null field. An invalid date is
        // therefore checked apart and not compared as a value.
        case TipoPropiedad::FechaHora: {
            const QDateTime& d = std::get<QDateTime>(esperado);
            if (d.isValid()) EXPECT_EQ(v.toDateTime(), d) << p.nombre;   // the same instant, shown in local time
            else EXPECT_TRUE(v.isNull()) << p.nombre;
            break;
        }
        }
    }
    // Values of both terminals of the real messages and of the container.
    EXPECT_EQ(rs.asString(QStringLiteral("Release_LocatorCode")), QStringLiteral("R4ZTKT"));
    EXPECT_EQ(rs.asString(QStringLiteral("Acceptance_LocatorCode")), QStringLiteral("R4ZT66"));
    EXPECT_EQ(rs.asInt(QStringLiteral("Container1_WeightTare")), 4400);
    // The start of validity is midnight UTC. On a machine at UTC+2 the field reads 02:00 local
    // time, and it still matches because both sides are compared as instants.
    EXPECT_EQ(rs.value(QStringLiteral("Release_ValidFromDateAndTime")).toDateTime().toUTC(),
              QDateTime(QDate(2026, 5, 4), QTime(0, 0), Qt::UTC));
}

TEST_F(ImpresionValenciaport, LasInstruccionesDeUnDUTMuestranSusDatosEnElPdf)
{
    // The PDF is read back with pdftotext, so without that program the test is skipped and not
    // failed.
    if (!reporttest::popplerAvailable()) GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
    MENSAJES_O_SALTA()
    recibido(1, "UnifiedInlandTransportDocument", QStringLiteral("DUT26050400000077"), QStringLiteral("<Antiguo/>"));
    // Both rows have the document number of trip 40 and neither is linked to a trip, so the
    // message is found by number. The first row holds an XML with a different root, and the texts
    // below can only come from the second one.
    recibido(2, "UnifiedInlandTransportDocument", QStringLiteral("DUT26050400000077"), dut);   // the newest
    const QString texto = pdfDe(40, vpdIT);
    // Most of these texts come from the port messages; the plate, the driver and the tax id come
    // from the trip. "4.400" is the container's tare of 4400 with the thousands separator.
    for (const char* esperado : {"INSTRUCCIONES DE TRANSPORTE", "Transporte 2026-00040", "DUT26050400000077", "VPRT6136855667",
                                 "107858-TE682306", "WECC26VALIV1275", "JASARO SL", "B16189946", "CNEU4574763", "LEG1", "EMPTY",
                                 "4.400", "DOCKS LOGISTICS SPAIN, S.A.", "WHMA26050400062585", "R4ZTKT", "CENTRO LOGISTICO SAN LUIS",
                                 "WHMA26050400062584", "R4ZT66", "ROBERT KUKLA ESPAÑA SL", "4321KLM", "Vicente Soler", "22222222J"})
        EXPECT_TRUE(texto.contains(QString::fromUtf8(esperado))) << esperado << "\n" << texto.toStdString();

    // The delivery and admission orders from the same document show their own terminal.
    const QString entrega = pdfDe(40, vpdOE);
    EXPECT_TRUE(entrega.contains(QStringLiteral("ORDEN DE ENTREGA"))) << entrega.toStdString();
    EXPECT_TRUE(entrega.contains(QStringLiteral("R4ZTKT")));
    // The document carries both terminals, so this shows that the delivery order leaves out the
    // locator of the acceptance.
    EXPECT_FALSE(entrega.contains(QStringLiteral("R4ZT66")));
    const QString admision = pdfDe(40, vpdOA);
    EXPECT_TRUE(admision.contains(QStringLiteral("ORDEN DE ADMISIÓN"))) << admision.toStdString();
    EXPECT_TRUE(admision.contains(QStringLiteral("R4ZT66")));
    EXPECT_TRUE(admision.contains(QStringLiteral("CENTRO LOGISTICO SAN LUIS")));
}

TEST_F(ImpresionValenciaport, LaAdmisionDeUnaOrdenDeEntregaEsLaOrdenQueNombra)
{
    if (!reporttest::popplerAvailable()) GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
    MENSAJES_O_SALTA()
    recibido(1, "ReleaseOrder", QStringLiteral("WHMA26050400062585"), oe, 41);
    // This order is stored without a trip. It can be found only through the acceptance number that
    // the release order carries, WHMA26050400062584.
    recibido(2, "AcceptanceOrder", QStringLiteral("WHMA26050400062584"), oa);
    const QString entrega = pdfDe(41, vpdOE);
    EXPECT_TRUE(entrega.contains(QStringLiteral("R4ZTKT"))) << entrega.toStdString();
    EXPECT_TRUE(entrega.contains(QStringLiteral("DOCKS LOGISTICS SPAIN")));
    const QString admision = pdfDe(41, vpdOA);
    EXPECT_TRUE(admision.contains(QStringLiteral("R4ZT66"))) << admision.toStdString();
    EXPECT_TRUE(admision.contains(QStringLiteral("CENTRO LOGISTICO SAN LUIS")));

    // A release order that names none: the newest acceptance order received for the trip.
    QString sinNumero = oe;
    // With the element gone the release order no longer names an acceptance order, so only the
    // link to trip 41 in row 4 leads to it.
    sinNumero.replace(QStringLiteral("<AcceptanceOrderDocumentNumber>WHMA26050400062584</AcceptanceOrderDocumentNumber>"), QString());
    // The rows of the first half have to go first, or the release order that still names its
    // acceptance order would remain in the table.
    exec("DELETE FROM VALENCIAPORTRECIBIDO");
    recibido(3, "ReleaseOrder", QStringLiteral("WHMA26050400062585"), sinNumero, 41);
    recibido(4, "AcceptanceOrder", QStringLiteral("WHMA26050400062584"), oa, 41);
    EXPECT_TRUE(pdfDe(41, vpdOA).contains(QStringLiteral("R4ZT66")));
}

TEST_F(ImpresionValenciaport, CasosQueNoImprimenSeAvisanSoloEnLaVistaPrevia)
{
    MENSAJES_O_SALTA()
    recibido(1, "ReleaseOrder", QStringLiteral("WHMA26050400062585"), oe, 41);
    // Trip 42 has no port number. Trip 40 has one, but no message with it was received. Trip 41
    // came with a release order, which gives no instructions, and the acceptance order it names is
    // not in the table.
    struct Caso {
        int viaje;
        TVpDocumentoImpreso documento;
        const char* aviso;
    } casos[] = {
        {42, vpdOE, "El transporte seleccionado no está relacionado con Valenciaport."},
        {40, vpdOE, "El transporte seleccionado ya no tiene disponible la impresión de documentos Valenciaport."},
        {41, vpdIT, "No se puede imprimir las instrucciones de transporte, al no provenir de un DUT."},
        {41, vpdOA, "El transporte seleccionado ya no tiene disponible la impresión de documentos Valenciaport."},
    };
    for (const Caso& k : casos) {
        for (TVelOutputPrinter destino : {outPrinterPreview, outPDF}) {
            // The shown texts pile up from one run to the next, so they are cleared to compare the
            // whole list below.
            dialogs.shown.clear();
            TViajesImpresion impresion(sesion);
            // The marker shows that a refusal leaves the caller's file name as it was, which an
            // empty string could not prove.
            QString fichero = QStringLiteral("sin tocar");
            EXPECT_FALSE(impresion.ImprimirValenciaport(1, 2026, k.viaje, k.documento, destino, fichero)) << k.aviso;
            EXPECT_EQ(impresion.Impresora().ReportCount(), 0);
            EXPECT_EQ(fichero, QStringLiteral("sin tocar"));
            // The whole list is compared: exactly one notice for the preview, none for the PDF. In
            // the PDF case the false result is the only sign of the refusal.
            EXPECT_EQ(dialogs.texts(), destino == outPrinterPreview ? QStringList{QString::fromUtf8(k.aviso)} : QStringList())
                << k.aviso;
        }
    }
}

TEST_F(ImpresionValenciaport, OtroTipoDeMensajeSeRechaza)
{
    // Two roots of other port messages and one unknown root. All three are stored with TIPO
    // ReleaseOrder, so the refusal comes from the XML and not from the type in the row.
    const QString otros[] = {
        QStringLiteral("<?xml version=\"1.0\"?><Acknowledgment><MessageHeader><Number>A1</Number></MessageHeader></Acknowledgment>"),
        QStringLiteral("<?xml version=\"1.0\"?><InlandTransportDetails><MessageHeader/></InlandTransportDetails>"),
        QStringLiteral("<?xml version=\"1.0\"?><Desconocido/>"),
    };
    int id = 0;
    for (const QString& xml : otros) {
        exec("DELETE FROM VALENCIAPORTRECIBIDO");
        recibido(++id, "ReleaseOrder", QStringLiteral("WHMA26050400062585"), xml, 41);
        for (TVpDocumentoImpreso documento : {vpdOE, vpdOA}) {
            // Declared outside the try so that the report count can still be checked after the
            // exception.
            TViajesImpresion impresion(sesion);
            QString fichero;
            try {
                impresion.ImprimirValenciaport(1, 2026, 41, documento, outPDF, fichero);
                // Reached only when nothing was thrown. An exception of another class is not
                // caught here and fails the test too.
                ADD_FAILURE() << xml.toStdString();
            } catch (const EVelmora& e) {
                EXPECT_EQ(e.message(), QStringLiteral("Tipo de mensaje no esperado al procesar la impresión"));
            }
            EXPECT_EQ(impresion.Impresora().ReportCount(), 0);
        }
    }
}

TEST_F(ImpresionValenciaport, LasOrdenesAnadenLosDocumentosQueLaEmpresaImprime)
{
    if (!reporttest::popplerAvailable()) GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
    MENSAJES_O_SALTA()
    recibido(1, "UnifiedInlandTransportDocument", QStringLiteral("DUT26050400000077"), dut, 40);
    // The first three flags are the company's settings, imp is the argument of Imprimir and
    // bandera the one given with the trip. The documents are added only when imp and bandera are
    // both true: the first case gives 1 order + 3 documents = 4 pages, and the last gives 1 page
    // although all three settings are on.
    struct Caso {
        bool it, oe, oa, imp, bandera;
        int paginas;
    } casos[] = {
        {true, true, true, true, true, 4},  {true, false, false, true, true, 2}, {false, true, true, true, true, 3},
        {false, false, true, true, true, 2}, {false, false, false, true, true, 1}, {true, true, true, false, true, 1},
        {true, true, true, true, false, 1},
    };
    // The file name carries the trip number without leading zeros, unlike the "2026-00040" printed
    // inside the documents.
    const QString pdf = carpeta.filePath(QStringLiteral("Transporte TPE 2026-40.pdf"));
    for (const Caso& k : casos) {
        ajusta([&k](TAjustesEmpresa& e) {
            e.EmpresaVpImprimirIT = k.it;
            e.EmpresaVpImprimirOE = k.oe;
            e.EmpresaVpImprimirOA = k.oa;
        });
        // All the cases write the same file name. Without removing it, the check that the PDF
        // exists could pass on the file of the previous case.
        QFile::remove(pdf);
        TViajesImpresion impresion(sesion);
        impresion.Impresora().ExportFilepath = carpeta.path();
        impresion.AnadirViaje(TIdViaje{2026, 40}, k.bandera);
        impresion.Imprimir({1}, outPDF, k.imp);
        ASSERT_TRUE(QFileInfo::exists(pdf));
        EXPECT_EQ(reporttest::pdfPages(pdf), k.paginas) << k.it << k.oe << k.oa << k.imp << k.bandera;
        // pdftotext ends each page with a form feed, so the split gives one text per page, and
        // skipping empty parts drops the piece after the last one.
        const QStringList paginas = reporttest::pdfText(pdf).split(QChar(u'\f'), Qt::SkipEmptyParts);
        ASSERT_EQ(paginas.size(), k.paginas);
        // The order first, then the documents in their order.
        EXPECT_TRUE(paginas[0].contains(QStringLiteral("ORDEN DE TRANSPORTE")));
        // Collects the titles page by page from the second page on. Comparing the lists checks
        // both which documents were added and their order.
        QStringList titulos;
        for (int i = 1; i < paginas.size(); ++i)
            for (const char* t : {"INSTRUCCIONES DE TRANSPORTE", "ORDEN DE ENTREGA", "ORDEN DE ADMISIÓN"})
                if (paginas[i].contains(QString::fromUtf8(t))) titulos << QString::fromUtf8(t);
        QStringList esperados;
        if (k.imp && k.bandera) {
            if (k.it) esperados << QStringLiteral("INSTRUCCIONES DE TRANSPORTE");
            if (k.oe) esperados << QStringLiteral("ORDEN DE ENTREGA");
            if (k.oa) esperados << QString::fromUtf8("ORDEN DE ADMISIÓN");
        }
        EXPECT_EQ(titulos, esperados);
    }
}

} // namespace

namespace {

// The preview of the windows library, counting the pages it was given.
class VistaPreviaContada : public IReportOutput {
public:
    void Preview(const report::ReportDocument& d, TVelMultiprint&) override { paginas += int(d.pages.size()); }
    // Does nothing, so a job sent to the printer by mistake would not raise the page count.
    void PrintDocument(const report::ReportDocument&, int, const QString&) override {}
    int paginas = 0;
};

TEST_F(ImpresionValenciaport, ElSubmenuMuestraElDocumentoEnLaVistaPrevia)
{
    MENSAJES_O_SALTA()
    recibido(1, "UnifiedInlandTransportDocument", QStringLiteral("DUT26050400000077"), dut, 40);
    VistaPreviaContada vista;
    InstalaReportOutput(&vista);
    // Takes the preview out again however the test ends. It is declared after vista, so it is
    // destroyed first and the installed pointer never outlives the object.
    struct Quita {
        ~Quita() { InstalaReportOutput(nullptr); }
    } quita;
    EXPECT_TRUE(trips::ImprimirDocumentoValenciaport(nullptr, sesion, TIdViaje{2026, 40}, vpdIT));
    EXPECT_EQ(vista.paginas, 1);
    EXPECT_TRUE(dialogs.texts().isEmpty()) << dialogs.texts().join(u'|').toStdString();

    // An item outside the three, a trip without port document, no model of the kind: told, nothing shown.
    EXPECT_FALSE(trips::ImprimirDocumentoValenciaport(nullptr, sesion, TIdViaje{2026, 40}, TVpDocumentoImpreso(7)));
    EXPECT_FALSE(trips::ImprimirDocumentoValenciaport(nullptr, sesion, TIdViaje{2026, 42}, vpdOE));
    // Type 31 is the delivery order. Trip 40 still has its message, so the missing model is the
    // only reason left for the refusal that follows.
    exec("DELETE FROM INFORMESIMPRESION WHERE TIPO = 31");
    EXPECT_FALSE(trips::ImprimirDocumentoValenciaport(nullptr, sesion, TIdViaje{2026, 40}, vpdOE));
    EXPECT_EQ(dialogs.texts(), (QStringList{QStringLiteral("Error interno: Opción de impresión no válida."),
                                            QStringLiteral("El transporte seleccionado no está relacionado con Valenciaport."),
                                            QStringLiteral("No existe formato de impresión definido.\r\nConfigúrelo en los parámetros de empresa.")}));
    // Still the one page of the first call: none of the three refusals reached the preview.
    EXPECT_EQ(vista.paginas, 1);
}

} // namespace
