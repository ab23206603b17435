// The demo company prints one document of every report kind with its own report models, to PDF:
// the printout, read back with pdftotext, shows the document's key figures as the database holds
// them. The kinds a template prints on its own are printed with the template's statements; the
// others (tariffs, listings, the received invoice, the invoice status, the port documents) with
// the data the program's own modules give them, as their windows print them.
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "apps/velmora/tests/ProgramaDemo.h"
#include "core/tests/DocumentosImpresos.h"
#include "masterdata/Tarifas.h"
#include "output/ReportExpression.h"
#include "sales/ListadosFacturas.h"
#include "treasury/CopiaFacturaAjena.h"
#include "treasury/EstadoFact.h"
#include "treasury/ImpresionFacturasAjenas.h"
#include "treasury/ListadosFacturasAjenas.h"
#include "trips/DModGrupajes.h"
#include "trips/ImpresionOrdenes.h"
#include "trips/ImpresionValenciaport.h"
#include "trips/ViajesListados.h"

using namespace impresos;
using masterdata::MetodoTarifa;
using masterdata::TDMTarifas;
using masterdata::TipoTitular;

namespace {

// Fixture for the printing test: reads expected figures straight from the demo database and
// collects the PDFs in one temporary folder, so the checks don't depend on the modules under test
// for most of their figures.
class InformesDemo : public ProgramaDemo {
protected:
    QVariant valor(const QString& sql) { return testsupport::scalar(database.connection(), sql); }
    // Takes a whole SELECT of one value and wraps it as a scalar subquery over RDB$DATABASE,
    // Firebird's one-row table. The cast to two decimals makes it readable as Currency, and
    // toDisplayString(2) gives the text searched for in the printout. The argument must be a
    // single-column, single-row SELECT with no trailing semicolon.
    QString dineroDe(const QString& sql)
    {
        return QString::fromStdString(valor(QStringLiteral("SELECT CAST((%1) AS NUMERIC(18,2)) FROM RDB$DATABASE").arg(sql))
                                          .value<Currency>().toDisplayString(2));
    }
    // The default model of a kind in the demo company.
    int modelo(int tipo)
    {
        return valor(QStringLiteral("SELECT FIRST 1 CODIGO FROM INFORMESIMPRESION WHERE EMPRESA = 1 AND TIPO = %1 "
                                    "AND COALESCE(DESACTIVADO, 0) = 0 ORDER BY PORDEFECTO DESC, CODIGO").arg(tipo)).toInt();
    }
    // A printer writing its PDF into the test's folder.
    void aPdf(TVelMultiprint& p, const QString& nombre)
    {
        p.OutputPrinter = outPDF;
        // QTemporaryDir::path() has no trailing separator, so it is added here for a file name to
        // follow directly.
        p.ExportFilepath = carpeta.path() + u'/';
        // The listings pass an empty name and are then looked up under a fixed one, such as
        // "Listado Facturas.pdf"; the port documents pass their own name.
        p.SetExportFilename(nombre);
    }
    QString pdf(const QString& nombre) const { return carpeta.filePath(nombre); }

    // Deleted with its contents when the fixture is destroyed, so a PDF must be read back before
    // the test ends.
    QTemporaryDir carpeta;
};

// One tariff kind: its owner, pricing method, title and the table whose first line it shows.
struct Tarifa {
    int tipo;
    TipoTitular titular;
    MetodoTarifa metodo;
    const char* titulo;
    const char* tabla;        // the lines' table
    const char* columna;      // its owner's column
    const char* texto;        // a column of the line the printout shows as text (or null)
};

// Four pricing methods for each of three owner types. A row's table and column must belong to its
// owner type and method: the test picks the owner from the table but reads the lines through
// TDMTarifas, so a mismatched row could choose an owner without lines. The owner column's name is
// not uniform: the carrier and driver weight tables drop the COD prefix.
const Tarifa kTarifas[] = {
    {9, TipoTitular::Cliente, MetodoTarifa::Kilometraje, "Tarifa por kilometraje", "TARIFAKM", "CODCLIENTE", nullptr},
    {10, TipoTitular::Cliente, MetodoTarifa::Trayecto, "Tarifa por trayecto", "TARIFAORIGENDESTINO", "CODCLIENTE", nullptr},
    {11, TipoTitular::Cliente, MetodoTarifa::Concepto, "Tarifa por concepto", "TARIFACONCEPTO", "CODCLIENTE", "CONCEPTO"},
    {36, TipoTitular::Cliente, MetodoTarifa::Peso, "Tarifa por peso", "TARIFAPESO", "CODCLIENTE", nullptr},
    {21, TipoTitular::Transportista, MetodoTarifa::Kilometraje, "Tarifa por kilometraje", "TARIFAKMTRANSPORTISTA", "CODTRANSPORTISTA", nullptr},
    {22, TipoTitular::Transportista, MetodoTarifa::Trayecto, "Tarifa por trayecto", "TARIFAORIGENDESTINOTRANSPOR", "CODTRANSPORTISTA", nullptr},
    {23, TipoTitular::Transportista, MetodoTarifa::Concepto, "Tarifa por concepto", "TARIFACONCEPTOTRANSPORTISTA", "CODTRANSPORTISTA", "CONCEPTO"},
    {37, TipoTitular::Transportista, MetodoTarifa::Peso, "Tarifa por peso", "TARIFATRANSPESO", "TRANSPORTISTA", nullptr},
    {24, TipoTitular::Conductor, MetodoTarifa::Kilometraje, "Tarifa por kilometraje", "TARIFAKMCONDUCTOR", "CODCONDUCTOR", nullptr},
    {25, TipoTitular::Conductor, MetodoTarifa::Trayecto, "Tarifa por trayecto", "TARIFAORIGENDESTINOCONDUCTOR", "CODCONDUCTOR", nullptr},
    {26, TipoTitular::Conductor, MetodoTarifa::Concepto, "Tarifa por concepto", "TARIFACONCEPTOCONDUCTOR", "CODCONDUCTOR", "CONCEPTO"},
    {38, TipoTitular::Conductor, MetodoTarifa::Peso, "Tarifa por peso", "TARIFACONDPESO", "CONDUCTOR", nullptr},
};

} // namespace

TEST_F(InformesDemo, CadaTipoDeInformeImprimeUnDocumentoDeLaDemostracionConSusCifras)
{
    // The skip comes before any printing, since without pdftotext no PDF could be checked.
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty()) GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
    ASSERT_TRUE(carpeta.isValid());
    TContextoSesion& sesion = dm.Contexto();
    // Kinds whose PDF was found and read. comprueba fills it and the closing loop compares it with
    // the table of report kinds, so a block that prints without calling comprueba leaves its kind
    // reported as not printed.
    QSet<int> impresos;
    // An ASSERT inside a lambda returns from the lambda only, so when a PDF is absent the test
    // goes on with the next kinds, and this one stays out of the set unless another document of it
    // is found. Texts not found are EXPECT failures: all of them are reported, with the start of
    // the printout, and the kind still counts as printed.
    const auto comprueba = [&](int tipo, const char* que, const QString& fichero, const QStringList& esperados) {
        SCOPED_TRACE(que);
        ASSERT_TRUE(QFile::exists(fichero)) << "no PDF of kind " << tipo;
        const QString texto = pdfTexto(fichero);
        for (const QString& e : esperados) EXPECT_TRUE(texto.contains(e)) << e.toStdString() << "\n" << texto.left(1500).toStdString();
        impresos.insert(tipo);
    };

    // The kinds their templates print on their own, with the demo company's models.
    for (const Documento& d : kDocumentos) {
        SCOPED_TRACE(d.que);
        if (d.tipo == 33) continue;   // below, with the groupage module's data as its window prints it
        // The set's size tells apart two consecutive documents of the same new kind: if the first
        // is named with 4, its insertion makes the next one 5.
        const QString fichero = pdf(QStringLiteral("tipo-%1-%2.pdf").arg(d.tipo).arg(impresos.size()));
        const Impreso r = imprime(database.connection(), d, 1, fichero);
        // Unlike the assertions inside comprueba, this one ends the whole test when a template
        // fails to print.
        ASSERT_TRUE(r.fallo.isEmpty()) << r.fallo.toStdString();
        comprueba(d.tipo, d.que, fichero, r.esperados);
    }

    // A groupage of the demo with the carrier and the trips it takes, as the groupage window prints it.
    {
        // Joins the three values with '|' so that one scalar query brings them all. With no
        // groupage, or a NULL among the values, the text is empty and splits into a single part,
        // which the size check below catches. The inner join leaves out groupages without a known
        // carrier.
        const QStringList g = valor(QStringLiteral("SELECT FIRST 1 G.ANO || '|' || G.CODIGO || '|' || T.NOMBRE FROM GRUPAJES G JOIN TRANSPORTISTAS T "
                                                   "ON T.EMPRESA = G.EMPRESA AND T.CODIGO = G.CODTRANSPORTISTA WHERE G.EMPRESA = 1 "
                                                   "ORDER BY G.ANO, G.CODIGO")).toString().split(u'|');
        ASSERT_EQ(g.size(), 3) << "the demo has no groupage";
        // Declared before the printer, which receives the addresses of its record sets, so it
        // outlives the printer at the end of the block. The same holds for empresaRow.
        TDMGrupajes grupajes(sesion);
        db::RecordSet empresaRow;
        empresaRow.setSelectSql(QStringLiteral("SELECT * FROM EMPRESAS WHERE CODIGO = 1"));
        empresaRow.open(database.connection());
        TVelMultiprint impresora;
        impresora.SetConnection(&database.connection());
        impresora.SetDataset(QStringLiteral("Grupaje"), &grupajes.GrupajeImprimir(g[0].toInt(), g[1].toInt()));
        // Takes no key, unlike GrupajeImprimir, so it is called after that one has been given the
        // groupage.
        impresora.SetDataset(QStringLiteral("GrupajeTrayectos"), &grupajes.GrupajeTrayectosImprimir());
        impresora.SetDataset(QStringLiteral("Empresa"), &empresaRow);
        PedidoImpresion pedido;
        pedido.codigoTipo = 33;
        pedido.destino = outPDF;
        pedido.fichero = pdf(QStringLiteral("grupaje.pdf"));
        ASSERT_TRUE(ImprimeConModelo(impresora, database.connection(), 1, pedido));
        // The number is padded with zeros to five digits: year 2026 and code 7 are searched for as
        // "Grupaje 2026-00007".
        comprueba(33, "hoja de grupaje", pedido.fichero,
                  {QStringLiteral("HOJA DE GRUPAJE"), QStringLiteral("Grupaje %1-%2").arg(g[0]).arg(g[1].toInt(), 5, 10, QLatin1Char('0')),
                   QStringLiteral("Transportista: ") + g[2]});
    }

    // Tariffs of customers, carriers and drivers: the lines of one tariff of each, as its window
    // gives them.
    for (const Tarifa& t : kTarifas) {
        SCOPED_TRACE(t.tipo);
        const QString tabla = QString::fromLatin1(t.tabla), columna = QString::fromLatin1(t.columna);
        // Taking the owner from the lines' table ensures it has at least one line of this kind.
        // MIN over no rows is NULL, which becomes 0 and fails the next assertion.
        const int titular = valor(QStringLiteral("SELECT MIN(%1) FROM %2 WHERE EMPRESA = 1").arg(columna, tabla)).toInt();
        ASSERT_GT(titular, 0) << "the demo has no tariff of kind " << t.tipo;
        TDMTarifas tarifas(database.connection(), t.titular);
        tarifas.AbreTarifas(1, titular);
        ASSERT_FALSE(tarifas.Cabeceras().isEmpty());
        db::RecordSet& lineas = tarifas.Lineas(t.metodo);
        // The owner was found by its lines in any of its tariffs, while this set holds those the
        // module gives after AbreTarifas, so it can still be empty and is checked before row 0 is
        // read.
        ASSERT_GT(lineas.rowCount(), 0) << "kind " << t.tipo;
        // The amount goes through the report engine's own formatter with "n4", so the expected
        // text follows its rules for decimals and separators instead of repeating them here.
        QStringList esperados{QString::fromUtf8(t.titulo), report::value::format(lineas.valueAt(0, lineas.fieldIndex(QStringLiteral("IMPORTE"))), QStringLiteral("n4"))};
        if (t.texto) esperados << lineas.valueAt(0, lineas.fieldIndex(QString::fromLatin1(t.texto))).toString();
        TVelMultiprint impresora;
        impresora.SetConnection(&database.connection());
        impresora.SetDataset(QStringLiteral("Lineas"), &lineas);
        const QString descripcion = QStringLiteral("Tarifa %1 del titular %2").arg(t.tipo).arg(titular);
        // The description is made up here and passed as a parameter, so finding it in the PDF
        // shows that the parameter reached the report. For kind 9 and owner 3 it reads "Tarifa 9
        // del titular 3".
        esperados << descripcion;
        impresora.SetReportParam(QStringLiteral("PTextoDescripcionListado"), descripcion);
        impresora.SetReportParam(QStringLiteral("EMPRESA"), 1);
        // CLIENTE carries the owner's code for carriers and drivers too, not just for customers.
        impresora.SetReportParam(QStringLiteral("CLIENTE"), titular);
        impresora.SetReportParam(QStringLiteral("TARIFA"), tarifas.Cabeceras().value(QStringLiteral("IDTARIFA")));
        PedidoImpresion pedido;
        pedido.codigoTipo = t.tipo;
        pedido.destino = outPDF;
        pedido.fichero = pdf(QStringLiteral("tarifa-%1.pdf").arg(t.tipo));
        ASSERT_TRUE(ImprimeConModelo(impresora, database.connection(), 1, pedido)) << "kind " << t.tipo;
        comprueba(t.tipo, t.titulo, pedido.fichero, esperados);
    }

    // The issued invoices' listing and summary, and the received invoices', as their option
    // windows print them: every invoice of the demo's years.
    const QDate desde(2000, 1, 1), hasta(2099, 12, 31);
    {
        sales::TDMFacturasListados l(sesion);
        sales::TFiltroListadoFacturas f;
        f.filtrado = QStringLiteral("Fecha");
        f.desde = desde;
        f.hasta = hasta;
        TVelMultiprint p;
        aPdf(p, QString());
        // Receives the model's code, not the kind: modelo(5) finds the model to use for kind 5.
        l.Imprime(p, modelo(5), f);
        comprueba(5, "listado de facturas", pdf(QStringLiteral("Listado Facturas.pdf")),
                  {QStringLiteral("Total listado (%1 facturas)").arg(valor(QStringLiteral("SELECT COUNT(*) FROM FACTURAS WHERE EMPRESA = 1")).toInt()),
                   dineroDe(QStringLiteral("SELECT SUM(TOTAL) FROM FACTURAS WHERE EMPRESA = 1"))});
        // The same filter object is reused with its three fields replaced, while the printer is a
        // new one, so nothing set for the listing carries over into the summary.
        f.filtrado = QStringLiteral("Resumen Facturas");
        f.desde = QDate(2026, 1, 1);
        f.hasta = QDate(2026, 12, 31);
        TVelMultiprint r;
        aPdf(r, QString());
        l.Imprime(r, modelo(46), f);
        // The summary is filtered by date but the expected figures by ANO = 2026, so the two agree
        // only while each invoice's ANO is the year of its date. Customers are counted once each:
        // three invoices of one customer add 1.
        comprueba(46, "resumen de facturas", pdf(QStringLiteral("Resumen Facturas.pdf")),
                  {QStringLiteral("Total (%1 clientes)").arg(valor(QStringLiteral("SELECT COUNT(DISTINCT CLICODIGO) FROM FACTURAS WHERE EMPRESA = 1 AND ANO = 2026")).toInt()),
                   dineroDe(QStringLiteral("SELECT SUM(TOTAL) FROM FACTURAS WHERE EMPRESA = 1 AND ANO = 2026"))});
    }
    {
        treasury::TDMFacturasAjenasListado l(sesion);
        treasury::TFiltroListadoFacturasAjenas f;
        f.tipo = QStringLiteral("Fecha");
        f.desde = desde;
        f.hasta = hasta;
        TVelMultiprint p;
        aPdf(p, QString());
        l.Imprime(p, modelo(4), f);
        comprueba(4, "listado de facturas recibidas", pdf(QStringLiteral("Listado Facturas Recibidas.pdf")),
                  {QStringLiteral("Total listado (%1 facturas)").arg(valor(QStringLiteral("SELECT COUNT(*) FROM FACTURASAJENAS WHERE EMPRESA = 1")).toInt()),
                   dineroDe(QStringLiteral("SELECT SUM(TOTAL) FROM FACTURASAJENAS WHERE EMPRESA = 1"))});
        f.tipo = QStringLiteral("Resumen Facturas");
        f.desde = QDate(2026, 1, 1);
        f.hasta = QDate(2026, 12, 31);
        TVelMultiprint r;
        aPdf(r, QString());
        l.Imprime(r, modelo(47), f);
        // An issuer is identified by its type and code together: code 5 under two types counts as
        // two issuers. The subquery is there because COUNT(DISTINCT ...) takes a single
        // expression.
        comprueba(47, "resumen de facturas recibidas", pdf(QStringLiteral("Resumen Facturas Recibidas.pdf")),
                  {QStringLiteral("Total (%1 emisores)").arg(valor(QStringLiteral("SELECT COUNT(*) FROM (SELECT DISTINCT TIPOPROVEEDOR, ACREPROVCODIGO "
                                                                                  "FROM FACTURASAJENAS WHERE EMPRESA = 1 AND ANO = 2026)")).toInt())});
    }
    // The trips' listing of the last months.
    {
        TDMViajesListados l(sesion);
        TFiltroListadoViajes f;
        f.tipo = TTipoListadoViajes::Fechas;
        f.desde = desde;
        f.hasta = hasta;
        TVelMultiprint p;
        p.OutputPrinter = outPDF;   // into the company's upload folder, as the listing window writes it
        l.Imprime(p, modelo(2), f);
        // ExportFilepath is read after Imprime because the test doesn't set it: the folder is the
        // one the listing has put in the printer.
        const QString fichero = QDir(p.ExportFilepath).filePath(QStringLiteral("Listado Viajes.pdf"));
        comprueba(2, "listado de viajes", fichero,
                  {QStringLiteral("Total (%1 viajes)").arg(valor(QStringLiteral("SELECT COUNT(*) FROM VIAJES WHERE EMPRESA = 1")).toInt())});
        // This PDF lies outside the temporary folder, so it is removed by hand. The line also runs
        // when comprueba fails, since its assertion leaves only the lambda.
        QFile::remove(fichero);
    }
    // A received invoice with its lines, as the received invoice window prints it.
    {
        // Takes the invoice with the highest number of the latest year. An empty SERIE still gives
        // three parts, as split keeps empty ones: "2026||7" becomes "2026", "" and "7".
        const QStringList f = valor(QStringLiteral("SELECT FIRST 1 ANO || '|' || SERIE || '|' || NUMERO FROM FACTURASAJENAS "
                                                   "WHERE EMPRESA = 1 ORDER BY ANO DESC, NUMERO DESC")).toString().split(u'|');
        ASSERT_EQ(f.size(), 3);
        // Tail shared by the two expected-value queries, so both read the invoice that is printed.
        // It starts with a space because it is appended directly to the column name.
        const QString donde = QStringLiteral(" FROM FACTURASAJENAS WHERE EMPRESA = 1 AND ANO = %1 AND SERIE = '%2' AND NUMERO = %3")
                                  .arg(f[0].toInt()).arg(f[1]).arg(f[2].toInt());
        treasury::TFacturaAjenaOpcionesImprimir imp(sesion);
        // The result must be 1 for the one invoice key given.
        ASSERT_EQ(imp.Imprimir({{1, f[0].toInt(), f[1], f[2].toInt()}}, 0, true, outPDF, QStringLiteral("recibida.pdf"),
                               carpeta.path() + u'/'),
                  1);
        comprueba(20, "factura recibida", pdf(QStringLiteral("recibida.pdf")),
                  {valor(QStringLiteral("SELECT FACTURANUMERO") + donde).toString(), dineroDe(QStringLiteral("SELECT TOTAL") + donde)});
    }
    // The invoice status listing of the due items still to settle, as its window prints them.
    {
        treasury::TDMEstadoFact e(sesion);
        treasury::TFiltroEstadoFact f;
        f.ano = QStringLiteral("Todos");
        f.contraTipo = QStringLiteral("Todos");
        // Loads the rows for the filter, so it has to run before EstadoFact() is read.
        e.RefrescaGrid(f);
        db::RecordSet& lista = e.EstadoFact();
        // Brings in all the rows first, because rowCount() is later compared with the total the
        // report prints.
        lista.fetchAll();
        ASSERT_GT(lista.rowCount(), 0);
        db::RecordSet empresaRow;
        empresaRow.setSelectSql(QStringLiteral("SELECT * FROM EMPRESAS WHERE CODIGO = 1"));
        empresaRow.open(database.connection());
        TVelMultiprint impresora;
        impresora.SetConnection(&database.connection());
        impresora.SetDataset(QStringLiteral("EstadoFact"), &lista);
        impresora.SetDataset(QStringLiteral("Empresa"), &empresaRow);
        impresora.SetReportParam(QStringLiteral("FiltroTexto"), QStringLiteral("Todos los vencimientos pendientes"));
        PedidoImpresion pedido;
        pedido.codigoTipo = TipoInformeImpresion(5);
        pedido.destino = outPDF;
        pedido.fichero = pdf(QStringLiteral("estado.pdf"));
        ASSERT_TRUE(ImprimeConModelo(impresora, database.connection(), 1, pedido));
        // The kind is whatever TipoInformeImpresion returned, so it is taken from the request
        // instead of being written again as a number.
        comprueba(pedido.codigoTipo, "estado de facturas", pedido.fichero,
                  {QStringLiteral("Total listado (%1 vencimientos)").arg(lista.rowCount()), QStringLiteral("Todos los vencimientos pendientes")});
        // Closed only after the printing and the count, since lista refers to the module's own
        // record set.
        e.Cierra();
    }
    // The Valencia port documents of the trips the port messages are linked to.
    for (const auto& [documento, tipo, titulo] :
         {std::tuple{vpdIT, 30, "INSTRUCCIONES DE TRANSPORTE"}, std::tuple{vpdOE, 31, "ORDEN DE ENTREGA"}, std::tuple{vpdOA, 32, "ORDEN DE ADMISIÓN"}}) {
        SCOPED_TRACE(titulo);
        bool impreso = false;
        db::Transaction t(database.connection(), db::TransactionOptions{db::Isolation::ReadCommitted, true});
        // DISTINCT because several messages can be linked to one trip, which needs trying only
        // once.
        db::Query q(t, QStringLiteral("SELECT DISTINCT VIAJEANO, VIAJECODIGO FROM VALENCIAPORTRECIBIDO WHERE VIAJECODIGO IS NOT NULL "
                                      "ORDER BY 1, 2"));
        q.execute();
        QList<std::pair<int, int>> viajes;
        while (q.next()) viajes.append({q.field(0).asInt(), q.field(1).asInt()});
        // The trips are already copied to the list, so the query and its transaction end here and
        // the printing below runs without them open.
        q.close();
        t.commit();
        for (const auto& [ano, codigo] : viajes) {
            // A new object for each trip, so a failed attempt leaves nothing in the printer for
            // the next one. The printer p belongs to it and can't be used beyond this iteration.
            TViajesImpresion impresion(sesion);
            TVelMultiprint& p = impresion.Impresora();
            const QString nombre = QStringLiteral("vp-%1-%2.pdf").arg(tipo).arg(codigo);
            aPdf(p, nombre);
            QString fichero;
            // A false result means this trip gives no such document, and the next one is tried.
            // The first that prints is enough, hence the break at the end.
            if (!impresion.ImprimirValenciaport(1, ano, codigo, documento, outPDF, fichero)) continue;
            p.Print();
            // The title is decoded as UTF-8 because "ADMISIÓN" has a non-ASCII letter, which a
            // Latin-1 reading would turn into two wrong characters.
            comprueba(tipo, titulo, pdf(nombre),
                      {QString::fromUtf8(titulo), QStringLiteral("Transporte %1-%2").arg(ano).arg(codigo, 5, 10, QLatin1Char('0'))});
            impreso = true;
            break;
        }
        // An EXPECT, so that a document no trip can print doesn't stop the others from being
        // tried.
        EXPECT_TRUE(impreso) << "no trip of the demo prints " << titulo;
    }

    // Every kind the program prints has printed a document of the demo.
    db::Transaction t(database.connection(), db::TransactionOptions{db::Isolation::ReadCommitted, true});
    // The list of kinds comes from the database, not from this test: a kind added to
    // TIPOSDEINFORMES fails here until some block above prints it and registers it through
    // comprueba.
    db::Query k(t, QStringLiteral("SELECT CODIGO, NOMBRE FROM TIPOSDEINFORMES ORDER BY CODIGO"));
    k.execute();
    int tipos = 0;
    while (k.next()) {
        ++tipos;
        EXPECT_TRUE(impresos.contains(k.field(0).asInt())) << "kind " << k.field(0).asInt() << " " << k.field(1).asString().toStdString()
                                                           << " printed nothing";
    }
    // Guards against a table that is empty or cut short, with which the loop above would pass
    // having checked little or nothing. Kinds added later don't break it, as it is only a lower
    // limit.
    EXPECT_GE(tipos, 49);
}
