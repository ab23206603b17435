// Logistics through the program's own assembly on the demo company: a new file opened from the
// menu takes the company's defaults, and a goods-in note prints from its list through the
// template the program ships.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <gtest/gtest.h>

#include "apps/velmora/tests/ProgramaDemo.h"
#include "core/ui/Principal.h"
#include "logistics/Logistica.h"
#include "logistics/ui/VentanaLogistica.h"
#include "logistics/ui/VentanasAlbaranes.h"
#include "output/ReportOutput.h"
#include "output/ReportTemplate.h"
#include "widgets/GridView.h"
#include "widgets/WindowRegistry.h"

namespace {

// Keeps what reached the preview: the text of each document and the export folder proposed.
class Captura : public IReportOutput {
public:
    // One entry goes into each list per document, so the same index in documentos, plantillas and
    // carpetas refers to the same printout.
    void Preview(const report::ReportDocument& d, TVelMultiprint& m) override
    {
        QString texto;
        for (const report::Page& p : d.pages)
            for (const report::DrawItem& it : p.items) texto += it.text + QLatin1Char(' ');
        // The space added after each item keeps neighbouring texts apart, and simplified() turns
        // line breaks and runs of spaces into one space, so a phrase is found even when the layout
        // splits it between words.
        documentos << texto.simplified();
        plantillas << m.ReportFile();
        carpetas << m.ExportFilepath;
    }
    void PrintDocument(const report::ReportDocument&, int, const QString&) override { ++impresos; }
    QStringList documentos, plantillas, carpetas;
    int impresos = 0;
};

class LogisticaPrograma : public ProgramaDemo {
protected:
    void SetUp() override
    {
        ProgramaDemo::SetUp();
        // Read after the base set-up, so what TearDown puts back is the output in force once the
        // program is assembled.
        salidaPrograma = ReportOutput();
    }
    // Runs even when an ASSERT leaves the test early. By then a Captura local to the test body is
    // already destroyed, so the output is switched back before the base tear-down does anything
    // else.
    void TearDown() override
    {
        // The program's own output back for the next case.
        InstalaReportOutput(salidaPrograma);
        ProgramaDemo::TearDown();
    }
    IReportOutput* salidaPrograma = nullptr;
    // Opens a window the way the menu does and looks it up by name. A missing action gives
    // nullptr, which qobject_cast passes on, so the caller's single ASSERT_NE covers both a
    // missing action and a window of another type.
    QWidget* abre(TfrmPrincipal& p, const char* accion, const char* ventana)
    {
        QAction* a = p.Accion(QString::fromLatin1(accion));
        if (!a) return nullptr;
        a->trigger();
        QApplication::processEvents();
        return p.DevuelveChild(QString::fromLatin1(ventana));
    }
};

TEST_F(LogisticaPrograma, UnFicheroNuevoTomaLosValoresDeLaEmpresa)
{
    // The three amounts and the two types all differ, so a default that lands in the wrong field
    // fails the test: 2.75 with type 0 must show as "2,75" and mpImporte, 3.1 with type 1 as
    // "3,10" and mpTonelada.
    testsupport::exec(database.connection(),
                      "UPDATE EMPRESAS SET LOGISTICAPRECIOENTRADA = 2.75, LOGISTICAPRECIOENTRADATIPO = 0, LOGISTICAPRECIOSALIDA = 3.1, "
                      "LOGISTICAPRECIOSALIDATIPO = 1, LOGISTICABULTOIMPORTE = 2.2 WHERE CODIGO = 1");
    TfrmPrincipal p(seguridad.get(), perfil.get());
    p.show();
    auto* lista = qobject_cast<widgets::ListWindow*>(abre(p, "MnuLogistica", "frmLogisticaPrincipal"));
    ASSERT_NE(lista, nullptr);
    lista->nuevo->trigger();
    QApplication::processEvents();
    auto* w = qobject_cast<logistics::TfrmLogistica*>(widgets::openWindow(QStringLiteral("frmLogistica")));
    ASSERT_NE(w, nullptr) << dialogs.texts().join('|').toStdString();
    EXPECT_EQ(w->precioEntrada->text(), QStringLiteral("2,75"));
    EXPECT_EQ(w->precioEntradaTipo->currentIndex(), logistics::mpImporte);
    EXPECT_EQ(w->precioSalida->text(), QStringLiteral("3,10"));
    EXPECT_EQ(w->precioSalidaTipo->currentIndex(), logistics::mpTonelada);
    QString importeBulto;
    // Set before AnadirBulto, which hands it the package dialog. The price is copied out as text
    // while the dialog exists, and Rejected cancels the package. If the hook were not called,
    // importeBulto would stay empty and the comparison fail.
    w->ejecutaBulto = [&](logistics::TfrmLogisticaBultos& d) {
        importeBulto = d.importe->text();
        return int(QDialog::Rejected);
    };
    w->AnadirBulto();
    EXPECT_EQ(importeBulto, QStringLiteral("2,20"));
    // Queued before close(), so that a question asked while closing finds its answer ready.
    dialogs.answer(idYes);
    w->close();
}

TEST_F(LogisticaPrograma, UnAlbaranDeEntradaDeLaDemoSeImprimeConSuPlantilla)
{
    const int notas = testsupport::scalar(database.connection(), "SELECT COUNT(*) FROM LOGISTICAALBENTRADA WHERE EMPRESA = 1").toInt();
    ASSERT_GT(notas, 0) << "the demo company has no goods-in notes";
    // The company's documents folder, where a printout is exported.
    const QString gestor = carpetas.path() + QStringLiteral("/Gestor/");
    testsupport::exec(database.connection(), QStringLiteral("UPDATE EMPRESAS SET RDPRUTAINICIALGESTOR = '%1' WHERE CODIGO = 1").arg(gestor));
    // The folder was changed directly in the table, so the company is read again; the next check
    // confirms the session has the new value before anything prints.
    ASSERT_TRUE(empresa->BuscarDatosEmpresa()) << empresa->UltimoError().toStdString();
    ASSERT_EQ(dm.Contexto().Empresa().RDPRutaInicialGestor, gestor);
    // Declared before the main window and therefore destroyed after it, so the installed output
    // outlives the windows that may use it.
    Captura captura;
    InstalaReportOutput(&captura);
    TfrmPrincipal p(seguridad.get(), perfil.get());
    p.show();
    auto* lista = qobject_cast<logistics::TfrmLogisticaAlbaranesPrincipal*>(
        abre(p, "MnuLogisticaAlbaranesEntrada", "frmLogisticaAlbaranesEntradaPrincipal"));
    ASSERT_NE(lista, nullptr);
    // Both the date filter and the year filter are opened up, because the row count is compared
    // with every note of company 1.
    lista->filtrarFecha->setChecked(false);
    lista->anos->setCurrentIndex(lista->anos->findText(QStringLiteral("Todos")));
    lista->RefrescarRejilla();
    ASSERT_EQ(lista->grid()->shownRowCount(), notas);
    // Exactly one row is left selected, and the number is read from that same row 0, so
    // elegidas[0] and numero describe the same note.
    lista->grid()->clearSelection();
    lista->grid()->selectRow(0);
    const auto elegidas = lista->AlbaranesSeleccionados();
    ASSERT_EQ(elegidas.size(), 1);
    const QString numero = lista->grid()->cellValue(0, QStringLiteral("CODALBARAN")).toString();
    EXPECT_FALSE(numero.isEmpty());
    // Earlier messages are dropped so that the checks below see just those raised by printing.
    dialogs.shown.clear();
    lista->Imprimir();
    ASSERT_EQ(captura.documentos.size(), 1) << dialogs.texts().join('|').toStdString();
    for (const QString& t : dialogs.texts()) EXPECT_FALSE(t.contains(QStringLiteral("albarán"))) << t.toStdString();
    // The model of the demo names the shipped template, found from the installed program.
    EXPECT_EQ(captura.plantillas[0], QStringLiteral("albaran-entrada.fr3"));
    // The model's name ends in .fr3, while the file it resolves to has the same base name with
    // .vlr.
    EXPECT_TRUE(report::resolveTemplatePath(captura.plantillas[0]).endsWith(QStringLiteral("/albaran-entrada.vlr")));
    // What it printed is that note: its title, its number as the list shows it, its customer and
    // the description of its first line.
    const QString& texto = captura.documentos[0];
    EXPECT_TRUE(texto.contains(QStringLiteral("ALBARÁN DE ENTRADA"))) << texto.toStdString();
    EXPECT_TRUE(texto.contains(numero)) << numero.toStdString() << " / " << texto.toStdString();
    const auto& id = elegidas[0];
    const QString cliente = testsupport::scalar(database.connection(),
        QStringLiteral("SELECT C.RAZONSOCIAL FROM CLIENTES C WHERE C.EMPRESA = 1 AND C.CODIGO = %1").arg(id.Cliente)).toString();
    // contains() is true for an empty string, so an empty name would let the next check pass on
    // any text; the line description is guarded likewise.
    ASSERT_FALSE(cliente.isEmpty());
    EXPECT_TRUE(texto.contains(cliente)) << cliente.toStdString() << " / " << texto.toStdString();
    // The line is found by the note's year, series and code; CODIGO settles ties in ORDEN, so the
    // first line is well defined.
    const QString linea = testsupport::scalar(database.connection(),
        QStringLiteral("SELECT FIRST 1 DESCRIPCION FROM LOGISTICAALBENTRADALINEAS WHERE EMPRESA = 1 AND ANOENTRADA = %1 AND "
                       "SERIEENTRADA = '%2' AND CODIGOENTRADA = %3 ORDER BY ORDEN, CODIGO")
            .arg(id.Ano).arg(id.Serie).arg(id.Codigo)).toString();
    ASSERT_FALSE(linea.isEmpty());
    EXPECT_TRUE(texto.contains(linea)) << linea.toStdString();
    EXPECT_EQ(captura.carpetas[0], gestor);

    // The list as a clerk sees it, the note's number first.
    lista->grid()->restoreDefaultLayout();
    lista->grid()->resizeColumnsToContents();
    // Takes the enclosing widget when there is one, so the picture includes what surrounds the
    // list.
    QWidget* marco = lista->parentWidget() ? lista->parentWidget() : lista;
    marco->resize(1100, 420);
    QApplication::processEvents();
    const QImage shot = marco->grab().toImage();
    // Only a run with the variable set writes into the source tree; otherwise the picture goes to
    // the temporary folder.
    const QString out = qEnvironmentVariableIsSet("VELMORA_UPDATE_SCREENSHOTS")
                            ? QStringLiteral(VELMORA_SOURCE_DIR "/docs/screenshots/lista-albaranes-entrada-logistica.png")
                            : QDir::temp().filePath(QStringLiteral("lista-albaranes-entrada-logistica.png"));
    // QImage::save does not create missing folders.
    QDir().mkpath(QFileInfo(out).absolutePath());
    EXPECT_TRUE(shot.save(out));
}

} // namespace
