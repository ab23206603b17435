// The "Digitalización" window on the demo database: files loaded from disk and SANE's test
// scanner through its feeder, filed under trips.
#include "core/ContextoSesion.h"
#include "core/Empresa.h"
#include "core/IDialogs.h"
#include "core/Mensajes.h"
#include "core/tests/ScriptedDialogs.h"
#include "db/Transaction.h"
#include "output/Barcode.h"
#include "output/tests/SaneTestScanner.h"
#include "output/ui/EscaneoMultiple.h"
#include "testsupport/TestDatabase.h"
#include "testsupport/DemoEmpresa.h"
#include "tools/DemoGenerator.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDirIterator>
#include <QSpinBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using testsupport::scalar;

namespace {

// Builds a page image in memory for the tests to save as a file. An empty qr leaves just the
// printed text, which gives a page without a code; otherwise the symbol is drawn with its top left
// corner at 300, 250.
QImage hoja(const QString& qr = {})
{
    // RGB32 carries no transparency, and a new QImage has undefined pixels, so the white fill has
    // to come before the painter draws.
    QImage img(850, 1100, QImage::Format_RGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    p.drawText(60, 600, QStringLiteral("CMR firmado"));
    if (!qr.isEmpty()) {
        const report::QrSymbol s = report::encodeQr(qr);
        // Modules are stored row by row and each becomes a 6 by 6 pixel square. In a symbol of
        // size 25, the module at x = 2, y = 1 is index 27 and is painted at 312, 256.
        for (int y = 0; y < s.size; ++y)
            for (int x = 0; x < s.size; ++x)
                if (s.modules[y * s.size + x])
                    p.fillRect(300 + x * 6, 250 + y * 6, 6, 6, Qt::black);
    }
    return img;
}

// GoogleTest builds a new fixture object for each test, so the database, the recorded dialogs and
// the temporary folders start afresh every time. SetUp picks one trip, ano and codigo, and both
// query helpers look at that trip alone.
class ScanWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Scans go to the temporary folder: a private one, so parallel runs never see each other's pages.
        tmpdirAnterior = qgetenv("TMPDIR");
        // On Unix QDir::temp() follows TMPDIR, so the later checks for leftover page files look
        // into this folder and not the shared one.
        qputenv("TMPDIR", temporal.path().toLocal8Bit());
        // The demo rows must be in place before the trip is selected and the marks are cleared
        // below.
        testsupport::llenaDemo(db.connection());
        TAjustesEmpresa e;
        e.EmpresaCodigo = 1;
        e.EmpresaClientesEmpresa = 1;
        session.EstableceEmpresa(e);
        ajustes.Rutas = TRutasDocumentos::DesdeRaiz(root.path(), 1);
        // Both PDF settings start on, which is why the tests that leave them alone expect a whole
        // group of pages to end up as a single document.
        ajustes.DocumentosAPDF = true;
        ajustes.DocumentosUnificarPDF = true;
        // Year and code come from two separate queries; the same filter and the same ordering make
        // both read the same first trip. Changing one ORDER BY without the other could pair values
        // of different trips.
        ano = scalar(db.connection(), QStringLiteral("SELECT FIRST 1 ANO FROM VIAJES WHERE EMPRESA = 1 ORDER BY ANO, CODIGO")).toInt();
        codigo = scalar(db.connection(), QStringLiteral("SELECT FIRST 1 CODIGO FROM VIAJES WHERE EMPRESA = 1 ORDER BY ANO, CODIGO")).toInt();
        // Clears the mark on all trips, so that a later marcado() being true can come only from
        // what the test did.
        testsupport::exec(db.connection(), QStringLiteral("UPDATE VIAJES SET DOCUMENTACIONDEVUELTA = 0"));
    }

    void TearDown() override
    {
        // qgetenv gives an empty array for an unset variable, so a TMPDIR that was set but empty
        // is also removed here instead of being restored as empty.
        if (tmpdirAnterior.isEmpty())
            qunsetenv("TMPDIR");
        else
            qputenv("TMPDIR", tmpdirAnterior);
    }

    // Counts the rows filed under the fixture's trip. The year and code are quoted because they
    // are compared as text with ORIGENID2 and ORIGENID3; the company is matched through EMPRESA.
    int documentos()
    {
        return scalar(db.connection(), QStringLiteral("SELECT COUNT(*) FROM DOCUMENTOS WHERE EMPRESA = 1 AND ORIGENTABLA = 'viajes'"
                                                      " AND ORIGENID2 = '%1' AND ORIGENID3 = '%2'").arg(ano).arg(codigo)).toInt();
    }
    // Reads the trip's mark afresh from the database, so it shows what was stored and not what the
    // window displays.
    bool marcado()
    {
        return scalar(db.connection(), QStringLiteral("SELECT DOCUMENTACIONDEVUELTA FROM VIAJES WHERE EMPRESA = 1 AND ANO = %1 AND CODIGO = %2")
                                           .arg(ano).arg(codigo)).toInt() == 1;
    }

    // Members are destroyed in reverse order, so the session declared below goes before the
    // database whose connection it was given. Keep this order.
    testsupport::TestDatabase db{testsupport::TestDatabase::Transportes};
    TContextoSesion session{db.connection(), db.connection()};
    ScriptedDialogs dialogs;
    QTemporaryDir temporal, root, files;
    QByteArray tmpdirAnterior;
    TAjustesDocumentos ajustes;
    int ano = 0, codigo = 0;
};

} // namespace

TEST_F(ScanWindow, FilesFromDiskAreFiledUnderTheTripOfTheirCode)
{
    auto* w = new TfrmEscaneoMultiple(session, ajustes);
    w->show();
    EXPECT_TRUE(w->GuardarPDF()->isChecked());
    EXPECT_TRUE(w->DocumentacionDevuelta()->isChecked());
    EXPECT_EQ(w->Estado(), QStringLiteral("Estado: Listo"));
    QStringList paths;
    // Just the first page carries a code, that of the fixture's trip; the two after it have none
    // and must be filed by following it.
    const QList<QImage> paginas = {hoja(TextoQRViaje(1, ano, codigo)), hoja(), hoja()};
    for (int i = 0; i < paginas.size(); ++i) {
        paths.append(files.filePath(QStringLiteral("p%1.png").arg(i)));
        // Stops the test if a page cannot be written, since the window would otherwise be loading
        // a missing file.
        ASSERT_TRUE(paginas[i].save(paths.last()));
    }
    w->CargaFicheros(paths);
    EXPECT_TRUE(dialogs.texts().contains(QStringLiteral("Carga desde ficheros completada."))) << dialogs.texts().join('|').toStdString();
    EXPECT_EQ(documentos(), 1);
    EXPECT_TRUE(marcado());
    // The log is expected to count two pages out of the three loaded, the one with the code being
    // left out, while the table gets one row because the pages are joined in one PDF.
    EXPECT_TRUE(w->Registro()->toPlainText().contains(QStringLiteral("2 documentos añadidos en viajes - ID 1-%1-%2-.").arg(ano).arg(codigo)));
    // Files loaded from disk belong to the user, so they must still be there after filing, unlike
    // the temporary pages of a scan.
    for (const QString& p : paths)
        EXPECT_TRUE(QFileInfo::exists(p));
    w->close();
}

TEST_F(ScanWindow, FeederOfTheTestScannerIsOfferedAndScanned)
{
    ASSERT_TRUE(sanetest::ready());
    ajustes.Escaner = sanetest::kDevice;
    auto* w = new TfrmEscaneoMultiple(session, ajustes);
    // Answers the choice of trip without a dialog. The lambda captures by reference, so it may run
    // only while the fixture is alive.
    w->SeleccionaViaje = [&]() -> std::optional<TViajeElegido> { return TViajeElegido{1, ano, codigo}; };
    w->show();
    w->CompruebaEscaner();
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Digitalización desde [test:0]"));
    EXPECT_TRUE(w->Alimentador()->isEnabled());
    w->Digitaliza();
    EXPECT_TRUE(dialogs.texts().contains(QStringLiteral("Digitalización completada."))) << dialogs.texts().join('|').toStdString();
    EXPECT_EQ(w->Estado(), QStringLiteral("Estado: Finalizado"));
    // One row for the whole feeder, because joining into one PDF is left on.
    EXPECT_EQ(documentos(), 1);
    EXPECT_TRUE(marcado());
    EXPECT_TRUE(QDir::temp().entryList({QStringLiteral("Escaneado-*.jpg")}).isEmpty()) << "page files are removed";
    w->close();
}

// The test options: "Modo:" (default "Memoria") and "Guardar imágenes intermedias" with the log;
// the scanner's resolution shown and the one chosen used for the scan.
TEST_F(ScanWindow, ChosenResolutionAndModeAreUsedForTheScan)
{
    ASSERT_TRUE(sanetest::ready());
    // A folder apart from root, so the intermediate JPEG files are not counted among the filed
    // ones below.
    QTemporaryDir intermedias;
    ajustes.Escaner = sanetest::kDevice;
    auto* w = new TfrmEscaneoMultiple(session, ajustes);
    w->SeleccionaViaje = [&]() -> std::optional<TViajeElegido> { return TViajeElegido{1, ano, codigo}; };
    w->show();
    EXPECT_EQ(w->Modo()->currentText(), QStringLiteral("Memoria"));
    EXPECT_EQ(w->Modo()->count(), 3);
    EXPECT_EQ(w->Modo()->itemText(1), QStringLiteral("Fichero (No implementado)"));
    EXPECT_FALSE(w->ImagenesIntermedias()->isVisible());
    // The checkbox is looked up by its visible text, so rewording that label leaves the log closed
    // and the next check fails.
    for (QCheckBox* c : w->findChildren<QCheckBox*>())
        if (c->text() == QStringLiteral("Mostrar registro"))
            c->setChecked(true);
    EXPECT_TRUE(w->ImagenesIntermedias()->isVisible());
    // The value before the scanner has been asked; checking the scanner replaces it with 75.
    EXPECT_EQ(w->Resolucion(), 200);

    w->CompruebaEscaner();
    EXPECT_EQ(w->Resolucion(), 75) << "the scanner's current resolution";
    EXPECT_TRUE(w->NumeroResolucion()->isVisible()) << "a range is a number box";
    // 100 differs from both the initial 200 and the scanner's 75, so the width of the filed images
    // shows which resolution was really used.
    w->NumeroResolucion()->setValue(100);
    w->Modo()->setCurrentIndex(0);
    // Without PDF each page is filed as its own JPEG, which lets the test open the images and
    // expect more than one row.
    w->GuardarPDF()->setChecked(false);
    w->CarpetaIntermedias = intermedias.path();
    w->ImagenesIntermedias()->setChecked(true);
    w->Digitaliza();
    EXPECT_TRUE(dialogs.texts().contains(QStringLiteral("Digitalización completada."))) << dialogs.texts().join('|').toStdString();
    EXPECT_GT(documentos(), 1);
    int paginas = 0;
    QDirIterator it(root.path(), {QStringLiteral("*.jpg")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        ++paginas;
        // The page is taken as 60 mm wide: 60 / 25.4 * 100 is about 236 pixels. At 75 it would be
        // about 177 and at 200 about 472, both far outside the tolerance of 2.
        EXPECT_NEAR(QImage(it.next()).width(), 60 / 25.4 * 100, 2);
    }
    EXPECT_EQ(paginas, documentos());
    const QStringList escritas = QDir(intermedias.path()).entryList(QDir::Files);
    // Each filed page must have left one RAW and one BW image, so both counts equal the number of
    // pages.
    EXPECT_EQ(escritas.filter(QStringLiteral("-RAW.jpg")).size(), paginas);
    EXPECT_EQ(escritas.filter(QStringLiteral("-BW.jpg")).size(), paginas);
    EXPECT_TRUE(QDir::temp().entryList({QStringLiteral("Escaneado-*")}).isEmpty()) << "page files are removed";
    w->close();
}

// The steps of a scan in the status bar, in order: connecting, scanning, preparing, then each
// page as its rows arrive and as its code is looked for, and the end.
TEST_F(ScanWindow, TheStatusBarFollowsTheScanPageByPage)
{
    ASSERT_TRUE(sanetest::ready());
    // Small reads, so that a page arrives in several blocks.
    sanetest::ExtraSettings lecturas("read-limit true\nread-limit-size 8192\n");
    ASSERT_TRUE(lecturas.ok());
    ajustes.Escaner = sanetest::kDevice;
    auto* w = new TfrmEscaneoMultiple(session, ajustes);
    w->SeleccionaViaje = [&]() -> std::optional<TViajeElegido> { return TViajeElegido{1, ano, codigo}; };
    w->show();
    w->CompruebaEscaner();
    QStringList pasos;
    // Connected after the scanner check, so the list holds the steps of the scan alone. The window
    // is the context object, which ends the connection when it is destroyed.
    QObject::connect(w, &TfrmEscaneoMultiple::EstadoCambiado, w, [&pasos](const QString& s) { pasos << s; });
    w->Digitaliza();
    EXPECT_TRUE(dialogs.texts().contains(QStringLiteral("Digitalización completada."))) << dialogs.texts().join('|').toStdString();

    // In this order (other steps may come between them).
    const QStringList esperados = {"Conectando con el escáner", "Escaneando", "Preparando", "Página 1", "Página 1, 100%",
                                   "Procesando imagen", "Analizando presencia de códigos QR", "Imagen procesada buscando QR",
                                   "Página 2", "Página 2, 100%", "Imagen procesada buscando QR", "Finalizado"};
    qsizetype desde = 0;
    for (const QString& e : esperados) {
        // Matches whole entries, so "Página 1" is not satisfied by "Página 1, 100%". Searching on
        // from just after the last match also makes the repeated "Imagen procesada buscando QR"
        // need two separate entries, one for each page.
        const qsizetype i = pasos.indexOf(e, desde);
        ASSERT_GE(i, 0) << "missing or out of order: " << e.toStdString() << " in " << pasos.join(" | ").toStdString();
        desde = i + 1;
    }
    // The first page's rows in several blocks, the percentage only growing.
    int anterior = -1, intermedios = 0;
    static const QRegularExpression porcentaje(QStringLiteral("^Página 1, (\\d+)%$"));
    for (const QString& p : pasos)
        if (const auto m = porcentaje.match(p); m.hasMatch()) {
            const int v = m.captured(1).toInt();
            // Strictly greater, so a repeated percentage fails too; starting from -1 lets a first
            // value of 0 pass.
            EXPECT_GT(v, anterior) << p.toStdString();
            anterior = v;
            // 0 and 100 do not count: steps of 0, 40 and 100 give one intermediate value. At least
            // one is needed to show that the page was reported while still arriving.
            if (v > 0 && v < 100) ++intermedios;
        }
    EXPECT_GT(intermedios, 0) << pasos.join(" | ").toStdString();
    EXPECT_EQ(w->Estado(), QStringLiteral("Estado: Finalizado"));
    w->resize(900, 600);
    // The variable only has to exist, whatever its value, for the picture in the source tree to be
    // overwritten; otherwise it goes to the test's private temporary folder.
    const QString out = qEnvironmentVariableIsSet("VELMORA_UPDATE_SCREENSHOTS")
                            ? QStringLiteral(VELMORA_SOURCE_DIR "/docs/screenshots/digitalizacion.png")
                            : QDir::temp().filePath(QStringLiteral("digitalizacion.png"));
    EXPECT_TRUE(w->grab().toImage().save(out)) << out.toStdString();
    w->close();
}

// What SANE answers becomes the window's words: an empty feeder is the warning and no page is
// scanned; every other failure of the scanner is told with its cause, and nothing is filed.
TEST_F(ScanWindow, EachScannerFailureIsToldWithItsCause)
{
    ASSERT_TRUE(sanetest::ready());
    struct Caso {
        const char* estado;   // the test backend's answer to every read
        int icono;
        const char* texto;
        // The status bar text without its "Estado: " prefix, which is added when comparing.
        const char* barra;
    };
    // Running out of paper is the one case with a warning icon and a bar back at "Listo"; the
    // others share the error icon, the same opening line and the interrupted state.
    const Caso casos[] = {
        {"SANE_STATUS_NO_DOCS", mbIconWarning, "No se ha detectado papel en el alimentador.", "Listo"},
        {"SANE_STATUS_JAMMED", mbIconError, "Ha ocurrido un error digitalizando:\r\nEl papel se ha atascado en el alimentador.",
         "Digitalización interrumpida"},
        {"SANE_STATUS_COVER_OPEN", mbIconError, "Ha ocurrido un error digitalizando:\r\nLa tapa del escáner está abierta.",
         "Digitalización interrumpida"},
        {"SANE_STATUS_DEVICE_BUSY", mbIconError, "Ha ocurrido un error digitalizando:\r\nEl escáner está ocupado.",
         "Digitalización interrumpida"},
        {"SANE_STATUS_IO_ERROR", mbIconError, "Ha ocurrido un error digitalizando:\r\nError de comunicación con el escáner.",
         "Digitalización interrumpida"},
        {"SANE_STATUS_ACCESS_DENIED", mbIconError, "Ha ocurrido un error digitalizando:\r\nNo hay permiso para usar el escáner.",
         "Digitalización interrumpida"},
    };
    ajustes.Escaner = sanetest::kDevice;
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.estado);
        // Lives for one turn of the loop and is made before the window, so each case scans with
        // its own status.
        sanetest::ExtraSettings respuesta(QByteArray("read-status-code ") + c.estado + '\n');
        ASSERT_TRUE(respuesta.ok());
        auto* w = new TfrmEscaneoMultiple(session, ajustes);
        // Counts how often the window asks for a trip; with no page scanned it must never ask.
        int elecciones = 0;
        w->SeleccionaViaje = [&]() -> std::optional<TViajeElegido> {
            ++elecciones;
            return TViajeElegido{1, ano, codigo};
        };
        w->show();
        // Drops the dialogs of earlier cases and of opening the window, so the count below is that
        // of this scan.
        dialogs.shown.clear();
        w->Digitaliza();
        // Must stop the test on a mismatch, because first() below needs a list that is not empty.
        ASSERT_EQ(dialogs.shown.size(), 1) << dialogs.texts().join('|').toStdString();
        EXPECT_EQ(dialogs.shown.first().text, QString::fromUtf8(c.texto));
        EXPECT_EQ(dialogs.shown.first().icon(), c.icono);
        EXPECT_EQ(w->Estado(), QStringLiteral("Estado: ") + QString::fromUtf8(c.barra));
        EXPECT_EQ(elecciones, 0) << "nothing to file";
        // The database is shared by all the cases, so a row filed by an earlier one would show up
        // here as well.
        EXPECT_EQ(documentos(), 0);
        EXPECT_FALSE(marcado());
        w->close();
    }

    // A scanner that cannot be reached.
    ajustes.Escaner = QStringLiteral("test:9");
    auto* w = new TfrmEscaneoMultiple(session, ajustes);
    w->show();
    dialogs.shown.clear();
    w->Digitaliza();
    // The checking's error is a deferred notice, shown by the main window.
    const MensajePendiente aviso = MensajePendienteActual();
    // Only the beginning is compared, since the cause that follows the last colon is left open.
    EXPECT_TRUE(aviso.texto.startsWith(QStringLiteral("Error comunicando o no existe origen seleccionado: "
                                                      "No se puede acceder al escáner test:9: ")))
        << aviso.texto.toStdString();
    EXPECT_EQ(aviso.icono, mbIconError);
    EXPECT_EQ(w->Estado(), QStringLiteral("Estado: No se puede acceder al escáner"));
    w->close();
}

// A trip that cannot be marked as documented: the group is not filed and the window says why.
TEST_F(ScanWindow, ATripThatCannotBeMarkedIsToldAndItsPagesKept)
{
    // Created before the trigger, whose body refers to it by name.
    testsupport::exec(db.connection(), QStringLiteral("CREATE EXCEPTION E_PRUEBA_MARCA 'el transporte no admite cambios'"));
    // Rejects just the updates that leave the mark at 1, so other changes to a trip still go
    // through. It makes the marking step fail inside the database, where the window cannot foresee
    // it.
    testsupport::exec(db.connection(), QStringLiteral("CREATE TRIGGER T_PRUEBA_MARCA FOR VIAJES BEFORE UPDATE AS BEGIN "
                                                      "IF (NEW.DOCUMENTACIONDEVUELTA = 1) THEN EXCEPTION E_PRUEBA_MARCA; END"));
    auto* w = new TfrmEscaneoMultiple(session, ajustes);
    w->show();
    const QString pagina = files.filePath(QStringLiteral("p.png"));
    const QString codigoPagina = files.filePath(QStringLiteral("c.png"));
    ASSERT_TRUE(hoja(TextoQRViaje(1, ano, codigo)).save(codigoPagina));
    ASSERT_TRUE(hoja().save(pagina));
    // The page with the code goes first so that the second one is grouped under its trip and the
    // failure hits a group with something to file.
    w->CargaFicheros({codigoPagina, pagina});
    EXPECT_TRUE(dialogs.texts().join('|').contains(QStringLiteral("Ha ocurrido un error actualizando la información del transporte:\r\n")))
        << dialogs.texts().join('|').toStdString();
    EXPECT_TRUE(w->Registro()->toPlainText().contains(QStringLiteral("Error actualizando datos en viajes - ID 1-%1-%2-: ").arg(ano).arg(codigo)))
        << w->Registro()->toPlainText().toStdString();
    // The closing message must be missing, or the user would read the failed load as finished.
    EXPECT_FALSE(dialogs.texts().contains(QStringLiteral("Carga desde ficheros completada.")));
    EXPECT_EQ(documentos(), 0) << "filed and marked together, or neither";
    EXPECT_FALSE(marcado());
    EXPECT_TRUE(QFileInfo::exists(pagina));
    w->close();
}
