// The creditors and suppliers data module on a real database.
#include <gtest/gtest.h>
#include <QLocale>

#include "core/ContextoSesion.h"
#include "core/Empresa.h"
#include "core/Mensajes.h"
#include "core/tests/ScriptedDialogs.h"
#include "db/Connection.h"
#include "db/RecordSet.h"
#include "db/Transaction.h"
#include "testsupport/TestDatabase.h"
#include "treasury/Acreedores.h"

using namespace treasury;

namespace {

// Runs the creditor and supplier modules against a test database, with a session set to company 1
// and a VAT rate of 21. A test opens a record with Nuevo or Modificar, sets fields through
// Acreedor(), appends and posts detail rows in Contactos, Bancos or Cuentas, and then calls
// GuardarAcreedor. Results are read back with plain SQL, so the checks don't rest on the module's
// own reading. Both modules share the PROVEEDORES table, where ESACREEDOR is 1 for a creditor and
// 0 for a supplier. Messages shown on the way are collected in dialogs, which also supplies the
// answers to questions.
class Acreedores : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The company rows go in first because LeeAjustesEmpresa reads company 1 right after.
        // Company 2 is there for the tests on separate numbering and on copying.
        exec("INSERT INTO EMPRESAS (CODIGO, RAZONSOCIAL) VALUES (1, 'Principal')");
        exec("INSERT INTO EMPRESAS (CODIGO, RAZONSOCIAL) VALUES (2, 'Segunda')");
        ajustes = LeeAjustesEmpresa(database.connection(), 1);
        // Fixes the rate in the test, so the 21.0 expected later doesn't depend on what the
        // database holds for the company.
        ajustes.TipoIVA = Currency::fromDouble(21);
        sesion.EstableceEmpresa(ajustes);
    }
    // Hands the edited settings to the session again. Call it after changing ajustes and before
    // Nuevo, which takes its defaults from the company.
    void aplica() { sesion.EstableceEmpresa(ajustes); }
    void exec(const char* sql) { testsupport::exec(database.connection(), QString::fromUtf8(sql)); }
    QVariant valor(const QString& sql) { return testsupport::scalar(database.connection(), sql); }
    // Creates and saves a record with just a name. The code is read after the save because saving
    // can replace it when another user has taken it. EXPECT is used since gtest's ASSERT macros
    // can't be used in a function that returns a value.
    int crea(TDMAcreedores& dm, const QString& nombre)
    {
        dm.Nuevo();
        dm.Acreedor().setValue("NOMBRE", nombre);
        EXPECT_TRUE(dm.GuardarAcreedor()) << dialogs.texts().join(" | ").toStdString();
        return dm.Acreedor().value("CODIGO").toInt();
    }

    testsupport::TestDatabase database;
    // Members are built in the order they are declared, so database has to stay above sesion,
    // which takes its connection. They are destroyed in reverse, so the session goes before the
    // database.
    TContextoSesion sesion{database.connection(), database.connection()};
    TAjustesEmpresa ajustes;
    ScriptedDialogs dialogs;
};

} // namespace

TEST_F(Acreedores, BothKindsDrawFromOneCodeSequence)
{
    TDMAcreedores acreedores(sesion);
    TDMProveedores proveedores(sesion);
    EXPECT_EQ(crea(acreedores, "Gestoría"), 1) << "the first record of a company";
    exec("INSERT INTO PROVEEDORES (EMPRESA, CODIGO, NOMBRE, ESACREEDOR) VALUES (1, 7, 'Asesoría', 1)");
    // The next code is the highest of the company plus one, so gaps are not filled: with 1 and 7
    // stored, the supplier gets 8 and not 2. Code 30 belongs to company 2 and must not push the
    // number to 31.
    exec("INSERT INTO PROVEEDORES (EMPRESA, CODIGO, NOMBRE, ESACREEDOR) VALUES (2, 30, 'Otra empresa', 0)");
    EXPECT_EQ(crea(proveedores, "Talleres"), 8) << "after creditor 7 a supplier gets 8";
    EXPECT_EQ(crea(acreedores, "Seguros"), 9);
    // The inner query sorts by code before LIST joins the rows, so the text can be compared as a
    // whole.
    EXPECT_EQ(valor("SELECT LIST(CODIGO || ':' || ESACREEDOR, ',') FROM (SELECT CODIGO, ESACREEDOR FROM PROVEEDORES "
                    "WHERE EMPRESA = 1 ORDER BY CODIGO)").toString(),
              "1:1,7:1,8:0,9:1");
    // Each list shows its own kind only.
    acreedores.AbreLista();
    proveedores.AbreLista();
    // Creditors hold codes 1, 7 and 9, and the lone supplier holds 8. Company 2's record 30
    // appears in neither list.
    EXPECT_EQ(acreedores.Lista().rowCount(), 3);
    EXPECT_EQ(proveedores.Lista().rowCount(), 1);
}

TEST_F(Acreedores, NewRecordsTakeTheCompanyDefaults)
{
    // Days 1 and 3 are set and day 2 is left out, which shows that each day goes to its own field
    // and that a missing one becomes NULL instead of closing the gap.
    ajustes.EmpresaFacRecDiaPago1 = 5;
    ajustes.EmpresaFacRecDiaPago3 = 25;
    ajustes.TipoImpuesto = 2;
    aplica();
    TDMProveedores dm(sesion);
    dm.Nuevo();
    db::RecordSet& r = dm.Acreedor();
    EXPECT_EQ(r.value("ESACREEDOR").toInt(), 0);
    EXPECT_EQ(r.asString("CLASEIVA"), "GEN");
    EXPECT_EQ(r.asString("PAISCODIGO"), "ES");
    EXPECT_EQ(r.value("TIPOIMPUESTO").toInt(), 2);
    EXPECT_EQ(r.value("ESGASOLINERA").toInt(), 0);
    EXPECT_DOUBLE_EQ(r.value("TIPOIVA").value<Currency>().toDouble(), 21.0);
    EXPECT_EQ(r.value("DIAPAGO1").toInt(), 5);
    EXPECT_TRUE(r.isNull("DIAPAGO2"));
    EXPECT_EQ(r.value("DIAPAGO3").toInt(), 25);
    // The legal name is filled as soon as the name is set, without waiting for the save.
    r.setValue("NOMBRE", "Neumáticos del Grao");
    EXPECT_EQ(r.asString("RAZONSOCIAL"), "Neumáticos del Grao");
    dm.Cancelar();
}

TEST_F(Acreedores, FieldRules)
{
    TDMAcreedores dm(sesion);
    dm.Nuevo();
    db::RecordSet& r = dm.Acreedor();
    // The country decides the VAT class and resets an edited rate to the company's.
    struct Pais {
        const char* codigo;
        const char* clase;
    };
    for (const Pais& p : {Pais{"FR", "INT"}, Pais{"US", "EXP"}, Pais{"ES", "GEN"}, Pais{"", "EXP"}}) {
        // An edited rate of 4 is put in before each country, so the 21 read afterwards can only
        // come from the country change. An empty country counts as EXP, not as GEN.
        r.setValue("TIPOIVA", 4);
        r.setValue("PAISCODIGO", QString::fromLatin1(p.codigo));
        EXPECT_EQ(r.asString("CLASEIVA"), QString::fromLatin1(p.clase)) << p.codigo;
        EXPECT_DOUBLE_EQ(r.value("TIPOIVA").value<Currency>().toDouble(), 21.0) << p.codigo;
    }
    // Payment days: empty or 1..31.
    for (const char* dia : {"32", "0", "-3"}) {
        // Starts each pass from a valid 10, so the check after the refusal shows that the field
        // was left alone and not cleared. The values 0 and 32 lie just outside the range.
        r.setValue("DIAPAGO1", 10);
        EXPECT_THROW(r.setValue("DIAPAGO1", QString::fromLatin1(dia)), db::Refused) << dia;
        EXPECT_EQ(r.value("DIAPAGO1").toInt(), 10) << dia << ": the old value stays";
    }
    // Takes the upper limit itself, then clears the day: NULL is a valid value, while 0 is
    // refused.
    r.setValue("DIAPAGO2", 31);
    r.setValue("DIAPAGO2", QVariant());
    EXPECT_TRUE(r.isNull("DIAPAGO2"));
    // Text made only of blanks is stored as NULL, not as spaces.
    r.setText("OBSERVACIONES", "   ");
    EXPECT_TRUE(r.isNull("OBSERVACIONES"));
    // This field is turned into capitals, and the accented letter has to follow: ó becomes Ó.
    r.setText("CONCEPTOFACTURAS", "gasóleo");
    EXPECT_EQ(r.asString("CONCEPTOFACTURAS"), "GASÓLEO");
    dm.Cancelar();
}

TEST_F(Acreedores, SubAccountsAreExpandedToTheBreakdownLevel)
{
    // Keeps the current default locale. The default is shared by the whole process, so it is put
    // back at the end for the tests that run later.
    const QLocale anterior;
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); // "." as decimal separator
    TDMAcreedores dm(sesion);
    dm.ContaNivelDesglose = 8;
    dm.Nuevo();
    db::RecordSet& r = dm.Acreedor();
    struct Caso {
        const char* tecleado;
        QVariant guardado;
    };
    // The separator is replaced by as many zeros as reach eight digits: 43.12 becomes 43, four
    // zeros and 12, and 4.5 becomes 4, six zeros and 5. With nothing before the separator, or with
    // no separator, the text stays as typed, even when shorter than eight digits. Blanks give
    // NULL.
    for (const Caso& c : {Caso{"43.12", "43000012"}, Caso{"4.5", "40000005"}, Caso{".5", ".5"}, Caso{"4100", "4100"}, Caso{"  ", QVariant()}}) {
        r.setText("SUBCUENTA", QString::fromLatin1(c.tecleado));
        EXPECT_EQ(r.value("SUBCUENTA"), c.guardado) << c.tecleado;
    }
    // Debit sub-accounts are expanded too; without the accounting year they post after a notice.
    r.setValue("NOMBRE", "Gestoría");
    dm.Cuentas().append();
    dm.Cuentas().setText("CUENTA", "62.1");
    EXPECT_TRUE(dm.GuardarCuentaContable());
    EXPECT_EQ(dm.Cuentas().asString("CUENTA"), "62000001");
    EXPECT_TRUE(dialogs.texts().join("|").contains("no se ha podido comprobar la existencia de la subcuenta"));
    // With the year's list loaded a sub-account outside it is refused.
    dm.Subcuentas = {QStringLiteral("62000001")};
    dm.SubcuentasCargadas = true;
    dm.Cuentas().append();
    dm.Cuentas().setText("CUENTA", "62.9");
    EXPECT_FALSE(dm.GuardarCuentaContable());
    EXPECT_EQ(dialogs.shown.last().text, "La subcuenta deudora indicada no existe en el ejercicio actual.");
    // Drops the refused row, so that the save stores 62000001 alone.
    dm.Cuentas().cancel();
    ASSERT_TRUE(dm.GuardarAcreedor());
    EXPECT_EQ(valor("SELECT LIST(CUENTA) FROM PROVEEDORESCUENTASCONTABLES WHERE EMPRESA = 1 AND PROVEEDOR = 1").toString(), "62000001");
    QLocale::setDefault(anterior);
}

TEST_F(Acreedores, TheCodeCanBeChangedOnlyToAFreeOneAndTheDetailsFollowIt)
{
    TDMAcreedores acreedores(sesion);
    TDMProveedores proveedores(sesion);
    crea(acreedores, "Gestoría");
    crea(proveedores, "Talleres");
    ASSERT_TRUE(acreedores.Modificar(1));
    // This reference is used again after the save and the second Modificar, so Acreedor() has to
    // keep returning the same record set.
    db::RecordSet& r = acreedores.Acreedor();
    EXPECT_THROW(r.setValue("CODIGO", 2), db::Refused) << "a supplier holds code 2";
    // The code is part of the key, so it can't be emptied. Both refusals leave the old value 1 in
    // place.
    EXPECT_THROW(r.setValue("CODIGO", QVariant()), db::Refused);
    EXPECT_EQ(r.value("CODIGO").toInt(), 1);
    // Details written before, and one pending, move with the record when it is saved.
    acreedores.Contactos().append();
    acreedores.Contactos().setValue("NOMBRE", "Amparo");
    acreedores.Contactos().post();
    ASSERT_TRUE(acreedores.GuardarAcreedor());
    ASSERT_TRUE(acreedores.Modificar(1));
    // The contact is already stored under code 1, while this bank row has not been saved yet. The
    // two reach code 15 by different ways, and both are checked below.
    acreedores.Bancos().append();
    acreedores.Bancos().setValue("ENTIDAD", "Caja Rural");
    acreedores.Bancos().post();
    r.setValue("CODIGO", 15);
    // Setting the new code changes the record in memory; the stored contact still belongs to code
    // 1 until GuardarAcreedor writes it all.
    EXPECT_EQ(valor("SELECT COUNT(*) FROM PROVEEDORESCONTACTOS WHERE PROVEEDOR = 1").toInt(), 1) << "nothing moves before the save";
    ASSERT_TRUE(acreedores.GuardarAcreedor()) << dialogs.texts().join(" | ").toStdString();
    EXPECT_EQ(valor("SELECT COUNT(*) FROM PROVEEDORES WHERE EMPRESA = 1 AND CODIGO = 1").toInt(), 0);
    EXPECT_EQ(valor("SELECT COUNT(*) FROM PROVEEDORESCONTACTOS WHERE EMPRESA = 1 AND PROVEEDOR = 15").toInt(), 1);
    EXPECT_EQ(valor("SELECT COUNT(*) FROM PROVEEDORESBANCOS WHERE EMPRESA = 1 AND PROVEEDOR = 15").toInt(), 1);
    EXPECT_EQ(valor("SELECT COUNT(*) FROM PROVEEDORESCONTACTOS WHERE PROVEEDOR = 1").toInt(), 0);
}

TEST_F(Acreedores, ACodeTakenMeanwhileIsReplacedAndTheDetailsFollow)
{
    TDMProveedores dm(sesion);
    // The table is empty, so the new record proposes code 1, and the details below are posted
    // while that code stands.
    dm.Nuevo();
    dm.Acreedor().setValue("NOMBRE", "Combustibles La Marina");
    dm.Contactos().append();
    dm.Contactos().setValue("NOMBRE", "Jorge");
    dm.Contactos().post();
    dm.Cuentas().append();
    dm.Cuentas().setValue("CUENTA", "6280001");
    dm.Cuentas().post();
    // Another user takes code 1 first.
    exec("INSERT INTO PROVEEDORES (EMPRESA, CODIGO, NOMBRE, ESACREEDOR) VALUES (1, 1, 'Otro usuario', 1)");
    // Empties the collected messages, so the last one checked below comes from this save.
    dialogs.shown.clear();
    ASSERT_TRUE(dm.GuardarAcreedor());
    EXPECT_EQ(dm.Acreedor().value("CODIGO").toInt(), 2);
    EXPECT_EQ(dialogs.shown.last().text, "Otro usuario ha creado un proveedor con el mismo código. Su código ha sido cambiado.");
    // The details were entered under code 1 and must be written under 2. Left behind, they would
    // become attached to the other user's record.
    EXPECT_EQ(valor("SELECT NOMBRE FROM PROVEEDORESCONTACTOS WHERE EMPRESA = 1 AND PROVEEDOR = 2").toString(), "Jorge");
    EXPECT_EQ(valor("SELECT CUENTA FROM PROVEEDORESCUENTASCONTABLES WHERE EMPRESA = 1 AND PROVEEDOR = 2").toString(), "6280001");
    EXPECT_EQ(valor("SELECT NOMBRE FROM PROVEEDORES WHERE EMPRESA = 1 AND CODIGO = 1").toString(), "Otro usuario");
}

TEST_F(Acreedores, AFailedSaveWritesNothingAndKeepsTheEntry)
{
    TDMAcreedores dm(sesion);
    dm.Nuevo();
    dm.Acreedor().setValue("NOMBRE", "Seguros Mediterráneo");
    dm.Contactos().append();
    dm.Contactos().setValue("NOMBRE", "Julio");
    dm.Contactos().post();
    // A contact row of this code already stored for code 1 makes the details fail after the header.
    exec("INSERT INTO PROVEEDORESCONTACTOS (EMPRESA, PROVEEDOR, CODIGO, NOMBRE) VALUES (1, 1, 1, 'Huérfano')");
    EXPECT_FALSE(dm.GuardarAcreedor());
    // A duplicate key in a detail must not be handled like a taken supplier code. Renumbering to 2
    // would hide the real error, so the code is still expected to be 1.
    EXPECT_TRUE(dialogs.shown.last().text.startsWith("Ha ocurrido un error:")) << "not taken for another user's code";
    EXPECT_EQ(dm.Acreedor().value("CODIGO").toInt(), 1);
    EXPECT_EQ(valor("SELECT COUNT(*) FROM PROVEEDORES").toInt(), 0) << "the header rolled back with its details";
    EXPECT_TRUE(dm.HayCambios()) << "the entry is kept for another try";
    // With the conflicting row gone, the same entry is saved without typing anything again,
    // contact included.
    exec("DELETE FROM PROVEEDORESCONTACTOS");
    EXPECT_TRUE(dm.GuardarAcreedor()) << dialogs.texts().join(" | ").toStdString();
    EXPECT_EQ(valor("SELECT COUNT(*) FROM PROVEEDORESCONTACTOS WHERE PROVEEDOR = 1").toInt(), 1);
}

TEST_F(Acreedores, BankAccountsAndTheirIban)
{
    TDMAcreedores dm(sesion);
    dm.Nuevo();
    dm.Acreedor().setValue("NOMBRE", "Telefonía Costa");
    db::RecordSet& b = dm.Bancos();
    b.append();
    b.setValue("CODENTIDAD", "2100");
    b.setValue("CODOFICINA", "0418");
    b.setValue("CODDC", "45");
    // The account number is the last of the parts. With it in place the IBAN is complete: ES, two
    // check digits, then 4 + 4 + 2 + 10 digits, which makes 24 characters.
    b.setValue("CODNUMCUENTA", "0051332");
    EXPECT_EQ(b.asString("CODNUMCUENTA"), "0000051332") << "padded to ten digits";
    EXPECT_EQ(b.asString("IBAN").left(4), "ES" + b.asString("IBAN").mid(2, 2));
    EXPECT_EQ(b.asString("IBAN").size(), 24);
    b.post();
    // Makes bank 1 the preferred one, so that its removal further down has a reference to clear.
    dm.Acreedor().setValue("BANCOPREFERIDO", b.value("CODIGO"));
    b.append();
    b.setValue("IBAN1", "ES00");
    b.setValue("IBAN2", "1234");
    // The check runs on post, not while the groups are typed, since a half-entered IBAN is still
    // incomplete. The row stays open after the refusal and has to be cancelled.
    EXPECT_THROW(b.post(), db::Refused) << "an invalid IBAN";
    b.cancel();
    b.append();
    b.setValue("ENTIDAD", "Sin IBAN");
    b.post();
    // The refused row used up no code, so this one gets 2. It also shows that a bank without an
    // IBAN is accepted.
    EXPECT_EQ(b.value("CODIGO").toInt(), 2);
    ASSERT_TRUE(dm.GuardarAcreedor());
    ASSERT_TRUE(dm.Modificar(1));
    // Removal acts on the current row, so bank 1 has to be found first.
    ASSERT_TRUE(dm.Bancos().locate({{QStringLiteral("CODIGO"), 1}}));
    dm.Bancos().remove();
    EXPECT_TRUE(dm.Acreedor().isNull("BANCOPREFERIDO")) << "the preferred bank went with its row";
    ASSERT_TRUE(dm.GuardarAcreedor());
    EXPECT_TRUE(valor("SELECT BANCOPREFERIDO FROM PROVEEDORES WHERE CODIGO = 1").isNull());
}

TEST_F(Acreedores, CopyingIntoAnotherCompanyTakesTheNextCodeThere)
{
    exec("INSERT INTO PROVEEDORES (EMPRESA, CODIGO, NOMBRE, NIF, ESACREEDOR, IBAN, ESGASOLINERA, SUBCUENTA) "
         "VALUES (1, 12, 'Autopistas del Levante', 'B46000012', 1, 'ES9121000418450200051332', 1, '41000012')");
    exec("INSERT INTO PROVEEDORESCUENTASCONTABLES (EMPRESA, PROVEEDOR, CODIGO, CUENTA) VALUES (1, 12, 1, '62900001')");
    // Code 3 leaves a gap after 1, which shows that the copied accounts keep their own codes and
    // are not renumbered.
    exec("INSERT INTO PROVEEDORESCUENTASCONTABLES (EMPRESA, PROVEEDOR, CODIGO, CUENTA) VALUES (1, 12, 3, '62900003')");
    exec("INSERT INTO PROVEEDORESCONTACTOS (EMPRESA, PROVEEDOR, CODIGO, NOMBRE) VALUES (1, 12, 1, 'Carlos')");
    exec("INSERT INTO PROVEEDORES (EMPRESA, CODIGO, NOMBRE, ESACREEDOR) VALUES (2, 40, 'La más alta', 0)");
    TDMAcreedores dm(sesion);
    // Returns the new code, one above the highest in the target company: 40 gives 41. When nothing
    // is copied it returns 0.
    EXPECT_EQ(dm.DuplicaAcreedor(12, 2), 41);
    // Joining NULL with text gives NULL in SQL, so the IBAN is turned into a dash to keep the rest
    // readable. The copy keeps name, NIF, kind and sub-account, but leaves out the IBAN and resets
    // ESGASOLINERA to 0.
    EXPECT_EQ(valor("SELECT NOMBRE || '|' || NIF || '|' || ESACREEDOR || '|' || SUBCUENTA || '|' || COALESCE(IBAN, '-') || '|' "
                    "|| ESGASOLINERA FROM PROVEEDORES WHERE EMPRESA = 2 AND CODIGO = 41").toString(),
              "Autopistas del Levante|B46000012|1|41000012|-|0");
    EXPECT_EQ(valor("SELECT LIST(CODIGO || ':' || CUENTA, ',') FROM (SELECT CODIGO, CUENTA FROM PROVEEDORESCUENTASCONTABLES "
                    "WHERE EMPRESA = 2 AND PROVEEDOR = 41 ORDER BY CODIGO)").toString(),
              "1:62900001,3:62900003");
    EXPECT_EQ(valor("SELECT COUNT(*) FROM PROVEEDORESCONTACTOS WHERE EMPRESA = 2").toInt(), 0);
    // A company that does not exist copies nothing.
    EXPECT_EQ(dm.DuplicaAcreedor(12, 9), 0);
    EXPECT_EQ(valor("SELECT COUNT(*) FROM PROVEEDORES WHERE EMPRESA = 9").toInt(), 0);
}

TEST_F(Acreedores, SearchAndDelete)
{
    TDMAcreedores acreedores(sesion);
    TDMProveedores proveedores(sesion);
    crea(acreedores, "Gestoría Portuaria");
    crea(proveedores, "Gestoría de Talleres");
    crea(acreedores, "Seguros");
    struct Caso {
        BusquedaAcreedor tipo;
        const char* texto;
        int filas;
    };
    // The creditors are 1 and 3, and 2 is a supplier, so searching code 2 here finds nothing.
    // Names match in part and without regard to case. A code that is not a number, or an empty
    // text, lists both creditors. The quote in the last text is searched for like any other
    // character and matches no name.
    for (const Caso& c : {Caso{BusquedaAcreedor::Nombre, "gestoría", 1}, Caso{BusquedaAcreedor::Codigo, "3", 1},
                          Caso{BusquedaAcreedor::Codigo, "2", 0}, Caso{BusquedaAcreedor::Codigo, "abc", 2},
                          Caso{BusquedaAcreedor::Nombre, "", 2}, Caso{BusquedaAcreedor::Nombre, "%' OR 1=1 --", 0}}) {
        acreedores.Busca(c.tipo, QString::fromUtf8(c.texto));
        EXPECT_EQ(acreedores.Busqueda().rowCount(), c.filas) << c.texto;
    }
    acreedores.Modificar(1);
    acreedores.Contactos().append();
    acreedores.Contactos().setValue("NOMBRE", "Amparo");
    acreedores.Contactos().post();
    ASSERT_TRUE(acreedores.GuardarAcreedor());
    // The answer has to be set before the call, because Eliminar asks while it runs. A No returns
    // false and leaves the record stored.
    dialogs.answer(7); // No
    EXPECT_FALSE(acreedores.Eliminar(1));
    EXPECT_EQ(valor("SELECT COUNT(*) FROM PROVEEDORES WHERE CODIGO = 1").toInt(), 1);
    dialogs.answer(6); // Yes
    EXPECT_TRUE(acreedores.Eliminar(1));
    EXPECT_EQ(valor("SELECT COUNT(*) FROM PROVEEDORES WHERE CODIGO = 1").toInt(), 0);
    EXPECT_EQ(valor("SELECT COUNT(*) FROM PROVEEDORESCONTACTOS WHERE PROVEEDOR = 1").toInt(), 0) << "no details left for a later code 1";
}

// A text longer than the search's columns is warned and finds nothing, for both kinds.
TEST_F(Acreedores, ASearchTextTheDatabaseCannotUseIsWarnedAndFindsNothing)
{
    TDMAcreedores acreedores(sesion);
    TDMProveedores proveedores(sesion);
    crea(acreedores, "Seguros");
    crea(proveedores, "Talleres");
    const QString largo(300, QLatin1Char('s'));
    // The supplier module derives from the creditor one. The casts give both pointers the same
    // type, which the braced list needs.
    for (TDMAcreedores* m : {static_cast<TDMAcreedores*>(&acreedores), static_cast<TDMAcreedores*>(&proveedores)})
        for (BusquedaAcreedor tipo : {BusquedaAcreedor::Nombre, BusquedaAcreedor::Nif, BusquedaAcreedor::RazonSocial, BusquedaAcreedor::Localidad}) {
            // Cleared on each pass, so that a warning from the previous search can't satisfy the
            // checks.
            dialogs.shown.clear();
            m->Busca(tipo, largo);
            ASSERT_FALSE(dialogs.shown.isEmpty());
            EXPECT_EQ(dialogs.shown.last().text, "Debe introducir un valor correcto para realizar la búsqueda.");
            // A refused search may leave the result set closed, so the row count is asked for only
            // when it is open.
            EXPECT_FALSE(m->Busqueda().isOpen() && m->Busqueda().rowCount() > 0);
        }
    acreedores.Busca(BusquedaAcreedor::Nombre, "seg");
    EXPECT_EQ(acreedores.Busqueda().rowCount(), 1) << "the next search runs as usual";
}
