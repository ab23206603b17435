// From trips to the payment entry on the demo company, as the user does it: a received invoice
// of a carrier made from two of its trips with the trips picker, saved, then "Ato. pago" posts
// one balanced payment entry into a real accounting database through the built libledgrid.so.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include "accounting/tests/ContaDemo.h"
#include "core/ContextoSesion.h"
#include "core/Mensajes.h"
#include "treasury/DModFacturasAjenas.h"
#include "treasury/SeleccionOrigenes.h"
#include "treasury/ui/FacturaAjena.h"
#include "treasury/ui/FacturasRecibidasPrograma.h"
#include "treasury/ui/SeleccionOrigenes.h"
#include "widgets/GridView.h"
#include "widgets/Permission.h"
#include "base/Reloj.h"

using namespace treasury;

namespace {

// Drives the received-invoice windows over the demo company's database and reads the result back
// from its accounting database, both reached through `demo`. SetUp fixes the settings, the bank
// subaccount and the document folder that the test's figures depend on, and installs a hook that
// runs when a picker is shown. That hook only forwards to `alMostrar`, which the test fills just
// before it presses the picker's button. TearDown removes the hook and destroys the windows while
// the session and the connection they use are still alive.
class PagoFacturaTransportistaDemo : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(carpeta.isValid());
        // The test pays through bank 1 (CODIGOBANCO), so this subaccount is the one its last check
        // expects on the credit line of the payment entry.
        demo.exec("UPDATE CUENTASBANCOSEMPRESA SET SUBCUENTACONTABLE = '572000003' WHERE EMPRESA = 1 AND CODIGO = 1");
        TAjustesEmpresa a = demo.ajustes;
        a.EmpresaContaSincronizar = false;
        a.EmpresaSerieFacturaAjena = QStringLiteral("R");
        a.EmpresaFacRecTipoEmisor = QStringLiteral("Transportista");
        a.EmpresaFacRecVtosMultiples = false;   // one payment per invoice: "Ato. pago" is offered
        a.EmpresaAccionCrearRegistro = 0;
        a.EmpresaSIIRecibidaClaveRegimenEspecial = QStringLiteral("01");
        a.EmpresaSIIRecibidaTipoFactura = QStringLiteral("F1");
        // Assigning through the base-class reference replaces only the document paths and leaves
        // the settings made above as they are. The paths then lie under the temporary folder,
        // which goes away with the fixture.
        static_cast<TRutasDocumentos&>(a) = TRutasDocumentos::DesdeRaiz(carpeta.path(), 1);
        sesion.EstableceEmpresa(a);
        widgets::setPermissionSession(&sesion);
        // The program's own wiring: pickers on the invoice window and its payment entry.
        InstalaVentanasFacturasRecibidas();
        // The lambda reads alMostrar when a picker opens, not now, so a test can set it later.
        // Opening a picker while it is still empty would throw std::bad_function_call.
        InstalaMuestraSeleccionOrigen([this](TfrmSeleccionOrigen& v) { alMostrar(v); });
        // The pending notice lives outside the fixture; emptying it keeps errores() from reporting
        // one left by an earlier test.
        MuestraMensajeDiferido(QString(), mbIconNone, 0);
    }
    void TearDown() override
    {
        // The installed hook captures this fixture, so it must not outlive it.
        InstalaMuestraSeleccionOrigen(nullptr);
        for (QWidget* w : QApplication::topLevelWidgets())
            if (!w->parentWidget() && w->windowType() != Qt::Popup) w->deleteLater();
        // deleteLater only queues the deletion and no event loop is running here, so the queued
        // events are delivered by hand, before the permission session is cleared and the members
        // are destroyed.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        widgets::setPermissionSession(nullptr);
    }
    static void pasa() { QCoreApplication::processEvents(); }
    // The column name is pasted into the SQL text, so it must be a plain column name; the key's
    // year, series and number are bound as parameters.
    QVariant recibida(const TClaveFacturaAjena& k, const char* columna)
    {
        return testsupport::scalar(demo.db.connection(),
                                   QStringLiteral("SELECT %1 FROM FACTURASAJENAS WHERE EMPRESA = 1 AND ANO = :A AND SERIE = :S AND NUMERO = :N")
                                       .arg(QString::fromLatin1(columna)),
                                   {{"A", k.Ano}, {"S", k.Serie}, {"N", k.Numero}});
    }
    // Joins the texts of the dialogs shown with the notice still pending, so a refusal is found
    // whichever way it was reported. An empty list means neither exists.
    QStringList errores() const
    {
        QStringList t = demo.dialogs.texts();
        const QString pendiente = MensajePendienteActual().texto;
        if (!pendiente.isEmpty()) t << pendiente;
        return t;
    }

    QTemporaryDir carpeta;
    ContaDemo demo;
    // Needs demo's open connection, so it must stay declared after demo: members are built in this
    // order and destroyed in reverse.
    TContextoSesion sesion{demo.db.connection(), demo.db.connection()};
    std::function<void(TfrmSeleccionOrigen&)> alMostrar;
};

TEST_F(PagoFacturaTransportistaDemo, DosViajesGuardadosYUnSoloAsientoDePago)
{
    const int transportista = 1;
    TfrmFacturaAjena* w = AbreNuevaFacturaAjena(sesion);
    ASSERT_TRUE(w);
    w->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
    db::RecordSet& f = w->Modulo().FacRec();
    f.setValue("ACREPROVCODIGO", transportista);
    f.setValue("FACTURANUMERO", QStringLiteral("FT-2026/0412"));
    // Today's date also decides where the entry is looked up at the end: under the year of
    // reloj::hoy().
    f.setValue("FECHAPAGO", reloj::hoy());
    f.setValue("CODIGOBANCO", 1);
    w->fields().load();
    pasa();

    // "&Transportes": the carrier's trips; the first two picked and added in detail.
    QStringList elegidos;
    int ofrecidos = 0;
    alMostrar = [&](TfrmSeleccionOrigen& base) {
        // The cast to a reference throws std::bad_cast if the button opened any other picker.
        auto& v = dynamic_cast<TfrmFacturaAjenaViajes&>(base);
        const db::RecordSet& p = v.Datos().Pendientes();
        ofrecidos = p.rowCount();
        if (ofrecidos < 2) return;
        // One line per trip line, at what the carrier charges for it.
        v.concepto->setCurrentIndex(v.concepto->findText(QStringLiteral("Detallado")));
        for (int fila : {0, 1}) {
            // Rows widens the single index to its whole row, and Select without a clearing flag
            // keeps row 0 selected when row 1 is added.
            v.rejilla->selectionModel()->select(v.rejilla->model()->index(fila, 0),
                                                QItemSelectionModel::Select | QItemSelectionModel::Rows);
            // Trips are identified as "year/code", for example "2026/15"; the invoice lines are
            // put in the same form below, and the SQL checks split it again at the slash.
            elegidos << QStringLiteral("%1/%2").arg(p.valueAt(fila, p.fieldIndex("ANO")).toInt()).arg(p.valueAt(fila, p.fieldIndex("CODIGO")).toInt());
        }
        // A failed ASSERT leaves only this lambda, not the test. Nothing is added then, and the
        // comparison of the invoice's trips with elegidos fails as well.
        ASSERT_EQ(v.FilasSeleccionadas().size(), 2);
        ASSERT_TRUE(v.anadir->isEnabled());
        QTest::mouseClick(v.anadir, Qt::LeftButton);
    };
    ASSERT_TRUE(w->btnTransportes->isEnabled());
    QTest::mouseClick(w->btnTransportes, Qt::LeftButton);
    ASSERT_GE(ofrecidos, 2) << "the demo carrier has trips to invoice";
    ASSERT_EQ(elegidos.size(), 2);
    QStringList enFactura;
    const db::RecordSet& l = w->Modulo().Lineas();
    for (int i = 0; i < l.rowCount(); ++i)
        enFactura << QStringLiteral("%1/%2").arg(l.valueAt(i, l.fieldIndex("ALBANO")).toString().trimmed().toInt())
                         .arg(l.valueAt(i, l.fieldIndex("ALBNUMERO")).toInt());
    // A trip with several lines gives its key several times: "2026/15", "2026/15", "2026/16"
    // becomes two entries. First occurrences keep their place, so the comparison also checks the
    // order of picking.
    enFactura.removeDuplicates();
    EXPECT_EQ(enFactura, elegidos);

    // Saved: the window closes and the trips carry the invoice.
    TClaveFacturaAjena clave;
    // The signal is the only source of the new invoice's key here, because the window no longer
    // exists once the save has been processed.
    QObject::connect(w, &TfrmFacturaAjena::Aceptado, [&](int, int a, const QString& s, int n) { clave = {a, s, n}; });
    // QPointer turns null when the window is destroyed, which is how the test sees that the save
    // was accepted.
    QPointer<TfrmFacturaAjena> ventana(w);
    QTest::mouseClick(w->aceptar, Qt::LeftButton);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(ventana.isNull()) << errores().join(" | ").toStdString();
    ASSERT_GT(clave.Numero, 0);
    const Currency total = recibida(clave, "TOTAL").value<Currency>();
    ASSERT_GT(total, Currency());
    // Counts the trip's lines carrying this invoice number against all its lines: a trip of three
    // lines must give 3 and 3, so a partly marked trip fails.
    for (const QString& v : elegidos)
        EXPECT_EQ(testsupport::scalar(demo.db.connection(), QStringLiteral("SELECT COUNT(*) FROM VIAJESLINEAS WHERE EMPRESA = 1 "
                                                                             "AND ANO = %1 AND CODVIAJE = %2 AND FACRECNUMERO = %3")
                                                              .arg(v.section('/', 0, 0), v.section('/', 1, 1)).arg(clave.Numero))
                      .toInt(),
                  testsupport::scalar(demo.db.connection(), QStringLiteral("SELECT COUNT(*) FROM VIAJESLINEAS WHERE EMPRESA = 1 "
                                                                             "AND ANO = %1 AND CODVIAJE = %2")
                                                              .arg(v.section('/', 0, 0), v.section('/', 1, 1)))
                      .toInt())
            << v.toStdString();
    EXPECT_TRUE(recibida(clave, "ASIENTOPAGO").isNull());

    // Opened again, "Ato. pago" posts the payment and the code is kept with the invoice.
    const int antes = demo.asientos();
    w = AbreFacturaAjena(sesion, clave);
    ASSERT_TRUE(w);
    w->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
    ASSERT_FALSE(w->btnAtoPago->isHidden());
    ASSERT_TRUE(w->btnAtoPago->isEnabled());
    QTest::mouseClick(w->btnAtoPago, Qt::LeftButton);
    // Read from the window's own record set: the posting has put the code there, and the table is
    // checked only after the save below.
    const int asiento = w->Modulo().FacRec().asInt("ASIENTOPAGO");
    ASSERT_GT(asiento, 0) << errores().join(" | ").toStdString();
    EXPECT_FALSE(w->btnAtoPago->isEnabled());
    ventana = w;
    QTest::mouseClick(w->aceptar, Qt::LeftButton);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(ventana.isNull()) << errores().join(" | ").toStdString();

    const int ano = reloj::hoy().year();
    EXPECT_EQ(recibida(clave, "ASIENTOPAGO").toInt(), asiento);
    EXPECT_EQ(recibida(clave, "ASIENTOPAGOEJERCICIO").toInt(), ano);
    EXPECT_EQ(demo.asientos(), antes + 1);
    EXPECT_EQ(demo.descuadrados(), 0);
    EXPECT_EQ(demo.scalar("SELECT COUNT(*) FROM ASIENTOSENCURSO").toInt(), 0);
    const std::vector<contabilizacion::Linea> lineas = contabilizacion::Lineas(demo.conta, asiento, ano);
    // Stops here on any other count, since the checks below index both lines.
    ASSERT_EQ(lineas.size(), 2u);
    // Entry amounts are compared as text with two decimals, so a total of 250.5 must read
    // "250.50".
    const QString importe = QString::number(total.toDouble(), 'f', 2);
    EXPECT_EQ(lineas[0].lado, "D");
    EXPECT_EQ(QString::fromStdString(lineas[0].importe), importe);
    EXPECT_EQ(lineas[1], (contabilizacion::Linea{"H", "572000003", importe.toStdString()}));

    // A second press is refused: the button is off, and the posting itself refuses.
    w = AbreFacturaAjena(sesion, clave);
    ASSERT_TRUE(w);
    EXPECT_FALSE(w->btnAtoPago->isEnabled());
    demo.dialogs.shown.clear();
    // Called directly because a disabled button ignores clicks; this reaches the refusal inside
    // the posting itself.
    w->AtoPago();
    EXPECT_TRUE(errores().join(" | ").contains(QStringLiteral("La factura ya tiene un asiento de pago."))) << errores().join(" | ").toStdString();
    EXPECT_EQ(demo.asientos(), antes + 1);
    EXPECT_EQ(w->Modulo().FacRec().asInt("ASIENTOPAGO"), asiento);
    w->Modulo().CancelaFactura();
}

} // namespace
