/*
 * Lists the due dates of issued and received invoices with one parameterised UNION ALL query, and
 * sends edits back through a stored procedure. RefrescaGrid turns the filter into query
 * parameters, reloads the bank names and opens the list in the object's own transaction. Edits are
 * posted in that same transaction, so Confirma can commit them and keep the list open, while
 * Cierra discards them and ends it. Amounts are stored unsigned by kind, and calculated fields
 * turn those of received invoices negative for display. Ejercicios and Contrapartes read through
 * short transactions of their own and leave the list alone.
 */
#include "treasury/EstadoFact.h"

#include "base/UtilidadesFormato.h"
#include "core/ContextoSesion.h"
#include "core/DModPrincipal.h"
#include "db/Query.h"
#include "db/Transaction.h"
#include "sales/DModFacturasComun.h"

using namespace facturas;

namespace treasury {

namespace {

// Settled per due date by movements not cancelled.
const char* const kPagado =
    "SELECT CV.EMPRESA, CV.VTOFACTIPO, CV.VTOFACANO, CV.VTOFACSERIE, CV.VTOFACNUMERO, CV.VTOCODIGOVENCIMIENTO, "
    "SUM(CV.IMPORTE) AS TOTALPAGADO FROM COBROVENCIMIENTO CV "
    "JOIN COBRO C ON C.EMPRESA = CV.EMPRESA AND C.CODIGO = CV.COBCODIGO AND COALESCE(C.CANCELADO, 0) = 0 "
    "WHERE CV.EMPRESA = :EMPRESA "
    "GROUP BY CV.EMPRESA, CV.VTOFACTIPO, CV.VTOFACANO, CV.VTOFACSERIE, CV.VTOFACNUMERO, CV.VTOCODIGOVENCIMIENTO";

// Filters both branches share; %1 is the invoice alias, %2 the due date alias, %3 the
// counterparty kind expression, %4 its code, %5 the invoice's NIF expression, %6 the settled
// sum as signed like the amount.
const char* const kFiltros =
    " AND (CAST(:ANO AS INTEGER) IS NULL OR %1.ANO >= CAST(:ANO AS INTEGER))"
    " AND (%1.FECHAVENCIMIENTO IS NULL OR ("
    "      (CAST(:VENCIMIENTODESDE AS DATE) IS NULL OR CAST(%2.VTOTEORICO AS DATE) >= CAST(:VENCIMIENTODESDE AS DATE))"
    "  AND (CAST(:VENCIMIENTOHASTA AS DATE) IS NULL OR CAST(%2.VTOTEORICO AS DATE) <= CAST(:VENCIMIENTOHASTA AS DATE))))"
    " AND (CAST(:CONTADOS AS INTEGER) IS NOT DISTINCT FROM 1 OR %2.VTOTEORICO IS DISTINCT FROM CAST(%1.FECHA AS DATE))"
    " AND (CAST(:CONTRACODIGO AS INTEGER) IS NULL"
    "   OR (%3 = CAST(:CONTRATIPO AS VARCHAR(25)) AND %4 = CAST(:CONTRACODIGO AS INTEGER))"
    "   OR (CAST(:AGRUPANIF AS INTEGER) IS NOT DISTINCT FROM 1 AND %5 = (SELECT FIRST 1 N.NIF FROM CLIACREPROVTRANS N"
    "       WHERE N.EMPRESA = %1.EMPRESA AND N.TIPO = CAST(:CONTRATIPO AS VARCHAR(25))"
    "         AND N.CODIGO = CAST(:CONTRACODIGO AS INTEGER))))"
    " AND (CAST(:SOLOPENDIENTES AS INTEGER) IS DISTINCT FROM 1"
    "   OR (%6 IS DISTINCT FROM %2.IMPORTE AND %1.PAGADO IS DISTINCT FROM 'T'))"
    " AND (CAST(:FECHADESDE AS DATE) IS NULL OR CAST(%1.FECHA AS DATE) >= CAST(:FECHADESDE AS DATE))"
    " AND (CAST(:FECHAHASTA AS DATE) IS NULL OR CAST(%1.FECHA AS DATE) <= CAST(:FECHAHASTA AS DATE))";

// The main, invoicing and payments contacts of the counterparty X: name, phone, mobile, e-mail.
// Read from the contact table of X's kind by its key (the union view would scan them).
const char* const kContactos[] = {"PRINCIPAL", "FACTURACION", "PAGOS"};

// Builds twelve columns, four fields for each of three contacts, as scalar subqueries on X. Both
// branches of the union insert the same text, which keeps their column count and order equal. An
// example of a resulting name is CONTACTOPAGOSEMAIL.
QString columnasContactos()
{
    // Joining NULL to a string gives NULL, so a missing part disappears along with its space. With
    // no title, 'Ana', 'Gil' and no second surname, the pieces give 'Ana Gil ' and TRIM removes
    // the last space.
    const QString nombre = QStringLiteral(
        "CAST(TRIM(COALESCE(T.TRATAMIENTO || ' ', '') || COALESCE(T.NOMBRE || ' ', '') || COALESCE(T.APELLIDO1 || ' ', '') "
        "|| COALESCE(T.APELLIDO2, '')) AS VARCHAR(250))");
    QStringList l;
    for (const char* c : kContactos) {
        // This column of X holds the number of the contact to look up in the contact table.
        const QString quien = QStringLiteral("X.CONTACTO") + QString::fromLatin1(c);
        for (const char* campo : {"NOMBRE", "TELEFONO", "MOVIL", "EMAIL"}) {
            const QString valor = QString::fromLatin1(campo) == QLatin1String("NOMBRE") ? nombre
                                                                                      : QStringLiteral("T.") + QString::fromLatin1(campo);
            // The ELSE takes the kinds other than 'Cliente' and 'Transportista'. It also takes an
            // invoice whose counterparty was not found: X is then NULL, the subquery matches no
            // row and the column comes out NULL.
            l << QStringLiteral(
                     "CASE X.TIPO "
                     "WHEN 'Cliente' THEN (SELECT %1 FROM CONTACTOS T WHERE T.EMPRESA = X.EMPRESA AND T.CODIGO = X.CODIGO "
                     "AND T.NUMCONTACTO = %2) "
                     "WHEN 'Transportista' THEN (SELECT %1 FROM TRANSPORTISTASCONTACTOS T WHERE T.EMPRESA = X.EMPRESA "
                     "AND T.TRANSPORTISTA = X.CODIGO AND T.CODIGO = %2) "
                     "ELSE (SELECT %1 FROM PROVEEDORESCONTACTOS T WHERE T.EMPRESA = X.EMPRESA AND T.PROVEEDOR = X.CODIGO "
                     "AND T.CODIGO = %2) END AS CONTACTO%3%4")
                     .arg(valor, quien, QString::fromLatin1(c), QString::fromLatin1(campo));
        }
    }
    // No comma follows the last column because the text is placed at the end of the SELECT list,
    // right before FROM.
    return l.join(QStringLiteral(", "));
}

// Joins both branches share: country and payment term of the counterparty X.
QString unionesComunes()
{
    // Relies on the aliases F and X, so it must come after both have been joined. The left joins
    // keep an invoice without country or payment term, and the final space separates this text
    // from the join that follows it.
    const QString s = QStringLiteral(
        "LEFT JOIN PAISES PA ON PA.CODIGO = X.PAISCODIGO "
        "LEFT JOIN FORMAPAGO FP ON FP.EMPRESA = F.EMPRESA AND FP.CODIGO = F.FORMAPAGO ");
    return s;
}

// Assembles the whole statement. The two branches are matched by position, so a column added,
// removed or moved in one needs the same change in the other.
QString sqlEstadoFact()
{
    // This branch names the columns of the result, which is why only it carries aliases. PAGOS is
    // left joined, so a due date without movements stays in the list with a NULL TOTALPAGADO. The
    // filters get their own arg call because their %1 and %2 are table aliases, while in the
    // SELECT those marks stand for the contact columns and the common joins. :EMITIDAS switches
    // the branch off only when it is 0; NULL leaves it on.
    const QString emitidas =
        QStringLiteral(
            "SELECT 1 AS TIPOFACTURA, F.EMPRESA, F.ANO, CAST(F.SERIE AS VARCHAR(4)) AS SERIE, F.NUMERO, V.CODIGOVENCIMIENTO, "
            "CAST(F.FECHA AS DATE) AS FECHA, CAST('Cliente' AS VARCHAR(25)) AS CONTRATIPO, F.CLICODIGO AS CONTRACODIGO, "
            "CAST(F.ANO || '/' || F.SERIE || '/' || F.NUMERO AS VARCHAR(40)) AS FACTURANUMERO, "
            "CAST(V.IMPORTE AS NUMERIC(18,2)) AS IMPORTE, CAST(F.TOTAL AS NUMERIC(18,2)) AS TOTALFACTURA, F.PAGADO, "
            "CAST(F.BASEIMPONIBLE AS NUMERIC(18,2)) AS BASEIMPONIBLE, CAST(F.IVATOTAL AS NUMERIC(18,2)) AS IVATOTAL, "
            "CAST(F.IRPFTOTAL AS NUMERIC(18,2)) AS IRPFTOTAL, "
            "CAST(SUBSTRING(F.OBSERVACIONES FROM 1 FOR 2048) AS VARCHAR(2048)) AS OBSERVACIONES, "
            "V.VTOTEORICO AS FECHAVENCIMIENTO, COALESCE(V.VTOREAL, CAST(F.FECHACOBRO AS DATE)) AS FECHACOBRO, "
            "F.FORMAPAGO, F.FECHASERVICIO, CAST(F.FECHAENVIO AS DATE) AS FECHAENVIO, F.CUENTABANCO AS CODIGOBANCO, "
            "X.NOMBRE AS CONTRANOMBRE, X.NIF AS CONTRANIF, X.CADUCIDADCERTIFICADO AS CONTRACADUCIDADCERTIFICADO, "
            "X.CADUCIDADCERTIFICADOSS AS CONTRACADUCIDADCERTIFICADOSS, B.ENTIDAD AS BANCOENTIDAD, "
            "CAST(P.TOTALPAGADO AS NUMERIC(18,2)) AS TOTALPAGADO, "
            "F.FECHAOPERACION, F.SIIESTADOREGISTRO, F.VTOSEGUNFACTURA, F.VTOSEGUNDOCUMENTACION, "
            "CAST(F.FECHAENVIO AS DATE) AS ENVIORECEPCION, F.ENVIODOCUMENTACION, "
            "X.PAISCODIGO AS CONTRAPAIS, CAST(COALESCE(PA.NOMBRE, X.PAIS) AS VARCHAR(250)) AS CONTRAPAISNOMBRE, "
            "FP.NOMBRE AS FORMAPAGOTEXTO, F.VIAJESINCIDENCIAS AS INCIDENCIASCUENTA, F.VIAJESINCIDENCIASPDTES AS INCIDENCIASPDTES, "
            "CAST(SUBSTRING(F.VIAJES FROM 1 FOR 1024) AS VARCHAR(1024)) AS VIAJES, "
            "CAST(SUBSTRING(F.VIAJESREFERENCIAS FROM 1 FOR 1024) AS VARCHAR(1024)) AS VIAJESREFERENCIAS, "
            "F.VTOANTICIPO, F.USUARIOPPALVIAJES, "
            "CAST(SUBSTRING(F.USUARIOSVIAJES FROM 1 FOR 1024) AS VARCHAR(1024)) AS USUARIOSVIAJES, "
            "CAST(U.FULLNAME AS VARCHAR(50)) AS USUARIOPPALVIAJESNOMBRE, "
            "%1 "
            "FROM FACVENCIMIENTO V "
            "JOIN FACTURAS F ON F.EMPRESA = V.EMPRESA AND F.ANO = V.FACANO AND F.SERIE = V.FACSERIE AND F.NUMERO = V.FACNUMERO "
            "LEFT JOIN CLIACREPROVTRANS X ON X.EMPRESA = F.EMPRESA AND X.TIPO = 'Cliente' AND X.CODIGO = F.CLICODIGO "
            "LEFT JOIN CUENTASBANCOSEMPRESA B ON B.EMPRESA = F.EMPRESA AND B.CODIGO = F.CUENTABANCO "
            "LEFT JOIN SEGURIDADUSERS U ON U.USERID = F.USUARIOPPALVIAJES "
            "%2"
            "LEFT JOIN PAGOS P ON P.EMPRESA = V.EMPRESA AND P.VTOFACTIPO = 'FAC' AND P.VTOFACANO = V.FACANO "
            "  AND P.VTOFACSERIE = V.FACSERIE AND P.VTOFACNUMERO = V.FACNUMERO AND P.VTOCODIGOVENCIMIENTO = V.CODIGOVENCIMIENTO "
            "WHERE V.EMPRESA = :EMPRESA AND CAST(:EMITIDAS AS INTEGER) IS DISTINCT FROM 0")
              .arg(columnasContactos(), unionesComunes())
        + QString::fromLatin1(kFiltros).arg(QStringLiteral("F"), QStringLiteral("V"), QStringLiteral("'Cliente'"),
                                             QStringLiteral("F.CLICODIGO"), QStringLiteral("F.CLINIFCIF"),
                                             QStringLiteral("COALESCE(P.TOTALPAGADO, 0)"));
    // The typed NULLs fill the positions of VTOANTICIPO and the trip users, which this branch does
    // not supply. Movements on received invoices carry the opposite sign, so the settled sum is
    // negated before it is compared: for a due date of 100, movements adding up to -100 give 100
    // and it no longer counts as pending. The NIF comes from the counterparty X here, whereas
    // issued invoices use the one on the invoice.
    const QString recibidas =
        QStringLiteral(
            "SELECT 2, F.EMPRESA, F.ANO, F.SERIE, F.NUMERO, V.CODIGOVENCIMIENTO, "
            "CAST(F.FECHA AS DATE), F.TIPOPROVEEDOR, F.ACREPROVCODIGO, CAST(F.FACTURANUMERO AS VARCHAR(40)), "
            "CAST(V.IMPORTE AS NUMERIC(18,2)), CAST(F.TOTAL AS NUMERIC(18,2)), F.PAGADO, "
            "CAST(F.BASEIMPONIBLE AS NUMERIC(18,2)), CAST(F.IVATOTAL AS NUMERIC(18,2)), "
            "CAST(F.RETENCIONTOTAL AS NUMERIC(18,2)), "
            "CAST(SUBSTRING(F.OBSERVACIONES FROM 1 FOR 2048) AS VARCHAR(2048)), "
            "V.VTOTEORICO, V.VTOREAL, "
            "F.FORMAPAGO, F.FECHASERVICIO, CAST(F.FECHARECEPCION AS DATE), F.CODIGOBANCO, "
            "X.NOMBRE, X.NIF, X.CADUCIDADCERTIFICADO, X.CADUCIDADCERTIFICADOSS, B.ENTIDAD, "
            "CAST(P.TOTALPAGADO AS NUMERIC(18,2)), "
            "F.FECHAOPERACION, F.SIIESTADOREGISTRO, F.VTOSEGUNFACTURA, F.VTOSEGUNDOCUMENTACION, "
            "F.FECHARECEPCION, F.FECHARECEPCION, "
            "X.PAISCODIGO, CAST(COALESCE(PA.NOMBRE, X.PAIS) AS VARCHAR(250)), "
            "FP.NOMBRE, F.VIAJESINCIDENCIAS, F.VIAJESINCIDENCIASPDTES, "
            "CAST(SUBSTRING(F.VIAJES FROM 1 FOR 1024) AS VARCHAR(1024)), "
            "CAST(SUBSTRING(F.VIAJESREFERENCIAS FROM 1 FOR 1024) AS VARCHAR(1024)), "
            "CAST(NULL AS DATE), CAST(NULL AS INTEGER), CAST(NULL AS VARCHAR(1024)), CAST(NULL AS VARCHAR(50)), "
            "%1 "
            "FROM FACRECVENCIMIENTO V "
            "JOIN FACTURASAJENAS F ON F.EMPRESA = V.EMPRESA AND F.ANO = V.FACRECANO AND F.SERIE = V.FACRECSERIE "
            "  AND F.NUMERO = V.FACRECNUMERO "
            "LEFT JOIN CLIACREPROVTRANS X ON X.EMPRESA = F.EMPRESA AND X.TIPO = F.TIPOPROVEEDOR AND X.CODIGO = F.ACREPROVCODIGO "
            "LEFT JOIN CUENTASBANCOSEMPRESA B ON B.EMPRESA = F.EMPRESA AND B.CODIGO = F.CODIGOBANCO "
            "%2"
            "LEFT JOIN PAGOS P ON P.EMPRESA = V.EMPRESA AND P.VTOFACTIPO = 'REC' AND P.VTOFACANO = V.FACRECANO "
            "  AND P.VTOFACSERIE = V.FACRECSERIE AND P.VTOFACNUMERO = V.FACRECNUMERO "
            "  AND P.VTOCODIGOVENCIMIENTO = V.CODIGOVENCIMIENTO "
            "WHERE V.EMPRESA = :EMPRESA AND CAST(:RECIBIDAS AS INTEGER) IS DISTINCT FROM 0")
              .arg(columnasContactos(), unionesComunes())
        + QString::fromLatin1(kFiltros).arg(QStringLiteral("F"), QStringLiteral("V"), QStringLiteral("F.TIPOPROVEEDOR"),
                                             QStringLiteral("F.ACREPROVCODIGO"), QStringLiteral("X.NIF"),
                                             QStringLiteral("-COALESCE(P.TOTALPAGADO, 0)"));
    // The settled sums are defined once and joined by both branches. The final ORDER BY applies to
    // the whole union: kind, company, year, series, number and due date code, the six columns that
    // also identify a row for UPDATEESTADOFACT.
    return QStringLiteral("WITH PAGOS AS (") + QString::fromLatin1(kPagado) + QStringLiteral(") ") + emitidas
           + QStringLiteral(" UNION ALL ") + recibidas + QStringLiteral(" ORDER BY 1, 2, 3, 4, 5, 6");
}

// Gives the calculated fields an amount they can compute with even when the column is null, as
// TOTALPAGADO is for a due date with no movements.
Currency importe(const db::RecordSet& r, const char* campo)
{
    const QVariant v = r.value(QString::fromLatin1(campo));
    return nulo(v) ? Currency() : v.value<Currency>();
}

// The 2 is the literal that the received branch selects as TIPOFACTURA; issued invoices carry 1.
// The signs of the calculated amounts depend on it.
bool recibida(const db::RecordSet& r)
{
    return r.value(QStringLiteral("TIPOFACTURA")).toInt() == 2;
}

} // namespace

// A null or a count below 1 is taken as none. With 3 incidents and 0 pending the result is 1, with
// 3 and 2 pending it is 2, and with no incidents the pending count is not looked at.
int TDMEstadoFact::Incidencias(const QVariant& cuenta, const QVariant& pendientes)
{
    if (nulo(cuenta) || cuenta.toInt() < 1) return 0;
    return nulo(pendientes) || pendientes.toInt() < 1 ? 1 : 2;
}

// RefrescaGrid puts a refusing validator on the stored fields not named here. A field added to
// this list must also be a parameter of the update statement, or its edits would not be sent to
// the procedure.
QStringList TDMEstadoFact::CamposEditables()
{
    return {QStringLiteral("FECHAVENCIMIENTO"), QStringLiteral("OBSERVACIONES"), QStringLiteral("CODIGOBANCO")};
}

TDMEstadoFact::TDMEstadoFact(TContextoSesion& sesion, QObject* parent)
    : QObject(parent), sesion_(&sesion),
      transaccion_(std::make_unique<db::Transaction>(sesion.Conexion(), db::Isolation::ReadCommitted))
{
    setObjectName(QStringLiteral("DMEstadoFact"));
    lista_.setSelectSql(sqlEstadoFact());
    lista_.setParam(kEmpresa, sesion.EmpresaCodigo());
    // Starting values match the defaults of TFiltroEstadoFact: both kinds, only pending due dates,
    // and those falling on the invoice date included.
    lista_.setParam(QStringLiteral("EMITIDAS"), 1);
    lista_.setParam(QStringLiteral("RECIBIDAS"), 1);
    lista_.setParam(QStringLiteral("SOLOPENDIENTES"), 1);
    lista_.setParam(QStringLiteral("CONTADOS"), 1);
    // A null parameter turns its condition off, since the SQL tests each for NULL or for the value
    // 1. RefrescaGrid does not set FECHADESDE and FECHAHASTA, so they keep what is given here
    // unless a caller changes them on the record set.
    for (const char* p : {"ANO", "VENCIMIENTODESDE", "VENCIMIENTOHASTA", "CONTRACODIGO", "CONTRATIPO", "AGRUPANIF",
                          "FECHADESDE", "FECHAHASTA"})
        lista_.setParam(QString::fromLatin1(p), QVariant());
    // The OLD_ parameters identify the row by its key, and the rest carry the current values.
    // PAGADO and FECHACOBRO are passed too, although the validators refuse edits to them.
    lista_.setUpdateSql(QStringLiteral(
        "EXECUTE PROCEDURE UPDATEESTADOFACT(:OLD_EMPRESA, :OLD_TIPOFACTURA, :OLD_ANO, :OLD_SERIE, :OLD_NUMERO, "
        ":OLD_CODIGOVENCIMIENTO, :FECHAVENCIMIENTO, :PAGADO, :FECHACOBRO, :OBSERVACIONES, :CODIGOBANCO)"));
    // Using the transaction the list is read in lets a single commit or rollback in Confirma
    // settle the posted edits.
    lista_.setWriteTransaction(transaccion_.get());

    using db::FieldType;
    lista_.addCalculatedField({QStringLiteral("TIPOFACTURASTRING"), FieldType::String, 10}, {}, [](const db::RecordSet& r) {
        return QVariant(recibida(r) ? QStringLiteral("Recibida") : QStringLiteral("Emitida"));
    });
    // Only the shown amount changes sign: a received IMPORTE of 100 gives -100 here, while IMPORTE
    // itself stays at 100 for the filters and the pending sum.
    lista_.addCalculatedField({QStringLiteral("TOTALIMPORTE"), FieldType::Currency}, {}, [](const db::RecordSet& r) {
        const Currency c = importe(r, "IMPORTE");
        return QVariant::fromValue(recibida(r) ? -c : c);
    });
    lista_.addCalculatedField({QStringLiteral("TOTALIVA"), FieldType::Currency}, {}, [](const db::RecordSet& r) {
        const Currency c = importe(r, "IVATOTAL");
        return QVariant::fromValue(recibida(r) ? -c : c);
    });
    // An issued due date of 100 with 40 settled leaves 100 - 40 = 60. For a received one the
    // movements add up to -40, so -(-40 + 100) gives -60, and it reaches zero once they add up to
    // -100.
    lista_.addCalculatedField({QStringLiteral("IMPORTEPENDIENTE"), FieldType::Currency}, {}, [](const db::RecordSet& r) {
        const Currency i = importe(r, "IMPORTE"), p = importe(r, "TOTALPAGADO");
        return QVariant::fromValue(recibida(r) ? -(p + i) : i - p);
    });
    // The limit depends on the payment term and the service date. A null FORMAPAGO converts to 0
    // before the call.
    lista_.addCalculatedField({QStringLiteral("FECHALIMITEPAGO"), FieldType::Date}, {}, [](const db::RecordSet& r) {
        return comoVariante(TDMPrincipal::CalculaFechaLimitePago(r.value(QStringLiteral("FORMAPAGO")).toInt(),
                                                                 comoFecha(r.value(QStringLiteral("FECHASERVICIO")))));
    });
    lista_.addCalculatedField({QStringLiteral("INCIDENCIAS"), FieldType::Integer}, {}, [](const db::RecordSet& r) {
        return QVariant(Incidencias(r.value(QStringLiteral("INCIDENCIASCUENTA")), r.value(QStringLiteral("INCIDENCIASPDTES"))));
    });
    const QList<QPair<const char*, const char*>> etiquetas{
        {"TIPOFACTURASTRING", "Tipo fact."}, {"FECHA", "Fecha fact."}, {"CONTRACODIGO", "Cód. contrap."},
        {"FACTURANUMERO", "Factura"}, {"TOTALIMPORTE", "Importe"}, {"TOTALIVA", "IVA"}, {"IMPORTEPENDIENTE", "Pendiente"},
        {"IRPFTOTAL", "Retención"}, {"FECHAVENCIMIENTO", "Vto. teórico"}, {"FECHACOBRO", "Cobro"}, {"FECHAENVIO", "Envío"},
        {"CODIGOBANCO", "Banco"}, {"TOTALPAGADO", "Pagado"}, {"FECHALIMITEPAGO", "Límite pago"},
        {"CONTRANOMBRE", "Contraparte"}, {"CONTRACADUCIDADCERTIFICADO", "Cad. certificado"},
        {"CONTRACADUCIDADCERTIFICADOSS", "Cad. certificado S.S."}, {"OBSERVACIONES", "Observaciones"},
        {"PAGADO", "Pagada"}, {"BASEIMPONIBLE", "Base imponible"}, {"TOTALFACTURA", "Total factura"},
        {"FECHAOPERACION", "Fecha operación"}, {"SIIESTADOREGISTRO", "SII: Estado"}, {"VTOSEGUNFACTURA", "Vto. s/factura"},
        {"VTOSEGUNDOCUMENTACION", "Vto. s/documentación"}, {"ENVIORECEPCION", "Envío/Recepción"},
        {"ENVIODOCUMENTACION", "Envío documentación"}, {"CONTRANIF", "NIF"}, {"CONTRAPAIS", "País"},
        {"CONTRAPAISNOMBRE", "Nombre país"}, {"BANCOENTIDAD", "Entidad"}, {"FORMAPAGO", "Cód. forma pago"},
        {"FORMAPAGOTEXTO", "Forma de pago"}, {"FECHASERVICIO", "Fecha servicio"}, {"INCIDENCIASCUENTA", "Nº incidencias"},
        {"INCIDENCIASPDTES", "Incidencias pdtes."}, {"INCIDENCIAS", "Incidencias"}, {"VIAJES", "Viajes"},
        {"VIAJESREFERENCIAS", "Referencias viajes"}, {"VTOANTICIPO", "Vto. anticipo"}, {"USUARIOPPALVIAJES", "Cód. usuario"},
        {"USUARIOSVIAJES", "Usuarios viajes"}, {"USUARIOPPALVIAJESNOMBRE", "Usuario"}, {"ANO", "Año"}, {"SERIE", "Serie"},
        {"NUMERO", "Número"}, {"CODIGOVENCIMIENTO", "Vto."}, {"IVATOTAL", "IVA factura"}};
    // The field names put together here must match the aliases made by columnasContactos.
    // CONTACTOPAGOSEMAIL, for instance, gets the label "E-mail pagos".
    for (const char* c : {"PRINCIPAL", "FACTURACION", "PAGOS"}) {
        const QString quien = QString::fromLatin1(c) == QLatin1String("PRINCIPAL") ? QStringLiteral("principal")
            : QString::fromLatin1(c) == QLatin1String("FACTURACION")                ? QStringLiteral("facturación")
                                                                                     : QStringLiteral("pagos");
        for (const auto& [campo, titulo] : {std::pair{"NOMBRE", "Contacto"}, std::pair{"TELEFONO", "Teléfono"},
                                            std::pair{"MOVIL", "Móvil"}, std::pair{"EMAIL", "E-mail"}})
            lista_.setLabel(QStringLiteral("CONTACTO%1%2").arg(QString::fromLatin1(c), QString::fromLatin1(campo)),
                            QString::fromUtf8(titulo) + u' ' + quien);
    }
    // The bank shows the company account's entity.
    lista_.onGetText(QStringLiteral("CODIGOBANCO"), [this](const db::RecordSet&, const QVariant& v) {
        if (nulo(v)) return QString();
        // The lookup happens when the text is asked for, so it uses the names from the latest
        // RefrescaGrid.
        const auto it = bancos_.constFind(v.toInt());
        // An account that is not in the table, or has an empty entity, shows its code: 7 appears
        // as "7".
        return it == bancos_.constEnd() || it->isEmpty() ? v.toString() : *it;
    });
    for (const auto& [campo, etiqueta] : etiquetas) lista_.setLabel(QString::fromLatin1(campo), QString::fromUtf8(etiqueta));
    // Shown with two decimals. A null amount is left blank, which tells a due date with no
    // movements from one whose movements add up to zero.
    for (const char* campo : {"IMPORTE", "TOTALFACTURA", "BASEIMPONIBLE", "IVATOTAL", "IRPFTOTAL", "TOTALPAGADO",
                              "TOTALIMPORTE", "TOTALIVA", "IMPORTEPENDIENTE"})
        lista_.onGetText(QString::fromLatin1(campo), [](const db::RecordSet&, const QVariant& v) {
            return nulo(v) ? QString() : FormateaImporte(v.value<Currency>(), 2);
        });
    // Blank observations are stored empty.
    lista_.onSetText(QStringLiteral("OBSERVACIONES"), [](db::RecordSet&, const QString& texto) {
        // Text of spaces alone becomes null; other text is kept as typed, outer spaces included.
        return texto.trimmed().isEmpty() ? QVariant() : QVariant(texto);
    });
}

TDMEstadoFact::~TDMEstadoFact()
{
    // Unposted or uncommitted changes are lost here, so Confirma has to be called first to keep
    // them.
    Cierra();
}

void TDMEstadoFact::RefrescaGrid(const TFiltroEstadoFact& f)
{
    const bool todosAnos = f.ano.isEmpty() || f.ano == QStringLiteral("Todos");
    // The old rows are released before the parameters change. An edit that has not been posted
    // should be settled through Confirma beforehand.
    lista_.close();
    // The query uses the year as a lower limit on the invoice's ANO: "2024" brings invoices of
    // 2024 and of later years.
    lista_.setParam(QStringLiteral("ANO"), todosAnos ? QVariant() : QVariant(f.ano.toInt()));
    // The SQL looks at the kind only together with a code, because codes are matched within their
    // kind. With an empty code neither condition restricts the list.
    lista_.setParam(QStringLiteral("CONTRATIPO"), f.contraTipo);
    lista_.setParam(QStringLiteral("CONTRACODIGO"), f.contraCodigo.trimmed().isEmpty() ? QVariant()
                                                                                         : QVariant(f.contraCodigo.toInt()));
    // When on, it also admits invoices whose NIF equals that of the chosen counterparty, so a
    // company recorded both as customer and as supplier appears under both.
    lista_.setParam(QStringLiteral("AGRUPANIF"), f.agrupaNIF ? QVariant(1) : QVariant());
    // These flags are 1 or null, as the SQL compares them with 1. Without CONTADOS, a due date
    // equal to the invoice date is left out.
    lista_.setParam(QStringLiteral("SOLOPENDIENTES"), f.soloPendientes ? QVariant(1) : QVariant());
    lista_.setParam(QStringLiteral("CONTADOS"), f.contados ? QVariant(1) : QVariant());
    // These two need an explicit 0 to leave a kind out, because the query includes the branch for
    // anything distinct from 0, null too.
    lista_.setParam(QStringLiteral("EMITIDAS"), f.emitidas ? 1 : 0);
    lista_.setParam(QStringLiteral("RECIBIDAS"), f.recibidas ? 1 : 0);
    // Both ends are inclusive and apply to the theoretical due date. An invoice with no
    // FECHAVENCIMIENTO of its own passes whatever the range.
    lista_.setParam(QStringLiteral("VENCIMIENTODESDE"), comoVariante(f.vencimientoDesde));
    lista_.setParam(QStringLiteral("VENCIMIENTOHASTA"), comoVariante(f.vencimientoHasta));
    bancos_.clear();
    {
        // Read before the list opens, so that the CODIGOBANCO text handler already finds the names
        // when rows are shown.
        db::Query q(*transaccion_, QStringLiteral("SELECT CODIGO, ENTIDAD FROM CUENTASBANCOSEMPRESA WHERE EMPRESA = :E"));
        q.bind(QStringLiteral("E"), sesion_->EmpresaCodigo());
        q.execute();
        while (q.next()) bancos_.insert(q.field(0).asInt(), q.field(1).asString());
        q.close();
    }
    // The transaction is left active after reading, because later posts are written through it.
    // Confirma or Cierra deals with it.
    lista_.open(*transaccion_);
    lista_.fetchAll();
    // Only what UPDATEESTADOFACT stores may change.
    if (validaciones_) return;
    // The validators stay on lista_ between openings, so they are added only the first time. It
    // happens after opening, when the list's fields are asked for by name.
    validaciones_ = true;
    const QStringList editables = CamposEditables();
    // Calculated fields are passed over because they are not stored. For the others outside
    // CamposEditables, the handler throws db::Refused with the column's label, which stops the
    // change before it reaches the record.
    for (const QString& campo : lista_.fieldNames())
        if (!editables.contains(campo) && !lista_.fieldDef(campo).calculated)
            lista_.onValidate(campo, [campo](db::RecordSet& r, const QVariant&) {
                throw db::Refused(QStringLiteral("El campo %1 no se puede modificar.").arg(r.fieldDef(campo).displayLabel()));
            });
}

void TDMEstadoFact::Confirma()
{
    try {
        // A row still being edited is posted first; otherwise the commit would leave its changes
        // out.
        if (lista_.isOpen() && lista_.state() != db::RecordSet::State::Browse) lista_.post();
        // The retaining commit makes the changes permanent but keeps the transaction context, so
        // the list can stay open and go on being edited.
        if (transaccion_->isActive()) transaccion_->commitRetaining();
    } catch (...) {
        // If the post failed, the row is still in edit and has to be cancelled before the
        // rollback. If the commit failed, the list is already in Browse and only the rollback
        // applies.
        if (lista_.isOpen() && lista_.state() != db::RecordSet::State::Browse) lista_.cancel();
        if (transaccion_->isActive()) transaccion_->rollbackRetaining();
        throw;
    }
}

// Runs from the edit outwards: cancel the row, close the list, then roll back the transaction it
// was read in. Each step checks its state, so a second call does nothing.
void TDMEstadoFact::Cierra()
{
    if (lista_.isOpen()) {
        if (lista_.state() != db::RecordSet::State::Browse) lista_.cancel();
        lista_.close();
    }
    if (transaccion_->isActive()) transaccion_->rollback();
}

// UNION removes duplicates, so a year found in both issued and received due dates is returned
// once. Due dates without a theoretical date are skipped, and with none at all the list is empty.
QStringList TDMEstadoFact::Ejercicios()
{
    QStringList anos;
    // A separate transaction lets the years be read at any moment without starting, committing or
    // rolling back the one that holds the list's edits.
    db::Transaction t(sesion_->Conexion(), db::TransactionOptions{db::Isolation::ReadCommitted, true});
    db::Query q(t, QStringLiteral(
                       "SELECT DISTINCT ANO FROM (SELECT EXTRACT(YEAR FROM VTOTEORICO) AS ANO FROM FACVENCIMIENTO "
                       "WHERE EMPRESA = :E AND VTOTEORICO IS NOT NULL UNION SELECT EXTRACT(YEAR FROM VTOTEORICO) "
                       "FROM FACRECVENCIMIENTO WHERE EMPRESA = :E AND VTOTEORICO IS NOT NULL) ORDER BY 1"));
    q.bind(QStringLiteral("E"), sesion_->EmpresaCodigo());
    q.execute();
    while (q.next()) anos << QString::number(q.field(0).asInt());
    q.close();
    t.commit();
    return anos;
}

// Reads the whole view for the session's company, with no filter by kind. The same code may appear
// under several kinds, so a row is identified by tipo and codigo together.
QList<TDMEstadoFact::TContraparte> TDMEstadoFact::Contrapartes()
{
    QList<TContraparte> l;
    db::Transaction t(sesion_->Conexion(), db::TransactionOptions{db::Isolation::ReadCommitted, true});
    db::Query q(t, QStringLiteral("SELECT TIPO, CODIGO, NOMBRE, NIF FROM CLIACREPROVTRANS WHERE EMPRESA = :E "
                                  "ORDER BY EMPRESA, TIPO, CODIGO, NOMBRE"));
    q.bind(QStringLiteral("E"), sesion_->EmpresaCodigo());
    q.execute();
    // The values fill TContraparte in the order its members are declared, so the SELECT list and
    // the struct must change together.
    while (q.next())
        l.append({q.field(0).asString(), q.field(1).asInt(), q.field(2).asString(), q.field(3).asString()});
    q.close();
    t.commit();
    return l;
}

} // namespace treasury
