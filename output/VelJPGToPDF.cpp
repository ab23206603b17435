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
#include <vector>

namespace {

const QString kCrLf = QStringLiteral("\r\n");

// One page of the picture's own size: its pixels at the resolution it records (96 dpi, the
// screen's pixel, when it records none).
QByteArray paginaDeImagen(const QString& fichero)
{
    QImageReader reader(fichero);
    reader.setAutoTransform(true);
    QImage img = reader.read();
    if (img.isNull())
        throw EVelmora(QStringLiteral("Ha ocurrido un error procesando la imagen ") + fichero + kCrLf
                       + reader.errorString());
    int dpi = qRound(img.dotsPerMeterX() * 0.0254);
    if (dpi < 10 || dpi > 4800)
        dpi = 96;
    QByteArray pdf;
    QBuffer buffer(&pdf);
    buffer.open(QIODevice::WriteOnly);
    {
        QPdfWriter writer(&buffer);
        writer.setResolution(dpi);
        const QSizeF puntos(img.width() * 72.0 / dpi, img.height() * 72.0 / dpi);
        writer.setPageLayout(QPageLayout(QPageSize(puntos, QPageSize::Point, QString(), QPageSize::ExactMatch),
                                         QPageLayout::Portrait, QMarginsF(0, 0, 0, 0)));
        writer.setCreator(QStringLiteral("Velmora"));
        QPainter painter;
        if (!painter.begin(&writer))
            throw EVelmora(QStringLiteral("Ha ocurrido un error procesando la imagen ") + fichero);
        painter.drawImage(QPointF(0, 0), img);
        painter.end();
    }
    return pdf;
}

QPDFObjectHandle texto(const QString& s)
{
    return QPDFObjectHandle::newUnicodeString(s.toStdString());
}

}

QByteArray TVelJPGToPDF::Genera()
{
    paginas_ = 0;
    // The bytes of each input stay alive as long as the documents that read them.
    std::vector<QByteArray> datos;
    std::vector<std::unique_ptr<QPDF>> entradas;
    datos.reserve(size_t(FPathInput.size()));
    for (const QString& fichero : FPathInput) {
        const QFileInfo info(fichero);
        if (fichero.isEmpty() || !info.exists() || !info.isFile())
            continue;
        if (info.suffix().compare(QLatin1String("pdf"), Qt::CaseInsensitive) != 0) {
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
                    pdf = abre(nullptr);
                }
            }
            entradas.push_back(std::move(pdf));
        } catch (const std::exception& e) {
            throw EVelmora(QStringLiteral("Ha ocurrido un error procesando el PDF ") + fichero + kCrLf
                           + QString::fromStdString(e.what()));
        }
    }
    if (entradas.empty())
        return {};

    try {
        QPDF salida;
        salida.emptyPDF();
        QPDFPageDocumentHelper paginas(salida);
        for (auto& entrada : entradas)
            for (QPDFPageObjectHelper& pagina : QPDFPageDocumentHelper(*entrada).getAllPages()) {
                paginas.addPage(pagina, false);
                ++paginas_;
            }
        QPDFObjectHandle info = salida.makeIndirectObject(QPDFObjectHandle::newDictionary());
        info.replaceKey("/Title", texto(FTitle));
        info.replaceKey("/Author", texto(FAuthor));
        info.replaceKey("/Producer", texto(QStringLiteral("Velmora")));
        info.replaceKey("/Creator", texto(QStringLiteral("Velmora")));
        salida.getTrailer().replaceKey("/Info", info);

        QPDFWriter writer(salida);
        writer.setOutputMemory();
        const std::string propietario = FOwnerPassword.toStdString();
        if (!propietario.empty())
            writer.setR4EncryptionParametersInsecure("", propietario.c_str(), /*accessibility*/ true,
                                                     /*extract*/ true, /*assemble*/ false,
                                                     /*annotate and form*/ false, /*form filling*/ true,
                                                     /*modify other*/ false, qpdf_r3p_full,
                                                     /*encrypt metadata*/ true, /*AES*/ true);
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
    if (pdf.isEmpty())
        return true;
    QSaveFile f(FPathOutput);
    if (!f.open(QIODevice::WriteOnly) || f.write(pdf) != pdf.size() || !f.commit())
        throw EVelmora(QStringLiteral("Ha ocurrido un error generando el PDF final:") + kCrLf + f.errorString());
    return true;
}
