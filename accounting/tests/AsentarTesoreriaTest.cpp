// Entry builders of collections, treasury movements and remittances on the demo company, posted
// into a real accounting database through the built libledgrid.so.
#include <gtest/gtest.h>

#include "accounting/AsentarTesoreria.h"
#include "accounting/tests/ContaDemo.h"
#include "base/Excepciones.h"
#include "db/RecordSet.h"

using contabilizacion::Error;

// Each row calls FechaAsiento twice, once with the second date as an out argument and once without
// it, and then asks for the rule's name. Rules 7 and 0 expect the same name, so a value outside 1
// to 3 is served by one common rule instead of failing.
TEST(AsentarTesoreria, EntryDateRulesOfThePaymentInstruments)
{
    // The unset date nada is a null QDate. It stands both for a reception or negotiation that has
    // not happened and for an entry with no second date.
    const QDate vto(2024, 3, 15), rec(2024, 3, 2), neg(2024, 3, 9), nada;
    struct Caso {
        int regla;
        QDate recepcion, negociacion, primera, segunda;
        const char* nombre;
    };
    // Rule 2 shows the fallback: received on 2 March it gives 2 March and then the due date, 15
    // March; without a reception both dates are 15 March. Rule 1 ignores the reception and
    // negotiation dates it is handed and has no second date.
    const Caso casos[] = {
        {1, rec, neg, vto, nada, "Vencimiento"},
        {2, nada, neg, vto, vto, "Recepción ó Vencimiento"},
        {2, rec, neg, rec, vto, "Recepción ó Vencimiento"},
        {3, rec, nada, vto, vto, "Negociación/Ingreso ó Vencimiento"},
        {3, rec, neg, neg, vto, "Negociación/Ingreso ó Vencimiento"},
        {7, rec, nada, rec, vto, "Negociación/Ingreso ó Recepción ó Vencimiento"},
        {0, rec, neg, neg, vto, "Negociación/Ingreso ó Recepción ó Vencimiento"},
        {0, nada, nada, vto, vto, "Negociación/Ingreso ó Recepción ó Vencimiento"},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.regla);
        // The out argument starts at a real date on purpose. Rule 1 expects a null second date,
        // which can only come out if the function writes the argument even when there is nothing
        // to return.
        QDate segunda(2000, 1, 1);
        EXPECT_EQ(TAsentarTesoreria::FechaAsiento(c.regla, vto, c.recepcion, c.negociacion, segunda), c.primera);
        EXPECT_EQ(segunda, c.segunda);
        // Leaving out the second date must not change the first one.
        EXPECT_EQ(TAsentarTesoreria::FechaAsiento(c.regla, vto, c.recepcion, c.negociacion), c.primera);
        EXPECT_EQ(TAsentarTesoreria::StrAsientoFecha(c.regla), QString::fromUtf8(c.nombre));
    }
}

namespace {

// Each test gets a fresh fixture and so its own databases, with the demo's treasury movements
// removed. That is why both tests can insert movements and a remittance under fixed low codes
// without clashing.
class Tesoreria : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The two bank accounts get different sub-accounts, so an entry that charges the wrong
        // bank shows up in its lines.
        demo.exec("UPDATE CUENTASBANCOSEMPRESA SET SUBCUENTACONTABLE = '572000003' WHERE EMPRESA = 1 AND CODIGO = 1");
        demo.exec("UPDATE CUENTASBANCOSEMPRESA SET SUBCUENTACONTABLE = '572000002' WHERE EMPRESA = 1 AND CODIGO = 2");
        // The four queries repeat the same ordering because together they describe one invoice:
        // the lowest number of the latest year. Changing the order in one of them would mix the
        // fields of different invoices.
        ano = demo.scalar("SELECT FIRST 1 ANO FROM FACTURAS WHERE EMPRESA = 1 ORDER BY ANO DESC, NUMERO").toInt();
        numero = demo.scalar("SELECT FIRST 1 NUMERO FROM FACTURAS WHERE EMPRESA = 1 ORDER BY ANO DESC, NUMERO").toInt();
        cliente = demo.scalar("SELECT FIRST 1 CLICODIGO FROM FACTURAS WHERE EMPRESA = 1 ORDER BY ANO DESC, NUMERO").toInt();
        fecha = demo.scalar("SELECT FIRST 1 CAST(FECHA AS DATE) FROM FACTURAS WHERE EMPRESA = 1 ORDER BY ANO DESC, NUMERO").toDate();
    }
    // Leaves the set open on its first row, so that the caller can read fields straight away, as
    // the collection test does with TOTAL.
    void abre(db::RecordSet& r, const QString& sql, const QVariantMap& params = {})
    {
        r.setSelectSql(sql);
        for (auto it = params.begin(); it != params.end(); ++it) r.setParam(it.key(), it.value());
        r.open(demo.db.connection());
        r.first();
    }
    // Posts remittance 1 as the remittances' run reads it: its record with the bank's sub-account,
    // and its movements.
    void asientaRemesa(TAsentarRemesa& rem)
    {
        abre(remesa_, QStringLiteral("SELECT R.*, B.SUBCUENTACONTABLE AS DESTINOSUBCUENTA FROM REMESA R LEFT JOIN CUENTASBANCOSEMPRESA B "
                                     "ON B.EMPRESA = R.EMPRESA AND B.CODIGO = R.DESTINO WHERE R.EMPRESA = 1 AND R.CODIGO = 1"));
        abre(cobros_, QStringLiteral("SELECT CONTRATIPO, CLICODIGO, VENCIMIENTOS, VENCIMIENTOSCONTRAPARTE, IMPORTE FROM COBRO "
                                     "WHERE EMPRESA = 1 AND REMESA = 1 ORDER BY CODIGO"));
        rem.Empresa = QStringLiteral("EMP1");
        // The builder is handed pointers, so the two record sets are fixture members and not
        // locals: they are still alive when this method returns and the test goes on using rem.
        rem.DataSet = &remesa_;
        rem.DataSetDetalle = &cobros_;
        rem.Contabiliza();
    }
    // Lines of an entry of the accounting database: sub-account and signed amount (debit +).
    QStringList lineas(int ejercicio, int asiento)
    {
        // A line reads like "H 430000001 80.00": side, sub-account, amount.
        QStringList r;
        for (const auto& p : contabilizacion::Partidas(demo.conta, asiento, ejercicio))
            r << QString::fromStdString(p.linea.lado + " " + p.linea.subcuenta + " " + p.linea.importe);
        // Sorting makes the comparison independent of the order in which the lines were written. D
        // sorts before H, so expected lists are written debits first.
        r.sort();
        return r;
    }

    // Declared before the record sets, which are opened on its connection: members are destroyed
    // in reverse order, so the sets go before the database does.
    ContaDemo demo;
    int ano = 0, numero = 0, cliente = 0;
    QDate fecha;
    db::RecordSet remesa_, cobros_;
};

} // namespace

// The three builders run one after another on the same databases, and the later steps count on the
// earlier ones: the movement settles the invoice just collected, and the final count adds up the
// entries of all three.
TEST_F(Tesoreria, ACollectionAMovementAndARemittanceArePostedBalanced)
{
    // The collection of an issued invoice into the bank of its account.
    demo.exec("UPDATE FACTURAS SET FECHACOBRO = :F, CUENTABANCO = 1 WHERE EMPRESA = 1 AND ANO = :A AND NUMERO = :N",
              {{"F", fecha}, {"A", ano}, {"N", numero}});
    db::RecordSet factura;
    // The bank's sub-account travels in the same row under the alias DESTINOSUBCUENTA, the name
    // the remittance query uses too. Bank 1 was given 572000003 in SetUp.
    abre(factura, QStringLiteral("SELECT F.*, B.SUBCUENTACONTABLE AS DESTINOSUBCUENTA FROM FACTURAS F LEFT JOIN CUENTASBANCOSEMPRESA B "
                                 "ON B.EMPRESA = F.EMPRESA AND B.CODIGO = F.CUENTABANCO WHERE F.EMPRESA = 1 AND F.ANO = :A AND F.NUMERO = :N"),
         {{"A", ano}, {"N", numero}});
    TAsentarCobro cobro;
    cobro.Empresa = QStringLiteral("EMP1");
    // The collection is told its fiscal year here. The movement and the remittance are not, and
    // the test checks the year they arrive at.
    cobro.Ejercicio = fecha.year();
    cobro.DataSet = &factura;
    cobro.Contabiliza();
    EXPECT_GT(cobro.Asiento, 0);
    const QString total = QString::fromStdString(factura.asCurrency(QStringLiteral("TOTAL")).toString(2));
    // The customer's code is padded to five digits after 4300, so customer 12 would be 430000012.
    // The whole list is compared, so a third line in the entry would fail the test.
    EXPECT_EQ(lineas(fecha.year(), cobro.Asiento),
              QStringList({QStringLiteral("D 572000003 ") + total, QStringLiteral("H 4300%1 ").arg(cliente, 5, 10, QLatin1Char('0')) + total}));

    // A movement by transfer (rule 1) settling 150 of that invoice and 50 of a supplier's (a
    // payment, stored negative).
    const int anoRec = demo.scalar("SELECT ANO FROM FACTURASAJENAS WHERE NUMERO = 1").toInt();
    // The movement's 100 is the net of its two due items, 150 collected less 50 paid.
    demo.exec("INSERT INTO COBRO (EMPRESA, CODIGO, CONTRATIPO, CLICODIGO, MEDIOPAGO, VENCIMIENTO, IMPORTE, BANCO) "
              "VALUES (1, 1, 'Cliente', :C, 1, :F, 100, 2)", {{"C", cliente}, {"F", fecha}});
    demo.exec("INSERT INTO COBROVENCIMIENTO (EMPRESA, COBCODIGO, VTOFACTIPO, VTOFACANO, VTOFACSERIE, VTOFACNUMERO, "
              "VTOCODIGOVENCIMIENTO, IMPORTE) VALUES (1, 1, 'FAC', :A, 'T', :N, 1, 150)", {{"A", ano}, {"N", numero}});
    // The negative amount is what turns this item round: it is expected below as a debit of 50.00
    // to the supplier, while the invoice's 150.00 is a credit to the customer.
    demo.exec("INSERT INTO COBROVENCIMIENTO (EMPRESA, COBCODIGO, VTOFACTIPO, VTOFACANO, VTOFACSERIE, VTOFACNUMERO, "
              "VTOCODIGOVENCIMIENTO, IMPORTE) VALUES (1, 1, 'REC', :A, 'R', 1, 1, -50)", {{"A", anoRec}});
    db::RecordSet mov, vtos, infoFac, infoRec;
    abre(mov, QStringLiteral("SELECT C.*, M.ASIENTOFECHA AS INSASIENTOFECHA, M.CARTERA AS INSCARTERA, M.SUBCUENTACARTERACOBRO, "
                             "M.SUBCUENTACARTERAPAGO, B.SUBCUENTACONTABLE AS BANCOSUBCUENTA FROM COBRO C "
                             "LEFT JOIN MEDIOPAGO M ON M.CODIGO = C.MEDIOPAGO "
                             "LEFT JOIN CUENTASBANCOSEMPRESA B ON B.EMPRESA = C.EMPRESA AND B.CODIGO = C.BANCO "
                             "WHERE C.EMPRESA = 1 AND C.CODIGO = 1"));
    // The order matters for the failure case further down. FAC sorts before both REC and XYZ, so
    // the builder comes to a good item first and must still post nothing when the second one is
    // unknown.
    abre(vtos, QStringLiteral("SELECT * FROM COBROVENCIMIENTO WHERE EMPRESA = 1 AND COBCODIGO = 1 ORDER BY VTOFACTIPO"));
    // The two lookups are only given their text here. Their parameters are left unbound and they
    // are not opened; the builder receives them by pointer.
    infoFac.setSelectSql(QStringLiteral("SELECT F.CLICODIGO, C.SUBCUENTA AS CLIENTESUBCUENTA FROM FACTURAS F LEFT JOIN CLIENTES C "
                                        "ON C.EMPRESA = F.EMPRESA AND C.CODIGO = F.CLICODIGO WHERE F.EMPRESA = 1 AND F.ANO = :FacAno "
                                        "AND F.SERIE = :FacSerie AND F.NUMERO = :FacNumero"));
    // The last condition keeps the due-item parameter in the statement although the lookup has no
    // use for it. The cast gives it a type, and for a value that is not null the condition holds
    // and filters nothing.
    infoRec.setSelectSql(QStringLiteral("SELECT F.TIPOPROVEEDOR AS CONTRAPARTETIPO, F.ACREPROVCODIGO, A.SUBCUENTA AS CONTRAPARTESUBCUENTA, "
                                        "F.FACTURANUMERO AS FACTURASCONTRAPARTE FROM FACTURASAJENAS F LEFT JOIN ACREPROVTRANS A "
                                        "ON A.EMPRESA = F.EMPRESA AND A.TIPOPROVEEDOR = F.TIPOPROVEEDOR AND A.ACREPROVCODIGO = F.ACREPROVCODIGO "
                                        "WHERE F.EMPRESA = 1 AND F.ANO = :FacRecAno AND F.SERIE = :FacRecSerie AND F.NUMERO = :FacRecNumero "
                                        "AND CAST(:FacRecCodigoVencimiento AS INTEGER) IS NOT NULL"));
    TAsentarTesoreria tes;
    tes.Empresa = QStringLiteral("EMP1");
    tes.DataSet = &mov;
    tes.DataSetDetalle = &vtos;
    tes.ibqryInfoFactura = &infoFac;
    tes.ibqryInfoFacRec = &infoRec;
    tes.Conexion = &demo.db.connection();
    // Supplier 3 has no sub-account of its own, so the number is worked out: 4000 + 3 = 4003,
    // padded to six digits after 400, gives 400004003, the one ContaDemo adds to the chart.
    tes.PrimeraSubcta400Prov = 4000;
    tes.Contabiliza();
    EXPECT_EQ(tes.Asiento1Ejercicio, fecha.year()) << "the year of its first-entry date";
    EXPECT_GT(tes.Asiento1Codigo, 0);
    EXPECT_EQ(tes.Asiento2Codigo, 0) << "no portfolio: one entry";
    // Only the two counterpart lines are looked for, one by one; the rest of the entry is covered
    // by the balance check at the end.
    const QStringList mlineas = lineas(tes.Asiento1Ejercicio, tes.Asiento1Codigo);
    EXPECT_TRUE(mlineas.contains(QStringLiteral("H 4300%1 150.00").arg(cliente, 5, 10, QLatin1Char('0')))) << mlineas.join(" | ").toStdString();
    EXPECT_TRUE(mlineas.contains(QStringLiteral("D 400004003 50.00"))) << "a supplier moved by the first 400 sub-account: " << mlineas.join(" | ").toStdString();

    // An unknown due-item kind stops the builder before anything is posted.
    demo.exec("UPDATE COBROVENCIMIENTO SET VTOFACTIPO = 'XYZ' WHERE VTOFACTIPO = 'REC'");
    // The set was opened before the update, so it is read again for the builder to meet the
    // changed kind.
    vtos.refresh();
    // Counted just before the failing call, so the comparison after it shows that no entry was
    // left behind, not even for the good first item.
    const int antes = demo.asientos();
    EXPECT_EQ(Error([&] { tes.Contabiliza(); }), QStringLiteral("Tipo desconocido en uno de los vencimientos del movimiento de tesorería."));
    EXPECT_EQ(demo.asientos(), antes);

    // A remittance of two customers' movements charged to bank 2 with 3 of charges.
    demo.exec("INSERT INTO REMESA (EMPRESA, CODIGO, ESTADO, DESTINO, FECHACARGO, TOTAL, GASTOS) VALUES (1, 1, 2, 2, :F, 200, 3)",
              {{"F", fecha}});
    // Code 2, because the movement above already took code 1. Its 120 and the 80 of the next one
    // make up the remittance's total of 200.
    demo.exec("INSERT INTO COBRO (EMPRESA, CODIGO, CONTRATIPO, CLICODIGO, MEDIOPAGO, VENCIMIENTO, IMPORTE, BANCO, REMESA) "
              "VALUES (1, 2, 'Cliente', :C, 4, :F, 120, 2, 1)", {{"C", cliente}, {"F", fecha}});
    // Customer 1 is one of the two that the chart has from the start, so its sub-account is known
    // beforehand: 430000001.
    demo.exec("INSERT INTO COBRO (EMPRESA, CODIGO, CONTRATIPO, CLICODIGO, MEDIOPAGO, VENCIMIENTO, IMPORTE, BANCO, REMESA) "
              "VALUES (1, 3, 'Cliente', 1, 4, :F, 80, 2, 1)", {{"F", fecha}});
    TAsentarRemesa rem;
    asientaRemesa(rem);
    EXPECT_EQ(rem.Ejercicio, fecha.year());
    EXPECT_GT(rem.Asiento, 0);
    const QStringList rlineas = lineas(rem.Ejercicio, rem.Asiento);
    EXPECT_TRUE(rlineas.contains(QStringLiteral("H 430000001 80.00"))) << rlineas.join(" | ").toStdString();

    // One entry each for the collection, the movement and the remittance; the refused movement
    // adds none.
    EXPECT_EQ(demo.asientos(), 3);
    // This also covers the lines not looked at one by one, such as the remittance's bank and
    // charges.
    EXPECT_EQ(demo.descuadrados(), 0);
}

TEST_F(Tesoreria, ARemittanceOfPaymentsMovesSuppliersByTheFirst400SubAccountAsAMovementDoes)
{
    // A carrier and a supplier with the same code, paid by transfer in one remittance: each to
    // its own sub-account, the supplier's moved as a single movement moves it.
    const int codigo = demo.scalar("SELECT MIN(P.CODIGO) FROM PROVEEDORES P WHERE P.EMPRESA = 1 AND P.ESACREEDOR = 0 AND EXISTS "
                                   "(SELECT 1 FROM TRANSPORTISTAS T WHERE T.EMPRESA = 1 AND T.CODIGO = P.CODIGO)").toInt();
    // MIN over no rows is null and reads as 0, so without a code shared by a supplier and a
    // carrier the test stops here.
    ASSERT_GT(codigo, 0);
    // With code 3 the carrier's is 400000003 and the supplier's 400 followed by 004003, that is
    // 400004003. Both have nine digits and differ only through the 4000 added for suppliers.
    const QString transportista = QStringLiteral("4000%1").arg(codigo, 5, 10, QLatin1Char('0'));
    const QString proveedor = QStringLiteral("400%1").arg(4000 + codigo, 6, 10, QLatin1Char('0'));
    // The carrier's sub-account beside the supplier's (the fixture's link to names is off).
    demo.conta.ejecuta(QStringLiteral("UPDATE OR INSERT INTO SUBCUENTAS (CODEMPRESA, EJERCICIO, CODIGO, DESCRIPCION, CODIGOENLACE) "
                                      "VALUES ('EMP1', %1, '%2', 'Transportista del mismo código', '%3') MATCHING (CODEMPRESA, EJERCICIO, CODIGO)")
                           .arg(fecha.year()).arg(transportista).arg(codigo));
    // Payments are stored negative, so the total is -100 - 200 = -300. With no charges, the entry
    // is made of the payments alone.
    demo.exec("INSERT INTO REMESA (EMPRESA, CODIGO, MEDIOPAGO, ESTADO, DESTINO, FECHACARGO, TOTAL, GASTOS) VALUES (1, 1, 1, 2, 2, :F, -300, 0)",
              {{"F", fecha}});
    demo.exec("INSERT INTO COBRO (EMPRESA, CODIGO, CONTRATIPO, CLICODIGO, MEDIOPAGO, VENCIMIENTO, IMPORTE, BANCO, REMESA) "
              "VALUES (1, 1, 'Transportista', :C, 1, :F, -100, 2, 1)", {{"C", codigo}, {"F", fecha}});
    // Same code as the carrier's movement; only CONTRATIPO tells the two apart.
    demo.exec("INSERT INTO COBRO (EMPRESA, CODIGO, CONTRATIPO, CLICODIGO, MEDIOPAGO, VENCIMIENTO, IMPORTE, BANCO, REMESA) "
              "VALUES (1, 2, 'Proveedor', :C, 1, :F, -200, 2, 1)", {{"C", codigo}, {"F", fecha}});
    TAsentarRemesa rem;
    // Has to be set before asientaRemesa, which posts the remittance before it returns.
    rem.PrimeraSubcta400Prov = 4000;
    asientaRemesa(rem);
    ASSERT_GT(rem.Asiento, 0);
    const QStringList l = lineas(rem.Ejercicio, rem.Asiento);
    // The trailing space closes the sub-account, so a longer number that merely starts the same
    // does not match. Side and amount are left open here.
    EXPECT_TRUE(std::any_of(l.begin(), l.end(), [&](const QString& x) { return x.contains(transportista + u' '); })) << l.join(" | ").toStdString();
    EXPECT_TRUE(std::any_of(l.begin(), l.end(), [&](const QString& x) { return x.contains(proveedor + u' '); })) << l.join(" | ").toStdString();
    EXPECT_EQ(demo.descuadrados(), 0);
}
