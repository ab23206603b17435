/*
 * Looks up articles of the session's company and keeps the rows found in memory for document
 * lines. The look-ups by code, reference and bar code fill fresh criteria, hand them to PreparaSQL
 * and run ArticuloBuscar, which builds the statement, binds it and replaces the result list. The
 * criteria stay stored, so a later ArticuloBuscar repeats the last look-up, whichever method set
 * it. Conditions are added to the SQL in one pass and bound in a second under the same tests, so
 * the two passes must change together.
 */
#include "logistics/ArticulosBuscar.h"

#include "core/ContextoSesion.h"
#include "db/Query.h"
#include "db/Transaction.h"

namespace logistics {

namespace {

// Missing and empty both mean no criterion; a text of blanks alone still counts as one.
bool usado(const std::optional<QString>& v) { return v && !v->isEmpty(); }

} // namespace

QString PatronContiene(const QString& texto)
{
    QString t;
    t.reserve(texto.size() + 2);
    t += u'%';
    for (QChar c : texto) {
        // The backslash is escaped too, being the escape character itself: 5%_a becomes %5\%\_a%.
        if (c == u'%' || c == u'_' || c == u'\\') t += u'\\';
        t += c;
    }
    t += u'%';
    return t;
}

TDMArticulosBuscar::TDMArticulosBuscar(TContextoSesion& sesion, QObject* parent) : QObject(parent), sesion_(&sesion) {}

void TDMArticulosBuscar::PreparaSQL(const TOpBusqueda& opciones) { opciones_ = opciones; }

void TDMArticulosBuscar::ArticuloBuscar()
{
    const TOpBusqueda& o = opciones_;
    // The left joins keep an article that has no family, customer or group price. PRECIO depends
    // on whether the group's row exists, not on its amount, so a group price of 0 gives 0 and not
    // the current price.
    QString sql = QStringLiteral(
        "SELECT A.EMPRESA, A.CODIGO, A.REFERENCIA, A.DESCRIPCION, A.FAMILIA, A.REFCLIENTE, A.BARCODE, A.STOCK, "
        "A.PRECIOACTUAL, A.PRECIOCOSTE, COALESCE(F.NOMBRE, '') AS NOMBREFAMILIA, "
        "IIF(P.ARTICULOCODIGO IS NOT NULL, P.PRECIO, A.PRECIOACTUAL) AS PRECIO "
        "FROM ARTICULOS A "
        "LEFT JOIN FAMILIAS F ON F.EMPRESA = A.EMPRESA AND F.CODIGO = A.FAMILIA "
        "LEFT JOIN CLIENTES C ON C.EMPRESA = :EMPRESACLIENTES AND C.CODIGO = :CLIENTE "
        "LEFT JOIN ARTICULOSPRECIOSGRUPOCLIENTE P ON P.EMPRESA = A.EMPRESA AND P.ARTICULOCODIGO = A.CODIGO "
        "AND P.CLIENTEGRUPOCODIGO = C.CLIENTEGRUPO "
        "WHERE A.EMPRESA = :EMPRESA AND A.CODIGO IS NOT NULL");
    // The code is numeric, so the "contains" search casts it to text: 12 finds 12, 112 and 120.
    if (usado(o.Codigo))
        sql += o.CodigoExacto ? QStringLiteral(" AND A.CODIGO = :CODIGO") : QStringLiteral(" AND CAST(A.CODIGO AS VARCHAR(20)) LIKE :CODIGO ESCAPE '\\'");
    if (usado(o.Referencia))
        sql += o.ReferenciaExacta ? QStringLiteral(" AND A.REFERENCIA = :REFERENCIA") : QStringLiteral(" AND A.REFERENCIA LIKE :REFERENCIA ESCAPE '\\'");
    if (usado(o.Descripcion)) sql += QStringLiteral(" AND A.DESCRIPCION LIKE :DESCRIPCION ESCAPE '\\'");
    if (usado(o.BarCode)) sql += QStringLiteral(" AND A.BARCODE LIKE :BARCODE ESCAPE '\\'");
    if (usado(o.RefCliente)) sql += QStringLiteral(" AND A.REFCLIENTE LIKE :REFCLIENTE ESCAPE '\\'");

    db::Transaction t(sesion_->Conexion(), db::TransactionOptions{db::Isolation::ReadCommitted, true});
    db::Query q(t, sql);
    const int empresa = sesion_->EmpresaCodigo();
    // Customers may be kept under another company; 0 means they are in the article's own.
    const int empresaClientes = sesion_->EmpresaClientesEmpresa() ? sesion_->EmpresaClientesEmpresa() : empresa;
    q.bind(QStringLiteral("EMPRESA"), empresa).bind(QStringLiteral("EMPRESACLIENTES"), empresaClientes);
    q.bind(QStringLiteral("CLIENTE"), o.CodigoCliente);
    if (usado(o.Codigo)) q.bind(QStringLiteral("CODIGO"), o.CodigoExacto ? o.Codigo->trimmed() : PatronContiene(*o.Codigo));
    if (usado(o.Referencia)) q.bind(QStringLiteral("REFERENCIA"), o.ReferenciaExacta ? *o.Referencia : PatronContiene(*o.Referencia));
    if (usado(o.Descripcion)) q.bind(QStringLiteral("DESCRIPCION"), PatronContiene(*o.Descripcion));
    if (usado(o.BarCode)) q.bind(QStringLiteral("BARCODE"), PatronContiene(*o.BarCode));
    if (usado(o.RefCliente)) q.bind(QStringLiteral("REFCLIENTE"), PatronContiene(*o.RefCliente));
    q.execute();
    // Rows are gathered apart and assigned at the end, so an exception while reading leaves the
    // previous result in place. The field positions follow the order of the SELECT list.
    QList<TArticuloBuscado> filas;
    while (q.next()) {
        TArticuloBuscado a;
        a.Empresa = q.field(0).asInt();
        a.Codigo = q.field(1).asInt();
        a.Referencia = q.field(2).asString();
        a.Descripcion = q.field(3).asString();
        a.Familia = q.field(4).asInt();
        a.RefCliente = q.field(5).asString();
        a.BarCode = q.field(6).asString();
        a.Stock = q.field(7).asCurrency();
        a.PrecioActual = q.field(8).asCurrency();
        a.PrecioCoste = q.field(9).asCurrency();
        a.NombreFamilia = q.field(10).asString();
        a.Precio = q.field(11).asCurrency();
        filas << a;
    }
    articulos_ = filas;
}

// Criteria with nothing but the customer set; a negative customer becomes 0, which means no group
// price.
static TOpBusqueda exacta(int cliente)
{
    TOpBusqueda o;
    o.CodigoCliente = cliente > 0 ? cliente : 0;
    return o;
}

void TDMArticulosBuscar::ArticuloPorCodigo(const QString& codigo, int cliente)
{
    TOpBusqueda o = exacta(cliente);
    o.Codigo = codigo;
    o.CodigoExacto = true;
    PreparaSQL(o);
    ArticuloBuscar();
}

void TDMArticulosBuscar::ArticuloPorReferencia(const QString& referencia, int cliente)
{
    TOpBusqueda o = exacta(cliente);
    o.Referencia = referencia;
    o.ReferenciaExacta = true;
    PreparaSQL(o);
    ArticuloBuscar();
}

void TDMArticulosBuscar::ArticuloPorCodBar(const QString& barcode, int cliente)
{
    TOpBusqueda o = exacta(cliente);
    o.BarCode = barcode;
    PreparaSQL(o);
    ArticuloBuscar();
}

} // namespace logistics
