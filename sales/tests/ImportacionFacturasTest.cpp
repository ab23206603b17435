// The import from the outside office program over real databases: the outside one built here
// with that program's tables (texts of character set NONE holding Windows-1252 bytes), the
// transport one receiving customers and invoices.
#include <gtest/gtest.h>

#include <QFile>
#include <QDateEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTemporaryDir>

#include "base/Windows1252.h"
#include "core/ContextoSesion.h"
#include "core/DMEmpresa.h"
#include "core/Empresa.h"
#include "core/Mensajes.h"
#include "db/Query.h"
#include "db/Transaction.h"
#include "core/tests/ScriptedDialogs.h"
#include "platform/SecretStore.h"
#include "sales/ImportacionFacturas.h"
#include "sales/ui/ImportacionFacturas.h"
#include "testsupport/TestDatabase.h"
#include "base/Reloj.h"

using namespace Qt::StringLiterals;

// Readable failures.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace {

// A text literal of Windows-1252 bytes, as the outside program stores it.
QString ansi(const QString& s) { return u"x'"_s + QString::fromLatin1(windows1252::encode(s)->toHex()) + u"'"_s; }

const char* const kTablasOrmel[] = {
    "CREATE TABLE EMPRESAS (IDEMPRESA INTEGER NOT NULL PRIMARY KEY, NIF VARCHAR(20) CHARACTER SET NONE, ACTIVA SMALLINT)",
    "CREATE TABLE SERIESFACTURA (IDCONTADOR INTEGER NOT NULL PRIMARY KEY, IDEMPRESA INTEGER, SERIE VARCHAR(4) CHARACTER SET NONE, TIPO SMALLINT)",
    "CREATE TABLE SERIESALBARAN (IDCONTADOR INTEGER NOT NULL PRIMARY KEY, IDEMPRESA INTEGER, SERIE VARCHAR(4) CHARACTER SET NONE, TIPO SMALLINT)",
    "CREATE TABLE PAISES (IDPAIS INTEGER NOT NULL PRIMARY KEY, IDPAISSTR CHAR(3) CHARACTER SET NONE)",
    "CREATE TABLE CLIENTES (IDCLIENTE INTEGER NOT NULL PRIMARY KEY, NOMBRE VARCHAR(100) CHARACTER SET NONE, "
    "NIF VARCHAR(20) CHARACTER SET NONE, DIRECCION VARCHAR(100) CHARACTER SET NONE, CP VARCHAR(10) CHARACTER SET NONE, "
    "POBLACION VARCHAR(60) CHARACTER SET NONE, PROVINCIA VARCHAR(60) CHARACTER SET NONE, TELEFONO1 VARCHAR(20) CHARACTER SET NONE, "
    "EMAIL VARCHAR(100) CHARACTER SET NONE, IDPAIS INTEGER, ACTIVO SMALLINT)",
    "CREATE TABLE FACTURAS (IDFACTURA INTEGER NOT NULL PRIMARY KEY, IDCONTADOR INTEGER, NUMFACTURA INTEGER, FECHA DATE, "
    "PLANTILLA INTEGER, IDEJERCICIO INTEGER, IDCLIENTE INTEGER)",
    "CREATE TABLE VENTAS (IDVENTA INTEGER NOT NULL PRIMARY KEY, IDSERIEALBARAN INTEGER, NUMALBARAN INTEGER, FECHA DATE, "
    "FECHAHORA TIMESTAMP, IDEJERCICIO INTEGER, IDCLIENTE INTEGER, IDFACTURA INTEGER)",
    "CREATE TABLE PRODUCTOS (IDPRODUCTO INTEGER NOT NULL PRIMARY KEY, CODIGOPRODUCTO VARCHAR(20) CHARACTER SET NONE, "
    "DESCRIPCION VARCHAR(100) CHARACTER SET NONE)",
    "CREATE TABLE LINEASVENTA (IDLINEA INTEGER NOT NULL PRIMARY KEY, IDVENTA INTEGER, IDPRODUCTO INTEGER, "
    "CONCEPTO VARCHAR(100) CHARACTER SET NONE, CANTIDADFRA NUMERIC(15,4), PRECIOFINALFRA NUMERIC(15,4), IVAFRA NUMERIC(15,4))",
    "CREATE PROCEDURE TOTALVENTA (IDVENTA INTEGER) RETURNS (IVA NUMERIC(15,2), BASE NUMERIC(15,2), IMPORTE NUMERIC(15,2)) AS "
    "BEGIN SELECT SUM(L.CANTIDADFRA * L.PRECIOFINALFRA / (1 + L.IVAFRA)), SUM(L.CANTIDADFRA * L.PRECIOFINALFRA) "
    "FROM LINEASVENTA L WHERE L.IDVENTA = :IDVENTA INTO :BASE, :IMPORTE; IVA = IMPORTE - BASE; SUSPEND; END",
    "CREATE PROCEDURE TOTALFACTURA (IDFACTURA INTEGER) RETURNS (IVAFRA NUMERIC(15,2), BASEFRA NUMERIC(15,2), IMPORTEFRA NUMERIC(15,2)) AS "
    "BEGIN SELECT SUM(L.CANTIDADFRA * L.PRECIOFINALFRA / (1 + L.IVAFRA)), SUM(L.CANTIDADFRA * L.PRECIOFINALFRA) "
    "FROM VENTAS V JOIN LINEASVENTA L ON L.IDVENTA = V.IDVENTA WHERE V.IDFACTURA = :IDFACTURA INTO :BASEFRA, :IMPORTEFRA; "
    "IVAFRA = IMPORTEFRA - BASEFRA; SUSPEND; END",
};

// Holds two databases, ours and the outside one, with a small set of documents in which each case
// of the import appears once or more. Tests run the import through importa() and then read our
// tables back as text.
class ImportacionOrmel : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The variable belongs to the whole process, so its old value is kept for TearDown. The
        // new one points into a temporary directory and is set before the password below is
        // enciphered.
        claveAnterior = qgetenv("VELMORA_KEY_FILE");
        qputenv("VELMORA_KEY_FILE", QFile::encodeName(claves.filePath(u"secret.key"_s)));
        for (const char* sql : kTablasOrmel) ormel.connection().executeImmediate(QString::fromLatin1(sql));

        exec(u"INSERT INTO EMPRESAS (CODIGO, RAZONSOCIAL) VALUES (1, 'Principal')"_s);
        empresa.EmpresaCodigo = 1;
        empresa.EmpresaClientesEmpresa = 1;
        // The import finds the outside company by this number: it equals the NIF of outside
        // company 1, and setting that company inactive makes the import refuse.
        empresa.EmpresaCIF = u"B46000000"_s;
        empresa.TipoIVA = Currency::fromInt(21);
        empresa.TipoImpuesto = 1;
        empresa.EmpresaDecimalesCalculos = 2;
        empresa.EmpresaSerieTransporte = u"A"_s;
        // FA/6, the negative ordinary invoice, is expected to receive this type; the negative
        // simplified TK/33 gets "R5" instead.
        empresa.EmpresaSIIEmitidaTipoFacturaRectificativa = u"R1"_s;
        empresa.EmpresaOrmelServidor = ormel.params().server;
        empresa.EmpresaOrmelFichero = ormel.params().path;
        empresa.EmpresaOrmelUsuario = ormel.params().user;
        // The password is enciphered under the name of its setting, and only that name deciphers
        // it. ConexionFallidaYClaveQueNoSeDescifra uses another name to make the connection fail.
        empresa.EmpresaOrmelPassword =
            platform::SecretStore::forMachine().protect(ormel.params().password, TDMEmpresa::NombreClave(u"ORMELPASSWORD"_s));
        sesion.EstableceEmpresa(empresa);
        // Code 7 is the highest customer code here, so the customer created by the import is
        // expected as 8. Its NIF is also that of outside customer 101, which must therefore be
        // matched and not created.
        exec(u"INSERT INTO CLIENTES (EMPRESA, CODIGO, NOMBRE, RAZONSOCIAL, NIF) VALUES (1, 7, 'Existente', 'Existente SA', 'A11111111')"_s);

        // The outside program's data: company 1 is ours.
        fuera(u"INSERT INTO EMPRESAS VALUES (1, 'B46000000', 1)"_s);
        fuera(u"INSERT INTO EMPRESAS VALUES (2, 'B99999999', 1)"_s);
        // The outside series has four characters, but the invoices are saved here under its last
        // two: XXFA becomes FA.
        fuera(u"INSERT INTO SERIESFACTURA VALUES (10, 1, 'XXFA', NULL)"_s);   // invoices (null kind counts as 5)
        fuera(u"INSERT INTO SERIESFACTURA VALUES (11, 1, 'RS', 6)"_s);        // substitute documents
        fuera(u"INSERT INTO SERIESFACTURA VALUES (12, 2, 'FA', 5)"_s);        // another company
        fuera(u"INSERT INTO SERIESALBARAN VALUES (20, 1, 'TK', 8)"_s);        // simplified invoices
        fuera(u"INSERT INTO SERIESALBARAN VALUES (21, 1, 'AL', NULL)"_s);     // delivery notes: not imported
        fuera(u"INSERT INTO PAISES VALUES (1, 'ESP')"_s);
        // The name and address go in as Windows-1252 bytes because the columns have character set
        // NONE, where the engine converts nothing. The accented letters show whether the import
        // decodes them.
        fuera(u"INSERT INTO CLIENTES VALUES (100, %1, 'B12345678', %2, '46001', 'Valencia', 'Valencia', NULL, "
              "'compras@frutas.es', 1, 1)"_s.arg(ansi(u"Frutas del Túria SL"_s), ansi(u"C/ Ñavarro, 3"_s)));
        // Same NIF as our customer 7 under another name, to show that the match is by NIF and that
        // our own name is the one kept.
        fuera(u"INSERT INTO CLIENTES VALUES (101, 'Otro nombre', 'A11111111', NULL, NULL, NULL, NULL, NULL, NULL, 1, 1)"_s);
        fuera(u"INSERT INTO PRODUCTOS VALUES (1, 'P1', 'Tornillo')"_s);
        // Differs from P1 only in case. The two stay separate invoice lines, being different
        // products, but count as one name in the description of the operation.
        fuera(u"INSERT INTO PRODUCTOS VALUES (2, 'P2', 'TORNILLO')"_s);
        fuera(u"INSERT INTO PRODUCTOS VALUES (3, 'P3', %1)"_s.arg(ansi(u"Arandela ½\""_s)));
        fuera(u"INSERT INTO PRODUCTOS VALUES (4, 'P4', NULL)"_s);

        // Invoice FA/5 of two sales; FA/6 negative for an existing customer; FA/7 for the same
        // new customer as FA/5; RS/1 reported to the SII here; TK/33 a negative simplified
        // invoice without customer; TK/34 posted here; AL/1 and the other company's FA/5 not read.
        factura(1000, 10, 5, "2024-03-10", 100);
        // A sale that belongs to an invoice has no series, number or customer of its own: the
        // zeros are stored as NULL and the last argument links it to invoice 1000.
        venta(500, 0, 0, "2024-03-09", 0, 1000);
        // Prices include tax: 12.1 / 1.21 is a net price of 10. With the 3 units of the same
        // product in sale 501, this must become a single line of 5 units.
        linea(1, 500, 1, "2", "12.1", "0.21");
        venta(501, 0, 0, "2024-03-10", 0, 1000);
        linea(2, 501, 1, "3", "12.1", "0.21");
        // The other tax rate in the data: 11 / 1.1 gives a net 10 at 10.00 per cent.
        linea(3, 501, 2, "1", "11", "0.1");
        linea(4, 501, 3, "4", "1.21", "0.21");
        factura(1001, 10, 6, "2024-03-11", 101);
        venta(502, 0, 0, "2024-03-11", 0, 1001);
        // The negative quantity makes the whole invoice negative, -12.1 with tax, which is what
        // calls for a corrective type.
        linea(5, 502, 1, "-1", "12.1", "0.21");
        factura(1002, 10, 7, "2024-03-12", 100);
        venta(503, 0, 0, "2024-03-12", 0, 1002);
        linea(6, 503, 4, "1", "2.42", "0.21", "Portes");
        factura(1003, 11, 1, "2024-03-12", 100);
        venta(504, 0, 0, "2024-03-12", 0, 1003);
        linea(7, 504, 1, "1", "12.1", "0.21");
        // A simplified invoice is a sale with its own series and number and no invoice behind it.
        venta(505, 20, 33, "2024-03-13", 0, 0);
        linea(8, 505, 3, "-2", "1.21", "0.21");
        venta(506, 20, 34, "2024-03-14", 0, 0);
        linea(9, 506, 3, "1", "1.21", "0.21");
        venta(507, 21, 1, "2024-03-14", 0, 0);
        linea(10, 507, 3, "1", "1.21", "0.21");
        factura(1004, 12, 5, "2024-03-10", 100);
        factura(1005, 10, 8, "2024-04-01", 100);   // outside the range

        // Here: FA/6 exists with an old line, RS/1 is reported to the SII, TK/34 is posted.
        exec(u"INSERT INTO FACTURAS (EMPRESA, ANO, SERIE, NUMERO, FECHA, CLIRAZONSOCIAL) VALUES (1, 2024, 'FA', 6, '2024-03-01', 'Viejo')"_s);
        // This line has to disappear when FA/6 is overwritten, and has to survive every refused
        // import.
        exec(u"INSERT INTO FACTURASLINEAS (EMPRESA, ANO, SERIE, NUMERO, CODIGOLINEA, ORDEN, CONCEPTO) VALUES (1, 2024, 'FA', 6, 1, 1, 'Vieja')"_s);
        // A state of 0 already counts as reported, since the import must skip this invoice; only
        // its being set matters here.
        exec(u"INSERT INTO FACTURAS (EMPRESA, ANO, SERIE, NUMERO, FECHA, SIIESTADOREGISTRO) VALUES (1, 2024, 'RS', 1, '2024-03-01', 0)"_s);
        exec(u"INSERT INTO FACTURASLINEAS (EMPRESA, ANO, SERIE, NUMERO, CODIGOLINEA, ORDEN, CONCEPTO) VALUES (1, 2024, 'RS', 1, 1, 1, 'Informada')"_s);
        // The accounting entry number is what marks TK/34 as posted.
        exec(u"INSERT INTO FACTURAS (EMPRESA, ANO, SERIE, NUMERO, FECHA, ASIENTO) VALUES (1, 2024, 'TK', 34, '2024-03-01', 77)"_s);
    }
    void TearDown() override
    {
        // qgetenv returns an empty array for a variable that is not set, so that case is restored
        // by removing the variable.
        if (claveAnterior.isEmpty()) qunsetenv("VELMORA_KEY_FILE");
        else qputenv("VELMORA_KEY_FILE", claveAnterior);
    }
    void exec(const QString& sql) { testsupport::exec(database.connection(), sql); }
    void fuera(const QString& sql) { testsupport::exec(ormel.connection(), sql); }
    QVariant scalar(const QString& sql) { return testsupport::scalar(database.connection(), sql); }
    // PLANTILLA and IDEJERCICIO are fixed at 1 and 2024, so the financial year does not follow the
    // date given.
    void factura(int id, int contador, int numero, const char* fecha, int cliente)
    {
        fuera(u"INSERT INTO FACTURAS VALUES (%1, %2, %3, '%4', 1, 2024, %5)"_s.arg(id).arg(contador).arg(numero).arg(QString::fromLatin1(fecha)).arg(cliente));
    }
    // A zero serie, numero, cliente or idFactura is stored as NULL. The time is fixed at 09:15,
    // which is the hour seen later in ALBFECHA.
    void venta(int id, int serie, int numero, const char* fecha, int cliente, int idFactura)
    {
        auto n = [](int v) { return v ? QString::number(v) : u"NULL"_s; };
        fuera(u"INSERT INTO VENTAS VALUES (%1, %2, %3, '%4', '%4 09:15:00', 2024, %5, %6)"_s.arg(id).arg(n(serie)).arg(n(numero))
                  .arg(QString::fromLatin1(fecha)).arg(n(cliente)).arg(n(idFactura)));
    }
    // Amounts come as text and go into the SQL unquoted, so "12.1" reaches the NUMERIC column
    // exactly, without passing through a double.
    void linea(int id, int venta, int producto, const char* cantidad, const char* precio, const char* iva, const char* concepto = "Concepto")
    {
        fuera(u"INSERT INTO LINEASVENTA VALUES (%1, %2, %3, '%4', %5, %6, %7)"_s.arg(id).arg(venta).arg(producto)
                  .arg(QString::fromLatin1(concepto), QString::fromLatin1(cantidad), QString::fromLatin1(precio), QString::fromLatin1(iva)));
    }
    // Runs the import for March 2024 as a user would, on a new connection each time. If the
    // connection fails it returns before touching the counters, which then keep the values of the
    // previous run; memo keeps growing from one run to the next.
    bool importa()
    {
        sales::TDMImportarOrmel dm(sesion);
        if (!dm.Conecta()) return false;
        sales::TImportacionOrmel run(sesion, dm);
        run.Observacion = [this](const QString& t) { memo << t; };
        const bool ok = run.Importa(QDate(2024, 3, 1), QDate(2024, 3, 31));
        // Copied whatever the result, so that a test can also check what the counters say after a
        // failed import.
        creadas = run.Creadas;
        modificadas = run.Modificadas;
        omitidas = run.Omitidas;
        return ok;
    }
    // Gives the lines of one of our 2024 invoices as text, one per row in CODIGOLINEA order with
    // fields parted by bars, so a single comparison covers count, order and content. Null numbers
    // come out as 0 and a null date as nothing: "Vieja||0|0|0.00|".
    QString lineasDe(const char* serie, int numero)
    {
        QStringList out;
        // A new transaction for each reading, so it sees what the import has committed by then.
        db::Transaction t(database.connection(), db::Isolation::ReadCommitted);
        db::Query q(t, u"SELECT CONCEPTO, REFERENCIA, UNIDADES, PRECIO, TIPOIVA, ALBFECHA FROM FACTURASLINEAS WHERE EMPRESA = 1 AND ANO = 2024 "
                       "AND SERIE = :S AND NUMERO = :N ORDER BY CODIGOLINEA"_s);
        q.bind(u"S"_s, QString::fromLatin1(serie)).bind(u"N"_s, numero);
        q.execute();
        while (q.next())
            out << u"%1|%2|%3|%4|%5|%6"_s.arg(q.field(0).asString(), q.field(1).asString(), QString::number(q.field(2).asDouble()),
                                             QString::number(q.field(3).asDouble()), QString::fromStdString(q.field(4).asCurrency().toString(2)),
                                             q.field(5).asDateTime().toString(u"dd/MM HH:mm"_s));
        return out.join(u"\n"_s);
    }
    // The column is pasted into the SELECT, so an expression such as CAST(FECHA AS DATE) works
    // too. A null value comes back as an empty string.
    QString campo(const char* serie, int numero, const char* columna)
    {
        return scalar(u"SELECT %1 FROM FACTURAS WHERE EMPRESA = 1 AND ANO = 2024 AND SERIE = '%2' AND NUMERO = %3"_s
                          .arg(QString::fromLatin1(columna), QString::fromLatin1(serie)).arg(numero)).toString().trimmed();
    }
    int cuenta(const QString& sql) { return scalar(sql).toInt(); }

    QByteArray claveAnterior;
    QTemporaryDir claves;
    // Must stay declared before sesion, which takes its connection when it is constructed.
    testsupport::TestDatabase database;
    // Created without our schema, because its tables share names such as EMPRESAS, CLIENTES and
    // FACTURAS with ours.
    testsupport::TestDatabase ormel{testsupport::TestDatabase::Empty};
    TContextoSesion sesion{database.connection(), database.connection()};
    // Kept as a member so that a test can change one setting and hand the whole to
    // EstableceEmpresa again.
    TAjustesEmpresa empresa;
    ScriptedDialogs dialogs;
    QStringList memo;
    int creadas = 0, modificadas = 0, omitidas = 0;
};

TEST(ImportacionOrmelValores, TiposDescripcionesYPaises)
{
    const struct {
        double fraccion;
        const char* tipo;
    } tipos[] = {{0.1, "10.00"}, {0.21, "21.00"}, {0.04, "4.00"}, {0.105, "10.50"}, {0.12345, "12.35"}, {0, "0.00"}, {-0.21, "-21.00"}};
    // The fraction becomes a percentage rounded to two decimals: 0.12345 is 12.345 and gives
    // 12.35. The sign is kept.
    for (const auto& t : tipos) EXPECT_EQ(sales::TipoIvaLinea(t.fraccion).toString(2), std::string(t.tipo)) << t.fraccion;

    // Names equal but for case are one, and the first spelling wins.
    EXPECT_EQ(sales::DescripcionOperacion({u"Tornillo"_s, u"TORNILLO"_s}), u"Tornillo"_s);
    // The order ignores case as well: by character codes "Martillo" and "Zanja" would come before
    // "arena". The later "ARENA" is dropped as a repeat.
    EXPECT_EQ(sales::DescripcionOperacion({u"Zanja"_s, u"arena"_s, u"Martillo"_s, u"ARENA"_s}), u"arena / Martillo / Zanja"_s);
    EXPECT_EQ(sales::DescripcionOperacion({}), QString());

    // Three-letter codes are translated in upper or lower case and a two-letter code passes
    // unchanged. An unknown or empty code gives an empty string, not an error.
    EXPECT_EQ(sales::PaisDosLetras(u"ESP"_s), u"ES"_s);
    EXPECT_EQ(sales::PaisDosLetras(u"fra"_s), u"FR"_s);
    EXPECT_EQ(sales::PaisDosLetras(u"PT"_s), u"PT"_s);
    EXPECT_EQ(sales::PaisDosLetras(u"QQQ"_s), QString());
    EXPECT_EQ(sales::PaisDosLetras(QString()), QString());
}

TEST_F(ImportacionOrmel, ClientesYFacturasCreadosSinTocarLasInformadasNiLasContabilizadas)
{
    EXPECT_FALSE(platform::SecretStore::isOutdated(empresa.EmpresaOrmelPassword));   // never in clear in the settings
    // The answer is queued before the import starts, because the question is asked in the middle
    // of it.
    dialogs.answer(idYes);
    ASSERT_TRUE(importa()) << dialogs.texts().join(u"\n"_s).toStdString();
    // The question counts all the documents read, including the two that are skipped afterwards:
    // FA/5, FA/6, FA/7, RS/1, TK/33 and TK/34.
    EXPECT_EQ(dialogs.shown.first().text, u"¿Está seguro de que desea importar 6 facturas?"_s);
    EXPECT_EQ(dialogs.shown.first().defaultButton(), 2);
    // Created are FA/5, FA/7 and TK/33, modified is FA/6, and skipped are RS/1 and TK/34; together
    // they make the 6 of the question.
    EXPECT_EQ(creadas, 3);
    EXPECT_EQ(modificadas, 1);
    EXPECT_EQ(omitidas, 2);
    // Documents go in order of the outside series name, so XXFA comes last although it is saved as
    // FA. The new customer is announced at RS/1, the first document that names it, even though
    // that invoice is then skipped.
    EXPECT_EQ(memo, (QStringList{
                        u"Factura 2024/RS/1: Nuevo cliente con NIF B12345678"_s,
                        u"Factura 2024/RS/1: No importada por estar informada al SII."_s,
                        u"Factura 2024/TK/33: Creando factura."_s,
                        u"Factura 2024/TK/34: No importada por estar contabilizada."_s,
                        u"Factura 2024/XXFA/5: Creando factura."_s,
                        u"Factura 2024/XXFA/6: Modificando factura existente."_s,
                        u"Factura 2024/XXFA/7: Creando factura."_s,
                    }));

    // One new customer, its texts decoded from Windows-1252, its country in two letters.
    EXPECT_EQ(cuenta(u"SELECT COUNT(*) FROM CLIENTES WHERE NIF = 'B12345678'"_s), 1);
    EXPECT_EQ(scalar(u"SELECT NOMBRE FROM CLIENTES WHERE EMPRESA = 1 AND CODIGO = 8"_s).toString(), u"Frutas del Túria SL"_s);
    EXPECT_EQ(scalar(u"SELECT DIRECCION FROM CLIENTES WHERE EMPRESA = 1 AND CODIGO = 8"_s).toString(), u"C/ Ñavarro, 3"_s);
    EXPECT_EQ(scalar(u"SELECT PAISCODIGO FROM CLIENTES WHERE EMPRESA = 1 AND CODIGO = 8"_s).toString(), u"ES"_s);
    EXPECT_EQ(scalar(u"SELECT CODPOSTAL FROM CLIENTES WHERE EMPRESA = 1 AND CODIGO = 8"_s).toString(), u"46001"_s);

    // FA/5: the products of its two sales, one line each; net prices; rate 10.00 from 0.1.
    EXPECT_EQ(campo("FA", 5, "CLICODIGO"), u"8"_s);
    EXPECT_EQ(campo("FA", 5, "CLIRAZONSOCIAL"), u"Frutas del Túria SL"_s);
    EXPECT_EQ(campo("FA", 5, "CAST(FECHA AS DATE)"), u"2024-03-10"_s);
    // P1 joins 2 and 3 units from both sales into 5, at 12.1 / 1.21 = 10 net. The joined line is
    // dated 10 March although its first sale was on the 9th.
    EXPECT_EQ(lineasDe("FA", 5), u"Tornillo|P1|5|10|21.00|10/03 09:15\n"
                                  "TORNILLO|P2|1|10|10.00|10/03 09:15\n"
                                  "Arandela ½\"|P3|4|1|21.00|10/03 09:15"_s);
    // Three lines give two names, because Tornillo and TORNILLO count as one, and they are sorted
    // rather than left in line order.
    EXPECT_EQ(campo("FA", 5, "SIIDESCRIPCIONOPERACION"), u"Arandela ½\" / Tornillo"_s);
    // FA/6: overwritten for the existing customer, its old line replaced, the corrective type.
    EXPECT_EQ(campo("FA", 6, "CLICODIGO"), u"7"_s);
    // The name comes from our customer record, not from the "Otro nombre" the outside program has
    // for the same NIF.
    EXPECT_EQ(campo("FA", 6, "CLIRAZONSOCIAL"), u"Existente SA"_s);
    EXPECT_EQ(campo("FA", 6, "SIITIPOFACTURA"), u"R1"_s);
    EXPECT_EQ(lineasDe("FA", 6), u"Tornillo|P1|-1|10|21.00|11/03 09:15"_s);
    EXPECT_EQ(campo("FA", 7, "CLICODIGO"), u"8"_s);
    EXPECT_EQ(lineasDe("FA", 7), u"Portes|P4|1|2|21.00|12/03 09:15"_s);   // a product without description: the line's text
    // The simplified ones: negative "R5"; no customer.
    EXPECT_EQ(campo("TK", 33, "SIITIPOFACTURA"), u"R5"_s);
    EXPECT_EQ(campo("TK", 33, "CLICODIGO"), QString());
    EXPECT_EQ(lineasDe("TK", 33), u"Arandela ½\"|P3|-2|1|21.00|13/03 09:15"_s);
    // Left alone: the reported and the posted ones; not read: other kinds, company and dates.
    EXPECT_EQ(lineasDe("RS", 1), u"Informada||0|0|0.00|"_s);
    EXPECT_EQ(campo("TK", 34, "CLICODIGO"), QString());
    // AL would be a delivery note, XXFA a series saved without shortening, and number 8 the
    // invoice of 1 April, outside the range.
    EXPECT_EQ(cuenta(u"SELECT COUNT(*) FROM FACTURAS WHERE SERIE IN ('AL', 'XXFA') OR NUMERO = 8"_s), 0);
    // The closing notice is left as the pending message, so it has to be read here and not among
    // the dialogs.
    EXPECT_EQ(MensajePendienteActual().texto, u"El proceso de importación ha finalizado."_s);
}

TEST_F(ImportacionOrmel, RefusalsLeaveNothingWritten)
{
    // The counts are taken after SetUp and before any import, as the state every refusal must
    // return to.
    const int facturas = cuenta(u"SELECT COUNT(*) FROM FACTURAS"_s);
    const int clientes = cuenta(u"SELECT COUNT(*) FROM CLIENTES"_s);
    // Counting rows is not enough: FA/6 would be overwritten without changing the number of
    // invoices, so its old line and name are checked too.
    auto nadaEscrito = [&] {
        EXPECT_EQ(cuenta(u"SELECT COUNT(*) FROM FACTURAS"_s), facturas);
        EXPECT_EQ(cuenta(u"SELECT COUNT(*) FROM CLIENTES"_s), clientes);
        EXPECT_EQ(lineasDe("FA", 6), u"Vieja||0|0|0.00|"_s);
        EXPECT_EQ(campo("FA", 6, "CLIRAZONSOCIAL"), u"Viejo"_s);
    };

    // Answered No.
    dialogs.answer(idNo);
    EXPECT_FALSE(importa());
    nadaEscrito();

    // Our CIF is not an active company there: warning, no question.
    dialogs.shown.clear();
    fuera(u"UPDATE EMPRESAS SET ACTIVA = 0 WHERE IDEMPRESA = 1"_s);
    EXPECT_FALSE(importa());
    EXPECT_TRUE(dialogs.texts().isEmpty());
    EXPECT_EQ(MensajePendienteActual().texto, u"No se ha encontrado empresa activa en Ormel con NIF B46000000"_s);
    // The company is made active again so that the next import gets past this check and reaches
    // the one on the series.
    fuera(u"UPDATE EMPRESAS SET ACTIVA = 1 WHERE IDEMPRESA = 1"_s);

    // Two outside series ending alike would merge into one.
    dialogs.shown.clear();
    fuera(u"INSERT INTO SERIESFACTURA VALUES (13, 1, 'ZZFA', 5)"_s);
    // Puts an invoice of the new series inside the imported dates, so that both XXFA and ZZFA are
    // in use.
    factura(1010, 13, 9, "2024-03-20", 100);
    dialogs.answer(idYes);
    EXPECT_FALSE(importa());
    EXPECT_EQ(dialogs.texts().last(),
              u"No se pueden importar las facturas porque las series \"XXFA\" y \"ZZFA\" de Ormel se importarían en la misma serie \"FA\"."_s);
    nadaEscrito();
    // Only the invoice is removed and the series ZZFA stays. The next import still has to get as
    // far as the forced failure, so a series without invoices to import is no clash.
    fuera(u"DELETE FROM FACTURAS WHERE IDFACTURA = 1010"_s);

    // A failure on the last document: the invoices saved before it and the new customer are
    // rolled back with it.
    exec(u"CREATE EXCEPTION E_PRUEBA 'Fallo forzado'"_s);
    // FA/7 is the last document in import order, so by then TK/33 and FA/5 have been inserted and
    // FA/6 rewritten, all of which the rollback must undo.
    exec(u"CREATE TRIGGER T_PRUEBA FOR FACTURAS BEFORE INSERT AS BEGIN IF (NEW.SERIE = 'FA' AND NEW.NUMERO = 7) THEN EXCEPTION E_PRUEBA; END"_s);
    dialogs.shown.clear();
    dialogs.answer(idYes);
    EXPECT_FALSE(importa());
    // Only the beginning is compared, since the detail of the error follows it.
    EXPECT_TRUE(dialogs.texts().last().startsWith(u"Ha ocurrido un error importando las facturas; no se ha importado ninguna:"_s))
        << dialogs.texts().last().toStdString();
    // Documents had been created before the failure, but after the rollback the count must say
    // that none remain.
    EXPECT_EQ(creadas, 0);
    nadaEscrito();
}

TEST_F(ImportacionOrmel, ConexionFallidaYClaveQueNoSeDescifra)
{
    // No database named, or one that is not there: said in Spanish, never the engine's text.
    const struct {
        QString fichero, texto;
    } casos[] = {
        {QString(), sales::kOrmelSinConfigurar},
        {u"   "_s, sales::kOrmelSinConfigurar},
        {ormel.params().path + u".no"_s,
         u"Ha ocurrido un error conectando con el servidor BD (IBO):\r\nNo se puede abrir la base de datos "_s
             + (ormel.params().server.isEmpty() ? QString() : ormel.params().server + u':') + ormel.params().path
             + u".no: el fichero no existe o no se puede leer."_s},
    };
    // One object serves all the attempts although the settings change after it is built, so
    // Conecta has to read them from the session at each call.
    sales::TDMImportarOrmel dm(sesion);
    for (const auto& c : casos) {
        SCOPED_TRACE(c.fichero.toStdString());
        // Clears the texts of the previous case, so that exactly one message can be required of
        // each failed connection.
        dialogs.shown.clear();
        empresa.EmpresaOrmelFichero = c.fichero;
        sesion.EstableceEmpresa(empresa);
        EXPECT_FALSE(dm.Conecta());
        ASSERT_EQ(dialogs.texts().size(), 1);
        EXPECT_EQ(dialogs.texts().first(), c.texto);
        // These are the words the Firebird engine starts its own message with when a database file
        // cannot be opened.
        EXPECT_FALSE(dialogs.texts().first().contains(u"I/O error"_s));
    }

    // A password enciphered for another setting does not decipher; the error never shows it.
    dialogs.shown.clear();
    empresa.EmpresaOrmelFichero = ormel.params().path;
    // Enciphered with the same machine key but under the name of another setting, so the value is
    // well formed and only the name is wrong.
    empresa.EmpresaOrmelPassword = platform::SecretStore::forMachine().protect(u"secreta-123"_s, u"Empresa\\OTRA"_s);
    sesion.EstableceEmpresa(empresa);
    EXPECT_FALSE(dm.Conecta());
    ASSERT_EQ(dialogs.texts().size(), 1);
    EXPECT_FALSE(dialogs.texts().first().contains(u"secreta-123"_s));
}

TEST_F(ImportacionOrmel, VentanaImportaYMuestraObservaciones)
{
    sales::TFrmImportarOrmel w(sesion);
    EXPECT_EQ(w.windowTitle(), u"Importación desde Ormel Tessar Office™"_s);
    const QDate hoy = reloj::hoy();
    // The window proposes the current month, from its first day to its last.
    EXPECT_EQ(w.fechaDesde->date(), QDate(hoy.year(), hoy.month(), 1));
    EXPECT_EQ(w.fechaHasta->date(), QDate(hoy.year(), hoy.month(), hoy.daysInMonth()));
    EXPECT_EQ(w.cancelar->toolTip(), u"Volver a la pantalla anterior"_s);
    // An assertion that stops the test, because a click on a disabled button does nothing and the
    // checks below would fail without showing the cause.
    ASSERT_TRUE(w.aceptar->isEnabled());
    w.fechaDesde->setDate(QDate(2024, 3, 1));
    w.fechaHasta->setDate(QDate(2024, 3, 31));
    dialogs.answer(idYes);
    QTest::mouseClick(w.aceptar, Qt::LeftButton);
    const QStringList lineas = w.observaciones->toPlainText().split(u'\n');
    // The same seven messages that the first import test finds in memo, one per line of the text
    // box.
    EXPECT_EQ(lineas.size(), 7);
    EXPECT_EQ(lineas.at(1), u"Factura 2024/RS/1: No importada por estar informada al SII."_s);
    // FA/5 and FA/7 are new and FA/6 was there already, so three means that the click really ran
    // the import.
    EXPECT_EQ(cuenta(u"SELECT COUNT(*) FROM FACTURAS WHERE SERIE = 'FA' AND ANO = 2024"_s), 3);

    // Without the outside database the import cannot start.
    empresa.EmpresaOrmelFichero = ormel.params().path + u".no"_s;
    sesion.EstableceEmpresa(empresa);
    // A second window is built because the button must already be disabled when it opens, before
    // the user tries anything.
    sales::TFrmImportarOrmel sin(sesion);
    EXPECT_FALSE(sin.aceptar->isEnabled());
}

} // namespace
