// A clerk's day on the program as shipped: a fresh home with the demo company made by the shipped
// velmora-demo, the program's own assembly and settings, and its windows driven as a clerk drives
// them, with the database and the files checked after each step. The steps run in order in one
// process (one test each, named after the step); a step whose earlier step failed is skipped
// naming it. After each step the screen is saved as NN-paso.png in $VELMORA_ACEPTACION_FOTOS.
#include <QAbstractItemModel>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QDialog>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTableWidget>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <set>

#include "apps/velmora/tests/PasosAceptacion.h"
#include "accounting/EnlaceContable.h"
#include "accounting/ui/ContaFacturas.h"
#include "treasury/ui/ContaRemesas.h"
#include "treasury/ui/FacturaAjena.h"
#include "treasury/ui/FacturaAjenaLinea.h"
#include "apps/velmora/Programa.h"
#include "base/Reloj.h"
#include "core/Configuracion.h"
#include "core/Mensajes.h"
#include "core/OpcionesPrograma.h"
#include "core/ui/ConfiguracionEmpresa.h"
#include "core/ui/OpcionesPrograma.h"
#include "accounting/ui/ConexionSII.h"
#include "core/DModPrincipal.h"
#include "core/EmpresaActual.h"
#include "core/Seguridad.h"
#include "core/tests/ScriptedDialogs.h"
#include "core/ui/CopiaSeguridadVentanas.h"
#include "core/ui/Login.h"
#include "core/ui/Principal.h"
#include "db/Query.h"
#include "db/Transaction.h"
#include "masterdata/ui/VentanasClientes.h"
#include "platform/Recursos.h"
#include "platform/SpecialFolders.h"
#include "trips/ui/PanelesLinea.h"
#include "trips/ui/VentanaViaje.h"
#include "trips/ui/ViajesPrincipal.h"
#include "widgets/EditWindow.h"
#include "widgets/VelEditComboButton.h"
#include "widgets/GridView.h"
#include "widgets/ListWindow.h"
#include "widgets/DateBox.h"
#include "treasury/Remesa.h"
#include "treasury/ui/RemRemesa.h"
#include "treasury/ui/RemPrincipal.h"
#include "treasury/sepa/SEPACommon.h"
#include "treasury/tests/SepaSchemaValidator.h"
#include "accounting/tests/SiiPruebas.h"
#include "sales/FacturaCampos.h"
#include "sales/ui/FacturacionViajes.h"
#include "sales/ui/FacturasPrincipal.h"
#include "output/ui/VelRavePreview.h"
#include "output/ui/CorreoElectronico.h"
#include "output/tests/MailTestServers.h"
#include "output/tests/CorreoVistaPrevia.h"
#include "core/ui/CorreoPrueba.h"

namespace {

// Googletest builds a new fixture object for each test, so what one step hands to the next lives
// in static members. Step 3 fills the tariff customer and the new trip, step 4 the list of three
// trips, step 5 the invoice key and step 8 the remittance. A step that reads one of these names
// the step it relies on in PASO, so a new dependency between steps has to be added there too.
class Aceptacion : public PasosAceptacion {
protected:
    // What the steps hand on.
    static inline int clienteNuevo = 0;
    // Chosen by step 3 because it has a route tariff. Steps 4 and 6 use the same customer, so that
    // the trips they find can be billed beside the new one.
    static inline int clienteTarifa = 0;
    // With company 1 these two identify the trip made in step 3. Both stay 0 until that step has
    // found the trip in the database.
    static inline int anoViaje = 0, codigoViaje = 0;
    // The order matters: element 0 is the trip made in step 3 and the other two come from the demo
    // data. Step 5 bills elements 0 and 1, step 6 bills element 2.
    static inline QList<int> viajes;     // the three trips printed and invoiced
    static inline QString facturaLista;  // "SERIE|ANO|NUMERO" of the new trip's invoice
    // Zero means that no remittance has been made. Step 12 tests for that before it looks for the
    // remittance in the restored database.
    static inline int remesa = 0;

    // The three accessors cut the key by position: "A|2026|15" gives series "A", year 2026 and
    // number 15. While the key is empty they give an empty series and zeros, which match no
    // invoice in the list.
    static QString serie() { return facturaLista.section(u'|', 0, 0); }
    static int anoFactura() { return facturaLista.section(u'|', 1, 1).toInt(); }
    static int numeroFactura() { return facturaLista.section(u'|', 2, 2).toInt(); }
    // The condition comes without its WHERE, and its columns carry no table alias, so it suits
    // queries that read from FACTURAS alone. For the key "A|2026|15" it reads EMPRESA = 1 AND
    // SERIE = 'A' AND ANO = 2026 AND NUMERO = 15.
    static QString claveFactura()
    {
        return QStringLiteral("EMPRESA = 1 AND SERIE = '%1' AND ANO = %2 AND NUMERO = %3").arg(serie()).arg(anoFactura()).arg(numeroFactura());
    }
    // A received invoice opened from its key and posted through its "Contabilizar" button.
    static bool contabilizaRecibida(const treasury::TClaveFacturaAjena& clave)
    {
        // A QPointer turns null when the window is destroyed. Posting may end the window's life,
        // which is why the pointer is tested again before each later use.
        QPointer<treasury::TfrmFacturaAjena> w = treasury::AbreFacturaAjena(sesion(), clave);
        if (!w) return false;
        // The page that holds the button, as the clerk brings it up.
        for (QTabWidget* t : w->findChildren<QTabWidget*>())
            for (int i = 0; i < t->count(); ++i)
                if (t->widget(i)->isAncestorOf(w->btnContabilizar)) t->setCurrentIndex(i);
        asienta();
        // The answer is set before the click, because a question raised while the click is being
        // handled needs it at once.
        dialogs->answer(idYes);
        QTest::mouseClick(w->btnContabilizar, Qt::LeftButton);
        asienta();
        // A second Yes is set just when the window still reports changes, ahead of the close that
        // could ask about them.
        if (w && w->isModified()) dialogs->answer(idYes);
        if (w) w->close();
        asienta();
        // True means that the window opened and its button was pressed, not that an entry was
        // made. Callers read ASIENTO from the database to learn that.
        return true;
    }
    // The invoice list with the new trip's invoice selected.
    static sales::TfrmFacturasPrincipal* listaConLaFactura()
    {
        // Opens the list from the menu, reloads it and clicks the row whose number, series and
        // year all match. The number alone would not do, as it can repeat in another series or
        // year. Null means that the list did not open or does not show the invoice.
        auto* lista = qobject_cast<sales::TfrmFacturasPrincipal*>(abre("MnuFacturas", "frmFacturasPrincipal"));
        if (!lista) return nullptr;
        lista->RefrescaGrid();
        asienta();
        widgets::GridView* g = lista->grid();
        // Rows left selected by an earlier step would otherwise join the clicked one, and step 7
        // expects exactly one selected invoice.
        g->clearSelection();
        for (int r = 0; r < g->shownRowCount(); ++r)
            if (g->cellValue(r, QStringLiteral("NUMERO")).toInt() == numeroFactura() && g->cellValue(r, QStringLiteral("SERIE")).toString() == serie() &&
                g->cellValue(r, QStringLiteral("ANO")).toInt() == anoFactura()) {
                // A hidden column has no area on screen to click, so the first visible one is
                // looked for. With columns 0 and 1 hidden the loop stops at 2, and the bound keeps
                // it from passing the last column.
                int columna = 0;
                while (columna + 1 < g->model()->columnCount() && g->isColumnHidden(columna)) ++columna;
                const QModelIndex i = g->model()->index(r, columna);
                // The row has to be scrolled into view first: visualRect gives a place outside the
                // viewport for a row that is scrolled away, and the click would miss it.
                g->scrollTo(i);
                QTest::mouseClick(g->viewport(), Qt::LeftButton, Qt::NoModifier, g->visualRect(i).center());
                return lista;
            }
        return nullptr;
    }
};

} // namespace

// Logs in twice, first with a wrong password, and builds the main window once the good one has
// been tried. Later steps open their lists through that window, so nearly all of them depend,
// directly or through another step, on this one.
TEST_F(Aceptacion, Paso01_Entrar)
{
    PASO(QStringLiteral("Entrar"));
    ASSERT_EQ(seguridad->ModoSeguridad(), TModoSeguridad::msInterno) << en();
    // A wrong password is refused; the clerk's own is taken.
    for (const auto& [clave, entra] : {std::pair{QStringLiteral("mala"), false}, std::pair{QStringLiteral("facturacion.demo"), true}}) {
        // A new dialog for each attempt keeps the results apart. QDialog starts out as Rejected,
        // so the refused attempt passes when the dialog has simply not been accepted.
        TfrmLogin d(*seguridad);
        d.show();
        teclea(d.edtUsuario, QStringLiteral("facturacion"));
        teclea(d.edtClave, clave);
        QTest::mouseClick(d.btnAceptar, Qt::LeftButton);
        EXPECT_EQ(d.result() == QDialog::Accepted, entra) << en() << clave.toStdString() << mensajes();
    }
    // The window outlives this test: it is kept in a shared pointer variable of the fixture, and
    // the steps that follow drive the same one.
    principal = new TfrmPrincipal(seguridad, perfil);
    principal->resize(1280, 900);
    principal->show();
    // Clicks and screenshots need a window that is really on screen, so the step stops here if it
    // is not exposed.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(principal)) << en();
    ASSERT_NE(principal->Accion(QStringLiteral("MnuClientes")), nullptr) << en();
}

// Fills in a customer through the form and its two child dialogs, then reads everything back by
// SQL. What is checked is therefore what was stored, not what the form shows.
TEST_F(Aceptacion, Paso02_ClienteConContactosYBanco)
{
    PASO(QStringLiteral("Cliente con contactos y banco"), {"Entrar"});
    auto* lista = qobject_cast<widgets::ListWindow*>(abre("MnuClientes", "frmClientePrincipal"));
    ASSERT_NE(lista, nullptr) << en() << "no se abre la lista de clientes";
    lista->nuevo->trigger();
    asienta();
    QPointer<masterdata::TfrmCliente> w = enAreaDeTrabajo<masterdata::TfrmCliente>();
    ASSERT_TRUE(w) << en() << "«Nuevo» no abre la ficha del cliente";
    QTest::keyClicks(w->nombre, QStringLiteral("Frutas del Turia"));
    // Typed in lower case with a hyphen and a dot on purpose. The field has to turn "b-46.123469"
    // into "B46123469", and the query that finds the saved customer relies on that form.
    QTest::keyClicks(w->nif, QStringLiteral("b-46.123469"));
    EXPECT_EQ(w->nif->text(), QStringLiteral("B46123469")) << en();
    // Two contacts and an account, each through its button on "Datos ampliados".
    for (const QString& nombre : {QStringLiteral("Ana Peris"), QStringLiteral("Joan Climent")}) {
        // The callback is registered before the button is clicked, since it has to be waiting when
        // the dialog appears. It is registered again for each contact, and it holds its own copy
        // of the name.
        alAparecer<masterdata::TfrmClienteContacto>([nombre](masterdata::TfrmClienteContacto* d) {
            QTest::keyClicks(d->nombre, nombre);
            // The address comes from the first word of the name in lower case: "Ana Peris" gives
            // "ana" before the at sign.
            QTest::keyClicks(d->email, nombre.section(u' ', 0, 0).toLower() + QStringLiteral("@frutasturia.es"));
            d->aceptar->click();
        });
        QPushButton* b = hijo<QPushButton>(w, QStringLiteral("ContactosNuevo"));
        ASSERT_NE(b, nullptr) << en();
        b->click();
    }
    alAparecer<masterdata::TfrmClienteBancos>([](masterdata::TfrmClienteBancos* d) {
        // The four boxes of a Spanish account number: bank, branch, check digits and account. No
        // IBAN is typed; the stored one is checked further down.
        const QStringList partes = {"2100", "0418", "45", "0200051332"};
        for (int i = 0; i < 4; ++i) teclea(d->ccc[i], partes[i]);
        d->aceptar->click();
    });
    QPushButton* banco = hijo<QPushButton>(w, QStringLiteral("BancosNuevo"));
    ASSERT_NE(banco, nullptr) << en();
    banco->click();
    // The contact can be picked by name only after both dialogs have been accepted. The database
    // keeps a contact number instead, so the check below joins back to the name.
    w->contactoPrincipal->setCurrentText(QStringLiteral("Ana Peris"));
    foto();
    w->aceptar->click();
    asienta();
    // Accepting may destroy the window or just hide it, and either counts as closed.
    EXPECT_TRUE(w.isNull() || !w->isVisible()) << en() << "la ficha sigue abierta" << mensajes();
    // The program assigns the code, so the customer is found by tax number. A missing row reads as
    // 0, which the next assertion refuses.
    clienteNuevo = valor(QStringLiteral("SELECT CODIGO FROM CLIENTES WHERE EMPRESA = 1 AND NIF = 'B46123469'")).toInt();
    ASSERT_GT(clienteNuevo, 0) << en() << "el cliente no está en la base de datos" << mensajes();
    const QString c = QString::number(clienteNuevo);
    EXPECT_EQ(valor(QStringLiteral("SELECT NOMBRE FROM CLIENTES WHERE EMPRESA = 1 AND CODIGO = ") + c).toString(), QStringLiteral("Frutas del Turia")) << en();
    // The inner query sorts by contact number before LIST joins the rows, so this also checks that
    // the contacts were numbered in the order they were entered.
    EXPECT_EQ(valor(QStringLiteral("SELECT LIST(NOMBRE || ':' || EMAIL, ';') FROM (SELECT NOMBRE, EMAIL FROM CONTACTOS WHERE EMPRESA = 1 AND CODIGO = %1 ORDER BY NUMCONTACTO)").arg(c)).toString(),
              QStringLiteral("Ana Peris:ana@frutasturia.es;Joan Climent:joan@frutasturia.es")) << en();
    EXPECT_EQ(valor(QStringLiteral("SELECT N.NOMBRE FROM CLIENTES C JOIN CONTACTOS N ON N.EMPRESA = C.EMPRESA AND N.CODIGO = C.CODIGO "
                                   "AND N.NUMCONTACTO = C.CONTACTOPRINCIPAL WHERE C.EMPRESA = 1 AND C.CODIGO = ") + c).toString(),
              QStringLiteral("Ana Peris")) << en();
    // The program has to derive the IBAN: "ES", the check digits 91, and then the four parts run
    // together, 2100 0418 45 0200051332.
    EXPECT_EQ(valor(QStringLiteral("SELECT IBAN FROM BANCOS WHERE EMPRESA = 1 AND CODCLIENTE = ") + c).toString(),
              QStringLiteral("ES9121000418450200051332")) << en();
    // The one window left is the customer list. A count of 2 would mean that the closed form left
    // its empty MDI frame behind.
    EXPECT_EQ(principal->AreaTrabajo->subWindowList().size(), 1) << en() << "la ficha deja su marco en el área de trabajo";
    cierraHijos();
}

// Makes a trip with two lines that get their price in different ways, one from the customer's
// tariff and one typed. Steps 4 to 10 build on this trip, directly or through its invoice.
TEST_F(Aceptacion, Paso03_ViajeConLineaDeTarifaYLineaAMano)
{
    PASO(QStringLiteral("Viaje con línea de tarifa y línea a mano"), {"Entrar"});
    // A customer of the demo with a route tariff valid today.
    clienteTarifa = valor(QStringLiteral("SELECT MIN(T.CLIENTE) FROM TARIFAS T WHERE T.EMPRESA = 1 AND '2026-06-30' BETWEEN T.FECHAINICIO AND T.FECHAFIN "
                                         "AND EXISTS (SELECT 1 FROM TARIFAORIGENDESTINO O WHERE O.EMPRESA = T.EMPRESA AND O.TARIFA = T.IDTARIFA)"))
                        .toInt();
    ASSERT_GT(clienteTarifa, 0) << en() << "la empresa de demostración no tiene tarifas por trayecto";
    const int transportista = valor(QStringLiteral("SELECT MIN(CODIGO) FROM TRANSPORTISTAS WHERE EMPRESA = 1")).toInt();
    auto* lista = qobject_cast<trips::TfrmViajesPrincipal*>(abre("MnuViajes", "frmViajesPrincipal"));
    ASSERT_NE(lista, nullptr) << en() << "no se abre la lista de viajes";
    lista->nuevo->trigger();
    asienta();
    QPointer<trips::TfrmViajes> w = abierta<trips::TfrmViajes>();
    ASSERT_TRUE(w) << en() << "«Nuevo» no abre el viaje" << mensajes();
    ASSERT_TRUE(w->Frame()) << en();
    teclea(w->Frame()->cliente->Edit(), QString::number(clienteTarifa));
    teclea(w->Frame()->transportista->Edit(), QString::number(transportista));
    asienta();

    // The first line from the customer's route tariff: its first price, double-clicked.
    QString precioTarifa;
    // An ASSERT inside the callback would leave just the callback, not the test. The reason is
    // therefore noted here and asserted once the dialog has closed.
    std::string fallo;
    alAparecer<trips::TfrmViajeLinea>([&](trips::TfrmViajeLinea* l) {
        const QRect pantalla = l->screen()->availableGeometry();
        if (l->frameGeometry().height() > pantalla.height()) fallo = "el diálogo de la línea no cabe en la pantalla";
        l->tipoTarifa->setCurrentIndex(l->tipoTarifa->findText(QStringLiteral("Trayecto")));
        // Setting the index from code does not emit activated, which QComboBox keeps for choices
        // made by the user. It is emitted by hand so that the dialog reacts as it does to a clerk.
        emit l->tipoTarifa->activated(l->tipoTarifa->currentIndex());
        auto* t = l->findChild<trips::TframeTarifasLinea*>();
        widgets::GridView* g = t ? t->Grid(masterdata::MetodoTarifa::Trayecto) : nullptr;
        if (!g || g->model()->rowCount() == 0) {
            // In the message, -1 stands for a panel or grid that does not exist and 0 for one that
            // is empty, which tells a missing page from a customer without prices.
            fallo = QStringLiteral("la línea no ofrece la tarifa por trayecto del cliente %1 (tarifas: %2, filas: %3)")
                        .arg(w->Modulo().Viajes().asInt(QStringLiteral("CODCLIENTE")))
                        .arg(t ? t->tarifas->count() : -1)
                        .arg(g ? g->model()->rowCount() : -1).toStdString();
            // The failure path has to close the dialog as well, so the Yes is ready in case
            // cancelling asks for confirmation.
            dialogs->answer(idYes);
            l->cancelar->click();
            return;
        }
        const QModelIndex i = g->model()->index(0, g->columnOf(QStringLiteral("IMPORTE")));
        g->scrollTo(i);
        QTest::mouseDClick(g->viewport(), Qt::LeftButton, Qt::NoModifier, g->visualRect(i).center());
        // Offscreen the grid may not be laid out where the click lands: the double click itself.
        if (ImporteDe(l->precio->text()) == 0) emit g->doubleClicked(i);
        // Kept as the text on screen, since the stored price is later compared with exactly what
        // the clerk saw.
        precioTarifa = l->precio->text();
        teclea(l->cantidad, QStringLiteral("1"));
        l->aceptar->click();
    });
    QPushButton* anadir = hijo<QPushButton>(w, QStringLiteral("btnAñadirLineas"));
    ASSERT_NE(anadir, nullptr) << en();
    anadir->click();
    asienta();
    ASSERT_TRUE(fallo.empty()) << en() << fallo;
    ASSERT_GT(ImporteDe(precioTarifa), 0) << en() << "el precio de la tarifa no llega a la línea";
    // The second typed by hand.
    alAparecer<trips::TfrmViajeLinea>([&](trips::TfrmViajeLinea* l) {
        l->tipoTarifa->setCurrentIndex(l->tipoTarifa->findText(QStringLiteral("Concepto")));
        emit l->tipoTarifa->activated(l->tipoTarifa->currentIndex());
        // keyClicks inserts at the cursor and replaces nothing, so a proposed concept has to be
        // cleared first.
        l->concepto->clear();
        QTest::keyClicks(l->concepto, QStringLiteral("Paletizado y carga manual"));
        teclea(l->cantidad, QStringLiteral("2"));
        teclea(l->precio, QStringLiteral("45,50"));
        // The price must count per unit for the total to be 2 x 45,50 = 91,00. A click toggles the
        // box, so it is clicked only while unticked.
        if (!l->unitario->isChecked()) l->unitario->click();
        l->aceptar->click();
    });
    anadir->click();
    asienta();
    foto();
    w->aceptar->click();
    asienta();
    EXPECT_TRUE(w.isNull() || !w->isVisible()) << en() << "el viaje sigue abierto" << mensajes();
    // The trip's number is not known to the test. The concept typed by hand serves as its mark:
    // the newest trip of this customer that has such a line is the new one.
    const QVariant codigo = valor(QStringLiteral("SELECT MAX(CODIGO) FROM VIAJES WHERE EMPRESA = 1 AND CODCLIENTE = %1 AND "
                                                 "EXISTS (SELECT 1 FROM VIAJESLINEAS L WHERE L.EMPRESA = 1 AND L.ANO = VIAJES.ANO AND L.CODVIAJE = VIAJES.CODIGO "
                                                 "AND L.CONCEPTO = 'Paletizado y carga manual')").arg(clienteTarifa));
    // Checked before the conversion, because toInt would turn a null into 0 and the later queries
    // would silently look for trip 0.
    ASSERT_TRUE(codigo.isValid() && !codigo.isNull()) << en() << "el viaje no está en la base de datos" << mensajes();
    codigoViaje = codigo.toInt();
    anoViaje = valor(QStringLiteral("SELECT MAX(ANO) FROM VIAJES WHERE EMPRESA = 1 AND CODIGO = %1").arg(codigoViaje)).toInt();
    // Begins with a space and " FROM", so that each check can put its own SELECT list in front and
    // further conditions behind.
    const QString clave = QStringLiteral(" FROM VIAJESLINEAS WHERE EMPRESA = 1 AND ANO = %1 AND CODVIAJE = %2").arg(anoViaje).arg(codigoViaje);
    EXPECT_EQ(valor(QStringLiteral("SELECT COUNT(*)") + clave).toInt(), 2) << en();
    // The screen text is turned into SQL form: "1.234,5000" loses its dot and gets a decimal
    // point, giving "1234.5000". The cast yields four decimals and the comparison is between
    // strings, so the line window has to show four decimals as well.
    EXPECT_EQ(valor(QStringLiteral("SELECT TIPOTARIFA || '|' || CAST(IMPORTE AS NUMERIC(18,4))") + clave + QStringLiteral(" AND TIPOTARIFA = 'Trayecto'")).toString(),
              QStringLiteral("Trayecto|") + QString(precioTarifa).remove(u'.').replace(u',', u'.')) << en();
    EXPECT_GT(valor(QStringLiteral("SELECT CAST(TOTALIMPORTE AS DOUBLE PRECISION)") + clave + QStringLiteral(" AND TIPOTARIFA = 'Trayecto'")).toDouble(), 0)
        << en() << "la línea de tarifa no tiene importe: "
        << valor(QStringLiteral("SELECT COALESCE(KILOMETROS, -1) || '|' || COALESCE(IMPORTE, -1) || '|' || COALESCE(PRECIOUNITARIO, -1) || '|' || "
                                "COALESCE(TOTALIMPORTE, -1)") + clave + QStringLiteral(" AND TIPOTARIFA = 'Trayecto'")).toString().toStdString();
    // The quantity of a line by concept is stored in KILOMETROS, so the 2 typed as quantity is
    // expected there. The casts fix two decimals: 2.00, 45.50 and their product 91.00.
    EXPECT_EQ(valor(QStringLiteral("SELECT CAST(KILOMETROS AS NUMERIC(18,2)) || '|' || CAST(IMPORTE AS NUMERIC(18,2)) || '|' || "
                                   "COALESCE(CAST(TOTALIMPORTE AS NUMERIC(18,2)), 0)") + clave + QStringLiteral(" AND TIPOTARIFA = 'Concepto'")).toString(),
              QStringLiteral("2.00|45.50|91.00")) << en();
    EXPECT_EQ(principal->AreaTrabajo->subWindowList().size(), 1) << en() << "el viaje deja su marco en el área de trabajo";
}

// Picks two demo trips to go with the new one, prints the three from the list, saves the preview
// as a PDF and reads its text. The three trips chosen here are the ones billed in steps 5 and 6.
TEST_F(Aceptacion, Paso04_OrdenesDeTransporteDeTresViajesEnPdf)
{
    PASO(QStringLiteral("Órdenes de transporte de tres viajes en PDF"), {"Viaje con línea de tarifa y línea a mano"});
    auto* lista = qobject_cast<trips::TfrmViajesPrincipal*>(abre("MnuViajes", "frmViajesPrincipal"));
    ASSERT_NE(lista, nullptr) << en();
    // Two more trips of the same customer still to invoice, beside the new one.
    db::Transaction t(sesion().Conexion(), db::TransactionOptions{db::Isolation::ReadCommitted, true});
    // The two EXISTS conditions together ask for trips with nothing billed yet: the first needs an
    // unbilled line, the second rules out a trip billed in part. Steps 5 and 6 depend on it when
    // they count the invoices made. The new trip is left out here because it is added by hand.
    db::Query q(t, QStringLiteral("SELECT FIRST 2 V.CODIGO FROM VIAJES V WHERE V.EMPRESA = 1 AND V.ANO = %1 AND V.CODCLIENTE = %2 AND V.CODIGO <> %3 "
                                  "AND EXISTS (SELECT 1 FROM VIAJESLINEAS L WHERE L.EMPRESA = 1 AND L.ANO = V.ANO AND L.CODVIAJE = V.CODIGO AND L.FACTURANUMERO IS NULL) "
                                  "AND NOT EXISTS (SELECT 1 FROM VIAJESLINEAS L WHERE L.EMPRESA = 1 AND L.ANO = V.ANO AND L.CODVIAJE = V.CODIGO AND L.FACTURANUMERO IS NOT NULL) "
                                  "ORDER BY V.CODIGO DESC").arg(anoViaje).arg(clienteTarifa).arg(codigoViaje));
    q.execute();
    // The new trip goes in first, so it is always element 0, and the query adds at most two more.
    // Fewer than three in the end means that the demo data does not suffice.
    viajes = {codigoViaje};
    while (q.next()) viajes << q.field(0).asVariant().toInt();
    t.commit();
    ASSERT_EQ(viajes.size(), 3) << en() << "la empresa de demostración no tiene dos viajes más por facturar del cliente";
    // The list shows every date.
    if (auto* f = lista->findChild<QCheckBox*>(QStringLiteral("chkFiltrarFecha")); f && f->isChecked()) f->click();
    lista->RefrescarRejilla();
    asienta();
    QList<QVariant> codigos;
    for (int v : viajes) codigos << v;
    ASSERT_EQ(seleccionaFilas(lista->grid(), QStringLiteral("CODIGO"), codigos).size(), 3) << en() << "los tres viajes no están en la lista";
    // The grid's selected rows were checked above; this checks that the list itself reads the same
    // selection.
    ASSERT_EQ(lista->ViajesSeleccionados().size(), 3) << en();
    const QString pdf = casa->filePath(QStringLiteral("ordenes.pdf"));
    int paginas = 0;
    std::string dialogo = "sin diálogo de guardar";
    // The callbacks are nested because the windows are: the save dialog's has to be registered
    // before Save is triggered from the preview. Pages are counted while the preview still exists.
    alAparecer<TFormVelRavePreview>([&](TFormVelRavePreview* vista) {
        paginas = vista->PageCount();
        foto();
        alAparecer<QFileDialog>([&](QFileDialog* d) {
            dialogo = d->windowTitle().toStdString();
            d->setDirectory(QFileInfo(pdf).absolutePath());
            d->selectFile(QFileInfo(pdf).fileName());
            if (auto* nombre = d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) nombre->setText(QFileInfo(pdf).fileName());
            dialogo += " en " + d->directory().absolutePath().toStdString() + ", " + d->selectedFiles().join(u',').toStdString();
            // QFileDialog::accept is protected, but it is a slot, so it can be called by name
            // through the meta-object system.
            QMetaObject::invokeMethod(d, "accept");
        });
        vista->actionSave->trigger();
        vista->close();
    });
    lista->imprimirViajes->trigger();
    asienta();
    // The message carries the page count and the dialog's state, which shows how far the saving
    // got. "sin diálogo de guardar" means that the save dialog did not appear.
    ASSERT_TRUE(QFileInfo::exists(pdf)) << en() << "no se ha guardado el PDF de la vista previa (" << paginas << " páginas, " << dialogo
                                        << ")" << mensajes();
    // At least three and not exactly three, since a long order may take more than one page. The
    // number of orders is checked by their headings below.
    EXPECT_GE(paginas, 3) << en();
    const QString texto = TextoPdf(pdf);
    ASSERT_FALSE(texto.isEmpty()) << en() << "pdftotext no lee el PDF";
    // One order per trip, each addressed to the trip's carrier.
    for (int v : viajes) {
        SCOPED_TRACE(v);
        // The number is padded to five digits with zeros: trip 42 of 2026 must print as
        // "2026-00042".
        EXPECT_TRUE(texto.contains(QStringLiteral("ORDEN DE TRANSPORTE %1-%2").arg(anoViaje).arg(v, 5, 10, QChar(u'0'))))
            << en() << "falta la orden del viaje " << v;
        const QString transportista = valor(QStringLiteral("SELECT T.NOMBRE FROM VIAJES V JOIN TRANSPORTISTAS T ON T.EMPRESA = V.EMPRESA AND "
                                                           "T.CODIGO = V.CODTRANSPORTISTA WHERE V.EMPRESA = 1 AND V.ANO = %1 AND V.CODIGO = %2")
                                              .arg(anoViaje).arg(v)).toString();
        EXPECT_TRUE(texto.contains(transportista)) << en() << "la orden no nombra al transportista " << transportista.toStdString();
    }
    // Exactly three headings, so that an order printed twice, or one for a trip that was not
    // selected, is caught as well.
    EXPECT_EQ(texto.count(QStringLiteral("ORDEN DE TRANSPORTE")), 3) << en() << texto.toStdString();
    cierraHijos();
}

// Bills the first two trips straight from the trip list, then checks the notice to the clerk, the
// list that "Sí" opens and the stored rows. It also leaves the invoice key used by steps 7 to 10
// and 13.
TEST_F(Aceptacion, Paso05_FacturarDesdeLaListaDeViajes)
{
    PASO(QStringLiteral("Facturar desde la lista de viajes"), {"Órdenes de transporte de tres viajes en PDF"});
    auto* lista = qobject_cast<trips::TfrmViajesPrincipal*>(abre("MnuViajes", "frmViajesPrincipal"));
    ASSERT_NE(lista, nullptr) << en();
    // Clicked only while ticked, because a click on an unticked box would turn the date filter on
    // and could hide the trips.
    if (auto* f = lista->findChild<QCheckBox*>(QStringLiteral("chkFiltrarFecha")); f && f->isChecked()) f->click();
    lista->RefrescarRejilla();
    asienta();
    // The count is compared with a later one, so the test does not depend on how many invoices the
    // demo company brings.
    const int antes = valor(QStringLiteral("SELECT COUNT(*) FROM FACTURAS WHERE EMPRESA = 1")).toInt();
    ASSERT_EQ(seleccionaFilas(lista->grid(), QStringLiteral("CODIGO"), {viajes[0], viajes[1]}).size(), 2) << en();
    // Forgets the dialogs of earlier steps, so that the notice searched for below can only come
    // from this billing.
    dialogs->shown.clear();
    dialogs->answer(idYes);
    lista->facturar->trigger();
    asienta();
    foto();
    EXPECT_EQ(valor(QStringLiteral("SELECT COUNT(*) FROM FACTURAS WHERE EMPRESA = 1")).toInt(), antes + 2) << en() << mensajes();
    // The clerk is told which invoices were made, with their totals, and "Sí" opens them.
    {
        // One text per invoice, year|series|number|total, with '#' between invoices. EXISTS
        // instead of a join keeps an invoice from appearing once for each trip line it bills, so
        // two invoices split into two parts.
        const QStringList hechas = valor(QStringLiteral("SELECT LIST(F.ANO || '|' || F.SERIE || '|' || F.NUMERO || '|' || F.TOTAL, '#') "
                                                        "FROM FACTURAS F WHERE F.EMPRESA = 1 AND EXISTS (SELECT 1 FROM VIAJESLINEAS L "
                                                        "WHERE L.EMPRESA = 1 AND L.ANO = %1 AND L.CODVIAJE IN (%2, %3) AND L.FACTURAANO = F.ANO "
                                                        "AND L.FACTURASERIE = F.SERIE AND L.FACTURANUMERO = F.NUMERO)")
                                             .arg(anoViaje).arg(viajes[0]).arg(viajes[1])).toString().split(u'#');
        EXPECT_EQ(hechas.size(), 2) << en();
        QString aviso;
        // The text stays empty if no such notice was shown, and the expectations that follow then
        // fail with the recorded messages.
        for (const QString& t : dialogs->texts())
            if (t.startsWith(QStringLiteral("Se han creado 2 facturas:"))) aviso = t;
        EXPECT_TRUE(aviso.endsWith(QStringLiteral("¿Desea abrirlas?"))) << en() << mensajes();
        for (const QString& h : hechas) {
            const QStringList p = h.split(u'|');
            ASSERT_EQ(p.size(), 4) << en() << h.toStdString();
            const QString codigo = CodigoFactura(sesion().Empresa(), p[0].toInt(), p[1], p[2].toInt());
            const QString total = QString::fromStdString(Currency::parse(p[3].toStdString())->toDisplayString(2));
            // Looks for code and total side by side, in any order of invoices, since LIST promises
            // no order here.
            EXPECT_TRUE(aviso.contains(codigo + QStringLiteral(" por ") + total + QStringLiteral(" €"))) << en() << aviso.toStdString();
        }
        auto* facturas = enAreaDeTrabajo<sales::TfrmFacturasPrincipal>();
        ASSERT_TRUE(facturas) << en() << "«Sí» no abre las facturas creadas";
        EXPECT_EQ(facturas->FacturasSeleccionadas().size(), 2) << en();
    }
    for (int v : {viajes[0], viajes[1]}) {
        SCOPED_TRACE(v);
        const QString lineas = QStringLiteral(" FROM VIAJESLINEAS WHERE EMPRESA = 1 AND ANO = %1 AND CODVIAJE = %2").arg(anoViaje).arg(v);
        // A trip counts as billed when none of its lines lacks an invoice number; the next check
        // asks that all of them lead to a single invoice.
        EXPECT_EQ(valor(QStringLiteral("SELECT COUNT(*)") + lineas + QStringLiteral(" AND FACTURANUMERO IS NULL")).toInt(), 0) << en();
        // Puts the fragment above inside an EXISTS, which gives the invoices that at least one
        // line of this trip points to.
        const QString factura = QStringLiteral(" FROM FACTURAS F WHERE F.EMPRESA = 1 AND EXISTS (SELECT 1") + lineas +
                                QStringLiteral(" AND FACTURASERIE = F.SERIE AND FACTURAANO = F.ANO AND FACTURANUMERO = F.NUMERO)");
        EXPECT_EQ(valor(QStringLiteral("SELECT COUNT(*)") + factura).toInt(), 1) << en();
        // Its lines say what they bill and add up to the invoice.
        EXPECT_EQ(valor(QStringLiteral("SELECT COUNT(*) FROM FACTURASLINEAS L JOIN FACTURAS F ON F.EMPRESA = L.EMPRESA AND F.ANO = L.ANO "
                                       "AND F.SERIE = L.SERIE AND F.NUMERO = L.NUMERO WHERE (L.CONCEPTO IS NULL OR TRIM(L.CONCEPTO) = '') AND F.NUMERO IN "
                                       "(SELECT F.NUMERO") + factura + QStringLiteral(")")).toInt(), 0) << en() << "líneas de factura sin concepto";
    }
    // The parts go in the order series, year, number, unlike the list built above, because
    // serie(), anoFactura() and numeroFactura() read them by that position.
    facturaLista = valor(QStringLiteral("SELECT FIRST 1 F.SERIE || '|' || F.ANO || '|' || F.NUMERO FROM FACTURAS F WHERE F.EMPRESA = 1 AND EXISTS "
                                        "(SELECT 1 FROM VIAJESLINEAS L WHERE L.EMPRESA = 1 AND L.ANO = %1 AND L.CODVIAJE = %2 AND L.FACTURASERIE = F.SERIE "
                                        "AND L.FACTURAANO = F.ANO AND L.FACTURANUMERO = F.NUMERO)").arg(anoViaje).arg(codigoViaje)).toString();
    ASSERT_FALSE(facturaLista.isEmpty()) << en();
    cierraHijos();
}

// Needs step 4 and not step 5: it bills element 2, which step 5 leaves alone, so it still runs
// when the billing from the trip list has failed.
TEST_F(Aceptacion, Paso06_FacturarViajesEnLaFacturacion)
{
    PASO(QStringLiteral("Facturar viajes en la facturación"), {"Órdenes de transporte de tres viajes en PDF"});
    auto* lista = qobject_cast<sales::TfrmFacturasPrincipal*>(abre("MnuFacturas", "frmFacturasPrincipal"));
    ASSERT_NE(lista, nullptr) << en() << "no se abre la lista de facturas";
    const int antes = valor(QStringLiteral("SELECT COUNT(*) FROM FACTURAS WHERE EMPRESA = 1")).toInt();
    QString fallo;
    alAparecer<sales::TfrmFacturarViajes>([&](sales::TfrmFacturarViajes* d) {
        teclea(d->cliente, QString::number(clienteTarifa));
        d->consultar->click();
        asienta();
        db::RecordSet& v = d->Viajes();
        bool esta = false;
        // Searches the window's own records before the grid is touched. This way a trip that is
        // not pending and a trip that cannot be selected give different messages.
        for (int i = 0; i < v.rowCount(); ++i) esta = esta || v.valueAt(i, v.fieldIndex(QStringLiteral("CODVIAJE"))).toInt() == viajes[2];
        if (!esta) fallo = QStringLiteral("el tercer viaje no está entre los pendientes");
        // The third trip, one invoice for it, its lines in detail.
        if (seleccionaFilas(d->rejilla, QStringLiteral("CODVIAJE"), {viajes[2]}).size() != 1) fallo += QStringLiteral(" no se selecciona el tercer viaje");
        // Choices are made by their text, so the order of the combo may change. A text that no
        // longer exists gives -1, which the message below would show as the mode.
        d->modo->setCurrentIndex(d->modo->findText(QStringLiteral("Una factura por viaje")));
        d->detalle->setCurrentIndex(d->detalle->findText(QStringLiteral("Detallado")));
        foto();
        // A click on a disabled button does nothing and says nothing, so the likely reasons are
        // recorded before it.
        if (!d->facturar->isEnabled())
            fallo += QStringLiteral(" «Facturar» no está disponible (%1 viajes, %2 seleccionados, modo %3)")
                         .arg(v.rowCount()).arg(d->rejilla->selectedRecordRows().size()).arg(d->modo->currentIndex());
        d->facturar->click();
        asienta();
        d->close();
    });
    lista->transportes->trigger();
    // Gives the window's callback time to finish in case the action returns before it does.
    QTest::qWait(200);
    asienta();
    EXPECT_TRUE(fallo.isEmpty()) << en() << fallo.toStdString() << mensajes();
    EXPECT_EQ(valor(QStringLiteral("SELECT COUNT(*) FROM FACTURAS WHERE EMPRESA = 1")).toInt(), antes + 1) << en() << mensajes();
    EXPECT_EQ(valor(QStringLiteral("SELECT COUNT(*) FROM VIAJESLINEAS WHERE EMPRESA = 1 AND ANO = %1 AND CODVIAJE = %2 AND FACTURANUMERO IS NULL")
                        .arg(anoViaje).arg(viajes[2])).toInt(), 0) << en();
    // Every invoice made today adds up to its lines and names what it bills.
    EXPECT_EQ(valor(QStringLiteral("SELECT COUNT(*) FROM FACTURAS F WHERE F.EMPRESA = 1 AND F.FECHA = '2026-06-30' AND "
                                   "(F.TOTAL IS NULL OR ABS(F.TOTAL - COALESCE(F.BASE1, 0) - COALESCE(F.BASE2, 0) - COALESCE(F.BASE3, 0) - COALESCE(F.BASE4, 0) "
                                   "- COALESCE(F.IVA1, 0) - COALESCE(F.IVA2, 0) - COALESCE(F.IVA3, 0) - COALESCE(F.IVA4, 0) + COALESCE(F.IRPFTOTAL, 0)) > 0.005)"))
                  .toInt(), 0) << en();
    cierraHijos();
}

// Exports the invoice to a folder and compares the printed text with the stored figures. Amounts
// are looked for as formatted text, so a wrong number format fails as well as a wrong number.
TEST_F(Aceptacion, Paso07_FacturaEnPdfConSusTotales)
{
    PASO(QStringLiteral("Factura en PDF con sus totales"), {"Facturar desde la lista de viajes"});
    auto* lista = listaConLaFactura();
    ASSERT_NE(lista, nullptr) << en() << "la factura " << facturaLista.toStdString() << " no está en la lista de facturas";
    ASSERT_EQ(lista->FacturasSeleccionadas().size(), 1) << en();
    const QString carpeta = casa->filePath(QStringLiteral("facturas-pdf"));
    ASSERT_TRUE(QDir().mkpath(carpeta));
    // The folder answers the program's request for one, so it has to be waiting before the action
    // is triggered.
    dialogs->files.push_back(carpeta);
    lista->pdf->trigger();
    asienta();
    foto();
    const QStringList pdfs = QDir(carpeta).entryList({QStringLiteral("*.pdf")}, QDir::Files);
    // The folder was made for this step, so the one PDF in it is the invoice and its file name
    // need not be known.
    ASSERT_EQ(pdfs.size(), 1) << en() << "no hay un PDF de la factura en la carpeta elegida" << mensajes();
    const QString texto = TextoPdf(QDir(carpeta).filePath(pdfs.first()));
    ASSERT_FALSE(texto.isEmpty()) << en();
    // The printed figures are the stored ones, as a clerk reads them.
    const QLocale es(QLocale::Spanish, QLocale::Spain);
    // Base, VAT, withholding and total in one text. TOTAL has no COALESCE: a null there makes the
    // whole SQL concatenation null, so the split gives one part instead of four and the assertion
    // below stops the step.
    const QString fila = valor(QStringLiteral("SELECT (COALESCE(BASE1, 0) + COALESCE(BASE2, 0) + COALESCE(BASE3, 0) + COALESCE(BASE4, 0)) || '|' || "
                                              "(COALESCE(IVA1, 0) + COALESCE(IVA2, 0) + COALESCE(IVA3, 0) + COALESCE(IVA4, 0)) || '|' || "
                                              "COALESCE(IRPFTOTAL, 0) || '|' || TOTAL FROM FACTURAS WHERE ") + claveFactura()).toString();
    const QStringList partes = fila.split(u'|');
    ASSERT_EQ(partes.size(), 4) << en() << fila.toStdString();
    const double base = partes[0].toDouble(), iva = partes[1].toDouble(), irpf = partes[2].toDouble(), total = partes[3].toDouble();
    EXPECT_GT(base, 0) << en() << fila.toStdString();
    EXPECT_NEAR(base + iva - irpf, total, 0.005) << en() << "la factura no suma: " << fila.toStdString();
    // Numbers are written the Spanish way, so 12345.6 is searched for as "12.345,60". The
    // withholding is not looked for in print; it takes part just in the sum above.
    for (const auto& [nombre, v] : {std::pair{"base", base}, std::pair{"IVA", iva}, std::pair{"total", total}})
        EXPECT_TRUE(texto.contains(es.toString(v, 'f', 2))) << en() << nombre << " " << es.toString(v, 'f', 2).toStdString() << " no aparece impreso\n"
                                                            << texto.toStdString();
    // The name is read from the invoice's own row and not from the customer's record, as the
    // invoice keeps its own copy.
    EXPECT_TRUE(texto.contains(valor(QStringLiteral("SELECT CLIRAZONSOCIAL FROM FACTURAS WHERE ") + claveFactura()).toString())) << en();
    cierraHijos();
}

// Takes the invoice from the list into a remittance, saves it as a direct debit and writes its
// SEPA file. The amount and the mandate in the file are compared with the database before the
// schema is tried.
TEST_F(Aceptacion, Paso08_RemesaDeLaFacturaYFicheroSepa)
{
    PASO(QStringLiteral("Remesa de la factura y fichero SEPA"), {"Facturar desde la lista de viajes"});
    auto* lista = listaConLaFactura();
    ASSERT_NE(lista, nullptr) << en();
    lista->remesa->trigger();
    asienta();
    QPointer<treasury::TFrmRemRemesa> w = abierta<treasury::TFrmRemRemesa>();
    ASSERT_TRUE(w) << en() << "«Remesa» no abre la remesa" << mensajes();
    // Read while the window is open, since it may be gone after "Aceptar" and the code is needed
    // by this step and by steps 9 and 12.
    remesa = w->DMRemRemesa().Remesa().Codigo;
    EXPECT_GE(w->movimientos->rowCount(), 1) << en();
    // Direct debit on the company's bank, charged a working week later.
    w->medioPago->setCurrentIndex(w->medioPago->findData(4));
    // Comparing with '' leaves out both an empty and a null reference. If no bank qualifies, MIN
    // gives null, which reads as 0 and stops at the assertion.
    const int banco = valor(QStringLiteral("SELECT MIN(CODIGO) FROM CUENTASBANCOSEMPRESA WHERE EMPRESA = 1 AND REFERENCIAPRESENTADOR > ''")).toInt();
    ASSERT_GT(banco, 0) << en() << "la empresa de demostración no tiene un banco con referencia de presentador";
    w->banco->setCurrentIndex(w->banco->findData(banco));
    // Seven days later falls on the same weekday, so the loop acts only when today is a weekend:
    // from a Saturday it adds two days and lands on Monday.
    QDate cargo = reloj::hoy().addDays(7);
    while (cargo.dayOfWeek() > 5) cargo = cargo.addDays(1);
    w->cargo->setValue(cargo);
    foto();
    w->aceptar->click();
    asienta();
    EXPECT_TRUE(w.isNull() || !w->isVisible()) << en() << "la remesa sigue abierta" << mensajes();
    ASSERT_EQ(valor(QStringLiteral("SELECT COUNT(*) FROM REMESA WHERE EMPRESA = 1 AND CODIGO = %1").arg(remesa)).toInt(), 1) << en() << mensajes();
    EXPECT_EQ(valor(QStringLiteral("SELECT MEDIOPAGO FROM REMESA WHERE EMPRESA = 1 AND CODIGO = %1").arg(remesa)).toInt(), 4) << en();
    const double total = valor(QStringLiteral("SELECT CAST(TOTAL AS DOUBLE PRECISION) FROM FACTURAS WHERE ") + claveFactura()).toDouble();
    // The remittance was made from one selected invoice, so its total has to be that invoice's
    // total.
    EXPECT_NEAR(valor(QStringLiteral("SELECT CAST(TOTAL AS DOUBLE PRECISION) FROM REMESA WHERE EMPRESA = 1 AND CODIGO = %1").arg(remesa)).toDouble(), total, 0.005) << en();

    // Its file, where the clerk says.
    const QString fichero = casa->filePath(QStringLiteral("remesa.xml"));
    dialogs->files.push_back(fichero);
    EXPECT_TRUE(treasury::GeneraRemesa(sesion(), remesa)) << en() << MensajePendienteActual().texto.toStdString() << mensajes();
    QFile f(fichero);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << en() << "no se ha escrito el fichero SEPA" << mensajes();
    const QByteArray xml = f.readAll();
    // Written with a decimal point and two decimals whatever the locale, so 1234.5 is looked for
    // as "1234.50".
    EXPECT_TRUE(xml.contains(QByteArray::number(total, 'f', 2))) << en() << "el importe de la factura no está en el fichero";
    // The debit carries the customer's own mandate, as its bank account holds it.
    const QStringList mandato = valor(QStringLiteral("SELECT FIRST 1 B.MANDATOREFERENCIA || '|' || B.MANDATOFECHAFIRMA FROM COBRO M "
                                                     "JOIN BANCOS B ON B.EMPRESA = M.EMPRESA AND B.CODCLIENTE = M.CLICODIGO "
                                                     "AND B.NUMBANCO = M.BANCOCLIENTE WHERE M.EMPRESA = 1 AND M.REMESA = %1").arg(remesa))
                                    .toString()
                                    .split(u'|');
    // A null reference or date makes the joined text null, which splits into a single part, so
    // this assertion also covers a mandate filled in by half.
    ASSERT_EQ(mandato.size(), 2) << en() << "la cuenta del cliente de la demostración no tiene mandato";
    EXPECT_TRUE(xml.contains("<MndtId>" + mandato[0].toUtf8() + "</MndtId>")) << en() << xml.toStdString();
    // Firebird writes a date as text in the form year-month-day, the same that XML uses, so the
    // two can be compared without conversion. The tags around it make the match cover the whole
    // element.
    EXPECT_TRUE(xml.contains("<DtOfSgntr>" + mandato[1].toUtf8() + "</DtOfSgntr>")) << en() << xml.toStdString();
    // Comes after the checks that need no schema, because GTEST_SKIP leaves the test at this
    // point.
    if (sepatest::schemaDir().isEmpty()) GTEST_SKIP() << en() << "no están los esquemas SEPA (../shared/schemas/sepa)";
    // The validator's messages are joined and compared with an empty text, so a failure prints the
    // messages themselves.
    EXPECT_EQ(sepatest::validateAgainstSchema(xml, sepa::kPain008_001_02).join(u'\n').toStdString(), "") << en() << xml.toStdString();
    cierraHijos();
}

// Confirms the remittance, posts the invoice and then the remittance, each in its own window, and
// checks the ledger, which is a separate database read through Isql.
TEST_F(Aceptacion, Paso09_AsentarLaFacturaYLaRemesa)
{
    PASO(QStringLiteral("Asentar la factura y la remesa"), {"Remesa de la factura y fichero SEPA"});
    const int antes = Isql(contabilidad(), QStringLiteral("SELECT COUNT(*) FROM ASIENTOS")).toInt();
    // The bank has charged the remittance: the clerk opens it from the list and confirms it.
    {
        auto* lista = qobject_cast<treasury::TFrmRemPrincipal*>(abre("MnuRemesas", "FrmRemPrincipal"));
        ASSERT_NE(lista, nullptr) << en() << "no se abre la lista de remesas";
        // Reloads the list with the remittance's key so that it becomes the current row. The
        // assertion below makes sure of it before "Modificar" acts on that row.
        lista->refresh({{QStringLiteral("CODIGO"), remesa}});
        asienta();
        ASSERT_EQ(lista->currentKey().value(QStringLiteral("CODIGO")).toInt(), remesa) << en() << "la remesa no está en la lista";
        lista->modificar->trigger();
        asienta();
        QPointer<treasury::TFrmRemRemesa> w = abierta<treasury::TFrmRemRemesa>();
        ASSERT_TRUE(w) << en() << "«Modificar» no abre la remesa" << mensajes();
        EXPECT_EQ(w->estado->currentData().toInt(), 1) << en() << "la remesa generada no figura como «Generada»";
        // The states are chosen by their stored value: 1 is a generated remittance and 2 a
        // confirmed one. The change is verified in the database before the posting is tried.
        w->estado->setCurrentIndex(w->estado->findData(2));
        w->aceptar->click();
        asienta();
        ASSERT_EQ(valor(QStringLiteral("SELECT ESTADO FROM REMESA WHERE EMPRESA = 1 AND CODIGO = %1").arg(remesa)).toInt(), 2)
            << en() << "la remesa no queda confirmada" << mensajes();
        cierraHijos();
    }
    // Filled while the posting window exists and checked after it is gone, so that the ledger
    // checks run first and the window's text is still there for the message.
    bool remesaAsentada = false;
    QString estadoRemesa, textoRemesas;
    {
        TFrmContaFacturas w(sesion(), false);
        w.show();
        dialogs->answer(idYes);
        QTest::mouseClick(w.aceptar, Qt::LeftButton);
        asienta();
        foto();
        EXPECT_GT(valor(QStringLiteral("SELECT ASIENTO FROM FACTURAS WHERE ") + claveFactura()).toInt(), 0)
            << en() << "la factura no tiene asiento: " << w.memo->toPlainText().toStdString() << mensajes();
    }
    {
        TFrmContaRemesas w(sesion());
        w.show();
        // A year to each side takes in the charge date, which step 8 set about a week ahead.
        w.desde->setDate(reloj::hoy().addYears(-1));
        w.hasta->setDate(reloj::hoy().addYears(1));
        dialogs->answer(idYes);
        QTest::mouseClick(w.aceptar, Qt::LeftButton);
        asienta();
        remesaAsentada = valor(QStringLiteral("SELECT ASIENTO FROM REMESA WHERE EMPRESA = 1 AND CODIGO = %1").arg(remesa)).toInt() > 0;
        estadoRemesa = valor(QStringLiteral("SELECT ESTADO FROM REMESA WHERE EMPRESA = 1 AND CODIGO = %1").arg(remesa)).toString();
        textoRemesas = w.memo->toPlainText() + dialogs->texts().join(u'|');
    }
    // At least two entries, one for the invoice and one for the remittance. The invoice window was
    // not narrowed to this invoice, so it may post others too.
    EXPECT_GE(Isql(contabilidad(), QStringLiteral("SELECT COUNT(*) FROM ASIENTOS")).toInt(), antes + 2) << en();
    // Compared as text on purpose: an empty reply is not "0", whereas a conversion to a number
    // would take it for no unbalanced entries.
    EXPECT_EQ(Isql(contabilidad(), QString::fromLatin1(kDescuadrados)), QStringLiteral("0")) << en() << "asientos descuadrados";
    EXPECT_TRUE(remesaAsentada) << en() << "«Asentar remesas» no contabiliza la remesa confirmada (estado " << estadoRemesa.toStdString()
                                << "): " << textoRemesas.toStdString();
}

// Sends the invoice to a test service on this machine and checks three things: the request that
// arrived, the certificate shown with it and the answer kept in the invoice.
TEST_F(Aceptacion, Paso10_InformarLaFacturaAlSii)
{
    PASO(QStringLiteral("Informar la factura al SII"), {"Facturar desde la lista de viajes"});
    // The tax office's test service, on this machine: it asks for the company's certificate.
    siitest::Certificados certs;
    // Service and certificates are locals of the test, so they stay alive while the action below
    // sends its request.
    std::unique_ptr<siitest::ServidorSII> servidor;
    // A fatal assertion inside a helper ends just the helper. This wrapper makes it stop the step
    // as well.
    ASSERT_NO_FATAL_FAILURE(preparaServicioSii(certs, servidor, QStringLiteral("CSV-ACEPTADA")));
    EXPECT_EQ(valor(QStringLiteral("SELECT SIIINFORMAR FROM FACTURAS WHERE ") + claveFactura()).toInt(), 1)
        << en() << "la factura hecha desde la lista de viajes no está marcada para informar al SII";

    auto* lista = listaConLaFactura();
    ASSERT_NE(lista, nullptr) << en() << "la factura no está en la lista de facturas";
    ASSERT_TRUE(lista->sii) << en() << "la lista de facturas no tiene la acción «SII AEAT»";
    lista->sii->trigger();
    asienta();
    // Exactly one request is expected, so sending the invoice twice fails too. The message adds
    // the state and text stored in the invoice, which may tell why nothing was sent.
    ASSERT_EQ(servidor->peticiones(), 1) << en() << "no llega ninguna petición al servicio SII" << mensajes() << " "
                                        << valor(QStringLiteral("SELECT COALESCE(SIIESTADOREGISTRO, -1) || ' ' || COALESCE(SIIMENSAJE, '') FROM FACTURAS WHERE ") + claveFactura()).toString().toStdString();
    EXPECT_EQ(servidor->ultimaRuta(), sii::RutaServicio(sii::TLibroSII::Emitidas)) << en();
    EXPECT_EQ(servidor->ultimoCliente(), QStringLiteral("Transportes Velmora")) << en() << "no se presenta el certificado de la empresa";
    const QByteArray peticion = servidor->ultimaPeticion();
    // The values are read by path from the SOAP body, so the checks do not depend on the layout of
    // the XML.
    const siitest::Consulta c(siitest::CuerpoSOAP(peticion));
    EXPECT_EQ(c.texto(QStringLiteral("//sii:Titular/sii:NIF")), valor(QStringLiteral("SELECT CIF FROM EMPRESAS WHERE CODIGO = 1")).toString())
        << en() << peticion.toStdString();
    EXPECT_EQ(c.texto(QStringLiteral("//siiLR:FacturaExpedida/sii:ImporteTotal")),
              QString::number(valor(QStringLiteral("SELECT CAST(TOTAL AS DOUBLE PRECISION) FROM FACTURAS WHERE ") + claveFactura()).toDouble(), 'f', 2))
        << en() << peticion.toStdString();
    // The service's answer kept in the invoice and shown in the list.
    EXPECT_EQ(valor(QStringLiteral("SELECT SIICSV FROM FACTURAS WHERE ") + claveFactura()).toString(), QStringLiteral("CSV-ACEPTADA")) << en() << mensajes();
    EXPECT_EQ(valor(QStringLiteral("SELECT SIIESTADOREGISTRO FROM FACTURAS WHERE ") + claveFactura()).toInt(), 0) << en() << mensajes();
    foto();
    cierraHijos();
    if (siitest::carpetaEsquemas().isEmpty()) GTEST_SKIP() << en() << "no están los esquemas SII (../shared/schemas/sii)";
    EXPECT_EQ(siitest::ValidaSuministro(siitest::CuerpoSOAP(peticion)).join(u'\n').toStdString(), "") << en() << peticion.toStdString();
}

// Types a carrier's invoice with two lines, saves it, reopens it to post it and opens it once more
// to read the entry number. It needs nothing from the billing steps, just the login.
TEST_F(Aceptacion, Paso11_ContabilizarUnaFacturaRecibida)
{
    PASO(QStringLiteral("Contabilizar una factura recibida"), {"Entrar"});
    const int transportista = valor(QStringLiteral("SELECT MIN(CODIGO) FROM TRANSPORTISTAS WHERE EMPRESA = 1")).toInt();
    ASSERT_GT(transportista, 0) << en() << "la empresa de demostración no tiene transportistas";
    const int antes = Isql(contabilidad(), QStringLiteral("SELECT COUNT(*) FROM ASIENTOS")).toInt();
    // The carrier's invoice, typed from the received invoices list: "Nuevo", "Factura recibida".
    auto* lista = abre("MnuFacturasAjenas", "frmFacturasAjenasPrincipal");
    ASSERT_TRUE(lista) << en() << "no se abre la lista de facturas recibidas";
    QAction* nueva = nullptr;
    // The action is found by the text the clerk sees, anywhere below the list window.
    for (QAction* x : lista->findChildren<QAction*>())
        if (x->text() == QStringLiteral("Factura recibida")) nueva = x;
    ASSERT_TRUE(nueva) << en() << "la lista no ofrece «Nuevo» ▸ «Factura recibida»";
    nueva->trigger();
    asienta();
    QPointer<treasury::TfrmFacturaAjena> w = enAreaDeTrabajo<treasury::TfrmFacturaAjena>();
    ASSERT_TRUE(w) << en() << "no se abre la factura recibida" << mensajes();
    // The clerk works in the main window: focus moves from box to box within it.
    principal->activateWindow();
    (void)QTest::qWaitForWindowActive(principal, 2000);
    EXPECT_EQ(w->tipoProveedor->currentText(), QStringLiteral("Transportista")) << en() << "el emisor no es el de la empresa por defecto";
    teclea(w->emisor->Edit(), QString::number(transportista));
    teclea(w->facturaNumero, QStringLiteral("FT-2026/0630"));
    asienta();
    // Only the carrier's code was typed, so the tax number has to come from the carrier's record.
    EXPECT_EQ(w->nif->text(), valor(QStringLiteral("SELECT NIF FROM TRANSPORTISTAS WHERE EMPRESA = 1 AND CODIGO = %1").arg(transportista)).toString())
        << en() << "el transportista tecleado no trae su NIF";
    teclea(w->conceptoGeneral, QStringLiteral("Portes de junio"));
    // Its lines in the line window, as the user's setting asks for.
    w->ModoLineas = QStringLiteral("Ventana");
    const struct {
        const char* concepto;
        const char* unidades;
        const char* precio;
    } lineas[] = {{"Porte contenedor 40' Valencia - Zaragoza", "1", "540"}, {"Espera en terminal (horas)", "3", "35,50"}};
    // Counts the line windows that really appeared. If none did, the step stops with that reason
    // instead of a wrong base amount.
    int escritas = 0;
    for (const auto& l : lineas) {
        alAparecer<treasury::TfrmFacturaAjenaLinea>([&](treasury::TfrmFacturaAjenaLinea* d) {
            d->concepto->setFocus();
            QTest::keyClicks(d->concepto, QString::fromUtf8(l.concepto));
            teclea(d->unidades, QString::fromUtf8(l.unidades));
            teclea(d->precio, QString::fromUtf8(l.precio));
            QTest::mouseClick(d->aceptar, Qt::LeftButton);
            ++escritas;
        });
        QTest::mouseClick(w->nuevaLinea, Qt::LeftButton);
        asienta();
    }
    ASSERT_EQ(escritas, 2) << en() << "no se abre la ventana de la línea" << mensajes();
    // 1 x 540 + 3 x 35.50 = 646.50, which the window has to show as "646,50" and the database has
    // to store within half a cent.
    const double base = 540 + 3 * 35.5;
    EXPECT_EQ(w->baseImponible->text(), QLocale(QLocale::Spanish, QLocale::Spain).toString(base, 'f', 2)) << en();
    foto();
    treasury::TClaveFacturaAjena clave;
    // The key is assigned when the invoice is saved, and the window may be gone by then, so it is
    // taken from the signal. The connection has to be made before "Aceptar" is clicked.
    QObject::connect(w, &treasury::TfrmFacturaAjena::Aceptado, [&](int, int a, const QString& s, int n) { clave = {a, s, n}; });
    QTest::mouseClick(w->aceptar, Qt::LeftButton);
    asienta();
    ASSERT_GT(clave.Numero, 0) << en() << "la factura recibida no se guarda" << mensajes();
    const QString donde = QStringLiteral(" FROM FACTURASAJENAS WHERE EMPRESA = 1 AND ANO = %1 AND SERIE = '%2' AND NUMERO = %3")
                              .arg(clave.Ano).arg(clave.Serie).arg(clave.Numero);
    EXPECT_EQ(valor(QStringLiteral("SELECT FACTURANUMERO") + donde).toString(), QStringLiteral("FT-2026/0630")) << en();
    EXPECT_NEAR(valor(QStringLiteral("SELECT CAST(BASEIMPONIBLE AS DOUBLE PRECISION)") + donde).toDouble(), base, 0.005) << en();
    EXPECT_EQ(valor(QStringLiteral("SELECT COUNT(*) FROM FACTURASAJENASLINEAS WHERE EMPRESA = 1 AND ANO = %1 AND SERIE = '%2' AND NUMERO = %3")
                        .arg(clave.Ano).arg(clave.Serie).arg(clave.Numero)).toInt(), 2) << en();
    // Reopened and posted through its button.
    ASSERT_TRUE(contabilizaRecibida(clave)) << en() << "no se reabre la factura recibida";
    const int codigoAsiento = valor(QStringLiteral("SELECT ASIENTO") + donde).toInt();
    EXPECT_GT(codigoAsiento, 0) << en() << mensajes();
    // Just one more entry, since this time a single invoice was posted.
    EXPECT_EQ(Isql(contabilidad(), QStringLiteral("SELECT COUNT(*) FROM ASIENTOS")).toInt(), antes + 1) << en();
    EXPECT_EQ(Isql(contabilidad(), QString::fromLatin1(kDescuadrados)), QStringLiteral("0")) << en();
    // "Ato. factura:" reads the entry's number, not the code the invoice keeps of it.
    const QString numeroAsiento = Isql(contabilidad(), QStringLiteral("SELECT NUMERO FROM ASIENTOS WHERE CODIGO = %1 AND EJERCICIO = %2").arg(codigoAsiento).arg(clave.Ano));
    ASSERT_FALSE(numeroAsiento.isEmpty()) << en();
    {
        // Opened afresh so that the number shown is read from what was stored, not left over from
        // the posting.
        QPointer<treasury::TfrmFacturaAjena> r = treasury::AbreFacturaAjena(sesion(), clave);
        ASSERT_TRUE(r) << en();
        asienta();
        EXPECT_EQ(r->asiento->text(), numeroAsiento) << en() << "código " << codigoAsiento;
        r->close();
        asienta();
    }
    cierraHijos();
}

// Makes a copy, changes both the company database and the ledger, restores, and checks that both
// went back together. The copy, the changes and the restore all happen inside one callback, while
// the backup window is open.
TEST_F(Aceptacion, Paso12_CopiaDeSeguridadYRestauracion)
{
    PASO(QStringLiteral("Copia de seguridad y restauración"), {"Entrar"});
    ASSERT_TRUE(principal) << en() << "no está la ventana principal";
    // Leaves no list or form open over the database that is about to be replaced.
    cierraHijos();
    QTemporaryDir destino;
    ASSERT_TRUE(destino.isValid()) << en();
    // Counts a marker row: 0 before the copy, 1 once it is written after the copy, and 0 again
    // when the restore has worked.
    const QString fila = QStringLiteral("SELECT COUNT(*) FROM PAISES WHERE CODIGO = 'ZZCOPIA'");
    const QString facturas = QStringLiteral("SELECT COUNT(*) FROM FACTURAS WHERE EMPRESA = 1");
    const int facturasAntes = valor(facturas).toInt();
    ASSERT_EQ(valor(fila).toInt(), 0) << en();
    // A received invoice still to post, posted after the copy and again after the restore.
    const QStringList pendiente = valor(QStringLiteral("SELECT FIRST 1 ANO || '|' || SERIE || '|' || NUMERO FROM FACTURASAJENAS "
                                                       "WHERE EMPRESA = 1 AND ASIENTO IS NULL AND TIPOPROVEEDOR IN ('Transportista', 'Proveedor') "
                                                       "ORDER BY ANO DESC, NUMERO DESC")).toString().split(u'|');
    ASSERT_EQ(pendiente.size(), 3) << en() << "la empresa de demostración no tiene facturas recibidas por contabilizar";
    // The parts follow the order of the query above: year, series and number.
    const treasury::TClaveFacturaAjena recibida{pendiente[0].toInt(), pendiente[1], pendiente[2].toInt()};
    const QString donde = QStringLiteral(" FROM FACTURASAJENAS WHERE EMPRESA = 1 AND ANO = %1 AND SERIE = '%2' AND NUMERO = %3")
                              .arg(recibida.Ano).arg(recibida.Serie).arg(recibida.Numero);
    const int asientosAntes = Isql(contabilidad(), QStringLiteral("SELECT COUNT(*) FROM ASIENTOS")).toInt();
    // Filled inside the callbacks and checked after the backup window has closed, as its labels
    // can no longer be read then.
    QString finCopia, tituloCopia, finRestauracion, tituloRestauracion, carpetaInicial, estadoClave;
    int avisos = 0;
    bool abierta = false, escrita = false, posteada = false;
    alAparecer<TFrmBakMain>([&](TFrmBakMain* w) {
        abierta = true;
        carpetaInicial = w->CarpetaSeleccionada();
        // Read before the password is typed, because the check further down expects the state of a
        // window where none has been set.
        estadoClave = w->EstadoClave()->text();
        // The backup password, typed twice in the window itself the first time.
        teclea(w->ClaveNueva(), QStringLiteral("Copias-Velmora-2026"));
        teclea(w->ClaveConfirmacion(), QStringLiteral("Copias-Velmora-2026"));
        w->SeleccionaCarpeta(destino.path());
        // Without a folder per copy the files go straight into the chosen folder, where the later
        // checks look for them.
        w->CarpetaPorCopia()->setChecked(false);
        // The progress window shows the run; the clerk presses "Aceptar" once it has ended.
        QString* fin = &finCopia;
        QString* titulo = &tituloCopia;
        // One hook serves both runs. It shows the progress window, waits up to three minutes for
        // the end and stores the final text and title through the two pointers, which it captures
        // by reference.
        w->MuestraProgreso = [&](TFrmBakBackup& p) {
            p.show();
            (void)QTest::qWaitFor([&p] { return p.Terminado(); }, 180000);
            *fin = p.TextoPaso()->text();
            *titulo = p.windowTitle();
            // Any other caption means that the run did not end as expected; the window is then
            // closed directly so that the test goes on and reports it.
            if (p.Boton()->text() == QStringLiteral("Aceptar")) QTest::mouseClick(p.Boton(), Qt::LeftButton);
            else p.accept();
        };
        // The changes below must come after the copy, so they count on the run being over when
        // this click returns; the hook waits for that.
        QTest::mouseClick(w->BotonCrear(), Qt::LeftButton);
        // After the copy: a row written and the invoice posted, which the restore must take away.
        {
            // The braces end the query and its transaction before the restore starts.
            db::Transaction t(sesion().Conexion());
            db::Query q(t, QStringLiteral("INSERT INTO PAISES (CODIGO, NOMBRE) VALUES ('ZZCOPIA', 'Escrito tras la copia')"));
            q.execute();
            t.commit();
        }
        escrita = valor(fila).toInt() == 1;
        posteada = contabilizaRecibida(recibida) && valor(QStringLiteral("SELECT ASIENTO") + donde).toInt() > 0;
        // The red warning: its "Sí" wakes after its blinks, then the clerk confirms.
        alAparecer<TFrmBakAvisoRestaurar>([&](TFrmBakAvisoRestaurar* aviso) {
            ++avisos;
            // The blinks are driven by hand, so there is no need to wait for a timer. They have to
            // come before the click, as a disabled button would ignore it.
            for (int i = 0; i < 16; ++i) aviso->Parpadea();
            QTest::mouseClick(aviso->BotonSi(), Qt::LeftButton);
        });
        // Points the same hook at the second pair of texts, so the restore does not overwrite what
        // the copy reported.
        fin = &finRestauracion;
        titulo = &tituloRestauracion;
        QTest::mouseClick(w->BotonRestaurar(), Qt::LeftButton);
        w->accept();
    });
    QAction* a = principal->Accion(QStringLiteral("MnuCopiaSeguridad"));
    ASSERT_TRUE(a) << en() << "no está la acción «Copia de seguridad»";
    // Copies and restores are the administrator's: the billing clerk's menu has no such item,
    // and the administrator logs in to make them.
    EXPECT_FALSE(a->isVisible()) << en() << "la facturación ve «Copia de seguridad»";
    // The check that the clerk does not see the action had to come before this login, because the
    // same action is expected to become visible after it.
    ASSERT_TRUE(entra(QStringLiteral("admin"))) << en() << "no entra el administrador" << mensajes();
    ASSERT_TRUE(a->isVisible()) << en() << "el administrador no ve «Copia de seguridad»";
    a->trigger();
    asienta();
    ASSERT_TRUE(abierta) << en() << "no se abre la ventana de copia de seguridad" << mensajes();
    // Out of the box: the company's backup folder, and the password asked for in the window.
    EXPECT_EQ(carpetaInicial, QDir::cleanPath(valor(QStringLiteral("SELECT BAKRUTAUNC FROM EMPRESAS WHERE CODIGO = 1")).toString()))
        << en() << "la ventana no empieza en la carpeta de copias de la empresa";
    EXPECT_TRUE(estadoClave.startsWith(QStringLiteral("No se ha configurado la contraseña"))) << en() << estadoClave.toStdString();
    EXPECT_EQ(tituloCopia, QStringLiteral("Creando copia de seguridad")) << en();
    EXPECT_EQ(finCopia, QStringLiteral("Copia de seguridad generada correctamente")) << en() << mensajes();
    EXPECT_TRUE(QDir(destino.path()).exists(QStringLiteral("cabeza.vMb"))) << en() << "la copia no está en la carpeta elegida";
    // Goes through each file of the copy and fails if group or others may read it: mode 0600
    // passes, 0640 does not.
    for (const QString& f : QDir(destino.path()).entryList(QDir::Files))
        EXPECT_FALSE(QFileInfo(destino.filePath(f)).permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup))
            << en() << f.toStdString() << " lo pueden leer otros usuarios";
    EXPECT_TRUE(escrita) << en() << "no se escribe la fila tras la copia";
    EXPECT_TRUE(posteada) << en() << "no se contabiliza la factura recibida tras la copia" << mensajes();
    EXPECT_EQ(avisos, 1) << en() << "la restauración no pide confirmación en la ventana roja";
    EXPECT_EQ(tituloRestauracion, QStringLiteral("Restaurando copia de seguridad")) << en();
    EXPECT_EQ(finRestauracion, QStringLiteral("Copia de seguridad restaurada correctamente")) << en() << mensajes();
    // The restored database opens with the data of the copy: the later row gone, the day's invoices there.
    ASSERT_TRUE(sesion().Conexion().isOpen()) << en() << "la base no se reabre tras la restauración" << mensajes();
    EXPECT_EQ(valor(fila).toInt(), 0) << en() << "la fila escrita tras la copia sigue en la base restaurada";
    EXPECT_EQ(valor(facturas).toInt(), facturasAntes) << en() << "las facturas de la copia no están en la base restaurada";
    // Checked just when step 8 made a remittance; it existed before the copy, so it has to be
    // there after the restore.
    if (remesa) {
        EXPECT_EQ(valor(QStringLiteral("SELECT COUNT(*) FROM REMESA WHERE EMPRESA = 1 AND CODIGO = %1").arg(remesa)).toInt(), 1) << en();
    }
    // The ledger came back with it: the invoice posted after the copy is unposted in both.
    EXPECT_TRUE(valor(QStringLiteral("SELECT ASIENTO") + donde).isNull()) << en();
    // The mark in the invoice and the entry in the ledger have to go back together. With only one
    // of them restored, the invoice would point to an entry that is not there, or posting it again
    // would leave two.
    EXPECT_EQ(Isql(contabilidad(), QStringLiteral("SELECT COUNT(*) FROM ASIENTOS")).toInt(), asientosAntes)
        << en() << "la contabilidad no vuelve con la copia";
    // Posted again, cleanly: one entry more, balanced, and every posted invoice's entry there.
    dialogs->shown.clear();
    ASSERT_TRUE(contabilizaRecibida(recibida)) << en();
    const int asiento = valor(QStringLiteral("SELECT ASIENTO") + donde).toInt();
    EXPECT_GT(asiento, 0) << en() << mensajes();
    // The recorded dialogs were cleared just before, so an exception text found here belongs to
    // the second posting.
    EXPECT_FALSE(mensajes().find("Excepción") != std::string::npos) << en() << mensajes();
    EXPECT_EQ(Isql(contabilidad(), QStringLiteral("SELECT COUNT(*) FROM ASIENTOS")).toInt(), asientosAntes + 1) << en();
    EXPECT_EQ(Isql(contabilidad(), QString::fromLatin1(kDescuadrados)), QStringLiteral("0")) << en();
    // The entry must also have its document row in the ledger, exactly one, with an origin that
    // begins with 'FP;'.
    EXPECT_EQ(Isql(contabilidad(), QStringLiteral("SELECT COUNT(*) FROM ASIENTOSDOCUMENTO WHERE CODIGOASIENTO = %1 "
                                                  "AND PROCEDEDE STARTING WITH 'FP;'").arg(asiento)),
              QStringLiteral("1")) << en() << "el asiento de la factura no está en la contabilidad";
}

// Points the company's mail account at a local relay, tries it from the settings window and then
// sends the invoice from its preview. The relay keeps what it receives, so the checks read the
// messages that really went out.
TEST_F(Aceptacion, Paso13_CorreoDePruebaYFacturaPorCorreo)
{
    PASO(QStringLiteral("Correo de prueba y factura por correo"), {"Facturar desde la lista de viajes"});
    // The office's mail relay, on this machine.
    mailtest::SmtpSink relay;
    // Set when the relay cannot be run here, which skips the step. Any other problem in starting
    // it is a failure.
    bool falta = false;
    const QString porque = relay.start({}, &falta);
    if (falta) GTEST_SKIP() << en() << porque.toStdString();
    ASSERT_TRUE(porque.isEmpty()) << en() << porque.toStdString();
    const QString empresaCorreo = valor(QStringLiteral("SELECT EMAIL FROM EMPRESAS WHERE CODIGO = 1")).toString();
    ASSERT_FALSE(empresaCorreo.isEmpty()) << en();
    // The company's account pointed at it in the company settings, and tried with "Probar": the
    // mail window, addressed to the company's own mailbox.
    bool pruebaAbierta = false;
    QString paraPrueba;
    dialogs->shown.clear();
    alAparecer<TfrmEmpresa>([&](TfrmEmpresa* w) {
        if (auto* e = qobject_cast<QLineEdit*>(w->Editor(QStringLiteral("EMAILSMTPSERVIDOR")))) teclea(e, QStringLiteral("127.0.0.1"));
        if (auto* e = qobject_cast<QLineEdit*>(w->Editor(QStringLiteral("EMAILSMTPPUERTO")))) teclea(e, QString::number(relay.port()));
        // Registered inside the settings callback and before "Probar" is clicked, because the mail
        // window appears on top of the settings.
        alAparecer<TfrmCorreoElectronico>([&](TfrmCorreoElectronico* c) {
            pruebaAbierta = true;
            paraPrueba = c->cbPara()->currentText();
            QTest::mouseClick(c->findChild<QPushButton*>(QStringLiteral("btnAceptar")), Qt::LeftButton);
        });
        // The trial comes before "Aceptar", so it has to work with the server and port just typed,
        // not yet saved.
        w->probarGeneral->click();
        asienta();
        QTest::mouseClick(w->aceptar, Qt::LeftButton);
    });
    AbreConfiguracionEmpresa(principal, 1);
    asienta();
    ASSERT_TRUE(pruebaAbierta) << en() << "«Probar» no abre la ventana de correo" << mensajes();
    EXPECT_EQ(paraPrueba, empresaCorreo) << en();
    EXPECT_TRUE(dialogs->texts().contains(kCorreoPruebaEnviado)) << en() << "no se dice que la prueba ha ido bien" << mensajes();
    // The settings window has changed the stored account, so the company data held in memory is
    // read again before the invoice is sent with it.
    ASSERT_TRUE(empresa->BuscarDatosEmpresa()) << en() << empresa->UltimoError().toStdString();
    QList<mailtest::ReceivedMail> recibidos = relay.received();
    // The relay's list keeps growing: element 0 is the trial message and element 1, checked below,
    // the invoice.
    ASSERT_EQ(recibidos.size(), 1) << en() << mensajes();
    EXPECT_EQ(recibidos[0].envelope.value(QStringLiteral("mail_from")).toString(), empresaCorreo) << en();

    // The invoice previewed and sent with the preview's "Enviar por email": the mail window with
    // the PDF attached and the customer's invoicing address, sent from the company's account.
    auto* lista = listaConLaFactura();
    ASSERT_NE(lista, nullptr) << en();
    // The helper receives the action that opens the preview, and returns what the mail window
    // proposed: the recipient and the attachments.
    const mailtest::CorreoDeVista correo = mailtest::EnviaVistaComoUsuario([&] { lista->imprimirDefecto->trigger(); });
    asienta();
    ASSERT_EQ(correo.anexos.size(), 1) << en() << "la ventana de correo no lleva el PDF de la factura" << mensajes();
    EXPECT_TRUE(correo.anexos.first().endsWith(QStringLiteral(".pdf"))) << en() << correo.anexos.first().toStdString();
    EXPECT_FALSE(correo.para.isEmpty()) << en() << "la ventana de correo no propone destinatario";
    recibidos = relay.received();
    ASSERT_EQ(recibidos.size(), 2) << en() << "la factura no se envía" << mensajes();
    EXPECT_EQ(recibidos[1].envelope.value(QStringLiteral("mail_from")).toString(), empresaCorreo) << en();
    // The envelope has to name exactly the address that the window proposed and no other.
    EXPECT_EQ(recibidos[1].envelope.value(QStringLiteral("rcpt_tos")).toVariant().toStringList(), QStringList{correo.para}) << en();
    EXPECT_TRUE(recibidos[1].bytes.contains("application/pdf")) << en();
    foto();
    cierraHijos();
}
