/*
 * Runs the invoice search and the list of invoice years against the session's database, and
 * computes delays between dates. The search is one fixed statement in which each optional
 * condition switches itself off when its parameter is null, so the SQL text does not depend on the
 * filter. BuscaFacturas turns empty filter values into typed nulls before opening the caller's
 * record set on the session's connection, while AnosFacturas reads in a short transaction of its
 * own. The two date functions touch no database.
 */
#include "sales/BusquedaFacturas.h"

#include <QDateTime>

#include "core/ContextoSesion.h"
#include "db/Query.h"
#include "db/RecordSet.h"
#include "db/Transaction.h"
#include "sales/DModFacturasComun.h"

using facturas::nulo;

// From 1 March, with 5 March and 10 March, the later date is 10 March and the result is 9. The
// result is negative when the later date lies before `desde`, and 0 when a needed date is invalid.
int DiasTranscurridos(const QDate& desde, const QDate& fecha1, const QDate& fecha2)
{
    // An invalid `fecha1` leaves `fecha2` to decide. An invalid `fecha2` makes the result 0 even
    // if `fecha1` is valid.
    const QDate mayor = fecha1.isValid() && fecha2.isValid() ? (fecha1 >= fecha2 ? fecha1 : fecha2) : fecha2;
    if (!desde.isValid() || !mayor.isValid()) return 0;
    return int(desde.daysTo(mayor));
}

// With a theoretical date of 10 January and a due date of 20 January the delay is 10 days; a
// reception on 25 January raises it to 15. No value means it cannot be computed, which differs
// from a delay of 0.
std::optional<int> CalculaDemora(const QDate& vtoTeorico, const QDate& vencimiento, const QDate& recepcion)
{
    if (!vtoTeorico.isValid() || !vencimiento.isValid()) return std::nullopt;
    const QDate referencia = recepcion.isValid() && recepcion > vencimiento ? recepcion : vencimiento;
    // The reference goes in twice because it has already been chosen, so the later of the two is
    // that same date.
    return DiasTranscurridos(vtoTeorico, referencia, referencia);
}

void BuscaFacturas(TContextoSesion& sesion, const TFiltroBusquedaFacturas& f, db::RecordSet& destino)
{
    destino.close();
    // Besides null, -1 switches off the integer conditions, an empty text the series and the
    // concept, and -99999999 or 99999999 the lower or upper amount limits. Dates are compared as
    // DATE, so an invoice with a time of day on the last day still counts. The series is a LIKE
    // pattern, ignoring case, and the concept matches anywhere in a line. EXISTS returns an
    // invoice once however many lines match, and the left join keeps invoices whose customer is
    // not found.
    destino.setSelectSql(QStringLiteral(
        "SELECT F.ANO, F.SERIE, F.NUMERO, F.FECHA, F.CLINIFCIF, F.CLICODIGO, F.CLIRAZONSOCIAL, F.BASEIMPONIBLE, F.TOTAL, "
        "F.FECHACOBRO, F.FECHAVENCIMIENTO, C.NOMBRE AS NOMBRECLIENTE FROM FACTURAS F "
        "LEFT JOIN CLIENTES C ON C.EMPRESA = :CLIENTESEMPRESA AND C.CODIGO = F.CLICODIGO "
        "WHERE F.EMPRESA = :EMPRESA "
        "AND (CAST(:ANO AS INTEGER) IS NULL OR CAST(:ANO AS INTEGER) = -1 OR F.ANO = :ANO) "
        "AND (CAST(:CLICODIGO AS INTEGER) IS NULL OR CAST(:CLICODIGO AS INTEGER) = -1 OR F.CLICODIGO = :CLICODIGO) "
        "AND (CAST(:SERIE AS VARCHAR(20)) IS NULL OR CAST(:SERIE AS VARCHAR(20)) = '' "
        "OR UPPER(F.SERIE) LIKE UPPER(CAST(:SERIE AS VARCHAR(20)))) "
        "AND (CAST(:NUMERO AS INTEGER) IS NULL OR CAST(:NUMERO AS INTEGER) = -1 OR F.NUMERO = :NUMERO) "
        "AND (CAST(:BASEDESDE AS NUMERIC(18,4)) IS NULL OR :BASEDESDE = -99999999 OR CAST(F.BASEIMPONIBLE AS NUMERIC(18,4)) >= :BASEDESDE) "
        "AND (CAST(:BASEHASTA AS NUMERIC(18,4)) IS NULL OR :BASEHASTA = 99999999 OR CAST(F.BASEIMPONIBLE AS NUMERIC(18,4)) <= :BASEHASTA) "
        "AND (CAST(:TOTALDESDE AS NUMERIC(18,4)) IS NULL OR :TOTALDESDE = -99999999 OR CAST(F.TOTAL AS NUMERIC(18,4)) >= :TOTALDESDE) "
        "AND (CAST(:TOTALHASTA AS NUMERIC(18,4)) IS NULL OR :TOTALHASTA = 99999999 OR CAST(F.TOTAL AS NUMERIC(18,4)) <= :TOTALHASTA) "
        "AND (CAST(:FECHADESDE AS DATE) IS NULL OR CAST(F.FECHA AS DATE) >= :FECHADESDE) "
        "AND (CAST(:FECHAHASTA AS DATE) IS NULL OR CAST(F.FECHA AS DATE) <= :FECHAHASTA) "
        "AND (CAST(:COBRODESDE AS DATE) IS NULL OR CAST(F.FECHACOBRO AS DATE) >= :COBRODESDE) "
        "AND (CAST(:COBROHASTA AS DATE) IS NULL OR CAST(F.FECHACOBRO AS DATE) <= :COBROHASTA) "
        "AND (CAST(:VTODESDE AS DATE) IS NULL OR CAST(F.FECHAVENCIMIENTO AS DATE) >= :VTODESDE) "
        "AND (CAST(:VTOHASTA AS DATE) IS NULL OR CAST(F.FECHAVENCIMIENTO AS DATE) <= :VTOHASTA) "
        "AND EXISTS (SELECT 1 FROM FACTURASLINEAS L WHERE L.EMPRESA = F.EMPRESA AND L.ANO = F.ANO AND L.SERIE = F.SERIE "
        "AND L.NUMERO = F.NUMERO AND (CAST(:CONCEPTO AS VARCHAR(250)) IS NULL OR CAST(:CONCEPTO AS VARCHAR(250)) = '' "
        "OR UPPER(L.CONCEPTO) CONTAINING UPPER(CAST(:CONCEPTO AS VARCHAR(250))))) "
        "ORDER BY F.EMPRESA, F.ANO, F.SERIE, F.NUMERO"));
    // An empty value is bound as a null of the column's type, which makes its condition true for
    // every row.
    const auto valor = [](const QVariant& v, QMetaType::Type tipo) { return nulo(v) ? QVariant(QMetaType(tipo)) : v; };
    destino.setParam(QStringLiteral("EMPRESA"), sesion.EmpresaCodigo());
    destino.setParam(QStringLiteral("CLIENTESEMPRESA"), sesion.EmpresaClientesEmpresa());
    destino.setParam(QStringLiteral("ANO"), valor(f.ano, QMetaType::Int));
    destino.setParam(QStringLiteral("CLICODIGO"), valor(f.cliente, QMetaType::Int));
    destino.setParam(QStringLiteral("SERIE"), valor(f.serie, QMetaType::QString));
    destino.setParam(QStringLiteral("NUMERO"), valor(f.numero, QMetaType::Int));
    destino.setParam(QStringLiteral("CONCEPTO"), valor(f.concepto, QMetaType::QString));
    // The table holds pointers into `f`, so no value is copied; they are used just within this
    // call.
    const struct {
        const char* nombre;
        const QVariant* v;
    } importes[] = {{"BASEDESDE", &f.baseDesde}, {"BASEHASTA", &f.baseHasta}, {"TOTALDESDE", &f.totalDesde}, {"TOTALHASTA", &f.totalHasta}};
    for (const auto& i : importes)
        destino.setParam(QString::fromLatin1(i.nombre), nulo(*i.v) ? QVariant(QMetaType(QMetaType::Double)) : *i.v);
    const struct {
        const char* nombre;
        const QVariant* v;
    } fechas[] = {{"FECHADESDE", &f.fechaDesde}, {"FECHAHASTA", &f.fechaHasta}, {"COBRODESDE", &f.cobroDesde},
                  {"COBROHASTA", &f.cobroHasta}, {"VTODESDE", &f.vencimientoDesde}, {"VTOHASTA", &f.vencimientoHasta}};
    // comoFecha converts the filter value, and an empty one becomes a null date.
    for (const auto& d : fechas)
        destino.setParam(QString::fromLatin1(d.nombre), nulo(*d.v) ? QVariant(QMetaType(QMetaType::QDate)) : QVariant(facturas::comoFecha(*d.v)));
    destino.setFetchBatch(0);
    destino.open(sesion.Conexion());
}

// With invoices in 2019 and 2021, the recursion starts at 2019, looks for the smallest year from
// 2020 on and finds 2021, then finds nothing from 2022 on and stops at the null. A company without
// invoices starts with a null, which the outer query drops, giving an empty list.
QStringList AnosFacturas(TContextoSesion& sesion)
{
    QStringList anos;
    db::Transaction t(sesion.Conexion(), db::TransactionOptions{db::Isolation::ReadCommitted, true});
    // From year to year along the key: one index look-up a year, never a read of every invoice.
    db::Query q(t, QStringLiteral(
        "WITH RECURSIVE A (ANO) AS ("
        " SELECT MIN(F.ANO) FROM FACTURAS F WHERE F.EMPRESA = :E"
        " UNION ALL"
        " SELECT (SELECT MIN(F2.ANO) FROM FACTURAS F2 WHERE F2.EMPRESA = :E AND F2.ANO >= A.ANO + 1) FROM A WHERE A.ANO IS NOT NULL) "
        "SELECT ANO FROM A WHERE ANO IS NOT NULL ORDER BY ANO"));
    // One binding serves both uses of :E, in the start and in the recursive step.
    q.bind(QStringLiteral("E"), sesion.EmpresaCodigo());
    q.execute();
    while (q.next()) anos << QString::number(q.field(0).asInt());
    // The query is closed before its transaction ends.
    q.close();
    t.commit();
    return anos;
}
