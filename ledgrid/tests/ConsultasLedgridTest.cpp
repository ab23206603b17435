// The query exports on a real accounting database: entry numbers, operation types,
// sub-accounts and default types, and the copying of a packet into the caller's buffer.
#include <gtest/gtest.h>

#include <QRegularExpression>

#include "accounting/XMLDataset.h"
#include "ledgrid/ConsultasLedgrid.h"
#include "ledgrid/LlamadaLedgrid.h"
#include "ledgrid/tests/Contabilizacion.h"

using namespace contabilizacion;

namespace {

// The packet loaded back into a memory set: its rows as "A=B" texts of the two first fields.
QStringList Filas(const QString& paquete)
{
    // Declared before x, which keeps a pointer to it, so the reader is destroyed first and the set
    // outlives it.
    db::RecordSet set;
    TXMLDataset x;
    x.SetCallProcessMessages(false);
    x.SetDataSet(&set);
    x.SetText(paquete);
    QStringList r;
    // A packet without rows gives an empty list. Rows come out in packet order, so comparing the
    // list also checks the sorting of the query.
    for (int i = 0; i < set.rowCount(); ++i)
        r << set.valueAt(i, 0).toString() + QLatin1Char('=') + set.valueAt(i, 1).toString();
    return r;
}

} // namespace

TEST(ConsultasLedgrid, EntryNumbersOfTheSelectedYearOnly)
{
    EntornoContable e;
    // The environment creates year 2024 alone, so 2023 needs its own row before an entry and a
    // call can use it.
    e.ejecuta(QStringLiteral("INSERT INTO EJERCICIOS (CODEMPRESA, EJERCICIO, CERRADO, NIVELDESGLOSE) VALUES ('EMP1', 2023, 0, 9)"));
    // Codes and numbers run in opposite directions here (code 3 has number 10, code 2 has number
    // 11), so swapping the two columns or sorting by number would change the expected list.
    e.ejecuta(QStringLiteral("INSERT INTO ASIENTOS (CODEMPRESA, EJERCICIO, CODIGO, NUMERO) VALUES ('EMP1', 2024, 3, 10)"));
    e.ejecuta(QStringLiteral("INSERT INTO ASIENTOS (CODEMPRESA, EJERCICIO, CODIGO, NUMERO) VALUES ('EMP1', 2024, 2, 11)"));
    e.ejecuta(QStringLiteral("INSERT INTO ASIENTOS (CODEMPRESA, EJERCICIO, CODIGO, NUMERO) VALUES ('EMP1', 2023, 8, 1)"));
    TLlamadaLedgrid ll(QStringLiteral("EMP1"), 2024);
    EXPECT_EQ(NumeroAsiento(ll.General(), 3), 10);
    // Code 8 does exist, but in 2023. The error shows that the lookup filters by the year of the
    // call and does not settle for a matching code.
    EXPECT_EQ(Error([&] { NumeroAsiento(ll.General(), 8); }), QStringLiteral("No se encuentra el asiento con código 8"));
    // Code 2 comes first although it was inserted second: the export is sorted by code.
    EXPECT_EQ(Filas(XMLNumeroAsiento(ll.General())), (QStringList{QStringLiteral("2=11"), QStringLiteral("3=10")}));

    TLlamadaLedgrid anterior(QStringLiteral("EMP1"), 2023);
    EXPECT_EQ(Filas(XMLNumeroAsiento(anterior.General())), QStringList{QStringLiteral("8=1")});
}

TEST(ConsultasLedgrid, OperationTypesByFlag)
{
    EntornoContable e;
    TLlamadaLedgrid ll(QStringLiteral("EMP1"), 2024);
    const QStringList soportado = Filas(XMLTipoOperacion(ll.General(), QStringLiteral("IVAS")));
    QStringList codigos;
    // Keeps the text before the first equals sign, so the comparison rests on the codes and not on
    // the wording of the descriptions.
    for (const QString& f : soportado) codigos << f.section(QLatin1Char('='), 0, 0);
    EXPECT_EQ(codigos, (QStringList{QStringLiteral("GEN"), QStringLiteral("IMS"), QStringLiteral("INC"), QStringLiteral("INI"),
                                    QStringLiteral("INS"), QStringLiteral("ISP")}));
    // The flag name is accepted in lower case too. This check looks at the raw packet text and not
    // at the rows loaded from it.
    EXPECT_TRUE(XMLTipoOperacion(ll.General(), QStringLiteral("ivar")).contains(QStringLiteral("value=\"EXP\"")));
    // The second value begins with a valid flag, so the name has to match as a whole and not just
    // by its start. The empty text must be refused with the same message.
    for (const char* malo : {"NOMBRE", "IVAS = 1 OR 1", ""}) {
        // Adds the current value to a failure message, which otherwise would not tell which pass
        // of the loop failed.
        SCOPED_TRACE(malo);
        EXPECT_TRUE(Error([&] { XMLTipoOperacion(ll.General(), QString::fromLatin1(malo)); })
                        .startsWith(QStringLiteral("El campo de tipos de operación")));
    }
}

TEST(ConsultasLedgrid, SubAccountsPacketAndAnEmptyYear)
{
    EntornoContable e;
    // The environment puts its sub-accounts in 2024, so this year exists but has none.
    e.ejecuta(QStringLiteral("INSERT INTO EJERCICIOS (CODEMPRESA, EJERCICIO, CERRADO, NIVELDESGLOSE) VALUES ('EMP1', 2025, 0, 9)"));
    TLlamadaLedgrid ll(QStringLiteral("EMP1"), 2024);
    const QStringList filas = Filas(XMLSubcuentas(ll.General()));
    // ASSERT stops the test here, because front() on an empty list is undefined.
    ASSERT_FALSE(filas.isEmpty());
    // The environment inserts 430000001 earlier, yet 400000001 is expected first, as the lowest
    // code.
    EXPECT_EQ(filas.front(), QStringLiteral("400000001=Proveedor Uno"));
    TLlamadaLedgrid vacio(QStringLiteral("EMP1"), 2025);
    const QString paquete = XMLSubcuentas(vacio.General());
    // An empty year still gives a complete packet with a zero count, and the next check loads it
    // back without rows.
    EXPECT_TRUE(paquete.contains(QStringLiteral("<recorddata count=\"0\">"))) << paquete.toStdString();
    EXPECT_TRUE(Filas(paquete).isEmpty());
}

TEST(ConsultasLedgrid, DefaultOperationType)
{
    EntornoContable e;
    // EMP2 gets no CONFIGURACION row, so the last check covers a company with nothing configured:
    // the answer is an empty text and not an error.
    e.ejecuta(QStringLiteral("INSERT INTO EMPRESAS (CODEMPRESA, NOMBRE) VALUES ('EMP2', 'Sin configuración')"));
    e.ejecuta(QStringLiteral("INSERT INTO EJERCICIOS (CODEMPRESA, EJERCICIO, CERRADO, NIVELDESGLOSE) VALUES ('EMP2', 2024, 0, 9)"));
    TLlamadaLedgrid ll(QStringLiteral("EMP1"), 2024);
    EXPECT_EQ(TipoOperacionDefecto(ll.General(), QStringLiteral("IVAR")), QStringLiteral("GEN"));
    // REQS is an accepted suffix, but the environment fills just TIPOOPIVAR and TIPOOPIVAS, so its
    // default is empty. OTRS below is refused as a suffix, which is a different outcome.
    EXPECT_EQ(TipoOperacionDefecto(ll.General(), QStringLiteral("REQS")), QString());
    EXPECT_TRUE(Error([&] { TipoOperacionDefecto(ll.General(), QStringLiteral("OTRS")); })
                    .startsWith(QStringLiteral("El sufijo del tipo de operación")));
    // Calls for two companies in a row each work on their own.
    TLlamadaLedgrid otra(QStringLiteral("EMP2"), 2024);
    EXPECT_EQ(TipoOperacionDefecto(otra.General(), QStringLiteral("IVAR")), QString());
}

TEST(ConsultasLedgrid, PacketCopiedWithItsZeroOrRefusedWhole)
{
    // The two characters outside ASCII take one UTF-16 unit each but several bytes in UTF-8, so a
    // size counted in bytes would show up. The text has 12 + 2 + 13 = 27 units.
    const QString paquete = QStringLiteral("<datapacket>ñ€</datapacket>");
    const int32_t n = static_cast<int32_t>(paquete.size());
    // 31 units filled with a marker: 27 for the text, one for its zero and three that must stay as
    // they are.
    std::vector<char16_t> buffer(static_cast<size_t>(n) + 4, u'x');
    CopiaPaquete(paquete, buffer.data(), n + 1, QStringLiteral("sin memoria"));
    EXPECT_EQ(QString::fromUtf16(buffer.data()), paquete);
    // With n = 27 the zero lands at index 27, so index 28 is the first one past the allowed size
    // and must still hold the marker.
    EXPECT_EQ(buffer[static_cast<size_t>(n) + 1], u'x');

    std::fill(buffer.begin(), buffer.end(), u'x');
    // A size of n has room for the text but not for its zero. The copy is refused before the first
    // unit is written, as the next check shows.
    EXPECT_EQ(Error([&] { CopiaPaquete(paquete, buffer.data(), n, QStringLiteral("sin memoria")); }), QStringLiteral("sin memoria"));
    EXPECT_TRUE(std::all_of(buffer.begin(), buffer.end(), [](char16_t c) { return c == u'x'; }));
    // A null buffer gives the same message, whatever size is passed with it.
    EXPECT_EQ(Error([&] { CopiaPaquete(paquete, nullptr, 100, QStringLiteral("sin memoria")); }), QStringLiteral("sin memoria"));
}
