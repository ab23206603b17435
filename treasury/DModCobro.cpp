/*
 * Holds one treasury movement in memory with the invoice due items it pays, applies the rules
 * between them and saves everything as a unit. The movement record is the master of the due items
 * and of the counterparty's bank accounts, and edits stay cached until GuardarCobro writes them. A
 * save locks and checks the due items, writes the rows, asks an installed function for the
 * accounting entry if needed, and then commits. The work runs in the module's own transaction or
 * in one lent through FijaTransaccion, where a savepoint takes the place of commit and rollback.
 * Two flags, recalculando_ and EscribiendoAsiento, silence the rules while the module itself
 * changes the record.
 */
#include "treasury/DModCobro.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QThread>

#include "base/Excepciones.h"
#include "base/UtilidadesDigitosControl.h"
#include "base/UtilidadesFormato.h"
#include "base/UtilidadesImporteEnLetras.h"
#include "base/UtilidadesTextos.h"
#include "core/ContextoSesion.h"
#include "core/DModCatalogo.h"
#include "core/DModPrincipal.h"
#include "db/RowConflict.h"
#include "core/Empresa.h"
#include "core/Mensajes.h"
#include "db/Error.h"
#include "db/Query.h"
#include "db/Transaction.h"
#include "sales/BusquedaFacturas.h"
#include "sales/DModFacturasComun.h"
#include "sales/FacturaCampos.h"
#include "base/Reloj.h"
#include "core/Enganches.h"

using namespace facturas;

namespace {

// How long a save tries again while a row it writes is being written by another user, and the
// pause between tries.
constexpr qint64 kEsperaBloqueoMs = 3000;
// With the 3000 ms limit this allows some thirty tries at most, fewer when the tries themselves
// take time.
constexpr unsigned long kPausaBloqueoMs = 100;

const QString kCodigo = QStringLiteral("CODIGO");
const QString kImporte = QStringLiteral("IMPORTE");
const QString kAsiento = QStringLiteral("ASIENTO");
const QString kTipo = QStringLiteral("VTOFACTIPO");
const QString kVAno = QStringLiteral("VTOFACANO");
const QString kVSerie = QStringLiteral("VTOFACSERIE");
const QString kVNumero = QStringLiteral("VTOFACNUMERO");
const QString kVCodigo = QStringLiteral("VTOCODIGOVENCIMIENTO");

// One posting function serves the whole program, whatever number of modules is open. Being a local
// static, it is built on first use and does not depend on the start-up order of other files.
TDMCobCobro::TAsientoTesoreria& asientoInstalado()
{
    static TDMCobCobro::TAsientoTesoreria a;
    return a;
}

// Columns of COBRO the program writes; the database keeps the others.
const QStringList& columnasCobro()
{
    // A column missing here is not written even if it is changed in memory. The joined names and
    // addresses are left out for that reason, and so is IMPORTEASIGNADO, which the module leaves
    // to the database.
    static const QStringList c{"EMPRESA", "CODIGO", "CONTRATIPO", "CLICODIGO", "MEDIOPAGO", "VENCIMIENTO", "IMPORTE",
                               "RECEPCION", "BANCO", "NEGOCIACION", "NONEGOCIADO", "ASIENTOEJERCICIO", "ASIENTO", "CANCELADO",
                               "GASTOS", "REMESA", "BANCOCLIENTE", "OBSERVACIONES", "CREADOREMESA", "IMPRESION",
                               "IMPORTELETRAS", "CARTA", "PAGARESERIE", "PAGARENUMERO", "PAGARENUMERODC", "PAGARECODIGODOC",
                               "PAGARECODIGODOCDC", "ASIENTO2EJERCICIO", "ASIENTO2CODIGO"};
    return c;
}

// A change of one of these posts a posted movement again when the company keeps in step.
const QStringList& camposContables()
{
    // Compared by clavesContablesCambiadas with the record as it was when editing began. Changing
    // the notes or the expenses alone does not post the entry again.
    static const QStringList c{"CODIGO", "RECEPCION", "VENCIMIENTO", "NEGOCIACION", "BANCO", "BANCOSUBCUENTA", "IMPORTE"};
    return c;
}

// Binds just the parameters the statement names, so a caller can prepare one map and use it with
// several statements, as bloqueaVencimientos does. The word boundary matters: without it the key A
// would be found inside :AE or :A2.
void enlaza(db::Query& q, const QString& sql, const QVariantMap& params)
{
    for (auto it = params.begin(); it != params.end(); ++it)
        if (sql.contains(QRegularExpression(QStringLiteral(":%1\\b").arg(it.key()), QRegularExpression::CaseInsensitiveOption)))
            q.bindVariant(it.key(), it.value());
}

// Reads all the rows into memory and closes the query, so nothing stays open in the transaction.
// Column names become upper-case keys, and the map sorts them by name: first() on a row is the
// first key in alphabetical order, not the first column selected.
QList<QVariantMap> leeFilas(db::Transaction& t, const QString& sql, const QVariantMap& params)
{
    db::Query q(t, sql);
    enlaza(q, sql, params);
    q.execute();
    QList<QVariantMap> r;
    while (q.next()) {
        QVariantMap m;
        for (int i = 0; i < q.fieldCount(); ++i) m.insert(q.field(i).name().toUpper(), q.field(i).asVariant());
        r << m;
    }
    q.close();
    return r;
}

void ejecuta(db::Transaction& t, const QString& sql, const QVariantMap& params)
{
    db::Query q(t, sql);
    enlaza(q, sql, params);
    q.execute();
    q.close();
}

// NULL counts as zero. A value that is already Currency is taken as it is, which spares it the
// trip through a double; other numeric types go through one.
Currency comoDinero(const QVariant& v)
{
    if (nulo(v)) return {};
    if (v.canConvert<Currency>() && v.userType() == qMetaTypeId<Currency>()) return v.value<Currency>();
    return Currency::fromDouble(v.toDouble());
}

Currency absoluto(Currency c)
{
    return c < Currency() ? -c : c;
}

// Raw units are ten-thousandths, so 50 is half a cent. It lets rounding noise through and still
// catches a difference of one cent.
const Currency kTolerancia = Currency::fromRaw(50);   // 0.005

// The open due items of a counterparty: issued, received, expenses of its movements, and the
// due item being edited whatever its open amount.
const char* const kSqlPendientes = R"(
SELECT * FROM (
 SELECT CAST('FAC' AS VARCHAR(3)) AS FACTIPO, FV.FACANO, CAST(FV.FACSERIE AS VARCHAR(4)) AS FACSERIE, FV.FACNUMERO,
   FV.CODIGOVENCIMIENTO, CAST(FV.IMPORTE AS NUMERIC(18,2)) AS IMPORTE,
   CAST(COALESCE((SELECT SUM(CV.IMPORTE) FROM COBROVENCIMIENTO CV JOIN COBRO C ON C.EMPRESA = CV.EMPRESA AND C.CODIGO = CV.COBCODIGO
     WHERE C.CANCELADO = 0 AND CV.EMPRESA = FV.EMPRESA AND CV.VTOFACTIPO = 'FAC' AND CV.VTOFACANO = FV.FACANO
       AND (CV.VTOFACSERIE = FV.FACSERIE OR CV.VTOFACSERIE = '') AND CV.VTOFACNUMERO = FV.FACNUMERO
       AND CV.VTOCODIGOVENCIMIENTO = FV.CODIGOVENCIMIENTO), 0) AS NUMERIC(18,2)) AS IMPORTEASIGNADO,
   CAST(NULL AS VARCHAR(50)) AS FACTURASCONTRAPARTE
 FROM FACVENCIMIENTO FV
 JOIN FACTURAS F ON F.EMPRESA = FV.EMPRESA AND F.ANO = FV.FACANO AND F.SERIE = FV.FACSERIE AND F.NUMERO = FV.FACNUMERO
 WHERE FV.EMPRESA = :EMPRESA
   AND ((CAST(:CONTRATIPO AS VARCHAR(25)) = 'Cliente' AND F.CLICODIGO = CAST(:CONTRACODIGO AS INTEGER))
     OR (CAST(:AGRUPANIF AS INTEGER) = 1 AND F.CLINIFCIF = (SELECT FIRST 1 X.NIF FROM CLIACREPROVTRANS X
          WHERE X.EMPRESA = :EMPRESA AND X.TIPO = CAST(:CONTRATIPO AS VARCHAR(25)) AND X.CODIGO = CAST(:CONTRACODIGO AS INTEGER))))
) P1 WHERE ABS(P1.IMPORTE - P1.IMPORTEASIGNADO) > 0.005
UNION
SELECT * FROM (
 SELECT CAST('REC' AS VARCHAR(3)) AS FACTIPO, RV.FACRECANO AS FACANO, CAST(RV.FACRECSERIE AS VARCHAR(4)) AS FACSERIE,
   RV.FACRECNUMERO AS FACNUMERO, RV.CODIGOVENCIMIENTO, CAST(-RV.IMPORTE AS NUMERIC(18,2)) AS IMPORTE,
   CAST(COALESCE((SELECT SUM(CV.IMPORTE) FROM COBROVENCIMIENTO CV JOIN COBRO C ON C.EMPRESA = CV.EMPRESA AND C.CODIGO = CV.COBCODIGO
     WHERE C.CANCELADO = 0 AND CV.EMPRESA = RV.EMPRESA AND CV.VTOFACTIPO = 'REC' AND CV.VTOFACANO = RV.FACRECANO
       AND (CV.VTOFACSERIE = RV.FACRECSERIE OR CV.VTOFACSERIE = '') AND CV.VTOFACNUMERO = RV.FACRECNUMERO
       AND CV.VTOCODIGOVENCIMIENTO = RV.CODIGOVENCIMIENTO), 0) AS NUMERIC(18,2)) AS IMPORTEASIGNADO,
   CAST(A.FACTURANUMERO AS VARCHAR(50)) AS FACTURASCONTRAPARTE
 FROM FACRECVENCIMIENTO RV
 JOIN FACTURASAJENAS A ON A.EMPRESA = RV.EMPRESA AND A.ANO = RV.FACRECANO AND A.SERIE = RV.FACRECSERIE AND A.NUMERO = RV.FACRECNUMERO
 WHERE RV.EMPRESA = :EMPRESA
   AND ((A.TIPOPROVEEDOR = CAST(:CONTRATIPO AS VARCHAR(25)) AND A.ACREPROVCODIGO = CAST(:CONTRACODIGO AS INTEGER))
     OR (CAST(:AGRUPANIF AS INTEGER) = 1 AND (SELECT FIRST 1 Y.NIF FROM CLIACREPROVTRANS Y
            WHERE Y.EMPRESA = A.EMPRESA AND Y.TIPO = A.TIPOPROVEEDOR AND Y.CODIGO = A.ACREPROVCODIGO)
          = (SELECT FIRST 1 X.NIF FROM CLIACREPROVTRANS X
          WHERE X.EMPRESA = :EMPRESA AND X.TIPO = CAST(:CONTRATIPO AS VARCHAR(25)) AND X.CODIGO = CAST(:CONTRACODIGO AS INTEGER))))
) P2 WHERE ABS(P2.IMPORTE - P2.IMPORTEASIGNADO) > 0.005
UNION
SELECT * FROM (
 SELECT CAST('COB' AS VARCHAR(3)) AS FACTIPO, 0 AS FACANO, CAST('' AS VARCHAR(4)) AS FACSERIE, G.CODIGO AS FACNUMERO,
   0 AS CODIGOVENCIMIENTO, CAST(G.GASTOS AS NUMERIC(18,2)) AS IMPORTE,
   CAST(COALESCE((SELECT SUM(CV.IMPORTE) FROM COBROVENCIMIENTO CV JOIN COBRO C ON C.EMPRESA = CV.EMPRESA AND C.CODIGO = CV.COBCODIGO
     WHERE C.CANCELADO = 0 AND CV.EMPRESA = G.EMPRESA AND CV.VTOFACTIPO = 'COB' AND CV.VTOFACNUMERO = G.CODIGO), 0) AS NUMERIC(18,2)) AS IMPORTEASIGNADO,
   CAST(NULL AS VARCHAR(50)) AS FACTURASCONTRAPARTE
 FROM COBRO G
 WHERE G.EMPRESA = :EMPRESA AND G.CONTRATIPO = CAST(:CONTRATIPO AS VARCHAR(25)) AND G.CLICODIGO = CAST(:CONTRACODIGO AS INTEGER)
   AND G.GASTOS <> 0
) P3 WHERE ABS(P3.IMPORTE - P3.IMPORTEASIGNADO) > 0.005
UNION
SELECT CV.VTOFACTIPO, CV.VTOFACANO, CAST(CV.VTOFACSERIE AS VARCHAR(4)), CV.VTOFACNUMERO, CV.VTOCODIGOVENCIMIENTO,
  CAST(CASE CV.VTOFACTIPO
    WHEN 'FAC' THEN (SELECT FIRST 1 FV.IMPORTE FROM FACVENCIMIENTO FV WHERE FV.EMPRESA = CV.EMPRESA AND FV.FACANO = CV.VTOFACANO
      AND (CV.VTOFACSERIE = '' OR FV.FACSERIE = CV.VTOFACSERIE) AND FV.FACNUMERO = CV.VTOFACNUMERO AND FV.CODIGOVENCIMIENTO = CV.VTOCODIGOVENCIMIENTO)
    WHEN 'REC' THEN -(SELECT FIRST 1 RV.IMPORTE FROM FACRECVENCIMIENTO RV WHERE RV.EMPRESA = CV.EMPRESA AND RV.FACRECANO = CV.VTOFACANO
      AND (CV.VTOFACSERIE = '' OR RV.FACRECSERIE = CV.VTOFACSERIE) AND RV.FACRECNUMERO = CV.VTOFACNUMERO AND RV.CODIGOVENCIMIENTO = CV.VTOCODIGOVENCIMIENTO)
    ELSE (SELECT G.GASTOS FROM COBRO G WHERE G.EMPRESA = CV.EMPRESA AND G.CODIGO = CV.VTOFACNUMERO) END AS NUMERIC(18,2)),
  CAST(CV.IMPORTE AS NUMERIC(18,2)),
  CAST((SELECT FIRST 1 A.FACTURANUMERO FROM FACTURASAJENAS A WHERE CV.VTOFACTIPO = 'REC' AND A.EMPRESA = CV.EMPRESA
     AND A.ANO = CV.VTOFACANO AND (CV.VTOFACSERIE = '' OR A.SERIE = CV.VTOFACSERIE) AND A.NUMERO = CV.VTOFACNUMERO) AS VARCHAR(50))
FROM COBROVENCIMIENTO CV
WHERE CV.EMPRESA = :EMPRESA AND CV.COBCODIGO = CAST(:COBRO AS INTEGER) AND CV.VTOFACTIPO = CAST(:FACTIPO AS VARCHAR(3))
  AND CV.VTOFACANO = CAST(:FACANO AS INTEGER) AND CV.VTOFACSERIE = COALESCE(CAST(:FACSERIE AS VARCHAR(4)), '')
  AND CV.VTOFACNUMERO = CAST(:FACNUMERO AS INTEGER)
ORDER BY 1, 2, 3, 4, 5
)";

} // namespace

// ---------------------------------------------------------------- creation

TDMCobCobro::TDMCobCobro(TContextoSesion& sesion, QObject* parent) : QObject(parent), sesion_(&sesion)
{
    // Sets up statements, links and rules without reading any movement; data arrives with
    // NuevoCobro or AbreCobro. Several rules set here capture `this`, so the records must not be
    // used beyond the module's life.
    configuraCobro();
    configuraVencimientos();
    configuraPendientes();
    configuraBancos();
}

TDMCobCobro::~TDMCobCobro()
{
    // The dependent records close before the movement they follow. A lent transaction is left as
    // it is, since its owner decides how it ends.
    for (db::RecordSet* r : {&pendientes_, &bancos_, &vtos_, &cobro_}) r->close();
    if (propia_ && propia_->isActive()) propia_->rollback();
}

const TAjustesEmpresa& TDMCobCobro::Empresa() const
{
    return sesion_->Empresa();
}

// Every read and write of the module goes through here, so they share one view of the data. The
// own transaction is created on first use and started again after each commit or rollback; a
// caller should therefore ask for it again and not assume an earlier one is still active.
db::Transaction& TDMCobCobro::Transaccion()
{
    if (externa_) return *externa_;
    if (!propia_) {
        // No wait: a due date another user is paying right now is refused at once.
        propia_ = std::make_unique<db::Transaction>(sesion_->Conexion(),
                                                     db::TransactionOptions{db::Isolation::ReadCommitted, false, false});
    }
    if (!propia_->isActive()) propia_->start();
    return *propia_;
}

// The module keeps the pointer without owning it, so the transaction must stay alive while it is
// set. Passing null goes back to the module's own transaction.
void TDMCobCobro::FijaTransaccion(db::Transaction* transaccion)
{
    externa_ = transaccion;
}

QList<QVariantMap> TDMCobCobro::filas(const QString& sql, const QVariantMap& params)
{
    return leeFilas(Transaccion(), sql, params);
}

// Meant for statements of a single column, because with several the alphabetically first name
// would win. No row gives an invalid QVariant, the same as an empty result for callers that test
// with nulo.
QVariant TDMCobCobro::escalar(const QString& sql, const QVariantMap& params)
{
    const QList<QVariantMap> f = filas(sql, params);
    if (f.isEmpty() || f.first().isEmpty()) return {};
    return f.first().first();
}

// Under a lent transaction this does nothing, so the caller's earlier work is not lost.
// GuardarCobro goes back to its savepoint in that case.
void TDMCobCobro::deshaceTransaccion()
{
    if (!externa_ && propia_ && propia_->isActive()) propia_->rollback();
}

// The order of effects is: a field is validated, its change rule fills the dependent fields, and
// the whole record is checked before it is posted. All of that happens in memory.
void TDMCobCobro::configuraCobro()
{
    // Left joins keep the movement readable when the counterparty, country or instrument is empty
    // or no longer exists. The instrument columns are not just for display: contabilizaMovimiento
    // hands every field of this record to the posting function.
    cobro_.setSelectSql(QStringLiteral(
        "SELECT C.*, X.NOMBRE AS CONTRANOMBRE, X.TIPOVIA AS CONTRATIPOVIA, X.DOMICILIO AS CONTRADOMICILIO, "
        "X.PUERTA AS CONTRAPUERTA, CAST(X.NUMERO AS VARCHAR(20)) AS CONTRANUMERO, X.ESCALERA AS CONTRAESCALERA, "
        "X.POBLACION AS CONTRAPOBLACION, X.CODIGOPOSTAL AS CONTRACODIGOPOSTAL, X.PROVINCIA AS CONTRAPROVINCIA, "
        "X.PAISCODIGO AS CONTRAPAISCODIGO, P.NOMBRE AS CONTRAPAIS, M.ASIENTOFECHA AS INSASIENTOFECHA, M.CARTERA AS INSCARTERA, "
        "M.SUBCUENTACARTERACOBRO, M.SUBCUENTACARTERAPAGO "
        "FROM COBRO C "
        "LEFT JOIN CLIACREPROVTRANS X ON X.EMPRESA = C.EMPRESA AND X.TIPO = C.CONTRATIPO AND X.CODIGO = C.CLICODIGO "
        "LEFT JOIN PAISES P ON P.CODIGO = X.PAISCODIGO "
        "LEFT JOIN MEDIOPAGO M ON M.CODIGO = C.MEDIOPAGO "
        "WHERE C.EMPRESA = :EMPRESA AND C.CODIGO = :CODIGO"));
    // Names the one table that is written. The joined columns belong to other tables and stay out
    // of the update.
    cobro_.setUpdateTable(QStringLiteral("COBRO"), {kEmpresa, kCodigo}, columnasCobro());
    // Entry numbers and the remittance are stamped by posting and remittances while a window holds the movement.
    db::checkWholeRecord(cobro_, {QStringLiteral("ASIENTOEJERCICIO"), QStringLiteral("ASIENTO"), QStringLiteral("ASIENTO2EJERCICIO"),
                                  QStringLiteral("ASIENTO2CODIGO"), QStringLiteral("REMESA"), QStringLiteral("CREADOREMESA")});
    // Posting the record changes memory alone. The database is touched by applyChanges in
    // GuardarCobro, and commitUpdates then marks the rows as saved, which is why a refused save
    // can keep the clerk's work.
    cobro_.setCachedUpdates(true);
    cobro_.setFetchBatch(0);
    cobro_.setParam(kEmpresa, sesion_->EmpresaCodigo());

    cobro_.onNewRecord([this](db::RecordSet& c) { valoresNuevoCobro(c); });
    // The snapshot taken on entering edit is the baseline for Modificado and
    // clavesContablesCambiadas. When a failed save puts the record back in edit, recalculando_ is
    // on and the old baseline is kept; a new one would hide the unsaved changes and the entry
    // would not be posted again.
    connect(&cobro_, &db::RecordSet::stateChanged, this, [this](db::RecordSet::State s) {
        if ((s == db::RecordSet::State::Edit || s == db::RecordSet::State::Insert) && !recalculando_)
            instantanea_ = cobro_.snapshot();
    });
    // The words carry no sign, so a payment of -50.00 reads the same as a collection of 50.00.
    // Clearing the amount clears the words too.
    cobro_.onChange(kImporte, [](db::RecordSet& c) {
        if (c.isNull(kImporte)) {
            c.clear(QStringLiteral("IMPORTELETRAS"));
            return;
        }
        c.setValue(QStringLiteral("IMPORTELETRAS"), ImporteEnLetras(absoluto(c.asCurrency(kImporte))).toUpper());
    });
    // The check digit of the number depends on the document code as well, so a change in either
    // field works out both digits again.
    for (const char* campo : {"PAGARENUMERO", "PAGARECODIGODOC"})
        cobro_.onChange(QString::fromLatin1(campo), [](db::RecordSet& c) {
            QVariant dc, docDc;
            DigitosPagare(c.value(QStringLiteral("PAGARECODIGODOC")), c.value(QStringLiteral("PAGARENUMERO")), dc, docDc);
            c.setValue(QStringLiteral("PAGARENUMERODC"), dc);
            c.setValue(QStringLiteral("PAGARECODIGODOCDC"), docDc);
        });
    // The delay of a due item is worked out from these two dates of the movement, so the due rows
    // have to be calculated again when one of them changes.
    cobro_.onChange(QStringLiteral("VENCIMIENTO"), [this](db::RecordSet&) { recalculaDemoras(); });
    cobro_.onChange(QStringLiteral("RECEPCION"), [this](db::RecordSet&) { recalculaDemoras(); });
    // These four fields decide the date of the accounting entry. They are checked before the new
    // value is accepted, so a refused change leaves the former value in the record.
    for (const char* campo : {"MEDIOPAGO", "VENCIMIENTO", "RECEPCION", "NEGOCIACION"})
        cobro_.onValidate(QString::fromLatin1(campo), [this, campo](db::RecordSet&, const QVariant& v) {
            guardiaEjercicio(QString::fromLatin1(campo), v);
        });
    // When the module writes the entry numbers itself, the required fields and the question about
    // the total have already been dealt with and must not come up a second time.
    cobro_.onBeforePost([this](db::RecordSet&) {
        if (!EscribiendoAsiento) compruebaCobro();
    });

    // Looked up and calculated fields.
    cobro_.addCalculatedField({QStringLiteral("MEDIOPAGONOMBRE"), db::FieldType::String, 50}, {QStringLiteral("MEDIOPAGO")},
                              [this](const db::RecordSet& c) { return MedioPago(c.value(QStringLiteral("MEDIOPAGO"))).value("NOMBRE"); });
    cobro_.addCalculatedField({QStringLiteral("BANCOSUBCUENTA"), db::FieldType::String, 15}, {QStringLiteral("BANCO")},
                              [this](const db::RecordSet& c) -> QVariant {
                                  if (c.isNull(QStringLiteral("BANCO"))) return {};
                                  return escalar(QStringLiteral("SELECT SUBCUENTACONTABLE FROM CUENTASBANCOSEMPRESA "
                                                                "WHERE EMPRESA = :E AND CODIGO = :C"),
                                                 {{"E", sesion_->EmpresaCodigo()}, {"C", c.value(QStringLiteral("BANCO"))}});
                              });
    cobro_.addCalculatedField({QStringLiteral("CONTRANIF"), db::FieldType::String, 30},
                              {QStringLiteral("CONTRATIPO"), QStringLiteral("CLICODIGO")}, [this](const db::RecordSet& c) {
                                  return QVariant(NIFContraparte(c.asString(QStringLiteral("CONTRATIPO")), c.value(QStringLiteral("CLICODIGO"))));
                              });
    cobro_.addCalculatedField({QStringLiteral("CONTRADIRECCIONPOSTAL"), db::FieldType::String, 500}, {}, [](const db::RecordSet& c) {
        return QVariant(ComponeDireccion(c.asString(QStringLiteral("CONTRATIPOVIA")), c.asString(QStringLiteral("CONTRADOMICILIO")),
                                         c.asString(QStringLiteral("CONTRANUMERO")), c.asString(QStringLiteral("CONTRAESCALERA")),
                                         c.asString(QStringLiteral("CONTRAPUERTA"))));
    });
    cobro_.addCalculatedField({QStringLiteral("CONTRACPLOCALIDADPOSTAL"), db::FieldType::String, 500}, {}, [](const db::RecordSet& c) {
        return QVariant(ComponePoblacion(c.asString(QStringLiteral("CONTRACODIGOPOSTAL")), c.asString(QStringLiteral("CONTRAPOBLACION")),
                                         c.asString(QStringLiteral("CONTRAPROVINCIA"))));
    });
    // The marks enclose the amount without its sign, with two decimals, so nothing can be written
    // before or after it on a printed document.
    cobro_.addCalculatedField({QStringLiteral("IMPORTEBARRAS"), db::FieldType::String, 50}, {kImporte}, [](const db::RecordSet& c) {
        return QVariant(QLatin1Char('#') + FormateaImporte(absoluto(c.asCurrency(kImporte)), 2) + QLatin1Char('#'));
    });
    cobro_.addCalculatedField({QStringLiteral("IMPORTELETRASBARRAS"), db::FieldType::String, 1024}, {QStringLiteral("IMPORTELETRAS")},
                              [](const db::RecordSet& c) {
                                  return QVariant(ImporteLetrasBarras(c.asString(QStringLiteral("IMPORTELETRAS"))));
                              });
    cobro_.addCalculatedField({QStringLiteral("PAGARENUMEROSTRING"), db::FieldType::String, 30},
                              {QStringLiteral("PAGARENUMERO"), QStringLiteral("PAGARENUMERODC")}, [](const db::RecordSet& c) {
                                  return QVariant(PagareNumeroString(c.value(QStringLiteral("PAGARENUMERO")),
                                                                     c.value(QStringLiteral("PAGARENUMERODC"))));
                              });
    // A column name cannot be a bound parameter, so it goes into the text; the values passed are
    // the fixed names below. The lambda is copied into four fields, and each of them runs its own
    // query for the same bank account.
    const auto bancoCliente = [this](const db::RecordSet& c, const QString& campo) -> QVariant {
        if (c.isNull(QStringLiteral("BANCOCLIENTE"))) return {};
        return escalar(QStringLiteral("SELECT FIRST 1 %1 FROM CAPTBANCO WHERE EMPRESA = :E AND TIPO = :T AND CAPTCODIGO = :C "
                                      "AND CODIGO = :B").arg(campo),
                       {{"E", c.value(kEmpresa)}, {"T", c.asString(QStringLiteral("CONTRATIPO"))},
                        {"C", c.value(QStringLiteral("CLICODIGO"))}, {"B", c.value(QStringLiteral("BANCOCLIENTE"))}});
    };
    const QStringList entradasBanco{QStringLiteral("BANCOCLIENTE"), QStringLiteral("CONTRATIPO"), QStringLiteral("CLICODIGO")};
    cobro_.addCalculatedField({QStringLiteral("CLIBANCONOMBRE"), db::FieldType::String, 250}, entradasBanco,
                              [bancoCliente](const db::RecordSet& c) { return bancoCliente(c, QStringLiteral("NOMBRE")); });
    cobro_.addCalculatedField({QStringLiteral("CLIBANCOIBAN"), db::FieldType::String, 34}, entradasBanco,
                              [bancoCliente](const db::RecordSet& c) { return bancoCliente(c, QStringLiteral("IBAN")); });
    cobro_.addCalculatedField({QStringLiteral("CLIBANCOBICSWIFT"), db::FieldType::String, 11}, entradasBanco,
                              [bancoCliente](const db::RecordSet& c) { return bancoCliente(c, QStringLiteral("BICSWIFT")); });
    cobro_.addCalculatedField({QStringLiteral("CLIBANCOIBANIMPRIMIR"), db::FieldType::String, 50}, entradasBanco,
                              [bancoCliente](const db::RecordSet& c) {
                                  return QVariant(FormateaIBAN(bancoCliente(c, QStringLiteral("IBAN")).toString()));
                              });
}

void TDMCobCobro::configuraVencimientos()
{
    // One statement covers the three kinds of due item: 'FAC' issued invoices, 'REC' received ones
    // and 'COB' the expenses of another movement. Each join tests the kind, so a row finds
    // partners in its own branch. An assignment with an empty series matches an invoice of any
    // series. For 'COB' the other movement's due date stands for both the theoretical and the real
    // one.
    vtos_.setSelectSql(QStringLiteral(
        "SELECT V.*, "
        "CASE V.VTOFACTIPO WHEN 'FAC' THEN FV.VTOTEORICO WHEN 'REC' THEN RV.VTOTEORICO ELSE G.VENCIMIENTO END AS VTOTEORICO, "
        "CASE V.VTOFACTIPO WHEN 'FAC' THEN FV.VTOREAL WHEN 'REC' THEN RV.VTOREAL ELSE G.VENCIMIENTO END AS VTOREAL, "
        "CASE V.VTOFACTIPO WHEN 'FAC' THEN FV.RECEPCIONDOC WHEN 'REC' THEN RV.ENVIODOC END AS RECEPCIONDOC, "
        "CAST(A.FACTURANUMERO AS VARCHAR(50)) AS FACTURASCONTRAPARTE, "
        "CASE V.VTOFACTIPO WHEN 'FAC' THEN F.FECHASERVICIO WHEN 'REC' THEN A.FECHASERVICIO END AS FECHASERVICIO "
        "FROM COBROVENCIMIENTO V "
        "LEFT JOIN FACVENCIMIENTO FV ON V.VTOFACTIPO = 'FAC' AND FV.EMPRESA = V.EMPRESA AND FV.FACANO = V.VTOFACANO "
        "  AND (V.VTOFACSERIE = '' OR FV.FACSERIE = V.VTOFACSERIE) AND FV.FACNUMERO = V.VTOFACNUMERO "
        "  AND FV.CODIGOVENCIMIENTO = V.VTOCODIGOVENCIMIENTO "
        "LEFT JOIN FACTURAS F ON F.EMPRESA = FV.EMPRESA AND F.ANO = FV.FACANO AND F.SERIE = FV.FACSERIE AND F.NUMERO = FV.FACNUMERO "
        "LEFT JOIN FACRECVENCIMIENTO RV ON V.VTOFACTIPO = 'REC' AND RV.EMPRESA = V.EMPRESA AND RV.FACRECANO = V.VTOFACANO "
        "  AND (V.VTOFACSERIE = '' OR RV.FACRECSERIE = V.VTOFACSERIE) AND RV.FACRECNUMERO = V.VTOFACNUMERO "
        "  AND RV.CODIGOVENCIMIENTO = V.VTOCODIGOVENCIMIENTO "
        "LEFT JOIN FACTURASAJENAS A ON A.EMPRESA = RV.EMPRESA AND A.ANO = RV.FACRECANO AND A.SERIE = RV.FACRECSERIE "
        "  AND A.NUMERO = RV.FACRECNUMERO "
        "LEFT JOIN COBRO G ON V.VTOFACTIPO = 'COB' AND G.EMPRESA = V.EMPRESA AND G.CODIGO = V.VTOFACNUMERO "
        "WHERE V.EMPRESA = :EMPRESA AND V.COBCODIGO = :CODIGO "
        "ORDER BY V.VTOFACTIPO, V.VTOFACANO, V.VTOFACSERIE, V.VTOFACNUMERO, V.VTOCODIGOVENCIMIENTO"));
    // The key is the full identity of the due item within the movement, so the same due item
    // cannot be stored twice. GuardarCobro turns that collision on PK_COBROVENCIMIENTO into a
    // message.
    vtos_.setUpdateTable(QStringLiteral("COBROVENCIMIENTO"), {kEmpresa, QStringLiteral("COBCODIGO"), kTipo, kVAno, kVSerie, kVNumero, kVCodigo},
                         {kEmpresa, QStringLiteral("COBCODIGO"), kTipo, kVAno, kVSerie, kVNumero, kVCodigo, kImporte});
    vtos_.setCachedUpdates(true);
    vtos_.setFetchBatch(0);
    vtos_.setMaster(&cobro_, {{kEmpresa, kEmpresa}, {kCodigo, kCodigo}});
    // A counter that lives in memory and is in neither the statement nor the update list.
    // recalculaDemoras adds 1 to it so that the row counts as changed and its calculated fields
    // are worked out again.
    vtos_.addField({QStringLiteral("RECALCULO"), db::FieldType::Integer});
    // The series starts as an empty text and not as NULL, because the statements compare it with
    // '' and a NULL would match nothing.
    vtos_.onNewRecord([this](db::RecordSet& v) {
        v.setValue(kEmpresa, cobro_.value(kEmpresa));
        v.setValue(QStringLiteral("COBCODIGO"), cobro_.value(kCodigo));
        v.setValue(kVSerie, QString());
    });
    // Any part of the key can be the last one to be filled in, so all five call the look-up, which
    // waits until the key is complete.
    for (const QString& campo : {kTipo, kVAno, kVSerie, kVNumero, kVCodigo})
        vtos_.onChange(campo, [this](db::RecordSet& v) { leeDatosVencimiento(v); });
    vtos_.addCalculatedField({QStringLiteral("STRVENCIMIENTO"), db::FieldType::String, 100}, {}, [](const db::RecordSet& v) {
        return QVariant(TextoVencimiento(v.asString(kTipo), v.asString(kVAno), v.asString(kVSerie), v.asString(kVNumero),
                                         v.asString(kVCodigo)));
    });
    // Combines the theoretical date of the due item with the due and reception dates of the
    // movement. With no movement open, or no result from the calculation, the field stays empty.
    vtos_.addCalculatedField({QStringLiteral("DEMORA"), db::FieldType::Integer}, {}, [this](const db::RecordSet& v) -> QVariant {
        if (!cobro_.isOpen() || cobro_.isEmpty()) return {};
        const std::optional<int> d = CalculaDemora(comoFecha(v.value(QStringLiteral("VTOTEORICO"))),
                                                   comoFecha(cobro_.value(QStringLiteral("VENCIMIENTO"))),
                                                   comoFecha(cobro_.value(QStringLiteral("RECEPCION"))));
        return d ? QVariant(*d) : QVariant();
    });
    vtos_.addCalculatedField({QStringLiteral("FECHALIMITEPAGO"), db::FieldType::Date}, {QStringLiteral("FECHASERVICIO")},
                             [](const db::RecordSet& v) {
                                 return comoVariante(TDMPrincipal::CalculaFechaLimitePago(0, comoFecha(v.value(QStringLiteral("FECHASERVICIO")))));
                             });
}

void TDMCobCobro::configuraPendientes()
{
    // Received invoices come with their sign turned, so what the company owes is negative: an
    // invoice of 100.00 with -30.00 assigned gives -100.00 + 30.00 = -70.00 pending. Cancelled
    // movements do not count as payments. The branches are joined with UNION, which merges equal
    // rows: a due item of 100.00 with 40.00 assigned by this movement alone comes from two
    // branches and is shown once.
    pendientes_.setSelectSql(QString::fromUtf8(kSqlPendientes));
    pendientes_.setFetchBatch(0);
    pendientes_.setParam(kEmpresa, sesion_->EmpresaCodigo());
    // An unknown kind leaves the text empty; an exception escaping from here would stop the list
    // from being shown.
    pendientes_.addCalculatedField({QStringLiteral("FACTIPOSTRING"), db::FieldType::String, 30}, {}, [](const db::RecordSet& p) -> QVariant {
        try {
            return TRemesaUtil::TipoVencimientoToString(p.asString(QStringLiteral("FACTIPO")));
        } catch (const EVelmora&) {
            return {};
        }
    });
    pendientes_.addCalculatedField({QStringLiteral("IMPORTEPENDIENTE"), db::FieldType::Currency, 0, 2}, {}, [](const db::RecordSet& p) {
        return dinero(p.asCurrency(kImporte) - p.asCurrency(QStringLiteral("IMPORTEASIGNADO")));
    });
    pendientes_.setLabel(QStringLiteral("IMPORTEPENDIENTE"), QStringLiteral("Pendiente"));
}

void TDMCobCobro::configuraBancos()
{
    bancos_.setSelectSql(QStringLiteral("SELECT B.* FROM CAPTBANCO B WHERE B.EMPRESA = :EMPRESA AND B.TIPO = :CONTRATIPO "
                                        "AND B.CAPTCODIGO = :CLICODIGO ORDER BY B.CODIGO"));
    // The accounts follow the movement's counterparty kind and code through the master link, so
    // they are those of the party on screen.
    bancos_.setFetchBatch(0);
    bancos_.setMaster(&cobro_, {{kEmpresa, kEmpresa}, {QStringLiteral("CONTRATIPO"), QStringLiteral("CONTRATIPO")},
                                {QStringLiteral("CLICODIGO"), QStringLiteral("CLICODIGO")}});
    bancos_.addCalculatedField({QStringLiteral("NOMBREIBAN"), db::FieldType::String, 300}, {}, [](const db::RecordSet& b) {
        return QVariant(NombreIBAN(b.asString(QStringLiteral("NOMBRE")), b.asString(QStringLiteral("IBAN"))));
    });
}

// ---------------------------------------------------------------- defaults and rules

void TDMCobCobro::valoresNuevoCobro(db::RecordSet& c)
{
    const TAjustesEmpresa& e = Empresa();
    c.setValue(kEmpresa, sesion_->EmpresaCodigo());
    // The code is taken from the generator when the movement is created, not when it is saved.
    // Generators stand outside transactions, so cancelling leaves a gap in the numbering, and two
    // clerks creating movements at once get different codes.
    const QVariant codigo = leeFilas(Transaccion(), QStringLiteral("SELECT GEN_ID(GEN_COBRO, 1) AS C FROM RDB$DATABASE"), {})
                                .first()
                                .value(QStringLiteral("C"));
    c.setValue(kCodigo, codigo.toInt());
    c.setValue(QStringLiteral("CONTRATIPO"), QStringLiteral("Cliente"));
    // The default instrument is reached through the company's payment form. With no form set, or a
    // form without an instrument, the field stays empty and compruebaCobro asks for it on posting.
    if (e.EmpresaFormaPago > 0) {
        const QVariant medio = escalar(QStringLiteral("SELECT MEDIOPAGO FROM FORMAPAGO WHERE EMPRESA = :E AND CODIGO = :C"),
                                       {{"E", sesion_->EmpresaCodigo()}, {"C", e.EmpresaFormaPago}});
        if (!nulo(medio)) c.setValue(QStringLiteral("MEDIOPAGO"), medio);
    }
    if (e.EmpresaBancoPrincipal > 0) c.setValue(QStringLiteral("BANCO"), e.EmpresaBancoPrincipal);
    c.setValue(QStringLiteral("NONEGOCIADO"), 0);
    c.setValue(QStringLiteral("CANCELADO"), 0);
    c.setValue(QStringLiteral("GASTOS"), dinero(Currency()));
    // Hoy, when it holds a valid date, replaces the clock's date as the default due date.
    c.setValue(QStringLiteral("VENCIMIENTO"), Hoy.isValid() ? Hoy : reloj::hoy());
    c.setValue(QStringLiteral("CREADOREMESA"), 0);
}

// Keeps a posted movement inside the financial year of its entry. If the entry date follows the
// due date and the entry is of 2024, moving the due date to 2025-01-05 is refused, while any other
// day of 2024 is accepted.
void TDMCobCobro::guardiaEjercicio(const QString& campo, const QVariant& nuevo)
{
    if (EscribiendoAsiento || cobro_.isNull(kAsiento)) return;
    // Validation runs while the record still holds the former value, so the new one is put in the
    // place of the field being changed and the other dates are read from the record.
    const auto fecha = [&](const QString& f) { return comoFecha(f == campo ? nuevo : cobro_.value(f)); };
    const QVariant medio = campo == QLatin1String("MEDIOPAGO") ? nuevo : cobro_.value(QStringLiteral("MEDIOPAGO"));
    const QDate f = FechaAsientoTesoreria(MedioPago(medio).value(QStringLiteral("ASIENTOFECHA")), fecha(QStringLiteral("NEGOCIACION")),
                                          fecha(QStringLiteral("RECEPCION")), fecha(QStringLiteral("VENCIMIENTO")));
    // If no valid date comes out, year() gives 0, which is no real financial year, and the change
    // is refused as well.
    if (f.year() != cobro_.asInt(QStringLiteral("ASIENTOEJERCICIO"))) {
        MensajeAviso(QStringLiteral("El movimiento de tesorería tiene asiento generado en un ejercicio distinto del que resultaría "
                                    "con el cambio introducido."));
        // The exception has no text because the message has just been shown; GuardarCobro displays
        // a refusal just when it brings one.
        throw db::Refused();
    }
}

void TDMCobCobro::compruebaCobro()
{
    // The fields are checked in this order and the first empty one stops the post, so the clerk
    // sees one message at a time. An amount of 0 is not empty and passes.
    const std::pair<const char*, const char*> obligatorios[] = {
        {"VENCIMIENTO", "Debe indicar la fecha de vencimiento del movimiento."},
        {"MEDIOPAGO", "Debe indicar el instrumento de pago del movimiento."},
        {"IMPORTE", "Debe indicar el importe del movimiento."},
        {"BANCO", "Debe indicar el banco propio origen o destino del movimiento."}};
    for (const auto& [campo, texto] : obligatorios)
        if (cobro_.isNull(QString::fromLatin1(campo))) {
            MensajeAviso(QString::fromUtf8(texto));
            throw db::Refused();
        }
    // A total that differs from its due items is allowed after asking, for instance a payment on
    // account with no due item, whose sum is 0. The comparison is exact, with no tolerance. The
    // question comes up just when the figures differ.
    if (SumaVencimientos() != cobro_.asCurrency(kImporte)
        && !MensajePregunta(QStringLiteral("El importe de los vencimientos es distinto del total del movimiento.\r\n"
                                           "¿Está seguro de que desea guardar el movimiento?"),
                            2, true))
        throw db::Refused();
}

Currency TDMCobCobro::SumaVencimientos()
{
    Currency suma;
    if (!vtos_.isOpen()) return suma;
    // Reads the rows by position, so the current row does not move and an edit in progress is not
    // disturbed. The signs add up as they are: 100.00 collected and -30.00 paid give 70.00.
    for (int i = 0; i < vtos_.rowCount(); ++i) suma += comoDinero(vtos_.valueAt(i, vtos_.fieldIndex(kImporte)));
    return suma;
}

void TDMCobCobro::recalculaDemoras()
{
    // The flag also guards against re-entry, since the changes made below could otherwise call
    // this method again.
    if (!vtos_.isOpen() || recalculando_) return;
    Bandera b(recalculando_);
    // A row that the clerk is editing is refreshed in place. Going through the rows would force it
    // to be posted or cancelled halfway.
    if (vtos_.state() != db::RecordSet::State::Browse) {
        vtos_.setValue(QStringLiteral("RECALCULO"), vtos_.asInt(QStringLiteral("RECALCULO")) + 1);
        return;
    }
    // The loop moves the current row, so the clerk's position is held first. The rules of the due
    // items are switched off because the counter is no change to the due item itself.
    MantieneFila fila(vtos_);
    db::RecordSet::HooksOff sinReglas(vtos_);
    for (int i = 0; i < vtos_.rowCount(); ++i) {
        vtos_.moveTo(i);
        vtos_.edit();
        vtos_.setValue(QStringLiteral("RECALCULO"), vtos_.asInt(QStringLiteral("RECALCULO")) + 1);
        vtos_.post();
    }
}

void TDMCobCobro::leeDatosVencimiento(db::RecordSet& v)
{
    // The series is not required, as an empty one is a valid value. When the key is filled in as
    // kind, year, series, number and code, the first four steps stop here and the code sets off a
    // single look-up.
    if (v.isNull(kTipo) || v.isNull(kVAno) || v.isNull(kVNumero) || v.isNull(kVCodigo)) return;
    const QVariantMap d = InfoVto(v.asString(kTipo), int(v.asInt(kVAno)), v.asString(kVSerie), int(v.asInt(kVNumero)),
                                  int(v.asInt(kVCodigo)));
    // These columns come from the joins and are read-only for the clerk. A due item that is not
    // found leaves them empty, so the dates of a former key do not stay behind.
    for (const char* campo : {"VTOTEORICO", "VTOREAL", "RECEPCIONDOC"})
        v.setValueIgnoringReadOnly(QString::fromLatin1(campo), d.value(QString::fromLatin1(campo)));
}

// ---------------------------------------------------------------- opening

void TDMCobCobro::reabreDetalles()
{
    // To be called after cobro_ is open, since both records take their keys from it.
    vtos_.open(Transaccion());
    bancos_.open(Transaccion());
}

// Opening with a NULL code matches no row, which gives an empty record with all its columns. The
// code is taken from the generator when append calls valoresNuevoCobro.
void TDMCobCobro::NuevoCobro()
{
    descartaCambios({&vtos_, &cobro_});
    cobro_.setParam(kCodigo, QVariant());
    cobro_.open(Transaccion());
    reabreDetalles();
    cobro_.append();
}

// Unsaved changes of the movement open until now are dropped without asking, so a caller that
// cares should check Modificado first. Returns false when the company has no movement with that
// code.
bool TDMCobCobro::AbreCobro(int codigo)
{
    descartaCambios({&vtos_, &cobro_});
    cobro_.setParam(kEmpresa, sesion_->EmpresaCodigo());
    cobro_.setParam(kCodigo, codigo);
    cobro_.open(Transaccion());
    reabreDetalles();
    return !cobro_.isEmpty();
}

void TDMCobCobro::EditaCobro()
{
    // Calling this with the record already in edit does nothing, so it does not replace the
    // snapshot.
    if (cobro_.isOpen() && !cobro_.isEmpty() && cobro_.state() == db::RecordSet::State::Browse) cobro_.edit();
}

void TDMCobCobro::CancelaCobro()
{
    // The cached changes are dropped before the transaction ends. Under a lent transaction just
    // the memory is cleaned.
    descartaCambios({&vtos_, &cobro_});
    deshaceTransaccion();
}

bool TDMCobCobro::Modificado() const
{
    if (!cobro_.isOpen()) return false;
    // Changes posted in memory but not yet written count as modified. So do a due row in edit,
    // even an untouched one, and a movement that is still new. A stored movement merely opened in
    // edit counts when some field differs from the snapshot.
    if (cobro_.hasPendingChanges() || vtos_.hasPendingChanges()) return true;
    if (vtos_.isOpen() && vtos_.state() != db::RecordSet::State::Browse) return true;
    if (cobro_.state() == db::RecordSet::State::Insert) return true;
    return cobro_.state() == db::RecordSet::State::Edit && !cobro_.changedFields(instantanea_).isEmpty();
}

bool TDMCobCobro::Contabilizado() const
{
    // Any entry number counts as posted, a negative one included; GuardarCobro treats negative
    // numbers apart when it decides whether to post again.
    return cobro_.isOpen() && !cobro_.isEmpty() && !cobro_.isNull(kAsiento);
}

bool TDMCobCobro::Editando() const
{
    return cobro_.isOpen() && editando(cobro_);
}

// ---------------------------------------------------------------- saving

bool TDMCobCobro::clavesContablesCambiadas() const
{
    // Meaningful while the snapshot is still that of the start of editing, so GuardarCobro calls
    // it before renewing the snapshot.
    for (const QString& c : cobro_.changedFields(instantanea_))
        if (camposContables().contains(c, Qt::CaseInsensitive)) return true;
    return false;
}

// Each due date the movement pays now is locked in the save's transaction (no other movement
// can pay it until this one is committed or rolled back) and checked against what the other
// movements not cancelled have assigned to it by then.
void TDMCobCobro::bloqueaVencimientos(db::Transaction& t)
{
    // A cancelled movement pays nothing: the sums of assigned amounts leave it out, so its due
    // items need neither lock nor check.
    if (cobro_.asInt(QStringLiteral("CANCELADO")) == 1) return;
    // When a cancelled movement becomes active again, its unchanged due items start counting once
    // more. In that case every row is checked, not just the new or changed ones.
    const bool reactivado = nulo(instantanea_.value(QStringLiteral("CANCELADO"))) ? false
                                                                                  : instantanea_.value(QStringLiteral("CANCELADO")).toInt() == 1;
    const int cobro = int(cobro_.asInt(kCodigo));
    for (int i = 0; i < vtos_.rowCount(); ++i) {
        if (!reactivado && vtos_.rowStatus(i) == db::RecordSet::RowStatus::Unchanged) continue;
        const auto valor = [&](const QString& f) { return vtos_.valueAt(i, vtos_.fieldIndex(f)); };
        const QString tipo = valor(kTipo).toString();
        // One map serves the three locking statements and the sum below; enlaza takes from it the
        // names each one uses. COB is the code of this movement, which has to be left out of the
        // sum.
        const QVariantMap clave{{"E", cobro_.value(kEmpresa)}, {"A", valor(kVAno)}, {"S", valor(kVSerie).toString()},
                                {"N", valor(kVNumero)}, {"V", valor(kVCodigo)}, {"T", tipo}, {"COB", cobro}};
        const QString texto = TextoVencimiento(tipo, valor(kVAno).toString(), valor(kVSerie).toString(), valor(kVNumero).toString(),
                                               valor(kVCodigo).toString());
        QString sql;
        // WITH LOCK holds the row until the transaction ends, so two movements cannot both find
        // the same amount free. The received amount is turned negative to match the sign of the
        // assignments. For 'COB' the condition CODIGO <> :COB leaves out the movement's own row.
        if (tipo == QLatin1String("FAC"))
            sql = QStringLiteral("SELECT IMPORTE FROM FACVENCIMIENTO WHERE EMPRESA = :E AND FACANO = :A "
                                 "AND (CAST(:S AS VARCHAR(4)) = '' OR FACSERIE = :S) AND FACNUMERO = :N AND CODIGOVENCIMIENTO = :V WITH LOCK");
        else if (tipo == QLatin1String("REC"))
            sql = QStringLiteral("SELECT -IMPORTE FROM FACRECVENCIMIENTO WHERE EMPRESA = :E AND FACRECANO = :A "
                                 "AND (CAST(:S AS VARCHAR(4)) = '' OR FACRECSERIE = :S) AND FACRECNUMERO = :N AND CODIGOVENCIMIENTO = :V WITH LOCK");
        else if (tipo == QLatin1String("COB"))
            sql = QStringLiteral("SELECT GASTOS FROM COBRO WHERE EMPRESA = :E AND CODIGO = :N AND CODIGO <> :COB WITH LOCK");
        else
            continue;
        QList<QVariantMap> filasVto;
        try {
            filasVto = leeFilas(t, sql, clave);
        } catch (const db::Error& e) {
            // A lock conflict here becomes a refusal and not a database error, so the retry loop
            // of GuardarCobro does not wait for it and the clerk is told at once which due item is
            // busy.
            if (!e.isLockConflict()) throw;
            throw db::Refused(QStringLiteral("Otro usuario está pagando en este momento el vencimiento %1.\r\n"
                                             "Espere a que termine y vuelva a guardar el movimiento.").arg(texto));
        }
        // With no due item found there is no amount to compare with, and the row goes on
        // unchecked.
        if (filasVto.isEmpty()) continue;
        Currency importe;
        // An empty series can match invoices of several series with the same number, so the
        // amounts found are added up.
        for (const QVariantMap& f : filasVto) importe += comoDinero(f.first());
        // Read after the lock is held, so it includes what another movement committed just before.
        // Reading it earlier would leave room for a payment between the check and the write.
        const QVariant otros = leeFilas(t, QStringLiteral(
            "SELECT SUM(CV.IMPORTE) FROM COBROVENCIMIENTO CV JOIN COBRO C ON C.EMPRESA = CV.EMPRESA AND C.CODIGO = CV.COBCODIGO "
            "WHERE C.CANCELADO = 0 AND CV.EMPRESA = :E AND CV.COBCODIGO <> :COB AND CV.VTOFACTIPO = :T AND CV.VTOFACANO = :A "
            "AND (CV.VTOFACSERIE = :S OR CV.VTOFACSERIE = '' OR CAST(:S AS VARCHAR(4)) = '') AND CV.VTOFACNUMERO = :N "
            "AND CV.VTOCODIGOVENCIMIENTO = :V"), clave).first().first();
        const Currency asignadoOtros = comoDinero(otros);
        const Currency este = comoDinero(valor(kImporte));
        const Currency resto = importe - asignadoOtros - este;
        // For 100.00 with 60.00 assigned by others, 40.00 leaves 0 and passes, while 50.00 leaves
        // -10.00 and is refused with 40.00 pending. For a received -100.00 with -60.00 assigned,
        // -50.00 leaves 10.00, too much in the other direction. A due item of 0 is not refused.
        const bool pasado = (importe > Currency() && resto < -kTolerancia) || (importe < Currency() && resto > kTolerancia);
        if (pasado)
            throw db::Refused(QStringLiteral("El vencimiento %1 ya está pagado por otro movimiento de tesorería: "
                                             "solo quedan pendientes %2.")
                                  .arg(texto, FormateaImporte(importe - asignadoOtros, 2)));
    }
}

// Returns true once everything is written, and false after a refusal or a database error, which
// has then been shown to the user. Refusals and conflicts leave the movement in edit with its
// changes; other database errors drop them.
bool TDMCobCobro::GuardarCobro(const QString& ObservFactura, bool Contabilizar)
{
    try {
        // The due row in edit is posted first, because posting the movement compares its amount
        // with the sum of the due items and would otherwise miss the last figure typed.
        if (vtos_.isOpen() && vtos_.state() != db::RecordSet::State::Browse) vtos_.post();
        if (editando(cobro_)) cobro_.post();
    } catch (const db::Refused& r) {
        if (!r.message().isEmpty()) MensajeAviso(r.message());
        return false;
    } catch (const EAbort&) {
        // EAbort means that the operation was given up on purpose, so it ends without a message.
        return false;
    }

    const bool propia = externa_ == nullptr;
    const QString punto = QStringLiteral("GUARDARCOBRO");
    // A row another user is writing at this moment (the invoice a posting run or another movement
    // is writing) makes the save try again for a few seconds, never once the entry was asked for.
    QElapsedTimer esperando;
    esperando.start();
    // Each pass is one complete try. It leaves by break when saved, by return when refused, or by
    // continue to try again. The transaction is asked for inside the loop because a rollback ends
    // it and Transaccion then starts it anew.
    for (;;) {
        db::Transaction& t = Transaccion();
        bool asentando = false;
        // Back to the state before the save: the own transaction rolled back, the caller's to the
        // point the save began.
        const auto vuelve = [&] {
            // The two ways back differ in reach: the own transaction is ended, while the savepoint
            // undoes this save and keeps what the caller wrote before it.
            if (propia)
                deshaceTransaccion();
            else
                ejecuta(t, QStringLiteral("ROLLBACK TO SAVEPOINT ") + punto, {});
        };
        // And the movement stays in memory, in edit.
        const auto deshaz = [&] {
            vuelve();
            // With the flag on, going back to edit does not take a new snapshot, so Modificado and
            // the check of the accounting fields still see the clerk's changes on the next try.
            Bandera b(recalculando_);
            if (cobro_.state() == db::RecordSet::State::Browse && !cobro_.isEmpty()) cobro_.edit();
        };
        try {
            // The savepoint has to exist before the first statement that can fail, as the way back
            // refers to it by name.
            if (!propia) ejecuta(t, QStringLiteral("SAVEPOINT ") + punto, {});
            // The locks and checks come before any write. The removed due items then go first, so
            // that one removed and given again does not meet its own old key. The movement goes
            // before its due items, as they carry its code.
            bloqueaVencimientos(t);
            vtos_.applyDeletes(t);
            cobro_.applyChanges(t);
            vtos_.applyChanges(t);

            // With the company's setting on, a change in an accounting field posts again without
            // being asked. Movements that belong to a remittance, and those with a negative entry
            // number, are left out.
            const bool sincroniza = Empresa().EmpresaContaSincronizar && cobro_.isNull(QStringLiteral("REMESA"))
                                    && cobro_.asInt(kAsiento) >= 0 && clavesContablesCambiadas();
            // Set before the posting function is called and not after, so that a conflict in the
            // middle of the posting is not tried again either. A second pass would ask for the
            // entry twice.
            asentando = Contabilizar || sincroniza;
            if (asentando) contabiliza(t);

            if (!ObservFactura.isEmpty())
                for (int i = 0; i < vtos_.rowCount(); ++i) {
                    const auto valor = [&](const QString& f) { return vtos_.valueAt(i, vtos_.fieldIndex(f)); };
                    AnadeObservacionFactura(valor(kTipo).toString(), valor(kVAno).toInt(), valor(kVSerie).toString(),
                                            valor(kVNumero).toInt(), ObservFactura);
                }
            if (propia)
                t.commit();
            else
                ejecuta(t, QStringLiteral("RELEASE SAVEPOINT ") + punto, {});
        } catch (const db::Refused& r) {
            // The changes are undone before the message is shown. With the own transaction this
            // releases the locked due items, which would otherwise stay blocked for others until
            // the clerk closes the message.
            deshaz();
            if (!r.message().isEmpty()) MensajeAviso(r.message());
            return false;
        } catch (const db::Error& e) {
            // The engine names the key it refused: a due item given twice, or the movement's own code.
            const auto clave = [&](const QString& nombre) {
                // The quotation marks belong to the search. Without them PK_COBRO would also be
                // found inside PK_COBROVENCIMIENTO and the two messages could be confused.
                const QString n = QLatin1Char('"') + nombre + QLatin1Char('"');
                return e.message().contains(n, Qt::CaseInsensitive) || e.detail().contains(n, Qt::CaseInsensitive);
            };
            if (e.isUniqueViolation() && clave(QStringLiteral("PK_COBROVENCIMIENTO"))) {
                deshaz();
                MensajeAviso(QStringLiteral("No puede haber dos vencimientos de la misma factura asignados. En su lugar, "
                                            "modifique el importe de alguno de ellos."));
                return false;
            }
            if (e.isUniqueViolation() && clave(QStringLiteral("PK_COBRO"))) {
                deshaz();
                MensajeAviso(QStringLiteral("Ya existe otro movimiento de tesorería con el código %1. No se ha guardado nada; "
                                            "cancele y cree el movimiento de nuevo.")
                                 .arg(cobro_.asInt(kCodigo)));
                return false;
            }
            // Trying again is no use here, because the stored row differs from the one that was
            // opened and would still differ on the next pass. So this is tested before the lock
            // conflicts that are retried.
            if (db::isChangedByOtherUser(e)) {
                // Another clerk saved this movement since it was opened: the entry stays for the clerk.
                deshaz();
                MensajeAviso(TextoErrorBaseDatos(e));
                return false;
            }
            // Goes back with vuelve and not deshaz: the changes must stay posted in memory, ready
            // to be applied again. The pause comes after the rollback, so this save holds no locks
            // of its own transaction while it waits.
            if (e.isLockConflict() && !asentando && esperando.elapsed() < kEsperaBloqueoMs) {
                vuelve();
                QThread::msleep(kPausaBloqueoMs);
                continue;
            }
            // Reached when the waiting time has run out or when the entry had already been asked
            // for.
            if (e.isLockConflict()) {
                deshaz();
                MensajeAviso(QStringLiteral("Otro usuario ha modificado o está modificando este movimiento de tesorería o "
                                            "alguno de sus vencimientos. No se ha guardado nada; vuelva a intentarlo."));
                return false;
            }
            // After an unexpected error the rollback may fail too, for example with the connection
            // lost. That second error is ignored so that the user is told about the first one.
            try {
                vuelve();
            } catch (const db::Error&) {
            }
            descartaCambios({&vtos_, &cobro_});
            MensajeError(QStringLiteral("Ha ocurrido un error guardando el cobro:\r\n") + TextoErrorBaseDatos(e));
            return false;
        }
        break;
    }
    // Done after the commit, or after the savepoint is released: marking the rows as saved any
    // earlier would lose the pending changes if the commit failed. The new snapshot makes the
    // stored values the baseline of the next edit.
    cobro_.commitUpdates();
    vtos_.commitUpdates();
    instantanea_ = cobro_.snapshot();
    const int codigo = int(cobro_.asInt(kCodigo));
    if (propia) {
        // The movement as the database keeps it (assigned amount, due-item texts).
        try {
            // A new movement was opened with a NULL code, so the parameter needs the real one
            // before the row can be read again. A failure here is ignored because the movement is
            // already stored.
            cobro_.setParam(kCodigo, codigo);
            cobro_.refreshRow();
        } catch (const db::Error&) {
        }
    }
    // Listeners are told once the record and the snapshot are up to date. Under a lent transaction
    // the signal comes before the owner commits, so another connection may not see the movement
    // yet.
    emit CobroGuardado(codigo);
    return true;
}

void TDMCobCobro::contabiliza(db::Transaction& t)
{
    const TAsientos a = contabilizaMovimiento();
    // No entry was made, and contabilizaMovimiento has shown the reason if there was an error. The
    // save goes on, so a failed posting does not stop the movement from being stored.
    if (a.asiento1 <= 0) return;
    try {
        // With these guards the entry numbers can be written without the year check, without the
        // questions on posting and without a new snapshot.
        Bandera b(EscribiendoAsiento);
        Bandera r(recalculando_);
        db::RecordSet::PostHooksOff sinReglas(cobro_);
        cobro_.edit();
        cobro_.setValue(QStringLiteral("ASIENTOEJERCICIO"), a.ejercicio1);
        cobro_.setValue(kAsiento, a.asiento1);
        // A posting that gives one entry leaves the second pair as it was.
        if (a.asiento2 > 0) {
            cobro_.setValue(QStringLiteral("ASIENTO2EJERCICIO"), a.ejercicio2);
            cobro_.setValue(QStringLiteral("ASIENTO2CODIGO"), a.asiento2);
        }
        cobro_.post();
        // The movement's row was applied earlier in this save, so the numbers just set in memory
        // would not reach the database without a statement of their own. It runs in the save's
        // transaction and is confirmed or undone with it.
        ejecuta(t, QStringLiteral("UPDATE COBRO SET ASIENTOEJERCICIO = :AE, ASIENTO = :A, ASIENTO2EJERCICIO = :AE2, "
                                  "ASIENTO2CODIGO = :A2 WHERE EMPRESA = :E AND CODIGO = :C"),
                {{"AE", cobro_.value(QStringLiteral("ASIENTOEJERCICIO"))}, {"A", cobro_.value(kAsiento)},
                 {"AE2", cobro_.value(QStringLiteral("ASIENTO2EJERCICIO"))}, {"A2", cobro_.value(QStringLiteral("ASIENTO2CODIGO"))},
                 {"E", cobro_.value(kEmpresa)}, {"C", cobro_.value(kCodigo)}});
    } catch (const db::Error& e) {
        // The movement is saved all the same; the entries made are named so they are not lost
        // (the next posting run writes them back).
        MensajeAviso(QStringLiteral("Ha ocurrido un error enlazando el movimiento de tesorería con su asiento, generado con código %1:\r\n")
                         .arg(a.asiento1)
                     + TextoErrorBaseDatos(e));
    } catch (const db::Refused& r) {
        MensajeAviso(QStringLiteral("Ha ocurrido un error enlazando el movimiento de tesorería con su asiento, generado con código %1:\r\n")
                         .arg(a.asiento1)
                     + r.message());
    }
}

// Hands the posting function plain copies of the movement and its due rows under upper-case names,
// together with the entry numbers the movement already holds. An exception becomes a message and
// an empty result, which the callers recognise by asiento1 <= 0.
TDMCobCobro::TAsientos TDMCobCobro::contabilizaMovimiento()
{
    TAsientos actuales;
    actuales.ejercicio1 = int(cobro_.asInt(QStringLiteral("ASIENTOEJERCICIO")));
    actuales.asiento1 = int(cobro_.asInt(kAsiento));
    actuales.ejercicio2 = int(cobro_.asInt(QStringLiteral("ASIENTO2EJERCICIO")));
    actuales.asiento2 = int(cobro_.asInt(QStringLiteral("ASIENTO2CODIGO")));
    try {
        // Thrown inside the try, so a program without a posting function gives the same kind of
        // message as a posting that fails.
        if (!asientoInstalado()) throw EVelmora(QStringLiteral("El enlace contable no está disponible."));
        QVariantMap cobro;
        for (const QString& f : cobro_.fieldNames()) cobro.insert(f.toUpper(), cobro_.value(f));
        QList<QVariantMap> vencimientos;
        for (int i = 0; i < vtos_.rowCount(); ++i) {
            QVariantMap v;
            for (const QString& f : vtos_.fieldNames()) v.insert(f.toUpper(), vtos_.valueAt(i, vtos_.fieldIndex(f)));
            vencimientos << v;
        }
        return asientoInstalado()(*sesion_, cobro, vencimientos, actuales);
    } catch (const std::exception& e) {
        QString texto;
        // The program's own exceptions carry their text as a QString. For other types what() is
        // read as UTF-8.
        if (const auto* v = dynamic_cast<const EVelmora*>(&e))
            texto = v->message();
        else if (const auto* d = dynamic_cast<const db::Error*>(&e))
            texto = d->message();
        else
            texto = QString::fromUtf8(e.what());
        MensajeAviso(QStringLiteral("Ha ocurrido un error generando el apunte del movimiento de tesorería:\r\n") + texto);
        return {};
    }
}

// Posts the movement and puts the entry numbers in the record, but writes nothing to COBRO itself.
// The record is left in edit, so the numbers are stored with the next save, unlike in contabiliza,
// which updates the row at once.
void TDMCobCobro::AsentarTesoreria()
{
    const TAsientos a = contabilizaMovimiento();
    if (a.asiento1 <= 0) return;
    Bandera b(EscribiendoAsiento);
    if (!editando(cobro_)) cobro_.edit();
    cobro_.setValue(QStringLiteral("ASIENTOEJERCICIO"), a.ejercicio1);
    cobro_.setValue(kAsiento, a.asiento1);
    if (a.asiento2 > 0) {
        cobro_.setValue(QStringLiteral("ASIENTO2EJERCICIO"), a.ejercicio2);
        cobro_.setValue(QStringLiteral("ASIENTO2CODIGO"), a.asiento2);
    }
}

// Replaces the function installed before, for all modules at once. An empty function takes it
// away, and AsientoTesoreriaInstalado then answers false.
void TDMCobCobro::InstalaAsientoTesoreria(TAsientoTesoreria asiento)
{
    enganches::Marca(QStringLiteral("TDMCobCobro::InstalaAsientoTesoreria"), bool(asiento));
    asientoInstalado() = std::move(asiento);
}

bool TDMCobCobro::AsientoTesoreriaInstalado()
{
    return bool(asientoInstalado());
}

void TDMCobCobro::EliminarCobro(int codigo)
{
    // Opening the movement drops any unsaved changes in this module. With a code that does not
    // exist the method ends without an error and without the signal.
    if (!AbreCobro(codigo)) return;
    // Checked on the record just read, not on an older copy. Deleting a posted movement would
    // leave its accounting entry without an origin.
    if (Contabilizado())
        throw db::Refused(QStringLiteral("El movimiento de tesorería que pretende eliminar ya ha sido contabilizado.\r\n"
                                         "No se permite eliminar cobros ya contabilizados."));
    db::Transaction& t = Transaccion();
    try {
        ejecuta(t, QStringLiteral("DELETE FROM COBRO WHERE EMPRESA = :E AND CODIGO = :C"),
                {{"E", sesion_->EmpresaCodigo()}, {"C", codigo}});
        // A lent transaction is not committed here, so the deletion becomes final when its owner
        // commits. If something fails, the own transaction is rolled back and the exception goes
        // on to the caller.
        if (!externa_) t.commit();
    } catch (...) {
        deshaceTransaccion();
        throw;
    }
    // The records still show the deleted movement, so they are closed before the signal is sent
    // and listeners find nothing stale in them.
    for (db::RecordSet* r : {&bancos_, &vtos_, &cobro_}) r->close();
    emit CobroEliminado(codigo);
}

// ---------------------------------------------------------------- due items

void TDMCobCobro::NuevoVencimiento()
{
    // The row in edit is stored in memory first, so its figures are not lost when the new one is
    // added.
    if (vtos_.state() != db::RecordSet::State::Browse) vtos_.post();
    vtos_.append();
}

void TDMCobCobro::NuevoVencimiento(const QString& VtoFacTipo, int VtoFacAno, const QString& VtoFacSerie, int VtoFacNumero,
                                   int VtoCodigoVencimiento, Currency Importe, const QString& FacturaSContraparte,
                                   const QDate& FechaServicio)
{
    // The code is set last among the key fields, so the dates of the due item are read once. The
    // amount follows, with the sign the movement needs: negative for a received invoice.
    NuevoVencimiento();
    vtos_.setValue(kTipo, VtoFacTipo);
    vtos_.setValue(kVAno, VtoFacAno);
    vtos_.setValue(kVSerie, VtoFacSerie);
    vtos_.setValue(kVNumero, VtoFacNumero);
    vtos_.setValue(kVCodigo, VtoCodigoVencimiento);
    vtos_.setValue(kImporte, dinero(Importe));
    // Both are joined columns, which the statement fills on opening. For a row added in memory
    // they have to be given by hand, and an empty value leaves them blank.
    if (!FacturaSContraparte.isEmpty()) vtos_.setValueIgnoringReadOnly(QStringLiteral("FACTURASCONTRAPARTE"), FacturaSContraparte);
    if (FechaServicio.isValid()) vtos_.setValueIgnoringReadOnly(QStringLiteral("FECHASERVICIO"), FechaServicio);
    vtos_.post();
}

bool TDMCobCobro::EliminaVencimiento()
{
    if (!vtos_.isOpen() || vtos_.isEmpty()) return false;
    // A row that was not yet added disappears when it is cancelled. Calling remove as well would
    // delete the neighbouring row that becomes current.
    if (vtos_.state() == db::RecordSet::State::Insert) {
        vtos_.cancel();
        return true;
    }
    // An edit is cancelled before the row is removed, so the half-typed values are dropped and the
    // stored due item is the one deleted.
    if (vtos_.state() == db::RecordSet::State::Edit) vtos_.cancel();
    vtos_.remove();
    return true;
}

void TDMCobCobro::PreparaPendientes()
{
    pendientes_.close();
    // With no row, or with one being added, there is no stored due item to include, so the key
    // parameters are NULL and the last branch of the statement gives nothing.
    const bool nuevo = vtos_.isEmpty() || vtos_.state() == db::RecordSet::State::Insert;
    pendientes_.setParam(kEmpresa, sesion_->EmpresaCodigo());
    pendientes_.setParam(QStringLiteral("CONTRATIPO"), cobro_.value(QStringLiteral("CONTRATIPO")));
    pendientes_.setParam(QStringLiteral("CONTRACODIGO"), cobro_.value(QStringLiteral("CLICODIGO")));
    // Grouping by tax number also brings the due items of other counterparties with the same one.
    // When it is off the parameter is NULL, and the test against 1 is then not true.
    pendientes_.setParam(QStringLiteral("AGRUPANIF"), Empresa().EmpresaFacturaCalculoRiesgoNIF ? QVariant(1) : QVariant());
    pendientes_.setParam(QStringLiteral("COBRO"), cobro_.value(kCodigo));
    // The due item as it was read: its stored key is what the database holds.
    const auto clave = [&](const QString& f) -> QVariant { return nuevo ? QVariant() : vtos_.oldValue(f); };
    pendientes_.setParam(QStringLiteral("FACTIPO"), clave(kTipo));
    pendientes_.setParam(QStringLiteral("FACANO"), clave(kVAno));
    const QVariant serie = clave(kVSerie);
    // An empty series is sent as NULL, which the statement turns back into an empty text, so both
    // forms find the same assignment.
    pendientes_.setParam(QStringLiteral("FACSERIE"), nulo(serie) || serie.toString().isEmpty() ? QVariant() : serie);
    pendientes_.setParam(QStringLiteral("FACNUMERO"), clave(kVNumero));
    pendientes_.open(Transaccion());
    if (nuevo) return;
    // The list is searched with the values now on screen, which may differ from the stored key
    // used above. The clerk's current choice is therefore the one that ends up marked.
    pendientes_.locate({{QStringLiteral("FACTIPO"), vtos_.value(kTipo)}, {QStringLiteral("FACANO"), vtos_.value(kVAno)},
                        {QStringLiteral("FACSERIE"), vtos_.asString(kVSerie)}, {QStringLiteral("FACNUMERO"), vtos_.value(kVNumero)},
                        {QStringLiteral("CODIGOVENCIMIENTO"), vtos_.value(kVCodigo)}});
}

// Copies the chosen due item over the current row and proposes all that is pending, with its sign.
// The row is not posted, so the amount can still be lowered to make a partial payment. Choosing on
// a row already in edit replaces its former due item.
void TDMCobCobro::SeleccionaPendiente()
{
    if (!pendientes_.isOpen() || pendientes_.isEmpty()) return;
    if (!editando(vtos_)) vtos_.edit();
    vtos_.setValue(kTipo, pendientes_.value(QStringLiteral("FACTIPO")));
    vtos_.setValue(kVAno, pendientes_.asInt(QStringLiteral("FACANO")));
    vtos_.setValue(kVSerie, pendientes_.asString(QStringLiteral("FACSERIE")));
    vtos_.setValue(kVNumero, pendientes_.value(QStringLiteral("FACNUMERO")));
    vtos_.setValue(kVCodigo, pendientes_.asInt(QStringLiteral("CODIGOVENCIMIENTO")));
    vtos_.setValue(kImporte, dinero(pendientes_.asCurrency(QStringLiteral("IMPORTEPENDIENTE"))));
    vtos_.setValueIgnoringReadOnly(QStringLiteral("FACTURASCONTRAPARTE"), pendientes_.value(QStringLiteral("FACTURASCONTRAPARTE")));
}

// ---------------------------------------------------------------- lookups

QList<QVariantMap> TDMCobCobro::InfoFactura(int ano, const QString& serie, int numero, int codigoVencimiento)
{
    // A due item code of 0 returns all those of the invoice. The series must match exactly, unlike
    // in the assignments, where an empty one matches any. TOTALPAGADO is NULL, not 0, when nothing
    // has been paid. Customers are looked up under EmpresaClientesEmpresa, which can differ from
    // the invoice's company.
    QList<QVariantMap> r = filas(QStringLiteral(
        "SELECT FV.FACANO, FV.FACSERIE, FV.FACNUMERO, FV.CODIGOVENCIMIENTO, FV.FORMAPAGO, CAST(FV.IMPORTE AS NUMERIC(18,2)) AS IMPORTE, "
        "FV.VTOTEORICO, F.CLICODIGO, F.CLINIFCIF, F.BANCOCLIENTE, F.TOTAL, F.CUENTABANCO AS BANCOCOBRO, F.FECHASERVICIO, "
        "CL.SUBCUENTA AS CLIENTESUBCUENTA, FP.MEDIOPAGO AS FORMAPAGOMEDIOPAGO, "
        "(SELECT SUM(CV.IMPORTE) FROM COBROVENCIMIENTO CV JOIN COBRO C ON C.EMPRESA = CV.EMPRESA AND C.CODIGO = CV.COBCODIGO "
        "  WHERE C.CANCELADO = 0 AND CV.EMPRESA = FV.EMPRESA AND CV.VTOFACTIPO = 'FAC' AND CV.VTOFACANO = FV.FACANO "
        "  AND (CV.VTOFACSERIE = FV.FACSERIE OR CV.VTOFACSERIE = '') AND CV.VTOFACNUMERO = FV.FACNUMERO "
        "  AND CV.VTOCODIGOVENCIMIENTO = FV.CODIGOVENCIMIENTO) AS TOTALPAGADO "
        "FROM FACVENCIMIENTO FV "
        "JOIN FACTURAS F ON F.EMPRESA = FV.EMPRESA AND F.ANO = FV.FACANO AND F.SERIE = FV.FACSERIE AND F.NUMERO = FV.FACNUMERO "
        "LEFT JOIN CLIENTES CL ON CL.EMPRESA = :CE AND CL.CODIGO = F.CLICODIGO "
        "LEFT JOIN FORMAPAGO FP ON FP.EMPRESA = FV.EMPRESA AND FP.CODIGO = F.FORMAPAGO "
        "WHERE FV.EMPRESA = :E AND FV.FACANO = :A AND FV.FACSERIE = :S AND FV.FACNUMERO = :N "
        "AND (CAST(:V AS INTEGER) = 0 OR FV.CODIGOVENCIMIENTO = :V) ORDER BY FV.CODIGOVENCIMIENTO"),
        {{"E", sesion_->EmpresaCodigo()}, {"CE", sesion_->EmpresaClientesEmpresa()}, {"A", ano}, {"S", serie}, {"N", numero},
         {"V", codigoVencimiento}});
    // The limit date is not a column: it is worked out from the service date and added to each row
    // under its own name.
    for (QVariantMap& m : r)
        m.insert(QStringLiteral("FECHALIMITECOBRO"),
                 comoVariante(TDMPrincipal::CalculaFechaLimitePago(0, comoFecha(m.value(QStringLiteral("FECHASERVICIO"))))));
    return r;
}

QList<QVariantMap> TDMCobCobro::InfoFacRec(int ano, const QString& serie, int numero, int codigoVencimiento)
{
    // The amount comes as the invoice has it, without turning its sign, while the assignments of
    // received invoices are negative. An invoice of 100.00 with 30.00 paid gives IMPORTE 100.00
    // and TOTALPAGADO -30.00, so a caller adds the two to get the 70.00 left.
    QList<QVariantMap> r = filas(QStringLiteral(
        "SELECT RV.FACRECANO, RV.FACRECSERIE, RV.FACRECNUMERO, RV.CODIGOVENCIMIENTO, RV.FORMAPAGO, "
        "CAST(RV.IMPORTE AS NUMERIC(18,2)) AS IMPORTE, RV.VTOTEORICO, A.TIPOPROVEEDOR, A.ACREPROVCODIGO, A.TOTAL, A.CODIGOBANCO, "
        "A.FACTURANUMERO AS FACTURASCONTRAPARTE, A.CODIGOBANCOPROVEEDOR, A.FECHASERVICIO, X.TIPO AS CONTRAPARTETIPO, "
        "X.NIF AS CONTRAPARTENIF, X.SUBCUENTA AS CONTRAPARTESUBCUENTA, FP.MEDIOPAGO AS FORMAPAGOMEDIOPAGO, "
        "(SELECT SUM(CV.IMPORTE) FROM COBROVENCIMIENTO CV JOIN COBRO C ON C.EMPRESA = CV.EMPRESA AND C.CODIGO = CV.COBCODIGO "
        "  WHERE C.CANCELADO = 0 AND CV.EMPRESA = RV.EMPRESA AND CV.VTOFACTIPO = 'REC' AND CV.VTOFACANO = RV.FACRECANO "
        "  AND (CV.VTOFACSERIE = RV.FACRECSERIE OR CV.VTOFACSERIE = '') AND CV.VTOFACNUMERO = RV.FACRECNUMERO "
        "  AND CV.VTOCODIGOVENCIMIENTO = RV.CODIGOVENCIMIENTO) AS TOTALPAGADO "
        "FROM FACRECVENCIMIENTO RV "
        "JOIN FACTURASAJENAS A ON A.EMPRESA = RV.EMPRESA AND A.ANO = RV.FACRECANO AND A.SERIE = RV.FACRECSERIE "
        "  AND A.NUMERO = RV.FACRECNUMERO "
        "LEFT JOIN CLIACREPROVTRANS X ON X.EMPRESA = A.EMPRESA AND X.TIPO = A.TIPOPROVEEDOR AND X.CODIGO = A.ACREPROVCODIGO "
        "LEFT JOIN FORMAPAGO FP ON FP.EMPRESA = RV.EMPRESA AND FP.CODIGO = A.FORMAPAGO "
        "WHERE RV.EMPRESA = :E AND RV.FACRECANO = :A AND RV.FACRECSERIE = :S AND RV.FACRECNUMERO = :N "
        "AND (CAST(:V AS INTEGER) = 0 OR RV.CODIGOVENCIMIENTO = :V) ORDER BY RV.CODIGOVENCIMIENTO"),
        {{"E", sesion_->EmpresaCodigo()}, {"A", ano}, {"S", serie}, {"N", numero}, {"V", codigoVencimiento}});
    for (QVariantMap& m : r)
        m.insert(QStringLiteral("FECHALIMITEPAGO"),
                 comoVariante(TDMPrincipal::CalculaFechaLimitePago(0, comoFecha(m.value(QStringLiteral("FECHASERVICIO"))))));
    return r;
}

// The three branches give the same column names, so leeDatosVencimiento need not know the kind. An
// unknown kind or a missing due item gives an empty map, and its values read as null. For 'COB'
// the year, series and due item code play no part.
QVariantMap TDMCobCobro::InfoVto(const QString& tipo, int ano, const QString& serie, int numero, int codigoVencimiento)
{
    QString sql;
    if (tipo == QLatin1String("FAC"))
        sql = QStringLiteral("SELECT FIRST 1 VTOTEORICO, VTOREAL, RECEPCIONDOC FROM FACVENCIMIENTO WHERE EMPRESA = :E AND FACANO = :A "
                             "AND (CAST(:S AS VARCHAR(4)) = '' OR FACSERIE = :S) AND FACNUMERO = :N AND CODIGOVENCIMIENTO = :V");
    else if (tipo == QLatin1String("REC"))
        sql = QStringLiteral("SELECT FIRST 1 VTOTEORICO, VTOREAL, ENVIODOC AS RECEPCIONDOC FROM FACRECVENCIMIENTO WHERE EMPRESA = :E "
                             "AND FACRECANO = :A AND (CAST(:S AS VARCHAR(4)) = '' OR FACRECSERIE = :S) AND FACRECNUMERO = :N "
                             "AND CODIGOVENCIMIENTO = :V");
    else if (tipo == QLatin1String("COB"))
        sql = QStringLiteral("SELECT VENCIMIENTO AS VTOTEORICO, VENCIMIENTO AS VTOREAL, CAST(NULL AS DATE) AS RECEPCIONDOC "
                             "FROM COBRO WHERE EMPRESA = :E AND CODIGO = :N");
    else
        return {};
    const QList<QVariantMap> r =
        filas(sql, {{"E", sesion_->EmpresaCodigo()}, {"A", ano}, {"S", serie}, {"N", numero}, {"V", codigoVencimiento}});
    return r.isEmpty() ? QVariantMap() : r.first();
}

QVariantMap TDMCobCobro::MedioPago(const QVariant& codigo)
{
    // An empty code returns an empty map without asking the database. The result is not kept, so
    // each call reads the instrument again and sees its current settings.
    if (nulo(codigo)) return {};
    const QList<QVariantMap> r = filas(QStringLiteral("SELECT CODIGO, NOMBRE, ASIENTOFECHA, CARTERA, FECHALIMITEVENCIMIENTO, "
                                                      "SUBCUENTACARTERACOBRO, SUBCUENTACARTERAPAGO, COBROAUTO FROM MEDIOPAGO "
                                                      "WHERE CODIGO = :C"),
                                       {{"C", codigo}});
    return r.isEmpty() ? QVariantMap() : r.first();
}

QString TDMCobCobro::NIFContraparte(const QString& tipo, const QVariant& codigo)
{
    if (tipo.isEmpty() || nulo(codigo)) return {};
    return escalar(QStringLiteral("SELECT FIRST 1 NIF FROM CLIACREPROVTRANS WHERE EMPRESA = :E AND TIPO = :T AND CODIGO = :C"),
                   {{"E", sesion_->EmpresaCodigo()}, {"T", tipo}, {"C", codigo}})
        .toString();
}

void TDMCobCobro::AnadeObservacionFactura(const QString& tipo, int ano, const QString& serie, int numero, const QString& texto)
{
    // The table name cannot be a parameter, so it is chosen from two fixed names and the kind
    // received does not reach the SQL text.
    QString tabla;
    if (tipo == QLatin1String("FAC"))
        tabla = QStringLiteral("FACTURAS");
    else if (tipo == QLatin1String("REC"))
        tabla = QStringLiteral("FACTURASAJENAS");
    else
        return;
    // Reads and writes through the module's transaction, so during a save the note is confirmed or
    // undone together with the movement.
    db::Transaction& t = Transaccion();
    const QVariantMap clave{{"E", sesion_->EmpresaCodigo()}, {"A", ano}, {"S", serie}, {"N", numero}};
    const QList<QVariantMap> f = leeFilas(t, QStringLiteral("SELECT OBSERVACIONES FROM %1 WHERE EMPRESA = :E AND ANO = :A "
                                                            "AND SERIE = :S AND NUMERO = :N").arg(tabla), clave);
    if (f.isEmpty()) return;
    QVariantMap p = clave;
    p.insert(QStringLiteral("O"), ObservacionesConTexto(f.first().value(QStringLiteral("OBSERVACIONES")), texto));
    ejecuta(t, QStringLiteral("UPDATE %1 SET OBSERVACIONES = :O WHERE EMPRESA = :E AND ANO = :A AND SERIE = :S AND NUMERO = :N").arg(tabla), p);
}

// ---------------------------------------------------------------- plain rules

void TDMCobCobro::DigitosPagare(const QVariant& codigoDoc, const QVariant& numero, QVariant& numeroDC, QVariant& codigoDocDC)
{
    // Both results are emptied first, so leaving early removes digits worked out for a former
    // number.
    numeroDC = QVariant();
    codigoDocDC = QVariant();
    if (nulo(codigoDoc)) return;
    const QString doc = QString::number(codigoDoc.toLongLong());
    // Digits exist for document codes of four figures. The code is measured as a number, without
    // leading zeros, so 0123 has three figures and gets none. A missing cheque number counts as 0.
    if (doc.size() != 4) return;
    const QString num = nulo(numero) ? QStringLiteral("0") : QString::number(numero.toLongLong());
    // Remainder of the long decimal number, digit by digit.
    int resto = 0;
    // The code and number joined together can be too long for a 64-bit integer, so the remainder
    // is carried along and stays below 7. For code 8200 and number 1234568 the remainders run 1,
    // 5, 1, 3, 3, 4, 1, 0, 5, 0, 1, so the digit is 1. The digit of the code alone is 8200 % 7 =
    // 3.
    for (QChar ch : doc + num) resto = (resto * 10 + ch.digitValue()) % 7;
    numeroDC = resto;
    codigoDocDC = int(codigoDoc.toLongLong() % 7);
}

QString TDMCobCobro::ImporteLetrasBarras(const QString& importeLetras)
{
    // Fills the space after the words with dashes so that nothing can be added to a printed
    // document. Blocks of 26 characters are appended until there are at least 600: a text of 10
    // letters starts at 22 with its marks and ends at 620 after 23 blocks.
    QString s = QStringLiteral("----- ") + importeLetras + QStringLiteral(" -----");
    while (s.size() <= 599) s += QLatin1Char(' ') + QString(25, QLatin1Char('-'));
    return s;
}

QString TDMCobCobro::PagareNumeroString(const QVariant& numero, const QVariant& dc)
{
    // Without a number there is nothing to show, even if a digit is left. Number 1234568 with
    // digit 1 gives "1234568-1", and without a digit just the number.
    if (nulo(numero)) return {};
    if (nulo(dc)) return numero.toString();
    return numero.toString() + QLatin1Char('-') + dc.toString();
}

QString TDMCobCobro::NombreIBAN(const QString& nombre, const QString& iban)
{
    // An account without a name is shown by its IBAN alone, with no brackets.
    return nombre.isEmpty() ? iban : nombre + QStringLiteral(" (") + iban + QLatin1Char(')');
}

QVariant TDMCobCobro::ObservacionesConTexto(const QVariant& anteriores, const QString& texto)
{
    // The limit of 1024 characters applies to the new text; the former notes are kept whole. "Old"
    // and "New" give two lines, and with no former notes the leading line break is trimmed away.
    // If nothing is left the result is NULL and not an empty text.
    QString s = (nulo(anteriores) ? QString() : anteriores.toString()) + QStringLiteral("\r\n") + texto.left(1024);
    s = s.trimmed();
    while (s.startsWith(QStringLiteral("\r\n"))) s.remove(0, 2);
    while (s.endsWith(QStringLiteral("\r\n"))) s.chop(2);
    return s.isEmpty() ? QVariant() : QVariant(s);
}
