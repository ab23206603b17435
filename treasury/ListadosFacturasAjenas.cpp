/*
 * Builds and prints the lists of received invoices and their summary by counterpart and quarter. A
 * filter is turned into SQL conditions with bound values, an order and a descriptive heading.
 * Imprime ties it together: it looks up the report model, opens either the list or the totals,
 * hands both recordsets to the printer and prints. List and totals share one transaction member,
 * which each opening replaces after closing its own recordset. Errors are not caught here and
 * reach the caller.
 */
#include "treasury/ListadosFacturasAjenas.h"

#include <QDir>

#include "base/Excepciones.h"
#include "base/UtilidadesTextos.h"
#include "core/ContextoSesion.h"
#include "core/Empresa.h"
#include "db/Query.h"
#include "db/Transaction.h"
#include "output/VelMultiprint.h"

namespace treasury {

namespace {

QString c(const char* s) { return QString::fromUtf8(s); }

QString fecha(const QDate& d) { return d.toString(c("dd/MM/yyyy")); }

// Builds a scalar subquery over the payments of one invoice, tied to the outer row through F, so
// the outer query must give FACTURASAJENAS that alias. Cancelled payments are left out. An invoice
// without payments yields null.
QString sobrePagos(const QString& valor)
{
    return c("(SELECT %1 FROM COBROVENCIMIENTO CV JOIN COBRO C ON C.EMPRESA = CV.EMPRESA AND C.CODIGO = CV.COBCODIGO "
             "LEFT JOIN MEDIOPAGO M ON M.CODIGO = C.MEDIOPAGO "
             "WHERE CV.EMPRESA = F.EMPRESA AND CV.VTOFACTIPO = 'REC' AND CV.VTOFACANO = F.ANO AND CV.VTOFACSERIE = F.SERIE "
             "AND CV.VTOFACNUMERO = F.NUMERO AND COALESCE(C.CANCELADO, 0) = 0)")
        .arg(valor);
}

// LIST gives a blob; cutting it to 250 characters and casting makes it an ordinary text column.
// DISTINCT names each value once.
QString listaCorta(const QString& e) { return c("CAST(SUBSTRING(LIST(DISTINCT %1, ', ') FROM 1 FOR 250) AS VARCHAR(250))").arg(e); }

void modelos(db::RecordSet& r, TContextoSesion& s, int tipo)
{
    r.close();
    r.setSelectSql(c("SELECT CODIGO, NOMBRE, RUTA, COPIAS, PORDEFECTO FROM INFORMESIMPRESION WHERE EMPRESA = :E AND TIPO = :T "
                     "AND COALESCE(DESACTIVADO, 0) = 0 ORDER BY NOMBRE, CODIGO"));
    r.setParam(c("E"), s.EmpresaCodigo());
    r.setParam(c("T"), tipo);
    r.setFetchBatch(0);
    r.open(s.Conexion());
}

} // namespace

// These texts are also the values the filter is compared with, so a change here must be made in
// the comparisons below too.
const QStringList& TiposListadoFacturasAjenas()
{
    static const QStringList l{c("Acreedor"), c("Fecha"), c("Proveedor"), c("Resumen Facturas"), c("Transportista"),
                               c("Transportista y vencimiento"), c("Vencimiento")};
    return l;
}
const QStringList& ClasesListadoFacturasAjenas()
{
    // The position matters, not the text: clase 0 and 1 in the query stand for the first two
    // entries, and another value adds no condition.
    static const QStringList l{c("Solo Facturas"), c("Solo Gastos sin factura"), c("Todo")};
    return l;
}
const QStringList& SoloDeListadoFacturasAjenas()
{
    static const QStringList l{c("Acreedor"), c("Proveedor"), c("Todos"), c("Transportista")};
    return l;
}
const QStringList& OrdenesListadoFacturasAjenas()
{
    static const QStringList l{c("Factura"), c("Fecha"), c("NIF"), c("Vencimiento")};
    return l;
}
const QStringList& EstadosPagoListadoFacturasAjenas()
{
    static const QStringList l{c("Pagado"), c("Pendiente"), c("Todos")};
    return l;
}

bool TFiltroListadoFacturasAjenas::PorVencimiento() const
{
    return tipo.compare(c("Vencimiento"), Qt::CaseInsensitive) == 0 || tipo.compare(c("Transportista y vencimiento"), Qt::CaseInsensitive) == 0;
}

bool TFiltroListadoFacturasAjenas::EsResumen() const { return tipo == c("Resumen Facturas"); }

QString DescripcionListadoFacturasAjenas(const TFiltroListadoFacturasAjenas& f)
{
    const QString entre = fecha(f.desde) + c(" y ") + fecha(f.hasta);
    QString d;
    if (f.tipo == c("Proveedor")) d = c("Facturas entre ") + entre + c(" del proveedor ") + f.nombreContraparte;
    else if (f.tipo == c("Acreedor")) d = c("Facturas entre ") + entre + c(" del acreedor ") + f.nombreContraparte;
    else if (f.tipo == c("Transportista")) d = c("Facturas entre ") + entre + c(" del transportista ") + f.nombreContraparte;
    else if (f.tipo == c("Fecha")) d = c("Facturas entre ") + entre;
    else if (f.tipo == c("Vencimiento")) d = c("Facturas con vencimiento entre ") + entre;
    else if (f.tipo == c("Transportista y vencimiento"))
        d = c("Facturas con vencimiento entre ") + entre + c(" del transportista ") + f.nombreContraparte;
    if (!f.soloDe.isEmpty() && f.soloDe != c("Todos")) d += c(" solo de ") + f.soloDe;
    if (f.estadoPago == c("Pagado") || f.estadoPago == c("Pendiente")) d += c(" con estado de pago ") + f.estadoPago;
    return d;
}

// Maps a criterion to a fixed column, so the filter's own text does not enter the ORDER BY. An
// unknown criterion gives an empty string, which the query builder skips. CIFPROVEEDOR is the
// alias the query gives to P.NIFCIF.
QString ColumnaOrdenListadoFacturasAjenas(const QString& criterio)
{
    if (criterio == c("Factura")) return c("F.FACTURANUMERO");
    if (criterio == c("Fecha")) return c("F.FECHA");
    if (criterio == c("NIF")) return c("CIFPROVEEDOR");
    if (criterio == c("Vencimiento")) return c("F.FECHAVENCIMIENTO");
    return QString();
}

TDMFacturasAjenasListado::TDMFacturasAjenasListado(TContextoSesion& sesion) : sesion_(&sesion)
{
    listado_.setFetchBatch(0);
    totales_.setFetchBatch(0);
    listado_.addCalculatedField({c("PROVEEDORDIRECCION"), db::FieldType::String, 250, 0, false, QString(), true},
                                {c("PROVEEDORTIPOVIA"), c("PROVEEDORDOMICILIO"), c("PROVEEDORNUMERO"), c("PROVEEDORESCALERA"),
                                 c("PROVEEDORPUERTA")},
                                [](const db::RecordSet& r) -> QVariant {
                                    return ComponeDireccion(r.asString(c("PROVEEDORTIPOVIA")), r.asString(c("PROVEEDORDOMICILIO")),
                                                            r.asString(c("PROVEEDORNUMERO")), r.asString(c("PROVEEDORESCALERA")),
                                                            r.asString(c("PROVEEDORPUERTA")));
                                });
    // TOTALPAGADO comes from the query with its sign turned, so payments held as -500 count as 500
    // paid, and a TOTAL of 1210 leaves 710 pending.
    listado_.addCalculatedField({c("TOTALPENDIENTE"), db::FieldType::Currency, 0, 4, false, QString(), true},
                                {c("TOTAL"), c("TOTALPAGADO")}, [](const db::RecordSet& r) -> QVariant {
                                    return QVariant::fromValue(r.asCurrency(c("TOTAL")) - r.asCurrency(c("TOTALPAGADO")));
                                });
}

TDMFacturasAjenasListado::~TDMFacturasAjenasListado() = default;

void TDMFacturasAjenasListado::AbreInformes()
{
    modelos(informes_, *sesion_, 4);
    modelos(informesResumen_, *sesion_, 47);
}

// Returns a row position, not a model code: the first row marked as default, else the first row,
// or -1 when there are none.
int TDMFacturasAjenasListado::FilaPorDefecto(const db::RecordSet& informes)
{
    const int col = informes.fieldIndex(c("PORDEFECTO"));
    for (int i = 0; i < informes.rowCount(); ++i)
        if (informes.valueAt(i, col).toInt() == 1) return i;
    return informes.rowCount() > 0 ? 0 : -1;
}

void TDMFacturasAjenasListado::ComponConsultaListadoFacturaAjena(const TFiltroListadoFacturasAjenas& f)
{
    listado_.close();
    transaccion_ = std::make_unique<db::Transaction>(sesion_->Conexion(), db::TransactionOptions{db::Isolation::ReadCommitted, true});
    // Conditions and values grow side by side: each placeholder added to donde needs its entry in
    // valores, as the loop before open binds just those.
    QStringList donde{c("F.EMPRESA = :EMPRESA")};
    QVariantMap valores{{c("EMPRESA"), sesion_->EmpresaCodigo()}};
    const QString tipo = f.tipo.toUpper();
    QString tipoContraparte;
    if (tipo == c("PROVEEDOR")) tipoContraparte = c("Proveedor");
    else if (tipo == c("ACREEDOR")) tipoContraparte = c("Acreedor");
    else if (tipo == c("TRANSPORTISTA") || tipo == c("TRANSPORTISTA Y VENCIMIENTO")) tipoContraparte = c("Transportista");
    if (!tipoContraparte.isEmpty()) {
        donde << c("F.ACREPROVCODIGO = :CONTRAPARTE AND F.TIPOPROVEEDOR = :TIPOCONTRAPARTE");
        valores.insert(c("CONTRAPARTE"), f.contraparte);
        valores.insert(c("TIPOCONTRAPARTE"), tipoContraparte);
    }
    // Dates as whole days.
    donde << (f.PorVencimiento() ? c("F.FECHAVENCIMIENTO BETWEEN :FECHADESDE AND :FECHAHASTA")
                                 : c("CAST(F.FECHA AS DATE) BETWEEN :FECHADESDE AND :FECHAHASTA"));
    // BETWEEN includes both ends, and dropping the time of F.FECHA keeps an invoice of 18:00 on
    // the last day within the range.
    valores.insert(c("FECHADESDE"), f.desde);
    valores.insert(c("FECHAHASTA"), f.hasta);
    // Comes on top of the counterpart condition: a supplier list narrowed to "Transportista" finds
    // nothing.
    if (f.soloDe == c("Proveedor") || f.soloDe == c("Acreedor") || f.soloDe == c("Transportista")) {
        donde << c("F.TIPOPROVEEDOR = :SOLODE");
        valores.insert(c("SOLODE"), f.soloDe);
    }
    // A null PAGADO counts as pending, and a null GASTOSINFACTURA below as a normal invoice.
    if (f.estadoPago == c("Pagado")) donde << c("F.PAGADO = 'T'");
    else if (f.estadoPago == c("Pendiente")) donde << c("COALESCE(F.PAGADO, 'F') = 'F'");
    if (f.clase == 0) donde << c("COALESCE(F.GASTOSINFACTURA, 0) = 0");
    else if (f.clase == 1) donde << c("F.GASTOSINFACTURA = 1");
    // Trimmed first, so " A " looks for "A" and blanks alone set no condition. A text of five
    // characters such as "2024A" gives an empty list.
    if (f.serie.trimmed().size() > 4) {
        donde << c("1 = 0");  // longer than any series
    } else if (!f.serie.trimmed().isEmpty()) {
        donde << c("F.SERIE = :SERIE");
        valores.insert(c("SERIE"), f.serie.trimmed());
    }
    QStringList orden;
    const QString o1 = ColumnaOrdenListadoFacturasAjenas(f.orden1), o2 = ColumnaOrdenListadoFacturasAjenas(f.orden2);
    // The second criterion is used only with a valid first one. The invoice key closes the order,
    // so that rows that tie come out in a fixed sequence.
    if (!o1.isEmpty()) {
        orden << o1;
        if (!o2.isEmpty()) orden << o2;
    }
    orden << c("F.ANO") << c("F.SERIE") << c("F.NUMERO");
    // Each payment figure is a subquery of its own, so several payments do not repeat the invoice
    // row, as a plain join would.
    listado_.setSelectSql(c(
        "SELECT F.*, P.DESCRIPCION AS NOMBREPROVEEDOR, P.DESCRIPCION AS PROVEEDORNOMBRE, P.NIFCIF AS CIFPROVEEDOR, "
        "P.NIFCIF AS PROVEEDORCIF, P.TIPOVIA AS PROVEEDORTIPOVIA, P.DOMICILIO AS PROVEEDORDOMICILIO, P.NUMERO AS PROVEEDORNUMERO, "
        "P.PUERTA AS PROVEEDORPUERTA, P.ESCALERA AS PROVEEDORESCALERA, P.POBLACION AS PROVEEDORPOBLACION, "
        "P.PROVINCIA AS PROVEEDORPROVINCIA, P.CODIGOPOSTAL AS PROVEEDORCP, PA.NOMBRE AS PROVEEDORPAIS, ")
        + sobrePagos(c("SUM(-CV.IMPORTE)")) + c(" AS TOTALPAGADO, ") + sobrePagos(c("MAX(C.VENCIMIENTO)"))
        + c(" AS MAXVENCIMIENTO, ") + sobrePagos(c("MAX(C.NEGOCIACION)")) + c(" AS MAXNEGOCIACION, ")
        + sobrePagos(listaCorta(c("C.PAGARENUMERO"))) + c(" AS PAGARENUMERO, ") + sobrePagos(listaCorta(c("M.NOMBRE")))
        + c(" AS MEDIOPAGO FROM FACTURASAJENAS F "
            "LEFT JOIN ACREPROVTRANS P ON P.EMPRESA = F.EMPRESA AND P.TIPOPROVEEDOR = F.TIPOPROVEEDOR AND P.ACREPROVCODIGO = F.ACREPROVCODIGO "
            "LEFT JOIN PAISES PA ON PA.CODIGO = P.PAISCODIGO WHERE ")
        + donde.join(c(" AND ")) + c(" ORDER BY ") + orden.join(c(", ")));
    for (auto it = valores.cbegin(); it != valores.cend(); ++it) listado_.setParam(it.key(), it.value());
    listado_.open(*transaccion_);
}

// Totals by counterpart, grouped by type and code, so two that share a tax number stay apart. The
// inner join leaves out invoices whose counterpart has no row.
void TDMFacturasAjenasListado::AbreTotales(const QDate& desde, const QDate& hasta)
{
    totales_.close();
    transaccion_ = std::make_unique<db::Transaction>(sesion_->Conexion(), db::TransactionOptions{db::Isolation::ReadCommitted, true});
    QStringList trimestres;
    // Integer division turns the month into its quarter: March (3 + 2) / 3 = 1, April 6 / 3 = 2,
    // December 14 / 3 = 4. The year is not looked at, so in a range over several years equal
    // quarters add up.
    for (int t = 1; t <= 4; ++t)
        trimestres << c("COALESCE(SUM(CASE WHEN (EXTRACT(MONTH FROM F.FECHA) + 2) / 3 = %1 THEN F.TOTAL END), 0) AS TOTALT%1").arg(t);
    totales_.setSelectSql(c("SELECT P.NIFCIF, P.DESCRIPCION AS NOMBRE, ") + trimestres.join(c(", "))
                          + c(", COALESCE(SUM(F.TOTAL), 0) AS TOTALANO FROM FACTURASAJENAS F "
                              "JOIN ACREPROVTRANS P ON P.EMPRESA = F.EMPRESA AND P.TIPOPROVEEDOR = F.TIPOPROVEEDOR "
                              "AND P.ACREPROVCODIGO = F.ACREPROVCODIGO "
                              "WHERE F.EMPRESA = :EMPRESA AND CAST(F.FECHA AS DATE) BETWEEN :DESDE AND :HASTA "
                              "GROUP BY P.TIPOPROVEEDOR, P.ACREPROVCODIGO, P.NIFCIF, P.DESCRIPCION ORDER BY 2"));
    totales_.setParam(c("EMPRESA"), sesion_->EmpresaCodigo());
    totales_.setParam(c("DESDE"), desde);
    totales_.setParam(c("HASTA"), hasta);
    totales_.open(*transaccion_);
}

void TDMFacturasAjenasListado::Imprime(TVelMultiprint& impresora, int modelo, const TFiltroListadoFacturasAjenas& f)
{
    QString ruta;
    int copias = 1;
    {
        db::Transaction t(sesion_->Conexion(), db::TransactionOptions{db::Isolation::ReadCommitted, true});
        db::Query q(t, c("SELECT RUTA, COPIAS FROM INFORMESIMPRESION WHERE EMPRESA = :E AND CODIGO = :C AND TIPO = :T"));
        // Asking for the kind as well keeps a list model from being used for the summary, and the
        // reverse; a mismatch finds no row and ends in the exception below.
        q.bind(c("E"), sesion_->EmpresaCodigo()).bind(c("C"), modelo).bind(c("T"), f.EsResumen() ? 47 : 4);
        q.execute();
        if (q.next()) {
            ruta = q.field(0).asString().trimmed();
            copias = q.field(1).isNull() ? 1 : std::max(1, q.field(1).asInt());
        }
        q.close();
        t.commit();
    }
    if (ruta.isEmpty()) throw EVelmora(c("No se ha elegido ningún tipo de informe."));
    if (f.EsResumen()) AbreTotales(f.desde, f.hasta);
    else ComponConsultaListadoFacturaAjena(f);
    const TAjustesEmpresa& e = sesion_->Empresa();
    impresora.SetDataset(c("ListadoFacturasAjenas"), &listado_);
    impresora.SetDataset(c("ListadoTotalesFacturasAjenas"), &totales_);
    impresora.SetConnection(&sesion_->Conexion());
    impresora.SetReportParam(c("EMPRESA"), sesion_->EmpresaCodigo());
    // A value handed as it is: a quote in a name is printed, never read as an expression.
    impresora.SetReportParam(c("PTextoDescripcionListado"), DescripcionListadoFacturasAjenas(f));
    impresora.ZoomFactor = e.UsuarioZoomFactor;
    impresora.Copies = copias;
    // A folder already set by the caller is kept.
    if (impresora.ExportFilepath.isEmpty()) impresora.ExportFilepath = QDir::tempPath() + QLatin1Char('/');
    impresora.SetExportFilename(f.EsResumen() ? c("Resumen Facturas Recibidas.pdf") : c("Listado Facturas Recibidas.pdf"));
    impresora.SetReportFile(ruta);
    impresora.Print();
}

} // namespace treasury
