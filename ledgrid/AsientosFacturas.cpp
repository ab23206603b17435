/*
 * Turns customer, supplier and creditor invoices, and customer credit notes, into accounting
 * entries. Each entry point checks the kind of record it was given, opens a TLlamadaLedgrid for
 * the company and year, and drives a ConstructorAsiento in a fixed order: Abre, Cabecera, the
 * debit and credit lines, and Guarda last. Percentages are added up in SumaExacta and rounded
 * through e.R when they are posted. Customer VAT is worked out from the rates, while supplier and
 * creditor VAT is taken from the record and compared with the header, a difference leaving the
 * entry marked porAcabar. The name of the other party is written back into the caller's record.
 */
#include "ledgrid/AsientosFacturas.h"

#include <algorithm>
#include <array>
#include <vector>

#include "accounting/HechoContable.h"
#include "base/Excepciones.h"
#include "ledgrid/ConstructorAsiento.h"
#include "ledgrid/DModAsientos.h"
#include "ledgrid/DModConfig.h"
#include "ledgrid/DModGeneral.h"
#include "ledgrid/DModSubcuentas.h"
#include "ledgrid/FicheroEnlace.h"
#include "ledgrid/General.h"
#include "ledgrid/LlamadaLedgrid.h"
#include "ledgrid/UtilidadesLedgrid.h"

namespace {

// Records carry amounts and rates as raw integers in ten-thousandths: 12500 is 1.25, and a rate of
// 21 comes as 210000.
Currency Imp(int64_t raw) { return Currency::fromRaw(raw); }
Currency Abs(Currency c) { return c < Currency() ? -c : c; }
const Currency kCero;

// Tells which operation types may stay as they are on an invoice with InversionSujetoPasivo set;
// the callers replace any other type with "ISP".
bool EsTipoISP(const QString& t)
{
    return t == QLatin1String("ISP") || t == QLatin1String("INC") || t == QLatin1String("INI") ||
           t == QLatin1String("INS") || t == QLatin1String("IMS");
}

// One VAT bracket of an invoice header: a base with its rates. The iva and recEq fields are
// percentages, while importeIVA is an amount. Customer invoices leave importeIVA at zero and
// compute the VAT; creditor invoices leave recEq at zero because the surcharge comes with each
// detail.
struct Tramo {
    Currency base, iva, recEq, importeIVA;
};

// A rate as the user reads it: "21", "10,5".
QString TextoTanto(Currency p)
{
    QString s = QString::fromStdString(p.toDisplayString(4, false));
    // Zeros are trimmed only when there is a decimal comma; otherwise a rate of "10" would turn
    // into "1".
    const qsizetype coma = s.indexOf(QLatin1Char(','));
    if (coma >= 0) {
        while (s.endsWith(QLatin1Char('0'))) s.chop(1);
        // When all the decimals were zeros the comma is left at the end: "21,0000" becomes "21,"
        // and then "21".
        if (s.endsWith(QLatin1Char(','))) s.chop(1);
    }
    return s;
}

// Marks the entry as correcting an earlier period. A year of 0 means the invoice corrects nothing,
// and the period is then ignored.
void Rectifica(TDMAsientos& a, int32_t ejercicio, VelTextoRef periodo)
{
    if (ejercicio == 0) return;
    a.Asiento().rectificaEjercicio = ejercicio;
    a.Asiento().rectificaPeriodo = LeeTextoRef(periodo);
}

// Shared by invoices and credit notes. With abono set it opens the entry with number 0, takes the
// sales account by series, and posts sales and Suplidos on the debit side with the sign turned
// round.
int ContabilizaFacturaCliente(TLlamadaLedgrid& ll, int asiento, TFacturaCliente& h, bool abono)
{
    const ContextoEmpresa& c = ll.General().contexto();
    TDMSubcuentas& subcuentas = ll.Subcuentas();
    ll.Asientos();
    const QString cliente = QString::number(h.Cliente);
    // The name first: it stays written when the posting fails later.
    if (h.ClienteCalle) EscribeEnHecho(h.ClienteNombre, QStringLiteral("Contado"));
    else EscribeEnHecho(h.ClienteNombre, subcuentas.DescSubcuenta(subcuentas.SubcuentaEnlace(cliente, QStringLiteral("430"), true)));

    ConstructorAsiento e(ll, ll.Enlace().ProcedeDe(QStringLiteral("FC"), QStringLiteral("FC"), &h.Hecho));
    e.documento = LeeTexto255(h.Serie) + QLatin1Char('/') + QString::number(h.Numero);
    e.referencia = LeeTexto255(h.Referencia);
    e.Abre(abono ? 0 : asiento);
    e.Cabecera(true, FechaDeHecho(h.Fecha), FechaDeHecho(h.FechaFiscal));
    Rectifica(e.Asientos(), h.RectificaEjercicio, h.RectificaPeriodo);

    const std::array<Tramo, 4> tramos = {{{Imp(h.BaseImp1), Imp(h.IVA1), Imp(h.RecEq1), kCero},
                                          {Imp(h.BaseImp2), Imp(h.IVA2), Imp(h.RecEq2), kCero},
                                          {Imp(h.BaseImp3), Imp(h.IVA3), Imp(h.RecEq3), kCero},
                                          {Imp(h.BaseImp4), Imp(h.IVA4), Imp(h.RecEq4), kCero}}};
    // The customer's total is kept exact and rounded once when posted. With a base of 100, VAT 21,
    // surcharge 5.2, retention 15 and Suplidos of 10 it is 100 + 21 + 5.2 - 15 + 10 = 121.20.
    SumaExacta total, bases;
    for (const Tramo& t : tramos) {
        total.mas(t.base).masPorcentaje(t.base, t.iva).masPorcentaje(t.base, t.recEq);
        bases.mas(t.base);
    }
    // The retention applies to the sum of the bases only; Suplidos are added after it and bear
    // neither VAT nor retention.
    total.menosPorcentaje(bases.valor(), Imp(h.Retencion)).mas(Imp(h.Suplidos));
    const QString subCliente =
        h.ClienteCalle ? c.subctaClienteContado : subcuentas.SubcuentaEnlace(cliente, QStringLiteral("430"), true);
    e.Debe(subCliente, e.R(total));

    const TFicheroEnlace& enlace = ll.Enlace();
    e.Asientos().AsignaDescripcion(abono ? enlace.DescripcionAsientoAB(h) : enlace.DescripcionAsientoFC(h));

    // Picks the sales account. One given in the record wins and is only completed. Otherwise the
    // configuration decides, by operation type if the company works that way and this is not a
    // credit note, else by series. An account shorter than the company's level is then resolved
    // for this customer.
    QString ventas;
    const QString dada = LeeTextoRef(h.SubcuentaVentas);
    if (!dada.isEmpty()) {
        ventas = e.Completa(dada);
    } else {
        TDMConfig config(ll.General());
        ventas = abono || !c.subcuentasPorTipoOperacion ? config.SubcuentaSerieVentas(LeeTexto255(h.Serie))
                                                        : config.SubcuentaTipoOperacionVentas(LeeTextoRef(h.TipoOperacion));
        if (!EsSubcuentaCompleta(ventas, c.nivelDesglose)) ventas = subcuentas.SubcuentaEnlace(cliente, ventas, true);
    }

    const QString tipo = PropiedadComoTexto(&h.Hecho, QStringLiteral("TipoOperacion"));
    // These three operation types post their VAT line to the accounts of tiOtrosRepercutido; all
    // others use the ordinary output VAT accounts.
    const TTipoIVA clase = tipo == QLatin1String("EIN") || tipo == QLatin1String("EXE") || tipo == QLatin1String("EXP")
                               ? TTipoIVA::tiOtrosRepercutido : TTipoIVA::tiRepercutido;
    for (size_t n = 0; n < tramos.size(); ++n) {
        const Tramo& t = tramos[n];
        // The first bracket is posted even when its base is zero, so the entry still gets a sales
        // line and a VAT line; later empty brackets are skipped.
        if (n > 0 && t.base.isZero()) continue;
        // A credit note moves the sales line to the debit side and negates it: a base of -100
        // becomes a debit of 100. The VAT and surcharge lines stay on the credit side and follow
        // the sign of the base.
        if (abono) e.Debe(ventas, -t.base);
        else e.Haber(ventas, t.base);
        e.Haber(subcuentas.SubctaIVA(t.iva, clase, tipo), e.R(SumaExacta().masPorcentaje(t.base, t.iva)), tipo);
        if (!t.recEq.isZero())
            e.Haber(subcuentas.SubctaRecEq(t.recEq, TTipoIVA::tiRepercutido, tipo),
                    e.R(SumaExacta().masPorcentaje(t.base, t.recEq)), tipo, true);
    }
    if (!Imp(h.Retencion).isZero())
        e.Debe(e.SubcuentaRetencion(h.TipoRetencion), e.R(SumaExacta().masPorcentaje(bases.valor(), Imp(h.Retencion))));
    // On an invoice, Suplidos also get a VAT line of zero amount marked "SUP"; a credit note posts
    // only the account line.
    if (!Imp(h.Suplidos).isZero()) {
        if (abono) {
            e.Debe(c.subctaSuplidos, -Imp(h.Suplidos));
        } else {
            e.Haber(c.subctaSuplidos, Imp(h.Suplidos));
            e.Haber(subcuentas.SubctaIVA(kCero, TTipoIVA::tiOtrosRepercutido, tipo), kCero, QStringLiteral("SUP"));
        }
    }
    return e.Guarda();
}

} // namespace

// The kind of the record is checked before the call is opened, so a wrong record fails before any
// company data is touched.
int FacturaCliente(const QString& empresa, int ejercicio, int asiento, TFacturaCliente& hecho)
{
    ExigeHecho(&hecho.Hecho, hcFacturaCliente);
    TLlamadaLedgrid ll(empresa, ejercicio);
    return ContabilizaFacturaCliente(ll, asiento, hecho, false);
}

// Takes no entry number, unlike FacturaCliente: a credit note is opened with 0.
int AbonoCliente(const QString& empresa, int ejercicio, TFacturaCliente& hecho)
{
    ExigeHecho(&hecho.Hecho, hcFacturaCliente);
    TLlamadaLedgrid ll(empresa, ejercicio);
    return ContabilizaFacturaCliente(ll, 0, hecho, true);
}

// Posts a supplier invoice: expense and input VAT on the debit side, supplier and retention on the
// credit side. The VAT amounts and the total are posted as the record gives them, not
// recalculated.
int FacturaProveedor(const QString& empresa, int ejercicio, int asiento, TFacturaProveedor& h)
{
    ExigeHecho(&h.Hecho, hcFacturaProveedor);
    TLlamadaLedgrid ll(empresa, ejercicio);
    const ContextoEmpresa& c = ll.General().contexto();
    TDMSubcuentas& subcuentas = ll.Subcuentas();
    ll.Asientos();
    const QString proveedor = QString::number(h.Proveedor);

    ConstructorAsiento e(ll, ll.Enlace().ProcedeDe(QStringLiteral("FP"), QStringLiteral("FP"), &h.Hecho));
    e.documento = LeeTexto255(h.NumFacProv);
    e.referencia = LeeTexto255(h.Referencia);
    e.Abre(asiento);
    e.Cabecera(true, FechaDeHecho(h.Fecha), FechaDeHecho(h.FechaFiscal));
    Rectifica(e.Asientos(), h.RectificaEjercicio, h.RectificaPeriodo);

    const std::array<Tramo, 4> tramos = {{{Imp(h.BaseImp1), Imp(h.IVA1), Imp(h.RecEq1), Imp(h.ImporteIVA1)},
                                          {Imp(h.BaseImp2), Imp(h.IVA2), Imp(h.RecEq2), Imp(h.ImporteIVA2)},
                                          {Imp(h.BaseImp3), Imp(h.IVA3), Imp(h.RecEq3), Imp(h.ImporteIVA3)},
                                          {Imp(h.BaseImp4), Imp(h.IVA4), Imp(h.RecEq4), Imp(h.ImporteIVA4)}}};
    const bool isp = h.InversionSujetoPasivo != 0;
    // With InversionSujetoPasivo the VAT total is not compared, so the entry is not marked as
    // pending here.
    if (isp) {
        e.Asientos().Asiento().porAcabar = false;
    } else {
        Currency recalculado;
        // Each bracket is rounded on its own before adding. Bases of 100 at 21 and 50 at 10 give
        // 21 + 5 = 26; a header total of 27 leaves a difference of 1 and marks the entry
        // porAcabar.
        for (const Tramo& t : tramos) recalculado += e.R(SumaExacta().masPorcentaje(t.base, t.iva));
        e.Asientos().Asiento().porAcabar = !e.R(Imp(h.TotalImporteIVA) - recalculado).isZero();
    }

    const QString dadaProveedor = LeeTexto255(h.ProveedorSubcuenta);
    // An account given in the record is used as it stands; only without one is it derived from the
    // supplier number under 400.
    const QString subProveedor =
        !dadaProveedor.isEmpty() ? dadaProveedor : subcuentas.SubcuentaEnlace(proveedor, QStringLiteral("400"), true);
    QString gasto = LeeTexto255(h.SubcuentaGasto);
    if (gasto.isEmpty()) {
        TDMConfig config(ll.General());
        gasto = c.subcuentasPorTipoOperacion ? config.SubcuentaTipoOperacionCompras(LeeTextoRef(h.TipoOperacion))
                                             : config.SubcuentaSerieCompras(LeeTexto255(h.Serie));
    }
    if (!EsSubcuentaCompleta(gasto, c.nivelDesglose)) gasto = subcuentas.SubcuentaEnlace(proveedor, gasto, true);

    QString tipo = PropiedadComoTexto(&h.Hecho, QStringLiteral("TipoOperacion"));
    // Replaces the type only when it is not one of the accepted ones, so that a more specific type
    // such as "INS" is kept in the VAT lines.
    if (isp && !EsTipoISP(tipo)) tipo = QStringLiteral("ISP");
    auto analitica = [&](int linea, Currency importe) {
        if (h.AnalNivel1 != 0) e.Asientos().AsignaAnaliticaPartida(linea, h.AnalNivel1, importe);
    };

    SumaExacta bases;
    for (size_t n = 0; n < tramos.size(); ++n) {
        const Tramo& t = tramos[n];
        bases.mas(t.base);
        if (t.base.isZero()) continue;
        // The prompt payment discount belongs to the first bracket alone. The expense is debited
        // before discount and the discount credited on a line of its own: with a base of 98 and a
        // discount of 2, the debit is 100 and the credit 2, which leaves the base.
        const Currency dto = n == 0 ? Imp(h.DescuentoPP) : kCero;
        analitica(e.Debe(gasto, t.base + dto), t.base);
        if (!dto.isZero()) {
            QString sub = c.subctaComprasDtoPP;
            if (!EsSubcuentaCompleta(sub, c.nivelDesglose)) sub = subcuentas.SubcuentaTrasladar(subProveedor, sub, true);
            analitica(e.Haber(sub, dto), dto);
        }
        e.Debe(subcuentas.SubctaIVA(t.iva, TTipoIVA::tiSoportado, tipo), t.importeIVA, tipo);
        // The same VAT amount goes to both input and output accounts, so it cancels out within the
        // entry and adds nothing to what the supplier is owed.
        if (isp) e.Haber(subcuentas.SubctaIVA(t.iva, TTipoIVA::tiRepercutido, tipo), t.importeIVA, tipo);
        if (!t.recEq.isZero())
            e.Debe(subcuentas.SubctaRecEq(t.recEq, TTipoIVA::tiSoportado, tipo),
                   e.R(SumaExacta().masPorcentaje(t.base, t.recEq)), tipo, true);
    }
    // Suplidos go to the expense account with no VAT; the zero line marked "SUP" records them on
    // the VAT side.
    if (!Imp(h.Suplidos).isZero()) {
        analitica(e.Debe(gasto, Imp(h.Suplidos)), Imp(h.Suplidos));
        e.Debe(subcuentas.SubctaIVA(kCero, TTipoIVA::tiOtrosSoportado, tipo), kCero, QStringLiteral("SUP"));
    }
    // A retention amount given in the record wins over the calculated one. An amount of zero
    // counts as not given, and the rate is then applied to the sum of the bases.
    if (!Imp(h.Retencion).isZero())
        e.Haber(e.SubcuentaRetencion(h.TipoRetencion),
                !Imp(h.ImporteRetencion).isZero() ? Imp(h.ImporteRetencion)
                                                   : e.R(SumaExacta().masPorcentaje(bases.valor(), Imp(h.Retencion))));
    e.Haber(subProveedor, Imp(h.Total));

    EscribeEnHecho(h.ProveedorNombre,
                   subcuentas.DescSubcuenta(!dadaProveedor.isEmpty()
                                                ? dadaProveedor
                                                : subcuentas.SubcuentaEnlace(proveedor, QStringLiteral("400"), true)));
    e.Asientos().AsignaDescripcion(ll.Enlace().DescripcionAsientoFP(h));
    return e.Guarda();
}

// Posts a creditor invoice from its detail lines. Details are first merged, then matched to the
// header brackets, and what still differs from the header totals is loaded on the first line.
// Nothing is saved until Guarda, at the end, so an exception on the way leaves the entry unsaved.
int FacturaAcreedor(const QString& empresa, int ejercicio, int asiento, TFacturaAcreedor& h,
                    const TDetalleFacturaAcreedor* detalle, int count)
{
    ExigeHecho(&h.Hecho, hcFacturaAcreedor);
    // More details than the list holds are accepted as long as they merge into 1000 lines.
    if (count < 0 || (count > 0 && !detalle))
        throw EVelmora(QStringLiteral("El número de detalles de la factura (%1) no es válido.").arg(count));
    TLlamadaLedgrid ll(empresa, ejercicio);
    const ContextoEmpresa& c = ll.General().contexto();
    TDMSubcuentas& subcuentas = ll.Subcuentas();
    ll.Asientos();

    ConstructorAsiento e(ll, ll.Enlace().ProcedeDe(QStringLiteral("FA"), QStringLiteral("FA"), &h.Hecho));
    e.documento = LeeTexto255(h.NumFacAcre);
    e.referencia = LeeTexto255(h.Referencia);
    e.Abre(asiento);
    e.Cabecera(true, FechaDeHecho(h.Fecha), FechaDeHecho(h.FechaFiscal));
    Rectifica(e.Asientos(), h.RectificaEjercicio, h.RectificaPeriodo);

    // Merge the details into distinct expense lines.
    struct Gasto {
        Currency base, iva, importeIVA, recEq;
        QString tipo, subcuenta;
        bool suplidos = false;
        int32_t nivel1 = 0;
    };
    std::vector<Gasto> lista;
    for (int i = 0; i < count; ++i) {
        const TDetalleFacturaAcreedor& d = detalle[i];
        Gasto g{Imp(d.BaseImp), Imp(d.IVA), Imp(d.ImporteIVA), Imp(d.RecEq), LeeTextoRef(d.TipoOperacion),
                LeeTextoRef(d.SubcuentaGasto), d.Suplidos != 0, d.AnalNivel1};
        // Two details share a line when everything but the amounts matches. Details of 60 and 40
        // with the same rates, type, account and analytic level become one line of 100.
        auto igual = [&](const Gasto& o) {
            return o.iva == g.iva && o.recEq == g.recEq && o.tipo == g.tipo && o.subcuenta == g.subcuenta &&
                   o.suplidos == g.suplidos && o.nivel1 == g.nivel1;
        };
        auto it = std::find_if(lista.begin(), lista.end(), igual);
        if (it != lista.end()) {
            it->base += g.base;
            // Suplidos carry no VAT, so any amount in such a detail is dropped, here on merging
            // and below when it opens a new line.
            if (!g.suplidos) it->importeIVA += g.importeIVA;
            continue;
        }
        // The limit is tested only when a detail would open a new line; one that merges was dealt
        // with above.
        if (lista.size() >= VEL_MAX_DETALLES)
            throw EVelmora(QStringLiteral("Hay demasiados detalles en la factura. El maximo es %1.").arg(VEL_MAX_DETALLES));
        if (g.suplidos) g.importeIVA = kCero;
        lista.push_back(g);
    }

    // Reconcile each line with the header bracket of its rate.
    const std::array<Tramo, 4> tramos = {{{Imp(h.BaseImp1), Imp(h.IVA1), kCero, Imp(h.ImporteIVA1)},
                                          {Imp(h.BaseImp2), Imp(h.IVA2), kCero, Imp(h.ImporteIVA2)},
                                          {Imp(h.BaseImp3), Imp(h.IVA3), kCero, Imp(h.ImporteIVA3)},
                                          {Imp(h.BaseImp4), Imp(h.IVA4), kCero, Imp(h.ImporteIVA4)}}};
    // Raw 100 is 0.01, as amounts are held in ten-thousandths.
    const Currency centimo = Currency::fromRaw(100);
    for (Gasto& g : lista) {
        // Every line needs a header bracket with exactly its rate, Suplidos included; the first
        // one that matches is taken.
        auto t = std::find_if(tramos.begin(), tramos.end(), [&](const Tramo& t) { return t.iva == g.iva; });
        if (t == tramos.end())
            throw EVelmora(QStringLiteral("No se ha encontrado el IVA %1% del detalle en la cabecera.").arg(TextoTanto(g.iva)));
        const Currency db = g.base - t->base, dv = g.importeIVA - t->importeIVA;
        // Absorbs differences below one cent: a line base of 33.3333 against a bracket of 33.33
        // takes the header's figure. Both base and VAT must be that close, so a line that is only
        // part of its bracket, such as 60 out of 100, keeps its own amounts.
        if ((!db.isZero() || !dv.isZero()) && Abs(db) < centimo && Abs(dv) < centimo) {
            g.base = t->base;
            g.importeIVA = t->importeIVA;
        }
    }

    const bool isp = h.InversionSujetoPasivo != 0;
    Currency sb, sv;
    for (const Gasto& g : lista) {
        // Suplidos are not part of the taxable base, so they stay out of the sum compared with
        // TotalBaseImponible. Their VAT was set to zero, so adding it below changes nothing.
        if (!g.suplidos) sb += g.base;
        sv += g.importeIVA;
    }
    const Currency difBase = Imp(h.TotalBaseImponible) - e.R(sb);
    const Currency difIVA = isp ? kCero : Imp(h.TotalImporteIVA) - e.R(sv);

    for (size_t i = 0; i < lista.size(); ++i) {
        const Gasto& g = lista[i];
        // There is no fallback to the configuration here, unlike supplier invoices: each detail
        // must bring a complete expense account.
        if (!EsSubcuentaCompleta(g.subcuenta, c.nivelDesglose))
            throw EVelmora(QStringLiteral("No se puede contabilizar la factura por no tener cuenta de gasto."));
        // The first line takes the whole difference. With a header base of 100 and lines of 60 and
        // 39.50, it is posted as 60.50 and the lines add up to the header. The analytic amount
        // follows the adjusted base.
        const Currency base = i == 0 ? g.base + difBase : g.base;
        const int linea = e.Debe(g.subcuenta, base);
        if (g.nivel1 != 0) e.Asientos().AsignaAnaliticaPartida(linea, g.nivel1, base);
        if (g.suplidos) {
            e.Debe(subcuentas.SubctaIVA(kCero, TTipoIVA::tiOtrosSoportado, QStringLiteral("SUP")), kCero, QStringLiteral("SUP"));
            continue;
        }
        QString tipo = g.tipo;
        if (isp && !EsTipoISP(tipo)) tipo = QStringLiteral("ISP");
        // The VAT difference goes to the first line too. With InversionSujetoPasivo difIVA is
        // zero, so that line keeps its own amount.
        const Currency iva = e.R(i == 0 ? g.importeIVA + difIVA : g.importeIVA);
        e.Debe(subcuentas.SubctaIVA(g.iva, TTipoIVA::tiSoportado, tipo), iva, tipo);
        if (isp) e.Haber(subcuentas.SubctaIVA(g.iva, TTipoIVA::tiRepercutido, tipo), iva, tipo);
        if (!g.recEq.isZero())
            e.Debe(subcuentas.SubctaRecEq(g.recEq, TTipoIVA::tiSoportado, tipo),
                   e.R(SumaExacta().masPorcentaje(g.base, g.recEq)), tipo, true);
    }
    // The entry is still saved when the totals differ, but stays marked porAcabar because the
    // first line had to be adjusted.
    e.Asientos().Asiento().porAcabar = !difBase.isZero() || !difIVA.isZero();
    if (!Imp(h.Retencion).isZero()) {
        SumaExacta bases;
        // The calculated retention uses the header bases, not the detail lines, so Suplidos
        // details do not raise it.
        for (const Tramo& t : tramos) bases.mas(t.base);
        e.Haber(e.SubcuentaRetencion(h.TipoRetencion),
                !Imp(h.ImporteRetencion).isZero() ? Imp(h.ImporteRetencion)
                                                   : e.R(SumaExacta().masPorcentaje(bases.valor(), Imp(h.Retencion))));
    }
    const QString dada = LeeTexto255(h.AcreedorSubcuenta);
    // The same rule gives the account for the credit line and for the name written back, so both
    // refer to the same creditor account.
    auto subAcreedor = [&] {
        return !dada.isEmpty() ? dada : subcuentas.SubcuentaEnlace(QString::number(h.Acreedor), QStringLiteral("410"), true);
    };
    // The creditor is credited with the total from the header, not with the sum of the lines
    // posted above.
    e.Haber(subAcreedor(), Imp(h.Total));
    EscribeEnHecho(h.AcreedorNombre, subcuentas.DescSubcuenta(subAcreedor()));
    e.Asientos().AsignaDescripcion(ll.Enlace().DescripcionAsientoFA(h));
    return e.Guarda();
}
