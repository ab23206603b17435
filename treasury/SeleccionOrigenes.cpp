/*
 * Finds what can still go on a received invoice and offers it as rows in memory. For trips, three
 * statements (whole trips, groupages, single lines) run under one filter in one transaction; their
 * rows are merged, sorted, stripped of trips the open invoice already holds and loaded into a
 * record set, from which chosen row numbers become a selection. For refuellings, one statement is
 * built from the filter plus the codes the open invoice lost, and the codes it gained are then
 * taken out of the result, so both code lists must be set before that query runs.
 */
#include "treasury/SeleccionOrigenes.h"

#include <QSet>
#include <algorithm>

#include "base/Reloj.h"
#include "core/ContextoSesion.h"
#include "db/Query.h"
#include "db/Transaction.h"

namespace treasury {

namespace {

QString c(const char* s) { return QString::fromUtf8(s); }

// Rows travel as bare value lists and are matched to these fields by position, so a new column has
// to be inserted at the same place in the three statements. Positions 0 to 4 also serve as the
// sort key and 1 to 3 identify a trip already on the invoice.
struct Columna {
    const char* nombre;
    db::FieldType tipo;
};

// Columns of the pending trips, in the order every kind's statement selects them.
const Columna kColumnasViajes[] = {
    {"TIPO", db::FieldType::Integer}, {"EMPRESA", db::FieldType::Integer}, {"ANO", db::FieldType::Integer},
    {"CODIGO", db::FieldType::Integer}, {"CODIGOLINEA", db::FieldType::Integer}, {"CODTRANSPORTISTA", db::FieldType::Integer},
    {"NOMBRETRANSPORTISTA", db::FieldType::String}, {"CODCONDUCTOR", db::FieldType::Integer},
    {"NOMBRECONDUCTOR", db::FieldType::String}, {"BASEIMPONIBLE", db::FieldType::Currency}, {"IVATOTAL", db::FieldType::Currency},
    {"TOTAL", db::FieldType::Currency}, {"FECHAESTIMADACARGA", db::FieldType::Date}, {"ESTADO", db::FieldType::Integer},
    {"CLAVE", db::FieldType::Integer}, {"COMISIONTRANSPORTISTA", db::FieldType::Currency},
    {"COMISIONCONDUCTOR", db::FieldType::Currency}, {"CODIGOCOMPLETO", db::FieldType::String},
    {"MATRICULACAMION", db::FieldType::String}, {"MATRICULAREMOLQUE", db::FieldType::String},
    {"CONTENEDOR", db::FieldType::String}, {"OBSERVACIONESGENERALES", db::FieldType::String},
    {"INCIDENCIASCUENTA", db::FieldType::Integer}, {"INCIDENCIASPDTES", db::FieldType::Integer},
    {"EMPRESASCARGADESCARGA", db::FieldType::String}, {"IMPORTEPENDIENTE", db::FieldType::Currency},
    {"DELEGACIONNOMBRE", db::FieldType::String},
};

// Needs the alias C for CONDUCTORES in the statement that receives it. Each part is coalesced
// because joining text with NULL gives NULL, which would blank the whole name when one surname is
// missing; a row without driver yields an empty string.
const char* const kNombreConductor =
    "TRIM(COALESCE(C.NOMBRE, '') || ' ' || COALESCE(C.APELLIDO1, '') || ' ' || COALESCE(C.APELLIDO2, ''))";

// Kind 1: trips of one carrier with a line not on a received invoice.
const char* const kViajes =
    "SELECT 1, V.EMPRESA, V.ANO, V.CODIGO, CAST(NULL AS INTEGER), V.CODTRANSPORTISTA, T.NOMBRE, V.CODCONDUCTOR, %1, "
    "V.BASEIMPONIBLE, V.IVATOTAL, V.TOTAL, CAST(V.FECHAESTIMADACARGA AS DATE), V.ESTADO, V.CLAVE, V.COMISIONTRANSPORTISTA, "
    "V.COMISIONCONDUCTOR, V.ANO || '/' || V.CODIGO, COALESCE(NULLIF(V.VEHICULOMATRICULA, ''), VH.MATRICULA), "
    "COALESCE(NULLIF(V.REMOLQUEMATRICULA, ''), VR.MATRICULA), V.CONTENEDOR, "
    "CAST(SUBSTRING(V.OBSERVACIONESGENERALES FROM 1 FOR 1000) AS VARCHAR(1000)), "
    "(SELECT COUNT(*) FROM VIAJESINCIDENCIAS I WHERE I.EMPRESA = V.EMPRESA AND I.VIAJEANO = V.ANO AND I.VIAJECODIGO = V.CODIGO), "
    "(SELECT COUNT(*) FROM VIAJESINCIDENCIAS I WHERE I.EMPRESA = V.EMPRESA AND I.VIAJEANO = V.ANO AND I.VIAJECODIGO = V.CODIGO "
    " AND COALESCE(I.RESUELTA, 0) = 0), "
    "(SELECT CAST(SUBSTRING(LIST(DISTINCT L.NOMBREEMPCARGADESCARGA, ', ') FROM 1 FOR 250) AS VARCHAR(250)) FROM VIAJESLINEAS L "
    " WHERE L.EMPRESA = V.EMPRESA AND L.ANO = V.ANO AND L.CODVIAJE = V.CODIGO), "
    "(SELECT SUM(L.TOTALTRANSPORTISTACONINCREMENTO) FROM VIAJESLINEAS L WHERE L.EMPRESA = V.EMPRESA AND L.ANO = V.ANO "
    " AND L.CODVIAJE = V.CODIGO AND L.FACRECNUMERO IS NULL), D.DELEGACIONESNOMBRE "
    "FROM VIAJES V LEFT JOIN TRANSPORTISTAS T ON T.EMPRESA = V.EMPRESA AND T.CODIGO = V.CODTRANSPORTISTA "
    "LEFT JOIN CONDUCTORES C ON C.EMPRESA = V.EMPRESA AND C.CODIGO = V.CODCONDUCTOR "
    "LEFT JOIN VEHICULOS VH ON VH.EMPRESA = V.EMPRESA AND VH.CODIGO = V.VEHICULOADMISIONCODIGO "
    "LEFT JOIN VEHICULOS VR ON VR.EMPRESA = V.EMPRESA AND VR.CODIGO = V.REMOLQUE "
    "LEFT JOIN DELEGACIONES D ON D.EMPRESA = V.EMPRESA AND D.CODIGO = V.DELEGACION "
    "WHERE V.EMPRESA = :EMPRESA AND COALESCE(V.TRANSPORTISTASVARIOS, 0) = 0 AND V.RECOGIDAGRUPAJECODIGO IS NULL "
    "AND EXISTS (SELECT 1 FROM VIAJESLINEAS L WHERE L.EMPRESA = V.EMPRESA AND L.ANO = V.ANO AND L.CODVIAJE = V.CODIGO "
    " AND L.FACRECNUMERO IS NULL)";

// Kind 2: groupages not on a received invoice.
const char* const kGrupajes =
    "SELECT 2, G.EMPRESA, G.ANO, G.CODIGO, CAST(NULL AS INTEGER), G.CODTRANSPORTISTA, T.NOMBRE, G.CODCONDUCTOR, %1, "
    "G.TOTALCLIENTES, NULL, NULL, CAST(G.FECHA AS DATE), NULL, NULL, G.COMISIONTRANSPORTISTA, G.COMISIONCONDUCTOR, "
    "G.ANO || '/' || G.CODIGO, COALESCE(NULLIF(G.VEHICULOMATRICULA, ''), VH.MATRICULA), "
    "COALESCE(NULLIF(G.REMOLQUEMATRICULA, ''), VR.MATRICULA), NULL, "
    "CAST(SUBSTRING(G.OBSERVACIONESGENERALES FROM 1 FOR 1000) AS VARCHAR(1000)), 0, 0, NULL, NULL, D.DELEGACIONESNOMBRE "
    "FROM GRUPAJES G LEFT JOIN TRANSPORTISTAS T ON T.EMPRESA = G.EMPRESA AND T.CODIGO = G.CODTRANSPORTISTA "
    "LEFT JOIN CONDUCTORES C ON C.EMPRESA = G.EMPRESA AND C.CODIGO = G.CODCONDUCTOR "
    "LEFT JOIN VEHICULOS VH ON VH.EMPRESA = G.EMPRESA AND VH.CODIGO = G.VEHICULOCODIGO "
    "LEFT JOIN VEHICULOS VR ON VR.EMPRESA = G.EMPRESA AND VR.CODIGO = G.REMOLQUECODIGO "
    "LEFT JOIN DELEGACIONES D ON D.EMPRESA = G.EMPRESA AND D.CODIGO = G.DELEGACION "
    "WHERE G.EMPRESA = :EMPRESA AND G.FACRECIBIDANUMERO IS NULL";

// Kind 3: lines, not in a groupage, of trips served by several carriers.
const char* const kLineas =
    "SELECT 3, L.EMPRESA, L.ANO, L.CODVIAJE, L.NUMEROLINEA, L.TRANSPORTISTA, T.NOMBRE, L.CONDUCTOR, %1, L.TOTALIMPORTE, NULL, "
    "NULL, CAST(COALESCE(L.FECHAESTIMADA, V.FECHAESTIMADACARGA) AS DATE), V.ESTADO, V.CLAVE, L.TOTALTRANSPORTISTACONINCREMENTO, "
    "L.TOTALTRANSPORTISTACONINCREMENTO, L.ANO || '/' || L.CODVIAJE || '/' || L.NUMEROLINEA, "
    "COALESCE(NULLIF(L.VEHICULOMATRICULA, ''), VH.MATRICULA), L.REMOLQUEMATRICULA, V.CONTENEDOR, "
    "CAST(SUBSTRING(V.OBSERVACIONESGENERALES FROM 1 FOR 1000) AS VARCHAR(1000)), "
    "(SELECT COUNT(*) FROM VIAJESINCIDENCIAS I WHERE I.EMPRESA = V.EMPRESA AND I.VIAJEANO = V.ANO AND I.VIAJECODIGO = V.CODIGO), "
    "(SELECT COUNT(*) FROM VIAJESINCIDENCIAS I WHERE I.EMPRESA = V.EMPRESA AND I.VIAJEANO = V.ANO AND I.VIAJECODIGO = V.CODIGO "
    " AND COALESCE(I.RESUELTA, 0) = 0), L.NOMBREEMPCARGADESCARGA, L.TOTALTRANSPORTISTACONINCREMENTO, D.DELEGACIONESNOMBRE "
    "FROM VIAJESLINEAS L JOIN VIAJES V ON V.EMPRESA = L.EMPRESA AND V.ANO = L.ANO AND V.CODIGO = L.CODVIAJE "
    "LEFT JOIN TRANSPORTISTAS T ON T.EMPRESA = L.EMPRESA AND T.CODIGO = L.TRANSPORTISTA "
    "LEFT JOIN CONDUCTORES C ON C.EMPRESA = L.EMPRESA AND C.CODIGO = L.CONDUCTOR "
    "LEFT JOIN VEHICULOS VH ON VH.EMPRESA = L.EMPRESA AND VH.CODIGO = L.VEHICULO "
    "LEFT JOIN DELEGACIONES D ON D.EMPRESA = V.EMPRESA AND D.CODIGO = V.DELEGACION "
    "WHERE L.EMPRESA = :EMPRESA AND V.TRANSPORTISTASVARIOS = 1 AND L.FACRECNUMERO IS NULL AND L.GRUPAJECODIGO IS NULL";

// The filter of one statement: fragments to be joined with AND, and the values of the parameters
// they name. The two must stay in step, since leeFilas binds whatever is in the map.
struct Condiciones {
    QStringList sql;
    QVariantMap valores;
    // Fits a condition with a single parameter. Conditions with none or two fill the members
    // directly.
    void pon(const QString& condicion, const QString& nombre, const QVariant& valor)
    {
        sql << condicion;
        valores.insert(nombre, valor);
    }
};

// Appends to the list it is given, so successive calls gather several statements into one result.
// Values are copied out before the query closes, which lets the caller end the transaction and
// keep the rows.
void leeFilas(db::Transaction& t, const QString& sql, const QVariantMap& valores, QList<QVariantList>& filas)
{
    db::Query q(t, sql);
    for (auto it = valores.cbegin(); it != valores.cend(); ++it) q.bindVariant(it.key(), it.value());
    q.execute();
    while (q.next()) {
        QVariantList fila;
        for (int i = 0; i < q.fieldCount(); ++i) fila << q.field(i).asVariant();
        filas << fila;
    }
    q.close();
}

} // namespace

TDMFacturarViajesAjenas::TDMFacturarViajesAjenas(TContextoSesion& sesion, QObject* parent) : QObject(parent), sesion_(&sesion)
{
    // The fields are declared by hand because this set has no statement of its own: its rows come
    // from three queries and are appended later.
    for (const Columna& col : kColumnasViajes) pendientes_.addField({c(col.nombre), col.tipo, 0, 0, false, QString(), true});
    pendientes_.addCalculatedField({c("TipoStr"), db::FieldType::String, 0, 0, false, c("Tipo"), true}, {c("TIPO")},
                                   [](const db::RecordSet& r) -> QVariant { return TDMFacturasAjenas::TipoStr(r.asInt(QStringLiteral("TIPO"))); });
    // Derived from the two counts: 3 incidents with 1 unresolved give 2, 3 with none unresolved
    // give 1, and no incidents give 0. Groupages select a constant 0 for both counts, so they show
    // 0.
    pendientes_.addCalculatedField({c("Incidencias"), db::FieldType::Integer, 0, 0, false, c("Incidencias"), true},
                                   {c("INCIDENCIASCUENTA"), c("INCIDENCIASPDTES")}, [](const db::RecordSet& r) -> QVariant {
                                       if (r.asInt(QStringLiteral("INCIDENCIASCUENTA")) == 0) return 0;
                                       return r.asInt(QStringLiteral("INCIDENCIASPDTES")) == 0 ? 1 : 2;
                                   });
    // Keeps the removal of a row in memory instead of sending it to the database.
    pendientes_.setCachedUpdates(true);
    // The outer join with COALESCE keeps a vehicle whose type is blank or unknown, treating it as
    // not a trailer.
    vehiculos_.setSelectSql(c(
        "SELECT VH.CODIGO, VH.MATRICULA FROM VEHICULOS VH LEFT JOIN TIPOVEHICULO TV ON TV.NOMBRE = VH.TIPO "
        "WHERE VH.EMPRESA = :EMPRESA AND VH.CODTRANSPORTISTA = :TRANSPORTISTA AND COALESCE(TV.REMOLQUE, 0) = 0 "
        "AND (VH.FECHAVENTA IS NULL OR CAST(VH.FECHAVENTA AS DATE) > CAST(:HOY AS DATE)) ORDER BY VH.MATRICULA"));
}

TDMFacturarViajesAjenas::~TDMFacturarViajesAjenas() = default;

// Closes and reopens the set, so a change of carrier or company takes effect at the next call.
void TDMFacturarViajesAjenas::RefrescaVehiculos(int transportista)
{
    vehiculos_.close();
    vehiculos_.setParam(c("EMPRESA"), sesion_->EmpresaCodigo());
    // Without a carrier the parameter is a typed NULL; an equality with NULL is not true, so the
    // list comes out empty rather than showing the trucks of every carrier.
    vehiculos_.setParam(c("TRANSPORTISTA"), transportista > 0 ? QVariant(transportista) : QVariant(QMetaType(QMetaType::Int)));
    vehiculos_.open(sesion_->Conexion());
}

// Reads the three kinds into a plain list first and loads the record set at the end, so the set
// stays closed until the reading, sorting and exclusion are done.
void TDMFacturarViajesAjenas::ViajesSinFacturaAjena(const TFiltroViajesAjenos& f, const TFALineasSeleccionadas& facturados,
                                                    const TFALineasSeleccionadas& /*eliminados*/)
{
    pendientes_.close();
    // Text other than "Conductor", in whatever case, is taken as the carrier kind.
    const bool porConductor = f.tipo.compare(c("Conductor"), Qt::CaseInsensitive) == 0;
    // 0 means no truck filter. It results from the driver kind, a blank value, or text that is not
    // a number.
    const int vehiculo = porConductor || f.vehiculo.toString().trimmed().isEmpty() ? 0 : f.vehiculo.toInt();
    // Null and blank mean no filter, but a value of 0 is not blank and does filter by branch 0.
    const bool delegacion = !f.delegacion.isNull() && !f.delegacion.toString().trimmed().isEmpty();
    // The range needs both ends: with one invalid date it is dropped as a whole, unlike the
    // refuellings' query, where either end works alone.
    const bool fechas = f.filtrarFecha && f.desde.isValid() && f.hasta.isValid();

    // Each kind with its own columns for carrier, driver, date, vehicle and branch.
    struct Tipo {
        const char* sql;
        const char* transportista;
        const char* conductor;
        const char* fecha;
        const char* vehiculo;
        const char* delegacion;
        // Tells whether the statement has the trip alias V that the incidents condition refers to.
        // Groupages have none, so that filter leaves them in.
        bool incidencias;
    } const tipos[] = {
        {kViajes, "V.CODTRANSPORTISTA", "V.CODCONDUCTOR", "V.FECHAESTIMADACARGA", "V.VEHICULOADMISIONCODIGO", "V.DELEGACION", true},
        {kGrupajes, "G.CODTRANSPORTISTA", "G.CODCONDUCTOR", "G.FECHA", "G.VEHICULOCODIGO", "G.DELEGACION", false},
        {kLineas, "L.TRANSPORTISTA", "L.CONDUCTOR", "V.FECHAESTIMADACARGA", "L.VEHICULO", "V.DELEGACION", true},
    };
    QList<QVariantList> filas;
    db::Transaction t(sesion_->Conexion(), db::TransactionOptions{db::Isolation::ReadCommitted, true});
    for (const Tipo& k : tipos) {
        // Starts afresh for each kind, because the column names differ and conditions must not
        // pile up from one statement to the next.
        Condiciones w;
        w.valores.insert(c("EMPRESA"), sesion_->EmpresaCodigo());
        if (f.codigo != 0) {
            if (porConductor) w.pon(c(k.conductor) + c(" = :CODIGO"), c("CODIGO"), f.codigo);
            else w.pon(c(k.transportista) + c(" = :CODIGO"), c("CODIGO"), f.codigo);
        }
        // A row without truck counts as 0, and since the filter is not applied for 0, such a row
        // drops out once a truck is chosen.
        if (vehiculo != 0) w.pon(c("COALESCE(") + c(k.vehiculo) + c(", 0) = :VEHICULO"), c("VEHICULO"), vehiculo);
        // Both ends are included and the time of day is cast away: with an end date of 31 January,
        // a trip at 18:00 that day is inside. The outer parentheses keep the OR from escaping into
        // the conditions joined around it.
        if (fechas) {
            // A row without date is kept.
            w.sql << c("(%1 IS NULL OR CAST(%1 AS DATE) BETWEEN :DESDE AND :HASTA)").arg(c(k.fecha));
            w.valores.insert(c("DESDE"), f.desde);
            w.valores.insert(c("HASTA"), f.hasta);
        }
        if (f.sinIncidenciasPendientes && k.incidencias)
            w.sql << c("NOT EXISTS (SELECT 1 FROM VIAJESINCIDENCIAS X WHERE X.EMPRESA = V.EMPRESA AND X.VIAJEANO = V.ANO "
                       "AND X.VIAJECODIGO = V.CODIGO AND COALESCE(X.RESUELTA, 0) = 0)");
        if (delegacion) w.pon(c(k.delegacion) + c(" = :DELEGACION"), c("DELEGACION"), f.delegacion.toInt());
        // The base statements end inside their WHERE clause, without a top-level OR or an ORDER
        // BY, which is what allows further conditions to be appended with AND. Keep it so when
        // changing them.
        QString sql = c(k.sql).arg(c(kNombreConductor));
        for (const QString& cond : w.sql) sql += c(" AND ") + cond;
        leeFilas(t, sql, w.valores, filas);
    }
    t.commit();
    // Kind, company, year, code and line.
    std::stable_sort(filas.begin(), filas.end(), [](const QVariantList& a, const QVariantList& b) {
        for (int i : {0, 1, 2, 3, 4})
            if (a[i].toInt() != b[i].toInt()) return a[i].toInt() < b[i].toInt();
        // Equal keys must answer false, as the sort requires a strict order; being stable, it then
        // keeps them as they were read.
        return false;
    });
    // Trips already put on the open invoice and not saved yet are not offered twice.
    const int empresa = sesion_->EmpresaCodigo();
    // The invoice's lines hold the year as text, hence the comparison of strings after trimming: a
    // row's 2024 matches " 2024".
    filas.removeIf([&](const QVariantList& fila) {
        return std::any_of(facturados.cbegin(), facturados.cend(), [&](const TFALineaSeleccionada& s) {
            return fila[1].toInt() == empresa && fila[2].toString() == s.Ano.trimmed() && fila[3].toInt() == s.Numero;
        });
    });
    pendientes_.openEmpty();
    // Entered as Unchanged so that the loaded rows are not marked as insertions.
    pendientes_.appendRows(filas, db::RecordSet::RowStatus::Unchanged);
    pendientes_.first();
}

// Turns row positions into keys by reading values directly, without moving the current row.
// Positions refer to the set as it is now, so take the selection before filling it again. They are
// not checked here; a repeated position gives a repeated line, and an empty list an empty
// selection.
TFALineasSeleccionadas TDMFacturarViajesAjenas::Seleccion(const QList<int>& filas) const
{
    TFALineasSeleccionadas s;
    const int cTipo = pendientes_.fieldIndex(c("TIPO")), cAno = pendientes_.fieldIndex(c("ANO")),
              cCodigo = pendientes_.fieldIndex(c("CODIGO")), cLinea = pendientes_.fieldIndex(c("CODIGOLINEA"));
    for (int fila : filas) {
        TFALineaSeleccionada l;
        l.Tipo = pendientes_.valueAt(fila, cTipo).toInt();
        l.Ano = pendientes_.valueAt(fila, cAno).toString();
        l.Numero = pendientes_.valueAt(fila, cCodigo).toInt();
        // Becomes 0 for trips and groupages, whose line is NULL; a line of a shared trip carries
        // its own number.
        l.Linea = pendientes_.valueAt(fila, cLinea).toInt();
        s << l;
    }
    return s;
}

// ---------------------------------------------------------------- refuellings

TDMRepostajesFacturar::TDMRepostajesFacturar(TContextoSesion& sesion, QObject* parent) : QObject(parent), sesion_(&sesion)
{
    // Set once here; the company is supplied at each opening. A supplier whose ESGASOLINERA is
    // NULL is left out, as the comparison with 1 is not true for it.
    proveedores_.setSelectSql(c(
        "SELECT CODIGO, NIF, NOMBRE, SUBCUENTA, TIPOIRPF, FORMAPAGO, DIAPAGO1, DIAPAGO2, DIAPAGO3, CLASEIVA, TIPOIVA, TIPOIMPUESTO, "
        "ESGASOLINERA FROM PROVEEDORES WHERE EMPRESA = :EMPRESA AND ESGASOLINERA = 1 ORDER BY NOMBRE"));
    // Consulta deletes rows from this set to hide them, which must not delete the refuellings
    // themselves.
    pendientes_.setCachedUpdates(true);
}

TDMRepostajesFacturar::~TDMRepostajesFacturar() = default;

// Reads the company at the time of the call, so calling it again also picks up a change of
// company.
void TDMRepostajesFacturar::AbreProveedores()
{
    proveedores_.close();
    proveedores_.setParam(c("EMPRESA"), sesion_->EmpresaCodigo());
    proveedores_.open(sesion_->Conexion());
}

// Builds the condition in two halves, the pending refuellings under the filter and the codes
// removed from the invoice, then prunes the opened result by the invoice's current codes. The code
// lists are read during the call, so changing them later has no effect until the next one.
void TDMRepostajesFacturar::Consulta(int proveedor, const QDate& desde, const QDate& hasta)
{
    pendientes_.close();
    // Both halves of the invoice key must be NULL for a refuelling to count as pending.
    QString pendiente = c("R.FACRECANO IS NULL AND R.FACRECNUMERO IS NULL");
    QVariantMap valores{{c("EMPRESA"), sesion_->EmpresaCodigo()}};
    if (proveedor != 0) {
        pendiente += c(" AND R.PROVEEDORCODIGO = :PROVEEDOR");
        valores.insert(c("PROVEEDOR"), proveedor);
    }
    // Each end is tested on its own, so an invalid date simply leaves that side open. The cast
    // drops the time, which keeps refuellings made late on the last day.
    if (desde.isValid()) {
        pendiente += c(" AND CAST(R.FECHAREPOSTAJE AS DATE) >= :DESDE");
        valores.insert(c("DESDE"), desde);
    }
    if (hasta.isValid()) {
        pendiente += c(" AND CAST(R.FECHAREPOSTAJE AS DATE) <= :HASTA");
        valores.insert(c("HASTA"), hasta);
    }
    // Those removed from the open invoice, one bound code each.
    QStringList eliminados;
    // Two removed codes produce :X0 and :X1, with the codes themselves bound as values under those
    // names.
    for (int i = 0; i < IdsRepostajesEliminados.size(); ++i) {
        eliminados << c(":X%1").arg(i);
        valores.insert(c("X%1").arg(i), IdsRepostajesEliminados[i].Codigo);
    }
    // With a supplier and two removed codes this gives "(pending AND supplier) OR R.CODIGO IN
    // (:X0, :X1)": the parentheses keep the filters off the removed codes. The statement wraps the
    // whole in another pair, so the company condition still covers both halves. With no removed
    // codes the IN is omitted, since an empty list is not valid SQL.
    QString donde = c("(") + pendiente + c(")");
    if (!eliminados.isEmpty()) donde += c(" OR R.CODIGO IN (") + eliminados.join(c(", ")) + c(")");
    pendientes_.setSelectSql(c(
        "SELECT R.EMPRESA, R.CODIGO, VH.MATRICULA, R.KILOMETROS, P.NOMBRE AS NOMBREPROVEEDOR, R.FECHAREPOSTAJE, R.LITROS, R.PRECIO, "
        "R.BASEIMPONIBLE, R.TOTAL, R.SURTIDORPROPIO, TC.TIPOCOMBUSTIBLE, R.CONDUCTORCODIGO, %1 AS NOMBRECONDUCTOR, "
        "R.PROVEEDORCODIGO, R.TOTALIMPUESTO, TI.NOMBRE AS TIPOIMPUESTONOMBRE, R.TIPOIVA, PA.NOMBRE AS PAISNOMBRE "
        "FROM REPOSTAJE R LEFT JOIN VEHICULOS VH ON VH.EMPRESA = R.EMPRESA AND VH.CODIGO = R.VEHICULOCODIGO "
        "LEFT JOIN CONDUCTORES C ON C.EMPRESA = R.EMPRESA AND C.CODIGO = R.CONDUCTORCODIGO "
        "LEFT JOIN PROVEEDORES P ON P.EMPRESA = R.EMPRESA AND P.CODIGO = R.PROVEEDORCODIGO "
        "LEFT JOIN TIPOIMPUESTO TI ON TI.CODIGO = R.TIPOIMPUESTO "
        "LEFT JOIN TIPOCOMBUSTIBLE TC ON TC.EMPRESA = R.EMPRESA AND TC.CODIGO = R.TIPOCOMBUSTIBLECODIGO "
        "LEFT JOIN PAISES PA ON PA.CODIGO = R.GASOLINERAPAISCODIGO "
        "WHERE R.EMPRESA = :EMPRESA AND (%2) ORDER BY R.FECHAREPOSTAJE, R.CODIGO").arg(c(kNombreConductor), donde));
    // The map holds just the parameters written into this call's text, added together with their
    // conditions.
    for (auto it = valores.cbegin(); it != valores.cend(); ++it) pendientes_.setParam(it.key(), it.value());
    pendientes_.open(sesion_->Conexion());
    // Refuellings already on the open invoice are left out (memory only).
    QSet<int> enFactura;
    // Applied last, so a code present in both lists is left out.
    for (const TIdRepostaje& r : IdsRepostajesFacturados) enFactura.insert(r.Codigo);
    if (!enFactura.isEmpty()) {
        // Loads the remaining rows first, so that the count below covers the whole result.
        pendientes_.fetchAll();
        const int cCodigo = pendientes_.fieldIndex(c("CODIGO"));
        // Goes from the end because a removal shifts the rows after it: taking out row 3 leaves
        // rows 0 to 2, still to be checked, in place.
        for (int i = pendientes_.rowCount() - 1; i >= 0; --i)
            if (enFactura.contains(pendientes_.valueAt(i, cCodigo).toInt())) {
                pendientes_.moveTo(i);
                pendientes_.remove();
            }
        // The pruning moved the current row, so it is put back at the start.
        pendientes_.first();
    }
}

} // namespace treasury
