#include "ledgrid/DModConfig.h"

#include <QStringList>

#include "core/Excepciones.h"
#include "db/Query.h"
#include "db/Transaction.h"
#include "ledgrid/DModGeneral.h"
#include "ledgrid/UtilidadesLedgrid.h"

QString TDMConfig::SubcuentaSerieVentas(const QString& serie) { return subcuentaSerie(true, serie); }
QString TDMConfig::SubcuentaSerieCompras(const QString& serie) { return subcuentaSerie(false, serie); }
QString TDMConfig::SubcuentaTipoOperacionVentas(const QString& t) { return subcuentaTipo(true, t); }
QString TDMConfig::SubcuentaTipoOperacionCompras(const QString& t) { return subcuentaTipo(false, t); }

QString TDMConfig::subcuentaSerie(bool ventas, const QString& serie)
{
    QStringList filas;
    try {
        db::Transaction t(general_.DBGeneral(), db::TransactionOptions{db::Isolation::ReadCommitted, true});
        db::Query q(t, ventas ? QStringLiteral("SELECT SUBCUENTA FROM CONFIGSERIESVENTAS WHERE CODEMPRESA = :EMP AND SERIE = :SERIE")
                              : QStringLiteral("SELECT SUBCUENTA FROM CONFIGSERIESCOMPRAS WHERE CODEMPRESA = :EMP AND SERIE = :SERIE"));
        q.bind(QStringLiteral("EMP"), general_.contexto().codEmpresa).bind(QStringLiteral("SERIE"), serie).execute();
        while (q.next()) filas << q.field(0).asString();
    } catch (const std::exception& e) {
        throw EVelmora((ventas ? QStringLiteral("Ha ocurrido un problema buscando la subcuenta de la serie de ventas ")
                               : QStringLiteral("Ha ocurrido un problema buscando  la subcuenta de la serie de compras ")) +
                       serie + QStringLiteral("\r\n") + TextoExcepcion(e));
    }
    if (filas.isEmpty())
        throw EVelmora(ventas ? QStringLiteral("No se encuentra la subcuenta de la serie de ventas %1 en la configuración").arg(serie)
                              : QStringLiteral("No se encuentra la subcuenta de la serie de  compras %1 en la configuración").arg(serie));
    if (filas.size() > 1)
        throw EVelmora(ventas ? QStringLiteral("Se ha encontrado más de una subcuenta asignada a la serie de ventas ") + serie
                              : QStringLiteral("Se ha encontrado más de una subcuenta asignada  a la serie de compras ") + serie);
    return filas.front();
}

QString TDMConfig::subcuentaTipo(bool ventas, const QString& tipoOperacion)
{
    // The column comes from this fixed list, never from the type's text.
    QString sufijo = tipoOperacion;
    if (sufijo == QStringLiteral("EIN") || (!ventas && sufijo == QStringLiteral("INS"))) sufijo = QStringLiteral("INT");
    static const QStringList kSufijos = {QStringLiteral("GEN"), QStringLiteral("INT"), QStringLiteral("EXP"), QStringLiteral("CAN")};
    const QString base = ventas ? QStringLiteral("SUBCTAVENTAS") : QStringLiteral("SUBCTACOMPRAS");
    const QString columna = base + (kSufijos.contains(sufijo) ? sufijo : QStringLiteral("GEN"));
    QString valor;
    try {
        db::Transaction t(general_.DBGeneral(), db::TransactionOptions{db::Isolation::ReadCommitted, true});
        db::Query q(t, QStringLiteral("SELECT %1 FROM CONFIGURACION WHERE CODEMPRESA = :EMP").arg(columna));
        q.bind(QStringLiteral("EMP"), general_.contexto().codEmpresa).execute();
        if (q.next()) valor = q.field(0).asString();
    } catch (const std::exception&) {
        db::Transaction t(general_.DBGeneral(), db::TransactionOptions{db::Isolation::ReadCommitted, true});
        db::Query q(t, QStringLiteral("SELECT %1GEN FROM CONFIGURACION WHERE CODEMPRESA = :EMP").arg(base));
        q.bind(QStringLiteral("EMP"), general_.contexto().codEmpresa).execute();
        if (q.next()) valor = q.field(0).asString();
    }
    if (valor.isEmpty())
        throw EVelmora((ventas ? QStringLiteral("No se encuentra la subcuenta de ventas para el tipo de operación ")
                               : QStringLiteral("No se encuentra la subcuenta de compras para el tipo de operación ")) +
                       NombreTipoOperacion(general_, tipoOperacion) + QStringLiteral(" en la configuración."));
    return valor;
}
