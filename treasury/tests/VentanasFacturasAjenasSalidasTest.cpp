// The copy and listings dialogs of received invoices, offscreen over a real database.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>

#include "core/ContextoSesion.h"
#include "core/Empresa.h"
#include "core/tests/ScriptedDialogs.h"
#include "testsupport/TestDatabase.h"
#include "treasury/ui/CopiaFacturaAjena.h"
#include "treasury/ui/ListadosFacturasAjenas.h"
#include "widgets/DateBox.h"
#include "widgets/VelEditComboButton.h"
#include "base/Reloj.h"

using namespace treasury;

namespace {

// Exercises the dialog that copies received invoices and the one that sets the options of their
// listings, over a database with a supplier, a creditor and one invoice, 2024/A/7. The copy dialog
// is given its invoices first and then told to prepare itself, after which the controls are set
// and the accept button clicked. Results are read from the dialog's own fields and from the table.
// Expected texts pass through u() so that accented captions compare correctly.
QString u(const char* s) { return QString::fromUtf8(s); }

class VentanasFacturasAjenas : public ::testing::Test {
protected:
    // The settings are filled in by hand instead of being read from the table: company 1 is both
    // the active one and the one whose clients are used. The invoice names its counterpart by kind
    // and code, here creditor 2, and the copy dialog is expected to show both.
    void SetUp() override
    {
        exec("INSERT INTO EMPRESAS (CODIGO, RAZONSOCIAL) VALUES (1, 'Principal')");
        exec("INSERT INTO EMPRESAS (CODIGO, RAZONSOCIAL) VALUES (2, 'Destino')");
        empresa.EmpresaCodigo = 1;
        empresa.EmpresaClientesEmpresa = 1;
        sesion.EstableceEmpresa(empresa);
        exec("INSERT INTO PROVEEDORES (EMPRESA, CODIGO, NOMBRE, ESACREEDOR) VALUES (1, 1, 'Suministros Uno', 0)");
        exec("INSERT INTO PROVEEDORES (EMPRESA, CODIGO, NOMBRE, ESACREEDOR) VALUES (1, 2, 'Asesoría', 1)");
        exec("INSERT INTO FACTURASAJENAS (EMPRESA, ANO, SERIE, NUMERO, FECHA, TIPOPROVEEDOR, ACREPROVCODIGO, TOTAL) "
             "VALUES (1, 2024, 'A', 7, '2024-03-10', 'Acreedor', 2, 0)");
    }
    void exec(const char* sql) { testsupport::exec(database.connection(), u(sql)); }
    QVariant scalar(const char* sql) { return testsupport::scalar(database.connection(), u(sql)); }

    // Declared ahead of the session, which uses its connection, so that it is destroyed after it.
    testsupport::TestDatabase database;
    TContextoSesion sesion{database.connection(), database.connection()};
    TAjustesEmpresa empresa;
    ScriptedDialogs dialogos;
};

TEST_F(VentanasFacturasAjenas, CopiaDeUnaFacturaConSuContraparte)
{
    TfrmFacturaAjenaOpcionesCopia w(sesion);
    // The source invoices have to be in place before CopiarFacturaAjena, which builds the caption
    // and the starting values from them.
    w.FacturasRecibidas = {{1, 2024, u("A"), 7}};
    w.CopiarFacturaAjena();
    EXPECT_EQ(w.windowTitle(), u("Copia de facturas recibidas"));
    // The number is padded to five digits, so 7 reads 00007.
    EXPECT_EQ(w.textoCopia->text(), u("copia(s) de la factura recibida 2024/A/00007"));
    // With a single source, its own counterpart and company are offered as the starting values.
    EXPECT_EQ(w.tipoContraparte->currentText(), u("Acreedor"));
    EXPECT_EQ(w.contraparte->Value(), u("2"));
    EXPECT_EQ(w.empresa->Value(), u("1"));
    w.copias->setValue(2);
    w.copiarFecha->setChecked(true);
    // Copying the source's date leaves no date to enter, so the field is disabled.
    EXPECT_FALSE(w.fecha->isEnabled());
    // The dialog is never run modally; clicking the button directly and reading result() avoids a
    // nested event loop.
    QTest::mouseClick(w.aceptar, Qt::LeftButton);
    EXPECT_EQ(w.result(), QDialog::Accepted);
    // The copies stay in the source's company, year and series and take the numbers after 7, one
    // by one.
    EXPECT_EQ(w.Copias, (TIdFacturasRecibidas{{1, 2024, u("A"), 8}, {1, 2024, u("A"), 9}}));

    // Several: the source's date, the carriers' list, no counterpart.
    TfrmFacturaAjenaOpcionesCopia v(sesion);
    // Invoice 8 exists because the first dialog has just created it.
    v.FacturasRecibidas = {{1, 2024, u("A"), 7}, {1, 2024, u("A"), 8}};
    v.CopiarFacturaAjena();
    EXPECT_EQ(v.textoCopia->text(), u("copia(s) de las facturas recibidas seleccionadas"));
    EXPECT_TRUE(v.copiarFecha->isChecked());
    EXPECT_EQ(v.tipoContraparte->currentText(), u("Transportista"));
    EXPECT_TRUE(v.contraparte->Value().isEmpty());
    // A company that is not a number is told and nothing is copied.
    v.empresa->SetValue(u("x"));
    QTest::mouseClick(v.aceptar, Qt::LeftButton);
    EXPECT_NE(v.result(), QDialog::Accepted);
    // The original and the two earlier copies: the refused attempt added nothing.
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM FACTURASAJENAS").toInt(), 3);
}

TEST_F(VentanasFacturasAjenas, ListadosSegunElTipoDeFiltrado)
{
    // Two models of different types, so that the model offered shows which type the chosen filter
    // asks for: code 1 for the ordinary listings and code 2 for the summary.
    exec("INSERT INTO INFORMESIMPRESION (EMPRESA, CODIGO, NOMBRE, RUTA, TIPO, COPIAS, DESACTIVADO, PORDEFECTO) VALUES "
         "(1, 1, 'Listado de facturas recibidas', 'listado-facturas-recibidas.vlr', 4, 1, 0, 0)");
    exec("INSERT INTO INFORMESIMPRESION (EMPRESA, CODIGO, NOMBRE, RUTA, TIPO, COPIAS, DESACTIVADO, PORDEFECTO) VALUES "
         "(1, 2, 'Resumen trimestral', 'resumen-facturas-recibidas.vlr', 47, 1, 0, 1)");
    TfrmFacturaAjenaOpcionesListado w(sesion);
    EXPECT_EQ(w.windowTitle(), u("Opciones del listado de facturas recibidas"));
    EXPECT_EQ(w.tipoInforme->currentData().toInt(), 1);
    struct Caso {
        const char* tipo;
        bool contraparte, soloDe, estado;
        int modelo;
    } casos[] = {
        {"Proveedor", true, false, true, 1},
        {"Fecha", false, true, true, 1},
        {"Resumen Facturas", false, false, false, 2},
        {"Transportista y vencimiento", true, false, true, 1},
    };
    for (const Caso& k : casos) {
        SCOPED_TRACE(k.tipo);
        w.tipoFiltrado->setCurrentText(u(k.tipo));
        // The window has not been shown yet, so isVisible would be false for every panel; isHidden
        // tells only whether the panel itself was hidden.
        EXPECT_EQ(!w.panelContraparte->isHidden(), k.contraparte);
        EXPECT_EQ(!w.panelSoloDe->isHidden(), k.soloDe);
        EXPECT_EQ(!w.panelEstado->isHidden(), k.estado);
        EXPECT_EQ(w.tipoInforme->currentData().toInt(), k.modelo);
    }
    w.tipoFiltrado->setCurrentText(u("Resumen Facturas"));
    // Choosing the summary sets the starting date to 1 January of the current year.
    EXPECT_EQ(w.fechaDesde->value(), QDate(reloj::hoy().year(), 1, 1));
    w.tipoFiltrado->setCurrentText(u("Proveedor"));
    w.contraparte->SetValue(u("1"));
    w.orden1->setCurrentText(u("Fecha"));
    w.estadoPago->setCurrentText(u("Pendiente"));
    // Only the code was entered; the filter adds the supplier's name, which comes from its row in
    // PROVEEDORES.
    const TFiltroListadoFacturasAjenas f = w.Filtro();
    EXPECT_EQ(f.contraparte, 1);
    EXPECT_EQ(f.nombreContraparte, u("Suministros Uno"));
    EXPECT_EQ(f.estadoPago, u("Pendiente"));

    w.show();
    // The window must be on screen and have had a moment to paint before its picture is taken.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    QTest::qWait(50);
    const QImage shot = w.grab().toImage();
    const QString out = qEnvironmentVariableIsSet("VELMORA_UPDATE_SCREENSHOTS")
                            ? QStringLiteral(VELMORA_SOURCE_DIR "/docs/screenshots/listados-facturas-recibidas.png")
                            : QDir::temp().filePath(QStringLiteral("listados-facturas-recibidas.png"));
    EXPECT_TRUE(shot.save(out));
    // In an ordinary run the picture only proves that the window can be drawn and saved, so the
    // temporary file is removed.
    if (!qEnvironmentVariableIsSet("VELMORA_UPDATE_SCREENSHOTS")) QFile::remove(out);
}

} // namespace
