// Trip header rules on real databases: the customer and what follows it, the customer contact,
// repeated references, the loading and unloading companies of the header, the remarks, the
// truck plate, the calculated columns of the trip lists and the transport order, and the
// display texts of amounts, quantities and date-times.
#include "PruebaViajes.h"
#include "core/IDialogs.h"
#include "base/UtilidadesTextos.h"
#include "trips/ReglasViaje.h"
#include "trips/ViajeMovimiento.h"
#include "base/Reloj.h"

namespace {

// Adds two helpers to the shared trip fixture. Messages pile up in dialogs.shown until a test
// clears it, so a test that counts messages must clear the list just before the step it measures.
class CabeceraViaje : public PruebaViajes {
protected:
    // Taken from the same clock that dates the inserted trips, so the year in the rows and the
    // year in the expected warning agree.
    int ano() const { return reloj::hoy().year(); }
    // Gives the texts in the order they were shown, without clearing the list. Comparing the
    // result with a QStringList therefore checks the number of messages, their order and their
    // wording at once.
    QStringList mostrados() const
    {
        QStringList t;
        for (const auto& s : dialogs.shown) t << s.text;
        return t;
    }
};

// Trip 3 is stored with two references and a loading time of today at 08:00. Each case types one
// reference into a new trip that loads today at 17:00. The warning is expected although the hours
// differ, so only the day of loading counts.
TEST_F(CabeceraViaje, ReferenciaRepetidaAlTeclearla)
{
    exec(QStringLiteral("INSERT INTO VIAJES (EMPRESA, ANO, CODIGO, ORDERCLIENTE, ORDER2CLIENTE, FECHAESTIMADACARGA) "
                        "VALUES (1, :A, 3, 'PED-1', 'BK-9', :F)"),
         {{"A", ano()}, {"F", QDateTime(reloj::hoy(), QTime(8, 0))}});
    const QString aviso = QStringLiteral("El transporte %1/3 tiene la misma referencia y fecha de carga.").arg(ano());
    struct Caso {
        bool avisar;
        const char* campo;
        const char* referencia;
        bool avisa;
    };
    // The second and third cases cross the fields: PED-1 is stored in ORDERCLIENTE but typed into
    // ORDER2CLIENTE, and BK-9 the other way round. Both must warn, so a typed reference is
    // compared with both stored ones. The last case repeats the first with the setting off and
    // expects silence.
    for (const Caso& c : {Caso{true, "ORDERCLIENTE", "PED-1", true}, Caso{true, "ORDER2CLIENTE", "PED-1", true},
                          Caso{true, "ORDERCLIENTE", "BK-9", true}, Caso{true, "ORDERCLIENTE", "PED-2", false},
                          Caso{false, "ORDERCLIENTE", "PED-1", false}}) {
        // Changed before the module is created, so the whole case runs under one setting.
        ajusta([&](TAjustesEmpresa& e) { e.EmpresaViajeAvisarReferenciasRepe = c.avisar; });
        TDMViajes dm(sesion);
        dm.NuevoViaje();
        // The date must be in place before the reference, because the check runs while the
        // reference is being assigned and needs both values.
        dm.Viajes().setValue("FECHAESTIMADACARGA", QDateTime(reloj::hoy(), QTime(17, 0)));
        dialogs.shown.clear();
        dm.Viajes().setValue(c.campo, QString::fromLatin1(c.referencia));
        EXPECT_EQ(mostrados(), c.avisa ? QStringList{aviso} : QStringList()) << c.campo << " " << c.referencia;
        // The warning only informs: the repeated reference stays in the field.
        EXPECT_EQ(dm.Viajes().asString(c.campo), QString::fromLatin1(c.referencia));
        dm.CancelaViaje();
    }
    // The saved trip itself never counts.
    ajusta([](TAjustesEmpresa& e) { e.EmpresaViajeAvisarReferenciasRepe = true; });
    TDMViajes dm(sesion);
    ASSERT_TRUE(dm.AbreViaje(ano(), 3));
    dm.EditaViaje();
    dm.Viajes().edit();
    dialogs.shown.clear();
    // BK-9 is already this trip's own ORDER2CLIENTE. If the search did not leave out the open
    // trip, it would match itself and warn here.
    dm.Viajes().setValue("ORDERCLIENTE", QStringLiteral("BK-9"));
    EXPECT_TRUE(dialogs.shown.isEmpty()) << mostrados().join(" | ").toStdString();
}

// Choosing a customer must bring its insurance terms, its addresses and its contacts, and replace
// those of the customer chosen before.
TEST_F(CabeceraViaje, ElClienteTraeSeguroDireccionesYContactos)
{
    exec("INSERT INTO CLIENTES (EMPRESA, CODIGO, NOMBRE, SEGUROPORCENTAJE, SEGUROMINIMO) VALUES (1, 5, 'Naranjas SA', 1.5, 30)");
    exec("INSERT INTO CLIENTES (EMPRESA, CODIGO, NOMBRE) VALUES (1, 6, 'Sin seguro')");
    exec("INSERT INTO CLIENTESDIRECCIONES (EMPRESA, CLIENTE, CODIGO, DESCRIPCION) VALUES (1, 5, 1, 'Almacén')");
    exec("INSERT INTO CLIENTESDIRECCIONES (EMPRESA, CLIENTE, CODIGO, DESCRIPCION) VALUES (1, 5, 2, 'Oficina')");
    exec("INSERT INTO CONTACTOS (EMPRESA, CODIGO, NUMCONTACTO, NOMBRE, APELLIDO1, EMAIL) VALUES (1, 5, 1, 'Ana', 'Ruiz', 'ana@naranjas.es')");
    exec("INSERT INTO CONTACTOS (EMPRESA, CODIGO, NUMCONTACTO, NOMBRE) VALUES (1, 5, 2, 'Luis')");
    exec("INSERT INTO CONTACTOS (EMPRESA, CODIGO, NUMCONTACTO, NOMBRE) VALUES (1, 6, 1, 'Eva')");
    TDMViajes dm(sesion);
    dm.NuevoViaje();
    struct Caso {
        int cliente;
        const char *porcentaje, *minimo;
        QStringList direcciones, contactos;
    };
    // Both customers are set on the same trip, and the order matters: customer 6 has no insurance
    // and no addresses, so the 1.5, the 30 and the two addresses left by customer 5 must give way
    // to zeros and an empty list.
    for (const Caso& c : {Caso{5, "1.5", "30", {"Almacén", "Oficina"}, {"Ana Ruiz", "Luis"}}, Caso{6, "0", "0", {}, {"Eva"}}}) {
        dm.Viajes().setValue("CODCLIENTE", c.cliente);
        EXPECT_EQ(dm.Viajes().asCurrency("SEGUROPORCENTAJE"), dinero(c.porcentaje)) << c.cliente;
        EXPECT_EQ(dm.Viajes().asCurrency("SEGUROMINIMO"), dinero(c.minimo)) << c.cliente;
        EXPECT_EQ(columna(dm.ClienteDelegacion(), "DESCRIPCION"), c.direcciones) << c.cliente;
        // The full name is joined from its parts: 'Ana' and 'Ruiz' give "Ana Ruiz", while 'Luis',
        // stored without a surname, must come out with no trailing space.
        EXPECT_EQ(columna(dm.CliContactos(), "NOMBRECOMPLETO"), c.contactos) << c.cliente;
    }
}

// Choosing a contact may change the trip's e-mail. An empty e-mail is filled without asking, a
// different one is replaced only after a yes, and a contact that has no e-mail or is not in the
// catalogue leaves the field alone and asks nothing.
TEST_F(CabeceraViaje, ElContactoDelClienteTraeSuCorreo)
{
    exec("INSERT INTO CLIENTES (EMPRESA, CODIGO, NOMBRE) VALUES (1, 5, 'Naranjas SA')");
    exec("INSERT INTO CONTACTOS (EMPRESA, CODIGO, NUMCONTACTO, NOMBRE, APELLIDO1, EMAIL) VALUES (1, 5, 1, 'Ana', 'Ruiz', 'ana@naranjas.es')");
    exec("INSERT INTO CONTACTOS (EMPRESA, CODIGO, NUMCONTACTO, NOMBRE) VALUES (1, 5, 2, 'Luis')");
    const QString pregunta = QStringLiteral("¿Desea cambiar el e-mail de este transporte por el del contacto?");
    // One choice of contact: the e-mail before it (null when none is written), the name chosen,
    // the answer given and the e-mail expected afterwards. Since 0 stands for no question, neither
    // idYes nor idNo may be zero.
    struct Caso {
        const char* antes;
        const char* contacto;
        int respuesta;  // 0: no question expected
        const char* despues;
    };
    for (const Caso& c : {Caso{nullptr, "Ana Ruiz", 0, "ana@naranjas.es"}, Caso{"otro@x.es", "Ana Ruiz", idNo, "otro@x.es"},
                          Caso{"otro@x.es", "Ana Ruiz", idYes, "ana@naranjas.es"}, Caso{"otro@x.es", "Luis", 0, "otro@x.es"},
                          Caso{"otro@x.es", "Desconocido", 0, "otro@x.es"}}) {
        TDMViajes dm(sesion);
        dm.NuevoViaje();
        dm.Viajes().setValue("CODCLIENTE", 5);
        // Written after the customer and before the contact, so that it is the value the contact
        // finds and would replace.
        if (c.antes) dm.Viajes().setValue("CLICONTACTOEMAIL", QString::fromLatin1(c.antes));
        dialogs.shown.clear();
        // The answer has to be ready beforehand, because the question comes up inside the
        // assignment of CLICONTACTO below.
        if (c.respuesta) dialogs.answer(c.respuesta);
        dm.Viajes().setValue("CLICONTACTO", QString::fromLatin1(c.contacto));
        EXPECT_EQ(mostrados(), c.respuesta ? QStringList{pregunta} : QStringList()) << c.contacto;
        EXPECT_EQ(dm.Viajes().asString("CLICONTACTOEMAIL"), QString::fromLatin1(c.despues)) << c.contacto;
        dm.CancelaViaje();
    }
}

// Naming a company in the trip header fills in its branch and address when it has a single branch.
// With several, the user must choose the branch first. The same steps run for the loading and the
// unloading side, which must behave alike.
TEST_F(CabeceraViaje, EmpresasDeCargaYDescargaDeLaCabecera)
{
    exec("INSERT INTO EMPCARGADESCARGA (EMPRESA, CODIGO, NOMBRE) VALUES (1, 1, 'Almacén Norte')");
    exec("INSERT INTO EMPCARGADESCARGADIRECCIONES (EMPRESA, CODEMPRESA, CODDIRECCION, DELEGACION, TIPOVIA, DIRECCION, NUMERO, POLIGONO, "
         "LOCALIDAD, PROVINCIA, CODPOSTAL, TELEFONO) "
         "VALUES (1, 1, 1, 'Planta 2', 'C/', 'Mayor', 5, 'Parc Sagunt', 'Sagunto', 'Valencia', '46500', '961111111')");
    // Two branches in different towns, so the name alone cannot decide the address. The town shows
    // which branch was used: Teruel for Norte, Elche for Sur.
    exec("INSERT INTO EMPCARGADESCARGA (EMPRESA, CODIGO, NOMBRE) VALUES (1, 2, 'Dos Sitios')");
    exec("INSERT INTO EMPCARGADESCARGADIRECCIONES (EMPRESA, CODEMPRESA, CODDIRECCION, DELEGACION, LOCALIDAD) VALUES (1, 2, 1, 'Norte', 'Teruel')");
    exec("INSERT INTO EMPCARGADESCARGADIRECCIONES (EMPRESA, CODEMPRESA, CODDIRECCION, DELEGACION, LOCALIDAD) VALUES (1, 2, 2, 'Sur', 'Elche')");
    // The header's column names for one side of the trip, so that one body of checks serves origin
    // and destination.
    struct Lado {
        const char *nombre, *delegacion, *tipoVia, *direccion, *numero, *telefono, *poblacion, *cp, *provincia;
    };
    for (const Lado& s : {Lado{"ORIGENEMPRESANOMBRE", "ORIGENEMPRESADELEGACION", "ORIGENEMPRESATIPOVIA", "ORIGENEMPRESADIRECCION",
                               "ORIGENEMPRESANUMERO", "ORIGENEMPRESATELEFONO", "POBCARGA", "ORIGENCODIGOPOSTAL", "ORIGENPROVINCIA"},
                          Lado{"DESTINOEMPRESANOMBRE", "DESTINOEMPRESADELEGACION", "DESTINOEMPRESATIPOVIA", "DESTINOEMPRESADIRECCION",
                               "DESTINOEMPRESANUMERO", "DESTINOEMPRESATELEFONO", "POBDESCARGA", "DESTINOCODIGOPOSTAL", "DESTINOPROVINCIA"}}) {
        TDMViajes dm(sesion);
        dm.NuevoViaje();
        db::RecordSet& v = dm.Viajes();
        // One branch (named apart from its town): the branch, then its first address.
        v.setValue(s.nombre, QStringLiteral("Almacén Norte"));
        EXPECT_EQ(v.asString(s.delegacion), QStringLiteral("Planta 2")) << s.nombre;
        EXPECT_EQ(v.asString(s.tipoVia), QStringLiteral("C/")) << s.nombre;
        // The address field holds the composed text, not the bare street: 'C/', 'Mayor', 5 and
        // 'Parc Sagunt' give "C/ Mayor, 5 - Pol. Parc Sagunt". The street type and the number are
        // also kept in their own columns.
        EXPECT_EQ(v.asString(s.direccion), QStringLiteral("C/ Mayor, 5 - Pol. Parc Sagunt")) << s.nombre;
        EXPECT_EQ(v.asInt(s.numero), 5) << s.nombre;
        EXPECT_EQ(v.asString(s.telefono), QStringLiteral("961111111")) << s.nombre;
        EXPECT_EQ(v.asString(s.poblacion), QStringLiteral("Sagunto")) << s.nombre;
        EXPECT_EQ(v.asString(s.cp), QStringLiteral("46500")) << s.nombre;
        EXPECT_EQ(v.asString(s.provincia), QStringLiteral("Valencia")) << s.nombre;
        // Two branches: the branch is cleared; choosing one brings its address.
        v.setValue(s.nombre, QStringLiteral("Dos Sitios"));
        // The branch still held "Planta 2" from the company before, so a null here proves that the
        // old branch was removed and that neither of the two new ones was picked.
        EXPECT_TRUE(v.isNull(s.delegacion)) << s.nombre;
        v.setValue(s.delegacion, QStringLiteral("Sur"));
        EXPECT_EQ(v.asString(s.poblacion), QStringLiteral("Elche")) << s.nombre;
        // A name outside the catalogue leaves the branch as it was.
        v.setValue(s.nombre, QStringLiteral("Libre"));
        EXPECT_EQ(v.asString(s.delegacion), QStringLiteral("Sur")) << s.nombre;
        dm.CancelaViaje();
    }
    // When the header comes from the lines, the names bring nothing.
    ajusta([](TAjustesEmpresa& e) { e.EmpresaViajeGenerarInfoCD = true; });
    TDMViajes dm(sesion);
    dm.NuevoViaje();
    // The same name filled the branch and the town in the loop above, so the nulls expected below
    // are the effect of the setting.
    dm.Viajes().setValue("ORIGENEMPRESANOMBRE", QStringLiteral("Almacén Norte"));
    EXPECT_TRUE(dm.Viajes().isNull("ORIGENEMPRESADELEGACION"));
    EXPECT_TRUE(dm.Viajes().isNull("POBCARGA"));
}

// A remark emptied by the user must be stored as null, not as an empty string, and each change of
// a remark must be announced with the name of its field.
TEST_F(CabeceraViaje, ObservacionesVaciasSonNulasYSeAvisan)
{
    TDMViajes dm(sesion);
    QStringList avisados;
    // Connected before the trip is created, so a notice sent while the new trip is being set up
    // would also land in the list and break the final comparison.
    QObject::connect(&TReglasViaje::De(dm), &TReglasViaje::CambiaObservaciones, [&](const QString& campo) { avisados << campo; });
    dm.NuevoViaje();
    dm.Viajes().setValue("OBSERVACIONESTRANSPORTISTA", QStringLiteral("Llamar antes"));
    EXPECT_EQ(dm.Viajes().asString("OBSERVACIONESTRANSPORTISTA"), QStringLiteral("Llamar antes"));
    dm.Viajes().setValue("OBSERVACIONESTRANSPORTISTA", QString(""));
    EXPECT_TRUE(dm.Viajes().isNull("OBSERVACIONESTRANSPORTISTA"));
    dm.Viajes().setValue("OBSERVACIONESGENERALES", QStringLiteral("Frágil"));
    // Three assignments give three notices. Clearing the carrier's remark counts as one change:
    // turning the empty text into null must not announce the field a second time.
    EXPECT_EQ(avisados, (QStringList{"OBSERVACIONESTRANSPORTISTA", "OBSERVACIONESTRANSPORTISTA", "OBSERVACIONESGENERALES"}));
}

// A typed plate that belongs to a vehicle of the trip's carrier selects that vehicle. Other text
// is kept as the trip's own plate. The displayed plate is the same field in both cases, whichever
// source it comes from.
TEST_F(CabeceraViaje, MatriculaTecleadaOLaDelVehiculo)
{
    exec("INSERT INTO TRANSPORTISTAS (EMPRESA, CODIGO, NOMBRE) VALUES (1, 7, 'Rutas')");
    exec("INSERT INTO VEHICULOS (EMPRESA, CODIGO, CODTRANSPORTISTA, MATRICULA) VALUES (1, 10, 7, '1234ABC')");
    exec("INSERT INTO VEHICULOS (EMPRESA, CODIGO, CODTRANSPORTISTA, MATRICULA) VALUES (1, 11, 7, 'R-5555')");
    // Belongs to carrier 8, so typing its plate on a trip of carrier 7 must leave it as free text
    // instead of selecting vehicle 20.
    exec("INSERT INTO VEHICULOS (EMPRESA, CODIGO, CODTRANSPORTISTA, MATRICULA) VALUES (1, 20, 8, '9999ZZZ')");
    TDMViajes dm(sesion);
    dm.NuevoViaje();
    db::RecordSet& v = dm.Viajes();
    // Must come before the plates, because they are looked up among this carrier's vehicles.
    v.setValue("CODTRANSPORTISTA", 7);
    // The text typed, the vehicle code and the own plate expected in the record, and the plate
    // shown. At most one of the two stored values is set in each row of the table.
    struct Caso {
        const char* tecleada;
        QVariant vehiculo, propia;
        const char* mostrada;
    };
    // The cases share one trip, so each must also undo the one before. "1234abc" selects vehicle
    // 10 whatever the case of its letters and shows "1234ABC". "X-999" then has to drop that
    // vehicle, and the empty text has to drop both vehicle and plate.
    for (const Caso& c : {Caso{"1234abc", 10, QVariant(), "1234ABC"}, Caso{"X-999", QVariant(), "X-999", "X-999"},
                          Caso{"9999ZZZ", QVariant(), "9999ZZZ", "9999ZZZ"}, Caso{"", QVariant(), QVariant(), ""}}) {
        v.setText("VEHICULOMATRICULA", QString::fromLatin1(c.tecleada));
        // A null column is turned into an invalid QVariant and the code into a plain int, so that
        // both sides of the comparison hold the same type as the values in the table.
        EXPECT_EQ(v.value("VEHICULOADMISIONCODIGO").isNull() ? QVariant() : QVariant(int(v.asInt("VEHICULOADMISIONCODIGO"))), c.vehiculo)
            << c.tecleada;
        EXPECT_EQ(v.isNull("VEHICULOMATRICULA") ? QVariant() : v.value("VEHICULOMATRICULA"), c.propia) << c.tecleada;
        EXPECT_EQ(v.text("VEHICULOMATRICULA"), QString::fromLatin1(c.mostrada)) << c.tecleada;
        EXPECT_EQ(v.asString("MATRICULACAMION"), QString::fromLatin1(c.mostrada)) << c.tecleada;
    }
    // The trailer's plate: typed, else the trailer's.
    v.setValue("REMOLQUE", 11);
    EXPECT_EQ(v.asString("MATRICULAREMOLQUE"), QStringLiteral("R-5555"));
    // The trailer's code 11 stays on the trip, and the typed plate takes precedence over its
    // R-5555.
    v.setValue("REMOLQUEMATRICULA", QStringLiteral("T-1"));
    EXPECT_EQ(v.asString("MATRICULAREMOLQUE"), QStringLiteral("T-1"));
}

// Checks the columns that the trip list and the line list work out for each row: incident state,
// seals, mode, kilometres, movement, expenses with tax and full invoice code. Four trips cover the
// different values.
TEST_F(CabeceraViaje, ColumnasCalculadasDeLasListas)
{
    exec("INSERT INTO TIPOINCIDENCIA (EMPRESA, CODIGO, CLASE, NOMBRE) VALUES (1, 1, 1, 'Tráfico')");
    exec("INSERT INTO TIPOINCIDENCIA (EMPRESA, CODIGO, CLASE, NOMBRE) VALUES (1, 2, 2, 'Administración')");
    exec("INSERT INTO VIAJES (EMPRESA, ANO, CODIGO, MODO, MOVIMIENTOTIPO, PRECINTO, PRECINTOADMISION, KMINICIO, KMFIN, "
         "IMPORTEGASTOS, IMPORTEGASTOSIMPUESTOS) VALUES (1, 2026, 1, 1, 'Export', 'P1', 'A1', 1000, 1250, 100, 21)");
    // Movement in lower case, unlike the 'Export' of trip 1: it must be recognised all the same.
    exec("INSERT INTO VIAJES (EMPRESA, ANO, CODIGO, MODO, MOVIMIENTOTIPO, PRECINTO) VALUES (1, 2026, 2, 6, 'import', 'P2')");
    exec("INSERT INTO VIAJES (EMPRESA, ANO, CODIGO, MODO, PRECINTOADMISION) VALUES (1, 2026, 3, 8, 'A3')");
    // Mode 9 has no text, so its STRMODO must come out empty.
    exec("INSERT INTO VIAJES (EMPRESA, ANO, CODIGO, MODO) VALUES (1, 2026, 4, 9)");
    // Trip 2: one resolved incident; 3: a pending traffic one; 4: pending traffic and administrative.
    exec("INSERT INTO VIAJESINCIDENCIAS (EMPRESA, VIAJEANO, VIAJECODIGO, NUMEROLINEA, TIPO, RESUELTA) VALUES (1, 2026, 2, 1, 1, 1)");
    exec("INSERT INTO VIAJESINCIDENCIAS (EMPRESA, VIAJEANO, VIAJECODIGO, NUMEROLINEA, TIPO, RESUELTA) VALUES (1, 2026, 3, 1, 1, 0)");
    // RESUELTA is left out here, and the trip is still expected with state 3, the one for pending
    // traffic and administrative incidents.
    exec("INSERT INTO VIAJESINCIDENCIAS (EMPRESA, VIAJEANO, VIAJECODIGO, NUMEROLINEA, TIPO) VALUES (1, 2026, 4, 1, 1)");
    exec("INSERT INTO VIAJESINCIDENCIAS (EMPRESA, VIAJEANO, VIAJECODIGO, NUMEROLINEA, TIPO, RESUELTA) VALUES (1, 2026, 4, 2, 2, 0)");
    exec("INSERT INTO VIAJESLINEAS (EMPRESA, ANO, CODVIAJE, NUMEROLINEA, KMINICIO, KMFIN, FACTURAANO, FACTURASERIE, FACTURANUMERO) "
         "VALUES (1, 2026, 1, 1, 10, 55, 2026, 'A', 12)");
    exec("INSERT INTO VIAJESLINEAS (EMPRESA, ANO, CODVIAJE, NUMEROLINEA) VALUES (1, 2026, 2, 1)");
    // These positions, separators and digit counts are repeated as arguments in the call to
    // FormatoCodigoFactura below. Change both together.
    ajusta([](TAjustesEmpresa& e) {
        e.EmpresaFormatoFacturaPos1 = 1;
        e.EmpresaFormatoFacturaPos2 = 2;
        e.EmpresaFormatoFacturaPos3 = 3;
        e.EmpresaFormatoFacturaSeparador1 = QStringLiteral("/");
        e.EmpresaFormatoFacturaSeparador2 = QStringLiteral("-");
        e.EmpresaFacCodigoDigitosEjercicio = 4;
        e.EmpresaFacCodigoDigitosNumero = 5;
    });
    TDMViajes dm(sesion);
    TFiltroViajes filtro;
    filtro.ano = 2026;
    dm.AbreLista(filtro);
    db::RecordSet& g = dm.ViajesGrid();
    // The list runs from the highest code to the lowest. The column checks below rely on this
    // order, so the test stops here if it is different: the first value belongs to trip 4 and the
    // last to trip 1.
    ASSERT_EQ(columna(g, "CODIGO"), (QStringList{"4", "3", "2", "1"}));
    // The states by trip: 3 for pending traffic and administrative incidents, 2 for a pending
    // traffic one, 1 when the only incident is resolved, and 0 when there are none.
    EXPECT_EQ(columna(g, "INCIDENCIAS"), (QStringList{"3", "2", "1", "0"}));
    // The separator appears only when both seals are present: "P1 / A1" for trip 1, but a bare
    // "A3" or "P2" for the trips with one seal.
    EXPECT_EQ(columna(g, "STRPRECINTOS"), (QStringList{"", "A3", "P2", "P1 / A1"}));
    EXPECT_EQ(columna(g, "STRMODO"), (QStringList{"", "Grupaje", "Origen-Destino", "Contenedores"}));
    // End minus start, 1250 - 1000 = 250 for trip 1. Trips without readings show 0, not an empty
    // text.
    EXPECT_EQ(columna(g, "KMRECORRIDOS"), (QStringList{"0", "0", "0", "250"}));
    EXPECT_EQ(columna(g, "MOVIMIENTOTIPOSTRING").last(), TViaje::ViajeMovimientoToString(TViajeMovimiento::vmExport));
    EXPECT_EQ(columna(g, "MOVIMIENTOTIPOSTRING").at(2), TViaje::ViajeMovimientoToString(TViajeMovimiento::vmImport));
    // Rows count from zero, so row 3 is trip 1, the only one with expenses: 100 + 21 = 121.
    g.moveTo(3);
    EXPECT_EQ(g.asCurrency("IMPORTEGASTOSIMPUESTOSINC"), dinero("121"));

    dm.AbreListaLineas(filtro);
    db::RecordSet& l = dm.ViajesGridLineas();
    ASSERT_EQ(l.rowCount(), 2);
    // The expected code is built with the formatting function itself, so this proves that the list
    // hands over the line's invoice and the company's settings, not how the text is laid out.
    const QString factura = FormatoCodigoFactura(2026, "A", 12, 1, 2, 3, "/", "-", 4, 5);
    EXPECT_EQ(columna(l, "CODFACTURACOMPLETO"), (QStringList{factura, ""}));
    // Uses the line's own readings, 55 - 10 = 45, and not the 250 of its trip.
    EXPECT_EQ(columna(l, "LINKMRECORRIDOS"), (QStringList{"45", "0"}));
    // Each line shows the incident state of its trip: 0 for trip 1 and 1 for trip 2, as in the
    // trip list.
    EXPECT_EQ(columna(l, "INCIDENCIAS"), (QStringList{"0", "1"}));
}

// Checks the text shown for a stored value and then the way back, from typed text to value, with a
// comma for decimals and a point for thousands.
TEST_F(CabeceraViaje, TextosDeImportesCantidadesYFechas)
{
    ajusta([](TAjustesEmpresa& e) {
        e.EmpresaDecimalesMostrar = 2;
        e.DecMostrar = 2;
    });
    TDMViajes dm(sesion);
    dm.NuevoViaje();
    db::RecordSet& v = dm.Viajes();
    dm.NuevaLinea();
    db::RecordSet& l = dm.Lineas();
    // Holds a pointer to the record set because the cases mix columns of the trip with columns of
    // the line.
    struct Caso {
        db::RecordSet* r;
        const char* campo;
        QVariant valor;
        const char* texto;
    };
    // A null TOTALIMPORTE reads "0,00" but a null IMPORTE stays blank. Amounts keep two decimals
    // and halves round away from zero, so -0.005 gives "-0,01". Kilometres show only the decimals
    // they need: "12,5", but "12.500" for twelve thousand five hundred. A date at midnight is
    // shown without the time.
    for (const Caso& c : {Caso{&l, "TOTALIMPORTE", importe("1234.5678"), "1.234,57"}, Caso{&l, "TOTALIMPORTE", QVariant(), "0,00"},
                          Caso{&l, "IMPORTE", QVariant(), ""}, Caso{&l, "IMPORTE", importe("-0.005"), "-0,01"},
                          Caso{&l, "KILOMETROS", importe("12.5"), "12,5"}, Caso{&l, "KILOMETROS", importe("12500"), "12.500"},
                          Caso{&l, "KILOMETROS", QVariant(), ""},
                          Caso{&v, "FECHAESTIMADACARGA", QDateTime(QDate(2024, 3, 5), QTime(0, 0)), "05/03/2024"},
                          Caso{&v, "FECHAESTIMADACARGA", QDateTime(QDate(2024, 3, 5), QTime(14, 30)), "05/03/2024 14:30"},
                          Caso{&v, "FECHAESTIMADAENTREGA", QVariant(), ""}}) {
        // Lives until the end of each turn and keeps the set's hooks out while the value is
        // stored, so the text checked belongs to exactly the value in the table.
        db::RecordSet::HooksOff sinReglas(*c.r);
        c.r->setValue(c.campo, c.valor);
        EXPECT_EQ(c.r->text(c.campo), QString::fromUtf8(c.texto)) << c.campo;
    }
    // What is shown can be typed back.
    l.setText("IMPORTE", QStringLiteral("1.234,5"));
    EXPECT_EQ(l.asCurrency("IMPORTE"), dinero("1234.5"));
    l.setText("KILOMETROS", QStringLiteral("12,5"));
    EXPECT_EQ(l.asCurrency("KILOMETROS"), dinero("12.5"));
    // The day comes first, so 06/03 is the 6th of March, and an hour of one digit is accepted.
    v.setText("FECHAESTIMADACARGA", QStringLiteral("06/03/2024 9:15"));
    EXPECT_EQ(v.value("FECHAESTIMADACARGA").toDateTime(), QDateTime(QDate(2024, 3, 6), QTime(9, 15)));
    // Text that is not a number is refused with an exception instead of being stored as zero or
    // null.
    EXPECT_THROW(l.setText("IMPORTE", QStringLiteral("doce")), db::Refused);
}

// Checks the columns composed for the printed transport order: the shipper, the addresses, the
// customer's seal and the lines with their timetable.
TEST_F(CabeceraViaje, OrdenDeTransporte)
{
    // Makes carrier 1 the company's own. The orders below use this carrier and then carrier 2, and
    // the shipper changes from the customer to the company named here.
    ajusta([](TAjustesEmpresa& e) {
        e.EmpresaTransportistaPropietario = 1;
        e.EmpresaNombre = QStringLiteral("Transportes Velmora");
        e.EmpresaCIF = QStringLiteral("B00000000");
    });
    exec("INSERT INTO CLIENTES (EMPRESA, CODIGO, NOMBRE, NIF, TIPOVIA, DIRECCION, NUMERO, ESCALERA, PUERTA) "
         "VALUES (1, 5, 'Naranjas SA', 'A55555555', 'Av.', 'del Puerto', 12, 'B', 3)");
    exec("INSERT INTO TRANSPORTISTAS (EMPRESA, CODIGO, NOMBRE, TIPOVIA, DIRECCION) VALUES (1, 1, 'Propia', 'C/', 'Mayor')");
    exec("INSERT INTO TRANSPORTISTAS (EMPRESA, CODIGO, NOMBRE, TIPOVIA, DIRECCION, NUMERO) VALUES (1, 2, 'Ajena', 'C/', 'Mar', 7)");
    struct Caso {
        int transportista;
        const char* movimiento;
        const char *cargador, *cargadorNif, *direccionTransportista, *precinto;
    };
    // With carrier 1 and Export, the shipper is the customer and the seal is 'ADM', from
    // PRECINTOADMISION. With carrier 2 and Import, the shipper is the company and the seal is
    // 'CARGA', from PRECINTO. The carrier's address omits "Nº" when there is no number, and its
    // trailing space is part of the expected text.
    for (const Caso& c : {Caso{1, "Export", "Naranjas SA", "A55555555", "C/ Mayor ", "ADM"},
                          Caso{2, "Import", "Transportes Velmora", "B00000000", "C/ Mar Nº 7 ", "CARGA"}}) {
        // Both cases insert trip 2026/1 with the same lines, so the rows of the turn before must
        // go first, the lines ahead of the trip they belong to.
        exec(QStringLiteral("DELETE FROM VIAJESLINEAS"));
        exec(QStringLiteral("DELETE FROM VIAJES"));
        // REMITENTE is also customer 5, whose street, number, staircase and door are expected in
        // REMDIRECCIONPOSTAL.
        exec(QStringLiteral("INSERT INTO VIAJES (EMPRESA, ANO, CODIGO, CODCLIENTE, CODTRANSPORTISTA, REMITENTE, MOVIMIENTOTIPO, PRECINTO, "
                            "PRECINTOADMISION, ORIGENEMPRESATIPOVIA, ORIGENEMPRESADIRECCION, ORIGENEMPRESANUMERO) "
                            "VALUES (1, 2026, 1, 5, :T, 5, :M, 'CARGA', 'ADM', 'Pol.', 'Sur', 4)"),
             {{"T", c.transportista}, {"M", QString::fromLatin1(c.movimiento)}});
        exec("INSERT INTO VIAJESLINEAS (EMPRESA, ANO, CODVIAJE, NUMEROLINEA, MOSTRARENLISTADOS, DIRECCIONEMPCARGADESCARGA, "
             "HORARIOEMPCARGADESCARGA) VALUES (1, 2026, 1, 1, 1, 'C/ Mayor, 5', '8-14')");
        exec("INSERT INTO VIAJESLINEAS (EMPRESA, ANO, CODVIAJE, NUMEROLINEA, MOSTRARENLISTADOS, DIRECCIONEMPCARGADESCARGA) "
             "VALUES (1, 2026, 1, 2, 1, 'C/ Luna')");
        TDMViajes dm(sesion);
        dm.AbreImpresion(2026, 1, 0);
        db::RecordSet& v = dm.ViajeImprimir();
        ASSERT_EQ(v.rowCount(), 1);
        EXPECT_EQ(v.asString("CARGADORNOMBRE"), QString::fromUtf8(c.cargador)) << c.transportista;
        EXPECT_EQ(v.asString("CARGADORNIF"), QString::fromUtf8(c.cargadorNif)) << c.transportista;
        EXPECT_EQ(v.asString("TRANSDIRECCIONCOMPLETA"), QString::fromUtf8(c.direccionTransportista)) << c.transportista;
        EXPECT_EQ(v.asString("PRECINTOCLIENTE"), QString::fromLatin1(c.precinto)) << c.transportista;
        // The expected text comes from the shared address function, with empty strings for the
        // parts the trip lacks.
        EXPECT_EQ(v.asString("ORIGENDIRECCIONCOMPLETA"), ComponeDireccion("Pol.", "Sur", "4", "", ""));
        EXPECT_EQ(v.asString("REMDIRECCIONPOSTAL"), ComponeDireccion("Av.", "del Puerto", "12", "B", "3"));
        // The timetable goes on a second line of the same field, after a carriage return. A line
        // without a timetable gives the address alone, with no label or break.
        EXPECT_EQ(columna(dm.ViajeImprimirLineas(), "DIREMPRESACARGADESCARGAHORARIO"),
                  (QStringList{QStringLiteral("C/ Mayor, 5\rHorario: 8-14"), QStringLiteral("C/ Luna")}));
    }
}

// The flag chooses which list is opened, false for loading and true for unloading, and each keeps
// its own country.
TEST_F(CabeceraViaje, ProvinciasDeUnPais)
{
    // Inserted out of order on purpose: the list must come back as Alfa, Bravo.
    exec("INSERT INTO PROVINCIAS (PAIS, CODIGO, PROVINCIA) VALUES ('ZZ', '2', 'Bravo')");
    exec("INSERT INTO PROVINCIAS (PAIS, CODIGO, PROVINCIA) VALUES ('ZZ', '1', 'Alfa')");
    exec("INSERT INTO PROVINCIAS (PAIS, CODIGO, PROVINCIA) VALUES ('ZY', '1', 'Otra')");
    TDMViajes dm(sesion);
    dm.AbreProvinciasEmpresaCarga(false, QStringLiteral("ZZ"));
    // The loading list is read only after this call, which proves that opening one side does not
    // disturb the other.
    dm.AbreProvinciasEmpresaCarga(true, QStringLiteral("ZY"));
    EXPECT_EQ(columna(dm.EmpCargaProvincias(), "PROVINCIA"), (QStringList{"Alfa", "Bravo"}));
    EXPECT_EQ(columna(dm.EmpDescargaProvincias(), "PROVINCIA"), (QStringList{"Otra"}));
    // Without a country the list must be emptied, not left with the two provinces of the call
    // before.
    dm.AbreProvinciasEmpresaCarga(false, QString());
    EXPECT_TRUE(dm.EmpCargaProvincias().isEmpty());
}

// Counts the trips of a customer whose reference contains the text received, then counts the lines
// of the open trip that have no invoice.
TEST_F(CabeceraViaje, ViajesDeUnaReferenciaDelClienteYLineasSinFactura)
{
    // For customer 5, SID-100 is found in 'SID-100/A' and inside 'XSID-1009', which makes 2. Trip
    // 3 belongs to another customer and trip 4 to another company, so neither may be added.
    exec("INSERT INTO VIAJES (EMPRESA, ANO, CODIGO, CODCLIENTE, ORDERCLIENTE) VALUES (1, 2026, 1, 5, 'SID-100/A')");
    exec("INSERT INTO VIAJES (EMPRESA, ANO, CODIGO, CODCLIENTE, ORDERCLIENTE) VALUES (1, 2026, 2, 5, 'XSID-1009')");
    exec("INSERT INTO VIAJES (EMPRESA, ANO, CODIGO, CODCLIENTE, ORDERCLIENTE) VALUES (1, 2026, 3, 6, 'SID-100')");
    exec("INSERT INTO VIAJES (EMPRESA, ANO, CODIGO, CODCLIENTE, ORDERCLIENTE) VALUES (2, 2026, 4, 5, 'SID-100')");
    TDMViajes dm(sesion);
    // The reference searched, the customer and the number of trips expected. Letter case matters:
    // "sid-100" finds nothing.
    struct Caso {
        const char* sid;
        int cliente, viajes;
    };
    // Wildcard characters in a received reference are plain text.
    for (const Caso& c : {Caso{"SID-100", 5, 2}, Caso{"SID-100/A", 5, 1}, Caso{"SID-100", 6, 1}, Caso{"sid-100", 5, 0},
                          Caso{"SID%", 5, 0}, Caso{"SID_100", 5, 0}, Caso{"SID-200", 5, 0}})
        EXPECT_EQ(dm.BuscaViajeExisteSID(QString::fromLatin1(c.sid), c.cliente), c.viajes) << c.sid << " " << c.cliente;

    exec("INSERT INTO VIAJESLINEAS (EMPRESA, ANO, CODVIAJE, NUMEROLINEA, FACTURANUMERO) VALUES (1, 2026, 1, 1, 7)");
    exec("INSERT INTO VIAJESLINEAS (EMPRESA, ANO, CODVIAJE, NUMEROLINEA) VALUES (1, 2026, 1, 2)");
    exec("INSERT INTO VIAJESLINEAS (EMPRESA, ANO, CODVIAJE, NUMEROLINEA) VALUES (1, 2026, 2, 1)");
    ASSERT_TRUE(dm.AbreViaje(2026, 1));
    EXPECT_EQ(dm.LineasSinFactura(), 1);
}

// Names and terms kept in other tables must be readable next to the trip: the user's name, the
// customer's discount and, in a set opened separately, the customer's address with the name of its
// country.
TEST_F(CabeceraViaje, DatosDelClienteYDelUsuarioJuntoAlViaje)
{
    exec("INSERT INTO PAISES (CODIGO, NOMBRE) VALUES ('ZZ', 'Zetania')");
    exec("INSERT INTO CLIENTES (EMPRESA, CODIGO, NOMBRE, NIF, TIPOVIA, DIRECCION, NUMERO, PAISCODIGO, DESCUENTORAPPEL) "
         "VALUES (1, 5, 'Naranjas SA', 'A55555555', 'C/', 'Mayor', 5, 'ZZ', 2.5)");
    exec("INSERT INTO SEGURIDADUSERS (USERID, LOGINNAME, FULLNAME) VALUES (3, 'ana', 'Ana Ruiz')");
    exec("INSERT INTO VIAJES (EMPRESA, ANO, CODIGO, CODCLIENTE, USUARIO) VALUES (1, 2026, 1, 5, 3)");
    TDMViajes dm(sesion);
    ASSERT_TRUE(dm.AbreViaje(2026, 1));
    // Shows the full name, not the login name 'ana'.
    EXPECT_EQ(dm.Viajes().asString("USUARIONOMBRE"), QStringLiteral("Ana Ruiz"));
    EXPECT_EQ(dm.Viajes().asCurrency("CLIDESCUENTORAPPEL"), dinero("2.5"));
    dm.AbreClienteDirCarga(5);
    ASSERT_EQ(dm.ClienteDirCarga().rowCount(), 1);
    EXPECT_EQ(dm.ClienteDirCarga().asString("DIRECCIONPOSTAL"), ComponeDireccion("C/", "Mayor", "5", "", ""));
    EXPECT_EQ(dm.ClienteDirCarga().asString("PAISNOMBRE"), QStringLiteral("Zetania"));
}

// A change of state made in the list can be vetoed by a listener, and marking the papers as
// returned keeps the return date in step.
TEST_F(CabeceraViaje, EstadoYDocumentacionEnLaLista)
{
    exec("INSERT INTO VIAJES (EMPRESA, ANO, CODIGO, ESTADO) VALUES (1, 2026, 1, 1)");
    TDMViajes dm(sesion);
    // Captured by reference, so changing it later turns the veto off without connecting again.
    bool rechazar = true;
    // The answer goes back through the abortar reference, so the handler must run directly, before
    // the emission returns.
    QObject::connect(&TReglasViaje::De(dm), &TReglasViaje::ValidaEstadoLista, [&](const QString&, bool& abortar) { abortar = rechazar; });
    TFiltroViajes filtro;
    dm.AbreLista(filtro);
    db::RecordSet& g = dm.ViajesGrid();
    ASSERT_EQ(g.rowCount(), 1);
    // The veto reaches the caller as an exception, and the row must keep its old state, 1.
    EXPECT_THROW(g.setValue("ESTADO", 2), db::Refused);
    EXPECT_EQ(g.asInt("ESTADO"), 1);
    rechazar = false;
    g.setValue("ESTADO", 2);
    EXPECT_EQ(g.asInt("ESTADO"), 2);
    // Setting the mark writes today's date, and removing it clears the date again.
    g.setValue("DOCUMENTACIONDEVUELTA", 1);
    EXPECT_EQ(g.asDate("FECHADEVOLUCIONDOCUMENTACION"), reloj::hoy());
    g.setValue("DOCUMENTACIONDEVUELTA", 0);
    EXPECT_TRUE(g.isNull("FECHADEVOLUCIONDOCUMENTACION"));
}

// PermitirFac and PermitirFacRec tell whether the current line may still be changed on the issued
// and on the received invoice side. They depend on the company setting, on the trip's invoices and
// on the line itself.
TEST_F(CabeceraViaje, PermisosDeCambioEnUnViajeFacturado)
{
    // Trip 1 has issued invoices, trip 2 received ones; line 1 is on the invoice, line 2 is not.
    exec("INSERT INTO VIAJES (EMPRESA, ANO, CODIGO, FACTURAS) VALUES (1, 2026, 1, '2026/A/12')");
    exec("INSERT INTO VIAJES (EMPRESA, ANO, CODIGO, FACTURASRECIBIDAS) VALUES (1, 2026, 2, '2026/R/3')");
    exec("INSERT INTO VIAJES (EMPRESA, ANO, CODIGO) VALUES (1, 2026, 3)");
    exec("INSERT INTO VIAJESLINEAS (EMPRESA, ANO, CODVIAJE, NUMEROLINEA, FACTURAANO, FACTURASERIE, FACTURANUMERO) VALUES (1, 2026, 1, 1, 2026, 'A', 12)");
    exec("INSERT INTO VIAJESLINEAS (EMPRESA, ANO, CODVIAJE, NUMEROLINEA) VALUES (1, 2026, 1, 2)");
    exec("INSERT INTO VIAJESLINEAS (EMPRESA, ANO, CODVIAJE, NUMEROLINEA, FACRECANO, FACRECNUMERO) VALUES (1, 2026, 2, 1, 2026, 3)");
    exec("INSERT INTO VIAJESLINEAS (EMPRESA, ANO, CODVIAJE, NUMEROLINEA) VALUES (1, 2026, 2, 2)");
    exec("INSERT INTO VIAJESLINEAS (EMPRESA, ANO, CODVIAJE, NUMEROLINEA) VALUES (1, 2026, 3, 1)");
    // The value of the setting, the trip, the row of the line counted from zero, and the two
    // permissions expected.
    struct Caso {
        int ajuste, viaje, fila;
        bool fac, facRec;
    };
    // With 0, an invoice on the trip blocks even its uninvoiced line: trip 1, row 1 gives false.
    // With 1, only the invoiced line is blocked, so the same row gives true. With 2, the invoiced
    // line is open as well. The sides are independent: issued invoices on trip 1 leave
    // PermitirFacRec true, and received ones on trip 2 leave PermitirFac true.
    for (const Caso& c : {Caso{0, 1, 0, false, true}, Caso{0, 1, 1, false, true}, Caso{1, 1, 0, false, true}, Caso{1, 1, 1, true, true},
                          Caso{2, 1, 0, true, true}, Caso{0, 2, 0, true, false}, Caso{1, 2, 0, true, false}, Caso{1, 2, 1, true, true},
                          Caso{0, 3, 0, true, true}}) {
        ajusta([&](TAjustesEmpresa& e) { e.EmpresaViajePermitirCambioFacturado = c.ajuste; });
        TDMViajes dm(sesion);
        ASSERT_TRUE(dm.AbreViaje(2026, c.viaje));
        dm.EditaViaje();
        // The permissions follow the current line, so the move must come before they are read.
        dm.Lineas().moveTo(c.fila);
        EXPECT_EQ(dm.PermitirFac, c.fac) << c.ajuste << " " << c.viaje << " " << c.fila;
        EXPECT_EQ(dm.PermitirFacRec, c.facRec) << c.ajuste << " " << c.viaje << " " << c.fila;
        dm.CancelaViaje();
    }
}

// Free text made only of spaces is stored as null, and the country chosen on a line decides which
// provinces are offered for loading and unloading.
TEST_F(CabeceraViaje, TextosLibresVaciosYProvinciasDelPaisDeLaLinea)
{
    exec("INSERT INTO PAISES (CODIGO, NOMBRE) VALUES ('ZZ', 'Zetania')");
    exec("INSERT INTO PROVINCIAS (PAIS, CODIGO, PROVINCIA) VALUES ('ZZ', '1', 'Alfa')");
    TDMViajes dm(sesion);
    dm.NuevoViaje();
    db::RecordSet& v = dm.Viajes();
    struct Caso {
        const char* tecleado;
        QVariant guardado;
    };
    // Only blank text is dropped. " Frágil " keeps its outer spaces, so the value is not trimmed
    // when it is stored.
    for (const Caso& c : {Caso{"   ", QVariant()}, Caso{"", QVariant()}, Caso{" Frágil ", QStringLiteral(" Frágil ")}}) {
        v.setText("MERCANCIADESCRIPCION", QString::fromUtf8(c.tecleado));
        EXPECT_EQ(v.isNull("MERCANCIADESCRIPCION") ? QVariant() : v.value("MERCANCIADESCRIPCION"), c.guardado) << c.tecleado;
    }
    dm.NuevaLinea();
    db::RecordSet& l = dm.Lineas();
    l.setText("CONCEPTO", QStringLiteral("  "));
    EXPECT_TRUE(l.isNull("CONCEPTO"));
    // The line holds the country's name while the provinces are filed under its code, so the name
    // must first be resolved: Zetania is ZZ, and ZZ has Alfa.
    l.setValue("PAISEMPCARGADESCARGA", QStringLiteral("Zetania"));
    EXPECT_EQ(columna(dm.EmpCargaProvincias(), "PROVINCIA"), QStringList{"Alfa"});
    l.setValue("PAISDESCARGA", QStringLiteral("Zetania"));
    EXPECT_EQ(columna(dm.EmpDescargaProvincias(), "PROVINCIA"), QStringList{"Alfa"});
    // A country that is not in the table must empty the list, not leave the provinces of the one
    // before.
    l.setValue("PAISDESCARGA", QStringLiteral("Ninguno"));
    EXPECT_TRUE(dm.EmpDescargaProvincias().isEmpty());
}

} // namespace
