// The forwarding windows: a file created with a declaration and a trip through its dialogs,
// the declaration window's accept checks and VAT boxes, exporters, the year box and the menu.
#include <gtest/gtest.h>

#include <QLocale>
#include <functional>

#include <QAbstractItemModel>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include "core/ContextoSesion.h"
#include "core/Empresa.h"
#include "core/IDialogs.h"
#include "core/tests/ScriptedDialogs.h"
#include "logistics/ui/TransitarioFacturar.h"
#include "logistics/ui/VentanasTransitario.h"
#include "masterdata/ui/BusquedaDirectorioVentana.h"
#include "masterdata/ui/VentanasClientes.h"
#include "testsupport/TestDatabase.h"
#include "testsupport/DemoEmpresa.h"
#include "tools/DemoGenerator.h"
#include "widgets/GridView.h"
#include "widgets/Permission.h"
#include "widgets/VelEditComboButton.h"
#include "widgets/WindowRegistry.h"
#include "base/Reloj.h"

using namespace logistics;

namespace {

// Dereferences the parse result with no check, so the literal must be a valid amount. It is
// written with a decimal point, as in C("138.4"), unlike the Spanish text typed into the windows.
Currency C(const char* s) { return *Currency::parse(s); }

// Runs `accion` on the next modal dialog of type T (and that object name, when given) once it
// is shown.
template <class T, class F>
void alAbrir(F accion, const QString& nombre = {})
{
    // A modal dialog blocks its caller, so the action has to be queued before the call that opens
    // it. The zero timer then fires inside the dialog's own event loop. The lambda holds copies of
    // the action and the name because this function has returned by then.
    QTimer::singleShot(0, [accion, nombre] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* d = qobject_cast<T*>(w); d && d->isVisible() && (nombre.isEmpty() || d->objectName() == nombre)) {
                // Runs while the dialog's loop is still active, so the action must close the
                // dialog itself or the call that opened it does not return. The first match ends
                // the search, so one call to this helper serves one dialog.
                accion(d);
                return;
            }
        // Reached when the timer fires and no visible dialog matches. The search is not repeated,
        // so a dialog shown later gets no action.
        ADD_FAILURE() << "no dialog " << nombre.toStdString();
    });
}

// Fixture for the forwarding windows. GoogleTest builds a new one for each test, so rows, session
// and recorded dialogs do not carry over; a test adds the rows it needs to the one company,
// customer and exporter inserted here.
class VentanasTransitario : public ::testing::Test {
protected:
    // The company row goes in before its settings are read into the session, and the session is
    // complete before it becomes the one used for permissions.
    void SetUp() override
    {
        exec(QStringLiteral("INSERT INTO EMPRESAS (CODIGO, RAZONSOCIAL, TIPOIVA) VALUES (1, 'Principal', 21)"));
        exec(QStringLiteral("INSERT INTO CLIENTES (EMPRESA, CODIGO, NOMBRE) VALUES (1, 7, 'Naranjas Safor')"));
        exec(QStringLiteral("INSERT INTO EXPORTADORES (EMPRESA, CODIGO, NOMBRE) VALUES (1, 1, 'Citricos Export')"));
        sesion.EstableceEmpresa(LeeAjustesEmpresa(database.connection(), 1));
        widgets::setPermissionSession(&sesion);
    }
    // Runs after the test body, when windows declared on its stack are already gone. What remains
    // are heap windows opened through the lists and buttons, including those left behind when an
    // ASSERT ends a test early.
    void TearDown() override
    {
        // Skips widgets with a parent, which the parent deletes, and popups. Deletion is deferred,
        // so the widget list being walked does not change under the loop.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (!w->parentWidget() && w->windowType() != Qt::Popup) w->deleteLater();
        // No event loop runs at this point, so the deferred deletions are delivered by hand. They
        // must finish before the permission session is withdrawn and the fixture's members are
        // destroyed.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        widgets::setPermissionSession(nullptr);
    }
    void exec(const QString& sql) { testsupport::exec(database.connection(), sql); }
    QVariant valor(const QString& sql) { return testsupport::scalar(database.connection(), sql); }

    // Member order matters: the session takes this database's connection, so the database must be
    // constructed first and destroyed after it.
    testsupport::TestDatabase database;
    TContextoSesion sesion{database.connection(), database.connection()};
    // Stands in for the message boxes: it records what was shown and hands out the answers queued
    // with answer(), in the order they were queued.
    ScriptedDialogs dialogs;
};

TEST_F(VentanasTransitario, DuaConComprobacionesYCasillasDeIva)
{
    TfrmDuas w(sesion);
    w.Nueva();
    // The seeded company has no declarations, so the proposed reference is number 1 of the current
    // year.
    EXPECT_EQ(w.referencia->text(), QStringLiteral("D%1/1").arg(reloj::hoy().year()));
    // The checks come in order: import/export first, even with no customer nor exporter.
    w.aceptar->click();
    EXPECT_EQ(dialogs.shown.last().text, QStringLiteral("No puede aceptar una dua sin especificar si es Import/Export"));
    // Selects by the item's data, "E", and not by its visible text, so the test does not depend on
    // the wording.
    w.importExport->setCurrentIndex(w.importExport->findData(QStringLiteral("E")));
    w.aceptar->click();
    EXPECT_EQ(dialogs.shown.last().text, QStringLiteral("No puede aceptar una dua sin Cliente"));
    w.cliente->SetValue(QStringLiteral("7"));
    w.aceptar->click();
    EXPECT_EQ(dialogs.shown.last().text, QStringLiteral("No puede aceptar una dua sin Exportador"));
    // Three rejected accepts have left no row behind: the checks run before anything is written.
    EXPECT_EQ(valor(QStringLiteral("SELECT COUNT(*) FROM DUAS")).toInt(), 0);

    // A new exporter saved from the declaration window is offered (and taken, none being chosen).
    emit w.exportador->ButtonClick();
    // The button opens the exporter window on the heap and returns, so it is fetched by its
    // registered name. A null result means it did not open, and the ASSERT stops before it is
    // used.
    auto* e = qobject_cast<TfrmExportadores*>(widgets::openWindow(QStringLiteral("frmExportadores")));
    ASSERT_TRUE(e);
    e->nombre->setText(QStringLiteral("Agrios Levante"));
    e->aceptar->click();
    EXPECT_EQ(w.exportador->Text(), QStringLiteral("Agrios Levante"));
    // Code 1 belongs to the seeded exporter, so the new one is stored as 2.
    EXPECT_EQ(w.exportador->Value(), QStringLiteral("2"));
    // Goes back to the seeded exporter before the amounts are entered.
    w.exportador->SetValue(QStringLiteral("1"));
    w.comision->setText(QStringLiteral("100"));
    w.comisionIva->setChecked(true);
    w.solicito->setText(QStringLiteral("50"));
    w.arancel->setText(QStringLiteral("300"));
    w.ivaDua->setText(QStringLiteral("63"));
    // Moves the typed values into the module, which works out the totals checked below. Only the
    // commission has its VAT box ticked, so 100 is not exempt; 50 + 300 + 63 = 413 is exempt, and
    // together they make 513.
    w.LeeEditores();
    EXPECT_EQ(w.Modulo().Dua().asCurrency("TOTALNOEXENTO"), C("100"));
    EXPECT_EQ(w.Modulo().Dua().asCurrency("TOTALEXENTO"), C("413"));
    EXPECT_EQ(w.Modulo().Dua().asCurrency("TOTAL"), C("513"));
    w.aceptar->click();
    EXPECT_EQ(valor(QStringLiteral("SELECT TOTAL FROM DUAS")).value<Currency>(), C("513"));
    // The box stores the company's rate.
    EXPECT_EQ(valor(QStringLiteral("SELECT IMPORTEIVA FROM DUAS")).value<Currency>(), C("21"));
    // The box for this amount was left unticked, so its rate is stored as 0, beside the 21 stored
    // for the commission.
    EXPECT_EQ(valor(QStringLiteral("SELECT SOLICITOIVA FROM DUAS")).value<Currency>(), C("0"));
}

TEST_F(VentanasTransitario, DuaClienteYExportadorComoSeleccionConFichaNueva)
{
    TfrmDuas w(sesion);
    w.Nueva();
    // A code typed shows the name; one nobody has shows none and counts as no customer.
    w.cliente->SetValue(QStringLiteral("7"));
    EXPECT_EQ(w.cliente->Text(), QStringLiteral("Naranjas Safor"));
    w.exportador->SetValue(QStringLiteral("1"));
    EXPECT_EQ(w.exportador->Text(), QStringLiteral("Citricos Export"));
    w.cliente->SetValue(QStringLiteral("99"));
    EXPECT_TRUE(w.cliente->Text().isEmpty());
    // Empties the box again, because a newly saved customer is taken over only when none is
    // chosen, which is the case tested next.
    w.cliente->SetValue(QString());

    // The customer button opens one new customer window; a second click only brings it forward.
    emit w.cliente->ButtonClick();
    auto* ficha = qobject_cast<masterdata::TfrmCliente*>(widgets::openWindow(QStringLiteral("frmCliente")));
    ASSERT_TRUE(ficha);
    emit w.cliente->ButtonClick();
    EXPECT_EQ(widgets::openWindow(QStringLiteral("frmCliente")), ficha);
    // Counts the customer windows among all widgets, since the lookup by name returns a single
    // window and would not reveal a duplicate.
    int fichas = 0;
    for (QWidget* v : QApplication::allWidgets()) fichas += qobject_cast<masterdata::TfrmCliente*>(v) != nullptr;
    EXPECT_EQ(fichas, 1);
    ficha->nombre->setText(QStringLiteral("Frutas del Turia"));
    ficha->aceptar->click();
    // The code is given on saving, so it is read back from the table by name. If nothing was saved
    // the query gives 0, and the ASSERT prints the dialogs shown, which may say why.
    const int nuevo = valor(QStringLiteral("SELECT CODIGO FROM CLIENTES WHERE NOMBRE = 'Frutas del Turia'")).toInt();
    ASSERT_GT(nuevo, 0) << dialogs.texts().join(" | ").toStdString();
    // With no customer chosen the new one is taken and named.
    EXPECT_EQ(w.cliente->Value(), QString::number(nuevo));
    EXPECT_EQ(w.cliente->Text(), QStringLiteral("Frutas del Turia"));
    w.LeeEditores();
    // The names seen in the boxes are for the user; what reaches the record is the code, here the
    // new customer's and exporter 1.
    EXPECT_EQ(w.Modulo().Dua().asInt("CLIENTE"), nuevo);
    EXPECT_EQ(w.Modulo().Dua().asInt("EXPORTADOR"), 1);
}

TEST_F(VentanasTransitario, BuscarDuasPorClienteYExportador)
{
    const QString ano = QString::number(reloj::hoy().year());
    exec(QStringLiteral("INSERT INTO CLIENTES (EMPRESA, CODIGO, NOMBRE) VALUES (1, 8, 'Huerta Norte')"));
    exec(QStringLiteral("INSERT INTO EXPORTADORES (EMPRESA, CODIGO, NOMBRE) VALUES (1, 2, 'Agrios Levante')"));
    // Each string holds code, customer and exporter. Customer 7 has declarations 1 and 2, customer
    // 8 has 3; exporter 1 has the first and exporter 2 the other two.
    for (const char* fila : {"1, 7, 1", "2, 7, 2", "3, 8, 2"})
        exec(QStringLiteral("INSERT INTO DUAS (EMPRESA, ANO, CODIGO, CLIENTE, EXPORTADOR, TOTAL) VALUES (1, '%1', %2, 0)")
                 .arg(ano, QString::fromLatin1(fila)));
    TfrmDuasBuscar b(sesion);
    // Lookups only: no button beside them.
    EXPECT_FALSE(b.cliente->Boton()->isVisibleTo(&b));
    // isVisibleTo asks whether the button would show if the window did. The window is not shown in
    // this test, so isVisible would be false in any case and prove nothing.
    EXPECT_FALSE(b.exportador->Boton()->isVisibleTo(&b));
    struct Caso {
        const char *cliente, *exportador;
        int filas;
    };
    // An empty value means no restriction, and two values must both match: 7 gives declarations 1
    // and 2, exporter 2 gives 2 and 3, 7 with 2 leaves one, and 8 with 1 none. The same window
    // serves the whole series, so emptying a box must also drop the criterion used in the search
    // before.
    for (const Caso& c : {Caso{"", "", 3}, Caso{"7", "", 2}, Caso{"", "2", 2}, Caso{"7", "2", 1}, Caso{"8", "1", 0}}) {
        b.cliente->SetValue(QString::fromLatin1(c.cliente));
        b.exportador->SetValue(QString::fromLatin1(c.exportador));
        b.Buscar();
        EXPECT_EQ(b.rejilla->model()->rowCount(), c.filas) << c.cliente << "/" << c.exportador;
    }
    EXPECT_EQ(b.exportador->Text(), QStringLiteral("Citricos Export"));
}

TEST_F(VentanasTransitario, FicheroConDuaYViajeDesdeSusDialogos)
{
    const QDate hoy = reloj::hoy();
    // The declaration is stored with its totals but without the separate amounts behind them,
    // which matters when it is edited further down.
    exec(QStringLiteral("INSERT INTO DUAS (EMPRESA, ANO, CODIGO, CLIENTE, EXPORTADOR, FECHA, DUA, TOTAL, TOTALEXENTO, TOTALNOEXENTO) "
                        "VALUES (1, '%1', 1, 7, 1, '%2', '16ES0046', 513, 413, 100)").arg(hoy.year()).arg(hoy.toString(Qt::ISODate)));
    // Base 200 at 21 % makes 242. The different base and total show which of the two the file adds
    // up.
    exec(QStringLiteral("INSERT INTO VIAJES (EMPRESA, ANO, CODIGO, CODCLIENTE, FECHAESTIMADACARGA, BASEIMPONIBLE, BASE1, TIPOIVA1, TOTAL) "
                        "VALUES (1, %1, 3, 7, '%2', 200, 200, 21, 242)").arg(hoy.year()).arg(hoy.toString(Qt::ISODate)));

    TfrmTransitarioPrincipal* lista = AbreTransitarios(sesion);
    ASSERT_TRUE(lista);
    // The list starts on the current year, with the entry for all years in last place.
    EXPECT_EQ(lista->anos->currentText(), QString::number(hoy.year()));
    EXPECT_EQ(lista->anos->itemText(lista->anos->count() - 1), QStringLiteral("Todos"));
    EXPECT_EQ(lista->model()->rowCount(), 0);
    lista->nuevo->trigger();
    auto* w = qobject_cast<TfrmTransitario*>(widgets::openWindow(QStringLiteral("frmTransitario")));
    ASSERT_TRUE(w);
    // "Nuevo" again brings the same window to the front.
    lista->nuevo->trigger();
    EXPECT_EQ(widgets::openWindow(QStringLiteral("frmTransitario")), w);

    w->cliente->SetValue(QStringLiteral("7"));
    // Typed as a Spanish user would, with a point for thousands and a comma for decimals, so
    // LeeEditores has to read 1.000,00 as one thousand.
    w->flete->setText(QStringLiteral("1.000,00"));
    w->cambio->setText(QStringLiteral("0,9250"));
    w->dolares->setChecked(true);
    w->thc->setText(QStringLiteral("10"));
    w->thcIva->setChecked(true);
    w->LeeEditores();
    // With the dollar box ticked the freight is converted: 1000 × 0.9250 = 925.
    EXPECT_EQ(w->Modulo().Totales().FleteEnEuros, C("925"));

    // Queued before the click, which does not return until the dialog has closed.
    alAbrir<TfrmTransitarioAnadirDua>([](TfrmTransitarioAnadirDua* d) {
        // The one declaration of customer 7 is on offer. A chosen row is needed before accepting.
        EXPECT_EQ(d->rejilla->rowCount(), 1);
        d->rejilla->selectRow(0);
        d->Aceptar();
    });
    w->anadirDua->click();
    alAbrir<TfrmTransitarioAnadirViaje>([](TfrmTransitarioAnadirViaje* d) {
        EXPECT_EQ(d->rejilla->rowCount(), 1);
        d->rejilla->selectRow(0);
        d->Aceptar();
    });
    w->anadirViaje->click();
    ASSERT_EQ(w->duas->rowCount(), 1);
    ASSERT_EQ(w->viajes->rowCount(), 1);
    EXPECT_EQ(w->duas->item(0, 0)->text(), QStringLiteral("16ES0046"));
    // The trip is shown as year and code, the code padded to five digits: 3 becomes 00003.
    EXPECT_EQ(w->viajes->item(0, 0)->text(), QStringLiteral("%1/00003").arg(hoy.year()));
    const TTransitario& t = w->Modulo().Totales();
    // Freight 925, THC 10, declaration 513 and trip 200 make 1648. The trip enters with its base
    // of 200, not with its 242 including VAT.
    EXPECT_EQ(t.Total, C("925") + C("10") + C("513") + C("200"));
    // The two parts add up to the total: 10 + 100 + 200 = 310 not exempt and 925 + 413 = 1338
    // exempt, 1648 together. The declaration contributes to both sides with its own split.
    EXPECT_EQ(t.TotalNoExento, C("10") + C("100") + C("200"));
    EXPECT_EQ(t.TotalExento, C("925") + C("413"));

    // An other concept: the truck rows shown for a truck shipment.
    alAbrir<TfrmTransitarioVarios>([](TfrmTransitarioVarios* d) {
        EXPECT_FALSE(d->matricula->isVisibleTo(d));
        // Changing the type swaps the fields on offer: the truck's plate appears and the container
        // goes.
        d->tipo->setCurrentText(QStringLiteral("ENVIO CAMION"));
        EXPECT_TRUE(d->matricula->isVisibleTo(d));
        EXPECT_FALSE(d->contenedor->isVisibleTo(d));
        d->descripcion->setText(QStringLiteral("Camión a puerto"));
        d->importe->setText(QStringLiteral("20"));
        d->matricula->setText(QStringLiteral("4321-BCD"));
        d->findChild<QPushButton*>(QStringLiteral("btnAceptar"))->click();
    });
    // Blocks until the action queued above has filled in and accepted the dialog; the new concept
    // is then a row in the grid.
    w->NuevoVario();
    ASSERT_EQ(w->varios->rowCount(), 1);

    // Removing asks; No keeps the link.
    w->duas->selectRow(0);
    // The answer must be queued before the removal asks its question.
    dialogs.answer(idNo);
    w->QuitaDuaActual();
    EXPECT_EQ(dialogs.shown.last().text, QStringLiteral("¿Está seguro de querer quitar el DUA del transitario?"));
    EXPECT_EQ(w->duas->rowCount(), 1);
    EXPECT_TRUE(w->Modificado());

    w->aceptar->click();
    // The links are written when the file is accepted, so these queries also show that the
    // declaration refused for removal is still attached.
    EXPECT_EQ(valor(QStringLiteral("SELECT COUNT(*) FROM TRANSITARIODUAS WHERE TRANSITARIOCODIGO = 1")).toInt(), 1);
    EXPECT_EQ(valor(QStringLiteral("SELECT COUNT(*) FROM TRANSITARIOVIAJES WHERE TRANSITARIOCODIGO = 1 AND VIAJECODIGO = 3")).toInt(), 1);
    // The earlier 1648 plus the 20 of the added concept.
    EXPECT_EQ(valor(QStringLiteral("SELECT TOTAL FROM TRANSITARIO")).value<Currency>(), C("1668"));
    EXPECT_EQ(valor(QStringLiteral("SELECT THCIVA FROM TRANSITARIO")).value<Currency>(), C("21"));
    EXPECT_EQ(valor(QStringLiteral("SELECT MATRICULACAMION FROM TRANSITARIOVARIOS WHERE TIPO = 'ENVIO CAMION'")).toString(),
              QStringLiteral("4321-BCD"));
    // Delivers pending deletions, so that a closed window is really gone before another with the
    // same name is looked up.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The test does not refresh the list itself: the saved file has to appear there as a result of
    // accepting the window.
    EXPECT_EQ(lista->model()->rowCount(), 1);

    // A declaration saved while the file is open in its window updates the file's totals.
    ASSERT_TRUE(lista->focusKey({{QStringLiteral("ANO"), QString::number(hoy.year())}, {QStringLiteral("CODIGO"), 1}}));
    lista->modificar->trigger();
    auto* abierto = qobject_cast<TfrmTransitario*>(widgets::openWindow(QStringLiteral("frmTransitario")));
    ASSERT_TRUE(abierto) << dialogs.texts().join("|").toStdString();
    // Opening and loading a file must not count as a change, or closing it below would ask a
    // question.
    EXPECT_FALSE(abierto->Modificado());
    EXPECT_EQ(abierto->Modulo().Totales().TotalDuas, C("513"));
    {
        // The inner scope destroys the declaration window before the file's totals are checked.
        TfrmDuas d(sesion);
        ASSERT_TRUE(d.Modificar(QString::number(hoy.year()), 1));
        // The stored declaration has no import/export value, and accepting without one is rejected
        // by the first check.
        d.importExport->setCurrentIndex(d.importExport->findData(QStringLiteral("I")));
        // The totals are worked out again from the separate amounts. Those were not stored, so the
        // duty of 600 is the whole new total, replacing 513, and it is exempt.
        d.arancel->setText(QStringLiteral("600"));
        d.aceptar->click();
    }
    EXPECT_EQ(abierto->Modulo().Totales().TotalDuas, C("600"));
    EXPECT_EQ(abierto->Modulo().Totales().ExentoDuas, C("600"));
    abierto->close();   // nothing changed: no question
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // After the close and the delivered deletion the name no longer resolves to a window.
    EXPECT_EQ(widgets::openWindow(QStringLiteral("frmTransitario")), nullptr);

    // Invoicing an invoiced file creates nothing and still ends with its notice.
    exec(QStringLiteral("UPDATE TRANSITARIO SET FACTURASERIE = 'T', FACTURAANO = 2025, FACTURANUMERO = 4"));
    // The row was changed by SQL, behind the list's back, so the list is filtered again before the
    // file is focused.
    lista->FiltraAno();
    lista->focusKey({{QStringLiteral("ANO"), QString::number(hoy.year())}, {QStringLiteral("CODIGO"), 1}});
    alAbrir<TfrmTransitarioFacturar>([](TfrmTransitarioFacturar* d) { d->aceptar->click(); });
    // False because no invoice was made, even though the dialog was accepted.
    EXPECT_FALSE(lista->Facturar());
    EXPECT_EQ(valor(QStringLiteral("SELECT COUNT(*) FROM FACTURAS")).toInt(), 0);
    EXPECT_EQ(dialogs.shown.last().text, QStringLiteral("Facturación terminada."));
    lista->close();
}

// The line dialogs of a forwarding file and a declaration: cancelling a changed line asks their
// question, No keeps the dialog open and Yes closes it with nothing added; an untouched line
// closes without a question.
TEST_F(VentanasTransitario, CancelarUnaLineaCambiadaPreguntaAntes)
{
    struct Caso {
        const char* dialogo;
        QString pregunta;
        // Expected default button, compared with the value the recorded dialog gives.
        int botonDefecto;
    };
    // The texts are compared whole, so the differences between them, such as the accent on "Está"
    // and \r\n against \r, are part of what is checked.
    const Caso casos[] = {
        {"frmTransitarioVarios", QStringLiteral("¿Está seguro de querer cancelar la modificación de este concepto?"), 2},
        {"frmInspeccion", QStringLiteral("¿Esta seguro de querer cancelar?\r\nSi cancela perderá los últimos cambios realizados."), 1},
        {"frmDuaVarios", QStringLiteral("¿Esta seguro de querer cancelar?\rSi cancela puede perder los últimos cambios realizados."), 1},
    };
    // Both windows stay open through the loop, so a line added by mistake in one case would still
    // be in its grid.
    TfrmTransitario fichero(sesion);
    fichero.nueva();
    TfrmDuas dua(sesion);
    dua.Nueva();
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.dialogo);
        const QString nombre = QString::fromLatin1(caso.dialogo);
        // The grid that would receive the line if the dialog were accepted.
        QTableWidget* lineas = nombre == QLatin1String("frmTransitarioVarios") ? fichero.varios
                               : nombre == QLatin1String("frmInspeccion")      ? dua.inspecciones
                                                                               : dua.varios;
        // Opens the line dialog the way its window offers it, and returns when the dialog has
        // closed. The action for the dialog must therefore be queued first.
        const auto abre = [&] {
            if (nombre == QLatin1String("frmTransitarioVarios")) fichero.NuevoVario();
            else if (nombre == QLatin1String("frmInspeccion")) dua.findChild<QPushButton*>(QStringLiteral("grdInspeccionesNuevo"))->click();
            else dua.findChild<QPushButton*>(QStringLiteral("grdVariosNuevo"))->click();
        };
        // Looks for a plain QDialog by object name, so one helper covers three dialog classes.
        const auto enDialogo = [nombre](std::function<void(QDialog*)> accion) { alAbrir<QDialog>(accion, nombre); };

        // Untouched: Cancelar closes it at once.
        const qsizetype vistos = dialogs.shown.size();
        // Cancelling with nothing typed must leave the count of recorded dialogs as it was.
        enDialogo([](QDialog* d) { d->findChild<QPushButton*>(QStringLiteral("btnCancelar"))->click(); });
        abre();
        EXPECT_EQ(dialogs.shown.size(), vistos);

        // Changed: No keeps it open with the change, Yes closes it and nothing is added.
        bool seguiaAbierto = false;
        // The flag is captured by reference. That works because the action runs inside abre(),
        // while this loop iteration's variables still exist.
        enDialogo([this, &seguiaAbierto](QDialog* d) {
            d->findChild<QLineEdit*>(QStringLiteral("edImporte"))->setText(QStringLiteral("12,50"));
            dialogs.answer(idNo);
            d->findChild<QPushButton*>(QStringLiteral("btnCancelar"))->click();
            // Noted inside the action, after No was given, because once abre() returns the dialog
            // has closed and this can no longer be seen.
            seguiaAbierto = d->isVisible() && d->findChild<QLineEdit*>(QStringLiteral("edImporte"))->text() == QStringLiteral("12,50");
            // The second attempt goes through close() instead of the Cancel button, so both ways
            // out must ask the same question.
            dialogs.answer(idYes);
            d->close();
        });
        abre();
        EXPECT_TRUE(seguiaAbierto);
        // Two questions, one answered No and one Yes. Stops here if the count differs, since the
        // loop below relies on it.
        ASSERT_EQ(dialogs.shown.size(), vistos + 2);
        for (qsizetype i = vistos; i < dialogs.shown.size(); ++i) {
            EXPECT_EQ(dialogs.shown[i].text, caso.pregunta);
            EXPECT_EQ(dialogs.shown[i].buttons(), mbYesNo);
            EXPECT_EQ(dialogs.shown[i].defaultButton(), caso.botonDefecto);
        }
        EXPECT_EQ(lineas->rowCount(), 0);
    }
}

TEST_F(VentanasTransitario, FacturarDesdeLaLista)
{
    // The series is set in the table, but the session still has the settings read in SetUp, so
    // they must be loaded again.
    exec(QStringLiteral("UPDATE EMPRESAS SET SERIETRANSITARIO = 'T'"));
    sesion.EstableceEmpresa(LeeAjustesEmpresa(database.connection(), 1));
    const int ano = reloj::hoy().year();
    exec(QStringLiteral("INSERT INTO TRANSITARIO (EMPRESA, ANO, CODIGO, CLIENTE, FECHA, FLETE, FLETEENDOLARES, FLETECAMBIO, THC, "
                        "THCIVA) VALUES (1, '%1', 5, 7, '%1-02-01', 100, 'True', 0.9, 40, 21)").arg(ano));
    TfrmTransitarioPrincipal* lista = AbreTransitarios(sesion);
    ASSERT_TRUE(lista);
    // Used to focus the file and, later, to check that the list is still on it after invoicing.
    const QVariantMap clave{{QStringLiteral("ANO"), QString::number(ano)}, {QStringLiteral("CODIGO"), 5}};
    ASSERT_TRUE(lista->focusKey(clave));

    // Cancelling the dialog invoices nothing.
    alAbrir<TfrmTransitarioFacturar>([](TfrmTransitarioFacturar* d) { d->cancelar->click(); });
    EXPECT_FALSE(lista->Facturar());
    // Both signs of a cancelled dialog: Facturar returns false and no invoice row exists.
    EXPECT_EQ(valor(QStringLiteral("SELECT COUNT(*) FROM FACTURAS")).toInt(), 0);

    alAbrir<TfrmTransitarioFacturar>([ano](TfrmTransitarioFacturar* d) {
        EXPECT_EQ(d->windowTitle(), QStringLiteral("Facturar transitario"));
        EXPECT_EQ(d->tipoFacturacion->currentText(), QStringLiteral("Detallada"));
        // For a single file the kind of invoice is shown but cannot be changed.
        EXPECT_FALSE(d->tipoFacturacion->isEnabled());
        EXPECT_EQ(d->fecha->date(), reloj::hoy());
        // Differs from the file's own date, 1 February, and from today's date offered by the
        // dialog unless today is the 3rd, so the stored invoice shows which one was used.
        d->fecha->setDate(QDate(ano, 2, 3));
        d->aceptar->click();
    });
    EXPECT_TRUE(lista->Facturar());
    EXPECT_EQ(dialogs.shown.last().text, QStringLiteral("Facturación terminada."));
    // Series T of the company, first number, customer 7.
    EXPECT_EQ(valor(QStringLiteral("SELECT SERIE || '/' || NUMERO || '/' || CLICODIGO FROM FACTURAS")).toString(), QStringLiteral("T/1/7"));
    EXPECT_EQ(valor(QStringLiteral("SELECT FECHA FROM FACTURAS")).toDate(), QDate(ano, 2, 3));
    // Freight 100 dollars at 0.9 → 90.0000 exempt; THC 40 at 21 %.
    EXPECT_EQ(valor(QStringLiteral("SELECT LIST(CONCEPTO || '=' || CAST(PRECIO AS NUMERIC(18,4)) || '@' || TIPOIVA, '|') "
                                   "FROM (SELECT CONCEPTO, PRECIO, TIPOIVA FROM FACTURASLINEAS ORDER BY ORDEN)")).toString(),
              QStringLiteral("T%1/5 Flete =90.0000@0.0000|T%1/5 THC =40.0000@21.0000").arg(ano));
    // 90 exempt plus 40 × 1.21 = 48.40 makes 138.40.
    EXPECT_EQ(valor(QStringLiteral("SELECT TOTAL FROM FACTURAS")).value<Currency>(), C("138.4"));
    EXPECT_EQ(valor(QStringLiteral("SELECT FACTURASERIE || '/' || FACTURAANO || '/' || FACTURANUMERO FROM TRANSITARIO")).toString(),
              QStringLiteral("T/%1/1").arg(ano));
    // The list shows the file's invoice, focused on it.
    EXPECT_EQ(lista->currentKey(), clave);
    // The list shows the invoice as year, series and number, whereas the query above puts the
    // series first.
    EXPECT_EQ(lista->records()->asString(QStringLiteral("FACTURA")), QStringLiteral("%1/T/1").arg(ano));

    // A second "Facturar" creates nothing.
    alAbrir<TfrmTransitarioFacturar>([](TfrmTransitarioFacturar* d) { d->aceptar->click(); });
    EXPECT_FALSE(lista->Facturar());
    // Makes sure the last-but-one entry exists before it is read: the notice about the file comes
    // first and the closing message after it.
    ASSERT_GE(dialogs.shown.size(), 2);
    EXPECT_EQ(dialogs.shown[dialogs.shown.size() - 2].text,
              QStringLiteral("El Transitario %1/00005 ya está completamente facturado").arg(ano));
    EXPECT_EQ(dialogs.shown.last().text, QStringLiteral("Facturación terminada."));
    EXPECT_EQ(valor(QStringLiteral("SELECT COUNT(*) FROM FACTURAS")).toInt(), 1);
    // Still the freight and THC lines of the first invoice.
    EXPECT_EQ(valor(QStringLiteral("SELECT COUNT(*) FROM FACTURASLINEAS")).toInt(), 2);
    lista->close();
}

TEST_F(VentanasTransitario, ClienteNavieraEIntermediarioConSuBusqueda)
{
    exec(QStringLiteral("INSERT INTO NAVIERAS (EMPRESA, CODIGO, NOMBRE) VALUES (1, 4, 'Naviera Levante')"));
    exec(QStringLiteral("INSERT INTO INTERMEDIARIOS (EMPRESA, CODIGO, NOMBRE) VALUES (1, 2, 'Agencia Puerto')"));
    TfrmTransitario w(sesion);
    w.nueva();
    // Each button opens its kind's search; the row chosen is written as the code.
    alAbrir<masterdata::TfrmClienteBusqueda>([](masterdata::TfrmClienteBusqueda* d) {
        d->Buscar();
        d->Elige(0);
    });
    emit w.cliente->ButtonClick();
    EXPECT_EQ(w.cliente->Value(), QStringLiteral("7"));
    EXPECT_EQ(w.cliente->Text(), QStringLiteral("Naranjas Safor"));
    // Both boxes open the same class of search window, and each needs its own queued action
    // because one call serves one dialog.
    for (widgets::TVelEditComboButton* caja : {w.naviera, w.intermediario}) {
        alAbrir<masterdata::BusquedaDirectorioVentana>([](masterdata::BusquedaDirectorioVentana* d) {
            d->Busca();
            d->Elige(0);
        });
        emit caja->ButtonClick();
    }
    EXPECT_EQ(w.naviera->Text(), QStringLiteral("Naviera Levante"));
    EXPECT_EQ(w.intermediario->Text(), QStringLiteral("Agencia Puerto"));
    // A search closed without choosing writes nothing.
    alAbrir<masterdata::BusquedaDirectorioVentana>([](masterdata::BusquedaDirectorioVentana* d) { d->reject(); });
    emit w.naviera->ButtonClick();
    w.LeeEditores();
    // The values are read after the abandoned search, so the shipping line must still have its
    // code 4.
    EXPECT_EQ(w.Modulo().Fichero().asInt("CLIENTE"), 7);
    EXPECT_EQ(w.Modulo().Fichero().value("NAVIERA"), QVariant(QStringLiteral("4")));   // the shipping line's code as text
    EXPECT_EQ(w.Modulo().Fichero().asInt("INTERMEDIARIO"), 2);
    // A code typed by hand is taken too; an empty box is no intermediary.
    w.cliente->SetValue(QString());
    w.intermediario->SetValue(QString());
    w.LeeEditores();
    // An emptied box is stored as null and not as code 0.
    EXPECT_TRUE(w.Modulo().Fichero().isNull("CLIENTE"));
    EXPECT_TRUE(w.Modulo().Fichero().isNull("INTERMEDIARIO"));
}

// Hides a column in one search window and expects a second one to open with it hidden, then goes
// back to the default layout.
TEST_F(VentanasTransitario, LaRejillaDeBusquedaGuardaSuConfiguracion)
{
    exec(QStringLiteral("INSERT INTO TRANSITARIO (EMPRESA, ANO, CODIGO, CLIENTE, DESTINO) VALUES (1, '2024', 5, 7, 'Oran')"));
    // The user hive in a folder of the test's own.
    QTemporaryDir config;
    // An unset variable gives a null array and an empty one does not, and the guard uses that
    // difference to put back the exact state.
    const QByteArray antes = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
    // Declared after the folder and before the windows, so on leaving, also through a failed
    // ASSERT, the windows go first, then the variable is restored, and the folder is removed last.
    const auto restaura = qScopeGuard([&] {
        if (antes.isNull()) qunsetenv("XDG_CONFIG_HOME");
        else qputenv("XDG_CONFIG_HOME", antes);
    });
    const auto oculta = [](TfrmTransitarioBusqueda& b, const char* campo) {
        return b.rejilla->isColumnHidden(b.rejilla->columnOf(QString::fromLatin1(campo)));
    };
    {
        TfrmTransitarioBusqueda b(sesion);
        b.Buscar();
        // This column is hidden by default and DESTINO is not, so hiding DESTINO is a real change
        // by the user.
        EXPECT_TRUE(oculta(b, "TOTALEXENTO"));
        ASSERT_FALSE(oculta(b, "DESTINO"));
        b.rejilla->setColumnHidden(b.rejilla->columnOf(QStringLiteral("DESTINO")), true);
        // The layout must be kept even when the search is closed without a choice.
        b.reject();
    }
    TfrmTransitarioBusqueda b(sesion);
    b.Buscar();
    EXPECT_TRUE(oculta(b, "DESTINO"));   // the user's layout comes back
    b.rejilla->restoreDefaultLayout();   // "Volver a configuración por defecto"
    EXPECT_FALSE(oculta(b, "DESTINO"));
    // The reset returns to the defaults and does not just show every column: this one is hidden
    // again.
    EXPECT_TRUE(oculta(b, "TOTALEXENTO"));
    b.reject();
}

TEST_F(VentanasTransitario, ExportadorConRazonSocialDelNombreYBorradoConDosPreguntas)
{
    TfrmExportadoresPrincipal* lista = AbreExportadores(sesion);
    ASSERT_TRUE(lista);
    lista->nuevo->trigger();
    auto* w = qobject_cast<TfrmExportadores*>(widgets::openWindow(QStringLiteral("frmExportadores")));
    ASSERT_TRUE(w);
    w->nombre->setText(QStringLiteral("Hortofruticola"));
    // setText does not emit this signal, which a user leaving the field would cause, so it is sent
    // by hand to have the name copied to the empty company name.
    emit w->nombre->editingFinished();
    EXPECT_EQ(w->razonSocial->text(), QStringLiteral("Hortofruticola"));
    w->aceptar->click();
    EXPECT_EQ(valor(QStringLiteral("SELECT RAZONSOCIAL FROM EXPORTADORES WHERE CODIGO = 2")).toString(), QStringLiteral("Hortofruticola"));

    lista->refresh();
    ASSERT_TRUE(lista->focusKey({{QStringLiteral("CODIGO"), 2}}));
    // Deleting asks twice. Yes then No must keep both exporters, the seeded one and the new one;
    // Yes twice removes the focused exporter and leaves one.
    dialogs.answer(idYes);
    dialogs.answer(idNo);
    lista->eliminar->trigger();
    EXPECT_EQ(valor(QStringLiteral("SELECT COUNT(*) FROM EXPORTADORES")).toInt(), 2);
    dialogs.answer(idYes);
    dialogs.answer(idYes);
    lista->eliminar->trigger();
    EXPECT_EQ(valor(QStringLiteral("SELECT COUNT(*) FROM EXPORTADORES")).toInt(), 1);
    lista->close();
}

TEST_F(VentanasTransitario, BusquedaPorMatriculaYListadoSinIntermediario)
{
    exec(QStringLiteral("INSERT INTO TRANSITARIO (EMPRESA, ANO, CODIGO, CLIENTE) VALUES (1, '2024', 5, 7)"));
    exec(QStringLiteral("INSERT INTO TRANSITARIO (EMPRESA, ANO, CODIGO, CLIENTE) VALUES (1, '2024', 6, 7)"));
    // Only file 6 has a truck concept, so searching by plate has to tell it from file 5.
    exec(QStringLiteral("INSERT INTO TRANSITARIOVARIOS (EMPRESA, TRANSITARIOANO, TRANSITARIOCODIGO, CODIGO, TIPO, MATRICULACAMION) "
                        "VALUES (1, '2024', 6, 1, 'ENVIO CAMION', '4321-BCD')"));
    TfrmTransitarioBusqueda b(sesion);
    b.Buscar();
    EXPECT_EQ(b.rejilla->model()->rowCount(), 2);   // no criterion: every file of the company
    // Part of the plate is enough to find 4321-BCD.
    b.matricula->setText(QStringLiteral("4321"));
    b.Buscar();
    ASSERT_EQ(b.rejilla->model()->rowCount(), 1);
    b.rejilla->setCurrentIndex(b.rejilla->model()->index(0, 0));
    // Choosing copies the key of the current row to Ano and Codigo, where the caller reads it.
    b.Elegir();
    EXPECT_EQ(b.Ano, QStringLiteral("2024"));
    EXPECT_EQ(b.Codigo, 6);

    TfrmTransitarioOpcionesListado l(sesion);
    // This kind of listing needs an intermediary, which is left empty, so Aceptar returns false
    // and explains why.
    l.tipo->setCurrentIndex(1);
    EXPECT_FALSE(l.Aceptar());
    EXPECT_EQ(dialogs.shown.last().text,
              QStringLiteral("No se puede generar el listado con los datos indicados:\r\nDebe indicar el intermediario."));
}

TEST_F(VentanasTransitario, ElMenuAbreLasListas)
{
    // Registers the openers under the window names. The loop checks that each name has one,
    // without opening any window.
    InstalaVentanasTransitario();
    for (const char* nombre : {"frmTransitarioPrincipal", "frmDuasPrincipal", "frmExportadoresPrincipal"})
        EXPECT_TRUE(static_cast<bool>(widgets::opener(QString::fromLatin1(nombre)))) << nombre;
}

TEST_F(VentanasTransitario, ListaDeTransitariosDeLaEmpresaDemo)
{
    // Clears the fixture's rows to make room for the demo data, leaving the company for last
    // because the other rows carry its code.
    for (const char* tabla : {"EXPORTADORES", "CLIENTES", "EMPRESAS"}) exec(QStringLiteral("DELETE FROM ") + QString::fromLatin1(tabla));
    testsupport::llenaDemo(database.connection());
    // The session still describes the company row just deleted, so it is loaded again from the
    // demo's.
    sesion.EstableceEmpresa(LeeAjustesEmpresa(database.connection(), 1));
    const int cliente = valor(QStringLiteral("SELECT MIN(CODIGO) FROM CLIENTES WHERE EMPRESA = 1")).toInt();
    const QDate hoy = reloj::hoy();
    for (int i = 0; i < 6; ++i) {
        TDMTransitario dm(database.connection(), sesion.Empresa());
        // One file a week going back, up to 35 days, so early in the year some fall in the
        // previous one.
        dm.Nuevo(hoy.addDays(-7 * i));
        db::RecordSet& f = dm.Fichero();
        f.setValue("CLIENTE", cliente + i);
        f.setValue("DESTINO", QStringList{QStringLiteral("Nueva York"), QStringLiteral("Shanghai"), QStringLiteral("Santos"),
                                          QStringLiteral("Veracruz"), QStringLiteral("Durban"), QStringLiteral("Jebel Ali")}[i]);
        // A different freight for each file, from 900 to 1650, so the totals in the list differ.
        f.setValue("FLETE", QVariant::fromValue(Currency::fromInt(900 + 150 * i)));
        f.setValue("FLETECAMBIO", QVariant::fromValue(C("0.925")));
        f.setValue("THC", QVariant::fromValue(Currency::fromInt(120)));
        f.setValue("NAVIERA", valor(QStringLiteral("SELECT MIN(CODIGO) FROM NAVIERAS WHERE EMPRESA = 1")).toString());
        f.setValue("INTERMEDIARIO", valor(QStringLiteral("SELECT MIN(CODIGO) FROM INTERMEDIARIOS WHERE EMPRESA = 1")).toInt());
        ASSERT_TRUE(dm.GuardarTransitario());
    }
    TfrmTransitarioPrincipal* w = AbreTransitarios(sesion);
    ASSERT_TRUE(w);
    // The year box starts on the current year, which could leave out the older files made above.
    w->anos->setCurrentText(QStringLiteral("Todos"));
    w->FiltraAno();
    w->resize(1200, 420);
    w->show();
    // The window has to be really on screen before it is laid out and captured.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
    // Drops any layout saved by the user, so the picture does not depend on who runs the test.
    w->grid()->restoreDefaultLayout();
    w->grid()->resizeColumnsToContents();
    QTest::qWait(200);
    // The six made here beside the demo's own.
    ASSERT_EQ(w->model()->rowCount(), valor(QStringLiteral("SELECT COUNT(*) FROM TRANSITARIO WHERE EMPRESA = 1")).toInt());
    // The previous comparison would also hold with an empty list and an empty table; this one
    // rules that out.
    ASSERT_GE(w->model()->rowCount(), 6);
    // The footer sums the files listed.
    const Currency suma = valor(QStringLiteral("SELECT SUM(TOTAL) FROM TRANSITARIO WHERE EMPRESA = 1")).value<Currency>();
    // A sum of zero would let the footer checks pass without proving anything.
    EXPECT_GT(suma, Currency());
    EXPECT_EQ(w->grid()->columnSum(QStringLiteral("TOTAL")), suma);
    // The footer text is formatted for Spain with two decimals, whatever the locale of the machine
    // running the test.
    EXPECT_EQ(w->grid()->footerText(QStringLiteral("TOTAL")), QLocale(QLocale::Spanish, QLocale::Spain).toString(suma.toDouble(), 'f', 2));
    const QImage shot = w->grab().toImage();
    // The picture goes to the documentation when the variable is set, whatever its value, and
    // otherwise to the temporary folder, so an ordinary run leaves the source tree alone.
    const QString out = qEnvironmentVariableIsSet("VELMORA_UPDATE_SCREENSHOTS")
                            ? QStringLiteral(VELMORA_SOURCE_DIR "/docs/screenshots/lista-transitarios.png")
                            : QDir::temp().filePath(QStringLiteral("lista-transitarios.png"));
    // Saving an image does not create missing folders.
    QDir().mkpath(QFileInfo(out).absolutePath());
    EXPECT_TRUE(shot.save(out));
    w->close();
}

} // namespace
