// The customers data module and the customer risk lists on a real database.
#include <gtest/gtest.h>

#include "core/ContextoSesion.h"
#include "core/Mensajes.h"
#include "core/tests/ScriptedDialogs.h"
#include "db/Query.h"
#include "db/RecordSet.h"
#include "db/Transaction.h"
#include "masterdata/ClienteRiesgo.h"
#include "masterdata/Clientes.h"
#include "testsupport/TestDatabase.h"
#include "base/Reloj.h"

using namespace masterdata;

namespace {

// Agenda double: it stores the calls it receives in order, so a test can check how many entries
// were made and with which values. The unnamed int and the last string are dropped, so no test can
// check those two.
struct AgendaAnotada : IAgendaClientes {
    struct Llamada {
        QString tipo;
        int tarea;
        QDate fecha;
        int codigo;
        QString asunto;
    };
    void ActualizaAgenda(const QString& tipo, int tarea, const QDate& fecha, int codigo, int, const QString& asunto,
                         const QString&) override
    {
        llamadas.push_back({tipo, tarea, fecha, codigo, asunto});
    }
    std::vector<Llamada> llamadas;
};

// Fixture shared by the tests below. Member order matters: sesion is built from the connection of
// database, so database has to be declared first, and it is then also destroyed after the session.
// The tests write codes such as 1 and 2 as literals, which holds because they expect to start with
// no customers stored.
class Clientes : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Company 1 is the one the session works in. Company 2 is the target for copies and the
        // owner of rows that a search in company 1 must leave out.
        exec("INSERT INTO EMPRESAS (CODIGO, RAZONSOCIAL) VALUES (1, 'Principal')");
        exec("INSERT INTO EMPRESAS (CODIGO, RAZONSOCIAL) VALUES (2, 'Segunda')");
        // The settings are read after the company rows are in, then changed in memory: the 21 and
        // the certificate notice set here are the defaults that the tests expect on new customers.
        ajustes = LeeAjustesEmpresa(database.connection(), 1);
        ajustes.TipoIVA = Currency::fromDouble(21);
        ajustes.EmpresaClientesAvisoCertificado = true;
        sesion.EstableceEmpresa(ajustes);
    }
    // A test that changes ajustes calls this before the work that depends on the change, so that
    // the session is given the new settings.
    void aplica() { sesion.EstableceEmpresa(ajustes); }
    // The literals are read as UTF-8 because some of them hold accented letters, such as
    // 'Martínez'.
    void exec(const char* sql) { testsupport::exec(database.connection(), QString::fromUtf8(sql)); }
    QVariant valor(const char* sql) { return testsupport::scalar(database.connection(), QString::fromUtf8(sql)); }
    // A stored customer with a name (through the module).
    int creaCliente(TDMClientes& dm, const QString& nombre)
    {
        dm.NuevoCliente();
        dm.Cliente().setValue("NOMBRE", nombre);
        // EXPECT and not ASSERT, because a gtest ASSERT can't be used in a function that returns a
        // value. On failure the dialog texts are printed, since that is where the module explains
        // a refused save.
        EXPECT_TRUE(dm.GuardarCliente()) << dialogs.texts().join(" | ").toStdString();
        return dm.Cliente().value("CODIGO").toInt();
    }

    testsupport::TestDatabase database;
    TContextoSesion sesion{database.connection(), database.connection()};
    TAjustesEmpresa ajustes;
    // Takes the place of the user at the message boxes: answer gives the reply to a coming
    // question, and shown keeps the boxes that appeared, in order.
    ScriptedDialogs dialogs;
};

} // namespace

TEST_F(Clientes, NewCustomersTakeTheNextCodeAndTheCompanyDefaults)
{
    TDMClientes dm(sesion);
    dm.NuevoCliente();
    db::RecordSet& c = dm.Cliente();
    EXPECT_EQ(c.value("CODIGO").toInt(), 1) << "the first customer of a company";
    EXPECT_EQ(c.value("EMPRESA").toInt(), 1);
    EXPECT_EQ(c.asString("CLASEIVA"), "GEN");
    // The rate and the certificate notice come from the company settings made in SetUp, while the
    // legal name, further down, is filled as a reaction to setting NOMBRE.
    EXPECT_DOUBLE_EQ(c.value("TIPOIVA").toDouble(), 21.0);
    EXPECT_EQ(c.value("TIPOVENTA").toInt(), 5);
    EXPECT_EQ(c.value("AVISOCERTIFICADO").toInt(), 1);
    c.setValue("NOMBRE", "Transportes Sur");
    EXPECT_EQ(c.asString("RAZONSOCIAL"), "Transportes Sur") << "the legal name follows an empty one";
    // The save has to succeed for the next step to mean anything: the second new customer gets 2
    // because code 1 is now stored.
    ASSERT_TRUE(dm.GuardarCliente());
    dm.NuevoCliente();
    EXPECT_EQ(dm.Cliente().value("CODIGO").toInt(), 2);
    dm.Cancelar();
}

TEST_F(Clientes, TheCountryChoosesTheVatClassAndRate)
{
    TDMClientes dm(sesion);
    dm.NuevoCliente();
    db::RecordSet& c = dm.Cliente();
    struct Caso {
        const char* pais;
        const char* clase;
        double iva;
        int certificado;
    };
    // One record goes through all the cases, so each starts from what the last one left. ES comes
    // after two countries with rate 0 to show that 21 and the notice come back, and the lower-case
    // "de" follows ES so that INT and 0 can't be leftovers.
    for (const Caso& k : {Caso{"FR", "INT", 0, 0}, Caso{"US", "EXP", 0, 0}, Caso{"ES", "GEN", 21, 1}, Caso{"de", "INT", 0, 0}}) {
        c.setValue("PAISCODIGO", QString::fromLatin1(k.pais));
        EXPECT_EQ(c.asString("CLASEIVA"), QString::fromLatin1(k.clase)) << k.pais;
        EXPECT_DOUBLE_EQ(c.value("TIPOIVA").toDouble(), k.iva) << k.pais;
        EXPECT_EQ(c.value("AVISOCERTIFICADO").toInt(), k.certificado) << k.pais;
    }
    dm.Cancelar();
}

TEST_F(Clientes, CertificateDatesProposeTheirExpiry)
{
    ajustes.EmpresaClientesFechasAgenda = true;
    aplica();
    // Declared before dm, so it is destroyed after it and the pointer handed over below stays
    // valid for as long as dm lives.
    AgendaAnotada agenda;
    TDMClientes dm(sesion);
    dm.EstableceAgenda(&agenda);
    dm.NuevoCliente();
    db::RecordSet& c = dm.Cliente();
    // The name is set before the date because the agenda entry is made at the moment the date
    // changes, and its subject carries the name.
    c.setValue("NOMBRE", "Mercantil Levante");
    // One year is added: 31/01/2025 gives 31/01/2026. The expiry is still empty, so it is filled
    // without a question and one agenda entry is made for the expiry date, not for the sending
    // date.
    c.setValue("FECHAENVIOCERTIFICADO", QDate(2025, 1, 31));
    EXPECT_EQ(c.value("FECHACADUCIDADCERTIFICADO").toDate(), QDate(2026, 1, 31)) << "set without asking when empty";
    EXPECT_TRUE(dialogs.shown.isEmpty());
    ASSERT_EQ(agenda.llamadas.size(), 1u);
    EXPECT_EQ(agenda.llamadas[0].tipo, "CLIENTE");
    EXPECT_EQ(agenda.llamadas[0].tarea, 17);
    EXPECT_EQ(agenda.llamadas[0].fecha, QDate(2026, 1, 31));
    EXPECT_EQ(agenda.llamadas[0].asunto, "Renovar certificado para Mercantil Levante");

    // An expiry already there: asked, and No keeps it.
    dialogs.answer(7);
    c.setValue("FECHAENVIOCERTIFICADO", QDate(2025, 3, 10));
    ASSERT_EQ(dialogs.shown.size(), 1);
    EXPECT_EQ(dialogs.shown[0].text, "¿Desea establecer la nueva fecha de caducidad del certificado a 10/03/2026?");
    EXPECT_EQ(dialogs.shown[0].defaultButton(), 1);
    EXPECT_EQ(c.value("FECHACADUCIDADCERTIFICADO").toDate(), QDate(2026, 1, 31));

    // The social-security certificate: six months, the end of February.
    c.setValue("FECHAENVIOCERTIFICADOSS", QDate(2024, 8, 31));
    EXPECT_EQ(c.value("FECHACADUCIDADCERTIFICADOSS").toDate(), QDate(2025, 2, 28));
    dialogs.answer(6);
    // The expiry set just above is now in place, so this time there is a question, answered Yes.
    // Counting from 31/08/2023 ends in a leap year, hence 29/02/2024.
    c.setValue("FECHAENVIOCERTIFICADOSS", QDate(2023, 8, 31));
    EXPECT_EQ(dialogs.shown.last().text, "¿Desea establecer la nueva fecha de caducidad del certificado S.S. a 29/02/2024?");
    EXPECT_EQ(c.value("FECHACADUCIDADCERTIFICADOSS").toDate(), QDate(2024, 2, 29));
    dm.Cancelar();
}

TEST_F(Clientes, BlockFlagsTickTheirInformFlag)
{
    TDMClientes dm(sesion);
    dm.NuevoCliente();
    db::RecordSet& c = dm.Cliente();
    // Cleared first, so that the 1 read afterwards can only come from setting the block flag. The
    // certificate notice needs this even more, as new customers start with it at 1 in this
    // fixture.
    c.setValue("AVISORIESGO", 0);
    c.setValue("AVISORIESGOBLOQUEAR", 1);
    EXPECT_EQ(c.value("AVISORIESGO").toInt(), 1);
    c.setValue("AVISOCERTIFICADO", 0);
    c.setValue("AVISOCERTIFICADOBLOQUEAR", 1);
    EXPECT_EQ(c.value("AVISOCERTIFICADO").toInt(), 1);
    dm.Cancelar();
}

TEST_F(Clientes, PaymentDaysOutsideTheMonthAreRefused)
{
    TDMClientes dm(sesion);
    dm.NuevoCliente();
    db::RecordSet& c = dm.Cliente();
    for (const char* campo : {"DIAPAGO1", "DIAPAGO2", "DIAPAGO3"}) {
        // A valid day goes in first, so the check after a refusal can tell that the field kept its
        // old value of 15 and was neither changed nor emptied.
        c.setValue(campo, 15);
        for (int dia : {0, 32, -1}) {
            try {
                c.setValue(campo, dia);
                // Reached when setValue didn't throw, which means a day outside the range was
                // taken.
                ADD_FAILURE() << campo << " " << dia << " accepted";
            } catch (const db::Refused& e) {
                EXPECT_EQ(e.message(), "El día de pago debe estar comprendido entre 1 y 31.");
            }
            EXPECT_EQ(c.value(campo).toInt(), 15);
        }
        // The upper limit and an empty day are both accepted. A db::Refused from either line would
        // leave the test body uncaught and fail the test.
        c.setValue(campo, 31);
        c.setValue(campo, QVariant());
    }
    dm.Cancelar();
}

TEST_F(Clientes, RequiredFiscalDataAreNamedInOrder)
{
    ajustes.EmpresaClientesDatosObligaFiscales = true;
    aplica();
    TDMClientes dm(sesion);
    dm.NuevoCliente();
    db::RecordSet& c = dm.Cliente();
    // Everything required is filled in except the telephone and the form of payment, so the
    // message has to name just those two, in that order.
    for (auto [campo, v] : std::initializer_list<std::pair<const char*, const char*>>{
             {"NIF", "B12345678"}, {"NOMBRE", "Frutas Norte"}, {"DIRECCION", "Mayor"}, {"LOCALIDAD", "Valencia"}})
        c.setValue(campo, QString::fromUtf8(v));
    dm.Contactos().append();
    dm.Contactos().setValue("NOMBRE", "Ana");
    dm.Contactos().post();
    // The principal contact is given by its number, read from the row just posted. The row is
    // still in memory at this point, not in the database.
    c.setValue("CONTACTOPRINCIPAL", dm.Contactos().value("NUMCONTACTO"));
    EXPECT_FALSE(dm.GuardarCliente());
    ASSERT_FALSE(dialogs.shown.isEmpty());
    EXPECT_EQ(dialogs.shown.last().text, "Debe indicar los siguientes datos para poder guardar:\r\nteléfono, forma de pago");
    // The refused save must leave no trace: neither the customer nor the contact that was already
    // posted to its own set has reached the tables.
    EXPECT_EQ(valor("SELECT COUNT(*) FROM CLIENTES").toInt(), 0);
    EXPECT_EQ(valor("SELECT COUNT(*) FROM CONTACTOS").toInt(), 0);
    // Completed, it saves with its contact.
    c.setValue("TELEFONO", "960000000");
    c.setValue("CODFORMAPAGO", 1);
    EXPECT_TRUE(dm.GuardarCliente());
    EXPECT_EQ(valor("SELECT COUNT(*) FROM CONTACTOS WHERE EMPRESA = 1 AND CODIGO = 1 AND NUMCONTACTO = 1").toInt(), 1);
}

TEST_F(Clientes, RiskAndCertificateWarningsNeedTheirDates)
{
    ajustes.EmpresaClientesRiesgoObligaAviso = true;
    ajustes.EmpresaClientesCertificadoObligaAviso = true;
    aplica();
    TDMClientes dm(sesion);
    dm.NuevoCliente();
    db::RecordSet& c = dm.Cliente();
    c.setValue("NOMBRE", "Riesgos");
    c.setValue("AVISORIESGO", 1);
    // The fixture's default for this notice is 1. It is switched off so that the first refusal can
    // be about the risk alone; the two notices are then swapped to reach the certificate message.
    c.setValue("AVISOCERTIFICADO", 0);
    EXPECT_FALSE(dm.GuardarCliente());
    EXPECT_EQ(dialogs.shown.last().text, "Debe indicar el riesgo concedido y la fecha de caducidad para poder ser informado.");
    c.setValue("AVISORIESGO", 0);
    c.setValue("AVISOCERTIFICADO", 1);
    EXPECT_FALSE(dm.GuardarCliente());
    EXPECT_EQ(dialogs.shown.last().text, "Debe indicar la fecha de caducidad de los certificados para poder ser informado.");
    // With both notices off, the missing dates no longer matter and the save goes through.
    c.setValue("AVISOCERTIFICADO", 0);
    EXPECT_TRUE(dm.GuardarCliente());
}

TEST_F(Clientes, ChildRowsAreSavedWithTheCustomerInOneTransaction)
{
    TDMClientes dm(sesion);
    dm.NuevoCliente();
    dm.Cliente().setValue("NOMBRE", "Uno");
    for (const char* n : {"Ana", "Luis"}) {
        dm.Contactos().append();
        dm.Contactos().setValue("NOMBRE", QString::fromLatin1(n));
        dm.Contactos().post();
    }
    // The contact numbers are given while the rows are still in memory: Ana took 1 and Luis 2,
    // with nothing stored yet in CONTACTOS.
    EXPECT_EQ(dm.Contactos().value("NUMCONTACTO").toInt(), 2);
    dm.Bancos().append();
    dm.Bancos().setValue("ENTIDAD", "Banco");
    dm.Bancos().setValue("CODENTIDAD", "2100");
    dm.Bancos().setValue("CODOFICINA", "0418");
    dm.Bancos().setValue("CODDC", "45");
    // The account number is filled up with zeros on the left to ten digits, so "1234" becomes
    // "0000001234". With the other three parts already present, the IBAN is filled in as well.
    dm.Bancos().setValue("CODNUMCUENTA", "1234");
    EXPECT_EQ(dm.Bancos().asString("CODNUMCUENTA"), "0000001234");
    EXPECT_FALSE(dm.Bancos().asString("IBAN").isEmpty());
    dm.Bancos().post();
    dm.Direcciones().append();
    dm.Direcciones().setValue("DESCRIPCION", "Almacén");
    dm.Direcciones().post();
    EXPECT_EQ(valor("SELECT COUNT(*) FROM CONTACTOS").toInt(), 0) << "pending until the customer is saved";

    // Another user takes code 1 meanwhile: the customer and its rows move to code 2.
    exec("INSERT INTO CLIENTES (EMPRESA, CODIGO, NOMBRE) VALUES (1, 1, 'Otro')");
    ASSERT_TRUE(dm.GuardarCliente());
    EXPECT_EQ(dialogs.shown.last().text, "Otro usuario ha creado un cliente con el mismo código. Su código ha sido cambiado.");
    EXPECT_EQ(dm.Cliente().value("CODIGO").toInt(), 2);
    EXPECT_EQ(valor("SELECT NOMBRE FROM CLIENTES WHERE EMPRESA = 1 AND CODIGO = 2").toString(), "Uno");
    // The customer's code has a different column name in each child table: CODIGO in CONTACTOS,
    // CODCLIENTE in BANCOS and CLIENTE in CLIENTESDIRECCIONES. All three must have moved to 2, and
    // none of the contacts may stay with the other user's customer 1.
    EXPECT_EQ(valor("SELECT COUNT(*) FROM CONTACTOS WHERE EMPRESA = 1 AND CODIGO = 2").toInt(), 2);
    EXPECT_EQ(valor("SELECT COUNT(*) FROM BANCOS WHERE EMPRESA = 1 AND CODCLIENTE = 2").toInt(), 1);
    EXPECT_EQ(valor("SELECT COUNT(*) FROM CLIENTESDIRECCIONES WHERE EMPRESA = 1 AND CLIENTE = 2").toInt(), 1);
    EXPECT_EQ(valor("SELECT COUNT(*) FROM CONTACTOS WHERE CODIGO = 1").toInt(), 0);
}

TEST_F(Clientes, AnInvalidIbanIsRefusedBeforePosting)
{
    TDMClientes dm(sesion);
    dm.NuevoCliente();
    dm.Bancos().append();
    // Typed with a leading blank, lower-case letters and spaces between groups. The text is
    // cleaned, then split into groups of four: IBAN1 gets "ES91" and IBAN6 the last group, "1332".
    dm.IbanBancos().AsignaIBAN(" es91 2100 0418 4502 0005 1332");
    EXPECT_EQ(dm.Bancos().asString("IBAN1"), "ES91");
    EXPECT_EQ(dm.Bancos().asString("IBAN6"), "1332");
    EXPECT_EQ(dm.Bancos().asString("IBAN"), "ES9121000418450200051332");
    // The split goes one way here: assigning an IBAN leaves the separate bank code empty, although
    // filling in the account parts does produce an IBAN.
    EXPECT_TRUE(dm.Bancos().isNull("CODENTIDAD"));
    dm.Bancos().post();
    dm.Bancos().append();
    // The same account with 00 in place of 91 as check digits, so the row differs from the one
    // accepted above in nothing but the check. The refusal comes as an exception from post, not as
    // a dialog with a false result as in GuardarCliente.
    dm.IbanBancos().AsignaIBAN("ES00 2100 0418 4502 0005 1332");
    try {
        dm.Bancos().post();
        ADD_FAILURE() << "posted";
    } catch (const db::Refused& e) {
        EXPECT_EQ(e.message(), "El IBAN introducido no es válido.");
    }
    dm.Cancelar();
}

TEST_F(Clientes, DeletingReferencedChildRowsClearsTheReferences)
{
    TDMClientes dm(sesion);
    const int codigo = creaCliente(dm, "Refs");
    ASSERT_TRUE(dm.ModificaCliente(codigo));
    // One row of each kind, so each gets number 1 in its own set. The four references set below
    // rely on that.
    dm.Contactos().append();
    dm.Contactos().setValue("NOMBRE", "Ana");
    dm.Contactos().post();
    dm.Direcciones().append();
    dm.Direcciones().post();
    dm.Bancos().append();
    dm.Bancos().post();
    dm.Cliente().setValue("CONTACTOPRINCIPAL", 1);
    dm.Cliente().setValue("CONTACTOPAGOS", 1);
    dm.Cliente().setValue("DIRECCIONENVIOFACTURA", 1);
    dm.Cliente().setValue("BANCOPREFERIDO", 1);
    ASSERT_TRUE(dm.GuardarCliente());
    ASSERT_TRUE(dm.ModificaCliente(codigo));
    // There is a single row in each set, so the current row is the one that the customer refers
    // to.
    dm.Contactos().remove();
    dm.Direcciones().remove();
    dm.Bancos().remove();
    // The references are cleared as soon as the rows are removed, before any save. The queries
    // after GuardarCliente then check that the empty reference and the removal were stored too.
    for (const char* c : {"CONTACTOPRINCIPAL", "CONTACTOPAGOS", "DIRECCIONENVIOFACTURA", "BANCOPREFERIDO"})
        EXPECT_TRUE(dm.Cliente().isNull(c)) << c;
    ASSERT_TRUE(dm.GuardarCliente());
    EXPECT_TRUE(valor("SELECT CONTACTOPRINCIPAL FROM CLIENTES WHERE CODIGO = 1").isNull());
    EXPECT_EQ(valor("SELECT COUNT(*) FROM CONTACTOS").toInt(), 0);
}

TEST_F(Clientes, ASharedNifIsToldAndAccepted)
{
    TDMClientes dm(sesion);
    // Code 7 and the name appear in the notice, so they are chosen to be easy to recognise in its
    // text.
    exec("INSERT INTO CLIENTES (EMPRESA, CODIGO, NOMBRE, NIF) VALUES (1, 7, 'Primero', 'B11111111')");
    dm.NuevoCliente();
    dm.Cliente().setValue("NOMBRE", "Segundo");
    // Typed in lower case: the field turns it into upper case, and in that form it matches the NIF
    // already stored. The notice comes as the field is set, not at the save.
    dm.Cliente().setText("NIF", "b11111111");
    EXPECT_EQ(dm.Cliente().asString("NIF"), "B11111111");
    ASSERT_FALSE(dialogs.shown.isEmpty());
    EXPECT_EQ(dialogs.shown.last().text, "El cliente 7 (Primero) tiene el mismo NIF.");
    EXPECT_TRUE(dm.GuardarCliente());
}

TEST_F(Clientes, CustomersWithTripsOrInvoicesCountMovements)
{
    TDMClientes dm(sesion);
    // The three customers get codes 1, 2 and 3 in this order, and the rows inserted below refer to
    // the first two by those literals.
    const int uno = creaCliente(dm, "Con viaje");
    const int dos = creaCliente(dm, "Con factura");
    const int tres = creaCliente(dm, "Libre");
    exec("INSERT INTO VIAJES (EMPRESA, ANO, CODIGO, CODCLIENTE) VALUES (1, 2025, 1, 1)");
    // An invoice points to its customer through CLICODIGO, a trip through CODCLIENTE. Either one
    // alone is enough to make the count 1.
    exec("INSERT INTO FACTURAS (EMPRESA, ANO, SERIE, NUMERO, CLICODIGO, PAGADO) VALUES (1, 2025, 'A', 1, 2, 'F')");
    EXPECT_EQ(dm.Movimientos(uno), 1);
    EXPECT_EQ(dm.Movimientos(dos), 1);
    EXPECT_EQ(dm.Movimientos(tres), 0);
    // The customer without movements is given a contact first, so that deleting it also shows that
    // its child rows go with it.
    ASSERT_TRUE(dm.ModificaCliente(tres));
    dm.Contactos().append();
    dm.Contactos().setValue("NOMBRE", "X");
    dm.Contactos().post();
    ASSERT_TRUE(dm.GuardarCliente());
    EXPECT_TRUE(dm.EliminarCliente(tres));
    EXPECT_EQ(valor("SELECT COUNT(*) FROM CLIENTES WHERE CODIGO = 3").toInt(), 0);
    EXPECT_EQ(valor("SELECT COUNT(*) FROM CONTACTOS WHERE CODIGO = 3").toInt(), 0);
}

TEST_F(Clientes, ACopyToAnotherCompanyKeepsNoCodeOfTheFirst)
{
    exec("INSERT INTO FORMAPAGO (EMPRESA, CODIGO, NOMBRE) VALUES (1, 4, 'Giro 30')");
    exec("INSERT INTO CLIENTESGRUPOS (EMPRESA, CODIGO, NOMBRE) VALUES (1, 3, 'Grandes')");
    // The source row holds codes that mean something only within company 1, such as form of
    // payment 4 and group 3, next to the customer's own data, such as the NIF.
    exec("INSERT INTO CLIENTES (EMPRESA, CODIGO, NOMBRE, CODFORMAPAGO, CUENTABANCO, CLIENTEGRUPO, CONTACTOPRINCIPAL, "
         "DESCUENTORAPPEL, NUMEROCERTIFICADOSS, FECHACADUCIDADCERTIFICADOSS, NIF) "
         "VALUES (1, 8, 'Origen', 4, 2, 3, 1, 5, 'SS-1', '2030-01-01', 'A1')");
    exec("INSERT INTO CONTACTOS (EMPRESA, CODIGO, NUMCONTACTO, NOMBRE) VALUES (1, 8, 1, 'Ana')");
    exec("INSERT INTO CLIENTESDIRECCIONES (EMPRESA, CLIENTE, CODIGO, DESCRIPCION, IDCONTACTOPRINCIPAL) VALUES (1, 8, 1, 'Nave', 1)");
    exec("INSERT INTO BANCOS (EMPRESA, CODCLIENTE, NUMBANCO, IBAN) VALUES (1, 8, 1, 'ES9121000418450200051332')");
    exec("INSERT INTO CLIENTEEMPRESADECARGA (EMPRESA, IDCLIENTE, IDEMPRESADECARGA) VALUES (1, 8, 5)");
    TDMClientes dm(sesion);
    // Codes are counted for each company on its own: the source has code 8, but the copies in
    // company 2 get 1, 2 and 3.
    EXPECT_EQ(dm.DuplicaCliente(8, 2, false), 1) << "the first customer of the other company";
    EXPECT_EQ(dm.DuplicaCliente(8, 2, false), 2);
    EXPECT_EQ(dm.DuplicaCliente(8, 2, false), 3);
    // Besides the company's codes, the rappel discount and the social-security certificate with
    // its expiry are left empty in the copy. The byte array made by toUtf8 lives until the end of
    // the whole expression, so the pointer to its text is valid during the call.
    for (const char* c : {"CODFORMAPAGO", "CUENTABANCO", "CLIENTEGRUPO", "DESCUENTORAPPEL", "NUMEROCERTIFICADOSS",
                          "FECHACADUCIDADCERTIFICADOSS"})
        EXPECT_TRUE(valor((QStringLiteral("SELECT ") + c + " FROM CLIENTES WHERE EMPRESA = 2 AND CODIGO = 1").toUtf8().constData()).isNull())
            << c;
    EXPECT_EQ(valor("SELECT NIF FROM CLIENTES WHERE EMPRESA = 2 AND CODIGO = 1").toString(), "A1");
    // This reference can stay, because contact 1 was copied along with the customer. The address's
    // own reference to a contact is emptied all the same, and the links in CLIENTEEMPRESADECARGA
    // aren't copied.
    EXPECT_EQ(valor("SELECT CONTACTOPRINCIPAL FROM CLIENTES WHERE EMPRESA = 2 AND CODIGO = 1").toInt(), 1) << "its own contact";
    EXPECT_EQ(valor("SELECT COUNT(*) FROM CONTACTOS WHERE EMPRESA = 2 AND CODIGO = 1").toInt(), 1);
    EXPECT_TRUE(valor("SELECT IDCONTACTOPRINCIPAL FROM CLIENTESDIRECCIONES WHERE EMPRESA = 2 AND CLIENTE = 1").isNull());
    EXPECT_EQ(valor("SELECT COUNT(*) FROM BANCOS WHERE EMPRESA = 2 AND CODCLIENTE = 1").toInt(), 1);
    EXPECT_EQ(valor("SELECT COUNT(*) FROM CLIENTEEMPRESADECARGA WHERE EMPRESA = 2").toInt(), 0);
    // Within the same company the company's own codes stay.
    const int mismo = dm.DuplicaCliente(8, 1, false);
    EXPECT_EQ(mismo, 9);
    EXPECT_EQ(valor("SELECT CODFORMAPAGO FROM CLIENTES WHERE EMPRESA = 1 AND CODIGO = 9").toInt(), 4);
}

TEST_F(Clientes, SearchesBindTheTypedText)
{
    // "ana" is found at the start of ANAGRAMA and at the end of Mariana, whatever the case. The
    // fourth row would match too, but belongs to company 2.
    exec("INSERT INTO CLIENTES (EMPRESA, CODIGO, NOMBRE, LOCALIDAD) VALUES (1, 1, 'ANAGRAMA', 'Valencia')");
    exec("INSERT INTO CLIENTES (EMPRESA, CODIGO, NOMBRE, LOCALIDAD) VALUES (1, 2, 'Mariana', 'Sagunto')");
    exec("INSERT INTO CLIENTES (EMPRESA, CODIGO, NOMBRE, LOCALIDAD) VALUES (1, 3, 'O''Brien', 'Gandia')");
    exec("INSERT INTO CLIENTES (EMPRESA, CODIGO, NOMBRE) VALUES (2, 4, 'Ana de otra empresa')");
    TDMClientes dm(sesion);
    ASSERT_TRUE(dm.Busca(BusquedaCliente::Nombre, "ana"));
    dm.Busqueda().fetchAll();
    ASSERT_EQ(dm.Busqueda().rowCount(), 2);
    EXPECT_EQ(dm.Busqueda().valueAt(0, dm.Busqueda().fieldIndex("CODIGO")).toInt(), 1);
    EXPECT_EQ(dm.Busqueda().valueAt(1, dm.Busqueda().fieldIndex("CODIGO")).toInt(), 2);
    // An apostrophe would end the string if the text were pasted into the SQL. Bound as a value it
    // is just another character, and O'Brien is found.
    ASSERT_TRUE(dm.Busca(BusquedaCliente::Nombre, "o'b"));
    dm.Busqueda().fetchAll();
    EXPECT_EQ(dm.Busqueda().rowCount(), 1);
    ASSERT_TRUE(dm.Busca(BusquedaCliente::Poblacion, "SAG"));
    dm.Busqueda().fetchAll();
    EXPECT_EQ(dm.Busqueda().rowCount(), 1);
    ASSERT_TRUE(dm.Busca(BusquedaCliente::Codigo, ""));
    dm.Busqueda().fetchAll();
    EXPECT_EQ(dm.Busqueda().rowCount(), 3) << "an empty text lists every customer of the company";
    // A search by code needs a number, so "12a" is refused with a message before there is a
    // result. The empty text above is the exception that is let through.
    EXPECT_FALSE(dm.Busca(BusquedaCliente::Codigo, "12a"));
    EXPECT_EQ(dialogs.shown.last().text, "Debe introducir un valor correcto para realizar la búsqueda.");
}

TEST_F(Clientes, TheListShowsOnlyTheUsersCustomersUnderPerUserVisibility)
{
    // Seen from user 5, the rows are one of their own, one of user 6 shared with them, and one
    // that belongs to user 6 alone.
    exec("INSERT INTO CLIENTES (EMPRESA, CODIGO, NOMBRE, USUARIO) VALUES (1, 1, 'Mio', 5)");
    exec("INSERT INTO CLIENTES (EMPRESA, CODIGO, NOMBRE, USUARIO, USUARIOCOMPARTIDO) VALUES (1, 2, 'Compartido', 6, 5)");
    exec("INSERT INTO CLIENTES (EMPRESA, CODIGO, NOMBRE, USUARIO) VALUES (1, 3, 'Ajeno', 6)");
    TDMClientes dm(sesion);
    // Without the per-user mode the owner plays no part, so all three are listed.
    dm.AbreLista();
    dm.Lista().fetchAll();
    EXPECT_EQ(dm.Lista().rowCount(), 3);
    sesion.ModoViajes = TModoSeguridadViajes::mvUsuario;
    sesion.Usuario = 5;
    ajustes.EmpresaCliPermisoVerTodos = "VerTodosClientes";
    // Refuses every permission, including the one named in EmpresaCliPermisoVerTodos, which would
    // otherwise let the user see all the customers.
    struct Negado : TSeguridadSesion {
        bool Puede(const TContextoSesion&, const QString&) const override { return false; }
    };
    sesion.EstableceSeguridad(std::make_unique<Negado>());
    aplica();
    // The list is opened again after the mode, the user and the permissions have changed.
    // Customers 1 and 2 remain: the user's own and the shared one.
    dm.AbreLista();
    dm.Lista().fetchAll();
    EXPECT_EQ(dm.Lista().rowCount(), 2);
}

TEST_F(Clientes, RiskListsFollowTheCompanyMode)
{
    exec("INSERT INTO CLIENTES (EMPRESA, CODIGO, NOMBRE, NIF) VALUES (1, 1, 'Uno', 'B1')");
    exec("INSERT INTO CLIENTES (EMPRESA, CODIGO, NOMBRE, NIF) VALUES (1, 2, 'Gemelo', 'B1')");
    // The due date is worked out from today's year, so the invoice is still not due whenever the
    // test is run.
    const QString proximoAno = QString::number(reloj::hoy().year() + 1);
    testsupport::exec(database.connection(),
                      "INSERT INTO FACTURAS (EMPRESA, ANO, SERIE, NUMERO, CLICODIGO, PAGADO, FECHA, FECHAVENCIMIENTO, TOTAL) "
                      "VALUES (1, 2025, 'A', 1, 1, 'F', '2025-01-10', '" + proximoAno + "-06-30', 100)");
    // The twin's invoice of 40. It counts for customer 1 only when customers are matched by NIF,
    // as both have 'B1'.
    exec("INSERT INTO FACTURAS (EMPRESA, ANO, SERIE, NUMERO, CLICODIGO, PAGADO, FECHA, TOTAL) VALUES (1, 2025, 'A', 2, 2, 'F', '2025-01-10', 40)");
    exec("INSERT INTO VIAJES (EMPRESA, ANO, CODIGO, CODCLIENTE, TOTAL, FECHAESTIMADACARGA) VALUES (1, 2025, 1, 1, 7, '2025-01-01')");
    // The trip of 9 has two lines, one already on an invoice and one not. The trip of 7 above has
    // no lines at all.
    exec("INSERT INTO VIAJES (EMPRESA, ANO, CODIGO, CODCLIENTE, TOTAL) VALUES (1, 2025, 2, 1, 9)");
    exec("INSERT INTO VIAJESLINEAS (EMPRESA, ANO, CODVIAJE, NUMEROLINEA, FACTURANUMERO) VALUES (1, 2025, 2, 1, 5)");
    exec("INSERT INTO VIAJESLINEAS (EMPRESA, ANO, CODVIAJE, NUMEROLINEA) VALUES (1, 2025, 2, 2)");

    TDMClienteRiesgo riesgo(sesion);
    // Mode 2 has no limit on the due date, so the invoice of 100 counts. Matching by NIF is off,
    // so the twin's 40 stays out.
    ajustes.EmpresaFacturaCalculoRiesgo = 2;
    aplica();
    riesgo.Consultar(1);
    EXPECT_EQ(riesgo.Nombre(), "Uno");
    EXPECT_EQ(riesgo.Facturas().rowCount(), 1) << "an invoice due next year counts without a cut-off";
    EXPECT_EQ(riesgo.RiesgoVivo(), Currency::fromDouble(100));
    EXPECT_EQ(riesgo.Recibidas().rowCount(), 0) << "no NIF matching";

    // Mode 1 applies a cut-off on the due date, and the same invoice, due in June of next year,
    // drops out of the list.
    ajustes.EmpresaFacturaCalculoRiesgo = 1;
    aplica();
    riesgo.Consultar(1);
    EXPECT_EQ(riesgo.Facturas().rowCount(), 0);

    // Mode 4 with NIF matching adds up 100 of the customer's invoice, 40 of the twin's and 7 of
    // the trip without invoiced lines, which makes 147. The trip of 9 is left out whole because
    // one of its lines is invoiced.
    ajustes.EmpresaFacturaCalculoRiesgo = 4;
    ajustes.EmpresaFacturaCalculoRiesgoNIF = true;
    aplica();
    riesgo.Consultar(1);
    EXPECT_EQ(riesgo.Facturas().rowCount(), 2) << "the twin's invoice shares the NIF";
    EXPECT_EQ(riesgo.Viajes().rowCount(), 1) << "a trip with an invoiced line is left out";
    EXPECT_EQ(riesgo.RiesgoVivo(), Currency::fromDouble(147));
}

TEST_F(Clientes, TheListingFiltersByCodeAndOrdersByLegalName)
{
    // The three rows are stored so that code order (1, 2, 3) differs from the order by legal name
    // or NIF (2, 3, 1). A listing that ignored the order asked for would show up.
    exec("INSERT INTO CLIENTES (EMPRESA, CODIGO, NOMBRE, RAZONSOCIAL, NIF, TIPOVIA, DIRECCION, NUMERO) "
         "VALUES (1, 1, 'Z', 'Zeta', 'B3', 'C/', 'Mayor', 5)");
    exec("INSERT INTO CLIENTES (EMPRESA, CODIGO, NOMBRE, RAZONSOCIAL, NIF, DIRECCION) VALUES (1, 2, 'A', 'Alfa', 'B1', 'Paz')");
    exec("INSERT INTO CLIENTES (EMPRESA, CODIGO, NOMBRE, RAZONSOCIAL, NIF) VALUES (1, 3, 'B', 'Beta', 'B2')");
    TDMClientesListados l(sesion);
    // Returns the codes in the order of the rows, so one comparison checks both which customers
    // are listed and how they are sorted.
    auto codigos = [&] {
        QList<int> r;
        for (int f = 0; f < l.Listado().rowCount(); ++f) r << l.Listado().valueAt(f, l.Listado().fieldIndex("CODIGO")).toInt();
        return r;
    };
    l.Abre(FiltroListadoClientes::Codigo, 1, 2, 0, OrdenListadoClientes::Nombre, OrdenListadoClientes::Ninguno);
    EXPECT_EQ(codigos(), (QList<int>{2, 1})) << "ordered by legal name, both bounds inclusive";
    l.Abre(FiltroListadoClientes::Todos, 0, 0, 0, OrdenListadoClientes::Nif, OrdenListadoClientes::Codigo);
    EXPECT_EQ(codigos(), (QList<int>{2, 3, 1}));
    // The filter by name takes the customer's code in the fourth argument; the two range bounds
    // aren't used and are left at 0.
    l.Abre(FiltroListadoClientes::Nombre, 0, 0, 3, OrdenListadoClientes::Ninguno, OrdenListadoClientes::Ninguno);
    EXPECT_EQ(codigos(), (QList<int>{3}));
    // The upper bound is far above the stored codes, so all three are listed by code: first()
    // stands on customer 1 and next() on customer 2.
    l.Abre(FiltroListadoClientes::Codigo, 1, 9999999, 0, OrdenListadoClientes::Codigo, OrdenListadoClientes::Ninguno);
    l.Listado().first();
    // Each part of the address that is present brings its own trailing blank, and missing parts
    // add nothing, so the text ends in a blank in both cases.
    EXPECT_EQ(l.Listado().asString("DIRECCIONCOMPLETA"), "C/ Mayor Nº 5 ");
    l.Listado().next();
    EXPECT_EQ(l.Listado().asString("DIRECCIONCOMPLETA"), "Paz ");
    EXPECT_EQ(TDMClientesListados::TextoDescripcion(FiltroListadoClientes::Codigo, 1, 9999999, {}), "Clientes con codigo entre 1 y 9999999");
    EXPECT_EQ(TDMClientesListados::TextoDescripcion(FiltroListadoClientes::Nombre, 0, 0, "Beta"), "Clientes Beta");
}

TEST_F(Clientes, TheContactSearchMatchesTheNameIgnoringCaseAndSurnamesAsTyped)
{
    exec("INSERT INTO CLIENTES (EMPRESA, CODIGO, NOMBRE) VALUES (1, 1, 'Uno')");
    exec("INSERT INTO CLIENTES (EMPRESA, CODIGO, NOMBRE) VALUES (1, 2, 'Dos')");
    exec("INSERT INTO CONTACTOS (EMPRESA, CODIGO, NUMCONTACTO, NOMBRE, APELLIDO1, EMAIL) VALUES (1, 1, 1, 'MARTA', 'Gil', 'marta@uno.es')");
    exec("INSERT INTO CONTACTOS (EMPRESA, CODIGO, NUMCONTACTO, NOMBRE, APELLIDO1, APELLIDO2) VALUES (1, 2, 1, 'Pedro', 'Martínez', 'Ruiz')");
    exec("INSERT INTO CONTACTOS (EMPRESA, CODIGO, NUMCONTACTO, NOMBRE) VALUES (1, 2, 2, '50%_off')");
    TDMClientes dm(sesion);
    // Customer 0 means any customer, and an empty e-mail or name sets no condition. The rows are
    // returned as full names, so a comparison covers their order too.
    auto filas = [&](int cliente, const QString& email, const QString& nombre) {
        EXPECT_TRUE(dm.BuscaContactos(cliente, email, nombre));
        QStringList r;
        for (int f = 0; f < dm.BusquedaContactos().rowCount(); ++f)
            r << dm.BusquedaContactos().valueAt(f, dm.BusquedaContactos().fieldIndex("CONTACTO")).toString();
        return r;
    };
    // MARTA matches "mar" through the first name. Martínez doesn't, because the surname is
    // compared with its capital letter; typed as "Mar" in the next check, both are found.
    EXPECT_EQ(filas(0, {}, "mar"), (QStringList{"MARTA Gil"})) << "the name ignoring case, the surname only as typed";
    EXPECT_EQ(filas(0, {}, "Mar"), (QStringList{"Pedro Martínez Ruiz", "MARTA Gil"}));
    EXPECT_EQ(filas(2, {}, {}).size(), 2);
    EXPECT_EQ(filas(0, "uno.es", {}), (QStringList{"MARTA Gil"}));
    // Taken as a pattern, "%" would match all three contacts. Just the one whose name really holds
    // that character may come back.
    EXPECT_EQ(filas(0, {}, "%"), (QStringList{"50%_off"})) << "typed text is no pattern";
}

TEST_F(Clientes, CreatingTheRecordAtOnceStoresAnEmptyCustomerThenEditsIt)
{
    ajustes.EmpresaAccionCrearRegistro = 1;
    // The required data are switched on as well, to show that the row stored by NuevoCliente
    // itself doesn't go through them.
    ajustes.EmpresaClientesDatosObligaFiscales = true;
    aplica();
    TDMClientes dm(sesion);
    dm.NuevoCliente();
    EXPECT_EQ(valor("SELECT COUNT(*) FROM CLIENTES WHERE EMPRESA = 1 AND CODIGO = 1").toInt(), 1) << "stored without the checks";
    // The row exists already, so the record is in Edit and not in insert: the later save has to
    // update it, and that save does run the checks. With just a name filled in, it is refused.
    EXPECT_EQ(dm.Cliente().state(), db::RecordSet::State::Edit);
    dm.Cliente().setValue("NOMBRE", "Tarde");
    EXPECT_FALSE(dm.GuardarCliente()) << "the checks hold for the real save";
    EXPECT_TRUE(dialogs.shown.last().text.startsWith("Debe indicar los siguientes datos para poder guardar:"));
}

TEST_F(Clientes, ALockedCustomerIsToldAndTheEntryKept)
{
    exec("INSERT INTO CLIENTES (EMPRESA, CODIGO, NOMBRE) VALUES (1, 1, 'Uno')");
    TDMClientes dm(sesion);
    ASSERT_TRUE(dm.ModificaCliente(1));
    dm.Cliente().setValue("NOMBRE", "Mio");
    // A second transaction plays the other user. Its UPDATE isn't committed, so it holds the lock
    // on the row while the save below is tried.
    db::Transaction otro(database.connection(), db::TransactionOptions{db::Isolation::ReadCommitted, false});
    {
        // The inner block ends the query before its transaction is rolled back.
        db::Query q(otro, "UPDATE CLIENTES SET NOMBRE = 'Suyo' WHERE EMPRESA = 1 AND CODIGO = 1");
        q.execute();
    }
    EXPECT_FALSE(dm.GuardarCliente());
    // This refusal arrives as the pending message and not in dialogs.shown.
    EXPECT_EQ(MensajePendienteActual().texto, "La modificación de este cliente está bloqueada por otro usuario.");
    // The rollback lets go of the lock and drops 'Suyo'. The name typed earlier is still in the
    // record, so the second GuardarCliente writes 'Mio' without it being entered again.
    otro.rollback();
    EXPECT_TRUE(dm.GuardarCliente()) << "a second try once the other user let go";
    EXPECT_EQ(valor("SELECT NOMBRE FROM CLIENTES WHERE CODIGO = 1").toString(), "Mio");
}

// Two clerks open one customer on two connections. The first saves; the second, whatever field
// it changed, is told the customer changed meanwhile, and the first clerk's change stays. Opened
// again, the second clerk's change goes through without undoing the first.
TEST_F(Clientes, TwoClerksOnOneCustomerTheSecondIsToldAndTheFirstChangeStays)
{
    struct Caso {
        const char* campoPrimero;
        const char* campoSegundo;
        const char* queda; // what the second clerk's field holds after the refusal
    };
    const QString aviso = QStringLiteral("Otro usuario ha modificado o eliminado el registro mientras lo editaba. "
                                         "Cancele y vuelva a abrirlo para ver sus datos actuales.");
    // The second clerk needs a real connection of their own to the same database. It is declared
    // before sesion2, which uses it, and so outlives that session.
    db::Connection otra;
    otra.open(database.params());
    TContextoSesion sesion2{otra, otra};
    sesion2.EstableceEmpresa(ajustes);
    int codigo = 0;
    for (const Caso& caso : {Caso{"TELEFONO", "TELEFONO", "del primero"}, Caso{"OBSERVACIONES", "OBSERVACIONES", "del primero"},
                             Caso{"TELEFONO", "EMAIL", "uno@example.com"}, Caso{"OBSERVACIONES", "EMAIL", "uno@example.com"},
                             Caso{"EMAIL", "OBSERVACIONES", "Notas"}}) {
        SCOPED_TRACE(std::string(caso.campoPrimero) + " / " + caso.campoSegundo);
        // A new customer for each pair, so that no case starts from what an earlier one saved.
        ++codigo;
        testsupport::exec(database.connection(),
                          "INSERT INTO CLIENTES (EMPRESA, CODIGO, NOMBRE, TELEFONO, EMAIL, OBSERVACIONES) "
                          "VALUES (1, :C, 'Uno', '960000000', 'uno@example.com', 'Notas')",
                          {{"C", codigo}});
        TDMClientes primero(sesion), segundo(sesion2);
        ASSERT_TRUE(primero.ModificaCliente(codigo));
        // Both records are opened before either is saved. From the first clerk's save on, the
        // second one is working on old data, which is what the refusal depends on.
        ASSERT_TRUE(segundo.ModificaCliente(codigo));
        primero.Cliente().setValue(caso.campoPrimero, "del primero");
        ASSERT_TRUE(primero.GuardarCliente());
        segundo.Cliente().setValue(caso.campoSegundo, "segundo@example.com");
        EXPECT_FALSE(segundo.GuardarCliente());
        EXPECT_EQ(MensajePendienteActual().texto, aviso);
        const QVariantMap clave{{"C", codigo}};
        // The column name is put into the text because SQL parameters stand for values and not for
        // names; the code is bound as usual.
        const auto columna = [&](const char* c) {
            return testsupport::scalar(database.connection(),
                                       QStringLiteral("SELECT %1 FROM CLIENTES WHERE EMPRESA = 1 AND CODIGO = :C").arg(c), clave)
                .toString();
        };
        EXPECT_EQ(columna(caso.campoPrimero), "del primero");
        EXPECT_EQ(columna(caso.campoSegundo), caso.queda);

        ASSERT_TRUE(segundo.ModificaCliente(codigo));
        EXPECT_EQ(segundo.Cliente().asString(caso.campoPrimero), "del primero") << "opened again, it shows the first change";
        // A field neither clerk has touched so far. Reading both columns afterwards shows that
        // this save wrote the mobile number and left the first clerk's change alone.
        segundo.Cliente().setValue("MOVIL", "600000000");
        EXPECT_TRUE(segundo.GuardarCliente());
        EXPECT_EQ(columna(caso.campoPrimero), "del primero");
        EXPECT_EQ(columna("MOVIL"), "600000000");
    }
}

// A copy with nothing to copy, or nowhere to put it, is refused and writes nothing; it used to
// report a new code for a customer that did not exist.
TEST_F(Clientes, ACopyOfNoCustomerOrToNoCompanyIsRefusedAndWritesNothing)
{
    exec("INSERT INTO CLIENTES (EMPRESA, CODIGO, NOMBRE) VALUES (1, 8, 'Origen')");
    struct Caso {
        int cliente;
        int empresa;
        const char* texto;
    };
    // One customer that isn't stored, then two company codes that aren't: SetUp creates companies
    // 1 and 2, so 7 and 0 both fail.
    for (const Caso& c : {Caso{99, 2, "El cliente 99 no existe."}, Caso{8, 7, "La empresa de destino no existe."},
                          Caso{8, 0, "La empresa de destino no existe."}}) {
        TDMClientes dm(sesion);
        // The dialogs belong to the fixture and carry over from one case to the next. Without
        // clearing them, an earlier message could pass for the one expected here.
        dialogs.shown.clear();
        // 0 is the result for a refused copy, since the codes handed out start at 1.
        EXPECT_EQ(dm.DuplicaCliente(c.cliente, c.empresa, false), 0) << c.texto;
        ASSERT_FALSE(dialogs.shown.isEmpty()) << c.texto;
        EXPECT_EQ(dialogs.shown.last().text, QStringLiteral("Ha ocurrido un error:\r\n") + QString::fromUtf8(c.texto));
    }
    // Counted over all companies, so a copy left behind in any of them would be noticed; the
    // source customer is the one row expected.
    EXPECT_EQ(valor("SELECT COUNT(*) FROM CLIENTES").toInt(), 1);
}

// Another user adds a contact under the number this clerk's new contact took: the save is
// refused with the error and the stored customer keeps its code. It used to be renumbered as if
// its own code had been taken, moving a stored customer away from its trips and invoices.
TEST_F(Clientes, AChildRowClashOnAStoredCustomerIsToldAndTheCustomerKeepsItsCode)
{
    exec("INSERT INTO CLIENTES (EMPRESA, CODIGO, NOMBRE) VALUES (1, 1, 'Uno')");
    TDMClientes dm(sesion);
    ASSERT_TRUE(dm.ModificaCliente(1));
    dm.Contactos().append();
    dm.Contactos().setValue("NOMBRE", "Ana");
    dm.Contactos().post();
    // Makes sure that the clash will really happen: the new contact already holds number 1, the
    // same number the other user's row takes next.
    ASSERT_EQ(dm.Contactos().value("NUMCONTACTO").toInt(), 1);
    exec("INSERT INTO CONTACTOS (EMPRESA, CODIGO, NUMCONTACTO, NOMBRE) VALUES (1, 1, 1, 'Otra')");
    dialogs.shown.clear();
    EXPECT_FALSE(dm.GuardarCliente());
    ASSERT_FALSE(dialogs.shown.isEmpty());
    EXPECT_TRUE(dialogs.shown.last().text.startsWith("Ha ocurrido un error:")) << dialogs.shown.last().text.toStdString();
    // Compare the test where another user takes code 1: there the customer was new and could move
    // to code 2. Here the customer is already stored and the clash is in CONTACTOS, so the code
    // must stay as it is.
    EXPECT_EQ(dm.Cliente().value("CODIGO").toInt(), 1);
    EXPECT_EQ(valor("SELECT COUNT(*) FROM CLIENTES").toInt(), 1);
    EXPECT_EQ(valor("SELECT COUNT(*) FROM CLIENTES WHERE CODIGO = 1").toInt(), 1);
    // The other user's contact is untouched, and Ana was neither written over it nor stored under
    // another number in its place.
    EXPECT_EQ(valor("SELECT NOMBRE FROM CONTACTOS WHERE CODIGO = 1 AND NUMCONTACTO = 1").toString(), "Otra");
}
