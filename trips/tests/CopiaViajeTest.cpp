// Trip copies over real databases: numbering and year of the copies, what travels with them,
// copies into another company, carrier prices as customer prices, and the retry after a number
// taken meanwhile.
#include "trips/tests/PruebaViajes.h"

#include "trips/CopiaViaje.h"
#include "base/Reloj.h"

namespace {

// DuplicaViaje's failure notice is matched here character by character, including the CRLF between
// the two sentences, so rewording the production message means changing this text too.
const QString kProblema = QStringLiteral("En estos momentos existe algún problema que impide copiar viajes.\r\nVuelva a intentarlo mas tarde.");

// Each test builds its parameters from origen(), runs TDMViajes::DuplicaViaje against the database
// filled in SetUp, and reads the new rows back with SQL through the keys left in CopiasRealizadas.
// Rows are checked rather than objects in memory, so what counts is what was actually stored.
class CopiaViaje : public PruebaViajes {
protected:
    void SetUp() override
    {
        PruebaViajes::SetUp();
        // This default remark differs on purpose from the trip's own 'al transportista', so a test
        // can tell whether a copy inherited the remark or received the company's default.
        ajusta([](TAjustesEmpresa& e) { e.EmpresaOBSERVACIONESTRANSPORTISTA = QStringLiteral("Llamar antes de cargar"); });
        // The source trip 2024/15 of company 1 with carrier 3, driver 4, truck 5 and trailer 6.
        exec("INSERT INTO CONDUCTORES (EMPRESA, CODIGO, NOMBRE, NIF, CODTRANSPORTISTA) VALUES (1, 4, 'Ana', '11111111H', 3)");
        exec("INSERT INTO VEHICULOS (EMPRESA, CODIGO, MATRICULA, TIPO, CODTRANSPORTISTA) VALUES (1, 5, '1234ABC', 'Tractora', 3)");
        exec("INSERT INTO VEHICULOS (EMPRESA, CODIGO, MATRICULA, TIPO, CODTRANSPORTISTA) VALUES (1, 6, 'R-9999', 'Semirremolque', 3)");
        // The fields that a copy may have to drop are all filled here. A null in the copy
        // therefore proves that the value was left out, and not that the source had nothing to
        // give.
        exec("INSERT INTO VIAJES (EMPRESA, ANO, CODIGO, CODCLIENTE, CODTRANSPORTISTA, CODCONDUCTOR, VEHICULOADMISIONCODIGO, "
             "REMOLQUE, FECHAESTIMADACARGA, FECHAESTIMADAENTREGA, ORDERCLIENTE, REFERENCIAINTERNA, OBSERVACIONESGENERALES, "
             "OBSERVACIONESTRANSPORTISTA, OBSERVACIONESEMPRESAEMISORA, PRECINTO, ALBARANIMPRIMIDO, TOTAL, ESTADO, "
             "FACTURAS, KILOMETROS, MERCANCIADESCRIPCION) VALUES (1, 2024, 15, 7, 3, 4, 5, 6, '2024-03-05 09:30:00', "
             "'2024-03-06 18:00:00', 'REF-1', 'INT-1', 'general', 'al transportista', 'a la emisora', 'PR-1', 3, 450, 2, "
             "'2024/A/1', 120, 'Bobinas')");
        // The customer side (450 by 1) and the carrier side (300 by 2) carry different figures,
        // and the discount is not zero, so moving carrier prices over to the customer shows in
        // each column. The line also has an invoice, a reference and a remark that can be lost.
        exec("INSERT INTO VIAJESLINEAS (EMPRESA, ANO, CODVIAJE, NUMEROLINEA, ORDEN, TIPOCARGA, CONCEPTO, ORDENDELCLIENTE, "
             "OBSERVACIONES, FECHAESTIMADA, IMPORTE, KILOMETROS, PRECIOUNITARIO, PRECIOTRANSPORTISTA, CANTIDADTRANSPORTISTA, "
             "USARDESCUENTOENTRANSPORTISTA, DESCUENTO, FACTURAANO, FACTURASERIE, FACTURANUMERO) "
             "VALUES (1, 2024, 15, 1, 1, 'CARGA', 'Valencia - Madrid', 'LREF', 'nota', '2024-03-05 09:30:00', 450, 1, 0, "
             "300, 2, 0, 10, 2024, 'A', 1)");
        // An unloading line next to the loading one lets the tests check that a line's date
        // depends on its TIPOCARGA.
        exec("INSERT INTO VIAJESLINEAS (EMPRESA, ANO, CODVIAJE, NUMEROLINEA, ORDEN, TIPOCARGA, CONCEPTO, FECHAESTIMADA) "
             "VALUES (1, 2024, 15, 2, 2, 'DESCARGA', 'Descarga', '2024-03-06 18:00:00')");
    }

    // Common starting point: one source trip, copied within company 1, without remarks. Copias
    // stays at its default, from which the tests that do not set it expect a copy. Each test then
    // changes just the options it is about.
    TParametrosCopiaViaje origen() const
    {
        TParametrosCopiaViaje p;
        p.AnoViaje = 2024;
        p.CodigoViaje = 15;
        p.EmpresaDestino = 1;
        p.CopiarObservaciones = false;
        return p;
    }
    // The column name is put into the SQL text because an identifier cannot be a bound parameter.
    // It must come from a literal in the tests.
    QVariant campo(const TClaveViaje& c, const char* columna)
    {
        return scalar(QStringLiteral("SELECT %1 FROM VIAJES WHERE EMPRESA = %2 AND ANO = %3 AND CODIGO = %4")
                          .arg(QString::fromLatin1(columna)).arg(c.Empresa).arg(c.Ano).arg(c.Codigo));
    }
    // The line is found by NUMEROLINEA, not by its ORDEN, so the checks rely on copies keeping the
    // source's line numbers 1 and 2.
    QVariant campoLinea(const TClaveViaje& c, int linea, const char* columna)
    {
        return scalar(QStringLiteral("SELECT %1 FROM VIAJESLINEAS WHERE EMPRESA = %2 AND ANO = %3 AND CODVIAJE = %4 AND NUMEROLINEA = %5")
                          .arg(QString::fromLatin1(columna)).arg(c.Empresa).arg(c.Ano).arg(c.Codigo).arg(linea));
    }
    // Texts come in the order shown. They serve both as the explanation of a failed assertion and
    // as the exact list expected by the retry tests.
    QStringList errores() const
    {
        QStringList t;
        for (const auto& s : dialogs.shown) t << s.text;
        return t;
    }
};

// Asking for zero copies counts as success, and the single trip left is the source.
TEST_F(CopiaViaje, SinCopiasEsCorrectoYNoCreaNada)
{
    TDMViajes dm(sesion);
    TParametrosCopiaViaje p = origen();
    p.Copias = 0;
    EXPECT_TRUE(dm.DuplicaViaje(p));
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM VIAJES").toInt(), 1);
}

TEST_F(CopiaViaje, TresCopiasConLaFechaOriginalTomanNumerosSeguidosDelAnoDelOrigen)
{
    // This trip of another year has a higher number than the source. The copies belong to 2024 but
    // are expected to get 41, 42 and 43, not 16 to 18: numbering runs on through the years of a
    // company.
    exec("INSERT INTO VIAJES (EMPRESA, ANO, CODIGO) VALUES (1, 2023, 40)");
    TDMViajes dm(sesion);
    TParametrosCopiaViaje p = origen();
    p.Copias = 3;
    p.UsarFechaViaje = true;
    p.UsarFechaDescarga = true;
    // Hours are requested for unloading but not for loading, so one run covers both outcomes: 5
    // March at 00:00 and 6 March at 18:00.
    p.CopiarHorasDescarga = true;
    ASSERT_TRUE(dm.DuplicaViaje(p)) << errores().join(u'|').toStdString();
    // An assertion rather than an expectation, because the list is indexed right below.
    ASSERT_EQ(dm.CopiasRealizadas.size(), 3);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(dm.CopiasRealizadas[i], (TClaveViaje{1, 2024, 41 + i}));

    const TClaveViaje c = dm.CopiasRealizadas[0];
    // The loading date without its time (hours not asked), the delivery date with it.
    EXPECT_EQ(campo(c, "FECHAESTIMADACARGA").toDateTime(), QDateTime(QDate(2024, 3, 5), QTime(0, 0)));
    EXPECT_EQ(campo(c, "FECHAESTIMADAENTREGA").toDateTime(), QDateTime(QDate(2024, 3, 6), QTime(18, 0)));
    EXPECT_EQ(campo(c, "FECHA").toDate(), reloj::hoy());
    // Same customer, carrier and vehicles; goods and totals as they were.
    EXPECT_EQ(campo(c, "CODCLIENTE").toInt(), 7);
    EXPECT_EQ(campo(c, "CODTRANSPORTISTA").toInt(), 3);
    EXPECT_EQ(campo(c, "CODCONDUCTOR").toInt(), 4);
    EXPECT_EQ(campo(c, "REMOLQUE").toInt(), 6);
    EXPECT_EQ(campo(c, "MERCANCIADESCRIPCION").toString(), QStringLiteral("Bobinas"));
    EXPECT_EQ(campo(c, "TOTAL").value<Currency>(), dinero("450"));
    // References, seals, invoices, printing count, kilometres and state do not travel.
    for (const char* vacio : {"ORDERCLIENTE", "REFERENCIAINTERNA", "PRECINTO", "ALBARANIMPRIMIDO", "FACTURAS", "KILOMETROS", "ESTADO",
                              "OBSERVACIONESGENERALES", "OBSERVACIONESEMPRESAEMISORA"})
        EXPECT_TRUE(campo(c, vacio).isNull()) << vacio;
    // With remarks not copied, the carrier's remark is not left empty like the others: the
    // company's default fills it.
    EXPECT_EQ(campo(c, "OBSERVACIONESTRANSPORTISTA").toString(), QStringLiteral("Llamar antes de cargar"));
    EXPECT_EQ(campo(c, "DOCUMENTACIONDEVUELTA").toInt(), 0);
    // Lines: their own dates, no invoice, no customer reference or remarks.
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM VIAJESLINEAS WHERE ANO = 2024 AND CODVIAJE = 41").toInt(), 2);
    // The line keeps 09:30 although the trip's own loading date lost its time, so the hours option
    // does not reach the lines when source dates are used.
    EXPECT_EQ(campoLinea(c, 1, "FECHAESTIMADA").toDateTime(), QDateTime(QDate(2024, 3, 5), QTime(9, 30)));
    EXPECT_EQ(campoLinea(c, 1, "CONCEPTO").toString(), QStringLiteral("Valencia - Madrid"));
    for (const char* vacio : {"FACTURAANO", "FACTURASERIE", "FACTURANUMERO", "ORDENDELCLIENTE", "OBSERVACIONES"})
        EXPECT_TRUE(campoLinea(c, 1, vacio).isNull()) << vacio;
}

// The general remark needs both options: copying remarks without the internal ones drops it, and
// the internal option alone brings nothing. A nullptr stands for no general remark expected. Each
// pass leaves its copy in the same database, so the checks go by the copy's key and not by row
// counts.
TEST_F(CopiaViaje, ReferenciasObservacionesYEstadoSegunLasOpciones)
{
    struct Caso {
        bool observaciones, internas;
        const char* general;
        const char* transportista;
    } casos[] = {
        {true, false, nullptr, "al transportista"},
        {true, true, "general", "al transportista"},
        {false, true, nullptr, "Llamar antes de cargar"},
    };
    for (const Caso& k : casos) {
        TDMViajes dm(sesion);
        TParametrosCopiaViaje p = origen();
        p.CopiarObservaciones = k.observaciones;
        p.CopiarObservacionesInternas = k.internas;
        p.CopiarReferencias = true;
        p.CopiarEstado = true;
        // An explicit date sets the year of the copy, 2025 instead of the source's 2024, and keeps
        // its 07:00 although no hours option is set.
        p.FechaViaje = QDateTime(QDate(2025, 2, 1), QTime(7, 0));
        ASSERT_TRUE(dm.DuplicaViaje(p));
        const TClaveViaje c = dm.CopiasRealizadas.value(0);
        EXPECT_EQ(c.Ano, 2025);
        // A null column reads as an empty string here, so null and empty both satisfy the case
        // without a remark.
        EXPECT_EQ(campo(c, "OBSERVACIONESGENERALES").toString(), k.general ? QString::fromUtf8(k.general) : QString());
        EXPECT_EQ(campo(c, "OBSERVACIONESTRANSPORTISTA").toString(), QString::fromUtf8(k.transportista));
        EXPECT_EQ(campo(c, "ORDERCLIENTE").toString(), QStringLiteral("REF-1"));
        EXPECT_EQ(campo(c, "ESTADO").toInt(), 2);
        EXPECT_EQ(campo(c, "FECHAESTIMADACARGA").toDateTime(), p.FechaViaje);
        // Lines take the date given by their kind: no delivery date given, no date.
        EXPECT_EQ(campoLinea(c, 1, "FECHAESTIMADA").toDateTime(), p.FechaViaje);
        EXPECT_TRUE(campoLinea(c, 2, "FECHAESTIMADA").isNull());
        EXPECT_EQ(campoLinea(c, 1, "ORDENDELCLIENTE").toString(), QStringLiteral("LREF"));
    }
}

// Day zero of the date type means that no date was given. The copy must take its year from today,
// not 1899, and must not store the lone time as a date.
TEST_F(CopiaViaje, SinFechaDeCargaLaCopiaYSusLineasQuedanSinFecha)
{
    TDMViajes dm(sesion);
    TParametrosCopiaViaje p = origen();
    p.FechaViaje = QDateTime(QDate(1899, 12, 30), QTime(8, 15));   // a time alone
    ASSERT_TRUE(dm.DuplicaViaje(p));
    const TClaveViaje c = dm.CopiasRealizadas.value(0);
    EXPECT_EQ(c.Ano, reloj::hoy().year());
    EXPECT_TRUE(campo(c, "FECHAESTIMADACARGA").isNull());
    EXPECT_TRUE(campoLinea(c, 1, "FECHAESTIMADA").isNull());
    EXPECT_TRUE(campoLinea(c, 2, "FECHAESTIMADADESCARGA").isNull());
}

TEST_F(CopiaViaje, EnOtraEmpresaBuscaConductorPorNifYVehiculosPorMatricula)
{
    // The NIF differs in case from the source's '11111111H', yet driver 40 must be found for
    // carrier 30.
    exec("INSERT INTO CONDUCTORES (EMPRESA, CODIGO, NOMBRE, NIF, CODTRANSPORTISTA) VALUES (2, 40, 'Ana', '11111111h', 30)");
    // An exact NIF match under another carrier. Choosing 41 for carrier 30 would show that the
    // search ignores the carrier.
    exec("INSERT INTO CONDUCTORES (EMPRESA, CODIGO, NOMBRE, NIF, CODTRANSPORTISTA) VALUES (2, 41, 'Ana', '11111111H', 31)");
    exec("INSERT INTO VEHICULOS (EMPRESA, CODIGO, MATRICULA, TIPO, CODTRANSPORTISTA) VALUES (2, 50, '1234ABC', 'Tractora', 30)");
    // Carrier 30 has the driver and the truck but no trailer with plate R-9999, so the trailer
    // ends as 0. Carrier 32 has none of them, and the copy still succeeds with all three at 0.
    struct Caso {
        int transportista, conductor, vehiculo, remolque;
    } casos[] = {{30, 40, 50, 0}, {32, 0, 0, 0}};
    for (const Caso& k : casos) {
        TDMViajes dm(sesion);
        TParametrosCopiaViaje p = origen();
        p.EmpresaDestino = 2;
        p.Transportista = k.transportista;
        p.UsarFechaViaje = true;
        ASSERT_TRUE(dm.DuplicaViaje(p)) << errores().join(u'|').toStdString();
        const TClaveViaje c = dm.CopiasRealizadas.value(0);
        EXPECT_EQ(c.Empresa, 2);
        EXPECT_EQ(c.Ano, 2024);
        EXPECT_EQ(campo(c, "CODTRANSPORTISTA").toInt(), k.transportista);
        EXPECT_EQ(campo(c, "CODCONDUCTOR").toInt(), k.conductor);
        EXPECT_EQ(campo(c, "VEHICULOADMISIONCODIGO").toInt(), k.vehiculo);
        EXPECT_EQ(campo(c, "REMOLQUE").toInt(), k.remolque);
        // The source's customer and route belong to the other company: not taken.
        EXPECT_TRUE(campo(c, "CODCLIENTE").isNull());
        EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM VIAJESLINEAS WHERE EMPRESA = 2 AND CODVIAJE = %1").arg(c.Codigo)).toInt(), 2);
    }
    // Numbered in the other company: its own first numbers.
    EXPECT_EQ(scalar("SELECT LIST(CODIGO) FROM (SELECT CODIGO FROM VIAJES WHERE EMPRESA = 2 ORDER BY CODIGO)").toString(), QStringLiteral("1,2"));
}

// Run with the company's quantity setting off and on, since it decides just one result: the
// carrier quantity left in the line.
TEST_F(CopiaViaje, PreciosDelTransportistaComoPreciosDelClienteYCodigoComoReferencia)
{
    for (bool copiarCantidad : {false, true}) {
        ajusta([copiarCantidad](TAjustesEmpresa& e) { e.EmpresaViajeCopiarCantidadTrans = copiarCantidad; });
        TDMViajes dm(sesion);
        TParametrosCopiaViaje p = origen();
        p.CopiarPreciosTransportistaToPreciosCliente = true;
        p.CopiarCodigoToReferencia = true;
        p.UsarFechaViaje = true;
        ASSERT_TRUE(dm.DuplicaViaje(p)) << errores().join(u'|').toStdString();
        const TClaveViaje c = dm.CopiasRealizadas.value(0);
        // The reference is built from the source's year and number, and takes the place of its own
        // REF-1.
        EXPECT_EQ(campo(c, "ORDERCLIENTE").toString(), QStringLiteral("2024/15"));
        // The carrier's 300 replaces the customer's 450, and its quantity of 2 goes to KILOMETROS.
        // That quantity does not multiply the amount: the line total checked below is 300, not
        // 600.
        EXPECT_EQ(campoLinea(c, 1, "IMPORTE").value<Currency>(), dinero("300"));
        EXPECT_EQ(campoLinea(c, 1, "KILOMETROS").value<Currency>(), dinero("2"));
        EXPECT_EQ(campoLinea(c, 1, "PRECIOTRANSPORTISTA").value<Currency>(), Currency());
        EXPECT_EQ(campoLinea(c, 1, "DESCUENTO").toDouble(), 0.0);
        // With the setting on, the source's 2 stays. With it off, the quantity goes back to 1.
        EXPECT_EQ(campoLinea(c, 1, "CANTIDADTRANSPORTISTA").value<Currency>(), copiarCantidad ? dinero("2") : dinero("1"));
        // The line's total follows its new price.
        EXPECT_EQ(campoLinea(c, 1, "TOTALIMPORTE").value<Currency>(), dinero("300"));
    }
}

// A number another user takes meanwhile: the database refuses it as a duplicate key the next
// CHOQUES inserts of a trip.
class CopiaViajeChoque : public CopiaViaje {
protected:
    void SetUp() override
    {
        CopiaViaje::SetUp();
        exec("CREATE TABLE CHOQUE (ID INTEGER NOT NULL PRIMARY KEY)");
        exec("INSERT INTO CHOQUE (ID) VALUES (1)");
        exec("CREATE SEQUENCE CHOQUES");
        // A positive counter is lowered by one, and a second row with ID 1 breaks the primary key
        // of CHOQUE, which makes the trip's insert fail as a duplicate. With the counter at 1, the
        // first insert is refused and leaves it at 0, so the next one passes. A sequence is used
        // because it is not undone by a rollback; a counter in a table would be restored with each
        // failed insert and refuse forever.
        exec("CREATE TRIGGER PRUEBA_CHOQUE FOR VIAJES BEFORE INSERT AS BEGIN "
             "IF (GEN_ID(CHOQUES, 0) > 0) THEN BEGIN "
             "  IF (GEN_ID(CHOQUES, -1) >= 0) THEN INSERT INTO CHOQUE (ID) VALUES (1); "
             "END END");
    }
    // Call it before DuplicaViaje. The number goes into the text because DDL takes no parameters.
    void choques(int n) { exec(QStringLiteral("ALTER SEQUENCE CHOQUES RESTART WITH %1").arg(n)); }
};

// A retry has to start again from the same options: both copies, the refused one included, must
// keep year 2024 and the source's code as reference. A refusal that is overcome shows no dialog to
// the user.
TEST_F(CopiaViajeChoque, ElReintentoConservaElAnoDeLaCopiaYTerminaBien)
{
    choques(1);
    TDMViajes dm(sesion);
    TParametrosCopiaViaje p = origen();
    p.Copias = 2;
    p.UsarFechaViaje = true;
    p.CopiarCodigoToReferencia = true;
    EXPECT_TRUE(dm.DuplicaViaje(p)) << errores().join(u'|').toStdString();
    ASSERT_EQ(dm.CopiasRealizadas.size(), 2);
    for (const TClaveViaje& c : dm.CopiasRealizadas) {
        EXPECT_EQ(c.Ano, 2024);
        EXPECT_EQ(campo(c, "ORDERCLIENTE").toString(), QStringLiteral("2024/15"));
    }
    EXPECT_TRUE(errores().isEmpty()) << errores().join(u'|').toStdString();
    // A step of 0 reads the sequence without moving it, and RDB$DATABASE has a single row, so the
    // query yields one value.
    EXPECT_EQ(scalar("SELECT GEN_ID(CHOQUES, 0) FROM RDB$DATABASE").toInt(), 0);   // the first number was refused
}

TEST_F(CopiaViajeChoque, DosReintentosFallidosSeAvisanDosVecesYNoCopian)
{
    choques(3);
    TDMViajes dm(sesion);
    TParametrosCopiaViaje p = origen();
    p.UsarFechaViaje = true;
    EXPECT_FALSE(dm.DuplicaViaje(p));
    // Comparing the whole list also checks that no other dialog appeared.
    EXPECT_EQ(errores(), (QStringList{kProblema, kProblema}));
    // One trip and two lines are the source's own, so the failed attempts left no partial copy
    // behind.
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM VIAJES").toInt(), 1);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM VIAJESLINEAS").toInt(), 2);
}

} // namespace
