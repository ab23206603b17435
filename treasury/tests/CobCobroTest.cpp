// The treasury movement window, its due-item and letter editors and the movements built from
// due dates, on the offscreen platform over a real database.
#include <gtest/gtest.h>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>
#include <QSpinBox>
#include <QToolButton>

#include "core/ContextoSesion.h"
#include "core/Empresa.h"
#include "core/tests/ScriptedDialogs.h"
#include "db/Transaction.h"
#include "testsupport/TestDatabase.h"
#include "testsupport/DemoEmpresa.h"
#include "tools/DemoGenerator.h"
#include "masterdata/ui/VentanasClientes.h"
#include "treasury/DModCobro.h"
#include "treasury/ui/AperturaCobro.h"
#include "treasury/ui/CartaPago.h"
#include "treasury/ui/CobCobro.h"
#include "treasury/ui/CobCobroLote.h"
#include "treasury/ui/CobPrincipal.h"
#include "treasury/ui/CobVencimiento.h"
#include "widgets/GridView.h"
#include "widgets/Permission.h"
#include "widgets/VelEditComboButton.h"
#include "widgets/WindowRegistry.h"
#include "base/Reloj.h"

using namespace treasury;

namespace {

// Gives one entry per paragraph. An empty paragraph stays in the list as an empty string, so a
// comparison with the result also checks the blank lines of a letter.
QStringList lineas(const QTextDocument& d)
{
    QStringList l;
    for (QTextBlock b = d.begin(); b.isValid(); b = b.next()) l << b.text();
    return l;
}

// Walks the fragments inside each paragraph, not whole paragraphs. A fragment is a run of text
// with one format, so a bold word in a plain line would appear alone. Empty paragraphs have no
// fragments and add nothing here.
QStringList lineasNegrita(const QTextDocument& d)
{
    QStringList l;
    for (QTextBlock b = d.begin(); b.isValid(); b = b.next())
        for (auto it = b.begin(); !it.atEnd(); ++it)
            if (it.fragment().charFormat().fontWeight() >= QFont::Bold) l << it.fragment().text();
    return l;
}

// Generates the letter for no invoice, one invoice and two, and compares it paragraph by paragraph
// with the text built here from the same case.
TEST(CartaPago, TheLetterNamesTheInstrumentTheAmountAndTheInvoicesPaid)
{
    // The closing paragraphs are the same in all three cases. The empty first entry is the blank
    // line that separates them from whatever comes before: the body, the invoice list or the
    // pagaré number.
    const QString cierre[] = {QString(),
                              QStringLiteral("Si observa algún tipo de anomalía en el envío no dude en ponerse en contacto con nuestro "
                                             "departamento de contabilidad."),
                              QString(), QStringLiteral("Sin otro particular, les saludamos muy atentamente.")};
    // The cases cover the three endings of the body sentence: closed at once without invoices,
    // singular "su factura" for one, plural "sus facturas" for two. An empty pagare means that no
    // number line is expected.
    const struct {
        QStringList facturas;
        QString pagare;
        QString finParrafo;
    } casos[] = {
        {{}, {}, QStringLiteral("EUROS).")},
        {{QStringLiteral("A-17")}, QStringLiteral("5-4"), QStringLiteral("EUROS), correspondiente al pago de su factura:")},
        {{QStringLiteral("A-17"), QStringLiteral("2026/0033")}, {}, QStringLiteral("EUROS), correspondiente al pago de sus facturas:")},
    };
    for (const auto& c : casos) {
        DatosCartaPago d;
        d.instrumento = QStringLiteral("Pagaré");
        // Currency counts in ten-thousandths, so a raw 5000 is 0.50 and the amount is -1234.50.
        // The letter is expected to show 1.234,50 €, without the sign that an outgoing payment
        // carries.
        d.importe = -Currency::fromInt(1234) - Currency::fromRaw(5000);
        d.importeLetras = QStringLiteral("MIL DOSCIENTOS TREINTA Y CUATRO CON CINCUENTA");
        d.facturasContraparte = c.facturas;
        d.pagareNumero = c.pagare;
        QTextDocument doc;
        // Text already in the document must be replaced, not added to: the expected list below has
        // no paragraph for it.
        doc.setPlainText(QStringLiteral("texto anterior"));
        GeneraCartaPago(doc, d);
        // The instrument is given as "Pagaré" and must come out in lower case in the middle of the
        // sentence. The amount in words is passed in ready made and followed by EUROS.
        QStringList esperado{QStringLiteral("Muy Sres. nuestros:"), QString(),
                             QStringLiteral("Adjunto a la presente les remitimos pagaré nominativo, por un importe de 1.234,50 € "
                                            "(MIL DOSCIENTOS TREINTA Y CUATRO CON CINCUENTA ")
                                 + c.finParrafo,
                             QString()};
        // One paragraph per invoice. The pagaré number, when there is one, follows after a blank
        // line of its own.
        esperado << c.facturas;
        if (!c.pagare.isEmpty()) esperado << QString() << QStringLiteral("Nº de pagaré: ") + c.pagare;
        for (const QString& l : cierre) esperado << l;
        EXPECT_EQ(lineas(doc), esperado);
        EXPECT_EQ(lineasNegrita(doc), c.facturas) << "only the invoice numbers are bold";
        // Paragraph 2 is the body, after the greeting (0) and a blank line (1). It is justified
        // while the greeting stays aligned to the left.
        EXPECT_EQ(doc.findBlockByNumber(2).blockFormat().alignment(), Qt::AlignJustify);
        EXPECT_EQ(doc.findBlockByNumber(0).blockFormat().alignment(), Qt::AlignLeft);
    }
}

// The register of open windows is keyed by NIF and bank. Equality and hash have to agree, or a
// lookup with an equal key would miss the entry.
TEST(RegistroCobros, KeysAreEqualOnlyWithTheSameNIFAndBank)
{
    auto lista = TListaFrmCobCobroCreate();
    ASSERT_TRUE(lista);
    EXPECT_TRUE(lista->isEmpty());
    const TListaFrmCobCobroKey a{QStringLiteral("B46000001"), 1};
    EXPECT_EQ(a, (TListaFrmCobCobroKey{QStringLiteral("B46000001"), 1}));
    EXPECT_EQ(qHash(a), qHash(TListaFrmCobCobroKey{QStringLiteral("B46000001"), 1}));
    EXPECT_NE(a, (TListaFrmCobCobroKey{QStringLiteral("B46000001"), 2}));
    EXPECT_NE(a, (TListaFrmCobCobroKey{QStringLiteral("b46000001"), 1})) << "the NIF as stored, letter case included";
    // A trailing space also makes a different key, so nothing is trimmed before comparing.
    EXPECT_NE(a, (TListaFrmCobCobroKey{QStringLiteral("B46000001 "), 1}));
    // Three inserts leave two entries, because the second has a key equal to the first and
    // replaces it. Bank 0 is a key in its own right, different from bank 1. The windows themselves
    // play no part, so null pointers are enough.
    lista->insert(a, nullptr);
    lista->insert(TListaFrmCobCobroKey{QStringLiteral("B46000001"), 1}, nullptr);
    lista->insert(TListaFrmCobCobroKey{QStringLiteral("B46000001"), 0}, nullptr);
    EXPECT_EQ(lista->size(), 2);
}

// Gives each test a fresh company with its banks, customers and a carrier, plus helpers that store
// invoices and payments directly with SQL. The tests then act through the batch functions or the
// windows and read the result back from the database.
class CobCobro : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The permission session is a global pointer to a member of this fixture, so TearDown has
        // to clear it before the fixture is destroyed.
        widgets::setPermissionSession(&sesion);
        exec("INSERT INTO EMPRESAS (CODIGO, RAZONSOCIAL, ABREVIATURA) VALUES (1, 'Transportes Velmora', 'TV')");
        // The settings are read after the company row has been inserted, and the copy kept in the
        // fixture lets a test change one of them and establish the company again.
        ajustes = LeeAjustesEmpresa(database.connection(), 1);
        sesion.EstableceEmpresa(ajustes);
        // The company's own banks. The invoices stored by factura() name bank 2, while the tests
        // that fill in a movement by hand use bank 1, so a mix-up of the two shows.
        exec("INSERT INTO CUENTASBANCOSEMPRESA (EMPRESA, CODIGO, ENTIDAD) VALUES (1, 1, 'Banco Propio Uno')");
        exec("INSERT INTO CUENTASBANCOSEMPRESA (EMPRESA, CODIGO, ENTIDAD) VALUES (1, 2, 'Caja Propia Dos')");
        // Payment form 1 leads to instrument 1, which is the MEDIOPAGO expected in the movements
        // built from these invoices.
        exec("INSERT INTO FORMAPAGO (EMPRESA, CODIGO, NOMBRE, MEDIOPAGO) VALUES (1, 1, 'Transferencia 30 días', 1)");
        // Customers 1 and 2 share a NIF; 3 is another company; carrier 5 shares customer 1's NIF.
        exec("INSERT INTO CLIENTES (EMPRESA, CODIGO, NOMBRE, RAZONSOCIAL, NIF) VALUES (1, 1, 'Naviera Levante', 'Naviera Levante SL', 'B46000001')");
        exec("INSERT INTO CLIENTES (EMPRESA, CODIGO, NOMBRE, RAZONSOCIAL, NIF) VALUES (1, 2, 'Levante Logística', 'Naviera Levante SL', 'B46000001')");
        exec("INSERT INTO CLIENTES (EMPRESA, CODIGO, NOMBRE, RAZONSOCIAL, NIF) VALUES (1, 3, 'Cerámicas Onda', 'Cerámicas Onda SA', 'A12000003')");
        exec("INSERT INTO TRANSPORTISTAS (EMPRESA, CODIGO, NOMBRE, RAZONSOCIAL, NIF) VALUES (1, 5, 'Levante Tracción', 'Naviera Levante SL', 'B46000001')");
        // Only customer 1 has bank accounts. Movements of customer 3 therefore have no
        // counterparty bank, and the remittance test reads that as 0.
        exec("INSERT INTO BANCOS (EMPRESA, CODCLIENTE, NUMBANCO, ENTIDAD, IBAN) VALUES (1, 1, 1, 'Banco A', 'ES9121000418450200051332')");
        exec("INSERT INTO BANCOS (EMPRESA, CODCLIENTE, NUMBANCO, ENTIDAD, IBAN) VALUES (1, 1, 2, 'Banco B', 'ES7921000813610123456789')");
        // Used when an invoice names no bank of the customer: its movement then gets bank 1.
        exec("UPDATE CLIENTES SET BANCOPREFERIDO = 1 WHERE EMPRESA = 1 AND CODIGO = 1");
    }
    void TearDown() override
    {
        // Popups owned by a window go with it.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (!w->parent()) w->deleteLater();
        // processEvents() alone does not carry out deletions asked for with deleteLater() outside
        // a running event loop, so the next line sends them explicitly. The windows have to go
        // here, while the session and the database they were opened with still exist.
        QApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        widgets::setPermissionSession(nullptr);
        // Both hooks are global and may hold lambdas that capture the fixture or locals of a test
        // that has ended. They are emptied so that the next test starts without them.
        InstalaAperturaCobro({});
        TDMCobCobro::InstalaAsientoTesoreria({});
    }
    // The char overloads convert from UTF-8, so accented names written in this source reach the
    // database intact. The QString overloads serve statements built with arg().
    void exec(const char* sql) { testsupport::exec(database.connection(), QString::fromUtf8(sql)); }
    void exec(const QString& sql) { testsupport::exec(database.connection(), sql); }
    QVariant valor(const char* sql) { return testsupport::scalar(database.connection(), QString::fromUtf8(sql)); }
    QVariant valor(const QString& sql) { return testsupport::scalar(database.connection(), sql); }

    // An issued invoice of a customer with its due dates (amounts), bank of the customer and own bank.
    void factura(int numero, int cliente, const QString& nif, QList<int> importes, const QString& banco = QStringLiteral("NULL"))
    {
        // The invoice total is the sum of its due dates, so {1000, 500} gives an invoice of 1500.
        int total = 0;
        for (int i : importes) total += i;
        // The own bank is fixed at 2 and the service date at 2026-02-20. banco goes into the
        // statement without quotes, so its default text becomes an SQL NULL and "1" becomes a
        // number.
        exec(QStringLiteral("INSERT INTO FACTURAS (EMPRESA, ANO, SERIE, NUMERO, FECHA, FORMAPAGO, CLICODIGO, CLINIFCIF, TOTAL, BANCOCLIENTE, "
                            "CUENTABANCO, FECHASERVICIO) VALUES (1, 2026, 'A', %1, '2026-03-01', 1, %2, '%3', %4, %5, 2, '2026-02-20')")
                 .arg(numero)
                 .arg(cliente)
                 .arg(nif)
                 .arg(total)
                 .arg(banco));
        // Due dates are numbered from 1 and fall one month apart from 2026-04-01: the second is on
        // 2026-05-01, the third on 2026-06-01. The theoretical and the real date are the same.
        for (int i = 0; i < importes.size(); ++i)
            exec(QStringLiteral("INSERT INTO FACVENCIMIENTO (EMPRESA, FACANO, FACSERIE, FACNUMERO, CODIGOVENCIMIENTO, VTOTEORICO, VTOREAL, "
                                "FORMAPAGO, IMPORTE) VALUES (1, 2026, 'A', %1, %2, '%3', '%3', 1, %4)")
                     .arg(numero)
                     .arg(i + 1)
                     .arg(QDate(2026, 4, 1).addMonths(i).toString(Qt::ISODate))
                     .arg(importes[i]));
    }
    // A received invoice of a carrier with one due date.
    void facturaRecibida(int numero, int transportista, int importe)
    {
        // The carrier's own invoice number is derived from ours: invoice 9 is stored with
        // FACTURANUMERO LT-9, and that is the number the payment letter quotes.
        exec(QStringLiteral("INSERT INTO FACTURASAJENAS (EMPRESA, ANO, SERIE, NUMERO, TIPOPROVEEDOR, ACREPROVCODIGO, FACTURANUMERO, TOTAL, "
                            "FORMAPAGO) VALUES (1, 2026, 'R', %1, 'Transportista', %2, 'LT-%1', %3, 1)")
                 .arg(numero)
                 .arg(transportista)
                 .arg(importe));
        // The amount is stored positive. It turns negative only in the movement, where a received
        // invoice counts against the issued ones.
        exec(QStringLiteral("INSERT INTO FACRECVENCIMIENTO (EMPRESA, FACRECANO, FACRECSERIE, FACRECNUMERO, CODIGOVENCIMIENTO, VTOTEORICO, "
                            "VTOREAL, FORMAPAGO, IMPORTE) VALUES (1, 2026, 'R', %1, 1, '2026-04-15', '2026-04-15', 1, %2)")
                 .arg(numero)
                 .arg(importe));
    }
    // What is still open of an issued due date.
    QString pendiente(int numero, int vto)
    {
        // Subtracts the payments whose movement is not cancelled. COALESCE turns the missing sum
        // of an unpaid due date into 0, since a NULL would make the whole difference NULL. The
        // result is text with four decimals, such as "700.0000".
        return valor(QStringLiteral("SELECT CAST(V.IMPORTE - COALESCE((SELECT SUM(CV.IMPORTE) FROM COBROVENCIMIENTO CV JOIN COBRO C ON "
                                    "C.EMPRESA = CV.EMPRESA AND C.CODIGO = CV.COBCODIGO WHERE CV.EMPRESA = V.EMPRESA AND CV.VTOFACTIPO = 'FAC' "
                                    "AND CV.VTOFACANO = V.FACANO AND CV.VTOFACSERIE = V.FACSERIE AND CV.VTOFACNUMERO = V.FACNUMERO "
                                    "AND CV.VTOCODIGOVENCIMIENTO = V.CODIGOVENCIMIENTO AND C.CANCELADO = 0), 0) AS VARCHAR(30)) FROM FACVENCIMIENTO V "
                                    "WHERE V.EMPRESA = 1 AND V.FACANO = 2026 AND V.FACSERIE = 'A' AND V.FACNUMERO = %1 "
                                    "AND V.CODIGOVENCIMIENTO = %2")
                         .arg(numero)
                         .arg(vto))
            .toString();
    }
    // A movement stored beforehand that pays part of an issued due date.
    void pagoPrevio(int codigo, int numero, int vto, int importe, int cancelado = 0)
    {
        // The movement gets the same amount as its single due item. Callers number these movements
        // from 900 so that cobros() leaves them out.
        exec(QStringLiteral("INSERT INTO COBRO (EMPRESA, CODIGO, CONTRATIPO, CLICODIGO, MEDIOPAGO, VENCIMIENTO, IMPORTE, BANCO, CANCELADO) "
                            "VALUES (1, %1, 'Cliente', 1, 1, '2026-03-15', %2, 1, %3)")
                 .arg(codigo)
                 .arg(importe)
                 .arg(cancelado));
        exec(QStringLiteral("INSERT INTO COBROVENCIMIENTO (EMPRESA, COBCODIGO, VTOFACTIPO, VTOFACANO, VTOFACSERIE, VTOFACNUMERO, "
                            "VTOCODIGOVENCIMIENTO, IMPORTE) VALUES (1, %1, 'FAC', 2026, 'A', %2, %3, %4)")
                 .arg(codigo)
                 .arg(numero)
                 .arg(vto)
                 .arg(importe));
    }
    // The first field tells issued (false) from received (true). Series A and R and the year 2026
    // match what factura() and facturaRecibida() store, and a received invoice has just due date
    // 1.
    static TVencimientoCobro fac(int numero, int vto) { return {false, 2026, QStringLiteral("A"), numero, vto}; }
    static TVencimientoCobro rec(int numero) { return {true, 2026, QStringLiteral("R"), numero, 1}; }
    // Counts the movements below code 900, which leaves out those stored by pagoPrevio().
    // Movements a test inserts itself with a lower code, such as 50, are counted.
    int cobros() { return valor("SELECT COUNT(*) FROM COBRO WHERE EMPRESA = 1 AND CODIGO < 900").toInt(); }

    // Members are built in this order and destroyed in reverse, so the database is ready before
    // the session takes its connection and outlives it.
    testsupport::TestDatabase database;
    TContextoSesion sesion{database.connection(), database.connection()};
    TAjustesEmpresa ajustes;
    // Takes the place of the user in message boxes: it records what was shown and returns the
    // scripted answers, 6 for Yes and 7 for No. A question without a scripted answer gets its
    // default button.
    ScriptedDialogs dialogs;
};

TEST_F(CobCobro, ABatchPaysEachSelectedDueDateWithWhatIsStillOpenOfIt)
{
    // Due date 1 has 1000 - 300 = 700 open, since the 200 of the cancelled movement do not count.
    // Due date 2 is untouched with 500, so the movement must come to 1200.
    factura(10, 1, QStringLiteral("B46000001"), {1000, 500});
    pagoPrevio(900, 10, 1, 300);
    pagoPrevio(901, 10, 1, 200, 1);   // cancelled: counts for nothing
    EXPECT_EQ(pendiente(10, 1), "700.0000");
    const QList<int> codigos = CobrosAgrupados(sesion, {fac(10, 1), fac(10, 2)});
    EXPECT_TRUE(dialogs.shown.isEmpty()) << dialogs.texts().join(" | ").toStdString();
    ASSERT_EQ(codigos.size(), 1);
    const QString cobro = QStringLiteral("FROM COBRO WHERE EMPRESA = 1 AND CODIGO = %1").arg(codigos[0]);
    EXPECT_EQ(valor("SELECT CONTRATIPO || '|' || CLICODIGO || '|' || IMPORTE || '|' || MEDIOPAGO || '|' || BANCO || '|' || "
                    "BANCOCLIENTE || '|' || VENCIMIENTO || '|' || COALESCE(REMESA, 0) || '|' || CREADOREMESA " + cobro)
                  .toString(),
              "Cliente|1|1200.00|1|2|1|2026-05-01|0|0")
        << "the customer's preferred bank, the invoice's own bank, the latest due date";
    // The rows are sorted in an inner query because LIST() takes them in the order in which they
    // arrive. Without it the expected text could vary.
    EXPECT_EQ(valor(QStringLiteral("SELECT LIST(VTOCODIGOVENCIMIENTO || '=' || IMPORTE, ' ') FROM (SELECT * FROM COBROVENCIMIENTO "
                                   "WHERE EMPRESA = 1 AND COBCODIGO = %1 ORDER BY VTOCODIGOVENCIMIENTO)")
                        .arg(codigos[0]))
                  .toString(),
              "1=700.00 2=500.00");
    EXPECT_EQ(pendiente(10, 1), "0.0000");
    EXPECT_EQ(pendiente(10, 2), "0.0000");
    EXPECT_EQ(widgets::openWindow(NombreVentanaCobro()), nullptr) << "accepted at once, no window left";
    // Selected again, a settled due date gets nothing more: its open amount, 0.
    const QList<int> otra = CobrosAgrupados(sesion, {fac(10, 1)});
    // A settled due date still produces a movement instead of being skipped. With an amount of 0
    // it has no instrument either, hence MEDIOPAGO 0.
    ASSERT_EQ(otra.size(), 1);
    EXPECT_EQ(valor(QStringLiteral("SELECT IMPORTE || '|' || MEDIOPAGO FROM COBRO WHERE EMPRESA = 1 AND CODIGO = %1").arg(otra[0])).toString(),
              "0.00|0");
    EXPECT_EQ(pendiente(10, 1), "0.0000");
}

TEST_F(CobCobro, TheMovementFallsDueWithItsLatestDueDateLimitedByTheServiceDateWhenTheInstrumentSaysSo)
{
    // Service date 20/02/2026: the limit is 60 days later, 21/04/2026; due dates 01/04 and 01/05.
    const struct {
        // The flag of the instrument that switches the limit on. Without it the later due date,
        // 01/05, stands; with it 21/04 is earlier and wins.
        int limitar;
        const char* vencimiento;
    } casos[] = {{0, "2026-05-01"}, {1, "2026-04-21"}};
    int numero = 15;
    for (const auto& c : casos) {
        // The flag is stored before the batch runs, and the second pass changes it on the same
        // instrument.
        exec(QStringLiteral("UPDATE MEDIOPAGO SET FECHALIMITEVENCIMIENTO = %1 WHERE CODIGO = 1").arg(c.limitar));
        // Each case uses a new invoice, 15 and then 16, because after the first batch nothing
        // would be open on the same one.
        factura(numero, 1, QStringLiteral("B46000001"), {100, 100});
        const QList<int> codigos = CobrosAgrupados(sesion, {fac(numero, 1), fac(numero, 2)});
        ASSERT_EQ(codigos.size(), 1) << dialogs.texts().join(" | ").toStdString();
        EXPECT_EQ(valor(QStringLiteral("SELECT CAST(VENCIMIENTO AS VARCHAR(10)) FROM COBRO WHERE EMPRESA = 1 AND CODIGO = %1").arg(codigos[0])).toString(),
                  QString::fromLatin1(c.vencimiento))
            << c.limitar;
        ++numero;
    }
}

TEST_F(CobCobro, ARemittanceGetsOneMovementPerNIFAndBankInsideItsTransaction)
{
    // Invoices 11 and 12 share customer and NIF but name different banks, so they must not be
    // joined. Invoice 13 belongs to another NIF and names no bank.
    factura(11, 1, QStringLiteral("B46000001"), {100, 200, 300}, QStringLiteral("1"));
    factura(12, 1, QStringLiteral("B46000001"), {50}, QStringLiteral("2"));
    factura(13, 3, QStringLiteral("A12000003"), {70, 30});
    exec("INSERT INTO REMESA (EMPRESA, CODIGO) VALUES (1, 4)");
    {
        db::Transaction t(database.connection());
        // The due dates are passed interleaved, so grouping cannot rely on neighbours. The groups
        // are 100 + 200 + 300 = 600 for bank 1, 50 for bank 2 and 70 + 30 = 100 for the other NIF.
        const QList<int> codigos = CobrosAgrupados(sesion, {fac(11, 1), fac(13, 1), fac(11, 2), fac(12, 1), fac(11, 3), fac(13, 2)}, &t, 4);
        ASSERT_EQ(codigos.size(), 3) << dialogs.texts().join(" | ").toStdString();
        // The count is read outside the caller's transaction and so does not see its uncommitted
        // movements.
        EXPECT_EQ(cobros(), 0) << "nothing is committed by the batch inside a caller's transaction";
        t.commit();
    }
    // Ordered by amount: 50, 100 and 600. The three carry remittance 4 and the mark that a
    // remittance created them, which was 0 in the batch without one.
    EXPECT_EQ(valor("SELECT LIST(CLICODIGO || '/' || COALESCE(BANCOCLIENTE, 0) || '=' || IMPORTE || '/' || REMESA || '/' || CREADOREMESA, ' ') "
                    "FROM (SELECT * FROM COBRO WHERE EMPRESA = 1 ORDER BY IMPORTE)")
                  .toString(),
              "1/2=50.00/4/1 3/0=100.00/4/1 1/1=600.00/4/1");
    {
        db::Transaction t(database.connection());
        // The invoice is stored through exec(), not through t, so it survives the rollback below
        // and its open amount can still be read.
        factura(14, 1, QStringLiteral("B46000001"), {10});
        ASSERT_EQ(CobrosAgrupados(sesion, {fac(14, 1)}, &t, 4).size(), 1);
        t.rollback();
    }
    EXPECT_EQ(pendiente(14, 1), "10.0000") << "the caller's rollback takes the movement away";
}

TEST_F(CobCobro, DueDatesOfOneNIFGoTogetherAndAnotherNIFStopsTheMovementWritingNothing)
{
    // Invoices 20 and 21 belong to different customers with the same NIF, and received invoice 7
    // to a carrier with that NIF as well. Invoice 22 is the one that does not fit.
    factura(20, 1, QStringLiteral("B46000001"), {400});
    factura(21, 2, QStringLiteral("B46000001"), {100});
    factura(22, 3, QStringLiteral("A12000003"), {900});
    facturaRecibida(7, 5, 150);

    // Two customers with one NIF, and a carrier's received invoice of the same NIF: netted.
    TFrmCobCobro* w = CobroVencimientos(sesion, {fac(20, 1), fac(21, 1), rec(7)});
    ASSERT_TRUE(w) << dialogs.texts().join(" | ").toStdString();
    EXPECT_TRUE(w->isVisible());
    // 400 + 100 - 150 = 350: the received invoice is deducted from the issued ones.
    EXPECT_EQ(w->DMCobCobro().Cobro().asCurrency("IMPORTE"), Currency::fromInt(350));
    EXPECT_EQ(w->DMCobCobro().CobVtos().rowCount(), 3);
    EXPECT_TRUE(w->BloqueoContraparte());
    // The counterparty comes from the due dates, so its type, code and bank cannot be changed
    // while the movement holds them.
    EXPECT_FALSE(w->contraTipo->isEnabled());
    EXPECT_FALSE(w->contraCodigo->isEnabled());
    EXPECT_FALSE(w->bancoCliente->isEnabled());
    EXPECT_EQ(cobros(), 0) << "nothing is written before the user accepts";
    // A second batch brings the open window to the front instead.
    EXPECT_EQ(CobroVencimientos(sesion, {fac(22, 1)}), nullptr);
    EXPECT_EQ(widgets::openWindow(NombreVentanaCobro()), w);
    w->aceptar->click();
    // The accepted window is destroyed by a deferred deletion. Sending it here makes sure that the
    // window is gone before the next one is asked for.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(cobros(), 1) << dialogs.texts().join(" | ").toStdString();
    // Each due date keeps its own line with its own amount, and the received one is stored
    // negative. The net appears only in the movement.
    EXPECT_EQ(valor("SELECT LIST(VTOFACTIPO || ':' || IMPORTE, ' ') FROM (SELECT * FROM COBROVENCIMIENTO WHERE EMPRESA = 1 "
                    "ORDER BY VTOFACTIPO, VTOFACNUMERO)")
                  .toString(),
              "FAC:400.00 FAC:100.00 REC:-150.00");

    dialogs.shown.clear();
    factura(23, 1, QStringLiteral("B46000001"), {60});
    // With two NIFs no window opens at all: the user gets a message and nothing is written, so
    // invoice 23 stays open for the next step.
    EXPECT_EQ(CobroVencimientos(sesion, {fac(23, 1), fac(22, 1)}), nullptr);
    ASSERT_EQ(dialogs.texts(), QStringList{"No se pueden hacer movimientos de tesorería conjuntos de distintas contrapartes."});
    EXPECT_EQ(widgets::openWindow(NombreVentanaCobro()), nullptr);
    dialogs.shown.clear();
    // CobrosAgrupados takes the same two due dates and builds one movement per NIF. Together with
    // the movement accepted above that makes three.
    EXPECT_TRUE(CobrosAgrupados(sesion, {fac(23, 1), fac(22, 1)}).size() == 2) << "a remittance splits them instead";
    EXPECT_EQ(cobros(), 3);
}

TEST_F(CobCobro, ANetOfZeroLeavesTheMovementWithoutInstrument)
{
    // 150 issued against 150 received nets to 0. The movement is still stored and settles both,
    // but with instrument 0, as no money changes hands.
    factura(30, 1, QStringLiteral("B46000001"), {150});
    facturaRecibida(8, 5, 150);
    const QList<int> codigos = CobrosAgrupados(sesion, {fac(30, 1), rec(8)});
    ASSERT_EQ(codigos.size(), 1) << dialogs.texts().join(" | ").toStdString();
    EXPECT_EQ(valor(QStringLiteral("SELECT IMPORTE || '|' || MEDIOPAGO FROM COBRO WHERE EMPRESA = 1 AND CODIGO = %1").arg(codigos[0])).toString(),
              "0.00|0");
}

TEST_F(CobCobro, TheWindowSavesAMovementWithADueItemPickedFromTheOpenOnes)
{
    factura(40, 1, QStringLiteral("B46000001"), {1000});
    // Leaves 700 of the 1000 open, the amount that the due item editor has to propose further
    // down.
    pagoPrevio(900, 40, 1, 300);
    QList<QVariant> refrescos;
    // The QPointer becomes null when the window is destroyed, which is how the end of the test
    // tells a closed window from a hidden one.
    QPointer<TFrmCobCobro> w = AbreNuevoCobro(sesion, [&](const QVariant& k) { refrescos << k; });
    ASSERT_TRUE(w);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
    EXPECT_EQ(w->windowTitle(), "Movimiento de tesorería");
    EXPECT_EQ(w->objectName(), "FrmCobCobro");
    EXPECT_EQ(w->contraTipo->currentText(), "Cliente");
    EXPECT_EQ(AbreNuevoCobro(sesion), nullptr) << "one visible movement window at a time";
    // The search button opens the customer search; a search that returns -1 changes nothing.
    int buscado = -1;
    // Replaces running the search dialog: it sets the code as if the user had picked it and
    // returns true for accepted. buscado is captured by reference, so the same hook gives -1 on
    // the first click and 3 on the second.
    w->muestraBusqueda = [&](masterdata::TfrmClienteBusqueda& b) {
        b.Codigo = buscado;
        return true;
    };
    w->contraCodigo->Boton()->click();
    EXPECT_TRUE(w->DMCobCobro().Cobro().isNull("CLICODIGO"));
    buscado = 3;
    w->contraCodigo->Boton()->click();
    EXPECT_EQ(w->DMCobCobro().Cobro().value("CLICODIGO").toInt(), 3);
    w->contraCodigo->Edit()->setFocus();
    w->contraCodigo->Edit()->selectAll();
    // The typed 1 replaces the selected text of customer 3. UpdateRecord() then resolves the code
    // without waiting for the focus to leave, and the box shows the customer's name.
    QTest::keyClicks(w->contraCodigo->Edit(), "1");
    w->contraCodigo->UpdateRecord();
    EXPECT_EQ(w->contraCodigo->Text(), "Naviera Levante");
    EXPECT_EQ(w->bancoCliente->count(), 2) << "the counterparty's bank accounts";
    QTest::keyClicks(w->importe, "700");
    w->medioPago->setCurrentIndex(w->medioPago->findData(1));
    w->banco->setCurrentIndex(w->banco->findData(1));
    w->vencimiento->setDate(QDate(2026, 5, 10));
    // This remark is not only for the movement: on accepting it ends up in OBSERVACIONES of the
    // invoice paid, which the last line checks.
    QTest::keyClicks(w->observFactura, "Cobrado por transferencia");
    // Writes what is still in the controls into the record before the due item editor opens.
    ASSERT_TRUE(w->fields().store());

    // A due item through the editor: the open one proposes what is still pending.
    w->nuevoVto->click();
    auto* e = qobject_cast<TFrmCobVencimiento*>(widgets::openWindow(NombreVentanaVencimiento()));
    ASSERT_TRUE(e);
    EXPECT_EQ(e->windowTitle(), "Vencimiento");
    // Invoice 40 has one due date, and it is the only one open for this counterparty.
    ASSERT_EQ(e->disponibles->shownRowCount(), 1);
    EXPECT_EQ(e->disponibles->cellValue(0, "ImportePendiente").value<Currency>(), Currency::fromInt(700));
    e->disponibles->selectRow(0);
    e->seleccionar->click();
    // Choosing the row fills in the pending 700, not the 1000 of the due date.
    EXPECT_EQ(e->importe->text(), "700,00");
    e->aceptar->click();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(widgets::openWindow(NombreVentanaVencimiento()), nullptr);
    ASSERT_EQ(w->DMCobCobro().CobVtos().rowCount(), 1);
    EXPECT_EQ(w->vencimientos->footerText("IMPORTE"), "700,00");

    w->aceptar->click();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(w.isNull()) << dialogs.texts().join(" | ").toStdString();
    // The caller is told once that something was saved. The value it receives is empty, so a
    // caller cannot rely on it to find the new movement.
    EXPECT_EQ(refrescos, QList<QVariant>{QVariant()});
    // The filter on CODIGO leaves out movement 900, stored beforehand, so just the row saved by
    // the window is read.
    EXPECT_EQ(valor("SELECT CLICODIGO || '|' || IMPORTE || '|' || VENCIMIENTO || '|' || BANCO FROM COBRO WHERE EMPRESA = 1 AND CODIGO < 900").toString(),
              "1|700.00|2026-05-10|1");
    EXPECT_EQ(pendiente(40, 1), "0.0000");
    EXPECT_EQ(valor("SELECT OBSERVACIONES FROM FACTURAS WHERE EMPRESA = 1 AND NUMERO = 40").toString(), "Cobrado por transferencia");
}

TEST_F(CobCobro, ClosingAskingDeletingAndPrintingAskWhatTheyMust)
{
    factura(41, 1, QStringLiteral("B46000001"), {250});
    const QList<int> c = CobrosAgrupados(sesion, {fac(41, 1)});
    ASSERT_EQ(c.size(), 1);
    const int codigo = c[0];
    // Entry 77 of 2026 makes movement 50 a posted one. It has no due items and is used for the
    // warning on opening and the refused deletion.
    exec(QStringLiteral("INSERT INTO COBRO (EMPRESA, CODIGO, CONTRATIPO, CLICODIGO, MEDIOPAGO, VENCIMIENTO, IMPORTE, BANCO, ASIENTOEJERCICIO, "
                        "ASIENTO) VALUES (1, 50, 'Cliente', 1, 1, '2026-03-01', 10, 1, 2026, 77)"));

    // Closing with changes asks (No by default); No keeps the window and the change.
    {
        QPointer<TFrmCobCobro> w = AbreCobro(sesion, codigo);
        ASSERT_TRUE(w);
        w->gastos->setFocus();
        w->gastos->selectAll();
        QTest::keyClicks(w->gastos, "4,5");
        // click() does not move the focus, so the focus is taken to another field first. That ends
        // the edit of gastos and makes the typed 4,5 count as a change.
        w->observaciones->setFocus();
        w->cancelar->click();
        ASSERT_EQ(dialogs.shown.size(), 1);
        EXPECT_EQ(dialogs.shown[0].text, "Si cancela perderá los cambios que hayan sido realizados en este movimiento de tesorería.\r\n"
                                         "¿Esta seguro de que desea cancelar?");
        // Button 2 is No. With no answer scripted the question gets it, so the first click on
        // cancel leaves the window open.
        EXPECT_EQ(dialogs.shown[0].defaultButton(), 2);
        EXPECT_FALSE(w.isNull());
        dialogs.answer(6);
        w->cancelar->click();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(w.isNull());
        // The 4,5 typed above was discarded together with the window.
        EXPECT_EQ(valor(QStringLiteral("SELECT CAST(GASTOS AS VARCHAR(20)) FROM COBRO WHERE EMPRESA = 1 AND CODIGO = %1").arg(codigo)).toString(), "0.00");
        dialogs.shown.clear();
    }
    // Entry numbers cannot be typed without a due date.
    {
        QPointer<TFrmCobCobro> w = AbreNuevoCobro(sesion);
        ASSERT_TRUE(w);
        // The date is emptied explicitly, so the message below does not depend on what a new
        // movement starts with.
        w->DMCobCobro().Cobro().setValue("VENCIMIENTO", QVariant());
        QTest::mouseDClick(w->asiento1, Qt::LeftButton);
        EXPECT_EQ(dialogs.texts(), QStringList{"Debe indicar fecha de vencimiento antes de poder indicar el asiento."});
        EXPECT_FALSE(w->editAsiento1->isVisible());
        w->DMCobCobro().Cobro().setValue("VENCIMIENTO", QDate(2026, 6, 1));
        // A double click on either entry number opens both editors, and one on an editor closes
        // both again.
        QTest::mouseDClick(w->asiento2, Qt::LeftButton);
        EXPECT_TRUE(w->editAsiento1->isVisible());
        EXPECT_TRUE(w->editAsiento2->isVisible());
        QTest::mouseDClick(w->editAsiento1, Qt::LeftButton);
        EXPECT_FALSE(w->editAsiento2->isVisible());
        // The date set above is an unsaved change, so closing asks and needs a Yes.
        dialogs.answer(6);
        w->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        dialogs.shown.clear();
    }
    // A posted movement: warned on opening, its deletion refused.
    {
        QPointer<TFrmCobCobro> w = AbreCobro(sesion, 50);
        ASSERT_TRUE(w);
        EXPECT_EQ(dialogs.texts(), QStringList{"El movimiento de tesorería que pretende modificar ya ha sido contabilizado.\r\n"
                                               "Sólo podrá modificar datos que no afecten al asiento."});
        EXPECT_FALSE(w->importe->isEnabled());
        w->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        dialogs.shown.clear();
    }
    // The comma operator runs the installation first and only then fetches the opening functions,
    // so the reference is taken with the window already installed.
    const TAperturaCobro& a = (InstalaVentanaCobro([this] { return &sesion; }), AperturaCobro());
    QList<QVariant> refrescos;
    dialogs.answer(6);
    a.eliminar(nullptr, {50}, true, [&](const QVariant& k) { refrescos << k; });
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The user is asked first and the posted entry is checked after the Yes, so two messages
    // appear. The caller is not refreshed, because nothing was deleted.
    ASSERT_EQ(dialogs.shown.size(), 2);
    EXPECT_EQ(dialogs.shown[0].text, "¿Está seguro de que desea eliminar el movimiento de tesorería seleccionado?");
    EXPECT_EQ(dialogs.shown[0].defaultButton(), 2);
    EXPECT_EQ(dialogs.shown[1].text, "El movimiento de tesorería que pretende eliminar ya ha sido contabilizado.\r\n"
                                     "No se permite eliminar cobros ya contabilizados.");
    EXPECT_TRUE(refrescos.isEmpty());
    EXPECT_EQ(valor("SELECT COUNT(*) FROM COBRO WHERE EMPRESA = 1 AND CODIGO = 50").toInt(), 1);
    dialogs.shown.clear();
    // Declining keeps it; accepting deletes it with its due items and refreshes the caller.
    a.eliminar(nullptr, {codigo}, true, [&](const QVariant& k) { refrescos << k; });
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The answer scripted before was used up by the previous call, so this question got its
    // default No. Both movements, the batch one and number 50, are still there.
    EXPECT_EQ(cobros(), 2);
    dialogs.answer(6);
    a.eliminar(nullptr, {codigo}, true, [&](const QVariant& k) { refrescos << k; });
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(cobros(), 1);
    EXPECT_EQ(valor("SELECT COUNT(*) FROM COBROVENCIMIENTO WHERE EMPRESA = 1").toInt(), 0);
    EXPECT_EQ(refrescos, QList<QVariant>{QVariant()});
    // With the movement and its due items gone the invoice is fully open again.
    EXPECT_EQ(pendiente(41, 1), "250.0000");
    EXPECT_EQ(widgets::openWindow(NombreVentanaCobro()), nullptr);
}

TEST_F(CobCobro, ControlsFollowThePostingTheCompanySettingAndTheInstrument)
{
    // Instrument 3 is managed in portfolio (CARTERA 1), 1 is not.
    const struct {
        // The entries are SQL text, so "NULL" goes into the statement as it is. One entry is
        // enough to lock counterparty and amount. A portfolio instrument can still be posted a
        // second time, and the second entry locks the rest. With EmpresaContaSincronizar set, as
        // in the last case, the controls stay enabled even with both entries.
        const char* asiento;
        const char* asiento2;
        int medio;
        bool sincroniza;
        bool asentar, contraparte, importe, vencimiento, cancelado, negociacion, pagare;
    } casos[] = {
        {"NULL", "NULL", 1, false, true, true, true, true, true, true, false},
        {"77", "NULL", 1, false, false, false, false, true, false, false, false},
        {"77", "NULL", 3, false, true, false, false, true, false, true, true},
        {"77", "78", 3, false, false, false, false, false, false, false, true},
        {"77", "78", 6, true, true, true, true, true, true, true, true},
    };
    int n = 60;
    for (const auto& c : casos) {
        // The changed setting has to be handed to the session again before the window opens, as
        // the fixture's copy alone does not reach it.
        ajustes.EmpresaContaSincronizar = c.sincroniza;
        sesion.EstableceEmpresa(ajustes);
        // The year 2026 is stored even where the entry is NULL. The first case expects everything
        // enabled, so a year without an entry number does not count as posted.
        exec(QStringLiteral("INSERT INTO COBRO (EMPRESA, CODIGO, CONTRATIPO, CLICODIGO, MEDIOPAGO, VENCIMIENTO, IMPORTE, BANCO, ASIENTOEJERCICIO, "
                            "ASIENTO, ASIENTO2EJERCICIO, ASIENTO2CODIGO) VALUES (1, %1, 'Cliente', 1, %2, '2026-03-01', 10, 1, 2026, %3, 2026, %4)")
                 .arg(n)
                 .arg(c.medio)
                 .arg(QString::fromLatin1(c.asiento), QString::fromLatin1(c.asiento2)));
        QPointer<TFrmCobCobro> w = AbreCobro(sesion, n++);
        ASSERT_TRUE(w);
        // Labels a failure with its case, for example 77/NULL/3/- for one entry, instrument 3 and
        // no synchronisation.
        const std::string caso = std::string(c.asiento) + "/" + c.asiento2 + "/" + std::to_string(c.medio) + "/" + (c.sincroniza ? "S" : "-");
        EXPECT_EQ(w->asentar->isEnabled(), c.asentar) << caso;
        EXPECT_EQ(w->contraCodigo->isEnabled(), c.contraparte) << caso;
        EXPECT_EQ(w->contraTipo->isEnabled(), c.contraparte) << caso;
        EXPECT_EQ(w->importe->isEnabled(), c.importe) << caso;
        EXPECT_EQ(w->medioPago->isEnabled(), c.importe) << caso;
        EXPECT_EQ(w->vencimiento->isEnabled(), c.vencimiento) << caso;
        EXPECT_EQ(w->banco->isEnabled(), c.vencimiento) << caso;
        EXPECT_EQ(w->cancelado->isEnabled(), c.cancelado) << caso;
        // Adding due items is locked together with the cancelled mark, so a posted movement keeps
        // the due items it was posted with.
        EXPECT_EQ(w->nuevoVto->isEnabled(), c.cancelado) << caso;
        EXPECT_EQ(w->negociacion->isEnabled(), c.negociacion) << caso;
        // isVisibleTo() tells whether the panel would show inside its window, whatever the state
        // of the window itself.
        EXPECT_EQ(w->panelPagare->isVisibleTo(w), c.pagare) << caso;
        EXPECT_EQ(w->asiento1->text(), c.asiento == std::string("NULL") ? QString() : QString::fromLatin1(c.asiento)) << caso;
        w->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // Opening a posted movement shows a warning. It is dropped here so that it does not pile
        // up over the cases.
        dialogs.shown.clear();
    }
}

TEST_F(CobCobro, DueItemsAreModifiedAndDeletedThroughTheirEditor)
{
    factura(42, 1, QStringLiteral("B46000001"), {600, 400});
    const QList<int> codigos = CobrosAgrupados(sesion, {fac(42, 1), fac(42, 2)});
    ASSERT_EQ(codigos.size(), 1);
    TFrmCobCobro* w = AbreCobro(sesion, codigos[0]);
    ASSERT_TRUE(w);
    db::RecordSet& v = w->DMCobCobro().CobVtos();
    ASSERT_EQ(v.rowCount(), 2);
    // A fully assigned due item is still listed, with its own amount as assigned.
    v.moveTo(0);
    // A double click on a due item opens it for modification.
    QTest::mouseDClick(w->vencimientos->viewport(), Qt::LeftButton, {}, w->vencimientos->visualRect(w->vencimientos->model()->index(0, 0)).center());
    auto* e = qobject_cast<TFrmCobVencimiento*>(widgets::openWindow(NombreVentanaVencimiento()));
    ASSERT_TRUE(e);
    EXPECT_EQ(e->origen->text(), v.text("StrVencimiento"));
    // The list may hold other rows, so the due date is looked up by its number and invoice instead
    // of by position.
    int fila = -1;
    for (int r = 0; r < e->disponibles->shownRowCount(); ++r)
        if (e->disponibles->cellValue(r, "CODIGOVENCIMIENTO").toInt() == 1 && e->disponibles->cellValue(r, "FACNUMERO").toInt() == 42) fila = r;
    ASSERT_GE(fila, 0);
    EXPECT_EQ(e->disponibles->cellValue(fila, "IMPORTEASIGNADO").value<Currency>(), Currency::fromInt(600));
    // A partial amount by hand.
    e->importe->setFocus();
    e->importe->selectAll();
    QTest::keyClicks(e->importe, "250");
    // Closing with the change asks (Yes by default); No keeps the editor.
    dialogs.answer(7);
    // The default here is Yes, which would close the editor, so the test has to script the No. In
    // the movement window the default is the other way round.
    e->cancelar->click();
    ASSERT_EQ(dialogs.shown.size(), 1);
    EXPECT_EQ(dialogs.shown[0].text, "Si cancela perderá los cambios que hayan sido realizados en este vencimiento.\r\n"
                                     "¿Esta seguro de que desea cancelar?");
    EXPECT_EQ(dialogs.shown[0].defaultButton(), 1);
    ASSERT_TRUE(widgets::openWindow(NombreVentanaVencimiento()));
    e->aceptar->click();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // 250 typed by hand for the first due item plus the untouched 400 of the second.
    EXPECT_EQ(w->vencimientos->footerText("IMPORTE"), "650,00");
    // Deleting asks nothing.
    dialogs.shown.clear();
    // The buttons act on the current row of the record set, so the test moves to a row before
    // clicking. The second is deleted first, then the one that remains.
    v.moveTo(1);
    w->eliminarVto->click();
    EXPECT_TRUE(dialogs.shown.isEmpty());
    EXPECT_EQ(v.rowCount(), 1);
    v.moveTo(0);
    w->eliminarVto->click();
    EXPECT_EQ(v.rowCount(), 0);
    // With no due item, modifying and deleting do nothing.
    w->modificarVto->click();
    w->eliminarVto->click();
    EXPECT_EQ(widgets::openWindow(NombreVentanaVencimiento()), nullptr);
    EXPECT_TRUE(dialogs.shown.isEmpty());
}

TEST_F(CobCobro, ThePaymentLetterIsWrittenIntoTheMovementAndPrintedWithIt)
{
    // A received invoice on its own gives a movement of money going out, which is the case for a
    // payment letter.
    facturaRecibida(9, 5, 1500);
    TFrmCobCobro* w = CobroVencimientos(sesion, {rec(9)});
    ASSERT_TRUE(w) << dialogs.texts().join(" | ").toStdString();
    db::RecordSet& c = w->DMCobCobro().Cobro();
    // The values go straight into the record. processEvents() then lets the window catch up, and
    // instrument 3 makes the pagaré panel appear.
    c.setValue("MEDIOPAGO", 3);
    c.setValue("BANCO", 1);
    c.setValue("PAGARECODIGODOC", 1234);
    c.setValue("PAGARENUMERO", 5);
    QCoreApplication::processEvents();
    EXPECT_TRUE(w->panelPagare->isVisibleTo(w));
    w->cartaPago->click();
    auto* carta = qobject_cast<TFrmCobCartaPago*>(widgets::openWindow("FrmCobCartaPago"));
    ASSERT_TRUE(carta);
    EXPECT_EQ(carta->windowTitle(), "Carta de pago");
    EXPECT_EQ(carta->tamano->value(), 10);
    carta->generar->click();
    // The movement's record already holds the letter before the letter window is accepted. It
    // reaches the database later, when the movement itself is accepted.
    EXPECT_TRUE(c.asString("CARTA").contains("Muy Sres. nuestros:")) << "written into the movement at once";
    const QString texto = carta->editor->toPlainText();
    // The letter shows 1.500,00 without a sign, its amount in words, and the singular form because
    // one invoice is paid.
    EXPECT_TRUE(texto.contains("les remitimos pagaré nominativo, por un importe de 1.500,00 € (MIL QUINIENTOS EUROS), "
                               "correspondiente al pago de su factura:"))
        << texto.toStdString();
    EXPECT_TRUE(texto.contains("LT-9"));
    // The stored number is 5 and the letter prints it as 5-4, so a check of the letter has to look
    // for the composed form.
    EXPECT_TRUE(texto.contains("Nº de pagaré: 5-4"));
    // Bold on a selection.
    QTextCursor cursor = carta->editor->textCursor();
    // Selects the first paragraph: the cursor goes to the start and then to the end of the block
    // while the anchor stays. textCursor() returns a copy, so the selection takes effect only with
    // setTextCursor().
    cursor.movePosition(QTextCursor::Start);
    cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
    carta->editor->setTextCursor(cursor);
    carta->negrita->click();
    EXPECT_EQ(carta->editor->textCursor().charFormat().fontWeight(), QFont::Bold);
    carta->aceptar->click();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(widgets::openWindow("FrmCobCartaPago"), nullptr);
    w->aceptar->click();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_EQ(cobros(), 1) << dialogs.texts().join(" | ").toStdString();
    const int codigo = valor("SELECT MAX(CODIGO) FROM COBRO WHERE EMPRESA = 1").toInt();
    const QString html = valor(QStringLiteral("SELECT CARTA FROM COBRO WHERE EMPRESA = 1 AND CODIGO = %1").arg(codigo)).toString();
    EXPECT_TRUE(html.contains("<html")) << "stored as HTML";
    EXPECT_TRUE(html.contains("Muy Sres. nuestros:"));
    // The bold set by the button and on the invoice number has to survive being stored, which
    // plain text would not allow.
    EXPECT_TRUE(html.contains("font-weight"));

    // Printing: the letter goes out with the movement; the print date is stamped.
    QTemporaryDir dir;
    // Registers the template from the source tree as the default report, so that printing finds a
    // report without asking for one.
    exec(QStringLiteral("INSERT INTO INFORMESIMPRESION (EMPRESA, CODIGO, NOMBRE, TIPO, RUTA, COPIAS, PORDEFECTO, DESACTIVADO) "
                        "VALUES (1, 1, 'Pagaré', 7, '%1', 1, 1, 0)")
             .arg(QStringLiteral(VELMORA_SOURCE_DIR "/templates/movimiento-tesoreria.vlr")));
    const QString pdf = dir.filePath("cobro.pdf");
    // Prints the stored movement to a PDF file with a window made for that print. It is called
    // twice, for the first print and for the reprint.
    auto imprime = [&] {
        auto* p = new TFrmCobCobro(sesion);
        p->DestinoImpresion = outPDF;
        p->FicheroImpresion = pdf;
        p->Imprimir(codigo);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    };
    dialogs.shown.clear();
    imprime();
    ASSERT_TRUE(QFileInfo::exists(pdf)) << dialogs.texts().join(" | ").toStdString();
    QProcess pt;
    // Needs the pdftotext program on the machine. The "-" sends the text to standard output, where
    // it is read below.
    pt.start("pdftotext", {"-layout", pdf, "-"});
    ASSERT_TRUE(pt.waitForFinished());
    const QString salida = QString::fromUtf8(pt.readAllStandardOutput());
    EXPECT_TRUE(salida.contains("Muy Sres. nuestros:")) << salida.toStdString();
    EXPECT_TRUE(salida.contains("#1.500,00#"));
    EXPECT_TRUE(salida.contains("Levante Tracción"));
    EXPECT_EQ(valor(QStringLiteral("SELECT IMPRESION FROM COBRO WHERE EMPRESA = 1 AND CODIGO = %1").arg(codigo)).toDate(), reloj::hoy());
    // Reprinting asks first; No prints nothing and keeps the date.
    exec(QStringLiteral("UPDATE COBRO SET IMPRESION = '2026-01-02' WHERE EMPRESA = 1 AND CODIGO = %1").arg(codigo));
    // The first PDF is removed, so a file found after the second call could only come from a new
    // print.
    QFile::remove(pdf);
    dialogs.shown.clear();
    imprime();
    ASSERT_EQ(dialogs.shown.size(), 1);
    EXPECT_EQ(dialogs.shown[0].text, "El documento ya fue impreso con fecha 02/01/2026. ¿Está seguro de que desea volver a imprimirlo?");
    EXPECT_FALSE(QFileInfo::exists(pdf));
    // The date of the earlier print stays as set above. A stamp of today would mean that the
    // refused print was recorded all the same.
    EXPECT_EQ(valor(QStringLiteral("SELECT IMPRESION FROM COBRO WHERE EMPRESA = 1 AND CODIGO = %1").arg(codigo)).toDate(), QDate(2026, 1, 2));
}

TEST_F(CobCobro, PostingAsksFirstAndTheEntriesAreStoredWithTheMovement)
{
    factura(43, 1, QStringLiteral("B46000001"), {320});
    const QList<int> codigos = CobrosAgrupados(sesion, {fac(43, 1)});
    ASSERT_EQ(codigos.size(), 1);
    QList<QVariantMap> vistos;
    // Supplies the accounting side: it notes the movement it was given and returns entry 501 of
    // 2026, with zeros for the second entry. It captures vistos, a local of this test, and
    // TearDown uninstalls it.
    TDMCobCobro::InstalaAsientoTesoreria([&](TContextoSesion&, const QVariantMap& cobro, const QList<QVariantMap>& vtos,
                                             const TDMCobCobro::TAsientos&) {
        vistos << cobro;
        EXPECT_EQ(vtos.size(), 1);
        return TDMCobCobro::TAsientos{2026, 501, 0, 0};
    });
    QPointer<TFrmCobCobro> w = AbreCobro(sesion, codigos[0]);
    ASSERT_TRUE(w);
    // No (the default) posts nothing.
    w->asentar->click();
    ASSERT_EQ(dialogs.shown.size(), 1);
    EXPECT_EQ(dialogs.shown[0].text, "¿Está seguro de que desea contabilizar este movimiento de tesorería?");
    EXPECT_EQ(dialogs.shown[0].defaultButton(), 2);
    // The posting function must not have been called at all, as an entry made before the answer
    // could not be taken back by saying No.
    EXPECT_TRUE(vistos.isEmpty());
    dialogs.answer(6);
    w->asentar->click();
    ASSERT_EQ(vistos.size(), 1);
    EXPECT_EQ(w->asiento1->text(), "501");
    EXPECT_FALSE(w->importe->isEnabled()) << "posted: the amount stays as posted";
    // The window already shows 501 while the row in the database is still without an entry. The
    // two are brought together when the movement is accepted.
    EXPECT_TRUE(valor(QStringLiteral("SELECT ASIENTO FROM COBRO WHERE EMPRESA = 1 AND CODIGO = %1").arg(codigos[0])).isNull())
        << "stored only when the user accepts";
    w->aceptar->click();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(w.isNull()) << dialogs.texts().join(" | ").toStdString();
    EXPECT_EQ(valor(QStringLiteral("SELECT ASIENTOEJERCICIO || '/' || ASIENTO FROM COBRO WHERE EMPRESA = 1 AND CODIGO = %1").arg(codigos[0])).toString(),
              "2026/501");
}

TEST_F(CobCobro, TheMovementsListOpensTheWindowAndShowsWhatItSaved)
{
    factura(44, 1, QStringLiteral("B46000001"), {480});
    // Has to come before the list is used, because the list opens the movement window through the
    // installed functions.
    InstalaVentanaCobro([this] { return &sesion; });
    QPointer<TFrmCobPrincipal> lista = AbreMovimientosTesoreria(sesion);
    ASSERT_TRUE(lista);
    // Shows all years, so the movement dated 2026 appears in whatever year the test runs.
    lista->anos->setCurrentText(QStringLiteral("Todos"));
    lista->AplicaFiltros();
    // The number of rows before the new movement. Comparing against it avoids assuming that the
    // list starts empty.
    const int antes = lista->grid()->shownRowCount();
    lista->nuevo->trigger();
    QPointer<TFrmCobCobro> w = VentanaCobroAbierta();
    ASSERT_TRUE(w);
    // The list's new brings the open window to the front instead of a second one.
    lista->nuevo->trigger();
    EXPECT_EQ(VentanaCobroAbierta(), w);
    db::RecordSet& c = w->DMCobCobro().Cobro();
    // The record is filled in directly instead of by typing, since the subject here is what the
    // list does and not the controls.
    c.setValue("CLICODIGO", 1);
    c.setValue("IMPORTE", QVariant::fromValue(Currency::fromInt(480)));
    c.setValue("VENCIMIENTO", QDate(2026, 7, 1));
    c.setValue("MEDIOPAGO", 1);
    c.setValue("BANCO", 1);
    QCoreApplication::processEvents();
    // Adds the due item without its editor: invoice 44, due date 1, for its full 480, which is why
    // nothing is pending at the end.
    w->DMCobCobro().NuevoVencimiento("FAC", 2026, "A", 44, 1, Currency::fromInt(480), QString(), QDate());
    w->aceptar->click();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(w.isNull()) << dialogs.texts().join(" | ").toStdString();
    EXPECT_EQ(lista->grid()->shownRowCount(), antes + 1) << "the list read its rows again";
    EXPECT_EQ(pendiente(44, 1), "0.0000");
    lista->close();
}

// Runs without the fixture, on a database filled with demo data, and saves a picture of the
// movement window. What the fixture does in SetUp and TearDown has to be done here by hand.
TEST(CobCobroDemo, Screenshot)
{
    testsupport::TestDatabase database;
    testsupport::llenaDemo(database.connection());
    TContextoSesion sesion{database.connection(), database.connection()};
    TAjustesEmpresa ajustes = LeeAjustesEmpresa(database.connection(), 1);
    sesion.EstableceEmpresa(ajustes);
    widgets::setPermissionSession(&sesion);
    ScriptedDialogs dialogs;
    // The two oldest due dates of one demo customer.
    const QVariant cliente = testsupport::scalar(database.connection(),
        QStringLiteral("SELECT FIRST 1 CLICODIGO FROM FACTURAS WHERE EMPRESA = 1 GROUP BY CLICODIGO HAVING COUNT(*) > 1 ORDER BY COUNT(*) DESC"));
    ASSERT_TRUE(cliente.isValid());
    QList<TVencimientoCobro> vtos;
    db::Transaction t(database.connection());
    db::Query q(t, QStringLiteral("SELECT FIRST 2 V.FACANO, V.FACSERIE, V.FACNUMERO, V.CODIGOVENCIMIENTO FROM FACVENCIMIENTO V JOIN FACTURAS F "
                                  "ON F.EMPRESA = V.EMPRESA AND F.ANO = V.FACANO AND F.SERIE = V.FACSERIE AND F.NUMERO = V.FACNUMERO "
                                  "WHERE V.EMPRESA = 1 AND F.CLICODIGO = :C ORDER BY V.VTOTEORICO"));
    q.bind(QStringLiteral("C"), cliente.toInt());
    q.execute();
    while (q.next())
        vtos.append({false, q.field("FACANO").asInt(), q.field("FACSERIE").asString(), q.field("FACNUMERO").asInt(),
                     q.field("CODIGOVENCIMIENTO").asInt()});
    // The reading transaction is finished before the window opens and does its own reading and
    // writing.
    t.commit();
    // The picture is meant to show two due items, so the test stops here if the demo data gave
    // fewer.
    ASSERT_EQ(vtos.size(), 2);
    QPointer<TFrmCobCobro> w = CobroVencimientos(sesion, vtos);
    ASSERT_TRUE(w) << dialogs.texts().join(" | ").toStdString();
    w->observFactura->setPlainText(QStringLiteral("Cobro por transferencia"));
    w->resize(900, 720);
    // The window has to be on screen before the columns are measured, and the short wait that
    // follows lets the new widths be painted before the picture is taken.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
    w->vencimientos->resizeColumnsToContents();
    QTest::qWait(100);
    const QImage shot = w->grab().toImage();
    // The picture in the documentation is replaced only when the environment variable is set. An
    // ordinary run writes to the temporary directory and leaves the source tree unchanged.
    const QString out = qEnvironmentVariableIsSet("VELMORA_UPDATE_SCREENSHOTS")
                            ? QStringLiteral(VELMORA_SOURCE_DIR "/docs/screenshots/movimiento-tesoreria.png")
                            : QDir::temp().filePath(QStringLiteral("movimiento-tesoreria.png"));
    QDir().mkpath(QFileInfo(out).absolutePath());
    EXPECT_TRUE(shot.save(out));
    // The window goes before the session and the database, which are locals of this function and
    // end with it. The global permission pointer is cleared for the same reason.
    delete w;
    widgets::setPermissionSession(nullptr);
}

} // namespace
