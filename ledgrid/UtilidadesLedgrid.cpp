/*
 * Maps sub-account utility codes to enum values and texts, completes typed sub-account codes, and
 * reads names and balances through a TDMGeneral. One constant table feeds the lookups by code and
 * by value, while VAT kinds have a switch of their own. The sub-account queries take company and
 * year from general.contexto() and run on general.Lectura(), with their values bound as
 * parameters. Both balance functions go through Suma, which picks the side. A missing row gives an
 * empty string or a default Currency, not an exception.
 */
#include "ledgrid/UtilidadesLedgrid.h"

#include <QLocale>

#include "base/Excepciones.h"
#include "db/Query.h"
#include "db/Transaction.h"
#include "ledgrid/DModGeneral.h"

namespace {

struct Utilidad { TSubctaUtilidad valor; const char* codigo; const char* texto; };
// codigo is plain ASCII and is read as Latin-1; texto holds accents and has to go through
// fromUtf8. A new enumerator needs a row here, or TextoUtilidad and CodigoUtilidad throw for it.
const Utilidad kUtilidades[] = {
    {TSubctaUtilidad::suIVARepercutido, "IVAR", "IVA repercutido"},
    {TSubctaUtilidad::suIVASoportado, "IVAS", "IVA soportado"},
    {TSubctaUtilidad::suRecEqRepercutido, "REQR", "Rec. equivalencia repercutido"},
    {TSubctaUtilidad::suRecEqSoportado, "REQS", "Rec. equivalencia soportado"},
    {TSubctaUtilidad::suClienteContado, "CLIC", "Cliente de contado"},
    {TSubctaUtilidad::suGastosFinancieros, "GASF", "Gastos financieros"},
    {TSubctaUtilidad::suSuplidosFacturados, "SUPF", "Suplidos facturados"},
    {TSubctaUtilidad::suPerdidasYGanancias, "PYG", "Pérdidas y ganancias"},
    {TSubctaUtilidad::suIVAOtrosSoportado, "OTRS", "Otros casos de IVA soportado"},
    {TSubctaUtilidad::suIVAOtrosRepercutido, "OTRR", "Otros casos de IVA repercutido"},
};

// Adds up one side of a sub-account up to and including fecha. SUM over no rows still returns one
// row, holding NULL, so it is the null test that turns a sub-account without movements into
// Currency().
Currency Suma(TDMGeneral& general, const QString& codigo, bool sinCierres, const QDate& fecha, bool debe)
{
    const ContextoEmpresa& c = general.contexto();
    QString sql = debe ? QStringLiteral("SELECT SUM(P.IMPORTEDEBE) FROM PARTIDAS P ")
                       : QStringLiteral("SELECT SUM(P.IMPORTEHABER) FROM PARTIDAS P ");
    sql += QStringLiteral("JOIN ASIENTOS A ON A.CODEMPRESA = P.CODEMPRESA AND A.EJERCICIO = P.EJERCICIO "
                          "AND A.CODIGO = P.CODIGOASIENTO "
                          "WHERE P.CODEMPRESA = :EMP AND P.EJERCICIO = :EJ AND A.FECHA <= :FECHA AND ");
    // Has to name the same side as the column summed above, since a line keeps its debit and
    // credit sub-accounts in separate columns.
    sql += debe ? QStringLiteral("P.SUBCUENTADEBE = :SUB") : QStringLiteral("P.SUBCUENTAHABER = :SUB");
    // NULL NOT IN (...) is not true in SQL, so without COALESCE the entries with no UTILIDAD would
    // drop out of the balance.
    if (sinCierres) sql += QStringLiteral(" AND COALESCE(A.UTILIDAD, '') NOT IN ('APE', 'REG', 'CIE')");
    db::Transaction& t = general.Lectura();
    db::Query q(t, sql);
    q.bind(QStringLiteral("EMP"), c.codEmpresa).bind(QStringLiteral("EJ"), c.ejercicioNumero())
        .bind(QStringLiteral("FECHA"), fecha).bind(QStringLiteral("SUB"), codigo).execute();
    return q.next() && !q.field(0).isNull() ? q.field(0).asCurrency() : Currency();
}

} // namespace

// The match is exact and case-sensitive: "ivas" throws. A code must be both in this list and in
// kUtilidades; one added to the table alone still ends in the throw.
TSubctaUtilidad UtilidadDeCodigo(const QString& codigo)
{
    for (const char* c : {"IVAS", "IVAR", "REQS", "REQR", "CLIC", "GASF", "SUPF", "PYG", "OTRS", "OTRR"})
        if (codigo == QLatin1String(c))
            for (const Utilidad& u : kUtilidades)
                if (qstrcmp(u.codigo, c) == 0) return u.valor;
    throw EVelmora(QStringLiteral("Utilidad de subcuenta con tipo \"%1\" no reconocido.").arg(codigo));
}

QString TextoUtilidad(TSubctaUtilidad utilidad)
{
    for (const Utilidad& u : kUtilidades)
        if (u.valor == utilidad) return QString::fromUtf8(u.texto);
    throw EVelmora(QStringLiteral("Utilidad de subcuenta no reconocida."));
}

QString CodigoUtilidad(TSubctaUtilidad utilidad)
{
    for (const Utilidad& u : kUtilidades)
        if (u.valor == utilidad) return QString::fromLatin1(u.codigo);
    throw EVelmora(QStringLiteral("Utilidad de subcuenta no reconocida."));
}

// The lenient counterpart of UtilidadDeCodigo: an unknown code gives a null QString.
QString DescripcionUtilidad(const QString& codigo)
{
    for (const Utilidad& u : kUtilidades)
        if (codigo == QLatin1String(u.codigo)) return QString::fromUtf8(u.texto);
    return QString();
}

QString CodigoTipoIVA(TTipoIVA tipo)
{
    // With no default branch a compiler can warn about an enumerator left out; the throw below is
    // reached by a value outside the enum.
    switch (tipo) {
    case TTipoIVA::tiRepercutido: return QStringLiteral("IVAR");
    case TTipoIVA::tiSoportado: return QStringLiteral("IVAS");
    case TTipoIVA::tiOtrosRepercutido: return QStringLiteral("OTRR");
    case TTipoIVA::tiOtrosSoportado: return QStringLiteral("OTRS");
    }
    throw EVelmora(QStringLiteral("Utilidad de subcuenta no reconocida."));
}

QString CompletaSubcuenta(const QString& codigo, int nivelDesglose)
{
    // The separator follows the default QLocale, so "43,1" is completed under a comma locale and
    // comes back as typed under a point one.
    const QString punto = QLocale().decimalPoint();
    return CompletaSubcuenta(codigo, nivelDesglose, punto.isEmpty() ? QLatin1Char(',') : punto.front());
}

QString CompletaSubcuenta(const QString& codigo, int nivelDesglose, QChar separador)
{
    const qsizetype p = codigo.indexOf(separador);
    // No separator (-1) or one in first place (0) leaves the code as typed.
    if (p <= 0) return codigo;
    const QString antes = codigo.left(p);
    const QString despues = codigo.mid(p + 1);
    if (codigo.size() >= nivelDesglose) return (antes + despues).left(255);
    // The + 1 makes up for the separator, which is dropped. "43,1" at level 9 has 4 characters: 9
    // - 4 + 1 = 6 zeros, giving 430000001.
    const qsizetype ceros = nivelDesglose - codigo.size() + 1;
    return (antes + QString(ceros, QLatin1Char('0')) + despues).left(255);
}

// Only the length is compared; digits and existence are not looked at.
bool EsSubcuentaCompleta(const QString& codigo, int nivelDesglose)
{
    return codigo.size() == nivelDesglose;
}

QString NombreTipoOperacion(TDMGeneral& general, const QString& codigo)
{
    db::Transaction& t = general.Lectura();
    db::Query q(t, QStringLiteral("SELECT NOMBRE FROM TIPOOPERACION WHERE CODIGO = :COD"));
    q.bind(QStringLiteral("COD"), codigo).execute();
    return q.next() ? q.field(0).asString() : QString();
}

QString DescripcionDeSubcuenta(TDMGeneral& general, const QString& codigo)
{
    const ContextoEmpresa& c = general.contexto();
    db::Transaction& t = general.Lectura();
    db::Query q(t, QStringLiteral("SELECT DESCRIPCION FROM SUBCUENTAS WHERE CODEMPRESA = :EMP AND EJERCICIO = :EJ AND CODIGO = :COD"));
    q.bind(QStringLiteral("EMP"), c.codEmpresa).bind(QStringLiteral("EJ"), c.ejercicioNumero())
        .bind(QStringLiteral("COD"), codigo).execute();
    return q.next() ? q.field(0).asString() : QString();
}

Currency SumaDebeSubcuenta(TDMGeneral& g, const QString& codigo, bool sinCierres, const QDate& fecha)
{
    return Suma(g, codigo, sinCierres, fecha, true);
}

Currency SumaHaberSubcuenta(TDMGeneral& g, const QString& codigo, bool sinCierres, const QDate& fecha)
{
    return Suma(g, codigo, sinCierres, fecha, false);
}
