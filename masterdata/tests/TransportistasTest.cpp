// The carriers data module on a real database.
#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QElapsedTimer>

#include "core/ContextoSesion.h"
#include "core/Mensajes.h"
#include "core/tests/ScriptedDialogs.h"
#include "db/Connection.h"
#include "db/Error.h"
#include "db/Query.h"
#include "db/RecordSet.h"
#include "db/Transaction.h"
#include "masterdata/Transportistas.h"
#include "testsupport/TestDatabase.h"

using namespace masterdata;

namespace {

// Drives TDMTransportistas on a real database and checks what it proposes, asks and stores.
// GoogleTest builds a new fixture object for each test; SetUp then inserts companies 1 and 2,
// reads the settings of company 1, overrides three of them and hands them to the session. A
// typical test opens an entry with Nuevo or Modifica, sets fields on the record sets, calls
// Guardar and reads the tables back with its own SQL through valor, so that a stored value is not
// judged by the module that wrote it. Tests needing other settings edit ajustes and then call
// aplica.
class Transportistas : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The companies go in first because LeeAjustesEmpresa reads company 1 straight afterwards.
        // Company 2 is the target of the copy tests and the source of rows that must stay out of
        // company 1's results.
        exec("INSERT INTO EMPRESAS (CODIGO, RAZONSOCIAL) VALUES (1, 'Principal')");
        exec("INSERT INTO EMPRESAS (CODIGO, RAZONSOCIAL) VALUES (2, 'Segunda')");
        ajustes = LeeAjustesEmpresa(database.connection(), 1);
        ajustes.TipoIVA = Currency::fromDouble(21);
        ajustes.EmpresaTranspAvisoCertificado = true;
        ajustes.EmpresaTranspAvisoTarjetaTte = true;
        sesion.EstableceEmpresa(ajustes);
    }
    // Hands the edited settings to the session. Tests change a field of ajustes and call this
    // before the module action that depends on it.
    void aplica() { sesion.EstableceEmpresa(ajustes); }
    void exec(const char* sql) { testsupport::exec(database.connection(), QString::fromUtf8(sql)); }
    QVariant valor(const QString& sql) { return testsupport::scalar(database.connection(), sql); }
    // Creates and saves a carrier with nothing but a name. The check is an EXPECT because the
    // ASSERT macros return without a value and so cannot be used in a function that returns int; a
    // refused save prints the texts of the boxes shown.
    int crea(TDMTransportistas& dm, const QString& nombre)
    {
        dm.Nuevo();
        dm.Transportista().setValue("NOMBRE", nombre);
        EXPECT_TRUE(dm.Guardar()) << dialogs.texts().join(" | ").toStdString();
        // Read after Guardar, not after Nuevo, because saving can change the code when another
        // user has taken it in the meantime.
        return dm.Transportista().value("CODIGO").toInt();
    }

    testsupport::TestDatabase database;
    // Must stay below database: C++ initialises members in declaration order, and this initialiser
    // already uses the connection. Destruction runs in reverse, so the session goes before the
    // database it works on.
    TContextoSesion sesion{database.connection(), database.connection()};
    TAjustesEmpresa ajustes;
    ScriptedDialogs dialogs;
};

} // namespace

TEST_F(Transportistas, NewCarriersTakeTheNextCodeAndTheCompanyDefaults)
{
    // The second payment day alone is configured, so the test can tell a day that is set (15) from
    // one that is not, which must reach the carrier as NULL and not as 0.
    ajustes.EmpresaFacRecDiaPago2 = 15;
    aplica();
    TDMTransportistas dm(sesion);
    dm.Nuevo();
    db::RecordSet& t = dm.Transportista();
    EXPECT_EQ(t.value("CODIGO").toInt(), 1) << "the first carrier of a company";
    EXPECT_EQ(t.asString("CLASEIVA"), "GEN");
    EXPECT_EQ(t.asString("PAISCODIGO"), "ES");
    EXPECT_DOUBLE_EQ(t.value("TIPOIVA").value<Currency>().toDouble(), 21.0);
    EXPECT_EQ(t.value("AVISOSEGURO").toInt(), 1) << "insurance follows the transport-card setting";
    EXPECT_EQ(t.value("AVISOTARJETATRANSPORTE").toInt(), 1);
    EXPECT_EQ(t.value("AVISOCERTIFICADO").toInt(), 1);
    EXPECT_TRUE(t.isNull("DIAPAGO1"));
    EXPECT_EQ(t.value("DIAPAGO2").toInt(), 15);
    // Typing the name also fills RAZONSOCIAL with the same text.
    t.setValue("NOMBRE", "Autos Turia");
    EXPECT_EQ(t.asString("RAZONSOCIAL"), "Autos Turia");
    // Code 1 has to be stored before the next Nuevo, which is then expected to propose 2.
    ASSERT_TRUE(dm.Guardar());
    dm.Nuevo();
    EXPECT_EQ(dm.Transportista().value("CODIGO").toInt(), 2);
    dm.Cancelar();
}

TEST_F(Transportistas, TheCountryChoosesTheVatClassAndTheCertificateFlags)
{
    TDMTransportistas dm(sesion);
    dm.Nuevo();
    db::RecordSet& t = dm.Transportista();
    // A rate of 4 differs from the company's 21, so the first pass of the loop proves that
    // changing the country writes the rate again instead of leaving what was there.
    t.setValue("TIPOIVA", 4);
    struct Caso {
        const char* pais;
        const char* clase;
        int certificado;
    };
    // ES comes last on purpose. A new carrier already starts with ES, GEN and the certificate flag
    // at 1, so a first step to ES would change nothing; after FR and US the flag is 0, and ES has
    // to bring it back to 1.
    for (const Caso& k : {Caso{"FR", "INT", 0}, Caso{"US", "EXP", 0}, Caso{"ES", "GEN", 1}}) {
        t.setValue("PAISCODIGO", QString::fromLatin1(k.pais));
        EXPECT_EQ(t.asString("CLASEIVA"), QString::fromLatin1(k.clase)) << k.pais;
        EXPECT_DOUBLE_EQ(t.value("TIPOIVA").value<Currency>().toDouble(), 21.0) << k.pais << ": the company rate in every case";
        EXPECT_EQ(t.value("AVISOCERTIFICADO").toInt(), k.certificado) << k.pais;
        // The blocking flag stays 0 for the three countries, even when ES switches the plain
        // certificate warning on again.
        EXPECT_EQ(t.value("AVISOCERTIFICADOBLOQUEAR").toInt(), 0) << k.pais;
    }
    dm.Cancelar();
}

TEST_F(Transportistas, BlockFlagsSetAndLockTheirWarnFlags)
{
    TDMTransportistas dm(sesion);
    dm.Nuevo();
    db::RecordSet& t = dm.Transportista();
    // Each name is a warning field, and its blocking partner is the same name with BLOQUEAR
    // appended.
    for (const char* par : {"AVISOCERTIFICADO", "AVISOSEGURO", "AVISOHOMOLOGACION", "AVISOTARJETATRANSPORTE"}) {
        const QString aviso = QString::fromLatin1(par);
        // The company defaults can leave a warning at 1 already. Starting from 0 makes sure that
        // the 1 found below comes from the blocking flag.
        t.setValue(aviso, 0);
        t.setValue(aviso + "BLOQUEAR", 1);
        EXPECT_EQ(t.value(aviso).toInt(), 1) << par;
        EXPECT_TRUE(dm.AvisoBloqueado(aviso)) << par;
        // Lifting the block unlocks the warning but does not restore its earlier value: it was 0,
        // the block made it 1, and it is still 1 now.
        t.setValue(aviso + "BLOQUEAR", 0);
        EXPECT_EQ(t.value(aviso).toInt(), 1) << par << " stays set";
        EXPECT_FALSE(dm.AvisoBloqueado(aviso)) << par;
    }
    dm.Cancelar();
}

TEST_F(Transportistas, SavingAsksForTheRequiredDataAndTheExpiryDates)
{
    // Turns on the check for required data. The carrier has a name only, so the message must list
    // the six missing items in one box, in this order.
    ajustes.EmpresaClientesDatosObligaFiscales = true;
    aplica();
    TDMTransportistas dm(sesion);
    dm.Nuevo();
    dm.Transportista().setValue("NOMBRE", "Solo nombre");
    EXPECT_FALSE(dm.Guardar());
    // Stops the test here if no box was shown, since last() on an empty list is not allowed.
    ASSERT_FALSE(dialogs.shown.isEmpty());
    EXPECT_EQ(dialogs.shown.last().text, "Debe indicar los siguientes datos para poder guardar:\r\n"
                                         "NIF, dirección, localidad, teléfono, contacto principal, forma de pago");
    EXPECT_EQ(valor("SELECT COUNT(*) FROM TRANSPORTISTAS").toInt(), 0);
    dm.Cancelar();

    // The second half swaps one rule for the other, so the refusal that follows can only come from
    // the certificate rule.
    ajustes.EmpresaClientesDatosObligaFiscales = false;
    ajustes.EmpresaClientesCertificadoObligaAviso = true;
    aplica();
    dm.Nuevo();
    db::RecordSet& t = dm.Transportista();
    t.setValue("NOMBRE", "Con certificado");
    // SetUp switches on the defaults for the certificate, insurance and transport card warnings.
    // Clearing these two leaves the certificate warning as the one of the three under test.
    t.setValue("AVISOSEGURO", 0);
    t.setValue("AVISOTARJETATRANSPORTE", 0);
    // One of the two certificate expiry dates is not enough: the save is refused until
    // CADUCIDADCERTIFICADOSS has a date too.
    t.setValue("CADUCIDADCERTIFICADO", QDate(2027, 1, 1));
    EXPECT_FALSE(dm.Guardar());
    EXPECT_EQ(dialogs.shown.last().text, "Debe indicar la fecha de caducidad de los certificados para poder ser informado.");
    // A refused save keeps the entry open, so the missing date can be added and Guardar called
    // again on the same record.
    t.setValue("CADUCIDADCERTIFICADOSS", QDate(2027, 1, 1));
    EXPECT_TRUE(dm.Guardar());
}

TEST_F(Transportistas, CertificateDatesProposeTheirExpiry)
{
    TDMTransportistas dm(sesion);
    dm.Nuevo();
    db::RecordSet& t = dm.Transportista();
    // This certificate is proposed to expire one year after it was received: 15/03/2026 gives
    // 15/03/2027.
    t.setValue("FECHARECEPCIONCERTIFICADO", QDate(2026, 3, 15));
    EXPECT_EQ(t.value("CADUCIDADCERTIFICADO").toDate(), QDate(2027, 3, 15)) << "set without asking when empty";
    EXPECT_TRUE(dialogs.shown.isEmpty());
    // The S.S. certificate runs for six months. 31/08/2026 would lead to 31/02/2027, which does
    // not exist, so the day is cut to the last one of that month, the 28th.
    t.setValue("FECHARECEPCIONCERTIFICADOSS", QDate(2026, 8, 31));
    EXPECT_EQ(t.value("CADUCIDADCERTIFICADOSS").toDate(), QDate(2027, 2, 28)) << "the end of February";
    // Queued before the assignment because the question appears while setValue is still running.
    dialogs.answer(7);
    // The expiry already holds 28/02/2027, so a new date is proposed in a question and not written
    // at once. Six months after 31/08/2027 falls in February 2028, a leap year, hence the 29th in
    // the text.
    t.setValue("FECHARECEPCIONCERTIFICADOSS", QDate(2027, 8, 31));
    ASSERT_EQ(dialogs.shown.size(), 1);
    EXPECT_EQ(dialogs.shown[0].text, "¿Desea establecer la nueva fecha de caducidad del certificado S.S. a 29/02/2028?");
    EXPECT_EQ(t.value("CADUCIDADCERTIFICADOSS").toDate(), QDate(2027, 2, 28)) << "No keeps it";
    dm.Cancelar();
}

TEST_F(Transportistas, BankAccountsKeepTheDomesticCodeAndTheIbanInStep)
{
    TDMTransportistas dm(sesion);
    dm.Nuevo();
    dm.Transportista().setValue("NOMBRE", "Con banco");
    db::RecordSet& b = dm.Bancos();
    b.append();
    b.setValue("ENTIDAD", "Banco");
    b.setValue("CODENTIDAD", "2100");
    b.setValue("CODOFICINA", "0418");
    b.setValue("CODDC", "45");
    // Nine digits are typed and the field is padded on the left to the ten of a Spanish account
    // number: 200051332 becomes 0200051332. The IBAN needs that fixed width.
    b.setValue("CODNUMCUENTA", "200051332");
    EXPECT_EQ(b.asString("CODNUMCUENTA"), "0200051332");
    // Country, check digits, then bank 2100, office 0418, control 45 and the account. By the IBAN
    // standard the domestic code followed by 142800 (E = 14, S = 28, then 00) leaves 7 when
    // divided by 97, and 98 - 7 = 91.
    EXPECT_EQ(b.asString("IBAN"), "ES9121000418450200051332");
    // IBAN1 to IBAN6 hold the same IBAN in groups of four: ES91 2100 0418 4502 0005 1332.
    EXPECT_EQ(b.asString("IBAN1"), "ES91");
    EXPECT_EQ(b.asString("IBAN6"), "1332");
    // Spaces and lower case are accepted in a typed IBAN. Its check digits differ from the ones
    // worked out from the domestic code, and that code is emptied so the two cannot contradict
    // each other.
    dm.AsignaIBAN(" es12 2100 0418 4502 0005 1332 ");
    EXPECT_EQ(b.asString("IBAN1"), "ES12");
    EXPECT_TRUE(b.isNull("CODENTIDAD") || b.asString("CODENTIDAD").isEmpty()) << "a typed group clears the domestic code";
    dm.AsignaIBAN("ES9121000418450200051332");
    // The test never posts the bank row itself, yet saving the carrier must store it, linked to
    // the carrier's code.
    ASSERT_TRUE(dm.Guardar()) << dialogs.texts().join(" | ").toStdString();
    EXPECT_EQ(valor("SELECT IBAN FROM TRANSPORTISTASBANCOS").toString(), "ES9121000418450200051332");
    EXPECT_EQ(valor("SELECT TRANSPORTISTA FROM TRANSPORTISTASBANCOS").toInt(), 1);
}

TEST_F(Transportistas, AnotherUsersCodeRenumbersAndKeepsTheEntry)
{
    TDMTransportistas dm(sesion);
    dm.Nuevo();
    db::RecordSet& t = dm.Transportista();
    t.setValue("NOMBRE", "Mio");
    // The contact is added while the carrier still has its provisional code 1, so the save has to
    // move parent and child together.
    dm.Contactos().append();
    dm.Contactos().setValue("NOMBRE", "Ana");
    dm.Contactos().post();
    // Takes code 1 after Nuevo has already proposed it to the open entry, as a second user saving
    // first would. Guardar must then move on to 2 instead of failing or overwriting the other row.
    exec("INSERT INTO TRANSPORTISTAS (EMPRESA, CODIGO, NOMBRE) VALUES (1, 1, 'Del otro')");
    ASSERT_TRUE(dm.Guardar());
    EXPECT_EQ(t.value("CODIGO").toInt(), 2);
    EXPECT_EQ(valor("SELECT NOMBRE FROM TRANSPORTISTAS WHERE CODIGO = 2").toString(), "Mio");
    EXPECT_EQ(valor("SELECT TRANSPORTISTA FROM TRANSPORTISTASCONTACTOS").toInt(), 2) << "children follow the new code";
    EXPECT_EQ(valor("SELECT NOMBRE FROM TRANSPORTISTAS WHERE CODIGO = 1").toString(), "Del otro");
}

TEST_F(Transportistas, DeletingContactsAndBanksClearsTheLinks)
{
    TDMTransportistas dm(sesion);
    dm.Nuevo();
    db::RecordSet& t = dm.Transportista();
    t.setValue("NOMBRE", "Enlaces");
    dm.Contactos().append();
    dm.Contactos().setValue("NOMBRE", "Ana");
    dm.Contactos().post();
    // Read after post, and used below as the value of the two links from the carrier to this
    // contact.
    const int contacto = dm.Contactos().value("CODIGO").toInt();
    t.setValue("CONTACTOPRINCIPAL", contacto);
    t.setValue("CONTACTOPAGOS", contacto);
    ASSERT_TRUE(dm.Guardar());
    ASSERT_TRUE(dm.Modifica(1));
    // Removing the contact empties both links in the open record at once, before anything is
    // saved; otherwise the carrier would point to a contact that is gone.
    dm.Contactos().remove();
    EXPECT_TRUE(dm.Transportista().isNull("CONTACTOPRINCIPAL"));
    EXPECT_TRUE(dm.Transportista().isNull("CONTACTOPAGOS"));
    ASSERT_TRUE(dm.Guardar());
    EXPECT_EQ(valor("SELECT COUNT(*) FROM TRANSPORTISTASCONTACTOS").toInt(), 0);
    EXPECT_TRUE(valor("SELECT CONTACTOPRINCIPAL FROM TRANSPORTISTAS").isNull());
}

TEST_F(Transportistas, DeleteIsRefusedWhileTheCarrierIsInUse)
{
    TDMTransportistas dm(sesion);
    // The table is empty, so the code is 1, the value the SQL below has written into it.
    const int codigo = crea(dm, "En uso");
    EXPECT_TRUE(dm.MotivoNoEliminar(codigo).isEmpty());
    // A pair of statements: alta adds one record that uses the carrier, baja takes it away again.
    struct Uso {
        const char* alta;
        const char* baja;
    };
    // Trips, vehicles, drivers and received invoices are tried one at a time. As each row is
    // deleted before the next is added, a refusal can only come from the table being tried. The
    // invoice has no carrier column of its own: it refers to the carrier by TIPOPROVEEDOR together
    // with ACREPROVCODIGO.
    for (const Uso& u : {Uso{"INSERT INTO VIAJES (EMPRESA, ANO, CODIGO, CODTRANSPORTISTA) VALUES (1, 2026, 1, 1)", "DELETE FROM VIAJES"},
                         Uso{"INSERT INTO VEHICULOS (EMPRESA, CODIGO, CODTRANSPORTISTA, MATRICULA) VALUES (1, 1, 1, '1234ABC')",
                             "DELETE FROM VEHICULOS"},
                         Uso{"INSERT INTO CONDUCTORES (EMPRESA, CODIGO, CODTRANSPORTISTA, NOMBRE) VALUES (1, 1, 1, 'Pepe')",
                             "DELETE FROM CONDUCTORES"},
                         Uso{"INSERT INTO FACTURASAJENAS (EMPRESA, ANO, SERIE, NUMERO, TIPOPROVEEDOR, ACREPROVCODIGO) "
                             "VALUES (1, 2026, 'R', 1, 'Transportista', 1)",
                             "DELETE FROM FACTURASAJENAS"}}) {
        exec(u.alta);
        EXPECT_FALSE(dm.MotivoNoEliminar(codigo).isEmpty()) << u.alta;
        exec(u.baja);
    }
    EXPECT_EQ(dm.MotivoNoEliminar(codigo), QString());
    dm.Cancelar();
    EXPECT_TRUE(dm.Elimina(codigo));
    EXPECT_EQ(valor("SELECT COUNT(*) FROM TRANSPORTISTAS").toInt(), 0);
}

TEST_F(Transportistas, CopyToAnotherCompanyCarriesConsistentReferences)
{
    TDMTransportistas dm(sesion);
    dm.Nuevo();
    db::RecordSet& t = dm.Transportista();
    t.setValue("NOMBRE", "Origen");
    // Set so that its absence in the copy means something: the target company's carrier must have
    // NULL here.
    t.setValue("IDBOLSACARGAS", "B-77");
    for (const char* n : {"Ana", "Luis"}) {
        dm.Contactos().append();
        dm.Contactos().setValue("NOMBRE", QString::fromLatin1(n));
        dm.Contactos().setValue("EMAIL", QString::fromLatin1(n) + "@x.es");
        dm.Contactos().post();
    }
    // The current contact is the last one added, Luis. The copies give contacts new codes, so this
    // link has to be translated and not copied as a number.
    t.setValue("CONTACTOFACTURACION", dm.Contactos().value("CODIGO"));
    dm.Direcciones().append();
    dm.Direcciones().setValue("DESCRIPCION", "Nave");
    dm.Direcciones().post();
    ASSERT_TRUE(dm.Guardar());
    // Codes and plates run in opposite order (5 is B, 6 is A), which shows whether the copy goes
    // by plate or by code.
    exec("INSERT INTO VEHICULOS (EMPRESA, CODIGO, CODTRANSPORTISTA, MATRICULA) VALUES (1, 5, 1, 'B')");
    exec("INSERT INTO VEHICULOS (EMPRESA, CODIGO, CODTRANSPORTISTA, MATRICULA) VALUES (1, 6, 1, 'A')");
    // Makes 9 the highest vehicle code in company 2, so the copies get 10 and 11. It has no
    // carrier, which keeps it out of the list compared below.
    exec("INSERT INTO VEHICULOS (EMPRESA, CODIGO, MATRICULA) VALUES (2, 9, 'OTRO')");
    // Vehicle 5 is the one with plate B, copied as 11, so the copied driver must name 11. No
    // vehicle 77 is inserted; the copied driver has no trailer, which the COALESCE below shows as
    // 0.
    exec("INSERT INTO CONDUCTORES (EMPRESA, CODIGO, CODTRANSPORTISTA, NOMBRE, VEHICULO, REMOLQUE) VALUES (1, 3, 1, 'Pepe', 5, 77)");
    exec("INSERT INTO TARIFASTRANSPORTISTA (EMPRESA, IDTARIFA, TRANSPORTISTA, DESCRIPCION) VALUES (1, 1, 1, 'General')");
    exec("INSERT INTO TARIFAKMTRANSPORTISTA (EMPRESA, CODTRANSPORTISTA, TARIFA, CODIGO, KMINICIO, KMFINAL, IMPORTE) VALUES (1, 1, 1, 1, 0, 100, 1.234)");

    // The first call copies with its three options on, the second with them off. Contacts and
    // addresses are copied both times, while the vehicles, the driver and the tariff arrive once.
    const int primera = dm.DuplicaTransportista(1, 2, true, true, true);
    const int segunda = dm.DuplicaTransportista(1, 2, false, false, false);
    ASSERT_EQ(primera, 1) << dialogs.texts().join(" | ").toStdString();
    EXPECT_EQ(segunda, 2) << "consecutive codes of the target company";
    EXPECT_TRUE(valor("SELECT IDBOLSACARGAS FROM TRANSPORTISTAS WHERE EMPRESA = 2 AND CODIGO = 1").isNull());
    // Two contacts for each of the two copies. With the two originals that makes the six distinct
    // codes counted next, across both companies.
    EXPECT_EQ(valor("SELECT COUNT(*) FROM TRANSPORTISTASCONTACTOS WHERE EMPRESA = 2").toInt(), 4);
    EXPECT_EQ(valor("SELECT COUNT(DISTINCT CODIGO) FROM TRANSPORTISTASCONTACTOS").toInt(), 6) << "new contact codes";
    // Follows the billing link through the second copy: the join finds a row only if the link was
    // changed to the new code of that copy's own contact.
    EXPECT_EQ(valor("SELECT C.NOMBRE FROM TRANSPORTISTAS T JOIN TRANSPORTISTASCONTACTOS C ON C.EMPRESA = T.EMPRESA "
                    "AND C.TRANSPORTISTA = T.CODIGO AND C.CODIGO = T.CONTACTOFACTURACION WHERE T.EMPRESA = 2 AND T.CODIGO = 2")
                  .toString(),
              "Luis");
    EXPECT_EQ(valor("SELECT COUNT(*) FROM TRANSPORTISTASDIRECCIONES D WHERE D.EMPRESA = 2 AND D.CODIGO = "
                    "(SELECT CODIGO FROM TRANSPORTISTASDIRECCIONES WHERE EMPRESA = 1)").toInt(),
              2) << "addresses keep their code";
    // Vehicles in plate order under the next codes; the driver's vehicle follows its copy, the
    // trailer of the first company is not carried over.
    EXPECT_EQ(valor("SELECT LIST(CODIGO || ':' || MATRICULA || ':' || CODTRANSPORTISTA, ',') FROM "
                    "(SELECT * FROM VEHICULOS WHERE EMPRESA = 2 AND CODTRANSPORTISTA IS NOT NULL ORDER BY CODIGO)").toString(),
              "10:A:1,11:B:1");
    EXPECT_EQ(valor("SELECT CODTRANSPORTISTA || ':' || VEHICULO || ':' || COALESCE(REMOLQUE, 0) FROM CONDUCTORES WHERE EMPRESA = 2").toString(),
              "1:11:0");
    EXPECT_EQ(valor("SELECT COUNT(*) FROM TARIFASTRANSPORTISTA WHERE EMPRESA = 2 AND TRANSPORTISTA = 1").toInt(), 1);
    // The amount was inserted as 1.234 and is 1.23 in the copy.
    EXPECT_EQ(valor("SELECT IMPORTE FROM TARIFAKMTRANSPORTISTA WHERE EMPRESA = 2").toDouble(), 1.23);
    EXPECT_EQ(dm.GetCorreo(2, 2, "facturacion"), "Luis@x.es");
    EXPECT_EQ(dm.GetCorreo(2, 2, "principal"), "") << "no main contact";
}

// The copy goes through the vehicles' and drivers' own copies (Parts 3.140, 3.142): the ATP and
// tachograph dates, the contract type and the check-ups stay with the originals.
TEST_F(Transportistas, ACopyLeavesTheVehiclesAndDriversDatesBehind)
{
    TDMTransportistas dm(sesion);
    const int codigo = crea(dm, "Origen");
    // The QByteArray returned by toUtf8 lives until the end of the full statement, so the pointer
    // stays valid for the whole call to exec.
    exec(QStringLiteral("INSERT INTO VEHICULOS (EMPRESA, CODIGO, CODTRANSPORTISTA, MATRICULA, FECHAATP, FECHATERMOGRAFO, "
                        "EMISIONESTIPO) VALUES (1, 3, %1, 'ATP', '2027-01-01', '2027-02-01', 6)").arg(codigo).toUtf8().constData());
    exec(QStringLiteral("INSERT INTO CONDUCTORES (EMPRESA, CODIGO, CODTRANSPORTISTA, NOMBRE, VEHICULO, TIPOCONTRATO, REVISIONULTIMA, "
                        "REVISIONPROXIMA) VALUES (1, 4, %1, 'Ana', 3, 2, '2026-03-01', '2027-03-01')").arg(codigo).toUtf8().constData());
    // The last option is off here: vehicles and drivers are copied, which is all this test needs.
    const int nuevo = dm.DuplicaTransportista(codigo, 2, true, true, false);
    ASSERT_GT(nuevo, 0) << dialogs.texts().join(" | ").toStdString();
    EXPECT_EQ(valor("SELECT MATRICULA FROM VEHICULOS WHERE EMPRESA = 2").toString(), "ATP");
    for (const char* columna : {"FECHAATP", "FECHATERMOGRAFO", "EMISIONESTIPO"})
        EXPECT_TRUE(valor(QStringLiteral("SELECT %1 FROM VEHICULOS WHERE EMPRESA = 2").arg(QLatin1String(columna))).isNull())
            << columna;
    for (const char* columna : {"TIPOCONTRATO", "REVISIONULTIMA", "REVISIONPROXIMA"})
        EXPECT_TRUE(valor(QStringLiteral("SELECT %1 FROM CONDUCTORES WHERE EMPRESA = 2").arg(QLatin1String(columna))).isNull())
            << columna;
    // The join goes through the copied driver's VEHICULO inside company 2, so it gives a plate
    // only when that code belongs to a vehicle of the same company.
    EXPECT_EQ(valor("SELECT V.MATRICULA FROM CONDUCTORES C JOIN VEHICULOS V ON V.EMPRESA = C.EMPRESA AND V.CODIGO = C.VEHICULO "
                    "WHERE C.EMPRESA = 2").toString(), "ATP") << "the driver's vehicle follows its copy";
    EXPECT_FALSE(valor("SELECT FECHAATP FROM VEHICULOS WHERE EMPRESA = 1 AND CODIGO = 3").isNull()) << "the original keeps its dates";
}

TEST_F(Transportistas, AFailedCopyLeavesNothingBehind)
{
    TDMTransportistas dm(sesion);
    crea(dm, "Origen");
    // Gives the copy a tariff to write, so the rollback can be checked on more than the carrier
    // itself.
    exec("INSERT INTO TARIFASTRANSPORTISTA (EMPRESA, IDTARIFA, TRANSPORTISTA, DESCRIPCION) VALUES (1, 1, 1, 'General')");
    exec("INSERT INTO VEHICULOS (EMPRESA, CODIGO, CODTRANSPORTISTA, MATRICULA) VALUES (1, 1, 1, 'A')");
    // A vehicle of the target company with the code the copy will take is locked out by a
    // unique violation on its key: make the copy fail after the tariff was written.
    exec("CREATE EXCEPTION E_PRUEBA 'no'");
    // Raises the exception created just above, which must exist before the trigger can name it.
    // The condition limits it to company 2, so only inserts into the target company fail.
    exec("CREATE TRIGGER T_PRUEBA FOR VEHICULOS BEFORE INSERT AS BEGIN IF (NEW.EMPRESA = 2) THEN EXCEPTION E_PRUEBA; END");
    // Zero is the failure result; a successful copy returns the new carrier's code.
    EXPECT_EQ(dm.DuplicaTransportista(1, 2, true, true, true), 0);
    ASSERT_FALSE(dialogs.shown.isEmpty());
    // Compares the beginning only, because the text after it comes from the database error.
    EXPECT_TRUE(dialogs.shown.last().text.startsWith("Ha ocurrido un error copiando el transportista:\r\n"));
    EXPECT_EQ(valor("SELECT COUNT(*) FROM TRANSPORTISTAS WHERE EMPRESA = 2").toInt(), 0);
    EXPECT_EQ(valor("SELECT COUNT(*) FROM TARIFASTRANSPORTISTA WHERE EMPRESA = 2").toInt(), 0) << "the tariffs roll back too";
}

TEST_F(Transportistas, SearchBindsTheTypedValue)
{
    TDMTransportistas dm(sesion);
    crea(dm, "O'Brien Trans");
    crea(dm, "Otro");
    // Finds the name from part of it, in another case and with an apostrophe. Bound as a
    // parameter, the apostrophe is plain data and cannot end a string in the SQL.
    ASSERT_TRUE(dm.Busca(BusquedaTransportista::Nombre, "o'bri"));
    ASSERT_EQ(dm.Busqueda().rowCount(), 1);
    EXPECT_EQ(dm.Busqueda().asString("NOMBRE"), "O'Brien Trans");
    // A search by code accepts a number and nothing else, so this text gets the message and False
    // instead of a list of both carriers.
    EXPECT_FALSE(dm.Busca(BusquedaTransportista::Codigo, "1 OR 1=1"));
    EXPECT_EQ(dialogs.shown.last().text, "Debe introducir un valor correcto para realizar la búsqueda.");
}

TEST_F(Transportistas, TheListHidesCarriersThatHaveLeft)
{
    TDMTransportistas dm(sesion);
    crea(dm, "Hoy");
    crea(dm, "Mañana");
    // The leaving date counts from the day itself: with today's date the carrier is already
    // hidden, with tomorrow's it is still listed. Passing true to AbreLista shows both.
    exec("UPDATE TRANSPORTISTAS SET FECHABAJA = CURRENT_DATE WHERE CODIGO = 1");
    exec("UPDATE TRANSPORTISTAS SET FECHABAJA = CURRENT_DATE + 1 WHERE CODIGO = 2");
    dm.AbreLista(false);
    ASSERT_EQ(dm.Lista().rowCount(), 1);
    EXPECT_EQ(dm.Lista().asString("NOMBRE"), "Mañana");
    dm.AbreLista(true);
    EXPECT_EQ(dm.Lista().rowCount(), 2);
}

TEST_F(Transportistas, TheEmailSearchListsTheCarrierAndItsContacts)
{
    exec("INSERT INTO TRANSPORTISTAS (EMPRESA, CODIGO, NOMBRE, EMAIL) VALUES (1, 1, 'Uno', 'uno@t.es')");
    // A carrier of the other company with the same code 1, there to prove that the search stays
    // within the session's company.
    exec("INSERT INTO TRANSPORTISTAS (EMPRESA, CODIGO, NOMBRE, EMAIL) VALUES (2, 1, 'Otra empresa', 'otra@t.es')");
    exec("INSERT INTO TRANSPORTISTASCONTACTOS (EMPRESA, TRANSPORTISTA, CODIGO, NOMBRE, APELLIDO1, EMAIL) VALUES (1, 1, 10, 'Ana', 'Gil', 'ana@t.es')");
    exec("INSERT INTO TRANSPORTISTASCONTACTOS (EMPRESA, TRANSPORTISTA, CODIGO, NOMBRE, APELLIDO1, EMAIL) VALUES (1, 1, 11, 'Luis', 'Roca', 'luis@t.es')");
    TDMTransportistas dm(sesion);
    // For carrier 1 without filters there are three rows: the carrier's own address and its two
    // contacts.
    ASSERT_TRUE(dm.BuscaContactos(1, QString(), QString()));
    EXPECT_EQ(dm.BusquedaContactos().rowCount(), 3);
    // With 0 the search is not tied to one carrier. The name filter drops Luis but keeps the
    // carrier's own row, which carries contact number 0.
    ASSERT_TRUE(dm.BuscaContactos(0, QString(), "ana"));
    QStringList filas;
    for (int i = 0; i < dm.BusquedaContactos().rowCount(); ++i) {
        dm.BusquedaContactos().moveTo(i);
        filas << dm.BusquedaContactos().asString("CONTACTO") + ":" + dm.BusquedaContactos().asString("IDCONTACTO");
    }
    EXPECT_EQ(filas, (QStringList{"EMAIL PRINCIPAL:0", "Ana:10"})) << "the carrier's own row stays; only this company";
    ASSERT_TRUE(dm.BuscaContactos(0, "LUIS", QString()));
    EXPECT_EQ(dm.BusquedaContactos().rowCount(), 0) << "the e-mail as typed";
    // Matches the start of the surname Roca, so the rows are the carrier's own and Luis.
    ASSERT_TRUE(dm.BuscaContactos(0, QString(), "Ro"));
    EXPECT_EQ(dm.BusquedaContactos().rowCount(), 2);
}

TEST_F(Transportistas, AnotherConnectionsChangesReachTheModuleOnceABurst)
{
    exec("INSERT INTO TRANSPORTISTAS (EMPRESA, CODIGO, NOMBRE) VALUES (1, 1, 'Primero')");
    TDMTransportistas dm(sesion);
    dm.AbreLista(true);
    int avisos = 0;
    QObject::connect(&dm, &TDMTransportistas::CambioTransportistas, [&] { ++avisos; });
    dm.EscuchaCambios();
    // Notices are delivered through the event loop, which no one runs during a test. This pumps it
    // for the given time, where a plain sleep would let nothing through.
    auto espera = [](int ms) {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    };
    espera(300); // the first delivery only fills the counters
    avisos = 0;

    // The module listens for the work of other connections, so the changes are made from a second
    // one opened on the same database.
    db::Connection otra;
    otra.open(database.params());
    // Customers are not carriers.
    testsupport::exec(otra, QStringLiteral("INSERT INTO CLIENTES (EMPRESA, CODIGO, NOMBRE) VALUES (1, 1, 'Cliente')"));
    espera(500);
    EXPECT_EQ(avisos, 0);
    // Three separate updates in quick succession; the module must merge them into a single signal.
    for (int i = 0; i < 3; ++i)
        testsupport::exec(otra, QStringLiteral("UPDATE TRANSPORTISTAS SET NOMBRE = :N WHERE EMPRESA = 1 AND CODIGO = 1"),
                          {{"N", QStringLiteral("Renombrado %1").arg(i)}});
    // Waits up to five seconds for the first signal, so a slow machine does not fail the test. The
    // extra 400 ms then give a second signal time to arrive and be caught.
    QElapsedTimer t;
    t.start();
    while (avisos == 0 && t.elapsed() < 5000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    espera(400);
    EXPECT_EQ(avisos, 1);
    // Uncommitted work sends nothing.
    {
        // The database sends its events at commit, so an open transaction must stay silent, and so
        // must its rollback.
        db::Transaction abierta(otra);
        db::Query q(abierta, QStringLiteral("UPDATE TRANSPORTISTAS SET NOMBRE = 'Sin confirmar' WHERE EMPRESA = 1 AND CODIGO = 1"));
        q.execute();
        espera(400);
        EXPECT_EQ(avisos, 1);
        abierta.rollback();
    }
    espera(300);
    EXPECT_EQ(avisos, 1);
}

TEST_F(Transportistas, WithoutTheAccountingLinkASubaccountIsStoredAsTyped)
{
    TDMTransportistas dm(sesion);
    EXPECT_EQ(dm.ContaNivelDesglose(), 0);
    dm.Nuevo();
    db::RecordSet& t = dm.Transportista();
    // Typed text against stored value: blanks alone become NULL, outer spaces go, and a comma
    // after digits is dropped without adding zeros (43,5 gives 435). A leading comma stays, so ,7
    // is stored unchanged.
    const QList<QPair<QString, QVariant>> casos = {{"  ", QVariant()}, {"43,5", "435"}, {" 4300001 ", "4300001"}, {",7", ",7"}};
    for (const auto& [tecleado, guardado] : casos) {
        // Uses setText and not setValue because the conversion under test applies to text as the
        // user types it.
        t.setText("SUBCUENTA", tecleado);
        EXPECT_EQ(t.value("SUBCUENTA"), guardado) << tecleado.toStdString();
    }
}

TEST_F(Transportistas, AStepRefusedBeforeTheCommitLeavesNothingAndTheNextSaveWritesOnce)
{
    exec("INSERT INTO TRANSPORTISTAS (EMPRESA, CODIGO, NOMBRE) VALUES (1, 1, 'Antes')");
    TDMTransportistas dm(sesion);
    ASSERT_TRUE(dm.Modifica(1));
    dm.Transportista().setValue("NOMBRE", "Después");
    dm.Contactos().append();
    dm.Contactos().setValue("NOMBRE", "Marta");
    dm.Contactos().post();
    // Runs inside Guardar before the commit. Throwing Refused here stands for a later step that
    // fails once the carrier and its contact have been written; Guardar must show the text, return
    // false and undo both.
    dm.antesDeConfirmar = [] { throw db::Refused(QStringLiteral("No se pudo guardar un documento.")); };
    EXPECT_FALSE(dm.Guardar());
    EXPECT_EQ(dialogs.texts().last(), "No se pudo guardar un documento.");
    EXPECT_EQ(valor("SELECT NOMBRE FROM TRANSPORTISTAS WHERE EMPRESA = 1 AND CODIGO = 1").toString(), "Antes");
    EXPECT_EQ(valor("SELECT COUNT(*) FROM TRANSPORTISTASCONTACTOS").toInt(), 0);
    // The hook is removed and the same edit saved again without typing anything. A count of one
    // Marta shows that the refused attempt neither lost the contact nor left it to be inserted
    // twice.
    dm.antesDeConfirmar = nullptr;
    EXPECT_TRUE(dm.Guardar()) << dialogs.texts().join(" | ").toStdString();
    EXPECT_EQ(valor("SELECT NOMBRE FROM TRANSPORTISTAS WHERE EMPRESA = 1 AND CODIGO = 1").toString(), "Después");
    EXPECT_EQ(valor("SELECT COUNT(*) FROM TRANSPORTISTASCONTACTOS WHERE NOMBRE = 'Marta'").toInt(), 1);
}
