// Money, texts and the receipt of issued invoices, without a database: line amounts, VAT rates
// in force, the currency pair, calculated texts, and the receipt's bytes read back from a
// pseudo-terminal.
#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include "base/Excepciones.h"
#include "sales/FacturaCampos.h"
#include "sales/FacturaTotales.h"
#include "sales/TicketFactura.h"

namespace {

// Calls the calculation and text functions of invoices directly with literal values and compares
// exact results. The receipt is followed further: ComponeTicket turns the data of ticketDePrueba
// into bytes, lineas splits them for a check line by line, and EnviaTicket has to deliver the same
// bytes unchanged through a terminal. Expected amounts are text that dinero parses and
// dereferences, so a literal has to be a valid number.
Currency dinero(const char* s) { return *Currency::parse(s); }
QVariant importe(const char* s) { return QVariant::fromValue(dinero(s)); }

TEST(ImporteLinea, CasosDeCantidadPrecioDescuentoYSeguro)
{
    // Units and price are variants so that a row can pass either doubles or Currency values; the
    // last row does the latter.
    struct Caso {
        QVariant unidades;
        const char* tipo;
        QVariant precio;
        const char* descuento;
        const char* seguro;
        bool kgComoTn;
        int decimales;
        const char *subtotal, *dto, *importe;
    };
    // The first row gives 2.5 x 10 = 25, less 10% = 22.5, plus insurance 1 = 23.5. With kgComoTn,
    // 1500 Kg at 20 is 1.5 x 20 = 30. Zero decimals means no rounding to the line's decimals, so
    // 0.125 stays, while two decimals round halves away from zero, to 0.13 and -0.13. In the last
    // row the discount comes from the unrounded product: half of 33.333 is 16.6665, and the
    // remaining 16.6665 is then rounded to 16.67.
    const Caso casos[] = {
        {2.5, "", 10.0, "10", "1", false, 0, "25", "2.5", "23.5"},
        {1500.0, "Kg", 20.0, "0", "0", true, 0, "30", "0", "30"},
        {1500.0, "kg", 20.0, "0", "0", true, 0, "30000", "0", "30000"},     // only the exact unit
        {1500.0, "Kg", 20.0, "0", "0", false, 0, "30000", "0", "30000"},
        {0.125, "", 1.0, "0", "0", false, 2, "0.13", "0", "0.13"},
        {-0.125, "", 1.0, "0", "0", false, 2, "-0.13", "0", "-0.13"},
        {0.125, "", 1.0, "0", "0", false, 0, "0.125", "0", "0.125"},
        // Eight-decimal price: exact product rounded once to four decimals (ties to even).
        {3.0, "", 0.33333333, "0", "0", false, 0, "1", "0", "1"},
        {7.0, "", 0.12345678, "0", "0", false, 0, "0.8642", "0", "0.8642"},
        {importe("10"), "U", importe("3.3333"), "50", "0", false, 2, "33.33", "16.6665", "16.67"},
    };
    for (const Caso& c : casos) {
        TAjustesFactura a;
        a.kgComoTn = c.kgComoTn;
        a.decimalesLinea = c.decimales;
        const TImportesLinea r = CalculaImportesLinea(c.unidades, QString::fromLatin1(c.tipo), c.precio, dinero(c.descuento),
                                                      dinero(c.seguro), a);
        const QString caso = c.unidades.toString() + QLatin1Char(' ') + QString::fromLatin1(c.tipo);
        EXPECT_EQ(r.subtotal, dinero(c.subtotal)) << caso.toStdString();
        EXPECT_EQ(r.descuentoImporte, dinero(c.dto)) << caso.toStdString();
        EXPECT_EQ(r.importe, dinero(c.importe)) << caso.toStdString();
    }
}

TEST(TiposIVA, VigentesYConversionPorPeriodo)
{
    EXPECT_EQ(TiposIVAVigentes(QDate(2013, 1, 1)), (QList<int>{21, 10, 5, 4, 0}));
    // The last day of these rates: one day later, 18 converts to 21 in the table below.
    EXPECT_EQ(TiposIVAVigentes(QDate(2012, 8, 31)), (QList<int>{18, 8, 0}));
    EXPECT_EQ(TiposIVAVigentes(QDate(2010, 6, 30)), (QList<int>{16, 7, 0}));
    struct Caso {
        QDate fecha;
        int de;
        std::optional<int> a;
    };
    // General rates 16, 18 and 21 turn into the one in force on the date, and so do the reduced
    // rates 7, 8 and 10. It works backwards too: in 2009, 18 becomes 16. No value comes back for 4
    // in 2013 or for 21 in 2011, and zero stays zero.
    const Caso casos[] = {
        {QDate(2013, 3, 1), 18, 21}, {QDate(2013, 3, 1), 16, 21}, {QDate(2013, 3, 1), 8, 10}, {QDate(2013, 3, 1), 7, 10},
        {QDate(2013, 3, 1), 21, 21}, {QDate(2013, 3, 1), 0, 0},   {QDate(2013, 3, 1), 4, std::nullopt},
        {QDate(2011, 3, 1), 21, std::nullopt}, {QDate(2011, 3, 1), 16, 18}, {QDate(2011, 3, 1), 7, 8},
        {QDate(2009, 3, 1), 18, 16}, {QDate(2009, 3, 1), 8, 7}, {QDate(2012, 9, 1), 18, 21}, {QDate(2012, 8, 31), 18, 18},
    };
    for (const Caso& c : casos) EXPECT_EQ(TipoIVAConvertido(c.fecha, c.de), c.a) << c.fecha.toString().toStdString() << " " << c.de;
}

TEST(Divisa, CambioYTotalEnDivisa)
{
    // The rate is 1000 / 800 = 1.25, and the total goes the other way: 1000 / 1.3 = 769.2307...,
    // rounded to 769.23.
    EXPECT_EQ(CambioDivisa(dinero("1000"), dinero("800")), dinero("1.25"));
    EXPECT_EQ(TotalDivisa(dinero("1000"), dinero("1.3")), dinero("769.23"));
    // A zero divisor gives zero instead of a division error, in both directions.
    EXPECT_EQ(CambioDivisa(dinero("1000"), Currency()), Currency());
    EXPECT_EQ(TotalDivisa(dinero("1000"), Currency()), Currency());
}

TEST(CamposFactura, TextosYValoresCalculados)
{
    EXPECT_EQ(TextoAlbaran(2024, "A", 15), "2024/A/15");
    // An empty series takes its slash with it, and a zero number gives an empty text.
    EXPECT_EQ(TextoAlbaran(2024, "", 15), "2024/15");
    EXPECT_EQ(TextoAlbaran(2024, "A", 0), "");
    EXPECT_EQ(TextoOrigen("TRANSPORTE-EXTRAINC1", 2024, "", 3), "Transporte Incremento Especial 1) 2024/3");
    EXPECT_EQ(TextoTipoAlbaran("ALBARAN"), "Albarán");
    EXPECT_EQ(TextoTipoAlbaran("DUAS"), "Otros");
    // The larger of the first value and the product of the other two: 2 x 333 = 666 beats 500 but
    // not 800.
    EXPECT_EQ(PesoFacturable(dinero("500"), dinero("2"), dinero("333")), dinero("666"));
    EXPECT_EQ(PesoFacturable(dinero("800"), dinero("2"), dinero("333")), dinero("800"));
    // The increase is divided out, not subtracted: 110 / 1.10 = 100, where taking 10% off 110
    // would give 99.
    EXPECT_EQ(PrecioSinIncremento(dinero("110"), dinero("10")), dinero("100"));
    // The first text that is not empty wins, from left to right.
    EXPECT_EQ(RefClienteLinea("", "", "ORD"), "ORD");
    EXPECT_EQ(RefClienteLinea("", "R", "ORD"), "R");
    EXPECT_EQ(RefClienteLinea("L", "R", "ORD"), "L");
    EXPECT_EQ(TipoVentaNombre(3), "Clasificación \"nada\"");
    EXPECT_EQ(TipoVentaNombre(9), "");
    // A zero first count gives 0 whatever the second one is.
    EXPECT_EQ(IndicadorIncidencias(0, 3), 0);
    EXPECT_EQ(IndicadorIncidencias(2, 0), 1);
    EXPECT_EQ(IndicadorIncidencias(2, 1), 2);
    EXPECT_EQ(AnoDosCifras(2024), "24");
    EXPECT_EQ(NumeroFormateado(7, 6), "000007");
    // Six is a minimum width; longer numbers are not cut.
    EXPECT_EQ(NumeroFormateado(1234567, 6), "1234567");
    EXPECT_EQ(ProvinciaPais("Valencia", "España"), "Valencia (España)");
    EXPECT_EQ(ProvinciaPais("Valencia", ""), "Valencia");
    EXPECT_EQ(TextoFormaPago("Recibo", 30), "Recibo a 30 días");
    EXPECT_EQ(TextoFormaPago("Contado", 0), "Contado");
    EXPECT_EQ(TextoVencimiento("FAC", "2024", "A", "7", "1"), "Factura 2024/A/7, vto. 1");
    EXPECT_EQ(TextoVencimiento("COB", "2024", "", "12", ""), "Gastos del cobro 12");
    // With no number there is nothing to refer to, whatever the other parts say.
    EXPECT_EQ(TextoVencimiento("FAC", "2024", "A", "", "1"), "(ninguno)");
}

TEST(Ticket, ImportesYCantidades)
{
    EXPECT_EQ(ImporteTicket(dinero("13")), "13,00");
    // Receipt amounts drop the zero before the comma and use no thousands separator, unlike
    // quantities, where 1234.5 is written 1.234,5.
    EXPECT_EQ(ImporteTicket(dinero("0.4")), ",40");
    EXPECT_EQ(ImporteTicket(Currency()), ",00");
    EXPECT_EQ(ImporteTicket(dinero("1234.5")), "1234,50");
    EXPECT_EQ(ImporteTicket(dinero("-0.4")), "-,40");
    EXPECT_EQ(CantidadTicket(1.0), "1");
    EXPECT_EQ(CantidadTicket(1234.5), "1.234,5");
    EXPECT_EQ(EtiquetaIVATicket({dinero("21")}), "IVA 21%: ");
    EXPECT_EQ(EtiquetaIVATicket({dinero("10")}), "IVA 10%: ");
    EXPECT_EQ(EtiquetaIVATicket({dinero("21"), dinero("5.5")}), "IVA 21%/5,5%: ");
}

// The values push the column widths: a concept of 31 characters for 28 columns, a quantity too
// long for 4, and accented letters that must each take one byte. The totals are given, not added
// up by the receipt: 12.90 plus 10% is 14.19.
TDatosTicket ticketDePrueba()
{
    TDatosTicket d;
    d.empresa = QStringLiteral("Transportes Peñíscola");
    d.cif = QStringLiteral("B12345678");
    d.telefono = QStringLiteral("964000000");
    d.direccion = QStringLiteral("Calle Mayor 1");
    d.fecha = QDate(2024, 3, 5);
    d.ano = 2024;
    d.numero = 7;
    d.lineas = {{1.0, QStringLiteral("Portes Valencia - Castellón ida"), dinero("12.5")},
                {12345.0, QStringLiteral("Café"), dinero("0.4")}};
    d.tiposIVA = {dinero("10")};
    d.base = dinero("12.9");
    d.iva = dinero("1.29");
    d.total = dinero("14.19");
    return d;
}

// Splitting at the line feed leaves the carriage return on each piece, and an empty last piece
// because the receipt ends in a line feed.
QList<QByteArray> lineas(const QByteArray& b)
{
    return b.split('\n');
}

TEST(Ticket, BytesDelTicket)
{
    const QByteArray b = ComponeTicket(ticketDePrueba());
    // The literal is split before "a0" because a hexadecimal escape takes in all the hex digits
    // that follow, and 'a' is one. The same goes for "Ma\xf1" "anas" below.
    EXPECT_TRUE(b.startsWith(QByteArray("\x1bt\x10\x1b" "a0", 6)));
    const QList<QByteArray> l = lineas(b);
    // Stops before the last piece, which is empty and has no carriage return.
    for (int i = 0; i + 1 < l.size(); ++i) EXPECT_TRUE(l[i].endsWith('\r')) << i;
    EXPECT_EQ(l[0], QByteArray("\x1bt\x10\x1b" "a0Transportes Pe\xf1\xedscola\r", 28));
    EXPECT_EQ(l[1], "CIF: B12345678\r");
    EXPECT_EQ(l[4], "Fecha: 05/03/2024\r");
    EXPECT_EQ(l[5], "Factura Simplificada:20240007\r");
    EXPECT_EQ(l[7], "Ma\xf1" "anas: 10:00 - 13:30\r");
    EXPECT_EQ(l[9], QByteArray(42, '-') + '\r');
    EXPECT_EQ(l[10], "Cant. Descripci\xf3n                  Importe\r");
    // Units in 4, concept cut to 28, the amount rounded to whole units in 7, then the euro.
    EXPECT_EQ(l[12], QByteArray("   1 Portes Valencia - Castell\xf3n ") + " " + "  13,00\x80\r");
    // The paper is 42 characters wide: 4 + 1 + 28 + 1 + 7 and the euro sign, plus the carriage
    // return.
    EXPECT_EQ(l[12].size(), 43);
    // 12345 is written 12.345 and cut to four characters; 0.40 rounds to zero whole units and
    // prints as ,00.
    EXPECT_EQ(l[13], QByteArray("12.3 Caf\xe9") + QByteArray(24, ' ') + " " + "    ,00\x80\r");
    // Totals keep their cents, unlike the lines, and end at the same right edge: 28 + 5 + 8 + 1 =
    // 42.
    EXPECT_EQ(l[16], QByteArray(28, ' ') + "Base:   12,90\x80\r");
    EXPECT_EQ(l[17], QByteArray(25, ' ') + "IVA 10%:    1,29\x80\r");
    EXPECT_EQ(l[18], QByteArray(27, ' ') + "TOTAL:   14,19\x80\r");
    for (int i = 19; i < 24; ++i) EXPECT_EQ(l[i], " \r");
    EXPECT_EQ(l[24], "\x0c\r");
    EXPECT_EQ(l[25], "\x1bi\r");
    EXPECT_EQ(l[26], "");
}

TEST(Ticket, SeEscribeEnElPuertoTalCual)
{
    // The test holds its own slave descriptor until the reading is over, so the terminal stays
    // alive whatever EnviaTicket does with the one it opens.
    int maestro = -1, esclavo = -1;
    char nombre[256] = {};
    ASSERT_EQ(openpty(&maestro, &esclavo, nombre, nullptr, nullptr), 0);
    // The terminal translates LF into CR LF until the printer's port is put in raw mode.
    const QByteArray esperado = ComponeTicket(ticketDePrueba());
    // Nobody reads until this returns, so the receipt has to fit in the terminal's buffer.
    EnviaTicket(QString::fromLocal8Bit(nombre), esperado);
    QByteArray leido;
    // A terminal may hand over the bytes in several pieces. Two seconds without data end the loop,
    // so a lost byte shows up as a failed comparison and not as a hang.
    while (leido.size() < esperado.size()) {
        pollfd p{maestro, POLLIN, 0};
        if (poll(&p, 1, 2000) <= 0) break;
        char buf[512];
        const ssize_t n = read(maestro, buf, sizeof buf);
        if (n <= 0) break;
        leido.append(buf, n);
    }
    EXPECT_EQ(leido, esperado);
    close(esclavo);
    close(maestro);
}

TEST(Ticket, UnPuertoQueNoSePuedeAbrirSeDiceYNoSeCrea)
{
    QTemporaryDir dir;
    // The folder exists and the file does not, so an open that created files would succeed and
    // leave a trace.
    const QString falta = dir.filePath(QStringLiteral("ttyS9"));
    try {
        EnviaTicket(falta, "x");
        FAIL() << "sin error";
    } catch (const EVelmora& e) {
        EXPECT_TRUE(e.message().startsWith(QStringLiteral("No se ha podido abrir la impresora de tickets (") + falta)) << e.message().toStdString();
    }
    EXPECT_FALSE(QFileInfo::exists(falta));
    // A directory exists but cannot be opened for writing, which has to be reported the same way.
    EXPECT_THROW(EnviaTicket(dir.path(), "x"), EVelmora);
}

} // namespace
