// The received-invoice list's printing, e-mail and remittance over a real database: the selection
// printed with the default and another model (a PDF read back), e-mailed to a local SMTP server,
// a refused send told per invoice, and one remittance with a payment per counterparty, refused
// while a movement or remittance window is open, leaving nothing when a step fails.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "core/ContextoSesion.h"
#include "core/Empresa.h"
#include "core/Mensajes.h"
#include "core/tests/ScriptedDialogs.h"
#include "output/ReportOutput.h"
#include "output/UtilidadesInformes.h"
#include "output/tests/CorreoVistaPrevia.h"
#include "output/tests/MailTestServers.h"
#include "output/tests/ReportTestData.h"
#include "output/ui/CorreoElectronico.h"
#include "output/ui/SalidaInformesQt.h"
#include "output/ui/VelRavePreview.h"
#include "testsupport/TestDatabase.h"
#include "treasury/DModFacturasAjenas.h"
#include "treasury/Remesa.h"
#include "treasury/ui/AccionesFacturasAjenas.h"
#include "treasury/ui/CobCobro.h"
#include "treasury/ui/FacturasAjenasPrincipal.h"
#include "treasury/ui/RemRemesa.h"
#include "widgets/GridView.h"
#include "widgets/Permission.h"
#include "widgets/WindowRegistry.h"

using namespace treasury;

namespace {

QString u(const char* s) { return QString::fromUtf8(s); }

// The printouts as text, instead of the preview and the printer.
class SalidaCapturada : public IReportOutput {
public:
    // Joins the text of the drawn items in page order with spaces and collapses runs of
    // whitespace, so a test can look for a phrase such as "Otro T-1" without knowing how the
    // layout spaced it.
    static QString texto(const report::ReportDocument& d)
    {
        QString t;
        for (const report::Page& p : d.pages)
            for (const report::DrawItem& it : p.items) t += it.text + QLatin1Char(' ');
        return t.simplified();
    }
    void Preview(const report::ReportDocument& d, TVelMultiprint&) override { vistas << texto(d); }
    void PrintDocument(const report::ReportDocument& d, int, const QString&) override { impresas << texto(d); }
    QStringList vistas, impresas;
};

// Stands in for the model chooser. It records the report kinds it was offered and answers with
// codigo: a negative value acts as a user who cancels, zero or more as a choice of that model.
class SelectorFijo : public ISelectorInformes {
public:
    bool Lanza(db::Connection&, int, const QList<int>& t, Eleccion& e) override
    {
        tipos = t;
        e.CodigoModelo = codigo;
        return codigo >= 0;
    }
    int codigo = -1;
    QList<int> tipos;
};

class AccionesFacturasAjenas : public ::testing::Test {
protected:
    // Builds one company with a carrier and a supplier, each with a preferred bank account, then
    // three unpaid invoices and two print models. The rows of EMPRESAS must exist before carga(),
    // which reads the company settings back from the database.
    void SetUp() override
    {
        widgets::setPermissionSession(&sesion);
        exec("INSERT INTO EMPRESAS (CODIGO, RAZONSOCIAL, CIF) VALUES (1, 'Transportes Velmora SL', 'B46123456')");
        exec("INSERT INTO CUENTASBANCOSEMPRESA (EMPRESA, CODIGO, ENTIDAD, IBAN, BICSWIFT) VALUES "
             "(1, 1, 'Banco Propio', 'ES6521000001890200123456', 'CAIXESBBXXX')");
        exec("INSERT INTO FORMAPAGO (EMPRESA, CODIGO, NOMBRE, MEDIOPAGO) VALUES (1, 1, 'Transferencia', 1)");
        exec("INSERT INTO TRANSPORTISTAS (EMPRESA, CODIGO, NOMBRE, NIF, CONTACTOFACTURACION, BANCOPREFERIDO) "
             "VALUES (1, 5, 'Transportes Albufera', 'B46000005', 1, 1)");
        exec("INSERT INTO TRANSPORTISTASCONTACTOS (EMPRESA, TRANSPORTISTA, CODIGO, NOMBRE, EMAIL) "
             "VALUES (1, 5, 1, 'Pilar', 'facturas@albufera.test')");
        exec("INSERT INTO TRANSPORTISTASBANCOS (EMPRESA, TRANSPORTISTA, CODIGO, ENTIDAD, IBAN) "
             "VALUES (1, 5, 1, 'Banco A', 'ES9121000418450200051332')");
        exec("INSERT INTO PROVEEDORES (EMPRESA, CODIGO, NOMBRE, NIF, ESACREEDOR, BANCOPREFERIDO) "
             "VALUES (1, 1, 'Suministros Turia', 'B46000001', 0, 1)");
        exec("INSERT INTO PROVEEDORESBANCOS (EMPRESA, PROVEEDOR, CODIGO, ENTIDAD, IBAN) "
             "VALUES (1, 1, 1, 'Banco B', 'ES7921000813610123456789')");
        // 1 and 3 of the carrier, 2 of the supplier; due items of 100 + 21, 242 and 363.
        factura(1, "Transportista", 5, "T-1", {100, 21});
        factura(2, "Proveedor", 1, "S-2", {242});
        factura(3, "Transportista", 5, "T-3", {363});
        modelo(1, "Defecto", 1);
        modelo(2, "Otro", 0);
        carga();
        // These installers take pointers to fixture members and keep them outside the fixture, so
        // TearDown must put null back before the members are destroyed.
        InstalaReportOutput(&salida);
        InstalaSelectorInformes(&selector);
        TAccionesFacturasAjenas a;
        // The session is handed over as a function that captures the fixture. The installed
        // actions therefore depend on this object until TearDown replaces them with an empty set.
        AnadeAccionesSalidaFacturasAjenas(a, [this] { return &sesion; });
        InstalaAccionesFacturasAjenas(std::move(a));
        // Leaves an empty deferred message, because the tests print MensajePendienteActual() when
        // they fail and text from an earlier test would mislead.
        MuestraMensajeDiferido(QString(), mbIconNone, 0);
    }
    void TearDown() override
    {
        // Windows a test left open still refer to the session and the database, so they go first,
        // while both are alive. Popups and windows with a parent are skipped.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (!w->parentWidget() && w->windowType() != Qt::Popup) w->deleteLater();
        QApplication::processEvents();
        // processEvents() does not run deleteLater() requests made outside a running event loop.
        // Sending the deferred deletes explicitly destroys the windows now and not during a later
        // test.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        InstalaAccionesFacturasAjenas({});
        InstalaReportOutput(nullptr);
        InstalaSelectorInformes(nullptr);
        widgets::setPermissionSession(nullptr);
    }
    // Reads the settings afresh from the database, applies the test values and lets the caller
    // change them last, so cambia can override anything set here. A second call starts again from
    // the stored row and drops what an earlier cambia had set.
    void carga(const std::function<void(TAjustesEmpresa&)>& cambia = {})
    {
        TAjustesEmpresa a = LeeAjustesEmpresa(database.connection(), 1);
        a.EmpresaClientesEmpresa = 1;
        // The PDF test finds its files in this temporary folder, which is deleted together with
        // the fixture.
        a.RDPRutaInicialGestor = carpeta.path() + u'/';
        if (cambia) cambia(a);
        sesion.EstableceEmpresa(a);
    }
    void exec(const char* sql) { testsupport::exec(database.connection(), u(sql)); }
    void exec(const QString& sql, const QVariantMap& p = {}) { testsupport::exec(database.connection(), sql, p); }
    QVariant valor(const QString& sql) { return testsupport::scalar(database.connection(), sql); }
    QVariant valor(const char* sql) { return valor(u(sql)); }
    // Inserts an invoice of 2026/A with one line and one due item per amount. The total is the sum
    // of the due amounts and the tax is zero, so base and total agree: {100, 21} gives 121 in
    // both.
    void factura(int numero, const char* tipo, int emisor, const char* suNumero, QList<int> vencimientos)
    {
        int total = 0;
        for (int v : vencimientos) total += v;
        exec(QStringLiteral("INSERT INTO FACTURASAJENAS (EMPRESA, ANO, SERIE, NUMERO, FECHA, FECHARECEPCION, TIPOPROVEEDOR, "
                            "ACREPROVCODIGO, FACTURANUMERO, FORMAPAGO, CODIGOBANCO, BASEIMPONIBLE, IVATOTAL, TOTAL, PAGADO, "
                            "GASTOSINFACTURA) VALUES (1, 2026, 'A', :N, '2026-03-02', '2026-03-04', :T, :E, :F, 1, 1, :B, 0, :B, 'F', 0)"),
             {{"N", numero}, {"T", u(tipo)}, {"E", emisor}, {"F", u(suNumero)}, {"B", total}});
        exec(QStringLiteral("INSERT INTO FACTURASAJENASLINEAS (EMPRESA, ANO, SERIE, NUMERO, CODIGOLINEA, CONCEPTO, UNIDADES, PRECIO, "
                            "IMPORTE) VALUES (1, 2026, 'A', :N, 1, :C, 1, :B, :B)"),
             {{"N", numero}, {"C", QStringLiteral("Concepto de la %1").arg(numero)}, {"B", total}});
        // Due items are numbered from 1, so in invoice 1 the 100 is item 1 and the 21 is item 2.
        // The remittance test relies on that numbering when it marks item 2 as paid.
        for (int i = 0; i < vencimientos.size(); ++i)
            exec(QStringLiteral("INSERT INTO FACRECVENCIMIENTO (EMPRESA, FACRECANO, FACRECSERIE, FACRECNUMERO, CODIGOVENCIMIENTO, "
                                "VTOTEORICO, VTOREAL, FORMAPAGO, IMPORTE) VALUES (1, 2026, 'A', :N, :V, '2026-04-15', '2026-04-15', 1, :I)"),
                 {{"N", numero}, {"V", i + 1}, {"I", vencimientos[i]}});
    }
    // A kind-20 model: the shipped template for the default one, a one-line template otherwise.
    void modelo(int codigo, const char* nombre, int porDefecto)
    {
        QString ruta = u(VELMORA_SOURCE_DIR "/templates/factura-recibida.vlr");
        // The second model prints the word "Otro" and the supplier's invoice number, which makes
        // its output easy to tell from the default template's.
        if (!porDefecto) {
            ruta = carpeta.filePath(QStringLiteral("otro.vlr"));
            QFile f(ruta);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write("<report><dataset name=\"FacturaAjena\"/><dataset name=\"FacturaAjenaLineas\"/>"
                    "<band type=\"masterData\" name=\"Cab\" dataset=\"FacturaAjena\" height=\"5\">"
                    "<text x=\"0\" y=\"0\" w=\"190\" h=\"5\">Otro [FacturaAjena.FACTURANUMERO]</text></band></report>");
        }
        exec(QStringLiteral("INSERT INTO INFORMESIMPRESION (EMPRESA, CODIGO, NOMBRE, RUTA, TIPO, COPIAS, DESACTIVADO, PORDEFECTO) "
                            "VALUES (1, :C, :NM, :R, 20, 1, 0, :D)"),
             {{"C", codigo}, {"NM", u(nombre)}, {"R", ruta}, {"D", porDefecto}});
    }
    // The list with invoices `numeros` of 2026/A selected, in that order.
    std::unique_ptr<TfrmFacturasAjenasPrincipal> lista(QList<int> numeros)
    {
        // The checks here are EXPECT and not ASSERT because a fatal assertion needs a function
        // that returns void, and this one returns the window.
        auto w = std::make_unique<TfrmFacturasAjenasPrincipal>(sesion);
        w->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(w.get()));
        selecciona(*w, numeros);
        return w;
    }
    // Replaces the selection with the given invoices. A failed ASSERT leaves this helper but not
    // the calling test, which goes on with whatever selection there is.
    static void selecciona(TfrmFacturasAjenasPrincipal& w, QList<int> numeros)
    {
        // Rows are located first and selected afterwards, because moving the focus can itself
        // change the selection. The indexes are plain, not persistent, so the grid must not be
        // reloaded between the two loops.
        QList<QModelIndex> filas;
        for (int n : numeros) {
            ASSERT_TRUE(w.focusKey({{"EMPRESA", 1}, {"ANO", 2026}, {"SERIE", "A"}, {"NUMERO", n}})) << n;
            filas << w.grid()->currentIndex();
        }
        w.grid()->clearSelection();
        for (const QModelIndex& i : filas) w.grid()->selectionModel()->select(i, QItemSelectionModel::Select | QItemSelectionModel::Rows);
        // Both lists are sorted before comparing: the check proves which invoices are selected,
        // not the order in which the window returns them.
        QList<int> elegidas;
        for (const QVariantMap& c : w.FacturasSeleccionadas()) elegidas << c.value("NUMERO").toInt();
        std::sort(elegidas.begin(), elegidas.end());
        std::sort(numeros.begin(), numeros.end());
        ASSERT_EQ(elegidas, numeros);
    }
    // A window closed with deleteLater() survives until its deferred delete is delivered. Tests
    // call this before they count rows or look at the list, so that anything done while the window
    // is destroyed has already happened.
    static void cierraBorrados()
    {
        QApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    int cuenta(const char* tabla) { return valor(QStringLiteral("SELECT COUNT(*) FROM %1").arg(u(tabla))).toInt(); }

    // Declaration order matters: sesion takes its connections from database, so database must be
    // constructed before it and destroyed after it.
    testsupport::TestDatabase database;
    // Both connections the session asks for are the same one here, so rows inserted by the tests
    // and rows read by the windows go through a single connection.
    TContextoSesion sesion{database.connection(), database.connection()};
    ScriptedDialogs dialogs;
    QTemporaryDir carpeta;
    SalidaCapturada salida;
    SelectorFijo selector;
};

TEST_F(AccionesFacturasAjenas, ImprimirLaSeleccionConElFormatoPorDefectoUOtro)
{
    auto w = lista({2});
    ASSERT_TRUE(w->imprimirFacturas->isVisible());
    ASSERT_TRUE(w->imprimirFacturas->menu());
    QStringList textos;
    for (QAction* a : w->imprimirFacturas->menu()->actions()) textos << a->text();
    // The order is asserted as well as the texts, because the two actions are taken by position
    // just below.
    ASSERT_EQ(textos, (QStringList{"Formato por defecto", "Otros formatos"}));
    QAction* porDefecto = w->imprimirFacturas->menu()->actions().at(0);
    QAction* otros = w->imprimirFacturas->menu()->actions().at(1);

    // One invoice is previewed with the default model; several go straight to the printer, one by one.
    w->imprimirFacturas->trigger();
    // The main action on a single invoice adds one preview and nothing printed. The concept text
    // comes from the default template; the other model does not print it.
    ASSERT_EQ(salida.vistas.size(), 1);
    EXPECT_TRUE(salida.vistas[0].contains(u("Concepto de la 2"))) << salida.vistas[0].toStdString();
    EXPECT_TRUE(salida.impresas.isEmpty());
    // With two invoices the default format produces two separate printouts, and the count of
    // previews stays at the one made before.
    selecciona(*w, {3, 1});
    porDefecto->trigger();
    ASSERT_EQ(salida.impresas.size(), 2);
    EXPECT_EQ(salida.vistas.size(), 1);
    EXPECT_EQ(dialogs.progressTexts.last(), u("Imprimiendo facturas recibidas"));

    // Other formats: the received-invoice models offered; nothing without a choice; the chosen
    // model previewed for each invoice.
    salida.impresas.clear();
    // selector.codigo is still -1, so the chooser acts as cancelled: it was asked for kind 20, yet
    // no output may follow.
    otros->trigger();
    EXPECT_EQ(selector.tipos, QList<int>{20});
    EXPECT_TRUE(salida.impresas.isEmpty());
    EXPECT_EQ(salida.vistas.size(), 1);
    selector.codigo = 2;
    otros->trigger();
    // The first preview belongs to the single invoice printed earlier, so it is skipped. The
    // remaining two are looked up by content, since their order is not part of the check.
    const QStringList otrasVistas = salida.vistas.mid(1);
    EXPECT_EQ(otrasVistas.size(), 2);
    EXPECT_TRUE(otrasVistas.contains(u("Otro T-1")) && otrasVistas.contains(u("Otro T-3"))) << otrasVistas.join('|').toStdString();
    EXPECT_TRUE(salida.impresas.isEmpty());
}

TEST_F(AccionesFacturasAjenas, LaSeleccionEnPdfLeidoDeNuevo)
{
    if (!reporttest::popplerAvailable()) GTEST_SKIP() << "pdftotext no está instalado";
    auto w = lista({1, 2});
    // The result is the number of invoices produced. Files are named after the supplier's own
    // invoice number and the counterparty's name, not after the internal 2026/A number.
    EXPECT_EQ(ImprimeFacturasAjenas(sesion, *w, 0, outPDF), 2);
    const QString uno = carpeta.filePath(u("T-1 - Transportes Albufera.pdf"));
    const QString dos = carpeta.filePath(u("S-2 - Suministros Turia.pdf"));
    // When the file is missing, the failure text lists the folder, which shows the name that was
    // really used.
    ASSERT_TRUE(QFileInfo::exists(uno)) << QDir(carpeta.path()).entryList().join(u' ').toStdString();
    ASSERT_TRUE(QFileInfo::exists(dos));
    const QString texto = reporttest::pdfText(uno);
    EXPECT_TRUE(texto.contains(u("Concepto de la 1"))) << texto.toStdString();
    EXPECT_TRUE(texto.contains(u("Transportes Albufera")));
    // 121,00 is the sum of the due items 100 and 21, printed with a decimal comma.
    EXPECT_TRUE(texto.contains(u("121,00")));
    // The selection holds two invoices, so this proves that the first file does not also carry the
    // second one.
    EXPECT_FALSE(texto.contains(u("Concepto de la 2")));
    EXPECT_TRUE(reporttest::pdfText(dos).contains(u("Suministros Turia")));
}

TEST_F(AccionesFacturasAjenas, EmailDeCadaFacturaAlContactoDeFacturacionDelTransportista)
{
    mailtest::SmtpSink sink;
    bool falta = false;
    // start() returns a reason when it could not start. falta separates a missing prerequisite,
    // which skips the test, from any other problem, which fails it.
    const QString porque = sink.start({}, &falta);
    if (falta) GTEST_SKIP() << porque.toStdString();
    ASSERT_TRUE(porque.isEmpty()) << porque.toStdString();
    // The settings are loaded again because the sink's port is known only once it has started. The
    // installed actions reach the session through a pointer, so they see the new values without
    // being installed again.
    carga([&sink](TAjustesEmpresa& a) {
        a.EmailConfigGeneral.EmailSMTPServidor = QStringLiteral("127.0.0.1");
        a.EmailConfigGeneral.EmailSMTPPuerto = sink.port();
        a.EmailConfigGeneral.EmailFrom = QStringLiteral("administracion@velmora.test");
        a.EmailConfigGeneral.EmailNombre = QStringLiteral("Administración");
    });
    auto w = lista({3, 1});
    ASSERT_TRUE(w->email->isVisible());
    w->email->trigger();
    const QList<mailtest::ReceivedMail> correos = sink.received();
    // Two invoices of the same carrier still make two messages: mail is sent per invoice and not
    // grouped by recipient.
    ASSERT_EQ(correos.size(), 2) << dialogs.texts().join(" | ").toStdString();
    QStringList anexos;
    for (const auto& m : correos) {
        EXPECT_EQ(m.envelope.value(QStringLiteral("mail_from")).toString(), QStringLiteral("administracion@velmora.test"));
        // The address is that of contact 1, which the carrier's CONTACTOFACTURACION points to.
        EXPECT_EQ(m.envelope.value(QStringLiteral("rcpt_tos")).toVariant().toStringList(), QStringList{"facturas@albufera.test"});
        EXPECT_EQ(mailtest::headerValue(m.bytes, "Subject"), QByteArray("Factura"));
        // Each message is matched by its attachment name. Sorting the names found makes the check
        // independent of arrival order, while a missing, repeated or swapped attachment still
        // changes the list.
        for (const char* n : {"T-1", "T-3"})
            if (m.bytes.contains(QByteArray("filename=\"") + n + " - Transportes Albufera.pdf\"")) anexos << u(n);
    }
    anexos.sort();
    EXPECT_EQ(anexos, (QStringList{"T-1", "T-3"}));
    // Sending by mail must not also open a preview or use the printer.
    EXPECT_TRUE(salida.vistas.isEmpty());
    EXPECT_TRUE(salida.impresas.isEmpty());
}

TEST_F(AccionesFacturasAjenas, CorreoDesdeLaVistaPreviaAlContactoDelTransportista)
{
    mailtest::SmtpSink sink;
    bool falta = false;
    const QString porque = sink.start({}, &falta);
    if (falta) GTEST_SKIP() << porque.toStdString();
    ASSERT_TRUE(porque.isEmpty()) << porque.toStdString();
    carga([&sink](TAjustesEmpresa& a) {
        // Both configurations reach the same sink but carry different users, so the envelope
        // sender reveals which one was used. No EmailFrom is set in this test; the sender expected
        // below is the general user.
        for (TEmailConfig* c : {&a.EmailConfigGeneral, &a.EmailConfigFacturacion}) {
            c->EmailTipoEnvio = QStringLiteral("IMAP");
            c->EmailSMTPServidor = QStringLiteral("127.0.0.1");
            c->EmailSMTPPuerto = sink.port();
        }
        a.EmailConfigGeneral.EmailSMTPUsuario = QStringLiteral("general@velmora.test");
        a.EmailConfigFacturacion.EmailSMTPUsuario = QStringLiteral("facturacion@velmora.test");
    });
    InstalaSalidaInformesQt();   // the program's own preview

    auto w = lista({3});
    // The user: the preview's e-mail button, "Aceptar" in the e-mail window; then the preview closed.
    const mailtest::CorreoDeVista correo = mailtest::EnviaVistaComoUsuario([&] { w->imprimirFacturas->trigger(); });
    EXPECT_TRUE(correo.cerrada);
    // The recipient, subject and attachment are what the e-mail window proposed. The received
    // message is compared separately below, so a difference between what was shown and what was
    // sent would be noticed.
    EXPECT_EQ(correo.para, QStringLiteral("facturas@albufera.test"));
    EXPECT_EQ(correo.asunto, QStringLiteral("Factura"));
    ASSERT_EQ(correo.anexos.size(), 1);
    EXPECT_EQ(QFileInfo(correo.anexos.first()).fileName(), QStringLiteral("T-3 - Transportes Albufera.pdf"));
    const QList<mailtest::ReceivedMail> correos = sink.received();
    ASSERT_EQ(correos.size(), 1);
    EXPECT_EQ(correos[0].envelope.value(QStringLiteral("mail_from")).toString(), QStringLiteral("general@velmora.test"));
    EXPECT_EQ(correos[0].envelope.value(QStringLiteral("rcpt_tos")).toVariant().toStringList(), QStringList{"facturas@albufera.test"});
    EXPECT_TRUE(correos[0].bytes.contains("filename=\"T-3 - Transportes Albufera.pdf\""));
}

TEST_F(AccionesFacturasAjenas, UnEnvioRechazadoSeDiceFacturaAFacturaYElLoteSigue)
{
    const int puerto = mailtest::freePort();   // nothing listens there
    carga([puerto](TAjustesEmpresa& a) {
        a.EmailConfigGeneral.EmailSMTPServidor = QStringLiteral("127.0.0.1");
        a.EmailConfigGeneral.EmailSMTPPuerto = puerto;
        a.EmailConfigGeneral.EmailFrom = QStringLiteral("administracion@velmora.test");
    });
    auto w = lista({1, 3});
    w->email->trigger();
    QStringList errores;
    for (const ScriptedDialogs::Shown& s : dialogs.shown) errores << s.text;
    // Two messages for two invoices show that the first failure did not end the batch.
    ASSERT_EQ(errores.size(), 2) << errores.join(" | ").toStdString();
    const QString aviso = u("Ha ocurrido un error imprimiendo la factura recibida ");
    // The notice pads the invoice number to five digits, so invoice 1 appears as 00001.
    EXPECT_TRUE(errores[0].startsWith(aviso + u("2026/A/00001.\r\n"))) << errores[0].toStdString();
    EXPECT_TRUE(errores[1].startsWith(aviso + u("2026/A/00003.\r\n"))) << errores[1].toStdString();
    // The text of the reason depends on the system, so the test asks only that something follows
    // the fixed part.
    EXPECT_GT(errores[1].size(), (aviso + u("2026/A/00003.\r\n")).size()) << "the reason follows";
}

TEST_F(AccionesFacturasAjenas, RemesarDaUnPagoPorContraparteEnUnaRemesa)
{
    // Due item 2 of invoice 1 is already paid by a movement; a cancelled one does not count.
    exec("INSERT INTO COBRO (EMPRESA, CODIGO, CONTRATIPO, CLICODIGO, MEDIOPAGO, IMPORTE, CANCELADO) VALUES (1, 900, 'Transportista', 5, 1, -21, 0)");
    // This row ties the movement to due item 2 of invoice 1. Amounts are negative because the
    // money goes out.
    exec("INSERT INTO COBROVENCIMIENTO (EMPRESA, COBCODIGO, VTOFACTIPO, VTOFACANO, VTOFACSERIE, VTOFACNUMERO, VTOCODIGOVENCIMIENTO, "
         "IMPORTE) VALUES (1, 900, 'REC', 2026, 'A', 1, 2, -21)");
    exec("INSERT INTO COBRO (EMPRESA, CODIGO, CONTRATIPO, CLICODIGO, MEDIOPAGO, IMPORTE, CANCELADO) VALUES (1, 901, 'Transportista', 5, 1, -363, 1)");
    // The cancelled movement would cover invoice 3 completely. If it counted, the carrier's
    // payment would shrink from 463 to 100.
    exec("INSERT INTO COBROVENCIMIENTO (EMPRESA, COBCODIGO, VTOFACTIPO, VTOFACANO, VTOFACSERIE, VTOFACNUMERO, VTOCODIGOVENCIMIENTO, "
         "IMPORTE) VALUES (1, 901, 'REC', 2026, 'A', 3, 1, -363)");
    auto w = lista({1, 2, 3});
    ASSERT_TRUE(w->remesar->isVisible());
    w->remesar->trigger();
    TFrmRemRemesa* r = VentanaRemesaAbierta();
    ASSERT_TRUE(r) << dialogs.texts().join(" | ").toStdString() << MensajePendienteActual().texto.toStdString();
    EXPECT_TRUE(r->isVisible());
    EXPECT_EQ(dialogs.progressTexts.last(), u("Creando remesa"));
    // Progress advances once per selected invoice, three here, although only two payments result.
    EXPECT_EQ(dialogs.progressMaximum, 3);
    // The progress text shows the number without padding, unlike the error notice for a failed
    // send.
    EXPECT_EQ(dialogs.progressStepTexts.value(0), u("Factura recibida 2026/A/1"));
    // Nothing is written before the user accepts the remittance window.
    EXPECT_EQ(valor("SELECT COUNT(*) FROM REMESA").toInt(), 0);
    EXPECT_EQ(valor("SELECT COUNT(*) FROM COBRO WHERE REMESA IS NOT NULL").toInt(), 0);
    // Read while the window is open, because the queries below need it after Aceptar() has
    // finished with the window.
    const int codigo = r->DMRemRemesa().Remesa().Codigo;

    // While it is open, a second remittance is refused and it comes to the front.
    const int pasos = int(dialogs.progressTexts.size());
    // The count of progress texts is compared before and after: an unchanged count shows that the
    // second attempt stopped before it began any work.
    w->remesar->trigger();
    EXPECT_EQ(dialogs.progressTexts.size(), pasos);
    EXPECT_EQ(VentanaRemesaAbierta(), r);

    // Saved, the list is read again standing on the focused invoice.
    ASSERT_TRUE(w->focusKey({{"EMPRESA", 1}, {"ANO", 2026}, {"SERIE", "A"}, {"NUMERO", 2}}));
    {
        // The reference is kept in its own block and taken again after saving. Its current row
        // follows the focus just set, so it reads invoice 2, which nothing has paid yet.
        const db::RecordSet& g = w->Modulo().GridFacRec();
        EXPECT_EQ(g.valueAt(g.currentRow(), g.fieldIndex("TOTALPAGADO")).value<Currency>(), Currency());
    }
    EXPECT_TRUE(r->Aceptar()) << MensajePendienteActual().texto.toStdString();
    cierraBorrados();
    // One payment per counterparty. The carrier gets 100 from invoice 1, whose 21 is already paid,
    // plus 363 from invoice 3, which makes 463; the supplier gets the 242 of invoice 2. Ordering
    // in the inner query keeps the joined text stable.
    EXPECT_EQ(valor(QStringLiteral("SELECT LIST(CONTRATIPO || '/' || CLICODIGO || '=' || CAST(IMPORTE AS NUMERIC(18,2)), ' ') FROM "
                                   "(SELECT * FROM COBRO WHERE EMPRESA = 1 AND REMESA = %1 ORDER BY CONTRATIPO, CLICODIGO)")
                      .arg(codigo))
                  .toString(),
              u("Proveedor/1=-242.00 Transportista/5=-463.00"));
    // The three due items paid are item 1 of each invoice. Item 2 of invoice 1 must not be linked
    // again, which would make four.
    EXPECT_EQ(valor(QStringLiteral("SELECT COUNT(*) FROM COBROVENCIMIENTO CV JOIN COBRO C ON C.EMPRESA = CV.EMPRESA AND C.CODIGO = "
                                   "CV.COBCODIGO WHERE C.REMESA = %1 AND CV.VTOFACTIPO = 'REC'").arg(codigo))
                  .toInt(),
              3);
    EXPECT_EQ(w->currentKey().value("NUMERO").toInt(), 2);
    // What the remittance pays shows in the list read again.
    const db::RecordSet& g = w->Modulo().GridFacRec();
    EXPECT_EQ(g.valueAt(g.currentRow(), g.fieldIndex("TOTALPAGADO")).value<Currency>(), Currency::fromInt(242));
}

TEST_F(AccionesFacturasAjenas, RemesarRechazadoConUnMovimientoAbierto)
{
    // Pagar() opens a movement for invoice 2, and the remittance is then tried with the other two
    // invoices. The refusal therefore depends on the open window and not on sharing an invoice
    // with it.
    auto w = lista({2});
    w->Pagar();
    TFrmCobCobro* movimiento = VentanaCobroAbierta();
    ASSERT_TRUE(movimiento) << dialogs.texts().join(" | ").toStdString();
    selecciona(*w, {1, 3});
    w->remesar->trigger();
    EXPECT_TRUE(dialogs.progressTexts.isEmpty() || !dialogs.progressTexts.contains(u("Creando remesa")));
    EXPECT_EQ(VentanaRemesaAbierta(), nullptr);
    // The movement must be the same window as before, neither closed nor replaced. It has not been
    // accepted, so COBRO is still empty below.
    EXPECT_EQ(VentanaCobroAbierta(), movimiento);
    EXPECT_EQ(cuenta("REMESA"), 0);
    EXPECT_EQ(cuenta("COBRO"), 0);
}

TEST_F(AccionesFacturasAjenas, UnFalloAMitadDeLaRemesaNoDejaNada)
{
    // The selection is made before the row is deleted, so the window still holds the key of an
    // invoice that the remittance can no longer find.
    auto w = lista({1, 2, 3});
    // The second invoice is deleted by someone else after it was listed.
    exec("DELETE FROM FACTURASAJENAS WHERE NUMERO = 2");
    w->remesar->trigger();
    EXPECT_EQ(VentanaRemesaAbierta(), nullptr);
    // value() returns an empty string for an index out of range, so with no message at all this
    // fails as a mismatch and does not crash.
    EXPECT_EQ(dialogs.texts().value(dialogs.texts().size() - 1),
              u("Ha ocurrido un error generando la remesa:\r\nNo se ha encontrado la factura seleccionada a incluir en la remesa."));
    cierraBorrados();
    // The three tables a remittance writes to are checked separately, because a header, a payment
    // or a link left alone would each be a partial result.
    EXPECT_EQ(cuenta("REMESA"), 0);
    EXPECT_EQ(cuenta("COBRO"), 0);
    EXPECT_EQ(cuenta("COBROVENCIMIENTO"), 0);

    // Cancelled from the progress window: nothing either, and no message.
    exec("DELETE FROM FACRECVENCIMIENTO WHERE FACRECNUMERO = 2");
    // The grid still lists the deleted invoice until it is read again. Its due items were removed
    // first, so nothing of invoice 2 remains for the second half.
    w->RefrescaGrid();
    selecciona(*w, {1, 3});
    // The error of the first half is still recorded in dialogs.shown, so silence is proved by an
    // unchanged count and not by an empty list.
    const int mensajes = int(dialogs.shown.size());
    // Set only now so that the first attempt runs uncancelled and fails for its own reason.
    dialogs.cancelAtStep = 1;
    w->remesar->trigger();
    EXPECT_EQ(VentanaRemesaAbierta(), nullptr);
    EXPECT_EQ(dialogs.shown.size(), mensajes);
    cierraBorrados();
    EXPECT_EQ(cuenta("REMESA"), 0);
    EXPECT_EQ(cuenta("COBRO"), 0);
}

} // namespace
