/*
 * Builds and opens the listings of the third parties. The texts chosen on screen become enum
 * values, AbreListado turns those into conditions and order columns, and AbreListadoEmpresa
 * assembles the statement, binds its values and reads every row. Column, table and join texts go
 * into the SQL as they are, so they must come from the program, while values go in as parameters.
 * ModuloListado owns the transaction and the record sets these functions fill.
 */
#include "masterdata/ListadoTerceros.h"

#include <QStringList>

#include "core/ContextoSesion.h"
#include "db/RecordSet.h"
#include "db/Transaction.h"

namespace masterdata {

FiltroListado FiltroListadoDeTexto(const QString& texto)
{
    const QString t = texto.trimmed();
    if (t.compare(QStringLiteral("CODIGO"), Qt::CaseInsensitive) == 0) return FiltroListado::Codigo;
    if (t.compare(QStringLiteral("NOMBRE"), Qt::CaseInsensitive) == 0) return FiltroListado::Nombre;
    // Unknown text is not an error here, unlike in OrdenListadoDeTexto, where it gives nullopt.
    return FiltroListado::Todos;
}

std::optional<OrdenListado> OrdenListadoDeTexto(const QString& texto)
{
    const QString t = texto.trimmed();
    if (t.isEmpty()) return OrdenListado::Ninguno;
    if (t.compare(QStringLiteral("CIF/NIF"), Qt::CaseInsensitive) == 0) return OrdenListado::Nif;
    if (t.compare(QStringLiteral("CODIGO"), Qt::CaseInsensitive) == 0) return OrdenListado::Codigo;
    if (t.compare(QStringLiteral("NOMBRE"), Qt::CaseInsensitive) == 0) return OrdenListado::Nombre;
    return std::nullopt;
}

namespace {

QString columnaOrden(OrdenListado o)
{
    switch (o) {
    case OrdenListado::Nif: return QStringLiteral("T.NIF");
    case OrdenListado::Codigo: return QStringLiteral("T.CODIGO");
    case OrdenListado::Nombre: return QStringLiteral("T.RAZONSOCIAL");
    // An empty name means no order, and AbreListado tests for exactly that.
    default: return QString();
    }
}

} // namespace

void AbreListadoEmpresa(db::RecordSet& listado, db::Transaction& transaccion, const ConsultaListado& consulta,
                        const QList<CondicionListado>& condiciones, const QStringList& orden)
{
    listado.close();
    // The three texts are put in by a single arg call, so a percent sign followed by a digit
    // inside one of them is not taken for a placeholder.
    QString sql = QStringLiteral("SELECT %1 FROM %2 T %3 WHERE T.EMPRESA = :EMPRESA").arg(consulta.columnas, consulta.tabla, consulta.uniones);
    // The parentheses keep an OR inside one condition from undoing the company filter or the other
    // conditions.
    for (const CondicionListado& c : condiciones) sql += QStringLiteral(" AND (") + c.sql + QLatin1Char(')');
    if (!orden.isEmpty()) sql += QStringLiteral(" ORDER BY ") + orden.join(QStringLiteral(", "));
    listado.setSelectSql(sql);
    listado.setParam(QStringLiteral("EMPRESA"), consulta.empresa);
    // Parameters can be set only once the statement naming them is in place. A condition without a
    // parameter name is complete as text and binds nothing.
    for (const CondicionListado& c : condiciones)
        if (!c.parametro.isEmpty()) listado.setParam(c.parametro, c.valor);
    listado.open(transaccion);
    listado.fetchAll();
}

void AbreModelosListado(db::RecordSet& modelos, db::Transaction& transaccion, int empresa, int tipo)
{
    modelos.close();
    // COALESCE counts a model whose DESACTIVADO is null as active.
    modelos.setSelectSql(QStringLiteral("SELECT CODIGO, NOMBRE, RUTA, COPIAS FROM INFORMESIMPRESION WHERE EMPRESA = :EMPRESA "
                                        "AND TIPO = :TIPO AND COALESCE(DESACTIVADO, 0) = 0 ORDER BY CODIGO"));
    modelos.setParam(QStringLiteral("EMPRESA"), empresa);
    modelos.setParam(QStringLiteral("TIPO"), tipo);
    modelos.open(transaccion);
    modelos.fetchAll();
}

void AbreListado(db::RecordSet& listado, db::Transaction& transaccion, const ConsultaListado& consulta, FiltroListado filtro,
                 int de, int a, int codigo, OrdenListado orden1, OrdenListado orden2)
{
    // Works on a copy, so the conditions that the listing always has stay in force and the
    // caller's query is not changed.
    QList<CondicionListado> condiciones = consulta.condiciones;
    if (filtro == FiltroListado::Codigo) {
        // Both ends count: 10 to 20 lists codes 10 and 20 too, and a range such as 20 to 10 lists
        // nothing.
        condiciones.append({QStringLiteral("T.CODIGO >= :DE"), QStringLiteral("DE"), de});
        condiciones.append({QStringLiteral("T.CODIGO <= :A"), QStringLiteral("A"), a});
    } else if (filtro == FiltroListado::Nombre) {
        // A record chosen by name is still found by its code, since names may repeat.
        condiciones.append({QStringLiteral("T.CODIGO = :CODIGO"), QStringLiteral("CODIGO"), codigo});
    }
    QStringList orden;
    // Nombre then Codigo gives "T.RAZONSOCIAL, T.CODIGO". With Ninguno first, the second order is
    // ignored and the rows come unordered.
    if (!columnaOrden(orden1).isEmpty()) {
        orden << columnaOrden(orden1);
        if (!columnaOrden(orden2).isEmpty()) orden << columnaOrden(orden2);
    }
    AbreListadoEmpresa(listado, transaccion, consulta, condiciones, orden);
}

QString DescripcionListado(FiltroListado filtro, int de, int a, const QString& nombre, const QString& varios, const QString& uno)
{
    switch (filtro) {
    case FiltroListado::Codigo: return QStringLiteral("%1 con codigo entre %2 y %3").arg(varios).arg(de).arg(a);
    case FiltroListado::Nombre: return uno + QLatin1Char(' ') + nombre;
    default: return QString();
    }
}

ModuloListado::ModuloListado(TContextoSesion& sesion, int tipoInforme, QObject* parent)
    : QObject(parent), sesion_(&sesion),
      transaction_(std::make_unique<db::Transaction>(sesion.Conexion(), db::TransactionOptions{db::Isolation::ReadCommitted, true}))
{
    // With 0 or less modelos_ is never opened, so such a listing has no models to offer.
    if (tipoInforme > 0) AbreModelosListado(modelos_, *transaction_, sesion.EmpresaCodigo(), tipoInforme);
}

ModuloListado::~ModuloListado()
{
    listado_.close();
    modelos_.close();
}

} // namespace masterdata
