// The accounting settings of the program and the sub-account windows on a real accounting
// database (and a real invoicing database for the link): a new sub-account saved, a link code
// located, the breakdown level raised from 8 to 9 digits, a failed change that leaves all as it
// was; the windows as the program installs them.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFocusEvent>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QProgressBar>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>

#include "accounting/ui/ConfigContable.h"
#include "accounting/ui/EmpresasCambioNivelDesglose.h"
#include "accounting/ui/LocCodigoEnlace.h"
#include "accounting/ui/Subcuenta.h"
#include "apps/velmora/Programa.h"
#include "base/Excepciones.h"
#include "core/tests/ScriptedDialogs.h"
#include "core/ui/MenuPrincipal.h"
#include "ledgrid/DModAsientos.h"
#include "ledgrid/DModSubcuentas.h"
#include "ledgrid/tests/EntornoContable.h"
#include "widgets/GridView.h"
#include "widgets/WindowRegistry.h"

namespace {

// Shows a widget and saves a picture of it as a PNG named after nombre. The check is that the file
// can be written; the pixels are not compared with an earlier picture, so a changed layout does
// not fail a test.
void Captura(QWidget& w, const char* nombre)
{
    w.show();
    // Runs the event loop for 30 ms so that layout and painting can happen before the grab.
    QTest::qWait(30);
    const QString fichero = QString::fromLatin1(nombre) + QStringLiteral(".png");
    // With the variable set, the pictures in the source tree's docs/screenshots are overwritten;
    // otherwise they go to the temporary directory, and an ordinary run leaves the sources alone.
    const QString out = qEnvironmentVariableIsSet("VELMORA_UPDATE_SCREENSHOTS")
                            ? QStringLiteral(VELMORA_SOURCE_DIR "/docs/screenshots/") + fichero
                            : QDir::temp().filePath(fichero);
    // QImage::save does not create directories, so the target directory is made first.
    QDir().mkpath(QFileInfo(out).absolutePath());
    EXPECT_TRUE(w.grab().toImage().save(out)) << out.toStdString();
}

// Fixture built anew for every test: a database environment, scripted answers for the dialogs and
// helpers that read back what was stored. The windows are driven through handlers set with
// EstableceMuestra, which receive the window, act as the user would and return its result.
class SubcuentasVentanas : public ::testing::Test {
protected:
    // Runs after the members are built and before the test body, so the database already exists
    // when the program's parts are installed.
    void SetUp() override { InstalaPrograma(); }
    void TearDown() override
    {
        // The handlers are static and outlive a test, while their lambdas capture the test's
        // locals by reference. Emptying them here keeps a later test from running a lambda whose
        // captures are gone.
        TFrmSubcuenta::EstableceMuestra({});
        TFrmLocCodigoEnlace::EstableceMuestra({});
    }
    // The sub-account codes of EMP1 in one year, in code order, so that a test can compare the
    // whole list and notice a missing or extra row as well as a wrong code.
    QStringList Codigos(int ejercicio)
    {
        QStringList r;
        // A transaction opened for this call reads the rows as stored in the database,
        // independently of what a window holds in memory.
        db::Transaction t(e.conexion());
        db::Query q(t, QStringLiteral("SELECT CODIGO FROM SUBCUENTAS WHERE CODEMPRESA = 'EMP1' AND EJERCICIO = :EJ ORDER BY CODIGO"));
        q.bind(QStringLiteral("EJ"), ejercicio).execute();
        while (q.next()) r << q.field(0).asString();
        return r;
    }
    // The sub-account of each entry line of EMP1 in one year, by line position. A line here fills
    // either the debit or the credit column and leaves the other null, so COALESCE takes whichever
    // is set.
    QStringList Lineas(int ejercicio)
    {
        QStringList r;
        db::Transaction t(e.conexion());
        db::Query q(t, QStringLiteral("SELECT COALESCE(SUBCUENTADEBE, SUBCUENTAHABER) FROM PARTIDAS WHERE CODEMPRESA = 'EMP1' "
                                      "AND EJERCICIO = :EJ ORDER BY POSICION"));
        q.bind(QStringLiteral("EJ"), ejercicio).execute();
        while (q.next()) r << q.field(0).asString();
        return r;
    }
    // Year 2023 kept at 8 digits: a customer, sales, a VAT sub-account under the special
    // account 4771, and an entry that uses the three.
    void Ejercicio8()
    {
        e.ejecuta(QStringLiteral("INSERT INTO EJERCICIOS (CODEMPRESA, EJERCICIO, CERRADO, NIVELDESGLOSE) VALUES ('EMP1', 2023, 0, 8)"));
        // The special account's code is spread over four columns: group 4, subgroup 7, account 7
        // and code 1 give 4771. It is one digit longer than the ordinary account 477, which
        // decides where the zeros go when the level is raised.
        e.ejecuta(QStringLiteral("INSERT INTO CUENTASESPECIALES (CODEMPRESA, EJERCICIO, GRUPO, SUBGRUPO, CUENTA, CODIGO, NOMBRE) "
                                 "VALUES ('EMP1', 2023, '4', '7', '7', '1', 'IVA repercutido especial')"));
        // Each string supplies two SQL values, code and description, in place of %1. The codes
        // have 8 digits to agree with the NIVELDESGLOSE inserted above.
        for (const char* s : {"'43000001', 'Cliente Uno'", "'70000000', 'Ventas'", "'47710021', 'IVA 21'"})
            e.ejecuta(QStringLiteral("INSERT INTO SUBCUENTAS (CODEMPRESA, EJERCICIO, CODIGO, DESCRIPCION) VALUES ('EMP1', 2023, %1)")
                          .arg(QString::fromLatin1(s)));
        // The entry has code 2, which the lines below repeat as CODIGOASIENTO. Both sums are 121,
        // so it balances.
        e.ejecuta(QStringLiteral("INSERT INTO ASIENTOS (CODEMPRESA, EJERCICIO, CODIGO, NUMERO, FECHA, PORACABAR, SUMADEBE, SUMAHABER) "
                                 "VALUES ('EMP1', 2023, 2, 1, '2023-05-02', 0, 121, 121)"));
        // The values are line code, position, debit sub-account, credit sub-account, debit amount
        // and credit amount. The debit of 121 equals the credits of 100 and 21.
        const char* lineas[] = {"1, 1, '43000001', NULL, 121, NULL", "2, 2, NULL, '70000000', NULL, 100",
                                "3, 3, NULL, '47710021', NULL, 21"};
        for (const char* l : lineas)
            e.ejecuta(QStringLiteral("INSERT INTO PARTIDAS (CODEMPRESA, EJERCICIO, CODIGOASIENTO, CODIGO, POSICION, SUBCUENTADEBE, "
                                     "SUBCUENTAHABER, IMPORTEDEBE, IMPORTEHABER) VALUES ('EMP1', 2023, 2, %1)")
                          .arg(QString::fromLatin1(l)));
    }

    // Declared before dialogs, so it is built first and destroyed last.
    EntornoContable e;
    ScriptedDialogs dialogs;
};

} // namespace

// Checks that the settings window can be reached from the menu and opened by name, then that its
// sub-account list shows balances worked out from entry lines.
TEST_F(SubcuentasVentanas, TheSettingsOpenFromTheProgramsMenu)
{
    bool enMenu = false;
    // Action and component must match in the same menu item; two items that each match one of them
    // would not do.
    for (const TItemMenu& i : ItemsMenuPrincipal())
        if (i.Accion == QStringLiteral("MnuContabilidadConfiguracion") && i.Componente == QStringLiteral("FrmConfigContable"))
            enMenu = true;
    EXPECT_TRUE(enMenu);
    // A menu item alone opens nothing: the window also needs an opener registered under the same
    // name.
    EXPECT_TRUE(widgets::opener(QStringLiteral("FrmConfigContable")));

    TFrmConfigContable w(QStringLiteral("EMP1"), 2024);
    ASSERT_EQ(w.pestanas->count(), 3);
    EXPECT_EQ(w.pestanas->tabText(0), QStringLiteral("Ejercicios"));
    EXPECT_EQ(w.ListaEjercicios().rowCount(), 1);
    // Balances summed from the entry lines.
    e.ejecuta(QStringLiteral("INSERT INTO ASIENTOS (CODEMPRESA, EJERCICIO, CODIGO, NUMERO, FECHA, PORACABAR, SUMADEBE, SUMAHABER) "
                             "VALUES ('EMP1', 2024, 2, 1, '2024-05-02', 0, 121, 121)"));
    e.ejecuta(QStringLiteral("INSERT INTO PARTIDAS (CODEMPRESA, EJERCICIO, CODIGOASIENTO, CODIGO, POSICION, SUBCUENTADEBE, IMPORTEDEBE) "
                             "VALUES ('EMP1', 2024, 2, 1, 1, '430000001', 121)"));
    e.ejecuta(QStringLiteral("INSERT INTO PARTIDAS (CODEMPRESA, EJERCICIO, CODIGOASIENTO, CODIGO, POSICION, SUBCUENTAHABER, IMPORTEHABER) "
                             "VALUES ('EMP1', 2024, 2, 2, 2, '700000000', 121)"));
    // The entry was inserted by SQL, without the window taking part, so the window is told to read
    // again before the balances are checked.
    w.Refresca();
    db::RecordSet& l = w.ListaSubcuentas();
    // Balances by code, as text with two decimals. Codes are trimmed because a padded value would
    // not match the keys looked up below.
    QMap<QString, QString> saldos;
    for (int i = 0; i < l.rowCount(); ++i)
        saldos.insert(l.valueAt(i, l.fieldIndex(QStringLiteral("CODIGO"))).toString().trimmed(),
                      QString::fromStdString(qvariant_cast<Currency>(l.valueAt(i, l.fieldIndex(QStringLiteral("SALDO")))).toString(2)));
    // A balance is debit minus credit: 121 on the debit side gives 121.00 and 121 on the credit
    // side gives -121.00. The sub-account without lines must show 0.00, not an empty value.
    EXPECT_EQ(saldos.value(QStringLiteral("430000001")), QStringLiteral("121.00"));
    EXPECT_EQ(saldos.value(QStringLiteral("700000000")), QStringLiteral("-121.00"));
    EXPECT_EQ(saldos.value(QStringLiteral("705000000")), QStringLiteral("0.00"));
    w.pestanas->setCurrentIndex(2);
    Captura(w, "configuracion-contable");
}

// Goes through "Subcuenta" twice: first from the settings' button, with a refusal that is then
// corrected, and later through Nueva with a code that is already taken.
TEST_F(SubcuentasVentanas, ANewSubAccountIsSavedAndARefusalKeepsTheWindow)
{
    TFrmConfigContable ajustes(QStringLiteral("EMP1"), 2024);
    int vistas = 0;
    // This runs while the click on the button below is still being handled, so its checks see the
    // window open and the code after the click sees the finished result.
    TFrmSubcuenta::EstableceMuestra([&](TFrmSubcuenta& w) {
        ++vistas;
        EXPECT_EQ(w.windowTitle(), QStringLiteral("Subcuenta"));
        // Typed short, completed to the breakdown level; the account's name in bold.
        w.codigo->setText(QStringLiteral("43,55"));
        // setText does not emit editingFinished, so the edit is stored explicitly. The comma is
        // where the zeros go: 43 and 55 leave five of the nine digits free, which gives 43 00000
        // 55.
        w.fields().store();
        EXPECT_EQ(w.codigo->text(), QStringLiteral("430000055"));
        EXPECT_EQ(w.cuentaNombre->text(), QStringLiteral("Clientes"));
        // No description: refused, the window stays.
        QTest::mouseClick(w.aceptar, Qt::LeftButton);
        EXPECT_TRUE(dialogs.texts().contains(QStringLiteral("Debe introducir la descripción obligatoriamente.")))
            << dialogs.texts().join(u'|').toStdString();
        // CodigoGuardado stays empty until a save succeeds, which tells a refused Accept from an
        // accepted one.
        EXPECT_TRUE(w.CodigoGuardado().isEmpty());
        w.descripcion->setText(QStringLiteral("Cliente Cincuenta y Cinco"));
        Captura(w, "subcuenta");
        // The same window accepts once the description is there, so a refusal must not close it or
        // lose what was typed.
        QTest::mouseClick(w.aceptar, Qt::LeftButton);
        return w.result();
    });
    // The tab with the sub-accounts is brought to the front before its button is used.
    ajustes.pestanas->setCurrentIndex(2);
    QTest::mouseClick(ajustes.nueva, Qt::LeftButton);
    // One click must open the window exactly once. A count of 0 would also mean that none of the
    // checks in the handler ran.
    EXPECT_EQ(vistas, 1);
    EXPECT_EQ(e.valor(QStringLiteral("SELECT DESCRIPCION FROM SUBCUENTAS WHERE CODIGO = '430000055'")).toString(),
              QStringLiteral("Cliente Cincuenta y Cinco"));
    // Neither this flag nor the country was entered above; both come from the defaults of a new
    // sub-account.
    EXPECT_EQ(e.valor(QStringLiteral("SELECT INCLUIR347 FROM SUBCUENTAS WHERE CODIGO = '430000055'")).toInt(), 1);
    EXPECT_EQ(e.valor(QStringLiteral("SELECT PAIS FROM SUBCUENTAS WHERE CODIGO = '430000055'")).toString(), QStringLiteral("ES"));
    // The list shows it at once.
    bool listada = false;
    // No Refresca() is called here: the settings window has to reload its list by itself after the
    // new sub-account is saved.
    db::RecordSet& l = ajustes.ListaSubcuentas();
    for (int i = 0; i < l.rowCount(); ++i)
        listada |= l.valueAt(i, l.fieldIndex(QStringLiteral("CODIGO"))).toString().trimmed() == QStringLiteral("430000055");
    EXPECT_TRUE(listada);

    // A code already used is refused; cancelling answers no code.
    dialogs.shown.clear();
    // The code is passed to Nueva below and not typed here; the description is filled in so that
    // the refusal can only be about the code.
    TFrmSubcuenta::EstableceMuestra([&](TFrmSubcuenta& w) {
        w.descripcion->setText(QStringLiteral("Otra"));
        QTest::mouseClick(w.aceptar, Qt::LeftButton);
        EXPECT_TRUE(dialogs.texts().join(u'|').contains(QStringLiteral("ya está siendo utilizado")))
            << dialogs.texts().join(u'|').toStdString();
        // Queued ahead of reject(), so that a question asked on cancelling finds its answer ready.
        dialogs.answer(idYes);
        w.reject();
        return w.result();
    });
    auto g = e.general();
    EXPECT_EQ(TFrmSubcuenta::Nueva(*g, QStringLiteral("430000055")), QString());
}

// Saves the accounting configuration three times: with a blank field, with a sub-account that has
// to be created on the way, and with an incomplete code.
TEST_F(SubcuentasVentanas, AMissingConfigurationSubAccountIsCreatedFromTheSettings)
{
    TFrmConfigContable w(QStringLiteral("EMP1"), 2024);
    // Every field the save requires except SUBCTAPYG, which stays blank for the first attempt. The
    // second attempt succeeds after filling just that one.
    const QMap<QString, QString> valores = {
        {QStringLiteral("SUBCTAVENTASGEN"), QStringLiteral("705000000")}, {QStringLiteral("SUBCTAVENTASINT"), QStringLiteral("705000000")},
        {QStringLiteral("SUBCTAVENTASEXP"), QStringLiteral("705000000")}, {QStringLiteral("SUBCTAVENTASCAN"), QStringLiteral("705000000")},
        {QStringLiteral("SUBCTACOMPRASGEN"), QStringLiteral("600000000")}, {QStringLiteral("SUBCTACOMPRASINT"), QStringLiteral("600000000")},
        {QStringLiteral("SUBCTACOMPRASEXP"), QStringLiteral("600000000")}, {QStringLiteral("SUBCTACOMPRASCAN"), QStringLiteral("600000000")},
        {QStringLiteral("SUBCTACLIENTECONTADO"), QStringLiteral("430000001")},
        {QStringLiteral("SUBCTAGASTOSFINANCIEROS"), QStringLiteral("600000000")},
        {QStringLiteral("SUBCTASUPLIDOS"), QStringLiteral("600000000")}};
    // The edits are found by the name of their column in CONFIGURACION.
    for (auto i = valores.begin(); i != valores.end(); ++i) w.campos.value(i.key())->setText(i.value());
    // A field left empty is refused.
    EXPECT_FALSE(w.GuardaConfiguracion());
    EXPECT_TRUE(dialogs.texts().contains(QStringLiteral("Ningún campo de la configuración puede quedar vacío.")));
    // Typed short and missing: asked, created in "Subcuenta", stored.
    w.campos.value(QStringLiteral("SUBCTAPYG"))->setText(QStringLiteral("129,"));
    // The answer must be queued before GuardaConfiguracion, which asks its question and opens
    // "Subcuenta" before it returns.
    dialogs.answer(idYes);
    TFrmSubcuenta::EstableceMuestra([&](TFrmSubcuenta& s) {
        // The window receives the code already completed: 129 followed by the comma and nothing
        // else becomes 129 and six zeros.
        EXPECT_EQ(s.codigo->text(), QStringLiteral("129000000"));
        s.descripcion->setText(QStringLiteral("Resultado del ejercicio"));
        QTest::mouseClick(s.aceptar, Qt::LeftButton);
        return s.result();
    });
    ASSERT_TRUE(w.GuardaConfiguracion()) << dialogs.texts().join(u'|').toStdString();
    EXPECT_TRUE(dialogs.texts().contains(QStringLiteral("No existe ninguna subcuenta con ese código.\r\n¿Desea crear una nueva subcuenta?")));
    EXPECT_EQ(e.valor(QStringLiteral("SELECT SUBCTAPYG FROM CONFIGURACION WHERE CODEMPRESA = 'EMP1'")).toString(),
              QStringLiteral("129000000"));
    // The fields filled before the refused attempt are written by the successful one, so a refusal
    // does not clear them.
    EXPECT_EQ(e.valor(QStringLiteral("SELECT SUBCTACLIENTECONTADO FROM CONFIGURACION WHERE CODEMPRESA = 'EMP1'")).toString(),
              QStringLiteral("430000001"));
    EXPECT_EQ(e.valor(QStringLiteral("SELECT DESCRIPCION FROM SUBCUENTAS WHERE CODIGO = '129000000'")).toString(),
              QStringLiteral("Resultado del ejercicio"));
    // A code of the wrong length is refused before anything is written.
    w.campos.value(QStringLiteral("SUBCTASUPLIDOS"))->setText(QStringLiteral("5540"));
    EXPECT_FALSE(w.GuardaConfiguracion());
    EXPECT_TRUE(dialogs.texts().contains(QStringLiteral("Debe especificar un código de subcuenta completo.")));
    // Still the value of the previous save, not the 5540 left in the edit.
    EXPECT_EQ(e.valor(QStringLiteral("SELECT SUBCTASUPLIDOS FROM CONFIGURACION WHERE CODEMPRESA = 'EMP1'")).toString(),
              QStringLiteral("600000000"));
}

// Uses two databases, with a table of customers in the second. The search window runs inside the
// handler of "Subcuenta", and the chosen customer fills the new sub-account.
TEST_F(SubcuentasVentanas, ALinkCodeIsLocatedInTheInvoicingDatabase)
{
    testsupport::TestDatabase facturacion(testsupport::TestDatabase::Empty);
    facturacion.connection().executeImmediate(QStringLiteral(
        "CREATE TABLE CLIENTES (CODIGO INTEGER, NOMBRE VARCHAR(100), NIF VARCHAR(15), DOMICILIO VARCHAR(100), "
        "CP VARCHAR(5), POBLACION VARCHAR(60), PROVINCIA VARCHAR(50), TELEFONO VARCHAR(15))"));
    facturacion.connection().executeImmediate(QStringLiteral(
        "INSERT INTO CLIENTES VALUES (55, 'Logística Norte S.A.', 'A12345678', 'Calle Mayor 1', '08001', 'Barcelona', 'BARCELONA', '931112233')"));
    facturacion.connection().executeImmediate(QStringLiteral(
        "INSERT INTO CLIENTES VALUES (56, 'Transportes Sur S.L.', 'B87654321', 'Avda. del Puerto 9', '46024', 'Valencia', 'VALENCIA', '961112233')"));
    // The link settings, with the connection string of the second database in place of %1. The one
    // query section is for account 430. Its Select returns the customer's columns under the names
    // of the sub-account's fields, and the keys after it name the column behind an alias, such as
    // Descripcion=NOMBRE for NOMBRE AS DESCRIPCION.
    e.enlace(QStringLiteral("[Config]\nEnlace=1\n[ConfigFIB]\nFichero=%1\n"
                            "[SQLSubcuenta 430]\n"
                            "Select=SELECT CODIGO AS CODIGOENLACE, NOMBRE AS DESCRIPCION, NIF AS NIFCIF, DOMICILIO, CP AS CODIGOPOSTAL, "
                            "POBLACION, PROVINCIA, TELEFONO FROM CLIENTES\n"
                            "CodigoEnlace=CODIGO\nDescripcion=NOMBRE\nNIFCIF=NIF\nDomicilio=DOMICILIO\nCodigoPostal=CP\n"
                            "Poblacion=POBLACION\nTelefono=TELEFONO\n")
                 .arg(facturacion.params().connectionString()));
    auto g = e.general();
    int busquedas = 0;
    // Searches three times in the same window: a town that matches nobody, part of a name, and no
    // filter at all.
    TFrmLocCodigoEnlace::EstableceMuestra([&](TFrmLocCodigoEnlace& l) {
        ++busquedas;
        EXPECT_EQ(l.windowTitle(), QStringLiteral("Localizar código de enlace"));
        // Neither Barcelona nor Valencia contains this text, so the search must answer with a
        // message.
        l.poblacion->setText(QStringLiteral("xx"));
        QTest::mouseClick(l.buscar, Qt::LeftButton);
        EXPECT_TRUE(dialogs.texts().contains(QStringLiteral("No hay ningún registro de enlace que cumpla los requisitos.")));
        // Found anywhere in the name, whatever the case.
        l.poblacion->clear();
        // With the town cleared, the name is the sole filter. It is typed in lower case and stands
        // in the middle of the first customer's name, so one of the two rows is found.
        l.nombre->setText(QStringLiteral("norte"));
        QTest::mouseClick(l.buscar, Qt::LeftButton);
        EXPECT_EQ(l.Resultado().rowCount(), 1);
        l.nombre->clear();
        QTest::mouseClick(l.buscar, Qt::LeftButton);
        // Without any filter both customers are listed.
        EXPECT_EQ(l.Resultado().rowCount(), 2);
        Captura(l, "localizar-codigo-enlace");
        // Ordered by name: the first row is "Logística Norte S.A.".
        l.Elige(0);
        return l.result();
    });
    TFrmSubcuenta::EstableceMuestra([&](TFrmSubcuenta& w) {
        w.codigo->setText(QStringLiteral("430000055"));
        // The code has to be stored before the link button is tested, because the account it
        // belongs to decides whether there is a link.
        w.fields().store();
        EXPECT_TRUE(w.buscarEnlace->isEnabled());
        // Returns after the search handler above has run and a row has been chosen, so the next
        // line can already read the link code.
        QTest::mouseClick(w.buscarEnlace, Qt::LeftButton);
        EXPECT_EQ(w.codigoEnlace->text(), QStringLiteral("55"));
        // The third party's data copied from the invoicing database.
        EXPECT_EQ(w.descripcion->text(), QStringLiteral("Logística Norte S.A."));
        QTest::mouseClick(w.aceptar, Qt::LeftButton);
        return w.result();
    });
    // No code is proposed here; the handler types it, and Nueva answers the code that was saved.
    EXPECT_EQ(TFrmSubcuenta::Nueva(*g, QString()), QStringLiteral("430000055"));
    EXPECT_EQ(busquedas, 1);
    // The link code, tax number and telephone were never typed. They must reach the stored row and
    // not just the edits on the screen.
    EXPECT_EQ(e.valor(QStringLiteral("SELECT CODIGOENLACE FROM SUBCUENTAS WHERE CODIGO = '430000055'")).toString(), QStringLiteral("55"));
    EXPECT_EQ(e.valor(QStringLiteral("SELECT NIFCIF FROM SUBCUENTAS WHERE CODIGO = '430000055'")).toString(), QStringLiteral("A12345678"));
    EXPECT_EQ(e.valor(QStringLiteral("SELECT TELEFONO FROM SUBCUENTAS WHERE CODIGO = '430000055'")).toString(), QStringLiteral("931112233"));

    // An account that cannot be linked is told and searched no further.
    TDMSubcuentas s(*g);
    TFrmLocCodigoEnlace l(s);
    // The link settings have no section for 480, so Localizar gives up with a message before
    // showing the window. The search count below stays at 1 for that reason.
    EXPECT_FALSE(l.Localizar(QStringLiteral("480")));
    EXPECT_TRUE(dialogs.texts().contains(QStringLiteral("No se puede enlazar esta subcuenta con el programa de facturación.")));
    EXPECT_EQ(busquedas, 1);
}

// Takes year 2023 from 8 to 9 digits and checks the question asked, the codes, the entry lines and
// the stored level, with 2024 as the control.
TEST_F(SubcuentasVentanas, RaisingTheBreakdownLevelRenumbersSubAccountsAndEntryLines)
{
    Ejercicio8();
    TFrmConfigContable w(QStringLiteral("EMP1"), 2023);
    // Lowering is refused; cancelling the question changes nothing.
    EXPECT_FALSE(w.CambiaNivelDesglose(2023, 7));
    EXPECT_TRUE(dialogs.texts().contains(QStringLiteral("El nivel de desglose no puede ser decrementado.")));
    dialogs.answer(idCancel);
    EXPECT_FALSE(w.CambiaNivelDesglose(2023, 9));
    // The same three codes of 8 digits as before both refused attempts.
    EXPECT_EQ(Codigos(2023), (QStringList{QStringLiteral("43000001"), QStringLiteral("47710021"), QStringLiteral("70000000")}));

    // Drops the messages of the attempts above, so that the first dialog shown is the question of
    // this change.
    dialogs.shown.clear();
    dialogs.answer(idOK);
    ASSERT_TRUE(w.CambiaNivelDesglose(2023, 9)) << dialogs.texts().join(u'|').toStdString();
    // An assertion and not an expectation, because front() on an empty list is undefined.
    ASSERT_FALSE(dialogs.shown.isEmpty());
    EXPECT_EQ(dialogs.shown.front().text,
              QStringLiteral("El cambio de nivel de desglose es un proceso complejo que precisa revisión posterior.\r\n"
                             "Se recomienda encarecidamente tener una copia de seguridad actualizada antes de realizarlo.\r\n"
                             "¿Está seguro de que desea cambiar el nivel de desglose de 8 a 9 dígitos?"));
    // Button 2 is the default and not the first one, which fixes what a plain Enter presses on
    // this question.
    EXPECT_EQ(dialogs.shown.front().defaultButton(), 2);
    // The zeros go after the longest account that exists: 4771 for the VAT sub-account.
    EXPECT_EQ(Codigos(2023), (QStringList{QStringLiteral("430000001"), QStringLiteral("477100021"), QStringLiteral("700000000")}));
    // In line position order, so the sales code comes before the VAT code. The lines must carry
    // the same new codes as the sub-accounts, or they would point at codes that no longer exist.
    EXPECT_EQ(Lineas(2023), (QStringList{QStringLiteral("430000001"), QStringLiteral("700000000"), QStringLiteral("477100021")}));
    EXPECT_EQ(e.valor(QStringLiteral("SELECT NIVELDESGLOSE FROM EJERCICIOS WHERE CODEMPRESA = 'EMP1' AND EJERCICIO = 2023")).toInt(), 9);
    // The other year is not touched.
    EXPECT_TRUE(Codigos(2024).contains(QStringLiteral("430000001")));
    EXPECT_EQ(e.valor(QStringLiteral("SELECT NIVELDESGLOSE FROM EJERCICIOS WHERE CODEMPRESA = 'EMP1' AND EJERCICIO = 2024")).toInt(), 9);
}

// Makes the renumbering fail at its last code and checks that codes, lines and level are all as
// before, since a half-renumbered year would mix 8 and 9 digit codes.
TEST_F(SubcuentasVentanas, AFailedBreakdownChangeLeavesSubAccountsAndLinesAsTheyWere)
{
    Ejercicio8();
    // Its account does not exist, and it comes last: the codes before it were already renumbered.
    e.ejecuta(QStringLiteral("INSERT INTO SUBCUENTAS (CODEMPRESA, EJERCICIO, CODIGO, DESCRIPCION) VALUES ('EMP1', 2023, 'ZZZ00001', 'Sin cuenta')"));
    TFrmConfigContable w(QStringLiteral("EMP1"), 2023);
    dialogs.answer(idOK);
    // The failure is reported as false and a message, not as an exception that reaches the caller.
    EXPECT_FALSE(w.CambiaNivelDesglose(2023, 9));
    // The message joins a general beginning with the cause, which names the sub-account to be
    // corrected.
    EXPECT_TRUE(dialogs.texts().contains(QStringLiteral("Ha ocurrido un problema cambiando el nivel de desglose: "
                                                        "La subcuenta ZZZ00001 no tiene cuenta asociada. Imposible continuar.")))
        << dialogs.texts().join(u'|').toStdString();
    EXPECT_EQ(Codigos(2023), (QStringList{QStringLiteral("43000001"), QStringLiteral("47710021"), QStringLiteral("70000000"),
                                          QStringLiteral("ZZZ00001")}));
    EXPECT_EQ(Lineas(2023), (QStringList{QStringLiteral("43000001"), QStringLiteral("70000000"), QStringLiteral("47710021")}));
    // The level must stay at 8 together with the codes; a level of 9 over codes of 8 digits would
    // make them all incomplete.
    EXPECT_EQ(e.valor(QStringLiteral("SELECT NIVELDESGLOSE FROM EJERCICIOS WHERE CODEMPRESA = 'EMP1' AND EJERCICIO = 2023")).toInt(), 8);

    // The progress window as it shows while a change runs.
    auto g = e.general();
    // Built directly and without running a change; the bar is set by hand to 3 of 4 for the
    // picture.
    TFrmEmpresasCambioNivelDesglose cambio(*g);
    cambio.progreso->setMaximum(4);
    cambio.progreso->setValue(3);
    Captura(cambio, "cambio-nivel-desglose");
    EXPECT_EQ(cambio.windowTitle(), QStringLiteral("Cambio de nivel de desglose"));
    // The window is not given the title bar's close button, so the running change cannot be
    // dismissed from there.
    EXPECT_FALSE(cambio.windowFlags() & Qt::WindowCloseButtonHint);
}

// An entry line with a sub-account that does not exist: asked, created in "Subcuenta" (as the
// program installs it), and the line takes it.
TEST_F(SubcuentasVentanas, AMissingSubAccountOfAnEntryLineIsCreatedInTheWindow)
{
    auto g = e.general();
    TDMSubcuentas s(*g);
    TDMAsientos a(*g);
    // The entries module looks up and creates sub-accounts through this one, so it is connected
    // before any code is assigned.
    a.SetDLLDMSubcuentas(&s);
    a.NuevoAsiento();
    // The assignments below act on the current line, so an entry and a line in it must exist
    // first.
    a.NuevaPartida();
    TFrmSubcuenta::EstableceMuestra([&](TFrmSubcuenta& w) {
        EXPECT_EQ(w.codigo->text(), QStringLiteral("430000077"));
        w.descripcion->setText(QStringLiteral("Cliente Setenta y Siete"));
        QTest::mouseClick(w.aceptar, Qt::LeftButton);
        return w.result();
    });
    dialogs.answer(idYes);
    // Asks the question, opens "Subcuenta" with the missing code and assigns it, all before
    // returning.
    a.AsignaSubcuentaDebe(QStringLiteral("430000077"));
    EXPECT_TRUE(dialogs.texts().contains(QStringLiteral("No existe ninguna subcuenta con ese código.\r\n¿Desea crear una nueva subcuenta?")));
    EXPECT_EQ(a.PartidaActual().subcuentaDebe, QStringLiteral("430000077"));
    EXPECT_EQ(e.valor(QStringLiteral("SELECT DESCRIPCION FROM SUBCUENTAS WHERE CODIGO = '430000077'")).toString(),
              QStringLiteral("Cliente Setenta y Siete"));
    // Answered No: nothing is created and the line keeps no sub-account.
    dialogs.answer(idNo);
    // Declining ends the assignment with EAbort, so a caller must expect an exception here and not
    // a returned value.
    EXPECT_THROW(a.AsignaSubcuentaHaber(QStringLiteral("700000099")), EAbort);
    EXPECT_EQ(e.valor(QStringLiteral("SELECT COUNT(*) FROM SUBCUENTAS WHERE CODIGO = '700000099'")).toInt(), 0);
}

// Runs a table of cases through GuardaSerie and then looks at the stored rows, so that accepted
// cases are checked both by the answer and in the database.
TEST_F(SubcuentasVentanas, TheSubAccountOfAnInvoiceSeriesIsCheckedAndStored)
{
    TFrmConfigContable w(QStringLiteral("EMP1"), 2024);
    // One attempt to store a series: ventas chooses the sales or the purchases table, and rechazo
    // holds the message expected when it is refused.
    struct Caso {
        bool ventas;
        const char* serie;
        const char* subcuenta;
        const char* rechazo; // null: stored
    };
    // The order matters: the second case repeats series W to replace what the first one stored. 70
    // with a comma is filled up to 700000000, while 6000 is neither an account nor a full
    // sub-account.
    const Caso casos[] = {
        {true, "W", "705", nullptr},                     // an account
        {true, "W", "70,", nullptr},                     // typed short: a full sub-account, replacing the account
        {false, "P2", "600000000", nullptr},
        {true, "X", "999", "No existe ninguna cuenta con ese código."},
        {false, "P3", "6000", "Debe especificar un código cuenta o de subcuenta completo."},
        {true, "", "705", "Debe indicar la serie."},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(std::string(c.serie) + " " + c.subcuenta);
        // Emptied for each case, so the message compared below belongs to that case alone.
        dialogs.shown.clear();
        EXPECT_EQ(w.GuardaSerie(c.ventas, QString::fromLatin1(c.serie), QString::fromLatin1(c.subcuenta)), c.rechazo == nullptr);
        // Compares the whole list: a refusal must show this one message and no other.
        if (c.rechazo) EXPECT_EQ(dialogs.texts(), QStringList{QString::fromUtf8(c.rechazo)});
    }
    EXPECT_EQ(e.valor(QStringLiteral("SELECT SUBCUENTA FROM CONFIGSERIESVENTAS WHERE CODEMPRESA = 'EMP1' AND SERIE = 'W'")).toString(),
              QStringLiteral("700000000"));
    // One row for W after two saves: the second updated the series and did not add another.
    EXPECT_EQ(e.valor(QStringLiteral("SELECT COUNT(*) FROM CONFIGSERIESVENTAS WHERE CODEMPRESA = 'EMP1' AND SERIE = 'W'")).toInt(), 1);
    EXPECT_EQ(e.valor(QStringLiteral("SELECT SUBCUENTA FROM CONFIGSERIESCOMPRAS WHERE CODEMPRESA = 'EMP1' AND SERIE = 'P2'")).toString(),
              QStringLiteral("600000000"));
    EXPECT_EQ(e.valor(QStringLiteral("SELECT COUNT(*) FROM CONFIGSERIESVENTAS WHERE SERIE = 'X'")).toInt(), 0);
    // W from sales and P2 from purchases: the list joins both tables, and none of the refused
    // cases appears in it.
    EXPECT_EQ(w.ListaSeries().rowCount(), 2);
    w.pestanas->setCurrentIndex(1);
    Captura(w, "configuracion-contable-series");
}

namespace {

// The row of a code in a grid, made current.
bool EligeFila(widgets::GridView& g, const QString& campo, const QVariant& valor)
{
    // Searches the rows as shown in the grid, comparing trimmed text, so a padded code matches and
    // a year can be passed as a number.
    for (int i = 0; i < g.shownRowCount(); ++i)
        if (g.cellValue(i, campo).toString().trimmed() == valor.toString()) {
            // Goes through the selection model, so the window hears of the new current row in the
            // way it would after a user's choice.
            g.selectionModel()->setCurrentIndex(g.model()->index(i, 0),
                                                QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
            return true;
        }
    // No such row: the current row is left as it was, and the callers assert on the result.
    return false;
}

// Delivers the focus event directly, which is synchronous and does not depend on the window being
// active on the desktop. It runs what a list does on being entered, such as filling its items.
void Entra(QWidget* w)
{
    QFocusEvent f(QEvent::FocusIn);
    QApplication::sendEvent(w, &f);
}

// All the items of a list in order, the empty one included.
QStringList Textos(const QComboBox& c)
{
    QStringList r;
    for (int i = 0; i < c.count(); ++i) r << c.itemText(i);
    return r;
}

} // namespace

// Edits one stored sub-account while another writer changes the same row, then tries to change a
// code in use, and last changes a code that no line uses.
TEST_F(SubcuentasVentanas, EditingAStoredSubAccountWritesOnlyWhatTheUserChanged)
{
    e.ejecuta(QStringLiteral("UPDATE SUBCUENTAS SET OBSERVACIONES = 'Leída', PROVINCIACODIGO = 28, PROVINCIA = 'Madrid', "
                             "TELEFONO = '910000000' WHERE CODEMPRESA = 'EMP1' AND CODIGO = '430000001'"));
    TFrmConfigContable ajustes(QStringLiteral("EMP1"), 2024);
    ajustes.pestanas->setCurrentIndex(2);
    // The Modify button works on the current row, so the row is chosen before the click.
    ASSERT_TRUE(EligeFila(*ajustes.subcuentas, QStringLiteral("CODIGO"), QStringLiteral("430000001")));
    int vistas = 0;
    TFrmSubcuenta::EstableceMuestra([&](TFrmSubcuenta& w) {
        ++vistas;
        EXPECT_EQ(w.codigo->text(), QStringLiteral("430000001"));
        EXPECT_EQ(w.descripcion->text(), QStringLiteral("Cliente Uno"));
        EXPECT_EQ(w.cuentaNombre->text(), QStringLiteral("Clientes"));
        EXPECT_EQ(w.provincia->currentText(), QStringLiteral("Madrid"));
        // Someone else changes the notes and the phone while the window is open.
        e.ejecuta(QStringLiteral("UPDATE SUBCUENTAS SET OBSERVACIONES = 'Ajena', TELEFONO = '911111111' "
                                 "WHERE CODEMPRESA = 'EMP1' AND CODIGO = '430000001'"));
        w.descripcion->setText(QStringLiteral("Cliente Uno S.A."));
        // Backspace empties the province.
        QTest::keyClick(w.provincia, Qt::Key_Backspace);
        EXPECT_EQ(w.provincia->currentText(), QString());
        Captura(w, "subcuenta-modificar");
        QTest::mouseClick(w.aceptar, Qt::LeftButton);
        return w.result();
    });
    QTest::mouseClick(ajustes.modificar, Qt::LeftButton);
    ASSERT_EQ(vistas, 1);
    // Queries the row again at each call, so the same helper serves before and after later edits.
    auto valor = [&](const char* columna) {
        return e.valor(QStringLiteral("SELECT %1 FROM SUBCUENTAS WHERE CODEMPRESA = 'EMP1' AND EJERCICIO = 2024 AND CODIGO = '430000001'")
                           .arg(QString::fromLatin1(columna)));
    };
    EXPECT_EQ(valor("DESCRIPCION").toString(), QStringLiteral("Cliente Uno S.A."));
    // Emptying the list clears both the province's code and its name, and to null rather than to 0
    // or an empty text.
    EXPECT_TRUE(valor("PROVINCIACODIGO").isNull());
    EXPECT_TRUE(valor("PROVINCIA").isNull());
    // What the user did not touch keeps what the other user wrote.
    EXPECT_EQ(valor("OBSERVACIONES").toString(), QStringLiteral("Ajena"));
    EXPECT_EQ(valor("TELEFONO").toString(), QStringLiteral("911111111"));
    EXPECT_EQ(valor("CODIGOENLACE").toString(), QStringLiteral("1"));
    // The list shows the new description.
    bool listada = false;
    // Again without Refresca(): the settings window reloads the list after the edit.
    db::RecordSet& l = ajustes.ListaSubcuentas();
    for (int i = 0; i < l.rowCount(); ++i)
        listada |= l.valueAt(i, l.fieldIndex(QStringLiteral("DESCRIPCION"))).toString() == QStringLiteral("Cliente Uno S.A.");
    EXPECT_TRUE(listada);

    // A code used by entry lines cannot change: refused, the window stays, nothing written.
    e.ejecuta(QStringLiteral("INSERT INTO ASIENTOS (CODEMPRESA, EJERCICIO, CODIGO, NUMERO, FECHA, PORACABAR, SUMADEBE, SUMAHABER) "
                             "VALUES ('EMP1', 2024, 2, 1, '2024-05-02', 0, 121, 121)"));
    // From here on one entry uses 430000001, which is what blocks changing its code.
    e.ejecuta(QStringLiteral("INSERT INTO PARTIDAS (CODEMPRESA, EJERCICIO, CODIGOASIENTO, CODIGO, POSICION, SUBCUENTADEBE, IMPORTEDEBE) "
                             "VALUES ('EMP1', 2024, 2, 1, 1, '430000001', 121)"));
    dialogs.shown.clear();
    TFrmSubcuenta::EstableceMuestra([&](TFrmSubcuenta& w) {
        w.codigo->setText(QStringLiteral("430000077"));
        QTest::mouseClick(w.aceptar, Qt::LeftButton);
        EXPECT_TRUE(dialogs.texts().contains(
            QStringLiteral("No se puede modificar el código de subcuenta porque aparece en 1 asientos.")))
            << dialogs.texts().join(u'|').toStdString();
        // Nothing was saved by the refused Accept, and the window is still open for the user to
        // correct the code or cancel.
        EXPECT_TRUE(w.CodigoGuardado().isEmpty());
        dialogs.answer(idYes);
        w.reject();
        return w.result();
    });
    auto g = e.general();
    // Modifica answers false when the window is cancelled, so a caller can tell that nothing
    // changed.
    EXPECT_FALSE(TFrmSubcuenta::Modifica(*g, QStringLiteral("430000001")));
    EXPECT_EQ(valor("DESCRIPCION").toString(), QStringLiteral("Cliente Uno S.A."));
    EXPECT_FALSE(Codigos(2024).contains(QStringLiteral("430000077")));

    // An unused code changes, and the 347 flag follows it.
    TFrmSubcuenta::EstableceMuestra([&](TFrmSubcuenta& w) {
        w.codigo->setText(QStringLiteral("400000009"));
        QTest::mouseClick(w.aceptar, Qt::LeftButton);
        return w.result();
    });
    EXPECT_TRUE(TFrmSubcuenta::Modifica(*g, QStringLiteral("400000002")));
    EXPECT_EQ(e.valor(QStringLiteral("SELECT DESCRIPCION FROM SUBCUENTAS WHERE CODIGO = '400000009'")).toString(),
              QStringLiteral("Proveedor Dos"));
    EXPECT_EQ(e.valor(QStringLiteral("SELECT INCLUIR347 FROM SUBCUENTAS WHERE CODIGO = '400000009'")).toInt(), 1);
    // The old code is gone: the row was renamed, not copied under the new code.
    EXPECT_FALSE(Codigos(2024).contains(QStringLiteral("400000002")));
}

// Checks how the list of operation types depends on the chosen utility, how a type is emptied, and
// what happens to a stored type that the utility does not offer.
TEST_F(SubcuentasVentanas, TheOperationTypeListOffersTheTypesOfTheUtility)
{
    // Entering the list: the types whose flag of the utility is set (the empty item first).
    const struct {
        const char* utilidad;
        QStringList tipos;
    } casos[] = {
        {"", {"Adquisiciones intracomunitarias de bienes", "Adquisiciones intracomunitarias de bienes de inversión",
              "Adquisiciones intracomunitarias de servicios", "Entregas intracomunitarias de bienes y servicios",
              "Exportaciones", "Importaciones", "Inversión del sujeto pasivo", "Operaciones exentas",
              "Operaciones interiores"}},
        {"IVAR", {"Entregas intracomunitarias de bienes y servicios", "Exportaciones", "Operaciones exentas",
                  "Operaciones interiores"}},
        {"IVAS", {"Adquisiciones intracomunitarias de bienes", "Adquisiciones intracomunitarias de bienes de inversión",
                  "Adquisiciones intracomunitarias de servicios", "Importaciones", "Inversión del sujeto pasivo",
                  "Operaciones interiores"}},
        {"REQR", {"Operaciones interiores"}},
        {"OTRS", {"Adquisiciones intracomunitarias de bienes", "Adquisiciones intracomunitarias de bienes de inversión",
                  "Adquisiciones intracomunitarias de servicios", "Importaciones"}},
    };
    int vistas = 0;
    TFrmSubcuenta::EstableceMuestra([&](TFrmSubcuenta& w) {
        ++vistas;
        w.descripcion->setText(QStringLiteral("IVA 10%"));
        for (const auto& c : casos) {
            // The item without a utility is looked up with a null value instead of an empty text.
            // If nothing is found, findData gives -1 and max turns it into 0, the first item.
            const int i = w.utilidad->findData(QString::fromLatin1(c.utilidad).isEmpty() ? QVariant() : QVariant(QString::fromLatin1(c.utilidad)));
            w.utilidad->setCurrentIndex(std::max(i, 0));
            // The types are filled in on entering the list, so it has to be entered again after
            // each change of utility.
            Entra(w.tipoOperacion);
            EXPECT_EQ(Textos(*w.tipoOperacion), QStringList{QString()} + c.tipos) << c.utilidad;
        }
        // A type picked, then emptied by Backspace; the analytic list likewise.
        w.utilidad->setCurrentIndex(w.utilidad->findData(QStringLiteral("IVAR")));
        Entra(w.tipoOperacion);
        w.tipoOperacion->setCurrentIndex(w.tipoOperacion->findText(QStringLiteral("Exportaciones")));
        w.fields().store();
        // The list shows a description while the record keeps a short code: "Exportaciones" is
        // stored as EXP.
        EXPECT_EQ(w.Registro().asString(QStringLiteral("TIPOOPERACION")), QStringLiteral("EXP"));
        QTest::keyClick(w.tipoOperacion, Qt::Key_Backspace);
        QTest::keyClick(w.nivel1, Qt::Key_Backspace);
        EXPECT_EQ(w.tipoOperacion->currentText(), QString());
        QTest::mouseClick(w.aceptar, Qt::LeftButton);
        return w.result();
    });
    auto g = e.general();
    EXPECT_EQ(TFrmSubcuenta::Nueva(*g, QStringLiteral("477000010")), QStringLiteral("477000010"));
    EXPECT_EQ(vistas, 1);
    EXPECT_EQ(e.valor(QStringLiteral("SELECT UTILIDAD FROM SUBCUENTAS WHERE CODIGO = '477000010'")).toString(), QStringLiteral("IVAR"));
    // The emptied type is saved as null, although EXP had already been put in the record.
    EXPECT_TRUE(e.valor(QStringLiteral("SELECT TIPOOPERACION FROM SUBCUENTAS WHERE CODIGO = '477000010'")).isNull());

    // A stored type outside the utility's stays offered, so entering the list keeps it.
    e.ejecuta(QStringLiteral("UPDATE SUBCUENTAS SET TIPOOPERACION = 'IMS' WHERE CODEMPRESA = 'EMP1' AND CODIGO = '477000010'"));
    TFrmSubcuenta::EstableceMuestra([&](TFrmSubcuenta& w) {
        Entra(w.tipoOperacion);
        EXPECT_EQ(w.tipoOperacion->currentText(), QStringLiteral("Importaciones"));
        // The types of the utility are still offered: the stored one is added to them and does not
        // replace them.
        EXPECT_TRUE(Textos(*w.tipoOperacion).contains(QStringLiteral("Exportaciones")));
        w.descripcion->setText(QStringLiteral("IVA repercutido 10%"));
        QTest::mouseClick(w.aceptar, Qt::LeftButton);
        return w.result();
    });
    EXPECT_TRUE(TFrmSubcuenta::Modifica(*g, QStringLiteral("477000010")));
    // Saving after a change of description must leave the stored type alone; rebuilding the list
    // without it would have lost it.
    EXPECT_EQ(e.valor(QStringLiteral("SELECT TIPOOPERACION FROM SUBCUENTAS WHERE CODIGO = '477000010'")).toString(),
              QStringLiteral("IMS"));
}

// Checks which year is current when the window opens, that the level shown follows the current
// row, and that a refresh keeps the user's choice.
TEST_F(SubcuentasVentanas, TheYearListOpensOnTheCompanysLastYear)
{
    Ejercicio8();
    // The three years have different levels, 8, 9 and 10, so the level shown also tells which year
    // it was taken from.
    e.ejecuta(QStringLiteral("INSERT INTO EJERCICIOS (CODEMPRESA, EJERCICIO, CERRADO, NIVELDESGLOSE) VALUES ('EMP1', 2025, 0, 10)"));
    TFrmConfigContable w(QStringLiteral("EMP1"), 2024);
    // The year of the grid's current row, or 0 when there is none, which no expected value
    // matches.
    auto anoActual = [&] {
        const QModelIndex i = w.ejercicios->currentIndex();
        return i.isValid() ? w.ejercicios->cellValue(i.row(), QStringLiteral("EJERCICIO")).toInt() : 0;
    };
    // The window was opened for 2024, but the list starts on the last year of the company, 2025.
    EXPECT_EQ(anoActual(), 2025);
    EXPECT_EQ(w.nivel->value(), 10);
    // Another year chosen shows its level and stays chosen on refreshing.
    ASSERT_TRUE(EligeFila(*w.ejercicios, QStringLiteral("EJERCICIO"), 2023));
    EXPECT_EQ(w.nivel->value(), 8);
    // Reading the years again must return to 2023 and not jump back to the last year, or a level
    // change could be aimed at the wrong one.
    w.Refresca();
    EXPECT_EQ(anoActual(), 2023);
    EXPECT_EQ(w.nivel->value(), 8);
}
