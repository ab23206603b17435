/*
 * Drives a SANE scanner from start to finish and turns the raw rows it delivers into QImage pages.
 * Each public call sets up its own SANE session; those that need a device then open it, and both
 * guards undo this on the way out, also when an exception passes through. A scan sets the source
 * and then the resolution, after which it loops over sheets, reading blocks until the frame ends
 * and handing each converted page to the caller's callback. Scanner statuses leave as EEscaner
 * with a cause and a Spanish text, while refused options and unusable page formats raise plain
 * EVelmora.
 */
#include "output/Escaner.h"

#include "base/Excepciones.h"

#include <sane/sane.h>
#include <sane/saneopts.h>

#include <QByteArray>
#include <QThread>
#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

// What went wrong, in the clerk's words, by SANE's status.
QString razon(SANE_Status st)
{
    // Statuses without a case of their own keep SANE's own wording, so the text is never lost,
    // though it may not be Spanish.
    switch (st) {
    case SANE_STATUS_UNSUPPORTED: return QStringLiteral("el escáner no admite la operación");
    case SANE_STATUS_CANCELLED: return QStringLiteral("la operación se ha cancelado");
    case SANE_STATUS_DEVICE_BUSY: return QStringLiteral("el escáner está ocupado");
    case SANE_STATUS_INVAL: return QStringLiteral("el escáner no admite los valores pedidos");
    case SANE_STATUS_EOF: return QStringLiteral("el escáner no ha entregado más datos");
    case SANE_STATUS_JAMMED: return QStringLiteral("el papel se ha atascado en el alimentador");
    case SANE_STATUS_NO_DOCS: return QStringLiteral("no hay papel en el alimentador");
    case SANE_STATUS_COVER_OPEN: return QStringLiteral("la tapa del escáner está abierta");
    case SANE_STATUS_IO_ERROR: return QStringLiteral("error de comunicación con el escáner");
    case SANE_STATUS_NO_MEM: return QStringLiteral("no hay memoria suficiente");
    case SANE_STATUS_ACCESS_DENIED: return QStringLiteral("no hay permiso para usar el escáner");
    default: return QString::fromLocal8Bit(sane_strstatus(st));
    }
}

// The cause lets callers branch without comparing texts. Statuses such as UNSUPPORTED, INVAL and
// EOF share Otra here and are told apart only by the message from razon().
EEscaner::Causa causa(SANE_Status st)
{
    switch (st) {
    case SANE_STATUS_NO_DOCS: return EEscaner::Causa::SinPapel;
    case SANE_STATUS_DEVICE_BUSY: return EEscaner::Causa::Ocupado;
    case SANE_STATUS_JAMMED: return EEscaner::Causa::Atasco;
    case SANE_STATUS_COVER_OPEN: return EEscaner::Causa::TapaAbierta;
    case SANE_STATUS_ACCESS_DENIED: return EEscaner::Causa::SinPermiso;
    case SANE_STATUS_IO_ERROR: return EEscaner::Causa::Comunicacion;
    case SANE_STATUS_NO_MEM: return EEscaner::Causa::SinMemoria;
    case SANE_STATUS_CANCELLED: return EEscaner::Causa::Cancelado;
    default: return EEscaner::Causa::Otra;
    }
}

// One text for both ways an empty feeder shows itself: the paper sensor before the scan and
// SANE_STATUS_NO_DOCS during it.
const QString kSinPapel = QStringLiteral("No se ha detectado papel en el alimentador.");

[[noreturn]] void sinPapel()
{
    throw EEscaner(EEscaner::Causa::SinPapel, false, kSinPapel);
}

// A page that failed once started. Backends cancel their page reader (a thread) asynchronously
// on sane_cancel: killed in the middle of a libc call, it leaves libc's locks taken (the allocator's,
// the loader's, the locale's) and the program freezes at its next allocation or at exit. A reader
// that has already sent its page ends on its own in a moment; it is given that moment first.
[[noreturn]] void trasUnaPaginaFallida(SANE_Status st);

// A failure while connecting: "No se puede acceder al escáner" and the reason.
[[noreturn]] void alConectar(SANE_Status st, const QString& quien = {})
{
    // With the device "test:0" and SANE_STATUS_DEVICE_BUSY this reads "No se puede acceder al
    // escáner test:0: el escáner está ocupado."
    throw EEscaner(causa(st), true,
                   QStringLiteral("No se puede acceder al escáner") + (quien.isEmpty() ? QString() : QLatin1Char(' ') + quien)
                       + QStringLiteral(": ") + razon(st) + QLatin1Char('.'));
}

// A failure during the scan: the reason as a sentence.
[[noreturn]] void alEscanear(SANE_Status st)
{
    // No paper has its own fixed sentence, so it must leave before the general text is built from
    // razon().
    if (st == SANE_STATUS_NO_DOCS) sinPapel();
    QString r = razon(st);
    if (!r.isEmpty()) r[0] = r[0].toUpper();
    throw EEscaner(causa(st), false, r + QLatin1Char('.'));
}

void trasUnaPaginaFallida(SANE_Status st)
{
    // The wait has to come before the throw: unwinding destroys Abierto, whose destructor calls
    // sane_cancel, and that is the moment the reader must already be gone.
    QThread::msleep(300);
    alEscanear(st);
}

// sane_init on construction, sane_exit on destruction.
class Sesion {
public:
    Sesion()
    {
        SANE_Int version = 0;
        const SANE_Status st = sane_init(&version, nullptr);
        // A constructor that throws never gets its destructor run, so sane_exit is paired only
        // with a sane_init that worked.
        if (st != SANE_STATUS_GOOD)
            alConectar(st);
    }
    ~Sesion() { sane_exit(); }
    Sesion(const Sesion&) = delete;
    Sesion& operator=(const Sesion&) = delete;
};

// Owns one open device handle and wraps access to its options by name. It must be created after a
// Sesion in the same scope, because locals are destroyed in reverse order and the device has to be
// closed before sane_exit.
class Abierto {
public:
    explicit Abierto(const QString& nombre)
    {
        const QByteArray n = nombre.toLocal8Bit();
        const SANE_Status st = sane_open(n.constData(), &h_);
        // On failure the throw skips the destructor, so cancel and close never run on a handle
        // that was not opened.
        if (st != SANE_STATUS_GOOD)
            alConectar(st, nombre);
    }
    ~Abierto()
    {
        // SANE wants sane_cancel after the last page of a normal batch as well as after a broken
        // one; doing it here covers both, and it must precede the close.
        sane_cancel(h_);
        sane_close(h_);
    }
    SANE_Handle handle() const { return h_; }

    // Finds an option by its SANE name, since option numbers differ between backends. Returns null
    // and leaves `indice` untouched when the device has no such option. The descriptor belongs to
    // SANE and must not be freed or used after the device is closed.
    const SANE_Option_Descriptor* opcion(const char* nombre, int* indice) const
    {
        SANE_Int n = 0;
        if (sane_control_option(h_, 0, SANE_ACTION_GET_VALUE, &n, nullptr) != SANE_STATUS_GOOD)
            return nullptr;
        // Option 0 holds the number of options, itself included, so the named ones run from 1 to n
        // - 1.
        for (int i = 1; i < n; ++i) {
            const SANE_Option_Descriptor* d = sane_get_option_descriptor(h_, i);
            if (d && d->name && std::strcmp(d->name, nombre) == 0) {
                *indice = i;
                return d;
            }
        }
        return nullptr;
    }

    // Gives an empty string when the option is missing, inactive, not a text or unreadable;
    // Escanea then treats the device as a flatbed.
    QString texto(const char* nombre) const
    {
        int i = 0;
        const SANE_Option_Descriptor* d = opcion(nombre, &i);
        if (!d || d->type != SANE_TYPE_STRING || !SANE_OPTION_IS_ACTIVE(d->cap))
            return {};
        // The extra zero byte keeps the value terminated even if the backend fills all d->size
        // bytes.
        QByteArray v(d->size + 1, '\0');
        if (sane_control_option(h_, i, SANE_ACTION_GET_VALUE, v.data(), nullptr) != SANE_STATUS_GOOD)
            return {};
        return QString::fromLocal8Bit(v.constData());
    }

    QStringList opcionesTexto(const char* nombre) const
    {
        int i = 0;
        const SANE_Option_Descriptor* d = opcion(nombre, &i);
        QStringList out;
        if (d && d->type == SANE_TYPE_STRING && SANE_OPTION_IS_ACTIVE(d->cap)
            && d->constraint_type == SANE_CONSTRAINT_STRING_LIST)
            for (const SANE_String_Const* v = d->constraint.string_list; v && *v; ++v)
                out.append(QString::fromLocal8Bit(*v));
        return out;
    }

    // Unlike the reading methods, this one raises when the option is missing or cannot be set,
    // since scanning from a source other than the chosen one would be wrong. The error texts speak
    // of the source, so it suits only that option.
    void ponTexto(const char* nombre, const QString& valor)
    {
        int i = 0;
        const SANE_Option_Descriptor* d = opcion(nombre, &i);
        if (!d || d->type != SANE_TYPE_STRING || !SANE_OPTION_IS_ACTIVE(d->cap) || !SANE_OPTION_IS_SETTABLE(d->cap))
            throw EVelmora(QStringLiteral("El escáner no admite el origen ") + valor);
        QByteArray v = valor.toLocal8Bit();
        // SANE expects a buffer of the option's full size, as the backend may write the accepted
        // value back. For "ADF" and a size of 32 the buffer grows from 3 bytes to 32; a longer
        // value still keeps room for its terminator.
        v.resize(std::max<qsizetype>(v.size() + 1, d->size), '\0');
        const SANE_Status st = sane_control_option(h_, i, SANE_ACTION_SET_VALUE, v.data(), nullptr);
        if (st != SANE_STATUS_GOOD)
            throw EVelmora(QStringLiteral("El escáner no admite el origen ") + valor + QStringLiteral(": ") + razon(st));
    }

    TEscaner::Resoluciones resoluciones() const
    {
        TEscaner::Resoluciones r;
        r.actual = resolucion();
        int i = 0;
        const SANE_Option_Descriptor* d = opcion("resolution", &i);
        if (!d || !SANE_OPTION_IS_ACTIVE(d->cap) || (d->type != SANE_TYPE_INT && d->type != SANE_TYPE_FIXED))
            return r;
        // SANE_Fixed is a 16.16 fixed-point number, so it is converted and rounded to whole dots
        // per inch; integer options pass through as they are.
        const auto valor = [d](SANE_Word w) { return d->type == SANE_TYPE_FIXED ? qRound(SANE_UNFIX(w)) : int(w); };
        if (d->constraint_type == SANE_CONSTRAINT_WORD_LIST && d->constraint.word_list) {
            // The first word of a SANE word list is its length, and the values follow. {3, 300,
            // 150, 300} becomes the list 150, 300 with minima 150 and maxima 300.
            for (SANE_Int k = 1; k <= d->constraint.word_list[0]; ++k)
                r.lista.append(valor(d->constraint.word_list[k]));
            // std::unique removes only neighbouring duplicates, so the sort must come first; it
            // also makes first() and last() the limits.
            std::sort(r.lista.begin(), r.lista.end());
            r.lista.erase(std::unique(r.lista.begin(), r.lista.end()), r.lista.end());
            if (!r.lista.isEmpty()) {
                r.minima = r.lista.first();
                r.maxima = r.lista.last();
            }
        } else if (d->constraint_type == SANE_CONSTRAINT_RANGE && d->constraint.range) {
            r.minima = valor(d->constraint.range->min);
            r.maxima = valor(d->constraint.range->max);
        }
        return r;
    }

    // Sets the resolution, taking the nearest one the device offers.
    void ponResolucion(int ppp)
    {
        int i = 0;
        const SANE_Option_Descriptor* d = opcion("resolution", &i);
        if (!d || !SANE_OPTION_IS_ACTIVE(d->cap) || !SANE_OPTION_IS_SETTABLE(d->cap)
            || (d->type != SANE_TYPE_INT && d->type != SANE_TYPE_FIXED))
            return;   // a device without a resolution scans at its own
        const TEscaner::Resoluciones r = resoluciones();
        int valor = ppp;
        // An exact tie keeps the lower value, because the list is ascending and the comparison
        // strict: 250 asked of 100, 200, 300 gives 200.
        if (!r.lista.isEmpty()) {
            valor = r.lista.first();
            for (int v : r.lista)
                if (std::abs(v - ppp) < std::abs(valor - ppp))
                    valor = v;
        } else if (r.maxima > 0) {
            // With a range of 75 to 600, a request for 1200 becomes 600. A device that states
            // neither list nor range leaves maxima at 0 and is sent the value as asked.
            valor = std::clamp(ppp, r.minima, r.maxima);
        }
        SANE_Word w = d->type == SANE_TYPE_FIXED ? SANE_FIX(double(valor)) : SANE_Word(valor);
        const SANE_Status st = sane_control_option(h_, i, SANE_ACTION_SET_VALUE, &w, nullptr);
        if (st != SANE_STATUS_GOOD)
            throw EVelmora(QStringLiteral("El escáner no admite la resolución %1: ").arg(valor) + razon(st));
    }

    // The device's paper sensor ("page-loaded"): false when it says the feeder is empty; true
    // when it has paper or the device has no such sensor.
    bool hayPapel() const
    {
        int i = 0;
        const SANE_Option_Descriptor* d = opcion(SANE_NAME_PAGE_LOADED, &i);
        if (!d || d->type != SANE_TYPE_BOOL || !SANE_OPTION_IS_ACTIVE(d->cap))
            return true;
        SANE_Bool v = SANE_TRUE;
        // A sensor that cannot be read must not block the scan; sane_start will still report an
        // empty feeder.
        if (sane_control_option(h_, i, SANE_ACTION_GET_VALUE, &v, nullptr) != SANE_STATUS_GOOD)
            return true;
        return v == SANE_TRUE;
    }

    // Used both for `actual` and, after the options are set, for the value handed over with each
    // page. Returns 0 when the option is missing, inactive or unreadable.
    int resolucion() const
    {
        int i = 0;
        const SANE_Option_Descriptor* d = opcion("resolution", &i);
        if (!d || !SANE_OPTION_IS_ACTIVE(d->cap) || d->size < int(sizeof(SANE_Word)))
            return 0;
        SANE_Word v = 0;
        if (sane_control_option(h_, i, SANE_ACTION_GET_VALUE, &v, nullptr) != SANE_STATUS_GOOD)
            return 0;
        return d->type == SANE_TYPE_FIXED ? qRound(SANE_UNFIX(v)) : int(v);
    }

private:
    SANE_Handle h_ = nullptr;
};

// Builds an 8-bit grey or 24-bit RGB image from the raw rows of one frame. A combination of format
// and depth without a branch below gives a null image, which Escanea turns into an error.
QImage imagen(const SANE_Parameters& p, const QByteArray& datos)
{
    const int bpl = p.bytes_per_line;
    if (bpl <= 0)
        return {};
    // The height comes from the bytes received, not from p.lines, which SANE sets to -1 when the
    // length is unknown beforehand. An incomplete last row is dropped: 1050 bytes at 100 per line
    // make 10 rows.
    const int lineas = int(datos.size() / bpl);
    const int ancho = p.pixels_per_line;
    if (lineas <= 0 || ancho <= 0)
        return {};
    QImage img;
    if (p.format == SANE_FRAME_GRAY && p.depth == 8) {
        img = QImage(ancho, lineas, QImage::Format_Grayscale8);
        // Rows are copied one by one because SANE's row length and QImage's 4-byte aligned one can
        // differ; qMin keeps the copy within both the pixels and the source row.
        for (int y = 0; y < lineas; ++y)
            std::memcpy(img.scanLine(y), datos.constData() + qsizetype(y) * bpl, size_t(qMin(ancho, bpl)));
    } else if (p.format == SANE_FRAME_GRAY && p.depth == 1) {
        img = QImage(ancho, lineas, QImage::Format_Grayscale8);
        for (int y = 0; y < lineas; ++y) {
            const uchar* s = reinterpret_cast<const uchar*>(datos.constData()) + qsizetype(y) * bpl;
            uchar* d = img.scanLine(y);
            // Eight pixels share a byte, leftmost in the highest bit: pixel 10 is in byte 1 under
            // mask 0x20.
            for (int x = 0; x < ancho; ++x)
                d[x] = (s[x / 8] & (0x80 >> (x % 8))) ? 0 : 255;   // 1 is black
        }
    } else if (p.format == SANE_FRAME_GRAY && p.depth == 16) {
        img = QImage(ancho, lineas, QImage::Format_Grayscale8);
        for (int y = 0; y < lineas; ++y) {
            const quint16* s = reinterpret_cast<const quint16*>(datos.constData() + qsizetype(y) * bpl);
            uchar* d = img.scanLine(y);
            // Keeps the high byte of each 16-bit sample, so 0xABCD becomes 0xAB.
            for (int x = 0; x < ancho; ++x)
                d[x] = uchar(s[x] >> 8);
        }
    } else if (p.format == SANE_FRAME_RGB && p.depth == 8) {
        img = QImage(ancho, lineas, QImage::Format_RGB888);
        for (int y = 0; y < lineas; ++y)
            std::memcpy(img.scanLine(y), datos.constData() + qsizetype(y) * bpl, size_t(qMin(ancho * 3, bpl)));
    } else if (p.format == SANE_FRAME_RGB && p.depth == 16) {
        img = QImage(ancho, lineas, QImage::Format_RGB888);
        for (int y = 0; y < lineas; ++y) {
            const quint16* s = reinterpret_cast<const quint16*>(datos.constData() + qsizetype(y) * bpl);
            uchar* d = img.scanLine(y);
            // Three samples per pixel, in the same red, green, blue order that Format_RGB888 uses,
            // so no reordering is needed.
            for (int x = 0; x < ancho * 3; ++x)
                d[x] = uchar(s[x] >> 8);
        }
    }
    return img;
}

}

QList<TEscaner::Dispositivo> TEscaner::Dispositivos()
{
    Sesion sesion;
    const SANE_Device** lista = nullptr;
    const SANE_Status st = sane_get_devices(&lista, SANE_FALSE);
    if (st != SANE_STATUS_GOOD)
        alConectar(st);
    QList<Dispositivo> out;
    // The list ends with a null pointer and belongs to SANE, so its texts are copied into QStrings
    // while the session is still alive.
    for (int i = 0; lista && lista[i]; ++i)
        out.append({QString::fromLocal8Bit(lista[i]->name),
                    QString::fromLocal8Bit(lista[i]->vendor) + QLatin1Char(' ') + QString::fromLocal8Bit(lista[i]->model)});
    return out;
}

QStringList TEscaner::Origenes(const QString& nombre)
{
    Sesion sesion;
    Abierto dispositivo(nombre);
    return dispositivo.opcionesTexto("source");
}

TEscaner::Resoluciones TEscaner::ResolucionesDe(const QString& nombre)
{
    Sesion sesion;
    Abierto dispositivo(nombre);
    return dispositivo.resoluciones();
}

// Decides by words within the source's name, ignoring case: "ADF Duplex" is a feeder, "Flatbed"
// and an empty name are not. Escanea relies on it to know whether to ask for more sheets.
bool TEscaner::EsAlimentador(const QString& origen)
{
    return origen.contains(QLatin1String("ADF"), Qt::CaseInsensitive) || origen.contains(QLatin1String("feeder"), Qt::CaseInsensitive)
           || origen.contains(QLatin1String("alimentador"), Qt::CaseInsensitive);
}

int TEscaner::Escanea(const QString& nombre, const std::function<void(const QImage&, int)>& alRecibir,
                      const QString& elegido, int pppPedida, const Avance& avance)
{
    Sesion sesion;
    Abierto dispositivo(nombre);
    if (avance.conectado)
        avance.conectado();
    if (avance.preparando)
        avance.preparando();
    // The source goes first because setting a SANE option can change what the others offer;
    // ponResolucion then looks its option up afresh.
    if (!elegido.isEmpty())
        dispositivo.ponTexto("source", elegido);
    if (pppPedida > 0)
        dispositivo.ponResolucion(pppPedida);
    // A feeder gives sheets until it is empty; a flatbed one page per scan.
    const bool alimentador = EsAlimentador(dispositivo.texto("source"));
    if (alimentador && !dispositivo.hayPapel())
        sinPapel();
    // Read back rather than taken from pppPedida, since the device may have been given a nearer
    // value or none at all.
    const int ppp = dispositivo.resolucion();
    const auto progreso = [&avance](int pagina, int porcentaje) {
        if (avance.progreso)
            avance.progreso(pagina, porcentaje);
    };
    int paginas = 0;
    for (;;) {
        SANE_Status st = sane_start(dispositivo.handle());
        // After at least one page an empty feeder is the normal end of the batch; before the first
        // it falls through to alEscanear and becomes the no-paper error.
        if (st == SANE_STATUS_NO_DOCS && paginas > 0)
            break;
        if (st != SANE_STATUS_GOOD)
            alEscanear(st);
        SANE_Parameters p{};
        // Only after sane_start are the parameters exact for the frame; before it SANE gives just
        // an estimate.
        st = sane_get_parameters(dispositivo.handle(), &p);
        if (st != SANE_STATUS_GOOD)
            trasUnaPaginaFallida(st);
        // The separate red, green and blue frames of three-pass scanners are refused, as imagen()
        // expects a whole page in one frame.
        if (p.format != SANE_FRAME_GRAY && p.format != SANE_FRAME_RGB)
            throw EVelmora(QStringLiteral("El escáner entrega las páginas en un formato no admitido."));
        // Stays 0 when the length is unknown; the page then reports -1 at its start and 100 at its
        // end, with nothing between.
        const qint64 total = p.lines > 0 && p.bytes_per_line > 0 ? qint64(p.lines) * p.bytes_per_line : 0;
        progreso(paginas + 1, -1);
        QByteArray datos;
        if (total > 0)
            datos.reserve(qsizetype(total));
        QByteArray bloque(64 * 1024, '\0');
        // Starting at -1 lets 0 percent be reported too, and later calls happen only when the
        // whole number changes.
        int mostrado = -1;
        bool finFeeder = false;
        for (;;) {
            SANE_Int leidos = 0;
            st = sane_read(dispositivo.handle(), reinterpret_cast<SANE_Byte*>(bloque.data()), SANE_Int(bloque.size()),
                           &leidos);
            if (st == SANE_STATUS_EOF)
                break;
            // The feeder ran out: no page at all is no paper, after some pages the batch ends.
            if (st == SANE_STATUS_NO_DOCS && paginas > 0) {
                finFeeder = true;
                break;
            }
            if (st != SANE_STATUS_GOOD)
                trasUnaPaginaFallida(st);
            // A read may deliver less than the block holds, so only `leidos` bytes count.
            datos.append(bloque.constData(), leidos);
            if (total > 0) {
                // Capped at 100 in case more rows arrive than announced. 65536 bytes of 1000000
                // give 6.
                const int porcentaje = int(std::min<qint64>(100, datos.size() * 100 / total));
                if (porcentaje != mostrado)
                    progreso(paginas + 1, mostrado = porcentaje);
            }
        }
        // The earlier break left only the reading loop. Leaving here too drops whatever was read
        // for the page that never came, so it is neither counted nor handed over.
        if (finFeeder)
            break;
        const QImage pagina = imagen(p, datos);
        // Happens when less than one full row arrived or the depth is not one imagen() converts.
        if (pagina.isNull())
            throw EVelmora(QStringLiteral("El escáner no ha entregado ninguna imagen."));
        if (mostrado != 100)
            progreso(paginas + 1, 100);
        ++paginas;
        // Runs synchronously between sheets with the device still open, so a slow callback delays
        // the next sheet. If it throws, the scan ends and the guards cancel and close; pages
        // handed over earlier stay with the caller.
        alRecibir(pagina, ppp);
        // Without this a flatbed would scan the same sheet again and again, as it never reports
        // running out of paper.
        if (!alimentador)
            break;
    }
    return paginas;
}
