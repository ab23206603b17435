// The vehicles and drivers listing queries on a small fixture that also holds another
// company's rows under the same codes.
#include <gtest/gtest.h>

#include "core/ContextoSesion.h"
#include "core/Empresa.h"
#include "db/RecordSet.h"
#include "masterdata/ConductoresListados.h"
#include "masterdata/VehiculosListados.h"
#include "testsupport/TestDatabase.h"

using namespace masterdata;

namespace {

// Runs the vehicle and driver listings for company 1 over rows chosen so that a filter or an order
// that fails changes the result. Company 2 repeats carrier code 10 and driver code 1, so a query
// that forgot the company would return extra rows. The tests read the results through columna, one
// field at a time and in row order, which checks the contents and the sorting together.
class ListadosMaestros : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Companies go in first, then carriers, then the rows that name their codes. The sale
        // dates are counted from today so that vehicle 3 stays sold yesterday and vehicle 4 stays
        // due in 30 days whenever the test runs. Cards and plates are inserted out of order on
        // purpose, so insertion order cannot pass for sorting.
        for (const char* sql : {
                 "INSERT INTO EMPRESAS (CODIGO, RAZONSOCIAL) VALUES (1, 'Principal')",
                 "INSERT INTO EMPRESAS (CODIGO, RAZONSOCIAL) VALUES (2, 'Segunda')",
                 "INSERT INTO TRANSPORTISTAS (EMPRESA, CODIGO, NOMBRE) VALUES (1, 10, 'Propio')",
                 "INSERT INTO TRANSPORTISTAS (EMPRESA, CODIGO, NOMBRE) VALUES (1, 12, 'Ajeno')",
                 "INSERT INTO TRANSPORTISTAS (EMPRESA, CODIGO, NOMBRE) VALUES (2, 10, 'Otra empresa')",
                 "INSERT INTO VEHICULOS (EMPRESA, CODIGO, CODTRANSPORTISTA, MATRICULA, TIPO) VALUES (1, 1, 10, 'B-2', 'TRACTORA')",
                 "INSERT INTO VEHICULOS (EMPRESA, CODIGO, CODTRANSPORTISTA, MATRICULA, TIPO) VALUES (1, 2, 10, 'A-1', 'SEMIRREMOLQUE')",
                 "INSERT INTO VEHICULOS (EMPRESA, CODIGO, CODTRANSPORTISTA, MATRICULA, TIPO, FECHAVENTA) "
                 "VALUES (1, 3, 10, 'A-3', 'TRACTORA', DATEADD(-1 DAY TO CURRENT_DATE))",
                 "INSERT INTO VEHICULOS (EMPRESA, CODIGO, CODTRANSPORTISTA, MATRICULA, TIPO, FECHAVENTA) "
                 "VALUES (1, 4, 10, 'C-4', 'TRACTORA', DATEADD(30 DAY TO CURRENT_DATE))",
                 "INSERT INTO VEHICULOS (EMPRESA, CODIGO, CODTRANSPORTISTA, MATRICULA, TIPO) VALUES (1, 5, 12, 'Z-5', 'TRACTORA')",
                 "INSERT INTO VEHICULOS (EMPRESA, CODIGO, CODTRANSPORTISTA, MATRICULA, TIPO) VALUES (2, 6, 10, 'OTRA', 'TRACTORA')",
                 "INSERT INTO VEHICULOSTARJETAS (EMPRESA, CODVEHICULO, CODTARJETA, DESCRIPCION, NUMTARJETA) VALUES (1, 5, 1, 'Gasoil', 'G-51')",
                 "INSERT INTO VEHICULOSTARJETAS (EMPRESA, CODVEHICULO, CODTARJETA, DESCRIPCION, NUMTARJETA) VALUES (1, 1, 2, 'Peaje', 'P-12')",
                 "INSERT INTO VEHICULOSTARJETAS (EMPRESA, CODVEHICULO, CODTARJETA, DESCRIPCION, NUMTARJETA) VALUES (1, 1, 1, 'Gasoil', 'G-11')",
                 "INSERT INTO VEHICULOSTARJETAS (EMPRESA, CODVEHICULO, CODTARJETA, DESCRIPCION, NUMTARJETA) VALUES (2, 6, 1, 'Ajena', 'X-61')",
                 "INSERT INTO CONDUCTORES (EMPRESA, CODIGO, NOMBRE, APELLIDO1, APELLIDO2, NIF, CODTRANSPORTISTA, FECHADEALTA, "
                 "FECHACADUCACARNET, TIPOVIA, DIRECCION, NUMERO) "
                 "VALUES (1, 1, 'Ana', 'Ruiz', 'Gil', 'B222', 10, '2020-03-01', '2027-01-01', 'C/', 'Mayor', 5)",
                 "INSERT INTO CONDUCTORES (EMPRESA, CODIGO, NOMBRE, APELLIDO1, NIF, CODTRANSPORTISTA, FECHADEALTA, FECHADEBAJA, "
                 "FECHACADUCACARNET, DIRECCION) VALUES (1, 2, 'Blas', 'Pons', 'A111', 10, '2019-01-01', '2024-05-01', '2026-01-01', 'Sol')",
                 "INSERT INTO CONDUCTORES (EMPRESA, CODIGO, NOMBRE, NIF, CODTRANSPORTISTA, FECHADEALTA, FECHACADUCACARNET) "
                 "VALUES (1, 3, 'Carla', 'C333', 12, '2021-01-01', '2025-06-01')",
                 "INSERT INTO CONDUCTORES (EMPRESA, CODIGO, NOMBRE, APELLIDO1, NIF, CODTRANSPORTISTA, FECHADEALTA, FECHADEBAJA, "
                 "FECHACADUCACARNET) VALUES (1, 4, 'Ana', 'Alba', 'D444', 12, '2018-01-01', '2025-01-01', '2028-01-01')",
                 "INSERT INTO CONDUCTORES (EMPRESA, CODIGO, NOMBRE, NIF, CODTRANSPORTISTA) VALUES (2, 1, 'Otra', 'Z999', 10)",
             })
            testsupport::exec(database.connection(), QString::fromUtf8(sql));
        // Has to follow the inserts, because the settings are read from the row of company 1.
        sesion.EstableceEmpresa(LeeAjustesEmpresa(database.connection(), 1));
    }
    // Collects one field of all the rows as text, in the order of the query. A null comes out as
    // an empty string, so the lists below cannot tell null from empty.
    static QStringList columna(db::RecordSet& r, const char* campo)
    {
        QStringList v;
        const int i = r.fieldIndex(QString::fromLatin1(campo));
        for (int f = 0; f < r.rowCount(); ++f) v << r.valueAt(f, i).toString();
        return v;
    }

    // Declared before the session, which is built from its connection.
    testsupport::TestDatabase database;
    TContextoSesion sesion{database.connection(), database.connection()};
};

} // namespace

TEST_F(ListadosMaestros, VehiclesOfTheCarrierByTypeAndPlate)
{
    struct Caso {
        int propietario;
        bool noActivos;
        QStringList matriculas;
    };
    // Carrier 99 does not exist and 0 is no carrier: both give an empty list, even with the
    // inactive vehicles asked for, and not the vehicles of all carriers.
    const QList<Caso> casos = {
        {10, false, {"A-1", "B-2"}},               // only those without a sale date, also a future one
        {10, true, {"A-1", "A-3", "B-2", "C-4"}},  // SEMIRREMOLQUE before TRACTORA, then by plate
        {12, false, {"Z-5"}},
        {99, true, {}},
        {0, true, {}},
    };
    // One module serves all the cases, so each call of Abre must replace the rows and the filter
    // of the call before.
    TDMVehiculosListados dm(sesion);
    for (const Caso& c : casos) {
        // Abre returns the number of rows, which must agree with what the record set then holds.
        EXPECT_EQ(dm.Abre(c.propietario, c.noActivos), c.matriculas.size()) << c.propietario << " " << c.noActivos;
        EXPECT_EQ(columna(dm.Listado(), "MATRICULA"), c.matriculas) << c.propietario << " " << c.noActivos;
    }
    dm.Abre(10, false);
    EXPECT_EQ(columna(dm.Listado(), "NOMTRANS"), (QStringList{"Propio", "Propio"}));
    // The cards are not limited to the carrier just opened: G-51 belongs to vehicle 5 of carrier
    // 12. They come by vehicle and then by card number, so G-11 goes before P-12 although it was
    // inserted later. X-61 of company 2 stays out.
    EXPECT_EQ(columna(dm.Tarjetas(), "NUMTARJETA"), (QStringList{"G-11", "P-12", "G-51"})) << "the company's cards only";
}

TEST_F(ListadosMaestros, DriversByFilterStateAndOrders)
{
    struct Caso {
        const char* filtrado;
        const char* codigo;
        const char* orden1;
        const char* orden2;
        const char* estado;
        QStringList codigos;
    };
    // Drivers 1 and 3 have no leaving date and count as active; 2 and 4 left in 2024 and 2025. The
    // orders can be followed in the fixture: by licence expiry the years are 2025, 2026, 2027 and
    // 2028 for drivers 3, 2, 1 and 4. That case leaves the first order empty, so the second one
    // must work alone. The code with OR in it is no number and must find nobody.
    const QList<Caso> casos = {
        {"Todos los conductores", "", "Nombre", "", "En Activo", {"1", "3"}},
        {"Todos los conductores", "", "nombre", "", "Todos", {"4", "1", "2", "3"}},      // name, then surnames
        {"Todos los conductores", "", "DNI", "", "Inactivo", {"2", "4"}},
        {"Todos los conductores", "", "", "Fecha Caducidad Carnet", "Todos", {"3", "2", "1", "4"}},
        {"Todos los conductores", "", "Fecha Baja", "DNI", "Inactivo", {"2", "4"}},
        {"Todos los conductores de un Transportista", "10", "Fecha Alta", "", "Todos", {"2", "1"}},
        {"Todos los conductores de un Transportista", "12", "Fecha Baja", "", "Inactivo", {"4"}},
        {"Todos los conductores de un Transportista", "12", "DNI", "", "En Activo", {"3"}},
        {"Un conductor", "2", "", "", "En Activo", {"2"}},  // the state does not apply to one driver
        {"Un conductor", "1", "", "", "Todos", {"1"}},       // not the other company's driver 1
        {"Un conductor", "1 OR 1=1", "", "", "Todos", {}},
    };
    TDMConductoresListados dm(sesion);
    for (const Caso& c : casos) {
        // Composes the query and also leaves it open, since the rows are read straight afterwards.
        dm.ComponConsultaListadoConductores(c.filtrado, c.codigo, c.orden1, c.orden2, c.estado);
        EXPECT_EQ(columna(dm.Listado(), "CODIGO"), c.codigos) << c.filtrado << " " << c.codigo << " " << c.orden1 << " " << c.estado;
    }
    dm.ComponConsultaListadoConductores("Todos los conductores", "", "Fecha Alta", "", "Todos");
    // Joining date puts the drivers as 4, 2, 1, 3. The separators stay when a surname is missing,
    // so Carla ends in two blanks, and a null surname must not make the whole name null, as plain
    // SQL concatenation would.
    EXPECT_EQ(columna(dm.Listado(), "NOMBRECOMPLETO"), (QStringList{"Ana Alba ", "Blas Pons ", "Ana Ruiz Gil", "Carla  "}));
    // The missing parts drop out along with their own marks: driver 2 has no street type or number
    // and gives only the street, and a driver with no address gives an empty text.
    EXPECT_EQ(columna(dm.Listado(), "DIRECCIONCOMPLETA"), (QStringList{"", "Sol ", "C/ Mayor Nº 5 ", ""}));
    EXPECT_EQ(columna(dm.Listado(), "NOMTRANS"), (QStringList{"Ajeno", "Propio", "Propio", "Ajeno"}));
}

TEST_F(ListadosMaestros, DriverOrderTextsAndDescriptions)
{
    // Blanks around the text and upper or lower case do not matter; the result is the column to
    // sort by, with its table alias.
    EXPECT_EQ(OrdenConductoresDeTexto(" fecha alta "), QStringList{"T.FECHADEALTA"});
    EXPECT_EQ(OrdenConductoresDeTexto("NOMBRE"), (QStringList{"T.NOMBRE", "T.APELLIDO1", "T.APELLIDO2"}));
    // An empty text is a valid choice that means no order, so the result holds an empty list. An
    // unknown text, as in the next check, holds no value at all, and that is how a caller tells
    // the two apart.
    EXPECT_EQ(OrdenConductoresDeTexto(""), QStringList());
    EXPECT_FALSE(OrdenConductoresDeTexto("NIF; DROP TABLE CONDUCTORES").has_value());
    // The name passed in is ignored when the listing covers all the drivers.
    EXPECT_EQ(TDMConductoresListados::TextoDescripcion(FiltroConductores::Todos, "x"), "Listado de todos los conductores");
    EXPECT_EQ(TDMConductoresListados::TextoDescripcion(FiltroConductores::Transportista, "Propio"),
              "Listado de todo los conductores del Transportista Propio");
    EXPECT_EQ(TDMConductoresListados::TextoDescripcion(FiltroConductores::Conductor, "Ana Ruiz Gil"), "Datos del conductor Ana Ruiz Gil");
}
