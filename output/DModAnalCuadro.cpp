/*
 * Runs the SQL behind the dashboard figures and hands the results back as in-memory tables. A
 * typical method fills the period parameters, asks CondicionAmbito for the scope condition, puts
 * shared SQL fragments into its query and passes it to Lee, which adds the company and reads the
 * rows in a read-only transaction. Columns such as shares and shortened names are computed
 * afterwards with anadeColumna. The fragments expect the trips table under the alias V and the
 * parameters to be bound under fixed names, so SQL text and parameter map have to change together.
 */
#include "output/DModAnalCuadro.h"

#include "db/Connection.h"
#include "db/Query.h"
#include "db/Transaction.h"

namespace analitica {

// Compares without regard to case, while Lee stores names in upper case. If a name occurs twice,
// the first column wins.
int TablaAnal::columna(const QString& campo) const
{
    for (int i = 0; i < campos.size(); ++i)
        if (campos[i].compare(campo, Qt::CaseInsensitive) == 0) return i;
    return -1;
}

QVariant TablaAnal::valor(int fila, const QString& campo) const
{
    const int c = columna(campo);
    // The row's own length is checked too: anadeColumna adds the name first and then fills row
    // after row, so for a while a row can be shorter than campos. Reading outside the table gives
    // an invalid QVariant, which numero and importe turn into zero; that is why callers may read
    // row 0 of an empty table.
    if (c < 0 || fila < 0 || fila >= filas.size() || c >= filas[fila].size()) return {};
    return filas[fila][c];
}

double TablaAnal::numero(int fila, const QString& campo) const
{
    const QVariant v = valor(fila, campo);
    if (!v.isValid() || v.isNull()) return 0;
    if (v.canConvert<Currency>() && v.metaType() == QMetaType::fromType<Currency>()) return v.value<Currency>().toDouble();
    return v.toDouble();
}

Currency TablaAnal::importe(int fila, const QString& campo) const
{
    const QVariant v = valor(fila, campo);
    // A stored Currency is returned as it is, without a detour through double; other values are
    // converted with fromDouble.
    if (v.metaType() == QMetaType::fromType<Currency>()) return v.value<Currency>();
    if (!v.isValid() || v.isNull()) return {};
    return Currency::fromDouble(v.toDouble());
}

// Written as NOT EXISTS so that a trip without a state, or with a state unknown to TRANSPESTADO,
// still counts; an inner join would drop it. A null CANCELADO is taken as not cancelled. The outer
// query must name VIAJES as V.
QString CondicionViajeCuenta()
{
    return QStringLiteral("NOT EXISTS (SELECT 1 FROM TRANSPESTADO TE WHERE TE.CODIGO = V.ESTADO "
                          "AND COALESCE(TE.CANCELADO, 0) <> 0)");
}

// A clientesEmpresa of zero or less means that the customers are kept under the company itself.
TDMAnalBase::TDMAnalBase(db::Connection& conexion, int empresa, int clientesEmpresa)
    : conexion_(conexion), empresa_(empresa), clientesEmpresa_(clientesEmpresa > 0 ? clientesEmpresa : empresa)
{
}

TDMAnalBase::~TDMAnalBase() = default;

// Reads the whole result into memory, so the table stays valid after the query and its transaction
// have ended.
TablaAnal TDMAnalBase::Lee(const QString& sql, const QVariantMap& params)
{
    db::TransactionOptions opciones;
    opciones.readOnly = true;
    db::Transaction tr(conexion_, opciones);
    db::Query q(tr, sql);
    QVariantMap todos = params;
    // The company values are bound only when the SQL names them. The colon in the search matters:
    // ":CLIENTESEMPRESA" does not contain ":EMPRESA", so a query using only the first does not get
    // the second. A caller's own value under either name is overwritten.
    if (sql.contains(QLatin1String(":EMPRESA"))) todos.insert(QStringLiteral("EMPRESA"), empresa_);
    if (sql.contains(QLatin1String(":CLIENTESEMPRESA"))) todos.insert(QStringLiteral("CLIENTESEMPRESA"), clientesEmpresa_);
    for (auto it = todos.cbegin(); it != todos.cend(); ++it) q.bindVariant(it.key(), it.value());
    q.execute();
    TablaAnal t;
    for (int i = 0; i < q.fieldCount(); ++i) t.campos << q.fieldName(i).toUpper();
    while (q.next()) {
        QVariantList fila;
        fila.reserve(t.campos.size());
        for (int i = 0; i < t.campos.size(); ++i) fila << q.field(i).asVariant();
        t.filas << fila;
    }
    // The query is closed before the transaction it runs in is committed.
    q.close();
    tr.commit();
    return t;
}

// Gives the first column of the first row, or an invalid QVariant when there is none.
QVariant TDMAnalBase::Valor(const QString& sql, const QVariantMap& params)
{
    const TablaAnal t = Lee(sql, params);
    return t.filas.isEmpty() || t.filas[0].isEmpty() ? QVariant() : t.filas[0][0];
}

// The end is moved to the next day to go with a "<" in the SQL: for a period up to 31 March, H1 is
// 1 April, and a trip loaded at 18:00 on the 31st is still included.
void TDMAnalBase::Periodos(QVariantMap& params, const Periodo& p1, const Periodo& p2)
{
    params.insert(QStringLiteral("D1"), p1.desde);
    params.insert(QStringLiteral("H1"), p1.hasta.addDays(1));
    params.insert(QStringLiteral("D2"), p2.desde);
    params.insert(QStringLiteral("H2"), p2.hasta.addDays(1));
}

// The text starts with " AND", or is empty for the whole company, so queries append it directly
// after their last condition. It also adds the parameter it names, so it must be called before the
// map goes to Lee.
QString TDMAnalBase::CondicionAmbito(QVariantMap& params) const
{
    const AmbitoViajes a = Ambito();
    switch (a.tipo) {
    case AmbitoViajes::Usuario:
        params.insert(QStringLiteral("USUARIO"), a.codigo);
        return QStringLiteral(" AND (V.USUARIO = :USUARIO OR V.USUARIOCOMPARTIDO = :USUARIO)");
    case AmbitoViajes::Delegacion:
        params.insert(QStringLiteral("DELEGACION"), a.codigo);
        return QStringLiteral(" AND V.DELEGACION = :DELEGACION");
    case AmbitoViajes::Empresa:
        break;
    }
    return {};
}

// SQL text to divide amounts by. In a user's scope a shared trip of 1000 gives 500; in the other
// scopes it stays whole. Trip counts are not divided, so a shared trip is still one trip.
QString TDMAnalBase::Divisor() const
{
    return Ambito().tipo == AmbitoViajes::Usuario
               ? QStringLiteral("(CASE WHEN V.USUARIOCOMPARTIDO IS NULL THEN 1 ELSE 2 END)")
               : QStringLiteral("1");
}

QList<int> TDMAnalBase::Anos()
{
    QList<int> anos;
    const TablaAnal t = Lee(QStringLiteral("SELECT DISTINCT ANO FROM VIAJES WHERE EMPRESA = :EMPRESA ORDER BY ANO"));
    for (const QVariantList& f : t.filas) anos << f.value(0).toInt();
    return anos;
}

// Reads each period with its own query and lines the two up by month offset instead of by calendar
// month, so January of one year can stand beside January of another.
TablaAnal TDMAnalBase::MargenMensual(const Periodo& p1, const Periodo& p2)
{
    const int meses = std::max(MesesEntre(p1), MesesEntre(p2));
    const QString d = Divisor();
    // Sums per calendar month of one period (each period is read within its own dates).
    auto porMes = [&](const Periodo& p) {
        QVariantMap params{{QStringLiteral("D"), p.desde}, {QStringLiteral("H"), p.hasta.addDays(1)}};
        const QString ambito = CondicionAmbito(params);
        // The month key is year * 12 + month - 1, so March 2024 is 2024 * 12 + 2 = 24290. Keys run
        // on across the turn of the year, and the lookup below builds the same number.
        const TablaAnal t = Lee(QStringLiteral(
            "SELECT EXTRACT(YEAR FROM V.FECHAESTIMADACARGA) * 12 + EXTRACT(MONTH FROM V.FECHAESTIMADACARGA) - 1 AS MES, "
            "COUNT(*) AS VIAJES, SUM(COALESCE(V.BASEIMPONIBLE, 0) / %1) AS BASE, "
            "SUM(COALESCE(V.COMISIONTRANSPORTISTA, 0) / %1) AS TRANS "
            "FROM VIAJES V WHERE V.EMPRESA = :EMPRESA AND V.FECHAESTIMADACARGA >= :D AND V.FECHAESTIMADACARGA < :H "
            "AND %2%3 GROUP BY 1").arg(d, CondicionViajeCuenta(), ambito), params);
        QHash<int, QVariantList> r;
        for (const QVariantList& f : t.filas) r.insert(f.value(0).toInt(), f);
        return r;
    };
    const auto m1 = porMes(p1);
    const auto m2 = porMes(p2);
    TablaAnal t;
    t.campos = {QStringLiteral("MES"), QStringLiteral("MES1"), QStringLiteral("VIAJES1"), QStringLiteral("BASEIMPONIBLE1"),
                QStringLiteral("SUMATRANSPORTISTA1"), QStringLiteral("MARGEN1"), QStringLiteral("PORCENTMARGEN1"),
                QStringLiteral("MES2"), QStringLiteral("VIAJES2"), QStringLiteral("BASEIMPONIBLE2"),
                QStringLiteral("SUMATRANSPORTISTA2"), QStringLiteral("MARGEN2"), QStringLiteral("PORCENTMARGEN2"),
                QStringLiteral("PORCENTINCBASEIMP")};
    // The upper bound is included: offset 0 is the month in which each period starts.
    for (int mes = 0; mes <= meses; ++mes) {
        QVariantList fila{mes};
        double bases[2] = {0, 0};
        int i = 0;
        for (const auto* datos : {&m1, &m2}) {
            const Periodo& p = i == 0 ? p1 : p2;
            // Counted from the first of the starting month. A period from 15 November 2023 has 1
            // January 2024 at offset 2, key 24288.
            const QDate inicio = QDate(p.desde.year(), p.desde.month(), 1).addMonths(mes);
            const bool dentro = mes <= MesesEntre(p);
            fila << (dentro ? QVariant(MesCorto(inicio)) : QVariant());
            const auto it = datos->find(inicio.year() * 12 + inicio.month() - 1);
            // Past the end of the shorter period the cells stay null, which sets them apart from
            // the zeros of a month within the period that had no trips. Both branches must append
            // five values, or the later columns would shift.
            if (!dentro) {
                fila << QVariant() << QVariant() << QVariant() << QVariant() << QVariant();
            } else if (it == datos->end()) {
                fila << qint64(0) << QVariant::fromValue(Currency()) << QVariant::fromValue(Currency())
                     << QVariant::fromValue(Currency()) << 0.0;
            } else {
                const Currency base = it->value(2).value<Currency>();
                const Currency trans = it->value(3).value<Currency>();
                bases[i] = base.toDouble();
                fila << it->value(1).toLongLong() << QVariant::fromValue(base) << QVariant::fromValue(trans)
                     << QVariant::fromValue(base - trans) << PorcentajeSobre((base - trans).toDouble(), base.toDouble());
            }
            ++i;
        }
        // Period 2 is compared with period 1; a month without data enters as 0.
        fila << PorcentajeVariacion(bases[1], bases[0]);
        t.filas << fila;
    }
    return t;
}

// A sum without GROUP BY returns one row even when no invoice matches, with nulls that importe
// turns into zero.
std::pair<Currency, Currency> TDMAnalCuadro::SumaFacturas(const Periodo& p)
{
    const TablaAnal t = Lee(QStringLiteral("SELECT SUM(BASEIMPONIBLE) AS BASEIMPONIBLE, SUM(TOTAL) AS TOTAL FROM FACTURAS "
                                           "WHERE EMPRESA = :EMPRESA AND FECHA >= :D AND FECHA < :H"),
                            {{QStringLiteral("D"), p.desde}, {QStringLiteral("H"), p.hasta.addDays(1)}});
    return {t.importe(0, QStringLiteral("BASEIMPONIBLE")), t.importe(0, QStringLiteral("TOTAL"))};
}

qint64 TDMAnalCuadro::SumaViajes(const Periodo& p)
{
    return Valor(QStringLiteral("SELECT COUNT(*) AS CUENTA FROM VIAJES V WHERE V.EMPRESA = :EMPRESA "
                                "AND V.FECHAESTIMADACARGA >= :D AND V.FECHAESTIMADACARGA < :H AND ") + CondicionViajeCuenta(),
                 {{QStringLiteral("D"), p.desde}, {QStringLiteral("H"), p.hasta.addDays(1)}})
        .toLongLong();
}

Currency TDMAnalCuadro::SumaPeso(const Periodo& p)
{
    const QVariant v = Valor(QStringLiteral("SELECT SUM(V.MERCANCIAPESO) AS MERCANCIAPESO FROM VIAJES V "
                                            "WHERE V.EMPRESA = :EMPRESA AND V.FECHAESTIMADACARGA >= :D "
                                            "AND V.FECHAESTIMADACARGA < :H AND ") + CondicionViajeCuenta(),
                             {{QStringLiteral("D"), p.desde}, {QStringLiteral("H"), p.hasta.addDays(1)}});
    // With no trips the sum is null and not a Currency, so the result is zero.
    return v.metaType() == QMetaType::fromType<Currency>() ? v.value<Currency>() : Currency();
}

// Left joins keep invoices whose customer or country is not found. The name falls back to the text
// in the customer's own PAIS, so customers without a country code are grouped by that text.
TablaAnal TDMAnalCuadro::GroupFacturas(const Periodo& p)
{
    return Lee(QStringLiteral(
                   "SELECT C.PAISCODIGO AS CLIPAISCODIGO, COALESCE(P.NOMBRE, C.PAIS) AS CLIPAISNOMBRE, "
                   "SUM(F.BASEIMPONIBLE) AS BASEIMPONIBLE, SUM(F.TOTAL) AS TOTAL FROM FACTURAS F "
                   "LEFT JOIN CLIENTES C ON C.EMPRESA = :CLIENTESEMPRESA AND C.CODIGO = F.CLICODIGO "
                   "LEFT JOIN PAISES P ON P.CODIGO = C.PAISCODIGO "
                   "WHERE F.EMPRESA = :EMPRESA AND F.FECHA >= :D AND F.FECHA < :H "
                   "GROUP BY 1, 2 ORDER BY 3 DESC"),
               {{QStringLiteral("D"), p.desde}, {QStringLiteral("H"), p.hasta.addDays(1)}});
}

TablaAnal TDMAnalCuadro::Facturas(const Periodo& p)
{
    // The time of day is cut off in the FECHA returned, while the order still uses the full value,
    // then series and number.
    return Lee(QStringLiteral(
                   "SELECT CAST(F.FECHA AS DATE) AS FECHA, F.BASEIMPONIBLE, F.TOTAL, C.PAISCODIGO AS CLIPAISCODIGO, "
                   "COALESCE(P.NOMBRE, C.PAIS) AS CLIPAISNOMBRE, F.USUARIOPPALVIAJES, S.FULLNAME FROM FACTURAS F "
                   "LEFT JOIN CLIENTES C ON C.EMPRESA = :CLIENTESEMPRESA AND C.CODIGO = F.CLICODIGO "
                   "LEFT JOIN PAISES P ON P.CODIGO = C.PAISCODIGO "
                   "LEFT JOIN SEGURIDADUSERS S ON S.USERID = F.USUARIOPPALVIAJES "
                   "WHERE F.EMPRESA = :EMPRESA AND F.FECHA >= :D AND F.FECHA < :H ORDER BY F.FECHA, F.SERIE, F.NUMERO"),
               {{QStringLiteral("D"), p.desde}, {QStringLiteral("H"), p.hasta.addDays(1)}});
}

namespace {

// These fragments name the parameters that Periodos fills, so a query using them needs that call
// first.
const QString kEn1 = QStringLiteral("V.FECHAESTIMADACARGA >= :D1 AND V.FECHAESTIMADACARGA < :H1");
const QString kEn2 = QStringLiteral("V.FECHAESTIMADACARGA >= :D2 AND V.FECHAESTIMADACARGA < :H2");
// The outer brackets are needed because PorUsuario puts a division after the expression; without
// them only the carrier cost would be divided.
const QString kMargen = QStringLiteral("(COALESCE(V.BASEIMPONIBLE, 0) - COALESCE(V.COMISIONTRANSPORTISTA, 0))");

// Limits the rows read to both periods; the CASE expressions then sort each trip into its column.
// When the periods overlap, a trip in both counts in both columns.
QString EnPeriodos()
{
    return QStringLiteral("((%1) OR (%2))").arg(kEn1, kEn2);
}

// Adds the shares of a total per period.
void AnadePorcentajes(TablaAnal& t, const QString& campo, Currency total1, Currency total2)
{
    // With campo "MARGEN" this reads MARGEN1 and adds PORCENTMARGEN1; a null amount enters as 0.
    // The source columns must already carry those names.
    t.anadeColumna(QStringLiteral("PORCENT") + campo + u'1',
                   [&](int i) { return QVariant(PorcentajeSobre(t.numero(i, campo + u'1'), total1.toDouble())); });
    t.anadeColumna(QStringLiteral("PORCENT") + campo + u'2',
                   [&](int i) { return QVariant(PorcentajeSobre(t.numero(i, campo + u'2'), total2.toDouble())); });
}

} // namespace

// Amounts are summed whole, without Divisor: the halves of a shared trip in MargenUsuario belong
// to two users and add up to the full margin again.
std::pair<Currency, Currency> TDMAnalCuadro::MargenTotal(const Periodo& p1, const Periodo& p2)
{
    QVariantMap params;
    Periodos(params, p1, p2);
    const QString ambito = CondicionAmbito(params);
    const TablaAnal t = Lee(QStringLiteral(
        "SELECT SUM(CASE WHEN %1 THEN %3 END) AS MARGEN1, SUM(CASE WHEN %2 THEN %3 END) AS MARGEN2 "
        "FROM VIAJES V WHERE V.EMPRESA = :EMPRESA AND %4 AND %5%6")
        .arg(kEn1, kEn2, kMargen, EnPeriodos(), CondicionViajeCuenta(), ambito), params);
    return {t.importe(0, QStringLiteral("MARGEN1")), t.importe(0, QStringLiteral("MARGEN2"))};
}

// The expression is used as a dividend, so it must be a single SQL operand: a function call or
// something in brackets. Callers rename VALOR1 and VALOR2 by position, which fixes the order of
// the first four columns.
TablaAnal TDMAnalCuadro::PorUsuario(const QString& expresion, const Periodo& p1, const Periodo& p2)
{
    QVariantMap params;
    Periodos(params, p1, p2);
    const QString ambito = CondicionAmbito(params);
    const QString donde = QStringLiteral("V.EMPRESA = :EMPRESA AND %1 AND %2%3").arg(EnPeriodos(), CondicionViajeCuenta(), ambito);
    // Each trip yields one row for its owner and, if shared, one for the second user. A margin of
    // 300 on a trip of user 7 shared with user 9 becomes 150 for each. Trips without a user in the
    // column concerned give no row in that half.
    const QString parte = QStringLiteral(
        "SELECT V.%1 AS USUARIO, CASE WHEN %2 THEN %3 / %4 END AS VALOR1, CASE WHEN %5 THEN %3 / %4 END AS VALOR2 "
        "FROM VIAJES V WHERE %6 AND V.%1 IS NOT NULL");
    const QString propio = parte.arg(QStringLiteral("USUARIO"), kEn1, expresion,
                                     QStringLiteral("(CASE WHEN V.USUARIOCOMPARTIDO IS NULL THEN 1 ELSE 2 END)"), kEn2, donde);
    const QString compartido = parte.arg(QStringLiteral("USUARIOCOMPARTIDO"), kEn1, expresion, QStringLiteral("2"), kEn2, donde);
    // UNION ALL is required, since a plain UNION would merge two trips of one user with equal
    // amounts into one. Users with no trip in period 1 have a null sum and go to the end.
    return Lee(QStringLiteral("SELECT X.USUARIO, S.FULLNAME AS USUNOMBRE, SUM(X.VALOR1) AS VALOR1, SUM(X.VALOR2) AS VALOR2 "
                              "FROM (%1 UNION ALL %2) X LEFT JOIN SEGURIDADUSERS S ON S.USERID = X.USUARIO "
                              "GROUP BY X.USUARIO, S.FULLNAME ORDER BY 3 DESC NULLS LAST, 1")
                   .arg(propio, compartido),
               params);
}

TablaAnal TDMAnalCuadro::MargenUsuario(const Periodo& p1, const Periodo& p2)
{
    TablaAnal t = PorUsuario(kMargen, p1, p2);
    // Renamed before the shares are added, because AnadePorcentajes looks the columns up by name.
    t.campos[2] = QStringLiteral("MARGEN1");
    t.campos[3] = QStringLiteral("MARGEN2");
    // The total also covers trips without a user, which have no row here, so the shares need not
    // add up to the whole.
    const auto total = MargenTotal(p1, p2);
    AnadePorcentajes(t, QStringLiteral("MARGEN"), total.first, total.second);
    return t;
}

TablaAnal TDMAnalCuadro::MargenPais(const Periodo& p1, const Periodo& p2)
{
    QVariantMap params;
    Periodos(params, p1, p2);
    const QString ambito = CondicionAmbito(params);
    // A CASE without ELSE gives null outside its period, so a country with trips only in period 2
    // has a null MARGEN1 instead of 0 and is listed after those with a figure.
    TablaAnal t = Lee(QStringLiteral(
        "SELECT C.PAISCODIGO AS PAIS, COALESCE(P.NOMBRE, C.PAIS) AS PAISNOMBRE, "
        "SUM(CASE WHEN %1 THEN %3 END) AS MARGEN1, SUM(CASE WHEN %2 THEN %3 END) AS MARGEN2 FROM VIAJES V "
        "LEFT JOIN CLIENTES C ON C.EMPRESA = V.EMPRESA AND C.CODIGO = V.CODCLIENTE "
        "LEFT JOIN PAISES P ON P.CODIGO = C.PAISCODIGO "
        "WHERE V.EMPRESA = :EMPRESA AND %4 AND %5%6 GROUP BY 1, 2 ORDER BY 3 DESC NULLS LAST, 2")
        .arg(kEn1, kEn2, kMargen, EnPeriodos(), CondicionViajeCuenta(), ambito), params);
    const auto total = MargenTotal(p1, p2);
    AnadePorcentajes(t, QStringLiteral("MARGEN"), total.first, total.second);
    return t;
}

TablaAnal TDMAnalCuadro::CalidadTrans(const Periodo& p1, const Periodo& p2)
{
    QVariantMap params;
    Periodos(params, p1, p2);
    const QString ambito = CondicionAmbito(params);
    // Unrated trips are left out, so VIAJES1 and VIAJES2 count rated trips only and match the
    // averages beside them. The cast keeps the decimals: ratings 4 and 5 average 4.5. A carrier
    // without rated trips in a period has count 0 and a null average.
    TablaAnal t = Lee(QStringLiteral(
        "SELECT V.CODTRANSPORTISTA AS TRANSCODIGO, T.NOMBRE AS TRANSNOMBRE, "
        "COUNT(CASE WHEN %1 THEN 1 END) AS VIAJES1, "
        "AVG(CASE WHEN %1 THEN CAST(V.CALIDADTRANSPORTISTA AS DOUBLE PRECISION) END) AS CALIDAD1, "
        "COUNT(CASE WHEN %2 THEN 1 END) AS VIAJES2, "
        "AVG(CASE WHEN %2 THEN CAST(V.CALIDADTRANSPORTISTA AS DOUBLE PRECISION) END) AS CALIDAD2 FROM VIAJES V "
        "LEFT JOIN TRANSPORTISTAS T ON T.EMPRESA = V.EMPRESA AND T.CODIGO = V.CODTRANSPORTISTA "
        "WHERE V.EMPRESA = :EMPRESA AND V.CALIDADTRANSPORTISTA IS NOT NULL AND %3 AND %4%5 GROUP BY 1, 2 ORDER BY 2")
        .arg(kEn1, kEn2, EnPeriodos(), CondicionViajeCuenta(), ambito), params);
    // The shortened name is an extra column; the full one stays in TRANSNOMBRE.
    t.anadeColumna(QStringLiteral("TRANSNOMBREELIPSIS"),
                   [&](int i) { return QVariant(AbreviaTexto(t.valor(i, QStringLiteral("TRANSNOMBRE")).toString())); });
    return t;
}

} // namespace analitica
