// Trip rules over real databases: the customer tariff valuation of lines for every tariff type,
// the line rules (defaults, tax type, foreign currency, return trip, date window), the header
// rules (container weights and number, dates and the trip's year, movement kind and VAT) and the
// composition of lines and the port distances.
#include <gtest/gtest.h>

#include "base/Excepciones.h"
#include "core/ContextoSesion.h"
#include "core/Empresa.h"
#include "core/tests/ScriptedDialogs.h"
#include "db/Transaction.h"
#include "masterdata/Tarifas.h"
#include "testsupport/TestDatabase.h"
#include "trips/ComposicionLineas.h"
#include "trips/DModViajes.h"
#include "trips/DistanciasPuerto.h"
#include "trips/ReglasViaje.h"
#include "trips/ValoracionTarifa.h"
#include "base/Reloj.h"

namespace {

// The parse result is dereferenced unchecked, so a literal used here must be a valid amount with a
// decimal point, such as "0.0312".
Currency dinero(const char* s) { return *Currency::parse(s); }
// Record fields take variants. Wrapping the Currency itself, not a double, means the field
// receives the same type that the assertions compare.
QVariant importe(const char* s) { return QVariant::fromValue(dinero(s)); }

// GoogleTest builds a new fixture object for each test, so the database, the session, the scripted
// answers and the company settings start afresh and no test sees the rows or settings of another.
class ReglasViaje : public ::testing::Test {
protected:
    // The settings are filled first and handed to the session last, in one call. Tests may
    // therefore count on company 1, customer 5, 21% VAT, tax type 1 and three titled tariff
    // columns, and they state only what they change.
    void SetUp() override
    {
        exec("INSERT INTO EMPRESAS (CODIGO, RAZONSOCIAL) VALUES (1, 'Principal')");
        exec("INSERT INTO CLIENTES (EMPRESA, CODIGO, NOMBRE) VALUES (1, 5, 'Naranjas SA')");
        empresa.EmpresaCodigo = 1;
        empresa.EmpresaClientesEmpresa = 1;
        empresa.TipoIVA = Currency::fromInt(21);
        empresa.TipoImpuesto = 1;
        empresa.EmpresaDecimalesCalculos = 2;
        empresa.DecCalculosIntermedios = 2;
        empresa.EmpresaViajeEstadoDefecto = -1;
        // The title's index is the price column: a line whose TIPOCARGA is "Urgente" is priced
        // from IMPORTE3, and "General" from IMPORTE. The titles count from 1.
        empresa.EmpresaColumnasTarifas = 3;
        empresa.TituloTarifa[1] = QStringLiteral("General");
        empresa.TituloTarifa[2] = QStringLiteral("Frigo");
        empresa.TituloTarifa[3] = QStringLiteral("Urgente");
        sesion.EstableceEmpresa(empresa);
    }
    // Changes accumulate, because f edits the fixture's own copy and the whole copy is then
    // established again. A TDMViajes opened earlier works with the new values too: the concept
    // template test changes its template with the trip already open.
    void ajusta(const std::function<void(TAjustesEmpresa&)>& f)
    {
        f(empresa);
        sesion.EstableceEmpresa(empresa);
    }
    void exec(const QString& sql, const QVariantMap& p = {}) { testsupport::exec(database.connection(), sql, p); }
    // Decodes the literal as UTF-8, so names such as 'Almacén' or 'España' reach the database
    // intact and can be compared later with QStringLiteral texts.
    void exec(const char* sql) { exec(QString::fromUtf8(sql)); }
    QVariant scalar(const QString& sql) { return testsupport::scalar(database.connection(), sql); }
    // The year comes from the same clock as the loading dates, so tariff validity, trip numbers
    // and expected messages agree in whatever year the tests run.
    int ano() const { return reloj::hoy().year(); }
    // Returns the texts alone, in the order shown, so one comparison checks both the wording and
    // that no other box appeared. Default buttons have to be read from dialogs.shown.
    QStringList mostrados() const
    {
        QStringList t;
        for (const auto& s : dialogs.shown) t << s.text;
        return t;
    }
    // A customer tariff header valid all this year.
    void cabecera(int id)
    {
        // Tariff rows hang from this header through TARIFA = id, always for customer 5. Two
        // headers made this way are both in force today, which is how a test gets two candidate
        // bands for one quantity.
        exec(QStringLiteral("INSERT INTO TARIFAS (EMPRESA, IDTARIFA, ANO, FECHAINICIO, FECHAFIN, CLIENTE) VALUES (1, :T, :A, :I, :F, 5)"),
             {{"T", id}, {"A", ano()}, {"I", QDate(ano(), 1, 1)}, {"F", QDate(ano(), 12, 31)}});
    }
    // A new trip of customer 5 loading today, with a new line of that tariff type.
    void viajeConLinea(TDMViajes& dm, const QString& tipoTarifa, const QString& cp = QString())
    {
        // Customer, loading date and postcode are in place before the line gets its tariff type.
        // The quantity is left to the caller, because writing KILOMETROS is what starts the price
        // search, and that search needs the rest. The line stays unposted, in insert state.
        dm.NuevoViaje();
        dm.Viajes().setValue("CODCLIENTE", 5);
        dm.Viajes().setValue("FECHAESTIMADACARGA", QDateTime(reloj::hoy(), QTime(0, 0)));
        if (!cp.isEmpty()) dm.Viajes().setValue("DESTINOCODIGOPOSTAL", cp);
        dm.NuevaLinea();
        dm.Lineas().setValue("TIPOTARIFA", tipoTarifa);
    }

    // Declaration order matters: the session is built from the database's connections, so the
    // database has to be constructed before it and is destroyed after it.
    testsupport::TestDatabase database;
    TContextoSesion sesion{database.connection(), database.connection()};
    // Answers are queued before the step that asks, since the box opens inside setValue or the
    // call under test. Texts pile up in shown, so a test clears it before checking an exact list.
    ScriptedDialogs dialogs;
    TAjustesEmpresa empresa;
};

// ---------------------------------------------------------------- valuation

TEST_F(ReglasViaje, KilometrajeConVueltaYColumnaDelTipoDeCarga)
{
    // The return trip is charged above this distance, not at it: the case of 50 km stays at 50
    // with COBRARVUELTA 0, while 60 km is stored as 120 with COBRARVUELTA 1.
    ajusta([](TAjustesEmpresa& e) { e.EmpresaKMCobrarVuelta = 50; });
    cabecera(1);
    // A price per kilometre (UNITARIO 1) up to 100 km. IMPORTE2 is left out on purpose of the
    // "Frigo" case: a band that matches but has no price in the column asked for.
    exec("INSERT INTO TARIFAKM (EMPRESA, CODCLIENTE, TARIFA, CODIGO, KMINICIO, KMFINAL, UNITARIO, IMPORTE, IMPORTE3) "
         "VALUES (1, 5, 1, 1, 0, 100, 1, 1.5, 2.25)");
    // A fixed price for 101 to 300 km. Only a doubled quantity reaches it in these cases, so the
    // price of 200 for 60 km shows that the band is looked up with 120 and not with the kilometres
    // typed.
    exec("INSERT INTO TARIFAKM (EMPRESA, CODCLIENTE, TARIFA, CODIGO, KMINICIO, KMFINAL, UNITARIO, IMPORTE, IMPORTE3) "
         "VALUES (1, 5, 1, 2, 101, 300, 0, 200, 260)");
    struct Caso {
        const char* km;
        const char* tipoCarga;
        const char* guardados;
        int vuelta;
        const char* precio;
        int unitario;
    };
    // Column choice, case by case: no load type gives column 1 (1.5); "Urgente" gives column 3
    // (2.25); "Frigo" gives the empty column 2, so price 0 with the band's own UNITARIO 0; a load
    // type that is no title, "Sin título", falls back to column 1.
    for (const Caso c : {Caso{"40", "", "40", 0, "1.5", 1}, Caso{"60", "", "120", 1, "200", 0}, Caso{"40", "Urgente", "40", 0, "2.25", 1},
                         Caso{"60", "Frigo", "120", 1, "0", 0}, Caso{"50", "Sin título", "50", 0, "1.5", 1}}) {
        TDMViajes dm(sesion);
        viajeConLinea(dm, QStringLiteral("Kilometraje"));
        db::RecordSet& l = dm.Lineas();
        // The load type goes in before the kilometres, so the column is already known when the
        // quantity starts the search.
        l.setValue("TIPOCARGA", QString::fromUtf8(c.tipoCarga));
        l.setValue("KILOMETROS", importe(c.km));
        const QString caso = QStringLiteral("%1 km, %2").arg(QString::fromUtf8(c.km), QString::fromUtf8(c.tipoCarga));
        // The field is read back because writing it may change it: 60 goes in and 120 is stored.
        EXPECT_EQ(l.asCurrency("KILOMETROS"), dinero(c.guardados)) << caso.toStdString();
        EXPECT_EQ(l.asInt("COBRARVUELTA"), c.vuelta) << caso.toStdString();
        EXPECT_EQ(l.asCurrency("IMPORTE"), dinero(c.precio)) << caso.toStdString();
        EXPECT_EQ(l.asInt("PRECIOUNITARIO"), c.unitario) << caso.toStdString();
        EXPECT_EQ(l.asString("TIPOUNIDADES"), QStringLiteral("Km"));
        // Drops the unsaved trip so that the next case starts with its own trip and line.
        dm.CancelaViaje();
    }
    // Also covers the "Frigo" case: a band found with an empty price column gives 0 without any
    // warning. The warning is kept for a quantity that no band holds.
    EXPECT_TRUE(dialogs.shown.isEmpty()) << mostrados().join(" | ").toStdString();

    // Beyond every band: a warning naming the quantity stored (doubled), no price.
    TDMViajes dm(sesion);
    viajeConLinea(dm, QStringLiteral("Kilometraje"));
    dm.Lineas().setValue("KILOMETROS", importe("151"));
    // 151 is over the 50 km limit, so it becomes 302, just past the last band's end of 300.
    EXPECT_EQ(mostrados(), QStringList{QStringLiteral("No se ha encontrado tarifa para 302 Km.")});
    EXPECT_EQ(dm.Lineas().asCurrency("IMPORTE"), Currency());
}

// EmpresaKMCobrarVuelta keeps its initial value here. If 60 km were doubled, 120 would fall
// outside the only band (0 to 100) and the price of 1.5 would not be found.
TEST_F(ReglasViaje, SinDistanciaDeLaEmpresaNoSeCobraVuelta)
{
    // A company without a return distance never doubles the kilometres.
    cabecera(1);
    exec("INSERT INTO TARIFAKM (EMPRESA, CODCLIENTE, TARIFA, CODIGO, KMINICIO, KMFINAL, UNITARIO, IMPORTE) VALUES (1, 5, 1, 1, 0, 100, 1, 1.5)");
    TDMViajes dm(sesion);
    viajeConLinea(dm, QStringLiteral("Kilometraje"));
    dm.Lineas().setValue("KILOMETROS", importe("60"));
    EXPECT_EQ(dm.Lineas().asCurrency("KILOMETROS"), dinero("60"));
    EXPECT_EQ(dm.Lineas().asInt("COBRARVUELTA"), 0);
    EXPECT_EQ(dm.Lineas().asCurrency("IMPORTE"), dinero("1.5"));
}

// The bands of the two headers overlap from 50 to 100 km. So 70 km matches both and is left
// without a price, while 20 and 30 km match only the first header and can be priced.
TEST_F(ReglasViaje, VariasBandasOPrecioYaEscrito)
{
    cabecera(1);
    cabecera(2);
    exec("INSERT INTO TARIFAKM (EMPRESA, CODCLIENTE, TARIFA, CODIGO, KMINICIO, KMFINAL, UNITARIO, IMPORTE) VALUES (1, 5, 1, 1, 0, 100, 0, 80)");
    exec("INSERT INTO TARIFAKM (EMPRESA, CODCLIENTE, TARIFA, CODIGO, KMINICIO, KMFINAL, UNITARIO, IMPORTE) VALUES (1, 5, 2, 1, 50, 150, 0, 90)");
    TDMViajes dm(sesion);
    viajeConLinea(dm, QStringLiteral("Kilometraje"));
    dm.Lineas().setValue("KILOMETROS", importe("70"));
    EXPECT_EQ(mostrados(), QStringList{QStringLiteral("Se han encontrado varias líneas de tarifa o tarifas activas para 70 Km.\r\n"
                                                      "Debe seleccionar manualmente la tarifa.")});
    EXPECT_EQ(dm.Lineas().asCurrency("IMPORTE"), Currency());

    // One band, but a price already typed: asked; No keeps the line as typed.
    dialogs.shown.clear();
    dm.Lineas().setValue("IMPORTE", importe("55"));
    // Needed because the line now has a price: a new quantity no longer overwrites it silently,
    // but asks first.
    dialogs.answer(idNo);
    dm.Lineas().setValue("KILOMETROS", importe("20"));
    ASSERT_EQ(mostrados(), QStringList{QStringLiteral("Se han cambiado los kilometros pero ya hay un importe. ¿Desea recalcularlo?")});
    // Buttons count from 1, and here the first one, Yes, is the default. The questions that move a
    // trip or adjust a quantity to a band default to 2, No.
    EXPECT_EQ(dialogs.shown.first().defaultButton(), 1);
    EXPECT_EQ(dm.Lineas().asCurrency("IMPORTE"), dinero("55"));
    dialogs.answer(idYes);
    dm.Lineas().setValue("KILOMETROS", importe("30"));
    // With Yes the typed 55 gives way to the fixed price of the only band that holds 30 km.
    EXPECT_EQ(dm.Lineas().asCurrency("IMPORTE"), dinero("80"));
}

// Follows two choices for each line: the longest zone that begins the postcode gives the column,
// and the quantity gives the band, whose cost is then weighed against the band below charged in
// full.
TEST_F(ReglasViaje, PesoYBultosPorZonaConElTramoAnterior)
{
    cabecera(1);
    // Zones are postcode beginnings. 45000 starts with '4' only and uses column 1; 46013 starts
    // with both '4' and '46', and the longer one decides.
    exec("INSERT INTO TARIFAZONA (EMPRESA, CODCLIENTE, TARIFA, CODIGO, ZONA, COLUMNA) VALUES (1, 5, 1, 1, '4', 1)");
    exec("INSERT INTO TARIFAZONA (EMPRESA, CODCLIENTE, TARIFA, CODIGO, ZONA, COLUMNA) VALUES (1, 5, 1, 2, '46', 2)");
    exec("INSERT INTO TARIFAPESO (EMPRESA, CODCLIENTE, TARIFA, CODIGO, PESOINICIO, PESOFINAL, UNITARIO, IMPORTE, IMPORTE2) "
         "VALUES (1, 5, 1, 1, 0, 1000, 0, 50, 60)");
    // The start of 1000.5 serves the case of 1000.7 kg. Cut to 1000, that weight would fall in the
    // first band and cost the fixed 60 in place of 0.20 per kilo.
    exec("INSERT INTO TARIFAPESO (EMPRESA, CODCLIENTE, TARIFA, CODIGO, PESOINICIO, PESOFINAL, UNITARIO, IMPORTE, IMPORTE2) "
         "VALUES (1, 5, 1, 2, 1000.5, 1500, 1, 0.10, 0.20)");
    // In column 2, 1,600 kg at 0.12 comes to 192, less than the 300 that the band below costs when
    // full. In column 1, 1,200 kg at 0.10 is 120 against a fixed 50 below, so that band keeps its
    // own price.
    exec("INSERT INTO TARIFAPESO (EMPRESA, CODCLIENTE, TARIFA, CODIGO, PESOINICIO, PESOFINAL, UNITARIO, IMPORTE, IMPORTE2) "
         "VALUES (1, 5, 1, 3, 1501, 2000, 1, 0.08, 0.12)");
    // Both columns carry the same price, so the package cases depend on the band alone. 12
    // packages at 2 make 24, under the 50 of ten at 5; 40 at 2 make 80, over it, and keep the
    // price of 2.
    exec("INSERT INTO TARIFABULTOS (EMPRESA, CODCLIENTE, TARIFA, CODIGO, BULTOSINICIO, BULTOSFINAL, UNITARIO, IMPORTE, IMPORTE2) "
         "VALUES (1, 5, 1, 1, 1, 10, 1, 5, 5)");
    exec("INSERT INTO TARIFABULTOS (EMPRESA, CODCLIENTE, TARIFA, CODIGO, BULTOSINICIO, BULTOSFINAL, UNITARIO, IMPORTE, IMPORTE2) "
         "VALUES (1, 5, 1, 2, 11, 50, 1, 2, 2)");
    struct Caso {
        const char* tipo;
        const char* cp;
        const char* cantidad;
        const char* precio;
        int unitario;
    };
    for (const Caso c : {
             // "46" is longer than "4": column 2. 1,600 kg per kilo costs less than the band
             // below in full (1,500 × 0.20): that maximum, as a fixed price.
             Caso{"Peso", "46013", "1600", "300", 0},
             Caso{"Peso", "46013", "800", "60", 0},
             // Zone "4", column 1; a weight just above a band's start is not cut to its integer.
             Caso{"Peso", "45000", "1200", "0.1", 1},
             Caso{"Peso", "46013", "1000.7", "0.2", 1},
             // Packages: the band below costs more in full (10 × 5 > 12 × 2): its own price.
             Caso{"Bultos", "46013", "12", "5", 1},
             Caso{"Bultos", "46013", "40", "2", 1},
         }) {
        TDMViajes dm(sesion);
        viajeConLinea(dm, QString::fromLatin1(c.tipo), QString::fromLatin1(c.cp));
        // KILOMETROS holds the quantity for every tariff type tested here: kilos or packages in
        // this loop, metres and kilometres in other tests.
        dm.Lineas().setValue("KILOMETROS", importe(c.cantidad));
        const std::string caso = std::string(c.tipo) + " " + c.cp + " " + c.cantidad;
        EXPECT_EQ(dm.Lineas().asCurrency("IMPORTE"), dinero(c.precio)) << caso;
        // The flag has to be checked with the price. A 300 taken as a unit price would be
        // multiplied by 1,600 kg, so the maximum is only right with PRECIOUNITARIO 0.
        EXPECT_EQ(dm.Lineas().asInt("PRECIOUNITARIO"), c.unitario) << caso;
        dm.CancelaViaje();
    }
    EXPECT_TRUE(dialogs.shown.isEmpty()) << mostrados().join(" | ").toStdString();

    // No zone for the postcode (the origin one when the trip says so).
    TDMViajes dm(sesion);
    viajeConLinea(dm, QStringLiteral("Peso"), QStringLiteral("46013"));
    dm.Viajes().setValue("ORIGENCODIGOPOSTAL", QStringLiteral("28001"));
    // With this flag the origin postcode replaces the destination one. 28001 begins with neither
    // '4' nor '46', so there is no price; by the destination, 46013, the same 800 kg would cost
    // 60.
    dm.Viajes().setValue("TARIFACPORIGEN", 1);
    dm.Lineas().setValue("KILOMETROS", importe("800"));
    EXPECT_EQ(mostrados(), QStringList{QStringLiteral("No se ha encontrado precio para la zona y peso indicados.")});
    EXPECT_EQ(dm.Lineas().asCurrency("IMPORTE"), Currency());
}

TEST_F(ReglasViaje, MetrosYLaCantidadDelTransportistaQueSigue)
{
    // With this setting the carrier's quantity follows the customer's: 10, then 12. Once set by
    // hand to 11 it no longer matches, and it stays at 11 when the customer's quantity goes to 13.
    ajusta([](TAjustesEmpresa& e) { e.EmpresaViajeCopiarCantidadTrans = true; });
    cabecera(1);
    exec("INSERT INTO TARIFAMETROS (EMPRESA, CODCLIENTE, TARIFA, CODIGO, METROSINICIO, METROSFINAL, UNITARIO, IMPORTE) "
         "VALUES (1, 5, 1, 1, 0, 13.6, 0, 400)");
    TDMViajes dm(sesion);
    viajeConLinea(dm, QStringLiteral("Metros"));
    db::RecordSet& l = dm.Lineas();
    // The unit comes with the tariff type, before there is any quantity or price.
    EXPECT_EQ(l.asString("TIPOUNIDADES"), QStringLiteral("LDM"));
    l.setValue("KILOMETROS", importe("10"));
    EXPECT_EQ(l.asCurrency("IMPORTE"), dinero("400"));
    EXPECT_EQ(l.asCurrency("CANTIDADTRANSPORTISTA"), dinero("10"));
    // From the second quantity on, the line already has the price of 400, so each change asks
    // whether to recalculate. Every later write of KILOMETROS in this test has its own Yes queued.
    dialogs.answer(idYes);
    l.setValue("KILOMETROS", importe("12"));
    EXPECT_EQ(l.asCurrency("CANTIDADTRANSPORTISTA"), dinero("12"));
    // A carrier quantity changed by hand stays.
    l.setValue("CANTIDADTRANSPORTISTA", importe("11"));
    dialogs.answer(idYes);
    l.setValue("KILOMETROS", importe("13"));
    EXPECT_EQ(l.asCurrency("CANTIDADTRANSPORTISTA"), dinero("11"));
    dialogs.answer(idYes);
    l.setValue("KILOMETROS", importe("20"));
    // Two boxes come up here, the recalculation question and then the warning, so only the last
    // one is compared. 20 is past the band's end of 13.6.
    EXPECT_EQ(dialogs.shown.last().text, QStringLiteral("No se ha encontrado tarifa para 20 metros."));
}

// Here the user picks the tariff row, so no search takes place: the current row of the given
// record set is copied to the trip's current line. One trip line goes through four tariff types in
// turn, each step starting from what the step before left.
TEST_F(ReglasViaje, LineasDeTarifaElegidasPorElUsuario)
{
    exec("INSERT INTO POBLACIONES (EMPRESA, CODIGO, POBLACION) VALUES (1, 1, 'Valencia')");
    exec("INSERT INTO POBLACIONES (EMPRESA, CODIGO, POBLACION) VALUES (1, 2, 'Madrid')");
    cabecera(1);
    exec("INSERT INTO TARIFAORIGENDESTINO (EMPRESA, CODCLIENTE, TARIFA, CODIGO, CODORIGEN, CODDESTINO, UNITARIO, IMPORTE, IMPORTE3, "
         "TIPOUNIDAD1, TIPOUNIDAD3) VALUES (1, 5, 1, 1, 1, 2, 0, 250, 300, 'Viaje', 'Urg')");
    exec("INSERT INTO TARIFACONCEPTO (EMPRESA, CODCLIENTE, TARIFA, CODIGO, CONCEPTO, UNITARIO, IMPORTE) VALUES (1, 5, 1, 1, 'Descarga', 1, 35)");
    exec("INSERT INTO TARIFAKM (EMPRESA, CODCLIENTE, TARIFA, CODIGO, KMINICIO, KMFINAL, UNITARIO, IMPORTE) VALUES (1, 5, 1, 1, 100, 200, 1, 1.2)");
    exec("INSERT INTO TARIFAPESO (EMPRESA, CODCLIENTE, TARIFA, CODIGO, PESOINICIO, PESOFINAL, UNITARIO, IMPORTE) VALUES (1, 5, 1, 1, 0, 500, 0, 70)");
    // Opened after the inserts, so that it reads them. Each method has a single row, which is
    // therefore the current one when Lineas(...) is handed over.
    masterdata::TDMTarifas tarifas(database.connection(), masterdata::TipoTitular::Cliente);
    tarifas.AbreTarifas(1, 5);
    using masterdata::MetodoTarifa;

    TDMViajes dm(sesion);
    viajeConLinea(dm, QStringLiteral("Trayecto"));
    // The valuation belongs to the rules object of this trip, so it writes to the line of dm;
    // there is no need to pass the line in.
    TValoracionTarifa& v = TReglasViaje::De(dm).Valoracion();
    db::RecordSet& l = dm.Lineas();
    // Place name and town are written first because the concept is built with them in front:
    // "Almacén Norte, Sagunto", then the text of the tariff row.
    l.setValue("NOMBREEMPCARGADESCARGA", QStringLiteral("Almacén Norte"));
    l.setValue("LOCALIDADEMPCARGADESCARGA", QStringLiteral("Sagunto"));
    // The column is named outright, so no load type is needed: IMPORTE3 gives 300 and its partner
    // TIPOUNIDAD3 gives the unit 'Urg'. A route is charged once, hence the quantity of 1.
    v.AplicaLineaTarifa(MetodoTarifa::Trayecto, tarifas.Lineas(MetodoTarifa::Trayecto), QStringLiteral("IMPORTE3"));
    EXPECT_EQ(l.asCurrency("IMPORTE"), dinero("300"));
    EXPECT_EQ(l.asCurrency("KILOMETROS"), dinero("1"));
    EXPECT_EQ(l.asString("TIPOUNIDADES"), QStringLiteral("Urg"));
    EXPECT_EQ(l.asString("CONCEPTO"), QStringLiteral("Almacén Norte, Sagunto - Valencia - Madrid"));
    // The trip module remembers the town codes of the chosen route, CODORIGEN 1 and CODDESTINO 2,
    // not their names.
    EXPECT_EQ(dm.UltimoIDOrigenEnTarifa, 1);
    EXPECT_EQ(dm.UltimoIDDestinoEnTarifa, 2);
    // A new load type takes the same route line with its column.
    l.setValue("TIPOCARGA", QStringLiteral("General"));
    EXPECT_EQ(l.asCurrency("IMPORTE"), dinero("250"));
    EXPECT_EQ(l.asString("TIPOUNIDADES"), QStringLiteral("Viaje"));

    // The tariff type is changed before the row is applied, so that line and row agree. The
    // concept is then built anew: the place stays in front, and the route's towns give way to
    // "Descarga".
    l.setValue("TIPOTARIFA", QStringLiteral("Concepto"));
    v.AplicaLineaTarifa(MetodoTarifa::Concepto, tarifas.Lineas(MetodoTarifa::Concepto));
    EXPECT_EQ(l.asString("CONCEPTO"), QStringLiteral("Almacén Norte, Sagunto - Descarga"));
    EXPECT_EQ(l.asCurrency("IMPORTE"), dinero("35"));
    EXPECT_EQ(l.asInt("PRECIOUNITARIO"), 1);

    // Distance band: an empty quantity takes the band's end; one outside asks (No by default).
    l.setValue("TIPOTARIFA", QStringLiteral("Kilometraje"));
    // Emptied because the earlier steps left a 1, and a quantity outside the band of 100 to 200
    // would bring up the question instead of being filled in.
    l.setValue("KILOMETROS", QVariant());
    v.AplicaLineaTarifa(MetodoTarifa::Kilometraje, tarifas.Lineas(MetodoTarifa::Kilometraje));
    EXPECT_EQ(l.asCurrency("KILOMETROS"), dinero("200"));
    EXPECT_EQ(l.asCurrency("IMPORTE"), dinero("1.2"));
    dialogs.shown.clear();
    l.setValue("KILOMETROS", importe("250"));
    // Writing 250 over a priced line can raise boxes of its own. They are discarded here so that
    // the count of one below refers to AplicaLineaTarifa alone.
    dialogs.shown.clear();
    dialogs.answer(idYes);
    v.AplicaLineaTarifa(MetodoTarifa::Kilometraje, tarifas.Lineas(MetodoTarifa::Kilometraje));
    ASSERT_EQ(dialogs.shown.size(), 1);
    EXPECT_EQ(dialogs.shown.first().text, QStringLiteral("La cantidad de kilómetros no coincide con la tarifa seleccionada.\r\n"
                                                         "¿Desea ajustar los kilómetros a los indicados en el baremo?"));
    EXPECT_EQ(dialogs.shown.first().defaultButton(), 2);
    // Yes brings 250 back to the nearer end of the band, 200. The band's start, 100, is not used.
    EXPECT_EQ(l.asCurrency("KILOMETROS"), dinero("200"));

    // Weight band against the trip's weight.
    l.setValue("TIPOTARIFA", QStringLiteral("Peso"));
    // The trip's weight and the line's quantity are both 900, beyond the band's end of 500. After
    // Yes the quantity becomes 500 and the fixed price of 70 applies.
    dm.Viajes().setValue("MERCANCIAPESO", importe("900"));
    l.setValue("KILOMETROS", importe("900"));
    dialogs.shown.clear();
    dialogs.answer(idYes);
    v.AplicaLineaTarifa(MetodoTarifa::Peso, tarifas.Lineas(MetodoTarifa::Peso));
    EXPECT_EQ(dialogs.shown.last().text, QStringLiteral("El peso indicado en el transporte no coincide con la tarifa seleccionada.\r\n"
                                                        "¿Desea aproximar el peso a los indicados en la tarifa actual?"));
    EXPECT_EQ(l.asCurrency("KILOMETROS"), dinero("500"));
    EXPECT_EQ(l.asCurrency("IMPORTE"), dinero("70"));
    EXPECT_EQ(l.asString("TIPOUNIDADES"), QStringLiteral("Kg"));
}

// ---------------------------------------------------------------- line rules

// The first line's concept joins the towns the trip has: one town alone, none no concept.
TEST_F(ReglasViaje, ElConceptoDeLaPrimeraLineaSoloLlevaLosPueblosQueHay)
{
    ajusta([](TAjustesEmpresa& e) { e.EmpresaCrearLinea = 1; });
    TDMViajes dm(sesion);
    for (const auto& [carga, descarga, concepto] : {std::tuple{"", "", ""}, std::tuple{"", "Madrid", "Madrid"},
                                                    std::tuple{"Valencia", "", "Valencia"}}) {
        dm.NuevoViaje();
        // An empty literal starts with the terminating zero, so the town is not written at all and
        // stays as NuevoViaje left it, rather than being set to an empty text.
        if (*carga) dm.Viajes().setValue("POBCARGA", QString::fromLatin1(carga));
        if (*descarga) dm.Viajes().setValue("POBDESCARGA", QString::fromLatin1(descarga));
        dm.NuevaLinea();
        EXPECT_EQ(dm.Lineas().asString("CONCEPTO"), QString::fromLatin1(concepto)) << carga << "|" << descarga;
        // The line is dropped before its trip, and both before the next turn. Each turn thus has a
        // fresh trip whose new line is again the first one, the only one that gets this concept.
        dm.Lineas().cancel();
        dm.Viajes().cancel();
    }
}

TEST_F(ReglasViaje, ValoresDeUnaLineaNueva)
{
    // Two settings work together here: the first line is given a concept from the towns, and lines
    // of an export trip start at 0% VAT instead of the company's 21%.
    ajusta([](TAjustesEmpresa& e) {
        e.EmpresaCrearLinea = 1;
        e.EmpresaEXPORTIVA0 = 1;
    });
    exec("INSERT INTO CLIENTES (EMPRESA, CODIGO, NOMBRE, TIPOTARIFA) VALUES (1, 6, 'Rutas', 'Trayecto')");
    exec("INSERT INTO CLIENTES (EMPRESA, CODIGO, NOMBRE, TIPOTARIFA) VALUES (1, 7, 'Kilos', 'Peso')");
    TDMViajes dm(sesion);
    dm.NuevoViaje();
    dm.Viajes().setValue("CODCLIENTE", 6);
    dm.Viajes().setValue("POBCARGA", QStringLiteral("Valencia"));
    dm.Viajes().setValue("POBDESCARGA", QStringLiteral("Madrid"));
    dm.NuevaLinea();
    EXPECT_EQ(dm.Lineas().asString("TIPOTARIFA"), QStringLiteral("Trayecto"));
    // A route customer's line starts with a quantity of 1. For the weight customer below the
    // quantity starts empty, so the default depends on the tariff type and not just on the line
    // being new.
    EXPECT_EQ(dm.Lineas().asCurrency("KILOMETROS"), dinero("1"));
    EXPECT_EQ(dm.Lineas().asString("CONCEPTO"), QStringLiteral("Valencia - Madrid"));
    EXPECT_EQ(dm.Lineas().asCurrency("TIPOIVA"), dinero("21"));
    // Posting makes the next line the second of the trip, and a second line gets no concept even
    // though both towns are still there.
    dm.Lineas().post();
    dm.NuevaLinea();
    EXPECT_TRUE(dm.Lineas().isNull("CONCEPTO"));
    dm.Lineas().cancel();

    // The customer changes on the same trip. Only the new line is looked at, and it takes customer
    // 7's tariff type, so the defaults are read from the header at the moment the line is created.
    dm.Viajes().setValue("CODCLIENTE", 7);
    dm.Viajes().setValue("MOVIMIENTOTIPO", QStringLiteral("Export"));
    dm.NuevaLinea();
    EXPECT_EQ(dm.Lineas().asString("TIPOTARIFA"), QStringLiteral("Peso"));
    EXPECT_TRUE(dm.Lineas().isNull("KILOMETROS"));
    EXPECT_EQ(dm.Lineas().asCurrency("TIPOIVA"), Currency());
    // A disbursement unticked on an export trip stays at 0%.
    dm.Lineas().setValue("SUPLIDOS", 1);
    dm.Lineas().setValue("SUPLIDOS", 0);
    // Unticking works the VAT rate out again. On an export trip the result must be 0 and not the
    // company's 21.
    EXPECT_EQ(dm.Lineas().asCurrency("TIPOIVA"), Currency());
}

// The rule is checked on posting, against the other lines. A line alone may leave the company's
// type 1 for type 2; from then on a line of type 1 is refused.
TEST_F(ReglasViaje, UnSoloTipoDeImpuestoPorViaje)
{
    TDMViajes dm(sesion);
    dm.NuevoViaje();
    dm.NuevaLinea();
    dm.Lineas().setValue("TIPOIMPUESTO", 2);
    dm.Lineas().post();  // alone: accepted
    dm.NuevaLinea();
    dm.Lineas().setValue("TIPOIMPUESTO", 1);
    EXPECT_THROW(dm.Lineas().post(), db::Refused);
    EXPECT_EQ(mostrados(), QStringList{QStringLiteral("No se permite más de un tipo de impuesto por transporte.")});
    // A refused post leaves the line in insert state with its values, so the user can correct the
    // tax type and post again without typing the line a second time.
    EXPECT_EQ(dm.Lineas().state(), db::RecordSet::State::Insert);
    dm.Lineas().setValue("TIPOIMPUESTO", 2);
    dm.Lineas().post();
    EXPECT_EQ(dm.Lineas().rowCount(), 2);
}

TEST_F(ReglasViaje, DivisasConCambioDeCuatroDecimales)
{
    TDMViajes dm(sesion);
    dm.NuevoViaje();
    dm.NuevaLinea();
    db::RecordSet& l = dm.Lineas();
    // No VAT and a fixed price of 1 make the total exactly 1, so each rate below can be checked by
    // hand.
    l.setValue("TIPOIVA", importe("0"));
    l.setValue("PRECIOUNITARIO", 0);
    l.setValue("IMPORTE", importe("1"));
    ASSERT_EQ(l.asCurrency("TOTALIMPORTE"), dinero("1"));
    // 1 / 32 = 0.03125: half to even.
    l.setValue("TOTALDIVISA", importe("32"));
    // The rate is the line total divided by the foreign total, kept to four decimals. 0.03125 lies
    // halfway between 0.0312 and 0.0313, and the even last digit wins; rounding halves up would
    // give 0.0313.
    EXPECT_EQ(l.asCurrency("CAMBIODIVISA"), dinero("0.0312"));
    l.setValue("CAMBIODIVISA", importe("0.3"));
    // The other direction divides the total by the rate: 1 / 0.3 = 3.333..., kept to two decimals.
    // Writing either field works out the other.
    EXPECT_EQ(l.asCurrency("TOTALDIVISA"), dinero("3.33"));
    l.setValue("TOTALDIVISA", importe("0"));
    // There is no rate for a foreign total of 0, so the customer's rate is emptied rather than
    // divided out.
    EXPECT_TRUE(l.isNull("CAMBIODIVISA"));
    l.setValue("TOTALTRANSPORTISTADIVISA", importe("0"));
    // The carrier's side behaves differently: a foreign total of 0 gives a rate of 0, not an empty
    // one. The amount alone does not show whether the field is empty, hence the separate null
    // check.
    EXPECT_FALSE(l.isNull("CAMBIODIVISATRANSPORTISTA"));
    EXPECT_EQ(l.asCurrency("CAMBIODIVISATRANSPORTISTA"), Currency());
    l.setValue("TOTALTRANSPORTISTADIVISA", importe("5"));
    // The rate it gives (0 / 5) typed again is no change: the foreign total stays.
    l.setValue("CAMBIODIVISATRANSPORTISTA", importe("0"));
    EXPECT_EQ(l.asCurrency("TOTALTRANSPORTISTADIVISA"), dinero("5"));
    // A rate changed to 0 clears it.
    l.setValue("CAMBIODIVISATRANSPORTISTA", importe("2"));
    // The 2 written just before makes this 0 a real change; without it the rate would already be
    // 0, and the foreign total would stay as in the check above.
    l.setValue("CAMBIODIVISATRANSPORTISTA", importe("0"));
    EXPECT_TRUE(l.isNull("TOTALTRANSPORTISTADIVISA"));
    // The rates are not written to the table.
    l.post();
    dm.Guarda();
    EXPECT_EQ(testsupport::scalar(database.connection(), "SELECT COUNT(*) FROM VIAJESLINEAS").toInt(), 1);
}

// No return distance is set for the company, so the doubling comes only from ticking COBRARVUELTA.
// Ticking takes 30 to 60 and unticking halves it back to 30, without losing or repeating a step.
TEST_F(ReglasViaje, VueltaDoblaLasCantidadesUnaSolaVez)
{
    ajusta([](TAjustesEmpresa& e) { e.EmpresaViajeCopiarCantidadTrans = true; });
    TDMViajes dm(sesion);
    dm.NuevoViaje();
    dm.NuevaLinea();
    db::RecordSet& l = dm.Lineas();
    l.setValue("TIPOTARIFA", QStringLiteral("Concepto"));
    l.setValue("KILOMETROS", importe("30"));
    ASSERT_EQ(l.asCurrency("CANTIDADTRANSPORTISTA"), dinero("30"));
    l.setValue("COBRARVUELTA", 1);
    EXPECT_EQ(l.asCurrency("KILOMETROS"), dinero("60"));
    EXPECT_EQ(l.asCurrency("CANTIDADTRANSPORTISTA"), dinero("60"));
    // The driver's quantity is not part of the return trip: it stays at 1 while the customer's and
    // the carrier's quantities double.
    EXPECT_EQ(l.asCurrency("CANTIDADCONDUCTOR"), dinero("1"));
    l.setValue("COBRARVUELTA", 0);
    EXPECT_EQ(l.asCurrency("KILOMETROS"), dinero("30"));
    EXPECT_EQ(l.asCurrency("CANTIDADTRANSPORTISTA"), dinero("30"));
}

// The window runs three whole days either way from today at 00:00, and the time counts. Three days
// ahead at 00:00 is accepted and at 10:00 refused; four days back at 23:00 is one hour too early.
TEST_F(ReglasViaje, VentanaDeFechasDeTresDias)
{
    ajusta([](TAjustesEmpresa& e) { e.EmpresaViajeFechaCDMaxDias = 3; });
    const QDate hoy = reloj::hoy();
    const QString aviso = QStringLiteral("La fecha indicada excede los 3 días establecidos como límite.");
    TDMViajes dm(sesion);
    dm.NuevoViaje();
    dm.NuevaLinea();
    db::RecordSet& l = dm.Lineas();
    struct Caso {
        QDateTime fecha;
        bool aceptada;
    };
    for (const Caso& c : {Caso{QDateTime(hoy.addDays(3), QTime(0, 0)), true}, Caso{QDateTime(hoy.addDays(3), QTime(10, 0)), false},
                          Caso{QDateTime(hoy.addDays(4), QTime(0, 0)), false}, Caso{QDateTime(hoy.addDays(-3), QTime(0, 0)), true},
                          Caso{QDateTime(hoy.addDays(-4), QTime(23, 0)), false}}) {
        dialogs.shown.clear();
        // Emptied before each case, so that the null check after a refusal shows the field went
        // back to its earlier value and did not keep the refused date.
        l.setValue("FECHAESTIMADA", QVariant());
        if (c.aceptada) {
            l.setValue("FECHAESTIMADA", c.fecha);
            EXPECT_EQ(l.value("FECHAESTIMADA").toDateTime(), c.fecha);
            EXPECT_TRUE(dialogs.shown.isEmpty());
        } else {
            // A refusal shows the warning and throws out of setValue, so code that writes dates
            // must expect db::Refused and not just a box.
            EXPECT_THROW(l.setValue("FECHAESTIMADA", c.fecha), db::Refused) << c.fecha.toString().toStdString();
            EXPECT_TRUE(l.isNull("FECHAESTIMADA"));
            EXPECT_EQ(mostrados(), QStringList{aviso});
        }
    }
    // Generated by code: an error, no box.
    dialogs.shown.clear();
    // While a trip is being generated there is no user to read a box, so the same text travels in
    // the exception. The header's loading date obeys the same limit as the line's date.
    dm.GenerandoViaje = true;
    // A try block is used because the message itself is checked. ADD_FAILURE catches the case
    // where the date is accepted and nothing is thrown.
    try {
        dm.Viajes().setValue("FECHAESTIMADACARGA", QDateTime(hoy.addDays(5), QTime(0, 0)));
        ADD_FAILURE() << "accepted";
    } catch (const EVelmora& e) {
        EXPECT_EQ(e.message(), aviso);
    }
    EXPECT_TRUE(dialogs.shown.isEmpty());
}

// ---------------------------------------------------------------- header rules

TEST_F(ReglasViaje, PesosDelContenedor)
{
    // Tares of 8,000 and 6,000 for tractor and trailer, and a second trailer with none, which is
    // the input that makes the weights impossible to work out.
    exec("INSERT INTO VEHICULOS (EMPRESA, CODIGO, MATRICULA, PESOTARA) VALUES (1, 1, '1234ABC', 8000)");
    exec("INSERT INTO VEHICULOS (EMPRESA, CODIGO, MATRICULA, PESOTARA) VALUES (1, 2, 'R5678', 6000)");
    exec("INSERT INTO VEHICULOS (EMPRESA, CODIGO, MATRICULA) VALUES (1, 3, 'R0000')");
    TDMViajes dm(sesion);
    dm.NuevoViaje();
    db::RecordSet& v = dm.Viajes();
    v.setValue("VEHICULOADMISIONCODIGO", 1);
    v.setValue("REMOLQUE", 2);
    v.setValue("PESOCONTENEDORTARA", importe("4000"));
    // Written last, with every tare in place. 40,000 - 8,000 - 6,000 leaves 26,000 for the loaded
    // container, and taking off its tare of 4,000 leaves 22,000 of goods.
    v.setValue("PESOCONJUNTO", importe("40000"));
    EXPECT_EQ(v.asCurrency("PESOCONTENEDORTOTAL"), dinero("26000"));
    EXPECT_EQ(v.asCurrency("MERCANCIAPESO"), dinero("22000"));
    EXPECT_TRUE(dialogs.shown.isEmpty());
    // The goods weight gives the tare back; the tare gives the goods weight.
    v.setValue("MERCANCIAPESO", importe("21000"));
    // The container's total of 26,000 is held fixed while the other two balance: 26,000 - 21,000 =
    // 5,000 of tare, and then 26,000 - 3,000 = 23,000 of goods.
    EXPECT_EQ(v.asCurrency("PESOCONTENEDORTARA"), dinero("5000"));
    v.setValue("PESOCONTENEDORTARA", importe("3000"));
    EXPECT_EQ(v.asCurrency("MERCANCIAPESO"), dinero("23000"));

    // A trailer without tare: the warning, and nothing changes.
    v.setValue("REMOLQUE", 3);
    v.setValue("PESOCONJUNTO", importe("41000"));
    EXPECT_EQ(mostrados(), QStringList{QStringLiteral(
                               "No se puede calcular el peso bruto del contenedor al no estar indicada la tara de vehículo y plataforma.")});
    // The old results stay rather than being cleared or worked out with a tare of 0, which would
    // pass for a valid weight.
    EXPECT_EQ(v.asCurrency("PESOCONTENEDORTOTAL"), dinero("26000"));
    EXPECT_EQ(v.asCurrency("MERCANCIAPESO"), dinero("23000"));
}

TEST_F(ReglasViaje, MatriculaYRepeticionDelContenedor)
{
    // With this setting each container number is tested against its check digit and then compared
    // with other trips. Both tests only warn: the value typed is stored in every case.
    ajusta([](TAjustesEmpresa& e) { e.EmpresaViajeValidarContenedor = true; });
    const QDateTime carga(reloj::hoy(), QTime(8, 0));
    // Written straight to the table, so a saved trip number 3 exists before any trip module opens.
    // It loads today at 08:00.
    exec(QStringLiteral("INSERT INTO VIAJES (EMPRESA, ANO, CODIGO, CONTENEDOR, FECHAESTIMADACARGA) VALUES (1, :A, 3, 'CSQU3054383', :F)"),
         {{"A", ano()}, {"F", carga}});
    struct Caso {
        const char* contenedor;
        QStringList avisos;
    };
    // By the ISO 6346 sum, CSQU305438 leaves a remainder of 3, so a final 4 is wrong. MSKU000008
    // leaves 10, which is written as 0. Several numbers in one field, parted by "/" or " - ", are
    // checked one by one, and only then does the warning name the wrong one.
    for (const Caso& c : {Caso{"CSQU3054384", {QStringLiteral("La matrícula del contenedor no es válida.")}},
                          Caso{"MSKU0000080/CSQU3054384", {QStringLiteral("La matrícula del contenedor CSQU3054384 no es válida.")}},
                          Caso{"MSKU0000080 - CSQU3054383", {}}}) {
        TDMViajes dm(sesion);
        dm.NuevoViaje();
        dialogs.shown.clear();
        dm.Viajes().setValue("CONTENEDOR", QString::fromLatin1(c.contenedor));
        EXPECT_EQ(mostrados(), c.avisos) << c.contenedor;
        EXPECT_EQ(dm.Viajes().asString("CONTENEDOR"), QString::fromLatin1(c.contenedor));
        dm.CancelaViaje();
    }
    // The same container loading the same day: a new trip names the saved one; the saved one,
    // edited, does not name itself.
    TDMViajes dm(sesion);
    dm.NuevoViaje();
    // 17:00 against the saved trip's 08:00: the day is compared and the time is not.
    dm.Viajes().setValue("FECHAESTIMADACARGA", QDateTime(reloj::hoy(), QTime(17, 0)));
    dialogs.shown.clear();
    dm.Viajes().setValue("CONTENEDOR", QStringLiteral("CSQU3054383"));
    EXPECT_EQ(mostrados(), QStringList{QStringLiteral("El transporte %1/3 tiene el mismo contenedor y fecha de carga.").arg(ano())});
    dm.CancelaViaje();
    // The saved trip is opened and put in edit before its own container is written again. The
    // search must leave out the trip in hand, or every correction of it would warn about itself.
    ASSERT_TRUE(dm.AbreViaje(ano(), 3));
    dm.EditaViaje();
    dm.Viajes().edit();
    dialogs.shown.clear();
    dm.Viajes().setValue("CONTENEDOR", QStringLiteral("CSQU3054383"));
    EXPECT_TRUE(dialogs.shown.isEmpty()) << mostrados().join(" | ").toStdString();
}

TEST_F(ReglasViaje, TipoDeContenedorYDocumentacionDevuelta)
{
    // Every company starts with the usual container types: type 1 has a tare of 2,200.
    ASSERT_EQ(scalar("SELECT PESOTARA FROM TIPOCONTENEDORES WHERE EMPRESA = 1 AND CODIGO = 1").value<Currency>(), dinero("2200"));
    TDMViajes dm(sesion);
    dm.NuevoViaje();
    db::RecordSet& v = dm.Viajes();
    v.setValue("CONTENEDORTIPO", 1);
    // An empty tare is filled from the type without asking. Removing the type clears the tare, and
    // only a different tare already typed brings up the question.
    EXPECT_EQ(v.asCurrency("PESOCONTENEDORTARA"), dinero("2200"));
    EXPECT_TRUE(dialogs.shown.isEmpty());
    v.setValue("PESOCONTENEDORTARA", importe("2500"));
    v.setValue("CONTENEDORTIPO", QVariant());
    EXPECT_EQ(v.asCurrency("PESOCONTENEDORTARA"), Currency());
    v.setValue("PESOCONTENEDORTARA", importe("2500"));
    dialogs.answer(idNo);
    v.setValue("CONTENEDORTIPO", 1);
    EXPECT_EQ(mostrados().last(), QStringLiteral("¿Desea sustituir la tara actual por la indicada en el tipo de contenedor?"));
    // No keeps the 2,500 typed, against the 2,200 of the type.
    EXPECT_EQ(v.asCurrency("PESOCONTENEDORTARA"), dinero("2500"));

    v.setValue("DOCUMENTACIONDEVUELTA", 1);
    // Ticking the returned documents dates them today, and unticking removes the date, so the tick
    // and the date cannot contradict each other.
    EXPECT_EQ(v.asDate("FECHADEVOLUCIONDOCUMENTACION"), reloj::hoy());
    v.setValue("DOCUMENTACIONDEVUELTA", 0);
    EXPECT_TRUE(v.isNull("FECHADEVOLUCIONDOCUMENTACION"));
}

TEST_F(ReglasViaje, TipoDeMovimientoYElIvaDeLasLineas)
{
    TDMViajes dm(sesion);
    dm.NuevoViaje();
    dm.Viajes().setValue("MOVIMIENTOTIPO", QStringLiteral("Import"));
    // The trip has no customer to bring a VAT rate, so it is set by hand. It is the rate offered
    // when the trip goes back from Export to Import.
    dm.IVAClienteActual = dinero("21");
    for (int i = 0; i < 2; ++i) {
        dm.NuevaLinea();
        dm.Lineas().setValue("TIPOIVA", importe("21"));
        dm.Lineas().setValue("PRECIOUNITARIO", 0);
        dm.Lineas().setValue("IMPORTE", importe("100"));
        dm.Lineas().post();
    }
    // Two posted lines of 100 add up to 200 in the header, which confirms that both are in place
    // before the VAT of all of them changes.
    ASSERT_EQ(dm.Viajes().asCurrency("BASEIMPONIBLE"), dinero("200"));
    dialogs.shown.clear();
    dm.Viajes().setValue("MOVIMIENTOTIPO", QStringLiteral("Export"));
    EXPECT_EQ(mostrados(), QStringList{QStringLiteral("Existen conceptos con IVA distinto de 0%. ¿Desea cambiar el IVA de todos los conceptos al 0%?")});
    // No answer is queued, and the rate still changes in both lines. Rows are read by index, so
    // the check does not move the current line.
    for (int i = 0; i < 2; ++i) EXPECT_EQ(ComoImporte(dm.Lineas().valueAt(i, dm.Lineas().fieldIndex("TIPOIVA"))), Currency());
    dialogs.shown.clear();
    dm.Viajes().setValue("MOVIMIENTOTIPO", QStringLiteral("Import"));
    EXPECT_EQ(mostrados(), QStringList{QStringLiteral("Existen conceptos con IVA distinto al del cliente. ¿Desea cambiar el IVA de todos los conceptos al 21%?")});
    for (int i = 0; i < 2; ++i) EXPECT_EQ(ComoImporte(dm.Lineas().valueAt(i, dm.Lineas().fieldIndex("TIPOIVA"))), dinero("21"));
}

// Changing the year gives the trip a new key and saves it under that key, so its lines and stops
// must move with it and the old number must be left empty.
TEST_F(ReglasViaje, FechaDeCargaDeOtroAnoMueveElViaje)
{
    ajusta([](TAjustesEmpresa& e) { e.EmpresaViajeReiniciarNumeracion = true; });
    // Next year already has a trip 4, and numbering restarts each year with this setting, so the
    // moved trip must get 5 rather than keep its present code.
    exec(QStringLiteral("INSERT INTO VIAJES (EMPRESA, ANO, CODIGO) VALUES (1, :A, 4)"), {{"A", ano() + 1}});
    TDMViajes dm(sesion);
    dm.NuevoViaje();
    const int codigo = int(dm.Viajes().asInt("CODIGO"));
    dm.NuevaLinea();
    dm.Lineas().setValue("IMPORTE", importe("10"));
    dm.Lineas().post();
    dm.NuevaParada();
    dm.Paradas().post();
    // Yes has to be queued, because the default button of this question is No.
    dialogs.answer(idYes);
    dm.Viajes().setValue("FECHAESTIMADACARGA", QDateTime(QDate(ano() + 1, 1, 15), QTime(0, 0)));
    ASSERT_FALSE(dialogs.shown.isEmpty());
    EXPECT_EQ(dialogs.shown.first().text, QStringLiteral("El año del transporte no coincide con el año de la fecha de carga. "
                                                         "¿Desea cambiar el año y por tanto también el código?"));
    EXPECT_EQ(dialogs.shown.first().defaultButton(), 2);
    EXPECT_EQ(dm.Viajes().asInt("ANO"), ano() + 1);
    EXPECT_EQ(dm.Viajes().asInt("CODIGO"), 5);
    // The trip is saved by the move but stays open for editing, so the user can go on with the
    // rest of the header.
    EXPECT_NE(dm.Viajes().state(), db::RecordSet::State::Browse);
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM VIAJES WHERE ANO = %1 AND CODIGO = %2").arg(ano()).arg(codigo)).toInt(), 0);
    // Lines and stops are counted with different column names: ANO and CODVIAJE in one table,
    // VIAJEANO and VIAJECODIGO in the other. Each must be moved by its own key.
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM VIAJESLINEAS WHERE ANO = %1 AND CODVIAJE = 5").arg(ano() + 1)).toInt(), 1);
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM VIAJESPARADAS WHERE VIAJEANO = %1 AND VIAJECODIGO = 5").arg(ano() + 1)).toInt(), 1);
    EXPECT_EQ(dm.Lineas().rowCount(), 1);
    // The line was given no date by hand; it takes the new loading date of the trip.
    EXPECT_EQ(dm.Lineas().value("FECHAESTIMADA").toDateTime().date(), QDate(ano() + 1, 1, 15));

    // The checks of a save still hold: a trip refused on save stays where it was.
    ajusta([](TAjustesEmpresa& e) { e.EmpresaViajeClienteObligatorio = true; });
    TDMViajes otro(sesion);
    otro.NuevoViaje();
    const int codigoOtro = int(otro.Viajes().asInt("CODIGO"));
    dialogs.shown.clear();
    dialogs.answer(idYes);
    // Moving the trip saves it, and the save now demands a customer. The refusal must undo the
    // whole change of year, so year and code are compared with those noted before.
    EXPECT_THROW(otro.Viajes().setValue("FECHAESTIMADACARGA", QDateTime(QDate(ano() + 1, 2, 1), QTime(0, 0))), db::Refused);
    EXPECT_TRUE(mostrados().contains(QStringLiteral("No se puede aceptar un transporte sin cliente especificado.")));
    EXPECT_EQ(otro.Viajes().asInt("ANO"), ano());
    EXPECT_EQ(otro.Viajes().asInt("CODIGO"), codigoOtro);
    // The two trips are the one inserted as number 4 and the first trip moved to 5. The refused
    // trip has left no row.
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM VIAJES WHERE ANO = %1").arg(ano() + 1)).toInt(), 2);
}

TEST_F(ReglasViaje, VariosTransportistasYContactos)
{
    exec("INSERT INTO TRANSPORTISTAS (EMPRESA, CODIGO, NOMBRE) VALUES (1, 8, 'Ruedas')");
    exec("INSERT INTO TRANSPORTISTASCONTACTOS (EMPRESA, TRANSPORTISTA, CODIGO, NOMBRE, EMAIL) VALUES (1, 8, 1, 'Luis', 'luis@ruedas.es')");
    exec("INSERT INTO TRANSPORTISTASCONTACTOS (EMPRESA, TRANSPORTISTA, CODIGO, NOMBRE) VALUES (1, 8, 2, 'Sin correo')");
    exec("INSERT INTO VEHICULOS (EMPRESA, CODIGO, MATRICULA, TIPO) VALUES (1, 1, '1234ABC', 'Tractora')");
    exec("INSERT INTO VEHICULOS (EMPRESA, CODIGO, MATRICULA, TIPO) VALUES (1, 2, 'R5678', 'Portacontenedor')");
    TDMViajes dm(sesion);
    dm.NuevoViaje();
    db::RecordSet& v = dm.Viajes();
    v.setValue("CODTRANSPORTISTA", 8);
    v.setValue("VEHICULOMATRICULA", QStringLiteral("9999ZZZ"));
    // Choosing a vehicle from the catalogue clears the plate typed by hand, so the trip does not
    // name two vehicles. Its type is taken as well, until the trailer's type replaces it.
    v.setValue("VEHICULOADMISIONCODIGO", 1);
    EXPECT_TRUE(v.isNull("VEHICULOMATRICULA"));
    EXPECT_EQ(v.asString("VEHICULOTIPO"), QStringLiteral("Tractora"));
    v.setValue("REMOLQUE", 2);
    EXPECT_EQ(v.asString("VEHICULOTIPO"), QStringLiteral("Portacontenedor"));
    // The contact's e-mail: taken when empty, asked when different, nothing without one.
    v.setValue("TRANSCONTACTO", QStringLiteral("Luis"));
    EXPECT_EQ(v.asString("TRANSCONTACTOEMAIL"), QStringLiteral("luis@ruedas.es"));
    v.setValue("TRANSCONTACTO", QStringLiteral("Sin correo"));
    EXPECT_EQ(v.asString("TRANSCONTACTOEMAIL"), QStringLiteral("luis@ruedas.es"));
    v.setValue("TRANSCONTACTOEMAIL", QStringLiteral("otro@ruedas.es"));
    dialogs.answer(idNo);
    v.setValue("TRANSCONTACTO", QStringLiteral("Luis"));
    EXPECT_EQ(mostrados(), QStringList{QStringLiteral("¿Desea cambiar el e-mail de este transporte por el del contacto?")});
    EXPECT_EQ(v.asString("TRANSCONTACTOEMAIL"), QStringLiteral("otro@ruedas.es"));

    // The lines exist before the tick, because ticking offers to copy the header's carrier to the
    // lines already there.
    for (int i = 0; i < 2; ++i) {
        dm.NuevaLinea();
        dm.Lineas().post();
    }
    dialogs.shown.clear();
    v.setValue("TRANSPORTISTASVARIOS", 1);
    EXPECT_EQ(mostrados(), QStringList{QStringLiteral("¿Desea establecer la información del transportista en las líneas de viaje?")});
    db::RecordSet& l = dm.Lineas();
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(l.valueAt(i, l.fieldIndex("TRANSPORTISTA")).toInt(), 8);
        EXPECT_EQ(l.valueAt(i, l.fieldIndex("VEHICULO")).toInt(), 1);
        EXPECT_EQ(l.valueAt(i, l.fieldIndex("REMOLQUE")).toInt(), 2);
        EXPECT_EQ(l.valueAt(i, l.fieldIndex("TRANSCONTACTOEMAIL")).toString(), QStringLiteral("otro@ruedas.es"));
    }
    // Once the lines carry the carrier, vehicle and trailer, the header's own are emptied, so the
    // carrier is held in one place only.
    EXPECT_TRUE(v.isNull("CODTRANSPORTISTA"));
    EXPECT_TRUE(v.isNull("VEHICULOADMISIONCODIGO"));
    // Back to one carrier: No (the default) keeps the lines' carriers.
    dialogs.shown.clear();
    // Going back would wipe the carriers of the lines, so No refuses the change: setValue throws,
    // and the field still reads 1. After Yes the carrier is emptied in every line.
    EXPECT_THROW(v.setValue("TRANSPORTISTASVARIOS", 0), db::Refused);
    ASSERT_EQ(dialogs.shown.size(), 1);
    EXPECT_EQ(dialogs.shown.first().defaultButton(), 2);
    EXPECT_EQ(v.asInt("TRANSPORTISTASVARIOS"), 1);
    dialogs.answer(idYes);
    v.setValue("TRANSPORTISTASVARIOS", 0);
    for (int i = 0; i < 2; ++i) EXPECT_TRUE(l.valueAt(i, l.fieldIndex("TRANSPORTISTA")).isNull());
}

// The name typed is looked up in the catalogue. One address fills in the whole place; with two the
// branch is left for the user to choose, though the tax number, which belongs to the company, is
// still filled in.
TEST_F(ReglasViaje, LugarDeCargaDesdeElCatalogo)
{
    exec("INSERT INTO EMPCARGADESCARGA (EMPRESA, CODIGO, NOMBRE, NIF) VALUES (1, 1, 'Almacén Norte', 'B11111111')");
    exec("INSERT INTO EMPCARGADESCARGADIRECCIONES (EMPRESA, CODEMPRESA, CODDIRECCION, DELEGACION, TIPOVIA, DIRECCION, NUMERO, POLIGONO, "
         "LOCALIDAD, PROVINCIA, CODPOSTAL, PAIS, TELEFONO, HORARIO) "
         "VALUES (1, 1, 1, 'Sagunto', 'C/', 'Mayor', 5, 'Parc Sagunt', 'Sagunto', 'Valencia', '46500', 'España', '961111111', '8-14')");
    exec("INSERT INTO EMPCARGADESCARGA (EMPRESA, CODIGO, NOMBRE, NIF) VALUES (1, 2, 'Dos Sitios', 'B22222222')");
    exec("INSERT INTO EMPCARGADESCARGADIRECCIONES (EMPRESA, CODEMPRESA, CODDIRECCION, DELEGACION, LOCALIDAD) VALUES (1, 2, 1, 'Norte', 'Teruel')");
    exec("INSERT INTO EMPCARGADESCARGADIRECCIONES (EMPRESA, CODEMPRESA, CODDIRECCION, DELEGACION, LOCALIDAD) VALUES (1, 2, 2, 'Sur', 'Elche')");
    exec("INSERT INTO POBLACIONES (EMPRESA, CODIGO, POBLACION, PROVINCIA, PAIS) VALUES (1, 1, 'Cuenca', 'Cuenca', 'España')");
    TDMViajes dm(sesion);
    QVariant avisada;
    // Connected before any name is typed, since the signal is sent while the name is being
    // written. It carries the company's code, here 1.
    QObject::connect(&TReglasViaje::De(dm), &TReglasViaje::EmpresaCargaCambiada, [&](const QVariant& c) { avisada = c; });
    dm.NuevoViaje();
    dm.NuevaLinea();
    db::RecordSet& l = dm.Lineas();
    l.setValue("NOMBREEMPCARGADESCARGA", QStringLiteral("Almacén Norte"));
    EXPECT_EQ(avisada.toInt(), 1);
    EXPECT_EQ(l.asString("DELEGACIONEMPCARGADESCARGA"), QStringLiteral("Sagunto"));
    EXPECT_EQ(l.asString("CIFEMPCARGADESCARGA"), QStringLiteral("B11111111"));
    // The address is put together from four columns: type of road, street, number and industrial
    // estate. The ", " and " - Pol. " are added in between.
    EXPECT_EQ(l.asString("DIRECCIONEMPCARGADESCARGA"), QStringLiteral("C/ Mayor, 5 - Pol. Parc Sagunt"));
    EXPECT_EQ(l.asString("CODPOSTALEMPCARGADESCARGA"), QStringLiteral("46500"));
    EXPECT_EQ(l.asString("HORARIOEMPCARGADESCARGA"), QStringLiteral("8-14"));
    // Two branches: the branch is cleared.
    l.setValue("NOMBREEMPCARGADESCARGA", QStringLiteral("Dos Sitios"));
    EXPECT_TRUE(l.isNull("DELEGACIONEMPCARGADESCARGA"));
    EXPECT_EQ(l.asString("CIFEMPCARGADESCARGA"), QStringLiteral("B22222222"));
    // A free-typed unloading place: the town brings country and province.
    l.setValue("NOMBREEMPDESCARGA", QStringLiteral("Cliente final"));
    l.setValue("LOCALIDADDESCARGA", QStringLiteral("Cuenca"));
    EXPECT_EQ(l.asString("PAISDESCARGA"), QStringLiteral("España"));
    EXPECT_EQ(l.asString("PROVINCIADESCARGA"), QStringLiteral("Cuenca"));
}

// The window objects through the signal's bool reference. A lambda connected without a context
// object runs at once within the emit, so the rules can read abortar right after it and refuse the
// value, with no box of their own.
TEST_F(ReglasViaje, UnEstadoQueLaVentanaRechaza)
{
    TDMViajes dm(sesion);
    QObject::connect(&TReglasViaje::De(dm), &TReglasViaje::ValidaEstado, [](const QString& campo, bool& abortar) {
        EXPECT_EQ(campo, QStringLiteral("ESTADO"));
        abortar = true;
    });
    dm.NuevoViaje();
    EXPECT_THROW(dm.Viajes().setValue("ESTADO", 3), db::Refused);
    EXPECT_TRUE(dialogs.shown.isEmpty());
}

// ---------------------------------------------------------------- composition and distances

TEST_F(ReglasViaje, ConceptoConPlantillaYCabeceraDesdeLasLineas)
{
    // [VIAJE.x] takes a field of the header and [viajedetalle.x] one of the current line. The
    // prefix is recognised in either case, as the two spellings here show.
    ajusta([](TAjustesEmpresa& e) { e.EmpresaTEXTOLINEAVIAJE = QStringLiteral("[VIAJE.CONTENEDOR] [viajedetalle.NOMBREEMPCARGADESCARGA]"); });
    TDMViajes dm(sesion);
    dm.NuevoViaje();
    dm.Viajes().setValue("CONTENEDOR", QStringLiteral("MSKU0000080"));
    dm.NuevaLinea();
    dm.Lineas().setValue("NOMBREEMPCARGADESCARGA", QStringLiteral("Almacén Norte"));
    EXPECT_EQ(CalcularConcepto(dm, QString()), QStringLiteral("MSKU0000080 Almacén Norte"));
    ajusta([](TAjustesEmpresa& e) { e.EmpresaTEXTOLINEAVIAJE = QStringLiteral("[VIAJE.CONTENEDOR]-[VIAJE.NOEXISTE] [OTRO.X] fin"); });
    // An unknown field stops the composition: what came before it is kept, "MSKU0000080-", and the
    // rest, even the plain " fin", is dropped. One box is shown, not one for each wrong field.
    EXPECT_EQ(CalcularConcepto(dm, QString()), QStringLiteral("MSKU0000080-"));
    ASSERT_EQ(dialogs.shown.size(), 1);
    EXPECT_TRUE(dialogs.shown.first().text.startsWith(
        QStringLiteral("Ha ocurrido un error calculando el concepto. Revise la configuración de la empresa: \r\n")));
    ajusta([](TAjustesEmpresa& e) { e.EmpresaTEXTOLINEAVIAJE = QStringLiteral("Sin cerrar [VIAJE.CONTENEDOR"); });
    // A bracket that is never closed is ordinary text and is no error.
    EXPECT_EQ(CalcularConcepto(dm, QString()), QStringLiteral("Sin cerrar [VIAJE.CONTENEDOR"));
    // The unposted line is dropped so that it does not count among the lines the header is
    // composed from next.
    dm.Lineas().cancel();

    // Header from the lines: the earliest loading date, names joined with " + ".
    ajusta([](TAjustesEmpresa& e) {
        e.EmpresaTEXTOLINEAVIAJE.clear();
        e.EmpresaViajeGenerarInfoCD = true;
        e.EmpresaViajeGenerarInfoCDTexto = QStringLiteral("[LOCALIDADEMPCARGADESCARGA]");
    });
    const QDate mes(ano(), 3, 1);
    // The days are out of order on purpose of the check: "Norte" on the 3rd comes before "Sur" on
    // the 1st. The loading date must be the earliest, the 1st, while the names keep the order of
    // the lines.
    for (const auto& [nombre, dia, tipo] : {std::tuple{"Norte", 3, "CARGA"}, std::tuple{"Sur", 1, "CARGA"}, std::tuple{"Puerto", 9, "DESCARGA"}}) {
        dm.NuevaLinea();
        dm.Lineas().setValue("TIPOCARGA", QString::fromLatin1(tipo));
        dm.Lineas().setValue("NOMBREEMPCARGADESCARGA", QString::fromLatin1(nombre));
        dm.Lineas().setValue("LOCALIDADEMPCARGADESCARGA", QStringLiteral("Pueblo ") + QString::fromLatin1(nombre));
        dm.Lineas().setValue("FECHAESTIMADA", QDateTime(mes.addDays(dia - 1), QTime(0, 0)));
        dm.Lineas().post();
    }
    CompletaCabeceraDesdeLineas(dm);
    EXPECT_EQ(dm.Viajes().value("FECHAESTIMADACARGA").toDateTime().date(), mes);
    EXPECT_EQ(dm.Viajes().asString("ORIGENEMPRESANOMBRE"), QStringLiteral("Norte + Sur"));
    EXPECT_EQ(dm.Viajes().asString("POBCARGA"), QStringLiteral("Pueblo Norte + Pueblo Sur"));
    EXPECT_EQ(dm.Viajes().asString("DESTINOEMPRESANOMBRE"), QStringLiteral("Puerto"));
    // The only unloading line is on the 9th, eight days after the 1st. Loading lines do not count
    // for the delivery date.
    EXPECT_EQ(dm.Viajes().value("FECHAESTIMADAENTREGA").toDateTime().date(), mes.addDays(8));
}

// A company that composes the header from the lines: the stops typed in the lines give the
// trip its origin and destination (a place without template of its own is its town), a removed
// stop leaves them, the saved trip keeps them, and lines that give the header it has leave the
// trip untouched.
TEST_F(ReglasViaje, LasParadasDeLasLineasDanOrigenYDestino)
{
    ajusta([](TAjustesEmpresa& e) {
        e.EmpresaViajeGenerarInfoCD = true;
        e.EmpresaViajeGenerarInfoCDTexto.clear();
        e.EmpresaViajeLineaCargaDescarga = false;
    });
    TDMViajes dm(sesion);
    dm.NuevoViaje();
    dm.Viajes().setValue("CODCLIENTE", 5);
    // Posting the line is what updates the header, so each call is one stop finished by the user,
    // with no call to CompletaCabeceraDesdeLineas.
    const auto parada = [&](const char* tipo, const char* localidad) {
        dm.NuevaLinea();
        dm.Lineas().setValue("TIPOCARGA", QString::fromLatin1(tipo));
        dm.Lineas().setValue("LOCALIDADEMPCARGADESCARGA", QString::fromUtf8(localidad));
        dm.Lineas().setValue("CONCEPTO", QStringLiteral("Parada"));
        dm.Lineas().post();
    };
    parada("CARGA", "Valencia");
    EXPECT_EQ(dm.Viajes().asString("POBCARGA"), QStringLiteral("Valencia"));
    EXPECT_TRUE(dm.Viajes().isNull("POBDESCARGA"));
    parada("CARGA", "Sagunto");
    parada("DESCARGA", "Madrid");
    EXPECT_EQ(dm.Viajes().asString("POBCARGA"), QStringLiteral("Valencia + Sagunto"));
    EXPECT_EQ(dm.Viajes().asString("POBDESCARGA"), QStringLiteral("Madrid"));
    // The second loading stop removed: the origin follows.
    dm.Lineas().moveTo(1);
    // Rows count from 0, so row 1 is Sagunto. Removing it recomposes the header just as posting
    // does.
    dm.EliminaLinea();
    EXPECT_EQ(dm.Viajes().asString("POBCARGA"), QStringLiteral("Valencia"));
    dm.GuardarViaje();
    const int codigo = int(dm.Viajes().asInt("CODIGO"));
    EXPECT_EQ(scalar(QStringLiteral("SELECT POBCARGA || ' / ' || POBDESCARGA FROM VIAJES WHERE EMPRESA = 1 AND CODIGO = %1 AND ANO = %2")
                         .arg(codigo).arg(dm.Viajes().asInt("ANO"))).toString(),
              QStringLiteral("Valencia / Madrid"));
    // Reopened, lines that give the header it has write nothing into it.
    ASSERT_TRUE(dm.AbreViaje(int(dm.Viajes().asInt("ANO")), codigo));
    // The reopened trip is only being looked at. If the composition wrote even equal values, the
    // record set would leave Browse and the trip would seem to have changes to save.
    ASSERT_EQ(dm.Viajes().state(), db::RecordSet::State::Browse);
    CompletaCabeceraDesdeLineas(dm);
    EXPECT_EQ(dm.Viajes().state(), db::RecordSet::State::Browse);
    // Without the setting the header's places are the clerk's own.
    ajusta([](TAjustesEmpresa& e) { e.EmpresaViajeGenerarInfoCD = false; });
    dm.NuevoViaje();
    dm.Viajes().setValue("POBCARGA", QStringLiteral("Alzira"));
    parada("CARGA", "Xàtiva");
    // With the setting off, a posted loading stop does not overwrite the town typed in the header.
    EXPECT_EQ(dm.Viajes().asString("POBCARGA"), QStringLiteral("Alzira"));
}

TEST_F(ReglasViaje, ElPesoDeLaCabeceraRecuantificaSoloLasLineasPorPeso)
{
    cabecera(1);
    exec("INSERT INTO TARIFAZONA (EMPRESA, CODCLIENTE, TARIFA, CODIGO, ZONA, COLUMNA) VALUES (1, 5, 1, 1, '46', 1)");
    exec("INSERT INTO TARIFAPESO (EMPRESA, CODCLIENTE, TARIFA, CODIGO, PESOINICIO, PESOFINAL, UNITARIO, IMPORTE) VALUES (1, 5, 1, 1, 0, 5000, 1, 0.05)");
    TDMViajes dm(sesion);
    // The weight line is posted without a quantity, so what it shows later can only have come from
    // the header's weight.
    viajeConLinea(dm, QStringLiteral("Peso"), QStringLiteral("46001"));
    dm.Lineas().post();
    dm.NuevaLinea();
    dm.Lineas().setValue("TIPOTARIFA", QStringLiteral("Concepto"));
    dm.Lineas().setValue("KILOMETROS", importe("1"));
    dm.Lineas().setValue("IMPORTE", importe("20"));
    dm.Lineas().post();
    // The new weight becomes the quantity of row 0, which is then priced at 0.05 per kilo. Row 1
    // is a concept line and keeps its quantity of 1.
    dm.Viajes().setValue("MERCANCIAPESO", importe("2000"));
    const int cantidad = dm.Lineas().fieldIndex("KILOMETROS"), precio = dm.Lineas().fieldIndex("IMPORTE");
    EXPECT_EQ(ComoImporte(dm.Lineas().valueAt(0, cantidad)), dinero("2000"));
    EXPECT_EQ(ComoImporte(dm.Lineas().valueAt(0, precio)), dinero("0.05"));
    EXPECT_EQ(ComoImporte(dm.Lineas().valueAt(1, cantidad)), dinero("1"));
    // Nothing while a line is being edited.
    dm.Lineas().moveTo(1);
    dm.Lineas().edit();
    dm.Viajes().setValue("MERCANCIAPESO", importe("3000"));
    // Row 1 is open for editing, so the 3,000 is not passed on and row 0 keeps the earlier 2,000.
    EXPECT_EQ(ComoImporte(dm.Lineas().valueAt(0, cantidad)), dinero("2000"));
}

TEST_F(ReglasViaje, DistanciasDelPuerto)
{
    exec("INSERT INTO DISTANCIASPUERTOVALENCIA (ORIGEN, DESTINO, KM) VALUES ('VALENCIA', 'MADRID', 355)");
    exec("INSERT INTO DISTANCIASPUERTOVALENCIA (ORIGEN, DESTINO, KM) VALUES ('VALENCIA', 'MADRIDEJOS', 300)");
    exec("INSERT INTO DISTANCIASPUERTOVALENCIA (ORIGEN, DESTINO, KM) VALUES ('SAGUNTO', 'TERUEL', 120)");
    // A destination made of SQL wildcard characters, to show that the search treats them as plain
    // text.
    exec("INSERT INTO DISTANCIASPUERTOVALENCIA (ORIGEN, DESTINO, KM) VALUES ('VALENCIA', '50%_A', 7)");
    db::Transaction t(database.connection(), db::TransactionOptions{db::Isolation::ReadCommitted, true});
    // An empty text does not filter, so two empty texts return all four rows. Any other text
    // matches anywhere in the name: "0%_" is found inside '50%_A'.
    EXPECT_EQ(BuscaDistancias(t, QString(), QString()).size(), 4);
    EXPECT_EQ(BuscaDistancias(t, QStringLiteral("%"), QString()).size(), 0);  // no pattern characters
    EXPECT_EQ(BuscaDistancias(t, QString(), QStringLiteral("0%_")).size(), 1);

    empresa.EmpresaCALCULOKILOMETROS = 1;
    TBusquedaDistancias b(t, empresa);
    // Case does not matter: "val" finds VALENCIA, and "madrid" finds both MADRID and MADRIDEJOS.
    // With two matches no distance is chosen and Km stays at 0.
    b.Buscar(QStringLiteral("val"), QStringLiteral("madrid"));
    EXPECT_EQ(b.Cuenta, 2);
    EXPECT_EQ(b.Km, Currency());
    b.Buscar(QStringLiteral("val"), QStringLiteral("madr"));
    // Each search replaces the one before. The count drops from 2 to 1, and with a single match
    // its 120 km are taken.
    b.Buscar(QStringLiteral("sag"), QStringLiteral("ter"));
    EXPECT_EQ(b.Cuenta, 1);
    EXPECT_EQ(b.Km, dinero("120"));

    // In this mode the origin comes from the settings and is fixed, so only the destination is
    // searched for. The settings are passed directly to the constructor, with no need to go
    // through the session.
    empresa.EmpresaCALCULOKILOMETROS = 2;
    empresa.EmpresaPoblacionOrigenFijo = QStringLiteral("VALENCIA");
    TBusquedaDistancias fija(t, empresa);
    EXPECT_TRUE(fija.origenFijo());
    EXPECT_EQ(fija.origenInicial(), QStringLiteral("VALENCIA"));
    empresa.EmpresaCALCULOKILOMETROS = 0;
    // An unknown mode is refused on construction, before any search can be made.
    try {
        TBusquedaDistancias mal(t, empresa);
        ADD_FAILURE();
    } catch (const EVelmora& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Configuración no válida para recuperar kilometraje."));
    }

    // A distance line composed: one match sets the kilometres.
    ajusta([](TAjustesEmpresa& e) {
        // SAGUNTO as fixed origin leaves Teruel as the only match, so the kilometres are set
        // without calling the chooser.
        e.EmpresaCALCULOKILOMETROS = 2;
        e.EmpresaPoblacionOrigenFijo = QStringLiteral("SAGUNTO");
    });
    TDMViajes dm(sesion);
    dm.NuevoViaje();
    dm.NuevaLinea();
    dm.Lineas().setValue("LOCALIDADEMPCARGADESCARGA", QStringLiteral("Teruel"));
    int elegidas = 0;
    EXPECT_TRUE(ComponerLinea(dm, [&](TBusquedaDistancias&) {
        ++elegidas;
        // An empty optional stands for no distance chosen. It is not used here, as elegidas
        // staying at 0 confirms.
        return std::optional<Currency>();
    }));
    EXPECT_EQ(elegidas, 0);
    EXPECT_EQ(dm.Lineas().asCurrency("KILOMETROS"), dinero("120"));
    // Several: the chooser decides.
    dm.Lineas().setValue("LOCALIDADEMPCARGADESCARGA", QStringLiteral("d"));
    // From VALENCIA, "d" is found in MADRID and MADRIDEJOS but not in '50%_A', so two rows remain
    // and the chooser has to decide.
    ajusta([](TAjustesEmpresa& e) { e.EmpresaPoblacionOrigenFijo = QStringLiteral("VALENCIA"); });
    // The result is false although the chosen 300 km are stored, so it does not tell whether the
    // line was given a distance.
    EXPECT_FALSE(ComponerLinea(dm, [&](TBusquedaDistancias& b) {
        ++elegidas;
        EXPECT_EQ(b.Cuenta, 2);
        return std::optional<Currency>(dinero("300"));
    }));
    EXPECT_EQ(elegidas, 1);
    EXPECT_EQ(dm.Lineas().asCurrency("KILOMETROS"), dinero("300"));
}

} // namespace

// A trip moved to the year of its loading date takes its loaded trailers and its acceptance tows
// with it; nothing stays behind on the old number for a later trip to inherit.
TEST_F(ReglasViaje, ElViajeMovidoDeAnoSeLlevaRemolquesCargadosYDeAdmision)
{
    // Numbering restarts each year, so the old code could be given out again. Any row left behind
    // under it would then belong to another trip.
    ajusta([](TAjustesEmpresa& e) { e.EmpresaViajeReiniciarNumeracion = true; });
    TDMViajes dm(sesion);
    dm.NuevoViaje();
    // Saved first, because the row inserted next by SQL needs the trip's final year and code.
    dm.Guarda();
    const int a = int(dm.Viajes().asInt("ANO")), c = int(dm.Viajes().asInt("CODIGO"));
    exec(QStringLiteral("INSERT INTO ACCEPTANCETOW (EMPRESA, ANO, CODIGO, ACCEPTANCETOWIDENTIFIER) VALUES (1, %1, %2, 'TOW1')").arg(a).arg(c));
    // Opened again after that insert, so the trip is loaded with its acceptance tow already in the
    // table.
    ASSERT_TRUE(dm.AbreViaje(a, c));
    dm.EditaViaje();
    db::RecordSet& r = dm.RemolqueCarga();
    r.append();
    r.setValue("EMPRESA", 1);
    r.setValue("ANO", a);
    r.setValue("CODIGO", c);
    r.setValue("CODVEHICULO", 77);
    r.setValue("MATRICULA", QStringLiteral("R-77"));
    // The trailer is posted to the record set but the trip is not saved by hand. The change of
    // year must therefore both write this row and give it the new key.
    r.post();
    dialogs.answer(idYes);
    dm.Viajes().setValue("FECHAESTIMADACARGA", QDateTime(QDate(a + 1, 1, 15), QTime(0, 0)));
    ASSERT_EQ(dm.Viajes().asInt("ANO"), a + 1);
    const int nuevo = int(dm.Viajes().asInt("CODIGO"));
    // A table name cannot be a bound parameter, so it is put into the text; the names come from
    // the fixed list below.
    auto cuenta = [&](const char* tabla, int ano, int codigo) {
        return scalar(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE EMPRESA = 1 AND ANO = %2 AND CODIGO = %3").arg(tabla).arg(ano).arg(codigo)).toInt();
    };
    for (const char* tabla : {"REMOLQUECARGA", "ACCEPTANCETOW"}) {
        SCOPED_TRACE(tabla);
        EXPECT_EQ(cuenta(tabla, a, c), 0);
        EXPECT_EQ(cuenta(tabla, a + 1, nuevo), 1);
    }
    // The open record set must follow the trip too, not just the table: it still shows the one
    // trailer after the change of key.
    EXPECT_EQ(dm.RemolqueCarga().rowCount(), 1);
}
