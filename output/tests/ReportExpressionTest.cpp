/*
 * Checks the expression evaluator of the reports, the Spanish text its results are formatted to,
 * and the Code 128 and QR encoders. An expression goes from text through Expression::compile and
 * evaluate to value::format, so most cases check the three stages together by the final string.
 * Field and parameter values come from maps in memory, keyed "Dataset.FIELD" for fields. The
 * barcode tests look at module vectors and sizes, not at a drawn picture.
 */
#include <gtest/gtest.h>

#include <QDate>

#include "base/Currency.h"
#include "db/Value.h"
#include "output/Barcode.h"
#include "output/ReportExpression.h"

using namespace report;

namespace {

// hasDataset accepts any name, so an unknown field key reads as an invalid QVariant, just like a
// stored null. hasParameter answers from the map instead, which leaves the name PFalta unresolved
// in the refusal test below.
class MapContext : public EvalContext {
public:
    QHash<QString, QVariant> fields, params;
    QVariant field(const QString& ds, const QString& f, int&) const override { return fields.value(ds + u'.' + f); }
    bool hasDataset(const QString&) const override { return true; }
    QVariant parameter(const QString& n) const override { return params.value(n); }
    bool hasParameter(const QString& n) const override { return params.contains(n); }
    QVariant aggregate(int) const override { return {}; }
    QVariant variable(const QString& n) const override { return n == u"PAGE" ? QVariant(qint64(3)) : QVariant(); }
};

// Dereferences the parse result without a check, so the text must be a valid amount with a point
// as decimal separator.
QVariant money(const char* s) { return QVariant::fromValue(*Currency::parse(s)); }

} // namespace

TEST(ReportExpression, EvaluatesAndFormatsInSpanish)
{
    MapContext c;
    c.fields.insert(QStringLiteral("Factura.TOTAL"), money("1234.5"));
    c.fields.insert(QStringLiteral("Factura.BASE"), money("1020.25"));
    c.fields.insert(QStringLiteral("Factura.FECHA"), QDate(2024, 1, 31));
    c.fields.insert(QStringLiteral("Factura.NOMBRE"), QStringLiteral("Transportes Peña"));
    // A null field counts as zero in a sum (NULO + 1 gives 1) but stays null through ABS and
    // DECIMALES.
    c.fields.insert(QStringLiteral("Factura.NULO"), QVariant());
    // Unit prices and quantities as NUMERIC(18,8) columns read them: doubles.
    c.fields.insert(QStringLiteral("Linea.PRECIO"), 12.345);
    c.fields.insert(QStringLiteral("Linea.UNIDADES"), 10.0);
    c.fields.insert(QStringLiteral("Linea.GRANDE"), 1234.56789012);
    c.params.insert(QStringLiteral("PTextoDescripcionListado"), QStringLiteral("Clientes"));
    // In DECIMALES(value, n), n is a minimum: 12.345 with n = 2 keeps its three decimals, with n =
    // 4 is padded to 12,3450, and with n = -1 shows eight, 12,34500000.
    struct Case {
        const char* expr;
        const char* format;
        QString expected;
    } cases[] = {
        {"Factura.TOTAL", "money", QStringLiteral("1.234,50")},
        {"Factura.TOTAL - Factura.BASE", "money", QStringLiteral("214,25")},
        {"Factura.TOTAL * 3", "n4", QStringLiteral("3.703,5000")},
        {"Factura.FECHA", "", QStringLiteral("31/01/2024")},
        {"Factura.FECHA", "dd 'de' MMMM 'de' yyyy", QStringLiteral("31 de enero de 2024")},
        {"UPPER(Factura.NOMBRE)", "", QStringLiteral("TRANSPORTES PEÑA")},
        {"'Listado: ' & PTextoDescripcionListado", "", QStringLiteral("Listado: Clientes")},
        {"IIF(Factura.TOTAL > 1000, 'alto', 'bajo')", "", QStringLiteral("alto")},
        {"COALESCE(Factura.NULO, 'nada')", "", QStringLiteral("nada")},
        {"Factura.NULO + 1", "", QStringLiteral("1")},
        {"PAGE", "", QStringLiteral("3")},
        {"PAD(42, 5)", "", QStringLiteral("00042")},
        {"0.1 + 0.2 = 0.3", "", QStringLiteral("Sí")},
        {"-Factura.TOTAL", "money", QStringLiteral("-1.234,50")},
        {"ABS(Factura.BASE - Factura.TOTAL)", "money", QStringLiteral("214,25")},
        {"ABS(Factura.NULO)", "", QString()},
        {"LETRAS(ABS(0 - Factura.TOTAL))", "", QStringLiteral("MIL DOSCIENTOS TREINTA Y CUATRO CON CINCUENTA")},
        // A price with the decimals it holds, never fewer than the company's; a quantity likewise.
        {"DECIMALES(Linea.PRECIO, 2)", "", QStringLiteral("12,345")},
        {"DECIMALES(Linea.PRECIO, 4)", "", QStringLiteral("12,3450")},
        {"DECIMALES(Linea.UNIDADES, 2)", "", QStringLiteral("10,00")},
        {"DECIMALES(Linea.UNIDADES, 0)", "", QStringLiteral("10")},
        {"DECIMALES(Linea.GRANDE, 2)", "", QStringLiteral("1.234,56789012")},
        {"DECIMALES(Factura.BASE, 0)", "", QStringLiteral("1.020,25")},
        {"DECIMALES(-Factura.TOTAL, 3)", "", QStringLiteral("-1.234,500")},
        {"DECIMALES(Linea.PRECIO, -1)", "", QStringLiteral("12,34500000")},
        {"DECIMALES(Factura.NULO, 2)", "", QString()},
    };
    for (const Case& k : cases) {
        QList<AggregateDef> aggs;
        auto e = Expression::compile(QString::fromUtf8(k.expr), &aggs);
        // EXPECT lets the loop go on after a mismatch, so the expression is streamed to tell which
        // case failed.
        EXPECT_EQ(value::format(e->evaluate(c), QString::fromUtf8(k.format)), k.expected) << k.expr;
    }
}

// A cent has no exact binary form, so adding it a thousand times as a double would drift. The
// Currency values are compared too, because formatting to two decimals would hide a small error.
TEST(ReportExpression, MoneyStaysExact)
{
    QVariant sum = QVariant::fromValue(Currency());
    for (int i = 0; i < 1000; ++i) sum = value::add(sum, money("0.01"));
    EXPECT_EQ(value::format(sum, QStringLiteral("money")), QStringLiteral("10,00"));
    EXPECT_EQ(sum.value<Currency>(), *Currency::parse("10"));
}

TEST(ReportExpression, RefusesBadTextWithSpanishMessage)
{
    // An operand missing, a field name missing after the dot, an open quote, a stray parenthesis
    // and an aggregate with two arguments. The error may come from compile or from evaluate; both
    // are inside the try.
    for (const char* bad : {"1 +", "Factura.", "'abierta", "FOO(1)(", "SUM(1, 2)"}) {
        QList<AggregateDef> aggs;
        try {
            auto e = Expression::compile(QString::fromUtf8(bad), &aggs);
            MapContext c;
            e->evaluate(c);
            ADD_FAILURE() << bad;
        } catch (const ReportError& e) {
            EXPECT_FALSE(e.message().isEmpty());
        }
    }
    MapContext c;
    EXPECT_THROW(Expression::compile(QStringLiteral("PFalta"))->evaluate(c), ReportError);
}

TEST(ReportExpression, AggregatesAreRegistered)
{
    QList<AggregateDef> aggs;
    // The compiled expression is dropped; the definitions stay in aggs, in the order the calls
    // appear in the text.
    Expression::compile(QStringLiteral("SUM(Lineas.IMPORTE) + COUNT(Lineas) + COUNT()"), &aggs);
    // ASSERT, because the indexing below would run past a shorter list.
    ASSERT_EQ(aggs.size(), 3);
    EXPECT_EQ(aggs[0].dataset, QStringLiteral("Lineas"));
    EXPECT_EQ(aggs[1].dataset, QStringLiteral("Lineas"));
    EXPECT_TRUE(aggs[2].dataset.isEmpty());
}

TEST(Barcode, Code128SymbolsAreElevenModulesAndCheckDigitIsRight)
{
    // "PJJ123C": start B (104) + values; checksum per the standard's worked example.
    QVector<bool> bars = encodeCode128(QStringLiteral("PJJ123C"));
    // start + 7 data + check = 9 symbols of 11 modules, stop of 13.
    EXPECT_EQ(bars.size(), 9 * 11 + 13);
    // True is a dark module. The vector starts and ends with a bar, so it holds no quiet zone.
    EXPECT_TRUE(bars.front());
    EXPECT_TRUE(bars.back());
    // Check value: (104 + 48·1 + 42·2 + 42·3 + 17·4 + 18·5 + 19·6 + 35·7) mod 103 = 55, drawn 3-1-1-3-2-1.
    const QVector<bool> check = bars.mid(8 * 11, 11);
    // The weighted sum is 879 = 8·103 + 55. Widths 3-1-1-3-2-1 alternate bar and space: three
    // dark, one light, one dark, three light, two dark, one light, eleven in all.
    const QVector<bool> expected = {true, true, true, false, true, false, false, false, true, true, false};
    EXPECT_EQ(check, expected);
    // Even digit runs of four or more use the digit pairs: "12345678" is start C + 4 pairs.
    EXPECT_EQ(encodeCode128(QStringLiteral("12345678")).size(), 6 * 11 + 13);
    // The ñ is outside ASCII, and the encoder refuses it instead of dropping or replacing it.
    EXPECT_THROW(encodeCode128(QStringLiteral("Peña")), ReportError);
}

TEST(Barcode, QrOfTripTextHasTheVersionSize)
{
    // The lowercase "v" is not in QR's alphanumeric set, so the text as a whole needs byte mode.
    QrSymbol s = encodeQr(QStringLiteral("QMV-TTEv01-001-2024-00042"));
    // A QR symbol of version v has 17 + 4·v modules a side: 17 + 8 = 25.
    EXPECT_EQ(s.size, 25); // version 2 at level M holds 25 bytes
    EXPECT_EQ(s.modules.size(), 25 * 25);
}
