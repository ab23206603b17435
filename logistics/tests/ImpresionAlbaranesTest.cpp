// Printing of logistics notes: one after the other with progress, all in one document, the
// default format missing, a note without lines, and the PDF names.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "core/Empresa.h"
#include "core/tests/ScriptedDialogs.h"
#include "logistics/ImpresionAlbaranes.h"
#include "output/ReportOutput.h"
#include "testsupport/TestDatabase.h"

using namespace logistics;

namespace {

// The tests run ImprimeAlbaranes against a test database and catch what it sends out in a
// recorder, so that no printer or mail program takes part. SetUp inserts the notes and installs
// the recorder as report output, and formato writes a template to disk and registers it. What the
// call under test delivers comes back flattened to one string per document, which the tests
// compare. SetUp registers no format, so a test that wants paper calls formato first. The PDF
// names are checked without fixture or database.
class Impresora : public IReportOutput {
public:
    // Keeps the recipient and mail system found in p at the moment of the call, so they must be
    // filled in before the preview is opened. No copy count is recorded here.
    void Preview(const report::ReportDocument& d, TVelMultiprint& p) override
    {
        anota(d, QStringLiteral("vista"));
        destinatarios << p.EmailTo;
        sistemas << p.EmailSystem;
    }
    void PrintDocument(const report::ReportDocument& d, int c, const QString&) override
    {
        anota(d, QStringLiteral("impresora"));
        copias << c;
    }
    void anota(const report::ReportDocument& d, const QString& destino)
    {
        QString texto;
        for (const report::Page& p : d.pages)
            for (const report::DrawItem& it : p.items) texto += it.text + QLatin1Char(' ');
        // simplified() removes the space left after the last item and folds runs of white space,
        // which lets a test compare a whole document exactly, as in "impresora: F1 1 Linea 1".
        documentos << destino + QStringLiteral(": ") + texto.simplified();
    }
    QStringList documentos;
    QList<int> copias;
    QStringList destinatarios;
    QList<TVelEmailSystem> sistemas;
};

class ImpresionAlbaranesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        exec(QStringLiteral("INSERT INTO EMPRESAS (CODIGO, RAZONSOCIAL) VALUES (1, 'Principal')"));
        exec(QStringLiteral("INSERT INTO CLIENTES (EMPRESA, CODIGO, NOMBRE, RAZONSOCIAL) VALUES (1, 7, 'Cliente', 'Cliente S.L.')"));
        // Read after the company row exists, then changed in memory only. Four digits of year,
        // five of number, order 1-2-3 and two slashes make note 1 of series E read 2024/E/00001.
        ajustes = LeeAjustesEmpresa(database.connection(), 1);
        ajustes.EmpresaFacCodigoDigitosEjercicio = 4;
        ajustes.EmpresaFacCodigoDigitosNumero = 5;
        ajustes.EmpresaFormatoFacturaPos1 = 1;
        ajustes.EmpresaFormatoFacturaPos2 = 2;
        ajustes.EmpresaFormatoFacturaPos3 = 3;
        ajustes.EmpresaFormatoFacturaSeparador1 = QStringLiteral("/");
        ajustes.EmpresaFormatoFacturaSeparador2 = QStringLiteral("/");
        for (int codigo : {1, 2, 3}) {
            exec(QStringLiteral("INSERT INTO LOGISTICAALBENTRADA (EMPRESA, ANO, SERIE, CODIGO, CLIENTECODIGO) VALUES (1, 2024, 'E', %1, 7)").arg(codigo));
            exec(QStringLiteral("INSERT INTO LOGISTICAALBENTRADALINEAS (EMPRESA, CODIGO, ORDEN, ANOENTRADA, SERIEENTRADA, CODIGOENTRADA, "
                                "DESCRIPCION, IMPORTE) VALUES (1, %1, 1, 2024, 'E', %2, 'Linea %2', 0)").arg(100 + codigo).arg(codigo));
        }
        // Note 4 gets no lines on purpose; it is the one that cannot be printed.
        exec(QStringLiteral("INSERT INTO LOGISTICAALBENTRADA (EMPRESA, ANO, SERIE, CODIGO, CLIENTECODIGO) VALUES (1, 2024, 'E', 4, 7)"));
        InstalaReportOutput(&salida);
    }
    // The installed pointer refers to a member of this fixture, so it must be withdrawn before the
    // fixture is destroyed.
    void TearDown() override { InstalaReportOutput(nullptr); }
    void exec(const QString& sql) { testsupport::exec(database.connection(), sql); }
    // Creates a format in two halves that must agree: the template file and the INFORMESIMPRESION
    // row that points to it. The template prints F and its code before the note's code, so the
    // output shows which format was used.
    void formato(int codigo, int porDefecto)
    {
        const QString ruta = carpeta.filePath(QStringLiteral("f%1.vlr").arg(codigo));
        QFile f(ruta);
        f.open(QIODevice::WriteOnly);
        f.write(QStringLiteral(
            "<report><dataset name=\"frxdbLogisiticaAlbEntrada\"/><dataset name=\"frxdbLogisiticaAlbEntradaLineas\"/>"
            "<band type=\"masterData\" name=\"Nota\" dataset=\"frxdbLogisiticaAlbEntrada\" height=\"5\"><text x=\"0\" y=\"0\" w=\"100\" h=\"5\">F%1 [frxdbLogisiticaAlbEntrada.CODIGO]</text></band>"
            "<band type=\"detailData\" master=\"Nota\" dataset=\"frxdbLogisiticaAlbEntradaLineas\" "
            "link=\"CODIGO=CODIGOENTRADA\" height=\"5\"><text x=\"0\" y=\"0\" w=\"100\" h=\"5\">[frxdbLogisiticaAlbEntradaLineas.DESCRIPCION]</text></band>"
            "</report>").arg(codigo).toUtf8());
        // Closing flushes the template to disk before the code under test reads it by its path.
        f.close();
        // The 2 is the format's number of copies, used when a request gives none.
        exec(QStringLiteral("INSERT INTO INFORMESIMPRESION (EMPRESA, CODIGO, NOMBRE, RUTA, TIPO, COPIAS, PORDEFECTO, DESACTIVADO) "
                            "VALUES (1, %1, 'F', '%2', 49, 2, %3, 0)").arg(codigo).arg(ruta).arg(porDefecto));
    }
    // Builds the keys with the same company, year, series and customer that SetUp inserts.
    QList<TIdAlbaranLogistica> notas(std::initializer_list<int> codigos)
    {
        QList<TIdAlbaranLogistica> l;
        for (int c : codigos) l << TIdAlbaranLogistica{1, 2024, QStringLiteral("E"), c, 7};
        return l;
    }

    testsupport::TestDatabase database;
    TAjustesEmpresa ajustes;
    ScriptedDialogs dialogs;
    QTemporaryDir carpeta;
    Impresora salida;
};

TEST_F(ImpresionAlbaranesTest, UnoTrasOtroConProgreso)
{
    formato(1, 1);
    TPedidoAlbaranes p;
    p.albaranes = notas({1, 2, 3});
    p.salida = outDirectPrinter;
    // The result counts printed documents; on failure the dialog texts are shown, since errors are
    // reported there and not thrown.
    EXPECT_EQ(ImprimeAlbaranes(TipoAlbaran::Entrada, database.connection(), ajustes, p), 3) << dialogs.texts().join(QStringLiteral(" | ")).toStdString();
    EXPECT_EQ(dialogs.progressStepTexts,
              QStringList({QStringLiteral("Imprimiendo 1 de 3"), QStringLiteral("Imprimiendo 2 de 3"), QStringLiteral("Imprimiendo 3 de 3")}));
    // The percentage printed before each note.
    EXPECT_EQ(dialogs.progressMaximum, 100);
    // Before the third note two of three are done, 66.67 %, so 67 shows that the share is rounded,
    // not cut.
    EXPECT_EQ(dialogs.progressSteps, QList<int>({0, 33, 67}));
    ASSERT_EQ(salida.documentos.size(), 3);
    EXPECT_TRUE(salida.documentos[1].startsWith(QStringLiteral("impresora: F1 2"))) << salida.documentos[1].toStdString();
    EXPECT_TRUE(salida.documentos[1].contains(QStringLiteral("Linea 2")));
    // Proves that the detail band is filtered by note; without the link all the lines would appear
    // under it.
    EXPECT_FALSE(salida.documentos[1].contains(QStringLiteral("Linea 1")));
    EXPECT_EQ(salida.copias, QList<int>({2, 2, 2}));
}

TEST_F(ImpresionAlbaranesTest, TodosEnUnDocumento)
{
    formato(1, 1);
    TPedidoAlbaranes p;
    p.albaranes = notas({1, 3});
    p.combinar = true;
    p.copias = 1;
    p.salida = outDirectPrinter;
    // Two notes count as one here because the result is the number of documents, not of notes.
    EXPECT_EQ(ImprimeAlbaranes(TipoAlbaran::Entrada, database.connection(), ajustes, p), 1);
    ASSERT_EQ(salida.documentos.size(), 1);
    // The master band repeats for each note with its own lines directly below it, and note 2,
    // which was not asked for, is absent.
    EXPECT_EQ(salida.documentos[0], QStringLiteral("impresora: F1 1 Linea 1 F1 3 Linea 3"));
}

TEST_F(ImpresionAlbaranesTest, SinFormatoOSinLineasSeDiceYSigue)
{
    TPedidoAlbaranes p;
    p.albaranes = notas({1, 4});
    p.salida = outDirectPrinter;
    // The failure of the first note does not stop the run: both are tried, one message each, and
    // nothing counts as printed.
    EXPECT_EQ(ImprimeAlbaranes(TipoAlbaran::Entrada, database.connection(), ajustes, p), 0);
    ASSERT_EQ(dialogs.shown.size(), 2);
    EXPECT_EQ(dialogs.shown[0].text, QStringLiteral("Ha ocurrido un error imprimiendo el albarán de entrada 2024/E/00001.\r\n"
                                                    "No existe un formato de albarán de entrada configurado."));
    // Note 4 lacks a format as well, yet the message is about its lines, so the lines are checked
    // before the format.
    EXPECT_TRUE(dialogs.shown[1].text.endsWith(QStringLiteral("No existen líneas imprimibles en este albarán de entrada.")));
    // Another format asked for still prints.
    formato(5, 0);
    // Format 5 is registered as not default, so it is found because the request names it.
    p.modelo = 5;
    p.albaranes = notas({1});
    EXPECT_EQ(ImprimeAlbaranes(TipoAlbaran::Entrada, database.connection(), ajustes, p), 1);
}

TEST_F(ImpresionAlbaranesTest, ElCorreoVaAlContactoQueEligeLaBaseDeDatos)
{
    formato(1, 1);
    exec(QStringLiteral("UPDATE CLIENTES SET EMAIL = 'general@cliente.es', CONTACTOPRINCIPAL = 2 WHERE CODIGO = 7"));
    exec(QStringLiteral("INSERT INTO CONTACTOS (EMPRESA, CODIGO, NUMCONTACTO, NOMBRE, EMAIL) VALUES (1, 7, 2, 'Ana', 'ana@cliente.es')"));
    ajustes.EmailConfigGeneral.EmailTipoEnvio = QStringLiteral("MAPI");
    TPedidoAlbaranes p;
    p.albaranes = notas({1});
    // The request leaves salida at its default, which leads to Preview; that is where the recorder
    // takes the address.
    ASSERT_EQ(ImprimeAlbaranes(TipoAlbaran::Entrada, database.connection(), ajustes, p), 1);
    ASSERT_EQ(salida.destinatarios.size(), 1);
    EXPECT_EQ(salida.destinatarios[0], QStringLiteral("ana@cliente.es")) << "the main contact before the customer's own address";
    EXPECT_EQ(salida.sistemas[0], emsMAPI);
    // The main contact stays but has no address now, so the customer's general one must be used.
    exec(QStringLiteral("UPDATE CONTACTOS SET EMAIL = NULL"));
    ASSERT_EQ(ImprimeAlbaranes(TipoAlbaran::Entrada, database.connection(), ajustes, p), 1);
    // value(1) gives an empty string if no second preview came, so the test fails cleanly instead
    // of reading past the list.
    EXPECT_EQ(salida.destinatarios.value(1), QStringLiteral("general@cliente.es"));
}

TEST(NombreExportacion, UnaNotaOVarias)
{
    // The customer's name keeps its final dot, hence two dots before pdf.
    EXPECT_EQ(NombreExportacionAlbaran(TipoAlbaran::Entrada, QStringLiteral("2024/E/00001"), QStringLiteral("Cliente S.L.")),
              QStringLiteral("2024/E/00001 - Cliente S.L..pdf"));
    // With neither number nor name the kind of note starts the file name; the rest is left open
    // here.
    EXPECT_TRUE(NombreExportacionAlbaran(TipoAlbaran::Salida, QString(), QString()).startsWith(QStringLiteral("AlbaranSalida_")));
}

} // namespace
