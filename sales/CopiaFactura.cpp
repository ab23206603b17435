/*
 * Copies issued invoices, one or more times each, into the same or another company. CopiaFacturas
 * checks the options, opens one transaction and works out date, series, customer, branch, due date
 * and next number for each source invoice. For each copy it then inserts the header, inserts the
 * lines, recalculates the totals and creates the due item, and that order matters because each
 * step reads what the earlier ones wrote. The helpers take the same transaction, so they see rows
 * not yet committed. An error at any point rolls back the whole batch, and the list of copies is
 * returned just after the commit.
 */
#include "sales/CopiaFactura.h"

#include "base/Excepciones.h"
#include "core/ContextoSesion.h"
#include "core/DModCatalogo.h"
#include "core/DModPrincipal.h"
#include "core/Empresa.h"
#include "db/Error.h"
#include "db/Query.h"
#include "db/RecordSet.h"
#include "db/Transaction.h"
#include "sales/FacturaTotales.h"

namespace sales {

namespace {

// Goes through UTF-8 because the user messages contain accented letters.
QString c(const char* s) { return QString::fromUtf8(s); }

// Series A, year 2024 and number 37 give A/2024/00037. Numbers over five digits are shown in full.
QString codigo(int ano, const QString& serie, int numero)
{
    return QStringLiteral("%1/%2/%3").arg(serie.trimmed()).arg(ano).arg(numero, 5, 10, QLatin1Char('0'));
}

// Returns the first column of the first row as text. No row and a NULL column both give a null
// QVariant, so callers test existence with isNull, or use toInt and get 0.
QVariant escalar(db::Transaction& t, const QString& sql, const QVariantMap& p)
{
    db::Query q(t, sql);
    for (auto it = p.cbegin(); it != p.cend(); ++it) q.bindVariant(it.key(), it.value());
    q.execute();
    QVariant v;
    if (q.next() && !q.field(0).isNull()) v = q.field(0).asString();
    q.close();
    return v;
}

// Columns copied as they are (payment, amounts, texts, SII keys).
const char* const kCopiadas =
    "FORMAPAGO, BASE1, BASE2, BASE3, BASE4, IVA1, IVA2, IVA3, IVA4, TIPOIVA1, TIPOIVA2, TIPOIVA3, TIPOIVA4, TOTAL, PROCEDENCIA, "
    "OBSERVACIONES, SUBTOTAL1, SUBTOTAL2, SUBTOTAL3, SUBTOTAL4, DESCUENTO, IVATOTAL, BASEIMPONIBLE, SUBTOTAL, CLIPAIS, RE, RE1, RE2, "
    "RE3, RE4, RETOTAL, CUENTABANCO, TITULO, TOTALSUPLIDO, IRPF, IRPFTOTAL, TOTALDIVISA, SIITIPOFACTURA, SIICLAVEREGIMENESPECIAL, "
    "SIICAUSAEXENCION, SIIDESCRIPCIONOPERACION, LINEARESUMEN, TOTALSEGURO, DESCUENTOIMPORTE1, DESCUENTOIMPORTE2, DESCUENTOIMPORTE3, "
    "DESCUENTOIMPORTE4, TIPOIMPUESTO1, TIPOIMPUESTO2, TIPOIMPUESTO3, TIPOIMPUESTO4, TOTALIMPUESTO1, TOTALIMPUESTO2, TOTALIMPUESTO3, "
    "TOTALIMPUESTO4, SIIINFORMAR";
// Columns kept only for the same customer (its addresses, bank and own code for the invoice).
const char* const kDelCliente =
    "ENVIOTIPOVIA, ENVIODIRECCION, ENVIONUMERO, ENVIOPUERTA, ENVIOESCALERA, ENVIOLOCALIDAD, ENVIOPROVINCIA, ENVIOCODPOSTAL, "
    "ENVIOPAIS, BANCOCLIENTE, CODIGOSEGUNCLIENTE, DELEGACION";
// Used both as the target columns and as the selected ones, so the two sides of the line insert
// cannot get out of step. The key columns are left out because they take new values.
const char* const kLineas =
    "CODIGOLINEA, ORDEN, CONCEPTO, UNIDADES, PRECIO, SUBTOTAL, DESCUENTO, SEGURO, IMPORTE, TIPOIVA, SUPLIDO, IMPRIMIBLE, BARCODE, "
    "ARTCODIGO, REFERENCIA, TIPOCONCEPTO, DESCUENTOIMPORTE, TIPOIMPUESTO, TIPOUNIDADES";

// What the copy needs to know about the source before inserting. The remaining columns are copied
// inside the database by INSERT ... SELECT.
struct Origen {
    QDate fecha;
    QString serie;
    int cliente = 0, formaPago = 0;
    // Stays null when the source has no branch.
    QVariant delegacionPropia;
    QStringList titular;  // CLIRAZONSOCIAL, CLIDIRECCION, CLICODIGOPOSTAL, CLILOCALIDAD, CLIPROVINCIA, CLINIFCIF
};

const QStringList kTitular{c("CLIRAZONSOCIAL"), c("CLIDIRECCION"), c("CLICODIGOPOSTAL"), c("CLILOCALIDAD"), c("CLIPROVINCIA"),
                           c("CLINIFCIF")};

// Reads one source invoice by its full key. The order of the selected columns matters, as they are
// read by position.
Origen leeOrigen(db::Transaction& t, int empresa, const TIdFactura& id)
{
    db::Query q(t, c("SELECT FECHA, SERIE, CLICODIGO, FORMAPAGO, DELEGACIONPROPIA, CLIRAZONSOCIAL, CLIDIRECCION, CLICODIGOPOSTAL, "
                     "CLILOCALIDAD, CLIPROVINCIA, CLINIFCIF FROM FACTURAS WHERE EMPRESA = :E AND ANO = :A AND SERIE = :S AND NUMERO = :N"));
    q.bind(c("E"), empresa).bind(c("A"), id.Ano).bind(c("S"), id.Serie).bind(c("N"), id.Numero);
    q.execute();
    // A selected invoice may have been deleted since, and this stops the whole batch.
    if (!q.next()) throw EVelmora(c("No existe la factura %1.").arg(codigo(id.Ano, id.Serie, id.Numero)));
    Origen o;
    o.fecha = q.field(0).asDate();
    o.serie = q.field(1).asString();
    o.cliente = q.field(2).asInt();
    o.formaPago = q.field(3).asInt();
    if (!q.field(4).isNull()) o.delegacionPropia = q.field(4).asInt();
    // Fields 5 to 10 are the six holder columns, in the order the insert expects for T0 to T5.
    for (int i = 5; i < 11; ++i) o.titular << q.field(i).asString();
    q.close();
    return o;
}

} // namespace

// Names the invoice when there is exactly one; an empty list gets the general text too.
QString TextoCopiaFacturas(const QList<TIdFactura>& facturas)
{
    if (facturas.size() == 1)
        return c("copia(s) de la factura ") + codigo(facturas.first().Ano, facturas.first().Serie, facturas.first().Numero);
    return c("copia(s) de las facturas seleccionadas");
}

// Throws EVelmora with a text for the user when an option is invalid or something fails. All
// copies are made or none.
QList<TFacturaCopiada> CopiaFacturas(TContextoSesion& sesion, const QList<TIdFactura>& facturas, const TOpcionesCopiaFactura& o)
{
    // The options are checked before the transaction opens, so a refusal here needs no rollback.
    if (o.copias < 1 || o.copias > 99) throw EVelmora(c("El número de copias debe estar entre 1 y 99."));
    if (!o.copiarFechaOriginal && !o.fecha.isValid()) throw EVelmora(c("Debe indicar la fecha de las facturas."));
    // The series is cast to VARCHAR(2) in the inserts below.
    if (o.serie.trimmed().size() > 2) throw EVelmora(c("La serie no puede tener más de dos caracteres."));
    const int origen = sesion.EmpresaCodigo();
    QList<TFacturaCopiada> hechas;
    db::Transaction t(sesion.Conexion(), db::TransactionOptions{db::Isolation::ReadCommitted});
    try {
        if (escalar(t, c("SELECT CODIGO FROM EMPRESAS WHERE CODIGO = :E"), {{c("E"), o.empresa}}).isNull())
            throw EVelmora(c("La empresa de destino no existe."));
        // The current company's settings are already in the session; another company's are read
        // from the database.
        const TAjustesEmpresa destino =
            o.empresa == origen ? sesion.Empresa() : LeeAjustesEmpresa(sesion.Conexion(), o.empresa);
        // A company may use the customer list of another one. Zero or less means it uses its own.
        const int clientesDestino = destino.EmpresaClientesEmpresa > 0 ? destino.EmpresaClientesEmpresa : o.empresa;
        const int clientesOrigen = sesion.EmpresaClientesEmpresa() > 0 ? sesion.EmpresaClientesEmpresa() : origen;

        // The chosen customer's holder data, from the destination's customers.
        QStringList titularElegido;
        // Zero means that each copy keeps its source's customer. A chosen customer is read once,
        // before the loop, and serves all the copies.
        if (o.cliente != 0) {
            db::Query q(t, c("SELECT RAZONSOCIAL, DIRECCION, CODPOSTAL, LOCALIDAD, PROVINCIA, NIF FROM CLIENTES "
                             "WHERE EMPRESA = :E AND CODIGO = :C"));
            q.bind(c("E"), clientesDestino).bind(c("C"), o.cliente);
            q.execute();
            if (!q.next()) throw EVelmora(c("El cliente %1 no existe en la empresa de destino.").arg(o.cliente));
            // Same order as Origen::titular, since either list may fill T0 to T5.
            for (int i = 0; i < 6; ++i) titularElegido << q.field(i).asString();
            q.close();
        }
        // Read once and passed unchanged to each recalculation.
        QList<int> tiposActivos;
        {
            db::Query q(t, c("SELECT CODIGO FROM TIPOIMPUESTO WHERE ACTIVADO = 1 ORDER BY NOMBRE"));
            q.execute();
            while (q.next()) tiposActivos << q.field(0).asInt();
            q.close();
        }

        for (const TIdFactura& id : facturas) {
            // The source is looked up in the session's company, whatever the destination.
            const Origen src = leeOrigen(t, origen, id);
            const QDate fecha = o.copiarFechaOriginal ? src.fecha : o.fecha;
            // Can fail just when original dates are kept, because a date given in the options was
            // checked above.
            if (!fecha.isValid()) throw EVelmora(c("La factura %1 no tiene fecha.").arg(codigo(id.Ano, id.Serie, id.Numero)));
            // The year in the key comes from the copy's date: an invoice of 2023 copied with a
            // date in 2024 is numbered in 2024.
            const int ano = fecha.year();
            const QString serie = o.serie.trimmed().isEmpty() ? src.serie : o.serie.trimmed();
            const int cliente = o.cliente != 0 ? o.cliente : src.cliente;
            const QStringList titular = o.cliente != 0 ? titularElegido : src.titular;
            // Addresses, bank and delegation of the customer only when the customer is the same one.
            const bool mismoCliente = cliente == src.cliente && clientesDestino == clientesOrigen;

            // Own branch: the source's when the destination has it; required ones are refused.
            QVariant delegacion;
            // Zero counts as no branch. The branch is looked up under the company that owns the
            // destination's customers.
            if (!src.delegacionPropia.isNull() && src.delegacionPropia.toInt() != 0
                && !escalar(t, c("SELECT CODIGO FROM DELEGACIONES WHERE EMPRESA = :E AND CODIGO = :C"),
                            {{c("E"), clientesDestino}, {c("C"), src.delegacionPropia}}).isNull())
                delegacion = src.delegacionPropia;
            if (delegacion.isNull() && destino.EmpresaFacturaDelegacionObligatoria)
                throw EVelmora(c("La copia de la factura %1 no tiene una delegación válida en la empresa de destino.")
                                   .arg(codigo(id.Ano, id.Serie, id.Numero)));

            // Due date: the customer's payment days and the payment term, in the current company
            // through the shared lookups, else the term's days of the destination company.
            QDate vence;
            // Without the main data module, the current company also takes the simpler calculation
            // below.
            TDMPrincipal* dm = DMPrincipal();
            if (dm && o.empresa == origen) {
                vence = dm->CalculaVencimientoEmitida(cliente, src.formaPago, fecha);
            } else {
                const QVariant dias = escalar(t, c("SELECT DIASVENCIMIENTO FROM FORMAPAGO WHERE EMPRESA = :E AND CODIGO = :C"),
                                              {{c("E"), o.empresa}, {c("C"), src.formaPago}});
                // A term of 30 days from 1 March gives 31 March. An unknown payment term reads as
                // null, so 0 days, and the invoice is due on its own date.
                vence = fecha.addDays(dias.toInt());
            }

            // With 120 as the highest number, two copies get 121 and 122. The query sees this
            // transaction's own inserts, so the next source with the same year and series starts
            // at 123. An empty series gives null, so 0, and starts at 1.
            int numero = escalar(t, c("SELECT MAX(NUMERO) FROM FACTURAS WHERE EMPRESA = :E AND ANO = :A AND SERIE = :S"),
                                 {{c("E"), o.empresa}, {c("A"), ano}, {c("S"), serie}}).toInt() + 1;
            for (int n = 0; n < o.copias; ++n, ++numero) {
                const QVariantMap clave{{c("E"), o.empresa}, {c("A"), ano}, {c("S"), serie}, {c("N"), numero}};
                // The source key has its own parameter names because both keys are bound to the
                // same statement, and company, year, series or number may differ.
                const QVariantMap fuente{{c("EO"), origen}, {c("AO"), id.Ano}, {c("SO"), id.Serie}, {c("NO"), id.Numero}};
                auto liga = [](db::Query& q, const QVariantMap& p) {
                    for (auto it = p.cbegin(); it != p.cend(); ++it) q.bindVariant(it.key(), it.value());
                };
                // One expression for each column of kDelCliente, in the same order: the source
                // column for the same customer, else NULL. Writing NULL keeps the number of
                // selected values equal to the number of target columns.
                QStringList delCliente;
                for (const QString& col : c(kDelCliente).split(c(", ")))
                    delCliente << (mismoCliente ? QStringLiteral("F.") + col : QStringLiteral("NULL"));
                // New values come in as cast parameters and the rest from the source row. The copy
                // starts unpaid, with 'F' in PAGADO, and keeps its subscription just within the
                // same company. Placeholder %1 appears in both column lists, while %2 names the
                // customer columns and %3 gives their values.
                db::Query cab(t, QStringLiteral(
                    "INSERT INTO FACTURAS (EMPRESA, ANO, SERIE, NUMERO, FECHA, CLICODIGO, CLIRAZONSOCIAL, CLIDIRECCION, "
                    "CLICODIGOPOSTAL, CLILOCALIDAD, CLIPROVINCIA, CLINIFCIF, FECHAVENCIMIENTO, VTOSEGUNFACTURA, SIIEJERCICIO, "
                    "SIIPERIODO, PAGADO, DELEGACIONPROPIA, SUSCRIPCION, %1, %2) "
                    "SELECT CAST(:E AS INTEGER), CAST(:A AS INTEGER), CAST(:S AS VARCHAR(2)), CAST(:N AS INTEGER), "
                    "CAST(:FECHA AS TIMESTAMP), CAST(:CLI AS INTEGER), CAST(:T0 AS VARCHAR(150)), CAST(:T1 AS VARCHAR(150)), "
                    "CAST(:T2 AS VARCHAR(10)), CAST(:T3 AS VARCHAR(50)), CAST(:T4 AS VARCHAR(50)), CAST(:T5 AS VARCHAR(35)), "
                    "CAST(:VENCE AS DATE), CAST(:VENCE AS DATE), CAST(:SIIANO AS INTEGER), CAST(:SIIPERIODO AS CHAR(2)), 'F', "
                    "CAST(:DELEGACION AS INTEGER), CASE WHEN F.EMPRESA = CAST(:E AS INTEGER) THEN F.SUSCRIPCION END, %1, %3 "
                    "FROM FACTURAS F WHERE F.EMPRESA = :EO AND F.ANO = :AO AND F.SERIE = :SO AND F.NUMERO = :NO")
                                       .arg(c(kCopiadas), c(kDelCliente), delCliente.join(c(", "))));
                liga(cab, clave);
                liga(cab, fuente);
                cab.bind(c("FECHA"), QDateTime(fecha, QTime(0, 0))).bind(c("CLI"), cliente).bind(c("VENCE"), vence);
                // Holder data comes from `titular` and not from the source row, so a chosen
                // customer replaces it completely.
                for (int i = 0; i < 6; ++i) cab.bind(QStringLiteral("T%1").arg(i), titular.value(i));
                // The period is the month in two digits: March gives 03.
                cab.bind(c("SIIANO"), ano).bind(c("SIIPERIODO"), QString::asprintf("%.2d", fecha.month()));
                // A missing branch is bound as an integer null.
                cab.bindVariant(c("DELEGACION"), delegacion.isNull() ? QVariant(QMetaType(QMetaType::Int)) : delegacion);
                cab.execute();

                // One statement copies all the lines of the source under the new key.
                db::Query lin(t, QStringLiteral(
                    "INSERT INTO FACTURASLINEAS (EMPRESA, ANO, SERIE, NUMERO, %1) SELECT CAST(:E AS INTEGER), CAST(:A AS INTEGER), "
                    "CAST(:S AS VARCHAR(2)), CAST(:N AS INTEGER), %1 FROM FACTURASLINEAS "
                    "WHERE EMPRESA = :EO AND ANO = :AO AND SERIE = :SO AND NUMERO = :NO").arg(c(kLineas)));
                liga(lin, clave);
                liga(lin, fuente);
                lin.execute();

                // The totals again from the lines, with the destination's tax types.
                db::RecordSet cabecera, lineas;
                // Shared by both selects, so header and lines belong to the copy just inserted and
                // not to the source.
                const QString donde = c(" WHERE EMPRESA = :E AND ANO = :A AND SERIE = :S AND NUMERO = :N");
                cabecera.setSelectSql(c("SELECT EMPRESA, ANO, SERIE, NUMERO, DESCUENTO, RE, IRPF, SUBTOTAL1, SUBTOTAL2, SUBTOTAL3, "
                                        "SUBTOTAL4, DESCUENTOIMPORTE1, DESCUENTOIMPORTE2, DESCUENTOIMPORTE3, DESCUENTOIMPORTE4, BASE1, "
                                        "BASE2, BASE3, BASE4, RE1, RE2, RE3, RE4, TIPOIVA1, TIPOIVA2, TIPOIVA3, TIPOIVA4, "
                                        "TIPOIMPUESTO1, TIPOIMPUESTO2, TIPOIMPUESTO3, TIPOIMPUESTO4, IVA1, IVA2, IVA3, IVA4, SUBTOTAL, "
                                        "BASEIMPONIBLE, RETOTAL, TOTALIMPUESTO1, TOTALIMPUESTO2, TOTALIMPUESTO3, TOTALIMPUESTO4, "
                                        "IVATOTAL, IRPFTOTAL, TOTALSUPLIDO, TOTALSEGURO, TOTAL FROM FACTURAS") + donde);
                // The key columns identify the row to update when the header is posted.
                cabecera.setUpdateTable(c("FACTURAS"), {c("EMPRESA"), c("ANO"), c("SERIE"), c("NUMERO")});
                // The update has to run in `t`, where the new header was inserted and is not yet
                // committed.
                cabecera.setWriteTransaction(&t);
                lineas.setSelectSql(c("SELECT IMPORTE, SUPLIDO, SEGURO, TIPOIMPUESTO, TIPOIVA FROM FACTURASLINEAS") + donde);
                // Both sets are opened on `t` for the same reason: another transaction would not
                // see the new rows.
                for (db::RecordSet* r : {&cabecera, &lineas}) {
                    for (auto it = clave.cbegin(); it != clave.cend(); ++it) r->setParam(it.key(), it.value());
                    r->open(t);
                    r->fetchAll();
                }
                // The header must be in edit state before the calculation writes to it, and post
                // sends the result to the database. This has to come before the due item, which
                // reads TOTAL from the table.
                cabecera.edit();
                CalculaTotalesFactura(cabecera, lineas, tiposActivos);
                cabecera.post();
                lineas.close();
                cabecera.close();

                // One due item for the whole total, as the invoice window makes it.
                db::Query vto(t, c(
                    "INSERT INTO FACVENCIMIENTO (EMPRESA, FACANO, FACSERIE, FACNUMERO, CODIGOVENCIMIENTO, VTOTEORICO, FORMAPAGO, "
                    "PLAZOPAGO, IMPORTE, BANCO, NONEGOCIADO, COMPROBADO, MODIFICADO, INFORMARVENCIMIENTOCLIENTE) "
                    "SELECT F.EMPRESA, F.ANO, F.SERIE, F.NUMERO, 1, F.FECHAVENCIMIENTO, FP.MEDIOPAGO, FP.DIASVENCIMIENTO, F.TOTAL, "
                    "F.CUENTABANCO, 0, 0, 0, CASE WHEN FP.INFORMECLIENTE = 1 THEN 1 ELSE 0 END FROM FACTURAS F "
                    "LEFT JOIN FORMAPAGO FP ON FP.EMPRESA = F.EMPRESA AND FP.CODIGO = F.FORMAPAGO "
                    "WHERE F.EMPRESA = :E AND F.ANO = :A AND F.SERIE = :S AND F.NUMERO = :N"));
                // The destination key is enough, because due date, total and bank account are read
                // back from the new header. The left join still creates the due item when the
                // payment term does not exist in the destination.
                liga(vto, clave);
                vto.execute();
                hechas << TFacturaCopiada{o.empresa, ano, serie, numero};
            }
        }
        t.commit();
    } catch (const db::Error& e) {
        // The transaction may already have ended when the error arrives, so it is rolled back just
        // while active.
        if (t.isActive()) t.rollback();
        // Another session may take the same number between the MAX query and the insert. The
        // duplicate key is reported with a request to try again, which reads the maximum anew.
        if (e.isUniqueViolation())
            throw EVelmora(c("No se han copiado las facturas: otro usuario ha utilizado uno de los números. Inténtelo de nuevo."));
        throw EVelmora(c("Ha ocurrido un error copiando las facturas:\n") + TextoErrorBaseDatos(e));
    } catch (...) {
        // Errors such as the EVelmora refusals inside the loop pass through here, and reach the
        // caller unchanged after the rollback.
        if (t.isActive()) t.rollback();
        throw;
    }
    // In the order of the selected invoices, with the copies of each one together.
    return hechas;
}

} // namespace sales
