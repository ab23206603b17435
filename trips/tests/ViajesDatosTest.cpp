// The trip window's lookups and the datasets of the printouts, the port messages and EDI, on a
// small fixture that also holds another company's rows with the same codes.
#include <QRegularExpression>

#include "base/Reloj.h"
#include "base/UtilidadesTextos.h"
#include "masterdata/AvisosMaestros.h"
#include "masterdata/Vehiculos.h"
#include "trips/CopiaViaje.h"
#include "trips/DModGrupajes.h"
#include "trips/tests/PruebaViajes.h"

namespace {

// Adds carriers, vehicles and drivers on top of the base fixture. The tests open trip datasets
// through TDMViajes and compare whole columns, in order, with literal lists. A vehicle or driver
// added here for company 1 can therefore change the expected lists of several tests, while rows of
// company 2 must not show up in them.
class DatosViaje : public PruebaViajes {
protected:
    void SetUp() override
    {
        // The base fixture goes first because the settings and inserts below build on what it
        // prepares.
        PruebaViajes::SetUp();
        // Makes carrier 10 the own fleet. The expected lists rest on this: a trip of 10 also shows
        // vehicles of collaborator 11, and the own-trailer setting falls back on 10's trailers.
        ajusta([](TAjustesEmpresa& e) { e.EmpresaTransportistaPropietario = 10; });
        // Vehicles name their type by text, so TIPO in the inserts below must match these names
        // exactly. REMOLQUE is what separates the tractor type from the trailer type.
        exec("INSERT INTO TIPOVEHICULO (NOMBRE, REMOLQUE) VALUES ('TRACTORA', 0)");
        exec("INSERT INTO TIPOVEHICULO (NOMBRE, REMOLQUE) VALUES ('SEMIRREMOLQUE', 1)");
        // 10 is the own fleet, 11 a collaborator, 12 someone else.
        for (int empresa : {1, 2}) {
            // Both companies get the same three carrier codes, so a query that joins or filters by
            // code without EMPRESA returns extra or doubled rows and breaks the comparisons.
            const QVariantMap p{{"E", empresa}};
            exec("INSERT INTO TRANSPORTISTAS (EMPRESA, CODIGO, NOMBRE) VALUES (:E, 10, 'Propio')", p);
            exec("INSERT INTO TRANSPORTISTAS (EMPRESA, CODIGO, NOMBRE, COLABORADOR) VALUES (:E, 11, 'Colaborador', 1)", p);
            exec("INSERT INTO TRANSPORTISTAS (EMPRESA, CODIGO, NOMBRE, COLABORADOR) VALUES (:E, 12, 'Ajeno', 0)", p);
        }
        // Vehicle 103 was sold yesterday and 104 is to be sold in 30 days, both counted from the
        // database's current date, so only 104 is still listed. Vehicles 105 and 205 belong to
        // company 2 but use carrier codes that also exist in company 1.
        const char* vehiculos[] = {
            "INSERT INTO VEHICULOS (EMPRESA, CODIGO, CODTRANSPORTISTA, MATRICULA, TIPO, MODELO, FECHAVENTA) "
            "VALUES (1, 100, 10, '1000AAA', 'TRACTORA', 'Volvo', NULL)",
            "INSERT INTO VEHICULOS (EMPRESA, CODIGO, CODTRANSPORTISTA, MATRICULA, TIPO) VALUES (1, 101, 11, '1010BBB', 'TRACTORA')",
            "INSERT INTO VEHICULOS (EMPRESA, CODIGO, CODTRANSPORTISTA, MATRICULA, TIPO) VALUES (1, 102, 12, '1020CCC', 'TRACTORA')",
            "INSERT INTO VEHICULOS (EMPRESA, CODIGO, CODTRANSPORTISTA, MATRICULA, TIPO, FECHAVENTA) "
            "VALUES (1, 103, 10, '1030VEN', 'TRACTORA', DATEADD(-1 DAY TO CURRENT_DATE))",
            "INSERT INTO VEHICULOS (EMPRESA, CODIGO, CODTRANSPORTISTA, MATRICULA, TIPO, FECHAVENTA) "
            "VALUES (1, 104, 10, '1040FUT', 'TRACTORA', DATEADD(30 DAY TO CURRENT_DATE))",
            "INSERT INTO VEHICULOS (EMPRESA, CODIGO, CODTRANSPORTISTA, MATRICULA, TIPO, MODELO) "
            "VALUES (1, 200, 10, 'R-200', 'SEMIRREMOLQUE', 'Lecitrailer')",
            "INSERT INTO VEHICULOS (EMPRESA, CODIGO, CODTRANSPORTISTA, MATRICULA, TIPO, MODELO) "
            "VALUES (1, 201, 10, 'R-201', 'SEMIRREMOLQUE', 'Krone')",
            "INSERT INTO VEHICULOS (EMPRESA, CODIGO, CODTRANSPORTISTA, MATRICULA, TIPO) VALUES (1, 202, 12, 'R-202', 'SEMIRREMOLQUE')",
            "INSERT INTO VEHICULOS (EMPRESA, CODIGO, CODTRANSPORTISTA, MATRICULA, TIPO) VALUES (2, 105, 10, 'OTRA-EMP', 'TRACTORA')",
            "INSERT INTO VEHICULOS (EMPRESA, CODIGO, CODTRANSPORTISTA, MATRICULA, TIPO) VALUES (2, 205, 12, 'R-OTRA', 'SEMIRREMOLQUE')",
        };
        for (const char* v : vehiculos) exec(v);
        // The names differ in which surnames are filled, which exercises the composed full name:
        // one surname, two, or none, as with Carla, whose full name must come out without stray
        // blanks. Dario left yesterday and driver 5 is of company 2, so neither is expected in a
        // list.
        const char* conductores[] = {
            "INSERT INTO CONDUCTORES (EMPRESA, CODIGO, NOMBRE, APELLIDO1, CODTRANSPORTISTA) VALUES (1, 1, 'Ana', 'Propia', 10)",
            "INSERT INTO CONDUCTORES (EMPRESA, CODIGO, NOMBRE, APELLIDO1, APELLIDO2, CODTRANSPORTISTA) "
            "VALUES (1, 2, 'Blas', 'Colabora', 'Dos', 11)",
            "INSERT INTO CONDUCTORES (EMPRESA, CODIGO, NOMBRE, CODTRANSPORTISTA) VALUES (1, 3, 'Carla', 12)",
            "INSERT INTO CONDUCTORES (EMPRESA, CODIGO, NOMBRE, CODTRANSPORTISTA, FECHADEBAJA) "
            "VALUES (1, 4, 'Dario', 10, DATEADD(-1 DAY TO CURRENT_DATE))",
            "INSERT INTO CONDUCTORES (EMPRESA, CODIGO, NOMBRE, CODTRANSPORTISTA) VALUES (2, 5, 'Otra empresa', 10)",
        };
        for (const char* c : conductores) exec(c);
    }

    // A new trip of a carrier (0: none) in a fresh module.
    std::unique_ptr<TDMViajes> viajeDe(int transportista)
    {
        // The caller owns the module, and each call starts from a new one so that lists opened for
        // an earlier trip cannot carry over.
        auto dm = std::make_unique<TDMViajes>(sesion);
        // NuevoViaje has to come before the carrier is set, since it supplies the trip row that
        // setValue writes to.
        dm->NuevoViaje();
        if (transportista) dm->Viajes().setValue("CODTRANSPORTISTA", transportista);
        return dm;
    }
};

TEST_F(DatosViaje, VehiculosRemolquesYConductoresDelTransportista)
{
    // The expected lists are compared with their order, so a change in a lookup's sorting fails
    // here as well as a change in its filter.
    struct Caso {
        int transportista;
        bool remolquePropietario;
        QStringList vehiculos, remolques, conductores;
    };
    // For carrier 10, 1000AAA and 1040FUT are its own, 1010BBB comes from collaborator 11, 1030VEN
    // is sold, and 1020CCC stays out because carrier 12 has COLABORADOR 0. Carrier 11 owns no
    // trailer, hence its empty list.
    const Caso casos[] = {
        // The own fleet also lists the collaborators'; sold vehicles and drivers who left do not show.
        {10, false, {"1000AAA", "1010BBB", "1040FUT"}, {"R-200", "R-201"}, {"Ana Propia", "Blas Colabora Dos"}},
        {11, false, {"1010BBB"}, {}, {"Blas Colabora Dos"}},
        {12, false, {"1020CCC"}, {"R-202"}, {"Carla"}},
        // Trailers belong to the own carrier whatever the trip's carrier.
        {12, true, {"1020CCC"}, {"R-200", "R-201"}, {"Carla"}},
        // No carrier: no vehicles, every active driver.
        {0, false, {}, {}, {"Ana Propia", "Blas Colabora Dos", "Carla"}},
    };
    for (const Caso& c : casos) {
        // Set on every pass and before the module is created, so that no case inherits the value
        // left by the previous one.
        ajusta([&](TAjustesEmpresa& e) { e.EmpresaViajeRemolquePropietario = c.remolquePropietario; });
        auto dm = viajeDe(c.transportista);
        dm->RefrescarVehiculos();
        dm->RefrescarRemolques();
        dm->RefrescarConductores();
        // Carrier 12 appears twice, so the label also carries the setting: a failure reads "12 0"
        // or "12 1".
        const QString caso = QStringLiteral("%1 %2").arg(c.transportista).arg(c.remolquePropietario);
        EXPECT_EQ(columna(dm->Vehiculos(), "MATRICULA"), c.vehiculos) << qPrintable(caso);
        EXPECT_EQ(columna(dm->Remolques(), "MATRICULA"), c.remolques) << qPrintable(caso);
        EXPECT_EQ(columna(dm->Conductores(), "NOMCOMPLETO"), c.conductores) << qPrintable(caso);
        dm->CancelaViaje();
    }
}

// The line's lookups take the trip's carrier until the line is given one of its own, and then
// follow the line's.
TEST_F(DatosViaje, LosDeLaLineaSonDeSuTransportista)
{
    auto dm = viajeDe(10);
    linea(*dm, "100");
    dm->RefrescarLineaLookups();
    // Narrower than the trip's own list for the same carrier: 1010BBB of collaborator 11 is not
    // offered on a line, nor is its driver Blas below.
    EXPECT_EQ(columna(dm->LinVehiculos(), "MATRICULA"), (QStringList{"1000AAA", "1040FUT"}));
    EXPECT_EQ(columna(dm->LinConductores(), "NOMBRE"), QStringList{"Ana"});
    // The line must be in edit state before its carrier can be changed, and the change is posted
    // before the lookups are read again.
    dm->Lineas().edit();
    dm->Lineas().setValue("TRANSPORTISTA", 12);
    dm->Lineas().post();
    // Needed again because the lists read above were those of carrier 10. From here on the line's
    // 12 wins although the trip still has 10.
    dm->RefrescarLineaLookups();
    EXPECT_EQ(columna(dm->LinVehiculos(), "MATRICULA"), QStringList{"1020CCC"});
    EXPECT_EQ(columna(dm->LinRemolques(), "MATRICULA"), QStringList{"R-202"});
    EXPECT_EQ(columna(dm->LinConductores(), "NOMBRE"), QStringList{"Carla"});
}

// The grid offers the trailers that are not yet among this trip's loads, so loading R-200 must
// leave only R-201.
TEST_F(DatosViaje, RemolquesAunNoCargadosEnElViaje)
{
    auto dm = viajeDe(10);
    // The new trip already has its year and code although it has not been saved here. The load
    // rows below must carry this same key to count as the trip's.
    const int ano = int(dm->Viajes().asInt("ANO"));
    const int codigo = int(dm->Viajes().asInt("CODIGO"));
    // This is the one row that matches the trip in company, year and code, so it alone hides a
    // trailer, vehicle 200.
    exec("INSERT INTO REMOLQUECARGA (EMPRESA, ANO, CODIGO, CODVEHICULO, MATRICULA) VALUES (1, :A, :C, 200, 'R-200')",
         {{"A", ano}, {"C", codigo}});
    // Another trip's load and another company's row do not hide it.
    exec("INSERT INTO REMOLQUECARGA (EMPRESA, ANO, CODIGO, CODVEHICULO, MATRICULA) VALUES (2, :A, :C, 201, 'R-201')",
         {{"A", ano}, {"C", codigo}});
    exec("INSERT INTO REMOLQUECARGA (EMPRESA, ANO, CODIGO, CODVEHICULO, MATRICULA) VALUES (1, :A, :C, 201, 'R-201')",
         {{"A", ano}, {"C", codigo + 1}});
    dm->RefrescarRemolqueCargaGrid(10);
    // The displayed identifier joins plate and model with a dash: R-201 and Krone give "R-201 -
    // Krone".
    EXPECT_EQ(columna(dm->RemolqueCargaGrid(), "IDVEHICULO"), QStringList{"R-201 - Krone"});
}

// Vehicles sold are left out by the program's day, whatever the database server's: the trip
// lookups compare the sale with the moment, the master list with the day.
TEST_F(DatosViaje, VehiculosVendidosSegunElRelojDelPrograma)
{
    // The three sale dates lie around 15 January 2030: five days earlier, the same day at 18:00,
    // and five days later. The middle one tells a comparison by moment from a comparison by day.
    exec("INSERT INTO VEHICULOS (EMPRESA, CODIGO, CODTRANSPORTISTA, MATRICULA, TIPO, FECHAVENTA) "
         "VALUES (1, 110, 10, 'V-0110', 'TRACTORA', '2030-01-10 00:00:00')");
    exec("INSERT INTO VEHICULOS (EMPRESA, CODIGO, CODTRANSPORTISTA, MATRICULA, TIPO, FECHAVENTA) "
         "VALUES (1, 115, 10, 'V-0115', 'TRACTORA', '2030-01-15 18:00:00')");
    exec("INSERT INTO VEHICULOS (EMPRESA, CODIGO, CODTRANSPORTISTA, MATRICULA, TIPO, FECHAVENTA) "
         "VALUES (1, 120, 10, 'V-0120', 'TRACTORA', '2030-01-20 00:00:00')");
    // Keeps only this test's own plates, which start with V-01, so the fixture's vehicles do not
    // disturb the result. The matches become one text such as "V-0115 V-0120", or an empty one
    // when none is left.
    const auto vendidos = [](db::RecordSet& r, const char* campo) {
        return columna(r, campo).filter(QRegularExpression(QStringLiteral("^V-01"))).join(QLatin1Char(' ')).toStdString();
    };
    struct Caso {
        const char* consulta;
        // Held as a function so that the query runs inside the loop, once the clock has been
        // fixed, and not while the table of cases is being built.
        std::function<std::string()> matriculas;
        std::string esperadas;
    };
    // On the 15th V-0110 is gone everywhere. V-0115 is sold at 18:00, later than the fixed moment,
    // so the three trip lookups still offer it, while the master list already drops it because its
    // sale falls on that day.
    const Caso casos[] = {
        {"viaje", [&] {
             auto dm = viajeDe(10);
             dm->RefrescarVehiculos();
             return vendidos(dm->Vehiculos(), "MATRICULA");
         }, "V-0115 V-0120"},
        {"grupaje", [&] {
             // Here the carrier comes from the module's Grupaje data, not from a trip row, and
             // must be set before the refresh that reads it.
             TDMGrupajes dm(sesion);
             dm.Grupaje.transportista = 10;
             dm.RefrescarVehiculos();
             return vendidos(dm.Vehiculos(), "MATRICULA");
         }, "V-0115 V-0120"},
        {"copia de viaje", [&] {
             // The company is opened before the carrier, whose code is only unique within a
             // company: carrier 10 exists in both.
             TListasCopiaViaje listas(sesion);
             listas.AbreEmpresa(1);
             listas.AbreTransportista(10);
             return vendidos(listas.Vehiculos(), "MATRICULA");
         }, "V-0115 V-0120"},
        {"lista de vehículos", [&] {
             masterdata::TDMVehiculos dm(sesion);
             dm.AbreLista(false);
             return vendidos(dm.Lista(), "MATRICULA");
         }, "V-0120"},
    };
    // The fixed day lasts as long as this object, so it must be declared before the cases run and
    // stay in scope while they do.
    reloj::Fijo dia(QDate(2030, 1, 15));
    for (const Caso& c : casos) EXPECT_EQ(c.matriculas(), c.esperadas) << c.consulta;

    // Re-read on a later day when a vehicle is saved: those sold meanwhile go.
    auto dm = viajeDe(10);
    // Read while it is still the 15th, so the list holds V-0115 and V-0120 before the day moves
    // on.
    dm->RefrescarVehiculos();
    reloj::Fijo despues(QDate(2030, 1, 25));
    // No refresh is called by hand: the open module has to re-read its vehicles on hearing this
    // notice from its own session. The arguments are vehicle 100 and its carrier 10.
    emit masterdata::TAvisosMaestros::De(sesion).VehiculoGuardado(100, 10);
    EXPECT_EQ(vendidos(dm->Vehiculos(), "MATRICULA"), "");
    // Proves that the list was re-read and not merely emptied. One plate is checked because the
    // full list would depend on the day the test runs: 1040FUT's sale date counts from the
    // server's date.
    EXPECT_TRUE(columna(dm->Vehiculos(), "MATRICULA").contains("1000AAA"));
}

TEST_F(DatosViaje, ContactosYDireccionesDelClienteYDelTransportista)
{
    // Client 7 exists only in company 1, but contacts and addresses with code 7 exist in both
    // companies, and client 8 has a contact too. Only rows that match both company and client may
    // appear.
    exec("INSERT INTO CLIENTES (EMPRESA, CODIGO, NOMBRE) VALUES (1, 7, 'Naranjas SA')");
    exec("INSERT INTO CONTACTOS (EMPRESA, CODIGO, NUMCONTACTO, TRATAMIENTO, NOMBRE, APELLIDO1, EMAIL) "
         "VALUES (1, 7, 1, 'Sr.', 'Juan', 'Pérez', 'juan@n.es')");
    // The blanks around the name and the missing first surname must leave no gaps: the composed
    // name is "Eva Sanz".
    exec("INSERT INTO CONTACTOS (EMPRESA, CODIGO, NUMCONTACTO, NOMBRE, APELLIDO2) VALUES (1, 7, 2, ' Eva ', 'Sanz')");
    exec("INSERT INTO CONTACTOS (EMPRESA, CODIGO, NUMCONTACTO, NOMBRE) VALUES (2, 7, 1, 'De la otra empresa')");
    exec("INSERT INTO CONTACTOS (EMPRESA, CODIGO, NUMCONTACTO, NOMBRE) VALUES (1, 8, 1, 'De otro cliente')");
    // Inserted against alphabetical order, so the expected list, with "Almacén A" first, shows
    // that addresses are sorted by description and not by code.
    exec("INSERT INTO CLIENTESDIRECCIONES (EMPRESA, CLIENTE, CODIGO, DESCRIPCION) VALUES (1, 7, 1, 'Nave B')");
    exec("INSERT INTO CLIENTESDIRECCIONES (EMPRESA, CLIENTE, CODIGO, DESCRIPCION) VALUES (1, 7, 2, 'Almacén A')");
    exec("INSERT INTO CLIENTESDIRECCIONES (EMPRESA, CLIENTE, CODIGO, DESCRIPCION) VALUES (2, 7, 3, 'Ajena')");
    exec("INSERT INTO TRANSPORTISTASCONTACTOS (EMPRESA, TRANSPORTISTA, CODIGO, TRATAMIENTO, NOMBRE) VALUES (1, 12, 1, 'Sra.', 'Luz')");
    exec("INSERT INTO TRANSPORTISTASCONTACTOS (EMPRESA, TRANSPORTISTA, CODIGO, NOMBRE) VALUES (2, 12, 1, 'Ajena')");

    auto dm = viajeDe(12);
    // Both refreshes below take no argument and find the client in the trip row, so it has to be
    // set first.
    dm->Viajes().setValue("CODCLIENTE", 7);
    dm->RefrescaContactosCliente();
    dm->RefrescaClienteDelegacion();
    // Eva comes before Juan although her contact number is higher, so the order does not follow
    // NUMCONTACTO.
    EXPECT_EQ(columna(dm->CliContactos(), "NOMBRECOMPLETO"), (QStringList{"Eva Sanz", "Sr. Juan Pérez"}));
    // Same row order as the names. A contact with no address still has its row, and its null EMAIL
    // reads as an empty text.
    EXPECT_EQ(columna(dm->CliContactos(), "EMAIL"), (QStringList{"", "juan@n.es"}));
    EXPECT_EQ(columna(dm->ClienteDelegacion(), "DESCRIPCION"), (QStringList{"Almacén A", "Nave B"}));
    // Setting the carrier reopened its contacts.
    EXPECT_EQ(columna(dm->TransContactos(), "NOMBRECOMPLETO"), QStringList{"Sra. Luz"});
}

TEST_F(DatosViaje, EmpresasDeCargaConSusDelegacionesYDirecciones)
{
    exec("INSERT INTO CLIENTES (EMPRESA, CODIGO, NOMBRE) VALUES (1, 7, 'Naranjas SA')");
    exec("INSERT INTO EMPCARGADESCARGA (EMPRESA, CODIGO, NOMBRE) VALUES (1, 1, 'Puerto Sur')");
    exec("INSERT INTO EMPCARGADESCARGA (EMPRESA, CODIGO, NOMBRE) VALUES (1, 2, 'Almacén Norte')");
    exec("INSERT INTO EMPCARGADESCARGA (EMPRESA, CODIGO, NOMBRE) VALUES (2, 3, 'Ajena')");
    // Client 7 is linked to loading company 1 only. The next row links the same client number to
    // company 2's data, and must not bring in "Almacén Norte".
    exec("INSERT INTO CLIENTEEMPRESADECARGA (EMPRESA, IDCLIENTE, IDEMPRESADECARGA) VALUES (1, 7, 1)");
    exec("INSERT INTO CLIENTEEMPRESADECARGA (EMPRESA, IDCLIENTE, IDEMPRESADECARGA) VALUES (2, 7, 2)");
    // The first two addresses share the delegation Valencia, though the first lies in Paterna. The
    // third has no delegation, so its town, Sagunto, takes that place. The last repeats loading
    // company 1 under the other EMPRESA.
    const char* direcciones[] = {
        "INSERT INTO EMPCARGADESCARGADIRECCIONES (EMPRESA, CODEMPRESA, CODDIRECCION, DELEGACION, TIPOVIA, DIRECCION, NUMERO, "
        "POLIGONO, LOCALIDAD) VALUES (1, 1, 1, 'Valencia', 'C/', 'Mayor', 5, 'Fuente del Jarro', 'Paterna')",
        "INSERT INTO EMPCARGADESCARGADIRECCIONES (EMPRESA, CODEMPRESA, CODDIRECCION, DELEGACION, DIRECCION, LOCALIDAD) "
        "VALUES (1, 1, 2, 'Valencia', 'Avda. del Puerto', 'Valencia')",
        "INSERT INTO EMPCARGADESCARGADIRECCIONES (EMPRESA, CODEMPRESA, CODDIRECCION, DIRECCION, LOCALIDAD) "
        "VALUES (1, 1, 3, 'Muelle Norte', 'Sagunto')",
        "INSERT INTO EMPCARGADESCARGADIRECCIONES (EMPRESA, CODEMPRESA, CODDIRECCION, DELEGACION, DIRECCION) "
        "VALUES (2, 1, 4, 'Valencia', 'De la otra empresa')",
    };
    for (const char* d : direcciones) exec(d);

    auto dm = viajeDe(0);
    // The restricted list below is that of the trip's client, so the trip needs one before the
    // parameter is applied.
    dm->Viajes().setValue("CODCLIENTE", 7);
    struct Caso {
        bool soloCliente;
        QStringList nombres;
    };
    for (const Caso& c : {Caso{false, {"Almacén Norte", "Puerto Sur"}}, Caso{true, {"Puerto Sur"}}}) {
        // One call sets the filter of both the loading and the unloading list, which is why the
        // two are checked against the same names.
        dm->ActualizaParamEmpresaCarga(c.soloCliente);
        EXPECT_EQ(columna(dm->EmpCargaDescarga(), "NOMBRE"), c.nombres) << c.soloCliente;
        EXPECT_EQ(columna(dm->EmpDescarga(), "NOMBRE"), c.nombres) << c.soloCliente;
    }
    // The flag picks the side: false fills the loading datasets, true the unloading ones. The
    // second argument is the loading company's code.
    dm->AbreLocalidadesEmpresaCarga(false, 1);
    // Three addresses give two entries: Valencia appears once for its two rows, and Sagunto comes
    // from the town of the row without a delegation.
    EXPECT_EQ(columna(dm->EmpCargaDescargaLocalidades(), "DELEGACION"), (QStringList{"Sagunto", "Valencia"}));
    dm->AbreDireccionesEmpresaCarga(true, 1, QStringLiteral("Valencia"));
    EXPECT_EQ(columna(dm->EmpDescargaDirecciones(), "DIRECCION"), (QStringList{"Avda. del Puerto", "Mayor"}));
    // The industrial estate is appended only when the address has one. The expected text calls
    // ComponeDireccion for the street part, so it follows that function's format instead of fixing
    // it here.
    EXPECT_EQ(columna(dm->EmpDescargaDirecciones(), "DIRECOMPPOL"),
              (QStringList{"Avda. del Puerto", ComponeDireccion("C/", "Mayor", "5", "", "") + " - Pol. Fuente del Jarro"}));
    // Filtering by the substituted town must find the row whose DELEGACION is null, or an entry
    // offered in the list above would open no addresses.
    dm->AbreDireccionesEmpresaCarga(false, 1, QStringLiteral("Sagunto"));
    EXPECT_EQ(columna(dm->EmpCargaDescargaDirecciones(), "DIRECCION"), QStringList{"Muelle Norte"});
}

TEST_F(DatosViaje, OrdenDeTransportePorTransportista)
{
    // CONTACTOPRINCIPAL 1 refers to the contact with NUMCONTACTO 1, from which the printed contact
    // name "Juan Pérez" is taken.
    exec("INSERT INTO CLIENTES (EMPRESA, CODIGO, NOMBRE, CONTACTOPRINCIPAL) VALUES (1, 7, 'Naranjas SA', 1)");
    exec("INSERT INTO CONTACTOS (EMPRESA, CODIGO, NUMCONTACTO, NOMBRE, APELLIDO1) VALUES (1, 7, 1, 'Juan', 'Pérez')");
    exec("INSERT INTO CLIENTES (EMPRESA, CODIGO, NOMBRE) VALUES (2, 7, 'Cliente de la otra')");
    exec("INSERT INTO VIAJES (EMPRESA, ANO, CODIGO, CODCLIENTE, CODTRANSPORTISTA, CODCONDUCTOR, VEHICULOADMISIONCODIGO) "
         "VALUES (1, 2026, 1, 7, 10, 1, 100)");
    exec("INSERT INTO VIAJES (EMPRESA, ANO, CODIGO, CODTRANSPORTISTA) VALUES (2, 2026, 1, 12)");
    const char* lineas[] = {
        // Line 1: the trip's carrier; line 2: carrier 12 with its own driver and plate; line 3: hidden in printouts.
        "INSERT INTO VIAJESLINEAS (EMPRESA, ANO, CODVIAJE, NUMEROLINEA, ORDEN, TOTALTRANSPORTISTA, MOSTRARENLISTADOS) "
        "VALUES (1, 2026, 1, 1, 1, 100, 1)",
        "INSERT INTO VIAJESLINEAS (EMPRESA, ANO, CODVIAJE, NUMEROLINEA, ORDEN, TOTALTRANSPORTISTA, TRANSPORTISTA, CONDUCTOR, "
        "VEHICULO, VEHICULOMATRICULA, MOSTRARENLISTADOS) VALUES (1, 2026, 1, 2, 2, 50, 12, 3, 102, 'TECLEADA', 1)",
        "INSERT INTO VIAJESLINEAS (EMPRESA, ANO, CODVIAJE, NUMEROLINEA, ORDEN, TOTALTRANSPORTISTA, MOSTRARENLISTADOS) "
        "VALUES (1, 2026, 1, 3, 3, 30, 0)",
        "INSERT INTO VIAJESLINEAS (EMPRESA, ANO, CODVIAJE, NUMEROLINEA, ORDEN, TOTALTRANSPORTISTA) VALUES (2, 2026, 1, 1, 1, 999)",
    };
    for (const char* l : lineas) exec(l);

    TDMViajes dm(sesion);
    struct Caso {
        int transportista;
        const char* nombre;
        const char* total;
        int primeraLinea;
        QString conductor;
        QString matricula;
        QStringList lineas;
    };
    const Caso casos[] = {
        {0, "Propio", "130", 1, "Ana Propia", "", {"1"}},
        {10, "Propio", "130", 1, "Ana Propia", "", {"1"}},
        {12, "Ajeno", "50", 2, "Carla", "TECLEADA", {"2"}},
    };
    for (const Caso& c : casos) {
        dm.AbreImpresion(2026, 1, c.transportista);
        db::RecordSet& v = dm.ViajeImprimir();
        // The checks below read fields of this row, so the test stops here if the header is
        // missing or doubled.
        ASSERT_EQ(v.rowCount(), 1) << c.transportista;
        EXPECT_EQ(v.asString("TRANSPORTISTANOMBRE"), QString::fromUtf8(c.nombre)) << c.transportista;
        EXPECT_EQ(v.asCurrency("TOTALTRANSPORTISTAIMPRIMIR"), dinero(c.total)) << c.transportista;
        EXPECT_EQ(v.asInt("PRIMERALINEA"), c.primeraLinea) << c.transportista;
        EXPECT_EQ(v.asString("CONDUCTORNOMBRE"), c.conductor) << c.transportista;
        EXPECT_EQ(v.asString("LINEAVEHICULOMATRICULA").trimmed(), c.matricula) << c.transportista;
        EXPECT_EQ(v.asString("CLIENTENOMBRE"), QStringLiteral("Naranjas SA"));
        EXPECT_EQ(v.asString("CLIENTECONTACTONOMBRE"), QStringLiteral("Juan Pérez"));
        // This plate comes from the trip's vehicle 100 and stays the same for carrier 12, whose
        // own plate is in the line's field above.
        EXPECT_EQ(v.asString("VEHICULOFICHAMATRICULA"), QStringLiteral("1000AAA"));
        EXPECT_EQ(columna(dm.ViajeImprimirLineas(), "NUMEROLINEA"), c.lineas) << c.transportista;
    }
    // Lines without a carrier count for the trip's 10, and although two lines do so it is listed
    // once.
    dm.AbreTransportistasImpresion(2026, 1);
    EXPECT_EQ(columna(dm.ViajeImprimirTrans(), "CODIGO"), (QStringList{"12", "10"}));  // by name: Ajeno, Propio
}

TEST_F(DatosViaje, CadaDescargaConSuCargaAnterior)
{
    exec("INSERT INTO VIAJES (EMPRESA, ANO, CODIGO) VALUES (1, 2026, 4)");
    // The order is a double because it takes fractions: 0.5 places an unloading before the first
    // loading.
    struct Linea {
        int numero;
        double orden;
        const char* tipo;
        const char* nombre;
        int mostrar;
    };
    // By ORDEN, "Sin carga" (0.5) has nothing before it, "Descarga A" (2) follows "Carga A" (1),
    // and "Descarga B" (5) follows "Carga C" (4). Pairing by line number would give "Descarga B"
    // the wrong loading, as would overlooking the lower-case "carga".
    const Linea lineas[] = {
        {1, 1, "CARGA", "Carga A", 1},    {2, 2, "DESCARGA", "Descarga A", 1}, {3, 5, "DESCARGA", "Descarga B", 1},
        {4, 3, "CARGA", "Carga oculta", 0}, {5, 4, "carga", "Carga C", 1},   {6, 0.5, "DESCARGA", "Sin carga", 1},
        {7, 6, "DESCARGA", "Oculta", 0},
    };
    for (const Linea& l : lineas)
        exec("INSERT INTO VIAJESLINEAS (EMPRESA, ANO, CODVIAJE, NUMEROLINEA, ORDEN, TIPOCARGA, NOMBREEMPCARGADESCARGA, "
             "MOSTRARENLISTADOS) VALUES (1, 2026, 4, :N, :O, :T, :E, :M)",
             {{"N", l.numero}, {"O", l.orden}, {"T", QString::fromUtf8(l.tipo)}, {"E", QString::fromUtf8(l.nombre)}, {"M", l.mostrar}});
    TDMViajes dm(sesion);
    dm.AbreImpresion(2026, 4, 0);
    // The rows follow ORDEN, and the unloading hidden in printouts is absent.
    EXPECT_EQ(columna(dm.ViajeLineasCargaDescarga(), "DESCARGANOMBRE"), (QStringList{"Sin carga", "Descarga A", "Descarga B"}));
    // An unloading with no earlier loading keeps its row, with an empty loading name.
    EXPECT_EQ(columna(dm.ViajeLineasCargaDescarga(), "CARGANOMBRE"), (QStringList{"", "Carga A", "Carga C"}));
}

TEST_F(DatosViaje, MensajesDePuertoYEDIDelViaje)
{
    exec("INSERT INTO VIAJES (EMPRESA, ANO, CODIGO, CODTRANSPORTISTA, CODCONDUCTOR, REMOLQUE) VALUES (1, 2026, 9, 10, 1, 200)");
    // The four message tables share the trip key columns, so they get the same rows. ID 2 goes in
    // before 1 to show the sorting, and 3 belongs to the same trip number in company 2.
    for (const char* tabla : {"VALENCIAPORTRECIBIDO", "VALENCIAPORTENVIADO", "PORTICRECIBIDO", "PORTICENVIADO"}) {
        const QString t = QString::fromLatin1(tabla);
        exec(QStringLiteral("INSERT INTO %1 (ID, VIAJEEMPRESA, VIAJEANO, VIAJECODIGO) VALUES (2, 1, 2026, 9)").arg(t));
        exec(QStringLiteral("INSERT INTO %1 (ID, VIAJEEMPRESA, VIAJEANO, VIAJECODIGO) VALUES (1, 1, 2026, 9)").arg(t));
        exec(QStringLiteral("INSERT INTO %1 (ID, VIAJEEMPRESA, VIAJEANO, VIAJECODIGO) VALUES (3, 2, 2026, 9)").arg(t));
    }
    // Both companies have a download with year 2026 and code 1, each linked to its own trip 9. The
    // company must therefore be matched on the link and on the download, or "ajeno.edi" would
    // appear too.
    exec("INSERT INTO EDIDESCARGAS (EMPRESA, ANO, CODIGO, NOMBREDELFICHEROORIGINAL) VALUES (1, 2026, 1, 'pedido.edi')");
    exec("INSERT INTO EDIDESCARGAS (EMPRESA, ANO, CODIGO, NOMBREDELFICHEROORIGINAL) VALUES (2, 2026, 1, 'ajeno.edi')");
    exec("INSERT INTO VIAJESEDIDESCARGAS (EMPRESA, ANOVIAJE, CODVIAJE, ANOEDI, CODEDI) VALUES (1, 2026, 9, 2026, 1)");
    exec("INSERT INTO VIAJESEDIDESCARGAS (EMPRESA, ANOVIAJE, CODVIAJE, ANOEDI, CODEDI) VALUES (2, 2026, 9, 2026, 1)");
    // Sent files carry the trip's key in their own row, unlike the downloads, which reach the trip
    // through a link table.
    exec("INSERT INTO EDIENVIOS (EMPRESA, ANO, CODIGO, VIAJEANO, VIAJECODIGO, NOMBREFICHERO) VALUES (1, 2026, 1, 2026, 9, 'estado.edi')");
    exec("INSERT INTO EDIENVIOS (EMPRESA, ANO, CODIGO, VIAJEANO, VIAJECODIGO, NOMBREFICHERO) VALUES (2, 2026, 1, 2026, 9, 'ajeno.edi')");
    exec("INSERT INTO ACCEPTANCETOW (EMPRESA, ANO, CODIGO, ACCEPTANCETOWIDENTIFIER) VALUES (1, 2026, 9, 'B2')");
    exec("INSERT INTO ACCEPTANCETOW (EMPRESA, ANO, CODIGO, ACCEPTANCETOWIDENTIFIER) VALUES (1, 2026, 9, 'A1')");
    exec("INSERT INTO ACCEPTANCETOW (EMPRESA, ANO, CODIGO, ACCEPTANCETOWIDENTIFIER) VALUES (2, 2026, 9, 'Z9')");

    TDMViajes dm(sesion);
    // A single call fills the four message lists, the acceptance rows and the trip header used for
    // the port printouts.
    dm.AbrePuerto(2026, 9);
    for (db::RecordSet* r : {&dm.VpRecibido(), &dm.VpEnviado(), &dm.PtRecibido(), &dm.PtEnviado()})
        EXPECT_EQ(columna(*r, "ID"), (QStringList{"1", "2"}));
    EXPECT_EQ(columna(dm.AcceptanceTowGrid(), "ACCEPTANCETOWIDENTIFIER"), (QStringList{"A1", "B2"}));
    ASSERT_EQ(dm.VpImpViaje().rowCount(), 1);
    EXPECT_EQ(dm.VpImpViaje().asString("CONDUCTORNOMBRE"), QStringLiteral("Ana Propia"));
    EXPECT_EQ(dm.VpImpViaje().asString("REMOLQUEFICHAMATRICULA"), QStringLiteral("R-200"));
    // The EDI datasets are opened by a separate call with the same trip key; AbrePuerto is not
    // relied on for them.
    dm.AbreEDI(2026, 9);
    EXPECT_EQ(columna(dm.EDI(), "NOMBREDELFICHEROORIGINAL"), QStringList{"pedido.edi"});
    EXPECT_EQ(columna(dm.Envios(), "NOMBREFICHERO"), QStringList{"estado.edi"});
}

TEST_F(DatosViaje, MensajesDeValenciaPorDocumentoYCabecera)
{
    // Rows 3 and 4 have no trip, so they can be reached only by document number. Row 5 is the
    // latest DUT of trip 9, but of company 2.
    const char* recibidos[] = {
        "INSERT INTO VALENCIAPORTRECIBIDO (ID, RECEPCION, TIPO, PCSDOCUMENTNUMBER, CONTAINER1ITEMNUMBER, VIAJEEMPRESA, VIAJEANO, "
        "VIAJECODIGO) VALUES (1, '2026-03-01 10:00', 'DUT', 'PCS1', 1, 1, 2026, 9)",
        "INSERT INTO VALENCIAPORTRECIBIDO (ID, RECEPCION, TIPO, PCSDOCUMENTNUMBER, CONTAINER1ITEMNUMBER, VIAJEEMPRESA, VIAJEANO, "
        "VIAJECODIGO) VALUES (2, '2026-03-02 10:00', 'DUT', 'PCS2', 1, 1, 2026, 9)",
        "INSERT INTO VALENCIAPORTRECIBIDO (ID, RECEPCION, TIPO, PCSDOCUMENTNUMBER, CONTAINER1ITEMNUMBER) "
        "VALUES (3, '2026-03-03 10:00', 'OE', 'PCS1', 2)",
        "INSERT INTO VALENCIAPORTRECIBIDO (ID, RECEPCION, TIPO, PCSDOCUMENTNUMBER, CONTAINER1ITEMNUMBER) "
        "VALUES (4, '2026-03-04 10:00', 'APERAK', 'PCS1', 1)",
        "INSERT INTO VALENCIAPORTRECIBIDO (ID, RECEPCION, TIPO, PCSDOCUMENTNUMBER, CONTAINER1ITEMNUMBER, VIAJEEMPRESA, VIAJEANO, "
        "VIAJECODIGO) VALUES (5, '2026-03-05 10:00', 'DUT', 'PCS9', 1, 2, 2026, 9)",
    };
    for (const char* r : recibidos) exec(r);
    exec("INSERT INTO VALENCIAPORTENVIADO (ID, ENVIO, HEADERNUMBER) VALUES (1, '2026-03-06 12:30', 'H-77')");
    TDMViajes dm(sesion);
    struct Caso {
        int item;
        QStringList tipos;
        QStringList id;
    };
    // For PCS1, item 1 leaves row 1, since row 4 is an APERAK. Item 0 means any item, and of rows
    // 1 and 3 the later one, 3, is returned. Item 2 exists only as an OE, so asking for DUT finds
    // nothing. An empty list of types finds nothing, not everything.
    const Caso casos[] = {
        {1, {"DUT", "OE"}, {"1"}},
        {0, {"DUT", "OE"}, {"3"}},
        {2, {"DUT"}, {}},
        {0, {}, {}},
    };
    for (const Caso& c : casos) {
        dm.AbreVpImpXML(QStringLiteral("PCS1"), c.item, c.tipos);
        EXPECT_EQ(columna(dm.VpImpXML(), "ID"), c.id) << c.item << qPrintable(c.tipos.join(','));
    }
    EXPECT_EQ(dm.VpFechaEnvio(QStringLiteral("H-77")), QDateTime(QDate(2026, 3, 6), QTime(12, 30)));
    // An unknown header number gives an invalid date, so callers must test isValid before using
    // the result.
    EXPECT_FALSE(dm.VpFechaEnvio(QStringLiteral("H-78")).isValid());
    // Of the trip of this company: the newest of the kind.
    EXPECT_EQ(dm.VpUltPCSDocNum(2026, 9, QStringLiteral("DUT")), QStringLiteral("PCS2"));
    // There is an OE message, row 3, but it is not assigned to the trip, so the result is an empty
    // text.
    EXPECT_EQ(dm.VpUltPCSDocNum(2026, 9, QStringLiteral("OE")), QString());
}

TEST_F(DatosViaje, ModeloDeInformeActivo)
{
    // Marked as the default yet deactivated: being the default does not bring a model back into
    // the list.
    exec("INSERT INTO INFORMESIMPRESION (EMPRESA, CODIGO, NOMBRE, TIPO, DESACTIVADO, PORDEFECTO) VALUES (1, 1, 'Viejo', 5, 1, 1)");
    exec("INSERT INTO INFORMESIMPRESION (EMPRESA, CODIGO, NOMBRE, TIPO, DESACTIVADO, PORDEFECTO) VALUES (1, 2, 'Normal', 5, 0, 0)");
    exec("INSERT INTO INFORMESIMPRESION (EMPRESA, CODIGO, NOMBRE, TIPO, DESACTIVADO, PORDEFECTO) VALUES (1, 3, 'Habitual', 5, 0, 1)");
    // The last two rows are each left out for one reason, the first by its company and the second
    // by its type 6.
    exec("INSERT INTO INFORMESIMPRESION (EMPRESA, CODIGO, NOMBRE, TIPO) VALUES (2, 4, 'Ajeno', 5)");
    exec("INSERT INTO INFORMESIMPRESION (EMPRESA, CODIGO, NOMBRE, TIPO) VALUES (1, 5, 'Otro tipo', 6)");
    TDMViajes dm(sesion);
    dm.AbreInforme(5);
    // "Habitual" comes first although its code is higher than that of "Normal", so the list is not
    // in code order.
    EXPECT_EQ(columna(dm.Informes(), "NOMBRE"), (QStringList{"Habitual", "Normal"}));
}

} // namespace
