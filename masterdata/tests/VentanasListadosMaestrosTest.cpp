// The vehicles and drivers listing dialogs on the offscreen platform, printing to real PDF files.
#include <gtest/gtest.h>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QPdfDocument>
#include <QPdfSelection>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "core/ContextoSesion.h"
#include "core/Empresa.h"
#include "core/tests/ScriptedDialogs.h"
#include "masterdata/ui/DialogosTerceros.h"
#include "masterdata/ui/VentanasConductores.h"
#include "masterdata/ui/VentanasConductoresListados.h"
#include "masterdata/ui/VentanasTransportistas.h"
#include "masterdata/ui/VentanasVehiculos.h"
#include "masterdata/ui/VentanasVehiculosListados.h"
#include "output/ReportDocument.h"
#include "output/ReportOutput.h"
#include "testsupport/TestDatabase.h"
#include "widgets/Permission.h"
#include "widgets/VelEditComboButton.h"

using namespace masterdata;

namespace {

// Counts the previewed documents and keeps their texts.
class SalidaAnotada : public IReportOutput {
public:
    // Both calls end in anota, so a listing is counted the same way whether it previews or prints,
    // and nothing reaches a real printer or window.
    void Preview(const report::ReportDocument& d, TVelMultiprint&) override { anota(d); }
    void PrintDocument(const report::ReportDocument& d, int, const QString&) override { anota(d); }
    void anota(const report::ReportDocument& d)
    {
        // One per document handed over, whatever its number of pages. The count and the texts pile
        // up until a test resets them, so a test that checks them case by case has to clear them
        // itself.
        ++documentos;
        // Texts are kept in page order and, within a page, in item order. There is no filter, so
        // the size of textos equals the number of draw items.
        for (const report::Page& p : d.pages)
            for (const report::DrawItem& it : p.items) textos << it.text;
    }
    QStringList textos;
    int documentos = 0;
};

// The path of a test is: SetUp seeds two companies and installs the recorder, modelo writes a
// report template and registers it, the dialog prints, and the result is read either from a PDF
// through textoPdf or from salida. Messages shown to the user are collected in dialogs.
class VentanasListadosMaestros : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The session is a member and only its address is handed over, so TearDown has to withdraw
        // it before the fixture is destroyed.
        widgets::setPermissionSession(&sesion);
        // Carrier 12 owns just one vehicle, and it is sold, so its listing is empty until sold
        // ones are asked for. Company 2 repeats carrier code 10, so a query that filters by
        // carrier without the company would bring in OTRA-EMP and Ajena. Zoe has a lower code than
        // Luis, so order by name differs from order by code.
        for (const char* sql : {
                 "INSERT INTO EMPRESAS (CODIGO, RAZONSOCIAL) VALUES (1, 'Principal')",
                 "INSERT INTO EMPRESAS (CODIGO, RAZONSOCIAL) VALUES (2, 'Segunda')",
                 "INSERT INTO TRANSPORTISTAS (EMPRESA, CODIGO, NOMBRE, RAZONSOCIAL) VALUES (1, 10, 'Propio', 'Propio SL')",
                 "INSERT INTO TRANSPORTISTAS (EMPRESA, CODIGO, NOMBRE, RAZONSOCIAL) VALUES (1, 12, 'Ajeno', 'Ajeno SA')",
                 "INSERT INTO TRANSPORTISTAS (EMPRESA, CODIGO, NOMBRE) VALUES (2, 10, 'Otra empresa')",
                 "INSERT INTO VEHICULOS (EMPRESA, CODIGO, CODTRANSPORTISTA, MATRICULA, TIPO) VALUES (1, 1, 10, 'TR-0002', 'TRACTORA')",
                 "INSERT INTO VEHICULOS (EMPRESA, CODIGO, CODTRANSPORTISTA, MATRICULA, TIPO) VALUES (1, 2, 10, 'SR-0001', 'SEMIRREMOLQUE')",
                 "INSERT INTO VEHICULOS (EMPRESA, CODIGO, CODTRANSPORTISTA, MATRICULA, TIPO, FECHAVENTA) "
                 "VALUES (1, 3, 10, 'TR-0003', 'TRACTORA', '2020-01-01')",
                 "INSERT INTO VEHICULOS (EMPRESA, CODIGO, CODTRANSPORTISTA, MATRICULA, TIPO, FECHAVENTA) "
                 "VALUES (1, 4, 12, 'TR-0004', 'TRACTORA', '2020-01-01')",
                 "INSERT INTO VEHICULOS (EMPRESA, CODIGO, CODTRANSPORTISTA, MATRICULA, TIPO) VALUES (2, 5, 10, 'OTRA-EMP', 'TRACTORA')",
                 "INSERT INTO CONDUCTORES (EMPRESA, CODIGO, NOMBRE, APELLIDO1, CODTRANSPORTISTA) VALUES (1, 1, 'Zoe', 'Uno', 10)",
                 "INSERT INTO CONDUCTORES (EMPRESA, CODIGO, NOMBRE, APELLIDO1, CODTRANSPORTISTA) VALUES (1, 2, 'Luis', 'Dos', 10)",
                 "INSERT INTO CONDUCTORES (EMPRESA, CODIGO, NOMBRE, APELLIDO1, CODTRANSPORTISTA) VALUES (1, 3, 'Eva', 'Tres', 12)",
                 "INSERT INTO CONDUCTORES (EMPRESA, CODIGO, NOMBRE, APELLIDO1, CODTRANSPORTISTA) VALUES (2, 4, 'Ajena', 'Cuatro', 10)",
             })
            testsupport::exec(database.connection(), QString::fromUtf8(sql));
        // Company 1 must already be inserted here. The owner carrier is then changed in memory
        // only, before the session receives the settings, so dialogs find 10 without any column
        // being updated.
        ajustes = LeeAjustesEmpresa(database.connection(), 1);
        ajustes.EmpresaTransportistaPropietario = 10;
        sesion.EstableceEmpresa(ajustes);
        InstalaReportOutput(&salida);
    }
    void TearDown() override
    {
        // The recorder is a member of this fixture, so it is uninstalled before it can be
        // destroyed.
        InstalaReportOutput(nullptr);
        // Only the windows of their own: a toolbar's menu and a completer's list go with their owner.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (!w->parentWidget() && w->windowType() != Qt::Popup) w->deleteLater();
        // deleteLater only posts a DeferredDelete event, which processEvents does not deliver when
        // called outside an event loop. The explicit sendPostedEvents that follows is what really
        // destroys the windows.
        QApplication::processEvents();
        // Windows of this case go before its session and database.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        widgets::setPermissionSession(nullptr);
    }
    // A model of the kind over one dataset: the description (the drivers listing's), then one
    // line per row.
    void modelo(int codigo, int tipo, const QString& nombre, const QString& dataset, const QString& linea, int desactivado = 0)
    {
        // Only the drivers listing gets a title band, so its documents carry one text more than
        // their rows; for the vehicles the title is an empty string and the report holds just the
        // data band.
        const QString titulo = tipo == TDMConductoresListados::kTipoInforme
            ? QStringLiteral("<band type=\"title\" height=\"6\"><text x=\"0\" y=\"0\" w=\"150\" h=\"6\">[PTextoDescripcionListado]</text></band>")
            : QString();
        // The code is part of the file name, so several models can live in one test. Reusing a
        // code would overwrite the earlier template.
        const QString ruta = carpeta.filePath(QString("modelo-%1.vlr").arg(codigo));
        QFile f(ruta);
        // A failed ASSERT leaves only this helper: the test goes on, with the failure recorded and
        // no model registered.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The three-argument arg replaces all markers in one pass, so a percent sign inside the
        // line or the title is not expanded again. The bytes may stay buffered until f is
        // destroyed on return, so the template is to be read only after modelo has finished.
        f.write(QString("<report>%3<band type=\"masterData\" dataset=\"%1\" height=\"6\"><text x=\"0\" y=\"0\" w=\"150\" h=\"6\">%2</text>"
                        "</band></report>")
                    .arg(dataset, linea, titulo)
                    .toUtf8());
        // The model belongs to company 1. With desactivado at 1 the row exists but is inactive,
        // which lets a test check that it is left out.
        testsupport::exec(database.connection(),
                          "INSERT INTO INFORMESIMPRESION (EMPRESA, CODIGO, NOMBRE, RUTA, TIPO, COPIAS, DESACTIVADO) VALUES (1, :C, :N, :R, :T, 1, :D)",
                          {{"C", codigo}, {"N", nombre}, {"R", ruta}, {"T", tipo}, {"D", desactivado}});
    }
    static QString textoPdf(const QString& ruta)
    {
        QPdfDocument pdf;
        // An unreadable file gives an empty text, in which every search for an absent word
        // succeeds. Check that something expected is there before checking that something is
        // missing.
        if (pdf.load(ruta) != QPdfDocument::Error::None) return {};
        QString t;
        // Pages are joined in order, so comparing two indexOf positions compares the printed order
        // even across a page break.
        for (int p = 0; p < pdf.pageCount(); ++p) t += pdf.getAllText(p).text() + QLatin1Char('\n');
        return t;
    }
    static QPushButton* boton(QWidget* w, const QString& texto)
    {
        // The text must match exactly, including any mnemonic ampersand. Without a match the
        // result is null, so callers assert it before clicking.
        for (QPushButton* b : w->findChildren<QPushButton*>())
            if (b->text() == texto) return b;
        return nullptr;
    }

    // Declaration order matters: the session is built from the database's connection and, being
    // declared later, is destroyed first.
    testsupport::TestDatabase database;
    TContextoSesion sesion{database.connection(), database.connection()};
    TAjustesEmpresa ajustes;
    ScriptedDialogs dialogs;
    SalidaAnotada salida;
    // Holds the templates and the PDFs, and deletes them with the fixture.
    QTemporaryDir carpeta;
};

} // namespace

TEST_F(VentanasListadosMaestros, TheVehiclesListingIsWrittenToAPdfByTypeAndPlate)
{
    // Each row prints the plate, a space and the carrier's name, which is why the searches below
    // look for "SR-0001 Propio".
    modelo(1, TDMVehiculosListados::kTipoInforme, "Vehiculos", "VehiculosListado", "[VehiculosListado.MATRICULA] [VehiculosListado.NOMTRANS]");
    TfrmVehiculosListado d(sesion);
    EXPECT_EQ(d.windowTitle(), "Listado de Vehiculos");
    EXPECT_EQ(d.propietario->Value(), "10") << "starts on the company's own carrier";
    EXPECT_EQ(d.propietario->Text(), "Propio");
    EXPECT_FALSE(d.noActivos->isChecked());
    const QString pdf = carpeta.filePath("vehiculos.pdf");
    ASSERT_TRUE(d.Imprime(outPDF, pdf)) << dialogs.texts().join(" | ").toStdString();
    const QString texto = textoPdf(pdf);
    // SR-0001 has the higher code, 2 against 1, yet comes first because SEMIRREMOLQUE sorts before
    // TRACTORA. If TR-0002 were missing, tr would be -1 and the comparison would fail too.
    const qsizetype sr = texto.indexOf("SR-0001 Propio"), tr = texto.indexOf("TR-0002 Propio");
    ASSERT_GE(sr, 0) << texto.toStdString();
    EXPECT_LT(sr, tr) << "by type, then plate: " << texto.toStdString();
    EXPECT_FALSE(texto.contains("TR-0003")) << "sold";
    EXPECT_FALSE(texto.contains("OTRA-EMP")) << "another company's vehicle";
    // Sold ones when asked.
    d.noActivos->setChecked(true);
    // Printed to the same path again, so the text read next comes from this second run.
    ASSERT_TRUE(d.Imprime(outPDF, pdf));
    EXPECT_TRUE(textoPdf(pdf).contains("TR-0003 Propio"));
    EXPECT_TRUE(dialogs.shown.isEmpty()) << dialogs.texts().join(" | ").toStdString();
}

TEST_F(VentanasListadosMaestros, AnEmptyVehiclesListingIsToldAndTheDialogStaysOpen)
{
    modelo(1, TDMVehiculosListados::kTipoInforme, "Vehiculos", "VehiculosListado", "[VehiculosListado.MATRICULA]");
    struct Caso {
        const char* propietario;
        bool noActivos;
        bool imprime;
    };
    // In order: carrier 12 without its sold vehicle, no carrier at all, a carrier that does not
    // exist, and carrier 12 with sold ones, which prints TR-0004. A blank carrier therefore means
    // no result, not all carriers.
    const Caso casos[] = {{"12", false, false}, {"", true, false}, {"99", true, false}, {"12", true, true}};
    for (const Caso& c : casos) {
        // A new dialog for each case, so neither the result nor the visibility of the previous one
        // carries over.
        TfrmVehiculosListado d(sesion);
        d.propietario->SetValue(c.propietario);
        d.noActivos->setChecked(c.noActivos);
        // Shown first, because isVisible after the click is how the test tells a closed dialog
        // from one left open.
        d.show();
        dialogs.shown.clear();
        salida.documentos = 0;
        QPushButton* aceptar = boton(&d, "Aceptar");
        ASSERT_TRUE(aceptar);
        aceptar->click();
        EXPECT_EQ(salida.documentos, c.imprime ? 1 : 0) << c.propietario;
        EXPECT_EQ(d.isVisible(), !c.imprime) << c.propietario;
        if (c.imprime) {
            EXPECT_EQ(d.result(), QDialog::Accepted);
            EXPECT_TRUE(dialogs.shown.isEmpty()) << dialogs.texts().join(" | ").toStdString();
        } else {
            ASSERT_EQ(dialogs.shown.size(), 1) << c.propietario;
            EXPECT_EQ(dialogs.shown.last().text, "No existe ningún resultado para la consulta especificada");
        }
    }
    // Without an active model of the listing the user is told why nothing comes out.
    testsupport::exec(database.connection(), "UPDATE INFORMESIMPRESION SET DESACTIVADO = 1");
    TfrmVehiculosListado d(sesion);
    dialogs.shown.clear();
    salida.documentos = 0;
    // The dialog starts on carrier 10, which has unsold vehicles, so the refusal comes from the
    // missing model and not from an empty result.
    EXPECT_FALSE(d.Imprime(outPrinterPreview));
    EXPECT_EQ(salida.documentos, 0);
    ASSERT_EQ(dialogs.shown.size(), 1);
    EXPECT_EQ(dialogs.shown.last().text, "No existe ningún modelo de informe activo para el listado de vehículos.");
}

TEST_F(VentanasListadosMaestros, TheDriversListingOfACarrierIsWrittenToAPdf)
{
    // Three models are registered, but just the first is both active and of the drivers kind, so
    // the combo must hold exactly one.
    modelo(1, TDMConductoresListados::kTipoInforme, "Conductores", "ConductoresListado", "[ConductoresListado.NOMBRECOMPLETO]");
    modelo(2, TDMConductoresListados::kTipoInforme, "Apagado", "ConductoresListado", "x", 1);
    modelo(3, TDMVehiculosListados::kTipoInforme, "Vehiculos", "VehiculosListado", "x");
    TfrmConductoresListado d(sesion);
    EXPECT_EQ(d.windowTitle(), "Listado de conductores");
    EXPECT_EQ(d.filtro->currentText(), "Todos los conductores");
    EXPECT_EQ(d.estado->currentText(), "En Activo");
    ASSERT_EQ(d.modelo->count(), 1) << "only the company's active models of the drivers listing";
    EXPECT_EQ(d.modelo->currentText(), "Conductores");
    // The dialog is never shown here, so isVisible would be false for everything; isVisibleTo
    // tells whether the field would appear if it were.
    EXPECT_FALSE(d.transportista->isVisibleTo(&d));
    d.filtro->setCurrentText("Todos los conductores de un Transportista");
    EXPECT_TRUE(d.transportista->isVisibleTo(&d));
    EXPECT_FALSE(d.conductor->isVisibleTo(&d));
    // The lookup's button searches the carriers.
    QTimer::singleShot(0, [] {
        // Queued before the signal is emitted, because the search is modal and blocks the emit.
        // The timer fires inside its event loop, where it is the active modal widget.
        auto* b = qobject_cast<TfrmTransportistasBusqueda*>(QApplication::activeModalWidget());
        ASSERT_TRUE(b);
        // Sets the chosen code directly instead of picking a row; accepting ends the modal loop
        // and the code comes back as the lookup's value.
        b->Codigo = 10;
        b->accept();
    });
    emit d.transportista->ButtonClick();
    EXPECT_EQ(d.transportista->Value(), "10");
    // By name Luis goes before Zoe, the reverse of their codes 2 and 1, so the check below cannot
    // pass on code order.
    d.orden1->setCurrentText("Nombre");
    const QString pdf = carpeta.filePath("conductores.pdf");
    ASSERT_TRUE(d.Imprime(outPDF, pdf)) << dialogs.texts().join(" | ").toStdString();
    const QString texto = textoPdf(pdf);
    const qsizetype titulo = texto.indexOf("Listado de todo los conductores del Transportista Propio");
    const qsizetype luis = texto.indexOf("Luis Dos"), zoe = texto.indexOf("Zoe Uno");
    ASSERT_GE(titulo, 0) << texto.toStdString();
    // With the title known to be found, the chain also proves both names are present, since a
    // missing one gives -1.
    EXPECT_TRUE(titulo < luis && luis < zoe) << texto.toStdString();
    EXPECT_FALSE(texto.contains("Eva")) << "another carrier's driver";
    EXPECT_FALSE(texto.contains("Ajena")) << "another company's driver";
}

TEST_F(VentanasListadosMaestros, ADriversListingWithoutItsCarrierOrDriverIsRefused)
{
    modelo(1, TDMConductoresListados::kTipoInforme, "Conductores", "ConductoresListado", "[ConductoresListado.NOMBRECOMPLETO]");
    struct Caso {
        const char* filtro;
        const char* transportista;
        const char* conductor;
        bool imprime;
    };
    // A carrier listing needs a numeric carrier. A single driver needs a positive driver code:
    // carrier 10 does not stand in for it and -3 is refused, while driver 3 is enough without a
    // carrier.
    const Caso casos[] = {
        {"Todos los conductores de un Transportista", "", "", false},
        {"Todos los conductores de un Transportista", "abc", "", false},
        {"Un conductor", "10", "", false},
        {"Un conductor", "", "-3", false},
        {"Un conductor", "", "3", true},
    };
    for (const Caso& c : casos) {
        TfrmConductoresListado d(sesion);
        d.filtro->setCurrentText(c.filtro);
        d.transportista->SetValue(c.transportista);
        d.conductor->SetValue(c.conductor);
        dialogs.shown.clear();
        salida.textos.clear();
        EXPECT_EQ(d.Imprime(outPrinterPreview), c.imprime) << c.filtro << " " << c.transportista << " " << c.conductor;
        if (c.imprime) {
            // One text from the title band plus one from the single row.
            ASSERT_EQ(salida.textos.size(), 2) << salida.textos.join(" | ").toStdString();
            EXPECT_EQ(salida.textos.at(0), "Datos del conductor Eva Tres");
            EXPECT_EQ(salida.textos.at(1).trimmed(), "Eva Tres");
        } else {
            ASSERT_EQ(dialogs.shown.size(), 1) << c.filtro;
            EXPECT_EQ(dialogs.shown.last().text, kValorIncorrectoListado);
        }
    }
    // The counter is not reset inside the loop, so a total of 1 after five cases also proves the
    // four refusals produced no document.
    EXPECT_EQ(salida.documentos, 1);
}

TEST_F(VentanasListadosMaestros, TheListWindowsOpenTheirListings)
{
    TfrmVehiculosPrincipal v(sesion);
    // Found by object name, so renaming the action breaks this lookup even if the menu looks the
    // same.
    QAction* listado = v.findChild<QAction*>("actListado");
    ASSERT_TRUE(listado);
    EXPECT_EQ(listado->text(), "&Listado");
    EXPECT_EQ(v.imprimir->text(), "&Rejilla") << "the grid's preview";
    QString titulo;
    QTimer::singleShot(0, [&titulo] {
        QWidget* d = QApplication::activeModalWidget();
        ASSERT_TRUE(d);
        // The title is copied while the dialog is open. The capture by reference is valid because
        // trigger does not return until reject has ended the modal loop.
        titulo = d->windowTitle();
        static_cast<QDialog*>(d)->reject();
    });
    listado->trigger();
    EXPECT_EQ(titulo, "Listado de Vehiculos");

    TfrmConductoresPrincipal c(sesion);
    listado = c.findChild<QAction*>("actListado");
    ASSERT_TRUE(listado);
    EXPECT_EQ(c.imprimir->text(), "&Rejilla");
    // Cleared so the vehicles title cannot linger if the second dialog never opens.
    titulo.clear();
    QTimer::singleShot(0, [&titulo] {
        QWidget* d = QApplication::activeModalWidget();
        ASSERT_TRUE(d);
        titulo = d->windowTitle();
        static_cast<QDialog*>(d)->reject();
    });
    listado->trigger();
    EXPECT_EQ(titulo, "Listado de conductores");
}
