// The trip list options in a user hive, the default date window and the order of row colours.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "platform/Registry.h"
#include "trips/OpcionesListaViajes.h"

using namespace trips;

namespace {

// Checks how the trip list options pass through a registry hive kept in a JSON file, and the
// functions that turn them into dates and row styles. Lee is tried on an empty hive, on one
// written by Guarda and on one with old texts. Those tests use a temporary folder of their own, so
// no stored value passes from one to another. The date and style tests are plain calls whose
// inputs, today's date included, are given as arguments.
TEST(OpcionesListaViajes, SinValoresGuardadosTomaLosDeFabrica)
{
    QTemporaryDir dir;
    const platform::Registry r(dir.filePath(QStringLiteral("registry.json")));
    const TOpcionesListaViajes o = TOpcionesListaViajes::Lee(r);
    EXPECT_EQ(o.ColoresEstado, 2);
    EXPECT_EQ(o.ColorSinValorar, 0x8080FF);
    EXPECT_EQ(o.ColorFacturado, 0x80FF80);
    EXPECT_EQ(o.ColorSemiFacturado, 0xFFC0C0);
    EXPECT_EQ(o.ColorFacturadoTexto, 0);
    EXPECT_EQ(o.TipoDiasDesde, QStringLiteral("Hace días:"));
    EXPECT_EQ(o.TipoDiasHasta, QStringLiteral("Dentro de días:"));
    EXPECT_EQ(o.DiasDesde, 1);
    EXPECT_EQ(o.DiasHasta, 1);
    EXPECT_FALSE(o.MostrarAgenda);
}

TEST(OpcionesListaViajes, SeGuardanComoTextosYSeLeenIgual)
{
    QTemporaryDir dir;
    const QString hive = dir.filePath(QStringLiteral("registry.json"));
    TOpcionesListaViajes o;
    o.ColoresEstado = 3;
    o.ColorFacturado = 0x123456;
    o.TipoDiasDesde = QStringLiteral("Principio de mes");
    o.DiasHasta = 15;
    o.MostrarAgenda = true;
    {
        // The writing object lives only in this block, so the values read below come from a second
        // object that has to load them from the file.
        platform::Registry r(hive);
        o.Guarda(r);
    }
    const platform::Registry r(hive);
    // Numbers are stored as decimal text: 0x123456 is 1193046. A flag is stored as "1", and the
    // diary option lives under a key of its own.
    EXPECT_EQ(r.readString(ClaveOpcionesViajes(), QStringLiteral("ColorFacturado")), QStringLiteral("1193046"));
    EXPECT_EQ(r.readString(ClaveOpcionesAgenda(), QStringLiteral("MostrarAgenda")), QStringLiteral("1"));
    const TOpcionesListaViajes l = TOpcionesListaViajes::Lee(r);
    EXPECT_EQ(l.ColoresEstado, 3);
    EXPECT_EQ(l.ColorFacturado, 0x123456);
    EXPECT_EQ(l.TipoDiasDesde, QStringLiteral("Principio de mes"));
    EXPECT_EQ(l.DiasHasta, 15);
    EXPECT_TRUE(l.MostrarAgenda);
}

TEST(OpcionesListaViajes, TextosAntiguosSeTraducen)
{
    QTemporaryDir dir;
    platform::Registry r(dir.filePath(QStringLiteral("registry.json")));
    // Written by hand because the test needs the old wording in the hive; Lee must return the
    // current one.
    r.writeString(ClaveOpcionesViajes(), QStringLiteral("TipoDiasDesde"), QStringLiteral("Principio Semana"));
    r.writeString(ClaveOpcionesViajes(), QStringLiteral("TipoDiasHasta"), QStringLiteral("Fin Mes"));
    const TOpcionesListaViajes o = TOpcionesListaViajes::Lee(r);
    EXPECT_EQ(o.TipoDiasDesde, QStringLiteral("Principio de semana"));
    EXPECT_EQ(o.TipoDiasHasta, QStringLiteral("Final de mes"));
    EXPECT_EQ(TraduceTipoDiasDesde(QStringLiteral("Hace dias...")), QStringLiteral("Hace días:"));
    EXPECT_EQ(TraduceTipoDiasHasta(QStringLiteral("Fin Año")), QStringLiteral("Final de año"));
    // A text that is not in the translation comes back unchanged, not empty.
    EXPECT_EQ(TraduceTipoDiasHasta(QStringLiteral("otra cosa")), QStringLiteral("otra cosa"));
}

TEST(OpcionesListaViajes, VentanaDeFechasPorDefecto)
{
    // A Wednesday in a leap year: its week runs from Monday the 12th to Sunday the 18th, and its
    // month ends on the 29th.
    const QDate miercoles(2024, 2, 14);
    struct Caso {
        const char* tipo;
        int dias;
        QDate desde, hasta;
    };
    const Caso casos[] = {
        {"Hace días:", 3, QDate(2024, 2, 11), {}},
        {"Principio de año", 0, QDate(2024, 1, 1), {}},
        {"Principio Mes", 0, QDate(2024, 2, 1), {}},
        {"Principio de semana", 0, QDate(2024, 2, 12), {}},
        {"Dentro de días:", 2, {}, QDate(2024, 2, 16)},
        {"Final de año", 0, {}, QDate(2024, 12, 31)},
        {"Fin Mes", 0, {}, QDate(2024, 2, 29)},
        {"Final de semana", 0, {}, QDate(2024, 2, 18)},
        {"nada", 0, {}, {}},
    };
    for (const Caso& c : casos) {
        // Both functions get every text. One that belongs to the other end of the window, or to
        // neither, must give a null date, which means no limit is proposed. Old wordings such as
        // "Fin Mes" work here untranslated.
        EXPECT_EQ(FechaDesdePorDefecto(QString::fromUtf8(c.tipo), c.dias, miercoles), c.desde) << c.tipo;
        EXPECT_EQ(FechaHastaPorDefecto(QString::fromUtf8(c.tipo), c.dias, miercoles), c.hasta) << c.tipo;
    }
}

TEST(OpcionesListaViajes, OrdenDeLosColoresDeFila)
{
    using E = TEstiloFilaViaje;
    // total 0, everything invoiced, a state with a style: each order picks its first rule.
    EXPECT_EQ(EstiloFilaViaje(0, true, 2, 0, 4, true), E::PendienteValorar);
    EXPECT_EQ(EstiloFilaViaje(1, true, 2, 0, 4, true), E::Estado);
    EXPECT_EQ(EstiloFilaViaje(2, true, 2, 0, 4, true), E::Facturado);
    EXPECT_EQ(EstiloFilaViaje(3, true, 2, 0, 4, true), E::Estado);
    // Rules that do not apply give way to the next.
    EXPECT_EQ(EstiloFilaViaje(2, true, 0, 3, 4, false), E::PendienteValorar);
    // One invoiced and one not make a partly invoiced trip, reached in order 3 only because the
    // state has no style.
    EXPECT_EQ(EstiloFilaViaje(3, false, 1, 1, 4, false), E::SemiFacturado);
    EXPECT_EQ(EstiloFilaViaje(0, false, 0, 2, 4, true), E::Ninguno);   // no state colours in order 0
    EXPECT_EQ(EstiloFilaViaje(1, true, 2, 0, 0, true), E::Ninguno);    // state only
    // An order outside 0 to 3 gives no style, even with data that would satisfy several rules.
    EXPECT_EQ(EstiloFilaViaje(-1, true, 2, 0, 4, true), E::Ninguno);
}

} // namespace
