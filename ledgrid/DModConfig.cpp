/*
 * Finds the sub-account an invoice is posted to, either by series, from one of two series tables,
 * or by operation type, from a column of CONFIGURACION, and checks configuration values before
 * they are stored. The look-ups throw EVelmora when they cannot give one answer, while the checks
 * return a refusal text and write nothing. The queries run in the read transaction shared through
 * TDMGeneral and take the company, and where needed the year and breakdown level, from its
 * context, so a company must be selected first.
 */
#include "ledgrid/DModConfig.h"

#include <QStringList>

#include "base/Excepciones.h"
#include "db/Query.h"
#include "db/Transaction.h"
#include "ledgrid/DModGeneral.h"
#include "ledgrid/UtilidadesLedgrid.h"

QString TDMConfig::SubcuentaSerieVentas(const QString& serie) { return subcuentaSerie(true, serie); }
QString TDMConfig::SubcuentaSerieCompras(const QString& serie) { return subcuentaSerie(false, serie); }
QString TDMConfig::SubcuentaTipoOperacionVentas(const QString& t) { return subcuentaTipo(true, t); }
QString TDMConfig::SubcuentaTipoOperacionCompras(const QString& t) { return subcuentaTipo(false, t); }

namespace {

// Looks only in the context's year: a code that exists just in another year of the company counts
// as missing.
bool ExisteSubcuenta(TDMGeneral& g, const QString& codigo)
{
    const ContextoEmpresa& c = g.contexto();
    db::Transaction& t = g.Lectura();
    db::Query q(t, QStringLiteral("SELECT 1 FROM SUBCUENTAS WHERE CODEMPRESA = :EMP AND EJERCICIO = :EJ AND CODIGO = :COD"));
    q.bind(QStringLiteral("EMP"), c.codEmpresa).bind(QStringLiteral("EJ"), c.ejercicioNumero())
        .bind(QStringLiteral("COD"), codigo).execute();
    return q.next();
}

} // namespace

QString TDMConfig::ValidaSubcuentaConfiguracion(const QString& subcuenta)
{
    if (subcuenta.isEmpty()) return QString();
    // With a breakdown level of 9, the eight characters of "43000001" are refused here, before any
    // query.
    if (subcuenta.size() != general_.contexto().nivelDesglose)
        return QStringLiteral("Debe especificar un código de subcuenta completo.");
    if (!ExisteSubcuenta(general_, subcuenta))
        return QStringLiteral("No existe ninguna subcuenta con ese código.\r\n¿Desea crear una nueva subcuenta?");
    return QString();
}

// Takes a full sub-account or a three-character account. With level 9, "700000001" goes through
// the sub-account check, "700" is looked up in CUENTAS and "7000" is refused; empty passes.
QString TDMConfig::ValidaSubcuentaSerie(const QString& valor)
{
    if (valor.isEmpty()) return QString();
    if (valor.size() == general_.contexto().nivelDesglose) return ValidaSubcuentaConfiguracion(valor);
    if (valor.size() != 3) return QStringLiteral("Debe especificar un código cuenta o de subcuenta completo.");
    const ContextoEmpresa& c = general_.contexto();
    db::Transaction& t = general_.Lectura();
    // Accounts of the company (any of its years), group, subgroup and digit.
    db::Query q(t, QStringLiteral("SELECT FIRST 1 1 FROM CUENTAS WHERE CODEMPRESA = :EMP AND GRUPO = :G AND SUBGRUPO = :S AND CODIGO = :C"));
    // "705" is bound as group 7, subgroup 0 and digit 5. The same account may be stored for
    // several years, hence FIRST 1.
    q.bind(QStringLiteral("EMP"), c.codEmpresa).bind(QStringLiteral("G"), valor.mid(0, 1))
        .bind(QStringLiteral("S"), valor.mid(1, 1)).bind(QStringLiteral("C"), valor.mid(2, 1)).execute();
    return q.next() ? QString() : QStringLiteral("No existe ninguna cuenta con ese código.");
}

QString TDMConfig::ValidaCamposConfiguracion(const QStringList& camposVacios)
{
    for (const QString& campo : camposVacios) {
        // The first two names must match whole, ignoring case; the third may stand anywhere in the
        // name, so "SubctaIRPFAlquileres" may stay empty too.
        if (campo.compare(QStringLiteral("AvisoUltimo"), Qt::CaseInsensitive) == 0 ||
            campo.compare(QStringLiteral("NivelDesglose"), Qt::CaseInsensitive) == 0 ||
            campo.contains(QStringLiteral("SubctaIRPF"), Qt::CaseInsensitive))
            continue;
        return QStringLiteral("Ningún campo de la configuración puede quedar vacío.");
    }
    return QString();
}

QString TDMConfig::subcuentaSerie(bool ventas, const QString& serie)
{
    QStringList filas;
    try {
        db::Transaction& t = general_.Lectura();
        db::Query q(t, ventas ? QStringLiteral("SELECT SUBCUENTA FROM CONFIGSERIESVENTAS WHERE CODEMPRESA = :EMP AND SERIE = :SERIE")
                              : QStringLiteral("SELECT SUBCUENTA FROM CONFIGSERIESCOMPRAS WHERE CODEMPRESA = :EMP AND SERIE = :SERIE"));
        q.bind(QStringLiteral("EMP"), general_.contexto().codEmpresa).bind(QStringLiteral("SERIE"), serie).execute();
        while (q.next()) filas << q.field(0).asString();
    } catch (const std::exception& e) {
        throw EVelmora((ventas ? QStringLiteral("Ha ocurrido un problema buscando la subcuenta de la serie de ventas ")
                               : QStringLiteral("Ha ocurrido un problema buscando  la subcuenta de la serie de compras ")) +
                       serie + QStringLiteral("\r\n") + TextoExcepcion(e));
    }
    // No row and several rows are told apart only after the try block, so these refusals keep
    // their own text instead of being wrapped as a search problem.
    if (filas.isEmpty())
        throw EVelmora(ventas ? QStringLiteral("No se encuentra la subcuenta de la serie de ventas %1 en la configuración").arg(serie)
                              : QStringLiteral("No se encuentra la subcuenta de la serie de  compras %1 en la configuración").arg(serie));
    if (filas.size() > 1)
        throw EVelmora(ventas ? QStringLiteral("Se ha encontrado más de una subcuenta asignada a la serie de ventas ") + serie
                              : QStringLiteral("Se ha encontrado más de una subcuenta asignada  a la serie de compras ") + serie);
    return filas.front();
}

// Turns the type into a column suffix and reads that column. A purchase of type INS reads
// SUBCTACOMPRASINT; the same type on a sale is not in the list and reads SUBCTAVENTASGEN.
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
        db::Transaction& t = general_.Lectura();
        db::Query q(t, QStringLiteral("SELECT %1 FROM CONFIGURACION WHERE CODEMPRESA = :EMP").arg(columna));
        q.bind(QStringLiteral("EMP"), general_.contexto().codEmpresa).execute();
        if (q.next()) valor = q.field(0).asString();
    } catch (const std::exception&) {
        // When reading the type's column fails, the general column answers instead. Only an
        // exception leads here: a column that is read but empty goes on to the refusal below.
        db::Transaction& t = general_.Lectura();
        db::Query q(t, QStringLiteral("SELECT %1GEN FROM CONFIGURACION WHERE CODEMPRESA = :EMP").arg(base));
        q.bind(QStringLiteral("EMP"), general_.contexto().codEmpresa).execute();
        if (q.next()) valor = q.field(0).asString();
    }
    // Covers a missing configuration row as well as an empty value. The message names the type as
    // it was received, not the suffix it was mapped to.
    if (valor.isEmpty())
        throw EVelmora((ventas ? QStringLiteral("No se encuentra la subcuenta de ventas para el tipo de operación ")
                               : QStringLiteral("No se encuentra la subcuenta de compras para el tipo de operación ")) +
                       NombreTipoOperacion(general_, tipoOperacion) + QStringLiteral(" en la configuración."));
    return valor;
}
