// The documents frame, the company documents window, the rename dialog and the e-mail windows
// on the demo database, with real files, SANE's test scanner and the local SMTP sink.
#include "core/ContextoSesion.h"
#include "core/tests/ScriptedDialogs.h"
#include "db/Transaction.h"
#include "output/Documentos.h"
#include "output/tests/MailTestServers.h"
#include "output/tests/SaneTestScanner.h"
#include "output/ui/CorreoElectronico.h"
#include "output/ui/DocumentoRenombrar.h"
#include "output/ui/EmpresaDocumentos.h"
#include "output/ui/FrameDocumentos.h"
#include "testsupport/TestDatabase.h"
#include "widgets/WindowRegistry.h"
#include "testsupport/DemoEmpresa.h"
#include "tools/DemoGenerator.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QMenu>
#include <QUrl>
#include <gtest/gtest.h>

using testsupport::scalar;

namespace {

// Creates missing parent folders first, so a path such as "otro/factura.pdf" works in a fresh
// temporary folder. It returns the path it was given, which lets calls nest directly in the file
// lists passed to the code under test. The file is closed when the function returns, so its bytes
// are on disk by the time the caller uses it.
QString writeFile(const QString& path, const QByteArray& data)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(data);
    return path;
}

// A file that is missing or cannot be opened reads as empty. A check against the expected bytes
// then fails as a normal mismatch and the test goes on.
QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QString scan(const QString& path, int w, int h)
{
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(QColor(250, 250, 245));
    QPainter p(&img);
    p.setPen(Qt::darkGray);
    // The step h / 24 and the divisor w / 3 are integers and must not become zero, so h has to be
    // at least 24 and w at least 3. With 600 x 800 the lines start at y = 133 and follow every 33
    // pixels up to 694. The modulo makes the right edge ragged: at y = 133 the line is 931 % 200 =
    // 131 pixels short of the margin and ends at 409.
    for (int y = h / 6; y < h - h / 8; y += h / 24)
        p.drawLine(w / 10, y, w - w / 10 - (y * 7) % (w / 3), y);
    p.setPen(QPen(Qt::black, 3));
    p.drawRect(w / 12, h / 20, w / 3, h / 14);
    p.end();
    QDir().mkpath(QFileInfo(path).absolutePath());
    // The format is named explicitly, so the content is JPEG whatever the case or form of the
    // extension in the path.
    img.save(path, "JPEG");
    return path;
}

// Writes a PDF with one line of text on each page. Unlike writeFile and scan it does not create
// the parent folder, so the path must lie in a folder that already exists.
QString pdf(const QString& path, int pages)
{
    QPdfWriter w(path);
    QPainter p(&w);
    QFont f = p.font();
    f.setPointSize(28);
    p.setFont(f);
    for (int i = 0; i < pages; ++i) {
        // The writer starts with its first page open, so a new one is asked for only from the
        // second round on. Two pages need a single newPage call; calling it in the first round too
        // would leave a blank page in front.
        if (i)
            w.newPage();
        p.drawText(600, 1200, QStringLiteral("Certificado ISO 9001 — página %1").arg(i + 1));
    }
    // Ending the painter completes the PDF on disk, so the file is whole before its path is
    // returned.
    p.end();
    return path;
}

// A mail with a plain text part and one base64 attachment. Sender and subject are encoded words,
// so the window only shows their accents if it decodes the headers. The company window test checks
// the decoded subject, the sender's name and address, and the attachment's name and bytes, so a
// change here needs the same change there.
const QByteArray kEml =
    "From: =?UTF-8?Q?Naviera_Mediterr=C3=A1nea?= <reservas@naviera.example>\r\n"
    "To: Tráfico <trafico@transportes-levante.es>\r\n"
    "Subject: =?UTF-8?Q?Confirmaci=C3=B3n_de_reserva?=\r\n"
    "Date: Tue, 05 Mar 2024 10:15:00 +0100\r\n"
    "MIME-Version: 1.0\r\n"
    "Content-Type: multipart/mixed; boundary=\"b1\"\r\n\r\n"
    "--b1\r\nContent-Type: text/plain; charset=utf-8\r\n\r\nConfirmamos la reserva del contenedor.\r\n"
    "--b1\r\nContent-Type: application/pdf\r\nContent-Disposition: attachment; filename=\"reserva.pdf\"\r\n"
    "Content-Transfer-Encoding: base64\r\n\r\nJVBERi0xLjQK\r\n--b1--\r\n";

// Googletest builds a new fixture for each test, so every test starts with its own demo database,
// empty folders and dialog script, and no document or remembered address passes from one test to
// the next.
class DocumentWindows : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The demo data has to be in place before the queries below, which read the company's name
        // and the first trip from it.
        testsupport::llenaDemo(db.connection());
        TAjustesEmpresa e;
        e.EmpresaCodigo = 1;
        e.EmpresaClientesEmpresa = 1;
        session.EstableceEmpresa(e);
        // All storage paths are derived from the temporary root and company 1, the same company
        // the session is set to. Stored documents therefore land in a folder that goes away with
        // the fixture.
        ajustes.Rutas = TRutasDocumentos::DesdeRaiz(root.path(), 1);
        ajustes.PDF.Autor = scalar(db.connection(), QStringLiteral("SELECT RAZONSOCIAL FROM EMPRESAS WHERE CODIGO = 1")).toString();
        ajustes.Rutas.Crea();
        // Year and code are read by two queries with the same ORDER BY, which makes both values
        // come from the same trip. Changing the order in only one of them could pair the year of
        // one trip with the code of another.
        const QVariant ano = scalar(db.connection(), QStringLiteral("SELECT FIRST 1 ANO FROM VIAJES ORDER BY ANO, CODIGO"));
        const QVariant codigo = scalar(db.connection(), QStringLiteral("SELECT FIRST 1 CODIGO FROM VIAJES ORDER BY ANO, CODIGO"));
        tripYear = ano.toString();
        tripCode = codigo.toString();
    }

    // A frame on the demo trip.
    std::unique_ptr<TframeDocumentos> tripFrame(db::Transaction* t = nullptr)
    {
        auto f = std::make_unique<TframeDocumentos>(session);
        f->Ajustes = ajustes;
        f->RutaDocumentos = ajustes.Rutas.RutaDocumentosViajes;
        f->Empresa = 1;
        f->OrigenTabla = QStringLiteral("viajes");
        f->OrigenID1 = QStringLiteral("1");
        f->OrigenID2 = tripYear;
        f->OrigenID3 = tripCode;
        f->OrigenID4 = QString(QLatin1String(""));
        // Null by default. When a test passes its own transaction, the frame works inside it and
        // the test decides by commit or rollback what remains.
        f->Transaccion = t;
        f->resize(1000, 640);
        // Comes after the fields are filled in, because it works from them: it creates the year
        // folder out of RutaDocumentos and OrigenID2.
        f->Inicializa();
        return f;
    }

    // Counts the whole table, not just the trip's documents. The tests that compare it with 0 and
    // 1 rely on the demo data bringing no documents of its own.
    int rows() { return scalar(db.connection(), QStringLiteral("SELECT COUNT(*) FROM DOCUMENTOS")).toInt(); }

    // Declared before the session because the session is built from its connection. Members are
    // destroyed in reverse order, so the database also outlives the session.
    testsupport::TestDatabase db{testsupport::TestDatabase::Transportes};
    TContextoSesion session{db.connection(), db.connection()};
    ScriptedDialogs dialogs;
    // The first folder holds what the program stores, the second the source files the tests make.
    // Keeping them apart lets a test search the storage root for leftovers without finding its own
    // input.
    QTemporaryDir root, files;
    TAjustesDocumentos ajustes;
    QString tripYear, tripCode;
};

} // namespace

// Takes one frame through a long chain of actions where each step builds on the documents left by
// the one before. The list grows to 2, 3, 4 and 5 documents and ends at 4 after the deletion, so a
// step inserted in the middle shifts the indexes used later.
TEST_F(DocumentWindows, FrameLoadsDropsRenamesRotatesCopiesAndDeletesTripDocuments)
{
    auto frame = tripFrame();
    EXPECT_EQ(frame->Miniaturas()->count(), 0);
    EXPECT_EQ(frame->Visor()->currentIndex(), 0) << "no document: panels hidden";
    const QString folder = ajustes.Rutas.RutaDocumentosViajes + tripYear + QStringLiteral("/");
    EXPECT_TRUE(QFileInfo(folder).isDir()) << "Inicializa creates the year folder";

    // Loaded from disk: lower-case extension, display name as the file's.
    frame->CargarDesdeDisco({writeFile(files.filePath(QStringLiteral("Factura.PDF")), "%PDF-1.4\n%%EOF\n"),
                             writeFile(files.filePath(QStringLiteral("LEEME")), "sin extension")});
    ASSERT_EQ(frame->Documentos().size(), 2);
    EXPECT_EQ(frame->Documentos()[0].Extension, QStringLiteral(".pdf"));
    EXPECT_EQ(frame->Documentos()[0].NombreOriginal, QStringLiteral("Factura.PDF"));
    EXPECT_EQ(frame->Documentos()[0].Orden, 1);
    // A name without a dot, such as LEEME, is stored with the extension .dat.
    EXPECT_EQ(frame->Documentos()[1].Extension, QStringLiteral(".dat"));
    // The stored file is named after the document's code, F plus code plus extension, and not
    // after its display name. Its bytes must equal the source.
    EXPECT_EQ(readFile(folder + QStringLiteral("F%1.pdf").arg(frame->Documentos()[0].Codigo)), "%PDF-1.4\n%%EOF\n");

    // Dropped files (uri-list) keep the extension's case; the same name again, answered no, adds a second one.
    const QString foto = scan(files.filePath(QStringLiteral("CMR.JPG")), 600, 800);
    QMimeData drop;
    drop.setUrls({QUrl::fromLocalFile(foto)});
    frame->Soltar(&drop);
    ASSERT_EQ(frame->Documentos().size(), 3);
    // A copy, so the code stays at hand while the frame's list is reloaded and reordered. Its
    // NombreOriginal still holds the old name after the rename below.
    const TDocumento cmr = frame->Documentos()[2];
    EXPECT_EQ(cmr.Extension, QStringLiteral(".JPG"));
    // The answer is queued before the drop because the question is asked inside Soltar. The new
    // file is factura.pdf and the stored one Factura.PDF, so the question also shows that names
    // are compared without regard to case.
    dialogs.answer(idNo);
    QMimeData again;
    again.setUrls({QUrl::fromLocalFile(writeFile(files.filePath(QStringLiteral("otro/factura.pdf")), "%PDF otro"))});
    frame->Soltar(&again);
    ASSERT_EQ(frame->Documentos().size(), 4);
    EXPECT_TRUE(dialogs.texts().contains(QStringLiteral("Ya existe un documento con ese nombre. ¿Desea sobreescribirlo?")));

    // Pasted picture content without a file.
    QImage pegada(40, 30, QImage::Format_RGB32);
    pegada.fill(Qt::red);
    // Allocated on the heap because the clipboard takes ownership of the object. The drops above
    // can use local objects since the test itself keeps them alive during the call.
    auto* clip = new QMimeData;
    clip->setImageData(pegada);
    QGuiApplication::clipboard()->setMimeData(clip);
    frame->Pegar();
    ASSERT_EQ(frame->Documentos().size(), 5);
    EXPECT_EQ(frame->Documentos()[4].NombreOriginal, QStringLiteral("(Arrastrado).png"));

    // The picture is shown; rename through the dialog's rule; rotate.
    frame->Selecciona({cmr.Codigo});
    EXPECT_EQ(frame->Visor()->currentIndex(), 1);
    // Takes the place of the rename dialog. The callback gets the full current name and the
    // extension with its dot, changes the name in place and returns true to accept. Here "CMR
    // firmado" plus ".JPG" gives "CMR firmado.JPG", with the extension's case kept.
    frame->pideNombre = [](QString& nombre, const QString& extension) {
        EXPECT_EQ(TFrmDocumentoRenombrar::NombreSinExtension(nombre), QStringLiteral("CMR"));
        nombre = QStringLiteral("CMR firmado") + extension;
        return true;
    };
    frame->Renombrar();
    EXPECT_EQ(scalar(db.connection(), QStringLiteral("SELECT NOMBREORIGINAL FROM DOCUMENTOS WHERE CODIGO = :C"),
                     {{QStringLiteral("C"), cmr.Codigo}}).toString(),
              QStringLiteral("CMR firmado.JPG"));
    frame->Selecciona({cmr.Codigo});
    frame->Girar(90);
    // Read back from disk, so the check covers the stored file and not just the view: a 600 x 800
    // picture turned by 90 degrees must be 800 x 600.
    const QImage girada(folder + QStringLiteral("F%1.JPG").arg(cmr.Codigo));
    EXPECT_EQ(girada.size(), QSize(800, 600));
    // Queued as the reply to the prompt for degrees. It is not a whole number, so the notice is
    // expected.
    dialogs.textInputs.push_back(QStringLiteral("noventa"));
    frame->GirarSeleccionandoGrados();
    EXPECT_TRUE(dialogs.texts().contains(QStringLiteral("Los grados se deben especificar en números enteros.")));

    // Copy: the clipboard holds copies under the display names.
    frame->Copiar();
    const QList<QUrl> urls = QGuiApplication::clipboard()->mimeData()->urls();
    ASSERT_EQ(urls.size(), 1);
    EXPECT_EQ(QFileInfo(urls.first().toLocalFile()).fileName(), QStringLiteral("CMR firmado.JPG"));

    // Printing a selection with a PDF opens every file instead.
    QStringList opened;
    // Replaces the opening of files, so the test records the names and no external viewer starts.
    frame->abreFichero = [&opened](const QString& f) { opened << QFileInfo(f).fileName(); };
    frame->Selecciona({frame->Documentos()[0].Codigo, cmr.Codigo});
    frame->Imprimir();
    EXPECT_EQ(opened.size(), 2);

    // Delete the second: orders 1..4 remain and its file goes.
    const TDocumento second = frame->Documentos()[1];
    // The path has to be worked out before the deletion, while the document is still in the list.
    // This is the LEEME document, the second one loaded.
    const QString secondFile = frame->RutaFichero(second);
    ASSERT_TRUE(QFileInfo::exists(secondFile));
    frame->Selecciona({second.Codigo});
    dialogs.answer(idYes);
    frame->Eliminar();
    EXPECT_FALSE(QFileInfo::exists(secondFile));
    ASSERT_EQ(frame->Documentos().size(), 4);
    // Removing order 2 from 1 to 5 leaves 1, 3, 4 and 5, which must be renumbered without a gap.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(frame->Documentos()[i].Orden, i + 1);
    EXPECT_EQ(frame->Miniaturas()->count(), 4);
}

// The frame works in a transaction that belongs to the test. The first half rolls it back and
// expects neither row nor file; the second adds the same document again, changes its key and
// commits.
TEST_F(DocumentWindows, OwnersTransactionDecidesWhetherFilesStayAndReKeyingMovesThem)
{
    db::Transaction owner(db.connection());
    {
        // The inner block ends the frame's life after the rollback, so the checks that follow see
        // the state with both the transaction undone and the frame gone.
        auto frame = tripFrame(&owner);
        frame->CargarDesdeDisco({writeFile(files.filePath(QStringLiteral("albaran.pdf")), "%PDF albaran")});
        ASSERT_EQ(frame->Documentos().size(), 1);
        EXPECT_EQ(frame->Miniaturas()->count(), 1);
        owner.rollback();
    }
    EXPECT_EQ(rows(), 0);
    // Walks the whole storage root and includes hidden files, so a temporary or renamed leftover
    // would be found too. Only files count; the empty year folder may stay.
    QDirIterator it(root.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    EXPECT_FALSE(it.hasNext()) << "the owner's cancel leaves no file: " << (it.hasNext() ? it.next().toStdString() : "");

    auto frame = tripFrame(&owner);
    frame->CargarDesdeDisco({writeFile(files.filePath(QStringLiteral("albaran.pdf")), "%PDF albaran")});
    // Kept now because the filter set below empties the list, and the code is needed to find the
    // file and the row afterwards.
    const int codigo = frame->Documentos()[0].Codigo;
    // A category filter hides it; re-keying still takes it.
    testsupport::exec(db.connection(), QStringLiteral("INSERT INTO TIPODOCUMENTO (EMPRESA, CODIGO, TIPO) VALUES (1, 5, 'CMR')"));
    // The document has no category, so a filter on category 5 leaves the visible list empty. That
    // proves CambiaCodigo works from the stored key and not from what is on screen.
    frame->FiltroTiposIDs = QStringLiteral("5");
    frame->AbreLista();
    EXPECT_TRUE(frame->Documentos().isEmpty());
    frame->CambiaCodigo(QStringLiteral("1"), QStringLiteral("2031"), QStringLiteral("77"), QString(QLatin1String("")));
    owner.commit();
    // The second part of the key names the folder, so the change to 2031 has to move the file
    // there. Its own name does not change, as it depends only on the document's code.
    EXPECT_EQ(readFile(ajustes.Rutas.RutaDocumentosViajes + QStringLiteral("2031/F%1.pdf").arg(codigo)), "%PDF albaran");
    EXPECT_EQ(scalar(db.connection(), QStringLiteral("SELECT ORIGENID2 || '-' || ORIGENID3 FROM DOCUMENTOS WHERE CODIGO = :C"),
                     {{QStringLiteral("C"), codigo}}).toString(),
              QStringLiteral("2031-77"));
}

// Scans one page from SANE's test device through the frame, follows it into storage as a PDF, and
// then repeats the scan with a device that does not exist.
TEST_F(DocumentWindows, SaneTestScannerDeliversAPageToTheFrame)
{
    ASSERT_TRUE(sanetest::ready());
    auto frame = tripFrame();
    frame->Ajustes.Escaner = sanetest::kDevice;
    frame->Ajustes.DocumentosAPDF = true;
    frame->Escanear();
    ASSERT_TRUE(dialogs.texts().contains(QStringLiteral("Digitalización completada."))) << dialogs.texts().join('|').toStdString();
    ASSERT_EQ(frame->Documentos().size(), 1);
    const TDocumento d = frame->Documentos()[0];
    EXPECT_EQ(d.Extension, QStringLiteral(".pdf"));
    EXPECT_TRUE(d.NombreOriginal.startsWith(QStringLiteral("Escaneado-")));
    EXPECT_TRUE(readFile(frame->RutaFichero(d)).startsWith("%PDF"));
    EXPECT_TRUE(frame->ListaEscaneado.isEmpty());
    // The page that arrived is stored at its size: 60 x 80 mm (170 x 227 points) scanned at 75 dpi.
    if (!QStandardPaths::findExecutable(QStringLiteral("pdfinfo")).isEmpty()) {
        QProcess info;
        info.start(QStringLiteral("pdfinfo"), {frame->RutaFichero(d)});
        info.waitForFinished();
        const auto m = QRegularExpression(QStringLiteral("Page size:\\s+([\\d.]+) x ([\\d.]+) pts"))
                           .match(QString::fromUtf8(info.readAllStandardOutput()));
        ASSERT_TRUE(m.hasMatch());
        // One pixel at 75 dpi is 72 / 75 = 0.96 points, so the tolerance of 2 points allows for
        // about two pixels of rounding.
        EXPECT_NEAR(m.captured(1).toDouble(), 60 / 25.4 * 72, 2.0);
        EXPECT_NEAR(m.captured(2).toDouble(), 80 / 25.4 * 72, 2.0);
    }
    // This is the system's temporary folder, not one of the fixture's, so a matching file left by
    // something else would fail the check as well.
    const QDir temp = QDir::temp();
    EXPECT_TRUE(temp.entryList({QStringLiteral("Escaneado-*.jpg")}).isEmpty()) << "page files are removed";

    // An unknown device is told as an error and adds nothing.
    frame->Ajustes.Escaner = QStringLiteral("noexiste:0");
    frame->Escanear();
    EXPECT_TRUE(dialogs.texts().last().startsWith(QStringLiteral("Error: "))) << dialogs.texts().last().toStdString();
    // The one row is from the successful scan above.
    EXPECT_EQ(rows(), 1);
}

// Sends a document from the frame through the real e-mail window to a local SMTP sink, then
// inspects the bytes that arrived, the temporary copy and the remembered address.
TEST_F(DocumentWindows, EmailWindowSendsTheSelectedDocumentUnderItsName)
{
    mailtest::SmtpSink sink;
    bool missing = false;
    const QString why = sink.start({}, &missing);
    // Two outcomes are kept apart: if what the sink needs is missing the test is skipped, while
    // any other reason for not starting is a failure.
    if (missing)
        GTEST_SKIP() << why.toStdString();
    ASSERT_TRUE(why.isEmpty()) << why.toStdString();

    // The account goes into the fixture's settings before tripFrame, which hands them to the
    // frame. The port is known only once the sink has started.
    ajustes.EmailConfigGeneral.EmailTipoEnvio = QStringLiteral("IMAP");
    ajustes.EmailConfigGeneral.EmailSMTPServidor = QStringLiteral("127.0.0.1");
    ajustes.EmailConfigGeneral.EmailSMTPPuerto = sink.port();
    ajustes.EmailConfigGeneral.EmailSMTPUsuario = QStringLiteral("trafico@transportes-levante.es");
    ajustes.EmailConfigGeneral.EmailNombre = QStringLiteral("Tráfico");
    auto frame = tripFrame();
    frame->CargarDesdeDisco({writeFile(files.filePath(QStringLiteral("CMR 57.pdf")), "%PDF-1.4 cmr del viaje")});
    // The rename makes the display name differ from the name of the loaded file and from the
    // stored F name, so the attachment's name in the mail shows which of them was used.
    frame->pideNombre = [](QString& n, const QString& ext) { n = QStringLiteral("CMR firmado") + ext; return true; };
    frame->Selecciona({frame->Documentos()[0].Codigo});
    frame->Renombrar();
    frame->Selecciona({frame->Documentos()[0].Codigo});

    QString attached;
    bool sentOk = false;
    // Called with the new mail window before it is shown, which is the chance to look at its
    // attachments and replace its modal display. A failed ASSERT in here returns only from the
    // lambda, not from the test.
    frame->alCrearCorreo = [&](QWidget* w) {
        auto* correo = static_cast<TfrmCorreoElectronico*>(w);
        ASSERT_EQ(correo->lstAnexos().size(), 1);
        attached = correo->lstAnexos().first();
        // Stands in for running the dialog modally: it shows the window, fills in the fields,
        // presses the button and returns the dialog's result code. EnvioCorrecto is copied out
        // here because the window is gone once EnviarPorEmail returns.
        correo->muestraModal = [&](QDialog* d) {
            auto* c = static_cast<TfrmCorreoElectronico*>(d);
            c->show();
            c->cbPara()->setEditText(QStringLiteral("cliente@example.com"));
            c->edtAsunto()->setText(QStringLiteral("CMR del viaje"));
            c->redtMensaje()->setPlainText(QStringLiteral("Adjuntamos el CMR firmado."));
            c->findChild<QPushButton*>(QStringLiteral("btnAceptar"))->click();
            sentOk = c->EnvioCorrecto;
            return c->result();
        };
    };
    frame->EnviarPorEmail();
    EXPECT_TRUE(sentOk);
    ASSERT_EQ(sink.received().size(), 1);
    const QByteArray sent = sink.received().first().bytes;
    EXPECT_TRUE(sent.contains("filename=\"CMR firmado.pdf\"")) << sent.left(2000).toStdString();
    // Twenty base64 characters stand for the first 15 bytes, "%PDF-1.4 cmr de". Comparing just
    // this start keeps the check independent of where the mail breaks its encoded lines.
    EXPECT_TRUE(sent.contains(QByteArray("%PDF-1.4 cmr del viaje").toBase64().left(20)));
    EXPECT_FALSE(QFileInfo::exists(attached)) << "the named copy goes with the window";
    // The address is remembered for this list.
    EXPECT_EQ(scalar(db.connection(), QStringLiteral("SELECT VALOR FROM MRU WHERE LISTAMRU = 'Emails'")).toString(),
              QStringLiteral("cliente@example.com"));
}

// Sends to a local port with no server behind it, then reuses the same window to ask for related
// documents where there are none.
TEST_F(DocumentWindows, FailedSendKeepsTheWindowOpenAndStoresNoAddress)
{
    const int port = mailtest::freePort();   // nothing listens
    TEmailConfig cuenta;
    cuenta.EmailTipoEnvio = QStringLiteral("IMAP");
    cuenta.EmailSMTPServidor = QStringLiteral("127.0.0.1");
    cuenta.EmailSMTPPuerto = port;
    TfrmCorreoElectronico w(session, cuenta, ajustes.Rutas);
    w.show();
    w.cbPara()->setEditText(QStringLiteral("nadie@example.com"));
    // The sending window stays open on an error until "Aceptar".
    QTimer::singleShot(0, [] {
        QTimer* t = new QTimer;
        // Looks every 50 ms for the visible sending window and presses its button as soon as that
        // is visible too. Polling is needed because the button only matters once the attempt has
        // failed, at a moment the test cannot know.
        QObject::connect(t, &QTimer::timeout, t, [t] {
            for (QWidget* top : QApplication::topLevelWidgets())
                if (top->objectName() == QLatin1String("frmCorreoEnvio") && top->isVisible()) {
                    auto* ok = top->findChild<QPushButton*>(QStringLiteral("btnAceptar"));
                    if (ok && ok->isVisible()) {
                        ok->click();
                        // Deferred because the timer is still inside its own timeout handler;
                        // deleting it directly would destroy the object that is running. Once
                        // gone, it cannot press the button of a later window.
                        t->deleteLater();
                    }
                }
        });
        t->start(50);
    });
    // The polling has to be set up before this click, since the sending window opens while the
    // click is being handled. Both windows name their button btnAceptar, so this one is looked up
    // from w.
    w.findChild<QPushButton*>(QStringLiteral("btnAceptar"))->click();
    EXPECT_FALSE(w.EnvioCorrecto);
    EXPECT_TRUE(w.isVisible());
    EXPECT_FALSE(scalar(db.connection(), QStringLiteral("SELECT COUNT(*) FROM MRU")).toInt());

    // Related documents of a trip with none: the notice.
    w.OrigenTabla = QStringLiteral("viajes");
    w.OrigenID1 = QStringLiteral("1");
    w.OrigenID2 = tripYear;
    w.OrigenID3 = tripCode;
    // The window was first shown without a document key. It is hidden and shown again so that it
    // takes the key in and offers the button for the carrier's documents.
    w.hide();
    w.show();
    auto* docs = w.findChild<QPushButton*>(QStringLiteral("btnDocsTransportista"));
    ASSERT_TRUE(docs && docs->isVisible());
    docs->click();
    EXPECT_EQ(dialogs.texts().last(), QStringLiteral("No hay documentos relacionados para adjuntar."));
}

TEST_F(DocumentWindows, RenameDialogKeepsTheExtension)
{
    struct Case { QString original, typed, expected; };
    // The extension is what follows the last dot: "foto.v2.JPG" splits into "foto.v2" and ".JPG",
    // so typing "foto" gives "foto.JPG". A name without a dot has an empty extension and takes the
    // typed text as it is. An empty entry is not refused here and leaves only ".pdf".
    for (const Case& c : {Case{"Albaran 12.pdf", "Albaran firmado", "Albaran firmado.pdf"},
                          Case{"Albaran 12.pdf", "", ".pdf"},
                          Case{"LEEME", "Nota", "Nota"},
                          Case{"foto.v2.JPG", "foto", "foto.JPG"}}) {
        TFrmDocumentoRenombrar d(c.original);
        // Edit field and label together must always rebuild the original name, so nothing is lost
        // when the name is split.
        EXPECT_EQ(d.edtNombre()->text() + d.findChild<QLabel*>(QStringLiteral("lblExtension"))->text(), c.original);
        d.edtNombre()->setText(c.typed);
        EXPECT_EQ(d.NombreOriginal(), c.expected);
    }
}

// Stores four documents of different kinds for the company, opens the window through the registry
// and checks the mail view, the attachment download, the categories and a screenshot.
TEST_F(DocumentWindows, CompanyDocumentsWindowOfTheDemoCompany)
{
    testsupport::exec(db.connection(), QStringLiteral("INSERT INTO TIPODOCUMENTO (EMPRESA, CODIGO, TIPO) VALUES (1, 1, 'Certificados')"));
    testsupport::exec(db.connection(), QStringLiteral("INSERT INTO TIPODOCUMENTO (EMPRESA, CODIGO, TIPO) VALUES (1, 2, 'Contratos')"));
    testsupport::exec(db.connection(), QStringLiteral("INSERT INTO TIPODOCUMENTO (EMPRESA, CODIGO, TIPO) VALUES (1, 3, 'Seguros')"));
    {
        db::Transaction t(db.connection());
        TUtilDocumentos util(t, ajustes.Rutas, ajustes.PDF);
        const QString e = QString(QLatin1String(""));
        // The order of this list fixes the indexes used below: 1 is the insurance picture and 2
        // the mail.
        util.AnadirDocumentos({pdf(files.filePath(QStringLiteral("Certificado ISO 9001.pdf")), 2),
                               scan(files.filePath(QStringLiteral("Póliza de seguro.jpg")), 1240, 1754),
                               writeFile(files.filePath(QStringLiteral("Reserva naviera.eml")), kEml),
                               scan(files.filePath(QStringLiteral("Tarjeta de transporte.jpg")), 1000, 640)},
                              1, QStringLiteral("empresas"), QStringLiteral("1"), e, e, e, false, false, false);
        // Committed before the window is opened, as its frame is expected to list all four
        // documents.
        t.commit();
    }
    bool created = false;
    // The factory runs only if no window is registered under this name, and created tells whether
    // it did. AbreEmpresaDocumentos must use the same name, or the next check would get a second
    // window.
    TFrmEmpresaDocumentos* w = widgets::openOnce<TFrmEmpresaDocumentos>(
        QStringLiteral("FrmEmpresaDocumentos"), [&] { return new TFrmEmpresaDocumentos(session, ajustes); }, &created);
    ASSERT_TRUE(created);
    EXPECT_EQ(AbreEmpresaDocumentos(session, ajustes), w) << "a second call brings the first window";
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Documentos de la empresa"));
    EXPECT_EQ(w->findChild<QLabel*>(QStringLiteral("lblEmpresa"))->text(), ajustes.PDF.Autor);
    TframeDocumentos* frame = w->frameDocumentos();
    ASSERT_EQ(frame->Documentos().size(), 4);

    // The stored mail is read for display.
    frame->Selecciona({frame->Documentos()[2].Codigo});
    EXPECT_EQ(frame->Visor()->currentIndex(), 3);
    EXPECT_EQ(w->findChild<QLabel*>(QStringLiteral("lblAsunto"))->text(), QStringLiteral("Confirmación de reserva"));
    // The label shows only the sender's name; the address is reached through the label's copy
    // action, tested below.
    EXPECT_EQ(w->findChild<QLabel*>(QStringLiteral("lblDe"))->text(), QStringLiteral("Naviera Mediterránea"));
    auto* adjuntos = w->findChild<QListWidget*>(QStringLiteral("lstAdjuntosCorreo"));
    ASSERT_EQ(adjuntos->count(), 1);
    EXPECT_EQ(adjuntos->item(0)->text(), QStringLiteral("reserva.pdf"));
    adjuntos->setCurrentRow(0);
    const QString bajado = files.filePath(QStringLiteral("bajado.pdf"));
    // Queued as the target the save dialog returns, so it has to be there before the action is
    // triggered.
    dialogs.files.push_back(bajado);
    for (QAction* a : adjuntos->actions())
        if (a->text() == QLatin1String("Descargar adjunto"))
            a->trigger();
    EXPECT_EQ(readFile(bajado), "%PDF-1.4\n");
    for (QAction* a : w->findChild<QLabel*>(QStringLiteral("lblDe"))->actions())
        a->trigger();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("reservas@naviera.example"));

    frame->Selecciona({frame->Documentos()[1].Codigo});
    EXPECT_EQ(frame->Visor()->currentIndex(), 1);
    // Categories ticked in the list are written at once, also in rows.
    auto* categorias = w->findChild<QListWidget*>(QStringLiteral("lstCategorias"));
    ASSERT_EQ(categorias->count(), 3);
    // Items 0 and 2 are the categories with codes 1 and 3. The same choice is stored twice, as the
    // text "1;3" in the document and as two rows in the link table, and both have to agree.
    categorias->item(0)->setCheckState(Qt::Checked);
    categorias->item(2)->setCheckState(Qt::Checked);
    const int codigo = frame->Documentos()[1].Codigo;
    EXPECT_EQ(scalar(db.connection(), QStringLiteral("SELECT IDSTIPODOCUMENTO FROM DOCUMENTOS WHERE CODIGO = :C"),
                     {{QStringLiteral("C"), codigo}}).toString(),
              QStringLiteral("1;3"));
    EXPECT_EQ(scalar(db.connection(), QStringLiteral("SELECT COUNT(*) FROM DOCUMENTOTIPODOCUMENTO WHERE CODIGODOCUMENTO = :C"),
                     {{QStringLiteral("C"), codigo}}).toInt(), 2);
    w->resize(1120, 660);
    // Gives the resized window time to lay itself out and repaint before it is grabbed.
    QTest::qWait(200);
    const QImage shot = w->grab().toImage();
    // Only the presence of the variable counts, not its value. With it the picture in the source
    // tree is overwritten; otherwise the shot goes to the temporary folder and an ordinary run
    // leaves the sources unchanged.
    const QString out = qEnvironmentVariableIsSet("VELMORA_UPDATE_SCREENSHOTS")
                            ? QStringLiteral(VELMORA_SOURCE_DIR "/docs/screenshots/documentos-empresa.png")
                            : QDir::temp().filePath(QStringLiteral("documentos-empresa.png"));
    QDir().mkpath(QFileInfo(out).absolutePath());
    EXPECT_TRUE(shot.save(out));
    w->close();
}

// Picks one customer and one carrier address through the search dialogs, sends a mail to both and
// checks that the recipients are remembered as one entry.
TEST_F(DocumentWindows, AddressSearchesAppendToTheRecipientsAndTheWholeTextIsRemembered)
{
    mailtest::SmtpSink sink;
    bool missing = false;
    const QString why = sink.start({}, &missing);
    if (missing)
        GTEST_SKIP() << why.toStdString();
    ASSERT_TRUE(why.isEmpty()) << why.toStdString();
    TEmailConfig cuenta;
    cuenta.EmailTipoEnvio = QStringLiteral("IMAP");
    cuenta.EmailSMTPServidor = QStringLiteral("127.0.0.1");
    cuenta.EmailSMTPPuerto = sink.port();
    cuenta.EmailSMTPUsuario = QStringLiteral("trafico@transportes-levante.es");
    TfrmCorreoElectronico w(session, cuenta, ajustes.Rutas);
    // Takes the highest carrier code among contacts with an e-mail, so the preset carrier is sure
    // to have an address to offer.
    w.TransCodigo = scalar(db.connection(), QStringLiteral("SELECT MAX(TRANSPORTISTA) FROM TRANSPORTISTASCONTACTOS"
                                                           " WHERE EMAIL <> ''")).toInt();
    w.show();

    // The search dialog that opens next: take its first entry.
    QStringList chosen;
    // Has to be called before the click that opens the dialog. The click does not return while the
    // modal dialog is open, but the zero timer fires inside the dialog's own event loop and
    // accepts it from there.
    auto pickFirst = [&chosen] {
        QTimer::singleShot(0, [&chosen] {
            auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            ASSERT_TRUE(d);
            auto* list = d->findChild<QListWidget*>();
            ASSERT_TRUE(list && list->currentItem()) << "the demo company has contacts with e-mail";
            // The address is taken from the item's data, not from its visible text, so it can be
            // compared with the recipients field and the EMAIL column.
            chosen << list->currentItem()->data(Qt::UserRole).toString();
            d->accept();
        });
    };
    pickFirst();
    w.findChild<QToolButton*>(QStringLiteral("btnPara"))->click();   // the last search: customers
    EXPECT_EQ(w.CurrentSearching, QStringLiteral("clientes"));
    pickFirst();
    // The button's menu chooses another kind of search, and CurrentSearching must follow that
    // choice.
    for (QAction* a : w.findChild<QToolButton*>(QStringLiteral("btnPara"))->menu()->actions())
        if (a->objectName() == QLatin1String("mnitransportistas"))
            a->trigger();
    EXPECT_EQ(w.CurrentSearching, QStringLiteral("transportistas"));
    ASSERT_EQ(chosen.size(), 2);
    // The preset carrier's contacts come first.
    EXPECT_EQ(scalar(db.connection(), QStringLiteral("SELECT FIRST 1 TRANSPORTISTA FROM TRANSPORTISTASCONTACTOS WHERE EMAIL = :E"),
                     {{QStringLiteral("E"), chosen[1]}}).toInt(),
              w.TransCodigo);
    const QString para = chosen[0] + QStringLiteral(";") + chosen[1];
    EXPECT_EQ(w.cbPara()->currentText(), para);

    w.findChild<QPushButton*>(QStringLiteral("btnAceptar"))->click();
    EXPECT_TRUE(w.EnvioCorrecto);
    ASSERT_EQ(sink.received().size(), 1);
    // The two addresses are stored as a single value joined by a semicolon, not as two entries.
    EXPECT_EQ(scalar(db.connection(), QStringLiteral("SELECT VALOR FROM MRU WHERE LISTAMRU = 'Emails'")).toString(), para);
    // The next window offers it.
    TfrmCorreoElectronico next(session, cuenta, ajustes.Rutas);
    // Index 0 means the text is the first entry. Looking in the copy field shows that it offers
    // the same remembered list as the recipients field, where the text was entered.
    EXPECT_EQ(next.cbCC()->findText(para), 0);
}

// Marks two of three trip documents for the driver and checks that one button attaches just those
// two and its counterpart removes them again, leaving other attachments alone.
TEST_F(DocumentWindows, RelatedDriverDocumentsComeAndGoTogether)
{
    {
        db::Transaction t(db.connection());
        TUtilDocumentos(t, ajustes.Rutas, {}).AnadirDocumentos(
            {writeFile(files.filePath(QStringLiteral("dni.pdf")), "dni"), writeFile(files.filePath(QStringLiteral("carnet.pdf")), "carnet"),
             writeFile(files.filePath(QStringLiteral("factura.pdf")), "factura")},
            1, QStringLiteral("viajes"), QStringLiteral("1"), tripYear, tripCode, QString(QLatin1String("")), false, false, false);
        // Works in the same transaction as the lines above, so it sees the three documents before
        // they are committed.
        TAlmacenDocumentos a(t, ajustes.Rutas.RutaDocumentosViajes);
        TClaveDocumentos k{1, QStringLiteral("viajes"), {QStringLiteral("1"), tripYear, tripCode, QString(QLatin1String(""))}};
        QList<TDocumento> docs = a.Lista(k);
        ASSERT_EQ(docs.size(), 3);
        // Only dni.pdf and carnet.pdf get the mark. The invoice stays without it and so must not
        // be among the attachments.
        for (int i : {0, 1}) {
            docs[i].AdjuntarAConductor = true;
            a.Guarda(docs[i]);
        }
        t.commit();
    }
    TfrmCorreoElectronico w(session, TEmailConfig{}, ajustes.Rutas);
    // The key is set before the window is shown, so the right buttons are visible from the start.
    w.OrigenTabla = QStringLiteral("viajes");
    w.OrigenID1 = QStringLiteral("1");
    w.OrigenID2 = tripYear;
    w.OrigenID3 = tripCode;
    w.OrigenID4 = QString(QLatin1String(""));
    w.show();
    auto* docs = w.findChild<QPushButton*>(QStringLiteral("btnDocsConductor"));
    auto* quitar = w.findChild<QPushButton*>(QStringLiteral("btnQuitarDocsConductor"));
    ASSERT_TRUE(docs->isVisible());
    EXPECT_FALSE(w.findChild<QPushButton*>(QStringLiteral("btnDocsFacturas"))->isVisible());
    docs->click();
    ASSERT_EQ(w.lstAnexos().size(), 2);
    EXPECT_TRUE(quitar->isVisible());
    // The two buttons take turns: attaching hides this one and shows the one for removal, and
    // removing swaps them back.
    EXPECT_FALSE(docs->isVisible());
    const QString extra = writeFile(files.filePath(QStringLiteral("extra.txt")), "12345");
    // lstAnexos gives access to the window's own list, so this append changes it directly. The
    // visible list does not follow until RefrescaAnexos is called.
    w.lstAnexos().append(extra);
    w.RefrescaAnexos();
    EXPECT_EQ(w.findChild<QListWidget*>(QStringLiteral("lstSoloNombres"))->item(2)->text(), QStringLiteral("extra.txt (5 bytes)"));
    // Removal takes out only what the driver button added. The extra file, appended after those
    // two, must survive.
    quitar->click();
    EXPECT_EQ(w.lstAnexos(), QStringList{extra});
    EXPECT_TRUE(docs->isVisible());
    EXPECT_FALSE(quitar->isVisible());
}

// Uses an ordinary file as the parent of the storage folder. No folder can be made beneath a file,
// so Inicializa has to fail at creating the year folder and say so.
TEST_F(DocumentWindows, AStorageFolderThatCannotBeMadeDisablesAddingDocuments)
{
    // A file where the trips folder should be.
    const QString blocked = files.filePath(QStringLiteral("ocupado"));
    writeFile(blocked, "no soy una carpeta");
    // Filled in by hand instead of through tripFrame, because that helper calls Inicializa itself
    // and the blocked path has to be set before that.
    TframeDocumentos frame(session);
    frame.Ajustes = ajustes;
    frame.RutaDocumentos = blocked + QStringLiteral("/Viajes/");
    frame.Empresa = 1;
    frame.OrigenTabla = QStringLiteral("viajes");
    frame.OrigenID1 = QStringLiteral("1");
    frame.OrigenID2 = tripYear;
    frame.OrigenID3 = tripCode;
    frame.OrigenID4 = QString(QLatin1String(""));
    frame.Inicializa();
    // The message must name the full folder that was tried, including the year taken from the
    // trip's key.
    EXPECT_EQ(dialogs.texts().last(), QStringLiteral("Hay un problema con la ruta de almacenamiento de documentos:\r\n")
                                          + blocked + QStringLiteral("/Viajes/") + tripYear
                                          + QStringLiteral("/\r\nNo es posible guardar nuevos documentos."));
    EXPECT_FALSE(frame.findChild<QAction*>(QStringLiteral("btnEscanear"))->isEnabled());
    EXPECT_FALSE(frame.findChild<QAction*>(QStringLiteral("btnCargarImagen"))->isEnabled());
    EXPECT_TRUE(frame.findChild<QAction*>(QStringLiteral("btnPegar"))->isEnabled());
}
