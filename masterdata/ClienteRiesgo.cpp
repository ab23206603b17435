/*
 * Prepares three queries once, in the constructor, and Consultar rebinds and reopens them for each
 * customer on the object's own transaction. The three lists receive the same parameters; an empty
 * NIF or a null date switches off the matching or the cut-off inside the SQL, so the statements
 * never change. The company's risk mode then picks the cut-off date and decides which totals are
 * added or subtracted. The lists stay open afterwards, whatever the mode, so that callers can show
 * the documents behind the figure.
 */
#include "masterdata/ClienteRiesgo.h"

#include "core/ContextoSesion.h"
#include "db/Query.h"
#include "db/Transaction.h"
#include "base/Reloj.h"

namespace masterdata {

namespace {

// The customer, or another customer of the customers' company with the same non-empty NIF.
QString deCliente(const QString& columna)
{
    // With an empty :NIF the second half is false and only the customer's own code matches;
    // without that test, customers with a blank NIF would be taken for one another. :EMPCLI is the
    // company that holds the customer file, which may differ from the :EMPRESA of the documents.
    return QStringLiteral("(%1 = :CLIENTE OR (CAST(:NIF AS VARCHAR(35)) <> '' AND %1 IN "
                          "(SELECT X.CODIGO FROM CLIENTES X WHERE X.EMPRESA = :EMPCLI AND X.NIF = :NIF)))")
        .arg(columna);
}

QString hasta(const QString& expresion)
{
    // A null :FECHA lets every row through. With a date set, a row whose expression is null drops
    // out, because the comparison is then unknown.
    return QStringLiteral(" AND (CAST(:FECHA AS DATE) IS NULL OR %1 <= :FECHA)").arg(expresion);
}

// Adds the TOTAL column of the rows already in memory, so the caller must have fetched them all;
// an empty list gives zero.
Currency suma(const db::RecordSet& r)
{
    Currency total;
    const int i = r.fieldIndex(QStringLiteral("TOTAL"));
    for (int fila = 0; fila < r.rowCount(); ++fila) {
        const QVariant v = r.valueAt(fila, i);
        // Currency values are added as they are; other numeric types go through double, and nulls
        // count as nothing.
        if (v.userType() == qMetaTypeId<Currency>()) total = total + v.value<Currency>();
        else if (v.isValid() && !v.isNull()) total = total + Currency::fromDouble(v.toDouble());
    }
    return total;
}

} // namespace

TDMClienteRiesgo::TDMClienteRiesgo(TContextoSesion& sesion, QObject* parent)
    : QObject(parent), sesion_(&sesion),
      transaction_(std::make_unique<db::Transaction>(sesion.Conexion(), db::TransactionOptions{db::Isolation::ReadCommitted, true}))
{
    // One line with an invoice number is enough to take the whole trip out of the list, as is a
    // state marked as cancelled. A trip whose state has no row in TRANSPESTADO stays in.
    viajes_.setSelectSql(
        QStringLiteral("SELECT V.ANO, V.CODIGO, V.FECHA, V.FECHAESTIMADACARGA, V.POBCARGA, V.BASEIMPONIBLE, V.TOTAL FROM VIAJES V "
                       "WHERE V.EMPRESA = :EMPRESA AND ")
        + deCliente(QStringLiteral("V.CODCLIENTE"))
        + QStringLiteral(" AND NOT EXISTS (SELECT 1 FROM VIAJESLINEAS L WHERE L.EMPRESA = V.EMPRESA AND L.ANO = V.ANO "
                         "AND L.CODVIAJE = V.CODIGO AND L.FACTURANUMERO IS NOT NULL)"
                         " AND NOT EXISTS (SELECT 1 FROM TRANSPESTADO S WHERE S.CODIGO = V.ESTADO AND S.CANCELADO = 1)")
        + hasta(QStringLiteral("CAST(V.FECHAESTIMADACARGA AS DATE)")) + QStringLiteral(" ORDER BY V.ANO, V.CODIGO"));
    // An invoice without a due date is measured against the cut-off by its issue date.
    facturas_.setSelectSql(
        QStringLiteral("SELECT F.ANO, F.SERIE, F.NUMERO, F.FECHA, F.FECHAVENCIMIENTO, F.VIAJES, F.BASEIMPONIBLE, F.TOTAL FROM FACTURAS F "
                       "WHERE F.EMPRESA = :EMPRESA AND F.PAGADO = 'F' AND ")
        + deCliente(QStringLiteral("F.CLICODIGO")) + hasta(QStringLiteral("COALESCE(F.FECHAVENCIMIENTO, CAST(F.FECHA AS DATE))"))
        + QStringLiteral(" ORDER BY F.ANO, F.SERIE, F.NUMERO"));
    // Suppliers are matched by NIF alone, never by customer code, so an empty :NIF leaves this
    // list empty and nothing is subtracted in mode 5.
    recibidas_.setSelectSql(
        QStringLiteral("SELECT A.ANO, A.NUMERO, A.FACTURANUMERO, A.FECHA, A.FECHAVENCIMIENTO, A.VIAJES, A.BASEIMPONIBLE, A.TOTAL "
                       "FROM FACTURASAJENAS A JOIN CLIACREPROVTRANS X ON X.EMPRESA = A.EMPRESA AND X.TIPO = A.TIPOPROVEEDOR "
                       "AND X.CODIGO = A.ACREPROVCODIGO WHERE A.EMPRESA = :EMPRESA AND A.PAGADO = 'F' "
                       "AND CAST(:NIF AS VARCHAR(35)) <> '' AND X.NIF = :NIF")
        + hasta(QStringLiteral("COALESCE(A.FECHAVENCIMIENTO, CAST(A.FECHA AS DATE))")) + QStringLiteral(" ORDER BY A.ANO, A.NUMERO"));
    const QList<QPair<const char*, const char*>> etiquetas = {
        {"ANO", "Año"}, {"CODIGO", "Código"}, {"FECHA", "Fecha alb."}, {"FECHAESTIMADACARGA", "Fecha carga"},
        {"POBCARGA", "Población carga"}, {"TOTAL", "Total"}, {"SERIE", "Serie"}, {"NUMERO", "Número"},
        {"FECHAVENCIMIENTO", "Vencimiento"}, {"VIAJES", "Transportes"}, {"FACTURANUMERO", "Factura proveedor"}};
    for (db::RecordSet* r : {&viajes_, &facturas_, &recibidas_})
        for (const auto& [c, e] : etiquetas) r->setLabel(QString::fromLatin1(c), QString::fromUtf8(e));
    // Has to follow the loop, which gave FECHA the caption meant for trips in all three lists.
    facturas_.setLabel(QStringLiteral("FECHA"), QStringLiteral("Fecha"));
    recibidas_.setLabel(QStringLiteral("FECHA"), QStringLiteral("Fecha"));
}

TDMClienteRiesgo::~TDMClienteRiesgo()
{
    for (db::RecordSet* r : {&viajes_, &facturas_, &recibidas_}) r->close();
}

void TDMClienteRiesgo::Consultar(int cliente)
{
    const TAjustesEmpresa& e = sesion_->Empresa();
    // The customer file may belong to another company: zero or less means the session's own.
    const int empcli = sesion_->EmpresaClientesEmpresa() > 0 ? sesion_->EmpresaClientesEmpresa() : sesion_->EmpresaCodigo();
    {
        db::Query q(*transaction_, QStringLiteral("SELECT NOMBRE, NIF FROM CLIENTES WHERE EMPRESA = :EMPRESA AND CODIGO = :CODIGO"));
        q.bind(QStringLiteral("EMPRESA"), empcli);
        q.bind(QStringLiteral("CODIGO"), cliente);
        q.execute();
        // Cleared before reading, so that an unknown code does not keep the previous customer's
        // name and NIF.
        nombre_.clear();
        nif_.clear();
        if (q.next()) {
            nombre_ = q.field(0).asString();
            nif_ = q.field(1).asString().trimmed();
        }
    }
    nifConsulta_ = e.EmpresaFacturaCalculoRiesgoNIF ? nif_ : QString();
    const int modo = e.EmpresaFacturaCalculoRiesgo;
    // Modes 1 and 3 count only up to today; the others have no cut-off.
    corte_ = (modo == 1 || modo == 3) ? reloj::hoy() : QDate();
    for (db::RecordSet* r : {&viajes_, &facturas_, &recibidas_}) {
        r->close();
        r->setParam(QStringLiteral("EMPRESA"), sesion_->EmpresaCodigo());
        r->setParam(QStringLiteral("EMPCLI"), empcli);
        r->setParam(QStringLiteral("CLIENTE"), cliente);
        r->setParam(QStringLiteral("NIF"), nifConsulta_);
        r->setParam(QStringLiteral("FECHA"), corte_.isValid() ? QVariant(corte_) : QVariant());
        r->open(*transaction_);
        // suma goes by rowCount, so rows still unread would be missing from the risk.
        r->fetchAll();
    }
    // With trips of 300, issued invoices of 500 and received ones of 200, modes 1 and 2 give 500,
    // modes 3 and 4 give 800 and mode 5 gives 600. Any other mode gives zero.
    switch (modo) {
    case 1:
    case 2: riesgo_ = suma(facturas_); break;
    case 3:
    case 4: riesgo_ = suma(viajes_) + suma(facturas_); break;
    case 5: riesgo_ = suma(viajes_) + suma(facturas_) - suma(recibidas_); break;
    default: riesgo_ = Currency(); break;
    }
}

} // namespace masterdata
