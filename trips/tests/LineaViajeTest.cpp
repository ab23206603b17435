// The trip line editor on the demo company: totals typed in the invoicing currency, the loading
// and unloading company panels and the customer's tariff grids.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include "core/ContextoSesion.h"
#include "core/Empresa.h"
#include "core/IDialogs.h"
#include "core/tests/ScriptedDialogs.h"
#include "db/RecordSet.h"
#include "testsupport/TestDatabase.h"
#include "testsupport/DemoEmpresa.h"
#include "tools/DemoGenerator.h"
#include "masterdata/ui/VentanasClientes.h"
#include "masterdata/ui/VentanasEmpCargaDescarga.h"
#include "trips/DModViajes.h"
#include "trips/ui/PanelesLinea.h"
#include "trips/ui/VentanaViaje.h"
#include "widgets/GridView.h"
#include "widgets/VelEditComboButton.h"

namespace {

using trips::TfrmViajes;

// The text must be a valid amount with a decimal point, such as "112.5". Texts in the form of the
// editors, such as "112,50", have their comma replaced before they come here.
Currency dinero(const QByteArray& texto) { return *Currency::parse(texto.toStdString()); }

// Gives each test the demo company with fixed settings, and a way to enter a trip with one line
// through the real windows. The tests check the editors while the line dialog is open and then
// read the saved row back from the database.
class LineaViaje : public ::testing::Test {
protected:
    void SetUp() override
    {
        testsupport::llenaDemo(database.connection());
        ajustes = LeeAjustesEmpresa(database.connection(), 1);
        // These values replace whatever the demo company holds, so the results do not depend on
        // its configuration. The invoicing currency has to be on for the foreign totals and rates
        // that several tests type.
        ajustes.DecCalculosIntermedios = 2;
        ajustes.EmpresaViajeClienteObligatorio = false;
        ajustes.EmpresaViajeAvisarSinTransportista = false;
        ajustes.EmpresaViajeAvisarSinVehiculo = false;
        ajustes.EmpresaViajeAvisarSinRemolque = false;
        ajustes.EmpresaViajeFechaCDMaxDias = 0;
        ajustes.FacturaUsarDivisa = true;
        ajustes.FacturaSimboloDivisa = QStringLiteral("US$");
        sesion.EstableceEmpresa(ajustes);
        // Takes the lowest code that exists, so no test depends on the numbering of the demo data.
        // Without rows the null would become 0.
        cliente = scalar("SELECT MIN(CODIGO) FROM CLIENTES WHERE EMPRESA = 1").toInt();
        transportista = scalar("SELECT MIN(CODIGO) FROM TRANSPORTISTAS WHERE EMPRESA = 1").toInt();
    }
    // Changes the fixture's own settings and hands them to the session again. Changes add up
    // within a test, since nothing is reset between calls, and the tests call it before creating
    // the dialog that has to show them.
    void ajusta(const std::function<void(TAjustesEmpresa&)>& f)
    {
        f(ajustes);
        sesion.EstableceEmpresa(ajustes);
    }
    void exec(const QString& sql, const QVariantMap& p = {}) { testsupport::exec(database.connection(), sql, p); }
    QVariant scalar(const QString& sql, const QVariantMap& p = {}) { return testsupport::scalar(database.connection(), sql, p); }
    QVariant scalar(const char* sql) { return scalar(QString::fromUtf8(sql)); }

    // Types into an editor as the user does and leaves it.
    static void teclea(QLineEdit* e, const QString& texto)
    {
        e->setFocus();
        e->setText(texto);
        // QLineEdit sends this signal on Return or on losing the focus, not on setText. It is sent
        // by hand because the totals, rates and company data expected by the tests are worked out
        // when an editor is left.
        emit e->editingFinished();
    }

    // A new trip of the given mode with the demo customer and carrier, and one line filled by
    // `rellena` through the line dialog; saved, its year and number returned.
    std::pair<int, int> viajeConLinea(int modo, const std::function<void(trips::TfrmViajeLinea&)>& rellena)
    {
        TfrmViajes w(sesion);
        w.show();
        EXPECT_TRUE(w.Nuevo(modo)) << dialogs.texts().join(" | ").toStdString();
        w.Modulo().Viajes().setValue("CODCLIENTE", cliente);
        w.Modulo().Viajes().setValue("CODTRANSPORTISTA", transportista);
        // Stands in for running the dialog modally, which would wait for a user. It has to be set
        // before AnadirLinea, which opens the line dialog through it and goes by the result
        // returned here.
        w.ejecuta = [&](QDialog& d) {
            auto* l = qobject_cast<trips::TfrmViajeLinea*>(&d);
            EXPECT_TRUE(l);
            if (!l) return int(QDialog::Rejected);
            l->show();
            // The checks of the test run here, with the dialog shown and not yet accepted. An
            // ASSERT_ that fails inside rellena leaves only rellena, and the line is still
            // accepted afterwards.
            rellena(*l);
            l->aceptar->click();
            return l->result();
        };
        EXPECT_TRUE(w.AnadirLinea()) << dialogs.texts().join(" | ").toStdString();
        // The line dialog only adds the line to the open trip; this click saves the trip with it,
        // and the tests can then query the table.
        w.aceptar->click();
        EXPECT_EQ(w.result(), QDialog::Accepted) << dialogs.texts().join(" | ").toStdString();
        return {int(w.Modulo().Viajes().asInt("ANO")), int(w.Modulo().Viajes().asInt("CODIGO"))};
    }

    // Declared before the session, which takes its connection, so it is built first and destroyed
    // last.
    testsupport::TestDatabase database;
    TContextoSesion sesion{database.connection(), database.connection()};
    // Takes the place of the message boxes and keeps their texts, which the checks print when a
    // step fails.
    ScriptedDialogs dialogs;
    TAjustesEmpresa ajustes;
    int cliente = 0, transportista = 0;
};

// A total typed in the currency is kept after saving and reopening; the rate follows it.
TEST_F(LineaViaje, ElTotalEnDivisaTecleadoSeGuarda)
{
    const auto [ano, codigo] = viajeConLinea(3, [&](trips::TfrmViajeLinea& l) {
        l.concepto->setPlainText(QStringLiteral("Porte a Miami"));
        teclea(l.cantidad, QStringLiteral("1"));
        teclea(l.precio, QStringLiteral("100"));
        teclea(l.precioTransportista, QStringLiteral("80"));
        teclea(l.totalDivisa, QStringLiteral("112,50"));
        teclea(l.totalTransportistaDivisa, QStringLiteral("72,20"));
        // The rate is the total of the line divided by the foreign total: 100 / 112.50 = 0.8889,
        // and for the carrier 80 / 72.20 = 1.1080. Both are shown with four decimals.
        EXPECT_EQ(l.cambioDivisa->text(), QStringLiteral("0,8889"));
        EXPECT_EQ(l.cambioDivisaTransportista->text(), QStringLiteral("1,1080"));
        EXPECT_EQ(l.totalDivisa->text(), QStringLiteral("112,50"));
    });
    const QVariantMap clave{{"A", ano}, {"C", codigo}};
    // The trip has a single line, so year and number are enough to reach one row.
    const QString donde = QStringLiteral(" FROM VIAJESLINEAS WHERE EMPRESA = 1 AND ANO = :A AND CODVIAJE = :C");
    EXPECT_EQ(scalar("SELECT TOTALDIVISA" + donde, clave).value<Currency>(), dinero("112.5"));
    EXPECT_EQ(scalar("SELECT TOTALTRANSPORTISTADIVISA" + donde, clave).value<Currency>(), dinero("72.2"));

    // Reopened, the dialog shows the totals typed and the rates they give.
    TfrmViajes w(sesion);
    // A new window loads the trip from the database, so the texts checked below are not left over
    // from the first dialog.
    ASSERT_TRUE(w.Modifica(ano, codigo));
    // The checks sit in a callback that would be passed over in silence if no line dialog were
    // opened. This flag shows that it ran.
    bool visto = false;
    w.ejecuta = [&](QDialog& d) {
        auto* l = qobject_cast<trips::TfrmViajeLinea*>(&d);
        if (!l) return int(QDialog::Rejected);
        visto = true;
        EXPECT_EQ(l->totalDivisa->text(), QStringLiteral("112,50"));
        EXPECT_EQ(l->totalTransportistaDivisa->text(), QStringLiteral("72,20"));
        EXPECT_EQ(l->cambioDivisa->text(), QStringLiteral("0,8889"));
        EXPECT_EQ(l->cambioDivisaTransportista->text(), QStringLiteral("1,1080"));
        l->cancelar->click();
        return l->result();
    };
    w.ModificarLinea();
    EXPECT_TRUE(visto);
}

// Whatever is typed first, the foreign total follows: a rate typed before the line has a total
// gives the foreign total once it has one (it used to stay 0 and be saved so); a foreign total
// keeps its amount when the price changes, the rate follows it.
TEST_F(LineaViaje, LaDivisaSigueAlTotalDeLaLineaSeaCualSeaElOrden)
{
    // The keys are a list of editors, given as pointers to members, with their texts in typing
    // order, because the order is what is being tested. An empty cambioTrans and totalTrans mean
    // that the carrier is never priced.
    struct Caso {
        const char* nombre;
        QList<std::pair<QLineEdit* trips::TfrmViajeLinea::*, const char*>> teclas;
        const char *cambio, *total, *cambioTrans, *totalTrans;
    };
    using L = trips::TfrmViajeLinea;
    // With a typed rate the foreign total is the total divided by it: 100 / 1.125 = 88.89 and 80 /
    // 0.8 = 100. With a typed foreign total the rate gives way: 100 / 112.50 = 0.8889, 80 / 50 =
    // 1.6 and, once the price is 200, 200 / 112.50 = 1.7778.
    const QList<Caso> casos = {
        {"cambio antes del precio",
         {{&L::cambioDivisa, "1,125"}, {&L::cambioDivisaTransportista, "0,8"}, {&L::cantidad, "1"}, {&L::precio, "100"}, {&L::precioTransportista, "80"}},
         "1,1250", "88,89", "0,8000", "100,00"},
        {"total antes del precio",
         {{&L::totalDivisa, "112,50"}, {&L::totalTransportistaDivisa, "50"}, {&L::cantidad, "1"}, {&L::precio, "100"}, {&L::precioTransportista, "80"}},
         "0,8889", "112,50", "1,6000", "50,00"},
        {"precio cambiado tras el total",
         {{&L::cantidad, "1"}, {&L::precio, "100"}, {&L::totalDivisa, "112,50"}, {&L::precio, "200"}}, "1,7778", "112,50", "", ""},
        {"cambio tras el precio", {{&L::cantidad, "1"}, {&L::precio, "100"}, {&L::cambioDivisa, "1,125"}}, "1,1250", "88,89", "", ""},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        const auto [ano, codigo] = viajeConLinea(3, [&](trips::TfrmViajeLinea& l) {
            l.concepto->setPlainText(QString::fromUtf8(c.nombre));
            // Each text is entered and left before the next, so the amounts are recalculated at
            // every step, also while the line still has no price.
            for (const auto& [editor, texto] : c.teclas) teclea(l.*editor, QString::fromUtf8(texto));
            EXPECT_EQ(l.cambioDivisa->text(), QString::fromLatin1(c.cambio));
            EXPECT_EQ(l.totalDivisa->text(), QString::fromLatin1(c.total));
            EXPECT_EQ(l.cambioDivisaTransportista->text(), QString::fromLatin1(c.cambioTrans));
            EXPECT_EQ(l.totalTransportistaDivisa->text(), QString::fromLatin1(c.totalTrans));
        });
        const QVariantMap clave{{"A", ano}, {"C", codigo}};
        const QString donde = QStringLiteral(" FROM VIAJESLINEAS WHERE EMPRESA = 1 AND ANO = :A AND CODVIAJE = :C");
        EXPECT_EQ(scalar("SELECT TOTALDIVISA" + donde, clave).value<Currency>(), dinero(QString::fromLatin1(c.total).replace(',', '.').toLatin1()));
        const QVariant trans = scalar("SELECT TOTALTRANSPORTISTADIVISA" + donde, clave);
        // A carrier without price has to leave the column null and not 0.
        if (QString::fromLatin1(c.totalTrans).isEmpty()) EXPECT_TRUE(trans.isNull());
        else EXPECT_EQ(trans.value<Currency>(), dinero(QString::fromLatin1(c.totalTrans).replace(',', '.').toLatin1()));
    }
}

// The loading and unloading panels: a catalogue company brings its tax id, branch and address
// and lists them; "Nueva" creates a company named as typed (linked to the customer while only
// the customer's places are listed); the places are saved with the line.
TEST_F(LineaViaje, LosPanelesDeCargaYDescargaTomanLaEmpresaYSusDirecciones)
{
    // Loading and unloading per line has to be on for the unloading panel to show, as the table of
    // modes further down also checks.
    ajusta([](TAjustesEmpresa& e) { e.EmpresaViajeLineaCargaDescarga = true; });
    exec("INSERT INTO EMPCARGADESCARGA (EMPRESA, CODIGO, NIF, NOMBRE) VALUES (1, 9001, 'B46000001', 'Frigoríficos Sur')");
    // The company gets a single address, so typing its name is enough to fill in the branch and
    // the address too.
    exec("INSERT INTO EMPCARGADESCARGADIRECCIONES (EMPRESA, CODEMPRESA, CODDIRECCION, DELEGACION, TIPOVIA, DIRECCION, NUMERO, "
         "LOCALIDAD, PROVINCIA, CODPOSTAL, PAIS, TELEFONO) VALUES (1, 9001, 1, 'Sevilla', 'C/', 'Pino', 4, 'Dos Hermanas', 'Sevilla', "
         "'41700', 'España', '955000111')");
    const auto [ano, codigo] = viajeConLinea(3, [&](trips::TfrmViajeLinea& l) {
        auto* p = l.findChild<trips::TframeLugaresLinea*>();
        ASSERT_TRUE(p);
        EXPECT_TRUE(p->isVisibleTo(&l));
        EXPECT_TRUE(p->descarga.grupo->isVisibleTo(&l));
        // Opciones gives the list offered by the editor passed to it, here the companies of the
        // catalogue.
        EXPECT_TRUE(p->Opciones(p->carga.empresa).contains(QStringLiteral("Frigoríficos Sur")));
        l.concepto->setPlainText(QStringLiteral("Porte frigorífico"));
        teclea(l.precio, QStringLiteral("90"));

        // Unloading at the catalogue company: its only branch, its address and lists of them.
        teclea(p->descarga.empresa, QStringLiteral("Frigoríficos Sur"));
        EXPECT_EQ(p->descarga.nif->text(), QStringLiteral("B46000001"));
        EXPECT_EQ(p->descarga.delegacion->text(), QStringLiteral("Sevilla"));
        EXPECT_EQ(p->descarga.localidad->text(), QStringLiteral("Dos Hermanas"));
        EXPECT_EQ(p->descarga.telefono->text(), QStringLiteral("955000111"));
        EXPECT_TRUE(p->descarga.direccion->text().contains(QStringLiteral("Pino")));
        EXPECT_EQ(p->Opciones(p->descarga.delegacion), QStringList{QStringLiteral("Sevilla")});
        EXPECT_EQ(p->Opciones(p->descarga.direccion), QStringList{p->descarga.direccion->text()});

        // A new loading company named as typed, linked to the customer while only its places show.
        p->verSoloCliente->setChecked(true);
        // Company 9001 was inserted without a link to the customer, so ticking the box takes it
        // off the list.
        EXPECT_FALSE(p->Opciones(p->carga.empresa).contains(QStringLiteral("Frigoríficos Sur")));
        teclea(p->carga.empresa, QStringLiteral("Naves Levante"));
        QStringList nombres;
        // The line dialog has a hook of its own for the dialogs it opens. The one set on the trip
        // window served only to open this line.
        l.ejecuta = [&](QDialog& d) {
            auto* e = qobject_cast<masterdata::TfrmEmpCargaDescarga*>(&d);
            EXPECT_TRUE(e);
            if (!e) return int(QDialog::Rejected);
            // Read before accepting, so it shows the name the company editor was opened with and
            // not one typed here.
            nombres << e->nombre->text();
            e->aceptar->click();
            return e->result();
        };
        // The argument chooses the side, false for loading and true for unloading. The result is
        // the code of the new company, or 0 when its editor is cancelled.
        const int nueva = p->NuevaEmpresa(false);
        EXPECT_GT(nueva, 0);
        EXPECT_EQ(nombres, QStringList{QStringLiteral("Naves Levante")});
        EXPECT_EQ(p->carga.empresa->text(), QStringLiteral("Naves Levante"));
        // The box is still ticked, so the new company can be listed only because it was linked to
        // the customer when it was created.
        EXPECT_EQ(p->Opciones(p->carga.empresa), QStringList{QStringLiteral("Naves Levante")});
        EXPECT_EQ(scalar("SELECT COUNT(*) FROM CLIENTEEMPRESADECARGA WHERE IDEMPRESADECARGA = :E AND IDCLIENTE = :C",
                         {{"E", nueva}, {"C", cliente}})
                      .toInt(),
                  1);
        // A cancelled editor writes nothing.
        l.ejecuta = [](QDialog&) { return int(QDialog::Rejected); };
        EXPECT_EQ(p->NuevaEmpresa(true), 0);
        // Cancelling has to leave the company that the unloading panel already showed.
        EXPECT_EQ(p->descarga.empresa->text(), QStringLiteral("Frigoríficos Sur"));
        p->verSoloCliente->setChecked(false);
        EXPECT_TRUE(p->Opciones(p->carga.empresa).contains(QStringLiteral("Frigoríficos Sur")));
        teclea(p->carga.referencia, QStringLiteral("REF-77"));
    });
    const QVariantMap clave{{"A", ano}, {"C", codigo}};
    const QString donde = QStringLiteral(" FROM VIAJESLINEAS WHERE EMPRESA = 1 AND ANO = :A AND CODVIAJE = :C");
    // The line keeps the names, tax id and town as texts in its own columns, separate for loading
    // and unloading, so each side is checked in its own.
    EXPECT_EQ(scalar("SELECT NOMBREEMPCARGADESCARGA" + donde, clave).toString(), QStringLiteral("Naves Levante"));
    EXPECT_EQ(scalar("SELECT ORDENDELCLIENTE" + donde, clave).toString(), QStringLiteral("REF-77"));
    EXPECT_EQ(scalar("SELECT NOMBREEMPDESCARGA" + donde, clave).toString(), QStringLiteral("Frigoríficos Sur"));
    EXPECT_EQ(scalar("SELECT NIFDESCARGA" + donde, clave).toString(), QStringLiteral("B46000001"));
    EXPECT_EQ(scalar("SELECT LOCALIDADDESCARGA" + donde, clave).toString(), QStringLiteral("Dos Hermanas"));
    // Saving the line must not add the company a second time.
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM EMPCARGADESCARGA WHERE EMPRESA = 1 AND NOMBRE = 'Naves Levante'").toInt(), 1);
}

// Where the panels show and when they are locked: mode 6 and weight or package tariffs have no
// places, one side only without loading and unloading per line, an invoiced trip locks them.
TEST_F(LineaViaje, LosPanelesSegunModoTarifaYFacturacion)
{
    // porLinea and facturado are the conditions; visibles, descarga and activos are what is
    // expected of the whole frame, of its unloading group and of whether the controls can be used.
    struct Caso {
        int modo;
        QString tipoTarifa;
        bool porLinea, facturado, visibles, descarga, activos;
    };
    const QList<Caso> casos = {
        {3, "Kilometraje", true, false, true, true, true},
        {3, "Peso", true, false, false, true, true},
        {3, "Bultos", true, false, false, true, true},
        {6, "Kilometraje", true, false, false, true, true},
        {1, "Concepto", false, false, true, false, true},
        {3, "Concepto", true, true, true, true, false},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.modo);
        SCOPED_TRACE(c.tipoTarifa.toStdString());
        ajusta([&](TAjustesEmpresa& e) { e.EmpresaViajeLineaCargaDescarga = c.porLinea; });
        TfrmViajes w(sesion);
        ASSERT_TRUE(w.Nuevo(c.modo));
        TDMViajes& dm = w.Modulo();
        dm.NuevaLinea();
        // The tariff type and the invoicing flag are set before the dialog is created, because the
        // first checks look at the state it starts in.
        dm.Lineas().setValue("TIPOTARIFA", c.tipoTarifa);
        // An invoiced trip is imitated by withdrawing this permission, without creating an
        // invoice.
        dm.PermitirFac = !c.facturado;
        trips::TfrmViajeLinea l(dm, &w);
        auto* p = l.findChild<trips::TframeLugaresLinea*>();
        ASSERT_TRUE(p);
        // The dialog is never shown in this test. isVisibleTo tells whether the frame would be
        // seen if it were, where isVisible would be false in every case.
        EXPECT_EQ(p->isVisibleTo(&l), c.visibles);
        // isHidden looks only at the group itself. In the weight, package and mode 6 cases the
        // frame is not shown, yet its unloading group has not been hidden on its own, so descarga
        // stays true there.
        EXPECT_EQ(!p->descarga.grupo->isHidden(), c.descarga);
        EXPECT_EQ(p->carga.grupo->isEnabled(), c.activos);
        EXPECT_EQ(p->verSoloCliente->isEnabled(), c.activos);
        // The tariff type chosen in the dialog shows or hides them at once.
        if (c.modo == 3 && !c.facturado) {
            // The type is written to the line's data and not to the combo, so this also shows that
            // the frame follows the field. "Kilometraje" changed to "Peso" hides it, and "Peso"
            // changed to "Concepto" shows it.
            dm.Lineas().setValue("TIPOTARIFA", c.visibles ? QStringLiteral("Peso") : QStringLiteral("Concepto"));
            EXPECT_EQ(p->isVisibleTo(&l), !c.visibles);
        }
        // The new line is dropped, since each case only looks at the dialog and saves nothing.
        dm.Lineas().cancel();
    }
}

// The customer's tariffs: the headers valid today (all when unticked), the grid of the line's
// type with the company's price columns under their titles; a double click on a price applies
// that column, on any other column the first.
TEST_F(LineaViaje, LasTarifasDelClienteSeAplicanConLaColumnaPulsada)
{
    // The titles are indexed from 1, one for each of the three price columns.
    ajusta([](TAjustesEmpresa& e) {
        e.EmpresaColumnasTarifas = 3;
        e.TituloTarifa[1] = QStringLiteral("Normal");
        e.TituloTarifa[2] = QStringLiteral("Urgente");
        e.TituloTarifa[3] = QStringLiteral("Nocturno");
    });
    // The tariffs are stored under the company that owns the customers: the one in the settings
    // when it is above 0, otherwise company 1.
    const int empresa = ajustes.EmpresaClientesEmpresa > 0 ? ajustes.EmpresaClientesEmpresa : 1;
    // The new tariffs continue after the highest number in use, base + 1 for the valid one and
    // base + 2 for the expired one, so they cannot collide with the demo data.
    const int base = scalar("SELECT COALESCE(MAX(IDTARIFA), 0) FROM TARIFAS").toInt();
    const QVariantMap p{{"E", empresa}, {"C", cliente}, {"T", base + 1}};
    // The dates are counted from today, so the test holds on any day. The first tariff runs from
    // 30 days ago to 30 days ahead and the second ended 300 days ago. The valid one has ANO 2020,
    // so it is the dates that decide.
    const QDate hoy = reloj::hoy();
    exec("INSERT INTO TARIFAS (EMPRESA, IDTARIFA, ANO, FECHAINICIO, FECHAFIN, DESCRIPCION, CLIENTE) "
         "VALUES (:E, :T, 2020, :I, :F, 'Tarifa vigente', :C)", {{"E", empresa}, {"C", cliente}, {"T", base + 1},
                                                                 {"I", hoy.addDays(-30)}, {"F", hoy.addDays(30)}});
    exec("INSERT INTO TARIFAS (EMPRESA, IDTARIFA, ANO, FECHAINICIO, FECHAFIN, DESCRIPCION, CLIENTE) "
         "VALUES (:E, :T, 2019, :I, :F, 'Tarifa caducada', :C)",
         {{"E", empresa}, {"C", cliente}, {"T", base + 2}, {"I", hoy.addDays(-400)}, {"F", hoy.addDays(-300)}});
    // The fourth price, 999, lies beyond the three columns the company uses. It is there to show
    // that the grid does not offer it.
    exec("INSERT INTO TARIFACONCEPTO (EMPRESA, CODCLIENTE, TARIFA, CODIGO, CONCEPTO, UNITARIO, IMPORTE, IMPORTE2, IMPORTE3, IMPORTE4) "
         "VALUES (:E, :C, :T, 1, 'Traslado de contenedor', 0, 100, 135.5, 160, 999)", p);

    const auto [ano, codigo] = viajeConLinea(3, [&](trips::TfrmViajeLinea& l) {
        auto* t = l.findChild<trips::TframeTarifasLinea*>();
        ASSERT_TRUE(t);
        EXPECT_TRUE(t->soloActivas->isChecked());
        // Reads the combo anew at each call, because ticking the box changes its contents.
        auto listadas = [t] {
            QStringList n;
            for (int i = 0; i < t->tarifas->count(); ++i) n << t->tarifas->itemText(i);
            return n;
        };
        EXPECT_TRUE(listadas().contains(QStringLiteral("Tarifa vigente")));
        EXPECT_FALSE(listadas().contains(QStringLiteral("Tarifa caducada")));
        t->tarifas->setCurrentIndex(t->tarifas->findText(QStringLiteral("Tarifa vigente")));
        // click() changes the box and sends its signals as a user's click does, so the list is
        // filled again, now with the expired tariff too.
        t->soloActivas->click();
        EXPECT_TRUE(listadas().contains(QStringLiteral("Tarifa caducada")));
        EXPECT_EQ(t->tarifas->currentText(), QStringLiteral("Tarifa vigente")) << "the selected header is kept";
        t->soloActivas->click();
        EXPECT_EQ(t->tarifas->currentText(), QStringLiteral("Tarifa vigente"));

        // setCurrentIndex does not send activated, which Qt keeps for a choice made by the user.
        // The signal is therefore sent by hand on the next line.
        l.tipoTarifa->setCurrentIndex(l.tipoTarifa->findText(QStringLiteral("Concepto")));
        emit l.tipoTarifa->activated(l.tipoTarifa->currentIndex());
        widgets::GridView* g = t->Grid(masterdata::MetodoTarifa::Concepto);
        ASSERT_TRUE(g);
        EXPECT_EQ(t->GridVisible(), g);
        ASSERT_EQ(g->model()->rowCount(), 1);
        QStringList visibles;
        // Only the headings of the columns in view are collected, so the comparison fails if
        // IMPORTE4 or an internal code column is showing.
        for (int c = 0; c < g->model()->columnCount(); ++c)
            if (!g->isColumnHidden(c)) visibles << g->model()->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
        EXPECT_EQ(visibles, (QStringList{"Concepto", "Normal", "Urgente", "Nocturno"}));

        // The "Urgente" column.
        EXPECT_TRUE(t->Aplica(masterdata::MetodoTarifa::Concepto, g->model()->index(0, g->columnOf(QStringLiteral("IMPORTE2")))));
        // The column of the clicked cell decides the price, here IMPORTE2 with 135.5. The editor
        // shows prices with four decimals.
        EXPECT_EQ(l.precio->text(), QStringLiteral("135,5000"));
        EXPECT_TRUE(l.concepto->toPlainText().contains(QStringLiteral("Traslado de contenedor")));
        // Any other column: the first price.
        EXPECT_TRUE(t->Aplica(masterdata::MetodoTarifa::Concepto, g->model()->index(0, g->columnOf(QStringLiteral("CONCEPTO")))));
        EXPECT_EQ(l.precio->text(), QStringLiteral("100,0000"));
        // The same action through the grid's signal, as a user would start it, this time on the
        // third price.
        emit g->doubleClicked(g->model()->index(0, g->columnOf(QStringLiteral("IMPORTE3"))));
        EXPECT_EQ(l.precio->text(), QStringLiteral("160,0000"));
    });
    // Each application replaces the price of the one before, so the row holds the last one, 160,
    // and neither 135.5 nor 100.
    EXPECT_EQ(scalar("SELECT IMPORTE FROM VIAJESLINEAS WHERE EMPRESA = 1 AND ANO = :A AND CODVIAJE = :C", {{"A", ano}, {"C", codigo}})
                  .value<Currency>(),
              Currency::fromInt(160));
}

} // namespace

// The line's places: the company's towns offered until a company is chosen, "Localizar" taking a
// company with the branch picked, the trip's customer copied as unloading place, and the sender
// and consignee chosen in the customer search.
TEST_F(LineaViaje, LaLineaLocalizaEmpresaCopiaClienteYTomaRemitente)
{
    // The second setting brings in the sender and consignee editors used at the end of the test.
    ajusta([](TAjustesEmpresa& e) {
        e.EmpresaViajeLineaCargaDescarga = true;
        e.EmpresaViajeLineaRemitente = true;
    });
    // A town with an unmistakable name shows whether the list is the general one of the company or
    // the places of a chosen loading company.
    exec("INSERT INTO POBLACIONES (EMPRESA, CODIGO, POBLACION, PROVINCIA, PAIS) VALUES (1, 9901, 'Zzzpueblo', 'Teruel', 'ES')");
    exec("INSERT INTO EMPCARGADESCARGA (EMPRESA, CODIGO, NIF, NOMBRE) VALUES (1, 9001, 'B46000001', 'Frigoríficos Sur')");
    // Two branches, so that the search has to bring the one picked. With a single one the right
    // branch would come out by itself.
    for (const char* sql :
         {"INSERT INTO EMPCARGADESCARGADIRECCIONES (EMPRESA, CODEMPRESA, CODDIRECCION, DELEGACION, DIRECCION, LOCALIDAD) "
          "VALUES (1, 9001, 1, 'Sevilla', 'Pino', 'Dos Hermanas')",
          "INSERT INTO EMPCARGADESCARGADIRECCIONES (EMPRESA, CODEMPRESA, CODDIRECCION, DELEGACION, DIRECCION, LOCALIDAD) "
          "VALUES (1, 9001, 2, 'Huelva', 'Roble', 'Moguer')"})
        exec(QString::fromUtf8(sql));
    // Gives the customer known values, so that each field copied to the unloading panel can be
    // compared.
    exec(QStringLiteral("UPDATE CLIENTES SET NIF = 'B12345678', TIPOVIA = 'C/', DIRECCION = 'Mayor', NUMERO = 7, CODPOSTAL = '46001', "
                        "LOCALIDAD = 'Valencia', PROVINCIA = 'Valencia', PAISCODIGO = 'ES', TELEFONO = '960000000' WHERE CODIGO = :C"),
         {{"C", cliente}});
    const QString nombreCliente = scalar(QStringLiteral("SELECT FIRST 1 NOMBRE FROM CLIENTES WHERE CODIGO = :C"), {{"C", cliente}}).toString();
    // The customer holds the country as the code ES while the panel shows its name, so the
    // expected text is looked up in the table of countries.
    const QString espana = scalar("SELECT NOMBRE FROM PAISES WHERE CODIGO = 'ES'").toString();
    // The highest code, where the trip's customer has the lowest, so that sender and customer can
    // be told apart.
    const int remitente = scalar("SELECT MAX(CODIGO) FROM CLIENTES WHERE EMPRESA = 1").toInt();
    const auto [ano, codigo] = viajeConLinea(3, [&](trips::TfrmViajeLinea& l) {
        auto* p = l.findChild<trips::TframeLugaresLinea*>();
        ASSERT_TRUE(p);
        EXPECT_TRUE(p->carga.persona->isVisibleTo(&l));
        EXPECT_TRUE(p->Opciones(p->carga.localidad).contains(QStringLiteral("Zzzpueblo")));
        EXPECT_TRUE(p->Opciones(p->descarga.localidad).contains(QStringLiteral("Zzzpueblo")));
        l.concepto->setPlainText(QStringLiteral("Porte"));
        teclea(l.precio, QStringLiteral("90"));

        // "Localizar": the company and the branch of the address chosen; its places replace the towns.
        QStringList vistos;
        // One hook answers both searches and tells them apart by the class of the dialog. vistos
        // notes each dialog opened through it.
        l.ejecuta = [&](QDialog& d) {
            vistos << d.objectName();
            if (auto* b = qobject_cast<masterdata::TfrmEmpCargaDescargaBusqueda*>(&d)) {
                b->criterio->setCurrentIndex(3);
                b->texto->setText(QStringLiteral("Frigoríficos"));
                b->Buscar();
                // The results have one row per address, and only the row of address 2, Huelva, is
                // chosen. If it were not listed, nothing would be chosen and the checks after the
                // click would fail.
                for (int i = 0; i < b->rejilla->shownRowCount(); ++i)
                    if (b->rejilla->cellValue(i, QStringLiteral("CODDIRECCION")).toInt() == 2) b->Elige(i);
                return b->result();
            }
            if (auto* c = qobject_cast<masterdata::TfrmClienteBusqueda*>(&d)) {
                c->buscarPor->setCurrentIndex(0);
                c->busqueda->setText(QString::number(remitente));
                c->Buscar();
                // The row is chosen by comparing the whole code, so other rows in the result do no
                // harm.
                for (int i = 0; i < c->grid->shownRowCount(); ++i)
                    if (c->grid->cellValue(i, QStringLiteral("CODIGO")).toInt() == remitente) c->Elige(i);
                return c->result();
            }
            return int(QDialog::Rejected);
        };
        p->carga.localizar->click();
        EXPECT_EQ(p->carga.empresa->text(), QStringLiteral("Frigoríficos Sur"));
        EXPECT_EQ(p->carga.delegacion->text(), QStringLiteral("Huelva"));
        EXPECT_EQ(p->carga.nif->text(), QStringLiteral("B46000001"));
        // Once a company is chosen, the town list offers that company's places and no longer the
        // general towns.
        EXPECT_FALSE(p->Opciones(p->carga.localidad).contains(QStringLiteral("Zzzpueblo")));

        // The customer as unloading place.
        p->descarga.copiaCliente->click();
        EXPECT_EQ(p->descarga.empresa->text(), nombreCliente);
        EXPECT_EQ(p->descarga.nif->text(), QStringLiteral("B12345678"));
        EXPECT_TRUE(p->descarga.direccion->text().contains(QStringLiteral("Mayor")));
        EXPECT_EQ(p->descarga.codPostal->text(), QStringLiteral("46001"));
        EXPECT_EQ(p->descarga.localidad->text(), QStringLiteral("Valencia"));
        EXPECT_EQ(p->descarga.pais->text(), espana);
        EXPECT_EQ(p->descarga.telefono->text(), QStringLiteral("960000000"));
        // Copying the customer fills in no branch, so the editor has to remain empty.
        EXPECT_TRUE(p->descarga.delegacion->text().isEmpty());

        // The sender from the customer search; a search closed without a choice keeps the consignee.
        emit p->carga.persona->ButtonClick();
        EXPECT_EQ(p->carga.persona->Value(), QString::number(remitente));
        // From here on every dialog is closed without a choice. This hook does not write to
        // vistos, so the 2 counted below are the company search and the sender search.
        l.ejecuta = [](QDialog&) { return int(QDialog::Rejected); };
        EXPECT_FALSE(p->BuscaPersona(true));
        EXPECT_TRUE(p->descarga.persona->Value().isEmpty());
        EXPECT_EQ(vistos.size(), 2);
    });
    const QVariantMap clave{{"A", ano}, {"C", codigo}};
    const QString donde = QStringLiteral(" FROM VIAJESLINEAS WHERE EMPRESA = 1 AND ANO = :A AND CODVIAJE = :C");
    EXPECT_EQ(scalar("SELECT NOMBREEMPCARGADESCARGA" + donde, clave).toString(), QStringLiteral("Frigoríficos Sur"));
    EXPECT_EQ(scalar("SELECT DELEGACIONEMPCARGADESCARGA" + donde, clave).toString(), QStringLiteral("Huelva"));
    EXPECT_EQ(scalar("SELECT NOMBREEMPDESCARGA" + donde, clave).toString(), nombreCliente);
    EXPECT_EQ(scalar("SELECT CODPOSTALDESCARGA" + donde, clave).toString(), QStringLiteral("46001"));
    EXPECT_EQ(scalar("SELECT REMITENTE" + donde, clave).toInt(), remitente);
    // The consignee was never chosen, so its column must be null and not 0.
    EXPECT_TRUE(scalar("SELECT CONSIGNATARIO" + donde, clave).isNull());
}

namespace {

// The line editor's columns and captions as the dialog lists them.
const struct {
    // The name under which the dialog gives out its editor. It is a column of the line except for
    // pnlDivisa, which names a panel. Vehicle and trailer appear twice with the same caption, once
    // as a list and once as a typed plate.
    const char* campo;
    const char* etiqueta;
} kCamposLinea[] = {
    {"CONCEPTO", "Concepto:"}, {"TIPOCONCEPTO", "Tipo:"}, {"OBSERVACIONES", "Observaciones:"},
    {"TIPOTARIFA", "Tipo de tarifa:"}, {"TIPOCARGA", "Tipo:"},
    {"KILOMETROS", "Cant.:"}, {"TIPOUNIDADES", "Unidades:"}, {"IMPORTE", "Importe:"}, {"PRECIOUNITARIO", "Unitario"},
    {"COBRARVUELTA", "Vuelta"}, {"DESCUENTO", "% Dto.:"}, {"TIPOIMPUESTO", "Impuesto:"}, {"TIPOIVA", "% IVA:"},
    {"SUPLIDOS", "Supl."}, {"APLICARINCREMENTOESPECIAL1", "Incr. especial 1"}, {"APLICARINCREMENTOESPECIAL2", "Incr. especial 2"},
    {"INCREMENTOESPECIAL2ACUMULATIVO", "Incr. 2º acumulativo"}, {"TOTALIMPORTE", "Subtotal:"},
    {"TOTALINCREMENTOESPECIAL1", "Incr. especial 1:"}, {"TOTALINCREMENTOESPECIAL2", "Incr. especial 2:"},
    {"TOTALCONINCREMENTO", "Total:"}, {"FACTURA", "Factura:"}, {"FACTURARECIBIDA", "F/rec.:"}, {"GRUPAJE", "Grupaje:"},
    {"MOSTRARENLISTADOS", "Mostrar en listados"}, {"pnlDivisa", "Cambio/Precio:"},
    {"TRANSPORTISTA", "Transportista:"}, {"VEHICULO", "Vehículo:"}, {"VEHICULOMATRICULA", "Vehículo:"}, {"REMOLQUE", "Remolque:"},
    {"REMOLQUEMATRICULA", "Remolque:"}, {"VEHICULOTIPO", "Tipo:"}, {"TRANSCONTACTO", "Contacto:"}, {"TRANSCONTACTOEMAIL", "E-mail:"},
    {"CANTIDADTRANSPORTISTA", "C.:"}, {"PRECIOTRANSPORTISTA", "Precio transportista:"}, {"PRECIOTRANSPORTISTAMANUAL", "Precio:"},
    {"TRANSPORTISTACOMISIONPORCENTAJE", "% Comisión:"}, {"USARDESCUENTOENTRANSPORTISTA", "Dto."},
    {"APLICARINCREMENTOESPECIALTRANS1", "Incr. especial 1"}, {"APLICARINCREMENTOESPECIALTRANS2", "Incr. especial 2"},
    {"TOTALTRANSPORTISTA", "Subtotal:"}, {"TOTALINCREMENTOTRANSPOR", "Incrementos:"}, {"TOTALTRANSPORTISTACONINCREMENTO", "Total:"},
    {"CONDUCTOR", "Conductor:"}, {"KMINICIO", "Km. ini.:"}, {"KMFIN", "Fin:"}, {"KMVACIO", "Vacío:"},
    {"CANTIDADCONDUCTOR", "C.:"}, {"PRECIOCONDUCTOR", "Precio conductor:"}, {"PRECIOCONDUCTORMANUAL", "Precio:"},
    {"CONDUCTORCOMISIONPORCENTAJE", "% Comisión:"}, {"USARDESCUENTOENCONDUCTOR", "Dto."},
    {"APLICARINCREMENTOESPECIALCOND1", "Incr. especial 1"}, {"APLICARINCREMENTOESPECIALCOND2", "Incr. especial 2"},
    {"TOTALCONDUCTOR", "Subtotal:"}, {"TOTALINCREMENTOCOND", "Incrementos:"}, {"TOTALCONDUCTORCONINCREMENTO", "Total:"},
};

// The loading and unloading company columns of the places frame, with their captions.
const struct {
    // The name is compared with the objectName of the line edits in the loading group, so it has
    // to be written exactly as there.
    const char* campo;
    const char* etiqueta;
} kCamposLugares[] = {
    {"NOMBREEMPCARGADESCARGA", "Empresa:"}, {"DELEGACIONEMPCARGADESCARGA", "Delegación:"}, {"DIRECCIONEMPCARGADESCARGA", "Dirección:"},
    {"TELEFONOEMPRESADECARGA", "Teléfono:"}, {"CIFEMPCARGADESCARGA", "NIF/CIF:"}, {"HORARIOEMPCARGADESCARGA", "Horario:"},
    {"ORDENDELCLIENTE", "Ref. carga cliente:"}, {"PAISEMPCARGADESCARGA", "País:"}, {"CODPOSTALEMPCARGADESCARGA", "C. P.:"},
    {"PROVINCIAEMPCARGADESCARGA", "Prov.:"}, {"LOCALIDADEMPCARGADESCARGA", "Localidad:"},
};

} // namespace

TEST_F(LineaViaje, ElEditorMuestraCadaCampoDeLaLineaConSuEtiquetaYCabeEnPantalla)
{
    // Every optional block on: several carriers, contacts, kilometres, concept types, currency.
    ajusta([](TAjustesEmpresa& e) {
        e.EmpresaViajeContactoTransportista = true;
        e.EmpresaViajeKilometrajeVehiculos = true;
        e.EmpresaViajeKmInicioFin = true;
        e.EmpresaViajeKmVacio = true;
        e.EmpresaViajeTipoConcepto = true;
        e.EmpresaViajeLineaRemitente = true;
        e.EmpresaCALCULOKILOMETROS = 2;
    });
    TfrmViajes w(sesion);
    w.show();
    ASSERT_TRUE(w.Nuevo(3));
    // Set before the line is added, as the block of carrier fields in the line editor is meant for
    // trips with several carriers.
    w.Modulo().Viajes().setValue("TRANSPORTISTASVARIOS", 1);
    w.Modulo().NuevaLinea();
    // Two rounds over the same pending line: first the vehicle and trailer as lists, then as typed
    // plates. Each round creates its own dialog after the settings have changed.
    for (const bool vehiculoTexto : {false, true}) {
        ajusta([&](TAjustesEmpresa& e) {
            e.EmpresaViajeMatriculaTexto = vehiculoTexto;
            e.EmpresaViajeRemolqueTexto = vehiculoTexto;
        });
        trips::TfrmViajeLinea l(w.Modulo());
        l.start();
        for (const auto& c : kCamposLinea) {
            SCOPED_TRACE(c.campo);
            const QString campo = QString::fromUtf8(c.campo);
            // Fatal, because without an editor the caption and visibility checks for that field
            // would mean nothing.
            ASSERT_TRUE(l.Control(campo)) << "no editor";
            EXPECT_EQ(l.Etiqueta(campo), QString::fromUtf8(c.etiqueta));
            // The vehicle shows the plate or the list, as the company enters it; the load type only
            // without loading and unloading per line.
            const bool texto = campo.endsWith(QLatin1String("MATRICULA"));
            const bool lista = campo == QLatin1String("VEHICULO") || campo == QLatin1String("REMOLQUE");
            // In the first round VEHICULOMATRICULA is hidden and VEHICULO shown, in the second the
            // other way round. GRUPAJE is hidden in both, and pnlDivisa is shown because the
            // fixture turns the currency on.
            const bool oculto = (texto && !vehiculoTexto) || (lista && vehiculoTexto) || campo == QLatin1String("GRUPAJE")
                                || campo == QLatin1String("pnlDivisa") && !ajustes.FacturaUsarDivisa;
            EXPECT_EQ(l.Tabla().isShown(campo), !oculto);
        }
        auto* lugares = l.findChild<trips::TframeLugaresLinea*>();
        ASSERT_TRUE(lugares);
        for (const auto& c : kCamposLugares) {
            SCOPED_TRACE(c.campo);
            QLineEdit* e = nullptr;
            for (QLineEdit* x : lugares->carga.grupo->findChildren<QLineEdit*>())
                if (x->objectName() == QString::fromUtf8(c.campo)) e = x;
            ASSERT_TRUE(e);
            // The caption is taken from the form layout, which pairs each field with its label.
            // labelForField gives null for a field that is not in the layout, and the assertion
            // after it catches that.
            auto* f = qobject_cast<QFormLayout*>(lugares->carga.grupo->layout());
            ASSERT_TRUE(f);
            auto* etiqueta = qobject_cast<QLabel*>(f->labelForField(e));
            ASSERT_TRUE(etiqueta);
            EXPECT_EQ(etiqueta->text(), QString::fromUtf8(c.etiqueta));
        }
        // With all of it the dialog still fits a 1366 x 768 screen, "Aceptar" included.
        l.show();
        // Lets the pending layout and show events run, so that the sizes measured below are the
        // final ones.
        QApplication::processEvents();
        // sizeHint leaves out the window frame and frameGeometry includes it, hence the two
        // limits: 768 - 740 = 28 pixels remain for the frame.
        EXPECT_LE(l.sizeHint().height(), 740);
        EXPECT_LE(l.frameGeometry().height(), 768);
        // Maps the bottom edge of the button to the dialog, so a button pushed out of view is
        // noticed even when the window itself is small enough.
        EXPECT_LE(l.aceptar->mapTo(&l, QPoint(0, l.aceptar->height())).y(), 740);
    }
    // The line was added only to open the dialogs and is dropped without saving.
    w.Modulo().Lineas().cancel();
}

TEST_F(LineaViaje, UnaLineaExpressSeValoraConLaTerceraColumnaYSeGuardaSinCambiosAlReabrirla)
{
    ajusta([](TAjustesEmpresa& e) {
        e.EmpresaColumnasTarifas = 3;
        e.TituloTarifa[1] = QStringLiteral("Normal");
        e.TituloTarifa[2] = QStringLiteral("Urgente");
        // The title of a price column is also the load type that selects it, so choosing "Express"
        // has to take the third price.
        e.TituloTarifa[3] = QStringLiteral("Express");
    });
    const int empresa = ajustes.EmpresaClientesEmpresa > 0 ? ajustes.EmpresaClientesEmpresa : 1;
    const int tarifa = scalar("SELECT COALESCE(MAX(IDTARIFA), 0) FROM TARIFAS").toInt() + 1;
    const QDate hoy = reloj::hoy();
    exec("INSERT INTO TARIFAS (EMPRESA, IDTARIFA, ANO, FECHAINICIO, FECHAFIN, DESCRIPCION, CLIENTE) "
         "VALUES (:E, :T, 2020, :I, :F, 'Tarifa vigente', :C)",
         {{"E", empresa}, {"C", cliente}, {"T", tarifa}, {"I", hoy.addDays(-30)}, {"F", hoy.addDays(30)}});
    // UNITARIO is 1, so the amounts are prices per unit and the total grows with the quantity. The
    // three prices differ, so the editor shows which column was applied.
    exec("INSERT INTO TARIFACONCEPTO (EMPRESA, CODCLIENTE, TARIFA, CODIGO, CONCEPTO, UNITARIO, IMPORTE, IMPORTE2, IMPORTE3) "
         "VALUES (:E, :C, :T, 1, 'Paquete urgente', 1, 10, 12.5, 17.25)",
         {{"E", empresa}, {"C", cliente}, {"T", tarifa}});

    const auto [ano, codigo] = viajeConLinea(3, [&](trips::TfrmViajeLinea& l) {
        l.tipoTarifa->setCurrentIndex(l.tipoTarifa->findText(QStringLiteral("Concepto")));
        emit l.tipoTarifa->activated(l.tipoTarifa->currentIndex());
        auto* t = l.findChild<trips::TframeTarifasLinea*>();
        ASSERT_TRUE(t);
        t->tarifas->setCurrentIndex(t->tarifas->findText(QStringLiteral("Tarifa vigente")));
        widgets::GridView* g = t->Grid(masterdata::MetodoTarifa::Concepto);
        ASSERT_TRUE(g);
        ASSERT_EQ(g->model()->rowCount(), 1);
        // Applied from a column that is not a price, so the line starts with the first one, 10.
        EXPECT_TRUE(t->Aplica(masterdata::MetodoTarifa::Concepto, g->model()->index(0, g->columnOf(QStringLiteral("CONCEPTO")))));
        EXPECT_EQ(l.precio->text(), QStringLiteral("10,0000"));
        auto* tipo = qobject_cast<QComboBox*>(l.Control(QStringLiteral("TIPOCARGA")));
        ASSERT_TRUE(tipo);
        tipo->setCurrentIndex(tipo->findText(QStringLiteral("Express")));
        // findText gives -1 when the title is not in the list, and the test stops here instead of
        // sending that index to the dialog.
        ASSERT_GE(tipo->currentIndex(), 0);
        // Sent by hand, as setCurrentIndex does not do it. The line is priced again from the
        // tariff already applied, and 10 becomes 17.25.
        emit tipo->activated(tipo->currentIndex());
        EXPECT_EQ(l.precio->text(), QStringLiteral("17,2500"));
        // Four decimals on purpose: a quantity shortened on the way to the table, or when it is
        // read back, would show in the checks below.
        teclea(l.cantidad, QStringLiteral("12,3456"));
    });
    const QVariantMap clave{{"A", ano}, {"C", codigo}};
    // The %1 is filled with the column name by arg, because a name cannot be passed as a query
    // parameter as the year and the number are.
    const char* fila = "SELECT %1 FROM VIAJESLINEAS WHERE EMPRESA = 1 AND ANO = :A AND CODVIAJE = :C";
    auto columna = [&](const char* c) { return scalar(QString::fromLatin1(fila).arg(QString::fromLatin1(c)), clave); };
    EXPECT_EQ(columna("TIPOCARGA").toString(), QStringLiteral("Express"));
    EXPECT_EQ(columna("IMPORTE").value<Currency>(), dinero("17.25"));
    EXPECT_EQ(columna("KILOMETROS").value<Currency>(), dinero("12.3456"));
    const Currency total = columna("TOTALIMPORTE").value<Currency>();
    // 12.3456 x 17.25 = 212.9616. The range leaves the last decimals open, but a quantity cut to
    // 12.34 would give 212.865 and one rounded to 12.35 would give 213.0375, both outside it.
    EXPECT_GT(total, dinero("212.9")) << "12.3456 per unit at 17.25";
    EXPECT_LT(total, dinero("213"));

    // Opened and accepted untouched: the line is saved as it was.
    {
        // The block closes this second window before the columns are read again.
        TfrmViajes w(sesion);
        ASSERT_TRUE(w.Modifica(ano, codigo));
        w.ejecuta = [&](QDialog& d) {
            auto* l = qobject_cast<trips::TfrmViajeLinea*>(&d);
            EXPECT_TRUE(l);
            if (!l) return int(QDialog::Rejected);
            l->show();
            EXPECT_EQ(l->cantidad->text(), QStringLiteral("12,3456"));
            l->aceptar->click();
            return l->result();
        };
        // Makes the only line the current one, so that ModificarLinea has a line to open.
        w.GridLineas()->setCurrentIndex(w.GridLineas()->model()->index(0, 0));
        ASSERT_TRUE(w.ModificarLinea());
        w.aceptar->click();
        ASSERT_EQ(w.result(), QDialog::Accepted) << dialogs.texts().join(" | ").toStdString();
    }
    EXPECT_EQ(columna("TIPOCARGA").toString(), QStringLiteral("Express"));
    EXPECT_EQ(columna("IMPORTE").value<Currency>(), dinero("17.25"));
    EXPECT_EQ(columna("KILOMETROS").value<Currency>(), dinero("12.3456"));
    // Compared with the exact total read before reopening, so a recalculation that changed even
    // the last decimal would be noticed.
    EXPECT_EQ(columna("TOTALIMPORTE").value<Currency>(), total);
}

TEST_F(LineaViaje, SinDelegacionNoSeAnadenLineasDondeLaEmpresaLaExige)
{
    ajusta([](TAjustesEmpresa& e) { e.EmpresaViajeDelegacionObligatoria = true; });
    TfrmViajes w(sesion);
    w.show();
    ASSERT_TRUE(w.Nuevo(3));
    // Counts the dialogs opened, to tell a refusal before the editor opens from an editor that was
    // opened and cancelled.
    int abiertos = 0;
    w.ejecuta = [&](QDialog&) {
        ++abiertos;
        return int(QDialog::Rejected);
    };
    // The branch is cleared explicitly, so the test does not depend on what a new trip starts
    // with.
    w.Modulo().Viajes().setValue("DELEGACION", QVariant());
    EXPECT_FALSE(w.AnadirLinea());
    EXPECT_EQ(abiertos, 0);
    // The refusal must not leave a half-made line in the trip.
    EXPECT_EQ(w.Modulo().Lineas().rowCount(), 0);
    EXPECT_TRUE(dialogs.texts().contains(QStringLiteral("No se puede valorar un transporte sin delegación especificada.")));
    // With a branch the line editor opens.
    const int delegacion = scalar("SELECT MIN(CODIGO) FROM DELEGACIONES WHERE EMPRESA = 1").toInt();
    // MIN over no rows gives null, which becomes 0, so this part runs only if the company has a
    // branch.
    if (delegacion > 0) {
        w.Modulo().Viajes().setValue("DELEGACION", delegacion);
        // The result is not checked, because the hook rejects the dialog. What matters is that
        // this time it was opened.
        w.AnadirLinea();
        EXPECT_EQ(abiertos, 1);
    }
}
