/*
 * Builds and opens the invoice list in two stages: one SELECT gives the invoice columns and the
 * joined lookups, and fills that run on each round of rows replace its null placeholders for
 * collections, forwarding files and customer texts. AbreListaFacturas writes the statement anew on
 * each call, but attaches the fills, the splitting into pieces and the calculated fields on the
 * first one alone. RellenaPorFacturas and PiezasPorFacturas also serve other lists with the same
 * key columns. The footer functions cut their conditions out of the list's statement by fixed
 * pieces of text, so the wording of that statement is a contract between them. The payment-state
 * functions at the end work on passed values without the database.
 */
#include "sales/ListaFacturas.h"

#include <QHash>
#include <QThread>
#include <QVariant>
#include <algorithm>
#include <memory>
#include <initializer_list>
#include <tuple>
#include <vector>

#include "base/Currency.h"
#include "core/ContextoSesion.h"
#include "core/DModPrincipal.h"
#include "core/Empresa.h"
#include "db/KeyLookup.h"
#include "db/Query.h"
#include "db/ReadPieces.h"
#include "db/RecordSet.h"
#include "db/Transaction.h"
#include "sales/DModFacturasComun.h"
#include "sales/FacturaCampos.h"
#include "sales/FacturaTotales.h"

namespace sales {

namespace {

// The stored non-blob columns of FACTURAS, in table order, but the collected amount the
// database keeps for the footer (the list has it as TOTALPAGADO).
QStringList columnasSimples(db::Connection& c)
{
    QStringList r;
    db::Transaction t(c, db::TransactionOptions{db::Isolation::ReadCommitted, true});
    // The column names come from Firebird's own catalogue, so a column added to the table enters
    // the list without a change here. System names are padded with blanks, hence the TRIM. Type
    // 261 is BLOB, and a computed column is one with a COMPUTED_BLR.
    db::Query q(t, QStringLiteral("SELECT TRIM(RF.RDB$FIELD_NAME) FROM RDB$RELATION_FIELDS RF "
                                  "JOIN RDB$FIELDS F ON F.RDB$FIELD_NAME = RF.RDB$FIELD_SOURCE "
                                  "WHERE RF.RDB$RELATION_NAME = 'FACTURAS' AND F.RDB$FIELD_TYPE <> 261 "
                                  "AND F.RDB$COMPUTED_BLR IS NULL ORDER BY RF.RDB$FIELD_POSITION"));
    q.execute();
    while (q.next())
        if (q.field(0).asString() != facturas::kImporteCobrado) r << q.field(0).asString();
    // The query is closed before its transaction ends, since it reads through that transaction.
    q.close();
    t.commit();
    return r;
}

} // namespace

// Gives the placeholder TOTALPAGADO the same type as the real sum, so that the values written
// later by rellenaLista fit the column the statement declared.
QString TipoSumaCobros(db::Connection& c)
{
    // The catalogue is asked once per process: the first answer is kept and returned to later
    // callers, whichever connection they pass.
    static QString tipo;
    if (!tipo.isEmpty()) return tipo;
    db::Transaction t(c, db::TransactionOptions{db::Isolation::ReadCommitted, true});
    db::Query q(t, QStringLiteral("SELECT F.RDB$FIELD_PRECISION, F.RDB$FIELD_SCALE FROM RDB$RELATION_FIELDS RF "
                                  "JOIN RDB$FIELDS F ON F.RDB$FIELD_NAME = RF.RDB$FIELD_SOURCE "
                                  "WHERE RF.RDB$RELATION_NAME = 'COBROVENCIMIENTO' AND RF.RDB$FIELD_NAME = 'IMPORTE'"));
    // Firebird stores the scale as a negative number, so -2 turns into 2 and the result is
    // "NUMERIC(18,2)". If the catalogue has no such column the scale is taken as 2 as well.
    q.execute();
    // A sum of NUMERIC(p, s) is NUMERIC(18, s).
    const int escala = q.next() ? -q.field(1).asInt() : 2;
    q.close();
    t.commit();
    tipo = QStringLiteral("NUMERIC(18,%1)").arg(escala);
    return tipo;
}

namespace {

// An invoice of the list.
struct ClaveFactura {
    // The series must already have gone through serieClave, because the comparison below is exact
    // and would take "A" and "A " for two invoices.
    int empresa = 0, ano = 0;
    QString serie;
    int numero = 0;
    bool operator==(const ClaveFactura& o) const
    {
        return empresa == o.empresa && ano == o.ano && numero == o.numero && serie == o.serie;
    }
};
// Covers the same four fields as operator==; a field added to one must be added to the other, or
// equal invoices could miss each other in the hash.
size_t qHash(const ClaveFactura& c, size_t seed = 0) { return qHashMulti(seed, c.empresa, c.ano, c.serie, c.numero); }

// A series as the engine compares it: trailing blanks do not count.
QString serieClave(QString s)
{
    while (s.endsWith(QLatin1Char(' '))) s.chop(1);
    // Leading and inner blanks stay: "A  " becomes "A", while " A" is left as it is.
    return s;
}

// A run of invoice numbers of one company, year and series, read as one range of each table's key.
struct TramoFacturas {
    // Both ends are included, and the numbers between them need not all belong to rows of the
    // round.
    int empresa, ano;
    QString serie;
    int desde, hasta;
};

// Numbers further apart than this start a new range: a filtered list reads no long gaps.
constexpr int kHuecoTramo = 64;

// The collections of each invoice of the round: the sum of the uncancelled ones, their latest due
// and negotiation dates, their promissory notes and instruments by name; and the forwarding files
// invoiced on its lines with their intermediaries. Grouped by invoice over ranges of the key, the
// same figures as a subquery a row.
const char* const kCobrosTramo =
    "SELECT CV.VTOFACANO, CV.VTOFACSERIE, CV.VTOFACNUMERO, SUM(CV.IMPORTE), MAX(CO.VENCIMIENTO), MAX(CO.NEGOCIACION), "
    "CAST(SUBSTRING(LIST(DISTINCT CO.PAGARENUMERO, ', ') FROM 1 FOR 250) AS VARCHAR(250)), "
    "CAST(SUBSTRING(LIST(DISTINCT MC.NOMBRE, ', ') FROM 1 FOR 250) AS VARCHAR(250)) "
    "FROM COBROVENCIMIENTO CV LEFT JOIN COBRO CO ON CO.EMPRESA = CV.EMPRESA AND CO.CODIGO = CV.COBCODIGO "
    "LEFT JOIN MEDIOPAGO MC ON MC.CODIGO = CO.MEDIOPAGO "
    "WHERE CV.EMPRESA = :EMPRESA AND CV.VTOFACTIPO = 'FAC' AND CV.VTOFACANO = :ANO AND CV.VTOFACSERIE = :SERIE "
    "AND CV.VTOFACNUMERO BETWEEN :DESDE AND :HASTA AND COALESCE(CO.CANCELADO, 0) = 0 "
    "GROUP BY CV.VTOFACANO, CV.VTOFACSERIE, CV.VTOFACNUMERO";
// Year, series and number must stay the first three columns and the values must follow in the
// order of the names given in rellenaLista, since RellenaPorFacturas reads them by position. A
// file of year 2024 with code 15 is listed as "2024/15"; the left join keeps files that have no
// intermediary. LIST returns a blob, so the text is cut and cast to fit the VARCHAR(1000)
// placeholders.
const char* const kTransitariosTramo =
    "SELECT L.ANO, L.SERIE, L.NUMERO, "
    "CAST(SUBSTRING(LIST(DISTINCT T.ANO || '/' || T.CODIGO, ', ') FROM 1 FOR 1000) AS VARCHAR(1000)), "
    "CAST(SUBSTRING(LIST(DISTINCT I.NOMBRE, ', ') FROM 1 FOR 1000) AS VARCHAR(1000)) "
    "FROM FACTURASLINEAS L JOIN TRANSITARIO T ON T.EMPRESA = L.EMPRESA AND L.ALBANO = CAST(T.ANO AS INTEGER) "
    "AND L.ALBNUMERO = T.CODIGO "
    "LEFT JOIN INTERMEDIARIOS I ON I.EMPRESA = T.EMPRESA AND I.CODIGO = T.INTERMEDIARIO "
    "WHERE L.EMPRESA = :EMPRESA AND L.ANO = :ANO AND L.SERIE = :SERIE AND L.NUMERO BETWEEN :DESDE AND :HASTA "
    "AND L.TIPOALBARAN = 'TRANSITARIO' "
    "GROUP BY L.ANO, L.SERIE, L.NUMERO";

// Pairs each statement with the columns it fills, in the order of its SELECT after the three key
// columns. No values are given for invoices without a row, so those keep the nulls of the list's
// statement.
void rellenaLista(db::ReadRound& r, int first, int last)
{
    RellenaPorFacturas(r, first, last,
                       {{QString::fromLatin1(kCobrosTramo),
                         {QStringLiteral("TOTALPAGADO"), QStringLiteral("MAXVENCIMIENTO"), QStringLiteral("MAXNEGOCIACION"),
                          QStringLiteral("PAGARENUMERO"), QStringLiteral("MEDIOPAGO")}},
                        {QString::fromLatin1(kTransitariosTramo),
                         {QStringLiteral("TRANSITARIOINTERMEDIO"), QStringLiteral("TRANSITARIOINTERMEDIONOMBRE")}}});
}

// The texts of the invoice's customer, as the list shows them.
const char* const kTextosCliente =
    "SELECT CAST(SUBSTRING(C.AVISOFACTEXTO FROM 1 FOR 2048) AS VARCHAR(2048)) AS CLIENTEAVISOFACTEXTO, "
    "CAST(SUBSTRING(C.OBSERVACIONES FROM 1 FOR 2048) AS VARCHAR(2048)) AS CLIENTEOBSERVACIONES, "
    "CAST(SUBSTRING(C.OBSERVACIONESADMIN FROM 1 FOR 2048) AS VARCHAR(2048)) AS CLIENTEOBSERVACIONESADMIN "
    "FROM CLIENTES C WHERE C.EMPRESA = :CLIENTESEMPRESA AND C.CODIGO = :CLAVE";

// Replaces the three null text columns with the texts of each row's customer, looked up by
// CLICODIGO. The lookup object is shared between rounds, so a customer seen in an earlier round
// need not be read again.
void rellenaTextosCliente(db::KeyLookup& clientes, db::ReadRound& r, int first, int last)
{
    const int fCliente = r.fieldIndex(QStringLiteral("CLICODIGO"));
    if (fCliente < 0) return;
    QList<QPair<int, QString>> campos;
    // The names are those of the aliases in kTextosCliente and also those of the list's
    // placeholders. A column the list lacks is left out here instead of being tested again on each
    // row.
    for (const char* c : {"CLIENTEAVISOFACTEXTO", "CLIENTEOBSERVACIONES", "CLIENTEOBSERVACIONESADMIN"})
        if (const int f = r.fieldIndex(QString::fromLatin1(c)); f >= 0) campos.append({f, QString::fromLatin1(c)});
    for (int i = first; i <= last; ++i) {
        const QVariant cliente = r.valueAt(i, fCliente);
        for (const auto& [f, columna] : campos) r.setReadValue(i, f, clientes.value(cliente, columna));
    }
}

} // namespace

// Groups the rows by invoice, sorts the invoices, joins nearby numbers into ranges and runs each
// statement once per range, handing the results back to the rows through the hash. The number of
// queries thus depends on the ranges and statements, not on the rows.
void RellenaPorFacturas(db::ReadRound& r, int first, int last, const QList<LecturaFacturas>& lecturas)
{
    db::Transaction* t = r.readTransaction();
    const int fEmpresa = r.fieldIndex(QStringLiteral("EMPRESA")), fAno = r.fieldIndex(QStringLiteral("ANO")),
              fSerie = r.fieldIndex(QStringLiteral("SERIE")), fNumero = r.fieldIndex(QStringLiteral("NUMERO"));
    // Without a read transaction or one of the key columns nothing is filled, and the columns keep
    // the values they were read with.
    if (!t || fEmpresa < 0 || fAno < 0 || fSerie < 0 || fNumero < 0) return;
    const auto clave = [&](int fila) {
        return ClaveFactura{r.valueAt(fila, fEmpresa).toInt(), r.valueAt(fila, fAno).toInt(),
                            serieClave(r.valueAt(fila, fSerie).toString()), r.valueAt(fila, fNumero).toInt()};
    };
    // Maps an invoice to all its row indexes, because a list may show the same invoice on several
    // rows; `claves` holds each invoice once, for sorting.
    QHash<ClaveFactura, QList<int>> filas;
    std::vector<ClaveFactura> claves;
    for (int i = first; i <= last; ++i) {
        const ClaveFactura k = clave(i);
        auto it = filas.find(k);
        if (it == filas.end()) {
            claves.push_back(k);
            it = filas.insert(k, {});
        }
        it->append(i);
    }
    // The order matters: the loop below compares an invoice with the last range alone, so the
    // numbers of one company, year and series must arrive together and ascending.
    std::sort(claves.begin(), claves.end(), [](const ClaveFactura& a, const ClaveFactura& b) {
        return std::tie(a.empresa, a.ano, a.serie, a.numero) < std::tie(b.empresa, b.ano, b.serie, b.numero);
    });
    QList<TramoFacturas> tramos;
    for (const ClaveFactura& k : claves) {
        TramoFacturas* u = tramos.isEmpty() ? nullptr : &tramos.last();
        // The gap is measured from the end of the range, not from its start, so a range can grow
        // far beyond 64 numbers. Numbers 10, 12, 76 and 141 give the ranges 10 to 76 (76 - 12 = 64
        // still joins) and 141 to 141 (a gap of 65). The subtraction is done in 64 bits so that it
        // cannot overflow.
        if (u && u->empresa == k.empresa && u->ano == k.ano && u->serie == k.serie && qint64(k.numero) - u->hasta <= kHuecoTramo)
            u->hasta = k.numero;
        else
            tramos.append({k.empresa, k.ano, k.serie, k.numero, k.numero});
    }
    for (const LecturaFacturas& l : lecturas) {
        QList<int> campos;
        // A column missing from the list stays here as a negative index: dropping it would shift
        // the later names against the result columns, which are read by position.
        for (const QString& c : l.campos) campos << r.fieldIndex(c);
        // Invoices without a row take the values given for them.
        for (int c = 0; c < campos.size() && c < l.sinFilas.size(); ++c)
            if (campos[c] >= 0)
                for (int i = first; i <= last; ++i) r.setReadValue(i, campos[c], l.sinFilas[c]);
        // The values for invoices without a row are already written at this point, so a row found
        // below overwrites them. One query object serves all the ranges, with new values bound for
        // each and a close after it.
        db::Query q(*t, l.sql);
        for (const TramoFacturas& tr : tramos) {
            q.bind(QStringLiteral("EMPRESA"), tr.empresa).bind(QStringLiteral("ANO"), tr.ano).bind(QStringLiteral("SERIE"), tr.serie);
            q.bind(QStringLiteral("DESDE"), tr.desde).bind(QStringLiteral("HASTA"), tr.hasta).execute();
            while (q.next()) {
                // The statement returns no company, so it is taken from the range. The series is
                // trimmed just as it was for the keys, or the lookup would fail on padded values.
                const auto it = filas.constFind(
                    ClaveFactura{tr.empresa, int(q.field(0).asInt()), serieClave(q.field(1).asString()), int(q.field(2).asInt())});
                // A range also returns invoices that lie in its gaps: with rows 10 and 12 in the
                // round, invoice 11 comes back too and is dropped here.
                if (it == filas.constEnd()) continue;
                for (int c = 0; c < campos.size(); ++c) {
                    // The values start at column 3, after year, series and number; each is read
                    // once and written to every row of that invoice.
                    const QVariant v = q.field(3 + c).asVariant();
                    if (campos[c] >= 0)
                        for (const int fila : *it) r.setReadValue(fila, campos[c], v);
                }
            }
            q.close();
        }
    }
}

// Asks the table for the lowest and highest number of each year and series, walks past what the
// list has already read and cuts the rest into pieces. An empty result means there is nothing to
// split or the list does not meet the conditions.
db::RecordSet::ReadPieces PiezasPorFacturas(const db::RecordSet& lista, const QString& tabla, int piezas)
{
    db::Transaction* t = lista.readTransaction();
    const int fAno = lista.fieldIndex(QStringLiteral("ANO")), fSerie = lista.fieldIndex(QStringLiteral("SERIE")),
              fNumero = lista.fieldIndex(QStringLiteral("NUMERO"));
    // The table name goes into the statement as text, since a name cannot be a bound parameter;
    // that is why it must be a plain identifier.
    if (!t || fAno < 0 || fSerie < 0 || fNumero < 0 || !db::isPlainIdentifier(tabla)) return {};
    const QVariantMap valores = lista.readParameters();
    const QVariant ano = valores.value(QStringLiteral("ANO"));
    // With a year among the list's parameters, the series of other years are left out; a missing
    // or null one means every year.
    const bool unAno = ano.isValid() && !ano.isNull();
    // Ordered as the list is, company aside as it is fixed. The loop below relies on this order to
    // tell the series already read from those still to come.
    db::Query series(*t, QStringLiteral("SELECT F.ANO, F.SERIE, MIN(F.NUMERO), MAX(F.NUMERO) FROM %1 F WHERE F.EMPRESA = :EMPRESA%2 "
                                        "GROUP BY F.ANO, F.SERIE ORDER BY F.ANO, F.SERIE")
                             .arg(tabla, unAno ? QStringLiteral(" AND F.ANO = :ANO") : QString()));
    series.bindVariant(QStringLiteral("EMPRESA"), valores.value(QStringLiteral("EMPRESA")));
    if (unAno) series.bindVariant(QStringLiteral("ANO"), ano);
    series.execute();
    // The series before the last row's are read already; the last row's from its number on.
    const int ultima = lista.rowCount() - 1;
    // True while the loop is still passing series read before. An empty list starts with false, so
    // every series is taken whole.
    bool leidas = ultima >= 0;
    const int anoLeido = leidas ? lista.valueAt(ultima, fAno).toInt() : 0;
    const QString serieLeida = leidas ? lista.valueAt(ultima, fSerie).toString().trimmed() : QString();
    const qint64 numeroLeido = leidas ? lista.valueAt(ultima, fNumero).toLongLong() : 0;
    QList<db::KeyRun> tramos;
    while (series.next()) {
        const int a = series.field(0).asInt();
        const QString serie = series.field(1).asString();
        qint64 desde = series.field(2).asInt64();
        if (leidas) {
            // With 2024/A/120 as the last row read and 2023/A, 2024/A (1 to 500) and 2024/B (1 to
            // 80) in the table, 2023/A is skipped, 2024/A gives 121 to 500 and 2024/B gives 1 to
            // 80. Both series are trimmed to compare them, but the run carries the value as the
            // table returned it.
            if (a != anoLeido || serie.trimmed() != serieLeida) continue;
            leidas = false;
            desde = numeroLeido + 1;
        }
        tramos << db::KeyRun{{{QStringLiteral("PIEZAANO"), a}, {QStringLiteral("PIEZASERIE"), serie}}, desde, series.field(3).asInt64()};
    }
    // Still true means the last row's series never turned up, so there is no known point to go on
    // from and no pieces are given.
    if (leidas) return {};
    db::RecordSet::ReadPieces out;
    out.pieces = db::piecesOfRuns(tramos, false, piezas * 4, QStringLiteral("PIEZADESDE"), QStringLiteral("PIEZAHASTA"), 2000);
    if (out.pieces.isEmpty()) return {};
    // The condition names the key columns through the alias F, so the list's statement must use F
    // for its invoice table. The parameter names must match those set in the runs and those passed
    // to piecesOfRuns.
    out.sql = db::withPieceCondition(
        lista.selectSql(), QStringLiteral("AND F.ANO = :PIEZAANO AND F.SERIE = :PIEZASERIE AND F.NUMERO BETWEEN :PIEZADESDE AND :PIEZAHASTA"));
    return out;
}

// Sets up the statement, then its parameters and batch sizes, and opens the list last. It may be
// called repeatedly on the same list with another year or branch.
void AbreListaFacturas(TContextoSesion& s, db::RecordSet& lista, const QString& ano, int delegacion, int filasPagina)
{
    lista.close();
    bool esAno = false;
    const int n = ano.trimmed().toInt(&esAno);
    esAno = esAno && ano.trimmed().size() > 3;
    // Only the conditions in use are written (values always bound): a condition that may be
    // switched off would keep the server from reading the rows in key order, one page at a time.
    const QString condiciones = QString(esAno ? QStringLiteral(" AND F.ANO = :ANO") : QString())
        + (delegacion > 0 ? QStringLiteral(" AND F.DELEGACIONPROPIA = :DELEGACION") : QString());
    // An empty statement marks a list that was never set up here. This has to be read before
    // setSelectSql below, or the handlers and calculated fields would never be added; adding them
    // on each call would pile them up.
    const bool primera = lista.selectSql().isEmpty();
    {
        QStringList columnas;
        for (const QString& c : columnasSimples(s.Conexion())) columnas << QStringLiteral("F.") + c;
        // FuentesPieListaFacturas looks for the leading "SELECT ", for ",
        // CAST(SUBSTRING(F.OBSERVACIONES" right after the invoice columns and for "WHERE F.EMPRESA
        // = :EMPRESA"; SentenciaPieListaFacturas looks for the last of these. Changing these texts
        // here leaves the footer without a statement. The ORDER BY is the order PiezasPorFacturas
        // counts on.
        lista.setSelectSql(QStringLiteral(
            "SELECT %1, CAST(SUBSTRING(F.OBSERVACIONES FROM 1 FOR 2048) AS VARCHAR(2048)) AS OBSERVACIONES, "
            "CAST(SUBSTRING(F.VIAJES FROM 1 FOR 2048) AS VARCHAR(2048)) AS VIAJES, "
            // The invoice's collections and forwarding files are read for a round of rows at once
            // (rellenaLista): the statement leaves their columns null.
            "CAST(NULL AS %2) AS TOTALPAGADO, CAST(NULL AS DATE) AS MAXVENCIMIENTO, CAST(NULL AS DATE) AS MAXNEGOCIACION, "
            "CAST(NULL AS VARCHAR(250)) AS PAGARENUMERO, CAST(NULL AS VARCHAR(250)) AS MEDIOPAGO, "
            "F.BASE1 AS BASE, (SELECT RESULT FROM DIRECCIONCOMPLETA(F.ENVIOTIPOVIA, F.ENVIODIRECCION, F.ENVIONUMERO, "
            "F.ENVIOESCALERA, F.ENVIOPUERTA)) AS ENVIODIRECCIONCOMPLETA, "
            "FP.NOMBRE AS FORMAPAGOTEXTO, FP.DIASVENCIMIENTO AS FORMAPAGODIASVENCIMIENTO, MP.CARTERA AS MEDIOPAGOCARTERA, "
            "C.PAISCODIGO AS CLIPAISCODIGO, PA.NOMBRE AS CLIPAISNOMBRE, C.TIPOVENTA, C.FACTURACIONASEGURABLE, "
            // The customer's texts are read once per customer (textosCliente): the statement
            // leaves them null.
            "CAST(NULL AS VARCHAR(2048)) AS CLIENTEAVISOFACTEXTO, CAST(NULL AS VARCHAR(2048)) AS CLIENTEOBSERVACIONES, "
            "CAST(NULL AS VARCHAR(2048)) AS CLIENTEOBSERVACIONESADMIN, "
            "UC.FULLNAME AS CLIENTEUSUARIONOMBRE, UCC.FULLNAME AS CLIENTEUSUARIOCOMPARTIDONOMBRE, "
            "B.IBAN AS CLIIBAN, B.BICSWIFT AS CLIBICSWIFT, B.ENTIDAD AS CLINOMBREBANCO, "
            "CP.NOMBRECOMPLETO AS CONTACTONOMBRE, CP.TELEFONO AS CONTACTOTELEFONO, CP.MOVIL AS CONTACTOMOVIL, CP.EMAIL AS CONTACTOEMAIL, "
            "CF.NOMBRECOMPLETO AS CTFACTURACIONNOMBRE, CF.TELEFONO AS CTFACTURACIONTELEFONO, CF.MOVIL AS CTFACTURACIONMOVIL, "
            "CF.EMAIL AS CTFACTURACIONEMAIL, CG.NOMBRECOMPLETO AS CTPAGOSNOMBRE, CG.TELEFONO AS CTPAGOSTELEFONO, "
            "CG.MOVIL AS CTPAGOSMOVIL, CG.EMAIL AS CTPAGOSEMAIL, "
            "PR.RAZONSOCIAL AS NOMBREPROCEDENCIA, UV.FULLNAME AS USUARIOPPALVIAJESNOMBRE, "
            "D.DELEGACIONESNOMBRE AS DELEGACIONPROPIANOMBRE, "
            "CAST(NULL AS VARCHAR(1000)) AS TRANSITARIOINTERMEDIO, CAST(NULL AS VARCHAR(1000)) AS TRANSITARIOINTERMEDIONOMBRE "
            "FROM FACTURAS F "
            "LEFT JOIN FORMAPAGO FP ON FP.EMPRESA = F.EMPRESA AND FP.CODIGO = F.FORMAPAGO "
            "LEFT JOIN MEDIOPAGO MP ON MP.CODIGO = FP.MEDIOPAGO "
            "LEFT JOIN CLIENTES C ON C.EMPRESA = :CLIENTESEMPRESA AND C.CODIGO = F.CLICODIGO "
            "LEFT JOIN PAISES PA ON PA.CODIGO = C.PAISCODIGO "
            "LEFT JOIN SEGURIDADUSERS UC ON UC.USERID = C.USUARIO "
            "LEFT JOIN SEGURIDADUSERS UCC ON UCC.USERID = C.USUARIOCOMPARTIDO "
            "LEFT JOIN SEGURIDADUSERS UV ON UV.USERID = F.USUARIOPPALVIAJES "
            "LEFT JOIN BANCOS B ON B.EMPRESA = F.EMPRESA AND B.CODCLIENTE = F.CLICODIGO AND B.NUMBANCO = F.BANCOCLIENTE "
            "LEFT JOIN CAPTCONTACTO CP ON CP.EMPRESA = C.EMPRESA AND CP.TIPO = 'Cliente' AND CP.CAPTCODIGO = C.CODIGO "
            "AND CP.CODIGO = C.CONTACTOPRINCIPAL "
            "LEFT JOIN CAPTCONTACTO CF ON CF.EMPRESA = C.EMPRESA AND CF.TIPO = 'Cliente' AND CF.CAPTCODIGO = C.CODIGO "
            "AND CF.CODIGO = C.CONTACTOFACTURACION "
            "LEFT JOIN CAPTCONTACTO CG ON CG.EMPRESA = C.EMPRESA AND CG.TIPO = 'Cliente' AND CG.CAPTCODIGO = C.CODIGO "
            "AND CG.CODIGO = C.CONTACTOPAGOS "
            "LEFT JOIN CLIENTES PR ON PR.EMPRESA = :CLIENTESEMPRESA AND PR.CODIGO = F.PROCEDENCIA "
            "LEFT JOIN DELEGACIONES D ON D.EMPRESA = F.EMPRESA AND D.CODIGO = F.DELEGACIONPROPIA "
            "WHERE F.EMPRESA = :EMPRESA%3 "
            "ORDER BY F.EMPRESA, F.ANO, F.SERIE, F.NUMERO").arg(columnas.join(QStringLiteral(", ")), TipoSumaCobros(s.Conexion()), condiciones));
    }
    if (primera) {
        // The customer's texts, one read per customer: memos read on every invoice were a third
        // of the whole list's read.
        const auto clientes = std::make_shared<db::KeyLookup>(
            QString::fromLatin1(kTextosCliente), [&lista]() -> db::Transaction& { return *lista.readTransaction(); },
            [&lista](const QString& p) { return lista.param(p); });
        // Emptied before the list is read, so that a refresh shows customer texts changed in the
        // meantime. The handlers hold the lookup through a shared pointer, which keeps it alive
        // after this function returns; the lookup itself refers to `lista`.
        QObject::connect(&lista, &db::RecordSet::aboutToRead, &lista, [clientes] { clientes->clear(); });
        lista.onRowsRead(rellenaLista);
        lista.onRowsRead([clientes](db::ReadRound& r, int first, int last) { rellenaTextosCliente(*clientes, r, first, last); });
        // The count follows the processor but stays between 2 and 16: one thread still asks for 2
        // pieces, and 32 threads ask for 16.
        lista.setReadPieces([](const db::RecordSet& r) {
            return PiezasPorFacturas(r, QStringLiteral("FACTURAS"), std::clamp(QThread::idealThreadCount(), 2, 16));
        });
        // TOTALPAGADO is a null placeholder until rellenaLista has filled it. The footer computes
        // the same difference in SQL in FuentesPieListaFacturas, so a change to one needs the same
        // change in the other.
        lista.addCalculatedField({QStringLiteral("TotalPendiente"), db::FieldType::Currency, 0, 2},
                                 {QStringLiteral("TOTAL"), QStringLiteral("TOTALPAGADO")}, [](const db::RecordSet& r) {
                                     return facturas::dinero(ImporteDe(r.value(QStringLiteral("TOTAL")))
                                                             - ImporteDe(r.value(QStringLiteral("TOTALPAGADO"))));
                                 });
        lista.addCalculatedField({QStringLiteral("Incidencias"), db::FieldType::Integer},
                                 {QStringLiteral("VIAJESINCIDENCIAS"), QStringLiteral("VIAJESINCIDENCIASPDTES")}, [](const db::RecordSet& r) {
                                     return QVariant(IndicadorIncidencias(r.value(QStringLiteral("VIAJESINCIDENCIAS")).toInt(),
                                                                          r.value(QStringLiteral("VIAJESINCIDENCIASPDTES")).toInt()));
                                 });
        lista.addCalculatedField({QStringLiteral("FechaLimiteCobro"), db::FieldType::Date},
                                 {QStringLiteral("FORMAPAGO"), QStringLiteral("FECHASERVICIO")}, [](const db::RecordSet& r) {
                                     // The deadline is counted from the service date, not from the
                                     // invoice date. When no valid date comes out the field is
                                     // null, which CobradaFueraDePlazo takes as not late.
                                     const QDate d = TDMPrincipal::CalculaFechaLimitePago(
                                         r.value(QStringLiteral("FORMAPAGO")).toInt(), facturas::comoFecha(r.value(QStringLiteral("FECHASERVICIO"))));
                                     return d.isValid() ? QVariant(d) : QVariant();
                                 });
        lista.addCalculatedField({QStringLiteral("TipoVentaNombre"), db::FieldType::String, 50}, {QStringLiteral("TIPOVENTA")},
                                 [](const db::RecordSet& r) { return QVariant(TipoVentaNombre(r.value(QStringLiteral("TIPOVENTA")))); });
        // Copied so that the calculation below holds its own settings and no reference to the
        // session.
        const TAjustesEmpresa ajustes = s.Empresa();
        lista.addCalculatedField({QStringLiteral("CodFacturaRelacionadaCompleto"), db::FieldType::String, 40},
                                 {QStringLiteral("ANOFACTRELACIONADA"), QStringLiteral("SERIEFACTRELACIONADA"),
                                  QStringLiteral("NUMEROFACTRELACIONADA")},
                                 [ajustes](const db::RecordSet& r) {
                                     const int numero = r.value(QStringLiteral("NUMEROFACTRELACIONADA")).toInt();
                                     // A null number converts to 0, so an invoice without a
                                     // related one shows an empty text instead of a code built
                                     // from zeros.
                                     if (numero <= 0) return QVariant(QString());
                                     return QVariant(CodigoFactura(ajustes, r.value(QStringLiteral("ANOFACTRELACIONADA")).toInt(),
                                                                   r.value(QStringLiteral("SERIEFACTRELACIONADA")).toString().trimmed(), numero));
                                 });
    }
    lista.setParam(QStringLiteral("EMPRESA"), s.EmpresaCodigo());
    // The customers may be kept under another company code than the invoices, so they have a
    // parameter of their own; the customer joins and the lookup of customer texts both use it.
    lista.setParam(QStringLiteral("CLIENTESEMPRESA"), s.EmpresaClientesEmpresa());
    // These two are set under the same tests that wrote their conditions above, so each value has
    // its parameter in the statement.
    if (esAno) lista.setParam(QStringLiteral("ANO"), n);
    if (delegacion > 0) lista.setParam(QStringLiteral("DELEGACION"), delegacion);
    lista.setFetchBatch(std::max(1, filasPagina));
    // The first read is the smaller of the page and 50 rows, and at least one: a page of 200 opens
    // with 50, one of 20 with 20, and one of 0 with 1.
    lista.setFirstFetch(std::max(1, std::min(filasPagina, kFilasPrimeraLecturaFacturas)));
    lista.open(s.Conexion());
}

QString SentenciaPieListaFacturas(const QString& listaSql)
{
    // Everything from this point on is reused, the order included, so the footer covers the same
    // invoices and needs the same parameters as the list. The conditions must therefore refer to
    // the alias F alone, as the joined tables are not there.
    const qsizetype donde = listaSql.indexOf(QLatin1String("WHERE F.EMPRESA = :EMPRESA"));
    if (donde < 0) return QString();
    // The collected amount as the list's: the sum of the invoice's uncancelled collections, as
    // the database keeps it on the invoice.
    return QStringLiteral("SELECT F.*, F.IMPORTECOBRADO AS TOTALPAGADO FROM FACTURAS F ") + listaSql.mid(donde);
}

QList<db::FooterSource> FuentesPieListaFacturas(const QString& listaSql)
{
    // The invoice columns the list reads come first, each as F.NAME; the grid narrows them.
    static const QLatin1String inicio("SELECT "), finColumnas(", CAST(SUBSTRING(F.OBSERVACIONES"),
        condiciones("WHERE F.EMPRESA = :EMPRESA");
    const qsizetype fin = listaSql.indexOf(finColumnas), donde = listaSql.indexOf(condiciones);
    // A missing condition gives -1, which is below any valid `fin`, so the last test covers both a
    // missing WHERE and one that comes too early.
    if (!listaSql.startsWith(inicio) || fin < 0 || donde < fin) return {};
    // Takes the text between "SELECT " and the first cast: "SELECT F.EMPRESA, F.ANO,
    // CAST(SUBSTRING(F.OBSERVACIONES..." gives "F.EMPRESA, F.ANO".
    const QString columnas = listaSql.mid(inicio.size(), fin - inicio.size());
    const QString resto = listaSql.mid(donde + QLatin1String("WHERE ").size());
    // The collected amount is kept on each invoice (the sum of its uncancelled collections, NULL
    // without any, as the list's TOTALPAGADO), so one statement over the invoices gives every
    // figure, and a filter on "Total cobrado" compares the same values.
    db::FooterSource facturas{
        QStringLiteral("SELECT %1, F.IMPORTECOBRADO AS TOTALPAGADO FROM FACTURAS F WHERE %2").arg(columnas, resto), {}};
    // The key is the column's name in the list and the value is the expression over this
    // statement's result, so plain columns map to themselves.
    facturas.values.insert(QStringLiteral("NUMERO"), QStringLiteral("NUMERO"));
    for (const char* c : {"BASEIMPONIBLE", "IVATOTAL", "TOTAL", "IRPFTOTAL", "TOTALSUPLIDO", "TOTALPAGADO"})
        facturas.values.insert(QString::fromLatin1(c), QString::fromLatin1(c));
    // Nulls count as zero here: a total of 100 with no collections gives 100 pending, where a
    // plain subtraction in SQL would give null.
    facturas.values.insert(QStringLiteral("TotalPendiente"), QStringLiteral("COALESCE(TOTAL, 0) - COALESCE(TOTALPAGADO, 0)"));
    return {facturas};
}

EstadoCobroFactura EstadoCobro(const QString& pagado, const QVariant& cartera, const QVariant& maxNegociacion, const QDate& hoy)
{
    // Anything but exactly "T" is pending, an empty value included, and the other arguments are
    // then not looked at.
    if (pagado != QLatin1String("T")) return EstadoCobroFactura::Pendiente;
    if (facturas::nulo(cartera) || cartera.toInt() != 1) return EstadoCobroFactura::Pagada;
    const QDate negociacion = facturas::comoFecha(maxNegociacion);
    // The comparison is strict: negotiated on 10 May, the invoice is still in the portfolio on 9
    // May and counts as paid from 10 May on.
    return !negociacion.isValid() || negociacion > hoy ? EstadoCobroFactura::Cartera : EstadoCobroFactura::Pagada;
}

bool CobradaFueraDePlazo(const QVariant& fechaLimiteCobro, const QVariant& fechaCobro)
{
    const QDate limite = facturas::comoFecha(fechaLimiteCobro), cobro = facturas::comoFecha(fechaCobro);
    // Collected on the very day of the deadline is in time: a limit of 31 March with a collection
    // on 31 March gives false, and on 1 April true. A missing date on either side gives false.
    return limite.isValid() && cobro.isValid() && limite < cobro;
}

} // namespace sales
