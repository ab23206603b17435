#include "masterdata/ListadoTerceros.h"

#include <QStringList>

#include "db/RecordSet.h"

namespace masterdata {

FiltroListado FiltroListadoDeTexto(const QString& texto)
{
    const QString t = texto.trimmed();
    if (t.compare(QStringLiteral("CODIGO"), Qt::CaseInsensitive) == 0) return FiltroListado::Codigo;
    if (t.compare(QStringLiteral("NOMBRE"), Qt::CaseInsensitive) == 0) return FiltroListado::Nombre;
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
    default: return QString();
    }
}

} // namespace

void AbreListado(db::RecordSet& listado, db::Transaction& transaccion, const ConsultaListado& consulta, FiltroListado filtro,
                 int de, int a, int codigo, OrdenListado orden1, OrdenListado orden2)
{
    listado.close();
    QString sql = QStringLiteral("SELECT %1 FROM %2 T %3 WHERE T.EMPRESA = :EMPRESA").arg(consulta.columnas, consulta.tabla, consulta.uniones);
    if (filtro == FiltroListado::Codigo) sql += QStringLiteral(" AND T.CODIGO BETWEEN :DE AND :A");
    else if (filtro == FiltroListado::Nombre) sql += QStringLiteral(" AND T.CODIGO = :CODIGO");
    QStringList orden;
    if (!columnaOrden(orden1).isEmpty()) {
        orden << columnaOrden(orden1);
        if (!columnaOrden(orden2).isEmpty()) orden << columnaOrden(orden2);
    }
    if (!orden.isEmpty()) sql += QStringLiteral(" ORDER BY ") + orden.join(QStringLiteral(", "));
    listado.setSelectSql(sql);
    listado.setParam(QStringLiteral("EMPRESA"), consulta.empresa);
    if (filtro == FiltroListado::Codigo) {
        listado.setParam(QStringLiteral("DE"), de);
        listado.setParam(QStringLiteral("A"), a);
    } else if (filtro == FiltroListado::Nombre) {
        listado.setParam(QStringLiteral("CODIGO"), codigo);
    }
    listado.open(transaccion);
    listado.fetchAll();
}

} // namespace masterdata
