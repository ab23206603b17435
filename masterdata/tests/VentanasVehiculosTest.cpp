// The vehicle, driver and agenda windows on the offscreen platform.
#include <gtest/gtest.h>
#include <QApplication>
#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "core/ContextoSesion.h"
#include "core/Empresa.h"
#include "core/IDialogs.h"
#include "core/Mensajes.h"
#include "core/tests/ScriptedDialogs.h"
#include "masterdata/ui/VentanasAgenda.h"
#include "masterdata/ui/VentanasConductores.h"
#include "masterdata/ui/VentanasTarifas.h"
#include "masterdata/ui/VentanasTransportistas.h"
#include "masterdata/ui/VentanasVehiculos.h"
#include "testsupport/TestDatabase.h"
#include "testsupport/DemoEmpresa.h"
#include "tools/DemoGenerator.h"
#include "widgets/GridView.h"
#include "widgets/VelEditComboButton.h"
#include "widgets/Permission.h"
#include "widgets/WindowRegistry.h"
#include "base/Reloj.h"

using namespace masterdata;

namespace {

// Drives the vehicle, driver and agenda windows with real widgets and checks the result in the
// controls, in the data module and in the tables. Tests seed their rows with SQL, open a window on
// a module or through one of the Abre functions, act on it and then accept or cancel. Carriers are
// chosen in a modal search, so the step that answers it is queued before the button is pressed.
// The fixture's session, database and recorded dialogs are shared by the windows of a test, and
// TearDown deletes those windows while the three still exist.
class VentanasVehiculos : public ::testing::Test {
protected:
    void SetUp() override { widgets::setPermissionSession(&sesion); }
    void TearDown() override
    {
        // Only the windows of their own: a toolbar's menu and a completer's list go with their owner.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (!w->parentWidget() && w->windowType() != Qt::Popup) w->deleteLater();
        QApplication::processEvents();
        // Windows of this case go before its session and database.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // Clears the global pointer to the fixture's session once no window is left to use it.
        widgets::setPermissionSession(nullptr);
    }
    // Besides the company it creates carrier 1, to which the tests attach their vehicles and
    // drivers. A failed assertion in here ends this helper alone; the test that called it goes on.
    void empresa()
    {
        exec("INSERT INTO EMPRESAS (CODIGO, RAZONSOCIAL) VALUES (1, 'Principal')");
        exec("INSERT INTO TRANSPORTISTAS (EMPRESA, CODIGO, NOMBRE, RAZONSOCIAL) VALUES (1, 1, 'Propios', 'Propios')");
        ajustes = LeeAjustesEmpresa(database.connection(), 1);
        // Places the document folders inside the test database's own directory. They must exist on
        // disk before a photo is saved, hence the call to Crea() ahead of handing the settings to
        // the session.
        static_cast<TRutasDocumentos&>(ajustes) = TRutasDocumentos::DesdeRaiz(database.dir() + QStringLiteral("/documentos/"), 1);
        ASSERT_TRUE(ajustes.Crea());
        sesion.EstableceEmpresa(ajustes);
    }
    void exec(const char* sql) { testsupport::exec(database.connection(), QString::fromUtf8(sql)); }
    QVariant valor(const char* sql) { return testsupport::scalar(database.connection(), QString::fromUtf8(sql)); }

    testsupport::TestDatabase database;
    TContextoSesion sesion{database.connection(), database.connection()};
    TAjustesEmpresa ajustes;
    ScriptedDialogs dialogs;
};

// Answers the carrier search opened by the lookup's button: searches by name and double-clicks
// the first row found.
void eligeTransportistaPorNombre(const QString& nombre)
{
    // Runs inside the event loop of the search dialog, so the function has to be called before
    // ButtonClick is emitted.
    QTimer::singleShot(0, [nombre] {
        auto* b = qobject_cast<TfrmTransportistasBusqueda*>(QApplication::activeModalWidget());
        ASSERT_TRUE(b) << "the button opens the carrier search";
        b->texto->setText(nombre);
        b->Buscar();
        // Without a row the index below would be invalid and nothing could be chosen.
        ASSERT_GT(b->rejilla->model()->rowCount(), 0) << nombre.toStdString();
        const QModelIndex fila = b->rejilla->model()->index(0, 0);
        b->rejilla->setCurrentIndex(fila);
        // Emitted by hand in place of a real double click, after making the row current, so the
        // dialog sees the same row in the signal and in the grid.
        emit b->rejilla->doubleClicked(fila);
        // If the double click did not close the search, it is closed here. The emit that opened it
        // can then return, and the test fails on its own checks instead of hanging.
        if (b->isVisible()) b->reject();
    });
}

} // namespace

TEST_F(VentanasVehiculos, TheMenuOpensTheLists)
{
    // Each call registers its own windows by name. The loop checks that an opener is found for
    // every list, without opening one.
    InstalaVentanasVehiculos();
    InstalaVentanasConductores();
    InstalaVentanasAgenda();
    for (const char* nombre : {"frmVehiculosPrincipal", "frmConductoresPrincipal", "frmAgendaPrincipal"})
        EXPECT_TRUE(static_cast<bool>(widgets::opener(QString::fromLatin1(nombre)))) << nombre;
}

TEST_F(VentanasVehiculos, AVehicleIsSavedThroughItsWindowAndACancelledOneLeavesNoTask)
{
    empresa();
    TDMVehiculos dm(sesion);
    QPointer<TfrmVehiculo> w = new TfrmVehiculo(sesion, dm);
    // The new vehicle starts with carrier 1 already set, so the lookup is locked.
    ASSERT_TRUE(w->Nuevo(1));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
    EXPECT_EQ(w->windowTitle(), "Vehiculos");
    EXPECT_FALSE(w->transportista->isEnabled()) << "the carrier was given";
    QStringList paginas;
    for (int i = 0; i < w->Paginas()->count(); ++i) paginas << w->Paginas()->tabText(i);
    EXPECT_EQ(paginas, (QStringList{"Vehiculo", "Reparaciones", "Ingresos", "Gastos", "Repostajes", "Documentos"}));
    // With no refuellings there are no kilometres to divide by, and the consumption must still
    // read as zero, with a decimal comma.
    EXPECT_TRUE(w->Consumo()->text().contains("0,0000 l/100 Km.")) << w->Consumo()->text().toStdString();
    QTest::keyClicks(w->matricula, "7777XYZ");
    w->aceptar->click();
    QApplication::processEvents();
    EXPECT_TRUE(dialogs.shown.isEmpty()) << dialogs.texts().join(" | ").toStdString();
    EXPECT_EQ(valor("SELECT MATRICULA FROM VEHICULOS WHERE EMPRESA = 1 AND CODIGO = 1").toString(), "7777XYZ");

    // The second window works on the same module, now loaded with the vehicle just saved.
    auto* v = new TfrmVehiculo(sesion, dm);
    ASSERT_TRUE(v->Modifica(1, true));
    // Written straight to the module rather than typed in the window. Setting the inspection date
    // leads to a task, which the module lists at once.
    dm.Vehiculo().setValue("FECHAITV", QDate(2030, 1, 1)); // the question is answered Yes
    EXPECT_EQ(dm.Tareas().rowCount(), 1);
    // Given before reject(), which asks the question. The task has to go together with the
    // discarded date, or the agenda would keep a reminder for a change that was not saved.
    dialogs.answer(idYes); // "¿Desea salir sin guardar los cambios?"
    v->reject();
    QApplication::processEvents();
    EXPECT_EQ(valor("SELECT COUNT(*) FROM TAREAS").toInt(), 0) << "the task went with the cancelled edit";
}

TEST_F(VentanasVehiculos, TheDriversTariffPageFollowsTheCompanysMethodAndThePhotoIsSavedWithHim)
{
    empresa();
    QTemporaryDir carpeta;
    struct Caso {
        const char* metodo;
        const char* pagina;
    };
    // Concepto opens the page of that name, while Peso and an empty setting both open Kilometraje,
    // so the latter also serves as the default.
    for (const Caso& k : {Caso{"Concepto", "Concepto"}, Caso{"Peso", "Kilometraje"}, Caso{"", "Kilometraje"}}) {
        // The method is changed on the fixture's copy and handed to the session again before the
        // module and the window are built.
        ajustes.EmpresaTipoTarifa = QString::fromLatin1(k.metodo);
        sesion.EstableceEmpresa(ajustes);
        TDMConductores dm(sesion);
        auto* w = new TfrmConductor(sesion, dm);
        ASSERT_TRUE(w->Nuevo());
        ASSERT_TRUE(w->Tarifas());
        EXPECT_EQ(w->Tarifas()->Paginas()->tabText(w->Tarifas()->Paginas()->currentIndex()), QString::fromLatin1(k.pagina)) << k.metodo;
        // The tariffs page works for more than one kind of owner, so its module must know that
        // this one is a driver.
        EXPECT_EQ(w->Tarifas()->Modulo().Tipo(), TipoTitular::Conductor);
        QStringList paginas;
        for (int i = 0; i < w->Paginas()->count(); ++i) paginas << w->Paginas()->tabText(i);
        EXPECT_EQ(paginas, (QStringList{"Datos generales", "Documentos", "Tarifas"}));
        // Each pass discards its new driver, so the table is still empty when the photo part
        // begins.
        dialogs.answer(idYes);
        w->reject();
        QApplication::processEvents();
    }
    TDMConductores dm(sesion);
    QPointer<TfrmConductor> w = new TfrmConductor(sesion, dm);
    ASSERT_TRUE(w->Nuevo());
    QImage imagen(60, 80, QImage::Format_RGB32);
    imagen.fill(Qt::darkBlue);
    const QString png = carpeta.path() + "/foto.png";
    // The path of the photo is known before one is chosen, and lies in the company's folder for
    // drivers.
    ASSERT_TRUE(w->FicheroImagen().startsWith(ajustes.RutaDocumentosConductores));
    ASSERT_TRUE(imagen.save(png));
    // Loading shows the picture in the window but writes nothing yet: the file must be missing now
    // and present after accepting. A cancelled driver thus leaves no photo behind.
    ASSERT_TRUE(w->CargaFoto(png));
    const QString fichero = w->FicheroImagen();
    // The source is a png, but the stored photo is a jpg named from codes and not from the
    // original file.
    EXPECT_TRUE(fichero.endsWith("/0010001.jpg")) << fichero.toStdString();
    EXPECT_FALSE(QFile::exists(fichero));
    QTest::keyClicks(w->nif, "x-12.345");
    // The field drops the hyphen and the dot but keeps the lower case. The capital letter comes
    // with the save, where x12345 is stored as X12345.
    EXPECT_EQ(w->nif->text(), "x12345") << "only letters and digits";
    w->aceptar->click();
    QApplication::processEvents();
    EXPECT_TRUE(dialogs.shown.isEmpty()) << dialogs.texts().join(" | ").toStdString();
    EXPECT_TRUE(QFile::exists(fichero));
    EXPECT_EQ(valor("SELECT NIF FROM CONDUCTORES WHERE EMPRESA = 1 AND CODIGO = 1").toString(), "X12345");
}

TEST_F(VentanasVehiculos, TheAgendaListShowsTheChosenFilter)
{
    empresa();
    // Both tasks use the program's own date for today, so the date cannot be what separates them:
    // they differ in TERMINADO.
    const QDate hoy = reloj::hoy();
    testsupport::exec(database.connection(),
                      QStringLiteral("INSERT INTO TAREAS (EMPRESA, CODIGO, TIPO, FECHA, HORA, ASUNTO, TERMINADO) VALUES (1, 1, 4, '%1', '08:00', 'Hoy', 0)")
                          .arg(hoy.toString(Qt::ISODate)));
    testsupport::exec(database.connection(),
                      QStringLiteral("INSERT INTO TAREAS (EMPRESA, CODIGO, TIPO, FECHA, HORA, ASUNTO, TERMINADO) VALUES (1, 2, 4, '%1', '08:00', 'Hecha', 1)")
                          .arg(hoy.toString(Qt::ISODate)));
    TfrmAgendaPrincipal* w = AbreAgenda(sesion);
    ASSERT_TRUE(w);
    // The list opens on pending tasks, which leaves out the finished one.
    EXPECT_EQ(w->mostrar->currentText(), "Pendientes");
    EXPECT_EQ(w->grid()->shownRowCount(), 1);
    // This entry of the filter takes in finished tasks as well, so both rows show. The grid must
    // follow the change without being reopened.
    w->mostrar->setCurrentIndex(4);
    EXPECT_EQ(w->grid()->shownRowCount(), 2);
    w->close();
}

TEST_F(VentanasVehiculos, TheVehicleListOfTheDemoCompany)
{
    testsupport::llenaDemo(database.connection());
    sesion.EstableceEmpresa(LeeAjustesEmpresa(database.connection(), 1));
    TfrmVehiculosPrincipal* w = AbreVehiculos(sesion);
    ASSERT_TRUE(w);
    // Size and default columns are fixed before the picture is taken, so that it does not depend
    // on an earlier layout.
    w->resize(1000, 480);
    w->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
    w->grid()->restoreDefaultLayout();
    QTest::qWait(200);
    ASSERT_GT(w->grid()->shownRowCount(), 0) << "the demo company has vehicles";
    const QImage shot = w->grab().toImage();
    // The variable decides between replacing the picture in the documentation and writing a
    // throwaway one to the temporary folder. In both cases the test checks just that it could be
    // saved.
    const QString out = qEnvironmentVariableIsSet("VELMORA_UPDATE_SCREENSHOTS")
                            ? QStringLiteral(VELMORA_SOURCE_DIR "/docs/screenshots/lista-vehiculos.png")
                            : QDir::temp().filePath(QStringLiteral("lista-vehiculos.png"));
    QDir().mkpath(QFileInfo(out).absolutePath());
    EXPECT_TRUE(shot.save(out));
    w->close();
}

TEST_F(VentanasVehiculos, TheLitresChartHasABarPerMonthAndTheCarrierIsChosenThroughTheSearch)
{
    empresa();
    exec("INSERT INTO TRANSPORTISTAS (EMPRESA, CODIGO, NOMBRE, RAZONSOCIAL) VALUES (1, 2, 'Segundo', 'Segundo SL')");
    exec("INSERT INTO VEHICULOS (EMPRESA, CODIGO, CODTRANSPORTISTA, MATRICULA, ALQUILADO) VALUES (1, 1, 1, '1111AAA', 0)");
    exec("INSERT INTO VEHICULOS (EMPRESA, CODIGO, CODTRANSPORTISTA, MATRICULA, ALQUILADO) VALUES (1, 2, 1, '2222BBB', 0)");
    struct Repostaje {
        int codigo, vehiculo;
        const char* fecha;
        const char* litros;
    };
    // Two months of vehicle 1 across a year end; vehicle 2's litres must not show.
    for (const Repostaje& r : {Repostaje{1, 1, "2026-12-30", "40.5"}, Repostaje{2, 1, "2027-01-05", "100"},
                               Repostaje{3, 1, "2027-01-20", "150.25"}, Repostaje{4, 2, "2027-01-10", "999"}})
        testsupport::exec(database.connection(),
                          QStringLiteral("INSERT INTO REPOSTAJE (EMPRESA, CODIGO, VEHICULOCODIGO, FECHAREPOSTAJE, LITROS, KILOMETROS) "
                                         "VALUES (1, %1, %2, '%3', %4, %5)")
                              .arg(r.codigo)
                              .arg(r.vehiculo)
                              .arg(QString::fromLatin1(r.fecha), QString::fromLatin1(r.litros))
                              .arg(50000 + r.codigo * 100));

    // The chart is read after Modifica(), which loads the vehicle's refuellings into it.
    TDMVehiculos dm(sesion);
    QPointer<TfrmVehiculo> w = new TfrmVehiculo(sesion, dm);
    ASSERT_TRUE(w->Modifica(1));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
    QChart* g = w->Grafica()->chart();
    EXPECT_EQ(g->title(), "Litros Mes");
    ASSERT_EQ(g->series().size(), 1);
    auto* barras = qobject_cast<QBarSeries*>(g->series().first());
    ASSERT_TRUE(barras);
    ASSERT_EQ(barras->count(), 1);
    QBarSet* litros = barras->barSets().first();
    // Three refuellings of vehicle 1 fall in two months, so there are two bars.
    ASSERT_EQ(litros->count(), 2);
    EXPECT_DOUBLE_EQ(litros->at(0), 40.5);
    // January adds its two refuellings, 100 + 150.25 = 250.25. The 999 litres of vehicle 2 in the
    // same month would show here if the chart did not filter by vehicle.
    EXPECT_DOUBLE_EQ(litros->at(1), 250.25);
    const auto ejes = g->axes(Qt::Horizontal, barras);
    ASSERT_EQ(ejes.size(), 1);
    auto* meses = qobject_cast<QBarCategoryAxis*>(ejes.first());
    ASSERT_TRUE(meses);
    // The year is part of the label and of the order: sorted by month alone, January would come
    // before December.
    EXPECT_EQ(meses->categories(), (QStringList{"diciembre 2026", "enero 2027"}));

    // The carrier is the lookup control; its button searches and the choice is saved.
    ASSERT_TRUE(w->transportista->isVisibleTo(w));
    EXPECT_EQ(w->transportista->Value(), "1");
    // The lookup holds the carrier's code as its value and shows the NOMBRE beside it. After the
    // choice below it reads Segundo and not Segundo SL.
    EXPECT_EQ(w->transportista->Text(), "Propios");
    // Part of the name is enough for the search: Segun finds Segundo.
    eligeTransportistaPorNombre("Segun");
    emit w->transportista->ButtonClick();
    EXPECT_EQ(w->transportista->Value(), "2");
    EXPECT_EQ(w->transportista->Text(), "Segundo");
    w->aceptar->click();
    QApplication::processEvents();
    EXPECT_TRUE(dialogs.shown.isEmpty()) << dialogs.texts().join(" | ").toStdString();
    // The lookup changed before the window was accepted; this checks that the new carrier also
    // reached the vehicle's row.
    EXPECT_EQ(valor("SELECT CODTRANSPORTISTA FROM VEHICULOS WHERE EMPRESA = 1 AND CODIGO = 1").toInt(), 2);

    // A vehicle without refuellings shows an empty chart; a locked carrier is not shown.
    auto* v = new TfrmVehiculo(sesion, dm);
    ASSERT_TRUE(v->Modifica(2, true));
    // isVisibleTo() asks whether the control would show inside its window, so the answer does not
    // depend on the window being on screen.
    EXPECT_FALSE(v->transportista->isVisibleTo(v));
    auto* otras = qobject_cast<QBarSeries*>(v->Grafica()->chart()->series().value(0));
    ASSERT_TRUE(otras);
    // Vehicle 2 has the single refuelling of 999 litres, so its chart has one bar, with none of
    // the litres of vehicle 1.
    EXPECT_EQ(otras->barSets().first()->count(), 1);
    EXPECT_DOUBLE_EQ(otras->barSets().first()->at(0), 999);
    // The answer is in place before reject(), in case leaving the window raises its question.
    dialogs.answer(idYes);
    v->reject();
    QApplication::processEvents();
}

TEST_F(VentanasVehiculos, TheDriversCarrierIsChosenThroughTheSearchAndSaved)
{
    empresa();
    exec("INSERT INTO TRANSPORTISTAS (EMPRESA, CODIGO, NOMBRE, RAZONSOCIAL) VALUES (1, 2, 'Segundo', 'Segundo SL')");
    exec("INSERT INTO CONDUCTORES (EMPRESA, CODIGO, NOMBRE, CODTRANSPORTISTA) VALUES (1, 1, 'Ana', 1)");
    TDMConductores dm(sesion);
    QPointer<TfrmConductor> w = new TfrmConductor(sesion, dm);
    ASSERT_TRUE(w->Modifica(1));
    // Looked up by object name, to read the code from the very control the user sees.
    auto* codigo = w->findChild<QLineEdit*>("edtCodigo");
    ASSERT_TRUE(codigo);
    EXPECT_EQ(codigo->text(), "1") << "the window shows the driver's code";
    EXPECT_EQ(w->transportista->Value(), "1");
    EXPECT_EQ(w->transportista->Text(), "Propios");
    // Written in lower case on purpose of the search: it must find Segundo whatever the case of
    // the letters.
    eligeTransportistaPorNombre("segundo");
    emit w->transportista->ButtonClick();
    EXPECT_EQ(w->transportista->Value(), "2");
    EXPECT_EQ(w->transportista->Text(), "Segundo");
    // The module's record changes as soon as the search closes. The table is checked further down,
    // since it has to wait for the accept.
    EXPECT_EQ(dm.Conductor().value("CODTRANSPORTISTA").toInt(), 2) << "the choice reaches the record at once";
    w->aceptar->click();
    QApplication::processEvents();
    EXPECT_TRUE(dialogs.shown.isEmpty()) << dialogs.texts().join(" | ").toStdString();
    EXPECT_EQ(valor("SELECT CODTRANSPORTISTA FROM CONDUCTORES WHERE EMPRESA = 1 AND CODIGO = 1").toInt(), 2);
}

TEST_F(VentanasVehiculos, ATasksLinkShowsTheNameOfTheCustomerDriverOrCarrierOfItsKind)
{
    empresa();
    exec("INSERT INTO TRANSPORTISTAS (EMPRESA, CODIGO, NOMBRE, RAZONSOCIAL) VALUES (1, 2, 'Segundo', 'Segundo SL')");
    // The second surname is null. The name must still come out as Ana Gil: joining with a null in
    // SQL would blank the whole text, and a careless join would leave a trailing space.
    exec("INSERT INTO CONDUCTORES (EMPRESA, CODIGO, NOMBRE, APELLIDO1, APELLIDO2) VALUES (1, 2, 'Ana', 'Gil', NULL)");
    // Carrier, driver and customer all have code 2, so changing the kind of link alters the name
    // while the code stays the same.
    exec("INSERT INTO CLIENTES (EMPRESA, CODIGO, NOMBRE) VALUES (1, 2, 'Cliente Dos')");
    exec("INSERT INTO TAREAS (EMPRESA, CODIGO, TIPO, FECHA, HORA, ASUNTO, TERMINADO, TIPOELEMENTO, CODIGOELEMENTO) "
         "VALUES (1, 1, 5, '2030-01-01', '08:00', 'Carnet', 0, 'CONDUCTOR', 2)");
    QPointer<TfrmTarea> w = AbreTarea(sesion, nullptr, 0, 1);
    ASSERT_TRUE(w);
    ASSERT_TRUE(w->elemento->isVisibleTo(w));
    EXPECT_EQ(w->elemento->Value(), "2");
    EXPECT_EQ(w->elemento->Text(), "Ana Gil");
    struct Caso {
        const char* enlace;
        const char* nombre;
    };
    // The task starts as a driver's link and the cases end on it, so each step is a real change of
    // kind, and the name has to be looked up again in another table.
    for (const Caso& c : {Caso{"Transportista", "Segundo"}, Caso{"Cliente", "Cliente Dos"}, Caso{"Conductor", "Ana Gil"}}) {
        w->enlazado->setCurrentText(QString::fromUtf8(c.enlace));
        EXPECT_EQ(w->elemento->Text(), QString::fromUtf8(c.nombre)) << c.enlace;
    }
    w->enlazado->setCurrentText("Transportista");
    // Setting the value by code does not go through the search. The accept has to take what the
    // control holds, even though no focus change has told it that the editing ended.
    w->elemento->SetValue("1"); // written on accept, as a toolbar click leaves the focus in place
    w->aceptar->click();
    QApplication::processEvents();
    EXPECT_TRUE(dialogs.shown.isEmpty()) << dialogs.texts().join(" | ").toStdString();
    // Kind and code are saved together, as code 1 means nothing without its table. The text is
    // trimmed so that padding in the column does not matter.
    EXPECT_EQ(valor("SELECT TIPOELEMENTO FROM TAREAS WHERE EMPRESA = 1 AND CODIGO = 1").toString().trimmed(), "TRANSPORTISTA");
    EXPECT_EQ(valor("SELECT CODIGOELEMENTO FROM TAREAS WHERE EMPRESA = 1 AND CODIGO = 1").toInt(), 1);
}

// The list does not close under an open vehicle window (which works on the list's module and
// would go with it, taking the user's changes); once that window is closed, the list closes.
TEST_F(VentanasVehiculos, TheListStaysOpenWhileItsVehicleWindowIs)
{
    testsupport::llenaDemo(database.connection());
    sesion.EstableceEmpresa(LeeAjustesEmpresa(database.connection(), 1));
    TfrmVehiculosPrincipal* w = AbreVehiculos(sesion);
    ASSERT_TRUE(w);
    w->show();
    ASSERT_GT(w->grid()->shownRowCount(), 0) << "the demo company has vehicles";
    // The modify action works on the current row, so one is made current first.
    w->grid()->setCurrentIndex(w->grid()->model()->index(0, 0));
    w->modificar->trigger();
    QPointer<TfrmVehiculo> ficha = w->Ficha();
    ASSERT_TRUE(ficha) << "Modificar opens the vehicle window";
    // Compares addresses: the vehicle window uses the list's own module and not a copy, which is
    // why the list has to outlive it.
    EXPECT_EQ(&ficha->Modulo(), &w->Modulo());

    QPointer<TfrmVehiculosPrincipal> lista = w;
    // close() returns false when the window refuses to close. The events are then processed so
    // that a deletion posted by mistake would show in the two QPointers.
    EXPECT_FALSE(w->close());
    QApplication::processEvents();
    ASSERT_TRUE(lista);
    EXPECT_TRUE(lista->isVisible());
    ASSERT_TRUE(ficha) << "the vehicle window is still open";

    // Nothing was changed in the vehicle window, so it is cancelled without preparing an answer.
    ficha->cancelar->click();
    QApplication::processEvents();
    // Delivers the posted deletion, without which the pointer to the vehicle window could still be
    // set and the list could still see it as open.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(ficha);
    ASSERT_TRUE(lista);
    EXPECT_TRUE(lista->close());
}
