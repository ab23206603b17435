// What a change of the trip's carrier or driver does to the lines' prices, the driver, the
// vehicles, the contacts and the carrier-side increments.
#include "trips/tests/PruebaViajes.h"

namespace {

// Expected when the driver's vehicles differ from those already on the trip.
const QString kPreguntaVehiculos =
    QStringLiteral("¿Desea establecer el vehículo y remolque asignados al conductor para este transporte?");
// Expected when one carrier replaces another and the company has EmpresaRecalcularIncrementos on.
// The first carrier of a trip does not raise it.
const QString kPreguntaIncrementos =
    QStringLiteral("El transportista ha sido modificado. ¿Desea recalcular los porcentajes de incrementos?");

// Fixture with three carriers (80 %, 60 % and no percentage) and two drivers (10 % and 20 %). The
// tests set fields on the trip's record set and look at what the data module changes in reaction,
// with no window involved.
class CambiosViaje : public PruebaViajes {
protected:
    void SetUp() override
    {
        PruebaViajes::SetUp();
        exec("INSERT INTO TRANSPORTISTAS (EMPRESA, CODIGO, NOMBRE, PORCENTAJEPRECIOVENTA) VALUES (1, 10, 'Ochenta', 80)");
        exec("INSERT INTO TRANSPORTISTAS (EMPRESA, CODIGO, NOMBRE, PORCENTAJEPRECIOVENTA) VALUES (1, 11, 'Sesenta', 60)");
        exec("INSERT INTO TRANSPORTISTAS (EMPRESA, CODIGO, NOMBRE) VALUES (1, 12, 'Sin porcentaje')");
        exec("INSERT INTO TRANSPORTISTASCONTACTOS (EMPRESA, TRANSPORTISTA, CODIGO, NOMBRE, EMAIL) VALUES (1, 11, 1, 'Rosa', 'r@s.es')");
        // A contact of another carrier, there to show that the list is filtered by the carrier of
        // the trip.
        exec("INSERT INTO TRANSPORTISTASCONTACTOS (EMPRESA, TRANSPORTISTA, CODIGO, NOMBRE) VALUES (1, 10, 1, 'Otro')");
        // Drivers: 5 of carrier 11 with truck 100 and trailer 200; 6 of carrier 10 without vehicles.
        exec("INSERT INTO CONDUCTORES (EMPRESA, CODIGO, NOMBRE, CODTRANSPORTISTA, VEHICULO, REMOLQUE, PORCENTAJEPRECIOVENTA) "
             "VALUES (1, 5, 'Pepe', 11, 100, 200, 10)");
        exec("INSERT INTO CONDUCTORES (EMPRESA, CODIGO, NOMBRE, CODTRANSPORTISTA, PORCENTAJEPRECIOVENTA) VALUES (1, 6, 'Luis', 10, 20)");
        // With both settings at 2 the prices are a percentage of the sale price of the line: on
        // 500, carrier 10 gets 400 and driver 5 gets 50.
        ajusta([](TAjustesEmpresa& e) {
            e.EmpresaPrecioTransportistaComo = 2;
            e.EmpresaPrecioConductorComo = 2;
        });
    }
};

// Each case starts with carrier 10 and a line of 500, so a price of 400, and then changes the
// carrier. The price on the line, its total and the commission of the trip must agree, on screen
// and once saved.
TEST_F(CambiosViaje, PreciosDeLasLineasAlCambiarElTransportista)
{
    struct Caso {
        bool recalcular;
        bool manual;
        int nuevo;
        const char* precio;
        const char* comision;
    };
    const Caso casos[] = {
        {true, false, 11, "300", "300"},   // 60 % of 500
        {false, false, 11, "400", "400"},  // the company keeps prices on a carrier change
        {true, true, 11, "450", "450"},    // a typed price stays
        {true, false, 12, "400", "400"},   // no percentage and no tariff: the price stays
    };
    for (const Caso& c : casos) {
        // The setting is changed before the data module is created, so each round works with its
        // own value from the start.
        ajusta([&](TAjustesEmpresa& e) { e.EmpresaRecalcularPreciosTransportista = c.recalcular; });
        TDMViajes dm(sesion);
        dm.NuevoViaje();
        // The carrier goes in before the line, so that the new line takes its price from it: 80 %
        // of 500 = 400.
        dm.Viajes().setValue("CODTRANSPORTISTA", 10);
        linea(dm, "500");
        ASSERT_EQ(dm.Lineas().asCurrency("PRECIOTRANSPORTISTA"), dinero("400"));
        if (c.manual) {
            dm.Lineas().edit();
            // The mark for a typed price goes in before the price itself, and the change of
            // carrier must then respect the 450.
            dm.Lineas().setValue("PRECIOTRANSPORTISTAMANUAL", 1);
            dm.Lineas().setValue("PRECIOTRANSPORTISTA", importe("450"));
            dm.Lineas().post();
        }
        dm.Viajes().setValue("CODTRANSPORTISTA", c.nuevo);
        const QString caso = QStringLiteral("%1 %2 %3").arg(c.recalcular).arg(c.manual).arg(c.nuevo);
        EXPECT_EQ(dm.Lineas().asCurrency("PRECIOTRANSPORTISTA"), dinero(c.precio)) << qPrintable(caso);
        EXPECT_EQ(dm.Lineas().asCurrency("TOTALTRANSPORTISTA"), dinero(c.precio)) << qPrintable(caso);
        EXPECT_EQ(dm.Viajes().asCurrency("COMISIONTRANSPORTISTA"), dinero(c.comision)) << qPrintable(caso);
        // The module must remember the new carrier as the one to compare with at the next change,
        // even when no price was altered.
        EXPECT_EQ(dm.TransportistaAnterior(), c.nuevo);
        // Saved as shown.
        dm.Guarda();
        EXPECT_EQ(scalar("SELECT TOTALTRANSPORTISTA FROM VIAJESLINEAS").value<Currency>(), dinero(c.precio)) << qPrintable(caso);
        EXPECT_EQ(scalar("SELECT COMISIONTRANSPORTISTA FROM VIAJES").value<Currency>(), dinero(c.comision)) << qPrintable(caso);
        // The SELECTs above have no WHERE and rely on a single row in each table, so every round
        // clears its own. Lines go before the trip they belong to.
        exec("DELETE FROM VIAJESLINEAS");
        exec("DELETE FROM VIAJES");
    }
}

// A driver and a truck belong to their carrier, so both are emptied when it changes. The trailer
// stays only if the company has EmpresaViajeRemolquePropietario on.
TEST_F(CambiosViaje, ElTransportistaNuevoQuitaConductorYVehiculos)
{
    struct Caso {
        bool remolquePropietario;
        QVariant remolque;
    };
    // The second field is the trailer expected after the change: null when it is removed, 200 when
    // it is kept.
    for (const Caso& c : {Caso{false, QVariant()}, Caso{true, QVariant(200)}}) {
        ajusta([&](TAjustesEmpresa& e) { e.EmpresaViajeRemolquePropietario = c.remolquePropietario; });
        TDMViajes dm(sesion);
        dm.NuevoViaje();
        db::RecordSet& v = dm.Viajes();
        v.setValue("CODTRANSPORTISTA", 10);
        // Driver 6 works for carrier 10, so the trip is consistent before the carrier changes.
        v.setValue("CODCONDUCTOR", 6);
        v.setValue("VEHICULOADMISIONCODIGO", 100);
        v.setValue("REMOLQUE", 200);
        v.setValue("CODTRANSPORTISTA", 11);
        EXPECT_TRUE(v.isNull("CODCONDUCTOR"));
        EXPECT_TRUE(v.isNull("VEHICULOADMISIONCODIGO"));
        EXPECT_EQ(v.value("REMOLQUE").isNull(), c.remolque.isNull()) << c.remolquePropietario;
        if (!c.remolque.isNull()) {
            EXPECT_EQ(v.asInt("REMOLQUE"), 200);
        }
        // The carrier's contacts follow it.
        EXPECT_EQ(columna(dm.TransContactos(), "NOMBRECOMPLETO"), QStringList{"Rosa"});
        EXPECT_EQ(columna(dm.TransContactos(), "EMAIL"), QStringList{"r@s.es"});
        dm.CancelaViaje();
    }
}

// Driver 5 brings carrier 11, truck 100 and trailer 200. They fill an empty trip without asking,
// and nothing is asked either when they match what is there. Only a difference, such as trailer
// 201, raises the question, and No keeps the 201.
TEST_F(CambiosViaje, ElConductorTraeSuTransportistaYSusVehiculos)
{
    struct Caso {
        const char* nombre;
        QVariant transportista, vehiculo, remolque;  // of the trip before the driver is chosen
        int respuesta;                              // 0: no question expected
        int transportistaFinal;
        int vehiculoFinal, remolqueFinal;
    };
    const Caso casos[] = {
        {"sin transportista", QVariant(), QVariant(), QVariant(), 0, 11, 100, 200},
        {"mismos vehiculos", 11, 100, 200, 0, 11, 100, 200},
        {"otro remolque, si", 11, 100, 201, idYes, 11, 100, 200},
        {"otro remolque, no", 11, 100, 201, idNo, 11, 100, 201},
    };
    for (const Caso& c : casos) {
        // The record of dialogs lasts for the whole test, so it is emptied for each case to count
        // only its own questions.
        dialogs.shown.clear();
        TDMViajes dm(sesion);
        dm.NuevoViaje();
        db::RecordSet& v = dm.Viajes();
        if (!c.transportista.isNull()) v.setValue("CODTRANSPORTISTA", c.transportista);
        v.setValue("VEHICULOADMISIONCODIGO", c.vehiculo);
        v.setValue("REMOLQUE", c.remolque);
        // An answer is queued only where a question is expected, so none is left over for the next
        // case.
        if (c.respuesta) dialogs.answer(c.respuesta);
        v.setValue("CODCONDUCTOR", 5);
        EXPECT_EQ(v.asInt("CODCONDUCTOR"), 5) << c.nombre;
        EXPECT_EQ(v.asInt("CODTRANSPORTISTA"), c.transportistaFinal) << c.nombre;
        EXPECT_EQ(v.asInt("VEHICULOADMISIONCODIGO"), c.vehiculoFinal) << c.nombre;
        EXPECT_EQ(v.asInt("REMOLQUE"), c.remolqueFinal) << c.nombre;
        if (c.respuesta) {
            // Stops the test if there is no dialog, since front() on an empty list is not valid.
            ASSERT_EQ(dialogs.shown.size(), 1) << c.nombre;
            EXPECT_EQ(dialogs.shown.front().text, kPreguntaVehiculos);
            EXPECT_EQ(dialogs.shown.front().defaultButton(), 2);
        } else {
            EXPECT_TRUE(dialogs.shown.isEmpty()) << c.nombre;
        }
        // The mark must be down again after the change, whether or not there was a question and
        // whatever the answer.
        EXPECT_FALSE(dm.CambiandoConductor);
        dm.CancelaViaje();
    }
}

// On a line of 500, going from driver 5 to driver 6 moves the price from 10 %, 50, to 20 %, 100,
// but only if the company recalculates driver prices. Otherwise the 50 stays, and the commission
// of the trip follows the line.
TEST_F(CambiosViaje, PreciosDelConductorAlCambiarElConductor)
{
    struct Caso {
        bool recalcular;
        const char* precio;
    };
    for (const Caso& c : {Caso{true, "100"}, Caso{false, "50"}}) {
        ajusta([&](TAjustesEmpresa& e) { e.EmpresaRecalcularPreciosConductor = c.recalcular; });
        TDMViajes dm(sesion);
        dm.NuevoViaje();
        dm.Viajes().setValue("CODTRANSPORTISTA", 10);
        dm.Viajes().setValue("CODCONDUCTOR", 5);  // 10 %
        linea(dm, "500");
        ASSERT_EQ(dm.Lineas().asCurrency("PRECIOCONDUCTOR"), dinero("50"));
        dm.Viajes().setValue("CODCONDUCTOR", 6);  // 20 %
        EXPECT_EQ(dm.Lineas().asCurrency("PRECIOCONDUCTOR"), dinero(c.precio)) << c.recalcular;
        EXPECT_EQ(dm.Viajes().asCurrency("COMISIONCONDUCTOR"), dinero(c.precio)) << c.recalcular;
        // The carrier's price is the carrier's own 80 % either way.
        EXPECT_EQ(dm.Lineas().asCurrency("PRECIOTRANSPORTISTA"), dinero("400"));
        dm.CancelaViaje();
    }
}

// The type has two percentages, 3 and 1.5, and the carrier side must take PORCENTAJETRANSPORTISTA,
// the 1.5. Replacing the carrier restores it only when the company asks and the answer is Yes.
TEST_F(CambiosViaje, PorcentajesDeIncrementoDelTransportista)
{
    exec("INSERT INTO TIPOINCREMENTODESCUENTO (EMPRESA, CODIGO, NOMBRE, PORCENTAJE, PORCENTAJETRANSPORTISTA, ACUMULATIVO) "
         "VALUES (1, 2, 'Peaje', 3, 1.5, 0)");
    struct Caso {
        bool preguntar;
        int respuesta;
        const char* porcentaje;
    };
    const Caso casos[] = {{false, 0, "7"}, {true, idNo, "7"}, {true, idYes, "1.5"}};
    for (const Caso& c : casos) {
        ajusta([&](TAjustesEmpresa& e) { e.EmpresaRecalcularIncrementos = c.preguntar; });
        dialogs.shown.clear();
        TDMViajes dm(sesion);
        dm.NuevoViaje();
        db::RecordSet& v = dm.Viajes();
        // The type is chosen while there is no carrier yet, so that setting the first one is what
        // brings the percentage.
        v.setValue("INCREMENTOESPECIAL1TIPO", 2);
        // The first carrier takes the type's percentage without asking.
        v.setValue("CODTRANSPORTISTA", 10);
        EXPECT_EQ(v.asCurrency("INCREMENTOESPECIAL1PORCENTAJETR"), dinero("1.5"));
        EXPECT_TRUE(dialogs.shown.isEmpty());
        // A value other than the type's 1.5, so that the result tells a kept percentage from a
        // recalculated one.
        v.setValue("INCREMENTOESPECIAL1PORCENTAJETR", importe("7"));
        if (c.respuesta) dialogs.answer(c.respuesta);
        v.setValue("CODTRANSPORTISTA", 11);
        EXPECT_EQ(v.asCurrency("INCREMENTOESPECIAL1PORCENTAJETR"), dinero(c.porcentaje)) << c.preguntar << c.respuesta;
        // The question appears once at most, for the change from carrier 10 to 11, and not at all
        // when the setting is off.
        EXPECT_EQ(dialogs.texts(), c.preguntar ? QStringList{kPreguntaIncrementos} : QStringList{});
        dm.CancelaViaje();
    }
}

} // namespace
