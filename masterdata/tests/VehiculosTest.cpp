// Vehicles and the agenda's reminders on a real database.
#include <gtest/gtest.h>

#include "core/ContextoSesion.h"
#include "core/IDialogs.h"
#include "core/Mensajes.h"
#include "core/tests/ScriptedDialogs.h"
#include "db/Query.h"
#include "db/RecordSet.h"
#include "db/Transaction.h"
#include "masterdata/Agenda.h"
#include "masterdata/Transportistas.h"
#include "masterdata/Vehiculos.h"
#include "testsupport/TestDatabase.h"
#include "base/Reloj.h"

using namespace masterdata;

namespace {

// A security that grants only the listed permissions.
struct SeguridadCon : TSeguridadSesion {
    explicit SeguridadCon(QStringList p) : permisos(std::move(p)) {}
    // Looks for the exact name in the list and ignores the session, so a test decides the rights
    // by the list alone.
    bool Puede(const TContextoSesion&, const QString& permiso) const override { return permisos.contains(permiso); }
    QStringList permisos;
};

// Runs TDMVehiculos and TDMAgenda on a real database, where one change often touches both: setting
// a date on a vehicle asks about a task, and the answer is stored when the vehicle is saved. SetUp
// creates two companies and two carriers and makes carrier 1 the owner of the company's own fleet,
// which the expense test relies on. The tests queue answers in dialogs before the assignment that
// asks, then compare the boxes shown, the open record sets and the rows read back by SQL.
class Vehiculos : public ::testing::Test {
protected:
    void SetUp() override
    {
        exec("INSERT INTO EMPRESAS (CODIGO, RAZONSOCIAL) VALUES (1, 'Principal')");
        exec("INSERT INTO EMPRESAS (CODIGO, RAZONSOCIAL) VALUES (2, 'Segunda')");
        exec("INSERT INTO TRANSPORTISTAS (EMPRESA, CODIGO, NOMBRE, RAZONSOCIAL) VALUES (1, 1, 'Propios', 'Propios')");
        exec("INSERT INTO TRANSPORTISTAS (EMPRESA, CODIGO, NOMBRE, RAZONSOCIAL) VALUES (1, 2, 'Ajeno', 'Ajeno')");
        // Changes a task type that is already there for company 1. A task of type 4 is later
        // expected to take over this permission.
        exec("UPDATE TAREASTIPOS SET PERMISO = 'Taller' WHERE EMPRESA = 1 AND CODIGO = 4");
        ajustes = LeeAjustesEmpresa(database.connection(), 1);
        // Carrier 1 counts as the company's own and carrier 2 as an outside one. It has to be set
        // before aplica hands the settings over.
        ajustes.EmpresaTransportistaPropietario = 1;
        aplica();
    }
    void aplica() { sesion.EstableceEmpresa(ajustes); }
    void exec(const QString& sql) { testsupport::exec(database.connection(), sql); }
    QVariant valor(const QString& sql) { return testsupport::scalar(database.connection(), sql); }
    // Counts the tasks that meet an SQL condition; the default is true for each row, so a call
    // without arguments counts the whole table.
    int tareas(const QString& condicion = QStringLiteral("1 = 1"))
    {
        return valor(QStringLiteral("SELECT COUNT(*) FROM TAREAS WHERE ") + condicion).toInt();
    }
    // A saved vehicle of carrier 1.
    int crea(TDMVehiculos& dm, const QString& matricula, int transportista = 1)
    {
        dm.Nuevo(transportista);
        dm.Vehiculo().setValue("MATRICULA", matricula);
        // An EXPECT, since the ASSERT macros cannot be used in a function that returns a value.
        EXPECT_TRUE(dm.Guardar()) << dialogs.texts().join(" | ").toStdString();
        return dm.Vehiculo().value("CODIGO").toInt();
    }

    testsupport::TestDatabase database;
    TContextoSesion sesion{database.connection(), database.connection()};
    TAjustesEmpresa ajustes;
    ScriptedDialogs dialogs;
};

} // namespace

TEST_F(Vehiculos, NewVehiclesAndTheirCardsAreNumberedInTheCompany)
{
    TDMVehiculos dm(sesion);
    // The two arguments preset the carrier and the vehicle type; the code is the next one in the
    // company.
    dm.Nuevo(2, "Remolque");
    EXPECT_EQ(dm.Vehiculo().value("CODIGO").toInt(), 1);
    EXPECT_EQ(dm.Vehiculo().value("ALQUILADO").toInt(), 0);
    EXPECT_EQ(dm.Vehiculo().value("CODTRANSPORTISTA").toInt(), 2);
    EXPECT_EQ(dm.Vehiculo().asString("TIPO"), "Remolque");
    dm.Vehiculo().setValue("MATRICULA", "1234ABC");
    for (const char* n : {"A-1", "B-2", "C-3"}) {
        // Each card is numbered while the earlier ones are still unsaved, so the numbering has to
        // count the cards in the open record as well as those in the table.
        dm.NuevaTarjeta();
        dm.Tarjetas().setValue("DESCRIPCION", "Gasóleo");
        dm.Tarjetas().setValue("NUMTARJETA", n);
        dm.Tarjetas().post();
    }
    ASSERT_TRUE(dm.Guardar());
    EXPECT_EQ(valor("SELECT LIST(CODTARJETA, ',') FROM (SELECT CODTARJETA FROM VEHICULOSTARJETAS WHERE CODVEHICULO = 1 "
                    "ORDER BY CODTARJETA)").toString(), "1,2,3");
    EXPECT_EQ(valor("SELECT MATRICULA FROM VEHICULOS WHERE EMPRESA = 1 AND CODIGO = 1").toString(), "1234ABC");
    // Reopening loads the three stored cards, and the next one gets 3 + 1 = 4. Cancelar then drops
    // it.
    ASSERT_TRUE(dm.Modifica(1));
    dm.NuevaTarjeta();
    EXPECT_EQ(dm.Tarjetas().value("CODTARJETA").toInt(), 4) << "after the highest card of the vehicle";
    dm.Cancelar();
    dm.Nuevo();
    EXPECT_EQ(dm.Vehiculo().value("CODIGO").toInt(), 2);
    dm.Cancelar();
}

TEST_F(Vehiculos, APlateAndACarrierAreRequiredAndACardNeedsItsData)
{
    TDMVehiculos dm(sesion);
    // Opened without a carrier, so both required values are missing. The checks come one at a
    // time: first the plate and, once that is filled in, the carrier.
    dm.Nuevo();
    EXPECT_FALSE(dm.Guardar());
    dm.Vehiculo().setValue("MATRICULA", "V-1");
    EXPECT_FALSE(dm.Guardar());
    dm.NuevaTarjeta();
    // Posting a card directly lets Refused reach the caller, whereas Guardar turns its refusals
    // into a box. This is why the list of texts below holds the two messages of Guardar and none
    // about cards.
    EXPECT_THROW(dm.Tarjetas().post(), db::Refused);
    dm.Tarjetas().setValue("DESCRIPCION", "Peaje");
    // A description alone is not enough; the card number is still missing.
    EXPECT_THROW(dm.Tarjetas().post(), db::Refused);
    EXPECT_EQ(dialogs.texts(), QStringList({"Es obligatorio indicar la matrícula del vehículo.",
                                            "Es obligatorio indicar la empresa transportista a la que pertenece el vehículo."}));
    EXPECT_EQ(tareas(), 0);
    EXPECT_EQ(valor("SELECT COUNT(*) FROM VEHICULOS").toInt(), 0);
}

// Changing the inspection date offers to create, move or delete its task; the same date asks
// nothing. Each row: the date set, the answer, the boxes expected and the task's date after.
TEST_F(Vehiculos, TheInspectionDateKeepsItsTaskAfterAsking)
{
    TDMVehiculos dm(sesion);
    const int codigo = crea(dm, "4455KLM");
    ASSERT_TRUE(dm.Modifica(codigo));
    // One step of the sequence. An answer of 0 goes with a null question and means that no box may
    // appear.
    struct Paso {
        QDate fecha;
        int respuesta;
        const char* pregunta;
        QDate tarea; // null: no task
    };
    const QDate d1(2027, 3, 10), d2(2027, 4, 2), d3(2027, 5, 9);
    // The steps build on each other within a single edit. The new date is compared with the task's
    // date and not with the field's previous value: in the seventh step the field is empty and
    // gets d1 again, but the task kept by the earlier No is already on d1, so nothing is asked. A
    // No leaves the task as it was, even when the field has moved on to d3 or been cleared.
    const QList<Paso> pasos = {
        {d1, idNo, "¿Desea crear una nueva tarea en la agenda?", {}},
        {d2, idYes, "¿Desea crear una nueva tarea en la agenda?", d2},
        {d2, 0, nullptr, d2},
        {d3, idNo, "¿Desea actualizar la fecha de la tarea existente?", d2},
        {d1, idYes, "¿Desea actualizar la fecha de la tarea existente?", d1},
        {{}, idNo, "¿Desea eliminar la tarea existente?", d1},
        {d1, 0, nullptr, d1},
        {{}, idYes, "¿Desea eliminar la tarea existente?", {}}};
    for (const Paso& p : pasos) {
        // Forgets the boxes of earlier steps, so the count of one refers to this step alone.
        dialogs.shown.clear();
        // An answer is queued only when a box is expected; an unused one would be taken by a later
        // step.
        if (p.respuesta) dialogs.answer(p.respuesta);
        if (p.fecha.isValid()) dm.Vehiculo().setValue("FECHAITV", p.fecha);
        else dm.Vehiculo().clear("FECHAITV");
        const QString paso = p.fecha.toString(Qt::ISODate) + " -> " + QString::number(p.respuesta);
        if (p.pregunta) {
            ASSERT_EQ(dialogs.shown.size(), 1) << paso.toStdString();
            EXPECT_EQ(dialogs.shown[0].text, QString::fromUtf8(p.pregunta)) << paso.toStdString();
            EXPECT_EQ(dialogs.shown[0].defaultButton(), 1) << "Yes preselected";
        } else {
            EXPECT_TRUE(dialogs.shown.isEmpty()) << paso.toStdString() << ": " << dialogs.texts().join("|").toStdString();
        }
        // An empty task list becomes a null date, which equals the null date the table uses for no
        // task.
        const QDate tarea = dm.Tareas().isEmpty() ? QDate() : dm.Tareas().asDate("FECHA");
        EXPECT_EQ(tarea, p.tarea) << paso.toStdString();
    }
}

TEST_F(Vehiculos, ANewTaskCarriesTheSubjectTypeAndTimeAndFollowsTheVehiclesSave)
{
    TDMVehiculos dm(sesion);
    const int codigo = crea(dm, "4455KLM");
    ASSERT_TRUE(dm.Modifica(codigo));
    // No answer is queued here, and the question still ends in a new task, as the count of one
    // after the second save shows.
    dm.Vehiculo().setValue("FECHAITV", QDate(2027, 3, 10));
    EXPECT_EQ(tareas(), 0) << "not committed before the vehicle";
    // The task belongs to the vehicle's edit: cancelling discards both, and the date must be set
    // again below to get a task.
    dm.Cancelar();
    EXPECT_EQ(tareas(), 0) << "a cancelled edit leaves no task";

    ASSERT_TRUE(dm.Modifica(codigo));
    dm.Vehiculo().setValue("FECHAITV", QDate(2027, 3, 10));
    ASSERT_TRUE(dm.Guardar());
    ASSERT_EQ(tareas(), 1);
    EXPECT_EQ(valor("SELECT ASUNTO FROM TAREAS").toString(), "Caduca ITV de 4455KLM");
    EXPECT_EQ(valor("SELECT TIPO FROM TAREAS").toInt(), 4);
    EXPECT_EQ(valor("SELECT FECHA FROM TAREAS").toDate(), QDate(2027, 3, 10));
    EXPECT_EQ(valor("SELECT HORA FROM TAREAS").toTime(), QTime(8, 0));
    EXPECT_EQ(valor("SELECT TIPOELEMENTO FROM TAREAS").toString(), "VEHICULO");
    // For a task on the vehicle itself, the element code and the vehicle code are the same number.
    EXPECT_EQ(valor("SELECT CODIGOELEMENTO FROM TAREAS").toInt(), codigo);
    EXPECT_EQ(valor("SELECT CODIGOVEHICULO FROM TAREAS").toInt(), codigo);
    // Comes from the permission that SetUp gave to task type 4; the test sets none on the task.
    EXPECT_EQ(valor("SELECT PERMISOCOMPARTIR FROM TAREAS").toString(), "Taller") << "the type's permission";
    EXPECT_EQ(valor("SELECT TERMINADO FROM TAREAS").toInt(), 0);
}

TEST_F(Vehiculos, EachCardHasItsOwnTask)
{
    TDMVehiculos dm(sesion);
    dm.Nuevo(1);
    dm.Vehiculo().setValue("MATRICULA", "9000BBB");
    for (const char* n : {"111", "222"}) {
        dm.NuevaTarjeta();
        dm.Tarjetas().setValue("DESCRIPCION", "Solred");
        dm.Tarjetas().setValue("NUMTARJETA", n);
        // Each card gets a date, so saving this new vehicle has to leave two tasks, told apart by
        // the card number in CODIGOELEMENTO2.
        dm.Tarjetas().setValue("FECHAVENCIMIENTO", QDate(2027, 1, 31));
        dm.Tarjetas().post();
    }
    ASSERT_TRUE(dm.Guardar());
    ASSERT_EQ(tareas("TIPO = 18"), 2);
    // The subject is put together from the card number, the plate and the description.
    EXPECT_EQ(valor("SELECT ASUNTO FROM TAREAS WHERE CODIGOELEMENTO2 = 2").toString(), "Vence tarjeta 222 de 9000BBB, Solred");
    ASSERT_TRUE(dm.Modifica(1));
    // Moves to card 1 and changes its date alone. Were tasks found by vehicle and type without the
    // card number, the task of card 2 could move instead.
    dm.Tarjetas().first();
    dm.Tarjetas().edit();
    dm.Tarjetas().setValue("FECHAVENCIMIENTO", QDate(2027, 6, 30));
    dm.Tarjetas().post();
    ASSERT_TRUE(dm.Guardar());
    EXPECT_EQ(valor("SELECT FECHA FROM TAREAS WHERE CODIGOELEMENTO2 = 1").toDate(), QDate(2027, 6, 30));
    EXPECT_EQ(valor("SELECT FECHA FROM TAREAS WHERE CODIGOELEMENTO2 = 2").toDate(), QDate(2027, 1, 31));
}

TEST_F(Vehiculos, TachographDatesFollowTheCompanySettings)
{
    TDMVehiculos dm(sesion);
    const int codigo = crea(dm, "1111CCC");
    ASSERT_TRUE(dm.Modifica(codigo));
    // With no download period configured there is nothing to add, so the next date stays empty
    // instead of repeating the last one.
    dm.Vehiculo().setValue("TACOGRAFOULTIMADESCARGA", QDate(2027, 1, 10));
    EXPECT_TRUE(dm.Vehiculo().isNull("TACOGRAFOPROXIMADESCARGA")) << "no period set";
    dm.Cancelar();

    // The module was created before this change and must use the new values, so the settings have
    // to be read when they are needed and not once at the start.
    ajustes.EmpresaTacografoDescargaDias = 90;
    ajustes.EmpresaAgendaTacografos = true;
    aplica();
    ASSERT_TRUE(dm.Modifica(codigo));
    // Filled in before the date, so that the number is there when the task's subject is put
    // together.
    dm.Vehiculo().setValue("TACOGRAFONUMERO", "T-77");
    dm.Vehiculo().setValue("TACOGRAFOULTIMADESCARGA", QDate(2027, 1, 10));
    // Ninety days after 10 January 2027: 21 to the end of January, 28 in February, 31 in March and
    // 10 more, which is 10 April.
    EXPECT_EQ(dm.Vehiculo().asDate("TACOGRAFOPROXIMADESCARGA"), QDate(2027, 4, 10));
    ASSERT_TRUE(dm.Guardar());
    EXPECT_EQ(valor("SELECT ASUNTO FROM TAREAS WHERE TIPO = 9").toString(), "Descarga de tacógrafo T-77 de 1111CCC");
}

TEST_F(Vehiculos, SellingTheVehicleFinishesItsOpenTasks)
{
    // Four tasks for code 1, each a different case. The first names the vehicle by CODIGOELEMENTO,
    // the second by CODIGOVEHICULO, the third is already finished, and the fourth belongs to a
    // driver who happens to have the same code.
    exec("INSERT INTO TAREAS (EMPRESA, CODIGO, TIPO, FECHA, HORA, ASUNTO, ASUNTOAMPLIADO, TERMINADO, TIPOELEMENTO, CODIGOELEMENTO) "
         "VALUES (1, 1, 4, '2027-01-01', '08:00', 'ITV', 'Llevar papeles  ', 0, 'VEHICULO', 1)");
    exec("INSERT INTO TAREAS (EMPRESA, CODIGO, TIPO, FECHA, HORA, ASUNTO, TERMINADO, TIPOELEMENTO, CODIGOVEHICULO) "
         "VALUES (1, 2, 1, '2027-01-02', '08:00', 'Ruedas', 0, 'VEHICULO', 1)");
    exec("INSERT INTO TAREAS (EMPRESA, CODIGO, TIPO, FECHA, HORA, ASUNTO, ASUNTOAMPLIADO, TERMINADO, TIPOELEMENTO, CODIGOELEMENTO) "
         "VALUES (1, 3, 2, '2026-01-01', '08:00', 'Seguro', 'Hecho', 1, 'VEHICULO', 1)");
    exec("INSERT INTO TAREAS (EMPRESA, CODIGO, TIPO, FECHA, HORA, ASUNTO, TERMINADO, TIPOELEMENTO, CODIGOELEMENTO) "
         "VALUES (1, 4, 5, '2027-01-01', '08:00', 'Carnet', 0, 'CONDUCTOR', 1)");
    TDMVehiculos dm(sesion);
    // The tasks were inserted for vehicle 1 before it existed, so the test makes no sense unless
    // the new vehicle really gets that code.
    ASSERT_EQ(crea(dm, "2222DDD"), 1);
    ASSERT_TRUE(dm.Modifica(1));
    dialogs.answer(idYes);
    // Setting the sale date brings up the question. After a Yes the open-task list is empty at
    // once, and the result is read from the table after Guardar.
    dm.Vehiculo().setValue("FECHAVENTA", QDate(2027, 2, 15));
    EXPECT_EQ(dialogs.texts(), QStringList{"¿Desea marcar como terminadas todas las tareas relacionadas con el vehículo?"});
    EXPECT_TRUE(dm.Tareas().isEmpty()) << "the open-task list follows";
    ASSERT_TRUE(dm.Guardar());
    // The note is added after the existing text and a blank line, with the two trailing spaces
    // kept as they were. The second task had no text, so it gets the note without the blank line.
    EXPECT_EQ(valor("SELECT ASUNTOAMPLIADO FROM TAREAS WHERE CODIGO = 1").toString(), "Llevar papeles  \r\n\r\nBaja 15/02/2027");
    EXPECT_EQ(valor("SELECT ASUNTOAMPLIADO FROM TAREAS WHERE CODIGO = 2").toString(), "Baja 15/02/2027");
    EXPECT_EQ(valor("SELECT ASUNTOAMPLIADO FROM TAREAS WHERE CODIGO = 3").toString(), "Hecho") << "finished tasks untouched";
    // Three, because the task that was finished beforehand is counted along with the two closed
    // now.
    EXPECT_EQ(tareas("TERMINADO = 1 AND CODIGO IN (1, 2, 3)"), 3);
    EXPECT_EQ(tareas("CODIGO = 4 AND TERMINADO = 0"), 1) << "another kind of element";
}

TEST_F(Vehiculos, DriverAndVehicleTachographDownloadsNeverShareATask)
{
    TDMAgenda agenda(sesion);
    // ActualizaAgenda works in the caller's transaction, so its changes are stored by the commit
    // below and not by each call.
    db::Transaction t(database.connection(), db::Isolation::ReadCommitted);
    // The four calls share type 9 and element code 3 and differ in the kind of element. The
    // driver's task must not be found by the vehicle's call, so the second call creates a task of
    // its own; the third finds that one and moves it to June.
    agenda.ActualizaAgenda(t, "CONDUCTOR", QDate(2027, 5, 1), 9, 3, 0, "Descarga de tarjeta de tacógrafo X de Ana", QString());
    agenda.ActualizaAgenda(t, "VEHICULO", QDate(2027, 5, 1), 9, 3, 0, "Descarga de tacógrafo Y de 1234", QString());
    agenda.ActualizaAgenda(t, "VEHICULO", QDate(2027, 6, 1), 9, 3, 0, "Descarga de tacógrafo Y de 1234", QString());
    // The kind is compared with its case, so this spelling matches nothing and the call passes
    // without a box: four calls, three questions.
    agenda.ActualizaAgenda(t, "Vehiculo", QDate(2027, 6, 1), 9, 3, 0, "ignored kind", QString());
    t.commit();
    EXPECT_EQ(dialogs.texts(), QStringList({"¿Desea crear una nueva tarea en la agenda?", "¿Desea crear una nueva tarea en la agenda?",
                                            "¿Desea actualizar la fecha de la tarea existente?"}));
    EXPECT_EQ(valor("SELECT FECHA FROM TAREAS WHERE TIPOELEMENTO = 'CONDUCTOR'").toDate(), QDate(2027, 5, 1));
    EXPECT_EQ(valor("SELECT FECHA FROM TAREAS WHERE TIPOELEMENTO = 'VEHICULO'").toDate(), QDate(2027, 6, 1));
    EXPECT_TRUE(valor("SELECT CODIGOVEHICULO FROM TAREAS WHERE TIPOELEMENTO = 'CONDUCTOR'").isNull());
}

TEST(AgendaEstilos, RowsAreColouredByTheirDate)
{
    // The day is passed in and not taken from the clock, so the limits are fixed: two or more days
    // ahead is not due, one day ahead has its own style, and today already counts as overdue.
    const QDate hoy(2027, 3, 10);
    EXPECT_EQ(EstiloTarea(hoy.addDays(2), hoy), EstiloAgenda::NoVencido);
    EXPECT_EQ(EstiloTarea(hoy.addDays(40), hoy), EstiloAgenda::NoVencido);
    EXPECT_EQ(EstiloTarea(hoy.addDays(1), hoy), EstiloAgenda::FaltaUnDia);
    EXPECT_EQ(EstiloTarea(hoy, hoy), EstiloAgenda::Vencido);
    EXPECT_EQ(EstiloTarea(hoy.addDays(-5), hoy), EstiloAgenda::Vencido);
}

TEST_F(Vehiculos, TheListFiltersAndTheUsersVisibility)
{
    const QDate hoy = reloj::hoy();
    // The user and the permission are placed in the SQL as written, so the caller passes NULL as a
    // bare word and a permission with its own quotes. The marker %1 occurs twice and fills both
    // the code and the subject.
    auto inserta = [&](int codigo, int dias, int terminado, const QString& usuario, const QString& permiso) {
        exec(QStringLiteral("INSERT INTO TAREAS (EMPRESA, CODIGO, TIPO, FECHA, HORA, ASUNTO, TERMINADO, USUARIO, PERMISOCOMPARTIR) "
                            "VALUES (1, %1, 1, '%2', '08:00', 'T%1', %3, %4, %5)")
                 .arg(codigo).arg(hoy.addDays(dias).toString(Qt::ISODate)).arg(terminado).arg(usuario, permiso));
    };
    // The range used below goes from yesterday to five days ahead. Task 1 lies before it, task 4
    // after it, and task 3 exactly on its last day.
    inserta(1, -3, 0, "NULL", "NULL");
    inserta(2, 0, 1, "NULL", "NULL");
    inserta(3, 5, 0, "7", "NULL");
    inserta(4, 20, 1, "8", "NULL");
    inserta(5, 2, 0, "8", "'Compras'");
    inserta(6, 2, 0, "8", "'Taller'");
    exec("INSERT INTO SEGURIDADUSERS (USERID, LOGINNAME, FULLNAME) VALUES (7, 'ana', 'Ana')");
    // The access row has the name in upper case and the user in lower case; they must still be
    // recognised as the same person for task 5 to be visible.
    exec("INSERT INTO SEGURIDADUSERACCESS (ID, EMPRESA, USERNAME, PERMISSION) VALUES (1, 1, 'ANA', 'Compras')");
    TDMAgenda agenda(sesion);
    auto codigos = [&](TFiltroAgenda f) {
        agenda.FiltrarAgenda(hoy.addDays(-1), hoy.addDays(5), f);
        QStringList r;
        for (int i = 0; i < agenda.Lista().rowCount(); ++i)
            r << agenda.Lista().valueAt(i, agenda.Lista().fieldIndex("CODIGO")).toString();
        // Sorting as text gives a fixed order to compare, and matches the numeric order because
        // the codes have one digit.
        r.sort();
        return r.join(',');
    };
    // Tasks 3, 5 and 6 are unfinished and inside the range. Task 1 is unfinished too, but three
    // days old and so before its start.
    EXPECT_EQ(codigos(TFiltroAgenda::faPendientes), "3,5,6");
    EXPECT_EQ(codigos(TFiltroAgenda::faPendientesFuturas), "3,5,6");
    EXPECT_EQ(codigos(TFiltroAgenda::faFuturas), "3,4") << "on or after the to date, finished or not";
    // Task 4 is also finished, but its date lies beyond the range.
    EXPECT_EQ(codigos(TFiltroAgenda::faTerminadas), "2");
    // This filter ignores the dates: tasks 1 and 4 are outside the range and still listed.
    EXPECT_EQ(codigos(TFiltroAgenda::faTodas), "1,2,3,4,5,6");
    // Up to here tasks of other users were shown as well. The visibility rule is tested from this
    // point, with user 7 signed in.
    sesion.ModoSeguridad = TModoSeguridad::msInterno;
    sesion.Usuario = 7;
    sesion.EstableceSeguridad(std::make_unique<SeguridadCon>(QStringList{"AgendaAdmin"}));
    EXPECT_EQ(codigos(TFiltroAgenda::faTodas), "1,2,3,4,5,6") << "an administrator sees every task";
    sesion.EstableceSeguridad(std::make_unique<SeguridadCon>(QStringList{}));
    // Tasks 1 and 2 have no user, 3 is the user's own and 5 is shared with Compras, granted in the
    // access table and not by the security object, whose list is empty. Task 4 of user 8 is not
    // shared, and task 6 is shared with a permission that user 7 lacks.
    EXPECT_EQ(codigos(TFiltroAgenda::faTodas), "1,2,3,5") << "own tasks, nobody's and those shared with a permission held";
}

TEST(ConsumoVehiculo, LitresPerKilometreAndKilometresPerLitre)
{
    // 300 litres over 11000 - 10000 = 1000 km is 0.3 litres per km or 30 per 100 km; the other way
    // round, 1000 / 300 is kept to four decimals as 3.3333.
    const ConsumoVehiculo c = CalculaConsumo(Currency::fromInt(300), 10000, 11000);
    EXPECT_EQ(c.litrosPorKm, *Currency::parse("0.3"));
    EXPECT_EQ(c.litros100Km(), Currency::fromInt(30));
    EXPECT_EQ(c.kmPorLitro, *Currency::parse("3.3333"));
    // Equal readings give a distance of zero. Both results must be 0, as one of them would
    // otherwise divide by that distance.
    const ConsumoVehiculo uno = CalculaConsumo(Currency::fromInt(50), 12000, 12000);
    EXPECT_EQ(uno.litrosPorKm, Currency()) << "no kilometre span";
    EXPECT_EQ(uno.kmPorLitro, Currency());
    // Here the distance is 800 km but the litres are zero, the divisor of the other result.
    const ConsumoVehiculo sinLitros = CalculaConsumo(Currency(), 100, 900);
    EXPECT_EQ(sinLitros.kmPorLitro, Currency()) << "no litres";
    EXPECT_EQ(sinLitros.litrosPorKm, Currency());
}

TEST_F(Vehiculos, ConsumptionAndLitresPerMonthComeFromTheRefuellings)
{
    TDMVehiculos dm(sesion);
    const int codigo = crea(dm, "3333EEE");
    exec("INSERT INTO REPOSTAJE (EMPRESA, CODIGO, VEHICULOCODIGO, FECHAREPOSTAJE, LITROS, KILOMETROS) VALUES (1, 1, 1, '2027-01-05', 100, 50000)");
    exec("INSERT INTO REPOSTAJE (EMPRESA, CODIGO, VEHICULOCODIGO, FECHAREPOSTAJE, LITROS, KILOMETROS) VALUES (1, 2, 1, '2027-01-20', 150, 50400)");
    exec("INSERT INTO REPOSTAJE (EMPRESA, CODIGO, VEHICULOCODIGO, FECHAREPOSTAJE, LITROS, KILOMETROS) VALUES (1, 3, 1, '2027-02-02', 50, 51000)");
    ASSERT_TRUE(dm.Modifica(codigo));
    const ConsumoVehiculo c = dm.Consumo();
    // The distance is the highest reading less the lowest, 51000 - 50000, and the litres of the
    // three refuellings add up to 300.
    EXPECT_EQ(c.kilometros, 1000);
    EXPECT_EQ(c.litros100Km(), Currency::fromInt(30));
    EXPECT_EQ(c.kmPorLitro, *Currency::parse("3.3333"));
    dm.AbreRepostajes();
    // One row per month: January adds up 100 + 150 litres and February has the remaining 50.
    ASSERT_EQ(dm.LitrosMes().rowCount(), 2);
    dm.LitrosMes().first();
    EXPECT_EQ(dm.LitrosMes().asString("ETIQUETA"), "enero 2027");
    EXPECT_EQ(dm.LitrosMes().asCurrency("LITROS"), Currency::fromInt(250));
    EXPECT_EQ(dm.Repostajes().rowCount(), 3);
    dm.Cancelar();
}

// A line of 1000 invoiced for a trip: 100 % for a tractor alone, the vehicle share with a
// trailer, the trailer share for the trailer.
TEST_F(Vehiculos, IncomeSharesOfTractorsAndTrailers)
{
    // The shares apply to trips made with a trailer. Both are set, as the values SetUp reads for
    // the company are not meant to matter here.
    ajustes.EmpresaViajePorcentajeVehiculo = Currency::fromInt(70);
    ajustes.EmpresaViajePorcentajeRemolque = Currency::fromInt(30);
    aplica();
    TDMVehiculos dm(sesion);
    const int tractor = crea(dm, "T-1");
    const int remolque = crea(dm, "R-1");
    // Trip 1 has a tractor and no trailer, trip 2 has both. The invoice lines point to them by
    // ALBANO and ALBNUMERO.
    exec(QStringLiteral("INSERT INTO VIAJES (EMPRESA, ANO, CODIGO, FECHA, VEHICULOADMISIONCODIGO, KMFIN) VALUES (1, 2027, 1, '2027-02-01', %1, 800)")
             .arg(tractor));
    exec(QStringLiteral("INSERT INTO VIAJES (EMPRESA, ANO, CODIGO, FECHA, VEHICULOADMISIONCODIGO, REMOLQUE, KMFIN) VALUES (1, 2027, 2, '2027-02-02', %1, %2, 500)")
             .arg(tractor).arg(remolque));
    exec("INSERT INTO FACTURAS (EMPRESA, ANO, SERIE, NUMERO, FECHA, CLIRAZONSOCIAL) VALUES (1, 2027, 'A', 7, '2027-02-10', 'Cliente')");
    exec("INSERT INTO FACTURASLINEAS (EMPRESA, ANO, SERIE, NUMERO, CODIGOLINEA, TIPOALBARAN, ALBANO, ALBNUMERO, CONCEPTO, IMPORTE) "
         "VALUES (1, 2027, 'A', 7, 1, 'TRANSPORTE', 2027, 1, 'Solo', 1000)");
    exec("INSERT INTO FACTURASLINEAS (EMPRESA, ANO, SERIE, NUMERO, CODIGOLINEA, TIPOALBARAN, ALBANO, ALBNUMERO, CONCEPTO, IMPORTE) "
         "VALUES (1, 2027, 'A', 7, 2, 'TRANSPORTE-EXTRA', 2027, 2, 'Con remolque', 1000)");
    // Points to the same year and number as trip 2 but is of another kind, so it must not count as
    // income; matching by number alone would add it to both vehicles.
    exec("INSERT INTO FACTURASLINEAS (EMPRESA, ANO, SERIE, NUMERO, CODIGOLINEA, TIPOALBARAN, ALBANO, ALBNUMERO, CONCEPTO, IMPORTE) "
         "VALUES (1, 2027, 'A', 7, 3, 'ALMACEN', 2027, 2, 'Otra clase', 1000)");
    // Opens the vehicle, loads its income for the whole year and returns one text with concept and
    // amount per row, so a single comparison covers rows, order and amounts.
    auto importes = [&](int vehiculo) {
        EXPECT_TRUE(dm.Modifica(vehiculo));
        dm.AbreIngresos(QDate(2027, 1, 1), QDate(2027, 12, 31));
        QStringList r;
        for (int i = 0; i < dm.Ingresos().rowCount(); ++i)
            if (dm.Ingresos().moveTo(i)) r << dm.Ingresos().asString("CONCEPTO") + "=" + QString::fromStdString(dm.Ingresos().asCurrency("IMPORTE").toString(2));
        dm.Cancelar();
        return r.join(", ");
    };
    // The tractor keeps all of the 1000 of trip 1 and 70 % of the 1000 of trip 2, which is 700.
    // The trailer gets the other 300 and nothing from trip 1.
    EXPECT_EQ(importes(tractor), "Solo=1000.00, Con remolque=700.00");
    EXPECT_EQ(importes(remolque), "Con remolque=300.00");
    ASSERT_TRUE(dm.Modifica(tractor));
    // The trips and the invoice are all dated in February, so a range starting in March must be
    // empty.
    dm.AbreIngresos(QDate(2027, 3, 1), QDate(2027, 12, 31));
    EXPECT_TRUE(dm.Ingresos().isEmpty()) << "outside the range";
    dm.AbreIngresos(QDate(2027, 1, 1), QDate(2027, 12, 31));
    // The trip is shown as year and code, and its kilometres come from KMFIN of trip 1.
    EXPECT_EQ(dm.Ingresos().asString("CODVIAJE"), "2027/1");
    EXPECT_EQ(dm.Ingresos().value("KMVEHICULO").toInt(), 800);
    dm.Cancelar();
}

TEST_F(Vehiculos, ExpensesForAllVehiclesAreSharedOnlyAmongTheOwnFleet)
{
    TDMVehiculos dm(sesion);
    // Four vehicles belong to carrier 1, the owner set in SetUp, and one to carrier 2.
    const int propio = crea(dm, "P-1");
    crea(dm, "P-2");
    crea(dm, "P-3");
    crea(dm, "P-4");
    const int ajeno = crea(dm, "A-1", 2);
    exec("INSERT INTO FACTURASAJENAS (EMPRESA, ANO, SERIE, NUMERO, FECHA) VALUES (1, 2027, 'R', 1, '2027-02-10')");
    exec(QStringLiteral("INSERT INTO FACTURASAJENASLINEAS (EMPRESA, ANO, SERIE, NUMERO, CODIGOLINEA, CONCEPTO, SUBTOTAL, VEHICULO, "
                        "GASTOVEHICULOS, KILOMETROS) VALUES (1, 2027, 'R', 1, 1, 'Neumáticos', 300, %1, 0, 1200)").arg(ajeno));
    // This line names no vehicle and is marked as an expense for all of them, while the line above
    // belongs to one vehicle.
    exec("INSERT INTO FACTURASAJENASLINEAS (EMPRESA, ANO, SERIE, NUMERO, CODIGOLINEA, CONCEPTO, SUBTOTAL, GASTOVEHICULOS) "
         "VALUES (1, 2027, 'R', 1, 2, 'Seguro flota', 1000, 1)");
    auto gastos = [&](int vehiculo) {
        EXPECT_TRUE(dm.Modifica(vehiculo));
        dm.AbreGastos(QDate(2027, 1, 1), QDate(2027, 12, 31));
        QStringList r;
        for (int i = 0; i < dm.Gastos().rowCount(); ++i)
            if (dm.Gastos().moveTo(i)) r << dm.Gastos().asString("CONCEPTO") + "=" + QString::fromStdString(dm.Gastos().asCurrency("IMPORTE").toString(2));
        dm.Cancelar();
        return r.join(", ");
    };
    // 1000 / 4 = 250. Counting the outside vehicle as well would give 200.
    EXPECT_EQ(gastos(propio), "Seguro flota=250.00");
    // The outside vehicle has the line in its own name and no part of the shared one.
    EXPECT_EQ(gastos(ajeno), "Neumáticos=300.00");
}

TEST_F(Vehiculos, AVehicleWithTripsIsNotDeleted)
{
    TDMVehiculos dm(sesion);
    const int usado = crea(dm, "U-1");
    const int libre = crea(dm, "L-1");
    dm.NuevaTarjeta();
    // The trip names the vehicle in its delivery field alone, which must be enough to prevent the
    // deletion.
    exec(QStringLiteral("INSERT INTO VIAJES (EMPRESA, ANO, CODIGO, VEHICULOENTREGACODIGO) VALUES (1, 2027, 1, %1)").arg(usado));
    // Gives the other vehicle a stored card, so that deleting it can be seen to remove its cards
    // too.
    exec(QStringLiteral("INSERT INTO VEHICULOSTARJETAS (EMPRESA, CODVEHICULO, CODTARJETA, DESCRIPCION, NUMTARJETA) VALUES (1, %1, 1, 'a', 'b')")
             .arg(libre));
    // Ends the edit, with its unsaved card, before anything is deleted.
    dm.Cancelar();
    EXPECT_FALSE(dm.Elimina(usado));
    EXPECT_EQ(dialogs.texts(), QStringList{"No se puede eliminar este vehículo porque tiene asignado algún transporte."});
    EXPECT_TRUE(dm.Elimina(libre));
    // The one left is the vehicle with the trip.
    EXPECT_EQ(valor("SELECT COUNT(*) FROM VEHICULOS").toInt(), 1);
    EXPECT_EQ(valor("SELECT COUNT(*) FROM VEHICULOSTARJETAS").toInt(), 0);
}

TEST_F(Vehiculos, ACopyLeavesTheEmissionsAndCertificateDatesBehind)
{
    exec("INSERT INTO VEHICULOS (EMPRESA, CODIGO, CODTRANSPORTISTA, MATRICULA, EMISIONESTIPO, FECHAATP, FECHATERMOGRAFO, FECHAITV, MARCA) "
         "VALUES (1, 4, 1, 'C-1', 2, '2027-01-01', '2027-01-02', '2027-01-03', 'Volvo')");
    // Makes 9 the highest code in the destination company, so the copy gets 10 even though the
    // original is number 4.
    exec("INSERT INTO VEHICULOS (EMPRESA, CODIGO, CODTRANSPORTISTA, MATRICULA) VALUES (2, 9, 5, 'X-1')");
    TDMVehiculos dm(sesion);
    // The arguments are the vehicle, the target company, the new carrier and the new code, where 0
    // asks for the next free one.
    EXPECT_EQ(dm.CopiarVehiculo(4, 2, 5, 0), 10) << "the destination's next code";
    EXPECT_EQ(valor("SELECT MARCA || '/' || CODTRANSPORTISTA || '/' || CAST(FECHAITV AS DATE) FROM VEHICULOS WHERE EMPRESA = 2 AND CODIGO = 10")
                  .toString(), "Volvo/5/2027-01-03");
    // COALESCE gives its first value that is not NULL, so one NULL result proves that the three
    // columns are empty. The inspection date, checked above, is copied.
    EXPECT_TRUE(valor("SELECT COALESCE(EMISIONESTIPO, FECHAATP, FECHATERMOGRAFO) FROM VEHICULOS WHERE EMPRESA = 2 AND CODIGO = 10").isNull());
    db::Transaction t(database.connection(), db::Isolation::ReadCommitted);
    // With a transaction passed in, the copy takes the given code 20 and leaves the commit to the
    // caller. After the rollback only vehicles 9 and 10 remain.
    EXPECT_EQ(dm.CopiarVehiculo(4, 2, 5, 20, &t), 20);
    t.rollback();
    EXPECT_EQ(valor("SELECT COUNT(*) FROM VEHICULOS WHERE EMPRESA = 2").toInt(), 2) << "the caller's transaction decides";
}

TEST_F(Vehiculos, TheListShowsActiveVehiclesUnlessAskedForAll)
{
    exec("INSERT INTO VEHICULOS (EMPRESA, CODIGO, CODTRANSPORTISTA, MATRICULA, USO, EMISIONESTIPO, MARCA, MMA, PESOTARA) "
         "VALUES (1, 1, 1, 'A', 2, 1, 'Iveco', 40000, 15000.5)");
    // The dates are worked out from today's so that the limit holds on whatever day the test runs:
    // sold tomorrow is still active, sold today is not.
    exec(QStringLiteral("INSERT INTO VEHICULOS (EMPRESA, CODIGO, CODTRANSPORTISTA, MATRICULA, FECHAVENTA) VALUES (1, 2, 1, 'B', '%1')")
             .arg(reloj::hoy().addDays(1).toString(Qt::ISODate)));
    exec(QStringLiteral("INSERT INTO VEHICULOS (EMPRESA, CODIGO, CODTRANSPORTISTA, MATRICULA, FECHAVENTA) VALUES (1, 3, 1, 'C', '%1')")
             .arg(reloj::hoy().toString(Qt::ISODate)));
    TDMVehiculos dm(sesion);
    dm.AbreLista(false);
    EXPECT_EQ(dm.Lista().rowCount(), 2) << "a sale date of tomorrow is still active";
    dm.Lista().first();
    EXPECT_EQ(dm.Lista().asString("NOMTRANS"), "Propios");
    EXPECT_EQ(dm.Lista().asString("USONOMBRE"), "Reparto");
    EXPECT_EQ(dm.Lista().asString("EMISIONESNOMBRE"), "Euro 5");
    // The brand is joined to further parts that are empty here, and the separating spaces stay;
    // the two at the end are expected.
    EXPECT_EQ(dm.Lista().asString("MARCAMODELO"), "Iveco  ");
    // The load is the maximum weight less the tare: 40000 - 15000.5 = 24999.5.
    EXPECT_EQ(dm.Lista().asCurrency("CARGA"), *Currency::parse("24999.5"));
    dm.AbreLista(true);
    EXPECT_EQ(dm.Lista().rowCount(), 3);
}

// An open carrier shows a vehicle saved for it at once; other carriers are left alone.
TEST_F(Vehiculos, ASavedVehicleRefreshesItsOpenCarrier)
{
    // Two carriers are open at the same time, so the test can check both that the right one is
    // refreshed and that the other is not.
    TDMTransportistas ajeno(sesion), propios(sesion);
    ASSERT_TRUE(ajeno.Consulta(2));
    ASSERT_TRUE(propios.Consulta(1));
    // Fetches all rows first, so that the count taken next is the full number and the increase of
    // one comes from the new vehicle.
    ajeno.Vehiculos().fetchAll();
    propios.Vehiculos().fetchAll();
    const int antes = ajeno.Vehiculos().rowCount();
    int refrescosPropios = 0;
    // Connected to the carrier that must not react; a count above zero would mean that a save
    // refreshes carriers it does not concern.
    QObject::connect(&propios, &TDMTransportistas::VehiculosRefrescados, [&] { ++refrescosPropios; });

    TDMVehiculos dm(sesion);
    // Saved through a separate module for carrier 2. Nothing reopens the carrier afterwards, so
    // the extra row can only come from its own refresh.
    crea(dm, "1234-BBB", 2);

    EXPECT_EQ(ajeno.Vehiculos().rowCount(), antes + 1);
    EXPECT_EQ(refrescosPropios, 0);
}
