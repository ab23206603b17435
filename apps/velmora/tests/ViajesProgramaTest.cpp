// Trips through the program's own assembly on the demo company: deleting a trip unlinks its
// received Portic messages; the trip list's printing, e-mail and invoicing actions run over a
// selected trip without failing; the list opened from the menu shows its columns as described;
// a trip of mode 8 edits its places on the "Transporte" page with their lists.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <gtest/gtest.h>

#include "apps/velmora/tests/ProgramaDemo.h"
#include "core/ui/Principal.h"
#include "output/tests/MailTestServers.h"
#include "output/ui/CorreoElectronico.h"
#include "output/ui/VelRavePreview.h"
#include "testsupport/TestDatabase.h"
#include "trips/DModViajes.h"
#include "trips/ui/VentanaViaje.h"
#include "trips/ui/ViajesPrincipal.h"
#include "widgets/GridView.h"
#include "widgets/WindowRegistry.h"

namespace {

// Fixture for the trip tests. Its helpers go straight to the test database connection, so a test
// can prepare rows and check what was written without using the trip data module or the windows
// under test.
class ViajesPrograma : public ProgramaDemo {
protected:
    QVariant scalar(const QString& sql, const QVariantMap& p = {}) { return testsupport::scalar(database.connection(), sql, p); }
    void exec(const QString& sql, const QVariantMap& p = {}) { testsupport::exec(database.connection(), sql, p); }
    // A trip of the demo company without invoices.
    std::pair<int, int> viajeSinFacturas()
    {
        // Shared tail of the two queries below. A trip is left out if its own row names an issued
        // or received invoice, or if a line of it carries an invoice number; COALESCE makes NULL
        // and an empty text count alike as no invoice.
        const QString donde = QStringLiteral(
            "FROM VIAJES V WHERE V.EMPRESA = 1 AND COALESCE(V.FACTURAS, '') = '' AND COALESCE(V.FACTURASRECIBIDAS, '') = '' "
            "AND NOT EXISTS (SELECT 1 FROM VIAJESLINEAS L WHERE L.EMPRESA = V.EMPRESA AND L.ANO = V.ANO AND L.CODVIAJE = V.CODIGO "
            "AND (L.FACTURANUMERO IS NOT NULL OR L.FACRECNUMERO IS NOT NULL))");
        // The year is settled first and the code is then looked for inside it. Taking both maxima
        // in one query could join halves of two trips: with 2023/90 and 2024/12 it would give
        // 2024/90, while this gives 2024/12.
        const int ano = scalar(QStringLiteral("SELECT MAX(V.ANO) ") + donde).toInt();
        const int codigo = scalar(QStringLiteral("SELECT MAX(V.CODIGO) ") + donde + QStringLiteral(" AND V.ANO = :A"), {{"A", ano}}).toInt();
        // When no trip qualifies, MAX yields NULL and toInt() turns it into 0, so callers must
        // check that the code is above 0 before using the pair.
        return {ano, codigo};
    }
};

// Closes every modal window that comes up while alive, so that an action waiting on the user
// does not hold the test.
class CierraModales {
public:
    // `lista` is the window under test, which stays.
    explicit CierraModales(QWidget* lista)
    {
        // Polling works while an action is blocked in a modal exec(), because that nested event
        // loop still delivers timer events.
        timer_.setInterval(50);
        // The lambda captures `this` without a context object. That holds because the timer is a
        // member: it dies with the object, and the connection goes with it.
        QObject::connect(&timer_, &QTimer::timeout, [this, lista] {
            if (auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
                ++cerradas;
                // Rejecting takes the cancel path of the dialog. One modal dialog is handled per
                // tick, so dialogs stacked on each other are closed from the top down over
                // successive ticks.
                d->reject();
            }
            // A preview or an e-mail window waits until it is closed.
            for (QWidget* t : QApplication::topLevelWidgets())
                if (t != lista && t->isVisible() && (qobject_cast<TFormVelRavePreview*>(t) || t->inherits("QMainWindow"))) {
                    ++cerradas;
                    // A window that accepts the close is hidden, so the isVisible() test above
                    // skips it on the next tick.
                    t->close();
                }
        });
        timer_.start();
    }
    int cerradas = 0;

private:
    QTimer timer_;
};

// Uses the data module without any window: a message in state 2 is tied to the trip, the trip is
// deleted, and the message must survive with state 1 and empty trip columns.
TEST_F(ViajesPrograma, EliminarUnViajeDevuelveSusMensajesPorticAPendientes)
{
    const auto [ano, codigo] = viajeSinFacturas();
    ASSERT_GT(codigo, 0);
    // The next free ID; COALESCE makes it 1 when the table has no rows.
    const int id = scalar(QStringLiteral("SELECT COALESCE(MAX(ID), 0) + 1 FROM PORTICRECIBIDO")).toInt();
    exec(QStringLiteral("INSERT INTO PORTICRECIBIDO (ID, ESTADO, TIPO, VIAJEEMPRESA, VIAJEANO, VIAJECODIGO) VALUES (:I, 2, 'IFTMIN', 1, :A, :C)"),
         {{"I", id}, {"A", ano}, {"C", codigo}});
    {
        // The data module lives only in this block, so it is already destroyed when the checks
        // below query the tables.
        TDMViajes viajes(dm.Contexto());
        ASSERT_TRUE(viajes.AbreViaje(ano, codigo));
        ASSERT_TRUE(viajes.EliminaViaje());
    }
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM VIAJES WHERE EMPRESA = 1 AND ANO = :A AND CODIGO = :C"), {{"A", ano}, {"C", codigo}}).toInt(), 0);
    EXPECT_EQ(scalar(QStringLiteral("SELECT ESTADO FROM PORTICRECIBIDO WHERE ID = :I"), {{"I", id}}).toInt(), 1);
    // Tested with isNull() because toInt() would give 0 for NULL as well, and a link overwritten
    // with 0 would pass unnoticed.
    EXPECT_TRUE(scalar(QStringLiteral("SELECT VIAJECODIGO FROM PORTICRECIBIDO WHERE ID = :I"), {{"I", id}}).isNull());
    EXPECT_TRUE(scalar(QStringLiteral("SELECT VIAJEANO FROM PORTICRECIBIDO WHERE ID = :I"), {{"I", id}}).isNull());
}

TEST_F(ViajesPrograma, LaListaImprimeEnviaYFacturaElViajeElegido)
{
    const auto [ano, codigo] = viajeSinFacturas();
    ASSERT_GT(codigo, 0);
    // Taken before the list is created, so that the cleanup at the end can tell the windows opened
    // during the test from those that were already there.
    const QWidgetList antes = QApplication::topLevelWidgets();
    trips::TfrmViajesPrincipal w(dm.Contexto());
    w.show();
    ASSERT_TRUE(w.LocalizaViaje(ano, codigo));
    ASSERT_FALSE(w.ViajesSeleccionados().isEmpty());
    for (QAction* a : {w.imprimirViajes, w.email, w.facturar}) {
        SCOPED_TRACE(a->text().toStdString());
        // Triggering a disabled QAction does nothing, so without this check the loop could pass
        // without having run the action.
        EXPECT_TRUE(a->isEnabled()) << "installed by the program";
        // Must exist before trigger(), which may not return until its dialog is closed. A new one
        // is made for each action and stops polling at the end of the iteration.
        CierraModales cierra(&w);
        a->trigger();
        QApplication::processEvents();
    }
    // The list is still usable afterwards.
    EXPECT_TRUE(w.LocalizaViaje(ano, codigo));
    // "Facturar" opened the invoice it made (its question answered "Sí"): it goes with the test.
    for (QWidget* v : QApplication::topLevelWidgets())
        if (!antes.contains(v) && v != &w && !v->parentWidget() && v->windowType() != Qt::Popup) {
            // Only parentless windows are taken, since a child window is destroyed by its parent;
            // popups and the list itself, which lives on the stack, are left out.
            v->close();
            v->deleteLater();
        }
    // deleteLater() only posts an event, and no event loop is running here to act on it. Sending
    // the deferred deletions now destroys the windows before the fixture is torn down.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The list's "Email" shows each transport order in the e-mail window before it goes: a carrier
// without an address gets the one the clerk types; an order the clerk cancels goes nowhere and
// leaves the trip unmarked.
TEST_F(ViajesPrograma, LaListaEnviaLaOrdenDesdeLaVentanaDeCorreo)
{
    // A local mail server that keeps what it receives. `falta` separates a missing requirement,
    // which skips the test, from a server that failed to start, which fails it.
    mailtest::SmtpSink relay;
    bool falta = false;
    const QString porque = relay.start({}, &falta);
    if (falta) GTEST_SKIP() << porque.toStdString();
    ASSERT_TRUE(porque.isEmpty()) << porque.toStdString();
    exec(QStringLiteral("UPDATE EMPRESAS SET EMAILSMTPSERVIDOR = '127.0.0.1', EMAILSMTPPUERTO = :P WHERE CODIGO = 1"), {{"P", relay.port()}});
    // The company's data is read again after the UPDATE, so that the program works with the server
    // and port just written and not with values loaded earlier.
    ASSERT_TRUE(empresa->BuscarDatosEmpresa()) << empresa->UltimoError().toStdString();
    const auto [ano, codigo] = viajeSinFacturas();
    ASSERT_GT(codigo, 0);
    // Nobody of the trip has an address.
    const QVariantMap v{{"A", ano}, {"C", codigo}};
    // The four statements share the same two parameters. The last one clears the sending date, so
    // a date found later can only come from this test's own sending.
    for (const char* sql : {"UPDATE TRANSPORTISTAS T SET T.EMAIL = NULL WHERE T.EMPRESA = 1 AND T.CODIGO = (SELECT CODTRANSPORTISTA FROM VIAJES WHERE EMPRESA = 1 AND ANO = :A AND CODIGO = :C)",
                            "UPDATE TRANSPORTISTASCONTACTOS T SET T.EMAIL = NULL WHERE T.EMPRESA = 1 AND T.TRANSPORTISTA = (SELECT CODTRANSPORTISTA FROM VIAJES WHERE EMPRESA = 1 AND ANO = :A AND CODIGO = :C)",
                            "UPDATE CONDUCTORES D SET D.EMAIL = NULL WHERE D.EMPRESA = 1 AND D.CODIGO = (SELECT CODCONDUCTOR FROM VIAJES WHERE EMPRESA = 1 AND ANO = :A AND CODIGO = :C)",
                            "UPDATE VIAJES SET FECHAENVIOEMAIL = NULL WHERE EMPRESA = 1 AND ANO = :A AND CODIGO = :C"})
        exec(QString::fromLatin1(sql), v);
    trips::TfrmViajesPrincipal w(dm.Contexto());
    w.show();
    ASSERT_TRUE(w.LocalizaViaje(ano, codigo));
    const QString enviado = QStringLiteral("SELECT FECHAENVIOEMAIL FROM VIAJES WHERE EMPRESA = 1 AND ANO = :A AND CODIGO = :C");
    // The cancelled round has to come first: it expects no mail received and no sending date, and
    // both would already be there after a successful round.
    for (const bool envia : {false, true}) {
        SCOPED_TRACE(envia ? "enviada" : "cancelada");
        QString para;
        QStringList anexos;
        QTimer usuario;
        // Plays the clerk. The trigger() below waits inside the modal window, so the answer has to
        // come from a timer that fires in that window's event loop.
        QObject::connect(&usuario, &QTimer::timeout, [&] {
            auto* c = qobject_cast<TfrmCorreoElectronico*>(QApplication::activeModalWidget());
            // Other modal windows are ignored, and the attachment list doubles as a done flag:
            // once it is filled, later ticks do nothing.
            if (!c || !anexos.isEmpty()) return;
            // Read before anything is typed, so it holds the recipient the program proposed, which
            // must be empty here.
            para = c->cbPara()->currentText();
            anexos = c->lstAnexos();
            if (!envia) {
                c->reject();
                return;
            }
            c->cbPara()->setEditText(QStringLiteral("ordenes@autos-prueba.es"));
            c->findChild<QPushButton*>(QStringLiteral("btnAceptar"))->click();
        });
        usuario.start(30);
        w.email->trigger();
        QApplication::processEvents();
        usuario.stop();
        // Also proves that the window appeared at all, since the list is filled only from it; the
        // dialog texts in the message show what came up instead.
        ASSERT_EQ(anexos.size(), 1) << "the order goes in the e-mail window: " << dialogs.texts().join('|').toStdString();
        EXPECT_TRUE(anexos.first().endsWith(QStringLiteral(".pdf"))) << anexos.first().toStdString();
        EXPECT_TRUE(para.isEmpty()) << para.toStdString();
        EXPECT_FALSE(dialogs.texts().join('|').contains(QStringLiteral("No se ha especificado destinatario")));
        // The server's count runs over both rounds: 0 after the cancelled one and 1 after the sent
        // one.
        EXPECT_EQ(relay.received().size(), envia ? 1 : 0);
        // For the cancelled round `envia` is false, so the date must be NULL; for the sent round
        // it must not be.
        EXPECT_EQ(scalar(enviado, v).isNull(), !envia) << "a trip is marked once its order has gone";
    }
    const QList<mailtest::ReceivedMail> correos = relay.received();
    // An ASSERT, because the lines below index the first mail.
    ASSERT_EQ(correos.size(), 1);
    // This looks at the SMTP envelope, the addresses given to the server for delivery, and not at
    // the message headers. Comparing the whole list also rules out further recipients.
    EXPECT_EQ(correos[0].envelope.value(QStringLiteral("rcpt_tos")).toVariant().toStringList(), QStringList{"ordenes@autos-prueba.es"});
    EXPECT_EQ(correos[0].envelope.value(QStringLiteral("mail_from")).toString(),
              scalar(QStringLiteral("SELECT EMAIL FROM EMPRESAS WHERE CODIGO = 1")).toString())
        << "from the company's own address (the account has no login)";
    EXPECT_TRUE(correos[0].bytes.contains("application/pdf"));
}

// The trip list opened from the menu: the columns shown by default, with their titles, in the
// order of the list's description (the carrier's name, the state and the total besides); the
// branch, shipping line, originating customer and intermediary by their names; the port
// community's acknowledgement as an image with its text as the tip.
TEST_F(ViajesPrograma, LaListaAbiertaDelMenuMuestraSusColumnasConSusTitulos)
{
    const auto [ano, codigo] = viajeSinFacturas();
    ASSERT_GT(codigo, 0);
    // UPDATE OR INSERT with MATCHING gives the same row whether or not the demo data already has
    // code 961.
    exec("UPDATE OR INSERT INTO DELEGACIONES (EMPRESA, CODIGO, DELEGACIONESNOMBRE) VALUES (1, 961, 'Delegación Puerto') MATCHING (EMPRESA, CODIGO)");
    exec("UPDATE OR INSERT INTO NAVIERAS (EMPRESA, CODIGO, NOMBRE) VALUES (1, 961, 'Naviera del Grao') MATCHING (EMPRESA, CODIGO)");
    exec("UPDATE OR INSERT INTO INTERMEDIARIOS (EMPRESA, CODIGO, NOMBRE) VALUES (1, 961, 'Agencia Norte') MATCHING (EMPRESA, CODIGO)");
    // The originating customer is taken from the demo data, unlike the three rows above, so its
    // name is read here to be compared with the grid later.
    const int procedencia = scalar(QStringLiteral("SELECT MAX(CODIGO) FROM CLIENTES WHERE EMPRESA = 1")).toInt();
    const QString procedenciaNombre = scalar(QStringLiteral("SELECT NOMBRE FROM CLIENTES WHERE EMPRESA = 1 AND CODIGO = :C"), {{"C", procedencia}}).toString();
    exec(QStringLiteral("UPDATE VIAJES SET DELEGACION = 961, NAVIERA = 961, INTERMEDIARIO = 961, PROCEDENCIA = :P, "
                        "VALENCIAPORTACKESTADO = 'ACCEPTED' WHERE EMPRESA = 1 AND ANO = :A AND CODIGO = :C"),
         {{"P", procedencia}, {"A", ano}, {"C", codigo}});

    // The list is reached through the main window and its menu action instead of being constructed
    // directly, so the columns checked are those the program itself sets up.
    TfrmPrincipal p(seguridad.get(), perfil.get());
    p.show();
    QAction* menu = p.Accion(QStringLiteral("MnuViajes"));
    ASSERT_NE(menu, nullptr);
    menu->trigger();
    auto* w = qobject_cast<trips::TfrmViajesPrincipal*>(p.DevuelveChild(QStringLiteral("frmViajesPrincipal")));
    ASSERT_NE(w, nullptr);
    QApplication::processEvents();
    widgets::GridView* g = w->grid();
    // The columns a clerk finds when the list opens, in this order.
    const struct {
        const char* campo;
        const char* titulo;
    } columnas[] = {
        {"ANO", "Año"}, {"CODIGO", "Código"}, {"FECHAESTIMADACARGA", "Fecha carga"}, {"CONTENEDOR", "Contenedor"},
        {"CAMION", "Camión"}, {"REMOLQUEPLACA", "Remolque"}, {"CODCLIENTE", "Cód. cliente"}, {"CLIENTENOMBRE", "Cliente"},
        {"CONDUCTORNOMBRE", "Conductor"}, {"POBCARGA", "Pob. carga"}, {"POBDESCARGA", "Pob. descarga"},
        {"BASEIMPONIBLE", "Base imponible"}, {"REFERENCIACARGA", "Ref. carga"}, {"DIETASTIPO", "Tipo de dietas"},
        {"DIETASIMPORTE", "Dietas"}, {"ORDERCLIENTE", "Ref. cliente"}, {"HORASCONDUCTOR", "H. conductor"},
        {"PROCEDENCIANOMBRE", "Procedencia"}, {"INTERMEDIARIONOMBRE", "Intermediario"}, {"DELEGACIONNOMBRE", "Delegación"},
        {"ALBARANIMPRIMIDO", "Albaranes impresos"}, {"CODTRANSPORTISTA", "Cód. transp."}, {"TRANSPORTISTANOMBRE", "Transportista"},
        {"MARGEN", "Margen"}, {"FECHAESTIMADAENTREGA", "Fecha/hora entrega"}, {"EDIDOCUMENTNUMBER", "EDI ID Message"},
        {"COMISIONCONDUCTOR", "Comisión conductor"}, {"COMISIONTRANSPORTISTA", "Comisión transportista"},
        {"NAVIERANOMBRE", "Naviera"}, {"CODCONDUCTOR", "Cód. conductor"}, {"DOCUMENTACIONDEVUELTA", "Doc. devuelta"},
        {"STRPRECINTOS", "Precintos"}, {"VPESTADOSTRING", "Estado PCS"}, {"VALENCIAPORTACKESTADO", "Acuse PCS"},
        {"CONTAINERPROVIDERREFERENCE", "Ref. prov. equip."}, {"OELOCATORCODE", "Localizador entrega"},
        {"OALOCATORCODE", "Localizador admisión"}, {"CLOSINGTIME", "Hora de cierre"}, {"ESTADO", "Estado"},
        {"FACTURAS", "Facturas"}, {"FACTURASRECIBIDAS", "Facturas recibidas"}, {"KMRECORRIDOS", "Kilómetros"}, {"TOTAL", "Total"},
    };
    // The kilometres column depends on this company setting; the test follows the setting and does
    // not assume a value.
    const bool kilometros = dm.Contexto().Empresa().EmpresaViajeKilometrajeVehiculos;
    QStringList mostradas, esperadas;
    // Visual positions start at 0, so -1 lets the first column pass.
    int anterior = -1;
    for (const auto& c : columnas) {
        SCOPED_TRACE(c.campo);
        const QString campo = QString::fromLatin1(c.campo);
        const int col = g->columnOf(campo);
        ASSERT_GE(col, 0);
        // With the setting off the column must be hidden. The `continue` also keeps it out of the
        // order check and of the expected list.
        if (campo == QLatin1String("KMRECORRIDOS") && !kilometros) {
            EXPECT_TRUE(g->isColumnHidden(col)) << "hidden by the company's settings";
            continue;
        }
        EXPECT_FALSE(g->isColumnHidden(col));
        EXPECT_EQ(g->model()->headerData(col, Qt::Horizontal).toString(), QString::fromUtf8(c.titulo));
        // `col` is the model's column, whereas the visual index is where the header shows it.
        // Positions need only grow, so hidden columns may lie between: 0, 1, 4 passes, and 0, 4, 1
        // fails at the third.
        const int visual = g->horizontalHeader()->visualIndex(col);
        EXPECT_GT(visual, anterior) << "out of order";
        anterior = visual;
        esperadas << campo;
    }
    // Nothing else is shown.
    for (int col = 0; col < g->model()->columnCount(); ++col)
        if (!g->isColumnHidden(col)) mostradas << g->records()->fieldDef(col).name.toUpper();
    // One list was gathered in display order and the other in model order, so both are sorted:
    // order was checked above, and here only the set of columns counts.
    esperadas.sort();
    mostradas.sort();
    EXPECT_EQ(mostradas, esperadas);

    ASSERT_TRUE(w->LocalizaViaje(ano, codigo));
    // Stays -1 if the trip is not shown. Year and code are both compared, as the pair identifies a
    // trip within the company.
    int fila = -1;
    for (int i = 0; i < g->shownRowCount() && fila < 0; ++i)
        if (g->cellValue(i, QStringLiteral("CODIGO")).toInt() == codigo && g->cellValue(i, QStringLiteral("ANO")).toInt() == ano) fila = i;
    ASSERT_GE(fila, 0);
    // Reads a cell of the trip's row through the model, so the same helper serves for the text,
    // the icon and the tip.
    const auto texto = [&](const char* campo, int role = Qt::DisplayRole) {
        return g->model()->data(g->model()->index(fila, g->columnOf(QString::fromLatin1(campo))), role);
    };
    EXPECT_EQ(texto("DELEGACIONNOMBRE").toString(), QStringLiteral("Delegación Puerto"));
    EXPECT_EQ(texto("NAVIERANOMBRE").toString(), QStringLiteral("Naviera del Grao"));
    EXPECT_EQ(texto("INTERMEDIARIONOMBRE").toString(), QStringLiteral("Agencia Norte"));
    EXPECT_EQ(texto("PROCEDENCIANOMBRE").toString(), procedenciaNombre);
    // A cell without an image gives a null QIcon, so this fails if the acknowledgement is shown as
    // text only.
    EXPECT_FALSE(texto("VALENCIAPORTACKESTADO", Qt::DecorationRole).value<QIcon>().isNull());
    EXPECT_EQ(texto("VALENCIAPORTACKESTADO", Qt::ToolTipRole).toString(), QStringLiteral("Aceptada"));

    // The columns named above, around the shipping line, on the trip's row.
    w->resize(1280, 640);
    g->setCurrentIndex(g->model()->index(fila, g->columnOf(QStringLiteral("NAVIERANOMBRE"))));
    // Centring the column brings its neighbours on both sides into the picture.
    g->scrollTo(g->model()->index(fila, g->columnOf(QStringLiteral("NAVIERANOMBRE"))), QAbstractItemView::PositionAtCenter);
    QTest::qWait(100);
    // Merely setting the variable, whatever its value, rewrites the picture in the source tree; a
    // normal run writes to the temporary directory and leaves the documentation untouched.
    const QString salida = qEnvironmentVariableIsSet("VELMORA_UPDATE_SCREENSHOTS")
                               ? QStringLiteral(VELMORA_SOURCE_DIR "/docs/screenshots/viajes-lista-nombres.png")
                               : QDir::temp().filePath(QStringLiteral("viajes-lista-nombres.png"));
    QDir().mkpath(QFileInfo(salida).absolutePath());
    EXPECT_TRUE(w->grab().toImage().save(salida));
    p.close();
}

// A trip of mode 8 opened from the list of the menu: its pages in their order, the "Transporte"
// page with the trip's origin and destination, the loading and unloading companies offered by
// name, their places and the provinces; a company picked fills its only place and that place's
// address; "Ver solo lugares de carga del cliente" leaves only the customer's companies; the
// places are saved with the trip.
TEST_F(ViajesPrograma, ElTransporteDelModo8OfreceLasEmpresasYLugaresYLosGuarda)
{
    const auto [ano, codigo] = viajeSinFacturas();
    ASSERT_GT(codigo, 0);
    const int cliente = scalar(QStringLiteral("SELECT CODCLIENTE FROM VIAJES WHERE EMPRESA = 1 AND ANO = :A AND CODIGO = :C"),
                               {{"A", ano}, {"C", codigo}}).toInt();
    ASSERT_GT(cliente, 0);
    // The places start empty and the flag at 0, so what is found at the end comes from the edits
    // made in the window.
    exec(QStringLiteral("UPDATE VIAJES SET MODO = 8, ORIGENEMPRESANOMBRE = NULL, ORIGENEMPRESADELEGACION = NULL, TARIFACPORIGEN = 0, "
                        "DESTINOEMPRESANOMBRE = NULL WHERE EMPRESA = 1 AND ANO = :A AND CODIGO = :C"), {{"A", ano}, {"C", codigo}});
    exec("INSERT INTO EMPCARGADESCARGA (EMPRESA, CODIGO, NOMBRE) VALUES (1, 9801, 'Frutas del Turia')");
    exec("INSERT INTO EMPCARGADESCARGA (EMPRESA, CODIGO, NOMBRE) VALUES (1, 9802, 'Cámaras del Puerto')");
    exec("INSERT INTO EMPCARGADESCARGADIRECCIONES (EMPRESA, CODEMPRESA, CODDIRECCION, DELEGACION, DIRECCION, LOCALIDAD, PROVINCIA, "
         "CODPOSTAL, TELEFONO) VALUES (1, 9801, 1, 'Almacén Alboraya', 'Camí Vell 4', 'Alboraya', 'Valencia', '46120', '961234567')");
    // This place has no name of its own (DELEGACION is NULL); the list is expected to offer it by
    // its town, Sagunto.
    exec("INSERT INTO EMPCARGADESCARGADIRECCIONES (EMPRESA, CODEMPRESA, CODDIRECCION, DELEGACION, DIRECCION, LOCALIDAD, PROVINCIA, "
         "CODPOSTAL) VALUES (1, 9802, 1, NULL, 'Muelle Sur', 'Sagunto', 'Valencia', '46520')");
    // Only 9801 is tied to the customer. 9802 stays untied, so that the customer filter has
    // something to leave out.
    exec(QStringLiteral("INSERT INTO CLIENTEEMPRESADECARGA (EMPRESA, IDCLIENTE, IDEMPRESADECARGA) VALUES (1, :C, 9801)"), {{"C", cliente}});

    TfrmPrincipal p(seguridad.get(), perfil.get());
    p.show();
    p.Accion(QStringLiteral("MnuViajes"))->trigger();
    auto* lista = qobject_cast<trips::TfrmViajesPrincipal*>(p.DevuelveChild(QStringLiteral("frmViajesPrincipal")));
    ASSERT_NE(lista, nullptr);
    ASSERT_TRUE(lista->LocalizaViaje(ano, codigo));
    lista->Modifica(ano, codigo);
    // Modifica() leaves the trip window registered under this name, and it is fetched from there.
    auto* v = qobject_cast<trips::TfrmViajes*>(widgets::openWindow(QStringLiteral("frmViajes")));
    ASSERT_NE(v, nullptr);
    QTabWidget* paginas = v->Paginas();
    QStringList todas, visibles;
    for (int i = 0; i < paginas->count(); ++i) {
        todas << paginas->tabText(i);
        if (paginas->isTabVisible(i)) visibles << paginas->tabText(i);
    }
    // The title of the fourth page is taken from the page itself, so the comparison below fixes
    // its position but not its wording.
    const QString incidencias = todas.value(3);
    EXPECT_EQ(todas, (QStringList{"Datos generales", "Transporte", "Trayecto/Valoración", incidencias, "Observaciones", "Documentos",
                                  "Historial EDI", "Valenciaport", "Portic", "Registro"}));
    EXPECT_TRUE(visibles.contains(QStringLiteral("Transporte")));
    EXPECT_FALSE(visibles.contains(QStringLiteral("Trayecto/Valoración"))) << "the lines are the page's concepts";
    QWidget* transporte = paginas->widget(todas.indexOf(QStringLiteral("Transporte")));
    ASSERT_TRUE(v->paginasTransporte);
    EXPECT_EQ(v->paginasTransporte->tabText(0), QStringLiteral("Conceptos"));
    // Checks that the grids really sit inside these pages, beyond the pages having the right
    // titles.
    EXPECT_TRUE(v->paginasTransporte->widget(0)->isAncestorOf(v->GridLineas()));
    EXPECT_TRUE(v->paginasTransporte->widget(1)->isAncestorOf(v->GridParadas()));

    // Every field of the page, and whether a list is offered for it.
    const struct {
        const char* campo;
        // True expects a combo box for the field, false a plain line edit.
        bool lista;
    } campos[] = {{"POBCARGA", false}, {"ORIGENEMPRESANOMBRE", true}, {"ORIGENEMPRESADELEGACION", true},
                  {"ORIGENEMPRESADIRECCION", false}, {"ORIGENEMPRESATELEFONO", false}, {"ORIGENCODIGOPOSTAL", false},
                  {"ORIGENPROVINCIA", true}, {"POBDESCARGA", false}, {"DESTINOEMPRESANOMBRE", true},
                  {"DESTINOEMPRESADELEGACION", true}, {"DESTINOEMPRESADIRECCION", false}, {"DESTINOEMPRESATELEFONO", false},
                  {"DESTINOCODIGOPOSTAL", false}, {"DESTINOPROVINCIA", true}};
    for (const auto& c : campos) {
        SCOPED_TRACE(c.campo);
        // The editors carry their field's name as object name. The search starts at this page, so
        // an editor of the same name on another page would not satisfy it.
        QWidget* e = transporte->findChild<QWidget*>(QString::fromLatin1(c.campo));
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(qobject_cast<QComboBox*>(e) != nullptr, c.lista);
        EXPECT_TRUE(qobject_cast<QComboBox*>(e) || qobject_cast<QLineEdit*>(e));
    }
    auto* tarificar = transporte->findChild<QCheckBox*>(QStringLiteral("TARIFACPORIGEN"));
    ASSERT_NE(tarificar, nullptr);
    EXPECT_EQ(tarificar->text(), QStringLiteral("Tarificar"));
    const auto combo = [&](const char* campo) { return transporte->findChild<QComboBox*>(QString::fromLatin1(campo)); };
    // Picks an entry as a user would. setCurrentIndex() alone does not emit activated(), which Qt
    // keeps for user choices, so it is emitted by hand. Returns false when the text is not in the
    // list, which stops the test at the caller's ASSERT.
    const auto elige = [&](const char* campo, const QString& texto) {
        QComboBox* c = combo(campo);
        const int i = c->findText(texto);
        if (i < 0) return false;
        c->setCurrentIndex(i);
        emit c->activated(i);
        return true;
    };
    EXPECT_GE(combo("ORIGENEMPRESANOMBRE")->findText(QStringLiteral("Cámaras del Puerto")), 0);
    EXPECT_GE(combo("DESTINOEMPRESANOMBRE")->findText(QStringLiteral("Cámaras del Puerto")), 0);
    EXPECT_GE(combo("ORIGENPROVINCIA")->findText(QStringLiteral("Castellón")), 0);

    // Only the customer's places, then every company again.
    v->verSoloCliente->click();
    for (const char* c : {"ORIGENEMPRESANOMBRE", "DESTINOEMPRESANOMBRE"}) {
        EXPECT_GE(combo(c)->findText(QStringLiteral("Frutas del Turia")), 0) << c;
        EXPECT_LT(combo(c)->findText(QStringLiteral("Cámaras del Puerto")), 0) << c;
    }
    v->verSoloCliente->click();
    EXPECT_GE(combo("ORIGENEMPRESANOMBRE")->findText(QStringLiteral("Cámaras del Puerto")), 0);

    // A company picked: its only place, and that place's address.
    ASSERT_TRUE(elige("ORIGENEMPRESANOMBRE", QStringLiteral("Frutas del Turia")));
    // Index 0 means the place heads the list, with no blank entry before it.
    EXPECT_EQ(combo("ORIGENEMPRESADELEGACION")->findText(QStringLiteral("Almacén Alboraya")), 0);
    EXPECT_EQ(combo("ORIGENEMPRESADELEGACION")->currentText(), QStringLiteral("Almacén Alboraya"));
    EXPECT_EQ(transporte->findChild<QLineEdit*>(QStringLiteral("ORIGENEMPRESADIRECCION"))->text(), QStringLiteral("Camí Vell 4"));
    EXPECT_EQ(transporte->findChild<QLineEdit*>(QStringLiteral("POBCARGA"))->text(), QStringLiteral("Alboraya"));
    ASSERT_TRUE(elige("DESTINOEMPRESANOMBRE", QStringLiteral("Cámaras del Puerto")));
    EXPECT_EQ(combo("DESTINOEMPRESADELEGACION")->currentText(), QStringLiteral("Sagunto"));
    // Picked after the company, whose place is in Valencia, so the saved value shows that the
    // clerk's own choice is kept.
    ASSERT_TRUE(elige("DESTINOPROVINCIA", QStringLiteral("Castellón")));
    // The flag was set to 0 in the preparation, so a single click leaves it at 1.
    tarificar->click();

    v->resize(1100, 720);
    paginas->setCurrentWidget(transporte);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(v));
    QTest::qWait(100);
    // The picture is taken before accepting, while the window is still open with the edited
    // values.
    const QImage foto = v->grab().toImage();
    const QString salida = qEnvironmentVariableIsSet("VELMORA_UPDATE_SCREENSHOTS")
                               ? QStringLiteral(VELMORA_SOURCE_DIR "/docs/screenshots/viaje-transporte.png")
                               : QDir::temp().filePath(QStringLiteral("viaje-transporte.png"));
    QDir().mkpath(QFileInfo(salida).absolutePath());
    EXPECT_TRUE(foto.save(salida));

    v->aceptar->click();
    QApplication::processEvents();
    // In SQL, joining with || gives NULL as soon as one part is NULL, so a single field left
    // unsaved empties the whole text. One comparison thus covers all eight fields.
    EXPECT_EQ(scalar(QStringLiteral("SELECT ORIGENEMPRESANOMBRE || '|' || ORIGENEMPRESADELEGACION || '|' || ORIGENEMPRESADIRECCION || '|' "
                                    "|| POBCARGA || '|' || TARIFACPORIGEN || '|' || DESTINOEMPRESANOMBRE || '|' || DESTINOEMPRESADELEGACION "
                                    "|| '|' || DESTINOPROVINCIA FROM VIAJES WHERE EMPRESA = 1 AND ANO = :A AND CODIGO = :C"),
                     {{"A", ano}, {"C", codigo}}).toString(),
              QStringLiteral("Frutas del Turia|Almacén Alboraya|Camí Vell 4|Alboraya|1|Cámaras del Puerto|Sagunto|Castellón"))
        << dialogs.texts().join(QStringLiteral(" | ")).toStdString();
    p.close();
}

} // namespace
