// The trips data module over real databases: numbering, saving with every child in one
// transaction, the renumbering after a number taken meanwhile, totals, carrier and driver
// prices, the commission plug-in and the trip list.
#include <QThread>
#include <memory>
#include <vector>
#include <gtest/gtest.h>

#include "base/Excepciones.h"
#include "core/Configuracion.h"
#include "core/ContextoSesion.h"
#include "core/DModPrincipal.h"
#include "core/tests/ConfiguracionPrueba.h"
#include "core/tests/ScriptedDialogs.h"
#include "db/Connection.h"
#include "db/Error.h"
#include "db/Query.h"
#include "db/Transaction.h"
#include "testsupport/TestDatabase.h"
#include "trips/DModViajes.h"
#include "base/Reloj.h"

namespace {

// The text must be a well-formed amount, since the parse result is dereferenced without a check;
// use it for constants written in the tests, not for values read at run time.
Currency dinero(const char* s) { return *Currency::parse(s); }
// Record set fields take a QVariant. Wrapping a Currency keeps the amount a decimal all the way,
// so 12.5 or 333.33 does not pass through a double.
QVariant importe(const char* s) { return QVariant::fromValue(dinero(s)); }

// Tests compare this text whole with what the module shows, so a change of wording or accent in
// the module has to be made here too.
const QString kClash = QStringLiteral("Otro usuario ha creado un viaje con el mismo código. Su código ha sido cambiado.");
const QString kProblema = QStringLiteral("En estos momentos existe algún problema que impide guardar viajes.");

// GoogleTest builds a new fixture for each test, so rows, settings and recorded dialogs do not
// carry over from one test to the next. Within one test they do, which matters in the tests that
// loop over several cases.
class Viajes : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The company needs its row in the database as well as its settings in memory. The
        // settings are filled by hand below and not read from this row, so the two have to agree
        // on company 1.
        exec("INSERT INTO EMPRESAS (CODIGO, RAZONSOCIAL) VALUES (1, 'Principal')");
        empresa.EmpresaCodigo = 1;
        empresa.EmpresaClientesEmpresa = 1;
        // This is the rate a line gets when the test gives none: a line of 1000 then carries 210
        // of tax. Many expected totals below rest on it.
        empresa.TipoIVA = Currency::fromInt(21);
        empresa.TipoImpuesto = 1;
        empresa.EmpresaDecimalesCalculos = 2;
        empresa.DecCalculosIntermedios = 2;
        empresa.EmpresaViajeEstadoDefecto = -1;
        sesion.EstableceEmpresa(empresa);
    }
    // Changes the fixture's own settings and hands them to the session again. They accumulate, so
    // a loop over cases has to set every field it varies in each pass. Settings that act when the
    // module is built, such as the commission library, have to be in place before the TDMViajes is
    // created.
    void ajusta(const std::function<void(TAjustesEmpresa&)>& f)
    {
        f(empresa);
        sesion.EstableceEmpresa(empresa);
    }
    // Runs beside the module, straight on the test database's connection. The tests use it to
    // prepare rows and to play another user who writes while a trip is open in the module.
    void exec(const QString& sql, const QVariantMap& p = {}) { testsupport::exec(database.connection(), sql, p); }
    void exec(const char* sql) { exec(QString::fromUtf8(sql)); }
    QVariant scalar(const QString& sql) { return testsupport::scalar(database.connection(), sql); }
    // A null becomes 0 here. That is harmless with COUNT, but a MAX or SUM over no rows cannot be
    // told from a real 0 this way.
    int entero(const QString& sql) { return scalar(sql).toInt(); }
    // New trips are expected to carry the year of this clock. Rows that must share a year with
    // them, or lie in the year before, are written relative to it instead of with a fixed year.
    int ano() const { return reloj::hoy().year(); }
    // Gives the texts in the order shown. Comparing the whole list with a single message also
    // proves that no other message appeared.
    QStringList mostrados() const
    {
        QStringList t;
        for (const auto& s : dialogs.shown) t << s.text;
        return t;
    }

    // A line of the open trip.
    void linea(TDMViajes& dm, const char* importeLinea, const char* cantidad = "1", bool unitario = false,
               const char* unidades = nullptr, const char* iva = nullptr)
    {
        // The module must already have a trip in edit or insert state. The new line gets its
        // number and defaults here; a null iva or unidades leaves the default in place.
        dm.NuevaLinea();
        db::RecordSet& l = dm.Lineas();
        if (iva) l.setValue(QStringLiteral("TIPOIVA"), importe(iva));
        if (unidades) l.setValue(QStringLiteral("TIPOUNIDADES"), QString::fromLatin1(unidades));
        // With 0 the amount is the price of the whole line, with 1 it is a price per unit: 30 with
        // a quantity of 2500 gives 75000.
        l.setValue(QStringLiteral("PRECIOUNITARIO"), unitario ? 1 : 0);
        // This column holds the quantity whatever the unit is, so it also carries kilos when the
        // unit is Kg.
        l.setValue(QStringLiteral("KILOMETROS"), importe(cantidad));
        l.setValue(QStringLiteral("IMPORTE"), importe(importeLinea));
        // Posting the line also brings the trip's totals up to date; the tests read BASE1 or TOTAL
        // right after this call without asking for a recalculation.
        l.post();
    }

    // The order of these members matters: the session is built from the database's connection, so
    // the database has to be constructed before it and destroyed after it.
    testsupport::TestDatabase database;
    TContextoSesion sesion{database.connection(), database.connection()};
    ScriptedDialogs dialogs;
    TAjustesEmpresa empresa;
};

// Last year's highest number in company 1 is 7. Without a yearly restart the next trip is 7 + 1 =
// 8; with it the current year has no trips yet and starts at 1. Trip 50 of company 2 would give 51
// if the companies shared one numbering.
TEST_F(Viajes, NumeraPorEmpresaYSegunReinicioAnual)
{
    exec(QStringLiteral("INSERT INTO VIAJES (EMPRESA, ANO, CODIGO) VALUES (1, :A, 7)"), {{"A", ano() - 1}});
    exec("INSERT INTO VIAJES (EMPRESA, ANO, CODIGO) VALUES (2, 2001, 50)");
    struct Caso {
        bool reiniciar;
        int esperado;
    };
    for (const Caso c : {Caso{false, 8}, Caso{true, 1}}) {
        ajusta([&](TAjustesEmpresa& e) { e.EmpresaViajeReiniciarNumeracion = c.reiniciar; });
        TDMViajes dm(sesion);
        dm.NuevoViaje();
        EXPECT_EQ(dm.Viajes().asInt("ANO"), ano());
        EXPECT_EQ(dm.Viajes().asInt("CODIGO"), c.esperado) << c.reiniciar;
        EXPECT_EQ(dm.CodigoViajeOrig, c.esperado);
        dm.CancelaViaje();
    }
}

TEST_F(Viajes, GuardaElViajeConTodosSusHijos)
{
    TDMViajes dm(sesion);
    dm.NuevoViaje();
    const int codigo = int(dm.Viajes().asInt("CODIGO"));
    linea(dm, "100");
    linea(dm, "50");
    dm.NuevaParada();
    dm.Paradas().setValue("NOTA", QStringLiteral("Aduana"));
    dm.Paradas().post();
    dm.NuevoGasto();
    dm.Gastos().setValue("IMPORTE", importe("12"));
    dm.Gastos().post();
    dm.Guarda();
    // The column names are parameters because the tables name their key differently: ANO and
    // CODVIAJE in the lines, VIAJEANO and VIAJECODIGO in stops and expenses. Each arg call fills
    // the lowest placeholder left, so name and value have to alternate.
    const QString donde = QStringLiteral(" WHERE EMPRESA = 1 AND %1 = %2 AND %3 = %4");
    EXPECT_EQ(entero(QStringLiteral("SELECT COUNT(*) FROM VIAJES") + donde.arg("ANO").arg(ano()).arg("CODIGO").arg(codigo)), 1);
    EXPECT_EQ(entero(QStringLiteral("SELECT COUNT(*) FROM VIAJESLINEAS") + donde.arg("ANO").arg(ano()).arg("CODVIAJE").arg(codigo)), 2);
    EXPECT_EQ(entero(QStringLiteral("SELECT MAX(NUMEROLINEA) FROM VIAJESLINEAS")), 2);
    EXPECT_EQ(entero(QStringLiteral("SELECT COUNT(*) FROM VIAJESPARADAS") + donde.arg("VIAJEANO").arg(ano()).arg("VIAJECODIGO").arg(codigo)), 1);
    EXPECT_EQ(entero(QStringLiteral("SELECT COUNT(*) FROM VIAJESGASTOS") + donde.arg("VIAJEANO").arg(ano()).arg("VIAJECODIGO").arg(codigo)), 1);
    // 100 + 50 from the two lines; the expense of 12 is stored with the trip but does not enter
    // the taxable base.
    EXPECT_EQ(scalar("SELECT BASEIMPONIBLE FROM VIAJES").value<Currency>(), dinero("150"));

    // Editing again continues the line numbers after the saved ones.
    ASSERT_TRUE(dm.AbreViaje(ano(), codigo));
    dm.EditaViaje();
    // The counter is taken from the saved lines when the trip is opened for editing. Starting
    // again at 1 would clash with the numbers already stored.
    EXPECT_EQ(dm.UltimaLineaViaje, 2);
    linea(dm, "10");
    EXPECT_EQ(dm.Lineas().asInt("NUMEROLINEA"), 3);
    // A new line cancelled leaves its number to the next one.
    dm.NuevaLinea();
    EXPECT_EQ(dm.Lineas().asInt("NUMEROLINEA"), 4);
    dm.Lineas().cancel();
    // The counter had gone to 4 for the cancelled line and goes back to 3, so the stored numbers
    // end up as 1,2,3,4 without a gap.
    EXPECT_EQ(dm.UltimaLineaViaje, 3);
    linea(dm, "5");
    EXPECT_EQ(dm.Lineas().asInt("NUMEROLINEA"), 4);
    dm.Guarda();
    // 150 saved before, plus 10 and 5; the cancelled line adds nothing.
    EXPECT_EQ(scalar("SELECT BASEIMPONIBLE FROM VIAJES").value<Currency>(), dinero("165"));
    // LIST takes the rows as they reach it, hence the inner query that sorts them; without it the
    // text could come out in another order.
    EXPECT_EQ(scalar(QStringLiteral("SELECT LIST(NUMEROLINEA, ',') FROM (SELECT NUMEROLINEA FROM VIAJESLINEAS")
                     + donde.arg("ANO").arg(ano()).arg("CODVIAJE").arg(codigo) + QStringLiteral(" ORDER BY NUMEROLINEA)")).toString(),
              QStringLiteral("1,2,3,4"));
}

TEST_F(Viajes, UnFalloNoDejaNadaYConservaLoEscrito)
{
    // The rule sits on a child table, so the trip and its line are valid by themselves and only
    // the expense is refused. The counts of 0 after the failed save therefore show that parent and
    // children share one transaction.
    exec("ALTER TABLE VIAJESGASTOS ADD CONSTRAINT CK_GASTO_PRUEBA CHECK (IMPORTE >= 0)");
    TDMViajes dm(sesion);
    dm.NuevoViaje();
    linea(dm, "100");
    dm.NuevoGasto();
    dm.Gastos().setValue("IMPORTE", importe("-1"));
    dm.Gastos().post();
    EXPECT_THROW(dm.Guarda(), db::Error);
    EXPECT_EQ(entero("SELECT COUNT(*) FROM VIAJES"), 0);
    EXPECT_EQ(entero("SELECT COUNT(*) FROM VIAJESLINEAS"), 0);
    // The entry is still there: corrected, it saves.
    dm.Gastos().edit();
    dm.Gastos().setValue("IMPORTE", importe("1"));
    dm.Gastos().post();
    dm.Guarda();
    EXPECT_EQ(entero("SELECT COUNT(*) FROM VIAJES"), 1);
    EXPECT_EQ(entero("SELECT COUNT(*) FROM VIAJESLINEAS"), 1);
    EXPECT_EQ(entero("SELECT COUNT(*) FROM VIAJESGASTOS"), 1);
}

TEST_F(Viajes, NumeroTomadoPorOtroUsuarioRenumeraElViajeYSusHijos)
{
    TDMViajes dm(sesion);
    dm.NuevoViaje();
    const int codigo = int(dm.Viajes().asInt("CODIGO"));
    ASSERT_EQ(codigo, 1);
    QList<int> claves;
    // The signal carries the trip's new number. The list must end up as exactly one 2, so a signal
    // sent twice or with the old number would be noticed.
    QObject::connect(&dm, &TDMViajes::CambiaClave, [&claves](int c) { claves << c; });
    // Several lines and one row in each other child table, so that a renumbering which forgets a
    // table, or moves just the current line, is caught by the counts under number 2.
    for (const char* i : {"10", "20", "30"}) linea(dm, i);
    dm.NuevaParada();
    dm.Paradas().post();
    dm.NuevaIncidencia();
    dm.Incidencias().setValue("IMPORTE", importe("5"));
    dm.Incidencias().post();
    dm.NuevoGasto();
    dm.Gastos().setValue("IMPORTE", importe("7"));
    dm.Gastos().post();
    // Another user saves trip 1 with a line of its own meanwhile.
    exec(QStringLiteral("INSERT INTO VIAJES (EMPRESA, ANO, CODIGO, OBSERVACIONESGENERALES) VALUES (1, :A, 1, 'Ajeno')"), {{"A", ano()}});
    // This line has the same key as the first line of the open trip, and its 999 is easy to spot:
    // had lines of both trips been mixed, the sum of 60 or the count of 1 below would fail.
    exec(QStringLiteral("INSERT INTO VIAJESLINEAS (EMPRESA, ANO, CODVIAJE, NUMEROLINEA, IMPORTE) VALUES (1, :A, 1, 1, 999)"), {{"A", ano()}});

    dm.Guarda();
    EXPECT_EQ(mostrados(), QStringList{kClash});
    EXPECT_EQ(dm.Viajes().asInt("CODIGO"), 2);
    EXPECT_EQ(claves, QList<int>{2});
    EXPECT_EQ(entero("SELECT COUNT(*) FROM VIAJESLINEAS WHERE CODVIAJE = 2"), 3);
    EXPECT_EQ(entero("SELECT COUNT(*) FROM VIAJESPARADAS WHERE VIAJECODIGO = 2"), 1);
    EXPECT_EQ(entero("SELECT COUNT(*) FROM VIAJESINCIDENCIAS WHERE VIAJECODIGO = 2"), 1);
    EXPECT_EQ(entero("SELECT COUNT(*) FROM VIAJESGASTOS WHERE VIAJECODIGO = 2"), 1);
    EXPECT_EQ(scalar("SELECT SUM(IMPORTE) FROM VIAJESLINEAS WHERE CODVIAJE = 2").value<Currency>(), dinero("60"));
    // The other user's trip is untouched.
    EXPECT_EQ(entero("SELECT COUNT(*) FROM VIAJESLINEAS WHERE CODVIAJE = 1"), 1);
    EXPECT_EQ(scalar("SELECT OBSERVACIONESGENERALES FROM VIAJES WHERE CODIGO = 1").toString(), QStringLiteral("Ajeno"));
    // The lines add up to 60, and 21 % of that is 12.60. The incident of 5 and the expense of 7
    // stay out of the total.
    EXPECT_EQ(scalar("SELECT TOTAL FROM VIAJES WHERE CODIGO = 2").value<Currency>(), dinero("72.60"));
    // The module follows the saved trip: its children read back under the new number.
    EXPECT_EQ(dm.Lineas().rowCount(), 3);
    EXPECT_EQ(dm.Lineas().asInt("CODVIAJE"), 2);
}

// Eleven other users are saving new trips 1 to 11 while this one saves its new trip 1; they
// commit one after another while it waits. Its renumbering waits for the saves in course and
// takes 12 at once, instead of trying 2, 3 and on, each still being saved, until it gives up.
TEST_F(Viajes, ViajesNuevosDeOtrosEnCursoNoAgotanLasRenumeraciones)
{
    TDMViajes dm(sesion);
    dm.NuevoViaje();
    ASSERT_EQ(dm.Viajes().asInt("CODIGO"), 1);
    linea(dm, "10");
    // Connections are declared before the transactions that run on them, so the transactions are
    // destroyed first.
    std::vector<std::unique_ptr<db::Connection>> otros;
    std::vector<std::unique_ptr<db::Transaction>> guardando;
    for (int codigo = 1; codigo <= 11; ++codigo) {
        otros.push_back(std::make_unique<db::Connection>());
        otros.back()->open(database.params());
        // One connection and one transaction for each user keeps the eleven inserts uncommitted at
        // the same time, as they would be with real users.
        guardando.push_back(std::make_unique<db::Transaction>(*otros.back()));
        db::Query q(*guardando.back(), QStringLiteral("INSERT INTO VIAJES (EMPRESA, ANO, CODIGO) VALUES (1, :A, :C)"));
        q.bind(QStringLiteral("A"), ano()).bind(QStringLiteral("C"), codigo).execute();
    }
    // The commits need a thread of their own, because Guarda blocks this one while it waits for
    // them; committing after Guarda on this thread would leave both sides waiting.
    QThread* confirman = QThread::create([&] {
        for (auto& t : guardando) {
            // The pause comes before each commit, the first included, so the save normally starts
            // with all eleven transactions still open. The last commit comes after about 1.1
            // seconds.
            QThread::msleep(100);
            t->commit();
        }
    });
    confirman->start();
    dm.Guarda();
    // The thread works on the vectors by reference, so it has to be finished before they are
    // destroyed and before the thread object is deleted.
    confirman->wait();
    delete confirman;
    EXPECT_EQ(mostrados(), QStringList{kClash});
    EXPECT_EQ(dm.Viajes().asInt("CODIGO"), 12);
    EXPECT_EQ(entero("SELECT COUNT(*) FROM VIAJESLINEAS WHERE CODVIAJE = 12"), 1);
    // The other users' eleven trips plus this one; the attempt with number 1 left nothing behind.
    EXPECT_EQ(entero("SELECT COUNT(*) FROM VIAJES"), 12);
}

TEST_F(Viajes, SinSalidaTrasLasRenumeracionesNoGuardaNada)
{
    // Every trip has CLAVE 0 and this constraint lets only one exist: each save is refused as
    // a duplicate, and the clerk is told once, when the last number has been tried.
    exec("ALTER TABLE VIAJES ADD CONSTRAINT UQ_VIAJES_PRUEBA UNIQUE (CLAVE)");
    // The row that occupies CLAVE 0 belongs to last year, so it does not share a key with the new
    // trip. The refusal comes from the added constraint alone, and no other number can cure it.
    exec(QStringLiteral("INSERT INTO VIAJES (EMPRESA, ANO, CODIGO, CLAVE) VALUES (1, :A, 40, 0)"), {{"A", ano() - 1}});
    TDMViajes dm(sesion);
    dm.NuevoViaje();
    linea(dm, "10");
    EXPECT_THROW(dm.Guarda(), db::Error);
    // The list holds just the final message: the notice of a changed number must not appear for a
    // trip that was not saved.
    EXPECT_EQ(mostrados(), QStringList{kProblema});
    // The one trip left is number 40, inserted by the test itself.
    EXPECT_EQ(entero("SELECT COUNT(*) FROM VIAJES"), 1);
    EXPECT_EQ(entero("SELECT COUNT(*) FROM VIAJESLINEAS"), 0);
}

TEST_F(Viajes, CambioManualDelCodigo)
{
    exec(QStringLiteral("INSERT INTO VIAJES (EMPRESA, ANO, CODIGO) VALUES (1, :A, 5)"), {{"A", ano()}});
    exec(QStringLiteral("INSERT INTO VIAJES (EMPRESA, ANO, CODIGO) VALUES (1, :A, 6)"), {{"A", ano()}});
    TDMViajes dm(sesion);
    ASSERT_TRUE(dm.AbreViaje(ano(), 5));
    dm.EditaViaje();
    // The check for a number in use has to leave out the open trip, whose own row already holds 5
    // in the table.
    dm.Viajes().setValue("CODIGO", 5);   // its own number
    EXPECT_TRUE(dialogs.shown.isEmpty());
    // The refusal comes while the field is being set, not at the save, and the field keeps 5, so
    // the trip can still be edited and saved.
    EXPECT_THROW(dm.Viajes().setValue("CODIGO", 6), db::Refused);
    EXPECT_EQ(mostrados(), QStringList{QStringLiteral("El código de transporte indicado ya está siendo utilizado.")});
    EXPECT_EQ(dm.Viajes().asInt("CODIGO"), 5);
    // A trip cannot be left without a number: null is refused in the same way as one already
    // taken.
    EXPECT_THROW(dm.Viajes().setValue("CODIGO", QVariant()), db::Refused);
    // Number 9 is free. The save has to move the existing row to it: finding 9 and no longer 5
    // shows an update of the key, not a second trip.
    dm.Viajes().setValue("CODIGO", 9);
    dm.Guarda();
    EXPECT_EQ(entero("SELECT COUNT(*) FROM VIAJES WHERE CODIGO = 9"), 1);
    EXPECT_EQ(entero("SELECT COUNT(*) FROM VIAJES WHERE CODIGO = 5"), 0);
}

// Trip 3 has a received invoice noted on it, so deleting it answers false without an exception and
// the row stays. Trip 4 has none and goes together with its line, which leaves one trip and no
// lines.
TEST_F(Viajes, ViajeConFacturasNoSeBorra)
{
    exec(QStringLiteral("INSERT INTO VIAJES (EMPRESA, ANO, CODIGO, FACTURASRECIBIDAS) VALUES (1, :A, 3, '1/A/2')"), {{"A", ano()}});
    exec(QStringLiteral("INSERT INTO VIAJES (EMPRESA, ANO, CODIGO) VALUES (1, :A, 4)"), {{"A", ano()}});
    exec(QStringLiteral("INSERT INTO VIAJESLINEAS (EMPRESA, ANO, CODVIAJE, NUMEROLINEA) VALUES (1, :A, 4, 1)"), {{"A", ano()}});
    TDMViajes dm(sesion);
    ASSERT_TRUE(dm.AbreViaje(ano(), 3));
    EXPECT_FALSE(dm.EliminaViaje());
    ASSERT_TRUE(dm.AbreViaje(ano(), 4));
    EXPECT_TRUE(dm.EliminaViaje());
    EXPECT_EQ(entero("SELECT COUNT(*) FROM VIAJES"), 1);
    EXPECT_EQ(entero("SELECT COUNT(*) FROM VIAJESLINEAS"), 0);
}

TEST_F(Viajes, VisibilidadSinUsuarioNoCreaViajes)
{
    sesion.ModoViajes = TModoSeguridadViajes::mvUsuario;
    sesion.Usuario = 0;
    TDMViajes dm(sesion);
    try {
        dm.NuevoViaje();
        // Reached when NuevoViaje does not throw. FAIL returns from the test, so the second half
        // is not run after that.
        FAIL();
    } catch (const EVelmora& e) {
        EXPECT_EQ(e.message(), QStringLiteral("El usuario no tiene permiso para crear nuevos transportes."));
    }
    // The same module is used after the refusal, which must not leave a half-created trip behind.
    // With a user the trip is created under that user, and a delegation of 0 is stored as null.
    sesion.Usuario = 4;
    sesion.Delegacion = 0;
    dm.NuevoViaje();
    EXPECT_EQ(dm.Viajes().asInt("USUARIO"), 4);
    EXPECT_TRUE(dm.Viajes().isNull("DELEGACION"));
}

// ---- totals ----

TEST_F(Viajes, TotalesConRetencion)
{
    TDMViajes dm(sesion);
    dm.NuevoViaje();
    // Set before the line, because posting the line is what computes the totals read below.
    dm.Viajes().setValue("IRPF", importe("15"));
    linea(dm, "1000");
    EXPECT_EQ(dm.Viajes().asCurrency("BASE1"), dinero("1000"));
    EXPECT_EQ(dm.Viajes().asCurrency("IVA1"), dinero("210"));
    EXPECT_EQ(dm.Viajes().asCurrency("IRPFTOTAL"), dinero("150"));
    // 1000 of base plus 210 of VAT minus 150 withheld, which is 15 % of the base and not of the
    // amount with tax.
    EXPECT_EQ(dm.Viajes().asCurrency("TOTAL"), dinero("1060"));
    EXPECT_EQ(dm.Viajes().asCurrency("IVATOTAL"), dinero("210"));
}

TEST_F(Viajes, SeguroMinimo)
{
    TDMViajes dm(sesion);
    dm.NuevoViaje();
    dm.Viajes().setValue("SEGUROPORCENTAJE", importe("1"));
    dm.Viajes().setValue("SEGUROMINIMO", importe("20"));
    linea(dm, "1000");
    // 1 % of 1000 is 10, below the minimum, so 20 is charged. The insurance is part of the taxable
    // base, hence 1020 in the next check.
    EXPECT_EQ(dm.Viajes().asCurrency("TOTALSEGURO"), dinero("20"));
    EXPECT_EQ(dm.Viajes().asCurrency("BASE1"), dinero("1020"));
    dm.Viajes().setValue("SEGUROPORCENTAJE", importe("3"));
    // No line is posted after the change of percentage, so the totals have to be asked for. 3 % of
    // 1000 is 30, over the minimum; it is worked out on the lines without the earlier insurance,
    // as 1020 would give 30.60.
    dm.RecalculaTotalViaje();
    EXPECT_EQ(dm.Viajes().asCurrency("TOTALSEGURO"), dinero("30"));
}

TEST_F(Viajes, KilosPorTonelada)
{
    struct Caso {
        bool kgComoTn;
        const char* unidades;
        const char* total;
    };
    // 30 × 2500 = 75000 is divided by 1000 only when the setting is on and the unit is Kg. The
    // other two cases each drop one of these conditions and keep the full amount.
    for (const Caso c : {Caso{true, "Kg", "75"}, Caso{false, "Kg", "75000"}, Caso{true, "Km", "75000"}}) {
        ajusta([&](TAjustesEmpresa& e) { e.EmpresaViajeKGComoTN = c.kgComoTn; });
        TDMViajes dm(sesion);
        dm.NuevoViaje();
        linea(dm, "30", "2500", true, c.unidades);
        EXPECT_EQ(dm.Lineas().asCurrency("TOTALIMPORTE"), dinero(c.total)) << c.kgComoTn << c.unidades;
        dm.CancelaViaje();
    }
}

// A rate takes the next free slot when it first appears, whatever its size, and later lines of
// that rate add to it: 10 % gets 100 + 50 in slot 1. The taxes are 15 + 42 + 12 = 69, and the
// total is 650 + 69 = 719. An unused slot stays null, not 0.
TEST_F(Viajes, TramosDeImpuestoEnOrdenDeAparicion)
{
    TDMViajes dm(sesion);
    dm.NuevoViaje();
    linea(dm, "100", "1", false, nullptr, "10");
    linea(dm, "200", "1", false, nullptr, "21");
    linea(dm, "50", "1", false, nullptr, "10");
    linea(dm, "300", "1", false, nullptr, "4");
    const db::RecordSet& v = dm.Viajes();
    EXPECT_EQ(v.asCurrency("TIPOIVA1"), dinero("10"));
    EXPECT_EQ(v.asCurrency("BASE1"), dinero("150"));
    EXPECT_EQ(v.asCurrency("TIPOIVA2"), dinero("21"));
    EXPECT_EQ(v.asCurrency("BASE2"), dinero("200"));
    EXPECT_EQ(v.asCurrency("TIPOIVA3"), dinero("4"));
    EXPECT_EQ(v.asCurrency("IVA3"), dinero("12"));
    EXPECT_TRUE(v.isNull("BASE4"));
    EXPECT_EQ(v.asCurrency("TOTALIMPUESTO1"), dinero("69"));
    EXPECT_EQ(v.asCurrency("TOTAL"), dinero("719"));
    // A fifth distinct rate stops the recalculation with the accumulator's message.
    linea(dm, "1", "1", false, nullptr, "7");
    try {
        linea(dm, "1", "1", false, nullptr, "3");
        FAIL();
    } catch (const EVelmora& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Demasiados tipos de impuesto en un mismo documento."));
    }
}

TEST_F(Viajes, DescuentoGeneralEnLineaDejaBasesIgualesASubtotales)
{
    ajusta([](TAjustesEmpresa& e) { e.EmpresaUSARDESCUENTOGENERALENLALINEA = 1; });
    TDMViajes dm(sesion);
    dm.NuevoViaje();
    dm.Viajes().setValue("DESCUENTO", importe("10"));
    linea(dm, "200");
    // The 10 % is already taken off in the line: 200 becomes 180. Subtotal and base must both stay
    // at 180; taking the discount a second time in the totals would give 162.
    EXPECT_EQ(dm.Lineas().asCurrency("TOTALIMPORTE"), dinero("180"));
    EXPECT_EQ(dm.Viajes().asCurrency("SUBTOTAL1"), dinero("180"));
    EXPECT_EQ(dm.Viajes().asCurrency("BASE1"), dinero("180"));
}

TEST_F(Viajes, MargenDelViajeConUsuarioCompartido)
{
    ajusta([](TAjustesEmpresa& e) {
        e.EmpresaCalculoMargen = 2;
        e.EmpresaViajeComisionModo = 1;
        e.EmpresaViajeComisionPorcentaje = dinero("10");
    });
    TDMViajes dm(sesion);
    dm.NuevoViaje();
    linea(dm, "1000");
    // The line just posted is still the current one, so it can be reopened to add the carrier's
    // price.
    dm.Lineas().edit();
    dm.Lineas().setValue("PRECIOTRANSPORTISTA", importe("600"));
    dm.Lineas().setValue("CANTIDADTRANSPORTISTA", importe("1"));
    dm.Lineas().post();
    // The margin is the sale less the carrier's cost, 1000 - 600. With nobody sharing the trip,
    // the user's part is the whole of it.
    EXPECT_EQ(dm.Viajes().value("MARGEN").value<Currency>(), dinero("400"));
    EXPECT_EQ(dm.Viajes().value("MARGENUSUARIO").value<Currency>(), dinero("400"));
    // Setting the second user recalculates at once, with no post in between. The user's margin
    // halves to 200; the commission is 10 % of the full 400, that is 40, and the user's half is
    // 20.
    dm.Viajes().setValue("USUARIOCOMPARTIDO", 3);
    EXPECT_EQ(dm.Viajes().value("MARGENUSUARIO").value<Currency>(), dinero("200"));
    EXPECT_EQ(dm.Viajes().value("COMISION").value<Currency>(), dinero("40"));
    EXPECT_EQ(dm.Viajes().value("COMISIONUSUARIO").value<Currency>(), dinero("20"));
}

TEST_F(Viajes, ComisionConDecimalesGuardadaEnLaEmpresa)
{
    // A 2.5 % commission as the company settings store and read it.
    exec("UPDATE EMPRESAS SET CALCULOMARGEN = 2, VIAJECOMISIONMODO = 1, VIAJECOMISIONPORCENTAJE = 2.5 WHERE CODIGO = 1");
    // Reads the settings back from the database, so the percentage goes through the column's type.
    // Only that value is then passed on to the fixture's settings.
    TAjustesEmpresa leida = LeeAjustesEmpresa(database.connection(), 1);
    EXPECT_EQ(leida.EmpresaViajeComisionPorcentaje, dinero("2.5"));
    ajusta([&](TAjustesEmpresa& e) {
        e.EmpresaCalculoMargen = 2;
        e.EmpresaViajeComisionModo = 1;
        e.EmpresaViajeComisionPorcentaje = leida.EmpresaViajeComisionPorcentaje;
    });
    TDMViajes dm(sesion);
    dm.NuevoViaje();
    linea(dm, "1000");
    dm.Lineas().edit();
    dm.Lineas().setValue("PRECIOTRANSPORTISTA", importe("600"));
    dm.Lineas().setValue("CANTIDADTRANSPORTISTA", importe("1"));
    dm.Lineas().post();
    // 2.5 % of a margin of 400. Had the decimals been lost on the way, 2 % would give 8.
    EXPECT_EQ(dm.Viajes().value("COMISION").value<Currency>(), dinero("10"));
}

TEST_F(Viajes, UnRemolqueCargadoSeGuardaConElViajeYSeVaConEl)
{
    // The vehicle type may already exist in the database, so this updates it or inserts it. What
    // counts is REMOLQUE = 1, which makes vehicle 5 a trailer.
    exec("UPDATE OR INSERT INTO TIPOVEHICULO (NOMBRE, REMOLQUE) VALUES ('Semirremolque', 1) MATCHING (NOMBRE)");
    exec("INSERT INTO VEHICULOS (EMPRESA, CODIGO, MATRICULA, MODELO, TIPO, CODTRANSPORTISTA) "
         "VALUES (1, 5, 'R-1234-BBC', 'Lecitrailer', 'Semirremolque', 7)");
    TDMViajes dm(sesion);
    dm.NuevoViaje();
    dm.Guarda();
    const int a = int(dm.Viajes().asInt("ANO")), c = int(dm.Viajes().asInt("CODIGO"));
    ASSERT_TRUE(dm.AbreViaje(a, c));
    // Fills the list of trailers on offer from carrier 7. CargaRemolque picks from it, so the list
    // has to be refreshed before loading.
    dm.RefrescarRemolqueCargaGrid(7);
    ASSERT_EQ(dm.RemolqueCargaGrid().rowCount(), 1);
    // A trailer that cannot be loaded is answered with false, not with an exception; the same goes
    // for loading one twice.
    EXPECT_FALSE(dm.CargaRemolque(99)) << "not one of the carrier's trailers";
    ASSERT_TRUE(dm.CargaRemolque(5));
    EXPECT_FALSE(dm.CargaRemolque(5)) << "already loaded";
    dm.Guarda();
    const QString fila = QStringLiteral("SELECT %1 FROM REMOLQUECARGA WHERE EMPRESA = 1 AND ANO = %2 AND CODIGO = %3");
    EXPECT_EQ(scalar(fila.arg("MATRICULA").arg(a).arg(c)).toString(), QStringLiteral("R-1234-BBC"));
    // The description is put together from plate and model when the trailer is loaded, and stored
    // in the row.
    EXPECT_EQ(scalar(fila.arg("IDVEHICULO").arg(a).arg(c)).toString(), QStringLiteral("R-1234-BBC - Lecitrailer"));
    // Loaded, it is no longer offered.
    ASSERT_TRUE(dm.AbreViaje(a, c));
    ASSERT_EQ(dm.RemolqueCarga().rowCount(), 1);
    dm.RefrescarRemolqueCargaGrid(7);
    EXPECT_EQ(dm.RemolqueCargaGrid().rowCount(), 0);
    // Deleting the trip must take its row in REMOLQUECARGA with it, or the trailer would remain
    // attached to a number that no longer exists.
    ASSERT_TRUE(dm.EliminaViaje());
    EXPECT_EQ(scalar(fila.arg("COUNT(*)").arg(a).arg(c)).toInt(), 0);
}

TEST_F(Viajes, PesoDelViajeDesdeLasLineas)
{
    // Weight mode, the lines' units and quantities, the goods weight after them (null: none).
    const struct {
        int modo;
        const char* unidades;
        const char* cantidad;
        const char* peso;
    } casos[] = {
        {2, "Km", "120", "0"},
        {0, "Km", "120", nullptr},
        {1, "Km", "120", nullptr},
        {2, "Kg", "12.5", "12.5"},
        {0, "Kg", "12.5", "12.5"},
        {3, "Kg", "12.5", nullptr},
    };
    // A quantity in the weight unit, Kg, becomes the goods weight in modes 0 and 2, while mode 3
    // leaves the field alone. When the lines are in Km there is no weight to add up: mode 2 writes
    // 0, modes 0 and 1 leave null.
    for (const auto& c : casos) {
        SCOPED_TRACE(c.modo);
        SCOPED_TRACE(c.unidades);
        ajusta([&](TAjustesEmpresa& e) {
            e.EmpresaRecalculaPesoModo = c.modo;
            e.EmpresaUnidadPeso = QStringLiteral("Kg");
        });
        TDMViajes dm(sesion);
        dm.NuevoViaje();
        linea(dm, "10", c.cantidad, false, c.unidades);
        // Null and 0 are different results here, so a null is tested with isNull and not by
        // comparing amounts.
        if (c.peso) {
            ASSERT_FALSE(dm.Viajes().isNull("MERCANCIAPESO"));
            EXPECT_EQ(dm.Viajes().asCurrency("MERCANCIAPESO"), dinero(c.peso));
        } else {
            EXPECT_TRUE(dm.Viajes().isNull("MERCANCIAPESO"));
        }
        dm.CancelaViaje();
    }
}

TEST_F(Viajes, ComisionDeLaLibreriaExterna)
{
    ajusta([](TAjustesEmpresa& e) {
        e.EmpresaCalculoMargen = 2;
        e.EmpresaViajeComisionModo = 2;
        // The macro has to be a string literal with the library's path, or QStringLiteral does not
        // compile.
        e.EmpresaViajeComisionDLL = QStringLiteral(COMISION_PRUEBA);
    });
    TDMViajes dm(sesion);
    // The library is loaded when the module is built, so a failure to load it would already have
    // shown its warning here.
    EXPECT_TRUE(dialogs.shown.isEmpty());
    dm.NuevoViaje();
    linea(dm, "1000");
    dm.Lineas().edit();
    dm.Lineas().setValue("PRECIOTRANSPORTISTA", importe("750"));
    dm.Lineas().setValue("CANTIDADTRANSPORTISTA", importe("1"));
    dm.Lineas().post();
    // Margin 250, profit 25 %: a tenth of the margin plus 25.
    EXPECT_EQ(dm.Viajes().value("COMISION").value<Currency>(), dinero("50"));
}

TEST_F(Viajes, LibreriaDeComisionQueNoCarga)
{
    struct Caso {
        QString ruta;
        QString aviso;
    };
    const QString inicio = QStringLiteral("No se puede iniciar el cálculo de comisiones:\r\n");
    const QString falta = QStringLiteral("/no/existe/libcomision.so");
    for (const Caso& c : {Caso{falta, inicio + QStringLiteral("No se ha podido cargar ") + falta + QStringLiteral(".")},
                          Caso{QStringLiteral(COMISION_SIN_FUNCION),
                               inicio + QStringLiteral("No se encentra la función ViajeComision en la DLL.")}}) {
        // The dialogs outlive each case; without clearing them the second case would also see the
        // first one's warning.
        dialogs.shown.clear();
        ajusta([&](TAjustesEmpresa& e) {
            e.EmpresaCalculoMargen = 1;
            e.EmpresaViajeComisionModo = 2;
            e.EmpresaViajeComisionDLL = c.ruta;
        });
        TDMViajes dm(sesion);
        EXPECT_EQ(mostrados(), QStringList{c.aviso});
        dm.NuevoViaje();
        linea(dm, "1000");
        // Without the library the trip remains usable and its commission is 0.
        EXPECT_EQ(dm.Viajes().value("COMISION").value<Currency>(), Currency());
        // Still the single warning from construction: calculating the line must not repeat it.
        EXPECT_EQ(dialogs.shown.size(), 1);
    }
}

// ---- carrier and driver prices ----

TEST_F(Viajes, PrecioTransportistaPorcentajeDeLaVenta)
{
    ajusta([](TAjustesEmpresa& e) { e.EmpresaPrecioTransportistaComo = 1; });
    TDMViajes dm(sesion);
    dm.NuevoViaje();
    // The carrier is set on the trip before the line is created and priced.
    dm.Viajes().setValue("CODTRANSPORTISTA", 8);
    dm.NuevaLinea();
    db::RecordSet& l = dm.Lineas();
    l.setValue("TRANSPORTISTACOMISIONPORCENTAJE", importe("80"));
    l.setValue("PRECIOUNITARIO", 0);
    // Setting the sale amount triggers the carrier's price, so it comes last: 80 % of 500 is 400.
    // The quantity was not given and becomes 1, which makes the line's carrier total 400 as well.
    l.setValue("IMPORTE", importe("500"));
    EXPECT_EQ(l.asCurrency("CANTIDADTRANSPORTISTA"), dinero("1"));
    EXPECT_EQ(l.asCurrency("PRECIOTRANSPORTISTA"), dinero("400"));
    EXPECT_EQ(l.asCurrency("TOTALTRANSPORTISTA"), dinero("400"));
    // A price typed by the user stays.
    l.setValue("PRECIOTRANSPORTISTAMANUAL", 1);
    l.setValue("PRECIOTRANSPORTISTA", importe("350"));
    l.setValue("IMPORTE", importe("900"));
    EXPECT_EQ(l.asCurrency("PRECIOTRANSPORTISTA"), dinero("350"));
    l.post();
    // The trip's carrier amount is checked only after the line has been posted.
    EXPECT_EQ(dm.Viajes().asCurrency("COMISIONTRANSPORTISTA"), dinero("350"));
}

TEST_F(Viajes, PrecioTransportistaDeSuTarifaPorKilometraje)
{
    ajusta([](TAjustesEmpresa& e) { e.EmpresaPrecioTransportistaComo = 2; });
    exec("INSERT INTO TRANSPORTISTAS (EMPRESA, CODIGO, NOMBRE) VALUES (1, 8, 'Ruedas')");
    // This carrier has no tariff, only a percentage of the sale price.
    exec("INSERT INTO TRANSPORTISTAS (EMPRESA, CODIGO, NOMBRE, PORCENTAJEPRECIOVENTA) VALUES (1, 9, 'Porcentual', 50)");
    exec(QStringLiteral("INSERT INTO TARIFASTRANSPORTISTA (EMPRESA, IDTARIFA, ANO, FECHAINICIO, FECHAFIN, TRANSPORTISTA) "
                        "VALUES (1, 1, :A, :I, :F, 8)"),
         {{"A", ano()}, {"I", QDate(ano(), 1, 1)}, {"F", QDate(ano(), 12, 31)}});
    exec("INSERT INTO TARIFAKMTRANSPORTISTA (EMPRESA, CODTRANSPORTISTA, TARIFA, CODIGO, KMINICIO, KMFINAL, UNITARIO, IMPORTE) "
         "VALUES (1, 8, 1, 1, 100, 150, 0, 95)");
    exec("INSERT INTO TARIFAKMTRANSPORTISTA (EMPRESA, CODTRANSPORTISTA, TARIFA, CODIGO, KMINICIO, KMFINAL, UNITARIO, IMPORTE) "
         "VALUES (1, 8, 1, 2, 151, 400, 0, 180)");
    struct Caso {
        int transportista;
        const char* km;
        const char* precio;
    };
    // 120 km falls in the band from 100 to 150 and costs 95. 151 is the first kilometre of the
    // next band, so its lower limit counts: 180. 500 is in no band and gives 0. Carrier 9 gets 50
    // % of the sale of 200, that is 100.
    for (const Caso c : {Caso{8, "120", "95"}, Caso{8, "151", "180"}, Caso{8, "500", "0"}, Caso{9, "120", "100"}}) {
        TDMViajes dm(sesion);
        dm.NuevoViaje();
        dm.Viajes().setValue("CODTRANSPORTISTA", c.transportista);
        dm.NuevaLinea();
        db::RecordSet& l = dm.Lineas();
        l.setValue("TIPOTARIFA", QStringLiteral("Kilometraje"));
        l.setValue("PRECIOUNITARIO", 0);
        l.setValue("KILOMETROS", importe(c.km));
        // The amount is set last, once the tariff type and the distance the search needs are in
        // the line.
        l.setValue("IMPORTE", importe("200"));
        EXPECT_EQ(l.asCurrency("PRECIOTRANSPORTISTA"), dinero(c.precio)) << c.transportista << " " << c.km;
        dm.CancelaViaje();
    }
    // Two bands valid for the same distance: nothing changes.
    exec("INSERT INTO TARIFAKMTRANSPORTISTA (EMPRESA, CODTRANSPORTISTA, TARIFA, CODIGO, KMINICIO, KMFINAL, UNITARIO, IMPORTE) "
         "VALUES (1, 8, 1, 3, 110, 130, 0, 70)");
    TDMViajes dm(sesion);
    dm.NuevoViaje();
    dm.Viajes().setValue("CODTRANSPORTISTA", 8);
    dm.NuevaLinea();
    dm.Lineas().setValue("TIPOTARIFA", QStringLiteral("Kilometraje"));
    dm.Lineas().setValue("KILOMETROS", importe("120"));
    dm.Lineas().setValue("IMPORTE", importe("200"));
    // 120 km now fits both 100 to 150 and 110 to 130. An ambiguous tariff leaves the price null
    // and shows no message, unlike a distance without a band, which gives 0.
    EXPECT_TRUE(dm.Lineas().isNull("PRECIOTRANSPORTISTA"));
    EXPECT_TRUE(dialogs.shown.isEmpty());
}

TEST_F(Viajes, PrecioConductorPorcentaje)
{
    ajusta([](TAjustesEmpresa& e) { e.EmpresaPrecioConductorComo = 1; });
    TDMViajes dm(sesion);
    dm.NuevoViaje();
    dm.Viajes().setValue("CODCONDUCTOR", 2);
    dm.NuevaLinea();
    dm.Lineas().setValue("CONDUCTORCOMISIONPORCENTAJE", importe("12.5"));
    dm.Lineas().setValue("IMPORTE", importe("333.33"));
    // 12.5 % of 333.33 is 41.66625. The unit price keeps four decimals, while the total below is
    // rounded to two, 41.67.
    EXPECT_EQ(dm.Lineas().asCurrency("PRECIOCONDUCTOR"), dinero("41.6662"));
    EXPECT_EQ(dm.Lineas().asCurrency("TOTALCONDUCTOR"), dinero("41.67"));
}

// ---- special increments ----

TEST_F(Viajes, PorcentajeDeIncrementoEspecialDeLaTarifaDelCliente)
{
    exec("INSERT INTO CLIENTES (EMPRESA, CODIGO, NOMBRE) VALUES (1, 5, 'Naranjas SA')");
    exec("INSERT INTO CLIENTES (EMPRESA, CODIGO, NOMBRE) VALUES (1, 6, 'Sin tarifa')");
    // The type brings the general percentage for the sale, 3, and the one for the carrier, 1.5.
    exec("INSERT INTO TIPOINCREMENTODESCUENTO (EMPRESA, CODIGO, NOMBRE, PORCENTAJE, PORCENTAJETRANSPORTISTA, ACUMULATIVO) "
         "VALUES (1, 2, 'Peaje', 3, 1.5, 1)");
    // The validity runs from yesterday to tomorrow, so the tariff applies on whatever day the test
    // runs.
    exec(QStringLiteral("INSERT INTO TARIFAS (EMPRESA, IDTARIFA, ANO, FECHAINICIO, FECHAFIN, CLIENTE) VALUES (1, 1, :A, :I, :F, 5)"),
         {{"A", ano()}, {"I", reloj::hoy().addDays(-1)}, {"F", reloj::hoy().addDays(1)}});
    exec("INSERT INTO TARIFAINCREMENTO (EMPRESA, CODCLIENTE, TARIFA, CODIGO, IDTIPOINCREMENTODESCUENTO, PORCENTAJE) VALUES (1, 5, 1, 1, 2, 5)");
    struct Caso {
        int cliente;
        int tipo;
        const char* porcentaje;
        const char* porcentajeTransportista;
    };
    // Customer 5's tariff replaces the general 3 % with 5 %, but not the carrier's 1.5 %. Customer
    // 6 has no tariff and keeps 3 %. Type 9 does not exist and gives 0 for both, without a
    // message.
    for (const Caso c : {Caso{5, 2, "5", "1.5"}, Caso{6, 2, "3", "1.5"}, Caso{5, 9, "0", "0"}}) {
        TDMViajes dm(sesion);
        dm.NuevoViaje();
        linea(dm, "200");
        // The customer goes first, because choosing the type looks up the percentage in that
        // customer's tariff. The line is already posted by then, so the checks also show that
        // existing lines are updated.
        dm.Viajes().setValue("CODCLIENTE", c.cliente);
        dm.Viajes().setValue("INCREMENTOESPECIAL1TIPO", c.tipo);
        EXPECT_EQ(dm.Viajes().asCurrency("INCREMENTOESPECIAL1PORCENTAJE"), dinero(c.porcentaje)) << c.cliente << " " << c.tipo;
        EXPECT_EQ(dm.Viajes().asCurrency("INCREMENTOESPECIAL1PORCENTAJETR"), dinero(c.porcentajeTransportista)) << c.tipo;
        // The lines take the increment and the trip's totals follow.
        const Currency esperado = Currency::mulDiv(dinero("200"), dinero(c.porcentaje), Currency::fromInt(100));
        EXPECT_EQ(dm.Lineas().asInt("APLICARINCREMENTOESPECIAL1"), 1);
        EXPECT_EQ(dm.Lineas().asCurrency("TOTALINCREMENTOESPECIAL1"), esperado);
        EXPECT_EQ(dm.Viajes().asCurrency("BASE1"), dinero("200") + esperado);
        dm.CancelaViaje();
    }
    EXPECT_TRUE(dialogs.shown.isEmpty());
}

TEST_F(Viajes, PorcentajeTecleadoDelTransportista)
{
    struct Caso {
        bool copiarCantidad;
        const char* precio;
    };
    for (const Caso c : {Caso{false, "240"}, Caso{true, "24"}}) {
        ajusta([&](TAjustesEmpresa& e) { e.EmpresaViajeCopiarCantidadTrans = c.copiarCantidad; });
        TDMViajes dm(sesion);
        dm.NuevoViaje();
        dm.NuevaLinea();
        dm.Lineas().setValue("PRECIOUNITARIO", 1);
        dm.Lineas().setValue("KILOMETROS", importe("10"));
        dm.Lineas().setValue("IMPORTE", importe("40"));
        // The line sells 10 × 40 = 400, and 60 % of it is 240. Without copying the quantity that
        // is the carrier's price in one piece; with it the carrier also has 10 units, so the price
        // is 24 each.
        dm.Lineas().setValue("TRANSPORTISTACOMISIONPORCENTAJE", importe("60"));
        EXPECT_EQ(dm.Lineas().asCurrency("PRECIOTRANSPORTISTA"), dinero(c.precio)) << c.copiarCantidad;
        dm.CancelaViaje();
    }
}

// ---- list ----

TEST_F(Viajes, ListaConFiltrosYVisibilidad)
{
    exec("INSERT INTO CLIENTES (EMPRESA, CODIGO, NOMBRE) VALUES (1, 5, 'Naranjas SA')");
    exec("INSERT INTO TRANSPORTISTAS (EMPRESA, CODIGO, NOMBRE) VALUES (1, 8, 'Ruedas')");
    exec("INSERT INTO TRANSPORTISTAS (EMPRESA, CODIGO, NOMBRE) VALUES (1, 9, 'Camiones')");
    exec("INSERT INTO VIAJES (EMPRESA, ANO, CODIGO, USUARIO, CODCLIENTE, CODTRANSPORTISTA, POBCARGA) VALUES (1, 2025, 1, 3, 5, 8, 'Valencia')");
    // This trip has several carriers, so they are on its lines and not in its own row. Carrier 8
    // appears on two of the lines and must still give one trip and one name in the list.
    exec("INSERT INTO VIAJES (EMPRESA, ANO, CODIGO, USUARIO, TRANSPORTISTASVARIOS, POBCARGA) VALUES (1, 2025, 2, 4, 1, 'Xàtiva')");
    exec("INSERT INTO VIAJESLINEAS (EMPRESA, ANO, CODVIAJE, NUMEROLINEA, TRANSPORTISTA) VALUES (1, 2025, 2, 1, 8)");
    exec("INSERT INTO VIAJESLINEAS (EMPRESA, ANO, CODVIAJE, NUMEROLINEA, TRANSPORTISTA) VALUES (1, 2025, 2, 2, 9)");
    exec("INSERT INTO VIAJESLINEAS (EMPRESA, ANO, CODVIAJE, NUMEROLINEA, TRANSPORTISTA) VALUES (1, 2025, 2, 3, 8)");
    // Shared with user 3 but without an owner; the visibility check at the end depends on it.
    exec("INSERT INTO VIAJES (EMPRESA, ANO, CODIGO, USUARIOCOMPARTIDO) VALUES (1, 2026, 1, 3)");
    exec("INSERT INTO VIAJES (EMPRESA, ANO, CODIGO) VALUES (2, 2026, 9)");
    TDMViajes dm(sesion);
    // Opens the list with a filter and returns the trips as year/number in list order, so the
    // checks cover sorting as well as selection.
    auto claves = [&dm](const TFiltroViajes& f) {
        dm.AbreLista(f);
        QStringList k;
        db::RecordSet& g = dm.ViajesGrid();
        for (int i = 0; i < g.rowCount(); ++i)
            k << QStringLiteral("%1/%2").arg(g.valueAt(i, g.fieldIndex("ANO")).toInt()).arg(g.valueAt(i, g.fieldIndex("CODIGO")).toInt());
        return k;
    };
    // Newest year first, and the highest number first within a year. Trip 9 of company 2 must not
    // appear.
    EXPECT_EQ(claves({}), (QStringList{"2026/1", "2025/2", "2025/1"}));
    TFiltroViajes porAno;
    porAno.ano = 2025;
    EXPECT_EQ(claves(porAno), (QStringList{"2025/2", "2025/1"}));
    TFiltroViajes porTransportista;
    // Carrier 9 is found only through the lines of trip 2025/2. Carrier 8 below matches one trip
    // by its own row and the other by its lines.
    porTransportista.transportista = 9;
    EXPECT_EQ(claves(porTransportista), QStringList{"2025/2"});
    porTransportista.transportista = 8;
    EXPECT_EQ(claves(porTransportista), (QStringList{"2025/2", "2025/1"}));
    TFiltroViajes porPoblacion;
    // Part of the town's name is enough to match Valencia.
    porPoblacion.poblacionCarga = QStringLiteral("VALEN");
    EXPECT_EQ(claves(porPoblacion), QStringList{"2025/1"});

    // Several carriers are listed once each.
    dm.AbreLista(porAno);
    db::RecordSet& g = dm.ViajesGrid();
    // Only the number of names is checked, since their order within the text is not fixed by this
    // test.
    EXPECT_EQ(g.valueAt(0, g.fieldIndex("TRANSPORTISTANOMBRE")).toString().split(", ").size(), 2);
    EXPECT_EQ(g.valueAt(1, g.fieldIndex("TRANSPORTISTANOMBRE")).toString(), QStringLiteral("Ruedas"));
    EXPECT_EQ(g.valueAt(1, g.fieldIndex("CLIENTENOMBRE")).toString(), QStringLiteral("Naranjas SA"));

    // One row per line, each with its own carrier.
    dm.AbreListaLineas(porAno);
    db::RecordSet& gl = dm.ViajesGridLineas();
    QStringList lineas;
    for (int i = 0; i < gl.rowCount(); ++i)
        lineas << QStringLiteral("%1:%2").arg(gl.valueAt(i, gl.fieldIndex("NUMEROLINEA")).toInt())
                      .arg(gl.valueAt(i, gl.fieldIndex("TRANSPORTISTANOMBRE")).toString());
    EXPECT_EQ(lineas, (QStringList{"1:Ruedas", "2:Camiones", "3:Ruedas"}));

    // Users see only their own trips or those shared with them.
    sesion.ModoViajes = TModoSeguridadViajes::mvUsuario;
    sesion.Usuario = 3;
    ajusta([](TAjustesEmpresa& e) { e.EmpresaViajePermisoVerTodos = QString(); });
    // User 3 owns 2025/1 and shares 2026/1, while 2025/2 belongs to user 4. The module was created
    // before the mode changed, so the list has to read the session's settings each time it is
    // opened.
    EXPECT_EQ(claves({}), (QStringList{"2026/1", "2025/1"}));
}

} // namespace

// Before a trip is posted the customer's risk is checked with this trip's total: beyond the
// granted risk a blocking customer refuses the trip, a warning-only one lets it through; the
// warning is shown once, not again when neither customer nor total changed.
TEST_F(Viajes, RiesgoDelClienteAlAceptarElViaje)
{
    // The main data module is connected to the same test database and opens company 1 before the
    // trips are created.
    TDMPrincipal principal;
    TConfiguracionBD cfg = ConfiguracionPrueba(database.params());
    ASSERT_TRUE(principal.Conecta(cfg)) << dialogs.texts().join('|').toStdString();
    principal.AbreEmpresa(1);
    exec("INSERT INTO CLIENTES (EMPRESA, CODIGO, NOMBRE, AVISORIESGO, RIESGOCONCEDIDO, AVISORIESGOBLOQUEAR) "
         "VALUES (1, 5, 'Bloqueado', 1, 1000, 1)");
    exec("INSERT INTO CLIENTES (EMPRESA, CODIGO, NOMBRE, AVISORIESGO, RIESGOCONCEDIDO, AVISORIESGOBLOQUEAR) "
         "VALUES (1, 6, 'Avisado', 1, 1000, 0)");
    exec("INSERT INTO CLIENTES (EMPRESA, CODIGO, NOMBRE, AVISORIESGO, RIESGOCONCEDIDO) VALUES (1, 7, 'Sin vigilar', 0, 10)");
    // 1,000 of lines with VAT at 21 %: a total of 1,210.
    const QString exceso = QStringLiteral("Al aceptar este transporte el cliente excederá el riesgo concedido de 1.000,00 con un vivo de 1.210,00.");
    struct Caso {
        int cliente;
        const char* importe;
        bool guardado;
        bool aviso;
    };
    // A line of 800 gives 968 with VAT, under the 1,000 granted, so even the blocking customer is
    // accepted without a warning. Customer 7 goes far beyond a limit of 10, but is not watched.
    for (const Caso c : {Caso{5, "1000", false, true}, Caso{6, "1000", true, true}, Caso{5, "800", true, false},
                         Caso{7, "1000", true, false}}) {
        SCOPED_TRACE(c.cliente);
        SCOPED_TRACE(c.importe);
        dialogs.checkBoxes.clear();
        TDMViajes dm(sesion);
        dm.NuevoViaje();
        dm.Viajes().setValue("CODCLIENTE", c.cliente);
        linea(dm, c.importe);
        const int codigo = int(dm.Viajes().asInt("CODIGO"));
        try {
            dm.Guarda();
        } catch (const db::Refused&) {
        } catch (const std::exception& e) {
            ADD_FAILURE() << e.what();
        }
        EXPECT_EQ(entero(QStringLiteral("SELECT COUNT(*) FROM VIAJES WHERE EMPRESA = 1 AND CODIGO = %1").arg(codigo)), c.guardado ? 1 : 0);
        // An ASSERT and not an EXPECT, because first() on an empty list must not be reached.
        ASSERT_EQ(dialogs.checkBoxes.size(), c.aviso ? 1 : 0);
        if (c.aviso) {
            EXPECT_EQ(dialogs.checkBoxes.first().text.toStdString(), exceso.toStdString());
            EXPECT_TRUE(dialogs.checkBoxes.first().caption.isEmpty()) << "no authorisation without managed users";
        }
        // A refused trip is still being edited, so it is dropped before the next case.
        if (!c.guardado) dm.CancelaViaje();
        // Removes what this case saved, so that the live risk in the next one comes from its own
        // trip alone.
        exec(QStringLiteral("DELETE FROM VIAJESLINEAS WHERE EMPRESA = 1"));
        exec(QStringLiteral("DELETE FROM VIAJES WHERE EMPRESA = 1"));
    }
}

// The company's acceptance tows: all of them, in identifier order; a new one belongs to the open
// trip and is kept only when the trip is saved; deleting the trip takes its own with it.
TEST_F(Viajes, LosRemolquesDeAdmisionDeLaEmpresaSeGuardanConElViajeYSeVanConEl)
{
    TDMViajes dm(sesion);
    dm.NuevoViaje();
    dm.Guarda();
    const int a = int(dm.Viajes().asInt("ANO")), c = int(dm.Viajes().asInt("CODIGO"));
    // T2 belongs to the open trip, T1 to another number of the same company, T0 to another
    // company. T1 is inserted after T2, so finding it first proves the order by identifier.
    exec(QStringLiteral("INSERT INTO ACCEPTANCETOW (EMPRESA, ANO, CODIGO, ACCEPTANCETOWIDENTIFIER) VALUES (1, %1, %2, 'T2')").arg(a).arg(c));
    exec(QStringLiteral("INSERT INTO ACCEPTANCETOW (EMPRESA, ANO, CODIGO, ACCEPTANCETOWIDENTIFIER) VALUES (1, %1, 9999, 'T1')").arg(a));
    exec(QStringLiteral("INSERT INTO ACCEPTANCETOW (EMPRESA, ANO, CODIGO, ACCEPTANCETOWIDENTIFIER) VALUES (2, %1, %2, 'T0')").arg(a).arg(c));
    ASSERT_TRUE(dm.AbreViaje(a, c));
    dm.EditaViaje();
    dm.AbreAcceptanceTow();
    // The reference is used across the cancel and the reopening below: the module fills the same
    // record set again.
    db::RecordSet& t = dm.AcceptanceTow();
    auto identificadores = [&t] {
        QStringList l;
        for (int i = 0; i < t.rowCount(); ++i) l << t.valueAt(i, t.fieldIndex("ACCEPTANCETOWIDENTIFIER")).toString();
        return l;
    };
    EXPECT_EQ(identificadores(), (QStringList{"T1", "T2"}));
    const QString delViaje = QStringLiteral("SELECT LIST(ACCEPTANCETOWIDENTIFIER, ',') FROM (SELECT ACCEPTANCETOWIDENTIFIER FROM ACCEPTANCETOW "
                                            "WHERE EMPRESA = 1 AND ANO = %1 AND CODIGO = %2 ORDER BY 1)").arg(a).arg(c);
    // Dropped with a cancelled trip.
    t.append();
    t.setValue("ACCEPTANCETOWIDENTIFIER", QStringLiteral("T9"));
    t.post();
    dm.CancelaViaje();
    EXPECT_EQ(scalar(delViaje).toString(), QStringLiteral("T2"));
    // Kept with a saved one, under the open trip.
    ASSERT_TRUE(dm.AbreViaje(a, c));
    dm.EditaViaje();
    EXPECT_EQ(identificadores(), (QStringList{"T1", "T2"})) << "read again with the trip";
    t.append();
    t.setValue("ACCEPTANCETOWIDENTIFIER", QStringLiteral("T3"));
    t.post();
    EXPECT_THROW({
        t.append();
        t.post();
    }, db::Refused) << "an acceptance tow needs its identifier";
    // The refused row is still being inserted. It has to be cancelled before the save, which would
    // otherwise meet it again without an identifier.
    t.cancel();
    dm.Guarda();
    EXPECT_EQ(scalar(delViaje).toString(), QStringLiteral("T2,T3"));
    // Deleting the trip takes its tows, and only its own.
    ASSERT_TRUE(dm.AbreViaje(a, c));
    ASSERT_TRUE(dm.EliminaViaje());
    // LIST over no rows gives null, which may also arrive as an empty text; both mean that no tow
    // is left.
    EXPECT_TRUE(scalar(delViaje).isNull() || scalar(delViaje).toString().isEmpty());
    // T1 and T0 remain, the rows of the other number and of the other company.
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM ACCEPTANCETOW").toInt(), 2);
}

// A new trip whose number another user took meanwhile is renumbered with its loaded trailers and
// its new acceptance tows: none of them lands on the other user's trip.
TEST_F(Viajes, NumeroTomadoRenumeraRemolquesCargadosYDeAdmision)
{
    TDMViajes dm(sesion);
    dm.NuevoViaje();
    const int codigo = int(dm.Viajes().asInt("CODIGO"));
    dm.AbreAcceptanceTow();
    dm.AcceptanceTow().append();
    dm.AcceptanceTow().setValue("ACCEPTANCETOWIDENTIFIER", QStringLiteral("TOW7"));
    dm.AcceptanceTow().post();
    // The trailer row is written directly, key included, because vehicle 77 does not exist and
    // CargaRemolque accepts only trailers on offer.
    db::RecordSet& r = dm.RemolqueCarga();
    r.append();
    r.setValue("EMPRESA", 1);
    r.setValue("ANO", ano());
    r.setValue("CODIGO", codigo);
    r.setValue("CODVEHICULO", 77);
    r.setValue("MATRICULA", QStringLiteral("R-77"));
    r.post();
    // The number is taken after the children were entered under it, so both child rows hold the
    // old number when the save begins.
    exec(QStringLiteral("INSERT INTO VIAJES (EMPRESA, ANO, CODIGO) VALUES (1, :A, :C)"), {{"A", ano()}, {"C", codigo}});
    dm.Guarda();
    EXPECT_EQ(mostrados(), QStringList{kClash});
    const int nuevo = int(dm.Viajes().asInt("CODIGO"));
    // If the number had not changed, the two counts below would query the same trip and contradict
    // each other, so the test stops here.
    ASSERT_NE(nuevo, codigo);
    auto cuenta = [&](const char* tabla, int c) {
        return scalar(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE EMPRESA = 1 AND ANO = %2 AND CODIGO = %3").arg(tabla).arg(ano()).arg(c)).toInt();
    };
    // Both tables name their key ANO and CODIGO, so one query serves for the two. Nothing may
    // remain under the old number, and the new one must have exactly one row in each.
    for (const char* tabla : {"REMOLQUECARGA", "ACCEPTANCETOW"}) {
        SCOPED_TRACE(tabla);
        EXPECT_EQ(cuenta(tabla, codigo), 0);
        EXPECT_EQ(cuenta(tabla, nuevo), 1);
    }
}
