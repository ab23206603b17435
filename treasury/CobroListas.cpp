/*
 * Builds the SQL of two treasury lists over the COBRO table and wraps either one in a module found
 * by its object name. The constructor picks the statement from `cartera`, then adds the calculated
 * fields, column labels and amount format. Filtra and FiltraCartera set parameters and end in
 * abre, which opens the list the first time and rereads it afterwards. The movements list can be
 * read in parallel pieces cut by code, which depends on its ORDER BY. The footer statements are
 * cut out of the list's own SQL by searching for fixed fragments, so the wording of those
 * fragments is shared between the builders and the cutters.
 */
#include "treasury/CobroListas.h"

#include <QCoreApplication>
#include <QThread>
#include <algorithm>
#include <limits>

#include "base/UtilidadesFormato.h"
#include "core/ContextoSesion.h"
#include "core/DModPrincipal.h"
#include "db/Query.h"
#include "db/ReadPieces.h"
#include "db/RecordSet.h"
#include "db/Transaction.h"
#include "sales/DModFacturasComun.h"
#include "treasury/DModCobro.h"
#include "base/Reloj.h"

using namespace facturas;

namespace {

// Columns in the order the lists show them by default, then the others.
const char* const kPagareNumero =
    "CAST(IIF(C.PAGARENUMERO IS NULL, '', C.PAGARENUMERO || IIF(C.PAGARENUMERODC IS NULL, '', '-' || C.PAGARENUMERODC)) "
    "AS VARCHAR(30)) AS PAGARENUMEROSTRING";
// Joining text with NULL gives NULL in SQL, so both parts are tested: code 8200 with check digit 3
// gives "8200-3", without a digit "8200", and no code gives an empty text.
const char* const kPagareDoc =
    "CAST(IIF(C.PAGARECODIGODOC IS NULL, '', C.PAGARECODIGODOC || IIF(C.PAGARECODIGODOCDC IS NULL, '', '-' || C.PAGARECODIGODOCDC)) "
    "AS VARCHAR(30)) AS PAGARECODIGODOCSTRING";
const char* const kPendiente = "CAST(C.IMPORTE - COALESCE(C.IMPORTEASIGNADO, 0) AS NUMERIC(18,2)) AS IMPORTEPENDIENTE";
// Both long texts are cut to their first 2048 characters, so a list row does not hold the full
// text of a longer one.
const char* const kContrapartida = "CAST(SUBSTRING(C.VENCIMIENTOSCONTRAPARTE FROM 1 FOR 2048) AS VARCHAR(2048)) AS VENCIMIENTOSCONTRAPARTE";
const char* const kObservaciones = "CAST(SUBSTRING(C.OBSERVACIONES FROM 1 FOR 2048) AS VARCHAR(2048)) AS OBSERVACIONES";

// The first and last day of the year :ANO (none or 0: every date), bounds along the due-date
// index.
const char* const kAnoVencimiento =
    "COALESCE(DATEADD(YEAR, NULLIF(CAST(:ANO AS INTEGER), 0) - 2000, DATE '2000-01-01'), DATE '0001-01-01') "
    "AND COALESCE(DATEADD(DAY, -1, DATEADD(YEAR, NULLIF(CAST(:ANO AS INTEGER), 0) - 1999, DATE '2000-01-01')), DATE '9999-12-31')";

// A flag of 0 removes one sign, while 1 or NULL leaves it in, because IS DISTINCT FROM treats NULL
// as a value. An amount of 0 goes with the collections: PAGOS = 0 keeps it and COBROS = 0 drops
// it. With both flags at 0 no row can pass.
const char* const kDireccion =
    " AND (CAST(:COBROS AS INTEGER) IS DISTINCT FROM 0 OR C.IMPORTE < 0)"
    " AND (CAST(:PAGOS AS INTEGER) IS DISTINCT FROM 0 OR C.IMPORTE >= 0)";

// The two date branches stand inside one pair of brackets so that conditions added behind them
// with AND apply to both. Movements without a due date come out whatever the year. The order by
// code is what piezasMovimientos needs to continue after the last row read, and SentenciaPie looks
// for the literal "WHERE (C.EMPRESA = :EMPRESA" written here.
QString sqlMovimientos()
{
    return QStringLiteral("SELECT M.NOMBRE AS MEDIOPAGONOMBRE, X.NOMBRE AS CONTRANOMBRE, C.VENCIMIENTO, C.IMPORTE, C.GASTOS, %1, "
                          "C.VENCIMIENTOS, C.REMESA, C.CODIGO, C.CONTRATIPO, C.CLICODIGO AS CONTRACODIGO, C.IMPORTEASIGNADO, "
                          "C.CANCELADO, %2, %3, C.IMPRESION, C.PAGARESERIE, %4, %5, C.NEGOCIACION, C.NONEGOCIADO, C.FECHASERVICIO, "
                          "C.ASIENTO, C.ASIENTO2CODIGO, C.MEDIOPAGO, C.PAGARENUMERO, C.PAGARENUMERODC, C.PAGARECODIGODOC, "
                          "C.PAGARECODIGODOCDC, C.EMPRESA "
                          "FROM COBRO C "
                          "LEFT JOIN CLIACREPROVTRANS X ON X.EMPRESA = C.EMPRESA AND X.TIPO = C.CONTRATIPO AND X.CODIGO = C.CLICODIGO "
                          "LEFT JOIN MEDIOPAGO M ON M.CODIGO = C.MEDIOPAGO "
                          // The company in each branch: the engine then walks the key in order and
                          // skips, through the due-date index, the movements of other years.
                          "WHERE (C.EMPRESA = :EMPRESA AND C.VENCIMIENTO IS NULL "
                          "  OR C.EMPRESA = :EMPRESA AND C.VENCIMIENTO BETWEEN %6)")
               .arg(QString::fromLatin1(kPendiente), QString::fromLatin1(kContrapartida), QString::fromLatin1(kObservaciones),
                    QString::fromLatin1(kPagareNumero), QString::fromLatin1(kPagareDoc), QString::fromLatin1(kAnoVencimiento))
           + QString::fromLatin1(kDireccion) + QStringLiteral(" ORDER BY C.EMPRESA, C.CODIGO");
}

// The inner join on MEDIOPAGO is itself a filter: a movement with no instrument, or one whose
// CARTERA is not 1, drops out. The carrier columns are NULL unless the counterparty is a
// 'Transportista'. A movement negotiated on the chosen date still belongs to the portfolio: with
// 2024-03-10, one negotiated that day stays and one of 2024-03-09 goes.
QString sqlCartera()
{
    // The numbered markers follow the argument list below, not their place in the text, so %2 and
    // %4 come before %1 here. Moving a column is harmless, but reordering the arguments swaps
    // columns.
    return QStringLiteral("SELECT M.NOMBRE AS MEDIOPAGONOMBRE, X.NOMBRE AS CONTRANOMBRE, C.VENCIMIENTO, C.IMPORTE, C.VENCIMIENTOS, "
                          "%2, C.RECEPCION, C.IMPRESION, %4, C.NEGOCIACION, C.GASTOS, %1, C.REMESA, C.CODIGO, C.CONTRATIPO, "
                          "C.CLICODIGO AS CONTRACODIGO, C.IMPORTEASIGNADO, C.CANCELADO, %3, C.PAGARESERIE, %5, C.NONEGOCIADO, "
                          "C.ASIENTO, C.FECHASERVICIO, C.MAXENVIOFACTURA, C.MAXVTOTEORICO, "
                          "T.IDBOLSACARGAS AS CONTRAIDBOLSACARGAS, T.CADUCIDADCERTIFICADO AS CONTRACADUCIDADCERTIFICADO, "
                          "T.CADUCIDADCERTIFICADOSS AS CONTRACADUCIDADCERTIFICADOSS, "
                          "CAST(SUBSTRING(T.AVISOFACTEXTO FROM 1 FOR 2048) AS VARCHAR(2048)) AS CONTRAAVISOFACTEXTO, "
                          "C.MEDIOPAGO, C.PAGARENUMERO, C.PAGARENUMERODC, C.PAGARECODIGODOC, C.PAGARECODIGODOCDC, C.EMPRESA "
                          "FROM COBRO C "
                          "JOIN MEDIOPAGO M ON M.CODIGO = C.MEDIOPAGO AND M.CARTERA = 1 "
                          "LEFT JOIN CLIACREPROVTRANS X ON X.EMPRESA = C.EMPRESA AND X.TIPO = C.CONTRATIPO AND X.CODIGO = C.CLICODIGO "
                          "LEFT JOIN TRANSPORTISTAS T ON C.CONTRATIPO = 'Transportista' AND T.EMPRESA = C.EMPRESA "
                          "  AND T.CODIGO = C.CLICODIGO "
                          "WHERE C.EMPRESA = :EMPRESA "
                          "AND (C.NEGOCIACION IS NULL OR C.NEGOCIACION >= CAST(:FECHACARTERA AS DATE))")
               .arg(QString::fromLatin1(kPendiente), QString::fromLatin1(kContrapartida), QString::fromLatin1(kObservaciones),
                    QString::fromLatin1(kPagareNumero), QString::fromLatin1(kPagareDoc))
           // By due date (none first), then code: read along IDX_COBRO_CARTERA, a batch at a time.
           + QString::fromLatin1(kDireccion) + QStringLiteral(" ORDER BY C.EMPRESA, C.VENCIMIENTO, C.CODIGO");
}

// The movements of the list not read yet, in pieces of their codes for reading them side by
// side: from the last row's code on, the codes given so far cut in runs, the last piece open
// above (a code given past the generator is read too).
db::RecordSet::ReadPieces piezasMovimientos(const db::RecordSet& r, int piezas)
{
    // Without a read transaction or a CODIGO column there is nothing to cut by, and the empty
    // result carries no pieces.
    db::Transaction* t = r.readTransaction();
    const int fCodigo = r.fieldIndex(QStringLiteral("CODIGO"));
    if (!t || fCodigo < 0) return {};
    // Rows arrive by ascending code, so the last one marks how far the list has got: after code
    // 5200 the rest starts at 5201. With no row yet the start is the lowest integer, which also
    // takes in negative codes.
    const qint64 desde = r.rowCount() > 0 ? r.valueAt(r.rowCount() - 1, fCodigo).toLongLong() + 1 : std::numeric_limits<int>::min();
    // GEN_ID with a step of 0 reads the generator without using up a code.
    db::Query generador(*t, QStringLiteral("SELECT GEN_ID(GEN_COBRO, 0) FROM RDB$DATABASE"));
    generador.execute();
    qint64 hasta = generador.next() ? generador.field(0).asInt64() : 0;
    // One indexed look-up tells whether any code of the company lies above the generator, so the
    // dearer MAX runs just when it is needed.
    db::Query pasado(*t, QStringLiteral("SELECT FIRST 1 C.CODIGO FROM COBRO C WHERE C.EMPRESA = :EMPRESA AND C.CODIGO > :CODIGO "
                                        "ORDER BY C.EMPRESA, C.CODIGO"));
    pasado.bindVariant(QStringLiteral("EMPRESA"), r.param(QStringLiteral("EMPRESA"))).bind(QStringLiteral("CODIGO"), hasta).execute();
    if (pasado.next()) {
        // Codes not given by the generator (an import): the highest one, at the cost of a read.
        db::Query mayor(*t, QStringLiteral("SELECT MAX(C.CODIGO) FROM COBRO C WHERE C.EMPRESA = :EMPRESA"));
        mayor.bindVariant(QStringLiteral("EMPRESA"), r.param(QStringLiteral("EMPRESA"))).execute();
        hasta = mayor.next() ? mayor.field(0).asInt64() : 0;
    }
    db::RecordSet::ReadPieces out;
    // The runs are cut from 0 upwards even when `desde` is the lowest integer, as otherwise the
    // span to divide would be thousands of millions of mostly unused codes. Four times as many
    // pieces as readers are asked for: 8 readers ask for 32.
    out.pieces = db::piecesOfRuns({db::KeyRun{{}, std::max<qint64>(desde, 0), hasta}}, false, piezas * 4, QStringLiteral("PIEZADESDE"),
                                  QStringLiteral("PIEZAHASTA"), 2000);
    if (out.pieces.isEmpty()) return {};
    // The outer pieces are then stretched, which covers what the cut left out: negative codes
    // below the first one, and movements created after the generator was read above the last one.
    out.pieces.first().insert(QStringLiteral("PIEZADESDE"), desde);
    out.pieces.last().insert(QStringLiteral("PIEZAHASTA"), std::numeric_limits<int>::max());
    // The parameter names in this condition must be the same as those given to piecesOfRuns above.
    // It can be added with AND because the statement's own conditions are bracketed.
    out.sql = db::withPieceCondition(r.selectSql(), QStringLiteral("AND C.EMPRESA = :EMPRESA AND C.CODIGO BETWEEN :PIEZADESDE AND :PIEZAHASTA"));
    return out;
}

} // namespace

// Both directions start switched on and the portfolio date starts as today, so the list is usable
// before a filter is chosen. FECHACARTERA appears in the portfolio's statement alone.
TDMCobPrincipal::TDMCobPrincipal(TContextoSesion& sesion, bool cartera, QObject* parent)
    : QObject(parent), sesion_(&sesion), cartera_(cartera)
{
    setObjectName(cartera ? QStringLiteral("DMCarteraPrincipal") : QStringLiteral("DMCobPrincipal"));
    lista_.setSelectSql(cartera ? sqlCartera() : sqlMovimientos());
    // The portfolio gets no pieces, since it is ordered by due date and the pieces are ranges of
    // codes. The number of readers stays between 2 and 16: a machine reporting 1 thread uses 2,
    // one reporting 32 uses 16.
    if (!cartera)
        lista_.setReadPieces([](const db::RecordSet& r) { return piezasMovimientos(r, std::clamp(QThread::idealThreadCount(), 2, 16)); });
    lista_.setParam(kEmpresa, sesion.EmpresaCodigo());
    lista_.setParam(QStringLiteral("COBROS"), 1);
    lista_.setParam(QStringLiteral("PAGOS"), 1);
    lista_.setParam(QStringLiteral("FECHACARTERA"), reloj::hoy());
    lista_.addCalculatedField({QStringLiteral("FECHALIMITEPAGO"), db::FieldType::Date}, {}, [](const db::RecordSet& r) {
        return comoVariante(TDMPrincipal::CalculaFechaLimitePago(0, comoFecha(r.value(QStringLiteral("FECHASERVICIO")))));
    });
    // Shows the one or two entries of a movement in a single column, such as "120, 121", or just
    // the one that exists. The portfolio's statement does not select ASIENTO2CODIGO, so the field
    // belongs to the movements list.
    if (!cartera)
        lista_.addCalculatedField({QStringLiteral("ASIENTOS"), db::FieldType::String, 30}, {}, [](const db::RecordSet& r) {
            const QString a1 = r.asString(QStringLiteral("ASIENTO")), a2 = r.asString(QStringLiteral("ASIENTO2CODIGO"));
            if (r.isNull(QStringLiteral("ASIENTO"))) return QVariant(a2);
            if (r.isNull(QStringLiteral("ASIENTO2CODIGO"))) return QVariant(a1);
            return QVariant(a1 + QStringLiteral(", ") + a2);
        });
    const QList<QPair<const char*, const char*>> etiquetas{
        {"MEDIOPAGONOMBRE", "Instrumento"}, {"CONTRANOMBRE", "Contraparte"}, {"VENCIMIENTO", "Vencimiento"},
        {"IMPORTE", "Importe"}, {"GASTOS", "Gastos"}, {"IMPORTEPENDIENTE", "Pdte. asignar"}, {"VENCIMIENTOS", "Vencimientos"},
        {"REMESA", "Remesa"}, {"CODIGO", "Código"}, {"CONTRATIPO", "Tipo contrap."}, {"CONTRACODIGO", "Cód. contrap."},
        {"IMPORTEASIGNADO", "Asignado"}, {"CANCELADO", "Cancelado"}, {"VENCIMIENTOSCONTRAPARTE", "Vtos. s/contrap."},
        {"OBSERVACIONES", "Observaciones"}, {"IMPRESION", "Impresión"}, {"PAGARESERIE", "Pagaré: Serie"},
        {"PAGARENUMEROSTRING", "Pagaré: Número"}, {"PAGARECODIGODOCSTRING", "Pagaré: Cod. doc."},
        {"NEGOCIACION", "Ingreso/Negociación"}, {"NONEGOCIADO", "Sin negociar"}, {"ASIENTOS", "Asientos"}, {"ASIENTO", "Asiento"},
        {"FECHASERVICIO", "Servicio"}, {"FECHALIMITEPAGO", "Límite pago"}, {"RECEPCION", "Recepción/Envío"},
        {"MAXENVIOFACTURA", "Envío/Recep. fact."}, {"MAXVTOTEORICO", "Vto. teórico fact."},
        {"CONTRAIDBOLSACARGAS", "Id. bolsa cargas"}, {"CONTRACADUCIDADCERTIFICADO", "Cad. certificado"},
        {"CONTRACADUCIDADCERTIFICADOSS", "Cad. certificado S.S."}, {"CONTRAAVISOFACTEXTO", "Aviso del transp."}};
    // One table serves both lists, so some labels name columns that the open list does not have.
    // The labels hold accented letters and are read as UTF-8, while the column names are plain
    // ASCII.
    for (const auto& [campo, etiqueta] : etiquetas) lista_.setLabel(QString::fromLatin1(campo), QString::fromUtf8(etiqueta));
    // Amounts shown "#,##0.00".
    for (const char* campo : {"IMPORTE", "GASTOS", "IMPORTEPENDIENTE", "IMPORTEASIGNADO"})
        lista_.onGetText(QString::fromLatin1(campo), [](const db::RecordSet&, const QVariant& v) {
            return nulo(v) ? QString() : FormateaImporte(v.value<Currency>(), 2);
        });
}

TDMCobPrincipal::~TDMCobPrincipal()
{
    lista_.close();
}

// The parameters must be set before this call, as both opening and refreshing run the statement
// with their current values.
void TDMCobPrincipal::abre()
{
    if (lista_.isOpen())
        lista_.refresh();
    else
        lista_.open(sesion_->Conexion());
}

void TDMCobPrincipal::Filtra(const QString& ano, bool cobros, bool pagos)
{
    lista_.setParam(QStringLiteral("ANO"), ano.isEmpty() ? QVariant() : QVariant(ano.toInt()));
    lista_.setParam(QStringLiteral("COBROS"), cobros ? 1 : 0);
    lista_.setParam(QStringLiteral("PAGOS"), pagos ? 1 : 0);
    abre();
}

// The year plays no part here: the portfolio's statement has no ANO parameter and filters by
// negotiation date.
void TDMCobPrincipal::FiltraCartera(const QDate& fechaCartera, bool cobros, bool pagos)
{
    lista_.setParam(QStringLiteral("FECHACARTERA"), fechaCartera);
    lista_.setParam(QStringLiteral("COBROS"), cobros ? 1 : 0);
    lista_.setParam(QStringLiteral("PAGOS"), pagos ? 1 : 0);
    abre();
}

QStringList TDMCobPrincipal::Anos()
{
    QStringList anos;
    // The years are read in a transaction of their own, independent of the one the list reads
    // with.
    db::Transaction t(sesion_->Conexion(), db::TransactionOptions{db::Isolation::ReadCommitted, true});
    // From year to year along the due-date index: one look-up a year, never a read of every movement.
    db::Query q(t, QStringLiteral(
        "WITH RECURSIVE A (V) AS ("
        " SELECT MIN(C.VENCIMIENTO) FROM COBRO C WHERE C.EMPRESA = :E AND C.VENCIMIENTO >= DATE '0001-01-01'"
        " UNION ALL"
        " SELECT (SELECT MIN(D.VENCIMIENTO) FROM COBRO D WHERE D.EMPRESA = :E"
        "   AND D.VENCIMIENTO >= DATEADD(YEAR, EXTRACT(YEAR FROM A.V) - 1999, DATE '2000-01-01'))"
        " FROM A WHERE A.V IS NOT NULL) "
        "SELECT EXTRACT(YEAR FROM V) AS ANO FROM A WHERE V IS NOT NULL ORDER BY 1"));
    // The recursion jumps from the first date of one year to the first date on or after the next 1
    // January. From 2019-05-03 it searches from 2020-01-01, so years without movements cost
    // nothing. It ends when the search finds no date, and that last NULL is filtered out.
    q.bind(QStringLiteral("E"), sesion_->EmpresaCodigo());
    q.execute();
    while (q.next()) anos << QString::number(q.field(0).asInt());
    q.close();
    t.commit();
    anos << QStringLiteral("Todos");
    return anos;
}

// Keeps the list's text from its WHERE onwards, parameters and order included, and puts a shorter
// SELECT in front. This works because that part refers to alias C alone; a condition on M or X in
// the list would break the footer.
QString TDMCobPrincipal::SentenciaPie(const QString& lista)
{
    const qsizetype desde = lista.indexOf(QLatin1String("FROM COBRO C ")), donde = lista.indexOf(QLatin1String("WHERE (C.EMPRESA = :EMPRESA"));
    // A fragment that is not found gives -1, so a missing WHERE also lands here, being lower than
    // `desde`. The portfolio's WHERE has no bracket and is therefore not taken for this list's.
    if (desde < 0 || donde < desde) return QString();
    return QStringLiteral("SELECT C.*, %1 FROM COBRO C ").arg(QString::fromLatin1(kPendiente)) + lista.mid(donde);
}

// Unlike the movements list, the instrument join has to stay, because it decides which movements
// belong to the portfolio. Its text must match the one in sqlCartera to the letter, or the result
// is empty.
QString TDMCobPrincipal::SentenciaPieCartera(const QString& lista)
{
    const QString instrumento = QStringLiteral("JOIN MEDIOPAGO M ON M.CODIGO = C.MEDIOPAGO AND M.CARTERA = 1 ");
    const qsizetype desde = lista.indexOf(QLatin1String("FROM COBRO C ") + instrumento),
                    donde = lista.indexOf(QLatin1String("WHERE C.EMPRESA = :EMPRESA "));
    if (desde < 0 || donde < desde) return QString();
    return QStringLiteral("SELECT C.*, %1 FROM COBRO C ").arg(QString::fromLatin1(kPendiente)) + instrumento + lista.mid(donde);
}

// A module already open under the name is reused with the session it was created with, and
// `sesion` then goes unused. A new one hangs from the application object, not from the caller, so
// it can outlive the window that asked for it first.
TDMCobPrincipal* AbreModuloCobPrincipal(TListaDM& lista, TContextoSesion& sesion, bool cartera)
{
    const QString nombre = cartera ? QStringLiteral("DMCarteraPrincipal") : QStringLiteral("DMCobPrincipal");
    auto* modulo = qobject_cast<TDMCobPrincipal*>(BuscaDM(nombre));
    if (!modulo) modulo = new TDMCobPrincipal(sesion, cartera, QCoreApplication::instance());
    detail::RegistraUsoDM(lista, modulo);
    return modulo;
}
