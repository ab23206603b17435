// Customs declarations, forwarding files, logistics files and articles' special prices through
// the program's own menu on the demo company, with amounts the demo never holds: typed with a
// decimal comma at every decimal the column keeps, they are stored exactly and shown again as
// typed; a record holding four-decimal amounts accepted untouched, with its inspections, other
// charges, other concepts and packages, leaves every column of the database as it was.
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QTabWidget>
#include <QComboBox>
#include <QLabel>
#include <QTableWidget>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <functional>
#include <tuple>
#include <vector>
#include <gtest/gtest.h>

#include "apps/velmora/tests/CambiosDesde.h"
#include "apps/velmora/tests/ProgramaDemo.h"
#include "base/Currency.h"
#include "core/ui/Principal.h"
#include "core/Empresa.h"
#include "logistics/Logistica.h"
#include "logistics/ui/VentanaLogistica.h"
#include "logistics/ui/VentanasArticulos.h"
#include "logistics/ui/VentanasTransitario.h"
#include "widgets/GridView.h"
#include "widgets/EditWindow.h"
#include "widgets/ListWindow.h"
#include "widgets/VelEditComboButton.h"
#include "widgets/WindowRegistry.h"

namespace {

// Expected amounts are built from text so that no binary floating point gets into the exact
// comparisons. The result of the parse is dereferenced unchecked: pass only literals it accepts,
// written with a decimal point, such as "1610.0567".
Currency C(const char* s) { return *Currency::parse(s); }

// What a clerk types into an editor: its text replaced by `texto`.
void teclea(QLineEdit* e, const QString& texto)
{
    // A failed ASSERT leaves only this helper, not the test that called it, so a missing editor is
    // reported and the caller goes on with its next step.
    ASSERT_NE(e, nullptr);
    e->setFocus();
    // Selecting the old text makes the first key replace it; otherwise the new characters would be
    // mixed into what the editor shows. Key events are used instead of setText so that the text
    // passes through the editor's own input handling.
    e->selectAll();
    QTest::keyClicks(e, texto);
}

// Runs `accion` on the record dialog the window opens modally next (a line's dialog).
void enDialogo(std::function<void(widgets::EditWindow&)> accion)
{
    // Call this before the click that opens the dialog. The click does not return while the dialog
    // is modal, so the zero timer fires inside the dialog's own event loop, when
    // activeModalWidget() can find it. The action is copied into the timer because the parameter
    // is gone by then.
    QTimer::singleShot(0, [accion] {
        auto* d = qobject_cast<widgets::EditWindow*>(QApplication::activeModalWidget());
        if (!d) {
            ADD_FAILURE() << "no line dialog came up";
            // Whatever else came up modally, a message for instance, is closed, or its loop would
            // hold the test for good.
            if (QWidget* w = QApplication::activeModalWidget()) w->close();
            return;
        }
        accion(*d);
        // An action that fails to close the dialog, such as an "Aceptar" refused for a bad value,
        // is reported here, and the dialog is rejected so that the blocked click can return.
        if (d->isVisible()) {
            ADD_FAILURE() << "the line dialog stays open";
            d->reject();
        }
    });
}

// The window's page of amounts as shown, saved for the documentation when asked for.
void foto(QWidget& w, const char* nombre)
{
    // Takes the first tab widget found under the window and photographs its last page.
    auto* paginas = w.findChild<QTabWidget*>();
    ASSERT_NE(paginas, nullptr);
    paginas->setCurrentIndex(paginas->count() - 1);
    w.resize(760, 720);
    QApplication::processEvents();
    const QString archivo = QString::fromLatin1(nombre) + QStringLiteral(".png");
    // The variable only has to be set, even to an empty value, for the image to go into the source
    // tree's screenshots; an ordinary run writes it to the temporary folder and leaves the sources
    // alone.
    const QString ruta = qEnvironmentVariableIsSet("VELMORA_UPDATE_SCREENSHOTS")
                             ? QStringLiteral(VELMORA_SOURCE_DIR "/docs/screenshots/") + archivo
                             : QDir::temp().filePath(archivo);
    EXPECT_TRUE(w.grab().toImage().save(ruta)) << ruta.toStdString();
    // The steps after the picture start from the first page, whichever one was showing before.
    paginas->setCurrentIndex(0);
}

// Gives null when no line edit has that name; teclea and compruebaMostrados turn that into a test
// failure.
QLineEdit* editor(QWidget& w, const char* nombre) { return w.findChild<QLineEdit*>(QString::fromLatin1(nombre)); }

// A value typed into an editor (by its object name): what its column then holds exactly and how
// the editor shows it again.
struct Tecleo {
    // One value in three notations: typed with a decimal comma, stored as text for C() with a
    // point, and shown with dots between thousands. For the kilos, "19800,1250" is typed,
    // 19800.125 is stored and "19.800,125" is shown. The display drops trailing zeros but keeps at
    // least two decimals, so "12,5" comes back as "12,50".
    const char* editor;
    const char* tecleado;
    const char* columna;
    const char* guardado;
    const char* mostrado;
};
using Tecleos = std::vector<Tecleo>;

void tecleaTodo(QWidget& w, const Tecleos& casos)
{
    // Editors are filled in list order, and one that is missing does not stop the others from
    // being typed.
    for (const Tecleo& c : casos) teclea(editor(w, c.editor), QString::fromLatin1(c.tecleado));
}

// Each editor shows its value again as expected.
void compruebaMostrados(QWidget& w, const Tecleos& casos)
{
    for (const Tecleo& c : casos) {
        // Unlike the typing, this stops at the first missing editor, since there is no text to
        // compare. A wrong text is only noted, under its column name, and the loop goes on.
        QLineEdit* e = editor(w, c.editor);
        ASSERT_NE(e, nullptr) << c.editor;
        EXPECT_EQ(e->text(), QString::fromUtf8(c.mostrado)) << c.columna;
    }
}

// Shared steps of the tests, which come in two kinds. One opens a new record with abre, types,
// accepts, reads the columns back by SQL, closes everything and reopens the record to see what it
// shows. The other inserts a record by SQL, accepts it unchanged through the same windows and
// expects the database to report no difference.
class LogisticaComa : public ProgramaDemo {
protected:
    db::Connection& con() { return database.connection(); }
    QVariant valor(const QString& sql) { return testsupport::scalar(con(), sql); }
    // Amounts are compared as Currency, never as double, so a difference in the fourth decimal
    // fails the test.
    Currency importe(const QString& sql) { return valor(sql).value<Currency>(); }
    // Each column of the row `donde` ("FROM ... WHERE ...") holds exactly what was typed.
    void compruebaGuardados(const QString& donde, const Tecleos& casos)
    {
        // One query per column, so that a failure names the column that lost its decimals. The
        // same case list serves for typing, for this check and for the display, which keeps the
        // three in step.
        for (const Tecleo& c : casos)
            EXPECT_EQ(importe(QStringLiteral("SELECT %1 %2").arg(QString::fromLatin1(c.columna), donde)), C(c.guardado)) << c.columna;
    }

    // The list of the menu item, its window of the record `clave` opened with "Modificar" (or a
    // new one with "Nuevo" when `clave` is empty).
    template <class T>
    T* abre(TfrmPrincipal& p, const char* accion, const char* lista, const char* ventana, const QVariantMap& clave = {})
    {
        // Each way of failing gives nullptr: no such menu action, no list window, no row with that
        // key, or an open window of another type. Callers must assert the result before using it,
        // and they print the dialog texts, where a refusal by the program would show.
        QAction* a = p.Accion(QString::fromLatin1(accion));
        if (!a) return nullptr;
        a->trigger();
        QApplication::processEvents();
        auto* l = qobject_cast<widgets::ListWindow*>(p.DevuelveChild(QString::fromLatin1(lista)));
        if (!l) return nullptr;
        if (clave.isEmpty()) {
            l->nuevo->trigger();
        } else {
            // The list is read again before the search so that a row written after it was loaded,
            // by SQL or by an earlier window, can be found. The key has to name the fields that
            // identify a row of that list; for logistics files this includes LINEA.
            l->refresh();
            if (!l->focusKey(clave)) return nullptr;
            l->modificar->trigger();
        }
        QApplication::processEvents();
        return qobject_cast<T*>(widgets::openWindow(QString::fromLatin1(ventana)));
    }
    // Every window of the work area closed, and what they left to delete deleted.
    void cierra(TfrmPrincipal& p)
    {
        // subWindowList() returns a list of its own, so closing windows does not disturb the loop.
        for (QMdiSubWindow* s : p.AreaTrabajo->subWindowList()) s->close();
        QApplication::processEvents();
        // processEvents() does not carry out deferred deletions, so they are sent explicitly.
        // Without this a closed window could still exist when the next abre looks one up by name.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // Presses "Aceptar" of the window and checks it closed.
    void acepta(widgets::EditWindow* w)
    {
        // The window may be deleted while it closes, so it is followed through a QPointer: a null
        // pointer or a hidden window both count as closed. If it stays open, the failure carries
        // the texts of the dialogs shown, which tell why saving was refused.
        QPointer<widgets::EditWindow> v(w);
        w->aceptar->click();
        QApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(!v || !v->isVisible()) << "not saved: " << dialogs.texts().join('|').toStdString();
    }
    int clienteDemo() { return valor(QStringLiteral("SELECT MIN(CODIGO) FROM CLIENTES WHERE EMPRESA = 1")).toInt(); }

    // A declaration of 2026 with four-decimal amounts, two inspections and an other charge, its
    // totals as the program keeps them (exempt 1.610,0567, subject 213,4689).
    void duaConDecimales(int codigo)
    {
        // The stored totals must agree with the amounts and with the lines inserted below. Exempt:
        // 1234.5678 + 15.0001 + 321.9876 + 38.5012 = 1610.0567. Subject: 45.1234 + 60.5678 +
        // 95.4321 + 12.3456 = 213.4689. Together they give TOTAL, 1823.5256. Change one amount and
        // these three columns have to follow, as do the totals of the forwarding file that links
        // such a declaration.
        testsupport::exec(con(), QStringLiteral(
            "INSERT INTO DUAS (ANO, CODIGO, EMPRESA, CLIENTE, EXPORTADOR, DESTINATARIO, CONTENEDOR, PTDA, BULTOS, KILOS, CIRCUITO, BUQUE, "
            "NAVIERA, DUA, FECHA, TRANSITARIOANO, TRANSITARIOCODIGO, IMPORTEXPORT, IMPORTE, SOLICITO, RECONOCIMIENTO, ARANCEL, TOTAL, "
            "IMPORTEIVA, SOLICITOIVA, RECONOCIMIENTOIVA, IMPUESTOIVA, TOTALEXENTO, TOTALNOEXENTO) VALUES ('2026', %1, 1, %2, 1, "
            "'Atlantic Tile Imports Inc.', 'MSCU1234565', '6907.21.00', 12.5, 19800.125, 'Rojo', 'MSC Valencia', 'MSC', '26ES00431', "
            "'2026-06-15', '2026', 7, 'E', 45.1234, 15.0001, 60.5678, 1234.5678, 1823.5256, 21, 0, 21, 321.9876, 1610.0567, 213.4689)")
                                    .arg(codigo).arg(clienteDemo()));
        // With rate 0 this inspection counts as exempt; the next one, at 21, counts as subject.
        // Having one of each makes both totals depend on the lines.
        testsupport::exec(con(), QStringLiteral("INSERT INTO INSPECCIONES (EMPRESA, DUAANO, DUACODIGO, CODIGO, INSPECCIONNOMBRE, IMPORTE, "
                                                "TIPOIVA) VALUES (1, '2026', %1, 1, 'Inspección física SOIVRE', 38.5012, 0)").arg(codigo));
        testsupport::exec(con(), QStringLiteral("INSERT INTO INSPECCIONES (EMPRESA, DUAANO, DUACODIGO, CODIGO, INSPECCIONNOMBRE, IMPORTE, "
                                                "TIPOIVA) VALUES (1, '2026', %1, 2, 'Traslado del contenedor', 95.4321, 21)").arg(codigo));
        testsupport::exec(con(), QStringLiteral("INSERT INTO DUASVARIOS (EMPRESA, DUAANO, DUACODIGO, CODIGO, VARIOSIMPORTE, VARIOSTEXTO, "
                                                "TIPOIVA) VALUES (1, '2026', %1, 1, 12.3456, 'Copias y presentación', 21)").arg(codigo));
    }
};

// The line dialog over the first row of a grid of the window, accepted untouched.
void aceptaLineaSinTocar(QWidget& w, const char* boton)
{
    // Acts on the row the caller has made current, so set it before calling. The counter can be
    // captured by reference because the dialog is handled while click() below is still waiting. It
    // must end at 1: zero would mean that the line was never opened and the untouched check proved
    // nothing.
    int aceptadas = 0;
    enDialogo([&aceptadas](widgets::EditWindow& d) {
        ++aceptadas;
        d.aceptar->click();
    });
    auto* b = w.findChild<QPushButton*>(QString::fromLatin1(boton));
    ASSERT_NE(b, nullptr) << boton;
    b->click();
    EXPECT_EQ(aceptadas, 1) << boton;
}

} // namespace

// The record is recognised later by its recipient, 'Coma Imports', a text the test counts on no
// other declaration having.
TEST_F(LogisticaComa, DuaTecleadaConComaGuardaCadaDecimal)
{
    TfrmPrincipal p(seguridad.get(), perfil.get());
    p.show();
    auto* w = abre<logistics::TfrmDuas>(p, "MnuDuas", "frmDuasPrincipal", "frmDuas");
    ASSERT_NE(w, nullptr) << dialogs.texts().join('|').toStdString();
    w->destinatario->setText(QStringLiteral("Coma Imports"));
    w->cliente->SetValue(QString::number(clienteDemo()));
    w->exportador->SetValue(QStringLiteral("1"));
    w->importExport->setCurrentIndex(w->importExport->findData(QStringLiteral("E")));
    // These two boxes move the commission and the inspection fee to the subject total; SOLICITO is
    // left unticked and stays exempt. The totals checked after saving depend on this split.
    w->comisionIva->setChecked(true);
    w->reconocimientoIva->setChecked(true);

    // A text that is no amount is refused naming the field as the window shows it.
    teclea(w->kilos, QStringLiteral("12,3x"));
    // The refusal must leave the window open and the table without the record, since the test goes
    // on typing in this same window. The bad text is replaced when the kilos are typed again
    // below.
    w->aceptar->click();
    EXPECT_EQ(dialogs.shown.last().text, QStringLiteral("Valor no válido para Kilos: 12,3x"));
    EXPECT_EQ(valor(QStringLiteral("SELECT COUNT(*) FROM DUAS WHERE DESTINATARIO = 'Coma Imports'")).toInt(), 0);

    // The typed forms differ on purpose of the check: with and without a thousands dot
    // ("1.060,5678", "1234,5678"), with a trailing zero ("19800,1250") and with a single decimal
    // ("12,5").
    const Tecleos casos = {
        {"edKilos", "19800,1250", "KILOS", "19800.125", "19.800,125"},
        {"edBultos", "12,5", "BULTOS", "12.5", "12,50"},
        {"edComision", "45,1234", "IMPORTE", "45.1234", "45,1234"},
        {"edSolicito", "15,0001", "SOLICITO", "15.0001", "15,0001"},
        {"edReconocimiento", "1.060,5678", "RECONOCIMIENTO", "1060.5678", "1.060,5678"},
        {"edArancel", "1234,5678", "ARANCEL", "1234.5678", "1.234,5678"},
        {"edIvaDua", "321,9876", "IMPUESTOIVA", "321.9876", "321,9876"},
    };
    tecleaTodo(*w, casos);
    // An inspection and an other charge typed in their dialogs.
    for (const auto& [boton, importeLinea, tipo] : {std::tuple{"grdInspeccionesNuevo", "38,5012", "0"},
                                                    std::tuple{"grdInspeccionesNuevo", "95,4321", "21"},
                                                    std::tuple{"grdVariosNuevo", "12,3456", "21,5"}}) {
        // The handler is armed anew for each line because it serves one dialog. The click after it
        // returns once that dialog has closed, so the lines are added one by one in the order
        // listed.
        enDialogo([importeLinea, tipo](widgets::EditWindow& d) {
            teclea(editor(d, "edTexto"), QStringLiteral("Linea con coma"));
            teclea(editor(d, "edImporte"), QString::fromLatin1(importeLinea));
            teclea(editor(d, "edTipoIva"), QString::fromLatin1(tipo));
            d.aceptar->click();
        });
        w->findChild<QPushButton*>(QString::fromLatin1(boton))->click();
    }
    // This has to stop the test if it fails: item(1, 1) below is null when the second row is
    // missing.
    ASSERT_EQ(w->inspecciones->rowCount(), 2);
    EXPECT_EQ(w->inspecciones->item(1, 1)->text(), QStringLiteral("95,4321"));
    EXPECT_EQ(w->varios->item(0, 2)->text(), QStringLiteral("21,50"));
    acepta(w);

    // The new code is assigned by the program, so it is looked up by the recipient. With no saved
    // row the maximum is NULL and converts to 0, which the next check catches before any column is
    // read.
    const int codigo = valor(QStringLiteral("SELECT MAX(CODIGO) FROM DUAS WHERE EMPRESA = 1 AND DESTINATARIO = 'Coma Imports'")).toInt();
    ASSERT_GT(codigo, 0);
    const QString donde = QStringLiteral(" FROM DUAS WHERE EMPRESA = 1 AND ANO = '2026' AND CODIGO = %1").arg(codigo);
    compruebaGuardados(donde, casos);
    // Totals from every decimal: exempt 1.234,5678 + 15,0001 + 38,5012 + 321,9876; subject
    // 45,1234 + 1.060,5678 + 95,4321 + 12,3456.
    EXPECT_EQ(importe(QStringLiteral("SELECT TOTALEXENTO") + donde), C("1610.0567"));
    // The fee typed as 1.060,5678 makes this 1213.4689, and with the exempt 1610.0567 the total is
    // 2823.5256. The other charge counts in full as subject although its rate is 21,5: the rate
    // decides which total a line goes to, and no tax is added here.
    EXPECT_EQ(importe(QStringLiteral("SELECT TOTALNOEXENTO") + donde), C("1213.4689"));
    EXPECT_EQ(importe(QStringLiteral("SELECT TOTAL") + donde), C("2823.5256"));
    EXPECT_EQ(importe(QStringLiteral("SELECT SUM(IMPORTE) FROM INSPECCIONES WHERE EMPRESA = 1 AND DUAANO = '2026' AND DUACODIGO = %1")
                          .arg(codigo)),
              C("133.9333"));
    EXPECT_EQ(importe(QStringLiteral("SELECT TIPOIVA FROM DUASVARIOS WHERE EMPRESA = 1 AND DUAANO = '2026' AND DUACODIGO = %1").arg(codigo)),
              C("21.5"));
    // The first window has to be gone before the record is opened again, so that the texts
    // compared next come from the database and not from what was typed.
    cierra(p);

    auto* otra = abre<logistics::TfrmDuas>(p, "MnuDuas", "frmDuasPrincipal", "frmDuas",
                                           {{QStringLiteral("ANO"), QStringLiteral("2026")}, {QStringLiteral("CODIGO"), codigo}});
    ASSERT_NE(otra, nullptr) << dialogs.texts().join('|').toStdString();
    compruebaMostrados(*otra, casos);
    EXPECT_EQ(otra->total->text(), QStringLiteral("2.823,5256"));
    EXPECT_EQ(otra->inspecciones->item(0, 1)->text(), QStringLiteral("38,5012"));
    cierra(p);
}

TEST_F(LogisticaComa, DuaConDecimalesDeComaAceptadaSinTocarNoEscribeNada)
{
    // Inserted before the comparison of the database starts, or the new rows would themselves
    // count as changes.
    duaConDecimales(901);
    TfrmPrincipal p(seguridad.get(), perfil.get());
    p.show();
    // Created once the main window is up, so that anything written while starting is left out and
    // only the work on the record is compared.
    CambiosDesde cambios(con());
    auto* w = abre<logistics::TfrmDuas>(p, "MnuDuas", "frmDuasPrincipal", "frmDuas",
                                        {{QStringLiteral("ANO"), QStringLiteral("2026")}, {QStringLiteral("CODIGO"), 901}});
    ASSERT_NE(w, nullptr) << dialogs.texts().join('|').toStdString();
    EXPECT_EQ(w->kilos->text(), QStringLiteral("19.800,125"));
    EXPECT_EQ(w->comision->text(), QStringLiteral("45,1234"));
    EXPECT_EQ(w->total->text(), QStringLiteral("1.823,5256"));
    // Loading and formatting the amounts must not mark the record as changed.
    EXPECT_FALSE(w->Modificada());
    foto(*w, "dua-cuatro-decimales");
    // Row 1 is the second inspection, 95,4321 at 21. The row is set first because the button edits
    // the current one.
    w->inspecciones->setCurrentCell(1, 0);
    aceptaLineaSinTocar(*w, "grdInspeccionesModificar");
    w->varios->setCurrentCell(0, 0);
    aceptaLineaSinTocar(*w, "grdVariosModificar");
    acepta(w);
    cierra(p);
    // Read after the windows are closed, so that a write made on closing would also be seen.
    EXPECT_EQ(cambios.cambios(), QStringList());
}

TEST_F(LogisticaComa, TransitarioTecleadoConComaGuardaCadaDecimal)
{
    TfrmPrincipal p(seguridad.get(), perfil.get());
    p.show();
    auto* w = abre<logistics::TfrmTransitario>(p, "MnuTransitarios", "frmTransitarioPrincipal", "frmTransitario");
    ASSERT_NE(w, nullptr) << dialogs.texts().join('|').toStdString();
    w->cliente->SetValue(QString::number(clienteDemo()));
    w->destino->setText(QStringLiteral("Coma Bay"));
    // Ticking these two makes THC and cleaning subject to tax; documents and seal control stay
    // exempt, as the two totals below assume.
    w->thcIva->setChecked(true);
    w->limpiezaIva->setChecked(true);
    const Tecleos casos = {
        {"edFlete", "1950,555", "FLETE", "1950.555", "1.950,555"},
        {"edCambio", "0,9251", "FLETECAMBIO", "0.9251", "0,9251"},
        {"edThc", "185,1234", "THC", "185.1234", "185,1234"},
        {"edDocs", "35,5", "DOCS", "35.5", "35,50"},
        {"edLimpieza", "20,0002", "LIMPIEZA", "20.0002", "20,0002"},
        {"edControlPrecinto", "12,3456", "CONTROLPRECINTO", "12.3456", "12,3456"},
    };
    tecleaTodo(*w, casos);
    // Armed before NuevoVario, which opens the dialog and comes back when it has closed.
    enDialogo([](widgets::EditWindow& d) {
        teclea(editor(d, "edDescripcion"), QStringLiteral("Camion a puerto"));
        teclea(editor(d, "edImporte"), QStringLiteral("99,9999"));
        teclea(editor(d, "edTipoIva"), QStringLiteral("21"));
        d.aceptar->click();
    });
    w->NuevoVario();
    ASSERT_EQ(w->varios->rowCount(), 1);
    EXPECT_EQ(w->varios->item(0, 1)->text(), QStringLiteral("99,9999"));
    // Brings the typed values into the record, so that the freight in euros can be checked before
    // anything is saved. The product is 1804.4584305, kept as 1804.4584.
    w->LeeEditores();
    // Freight 1.950,555 dollars at 0,9251: 1.804,4584 euros, four decimals of the product.
    EXPECT_EQ(w->fleteEuros->text(), QStringLiteral("1.804,4584"));
    acepta(w);

    const int codigo = valor(QStringLiteral("SELECT MAX(CODIGO) FROM TRANSITARIO WHERE EMPRESA = 1 AND DESTINO = 'Coma Bay'")).toInt();
    ASSERT_GT(codigo, 0);
    const QString donde = QStringLiteral(" FROM TRANSITARIO WHERE EMPRESA = 1 AND ANO = '2026' AND CODIGO = %1").arg(codigo);
    compruebaGuardados(donde, casos);
    // The invoiceable total from every decimal: FOB 252,9692 + freight 1.804,4584 + other 99,9999.
    EXPECT_EQ(importe(QStringLiteral("SELECT TOTALFOB") + donde), C("252.9692"));
    EXPECT_EQ(importe(QStringLiteral("SELECT TOTAL") + donde), C("2157.4275"));
    // Exempt is the freight plus the two unticked charges: 1804.4584 + 35.5 + 12.3456 = 1852.304.
    // Subject is 185.1234 + 20.0002 + 99.9999 = 305.1235. Both add up to the 2157.4275 of TOTAL.
    EXPECT_EQ(importe(QStringLiteral("SELECT TOTALEXENTO") + donde), C("1852.304"));
    EXPECT_EQ(importe(QStringLiteral("SELECT TOTALNOEXENTO") + donde), C("305.1235"));
    EXPECT_EQ(importe(QStringLiteral("SELECT VARIOSIMPORTE FROM TRANSITARIOVARIOS WHERE EMPRESA = 1 AND TRANSITARIOANO = '2026' "
                                     "AND TRANSITARIOCODIGO = %1").arg(codigo)),
              C("99.9999"));
    cierra(p);

    auto* otro = abre<logistics::TfrmTransitario>(p, "MnuTransitarios", "frmTransitarioPrincipal", "frmTransitario",
                                                  {{QStringLiteral("ANO"), QStringLiteral("2026")}, {QStringLiteral("CODIGO"), codigo}});
    ASSERT_NE(otro, nullptr) << dialogs.texts().join('|').toStdString();
    compruebaMostrados(*otro, casos);
    // More text follows the amount after a space, so only the beginning is compared; the space
    // makes sure that no further digit follows.
    EXPECT_TRUE(otro->totalFichero->text().startsWith(QStringLiteral("2.157,4275 "))) << otro->totalFichero->text().toStdString();
    EXPECT_FALSE(otro->Modificado());
    cierra(p);
}

TEST_F(LogisticaComa, TransitarioConDecimalesDeComaAceptadoSinTocarNoEscribeNada)
{
    // The file links this declaration, and its parts enter the totals stored below. Exempt:
    // 1852.304 of freight and charges + 1610.0567 of the declaration + 7.0707 = 3469.4314.
    // Subject: 205.1236 + 213.4689 + 99.9999 = 518.5924. Their sum is the TOTAL of 3988.0238.
    duaConDecimales(902);
    const QString naviera = valor(QStringLiteral("SELECT MIN(CODIGO) FROM NAVIERAS WHERE EMPRESA = 1")).toString();
    const int intermediario = valor(QStringLiteral("SELECT MIN(CODIGO) FROM INTERMEDIARIOS WHERE EMPRESA = 1")).toInt();
    // Freight 1.950,555 dollars at 0,9251 (1.804,4584 euros), FOB charges 252,9692 (subject
    // 205,1236), the declaration's 1.823,5256 and other concepts 107,0706 (subject 99,9999).
    testsupport::exec(con(), QStringLiteral(
        "INSERT INTO TRANSITARIO (ANO, CODIGO, EMPRESA, CLIENTE, NAVIERA, DESTINO, BUQUE, COLLECTPRIPAID, FLETE, THC, DOCS, LIMPIEZA, "
        "CONTROLPRECINTO, TOTALDUAS, TOTALTRANSPORTE, TOTALFOB, TOTAL, FECHA, FLETEENDOLARES, FLETECAMBIO, TOTALVARIOS, THCIVA, "
        "DOCSIVA, LIMPIEZAIVA, CONTROLPRECINTOIVA, INTERMEDIARIO, TOTALEXENTO, TOTALNOEXENTO, BL) VALUES ('2026', 901, 1, %1, '%2', "
        "'Nueva York', 'MSC Valencia', 'Prepaid', 1950.555, 185.1234, 35.5, 20.0002, 12.3456, 1823.5256, 0, 252.9692, 3988.0238, "
        "'2026-06-15', 'True', 0.9251, 107.0706, 21, 0, 21, 0, %3, 3469.4314, 518.5924, 'ORIGINAL')")
                                .arg(clienteDemo()).arg(naviera).arg(intermediario));
    testsupport::exec(con(), QStringLiteral("INSERT INTO TRANSITARIODUAS (EMPRESA, DUAANO, DUACODIGO, TRANSITARIOANO, TRANSITARIOCODIGO) "
                                            "VALUES (1, '2026', 902, '2026', 901)"));
    testsupport::exec(con(), QStringLiteral(
        "INSERT INTO TRANSITARIOVARIOS (EMPRESA, TRANSITARIOANO, TRANSITARIOCODIGO, CODIGO, VARIOSIMPORTE, VARIOSTEXTO, TIPOIVA, TIPO, "
        "MATRICULACAMION, MATRICULAPLATAFORMA, CHASIS, MODELO) VALUES (1, '2026', 901, 1, 99.9999, 'Camión a puerto', 21, "
        "'ENVIO CAMION', '4321-BCD', 'R-1234-BBC', 'VF1ABC', 'Magnum')"));
    testsupport::exec(con(), QStringLiteral(
        "INSERT INTO TRANSITARIOVARIOS (EMPRESA, TRANSITARIOANO, TRANSITARIOCODIGO, CODIGO, VARIOSIMPORTE, VARIOSTEXTO, TIPOIVA, TIPO) "
        "VALUES (1, '2026', 901, 2, 7.0707, 'Tasa portuaria', 0, 'OTROS')"));
    TfrmPrincipal p(seguridad.get(), perfil.get());
    p.show();
    CambiosDesde cambios(con());
    auto* w = abre<logistics::TfrmTransitario>(p, "MnuTransitarios", "frmTransitarioPrincipal", "frmTransitario",
                                               {{QStringLiteral("ANO"), QStringLiteral("2026")}, {QStringLiteral("CODIGO"), 901}});
    ASSERT_NE(w, nullptr) << dialogs.texts().join('|').toStdString();
    EXPECT_EQ(w->flete->text(), QStringLiteral("1.950,555"));
    EXPECT_EQ(w->thc->text(), QStringLiteral("185,1234"));
    EXPECT_EQ(w->duas->item(0, 1)->text(), QStringLiteral("1.823,5256"));
    EXPECT_TRUE(w->totalFichero->text().startsWith(QStringLiteral("3.988,0238 "))) << w->totalFichero->text().toStdString();
    EXPECT_FALSE(w->Modificado());
    foto(*w, "transitario-cuatro-decimales");
    // Both other concepts are opened and accepted: the first has the lorry's details filled in,
    // the second leaves those columns NULL, and neither may change.
    for (int fila : {0, 1}) {
        w->varios->setCurrentCell(fila, 0);
        aceptaLineaSinTocar(*w, "btnVariosModificar");
    }
    acepta(w);
    cierra(p);
    EXPECT_EQ(cambios.cambios(), QStringList());
}

namespace {

// The company's rule for a file's totals over packages of these weights.
logistics::TFicheroLogistica totalesDe(Currency entrada, int entradaTipo, Currency salida, int salidaTipo, const QList<Currency>& pesos,
                                       int decimales)
{
    // The expected totals come from the program's own rule instead of fixed numbers. The tests
    // that use this therefore check that typing, storing and showing keep the totals, not that the
    // rule itself is right.
    logistics::TFicheroLogistica f;
    f.PrecioEntrada = entrada;
    f.PrecioEntradaTipo = entradaTipo;
    f.PrecioSalida = salida;
    f.PrecioSalidaTipo = salidaTipo;
    for (Currency p : pesos) {
        logistics::TBultoLogistica b;
        b.Peso = p;
        f.Bultos << b;
    }
    // The totals are written into the file passed in, so the packages have to be in it first;
    // callers then read PrecioEntradaTotal and PrecioSalidaTotal from the returned copy.
    logistics::TotalesFichero(f, decimales);
    return f;
}

} // namespace

TEST_F(LogisticaComa, FicheroLogisticoTecleadoConComaGuardaCadaDecimal)
{
    TfrmPrincipal p(seguridad.get(), perfil.get());
    p.show();
    auto* w = abre<logistics::TfrmLogistica>(p, "MnuLogistica", "frmLogisticaPrincipal", "frmLogistica");
    ASSERT_NE(w, nullptr) << dialogs.texts().join('|').toStdString();
    w->cliente->SetValue(QString::number(clienteDemo()));
    teclea(w->precioEntrada, QStringLiteral("1,9375"));
    // The value of the price type also serves as the position in the combo box, so both must keep
    // the same order.
    w->precioEntradaTipo->setCurrentIndex(logistics::mpTonelada);
    teclea(w->precioSalida, QStringLiteral("3,1234"));
    w->precioSalidaTipo->setCurrentIndex(logistics::mpImporte);
    const Tecleos casos = {
        {"edtPeso", "1.250,125", "PESO", "1250.125", "1.250,125"},
        {"edtVolumen", "3,3333", "VOLUMEN", "3.3333", "3,3333"},
        {"edtImporte", "1,4321", "IMPORTE", "1.4321", "1,4321"},
        {"edtCantidad", "2,5", "CANTIDAD", "2.5", "2,50"},
    };
    // A text that is no amount is refused naming the field as the window shows it.
    w->ejecutaBulto = [&](logistics::TfrmLogisticaBultos& d) {
        // The window hands its package dialog to this callback and takes back the result, so no
        // timer is needed here. The refused text comes first; the dialog must remain usable
        // afterwards, because the right values are typed into it before the second "Aceptar".
        teclea(d.peso, QStringLiteral("12,3x"));
        d.aceptar->click();
        EXPECT_EQ(dialogs.shown.last().text, QStringLiteral("Valor no válido para Peso: 12,3x"));
        tecleaTodo(d, casos);
        d.modoCalculo->setCurrentIndex(logistics::mpTonelada);
        d.aceptar->click();
        return d.result();
    };
    w->AnadirBulto();
    ASSERT_EQ(w->bultos->shownRowCount(), 1) << dialogs.texts().join('|').toStdString();
    // The number of decimals is taken from the company's settings, so the expected totals follow
    // the demo company if that setting changes.
    const int decimales = dm.Contexto().Empresa().DecCalculosIntermedios;
    const logistics::TFicheroLogistica totales =
        totalesDe(C("1.9375"), logistics::mpTonelada, C("3.1234"), logistics::mpImporte, {C("1250.125")}, decimales);
    EXPECT_EQ(w->totalEntrada->text(), widgets::FieldBinder::numberText(QVariant::fromValue(totales.PrecioEntradaTotal), 2, 4));
    w->aceptar->click();
    QApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    // Found by the entry price, which is the value this test typed; the highest code picks the
    // newest such file.
    const int codigo = valor(QStringLiteral("SELECT MAX(CODIGO) FROM LOGISTICA WHERE EMPRESA = 1 AND ANO = 2026 AND PRECIOENTRADA = 1.9375")).toInt();
    ASSERT_GT(codigo, 0) << dialogs.texts().join('|').toStdString();
    const QString donde = QStringLiteral(" FROM LOGISTICA WHERE EMPRESA = 1 AND ANO = 2026 AND CODIGO = %1").arg(codigo);
    EXPECT_EQ(importe(QStringLiteral("SELECT PRECIOSALIDA") + donde), C("3.1234"));
    EXPECT_EQ(importe(QStringLiteral("SELECT PRECIOENTRADATOTAL") + donde), totales.PrecioEntradaTotal);
    EXPECT_EQ(importe(QStringLiteral("SELECT PRECIOSALIDATOTAL") + donde), totales.PrecioSalidaTotal);
    const QString bulto = QStringLiteral(" FROM LOGISTICABULTOS WHERE EMPRESA = 1 AND ANO = 2026 AND CODIGO = %1 AND LINEA = 1").arg(codigo);
    compruebaGuardados(bulto, casos);
    // The package's own total is worked out from the same weight, amount and quantity as were
    // typed, using the program's rule, and compared with the column.
    logistics::TBultoLogistica b;
    b.Peso = C("1250.125");
    b.Importe = C("1.4321");
    b.Cantidad = C("2.5");
    b.PrecioTipo = logistics::mpTonelada;
    EXPECT_EQ(importe(QStringLiteral("SELECT TOTAL") + bulto), logistics::TotalBulto(b, decimales));
    cierra(p);

    auto* otro = abre<logistics::TfrmLogistica>(p, "MnuLogistica", "frmLogisticaPrincipal", "frmLogistica",
                                                {{QStringLiteral("ANO"), 2026}, {QStringLiteral("CODIGO"), codigo}, {QStringLiteral("LINEA"), 1}});
    ASSERT_NE(otro, nullptr) << dialogs.texts().join('|').toStdString();
    EXPECT_EQ(otro->precioEntrada->text(), QStringLiteral("1,9375"));
    EXPECT_EQ(otro->precioSalida->text(), QStringLiteral("3,1234"));
    EXPECT_FALSE(otro->Modificado());
    int abiertos = 0;
    // This time the dialog is only looked at and rejected, so nothing is written. The count shows
    // that the callback really ran; otherwise the checks inside it could be skipped unnoticed.
    otro->ejecutaBulto = [&](logistics::TfrmLogisticaBultos& d) {
        ++abiertos;
        compruebaMostrados(d, casos);
        d.reject();
        return d.result();
    };
    otro->bultos->selectRow(0);
    otro->ModificarBulto();
    EXPECT_EQ(abiertos, 1);
    cierra(p);
}

TEST_F(LogisticaComa, FicheroLogisticoConDecimalesDeComaAceptadoSinTocarNoEscribeNada)
{
    const int decimales = dm.Contexto().Empresa().DecCalculosIntermedios;
    // Worked out before the insert so that the stored totals already match both packages, 1250.125
    // and 980.0005 in weight. The price type 1 written in the statements has to stay the value of
    // mpTonelada used here.
    const logistics::TFicheroLogistica totales =
        totalesDe(C("1.9375"), logistics::mpTonelada, C("3.1234"), logistics::mpTonelada, {C("1250.125"), C("980.0005")}, decimales);
    testsupport::exec(con(), QStringLiteral(
        "INSERT INTO LOGISTICA (EMPRESA, ANO, CODIGO, FECHAENTRADA, HORAENTRADA, CLIENTE, OBSERVACIONES, PRECIOENTRADA, "
        "PRECIOENTRADATIPO, PRECIOENTRADATOTAL, PRECIOSALIDA, PRECIOSALIDATIPO, PRECIOSALIDATOTAL, DIASFACTURADOS) VALUES "
        "(1, 2026, 901, '2026-06-29', '08:15:30.1234', %1, 'Bobinas de acero', 1.9375, 1, %2, 3.1234, 1, %3, 3)")
                                .arg(clienteDemo())
                                .arg(QString::fromStdString(totales.PrecioEntradaTotal.toString(4)),
                                     QString::fromStdString(totales.PrecioSalidaTotal.toString(4))));
    // The second package has no volume, total nor place: they stay empty.
    testsupport::exec(con(), QStringLiteral(
        "INSERT INTO LOGISTICABULTOS (EMPRESA, ANO, CODIGO, LINEA, DESCRIPCION, CANTIDAD, IMPORTE, VOLUMEN, PESO, ALMACEN, SECTOR, "
        "CALLE, ESTANTERIA, FILA, REFCLIENTE, ALBARAN, FORMATO, PRECIOTIPO, TOTAL) VALUES (1, 2026, 901, 1, 'Bobina', 2.5, 1.4321, "
        "3.3333, 1250.125, 1, 'A', '2', '3', '4', 'R-1', 'A-77', '1500x2', 1, 4.4758)"));
    // Accepting this package must give its missing columns back as NULL and not as zero or an
    // empty text, which would show up as changes.
    testsupport::exec(con(), QStringLiteral(
        "INSERT INTO LOGISTICABULTOS (EMPRESA, ANO, CODIGO, LINEA, DESCRIPCION, CANTIDAD, IMPORTE, PESO, PRECIOTIPO) "
        "VALUES (1, 2026, 901, 2, 'Bobina', 1, 1.4321, 980.0005, 1)"));
    TfrmPrincipal p(seguridad.get(), perfil.get());
    p.show();
    CambiosDesde cambios(con());
    auto* w = abre<logistics::TfrmLogistica>(p, "MnuLogistica", "frmLogisticaPrincipal", "frmLogistica",
                                             {{QStringLiteral("ANO"), 2026}, {QStringLiteral("CODIGO"), 901}, {QStringLiteral("LINEA"), 1}});
    ASSERT_NE(w, nullptr) << dialogs.texts().join('|').toStdString();
    EXPECT_EQ(w->precioEntrada->text(), QStringLiteral("1,9375"));
    EXPECT_FALSE(w->Modificado());
    int aceptados = 0;
    w->ejecutaBulto = [&](logistics::TfrmLogisticaBultos& d) {
        ++aceptados;
        d.aceptar->click();
        return d.result();
    };
    // Each package is selected and accepted through the callback above, and the count of 2
    // confirms that both dialogs were opened.
    for (int fila : {0, 1}) {
        w->bultos->selectRow(fila);
        w->ModificarBulto();
    }
    EXPECT_EQ(aceptados, 2);
    QPointer<QWidget> v(w);
    w->aceptar->click();
    QApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(!v || !v->isVisible()) << "not saved: " << dialogs.texts().join('|').toStdString();
    cierra(p);
    EXPECT_EQ(cambios.cambios(), QStringList());
}

// An article's special price for a customer group, in its dialog from the article window of the
// menu: typed with a comma it keeps every decimal; accepted untouched it writes nothing.
TEST_F(LogisticaComa, PrecioEspecialDeArticuloConComaGuardaCadaDecimalYSinTocarNoEscribeNada)
{
    // The groups and the article go in before the price, which names the article and the first
    // group. The second group is left without a price, so the article has a single row to edit.
    testsupport::exec(con(), QStringLiteral("INSERT INTO CLIENTESGRUPOS (EMPRESA, CODIGO, NOMBRE) VALUES (1, 901, 'Grandes cuentas')"));
    testsupport::exec(con(), QStringLiteral("INSERT INTO CLIENTESGRUPOS (EMPRESA, CODIGO, NOMBRE) VALUES (1, 902, 'Agencias')"));
    testsupport::exec(con(), QStringLiteral("INSERT INTO ARTICULOS (EMPRESA, CODIGO, REFERENCIA, DESCRIPCION, PRECIOACTUAL) "
                                            "VALUES (1, 901, 'FG-12', 'Filtro de gasoil', 14.1234)"));
    testsupport::exec(con(), QStringLiteral("INSERT INTO ARTICULOSPRECIOSGRUPOCLIENTE (EMPRESA, ARTICULOCODIGO, CLIENTEGRUPOCODIGO, PRECIO) "
                                            "VALUES (1, 901, 901, 12.3456)"));
    const QString precio = QStringLiteral("SELECT PRECIO FROM ARTICULOSPRECIOSGRUPOCLIENTE WHERE EMPRESA = 1 AND ARTICULOCODIGO = 901 "
                                          "AND CLIENTEGRUPOCODIGO = 901");
    TfrmPrincipal p(seguridad.get(), perfil.get());
    p.show();
    // The price dialog of the article's first price: what it shows, then `accion` in it.
    const auto enPrecio = [&](const std::function<void(logistics::TfrmArticuloPrecio&)>& accion) {
        auto* w = abre<logistics::TFrmArticulo>(p, "MnuArticulos", "frmArticulosPrincipal", "frmArticulo", {{QStringLiteral("CODIGO"), 901}});
        ASSERT_NE(w, nullptr) << dialogs.texts().join('|').toStdString();
        // Set before the edit button is clicked, because the price has to open in a dialog of its
        // own for the timer below to find it.
        w->ModoLineas = QStringLiteral("Ventana");
        int abiertos = 0;
        QTimer::singleShot(0, [&] {
            auto* d = qobject_cast<logistics::TfrmArticuloPrecio*>(QApplication::activeModalWidget());
            // A missing dialog is not reported here; the count checked after the click stays at 0
            // and fails instead.
            if (!d) return;
            ++abiertos;
            accion(*d);
        });
        w->precios->setCurrentIndex(w->precios->model()->index(0, 0));
        w->editarPrecio->click();
        EXPECT_EQ(abiertos, 1);
        // The article window is accepted after every visit, even when the price dialog was
        // rejected, and then closed, so the next visit starts from what the database holds.
        acepta(w);
        cierra(p);
    };
    {
        // The comparison is confined to this block, since the visit after it does change the
        // price.
        CambiosDesde cambios(con());
        enPrecio([](logistics::TfrmArticuloPrecio& d) {
            EXPECT_EQ(d.precio->text(), QStringLiteral("12,3456"));
            d.aceptar->click();
        });
        EXPECT_EQ(cambios.cambios(), QStringList());
    }
    // One visit tries both texts: "7,06x" must be refused with the dialog still open, and 7,0625
    // is then typed over it and accepted.
    enPrecio([this](logistics::TfrmArticuloPrecio& d) {
        teclea(d.precio, QStringLiteral("7,06x"));
        d.aceptar->click();
        EXPECT_EQ(dialogs.shown.last().text, QStringLiteral("Valor no válido para Precio: 7,06x"));
        teclea(d.precio, QStringLiteral("7,0625"));
        d.aceptar->click();
    });
    // Read by SQL once the article has been accepted; the last visit then checks that the dialog
    // shows the same four decimals.
    EXPECT_EQ(importe(precio), C("7.0625"));
    enPrecio([](logistics::TfrmArticuloPrecio& d) {
        EXPECT_EQ(d.precio->text(), QStringLiteral("7,0625"));
        d.reject();
    });
}
