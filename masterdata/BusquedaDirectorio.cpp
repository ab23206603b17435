/*
 * Runs the text search over the one directory table chosen at construction. Busca picks the column
 * from the criterion, builds the SELECT, binds the values and leaves the rows open in resultado_.
 * Each search replaces the previous rows, inside the single transaction created with the object.
 */
#include "masterdata/BusquedaDirectorio.h"

#include "db/Error.h"
#include "db/Query.h"
#include "db/Transaction.h"

namespace masterdata {

BusquedaDirectorio::BusquedaDirectorio(db::Connection& conexion, const QString& tabla, int empresa, QObject* parent)
    : QObject(parent), transaccion_(std::make_unique<db::Transaction>(conexion, db::Isolation::ReadCommitted)), tabla_(tabla),
      empresa_(empresa)
{
    // A table name cannot be a bound parameter and is pasted into the SQL, so just these two names
    // pass.
    if (tabla_ != QLatin1String("INTERMEDIARIOS") && tabla_ != QLatin1String("NAVIERAS"))
        throw db::Error(QStringLiteral("Tabla de búsqueda no válida: %1").arg(tabla_));
    resultado_.setLabel(QStringLiteral("NOMBRE"), QStringLiteral("Nombre"));
    resultado_.setLabel(QStringLiteral("TELEFONO"), QStringLiteral("Teléfono"));
}

BusquedaDirectorio::~BusquedaDirectorio() = default;

void BusquedaDirectorio::Busca(CriterioBusqueda criterio, const QString& texto)
{
    const QString columna = criterio == CriterioBusqueda::Nif      ? QStringLiteral("NIF")
                            : criterio == CriterioBusqueda::Nombre ? QStringLiteral("NOMBRE")
                                                                   : QStringLiteral("RAZONSOCIAL");
    QString sql = QStringLiteral("SELECT * FROM %1 WHERE EMPRESA = :EMPRESA").arg(tabla_);
    // CONTAINING compares without regard to case.
    if (!texto.isEmpty()) sql += QStringLiteral(" AND %1 CONTAINING :TEXTO").arg(columna);
    sql += QStringLiteral(" ORDER BY NOMBRE");
    resultado_.close();
    resultado_.setSelectSql(sql);
    resultado_.setParam(QStringLiteral("EMPRESA"), empresa_);
    // TEXTO is bound under the same condition that put :TEXTO in the statement, so the two tests
    // must stay alike.
    if (!texto.isEmpty()) resultado_.setParam(QStringLiteral("TEXTO"), texto);
    resultado_.open(*transaccion_);
}

} // namespace masterdata
