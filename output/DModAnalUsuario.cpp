/*
 * Adds the analytics for a single user and for a branch to the dashboard queries: trips by
 * customer and carrier, overdue amounts by month, incidents and invoice sums. ambito_ holds the
 * kind of scope and its code, and hoy_ is the day from which overdue invoices are reckoned. Most
 * trip tables go through Periodos, CondicionAmbito and Lee as in the dashboard, while incident and
 * trip counts go by the trip's owner alone. Invoices have no trip scope, so CondicionFacturas
 * supplies their condition instead.
 */
#include "output/DModAnalUsuario.h"

namespace analitica {

namespace {

// The same fragments as in DModAnalCuadro.cpp, private to each file; a change in how trips are
// dated or margin is reckoned has to be made in both.
const QString kEn1 = QStringLiteral("V.FECHAESTIMADACARGA >= :D1 AND V.FECHAESTIMADACARGA < :H1");
const QString kEn2 = QStringLiteral("V.FECHAESTIMADACARGA >= :D2 AND V.FECHAESTIMADACARGA < :H2");
const QString kMargen = QStringLiteral("(COALESCE(V.BASEIMPONIBLE, 0) - COALESCE(V.COMISIONTRANSPORTISTA, 0))");

QString EnPeriodos()
{
    return QStringLiteral("((%1) OR (%2))").arg(kEn1, kEn2);
}

} // namespace

// The company is passed twice, so customers are looked up under the same company as the trips.
TDMAnalUsuario::TDMAnalUsuario(db::Connection& conexion, int empresa, int usuario, QDate hoy)
    : TDMAnalCuadro(conexion, empresa, empresa), ambito_{AmbitoViajes::Usuario, usuario}, hoy_(hoy)
{
}

// One row for each customer with trips in either period, highest margin of period 1 first. Amounts
// go through Divisor, counts do not: a shared trip of 1000 can show as 1 trip with sales of 500.
TablaAnal TDMAnalUsuario::ViajesCliente(const Periodo& p1, const Periodo& p2)
{
    QVariantMap params;
    Periodos(params, p1, p2);
    const QString ambito = CondicionAmbito(params);
    const QString d = Divisor();
    TablaAnal t = Lee(QStringLiteral(
        "SELECT V.CODCLIENTE AS CLICODIGO, C.NOMBRE AS CLINOMBRE, "
        "COUNT(CASE WHEN %1 THEN 1 END) AS VIAJES1, SUM(CASE WHEN %1 THEN COALESCE(V.BASEIMPONIBLE, 0) / %3 END) AS BASEIMPONIBLE1, "
        "SUM(CASE WHEN %1 THEN %4 / %3 END) AS MARGEN1, "
        "COUNT(CASE WHEN %2 THEN 1 END) AS VIAJES2, SUM(CASE WHEN %2 THEN COALESCE(V.BASEIMPONIBLE, 0) / %3 END) AS BASEIMPONIBLE2, "
        "SUM(CASE WHEN %2 THEN %4 / %3 END) AS MARGEN2 FROM VIAJES V "
        "LEFT JOIN CLIENTES C ON C.EMPRESA = V.EMPRESA AND C.CODIGO = V.CODCLIENTE "
        "WHERE V.EMPRESA = :EMPRESA AND %5 AND %6%7 GROUP BY 1, 2 ORDER BY 5 DESC NULLS LAST, 2")
        .arg(kEn1, kEn2, d, kMargen, EnPeriodos(), CondicionViajeCuenta(), ambito), params);
    t.anadeColumna(QStringLiteral("CLINOMBREELIPSIS"),
                   [&](int i) { return QVariant(AbreviaTexto(t.valor(i, QStringLiteral("CLINOMBRE")).toString())); });
    // Gives margin as a percentage of the customer's own sales, not as a share of the total
    // margin. Both sides are divided alike, so sharing does not distort the ratio.
    for (const char* n : {"1", "2"}) {
        const QString s = QString::fromLatin1(n);
        t.anadeColumna(QStringLiteral("PORCENTMARGEN") + s, [&](int i) {
            return QVariant(PorcentajeSobre(t.numero(i, QStringLiteral("MARGEN") + s), t.numero(i, QStringLiteral("BASEIMPONIBLE") + s)));
        });
    }
    return t;
}

// Works like ViajesCliente, but by carrier and with the cost only; column 4, by which it sorts, is
// the cost of period 1.
TablaAnal TDMAnalUsuario::ViajesTrans(const Periodo& p1, const Periodo& p2)
{
    QVariantMap params;
    Periodos(params, p1, p2);
    const QString ambito = CondicionAmbito(params);
    TablaAnal t = Lee(QStringLiteral(
        "SELECT V.CODTRANSPORTISTA AS TRANSCODIGO, T.NOMBRE AS TRANSNOMBRE, "
        "COUNT(CASE WHEN %1 THEN 1 END) AS VIAJES1, "
        "SUM(CASE WHEN %1 THEN COALESCE(V.COMISIONTRANSPORTISTA, 0) / %3 END) AS COMISIONTRANSPORTISTA1, "
        "COUNT(CASE WHEN %2 THEN 1 END) AS VIAJES2, "
        "SUM(CASE WHEN %2 THEN COALESCE(V.COMISIONTRANSPORTISTA, 0) / %3 END) AS COMISIONTRANSPORTISTA2 FROM VIAJES V "
        "LEFT JOIN TRANSPORTISTAS T ON T.EMPRESA = V.EMPRESA AND T.CODIGO = V.CODTRANSPORTISTA "
        "WHERE V.EMPRESA = :EMPRESA AND %4 AND %5%6 GROUP BY 1, 2 ORDER BY 4 DESC NULLS LAST, 2")
        .arg(kEn1, kEn2, Divisor(), EnPeriodos(), CondicionViajeCuenta(), ambito), params);
    t.anadeColumna(QStringLiteral("TRANSNOMBREELIPSIS"),
                   [&](int i) { return QVariant(AbreviaTexto(t.valor(i, QStringLiteral("TRANSNOMBRE")).toString())); });
    return t;
}

// Extends the table of MargenMensual with overdue figures taken from the trip lines and their
// invoices. Months follow the trip's loading date, not the invoice date, so an overdue invoice
// weighs on the month of the trip that caused it.
TablaAnal TDMAnalUsuario::MoraMensual(const Periodo& p1, const Periodo& p2)
{
    TablaAnal t = MargenMensual(p1, p2);
    const QString d = Divisor();
    auto porMes = [&](const Periodo& p) {
        // Only an invoice due before this limit is overdue; one that fell due exactly kDiasMora
        // days before hoy_ is not yet.
        QVariantMap params{{QStringLiteral("D"), p.desde}, {QStringLiteral("H"), p.hasta.addDays(1)},
                           {QStringLiteral("LIMITE"), hoy_.addDays(-kDiasMora)}};
        const QString ambito = CondicionAmbito(params);
        // Lines not invoiced yet stay in LINEAS through the left join; their PAGADO is null, so
        // they add nothing to MORA. The inner join leaves out trips without lines. IMPORTE is
        // divided as in MargenMensual, which keeps both sets of figures comparable.
        const TablaAnal m = Lee(QStringLiteral(
            "SELECT EXTRACT(YEAR FROM V.FECHAESTIMADACARGA) * 12 + EXTRACT(MONTH FROM V.FECHAESTIMADACARGA) - 1 AS MES, "
            "SUM(COALESCE(L.IMPORTE, 0) / %1) AS LINEAS, "
            "SUM(CASE WHEN F.PAGADO = 'F' AND F.FECHAVENCIMIENTO < :LIMITE THEN COALESCE(L.IMPORTE, 0) / %1 ELSE 0 END) AS MORA "
            "FROM VIAJES V JOIN VIAJESLINEAS L ON L.EMPRESA = V.EMPRESA AND L.ANO = V.ANO AND L.CODVIAJE = V.CODIGO "
            "LEFT JOIN FACTURAS F ON F.EMPRESA = L.EMPRESA AND F.ANO = L.FACTURAANO AND F.SERIE = L.FACTURASERIE "
            "AND F.NUMERO = L.FACTURANUMERO "
            "WHERE V.EMPRESA = :EMPRESA AND V.FECHAESTIMADACARGA >= :D AND V.FECHAESTIMADACARGA < :H AND %2%3 GROUP BY 1")
            .arg(d, CondicionViajeCuenta(), ambito), params);
        QHash<int, std::pair<Currency, Currency>> r;
        for (int i = 0; i < m.filas.size(); ++i)
            r.insert(m.valor(i, QStringLiteral("MES")).toInt(),
                     {m.importe(i, QStringLiteral("LINEAS")), m.importe(i, QStringLiteral("MORA"))});
        return r;
    };
    const auto m1 = porMes(p1);
    const auto m2 = porMes(p2);
    for (int n = 1; n <= 2; ++n) {
        const Periodo& p = n == 1 ? p1 : p2;
        const auto& datos = n == 1 ? m1 : m2;
        const QString s = QString::number(n);
        QList<std::pair<Currency, Currency>> valores;
        // Row i of the table is month offset i, so rebuilding the month key here lines the figures
        // up with the existing rows. A month without lines is not in the hash and yields a pair of
        // zeros.
        for (int i = 0; i < t.filas.size(); ++i) {
            const QDate inicio = QDate(p.desde.year(), p.desde.month(), 1).addMonths(i);
            valores << datos.value(inicio.year() * 12 + inicio.month() - 1);
        }
        // Past the end of its period a month stays null, as in the columns from MargenMensual.
        auto dentro = [&](int i) { return i <= MesesEntre(p); };
        t.anadeColumna(QStringLiteral("LINEAS") + s, [&](int i) { return dentro(i) ? QVariant::fromValue(valores[i].first) : QVariant(); });
        t.anadeColumna(QStringLiteral("MORA") + s, [&](int i) { return dentro(i) ? QVariant::fromValue(valores[i].second) : QVariant(); });
        t.anadeColumna(QStringLiteral("PORCENTMORA") + s, [&](int i) {
            return dentro(i) ? QVariant(PorcentajeSobre(valores[i].second.toDouble(), valores[i].first.toDouble())) : QVariant();
        });
        // What is left of the lines without the overdue part: lines of 1000 with 200 overdue give
        // 800.
        t.anadeColumna(QStringLiteral("BASEIMPONIBLEPLAZO") + s, [&](int i) {
            return dentro(i) ? QVariant::fromValue(valores[i].first - valores[i].second) : QVariant();
        });
        t.anadeColumna(QStringLiteral("PORCENTMORAMARGEN") + s, [&](int i) {
            return dentro(i) ? QVariant(PorcentajeSobre(valores[i].second.toDouble(), t.numero(i, QStringLiteral("MARGEN") + s)))
                             : QVariant();
        });
        // Takes the whole overdue amount off the margin, so the result can be negative: a margin
        // of 150 with 200 overdue gives -50.
        t.anadeColumna(QStringLiteral("MARGENRECTIFICADO") + s, [&](int i) {
            return dentro(i) ? QVariant::fromValue(t.importe(i, QStringLiteral("MARGEN") + s) - valores[i].second) : QVariant();
        });
    }
    return t;
}

// Starts from the incident types of class 2 and counts in subqueries, so a type without incidents
// still has a row with zeros. It counts incidents, not trips: three of one type on a trip add 3.
// Only the trip's owner is matched, so sharing a trip brings in no incidents.
TablaAnal TDMAnalUsuario::Errores(const Periodo& p1, const Periodo& p2)
{
    QVariantMap params;
    Periodos(params, p1, p2);
    params.insert(QStringLiteral("PROPIO"), ambito_.codigo);
    TablaAnal t = Lee(QStringLiteral(
        "SELECT TI.CODIGO AS TICODIGO, TI.NOMBRE AS TINOMBRE, "
        "(SELECT COUNT(*) FROM VIAJESINCIDENCIAS I JOIN VIAJES V ON V.EMPRESA = I.EMPRESA AND V.ANO = I.VIAJEANO "
        "AND V.CODIGO = I.VIAJECODIGO WHERE I.EMPRESA = TI.EMPRESA AND I.TIPO = TI.CODIGO AND V.USUARIO = :PROPIO "
        "AND %1 AND %3) AS ERRORES1, "
        "(SELECT COUNT(*) FROM VIAJESINCIDENCIAS I JOIN VIAJES V ON V.EMPRESA = I.EMPRESA AND V.ANO = I.VIAJEANO "
        "AND V.CODIGO = I.VIAJECODIGO WHERE I.EMPRESA = TI.EMPRESA AND I.TIPO = TI.CODIGO AND V.USUARIO = :PROPIO "
        "AND %2 AND %3) AS ERRORES2 "
        "FROM TIPOINCIDENCIA TI WHERE TI.EMPRESA = :EMPRESA AND TI.CLASE = 2 ORDER BY 3 DESC, 2")
        .arg(kEn1, kEn2, CondicionViajeCuenta()), params);
    t.anadeColumna(QStringLiteral("TINOMBREELIPSIS"),
                   [&](int i) { return QVariant(AbreviaTexto(t.valor(i, QStringLiteral("TINOMBRE")).toString())); });
    return t;
}

// Counts the owned trips in the period that meet each condition switched on in c. The conditions
// add up: with both incidTrafico and incidAdmin set, a trip needs an incident of each kind. With
// none set, the result is the number of trips that count.
qint64 TDMAnalUsuario::CuentaViajes(const Periodo& p, CondicionesCuenta c)
{
    QString sql = QStringLiteral("SELECT COUNT(*) FROM VIAJES V WHERE V.EMPRESA = :EMPRESA AND V.USUARIO = :PROPIO "
                                 "AND V.FECHAESTIMADACARGA >= :D AND V.FECHAESTIMADACARGA < :H AND ") + CondicionViajeCuenta();
    // EXISTS counts a trip once however many incidents it has. The text is a template; arg()
    // returns a new string, so both conditions can be built from it.
    const QString incid = QStringLiteral(
        " AND EXISTS (SELECT 1 FROM VIAJESINCIDENCIAS I LEFT JOIN TIPOINCIDENCIA TI ON TI.EMPRESA = I.EMPRESA "
        "AND TI.CODIGO = I.TIPO WHERE I.EMPRESA = V.EMPRESA AND I.VIAJEANO = V.ANO AND I.VIAJECODIGO = V.CODIGO AND %1)");
    // The null test takes in incidents whose type is missing or has no class; NOT IN alone gives
    // unknown for a null and would drop them.
    if (c.incidTrafico) sql += incid.arg(QStringLiteral("(TI.CLASE IS NULL OR TI.CLASE NOT IN (2))"));
    if (c.incidAdmin) sql += incid.arg(QStringLiteral("TI.CLASE = 2"));
    if (c.informado) sql += QStringLiteral(" AND COALESCE(V.INFORMARCAMBIOSCLIENTE, 0) <> 0");
    return Valor(sql, {{QStringLiteral("PROPIO"), ambito_.codigo}, {QStringLiteral("D"), p.desde},
                       {QStringLiteral("H"), p.hasta.addDays(1)}})
        .toLongLong();
}

// Returns a condition on FACTURAS under the alias F and adds the parameter it names, so it has to
// run before the map is bound.
QString TDMAnalUsuario::CondicionFacturas(QVariantMap& params) const
{
    params.insert(QStringLiteral("USUARIO"), ambito_.codigo);
    return QStringLiteral("F.USUARIOPPALVIAJES = :USUARIO");
}

// Unlike the one-argument SumaFacturas of the dashboard, this goes by due date and sums TOTAL
// alone. Without matching invoices the sum is null and the result zero.
Currency TDMAnalUsuario::SumaFacturas(const Periodo& p, bool soloMora)
{
    // The period's last day is bound as it is, because the SQL below compares with "<=" here.
    QVariantMap params{{QStringLiteral("D"), p.desde}, {QStringLiteral("H"), p.hasta}};
    QString sql = QStringLiteral("SELECT SUM(F.TOTAL) FROM FACTURAS F WHERE F.EMPRESA = :EMPRESA AND ") +
                  CondicionFacturas(params) + QStringLiteral(" AND F.FECHAVENCIMIENTO >= :D AND F.FECHAVENCIMIENTO <= :H");
    if (soloMora) {
        // This narrows the period further instead of replacing it: an invoice has to be due within
        // the period and also before the limit.
        sql += QStringLiteral(" AND F.PAGADO = 'F' AND F.FECHAVENCIMIENTO < :LIMITE");
        params.insert(QStringLiteral("LIMITE"), hoy_.addDays(-kDiasMora));
    }
    const QVariant v = Valor(sql, params);
    return v.metaType() == QMetaType::fromType<Currency>() ? v.value<Currency>() : Currency();
}

// The base class is built with user 0 as a placeholder, and the body then replaces the scope with
// the branch. That is early enough, since no base constructor runs a query.
TDMAnalDelegacion::TDMAnalDelegacion(db::Connection& conexion, int empresa, int delegacion, QDate hoy)
    : TDMAnalUsuario(conexion, empresa, 0, hoy)
{
    ambito_ = {AmbitoViajes::Delegacion, delegacion};
}

// Reuses the split by user with sales in place of margin, so a shared sale is halved between its
// two users. The renaming relies on VALOR1 and VALOR2 being columns 2 and 3 of PorUsuario.
TablaAnal TDMAnalDelegacion::VentasUsuario(const Periodo& p1, const Periodo& p2)
{
    TablaAnal t = PorUsuario(QStringLiteral("COALESCE(V.BASEIMPONIBLE, 0)"), p1, p2);
    t.campos[2] = QStringLiteral("BASEIMPONIBLE1");
    t.campos[3] = QStringLiteral("BASEIMPONIBLE2");
    return t;
}

// An invoice belongs to the branch through its main user's settings in the same company, whereas
// trips are matched by their own DELEGACION. IN keeps an invoice single even if a user has several
// matching settings rows, where a join would repeat it and inflate the sum.
QString TDMAnalDelegacion::CondicionFacturas(QVariantMap& params) const
{
    params.insert(QStringLiteral("DELEGACION"), ambito_.codigo);
    return QStringLiteral("F.USUARIOPPALVIAJES IN (SELECT UC.USERID FROM SEGURIDADUSERCONFIG UC "
                          "WHERE UC.EMPRESA = F.EMPRESA AND UC.DELEGACION = :DELEGACION)");
}

} // namespace analitica
