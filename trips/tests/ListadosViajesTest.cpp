// Trip listings: titles, the driver's hours by day, the filters over a real database and a
// listing printed to PDF and read back.
#include "trips/tests/PruebaViajes.h"

#include <QFileInfo>
#include <QLocale>
#include <QTemporaryDir>

#include "base/Excepciones.h"
#include "output/VelMultiprint.h"
#include "output/tests/ReportTestData.h"
#include "trips/ViajesListados.h"

namespace {

// Checks the trip listings from the wording of a title to the printed page. The title and hours
// tests call free functions without a database; the others share a fixture with six trips, which
// TDMViajesListados queries. Abre takes a filter and decides what the trips, lines, expenses,
// increments and hours sets hold, so a test changes data and settings first, opens the filter
// through listados, and then reads those sets. The last test lets Imprime do the opening and reads
// the PDF. The filters start from filtro, whose window is March 2024; the fixture's dates are
// chosen around it, so both must change together.
TFiltroListadoViajes filtro(TTipoListadoViajes tipo, int codigo = 0, const char* nombre = "")
{
    TFiltroListadoViajes f;
    f.tipo = tipo;
    f.desde = QDate(2024, 3, 1);
    f.hasta = QDate(2024, 3, 31);
    f.codigo = codigo;
    f.nombre = QString::fromUtf8(nombre);
    return f;
}

TEST(ListadosViajesTitulos, TituloDeCadaFiltro)
{
    // Five of the titles show more than the dates and a name, so these filters get their extra
    // fields first. The table below copies them, and a change made after it would not reach the
    // comparison.
    TFiltroListadoViajes codigo = filtro(TTipoListadoViajes::Codigo);
    codigo.codigoDesde = 10;
    codigo.codigoHasta = 20;
    codigo.ano = QStringLiteral("2024");
    TFiltroListadoViajes cliente = filtro(TTipoListadoViajes::Cliente, 7, "Frutas Safor");
    cliente.delegacion = QStringLiteral("Gandia");
    TFiltroListadoViajes factura = filtro(TTipoListadoViajes::Factura);
    factura.facturaSerie = QStringLiteral("A");
    factura.facturaAno = QStringLiteral("2024");
    factura.facturaNumero = QStringLiteral("31");
    TFiltroListadoViajes vehiculo = filtro(TTipoListadoViajes::Vehiculo, 5);
    vehiculo.matricula = QStringLiteral("1234ABC");
    vehiculo.tipoVehiculo = QStringLiteral("Tractora");
    TFiltroListadoViajes referencia = filtro(TTipoListadoViajes::RefCliente);
    referencia.referencia = QStringLiteral("O'Neill");
    const std::pair<TFiltroListadoViajes, const char*> casos[] = {
        {codigo, "Viajes por CÓDIGO desde 10 a 20 del año 2024"},
        {filtro(TTipoListadoViajes::Fechas), "Viajes realizados entre 01/03/2024 y 31/03/2024"},
        {filtro(TTipoListadoViajes::Agencia), "Viajes entre 01/03/2024 y 31/03/2024 POR AGENCIA"},
        {cliente, "Viajes entre 01/03/2024 y 31/03/2024 del CLIENTE Frutas Safor (Gandia)"},
        {filtro(TTipoListadoViajes::Conductor, 4, "Ana Gil"), "Viajes entre 01/03/2024 y 31/03/2024 del CONDUCTOR Ana Gil"},
        {filtro(TTipoListadoViajes::Delegacion, 1, "Valencia"), "Viajes realizados entre 01/03/2024 y 31/03/2024 en la DELEGACION Valencia"},
        {factura, "Transportes incluidos en la factura A/2024/31"},
        {filtro(TTipoListadoViajes::Intermediario, 2, "Agencia Sur"), "Viajes realizados entre 01/03/2024 y 31/03/2024 de Agencia Sur"},
        {filtro(TTipoListadoViajes::Procedencia, 2, "Naves"), "Viajes entre 01/03/2024 y 31/03/2024 con PROCEDENCIA Naves"},
        {referencia, "Viajes entre 01/03/2024 y 31/03/2024 cuya REF. CLIENTE contenga O'Neill"},
        {filtro(TTipoListadoViajes::Ruta, 1, "Norte"), "Transportes entre 01/03/2024 y 31/03/2024 de la ruta Norte"},
        {filtro(TTipoListadoViajes::TipoContenedor, 1, "20 pies"), "Transportes entre 01/03/2024 y 31/03/2024 de contenedores de tipo 20 pies"},
        {filtro(TTipoListadoViajes::Transportista, 3, "Autos Turia"), "Viajes entre 01/03/2024 y 31/03/2024 del TRANSPORTISTA Autos Turia"},
        {filtro(TTipoListadoViajes::Usuario, 1, "Marta Pons"), "Viajes realizados entre 01/03/2024 y 31/03/2024 del usuario Marta Pons"},
        {vehiculo, "Viajes entre 01/03/2024 y 31/03/2024 del VEHICULO 1234ABC (Tractora)"},
    };
    // The expected titles hold UTF-8 letters such as the Ó of CÓDIGO, so they must go through
    // fromUtf8; a Latin-1 conversion would split those letters in two.
    for (const auto& [f, titulo] : casos) EXPECT_EQ(TituloListadoViajes(f), QString::fromUtf8(titulo));
    // The table has one title for each of the 15 types. A new type makes this count fail, which is
    // the sign that the table needs a row for it too.
    EXPECT_EQ(TiposListadoViajes().size(), 15);
}

// The first 8 hours of a day go to the normal hours, or to the Saturday hours on a Saturday, and
// the rest is extra: 9.5 on a Tuesday gives 8 and 1.5, 10 on a Saturday gives 8 and 2. Sunday
// counts as a normal day. The split must not depend on the name of the day, which changes with the
// language.
TEST(ListadosViajesTitulos, HorasDelConductorPorNumeroDeDiaEnCualquierIdioma)
{
    // Takes a copy of the default locale, which is global to the process, so that the last line
    // can put it back for the tests that run afterwards.
    const QLocale antes;
    for (QLocale::Language idioma : {QLocale::Spanish, QLocale::English, QLocale::German}) {
        QLocale::setDefault(QLocale(idioma));
        struct Caso {
            QDate dia;
            double total, horas, sabado, extra;
        } casos[] = {
            {QDate(2024, 3, 9), 10, 0, 8, 2},   // Saturday
            {QDate(2024, 3, 12), 6, 6, 0, 0},   // Tuesday
            {QDate(2024, 3, 12), 9.5, 8, 0, 1.5},
            {QDate(2024, 3, 9), 5, 0, 5, 0},
            {QDate(2024, 3, 10), 8, 8, 0, 0},   // Sunday
        };
        for (const Caso& k : casos) {
            const THorasConductor h = HorasConductorDia(k.dia, k.total);
            // The doubles can be compared exactly because values such as 9.5 and 1.5 have an exact
            // binary form; a case with 0.1 might need a tolerance. EXPECT also lets the loop go on
            // to the line that restores the locale.
            EXPECT_EQ(h.horas, k.horas) << k.dia.toString().toStdString();
            EXPECT_EQ(h.sabado, k.sabado) << k.dia.toString().toStdString();
            EXPECT_EQ(h.extra, k.extra) << k.dia.toString().toStdString();
        }
    }
    QLocale::setDefault(antes);
}

// The trips share customer 7, carrier 3 and a total of 100, and start without a driver. Tests that
// need a driver, seals or expenses add them with an UPDATE or INSERT of their own.
class ListadosViajes : public PruebaViajes {
protected:
    void SetUp() override
    {
        PruebaViajes::SetUp();
        // The street type, street and number are separate columns; the shipper's address is later
        // expected as one text made from the three.
        exec("INSERT INTO CLIENTES (EMPRESA, CODIGO, NOMBRE, NIF, DIRECCION, TIPOVIA, NUMERO) VALUES (1, 7, 'Frutas Safor', 'B46000001', 'Mayor', 'C/', '3')");
        exec("INSERT INTO TRANSPORTISTAS (EMPRESA, CODIGO, NOMBRE) VALUES (1, 3, 'Autos Turia')");
        exec("INSERT INTO CONDUCTORES (EMPRESA, CODIGO, NOMBRE, APELLIDO1) VALUES (1, 4, 'Ana', 'Gil')");
        exec("INSERT INTO CONDUCTORES (EMPRESA, CODIGO, NOMBRE) VALUES (1, 5, 'Blas')");
        // A null date must reach the SQL as a bare NULL, so the quotes are put around the date
        // here and not in the statement, where they would turn it into the text 'NULL'.
        auto viaje = [this](int ano, int codigo, const char* carga) {
            exec(QStringLiteral("INSERT INTO VIAJES (EMPRESA, ANO, CODIGO, FECHAESTIMADACARGA, CODCLIENTE, CODTRANSPORTISTA, TOTAL) "
                                "VALUES (1, %1, %2, %3, 7, 3, 100)")
                     .arg(ano).arg(codigo)
                     .arg(carga ? QStringLiteral("'%1'").arg(QString::fromLatin1(carga)) : QStringLiteral("NULL")));
        };
        // The trips sit on the edges of the filters used below. 9 and 21 fall in March but outside
        // codes 10 to 20, 10 meets both conditions, 15 has no loading date, and 20 is the last
        // code of the range but loads in April.
        viaje(2024, 9, "2024-03-05");
        viaje(2024, 10, "2024-03-06 08:00:00");
        viaje(2024, 15, nullptr);
        viaje(2024, 20, "2024-04-30");
        viaje(2024, 21, "2024-03-07");
        // Code 12 lies between 10 and 20 but in another year, so it shows up if a listing by code
        // forgets the year.
        viaje(2023, 12, "2023-03-07");
    }
    // Opens the filter and returns the trips as "year/code" in the order of the rows, so the
    // comparisons check the order as well. The sets stay open in dm, and callers go on to read
    // lines, expenses or hours from them; some call it only for that and drop the result.
    QStringList listados(TDMViajesListados& dm, const TFiltroListadoViajes& f)
    {
        dm.Abre(f);
        QStringList r;
        db::RecordSet& v = dm.ListViajes();
        for (int i = 0; i < v.rowCount(); ++i)
            r << QStringLiteral("%1/%2").arg(v.valueAt(i, v.fieldIndex(QStringLiteral("ANO"))).toInt())
                     .arg(v.valueAt(i, v.fieldIndex(QStringLiteral("CODIGO"))).toInt());
        return r;
    }
};

TEST_F(ListadosViajes, CodigoDeUnAnoYFechasConYSinViajesSinFecha)
{
    TDMViajesListados dm(sesion);
    TFiltroListadoViajes codigo = filtro(TTipoListadoViajes::Codigo);
    codigo.codigoDesde = 10;
    codigo.codigoHasta = 20;
    codigo.ano = QStringLiteral("2024");
    // Trip 20 is listed although it loads in April, so the date window does not limit a listing by
    // code. Trip 15 is inside the range and differs from its neighbours only in having no date,
    // and it is left out.
    EXPECT_EQ(listados(dm, codigo), (QStringList{QStringLiteral("2024/10"), QStringLiteral("2024/20")}));

    TFiltroListadoViajes fechas = filtro(TTipoListadoViajes::Fechas);
    // A new filter includes the trips without a date unless told otherwise, so 15 appears. It
    // stands between 10 and 21: the order is by code as a number, since as text 10 would come
    // before 9.
    EXPECT_EQ(listados(dm, fechas), (QStringList{QStringLiteral("2024/9"), QStringLiteral("2024/10"), QStringLiteral("2024/15"),
                                                 QStringLiteral("2024/21")}));
    fechas.incluirSinFecha = false;
    EXPECT_EQ(listados(dm, fechas), (QStringList{QStringLiteral("2024/9"), QStringLiteral("2024/10"), QStringLiteral("2024/21")}));

    // The year is typed text, so it may not be a number. Abre must then raise the application's
    // own exception instead of returning an empty or wrong listing.
    codigo.ano = QStringLiteral("dos mil");
    EXPECT_THROW(dm.Abre(codigo), EVelmora);
}

TEST_F(ListadosViajes, ConductorDeUnViajeConVariosTransportistasSoloEntregaSusLineas)
{
    // With several carriers and no driver on the trip itself, only the lines can tie trip 21 to a
    // driver.
    exec("UPDATE VIAJES SET TRANSPORTISTASVARIOS = 1, CODCONDUCTOR = NULL WHERE ANO = 2024 AND CODIGO = 21");
    exec("INSERT INTO VIAJESLINEAS (EMPRESA, ANO, CODVIAJE, NUMEROLINEA, ORDEN, CONDUCTOR, CONCEPTO) VALUES (1, 2024, 21, 1, 1, 4, 'de Ana')");
    exec("INSERT INTO VIAJESLINEAS (EMPRESA, ANO, CODVIAJE, NUMEROLINEA, ORDEN, CONDUCTOR, CONCEPTO) VALUES (1, 2024, 21, 2, 2, 5, 'de Blas')");
    TDMViajesListados dm(sesion);
    TFiltroListadoViajes ana = filtro(TTipoListadoViajes::Conductor, 4, "Ana Gil");
    ana.incluirSinFecha = false;
    EXPECT_EQ(listados(dm, ana), QStringList{QStringLiteral("2024/21")});
    // Trip 21 is found through Ana's line, and the lines set must then leave out the one of driver
    // 5, though it belongs to the same trip.
    EXPECT_EQ(columna(dm.ListLineas(), "CONCEPTO"), QStringList{QStringLiteral("de Ana")});
    // The next listing in the same window hands every line again.
    TFiltroListadoViajes fechas = filtro(TTipoListadoViajes::Fechas);
    fechas.incluirSinFecha = false;
    // Called only to open the second filter on the same dm; with a new module a driver condition
    // left over from the first listing would go unnoticed.
    listados(dm, fechas);
    EXPECT_EQ(columna(dm.ListLineas(), "CONCEPTO"), (QStringList{QStringLiteral("de Ana"), QStringLiteral("de Blas")}));
}

TEST_F(ListadosViajes, ReferenciaConApostrofoCargadorYPrecintoDelCliente)
{
    exec("UPDATE VIAJES SET ORDERCLIENTE = 'PED O''Neill 7', MOVIMIENTOTIPO = 'Export', PRECINTO = 'P1', PRECINTOADMISION = 'A1' "
         "WHERE ANO = 2024 AND CODIGO = 10");
    exec("UPDATE VIAJES SET ORDERCLIENTE = 'PED 100%', PRECINTO = 'P2' WHERE ANO = 2024 AND CODIGO = 9");
    // Carrier 3 is the one on the fixture's trips, so making it the company's own carrier puts
    // them in the case where the shipper's data come from the customer.
    ajusta([](TAjustesEmpresa& e) {
        e.EmpresaTransportistaPropietario = 3;
        e.EmpresaNombre = QStringLiteral("Principal");
    });
    TDMViajesListados dm(sesion);
    TFiltroListadoViajes ref = filtro(TTipoListadoViajes::RefCliente);
    // Lower case against the stored "O'Neill" shows that the search ignores case, and the
    // apostrophe must not end the text inside the query.
    ref.referencia = QStringLiteral("o'neill");
    EXPECT_EQ(listados(dm, ref), QStringList{QStringLiteral("2024/10")});
    db::RecordSet& v = dm.ListViajes();
    // Trip 10 is an export with an admission seal, and that seal is the customer's. Trip 9 has
    // neither, and further down its plain seal P2 is given instead.
    EXPECT_EQ(v.asString(QStringLiteral("PRECINTOCLIENTE")), QStringLiteral("A1"));
    EXPECT_EQ(v.asString(QStringLiteral("PRECINTOS")), QStringLiteral("P1 / A1"));
    // The company's own carrier: the customer is the shipper.
    EXPECT_EQ(v.asString(QStringLiteral("CARGADORNOMBRE")), QStringLiteral("Frutas Safor"));
    EXPECT_EQ(v.asString(QStringLiteral("CARGADORNIF")), QStringLiteral("B46000001"));
    EXPECT_EQ(v.asString(QStringLiteral("CARGADORDIRECCION")), QStringLiteral("C/ Mayor, 3"));
    // "%" is typed text, not a pattern.
    ref.referencia = QStringLiteral("100%");
    EXPECT_EQ(listados(dm, ref), QStringList{QStringLiteral("2024/9")});
    EXPECT_EQ(dm.ListViajes().asString(QStringLiteral("PRECINTOCLIENTE")), QStringLiteral("P2"));
    // A lone percent sign is the stricter case: as a wildcard it would also match the reference of
    // trip 10, while "100%" finds only trip 9 either way.
    ref.referencia = QStringLiteral("%");
    EXPECT_EQ(listados(dm, ref), QStringList{QStringLiteral("2024/9")});
}

TEST_F(ListadosViajes, GastosDelConductorEIncrementosEspeciales)
{
    exec("INSERT INTO VEHICULOS (EMPRESA, CODIGO, MATRICULA, TIPO) VALUES (1, 30, '7777GGG', 'Tractora')");
    exec("UPDATE VIAJES SET TRANSPORTISTASVARIOS = 1 WHERE ANO = 2024 AND CODIGO = 21");
    // Trip 10 belongs to Ana as a whole and has tractor 30, which supplies the plate for an
    // expense that carries none.
    exec("UPDATE VIAJES SET CODCONDUCTOR = 4, VEHICULOADMISIONCODIGO = 30 WHERE ANO = 2024 AND CODIGO = 10");
    exec("INSERT INTO VIAJESGASTOS (EMPRESA, VIAJEANO, VIAJECODIGO, NUMEROLINEA, CONCEPTO, CONDUCTOR, VEHICULOMATRICULA) "
         "VALUES (1, 2024, 21, 1, 'peaje Ana', 4, 'G-1')");
    exec("INSERT INTO VIAJESGASTOS (EMPRESA, VIAJEANO, VIAJECODIGO, NUMEROLINEA, CONCEPTO, CONDUCTOR) VALUES (1, 2024, 21, 2, 'peaje Blas', 5)");
    // This expense names no driver and no plate. It is still listed for Ana because the trip is
    // hers, and its plate comes from the trip's tractor, 7777GGG, whereas G-1 on the other expense
    // is kept.
    exec("INSERT INTO VIAJESGASTOS (EMPRESA, VIAJEANO, VIAJECODIGO, NUMEROLINEA, CONCEPTO) VALUES (1, 2024, 10, 1, 'gasoil')");
    exec("INSERT INTO TIPOINCREMENTODESCUENTO (EMPRESA, CODIGO, NOMBRE, TEXTOALFACTURAR) VALUES (1, 1, 'Festivo', 'Recargo festivo')");
    // Both increment slots get the same type, percentage and total (10% of 100 is 10), so that
    // nothing tells their rows apart.
    exec("UPDATE VIAJES SET INCREMENTOESPECIAL1TIPO = 1, INCREMENTOESPECIAL1PORCENTAJE = 10, INCREMENTOESPECIAL1TOTAL = 10, "
         "INCREMENTOESPECIAL2TIPO = 1, INCREMENTOESPECIAL2PORCENTAJE = 10, INCREMENTOESPECIAL2TOTAL = 10 WHERE ANO = 2024 AND CODIGO = 10");
    TDMViajesListados dm(sesion);
    TFiltroListadoViajes ana = filtro(TTipoListadoViajes::Conductor, 4, "Ana Gil");
    ana.incluirSinFecha = false;
    // Trip 21 has several carriers: it counts for the driver by his expense, and hands only his.
    EXPECT_EQ(listados(dm, ana), (QStringList{QStringLiteral("2024/10"), QStringLiteral("2024/21")}));
    EXPECT_EQ(columna(dm.ListGastos(), "CONCEPTO"), (QStringList{QStringLiteral("gasoil"), QStringLiteral("peaje Ana")}));
    EXPECT_EQ(columna(dm.ListGastos(), "COALESCEMATRICULAVEHICULO"), (QStringList{QStringLiteral("7777GGG"), QStringLiteral("G-1")}));
    // Two identical increments are one row.
    EXPECT_EQ(columna(dm.ListIncrementos(), "TEXTOALFACTURAR"), QStringList{QStringLiteral("Recargo festivo")});
    // Without its driver trip 10 drops out, and its expense with it. The change is seen only
    // because listados opens the filter again.
    exec("UPDATE VIAJES SET CODCONDUCTOR = NULL WHERE ANO = 2024 AND CODIGO = 10");
    EXPECT_EQ(listados(dm, ana), (QStringList{QStringLiteral("2024/21")}));
    EXPECT_EQ(columna(dm.ListGastos(), "CONCEPTO"), QStringList{QStringLiteral("peaje Ana")});
    EXPECT_EQ(columna(dm.ListGastos(), "COALESCEMATRICULAVEHICULO"), QStringList{QStringLiteral("G-1")});
}

// Hours are added up by day before they are split. The two trips of Saturday the 9th make 6 + 4 =
// 10, that is 8 Saturday hours and 2 extra; split trip by trip, neither would pass 8 and there
// would be no extra. The 6 hours of Tuesday the 12th stay normal.
TEST_F(ListadosViajes, ResumenDeHorasDelConductor)
{
    exec("UPDATE VIAJES SET CODCONDUCTOR = 4, HORASCONDUCTOR = 6, FECHAESTIMADACARGA = '2024-03-09 07:00:00' WHERE ANO = 2024 AND CODIGO = 9");
    exec("UPDATE VIAJES SET CODCONDUCTOR = 4, HORASCONDUCTOR = 4, FECHAESTIMADACARGA = '2024-03-09 07:00:00' WHERE ANO = 2024 AND CODIGO = 10");
    exec("UPDATE VIAJES SET CODCONDUCTOR = 4, HORASCONDUCTOR = 6, FECHAESTIMADACARGA = '2024-03-12 07:00:00' WHERE ANO = 2024 AND CODIGO = 21");
    TDMViajesListados dm(sesion);
    listados(dm, filtro(TTipoListadoViajes::Conductor, 4, "Ana Gil"));
    db::RecordSet& h = dm.SumConductores();
    // The rows are one for each day, not for each trip: three trips give two, with the 9th first.
    ASSERT_EQ(h.rowCount(), 2);
    EXPECT_EQ(columna(h, "HORAS"), (QStringList{QStringLiteral("0"), QStringLiteral("6")}));
    EXPECT_EQ(columna(h, "SABADO"), (QStringList{QStringLiteral("8"), QStringLiteral("0")}));
    EXPECT_EQ(columna(h, "EXTRA"), (QStringList{QStringLiteral("2"), QStringLiteral("0")}));
}

TEST_F(ListadosViajes, ListadoEnPdfConSuTitulo)
{
    if (!reporttest::popplerAvailable()) GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
    // Code 9 is the report number that Imprime receives further down, and the path points to the
    // real template in the source tree.
    exec(QStringLiteral("INSERT INTO INFORMESIMPRESION (EMPRESA, CODIGO, NOMBRE, RUTA, TIPO, COPIAS, DESACTIVADO) "
                        "VALUES (1, 9, 'Listado de viajes', :R, 2, 1, 0)"),
         {{"R", QStringLiteral(VELMORA_SOURCE_DIR "/templates/listado-viajes.vlr")}});
    QTemporaryDir carpeta;
    ASSERT_TRUE(carpeta.isValid());
    // The PDF is expected in this folder, which is deleted with carpeta when the test ends, so it
    // has to be read before then.
    ajusta([&carpeta](TAjustesEmpresa& e) { e.RDPRutaInicialGestor = carpeta.path(); });
    TDMViajesListados dm(sesion);
    dm.AbreInformes();
    ASSERT_EQ(columna(dm.Informes(), "NOMBRE"), QStringList{QStringLiteral("Listado de viajes")});
    TVelMultiprint impresora;
    impresora.OutputPrinter = outPDF;
    TFiltroListadoViajes codigo = filtro(TTipoListadoViajes::Codigo);
    codigo.codigoDesde = 10;
    codigo.codigoHasta = 20;
    codigo.ano = QStringLiteral("2024");
    // No Abre comes before this call: Imprime gets the filter and opens the listing itself.
    dm.Imprime(impresora, 9, codigo);
    const QString pdf = carpeta.filePath(QStringLiteral("Listado Viajes.pdf"));
    ASSERT_TRUE(QFileInfo::exists(pdf));
    const QString texto = reporttest::pdfText(pdf);
    EXPECT_TRUE(texto.contains(QStringLiteral("Viajes por CÓDIGO desde 10 a 20 del año 2024"))) << texto.toStdString();
    // The printed code is padded to five digits, so 10 is looked for as 00010.
    EXPECT_TRUE(texto.contains(QStringLiteral("2024/00010")));
    EXPECT_TRUE(texto.contains(QStringLiteral("2024/00020")));
    EXPECT_FALSE(texto.contains(QStringLiteral("2024/00009")));
    // The count agrees with the listing by code: 10 and 20, without the undated 15.
    EXPECT_TRUE(texto.contains(QStringLiteral("Total (2 viajes)"))) << texto.toStdString();
    // Imprime closes the trips set when it has finished, so rows cannot be read from dm after
    // printing without another Abre.
    EXPECT_FALSE(dm.ListViajes().isOpen());
}

} // namespace
