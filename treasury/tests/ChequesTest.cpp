// Cheques over a real database: check digits, numbering by year, saving with the links to the
// received invoices, deletion releasing them, the bound search and the printed texts.
#include <gtest/gtest.h>

#include "base/Excepciones.h"
#include "testsupport/TestDatabase.h"
#include "treasury/Cheques.h"

namespace {

// Checks the cheque helpers that need no database first, and then TDMCheques on a test database
// with company 1 and the invoices of supplier 5. A cheque is a TCheque value: NuevoCheque starts
// it, CambiaFechaEmision and CambiaImporte set the fields that others depend on, and GuardarCheque
// stores it and may change its code in the caller's copy. The link to a received invoice is kept
// on the invoice row, in CHEQUEANO and CHEQUECODIGO, so the tests read FACTURASAJENAS to see
// whether an invoice is taken or free.
Currency dinero(const char* s) { return *Currency::parse(s); }

TEST(ChequesDigitos, CheckDigitsOfDocumentTypeAndCheque)
{
    // The digit is the remainder of dividing by 7: 1234 is 7 × 176 + 2, and 7 itself leaves 0.
    EXPECT_EQ(cheques::DigitoTDocu(1234), 2);
    EXPECT_EQ(cheques::DigitoTDocu(7), 0);
    struct Caso {
        const char* tdocu;
        const char* cheque;
        std::optional<int> digito;
    };
    // Type and cheque number are joined as text and not added: "1234" and "0" make 12340, which
    // leaves 6. The fifteen-digit case doesn't fit in 32 bits. A type of three or five characters
    // gives no digit at all.
    const Caso casos[] = {
        {"1234", "5678901", 3},          // 12345678901 mod 7
        {"1234", "0", 6},                // 12340 mod 7
        {"9999", "99999999999", 5},      // fifteen digits
        {"123", "5678901", std::nullopt}, // the type needs 4 characters
        {"12345", "1", std::nullopt},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(std::string(c.tdocu) + "/" + c.cheque);
        EXPECT_EQ(cheques::DigitoCheque(QString::fromLatin1(c.tdocu), QString::fromLatin1(c.cheque)), c.digito);
    }
}

TEST(ChequesTextos, AmountWithBarsLetterAndMissingFields)
{
    const QString barras = cheques::ImporteEnLetrasConBarras(QStringLiteral("CIEN"));
    EXPECT_TRUE(barras.startsWith(QStringLiteral("----- CIEN -----")));
    // The text is pinned to a range, from 600 to 625 characters, and not to one exact length.
    EXPECT_GT(barras.size(), 599);
    EXPECT_LE(barras.size(), 599 + 26);
    // The printed amount uses a point for thousands and a comma with two decimals, so 1234.5 gains
    // a final zero.
    EXPECT_EQ(cheques::ImporteConBarras(dinero("1234.5")), QStringLiteral("#1.234,50#"));
    EXPECT_EQ(cheques::EnLetras(dinero("100")), QStringLiteral("CIEN"));

    struct Carta {
        QStringList facturas;
        const char* fin;
    };
    // The number of invoices chooses the ending: none closes the sentence, one uses the singular
    // and two the plural.
    for (const Carta& c : {Carta{{}, "EUROS)."}, Carta{{"F-1"}, "EUROS) correspondiente al pago de su factura:"},
                           Carta{{"F-1", "F-2"}, "EUROS) correspondiente al pago de sus facturas:"}}) {
        const QString html = cheques::ComponerCarta(dinero("100"), QStringLiteral("CIEN"), c.facturas);
        EXPECT_TRUE(html.contains(QStringLiteral("Adjuntamos a la presente pagaré por un importe de 100,00 € (CIEN ") +
                                  QString::fromUtf8(c.fin) + QStringLiteral("</p>")))
            << html.toStdString();
        for (const QString& f : c.facturas) EXPECT_TRUE(html.contains(QStringLiteral("<b>") + f + QStringLiteral("</b>")));
        EXPECT_TRUE(html.contains(QStringLiteral("Sin otro particular, les saludamos muy atentamente.")));
    }

    // Each argument tells whether a field is filled, in the order issue date, due date, amount,
    // holder. The message names the missing ones in that order, and it is empty when nothing is
    // missing.
    EXPECT_EQ(cheques::CamposEnBlanco(true, true, true, true), QString());
    EXPECT_EQ(cheques::CamposEnBlanco(false, true, false, true), QStringLiteral("Los campos fecha de emisión, importe no pueden estar en blanco."));
    EXPECT_EQ(cheques::CamposEnBlanco(true, false, true, false),
              QStringLiteral("Los campos fecha de vencimiento, titular no pueden estar en blanco."));
}

class Cheques : public ::testing::Test {
protected:
    void SetUp() override
    {
        exec("INSERT INTO EMPRESAS (CODIGO, RAZONSOCIAL) VALUES (1, 'Principal')");
        exec("INSERT INTO EMPRESAS (CODIGO, RAZONSOCIAL) VALUES (2, 'Otra')");
        // Name and legal name differ on purpose of the checks: the list test expects the legal
        // name as the printed receiver.
        exec("INSERT INTO PROVEEDORES (EMPRESA, CODIGO, NOMBRE, RAZONSOCIAL) VALUES (1, 5, 'Talleres', 'Talleres Roig SL')");
        empresa.EmpresaCodigo = 1;
        empresa.EmpresaPoblacion = QStringLiteral("Valencia");
        // Invoices of supplier 5: two of company 1, one of company 2 with the same key.
        factura(1, 2024, 1, "FR-1", "100");
        factura(1, 2024, 2, "FR-2", "50.25");
        factura(2, 2024, 1, "OTRA-1", "70");
    }
    void exec(const QString& sql, const QVariantMap& p = {}) { testsupport::exec(db.connection(), sql, p); }
    void exec(const char* sql) { exec(QString::fromUtf8(sql)); }
    QVariant scalar(const QString& sql) { return testsupport::scalar(db.connection(), sql); }
    // Supplier 5, series A and the date 2024-03-01 are the same for each invoice. The date filter
    // test relies on that date.
    void factura(int empresa, int ano, int numero, const char* fn, const char* total)
    {
        exec(QStringLiteral("INSERT INTO FACTURASAJENAS (EMPRESA, ANO, SERIE, NUMERO, TIPOPROVEEDOR, ACREPROVCODIGO, FACTURANUMERO, "
                            "TOTAL, FECHA) VALUES (:E, :A, 'A', :N, 'Proveedor', 5, :F, :T, '2024-03-01')"),
             {{"E", empresa}, {"A", ano}, {"N", numero}, {"F", QString::fromLatin1(fn)}, {"T", QVariant::fromValue(dinero(total))}});
    }
    // Returns a complete cheque that is not saved yet. The issue date goes through
    // CambiaFechaEmision because it decides year and code, and the amount through CambiaImporte so
    // that the text in letters follows it. The due date is 30 days after the issue, which the
    // search by due date counts on.
    TCheque nuevo(TDMCheques& dm, const QDate& emision)
    {
        TCheque c = dm.NuevoCheque();
        dm.CambiaFechaEmision(c, emision);
        c.FechaVencimiento = emision.addDays(30);
        c.TipoReceptor = QStringLiteral("Proveedor");
        c.CodigoReceptor = 5;
        TDMCheques::CambiaImporte(c, QVariant::fromValue(dinero("10")));
        return c;
    }
    // Gives the invoice's link as year/code, such as "2024/1", or "-/0" when it is free. Without
    // the COALESCE calls a free invoice would make the whole text NULL.
    QString enlace(int empresa, int numero)
    {
        return scalar(QStringLiteral("SELECT COALESCE(CHEQUEANO, '-') || '/' || COALESCE(CHEQUECODIGO, 0) FROM FACTURASAJENAS "
                                     "WHERE EMPRESA = %1 AND ANO = 2024 AND NUMERO = %2").arg(empresa).arg(numero))
            .toString();
    }

    testsupport::TestDatabase db;
    TAjustesEmpresa empresa;
};

TEST_F(Cheques, CodesFollowTheYearOfTheIssueDateAndADuplicateIsRenumbered)
{
    TDMCheques dm(db.connection(), empresa);
    TCheque a = nuevo(dm, QDate(2024, 5, 2));
    EXPECT_EQ(a.Ano, 2024);
    EXPECT_EQ(a.Codigo, 1) << "the first of the year";
    EXPECT_EQ(a.LugarEmision, QStringLiteral("Valencia"));
    EXPECT_EQ(a.ImporteEnLetras, QStringLiteral("DIEZ"));
    // Another user takes the same code before this one saves.
    TCheque b = nuevo(dm, QDate(2024, 6, 1));
    // The code is only proposed here, not reserved: cheque a is still unsaved, so b gets 1 as
    // well.
    EXPECT_EQ(b.Codigo, 1);
    dm.GuardarCheque(a);
    // Code 1 is now taken, so the save moves b to 2 and writes the new code back into b.
    dm.GuardarCheque(b);
    EXPECT_EQ(b.Codigo, 2) << "renumbered after the duplicate";
    TCheque c = nuevo(dm, QDate(2024, 6, 1));
    EXPECT_EQ(c.Codigo, 3);
    // An unsaved cheque is numbered again when the year changes: 2025 has none yet, so code 3 of
    // 2024 becomes 1.
    dm.CambiaFechaEmision(c, QDate(2025, 1, 3));
    EXPECT_EQ(c.Ano, 2025);
    EXPECT_EQ(c.Codigo, 1);
    dm.GuardarCheque(c);
    // A saved cheque keeps its key when its issue date moves to another year.
    std::optional<TCheque> leido = dm.LeeCheque(2024, 2);
    ASSERT_TRUE(leido);
    dm.CambiaFechaEmision(*leido, QDate(2023, 12, 1));
    EXPECT_EQ(leido->Ano, 2024);
    EXPECT_EQ(leido->Codigo, 2);
    // The change to 2023 above was never saved, so that year isn't listed. The last entry stands
    // for all years.
    EXPECT_EQ(dm.Anos(), (QStringList{"2024", "2025", "Todos"}));
    dm.RefrescarGridCheques(QStringLiteral("2024"));
    EXPECT_EQ(dm.Lista().rowCount(), 2);
    dm.RefrescarGridCheques(QStringLiteral("Todos"));
    EXPECT_EQ(dm.Lista().rowCount(), 3);
    dm.Lista().first();
    EXPECT_EQ(dm.Lista().value(QStringLiteral("NOMBRERECEPTORIMPRIMIR")).toString(), QStringLiteral("Talleres Roig SL"));

    // Missing data is refused with the message and nothing is written.
    TCheque vacio = dm.NuevoCheque();
    try {
        dm.GuardarCheque(vacio);
        ADD_FAILURE() << "saved without amount";
    } catch (const EVelmora& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Los campos fecha de vencimiento, importe, titular no pueden estar en blanco."));
    }
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM CHEQUES")).toInt(), 3);
}

TEST_F(Cheques, LinksAreSavedWithTheChequeAndReleasedOnRemovalAndDeletion)
{
    TDMCheques dm(db.connection(), empresa);
    // A receiver code of 0 is refused with an exception rather than answered with an empty list.
    EXPECT_THROW(dm.FacturasSinCheque(QStringLiteral("Proveedor"), 0, false, {}, {}), EVelmora);
    QList<TFacturaCheque> libres = dm.FacturasSinCheque(QStringLiteral("Proveedor"), 5, false, {}, {});
    ASSERT_EQ(libres.size(), 2) << "only the company's own invoices";
    // With the date filter on, invoices of 1 March fall outside April and the list is empty. With
    // it off, as above, the dates are left blank.
    EXPECT_TRUE(dm.FacturasSinCheque(QStringLiteral("Proveedor"), 5, true, QDate(2024, 4, 1), QDate(2024, 5, 1)).isEmpty());

    TCheque c = nuevo(dm, QDate(2024, 5, 2));
    c.Facturas = libres;
    // The sum comes from the linked invoices, 100 + 50.25, and not from the cheque's own amount,
    // which is still 10.
    EXPECT_EQ(TDMCheques::SumaFacturas(c), dinero("150.25"));
    dm.GuardarCheque(c);
    EXPECT_EQ(enlace(1, 1), QStringLiteral("2024/1"));
    EXPECT_EQ(enlace(1, 2), QStringLiteral("2024/1"));
    EXPECT_EQ(enlace(2, 1), QStringLiteral("-/0")) << "another company's invoice with the same key";
    EXPECT_TRUE(dm.FacturasSinCheque(QStringLiteral("Proveedor"), 5, false, {}, {}).isEmpty());

    // Removing one in the window and saving releases it.
    c.Facturas.removeAt(1);
    dm.GuardarCheque(c);
    EXPECT_EQ(enlace(1, 2), QStringLiteral("-/0"));
    std::optional<TCheque> leido = dm.LeeCheque(2024, 1);
    ASSERT_TRUE(leido);
    EXPECT_EQ(leido->Facturas.size(), 1);

    // An invoice taken by another cheque meanwhile stops the save whole.
    TCheque otro = nuevo(dm, QDate(2024, 5, 3));
    // This invoice is still linked to cheque 1. The save must fail as a whole: no second cheque
    // row stays behind and the existing link is not moved.
    otro.Facturas = {leido->Facturas.first()};
    TDMCheques::CambiaImporte(otro, QVariant::fromValue(dinero("99")));
    EXPECT_THROW(dm.GuardarCheque(otro), EVelmora);
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM CHEQUES")).toInt(), 1);
    EXPECT_EQ(enlace(1, 1), QStringLiteral("2024/1"));

    // Deleting the cheque releases its invoices.
    dm.Eliminar(2024, 1);
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM CHEQUES")).toInt(), 0);
    EXPECT_EQ(enlace(1, 1), QStringLiteral("-/0"));
    EXPECT_EQ(dm.FacturasSinCheque(QStringLiteral("Proveedor"), 5, false, {}, {}).size(), 2);
}

TEST_F(Cheques, SearchByEachCriterionIsBound)
{
    TDMCheques dm(db.connection(), empresa);
    TCheque a = nuevo(dm, QDate(2024, 5, 2));
    a.Cheque = 5678901;
    // Takes only the first free invoice, FR-1. FR-2 stays without a cheque, so searching for it
    // must find nothing.
    a.Facturas = dm.FacturasSinCheque(QStringLiteral("Proveedor"), 5, false, {}, {}).mid(0, 1);
    dm.GuardarCheque(a);
    TCheque b = nuevo(dm, QDate(2024, 7, 9));
    b.TipoReceptor = QStringLiteral("Libre");
    b.NombreReceptor = QStringLiteral("Juan O'Brien");
    b.Cheque = 111;
    TDMCheques::CambiaImporte(b, QVariant::fromValue(dinero("1234.5")));
    dm.GuardarCheque(b);

    struct Caso {
        TCriterioCheque criterio;
        QString texto, tipo;
        int codigo;
        QDate desde, hasta;
        QList<int> codigos;
    };
    // The due dates are 1 June and 8 August 2024, so the range starting on 1 June shows that the
    // first day counts. A supplier is found by code and a free receiver by part of the name,
    // without regard to case. Cheque "789" matches inside 5678901, and the amount is typed in
    // Spanish format.
    const QList<Caso> casos = {
        {TCriterioCheque::Codigo, "2", {}, 0, {}, {}, {2}},
        {TCriterioCheque::Importe, "1.234,50", {}, 0, {}, {}, {2}},
        {TCriterioCheque::Titular, {}, "Proveedor", 5, {}, {}, {1}},
        {TCriterioCheque::Titular, "o'brien", "Libre", 0, {}, {}, {2}},
        {TCriterioCheque::Titular, "' OR 1=1 --", "Libre", 0, {}, {}, {}},
        {TCriterioCheque::FechasEmision, {}, {}, 0, QDate(2024, 5, 1), QDate(2024, 5, 31), {1}},
        {TCriterioCheque::FechasVencimiento, {}, {}, 0, QDate(2024, 6, 1), QDate(2024, 12, 31), {1, 2}},
        {TCriterioCheque::Cheque, "789", {}, 0, {}, {}, {1}},
        {TCriterioCheque::Factura, "FR-1", {}, 0, {}, {}, {1}},
        {TCriterioCheque::Factura, "FR-2", {}, 0, {}, {}, {}},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(int(c.criterio));
        SCOPED_TRACE(c.texto.toStdString());
        dm.BuscaCheques(c.criterio, c.texto, c.tipo, c.codigo, c.desde, c.hasta);
        QList<int> codigos;
        for (dm.Busqueda().first(); !dm.Busqueda().eof(); dm.Busqueda().next()) codigos << dm.Busqueda().value(QStringLiteral("CODIGO")).toInt();
        // Lists are compared in order, so the due date case also expects code 1 before 2.
        EXPECT_EQ(codigos, c.codigos);
    }
    // "x" is neither a code nor an amount, and the date search gets no dates. All three give the
    // same message instead of an empty result.
    for (TCriterioCheque criterio : {TCriterioCheque::Codigo, TCriterioCheque::Importe, TCriterioCheque::FechasEmision}) {
        try {
            dm.BuscaCheques(criterio, QStringLiteral("x"));
            ADD_FAILURE() << int(criterio);
        } catch (const EVelmora& e) {
            EXPECT_EQ(e.message(), QStringLiteral("Error en la búsqueda. Asegurese de haber completado todos los parametros."));
        }
    }
    // Records the print date directly by the cheque's key, without going through GuardarCheque;
    // reading the cheque again shows that it was stored.
    dm.MarcaImpreso(2024, 1, QDate(2024, 8, 1));
    EXPECT_EQ(dm.LeeCheque(2024, 1)->FechaImpresion, QDate(2024, 8, 1));
}

} // namespace
