// Reading from a file a chunk at a time gives exactly what reading the same bytes gives,
// wherever the chunks end.
#include "EdifactTestUtil.h"

#include "portmessages/VelEDIFACT_IFCSUM.h"

#include <QDir>
#include <QTemporaryDir>

#include <cstdio>
#include <string>

namespace {

// The time spec is written out as a number so that dates differing only in it compare unequal; an
// invalid or missing date gives a dash.
QString fecha(const QDateTime& d)
{
    return d.isValid() ? d.toString(Qt::ISODateWithMs) + QLatin1Char('/') + QString::number(int(d.timeSpec()))
                       : QStringLiteral("-");
}

// Enumerators start at 0, so an empty value needs a sign of its own: the dash cannot be mixed up
// with the first value.
template <class T>
QString opcional(const std::optional<T>& v)
{
    return v ? QString::number(int(*v)) : QStringLiteral("-");
}

// Seventeen significant digits tell any two different doubles apart, so a rounding difference
// between the two ways of reading shows in the dump.
QString numero(double v)
{
    char b[40];
    std::snprintf(b, sizeof b, "%.17g", v);
    return QString::fromLatin1(b);
}

// Null and empty texts compare equal as QString, but here they must differ: a null one is written
// as the word null in angle brackets, an empty one as [].
void anade(QString& r, const QString& nombre, const QString& valor)
{
    r += nombre + QLatin1Char('=') + (valor.isNull() ? QStringLiteral("<null>") : QLatin1Char('[') + valor + QLatin1Char(']'))
       + QLatin1Char('\n');
}

void empresa(QString& r, const QString& nombre, const TEDIFACT_IFCSUM_Empresa& e)
{
    anade(r, nombre + ".Codigo", e.Codigo());
    anade(r, nombre + ".Nombre", e.Nombre());
    anade(r, nombre + ".Direccion", e.Direccion());
    anade(r, nombre + ".Ciudad", e.Ciudad());
    anade(r, nombre + ".CodigoPostal", e.CodigoPostal());
    anade(r, nombre + ".Pais", e.Pais());
    anade(r, nombre + ".MuelleCarga", e.MuelleCarga());
    for (const auto& c : e.Contactos()) {
        anade(r, nombre + ".Contacto.Funcion", opcional(c.Funcion));
        anade(r, nombre + ".Contacto.ID", c.ID);
        anade(r, nombre + ".Contacto.Nombre", c.Nombre);
        anade(r, nombre + ".Contacto.Telefono", c.Telefono);
        anade(r, nombre + ".Contacto.Fax", c.Fax);
        anade(r, nombre + ".Contacto.Telex", c.Telex);
        anade(r, nombre + ".Contacto.Email", c.Email);
    }
}

// Every field of the interchange, one per line.
QString volcado(const TEDIFACT_Intercambio& ic)
{
    QString r;
    anade(r, "Procedencia", ic.Procedencia);
    anade(r, "Destino", ic.Destino);
    anade(r, "FechaHora", fecha(ic.FechaHora));
    anade(r, "ICR", ic.ICR);
    for (const auto& base : ic.Mensajes) {
        anade(r, "NumeroControl", base->NumeroControl);
        anade(r, "TipoTexto", base->Tipo);
        anade(r, "Version", base->Version);
        anade(r, "Publicacion", base->Publicacion);
        anade(r, "Agencia", base->Agencia);
        // The base has no fields of the concrete types, so the cast is needed to reach them; a
        // message that is not an IFCSUM adds only its base fields and a mark.
        const auto* m = dynamic_cast<const TEDIFACT_IFCSUM*>(base.get());
        if (!m) {
            anade(r, "clase", "otra");
            continue;
        }
        anade(r, "Tipo", opcional(m->Tipo));
        anade(r, "ID", m->ID);
        anade(r, "Funcion", opcional(m->Funcion));
        anade(r, "InstruccionesEspeciales", m->InstruccionesEspeciales);
        anade(r, "SIDOriginal", m->SIDOriginal);
        anade(r, "FechaHora", fecha(m->FechaHora));
        anade(r, "TipoCamion", QString::number(m->TipoCamion));
        anade(r, "Kg", numero(m->Kg));
        empresa(r, "Consignatario", m->Consignatario);
        empresa(r, "Transportista", m->Transportista);
        empresa(r, "Aduana", m->Aduana);
        for (const auto& o : m->Ordenes) {
            anade(r, "Orden.Secuencia", QString::number(o.Secuencia));
            anade(r, "Orden.OrdenLote", o.OrdenLote);
            anade(r, "Orden.Estado", opcional(o.Estado));
            anade(r, "Orden.ModoTransporte", QString::number(o.ModoTransporte));
            anade(r, "Orden.Kg", numero(o.Kg));
            anade(r, "Orden.FechaHoraSalida", fecha(o.FechaHoraSalida));
            anade(r, "Orden.FechaHoraLlegada", fecha(o.FechaHoraLlegada));
            anade(r, "Orden.Moneda", opcional(o.Moneda));
            // Four decimals are the full scale of Currency, so the amount is compared without
            // rounding.
            anade(r, "Orden.Importe", QString::fromStdString(o.Importe.toString(4)));
            anade(r, "Orden.ReferenciaCliente", o.ReferenciaCliente);
            empresa(r, "Orden.Origen", o.Origen);
            empresa(r, "Orden.Consignatario", o.Consignatario);
            anade(r, "Orden.Paquetes", QString::number(o.Paquetes));
            anade(r, "Orden.TipoPaquetesID", o.TipoPaquetesID);
            anade(r, "Orden.TipoPaquetesTexto", o.TipoPaquetesTexto);
            anade(r, "Orden.TipoDispositivo", o.TipoDispositivo);
            anade(r, "Orden.Medidas", QStringLiteral("%1x%2x%3").arg(o.Largo).arg(o.Ancho).arg(o.Alto));
        }
    }
    return r;
}

// What a read gives: the objects, or the error with what had been read up to it, and the
// service characters it ended with.
struct Resultado {
    QString error;
    QString objetos;
    QString servicio;
    // Two reads must agree in all three texts, the error included: failing at another place or
    // with other words counts as a difference.
    bool operator==(const Resultado&) const = default;
};

// GoogleTest finds this by argument-dependent lookup and prints a failed comparison with it. The
// objects are cut at 2000 characters, so a difference further on fails the test without being
// visible in the output.
void PrintTo(const Resultado& r, std::ostream* os)
{
    *os << "error: " << r.error.toStdString() << "\nservice: " << r.servicio.toStdString() << "\n"
        << r.objetos.left(2000).toStdString();
}

// Runs one read with a new interchange and a new reader, so nothing carries over from another
// read. An EdifactError becomes part of the result, and the dump is taken after the catch so that
// whatever was read before the failure is compared too. Other exceptions pass through and fail the
// test.
template <class Lee>
Resultado resultado(Lee lee)
{
    Resultado r;
    TEDIFACT_Intercambio ic;
    TVelEDIFACT lector;
    lector.setEDIFACT(&ic);
    try {
        lee(lector);
    } catch (const EdifactError& e) {
        r.error = e.mensaje();
    }
    r.objetos = volcado(ic);
    r.servicio = QString(lector.SeparadorDatoCompuesto()) + lector.SeparadorDato() + lector.SeparadorDecimal()
               + lector.CaracterEscape() + lector.SeparadorSegmento();
    return r;
}

Resultado deBytes(const QByteArray& datos)
{
    return resultado([&](TVelEDIFACT& l) {
        l.setMensajeDatos(datos);
        l.ProcesaMensaje();
    });
}

Resultado deFichero(const QString& ruta, qsizetype trozo)
{
    return resultado([&](TVelEDIFACT& l) {
        QFile f(ruta);
        // A failed ASSERT leaves only the lambda, so resultado still builds a result; the failure
        // itself is already recorded. The two checks after the read run only when it did not
        // throw.
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        l.ProcesaDispositivo(f, trozo);
        EXPECT_TRUE(l.MensajeTexto().isEmpty());
        EXPECT_TRUE(l.MensajeDatos().isEmpty());
    });
}

// Returns void because the ASSERT macros need it. The file is flushed and closed when the function
// ends, before the caller reads it.
void escribe(const QString& ruta, const QByteArray& datos)
{
    QFile f(ruta);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(f.write(datos), datos.size());
}

// The argument goes into the syntax identifier, so a case can choose the character set its bytes
// are decoded with.
QString cabecera(const char* juego = "UNOC") { return QStringLiteral("UNB+%1:1+A+B+240510:0830+1'UNH+1+IFCSUM:D:96A:UN'").arg(juego); }

// Interchanges that put every kind of boundary somewhere: byte-order mark, line breaks of
// each style, UNA, release characters before terminators, separators and themselves, a
// segment longer than any chunk, a last segment without terminator, and failures.
QList<QByteArray> casos()
{
    const QByteArray c = cabecera().toLatin1();
    // One free-text segment of 400 components. Each holds the four released characters and ends in
    // a real separator, so the last one reads back as "parte ' + : ? 399", and small chunks end
    // inside many of the release pairs.
    QByteArray largo = c + "FTX+SIN+++";
    for (int i = 0; i < 400; ++i) largo += "parte ?' ?+ ?: ?? " + QByteArray::number(i) + ":";
    largo += "fin'CNI+1+L1'";
    QByteArray muchos = c;
    // The party codes run from C0 to C3, so each party comes back 15 times in the 60 consignments;
    // between segments stand CR LF, LF, CR or nothing.
    for (int i = 0; i < 60; ++i)
        muchos += "CNI+" + QByteArray::number(i) + "+L" + QByteArray::number(i)
                + "'\r\nDTM+186:202405100830:203'\nNAD+CN+C" + QByteArray::number(i % 4)
                + "::92++O?'Neil?+Sons+Calle:2+V++46001+ES'\rCTA+IC+X:Y'COM+963:TE'GID+1+5:CT::6:CAJA+:PAL'"
                  "MEA+AAE+G+KGM:12,5'MOA+104:99.5'DIM+1+CMT:1:2:3'";
    muchos = cierraIntercambio(muchos);   // whole, with its trailers: it reads without error
    // The order matters: the test below picks largo as entry 21 and muchos as entry 22, so a new
    // case belongs after them. A case may also fail to read, as long as it fails alike both ways.
    return {
        QByteArray(),
        "\r\n\r\n \t\r\n",
        "\xEF\xBB\xBF",
        "\xEF\xBB",
        "UNA:+.? '",
        "UNA:+",
        "\xEF\xBB\xBF\r\n\r\nUNA:+.? '\r\n" + c + "NAD+CZ+C++Calle\r\nMayor'",
        "UNA:+,? !\r\nUNB+UNOC:1+A+B+240510:0830+1!\r\nUNH+1+IFCSUM:D:96A:UN!\r\nMEA+AAE+G+KGM:1,5!FTX+SIN+++a?!b!",
        "UNA;*.#!|UNB*UNOC;1*A*B*240510;0830*1|UNH*1*IFCSUM;D;96A;UN|NAD*CZ*C**A##B#|C#*D;E|",
        c + "FTX+SIN+++uno\r\ndos'NAD+CZ+C++A?" "?'NAD+CA+D++B?'+X'NAD+CM+E++F?",
        c + "FTX+SIN+++sin terminador",
        c + "NAD+CZ+C++Nombre?",
        cabecera("UNOD").toLatin1() + "NAD+CZ+C++\xB3\xF3" "dz'",
        cabecera("UNOY").toLatin1() + "NAD+CZ+C++\xC5\x82\xC3\xB3" "dz'",
        "UNB+UNOC:3+A+B+241310:0830+1'",
        "UNB+UNOX:3+A+B+240510:0830+1'",
        c + "DTM+171:202405103030:203'",
        "NAD+CZ+C'",
        "'",
        "\r\n \t \t \t \t \t \t \t \t x",
        "\r\n                    \t'",
        largo,
        muchos,
    };
}

} // namespace

TEST(EdifactFichero, ReadsAsTheBytesWhereverTheChunksEnd)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QList<QByteArray> entradas = casos();
    for (const QString& nombre : QDir(QStringLiteral(EDIFACT_TEST_DATA_DIR)).entryList(QDir::Files))
        entradas.append(leeDatosPrueba(nombre.toLatin1().constData()));
    // Requires at least four data files besides the 23 built cases, so a wrong or empty directory
    // fails here instead of passing unnoticed.
    ASSERT_GE(entradas.size(), 27);
    const QString ruta = dir.filePath("intercambio.edi");
    for (qsizetype k = 0; k < entradas.size(); ++k) {
        const QByteArray& d = entradas[k];
        escribe(ruta, d);
        const Resultado esperado = deBytes(d);
        // Size 1 puts a boundary after each byte, the next sizes cut release pairs and the
        // nine-character UNA at different places, and 1 << 20 is larger than all the built cases.
        for (qsizetype trozo : {1, 2, 3, 4, 5, 7, 8, 9, 10, 13, 16, 17, 31, 64, 100, 1 << 20})
            EXPECT_EQ(deFichero(ruta, trozo), esperado) << "case " << k << ", chunks of " << trozo;
    }
    // The cases do reach the objects.
    EXPECT_EQ(deBytes(entradas[22]).error, QString());
    EXPECT_TRUE(deBytes(entradas[21]).objetos.contains("parte ' + : ? 399\r\nfin"));
    EXPECT_TRUE(deBytes(entradas[22]).objetos.contains("Orden.Consignatario.Nombre=[O'Neil+Sons]"));
}

TEST(EdifactFichero, EveryPrefixReadsAsItsBytes)
{
    // Wherever a file ends, within a segment, a UNA, a line break or after a release
    // character, it reads or fails exactly as the same bytes do.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString ruta = dir.filePath("cortado.edi");
    // The byte-order mark and the line break in front add prefixes that end before the interchange
    // itself begins.
    const QByteArray d = "\xEF\xBB\xBF\r\n" + leeDatosPrueba("ifcsum_una_escape.edi");
    int leidos = 0;
    for (qsizetype n = 0; n <= d.size(); ++n) {
        const QByteArray parte = d.left(n);
        escribe(ruta, parte);
        const Resultado esperado = deBytes(parte);
        if (esperado.error.isEmpty()) ++leidos;
        for (qsizetype trozo : {1, 6, 1 << 20})
            EXPECT_EQ(deFichero(ruta, trozo), esperado) << n << " bytes, chunks of " << trozo;
    }
    // Without a single prefix that reads, the loop would have compared nothing but errors.
    EXPECT_GT(leidos, 0);
}

TEST(EdifactFichero, FileEntryPoint)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString datos = QStringLiteral(EDIFACT_TEST_DATA_DIR "/ifcsum_una_otros.edi");

    // Reads like the bytes, keeps the service characters of its UNA and no copy of the file.
    TEDIFACT_Intercambio ic;
    TVelEDIFACT lector;
    lector.setEDIFACT(&ic);
    // These bytes must leave no trace: the sender below is CLIENTE02 rather than X, and
    // MensajeDatos is empty after the file has been read.
    lector.setMensajeDatos("UNB+UNOC:1+X+B+240510:0830+1'");
    lector.ProcesaFichero(datos);
    EXPECT_EQ(volcado(ic), deBytes(leeDatosPrueba("ifcsum_una_otros.edi")).objetos);
    EXPECT_EQ(ic.Procedencia, "CLIENTE02");
    EXPECT_EQ(lector.SeparadorSegmento(), QLatin1Char('|'));
    EXPECT_TRUE(lector.MensajeTexto().isEmpty());
    EXPECT_TRUE(lector.MensajeDatos().isEmpty());

    // A device is read from its position on.
    const QString conPrefijo = dir.filePath("prefijo.edi");
    escribe(conPrefijo, "cabecera propia\n" + leeDatosPrueba("ifcsum_una_otros.edi"));
    {
        QFile f(conPrefijo);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        // The added line is 16 bytes long with its line feed, so the read starts at the first byte
        // of the interchange.
        ASSERT_TRUE(f.seek(16));
        TEDIFACT_Intercambio desde;
        // The same reader is pointed at another interchange, and what it kept from the earlier
        // read must not affect the result.
        lector.setEDIFACT(&desde);
        lector.ProcesaDispositivo(f, 5);
        EXPECT_EQ(volcado(desde), volcado(ic));
    }

    // A file that cannot be read.
    const QString falta = dir.filePath("no-existe.edi");
    TEDIFACT_Intercambio vacio;
    lector.setEDIFACT(&vacio);
    try {
        lector.ProcesaFichero(falta);
        FAIL() << "missing file read";
    } catch (const EdifactError& e) {
        EXPECT_TRUE(e.mensaje().startsWith(QStringLiteral("No se puede leer el fichero EDI %1: ").arg(falta))) << e.mensaje().toStdString();
    }
    EXPECT_TRUE(vacio.Mensajes.empty());

    // An oversized file is refused before anything is read (a sparse file: nothing is written).
    const QString grande = dir.filePath("grande.edi");
    {
        QFile f(grande);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // A readable UNB and UNH come first, so reading before the size check would leave a
        // message in nada; one byte over the limit is already too much.
        f.write(cabecera().toLatin1());
        ASSERT_TRUE(f.resize(TVelEDIFACT::TamanoMaximo + 1));
    }
    TEDIFACT_Intercambio nada;
    lector.setEDIFACT(&nada);
    try {
        lector.ProcesaFichero(grande);
        FAIL() << "oversized file read";
    } catch (const EdifactError& e) {
        EXPECT_EQ(e.mensaje(), "El mensaje EDIFACT supera el tamaño máximo de 64 MB.");
    }
    EXPECT_TRUE(nada.Mensajes.empty()) << "nothing read from an oversized file";
}
