// An open trip's vehicle, trailer and driver look-ups after a vehicle or a driver is saved or
// deleted in the same session.
#include "masterdata/Conductores.h"
#include "masterdata/Vehiculos.h"
#include "trips/tests/PruebaViajes.h"
#include "base/Reloj.h"

namespace {

// Checks that trips already open in a session show a change to a vehicle or driver without being
// refreshed by hand. Set-up stores one tractor, one trailer and one driver for carrier 10. A test
// then opens one or two trips with their look-ups filled and saves, deletes or retires records
// through the vehicle or driver module on the same session. The look-ups of the open trips are
// read straight afterwards, so the news can reach them only through what the modules share.
class MaestrosViaje : public PruebaViajes {
protected:
    void SetUp() override
    {
        // This override replaces the base set-up, so the base one has to be called by hand, and
        // first: the lines below use its session and database.
        PruebaViajes::SetUp();
        ajusta([](TAjustesEmpresa& e) { e.EmpresaTransportistaPropietario = 10; });
        exec("INSERT INTO TIPOVEHICULO (NOMBRE, REMOLQUE) VALUES ('TRACTORA', 0)");
        exec("INSERT INTO TIPOVEHICULO (NOMBRE, REMOLQUE) VALUES ('SEMIRREMOLQUE', 1)");
        exec("INSERT INTO TRANSPORTISTAS (EMPRESA, CODIGO, NOMBRE) VALUES (1, 10, 'Propio')");
        exec("INSERT INTO TRANSPORTISTAS (EMPRESA, CODIGO, NOMBRE) VALUES (1, 12, 'Ajeno')");
        exec("INSERT INTO VEHICULOS (EMPRESA, CODIGO, CODTRANSPORTISTA, MATRICULA, TIPO) VALUES (1, 1, 10, '1000AAA', 'TRACTORA')");
        exec("INSERT INTO VEHICULOS (EMPRESA, CODIGO, CODTRANSPORTISTA, MATRICULA, TIPO) VALUES (1, 2, 10, 'R-200', 'SEMIRREMOLQUE')");
        exec("INSERT INTO CONDUCTORES (EMPRESA, CODIGO, NOMBRE, CODTRANSPORTISTA) VALUES (1, 1, 'Ana', 10)");
    }

    // A new trip of carrier 10 with one line and every vehicle and driver look-up open.
    std::unique_ptr<TDMViajes> viajeAbierto()
    {
        auto dm = std::make_unique<TDMViajes>(sesion);
        dm->NuevoViaje();
        dm->Viajes().setValue("CODTRANSPORTISTA", 10);
        linea(*dm, "100");
        dm->RefrescarVehiculos();
        dm->RefrescarRemolques();
        dm->RefrescarConductores();
        dm->RefrescarRemolqueCargaGrid(10);
        dm->RefrescarLineaLookups();
        return dm;
    }
    int vehiculo(masterdata::TDMVehiculos& v, int transportista, const char* tipo, const char* matricula)
    {
        v.Nuevo(transportista, QString::fromLatin1(tipo));
        v.Vehiculo().setValue("MATRICULA", QString::fromLatin1(matricula));
        // EXPECT and not ASSERT, because GoogleTest's fatal checks return without a value and so
        // cannot stand in a function that returns int.
        EXPECT_TRUE(v.Guardar()) << dialogs.texts().join(" | ").toStdString();
        return v.Vehiculo().value("CODIGO").toInt();
    }
};

TEST_F(MaestrosViaje, OpenTripsSeeAVehicleAsSoonAsItIsSaved)
{
    auto a = viajeAbierto();
    auto b = viajeAbierto();
    masterdata::TDMVehiculos v(sesion);
    vehiculo(v, 10, "TRACTORA", "2000NEW");
    const int remolque = vehiculo(v, 10, "SEMIRREMOLQUE", "R-300");
    // Carrier 12 is not the carrier of the open trips, so 9000AJE must stay out of the lists
    // below.
    vehiculo(v, 12, "TRACTORA", "9000AJE");
    for (TDMViajes* dm : {a.get(), b.get()}) {
        EXPECT_EQ(columna(dm->Vehiculos(), "MATRICULA"), (QStringList{"1000AAA", "2000NEW"}));
        EXPECT_EQ(columna(dm->Remolques(), "MATRICULA"), (QStringList{"R-200", "R-300"}));
        EXPECT_EQ(columna(dm->RemolqueCargaGrid(), "MATRICULA"), (QStringList{"R-200", "R-300"}));
        EXPECT_EQ(columna(dm->LinVehiculos(), "MATRICULA"), (QStringList{"1000AAA", "2000NEW"}));
        EXPECT_EQ(columna(dm->LinRemolques(), "MATRICULA"), (QStringList{"R-200", "R-300"}));
    }
    // The trip being edited keeps its entry.
    EXPECT_EQ(a->Viajes().value("CODTRANSPORTISTA").toInt(), 10);
    // The refresh touches the look-ups and not the entry: the line typed before the vehicles were
    // saved is still there.
    EXPECT_EQ(a->Lineas().rowCount(), 1);

    // Deleting and selling take vehicles out the same way.
    ASSERT_TRUE(v.Elimina(remolque));
    ASSERT_TRUE(v.Modifica(1));
    // Vehicle 1 is 1000AAA. Sold yesterday, it leaves the list although its row still exists;
    // R-300 goes because it is deleted.
    v.Vehiculo().setValue("FECHAVENTA", reloj::hoy().addDays(-1));
    ASSERT_TRUE(v.Guardar()) << dialogs.texts().join(" | ").toStdString();
    EXPECT_EQ(columna(a->Vehiculos(), "MATRICULA"), QStringList{"2000NEW"});
    EXPECT_EQ(columna(a->Remolques(), "MATRICULA"), QStringList{"R-200"});
}

TEST_F(MaestrosViaje, OpenTripsSeeADriverAsSoonAsItIsSaved)
{
    auto a = viajeAbierto();
    masterdata::TDMConductores c(sesion);
    c.Nuevo();
    c.Conductor().setValue("NOMBRE", "Berta");
    c.Conductor().setValue("APELLIDO1", "Nueva");
    c.Conductor().setValue("CODTRANSPORTISTA", 10);
    ASSERT_TRUE(c.Guardar()) << dialogs.texts().join(" | ").toStdString();
    // The full name joins NOMBRE and APELLIDO1. Ana has no surname and shows no trailing space.
    EXPECT_EQ(columna(a->Conductores(), "NOMCOMPLETO"), (QStringList{"Ana", "Berta Nueva"}));
    EXPECT_EQ(columna(a->LinConductores(), "NOMBRE"), (QStringList{"Ana", "Berta"}));
    // A driver who leaves goes out of the list.
    ASSERT_TRUE(c.Modifica(1));
    // Driver 1 is Ana; with a leaving date two days ago, Berta alone remains.
    c.Conductor().setValue("FECHADEBAJA", reloj::hoy().addDays(-2));
    ASSERT_TRUE(c.Guardar()) << dialogs.texts().join(" | ").toStdString();
    EXPECT_EQ(columna(a->Conductores(), "NOMCOMPLETO"), QStringList{"Berta Nueva"});
}

} // namespace
