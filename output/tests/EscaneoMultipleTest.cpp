// QR filing of returned paperwork: generated pages carrying trip codes, blank pages, a damaged
// code and codes that must be ignored, filed into the demo company's documents tree.
#include "base/Excepciones.h"
#include "db/Transaction.h"
#include "output/Barcode.h"
#include "output/Documentos.h"
#include "output/EscaneoMultiple.h"
#include "output/Escaner.h"
#include "output/tests/SaneTestScanner.h"
#include "testsupport/TestDatabase.h"
#include "testsupport/DemoEmpresa.h"
#include "tools/DemoGenerator.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using testsupport::scalar;

namespace {

// Every generated page carries this resolution, and puntos() divides by the same value. If only
// one of them changed, the expected PDF widths would no longer match the pages.
constexpr int kDpi = 200;

// A page of the given width in pixels (the width tells the pages apart in the stored PDF).
QImage pagina(int ancho, const QString& texto = QStringLiteral("Albarán de entrega"))
{
    QImage img(ancho, 1100, QImage::Format_RGB32);
    img.fill(Qt::white);
    // QImage keeps its resolution in dots per metre, so 200 dots per inch becomes 200 / 0.0254 =
    // 7874. The expected PDF page sizes depend on it.
    img.setDotsPerMeterX(int(kDpi / 0.0254));
    img.setDotsPerMeterY(int(kDpi / 0.0254));
    QPainter p(&img);
    p.setPen(Qt::black);
    // The twelve lines run from y 500 to y 940. They leave the upper part of the page free for the
    // symbols that paginaQR and paginaBarras paint there.
    for (int i = 0; i < 12; ++i)
        p.drawText(60, 500 + i * 40, texto + QStringLiteral(" línea %1").arg(i + 1));
    return img;
}

// A page with a QR symbol of `texto` (6-pixel modules), optionally turned by `grados`.
QImage paginaQR(const QString& texto, double grados = 0, int ancho = 850)
{
    QImage img = pagina(ancho, QStringLiteral("Orden de transporte"));
    const report::QrSymbol qr = report::encodeQr(texto);
    QPainter p(&img);
    // The origin moves before the turn, so the symbol turns about its own top left corner at (300,
    // 250) and not about the corner of the page. The text lines are already painted and stay
    // level.
    p.translate(300, 250);
    p.rotate(grados);
    const int m = 6;
    // The modules are stored row by row, so the one at column x of row y is at y * size + x. Only
    // the dark ones are painted, since the page is already white.
    for (int y = 0; y < qr.size; ++y)
        for (int x = 0; x < qr.size; ++x)
            if (qr.modules[y * qr.size + x])
                p.fillRect(x * m, y * m, m, m, Qt::black);
    return img;
}

// A page with a Code 128 bar code of `texto`.
QImage paginaBarras(const QString& texto)
{
    QImage img = pagina(870);
    const QVector<bool> barras = report::encodeCode128(texto);
    QPainter p(&img);
    // Each element of the list is a strip two pixels wide, so element i starts at x = 40 + 2i.
    // Light elements take up their width without being painted.
    for (int i = 0; i < barras.size(); ++i)
        if (barras[i])
            p.fillRect(40 + i * 2, 200, 2, 120, Qt::black);
    return img;
}

// Returns what the program wrote to its standard output. A program that cannot be started gives an
// empty text, which anchosPDF turns into an empty list, so the comparison in the test fails
// instead of passing by accident.
QString run(const QString& program, const QStringList& args)
{
    QProcess proc;
    proc.start(program, args);
    proc.waitForFinished(60000);
    return QString::fromUtf8(proc.readAllStandardOutput());
}

// Page widths in PDF points, in order.
QList<int> anchosPDF(const QString& pdf)
{
    // With a page range pdfinfo prints one numbered size line per page. Without it there would be
    // a single "Page size" line, which the expression below does not match.
    const QString info = run(QStringLiteral("pdfinfo"), {QStringLiteral("-f"), QStringLiteral("1"), QStringLiteral("-l"),
                                                         QStringLiteral("999"), pdf});
    QList<int> out;
    // Takes the first of the two sizes. "Page 1 size: 288 x 396 pts" gives 288, the width of a
    // page 800 pixels wide. Rounding to whole points makes the result comparable with puntos().
    auto it = QRegularExpression(QStringLiteral("Page\\s+\\d+ size:\\s+([\\d.]+) x")).globalMatch(info);
    while (it.hasNext())
        out.append(int(std::lround(it.next().captured(1).toDouble())));
    return out;
}

// Width in points of a page `ancho` pixels wide.
int puntos(int ancho)
{
    // A point is 1/72 inch: 810 pixels give 291.6, rounded to 292, and 820 give 295.2, rounded to
    // 295. Pages ten pixels apart therefore still differ once they are in a PDF.
    return int(std::lround(ancho * 72.0 / kDpi));
}

// Plain files only, sorted by name. A folder that does not exist gives an empty list, the same as
// an empty one.
QStringList ficherosEn(const QString& carpeta)
{
    return QDir(carpeta).entryList(QDir::Files, QDir::Name);
}

// Year and number of a trip. The company is not kept, because the fixture takes its trips from
// company 1 only.
struct Viaje {
    int ano = 0, codigo = 0;
};

// Gives each test its own demo database, four trips of company 1 without the returned mark, and
// three temporary folders: `root` for the filed documents, `temporal` for scanned pages and
// `ficheros` for pages loaded from disk. The helpers read the result back from the database and
// the document store, so the tests judge what was really filed and not only what the batch
// reports.
class LoteEscaneo : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The widths of filed PDFs are read with this tool. GTEST_SKIP leaves SetUp at once, so
        // neither the demo data is loaded nor the test body run.
        if (QStandardPaths::findExecutable(QStringLiteral("pdfinfo")).isEmpty())
            GTEST_SKIP() << "pdfinfo is not installed";
        testsupport::llenaDemo(db.connection());
        rutas = TRutasDocumentos::DesdeRaiz(root.path(), 1);
        for (int i = 0; i < 4; ++i) {
            Viaje v;
            // Both queries use the same filter and order, so skipping i rows lands on the same
            // trip in each. Changing the order in one of them would pair the year of one trip with
            // the number of another.
            v.ano = scalar(db.connection(), QStringLiteral("SELECT FIRST 1 SKIP %1 ANO FROM VIAJES WHERE EMPRESA = 1 ORDER BY ANO, CODIGO").arg(i)).toInt();
            v.codigo = scalar(db.connection(), QStringLiteral("SELECT FIRST 1 SKIP %1 CODIGO FROM VIAJES WHERE EMPRESA = 1 ORDER BY ANO, CODIGO").arg(i)).toInt();
            // A failed assertion here also keeps the test body from running, so the tests may
            // index viajes from 0 to 3 without checking.
            ASSERT_GT(v.codigo, 0) << "the demo company has four trips";
            viajes.append(v);
        }
        // Clears the mark and its date on all trips, so a mark found later by marcado() was set by
        // the batch.
        testsupport::exec(db.connection(), QStringLiteral("UPDATE VIAJES SET DOCUMENTACIONDEVUELTA = 0, FECHADEVOLUCIONDOCUMENTACION = NULL"));
    }

    QString codigo(int i) const { return TextoQRViaje(1, viajes[i].ano, viajes[i].codigo); }

    // True only when the trip has both the flag and today's date. A trip flagged with no date, or
    // with another day's date, counts as unmarked.
    bool marcado(int i)
    {
        return scalar(db.connection(), QStringLiteral("SELECT COUNT(*) FROM VIAJES WHERE EMPRESA = 1 AND ANO = %1 AND CODIGO = %2"
                                                      " AND DOCUMENTACIONDEVUELTA = 1 AND FECHADEVOLUCIONDOCUMENTACION = :HOY")
                                           .arg(viajes[i].ano).arg(viajes[i].codigo),
                      {{QStringLiteral("HOY"), reloj::hoy()}}).toInt() == 1;
    }

    QList<TDocumento> documentos(int i)
    {
        db::Transaction t(db.connection());
        // The key parts are plain numbers without the zeros of the QR text: trip 57 of 2024 is
        // looked up as "1", "2024", "57". The fourth part stays empty because a trip needs only
        // three.
        TClaveDocumentos clave{1, QStringLiteral("viajes"),
                               {QStringLiteral("1"), QString::number(viajes[i].ano), QString::number(viajes[i].codigo), QString()}};
        return TAlmacenDocumentos(t, rutas.RutaDocumentosViajes).Lista(clave);
    }

    // Works for documents of company 1 only, as it looks under that company's trips folder. The
    // test with a second company builds a store of its own.
    QString ruta(const TDocumento& d)
    {
        db::Transaction t(db.connection());
        return TAlmacenDocumentos(t, rutas.RutaDocumentosViajes).RutaFichero(d);
    }

    testsupport::TestDatabase db{testsupport::TestDatabase::Transportes};
    QTemporaryDir root, temporal, ficheros;
    TRutasDocumentos rutas;
    QList<Viaje> viajes;
};

} // namespace

TEST(QRDecoder, TripCodesAndOtherTexts)
{
    struct Caso { QString texto, tabla, id1, id2, id3; };
    // Each row gives the text and the table and key expected from it; an empty table means that
    // the text names no trip. The key loses its leading zeros, so 00057 becomes 57. The row with
    // blanks shows that the parts are found by position: "TTE" starts at character 4 and the key
    // at character 11, as in the full form.
    const QList<Caso> casos = {
        {"QMV-TTEv01-001-2024-00057", "viajes", "1", "2024", "57"},
        {"QMV-TTEv01-120-2023-99999", "viajes", "120", "2023", "99999"},
        {"    TTE    007-2025-00001", "viajes", "7", "2025", "1"},
        {"QMV-XYZv01-001-2024-00057", "", "", "", ""},
        {"", "", "", "", ""},
    };
    for (const Caso& c : casos) {
        const TVelQRDecoder d(c.texto);
        EXPECT_EQ(d.Tabla(), c.tabla) << c.texto.toStdString();
        EXPECT_EQ(d.Id1(), c.id1) << c.texto.toStdString();
        EXPECT_EQ(d.Id2(), c.id2) << c.texto.toStdString();
        EXPECT_EQ(d.Id3(), c.id3) << c.texto.toStdString();
        EXPECT_TRUE(d.Id4().isEmpty());
    }
    EXPECT_EQ(TextoQRViaje(1, 2024, 57), QStringLiteral("QMV-TTEv01-001-2024-00057"));

    // Damaged key parts raise an error and leave no partial key behind.
    TVelQRDecoder d(QStringLiteral("QMV-TTEv01-001-2024-00057"));
    // The damages are a letter in the number, a letter O in the year, a missing last part and a
    // plus sign. The last one matters because an ordinary text to integer conversion would accept
    // "+01".
    for (const QString& roto : {QStringLiteral("QMV-TTEv01-001-2024-0005X"), QStringLiteral("QMV-TTEv01-001-2O24-00057"),
                                QStringLiteral("QMV-TTEv01-001-2024"), QStringLiteral("QMV-TTEv01-+01-2024-00057")}) {
        EXPECT_THROW(d.setQRCode(roto), EVelmora) << roto.toStdString();
        // The decoder is reused and starts with the valid key 1-2024-57, so the first damaged text
        // also shows that an earlier key does not survive a failed reading.
        EXPECT_TRUE(d.Id1().isEmpty() && d.Id2().isEmpty() && d.Id3().isEmpty()) << roto.toStdString();
    }
}

TEST(QRReading, CodesOnPreparedPages)
{
    const QString texto = QStringLiteral("QMV-TTEv01-001-2024-00123");
    // The two flags allow three outcomes: a code, an error, or neither. A page without a code and
    // a foreign code are ordinary pages and give neither, while a code of our kind with a damaged
    // key must be reported.
    struct Caso { QString nombre; QImage imagen; bool codigo; bool error; };
    const QList<Caso> casos = {
        {"straight", paginaQR(texto), true, false},
        {"turned 4 degrees", paginaQR(texto, 4), true, false},
        {"turned -7.5 degrees", paginaQR(texto, -7.5), true, false},
        {"blank", pagina(850), false, false},
        {"other prefix", paginaQR(QStringLiteral("ABC-TTEv01-001-2024-00123")), false, false},
        {"other kind", paginaQR(QStringLiteral("QMV-XYZv01-001-2024-00123")), false, false},
        {"bar code, not QR", paginaBarras(texto), false, false},
        {"damaged key", paginaQR(QStringLiteral("QMV-TTEv01-001-2024-0012X")), false, true},
        {"unreadable picture", QImage(), false, true},
    };
    for (const Caso& c : casos) {
        QStringList registro;
        const TResultadoQR r = BuscaCodigoQR(c.imagen, 200, [&](const QString& s) { registro.append(s); });
        EXPECT_EQ(r.codigo.has_value(), c.codigo) << c.nombre.toStdString() << "\n" << registro.join('\n').toStdString();
        EXPECT_EQ(!r.error.isEmpty(), c.error) << c.nombre.toStdString();
        if (r.codigo) {
            // Ids() joins the four key parts with dashes. The fourth is empty for a trip, hence
            // the dash at the end.
            EXPECT_EQ(r.codigo->Ids(), QStringLiteral("1-2024-123-"));
            EXPECT_TRUE(registro.contains(QStringLiteral("QR encontrado: Tabla viajes - ID 1-2024-123-.")));
        }
    }
    EXPECT_NEAR(AnguloInclinacion(pagina(850)), 0.0, 0.15);
}

// Scanned pages: three trips, blank pages, a damaged code, pages before the first code (choice
// cancelled) and a code of a trip that does not exist.
TEST_F(LoteEscaneo, ScannedBatchIsFiledPerTripAndTheTripsMarked)
{
    TLoteEscaneo lote(db.connection(), rutas, {}, TOpcionesEscaneo{});
    int elecciones = 0;
    // An empty answer stands for a cancelled choice. The counter shows later that the batch asks
    // only once.
    lote.SeleccionaViaje = [&]() -> std::optional<TViajeElegido> { ++elecciones; return std::nullopt; };
    QStringList avisos;
    lote.Aviso = [&](const QString& s) { avisos.append(s); };

    const QString t = temporal.path();
    EXPECT_TRUE(lote.Pagina(pagina(800), t));                // before any code: no trip chosen
    EXPECT_TRUE(lote.Pagina(paginaQR(codigo(0)), t));        // trip 0
    EXPECT_TRUE(lote.Pagina(pagina(810), t));
    EXPECT_TRUE(lote.Pagina(pagina(820), t));
    EXPECT_TRUE(lote.Pagina(paginaQR(codigo(1), 3), t));     // trip 1, page turned
    // This page must still be accepted. As its code gives no key, it does not start a new group
    // and is expected among the pages of trip 1, ahead of the one 840 pixels wide.
    EXPECT_TRUE(lote.Pagina(paginaQR(QStringLiteral("QMV-TTEv01-001-20X4-00001"), 0, 830), t)); // damaged
    EXPECT_TRUE(lote.Pagina(pagina(840), t));
    EXPECT_TRUE(lote.Pagina(paginaQR(codigo(2)), t));        // trip 2
    EXPECT_TRUE(lote.Pagina(pagina(860), t));
    EXPECT_TRUE(lote.Pagina(paginaQR(TextoQRViaje(1, 1999, 99999)), t)); // trip 2 filed; an unknown trip follows
    EXPECT_TRUE(lote.Pagina(pagina(880), t));
    // The result is false although three trips were filed: one group that could not be filed is
    // enough.
    EXPECT_FALSE(lote.Termina());                            // the unknown trip gets nothing

    EXPECT_EQ(elecciones, 1);
    // The count covers all the pages handed over, including the code pages and those that ended up
    // in no document.
    EXPECT_EQ(lote.Paginas(), 11);
    // One notice is for the damaged code and one for the unknown trip, in that order. Cancelling
    // the choice is not reported.
    ASSERT_EQ(avisos.size(), 2) << avisos.join('\n').toStdString();
    EXPECT_TRUE(avisos[0].contains(QStringLiteral("QMV-TTEv01-001-20X4-00001")));
    EXPECT_TRUE(avisos[1].contains(QStringLiteral("No existe el transporte 1-1999-99999-")));

    // Page widths in pixels expected for trips 0, 1 and 2. The code pages, 850 wide, are missing
    // because they only separate groups. The damaged one, 830 wide, is present because it was
    // filed as an ordinary page.
    const QList<QList<int>> esperado = {{810, 820}, {830, 840}, {860}};
    for (int i = 0; i < 3; ++i) {
        const QList<TDocumento> docs = documentos(i);
        // Stops the test before docs[0] is read from an empty list.
        ASSERT_EQ(docs.size(), 1) << "trip " << i;
        EXPECT_EQ(docs[0].Extension, QStringLiteral(".pdf"));
        // The options were left at their defaults, so this block also fixes what those are: one
        // PDF per trip, attached to the invoice, and the trip marked as returned.
        EXPECT_TRUE(docs[0].AdjuntarAFactura);
        QList<int> anchos;
        for (int a : esperado[i])
            anchos.append(puntos(a));
        // Comparing the whole list checks the number of pages and their order as well. Trip 0 must
        // give 292 and 295 points.
        EXPECT_EQ(anchosPDF(ruta(docs[0])), anchos) << "trip " << i;
        EXPECT_TRUE(marcado(i)) << "trip " << i;
    }
    EXPECT_TRUE(documentos(3).isEmpty());
    EXPECT_FALSE(marcado(3));
    // The year is the second part of the key, so this finds any document row written for the trip
    // that does not exist.
    EXPECT_EQ(scalar(db.connection(), QStringLiteral("SELECT COUNT(*) FROM DOCUMENTOS WHERE ORIGENID2 = '1999'")).toInt(), 0);

    // Filed scans are gone; the pages of the cancelled choice and of the unknown trip are kept.
    ASSERT_EQ(lote.PaginasConservadas().size(), 2);
    QStringList conservadas;
    for (const QString& f : lote.PaginasConservadas()) {
        EXPECT_TRUE(QFileInfo::exists(f)) << f.toStdString();
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^Escaneado-\\d{8}-\\d{6}-\\d+\\.jpg$")).match(QFileInfo(f).fileName()).hasMatch())
            << f.toStdString();
        conservadas.append(QFileInfo(f).fileName());
    }
    // The folder must hold exactly the kept pages. This also proves that the code pages were
    // removed, since they are not in the list.
    EXPECT_EQ(ficherosEn(t), conservadas);
    // The widths tell which pages were kept: 800 came before any code and 880 followed the code of
    // the unknown trip.
    EXPECT_EQ(QImage(lote.PaginasConservadas()[0]).width(), 800);
    EXPECT_EQ(QImage(lote.PaginasConservadas()[1]).width(), 880);
}

// Files from disk: pages before the first code go to the chosen trip, nothing is deleted,
// JPEG documents one by one without PDF, and the trip is left unmarked when so chosen.
TEST_F(LoteEscaneo, LoadedFilesAreNeverDeletedAndEarlyPagesGoToTheChosenTrip)
{
    TOpcionesEscaneo opciones;
    opciones.GuardarPDF = false;
    opciones.DocumentacionDevuelta = false;
    opciones.AdjuntarFactura = false;
    TLoteEscaneo lote(db.connection(), rutas, {}, opciones);
    // Answers with trip 3, which no code in this batch names, so whatever is filed there came
    // through the choice.
    lote.SeleccionaViaje = [&]() -> std::optional<TViajeElegido> { return TViajeElegido{1, viajes[3].ano, viajes[3].codigo}; };

    QStringList paths;
    // Two pages come before the code and one after it, so the chosen trip should get two documents
    // and trip 0 one.
    const QList<QImage> imagenes = {pagina(800), pagina(810), paginaQR(codigo(0)), pagina(820)};
    for (int i = 0; i < imagenes.size(); ++i) {
        paths.append(ficheros.filePath(QStringLiteral("hoja%1.png").arg(i)));
        ASSERT_TRUE(imagenes[i].save(paths.last()));
    }
    for (const QString& p : paths)
        EXPECT_TRUE(lote.Pagina(p, false));
    EXPECT_TRUE(lote.Termina());

    for (const QString& p : paths)
        EXPECT_TRUE(QFileInfo::exists(p)) << p.toStdString();
    const QList<TDocumento> elegido = documentos(3);
    // Without the PDF option each page is a document of its own, in the order given and under the
    // name of its source file.
    ASSERT_EQ(elegido.size(), 2);
    EXPECT_EQ(elegido[0].NombreOriginal, QStringLiteral("hoja0.png"));
    EXPECT_EQ(elegido[1].NombreOriginal, QStringLiteral("hoja1.png"));
    EXPECT_FALSE(elegido[0].AdjuntarAFactura);
    const QList<TDocumento> a = documentos(0);
    ASSERT_EQ(a.size(), 1);
    // The stored file is still a picture, so its width is compared in pixels and not in points.
    EXPECT_EQ(QImage(ruta(a[0])).width(), 820);
    EXPECT_FALSE(marcado(0));
    EXPECT_FALSE(marcado(3));
    // All the pages found a trip, so none is listed as kept. The files are still on disk because
    // loaded files are not removed, as the loop above checks.
    EXPECT_TRUE(lote.PaginasConservadas().isEmpty());
}

// A filing that fails (a page file vanished) keeps the group's pages and the trip unmarked.
TEST_F(LoteEscaneo, AFailedFilingKeepsItsPagesAndLeavesTheTripUnmarked)
{
    TLoteEscaneo lote(db.connection(), rutas, {}, TOpcionesEscaneo{});
    QStringList avisos;
    lote.Aviso = [&](const QString& s) { avisos.append(s); };
    const QString hoja = ficheros.filePath(QStringLiteral("hoja.png"));
    ASSERT_TRUE(pagina(800).save(hoja));
    const QString roto = ficheros.filePath(QStringLiteral("rota.jpg"));
    QFile f(roto);
    // The file has the name of a picture but not its content. Closing it writes the bytes out
    // before the batch reads it.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("not a picture");
    f.close();
    const QString codigoA = ficheros.filePath(QStringLiteral("a.png"));
    ASSERT_TRUE(paginaQR(codigo(0)).save(codigoA));

    // The code comes first, so the two pages after it form the group of trip 0.
    EXPECT_TRUE(lote.Pagina(codigoA, false));
    EXPECT_TRUE(lote.Pagina(hoja, false));
    EXPECT_TRUE(lote.Pagina(roto, false));   // unreadable: reported, counted as a page without code
    EXPECT_FALSE(lote.Termina());            // the merger cannot read it: nothing is filed

    EXPECT_TRUE(documentos(0).isEmpty());
    EXPECT_FALSE(marcado(0));
    // The good page is kept together with the broken one, because the group is filed as one PDF or
    // not at all. The code page belongs to no group and is not listed.
    EXPECT_EQ(lote.PaginasConservadas(), (QStringList{hoja, roto}));
    EXPECT_TRUE(QFileInfo::exists(hoja));
    // The first notice comes from the page that could not be read, the second from the filing that
    // failed because of it.
    ASSERT_EQ(avisos.size(), 2) << avisos.join('\n').toStdString();
    EXPECT_TRUE(avisos[1].startsWith(QStringLiteral("Ha ocurrido un error añadiendo el documento al destino:\r\n")));
}

// SANE's test scanner through its feeder: pages without codes, filed under the chosen trip.
TEST_F(LoteEscaneo, FeederScanOfTheTestScannerIsFiledUnderTheChosenTrip)
{
    ASSERT_TRUE(sanetest::ready());
    const QStringList origenes = TEscaner::Origenes(sanetest::kDevice);
    TLoteEscaneo lote(db.connection(), rutas, {}, TOpcionesEscaneo{});
    int elecciones = 0;
    lote.SeleccionaViaje = [&]() -> std::optional<TViajeElegido> {
        ++elecciones;
        return TViajeElegido{1, viajes[0].ano, viajes[0].codigo};
    };
    bool ok = false;
    // The result is assigned inside the macro, so if the scan throws, `ok` stays false and the
    // check below fails as well.
    EXPECT_NO_THROW(ok = EscaneaLote(lote, sanetest::kDevice, QStringLiteral("Automatic Document Feeder"), temporal.path()));
    QString error;
    try {
        // A device that does not exist must raise an error. If it raised none, `error` would stay
        // empty and the last check would fail. The same batch is used, so the counts checked below
        // also show that this attempt added no page and asked for no trip.
        EscaneaLote(lote, QStringLiteral("noexiste:0"), {}, temporal.path());
    } catch (const EVelmora& e) {
        error = e.message();
    }

    EXPECT_TRUE(origenes.contains(QStringLiteral("Automatic Document Feeder"))) << origenes.join('|').toStdString();
    EXPECT_TRUE(ok);
    EXPECT_EQ(elecciones, 1);
    EXPECT_GT(lote.Paginas(), 1) << "the feeder gives several sheets";
    const QList<TDocumento> docs = documentos(0);
    ASSERT_EQ(docs.size(), 1);
    // All the sheets are in the one PDF, as none of them carries a code that would start another
    // group.
    EXPECT_EQ(anchosPDF(ruta(docs[0])).size(), lote.Paginas());
    // The sheets are expected to be 60 mm wide: 60 / 25.4 * 72 = 170 points.
    EXPECT_EQ(anchosPDF(ruta(docs[0])).value(0), int(std::lround(60 / 25.4 * 72)));
    EXPECT_TRUE(marcado(0));
    EXPECT_TRUE(ficherosEn(temporal.path()).isEmpty()) << "filed scans are removed";
    EXPECT_TRUE(error.startsWith(QStringLiteral("No se puede acceder al escáner"))) << error.toStdString();
}

namespace {

// Text for SCOPED_TRACE, so that a failure inside a loop tells which mode it came from.
const char* nombreModo(TModoEscaneo m)
{
    switch (m) {
    case TModoEscaneo::Nativo: return "Nativo";
    case TModoEscaneo::Fichero: return "Fichero";
    case TModoEscaneo::Memoria: return "Memoria";
    }
    return "";
}

} // namespace

// One batch in each way of handing pages over: code pages separate the groups and are never
// stored, the pages are kept in the mode's own kind of file and removed once filed.
TEST_F(LoteEscaneo, EachTransferModeFilesItsBatchPerTrip)
{
    struct Caso { TModoEscaneo modo; QString extension; };
    // Pairs each mode with the kind of file its pages are kept in; the extension is checked both
    // while the batch runs and on the stored documents.
    for (const Caso& c : {Caso{TModoEscaneo::Nativo, ".jpg"}, Caso{TModoEscaneo::Fichero, ".tif"},
                          Caso{TModoEscaneo::Memoria, ".jpg"}}) {
        SCOPED_TRACE(nombreModo(c.modo));
        // The three rounds share one database. Without clearing the documents and marks, the
        // second round would count those of the first and find its trips already marked.
        testsupport::exec(db.connection(), QStringLiteral("DELETE FROM DOCUMENTOS"));
        testsupport::exec(db.connection(), QStringLiteral("UPDATE VIAJES SET DOCUMENTACIONDEVUELTA = 0, FECHADEVOLUCIONDOCUMENTACION = NULL"));
        TOpcionesEscaneo opciones;
        opciones.Modo = c.modo;
        // A PDF would hide the file type under test. Kept as pictures, the stored documents show
        // the extension of the mode.
        opciones.GuardarPDF = false;
        TLoteEscaneo lote(db.connection(), rutas, {}, opciones);
        QStringList avisos;
        lote.Aviso = [&](const QString& s) { avisos.append(s); };
        QStringList vistos;   // the page files while the batch runs
        const QString t = temporal.path();
        // Hands a page over in the way of the mode and then notes the files present. This has to
        // happen during the batch, because the files are gone once their group is filed.
        auto pagina_ = [&](const QImage& img) {
            bool ok = false;
            switch (c.modo) {
            case TModoEscaneo::Nativo: ok = lote.PaginaNativa(img, t); break;
            case TModoEscaneo::Fichero: ok = lote.PaginaFichero(img, t); break;
            case TModoEscaneo::Memoria: ok = lote.Pagina(img, t); break;
            }
            vistos += ficherosEn(t);
            return ok;
        };
        EXPECT_TRUE(pagina_(paginaQR(codigo(0))));
        EXPECT_TRUE(pagina_(pagina(810)));
        EXPECT_TRUE(pagina_(pagina(820)));
        EXPECT_TRUE(pagina_(paginaQR(codigo(1), 2)));
        EXPECT_TRUE(pagina_(pagina(840)));
        EXPECT_TRUE(lote.Termina());
        EXPECT_TRUE(avisos.isEmpty()) << avisos.join('\n').toStdString();

        const QList<QList<int>> esperado = {{810, 820}, {840}};
        for (int i = 0; i < 2; ++i) {
            const QList<TDocumento> docs = documentos(i);
            ASSERT_EQ(docs.size(), esperado[i].size()) << "trip " << i;
            for (int k = 0; k < docs.size(); ++k) {
                EXPECT_EQ(docs[k].Extension, c.extension);
                EXPECT_EQ(QImage(ruta(docs[k])).width(), esperado[i][k]);
            }
            EXPECT_TRUE(marcado(i)) << "trip " << i;
        }
        // Without this check the loop below would pass on an empty list and prove nothing.
        EXPECT_FALSE(vistos.isEmpty());
        for (const QString& f : vistos)
            EXPECT_TRUE(f.endsWith(c.extension)) << f.toStdString();
        EXPECT_TRUE(ficherosEn(t).isEmpty()) << "filed pages are removed";
        EXPECT_TRUE(lote.PaginasConservadas().isEmpty());
    }
}

// The plainer reading finds its own threshold: a faint grey code that the fixed limit turns all
// white is still read.
TEST(QRReading, PlainReadingTakesItsThresholdFromThePage)
{
    QImage img(600, 600, QImage::Format_Grayscale8);
    img.fill(240);
    const report::QrSymbol qr = report::encodeQr(QStringLiteral("QMV-TTEv01-002-2025-00042"));
    QPainter p(&img);
    for (int y = 0; y < qr.size; ++y)
        for (int x = 0; x < qr.size; ++x)
            if (qr.modules[y * qr.size + x])
                p.fillRect(100 + x * 8, 100 + y * 8, 8, 8, QColor(215, 215, 215));
    p.end();
    const int u = UmbralAutomatico(img);
    // The threshold has to fall between the two greys of the page, 215 for the code and 240 for
    // the paper; at 215 or below it would not separate them.
    EXPECT_GT(u, 215);
    EXPECT_LE(u, 240);
    const TResultadoQR r = BuscaCodigoQRSencillo(img);
    ASSERT_TRUE(r.codigo.has_value());
    EXPECT_EQ(r.codigo->Ids(), QStringLiteral("2-2025-42-"));
    // An empty picture must come back as an error in the result and not as an exception.
    EXPECT_FALSE(BuscaCodigoQRSencillo(QImage()).error.isEmpty());
}

// "Guardar imágenes intermedias": the page as read and as prepared, beside each other in a folder
// made when missing.
TEST(QRReading, IntermediatePicturesAreWrittenBesideEachOther)
{
    QTemporaryDir raiz;
    // None of these nested folders exists yet, so the whole path has to be made, including a name
    // with an accent.
    const QString carpeta = raiz.filePath(QStringLiteral("Quenvar/Velmora/Digitalización"));
    const QImage img = paginaQR(QStringLiteral("QMV-TTEv01-001-2024-00123"), 3);
    ASSERT_TRUE(BuscaCodigoQR(img, 200, {}, carpeta).codigo.has_value());
    ASSERT_TRUE(BuscaCodigoQRSencillo(pagina(850), {}, carpeta).error.isEmpty());
    const QStringList f = ficherosEn(carpeta);
    // Two readings were made and each leaves two pictures, whether or not it found a code.
    ASSERT_EQ(f.size(), 4) << f.join('|').toStdString();
    // The first group is the moment down to the millisecond, the second tells the page as read
    // from the prepared one. Files of one reading are matched by that moment.
    const QRegularExpression nombre(QStringLiteral("^(\\d{8}T\\d{6}\\.\\d{3})-(RAW|BW)\\.jpg$"));
    QMap<QString, QStringList> porMomento;
    for (const QString& x : f) {
        const auto m = nombre.match(x);
        ASSERT_TRUE(m.hasMatch()) << x.toStdString();
        porMomento[m.captured(1)].append(m.captured(2));
    }
    for (const QStringList& tipos : porMomento)
        EXPECT_EQ(QStringList(tipos).size(), 2) << "RAW and BW share their time";
    for (const QString& x : f) {
        const QImage i = QImage(QDir(carpeta).filePath(x));
        ASSERT_FALSE(i.isNull());
        // Both source pages measure 850 by 1100, so one size serves for all four files. Preparing
        // a page, even a turned one, must not change its size.
        EXPECT_EQ(i.size(), img.size());
    }
    EXPECT_TRUE(CarpetaImagenesIntermedias().endsWith(QStringLiteral("/Quenvar/Velmora/Digitalización/")));
}

// The chosen resolution reaches the device: the test scanner's range is offered, a page comes at
// the asked resolution and a value out of range takes the nearest bound.
TEST(Escaner, ResolutionIsAppliedToTheTestScanner)
{
    ASSERT_TRUE(sanetest::ready());
    const TEscaner::Resoluciones r = TEscaner::ResolucionesDe(sanetest::kDevice);
    EXPECT_EQ(r.actual, 75);
    // Together with the next check this makes sure that 150 and 50 lie inside the range of the
    // device, so the cases below are not moved to a bound.
    ASSERT_GT(r.maxima, 150);
    EXPECT_LE(r.minima, 50);
    struct Caso { int pedida, obtenida; };
    // Zero and negative values ask for no resolution of their own and get the device's current
    // one, 75.
    for (const Caso& c : {Caso{150, 150}, Caso{50, 50}, Caso{0, 75}, Caso{-3, 75}}) {
        QList<int> ppp, anchos;
        TEscaner::Escanea(sanetest::kDevice, [&](const QImage& p, int d) { ppp.append(d); anchos.append(p.width()); },
                          {}, c.pedida);
        ASSERT_EQ(ppp.size(), 1) << c.pedida;
        EXPECT_EQ(ppp[0], c.obtenida) << c.pedida;
        // The resolution told with the page is not enough: the picture must really have it. At 150
        // a page 60 mm wide has about 354 pixels, and two more or less are accepted.
        EXPECT_NEAR(anchos[0], 60 / 25.4 * c.obtenida, 2) << c.pedida;
    }
    // With a lower bound of 1 the request below would be a valid value and would not show the
    // adjustment.
    if (r.minima > 1) {
        QList<int> ppp;
        TEscaner::Escanea(sanetest::kDevice, [&](const QImage&, int d) { ppp.append(d); }, {}, 1);
        EXPECT_EQ(ppp.value(0), r.minima);
    }
}

// A batch through the test scanner's feeder in every mode, at a chosen resolution.
TEST_F(LoteEscaneo, FeederScanInEveryModeAtTheChosenResolution)
{
    ASSERT_TRUE(sanetest::ready());
    for (TModoEscaneo modo : {TModoEscaneo::Nativo, TModoEscaneo::Fichero, TModoEscaneo::Memoria}) {
        SCOPED_TRACE(nombreModo(modo));
        // Empties the documents before each round, as they would otherwise add up under the same
        // trip.
        testsupport::exec(db.connection(), QStringLiteral("DELETE FROM DOCUMENTOS"));
        TOpcionesEscaneo opciones;
        opciones.Modo = modo;
        opciones.Resolucion = 100;
        opciones.GuardarPDF = false;
        TLoteEscaneo lote(db.connection(), rutas, {}, opciones);
        lote.SeleccionaViaje = [&]() -> std::optional<TViajeElegido> { return TViajeElegido{1, viajes[1].ano, viajes[1].codigo}; };
        EXPECT_TRUE(EscaneaLote(lote, sanetest::kDevice, QStringLiteral("Automatic Document Feeder"), temporal.path()));
        const QList<TDocumento> docs = documentos(1);
        // No sheet carries a code and no PDF is made, so each scanned page must give one document.
        ASSERT_EQ(docs.size(), lote.Paginas());
        ASSERT_GT(docs.size(), 1);
        // At 100 dots per inch 60 mm are about 236 pixels, which shows that the chosen resolution
        // reaches the stored file in each mode.
        for (const TDocumento& d : docs)
            EXPECT_NEAR(QImage(ruta(d)).width(), 60 / 25.4 * 100, 2);
        EXPECT_EQ(docs[0].Extension, modo == TModoEscaneo::Fichero ? QStringLiteral(".tif") : QStringLiteral(".jpg"));
        EXPECT_TRUE(ficherosEn(temporal.path()).isEmpty());
    }
}

// A code of another company files into that company's own document tree under its key; a code
// whose company does not exist files nothing and keeps its pages.
TEST_F(LoteEscaneo, CodesOfAnotherCompanyGoToThatCompanysFolders)
{
    QTemporaryDir otraRaiz;
    // The batch is created with the folders of company 1. The folder of company 2 can only come
    // from this row, which is what the test relies on.
    testsupport::exec(db.connection(), QStringLiteral("INSERT INTO EMPRESAS (CODIGO, RUTAIMAGENES) VALUES (2, '%1')").arg(otraRaiz.path()));
    testsupport::exec(db.connection(), QStringLiteral("INSERT INTO VIAJES (EMPRESA, ANO, CODIGO) VALUES (2, 2025, 7)"));
    // A trip left behind by a company that is gone.
    testsupport::exec(db.connection(), QStringLiteral("INSERT INTO VIAJES (EMPRESA, ANO, CODIGO) VALUES (3, 2025, 7)"));
    TOpcionesEscaneo opciones;
    opciones.GuardarPDF = false;
    TLoteEscaneo lote(db.connection(), rutas, {}, opciones);
    QStringList avisos;
    lote.Aviso = [&](const QString& s) { avisos.append(s); };
    const QString t = temporal.path();
    EXPECT_TRUE(lote.Pagina(paginaQR(TextoQRViaje(2, 2025, 7)), t));
    EXPECT_TRUE(lote.Pagina(pagina(810), t));
    EXPECT_TRUE(lote.Pagina(paginaQR(codigo(0)), t));
    EXPECT_TRUE(lote.Pagina(pagina(820), t));
    // Companies 2 and 3 both have a trip 7 of 2025, so only the company part of the code tells
    // them apart. This trip exists; it is the company that is missing.
    EXPECT_TRUE(lote.Pagina(paginaQR(TextoQRViaje(3, 2025, 7)), t));
    EXPECT_TRUE(lote.Pagina(pagina(830), t));
    EXPECT_FALSE(lote.Termina());

    db::Transaction tr(db.connection());
    const TRutasDocumentos otras = TRutasDocumentos::DesdeRaiz(otraRaiz.path(), 2);
    const QList<TDocumento> suyos = TAlmacenDocumentos(tr, otras.RutaDocumentosViajes)
                                        .Lista(TClaveDocumentos{2, QStringLiteral("viajes"), {"2", "2025", "7", QString()}});
    ASSERT_EQ(suyos.size(), 1);
    const QString fichero = TAlmacenDocumentos(tr, otras.RutaDocumentosViajes).RutaFichero(suyos[0]);
    EXPECT_TRUE(fichero.startsWith(otraRaiz.path() + QStringLiteral("/2/Viajes/"))) << fichero.toStdString();
    EXPECT_EQ(QImage(fichero).width(), 810);
    // Only reads were made, so nothing is lost. It ends this transaction before the queries below.
    tr.rollback();
    EXPECT_EQ(scalar(db.connection(), QStringLiteral("SELECT DOCUMENTACIONDEVUELTA FROM VIAJES WHERE EMPRESA = 2")).toInt(), 1);
    // The row was inserted without this column, so it may be null; COALESCE counts that as not
    // marked.
    EXPECT_EQ(scalar(db.connection(), QStringLiteral("SELECT COALESCE(DOCUMENTACIONDEVUELTA, 0) FROM VIAJES WHERE EMPRESA = 3")).toInt(), 0);
    // The group between the two other companies still goes to company 1, so a code of another
    // company affects only its own pages.
    EXPECT_EQ(documentos(0).size(), 1);
    EXPECT_EQ(scalar(db.connection(), QStringLiteral("SELECT COUNT(*) FROM DOCUMENTOS WHERE EMPRESA = 2")).toInt(), 1);

    ASSERT_EQ(avisos.size(), 1) << avisos.join('\n').toStdString();
    EXPECT_TRUE(avisos[0].contains(QStringLiteral("No existe la empresa 3."))) << avisos[0].toStdString();
    ASSERT_EQ(lote.PaginasConservadas().size(), 1);
    EXPECT_EQ(QImage(lote.PaginasConservadas()[0]).width(), 830);
}

// Pages that fail one after another leave the program whole: no freeze while scanning again and
// none when the program ends. Run in a process of its own (this binary, asked for the case below),
// so that a process that never ends is seen as such.
TEST(Escaner, FailedPagesOneAfterAnotherLeaveTheProgramAbleToScanAndToEnd)
{
    // The test plays two parts. With this variable set it is the child process that scans; without
    // it, the parent that starts the child and watches it.
    if (qEnvironmentVariableIsSet("VELMORA_ESCANER_FALLOS_SEGUIDOS")) {
        ASSERT_TRUE(sanetest::ready());
        {
            // The jam setting lives only in this inner block, as the scan after it must get its
            // page normally.
            sanetest::ExtraSettings atasco("read-status-code SANE_STATUS_JAMMED\n");
            ASSERT_TRUE(atasco.ok());
            for (int i = 0; i < 40; ++i) {
                try {
                    TEscaner::Escanea(sanetest::kDevice, [](const QImage&, int) {}, {}, 0);
                    // Reached only when the scan did not throw, so the loop cannot pass without a
                    // real failure each time.
                    ADD_FAILURE() << "a jammed page was taken";
                } catch (const EEscaner& e) {
                    EXPECT_EQ(e.causa(), EEscaner::Causa::Atasco);
                }
            }
        }
        int paginas = 0;
        TEscaner::Escanea(sanetest::kDevice, [&](const QImage& p, int) { paginas += !p.isNull(); }, {}, 0);
        EXPECT_EQ(paginas, 1);
        // Keeps the child from going on to start a child of its own, and so on without end.
        return;
    }
    QProcess hijo;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("VELMORA_ESCANER_FALLOS_SEGUIDOS"), QStringLiteral("1"));
    hijo.setProcessEnvironment(env);
    hijo.setProcessChannelMode(QProcess::MergedChannels);
    // The filter repeats the name of this test and must follow it if it is renamed. Otherwise the
    // child would run no test at all.
    hijo.start(QCoreApplication::applicationFilePath(),
               {QStringLiteral("--gtest_filter=Escaner.FailedPagesOneAfterAnotherLeaveTheProgramAbleToScanAndToEnd")});
    ASSERT_TRUE(hijo.waitForStarted());
    const bool terminado = hijo.waitForFinished(60000);
    const QByteArray salida = hijo.readAll();
    // A child that hangs is ended and waited for before the assertion leaves the test, so no
    // process stays behind holding the scanner.
    if (!terminado)
        hijo.kill(), hijo.waitForFinished();
    ASSERT_TRUE(terminado) << "the scanning process never ended:\n" << salida.toStdString();
    // Tells a crash from a failed test: a crash while the program ends shows here, a failed check
    // in the exit code below.
    EXPECT_EQ(hijo.exitStatus(), QProcess::NormalExit) << salida.toStdString();
    EXPECT_EQ(hijo.exitCode(), 0) << salida.toStdString();
    // A filter that matches nothing also ends with code 0, so the output must say that one test
    // really ran and passed.
    EXPECT_TRUE(salida.contains("[  PASSED  ] 1 test")) << salida.toStdString();
}
