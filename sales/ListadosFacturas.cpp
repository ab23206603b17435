/*
 * Prepares and prints the invoice listings: it turns the user's filter into a statement with bound
 * parameters, opens it, and hands the rows to the report printer with a template chosen from
 * INFORMESIMPRESION. Imprime is the main path; it finds the template, then opens either the
 * invoice listing or the quarterly totals per customer, and prints. Both listings are read in one
 * shared transaction, created when needed and kept open until Cierra, so their rows stay available
 * after printing. The filter's kinds, orders and states are recognised by their Spanish display
 * text, which ties the lists of texts to the comparisons further down.
 */
#include "sales/ListadosFacturas.h"

#include <QDir>

#include "base/Excepciones.h"
#include "core/ContextoSesion.h"
#include "core/Empresa.h"
#include "db/Query.h"
#include "db/Transaction.h"
#include "output/VelMultiprint.h"
#include "sales/DModFacturasComun.h"
#include "sales/FacturaCampos.h"
#include "sales/FacturaTotales.h"
#include "base/Reloj.h"

namespace sales {

namespace {

// Literals hold accented letters ("Número", "País"), so they are read explicitly as UTF-8; the
// comparisons with the filter's texts depend on it.
QString c(const char* s) { return QString::fromUtf8(s); }
QString fechaCorta(const QDate& d) { return d.toString(QStringLiteral("dd/MM/yyyy")); }

// A null DESACTIVADO counts as active. The order by name also decides the fallback of
// FilaPorDefecto, which takes the first row when no template is marked as default.
const QString kInformes = QStringLiteral(
    "SELECT * FROM INFORMESIMPRESION WHERE EMPRESA = :EMPRESA AND TIPO = %1 AND COALESCE(DESACTIVADO, 0) = 0 "
    "ORDER BY NOMBRE, CODIGO");

// Bracket 1..4 whose rate is one of `tipos`; the highest-numbered one wins. 0 when none.
int tramoDeTipo(const db::RecordSet& r, const QList<int>& tipos)
{
    int tramo = 0;
    for (int n = 1; n <= 4; ++n) {
        const QVariant v = r.value(QStringLiteral("TIPOIVA%1").arg(n));
        // An unused bracket has a null rate and must not pass for the 0 % one. With rates 21, 10,
        // null and 0, asking for {0} gives bracket 4 and asking for {16, 18, 21} gives bracket 1.
        if (facturas::nulo(v)) continue;
        const Currency tipo = ImporteDe(v);
        for (int t : tipos)
            if (tipo == Currency::fromInt(t)) tramo = n;
    }
    return tramo;
}

QVariant campoDeTramo(const db::RecordSet& r, const char* campo, int tramo)
{
    // Without a matching bracket the value is null but still typed as money, which keeps "no such
    // rate" apart from an amount of 0.00. With bracket 2, "BASE" reads column BASE2.
    if (tramo == 0) return QVariant(QMetaType(QMetaType::fromType<Currency>()));
    return facturas::dinero(ImporteDe(r.value(QString::fromLatin1(campo) + QString::number(tramo))));
}

} // namespace

// These texts are also the keys that the description and the query compare with `filtrado`,
// ignoring case. A text changed only here would match no branch there, and the listing would lose
// its date or number condition.
const QStringList& TiposListadoFacturas()
{
    static const QStringList t{c("Cliente y fecha"), c("Cliente y vencimiento"), c("Fecha"), c("Número"), c("Resumen Facturas"),
                               c("Vencimiento")};
    return t;
}

// Each text needs its twin in ColumnasOrdenListadoFacturas; one without it leaves the listing
// unordered.
const QStringList& CriteriosOrdenListadoFacturas()
{
    static const QStringList t{c("Año/Serie/Número"), c("Cliente"), c("Fecha"), c("NIF"), c("País"), c("Vencimiento")};
    return t;
}

// "Todas" has no branch of its own: it matches neither of the other two, so no payment condition
// is added.
const QStringList& EstadosCobroListadoFacturas()
{
    static const QStringList t{c("Cobradas"), c("Pendientes"), c("Todas")};
    return t;
}

// Decides whether the date range applies to the due date or to the invoice date.
bool TFiltroListadoFacturas::PorVencimiento() const
{
    return filtrado.compare(c("Vencimiento"), Qt::CaseInsensitive) == 0
        || filtrado.compare(c("Cliente y vencimiento"), Qt::CaseInsensitive) == 0;
}

// The summary has its own template type, statement and file name; Imprime chooses all three
// through this test.
bool TFiltroListadoFacturas::EsResumen() const { return filtrado.compare(c("Resumen Facturas"), Qt::CaseInsensitive) == 0; }

QString DescripcionListadoFacturas(const TFiltroListadoFacturas& f)
{
    const QString base = f.soloAseguradas ? c("Facturas Emitidas aseguradas") : c("Facturas Emitidas ");
    const QString entre = c(" entre ") + fechaCorta(f.desde) + c(" y ") + fechaCorta(f.hasta);
    const QString delCliente = f.cliente != 0 ? c(" del cliente ") + f.nombreCliente : QString();
    const auto es = [&f](const char* tipo) { return f.filtrado.compare(c(tipo), Qt::CaseInsensitive) == 0; };
    QString d;
    // The summary goes without a description, so it leaves before the payment state could be
    // appended. For a kind that matches no branch, the text is the payment state alone, or empty.
    if (es("Resumen Facturas")) return QString();
    if (es("Cliente y fecha")) d = base + entre + delCliente;
    else if (es("Fecha")) d = base + entre;
    else if (es("Vencimiento")) d = base + c(" con vencimiento") + entre;
    else if (es("Cliente y vencimiento")) d = base + c(" con vencimiento") + entre + delCliente;
    else if (es("Número")) d = base + c(" con número entre ") + f.textoNumeroDesde + c(" y ") + f.textoNumeroHasta;
    if (f.estadoCobro == c("Cobradas") || f.estadoCobro == c("Pendientes")) d += c(" con estado de cobro ") + f.estadoCobro;
    return d;
}

// The result is joined into the statement as text, because column names can't be bound as
// parameters. Only the fixed lists below can therefore come out, and an unknown criterion gives an
// empty string. CLIPAISCODIGO has no table prefix because it is an alias of the listing's select
// list.
QString ColumnasOrdenListadoFacturas(const QString& criterio)
{
    static const QList<std::pair<QString, QString>> columnas{
        {c("Año/Serie/Número"), c("F.ANO, F.SERIE, F.NUMERO")}, {c("Cliente"), c("F.CLIRAZONSOCIAL")}, {c("Fecha"), c("F.FECHA")},
        {c("NIF"), c("F.CLINIFCIF")}, {c("País"), c("CLIPAISCODIGO")}, {c("Vencimiento"), c("F.FECHAVENCIMIENTO")}};
    for (const auto& [nombre, cols] : columnas)
        if (nombre.compare(criterio, Qt::CaseInsensitive) == 0) return cols;
    return QString();
}

TDMFacturasListados::TDMFacturasListados(TContextoSesion& sesion) : sesion_(&sesion)
{
    // The template types 5 (listing) and 46 (summary) are repeated in Imprime, which looks the
    // chosen template up under the same type.
    informes_.setSelectSql(kInformes.arg(5));
    informesResumen_.setSelectSql(kInformes.arg(46));

    // The lambdas keep this pointer and read the settings when a row is calculated, so the session
    // must outlive this object.
    TContextoSesion* s = sesion_;
    // Makes the function for one amount and one group of rates. The rates are copied into a QList
    // because the array behind an initializer_list is gone once the call ends, while the returned
    // function lives as long as the field.
    auto base = [](const char* campo, std::initializer_list<int> tipos) {
        return [campo, tipos = QList<int>(tipos)](const db::RecordSet& r) { return campoDeTramo(r, campo, tramoDeTipo(r, tipos)); };
    };
    // Which bracket applies is known only row by row, so the fields depend on the rate, base and
    // tax columns of all four brackets.
    QStringList tramos;
    for (int n = 1; n <= 4; ++n) tramos << QStringLiteral("TIPOIVA%1").arg(n) << QStringLiteral("BASE%1").arg(n) << QStringLiteral("IVA%1").arg(n);
    const db::FieldType dinero = db::FieldType::Currency;
    // The general rate goes into the "16" pair whether it was 16, 18 or 21 %: an invoice with
    // TIPOIVA1 = 21 and BASE1 = 100.00 gives Base16 = 100.00.
    listado_.addCalculatedField({c("Base16"), dinero, 0, 2}, tramos, base("BASE", {16, 18, 21}));
    listado_.addCalculatedField({c("Iva16"), dinero, 0, 2}, tramos, base("IVA", {16, 18, 21}));
    listado_.addCalculatedField({c("Base10"), dinero, 0, 2}, tramos, base("BASE", {10}));
    listado_.addCalculatedField({c("Iva10"), dinero, 0, 2}, tramos, base("IVA", {10}));
    listado_.addCalculatedField({c("Base0"), dinero, 0, 2}, tramos, base("BASE", {0}));
    // Null in every row, so it depends on no column.
    listado_.addCalculatedField({c("Iva0"), dinero, 0, 2}, {},
                                [](const db::RecordSet&) { return QVariant(QMetaType(QMetaType::fromType<Currency>())); });
    listado_.addCalculatedField({c("CodFacturaCompleto"), db::FieldType::String, 250}, {c("ANO"), c("SERIE"), c("NUMERO")},
                                [s](const db::RecordSet& r) {
                                    return QVariant(CodigoFactura(s->Empresa(), r.value(c("ANO")).toInt(), r.asString(c("SERIE")),
                                                                  r.value(c("NUMERO")).toInt()));
                                });
    listado_.addCalculatedField({c("CodFacturaRelacionadaCompleto"), db::FieldType::String, 250},
                                {c("ANOFACTRELACIONADA"), c("SERIEFACTRELACIONADA"), c("NUMEROFACTRELACIONADA")},
                                [s](const db::RecordSet& r) {
                                    const int numero = r.value(c("NUMEROFACTRELACIONADA")).toInt();
                                    if (numero <= 0) return QVariant(QString());
                                    return QVariant(CodigoFactura(s->Empresa(), r.value(c("ANOFACTRELACIONADA")).toInt(),
                                                                  r.asString(c("SERIEFACTRELACIONADA")), numero));
                                });
    listado_.addCalculatedField({c("TotalPendiente"), dinero, 0, 2}, {c("TOTAL"), c("TOTALPAGADO")}, [](const db::RecordSet& r) {
        return facturas::dinero(ImporteDe(r.value(c("TOTAL"))) - ImporteDe(r.value(c("TOTALPAGADO"))));
    });
}

TDMFacturasListados::~TDMFacturasListados()
{
    Cierra();
    informes_.close();
    informesResumen_.close();
}

// Has to run before FilaPorDefecto has rows to look at. It reads every row at once, as that search
// goes by row count. Closing first allows a later call to refresh both lists or follow a change of
// company.
void TDMFacturasListados::AbreInformes()
{
    for (db::RecordSet* r : {&informes_, &informesResumen_}) {
        r->close();
        r->setParam(c("EMPRESA"), sesion_->EmpresaCodigo());
        r->open(sesion_->Conexion());
        r->fetchAll();
    }
}

// With several defaults the first in name order wins; without one it is row 0, and -1 tells the
// caller that there are no templates at all.
int TDMFacturasListados::FilaPorDefecto(const db::RecordSet& informes)
{
    const int col = informes.fieldIndex(c("PORDEFECTO"));
    for (int i = 0; i < informes.rowCount(); ++i)
        if (informes.valueAt(i, col).toInt() == 1) return i;
    return informes.rowCount() > 0 ? 0 : -1;
}

// The record sets are closed before the commit because they read through this transaction. Calling
// it twice does no harm, since a finished transaction is no longer active; the next listing then
// starts a new one.
void TDMFacturasListados::Cierra()
{
    listado_.close();
    totales_.close();
    if (transaccion_ && transaccion_->isActive()) transaccion_->commit();
}

// Builds the text and the parameter map side by side, so each condition brings its own values, and
// only at the end passes both to the record set. An active transaction is reused, also one started
// by AbreTotalesFacturas.
void TDMFacturasListados::ComponConsultaListadoFactura(const TFiltroListadoFacturas& f)
{
    listado_.close();
    if (!transaccion_ || !transaccion_->isActive())
        transaccion_ = std::make_unique<db::Transaction>(sesion_->Conexion(), db::TransactionOptions{db::Isolation::ReadCommitted, true});

    // The payment state as of the chosen day: today by the paid flag, another day by the
    // collection date (none = pending).
    const bool hoy = f.fechaEstadoCobro == reloj::hoy();
    const QString cobros = c(
        "FROM COBROVENCIMIENTO CV LEFT JOIN COBRO CO ON CO.EMPRESA = CV.EMPRESA AND CO.CODIGO = CV.COBCODIGO "
        "LEFT JOIN MEDIOPAGO MC ON MC.CODIGO = CO.MEDIOPAGO "
        "WHERE CV.EMPRESA = F.EMPRESA AND CV.VTOFACTIPO = 'FAC' AND CV.VTOFACANO = F.ANO AND CV.VTOFACSERIE = F.SERIE "
        "AND CV.VTOFACNUMERO = F.NUMERO AND COALESCE(CO.CANCELADO, 0) = 0");
    // %1 is the collections tail and %2 the invoice columns. The two CASE columns show the invoice
    // as it stood on the chosen day: collected on 20/04 and seen as of 31/03, it has no collection
    // date and its flag 'T' becomes 'F'. FECHAESTADO is thus in every statement and is always
    // bound, even when no payment condition is added.
    QString sql = QStringLiteral(
        "SELECT %2, CLI.PAISCODIGO AS CLIPAISCODIGO, PA.NOMBRE AS CLIPAISNOMBRE, FP.NOMBRE AS FORMAPAGOTEXTO, "
        "FP.DIASVENCIMIENTO AS FORMAPAGODIASVENCIMIENTO, "
        "(SELECT SUM(CV.IMPORTE) %1) AS TOTALPAGADO, (SELECT MAX(CO.VENCIMIENTO) %1) AS MAXVENCIMIENTO, "
        "(SELECT MAX(CO.NEGOCIACION) %1) AS MAXNEGOCIACION, "
        // As the invoice list: the distinct promissory notes and instrument names, joined.
        "(SELECT CAST(SUBSTRING(LIST(DISTINCT CO.PAGARENUMERO, ', ') FROM 1 FOR 250) AS VARCHAR(250)) %1) AS PAGARENUMERO, "
        "(SELECT CAST(SUBSTRING(LIST(DISTINCT MC.NOMBRE, ', ') FROM 1 FOR 250) AS VARCHAR(250)) %1) AS MEDIOPAGO, "
        "CASE WHEN CAST(F.FECHACOBRO AS DATE) > :FECHAESTADO THEN NULL ELSE F.FECHACOBRO END AS FECHACOBROSEGUNFECHAESTADO, "
        "CASE WHEN CAST(F.FECHACOBRO AS DATE) > :FECHAESTADO AND F.PAGADO = 'T' THEN 'F' ELSE F.PAGADO END AS COBROSEGUNFECHAESTADO "
        "FROM FACTURAS F "
        "LEFT JOIN CLIENTES CLI ON CLI.EMPRESA = :CLIENTESEMPRESA AND CLI.CODIGO = F.CLICODIGO "
        "LEFT JOIN PAISES PA ON PA.CODIGO = CLI.PAISCODIGO "
        "LEFT JOIN FORMAPAGO FP ON FP.EMPRESA = F.EMPRESA AND FP.CODIGO = F.FORMAPAGO "
        "WHERE F.EMPRESA = :EMPRESA").arg(cobros, facturas::columnasFacturaVisibles(sesion_->Conexion(), QStringLiteral("F")));
    QVariantMap p;
    p.insert(c("EMPRESA"), sesion_->EmpresaCodigo());
    // When no separate company is set for the customers, they are looked up under the invoices'
    // own company.
    p.insert(c("CLIENTESEMPRESA"), sesion_->EmpresaClientesEmpresa() > 0 ? sesion_->EmpresaClientesEmpresa() : sesion_->EmpresaCodigo());
    p.insert(c("FECHAESTADO"), f.fechaEstadoCobro);

    const auto es = [&f](const char* tipo) { return f.filtrado.compare(c(tipo), Qt::CaseInsensitive) == 0; };
    const bool conCliente = es("Cliente y fecha") || es("Cliente y vencimiento");
    // Customer 0 stands for all customers. The other kinds ignore a customer left in the filter,
    // just as their description doesn't name one.
    if (conCliente && f.cliente != 0) {
        sql += c(" AND F.CLICODIGO = :CLIENTE");
        p.insert(c("CLIENTE"), f.cliente);
    }
    if (conCliente || es("Fecha") || es("Vencimiento")) {
        // The last day counts whole.
        sql += f.PorVencimiento() ? c(" AND (F.FECHAVENCIMIENTO >= :FECHADESDE AND F.FECHAVENCIMIENTO < :FECHAHASTA)")
                                  : c(" AND (F.FECHA >= :FECHADESDE AND F.FECHA < :FECHAHASTA)");
        p.insert(c("FECHADESDE"), f.desde);
        // Up to 31/03/2024 becomes "before 01/04/2024", so an invoice stamped 31/03 at 18:00 is
        // included; comparing with the day itself would stop at its midnight.
        p.insert(c("FECHAHASTA"), f.hasta.addDays(1));
    }
    // Both ends are included. This kind takes no dates, so the same numbers from different years
    // come out together.
    if (es("Número")) {
        sql += c(" AND F.NUMERO >= :NUMERODESDE AND F.NUMERO <= :NUMEROHASTA");
        p.insert(c("NUMERODESDE"), f.numeroDesde);
        p.insert(c("NUMEROHASTA"), f.numeroHasta);
    }
    // For another day, an invoice without a collection date gets 9999-12-31, later than any day
    // asked for, and so stays pending. The two conditions complement each other: one collected on
    // the chosen day itself is under "Cobradas" and not under "Pendientes".
    if (f.estadoCobro.compare(c("Pendientes"), Qt::CaseInsensitive) == 0)
        sql += hoy ? c(" AND F.PAGADO = 'F'") : c(" AND COALESCE(CAST(F.FECHACOBRO AS DATE), DATE '9999-12-31') > :FECHAESTADO");
    else if (f.estadoCobro.compare(c("Cobradas"), Qt::CaseInsensitive) == 0)
        sql += hoy ? c(" AND F.PAGADO = 'T'") : c(" AND COALESCE(CAST(F.FECHACOBRO AS DATE), DATE '9999-12-31') <= :FECHAESTADO");
    if (!f.serie.trimmed().isEmpty()) {
        sql += c(" AND F.SERIE = :SERIE");
        p.insert(c("SERIE"), f.serie.trimmed());
    }
    // Customers come through a LEFT JOIN, but this condition also drops the invoices whose
    // customer isn't found, as their value is null.
    if (f.soloAseguradas) sql += c(" AND CLI.FACTURACIONASEGURABLE = 1");
    const QString orden1 = ColumnasOrdenListadoFacturas(f.orden1);
    // The second criterion counts only after a valid first one. "Cliente" and "Fecha" give " ORDER
    // BY F.CLIRAZONSOCIAL,F.FECHA".
    if (!orden1.isEmpty()) {
        sql += c(" ORDER BY ") + orden1;
        const QString orden2 = ColumnasOrdenListadoFacturas(f.orden2);
        if (!orden2.isEmpty()) sql += c(",") + orden2;
    }
    listado_.setSelectSql(sql);
    for (auto it = p.cbegin(); it != p.cend(); ++it) listado_.setParam(it.key(), it.value());
    listado_.open(*transaccion_);
    listado_.fetchAll();
}

// One row per customer with the invoiced total of each quarter and of the whole range. The inner
// join leaves out customers without invoices between the two dates.
void TDMFacturasListados::AbreTotalesFacturas(const QDate& desde, const QDate& hasta)
{
    totales_.close();
    if (!transaccion_ || !transaccion_->isActive())
        transaccion_ = std::make_unique<db::Transaction>(sesion_->Conexion(), db::TransactionOptions{db::Isolation::ReadCommitted, true});
    // Integer division gives the quarter: March (3 + 2) / 3 = 1, April 6 / 3 = 2, December 14 / 3
    // = 4. Only the month counts, so a range over several years adds up the same quarters of each.
    // COALESCE gives 0 for a quarter without invoices.
    const QString trimestre = c("COALESCE(SUM(CASE WHEN (EXTRACT(MONTH FROM F.FECHA) + 2) / 3 = %1 THEN F.TOTAL END), 0)");
    totales_.setSelectSql(QStringLiteral(
        "SELECT C.NIF, C.RAZONSOCIAL, %1 AS TOTALT1, %2 AS TOTALT2, %3 AS TOTALT3, %4 AS TOTALT4, "
        "COALESCE(SUM(F.TOTAL), 0) AS TOTALANO "
        "FROM CLIENTES C JOIN FACTURAS F ON F.CLICODIGO = C.CODIGO AND F.EMPRESA = :EMPRESA "
        "AND F.FECHA >= :FECHADESDE AND F.FECHA < :FECHAHASTA "
        "WHERE C.EMPRESA = :CLIENTESEMPRESA GROUP BY C.EMPRESA, C.CODIGO, C.NIF, C.RAZONSOCIAL ORDER BY C.RAZONSOCIAL")
                              .arg(trimestre.arg(1), trimestre.arg(2), trimestre.arg(3), trimestre.arg(4)));
    totales_.setParam(c("EMPRESA"), sesion_->EmpresaCodigo());
    totales_.setParam(c("CLIENTESEMPRESA"), sesion_->EmpresaClientesEmpresa() > 0 ? sesion_->EmpresaClientesEmpresa() : sesion_->EmpresaCodigo());
    totales_.setParam(c("FECHADESDE"), desde);
    totales_.setParam(c("FECHAHASTA"), hasta.addDays(1));
    totales_.open(*transaccion_);
    totales_.fetchAll();
}

void TDMFacturasListados::Imprime(TVelMultiprint& impresora, int modelo, const TFiltroListadoFacturas& f)
{
    QString ruta;
    int copias = 1;
    {
        // The template is looked up in a short transaction of its own, finished before the listing
        // opens. The type is part of the search, so a summary template can't be used for an
        // ordinary listing, nor the reverse.
        db::Transaction t(sesion_->Conexion(), db::TransactionOptions{db::Isolation::ReadCommitted, true});
        db::Query q(t, c("SELECT RUTA, COPIAS FROM INFORMESIMPRESION WHERE EMPRESA = :E AND CODIGO = :C AND TIPO = :T"));
        q.bind(c("E"), sesion_->EmpresaCodigo()).bind(c("C"), modelo).bind(c("T"), f.EsResumen() ? 46 : 5);
        q.execute();
        if (q.next()) {
            ruta = q.field(0).asString().trimmed();
            // Null, zero or negative copies all print one.
            copias = q.field(1).isNull() ? 1 : std::max(1, int(q.field(1).asInt()));
        }
        q.close();
        t.commit();
    }
    // A template that isn't found and one without a path end the same way, before any listing is
    // queried.
    if (ruta.isEmpty()) throw EVelmora(c("No se ha elegido ningún tipo de informe."));
    if (f.EsResumen()) AbreTotalesFacturas(f.desde, f.hasta);
    else ComponConsultaListadoFactura(f);
    const TAjustesEmpresa& e = sesion_->Empresa();
    // The printer gets both record sets by address whichever kind is printed, so this object must
    // stay alive and its listing open until Print has finished.
    impresora.SetDataset(c("ListadoFacturas"), &listado_);
    impresora.SetDataset(c("ListadoTotalesFacturas"), &totales_);
    impresora.SetConnection(&sesion_->Conexion());
    impresora.SetReportParam(c("EMPRESA"), sesion_->EmpresaCodigo());
    // A value, never an expression: a quote in it is printed as it is.
    impresora.SetReportParam(c("PTextoDescripcionListado"), DescripcionListadoFacturas(f));
    impresora.ZoomFactor = e.UsuarioZoomFactor;
    impresora.Copies = copias;
    // A folder already set by the caller is kept. QDir::tempPath gives no closing slash, so one is
    // added before the file name is joined.
    if (impresora.ExportFilepath.isEmpty())
        impresora.ExportFilepath = e.RDPRutaInicialGestor.isEmpty() ? QDir::tempPath() + u'/' : e.RDPRutaInicialGestor;
    impresora.SetExportFilename(f.EsResumen() ? c("Resumen Facturas.pdf") : c("Listado Facturas.pdf"));
    impresora.SetReportFile(ruta);
    impresora.Print();
}

} // namespace sales
