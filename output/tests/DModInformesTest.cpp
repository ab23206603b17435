/*
 * Checks how report models stored in INFORMESIMPRESION are listed, chosen, numbered and saved.
 * Each test puts its own rows into a test database through insertModel, which commits them, and
 * then reads the result through TDMInformes, the UtilidadesInformes functions or
 * db::RenumberingInsert on the same connection. Where a choice between several models would be put
 * to the user, ScriptedSelector answers instead. It is installed by address, so a test that
 * installs a local one has to take it out again before it ends.
 */
#include <gtest/gtest.h>

#include "base/Excepciones.h"
#include "core/ContextoSesion.h"
#include "db/Error.h"
#include "db/Query.h"
#include "db/RenumberingInsert.h"
#include "db/Transaction.h"
#include "output/DModInformes.h"
#include "output/UtilidadesInformes.h"
#include "testsupport/TestDatabase.h"

namespace {

// Commits in a transaction of its own, so it can also act as another user who writes between two
// steps of a test. The name comes from the number (codigo 4 gives "Modelo 4"), which decides the
// place in lists ordered by name. A number already used in the same company makes it throw the
// duplicate key error.
void insertModel(db::Connection& c, int empresa, int codigo, int tipo, const QString& ruta, int copias, int porDefecto,
                 int desactivado = 0, int agrupado = 0)
{
    db::Transaction t(c);
    db::Query q(t, QStringLiteral("INSERT INTO INFORMESIMPRESION (EMPRESA, CODIGO, NOMBRE, RUTA, TIPO, COPIAS, PORDEFECTO, DESACTIVADO, "
                                  "IMPRIMIRAGRUPADO) VALUES (:E, :C, :N, :R, :T, :CO, :P, :D, :G)"));
    q.bind(QStringLiteral("E"), empresa);
    q.bind(QStringLiteral("C"), codigo);
    q.bind(QStringLiteral("N"), QStringLiteral("Modelo %1").arg(codigo));
    q.bind(QStringLiteral("R"), ruta);
    q.bind(QStringLiteral("T"), tipo);
    q.bind(QStringLiteral("CO"), copias);
    q.bind(QStringLiteral("P"), porDefecto);
    q.bind(QStringLiteral("D"), desactivado);
    q.bind(QStringLiteral("G"), agrupado);
    q.execute();
    t.commit();
}

// Answers with one fixed choice, whose path no inserted row has, so a test can tell a path that
// came from the selector from one read from a row.
class ScriptedSelector : public ISelectorInformes {
public:
    bool Lanza(db::Connection&, int empresa, const QList<int>& tipos, Eleccion& e) override
    {
        // Counted and recorded before the answer is decided, so a cancelled question still shows
        // in calls and lastTipos.
        ++calls;
        lastEmpresa = empresa;
        lastTipos = tipos;
        // A false result means the user cancelled; e is left as it came.
        if (!accept) return false;
        e.CodigoModelo = 9;
        e.Ruta = QStringLiteral("/informes/elegido.vlr");
        return true;
    }
    bool accept = true;
    int calls = 0, lastEmpresa = 0;
    QList<int> lastTipos;
};

} // namespace

TEST(DModInformes, DefaultModelOfAKind)
{
    testsupport::TestDatabase db(testsupport::TestDatabase::Transportes);
    insertModel(db.connection(), 1, 1, 1, QStringLiteral("/a.vlr"), 2, 0);
    // The default of kind 1 is the deactivated model. Getting 2 and its 3 copies shows that
    // PORDEFECTO decides and DESACTIVADO does not filter.
    insertModel(db.connection(), 1, 2, 1, QStringLiteral("/b.vlr"), 3, 1, /*desactivado*/ 1);
    insertModel(db.connection(), 1, 3, 12, QStringLiteral("/c.vlr"), 4, 1, 0, /*agrupado*/ 1);
    insertModel(db.connection(), 2, 1, 13, QStringLiteral("/d.vlr"), 1, 1);
    TDMInformes dm(db.connection(), 1);
    // Both start with values other than the expected 3 and false, so an output left unwritten is
    // noticed.
    int copias = -1;
    bool agrupado = true;
    EXPECT_EQ(dm.GetDefaultReport(1, copias, agrupado), 2); // deactivated models count
    EXPECT_EQ(copias, 3);
    EXPECT_FALSE(agrupado);
    EXPECT_EQ(dm.GetDefaultReport(12, copias, agrupado), 3);
    EXPECT_TRUE(agrupado);
    // The only model of kind 13 belongs to company 2, so company 1 gets 0, the answer for no
    // default. After SetCodEmpresa(2) the same question finds it.
    EXPECT_EQ(dm.GetDefaultReport(13), 0); // another company's
    dm.SetCodEmpresa(2);
    EXPECT_EQ(dm.GetDefaultReport(13, copias), 1);
}

TEST(DModInformes, NewModelDefaultsSaveAndRenumberAfterADuplicate)
{
    testsupport::TestDatabase db(testsupport::TestDatabase::Transportes);
    insertModel(db.connection(), 1, 4, 1, QStringLiteral("/a.vlr"), 2, 0);
    TDMInformes dm(db.connection(), 1);
    int saved = 0;
    // Counts the signal over the refused save and the repeated one together: one stored model has
    // to give one signal.
    QObject::connect(&dm, &TDMInformes::OnGuardaInforme, [&] { ++saved; });
    db::RecordSet& r = dm.Informes();
    // append proposes the number after the company's highest, here 4 + 1 = 5, and fills in
    // company, copies and flags.
    r.append();
    EXPECT_EQ(r.value(QStringLiteral("CODIGO")).toInt(), 5);
    EXPECT_EQ(r.value(QStringLiteral("EMPRESA")).toInt(), 1);
    EXPECT_EQ(r.value(QStringLiteral("COPIAS")).toInt(), 1);
    EXPECT_EQ(r.value(QStringLiteral("PORDEFECTO")).toInt(), 0);
    EXPECT_EQ(r.value(QStringLiteral("DESACTIVADO")).toInt(), 0);
    r.setValue(QStringLiteral("NOMBRE"), QStringLiteral("Factura con logotipo"));
    r.setValue(QStringLiteral("TIPO"), 1);
    // Another user takes number 5 meanwhile.
    insertModel(db.connection(), 1, 5, 1, QStringLiteral("/otro.vlr"), 1, 0);
    // The number proposed at append is not renewed on saving, so the insert with 5 meets the row
    // just stored and the unique key refuses it.
    try {
        dm.GuardarInforme();
        ADD_FAILURE();
    } catch (const db::Error& e) {
        ASSERT_TRUE(e.isUniqueViolation());
    }
    // Takes a fresh number and saves the same pending row again: the highest is now 5, so the row
    // is found below under 6.
    EXPECT_TRUE(dm.ControlaKeyViolation());
    EXPECT_EQ(saved, 1);
    db::Transaction t(db.connection());
    db::Query q(t, QStringLiteral("SELECT CODIGO FROM INFORMESIMPRESION WHERE EMPRESA = 1 AND NOMBRE = 'Factura con logotipo'"));
    q.execute();
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.field(QStringLiteral("CODIGO")).asInt(), 6);

    // A model without name is refused before reaching the database.
    r.append();
    EXPECT_THROW(dm.GuardarInforme(), db::Refused);
    dm.Cancelar();
}

TEST(UtilidadesInformes, KindsPathsAndCopies)
{
    // The position in this array is the argument and the value is the TIPO it stands for. Index 0
    // gives 7, which is why the rows below are stored with kind 7 while the functions are asked
    // for 0.
    const int expected[] = {7, 30, 31, 32, 33, 45, 48, 49};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(TipoInformeImpresion(i), expected[i]);
    // -1 and 8 lie just outside the valid range 0 to 7; 49 is a kind, the result for index 7, and
    // must not be taken as an index.
    for (int bad : {-1, 8, 49}) {
        try {
            TipoInformeImpresion(bad);
            ADD_FAILURE();
        } catch (const EVelmora& e) {
            EXPECT_EQ(e.message(), QStringLiteral("Tipo de informe desconocido."));
        }
    }
    testsupport::TestDatabase db(testsupport::TestDatabase::Transportes);
    ScriptedSelector selector;
    InstalaSelectorInformes(&selector);
    // None.
    EXPECT_EQ(RutaInformeImpresion(db.connection(), 1, 0), QString());
    // No model gives 0 copies, unlike the 1 given when there are several.
    EXPECT_EQ(CopiasInformeImpresion(db.connection(), 1, 0), 0);
    // One (deactivated ones count): its own path and copies, no question.
    insertModel(db.connection(), 1, 1, 7, QStringLiteral("/cheque.vlr"), 3, 0, 1);
    EXPECT_EQ(RutaInformeImpresion(db.connection(), 1, 0), QStringLiteral("/cheque.vlr"));
    EXPECT_EQ(CopiasInformeImpresion(db.connection(), 1, 0), 3);
    // Four calls so far, with no candidate and with one, and none of them asked.
    EXPECT_EQ(selector.calls, 0);
    // Two: the user chooses; cancelling gives no path; copies are 1.
    insertModel(db.connection(), 1, 2, 7, QStringLiteral("/cheque2.vlr"), 5, 1);
    EXPECT_EQ(RutaInformeImpresion(db.connection(), 1, 0), QStringLiteral("/informes/elegido.vlr"));
    // The selector receives the kind, 7, and not the index 0 the caller passed.
    EXPECT_EQ(selector.lastTipos, QList<int>{7});
    selector.accept = false;
    EXPECT_EQ(RutaInformeImpresion(db.connection(), 1, 0), QString());
    // With two models the count comes from neither row (3 and 5) and does not need a choice: the
    // selector is refusing here.
    EXPECT_EQ(CopiasInformeImpresion(db.connection(), 1, 0), 1);
    // selector is a local, so its address must not stay installed after the test.
    InstalaSelectorInformes(nullptr);
}

// The one reading of report models: number or name order, active ones only on request, and
// the same rows for the module, the printing routines and the picker.
TEST(UtilidadesInformes, ModelsOfKindsForTheModuleThePickerAndPrinting)
{
    testsupport::TestDatabase db(testsupport::TestDatabase::Transportes);
    // Stored as 3, 1, 2, so the number order expected below cannot come from the order of
    // insertion.
    insertModel(db.connection(), 1, 3, 12, QStringLiteral("/orden-c.vlr"), 2, 0, 0, 1);
    insertModel(db.connection(), 1, 1, 13, QStringLiteral("/albaran.vlr"), 1, 1);
    insertModel(db.connection(), 1, 2, 12, QStringLiteral("/orden-b.vlr"), 1, 1, 1);
    insertModel(db.connection(), 2, 4, 12, QStringLiteral("/otra.vlr"), 1, 1);
    {
        db::Transaction t(db.connection());
        // "A" sorts before "Modelo 1" and "Modelo 2", so name order becomes 3, 1, 2 and differs
        // from number order. Code 3 exists only in company 1 here, so the code alone is enough to
        // find the row.
        db::Query q(t, QStringLiteral("UPDATE INFORMESIMPRESION SET NOMBRE = 'A' WHERE CODIGO = 3"));
        q.execute();
        t.commit();
    }
    auto codes = [](const QList<ModeloInforme>& l) {
        QList<int> out;
        for (const ModeloInforme& m : l) out << m.Codigo;
        return out;
    };
    EXPECT_EQ(codes(ModelosInforme(db.connection(), 1, {12, 13})), (QList<int>{1, 2, 3}));
    // The first option keeps active models only: kind 12 has 2 and 3, and 2 is deactivated. The
    // second option, used next, orders by name.
    EXPECT_EQ(codes(ModelosInforme(db.connection(), 1, {12}, {true, false})), QList<int>{3});
    EXPECT_EQ(codes(ModelosInforme(db.connection(), 1, {12, 13}, {false, true})), (QList<int>{3, 1, 2}));
    // An empty list of kinds selects nothing, not every kind.
    EXPECT_TRUE(ModelosInforme(db.connection(), 1, {}).isEmpty());
    const QList<ModeloInforme> orden = ModelosInforme(db.connection(), 1, {12}, {false, true});
    ASSERT_EQ(orden.size(), 2);
    EXPECT_EQ(orden[0].Ruta, QStringLiteral("/orden-c.vlr"));
    EXPECT_EQ(orden[0].Copias, 2);
    EXPECT_TRUE(orden[0].Agrupado);
    EXPECT_FALSE(orden[0].PorDefecto);
    EXPECT_TRUE(orden[1].Desactivado);
    EXPECT_TRUE(orden[1].PorDefecto);

    TDMInformes dm(db.connection(), 1);
    // Both options at once: the deactivated 2 drops out and "A" (3) comes before "Modelo 1" (1).
    // The module adds its own company to the query.
    EXPECT_EQ(codes(dm.Modelos({12, 13}, {true, true})), (QList<int>{3, 1}));
    EXPECT_EQ(dm.GetDefaultReport(12), 2); // the deactivated default still counts
    // Printing by kind code: one model is taken without asking; with two the user picks.
    ScriptedSelector selector;
    InstalaSelectorInformes(&selector);
    // Starts true so that the false expected for a single model has to be written by the call.
    bool varios = true;
    const auto albaran = ModeloImpresion(db.connection(), 1, 13, &varios);
    ASSERT_TRUE(albaran.has_value());
    EXPECT_EQ(albaran->Ruta, QStringLiteral("/albaran.vlr"));
    EXPECT_FALSE(varios);
    EXPECT_EQ(selector.calls, 0);
    // One of the two models of kind 12 is deactivated, yet it counts as a candidate and the
    // question is asked.
    const auto orden12 = ModeloImpresion(db.connection(), 1, 12, &varios);
    EXPECT_TRUE(varios);
    EXPECT_EQ(selector.calls, 1);
    EXPECT_EQ(selector.lastTipos, QList<int>{12});
    ASSERT_TRUE(orden12.has_value());
    EXPECT_EQ(orden12->Ruta, QStringLiteral("/informes/elegido.vlr"));
    selector.accept = false;
    // Cancelling and having no model of the kind (14) give the same empty result. The varios
    // argument can be left out.
    EXPECT_FALSE(ModeloImpresion(db.connection(), 1, 12).has_value());
    EXPECT_FALSE(ModeloImpresion(db.connection(), 1, 14).has_value());
    InstalaSelectorInformes(nullptr);
}

// The renumbering insert: a duplicate key takes the next number and tries again, never more
// often than asked; any other error, or a row that cannot be renumbered, stops at once.
TEST(RenumberingInsert, RetriesDuplicateKeysOnlyAndAsOftenAsAsked)
{
    testsupport::TestDatabase db(testsupport::TestDatabase::Transportes);
    // Numbers 1 to 3 are taken and every case below starts at 1, so its first insert is refused.
    for (int c = 1; c <= 3; ++c) insertModel(db.connection(), 1, c, 7, QStringLiteral("/c.vlr"), 1, 0);
    int codigo = 1, inserts = 0, refusals = 0, renumberedRefusals = 0;
    QString nombre = QStringLiteral("Nuevo");
    bool otherUserTakesIt = false;
    // Reads the highest number anew at each call, in a transaction apart from the one whose insert
    // failed, so rows stored meanwhile by the other user are counted.
    auto maximo = [&] {
        db::Transaction t(db.connection());
        db::Query q(t, QStringLiteral("SELECT MAX(CODIGO) FROM INFORMESIMPRESION WHERE EMPRESA = 1"));
        q.execute();
        q.next();
        return q.field(0).asInt();
    };
    // The callbacks work on the locals above by reference, so resetting those is enough to start a
    // new case.
    db::RenumberingInsert save;
    save.insert = [&] {
        // Counted before anything can throw, so refused attempts are included.
        ++inserts;
        // On the first attempt number 1 is already taken and insertModel itself throws the
        // duplicate. After renumbering it gets in, and the insert below is the one refused.
        if (otherUserTakesIt) insertModel(db.connection(), 1, codigo, 7, QStringLiteral("/otro.vlr"), 1, 0);
        db::Transaction t(db.connection());
        db::Query q(t, QStringLiteral("INSERT INTO INFORMESIMPRESION (EMPRESA, CODIGO, NOMBRE, TIPO) VALUES (1, :C, :N, 7)"));
        q.bind(QStringLiteral("C"), codigo);
        // A null name is refused for a reason other than the key, which must end the run without a
        // retry.
        if (nombre.isEmpty()) q.bind(QStringLiteral("N"), db::Null{});
        else q.bind(QStringLiteral("N"), nombre);
        q.execute();
        t.commit();
    };
    // Returning true says the row has a new number and may be tried again; false ends the run.
    save.renumber = [&] {
        codigo = maximo() + 1;
        return true;
    };
    save.refused = [&](const db::Error& e) {
        EXPECT_TRUE(db::isDuplicateKey(e));
        ++refusals;
    };
    // The user is told only when a renumbered row is refused again.
    save.refusedRenumbered = [&](const db::Error& e) {
        EXPECT_TRUE(db::isDuplicateKey(e));
        ++renumberedRefusals;
    };

    struct Case {
        const char* what;
        // The total of inserts allowed, the first one included, not the number of retries.
        int attempts;
        bool takesIt;
        QString nombre;
        bool canRenumber;
        bool saved;
        int inserts, refusals, renumberedRefusals;
    };
    // In the second case the numbers tried are 1, 5 and 6, since the first case stored 4. All
    // three are refused, and only the last two had been renumbered, hence 3 refusals and 2
    // renumbered ones.
    const Case cases[] = {
        {"taken number, renumbered once", 2, false, QStringLiteral("Nuevo"), true, true, 2, 1, 0},
        {"another user always first", 3, true, QStringLiteral("Nuevo"), true, false, 3, 3, 2},
        {"not a duplicate: no retry", 5, false, QString(), true, false, 1, 0, 0},
        {"cannot renumber", 5, false, QStringLiteral("Nuevo"), false, false, 1, 1, 0},
    };
    for (const Case& c : cases) {
        codigo = 1;
        inserts = refusals = renumberedRefusals = 0;
        otherUserTakesIt = c.takesIt;
        nombre = c.nombre;
        save.attempts = c.attempts;
        // The replacement is not undone, so a case that cannot renumber has to stay last.
        if (!c.canRenumber) save.renumber = [] { return false; };
        bool saved = false;
        try {
            // When run gives up, it lets the last database error out, so saved stays false.
            save.run();
            saved = true;
        } catch (const db::Error& e) {
            EXPECT_EQ(db::isDuplicateKey(e), c.nombre.isEmpty() ? false : true) << c.what;
        }
        EXPECT_EQ(saved, c.saved) << c.what;
        EXPECT_EQ(inserts, c.inserts) << c.what;
        EXPECT_EQ(refusals, c.refusals) << c.what;
        EXPECT_EQ(renumberedRefusals, c.renumberedRefusals) << c.what;
    }
    // The first case stored its model under the number after the highest.
    db::Transaction t(db.connection());
    // The highest was 3 when the first case ran, hence 4. The rows of the second case are named
    // "Modelo 5" and "Modelo 6" and do not match.
    db::Query q(t, QStringLiteral("SELECT COUNT(*) FROM INFORMESIMPRESION WHERE EMPRESA = 1 AND NOMBRE = 'Nuevo' AND CODIGO = 4"));
    q.execute();
    q.next();
    EXPECT_EQ(q.field(0).asInt(), 1);
}

TEST(DModInformes, FollowsTheSessionsCurrentCompany)
{
    testsupport::TestDatabase db(testsupport::TestDatabase::Transportes);
    {
        db::Transaction t(db.connection());
        db::Query(t, QStringLiteral("INSERT INTO EMPRESAS (CODIGO, RAZONSOCIAL) VALUES (1, 'Uno')")).execute();
        db::Query(t, QStringLiteral("INSERT INTO EMPRESAS (CODIGO, RAZONSOCIAL) VALUES (2, 'Dos')")).execute();
        t.commit();
    }
    insertModel(db.connection(), 1, 1, 1, QStringLiteral("/uno.vlr"), 1, 1);
    insertModel(db.connection(), 2, 1, 1, QStringLiteral("/dos-a.vlr"), 1, 0);
    insertModel(db.connection(), 2, 2, 1, QStringLiteral("/dos-b.vlr"), 2, 1);
    TContextoSesion sesion(db.connection(), db.connection());
    sesion.EstableceEmpresa(LeeAjustesEmpresa(db.connection(), 1));
    // Built from the session instead of a company number, so a later EstableceEmpresa reaches it
    // without SetCodEmpresa.
    TDMInformes dm(sesion);
    const auto rutas = [&] {
        QStringList r;
        for (const ModeloInforme& m : dm.Modelos({1})) r.append(m.Ruta);
        return r;
    };
    EXPECT_EQ(rutas(), QStringList{QStringLiteral("/uno.vlr")});
    // Opens the record set before the company changes, so the 2 rows expected later show that an
    // open one is read again.
    EXPECT_EQ(dm.Informes().rowCount(), 1);
    sesion.EstableceEmpresa(LeeAjustesEmpresa(db.connection(), 2));
    EXPECT_EQ(dm.CodEmpresa(), 2);
    EXPECT_EQ(rutas(), (QStringList{QStringLiteral("/dos-a.vlr"), QStringLiteral("/dos-b.vlr")}));
    EXPECT_EQ(dm.Informes().rowCount(), 2);
    EXPECT_EQ(dm.GetDefaultReport(1), 2);
}
