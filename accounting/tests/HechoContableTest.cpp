/*
 * Checks the fixed-layout records that describe accounting facts and the access to their fields by
 * name. Each record starts with a common header holding its kind and size. InicializaHecho must
 * fill that header before anything is read, because the readers receive a pointer to the header
 * alone and use it to choose the property table for the rest. PropValor looks up a name there and
 * throws on failure, PropValorAsString turns the value or the error into text, and AsString lists
 * the whole record. The last tests cover the fixed-size texts and the starting values of the
 * detail arrays.
 */
#include <gtest/gtest.h>

#include <QLocale>
#include <QStringList>
#include <cstring>

#include "accounting/HechoContable.h"
#include "base/Currency.h"

namespace {

// The record stores a reference to this text, not a copy, so the array needs static storage to
// outlive every record that Factura returns.
const char16_t kGen[] = u"GEN";

// InicializaHecho runs first because it prepares the header and the starting values. Fields not
// assigned here, such as RecEq1, keep those values and are checked later.
TFacturaCliente Factura()
{
    TFacturaCliente f;
    InicializaHecho(f, hcFacturaCliente);
    EscribeTexto255(f.Serie, QStringLiteral("A"));
    f.Ano = 2024;
    f.Numero = 15;
    // Dates are day counts in a floating number, with the time of day as the fraction.
    f.Fecha = 45292; // 1 January 2024
    f.BaseImp1 = 12345000; // 1234.5
    // Amounts are whole ten-thousandths, so 210000 is 21.
    f.IVA1 = 210000;
    f.TipoRetencion = retProfesionales;
    f.ClienteCalle = 1;
    f.TipoOperacion = reinterpret_cast<VelTextoRef>(kGen);
    return f;
}

} // namespace

// The table is kept apart from the struct declarations, so a field added or moved in one and not
// in the other would make reads by name return the wrong bytes.
TEST(HechoContable, PropertyTableMatchesTheRecordLayout)
{
    // Every property lies inside its record, in declaration order, without overlaps.
    for (uint32_t tipo = hcFacturaCliente; tipo <= hcGastoBancario; ++tipo) {
        // fin is the first byte not yet taken. It starts after the header, so no property may
        // overlap the header.
        size_t fin = sizeof(THechoContable);
        for (const CampoHecho& c : CamposHecho(tipo)) {
            // A gap is allowed, since alignment needs it: after an Int32 ending at byte 20, an
            // amount may start at 24.
            EXPECT_GE(c.offset, fin) << NombreClaseHecho(tipo).toStdString() << "." << c.nombre;
            size_t ancho = 0;
            // An unlisted field type would leave the width at 0 and weaken the overlap check, so a
            // new type needs its case here.
            switch (c.tipo) {
            case TipoCampoHecho::Int32: ancho = 4; break;
            case TipoCampoHecho::Bool8: case TipoCampoHecho::Retencion: ancho = 1; break;
            case TipoCampoHecho::Fecha: case TipoCampoHecho::Importe: case TipoCampoHecho::TextoRef: ancho = 8; break;
            case TipoCampoHecho::Texto255: ancho = 256; break;
            }
            fin = c.offset + ancho;
        }
        EXPECT_LE(fin, TamanoHecho(tipo));
    }
    // Amounts and dates at multiples of 8, Int32 at multiples of 4.
    for (uint32_t tipo = hcFacturaCliente; tipo <= hcGastoBancario; ++tipo)
        for (const CampoHecho& c : CamposHecho(tipo)) {
            // Fixed alignment keeps the offsets the same for every module that shares these
            // records.
            if (c.tipo == TipoCampoHecho::Importe || c.tipo == TipoCampoHecho::Fecha) {
                EXPECT_EQ(c.offset % 8, 0u) << c.nombre;
            }
            if (c.tipo == TipoCampoHecho::Int32) {
                EXPECT_EQ(c.offset % 4, 0u) << c.nombre;
            }
        }
    EXPECT_EQ(CamposHecho(hcFacturaCliente).size(), 28u);
    EXPECT_EQ(CamposHecho(hcFacturaProveedor).size(), 40u);
    EXPECT_EQ(CamposHecho(hcRemesa).size(), 10u);
    // The name is given in lower case on purpose, because the lookup ignores case. The fixed
    // offset catches a shift in any field placed before this one.
    EXPECT_EQ(BuscaCampoHecho(hcGastoBancario, QStringLiteral("cajabancocuenta"))->offset, 288u);
    EXPECT_EQ(sizeof(TListaDetalleFacturaAcreedor), 56u * 1000);
    EXPECT_EQ(BuscaCampoHecho(hcFacturaCliente, QStringLiteral("clientenombre"))->offset, offsetof(TFacturaCliente, ClienteNombre));
}

TEST(HechoContable, PropValorAsStringByKind)
{
    const TFacturaCliente f = Factura();
    struct Case { const char* propiedad; QString esperado; };
    // Numbers come out with a decimal comma and without trailing zeros, so 12345000 gives "1234,5"
    // and 210000 gives "21". A flag reads as True, an enumerated value as its name, and a text
    // never set as empty.
    const Case cases[] = {
        {"Serie", QStringLiteral("A")},
        {"Ano", QStringLiteral("2024")},
        {"numero", QStringLiteral("15")},
        {"Fecha", QStringLiteral("45292")},
        {"BaseImp1", QStringLiteral("1234,5")},
        {"IVA1", QStringLiteral("21")},
        {"RecEq1", QStringLiteral("0")},
        {"ClienteCalle", QStringLiteral("True")},
        {"TipoRetencion", QStringLiteral("retProfesionales")},
        {"TipoOperacion", QStringLiteral("GEN")},
        {"SubcuentaVentas", QString()},
        {"Referencia", QString()},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PropValorAsString(&f.Hecho, QString::fromLatin1(c.propiedad)), c.esperado) << c.propiedad;
    // A time of day gives a fraction; a negative amount keeps its sign.
    TFacturaCliente g = f;
    g.Fecha = 45292.5;
    // Raw -5 is five ten-thousandths below zero, the case where the sign could be lost because the
    // whole part is 0.
    g.Suplidos = -5;
    EXPECT_EQ(PropValorAsString(&g.Hecho, QStringLiteral("Fecha")), QStringLiteral("45292,5"));
    EXPECT_EQ(PropValorAsString(&g.Hecho, QStringLiteral("Suplidos")), QStringLiteral("-0,0005"));
}

TEST(HechoContable, UnknownPropertyGivesErrorTextNotFailure)
{
    const TFacturaCliente f = Factura();
    // The text version puts the failure into its result, name included, while PropValor throws for
    // the same name.
    const QString t = PropValorAsString(&f.Hecho, QStringLiteral("NoExiste"));
    EXPECT_TRUE(t.contains(QStringLiteral("NoExiste"))) << t.toStdString();
    EXPECT_THROW(PropValor(&f.Hecho, QStringLiteral("NoExiste")), std::exception);

    // TipoOperacion is a property of issued and supplier invoices, a field only of creditor ones.
    TFacturaProveedor p;
    InicializaHecho(p, hcFacturaProveedor);
    p.TipoOperacion = reinterpret_cast<VelTextoRef>(kGen);
    EXPECT_EQ(PropValorAsString(&p.Hecho, QStringLiteral("TipoOperacion")), QStringLiteral("GEN"));
    TFacturaAcreedor a;
    InicializaHecho(a, hcFacturaAcreedor);
    a.TipoOperacion = reinterpret_cast<VelTextoRef>(kGen);
    // The struct has the field but the property table leaves it out, so access by name must not
    // reach it even though it holds a value.
    EXPECT_NE(PropValorAsString(&a.Hecho, QStringLiteral("TipoOperacion")), QStringLiteral("GEN"));
    EXPECT_EQ(BuscaCampoHecho(hcFacturaAcreedor, QStringLiteral("TipoOperacion")), nullptr);
}

TEST(HechoContable, RefusesAFactOfAnotherLayout)
{
    TFacturaCliente f = Factura();
    // The size in the header must match the size known for the kind. Otherwise the offsets in the
    // table could point at other fields or past the end of the record.
    f.Hecho.Tamano = 1000; // built against another layout
    EXPECT_THROW(PropValor(&f.Hecho, QStringLiteral("Serie")), std::exception);
    // An unknown kind has no table to search, and the text version must still answer with some
    // text.
    f.Hecho.Tipo = 99;
    EXPECT_FALSE(PropValorAsString(&f.Hecho, QStringLiteral("Serie")).isEmpty());
    EXPECT_THROW(PropValor(nullptr, QStringLiteral("Serie")), std::exception);
}

TEST(HechoContable, AsStringListsEveryPropertySortedByName)
{
    TRemesa r;
    InicializaHecho(r, hcRemesa);
    r.Codigo = 7;
    r.Importe = 100000;
    const QString s = AsString(&r.Hecho);
    // The last line also ends in a line break, so the empty piece after it is dropped to leave one
    // line per property.
    const QStringList lineas = s.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    ASSERT_EQ(lineas.size(), 10);
    // An empty property is still listed, with nothing after the colon.
    EXPECT_EQ(lineas.front(), QStringLiteral("BancoNombre: "));
    EXPECT_TRUE(lineas.contains(QStringLiteral("Codigo: 7")));
    EXPECT_TRUE(lineas.contains(QStringLiteral("Importe: 10")));
    EXPECT_TRUE(s.endsWith(QStringLiteral("\r\n")));
}

TEST(HechoContable, Text255CutsAndReplaces)
{
    VelTexto255 t;
    // A non-zero fill makes sure that the length and text read back were really written by
    // EscribeTexto255.
    std::memset(&t, 0x55, sizeof t);
    EscribeTexto255(t, QString(255, QLatin1Char('x')));
    EXPECT_EQ(t.Longitud, 255);
    // Texts over 255 characters are cut to fit, without an error.
    EscribeTexto255(t, QString(300, QLatin1Char('y')));
    EXPECT_EQ(LeeTexto255(t), QString(255, QLatin1Char('y')));
    EscribeTexto255(t, QStringLiteral("Peña 5€ — Ω"));
    // A character outside the code page becomes a question mark, while the dash and the euro sign
    // have bytes of their own there.
    EXPECT_EQ(LeeTexto255(t), QStringLiteral("Peña 5€ — ?"));
    // Each character takes one byte, so the euro sign, seventh in the text, is at index 6.
    EXPECT_EQ(static_cast<unsigned char>(t.Texto[6]), 0x80); // the euro sign in Windows-1252
}

TEST(HechoContable, DetailArraysStartEmpty)
{
    // Static storage keeps these large arrays off the stack; the first alone takes 56 * 1000
    // bytes.
    static TListaDetalleFacturaAcreedor acre;
    static TListaDetalleTesoreria teso;
    static TListaDetalleRemesa reme;
    // The fill stands for leftover memory, so the zeros and the null pointer checked below must
    // come from the initialiser.
    std::memset(&acre, 0x7f, sizeof acre);
    InicializaDetallesFacturaAcreedor(acre, VEL_MAX_DETALLES);
    InicializaDetallesTesoreria(teso, VEL_MAX_DETALLES);
    InicializaDetallesRemesa(reme, VEL_MAX_DETALLES);
    // Raw -10000 is an amount of -1, which stays distinct from a genuine rate of 0. Index 999 is
    // the last entry, so the whole array has been covered.
    EXPECT_EQ(acre[999].IVA, -10000);
    EXPECT_EQ(acre[0].RecEq, -10000);
    EXPECT_EQ(acre[0].BaseImp, 0);
    EXPECT_EQ(acre[0].SubcuentaGasto, nullptr);
    // Customer and invoice numbers start at -1, so 0 is not taken for an unset one, while amounts
    // start at 0.
    EXPECT_EQ(teso[5].Cliente, -1);
    EXPECT_EQ(teso[5].FacNumero, -1);
    EXPECT_EQ(teso[5].FacSerie.Longitud, 0);
    EXPECT_EQ(reme[0].Acreedor, -1);
    EXPECT_EQ(reme[0].Importe, 0);
}
