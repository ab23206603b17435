// The carriers listing dialog and the carrier e-mail search on the offscreen platform.
#include <gtest/gtest.h>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QEventLoop>
#include <QFile>
#include <QLineEdit>
#include <QPdfDocument>
#include <QPdfSelection>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QMenu>

#include "core/ContextoSesion.h"
#include "core/Empresa.h"
#include "core/RutasDocumentos.h"
#include "core/tests/ScriptedDialogs.h"
#include "masterdata/ui/VentanasTransportistas.h"
#include "masterdata/ui/BuscadorCorreos.h"
#include "masterdata/ui/VentanasTransportistasListados.h"
#include "output/ReportDocument.h"
#include "output/ReportOutput.h"
#include "output/ui/CorreoElectronico.h"
#include "testsupport/TestDatabase.h"
#include "widgets/GridView.h"
#include "widgets/Permission.h"
#include "widgets/VelEditComboButton.h"

using namespace masterdata;

namespace {

// Keeps the texts of a previewed or printed document and the printer's zoom.
class SalidaAnotada : public IReportOutput {
public:
    // Besides the texts, keeps the zoom the preview was asked for, which printing does not touch.
    void Preview(const report::ReportDocument& d, TVelMultiprint& p) override
    {
        anota(d);
        zoom = p.ZoomFactor;
    }
    void PrintDocument(const report::ReportDocument& d, int, const QString&) override { anota(d); }
    // Adds the texts of all pages in drawing order to one list. The list grows from one document
    // to the next, so a case that outputs twice clears textos in between.
    void anota(const report::ReportDocument& d)
    {
        // Counted apart from the texts, so that a document without any text still shows up as
        // output.
        ++documentos;
        for (const report::Page& p : d.pages)
            for (const report::DrawItem& it : p.items) textos << it.text;
    }
    QStringList textos;
    int documentos = 0;
    // Stays at -1 until a preview sets it, so a preview that never came cannot pass for a zoom.
    int zoom = -1;
};

// Gives each case two companies, a session of company 1 with a known zoom, and report output
// diverted to salida. Carriers and listing models are not loaded for every case: those that need
// them call transportistas() and modelos() before opening a window.
class VentanasTransportistasListados : public ::testing::Test {
protected:
    void SetUp() override
    {
        widgets::setPermissionSession(&sesion);
        exec("INSERT INTO EMPRESAS (CODIGO, RAZONSOCIAL) VALUES (1, 'Principal')");
        exec("INSERT INTO EMPRESAS (CODIGO, RAZONSOCIAL) VALUES (2, 'Segunda')");
        // Read after the EMPRESAS rows are inserted, since the settings come from the row of
        // company 1.
        ajustes = LeeAjustesEmpresa(database.connection(), 1);
        // Set in memory only, before the session takes the settings; the preview must arrive with
        // this same 2.
        ajustes.UsuarioZoomFactor = 2;
        sesion.EstableceEmpresa(ajustes);
        InstalaReportOutput(&salida);
    }
    void TearDown() override
    {
        // The installed pointer leads to a member of this fixture, so it is taken out before the
        // member is destroyed.
        InstalaReportOutput(nullptr);
        // Only the windows of their own: a toolbar's menu and a completer's list go with their owner.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (!w->parentWidget() && w->windowType() != Qt::Popup) w->deleteLater();
        QApplication::processEvents();
        // Windows of this case go before its session and database.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        widgets::setPermissionSession(nullptr);
    }
    void exec(const char* sql) { testsupport::exec(database.connection(), QString::fromUtf8(sql)); }
    // Carriers 10..20 whose legal names run against their codes, one of company 2 among them.
    void transportistas()
    {
        // The legal name's letter goes down as the code goes up: 10 gives Z, 12 gives X, 16 gives
        // T and 20 gives P. An order by legal name is therefore the exact reverse of one by code.
        for (int codigo = 10; codigo <= 20; ++codigo)
            testsupport::exec(database.connection(),
                              "INSERT INTO TRANSPORTISTAS (EMPRESA, CODIGO, NOMBRE, RAZONSOCIAL) VALUES (1, :C, :N, :R)",
                              {{"C", codigo}, {"N", QString("Nombre %1").arg(codigo)}, {"R", QString("Razon %1").arg(QChar('Z' - (codigo - 10)))}});
        // Shares code 15 with a carrier of company 1, and its legal name sorts before all the
        // others.
        exec("INSERT INTO TRANSPORTISTAS (EMPRESA, CODIGO, NOMBRE, RAZONSOCIAL) VALUES (2, 15, 'Ajeno', 'A Ajeno')");
    }
    // A listing template of kind 19: the description, then one line per carrier.
    QString modelo(const char* dataset)
    {
        // The dataset is part of the file name, so both templates can stand in the folder
        // together.
        const QString ruta = carpeta.filePath(QString("transportistas-%1.vlr").arg(dataset));
        QFile f(ruta);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        // The dataset name goes into the band and into both fields, so a template works only if
        // the listing offers its data under that name.
        f.write(QString("<report><band type=\"title\" height=\"6\"><text x=\"0\" y=\"0\" w=\"150\" h=\"6\">[PTextoDescripcionListado]</text></band>"
                        "<band type=\"masterData\" dataset=\"%1\" height=\"6\"><text x=\"0\" y=\"0\" w=\"150\" h=\"6\">"
                        "[%1.CODIGO] [%1.RAZONSOCIAL]</text></band></report>")
                    .arg(dataset)
                    .toUtf8());
        // The file is closed when f goes out of scope on return, so the template is fully written
        // before anyone opens it.
        return ruta;
    }
    // Two usable models of kind 19, differing in the dataset name, then one that is switched off
    // and one of another kind. The last two must not be offered, so their path x names no real
    // template.
    void modelos()
    {
        testsupport::exec(database.connection(),
                          "INSERT INTO INFORMESIMPRESION (EMPRESA, CODIGO, NOMBRE, RUTA, TIPO, COPIAS, DESACTIVADO) VALUES (1, 1, 'Listado', :R, 19, 1, 0)",
                          {{"R", modelo("TransportistasListado")}});
        testsupport::exec(database.connection(),
                          "INSERT INTO INFORMESIMPRESION (EMPRESA, CODIGO, NOMBRE, RUTA, TIPO, COPIAS, DESACTIVADO) VALUES (1, 2, 'Conexion', :R, 19, 1, 0)",
                          {{"R", modelo("RvDsTransportistasConexion")}});
        exec("INSERT INTO INFORMESIMPRESION (EMPRESA, CODIGO, NOMBRE, RUTA, TIPO, DESACTIVADO) VALUES (1, 3, 'Apagado', 'x', 19, 1)");
        exec("INSERT INTO INFORMESIMPRESION (EMPRESA, CODIGO, NOMBRE, RUTA, TIPO, DESACTIVADO) VALUES (1, 4, 'Clientes', 'x', 6, 0)");
    }
    template <class T, class F>
    void enElModal(F paso)
    {
        // Call this before the statement that opens the dialog: that statement blocks, and the
        // timer fires in the dialog's own event loop. The step is captured by value because
        // enElModal has returned by then. A dialog of another class gives null and fails the
        // assertion.
        QTimer::singleShot(0, [paso] {
            auto* d = qobject_cast<T*>(QApplication::activeModalWidget());
            ASSERT_TRUE(d);
            paso(d);
        });
    }
    // Gives an empty text when the file cannot be loaded, so the caller's search for the title
    // finds nothing and fails.
    static QString textoPdf(const QString& ruta)
    {
        QPdfDocument pdf;
        if (pdf.load(ruta) != QPdfDocument::Error::None) return {};
        QString t;
        for (int p = 0; p < pdf.pageCount(); ++p) t += pdf.getAllText(p).text() + QLatin1Char('\n');
        return t;
    }

    testsupport::TestDatabase database;
    TContextoSesion sesion{database.connection(), database.connection()};
    TAjustesEmpresa ajustes;
    ScriptedDialogs dialogs;
    SalidaAnotada salida;
    // Holds the templates and the PDF, and is removed with the fixture.
    QTemporaryDir carpeta;
};

} // namespace

TEST_F(VentanasTransportistasListados, TheListingByNameStartsOnTheChosenCarrierAndPreviewsWithTheUsersZoom)
{
    transportistas();
    modelos();
    // The second argument is the carrier to start on; the cases without one pass 0.
    TfrmTransportistaListado d(sesion, 12);
    EXPECT_EQ(d.windowTitle(), "Listado de Transportistas");
    EXPECT_EQ(d.filtro->currentText(), "Nombre");
    EXPECT_EQ(d.orden1->currentText(), "CODIGO");
    EXPECT_EQ(d.orden2->currentText(), "");
    ASSERT_EQ(d.modelo->count(), 2) << "only the company's active models of the carriers listing";
    EXPECT_EQ(d.modelo->currentText(), "Listado");
    EXPECT_EQ(d.transportista->Value(), "12");
    EXPECT_EQ(d.transportista->Text(), "Nombre 12");
    EXPECT_TRUE(d.Imprime(outPrinterPreview));
    // The description comes first, then a single line: the filter by name keeps only carrier 12,
    // whose letter is X, two below Z.
    EXPECT_EQ(salida.textos, (QStringList{"Transportista Nombre 12", "12 Razon X"}));
    EXPECT_EQ(salida.zoom, 2);
    // The second engine's name for the same listing.
    salida.textos.clear();
    // The model at index 1 asks for its data as RvDsTransportistasConexion. It must print the same
    // texts as the first.
    d.modelo->setCurrentIndex(1);
    EXPECT_TRUE(d.Imprime(outPrinterPreview));
    EXPECT_EQ(salida.textos, (QStringList{"Transportista Nombre 12", "12 Razon X"}));
    // The lookup's button searches the carriers; the one chosen fills the lookup.
    enElModal<TfrmTransportistasBusqueda>([](TfrmTransportistasBusqueda* b) {
        // By legal name, "razon t" fits only Razon T, which belongs to code 16 (Z less 6).
        b->buscarPor->setCurrentIndex(static_cast<int>(BusquedaTransportista::RazonSocial));
        b->texto->setText("razon t");
        b->Buscar();
        ASSERT_EQ(b->rejilla->shownRowCount(), 1);
        b->Codigo = b->rejilla->cellValue(0, "CODIGO").toInt();
        b->accept();
    });
    // Does not return until the search dialog has closed, so the lookup can be read on the next
    // line.
    emit d.transportista->ButtonClick();
    EXPECT_EQ(d.transportista->Value(), "16");
    EXPECT_TRUE(dialogs.shown.isEmpty()) << dialogs.texts().join(" | ").toStdString();
}

TEST_F(VentanasTransportistasListados, ACodeRangeOrderedByNameIsWrittenToAPdf)
{
    transportistas();
    modelos();
    TfrmTransportistaListado d(sesion, 0);
    d.filtro->setCurrentText("Codigo");
    QTest::keyClicks(d.de, "1x2");
    QTest::keyClicks(d.a, "14");
    EXPECT_EQ(d.de->text(), "12") << "only digits are typed";
    // NOMBRE has to sort by legal name. Within 12 to 14 that gives 14 (V), 13 (W), 12 (X), while
    // the NOMBRE column itself would give 12, 13, 14.
    d.orden1->setCurrentText("NOMBRE");
    const QString pdf = carpeta.filePath("transportistas.pdf");
    ASSERT_TRUE(d.Imprime(outPDF, pdf));
    ASSERT_TRUE(QFile::exists(pdf));
    const QString texto = textoPdf(pdf);
    const qsizetype titulo = texto.indexOf("Transportistas con codigo entre 12 y 14");
    const qsizetype x14 = texto.indexOf("14 Razon V"), x13 = texto.indexOf("13 Razon W"), x12 = texto.indexOf("12 Razon X");
    // indexOf gives -1 for a text that is not found. With the title known to be there, the rising
    // chain below also fails if any of the three carriers is absent.
    ASSERT_GE(titulo, 0) << texto.toStdString();
    EXPECT_TRUE(titulo < x14 && x14 < x13 && x13 < x12) << "ordered by legal name: " << texto.toStdString();
    EXPECT_FALSE(texto.contains("Ajeno")) << "another company's carrier";
    // The upper end of the range is 14, so no line may start with the next code.
    EXPECT_FALSE(texto.contains("15 ")) << texto.toStdString();
}

TEST_F(VentanasTransportistasListados, ValuesThatCannotBeUsedAreToldAndNothingIsPrinted)
{
    transportistas();
    modelos();
    const QString incorrecto = "Debe introducir un valor correcto para realizar la búsqueda.";
    struct Caso {
        const char* filtro;
        const char* de;
        const char* a;
        const char* transportista;
        const char* orden1;
        QString aviso;
    };
    // Each row spoils one thing: a limit that is not a number, an empty or blank limit, a carrier
    // not chosen or not numeric, or an unknown order. The last row has a good range, so only its
    // order can be what is refused.
    const QList<Caso> casos = {
        {"Codigo", "1a", "20", "", "CODIGO", incorrecto},   // pasted past the digits-only box
        {"Codigo", "", "20", "", "CODIGO", incorrecto},
        {"Codigo", "10", " ", "", "CODIGO", incorrecto},
        {"Nombre", "", "", "", "CODIGO", incorrecto},       // no carrier chosen
        {"Nombre", "", "", "abc", "CODIGO", incorrecto},
        {"Codigo", "10", "20", "", "FECHABAJA",
         "El criterio de ordenación \"FECHABAJA\" no es válido: elija CIF/NIF, CODIGO o NOMBRE."},
    };
    for (const Caso& c : casos) {
        // A new dialog for each row, so that no value is carried over from the one before.
        TfrmTransportistaListado d(sesion, 0);
        d.filtro->setCurrentText(c.filtro);
        d.de->setText(c.de);
        d.a->setText(c.a);
        d.transportista->SetValue(c.transportista);
        d.orden1->setCurrentText(c.orden1);
        // Cleared so that the count below covers this attempt alone: one message, neither none nor
        // two.
        dialogs.shown.clear();
        EXPECT_FALSE(d.Imprime(outPrinterPreview)) << c.filtro << " " << c.de << " " << c.a << " " << c.orden1;
        ASSERT_EQ(dialogs.shown.size(), 1) << c.filtro << " " << c.de;
        EXPECT_EQ(dialogs.shown.last().text, c.aviso);
    }
    // Checked once after the loop, as the counter adds up over all the rows.
    EXPECT_EQ(salida.documentos, 0);
}

TEST_F(VentanasTransportistasListados, TheListWindowsPrintOpensTheListingOnTheCurrentCarrier)
{
    transportistas();
    modelos();
    TfrmTransportistasPrincipal w(sesion);
    w.show();
    QAction* listado = w.findChild<QAction*>("actListado");
    ASSERT_TRUE(listado);
    EXPECT_EQ(listado->text(), "&Imprimir");
    EXPECT_EQ(w.imprimir->text(), "&Rejilla") << "the grid's preview";
    // The listing takes its carrier from the grid's current row, so the row is chosen before the
    // action is triggered.
    ASSERT_TRUE(w.focusKey({{"CODIGO", 17}}));
    QString inicial;
    // Capturing inicial by reference is fine because the step runs inside trigger(), while this
    // case is still on the stack. Rejecting closes the listing without printing.
    enElModal<TfrmTransportistaListado>([&inicial](TfrmTransportistaListado* d) {
        inicial = d->transportista->Value();
        d->reject();
    });
    listado->trigger();
    EXPECT_EQ(inicial, "17");
}

TEST_F(VentanasTransportistasListados, TheEmailSearchGivesTheCarriersOwnAddressAndItsContacts)
{
    exec("INSERT INTO TRANSPORTISTAS (EMPRESA, CODIGO, NOMBRE, EMAIL) VALUES (1, 1, 'Uno', 'uno@t.es')");
    exec("INSERT INTO TRANSPORTISTAS (EMPRESA, CODIGO, NOMBRE, EMAIL) VALUES (1, 2, 'Dos', 'dos@t.es')");
    exec("INSERT INTO TRANSPORTISTAS (EMPRESA, CODIGO, NOMBRE, EMAIL) VALUES (2, 1, 'Otra', 'otra@t.es')");
    exec("INSERT INTO TRANSPORTISTASCONTACTOS (EMPRESA, TRANSPORTISTA, CODIGO, NOMBRE, APELLIDO1, EMAIL) VALUES (1, 1, 10, 'Ana', 'Gil', 'ana@t.es')");
    exec("INSERT INTO TRANSPORTISTASCONTACTOS (EMPRESA, TRANSPORTISTA, CODIGO, NOMBRE, APELLIDO1, EMAIL) "
         "VALUES (1, 1, 11, 'Sean', 'O''Brien', 'sean@t.es')");
    TDMTransportistas dm(sesion);
    TfrmTransportistasContactosBusqueda b(dm);
    EXPECT_EQ(b.windowTitle(), "Buscar contactos de transportistas");
    // Carrier code 1 exists in both companies; only the one of the session's company may be found.
    b.EstablecePropietario(1);
    ASSERT_EQ(b.grid->shownRowCount(), 3) << "choosing the carrier searches at once: its own e-mail and two contacts";
    for (const char* oculta : {"IDCONTACTO", "IDTRANSPORTISTA"}) EXPECT_TRUE(b.grid->isColumnHidden(b.grid->columnOf(oculta))) << oculta;
    for (const char* vista : {"NOMBRETRANSPORTISTA", "CONTACTO", "EMAIL"}) EXPECT_FALSE(b.grid->isColumnHidden(b.grid->columnOf(vista))) << vista;
    // The typed text is part of the second contact's surname, so the search looks further than the
    // first name shown in the CONTACTO column.
    QTest::keyClicks(b.nombre, "O'Bri");
    QTest::keyClick(b.nombre, Qt::Key_Return);
    ASSERT_EQ(b.grid->shownRowCount(), 2) << "a quote is just a character; the carrier's own row stays";
    QStringList filas;
    for (int f = 0; f < 2; ++f) filas << b.grid->cellValue(f, "CONTACTO").toString();
    // Also fixes the order that the next steps rely on: row 0 is the carrier's own address and row
    // 1 the contact.
    EXPECT_EQ(filas, (QStringList{"EMAIL PRINCIPAL", "Sean"}));
    b.Elige(1);
    EXPECT_EQ(b.result(), QDialog::Accepted);
    EXPECT_EQ(b.Transportista, 1);
    EXPECT_EQ(b.Contacto, 11);
    EXPECT_EQ(b.Email, "sean@t.es");
    // Choosing again on the same dialog must replace the contact and the address, leaving nothing
    // of the first choice.
    b.Elige(0);
    EXPECT_EQ(b.Contacto, 0) << "the carrier's own e-mail";
    EXPECT_EQ(b.Email, "uno@t.es");
    EXPECT_TRUE(dialogs.shown.isEmpty()) << dialogs.texts().join(" | ").toStdString();
}

TEST_F(VentanasTransportistasListados, TheEmailWindowAddsTheChosenCarrierAddressToTheRecipients)
{
    exec("INSERT INTO TRANSPORTISTAS (EMPRESA, CODIGO, NOMBRE, EMAIL) VALUES (1, 1, 'Uno', 'uno@t.es')");
    exec("INSERT INTO TRANSPORTISTAS (EMPRESA, CODIGO, NOMBRE, EMAIL) VALUES (1, 2, 'Dos', 'dos@t.es')");
    exec("INSERT INTO TRANSPORTISTASCONTACTOS (EMPRESA, TRANSPORTISTA, CODIGO, NOMBRE, EMAIL) VALUES (1, 2, 5, 'Luis', 'luis@t.es')");
    TBuscadorCorreos buscador(sesion);
    // Start at -1 so that a search which never reached the dialog is not taken for a result.
    int preset = -1, filas = -1;
    bool elige = true;
    // Called in place of showing the dialog, so the search is answered here without a modal loop.
    // It returns the dialog's result code, as exec() would.
    buscador.muestra = [&](QDialog* d) {
        auto* b = static_cast<TfrmTransportistasContactosBusqueda*>(d);
        preset = b->transportista->currentData().toInt();
        filas = b->grid->shownRowCount();
        if (!elige) return int(QDialog::Rejected);
        // Looks for the contact by its id, so the case does not depend on the order of the rows.
        for (int f = 0; f < filas; ++f)
            if (b->grid->cellValue(f, "IDCONTACTO").toInt() == 5) b->Elige(f);
        return b->result();
    };
    // Only a pointer to the local buscador is installed, so it has to be withdrawn at the end of
    // the case.
    InstalaBuscadorDirecciones(IBuscadorDirecciones::Tipo::Transportistas, &buscador);
    const TRutasDocumentos rutas = TRutasDocumentos::DesdeRaiz(carpeta.path(), 1);
    TfrmCorreoElectronico w(sesion, TEmailConfig(), rutas);
    // Set before the search, which should open on this carrier and not on the first one.
    w.TransCodigo = 2;
    w.cbPara()->setEditText("jefe@empresa.es");
    // Goes through the button's menu as a user would, finding the entry by its object name and not
    // by its visible text.
    auto busca = [&w] {
        for (QAction* a : w.findChild<QToolButton*>("btnPara")->menu()->actions())
            if (a->objectName() == QLatin1String("mnitransportistas")) a->trigger();
    };
    busca();
    EXPECT_EQ(preset, 2) << "the window's carrier first";
    // The carrier's own address and its one contact.
    EXPECT_EQ(filas, 2);
    // The chosen address is added after a semicolon, and the one typed by hand stays.
    EXPECT_EQ(w.cbPara()->currentText(), "jefe@empresa.es;luis@t.es");
    elige = false;
    busca();
    EXPECT_EQ(w.cbPara()->currentText(), "jefe@empresa.es;luis@t.es") << "nothing added when no row was chosen";
    InstalaBuscadorDirecciones(IBuscadorDirecciones::Tipo::Transportistas, nullptr);
}
