/*
 * Merges the input list into one PDF built in a single qpdf document. Execute takes the finished
 * bytes from Genera and writes them to the output path. Genera walks the inputs in order and sends
 * each down one of three paths: JPEG bytes embedded unchanged, a picture redrawn through
 * QPdfWriter as a one-page PDF, or a PDF file read whole. The last two are opened from memory and
 * their pages appended, so those buffers and source documents must outlive the final write.
 * Metadata and encryption are applied once, after the last page.
 */
#include "output/VelJPGToPDF.h"

#include "base/Excepciones.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFExc.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <memory>
#include <optional>
#include <vector>

namespace {

const QString kCrLf = QStringLiteral("\r\n");

// One page of the picture's own size: its pixels at the resolution it records (96 dpi, the
// screen's pixel, when it records none).
QByteArray paginaDeImagen(const QString& fichero)
{
    QImageReader reader(fichero);
    // Applies the EXIF orientation while reading, so a rotated photo that paginaJpeg turned away
    // is drawn upright here.
    reader.setAutoTransform(true);
    QImage img = reader.read();
    if (img.isNull())
        throw EVelmora(QStringLiteral("Ha ocurrido un error procesando la imagen ") + fichero + kCrLf
                       + reader.errorString());
    // Dots per metre to dots per inch: 11811 gives 300. The range check below also keeps a zero
    // out of the divisions that follow.
    int dpi = qRound(img.dotsPerMeterX() * 0.0254);
    if (dpi < 10 || dpi > 4800)
        dpi = 96;
    QByteArray pdf;
    QBuffer buffer(&pdf);
    buffer.open(QIODevice::WriteOnly);
    {
        // The painter is declared after the writer, so it is destroyed first even when an
        // exception leaves this block.
        QPdfWriter writer(&buffer);
        writer.setResolution(dpi);
        // Pixels to points of 1/72 inch: 2480 pixels at 300 dpi make 595.2 points.
        const QSizeF puntos(img.width() * 72.0 / dpi, img.height() * 72.0 / dpi);
        // ExactMatch keeps the page from snapping to a nearby standard size, which would leave a
        // border or cut the picture.
        writer.setPageLayout(QPageLayout(QPageSize(puntos, QPageSize::Point, QString(), QPageSize::ExactMatch),
                                         QPageLayout::Portrait, QMarginsF(0, 0, 0, 0)));
        writer.setCreator(QStringLiteral("Velmora"));
        QPainter painter;
        if (!painter.begin(&writer))
            throw EVelmora(QStringLiteral("Ha ocurrido un error procesando la imagen ") + fichero);
        // The writer runs at the picture's own dpi, so one pixel is one device unit and the
        // unscaled image fills the page.
        painter.drawImage(QPointF(0, 0), img);
        painter.end();
    }
    return pdf;
}

// What a JPEG file says of itself: components and the resolution of its JFIF header.
struct CabeceraJpeg {
    // Stays 0 when no frame header is reached, which sends the picture to be drawn instead.
    int componentes = 0;
    // 0 when the header gives no absolute density; the caller then uses 96.
    int ppp = 0;
};

// Walks the marker segments from the start of the file to the first frame header. Malformed data
// ends the walk with whatever was found so far, never with an exception.
CabeceraJpeg cabeceraJpeg(const QByteArray& d)
{
    CabeceraJpeg c;
    // Gives -1 past the end, a value no marker comparison matches, so truncated files need no
    // separate bounds checks.
    const auto b = [&d](qsizetype i) { return i < d.size() ? int(uchar(d[i])) : -1; };
    if (b(0) != 0xFF || b(1) != 0xD8)
        return c;
    qsizetype i = 2;
    while (i + 4 <= d.size()) {
        if (b(i) != 0xFF)
            return c;
        const int marca = b(i + 1);
        // The length is big-endian and counts its own two bytes but not the marker's, hence the
        // minimum of 2 and the step of 2 + largo below: a segment at 2 with length 16 is followed
        // by one at 20.
        const int largo = (b(i + 2) << 8) | b(i + 3);
        if (largo < 2)
            return c;
        if (marca == 0xE0 && largo >= 14 && d.mid(i + 4, 5) == QByteArray("JFIF\0", 5)) {
            const int unidades = b(i + 11);
            const int x = (b(i + 12) << 8) | b(i + 13);
            // Unit 1 is dots per inch and 2 dots per centimetre (118 gives 300); other values
            // carry only an aspect ratio, so no resolution is taken.
            c.ppp = unidades == 1 ? x : unidades == 2 ? qRound(x * 2.54) : 0;
        }
        // Frame headers use C0 to CF except these three, which mark Huffman tables, a reserved
        // code and arithmetic coding settings. The component count follows length, precision,
        // height and width, at offset 9.
        if (marca >= 0xC0 && marca <= 0xCF && marca != 0xC4 && marca != 0xC8 && marca != 0xCC) {
            c.componentes = b(i + 9);
            return c;
        }
        i += 2 + largo;
    }
    return c;
}

QPDFObjectHandle texto(const QString& s)
{
    return QPDFObjectHandle::newUnicodeString(s.toStdString());
}

}

namespace {

// A JPEG scan as a page of its own: the file's bytes are the picture (no second compression).
// Empty when the picture needs drawing (other formats, CMYK, rotated by its EXIF data).
std::optional<QPDFObjectHandle> paginaJpeg(QPDF& pdf, const QString& fichero)
{
    QImageReader reader(fichero);
    // A PDF viewer ignores EXIF orientation, so the raw bytes of a rotated picture would show
    // sideways.
    if (reader.format() != "jpeg" || reader.transformation() != QImageIOHandler::TransformationNone)
        return std::nullopt;
    QFile f(fichero);
    if (!f.open(QIODevice::ReadOnly))
        throw EVelmora(QStringLiteral("Ha ocurrido un error procesando la imagen ") + fichero + kCrLf + f.errorString());
    const QByteArray datos = f.readAll();
    const CabeceraJpeg cab = cabeceraJpeg(datos);
    // Also catches the 0 of a file whose frame header was not found.
    if (cab.componentes != 1 && cab.componentes != 3)
        return std::nullopt;
    // Decoded once to be sure it is a whole picture.
    const QImage img = QImage::fromData(datos, "JPEG");
    if (img.isNull())
        throw EVelmora(QStringLiteral("Ha ocurrido un error procesando la imagen ") + fichero + kCrLf
                       + QStringLiteral("La imagen no se puede leer."));
    const int ppp = cab.ppp >= 10 && cab.ppp <= 4800 ? cab.ppp : 96;
    // For example, 1654 x 2339 pixels at 200 ppp make a page of 595.44 x 842.04 points.
    const double ancho = img.width() * 72.0 / ppp, alto = img.height() * 72.0 / ppp;

    QPDFObjectHandle imagen = QPDFObjectHandle::newStream(&pdf);
    QPDFObjectHandle dict = imagen.getDict();
    dict.replaceKey("/Type", QPDFObjectHandle::newName("/XObject"));
    dict.replaceKey("/Subtype", QPDFObjectHandle::newName("/Image"));
    dict.replaceKey("/Width", QPDFObjectHandle::newInteger(img.width()));
    dict.replaceKey("/Height", QPDFObjectHandle::newInteger(img.height()));
    dict.replaceKey("/ColorSpace", QPDFObjectHandle::newName(cab.componentes == 1 ? "/DeviceGray" : "/DeviceRGB"));
    dict.replaceKey("/BitsPerComponent", QPDFObjectHandle::newInteger(8));
    // Naming the DCTDecode filter declares the data as already encoded, so the JPEG bytes go in as
    // they are.
    imagen.replaceStreamData(datos.toStdString(), QPDFObjectHandle::newName("/DCTDecode"), QPDFObjectHandle::newNull());

    // QString::number writes a decimal point whatever the locale, and 'f' avoids exponents; PDF
    // syntax needs both.
    const std::string w = QString::number(ancho, 'f', 4).toStdString(), h = QString::number(alto, 'f', 4).toStdString();
    // PDF paints an image into a unit square; the matrix stretches it to the page. The name /Im0
    // must match the resource key below.
    QPDFObjectHandle contenido = QPDFObjectHandle::newStream(&pdf, "q " + w + " 0 0 " + h + " 0 0 cm /Im0 Do Q");
    QPDFObjectHandle pagina = QPDFObjectHandle::parse("<< /Type /Page /MediaBox [0 0 " + w + " " + h + "] >>");
    QPDFObjectHandle xobjects = QPDFObjectHandle::newDictionary();
    xobjects.replaceKey("/Im0", imagen);
    QPDFObjectHandle recursos = QPDFObjectHandle::newDictionary();
    recursos.replaceKey("/XObject", xobjects);
    pagina.replaceKey("/Resources", recursos);
    pagina.replaceKey("/Contents", contenido);
    return pdf.makeIndirectObject(pagina);
}

}

QByteArray TVelJPGToPDF::Genera()
{
    // Counted anew on each run; after an exception it keeps the number reached.
    paginas_ = 0;
    QPDF salida;
    salida.emptyPDF();
    QPDFPageDocumentHelper paginas(salida);
    // The bytes of each input stay alive as long as the documents that read them.
    std::vector<QByteArray> datos;
    // qpdf copies stream data from a source document only when the result is written, so each
    // source is kept here until then. Declared after datos, these are destroyed before the bytes
    // they read.
    std::vector<std::unique_ptr<QPDF>> entradas;
    datos.reserve(size_t(FPathInput.size()));
    for (const QString& fichero : FPathInput) {
        const QFileInfo info(fichero);
        // A folder or an empty name is skipped just like a missing file.
        if (fichero.isEmpty() || !info.exists() || !info.isFile())
            continue;
        if (info.suffix().compare(QLatin1String("pdf"), Qt::CaseInsensitive) != 0) {
            if (std::optional<QPDFObjectHandle> p = paginaJpeg(salida, fichero)) {
                paginas.addPage(QPDFPageObjectHelper(*p), false);
                ++paginas_;
                continue;
            }
            // From here on the drawn picture is handled as if it were an input PDF.
            datos.push_back(paginaDeImagen(fichero));
        } else {
            QFile f(fichero);
            if (!f.open(QIODevice::ReadOnly))
                throw EVelmora(QStringLiteral("Ha ocurrido un error procesando el PDF ") + fichero + kCrLf
                               + f.errorString());
            datos.push_back(f.readAll());
        }
        const QByteArray& d = datos.back();
        const std::string nombre = fichero.toStdString();
        // Each attempt gets a new QPDF, so the retry without password does not reuse a document
        // that failed to open.
        auto abre = [&](const char* clave) {
            auto pdf = std::make_unique<QPDF>();
            pdf->setSuppressWarnings(true);
            pdf->processMemoryFile(nombre.c_str(), d.constData(), size_t(d.size()), clave);
            return pdf;
        };
        try {
            std::unique_ptr<QPDF> pdf;
            const std::string clave = FOpenPassword.toStdString();
            if (clave.empty()) {
                pdf = abre(nullptr);
            } else {
                try {
                    pdf = abre(clave.c_str());
                } catch (const QPDFExc& e) {
                    // Not the opening password of this file: it may need none.
                    if (e.getErrorCode() != qpdf_e_password)
                        throw;
                    // This also opens files that carry only an owner password. If it fails too,
                    // the outer handler reports it.
                    pdf = abre(nullptr);
                }
            }
            // Pages in input order: this input's pages follow the ones added before.
            for (QPDFPageObjectHelper& pagina : QPDFPageDocumentHelper(*pdf).getAllPages()) {
                paginas.addPage(pagina, false);
                ++paginas_;
            }
            entradas.push_back(std::move(pdf));
        } catch (const std::exception& e) {
            throw EVelmora(QStringLiteral("Ha ocurrido un error procesando el PDF ") + fichero + kCrLf
                           + QString::fromStdString(e.what()));
        }
    }
    if (paginas_ == 0)
        return {};

    try {
        QPDFObjectHandle info = salida.makeIndirectObject(QPDFObjectHandle::newDictionary());
        info.replaceKey("/Title", texto(FTitle));
        info.replaceKey("/Author", texto(FAuthor));
        info.replaceKey("/Producer", texto(QStringLiteral("Velmora")));
        info.replaceKey("/Creator", texto(QStringLiteral("Velmora")));
        salida.getTrailer().replaceKey("/Info", info);

        QPDFWriter writer(salida);
        writer.setOutputMemory();
        const std::string propietario = FOwnerPassword.toStdString();
        // The empty first argument is the opening password: the result opens without asking, and
        // the owner password only governs the restrictions.
        if (!propietario.empty())
            writer.setR4EncryptionParametersInsecure("", propietario.c_str(), /*accessibility*/ true,
                                                     /*extract*/ true, /*assemble*/ false,
                                                     /*annotate and form*/ false, /*form filling*/ true,
                                                     /*modify other*/ false, qpdf_r3p_full,
                                                     /*encrypt metadata*/ true, /*AES*/ true);
        // The pages' streams are read from the source documents here, so entradas and datos must
        // still be alive.
        writer.write();
        std::shared_ptr<Buffer> buffer = writer.getBufferSharedPointer();
        return QByteArray(reinterpret_cast<const char*>(buffer->getBuffer()), qsizetype(buffer->getSize()));
    } catch (const std::exception& e) {
        throw EVelmora(QStringLiteral("Ha ocurrido un error generando el PDF final:") + kCrLf
                       + QString::fromStdString(e.what()));
    }
}

bool TVelJPGToPDF::Execute()
{
    const QByteArray pdf = Genera();
    // With nothing merged, an output file that already exists is left untouched. Failures are told
    // by exception, so the result is true in either case.
    if (pdf.isEmpty())
        return true;
    // The condition stops before commit when opening or writing falls short; QSaveFile then
    // discards its temporary file and the old output survives.
    QSaveFile f(FPathOutput);
    if (!f.open(QIODevice::WriteOnly) || f.write(pdf) != pdf.size() || !f.commit())
        throw EVelmora(QStringLiteral("Ha ocurrido un error generando el PDF final:") + kCrLf + f.errorString());
    return true;
}
