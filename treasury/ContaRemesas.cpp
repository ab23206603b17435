/*
 * Finds the company's remittances that have no accounting entry yet and has them posted by
 * TAsentadorRemesas. The batch needs AbreRemesas before Contabiliza, which walks the rows held in
 * remesas_; the two counting queries stand alone. The remittance window takes another route,
 * through hooks that InstalaAsentarRemesa sets, and passes the data being edited instead of a
 * query row.
 */
#include "treasury/ContaRemesas.h"

#include <QLoggingCategory>
#include <QStringList>

#include "accounting/AsentarConta.h"
#include "base/Excepciones.h"
#include "core/ContextoSesion.h"
#include "core/DModCatalogo.h"
#include "db/Connection.h"
#include "db/Error.h"
#include "db/Query.h"
#include "db/Transaction.h"
#include "treasury/Remesa.h"

namespace {
Q_LOGGING_CATEGORY(lcRemesas, "velmora.conta.remesas")
}

// ---- TDMContaRemesas ----

TDMContaRemesas::TDMContaRemesas(db::Connection& conexion, const TAjustesEmpresa& empresa) : conexion_(conexion), empresa_(empresa) {}

TDMContaRemesas::Rango TDMContaRemesas::RangoPendientes()
{
    Rango r;
    db::Transaction t(conexion_);
    // An aggregate without GROUP BY gives one row even when nothing matches: the count is then 0
    // and both dates are NULL, so the null checks leave them invalid. The count can exceed the
    // rows of AbreRemesas, which also asks for state 2.
    db::Query q(t, QStringLiteral("SELECT MIN(FECHACARGO) AS MINFECHA, MAX(FECHACARGO) AS MAXFECHA, COUNT(*) FROM REMESA "
                                  "WHERE EMPRESA = :E AND ASIENTO IS NULL"));
    q.bind(QStringLiteral("E"), empresa_.EmpresaCodigo).execute();
    if (q.next()) {
        if (!q.field(0).isNull()) r.MinFecha = q.field(0).asVariant().toDate();
        if (!q.field(1).isNull()) r.MaxFecha = q.field(1).asVariant().toDate();
        r.Pendientes = int(q.field(2).asInt());
    }
    return r;
}

void TDMContaRemesas::AbreRemesas(const QDate& desde, const QDate& hasta)
{
    // The outer join keeps a remittance whose DESTINO matches no bank account of the company;
    // DESTINOSUBCUENTA is then NULL.
    QString sql = QStringLiteral("SELECT R.*, B.SUBCUENTACONTABLE AS DESTINOSUBCUENTA FROM REMESA R LEFT JOIN CUENTASBANCOSEMPRESA B "
                                 "ON B.EMPRESA = R.EMPRESA AND B.CODIGO = R.DESTINO "
                                 "WHERE R.EMPRESA = :EMPRESA AND R.ASIENTO IS NULL AND R.ESTADO = 2");
    remesas_.close();
    if (desde.isValid()) {
        // The casts drop the time of day, so a range ending on 31 March includes a charge at 18:30
        // that day. Rows without a charge date fall out once a range applies. Without `desde`,
        // `hasta` is ignored.
        sql += QStringLiteral(" AND CAST(R.FECHACARGO AS DATE) >= :FECHADESDE AND CAST(R.FECHACARGO AS DATE) <= :FECHAHASTA");
        remesas_.setParam(QStringLiteral("FECHADESDE"), desde);
        remesas_.setParam(QStringLiteral("FECHAHASTA"), hasta.isValid() ? hasta : QDate(9999, 12, 31));
    }
    remesas_.setSelectSql(sql + QStringLiteral(" ORDER BY R.EMPRESA, R.CODIGO"));
    remesas_.setParam(QStringLiteral("EMPRESA"), empresa_.EmpresaCodigo);
    remesas_.open(conexion_);
    remesas_.fetchAll();
}

int TDMContaRemesas::SinConfirmar(const QDate& desde, const QDate& hasta)
{
    // The date conditions must match those of AbreRemesas, so that this count and its rows
    // together cover the unposted remittances of the range. COALESCE brings in rows with a NULL
    // state, which a bare <> 2 would drop.
    QString sql = QStringLiteral("SELECT COUNT(*) FROM REMESA WHERE EMPRESA = :E AND ASIENTO IS NULL AND COALESCE(ESTADO, 0) <> 2");
    if (desde.isValid()) sql += QStringLiteral(" AND CAST(FECHACARGO AS DATE) >= :D AND CAST(FECHACARGO AS DATE) <= :H");
    db::Transaction t(conexion_);
    db::Query q(t, sql);
    q.bind(QStringLiteral("E"), empresa_.EmpresaCodigo);
    if (desde.isValid()) q.bind(QStringLiteral("D"), desde).bind(QStringLiteral("H"), hasta.isValid() ? hasta : QDate(9999, 12, 31));
    q.execute();
    return q.next() ? int(q.field(0).asInt()) : 0;
}

int TDMContaRemesas::Contabiliza(const std::function<void(const QString&)>& error, const std::function<void()>& paso)
{
    TAsentadorRemesas asentador(conexion_, empresa_);
    const auto codigo = [this] { return remesas_.value(QStringLiteral("CODIGO")).toInt(); };
    // The callbacks read the code from the row remesas_ stands on when they are called. The
    // posting step returns true whenever Asienta returns, so a refusal has to arrive as an
    // exception.
    return AsientaFilas(
        conexion_, empresa_, remesas_,
        [&] {
            // One posted meanwhile (by another run, or by this run's repair) is refused by name.
            asentador.Asienta(codigo(), true);
            return true;
        },
        [&] { return QStringLiteral("Remesa %1").arg(codigo()); },
        [&] { return TIntentoAsiento{QStringLiteral("REM"), 0, QString(), codigo()}; }, error, paso);
}

int AsentarRemesaVentana(TContextoSesion& sesion, const TRemesaCabecera& remesa, const QList<TMovimientoRemesa>& movimientos,
                         int asiento)
{
    TAsentadorRemesas asentador(sesion.Conexion(), sesion.Empresa());
    try {
        asentador.ReparaPendientes();
    } catch (const std::exception& e) {
        // The remittance itself is refused below when its own intent is still open.
        qCWarning(lcRemesas).noquote() << TextoErrorUsuario(e);
    }
    // The values come from the arguments, not from the table. An invalid charge date is passed as
    // a null variant.
    const QVariantMap cabecera{{QStringLiteral("CODIGO"), remesa.Codigo},
                               {QStringLiteral("FECHACARGO"), remesa.FechaCargo.isValid() ? QVariant(remesa.FechaCargo) : QVariant()},
                               {QStringLiteral("DESTINO"), remesa.Destino},
                               {QStringLiteral("GASTOS"), QVariant::fromValue(remesa.Gastos)}};
    QList<QVariantMap> filas;
    for (const TMovimientoRemesa& m : movimientos)
        filas.append({{QStringLiteral("CONTRATIPO"), m.ContraTipo},
                      {QStringLiteral("CLICODIGO"), m.CliCodigo},
                      {QStringLiteral("VENCIMIENTOS"), m.Vencimientos},
                      {QStringLiteral("VENCIMIENTOSCONTRAPARTE"), m.VencimientosContraparte},
                      {QStringLiteral("IMPORTE"), QVariant::fromValue(m.Importe)}});
    return asentador.ContabilizaRemesa(cabecera, filas, asiento);
}

void InstalaAsentarRemesa()
{
    TDMRemRemesa::InstalaAsientoRemesa(&AsentarRemesaVentana);
    TDMRemRemesa::InstalaAnulaAsientoRemesa([](TContextoSesion& sesion, int remesa, int asiento) {
        TAsentadorRemesas(sesion.Conexion(), sesion.Empresa()).AnulaNoGuardada(remesa, asiento);
    });
}
