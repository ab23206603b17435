// The batch posting windows of issued and received invoices on the demo company.
#include <gtest/gtest.h>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>

#include "accounting/tests/ContaDemo.h"
#include "accounting/ui/ContaFacturas.h"
#include "core/ContextoSesion.h"
#include "core/Mensajes.h"
#include "sales/DModFacturas.h"
#include "widgets/WindowRegistry.h"
#include "base/Reloj.h"

namespace {

// The session works on the demo's connections and company settings, so the windows under test see
// the same invoices that the fixture reads and changes with its own SQL.
class ContaVentanas : public ::testing::Test {
protected:
    void SetUp() override { sesion.EstableceEmpresa(demo.ajustes); }
    // An invoice the database refuses to mark as posted, as a failure of its own.
    void rechaza(int ano, int numero)
    {
        // The exception has to exist before the trigger that names it can be created.
        demo.db.connection().executeImmediate(QStringLiteral("CREATE EXCEPTION E_PRUEBA_ASIENTO 'Escritura rechazada'"));
        // The trigger fires only for this year and number and only when an entry number is being
        // set, so the invoice can still be updated in other ways and the other invoices post
        // normally.
        demo.db.connection().executeImmediate(QStringLiteral(
            "CREATE TRIGGER T_PRUEBA_ASIENTO FOR FACTURAS BEFORE UPDATE AS BEGIN "
            "IF (NEW.ANO = %1 AND NEW.NUMERO = %2 AND NEW.ASIENTO IS NOT NULL) THEN EXCEPTION E_PRUEBA_ASIENTO; END").arg(ano).arg(numero));
    }

    // Declared before the session, which is built from its connection and must be destroyed first.
    ContaDemo demo;
    TContextoSesion sesion{demo.db.connection(), demo.db.connection()};
};

} // namespace

// The period is the previous month in two digits, but never below 02. April gives 03 and December
// 11, while January and February, which would give December and 01, both give 02, as March does by
// itself.
TEST(ContaFacturasPeriodo, TheOpeningPeriodIsThePreviousMonthButFebruaryEarlyInTheYear)
{
    const std::pair<QDate, const char*> casos[] = {{QDate(2025, 1, 15), "02"}, {QDate(2025, 2, 1), "02"}, {QDate(2025, 3, 31), "02"},
                                                   {QDate(2025, 4, 1), "03"},  {QDate(2025, 12, 9), "11"}};
    for (const auto& [hoy, periodo] : casos) EXPECT_EQ(TFrmContaFacturas::PeriodoInicial(hoy), QLatin1String(periodo)) << hoy.toString().toStdString();
}

TEST_F(ContaVentanas, IssuedInvoicesArePostedAndAFailingOneIsListedWhileTheOthersCommit)
{
    // Year and number are read with the same ordering, so they belong to the same invoice, the one
    // that is going to fail.
    const int ano = demo.scalar("SELECT FIRST 1 ANO FROM FACTURAS WHERE EMPRESA = 1 ORDER BY ANO DESC, NUMERO").toInt();
    const int numero = demo.scalar("SELECT FIRST 1 NUMERO FROM FACTURAS WHERE EMPRESA = 1 ORDER BY ANO DESC, NUMERO").toInt();
    const int total = demo.scalar("SELECT COUNT(*) FROM FACTURAS WHERE EMPRESA = 1").toInt();
    rechaza(ano, numero);
    TFrmContaFacturas w(sesion, false);
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Enlace contable de facturas"));
    EXPECT_EQ(w.serieDesde->text(), QStringLiteral("T"));
    EXPECT_EQ(w.serieHasta->text(), QStringLiteral("T"));
    // The window opens on the full span of the pending invoices, from the oldest date to the
    // newest.
    EXPECT_EQ(w.desde->date(), demo.scalar("SELECT MIN(CAST(FECHA AS DATE)) FROM FACTURAS").toDate());
    EXPECT_EQ(w.hasta->date(), demo.scalar("SELECT MAX(CAST(FECHA AS DATE)) FROM FACTURAS").toDate());
    // "Periodo" enables the year and period instead of the dates.
    w.fechaFiscal->setCurrentIndex(2);
    EXPECT_FALSE(w.desde->isEnabled());
    EXPECT_TRUE(w.periodo->isEnabled());
    // Back to filtering by dates, so that the posting below covers the whole span and its count
    // can be compared with total.
    w.fechaFiscal->setCurrentIndex(0);
    EXPECT_TRUE(w.desde->isEnabled());
    EXPECT_FALSE(w.ejercicio->isEnabled());

    // Declining the question posts nothing.
    demo.dialogs.answer(idNo);
    QTest::mouseClick(w.aceptar, Qt::LeftButton);
    EXPECT_EQ(demo.asientos(), 0);
    ASSERT_FALSE(demo.dialogs.shown.isEmpty());
    EXPECT_EQ(demo.dialogs.shown.last().text, QStringLiteral("¿Está seguro de que desea contabilizar %1 facturas?").arg(total));

    // The answer is queued before the click because the question is asked while the click is being
    // handled.
    demo.dialogs.answer(idYes);
    QTest::mouseClick(w.aceptar, Qt::LeftButton);
    QStringList lineas = w.memo->toPlainText().split(u'\n', Qt::SkipEmptyParts);
    // Keeps only the lines about an invoice, so other text in the memo does not affect the count.
    lineas = lineas.filter(QRegularExpression(QStringLiteral("^Factura ")));
    ASSERT_EQ(lineas.size(), 1) << w.memo->toPlainText().toStdString();
    EXPECT_TRUE(lineas[0].startsWith(QStringLiteral("Factura T/%1:  ").arg(numero))) << lineas[0].toStdString();
    // The bar counts invoices tried, not posted. With 10 invoices it ends at 10 although only 9
    // entries exist.
    EXPECT_EQ(w.progreso->value(), total);
    // The refused invoice must leave no entry behind: its entry is undone together with the failed
    // update, and the others stay.
    EXPECT_EQ(demo.asientos(), total - 1);
    EXPECT_EQ(demo.descuadrados(), 0);
    EXPECT_EQ(demo.scalar("SELECT COUNT(*) FROM FACTURAS WHERE EMPRESA = 1 AND ASIENTO IS NULL").toInt(), 1);
    EXPECT_EQ(MensajePendienteActual().texto, QStringLiteral("El proceso de enlace contable ha finalizado."));

    w.resize(560, 600);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    // Without the variable the picture goes to the temporary folder, so a normal run still tries
    // the drawing but leaves the source tree alone.
    const QString out = qEnvironmentVariableIsSet("VELMORA_UPDATE_SCREENSHOTS")
                            ? QStringLiteral(VELMORA_SOURCE_DIR "/docs/screenshots/enlace-contable-facturas.png")
                            : QDir::temp().filePath(QStringLiteral("enlace-contable-facturas.png"));
    QDir().mkpath(QFileInfo(out).absolutePath());
    EXPECT_TRUE(w.grab().toImage().save(out));
}

TEST_F(ContaVentanas, WithNothingToPostTheWindowOpensOnTodayAndTheTransportSeries)
{
    // Any entry number marks an invoice as posted, so this leaves nothing pending and the window
    // has no dates or series to take from invoices.
    demo.exec("UPDATE FACTURAS SET ASIENTO = 1");
    TFrmContaFacturas w(sesion, false);
    EXPECT_EQ(w.desde->date(), reloj::hoy());
    EXPECT_EQ(w.hasta->date(), reloj::hoy());
    EXPECT_EQ(w.serieDesde->text(), demo.ajustes.EmpresaSerieTransporte);
    EXPECT_EQ(MensajePendienteActual().texto, QStringLiteral("No hay facturas pendientes de contabilizar."));
    EXPECT_EQ(w.periodo->currentText(), TFrmContaFacturas::PeriodoInicial(reloj::hoy()));
}

TEST_F(ContaVentanas, ReceivedInvoicesFilteredByIssuer)
{
    // The second argument chooses received invoices; the tests above pass false for issued ones.
    TFrmContaFacturas w(sesion, true);
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Enlace contable de facturas recibidas"));
    EXPECT_EQ(w.fechaFiscal->count(), 5);
    EXPECT_TRUE(w.emisor->currentText().isEmpty());
    w.emisor->setCurrentText(QStringLiteral("Acreedor"));
    demo.dialogs.answer(idYes);
    QTest::mouseClick(w.aceptar, Qt::LeftButton);
    // The memo lists failures, so an empty one means that the creditor's invoice went through.
    EXPECT_TRUE(w.memo->toPlainText().isEmpty()) << w.memo->toPlainText().toStdString();
    EXPECT_EQ(demo.asientos(), 1);
    EXPECT_EQ(demo.scalar("SELECT COUNT(*) FROM FACTURASAJENAS WHERE ASIENTO IS NOT NULL AND TIPOPROVEEDOR = 'Acreedor'").toInt(), 1);
    // The first choice is the blank one, which takes every issuer. The supplier's and the
    // carrier's invoices are still pending, so the count goes from 1 to 3 and the creditor's is
    // not posted twice.
    w.emisor->setCurrentIndex(0);
    demo.dialogs.answer(idYes);
    QTest::mouseClick(w.aceptar, Qt::LeftButton);
    EXPECT_EQ(demo.asientos(), 3);
    EXPECT_EQ(demo.descuadrados(), 0);
}

// Installed in the invoices data module, a save that changes what the entry carries posts the
// demo invoice, and the next such save rewrites the same entry.
TEST_F(ContaVentanas, ASavedInvoiceIsPostedAndPostedAgainIntoTheSameEntry)
{
    InstalaVentanasContaFacturas();
    // The hook belongs to the class and outlives the test. The guard's destructor removes it even
    // when an ASSERT leaves the test early; otherwise saves in later tests would go on posting.
    struct Desinstala { ~Desinstala() { TDMFacturas::InstalaAsientoFactura({}); } } desinstala;
    EXPECT_TRUE(widgets::opener(QStringLiteral("FrmContaFacCli")));
    EXPECT_TRUE(widgets::opener(QStringLiteral("FrmContaFacProv")));
    // A copy is changed, so the fixture's own settings stay as they were read.
    TAjustesEmpresa a = demo.ajustes;
    a.EmpresaContaSincronizar = true;
    sesion.EstableceEmpresa(a);
    const int ano = demo.scalar("SELECT FIRST 1 ANO FROM FACTURAS WHERE EMPRESA = 1 ORDER BY ANO, NUMERO").toInt();
    const int numero = demo.scalar("SELECT FIRST 1 NUMERO FROM FACTURAS WHERE EMPRESA = 1 ORDER BY ANO, NUMERO").toInt();
    // An invoice that has not been posted has a null entry number, which reads here as 0.
    auto asientoDe = [&](int a, int n) {
        return testsupport::scalar(demo.db.connection(), QStringLiteral("SELECT ASIENTO FROM FACTURAS WHERE EMPRESA = 1 AND ANO = :A "
                                                                        "AND SERIE = 'T' AND NUMERO = :N"), {{"A", a}, {"N", n}}).toInt();
    };
    // Each call opens the invoice in a new data module, so the second save learns of the entry
    // from the database and not from memory. The invoice is put in edit before its line, and the
    // line is posted before Guarda saves the whole.
    auto cambiaPrecio = [&](const char* precio) {
        TDMFacturas dm(sesion);
        ASSERT_TRUE(dm.AbreFactura(ano, QStringLiteral("T"), numero));
        dm.EditaFactura();
        dm.Lineas().first();
        dm.Lineas().edit();
        dm.Lineas().setValue(QStringLiteral("PRECIO"), QVariant::fromValue(contabilizacion::Eur(precio)));
        dm.Lineas().post();
        dm.Guarda();
    };
    cambiaPrecio("1234.56");
    const int asiento = asientoDe(ano, numero);
    ASSERT_GT(asiento, 0) << demo.dialogs.texts().join(" | ").toStdString() << MensajePendienteActual().texto.toStdString();
    EXPECT_EQ(demo.asientos(), 1);
    // A different price again, so that this save also changes what the entry carries.
    cambiaPrecio("1000");
    // The same number together with a count still at 1 shows that the entry was rewritten, not
    // deleted and added under a new number or duplicated.
    EXPECT_EQ(asientoDe(ano, numero), asiento);
    EXPECT_EQ(demo.asientos(), 1);
    EXPECT_EQ(demo.descuadrados(), 0);
    // Neither posting may leave a row in this table once it has finished.
    EXPECT_EQ(demo.scalar("SELECT COUNT(*) FROM ASIENTOSENCURSO").toInt(), 0);
}
