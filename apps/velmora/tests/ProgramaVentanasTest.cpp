// The program's main window on the demo company with every subsystem's windows installed: the
// menu items whose windows exist open them (in the work area, once), the others a placeholder;
// a company load rebuilds the transport states' styles.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimer>
#include <QToolBar>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QCheckBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "apps/velmora/tests/ProgramaDemo.h"
#include "apps/velmora/Programa.h"
#include "core/Configuracion.h"
#include "core/DModPrincipal.h"
#include "core/EmpresaActual.h"
#include "core/Seguridad.h"
#include "core/tests/ConfiguracionPrueba.h"
#include "core/tests/ScriptedDialogs.h"
#include "core/ui/MenuPrincipal.h"
#include "core/ui/Principal.h"
#include "core/ui/VentanaPendiente.h"
#include "masterdata/TranspEstados.h"
#include "masterdata/ui/VentanasCatalogo.h"
#include "output/VelMultiprint.h"
#include "output/ui/CorreoElectronico.h"
#include "output/ui/EmpresaDocumentos.h"
#include "output/ui/VelRavePreview.h"
#include "output/ui/EscaneoMultiple.h"
#include "output/tests/SaneTestScanner.h"
#include "trips/ui/ViajesBusqueda.h"
#include "testsupport/TestDatabase.h"
#include "sales/ui/FacturasConfiguracion.h"
#include "treasury/ui/Cheques.h"
#include "treasury/ui/FacturaAjena.h"
#include "treasury/ui/FacturasAjenasPrincipal.h"
#include "testsupport/DemoEmpresa.h"
#include "tools/DemoGenerator.h"
#include "base/Reloj.h"
#include "db/Query.h"
#include "db/Transaction.h"
#include "widgets/GridView.h"

using testsupport::TestDatabase;

namespace {

// Drives the program's main window through its named menu actions and then asks the window, or the
// database, what happened. The tests draw on the fixture's shared objects: the connection used to
// plant and reread rows, the company whose load is repeated, the folders, and the scripted
// dialogs. Rows, files and settings have to be in place before the load or menu action that reads
// them. Where the opened window holds up the call that opened it, a timer queued beforehand does
// the checks from inside and then closes the window, so that the call can return.
class ProgramaVentanasTest : public ProgramaDemo {
};

} // namespace

TEST_F(ProgramaVentanasTest, InstalledWindowsOpenFromTheMenusOnceAndTheRestArePlaceholders)
{
    TfrmPrincipal p(seguridad.get(), perfil.get());
    p.show();
    // Each row pairs the action name given to Accion() with the component name under which
    // DevuelveChild() must find the window afterwards. The last field says whether that window is
    // a real one or a TfrmPendiente; as the table stands, each row expects a real one.
    const struct {
        const char* accion;
        const char* componente;
        bool real;
    } casos[] = {
        {"MnuTipoGasto", "frmTipoGastoPrincipal", true},
        {"MnuPaises", "FrmPaisPrincipal", true},
        {"MnuPoblaciones", "frmPoblacionesPrincipal", true},
        {"MnuTranspEstado", "frmTranspEstadoPrincipal", true},
        {"MnuBancos", "frmBancosPrincipal", true},
        {"MnuFormasDePago", "frmFormasDePagoPrincipal", true},
        {"MnuClientesGrupos", "frmClientesGruposPrincipal", true},
        {"MnuKilometrajes", "frmKilometrajePrincipal", true},
        {"MnuEmpCargaDescarga", "frmEmpCargaDescargaPrincipal", true},
        {"MnuEmpresaDocumentos", "FrmEmpresaDocumentos", true},
        {"MnuClientes", "frmClientePrincipal", true},
        {"MnuTransportistas", "frmTransportistasPrincipal", true},
        {"MnuLogistica", "frmLogisticaPrincipal", true},
        {"MnuLogisticaAlbaranesEntrada", "frmLogisticaAlbaranesEntradaPrincipal", true},
        {"MnuLogisticaAlbaranesSalida", "frmLogisticaAlbaranesSalidaPrincipal", true},
        {"MnuLogisticaBultosEnStock", "frmLogisticaBultosEnStock", true},
        {"MnuConductores", "frmConductoresPrincipal", true},
        {"MnuVehiculos", "frmVehiculosPrincipal", true},
        {"MnuAgenda", "frmAgendaPrincipal", true},
        {"MnuAnalCuadro", "FrmAnalCuadro", true},
        {"MnuEscaneoMultiple", "frmEscaneoMultiple", true},
        {"MnuGrupajes", "frmGrupajesPrincipal", true},
        {"MnuMedioPago", "FrmMedioPagoPrincipal", true},
        {"MnuCobros", "FrmCobPrincipal", true},
        {"MnuCartera", "FrmCarteraPrincipal", true},
        {"MnuRemesas", "FrmRemPrincipal", true},
        {"MnuCheques", "frmChequesPrincipal", true},
        {"MnuServicios", "frmServiciosPrincipal", true},
        {"MnuSuscripciones", "frmSuscripcionesPrincipal", true},
        {"MnuSuscripcionesGestion", "frmSuscripcionesGestion", true},
        {"MnuFacturasAjenas", "frmFacturasAjenasPrincipal", true},
        {"MnuEstadoFact", "frmEstadoFact", true},
        {"MnuTransitarios", "frmTransitarioPrincipal", true},
        {"MnuDuas", "frmDuasPrincipal", true},
        {"MnuExportadores", "frmExportadoresPrincipal", true},
        {"MnuProveedores", "FrmProveedorPrincipal", true},
        {"MnuAcreedores", "FrmAcreedorPrincipal", true},
        {"MnuPresupuestos", "frmPresupuestosPrincipal", true},
        {"MnuAlbaranes", "frmAlbaranesPrincipal", true},
        {"MnuFamilias", "frmFamiliasPrincipal", true},
        {"MnuArticulos", "frmArticulosPrincipal", true},
        {"MnuAlmacenes", "frmAlmacenesPrincipal", true},
        {"MnuRepostajes", "FrmRepostajesPrincipal", true},
        {"MnuImportarXLS", "frmImportarPrincipal", true},
        {"MnuAlbEntrada", "frmAlbEntradaPrincipal", true},
        {"MnuReparaciones", "frmReparacionesPrincipal", true},
        {"MnuPorticRecibido", "frmPorticRecibido", true},
        {"MnuValenciaportRecibido", "frmValenciaportRecibido", true},
        {"MnuViajes", "frmViajesPrincipal", true},
        {"MnuPlanificador", "frmAsignarVehiculos", true},
        {"MnuRutas", "frmRutaPrincipal", true},
        {"MnuFacturas", "frmFacturasPrincipal", true},
        {"MnuEDIEntradas", "frmEDIClientePrincipal", true},
        {"MnuEDISalidas", "frmEDISalidasPrincipal", true},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.accion);
        QAction* a = p.Accion(QString::fromLatin1(caso.accion));
        ASSERT_NE(a, nullptr);
        a->trigger();
        // The lookup goes by component name, so a menu item that opens some other window fails
        // here even though something did open.
        QWidget* w = p.DevuelveChild(QString::fromLatin1(caso.componente));
        ASSERT_NE(w, nullptr) << "nothing opened in the work area";
        // Two booleans are compared: the cast gives null for anything but a placeholder. With real
        // set to true the window must not be a TfrmPendiente; a row with false would demand one.
        EXPECT_EQ(qobject_cast<TfrmPendiente*>(w) == nullptr, caso.real);
        EXPECT_EQ(p.AreaTrabajo->activeSubWindow()->widget(), w);
        // Windows of earlier rows stay open, so the count is taken afresh for each row. On the
        // third row it is 3 after the first trigger, and must still be 3 after the second.
        const int abiertas = p.AreaTrabajo->subWindowList().size();
        a->trigger();
        EXPECT_EQ(p.AreaTrabajo->subWindowList().size(), abiertas) << "a second window of the same kind";
    }
    // The loop proves only that a window is not the placeholder. These two casts also check the
    // concrete class for one catalogue list and for the company documents window.
    EXPECT_NE(qobject_cast<masterdata::ListaCatalogo*>(p.DevuelveChild(QStringLiteral("frmTipoGastoPrincipal"))), nullptr);
    EXPECT_NE(qobject_cast<TFrmEmpresaDocumentos*>(p.DevuelveChild(QStringLiteral("FrmEmpresaDocumentos"))), nullptr);
    // One window per row must be open at the end, so two rows may not share a window. Without a
    // BarraTareas the left side becomes 0 and the check fails, which makes the bar a condition as
    // well.
    EXPECT_EQ(p.BarraTareas ? p.AreaTrabajo->subWindowList().size() : 0, static_cast<int>(std::size(casos)));
    p.close();
    // The main window object still exists after close(), so its work area can be asked whether the
    // children went with it.
    EXPECT_TRUE(p.AreaTrabajo->subWindowList().isEmpty());
}

TEST_F(ProgramaVentanasTest, ACompanyLoadRebuildsTheTransportStatesStyles)
{
    // The state is written straight to the table, past the program's own windows, so only the load
    // that follows can bring its style in.
    testsupport::exec(database.connection(),
                      QStringLiteral("INSERT INTO TRANSPESTADO (CODIGO, NOMBRE, COLORTEXTO, COLORFONDO) "
                                     "VALUES (901, 'Retenido', 'clRed', '$0000FFFF')"));
    ASSERT_TRUE(empresa->BuscarDatosEmpresa()) << empresa->UltimoError().toStdString();
    // Styles are found by a name derived from the state's code, here 901. The null check must come
    // first because the colour is read through the pointer.
    const auto* estilo = masterdata::EstilosTransporte().Busca(masterdata::EstilosTranspEstado::NombreEstilo(901));
    ASSERT_NE(estilo, nullptr) << "the load did not rebuild the styles";
    EXPECT_EQ(estilo->colorTexto, QStringLiteral("clRed"));
}

// A company load removes the hidden file a program killed before its commit left in the document
// store, and keeps the one of a connection still attached.
TEST_F(ProgramaVentanasTest, ACompanyLoadRemovesTheDocumentFilesOfRowsNeverCommitted)
{
    // The demo company's document root, made so that the load sets the store's folders.
    ASSERT_TRUE(QDir(carpetas.path()).mkpath(QStringLiteral("Documentos")));
    // This first load only fills in RutaDocumentosViajes, from which the year folder below is
    // built. The load under test is the second one, once the two files exist.
    ASSERT_TRUE(empresa->BuscarDatosEmpresa()) << empresa->UltimoError().toStdString();
    ASSERT_FALSE(dm.Contexto().Empresa().RutaDocumentosViajes.isEmpty());
    const QString carpeta = dm.Contexto().Empresa().RutaDocumentosViajes + QStringLiteral("2024/");
    ASSERT_TRUE(QDir().mkpath(carpeta));
    // CURRENT_CONNECTION is Firebird's number for the connection asking, so this number belongs to
    // a connection that is attached throughout the test.
    const qint64 viva = testsupport::scalar(database.connection(), QStringLiteral("SELECT CURRENT_CONNECTION FROM RDB$DATABASE")).toLongLong();
    // The owner's connection number is part of the file name. If this connection is 57, the two
    // names carry 100057, which stands for a program that is gone, and 57, which is still
    // attached. Apart from the number the names have the same form, so the number is what must
    // decide which file goes.
    const QString muerto = carpeta + QStringLiteral(".F7.pdf.pendiente-%1-k2x9").arg(viva + 100000);
    const QString vivo = carpeta + QStringLiteral(".F8.pdf.pendiente-%1-m3p1").arg(viva);
    for (const QString& f : {muerto, vivo}) {
        // The file object lives for one turn of the loop, so each file is written out and closed
        // before the load looks at the folder.
        QFile o(f);
        ASSERT_TRUE(o.open(QIODevice::WriteOnly));
        o.write("%PDF a medias");
    }
    ASSERT_TRUE(empresa->BuscarDatosEmpresa()) << empresa->UltimoError().toStdString();
    EXPECT_FALSE(QFileInfo::exists(muerto)) << "the file of a connection gone was left";
    EXPECT_TRUE(QFileInfo::exists(vivo)) << "the file of an attached connection was removed";
}

// A preview whose caller has no e-mail action of its own sends its pages as a PDF through the
// e-mail window, on the company's general account; the temporary PDF is removed afterwards.
TEST_F(ProgramaVentanasTest, ThePreviewsEmailButtonAttachesThePagesAsAPdf)
{
    // The settings are changed in a local copy and take effect only when handed back with
    // ActualizaEmpresa, which must happen before the preview's e-mail action is triggered.
    TAjustesEmpresa a = dm.Contexto().Empresa();
    a.EmailConfigGeneral.EmailTipoEnvio = QStringLiteral("IMAP");
    dm.Contexto().ActualizaEmpresa(a);
    // A report of one title band with one text is enough to give the preview a page. The file is
    // closed before its name is passed on, so that the whole text is on disk when the report is
    // read.
    QFile f(carpetas.filePath(QStringLiteral("listado.vlr")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("<report><band type=\"title\" height=\"10\"><text x=\"0\" y=\"0\" w=\"100\" h=\"8\">Clientes</text></band></report>");
    f.close();
    TVelMultiprint p;
    p.OutputPrinter = outPrinterPreview;
    // The title is checked again at the end: it must arrive as the subject of the e-mail.
    p.Title = QStringLiteral("Listado de clientes");
    p.SetExportFilename(QStringLiteral("clientes.pdf"));
    p.SetReportFile(f.fileName());
    QStringList anexos;
    QString asunto;
    bool existia = false;
    // Print() does not return while the preview is open, so the work is queued before calling it.
    // The outer timer finds the visible preview 400 ms later; the inner one is set before the
    // e-mail action is triggered, because that call in turn waits for the e-mail window to be
    // closed.
    QTimer::singleShot(400, [&] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* vista = qobject_cast<TFormVelRavePreview*>(w);
            if (!vista || !vista->isVisible()) continue;
            QTimer::singleShot(300, [&] {
                for (QWidget* d : QApplication::topLevelWidgets())
                    if (auto* correo = qobject_cast<TfrmCorreoElectronico*>(d); correo && correo->isVisible()) {
                        // Attachments and subject are copied into the test's own variables while
                        // the e-mail window is open, since the checks run after it has gone.
                        anexos = correo->lstAnexos();
                        asunto = correo->edtAsunto()->text();
                        // Whether the PDF exists has to be noted now: once the window is closed
                        // the file is expected to be removed, so a later look could not tell
                        // "removed" from "never made".
                        existia = !anexos.isEmpty() && QFileInfo::exists(anexos.first());
                        correo->reject();
                    }
            });
            // The trigger comes back once the inner timer has rejected the e-mail window. Closing
            // the preview after that is what lets Print() return.
            vista->actionEmail->trigger();
            vista->close();
        }
    });
    p.Print();
    // An empty list means the timers did not reach the e-mail window, or found it without
    // attachments. Stopping here also protects the calls to first() below.
    ASSERT_EQ(anexos.size(), 1) << "no e-mail window with the preview";
    EXPECT_TRUE(anexos.first().endsWith(QStringLiteral(".pdf")));
    EXPECT_TRUE(existia);
    EXPECT_EQ(asunto, QStringLiteral("Listado de clientes"));
    EXPECT_FALSE(QFileInfo::exists(anexos.first())) << "the temporary PDF stays";
}

TEST_F(ProgramaVentanasTest, TheReceivedInvoiceListOpensTheInvoiceWindowAndItsActions)
{
    TfrmPrincipal p(seguridad.get(), perfil.get());
    p.show();
    p.Accion(QStringLiteral("MnuFacturasAjenas"))->trigger();
    auto* lista = qobject_cast<treasury::TfrmFacturasAjenasPrincipal*>(p.DevuelveChild(QStringLiteral("frmFacturasAjenasPrincipal")));
    ASSERT_NE(lista, nullptr);
    // The actions installed by the program are offered.
    for (QAction* a : {lista->nuevaFactura, lista->nuevoGasto, lista->copiar, lista->listados}) {
        ASSERT_NE(a, nullptr);
        EXPECT_TRUE(a->isVisible()) << a->text().toStdString();
    }
    // No timer is needed for this window: the trigger returns with it still open, and
    // FacturaAjenaAbierta() gives the open one.
    lista->nuevaFactura->trigger();
    treasury::TfrmFacturaAjena* factura = treasury::FacturaAjenaAbierta();
    ASSERT_NE(factura, nullptr);
    // A second "Nuevo" brings the open window to the front instead of opening another.
    lista->nuevoGasto->trigger();
    // Comparing pointers shows that it is the very same window, even though the second request
    // came from a different action, the one for an expense.
    EXPECT_EQ(treasury::FacturaAjenaAbierta(), factura);
}

// "Herramientas › Configuración › Facturas" recalculates a year's invoices after asking the year
// and the question: a "no" changes nothing, the totals run mends a wrong stored total and leaves
// the customer's data, the customer run takes the customer's data again.
TEST_F(ProgramaVentanasTest, TheInvoiceOptionsRecalculateAYearsTotalsAndCustomerData)
{
    db::Connection& c = database.connection();
    // MAX over no rows gives NULL, so the null check below is what detects a company without
    // invoices above zero.
    const QVariant ano = testsupport::scalar(c, QStringLiteral("SELECT MAX(ANO) FROM FACTURAS WHERE EMPRESA = 1 AND TOTAL > 0"));
    ASSERT_FALSE(ano.isNull()) << "the demo company has issued invoices";
    const QVariantMap clave{{QStringLiteral("A"), ano}};
    // This tail is shared by the two queries for series and number. The fixed order with ROWS 1
    // makes both pick the same invoice, so the two halves of the key belong together.
    const QString una = QStringLiteral(" FROM FACTURAS WHERE EMPRESA = 1 AND ANO = :A AND TOTAL > 0 ORDER BY SERIE, NUMERO ROWS 1");
    const QString serie = testsupport::scalar(c, QStringLiteral("SELECT SERIE") + una, clave).toString();
    const int numero = testsupport::scalar(c, QStringLiteral("SELECT NUMERO") + una, clave).toInt();
    const QVariantMap factura{{QStringLiteral("A"), ano}, {QStringLiteral("S"), serie}, {QStringLiteral("N"), numero}};
    const QString donde = QStringLiteral(" FROM FACTURAS WHERE EMPRESA = 1 AND ANO = :A AND SERIE = :S AND NUMERO = :N");
    // The right values are read before anything is spoiled. The name comes from the customer's
    // record, not from the invoice, because that is the source the customer run must copy from.
    const QString total = testsupport::scalar(c, QStringLiteral("SELECT TOTAL") + donde, factura).toString();
    const QString razon = testsupport::scalar(c, QStringLiteral("SELECT C.RAZONSOCIAL FROM FACTURAS F JOIN CLIENTES C ON C.EMPRESA = F.EMPRESA "
                                                                "AND C.CODIGO = F.CLICODIGO WHERE F.EMPRESA = 1 AND F.ANO = :A AND F.SERIE = :S "
                                                                "AND F.NUMERO = :N"), factura).toString();
    ASSERT_FALSE(razon.isEmpty());
    // Both fields are spoiled at once so that the runs can be told apart: a total of 1210 becomes
    // 2210 and the name becomes an old one. The totals run must then mend the first and leave the
    // second.
    testsupport::exec(c, QStringLiteral("UPDATE FACTURAS SET TOTAL = TOTAL + 1000, CLIRAZONSOCIAL = 'Nombre antiguo' WHERE EMPRESA = 1 "
                                        "AND ANO = :A AND SERIE = :S AND NUMERO = :N"), factura);
    // Each call queries the database again, so it sees what the last run stored. The field name is
    // joined into the SQL text, so it has to be a column name written in the code, as it is in the
    // calls below.
    const auto leido = [&](const char* campo) {
        return testsupport::scalar(c, QStringLiteral("SELECT ") + QString::fromLatin1(campo) + donde, factura).toString();
    };
    // The wrong total is read back instead of being worked out here, so that it is compared as
    // text in the same form as the later readings.
    const QString mal = leido("TOTAL");

    TfrmPrincipal p(seguridad.get(), perfil.get());
    p.show();
    bool visto = false;
    // Queued before the menu action, this runs as soon as the opened window starts handling
    // events. The checks sit inside because the window goes away with the reject() at the end,
    // which lets the trigger return.
    QTimer::singleShot(0, [&] {
        sales::TfrmFacturasConfiguracion* d = nullptr;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* x = qobject_cast<sales::TfrmFacturasConfiguracion*>(w); x && x->isVisible()) d = x;
        // Without the window, visto stays false, and the check after the trigger reports it.
        if (!d) return;
        visto = true;
        ASSERT_NE(d->recalcularFacturas, nullptr);
        ASSERT_NE(d->recalcularTitular, nullptr);
        // The picture goes to the documentation folder only when the environment variable is set.
        // An ordinary run saves it in the temporary folder and leaves the source tree as it was.
        const QString out = qEnvironmentVariableIsSet("VELMORA_UPDATE_SCREENSHOTS")
                                ? QStringLiteral(VELMORA_SOURCE_DIR "/docs/screenshots/configuracion-facturas.png")
                                : QDir::temp().filePath(QStringLiteral("configuracion-facturas.png"));
        QDir().mkpath(QFileInfo(out).absolutePath());
        EXPECT_TRUE(d->grab().toImage().save(out));
        // Asked and answered no: nothing changes.
        dialogs.textInputs.push_back(ano.toString());
        // Each run takes one year and one answer, so both are queued just before its click.
        // Leaving one out would shift the answers of the runs that follow.
        dialogs.answer(idNo);
        d->recalcularFacturas->click();
        EXPECT_EQ(leido("TOTAL"), mal);
        // value(0) gives an empty text when nothing was asked, so a missing question shows up as a
        // failed comparison and not as an access past the end.
        EXPECT_EQ(dialogs.asked.value(0), QStringLiteral("Año:"));
        dialogs.textInputs.push_back(ano.toString());
        dialogs.answer(idYes);
        d->recalcularFacturas->click();
        EXPECT_EQ(leido("TOTAL"), total);
        // The totals run was accepted, yet the old name must still be there. Only the customer run
        // below may replace it.
        EXPECT_EQ(leido("CLIRAZONSOCIAL"), QStringLiteral("Nombre antiguo"));
        dialogs.textInputs.push_back(ano.toString());
        dialogs.answer(idYes);
        d->recalcularTitular->click();
        EXPECT_EQ(leido("CLIRAZONSOCIAL"), razon);
        d->reject();
    });
    p.Accion(QStringLiteral("MnuFacturasConfiguracion"))->trigger();
    EXPECT_TRUE(visto);
    EXPECT_TRUE(dialogs.texts().filter(QStringLiteral("error")).isEmpty()) << dialogs.texts().join('|').toStdString();
}

// The cheque list of the menu holds every column of the cheque: the listed ones shown, with the
// holder's printed name as "Receptor", and the others offered to the user's layout.
TEST_F(ProgramaVentanasTest, TheChequeListHoldsEveryColumnOfTheCheque)
{
    // The year is put into the three places marked %1: with 2024 the row gets year 2024, issue
    // date 2024-06-30 and due date 2024-07-30. The same year and code 901 form the key used to
    // find the row in the grid.
    const int ano = reloj::hoy().year();
    testsupport::exec(database.connection(),
                      QStringLiteral("INSERT INTO CHEQUES (EMPRESA, ANO, CODIGO, FECHAEMISION, FECHAVENCIMIENTO, IMPORTE, TIPORECEPTOR, "
                                     "NOMBRERECEPTOR, TDOCU, TDOCUDC, CHEQUE, CHEQUEDC, LUGAREMISION) VALUES (1, %1, 901, '%1-06-30', "
                                     "'%1-07-30', 1250.5, 'Libre', 'Juan Pérez', 1234, 2, 5678901, 3, 'Valencia')")
                          .arg(ano));
    TfrmPrincipal p(seguridad.get(), perfil.get());
    p.show();
    p.Accion(QStringLiteral("MnuCheques"))->trigger();
    auto* lista = qobject_cast<treasury::TfrmChequesPrincipal*>(p.DevuelveChild(QStringLiteral("frmChequesPrincipal")));
    ASSERT_NE(lista, nullptr);
    widgets::GridView* g = lista->grid();
    QStringList columnas;
    {
        // The columns are read from Firebird's own catalogue instead of being listed here, so a
        // column added to the table is checked too. Names there are padded with blanks, hence the
        // TRIM. The block ends the transaction before the grid is examined.
        db::Transaction t(database.connection());
        db::Query q(t, QStringLiteral("SELECT TRIM(RDB$FIELD_NAME) FROM RDB$RELATION_FIELDS WHERE RDB$RELATION_NAME = 'CHEQUES'"));
        q.execute();
        while (q.next()) columnas << q.field(0).asString();
    }
    // Fixing the number guards the loop below, which would pass without checking anything if the
    // query returned no rows. A change to the table's columns must be followed here.
    ASSERT_EQ(columnas.size(), 23);
    for (const QString& c : columnas) EXPECT_GE(g->columnOf(c), 0) << c.toStdString();
    QStringList vistos;
    // Headers are gathered in the model's column order, leaving out the hidden ones, so the
    // comparison fixes both which columns are shown and their order in the model.
    for (int c = 0; c < g->model()->columnCount(); ++c)
        if (!g->isColumnHidden(c)) vistos << g->model()->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
    EXPECT_EQ(vistos, (QStringList{"Año", "Código", "Emisión", "Vencimiento", "Receptor", "Importe", "Impresión", "Envío",
                                   "Cobro", "Facturas"}));
    // Focusing the key moves the grid's current index, from which the row number is taken. Without
    // a match the checks below would read some other row.
    ASSERT_TRUE(lista->focusKey({{QStringLiteral("ANO"), ano}, {QStringLiteral("CODIGO"), 901}}));
    const int fila = g->currentIndex().row();
    // The inserted row gives a name only in NOMBRERECEPTOR; the grid must show it under
    // NOMBRERECEPTORIMPRIMIR.
    EXPECT_EQ(g->shownText(fila, QStringLiteral("NOMBRERECEPTORIMPRIMIR")), QStringLiteral("Juan Pérez"));
    EXPECT_EQ(g->cellValue(fila, QStringLiteral("CHEQUE")).toInt(), 5678901);
    EXPECT_EQ(g->cellValue(fila, QStringLiteral("LUGAREMISION")).toString(), QStringLiteral("Valencia"));
    // "&Imprimir" prints the cheques, "&Rejilla" just after it previews the grid.
    const QList<QAction*> barra = lista->toolBar()->actions();
    EXPECT_EQ(lista->imprimirCheques->text(), QStringLiteral("&Imprimir"));
    EXPECT_EQ(lista->imprimir->text(), QStringLiteral("&Rejilla"));
    EXPECT_EQ(barra.indexOf(lista->imprimirCheques) + 1, barra.indexOf(lista->imprimir));
}

// "Digitalización" of the menu scans with the first scanner SANE finds (its test backend here):
// the status bar follows the scan, and the pages without a code go to the trip picked in the
// program's own trip search.
TEST_F(ProgramaVentanasTest, TheScanningWindowOfTheMenuFilesItsPagesUnderTheTripPicked)
{
    ASSERT_TRUE(sanetest::ready());
    // The scanned pages wait in a temporary folder of this test's own.
    QTemporaryDir temporal;
    // The old value is kept so that it can be put back at the end: the environment belongs to the
    // whole process, and later tests would otherwise point to a folder that has been deleted. The
    // change is made before the scanning window is opened.
    const QByteArray tmpdir = qgetenv("TMPDIR");
    qputenv("TMPDIR", QFile::encodeName(temporal.path()));
    // The demo company's document root, made so that the load sets the store's folders.
    ASSERT_TRUE(QDir(carpetas.path()).mkpath(QStringLiteral("Documentos")));
    ASSERT_TRUE(empresa->BuscarDatosEmpresa()) << empresa->UltimoError().toStdString();
    TfrmPrincipal p(seguridad.get(), perfil.get());
    p.show();
    p.Accion(QStringLiteral("MnuEscaneoMultiple"))->trigger();
    auto* w = qobject_cast<TfrmEscaneoMultiple*>(p.DevuelveChild(QStringLiteral("frmEscaneoMultiple")));
    ASSERT_NE(w, nullptr);
    QStringList pasos;
    // Connected before the scan starts, so that the first steps are caught too. Passing the window
    // as context ends the connection when the window is destroyed.
    QObject::connect(w, &TfrmEscaneoMultiple::EstadoCambiado, w, [&pasos](const QString& s) { pasos << s; });
    int ano = 0, codigo = 0;
    QTimer busqueda;
    busqueda.setInterval(20);
    // The moment at which the trip search appears depends on the scan, so a 20 ms timer keeps
    // looking for it. Until that window is the active modal one the cast gives null and the tick
    // does nothing.
    QObject::connect(&busqueda, &QTimer::timeout, [&] {
        auto* b = qobject_cast<trips::TfrmViajesBusqueda*>(QApplication::activeModalWidget());
        if (!b) return;
        // Stopped before searching and choosing, so that no further tick can enter this code while
        // those calls are under way.
        busqueda.stop();
        // The first row is chosen only if the search found something. The selection is read after
        // that, and a window still visible is rejected so that the scan can go on.
        if (b->Buscar() && b->rejilla->shownRowCount() > 0) b->Elige(0);
        ano = b->ViajeSeleccionado.Ano;
        codigo = b->ViajeSeleccionado.Numero;
        if (b->isVisible()) b->reject();
    });
    busqueda.start();
    // Emptied so that the messages looked at after the scan are those shown from here on.
    dialogs.shown.clear();
    QPushButton* iniciar = nullptr;
    // The button is found by its visible text, so changing the caption means changing it here as
    // well.
    for (QPushButton* b : w->findChildren<QPushButton*>())
        if (b->text() == QStringLiteral("Iniciar digitalización")) iniciar = b;
    ASSERT_NE(iniciar, nullptr);
    // The click returns after the whole scan, trip search included, which is why the checks can
    // follow it directly.
    iniciar->click();
    // Covers the case in which the search never opened and the timer is still running.
    busqueda.stop();
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Digitalización desde [test:0]"));
    EXPECT_TRUE(dialogs.texts().contains(QStringLiteral("Digitalización completada."))) << dialogs.texts().join('|').toStdString()
                                                                                         << w->Registro()->toPlainText().toStdString();
    // Each step must have been reported at some point; the order is not checked. The texts contain
    // accents, so they are decoded as UTF-8 before comparing.
    for (const char* paso : {"Conectando con el escáner", "Escaneando", "Preparando", "Página 1", "Página 1, 100%",
                             "Analizando presencia de códigos QR", "Imagen procesada buscando QR", "Finalizado"})
        EXPECT_TRUE(pasos.contains(QString::fromUtf8(paso))) << paso << ": " << pasos.join(" | ").toStdString();
    ASSERT_GT(codigo, 0) << "the trip search was asked";
    // The expected number follows the window's own options: with both the PDF and the single-PDF
    // boxes ticked the ten pages make 1 document, otherwise there are 10. The rows are tied to the
    // trip by its year and number, compared as text.
    EXPECT_EQ(testsupport::scalar(database.connection(), QStringLiteral("SELECT COUNT(*) FROM DOCUMENTOS WHERE EMPRESA = 1 AND "
                                                                        "ORIGENTABLA = 'viajes' AND ORIGENID2 = '%1' AND ORIGENID3 = '%2'")
                                                             .arg(ano)
                                                             .arg(codigo))
                  .toInt(),
              w->GuardarPDF()->isChecked() && w->UnificarPDF()->isChecked() ? 1 : 10)
        << "the feeder's ten pages, in one PDF when unified";
    // Filing the pages must also mark the trip itself, so the flag is read from the row of the
    // trip that was picked.
    EXPECT_EQ(testsupport::scalar(database.connection(), QStringLiteral("SELECT DOCUMENTACIONDEVUELTA FROM VIAJES WHERE EMPRESA = 1 AND "
                                                                        "ANO = %1 AND CODIGO = %2")
                                                             .arg(ano)
                                                             .arg(codigo))
                  .toInt(),
              1);
    EXPECT_TRUE(QDir(temporal.path()).entryList({QStringLiteral("Escaneado-*")}).isEmpty()) << "filed pages are removed";
    w->close();
    // An empty saved value is treated as a variable that was not set, and is removed instead of
    // being left as an empty text.
    if (tmpdir.isEmpty()) qunsetenv("TMPDIR");
    else qputenv("TMPDIR", tmpdir);
}
