/*
 * Turns settlement records into double-entry journal entries: money that comes in is debited to
 * the bank, cash or portfolio sub-account and credited to the counterpart, and money that goes out
 * is posted the other way round. The public functions check the record, open a call for the
 * company and exercise, and drive a ConstructorAsiento through Abre, Cabecera, the Debe and Haber
 * lines, the description and Guarda, whose result is the entry code. The lines copy the builder's
 * `documento` as they are written, so it has to be set before them. Tesoreria and Remesa also
 * write names and texts back into the record, and the description is built from that filled
 * record.
 */
#include "ledgrid/AsientosTesoreria.h"

#include <QLocale>

#include "accounting/HechoContable.h"
#include "base/Excepciones.h"
#include "ledgrid/ConstructorAsiento.h"
#include "ledgrid/DModAsientos.h"
#include "ledgrid/DModGeneral.h"
#include "ledgrid/DModSubcuentas.h"
#include "ledgrid/FicheroEnlace.h"
#include "ledgrid/LlamadaLedgrid.h"
#include "ledgrid/UtilidadesLedgrid.h"

namespace {

// Record amounts are integers in ten-thousandths, so a raw 125000 is 12.50.
Currency Imp(int64_t raw) { return Currency::fromRaw(raw); }

// An invalid date gives an empty string instead of an error, because here the date only feeds
// description text. AnoDe is the strict counterpart.
QString FechaCorta(double serial)
{
    const QDate d = FechaDeHecho(serial);
    return d.isValid() ? d.toString(QStringLiteral("dd/MM/yyyy")) : QString();
}

// The year picks the exercise in which the entry is written, so an invalid date throws here. `que`
// completes the message, as in "la fecha del pago".
int AnoDe(double serial, const char* que)
{
    const QDate d = FechaDeHecho(serial);
    if (!d.isValid()) throw EVelmora(QStringLiteral("No se ha indicado la fecha %1.").arg(QLatin1String(que)));
    return d.year();
}

// A zero invoice total counts as unknown, so the text claims neither full nor partial settlement.
// With a total of 1200, an amount of 1200 reads "Cobro del total de la factura" and one of 500
// reads "Cobro de parte de la factura".
QString Inicio(const char* verbo, Currency facTotal, Currency importe)
{
    const QString v = QLatin1String(verbo);
    if (facTotal.isZero()) return v + QStringLiteral(" de la factura");
    if (facTotal == importe) return v + QStringLiteral(" del total de la factura");
    return v + QStringLiteral(" de parte de la factura");
}

// A null array is accepted only with a count of zero. Callers run this before opening the call, so
// a bad count stops the posting before anything is built.
void CompruebaDetalles(const void* detalle, int count)
{
    if (count < 0 || count > VEL_MAX_DETALLES || (count > 0 && !detalle))
        throw EVelmora(QStringLiteral("El número de detalles del movimiento (%1) no es válido; el máximo es %2.")
                           .arg(count).arg(VEL_MAX_DETALLES));
}

// The counterpart sub-account of a treasury or remittance detail.
QString Contraparte(ConstructorAsiento& e, TDMSubcuentas& s, int32_t cliente, int32_t proveedor, int32_t acreedor,
                    const QString& subcuenta, const QString& sinContraparte)
{
    // An explicit sub-account wins over the codes. After it the first code of 1 or more decides,
    // in the order customer (430), supplier (400), creditor (410), so a detail with both a
    // customer and a supplier is posted to the customer. With none of them the caller's own
    // message is thrown.
    if (!subcuenta.isEmpty()) return e.Completa(subcuenta);
    if (cliente >= 1) return s.SubcuentaEnlace(QString::number(cliente), QStringLiteral("430"), true);
    if (proveedor >= 1) return s.SubcuentaEnlace(QString::number(proveedor), QStringLiteral("400"), true);
    if (acreedor >= 1) return s.SubcuentaEnlace(QString::number(acreedor), QStringLiteral("410"), true);
    throw EVelmora(sinContraparte);
}

// The cash or bank sub-account of a movement; its name goes into BancoNombre when that is empty.
QString Banco(ConstructorAsiento& e, TDMSubcuentas& s, const VelTexto255& cuenta, const VelTexto255& enlace,
              VelTexto255& nombre)
{
    const QString dada = LeeTexto255(cuenta);
    const QString b = !dada.isEmpty() ? e.Completa(dada) : s.SubcuentaEnlace(LeeTexto255(enlace), QStringLiteral("57"), true);
    // A name already in the record is kept; only an empty one is filled from the sub-account's
    // description.
    if (LeeTexto255(nombre).isEmpty()) EscribeEnHecho(nombre, s.DescSubcuenta(b));
    return b;
}

// Shared by supplier and creditor payments, whose records have the same shape but differ in class
// code, sub-account group and wording. It debits the issuer and credits the source of the money
// with the same amount, so the two lines balance.
template <class H> int PagoFactura(const QString& empresa, const H& h, THechoTipo tipo, const char* clase,
                                   const QString& numFac, int32_t emisor, const VelTexto255& subEmisor, const char* grupo,
                                   const char* quien)
{
    ExigeHecho(&h.Hecho, tipo);
    TLlamadaLedgrid ll(empresa, AnoDe(h.Fecha, "del pago"));
    TDMSubcuentas& s = ll.Subcuentas();
    const QString kind = QLatin1String(clase);
    ConstructorAsiento e(ll, ll.Enlace().ProcedeDe(kind, kind, &h.Hecho));
    e.documento = numFac;
    // Code 0 is below 1, so Abre starts a new entry; a payment posted here never rewrites an
    // earlier one.
    e.Abre(0);
    e.Cabecera(false, FechaDeHecho(h.Fecha));
    const QString dada = LeeTexto255(subEmisor);
    const QString sub = !dada.isEmpty() ? dada : s.SubcuentaEnlace(QString::number(emisor), QLatin1String(grupo), true);
    e.Debe(sub, Imp(h.Importe));
    e.Asientos().AsignaDescripcion(Inicio("Pago", Imp(h.FacTotal), Imp(h.Importe)) + QLatin1Char(' ') + numFac +
                                   QStringLiteral(" de fecha ") + FechaCorta(h.FacFecha) + QLatin1String(quien) +
                                   QLatin1Char(' ') + QString::number(emisor) + QLatin1Char(' ') + s.DescSubcuenta(sub));
    const QString origen = LeeTexto255(h.OrigenCuenta);
    e.Haber(!origen.isEmpty() ? e.Completa(origen) : s.SubcuentaEnlace(LeeTexto255(h.Origen), QStringLiteral("57"), true),
            Imp(h.Importe));
    return e.Guarda();
}

} // namespace

int CobroFacCli(const QString& empresa, const TCobroFacCli& h)
{
    ExigeHecho(&h.Hecho, hcCobroFacCli);
    TLlamadaLedgrid ll(empresa, AnoDe(h.Fecha, "del cobro"));
    const ContextoEmpresa& c = ll.General().contexto();
    TDMSubcuentas& s = ll.Subcuentas();
    ConstructorAsiento e(ll, ll.Enlace().ProcedeDe(QStringLiteral("CC"), QStringLiteral("CC"), &h.Hecho));
    e.documento = LeeTexto255(h.FacSerie) + QLatin1Char('/') + QString::number(h.FacNumero);
    e.Abre(0);
    e.Cabecera(false, FechaDeHecho(h.Fecha));

    const Currency importe = Imp(h.Importe), gastos = Imp(h.Gastos);
    const QString subDestino = LeeTexto255(h.SubcuentaDestino), destinoCuenta = LeeTexto255(h.DestinoCuenta);
    // The destination is resolved in order of precedence: the sub-account given for this
    // collection, then the destination's own account, and last the link lookup under group 57.
    const QString banco = !subDestino.isEmpty()      ? e.Completa(subDestino)
                          : !destinoCuenta.isEmpty() ? e.Completa(destinoCuenta)
                                                     : s.SubcuentaEnlace(LeeTexto255(h.Destino), QStringLiteral("57"), true);
    // Bank charges are taken out of what reaches the bank, while the customer is still credited in
    // full. Collecting 1000 with charges of 15 debits 985 to the bank and 15 to financial expenses
    // against a credit of 1000. Zero charges add no line.
    e.Debe(banco, importe - gastos);
    if (!gastos.isZero()) e.Debe(c.subctaGastosFinancieros, gastos);
    // A walk-in customer has no code of their own to look up, so the company's common
    // cash-customer sub-account is used, and the description below leaves out code and name.
    const QString cliente =
        h.ClienteCalle ? c.subctaClienteContado : s.SubcuentaEnlace(QString::number(h.Cliente), QStringLiteral("430"), true);
    e.Haber(cliente, importe);

    QString d = Inicio("Cobro", Imp(h.FacTotal), importe) + QLatin1Char(' ') + LeeTexto255(h.FacSerie) + QLatin1Char('/') +
                QString::number(h.FacNumero) + QStringLiteral(" de fecha ") + FechaCorta(h.FacFecha) +
                QStringLiteral(" del cliente");
    d += h.ClienteCalle ? QStringLiteral(" de contado")
                        : QLatin1Char(' ') + QString::number(h.Cliente) + QLatin1Char(' ') + s.DescSubcuenta(cliente);
    e.Asientos().AsignaDescripcion(d);
    return e.Guarda();
}

int PagoFacProv(const QString& empresa, const TPagoFacProv& h)
{
    return PagoFactura(empresa, h, hcPagoFacProv, "PP", LeeTexto255(h.FacNumFacProv), h.Proveedor, h.ProveedorSubcuenta,
                       "400", " del proveedor");
}

int PagoFacAcre(const QString& empresa, const TPagoFacAcre& h)
{
    return PagoFactura(empresa, h, hcPagoFacAcre, "PA", LeeTexto255(h.FacNumFacAcre), h.Acreedor, h.AcreedorSubcuenta,
                       "410", " del acreedor");
}

int GastoBancario(const QString& empresa, const TGastoBancario& h)
{
    ExigeHecho(&h.Hecho, hcGastoBancario);
    TLlamadaLedgrid ll(empresa, AnoDe(h.Fecha, "del cargo"));
    TDMSubcuentas& s = ll.Subcuentas();
    ConstructorAsiento e(ll, ll.Enlace().ProcedeDe(QStringLiteral("GA"), QStringLiteral("GA"), &h.Hecho));
    e.documento = QString::number(h.Codigo);
    e.Abre(0);
    e.Cabecera(false, FechaDeHecho(h.Fecha));
    e.Debe(ll.General().contexto().subctaGastosFinancieros, Imp(h.Importe));
    const QString cuenta = LeeTexto255(h.CajaBancoCuenta);
    // The lookup here uses group 572, narrower than the 57 used by the other settlements in this
    // file.
    e.Haber(!cuenta.isEmpty() ? e.Completa(cuenta) : s.SubcuentaEnlace(LeeTexto255(h.CajaBanco), QStringLiteral("572"), true),
            Imp(h.Importe));
    e.Asientos().AsignaDescripcion(QStringLiteral("Gastos bancarios de la remesa ") + QString::number(h.Codigo));
    return e.Guarda();
}

// The first entry settles the invoices against the bank or, for a portfolio movement, against the
// portfolio sub-account. The second one moves the amount from portfolio to bank once there is a
// pay-in date. Each pair is updated only after its own Guarda, so a failure before that leaves the
// caller's codes as they were, though the record may already be partly filled.
void Tesoreria(const QString& empresa, ParAsiento& primero, ParAsiento& segundo, TTesoreria& h,
               const TDetalleTesoreria* detalle, int count)
{
    ExigeHecho(&h.Hecho, hcTesoreria);
    CompruebaDetalles(detalle, count);
    const int ejercicioArgumento = primero.ejercicio;
    // Rewriting has to stay in the exercise where the entry already lives, even if the movement's
    // date now falls in another year. Only a new entry takes its exercise from the date.
    const int ejercicio = primero.codigo >= 1 ? primero.ejercicio : AnoDe(h.Fecha, "del movimiento");
    TLlamadaLedgrid ll(empresa, ejercicio);
    const Currency importe = Imp(h.Importe);
    const bool cartera = h.Cartera != 0;

    // Declared outside the block because the second entry posts to the same two sub-accounts. The
    // block itself ends the first builder and its sub-account reference before the call changes
    // exercise.
    QString bancoSub, carteraSub;
    {
        TDMSubcuentas& s = ll.Subcuentas();
        ConstructorAsiento e(ll, ll.Enlace().ProcedeDe(QStringLiteral("TE"), QStringLiteral("TE"), &h.Hecho));
        e.Abre(primero.codigo);
        e.Cabecera(false, FechaDeHecho(h.Fecha));
        if (cartera) carteraSub = e.Completa(LeeTexto255(importe > Currency() ? h.CarteraCobroCuenta : h.CarteraPagoCuenta));
        bancoSub = Banco(e, s, h.CajaBancoCuenta, h.CajaBanco, h.BancoNombre);
        bool trasladada = false;
        for (int i = 0; i < count; ++i) {
            const TDetalleTesoreria& d = detalle[i];
            const QString dada = LeeTextoRef(d.SubcuentaContraparte);
            const QString sub = Contraparte(e, s, d.Cliente, d.Proveedor, d.Acreedor, dada,
                                            QStringLiteral("No se puede contabilizar el movimiento de tesorería por no "
                                                           "tener indicada la contraparte."));
            if (LeeTexto255(h.ContraparteNombre).isEmpty()) EscribeEnHecho(h.ContraparteNombre, s.DescSubcuenta(sub));
            // A portfolio code still too short for the company's breakdown level is completed from
            // the counterpart of the first detail. The flag keeps that choice, so the single total
            // line has one sub-account even when the details belong to several counterparts.
            if (cartera && !trasladada && !EsSubcuentaCompleta(carteraSub, e.NivelDesglose())) {
                carteraSub = s.SubcuentaTrasladar(sub, carteraSub, true);
                trasladada = true;
            }
            const Currency imp = Imp(d.Importe);
            const bool positivo = imp >= Currency();
            QString r;
            // The year is shown only when it differs from the exercise the caller passed in, not
            // from the one worked out from the date. With 2024 passed in, an invoice of 2023,
            // series A, number 15 becomes "2023/A/15", and one of 2024 becomes "A/15".
            if (d.FacAno != ejercicioArgumento) r += QString::number(d.FacAno) + QLatin1Char('/');
            const QString serie = LeeTexto255(d.FacSerie);
            if (!serie.isEmpty()) r += serie + QLatin1Char('/');
            r += QString::number(d.FacNumero);
            const QString suya = LeeTextoRef(d.FacturaSContraparte);
            if (!suya.isEmpty()) r += QStringLiteral(" (") + suya + QLatin1Char(')');
            e.documento = r;
            const QString actual = LeeTexto255(h.DetalleFacturas);
            EscribeEnHecho(h.DetalleFacturas, actual.isEmpty() ? r : actual + QStringLiteral(", ") + r);
            // A positive detail is a collection for a customer but a payment for anyone else, so
            // the amount keeps its sign and the side changes. A customer detail of 500 and a
            // supplier detail of 200 give a credit of 500 and a debit of 200, which balance with a
            // movement amount of 300 debited below. The 430 prefix is tested on the code as given.
            if (d.Cliente >= 1 || dada.startsWith(QLatin1String("430")))
                e.Haber(sub, imp, QString(), false, (positivo ? QStringLiteral("Cobro fra. ") : QStringLiteral("Pago fra. ")) + r);
            else
                e.Debe(sub, imp, QString(), false, (positivo ? QStringLiteral("Pago fra. ") : QStringLiteral("Cobro fra. ")) + r);
        }
        // The total line comes after the loop because its document is the list of invoices
        // gathered there.
        e.documento = LeeTexto255(h.DetalleFacturas);
        const QString lado = cartera ? carteraSub : bancoSub;
        // A zero amount takes the payment branch, as it does where the portfolio account is
        // chosen. Negating the amount keeps the posted figure from being negative.
        if (importe > Currency()) {
            EscribeEnHecho(h.CobroPago, QStringLiteral("Cobro"));
            e.Debe(lado, importe);
        } else {
            EscribeEnHecho(h.CobroPago, QStringLiteral("Pago"));
            e.Haber(lado, -importe);
        }
        e.Asientos().AsignaDescripcion(ll.Enlace().DescripcionAsientoTE(h));
        primero.codigo = e.Guarda();
        primero.ejercicio = ejercicio;
    }

    const QDate ingreso = FechaDeHecho(h.Ingreso);
    // Without a portfolio or a valid pay-in date there is nothing to move, and `segundo` is left
    // untouched.
    if (!cartera || !ingreso.isValid()) return;
    // The first entry is committed: a failure from here on leaves it, named by the first pair.
    const int ejercicio2 = segundo.codigo >= 1 ? segundo.ejercicio : ingreso.year();
    ll.CambiaEjercicio(ejercicio2);
    ConstructorAsiento e(ll, ll.Enlace().ProcedeDe(QStringLiteral("TE"), QStringLiteral("TE2"), &h.Hecho));
    e.Abre(segundo.codigo);
    e.Cabecera(false, ingreso);
    e.documento = LeeTexto255(h.DetalleFacturas);
    // Mirrors the portfolio line of the first entry. For a collection of 500, the portfolio was
    // debited 500 there and is credited 500 here, which leaves the money in the bank.
    if (importe > Currency()) {
        e.Debe(bancoSub, importe);
        e.Haber(carteraSub, importe);
    } else {
        e.Haber(bancoSub, -importe);
        e.Debe(carteraSub, -importe);
    }
    e.Asientos().AsignaDescripcion(ll.Enlace().DescripcionAsientoTE(h));
    segundo.codigo = e.Guarda();
    segundo.ejercicio = ejercicio2;
}

// The exercise comes from the caller even for a new entry; it is not derived from the charge date.
// One bank line carries the remittance total and each detail adds a counterpart line.
int Remesa(const QString& empresa, int ejercicio, int asiento, TRemesa& h, const TDetalleRemesa* detalle, int count)
{
    ExigeHecho(&h.Hecho, hcRemesa);
    CompruebaDetalles(detalle, count);
    TLlamadaLedgrid ll(empresa, ejercicio);
    TDMSubcuentas& s = ll.Subcuentas();
    ConstructorAsiento e(ll, ll.Enlace().ProcedeDe(QStringLiteral("RE"), QStringLiteral("RE"), &h.Hecho));
    e.Abre(asiento);
    e.Cabecera(false, FechaDeHecho(h.FechaCargo));
    const QString banco = Banco(e, s, h.CajaBancoCuenta, h.CajaBanco, h.BancoNombre);
    const Currency importe = Imp(h.Importe);
    e.documento = QStringLiteral("Remesa ") + QString::number(h.Codigo);
    if (importe > Currency()) {
        EscribeEnHecho(h.CobroPago, QStringLiteral("Cobro"));
        e.Debe(banco, importe);
    } else {
        EscribeEnHecho(h.CobroPago, QStringLiteral("Pago"));
        e.Haber(banco, -importe);
    }
    for (int i = 0; i < count; ++i) {
        const TDetalleRemesa& d = detalle[i];
        const QString dada = LeeTextoRef(d.SubcuentaContraparte);
        const QString sub = Contraparte(e, s, d.Cliente, d.Proveedor, d.Acreedor, dada,
                                        QStringLiteral("No se puede contabilizar la remesa por no tener indicada la "
                                                       "contraparte alguno de los movimientos incluidos."));
        const QString nombre = s.DescSubcuenta(sub);
        const QString actual = LeeTexto255(h.ContrapartesNombre);
        // Names are appended for each detail, so a counterpart with two movements appears twice.
        // EscribeEnHecho cuts the list at 255 characters.
        EscribeEnHecho(h.ContrapartesNombre, actual.isEmpty() ? nombre : actual + QStringLiteral(", ") + nombre);
        const Currency imp = Imp(d.Importe);
        const QString texto = LeeTextoRef(d.Concepto);
        const QString suyo = LeeTextoRef(d.ConceptoSContraparte);
        const QString concepto = (imp >= Currency() ? QStringLiteral("Cobro ") : QStringLiteral("Pago ")) + texto +
                                 (suyo.isEmpty() ? QString() : QStringLiteral(" (") + suyo + QLatin1Char(')'));
        e.documento = texto;
        // Here the sign gives the direction of the money whoever the counterpart is, unlike in
        // Tesoreria, so the debit side negates it. A customer detail of 500 and a supplier detail
        // of -200 post a credit of 500 and a debit of 200, matching a remittance of 300 debited to
        // the bank.
        if (d.Cliente >= 1 || dada.startsWith(QLatin1String("430"))) e.Haber(sub, imp, QString(), false, concepto);
        else e.Debe(sub, -imp, QString(), false, concepto);
    }
    e.Asientos().AsignaDescripcion(ll.Enlace().DescripcionAsientoRE(h));
    return e.Guarda();
}
