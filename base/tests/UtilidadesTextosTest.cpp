/*
 * Checks the functions that put together texts for documents: addresses, invoice codes, mail
 * bodies and file names. They share one concern, which is what happens to separators and labels
 * when a part is empty. UneTextos shows the basic rule, a separator only between two non-empty
 * texts, but invoice codes do not follow it.
 */
#include <gtest/gtest.h>

#include "base/UtilidadesTextos.h"

namespace {
QString S(const char* s) { return QString::fromUtf8(s); }
} // namespace

TEST(UneTextos, SeparatorOnlyBetweenTwo)
{
    EXPECT_EQ(UneTextos(S("a"), S("b"), S(", ")), S("a, b"));
    EXPECT_EQ(UneTextos(S(""), S("b"), S(", ")), S("b"));
    EXPECT_EQ(UneTextos(S("a"), S(""), S(", ")), S("a"));
    EXPECT_EQ(UneTextos(S(""), S(""), S(", ")), S(""));
}

TEST(ComponeDireccion, StreetLine)
{
    struct Case { const char *tipo, *via, *numero, *escalera, *puerta, *esperado; };
    // Each part brings its own label or separator, so an empty part takes it away as well: without
    // a staircase there is no "esc.", and without a number no comma.
    const Case cases[] = {
        {"C/", "Mayor", "5", "B", "3", "C/ Mayor, 5 esc. B pta. 3"},
        {"", "Mayor", "5", "", "", "Mayor, 5"},
        {"Avda.", "del Puerto", "", "", "12", "Avda. del Puerto pta. 12"},
        {"", "", "", "", "", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ComponeDireccion(S(c.tipo), S(c.via), S(c.numero), S(c.escalera), S(c.puerta)), S(c.esperado)) << c.esperado;
}

TEST(ComponePoblacion, ProvinceOnlyWhenDifferent)
{
    EXPECT_EQ(ComponePoblacion(S("46001"), S("Valencia"), S("Valencia")), S("46001 Valencia"));
    EXPECT_EQ(ComponePoblacion(S("46900"), S("Torrent"), S("Valencia")), S("46900 Torrent (Valencia)"));
    EXPECT_EQ(ComponePoblacion(S(""), S("Torrent"), S("")), S("Torrent"));
    // The comparison is exact: a different case is a different name.
    EXPECT_EQ(ComponePoblacion(S("46001"), S("Valencia"), S("VALENCIA")), S("46001 Valencia (VALENCIA)"));
}

TEST(ComponeDireccionPostal, LinesJoinedWithCrLf)
{
    // The country goes on a last line in capitals, and the ñ must be raised too. With no country,
    // as in the next call, the text ends without a line break.
    EXPECT_EQ(ComponeDireccionPostal(S("C/"), S("Mayor"), S("5"), S(""), S(""), S("46900"), S("Torrent"),
                                     S("Valencia"), S("España")),
              S("C/ Mayor, 5\r\n46900 Torrent (Valencia)\r\nESPAÑA"));
    EXPECT_EQ(ComponeDireccionPostal(S("C/"), S("Mayor"), S("5"), S(""), S(""), S("46900"), S("Torrent"),
                                     S("Valencia"), S("")),
              S("C/ Mayor, 5\r\n46900 Torrent (Valencia)"));
}

TEST(FormatoCodigoFactura, PartsInTheCompanysOrder)
{
    struct Case {
        int ano; const char* serie; int64_t numero; int p1, p2, p3; const char *s1, *s2; int dEj, dNum;
        const char* esperado;
    };
    // 2, 1, 3 put the series before the year, and three zeros leave out all the parts. Separators
    // stay even beside an empty part, hence "//" and "24--007". A year width of 2 keeps the last
    // two digits, 0 drops the year and 6 adds no zeros. The number is filled with zeros up to its
    // width but not cut: 1234567 at width 5 stays whole, and width 0 drops it.
    const Case cases[] = {
        {2021, "T", 5, 1, 2, 3, "/", "/", 4, 5, "2021/T/00005"},
        {2024, "A", 123, 2, 1, 3, "-", "", 2, 6, "A-24000123"},
        {2024, "A", 123, 0, 0, 0, "/", "/", 4, 5, "//"},
        {2024, "A", 1234567, 1, 2, 3, "/", "/", 0, 5, "/A/1234567"},
        {2024, "A", 7, 3, 2, 1, "", "", 4, 0, "A2024"},
        {2024, "A", 7, 1, 2, 3, "", "", 6, 3, "2024A007"},
        {2024, "", 7, 1, 2, 3, "-", "-", 2, 3, "24--007"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatoCodigoFactura(c.ano, S(c.serie), c.numero, c.p1, c.p2, c.p3, S(c.s1), S(c.s2), c.dEj, c.dNum),
                  S(c.esperado))
            << c.esperado;
}

TEST(ComponeCuerpoCorreo, BodySignatureAndHtmlWrapper)
{
    const QStringList cuerpo{S("Hola"), S("Adjunto factura.")};
    const QStringList firma{S("--"), S("Transportes")};
    // The signature follows the body directly, with no blank line added between them.
    EXPECT_EQ(ComponeCuerpoCorreo(cuerpo, firma, false), (QStringList{S("Hola"), S("Adjunto factura."), S("--"), S("Transportes")}));
    EXPECT_EQ(ComponeCuerpoCorreo(cuerpo, {}, true),
              (QStringList{S("<HTML><BODY>"), S("Hola"), S("Adjunto factura."), S("</BODY></HTML>")}));
    // An empty signature text adds no line, so the result has one element and not two.
    EXPECT_EQ(ComponeCuerpoCorreoTexto(S("Hola"), S(""), false), QStringList{S("Hola")});
    EXPECT_EQ(ComponeCuerpoCorreoTexto(S("Hola"), S("Firma"), true),
              (QStringList{S("<HTML><BODY>"), S("Hola"), S("Firma"), S("</BODY></HTML>")}));
}

TEST(NombreFicheroValido, ForbiddenCharactersReplaced)
{
    // Each of the nine characters that Windows forbids in file names becomes one underscore, so
    // the length does not change.
    EXPECT_EQ(NombreFicheroValido(S("a\"b*c/d:e<f>g?h\\i|j")), S("a_b_c_d_e_f_g_h_i_j"));
    EXPECT_EQ(NombreFicheroValido(S("Factura 2024-A.pdf")), S("Factura 2024-A.pdf"));
    // Accented letters and blanks are allowed in a file name and must stay.
    EXPECT_EQ(NombreFicheroValido(S("Año ñ")), S("Año ñ"));
}

TEST(EnteroEnLista, Membership)
{
    EXPECT_TRUE(EnteroEnLista(30, {7, 30, 31}));
    EXPECT_FALSE(EnteroEnLista(8, {7, 30, 31}));
    // An empty list contains nothing, not even 0.
    EXPECT_FALSE(EnteroEnLista(0, {}));
}
