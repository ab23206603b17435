// The company settings window and its module over the demo company of a real database.
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QImage>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include "base/Currency.h"
#include "core/ContextoSesion.h"
#include "core/DMEmpresa.h"
#include "core/EmpresaActual.h"
#include "core/Mensajes.h"
#include "core/tests/ScriptedDialogs.h"
#include "core/ui/EditoresEmpresa.h"
#include "core/ui/ConfiguracionEmpresa.h"
#include "core/ui/CorreoPrueba.h"
#include "db/Connection.h"
#include "db/Error.h"
#include "db/Query.h"
#include "db/Transaction.h"
#include "output/DModInformes.h"
#include "output/MailPasswords.h"
#include "output/tests/MailTestServers.h"
#include "platform/SecretStore.h"
#include "testsupport/TestDatabase.h"
#include "testsupport/DemoEmpresa.h"
#include "core/RutasDocumentos.h"
#include "tools/DemoGenerator.h"
#include "widgets/VelEditComboButton.h"

using testsupport::TestDatabase;

namespace {

// Reads one column of a company straight from the table, past the window and its record. The
// column name goes into the SQL text because a statement parameter cannot stand for a name, so
// pass fixed names, not typed text.
QVariant leido(db::Connection& c, const QString& columna, int empresa = 1)
{
    return testsupport::scalar(c, QStringLiteral("SELECT %1 FROM EMPRESAS WHERE CODIGO = %2").arg(columna).arg(empresa));
}

// Shown when its tab is (non-current tabs hide their pages).
bool visible(const QWidget* w) { return !w->isHidden(); }

// Brings the tabs that hold the widget to the front.
void muestra(QWidget* w)
{
    // A tab widget keeps its pages inside a QStackedWidget, so a page is recognised by having one
    // as its parent. The climb goes on to the top, so nested tabs are switched at each level: the
    // inner page first, then the outer page that holds it.
    for (QWidget* p = w; p && p->parentWidget(); p = p->parentWidget())
        if (auto* pila = qobject_cast<QStackedWidget*>(p->parentWidget())) pila->setCurrentWidget(p);
}

// Opens the real settings window on a fresh demo database for each test, with the answers to its
// dialogs scripted. A test usually calls abre(), changes editors, clicks aceptar, and then
// compares three things: the dialogs shown, the codes in recargas and the columns read with
// leido().
class ConfiguracionEmpresaTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(claves.isValid());
        claveAnterior = qgetenv("VELMORA_KEY_FILE");
        // Set before anything is enciphered, so the tests make their key in a temporary folder and
        // leave the key of the machine alone.
        qputenv("VELMORA_KEY_FILE", claves.filePath(QStringLiteral("secret.key")).toLocal8Bit());
        testsupport::llenaDemo(db.connection());
        TAjustesEmpresa e;
        // The code is enough for these tests; the other session settings keep their defaults.
        e.EmpresaCodigo = 1;
        sesion.EstableceEmpresa(e);
    }
    void TearDown() override
    {
        // An empty earlier value is treated as an absent one, and the variable is then removed
        // instead of being set to nothing.
        if (claveAnterior.isEmpty()) qunsetenv("VELMORA_KEY_FILE");
        else qputenv("VELMORA_KEY_FILE", claveAnterior);
    }

    // A window on the demo company, shown (not modally).
    std::unique_ptr<TfrmEmpresa> abre(int codigo = 1)
    {
        auto w = std::make_unique<TfrmEmpresa>(nullptr, &dm);
        // Records the code of each company the window reports as saved. An empty list after a
        // click therefore means that the save did not go through.
        w->AlGuardar = [this](int c) { recargas.append(c); };
        // Zero asks for a new company, other codes open an existing one.
        if (codigo > 0) w->ModificarEmpresa(codigo);
        else w->NuevaEmpresa();
        w->show();
        return w;
    }

    // Finds the editor of a column and checks that it has the expected widget type. EXPECT is used
    // because ASSERT cannot leave a function that returns a value; the column name in the message
    // tells which editor was missing or of another type.
    template <class T>
    T* editor(TfrmEmpresa& w, const char* columna)
    {
        auto* e = qobject_cast<T*>(w.Editor(QString::fromLatin1(columna)));
        EXPECT_NE(e, nullptr) << columna;
        return e;
    }

    QTemporaryDir claves;
    // What the variable held before the test, put back in TearDown.
    QByteArray claveAnterior;
    testsupport::CasaTemporal casa;   // a new company's folders, on a server's database
    TestDatabase db{TestDatabase::Transportes};
    // The session takes two connections and here gets the same one twice. The order of these
    // members matters: db is built before the session and the session before the module, and they
    // are destroyed in reverse, so neither outlives what it refers to.
    TContextoSesion sesion{db.connection(), db.connection()};
    TDMEmpresa dm{sesion};
    ScriptedDialogs dialogs;
    QList<int> recargas;
};

// Every bound column: a new value put in its editor is saved and read back from the database.
TEST_F(ConfiguracionEmpresaTest, EveryBoundColumnIsWrittenSavedAndReadBack)
{
    // Three passes over the columns: the first puts a new value in each editor and notes it, the
    // second checks the starting point of the rules between fields, and the last one compares the
    // notes with the database after a single save.
    auto w = abre();
    db::RecordSet& r = dm.Empresa();
    const platform::SecretStore secretos = platform::SecretStore::forMachine();
    // What a column is expected to hold after saving, with the editor type that decides how it is
    // compared.
    struct Esperado {
        QString columna;
        TipoEditorEmpresa tipo;
        QVariant valor;
    };
    QList<Esperado> esperados;
    // Counts the columns handled and goes into the values, so that neighbouring columns get
    // different ones and a value saved in the wrong column shows up.
    int n = 0;
    for (const EditorEmpresa& c : EditoresEmpresa()) {
        const QString columna = QString::fromUtf8(c.columna).toUpper();
        // Columns that are just displayed have nothing to type, so they are passed over before
        // being counted.
        if (c.tipo == TipoEditorEmpresa::Mostrado) continue;
        ++n;
        QWidget* e = w->Editor(columna);
        ASSERT_NE(e, nullptr) << columna.toStdString();
        const db::FieldDef& def = r.fieldDef(columna);
        const bool entero = def.type == db::FieldType::Integer;
        QVariant valor;
        switch (c.tipo) {
        case TipoEditorEmpresa::Texto:
            // Integer columns get 3 to 22, for example 8 when n is 45. Text columns get n between
            // "v" and "ñ", cut to the column's size: n = 12 gives "v12ñ", or "v1" in a column of
            // two characters. The ñ shows that letters outside ASCII survive the trip.
            if (entero) {
                valor = 3 + n % 20;
                static_cast<QLineEdit*>(e)->setText(valor.toString());
            } else {
                // The supplier prefix is a number (a text is refused): one that keeps suppliers apart.
                valor = columna == QLatin1String("CONTAPRIMERASUBCTA400PROV")
                            ? QStringLiteral("%1").arg(250000 + n)
                            : (QStringLiteral("v") + QString::number(n) + QStringLiteral("ñ")).left(std::max(def.size, 1));
                static_cast<QLineEdit*>(e)->setText(valor.toString());
            }
            break;
        case TipoEditorEmpresa::Numero:
            // Amounts run from 10.25 to 16.25. A quarter is exact in binary, so no rounding enters
            // the comparison. The text is written with the locale's decimal sign, as a user would
            // type it.
            valor = QVariant::fromValue(Currency::fromDouble(10 + n % 7 + 0.25));
            static_cast<QLineEdit*>(e)->setText(QLocale().toString(10 + n % 7 + 0.25, 'f', 2));
            break;
        case TipoEditorEmpresa::Memo:
            // Holds a line break to show that several lines are kept. A column without a declared
            // size is treated as having room for 100 characters.
            valor = QStringLiteral("Línea %1\nsegunda").arg(n).left(std::max(def.size > 0 ? def.size : 100, 1));
            static_cast<QPlainTextEdit*>(e)->setPlainText(valor.toString());
            break;
        case TipoEditorEmpresa::Marca: {
            auto* m = static_cast<QCheckBox*>(e);
            // The opposite of what the demo company has, so that the save has a change to write
            // whichever way the box started.
            valor = m->isChecked() ? 0 : 1;
            m->setChecked(!m->isChecked());
            break;
        }
        case TipoEditorEmpresa::Opcion: {
            auto* o = static_cast<QComboBox*>(e);
            // Takes the last choice, or the first when the last is already chosen, so with two or
            // more choices the selection changes.
            const int i = o->currentIndex() == o->count() - 1 ? 0 : o->count() - 1;
            o->setCurrentIndex(i);
            // A choice is stored by its item data when it has some and by its visible text
            // otherwise; the expected value follows the same rule.
            valor = o->itemData(i).isValid() ? o->itemData(i) : QVariant(o->itemText(i));
            if (entero) valor = valor.toInt();
            break;
        }
        case TipoEditorEmpresa::Lista:
            // Two kinds of widget serve as lists. One with a lookup source takes the key of its
            // last row, a code that exists. With no rows to choose from the code is made up: 2 to
            // 6 for an integer column, or a text such as "Permiso12".
            if (auto* l = qobject_cast<widgets::TVelEditComboButton*>(e)) {
                db::RecordSet* lista = l->LookupSource();
                QString codigo = entero ? QString::number(2 + n % 5) : QStringLiteral("Permiso%1").arg(n);
                if (lista && lista->rowCount() > 0)
                    codigo = lista->valueAt(lista->rowCount() - 1, lista->fieldIndex(l->LookupField())).toString();
                l->SetValue(codigo);
                valor = entero ? QVariant(codigo.toInt()) : QVariant(codigo);
            } else {
                // The plain combo box may have no entry to pick on this machine, so one is added
                // and then selected.
                auto* o = static_cast<QComboBox*>(e);
                o->setEditable(true);
                o->setEditText(QStringLiteral("Certificado de pruebas"));
                o->addItem(QStringLiteral("Certificado de pruebas"));
                o->setCurrentIndex(o->count() - 1);
                valor = QStringLiteral("Certificado de pruebas");
            }
            break;
        case TipoEditorEmpresa::Fecha:
            // The day runs from 1 to 27, so the date is valid for any n.
            valor = QDate(2024, 3, 1 + n % 27);
            static_cast<QDateEdit*>(e)->setDate(valor.toDate());
            break;
        case TipoEditorEmpresa::Clave:
            valor = QStringLiteral("clave-%1").arg(n);
            static_cast<QLineEdit*>(e)->setText(valor.toString());
            break;
        // Not reached, as these columns were passed over above; the case keeps the switch complete
        // for the compiler.
        case TipoEditorEmpresa::Mostrado:
            break;
        }
        esperados.append({columna, c.tipo, valor});
    }
    // Guards against a shortened column table: with few or no entries the loops would pass without
    // testing anything.
    ASSERT_GT(esperados.size(), 330);
    // The rules between fields: blocking ticks its "inform" box, "ignore always" ticks the three.
    for (const Esperado& e : esperados) {
        // The boxes were inverted, so an expected 1 means that the box started off. If one had
        // started ticked, the rule would not be set off by this test and the forced columns below
        // would be compared wrongly.
        if (e.columna == QLatin1String("VPIGNORARSIEMPRECARGA") || e.columna.endsWith(QLatin1String("BLOQUEAR"))
            || e.columna == QLatin1String("CLIENTESAVISOCERTIFICADOBLOQUEA"))
            ASSERT_EQ(e.valor.toInt(), 1) << "the demo company starts with this tick off: " << e.columna.toStdString();
    }
    QTest::mouseClick(w->aceptar, Qt::LeftButton);
    ASSERT_TRUE(dialogs.shown.isEmpty()) << dialogs.texts().join(u'\n').toStdString();
    EXPECT_FALSE(w->isVisible());
    // Reported once, for company 1, however many columns changed.
    EXPECT_EQ(recargas, QList<int>{1});

    // Boxes that another box ticks. Their own inverted value may have been 0, but the blocking or
    // "ignore always" box ends ticked and forces them to 1, so 1 is expected whatever was noted
    // for them.
    const QSet<QString> forzadas{QStringLiteral("CLIENTESAVISORIESGO"), QStringLiteral("CLIENTESAVISOCERTIFICADO"),
                                 QStringLiteral("TRANSPAVISOCERTIFICADO"), QStringLiteral("VPIGNORARREFCARGA"),
                                 QStringLiteral("VPIGNORARFECHAHORACARGA"), QStringLiteral("VPIGNORARCARGADESCARGA")};
    for (const Esperado& e : esperados) {
        SCOPED_TRACE(e.columna.toStdString());
        const QVariant guardado = leido(db.connection(), e.columna);
        switch (e.tipo) {
        // A password must be unreadable in the table and still come back. It is revealed under the
        // name NombreClave gives for its column, which has to be the name it was enciphered with.
        case TipoEditorEmpresa::Clave: {
            const QString s = guardado.toString();
            EXPECT_TRUE(platform::SecretStore::isProtected(s));
            EXPECT_FALSE(s.contains(e.valor.toString()));
            EXPECT_EQ(secretos.reveal(s, TDMEmpresa::NombreClave(e.columna)), e.valor.toString());
            break;
        }
        case TipoEditorEmpresa::Numero:
            EXPECT_EQ(guardado.value<Currency>(), e.valor.value<Currency>());
            break;
        case TipoEditorEmpresa::Fecha:
            EXPECT_EQ(guardado.toDate(), e.valor.toDate());
            break;
        case TipoEditorEmpresa::Marca:
            EXPECT_EQ(guardado.toInt(), forzadas.contains(e.columna) ? 1 : e.valor.toInt());
            break;
        default:
            // The noted value's own type decides: codes are compared as numbers, and the rest as
            // text.
            if (e.valor.typeId() == QMetaType::Int) {
                EXPECT_EQ(guardado.toInt(), e.valor.toInt());
            } else {
                EXPECT_EQ(guardado.toString(), e.valor.toString());
            }
        }
    }
}

// A save that fails half-way writes nothing, keeps the window, the entries and the edit mode,
// and succeeds once the cause is gone.
TEST_F(ConfiguracionEmpresaTest, FailedSaveRollsBackAndKeepsTheEntries)
{
    // The row that fills the list of activities. It starts at 0, so a change left behind by the
    // failed save would be visible.
    testsupport::exec(db.connection(), QStringLiteral("INSERT INTO LOGTABLAS (CODIGO, TABLA, ACTIVADA) VALUES (1, 'Viajes', 0)"));
    testsupport::exec(db.connection(), QStringLiteral("CREATE EXCEPTION E_PRUEBA 'Tareas bloqueadas'"));
    // Makes an update of TAREASTIPOS fail. The save reaches that table because the sharing
    // permission of the drivers' diary, changed below, is carried over to the task types.
    testsupport::exec(db.connection(), QStringLiteral(
        "CREATE TRIGGER TAREASTIPOS_PRUEBA FOR TAREASTIPOS ACTIVE BEFORE UPDATE POSITION 0 AS BEGIN EXCEPTION E_PRUEBA; END"));
    const QString razonAntes = leido(db.connection(), QStringLiteral("RAZONSOCIAL")).toString();

    auto w = abre();
    editor<QLineEdit>(*w, "RAZONSOCIAL")->setText(QStringLiteral("Transportes Cambiados S.L."));
    // The change that sets off the trigger; with the company name alone the save would not touch
    // the task types.
    editor<widgets::TVelEditComboButton>(*w, "AGENDACOMPARTIRCONDUCTORES")->SetValue(QStringLiteral("AgendaAdmin"));
    ASSERT_EQ(w->actividades->rowCount(), 1);
    // A third change, in yet another table, so that the rollback is seen across tables and not
    // just in the company's row.
    w->actividades->item(0, 1)->setCheckState(Qt::Checked);

    QTest::mouseClick(w->aceptar, Qt::LeftButton);
    EXPECT_TRUE(w->isVisible());
    ASSERT_FALSE(dialogs.shown.isEmpty());
    EXPECT_TRUE(dialogs.shown.last().text.contains(QStringLiteral("Tareas bloqueadas"))) << dialogs.texts().join(u'\n').toStdString();
    // These three checks cover the company's own text, the activity list and the sharing
    // permission: if the parts were saved in separate transactions, one of them would already have
    // changed.
    EXPECT_EQ(leido(db.connection(), QStringLiteral("RAZONSOCIAL")).toString(), razonAntes);
    EXPECT_EQ(testsupport::scalar(db.connection(), QStringLiteral("SELECT ACTIVADA FROM LOGTABLAS WHERE CODIGO = 1")).toInt(), 0);
    EXPECT_TRUE(testsupport::scalar(db.connection(), QStringLiteral("SELECT AGENDACOMPARTIRCONDUCTORES FROM EMPRESAS WHERE CODIGO = 1")).isNull());
    EXPECT_EQ(editor<QLineEdit>(*w, "RAZONSOCIAL")->text(), QStringLiteral("Transportes Cambiados S.L."));
    // Still in edit mode, so the second click can save the same entries without opening the
    // company again.
    EXPECT_EQ(dm.Empresa().state(), db::RecordSet::State::Edit);
    EXPECT_TRUE(recargas.isEmpty());
    EXPECT_TRUE(w->isModified());

    // Closing now asks first; No keeps the window.
    dialogs.answer(7);
    // The question appears because the failed save left the window with unsaved changes.
    w->reject();
    EXPECT_TRUE(w->isVisible());
    EXPECT_TRUE(dialogs.shown.last().text.startsWith(QStringLiteral("Si cancela perderá los cambios")));
    EXPECT_EQ(dialogs.shown.last().defaultButton(), 2);

    // Removes the cause and nothing else: the entries are not typed again before the second click.
    testsupport::exec(db.connection(), QStringLiteral("DROP TRIGGER TAREASTIPOS_PRUEBA"));
    dialogs.shown.clear();
    QTest::mouseClick(w->aceptar, Qt::LeftButton);
    EXPECT_TRUE(dialogs.shown.isEmpty()) << dialogs.texts().join(u'\n').toStdString();
    EXPECT_FALSE(w->isVisible());
    EXPECT_EQ(leido(db.connection(), QStringLiteral("RAZONSOCIAL")).toString(), QStringLiteral("Transportes Cambiados S.L."));
    EXPECT_EQ(testsupport::scalar(db.connection(), QStringLiteral("SELECT ACTIVADA FROM LOGTABLAS WHERE CODIGO = 1")).toInt(), 1);
    // The driver task types take the sharing permission; the others keep theirs.
    const QVariant conPermiso = testsupport::scalar(db.connection(), QStringLiteral(
        "SELECT LIST(CODIGO, ',') FROM (SELECT CODIGO FROM TAREASTIPOS WHERE EMPRESA = 1 AND PERMISO = 'AgendaAdmin' ORDER BY CODIGO)"));
    // Seven task types carry the permission. The inner query sorts the codes before LIST joins
    // them, which makes the text comparable.
    EXPECT_EQ(conPermiso.toString(), QStringLiteral("5,7,8,9,11,12,13"));
    // One entry for two clicks: the failed save was not reported.
    EXPECT_EQ(recargas, QList<int>{1});
}

// Blocking a customer makes no sense without informing of the reason, so one box governs the
// other. The test walks through ticking, unticking and then using the freed box.
TEST_F(ConfiguracionEmpresaTest, BlockingTicksInformAndLocksIt)
{
    auto w = abre();
    auto* informar = editor<QCheckBox>(*w, "CLIENTESAVISORIESGO");
    auto* bloquear = editor<QCheckBox>(*w, "CLIENTESAVISORIESGOBLOQUEAR");
    // The starting point must be off: a click inverts the box, and from a ticked one the rest of
    // the test would run backwards.
    ASSERT_FALSE(bloquear->isChecked());
    ASSERT_TRUE(informar->isEnabled());
    QTest::mouseClick(bloquear, Qt::LeftButton);
    EXPECT_TRUE(informar->isChecked());
    EXPECT_FALSE(informar->isEnabled());
    // The rule reaches the record as well as the screen, before anything is saved.
    EXPECT_EQ(dm.Empresa().value(QStringLiteral("CLIENTESAVISORIESGO")).toInt(), 1);
    // The module refuses to untick it while blocking.
    EXPECT_THROW(dm.Empresa().setValue(QStringLiteral("CLIENTESAVISORIESGO"), 0), db::Refused);
    QTest::mouseClick(bloquear, Qt::LeftButton);
    EXPECT_TRUE(informar->isEnabled());
    // Unticking the blocking box frees the other but does not restore its earlier state: it stays
    // ticked until the user changes it.
    EXPECT_TRUE(informar->isChecked());
    QTest::mouseClick(informar, Qt::LeftButton);
    // Brings the values on screen into the record, so that the next line reads what the click
    // left.
    w->fields().store();
    EXPECT_EQ(dm.Empresa().value(QStringLiteral("CLIENTESAVISORIESGO")).toInt(), 0);
}

TEST_F(ConfiguracionEmpresaTest, ExamplesFollowTheValuesOnScreen)
{
    auto w = abre();
    // Chooses by the visible text when given a string and by the item data otherwise. A missing
    // choice gives -1, and the ASSERT then leaves the lambda, not the test.
    auto elige = [&](const char* c, const QVariant& v) {
        auto* o = editor<QComboBox>(*w, c);
        const int i = v.typeId() == QMetaType::QString ? o->findText(v.toString()) : o->findData(v);
        ASSERT_GE(i, 0) << c;
        o->setCurrentIndex(i);
    };
    elige("FORMATOFACTURAPOS1", 1);
    elige("FORMATOFACTURAPOS2", 2);
    elige("FORMATOFACTURAPOS3", 3);
    editor<QLineEdit>(*w, "FORMATOFACTURASEPARADOR1")->setText(QStringLiteral("/"));
    editor<QLineEdit>(*w, "FORMATOFACTURASEPARADOR2")->setText(QStringLiteral("/"));
    elige("FACCODIGODIGITOSEJERCICIO", QStringLiteral("4"));
    editor<QLineEdit>(*w, "FACCODIGODIGITOSNUMERO")->setText(QStringLiteral("5"));
    // The year in four digits, the middle part and the number filled with zeros to five places,
    // with a slash between them. The label changes without saving, as it is worked out from the
    // editors.
    EXPECT_EQ(w->ejemploFactura->text(), QStringLiteral("2021/T/00005"));
    elige("FACCODIGODIGITOSEJERCICIO", QStringLiteral("2"));
    // Position 0 leaves the first part out. Its separator remains, which is why the text now
    // starts with a slash.
    elige("FORMATOFACTURAPOS1", 0);
    EXPECT_EQ(w->ejemploFactura->text(), QStringLiteral("/T/00005"));

    editor<QLineEdit>(*w, "CONTAPRIMERASUBCTA400PROV")->setText(QStringLiteral("1"));
    editor<QLineEdit>(*w, "EXPORTNIVELDESGLOSE")->setText(QStringLiteral("10"));
    // The heading repeats the level just typed, so it must be refreshed together with the example
    // below it.
    EXPECT_EQ(w->tituloEjemploSubcuenta->text(), QStringLiteral("Ejemplo con desglose de 10 dígitos:"));
    EXPECT_EQ(w->ejemploSubcuenta->text(), QStringLiteral("400") + QString(6, u'0') + QStringLiteral("24"));
    // An unreadable value leaves the labels as they were.
    editor<QLineEdit>(*w, "EXPORTNIVELDESGLOSE")->setText(QStringLiteral("x"));
    EXPECT_EQ(w->ejemploSubcuenta->text(), QStringLiteral("400") + QString(6, u'0') + QStringLiteral("24"));
}

TEST_F(ConfiguracionEmpresaTest, PanelsFollowSendingTypeCommissionModeAndIgnoreRule)
{
    auto w = abre();
    // Looks the choice up by its stored value, not by the text the user sees.
    auto elige = [&](const char* c, const QVariant& v) {
        auto* o = editor<QComboBox>(*w, c);
        o->setCurrentIndex(o->findData(v));
    };
    elige("EMAILTIPOENVIO", QStringLiteral("MAPI"));
    // Checked with isHidden and not with isVisible, because a page behind another tab is not
    // visible even when its own panels are meant to be shown.
    EXPECT_FALSE(visible(w->Grupo(QStringLiteral("E-mail/General|Correo saliente"))));
    EXPECT_FALSE(visible(editor<QCheckBox>(*w, "EMAILHTML")));
    elige("EMAILTIPOENVIO", QStringLiteral("IMAP"));
    EXPECT_TRUE(visible(editor<QCheckBox>(*w, "EMAILHTML")));

    // Billing account on the general settings: its own fields hidden, its values kept.
    elige("EMAILFACTUTIPOENVIO", QStringLiteral("IMAP"));
    // Typed while the field is still shown; the final check of this part looks for this value
    // after its panel has been hidden.
    editor<QLineEdit>(*w, "EMAILFACTUSMTPSERVIDOR")->setText(QStringLiteral("smtp.facturas.test"));
    auto* general = editor<QCheckBox>(*w, "EMAILFACTUUSARGENERAL");
    // Set to off first so that the click turns it on whatever the demo company holds. The click,
    // unlike setChecked, takes the user's path.
    general->setChecked(false);
    QTest::mouseClick(general, Qt::LeftButton);
    ASSERT_TRUE(general->isChecked());
    EXPECT_FALSE(visible(w->Grupo(QStringLiteral("E-mail/Email facturación|Correo saliente"))));
    EXPECT_FALSE(visible(w->Grupo(QStringLiteral("E-mail/Email facturación|Envío"))));
    EXPECT_FALSE(visible(w->Editor(QStringLiteral("USOEMAILFACTURACION"))));
    QTest::mouseClick(w->aceptar, Qt::LeftButton);
    // Hiding a panel must not empty its fields: the server is saved although it was out of sight.
    EXPECT_EQ(leido(db.connection(), QStringLiteral("EMAILFACTUSMTPSERVIDOR")).toString(), QStringLiteral("smtp.facturas.test"));

    // The old window is destroyed before another is opened on the same module.
    w.reset();
    w = abre();
    // The two modes exclude each other: 1 shows the percentage and hides the library, and 2 does
    // the reverse.
    elige("VIAJECOMISIONMODO", 1);
    EXPECT_TRUE(visible(w->Editor(QStringLiteral("VIAJECOMISIONPORCENTAJE"))));
    EXPECT_FALSE(visible(w->Editor(QStringLiteral("VIAJECOMISIONDLL"))));
    elige("VIAJECOMISIONMODO", 2);
    EXPECT_FALSE(visible(w->Editor(QStringLiteral("VIAJECOMISIONPORCENTAJE"))));
    EXPECT_TRUE(visible(w->Editor(QStringLiteral("VIAJECOMISIONDLL"))));

    auto* siempre = editor<QCheckBox>(*w, "VPIGNORARSIEMPRECARGA");
    // The first click ticks and locks the three boxes below. The second unlocks them but leaves
    // them ticked, the same behaviour as with the blocking boxes.
    QTest::mouseClick(siempre, Qt::LeftButton);
    for (const char* c : {"VPIGNORARREFCARGA", "VPIGNORARFECHAHORACARGA", "VPIGNORARCARGADESCARGA"}) {
        EXPECT_TRUE(editor<QCheckBox>(*w, c)->isChecked()) << c;
        EXPECT_FALSE(editor<QCheckBox>(*w, c)->isEnabled()) << c;
    }
    QTest::mouseClick(siempre, Qt::LeftButton);
    for (const char* c : {"VPIGNORARREFCARGA", "VPIGNORARFECHAHORACARGA", "VPIGNORARCARGADESCARGA"}) {
        EXPECT_TRUE(editor<QCheckBox>(*w, c)->isChecked()) << c;
        EXPECT_TRUE(editor<QCheckBox>(*w, c)->isEnabled()) << c;
    }
}

TEST_F(ConfiguracionEmpresaTest, RemainingPercentageIsCalculatedAndReadOnly)
{
    auto w = abre();
    auto* vehiculo = editor<QLineEdit>(*w, "VIAJEPORCENTAJEVEHICULO");
    auto* remolque = editor<QLineEdit>(*w, "VIAJEPORCENTAJEREMOLQUE");
    // Typed with a decimal comma. The remainder is 100 - 60.5 - 20 = 19.5, shown with two decimals
    // as "19,50".
    vehiculo->setText(QStringLiteral("60,5"));
    remolque->setText(QStringLiteral("20"));
    w->fields().store();
    EXPECT_EQ(w->restante->text(), QStringLiteral("19,50"));
    // The user cannot type here, since a value of its own could contradict the two it is worked
    // out from.
    EXPECT_TRUE(w->restante->isReadOnly());
    // The module gives the same figure, so code that works without the window gets it too.
    EXPECT_EQ(dm.Empresa().asCurrency(QStringLiteral("ViajePorcentajeRestante")), Currency::fromDouble(19.5));
}

// Delete in a permission or origin list empties the field.
TEST_F(ConfiguracionEmpresaTest, DeleteKeyEmptiesPermissionAndOriginLists)
{
    // Both columns are filled first; on an empty list the key would have nothing to remove and the
    // test would prove nothing.
    testsupport::exec(db.connection(), QStringLiteral(
        "UPDATE EMPRESAS SET SEGURIDADPERMISO = 'AgendaAdmin', POBLACIONORIGENFIJO = 'VALENCIA' WHERE CODIGO = 1"));
    auto w = abre();
    for (const char* c : {"SEGURIDADPERMISO", "POBLACIONORIGENFIJO"}) {
        auto* l = editor<widgets::TVelEditComboButton>(*w, c);
        ASSERT_FALSE(l->Value().isEmpty()) << c;
        // Sent to the inner combo box, the widget that has the keyboard focus in use.
        QTest::keyClick(l->Combo(), Qt::Key_Delete);
        // The record is already null before the save, so the key does not wait for another event.
        EXPECT_TRUE(dm.Empresa().isNull(QString::fromLatin1(c))) << c;
        EXPECT_TRUE(l->Value().isEmpty()) << c;
    }
    QTest::mouseClick(w->aceptar, Qt::LeftButton);
    // Null and not an empty text, which a query would treat differently.
    EXPECT_TRUE(leido(db.connection(), QStringLiteral("SEGURIDADPERMISO")).isNull());
    EXPECT_TRUE(leido(db.connection(), QStringLiteral("POBLACIONORIGENFIJO")).isNull());
}

TEST_F(ConfiguracionEmpresaTest, LogoTakesJpegOnlyAndRefusedFilesEmptyIt)
{
    QTemporaryDir dir;
    // One picture saved in two formats, so that the format is the sole difference between the
    // accepted file and the refused one.
    QImage img(40, 20, QImage::Format_RGB32);
    img.fill(Qt::darkBlue);
    const QString jpg = dir.filePath(QStringLiteral("logo.jpg")), png = dir.filePath(QStringLiteral("logo.png"));
    ASSERT_TRUE(img.save(jpg, "JPEG"));
    ASSERT_TRUE(img.save(png, "PNG"));
    auto w = abre();
    // The answer the scripted file dialog gives when the button asks for a file.
    dialogs.files.push_back(jpg);
    QTest::mouseClick(w->abrirLogotipo, Qt::LeftButton);
    EXPECT_FALSE(w->logotipo->pixmap().isNull());
    QFile f(jpg);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    // The file's bytes are kept as they are. Storing the picture encoded anew would lose quality
    // and fail this comparison.
    EXPECT_EQ(dm.Empresa().value(QStringLiteral("IMAGEN")).toByteArray(), bytes);
    QTest::mouseClick(w->aceptar, Qt::LeftButton);
    EXPECT_EQ(leido(db.connection(), QStringLiteral("IMAGEN")).toByteArray(), bytes);

    w.reset();
    w = abre();
    // The logo comes back from the database, as this is a new window.
    EXPECT_FALSE(w->logotipo->pixmap().isNull());
    // Called directly, without the file dialog, with a file whose format is refused.
    w->CargaLogotipo(png);
    EXPECT_TRUE(w->logotipo->pixmap().isNull());
    // A refused file also removes the logo there was; after saving, the column is null.
    EXPECT_TRUE(dm.Empresa().isNull(QStringLiteral("IMAGEN")));
    // The reason arrives as a pending message and not as a dialog, so it is not looked for in
    // dialogs.
    EXPECT_EQ(MensajePendienteActual().texto,
              QStringLiteral("El fichero indicado no puede ser utilizado como logotipo.\r\nSólo se admiten imágenes de tipo JPEG."));
    QTest::mouseClick(w->aceptar, Qt::LeftButton);
    EXPECT_TRUE(leido(db.connection(), QStringLiteral("IMAGEN")).isNull());
}

TEST_F(ConfiguracionEmpresaTest, NewCompanyTakesTheNextCodeAndCancellingLeavesNoRow)
{
    auto w = abre(0);
    // The demo data has company 1 alone, so the next free code is 2.
    EXPECT_EQ(dm.Codigo(), 2);
    EXPECT_EQ(editor<QLineEdit>(*w, "CODIGO")->text(), QStringLiteral("2"));
    EXPECT_EQ(w->paginas->currentIndex(), 0);
    editor<QLineEdit>(*w, "ABREVIATURA")->setText(QStringLiteral("Nueva"));
    // The answer that accepts losing the changes. It must be scripted before reject(), which asks
    // at once.
    dialogs.answer(6);
    w->reject();
    EXPECT_FALSE(w->isVisible());
    // Proposing a code writes nothing: after cancelling there is still one company, and the next
    // window proposes 2 again.
    EXPECT_EQ(testsupport::scalar(db.connection(), QStringLiteral("SELECT COUNT(*) FROM EMPRESAS")).toInt(), 1);
    ASSERT_EQ(dialogs.shown.size(), 1);
    dialogs.shown.clear();

    w.reset();
    w = abre(0);
    editor<QLineEdit>(*w, "ABREVIATURA")->setText(QStringLiteral("Nueva"));
    editor<QLineEdit>(*w, "RAZONSOCIAL")->setText(QStringLiteral("Nueva Empresa S.A."));
    QTest::mouseClick(w->aceptar, Qt::LeftButton);
    EXPECT_TRUE(dialogs.shown.isEmpty()) << dialogs.texts().join(u'\n').toStdString();
    EXPECT_EQ(leido(db.connection(), QStringLiteral("RAZONSOCIAL"), 2).toString(), QStringLiteral("Nueva Empresa S.A."));
    // The cancelled window left no entry; the one here belongs to the saved company.
    EXPECT_EQ(recargas, QList<int>{2});
    // Its invoices made from trips have line texts from the start.
    EXPECT_EQ(leido(db.connection(), QStringLiteral("EXPRESIONFVLSIMPLE"), 2).toString(), QString::fromUtf8(kPlantillaLineaSimple));
    EXPECT_EQ(leido(db.connection(), QStringLiteral("EXPRESIONFVLDETALLADA"), 2).toString(), QString::fromUtf8(kPlantillaLineaDetallada));

    // Another user takes the proposed code meanwhile: the new company takes the next one.
    w.reset();
    w = abre(0);
    ASSERT_EQ(dm.Codigo(), 3);
    // Takes code 3 after the window has proposed it, which is what happens when two users add a
    // company at the same time.
    testsupport::exec(db.connection(), QStringLiteral("INSERT INTO EMPRESAS (CODIGO, RAZONSOCIAL) VALUES (3, 'De otro usuario')"));
    editor<QLineEdit>(*w, "RAZONSOCIAL")->setText(QStringLiteral("Tercera S.L."));
    QTest::mouseClick(w->aceptar, Qt::LeftButton);
    EXPECT_TRUE(dialogs.shown.isEmpty()) << dialogs.texts().join(u'\n').toStdString();
    // The other user's row must be intact. Saving under the proposed code would have met that row.
    EXPECT_EQ(leido(db.connection(), QStringLiteral("RAZONSOCIAL"), 3).toString(), QStringLiteral("De otro usuario"));
    EXPECT_EQ(leido(db.connection(), QStringLiteral("RAZONSOCIAL"), 4).toString(), QStringLiteral("Tercera S.L."));
    // The code reported is the one finally used, 4, and not the proposed 3, so whoever listens
    // loads the right company.
    EXPECT_EQ(recargas, (QList<int>{2, 4}));
}

// The passwords reach the table enciphered under the names the mail sender reads them by.
TEST_F(ConfiguracionEmpresaTest, PasswordsAreStoredEncipheredAndNeverShown)
{
    // The name takes part in the enciphering, so the two sides must agree on it. A password that
    // is not for mail has a different name.
    EXPECT_EQ(TDMEmpresa::NombreClave(QStringLiteral("EMAILFACTUSMTPCLAVE")), mail::MailPasswords::secretName());
    EXPECT_NE(TDMEmpresa::NombreClave(QStringLiteral("ORMELPASSWORD")), mail::MailPasswords::secretName());
    auto w = abre();
    auto* smtp = editor<QLineEdit>(*w, "EMAILSMTPCLAVE");
    EXPECT_EQ(smtp->echoMode(), QLineEdit::Password);
    smtp->setText(QStringLiteral("Secreta-1"));
    QTest::mouseClick(w->aceptar, Qt::LeftButton);
    const QString guardada = leido(db.connection(), QStringLiteral("EMAILSMTPCLAVE")).toString();
    EXPECT_TRUE(platform::SecretStore::isProtected(guardada));
    // Read back through the mail sender's own class, the way it will be used, and not through the
    // module that wrote it.
    EXPECT_EQ(mail::MailPasswords::standard().reveal(guardada), QStringLiteral("Secreta-1"));

    // Opened again the box is empty; saving without typing keeps the stored value.
    w.reset();
    w = abre();
    smtp = editor<QLineEdit>(*w, "EMAILSMTPCLAVE");
    // The stored password is not put in the box, not even masked, so an empty box cannot be taken
    // to mean that there is none.
    EXPECT_TRUE(smtp->text().isEmpty());
    // The difference between the empty box and the stored value must not count as a change, or
    // closing the window would ask without reason.
    EXPECT_FALSE(w->isModified());
    // Another column is changed so that the save writes the company's row while the password box
    // stays untouched.
    editor<QLineEdit>(*w, "WEB")->setText(QStringLiteral("www.ejemplo.test"));
    QTest::mouseClick(w->aceptar, Qt::LeftButton);
    // The same enciphered text as before: the password was neither emptied nor enciphered again.
    EXPECT_EQ(leido(db.connection(), QStringLiteral("EMAILSMTPCLAVE")).toString(), guardada);
}

// A key file others may read enciphers nothing: the save is refused and nothing is written.
TEST_F(ConfiguracionEmpresaTest, PasswordIsNotSavedWhenTheKeyFileIsNotPrivate)
{
    const platform::SecretStore secretos = platform::SecretStore::forMachine();
    // Enciphers anything at all so that the key file exists; its permissions can be changed just
    // after that.
    secretos.protect(QStringLiteral("x"), QStringLiteral("y"));
    QFile clave(secretos.keyFile());
    // Adds reading by the group and by others to the present permissions, leaving the owner's own
    // as they were.
    ASSERT_TRUE(clave.setPermissions(clave.permissions() | QFileDevice::ReadGroup | QFileDevice::ReadOther));
    auto w = abre();
    // An ordinary column changed in the same save. Its old value must remain, which shows that the
    // refusal stops the whole row and not just the password.
    editor<QLineEdit>(*w, "WEB")->setText(QStringLiteral("www.nuevo.test"));
    auto* ormel = editor<QLineEdit>(*w, "ORMELPASSWORD");
    ormel->setText(QStringLiteral("clave-ormel"));
    QTest::mouseClick(w->aceptar, Qt::LeftButton);
    EXPECT_TRUE(w->isVisible());
    ASSERT_FALSE(dialogs.shown.isEmpty());
    EXPECT_TRUE(dialogs.shown.last().text.startsWith(QStringLiteral("No se puede guardar la contraseña cifrada:"))) << dialogs.texts().join(u'|').toStdString();
    EXPECT_TRUE(leido(db.connection(), QStringLiteral("ORMELPASSWORD")).isNull());
    EXPECT_NE(leido(db.connection(), QStringLiteral("WEB")).toString(), QStringLiteral("www.nuevo.test"));
    // What was typed stays in the box, so the user can try again once the file is private.
    EXPECT_EQ(ormel->text(), QStringLiteral("clave-ormel"));
}

// A password older data holds in the clear is enciphered at the next save, and still works.
TEST_F(ConfiguracionEmpresaTest, ClearPasswordsOfOlderDataAreEncipheredOnSaving)
{
    // Written with SQL, past the module, because the module itself would encipher them.
    testsupport::exec(db.connection(), QStringLiteral("UPDATE EMPRESAS SET ORMELPASSWORD = 'antigua', EMAILIMAPCLAVE = 'imap-antigua' WHERE CODIGO = 1"));
    auto w = abre();
    EXPECT_FALSE(w->isModified());
    // A value that is not enciphered is returned as it stands, so old data works before the first
    // save.
    EXPECT_EQ(dm.Clave(QStringLiteral("ORMELPASSWORD")), QStringLiteral("antigua"));
    // Nothing was typed: the enciphering comes with the save itself, not with a change in the
    // password box.
    QTest::mouseClick(w->aceptar, Qt::LeftButton);
    const platform::SecretStore secretos = platform::SecretStore::forMachine();
    const QString ormel = leido(db.connection(), QStringLiteral("ORMELPASSWORD")).toString();
    EXPECT_TRUE(platform::SecretStore::isProtected(ormel));
    EXPECT_EQ(secretos.reveal(ormel, TDMEmpresa::NombreClave(QStringLiteral("ORMELPASSWORD"))), QStringLiteral("antigua"));
    // The mail password is read by the mail sender's class, as the name it was enciphered under
    // has to suit that reader.
    EXPECT_EQ(mail::MailPasswords::standard().reveal(leido(db.connection(), QStringLiteral("EMAILIMAPCLAVE")).toString()),
              QStringLiteral("imap-antigua"));
}

// "Probar" of the billing account sends with the values on screen, its password typed now.
TEST_F(ConfiguracionEmpresaTest, BillingAccountTestMailReachesTheServer)
{
    // A mail server inside the test that keeps what it receives; nothing leaves the machine.
    mailtest::SmtpSink sink;
    bool falta = false;
    const QString error = sink.start({mailtest::SmtpSink::Mode::Normal, false, false, QStringLiteral("factu@example.com:clave-f")}, &falta);
    // A missing requirement of the test server skips the test with its reason; other start errors
    // fail it on the next line.
    if (falta) GTEST_SKIP() << error.toStdString();
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    auto w = abre();
    auto* general = editor<QCheckBox>(*w, "EMAILFACTUUSARGENERAL");
    // With the general settings in use the billing account's own fields would not be the ones
    // tested.
    general->setChecked(false);
    auto* tipo = editor<QComboBox>(*w, "EMAILFACTUTIPOENVIO");
    tipo->setCurrentIndex(tipo->findData(QStringLiteral("IMAP")));
    editor<QLineEdit>(*w, "EMAILFACTUSMTPSERVIDOR")->setText(QStringLiteral("127.0.0.1"));
    // The port is known once the server has started, so it is typed here at run time.
    editor<QLineEdit>(*w, "EMAILFACTUSMTPPUERTO")->setText(QString::number(sink.port()));
    auto* seguridad = editor<QComboBox>(*w, "EMAILFACTUSMTPSEGURIDAD");
    seguridad->setCurrentIndex(seguridad->findData(0));
    editor<QLineEdit>(*w, "EMAILFACTUSMTPUSUARIO")->setText(QStringLiteral("factu@example.com"));
    editor<QLineEdit>(*w, "EMAILFACTUSMTPCLAVE")->setText(QStringLiteral("clave-f"));
    editor<QLineEdit>(*w, "EMAILFACTURADE")->setText(QStringLiteral("Facturas Demo"));
    // The button sits on a tab that is not in front, and a click needs a widget that is shown.
    muestra(w->probarFacturacion);
    // The company has not been saved: the mail can work just with the values on screen, including
    // the password.
    QTest::mouseClick(w->probarFacturacion, Qt::LeftButton);
    EXPECT_EQ(dialogs.texts(), QStringList{kCorreoPruebaEnviado}) << "the success is told";
    const auto recibidos = sink.received();
    ASSERT_EQ(recibidos.size(), 1);
    EXPECT_EQ(QString::fromUtf8(mailtest::headerValue(recibidos[0].bytes, "Subject")), QStringLiteral("Velmora: Prueba de correo"));
    EXPECT_TRUE(recibidos[0].bytes.contains("Facturas Demo"));
    EXPECT_TRUE(recibidos[0].bytes.contains("bien configurado"));
    // The server saw a login, so the typed user and password were sent and accepted.
    EXPECT_TRUE(recibidos[0].envelope.value(QStringLiteral("authenticated")).toBool());
    // The test mail goes to the account itself, whose login is an address.
    EXPECT_EQ(recibidos[0].envelope.value(QStringLiteral("rcpt_tos")).toArray().first().toString(), QStringLiteral("factu@example.com"));

    // A relay without login: sent from and to the company's own address.
    mailtest::SmtpSink relay;
    ASSERT_TRUE(relay.start({}).isEmpty());
    dialogs.shown.clear();
    // With no user name there is no address to take from the login, so this one has to serve as
    // sender and recipient.
    editor<QLineEdit>(*w, "EMAIL")->setText(QStringLiteral("oficina@transportes.example"));
    editor<QLineEdit>(*w, "EMAILFACTUSMTPPUERTO")->setText(QString::number(relay.port()));
    // An empty user name means no login; user and password are cleared together.
    editor<QLineEdit>(*w, "EMAILFACTUSMTPUSUARIO")->clear();
    editor<QLineEdit>(*w, "EMAILFACTUSMTPCLAVE")->clear();
    QTest::mouseClick(w->probarFacturacion, Qt::LeftButton);
    EXPECT_EQ(dialogs.texts(), QStringList{kCorreoPruebaEnviado}) << dialogs.texts().join(u'|').toStdString();
    const auto sinLogin = relay.received();
    ASSERT_EQ(sinLogin.size(), 1);
    EXPECT_EQ(sinLogin[0].envelope.value(QStringLiteral("mail_from")).toString(), QStringLiteral("oficina@transportes.example"));
    EXPECT_EQ(sinLogin[0].envelope.value(QStringLiteral("rcpt_tos")).toArray().first().toString(), QStringLiteral("oficina@transportes.example"));
}

// The models of the edited company, by kind name and name; they are saved on their own, so a
// cancelled company edit keeps them.
TEST_F(ConfiguracionEmpresaTest, ReportModelsAreListedEditedAndDeletedApart)
{
    // The editor of models is a function shared by the whole class. The earlier one is kept here
    // and put back at the end, as later tests in this process would otherwise get the scripted
    // one.
    std::function<void(QWidget*, TDMInformes&, int)> anterior = TfrmEmpresa::EditorModelo();
    TfrmEmpresa::EditorModelo() = [](QWidget*, TDMInformes& m, int codigo) {
        db::RecordSet& r = m.Informes();
        // A negative code asks for a new model; other codes name the model to change.
        if (codigo < 0) {
            r.append();
            r.setValue(QStringLiteral("NOMBRE"), QStringLiteral("Albarán nuevo"));
            r.setValue(QStringLiteral("TIPO"), 12);
        } else {
            ASSERT_TRUE(r.locate({{QStringLiteral("CODIGO"), codigo}}));
            r.edit();
            r.setValue(QStringLiteral("NOMBRE"), QStringLiteral("Factura cambiada"));
        }
        // Saved at once and on its own, which is what lets the changes survive cancelling the
        // company.
        m.GuardarInforme();
    };
    auto w = abre();
    const auto nombres = [&] {
        QStringList l;
        for (int i = 0; i < w->modelos->rowCount(); ++i) l.append(w->modelos->item(i, 1)->text());
        return l;
    };
    const int modelos = testsupport::scalar(db.connection(), QStringLiteral("SELECT COUNT(*) FROM INFORMESIMPRESION WHERE EMPRESA = 1")).toInt();
    const QStringList antes = nombres();
    // The list shows the models of this company and no others, so both counts agree.
    ASSERT_EQ(antes.size(), modelos);
    ASSERT_GT(modelos, 1);
    // Neighbouring rows are compared by kind name with the rules of the language, where accented
    // letters do not go after z.
    for (int i = 1; i < w->modelos->rowCount(); ++i)
        EXPECT_LE(QString::localeAwareCompare(w->modelos->item(i - 1, 0)->text(), w->modelos->item(i, 0)->text()), 0);
    const int fila = static_cast<int>(antes.indexOf(QStringLiteral("Factura")));
    ASSERT_GE(fila, 0);
    w->modelos->setCurrentCell(fila, 1);
    muestra(w->modificarModelo);
    QTest::mouseClick(w->modificarModelo, Qt::LeftButton);
    // The list is filled again after editing and a new name may change the order, so the selection
    // has to follow the model and not the row number.
    EXPECT_EQ(w->modelos->item(w->modelos->currentRow(), 1)->text(), QStringLiteral("Factura cambiada"));
    QTest::mouseClick(w->nuevoModelo, Qt::LeftButton);
    EXPECT_TRUE(nombres().contains(QStringLiteral("Albarán nuevo")));
    // Looked up anew because the added model takes its place in the order, not at the end.
    const int nueva = static_cast<int>(nombres().indexOf(QStringLiteral("Albarán nuevo")));
    w->modelos->setCurrentCell(nueva, 1);
    // The question, No preselected: No keeps the model.
    dialogs.answer(7);
    QTest::mouseClick(w->eliminarModelo, Qt::LeftButton);
    ASSERT_FALSE(dialogs.shown.isEmpty());
    EXPECT_EQ(dialogs.shown.last().text, QStringLiteral("¿Seguro que desea eliminar este modelo de informe?"));
    EXPECT_EQ(dialogs.shown.last().defaultButton(), 2);
    EXPECT_TRUE(nombres().contains(QStringLiteral("Albarán nuevo")));
    dialogs.answer(6);
    QTest::mouseClick(w->eliminarModelo, Qt::LeftButton);
    EXPECT_FALSE(nombres().contains(QStringLiteral("Albarán nuevo")));
    // Cancels the company edit; the checks that follow read the table to see that the models did
    // not go back with it.
    w->reject();
    EXPECT_EQ(testsupport::scalar(db.connection(), QStringLiteral("SELECT NOMBRE FROM INFORMESIMPRESION WHERE EMPRESA = 1 AND CODIGO = 1")).toString(),
              QStringLiteral("Factura cambiada"));
    // One model was added and one deleted, so the count is the initial one.
    EXPECT_EQ(testsupport::scalar(db.connection(), QStringLiteral("SELECT COUNT(*) FROM INFORMESIMPRESION WHERE EMPRESA = 1")).toInt(), modelos);
    TfrmEmpresa::EditorModelo() = anterior;
}

TEST_F(ConfiguracionEmpresaTest, AuditLogDatabaseIsCreatedOnceWithItsTables)
{
    QTemporaryDir dir;
    const QString ruta = dir.filePath(QStringLiteral("REGISTRO.FDB"));
    auto w = abre();
    // The path is typed but the company is not saved: the button works with the value on screen.
    editor<QLineEdit>(*w, "LOGBDPATH")->setText(ruta);
    QTest::mouseClick(w->crearRegistro, Qt::LeftButton);
    EXPECT_EQ(MensajePendienteActual().texto, QStringLiteral("Base de datos creada."));
    {
        // The same server and login as the company database, with just the path changed.
        db::ConnectionParams p = db.params();
        p.path = ruta;
        db::Connection log;
        log.open(p);
        // The operation number and the time are left out on purpose: the next two checks expect
        // the table to supply 1 and the present time by itself.
        testsupport::exec(log, QStringLiteral("INSERT INTO LOG_OPERATIONS (TABLE_NAME, OPERATION) VALUES ('VIAJES', 'I')"));
        EXPECT_EQ(testsupport::scalar(log, QStringLiteral("SELECT IDLOGOPER FROM LOG_OPERATIONS")).toInt(), 1);
        EXPECT_FALSE(testsupport::scalar(log, QStringLiteral("SELECT SYSTIME FROM LOG_OPERATIONS")).isNull());
        testsupport::exec(log, QStringLiteral("INSERT INTO LOG_DATA (IDLOGOPER, COLUMN_NAME, NEW_VALUE) VALUES (1, 'NOMBRE', 'x')"));
        // The log refuses deletions, so recorded values cannot be removed with an ordinary
        // statement.
        EXPECT_THROW(testsupport::exec(log, QStringLiteral("DELETE FROM LOG_DATA")), db::Error);
        // Closed before the second attempt, so that the existing file, and not this connection, is
        // what gets in the way.
        log.close();
    }
    // A second time the file exists: the server's reason is told.
    QTest::mouseClick(w->crearRegistro, Qt::LeftButton);
    EXPECT_TRUE(MensajePendienteActual().texto.startsWith(QStringLiteral("Ha ocurrido un error creando el fichero de registro:\r\n")))
        << MensajePendienteActual().texto.toStdString();
}

// Saving the current company reloads the session's settings through the current-company loader.
TEST_F(ConfiguracionEmpresaTest, SavingTheCurrentCompanyReloadsItsSettings)
{
    // The loader that fills the session from the table. It runs once before the link, so the
    // session starts with the company's real settings.
    TEmpresaActual actual(sesion);
    actual.EmpresaCodigo = 1;
    ASSERT_TRUE(actual.BuscarDatosEmpresa()) << actual.UltimoError().toStdString();
    TfrmEmpresa::EnlazaEmpresaActual(&actual);
    // Built directly and not with abre(), which would install the recorder in AlGuardar.
    TfrmEmpresa w(nullptr, &dm);
    w.ModificarEmpresa(1);
    w.show();
    editor<QLineEdit>(w, "RAZONSOCIAL")->setText(QStringLiteral("Transportes Recargados S.L."));
    editor<QCheckBox>(w, "VIAJEGASTOS")->setChecked(!sesion.Empresa().EmpresaViajeGastos);
    // Read before the click. After the save the session holds the new value, and the negation
    // would give the opposite of what is expected.
    const bool gastos = !sesion.Empresa().EmpresaViajeGastos;
    QTest::mouseClick(w.aceptar, Qt::LeftButton);
    EXPECT_TRUE(dialogs.shown.isEmpty()) << dialogs.texts().join(u'\n').toStdString();
    EXPECT_EQ(sesion.Empresa().EmpresaNombre, QStringLiteral("Transportes Recargados S.L."));
    EXPECT_EQ(sesion.Empresa().EmpresaViajeGastos, gastos);

    // Another company's save leaves the current one as it is.
    testsupport::exec(db.connection(), QStringLiteral("INSERT INTO EMPRESAS (CODIGO, RAZONSOCIAL) VALUES (2, 'Otra S.L.')"));
    // Changes company 1 behind the session's back. If saving company 2 caused a reload, this name
    // would appear in the session.
    testsupport::exec(db.connection(), QStringLiteral("UPDATE EMPRESAS SET RAZONSOCIAL = 'Cambiada por otro' WHERE CODIGO = 1"));
    TfrmEmpresa otra(nullptr, &dm);
    otra.ModificarEmpresa(2);
    otra.show();
    QTest::mouseClick(otra.aceptar, Qt::LeftButton);
    EXPECT_EQ(sesion.Empresa().EmpresaNombre, QStringLiteral("Transportes Recargados S.L."));
    // The link outlives this test but actual does not, so it must be undone before the function
    // ends.
    TfrmEmpresa::EnlazaEmpresaActual(nullptr);
}

// Does without the fixture and builds its own objects, in the order database, session, dialogs,
// module and window, so that the window is destroyed first. Besides the picture it checks the
// number of pages and the first tab.
TEST(ConfiguracionEmpresaScreenshot, SettingsWindowOfTheDemoCompany)
{
    TestDatabase database(TestDatabase::Transportes);
    testsupport::llenaDemo(database.connection());
    TContextoSesion sesion{database.connection(), database.connection()};
    TAjustesEmpresa empresa;
    empresa.EmpresaCodigo = 1;
    sesion.EstableceEmpresa(empresa);
    ScriptedDialogs dialogs;
    TDMEmpresa dm(sesion);
    TfrmEmpresa w(nullptr, &dm);
    w.ModificarEmpresa(1);
    w.resize(1100, 740);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    // Exposed means that the window system shows the window; the pause gives the layout and
    // painting time to settle before the picture is taken.
    QTest::qWait(200);
    ASSERT_EQ(w.paginas->count(), 15);
    EXPECT_EQ(w.paginas->tabText(0), QStringLiteral("Datos"));
    EXPECT_FALSE(qobject_cast<QLineEdit*>(w.Editor(QStringLiteral("RAZONSOCIAL")))->text().isEmpty());
    const QImage shot = w.grab().toImage();
    // The picture kept with the sources is replaced when the variable is set, whatever its value.
    // Ordinary runs write to the temporary folder and leave the source tree unchanged.
    const QString out = qEnvironmentVariableIsSet("VELMORA_UPDATE_SCREENSHOTS")
                            ? QStringLiteral(VELMORA_SOURCE_DIR "/docs/screenshots/configuracion-empresa.png")
                            : QDir::temp().filePath(QStringLiteral("configuracion-empresa.png"));
    // QImage::save does not create folders, so the target's folder is made first.
    QDir().mkpath(QFileInfo(out).absolutePath());
    EXPECT_TRUE(shot.save(out));
}

} // namespace

// Carriers and suppliers share the accounting's account 400: a supplier prefix that would put a
// supplier on a carrier's sub-account is refused, saying the ranges and the least prefix that
// keeps them apart; one beyond the carriers' codes is saved.
TEST_F(ConfiguracionEmpresaTest, ASupplierPrefixSharingTheCarriersSubAccountsIsRefused)
{
    // The two ends that can meet: the highest carrier code and the lowest code of a supplier that
    // is not a creditor. They are read from the data, so the test holds if the demo changes.
    const int maxTransportista = testsupport::scalar(db.connection(), QStringLiteral("SELECT MAX(CODIGO) FROM TRANSPORTISTAS WHERE EMPRESA = 1")).toInt();
    const int minProveedor = testsupport::scalar(db.connection(), QStringLiteral("SELECT MIN(CODIGO) FROM PROVEEDORES WHERE EMPRESA = 1 AND ESACREEDOR = 0")).toInt();
    ASSERT_GT(maxTransportista, minProveedor) << "the demo's carriers and suppliers have codes in common";
    // The supplier's sub-account comes from prefix plus code. With a highest carrier of 40 and a
    // lowest supplier of 3 the least prefix is 38, as 38 + 3 = 41 lies beyond 40, whereas 37 + 3 =
    // 40 would fall on a carrier.
    const QString minimo = QString::number(maxTransportista - minProveedor + 1);
    // The order matters: the refused prefixes come first, because those cases expect the demo's
    // prefix still in the table, and the accepted ones replace it.
    const struct {
        QString prefijo;
        bool guarda;
        QString aviso;
    } casos[] = {
        {QString(), false, QStringLiteral("un prefijo de %1 o más").arg(minimo)},
        {QString::number(maxTransportista - minProveedor), false, QStringLiteral("un prefijo de %1 o más").arg(minimo)},
        {QStringLiteral("cien"), false, QStringLiteral("debe ser un número entero positivo")},
        {minimo, true, QString()},
        {QStringLiteral("100000"), true, QString()},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.prefijo.toStdString());
        dialogs.shown.clear();
        auto w = abre();
        editor<QLineEdit>(*w, "CONTAPRIMERASUBCTA400PROV")->setText(c.prefijo);
        QTest::mouseClick(w->aceptar, Qt::LeftButton);
        // The window closes on a successful save and stays open on a refusal, so its visibility is
        // the opposite of guarda.
        EXPECT_EQ(w->isVisible(), !c.guarda) << dialogs.texts().join(u'\n').toStdString();
        if (c.guarda) {
            EXPECT_TRUE(dialogs.shown.isEmpty()) << dialogs.texts().join(u'\n').toStdString();
            EXPECT_EQ(leido(db.connection(), QStringLiteral("CONTAPRIMERASUBCTA400PROV")).toString(), c.prefijo);
        } else {
            ASSERT_FALSE(dialogs.shown.isEmpty());
            EXPECT_TRUE(dialogs.shown.last().text.contains(c.aviso)) << dialogs.texts().join(u'\n').toStdString();
            EXPECT_EQ(leido(db.connection(), QStringLiteral("CONTAPRIMERASUBCTA400PROV")).toString(), TDMEmpresa::kPrefijoProveedores)
                << "the demo's prefix stays";
            // Accepts losing the refused entry, so that the window can close and the next case
            // opens the company afresh.
            dialogs.answer(6);
            w->reject();
        }
    }
}

// A new company has its documents, backups and EDI folders under the program's data folder (beside
// its embedded database, as the demo's), made when it is saved; its suppliers apart from its
// carriers and nine-digit sub-accounts in exports.
TEST_F(ConfiguracionEmpresaTest, ANewCompanyGetsItsFoldersAndAccountingDefaults)
{
    // The connection's own parameters tell whether the database is a local file or behind a
    // server, on which the root of the folders depends.
    const db::ConnectionParams p = db.connection().params();
    // A local database gives its own path, so the folders go beside it. With a server the path
    // means nothing on this machine, and an empty one is passed instead.
    const TCarpetasEmpresa esperadas = TCarpetasEmpresa::En(TCarpetasEmpresa::Raiz(p.server.isEmpty() ? p.path : QString()));
    {
        // The window is destroyed at the end of the block, so what is read afterwards comes from
        // the table. No folder, prefix or level is typed: they must come from the defaults.
        auto w = abre(0);
        editor<QLineEdit>(*w, "ABREVIATURA")->setText(QStringLiteral("Nueva"));
        editor<QLineEdit>(*w, "RAZONSOCIAL")->setText(QStringLiteral("Nueva Empresa S.A."));
        QTest::mouseClick(w->aceptar, Qt::LeftButton);
        EXPECT_TRUE(dialogs.shown.isEmpty()) << dialogs.texts().join(u'\n').toStdString();
    }
    // The local and the network backup path start out as the same folder. The prefix is the
    // constant that the module offers for new companies.
    const struct {
        const char* columna;
        QString valor;
    } esperados[] = {
        {"RUTAIMAGENES", esperadas.Documentos}, {"BAKRUTALOCAL", esperadas.Copias}, {"BAKRUTAUNC", esperadas.Copias},
        {"RUTAEDI", esperadas.EDI}, {"CONTAPRIMERASUBCTA400PROV", TDMEmpresa::kPrefijoProveedores}, {"EXPORTNIVELDESGLOSE", QStringLiteral("9")},
    };
    for (const auto& e : esperados)
        EXPECT_EQ(leido(db.connection(), QString::fromLatin1(e.columna), 2).toString(), e.valor) << e.columna;
    // The columns alone are not enough: the folders must exist on disk once the company is saved,
    // ready for the first document or backup.
    for (const QString& carpeta : {esperadas.Documentos, esperadas.Copias, esperadas.EDI})
        EXPECT_TRUE(QFileInfo(carpeta).isDir()) << carpeta.toStdString();
}
