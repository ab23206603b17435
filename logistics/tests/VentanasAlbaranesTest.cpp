// List windows of the logistics notes: year and date filters, selection handed to printing,
// delete, and the menu's openers.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFile>
#include <QItemSelectionModel>
#include <QTemporaryDir>

#include "core/ContextoSesion.h"
#include "core/Empresa.h"
#include "core/IDialogs.h"
#include "core/tests/ScriptedDialogs.h"
#include "logistics/ui/VentanasAlbaranes.h"
#include "output/ReportOutput.h"
#include "testsupport/TestDatabase.h"
#include "widgets/GridView.h"
#include "widgets/Permission.h"
#include "widgets/WindowRegistry.h"
#include "base/Reloj.h"

using namespace logistics;

namespace {

// Takes the place of the real report output and only counts calls: vistas goes up for a preview
// and impresos for a direct print, so a test can tell which of the two ways a window chose.
class Impresora : public IReportOutput {
public:
    // The folder is read from the multiprint at the moment of the call, so carpetas and vistas
    // grow together and carpetas[i] belongs to preview i.
    void Preview(const report::ReportDocument&, TVelMultiprint& m) override
    {
        ++vistas;
        carpetas << m.ExportFilepath;
    }
    void PrintDocument(const report::ReportDocument&, int, const QString&) override { ++impresos; }
    int vistas = 0, impresos = 0;
    QStringList carpetas;   // export folder of each preview
};

class VentanasAlbaranes : public ::testing::Test {
protected:
    // The company row has to exist before LeeAjustesEmpresa reads it, and the session holds its
    // company before it is handed over as the permission session.
    void SetUp() override
    {
        exec("INSERT INTO EMPRESAS (CODIGO, RAZONSOCIAL) VALUES (1, 'Principal')");
        sesion.EstableceEmpresa(LeeAjustesEmpresa(database.connection(), 1));
        widgets::setPermissionSession(&sesion);
        InstalaReportOutput(&salida);
    }
    // The output and the permission session are global pointers to members of this fixture, so
    // both are reset before those members die. The windows are deleted in between, while the
    // session they were built with still exists.
    void TearDown() override
    {
        InstalaReportOutput(nullptr);
        // Windows with a parent are skipped because their parent deletes them. deleteLater only
        // queues the deletion; with no event loop running here, the sendPostedEvents call below is
        // what carries it out.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (!w->parentWidget() && w->windowType() != Qt::Popup) w->deleteLater();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        widgets::setPermissionSession(nullptr);
    }
    void exec(const QString& sql) { testsupport::exec(database.connection(), sql); }
    void exec(const char* sql) { exec(QString::fromUtf8(sql)); }
    int entero(const char* sql) { return testsupport::scalar(database.connection(), QString::fromUtf8(sql)).toInt(); }
    void nota(int ano, int codigo, const QDate& fecha)
    {
        exec(QStringLiteral("INSERT INTO LOGISTICAALBENTRADA (EMPRESA, ANO, SERIE, CODIGO, FECHA, CLIENTECODIGO) VALUES (1, %1, 'E', %2, '%3', 7)")
                 .arg(ano).arg(codigo).arg(fecha.toString(Qt::ISODate)));
        exec(QStringLiteral("INSERT INTO LOGISTICAALBENTRADALINEAS (EMPRESA, CODIGO, ORDEN, ANOENTRADA, SERIEENTRADA, CODIGOENTRADA, IMPORTE) "
                            "VALUES (1, %1, 1, %2, 'E', %3, 0)").arg(ano * 100 + codigo).arg(ano).arg(codigo));
    }
    static int filas(TfrmLogisticaAlbaranesPrincipal& w) { return w.model()->rowCount(); }
    // The company's default goods-in note model: a one-band template written into `carpeta`.
    void modeloNotas(const QTemporaryDir& carpeta)
    {
        // Only the path goes into the database, so the template must still be on disk when a note
        // is printed. The caller therefore keeps its QTemporaryDir alive for the whole test, as
        // its destructor removes the folder.
        const QString ruta = carpeta.filePath(QStringLiteral("f.vlr"));
        QFile f(ruta);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("<report><band type=\"title\" height=\"5\"><text x=\"0\" y=\"0\" w=\"50\" h=\"5\">Nota</text></band></report>");
        f.close();
        exec(QStringLiteral("INSERT INTO INFORMESIMPRESION (EMPRESA, CODIGO, NOMBRE, RUTA, TIPO, COPIAS, PORDEFECTO, DESACTIVADO) "
                            "VALUES (1, 1, 'F', '%1', 49, 1, 1, 0)").arg(ruta));
    }

    // Members are destroyed in reverse order, so the database is declared first and outlives the
    // session that holds its connections.
    testsupport::TestDatabase database;
    TContextoSesion sesion{database.connection(), database.connection()};
    ScriptedDialogs dialogs;
    Impresora salida;
};

TEST_F(VentanasAlbaranes, SinAlbaranesSoloTodos)
{
    TfrmLogisticaAlbaranesPrincipal w(TipoAlbaran::Salida, sesion);
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Logística albaranes salida"));
    ASSERT_EQ(w.anos->count(), 1);
    EXPECT_EQ(w.anos->currentText(), QStringLiteral("Todos"));
    EXPECT_EQ(filas(w), 0);
}

TEST_F(VentanasAlbaranes, FiltrosDeAnoYFecha)
{
    // ANO is passed apart from the date: the second note belongs to this year even when three days
    // ago falls in the previous one.
    const QDate hoy = reloj::hoy();
    nota(hoy.year(), 1, hoy);
    nota(hoy.year(), 2, hoy.addDays(-3));
    nota(hoy.year() - 1, 1, hoy.addYears(-1));
    TfrmLogisticaAlbaranesPrincipal w(TipoAlbaran::Entrada, sesion);
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Logística"));
    EXPECT_EQ(w.anos->count(), 3);
    EXPECT_EQ(w.anos->currentText(), QString::number(hoy.year()));
    EXPECT_EQ(filas(w), 1);   // today only

    // Changing the check box refreshes the grid by itself. After the year is changed below, the
    // test calls RefrescarRejilla before counting.
    w.filtrarFecha->setChecked(false);
    EXPECT_EQ(filas(w), 2);   // the year
    w.anos->setCurrentIndex(w.anos->findText(QStringLiteral("Todos")));
    w.RefrescarRejilla();
    EXPECT_EQ(filas(w), 3);

    // An end before the start becomes the start.
    w.filtrarFecha->setChecked(true);
    // The range asked for runs from three days ago back to ten days ago. Once corrected it covers
    // a single day, three days ago, which holds only the second note.
    w.desde->setDate(hoy.addDays(-3));
    w.hasta->setDate(hoy.addDays(-10));
    w.RefrescarRejilla();
    EXPECT_EQ(w.hasta->date(), hoy.addDays(-3));
    EXPECT_EQ(filas(w), 1);
}

TEST_F(VentanasAlbaranes, ImprimeLosSeleccionadosYElimina)
{
    const QDate hoy = reloj::hoy();
    for (int c : {1, 2, 3}) nota(hoy.year(), c, hoy);
    QTemporaryDir carpeta;
    modeloNotas(carpeta);

    TfrmLogisticaAlbaranesPrincipal w(TipoAlbaran::Entrada, sesion);
    w.show();
    ASSERT_EQ(filas(w), 3);
    w.grid()->selectAll();
    // The keys come in row order, so the last one is note 3, and they carry the customer that
    // nota() wrote.
    const auto ids = w.AlbaranesSeleccionados();
    ASSERT_EQ(ids.size(), 3);
    EXPECT_EQ(ids[2].Codigo, 3);
    EXPECT_EQ(ids[2].Cliente, 7);
    // With several notes selected each one goes straight to the printer, with one progress step
    // per note and no preview.
    w.Imprimir();
    EXPECT_EQ(dialogs.progressStepTexts.value(0), QStringLiteral("Imprimiendo 1 de 3"));
    EXPECT_EQ(dialogs.progressStepTexts.value(2), QStringLiteral("Imprimiendo 3 de 3"));
    EXPECT_EQ(salida.impresos, 3);
    EXPECT_EQ(salida.vistas, 0);

    // Without this the three rows would still be selected, and Imprimir would print them again
    // instead of previewing one.
    w.grid()->clearSelection();
    w.focusKey({{QStringLiteral("EMPRESA"), 1}, {QStringLiteral("ANO"), hoy.year()}, {QStringLiteral("SERIE"), QStringLiteral("E")},
                {QStringLiteral("CODIGO"), 2}});
    w.Imprimir();
    EXPECT_EQ(salida.vistas, 1);   // one note: the preview

    // The answer is queued first because the question is asked, and answered, inside trigger().
    dialogs.answer(idYes);
    w.eliminar->trigger();
    EXPECT_EQ(dialogs.shown.last().text, QStringLiteral("¿Está seguro de que desea eliminar el albarán de entrada seleccionado?"));
    EXPECT_EQ(entero("SELECT COUNT(*) FROM LOGISTICAALBENTRADA"), 2);
    // The lines must go with their note. nota() gave each note one line, so none may be left for
    // code 2.
    EXPECT_EQ(entero("SELECT COUNT(*) FROM LOGISTICAALBENTRADALINEAS WHERE CODIGOENTRADA = 2"), 0);
    EXPECT_EQ(filas(w), 2);
}

// Each row names its note by the printable number, and a note printed from the list proposes the
// company's documents folder for its export.
TEST_F(VentanasAlbaranes, NumeroDelAlbaranYCarpetaDeExportacion)
{
    const QDate hoy = reloj::hoy();
    // Codes of one and two digits show the zero padding: with five digits they become 00001 and
    // 00012.
    for (int c : {1, 12}) nota(hoy.year(), c, hoy);
    QTemporaryDir carpeta;
    modeloNotas(carpeta);
    // The settings are copied, changed and put back whole, before any window of this test is
    // built. Positions 1, 2, 3 with separators "/" and "-" and a four-digit year give, for
    // instance, 2024/E-00012.
    TAjustesEmpresa a = sesion.Empresa();
    a.EmpresaFormatoFacturaPos1 = 1;
    a.EmpresaFormatoFacturaPos2 = 2;
    a.EmpresaFormatoFacturaPos3 = 3;
    a.EmpresaFormatoFacturaSeparador1 = QStringLiteral("/");
    a.EmpresaFormatoFacturaSeparador2 = QStringLiteral("-");
    a.EmpresaFacCodigoDigitosEjercicio = 4;
    a.EmpresaFacCodigoDigitosNumero = 5;
    a.RDPRutaInicialGestor = carpeta.path() + QStringLiteral("/Gestor/");
    sesion.EstableceEmpresa(a);

    // Both kinds of list must show the column, but nota() writes only goods-in notes, so the
    // goods-out round stops after the heading.
    for (TipoAlbaran tipo : {TipoAlbaran::Entrada, TipoAlbaran::Salida}) {
        TfrmLogisticaAlbaranesPrincipal w(tipo, sesion);
        const int columna = w.grid()->columnOf(QStringLiteral("CODALBARAN"));
        ASSERT_GE(columna, 0);
        EXPECT_FALSE(w.grid()->isColumnHidden(columna));
        EXPECT_EQ(w.model()->headerData(columna, Qt::Horizontal).toString(), QStringLiteral("Albarán"));
        if (tipo == TipoAlbaran::Salida) continue;
        ASSERT_EQ(filas(w), 2);
        EXPECT_EQ(w.grid()->cellValue(0, QStringLiteral("CODALBARAN")).toString(), QStringLiteral("%1/E-00001").arg(hoy.year()));
        EXPECT_EQ(w.grid()->cellValue(1, QStringLiteral("CODALBARAN")).toString(), QStringLiteral("%1/E-00012").arg(hoy.year()));
        w.show();
        w.focusKey({{QStringLiteral("EMPRESA"), 1}, {QStringLiteral("ANO"), hoy.year()}, {QStringLiteral("SERIE"), QStringLiteral("E")},
                    {QStringLiteral("CODIGO"), 12}});
        w.Imprimir();
        // The size is asserted before the element is read. If no preview came, the failure prints
        // the dialogs shown, which may tell why.
        ASSERT_EQ(salida.carpetas.size(), 1) << dialogs.texts().join(QStringLiteral(" | ")).toStdString();
        EXPECT_EQ(salida.carpetas[0], a.RDPRutaInicialGestor);
        // The second way to print one note must propose the same folder, so a second entry is
        // expected in carpetas.
        w.ImprimirUnSoloDocumento();
        ASSERT_EQ(salida.carpetas.size(), 2);
        EXPECT_EQ(salida.carpetas[1], a.RDPRutaInicialGestor);
    }
}

TEST_F(VentanasAlbaranes, AbrenDesdeElMenu)
{
    InstalaVentanasLogistica();
    // Only the presence of an opener under that name is checked; it is not called, so no window
    // opens here.
    EXPECT_TRUE(bool(widgets::opener(QStringLiteral("frmLogisticaAlbaranesEntradaPrincipal"))));
    EXPECT_TRUE(bool(widgets::opener(QStringLiteral("frmLogisticaAlbaranesSalidaPrincipal"))));
    auto* a = AbreAlbaranesLogistica(TipoAlbaran::Entrada, sesion);
    // The first window is still open, so a second call must return the same pointer rather than
    // build another.
    EXPECT_EQ(AbreAlbaranesLogistica(TipoAlbaran::Entrada, sesion), a);   // one of each kind
    EXPECT_NE(AbreAlbaranesLogistica(TipoAlbaran::Salida, sesion), a);
}

} // namespace
