/*
 * Drives the import window through its own widgets and checks both what it shows and what reaches
 * the database. The fixture writes a small workbook to a temporary folder and opens a session on a
 * test database. The main test follows the user's path: choose the file, read it, leave out rows,
 * pick the target table, assign columns, import, then import again. File choices come from the
 * scripted dialogs and column properties from a callback, so no modal box waits for a user. The
 * other tests cover an unreadable file, clearing a choice in the column dialog and reopening the
 * window from the menu.
 */
#include <gtest/gtest.h>

#include <QComboBox>
#include <QCheckBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

#include "core/ContextoSesion.h"
#include "core/Mensajes.h"
#include "core/tests/ImportarPrueba.h"
#include "core/tests/ScriptedDialogs.h"
#include "core/ui/ImportarPrincipal.h"
#include "testsupport/TestDatabase.h"
#include "widgets/WindowRegistry.h"

using testsupport::exec;
using testsupport::scalar;
using testsupport::TestDatabase;
using namespace importarprueba;

namespace {

class VentanaImportar : public ::testing::Test {
protected:
    void SetUp() override
    {
        TAjustesEmpresa a;
        a.EmpresaCodigo = 1;
        a.EmpresaClientesEmpresa = 1;
        sesion.EstableceEmpresa(a);
        // Ten rows, four columns: a heading and nine customers, codes 1..9.
        Filas libro = {{QStringLiteral("CODIGO"), QStringLiteral("NOMBRE"), QStringLiteral("GRUPO"), QStringLiteral("NIF")}};
        // Odd codes go to group A and even ones to B, so a filter on the group splits the sheet:
        // code 3 gives 3, "Cliente 3", "A", "N3".
        for (int c = 1; c <= 9; ++c)
            libro.push_back({c, QStringLiteral("Cliente %1").arg(c), c % 2 ? QStringLiteral("A") : QStringLiteral("B"), QStringLiteral("N%1").arg(c)});
        ruta = dir.filePath(QStringLiteral("hoja.xlsx"));
        escribeXlsx(ruta, libro);
    }

    TestDatabase database;
    ScriptedDialogs dialogos;
    // Built from database, so it has to be declared after it. Both arguments are the same
    // connection.
    TContextoSesion sesion{database.connection(), database.connection()};
    QTemporaryDir dir;
    QString ruta;
};

TEST_F(VentanaImportar, LeeLaHojaDefineLasColumnasEImporta)
{
    TFrmImportarPrincipal v(sesion);
    // The window lives on the stack, so Qt must not delete it when it closes.
    v.setAttribute(Qt::WA_DeleteOnClose, false);
    v.show();
    EXPECT_EQ(v.windowTitle(), QStringLiteral("Importar Datos"));
    EXPECT_EQ(v.CBoxDestino->currentIndex(), -1);
    EXPECT_EQ(v.CBoxFiltroOperacion->currentText(), QStringLiteral(">="));
    EXPECT_TRUE(v.ChkBCrear->isChecked());
    EXPECT_TRUE(v.RbCambiar->isChecked());

    // The answer is queued before the click, because the file dialog is asked for during the click
    // itself.
    dialogos.files.push_back(ruta);
    QTest::mouseClick(v.BtnFichero, Qt::LeftButton);
    EXPECT_EQ(v.EdtFichero->text(), ruta);
    EXPECT_EQ(dialogos.asked.value(0), QStringLiteral("Abrir fichero"));
    QTest::mouseClick(v.BtnLeerFichero, Qt::LeftButton);
    QAbstractItemModel* m = v.SGrdFichero->model();
    ASSERT_EQ(m->rowCount(), 10);
    ASSERT_EQ(m->columnCount(), 4);
    // The row header counts from 1 while the model counts from 0, so model row 4 is headed 5.
    EXPECT_EQ(m->headerData(4, Qt::Vertical).toInt(), 5);
    EXPECT_EQ(m->index(3, 1).data().toString(), QStringLiteral("Cliente 3"));
    // Each limit leaves at least one row to import. Of 10 rows, skipping none at the end allows 9
    // at the start; skipping 3 at the start allows 6 at the end; skipping 2 at the end allows 7 at
    // the start.
    EXPECT_EQ(v.EdtIgnorarPrimeras->maximum(), 9);
    v.EdtIgnorarPrimeras->setValue(3);
    EXPECT_EQ(v.EdtIgnorarUltimas->maximum(), 6);
    v.EdtIgnorarPrimeras->setValue(1);
    v.EdtIgnorarUltimas->setValue(2);
    EXPECT_EQ(v.EdtIgnorarPrimeras->maximum(), 7);
    // FilaExcluida counts rows from 1. With one row skipped at the start and two at the end, rows
    // 1, 9 and 10 are out and 2 to 8 stay. The red background below is asked of the model, where
    // the same first row is 0.
    EXPECT_TRUE(v.FilaExcluida(1));
    EXPECT_FALSE(v.FilaExcluida(2));
    EXPECT_TRUE(v.FilaExcluida(9));
    EXPECT_EQ(m->index(0, 0).data(Qt::BackgroundRole).value<QColor>(), QColor(255, 0, 0));
    EXPECT_FALSE(m->index(1, 0).data(Qt::BackgroundRole).isValid());

    v.CBoxDestino->setCurrentText(QStringLiteral("Clientes"));
    EXPECT_GT(v.CBoxFiltroCampo->count(), 33);
    EXPECT_EQ(v.CBoxFiltroCampo->itemText(0), QStringLiteral("EMPRESA"));

    // The column dialog as a double click on a header opens it: the test fills its controls.
    QList<TPropCol> respuestas;
    TPropCol codigo;
    codigo.Campo1 = QStringLiteral("CODIGO");
    codigo.Busqueda = true;
    TPropCol nombre;
    nombre.Campo1 = QStringLiteral("NOMBRE");
    nombre.Campo2 = QStringLiteral("RAZONSOCIAL");
    TPropCol grupo;
    grupo.Filtrar = true;
    grupo.Filtro = QStringLiteral("A");
    respuestas = {codigo, nombre, grupo};
    QString tablaVista;
    // Takes the place of showing the dialog. Carga has to run first, since it fills the combos
    // whose indexes are set afterwards. A field that is not in campos gives indexOf -1, which
    // leaves that combo without a choice. Each call uses up one entry of respuestas, so there must
    // be as many entries as headers double-clicked. The return value tells the window whether the
    // dialog was accepted.
    v.MuestraPropiedades = [&](TFrmImportarPropColumna& d, const QString& tabla, const QStringList& campos, const TPropCol& p) {
        d.Carga(tabla, campos, p);
        tablaVista = d.LblTabla->text();
        const TPropCol r = respuestas.takeFirst();
        d.CBoxCampo1->setCurrentIndex(campos.indexOf(r.Campo1));
        d.CBoxCampo2->setCurrentIndex(campos.indexOf(r.Campo2));
        d.ChkBBusqueda->setChecked(r.Busqueda);
        d.ChkBFiltrar->setChecked(r.Filtrar);
        d.EdtFiltro->setText(r.Filtro);
        QTest::mouseClick(d.BtnAceptar, Qt::LeftButton);
        return d.result() == QDialog::Accepted;
    };
    // Header sections count from 0, so columns 1 to 3 are sections 0 to 2. The fourth column, NIF,
    // is left unassigned.
    for (int c = 1; c <= 3; ++c) emit v.SGrdFichero->horizontalHeader()->sectionDoubleClicked(c - 1);
    EXPECT_EQ(tablaVista, QStringLiteral("Clientes"));
    // The heading sums up the column's properties: the target fields, then *B* for a search column
    // or *F="..."* for a filter. The third column has no target field, so it only filters.
    EXPECT_EQ(m->headerData(0, Qt::Horizontal).toString(), QStringLiteral("CODIGO;*B*"));
    EXPECT_EQ(m->headerData(1, Qt::Horizontal).toString(), QStringLiteral("NOMBRE;RAZONSOCIAL"));
    EXPECT_EQ(m->headerData(2, Qt::Horizontal).toString(), QStringLiteral("*F=\"A\"*"));
    // The heading takes row 1, so row 3 holds code 2 and row 4 holds code 3.
    EXPECT_TRUE(v.FilaExcluida(3));   // group B
    EXPECT_FALSE(v.FilaExcluida(4));  // group A

    // Imported: grid rows 2..8 (codes 1..7) of group A.
    QTest::mouseClick(v.BtnComenzar, Qt::LeftButton);
    // Codes 1 to 7 remain after the skipped rows, and the group filter drops 2, 4 and 6. The inner
    // query orders the codes before LIST joins them.
    EXPECT_EQ(scalar(database.connection(), "SELECT LIST(CODIGO, ',') FROM (SELECT CODIGO FROM CLIENTES ORDER BY CODIGO)").toString(),
              QStringLiteral("1,3,5,7"));
    // The second column was given two target fields, so one cell fills both NOMBRE and
    // RAZONSOCIAL.
    EXPECT_EQ(scalar(database.connection(), "SELECT RAZONSOCIAL FROM CLIENTES WHERE CODIGO = 5").toString(), QStringLiteral("Cliente 5"));
    const QStringList log = v.MmoObserv->toPlainText().split(QLatin1Char('\n'));
    EXPECT_TRUE(log.first().startsWith(QLatin1String("Comienza Proceso: ")));
    EXPECT_TRUE(log.last().startsWith(QLatin1String("Termina Proceso: ")));
    EXPECT_TRUE(v.BtnComenzar->isEnabled());
    EXPECT_EQ(MensajePendienteActual().texto, QStringLiteral("Proceso de importación terminado."));

    // With "Ignorar" the rows that found their record are logged.
    v.RbIgnorar->setChecked(true);
    // The first run created codes 1, 3, 5 and 7, so this one finds them all. The 3 in the message
    // is not the number FilaExcluida takes: in that count row 3 is filtered out and the rows found
    // are 2, 4, 6 and 8.
    QTest::mouseClick(v.BtnComenzar, Qt::LeftButton);
    EXPECT_TRUE(v.MmoObserv->toPlainText().contains(QStringLiteral("Fila 3: Registro ignorado porque ya existe uno con la misma clave.")));
}

TEST_F(VentanaImportar, UnFicheroQueNoSeLeeSeAvisa)
{
    TFrmImportarPrincipal v(sesion);
    v.setAttribute(Qt::WA_DeleteOnClose, false);
    // Nothing creates this file in the temporary folder, so the read fails: LeeFichero returns
    // false, leaves a notice pending and the grid has no rows.
    v.EdtFichero->setText(dir.filePath(QStringLiteral("no-existe.xls")));
    EXPECT_FALSE(v.LeeFichero());
    EXPECT_TRUE(MensajePendienteActual().texto.startsWith(QLatin1String("Ha ocurrido un error leyendo el fichero.")));
    EXPECT_EQ(v.SGrdFichero->model()->rowCount(), 0);
    // Without a sheet a header double click opens nothing.
    bool abierto = false;
    // Sets the flag and accepts if it is ever called, so abierto shows whether the dialog was
    // reached.
    v.MuestraPropiedades = [&](TFrmImportarPropColumna&, const QString&, const QStringList&, const TPropCol&) { return abierto = true; };
    v.EditaColumna(1);
    EXPECT_FALSE(abierto);
}

TEST_F(VentanaImportar, RetrocesoVaciaLaEleccionDelDialogo)
{
    TFrmImportarPropColumna d;
    TPropCol p;
    p.Campo1 = QStringLiteral("NIF");
    p.Campo2 = QStringLiteral("NO_ESTA");
    p.CopiarClave = true;
    d.Carga(QStringLiteral("Clientes"), {QStringLiteral("CODIGO"), QStringLiteral("NIF")}, p);
    EXPECT_EQ(d.windowTitle(), QStringLiteral("Propiedades de Columna"));
    EXPECT_EQ(d.CBoxCampo1->currentText(), QStringLiteral("NIF"));
    // A stored field that the table's list lacks leaves its combo without a choice instead of
    // selecting another one.
    EXPECT_EQ(d.CBoxCampo2->currentIndex(), -1);
    EXPECT_TRUE(d.ChkBCopiarClave->isChecked());
    // Backspace clears only the combo that has the focus of the key: Lee then returns no first
    // field, while the other property loaded with it is kept.
    QTest::keyClick(d.CBoxCampo1, Qt::Key_Backspace);
    EXPECT_EQ(d.CBoxCampo1->currentIndex(), -1);
    EXPECT_EQ(d.Lee().Campo1, QString());
    EXPECT_TRUE(d.Lee().CopiarClave);
}

TEST_F(VentanaImportar, ElMenuAbreUnaSolaVentana)
{
    // The opener is what the main menu uses under the window's name.
    InstalaVentanaImportar();
    ASSERT_TRUE(bool(widgets::opener(QStringLiteral("frmImportarPrincipal"))));
    TFrmImportarPrincipal* a = AbreImportarDatos(sesion);
    // While the first window is open, a second request returns that same window.
    TFrmImportarPrincipal* b = AbreImportarDatos(sesion);
    EXPECT_EQ(a, b);
    EXPECT_EQ(a->objectName(), QStringLiteral("frmImportarPrincipal"));
    a->close();
    // Closing only posts the deletion, and no event loop runs here to carry it out. Once the event
    // is sent, a is dangling, and the registry must no longer find the window.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(widgets::openWindow(QStringLiteral("frmImportarPrincipal")), nullptr);
}

} // namespace
