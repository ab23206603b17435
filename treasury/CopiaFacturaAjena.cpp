/*
 * Copies received invoices in two stages. The first inserts the headers and lines of all copies
 * with SQL in a single transaction, so an error there rolls everything back. The second opens each
 * committed copy in TDMFacturasAjenas, under a session of the destination company, and saves it
 * again. An error in that stage can no longer be rolled back, so the copies are deleted by key;
 * the list of identifiers built in the first stage drives both the saving and the deletion.
 */
#include "treasury/CopiaFacturaAjena.h"

#include "base/Excepciones.h"
#include "core/ContextoSesion.h"
#include "core/DModCatalogo.h"
#include "core/Empresa.h"
#include "db/Error.h"
#include "db/Query.h"
#include "db/RecordSet.h"
#include "db/Transaction.h"
#include "treasury/DModFacturasAjenas.h"

namespace treasury {

namespace {

QString c(const char* s) { return QString::fromUtf8(s); }

// Pads the number to at least five digits and trims the series: 2024, "A " and 7 give
// 2024/A/00007, while 123456 keeps its six digits.
QString codigo(int ano, const QString& serie, int numero)
{
    return QStringLiteral("%1/%2/%3").arg(ano).arg(serie.trimmed()).arg(numero, 5, 10, QLatin1Char('0'));
}

// Header columns a copy takes from its source. Not among them: the supplier's number, entries,
// payment and effect dates, cheque links, every SII submission column and the SII message.
const char* const kCabecera =
    "BASE1, BASE2, BASE3, BASE4, IVA1, IVA2, IVA3, IVA4, TIPOIVA1, TIPOIVA2, TIPOIVA3, TIPOIVA4, TOTAL, OBSERVACIONES, "
    "SUBTOTAL1, SUBTOTAL2, SUBTOTAL3, SUBTOTAL4, DESCUENTO, IVATOTAL, BASEIMPONIBLE, SUBTOTAL, RE, RE1, RE2, RE3, RE4, RETOTAL, "
    "TIPOGASTO, CONCEPTOGENERAL, CODIGOBANCO, CUENTACONTABLE, TIPORETENCION, BANCOCAJA, RETENCION, RETENCIONTOTAL, "
    "TOTALSUPLIDO, USARPRECIODE, FECHAVENCIMIENTO, FORMAPAGO, FECHARECEPCION, SIITIPOFACTURA, SIICUOTADEDUCIBLE, "
    "INVERSIONSUJETOPASIVO, FECHAOPERACION, DOCUMENTACIONCOMPLETA, VTOSEGUNFACTURA, VTOSEGUNDOCUMENTACION, TIPOIMPUESTO1, "
    "TIPOIMPUESTO2, TIPOIMPUESTO3, TIPOIMPUESTO4, TOTALIMPUESTO1, TOTALIMPUESTO2, TOTALIMPUESTO3, TOTALIMPUESTO4, "
    "RETENCIONIMPUESTOSINCLUIDOS, SIIINFORMAR, CODIGOBANCOPROVEEDOR, GASTOSINFACTURA";
// Line columns; the links to trips, groupages and goods-in notes (ALB*) stay behind. The unit
// kind and the deductible flag go too, as the line's amount and deductible total depend on them.
const char* const kLineas =
    "CODIGOLINEA, CONCEPTO, UNIDADES, PRECIO, IMPORTE, TIPOIVA, DESCUENTO, SUBTOTAL, ORDEN, VEHICULO, KILOMETROS, SUPLIDO, "
    "BARCODE, ARTCODIGO, REFERENCIA, GASTOVEHICULOS, RUTA, GASTOCOMUNRUTAS, TIPOIMPUESTO, TIPOUNIDADES, DEDUCIBLE";

// The map's keys are the parameter names, so they must match the names in the statement. Calling
// it twice on one query joins two maps, which works while their keys differ.
void liga(db::Query& q, const QVariantMap& p)
{
    for (auto it = p.cbegin(); it != p.cend(); ++it) q.bindVariant(it.key(), it.value());
}

// Gives the first column of the first row as text, or a null variant both when there is no row and
// when the column is NULL. Callers use isNull() as an existence test, or toInt(), which turns null
// into 0.
QVariant escalar(db::Transaction& t, const QString& sql, const QVariantMap& p)
{
    db::Query q(t, sql);
    liga(q, p);
    q.execute();
    QVariant v;
    if (q.next() && !q.field(0).isNull()) v = q.field(0).asString();
    q.close();
    return v;
}

// The source values that the options may replace; the other copied columns go from row to row
// inside the SQL.
struct Origen {
    QDate fecha;
    QString tipo;
    int emisor = 0;
};

// Removes copies already written (their due items go with the header).
void eliminaCopias(TContextoSesion& sesion, const TIdFacturasRecibidas& copias)
{
    if (copias.isEmpty()) return;
    // A transaction of its own, as the one that wrote the copies is already committed when this
    // runs. One commit covers the whole list.
    db::Transaction t(sesion.Conexion(), db::TransactionOptions{db::Isolation::ReadCommitted});
    for (const TIdFacturaRecibida& id : copias) {
        const QVariantMap clave{{c("E"), id.Empresa}, {c("A"), id.Ano}, {c("S"), id.Serie}, {c("N"), id.Numero}};
        // Lines and due items are deleted before their header, so that no row is left pointing at
        // a header already gone.
        for (const char* sql : {"DELETE FROM FACTURASAJENASLINEAS WHERE EMPRESA = :E AND ANO = :A AND SERIE = :S AND NUMERO = :N",
                                "DELETE FROM FACRECVENCIMIENTO WHERE EMPRESA = :E AND FACRECANO = :A AND FACRECSERIE = :S "
                                "AND FACRECNUMERO = :N",
                                "DELETE FROM FACTURASAJENAS WHERE EMPRESA = :E AND ANO = :A AND SERIE = :S AND NUMERO = :N"}) {
            db::Query q(t, c(sql));
            liga(q, clave);
            q.execute();
        }
    }
    t.commit();
}

// Turns the error into text for the user. A db::Refused gives an empty string, so the final
// message then holds just the sentence naming the copy.
QString mensaje(const std::exception& e)
{
    if (auto v = dynamic_cast<const EVelmora*>(&e)) return v->message();
    if (dynamic_cast<const db::Refused*>(&e)) return QString();  // the notice has been shown
    if (auto d = dynamic_cast<const db::Error*>(&e)) return TextoErrorBaseDatos(*d);
    return QString::fromLocal8Bit(e.what());
}

} // namespace

QString TextoCopiaFacturasAjenas(const TIdFacturasRecibidas& facturas)
{
    // An empty list also gets the general text, so first() is reached with exactly one invoice.
    if (facturas.size() == 1)
        return c("copia(s) de la factura recibida ") + codigo(facturas.first().Ano, facturas.first().Serie, facturas.first().Numero);
    return c("copia(s) de las facturas recibidas seleccionadas");
}

TIdFacturasRecibidas CopiaFacturasAjenas(TContextoSesion& sesion, const TIdFacturasRecibidas& facturas,
                                         const TOpcionesCopiaFacturaAjena& o)
{
    if (o.copias < 1 || o.copias > 99) throw EVelmora(c("El número de copias debe estar entre 1 y 99."));
    if (!o.copiarFechaOriginal && !o.fecha.isValid()) throw EVelmora(c("Debe indicar la fecha de las facturas."));
    // The sources are read from the session's company; the Empresa field of the identifiers passed
    // in is not looked at.
    const int origen = sesion.EmpresaCodigo();
    // Both the code and the type are needed to change the counterpart. With just one of them, each
    // copy keeps its source's.
    const bool otroEmisor = o.acreProvCodigo != 0 && !o.tipoProveedor.trimmed().isEmpty();
    TIdFacturasRecibidas hechas;

    // Header and lines of every copy in one transaction.
    {
        db::Transaction t(sesion.Conexion(), db::TransactionOptions{db::Isolation::ReadCommitted});
        try {
            if (escalar(t, c("SELECT CODIGO FROM EMPRESAS WHERE CODIGO = :E"), {{c("E"), o.empresa}}).isNull())
                throw EVelmora(c("La empresa de destino no existe."));
            if (otroEmisor
                && escalar(t, c("SELECT ACREPROVCODIGO FROM ACREPROVTRANS WHERE EMPRESA = :E AND TIPOPROVEEDOR = :T AND ACREPROVCODIGO = :C"),
                           {{c("E"), o.empresa}, {c("T"), o.tipoProveedor}, {c("C"), o.acreProvCodigo}}).isNull())
                throw EVelmora(c("El %1 %2 no existe en la empresa de destino.").arg(o.tipoProveedor.toLower()).arg(o.acreProvCodigo));
            for (const TIdFacturaRecibida& id : facturas) {
                Origen src;
                {
                    db::Query q(t, c("SELECT FECHA, TIPOPROVEEDOR, ACREPROVCODIGO FROM FACTURASAJENAS "
                                     "WHERE EMPRESA = :E AND ANO = :A AND SERIE = :S AND NUMERO = :N"));
                    q.bind(c("E"), origen).bind(c("A"), id.Ano).bind(c("S"), id.Serie).bind(c("N"), id.Numero);
                    q.execute();
                    if (!q.next()) throw EVelmora(c("No existe la factura recibida %1.").arg(codigo(id.Ano, id.Serie, id.Numero)));
                    src.fecha = q.field(0).asDate();
                    src.tipo = q.field(1).asString();
                    src.emisor = q.field(2).asInt();
                    q.close();
                }
                const QDate fecha = o.copiarFechaOriginal ? src.fecha : o.fecha;
                // The date given in the options was checked at the start, so this can fail only
                // for a source without a date of its own.
                if (!fecha.isValid())
                    throw EVelmora(c("La factura recibida %1 no tiene fecha.").arg(codigo(id.Ano, id.Serie, id.Numero)));
                // The copy is filed under the year of its own date, not its source's: 2023/A/00120
                // copied with date 15 January 2024 is numbered in 2024, series A.
                const int ano = fecha.year();
                const QString tipo = otroEmisor ? o.tipoProveedor : src.tipo;
                const int emisor = otroEmisor ? o.acreProvCodigo : src.emisor;
                // Read again for each source, inside the transaction that inserts, so it counts
                // the copies just written. With a highest number of 40 and three copies, the first
                // source gets 41 to 43 and the next one of the same year and series starts at 44.
                // An empty series gives NULL, hence 0, and numbering starts at 1.
                const int base = escalar(t, c("SELECT MAX(NUMERO) FROM FACTURASAJENAS WHERE EMPRESA = :E AND ANO = :A AND SERIE = :S"),
                                         {{c("E"), o.empresa}, {c("A"), ano}, {c("S"), id.Serie}}).toInt();
                // The source key has its own parameter names, ending in O, because both keys are
                // bound to the same statement.
                const QVariantMap fuente{{c("EO"), origen}, {c("AO"), id.Ano}, {c("SO"), id.Serie}, {c("NO"), id.Numero}};
                for (int j = 1; j <= o.copias; ++j) {
                    const QVariantMap clave{{c("E"), o.empresa}, {c("A"), ano}, {c("S"), id.Serie}, {c("N"), base + j}};
                    // The column list replaces both %1 marks, so target and source columns stay in
                    // step. The key, date, counterpart and PAGADO are set apart and must not
                    // appear in kCabecera, or the column would be named twice. The casts give the
                    // parameters of the select list a type.
                    db::Query cab(t, QStringLiteral(
                        "INSERT INTO FACTURASAJENAS (EMPRESA, ANO, SERIE, NUMERO, FECHA, TIPOPROVEEDOR, ACREPROVCODIGO, PAGADO, %1) "
                        "SELECT CAST(:E AS INTEGER), CAST(:A AS INTEGER), CAST(:S AS VARCHAR(4)), CAST(:N AS INTEGER), "
                        "CAST(:FECHA AS TIMESTAMP), CAST(:TIPO AS VARCHAR(25)), CAST(:EMISOR AS INTEGER), 'F', %1 "
                        "FROM FACTURASAJENAS WHERE EMPRESA = :EO AND ANO = :AO AND SERIE = :SO AND NUMERO = :NO")
                                         .arg(c(kCabecera)));
                    liga(cab, clave);
                    liga(cab, fuente);
                    cab.bind(c("FECHA"), QDateTime(fecha, QTime(0, 0))).bind(c("TIPO"), tipo).bind(c("EMISOR"), emisor);
                    cab.execute();
                    // Line codes are kept, since only the invoice part of the key changes. A
                    // source without lines inserts nothing here and its header is still copied.
                    db::Query lin(t, QStringLiteral(
                        "INSERT INTO FACTURASAJENASLINEAS (EMPRESA, ANO, SERIE, NUMERO, %1) SELECT CAST(:E AS INTEGER), "
                        "CAST(:A AS INTEGER), CAST(:S AS VARCHAR(4)), CAST(:N AS INTEGER), %1 FROM FACTURASAJENASLINEAS "
                        "WHERE EMPRESA = :EO AND ANO = :AO AND SERIE = :SO AND NUMERO = :NO").arg(c(kLineas)));
                    liga(lin, clave);
                    liga(lin, fuente);
                    lin.execute();
                    hechas << TIdFacturaRecibida{o.empresa, ano, id.Serie, base + j};
                }
            }
            // From here on a rollback cannot remove the copies; a later failure has to go through
            // eliminaCopias.
            t.commit();
        } catch (const db::Error& e) {
            if (t.isActive()) t.rollback();
            // The highest number was read without a lock, so another user may insert the same
            // number first; the key then rejects the insert and a new attempt reads the new
            // maximum.
            if (e.isUniqueViolation())
                throw EVelmora(c("No se han copiado las facturas recibidas: otro usuario ha utilizado uno de los números. "
                                 "Inténtelo de nuevo."));
            throw EVelmora(c("Ha ocurrido un error copiando las facturas recibidas:\n") + TextoErrorBaseDatos(e));
        } catch (...) {
            if (t.isActive()) t.rollback();
            throw;
        }
    }

    // Each copy saved again by the data module of its company: date rules, SII period, due items.
    TContextoSesion* destino = &sesion;
    // Declared outside the condition so that the second session outlives the data module built on
    // it below.
    std::unique_ptr<TContextoSesion> otra;
    if (o.empresa != origen) {
        otra = std::make_unique<TContextoSesion>(sesion.Conexion(), sesion.ConexionSecundaria());
        otra->EstableceEmpresa(LeeAjustesEmpresa(sesion.Conexion(), o.empresa));
        otra->Ejercicio = sesion.Ejercicio;
        destino = otra.get();
    }
    // Declared outside the try block so that the handler can name the copy that failed.
    TIdFacturaRecibida actual;
    try {
        TDMFacturasAjenas dm(*destino);
        dm.RefrescarRejillaPrincipal = false;
        for (const TIdFacturaRecibida& id : hechas) {
            actual = id;
            if (!dm.AbreFactura(id.Ano, id.Serie, id.Numero))
                throw EVelmora(c("No existe la factura recibida %1.").arg(codigo(id.Ano, id.Serie, id.Numero)));
            // Kept before the edit starts, because the field is emptied and then given this same
            // value.
            const QDateTime fecha = dm.FacRec().value(c("FECHA")).toDateTime();
            dm.EditaFactura();
            try {
                // Set afresh so that the date rules run on the copy.
                dm.FacRec().setValue(c("FECHA"), QVariant());
                dm.FacRec().setValue(c("FECHA"), fecha);
                dm.FacRec().post();
                dm.GuardarFactura();
            } catch (...) {
                // Closes the open edit before the error goes on to the outer handler, which
                // deletes the copies.
                dm.CancelaFactura();
                throw;
            }
        }
    } catch (const std::exception& e) {
        const QString razon = mensaje(e);
        // Removes the whole list, including copies already saved: if the third of five fails, all
        // five go. The data module has been destroyed by now, as it is local to the try block.
        eliminaCopias(sesion, hechas);
        throw EVelmora(c("No se han copiado las facturas recibidas: la copia %1 no se ha podido guardar.\n")
                           .arg(codigo(actual.Ano, actual.Serie, actual.Numero)) + razon);
    }
    return hechas;
}

} // namespace treasury
