// The document store on the demo database: rows, stored files, listing, renaming, deleting,
// re-keying and merging, with real files in a temporary documents tree.
#include "base/Excepciones.h"
#include "db/Query.h"
#include "db/Transaction.h"
#include "output/Documentos.h"
#include "output/UtilMRU.h"
#include "output/VelJPGToPDF.h"
#include "testsupport/TestDatabase.h"
#include "testsupport/DemoEmpresa.h"
#include "tools/DemoGenerator.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <csignal>

using testsupport::scalar;

namespace {

// Creates the folders on the way, so a file can be put straight into a year folder that does not
// exist yet, and replaces any earlier content. The file is closed on return, so the bytes can be
// read back at once.
QString writeFile(const QString& path, const QByteArray& data)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(data);
    return path;
}

// A file that cannot be opened gives empty bytes, so comparing with real content also checks that
// the file exists.
QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A scan-like picture of the given pixel size, saved as JPEG.
QString jpeg(const QString& path, int w, int h, QColor color = Qt::white)
{
    // A format without transparency, which JPEG could not store.
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(color);
    QPainter p(&img);
    p.drawText(QRect(0, 0, w, h), Qt::AlignCenter, QStringLiteral("Albarán"));
    // The painter has to let go of the image before it is saved.
    p.end();
    QDir().mkpath(QFileInfo(path).absolutePath());
    // The format is named, so it does not depend on how the extension is written, as in photo.JPG.
    img.save(path, "JPEG");
    return path;
}

// The writer starts with its first page open, so newPage is called only from the second on: 2
// pages need one call. Ending the painter completes the file before its path is returned.
QString pdfPages(const QString& path, int pages)
{
    QPdfWriter w(path);
    QPainter p(&w);
    for (int i = 0; i < pages; ++i) {
        if (i)
            w.newPage();
        p.drawText(100, 100, QStringLiteral("Página %1").arg(i + 1));
    }
    p.end();
    return path;
}

// Waits up to 60 seconds and returns standard output followed by standard error, not mixed in time
// order. The exit code is handed over only to a caller that asks for it.
QString run(const QString& program, const QStringList& args, int* exitCode = nullptr)
{
    QProcess proc;
    proc.start(program, args);
    proc.waitForFinished(60000);
    if (exitCode)
        *exitCode = proc.exitCode();
    return QString::fromUtf8(proc.readAllStandardOutput() + proc.readAllStandardError());
}

// Gives -1 when pdfinfo prints no page count, so a file it cannot read is not mistaken for one
// with a number of pages.
int pageCount(const QString& pdf)
{
    const QString info = run(QStringLiteral("pdfinfo"), {pdf});
    const auto m = QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(info);
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

// Hidden files waiting for a commit, anywhere under the tree.
QStringList pendingFiles(const QString& root)
{
    QStringList out;
    // QDir::Hidden is needed because a name that starts with a dot is hidden on Unix and would be
    // passed over. The test on the first character then drops the files already in place.
    QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString f = it.next();
        if (QFileInfo(f).fileName().startsWith(QLatin1Char('.')))
            out.append(f);
    }
    return out;
}

// Gives each test a database filled with the demo company, the key of one trip, a customer and two
// temporary folders. root holds the store's tree and files holds the caller's inputs, so a search
// under root finds only what the store, or the test on purpose, has put there.
class DocumentStore : public ::testing::Test {
protected:
    void SetUp() override
    {
        testsupport::llenaDemo(db.connection());
        rutas = TRutasDocumentos::DesdeRaiz(root.path(), 1);
        // Uses the same ordering as the query for the number, so year and number belong to the
        // same trip.
        const QVariant ano = scalar(db.connection(), QStringLiteral("SELECT FIRST 1 ANO FROM VIAJES ORDER BY ANO, CODIGO"));
        const QVariant codigo = scalar(db.connection(), QStringLiteral("SELECT FIRST 1 CODIGO FROM VIAJES ORDER BY ANO, CODIGO"));
        ASSERT_TRUE(codigo.isValid()) << "the demo company has trips";
        viaje.Empresa = 1;
        viaje.OrigenTabla = QStringLiteral("viajes");
        // The parts of a trip's key are company, year and number, in that order. The second part
        // also chooses the year folder.
        viaje.OrigenID[0] = QStringLiteral("1");
        viaje.OrigenID[1] = ano.toString();
        viaje.OrigenID[2] = codigo.toString();
        viaje.OrigenID[3] = QString(QLatin1String(""));
        cliente = scalar(db.connection(), QStringLiteral("SELECT FIRST 1 CODIGO FROM CLIENTES ORDER BY CODIGO")).toInt();
        ASSERT_GT(cliente, 0);
    }

    // Writes a file as a user would have it before adding it, outside the store's tree.
    QString input(const QString& name, const QByteArray& data) { return writeFile(files.filePath(name), data); }

    testsupport::TestDatabase db{testsupport::TestDatabase::Transportes};
    QTemporaryDir root, files;
    TRutasDocumentos rutas;
    TClaveDocumentos viaje;
    int cliente = 0;
};

} // namespace

TEST(DocumentNames, FolderAndFileOfEachKind)
{
    const TRutasDocumentos r = TRutasDocumentos::DesdeRaiz(QStringLiteral("/datos/docs"), 1);
    EXPECT_EQ(r.RutaImagenes, QStringLiteral("/datos/docs/1/"));
    // tabla and ano choose the folder; codigo makes the name unless old, with linea, gives a
    // legacy one.
    struct Case { QString tabla, ano; int codigo; QString old; int linea; QString ext, expected; };
    const QList<Case> cases = {
        {"viajes", "2024", 18342, {}, 0, ".pdf", "/datos/docs/1/Viajes/2024/F18342.pdf"},
        {"viajesincidencias", "2023", 7, {}, 0, ".jpg", "/datos/docs/1/Viajes/2023/F7.jpg"},
        {"clientes", "57", 9, {}, 0, ".pdf", "/datos/docs/1/Clientes/F9.pdf"},
        {"facturasajenas", "2024", 3, {}, 0, ".pdf", "/datos/docs/1/Facturas Recibidas/2024/F3.pdf"},
        {"logisticaalbsalida", "2022", 4, {}, 0, ".pdf", "/datos/docs/1/Logística Salida/2022/F4.pdf"},
        {"empresas", "", 5, {}, 0, ".pdf", "/datos/docs/1/Empresa/F5.pdf"},
        {"cuentasbancosempresa", "2", 6, {}, 0, ".pdf", "/datos/docs/1/Bancos/F6.pdf"},
        // Legacy names: a year and a number, any other integer, and a text.
        {"viajes", "2024", 1, "2024123", 2, ".jpg", "/datos/docs/1/Viajes/2024/2024000123002.jpg"},
        {"viajes", "2024", 1, "ABC-7", 2, ".jpg", "/datos/docs/1/Viajes/2024/ABC-7002.jpg"},
        {"conductores", "8", 1, "45", 11, ".pdf", "/datos/docs/1/Conductores/000045011.pdf"},
        // Outside the store: no path.
        {"presupuestos", "2024", 1, {}, 0, ".pdf", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TUtilDocumentos::CalculaRutaFichero(r, c.tabla, c.ano, c.codigo, c.old, c.linea, c.ext), c.expected)
            << c.tabla.toStdString() << " " << c.old.toStdString();
    // A year can never lead out of the folder.
    EXPECT_THROW(CarpetaDocumentos(r, QStringLiteral("viajes"), QStringLiteral("../../etc")), EVelmora);
}

TEST_F(DocumentStore, TripFilesAreStoredOnlyWhenTheirRowsAreCommitted)
{
    // Upper case extensions, to see that the store keeps them as the user's file has them.
    const QString albaran = input(QStringLiteral("Albarán firmado.PDF"), "%PDF-1.4\nalbaran\n");
    const QString foto = input(QStringLiteral("photo.JPG"), "jpeg bytes");
    const QString carpeta = CarpetaDocumentos(rutas, viaje.OrigenTabla, viaje.OrigenID[1]);
    {
        db::Transaction t(db.connection());
        TUtilDocumentos util(t, rutas, {});
        // The result is the order of the last document added, 2 here and 5 once three more follow.
        // The three flags at the end mean attach to invoices, convert to PDF and join everything
        // into one document.
        EXPECT_EQ(util.AnadirDocumentos({albaran, foto}, 1, viaje.OrigenTabla, viaje.OrigenID[0], viaje.OrigenID[1],
                                        viaje.OrigenID[2], viaje.OrigenID[3], false, false, false),
                  2);
        // Nothing under a stored name yet.
        EXPECT_TRUE(QDir(carpeta).entryList(QDir::Files).isEmpty());
        // Until the commit the copies exist only as hidden files, and the rollback has to remove
        // them along with the rows.
        t.rollback();
    }
    EXPECT_TRUE(pendingFiles(root.path()).isEmpty()) << "a rolled back row leaves no file";
    EXPECT_EQ(scalar(db.connection(), QStringLiteral("SELECT COUNT(*) FROM DOCUMENTOS")).toInt(), 0);

    db::Transaction t(db.connection());
    TUtilDocumentos util(t, rutas, {});
    EXPECT_EQ(util.AnadirDocumentos({albaran, foto}, 1, viaje.OrigenTabla, viaje.OrigenID[0], viaje.OrigenID[1],
                                    viaje.OrigenID[2], viaje.OrigenID[3], true, false, false),
              2);
    t.commit();
    // t is used again after its commit, so this reads the rows as stored.
    TAlmacenDocumentos almacen(t, rutas.RutaDocumentosViajes);
    const QList<TDocumento> docs = almacen.Lista(viaje);
    ASSERT_EQ(docs.size(), 2);
    EXPECT_EQ(docs[0].Orden, 1);
    EXPECT_EQ(docs[0].NombreOriginal, QStringLiteral("Albarán firmado.PDF"));
    EXPECT_EQ(docs[0].Extension, QStringLiteral(".PDF"));
    EXPECT_TRUE(docs[0].AdjuntarAFactura);
    EXPECT_EQ(docs[1].NombreOriginal, QStringLiteral("photo.JPG"));
    EXPECT_EQ(docs[1].Extension, QStringLiteral(".JPG"));
    const QString stored = almacen.RutaFichero(docs[0]);
    // The file is named by the document's code and not by the user's name, so two documents called
    // the same do not collide.
    EXPECT_EQ(stored, carpeta + QStringLiteral("F%1.PDF").arg(docs[0].Codigo));
    EXPECT_EQ(readFile(stored), "%PDF-1.4\nalbaran\n");
    EXPECT_EQ(readFile(almacen.RutaFichero(docs[1])), "jpeg bytes");
    EXPECT_TRUE(pendingFiles(root.path()).isEmpty());

    // Three more continue the order.
    db::Transaction t2(db.connection());
    TUtilDocumentos util2(t2, rutas, {});
    // The same picture is given twice: each one becomes a document of its own, with orders 3 and
    // 4, and the PDF gets 5.
    EXPECT_EQ(util2.AnadirDocumentos({foto, foto, albaran}, 1, viaje.OrigenTabla, viaje.OrigenID[0],
                                     viaje.OrigenID[1], viaje.OrigenID[2], viaje.OrigenID[3], false, false, false),
              5);
    t2.commit();

    // Listed for e-mails: only the two flagged for invoices, then all of them.
    TDMDocumentos dm(db.connection(), 1, 1, rutas);
    QStringList ficheros, nombres;
    // The third flag keeps only documents marked for invoices. The three added last were stored
    // without the mark, so two remain, with names in step with the files.
    dm.ObtenerListaDocumentos(ficheros, &nombres, viaje.OrigenID[0], viaje.OrigenID[1], viaje.OrigenID[2],
                              viaje.OrigenID[3], viaje.OrigenTabla, false, false, true, false);
    EXPECT_EQ(ficheros, (QStringList{stored, almacen.RutaFichero(docs[1])}));
    EXPECT_EQ(nombres, (QStringList{QStringLiteral("Albarán firmado.PDF"), QStringLiteral("photo.JPG")}));
    ficheros.clear();
    // "*" in a key part matches any value, here any company and any year. Without the invoice flag
    // all 2 + 3 documents come.
    dm.ObtenerListaDocumentos(ficheros, nullptr, QStringLiteral("*"), QStringLiteral("*"), viaje.OrigenID[2],
                              viaje.OrigenID[3], viaje.OrigenTabla, false, false, false, false);
    EXPECT_EQ(ficheros.size(), 5);
}

TEST_F(DocumentStore, CustomerDocumentsLiveUnderTheCustomerFileCompany)
{
    const QString contrato = input(QStringLiteral("Contrato.pdf"), "%PDF-1.4\ncontrato\n");
    // For a customer the second key part is the customer's code, where a trip has its year. It
    // must not turn into a folder.
    const QString cod = QString::number(cliente);
    {
        db::Transaction t(db.connection());
        TUtilDocumentos util(t, rutas, {});
        util.AnadirDocumentos({contrato}, 1, QStringLiteral("clientes"), QStringLiteral("1"), cod, QString(QLatin1String("")),
                              QString(QLatin1String("")), true, false, false);
        t.commit();
    }
    // The table held no document before this one, so the highest code is the one just added.
    const int codigo = scalar(db.connection(), QStringLiteral("SELECT MAX(CODIGO) FROM DOCUMENTOS")).toInt();
    const QString stored = rutas.RutaDocumentosClientes + QStringLiteral("F%1.pdf").arg(codigo);
    EXPECT_TRUE(QFileInfo::exists(stored)) << "no year folder for customers";

    // Company 2 shares company 1's customer file: it finds the customer's documents there.
    TDMDocumentos dm(db.connection(), 2, 1, rutas);
    QStringList ficheros;
    dm.ObtenerListaDocumentos(ficheros, nullptr, QStringLiteral("1"), cod, QString(QLatin1String("")),
                              QString(QLatin1String("")), QStringLiteral("clientes"), false, false, false, false);
    EXPECT_EQ(ficheros, QStringList{stored});
    // Company 2 with a customer file of its own. The key passed still says "1" and nothing is
    // found, so the customer file company decides and not the first key part.
    TDMDocumentos own(db.connection(), 2, 2, rutas);
    ficheros.clear();
    own.ObtenerListaDocumentos(ficheros, nullptr, QStringLiteral("1"), cod, QString(QLatin1String("")),
                               QString(QLatin1String("")), QStringLiteral("clientes"), false, false, false, false);
    EXPECT_TRUE(ficheros.isEmpty());

    // Renaming changes the display name only.
    db::Transaction t(db.connection());
    TAlmacenDocumentos almacen(t, rutas.RutaDocumentosClientes);
    // The record is read, changed in one field and written back whole, so the other fields keep
    // their stored values.
    TDocumento d = *almacen.Lee(1, codigo);
    d.NombreOriginal = QStringLiteral("Contrato firmado.pdf");
    almacen.Guarda(d);
    t.commit();
    EXPECT_EQ(scalar(db.connection(), QStringLiteral("SELECT NOMBREORIGINAL FROM DOCUMENTOS WHERE CODIGO = :C"),
                     {{QStringLiteral("C"), codigo}}).toString(),
              QStringLiteral("Contrato firmado.pdf"));
    // The path depends on the code, so the file stays where it was under the new display name.
    EXPECT_TRUE(QFileInfo::exists(stored));

    // Deleted: gone from the list and from the folder.
    almacen.Elimina(*almacen.Lee(1, codigo));
    t.commit();
    EXPECT_FALSE(QFileInfo::exists(stored));
    ficheros.clear();
    dm.ObtenerListaDocumentos(ficheros, nullptr, QStringLiteral("1"), cod, QString(QLatin1String("")),
                              QString(QLatin1String("")), QStringLiteral("clientes"), false, false, false, false);
    EXPECT_TRUE(ficheros.isEmpty());
}

TEST_F(DocumentStore, DeletingRenumbersAndRemovesFileAndCategoriesAtCommit)
{
    // The categories that the documents below are linked to.
    testsupport::exec(db.connection(), QStringLiteral("INSERT INTO TIPODOCUMENTO (EMPRESA, CODIGO, TIPO) VALUES (1, 1, 'CMR')"));
    testsupport::exec(db.connection(), QStringLiteral("INSERT INTO TIPODOCUMENTO (EMPRESA, CODIGO, TIPO) VALUES (1, 2, 'Albarán')"));
    QStringList inputs;
    for (int i = 1; i <= 4; ++i)
        inputs << input(QStringLiteral("doc%1.pdf").arg(i), QByteArray("%PDF doc ") + QByteArray::number(i));
    db::Transaction t(db.connection());
    // Another trip's documents are never renumbered with this one's.
    TClaveDocumentos otro = viaje;
    // The other trip shares table, company and year and differs only in its number, so renumbering
    // by less than the whole key would show.
    otro.OrigenID[2] = QStringLiteral("99999");
    TUtilDocumentos(t, rutas, {}).AnadirDocumentos(inputs.mid(0, 3), 1, otro.OrigenTabla, otro.OrigenID[0],
                                                  otro.OrigenID[1], otro.OrigenID[2], otro.OrigenID[3], false, false, false);
    TUtilDocumentos(t, rutas, {}).AnadirDocumentos(inputs, 1, viaje.OrigenTabla, viaje.OrigenID[0], viaje.OrigenID[1],
                                                  viaje.OrigenID[2], viaje.OrigenID[3], false, false, false);
    TAlmacenDocumentos almacen(t, rutas.RutaDocumentosViajes);
    QList<TDocumento> docs = almacen.Lista(viaje);
    ASSERT_EQ(docs.size(), 4);
    // A list separated by semicolons, which Guarda turns into one row of DOCUMENTOTIPODOCUMENTO
    // for each category.
    docs[1].IdsTipoDocumento = QStringLiteral("1;2");
    almacen.Guarda(docs[1]);
    docs[2].IdsTipoDocumento = QStringLiteral("2");
    almacen.Guarda(docs[2]);
    t.commit();

    // Category filter: either category.
    TFiltroDocumentos filtro;
    // The filter separates with commas and allows spaces. The document with both categories comes
    // once, plus the one that has only 2, so two in all. Asking for 1 leaves just the first.
    filtro.IdsTipo = QStringLiteral("1, 2");
    EXPECT_EQ(almacen.Lista(viaje, filtro).size(), 2);
    filtro.IdsTipo = QStringLiteral("1");
    EXPECT_EQ(almacen.Lista(viaje, filtro).size(), 1);

    // Taken before the delete, to look for the file once the record is gone.
    const QString deleted = almacen.RutaFichero(docs[1]);
    almacen.Elimina(docs[1]);
    EXPECT_TRUE(QFileInfo::exists(deleted)) << "the file stays until the commit";
    t.commit();
    EXPECT_FALSE(QFileInfo::exists(deleted));
    const QList<TDocumento> rest = almacen.Lista(viaje);
    ASSERT_EQ(rest.size(), 3);
    // The second of 1, 2, 3, 4 is gone, and the remaining 1, 3, 4 close up to 1, 2, 3. Their codes
    // stay, as the file names are made from them.
    EXPECT_EQ((QList<int>{rest[0].Orden, rest[1].Orden, rest[2].Orden}), (QList<int>{1, 2, 3}));
    const QList<TDocumento> others = almacen.Lista(otro);
    ASSERT_EQ(others.size(), 3);
    EXPECT_EQ((QList<int>{others[0].Orden, others[1].Orden, others[2].Orden}), (QList<int>{1, 2, 3}));
    EXPECT_EQ((QList<int>{rest[0].Codigo, rest[1].Codigo, rest[2].Codigo}),
              (QList<int>{docs[0].Codigo, docs[2].Codigo, docs[3].Codigo}));
    // The category links go with the deleted document, while the one of the third document is
    // still there.
    EXPECT_EQ(scalar(db.connection(), QStringLiteral("SELECT COUNT(*) FROM DOCUMENTOTIPODOCUMENTO WHERE CODIGODOCUMENTO = :C"),
                     {{QStringLiteral("C"), docs[1].Codigo}}).toInt(), 0);
    EXPECT_EQ(scalar(db.connection(), QStringLiteral("SELECT COUNT(*) FROM DOCUMENTOTIPODOCUMENTO WHERE CODIGODOCUMENTO = :C"),
                     {{QStringLiteral("C"), docs[2].Codigo}}).toInt(), 1);

    // A delete rolled back keeps the file.
    const QString kept = almacen.RutaFichero(rest[0]);
    // The row is deleted within the transaction but the file waits for the commit, so a rollback
    // has nothing to bring back from disk.
    almacen.Elimina(rest[0]);
    t.rollback();
    EXPECT_TRUE(QFileInfo::exists(kept));
}

TEST_F(DocumentStore, ReKeyingMovesFilesToTheNewYearAndRenamesLegacyOnes)
{
    const QString pdf = input(QStringLiteral("cmr.pdf"), "%PDF cmr");
    // The same trip under year 2023, so that the change to 2024 also changes the folder.
    TClaveDocumentos viejo = viaje;
    viejo.OrigenID[1] = QStringLiteral("2023");
    db::Transaction t(db.connection());
    TUtilDocumentos(t, rutas, {}).AnadirDocumentos({pdf}, 1, viejo.OrigenTabla, viejo.OrigenID[0], viejo.OrigenID[1],
                                                  viejo.OrigenID[2], viejo.OrigenID[3], false, false, false);
    t.commit();
    // A document carried over from the earlier scheme.
    const int legacy = 900001;
    testsupport::exec(db.connection(),
                      QStringLiteral("INSERT INTO DOCUMENTOS (EMPRESA, CODIGO, ORIGENTABLA, ORIGENID1, ORIGENID2, ORIGENID3,"
                                     " ORIGENID4, ORDEN, EXTENSION, NOMBREORIGINAL, CODIGOOLD, LINEAOLD) VALUES (1, :C,"
                                     " 'viajes', '1', '2023', :V, '', 2, '.jpg', 'foto.jpg', '2023123', 2)"),
                      {{QStringLiteral("C"), legacy}, {QStringLiteral("V"), viejo.OrigenID[2]}});
    const QString legacyOld = writeFile(rutas.RutaDocumentosViajes + QStringLiteral("2023/2023000123002.jpg"), "foto");

    TAlmacenDocumentos almacen(t, rutas.RutaDocumentosViajes);
    QList<TDocumento> antes = almacen.Lista(viejo);
    ASSERT_EQ(antes.size(), 2);
    // Worked out while the record still carries the old key, since the year in it chooses the
    // folder.
    const QString oldFirst = almacen.RutaFichero(antes[0]);
    // All four parts of the new key are given, also those that do not change. Year and number both
    // change here.
    const QString nuevas[4] = {QStringLiteral("1"), QStringLiteral("2024"), QStringLiteral("912"), QString(QLatin1String(""))};
    // Changes the rows inside the transaction at once and leaves the files for the commit, so a
    // rollback would find them where they were.
    almacen.CambiaCodigo(viejo, nuevas);
    EXPECT_TRUE(QFileInfo::exists(oldFirst)) << "files move with the commit";
    t.commit();
    EXPECT_FALSE(QFileInfo::exists(oldFirst));
    EXPECT_FALSE(QFileInfo::exists(legacyOld));
    EXPECT_EQ(readFile(rutas.RutaDocumentosViajes + QStringLiteral("2024/F%1.pdf").arg(antes[0].Codigo)), "%PDF cmr");
    // The legacy file changes folder and name. CODIGOOLD is emptied with it, because a value left
    // there would still lead to the legacy name and the file would not be found.
    EXPECT_EQ(readFile(rutas.RutaDocumentosViajes + QStringLiteral("2024/F%1.jpg").arg(legacy)), "foto");
    EXPECT_TRUE(scalar(db.connection(), QStringLiteral("SELECT CODIGOOLD FROM DOCUMENTOS WHERE CODIGO = :C"),
                       {{QStringLiteral("C"), legacy}}).isNull());
}

TEST_F(DocumentStore, MergedPdfHasEveryPageAndOwnerProtection)
{
    // The checks read the PDF with outside programs, so without them the test is skipped and not
    // failed.
    if (QStandardPaths::findExecutable(QStringLiteral("qpdf")).isEmpty()
        || QStandardPaths::findExecutable(QStringLiteral("pdfinfo")).isEmpty())
        GTEST_SKIP() << "qpdf or pdfinfo is not installed";
    const QString a = jpeg(files.filePath(QStringLiteral("scan1.jpg")), 1700, 2338);
    const QString b = jpeg(files.filePath(QStringLiteral("scan2.jpg")), 1700, 2338, Qt::lightGray);
    const QString plain = pdfPages(files.filePath(QStringLiteral("plain.pdf")), 2);
    // An input protected with an opening password the company knows.
    const QString locked = files.filePath(QStringLiteral("locked.pdf"));
    int rc = -1;
    // qpdf takes the opening password, the owner password and the key length in bits, then the
    // input and the output. The result cannot be read without one of the passwords.
    run(QStringLiteral("qpdf"), {QStringLiteral("--encrypt"), QStringLiteral("abrir"), QStringLiteral("dueño"),
                                  QStringLiteral("256"), QStringLiteral("--"), plain, locked}, &rc);
    ASSERT_EQ(rc, 0);

    TVelJPGToPDF merger;
    QImage png(300, 200, QImage::Format_ARGB32);
    // Half transparent, a kind of picture that cannot go in as JPEG data like the scans.
    png.fill(QColor(0, 0, 255, 128));
    const QString pngPath = files.filePath(QStringLiteral("sello.png"));
    ASSERT_TRUE(png.save(pngPath));
    // Five inputs, one of which does not exist and is passed over. The pages are 1 + 1 + 0 + 1 + 2
    // = 5, the last two from the locked PDF.
    merger.FPathInput = {a, b, files.filePath(QStringLiteral("no-existe.jpg")), pngPath, locked};
    merger.FPathOutput = files.filePath(QStringLiteral("salida.pdf"));
    merger.FTitle = QStringLiteral("Documentos de transporte 2024-57");
    merger.FAuthor = QStringLiteral("Transportes Levante");
    merger.FOwnerPassword = QStringLiteral("clave-propietario");
    // Opens protected inputs only. The merged file does not ask for it.
    merger.FOpenPassword = QStringLiteral("abrir");
    ASSERT_TRUE(merger.Execute());
    EXPECT_EQ(pageCount(merger.FPathOutput), 5);
    // Revision 4 with AESv2 is 128-bit AES. Readers may print and copy text but not change the
    // pages, the notes or the order of the document.
    const QString enc = run(QStringLiteral("qpdf"), {QStringLiteral("--show-encryption"), merger.FPathOutput});
    EXPECT_TRUE(enc.contains(QLatin1String("R = 4"))) << enc.toStdString();
    EXPECT_TRUE(enc.contains(QLatin1String("modify other: not allowed"))) << enc.toStdString();
    EXPECT_TRUE(enc.contains(QLatin1String("modify annotations: not allowed"))) << enc.toStdString();
    EXPECT_TRUE(enc.contains(QLatin1String("modify document assembly: not allowed"))) << enc.toStdString();
    EXPECT_TRUE(enc.contains(QLatin1String("print high resolution: allowed"))) << enc.toStdString();
    EXPECT_TRUE(enc.contains(QLatin1String("extract for any purpose: allowed"))) << enc.toStdString();
    EXPECT_TRUE(enc.contains(QLatin1String("AESv2"))) << enc.toStdString();
    // Readers open it without a password; the owner password is the given one.
    rc = -1;
    // qpdf ends with 0 only if it could open the file and found nothing to report in it.
    run(QStringLiteral("qpdf"), {QStringLiteral("--password=clave-propietario"), QStringLiteral("--check"),
                                 merger.FPathOutput}, &rc);
    EXPECT_EQ(rc, 0);
    // With a page range pdfinfo prints one size line for each page, which the checks below need.
    const QString info = run(QStringLiteral("pdfinfo"), {QStringLiteral("-f"), QStringLiteral("1"), QStringLiteral("-l"),
                                                        QStringLiteral("5"), merger.FPathOutput});
    EXPECT_TRUE(info.contains(QLatin1String("Title:           Documentos de transporte 2024-57"))) << info.toStdString();
    EXPECT_TRUE(info.contains(QLatin1String("Author:          Transportes Levante")));
    // The picture pages measure the picture: 1700 x 2338 pixels at the picture's 96 dpi.
    EXPECT_TRUE(info.contains(QLatin1String("Page    1 size:  1275 x 1753.5 pts"))) << info.toStdString();
    // A PDF point is 1/72 inch: 1700 x 72 / 96 = 1275 and 2338 x 72 / 96 = 1753.5.
    EXPECT_TRUE(info.contains(QLatin1String("Page    2 size:  1275 x 1753.5 pts"))) << info.toStdString();
    // The same rule for the PNG: 300 x 200 pixels become 225 x 150 points. It is the third page
    // because the input that does not exist takes none.
    EXPECT_TRUE(info.contains(QLatin1String("Page    3 size:  225 x 150 pts"))) << info.toStdString();
    // Pages that come from a PDF keep their own size, here the A4 of the writer in pdfPages.
    EXPECT_TRUE(info.contains(QLatin1String("Page    4 size:  595 x 842 pts"))) << info.toStdString();
    // The scans keep their own JPEG data: the pictures in the PDF are the files' bytes.
    run(QStringLiteral("pdfimages"), {QStringLiteral("-j"), QStringLiteral("-f"), QStringLiteral("1"), QStringLiteral("-l"),
                                      QStringLiteral("1"), merger.FPathOutput, files.filePath(QStringLiteral("extraida"))});
    // With -j pdfimages writes JPEG data out as it is stored, so equal bytes mean that the scan
    // was not compressed again.
    EXPECT_EQ(readFile(files.filePath(QStringLiteral("extraida-000.jpg"))), readFile(a));

    // Without an owner password: not protected.
    merger.FOwnerPassword.clear();
    // The same object is used again: the fields not set here, such as the output path, keep their
    // values, and the earlier output is replaced.
    merger.FPathInput = {plain};
    ASSERT_TRUE(merger.Execute());
    EXPECT_TRUE(run(QStringLiteral("qpdf"), {QStringLiteral("--show-encryption"), merger.FPathOutput})
                    .contains(QLatin1String("File is not encrypted")));

    // Only missing inputs: nothing written.
    merger.FPathInput = {files.filePath(QStringLiteral("x.jpg"))};
    // A path not written before, so its absence shows that nothing was produced. Execute still
    // returns true: having no input left is not an error.
    merger.FPathOutput = files.filePath(QStringLiteral("nada.pdf"));
    ASSERT_TRUE(merger.Execute());
    EXPECT_FALSE(QFileInfo::exists(merger.FPathOutput));

    // A picture that cannot be read is an error, not a page left out.
    merger.FPathInput = {a, input(QStringLiteral("roto.jpg"), "no es una imagen")};
    try {
        merger.Execute();
        ADD_FAILURE() << "an unreadable picture was skipped";
    } catch (const EVelmora& e) {
        EXPECT_TRUE(e.message().startsWith(QStringLiteral("Ha ocurrido un error procesando la imagen ")
                                           + files.filePath(QStringLiteral("roto.jpg"))));
    }
    EXPECT_FALSE(QFileInfo::exists(merger.FPathOutput));
    // A PDF whose opening password is not known.
    merger.FPathInput = {locked};
    // Not the password the file was locked with, so the input exists but cannot be opened, and
    // that is an error too.
    merger.FOpenPassword = QStringLiteral("otra");
    EXPECT_THROW(merger.Execute(), EVelmora);
}

TEST_F(DocumentStore, UnifiedScansBecomeOneProtectedPdfDocument)
{
    if (QStandardPaths::findExecutable(QStringLiteral("pdfinfo")).isEmpty())
        GTEST_SKIP() << "pdfinfo is not installed";
    const QStringList scans = {jpeg(files.filePath(QStringLiteral("p1.jpg")), 400, 560),
                               jpeg(files.filePath(QStringLiteral("p2.jpg")), 400, 560),
                               jpeg(files.filePath(QStringLiteral("p3.jpg")), 400, 560)};
    db::Transaction t(db.connection());
    TUtilDocumentos util(t, rutas, TOpcionesPDF{QStringLiteral("Transportes Levante"), QStringLiteral("secreta"), {}});
    // Three scans go in with all three flags set and a single document comes out, so the order
    // returned is 1.
    const int orden = util.AnadirDocumentos(scans, 1, viaje.OrigenTabla, viaje.OrigenID[0], viaje.OrigenID[1],
                                            viaje.OrigenID[2], viaje.OrigenID[3], true, true, true);
    EXPECT_EQ(orden, 1);
    t.commit();
    TAlmacenDocumentos almacen(t, rutas.RutaDocumentosViajes);
    const QList<TDocumento> docs = almacen.Lista(viaje);
    ASSERT_EQ(docs.size(), 1);
    // Only the pattern can be compared: eight digits, a dash and six digits, as in
    // Escaneado-20240131-093000.pdf.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^Escaneado-\\d{8}-\\d{6}\\.pdf$")).match(docs[0].NombreOriginal).hasMatch())
        << docs[0].NombreOriginal.toStdString();
    EXPECT_EQ(docs[0].Extension, QStringLiteral(".pdf"));
    EXPECT_TRUE(docs[0].AdjuntarAFactura);
    // pdfinfo is given no password, so the count also shows that the protected document opens
    // without one.
    EXPECT_EQ(pageCount(almacen.RutaFichero(docs[0])), 3);
    // The scans themselves are the caller's: still there.
    for (const QString& s : scans)
        EXPECT_TRUE(QFileInfo::exists(s));

    // File by file with conversion: photo.JPG becomes photo.pdf.
    const QString photo = jpeg(files.filePath(QStringLiteral("photo.JPG")), 200, 100);
    // Converting without joining: each file stays a document of its own, and the name shown, the
    // extension and the content change to PDF together.
    TUtilDocumentos(t, rutas, {}).AnadirDocumentos({photo}, 1, viaje.OrigenTabla, viaje.OrigenID[0], viaje.OrigenID[1],
                                                  viaje.OrigenID[2], viaje.OrigenID[3], false, true, false);
    t.commit();
    const QList<TDocumento> all = almacen.Lista(viaje);
    ASSERT_EQ(all.size(), 2);
    EXPECT_EQ(all[1].NombreOriginal, QStringLiteral("photo.pdf"));
    EXPECT_EQ(all[1].Extension, QStringLiteral(".pdf"));
    EXPECT_EQ(pageCount(almacen.RutaFichero(all[1])), 1);
}

TEST_F(DocumentStore, InvoiceListTakesItsTripsCustomerAndCompanyOnce)
{
    // A demo invoice and the trips of its lines.
    const QVariant ano = scalar(db.connection(), QStringLiteral("SELECT FIRST 1 ANO FROM FACTURAS ORDER BY ANO, NUMERO"));
    // Ordered like the query for the year, so both name the same invoice. The queries below fix
    // series T, so the first demo invoice has to belong to it.
    const QVariant numero = scalar(db.connection(), QStringLiteral("SELECT FIRST 1 NUMERO FROM FACTURAS ORDER BY ANO, NUMERO"));
    ASSERT_TRUE(numero.isValid()) << "the demo company has invoices";
    const QVariantMap key = {{QStringLiteral("A"), ano}, {QStringLiteral("N"), numero}};
    // The trip is reached through the invoice line: ALBANO and ALBNUMERO are the year and number
    // in the key of its documents.
    const QString albAno = scalar(db.connection(), QStringLiteral("SELECT FIRST 1 ALBANO FROM FACTURASLINEAS WHERE EMPRESA = 1"
                                                                  " AND ANO = :A AND SERIE = 'T' AND NUMERO = :N"), key).toString();
    const QString albNum = scalar(db.connection(), QStringLiteral("SELECT FIRST 1 ALBNUMERO FROM FACTURASLINEAS WHERE EMPRESA = 1"
                                                                  " AND ANO = :A AND SERIE = 'T' AND NUMERO = :N"), key).toString();
    const QString cli = scalar(db.connection(), QStringLiteral("SELECT CLICODIGO FROM FACTURAS WHERE EMPRESA = 1 AND ANO = :A"
                                                               " AND SERIE = 'T' AND NUMERO = :N"), key).toString();
    // A second line of the same trip: its documents still come once.
    testsupport::exec(db.connection(),
                      QStringLiteral("INSERT INTO FACTURASLINEAS (EMPRESA, ANO, SERIE, NUMERO, CODIGOLINEA, ORDEN, TIPOALBARAN,"
                                     " ALBANO, ALBNUMERO) VALUES (1, :A, 'T', :N, 99, 99, 'TRANSPORTE', :VA, :VN)"),
                      {{QStringLiteral("A"), ano}, {QStringLiteral("N"), numero}, {QStringLiteral("VA"), albAno},
                       {QStringLiteral("VN"), albNum}});
    const QString e = QString(QLatin1String(""));
    db::Transaction t(db.connection());
    TUtilDocumentos util(t, rutas, {});
    util.AnadirDocumentos({input(QStringLiteral("cmr.pdf"), "cmr")}, 1, QStringLiteral("viajes"), QStringLiteral("1"), albAno,
                          albNum, e, true, false, false);
    // Same trip but not marked for invoices, so it must stay out of the list.
    util.AnadirDocumentos({input(QStringLiteral("no.pdf"), "no")}, 1, QStringLiteral("viajes"), QStringLiteral("1"), albAno,
                          albNum, e, false, false, false);
    // The customer and the company are not on the invoice lines: the first comes from CLICODIGO of
    // the invoice, the second from its company.
    util.AnadirDocumentos({input(QStringLiteral("cond.pdf"), "cond")}, 1, QStringLiteral("clientes"), QStringLiteral("1"), cli,
                          e, e, true, false, false);
    util.AnadirDocumentos({input(QStringLiteral("cert.pdf"), "cert")}, 1, QStringLiteral("empresas"), QStringLiteral("1"), e,
                          e, e, true, false, false);
    t.commit();
    TDMDocumentos dm(db.connection(), 1, 1, rutas);
    QStringList ficheros, nombres;
    dm.ObtenerListaDocumentosFactura(ficheros, &nombres, QStringLiteral("1"), ano.toString(), QStringLiteral("T"),
                                     numero.toString());
    // Four documents were stored. no.pdf is not marked and cmr.pdf counts once, which leaves
    // three.
    EXPECT_EQ(ficheros.size(), 3) << ficheros.join(QLatin1Char('\n')).toStdString();
    QStringList sorted = ficheros;
    sorted.sort(Qt::CaseInsensitive);
    EXPECT_EQ(ficheros, sorted);
    // Each name stays with its file: Clientes/, Empresa/, Viajes/ in path order.
    ASSERT_EQ(nombres.size(), 3);
    // In path order the names are cond, cert, cmr, which is not alphabetical. Names sorted apart
    // from their files would give cert, cmr, cond and fail here.
    const struct {
        const char* carpeta;
        const char* nombre;
    } pares[] = {{"/Clientes/", "cond.pdf"}, {"/Empresa/", "cert.pdf"}, {"/Viajes/", "cmr.pdf"}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(ficheros[i].contains(QString::fromLatin1(pares[i].carpeta))) << ficheros[i].toStdString();
        EXPECT_EQ(nombres[i], QString::fromLatin1(pares[i].nombre));
    }
}

TEST(RecentValues, PerUserWhenUsersAreManagedAndEveryValueOtherwise)
{
    testsupport::TestDatabase db(testsupport::TestDatabase::Transportes);
    // No user number: the values are stored without an owner, and the list shows those of
    // everybody.
    TMRUList abierta(db.connection(), QStringLiteral("Emails"), std::nullopt);
    abierta.Add(QStringLiteral("zeta@example.com"));
    // Stored whole as one value; it is not split at the semicolon.
    abierta.Add(QStringLiteral("ana@example.com; luis@example.com"));
    abierta.Add(QStringLiteral("zeta@example.com"));   // refused, silently
    abierta.Add(QString());
    TMRUList usuario7(db.connection(), QStringLiteral("Emails"), 7);
    usuario7.Add(QStringLiteral("siete@example.com"));
    usuario7.Add(QStringLiteral("zeta@example.com"));   // another user may store the same value
    // Same database, another list name: its value must not appear among the e-mails.
    TMRUList otraLista(db.connection(), QStringLiteral("Otros"), std::nullopt);
    otraLista.Add(QStringLiteral("nada"));

    // An earlier entry, to see that LoadItems replaces the content and does not add to it.
    QStringList items{QStringLiteral("antes")};
    abierta.LoadItems(items);
    // Sorted by value. zeta appears twice because it is stored once without an owner and once for
    // user 7, while the second attempt without an owner was refused.
    EXPECT_EQ(items, (QStringList{QStringLiteral("ana@example.com; luis@example.com"), QStringLiteral("siete@example.com"),
                                  QStringLiteral("zeta@example.com"), QStringLiteral("zeta@example.com")}));
    // With a user number only that user's own values come.
    usuario7.LoadItems(items);
    EXPECT_EQ(items, (QStringList{QStringLiteral("siete@example.com"), QStringLiteral("zeta@example.com")}));
}

TEST_F(DocumentStore, AFailedAddLeavesNeitherRowNorFileInTheOwnersTransaction)
{
    db::Transaction t(db.connection());
    TUtilDocumentos util(t, rutas, {});
    // Only the path is made, no file, so the copy is what fails.
    const QString gone = files.filePath(QStringLiteral("borrado.pdf"));
    try {
        util.AnadirDocumentos({gone}, 1, viaje.OrigenTabla, viaje.OrigenID[0], viaje.OrigenID[1], viaje.OrigenID[2],
                              viaje.OrigenID[3], false, false, false);
        ADD_FAILURE() << "a missing file was added";
    } catch (const EVelmora& e) {
        EXPECT_EQ(e.message(), QStringLiteral("No se ha podido copiar el fichero ") + gone + QStringLiteral("."));
    }
    // Reads in the same transaction, where a row inserted before the failed copy would be visible
    // even without a commit.
    TAlmacenDocumentos almacen(t, rutas.RutaDocumentosViajes);
    EXPECT_TRUE(almacen.Lista(viaje).isEmpty()) << "no row waits in the transaction for a file that never came";

    // A row the database refuses (a key part longer than the column): its written file goes at once.
    TClaveDocumentos largo = viaje;
    largo.OrigenID[2] = QString(40, QLatin1Char('9'));
    // Here the copy works and the row fails, the reverse of the case above. The kind of exception
    // does not matter, only that the hidden copy is gone before the transaction ends.
    EXPECT_ANY_THROW(almacen.AnadeFichero(largo, input(QStringLiteral("a.pdf"), "%PDF a"), QStringLiteral("a.pdf"),
                                          QStringLiteral(".pdf")));
    EXPECT_TRUE(pendingFiles(root.path()).isEmpty());
    // Committed on purpose: if either failure had left a row or a file waiting, it would now
    // become permanent and be counted.
    t.commit();
    EXPECT_TRUE(pendingFiles(root.path()).isEmpty());
    EXPECT_EQ(scalar(db.connection(), QStringLiteral("SELECT COUNT(*) FROM DOCUMENTOS")).toInt(), 0);
}

// An extension is a plain suffix of the stored name: separators, dots and anything else that
// could name another folder are dropped, whatever file the user picked.
TEST(DocumentNames, AnExtensionNeverLeadsOutOfTheRecordsFolder)
{
    const struct {
        const char* extension;
        const char* nombre;
    } casos[] = {
        {"/../../e.t", "F7.t"},   {"..\\..\\x.pdf", "F7.pdf"}, {"/../../", "F7"},
        {".p/d", "F7.pd"},        {".pdf", "F7.pdf"},          {"", "F7"},
        {".tar.gz", "F7.gz"},     {". pdf", "F7.pdf"},         {"./.", "F7"},
    };
    // The results follow one rule: take what comes after the last dot and drop all but letters and
    // digits. "/../../e.t" leaves "t", ".p/d" leaves "pd", ".tar.gz" leaves "gz", and "./." leaves
    // nothing, so the name ends without a dot.
    for (const auto& c : casos)
        EXPECT_EQ(NombreFicheroDocumento(QStringLiteral("viajes"), 7, {}, 0, QString::fromUtf8(c.extension)), QString::fromUtf8(c.nombre))
            << c.extension;
    EXPECT_EQ(NombreFicheroDocumento(QStringLiteral("viajes"), 1, QStringLiteral("..\\A"), 2, QStringLiteral("/../x.jpg")),
              QStringLiteral("_._A002.jpg"));
}

// Hostile or long extensions: the record keeps the safe suffix its file carries, in the
// record's folder; one that does not fit the record is refused in Spanish, nothing stored.
TEST_F(DocumentStore, AHostileExtensionStoresTheFileInTheRecordsFolder)
{
    const QString carpeta = CarpetaDocumentos(rutas, viaje.OrigenTabla, viaje.OrigenID[1]);
    const struct {
        const char* extension;
        const char* guardada;  // null: refused
    } casos[] = {
        {"/../../e.t", ".t"},
        {".pdf\\..\\..\\x", ".x"},
        {".pdf/../../x", ".x"},
        {".documentos", nullptr},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.extension);
        // Counted for each case, because the documents stored by the earlier ones stay.
        const int antes = scalar(db.connection(), QStringLiteral("SELECT COUNT(*) FROM DOCUMENTOS")).toInt();
        db::Transaction t(db.connection());
        TAlmacenDocumentos almacen(t, rutas.RutaDocumentosViajes);
        const QString extension = QString::fromLatin1(c.extension);
        if (!c.guardada) {
            try {
                almacen.AnadeFichero(viaje, input(QStringLiteral("e.t"), "datos"), QStringLiteral("e.t"), extension);
                ADD_FAILURE() << "stored";
            } catch (const EVelmora& e) {
                // "documentos" has 10 letters, one over the limit of 9. It is refused and not cut
                // short, since a cut suffix would no longer be the user's.
                EXPECT_EQ(e.message(), QStringLiteral("La extensión «.documentos» del documento es demasiado larga: se admiten hasta "
                                                      "9 letras o cifras tras el punto."));
            }
            t.rollback();
            EXPECT_EQ(scalar(db.connection(), QStringLiteral("SELECT COUNT(*) FROM DOCUMENTOS")).toInt(), antes);
            continue;
        }
        const TDocumento d = almacen.AnadeFichero(viaje, input(QStringLiteral("e.t"), "datos"), QStringLiteral("e.t"), extension);
        t.commit();
        // The record returned and the row read next must both carry the cleaned suffix, because
        // the path is worked out from it. With the raw text, record and file would not match.
        EXPECT_EQ(d.Extension, QString::fromLatin1(c.guardada));
        EXPECT_EQ(scalar(db.connection(), QStringLiteral("SELECT EXTENSION FROM DOCUMENTOS WHERE CODIGO = %1").arg(d.Codigo)).toString(),
                  QString::fromLatin1(c.guardada));
        const QString ruta = almacen.RutaFichero(d);
        EXPECT_EQ(ruta, carpeta + QStringLiteral("F%1").arg(d.Codigo) + QString::fromLatin1(c.guardada));
        EXPECT_EQ(readFile(ruta), "datos");
    }
    QStringList fuera;
    // Walks the whole tree, hidden files too, so a file written to any other folder of the store
    // is found. The inputs lie under another root and do not count.
    QDirIterator it(root.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString f = it.next();
        if (!f.startsWith(carpeta)) fuera << f;
    }
    EXPECT_TRUE(fuera.isEmpty()) << fuera.join(' ').toStdString();
}

namespace {
// The database, folder root, trip key and step of a child process that adds a document and dies.
constexpr const char* kHijoBD = "VELMORA_PRUEBA_DOCUMENTO_BD";
constexpr const char* kHijoRaiz = "VELMORA_PRUEBA_DOCUMENTO_RAIZ";
// The four parts of the trip's key, joined with "|" by the parent and split again in the child.
constexpr const char* kHijoClave = "VELMORA_PRUEBA_DOCUMENTO_CLAVE";
constexpr const char* kHijoPaso = "VELMORA_PRUEBA_DOCUMENTO_PASO";
} // namespace

// Run as a child process by the test below: adds a document to a trip, commits, and is killed
// at the step named ("antes": before the commit).
TEST(DocumentoHijo, MuereEnUnPaso)
{
    // The variable is set only by the parent test, so in an ordinary run of the program this test
    // skips itself.
    const QString ruta = qEnvironmentVariable(kHijoBD);
    if (ruta.isEmpty()) GTEST_SKIP() << "only run as a child of DocumentStore.AStoreKilledAtAnyStepIsFinishedAtTheNextStart";
    const db::ConnectionParams p = testsupport::paramsFor(ruta);
    db::Connection c;
    c.open(p);
    const QByteArray paso = qgetenv(kHijoPaso);
    // The store calls this function with the name of each step it reaches. paso is copied into it,
    // so the comparison does not depend on the local.
    PasoAlmacenDocumentos() = [paso](const char* nombre) {
        // SIGKILL cannot be caught: no destructor, rollback or clean-up runs, as when a machine or
        // process stops dead.
        if (paso == nombre) ::raise(SIGKILL);
    };
    const TRutasDocumentos rutas = TRutasDocumentos::DesdeRaiz(qEnvironmentVariable(kHijoRaiz), 1);
    const QStringList partes = qEnvironmentVariable(kHijoClave).split('|');
    TClaveDocumentos clave;
    clave.Empresa = 1;
    clave.OrigenTabla = QStringLiteral("viajes");
    // value(i) gives an empty text when the list is shorter, where an index would be out of range.
    for (int i = 0; i < 4; ++i) clave.OrigenID[i] = partes.value(i);
    db::Transaction t(c);
    TAlmacenDocumentos almacen(t, rutas.RutaDocumentosViajes);
    almacen.AnadeContenido(clave, "contenido del albarán", QStringLiteral("albaran.pdf"), QStringLiteral(".pdf"));
    // At this point the row is inserted but not committed and its file is still hidden. The step
    // is raised here and not through the store's function.
    if (paso == "antes") ::raise(SIGKILL);
    t.commit();
}

// A document added by a process killed at each step: once the next start has run, the row and
// its file are both there or both absent, and no step nor hidden file is left.
TEST_F(DocumentStore, AStoreKilledAtAnyStepIsFinishedAtTheNextStart)
{
    // "antes" dies before the commit, so there is no row. "confirmado" dies with the row committed
    // and the file still hidden. At "hecho" the file is already in place. The last case is not
    // killed and gives the normal result to compare with.
    const struct {
        const char* paso; // "" runs to the end
        bool fila;
        bool colocado; // the file in place before the start-up step
    } casos[] = {{"antes", false, false}, {"confirmado", true, false}, {"hecho", true, true}, {"", true, true}};
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.paso);
        // Each case starts without documents, so the counts below can only be 0 or 1.
        testsupport::exec(db.connection(), QStringLiteral("DELETE FROM DOCUMENTOS"));
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QString::fromLatin1(kHijoBD), db.path());
        env.insert(QString::fromLatin1(kHijoRaiz), root.path());
        env.insert(QString::fromLatin1(kHijoClave), QStringList{viaje.OrigenID[0], viaje.OrigenID[1], viaje.OrigenID[2], viaje.OrigenID[3]}.join('|'));
        env.insert(QString::fromLatin1(kHijoPaso), QString::fromLatin1(caso.paso));
        // Nothing here is attached while the child may be killed: an embedded engine's lock
        // table, shared by the processes attached, stays taken by a process killed inside it.
        db.connection().close();
        QProcess hijo;
        hijo.setProcessEnvironment(env);
        hijo.setProcessChannelMode(QProcess::MergedChannels);
        // The child is this same test program, limited by the filter to the one test that adds the
        // document.
        hijo.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=DocumentoHijo.MuereEnUnPaso")});
        const bool terminado = hijo.waitForFinished(120000);
        if (!terminado) hijo.kill();
        // Opened again before the first check that can leave the test, so the fixture is not left
        // with a closed connection when the child hangs.
        db.connection().open(db.params());
        ASSERT_TRUE(terminado);
        const std::string salida = hijo.readAll().toStdString();
        // A step name that the store does not reach would let the child end normally, and the case
        // would prove nothing. The kill itself is therefore checked.
        if (*caso.paso) ASSERT_EQ(hijo.exitStatus(), QProcess::CrashExit) << salida;
        else ASSERT_EQ(hijo.exitCode(), 0) << salida;

        db::Transaction t(db.connection());
        TAlmacenDocumentos almacen(t, rutas.RutaDocumentosViajes);
        // The state as the killed process left it, looked at before the start-up step repairs it.
        const QList<TDocumento> docs = almacen.Lista(viaje);
        ASSERT_EQ(docs.size(), caso.fila ? 1 : 0);
        if (caso.fila) EXPECT_EQ(QFileInfo::exists(almacen.RutaFichero(docs[0])), caso.colocado);
        // Ends the reading before the start-up step works on the same connection.
        t.commit();

        // Does what a program start does: puts the files of committed rows in place and removes
        // those whose row was not committed.
        TerminaPasosDocumentos(db.connection(), rutas);
        // DOCUMENTOSPASOS keeps the file steps still to be done. A row left here would mean
        // unfinished work after the start.
        EXPECT_EQ(scalar(db.connection(), QStringLiteral("SELECT COUNT(*) FROM DOCUMENTOSPASOS")).toInt(), 0);
        // Nor a hidden file of a row that was never committed.
        EXPECT_EQ(pendingFiles(root.path()), QStringList());
        // docs was read before the start-up step, which moves the file but does not change the
        // record, so its path still holds.
        if (caso.fila) EXPECT_EQ(readFile(almacen.RutaFichero(docs[0])), "contenido del albarán");
        // A file of the store is there only with its row.
        QStringList guardados;
        for (const QString& f : QDir(CarpetaDocumentos(rutas, viaje.OrigenTabla, viaje.OrigenID[1])).entryList(QDir::Files))
            guardados << f;
        EXPECT_EQ(guardados.size(), caso.fila ? 1 : 0) << guardados.join(' ').toStdString();
        // The rows are deleted with plain SQL at the top of the loop, which does not touch the
        // files, so they are removed here or the next case would count them.
        for (const QString& f : guardados) QFile::remove(CarpetaDocumentos(rutas, viaje.OrigenTabla, viaje.OrigenID[1]) + f);
    }
}

// The start-up of one program leaves the hidden files of rows that another connection, still
// attached, has not committed yet: they are placed when it commits, or go when it rolls back.
TEST_F(DocumentStore, TheStartLeavesTheFilesOfRowsAnotherConnectionIsWriting)
{
    // A second connection to the same database, in the part of another program that is still
    // running.
    db::Connection otra;
    otra.open(db.params());
    for (const bool confirma : {true, false}) {
        SCOPED_TRACE(confirma);
        // Kept in an optional so that the test can end the transaction's life at a chosen point
        // with reset.
        std::optional<db::Transaction> t(std::in_place, otra);
        TAlmacenDocumentos almacen(*t, rutas.RutaDocumentosViajes);
        const TDocumento d = almacen.AnadeContenido(viaje, "albarán a medias", QStringLiteral("a.pdf"), QStringLiteral(".pdf"));
        // Without a hidden file here the check after the start-up step would pass for nothing.
        ASSERT_EQ(pendingFiles(root.path()).size(), 1);
        // Runs on the first connection, which cannot see the uncommitted row. A hidden file
        // without a visible row is therefore not proof that it was abandoned.
        TerminaPasosDocumentos(db.connection(), rutas);
        ASSERT_EQ(pendingFiles(root.path()).size(), 1) << "the file of a row still being written was removed";
        // Where the file goes on commit, worked out before the transaction ends.
        const QString ruta = almacen.RutaFichero(d);
        if (confirma) t->commit();
        else t->rollback();
        t.reset();
        EXPECT_EQ(QFileInfo::exists(ruta), confirma);
        if (confirma) EXPECT_EQ(readFile(ruta), "albarán a medias");
        EXPECT_EQ(pendingFiles(root.path()), QStringList());
    }
    // Once that connection is gone, what it left uncommitted is nobody's.
    std::optional<db::Transaction> t(std::in_place, otra);
    TAlmacenDocumentos almacen(*t, rutas.RutaDocumentosViajes);
    almacen.AnadeContenido(viaje, "nunca confirmado", QStringLiteral("b.pdf"), QStringLiteral(".pdf"));
    const QStringList dejado = pendingFiles(root.path());
    ASSERT_EQ(dejado.size(), 1);
    // The process "stops": the file stays behind, as after a kill.
    const QString copia = dejado[0] + QStringLiteral(".guardada");
    ASSERT_TRUE(QFile::copy(dejado[0], copia));
    // Destroyed without a commit, so the row is rolled back and its hidden file goes.
    t.reset();
    // While the connection is attached its files are respected; only once it is closed may the
    // start-up step clear them.
    otra.close();
    // QFile::rename does not replace an existing file, so its success also shows that the rollback
    // had removed the first one.
    ASSERT_TRUE(QFile::rename(copia, dejado[0]));
    TerminaPasosDocumentos(db.connection(), rutas);
    EXPECT_EQ(pendingFiles(root.path()), QStringList());
    // A hidden file that is not the store's own is left alone.
    const QString ajeno = CarpetaDocumentos(rutas, viaje.OrigenTabla, viaje.OrigenID[1]) + QStringLiteral(".notas.pendiente-de-revisar");
    writeFile(ajeno, "de otro programa");
    TerminaPasosDocumentos(db.connection(), rutas);
    EXPECT_TRUE(QFileInfo::exists(ajeno));
}
