// The groupage windows on the demo company: a groupage made from two trips, its legs reordered,
// saved (the carrier handed down to the trips) and deleted from the list (taken back); the list's
// filters; the trip list's "Grupaje" action; a screenshot of the groupage window.
#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QMap>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include "core/ContextoSesion.h"
#include "core/Empresa.h"
#include "core/RutasDocumentos.h"
#include "core/tests/ScriptedDialogs.h"
#include "db/Query.h"
#include "db/Transaction.h"
#include "testsupport/TestDatabase.h"
#include "testsupport/DemoEmpresa.h"
#include "tools/DemoGenerator.h"
#include "trips/ui/AccionesListaViajes.h"
#include "trips/ui/Grupaje.h"
#include "trips/ui/GrupajesPrincipal.h"
#include "trips/ui/ViajesPrincipal.h"
#include "widgets/GridView.h"
#include "widgets/VelEditComboButton.h"
#include "widgets/WindowRegistry.h"

using namespace trips;

namespace {

// Scripted dialogs that also keep the paths the save picker proposed.
class DialogosConPropuestas : public ScriptedDialogs {
public:
    // Records the proposal before passing the call on, so a test can compare what the window
    // suggested with the path the script answered.
    QString saveFileName(const QString& caption, const QString& proposed, const QString& filter) override
    {
        propuestos << proposed;
        return ScriptedDialogs::saveFileName(caption, proposed, filter);
    }
    QStringList propuestos;
};

// Fixture shared by the tests below: a filled demo database, a session on company 1 and two trips
// with legs. The tests drive the windows through their public members and then check the database
// with scalar(), so a result counts only once it has been written.
class GrupajesVentanas : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(hogar.isValid());
        // On XDG platforms the user configuration now falls in the temporary folder, so window
        // settings neither come from nor end up in the real home.
        qputenv("XDG_CONFIG_HOME", hogar.path().toUtf8());
        testsupport::llenaDemo(database.connection());
        // Read after the demo data is filled in, since the settings of company 1 come from that
        // same database.
        ajustes = LeeAjustesEmpresa(database.connection(), 1);
        ajustes.EmpresaViajeLineaCargaDescarga = true;
        ajustes.EmpresaCalculoMargen = 2;
        // The groupage documents in a folder of the test.
        static_cast<TRutasDocumentos&>(ajustes) = TRutasDocumentos::DesdeRaiz(hogar.filePath(QStringLiteral("Documentos")), 1);
        // The cast above assigns only the TRutasDocumentos part of ajustes, so the settings read
        // from the database and the two changed after it survive. A test that alters ajustes later
        // calls EstableceEmpresa again before it builds its window.
        sesion.EstableceEmpresa(ajustes);
        // Two demo trips with their lines, none in a groupage.
        db::Transaction t(database.connection(), db::Isolation::ReadCommitted);
        // The subquery skips trips without legs, so each of the two trips gives at least one row.
        // The order, newest year first and then lowest number, makes the choice the same on each
        // run.
        db::Query q(t, QStringLiteral("SELECT FIRST 2 V.ANO, V.CODIGO FROM VIAJES V WHERE V.EMPRESA = 1 AND"
                                      " (SELECT COUNT(*) FROM VIAJESLINEAS L WHERE L.EMPRESA = 1 AND L.ANO = V.ANO AND L.CODVIAJE = V.CODIGO) > 0"
                                      " ORDER BY V.ANO DESC, V.CODIGO"));
        q.execute();
        while (q.next()) viajes << qMakePair(q.field(0).asInt(), q.field(1).asInt());
        // Ends the read transaction before the tests start writing to the same database.
        t.commit();
        ASSERT_EQ(viajes.size(), 2);
        // The lowest carrier code is sure to exist as a row, so it can be stored in a groupage
        // without inserting a carrier first.
        transportista = scalar("SELECT MIN(CODIGO) FROM TRANSPORTISTAS WHERE EMPRESA = 1").toInt();
    }
    // Google Test calls this even when SetUp stopped at a failed ASSERT, so the variable does not
    // outlive the temporary folder it names.
    void TearDown() override { qunsetenv("XDG_CONFIG_HOME"); }
    void exec(const QString& sql) { testsupport::exec(database.connection(), sql); }
    QVariant scalar(const QString& sql) { return testsupport::scalar(database.connection(), sql); }
    QVariant scalar(const char* sql) { return scalar(QString::fromUtf8(sql)); }
    // Joins one value per leg of the two trips into a blank-separated string; donde narrows the
    // legs. The inner SELECT fixes the order by trip and line, so two calls can be compared as
    // text. With "DISTINCT TRANSPORTISTA" the SQL becomes LIST(DISTINCT TRANSPORTISTA, ' '), which
    // is a single number only when the legs that have a carrier share the same one. Both texts are
    // pasted into the SQL, the first two-argument arg() filling %1 and %2 and the rest the keys.
    QString deViajes(const char* expresion, const char* donde = "1 = 1")
    {
        return scalar(QStringLiteral("SELECT LIST(%1, ' ') FROM (SELECT * FROM VIAJESLINEAS WHERE EMPRESA = 1 AND %2 AND"
                                     " ((ANO = %3 AND CODVIAJE = %4) OR (ANO = %5 AND CODVIAJE = %6)) ORDER BY ANO, CODVIAJE, NUMEROLINEA)")
                          .arg(QString::fromLatin1(expresion), QString::fromLatin1(donde))
                          .arg(viajes[0].first).arg(viajes[0].second).arg(viajes[1].first).arg(viajes[1].second))
            .toString();
    }
    // Counts the legs of both trips straight from the table, as the figure the grids and record
    // sets are compared with.
    int lineas() { return scalar(QStringLiteral("SELECT COUNT(*) FROM VIAJESLINEAS WHERE EMPRESA = 1 AND ((ANO = %1 AND CODVIAJE = %2)"
                                                " OR (ANO = %3 AND CODVIAJE = %4))")
                                     .arg(viajes[0].first).arg(viajes[0].second).arg(viajes[1].first).arg(viajes[1].second)).toInt(); }

    QTemporaryDir hogar;
    testsupport::TestDatabase database;
    // Built from database.connection(), so it must stay declared after database: members are built
    // in declaration order and destroyed in reverse.
    TContextoSesion sesion{database.connection(), database.connection()};
    TAjustesEmpresa ajustes;
    DialogosConPropuestas dialogs;
    // Pairs of year and trip number, in that order: first goes to ANO, second to CODIGO or
    // CODVIAJE.
    QList<QPair<int, int>> viajes;
    int transportista = 0;
};

// Follows one groupage through its whole life: created from the trips, reordered, saved through
// the button, then deleted from the list. The second half needs the key and the rows the first
// half saved.
TEST_F(GrupajesVentanas, GrupajeDeDosViajesOrdenadoGuardadoYEliminado)
{
    int aceptados = 0;
    // The QPointer turns null when the window is destroyed, which is how the test later sees that
    // accepting closed it. The callback counts how often the window reports an accepted groupage.
    QPointer<TfrmGrupaje> w = NuevoGrupajeConViajes(sesion, viajes, [&aceptados] { ++aceptados; });
    ASSERT_TRUE(w);
    EXPECT_EQ(widgets::openWindow(QStringLiteral("frmGrupaje")), w.data());
    // A second one is not opened while this one is.
    EXPECT_EQ(NuevoGrupajeConViajes(sesion, viajes), nullptr);
    db::RecordSet& cargas = w->Modulo().Cargas();
    const int n = lineas();
    ASSERT_EQ(cargas.rowCount(), n);
    // Two legs are the least with which moving the last one to the front changes anything.
    ASSERT_GE(n, 2);
    // The first trip's legs come first; the last leg is dragged onto the first row.
    const int viajeCol = cargas.fieldIndex(QStringLiteral("VIAJECODIGO")), lineaCol = cargas.fieldIndex(QStringLiteral("NUMEROLINEA"));
    EXPECT_EQ(cargas.valueAt(0, viajeCol).toInt(), viajes[0].second);
    // The key of the last leg is noted before the move, because row n - 1 holds another leg
    // afterwards.
    const int ultimoViaje = cargas.valueAt(n - 1, viajeCol).toInt(), ultimaLinea = cargas.valueAt(n - 1, lineaCol).toInt();
    // Here 0 is the row the leg lands on and n - 1 the row it is taken from.
    w->MueveTrayecto(0, n - 1);
    EXPECT_EQ(cargas.valueAt(0, viajeCol).toInt(), ultimoViaje);
    EXPECT_EQ(cargas.valueAt(0, lineaCol).toInt(), ultimaLinea);
    // The grid must still show every leg after the reorder, none lost or doubled.
    EXPECT_EQ(w->cargas->shownRowCount(), n);

    // Carrier side through the editors, then "Aceptar".
    w->Modulo().Ficha().setValue(QStringLiteral("CODTRANSPORTISTA"), transportista);
    // The carrier was written to the record and not typed, so the editors are loaded again. This
    // comes before the two setText calls, so that a reload cannot replace what they type.
    w->fields().load();
    // Typed with a decimal comma; the sum checked after saving must be exactly 100.
    w->importeTransportista->setText(QStringLiteral("100,00"));
    w->referencia->setText(QStringLiteral("Ruta norte"));
    // Copied now because accepting destroys the window, and its module can no longer be asked for
    // the key.
    const int ano = w->Modulo().Grupaje.ano, codigo = w->Modulo().Grupaje.codigo;
    QTest::mouseClick(w->aceptar, Qt::LeftButton);
    // Objects released with deleteLater() wait for an event loop, and the test does not return to
    // one here. Sending the pending deletions by hand destroys the window at once, so the QPointer
    // can be checked on the next line.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(w);
    EXPECT_EQ(aceptados, 1);
    EXPECT_EQ(scalar(QStringLiteral("SELECT REFERENCIA || '/' || CODTRANSPORTISTA FROM GRUPAJES WHERE EMPRESA = 1 AND ANO = %1 AND CODIGO = %2")
                         .arg(ano).arg(codigo)).toString(),
              QStringLiteral("Ruta norte/%1").arg(transportista));
    // Handed down: every leg has the carrier, the amounts add up to the groupage's, the dragged
    // leg is first in order.
    EXPECT_EQ(deViajes("DISTINCT TRANSPORTISTA"), QString::number(transportista));
    // However the 100 is split among the legs, the parts must add up to it exactly, with no cent
    // lost to rounding.
    EXPECT_EQ(scalar(QStringLiteral("SELECT SUM(TOTALTRANSPORTISTA) FROM VIAJESLINEAS WHERE EMPRESA = 1 AND GRUPAJEANO = %1 AND GRUPAJECODIGO = %2")
                         .arg(ano).arg(codigo)).value<Currency>(),
              *Currency::parse("100"));
    // GRUPAJEORDEN counts from 1, so the leg dragged to row 0 of the grid is the one stored with
    // order 1.
    EXPECT_EQ(scalar(QStringLiteral("SELECT CODVIAJE || '.' || NUMEROLINEA FROM VIAJESLINEAS WHERE EMPRESA = 1 AND GRUPAJECODIGO = %1"
                                    " AND GRUPAJEANO = %2 AND GRUPAJEORDEN = 1").arg(codigo).arg(ano)).toString(),
              QStringLiteral("%1.%2").arg(ultimoViaje).arg(ultimaLinea));
    // DISTINCT folds equal values, so the result "1" means that neither trip holds a different
    // mark.
    EXPECT_EQ(scalar(QStringLiteral("SELECT LIST(DISTINCT TRANSPORTISTASVARIOS) FROM VIAJES WHERE EMPRESA = 1 AND"
                                    " ((ANO = %1 AND CODIGO = %2) OR (ANO = %3 AND CODIGO = %4))")
                         .arg(viajes[0].first).arg(viajes[0].second).arg(viajes[1].first).arg(viajes[1].second)).toString(),
              QStringLiteral("1"));

    // Deleted from the list: the legs go free and the carrier data is taken back.
    TfrmGrupajesPrincipal lista(sesion);
    // Every year and no date filter, so that the new groupage is listed whatever its year and
    // date; otherwise focusKey could miss it.
    lista.anos->setCurrentIndex(lista.anos->findText(QStringLiteral("Todos")));
    lista.filtrarFecha->setChecked(false);
    lista.RefrescarRejilla();
    ASSERT_TRUE(lista.focusKey({{QStringLiteral("ANO"), ano}, {QStringLiteral("CODIGO"), codigo}}));
    // 6 answers "Sí" and 7 "No". The answer is set before the action is triggered because the
    // question is asked, and answered, inside trigger().
    dialogs.answer(6);
    lista.eliminar->trigger();
    EXPECT_EQ(dialogs.texts().last(), QStringLiteral("¿Esta seguro de que desea eliminar este grupaje?"));
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM GRUPAJES WHERE EMPRESA = 1 AND ANO = %1 AND CODIGO = %2").arg(ano).arg(codigo)).toInt(), 0);
    // Each leg becomes "groupage:carrier:amount", with nulls read as 0. DISTINCT leaves a single
    // "0:0:0.0000" only if all the legs were cleared; one leg that kept its carrier would add a
    // second entry.
    EXPECT_EQ(deViajes("DISTINCT COALESCE(GRUPAJECODIGO, 0) || ':' || COALESCE(TRANSPORTISTA, 0) || ':' || TOTALTRANSPORTISTA"),
              QStringLiteral("0:0:0.0000"));
    // The list must have read its rows again after the deletion, since the key can no longer be
    // focused.
    EXPECT_FALSE(lista.focusKey({{QStringLiteral("ANO"), ano}, {QStringLiteral("CODIGO"), codigo}}));
}

// Four groupages that differ in year, date and lack of date, so that each filter setting below
// gives a count that a wrong filter would miss.
TEST_F(GrupajesVentanas, FiltrosDeLaLista)
{
    // The time of day matters: a range that ends on 10 May must still take in a groupage dated at
    // 16:00 that day.
    exec("INSERT INTO GRUPAJES (EMPRESA, ANO, CODIGO, FECHA, TOTALBULTOS) VALUES (1, 2030, 1, '2030-05-10 16:00', 4)");
    exec("INSERT INTO GRUPAJES (EMPRESA, ANO, CODIGO, FECHA, TOTALBULTOS) VALUES (1, 2030, 2, '2030-06-01', 6)");
    exec("INSERT INTO GRUPAJES (EMPRESA, ANO, CODIGO) VALUES (1, 2030, 3)");
    // Belongs to year 2029 but is dated in 2030, so the year filter, which goes by ANO, and the
    // date filter can be told apart.
    exec("INSERT INTO GRUPAJES (EMPRESA, ANO, CODIGO, FECHA) VALUES (1, 2029, 1, '2030-05-10')");
    TfrmGrupajesPrincipal w(sesion);
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Grupajes"));
    // The year box offers the years found in the table, so 2029 is there because of the row just
    // inserted.
    EXPECT_GE(w.anos->findText(QStringLiteral("2029")), 0);
    EXPECT_EQ(w.anos->itemText(w.anos->count() - 1), QStringLiteral("Todos"));
    EXPECT_TRUE(w.filtrarFecha->isChecked());
    EXPECT_TRUE(w.incluirSinFecha->isChecked());
    const auto filas = [&w] { return w.grid()->shownRowCount(); };
    // Cases without dates leave the two date editors as they are, since an invalid QDate is
    // skipped in the loop.
    struct Caso { const char* ano; bool filtrar, sinFecha; QDate desde, hasta; int filas; };
    // Worked out from the rows above: year 2030 without a date filter gives 1, 2 and 3; all years
    // on 10 May give 2030/1 and 2029/1; May 2030 with undated ones gives 1 and 3; from 1 June only
    // 2 is left.
    const Caso casos[] = {
        {"2030", false, true, {}, {}, 3},
        {"Todos", true, false, QDate(2030, 5, 10), QDate(2030, 5, 10), 2},
        {"2030", true, true, QDate(2030, 5, 1), QDate(2030, 5, 31), 2},
        {"2030", true, false, QDate(2030, 6, 1), QDate(2030, 5, 1), 1},   // the to-date follows the from-date
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.ano);
        w.anos->setCurrentIndex(w.anos->findText(QString::fromLatin1(c.ano)));
        w.filtrarFecha->setChecked(c.filtrar);
        w.incluirSinFecha->setChecked(c.sinFecha);
        if (c.desde.isValid()) {
            // The from-date goes in first. In the last case it is already 1 June when 1 May is
            // asked for as the to-date, which is the situation the check after the loop looks at.
            w.desde->setDate(c.desde);
            w.hasta->setDate(c.hasta);
        }
        w.RefrescarRejilla();
        EXPECT_EQ(filas(), c.filas);
    }
    EXPECT_EQ(w.hasta->date(), QDate(2030, 6, 1));
    // The total covers the rows shown and not the whole table: the last case leaves only groupage
    // 2 with its 6, while the year adds up to 10.
    EXPECT_EQ(w.grid()->footerText(QStringLiteral("TOTALBULTOS")), QStringLiteral("6"));
}

// Opens the groupage from the trip list and leaves it without saving, which must leave the tables
// as they were.
TEST_F(GrupajesVentanas, AccionGrupajeDeLaListaDeViajes)
{
    // Installed before the trip list is built and its action used; the last line of the test takes
    // the hook out again.
    InstalaVentanasGrupajes();
    // The demo's own groupages stay as they are.
    const int lineasAgrupadas = scalar("SELECT COUNT(*) FROM VIAJESLINEAS WHERE GRUPAJECODIGO IS NOT NULL").toInt();
    const int grupajes = scalar("SELECT COUNT(*) FROM GRUPAJES").toInt();
    TfrmViajesPrincipal lista(sesion);
    lista.anos->setCurrentIndex(lista.anos->findText(QString::number(viajes[0].first)));
    lista.filtrarFecha->setChecked(false);
    ASSERT_TRUE(lista.RefrescarRejilla());
    // Found by object name, which ties this test to the name "actGrupaje".
    auto* accion = lista.findChild<QAction*>(QStringLiteral("actGrupaje"));
    ASSERT_TRUE(accion);
    lista.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&lista));
    EXPECT_TRUE(accion->isEnabled());
    ASSERT_TRUE(lista.focusKey({{QStringLiteral("EMPRESA"), 1}, {QStringLiteral("ANO"), viajes[0].first},
                                {QStringLiteral("CODIGO"), viajes[0].second}}));
    accion->trigger();
    // trigger() returns nothing, so the new window is fetched from the window registry. The cast
    // gives null if another type of window is registered under that name, and the assertion stops
    // the test.
    QPointer<TfrmGrupaje> w = qobject_cast<TfrmGrupaje*>(widgets::openWindow(QStringLiteral("frmGrupaje")));
    ASSERT_TRUE(w);
    db::RecordSet& cargas = w->Modulo().Cargas();
    // Only the focused trip goes into the groupage, so the rows must match its legs alone and not
    // those of both trips.
    EXPECT_EQ(cargas.rowCount(),
              scalar(QStringLiteral("SELECT COUNT(*) FROM VIAJESLINEAS WHERE EMPRESA = 1 AND ANO = %1 AND CODVIAJE = %2")
                         .arg(viajes[0].first).arg(viajes[0].second)).toInt());
    // Closed without saving: nothing stays.
    dialogs.answer(6);
    // Leaving this way asks for confirmation, which the answer just set gives. The deferred
    // deletion is then forced, so the window is gone before the tables are counted.
    w->reject();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM VIAJESLINEAS WHERE GRUPAJECODIGO IS NOT NULL").toInt(), lineasAgrupadas);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM GRUPAJES").toInt(), grupajes);
    // The hook is held outside the fixture and would still be set in the tests that run after this
    // one.
    AccionesListaViajes().Grupaje = nullptr;
}

// Fills the window with sample values and saves its picture; it checks that the image can be
// written, not what it shows.
TEST_F(GrupajesVentanas, CapturaDelGrupaje)
{
    QPointer<TfrmGrupaje> w = NuevoGrupajeConViajes(sesion, viajes);
    ASSERT_TRUE(w);
    w->Modulo().Ficha().setValue(QStringLiteral("CODTRANSPORTISTA"), transportista);
    // Currency is not a built-in QVariant type, so it has to be wrapped with fromValue.
    w->Modulo().Ficha().setValue(QStringLiteral("COMISIONTRANSPORTISTA"), QVariant::fromValue(*Currency::parse("450")));
    w->Modulo().Ficha().setValue(QStringLiteral("REFERENCIA"), QStringLiteral("Grupaje Valencia - Madrid"));
    w->fields().load();
    w->resize(1200, 760);
    w->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
    // Gives the window a moment to finish its layout and painting after it is exposed, before it
    // is grabbed.
    QTest::qWait(100);
    const QImage foto = w->grab().toImage();
    // The picture in the source tree is replaced only when the variable is set; an ordinary run
    // writes to the temporary folder and leaves the sources untouched.
    const QString salida = qEnvironmentVariableIsSet("VELMORA_UPDATE_SCREENSHOTS")
                               ? QStringLiteral(VELMORA_SOURCE_DIR "/docs/screenshots/grupaje.png")
                               : QDir::temp().filePath(QStringLiteral("grupaje.png"));
    QDir().mkpath(QFileInfo(salida).absolutePath());
    EXPECT_TRUE(foto.save(salida));
    // Cancels through the module and not with reject(), since no answer for a leaving question is
    // scripted here.
    w->Modulo().Cancelar();
    delete w.data();
}

// Covers the two ways of adding a leg by hand, the quick box and the search dialog, and then its
// removal. The dialog works on the module of the open window, so what was joined through the box
// affects what it finds.
TEST_F(GrupajesVentanas, IncluirTransporteYBusquedaDeTrayectos)
{
    auto* w = new TfrmGrupaje(sesion);
    QPointer<TfrmGrupaje> guarda(w);
    ASSERT_TRUE(w->Nuevo());
    db::RecordSet& cargas = w->Modulo().Cargas();
    // A trip number without free legs adds nothing and the box keeps what was typed.
    w->incluir->setText(QStringLiteral("99999"));
    w->IncluirTransporte();
    EXPECT_EQ(cargas.rowCount(), 0);
    EXPECT_EQ(w->incluir->text(), QStringLiteral("99999"));
    // The trip's first free leg, then the box is emptied.
    w->incluir->setText(QString::number(viajes[1].second));
    QTest::mouseClick(w->incluirBoton, Qt::LeftButton);
    // One click joins a single leg, even when the trip has more.
    ASSERT_EQ(cargas.rowCount(), 1);
    EXPECT_EQ(cargas.asInt(QStringLiteral("VIAJECODIGO")), viajes[1].second);
    EXPECT_TRUE(w->incluir->text().isEmpty());

    // The search by trip number leaves out the leg already joined; accepting returns the rows.
    TfrmTrayectosBusqueda b(sesion, w->Modulo());
    EXPECT_EQ(b.windowTitle(), QStringLiteral("Búsqueda de trayectos"));
    // All years, because the count it is compared with below selects by trip number alone.
    b.anos->setCurrentIndex(b.anos->findText(QStringLiteral("Todos")));
    b.buscarPor->setCurrentIndex(0);
    b.texto->setText(QString::number(viajes[1].second));
    // Pressing Return in the text box must start the search by itself; the second search calls
    // Buscar() directly.
    QTest::keyClick(b.texto, Qt::Key_Return);
    db::RecordSet& r = w->Modulo().Encontrados();
    // One less than the trip's legs, for the leg joined above: a trip with three legs leaves two
    // to be found.
    const int libres = scalar(QStringLiteral("SELECT COUNT(*) FROM VIAJESLINEAS WHERE EMPRESA = 1 AND CODVIAJE = %1").arg(viajes[1].second)).toInt() - 1;
    EXPECT_EQ(r.rowCount(), libres);
    // A trip with a single leg leaves nothing to select, so the acceptance is checked only when
    // there are rows.
    if (libres > 0) {
        b.rejilla->selectAll();
        b.Acepta();
        EXPECT_EQ(b.result(), QDialog::Accepted);
        EXPECT_EQ(int(b.Trayectos.size()), libres);
    }
    // By a reference no leg holds: nothing.
    b.buscarPor->setCurrentIndex(3);
    // isHidden() is used because the dialog has not been shown: isVisible() would be false for
    // every child, while isHidden() tells which of the two boxes was hidden on purpose.
    EXPECT_TRUE(b.cliente->isHidden());
    EXPECT_FALSE(b.texto->isHidden());
    b.texto->setText(QStringLiteral("no-existe-esta-referencia"));
    b.Buscar();
    EXPECT_EQ(w->Modulo().Encontrados().rowCount(), 0);

    // Removing the leg leaves zero totals.
    cargas.first();
    // EliminarTrayecto takes no argument and works on the row chosen in the grid, so the leg is
    // selected first.
    w->cargas->selectRow(0);
    w->EliminarTrayecto();
    EXPECT_EQ(cargas.rowCount(), 0);
    EXPECT_EQ(w->Modulo().Ficha().asInt(QStringLiteral("TOTALBULTOS")), 0);
    w->Modulo().Cancelar();
    delete w;
}

// With this setting the groupage is written as soon as it is created, so cancelling can only undo
// what came after that.
TEST_F(GrupajesVentanas, CreadoAlMomentoQuedaAunqueSeCancele)
{
    ajustes.EmpresaAccionCrearRegistro = 1;
    sesion.EstableceEmpresa(ajustes);
    auto* w = new TfrmGrupaje(sesion);
    ASSERT_TRUE(w->Nuevo());
    const int ano = w->Modulo().Grupaje.ano, codigo = w->Modulo().Grupaje.codigo;
    // Counted before anything is saved: the row must already be in the table right after Nuevo().
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM GRUPAJES WHERE EMPRESA = 1 AND ANO = %1 AND CODIGO = %2").arg(ano).arg(codigo)).toInt(), 1);
    // A line number of -1 joins all the legs of the trip. FinTrayectos closes the batch, and the
    // rows are counted only after it.
    w->AddTrayecto(viajes[0].first, viajes[0].second, -1);
    w->FinTrayectos();
    EXPECT_GT(w->Modulo().Cargas().rowCount(), 0);
    dialogs.answer(6);   // leave without saving
    w->reject();
    // Deleted directly, so the window is gone before the tables are read; Qt drops a deletion
    // still pending for an object that is destroyed.
    delete w;
    // The empty groupage stays; the leg added later does not.
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM GRUPAJES WHERE EMPRESA = 1 AND ANO = %1 AND CODIGO = %2").arg(ano).arg(codigo)).toInt(), 1);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM VIAJESLINEAS WHERE GRUPAJECODIGO IS NOT NULL").toInt(), 0);
}

// Printing without any format must end in a message to the user and not in an exception or an
// empty printout.
TEST_F(GrupajesVentanas, ImprimirSinFormatoLoDice)
{
    // Both types have to go, or a remaining format would let the printing continue and the message
    // would not appear.
    exec("DELETE FROM INFORMESIMPRESION WHERE TIPO IN (4, 33)");
    exec("INSERT INTO GRUPAJES (EMPRESA, ANO, CODIGO) VALUES (1, 2030, 1)");
    TfrmGrupaje w(sesion);
    ASSERT_TRUE(w.Modifica(2030, 1));
    w.Imprimir();
    // A fatal check, because last() must not be called on an empty list.
    ASSERT_FALSE(dialogs.texts().isEmpty());
    EXPECT_EQ(dialogs.texts().last(), QStringLiteral("No existe ningún formato de grupaje definido."));
    w.Modulo().Cancelar();
}

// Tells a real reorder from an empty one: only the first may ask when leaving, and refusing to
// save must leave the stored order untouched.
TEST_F(GrupajesVentanas, ReordenarSinGuardarPreguntaAlSalir)
{
    exec(QStringLiteral("INSERT INTO GRUPAJES (EMPRESA, ANO, CODIGO) VALUES (1, 2030, 1)"));
    exec(QStringLiteral("UPDATE VIAJESLINEAS SET GRUPAJEANO = 2030, GRUPAJECODIGO = 1, GRUPAJEORDEN = CODVIAJE * 100 + NUMEROLINEA"
                        " WHERE EMPRESA = 1 AND ((ANO = %1 AND CODVIAJE = %2) OR (ANO = %3 AND CODVIAJE = %4))")
             .arg(viajes[0].first).arg(viajes[0].second).arg(viajes[1].first).arg(viajes[1].second));
    // The stored order as text, to be compared once the window is gone.
    const QString orden = deViajes("GRUPAJEORDEN");
    auto* w = new TfrmGrupaje(sesion);
    ASSERT_TRUE(w->Modifica(2030, 1));
    ASSERT_GE(w->Modulo().Cargas().rowCount(), 2);
    w->MueveTrayecto(0, 0);   // onto itself: nothing changes
    // No question is expected here; if one came, its text would be recorded and the check after
    // reject() would print it.
    dialogs.answer(7);
    w->reject();
    EXPECT_TRUE(dialogs.texts().isEmpty()) << dialogs.texts().join(QStringLiteral(" | ")).toStdString();
    ASSERT_TRUE(w->Modifica(2030, 1));
    w->MueveTrayecto(0, 1);
    dialogs.answer(7);   // "No": stays open with the new order
    w->reject();
    // The texts add up over the whole test, so a size of 1 also confirms that the first exit asked
    // nothing.
    ASSERT_EQ(dialogs.texts().size(), 1);
    EXPECT_EQ(dialogs.texts().last(), QStringLiteral("¿Desea salir sin guardar los cambios?"));
    dialogs.answer(6);   // "Sí": the order goes back to the saved one
    w->reject();
    delete w;
    EXPECT_EQ(deViajes("GRUPAJEORDEN"), orden);
}

// Checks which trips are handed over for the delivery notes: one entry per leg, taken from the
// selected groupages or, without a selection, from the focused one.
TEST_F(GrupajesVentanas, AlbaranesUnoPorTrayecto)
{
    exec(QStringLiteral("INSERT INTO GRUPAJES (EMPRESA, ANO, CODIGO, FECHA) VALUES (1, 2030, 1, '2030-01-01')"));
    exec(QStringLiteral("INSERT INTO GRUPAJES (EMPRESA, ANO, CODIGO, FECHA) VALUES (1, 2030, 2, '2030-01-02')"));
    // Trip 1's lines in groupage 1; trip 2's in groupage 2.
    for (int i = 0; i < 2; ++i)
        exec(QStringLiteral("UPDATE VIAJESLINEAS SET GRUPAJEANO = 2030, GRUPAJECODIGO = %1, GRUPAJEORDEN = NUMEROLINEA"
                            " WHERE EMPRESA = 1 AND ANO = %2 AND CODVIAJE = %3").arg(i + 1).arg(viajes[i].first).arg(viajes[i].second));
    // The expected number of entries for groupage 2, which holds exactly the legs of the second
    // trip.
    const int lineas2 = scalar(QStringLiteral("SELECT COUNT(*) FROM VIAJESLINEAS WHERE EMPRESA = 1 AND ANO = %1 AND CODVIAJE = %2")
                                   .arg(viajes[1].first).arg(viajes[1].second)).toInt();
    TfrmGrupajesPrincipal w(sesion);
    w.anos->setCurrentIndex(w.anos->findText(QStringLiteral("2030")));
    w.filtrarFecha->setChecked(false);
    w.RefrescarRejilla();
    // No selection: the focused groupage only, its trip once per leg.
    ASSERT_TRUE(w.focusKey({{QStringLiteral("ANO"), 2030}, {QStringLiteral("CODIGO"), 2}}));
    // Clearing the selection keeps the focused row, and that row is what ViajesAlbaranes falls
    // back on.
    w.grid()->clearSelection();
    const TViajesId v = w.ViajesAlbaranes();
    // The same trip is repeated and not merged: three legs give three entries with the same
    // number.
    ASSERT_EQ(v.size(), lineas2);
    for (const TIdViaje& id : v) EXPECT_EQ(id.Numero, viajes[1].second);
    // Both selected: the legs of both.
    w.grid()->selectAll();
    // Year 2030 is filtered and only two groupages are expected in it, so selecting all picks the
    // two inserted above.
    EXPECT_EQ(w.Seleccionados().size(), 2);
    EXPECT_EQ(w.ViajesAlbaranes().size(), lineas());
}

// The legs grid keeps each user's layout: restored with the groupage, kept across re-reads of
// the legs, saved when the window goes; the designed one comes back on request.
TEST_F(GrupajesVentanas, RejillaDeCargasConLaConfiguracionDeCadaUsuario)
{
    sesion.ModoSeguridad = TModoSeguridad::msInterno;
    // Each user hides a different column, so a layout that reached the wrong user would be
    // noticed.
    const QMap<int, QString> ocultas{{7, QStringLiteral("MERCANCIADESCRIPCION")}, {8, QStringLiteral("BULTOSNUM")}};
    // The column is looked up by its field name, so the check does not depend on its position.
    const auto oculta = [](TfrmGrupaje& w, const QString& campo) { return w.cargas->isColumnHidden(w.cargas->columnOf(campo)); };
    // First round: each user opens the window, hides a column and leaves. The unique_ptr destroys
    // the window at the end of each pass, which is when the layout is saved.
    for (const int usuario : {7, 8}) {
        sesion.Usuario = usuario;
        auto w = std::make_unique<TfrmGrupaje>(sesion);
        ASSERT_TRUE(w->Nuevo());
        w->AddTrayecto(viajes[0].first, viajes[0].second, -1);
        w->FinTrayectos();
        // Both columns start visible for both users; for user 8 this also shows that the layout
        // saved by user 7 is not picked up.
        for (const QString& campo : ocultas) EXPECT_FALSE(oculta(*w, campo)) << campo.toStdString();
        w->cargas->setColumnHidden(w->cargas->columnOf(ocultas[usuario]), true);
        // Another trip's legs read again: the columns stay as the user left them.
        w->AddTrayecto(viajes[1].first, viajes[1].second, -1);
        w->FinTrayectos();
        ASSERT_EQ(w->Modulo().Cargas().rowCount(), lineas());
        EXPECT_TRUE(oculta(*w, ocultas[usuario]));
    }
    // One row for each user under the same grid name.
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM USUARIOGRIDCONFIG WHERE GRID = 'frmGrupaje.cxvwCargas'").toInt(), 2);
    // Second round in the opposite order, so the result has to follow the current user and not
    // whoever saved last. The user is set before the window is built.
    for (const int usuario : {8, 7}) {
        sesion.Usuario = usuario;
        TfrmGrupaje w(sesion);
        ASSERT_TRUE(w.Nuevo());
        // For user 8 only BULTOSNUM may be hidden, and for user 7 only MERCANCIADESCRIPCION.
        for (const int otro : {7, 8}) EXPECT_EQ(oculta(w, ocultas[otro]), otro == usuario) << usuario << " " << otro;
        w.cargas->restoreDefaultLayout();
        for (const QString& campo : ocultas) EXPECT_FALSE(oculta(w, campo)) << campo.toStdString();
        EXPECT_TRUE(oculta(w, QStringLiteral("KILOMETROS")));   // not among the designed columns
    }
}

// "Exportar" proposes the list's file in the company's starting folder and writes it there.
TEST_F(GrupajesVentanas, ExportarEmpiezaEnLaCarpetaDeLaEmpresa)
{
    QTemporaryDir carpeta;
    ASSERT_TRUE(carpeta.isValid());
    ajustes.RDPRutaInicialGestor = carpeta.path();
    // The changed folder reaches the list through the session, so it is handed over before the
    // list is built.
    sesion.EstableceEmpresa(ajustes);
    TfrmGrupajesPrincipal lista(sesion);
    const QString fichero = carpeta.filePath(QStringLiteral("Grupajes.xlsx"));
    // The scripted answer is the same path the window should propose, so one name serves for both
    // checks.
    dialogs.files.push_back(fichero);
    lista.exportar->trigger();
    // Compares the whole list, so it also fails if the picker was opened twice or not at all.
    EXPECT_EQ(dialogs.propuestos, QStringList{fichero});
    // QFileInfo gives size 0 for a file that does not exist, so this covers both a missing and an
    // empty export.
    EXPECT_GT(QFileInfo(fichero).size(), 0);
}

} // namespace
