/*
 * Checks how TFicheroEnlace turns the templates of a company's link file into origin keys, bound
 * SQL statements, entry descriptions and a connection to the invoicing database. A test points the
 * configuration folder at a temporary directory through Carpeta, writes the INI text there and
 * then asks enlace() for a new reader. Expected statements are compared as exact text together
 * with their list of values; one test also runs such a statement on a real database. The message
 * callback is shared by the whole process, so the test that installs one takes it out again at its
 * end.
 */
#include <gtest/gtest.h>

#include "accounting/HechoContable.h"
#include "ledgrid/ELedgrid.h"
#include "ledgrid/FicheroEnlace.h"
#include "ledgrid/MensajesLedgrid.h"
#include "ledgrid/UtilidadesLedgrid.h"
#include "ledgrid/tests/EntornoContable.h"

namespace {

// Owns a temporary directory and makes it the configuration folder on construction. A test must
// create it before it asks for an enlace(), because TFicheroEnlace looks for EMP1.ini in that
// folder.
class Carpeta {
public:
    Carpeta() { EstableceCarpetaConfiguracion(dir_.path()); }
    // Replaces the whole file, so no section of an earlier text survives into the next check. The
    // QFile closes when it leaves scope, which flushes the text before a reader is built.
    void escribe(const QString& texto)
    {
        QFile f(ruta());
        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
        f.write(texto.toUtf8());
    }
    // Gives the path without creating the file, so tests can also expect it in the messages about
    // a link file that does not exist.
    QString ruta() const { return QDir(dir_.path()).filePath(QStringLiteral("EMP1.ini")); }
    // Built anew at each call, so what a test checks after a second escribe() comes from an object
    // created after that text was written.
    TFicheroEnlace enlace() const { return TFicheroEnlace(QStringLiteral("EMP1"), QStringLiteral("2024")); }

private:
    QTemporaryDir dir_;
};

TFacturaCliente FacturaA2024_15()
{
    TFacturaCliente f;
    InicializaHecho(f, hcFacturaCliente);
    EscribeTexto255(f.Serie, QStringLiteral("A"));
    f.Ano = 2024;
    f.Numero = 15;
    // Dates are day numbers: 45292 is 1 January 2024, which the description test expects as
    // 01/01/2024.
    f.Fecha = 45292;
    EscribeTexto255(f.ClienteNombre, QStringLiteral("Cliente Uno"));
    return f;
}

// Runs f and returns the text of the ELedgrid it throws. When nothing is thrown the result is "sin
// error", so a missing error shows up as a readable text difference. Exceptions of unrelated types
// pass through and fail the test.
QString Mensaje(const std::function<void()>& f)
{
    try {
        f();
    } catch (const ELedgrid& e) {
        return e.message();
    }
    return QStringLiteral("sin error");
}

} // namespace

TEST(FicheroEnlace, KeyListGivesTheOriginKey)
{
    Carpeta c;
    const TFacturaCliente f = FacturaA2024_15();
    // Section and key are written in another case than in the next text, yet both must be found.
    // The key is the code followed by the listed fields in list order: FC, then A, 2024 and 15.
    c.escribe(QStringLiteral("[sqlmodificaasiento fc]\nclave=Serie;Ano;Numero\n"));
    EXPECT_EQ(c.enlace().ProcedeDe(QStringLiteral("FC"), QStringLiteral("FC"), &f.Hecho), QStringLiteral("FC;A;2024;15"));
    // An empty Clave is a value, not a missing one: the key is then just the code. A Clave that is
    // absent is an error, as the next test shows.
    c.escribe(QStringLiteral("[SQLModificaAsiento FC]\nClave=\n"));
    EXPECT_EQ(c.enlace().ProcedeDe(QStringLiteral("FC"), QStringLiteral("FC"), &f.Hecho), QStringLiteral("FC"));
    // The list ends at its first empty entry, so Serie after the double semicolon is dropped.
    c.escribe(QStringLiteral("[SQLModificaAsiento FC]\nClave=Numero;;Serie\n"));
    EXPECT_EQ(c.enlace().ClavesModificaAsiento(QStringLiteral("FC")), QStringList{QStringLiteral("Numero")});
}

TEST(FicheroEnlace, MissingValuesNameKeySectionAndFile)
{
    Carpeta c; // no link file at all
    const TFacturaCliente f = FacturaA2024_15();
    // With no file to say otherwise, the link counts as active; the Enlace=0 written further down
    // turns it off.
    EXPECT_TRUE(c.enlace().EnlaceActivo());
    EXPECT_EQ(Mensaje([&] { c.enlace().ProcedeDe(QStringLiteral("FC"), QStringLiteral("FC"), &f.Hecho); }),
              QStringLiteral("No se encuentra el valor para Clave en la sección SQLModificaAsiento FC de ") + c.ruta() +
                  QStringLiteral("."));
    // The part of the key before the first semicolon picks the section, so TE2;7 leads to
    // SQLModificaAsiento TE2. The two spaces after SQL belong to the expected text, which is
    // compared exactly.
    EXPECT_EQ(Mensaje([&] { c.enlace().SentenciaModificaAsiento(QStringLiteral("TE2;7"), QStringLiteral("NULL")); }),
              QStringLiteral("No se encuentra el valor para SQL  en la sección SQLModificaAsiento TE2 de ") + c.ruta() +
                  QStringLiteral("."));
    EXPECT_EQ(Mensaje([&] { c.enlace().SQLSubcuentaEnlace(QStringLiteral("430"), QStringLiteral("Select")); }),
              QStringLiteral("No se encuentra el valor para Select en la sección SQLSubcuenta 430 de ") + c.ruta() +
                  QStringLiteral("."));
    c.escribe(QStringLiteral("[Config]\nEnlace=0\n"));
    EXPECT_FALSE(c.enlace().EnlaceActivo());
}

TEST(FicheroEnlace, StatementsBindTheirValues)
{
    Carpeta c;
    // Numbered placeholders count the parts after the code: for FC;O'B;2024;15, 1 is O'B, 2 is
    // 2024 and 3 is 15. The text skips <%2%> on purpose, to show where the numbering stops.
    c.escribe(QStringLiteral("[SQLModificaAsiento FC]\n"
                             "SQL=UPDATE F SET ASIENTO = <%ASIENTO%> WHERE S = '<%1%>' AND A = <%3%> AND E = '<%CODEMPRESA%>-x'\n"));
    const SentenciaEnlace s = c.enlace().SentenciaModificaAsiento(QStringLiteral("FC;O'B;2024;15"), QStringLiteral("NULL"));
    // Placeholder 3 stays: the numbering stops at the first number that is absent.
    EXPECT_EQ(s.sql, QStringLiteral("UPDATE F SET ASIENTO = :LNK1 WHERE S = '' || :LNK2 || '' AND A = <%3%> AND E = '' || :LNK3 || '-x'"));
    ASSERT_EQ(s.valores.size(), 3);
    // The text NULL is bound as a database null, not as a four-letter word.
    EXPECT_TRUE(std::holds_alternative<db::Null>(s.valores[0].second));
    // The quote is not doubled, because the value travels apart from the SQL text.
    EXPECT_EQ(std::get<QString>(s.valores[1].second), QStringLiteral("O'B"));
    EXPECT_EQ(std::get<QString>(s.valores[2].second), QStringLiteral("EMP1"));
}

TEST(FicheroEnlace, BoundStatementRunsOnARealDatabase)
{
    Carpeta c;
    testsupport::TestDatabase db(testsupport::TestDatabase::Empty);
    db.connection().executeImmediate(QStringLiteral("CREATE TABLE F (S VARCHAR(20), A INTEGER, N INTEGER, ASIENTO INTEGER)"));
    // The doubled quotes store the text X' OR '1'='1 in S. If the key were pasted into the
    // statement, its OR would match both rows; as a bound value it matches this row alone, hence
    // the count of 1 below.
    db.connection().executeImmediate(QStringLiteral("INSERT INTO F VALUES ('X'' OR ''1''=''1', 2024, 15, 7)"));
    db.connection().executeImmediate(QStringLiteral("INSERT INTO F VALUES ('A', 2024, 15, 7)"));
    c.escribe(QStringLiteral("[SQLModificaAsiento FC]\n"
                             "SQL=UPDATE F SET ASIENTO = <%ASIENTO%> WHERE S = '<%1%>' AND A = <%2%> AND N = <%3%>\n"));
    const SentenciaEnlace s =
        c.enlace().SentenciaModificaAsiento(QStringLiteral("FC;X' OR '1'='1;2024;15"), QStringLiteral("99"));
    db::Transaction t(db.connection());
    db::Query q(t, s.sql);
    for (const auto& v : s.valores) q.bind(v.first, v.second);
    q.execute();
    EXPECT_EQ(q.rowsAffected(), 1);
    // Reads in the same transaction as the update, so the change is visible without a commit.
    db::Query r(t, QStringLiteral("SELECT S FROM F WHERE ASIENTO = 99"));
    r.execute();
    ASSERT_TRUE(r.next());
    EXPECT_EQ(r.field(0).asString(), QStringLiteral("X' OR '1'='1"));
    EXPECT_FALSE(r.next());
}

TEST(FicheroEnlace, Descriptions)
{
    Carpeta c;
    const TFacturaCliente f = FacturaA2024_15();
    // No link file has been written yet, so this is the built-in description.
    EXPECT_EQ(c.enlace().DescripcionAsientoFC(f), QStringLiteral("Factura A/15 de fecha 01/01/2024 del cliente Cliente Uno"));
    TTesoreria t;
    InicializaHecho(t, hcTesoreria);
    EscribeTexto255(t.CobroPago, QStringLiteral("Cobro"));
    EscribeTexto255(t.ContraparteNombre, QStringLiteral("Cliente Uno"));
    t.Fecha = 45300;
    t.Vencimiento = 45300;
    // TEVencimiento is a tail added only when the due date differs from the date: with both at
    // 45300 it is left out, with 45301 it adds 10/01/2024. In RE the unknown placeholder must stay
    // as written.
    c.escribe(QStringLiteral("[DescripcionAsiento]\nTEVencimiento=vto. <%VENCIMIENTO%>\nRE=<%CODIGO%> <%NOEXISTE%>\n"));
    EXPECT_EQ(c.enlace().DescripcionAsientoTE(t), QStringLiteral("Cobro fras. Cliente Uno"));
    t.Vencimiento = 45301;
    EXPECT_EQ(c.enlace().DescripcionAsientoTE(t), QStringLiteral("Cobro fras. Cliente Uno vto. 10/01/2024"));
    TRemesa r;
    InicializaHecho(r, hcRemesa);
    r.Codigo = 4;
    EXPECT_EQ(c.enlace().DescripcionAsientoRE(r), QStringLiteral("4 <%NOEXISTE%>"));
}

TEST(FicheroEnlace, CompanyCodeCannotLeaveTheFolder)
{
    // The folder is passed in directly here, and the constructor itself must throw; no method is
    // called on the object.
    for (const char* cod : {"../x", "a/b", "..", ""})
        EXPECT_THROW(TFicheroEnlace(QStringLiteral("/tmp"), QString::fromLatin1(cod), QStringLiteral("2024")), EVelmora) << cod;
}

TEST(UtilidadesLedgrid, CodesAndCompletion)
{
    struct Case { const char* codigo; int nivel; const char* esperado; };
    // The separator splits prefix and number, and zeros between them fill up to the level: 43,7 at
    // level 9 is 43, six zeros and 7. Without a separator, or with nothing before it, the code
    // comes back unchanged.
    const Case cases[] = {{"43,7", 9, "430000007"}, {",43", 9, ",43"}, {"430", 9, "430"},
                          {"4300000,01", 9, "430000001"}, {"57,12", 10, "5700000012"}};
    for (const Case& c : cases)
        EXPECT_EQ(CompletaSubcuenta(QString::fromLatin1(c.codigo), c.nivel, QLatin1Char(',')), QString::fromLatin1(c.esperado)) << c.codigo;
    EXPECT_TRUE(EsSubcuentaCompleta(QStringLiteral("430000001"), 9));
    EXPECT_EQ(UtilidadDeCodigo(QStringLiteral("PYG")), TSubctaUtilidad::suPerdidasYGanancias);
    EXPECT_EQ(TextoUtilidad(TSubctaUtilidad::suIVAOtrosRepercutido), QStringLiteral("Otros casos de IVA repercutido"));
    // An unknown code gives an empty description, while UtilidadDeCodigo throws for the same code.
    EXPECT_EQ(DescripcionUtilidad(QStringLiteral("ivas")), QString());
    EXPECT_EQ(CodigoTipoIVA(TTipoIVA::tiOtrosSoportado), QStringLiteral("OTRS"));
    try {
        UtilidadDeCodigo(QStringLiteral("ivas"));
        ADD_FAILURE();
    } catch (const EVelmora& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Utilidad de subcuenta con tipo \"ivas\" no reconocido."));
    }
}

TEST(FicheroEnlace, LinkConnectionFailureShowsTheBoxAndGoesOn)
{
    Carpeta c;
    testsupport::TestDatabase facturacion(testsupport::TestDatabase::Empty);
    QStringList vistos;
    // The lambda captures nothing and reaches the list through ctx, so vistos must live for as
    // long as the callback is installed.
    InstalaCallbackMensajes(
        [](void* ctx, int, const char* texto, int) {
            static_cast<QStringList*>(ctx)->append(QString::fromUtf8(texto));
            return 0;
        },
        &vistos);
    // Usuario without Contrasenya: the accounting login is used.
    c.escribe(QStringLiteral("[ConfigFIB]\nSQLDialect=3\nUsuario=OTRO\nFichero=") + facturacion.params().connectionString() + QStringLiteral("\n"));
    auto ok = c.enlace().ConectaEnlace(facturacion.params());
    ASSERT_TRUE(ok && ok->isOpen());
    EXPECT_TRUE(vistos.isEmpty());
    // A dialect that is not a number makes the connection fail. ConectaEnlace then returns null
    // and shows one box instead of throwing.
    c.escribe(QStringLiteral("[ConfigFIB]\nSQLDialect=tres\nFichero=") + facturacion.params().connectionString() + QStringLiteral("\n"));
    EXPECT_EQ(c.enlace().ConectaEnlace(facturacion.params()), nullptr);
    ASSERT_EQ(vistos.size(), 1);
    // Only the start is compared, since the reason of the failure follows it.
    EXPECT_TRUE(vistos.front().startsWith(QStringLiteral("Ha ocurrido un error enlazando con el programa de facturación.\r\n"
                                                          "Revise el fichero ") + c.ruta() + QStringLiteral(".\r\n\r\n")));
    InstalaCallbackMensajes(nullptr, nullptr);
}

TEST(FicheroEnlace, DoubleQuotesAreLiteralsInDialectOneOnly)
{
    struct Case {
        const char* config;
        const char* sql;
        const char* esperado;
    };
    // What counts as a literal decides whether a placeholder is spliced or replaced. The
    // apostrophe in "it's" or in "Facturas d'Angelo" must not open one, or <%2%> after it would be
    // taken as quoted and spliced too.
    const Case cases[] = {
        // No dialect given: 1.
        {"", "UPDATE F SET A = \"<%1%>\", B = 'x\"y' WHERE C = <%2%>",
         "UPDATE F SET A = \"\" || :LNK1 || \"\", B = 'x\"y' WHERE C = :LNK2"},
        {"SQLDialect=1\n", "UPDATE F SET A = '<%1%>' WHERE B = \"it's\" AND C = <%2%>",
         "UPDATE F SET A = '' || :LNK1 || '' WHERE B = \"it's\" AND C = :LNK2"},
        // Dialect 3: double quotes name a table or column.
        {"SQLDialect=3\n", "UPDATE \"Facturas d'Angelo\" SET A = '<%1%>' WHERE C = <%2%>",
         "UPDATE \"Facturas d'Angelo\" SET A = '' || :LNK1 || '' WHERE C = :LNK2"},
    };
    Carpeta c;
    for (const Case& k : cases) {
        c.escribe(QStringLiteral("[ConfigFIB]\n") + QString::fromLatin1(k.config) +
                  QStringLiteral("[SQLModificaAsiento FC]\nSQL=") + QString::fromLatin1(k.sql) + QStringLiteral("\n"));
        const SentenciaEnlace s = c.enlace().SentenciaModificaAsiento(QStringLiteral("FC;A;7"), QStringLiteral("NULL"));
        EXPECT_EQ(s.sql, QString::fromLatin1(k.esperado)) << k.sql;
    }
    struct Dialecto {
        const char* valor;
        std::optional<int> esperado;
    };
    // A null valor writes an empty file and expects the default 1. A word, or a number such as 4,
    // gives no dialect at all rather than the default.
    for (const Dialecto& d : {Dialecto{nullptr, 1}, Dialecto{"1", 1}, Dialecto{"3", 3}, Dialecto{"tres", std::nullopt},
                              Dialecto{"4", std::nullopt}}) {
        c.escribe(d.valor ? QStringLiteral("[ConfigFIB]\nSQLDialect=%1\n").arg(QString::fromLatin1(d.valor)) : QString());
        EXPECT_EQ(c.enlace().Dialecto(), d.esperado) << (d.valor ? d.valor : "(none)");
    }
}

TEST(FicheroEnlace, LinkCodeLookUpBindsTheStatementAndTheExpression)
{
    Carpeta c;
    c.escribe(QStringLiteral("[SQLSubcuenta 430]\n"
                             "Select=SELECT NOMBRE FROM CLIENTES WHERE CODEMPRESA = '<%CODEMPRESA%>' ORDER BY NOMBRE;\n"
                             "CodigoEnlace=IIF(EJERCICIO = <%EJERCICIO%>, CODIGO, NULL)\n"));
    const SentenciaEnlace s = c.enlace().ConsultaCodigoEnlace(QStringLiteral("430"), QStringLiteral("5'5"));
    // The look-up wraps the statement's own WHERE in parentheses, adds the comparison with
    // CodigoEnlace before ORDER BY and drops the closing semicolon. The cast to text lets a
    // numeric column be compared with a code such as 5'5.
    EXPECT_EQ(s.sql, QStringLiteral("SELECT NOMBRE FROM CLIENTES WHERE (CODEMPRESA = '' || :LNK1 || '') AND "
                                    "CAST(IIF(EJERCICIO = :LNK2, CODIGO, NULL) AS VARCHAR(30)) = :CODIGOENLACE ORDER BY NOMBRE"));
    ASSERT_EQ(s.valores.size(), 3);
    // Numbering runs on from the statement into the expression, so the two never share a parameter
    // name; the code looked for comes last.
    EXPECT_EQ(s.valores[0].first, QStringLiteral("LNK1"));
    EXPECT_EQ(std::get<QString>(s.valores[0].second), QStringLiteral("EMP1"));
    EXPECT_EQ(s.valores[1].first, QStringLiteral("LNK2"));
    EXPECT_EQ(std::get<QString>(s.valores[1].second), QStringLiteral("2024"));
    EXPECT_EQ(std::get<QString>(s.valores[2].second), QStringLiteral("5'5"));
}
