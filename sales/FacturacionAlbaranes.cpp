/*
 * Builds invoices from delivery notes that have none yet and saves them through TDMFacturas. For
 * each note the code reads it inside the invoice's transaction, gives the invoice its customer,
 * and copies the note's lines. The identifiers of the notes used go into AlbaranesFacturadosAhora,
 * which has to be filled before saving because the save stamps the notes from it. That list and
 * the open invoice are state shared through `dm`, so the paths that give up a new invoice cancel
 * it and leave the list empty. Adding to an invoice already being edited stops short of saving and
 * leaves that to the caller.
 */
#include "sales/FacturacionAlbaranes.h"

#include <QCoreApplication>
#include <map>

#include "core/ContextoSesion.h"
#include "core/Empresa.h"
#include "core/Mensajes.h"
#include "db/Error.h"
#include "db/Query.h"
#include "db/RenumberingInsert.h"
#include "db/SameValue.h"
#include "db/Transaction.h"
#include "sales/DModFacturas.h"
#include "sales/DModFacturasComun.h"

using namespace facturas;

namespace {

const Currency kCien = Currency::fromInt(100);

// A note line as read. The QVariant members keep the difference between null and zero, which
// matters for the VAT rate: a null rate is not copied to the invoice line, a zero rate is.
struct LineaAlbaran {
    int codigo = 0;
    QString concepto;
    QVariant unidades, precio, descuento, tipoIva, importe;
    int suplido = 0;
    QString referenciaCliente;
};

struct Albaran {
    TIdAlbaran id;
    QVariant cliente, fecha;
    Currency descuento;
    QList<LineaAlbaran> lineas;
};

// Starts the invoice's transaction only when it is not running, so that reading the notes and
// saving the invoice share one and an open one is not restarted.
db::Transaction& transaccionDe(TDMFacturas& dm)
{
    db::Transaction& t = dm.TransacFactura();
    if (!t.isActive()) t.start();
    return t;
}

// The note when it is still without invoice, read in the invoice's transaction.
bool leeAlbaranPendiente(TDMFacturas& dm, const TIdAlbaran& id, Albaran& a)
{
    // `a` is filled only when the note exists and has no invoice; otherwise it is left as it came.
    // Lines are appended, so the caller must pass a fresh Albaran for each note.
    db::Transaction& t = transaccionDe(dm);
    const int empresa = dm.Sesion().EmpresaCodigo();
    db::Query q(t, QStringLiteral("SELECT CLICODIGO, FECHA, DESCUENTO FROM ALBARANES WHERE EMPRESA = :E AND ANO = :A "
                                  "AND SERIE = :S AND NUMERO = :N AND FACTURANUMERO IS NULL"));
    q.bind(QStringLiteral("E"), empresa).bind(QStringLiteral("A"), id.Ano).bind(QStringLiteral("S"), id.Serie)
        .bind(QStringLiteral("N"), id.Numero);
    q.execute();
    if (!q.next()) return false;
    a.id = id;
    a.cliente = q.field(0).asVariant();
    a.fecha = q.field(1).asVariant();
    // A null general discount becomes zero, which anadeLineas takes as no discount.
    a.descuento = q.field(2).isNull() ? Currency() : q.field(2).asVariant().value<Currency>();
    q.close();
    db::Query l(t, QStringLiteral("SELECT CODIGOLINEA, CONCEPTO, UNIDADES, PRECIO, DESCUENTO, TIPOIVA, IMPORTE, SUPLIDO, "
                                  "REFCLIENTELINEA FROM ALBARANESLINEAS WHERE EMPRESA = :E AND ANO = :A AND SERIE = :S "
                                  "AND NUMERO = :N ORDER BY ORDEN, CODIGOLINEA"));
    l.bind(QStringLiteral("E"), empresa).bind(QStringLiteral("A"), id.Ano).bind(QStringLiteral("S"), id.Serie)
        .bind(QStringLiteral("N"), id.Numero);
    l.execute();
    while (l.next())
        a.lineas.append({l.field(0).asInt(), l.field(1).asString(), l.field(2).asVariant(), l.field(3).asVariant(),
                         l.field(4).asVariant(), l.field(5).asVariant(), l.field(6).asVariant(),
                         l.field(7).isNull() ? 0 : l.field(7).asInt(), l.field(8).asString()});
    l.close();
    return true;
}

// Whether a line of the invoice being built already names the note.
bool enLaFactura(TDMFacturas& dm, const TIdAlbaran& id)
{
    // Compares the origin fields that anadeLineas writes on each line. When the record set lacks
    // one of those columns no line can name a note, and the answer is false.
    const db::RecordSet& l = dm.Lineas();
    const int cTipo = l.fieldIndex(QStringLiteral("TIPOALBARAN")), cAno = l.fieldIndex(QStringLiteral("ALBANO")),
              cSerie = l.fieldIndex(QStringLiteral("ALBSERIE")), cNumero = l.fieldIndex(QStringLiteral("ALBNUMERO"));
    if (cTipo < 0 || cAno < 0 || cSerie < 0 || cNumero < 0) return false;
    for (int i = 0; i < l.rowCount(); ++i)
        if (l.valueAt(i, cTipo).toString() == QLatin1String("ALBARAN") && l.valueAt(i, cAno).toInt() == id.Ano
            && l.valueAt(i, cSerie).toString() == id.Serie && l.valueAt(i, cNumero).toInt() == id.Numero)
            return true;
    return false;
}

// The form in which AlbaranesFacturadosAhora holds a note: series, year and number with no
// separator, so series A, year 2026, number 7 is "A20267". It is a different text from textoNota,
// which is for the user.
QString identificador(const TIdAlbaran& id)
{
    return id.Serie + QString::number(id.Ano) + QString::number(id.Numero);
}

Currency importe(const QVariant& v)
{
    return nulo(v) ? Currency() : v.value<Currency>();
}

// The invoice lines of one note. Detailed: every note line, its price net of its own discount
// when the note has a general one (which becomes the line's discount). Simple: one line per VAT
// rate and kind, worth the note lines' amounts, with the general discount. With
// EmpresaUSARDESCUENTOGENERALENLALINEA the discount is folded into the price. Disbursements
// never take the general discount.
void anadeLineas(TDMFacturas& dm, const Albaran& a, const QString& detalle, const QString& conceptoSimple)
{
    const bool enLaLinea = dm.Empresa().EmpresaUSARDESCUENTOGENERALENLALINEA != 0;
    db::RecordSet& l = dm.Lineas();
    // Writes the note's key on the line, which enLaFactura later looks for. Code 0 is for a line
    // that sums several note lines and so has no single line number to record.
    auto origen = [&](int codigoLinea) {
        l.setValue(QStringLiteral("TIPOALBARAN"), QStringLiteral("ALBARAN"));
        l.setValue(QStringLiteral("ALBANO"), a.id.Ano);
        l.setValue(QStringLiteral("ALBSERIE"), a.id.Serie);
        l.setValue(QStringLiteral("ALBNUMERO"), a.id.Numero);
        if (codigoLinea > 0) l.setValue(QStringLiteral("ALBNUMEROLINEA"), codigoLinea);
        if (!nulo(a.fecha)) l.setValue(QStringLiteral("ALBFECHA"), a.fecha);
    };
    // Folding turns a price of 50 with 10 % into 45 with discount 0. The discount has to be
    // cleared in that case, or it would be applied twice.
    auto precioYDescuento = [&](Currency precio, Currency descuento) {
        if (enLaLinea && !descuento.isZero()) {
            precio = Currency::mulDiv(precio, kCien - descuento, kCien);
            descuento = Currency();
        }
        l.setValue(QStringLiteral("DESCUENTO"), dinero(descuento));
        l.setValue(QStringLiteral("PRECIO"), dinero(precio));
    };

    if (detalle == QLatin1String("simple")) {
        // Groups by disbursement flag and the text of the VAT rate. A null rate gets an empty
        // text, so it does not mix with a rate of zero. The map's order puts ordinary lines (0)
        // before disbursements (1), and rates follow in text order, not numeric order.
        std::map<std::pair<int, QString>, std::pair<Currency, QVariant>> sumas;
        for (const LineaAlbaran& x : a.lineas) {
            auto& s = sumas[{x.suplido, nulo(x.tipoIva) ? QString() : QString::fromStdString(importe(x.tipoIva).toString())}];
            s.first += importe(x.importe);
            s.second = x.tipoIva;
        }
        for (const auto& [clave, suma] : sumas) {
            // Amounts that cancel out, such as 30 and -30 at one rate, give no invoice line. If
            // this happens to every group the note adds nothing.
            if (suma.first.isZero()) continue;
            dm.NuevaLinea();
            origen(0);
            l.setValue(QStringLiteral("CONCEPTO"), conceptoSimple);
            l.setValue(QStringLiteral("SUPLIDO"), clave.first);
            if (!nulo(suma.second)) l.setValue(QStringLiteral("TIPOIVA"), suma.second);
            // One unit priced at the whole sum, so the line's subtotal equals the sum of the note
            // lines.
            l.setValue(QStringLiteral("UNIDADES"), dinero(Currency::fromInt(1)));
            precioYDescuento(suma.first, clave.first == 1 ? Currency() : a.descuento);
            l.post();
        }
        return;
    }
    for (const LineaAlbaran& x : a.lineas) {
        dm.NuevaLinea();
        origen(x.codigo);
        l.setValue(QStringLiteral("CONCEPTO"), x.concepto);
        l.setValue(QStringLiteral("SUPLIDO"), x.suplido);
        if (!nulo(x.tipoIva)) l.setValue(QStringLiteral("TIPOIVA"), x.tipoIva);
        if (!x.referenciaCliente.isEmpty()) l.setValue(QStringLiteral("REFCLIENTELINEA"), x.referenciaCliente);
        l.setValue(QStringLiteral("UNIDADES"), nulo(x.unidades) ? dinero(Currency()) : x.unidades);
        // An invoice line has a single discount, so the line's own one goes into the price first.
        // A price of 100 with 10 % of its own and 5 % general becomes 90 with discount 5, or 85.5
        // with discount 0 when folding is on. Without a general discount, and for disbursements,
        // the line's own discount is passed on.
        if (!a.descuento.isZero() && x.suplido != 1)
            precioYDescuento(Currency::mulDiv(importe(x.precio), kCien - importe(x.descuento), kCien), a.descuento);
        else
            precioYDescuento(importe(x.precio), importe(x.descuento));
        l.post();
    }
}

// Call it only after a successful save: the key is read from `dm`, and saving may have renumbered
// the invoice.
TFacturaCreada creada(TDMFacturas& dm)
{
    return {true, dm.Ano, dm.Serie, dm.Numero};
}

void procesaEventos()
{
    // Lets the window repaint and react between notes during a long run. User events are handled
    // here too, so `dm` must not be halfway through a line. Without an application object nothing
    // is done.
    if (QCoreApplication::instance()) QCoreApplication::processEvents();
}

QString textoNota(const TIdAlbaran& id)
{
    return id.Serie + QString::number(id.Ano) + QLatin1Char('/') + QString::number(id.Numero);
}

} // namespace

void NuevaFacturaAutomatica(TDMFacturas& dm, const TCabeceraFactura& c)
{
    // Forgets the notes of an earlier run, which the next save would otherwise stamp with this
    // invoice. Only the series of `c` is used here; the other values wait for PonClienteFactura.
    dm.AlbaranesFacturadosAhora.clear();
    dm.NuevaFactura(c.serie, false);
}

void PonClienteFactura(TDMFacturas& dm, const QVariant& cliente, const TCabeceraFactura& c)
{
    db::RecordSet& f = dm.Factura();
    // The customer is set only when it differs, so further notes of the same customer do not run
    // its rules again. A null customer leaves the invoice's own.
    if (!nulo(cliente) && !db::sameValue(f.value(QStringLiteral("CLICODIGO")), cliente)) {
        // A run does not stop at the customer's invoicing notice or risk.
        const bool aviso = dm.ComprobarAvisoCliente, riesgo = dm.ComprobarRiesgoCliente;
        dm.ComprobarAvisoCliente = dm.ComprobarRiesgoCliente = false;
        try {
            f.setValue(QStringLiteral("CLICODIGO"), cliente);
        } catch (...) {
            // The caller's two settings are put back on the failing path as well, because `dm`
            // lives on after this call.
            dm.ComprobarAvisoCliente = aviso;
            dm.ComprobarRiesgoCliente = riesgo;
            throw;
        }
        dm.ComprobarAvisoCliente = aviso;
        dm.ComprobarRiesgoCliente = riesgo;
    }
    // These come after the customer, whose rules may change the same fields. The delivery address
    // in `c` is not applied here; FacturaMultiplesAlbaranesMismaFactura sets it once its notes are
    // in.
    if (!c.serie.isEmpty() && f.asString(kSerie) != c.serie) f.setValue(kSerie, c.serie);
    if (c.fecha.isValid()) f.setValue(QStringLiteral("FECHA"), QDateTime(c.fecha, QTime(0, 0)));
    if (c.formaPago >= 1) f.setValue(QStringLiteral("FORMAPAGO"), c.formaPago);
    if (c.cuenta > 0) f.setValue(QStringLiteral("CUENTABANCO"), c.cuenta);
    if (c.vencimiento.isValid()) f.setValue(QStringLiteral("FECHAVENCIMIENTO"), QDateTime(c.vencimiento, QTime(0, 0)));
}

void AlbaranesSinFactura(db::RecordSet& seleccion, TContextoSesion& sesion, int codigoCliente, const QDate& desde,
                         const QDate& hasta, bool filtrarFecha, int clave)
{
    // Each optional condition added to the text has a matching setParam below under the same test;
    // the two have to be changed together, or a parameter would be missing or unknown.
    QString sql = QStringLiteral("SELECT A.* FROM ALBARANES A WHERE A.EMPRESA = :EMPRESA AND A.FACTURANUMERO IS NULL");
    if (codigoCliente > 0) sql += QStringLiteral(" AND A.CLICODIGO = :CLIENTE");
    if (clave != kClaveCualquiera) sql += QStringLiteral(" AND A.CLAVE = :CLAVE");
    if (filtrarFecha)
        sql += QStringLiteral(" AND ((CAST(A.FECHA AS DATE) >= :DESDE AND CAST(A.FECHA AS DATE) <= :HASTA) OR A.FECHA IS NULL)");
    // The order by customer also serves the invoicing: FacturaMultiplesAlbaranes groups only
    // neighbouring notes, so another order would split a customer over several invoices.
    sql += QStringLiteral(" ORDER BY A.EMPRESA, A.CLICODIGO, A.ANO, A.SERIE, A.NUMERO");
    seleccion.close();
    seleccion.setSelectSql(sql);
    seleccion.setParam(QStringLiteral("EMPRESA"), sesion.EmpresaCodigo());
    if (codigoCliente > 0) seleccion.setParam(QStringLiteral("CLIENTE"), codigoCliente);
    if (clave != kClaveCualquiera) seleccion.setParam(QStringLiteral("CLAVE"), QString::number(clave));
    if (filtrarFecha) {
        seleccion.setParam(QStringLiteral("DESDE"), desde);
        seleccion.setParam(QStringLiteral("HASTA"), hasta);
    }
    seleccion.open(sesion.Conexion());
}

bool GuardaFacturaGenerada(TDMFacturas& dm)
{
    // The first function does the saving and the second is the clean-up, which drops the invoice
    // and also the list of notes, so that a later save in the same `dm` does not stamp them.
    return dm.GuardaGenerada(
        [&dm] {
            dm.GuardarFactura(false);
            return true;
        },
        [&dm] {
            dm.CancelaFactura();
            dm.AlbaranesFacturadosAhora.clear();
        },
        {.ConflictoComoCambio = true, .BloqueoInmediato = true});
}

bool GuardarFacturaAutomaticaAlbaranes(TDMFacturas& dm, bool imprimirTicket)
{
    // An invoice without lines can come about when its notes were already invoiced, had no lines
    // or summed to zero. It is cancelled before the message, so nothing stays open while the user
    // reads it.
    if (dm.Lineas().isEmpty()) {
        dm.CancelaFactura();
        dm.AlbaranesFacturadosAhora.clear();
        MensajeAviso(QStringLiteral("No se ha creado factura porque no hay líneas facturables."), true);
        return false;
    }
    if (!GuardaFacturaGenerada(dm)) return false;
    // Printing waits for the save, because only then is the invoice's number settled.
    if (imprimirTicket) dm.ImprimeTicket(dm.Serie, dm.Ano, dm.Numero);
    return true;
}

TFacturaCreada FacturaMultiplesAlbaranesMismaFactura(TDMFacturas& dm, const QList<TIdAlbaran>& albaranes, const QString& detalle,
                                                     bool conceptoUnico, bool enFacturaExistente, const QDate& fechaFactura,
                                                     int formaPago, int cuenta, const QDate& fechaVencimiento,
                                                     int direccionEnvio, const QString& serie, bool imprimirTicket,
                                                     const ProgresoFacturacion& progreso)
{
    Bandera multiples(dm.FacturandoMultiples);
    const TCabeceraFactura cabecera{serie, fechaFactura, fechaVencimiento, formaPago, cuenta, direccionEnvio};
    QStringList facturados;
    try {
        // An existing invoice belongs to the caller: it is neither started here nor cancelled on
        // failure, and its customer and header are not touched.
        if (!enFacturaExistente) NuevaFacturaAutomatica(dm, cabecera);
        for (const TIdAlbaran& id : albaranes) {
            // A note added before in the same edit is not added twice.
            if (enFacturaExistente && enLaFactura(dm, id)) continue;
            // Declared inside the loop so that each note starts with an empty list of lines.
            Albaran a;
            if (!leeAlbaranPendiente(dm, id, a)) {
                MensajeAviso(QStringLiteral("El albarán ") + TDMDocumentoVenta::CodigoCompleto(dm.Empresa(), id.Ano, id.Serie, id.Numero)
                                 + QStringLiteral(" ya está completamente facturado."),
                             true);
                continue;
            }
            if (progreso) progreso(QStringLiteral("Facturando Albarán ") + textoNota(id));
            if (!enFacturaExistente) PonClienteFactura(dm, a.cliente, cabecera);
            anadeLineas(dm, a, detalle,
                        QStringLiteral("Albarán ") + id.Serie + QLatin1Char('/') + QString::number(id.Ano) + QLatin1Char('/')
                            + QString::number(id.Numero));
            // Collected locally and handed to `dm` only after the loop, once the lines of all the
            // notes are in place.
            facturados << identificador(id);
            procesaEventos();
        }
    } catch (...) {
        if (!enFacturaExistente) {
            dm.CancelaFactura();
            dm.AlbaranesFacturadosAhora.clear();
        }
        throw;
    }
    if (enFacturaExistente) {
        // Adds to what earlier calls in the same edit left in the list, without repeating a note.
        // The result stays empty although lines were added, since no invoice was saved here.
        for (const QString& id : facturados)
            if (!dm.AlbaranesFacturadosAhora.contains(id)) dm.AlbaranesFacturadosAhora << id;
        return {};
    }

    db::RecordSet& f = dm.Factura();
    // The address is set after the loop, when the customer is in place, and is skipped on an
    // invoice without customer.
    if (direccionEnvio > 0 && !f.isNull(QStringLiteral("CLICODIGO"))) f.setValue(QStringLiteral("DELEGACION"), direccionEnvio);
    if (conceptoUnico && !dm.Lineas().isEmpty()) {
        // Rows from the previous count onwards are the ones the grouping has added, and only they
        // take the common concept. With five lines before and seven after, rows 5 and 6 are
        // renamed.
        const int antes = dm.Lineas().rowCount();
        dm.AgrupaPorTramos();
        db::RecordSet& l = dm.Lineas();
        for (int i = antes; i < l.rowCount(); ++i) {
            l.moveTo(i);
            l.edit();
            l.setValue(QStringLiteral("CONCEPTO"), QStringLiteral("Servicios Ofrecidos"));
            l.post();
        }
    }
    // Has to come before the save, which stamps the notes in this list in the same transaction as
    // the invoice.
    dm.AlbaranesFacturadosAhora = facturados;
    if (!GuardarFacturaAutomaticaAlbaranes(dm, imprimirTicket)) return {};
    return creada(dm);
}

QList<TFacturaCreada> FacturaMultiplesAlbaranesDistintaFactura(TDMFacturas& dm, const QList<TIdAlbaran>& albaranes,
                                                               const QString& detalle, const QDate& fechaFactura, int formaPago,
                                                               int cuenta, const QDate& fechaVencimiento, const QString& serie,
                                                               const ProgresoFacturacion& progreso)
{
    Bandera multiples(dm.FacturandoMultiples);
    const TCabeceraFactura cabecera{serie, fechaFactura, fechaVencimiento, formaPago, cuenta, 0};
    QList<TFacturaCreada> hechas;
    // Each note goes through its own complete cycle of new invoice, lines and save. An exception
    // while building ends the run, but the invoices saved before it remain stored.
    for (const TIdAlbaran& id : albaranes) {
        try {
            NuevaFacturaAutomatica(dm, cabecera);
            Albaran a;
            if (!leeAlbaranPendiente(dm, id, a)) {
                // The new invoice was begun before the note was read, so it has to be cancelled
                // before going on to the next note.
                dm.CancelaFactura();
                continue;
            }
            if (progreso) progreso(QStringLiteral("Albarán ") + textoNota(id));
            PonClienteFactura(dm, a.cliente, cabecera);
            anadeLineas(dm, a, detalle, QStringLiteral("Albarán ") + QString::number(id.Ano) + QLatin1Char('/') + QString::number(id.Numero));
            dm.AlbaranesFacturadosAhora = {identificador(id)};
        } catch (...) {
            dm.CancelaFactura();
            dm.AlbaranesFacturadosAhora.clear();
            throw;
        }
        // A save that fails has already been cancelled and told, so the run simply goes on with
        // the next note, and the result holds only what was stored.
        if (GuardarFacturaAutomaticaAlbaranes(dm, false)) hechas << creada(dm);
        procesaEventos();
    }
    return hechas;
}

QList<TFacturaCreada> FacturaMultiplesAlbaranes(TDMFacturas& dm, const QList<TIdAlbaran>& albaranes, const QString& detalle,
                                                int enLaMismaFactura, bool conceptoUnico, const QDate& fechaFactura,
                                                int formaPago, int cuenta, const QDate& fechaVencimiento, int direccionEnvio,
                                                const QString& serie, const ProgresoFacturacion& progreso)
{
    QList<TFacturaCreada> hechas;
    if (enLaMismaFactura != 0 && enLaMismaFactura != 1) return hechas;
    // Takes runs of equal customers, without sorting: customers 5, 5, 8, 5 make three groups.
    // `fin` is one past the end of the group and starts at i + 1, so each turn advances by at
    // least one note.
    for (qsizetype i = 0; i < albaranes.size();) {
        qsizetype fin = i + 1;
        while (fin < albaranes.size() && albaranes[fin].Cliente == albaranes[i].Cliente) ++fin;
        const QList<TIdAlbaran> grupo = albaranes.mid(i, fin - i);
        if (enLaMismaFactura == 0) {
            const TFacturaCreada f = FacturaMultiplesAlbaranesMismaFactura(dm, grupo, detalle, conceptoUnico, false, fechaFactura,
                                                                           formaPago, cuenta, fechaVencimiento, direccionEnvio,
                                                                           serie, false, progreso);
            if (f.creada) hechas << f;
        } else {
            hechas << FacturaMultiplesAlbaranesDistintaFactura(dm, grupo, detalle, fechaFactura, formaPago, cuenta,
                                                               fechaVencimiento, serie, progreso);
        }
        procesaEventos();
        i = fin;
    }
    return hechas;
}

TFacturaCreada FacturaAlbaranes(TContextoSesion& sesion, const QList<TIdDocumentoVenta>& ids, const QString& detalle,
                                const QString& serie, bool ticket)
{
    // Works on its own module, so its quiet settings do not reach any other invoice being edited.
    // The customer is left as 0 because it is read from each note, and the empty dates and zeros
    // leave the header as the customer's rules set it.
    TDMFacturas dm(sesion);
    dm.MostrarMensajes = false;
    dm.ComprobarAvisoCliente = false;
    dm.ComprobarRiesgoCliente = false;
    QList<TIdAlbaran> albaranes;
    for (const TIdDocumentoVenta& id : ids) albaranes << TIdAlbaran{id.Serie, id.Ano, id.Numero, 0};
    return FacturaMultiplesAlbaranesMismaFactura(dm, albaranes, detalle, false, false, QDate(), 0, 0, QDate(), 0, serie, ticket);
}
