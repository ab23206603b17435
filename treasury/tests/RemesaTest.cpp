// Remittances over a real database: the data module's save, release and deletion, the SEPA
// file of a remittance (checks, warnings, state, identifiers, whole-or-nothing writing), the
// window and the remittance built from selected due dates, and the progress helper.
#include <gtest/gtest.h>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>

#include "base/Excepciones.h"
#include "core/ContextoSesion.h"
#include "core/Empresa.h"
#include "core/Mensajes.h"
#include "core/tests/ScriptedDialogs.h"
#include "db/Query.h"
#include "db/Transaction.h"
#include "testsupport/TestDatabase.h"
#include "tools/DemoGenerator.h"
#include "treasury/Remesa.h"
#include "treasury/RemesaFichero.h"
#include "treasury/sepa/SEPACommon.h"
#include "treasury/tests/SepaSchemaValidator.h"
#include "treasury/ui/AperturaRemesa.h"
#include "treasury/ui/CobCobro.h"
#include "sales/SalidasFactura.h"
#include "treasury/ui/Progreso.h"
#include "treasury/ui/RemRemesa.h"
#include "widgets/DateBox.h"
#include "widgets/Permission.h"
#include "widgets/WindowRegistry.h"
#include "base/Reloj.h"

using namespace treasury;

namespace {

// Remembers the name each save dialog proposed.
struct Dialogos : ScriptedDialogs {
    // Names in the order the dialogs asked; an empty list proves that no save dialog was opened.
    QStringList propuestos;
    QString saveFileName(const QString& caption, const QString& proposed, const QString& filter) override
    {
        // The proposal is noted first, then the scripted base supplies the answer, so recording
        // does not change what the caller receives.
        propuestos << proposed;
        return ScriptedDialogs::saveFileName(caption, proposed, filter);
    }
};

// Empties the pending-notice slot that aviso() reads. Tests with several rounds call it before
// each one, so a notice from an earlier round cannot satisfy a later check.
void olvidaAviso() { MuestraMensajeDiferido(QString(), mbIconNone, 0); }
QString aviso() { return MensajePendienteActual().texto; }

// A file that cannot be opened gives the same empty array as an empty file, so content checks fail
// instead of crashing; whether a file exists is asked separately with QFile::exists.
QByteArray lee(const QString& ruta)
{
    QFile f(ruta);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Returns the text of each matching element in document order. It matches only tags without
// attributes and without child elements: "EndToEndId" is found, while InstdAmt with its Ccy
// attribute is not, nor is an Id that wraps an IBAN.
QStringList todos(const QByteArray& xml, const QString& etiqueta)
{
    QStringList l;
    const QRegularExpression re(QStringLiteral("<%1>([^<]*)</%1>").arg(etiqueta));
    for (auto it = re.globalMatch(QString::fromUtf8(xml)); it.hasNext();) l << it.next().captured(1);
    return l;
}

// The next weekday at least a week away: never too early for a collection.
QDate cargoValido()
{
    // Run on a Saturday, seven days ahead is again a Saturday, so the loop moves two more days to
    // Monday. The result is thus seven to nine days ahead.
    QDate d = reloj::hoy().addDays(7);
    while (d.dayOfWeek() > 5) d = d.addDays(1);
    return d;
}

// Gives each test a database with company 1, its two banks and customers 7 and 8, each with an
// account number 1. Tests add remittances and movements through remesa() and movimiento(), act
// through the data module, the window or GenerarRemesa, then read the tables back with valor() and
// estado().
class Remesa : public ::testing::Test {
protected:
    void SetUp() override
    {
        widgets::setPermissionSession(&sesion);
        exec("INSERT INTO EMPRESAS (CODIGO, RAZONSOCIAL, ABREVIATURA, CIF) VALUES (1, 'Transportes Velmora SL', 'TV', 'B46123456')");
        // The settings are read from the database, so the company's row has to be inserted first.
        sesion.EstableceEmpresa(LeeAjustesEmpresa(database.connection(), 1));
        // Bank 1 has a presenter reference and bank 2 has none. Destination 1 can therefore take
        // direct debits, while destination 2 serves the refusal case and the transfers.
        exec("INSERT INTO CUENTASBANCOSEMPRESA (EMPRESA, CODIGO, ENTIDAD, IBAN, BICSWIFT, REFERENCIAPRESENTADOR) VALUES "
             "(1, 1, 'Banco Propio', 'ES6521000001890200123456', 'CAIXESBBXXX', 'ES97000B12345678')");
        exec("INSERT INTO CUENTASBANCOSEMPRESA (EMPRESA, CODIGO, ENTIDAD, IBAN) VALUES (1, 2, 'Caja sin referencia', "
             "'ES0400810216710001234567')");
        exec("INSERT INTO CLIENTES (EMPRESA, CODIGO, NOMBRE, RAZONSOCIAL, NIF) VALUES (1, 7, 'Naviera Levante', 'Naviera Levante SL', 'B46000001')");
        exec("INSERT INTO CLIENTES (EMPRESA, CODIGO, NOMBRE, RAZONSOCIAL, NIF) VALUES (1, 8, 'Cerámicas Onda', 'Cerámicas Onda SA', 'A12000003')");
        // Each account with the customer's direct-debit mandate (the second one without a sequence).
        exec("INSERT INTO BANCOS (EMPRESA, CODCLIENTE, NUMBANCO, ENTIDAD, IBAN, MANDATOREFERENCIA, MANDATOFECHAFIRMA, MANDATOSECUENCIA) "
             "VALUES (1, 7, 1, 'Banco A', 'ES9121000418450200051332', 'MND-0007', '2023-02-14', 'RCUR')");
        // Without a stored sequence this mandate is expected to be written as RCUR, the same as
        // customer 7's. This account has a BIC and customer 7's has none.
        exec("INSERT INTO BANCOS (EMPRESA, CODCLIENTE, NUMBANCO, ENTIDAD, IBAN, BICSWIFT, MANDATOREFERENCIA, MANDATOFECHAFIRMA) "
             "VALUES (1, 8, 1, 'Banco B', 'ES7921000813610123456789', 'CAIXESBBXXX', 'MND-0008', '2021-09-30')");
        olvidaAviso();
    }
    void TearDown() override
    {
        // Windows left open by a test work on the session and database members, so they have to be
        // destroyed here, before those members are.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (!w->parent()) w->deleteLater();
        QApplication::processEvents();
        // Delivers the queued deletions explicitly; outside a running event loop processEvents
        // does not promise to carry them out.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        widgets::setPermissionSession(nullptr);
        // These hooks are static and would survive the test. One test installs a lambda that
        // refers to its own local list, which is gone by now.
        TDMRemRemesa::InstalaAsientoRemesa({});
        InstalaAperturaRemesa({});
    }
    // Literals are decoded as UTF-8, which keeps accented names such as "Cerámicas Onda" intact on
    // their way to the database.
    void exec(const char* sql) { testsupport::exec(database.connection(), QString::fromUtf8(sql)); }
    void exec(const QString& sql) { testsupport::exec(database.connection(), sql); }
    QVariant valor(const QString& sql) { return testsupport::scalar(database.connection(), sql); }

    // Writes the row directly, without the data module and its rules. By the tests' use, states 0,
    // 1 and 2 are pending, generated and confirmed; instrument 4 is a direct debit and 1 a
    // transfer. The destination is the code of one of the company's banks, and FECHAIMPGEN stays
    // null.
    void remesa(int codigo, int medioPago, int destino, int estado = 0, const QDate& cargo = cargoValido())
    {
        exec(QStringLiteral("INSERT INTO REMESA (EMPRESA, CODIGO, MEDIOPAGO, ESTADO, DESTINO, FECHACREACION, FECHACARGO) VALUES "
                            "(1, %1, %2, %3, %4, CURRENT_DATE, '%5')")
                 .arg(codigo)
                 .arg(medioPago)
                 .arg(estado)
                 .arg(destino)
                 .arg(cargo.toString(Qt::ISODate)));
    }
    // The amount is pasted into the SQL as written, so it needs a decimal point; payments are
    // negative. A remittance of 0 is stored as NULL, meaning unassigned. `creado` 1 marks a
    // movement made by a batch, which is deleted rather than released when it leaves its
    // remittance. The due item reuses the movement's code as invoice number, so movement 40
    // settles invoice 2026/A/40, item 1.
    void movimiento(int codigo, int cliente, const QString& importe, int remesa, int medioPago = 4, int creado = 0)
    {
        exec(QStringLiteral("INSERT INTO COBRO (EMPRESA, CODIGO, CONTRATIPO, CLICODIGO, MEDIOPAGO, VENCIMIENTO, IMPORTE, BANCOCLIENTE, "
                            "REMESA, CREADOREMESA) VALUES (1, %1, 'Cliente', %2, %3, '2026-05-01', %4, 1, %5, %6)")
                 .arg(codigo)
                 .arg(cliente)
                 .arg(medioPago)
                 .arg(importe)
                 .arg(remesa ? QString::number(remesa) : QStringLiteral("NULL"))
                 .arg(creado));
        // The due item it settles gives its concepts.
        exec(QStringLiteral("INSERT INTO COBROVENCIMIENTO (EMPRESA, COBCODIGO, VTOFACTIPO, VTOFACANO, VTOFACSERIE, VTOFACNUMERO, "
                            "VTOCODIGOVENCIMIENTO, IMPORTE) VALUES (1, %1, 'FAC', 2026, 'A', %1, 1, %2)")
                 .arg(codigo)
                 .arg(importe));
    }
    // Joins state and generation date so that both are compared at once: "0|-" is a remittance not
    // generated, and "1|" followed by today's date one generated today. A code that does not exist
    // gives an empty string.
    QString estado(int codigo)
    {
        return valor(QStringLiteral("SELECT ESTADO || '|' || COALESCE(CAST(FECHAIMPGEN AS VARCHAR(10)), '-') FROM REMESA "
                                    "WHERE EMPRESA = 1 AND CODIGO = %1")
                         .arg(codigo))
            .toString();
    }
    QString hoy() const { return reloj::hoy().toString(Qt::ISODate); }

    testsupport::TestDatabase database;
    // Uses the connection of `database`, which must stay declared before it so that it is opened
    // first and destroyed later.
    TContextoSesion sesion{database.connection(), database.connection()};
    Dialogos dialogs;
    QTemporaryDir dir;
};

TEST_F(Remesa, TheChecksStopTheGenerationInTheirOrderAndWriteNothing)
{
    remesa(1, 4, 1);                                 // no movements
    remesa(2, 3, 2);  movimiento(20, 7, "10", 2);    // instrument 3 (and no reference): the instrument is told
    remesa(3, 4, 2);  movimiento(30, 7, "10", 3);    // direct debit, bank without presenter reference
    const struct {
        int codigo;
        const char* aviso;
    } casos[] = {
        {1, "La remesa seleccionada no contiene movimientos asignados."},
        {2, "La remesa seleccionada tiene una forma de pago que no genera fichero."},
        {3, "La remesa seleccionada tiene como destino un banco sin referencia de presentador."},
    };
    // Each remittance fails one of the checks; number 2 fails two of them, and the expected notice
    // shows which comes first.
    for (const auto& c : casos) {
        olvidaAviso();
        // A path is queued although no dialog should ask for it. If a check let the remittance
        // through, the file would be written and the empty-folder check below would fail.
        dialogs.files.push_back(dir.filePath(QStringLiteral("r%1.xml").arg(c.codigo)));
        EXPECT_FALSE(GenerarRemesa(sesion, c.codigo));
        EXPECT_EQ(aviso(), QString::fromUtf8(c.aviso)) << c.codigo;
        EXPECT_TRUE(dialogs.propuestos.isEmpty()) << "no file dialog after a failed check";
        EXPECT_EQ(estado(c.codigo), "0|-");
        // The unused path would otherwise answer the dialog of the next round.
        dialogs.files.clear();
    }
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files).isEmpty());
    // A credit transfer needs no presenter reference.
    remesa(4, 1, 2);
    // The payment is stored as a negative amount and must appear in the file as a positive one:
    // -250.50 becomes 250.50.
    movimiento(40, 8, "-250.50", 4, 1);
    // Given without an extension and read back below as "pagos.xml", so the generation has to add
    // it.
    dialogs.files.push_back(dir.filePath(QStringLiteral("pagos")));
    ASSERT_TRUE(GenerarRemesa(sesion, 4)) << aviso().toStdString() << dialogs.texts().join(" | ").toStdString();
    EXPECT_EQ(dialogs.propuestos, QStringList{"Remesa4.xml"});
    const QByteArray xml = lee(dir.filePath(QStringLiteral("pagos.xml")));
    EXPECT_TRUE(xml.contains("<InstdAmt Ccy=\"EUR\">250.50</InstdAmt>")) << xml.toStdString();
    // The identifier is the remittance code, a hyphen and the movement code.
    EXPECT_EQ(todos(xml, QStringLiteral("EndToEndId")), QStringList{"4-40"});
    EXPECT_EQ(estado(4), "1|" + hoy());
    EXPECT_EQ(aviso(), "La remesa ha sido generada.");
}

TEST_F(Remesa, AmountsOfZeroOrLessAndInvalidIbansCannotBeOverriddenIntoAFile)
{
    // The sign must fit the instrument: a direct debit needs an amount above zero, while a
    // transfer needs a negative one, so 12.00 is refused there. The last IBAN differs from the
    // valid one only in its final digit, which breaks its check digits.
    const struct {
        int medioPago;
        const char* importe;
        const char* iban;   // of customer 7
        const char* motivo;
    } casos[] = {
        {4, "0", "ES9121000418450200051332", "El importe del movimiento"},
        {4, "-5", "ES9121000418450200051332", "debe ser mayor que cero"},
        {1, "12.00", "ES9121000418450200051332", "debe ser mayor que cero en una remesa de pagos"},
        {4, "100", "ES9121000418450200051333", "no es válida"},
    };
    int codigo = 10;
    for (const auto& c : casos) {
        // Rewritten in each round, so no case depends on the account left by the one before.
        exec(QStringLiteral("UPDATE BANCOS SET IBAN = '%1' WHERE EMPRESA = 1 AND CODCLIENTE = 7").arg(QString::fromLatin1(c.iban)));
        remesa(codigo, c.medioPago, 1);
        movimiento(codigo * 10, 7, QString::fromLatin1(c.importe), codigo, c.medioPago);
        olvidaAviso();
        // With every warning accepted in advance, a refusal can only come from an error that
        // offers no choice.
        dialogs.answer(idOK);   // would accept any warning
        dialogs.files.push_back(dir.filePath(QStringLiteral("f%1.xml").arg(codigo)));
        EXPECT_FALSE(GenerarRemesa(sesion, codigo));
        EXPECT_TRUE(aviso().startsWith("Ha ocurrido un error generando el fichero de la remesa:\r\n")) << aviso().toStdString();
        EXPECT_TRUE(aviso().contains(QString::fromUtf8(c.motivo))) << aviso().toStdString();
        EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("f%1.xml").arg(codigo))));
        EXPECT_EQ(estado(codigo), "0|-");
        // An answer that was not used would be taken by the first question of the next round.
        dialogs.answers.clear();
        ++codigo;
    }
}

// Files the bank would refuse are errors, even with every warning accepted: no file is written
// and the remittance keeps its state.
TEST_F(Remesa, AFileThatWouldFailTheSchemaIsNeitherWrittenNorMarkedGenerated)
{
    // %1 is the remittance code, and its movement has ten times that code: 700 for remittance 70.
    // The third statement needs no code; its "%1 > 0" is always true and only gives arg() a place
    // to fill.
    const struct {
        const char* preparacion;
        const char* motivo;
    } casos[] = {
        {"UPDATE REMESA SET FECHACARGO = NULL WHERE EMPRESA = 1 AND CODIGO = %1", "Falta la fecha de cobro solicitada de la remesa."},
        {"DELETE FROM COBROVENCIMIENTO WHERE EMPRESA = 1 AND COBCODIGO = %1 * 10", "no tiene vencimientos que den el concepto del cobro"},
        {"UPDATE BANCOS SET BICSWIFT = 'CAIX1234' WHERE EMPRESA = 1 AND CODCLIENTE = 7 AND %1 > 0", "El BIC \"CAIX1234\""},
    };
    int codigo = 70;
    for (const auto& c : casos) {
        // Puts the account back without a BIC, so a case never inherits a malformed one.
        exec("UPDATE BANCOS SET BICSWIFT = NULL WHERE EMPRESA = 1 AND CODCLIENTE = 7");
        remesa(codigo, 4, 1);
        movimiento(codigo * 10, 7, QStringLiteral("100"), codigo);
        exec(QString::fromUtf8(c.preparacion).arg(codigo));
        olvidaAviso();
        dialogs.answer(idOK);   // would accept any warning
        const QString ruta = dir.filePath(QStringLiteral("f%1.xml").arg(codigo));
        dialogs.files.push_back(ruta);
        EXPECT_FALSE(GenerarRemesa(sesion, codigo)) << c.motivo;
        EXPECT_TRUE(aviso().startsWith("Ha ocurrido un error generando el fichero de la remesa:\r\n")) << aviso().toStdString();
        EXPECT_TRUE(aviso().contains(QString::fromUtf8(c.motivo))) << aviso().toStdString();
        // A missing charge date must be reported as missing and not also be treated as a very old
        // date.
        EXPECT_FALSE(aviso().contains(QStringLiteral("demasiado antigua"))) << aviso().toStdString();
        EXPECT_FALSE(QFile::exists(ruta)) << c.motivo;
        EXPECT_EQ(estado(codigo), "0|-") << c.motivo;
        dialogs.answers.clear();
        dialogs.files.clear();
        ++codigo;
    }
}

// The written file's own check, on documents a builder fault could give: each named in Spanish.
TEST(ValidaFicheroSepa, EmptyElementsAndMisshapenValuesAreNamed)
{
    // Holds only the elements the cases alter and lacks, among others, the group header, yet it
    // must pass. The function therefore judges the values it finds, not whether the message is
    // complete; the official schema covers that in other tests.
    const QByteArray bueno =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Document xmlns=\"urn:iso:std:iso:20022:tech:xsd:pain.008.001.02\">"
        "<CstmrDrctDbtInitn><PmtInf><ReqdColltnDt>2026-05-06</ReqdColltnDt><CdtrAgt><FinInstnId><BIC>CAIXESBBXXX</BIC>"
        "</FinInstnId></CdtrAgt><DrctDbtTxInf><InstdAmt Ccy=\"EUR\">100.00</InstdAmt><DbtrAcct><Id><IBAN>ES9121000418450200051332"
        "</IBAN></Id></DbtrAcct><RmtInf><Ustrd>Factura 2026/A/1</Ustrd></RmtInf></DrctDbtTxInf></PmtInf></CstmrDrctDbtInitn></Document>";
    EXPECT_TRUE(ValidaFicheroSepa(bueno).isEmpty()) << ValidaFicheroSepa(bueno).join('|').toStdString();
    const struct {
        // `de` must occur in the good document exactly as written; otherwise nothing is replaced
        // and the expected message never appears. The date 2026-02-30 has the right shape but is
        // no calendar day, and 100,00 uses a decimal comma.
        const char *de, *a, *mensaje;
    } casos[] = {
        {"<ReqdColltnDt>2026-05-06</ReqdColltnDt>", "<ReqdColltnDt></ReqdColltnDt>", "El elemento ReqdColltnDt (Document/CstmrDrctDbtInitn/PmtInf/ReqdColltnDt) está vacío."},
        {"<Ustrd>Factura 2026/A/1</Ustrd>", "<Ustrd></Ustrd>", "El elemento Ustrd"},
        {"<BIC>CAIXESBBXXX</BIC>", "<BIC>CAIX1234</BIC>", "BIC \"CAIX1234\""},
        {"2026-05-06", "2026-02-30", "no es una fecha válida."},
        {">100.00<", ">100,00<", "no es un importe válido."},
        {"<CstmrDrctDbtInitn>", "<CstmrDrctDbtInitn><GrpHdr><MsgId/></GrpHdr>", "El elemento MsgId"},
    };
    for (const auto& c : casos) {
        QByteArray malo = bueno;
        malo.replace(c.de, c.a);
        const QString errores = ValidaFicheroSepa(malo).join('|');
        EXPECT_TRUE(errores.contains(QString::fromUtf8(c.mensaje))) << c.a << ": " << errores.toStdString();
    }
    // Elements left open must be reported too; an empty list would mean that the file is valid.
    EXPECT_FALSE(ValidaFicheroSepa("<Document><CstmrDrctDbtInitn>").isEmpty());
}

// The presenter reference, typed with blanks and in lower case, is written as the creditor
// identifier is: normalised, and the file passes the official schema.
TEST_F(Remesa, ThePresenterReferenceIsWrittenNormalised)
{
    exec("UPDATE CUENTASBANCOSEMPRESA SET REFERENCIAPRESENTADOR = 'es97 000 b12345678' WHERE EMPRESA = 1 AND CODIGO = 1");
    exec("UPDATE BANCOS SET BICSWIFT = 'CAIXESBBXXX' WHERE EMPRESA = 1 AND CODCLIENTE = 7");
    remesa(80, 4, 1);
    movimiento(800, 7, QStringLiteral("100"), 80);
    const QString ruta = dir.filePath(QStringLiteral("r80.xml"));
    dialogs.files.push_back(ruta);
    dialogs.answer(idOK);
    ASSERT_TRUE(GenerarRemesa(sesion, 80)) << aviso().toStdString();
    const QByteArray xml = lee(ruta);
    // The normalised reference has to appear in two separate Id elements, so normalising only one
    // of the places is not enough.
    EXPECT_EQ(todos(xml, QStringLiteral("Id")).count(QStringLiteral("ES97000B12345678")), 2) << xml.toStdString();
    EXPECT_FALSE(xml.contains("es97")) << xml.toStdString();
    // The skip comes after the checks that need no schema, so those still count where the folder
    // is absent.
    if (sepatest::schemaDir().isEmpty()) GTEST_SKIP() << "the shared folder with the official schemas is absent";
    EXPECT_EQ(sepatest::validateAgainstSchema(xml, QStringLiteral("pain.008.001.02")), QStringList());
}

TEST_F(Remesa, CancellingTheWarningsWritesNothingAndAcceptingWritesTheFile)
{
    // A foreign IBAN without BIC, and a charge date of today: both reported.
    exec("UPDATE BANCOS SET IBAN = 'DE89370400440532013000' WHERE EMPRESA = 1 AND CODCLIENTE = 7");
    // Today as charge date is too early for a collection, unlike the default of remesa().
    remesa(5, 4, 1, 0, reloj::hoy());
    movimiento(50, 7, "100", 5);
    const QString ruta = dir.filePath(QStringLiteral("r5.xml"));
    dialogs.files.push_back(ruta);
    dialogs.answer(idCancel);
    EXPECT_FALSE(GenerarRemesa(sesion, 5));
    ASSERT_FALSE(dialogs.shown.isEmpty());
    const auto& pregunta = dialogs.shown.last();
    EXPECT_TRUE(pregunta.text.startsWith("Se han encontrado las siguientes advertencias:\r\n\r\n")) << pregunta.text.toStdString();
    EXPECT_TRUE(pregunta.text.contains(QString::fromUtf8("Sólo se permiten bancos del mismo país para cuentas sólo IBAN (no se ha proporcionado BIC).")))
        << pregunta.text.toStdString();
    EXPECT_EQ(pregunta.icon(), mbIconWarning);
    // Button 2 is the second one, so pressing Enter without reading does not generate the file.
    EXPECT_EQ(pregunta.defaultButton(), 2) << "Cancel by default";
    EXPECT_FALSE(QFile::exists(ruta));
    EXPECT_EQ(estado(5), "0|-");

    // The same remittance is generated again without any repair, which shows that cancelling left
    // it usable.
    dialogs.files.push_back(ruta);
    dialogs.answer(idOK);
    EXPECT_TRUE(GenerarRemesa(sesion, 5));
    // An account without a BIC still needs an agent in the file, which is identified as
    // NOTPROVIDED.
    EXPECT_TRUE(lee(ruta).contains("<Id>NOTPROVIDED</Id>"));
    EXPECT_EQ(estado(5), "1|" + hoy());
}

TEST_F(Remesa, RegeneratingAsksKeepsTheIdentifiersAndLeavesAConfirmedRemittanceConfirmed)
{
    remesa(6, 4, 1);
    movimiento(60, 7, "100", 6);
    movimiento(61, 8, "35.10", 6);
    const QString a = dir.filePath(QStringLiteral("a.xml")), b = dir.filePath(QStringLiteral("b.xml"));
    dialogs.files.push_back(a);
    ASSERT_TRUE(GenerarRemesa(sesion, 6)) << aviso().toStdString();
    const QByteArray primero = lee(a);
    EXPECT_EQ(todos(primero, QStringLiteral("EndToEndId")), (QStringList{"6-60", "6-61"}));
    // One value for two debits: customer 8's missing sequence counts as RCUR, so both share a
    // single payment block.
    EXPECT_EQ(todos(primero, QStringLiteral("SeqTp")), QStringList{"RCUR"});
    EXPECT_EQ(todos(primero, QStringLiteral("MndtId")), (QStringList{"MND-0007", "MND-0008"}));
    EXPECT_EQ(todos(primero, QStringLiteral("DtOfSgntr")), (QStringList{"2023-02-14", "2021-09-30"}));
    // Confirmed directly in the table, so the data module's steps on confirming, such as posting
    // the entry, do not run.
    exec("UPDATE REMESA SET ESTADO = 2 WHERE EMPRESA = 1 AND CODIGO = 6");

    // Answering No to the question does nothing.
    dialogs.shown.clear();
    dialogs.answer(idNo);
    dialogs.files.push_back(b);
    EXPECT_FALSE(GenerarRemesa(sesion, 6));
    ASSERT_EQ(dialogs.shown.size(), 1);
    EXPECT_TRUE(dialogs.shown[0].text.contains(QString::fromUtf8("¿Desea generarlo de nuevo?")));
    // The second button, No, is the default for this question as well.
    EXPECT_EQ(dialogs.shown[0].defaultButton(), 2);
    EXPECT_FALSE(QFile::exists(b));
    // The refused run left path b unused; it is queued again for the run that is accepted.
    dialogs.files.clear();

    dialogs.answer(idYes);
    dialogs.files.push_back(b);
    ASSERT_TRUE(GenerarRemesa(sesion, 6)) << aviso().toStdString();
    const QByteArray segundo = lee(b);
    EXPECT_EQ(todos(segundo, QStringLiteral("MsgId")), todos(primero, QStringLiteral("MsgId")));
    EXPECT_EQ(todos(segundo, QStringLiteral("PmtInfId")), todos(primero, QStringLiteral("PmtInfId")));
    // The comparisons above would also hold between two empty lists; this proves that there is an
    // identifier to compare.
    EXPECT_EQ(todos(segundo, QStringLiteral("MsgId")).size(), 1);
    // Generating moves state 0 to 1 but must leave 2 alone; only the generation date is renewed.
    EXPECT_EQ(estado(6), "2|" + hoy()) << "a confirmed remittance is not reset";
}

TEST_F(Remesa, TheMandateOfTheBankAccountGivesTheSequenceTheReferenceAndTheSignatureDate)
{
    // Customer 7 becomes FRST while customer 8, with no sequence, counts as RCUR, so the two
    // debits can no longer share a block.
    exec("UPDATE BANCOS SET MANDATOSECUENCIA = 'FRST' WHERE EMPRESA = 1 AND CODCLIENTE = 7");
    remesa(7, 4, 1);
    movimiento(70, 7, "80", 7);
    movimiento(71, 8, "20", 7);
    const QString ruta = dir.filePath(QStringLiteral("m.xml"));
    dialogs.files.push_back(ruta);
    ASSERT_TRUE(GenerarRemesa(sesion, 7)) << aviso().toStdString();
    const QByteArray xml = lee(ruta);
    EXPECT_EQ(todos(xml, QStringLiteral("SeqTp")), (QStringList{"FRST", "RCUR"})) << "one block per sequence type";
    EXPECT_EQ(todos(xml, QStringLiteral("MndtId")), (QStringList{"MND-0007", "MND-0008"}));
    EXPECT_EQ(todos(xml, QStringLiteral("DtOfSgntr")), (QStringList{"2023-02-14", "2021-09-30"}));
    const QStringList ids = todos(xml, QStringLiteral("PmtInfId"));
    ASSERT_EQ(ids.size(), 2);
    // Each block needs its own identifier, even though both belong to the same remittance.
    EXPECT_NE(ids[0], ids[1]);
    if (sepatest::schemaDir().isEmpty()) GTEST_SKIP() << "shared SEPA schemas not found (../shared/schemas/sepa)";
    EXPECT_EQ(sepatest::validateAgainstSchema(xml, sepa::kPain008_001_02), QStringList{});
}

// A debit whose customer's account holds no mandate, or no signature date, is never put in a
// file: the generation stops naming the customer, whatever the warnings' answer.
TEST_F(Remesa, ADebitWithoutAMandateIsRefusedNamingTheCustomer)
{
    // A reference made only of blanks counts as missing, the same as NULL. A mandate that has its
    // reference but no signature date gets its own message.
    const struct {
        const char* cambio;
        const char* falta;
    } casos[] = {
        {"MANDATOREFERENCIA = NULL", "no tiene mandato de adeudo SEPA"},
        {"MANDATOREFERENCIA = '  '", "no tiene mandato de adeudo SEPA"},
        {"MANDATOFECHAFIRMA = NULL", "no tiene la fecha de firma de su mandato de adeudo SEPA"},
    };
    int codigo = 90;
    for (const auto& c : casos) {
        SCOPED_TRACE(c.cambio);
        // Restores both mandate columns first; otherwise the change made by the previous case
        // would still be in force and hide the one under test.
        exec("UPDATE BANCOS SET MANDATOREFERENCIA = 'MND-0008', MANDATOFECHAFIRMA = '2021-09-30' WHERE EMPRESA = 1 AND CODCLIENTE = 8");
        exec(QStringLiteral("UPDATE BANCOS SET %1 WHERE EMPRESA = 1 AND CODCLIENTE = 8").arg(QString::fromLatin1(c.cambio)));
        remesa(codigo, 4, 1);
        // Customer 7's debit is in order. The refusal must stop the whole file and not just leave
        // out the debit of customer 8.
        movimiento(codigo * 10, 7, QStringLiteral("100"), codigo);
        movimiento(codigo * 10 + 1, 8, QStringLiteral("40"), codigo);
        olvidaAviso();
        dialogs.answer(idOK);
        const QString ruta = dir.filePath(QStringLiteral("sin-mandato-%1.xml").arg(codigo));
        dialogs.files.push_back(ruta);
        EXPECT_FALSE(GenerarRemesa(sesion, codigo));
        // The whole text is compared, including the movement to blame: remittance 90 names
        // movement 901, the one of customer 8.
        EXPECT_EQ(aviso().toStdString(), QStringLiteral("Ha ocurrido un error generando el fichero de la remesa:\r\nEl cliente Cerámicas Onda (8) %1 "
                                          "(movimiento %2): indique la referencia y la fecha de firma del mandato en su cuenta "
                                          "bancaria (ficha del cliente, «Bancos»).")
                               .arg(QString::fromUtf8(c.falta))
                               .arg(codigo * 10 + 1)
                               .toStdString());
        EXPECT_FALSE(QFile::exists(ruta));
        EXPECT_EQ(estado(codigo), "0|-");
        dialogs.answers.clear();
        dialogs.files.clear();
        ++codigo;
    }
}

TEST_F(Remesa, AFirstMandateIsRecurrentOnceItsDirectDebitIsConfirmed)
{
    // Both customers start with a first-use mandate, so a change made to the wrong one would be
    // visible.
    exec("UPDATE BANCOS SET MANDATOREFERENCIA = 'MND-' || CODCLIENTE, MANDATOSECUENCIA = 'FRST' WHERE EMPRESA = 1");
    remesa(12, 4, 1);
    movimiento(120, 7, "80", 12);
    const QString primero = dir.filePath(QStringLiteral("primero.xml")), segundo = dir.filePath(QStringLiteral("segundo.xml"));
    dialogs.files.push_back(primero);
    ASSERT_TRUE(GenerarRemesa(sesion, 12)) << aviso().toStdString();
    EXPECT_EQ(todos(lee(primero), QStringLiteral("SeqTp")), QStringList{"FRST"});
    // Gives both sequences as one text, such as "7:FRST 8:FRST". The inner ordered SELECT puts the
    // rows in customer order before LIST joins them.
    const auto secuencias = [&] {
        return valor("SELECT LIST(CODCLIENTE || ':' || MANDATOSECUENCIA, ' ') FROM (SELECT CODCLIENTE, MANDATOSECUENCIA FROM BANCOS "
                     "WHERE EMPRESA = 1 ORDER BY CODCLIENTE)").toString();
    };
    EXPECT_EQ(secuencias(), QStringLiteral("7:FRST 8:FRST")) << "a file generated is not yet a collection";
    {
        // The module lives only inside this block, so the check that follows reads what the save
        // stored and not what the module holds.
        TDMRemRemesa dm(sesion);
        ASSERT_TRUE(dm.AbreRemesa(12));
        // Saving after the move from generated to confirmed is what turns the collected mandate
        // from FRST into RCUR.
        dm.Remesa().Estado = 2;
        dm.GuardarRemesa(false);
    }
    EXPECT_EQ(secuencias(), QStringLiteral("7:RCUR 8:FRST")) << "only the mandate the confirmed remittance collected";
    // The next remittance of that customer collects as recurrent.
    remesa(13, 4, 1);
    movimiento(130, 7, "40", 13);
    movimiento(131, 8, "25", 13);
    dialogs.files.push_back(segundo);
    ASSERT_TRUE(GenerarRemesa(sesion, 13)) << aviso().toStdString();
    EXPECT_EQ(todos(lee(segundo), QStringLiteral("SeqTp")), (QStringList{"RCUR", "FRST"}));
    // A remittance of transfers confirmed touches no mandate.
    remesa(14, 1, 1);
    // The transfer goes to customer 8, whose mandate is still FRST, so touching it by mistake
    // would change the text checked below.
    movimiento(140, 8, "-30", 14, 1);
    {
        TDMRemRemesa dm(sesion);
        ASSERT_TRUE(dm.AbreRemesa(14));
        dm.Remesa().Estado = 2;
        dm.GuardarRemesa(false);
    }
    EXPECT_EQ(secuencias(), QStringLiteral("7:RCUR 8:FRST"));
}

TEST_F(Remesa, AFailedWriteLeavesNoFileAndPutsTheStateBack)
{
    remesa(8, 4, 1, 0);
    movimiento(80, 7, "100", 8);
    // The folder does not exist, so the file cannot be created and the failure happens during the
    // writing itself.
    const QString ruta = dir.filePath(QStringLiteral("no-existe/r8.xml"));
    dialogs.files.push_back(ruta);
    EXPECT_FALSE(GenerarRemesa(sesion, 8));
    EXPECT_TRUE(aviso().startsWith("Ha ocurrido un error generando el fichero de la remesa:\r\n")) << aviso().toStdString();
    EXPECT_FALSE(QFile::exists(ruta));
    EXPECT_EQ(estado(8), "0|-");
    // The message identifier is not kept either, so the remittance is left as if the generation
    // had never been started.
    EXPECT_TRUE(valor("SELECT SEPAMSGID FROM REMESA WHERE EMPRESA = 1 AND CODIGO = 8").isNull());
}

TEST_F(Remesa, SavingReleasesOrDeletesRemovedMovementsAndPostsOnlyWhenJustConfirmed)
{
    // Each posting adds the remittance code times 100 plus the number of movements handed over, so
    // 901 stands for remittance 9 with one movement.
    QList<int> asentadas;
    TDMRemRemesa::InstalaAsientoRemesa([&](TContextoSesion&, const TRemesaCabecera& r, const QList<TMovimientoRemesa>& m, int) {
        asentadas << r.Codigo * 100 + int(m.size());
        // The returned number is the entry code that the save stores in ASIENTO: 509 for
        // remittance 9.
        return 500 + r.Codigo;
    });
    remesa(9, 4, 1);
    movimiento(90, 7, "100", 9, 4, 1);   // created by a batch
    movimiento(91, 8, "40", 9);          // assigned by hand
    movimiento(92, 8, "15", 0);          // a candidate
    movimiento(93, 8, "15", 0, 3);       // another instrument: no candidate
    {
        TDMRemRemesa dm(sesion);
        ASSERT_TRUE(dm.AbreRemesa(9));
        // The module adds up the assigned movements, 100 and 40; the stored row was inserted
        // without a total.
        EXPECT_EQ(dm.Remesa().Total, Currency::fromInt(140));
        QList<int> candidatos;
        for (const auto& m : dm.Candidatos()) candidatos << m.Codigo;
        // Only 92 qualifies: 90 and 91 already belong to the remittance, and 93 has another
        // instrument.
        EXPECT_EQ(candidatos, QList<int>{92});
        dm.AsignaMovimiento(92);
        EXPECT_TRUE(dm.QuitaMovimiento(90));
        EXPECT_TRUE(dm.QuitaMovimiento(91));
        // The list is asked for again before anything is saved, so it has to reflect the changes
        // still pending in the module: 92 drops out and 91 comes in.
        candidatos.clear();
        for (const auto& m : dm.Candidatos()) candidatos << m.Codigo;
        EXPECT_EQ(candidatos, QList<int>{91}) << "a removed hand-assigned movement is a candidate again; the batch's is not";
        // Writes the three changes together: 90 was made by a batch and is deleted, 91 is
        // released, and 92 is assigned, which leaves a total of 15.
        dm.GuardarRemesa();
        EXPECT_EQ(dm.Remesa().Total, Currency::fromInt(15));
        EXPECT_TRUE(asentadas.isEmpty()) << "a pending remittance is not posted";
    }
    EXPECT_EQ(valor("SELECT COUNT(*) FROM COBRO WHERE EMPRESA = 1 AND CODIGO = 90").toInt(), 0);
    EXPECT_TRUE(valor("SELECT REMESA FROM COBRO WHERE EMPRESA = 1 AND CODIGO = 91").isNull());
    EXPECT_EQ(valor("SELECT REMESA FROM COBRO WHERE EMPRESA = 1 AND CODIGO = 92").toInt(), 9);

    // Just confirmed: posted in the same save; saved again unchanged: not posted again.
    for (int vuelta = 0; vuelta < 2; ++vuelta) {
        TDMRemRemesa dm(sesion);
        ASSERT_TRUE(dm.AbreRemesa(9));
        dm.Remesa().Estado = 2;
        dm.GuardarRemesa();
    }
    EXPECT_EQ(asentadas, QList<int>{901});
    EXPECT_EQ(valor("SELECT ASIENTO FROM REMESA WHERE EMPRESA = 1 AND CODIGO = 9").toInt(), 509);

    // A posted remittance cannot be deleted; an unposted one releases its movements.
    {
        TDMRemRemesa dm(sesion);
        try {
            dm.EliminarRemesa(9);
            // Reached only if the deletion did not throw, so a missing refusal is reported instead
            // of passing unnoticed.
            ADD_FAILURE() << "a posted remittance was deleted";
        } catch (const EVelmora& e) {
            EXPECT_EQ(e.message(), QString::fromUtf8("La remesa que pretende eliminar ya ha sido contabilizada.\r\n"
                                                     "No se permite eliminar remesas ya contabilizadas."));
        }
        // Clearing the entry code makes the remittance unposted, and the same call that was
        // refused now succeeds.
        exec("UPDATE REMESA SET ASIENTO = NULL WHERE EMPRESA = 1 AND CODIGO = 9");
        dm.EliminarRemesa(9);
    }
    EXPECT_EQ(valor("SELECT COUNT(*) FROM REMESA WHERE EMPRESA = 1").toInt(), 0);
    // Movement 92 was assigned by hand, so deleting the remittance sets it free instead of
    // deleting it.
    EXPECT_TRUE(valor("SELECT REMESA FROM COBRO WHERE EMPRESA = 1 AND CODIGO = 92").isNull());
}

TEST_F(Remesa, SelectedInvoicesGiveOneMovementPerCustomerTaxNumberAndBankWithTheirOpenDueItems)
{
    exec("INSERT INTO FORMAPAGO (EMPRESA, CODIGO, NOMBRE, MEDIOPAGO) VALUES (1, 1, 'Recibo', 4)");
    exec("INSERT INTO BANCOS (EMPRESA, CODCLIENTE, NUMBANCO, ENTIDAD, IBAN) VALUES (1, 7, 2, 'Banco C', 'ES7921000813610123456789')");
    // Inserts an invoice whose total is the sum of its amounts, with one due item per amount
    // numbered from 1: {100, 50} gives a total of 150 and items 1 and 2. Each item is due on the
    // same date.
    auto factura = [&](int numero, int cliente, const char* nif, const char* banco, QList<int> importes, const char* pagado = "F") {
        int total = 0;
        for (int i : importes) total += i;
        exec(QStringLiteral("INSERT INTO FACTURAS (EMPRESA, ANO, SERIE, NUMERO, FECHA, FORMAPAGO, CLICODIGO, CLINIFCIF, TOTAL, "
                            "BANCOCLIENTE, CUENTABANCO, FECHASERVICIO, PAGADO) VALUES (1, 2026, 'A', %1, '2026-03-01', 1, %2, '%3', %4, %5, 1, "
                            "'2026-02-20', '%6')")
                 .arg(numero).arg(cliente).arg(QString::fromLatin1(nif)).arg(total).arg(QString::fromLatin1(banco))
                 .arg(QString::fromLatin1(pagado)));
        for (int i = 0; i < importes.size(); ++i)
            exec(QStringLiteral("INSERT INTO FACVENCIMIENTO (EMPRESA, FACANO, FACSERIE, FACNUMERO, CODIGOVENCIMIENTO, VTOTEORICO, "
                                "VTOREAL, FORMAPAGO, IMPORTE) VALUES (1, 2026, 'A', %1, %2, '2026-04-01', '2026-04-01', 1, %3)")
                     .arg(numero).arg(i + 1).arg(importes[i]));
    };
    factura(1, 7, "B46000001", "1", {100, 50});
    factura(2, 7, "B46000001", "2", {30});
    factura(3, 8, "A12000003", "1", {70});
    factura(4, 7, "B46000001", "1", {20});
    factura(5, 8, "A12000003", "1", {999}, "T");   // marked paid: nothing to collect
    // Due item 2 of invoice 1 already collected in full.
    movimiento(500, 7, "50", 0, 1);
    // movimiento() linked this payment to invoice 500; it is moved to item 2 of invoice 1, whose
    // 50 it covers in full.
    exec("UPDATE COBROVENCIMIENTO SET VTOFACNUMERO = 1, VTOCODIGOVENCIMIENTO = 2 WHERE EMPRESA = 1 AND COBCODIGO = 500");
    const auto id = [](int n) { return sales::TIdFactura{2026, QStringLiteral("A"), n}; };

    // Expected result: customer 7, account 1, owes 100 from invoice 1 and 20 from invoice 4, so
    // one movement of 120. Account 2 of the same customer gives a separate 30, and customer 8
    // gives 70. Invoice 5 is paid and adds nothing, so the total is 220.
    TFrmRemRemesa* w = RemesaFacturas(sesion, {id(1), id(2), id(3), id(4), id(5)});
    ASSERT_TRUE(w) << aviso().toStdString() << dialogs.texts().join(" | ").toStdString();
    EXPECT_EQ(dialogs.progressStepTexts.value(0), "Factura 2026-A-1");
    // The bar counts the invoices selected, including the paid one that yields no movement.
    EXPECT_EQ(dialogs.progressMaximum, 5);
    // Copied now, because accepting closes the window and the header inside it goes with it.
    const int codigo = w->DMRemRemesa().Remesa().Codigo;
    EXPECT_TRUE(w->Aceptar()) << aviso().toStdString();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(valor(QStringLiteral("SELECT LIST(CLICODIGO || '/' || BANCOCLIENTE || '=' || IMPORTE, ' ') FROM (SELECT * FROM COBRO "
                                   "WHERE EMPRESA = 1 AND REMESA = %1 ORDER BY CLICODIGO, BANCOCLIENTE)")
                        .arg(codigo))
                  .toString(),
              "7/1=120.00 7/2=30.00 8/1=70.00");
    EXPECT_EQ(valor(QStringLiteral("SELECT CAST(TOTAL AS VARCHAR(20)) FROM REMESA WHERE EMPRESA = 1 AND CODIGO = %1").arg(codigo)).toString(), "220.00");

    // An invoice that does not exist stops the whole remittance.
    olvidaAviso();
    const int remesas = valor("SELECT COUNT(*) FROM REMESA").toInt();
    // Invoice 6 could be collected on its own; paired with the unknown number 77 it must not leave
    // a movement or a remittance behind.
    factura(6, 8, "A12000003", "1", {40});
    EXPECT_EQ(RemesaFacturas(sesion, {id(6), id(77)}), nullptr);
    EXPECT_EQ(dialogs.texts().value(dialogs.texts().size() - 1), QString::fromUtf8("Ha ocurrido un error generando la remesa:\r\n"
                                                       "No se ha encontrado la factura seleccionada a incluir en la remesa."));
    EXPECT_EQ(valor("SELECT COUNT(*) FROM REMESA").toInt(), remesas);
    // The single movement is the 70 from the first remittance.
    EXPECT_EQ(valor("SELECT COUNT(*) FROM COBRO WHERE EMPRESA = 1 AND CLICODIGO = 8").toInt(), 1);
    EXPECT_EQ(widgets::openWindow(NombreVentanaRemesa()), nullptr);
}

// A remittance made from invoices takes the instrument of their payment term and the company's
// bank they are collected into, else the company's main bank; never "Pagaré" with no bank.
TEST_F(Remesa, ARemittanceFromInvoicesTakesTheirInstrumentAndTheCompanysBank)
{
    exec("INSERT INTO FORMAPAGO (EMPRESA, CODIGO, NOMBRE, MEDIOPAGO) VALUES (1, 1, 'Recibo domiciliado', 4)");
    // The first case has no main bank (0), so destination 1 can only come from the invoice. The
    // second has no bank on the invoice, so destination 2 can only come from the company's main
    // bank.
    const struct {
        int numero;
        const char* cuenta;   // the invoice's own bank, or NULL
        int bancoPrincipal;
        int destino;
    } casos[] = {{1, "1", 0, 1}, {2, "NULL", 2, 2}};
    for (const auto& c : casos) {
        // Changes a copy of the current settings and hands it back to the session, so the rest of
        // the company's data stays the same.
        TAjustesEmpresa a = sesion.Empresa();
        a.EmpresaBancoPrincipal = c.bancoPrincipal;
        sesion.EstableceEmpresa(a);
        // The bank is pasted into the SQL unquoted, which lets the text "NULL" become a real null.
        exec(QStringLiteral("INSERT INTO FACTURAS (EMPRESA, ANO, SERIE, NUMERO, FECHA, FORMAPAGO, CLICODIGO, CLINIFCIF, TOTAL, "
                            "BANCOCLIENTE, CUENTABANCO, PAGADO) VALUES (1, 2026, 'A', %1, '2026-03-01', 1, 7, 'B46000001', 100, 1, %2, 'F')")
                 .arg(c.numero).arg(QString::fromLatin1(c.cuenta)));
        exec(QStringLiteral("INSERT INTO FACVENCIMIENTO (EMPRESA, FACANO, FACSERIE, FACNUMERO, CODIGOVENCIMIENTO, VTOTEORICO, "
                            "VTOREAL, FORMAPAGO, IMPORTE) VALUES (1, 2026, 'A', %1, 1, '2026-04-01', '2026-04-01', 1, 100)")
                 .arg(c.numero));
        TFrmRemRemesa* w = RemesaFacturas(sesion, {sales::TIdFactura{2026, QStringLiteral("A"), c.numero}});
        ASSERT_TRUE(w) << aviso().toStdString() << dialogs.texts().join(" | ").toStdString();
        // A reference into the window's module, valid only until the window is accepted; the code
        // is therefore copied before that.
        const TRemesaCabecera& r = w->DMRemRemesa().Remesa();
        EXPECT_EQ(r.MedioPago, 4) << c.numero;
        EXPECT_EQ(r.Destino.toInt(), c.destino) << c.numero;
        EXPECT_FALSE(r.DestinoIBAN.isEmpty()) << c.numero;
        const int codigo = r.Codigo;
        EXPECT_TRUE(w->Aceptar()) << aviso().toStdString();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(valor(QStringLiteral("SELECT MEDIOPAGO || '/' || DESTINO FROM REMESA WHERE EMPRESA = 1 AND CODIGO = %1").arg(codigo)).toString(),
                  QStringLiteral("4/%1").arg(c.destino));
    }
}

// A movement written outside the program with a code the generator has not passed yet: the batch's
// new movement draws that code, and the save says so (not "two due items of one invoice").
TEST_F(Remesa, AMovementCodeTakenOutsideTheProgramIsReportedAsSuch)
{
    exec("INSERT INTO FORMAPAGO (EMPRESA, CODIGO, NOMBRE, MEDIOPAGO) VALUES (1, 1, 'Recibo', 4)");
    exec("INSERT INTO FACTURAS (EMPRESA, ANO, SERIE, NUMERO, FECHA, FORMAPAGO, CLICODIGO, CLINIFCIF, TOTAL, BANCOCLIENTE, CUENTABANCO, "
         "FECHASERVICIO, PAGADO) VALUES (1, 2026, 'A', 1, '2026-03-01', 1, 7, 'B46000001', 100, 1, 1, '2026-02-20', 'F')");
    exec("INSERT INTO FACVENCIMIENTO (EMPRESA, FACANO, FACSERIE, FACNUMERO, CODIGOVENCIMIENTO, VTOTEORICO, VTOREAL, FORMAPAGO, IMPORTE) "
         "VALUES (1, 2026, 'A', 1, 1, '2026-04-01', '2026-04-01', 1, 100)");
    // Reading the generator with a step of 0 does not advance it, so one more than its value is
    // the code that the next new movement draws. From a value of 7 that would be 8.
    const int siguiente = valor("SELECT GEN_ID(GEN_COBRO, 0) + 1 FROM RDB$DATABASE").toInt();
    movimiento(siguiente, 8, "5", 0, 1);
    // Both counts are taken after the occupying movement is inserted, so equal counts later mean
    // that the failed save left nothing behind.
    const int remesas = valor("SELECT COUNT(*) FROM REMESA").toInt();
    const int cobros = valor("SELECT COUNT(*) FROM COBRO").toInt();
    olvidaAviso();
    EXPECT_EQ(RemesaFacturas(sesion, {sales::TIdFactura{2026, QStringLiteral("A"), 1}}), nullptr);
    EXPECT_EQ(aviso(), QStringLiteral("Ya existe otro movimiento de tesorería con el código %1. No se ha guardado nada; "
                                      "cancele y cree el movimiento de nuevo.").arg(siguiente));
    EXPECT_EQ(valor("SELECT COUNT(*) FROM REMESA").toInt(), remesas);
    EXPECT_EQ(valor("SELECT COUNT(*) FROM COBRO").toInt(), cobros);
    EXPECT_EQ(widgets::openWindow(NombreVentanaRemesa()), nullptr);
}

TEST(Progreso, StepsFillTheBarCancelIsRecordedAndTheCallerIsEnabledAgain)
{
    ScriptedDialogs dialogs;
    QWidget caller;
    {
        // The inner block ends the object's life before the next checks: its destructor is what
        // enables the caller again and closes the progress.
        TProgreso p(&caller);
        p.MostrarProgreso(QStringLiteral("Creando remesa"), 3);
        EXPECT_FALSE(caller.isEnabled());
        for (int i = 0; i < 3; ++i) p.StepIt();
        EXPECT_EQ(p.Posicion(), 3);
        EXPECT_EQ(p.Maximo(), 3);
        EXPECT_FALSE(p.Cancelado());
    }
    EXPECT_TRUE(caller.isEnabled());
    EXPECT_EQ(dialogs.progressEnds, 1);
    // The scripted dialogs now play a user who cancels during the run.
    dialogs.cancelAtStep = 1;
    try {
        TProgreso p(&caller);
        p.MostrarProgreso(QStringLiteral("Creando remesa"), 5);
        for (int i = 0; i < 5; ++i) {
            // Cancelling is only recorded; the loop has to ask and stop by itself. Throwing makes
            // the object be destroyed while the exception unwinds, the path checked below.
            if (p.Cancelado()) throw EAbort();
            p.Tarea(QStringLiteral("Factura %1").arg(i));
            p.StepIt();
        }
        ADD_FAILURE() << "the run was not cancelled";
    } catch (const EAbort&) {
    }
    EXPECT_TRUE(caller.isEnabled()) << "destroyed after a failure, the caller is enabled again";
    // The same counter covers both runs, so the cancelled one has also closed its progress exactly
    // once.
    EXPECT_EQ(dialogs.progressEnds, 2);
}

} // namespace

namespace {
// The database, remittance, file and step of a child process that dies generating the file.
constexpr const char* kPasoBD = "VELMORA_PRUEBA_REMESA_BD";
constexpr const char* kPasoRemesa = "VELMORA_PRUEBA_REMESA_CODIGO";
constexpr const char* kPasoRuta = "VELMORA_PRUEBA_REMESA_RUTA";
// The value must equal one of the names the generation reports at its steps; an empty one matches
// none and lets the child run to its end.
constexpr const char* kPaso = "VELMORA_PRUEBA_REMESA_PASO";
} // namespace

// Run as a child process by the test below: generates the file and is killed at the step named.
TEST(RemesaHijo, MuereEnUnPaso)
{
    const QString ruta = qEnvironmentVariable(kPasoBD);
    // In a normal run of the whole program the variable is not set, so this test skips itself and
    // does nothing.
    if (ruta.isEmpty()) GTEST_SKIP() << "only run as a child of Remesa.AGenerationKilledAtAnyStepNeverLeavesAMarkWithoutItsFile";
    const db::ConnectionParams p = testsupport::paramsFor(ruta);
    db::Connection c;
    c.open(p);
    ScriptedDialogs dialogos;
    TContextoSesion sesion{c, c};
    sesion.EstableceEmpresa(LeeAjustesEmpresa(c, 1));
    const QByteArray paso = qgetenv(kPaso);
    // The generation calls this hook with the name of each step. SIGKILL cannot be caught, so no
    // destructor, rollback or clean-up of the process runs, just as if it had died abruptly.
    PasoRemesaFichero() = [paso](const char* nombre) {
        if (paso == nombre) ::raise(SIGKILL);
    };
    TDMRemRemesa dm(sesion);
    ASSERT_TRUE(dm.AbreRemesa(qEnvironmentVariableIntValue(kPasoRemesa)));
    // Only the child with an empty step gets past this call; the others die inside it.
    EXPECT_TRUE(GeneraFicheroRemesa(dm, qEnvironmentVariable(kPasoRuta))) << dialogos.texts().join(" | ").toStdString();
}

// A generation killed at each of its steps: the remittance is never marked generated without its
// file in place, and generating it again afterwards marks it and writes the file with the
// identifiers of the one a killed run already placed (or kept).
TEST_F(Remesa, AGenerationKilledAtAnyStepNeverLeavesAMarkWithoutItsFile)
{
    // The expected values show the order of a generation. The content is written away from its
    // final path, then the identifiers are stored for good, then the mark is made but not yet
    // lasting, then the file is put in place, and the mark becomes permanent last. A death between
    // the last two leaves a file without a mark, never the reverse.
    const struct {
        const char* paso; // "" runs to the end
        bool marcada;
        bool fichero;
        bool identificada; // its identifiers kept with the remittance
    } casos[] = {{"escrito", false, false, false},
                 {"identificado", false, false, true},
                 {"marcado", false, false, true},
                 {"en su sitio", false, true, true},
                 {"", true, true, true}};
    int codigo = 20;
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.paso);
        // Each case gets a remittance of its own, 21 to 25, so what a killed run leaves behind
        // cannot affect the next case.
        ++codigo;
        remesa(codigo, 4, 1, 0);
        movimiento(codigo * 10, 7, "100", codigo);
        const QString ruta = dir.filePath(QStringLiteral("r%1.xml").arg(codigo));
        // Starts from the parent's environment, so the child keeps whatever else it needs to run,
        // and adds the four values it reads.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QString::fromLatin1(kPasoBD), database.path());
        env.insert(QString::fromLatin1(kPasoRemesa), QString::number(codigo));
        env.insert(QString::fromLatin1(kPasoRuta), ruta);
        env.insert(QString::fromLatin1(kPaso), QString::fromLatin1(caso.paso));
        QProcess hijo;
        hijo.setProcessEnvironment(env);
        hijo.setProcessChannelMode(QProcess::MergedChannels);
        // Runs this same test program again, limited to the one test that acts as the child.
        hijo.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=RemesaHijo.MuereEnUnPaso")});
        // Waits at most two minutes; a child that hangs fails the test instead of blocking it.
        ASSERT_TRUE(hijo.waitForFinished(120000));
        const std::string salida = hijo.readAll().toStdString();
        // A killed child has to end as a crash. If it ended normally, the step was never reached
        // and the checks below would prove nothing about it.
        if (*caso.paso) ASSERT_EQ(hijo.exitStatus(), QProcess::CrashExit) << salida;
        else ASSERT_EQ(hijo.exitCode(), 0) << salida;

        const bool marcada = estado(codigo) != "0|-";
        EXPECT_EQ(marcada, caso.marcada) << estado(codigo).toStdString();
        EXPECT_EQ(QFile::exists(ruta), caso.fichero);
        const QString guardado = valor(QStringLiteral("SELECT SEPAMSGID FROM REMESA WHERE EMPRESA = 1 AND CODIGO = %1").arg(codigo)).toString();
        // A null column reads as an empty text, so this tells whether the identifiers outlived the
        // child.
        EXPECT_EQ(guardado.isEmpty(), !caso.identificada);
        QStringList enElFichero;
        if (caso.fichero) {
            // Holds the message identifier first and the block identifier second; with a single
            // debit there is exactly one of each.
            enElFichero = todos(lee(ruta), QStringLiteral("MsgId")) + todos(lee(ruta), QStringLiteral("PmtInfId"));
            EXPECT_EQ(enElFichero.size(), 2) << "the file in place is whole";
            EXPECT_EQ(enElFichero.value(0), guardado) << "its identifiers are the remittance's";
        }

        // Recovery needs nothing special: the parent opens the remittance as the child left it and
        // generates to the same path, over any file already there.
        TDMRemRemesa dm(sesion);
        ASSERT_TRUE(dm.AbreRemesa(codigo));
        EXPECT_TRUE(GeneraFicheroRemesa(dm, ruta)) << aviso().toStdString();
        EXPECT_EQ(estado(codigo), "1|" + hoy());
        const QByteArray otra = lee(ruta);
        EXPECT_TRUE(otra.contains(valor(QStringLiteral("SELECT SEPAMSGID FROM REMESA WHERE EMPRESA = 1 AND CODIGO = %1")
                                            .arg(codigo)).toString().toUtf8()));
        // A child killed at "escrito" stored no identifier, so there is nothing to compare and
        // only the check above applies.
        if (caso.identificada) EXPECT_EQ(todos(otra, QStringLiteral("MsgId")), QStringList{guardado}) << "generated again with the same MsgId";
        // When a file was already in place, the new one must repeat its block identifier too, not
        // only the message identifier.
        if (caso.fichero) EXPECT_EQ(todos(otra, QStringLiteral("MsgId")) + todos(otra, QStringLiteral("PmtInfId")), enElFichero);
    }
}
