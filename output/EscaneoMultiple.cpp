/*
 * Splits a run of scanned pages into groups at the sheets that carry a trip's QR code, and files
 * each group as documents of that trip. A page goes through an image preparation and a zbar
 * reading. A page with a code closes the group before it and names the trip of the pages that
 * follow, while other pages join the pending list. Filing the group and marking the trip share one
 * database transaction, so a failure undoes both and the page files are kept for the user. The
 * current code and the pending lists are the batch's shared state: filing clears them, so a new
 * code is set after the old group is filed.
 */
#include "output/EscaneoMultiple.h"

#include "base/Excepciones.h"
#include "db/Connection.h"
#include "db/Query.h"
#include "db/Transaction.h"
#include "output/Escaner.h"
#include "platform/SpecialFolders.h"

#include <QBuffer>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QRegularExpression>
#include <QSaveFile>
#include <QTransform>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>
#include <zbar.h>
#include "base/Reloj.h"

namespace {

// Checks that the text is digits and drops leading zeros, so "00055" gives "55" and "000" gives
// "0". An empty text has no digit and raises the error too.
QString entero(const QString& texto)
{
    static const QRegularExpression digitos(QStringLiteral("^\\d+$"));
    if (!digitos.match(texto).hasMatch())
        throw EVelmora(QStringLiteral("'%1' no es un valor entero válido").arg(texto));
    return QString::number(texto.toLongLong());
}

// The functions below read one byte per pixel through scan lines, so a page must pass through this
// conversion before they touch it.
QImage gris(const QImage& imagen)
{
    return imagen.convertToFormat(QImage::Format_Grayscale8);
}

// Unsharp mask over a 3x3 neighbourhood.
QImage enfoca(const QImage& g, double intensidad)
{
    QImage out(g.size(), QImage::Format_Grayscale8);
    const int w = g.width(), h = g.height();
    for (int y = 0; y < h; ++y) {
        const uchar* r0 = g.constScanLine(std::max(0, y - 1));
        const uchar* r1 = g.constScanLine(y);
        const uchar* r2 = g.constScanLine(std::min(h - 1, y + 1));
        uchar* o = out.scanLine(y);
        for (int x = 0; x < w; ++x) {
            // Neighbours outside the picture are replaced by the nearest edge pixel, here and in
            // the row pointers above, so nine values are summed at the borders as well.
            const int xl = std::max(0, x - 1), xr = std::min(w - 1, x + 1);
            const int suma = r0[xl] + r0[x] + r0[xr] + r1[xl] + r1[x] + r1[xr] + r2[xl] + r2[x] + r2[xr];
            // Pushes the pixel away from its neighbourhood's mean. With 0.68, a pixel of 100 whose
            // nine values sum 1350 (mean 150) becomes 100 + 0.68 * (100 - 150) = 66; an even area
            // stays as it is. Strong edges can leave 0..255, hence the clamp before the narrowing
            // to a byte.
            const double v = r1[x] + intensidad * (r1[x] - suma / 9.0);
            o[x] = uchar(std::clamp(int(std::lround(v)), 0, 255));
        }
    }
    return out;
}

// Turns grey into pure black and white: levels below the limit are black, the limit itself is
// white. With 128, 127 gives 0 and 128 gives 255; a limit of 0 leaves the whole page white.
QImage umbral(const QImage& g, int limite)
{
    QImage out(g.size(), QImage::Format_Grayscale8);
    for (int y = 0; y < g.height(); ++y) {
        const uchar* s = g.constScanLine(y);
        uchar* o = out.scanLine(y);
        for (int x = 0; x < g.width(); ++x)
            o[x] = s[x] < limite ? 0 : 255;
    }
    return out;
}

// Rotates by `grados` around the centre, on white, keeping the page's size.
QImage endereza(const QImage& g, double grados)
{
    // Angles are measured in steps of 0.1 degrees, so this skips the repainting, and its
    // smoothing, when the measured angle is zero.
    if (std::abs(grados) < 0.05)
        return g;
    QImage out(g.size(), QImage::Format_Grayscale8);
    // A new QImage holds undefined bytes, and the rotated page does not cover the corners. Without
    // the fill they could turn into dark noise after thresholding.
    out.fill(255);
    QPainter p(&out);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.translate(g.width() / 2.0, g.height() / 2.0);
    p.rotate(grados);
    p.translate(-g.width() / 2.0, -g.height() / 2.0);
    p.drawImage(0, 0, g);
    p.end();
    return out;
}

struct Simbolo {
    bool qr;
    QString texto;
};

// Reads the symbols of a grey picture with zbar, QR and other kinds alike, and copies their texts
// out. The picture must already have one byte per pixel.
QList<Simbolo> leeSimbolos(const QImage& g)
{
    using namespace zbar;
    const int w = g.width(), h = g.height();
    std::vector<uchar> datos(size_t(w) * size_t(h));
    // QImage pads its rows to a multiple of four bytes, while zbar expects the pixels without
    // gaps. A page 601 pixels wide has rows of 604 bytes, so the rows are copied one by one.
    for (int y = 0; y < h; ++y)
        std::memcpy(datos.data() + size_t(y) * size_t(w), g.constScanLine(y), size_t(w));
    zbar_image_scanner_t* lector = zbar_image_scanner_create();
    zbar_image_scanner_set_config(lector, ZBAR_NONE, ZBAR_CFG_ENABLE, 1);
    zbar_image_t* img = zbar_image_create();
    zbar_image_set_format(img, zbar_fourcc('Y', '8', '0', '0'));
    zbar_image_set_size(img, unsigned(w), unsigned(h));
    // The null handler leaves the bytes in the vector's ownership, so the vector must outlive the
    // zbar image, as it does here.
    zbar_image_set_data(img, datos.data(), datos.size(), nullptr);
    QList<Simbolo> out;
    if (zbar_scan_image(lector, img) > 0)
        for (const zbar_symbol_t* s = zbar_image_first_symbol(img); s; s = zbar_symbol_next(s))
            out.append({zbar_symbol_get_type(s) == ZBAR_QRCODE,
                        QString::fromUtf8(zbar_symbol_get_data(s), int(zbar_symbol_get_data_length(s)))});
    // The symbols belong to the zbar image; their texts were copied into QString above, so the
    // list stays valid after this.
    zbar_image_destroy(img);
    zbar_image_scanner_destroy(lector);
    return out;
}

// Writes a picture of the reading beside the others, named by the time: "...-RAW.jpg", "...-BW.jpg".
void guardaIntermedia(const QImage& imagen, const QString& carpeta, const QDateTime& momento, const char* sufijo,
                      const std::function<void(const QString&)>& log)
{
    if (carpeta.isEmpty())
        return;
    const QString fichero = QDir(carpeta).filePath(momento.toString(QStringLiteral("yyyyMMdd'T'hhmmss.zzz")) + QLatin1Char('-')
                                                   + QLatin1String(sufijo) + QStringLiteral(".jpg"));
    QSaveFile f(fichero);
    // The folder is created before the file is opened, and the picture appears under its name only
    // after the commit. A failure is just logged: these pictures are an aid and must not stop the
    // reading.
    if (!QDir().mkpath(carpeta) || !f.open(QIODevice::WriteOnly) || !imagen.save(&f, "JPEG", 90) || !f.commit())
        log(QStringLiteral("No se puede guardar la imagen intermedia ") + fichero);
}

// The time that names a page's intermediate pictures; a later millisecond when one is taken.
QDateTime momentoIntermedias(const QString& carpeta)
{
    QDateTime m = reloj::ahora();
    if (!carpeta.isEmpty())
        while (QFileInfo::exists(QDir(carpeta).filePath(m.toString(QStringLiteral("yyyyMMdd'T'hhmmss.zzz")) + QStringLiteral("-RAW.jpg"))))
            m = m.addMSecs(1);
    return m;
}

QString mensaje(const std::exception& e)
{
    // An EVelmora carries its text as a QString and is used as it is; other exceptions give bytes
    // that are taken as UTF-8.
    if (const auto* v = dynamic_cast<const EVelmora*>(&e))
        return v->message();
    return QString::fromUtf8(e.what());
}

} // namespace

// Reads the key by fixed positions. "QMV-TTEv01-001-2024-00055" has "TTE" at 4, the company at 11,
// the year at 15 and the number at 20, giving the key parts 1, 2024 and 55. Another kind of code
// leaves the table and the key parts empty without an error, while a part that is not a number
// raises EVelmora.
void TVelQRDecoder::setQRCode(const QString& codigo)
{
    qrCode_ = codigo;
    tabla_ = codigo.mid(4, 3) == QLatin1String("TTE") ? QStringLiteral("viajes") : QString();
    for (QString& id : id_)
        id.clear();
    if (tabla_ == QLatin1String("viajes")) {
        // All three parts are checked before any is set: a partial key is never left behind.
        const QString a = entero(codigo.mid(11, 3)), b = entero(codigo.mid(15, 4)), c = entero(codigo.mid(20, 5));
        id_[0] = a;
        id_[1] = b;
        id_[2] = c;
    }
}

// The fourth part stays empty for a trip, so its text ends in a hyphen: "1-2024-55-".
QString TVelQRDecoder::Ids() const
{
    return id_[0] + QLatin1Char('-') + id_[1] + QLatin1Char('-') + id_[2] + QLatin1Char('-') + id_[3];
}

// Writes the layout that setQRCode reads back by position, so the prefix length and the padding
// must change in both places together. The widths are minimums: the positions hold for companies
// up to 999, years up to 9999 and trip numbers up to 99999.
QString TextoQRViaje(int empresa, int ano, int codigo)
{
    return QStringLiteral("QMV-TTEv01-%1-%2-%3")
        .arg(empresa, 3, 10, QLatin1Char('0'))
        .arg(ano, 4, 10, QLatin1Char('0'))
        .arg(codigo, 5, 10, QLatin1Char('0'));
}

// Measures the slope of the page's lines in degrees, from -10 to 10 in steps of 0.1. For each
// candidate angle the border points are projected onto an axis, and the angle that gathers them in
// the fewest rows wins. The result is 0 when there is too little to measure.
double AnguloInclinacion(const QImage& pagina)
{
    QImage g = gris(pagina);
    if (g.width() > 400)
        g = g.scaledToWidth(400, Qt::SmoothTransformation);
    // Borders only: dark pixels with a light neighbour.
    std::vector<std::pair<int, int>> puntos;
    // The outermost rows and columns are skipped because the test reads the pixels above, left and
    // right.
    for (int y = 1; y + 1 < g.height(); ++y) {
        const uchar* r = g.constScanLine(y);
        const uchar* a = g.constScanLine(y - 1);
        for (int x = 1; x + 1 < g.width(); ++x)
            if (r[x] < 128 && (a[x] >= 128 || r[x - 1] >= 128 || r[x + 1] >= 128))
                puntos.emplace_back(x, y);
    }
    // So few points would let a speck decide the angle; a nearly blank page counts as level.
    if (puntos.size() < 20)
        return 0;
    const int alto = g.width() + g.height();
    // A projection can be negative, so its index is shifted by width plus height. Within these
    // angles it cannot exceed that sum either way, which the doubled size covers.
    std::vector<int> bins(size_t(alto) * 2 + 2);
    double mejor = -1, angulo = 0;
    for (int paso = -100; paso <= 100; ++paso) {
        const double rad = paso * 0.1 * M_PI / 180.0, s = std::sin(rad), c = std::cos(rad);
        std::fill(bins.begin(), bins.end(), 0);
        // Points of a line with this slope share one value of y*c - x*s and fall into the same
        // bin; at other angles they spread over several.
        for (const auto& [x, y] : puntos)
            ++bins[size_t(std::lround(y * c - x * s) + alto)];
        double puntuacion = 0;
        // Squaring rewards concentration: 20 points in one bin score 400, but 10 and 10 in two
        // bins score 200.
        for (int b : bins)
            puntuacion += double(b) * b;
        // On equal scores the angle nearest to zero wins: if steps -5 and 3 tie, 3 replaces -5 and
        // the result is 0.3. The tolerance keeps rounding from deciding a tie.
        if (puntuacion > mejor + 1e-9 || (std::abs(puntuacion - mejor) <= 1e-9 && std::abs(paso) < std::abs(angulo * 10))) {
            mejor = puntuacion;
            angulo = paso * 0.1;
        }
    }
    return angulo;
}

namespace {

// Reads the QR symbols of the prepared page (and of the plain grey page when nothing is found)
// and takes the first trip code.
TResultadoQR leeCodigo(const QImage& preparada, const QImage& g, const std::function<void(const QString&)>& log,
                       const std::function<void(const QString&)>& estado)
{
    TResultadoQR r;
    log(QStringLiteral("Inicializando búsqueda de códigos QR."));
    estado(QStringLiteral("Analizando presencia de códigos QR"));
    QList<Simbolo> simbolos = leeSimbolos(preparada);
    // A faint or oddly thresholded page: the plain picture once more.
    if (std::none_of(simbolos.begin(), simbolos.end(), [](const Simbolo& s) { return s.qr; }))
        simbolos = leeSimbolos(g);
    log(QStringLiteral("Encontrados %1 códigos QR.").arg(std::count_if(simbolos.begin(), simbolos.end(),
                                                                       [](const Simbolo& s) { return s.qr; })));
    // The search ends at the first trip code, good or damaged. A damaged one returns its error
    // with no code, and finding none returns neither, which the caller treats as an ordinary page.
    for (const Simbolo& s : simbolos) {
        if (!s.qr || !s.texto.startsWith(QLatin1String("QMV")))
            continue;
        try {
            // The decoder's number checks raise EVelmora on a damaged code, which the handler
            // below turns into the result's error text.
            TVelQRDecoder d(s.texto);
            if (d.Id1().isEmpty())
                continue;   // a kind of record not handled here
            log(QStringLiteral("QR encontrado: Tabla ") + d.Tabla() + QStringLiteral(" - ID ") + d.Ids() + QLatin1Char('.'));
            estado(QStringLiteral("Código QR ") + d.Tabla() + QStringLiteral(" ID ") + d.Ids() + QStringLiteral(" encontrado"));
            r.codigo = d;
            return r;
        } catch (const EVelmora& e) {
            r.error = QStringLiteral("Código QR dañado \"%1\": %2").arg(s.texto, e.message());
            log(QStringLiteral("Error procesando imagen: ") + r.error);
            return r;
        }
    }
    return r;
}

} // namespace

QString CarpetaImagenesIntermedias()
{
    return platform::SpecialFolders::commonDocuments() + QStringLiteral("/Quenvar/Velmora/Digitalización/");
}

// Chooses the black-and-white limit from the page's own grey levels. A page of a single level has
// no second class to compare and keeps the default of 128.
int UmbralAutomatico(const QImage& pagina)
{
    const QImage g = gris(pagina);
    std::vector<double> hist(256);
    for (int y = 0; y < g.height(); ++y) {
        const uchar* s = g.constScanLine(y);
        for (int x = 0; x < g.width(); ++x)
            ++hist[s[x]];
    }
    // Otsu: the level that makes the two classes most apart.
    const double total = double(g.width()) * g.height();
    double suma = 0;
    for (int i = 0; i < 256; ++i)
        suma += i * hist[i];
    double sumaB = 0, pesoB = 0, mejor = -1;
    int umbral = 128;
    for (int i = 0; i < 256; ++i) {
        pesoB += hist[i];
        // Both classes need at least one pixel, as their means divide by the class weights. Levels
        // before the first used one are skipped, and the loop ends once no pixel is left above.
        if (pesoB == 0)
            continue;
        const double pesoF = total - pesoB;
        if (pesoF == 0)
            break;
        sumaB += i * hist[i];
        const double mB = sumaB / pesoB, mF = (suma - sumaB) / pesoF;
        const double v = pesoB * pesoF * (mB - mF) * (mB - mF);
        // The strict comparison keeps the lowest of equally good levels. A page half 0 and half
        // 255 scores the same from level 0 to 254, so the limit becomes 1: 0 turns black and 255
        // white.
        if (v > mejor) {
            mejor = v;
            umbral = i + 1;   // levels below it are black
        }
    }
    return umbral;
}

namespace {

// Reads a page's code: the page as scanned and the prepared black-and-white picture are saved
// when asked, and `prepara` turns the grey page into the picture that is read.
TResultadoQR procesaPagina(const QImage& pagina, const std::function<void(const QString&)>& registro,
                           const QString& carpetaIntermedias, const std::function<void(const QString&)>& avisaEstado,
                           const std::function<QImage(const QImage&)>& prepara)
{
    const auto log = [&](const QString& s) {
        if (registro)
            registro(s);
    };
    const auto estado = [&](const QString& s) {
        if (avisaEstado)
            avisaEstado(s);
    };
    // Whatever the reading gives, the step ends so.
    struct Fin {
        std::function<void()> f;
        ~Fin() { f(); }
    } fin{[&] { estado(QStringLiteral("Imagen procesada buscando QR")); }};
    TResultadoQR r;
    log(QStringLiteral("Iniciando procesado de imagen."));
    estado(QStringLiteral("Procesando imagen"));
    if (pagina.isNull()) {
        r.error = QStringLiteral("La imagen no se puede leer.");
        log(QStringLiteral("Error procesando imagen: ") + r.error);
        return r;
    }
    log(QStringLiteral("La imagen tiene %1 bytes.").arg(pagina.sizeInBytes()));
    // Taken once, so that both pictures of the page share the same time in their names.
    const QDateTime momento = momentoIntermedias(carpetaIntermedias);
    guardaIntermedia(pagina, carpetaIntermedias, momento, "RAW", log);
    const QImage g = gris(pagina);
    const QImage preparada = prepara(g);
    guardaIntermedia(preparada, carpetaIntermedias, momento, "BW", log);
    return leeCodigo(preparada, g, log, estado);
}

} // namespace

// Reads a page with the full preparation, using the caller's black-and-white limit. The limit is
// brought into 0..255 first.
TResultadoQR BuscaCodigoQR(const QImage& pagina, int limiteBN, const std::function<void(const QString&)>& registro,
                           const QString& carpetaIntermedias, const std::function<void(const QString&)>& estado)
{
    return procesaPagina(pagina, registro, carpetaIntermedias, estado, [limiteBN](const QImage& g) {
        const QImage enfocada = enfoca(g, 0.68);
        return umbral(endereza(enfocada, AnguloInclinacion(enfocada)), std::clamp(limiteBN, 0, 255));
    });
}

// The lighter reading: no sharpening or rotation, and a limit worked out from the page instead of
// a setting.
TResultadoQR BuscaCodigoQRSencillo(const QImage& pagina, const std::function<void(const QString&)>& registro,
                                   const QString& carpetaIntermedias, const std::function<void(const QString&)>& estado)
{
    return procesaPagina(pagina, registro, carpetaIntermedias, estado,
                         [](const QImage& g) { return umbral(g, UmbralAutomatico(g)); });
}

// The connection is kept by address, so it must outlive the batch.
TLoteEscaneo::TLoteEscaneo(db::Connection& conexion, TRutasDocumentos rutas, TOpcionesPDF pdf,
                           TOpcionesEscaneo opciones)
    : conexion_(&conexion), rutas_(std::move(rutas)), pdf_(std::move(pdf)), opciones_(opciones)
{
}

void TLoteEscaneo::log(const QString& s) const
{
    if (Registro)
        Registro(s);
}

// Tells whether the page starts a new group. A damaged code is shown to the user but returns
// false, so that page is kept with the pending ones instead of being dropped as a separator.
bool TLoteEscaneo::codigoPagina(const TResultadoQR& r)
{
    if (!r.error.isEmpty() && Aviso)
        Aviso(r.error);
    if (!r.codigo)
        return false;
    return true;
}

// Takes a page that is already a file. A sheet with a code is not filed itself: it closes the
// previous group, and its file is deleted only when it is temporary. The result speaks of that
// previous group, and is true when the page was just added.
bool TLoteEscaneo::Pagina(const QString& fichero, bool temporal)
{
    ++paginas_;
    const TResultadoQR r = BuscaCodigoQR(QImage(fichero), opciones_.LimiteBN, Registro, opciones_.CarpetaIntermedias, Estado);
    if (codigoPagina(r)) {
        const bool ok = ArchivaPaginas();
        // Must follow the filing, which files under the old code and then clears it. Set earlier,
        // the previous pages would go to the new trip.
        actual_ = r.codigo;
        if (temporal)
            QFile::remove(fichero);
        return ok;
    }
    // Both lists grow together: the flag at an index says whether the file at that index may be
    // deleted once filed.
    pendientes_.append(fichero);
    temporales_.append(temporal);
    return true;
}

// The time has whole seconds, so the page counter is what tells apart pages scanned within the
// same second.
QString TLoteEscaneo::nombreTemporal(const QString& carpeta, const char* extension) const
{
    return QDir(carpeta).filePath(QStringLiteral("Escaneado-%1-%2.%3")
                                      .arg(reloj::ahora().toString(QStringLiteral("yyyyMMdd-hhmmss")))
                                      .arg(paginas_)
                                      .arg(QLatin1String(extension)));
}

// Encodes in memory first and writes through QSaveFile, so a failed encoding or a short write
// leaves no half-written page under the final name. Raises EVelmora on failure.
void TLoteEscaneo::guarda(const QImage& imagen, const QString& fichero, const char* formato) const
{
    QSaveFile f(fichero);
    QByteArray datos;
    QBuffer b(&datos);
    b.open(QIODevice::WriteOnly);
    if (!imagen.save(&b, formato, 90) || !f.open(QIODevice::WriteOnly) || f.write(datos) != datos.size() || !f.commit())
        throw EVelmora(QStringLiteral("No se puede guardar la página escaneada en %1").arg(fichero));
}

// Reads the code from the picture in memory; a file is written only for a page that has to be
// filed, so a separator sheet never reaches the disk here.
bool TLoteEscaneo::Pagina(const QImage& imagen, const QString& carpetaTemporal)
{
    ++paginas_;
    const TResultadoQR r = BuscaCodigoQR(imagen, opciones_.LimiteBN, Registro, opciones_.CarpetaIntermedias, Estado);
    if (codigoPagina(r)) {
        const bool ok = ArchivaPaginas();
        actual_ = r.codigo;
        return ok;
    }
    const QString fichero = nombreTemporal(carpetaTemporal, "jpg");
    guarda(imagen, fichero, "JPEG");
    pendientes_.append(fichero);
    temporales_.append(true);
    return true;
}

// Saves the page before looking for its code, with the lighter reading, and deletes the file again
// if it proves to be a separator sheet.
bool TLoteEscaneo::PaginaNativa(const QImage& imagen, const QString& carpetaTemporal)
{
    ++paginas_;
    const QString fichero = nombreTemporal(carpetaTemporal, "jpg");
    guarda(imagen, fichero, "JPEG");
    const TResultadoQR r = BuscaCodigoQRSencillo(imagen, Registro, opciones_.CarpetaIntermedias, Estado);
    if (codigoPagina(r)) {
        QFile::remove(fichero);
        const bool ok = ArchivaPaginas();
        actual_ = r.codigo;
        return ok;
    }
    pendientes_.append(fichero);
    temporales_.append(true);
    return true;
}

// Writes the page as TIFF and hands over the file, so the code is read from the saved picture. The
// page counter rises in that call, after the name is made, and still differs from one page to the
// next.
bool TLoteEscaneo::PaginaFichero(const QImage& imagen, const QString& carpetaTemporal)
{
    const QString fichero = nombreTemporal(carpetaTemporal, "tif");
    guarda(imagen, fichero, "TIFF");
    return Pagina(fichero, true);
}

// Files the last group, which has no following code sheet to close it. Must be called after the
// last page.
bool TLoteEscaneo::Termina()
{
    const bool ok = ArchivaPaginas();
    actual_.reset();
    return ok;
}

TRutasDocumentos TLoteEscaneo::rutasEmpresa(db::Transaction& t, int empresa) const
{
    // A code of another company files into that company's own document tree.
    if (TRutasDocumentos::DesdeRaiz(rutas_.RutaImagenesSimple, empresa).RutaImagenes == rutas_.RutaImagenes)
        return rutas_;
    db::Query q(t, QStringLiteral("SELECT RUTAIMAGENES FROM EMPRESAS WHERE CODIGO = :E"));
    q.bind(QStringLiteral("E"), empresa);
    q.execute();
    // These errors are raised inside the filing transaction, so the group is not filed and its
    // pages are kept.
    if (!q.next())
        throw EVelmora(QStringLiteral("No existe la empresa %1.").arg(empresa));
    const QString raiz = platform::SpecialFolders::fromStoredPath(q.field(QStringLiteral("RUTAIMAGENES")).asString().trimmed());
    if (raiz.isEmpty())
        throw EVelmora(QStringLiteral("La empresa %1 no tiene carpeta de documentos.").arg(empresa));
    return TRutasDocumentos::DesdeRaiz(raiz, empresa);
}

// Files the pending pages under the current trip and empties the group whatever happens. Returns
// false only when the filing failed; an empty group, or no trip chosen, gives true. Pages that
// were not filed end in the list of kept files.
bool TLoteEscaneo::ArchivaPaginas()
{
    if (pendientes_.isEmpty()) {
        actual_.reset();
        return true;
    }
    bool ok = true, archivado = false;
    // Pages that came before a code sheet have no trip, so the user is asked. This happens before
    // the transaction opens, so none is held open while waiting for the answer.
    if (!actual_ || actual_->Id1().isEmpty()) {
        const std::optional<TViajeElegido> v = SeleccionaViaje ? SeleccionaViaje() : std::nullopt;
        if (v)
            actual_ = TVelQRDecoder(QStringLiteral("    TTE    %1-%2-%3")
                                        .arg(v->Empresa, 3, 10, QLatin1Char('0'))
                                        .arg(v->Ano, 4, 10, QLatin1Char('0'))
                                        .arg(v->Codigo, 5, 10, QLatin1Char('0')));
        else
            log(QStringLiteral("No se ha elegido viaje: %1 páginas sin archivar.").arg(pendientes_.size()));
    }
    if (actual_ && !actual_->Id1().isEmpty()) {
        const TVelQRDecoder& c = *actual_;
        const QString ids = c.Ids();
        // Tells the handler which step failed, to choose the message. It stays set until the
        // commit, so a failed commit after the marking is reported as an update error.
        bool marcando = false;
        try {
            // Declared inside the try block, so the transaction has ended before the handler logs
            // or shows anything.
            db::Transaction t(*conexion_);
            db::Query existe(t, QStringLiteral("SELECT COUNT(*) AS N FROM VIAJES WHERE EMPRESA = :E AND ANO = :A AND CODIGO = :C"));
            existe.bind(QStringLiteral("E"), c.Id1().toInt()).bind(QStringLiteral("A"), c.Id2().toInt()).bind(QStringLiteral("C"), c.Id3().toInt());
            existe.execute();
            // Checked before any document is added, because a readable code can still name a trip
            // that is not in the database.
            if (!existe.next() || existe.field(QStringLiteral("N")).asInt() == 0)
                throw EVelmora(QStringLiteral("No existe el transporte %1.").arg(ids));
            TUtilDocumentos(t, rutasEmpresa(t, c.Id1().toInt()), pdf_).AnadirDocumentos(pendientes_, c.Id1().toInt(), c.Tabla(), c.Id1(), c.Id2(),
                                                             c.Id3(), c.Id4(), opciones_.AdjuntarFactura,
                                                             opciones_.GuardarPDF, opciones_.UnificarPDF);
            if (opciones_.DocumentacionDevuelta) {
                marcando = true;
                db::Query q(t, QStringLiteral("UPDATE VIAJES SET DOCUMENTACIONDEVUELTA = 1, FECHADEVOLUCIONDOCUMENTACION = :HOY"
                                              " WHERE EMPRESA = :E AND ANO = :A AND CODIGO = :C"));
                q.bind(QStringLiteral("E"), c.Id1().toInt()).bind(QStringLiteral("A"), c.Id2().toInt()).bind(QStringLiteral("C"), c.Id3().toInt())
                    .bind(QStringLiteral("HOY"), reloj::hoy());
                q.execute();
            }
            t.commit();
            // Set after the commit, because the loop below deletes temporary pages on the strength
            // of this flag.
            archivado = true;
            log(QStringLiteral("%1 documentos añadidos en %2 - ID %3.").arg(pendientes_.size()).arg(c.Tabla(), ids));
        } catch (const std::exception& e) {
            // The group is filed and its trip marked in one transaction: neither stays.
            ok = false;
            if (marcando) {
                log(QStringLiteral("Error actualizando datos en %1 - ID %2: %3").arg(c.Tabla(), ids, mensaje(e)));
                if (Aviso)
                    Aviso(QStringLiteral("Ha ocurrido un error actualizando la información del transporte:\r\n") + mensaje(e));
            } else {
                log(QStringLiteral("Error añadiendo documento en %1 - ID %2: %3").arg(c.Tabla(), ids, mensaje(e)));
                if (Aviso)
                    Aviso(QStringLiteral("Ha ocurrido un error añadiendo el documento al destino:\r\n") + mensaje(e));
            }
        }
    }
    // A page that was not filed keeps its file and is listed. After filing, temporary files go and
    // the user's own files stay where they are.
    for (int i = 0; i < pendientes_.size(); ++i) {
        if (!archivado)
            conservadas_.append(pendientes_[i]);
        else if (temporales_[i])
            QFile::remove(pendientes_[i]);
    }
    if (!archivado)
        log(QStringLiteral("Páginas conservadas: ") + pendientes_.join(QStringLiteral(", ")));
    pendientes_.clear();
    temporales_.clear();
    actual_.reset();
    return ok;
}

// Gives up the open group without filing it: its files stay on disk and join the kept list, for a
// scan that broke off.
void TLoteEscaneo::Conserva()
{
    conservadas_ += pendientes_;
    pendientes_.clear();
    temporales_.clear();
    actual_.reset();
}

// Scans from the device into the batch and files the last group at the end. Returns true when no
// filing failed; an EVelmora from the scanner or from saving a page is raised again after the
// pending pages are kept.
bool EscaneaLote(TLoteEscaneo& lote, const QString& dispositivo, const QString& origen, const QString& carpetaTemporal,
                 const TEscaner::Avance& avance)
{
    bool ok = true;
    const TModoEscaneo modo = lote.Opciones().Modo;
    try {
        TEscaner::Escanea(
            dispositivo,
            [&](const QImage& pagina, int ppp) {
                QImage p = pagina;
                if (ppp > 0) {
                    // Qt stores the resolution in dots per metre: 300 dpi becomes 300 / 0.0254,
                    // rounded to 11811. When the scanner gives no resolution, the picture keeps
                    // its own.
                    p.setDotsPerMeterX(qRound(ppp / 0.0254));
                    p.setDotsPerMeterY(qRound(ppp / 0.0254));
                }
                if (lote.Imagen)
                    lote.Imagen(p);
                // The page call stands before "&& ok" in each case; the other way round, one
                // failed group would make the short-circuit skip all later pages.
                switch (modo) {
                case TModoEscaneo::Nativo: ok = lote.PaginaNativa(p, carpetaTemporal) && ok; break;
                case TModoEscaneo::Fichero: ok = lote.PaginaFichero(p, carpetaTemporal) && ok; break;
                case TModoEscaneo::Memoria: ok = lote.Pagina(p, carpetaTemporal) && ok; break;
                }
            },
            origen, lote.Opciones().Resolucion, avance);
    } catch (const EVelmora&) {
        lote.Conserva();
        throw;
    }
    // The last group is filed even when an earlier one failed, thanks to the same order.
    return lote.Termina() && ok;
}
