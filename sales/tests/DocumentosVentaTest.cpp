// Quotations and delivery notes over real databases: numbering per company, year and series,
// the renumbered save after a number taken meanwhile, line amounts and totals for each setting
// of intermediate decimals, article look-ups, line order and codes, the customer's data, the
// list by year, invoicing notes into one invoice and the lock of an invoiced note.
#include <gtest/gtest.h>

#include "base/Excepciones.h"
#include "core/ContextoSesion.h"
#include "core/Empresa.h"
#include "core/Mensajes.h"
#include "core/tests/ScriptedDialogs.h"
#include "db/Error.h"
#include "db/Query.h"
#include "db/Transaction.h"
#include "sales/DModDocumentoVenta.h"
#include "sales/FacturacionAlbaranes.h"
#include "testsupport/TestDatabase.h"
#include "base/Reloj.h"

namespace {

// Dereferences the parse result unchecked, so the tests must pass a well-formed decimal literal.
Currency dinero(const char* s) { return *Currency::parse(s); }
QVariant importe(const char* s) { return QVariant::fromValue(dinero(s)); }

// Every test starts from a database with company 1 and a session using that company's settings.
// Data is prepared with plain SQL, behind the back of the document classes, and what they stored
// is read back the same way.
class DocumentosVenta : public ::testing::Test {
protected:
    void SetUp() override
    {
        exec("INSERT INTO EMPRESAS (CODIGO, RAZONSOCIAL) VALUES (1, 'Principal')");
        empresa.EmpresaCodigo = 1;
        empresa.EmpresaClientesEmpresa = 1;
        empresa.TipoIVA = Currency::fromInt(21);
        empresa.TipoImpuesto = 1;
        empresa.DecCalculosIntermedios = 2;
        empresa.EmpresaDecimalesCalculos = 2;
        empresa.EmpresaSerieAlbaran = QStringLiteral("A");
        empresa.EmpresaSeriePresupuesto = QStringLiteral("P");
        empresa.EmpresaSerieTransporte = QStringLiteral("F");
        empresa.EmpresaFacCodigoDigitosEjercicio = 4;
        empresa.EmpresaFacCodigoDigitosNumero = 4;
        empresa.EmpresaFormatoFacturaPos1 = 2;
        empresa.EmpresaFormatoFacturaPos2 = 1;
        empresa.EmpresaFormatoFacturaPos3 = 3;
        empresa.EmpresaFormatoFacturaSeparador1 = QStringLiteral("-");
        empresa.EmpresaFormatoFacturaSeparador2 = QStringLiteral("-");
        sesion.EstableceEmpresa(empresa);
    }
    // Changes the settings and hands them to the session again. Call it before creating the
    // document under test, as the rounding test does.
    void ajusta(const std::function<void(TAjustesEmpresa&)>& f)
    {
        f(empresa);
        sesion.EstableceEmpresa(empresa);
    }
    void exec(const QString& sql, const QVariantMap& p = {}) { testsupport::exec(database.connection(), sql, p); }
    void exec(const char* sql) { exec(QString::fromUtf8(sql)); }
    QVariant scalar(const QString& sql) { return testsupport::scalar(database.connection(), sql); }
    QVariant scalar(const char* sql) { return scalar(QString::fromUtf8(sql)); }
    // New documents are numbered within the current year, so expectations and prepared rows use
    // this instead of a fixed year.
    int ano() const { return reloj::hoy().year(); }
    // Adds and posts one line; by default one unit at 21 % that is not a disbursement. The post
    // matters: the tests read the header's totals right after it.
    void linea(TDMDocumentoVenta& dm, const char* precio, const char* iva = "21", const char* unidades = "1", bool suplido = false)
    {
        dm.NuevaLinea();
        db::RecordSet& l = dm.Lineas();
        l.setValue("TIPOIVA", importe(iva));
        l.setValue("SUPLIDO", suplido ? 1 : 0);
        l.setValue("UNIDADES", importe(unidades));
        l.setValue("PRECIO", importe(precio));
        l.post();
    }
    // The texts of the dialogs shown so far, in order. Messages left pending are checked through
    // MensajePendienteActual instead.
    QStringList mostrados() const
    {
        QStringList t;
        for (const auto& s : dialogs.shown) t << s.text;
        return t;
    }

    // The order of these members is needed: the session is built from the database's connections,
    // so the database must be constructed before it and destroyed after it.
    testsupport::TestDatabase database;
    TContextoSesion sesion{database.connection(), database.connection()};
    ScriptedDialogs dialogs;
    TAjustesEmpresa empresa;
};

// The next number is the highest stored one plus one, counted within company, year and series, for
// both kinds of document.
TEST_F(DocumentosVenta, NumeraPorEmpresaAnoYSerieConElMayorMasUno)
{
    for (auto tipo : {TTipoDocumentoVenta::Albaran, TTipoDocumentoVenta::Presupuesto}) {
        const TClaseDocumentoVenta& c = TClaseDocumentoVenta::De(tipo);
        TDMDocumentoVenta dm(sesion, tipo);
        dm.Nuevo();
        const QString serie = tipo == TTipoDocumentoVenta::Albaran ? "A" : "P";
        EXPECT_EQ(dm.Documento().asString("SERIE"), serie);
        EXPECT_EQ(dm.Documento().asInt("NUMERO"), 1) << c.tabla.toStdString();
        // Cancelled without saving, so number 1 was proposed but never stored.
        dm.Cancela();
        // Leaves 1 and 2 free below number 3 in company 1, while company 2 holds 50 in the same
        // year and series. A result of 1 would mean that gaps are filled, and 51 that companies
        // are mixed.
        exec(QStringLiteral("INSERT INTO %1 (EMPRESA, ANO, SERIE, NUMERO) VALUES (1, %2, '%3', 3)").arg(c.tabla).arg(ano()).arg(serie));
        exec(QStringLiteral("INSERT INTO %1 (EMPRESA, ANO, SERIE, NUMERO) VALUES (2, %2, '%3', 50)").arg(c.tabla).arg(ano()).arg(serie));
        dm.Nuevo();
        EXPECT_EQ(dm.Documento().asInt("NUMERO"), 4);   // not the free 1 and 2
        // Changing the series of an unsaved document numbers it again at once; series Z has no
        // documents, so it starts at 1.
        dm.Documento().setValue("SERIE", QStringLiteral("Z"));
        EXPECT_EQ(dm.Documento().asInt("NUMERO"), 1);
        dm.Cancela();
    }
}

// A refused number must leave the field as it was: the assignment throws, the number proposed by
// Nuevo stays, and the reason waits as the pending message.
TEST_F(DocumentosVenta, NumeroEnBlancoOUsadoSeRechaza)
{
    exec(QStringLiteral("INSERT INTO ALBARANES (EMPRESA, ANO, SERIE, NUMERO) VALUES (1, %1, 'A', 1)").arg(ano()));
    TDMAlbaranes dm(sesion);
    dm.Nuevo();
    EXPECT_EQ(dm.Documento().asInt("NUMERO"), 2);
    EXPECT_THROW(dm.Documento().setValue("NUMERO", 1), db::Refused);
    EXPECT_EQ(dm.Documento().asInt("NUMERO"), 2);
    EXPECT_EQ(MensajePendienteActual().texto, "El número de albarán indicado ya está siendo utilizado.");
    EXPECT_THROW(dm.Documento().setValue("NUMERO", QVariant()), db::Refused);
    EXPECT_EQ(MensajePendienteActual().texto, "El número de albarán no debe estar en blanco.");
}

// The header discount reduces the base before tax: 100 − 10 % = 90, 21 % of 90 = 18.90, and 90 +
// 18.90 = 108.90.
TEST_F(DocumentosVenta, DescuentoDeCabeceraSobreUnTramo)
{
    TDMAlbaranes dm(sesion);
    dm.Nuevo();
    dm.Documento().setValue("DESCUENTO", importe("10"));
    linea(dm, "100");
    db::RecordSet& d = dm.Documento();
    EXPECT_EQ(d.asCurrency("SUBTOTAL1"), dinero("100"));
    EXPECT_EQ(d.asCurrency("BASE1"), dinero("90"));
    EXPECT_EQ(d.asCurrency("IVA1"), dinero("18.90"));
    EXPECT_EQ(d.asCurrency("TOTAL"), dinero("108.90"));
    // A bracket that is not used stays null, which is different from a bracket with a zero amount.
    EXPECT_TRUE(d.isNull("SUBTOTAL2"));
    dm.Guarda();
    // Checks the database as well as the memory: the total was stored with the header, and the
    // line along with it.
    EXPECT_EQ(scalar("SELECT TOTAL FROM ALBARANES").value<Currency>(), dinero("108.90"));
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM ALBARANESLINEAS").toInt(), 1);
}

// Lines are gathered into brackets by tax rate, here 21, 10 and 0 in the order they were entered.
// The surcharge of 5.2 % applies to the bases 150 and 10, giving 7.80 and 0.52. IVATOTAL already
// includes the surcharge, so the total must not add RETOTAL a second time.
TEST_F(DocumentosVenta, TramosSuplidosYRecargo)
{
    TDMPresupuestos dm(sesion);
    dm.Nuevo();
    dm.Documento().setValue("RE", importe("5.2"));
    linea(dm, "100");
    linea(dm, "50");
    linea(dm, "10", "10");
    linea(dm, "20", "0");
    linea(dm, "7", "4", "1", true);   // disbursement: outside every bracket
    db::RecordSet& d = dm.Documento();
    EXPECT_EQ(d.asCurrency("BASE1"), dinero("150"));
    EXPECT_EQ(d.asCurrency("TIPOIVA2"), dinero("10"));
    EXPECT_EQ(d.asCurrency("RE3"), Currency());          // 0 % bracket carries no surcharge
    // The 4 % rate of the disbursement did not open a fourth bracket.
    EXPECT_TRUE(d.isNull("BASE4"));
    EXPECT_EQ(d.asCurrency("RETOTAL"), dinero("8.32"));  // 7.80 + 0.52
    EXPECT_EQ(d.asCurrency("IVATOTAL"), dinero("40.82")); // 31.50 + 1.00 + 8.32
    EXPECT_EQ(d.asCurrency("TOTALSUPLIDO"), dinero("7"));
    EXPECT_EQ(d.asCurrency("TOTAL"), dinero("227.82"));   // 180 + 40.82 + 7
    // The 5 % line takes the fourth and last bracket, which leaves no room for the 3 % line that
    // follows.
    linea(dm, "1", "5");
    EXPECT_THROW(linea(dm, "1", "3"), EVelmora);   // a fifth rate
}

// The setting decides when amounts are rounded. 3 × 0.3333 = 0.9999: with 2 decimals that becomes
// 1.00, less 10 % is 0.90, plus 0.19 of tax is 1.09. With 4 decimals it stays 0.9999, less 10 % is
// 0.8999, plus 0.1890 is 1.0889. Setting 8 gives the same results as 4. With 3 no amount is
// calculated.
TEST_F(DocumentosVenta, ImportesSegunDecimalesIntermedios)
{
    struct Caso {
        int decimales;
        const char* subtotal;
        const char* importe;
        const char* total;   // nullptr: nothing written
    } casos[] = {{2, "1.00", "0.90", "1.09"}, {4, "0.9999", "0.8999", "1.0889"}, {8, "0.9999", "0.8999", "1.0889"},
                 {3, nullptr, nullptr, nullptr}};
    for (const Caso& c : casos) {
        ajusta([&](TAjustesEmpresa& e) { e.DecCalculosIntermedios = c.decimales; });
        TDMAlbaranes dm(sesion);
        dm.Nuevo();
        dm.NuevaLinea();
        db::RecordSet& l = dm.Lineas();
        // The discount goes in before units and price, so the amounts have to pick up a discount
        // that was already there.
        l.setValue("DESCUENTO", importe("10"));
        l.setValue("UNIDADES", importe("3"));
        l.setValue("PRECIO", importe("0.3333"));
        l.post();
        if (!c.subtotal) {
            // Null and not zero: with this setting neither the line nor the header gets an amount.
            EXPECT_TRUE(l.isNull("SUBTOTAL")) << c.decimales;
            EXPECT_TRUE(dm.Documento().isNull("TOTAL")) << c.decimales;
        } else {
            EXPECT_EQ(l.asCurrency("SUBTOTAL"), dinero(c.subtotal)) << c.decimales;
            EXPECT_EQ(l.asCurrency("IMPORTE"), dinero(c.importe)) << c.decimales;
            EXPECT_EQ(dm.Documento().asCurrency("TOTAL"), dinero(c.total)) << c.decimales;
        }
        dm.Cancela();
    }
}

// A quotation line also keeps the discount as an amount. 2 × 12.345 = 24.69; 15 % of it is 3.7035,
// stored as 3.70; and 24.69 − 3.70 = 20.99. The line is not posted, so the amounts must follow
// each field as it is set.
TEST_F(DocumentosVenta, DescuentoDeLineaDelPresupuestoAparte)
{
    TDMPresupuestos dm(sesion);
    dm.Nuevo();
    dm.NuevaLinea();
    dm.Lineas().setValue("UNIDADES", importe("2"));
    dm.Lineas().setValue("PRECIO", importe("12.345"));
    dm.Lineas().setValue("DESCUENTO", importe("15"));
    EXPECT_EQ(dm.Lineas().asCurrency("SUBTOTAL"), dinero("24.69"));
    EXPECT_EQ(dm.Lineas().asCurrency("DESCUENTOIMPORTE"), dinero("3.70"));
    EXPECT_EQ(dm.Lineas().asCurrency("IMPORTE"), dinero("20.99"));
}

// A line has a fixed code and a movable position. Moving lines may change ORDEN only, and a new
// line must get a code that no other line has.
TEST_F(DocumentosVenta, MoverLineasYCodigosQueNoSeRepiten)
{
    TDMAlbaranes dm(sesion);
    dm.Nuevo();
    for (const char* p : {"1", "2", "3", "4"}) linea(dm, p);
    // Moves the line in position 3 to position 1, which pushes the first two down by one: codes 1,
    // 2, 3, 4 now stand at positions 2, 3, 1, 4.
    dm.ReordenaLineas(3, 1);
    // Lists the positions by line code, whatever order the rows have in memory. A code above the
    // row count would drop out and make the list shorter.
    auto ordenes = [&dm] {
        QList<int> r;   // ORDEN of the lines coded 1..n
        db::RecordSet& l = dm.Lineas();
        for (int codigo = 1; codigo <= l.rowCount(); ++codigo)
            for (int i = 0; i < l.rowCount(); ++i)
                if (l.valueAt(i, l.fieldIndex("CODIGOLINEA")).toInt() == codigo) r << l.valueAt(i, l.fieldIndex("ORDEN")).toInt();
        return r;
    };
    EXPECT_EQ(ordenes(), QList<int>({2, 3, 1, 4}));
    dm.Guarda();
    const QString serie = dm.Documento().asString("SERIE");
    const int numero = int(dm.Documento().asInt("NUMERO"));
    // Reopened: the line last in order is code 4, but code 3 moved first; a new line takes 5.
    dm.ReordenaLineas(4, 1);
    // After the second move codes 1 to 4 stand at positions 3, 4, 2, 1, so the line in the last
    // position has code 2. Numbering on from that line would give 3, which is taken; the next code
    // has to come from the highest code.
    dm.Guarda();
    ASSERT_TRUE(dm.Abre(ano(), serie, numero));
    dm.Edita();
    linea(dm, "5");
    EXPECT_EQ(dm.Lineas().asInt("CODIGOLINEA"), 5);
    EXPECT_EQ(dm.Lineas().asInt("ORDEN"), 5);
    dm.Guarda();
    // The inner query sorts by code so that LIST joins the pairs in a known order; each pair is
    // code:position.
    EXPECT_EQ(scalar("SELECT LIST(CODIGOLINEA || ':' || ORDEN, ' ') FROM (SELECT CODIGOLINEA, ORDEN FROM ALBARANESLINEAS "
                     "ORDER BY CODIGOLINEA)").toString(), "1:3 2:4 3:2 4:1 5:5");
}

// Two users can be offered the same number, because it is only proposed by Nuevo and not reserved.
// Guarda must then take the next number, save header and lines under it, and leave the notice
// worded for that kind of document.
TEST_F(DocumentosVenta, ClaveDuplicadaRenumeraConSuPalabra)
{
    for (auto tipo : {TTipoDocumentoVenta::Albaran, TTipoDocumentoVenta::Presupuesto}) {
        dialogs.shown.clear();
        const TClaseDocumentoVenta& c = TClaseDocumentoVenta::De(tipo);
        TDMDocumentoVenta dm(sesion, tipo);
        dm.Nuevo();
        linea(dm, "10");
        const int numero = int(dm.Documento().asInt("NUMERO"));
        // Another user takes the number meanwhile.
        exec(QStringLiteral("INSERT INTO %1 (EMPRESA, ANO, SERIE, NUMERO) VALUES (1, %2, '%3', %4)")
                 .arg(c.tabla).arg(ano()).arg(dm.Documento().asString("SERIE")).arg(numero));
        dm.Guarda();
        EXPECT_EQ(dm.Documento().asInt("NUMERO"), numero + 1);
        // The lines were given the new number too and did not stay under the one that was taken.
        EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE NUMERO = %2").arg(c.tablaLineas).arg(numero + 1)).toInt(), 1);
        EXPECT_EQ(MensajePendienteActual().texto, c.avisoOtroUsuario);
        EXPECT_TRUE(c.avisoOtroUsuario.contains(c.palabra));
    }
}

// Renumbering must answer a duplicate key only. Any other database error has to reach the caller,
// leave nothing half written and keep the entry in memory so that the user can correct it.
TEST_F(DocumentosVenta, OtroErrorNoEsAvisoDeRenumeracion)
{
    TDMAlbaranes dm(sesion);
    dm.Nuevo();
    linea(dm, "10");
    // A line of 10 at 21 % gives a total of 12.10, so this constraint makes the save fail for a
    // reason unrelated to the number.
    exec("ALTER TABLE ALBARANES ADD CONSTRAINT CK_PRUEBA CHECK (TOTAL < 5)");
    EXPECT_THROW(dm.Guarda(), db::Error);
    EXPECT_NE(MensajePendienteActual().texto, TClaseDocumentoVenta::De(TTipoDocumentoVenta::Albaran).avisoOtroUsuario);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM ALBARANESLINEAS").toInt(), 0);
    EXPECT_EQ(dm.Lineas().rowCount(), 1);   // the entry is kept
}

// Follows a delivery note through the look-ups: the customer's data is copied to the header, an
// article is found by bar code, reference or code, and codes that match nothing are cleared.
TEST_F(DocumentosVenta, ClienteYArticulos)
{
    // The customer has a surcharge of 1.4, a tax rate of 10 in place of the company's 21, and
    // belongs to price group 3.
    exec("INSERT INTO CLIENTES (EMPRESA, CODIGO, NIF, RAZONSOCIAL, TIPOVIA, DIRECCION, NUMERO, CODPOSTAL, LOCALIDAD, TIPORE, "
         "TIPOIVA, CLIENTEGRUPO) VALUES (1, 7, 'B12345678', 'Cliente Siete', 'C/', 'Mayor', '5', '46001', 'Valencia', 1.4, 10, 3)");
    exec("INSERT INTO ARTICULOS (EMPRESA, CODIGO, REFERENCIA, DESCRIPCION, BARCODE, PRECIOACTUAL) VALUES (1, 1, 'R1', 'Palé', '111', 12)");
    exec("INSERT INTO ARTICULOS (EMPRESA, CODIGO, REFERENCIA, DESCRIPCION, BARCODE, PRECIOACTUAL) VALUES (1, 2, 'R2', 'Caja', '222', 3)");
    // Shares reference R2 with the article before it, so that a search by this reference is
    // ambiguous.
    exec("INSERT INTO ARTICULOS (EMPRESA, CODIGO, REFERENCIA, DESCRIPCION, BARCODE, PRECIOACTUAL) VALUES (1, 3, 'R2', 'Caja bis', '333', 3)");
    // Article 1 costs 12 in general but 9.5 for group 3, which shows which of the two prices a
    // line takes.
    exec("INSERT INTO ARTICULOSPRECIOSGRUPOCLIENTE (EMPRESA, ARTICULOCODIGO, CLIENTEGRUPOCODIGO, PRECIO) VALUES (1, 1, 3, 9.5)");
    TDMAlbaranes dm(sesion);
    dm.Nuevo();
    // Set before the customer is chosen: a customer stored without a payment method must not wipe
    // out the one already entered.
    dm.Documento().setValue("FORMAPAGO", 4);
    dm.Documento().setValue("CLICODIGO", 7);
    db::RecordSet& d = dm.Documento();
    EXPECT_EQ(d.asString("CLIRAZONSOCIAL"), "Cliente Siete");
    EXPECT_EQ(d.asString("CLINIFCIF"), "B12345678");
    EXPECT_TRUE(d.asString("CLIDIRECCION").contains("Mayor"));
    EXPECT_EQ(d.asCurrency("RE"), dinero("1.4"));
    EXPECT_EQ(d.asInt("FORMAPAGO"), 4);
    dm.NuevaLinea();
    db::RecordSet& l = dm.Lineas();
    EXPECT_EQ(l.asCurrency("TIPOIVA"), dinero("10"));   // the customer's rate
    l.setValue("BARCODE", QStringLiteral("111"));
    EXPECT_EQ(l.asInt("ARTCODIGO"), 1);
    EXPECT_EQ(l.asString("CONCEPTO"), "Palé");
    EXPECT_EQ(l.asString("REFERENCIA"), "R1");
    EXPECT_EQ(l.asCurrency("PRECIO"), dinero("9.5"));   // the group's price
    l.setValue("REFERENCIA", QStringLiteral("R2"));     // two articles: not found
    EXPECT_TRUE(l.isNull("ARTCODIGO"));
    // An unknown article code is cleared without an exception; the reason is left as the pending
    // message.
    l.setValue("ARTCODIGO", 99);
    EXPECT_TRUE(l.isNull("ARTCODIGO"));
    EXPECT_TRUE(MensajePendienteActual().texto.startsWith("No existe el artículo con código interno 99"));
    // An unknown customer clears only the code. The name already copied stays, so a mistyped code
    // does not erase the holder's data.
    d.setValue("CLICODIGO", 404);
    EXPECT_TRUE(d.isNull("CLICODIGO"));
    EXPECT_EQ(d.asString("CLIRAZONSOCIAL"), "Cliente Siete");
    // A stored note keeps its holder data when it is opened again after the card changed.
    d.setValue("CLICODIGO", 7);
    l.post();
    dm.Guarda();
    // Changes the customer after the note was saved. The note must still show the old name and the
    // surcharge of 1.4, because both were copied into it.
    exec("UPDATE CLIENTES SET RAZONSOCIAL = 'Nuevo nombre', TIPORE = 5.2 WHERE CODIGO = 7");
    ASSERT_TRUE(dm.Abre(d.asInt("ANO"), d.asString("SERIE"), int(d.asInt("NUMERO"))));
    dm.Edita();
    EXPECT_EQ(d.asString("CLIRAZONSOCIAL"), "Cliente Siete");
    EXPECT_EQ(d.asCurrency("RE"), dinero("1.4"));
    // A line added to the reopened note still gets the customer's 10 % and not the company's 21 %.
    dm.NuevaLinea();
    EXPECT_EQ(dm.Lineas().asCurrency("TIPOIVA"), dinero("10"));
}

// A date in another year would move a delivery note into that year's numbering, so the user is
// asked first; on No, year and number stay as they were. A quotation follows the date without a
// question.
TEST_F(DocumentosVenta, FechaDeOtroAnoPreguntaEnAlbaranes)
{
    TDMAlbaranes dm(sesion);
    dm.Nuevo();
    const int numero = int(dm.Documento().asInt("NUMERO"));
    // The answer has to be queued before the date is set, since the question comes up during that
    // assignment.
    dialogs.answer(7);   // No
    // Counted back from the current year so that the date falls in a different year whenever the
    // test runs.
    dm.Documento().setValue("FECHA", QDateTime(QDate(ano() - 3, 5, 1), QTime(0, 0)));
    EXPECT_EQ(dm.Documento().asInt("ANO"), ano());
    EXPECT_EQ(dm.Documento().asInt("NUMERO"), numero);
    TDMPresupuestos p(sesion);
    p.Nuevo();
    p.Documento().setValue("FECHA", QDateTime(QDate(ano() - 3, 5, 1), QTime(0, 0)));
    EXPECT_EQ(p.Documento().asInt("ANO"), ano() - 3);
}

// The years offered come from the stored notes, and the lists count company 1 only: 2024 shows one
// note although company 2 has another in that year.
TEST_F(DocumentosVenta, ListaPorAnoConParametros)
{
    exec(QStringLiteral("INSERT INTO ALBARANES (EMPRESA, ANO, SERIE, NUMERO) VALUES (1, 2023, 'A', 1)"));
    exec(QStringLiteral("INSERT INTO ALBARANES (EMPRESA, ANO, SERIE, NUMERO) VALUES (1, 2024, 'A', 1)"));
    exec(QStringLiteral("INSERT INTO ALBARANES (EMPRESA, ANO, SERIE, NUMERO) VALUES (2, 2024, 'A', 2)"));
    TDMAlbaranes dm(sesion);
    EXPECT_EQ(dm.AnosLista(), QStringList({"2023", "2024"}));
    dm.RefrescaLista("2024");
    EXPECT_EQ(dm.Lista().rowCount(), 1);
    dm.RefrescaLista("Todos");
    EXPECT_EQ(dm.Lista().rowCount(), 2);
    dm.RefrescaLista("2024 OR 1=1");
    EXPECT_EQ(dm.Lista().rowCount(), 2);   // not a year: all years, never part of the statement
}

// Each condition narrows the search only when it is filled in, and the conditions combine. The
// five notes differ so that every filter picks out a different group; number 4 has no lines and
// number 5 has no date.
TEST_F(DocumentosVenta, BusquedaConCondicionesOpcionales)
{
    exec("INSERT INTO CLIENTES (EMPRESA, CODIGO, RAZONSOCIAL) VALUES (1, 7, 'Cliente Siete')");
    struct {
        const char* serie;
        int numero;
        const char* fecha;
        const char* total;
        const char* concepto;   // nullptr: no lines
    } docs[] = {{"AB", 1, "'2024-03-05'", "100", "Portes a Zaragoza"}, {"ab", 2, "'2024-03-06'", "500", "Palés"},
                {"B", 3, "'2024-03-07'", "300", "portes urgentes"}, {"A", 4, "'2024-03-08'", "200", nullptr},
                {"A", 5, "NULL", "200", "Portes"}};
    for (const auto& d : docs) {
        exec(QStringLiteral("INSERT INTO ALBARANES (EMPRESA, ANO, SERIE, NUMERO, FECHA, CLICODIGO, TOTAL, BASEIMPONIBLE) "
                            "VALUES (1, 2024, '%1', %2, %3, 7, %4, %4)").arg(d.serie).arg(d.numero).arg(d.fecha).arg(d.total));
        if (d.concepto)
            exec(QStringLiteral("INSERT INTO ALBARANESLINEAS (EMPRESA, ANO, SERIE, NUMERO, CODIGOLINEA, CONCEPTO) "
                                "VALUES (1, 2024, '%1', %2, 1, '%3')").arg(d.serie).arg(d.numero).arg(QString::fromUtf8(d.concepto)));
    }
    TDMAlbaranes dm(sesion);
    // Returns the numbers in the order of the result, so the expected lists check the sorting as
    // well as the matches.
    auto busca = [&dm](const TFiltroBusquedaDocumentos& f) {
        dm.Busca(f);
        QList<int> n;
        for (int i = 0; i < dm.Busqueda().rowCount(); ++i) n << dm.Busqueda().valueAt(i, dm.Busqueda().fieldIndex("NUMERO")).toInt();
        return n;
    };
    TFiltroBusquedaDocumentos f;
    EXPECT_EQ(busca(f), QList<int>({1, 3, 2}));   // no lines or no date: never found; "ab" after "B"
    // The series is matched as a pattern and without regard to case, so "a%" finds both "AB" and
    // "ab".
    f.serie = QStringLiteral("a%");
    EXPECT_EQ(busca(f), QList<int>({1, 2}));
    f = {};
    // Both limits belong to the range: the notes of exactly 100 and 300 are found, the one of 500
    // is not.
    f.totalDesde = 100;
    f.totalHasta = 300;
    EXPECT_EQ(busca(f), QList<int>({1, 3}));
    // Limits this wide must behave like no limits at all and give the same list as the empty
    // filter.
    f.totalDesde = -99999999;
    f.totalHasta = 99999999;
    EXPECT_EQ(busca(f), QList<int>({1, 3, 2}));
    f = {};
    f.concepto = QStringLiteral("PORTES");
    EXPECT_EQ(busca(f), QList<int>({1, 3}));
    f = {};
    // The same day at both ends still finds the note of that day, here together with the customer
    // condition.
    f.fechaDesde = QDate(2024, 3, 6);
    f.fechaHasta = QDate(2024, 3, 6);
    f.cliente = 7;
    EXPECT_EQ(busca(f), QList<int>({2}));
    EXPECT_EQ(dm.Busqueda().asString("NOMBRECLIENTE"), "Cliente Siete");
    // The quotes are part of the value searched for and not of the statement, so nothing matches.
    f.serie = QStringLiteral("x' OR '1'='1");
    EXPECT_TRUE(busca(f).isEmpty());
}

// The series belongs to the key of header and lines. Changing it on a stored note renumbers it in
// the new series and changes the lines in memory, while the database keeps the old key until
// Guarda moves everything together.
TEST_F(DocumentosVenta, CambiarLaSerieMueveCabeceraYLineasAlGuardar)
{
    // Number 6 is already used in series B, so the note must arrive there as 7 and cannot keep its
    // number 1.
    exec(QStringLiteral("INSERT INTO ALBARANES (EMPRESA, ANO, SERIE, NUMERO) VALUES (1, %1, 'B', 6)").arg(ano()));
    TDMAlbaranes dm(sesion);
    dm.Nuevo();
    linea(dm, "10");
    linea(dm, "20");
    dm.Guarda();
    ASSERT_TRUE(dm.Abre(ano(), "A", 1));
    dm.Edita();
    // Starts at 0, which is not a number the note can get, so the later check fails if the signal
    // is not sent.
    int clave = 0;
    QObject::connect(&dm, &TDMDocumentoVenta::CambiaClave, [&clave](int n) { clave = n; });
    dm.Documento().setValue("SERIE", QStringLiteral("B"));
    EXPECT_EQ(dm.Documento().asInt("NUMERO"), 7);
    EXPECT_EQ(clave, 7);
    EXPECT_EQ(dm.Lineas().asString("SERIE"), "B");
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM ALBARANESLINEAS WHERE SERIE = 'A'").toInt(), 2);   // nothing written yet
    dm.Guarda();
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM ALBARANES WHERE SERIE = 'A'").toInt(), 0);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM ALBARANESLINEAS WHERE SERIE = 'B' AND NUMERO = 7").toInt(), 2);
    // The amounts survive the move: 10 + 20 = 30, plus 21 % is 36.30.
    EXPECT_EQ(scalar("SELECT TOTAL FROM ALBARANES WHERE SERIE = 'B' AND NUMERO = 7").value<Currency>(), dinero("36.30"));
}

// The list shows the texts of all the lines of a quotation in one field, in the order of the lines
// and separated by a blank line, cut at 4096 characters.
TEST_F(DocumentosVenta, ListaDePresupuestosConLosConceptos)
{
    TDMPresupuestos dm(sesion);
    dm.Nuevo();
    for (const char* c : {"Primero", "Segundo", "Tercero"}) {
        dm.NuevaLinea();
        dm.Lineas().setValue("CONCEPTO", QString::fromUtf8(c));
        dm.Lineas().post();
    }
    // Brings "Tercero" to the front, so the list must follow the position of the lines and not the
    // order in which they were entered.
    dm.ReordenaLineas(3, 1);
    dm.NuevaLinea();
    // This text alone fills the 4096 characters, so with the three texts before it the joined
    // result has to be cut.
    dm.Lineas().setValue("CONCEPTO", QString(5000, QLatin1Char('x')).left(4096));
    dm.Lineas().post();
    dm.Guarda();
    dm.RefrescaLista("Todos");
    const QString conceptos = dm.Lista().asString("LINEASCONCEPTOS");
    EXPECT_TRUE(conceptos.startsWith("Tercero\r\n\r\nPrimero\r\n\r\nSegundo\r\n\r\nxxx"));
    EXPECT_EQ(conceptos.size(), 4096);
}

// The number is padded to four digits, but a longer one is kept whole.
TEST_F(DocumentosVenta, NombreDelPdf)
{
    EXPECT_EQ(NombreFicheroDocumentoVenta(TTipoDocumentoVenta::Albaran, "A", 2024, 7), QString::fromUtf8("Albarán A-2024-0007.pdf"));
    EXPECT_EQ(NombreFicheroDocumentoVenta(TTipoDocumentoVenta::Albaran, "A", 2024, 12345), QString::fromUtf8("Albarán A-2024-12345.pdf"));
    EXPECT_EQ(NombreFicheroDocumentoVenta(TTipoDocumentoVenta::Presupuesto, "P", 2024, 7), "Presupuesto P-2024-0007.pdf");
}

// Invoicing marks each note with its invoice, and a marked note can no longer be invoiced, edited
// or deleted.
TEST_F(DocumentosVenta, FacturarAlbaranesLosSellaYBloquea)
{
    exec("INSERT INTO CLIENTES (EMPRESA, CODIGO, RAZONSOCIAL) VALUES (1, 7, 'Cliente Siete')");
    QList<TIdDocumentoVenta> ids;
    for (const char* precio : {"100", "50"}) {
        TDMAlbaranes dm(sesion);
        dm.Nuevo();
        dm.Documento().setValue("CLICODIGO", 7);
        linea(dm, precio);
        dm.Guarda();
        ids.append({dm.Documento().asString("SERIE"), int(dm.Documento().asInt("ANO")), int(dm.Documento().asInt("NUMERO"))});
    }
    // Marks the second note as already on another invoice. It has to be skipped with a message,
    // while the first one is still invoiced.
    exec("UPDATE ALBARANES SET FACTURAANO = 2020, FACTURASERIE = 'X', FACTURANUMERO = 9 WHERE NUMERO = 2");
    const TFacturaCreada f = FacturaAlbaranes(sesion, ids, QString(), QString(), false);
    ASSERT_TRUE(f.creada);
    EXPECT_TRUE(mostrados().contains(QStringLiteral("El albarán %1 ya está completamente facturado.")
                                         .arg(TDMDocumentoVenta::CodigoCompleto(empresa, ids[1].Ano, "A", 2))));
    // Only the first note counts: 100 plus 21 % is 121. Had the second one been included, the
    // total would be 181.50.
    EXPECT_EQ(scalar("SELECT TOTAL FROM FACTURAS").value<Currency>(), dinero("121"));
    EXPECT_EQ(scalar("SELECT FACTURANUMERO FROM ALBARANES WHERE NUMERO = 1").toInt(), f.numero);
    // The skipped note keeps its earlier invoice number.
    EXPECT_EQ(scalar("SELECT FACTURANUMERO FROM ALBARANES WHERE NUMERO = 2").toInt(), 9);
    // The invoice line records which delivery note it came from.
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM FACTURASLINEAS WHERE TIPOALBARAN = 'ALBARAN' AND ALBNUMERO = 1").toInt(), 1);

    // A newly opened object, so the lock must come from the stored mark and not from anything left
    // in memory.
    TDMAlbaranes dm(sesion);
    ASSERT_TRUE(dm.Abre(ids[0].Ano, ids[0].Serie, ids[0].Numero));
    EXPECT_TRUE(dm.Facturado());
    EXPECT_THROW(dm.Edita(), db::Refused);
    EXPECT_THROW(dm.Elimina(ids[0].Ano, ids[0].Serie, ids[0].Numero), db::Refused);
    // The refused deletion must not have removed the lines before it stopped.
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM ALBARANESLINEAS WHERE NUMERO = 1").toInt(), 1);

    // Nothing left to invoice: no invoice.
    EXPECT_FALSE(FacturaAlbaranes(sesion, ids, QString(), QString(), false).creada);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM FACTURAS").toInt(), 1);
}

// Deleting a quotation has to take its lines with it, leaving no rows without a header.
TEST_F(DocumentosVenta, EliminarQuitaLasLineas)
{
    TDMPresupuestos dm(sesion);
    dm.Nuevo();
    linea(dm, "1");
    linea(dm, "2");
    dm.Guarda();
    dm.Elimina(ano(), dm.Documento().asString("SERIE"), int(dm.Documento().asInt("NUMERO")));
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM PRESUPUESTOSLINEAS").toInt(), 0);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM PRESUPUESTOS").toInt(), 0);
}

} // namespace
