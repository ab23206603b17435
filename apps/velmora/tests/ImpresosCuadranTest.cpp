// Every printed document adds up on paper. Each document the program prints with amounts is
// made through the program's own modules and windows on the demo company, with a discount, two
// VAT brackets, surcharge, withholding and a disbursement where its kind has them (and a negative
// variant where one exists), printed to PDF through the program's printing path with the
// company's installed templates, and read back with pdftotext: the printed parts add up to the
// printed total, each printed figure is the stored one, and nothing reads "ERROR" or "--".
#include <QDir>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>

#include "apps/velmora/tests/ProgramaDemo.h"
#include "base/Currency.h"
#include "base/UtilidadesImporteEnLetras.h"
#include "db/Query.h"
#include "db/Transaction.h"
#include "logistics/Albaranes.h"
#include "logistics/ImpresionAlbaranes.h"
#include "logistics/ImpresionReparaciones.h"
#include "logistics/Reparaciones.h"
#include "output/ImpresionModelo.h"
#include "output/ReportOutput.h"
#include "output/UtilidadesInformes.h"
#include "output/VelMultiprint.h"
#include "output/tests/ReportTestData.h"
#include "sales/DModDocumentoVenta.h"
#include "sales/DModFacturas.h"
#include "sales/FacturaRectificativa.h"
#include "sales/ImpresionDocumentosVenta.h"
#include "sales/SalidasFactura.h"
#include "sales/ui/VentanaFactura.h"
#include "testsupport/EligeModelo.h"
#include "treasury/Cheques.h"
#include "treasury/DModCobro.h"
#include "treasury/DModFacturasAjenas.h"
#include "treasury/ImpresionFacturasAjenas.h"
#include "treasury/ui/Cheques.h"
#include "treasury/ui/CobCobro.h"
#include "trips/DModGrupajes.h"
#include "trips/DModViajes.h"
#include "trips/ImpresionOrdenes.h"
#include "trips/ui/Grupaje.h"

namespace {

// Turns a literal written with a decimal point and no thousands marks, such as "12.345", into a
// Currency. The parse result is dereferenced directly, so the text must be a valid amount.
Currency dinero(const char* s) { return *Currency::parse(s); }
QVariant importe(const char* s) { return QVariant::fromValue(dinero(s)); }

// An amount as the printout writes it ("-1.234,567").
const QString kCifra = QStringLiteral("(-?\\d{1,3}(?:\\.\\d{3})*,\\d{2,8})");

// The thousands dots go first and only then does the comma become the decimal point; the other way
// round would delete the decimal point as well. "-1.234,50" turns into "-1234,50" and then
// "-1234.50". The text must come from a kCifra match.
Currency leeCifra(const QString& texto)
{
    return *Currency::parse(QString(texto).remove(u'.').replace(u',', u'.').toStdString());
}

// A figure read from the page: a pattern whose `@` marks stand for amounts, named in order.
// `todas` adds up every match into its one name; `opcional` reads 0 when the line is not printed.
struct Figura {
    // One name for each `@` in the pattern, in the same order: the first name takes the first
    // captured amount, and so on. A figure with `todas` uses its first name alone.
    QStringList nombres;
    QString patron;
    // Covers a line that is absent as a whole. An amount that is missing inside a line that was
    // found reads 0 without this flag.
    bool opcional = false;
    bool todas = false;
};

// What one printed document is expected to show: the functions that print a document fill it and
// compruebaImpreso() checks it. The names in `guardadas` and `sumas` are the ones given in
// `figuras`; a misspelt one in `guardadas` is passed over and a misspelt one in `sumas` counts as
// 0, so keep the three in step.
struct Impreso {
    QString pdf;
    QList<Figura> figuras;
    QMap<QString, Currency> guardadas;                 // stored figures by name
    QList<std::pair<QStringList, QString>> sumas;      // the parts add up to the total
    // Patterns with exactly three `@`, in the order units, price, amount. Anything else between
    // them, such as the VAT rate, is written out literally so that it takes no capture number.
    QList<QString> productos;                          // lines: units × price = amount (three amounts)
    QStringList textos;                                // printed as they stand
};

// The pattern is a regular expression in which each `@` becomes one capturing group. Extra
// grouping has to be written as "(?: )", because a plain parenthesis would shift the numbers by
// which the amounts are read.
QRegularExpression patron(const QString& p)
{
    return QRegularExpression(QString(p).replace(QStringLiteral("@"), kCifra));
}

// The lines of the documents with taxes: 21 % and 10 % lines, one priced with three decimals and
// one with a line discount (and insurance where the kind has it), and a disbursement.
struct LineaPrueba {
    const char *concepto, *unidades, *precio, *iva, *descuento, *seguro;
    int suplido;
};
// The price with three decimals is there to catch one printed short: 10 × 12.345 = 123.45, while a
// printed 12,35 would give 123,50 and fail the product check. The 5 % on 2 × 100 leaves 190 before
// insurance. The last line carries no VAT and is marked as a disbursement, so it tests the part of
// the total that lies outside the base.
const LineaPrueba kLineas[] = {{"Porte Valencia - Zaragoza", "10", "12.345", "21", "0", "0", 0},
                               {"Porte Valencia - Madrid", "1", "900", "21", "0", "0", 0},
                               {"Paralización en destino", "2", "100", "10", "5", "3", 0},
                               {"Tasa portuaria pagada por cuenta del cliente", "1", "55", "0", "0", "0", 1}};

// Fills the line being added; `signo` -1 gives the quantities of a credit note.
void ponLinea(db::RecordSet& r, const LineaPrueba& l, int signo = 1)
{
    r.setValue("CONCEPTO", QString::fromUtf8(l.concepto));
    r.setValue("TIPOIVA", importe(l.iva));
    r.setValue("SUPLIDO", l.suplido);
    // The sign goes on the units alone; price and percentages stay positive. With -1 the first
    // line is -10 × 12.345 = -123.45, so the product check holds for a credit note too.
    r.setValue("UNIDADES", QVariant::fromValue(dinero(l.unidades) * Currency::fromInt(signo)));
    r.setValue("PRECIO", importe(l.precio));
    r.setValue("DESCUENTO", importe(l.descuento));
    // This function serves the lines of several modules, and not each of them needs to have an
    // insurance column, so the field is looked up before it is set.
    if (r.fieldIndex(QStringLiteral("SEGURO")) >= 0) r.setValue("SEGURO", importe(l.seguro));
    r.post();
}

// The parts of a total every document with four tax brackets prints, and how they add up: the
// taxable lines with the discount give the base; the brackets' bases, VAT and surcharge add up to
// theirs; base, VAT, surcharge, withholding and disbursements make the total.
void bloqueImpuestos(Impreso& r, const QString& retencion, bool suplidos)
{
    // A part the document does not have is not printed: it reads 0, and so must the stored one.
    const bool opcional = true;
    // The bracket patterns contain their rate, so the 21 % and 10 % figures are found whatever
    // order the page prints them in. The surcharge at the end of a bracket is an optional group:
    // without it the third amount is captured empty and reads 0.
    r.figuras << Figura{{"suma"}, "Suma de conceptos @"} << Figura{{"descuento"}, "Descuento [\\d,]+ % @", opcional}
              << Figura{{"base"}, "Base imponible @"} << Figura{{"base21", "iva21", "re21"}, "IVA @ 21,00 % @(?: [\\d,]+ % @)?"}
              << Figura{{"base10", "iva10", "re10"}, "IVA @ 10,00 % @(?: [\\d,]+ % @)?"} << Figura{{"iva"}, "Total IVA @"}
              << Figura{{"re"}, "Recargo de equivalencia @", opcional} << Figura{{"retencion"}, retencion + " [\\d,]+ % @", opcional}
              << Figura{{"redondeo"}, "Redondeo @", opcional} << Figura{{"total"}, "TOTAL @ €"};
    // The discount is expected with its minus sign, which is why it is added: 1000,00 and -100,00
    // give a base of 900,00. The same holds for the withholding in the total further down.
    r.sumas << std::pair{QStringList{"suma", "descuento"}, QStringLiteral("base")}
            << std::pair{QStringList{"base21", "base10"}, QStringLiteral("base")}
            << std::pair{QStringList{"iva21", "iva10"}, QStringLiteral("iva")}
            << std::pair{QStringList{"re21", "re10"}, QStringLiteral("re")};
    // For example, a base of 1000,00 with VAT 210,00, surcharge 52,00, withholding -10,00, no
    // rounding line and disbursements of 55,00 must print a total of 1307,00.
    QStringList partes{"base", "iva", "re", "retencion", "redondeo"};
    if (suplidos) {
        // Disbursements join the parts of the total only for kinds that have them, so the figure
        // and the part are added together or not at all.
        r.figuras << Figura{{"suplidos"}, "Suplidos @", opcional};
        partes << "suplidos";
    }
    r.sumas << std::pair{partes, QStringLiteral("total")};
}

// The stored figures of that block, read from a header row (VAT and surcharge apart).
void guardadasImpuestos(Impreso& r, db::Connection& c, const QString& tabla, const QString& donde, bool ivaConRecargo,
                        const QString& retencion, bool suplidos)
{
    db::Transaction t(c, db::TransactionOptions{db::Isolation::ReadCommitted, true});
    db::Query q(t, QStringLiteral("SELECT * FROM %1 WHERE %2").arg(tabla, donde));
    q.execute();
    // The check also moves the query onto its row, and the reads below depend on it. The condition
    // passed in `donde` should be the document's full key, since only the first row is looked at.
    EXPECT_TRUE(q.next()) << tabla.toStdString();
    const auto v = [&q](const QString& c) { return q[c].asCurrency(); };
    r.guardadas["suma"] = v("SUBTOTAL");
    // Base minus subtotal gives the discount as a negative amount, the way the page prints it, so
    // that it can be added to the subtotal.
    r.guardadas["descuento"] = v("BASEIMPONIBLE") - v("SUBTOTAL");
    r.guardadas["base"] = v("BASEIMPONIBLE");
    // Where `ivaConRecargo` is set, IVATOTAL is taken to hold VAT and surcharge together and the
    // surcharge is subtracted: 262 less 52 leaves 210. Otherwise the VAT is the sum of the two
    // brackets the test lines use. Passing the wrong flag shifts the expected VAT, and with it the
    // rounding worked out below, by the surcharge.
    r.guardadas["iva"] = ivaConRecargo ? v("IVATOTAL") - v("RETOTAL") : v("IVA1") + v("IVA2");
    r.guardadas["re"] = v("RETOTAL");
    // The column is negated because the page shows the withholding as a deduction: a stored 10 is
    // expected as -10,00, and a stored -10 as 10,00.
    r.guardadas["retencion"] = -v(retencion);
    if (suplidos) r.guardadas["suplidos"] = v("TOTALSUPLIDO");
    r.guardadas["total"] = v("TOTAL");
    // The rounding is not read from a column: it is whatever the stored parts lack to reach the
    // stored total. When the page has no rounding line it reads 0, so the stored parts must then
    // add up by themselves. Without disbursements value() gives 0 for the absent key.
    r.guardadas["redondeo"] = r.guardadas["total"]
        - (r.guardadas["base"] + r.guardadas["iva"] + r.guardadas["re"] + r.guardadas["retencion"] + r.guardadas.value("suplidos"));
    // The two brackets are filed by their stored rate and not by their position, so a row with 10
    // in TIPOIVA1 and 21 in TIPOIVA2 still puts BASE1 under "base10". A rate other than 21 counts
    // as 10, which is enough only while the test lines keep to those two taxable rates.
    for (int n = 1; n <= 2; ++n) {
        const QString tipo = q[QStringLiteral("TIPOIVA%1").arg(n)].asCurrency() == Currency::fromInt(21) ? "21" : "10";
        r.guardadas["base" + tipo] = v(QStringLiteral("BASE%1").arg(n));
        r.guardadas["iva" + tipo] = v(QStringLiteral("IVA%1").arg(n));
        r.guardadas["re" + tipo] = v(QStringLiteral("RE%1").arg(n));
    }
    t.commit();
}

// The only PDF of a folder.
QString pdfDe(const QString& carpeta)
{
    // Each document therefore needs a folder of its own: a second PDF, or none, fails the test
    // here. With none the result is an empty path, which compruebaImpreso() then reports as a file
    // that does not exist.
    const QStringList f = QDir(carpeta).entryList({QStringLiteral("*.pdf")}, QDir::Files);
    EXPECT_EQ(f.size(), 1) << carpeta.toStdString() << " " << f.join(u',').toStdString();
    return f.isEmpty() ? QString() : QDir(carpeta).filePath(f.first());
}

// The preview of the windows that only preview: the document as the clerk would see it, to PDF.
class VistaAPdf : public IReportOutput {
public:
    // Preview and print both end in a PDF in `carpeta`, so it makes no difference which of the two
    // a window calls. `carpeta` has to be set before the window prints.
    void Preview(const report::ReportDocument& d, TVelMultiprint&) override { d.writePdf(siguiente()); }
    void PrintDocument(const report::ReportDocument& d, int, const QString&) override { d.writePdf(siguiente()); }
    QString carpeta;
    int hechos = 0;

private:
    // The counter is never reset and gives each output a new name. If a window printed twice, the
    // second file would stand beside the first and pdfDe() would fail, instead of one silently
    // replacing the other.
    QString siguiente() { return QDir(carpeta).filePath(QStringLiteral("vista-%1.pdf").arg(++hechos)); }
};

// The document functions follow one scheme: create the document through its module or window, save
// it, print it to PDF in its own folder, and return the expected figures read back from the
// database. Some rely on documents left by earlier ones, so the order set in the test matters.
class ImpresosCuadran : public ProgramaDemo {
protected:
    void SetUp() override
    {
        ProgramaDemo::SetUp();
        // A fatal failure inside the base SetUp() only leaves that function, so it has to be asked
        // for here before the database is used.
        if (HasFatalFailure()) return;
        anterior = ReportOutput();
        InstalaReportOutput(&vista);
        // The program's own models of the receipt and of the cheque or promissory note, as a new
        // company gets them (the demo prints its movements with the movement document instead).
        testsupport::exec(conexion(), QStringLiteral("UPDATE INFORMESIMPRESION SET PORDEFECTO = 0 WHERE EMPRESA = 1 AND TIPO = 8"));
        // Becomes the only default of kind 8, since the statement above has cleared that mark from
        // the others. recibo() asks for the kind without naming a model and depends on this.
        testsupport::exec(conexion(), QStringLiteral(
            "INSERT INTO INFORMESIMPRESION (EMPRESA, CODIGO, NOMBRE, RUTA, TIPO, COPIAS, DESACTIVADO, PORDEFECTO) "
            "VALUES (1, 901, 'Recibo del programa', 'recibo.fr3', 8, 1, 0, 1)"));
        // Not a default, so it has to be chosen: pagare() and cheque() pick it by this exact name
        // through EligeModelo. Renaming it here means renaming it there.
        testsupport::exec(conexion(), QStringLiteral(
            "INSERT INTO INFORMESIMPRESION (EMPRESA, CODIGO, NOMBRE, RUTA, TIPO, COPIAS, DESACTIVADO, PORDEFECTO) "
            "VALUES (1, 902, 'Cheque o pagaré', 'cheque.fr3', 7, 1, 0, 0)"));
        // The lowest code in each table is used, so the test is not tied to particular demo rows.
        // With an empty table MIN gives null and the code reads 0.
        cliente = entero("SELECT MIN(CODIGO) FROM CLIENTES WHERE EMPRESA = 1");
        transportista = entero("SELECT MIN(CODIGO) FROM TRANSPORTISTAS WHERE EMPRESA = 1");
        // Suppliers flagged as creditors are left out, because the received invoices and the
        // cheque are entered under the type "Proveedor". A null flag counts as 0.
        proveedor = entero("SELECT MIN(CODIGO) FROM PROVEEDORES WHERE EMPRESA = 1 AND COALESCE(ESACREEDOR, 0) = 0");
    }
    void TearDown() override
    {
        // `vista` is a member of this fixture and is destroyed with it, so the earlier output has
        // to be back in place before that happens.
        InstalaReportOutput(anterior);
        // The selectors are local objects of pagare() and cheque(). If one of those throws before
        // its own reset, this call still removes the pointer.
        InstalaSelectorInformes(nullptr);
        ProgramaDemo::TearDown();
    }
    TContextoSesion& sesion() { return dm.Contexto(); }
    db::Connection& conexion() { return database.connection(); }
    int entero(const QString& sql) { return testsupport::scalar(conexion(), sql).toInt(); }
    Currency cifra(const QString& sql) { return testsupport::scalar(conexion(), sql).value<Currency>(); }
    // Gives a folder under the temporary directory and creates it if needed. A repeated name
    // returns the same folder with its earlier PDFs, which pdfDe() would reject.
    QString carpeta(const char* nombre)
    {
        const QString c = QDir(pdfs.path()).filePath(QString::fromLatin1(nombre));
        QDir().mkpath(c);
        return c;
    }
    // Asks for the model the program would choose when only the kind is given. If there is none
    // the failure is recorded and 0 returned, so that the caller can go on and report its own
    // checks.
    int modelo(int tipo)
    {
        PedidoImpresion p;
        p.codigoTipo = tipo;
        const std::optional<ModeloInforme> m = ModeloDelPedido(conexion(), 1, p);
        EXPECT_TRUE(m) << "kind " << tipo;
        return m ? m->Codigo : 0;
    }

    // ---- documents ----

    // An issued invoice typed in its window: a discount, 21 % and 10 % lines (one priced with
    // three decimals, one with a line discount and insurance), a disbursement, surcharge and
    // withholding.
    sales::TClaveFactura factura()
    {
        sales::TfrmFactura* w = sales::AbreNuevaFactura(sesion());
        EXPECT_TRUE(w);
        if (!w) return {};
        db::RecordSet& f = w->Modulo().Factura();
        f.setValue("CLICODIGO", cliente);
        // Events queued by the change of customer run now, before the discount, surcharge and
        // withholding are set, so that a queued handler cannot run later and overwrite them.
        QCoreApplication::processEvents();
        f.setValue("DESCUENTO", importe("10"));
        f.setValue("RE", importe("5.2"));
        f.setValue("IRPF", importe("1"));
        for (const LineaPrueba& l : kLineas) {
            w->Modulo().NuevaLinea();
            ponLinea(w->Modulo().Lineas(), l);
        }
        QCoreApplication::processEvents();
        sales::TClaveFactura clave;
        // The window hands over the new invoice's key only through this signal, so the connection
        // has to exist before the click. If the window refuses the invoice the key is left as it
        // was, and the check on the number shows the dialogs that came up.
        QObject::connect(w, &sales::TfrmFactura::Aceptado, [&clave](int, int a, const QString& s, int n) { clave = {a, s, n}; });
        QTest::mouseClick(w->aceptar, Qt::LeftButton);
        // Objects released with deleteLater() are destroyed here, as no event loop is running that
        // would do it. `w` may be gone afterwards and must not be used again.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_GT(clave.Numero, 0) << dialogs.texts().join(u'|').toStdString();
        return clave;
    }

    // Serves both the original invoice and the corrective one. The folder name and "factura.pdf"
    // are used again at the end of the test to check the amount in words, so they have to stay the
    // same in both places.
    Impreso imprimeFactura(const sales::TClaveFactura& c, const char* nombre)
    {
        Impreso r;
        const QString dir = carpeta(nombre);
        EXPECT_EQ(sales::ImprimeFacturas(sesion(), {{c.Ano, c.Serie, c.Numero}}, 0, 0, dir, QStringLiteral("factura.pdf"), outPDF, false), 1)
            << dialogs.texts().join(u'|').toStdString();
        r.pdf = QDir(dir).filePath(QStringLiteral("factura.pdf"));
        bloqueImpuestos(r, QStringLiteral("Retención IRPF"), true);
        // The captures are units, price and amount: "10,00 12,345 21,00 123,45" is checked as 10 ×
        // 12.345 = 123.45. The rate is literal so that it is not taken for the amount.
        r.productos << QStringLiteral("Porte Valencia - Zaragoza @ @ 21,00 @");
        guardadasImpuestos(r, conexion(), QStringLiteral("FACTURAS"),
                           QStringLiteral("EMPRESA = 1 AND ANO = %1 AND SERIE = '%2' AND NUMERO = %3").arg(c.Ano).arg(c.Serie).arg(c.Numero),
                           false, QStringLiteral("IRPFTOTAL"), true);
        return r;
    }

    // A quotation or delivery note with the same parts, through its data module.
    Impreso documentoVenta(TTipoDocumentoVenta tipo, const char* nombre)
    {
        // Both branches are converted to a pointer to the base class because the two derived
        // unique_ptr types have no common type for the conditional operator.
        std::unique_ptr<TDMDocumentoVenta> d = tipo == TTipoDocumentoVenta::Albaran
            ? std::unique_ptr<TDMDocumentoVenta>(std::make_unique<TDMAlbaranes>(sesion()))
            : std::unique_ptr<TDMDocumentoVenta>(std::make_unique<TDMPresupuestos>(sesion()));
        d->Nuevo();
        // The demo company may leave the documents' series to the clerk.
        if (d->Documento().asString("SERIE").trimmed().isEmpty())
            d->Documento().setValue("SERIE", tipo == TTipoDocumentoVenta::Albaran ? QStringLiteral("AL") : QStringLiteral("PR"));
        d->Documento().setValue("CLICODIGO", cliente);
        d->Documento().setValue("DESCUENTO", importe("10"));
        d->Documento().setValue("RE", importe("5.2"));
        d->Documento().setValue("IRPF", importe("1"));
        for (const LineaPrueba& l : kLineas) {
            d->NuevaLinea();
            ponLinea(d->Lineas(), l);
        }
        d->Guarda();
        // The key is read after saving, so that printing and the query for the stored figures use
        // the series, year and number the document was actually saved with.
        const TIdDocumentoVenta id{d->Documento().asString("SERIE"), int(d->Documento().asInt("ANO")), int(d->Documento().asInt("NUMERO"))};
        Impreso r;
        const QString dir = carpeta(nombre);
        const int tipoInforme = TipoInformeDocumentoVenta(tipo);
        EXPECT_EQ(ImprimeDocumentosVenta(tipo, conexion(), sesion().Empresa(), {id}, modelo(tipoInforme), QStringLiteral("PDF"), dir), 1)
            << dialogs.texts().join(u'|').toStdString();
        r.pdf = pdfDe(dir);
        bloqueImpuestos(r, QStringLiteral("Retención IRPF"), true);
        r.productos << QStringLiteral("Porte Valencia - Zaragoza @ @ 21,00 @");
        guardadasImpuestos(r, conexion(), TClaseDocumentoVenta::De(tipo).tabla,
                           QStringLiteral("EMPRESA = 1 AND ANO = %1 AND SERIE = '%2' AND NUMERO = %3").arg(id.Ano).arg(id.Serie).arg(id.Numero),
                           true, QStringLiteral("IRPFTOTAL"), true);
        return r;
    }

    // A received invoice from a supplier; `signo` -1 is the supplier's credit note.
    Impreso facturaRecibida(int signo, const char* nombre)
    {
        TDMFacturasAjenas d(sesion());
        d.NuevaFactura();
        d.FacRec().setValue("TIPOPROVEEDOR", QStringLiteral("Proveedor"));
        d.FacRec().setValue("ACREPROVCODIGO", proveedor);
        // The "PR-" prefix is how cheque() recognises these invoices among the supplier's others.
        // The invoice and the credit note get different numbers, 77 and 78.
        d.FacRec().setValue("FACTURANUMERO", QStringLiteral("PR-%1").arg(signo > 0 ? 77 : 78));
        d.FacRec().setValue("DESCUENTO", importe("10"));
        d.FacRec().setValue("RE", importe("5.2"));
        d.FacRec().setValue("RETENCION", importe("1"));
        for (const LineaPrueba& l : kLineas) {
            d.NuevaLinea();
            ponLinea(d.Lineas(), l, signo);
        }
        d.Guarda();
        // Read after saving; a number of 0 or less means that the invoice was not saved, and the
        // message then shows the dialogs that appeared.
        const treasury::TIdFacturaRecibida id{1, int(d.FacRec().asInt("ANO")), d.FacRec().asString("SERIE"), int(d.FacRec().asInt("NUMERO"))};
        EXPECT_GT(id.Numero, 0) << dialogs.texts().join(u'|').toStdString();
        Impreso r;
        const QString dir = carpeta(nombre);
        treasury::TFacturaAjenaOpcionesImprimir impresion(sesion());
        EXPECT_EQ(impresion.Imprimir({id}, 0, false, outPDF, QStringLiteral("recibida.pdf"), dir), 1) << dialogs.texts().join(u'|').toStdString();
        r.pdf = QDir(dir).filePath(QStringLiteral("recibida.pdf"));
        bloqueImpuestos(r, QStringLiteral("Retención"), true);
        // In this printout units, price and amount are expected next to each other, with no VAT
        // rate between them, so the three marks follow one another directly.
        r.productos << QStringLiteral("Porte Valencia - Zaragoza @ @ @");
        guardadasImpuestos(r, conexion(), QStringLiteral("FACTURASAJENAS"),
                           QStringLiteral("EMPRESA = 1 AND ANO = %1 AND SERIE = '%2' AND NUMERO = %3").arg(id.Ano).arg(id.Serie).arg(id.Numero),
                           true, QStringLiteral("RETENCIONTOTAL"), true);
        return r;
    }

    // A collection of the invoice's due item, printed as the company's receipt and as the
    // movement's promissory note from its window.
    int cobro(const sales::TClaveFactura& f)
    {
        TDMCobCobro d(sesion());
        d.NuevoCobro();
        // The amount is read from the invoice's first due item rather than worked out here, so the
        // collection stays right if the payment terms of the demo customer split the invoice.
        const Currency vencimiento = cifra(QStringLiteral("SELECT IMPORTE FROM FACVENCIMIENTO WHERE EMPRESA = 1 AND FACANO = %1 "
                                                          "AND FACSERIE = '%2' AND FACNUMERO = %3 AND CODIGOVENCIMIENTO = 1")
                                               .arg(f.Ano).arg(f.Serie).arg(f.Numero));
        EXPECT_FALSE(vencimiento.isZero());
        d.Cobro().setValue("CLICODIGO", cliente);
        d.Cobro().setValue("MEDIOPAGO", entero("SELECT MIN(CODIGO) FROM MEDIOPAGO"));
        d.Cobro().setValue("BANCO", entero("SELECT MIN(CODIGO) FROM CUENTASBANCOSEMPRESA WHERE EMPRESA = 1"));
        d.Cobro().setValue("VENCIMIENTO", QDate(2026, 7, 31));
        // The amount is more than the due item: 25 not yet applied.
        d.Cobro().setValue("IMPORTE", QVariant::fromValue(vencimiento + dinero("25")));
        // The due item is applied in full, which leaves the extra 25 unassigned: a due item of
        // 1000 gives a collection of 1025, and the printout must show 1000 applied and 25 not
        // assigned.
        d.NuevoVencimiento("FAC", f.Ano, f.Serie, f.Numero, 1, vencimiento, QString(), QDate());
        // The answer has to be ready before saving, because the question comes up inside
        // GuardarCobro().
        dialogs.answer(6);   // the due items do not add up to the amount: save anyway
        EXPECT_TRUE(d.GuardarCobro(QString(), false)) << dialogs.texts().join(u'|').toStdString();
        return int(d.Cobro().asInt("CODIGO"));
    }

    // The receipt and the promissory note print the same breakdown of a collection and differ only
    // in the label of the final amount, which `importe` carries. Inside this function that name
    // hides the helper importe().
    void vencimientos(Impreso& r, const QString& importe, int codigo)
    {
        // The first pattern wants a number right after "vencimiento", so it collects the detail
        // lines and does not match "Suma de vencimientos". The unassigned line may be missing, in
        // which case the due items alone must reach the amount.
        r.figuras << Figura{{"vencimientos"}, "vencimiento \\d+ @", false, true} << Figura{{"sumaVencimientos"}, "Suma de vencimientos @"}
                  << Figura{{"sinAsignar"}, "No asignado a vencimientos @", true} << Figura{{"importe"}, importe + " @ €"};
        r.sumas << std::pair{QStringList{"vencimientos"}, QStringLiteral("sumaVencimientos")}
                << std::pair{QStringList{"sumaVencimientos", "sinAsignar"}, QStringLiteral("importe")};
        r.guardadas["importe"] = cifra(QStringLiteral("SELECT IMPORTE FROM COBRO WHERE EMPRESA = 1 AND CODIGO = %1").arg(codigo));
        r.guardadas["sumaVencimientos"] =
            cifra(QStringLiteral("SELECT SUM(IMPORTE) FROM COBROVENCIMIENTO WHERE EMPRESA = 1 AND COBCODIGO = %1").arg(codigo));
        r.guardadas["sinAsignar"] = r.guardadas["importe"] - r.guardadas["sumaVencimientos"];
    }

    Impreso recibo(int codigo)
    {
        Impreso r;
        TVelMultiprint impresora;
        impresora.SetConnection(&conexion());
        impresora.SetReportParam(QStringLiteral("COBRO"), codigo);
        PedidoImpresion p;
        // Only the kind is given, so the default model installed in SetUp() is the one printed.
        p.codigoTipo = 8;
        p.destino = outPDF;
        p.fichero = QDir(carpeta("recibo")).filePath(QStringLiteral("recibo.pdf"));
        EXPECT_TRUE(ImprimeConModelo(impresora, conexion(), 1, p));
        r.pdf = p.fichero;
        vencimientos(r, QStringLiteral("Importe del recibo"), codigo);
        return r;
    }

    Impreso pagare(int codigo)
    {
        Impreso r;
        // Answers the model question that printing the promissory note raises. It has to live
        // until Imprimir() returns, and it is uninstalled below before it goes out of scope.
        testsupport::EligeModelo selector(QStringLiteral("Cheque o pagaré"));
        InstalaSelectorInformes(&selector);
        // The window may delete itself while printing. The QPointer then becomes null and the
        // later delete is skipped; a plain pointer would risk deleting it twice.
        QPointer<treasury::TFrmCobCobro> w = new treasury::TFrmCobCobro(sesion());
        w->DestinoImpresion = outPDF;
        w->FicheroImpresion = QDir(carpeta("pagare")).filePath(QStringLiteral("pagare.pdf"));
        // The path is copied before printing, because afterwards the window that holds it may no
        // longer exist.
        r.pdf = w->FicheroImpresion;
        w->Imprimir(codigo);
        if (w) delete w;
        InstalaSelectorInformes(nullptr);
        vencimientos(r, QStringLiteral("Importe del pagaré"), codigo);
        return r;
    }

    // A cheque to the supplier paying both received invoices, printed from the cheques list.
    Impreso cheque()
    {
        treasury::TfrmChequesPrincipal lista(sesion());
        TDMCheques& m = lista.Modulo();
        TCheque c = m.NuevoCheque();
        c.TipoReceptor = QStringLiteral("Proveedor");
        c.CodigoReceptor = proveedor;
        c.FechaVencimiento = QDate(2026, 7, 31);
        // Depends on both received invoices having been saved earlier in the test; run alone, this
        // function would have no invoice of its own to pay.
        const QList<TFacturaCheque> facturas = m.FacturasSinCheque(QStringLiteral("Proveedor"), proveedor, false, {}, {});
        EXPECT_GE(facturas.size(), 1);
        Currency suma;
        // Only the test's own invoices are added, as the demo supplier may have others pending.
        // The credit note's total is negative, so it lowers the sum the cheque has to cover.
        for (const TFacturaCheque& f : facturas)
            if (f.FacturaNumero.startsWith(QLatin1String("PR-"))) {
                c.Facturas << f;
                suma += f.Total;
            }
        // The cheque is made 40 larger than its invoices, so that the line for the amount not
        // applied has to be printed and has to take part in the sum.
        TDMCheques::CambiaImporte(c, QVariant::fromValue(suma + dinero("40")));
        m.GuardarCheque(c);
        // ImprimeCheques() takes no key, so the list has to be placed on the new cheque first.
        lista.Localiza(c.Ano, c.Codigo);
        testsupport::EligeModelo selector(QStringLiteral("Cheque o pagaré"));
        InstalaSelectorInformes(&selector);
        vista.carpeta = carpeta("cheque");
        EXPECT_EQ(lista.ImprimeCheques(), 1) << dialogs.texts().join(u'|').toStdString();
        InstalaSelectorInformes(nullptr);
        Impreso r;
        r.pdf = pdfDe(vista.carpeta);
        // An invoice line is recognised by a date directly followed by an amount, and the amounts
        // found are added up. Any other date on the page followed by an amount would be counted
        // too, which matters when the template is changed.
        r.figuras << Figura{{"facturas"}, "\\d\\d/\\d\\d/\\d{4} @", false, true} << Figura{{"sumaFacturas"}, "Suma de facturas @"}
                  << Figura{{"noAplicado"}, "No aplicado a facturas @", true} << Figura{{"importe"}, "Importe del cheque @ €"};
        r.sumas << std::pair{QStringList{"facturas"}, QStringLiteral("sumaFacturas")}
                << std::pair{QStringList{"sumaFacturas", "noAplicado"}, QStringLiteral("importe")};
        r.guardadas["importe"] = cifra(QStringLiteral("SELECT IMPORTE FROM CHEQUES WHERE EMPRESA = 1 AND ANO = %1 AND CODIGO = %2").arg(c.Ano).arg(c.Codigo));
        // Added up from the invoices that point to the cheque, not from the sum worked out above,
        // so the check also covers the link written when the cheque was saved.
        r.guardadas["sumaFacturas"] = cifra(QStringLiteral("SELECT SUM(TOTAL) FROM FACTURASAJENAS WHERE EMPRESA = 1 AND CHEQUEANO = '%1' "
                                                           "AND CHEQUECODIGO = %2").arg(c.Ano).arg(c.Codigo));
        r.guardadas["noAplicado"] = r.guardadas["importe"] - r.guardadas["sumaFacturas"];
        // The holder's name, read from the supplier.
        r.textos << QStringLiteral("Páguese a ")
                        + testsupport::scalar(conexion(), QStringLiteral("SELECT RAZONSOCIAL FROM PROVEEDORES WHERE EMPRESA = 1 AND CODIGO = %1")
                                                              .arg(proveedor)).toString().simplified();
        return r;
    }

    // A trip with two 21 % legs and a 10 % one, a discount, insurance and withholding.
    TIdViaje viaje()
    {
        TDMViajes d(sesion());
        d.NuevoViaje();
        db::RecordSet& v = d.Viajes();
        v.setValue("CODCLIENTE", cliente);
        v.setValue("CODTRANSPORTISTA", transportista);
        v.setValue("DESCUENTO", importe("10"));
        v.setValue("IRPF", importe("1"));
        v.setValue("SEGUROPORCENTAJE", importe("1"));
        v.setValue("MERCANCIAPESO", importe("12500"));
        v.setValue("BULTOSNUM", 24);
        // The typed amounts come to 640 + 310.50 + 90 = 1040.50 for the customer and 480 + 250 +
        // 60 = 790 for the carrier, a difference of 250.50. Both columns differ on each leg, so
        // that swapping them on paper would show.
        struct {
            const char *concepto, *importe, *iva, *transportista;
        } lineas[] = {{"Valencia - Zaragoza", "640", "21", "480"}, {"Zaragoza - Madrid", "310.5", "21", "250"}, {"Espera en destino", "90", "10", "60"}};
        for (const auto& l : lineas) {
            d.NuevaLinea();
            db::RecordSet& r = d.Lineas();
            r.setValue("CONCEPTO", QString::fromUtf8(l.concepto));
            r.setValue("TIPOIVA", importe(l.iva));
            r.setValue("PRECIOUNITARIO", 0);
            r.setValue("IMPORTE", importe(l.importe));
            r.setValue("PRECIOTRANSPORTISTAMANUAL", 1);
            r.setValue("PRECIOTRANSPORTISTA", importe(l.transportista));
            r.post();
        }
        d.GuardarViaje();
        TIdViaje id;
        id.Empresa = 1;
        // `v` refers to the module's own header record, so after saving it gives the year and code
        // under which the trip was stored.
        id.Ano = int(v.asInt("ANO"));
        id.Numero = int(v.asInt("CODIGO"));
        return id;
    }

    // Prints one trip with the model of the given kind: 12 checks only the price agreed with the
    // carrier, any other value is checked as the full trip sheet.
    Impreso imprimeViaje(const TIdViaje& id, int tipo, const char* nombre)
    {
        TViajesImpresion impresion(sesion());
        impresion.AnadirViaje(id);
        const QString dir = carpeta(nombre);
        impresion.Impresora().ExportFilepath = dir;
        impresion.Imprimir({modelo(tipo)}, outPDF);
        Impreso r;
        r.pdf = pdfDe(dir);
        const QString donde = QStringLiteral("EMPRESA = 1 AND ANO = %1 AND CODVIAJE = %2").arg(id.Ano).arg(id.Numero);
        const Currency transportista = cifra(QStringLiteral("SELECT SUM(TOTALTRANSPORTISTA) FROM VIAJESLINEAS WHERE ") + donde);
        // The order shows one amount, the sum of the carrier's price over the legs, so there are
        // no parts to add and the function ends here.
        if (tipo == 12) {
            r.figuras << Figura{{"precio"}, "Precio acordado @ €"};
            r.guardadas["precio"] = transportista;
            return r;
        }
        r.figuras << Figura{{"cliente", "transportista"}, "Totales @ @"} << Figura{{"margen"}, "Margen @ €"}
                  << Figura{{"tramos"}, "Suma de tramos @"} << Figura{{"otros"}, "Otros conceptos del viaje @", true}
                  << Figura{{"incrementos"}, "Incrementos especiales @", true} << Figura{{"seguro"}, "Seguro @"}
                  << Figura{{"descuento"}, "Descuento [\\d,]+ % @"} << Figura{{"base"}, "Base imponible @"}
                  << Figura{{"impuestos"}, "Impuestos @"} << Figura{{"retencion"}, "Retención IRPF [\\d,]+ % @"}
                  << Figura{{"total"}, "TOTAL @ €"};
        // The margin is checked as an addition, margin plus carrier equals customer, because a sum
        // can only add its parts. Other charges and special increases have no stored figure to
        // compare with; they are covered only by having to fit into the base.
        r.sumas << std::pair{QStringList{"margen", "transportista"}, QStringLiteral("cliente")}
                << std::pair{QStringList{"tramos", "otros", "incrementos", "seguro", "descuento"}, QStringLiteral("base")}
                << std::pair{QStringList{"base", "impuestos", "retencion"}, QStringLiteral("total")};
        const QString viaje = QStringLiteral("FROM VIAJES WHERE EMPRESA = 1 AND ANO = %1 AND CODIGO = %2").arg(id.Ano).arg(id.Numero);
        const auto v = [&](const char* expresion) { return cifra(QStringLiteral("SELECT %1 ").arg(QString::fromLatin1(expresion)) + viaje); };
        // The page gives the sum of the legs in two places, as the customer's total and as the
        // first part of the base, and both have to equal the same stored value.
        r.guardadas["cliente"] = r.guardadas["tramos"] = cifra(QStringLiteral("SELECT SUM(TOTALIMPORTE) FROM VIAJESLINEAS WHERE ") + donde);
        r.guardadas["transportista"] = transportista;
        r.guardadas["seguro"] = v("TOTALSEGURO");
        r.guardadas["descuento"] = v("BASEIMPONIBLE - SUBTOTAL");
        r.guardadas["base"] = v("BASEIMPONIBLE");
        // A bracket the trip does not use may be null, and in SQL one null would make the whole
        // sum null.
        r.guardadas["impuestos"] = v("COALESCE(TOTALIMPUESTO1, 0) + COALESCE(TOTALIMPUESTO2, 0) + COALESCE(TOTALIMPUESTO3, 0) "
                                     "+ COALESCE(TOTALIMPUESTO4, 0)");
        r.guardadas["retencion"] = -v("IRPFTOTAL");
        r.guardadas["total"] = v("TOTAL");
        return r;
    }

    // The trip's legs gathered in a groupage, printed from the groupage window.
    Impreso grupaje(const TIdViaje& viaje)
    {
        TDMGrupajes g(sesion());
        g.Nuevo();
        // The numbers 1 to 3 are the three legs created by viaje(); adding or removing a leg there
        // means changing this loop.
        for (int linea = 1; linea <= 3; ++linea) g.AddTrayecto({viaje.Ano, viaje.Numero, linea});
        g.GuardarGrupaje();
        const int ano = g.Grupaje.ano, codigo = g.Grupaje.codigo;
        vista.carpeta = carpeta("grupaje");
        trips::TfrmGrupaje w(sesion());
        EXPECT_TRUE(w.Modifica(ano, codigo));
        w.Imprimir();
        Impreso r;
        r.pdf = pdfDe(vista.carpeta);
        // The whole number after "Total" is skipped, as it is not written as an amount; the figure
        // read is the weight that follows it.
        r.figuras << Figura{{"peso"}, "trayectos · Total \\d+ @"};
        // The cast gives the weight a fixed scale of four decimals before it is read as Currency.
        r.guardadas["peso"] = cifra(QStringLiteral("SELECT CAST(TOTALPESO AS NUMERIC(18, 4)) FROM GRUPAJES WHERE EMPRESA = 1 AND ANO = %1 "
                                                   "AND CODIGO = %2").arg(ano).arg(codigo));
        return r;
    }

    // A workshop repair, printed from the repairs' printing.
    Impreso reparacion()
    {
        logistics::TDmReparaciones d(conexion(), sesion().Empresa());
        // The repair window has no discount, surcharge or withholding: two VAT brackets.
        d.Nuevo();
        struct {
            // Subtotal 10 × 12.345 + 900 + 2 × 100 = 1223.45, of which 1023.45 falls under 21 %
            // and 200 under 10 %.
            const char *concepto, *cantidad, *precio, *iva;
        } lineas[] = {{"Filtro de aceite", "10", "12.345", "21"}, {"Mano de obra", "1", "900", "21"}, {"Lavado", "2", "100", "10"}};
        for (const auto& l : lineas) {
            logistics::TLineaReparacion x = d.NuevaLinea();
            x.Concepto = QString::fromUtf8(l.concepto);
            x.Cantidad = dinero(l.cantidad);
            x.Precio = dinero(l.precio);
            x.TipoIVA = dinero(l.iva);
            // The line works on a copy, so its amount has to be calculated before PostLinea()
            // hands it back to the module.
            d.CalculaImporteLinea(x);
            d.PostLinea(x);
        }
        EXPECT_TRUE(d.Guardar()) << dialogs.texts().join(u'|').toStdString();
        const int ano = d.Reparacion().Ano, codigo = d.Reparacion().Codigo;
        vista.carpeta = carpeta("reparacion");
        TVelMultiprint impresora;
        EXPECT_EQ(logistics::ImprimeReparaciones(impresora, conexion(), sesion().Empresa(), {{QString::number(ano), codigo}},
                                                 logistics::ModeloReparaciones(conexion(), 1)), 1);
        Impreso r;
        r.pdf = pdfDe(vista.carpeta);
        // A repair has no disbursements, so that part is left out both here and in the stored
        // figures below; the two flags have to agree.
        bloqueImpuestos(r, QStringLiteral("Retención IRPF"), false);
        r.productos << QStringLiteral("Filtro de aceite @ @ 21,00 @");
        guardadasImpuestos(r, conexion(), QStringLiteral("REPARACIONES"), QStringLiteral("EMPRESA = 1 AND ANO = %1 AND CODIGO = %2").arg(ano).arg(codigo),
                           true, QStringLiteral("IRPFTOTAL"), false);
        return r;
    }

    // Goods handed in (priced per package and, the note, per kilo) and taken out again.
    Impreso notaLogistica(logistics::TipoAlbaran tipo)
    {
        const bool entrada = tipo == logistics::TipoAlbaran::Entrada;
        logistics::TDMLogisticaAlbaranes d(tipo, conexion(), sesion().Empresa());
        d.Nuevo();
        d.Albaran().Cliente = cliente;
        // Three decimals again, so that a rounded price would show. The entry weighs 9600 + 450.5
        // = 10050.5 kg, and 10050.5 × 0.045 = 452.2725, which has to be printed as 452,27.
        d.Albaran().Precio = dinero("0.045");
        d.Albaran().PrecioTipo = QStringLiteral("kg");
        if (entrada) {
            struct {
                const char *descripcion, *cantidad, *importe, *peso, *volumen;
            } lineas[] = {{"Palés de azulejo", "12", "4.125", "9600", "14.4"}, {"Cajas de grifería", "30", "0.80", "450.5", "3.2"}};
            // Priced by quantity the lines come to 12 × 4.125 = 49.50 and 30 × 0.80 = 24.00, a
            // line total of 73.50.
            for (const auto& l : lineas) {
                logistics::TLineaAlbaranLogistica x = d.NuevaLinea();
                x.Descripcion = QString::fromUtf8(l.descripcion);
                x.Cantidad = dinero(l.cantidad);
                x.Importe = dinero(l.importe);
                x.PrecioTipo = QStringLiteral("cantidad");
                x.Peso = dinero(l.peso);
                x.Volumen = dinero(l.volumen);
                d.PostLinea(x);
            }
        } else {
            // The exit takes the customer's pending lines, so the entry note has to be saved
            // before this runs.
            d.AnadirBultos(d.LineasPendientes(cliente));
            for (int i = 0; i < d.Albaran().Lineas.size(); ++i) {
                // A copy is changed and put back with its index, which updates the line in place;
                // without the index it would be posted the way the entry's new lines are.
                logistics::TLineaAlbaranLogistica x = d.Albaran().Lineas[i];
                x.Importe = dinero("0.75");
                x.PrecioTipo = QStringLiteral("cantidad");
                d.PostLinea(x, i);
            }
        }
        // Has to come after the last line is posted and before saving, so that the stored total
        // takes in the final lines.
        d.RecalculaTotalAlbaran();
        EXPECT_TRUE(d.Guardar()) << dialogs.texts().join(u'|').toStdString();
        const logistics::TAlbaranLogistica& a = d.Albaran();
        logistics::TPedidoAlbaranes p;
        p.albaranes << logistics::TIdAlbaranLogistica{1, a.Ano, a.Serie, a.Codigo, cliente};
        p.salida = outPDF;
        p.carpetaExportacion = carpeta(entrada ? "entrada" : "salida");
        EXPECT_EQ(logistics::ImprimeAlbaranes(tipo, conexion(), sesion().Empresa(), p), 1) << dialogs.texts().join(u'|').toStdString();
        Impreso r;
        r.pdf = pdfDe(p.carpetaExportacion);
        r.figuras << Figura{{"lineas"}, "/ cantidad @", false, true} << Figura{{"sumaLineas"}, "Total líneas @"}
                  << Figura{{"totalAlbaran"}, "Total albarán @ €"};
        // The line total and the note's total are separate charges here: the lines have to add up
        // to the first, while the second is checked as price × kilos by the product pattern below.
        r.sumas << std::pair{QStringList{"lineas"}, QStringLiteral("sumaLineas")};
        r.productos << QStringLiteral("Precio del albarán: @ € × @ kg Total albarán @");
        const QString tabla = entrada ? QStringLiteral("LOGISTICAALBENTRADA") : QStringLiteral("LOGISTICAALBSALIDA");
        // The lines table names its key columns differently from the header, whose query below
        // uses ANO, SERIE and CODIGO. Each note kind has its own set of names.
        const QString clave = QStringLiteral("EMPRESA = 1 AND %1 = %2 AND %3 = '%4' AND %5 = %6")
                                  .arg(entrada ? "ANOENTRADA" : "ANOSALIDA").arg(a.Ano).arg(entrada ? "SERIEENTRADA" : "SERIESALIDA", a.Serie)
                                  .arg(entrada ? "CODIGOENTRADA" : "CODIGOSALIDA").arg(a.Codigo);
        r.guardadas["sumaLineas"] = cifra(QStringLiteral("SELECT SUM(TOTAL) FROM %1LINEAS WHERE %2").arg(tabla, clave));
        r.guardadas["totalAlbaran"] = cifra(QStringLiteral("SELECT PRECIOTOTAL FROM %1 WHERE EMPRESA = 1 AND ANO = %2 AND SERIE = '%3' "
                                                           "AND CODIGO = %4").arg(tabla).arg(a.Ano).arg(a.Serie).arg(a.Codigo));
        return r;
    }

    // Deleted with the fixture. The test opens the invoices' PDFs again at the end, so the folder
    // has to outlast the individual cases.
    QTemporaryDir pdfs;
    VistaAPdf vista;
    IReportOutput* anterior = nullptr;
    int cliente = 0, transportista = 0, proveedor = 0;
};

// What the page says adds up and is what the database holds.
void compruebaImpreso(const QString& que, const Impreso& r)
{
    SCOPED_TRACE(que.toStdString());
    // Ends only this function, so the remaining documents are still printed and checked.
    ASSERT_TRUE(QFileInfo::exists(r.pdf)) << r.pdf.toStdString();
    // pdftotext pads columns and breaks lines, so each run of white space becomes one space and
    // the patterns can be written with single spaces. The compatibility normalisation turns
    // ligatures and special spaces into plain characters first.
    const QString texto = reporttest::pdfText(r.pdf)
                              .normalized(QString::NormalizationForm_KC)
                              .replace(QRegularExpression(QStringLiteral("\\s+")), QStringLiteral(" "));
    const std::string pagina = texto.toStdString();
    EXPECT_FALSE(texto.contains(QStringLiteral("ERROR"))) << pagina;
    EXPECT_FALSE(texto.contains(QStringLiteral("--"))) << pagina;
    QMap<QString, Currency> impresas;
    QMap<QString, int> decimales;   // as printed: the stored figure is compared rounded to them
    // Keeps the value together with the number of decimals printed: in "1.234,567" the comma is at
    // index 5 of 9 characters, so 9 - 5 - 1 = 3 decimals.
    const auto lee = [&](const QString& nombre, const QString& cifra) {
        impresas[nombre] = leeCifra(cifra);
        decimales[nombre] = int(cifra.size() - cifra.indexOf(u',') - 1);
    };
    for (const Figura& f : r.figuras) {
        const QRegularExpression re = patron(f.patron);
        if (f.todas) {
            Currency suma;
            int n = 0;
            // Only the first capture of each match is added, so a `todas` pattern should contain a
            // single `@`. No match at all is a failure, as a sum of 0 could otherwise pass for an
            // empty document.
            for (auto it = re.globalMatch(texto); it.hasNext(); ++n) suma += leeCifra(it.next().captured(1));
            EXPECT_GT(n, 0) << f.patron.toStdString() << "\n" << pagina;
            impresas[f.nombres.first()] = suma;
            // A sum has no printed decimals of its own, so the stored figure is compared with it
            // at four.
            decimales[f.nombres.first()] = 4;
            continue;
        }
        // Only the first match on the page counts; a label that appears twice needs a pattern long
        // enough to tell its places apart.
        const QRegularExpressionMatch m = re.match(texto);
        if (!m.hasMatch()) {
            // A missing optional line is read as 0,00 and is still compared, so a document that
            // leaves out a part whose stored amount is not zero fails here.
            if (f.opcional)
                for (const QString& n : f.nombres) lee(n, QStringLiteral("0,00"));
            else
                ADD_FAILURE() << "not printed: " << f.patron.toStdString() << "\n" << pagina;
            continue;
        }
        // Group 0 is the whole match, so the amounts start at 1. An optional group that took no
        // part in the match is captured empty and reads 0,00.
        for (int i = 0; i < f.nombres.size(); ++i)
            lee(f.nombres[i], m.captured(i + 1).isEmpty() ? QStringLiteral("0,00") : m.captured(i + 1));
    }
    // The stored figure is rounded to the printed decimals: 12.3456 agrees with a printed 12,35,
    // and also with 12,346. Names that were not read are passed over, as a missing required line
    // has already been reported above.
    for (auto it = r.guardadas.begin(); it != r.guardadas.end(); ++it)
        if (impresas.contains(it.key()))
            EXPECT_EQ(impresas[it.key()], it.value().rounded(decimales.value(it.key(), 2))) << it.key().toStdString() << " printed " << impresas[it.key()].toString(2)
                                                      << ", stored " << it.value().toString(4) << "\n" << pagina;
    // Uses the printed values as they stand, with no tolerance. If parts rounded one by one miss
    // the total by a cent, the page has to show that cent in a rounding line.
    for (const auto& [partes, total] : r.sumas) {
        Currency suma;
        for (const QString& p : partes) suma += impresas.value(p);
        EXPECT_EQ(suma, impresas.value(total)) << partes.join(u'+').toStdString() << " = " << total.toStdString() << "\n" << pagina;
    }
    // Searched in the text with its spaces already collapsed, so an expected text must not contain
    // double spaces or line breaks.
    for (const QString& t : r.textos) EXPECT_TRUE(texto.contains(t)) << t.toStdString() << "\n" << pagina;
    for (const QString& p : r.productos) {
        const QRegularExpressionMatch m = patron(p).match(texto);
        if (!m.hasMatch()) {
            ADD_FAILURE() << "line not printed: " << p.toStdString() << "\n" << pagina;
            continue;
        }
        // Calculated from the printed units and price, as a reader with a calculator would do it,
        // and not from the stored ones.
        const Currency producto = (leeCifra(m.captured(1)) * leeCifra(m.captured(2))).rounded(2);
        EXPECT_EQ(producto, leeCifra(m.captured(3))) << p.toStdString() << ": " << m.captured(0).toStdString();
    }
}

// One single test, because the documents build on each other: the corrective invoice and the
// collection need the first invoice, the promissory note the collection, the cheque the received
// invoices, the groupage the trip, and the exit note the entry.
TEST_F(ImpresosCuadran, CadaDocumentoImpresoSumaSuTotalYEsLoGuardado)
{
    if (!reporttest::popplerAvailable()) GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
    sales::TClaveFactura original, rectificativa;
    TIdViaje idViaje;
    int idCobro = 0;
    // The functions run in this order and hand their keys on through the variables captured by
    // reference. Moving a case ahead of the one that fills its key would print a document that
    // does not exist yet.
    const struct {
        const char* que;
        std::function<Impreso()> imprime;
        const char* foto = nullptr;   // its first page in docs/screenshots, when they are made again
    } casos[] = {
        {"factura", [&] {
             original = factura();
             return imprimeFactura(original, "factura");
         }},
        {"factura rectificativa", [&] {
             rectificativa = sales::FacturaRectificativa(sesion(), original);
             EXPECT_GT(rectificativa.Numero, 0) << dialogs.texts().join(u'|').toStdString();
             return imprimeFactura(rectificativa, "rectificativa");
         }, "impreso-factura-rectificativa"},
        {"albarán de cliente", [&] { return documentoVenta(TTipoDocumentoVenta::Albaran, "albaran"); }, "impreso-albaran-cliente"},
        {"presupuesto", [&] { return documentoVenta(TTipoDocumentoVenta::Presupuesto, "presupuesto"); }, "impreso-presupuesto"},
        {"factura recibida", [&] { return facturaRecibida(1, "recibida"); }, "impreso-factura-recibida"},
        {"abono recibido", [&] { return facturaRecibida(-1, "abono"); }},
        {"recibo", [&] {
             idCobro = cobro(original);
             return recibo(idCobro);
         }, "impreso-recibo"},
        {"pagaré", [&] { return pagare(idCobro); }, "impreso-pagare"},
        {"cheque", [&] { return cheque(); }, "impreso-cheque"},
        {"ficha de viaje", [&] {
             idViaje = viaje();
             return imprimeViaje(idViaje, 14, "ficha");
         }, "impreso-ficha-viaje"},
        {"orden de transporte", [&] { return imprimeViaje(idViaje, 12, "orden"); }},
        {"hoja de grupaje", [&] { return grupaje(idViaje); }},
        {"hoja de reparación", [&] { return reparacion(); }, "impreso-reparacion"},
        {"albarán de entrada", [&] { return notaLogistica(logistics::TipoAlbaran::Entrada); }, "impreso-albaran-entrada"},
        {"albarán de salida", [&] { return notaLogistica(logistics::TipoAlbaran::Salida); }, "impreso-albaran-salida"},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.que);
        // An exception fails its own case and the loop goes on, though cases that need its
        // document may fail as well.
        try {
            const Impreso r = c.imprime();
            compruebaImpreso(QString::fromUtf8(c.que), r);
            if (c.foto && qEnvironmentVariableIsSet("VELMORA_UPDATE_SCREENSHOTS")) {
                QProcess p;
                // First page only, at 70 dpi. With -singlefile the tool adds ".png" but no page
                // number, so the output is given without an extension and keeps the same name from
                // one run to the next.
                p.start(QStringLiteral("pdftoppm"), {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("70"), QStringLiteral("-f"),
                                                     QStringLiteral("1"), QStringLiteral("-l"), QStringLiteral("1"), QStringLiteral("-singlefile"),
                                                     r.pdf, QStringLiteral(VELMORA_SOURCE_DIR "/docs/screenshots/") + QString::fromLatin1(c.foto)});
                EXPECT_TRUE(p.waitForFinished(60000) && p.exitCode() == 0) << c.foto;
            }
        } catch (const std::exception& e) {
            ADD_FAILURE() << c.que << ": " << e.what();
        }
    }
    // The corrective invoice writes its amount in words, as the original does: the words of the
    // amount without its sign.
    for (const auto& [clave, nombre] : {std::pair{original, "factura"}, std::pair{rectificativa, "rectificativa"}}) {
        // Both PDFs are called "factura.pdf" and are told apart by their folders, the names given
        // to imprimeFactura() above.
        const QString texto = reporttest::pdfText(QDir(QDir(pdfs.path()).filePath(QString::fromLatin1(nombre))).filePath(QStringLiteral("factura.pdf")))
                                  .replace(QRegularExpression(QStringLiteral("\\s+")), QStringLiteral(" "));
        Currency total = cifra(QStringLiteral("SELECT TOTAL FROM FACTURAS WHERE EMPRESA = 1 AND ANO = %1 AND SERIE = '%2' AND NUMERO = %3")
                                   .arg(clave.Ano).arg(clave.Serie).arg(clave.Numero));
        // A corrective total of -123.45 is looked up as the words for 123.45; the sign appears
        // only in the figures.
        if (total.isNegative()) total = -total;
        EXPECT_TRUE(texto.contains(QStringLiteral("Son: ") + ImporteEnLetras(total).toUpper())) << nombre << "\n" << texto.toStdString();
    }
}

} // namespace
