// The creditors listing dialog on the offscreen platform, printing through real templates.
#include <gtest/gtest.h>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTimer>

#include "core/ContextoSesion.h"
#include "core/Empresa.h"
#include "core/ModulosDatos.h"
#include "core/tests/ScriptedDialogs.h"
#include "output/ReportDocument.h"
#include "output/ReportOutput.h"
#include "testsupport/TestDatabase.h"
#include "treasury/ui/VentanasAcreedores.h"
#include "treasury/ui/VentanasAcreedoresListados.h"
#include "widgets/Permission.h"
#include "widgets/VelEditComboButton.h"

using namespace treasury;

namespace {

// Keeps the texts of a previewed document.
class SalidaAnotada : public IReportOutput {
public:
    void Preview(const report::ReportDocument& d, TVelMultiprint&) override { anota(d); }
    void PrintDocument(const report::ReportDocument& d, int, const QString&) override { anota(d); }
    // Appends the texts in page and item order and never clears the list, so a test that prints
    // more than once has to empty textos in between.
    void anota(const report::ReportDocument& d)
    {
        for (const report::Page& p : d.pages)
            for (const report::DrawItem& it : p.items) textos << it.text;
    }
    QStringList textos;
};

// Sets up two companies with creditors, one supplier and three print models, and sends the output
// to salida instead of a printer.
class VentanasAcreedoresListados : public ::testing::Test {
protected:
    void SetUp() override
    {
        widgets::setPermissionSession(&sesion);
        exec("INSERT INTO EMPRESAS (CODIGO, RAZONSOCIAL) VALUES (1, 'Principal')");
        exec("INSERT INTO EMPRESAS (CODIGO, RAZONSOCIAL) VALUES (2, 'Segunda')");
        // The settings are read from the database, so the row of company 1 has to be inserted
        // first.
        sesion.EstableceEmpresa(LeeAjustesEmpresa(database.connection(), 1));
        // The installed output is a member of the fixture, so TearDown must uninstall it before
        // the fixture goes away.
        InstalaReportOutput(&salida);
        // Creditors and suppliers share the codes; registered names run against the codes.
        exec("INSERT INTO PROVEEDORES (EMPRESA, CODIGO, NOMBRE, RAZONSOCIAL, NIF, ESACREEDOR) VALUES (1, 1, 'Gestoría', 'Zeta Gestión', 'B3', 1)");
        // This supplier, with code 2 in the same company, and the creditor of company 2 with code
        // 3 are the rows that no listing may show.
        exec("INSERT INTO PROVEEDORES (EMPRESA, CODIGO, NOMBRE, RAZONSOCIAL, NIF, ESACREEDOR) VALUES (1, 2, 'Talleres', 'Talleres SA', 'B9', 0)");
        exec("INSERT INTO PROVEEDORES (EMPRESA, CODIGO, NOMBRE, RAZONSOCIAL, NIF, ESACREEDOR) VALUES (1, 3, 'Seguros', 'Mar Seguros', 'B1', 1)");
        exec("INSERT INTO PROVEEDORES (EMPRESA, CODIGO, NOMBRE, RAZONSOCIAL, NIF, ESACREEDOR) VALUES (1, 4, 'Asesoría', 'Alfa Asesores', 'B2', 1)");
        exec("INSERT INTO PROVEEDORES (EMPRESA, CODIGO, NOMBRE, RAZONSOCIAL, NIF, ESACREEDOR) VALUES (2, 3, 'Ajeno', 'Ajeno SL', 'B0', 1)");
        testsupport::exec(database.connection(),
                          "INSERT INTO INFORMESIMPRESION (EMPRESA, CODIGO, NOMBRE, RUTA, TIPO, COPIAS, DESACTIVADO) VALUES (1, 1, 'Listado', :R, 18, 1, 0)",
                          {{"R", modelo()}});
        // This model and the next must not be offered: one is deactivated, the other has a
        // different TIPO.
        exec("INSERT INTO INFORMESIMPRESION (EMPRESA, CODIGO, NOMBRE, RUTA, TIPO, DESACTIVADO) VALUES (1, 2, 'Apagado', 'x', 18, 1)");
        exec("INSERT INTO INFORMESIMPRESION (EMPRESA, CODIGO, NOMBRE, RUTA, TIPO, DESACTIVADO) VALUES (1, 3, 'Transportistas', 'x', 19, 0)");
    }
    void TearDown() override
    {
        InstalaReportOutput(nullptr);
        // deleteLater only posts the deletion, and processEvents alone may leave it pending, so
        // the deferred deletes are sent explicitly. The permission session is withdrawn last, when
        // the windows are gone.
        for (QWidget* w : QApplication::topLevelWidgets()) w->deleteLater();
        QApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        widgets::setPermissionSession(nullptr);
    }
    void exec(const char* sql) { testsupport::exec(database.connection(), QString::fromUtf8(sql)); }
    // A template of the listing: the description, then one line per creditor.
    QString modelo()
    {
        // The file lives in the temporary folder of the fixture. The dataset name replaces %1 in
        // three places: the band and both fields of the line.
        const QString ruta = carpeta.filePath("acreedores.vlr");
        QFile f(ruta);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QString("<report><band type=\"title\" height=\"6\"><text x=\"0\" y=\"0\" w=\"150\" h=\"6\">[PTextoDescripcionListado]</text></band>"
                        "<band type=\"masterData\" dataset=\"%1\" height=\"6\"><text x=\"0\" y=\"0\" w=\"150\" h=\"6\">"
                        "[%1.CODIGO] [%1.RAZONSOCIAL]</text></band></report>")
                    .arg(TDMAcreedoresListados::kDataset)
                    .toUtf8());
        return ruta;
    }

    QTemporaryDir carpeta;
    testsupport::TestDatabase database;
    // Declared after database because it is initialised with its connection; in the opposite order
    // it would use a member not yet constructed.
    TContextoSesion sesion{database.connection(), database.connection()};
    ScriptedDialogs dialogs;
    SalidaAnotada salida;
};

} // namespace

TEST_F(VentanasAcreedoresListados, OneCreditorChosenInTheLookup)
{
    // The code given to the constructor arrives already chosen in the lookup.
    TFrmAcreedoresListado d(sesion, 3);
    EXPECT_EQ(d.windowTitle(), "Listado de acreedores");
    EXPECT_EQ(d.filtro->currentText(), "Nombre");
    ASSERT_EQ(d.modelo->count(), 1) << "only the company's active models of the creditors listing";
    EXPECT_EQ(d.modelo->currentText(), "Listado");
    EXPECT_EQ(d.acreedor->Text(), "Seguros");
    ASSERT_TRUE(d.Imprime(outPrinterPreview)) << dialogs.texts().join(" | ").toStdString();
    // The title uses NOMBRE (Seguros) while the row prints RAZONSOCIAL (Mar Seguros), so the two
    // columns cannot be confused unnoticed.
    EXPECT_EQ(salida.textos, (QStringList{"Acreedores Seguros", "3 Mar Seguros"}));
    // A supplier's code is no creditor: told, nothing printed.
    salida.textos.clear();
    d.acreedor->SetValue("2");
    EXPECT_FALSE(d.Imprime(outPrinterPreview));
    EXPECT_EQ(dialogs.shown.last().text, "Debe introducir un valor correcto para realizar la búsqueda.");
    EXPECT_TRUE(salida.textos.isEmpty());
}

TEST_F(VentanasAcreedoresListados, ACodeRangeListsTheCompanysCreditorsOnlyInTheOrdersChosen)
{
    TFrmAcreedoresListado d(sesion, 0);
    d.filtro->setCurrentText("Codigo");
    struct Caso {
        const char *de, *a, *orden1, *orden2;
        QStringList filas;
    };
    // The NOMBRE order follows the registered name: Alfa (4), Mar (3), Zeta (1). By the NOMBRE
    // column it would be 4, 1, 3. The tax ids B1, B2 and B3 belong to 3, 4 and 1. The range 2 to 3
    // gives one row, since code 2 is a supplier.
    const QList<Caso> casos = {
        {"1", "4", "CODIGO", "", {"1 Zeta Gestión", "3 Mar Seguros", "4 Alfa Asesores"}},
        {"1", "4", "NOMBRE", "", {"4 Alfa Asesores", "3 Mar Seguros", "1 Zeta Gestión"}},
        {"1", "4", "CIF/NIF", "CODIGO", {"3 Mar Seguros", "4 Alfa Asesores", "1 Zeta Gestión"}},
        {"2", "3", "CODIGO", "", {"3 Mar Seguros"}},
    };
    for (const Caso& c : casos) {
        salida.textos.clear();
        d.de->setText(c.de);
        d.a->setText(c.a);
        d.orden1->setCurrentText(c.orden1);
        d.orden2->setCurrentText(c.orden2);
        ASSERT_TRUE(d.Imprime(outPrinterPreview)) << dialogs.texts().join(" | ").toStdString();
        ASSERT_FALSE(salida.textos.isEmpty());
        // takeFirst removes the title, which leaves just the rows for the next comparison.
        EXPECT_EQ(salida.textos.takeFirst(), QString("Acreedores con codigo entre %1 y %2").arg(c.de, c.a));
        EXPECT_EQ(salida.textos, c.filas) << c.de << "-" << c.a << " " << c.orden1 << "," << c.orden2;
    }
}

TEST_F(VentanasAcreedoresListados, TheCreditorListOpensItOnItsCurrentRow)
{
    TFrmAcreedorPrincipal lista(sesion);
    TFrmAcreedorPrincipal* acreedores = &lista;
    ASSERT_TRUE(acreedores->focusKey({{QStringLiteral("CODIGO"), 4}}));
    QString elegido;
    // Listado does not return while its dialog is open, so the step is queued beforehand and runs
    // inside the dialog's event loop. It must end with reject, or the test would hang; the
    // captured local outlives it because Listado returns afterwards.
    QTimer::singleShot(0, [&elegido] {
        auto* d = qobject_cast<TFrmAcreedoresListado*>(QApplication::activeModalWidget());
        ASSERT_TRUE(d);
        elegido = d->acreedor->Text();
        d->reject();
    });
    acreedores->Listado();
    EXPECT_EQ(elegido, "Asesoría");
}

