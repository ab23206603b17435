// The cheque list and the cheque window over a real database: a cheque made in the window with
// its invoices, check digits and letter, the print refusal and deletion from the list; the
// screenshot of both windows.
#include <gtest/gtest.h>
#include <QAction>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTextEdit>

#include "core/ContextoSesion.h"
#include "core/Mensajes.h"
#include "core/tests/ScriptedDialogs.h"
#include "testsupport/TestDatabase.h"
#include "treasury/ui/Cheques.h"
#include "widgets/GridView.h"
#include "base/Reloj.h"

namespace {

// The text must be one that Currency::parse accepts, because the result is dereferenced directly.
Currency dinero(const char* s) { return *Currency::parse(s); }

// One company, one supplier with code 5 and two of its invoices without a cheque, of 100 and
// 50.25; the amounts of 100,00 and 150,25 expected later come from these.
class VentanasCheques : public ::testing::Test {
protected:
    void SetUp() override
    {
        exec("INSERT INTO EMPRESAS (CODIGO, RAZONSOCIAL) VALUES (1, 'Principal')");
        exec("INSERT INTO PROVEEDORES (EMPRESA, CODIGO, NOMBRE, RAZONSOCIAL, ESACREEDOR) VALUES (1, 5, 'Talleres', 'Talleres Roig SL', 0)");
        exec("INSERT INTO CUENTASBANCOSEMPRESA (EMPRESA, CODIGO, ENTIDAD) VALUES (1, 1, 'Banco de Valencia')");
        for (int n : {1, 2})
            testsupport::exec(db.connection(),
                              QStringLiteral("INSERT INTO FACTURASAJENAS (EMPRESA, ANO, SERIE, NUMERO, TIPOPROVEEDOR, ACREPROVCODIGO, "
                                             "FACTURANUMERO, TOTAL, FECHA) VALUES (1, 2024, 'A', :N, 'Proveedor', 5, :F, :T, '2024-03-01')"),
                              {{"N", n}, {"F", QStringLiteral("FR-%1").arg(n)}, {"T", QVariant::fromValue(dinero(n == 1 ? "100" : "50.25"))}});
        // The settings are built by hand with just the code and the town; the town is what a new
        // cheque proposes as its place.
        TAjustesEmpresa e;
        e.EmpresaCodigo = 1;
        e.EmpresaPoblacion = QStringLiteral("Valencia");
        sesion.EstableceEmpresa(e);
    }
    void exec(const char* sql) { testsupport::exec(db.connection(), QString::fromUtf8(sql)); }
    QVariant scalar(const char* sql) { return testsupport::scalar(db.connection(), QString::fromUtf8(sql)); }

    testsupport::TestDatabase db;
    TContextoSesion sesion{db.connection(), db.connection()};
    ScriptedDialogs dialogs;
};

TEST_F(VentanasCheques, AChequeIsMadeInItsWindowWithInvoicesDigitsAndLetter)
{
    treasury::TfrmChequesPrincipal lista(sesion);
    EXPECT_EQ(lista.windowTitle(), QStringLiteral("Cheques y pagarés"));
    EXPECT_EQ(lista.anos->currentText(), QStringLiteral("Todos"));
    lista.nuevo->trigger();
    treasury::TfrmCheque* w = lista.Ventana();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->lugar->text(), QStringLiteral("Valencia"));
    // A new cheque is numbered within the current year. Changing the issue date to 2024 below
    // moves it to that year's sequence, hence 2024/1.
    EXPECT_EQ(w->codigo->text(), QStringLiteral("%1/1").arg(reloj::hoy().year()));
    w->emision->setDate(QDate(2024, 5, 2));
    EXPECT_EQ(w->codigo->text(), QStringLiteral("2024/1"));
    w->vencimiento->setDate(QDate(2024, 6, 2));
    w->tipoTitular->setCurrentText(QStringLiteral("Proveedor"));
    // Called directly after the type is set and before code 5 is looked up, because findData gives
    // -1 when the combo does not hold the code.
    w->ControlarReceptor();
    w->titular->setCurrentIndex(w->titular->findData(5));

    // Check digits: the document type's as typed, the cheque's when its number is left.
    QTest::keyClicks(w->tdocu, QStringLiteral("1234"));
    // Both expected digits equal a remainder by 7: 1234 leaves 2, and 1234 followed by 5678901
    // leaves 3. The second depends on the document type as well as the number.
    EXPECT_EQ(w->tdocuDC->text(), QStringLiteral("2"));
    w->numeroCheque->setText(QStringLiteral("5678901"));
    // setText does not emit editingFinished, so leaving the field is simulated by hand.
    emit w->numeroCheque->editingFinished();
    EXPECT_EQ(w->chequeDC->text(), QStringLiteral("3"));
    // With three digits the document type is not valid, so the cheque's digit cannot be computed:
    // the old one stays and a message is left pending.
    w->tdocu->setText(QStringLiteral("123"));
    emit w->numeroCheque->editingFinished();
    EXPECT_EQ(w->chequeDC->text(), QStringLiteral("3")) << "kept";
    EXPECT_EQ(MensajePendienteActual().texto,
              QStringLiteral("Para calcular el dígito de control del cheque se necesita un tipo de documento correcto."));
    // Restores the valid type, which the record saved later is checked against.
    w->tdocu->setText(QStringLiteral("1234"));
    EXPECT_TRUE(w->chequeDC->isReadOnly());
    QTest::mouseDClick(w->chequeDC, Qt::LeftButton);
    EXPECT_FALSE(w->chequeDC->isReadOnly());

    // An empty amount takes the sum of the invoices; then it follows it while equal.
    TDMCheques& dm = lista.Modulo();
    // Read once, before any invoice is added; the steps below add and remove entries of this same
    // list.
    const QList<TFacturaCheque> libres = dm.FacturasSinCheque(QStringLiteral("Proveedor"), 5, false, {}, {});
    w->AnadeFacturas({libres[0]});
    EXPECT_EQ(w->importe->text(), QStringLiteral("100,00"));
    EXPECT_EQ(w->enLetras->text(), QStringLiteral("CIEN"));
    w->AnadeFacturas({libres[1]});
    EXPECT_EQ(w->importe->text(), QStringLiteral("150,25"));
    // A different amount is kept when the user declines the recalculation.
    w->importe->setText(QStringLiteral("90"));
    // The answer is queued first because the question comes up inside QuitaFactura. 90 no longer
    // equals the sum of the invoices, so the window asks before touching it.
    dialogs.answer(idNo);
    w->QuitaFactura(1);
    EXPECT_EQ(w->importe->text(), QStringLiteral("90"));
    dialogs.answer(idYes);
    // Accepting the recalculation replaces the typed 90 with the sum, 100 + 50.25.
    w->AnadeFacturas({libres[1]});
    EXPECT_EQ(w->importe->text(), QStringLiteral("150,25"));

    w->ComponerCarta();
    EXPECT_TRUE(w->carta->toPlainText().contains(QStringLiteral("(CIENTO CINCUENTA CON VEINTICINCO EUROS) correspondiente al pago de sus facturas:")))
        << w->carta->toPlainText().toStdString();

    w->resize(720, 560);
    w->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
    // Taken while the cheque is still being edited; it is joined with the picture of the list
    // further down.
    const QImage ventana = w->grab().toImage();
    ASSERT_TRUE(w->Aceptar());
    // Accepting links both invoices to the cheque by year and code, the link that deletion must
    // undo at the end.
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM FACTURASAJENAS WHERE CHEQUEANO = '2024' AND CHEQUECODIGO = 1").toInt(), 2);
    EXPECT_EQ(scalar("SELECT CHEQUEDC FROM CHEQUES WHERE ANO = 2024 AND CODIGO = 1").toInt(), 3);
    EXPECT_EQ(scalar("SELECT TDOCUDC FROM CHEQUES WHERE ANO = 2024 AND CODIGO = 1").toInt(), 2);
    // The stored text is the amount alone; the parentheses and the word EUROS belong to the
    // letter.
    EXPECT_EQ(scalar("SELECT IMPORTEENLETRAS FROM CHEQUES WHERE ANO = 2024 AND CODIGO = 1").toString(),
              QStringLiteral("CIENTO CINCUENTA CON VEINTICINCO"));
    EXPECT_EQ(lista.Modulo().Lista().rowCount(), 1);
    EXPECT_EQ(lista.currentKey().value(QStringLiteral("CODIGO")).toInt(), 1);

    lista.resize(900, 300);
    lista.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&lista));
    const QImage list = lista.grab().toImage();
    // As wide as the wider window and as tall as both together. The white fill covers the strip
    // beside the narrower one, which would otherwise be uninitialised.
    QImage img(std::max(list.width(), ventana.width()), list.height() + ventana.height(), QImage::Format_RGB32);
    img.fill(Qt::white);
    {
        // The inner block ends the painter before the image is saved.
        QPainter p(&img);
        p.drawImage(0, 0, list);
        p.drawImage(0, list.height(), ventana);
    }
    // An ordinary run writes to the temporary folder; the picture in the source tree changes only
    // when the variable is set.
    const QString out = qEnvironmentVariableIsSet("VELMORA_UPDATE_SCREENSHOTS")
                            ? QStringLiteral(VELMORA_SOURCE_DIR "/docs/screenshots/cheques.png")
                            : QDir::temp().filePath(QStringLiteral("cheques.png"));
    QDir().mkpath(QFileInfo(out).absolutePath());
    EXPECT_TRUE(img.save(out));

    // The search finds it by an invoice and focuses it in the list shown for another year.
    lista.anos->setCurrentText(QStringLiteral("Todos"));
    {
        treasury::TfrmChequeBusqueda b(sesion, lista);
        // Entry 6 searches by the invoice's own number, so FR-2 finds the cheque through the link
        // made on accepting.
        b.buscarPor->setCurrentIndex(6);
        b.texto->setText(QStringLiteral("FR-2"));
        b.BuscaCheques();
        ASSERT_EQ(b.resultados->rowCount(), 1);
        EXPECT_EQ(b.resultados->item(0, 5)->text(), QStringLiteral("Talleres Roig SL"));
        b.texto->setText(QStringLiteral("nada"));
        b.BuscaCheques();
        EXPECT_EQ(b.resultados->rowCount(), 0);
        // Entry 0 refuses the text x with a dialog but accepts 1, which finds the cheque chosen
        // next.
        b.buscarPor->setCurrentIndex(0);
        b.texto->setText(QStringLiteral("x"));
        b.BuscaCheques();
        ASSERT_FALSE(dialogs.shown.isEmpty());
        EXPECT_EQ(dialogs.shown.last().text, QStringLiteral("Error en la búsqueda. Asegurese de haber completado todos los parametros."));
        b.texto->setText(QStringLiteral("1"));
        b.BuscaCheques();
        b.Elige(0);
        EXPECT_EQ(lista.currentKey().value(QStringLiteral("ANO")).toInt(), 2024);
    }

    // A printed cheque is not printed again.
    exec("UPDATE CHEQUES SET FECHAIMPRESION = '2024-05-03'");
    // The print date was written straight to the database, so the list has to be read again before
    // it can know about it.
    lista.Refresca();
    // ImprimeCheques works on the selected rows and returns how many it printed; 0 here means that
    // the cheque was refused.
    lista.grid()->selectAll();
    EXPECT_EQ(lista.ImprimeCheques(), 0);
    EXPECT_EQ(MensajePendienteActual().texto, QStringLiteral("El cheque 2024/1 ya fue impreso el 03/05/2024 y no se puede volver a imprimir."));

    // Opening it warns; deleting it from the list releases its invoices.
    lista.modificar->trigger();
    ASSERT_NE(lista.Ventana(), nullptr);
    EXPECT_TRUE(MensajePendienteActual().texto.startsWith(QStringLiteral("Este cheque ya ha sido imprimido.")));
    EXPECT_EQ(lista.Ventana()->facturas->rowCount(), 2);
    lista.Ventana()->close();
    // Completes the deletion of the cheque window before its record is deleted from the list.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    dialogs.answer(idYes);
    lista.eliminar->trigger();
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM CHEQUES").toInt(), 0);
    // The invoices themselves stay; only their reference to the cheque is cleared, which makes
    // them available for another one.
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM FACTURASAJENAS WHERE CHEQUECODIGO IS NOT NULL").toInt(), 0);
    EXPECT_EQ(lista.Modulo().Lista().rowCount(), 0);
}

// Printing with no cheque model says so; with several models and the picker cancelled nothing is
// printed or marked and nothing is said.
TEST_F(VentanasCheques, ACancelledModelPickerPrintsAndSaysNothing)
{
    // Inserted without a print date, so the check at the end can tell whether printing marked it.
    exec("INSERT INTO CHEQUES (EMPRESA, ANO, CODIGO, BANCOCODIGO, IMPORTE, NOMBRERECEPTOR) VALUES (1, 2024, 1, 1, 10, 'Talleres Roig SL')");
    const QString sinModelo = QStringLiteral("No hay ningún modelo de cheque para esta empresa.");
    // The round without models has to come first, because the models inserted in the second one
    // stay in the database.
    for (int modelos : {0, 2}) {
        SCOPED_TRACE(modelos);
        for (int m = 1; m <= modelos; ++m)
            testsupport::exec(db.connection(),
                              QStringLiteral("INSERT INTO INFORMESIMPRESION (EMPRESA, CODIGO, NOMBRE, RUTA, TIPO) VALUES (1, :C, :N, 'cheque.vlr', 7)"),
                              {{"C", m}, {"N", QStringLiteral("Modelo %1").arg(m)}});
        // The dialogs of the previous round would otherwise be counted in this one.
        dialogs.shown.clear();
        treasury::TfrmChequesPrincipal lista(sesion);
        lista.grid()->selectAll();
        // The result is 0 in both rounds, so the texts shown are what tells a missing model from a
        // cancelled choice.
        EXPECT_EQ(lista.ImprimeCheques(), 0);
        QStringList textos;
        for (const auto& d : dialogs.shown) textos << d.text;
        EXPECT_EQ(textos.contains(sinModelo), modelos == 0) << textos.join(u'|').toStdString();
        EXPECT_TRUE(scalar("SELECT FECHAIMPRESION FROM CHEQUES").isNull());
    }
}

} // namespace
