/*
 * Checks how amounts, decimal texts, dates, month names and byte sizes are written for Spanish
 * readers, with a dot between thousands and a comma before the decimals. LeeNumeroEspanol is the
 * way back, from typed text to a number. Most tests walk a table of input and expected text. One
 * test repeats a few calls under other default locales, since the output must stay the same on any
 * machine.
 */
#include <gtest/gtest.h>

#include <QLocale>
#include <stdexcept>

#include "base/Excepciones.h"
#include "base/UtilidadesFormato.h"

namespace {
// Amounts are given as text because a value such as 1.005 has no exact double, and the rounding
// cases depend on the exact half. The text must be one that Currency::parse accepts, since the
// result is dereferenced directly.
Currency C(const char* s) { return *Currency::parse(s); }

// Runs the body with another default locale to show the texts do not follow it.
class OtroLocale {
public:
    // QLocale() copies the default in force, so it has to be taken before setDefault replaces it;
    // the initializer list ensures that order. The destructor puts it back so that later tests do
    // not inherit the change.
    explicit OtroLocale(QLocale l) : antes_(QLocale()) { QLocale::setDefault(l); }
    ~OtroLocale() { QLocale::setDefault(antes_); }
private:
    QLocale antes_;
};
} // namespace

TEST(FormateaImporte, SpanishNumberFormat)
{
    struct Case { const char* valor; int decimales; const char* esperado; };
    // Halves round away from zero on both sides: 1.005 gives 1,01 and -1.005 gives -1,01. Decimals
    // of -1 mean eight fixed decimals. A negative amount that rounds to zero loses its sign, and
    // 999.995 carries into a new thousands group.
    const Case cases[] = {
        {"1234.5", 2, "1.234,50"},
        {"-1234.5", 2, "-1.234,50"},
        {"1.005", 2, "1,01"},
        {"-1.005", 2, "-1,01"},
        {"1234567.8912", 4, "1.234.567,8912"},
        {"1234.5678", 0, "1.235"},
        {"1234.5", -1, "1.234,50000000"},
        {"0", 2, "0,00"},
        {"-0.004", 2, "0,00"},
        {"999.995", 2, "1.000,00"},
    };
    for (const auto& c : cases) EXPECT_EQ(FormateaImporte(C(c.valor), c.decimales), QString::fromUtf8(c.esperado)) << c.valor;
    // The Fijo form keeps the decimal comma but writes no thousands separator.
    EXPECT_EQ(FormateaImporte(C("1234.5"), FormatoFlotante::Fijo, 2), QStringLiteral("1234,50"));
}

TEST(FormateaImporte, IgnoresTheDefaultLocale)
{
    // These locales write numbers with other separators than Spanish does, so a formatter that
    // read the default locale would fail at least one round.
    for (const QLocale& l : {QLocale::c(), QLocale(QLocale::English, QLocale::UnitedStates), QLocale(QLocale::German, QLocale::Switzerland)}) {
        OtroLocale otro(l);
        EXPECT_EQ(FormateaImporte(C("1234.5"), 2), QStringLiteral("1.234,50"));
        EXPECT_EQ(TamanoTexto(1536), QStringLiteral("1,50 KB"));
        EXPECT_EQ(FechaHoraTexto(true, false, QDateTime(QDate(2024, 1, 31), QTime(9, 5))), QStringLiteral("31/01/2024 9:05"));
    }
}

TEST(FormateaBcd, AnyLengthWithoutOwnRounding)
{
    struct Case { const char* numero; int decimales; const char* esperado; };
    // The 21-digit row is beyond both the range of Currency and the precision of a double, so the
    // text itself has to be rounded: .125 becomes ,13. Decimals of -1 give up to eight, and a
    // number may start with its point, as .5 does.
    const Case cases[] = {
        {"1234.5", 2, "1.234,50"},
        {"123456789012345678901.125", 2, "123.456.789.012.345.678.901,13"},
        {"0.123456789", -1, "0,12345679"},
        {"-9.995", 2, "-10,00"},
        {"-0.001", 2, "0,00"},
        {"999", 0, "999"},
        {".5", 0, "1"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormateaBcd(QString::fromLatin1(c.numero), FormatoFlotante::Numero, c.decimales), QString::fromUtf8(c.esperado)) << c.numero;
    EXPECT_EQ(FormateaBcd(u"1234.5", FormatoFlotante::Fijo, 1), QStringLiteral("1234,5"));
    // The input uses a point; the comma belongs to the output alone. An empty text is refused as
    // well and does not count as zero.
    EXPECT_THROW(FormateaBcd(u"1,5", FormatoFlotante::Numero, 2), EVelmora);
    EXPECT_THROW(FormateaBcd(u"", FormatoFlotante::Numero, 2), EVelmora);
}

TEST(FormateaMascara, TheMasksOfGridsAndEditors)
{
    struct Case { const char* numero; const char* mascara; const char* esperado; };
    // In a mask a 0 is a digit that must appear and a # one that appears when needed. With 0.00##
    // the value 12.3 keeps two decimals, 12,30, while 12.34567 is rounded to four, 12,3457. With
    // no 0 in the mask the whole part can vanish: 0.5 gives ,5 and zero gives an empty text. The
    // point and comma of the mask come out as the Spanish comma and dot.
    const Case cases[] = {
        {"1150.71", "#,##0.00", "1.150,71"},       // grouped below ten thousand too
        {"12345.6789", "#,##0.00", "12.345,68"},
        {"1178.919", "#,##0.00", "1.178,92"},
        {"0", "#,##0.00", "0,00"},
        {"-0.004", "#,##0.00", "0,00"},
        {"-1234.5", "#,##0.00", "-1.234,50"},
        {"2.5", "#,##0.##", "2,5"},
        {"2", "#,##0.##", "2"},
        {"19800.125", "#,##0.##", "19.800,13"},
        {"85", "#,##0.####", "85"},
        {"87.6543", "#,##0.####", "87,6543"},
        {"12.3", "#,##0.00##", "12,30"},
        {"12.34567", "#,##0.00##", "12,3457"},
        {"1234", "#,##0", "1.234"},
        {"1234.5", "#,##0", "1.235"},
        {"0.5", "#,###.##", ",5"},
        {"0", "#,###.##", ""},
        {"1500.25", "#,###.##", "1.500,25"},
        {"1234.5", "0.00", "1234,50"},
        {"0.123456789", "#,##0.########", "0,12345679"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormateaMascara(QString::fromLatin1(c.numero), QString::fromLatin1(c.mascara)), QString::fromUtf8(c.esperado))
            << c.numero << " " << c.mascara;
    EXPECT_THROW(FormateaMascara(u"1,5", u"#,##0.00"), EVelmora);
}

TEST(LeeNumeroEspanol, TheFormAClerkTypes)
{
    const std::pair<const char*, double> buenos[] = {{"2,5", 2.5}, {"1.234,56789", 1234.56789}, {"-0,5", -0.5}, {"19800,125", 19800.125},
                                                     {"1.000.000", 1e6}, {"7", 7}, {" 3,25 ", 3.25}};
    for (const auto& [texto, valor] : buenos) EXPECT_EQ(LeeNumeroEspanol(QString::fromLatin1(texto)), valor) << texto;
    // A dot is accepted only as a thousands separator followed by three digits. Reading 1.5 by
    // dropping the dot would give 15, so it is refused, and so is the two-digit group in 1.23,4.
    for (const char* malo : {"", ",", "1.5", "1.23,4", "2,5x", "12,3,4", "1,5e3"})
        EXPECT_FALSE(LeeNumeroEspanol(QString::fromLatin1(malo))) << malo;
}

TEST(FechaHoraTexto, DatePartTimePartOrBoth)
{
    // This day stands for no date: a value that carries it is written as a time alone.
    const QDate nula(1899, 12, 30);
    // Midnight counts as no time, so just the date is written. In the third case the seconds are
    // dropped.
    EXPECT_EQ(FechaHoraTexto(true, false, QDateTime(QDate(2024, 3, 5), QTime(0, 0))), QStringLiteral("05/03/2024"));
    EXPECT_EQ(FechaHoraTexto(true, false, QDateTime(nula, QTime(14, 30))), QStringLiteral("14:30"));
    EXPECT_EQ(FechaHoraTexto(true, false, QDateTime(QDate(2024, 3, 5), QTime(14, 30, 12))), QStringLiteral("05/03/2024 14:30"));
    // With the first flag false, or with both true, the result is empty whatever the moment.
    EXPECT_EQ(FechaHoraTexto(false, false, QDateTime(QDate(2024, 3, 5), QTime(14, 30))), QString());
    EXPECT_EQ(FechaHoraTexto(true, true, QDateTime(QDate(2024, 3, 5), QTime(14, 30))), QString());
}

TEST(NombreMes, SpanishMonthNames)
{
    const char* const esperados[] = {"enero", "febrero", "marzo", "abril", "mayo", "junio", "julio",
                                     "agosto", "septiembre", "octubre", "noviembre", "diciembre"};
    for (int m = 1; m <= 12; ++m) EXPECT_EQ(NombreMes(m), QString::fromLatin1(esperados[m - 1]));
    // A month outside 1 to 12 gives an empty name and does not throw.
    for (int m : {0, 13, -1}) EXPECT_TRUE(NombreMes(m).isEmpty()) << m;
}

TEST(PrimerUltimoDiaAno, WholeYear)
{
    EXPECT_EQ(PrimerDiaAno(QDate(2024, 7, 15)), QDate(2024, 1, 1));
    EXPECT_EQ(UltimoDiaAno(QDate(2024, 7, 15)), QDate(2024, 12, 31));
}

TEST(TamanoTexto, UnitsWithTwoDecimals)
{
    struct Case { int64_t bytes; const char* esperado; };
    // Each unit is 1024 of the one before, and the unit is chosen before rounding: 1048575 bytes
    // is still below one MB, so it shows as 1024,00 KB. TB is the last unit, so larger sizes keep
    // growing in it, without a thousands separator. Negative counts stay in bytes.
    const Case cases[] = {
        {0, "0 bytes"},
        {1023, "1023 bytes"},
        {-5, "-5 bytes"},
        {1024, "1,00 KB"},
        {1536, "1,50 KB"},
        {1048575, "1024,00 KB"},
        {1048576, "1,00 MB"},
        {1073741824LL * 3 / 2, "1,50 GB"},
        {1099511627776LL, "1,00 TB"},
        {1099511627776LL * 2048, "2048,00 TB"},
    };
    for (const auto& c : cases) EXPECT_EQ(TamanoTexto(c.bytes), QString::fromLatin1(c.esperado)) << c.bytes;
}
