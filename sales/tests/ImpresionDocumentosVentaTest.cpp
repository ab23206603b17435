// Printed quotations and delivery notes through a real template: preview of one document,
// printer for several, the PDF file's name, the notices of a document without printable lines
// or template; the delivery-note receipt's bytes.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "core/ContextoSesion.h"
#include "db/RecordSet.h"
#include "core/Empresa.h"
#include "core/Mensajes.h"
#include "core/tests/ScriptedDialogs.h"
#include "output/ReportOutput.h"
#include "output/VelMultiprint.h"
#include "sales/ImpresionDocumentosVenta.h"
#include "testsupport/TestDatabase.h"

namespace {

// Stands in for the real report output and keeps the text of what it receives, so nothing is shown
// or sent to a device. A test tells a preview from a print by which list grew, and reads the order
// of the documents from the list. The number of copies is that of the last print, since a new one
// overwrites it.
class Salida : public IReportOutput {
public:
    void Preview(const report::ReportDocument& d, TVelMultiprint&) override { vistas << texto(d); }
    void PrintDocument(const report::ReportDocument& d, int copias, const QString&) override
    {
        impresos << texto(d);
        this->copias = copias;
    }
    // Joins the text of the items, page by page in drawing order, with a blank after each.
    // Collapsing the whitespace means an empty field leaves no double blank, so a test can compare
    // one whole string without knowing coordinates.
    static QString texto(const report::ReportDocument& d)
    {
        QString t;
        for (const report::Page& p : d.pages)
            for (const report::DrawItem& it : p.items) t += it.text + QLatin1Char(' ');
        return t.simplified();
    }
    QStringList vistas, impresos;
    int copias = 0;
};

class ImpresionDocumentosVenta : public ::testing::Test {
protected:
    void SetUp() override
    {
        exec("INSERT INTO EMPRESAS (CODIGO, RAZONSOCIAL) VALUES (1, 'Principal')");
        a.EmpresaCodigo = 1;
        a.EmpresaClientesEmpresa = 1;
        // With four digits for year and number, the order 2, 1, 3 and two hyphens, note 1 of
        // series A in 2024 reads "A-2024-0001". The expected texts and the PDF's file name below
        // depend on these values.
        a.EmpresaFacCodigoDigitosEjercicio = 4;
        a.EmpresaFacCodigoDigitosNumero = 4;
        a.EmpresaFormatoFacturaPos1 = 2;
        a.EmpresaFormatoFacturaPos2 = 1;
        a.EmpresaFormatoFacturaPos3 = 3;
        a.EmpresaFormatoFacturaSeparador1 = QStringLiteral("-");
        a.EmpresaFormatoFacturaSeparador2 = QStringLiteral("-");
        a.EmpresaNombre = QStringLiteral("Transportes Velmora");
        a.EmpresaCIF = QStringLiteral("B46000000");
        a.EmpresaTelefono = QStringLiteral("960000000");
        a.EmpresaDireccion = QStringLiteral("C/ Puerto, 1");
        // Printing reaches this object through a global hook, so TearDown must take it out again:
        // the recorder dies with the fixture, and the next test would otherwise print into a
        // destroyed object.
        InstalaReportOutput(&salida);
    }
    void TearDown() override { InstalaReportOutput(nullptr); }
    void exec(const QString& sql) { testsupport::exec(database.connection(), sql); }
    void exec(const char* sql) { exec(QString::fromUtf8(sql)); }
    // Stores a delivery note of company 1. The shipping address goes into the SQL as written, so
    // the caller passes either NULL or a text with its own quotes, such as "'Muelle 3'". Customer
    // 0 is stored as NULL. The amounts belong together: 21 % of 1234.50 is 259.245, stored as
    // 259.25, which gives 1493.75.
    void albaran(int numero, const char* envio = "NULL", int cliente = 0)
    {
        exec(QStringLiteral("INSERT INTO ALBARANES (EMPRESA, ANO, SERIE, NUMERO, FECHA, CLICODIGO, CLIRAZONSOCIAL, CLIDIRECCION, "
                            "CLICODIGOPOSTAL, CLILOCALIDAD, ENVIODIRECCION, BASEIMPONIBLE, IVATOTAL, TOTAL, OBSERVACIONES, "
                            "FECHAENTRADA) VALUES (1, 2024, 'A', %1, '2024-03-05', %2, 'Cliente %1', 'C/ Mayor, 5', '46001', "
                            "'Valencia', %3, 1234.5, 259.25, 1493.75, 'Revisar frenos', '2024-03-04')")
                 .arg(numero).arg(cliente ? QString::number(cliente) : QStringLiteral("NULL")).arg(QString::fromUtf8(envio)));
    }
    // The line's code also serves as its order, so lines print by ascending code. Units and amount
    // are spliced in unquoted and need a decimal point, not a comma.
    void linea(int numero, int codigo, const char* concepto, const char* unidades, const char* importe, int imprimible = 1)
    {
        exec(QStringLiteral("INSERT INTO ALBARANESLINEAS (EMPRESA, ANO, SERIE, NUMERO, CODIGOLINEA, ORDEN, CONCEPTO, UNIDADES, "
                            "IMPORTE, IMPRIMIBLE) VALUES (1, 2024, 'A', %1, %2, %2, '%3', %4, %5, %6)")
                 .arg(numero).arg(codigo).arg(QString::fromUtf8(concepto), QString::fromLatin1(unidades), QString::fromLatin1(importe))
                 .arg(imprimible));
    }
    // Writes a small template to disk and registers it under the given code with 2 copies. One
    // band prints the header's code and address, the other repeats for the lines. The assertion
    // leaves just this helper when it fails; the calling test goes on.
    void plantilla(int codigo)
    {
        const QString ruta = carpeta.filePath(QStringLiteral("albaran%1.vlr").arg(codigo));
        QFile f(ruta);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("<report><dataset name=\"Albaran\"/><dataset name=\"AlbaranLineas\"/>"
                "<band type=\"masterData\" name=\"Cab\" dataset=\"Albaran\" height=\"5\">"
                "<text x=\"0\" y=\"0\" w=\"190\" h=\"5\">[Albaran.CodCompleto] [Albaran.DireccionEnvio] [Albaran.CPPoblacion]</text></band>"
                "<band type=\"masterData\" name=\"Lin\" dataset=\"AlbaranLineas\" height=\"5\">"
                "<text x=\"0\" y=\"0\" w=\"100\" h=\"5\">[AlbaranLineas.CONCEPTO]</text></band></report>");
        // Closing flushes the buffered bytes; the print calls open the template by its path and
        // need it complete.
        f.close();
        exec(QStringLiteral("INSERT INTO INFORMESIMPRESION (EMPRESA, CODIGO, NOMBRE, RUTA, TIPO, COPIAS, DESACTIVADO) "
                            "VALUES (1, %1, 'Albarán', '%2', 35, 2, 0)").arg(codigo).arg(ruta));
    }

    testsupport::TestDatabase database;
    ScriptedDialogs dialogs;
    TAjustesEmpresa a;
    Salida salida;
    QTemporaryDir carpeta;
};

TEST_F(ImpresionDocumentosVenta, UnoALaVistaVariosALaImpresoraYAvisos)
{
    plantilla(5);
    albaran(1, "'Muelle 3'");
    linea(1, 1, "Bobina", "1", "10");
    linea(1, 2, "Oculta", "1", "10", 0);
    exec("INSERT INTO CLIENTES (EMPRESA, CODIGO, RAZONSOCIAL) VALUES (1, 9, 'Sin dirección de envío')");
    albaran(2, "NULL", 9);   // the holder's address
    linea(2, 1, "Palé", "2", "20");
    albaran(3);   // no printable line
    linea(3, 1, "Nada", "1", "1", 0);
    db::Connection& c = database.connection();
    // A single document with "imprimir" ends in the preview. The result counts the documents put
    // out, and the hidden line is missing from the text.
    EXPECT_EQ(ImprimeDocumentosVenta(TTipoDocumentoVenta::Albaran, c, a, {{"A", 2024, 1}}, 5, "imprimir", {}), 1);
    ASSERT_EQ(salida.vistas.size(), 1);
    EXPECT_EQ(salida.vistas[0], QStringLiteral("A-2024-0001 Muelle 3 46001 Valencia Bobina"));
    // Two documents are asked for and the first has nothing to print. It leaves its notice and the
    // second still goes out, so the result is 1. The printer is chosen although just one document
    // remains.
    EXPECT_EQ(ImprimeDocumentosVenta(TTipoDocumentoVenta::Albaran, c, a, {{"A", 2024, 3}, {"A", 2024, 2}}, 5, "imprimir", {}), 1);
    EXPECT_EQ(MensajePendienteActual().texto, QString::fromUtf8("No existen líneas imprimibles en este albarán."));
    ASSERT_EQ(salida.impresos.size(), 1);   // several: straight to the printer
    EXPECT_EQ(salida.impresos[0], QString::fromUtf8("A-2024-0002 C/ Mayor, 5 46001 Valencia Palé"));
    EXPECT_EQ(salida.copias, 2);
    EXPECT_EQ(ImprimeDocumentosVenta(TTipoDocumentoVenta::Albaran, c, a, {{"A", 2024, 1}}, 99, "imprimir", {}), 0);
    EXPECT_EQ(MensajePendienteActual().texto,
              QString::fromUtf8("No existe formato de albarán definido.\r\nConfigúrelo en los parámetros de la empresa."));
    EXPECT_EQ(ImprimeDocumentosVenta(TTipoDocumentoVenta::Albaran, c, a, {}, 5, "imprimir", {}), 0);
    EXPECT_EQ(MensajePendienteActual().texto, QString::fromUtf8("Debe seleccionar algún albarán."));
}

TEST_F(ImpresionDocumentosVenta, PdfConElNombreDelAlbaran)
{
    plantilla(5);
    albaran(7);
    linea(7, 1, "Bobina", "1", "10");
    QTemporaryDir destino;
    EXPECT_EQ(ImprimeDocumentosVenta(TTipoDocumentoVenta::Albaran, database.connection(), a, {{"A", 2024, 7}}, 5, "PDF", destino.path()), 1);
    QFile pdf(QDir(destino.path()).filePath(QString::fromUtf8("Albarán A-2024-0007.pdf")));
    ASSERT_TRUE(pdf.open(QIODevice::ReadOnly));
    EXPECT_TRUE(pdf.read(5).startsWith("%PDF"));
}

TEST_F(ImpresionDocumentosVenta, ResguardoDeAlbaran)
{
    albaran(4);
    linea(4, 1, "Cambio de aceite y filtros del motor", "1.5", "12.50");
    linea(4, 2, "Oculta", "1", "99", 0);
    const QByteArray r = ComponeResguardoAlbaran(database.connection(), a, {"A", 2024, 4});
    // The literal is split after \x1b because a hex escape takes as many hex digits as follow:
    // written together, the "a0" would become part of the escape.
    EXPECT_TRUE(r.startsWith(QByteArray("\x1bt\x10\x1b" "a0Transportes Velmora\r\n")));
    const QList<QByteArray> lineas = r.split('\n');
    // Looks for a whole line, not a fragment, so padding and cuts are checked too. Splitting at
    // the line feed leaves the carriage return at the end, which is dropped before comparing.
    auto contiene = [&lineas](const QByteArray& l) {
        for (QByteArray x : lineas)
            if (x.chopped(x.endsWith('\r') ? 1 : 0) == l) return true;
        return false;
    };
    // The concept is cut to 28 characters, so "filtros del motor" ends at "filtros d". Units and
    // amounts use a decimal comma, and the amount is padded on the left to keep the column
    // aligned.
    EXPECT_TRUE(contiene(" 1,5 Cambio de aceite y filtros d   13,00\x80"));
    EXPECT_TRUE(contiene("                            Base: 1234,50\x80"));
    EXPECT_TRUE(contiene("                         IVA 21%:  259,25\x80"));
    EXPECT_TRUE(contiene("Pedido: 4"));
    // This is the entry date, 4 March, and not the note's own date of 5 March.
    EXPECT_TRUE(contiene("Fecha Entrada: 04/03/2024"));
    EXPECT_TRUE(contiene("TRABAJOS A REALIZAR:"));
    // The ñ is expected as the single byte 0xF1, not as UTF-8. The literal is split because the
    // following "a" is a hex digit.
    EXPECT_TRUE(contiene("Ma\xf1" "anas: 10:00 - 13:30"));
    EXPECT_FALSE(r.contains("Oculta"));
    EXPECT_TRUE(r.endsWith("\x0c\r\n\x1bi\r\n"));
    // An amount gets seven characters: "1234,50" fills them, while "123456,78" has nine and keeps
    // its first seven, "123456,".
    exec("UPDATE ALBARANES SET BASEIMPONIBLE = 123456.78");
    EXPECT_TRUE(ComponeResguardoAlbaran(database.connection(), a, {"A", 2024, 4}).contains("Base: 123456,\x80"));
}

TEST_F(ImpresionDocumentosVenta, ListadoConValoresEnlazados)
{
    exec("INSERT INTO ALBARANES (EMPRESA, ANO, SERIE, NUMERO, FECHA, CLICODIGO, CLIRAZONSOCIAL) VALUES (1, 2024, 'A', 1, '2024-03-05 17:30', 7, 'Zeta')");
    exec("INSERT INTO ALBARANES (EMPRESA, ANO, SERIE, NUMERO, FECHA, CLICODIGO, CLIRAZONSOCIAL) VALUES (1, 2024, 'B', 2, '2024-03-01', 8, 'Alfa')");
    exec("INSERT INTO ALBARANES (EMPRESA, ANO, SERIE, NUMERO, FECHA, CLICODIGO, CLIRAZONSOCIAL) VALUES (1, 2024, 'A', 3, '2024-04-01', 7, 'Zeta')");
    exec("INSERT INTO ALBARANES (EMPRESA, ANO, SERIE, NUMERO, FECHA, CLICODIGO, CLIRAZONSOCIAL) VALUES (2, 2024, 'A', 4, '2024-03-02', 7, 'Otra')");
    // The second sort key is no known name, so its text must not reach the SQL. The customer
    // travels as a bound parameter.
    const QString sql = ConsultaListadoDocumentosVenta(TTipoDocumentoVenta::Albaran, "CLIENTE", "cliente", "1; DROP TABLE X");
    EXPECT_FALSE(sql.contains("DROP"));
    EXPECT_TRUE(sql.contains(":CLICODIGO"));
    db::RecordSet r;
    auto numeros = [&r] {
        QList<int> n;
        for (int i = 0; i < r.rowCount(); ++i) n << r.valueAt(i, r.fieldIndex("NUMERO")).toInt();
        return n;
    };
    const QDate desde(2024, 3, 1), hasta(2024, 3, 5);
    AbreListadoDocumentosVenta(TTipoDocumentoVenta::Albaran, database.connection(), a, "FECHAS", desde, hasta, 0, "Cliente", "", r);
    // Note 1 is from 17:30 on the last day and still counts. April's note and company 2's stay
    // out, and Alfa (2) sorts before Zeta (1).
    EXPECT_EQ(numeros(), QList<int>({2, 1}));   // the last day whole; ordered by name
    // Customer 7 also has note 3, but it dates from 1 April, so the date range holds for this
    // filter as well.
    AbreListadoDocumentosVenta(TTipoDocumentoVenta::Albaran, database.connection(), a, "CLIENTE", desde, hasta, 7,
                               "Serie/Ano/Numero", "Fecha", r);
    EXPECT_EQ(numeros(), QList<int>({1}));
    // Printed through the listing template with its title.
    const QString ruta = carpeta.filePath(QStringLiteral("listado.vlr"));
    QFile f(ruta);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("<report><parameter name=\"PTextoDescripcionListado\"/><dataset name=\"ListadoAlbaranes\"/>"
            "<band type=\"pageHeader\" height=\"5\"><text x=\"0\" y=\"0\" w=\"190\" h=\"5\">[PTextoDescripcionListado]</text></band>"
            "<band type=\"masterData\" name=\"L\" dataset=\"ListadoAlbaranes\" height=\"5\">"
            "<text x=\"0\" y=\"0\" w=\"100\" h=\"5\">[ListadoAlbaranes.NUMERO]</text></band></report>");
    f.close();
    // No listing template is registered yet, so the call reports failure. The record set keeps the
    // rows of the last query, and the successful call further down prints that single row.
    EXPECT_FALSE(ImprimeListadoDocumentosVenta(TTipoDocumentoVenta::Albaran, database.connection(), a, r, 0, "x"));
    exec(QStringLiteral("INSERT INTO INFORMESIMPRESION (EMPRESA, CODIGO, NOMBRE, RUTA, TIPO, COPIAS, DESACTIVADO) "
                        "VALUES (1, 8, 'Listado', '%1', 40, 1, 0)").arg(ruta));
    EXPECT_TRUE(ImprimeListadoDocumentosVenta(TTipoDocumentoVenta::Albaran, database.connection(), a, r, 0, "Albaranes de marzo"));
    ASSERT_EQ(salida.vistas.size(), 1);
    EXPECT_EQ(salida.vistas[0], "Albaranes de marzo 1");
    EXPECT_EQ(DescripcionListadoDocumentosVenta(TTipoDocumentoVenta::Albaran, desde, hasta, "Zeta"),
              "Albaranes entre 01/03/2024 y 05/03/2024 del Cliente Zeta");
}

} // namespace
