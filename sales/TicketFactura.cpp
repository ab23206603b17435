/*
 * Turns an invoice's data into the byte stream of a receipt printer and sends it to the device.
 * ComponeTicket lays out header, lines and totals as fixed-width text, using the amount, quantity
 * and tax-label formatters, and encodes each line as it is added. It touches no device, so its
 * result can be checked byte by byte. EnviaTicket then writes those bytes to the path it is given,
 * which PuertoTicket can supply from the user's settings.
 */
#include "sales/TicketFactura.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include "base/Excepciones.h"
#include "base/UtilidadesRedondeo.h"
#include "base/Windows1252.h"
#include "core/Configuracion.h"
#include "platform/Registry.h"

namespace {

// Both row layouts add up to this width: quantity 4 + blank + text 28 + blank + amount 7 + euro
// sign = 42, and label 34 + amount 7 + euro sign = 42. Change the column widths together with it.
constexpr int kAncho = 42;
// Already a Windows-1252 byte, so it is appended after the encoding and must not go through
// cp1252.
const char kEuro = char(0x80);
const char kEsc = char(0x1B);

QString izquierda(const QString& s, int ancho)  // blank-padded on the left, cut to its first `ancho`
{
    return s.left(ancho).rightJustified(ancho, QLatin1Char(' '));
}

QString derecha(const QString& s, int ancho)
{
    return s.left(ancho).leftJustified(ancho, QLatin1Char(' '));
}

// Encodes one character at a time, so one that has no byte costs a single "?" and not the whole
// text, and the columns padded beforehand stay aligned.
QByteArray cp1252(const QString& texto)
{
    QByteArray out;
    out.reserve(texto.size());
    for (const QChar c : texto) {
        const std::optional<QByteArray> b = windows1252::encode(QString(c));
        out += b ? *b : QByteArray("?");
    }
    return out;
}

// Drops trailing zeros only while a decimal point is left: "5.2000" becomes "5,2", and "10.0000"
// becomes "10", whose own zero stays because the point has gone by then.
QString sinCeros(Currency tipo)
{
    QString s = QString::fromStdString(tipo.toString(4));
    while (s.contains(QLatin1Char('.')) && (s.endsWith(QLatin1Char('0')) || s.endsWith(QLatin1Char('.')))) s.chop(1);
    return s.replace(QLatin1Char('.'), QLatin1Char(','));
}

} // namespace

// The sign is taken off first so that the leading zero can be recognised: -0.5 goes "-0.50",
// "0.50", ".50" and ends as "-,50". 1234.5 gives "1234,50".
QString ImporteTicket(Currency importe)
{
    QString s = QString::fromStdString(importe.rounded(2).toString(2));
    const bool negativo = s.startsWith(QLatin1Char('-'));
    if (negativo) s.remove(0, 1);
    if (s.startsWith(QLatin1String("0."))) s.remove(0, 1);
    s.replace(QLatin1Char('.'), QLatin1Char(','));
    return negativo ? QLatin1Char('-') + s : s;
}

// Fixed eight decimals avoid exponent notation; the trailing zeros are then cut. Thousands points
// go in from the right so that earlier positions stay valid: 1234567.5 gives "1.234.567,5". A null
// quantity prints as nothing, not as 0.
QString CantidadTicket(const QVariant& unidades)
{
    if (!unidades.isValid() || unidades.isNull()) return {};
    QString s = QString::number(unidades.toDouble(), 'f', 8);
    const bool negativo = s.startsWith(QLatin1Char('-'));
    if (negativo) s.remove(0, 1);
    QString entero = s.section(QLatin1Char('.'), 0, 0);
    QString decimales = s.section(QLatin1Char('.'), 1, 1);
    while (decimales.endsWith(QLatin1Char('0'))) decimales.chop(1);
    for (int i = int(entero.size()) - 3; i > 0; i -= 3) entero.insert(i, QLatin1Char('.'));
    return (negativo ? QStringLiteral("-") : QString()) + entero + (decimales.isEmpty() ? QString() : QLatin1Char(',') + decimales);
}

// Repeated rates are dropped by comparing the formatted text, and the rest keep the order of the
// list. Without rates the label is a plain "IVA: ".
QString EtiquetaIVATicket(const QList<Currency>& tipos)
{
    QStringList partes;
    for (const Currency t : tipos) {
        const QString p = sinCeros(t) + QLatin1Char('%');
        if (!partes.contains(p)) partes << p;
    }
    return partes.isEmpty() ? QStringLiteral("IVA: ") : QStringLiteral("IVA ") + partes.join(QLatin1Char('/')) + QStringLiteral(": ");
}

QByteArray ComponeTicket(const TDatosTicket& d)
{
    QByteArray out;
    auto linea = [&out](const QString& texto) { out += cp1252(texto) + "\r\n"; };
    auto conEuro = [&out](const QString& texto) { out += cp1252(texto) + kEuro + "\r\n"; };
    out += kEsc;
    out += "t";
    out += char(0x10);   // character table 16: Windows-1252
    out += kEsc;
    out += "a0";         // left alignment
    linea(d.empresa);
    linea(QStringLiteral("CIF: ") + d.cif);
    linea(QStringLiteral("Tel.: ") + d.telefono);
    linea(d.direccion);
    linea(QStringLiteral("Fecha: ") + d.fecha.toString(QStringLiteral("dd/MM/yyyy")));
    // The number is padded to four digits right after the year: number 7 of 2024 prints as
    // 20240007. A longer number is not cut.
    linea(QStringLiteral("Factura Simplificada:") + QString::number(d.ano) + QStringLiteral("%1").arg(d.numero, 4, 10, QLatin1Char('0')));
    linea(QStringLiteral("Horario: Lunes a Viernes"));
    linea(QStringLiteral("Mañanas: 10:00 - 13:30"));
    linea(QStringLiteral("Tardes: 17:00 - 20:30"));
    const QString regla(kAncho, QLatin1Char('-'));
    linea(regla);
    linea(QStringLiteral("Cant. Descripción                  Importe"));
    linea(regla);
    for (const TLineaTicket& l : d.lineas) {
        // Lines print rounded to whole euros, so 12.40 appears as "12,00", while base, tax and
        // total below keep their cents.
        const Currency entero = Currency::fromInt(RedondeaEntero(l.importe));
        conEuro(izquierda(CantidadTicket(l.unidades), 4) + QLatin1Char(' ') + derecha(l.concepto, 28) + QLatin1Char(' ')
                + izquierda(ImporteTicket(entero), 7));
    }
    linea(regla);
    linea(QStringLiteral(" "));
    conEuro(izquierda(QStringLiteral("Base: "), 34) + izquierda(ImporteTicket(d.base), 7));
    conEuro(izquierda(EtiquetaIVATicket(d.tiposIVA), 34) + izquierda(ImporteTicket(d.iva), 7));
    conEuro(izquierda(QStringLiteral("TOTAL: "), 34) + izquierda(ImporteTicket(d.total), 7));
    for (int i = 0; i < 5; ++i) linea(QStringLiteral(" "));
    out += "\x0C\r\n";
    out += kEsc;
    out += "i\r\n";   // paper cut
    return out;
}

void EnviaTicket(const QString& dispositivo, const QByteArray& bytes)
{
    // The error code is passed in as an argument so that it is read before building the message
    // can change errno.
    auto falla = [&dispositivo](const char* que, int err) {
        throw EVelmora(QStringLiteral("No se ha podido %1 la impresora de tickets (%2): %3")
                           .arg(QString::fromUtf8(que), dispositivo, QString::fromLocal8Bit(std::strerror(err))));
    };
    const QByteArray ruta = dispositivo.toLocal8Bit();
    // Never created: the printer is a device that exists.
    const int fd = ::open(ruta.constData(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) falla("abrir", errno);
    // Closes the device on every way out, including the exceptions thrown by falla. It is created
    // only after a successful open, so it never closes an invalid descriptor.
    struct Cierra {
        int fd;
        ~Cierra() { ::close(fd); }
    } cierra{fd};
    // A serial line takes the bytes as they are (no CR LF translation).
    termios t{};
    // A path that is not a terminal, such as a plain file, skips this setup and just receives the
    // bytes.
    if (::isatty(fd) && ::tcgetattr(fd, &t) == 0) {
        cfmakeraw(&t);
        if (::tcsetattr(fd, TCSANOW, &t) != 0) falla("configurar", errno);
    }
    qsizetype hecho = 0;
    // A device may accept fewer bytes than offered, so writing goes on from where it stopped; a
    // call interrupted by a signal is repeated.
    while (hecho < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + hecho, size_t(bytes.size() - hecho));
        if (n < 0) {
            if (errno == EINTR) continue;
            falla("escribir en", errno);
        }
        hecho += n;
    }
    // Waits until the serial line has sent everything before the descriptor is closed.
    if (::isatty(fd)) ::tcdrain(fd);
}

QString PuertoTicket()
{
    const platform::Registry usuario(platform::Registry::Root::CurrentUser);
    const QString puerto = usuario.readString(KeyInicial + QStringLiteral("\\Facturacion"), QStringLiteral("PuertoTicket"));
    return puerto.isEmpty() ? QStringLiteral("/dev/ttyS3") : puerto;
}
