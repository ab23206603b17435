// A company created in the company settings module prints every document from its default
// models: each printout, made to PDF through the model printing call, shows the document's key
// fields and totals as the database holds them. Report kinds reach older databases.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>

#include "base/Currency.h"
#include "core/CatalogoPermisos.h"
#include "core/ContextoSesion.h"
#include "core/DMEmpresa.h"
#include "core/Empresa.h"
#include "db/Connection.h"
#include "db/Query.h"
#include "db/Transaction.h"
#include "output/DModInformes.h"
#include "output/ImpresionModelo.h"
#include "output/ReportTemplate.h"
#include "output/VelMultiprint.h"
#include "testsupport/DemoEmpresa.h"
#include "testsupport/EligeModelo.h"
#include "testsupport/TestDatabase.h"
#include "core/tests/DocumentosImpresos.h"

using testsupport::TestDatabase;

namespace {

using namespace impresos;

// Gives each test the demo data of company 1, completed with the documents it lacks, and a second
// company created through TDMEmpresa, whose code is kept in nueva. The tests look at that new
// company's report models, so they depend on what saving a company adds to the database.
class InformesEmpresaNueva : public ::testing::Test {
protected:
    void SetUp() override
    {
        testsupport::llenaDemo(db.connection());
        TAjustesEmpresa e;
        e.EmpresaCodigo = 1;
        sesion.EstableceEmpresa(e);
        // The demo has no cheques: one issued to a carrier.
        testsupport::exec(db.connection(), QStringLiteral(
            "INSERT INTO CHEQUES (EMPRESA, ANO, CODIGO, FECHAEMISION, FECHAVENCIMIENTO, IMPORTE, TIPORECEPTOR, NOMBRERECEPTOR, "
            "CHEQUE, CHEQUEDC, DOMICILIO, LUGAREMISION, IMPORTEENLETRAS) VALUES (1, 2026, 7, '2026-06-15', '2026-07-15', 1234.56, "
            "'Transportista', 'Transportes Levante S.L.', '4471023', '5', 'Av. del Puerto 12, Valencia', 'Valencia', "
            "'mil doscientos treinta y cuatro euros con cincuenta y seis céntimos')"));
        // The demo's groupages carry no legs yet: the first one takes three trip lines.
        testsupport::exec(db.connection(), QStringLiteral(
            "UPDATE VIAJESLINEAS L SET L.GRUPAJEANO = (SELECT FIRST 1 G.ANO FROM GRUPAJES G WHERE G.EMPRESA = 1 ORDER BY G.ANO, G.CODIGO), "
            "L.GRUPAJECODIGO = (SELECT FIRST 1 G.CODIGO FROM GRUPAJES G WHERE G.EMPRESA = 1 ORDER BY G.ANO, G.CODIGO), L.GRUPAJEORDEN = L.CODVIAJE "
            "WHERE L.EMPRESA = 1 AND L.NUMEROLINEA = 1 AND L.CODVIAJE IN (SELECT FIRST 3 V.CODIGO FROM VIAJES V WHERE V.EMPRESA = 1 "
            "AND V.ANO = L.ANO ORDER BY V.CODIGO) AND L.ANO = (SELECT MIN(ANO) FROM VIAJES WHERE EMPRESA = 1)"));
        // Nor quotations or customer delivery notes: one of each with two lines.
        for (const char* tabla : {"PRESUPUESTOS", "ALBARANES"}) {
            // A table name cannot be a bound parameter, so it is put into the text. The same name
            // with LINEAS appended gives the table of lines, as in PRESUPUESTOS and
            // PRESUPUESTOSLINEAS.
            const QString t = QString::fromLatin1(tabla);
            // The totals agree with the two lines below: 1600 + 250 = 1850 as subtotal and taxable
            // base, 21 % of it is 388.50, and together they make 2238.50. Change a line and these
            // figures have to change too.
            testsupport::exec(db.connection(), QStringLiteral(
                "INSERT INTO %1 (EMPRESA, ANO, SERIE, NUMERO, FECHA, CLICODIGO, CLIRAZONSOCIAL, CLIDIRECCION, CLICODIGOPOSTAL, CLILOCALIDAD, "
                "CLINIFCIF, TITULO, SUBTOTAL, BASEIMPONIBLE, IVATOTAL, TOTAL) VALUES (1, 2026, 'P', 12, '2026-06-20', 1, "
                "'Cerámicas del Turia S.A.', 'C/ del Puerto 3', '46024', 'Valencia', 'A46000001', 'Transporte de azulejos a Lyon', "
                "1850, 1850, 388.50, 2238.50)").arg(t));
            // Company, year, series and number (1, 2026, 'P', 12) repeat the header's key, which
            // ties the line to its document.
            testsupport::exec(db.connection(), QStringLiteral(
                "INSERT INTO %1LINEAS (EMPRESA, ANO, SERIE, NUMERO, CODIGOLINEA, ORDEN, CONCEPTO, UNIDADES, PRECIO, IMPORTE, TIPOIVA, IMPRIMIBLE) "
                "VALUES (1, 2026, 'P', 12, 1, 1, 'Porte completo Valencia - Lyon', 1, 1600, 1600, 21, 1)").arg(t));
            // Two units at 125 make the 250 of this line, so a printout can show a quantity other
            // than 1.
            testsupport::exec(db.connection(), QStringLiteral(
                "INSERT INTO %1LINEAS (EMPRESA, ANO, SERIE, NUMERO, CODIGOLINEA, ORDEN, CONCEPTO, UNIDADES, PRECIO, IMPORTE, TIPOIVA, IMPRIMIBLE) "
                "VALUES (1, 2026, 'P', 12, 2, 2, 'Paralización en destino', 2, 125, 250, 21, 1)").arg(t));
        }
        // A new company, as the company settings window saves it.
        TDMEmpresa dm(sesion);
        dm.NuevaEmpresa();
        // NuevaEmpresa has already assigned the code, so it can be read before the record is
        // saved.
        nueva = dm.Codigo();
        dm.Empresa().setValue(QStringLiteral("RAZONSOCIAL"), QStringLiteral("Transportes Nuevos S.L."));
        dm.Guardar();
    }

    // Declared first, so it is set up before the database and the session and is torn down after
    // them.
    testsupport::CasaTemporal casa;   // the new company's folders, on a server's database
    TestDatabase db{TestDatabase::Transportes};
    TContextoSesion sesion{db.connection(), db.connection()};
    int nueva = 0;
};

} // namespace

TEST_F(InformesEmpresaNueva, EveryKindHasADefaultModelWhoseTemplateShipsAndLoads)
{
    ASSERT_GT(nueva, 1);
    // Every kind the model window lists has exactly one default model, but kind 7: the cheques
    // and movements and the analytics print it, so it has one model of each and no default.
    QList<int> tipos;
    {
        // The braces end the query and its transaction before the same connection is used for the
        // models below. q is declared after t, so it is destroyed first.
        db::Transaction t(db.connection());
        db::Query q(t, QStringLiteral("SELECT T.CODIGO, (SELECT COUNT(*) FROM INFORMESIMPRESION I WHERE I.EMPRESA = :E AND I.TIPO = T.CODIGO "
                                      "AND I.PORDEFECTO = 1) AS N FROM TIPOSDEINFORMES T ORDER BY T.CODIGO"));
        q.bind(QStringLiteral("E"), nueva);
        q.execute();
        while (q.next()) {
            // Kind 7 must have no default at all, and every other kind exactly one: both a missing
            // model and a duplicate default fail here.
            EXPECT_EQ(q["N"].asInt(), q["CODIGO"].asInt() == 7 ? 0 : 1) << "kind " << q["CODIGO"].asInt();
            tipos << q["CODIGO"].asInt();
        }
    }
    // The same count as the list in the last test of this file: kinds 1 to 27, 30 to 42 and 44 to
    // 52, that is 27 + 13 + 9 = 49. More kinds are accepted.
    EXPECT_GE(tipos.size(), 49);
    const QList<ModeloInforme> cheques = ModelosInforme(db.connection(), nueva, {7});
    // The size is asserted before the elements are read, and the order of the two models is part
    // of the check.
    ASSERT_EQ(cheques.size(), 2);
    EXPECT_EQ(cheques[0].Nombre, QStringLiteral("Cheque o pagaré"));
    EXPECT_EQ(cheques[1].Nombre, QStringLiteral("Analítica"));
    for (int tipo : tipos) {
        QList<ModeloInforme> modelos;
        // A request by kind alone is resolved through the default model. Kind 7 has none, so both
        // its models are checked directly.
        if (tipo == 7) {
            modelos = cheques;
        } else {
            PedidoImpresion pedido;
            pedido.codigoTipo = tipo;
            const std::optional<ModeloInforme> m = ModeloDelPedido(db.connection(), nueva, pedido);
            ASSERT_TRUE(m) << "kind " << tipo;
            modelos << *m;
        }
        for (const ModeloInforme& m : modelos) {
            // An empty path means that the template was not found. The assertion stops the test
            // there, so load is only given a path that was resolved.
            const QString ruta = report::resolveTemplatePath(m.Ruta);
            ASSERT_FALSE(ruta.isEmpty()) << "kind " << tipo << ": " << m.Ruta.toStdString();
            EXPECT_NO_THROW(report::ReportTemplate::load(ruta)) << ruta.toStdString();
        }
    }
    // Saving the company again adds nothing.
    const int antes = testsupport::scalar(db.connection(), QStringLiteral("SELECT COUNT(*) FROM INFORMESIMPRESION WHERE EMPRESA = %1").arg(nueva)).toInt();
    TDMEmpresa dm(sesion);
    // Opens the company that already exists, so Guardar runs this time on one that has its models.
    // A save that added them again would raise the count taken above.
    dm.ModificarEmpresa(nueva);
    dm.Empresa().setValue(QStringLiteral("RAZONSOCIAL"), QStringLiteral("Transportes Nuevos y Renovados S.L."));
    dm.Guardar();
    EXPECT_EQ(testsupport::scalar(db.connection(), QStringLiteral("SELECT COUNT(*) FROM INFORMESIMPRESION WHERE EMPRESA = %1").arg(nueva)).toInt(), antes);
}

TEST_F(InformesEmpresaNueva, EachDocumentPrintsToPdfWithTheDatabasesFieldsAndTotals)
{
    // The test is skipped, not failed, on a machine without the tool.
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty()) GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
    QTemporaryDir carpeta;
    ASSERT_TRUE(carpeta.isValid());
    for (const Documento& d : kDocumentos) {
        // Adds the document's name to any failure inside this turn of the loop.
        SCOPED_TRACE(d.que);
        // The file name depends only on the kind, so two entries of the same kind use the same
        // path. The checks below work on the text held in r, not on the file.
        const Impreso r = imprime(db.connection(), d, nueva, carpeta.filePath(QStringLiteral("tipo-%1.pdf").arg(d.tipo)));
        // A document that fails to print is reported and the loop goes on, so one run shows every
        // document that is broken.
        if (!r.fallo.isEmpty()) {
            ADD_FAILURE() << r.fallo.toStdString();
            continue;
        }
        // An entry that names a model must have been offered both models of kind 7, in this order.
        // Any other entry must print without a choice being offered.
        if (d.modelo)
            EXPECT_EQ(r.ofrecidos, (QStringList{QStringLiteral("Cheque o pagaré"), QStringLiteral("Analítica")}));
        else
            EXPECT_TRUE(r.ofrecidos.isEmpty()) << "one default model: no picker";
        // Only the presence of each expected text is checked, not its position. On failure the
        // first 1500 characters of the printout are shown with it.
        for (const QString& e : r.esperados) EXPECT_TRUE(r.texto.contains(e)) << e.toStdString() << "\n" << r.texto.left(1500).toStdString();
    }
}

TEST(TiposDeInformes, AnOlderDatabaseGetsTheMissingKindsAndKeepsItsNames)
{
    TestDatabase db(TestDatabase::Transportes);
    // As an older database had them: fewer kinds, one renamed by its office.
    testsupport::exec(db.connection(), QStringLiteral("DELETE FROM TIPOSDEINFORMES WHERE CODIGO IN (2, 3, 13, 27, 50, 52)"));
    testsupport::exec(db.connection(), QStringLiteral("UPDATE TIPOSDEINFORMES SET NOMBRE = 'Factura de la oficina' WHERE CODIGO = 1"));
    // Has to put back the six deleted kinds and leave the existing rows as they are. The call at
    // the end also returns true although nothing is missing, so true does not mean that rows were
    // added.
    ASSERT_TRUE(ActualizaTiposInformes(db.connection()));
    // Every kind the program prints with, as the model window's "Tipo:" lists them.
    TDMInformes informes(db.connection(), 1);
    QList<int> listados;
    db::RecordSet& r = informes.TiposInformes();
    // r refers to a record set held by informes, so informes must outlive the loop.
    for (r.first(); !r.eof(); r.next()) listados << r.asInt(QStringLiteral("CODIGO"));
    // The six deleted kinds are among these. Numbers 28, 29 and 43 are not required, and extra
    // kinds do not fail the test.
    for (int tipo : {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 30, 31, 32, 33,
                     34, 35, 36, 37, 38, 39, 40, 41, 42, 44, 45, 46, 47, 48, 49, 50, 51, 52})
        EXPECT_TRUE(listados.contains(tipo)) << "kind " << tipo;
    // Kind 1 was present, so its changed name stays; kind 13 was deleted, so it comes back with
    // the program's own name.
    EXPECT_EQ(testsupport::scalar(db.connection(), QStringLiteral("SELECT NOMBRE FROM TIPOSDEINFORMES WHERE CODIGO = 1")).toString(),
              QStringLiteral("Factura de la oficina"));
    EXPECT_EQ(testsupport::scalar(db.connection(), QStringLiteral("SELECT NOMBRE FROM TIPOSDEINFORMES WHERE CODIGO = 13")).toString(),
              QStringLiteral("Albarán de transporte"));
    // Counted after the first update, so the second one is shown to insert no duplicates.
    const int n = testsupport::scalar(db.connection(), QStringLiteral("SELECT COUNT(*) FROM TIPOSDEINFORMES")).toInt();
    ASSERT_TRUE(ActualizaTiposInformes(db.connection()));
    EXPECT_EQ(testsupport::scalar(db.connection(), QStringLiteral("SELECT COUNT(*) FROM TIPOSDEINFORMES")).toInt(), n);
}
