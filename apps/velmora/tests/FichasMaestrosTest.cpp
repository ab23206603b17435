// The master-data record windows of the program on the demo company, opened from their lists
// through the menu: their captions and fields against the lists the system gives them, the agenda
// reminders of certificate and card expiries, the preferred bank on reopening and the warning
// on a tax identifier whose control character is wrong.
#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QFormLayout>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <gtest/gtest.h>

#include "apps/velmora/tests/ProgramaDemo.h"
#include "base/Reloj.h"
#include "core/ui/Principal.h"
#include "db/Query.h"
#include "db/Transaction.h"
#include "masterdata/ui/VentanasClientes.h"
#include "masterdata/ui/VentanasConductores.h"
#include "masterdata/ui/VentanasTransportistas.h"
#include "masterdata/ui/VentanasTransportistasListados.h"
#include "masterdata/ui/VentanasVehiculos.h"
#include "output/ui/CorreoElectronico.h"
#include "output/ReportDocument.h"
#include "output/ReportOutput.h"
#include "output/VelMultiprint.h"
#include "testsupport/TestDatabase.h"
#include "widgets/GridView.h"
#include "widgets/ListWindow.h"
#include "widgets/SearchDialog.h"

using namespace masterdata;

namespace {

// Every caption a window shows: labels, check boxes, buttons, group titles, page names, the
// items of its lists and its title.
QSet<QString> captions(QWidget* w)
{
    // Starts the set with the window title exactly as it stands; labels, buttons, group titles and
    // page names go in without "&" and outer spaces, so "&Nuevo" counts as "Nuevo". findChildren
    // goes down through the whole widget tree and does not ask whether a widget is visible, so a
    // caption on a page not currently shown is found too.
    QSet<QString> r{w->windowTitle()};
    // Takes its text by value, so stripping the mnemonic marks changes the copy and not the
    // widget. Every "&" goes, including the doubled one that Qt draws as a single ampersand.
    auto limpio = [](QString t) { return t.remove(u'&').trimmed(); };
    for (QLabel* l : w->findChildren<QLabel*>()) r << limpio(l->text());
    for (QAbstractButton* b : w->findChildren<QAbstractButton*>()) r << limpio(b->text());
    for (QGroupBox* g : w->findChildren<QGroupBox*>()) r << limpio(g->title());
    // Page names belong to the tab widget and not to the pages, so the searches for labels and
    // buttons above do not reach them.
    for (QTabWidget* t : w->findChildren<QTabWidget*>())
        for (int i = 0; i < t->count(); ++i) r << limpio(t->tabText(i));
    // List entries go in as they are, neither trimmed nor stripped of "&", and all of them count,
    // not just the current one. An expected caption may therefore be met by an entry nobody has
    // selected.
    for (QComboBox* c : w->findChildren<QComboBox*>())
        for (int i = 0; i < c->count(); ++i) r << c->itemText(i);
    return r;
}

// Returns the expected captions the window lacks, in the order given, so that a test comparing the
// result with an empty list prints exactly what is missing. The match is on the whole text:
// "E-mail" does not satisfy "E-mail:". As the captions form a set, one occurrence is enough
// however often a caption should appear.
QStringList faltan(QWidget* w, const QStringList& esperados)
{
    const QSet<QString> hay = captions(w);
    QStringList r;
    for (const QString& e : esperados)
        if (!hay.contains(e)) r << e;
    return r;
}

// The child widgets of these object names that are missing.
QStringList sinCampo(QWidget* w, const QStringList& nombres)
{
    // Looks for the object name on a widget of whatever class at whatever depth, so this proves
    // that the field exists but says nothing of its type, its value or whether it can be seen.
    QStringList r;
    for (const QString& n : nombres)
        if (!w->findChild<QWidget*>(n)) r << n;
    return r;
}

// Writes a picture of the widget as a PNG, into the source tree's screenshots when
// VELMORA_UPDATE_SCREENSHOTS is set and into the temporary folder otherwise, so an ordinary run
// leaves the sources alone. A picture that cannot be saved fails the test without stopping it.
void guarda(QWidget* w, const char* nombre)
{
    const QString fichero = QString::fromLatin1(nombre) + QStringLiteral(".png");
    const QString out = qEnvironmentVariableIsSet("VELMORA_UPDATE_SCREENSHOTS")
                            ? QStringLiteral(VELMORA_SOURCE_DIR "/docs/screenshots/") + fichero
                            : QDir::temp().filePath(fichero);
    // QImage::save does not create folders, so the target folder is made first.
    QDir().mkpath(QFileInfo(out).absolutePath());
    EXPECT_TRUE(w->grab().toImage().save(out)) << out.toStdString();
}

// The captions of a record window's form rows, in order (rows without one left out).
QStringList filas(widgets::EditWindow& w)
{
    // Walks the form by row index, which keeps the captions in their order on screen; callers
    // compare the whole list, so a moved or added row shows up as well as a lost one. A row that
    // spans both columns has no item in the label role, and itemAt then gives null, which the
    // condition skips.
    QStringList r;
    for (int i = 0; i < w.form()->rowCount(); ++i)
        if (QLayoutItem* it = w.form()->itemAt(i, QFormLayout::LabelRole); it && qobject_cast<QLabel*>(it->widget()))
            r << static_cast<QLabel*>(it->widget())->text();
    return r;
}

// Runs `abre` and, in the modal dialog of class D it opens, `dentro`; a dialog still open after
// it is closed without saving. False when no such dialog came up.
template <class D>
bool enDialogo(const std::function<void()>& abre, const std::function<void(D&)>& dentro)
{
    // A modal dialog runs its own event loop inside `abre`, so code placed after that call would
    // run only once the dialog had closed. The timer keeps firing in that inner loop, and from
    // there `dentro` works on the open dialog. `visto` both tells the caller that the dialog came
    // up and keeps `dentro` from running twice.
    bool visto = false;
    QTimer t;
    t.setInterval(20);
    // The lambda holds references to the locals of this function. The connection lives as long as
    // `t`, itself a local, so it cannot fire after they are gone.
    QObject::connect(&t, &QTimer::timeout, [&] {
        auto* d = qobject_cast<D*>(QApplication::activeModalWidget());
        // A modal window of another class gives a null cast and is left alone; the next tick, 20
        // ms later, looks again.
        if (!d || visto) return;
        // Marked and stopped before `dentro` runs, because `dentro` may itself process events and
        // a further tick would otherwise enter it a second time.
        visto = true;
        t.stop();
        dentro(*d);
        // A dialog that `dentro` already closed, for instance by accepting it, keeps its own
        // result. One still open has to be closed here, or its event loop would go on and `abre`
        // would not return.
        if (d->isVisible()) d->done(QDialog::Rejected);
    });
    t.start();
    abre();
    t.stop();
    return visto;
}

// Runs the tests inside the real main window over the demo company. `lista` goes through the menu
// to a list and on to a record window, `cierra` empties the work area so that the next case starts
// from new windows, and `valor` reads the outcome from the database. What a test leaves open is
// closed in TearDown before the base class takes its own set-up down.
class FichasMaestros : public ProgramaDemo {
protected:
    void TearDown() override
    {
        // Windows that delete themselves on closing do so through a deferred delete, which
        // processEvents does not carry out when called from outside an event loop. It is therefore
        // sent explicitly, and before the base TearDown, so that no such window outlives what the
        // base class provides.
        for (QWidget* w : QApplication::topLevelWidgets()) w->close();
        QApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ProgramaDemo::TearDown();
    }
    // Goes straight to the demo database over the fixture's connection, so a test compares with
    // what was stored and not with what a window happens to show.
    QVariant valor(const QString& sql) { return testsupport::scalar(database.connection(), sql); }
    void exec(const QString& sql) { testsupport::exec(database.connection(), sql); }
    // Turns a company setting on and reloads the company as the program does.
    void ajusta(const QString& asignacion)
    {
        // The assignment goes into the SQL text as it is, in the form "COLUMN = value". The update
        // alone would not reach the company data already loaded, hence the reload that follows.
        exec(QStringLiteral("UPDATE EMPRESAS SET %1 WHERE CODIGO = 1").arg(asignacion));
        // A failed ASSERT leaves just this helper and not the test that called it. The caller
        // therefore has to assert the loaded setting itself before relying on it.
        ASSERT_TRUE(empresa->BuscarDatosEmpresa()) << empresa->UltimoError().toStdString();
    }
    // The list of `accion` through the menu, on the row of `codigo`, and its record window.
    template <class Lista>
    Lista* lista(const char* accion, const char* componente, int codigo)
    {
        // ASSERT macros cannot be used in a function that returns a value, so a missing action or
        // list is recorded with EXPECT and answered with null; callers must assert the result
        // before using it.
        QAction* a = principal->Accion(QString::fromLatin1(accion));
        EXPECT_TRUE(a);
        if (!a) return nullptr;
        a->trigger();
        // The window has to be of class Lista as well as go by this name: qobject_cast gives null
        // for another class, and the helper then returns null.
        auto* l = qobject_cast<Lista*>(principal->DevuelveChild(QString::fromLatin1(componente)));
        EXPECT_TRUE(l);
        if (!l) return nullptr;
        // The row has to be focused before "Modificar" is triggered, since the list opens the
        // record it stands on. A code that is not found is reported, but the helper carries on.
        EXPECT_TRUE(l->focusKey({{QStringLiteral("CODIGO"), codigo}})) << codigo;
        l->modificar->trigger();
        // Lets the pending show and layout events run, so that callers find the record window on
        // screen.
        QApplication::processEvents();
        return l;
    }
    void SetUp() override
    {
        ProgramaDemo::SetUp();
        // Built after the base SetUp because it is given the raw `seguridad` and `perfil`
        // pointers, which have to exist by then. It is also shown: a child widget counts as
        // visible only when its parents are, and several tests pick the record window by
        // isVisible.
        principal = std::make_unique<TfrmPrincipal>(seguridad.get(), perfil.get());
        principal->resize(1400, 900);
        principal->show();
    }
    void cierra()
    {
        // Closes the sub-windows and then forces the deferred deletes, so that the next case
        // neither gets an old list back nor finds an old record window among all the widgets. The
        // loop runs over a returned list, so closing a window does not disturb it.
        for (QMdiSubWindow* s : principal->AreaTrabajo->subWindowList()) s->close();
        QApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // The record window the list's "Modificar" opened.
    fichas::FichaTercero* fichaAbierta()
    {
        // The widgets come in no particular order and the first visible match wins, so the answer
        // is clear only while a single record window is open. The test that uses this calls
        // `cierra` at the end of each case for that reason.
        for (QWidget* x : QApplication::allWidgets())
            if (auto* f = qobject_cast<fichas::FichaTercero*>(x); f && f->isVisible()) return f;
        return nullptr;
    }
    int transportistaConContactos()
    {
        // Both columns must be filled because the carrier test compares the e-mail of the main
        // contact and the IBAN of the preferred bank. MIN over no rows gives NULL, which toInt
        // turns into 0, so a result of 0 means that the demo company has no such carrier.
        return valor(QStringLiteral("SELECT MIN(T.CODIGO) FROM TRANSPORTISTAS T WHERE T.EMPRESA = 1 AND T.CONTACTOPRINCIPAL IS NOT NULL "
                                    "AND T.BANCOPREFERIDO IS NOT NULL"))
            .toInt();
    }

    std::unique_ptr<TfrmPrincipal> principal;
};

} // namespace

// Checks captions and fields by presence alone, not by place or value, and then the parts that
// depend on behaviour: the filled lists, the icons and the risk window.
TEST_F(FichasMaestros, TheCustomerWindowShowsEveryCaptionAndFieldOfItsRecord)
{
    auto* l = lista<TfrmClientePrincipal>("MnuClientes", "frmClientePrincipal", 1);
    ASSERT_TRUE(l);
    TfrmCliente* w = l->Ficha();
    ASSERT_TRUE(w);
    // Compared with an empty list instead of tested for true or false, so a failure names the
    // captions that are missing.
    EXPECT_EQ(faltan(w, {"Cliente", "Datos del cliente", "Datos ampliados", "Avisos", "Documentos", "Tarifas", "Empresas de carga/descarga",
                         "Regimen general", "Operaciones intracomunitarias", "Importaciones/Exportaciones", "Canarias",
                         "Recalcular vtos. según envío de documentación", "Facturación asegurable", "Validez seguro:", "Vigilar riesgo",
                         "Riesgo", "Direcciones", "Contactos", "Bancos", "Transportes", "Facturas", "Información", "Advertencia",
                         "Error", "Bloquear", "Otros", "Informar cuando se exceda el riesgo concedido",
                         "Bloquear por riesgo concedido excedido o caducado", "Informar si el certificado está caducado",
                         "Bloquear por certificado caducado", "E-mail:", "Teléfono:", "IBAN:", "SWIFT:", "Bultos", "Concepto",
                         "Kilometraje", "Metros", "Peso", "Trayecto", "Nueva", "Modificar", "Enlazar", "Desenlazar",
                         "Aceptar", "Cancelar"}),
              QStringList());
    EXPECT_EQ(sinCampo(w, {"edtNOMBRE", "edtREFERENCIA", "edtPCSCODE", "edtRAZONSOCIAL", "edtNIF", "edtTIPOVIA", "edtDIRECCION",
                           "edtNUMERO", "edtPUERTA", "edtESCALERA", "edtCODPOSTAL", "edtLOCALIDAD", "edtPROVINCIA", "cbPAISCODIGO",
                           "cbCLIENTEGRUPO", "edtTELEFONO", "edtTELEFONO2", "edtFAX", "edtTIPOINCREMENTO", "edtTIPORE", "edtDESCUENTO",
                           "edtSERIEFACTURA", "cbTipoImpuesto", "edtTIPOIVA", "edtDESCUENTORAPPEL", "edtEmailCONTACTOPRINCIPAL",
                           "edtTelefonoCONTACTOPRINCIPAL", "edtEmailCONTACTOFACTURACION", "edtTelefonoCONTACTOFACTURACION",
                           "edtEmailCONTACTOPAGOS", "edtTelefonoCONTACTOPAGOS", "cbCODFORMAPAGO", "cbCUENTABANCO", "cbBancoPreferido",
                           "edtIbanPreferido", "edtSwiftPreferido", "chkVTOSENVIODOC", "edtRIESGOCONCEDIDO", "chkFACTURACIONASEGURABLE",
                           "dtpFECHACONTRATO", "dtpFECHACADUCIDADRIESGO", "edtRIESGOASEGURADO", "chkVIGILARRIESGO",
                           "edtNUMEROCERTIFICADO", "dtpFECHAENVIOCERTIFICADO", "dtpFECHACADUCIDADCERTIFICADO",
                           "edtNUMEROCERTIFICADOSS", "dtpFECHAENVIOCERTIFICADOSS", "dtpFECHACADUCIDADCERTIFICADOSS",
                           "cbAVISOTRANSNIVEL", "cbAVISOFACNIVEL", "cbTipoTarifa", "edtSeguroPorcentaje", "edtSeguroMinimo",
                           "edtFactorPesoVolumen"}),
              QStringList());
    // The tax type is the list of tax types, the warning levels carry their images.
    EXPECT_GT(w->tipoImpuesto->count(), 1);
    auto* nivel = w->findChild<QComboBox*>(QStringLiteral("cbAVISOTRANSNIVEL"));
    ASSERT_TRUE(nivel);
    // Fatal if it fails, since the loop below reads entries 0 to 2 and would otherwise report
    // missing icons for entries that do not exist.
    ASSERT_EQ(nivel->count(), 3);
    for (int i = 0; i < 3; ++i) EXPECT_FALSE(nivel->itemIcon(i).isNull()) << i;
    // The customer window in the work area opens the risk there, once.
    w->riesgo->click();
    QApplication::processEvents();
    QWidget* riesgo = principal->DevuelveChild(QStringLiteral("frmClienteRiesgo"));
    ASSERT_TRUE(riesgo) << "the risk window is in the work area";
    // The risk has to open as a window of the work area and not as a modal dialog, so the customer
    // window stays usable and can be clicked again below.
    EXPECT_FALSE(QApplication::activeModalWidget());
    w->riesgo->click();
    QApplication::processEvents();
    // Counts the sub-windows by object name after the second click: a button that opened a new
    // window each time would give 2. A sub-window may hold no widget, hence the null test.
    int abiertas = 0;
    for (QMdiSubWindow* s : principal->AreaTrabajo->subWindowList())
        if (s->widget() && s->widget()->objectName() == QStringLiteral("frmClienteRiesgo")) ++abiertas;
    EXPECT_EQ(abiertas, 1);
}

// For issue 74: the preferred bank a customer has is shown when the window opens again, with
// its IBAN and SWIFT.
TEST_F(FichasMaestros, TheCustomersPreferredBankShowsOnReopening)
{
    // The expected IBAN comes from the database before a window is opened. BANCOPREFERIDO holds
    // the customer's own bank number, so the join needs the company and the customer as well as
    // that number.
    const QString iban = valor(QStringLiteral("SELECT B.IBAN FROM BANCOS B JOIN CLIENTES C ON C.EMPRESA = B.EMPRESA AND C.CODIGO = B.CODCLIENTE "
                                              "AND C.BANCOPREFERIDO = B.NUMBANCO WHERE C.EMPRESA = 1 AND C.CODIGO = 1"))
                             .toString();
    ASSERT_FALSE(iban.isEmpty()) << "the demo's first customer has a preferred bank";
    const QString entidad = valor(QStringLiteral("SELECT B.ENTIDAD FROM BANCOS B JOIN CLIENTES C ON C.EMPRESA = B.EMPRESA AND "
                                                 "C.CODIGO = B.CODCLIENTE AND C.BANCOPREFERIDO = B.NUMBANCO WHERE C.EMPRESA = 1 AND C.CODIGO = 1"))
                                .toString();
    // Saved and opened again from the same list, then from a new one.
    for (int vez = 0; vez < 3; ++vez) {
        // Passes 0 and 1 use the same list, whose record window is saved and opened again. After
        // pass 1 `cierra` closes the list too, so pass 2 starts from a new one.
        SCOPED_TRACE(vez);
        auto* l = lista<TfrmClientePrincipal>("MnuClientes", "frmClientePrincipal", 1);
        ASSERT_TRUE(l);
        // Accepting may delete the window. QPointer turns null when that happens, so the check
        // after the save can ask about the window without touching a dead pointer.
        QPointer<TfrmCliente> w = l->Ficha();
        ASSERT_TRUE(w);
        auto* banco = w->findChild<QComboBox*>(QStringLiteral("cbBancoPreferido"));
        ASSERT_TRUE(banco);
        EXPECT_EQ(banco->currentText(), entidad);
        EXPECT_EQ(w->ibanPreferido->text(), iban);
        w->aceptar->click();
        QApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // Either outcome counts as closed: the window deleted, or still there but hidden. If it
        // stayed open, the messages shown explain why the save was refused.
        EXPECT_TRUE(!w || !w->isVisible()) << dialogs.texts().join(QLatin1Char('|')).toStdString();
        if (vez == 1) cierra();
    }
    // Three saves in which nobody touched the combo must leave the stored choice as it was. A
    // combo that came up empty and was written back would show here.
    EXPECT_EQ(valor(QStringLiteral("SELECT BANCOPREFERIDO FROM CLIENTES WHERE EMPRESA = 1 AND CODIGO = 1")).toInt(), 1);
}

// For issue 74: a CIF whose control digit is wrong is told, and the record is saved as typed.
TEST_F(FichasMaestros, AWrongTaxIdentifierIsToldAndSavedAsTyped)
{
    const int transportista = transportistaConContactos();
    struct Caso {
        const char* accion;
        const char* lista;
        int codigo;
        const char* tabla;
    };
    const Caso casos[] = {{"MnuClientes", "frmClientePrincipal", 1, "CLIENTES"},
                          {"MnuTransportistas", "frmTransportistasPrincipal", transportista, "TRANSPORTISTAS"}};
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.tabla);
        // The two identifiers differ in their control digit alone. For 1234567 the digits in even
        // places add up to 2+4+6 = 12; those in odd places, doubled and with their digits summed,
        // give 2+6+1+5 = 14. The total is 26, and 10 - 6 = 4, so B12345674 is right and B12345675
        // must bring the warning.
        for (const auto& [nif, avisa] : {std::pair{"B12345675", true}, std::pair{"B12345674", false}}) {
            // Emptied on each pass, or the warning about the wrong identifier would still be there
            // when the right one is checked.
            dialogs.shown.clear();
            QAction* a = principal->Accion(QString::fromLatin1(c.accion));
            ASSERT_TRUE(a);
            a->trigger();
            auto* l = qobject_cast<widgets::ListWindow*>(principal->DevuelveChild(QString::fromLatin1(c.lista)));
            ASSERT_TRUE(l);
            ASSERT_TRUE(l->focusKey({{QStringLiteral("CODIGO"), c.codigo}}));
            l->modificar->trigger();
            QApplication::processEvents();
            widgets::EditWindow* w = nullptr;
            // The record window is found among all widgets by being visible and of one of the two
            // classes, because both cases share this code and each has its own window class.
            for (QWidget* x : QApplication::allWidgets())
                if (auto* e = qobject_cast<widgets::EditWindow*>(x); e && e->isVisible() && (qobject_cast<TfrmCliente*>(e) || qobject_cast<TfrmTransportista*>(e)))
                    w = e;
            ASSERT_TRUE(w);
            auto* caja = w->findChild<QLineEdit*>(QStringLiteral("edtNIF"));
            ASSERT_TRUE(caja);
            caja->setFocus();
            // Selecting everything makes the typed text replace the stored identifier instead of
            // being added to it.
            caja->selectAll();
            QTest::keyClicks(caja, QString::fromLatin1(nif));
            // Tab takes the cursor out of the box as a clerk would, so whatever the window does
            // when the field is left has run before "Aceptar".
            QTest::keyClick(caja, Qt::Key_Tab);
            w->aceptar->click();
            QApplication::processEvents();
            // Looks for one fragment in all the messages together, so other notices shown during
            // the save do not upset the result. The right identifier must give no text with that
            // fragment.
            const bool avisado = dialogs.texts().join(QLatin1Char('|')).contains(QStringLiteral("no es correcto"));
            EXPECT_EQ(avisado, avisa) << nif << ": " << dialogs.texts().join(QLatin1Char('|')).toStdString();
            EXPECT_EQ(valor(QStringLiteral("SELECT NIF FROM %1 WHERE EMPRESA = 1 AND CODIGO = %2").arg(QString::fromLatin1(c.tabla)).arg(c.codigo))
                          .toString(),
                      QString::fromLatin1(nif))
                << "saved as typed";
            cierra();
        }
    }
}

TEST_F(FichasMaestros, TheCarrierWindowShowsEveryCaptionAndFieldOfItsRecord)
{
    // This carrier has a main contact and a preferred bank, without which the e-mail and IBAN
    // comparisons further down would set one empty text against another.
    const int codigo = transportistaConContactos();
    ASSERT_GT(codigo, 0);
    auto* l = lista<TfrmTransportistasPrincipal>("MnuTransportistas", "frmTransportistasPrincipal", codigo);
    ASSERT_TRUE(l);
    TfrmTransportista* w = l->Ficha();
    ASSERT_TRUE(w);
    EXPECT_EQ(faltan(w, {"Transportista", "Código:", "Fecha:", "Datos ampliados", "Avisos", "Documentos", "Tarifas", "Nombre:", "PCS Code:",
                         "Razón social:", "NIF:", "Colaborador", "Vía:", "Dirección:", "Nº:", "Esc.:", "Pta.:", "Localidad:",
                         "Cód. postal:", "Provincia:", "País:", "Teléfonos:", "Fax:", "Baja:", "% Impuesto:", "Clase de IVA:",
                         "Regimen general", "Operaciones intracomunitarias", "Importaciones/Exportaciones", "Canarias", "% IRPF:",
                         "% R. E.:", "% Dto.:", "Forma de pago:", "Días de pago:", "Banco pref.:", "IBAN:", "SWIFT:",
                         "Recalcular vtos. según envío de documentación", "Contacto ppal.:", "Cto. facturación:", "Cto. pagos:",
                         "E-mail:", "Teléfono:", "Vto. seguro:", "Homologación:", "Fecha homol.:", "Vto. tarjeta tte.:",
                         "Recepción cert.:", "Cad. certificado:", "Recep. cert. S.S.:", "Cad. cert. S.S.:", "Vehículos:",
                         "Observaciones generales:", "Subcuenta:", "Contactos", "Direcciones", "Bancos", "Referencias",
                         "Id. bolsa de cargas:", "Transportes", "Facturas", "Texto de aviso:", "Nivel de alerta:", "Bloquear", "Otros",
                         "Informar si el certificado está caducado", "Bloquear por certificado caducado",
                         "Informar si la póliza de seguro ha vencido", "Bloquear por póliza de seguro vencida",
                         "Informar si la homologación está caducada", "Bloquear por homologación caducada",
                         "Informar si la tarjeta de transporte está caducada", "Bloquear por tarjeta de transporte caducada",
                         "Porcentaje sobre precio de venta:", "Contenido de la tarifa seleccionada:", "Kilometraje", "Trayecto",
                         "Concepto", "Peso", "Incrementos", "Nuevo", "Modificar", "Eliminar", "Imprimir", "Aceptar", "Cancelar"}),
              QStringList());
    EXPECT_EQ(sinCampo(w, {"cbHomologacion", "cbTipoImpuesto", "cbBancoPreferido", "edtIbanPreferido", "edtSwiftPreferido",
                           "edtEmailCONTACTOPRINCIPAL", "edtTelefonoCONTACTOPRINCIPAL", "edtEmailCONTACTOFACTURACION",
                           "edtTelefonoCONTACTOFACTURACION", "edtEmailCONTACTOPAGOS", "edtTelefonoCONTACTOPAGOS", "tblMatriculas",
                           "btnNuevoVehiculo", "btnModificarVehiculo", "btnEliminarVehiculo", "cbAVISOTRANSNIVEL", "cbAVISOFACNIVEL",
                           "edtIDBOLSACARGAS", "edtPORCENTAJEPRECIOVENTA"}),
              QStringList());
    // The read-only details follow the carrier's choices.
    const QString iban = valor(QStringLiteral("SELECT B.IBAN FROM TRANSPORTISTASBANCOS B JOIN TRANSPORTISTAS T ON T.EMPRESA = B.EMPRESA AND "
                                              "T.CODIGO = B.TRANSPORTISTA AND T.BANCOPREFERIDO = B.CODIGO WHERE T.EMPRESA = 1 AND T.CODIGO = %1")
                                   .arg(codigo))
                             .toString();
    // The IBAN box is filled from the bank chosen in the combo, so it is compared with the account
    // that BANCOPREFERIDO points to in the database and not merely checked for some text.
    EXPECT_EQ(w->ibanPreferido->text(), iban);
    const QString email = valor(QStringLiteral("SELECT C.EMAIL FROM TRANSPORTISTASCONTACTOS C JOIN TRANSPORTISTAS T ON T.EMPRESA = C.EMPRESA "
                                               "AND T.CODIGO = C.TRANSPORTISTA AND T.CONTACTOPRINCIPAL = C.CODIGO WHERE T.EMPRESA = 1 AND T.CODIGO = %1")
                                    .arg(codigo))
                              .toString();
    EXPECT_EQ(w->findChild<QLineEdit*>(QStringLiteral("edtEmailCONTACTOPRINCIPAL"))->text(), email);
    // The plates, seven per row.
    const int vehiculos = valor(QStringLiteral("SELECT COUNT(*) FROM VEHICULOS WHERE EMPRESA = 1 AND CODTRANSPORTISTA = %1").arg(codigo)).toInt();
    EXPECT_EQ(w->Matriculas().size(), vehiculos);
    // A fixed size and a short wait for the layout to settle and paint give the picture the same
    // dimensions on each run.
    w->resize(1200, 820);
    QTest::qWait(100);
    guarda(w, "ficha-transportista");
}

// A carrier's vehicle is deleted from its window, after the question, through the vehicle window.
TEST_F(FichasMaestros, AVehicleIsDeletedFromTheCarrierWindow)
{
    const int codigo = transportistaConContactos();
    // Inserted before the record window opens, so that the window loads this vehicle together with
    // the carrier's other plates.
    exec(QStringLiteral("INSERT INTO VEHICULOS (EMPRESA, CODIGO, MATRICULA, CODTRANSPORTISTA) VALUES (1, 900, '0000ZZZ', %1)").arg(codigo));
    auto* l = lista<TfrmTransportistasPrincipal>("MnuTransportistas", "frmTransportistasPrincipal", codigo);
    ASSERT_TRUE(l);
    TfrmTransportista* w = l->Ficha();
    ASSERT_TRUE(w);
    ASSERT_TRUE(w->eliminarVehiculo->isEnabled()) << "the program installs the vehicle delete";
    // The delete button works on the selected plate, so the vehicle has to be selected first, and
    // once more before the second attempt.
    ASSERT_TRUE(w->SeleccionaVehiculo(900));
    // The answer has to be in place before the click, because the question comes up and is
    // answered inside it. With "No" the row must still be in the table.
    dialogs.answer(7); // No
    w->eliminarVehiculo->click();
    EXPECT_EQ(dialogs.shown.last().text, QStringLiteral("¿Está seguro de eliminar este vehiculo?"));
    EXPECT_EQ(valor(QStringLiteral("SELECT COUNT(*) FROM VEHICULOS WHERE EMPRESA = 1 AND CODIGO = 900")).toInt(), 1);
    ASSERT_TRUE(w->SeleccionaVehiculo(900));
    dialogs.answer(6); // Yes
    w->eliminarVehiculo->click();
    EXPECT_EQ(valor(QStringLiteral("SELECT COUNT(*) FROM VEHICULOS WHERE EMPRESA = 1 AND CODIGO = 900")).toInt(), 0);
    // The database no longer has the row; this checks that the window has also refreshed its
    // plates without being opened again.
    EXPECT_FALSE(w->Matriculas().contains(QStringLiteral("0000ZZZ")));
}

TEST_F(FichasMaestros, TheDriverWindowShowsEveryCaptionAndFieldOfItsRecord)
{
    const int codigo = valor(QStringLiteral("SELECT MIN(CODIGO) FROM CONDUCTORES WHERE EMPRESA = 1")).toInt();
    auto* l = lista<TfrmConductoresPrincipal>("MnuConductores", "frmConductoresPrincipal", codigo);
    ASSERT_TRUE(l);
    TfrmConductor* w = l->Ficha();
    ASSERT_TRUE(w);
    EXPECT_EQ(faltan(w, {"Conductor", "Datos generales", "Documentos", "Tarifas", "NIF:", "Vía:", "Porcentaje sobre precio de venta:",
                         "Gratificación por km. recorrido:", "Contenido de la tarifa seleccionada:", "Kilometraje", "Trayecto",
                         "Concepto", "Aceptar", "Cancelar"}),
              QStringList());
    EXPECT_EQ(sinCampo(w, {"edtNIF", "edtNOMBRE", "edtAPELLIDO1", "edtAPELLIDO2", "edtTIPOVIA", "edtDIRECCION", "edtNUMERO", "edtPUERTA",
                           "edtESCALERA", "edtLOCALIDAD", "edtPROVINCIA", "edtCODPOSTAL", "cbPAISCODIGO", "edtTELEFONO", "edtMOVIL",
                           "edtEMAIL", "vecTransportista", "dtpFECHADEALTA", "dtpFECHADEBAJA", "dtpNACIMIENTO", "edtTIPOCARNET1",
                           "dtpFECHACADUCACARNET", "edtTIPOCARNET2", "dtpCADUCIDADCARNET2", "edtTIPOCARNET3", "dtpCADUCIDADCARNET3",
                           "edtTIPOCAP", "dtpCADUCIDADCAP", "edtTACOGRAFONUMERO", "dtpTACOGRAFOCADUCIDAD", "dtpTACOGRAFOULTIMADESCARGA",
                           "dtpTACOGRAFOPROXIMADESCARGA", "cbTIPOCONTRATO", "dtpVENCIMIENTOCONTRATO", "dtpREVISIONULTIMA",
                           "dtpREVISIONPROXIMA", "edtCODENTIDAD", "edtCODOFICINA", "edtCODDC", "edtCODNUMCUENTA", "edtIBAN1", "edtIBAN9",
                           "btnCopiarIBAN", "edtBICSWIFT"}),
              QStringList());
    // No weight page: drivers' tariffs are priced by distance, route and concept.
    EXPECT_FALSE(captions(w).contains(QStringLiteral("Peso")));
    w->resize(1200, 760);
    QTest::qWait(100);
    guarda(w, "ficha-conductor");
    // An IBAN pasted into the first group fills the groups and empties the domestic account;
    // "Copiar" puts it on the clipboard.
    QApplication::clipboard()->setText(QStringLiteral("es91 2100 0418 4502 0005 1332"));
    // The pasted text is in lower case and has spaces. The window must take out the spaces, raise
    // the letters and deal the 24 characters out in fours: six groups are filled and the last
    // three of the nine stay empty.
    w->grupos.first()->setFocus();
    QTest::keySequence(w->grupos.first(), QKeySequence::Paste);
    QStringList grupos;
    for (QLineEdit* g : w->grupos) grupos << g->text();
    EXPECT_EQ(grupos, (QStringList{"ES91", "2100", "0418", "4502", "0005", "1332", "", "", ""}));
    for (QLineEdit* c : w->cuenta) EXPECT_TRUE(c->text().isEmpty()) << c->objectName().toStdString();
    // Emptied first, so that the text found afterwards can only come from the button and not from
    // the paste above.
    QApplication::clipboard()->clear();
    w->copiarIban->click();
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("ES9121000418450200051332"));
    // The domestic account typed in its four boxes gives the IBAN.
    const char* partes[] = {"2100", "418", "45", "200051332"};
    // Each box is left with Tab so that its entry is completed. The second part is short by one
    // digit and becomes 0418; the last becomes 0200051332. Together they read 2100 0418 45
    // 0200051332, which with the prefix ES91 is the IBAN expected below.
    for (int i = 0; i < 4; ++i) {
        w->cuenta[i]->setFocus();
        w->cuenta[i]->selectAll();
        QTest::keyClicks(w->cuenta[i], partes[i]);
        QTest::keyClick(w->cuenta[i], Qt::Key_Tab);
    }
    EXPECT_EQ(w->cuenta[1]->text(), QStringLiteral("0418")) << "padded with zeros";
    grupos.clear();
    for (QLineEdit* g : w->grupos) grupos << g->text();
    EXPECT_EQ(grupos.join(QString()), QStringLiteral("ES9121000418450200051332"));
    // Cancelled, so neither the pasted IBAN nor the typed account is meant to reach the driver's
    // record.
    w->cancelar->click();

}

TEST_F(FichasMaestros, TheVehicleWindowShowsItsPayload)
{
    // Both weights must be present, as a difference with NULL is NULL and there would be no
    // payload to compare.
    const int codigo = valor(QStringLiteral("SELECT MIN(CODIGO) FROM VEHICULOS WHERE EMPRESA = 1 AND MMA IS NOT NULL AND PESOTARA IS NOT NULL")).toInt();
    ASSERT_GT(codigo, 0);
    const QString esperada = valor(QStringLiteral("SELECT CAST(MMA - PESOTARA AS VARCHAR(30)) FROM VEHICULOS WHERE EMPRESA = 1 AND CODIGO = %1").arg(codigo)).toString();
    auto* l = lista<TfrmVehiculosPrincipal>("MnuVehiculos", "frmVehiculosPrincipal", codigo);
    ASSERT_TRUE(l);
    TfrmVehiculo* w = l->Ficha();
    ASSERT_TRUE(w);
    EXPECT_TRUE(captions(w).contains(QStringLiteral("Carga:")));
    EXPECT_FALSE(w->carga->text().isEmpty());
    // Read as a clerk reads it: "." groups thousands, "," marks the decimals.
    const double carga = w->carga->text().remove(u'.').replace(u',', u'.').toDouble();
    // A payload shown as "12.500,50" becomes "12500,50" and then "12500.50" before it is read as a
    // number. Comparing numbers leaves out differences of format, such as trailing zeros in the
    // database's text.
    EXPECT_DOUBLE_EQ(carga, esperada.toDouble()) << w->carga->text().toStdString() << " / " << esperada.toStdString();
}

// With the company's agenda of expiry dates on, a customer's certificate expiry and a carrier's
// certificate and card expiries saved in their windows ask and create their tasks.
TEST_F(FichasMaestros, CertificateAndCardExpiriesBecomeAgendaTasks)
{
    ajusta(QStringLiteral("CLIENTESFECHASAGENDA = 1"));
    // `ajusta` can fail without ending this test, so the loaded setting is asserted here; with it
    // off no tasks would be expected at all.
    ASSERT_TRUE(dm.Contexto().Empresa().EmpresaClientesFechasAgenda);
    // Counted from the program's own clock, reloj::hoy(), and not from the system date, so the day
    // agrees with what the program takes as today.
    const QDate dia = reloj::hoy().addMonths(3);
    // The counts below expect exactly one task for each date, so tasks already in the demo data
    // for customers and carriers are cleared away first.
    exec(QStringLiteral("DELETE FROM TAREAS WHERE EMPRESA = 1 AND TIPOELEMENTO IN ('CLIENTE', 'TRANSPORTISTA')"));
    const int transportista = transportistaConContactos();
    struct Caso {
        const char* accion;
        const char* lista;
        int codigo;
        const char* tipoElemento;
        // Each date editor goes with the type of task it must create, so the same loop serves the
        // customer's single date and the carrier's three.
        QList<QPair<const char*, int>> fechas; // date editor and the task type it gives
        const char* asunto;                    // of the first
    };
    const Caso casos[] = {
        {"MnuClientes", "frmClientePrincipal", 1, "CLIENTE", {{"dtpFECHACADUCIDADCERTIFICADO", 17}}, "Renovar certificado para "},
        {"MnuTransportistas", "frmTransportistasPrincipal", transportista, "TRANSPORTISTA",
         {{"dtpCADUCIDADCERTIFICADO", 6}, {"dtpCADUCIDADCERTIFICADOSS", 14}, {"dtpCADUCIDADTARJETATRANSPORTE", 15}}, "Caduca certificado de "},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.tipoElemento);
        dialogs.shown.clear();
        QAction* a = principal->Accion(QString::fromLatin1(c.accion));
        ASSERT_TRUE(a);
        a->trigger();
        auto* l = qobject_cast<widgets::ListWindow*>(principal->DevuelveChild(QString::fromLatin1(c.lista)));
        ASSERT_TRUE(l);
        ASSERT_TRUE(l->focusKey({{QStringLiteral("CODIGO"), c.codigo}}));
        l->modificar->trigger();
        QApplication::processEvents();
        widgets::EditWindow* w = nullptr;
        for (QWidget* x : QApplication::allWidgets())
            if (auto* e = qobject_cast<widgets::EditWindow*>(x); e && e->isVisible() && (qobject_cast<TfrmCliente*>(e) || qobject_cast<TfrmTransportista*>(e)))
                w = e;
        ASSERT_TRUE(w);
        for (const auto& [nombre, tipo] : c.fechas) {
            auto* fecha = w->findChild<QDateEdit*>(QString::fromLatin1(nombre));
            ASSERT_TRUE(fecha) << nombre;
            fecha->setDate(dia);
            // Setting the date from code does not emit editingFinished, which Qt sends when a user
            // finishes with the field. It is emitted by hand so that the window reacts as it would
            // to a clerk.
            emit fecha->editingFinished();
        }
        w->aceptar->click();
        QApplication::processEvents();
        // The question is asked once for each expiry: one for the customer, three for the carrier.
        // Filtering by its text leaves other messages out of the count.
        EXPECT_EQ(dialogs.texts().filter(QStringLiteral("¿Desea crear una nueva tarea en la agenda?")).size(), c.fechas.size())
            << dialogs.texts().join(QLatin1Char('|')).toStdString();
        for (const auto& [nombre, tipo] : c.fechas) {
            SCOPED_TRACE(nombre);
            // Type, element, code and date must all agree, and the count must be 1: 0 would mean
            // that the task was not created, 2 that one save created it twice.
            EXPECT_EQ(valor(QStringLiteral("SELECT COUNT(*) FROM TAREAS WHERE EMPRESA = 1 AND TIPO = %1 AND TIPOELEMENTO = '%2' AND "
                                           "CODIGOELEMENTO = %3 AND FECHA = '%4'")
                                .arg(tipo)
                                .arg(QString::fromLatin1(c.tipoElemento))
                                .arg(c.codigo)
                                .arg(dia.toString(Qt::ISODate)))
                          .toInt(),
                      1);
        }
        // Just the subject of the first date is checked, and only its beginning, since the
        // expected text stops where the part that varies with the record starts.
        EXPECT_TRUE(valor(QStringLiteral("SELECT ASUNTO FROM TAREAS WHERE EMPRESA = 1 AND TIPO = %1 AND CODIGOELEMENTO = %2")
                              .arg(c.fechas.first().second)
                              .arg(c.codigo))
                        .toString()
                        .startsWith(QString::fromUtf8(c.asunto)));
        cierra();
    }
}

// Customers, carriers, creditors and suppliers share one contact dialog and one bank-account
// dialog: each window's "Nuevo" of "Datos ampliados" opens them with these captions, and the
// creditors' and suppliers' accounts are refused without an IBAN.
TEST_F(FichasMaestros, EveryThirdPartyOpensTheContactAndBankDialogsWithTheirCaptions)
{
    // These lists give the row captions in their order on the form. `filas` returns every
    // captioned row, so a row added to a dialog has to be added here too.
    const QStringList contacto = {"Tratamiento:", "Nombre:", "Apellidos:", "Departamento:", "Cargo:", "Poder decisión:",
                                  "Teléfono:", "Fax:", "Móvil:", "E-mail:", "Observaciones:"};
    const QStringList banco = {"Entidad:", "Tipo de vía:", "Dirección:", "Nº:", "Localidad:", "Cód. postal:", "Provincia:", "País:",
                               "CCC:", "IBAN:", "BIC/SWIFT:", "Observaciones:"};
    const QStringList partesCcc = {"Entidad", "Oficina", "DC", "Número de cuenta"};
    struct Caso {
        const char* accion;
        const char* lista;
        int codigo;
        bool ibanObligatorio;
    };
    // Creditors and suppliers are rows of the same table, told apart by ESACREEDOR, so each case
    // needs the lowest code of its own kind.
    const int acreedor = valor(QStringLiteral("SELECT MIN(CODIGO) FROM PROVEEDORES WHERE EMPRESA = 1 AND ESACREEDOR = 1")).toInt();
    const int proveedor = valor(QStringLiteral("SELECT MIN(CODIGO) FROM PROVEEDORES WHERE EMPRESA = 1 AND ESACREEDOR = 0")).toInt();
    ASSERT_GT(acreedor, 0);
    ASSERT_GT(proveedor, 0);
    const Caso casos[] = {{"MnuClientes", "frmClientePrincipal", 1, false},
                          {"MnuTransportistas", "frmTransportistasPrincipal", transportistaConContactos(), false},
                          {"MnuAcreedores", "FrmAcreedorPrincipal", acreedor, true},
                          {"MnuProveedores", "FrmProveedorPrincipal", proveedor, true}};
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.lista);
        // The four lists are of different classes, so the base class is used here. It gives no
        // typed access to the record window, which is why `fichaAbierta` looks for it afterwards.
        auto* l = lista<widgets::ListWindow>(c.accion, c.lista, c.codigo);
        ASSERT_TRUE(l);
        fichas::FichaTercero* w = fichaAbierta();
        ASSERT_TRUE(w);
        const auto boton = [w](const char* seccion) {
            // The record windows name these buttons in two ways, "btnNuevoContactos" or
            // "ContactosNuevo". Both are tried, and null comes back when neither exists.
            for (const QString& n : {QStringLiteral("btnNuevo") + QLatin1String(seccion), QLatin1String(seccion) + QStringLiteral("Nuevo")})
                if (auto* b = w->findChild<QPushButton*>(n)) return b;
            return static_cast<QPushButton*>(nullptr);
        };
        QPushButton* nuevoContacto = boton("Contactos");
        QPushButton* nuevoBanco = boton("Bancos");
        ASSERT_TRUE(nuevoContacto && nuevoBanco);

        EXPECT_TRUE(enDialogo<TfrmClienteContacto>([&] { nuevoContacto->click(); }, [&](TfrmClienteContacto& d) {
            EXPECT_EQ(d.windowTitle(), "Contacto");
            EXPECT_EQ(filas(d), contacto);
            // The two surnames on the row of "Apellidos:".
            EXPECT_TRUE(d.findChild<QLineEdit*>(QStringLiteral("APELLIDO1")) && d.findChild<QLineEdit*>(QStringLiteral("APELLIDO2")));
            // No name: the notice, and the cursor in "Nombre:".
            dialogs.shown.clear();
            // Accepting without a name must leave the dialog open with the cursor in the name box.
            // `enDialogo` then closes it as rejected, so no contact is added.
            d.aceptar->click();
            EXPECT_EQ(dialogs.texts(), QStringList{QStringLiteral("El campo nombre es obligatorio.")});
            EXPECT_TRUE(d.isVisible());
            EXPECT_EQ(d.focusWidget(), d.nombre);
            // Creditors and suppliers use the same file name, so the picture that remains is the
            // one of the supplier, the last case to run.
            if (c.ibanObligatorio) guarda(&d, "contacto-tercero");
        }));

        EXPECT_TRUE(enDialogo<TfrmClienteBancos>([&] { nuevoBanco->click(); }, [&](TfrmClienteBancos& d) {
            EXPECT_EQ(d.windowTitle(), "Banco");
            EXPECT_EQ(filas(d), banco);
            QStringList partes;
            for (QLineEdit* e : d.ccc) partes << e->placeholderText();
            EXPECT_EQ(partes, partesCcc);
            QTest::keyClicks(d.findChild<QLineEdit*>(QStringLiteral("ENTIDAD")), "Caja sin IBAN");
            if (c.ibanObligatorio) guarda(&d, "banco-tercero");
            dialogs.shown.clear();
            d.aceptar->click();
            // For customers and carriers the first "Aceptar" already closes the dialog without a
            // message. For creditors and suppliers it is refused, the dialog stays open with its
            // entry, and the account is accepted once an IBAN has been pasted.
            if (c.ibanObligatorio) {
                EXPECT_EQ(dialogs.texts(), QStringList{QStringLiteral("Debe indicar el IBAN obligatoriamente.")});
                EXPECT_TRUE(d.isVisible()) << "the entry is kept";
                // With its IBAN the account goes in.
                QApplication::clipboard()->setText(QStringLiteral("ES91 2100 0418 4502 0005 1332"));
                d.grupos.first()->setFocus();
                QTest::keySequence(d.grupos.first(), QKeySequence::Paste);
                // Drops the refusal notice, so that the check after this block, shared by both
                // kinds of record, sees only the messages of the last "Aceptar".
                dialogs.shown.clear();
                d.aceptar->click();
            }
            EXPECT_TRUE(dialogs.texts().isEmpty()) << dialogs.texts().join(QLatin1Char('|')).toStdString();
            EXPECT_FALSE(d.isVisible()) << "accepted";
        }));
        // Closed without keeping the account.
        dialogs.answer(6);
        // Closing a record window with an account just added may raise a question, for which an
        // answer was left ready. Any answer not used is cleared afterwards, or it would reply to a
        // question of the next case.
        cierra();
        dialogs.answers.clear();
    }
}

// The printed listing of the master-data lists and the grid's own preview beside it: the
// customers' and carriers' "&Imprimir", the drivers' and vehicles' "&Listado", then "&Rejilla".
TEST_F(FichasMaestros, TheListsOpenTheirListingAndPreviewTheirGrid)
{
    // The grid's preview, as the program shows it, counted.
    struct Vista : IReportOutput {
        // Stands in for the program's report output: it counts the previews and notes the page
        // count instead of opening a window, while printing does nothing, so the test needs no
        // printer.
        void Preview(const report::ReportDocument& d, TVelMultiprint&) override
        {
            ++vistas;
            paginas = d.pageCount();
        }
        void PrintDocument(const report::ReportDocument&, int, const QString&) override {}
        int vistas = 0, paginas = 0;
    };
    struct Caso {
        const char* accion;
        const char* lista;
        const char* impreso;  // the listing's caption on the tool bar
        const char* dialogo;  // the listing dialog's title
    };
    const Caso casos[] = {{"MnuClientes", "frmClientePrincipal", "&Imprimir", "Listado de Clientes"},
                          {"MnuTransportistas", "frmTransportistasPrincipal", "&Imprimir", "Listado de Transportistas"},
                          {"MnuConductores", "frmConductoresPrincipal", "&Listado", "Listado de conductores"},
                          {"MnuVehiculos", "frmVehiculosPrincipal", "&Listado", "Listado de Vehiculos"}};
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.lista);
        QAction* a = principal->Accion(QString::fromLatin1(c.accion));
        ASSERT_TRUE(a);
        a->trigger();
        auto* l = qobject_cast<widgets::ListWindow*>(principal->DevuelveChild(QString::fromLatin1(c.lista)));
        ASSERT_TRUE(l);
        auto* listado = l->findChild<QAction*>(QStringLiteral("actListado"));
        ASSERT_TRUE(listado);
        EXPECT_EQ(listado->text(), QString::fromUtf8(c.impreso));
        EXPECT_EQ(l->imprimir->text(), "&Rejilla");
        const QList<QAction*> barra = l->toolBar()->actions();
        // The listing must come directly before the grid's preview. If neither were on the bar
        // both indexes would be -1, and 0 against -1 would still fail.
        EXPECT_EQ(barra.indexOf(listado) + 1, barra.indexOf(l->imprimir)) << "the listing just before the grid's preview";
        // With "&" removed, customers and carriers must show exactly one "Imprimir", the
        // listing's. Drivers and vehicles must show none, as their listing is called "Listado".
        EXPECT_EQ(std::count_if(barra.begin(), barra.end(), [](QAction* x) { return x->text().remove(u'&') == QLatin1String("Imprimir"); }),
                  QString::fromUtf8(c.impreso) == QLatin1String("&Imprimir") ? 1 : 0)
            << "one \"Imprimir\", the listing's";

        QString titulo;
        // Any modal QDialog is accepted here, and its title tells which one came up. It is then
        // closed as rejected, so the listing itself is not produced.
        EXPECT_TRUE(enDialogo<QDialog>([&] { listado->trigger(); }, [&](QDialog& d) { titulo = d.windowTitle(); }));
        EXPECT_EQ(titulo, QString::fromUtf8(c.dialogo));

        Vista vista;
        IReportOutput* anterior = ReportOutput();
        // The output installed is a plain pointer to a local of this pass. The former one is put
        // back straight after the trigger, before `vista` goes out of scope, and so the preview
        // has to happen within the trigger to be counted.
        InstalaReportOutput(&vista);
        l->imprimir->trigger();
        InstalaReportOutput(anterior);
        EXPECT_EQ(vista.vistas, 1);
        EXPECT_GT(vista.paginas, 0);
        cierra();
    }
}

// The e-mail window of the program picks its addresses through the program's own searches: the
// customer contacts preset on its customer, the carriers' on its carrier, the drivers.
TEST_F(FichasMaestros, TheEmailWindowPicksAddressesThroughTheProgramsSearches)
{
    // The comparison with '' also leaves out contacts whose e-mail is NULL, so the code belongs to
    // a customer who really has an address to pick.
    const int cliente = valor(QStringLiteral("SELECT MIN(CODIGO) FROM CONTACTOS WHERE EMPRESA = 1 AND EMAIL <> ''")).toInt();
    const int transportista = valor(QStringLiteral("SELECT MIN(TRANSPORTISTA) FROM TRANSPORTISTASCONTACTOS WHERE EMPRESA = 1 AND EMAIL <> ''")).toInt();
    ASSERT_GT(cliente, 0);
    ASSERT_GT(transportista, 0);
    // Gives one driver an address known beforehand, so the search further down can look for that
    // very row.
    exec(QStringLiteral("UPDATE CONDUCTORES SET EMAIL = 'conductor.demo@example.com' WHERE EMPRESA = 1 AND CODIGO = "
                        "(SELECT MIN(CODIGO) FROM CONDUCTORES WHERE EMPRESA = 1)"));
    TfrmCorreoElectronico w(dm.Contexto(), dm.Contexto().Empresa().EmailConfigGeneral, dm.Contexto().Empresa());
    // Both codes are set before a search is opened, because the searches take their preset
    // customer and carrier from them.
    w.CliCodigo = cliente;
    w.TransCodigo = transportista;
    w.show();
    const auto menu = [&w](const char* nombre) {
        // The search opens modally inside trigger(), so this has to be called through `enDialogo`.
        // When no action bears the name nothing opens, and `enDialogo` reports false.
        for (QAction* a : w.findChild<QToolButton*>(QStringLiteral("btnPara"))->menu()->actions())
            if (a->objectName() == QLatin1String(nombre)) a->trigger();
    };
    // In each search, the row of an e-mail of the preset owner (of that e-mail for drivers).
    const auto elige = [](widgets::SearchDialog& d, const QString& columna, const QVariant& valor, QString& email) {
        // Runs the search, then takes the first row that has an e-mail and whose `columna` holds
        // the wanted value. `email` is left as it was when no row fits; for that reason the test
        // empties it between searches and asserts that it was filled.
        d.Buscar();
        widgets::GridView* g = d.resultGrid();
        for (int f = 0; f < g->shownRowCount(); ++f) {
            if (g->cellValue(f, QStringLiteral("EMAIL")).toString().isEmpty()) continue;
            if (g->cellValue(f, columna).toString() != valor.toString()) continue;
            email = g->cellValue(f, QStringLiteral("EMAIL")).toString();
            d.Elige(f);
            return;
        }
    };
    QStringList elegidos;
    QString email;
    EXPECT_TRUE(enDialogo<TfrmClientesContactosBusqueda>([&] { menu("mniclientes"); }, [&](TfrmClientesContactosBusqueda& d) {
        EXPECT_EQ(d.cliente->currentData().toInt(), cliente) << "preset on the window's customer";
        elige(d, QStringLiteral("CODIGO"), cliente, email);
    }));
    ASSERT_FALSE(email.isEmpty());
    elegidos << email;
    email.clear();
    EXPECT_TRUE(enDialogo<TfrmTransportistasContactosBusqueda>([&] { menu("mnitransportistas"); }, [&](TfrmTransportistasContactosBusqueda& d) {
        EXPECT_EQ(d.transportista->currentData().toInt(), transportista);
        elige(d, QStringLiteral("IDTRANSPORTISTA"), transportista, email);
    }));
    ASSERT_FALSE(email.isEmpty());
    elegidos << email;
    email.clear();
    EXPECT_TRUE(enDialogo<TfrmConductoresBusqueda>([&] { menu("mniconductores"); }, [&](TfrmConductoresBusqueda& d) {
        // The search text is cleared so that nothing left in it narrows the drivers listed. Here
        // the row is recognised by the e-mail itself and not by an owner's code.
        d.texto->clear();
        elige(d, QStringLiteral("EMAIL"), QStringLiteral("conductor.demo@example.com"), email);
    }));
    EXPECT_EQ(email, QStringLiteral("conductor.demo@example.com"));
    elegidos << email;
    // The three addresses must stand in the order in which they were picked, joined with ";", so
    // each search adds to the field instead of replacing it.
    EXPECT_EQ(w.cbPara()->currentText(), elegidos.join(QLatin1Char(';')));
    EXPECT_EQ(w.CurrentSearching, QStringLiteral("conductores"));
    // A search closed without a choice adds nothing.
    EXPECT_TRUE(enDialogo<TfrmClientesContactosBusqueda>([&] { menu("mniclientes"); }, [](TfrmClientesContactosBusqueda&) {}));
    // The last search was closed as rejected by `enDialogo`, and the field must read exactly as
    // before, without even a trailing separator.
    EXPECT_EQ(w.cbPara()->currentText(), elegidos.join(QLatin1Char(';')));
    w.close();
}
