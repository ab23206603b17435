/*
 * Turns the current row of an issued or received invoice into a fact record and hands it to the
 * ledger link for posting. Contabiliza calls Construye, which reads the columns, picks the dates
 * and rounds the header amounts, then copies the company, year and entry number into ledgrid_ and
 * takes the entry number back on success. The facts hold references to texts rather than the texts
 * themselves, so each fact travels in a heap object with its strings, and Enlaza connects the two
 * as the last step of building. Lookups and the line loop move the callers' record sets, so their
 * positions change even though Construye is const.
 */
#include "accounting/AsentarFacturas.h"

#include "accounting/CamposHecho.h"
#include "accounting/HechoContable.h"
#include "base/Currency.h"
#include "base/Excepciones.h"
#include "base/UtilidadesRedondeo.h"
#include "db/RecordSet.h"

namespace {

// Day 0 of the fact's date count: 1 January 1900 is day 2.
const QDate kOrigen(1899, 12, 30);

using namespace campos_hecho;

// The first of the columns that holds a date.
QDate Primera(const db::RecordSet& r, std::initializer_list<const char*> campos)
{
    // The order of the list is the priority: a column without a valid date is passed over and the
    // next one is tried.
    for (const char* c : campos)
        if (const QDate d = Fecha(r, c); d.isValid()) return d;
    // With no valid date in any column the result is a null date, which DiaHecho turns into 0.
    return QDate();
}

// First day of month SIIPeriodo of year SIIEjercicio.
QDate FechaPeriodo(const db::RecordSet& r)
{
    // Period "03" of 2024 gives 1 March 2024. Text that is not a number leaves ok false and forces
    // month 0, which QDate rejects just as it rejects month 13, so both end in the exception
    // below.
    bool ok = false;
    const int mes = Texto(r, "SIIPERIODO").toInt(&ok);
    const int ano = Entero(r, "SIIEJERCICIO");
    const QDate d(ano, ok ? mes : 0, 1);
    if (!d.isValid())
        throw EVelmora(QStringLiteral("El periodo «%1» del ejercicio %2 no es una fecha válida.").arg(Texto(r, "SIIPERIODO")).arg(ano));
    return d;
}

// Rounds to the given decimals first and then returns the scaled integer that the fact's amount
// fields store.
int64_t Redondeado(int decimales, Currency c) { return RedondeaImporte(decimales, c).raw(); }


// Codes outside 1 to 4, 0 included, are treated like code 3.
uint8_t Retencion(int tipo)
{
    switch (tipo) {
    case 1: return retAlquileres;
    case 2: return retProfesionales;
    case 3: return retTrabajadores;
    case 4: return retModulos;
    default: return retTrabajadores;
    }
}

// Finds the row with those values in an unowned lookup set; false when absent.
bool Busca(db::RecordSet* set, const QVariantMap& valores)
{
    // A null or closed set counts as not found, so the lookup sets are optional. On success the
    // set stays on the matching row and the caller reads its columns from there, before another
    // lookup moves it.
    return set && set->isOpen() && set->locate(valores);
}

} // namespace

QString TipoOperacionEmitidas(const QString& claseIVA)
{
    // Trimming and upper-casing come first, so " int " matches INT.
    const QString c = claseIVA.trimmed().toUpper();
    if (c == u"GEN" || c == u"CAN") return QStringLiteral("GEN");
    if (c == u"INT") return QStringLiteral("EIN");
    if (c == u"EXP") return QStringLiteral("EXP");
    return QString();
}

// Accepts the same classes as the issued version, but INT gives INS and EXP gives IMS, so the two
// functions are not interchangeable.
QString TipoOperacionRecibidas(const QString& claseIVA)
{
    const QString c = claseIVA.trimmed().toUpper();
    if (c == u"GEN" || c == u"CAN") return QStringLiteral("GEN");
    if (c == u"INT") return QStringLiteral("INS");
    if (c == u"EXP") return QStringLiteral("IMS");
    return QString();
}

double DiaHecho(const QDate& fecha) { return fecha.isValid() ? static_cast<double>(kOrigen.daysTo(fecha)) : 0.0; }
// Day 0 means "no date" here, so 30 December 1899 itself does not survive the round trip. A
// fraction of a day is dropped.
QDate FechaHecho(double dia) { return dia > 0 ? kOrigen.addDays(static_cast<qint64>(dia)) : QDate(); }

// Call it after the last change to the texts, and again if one is reassigned, because a reference
// to the old text would no longer be good.
void HechoFacturaCliente::Enlaza()
{
    Factura.TipoOperacion = Ref(TipoOperacion);
    Factura.RectificaPeriodo = Ref(RectificaPeriodo);
}

void HechoFacturaRecibida::Enlaza()
{
    // Only the record that Construye filled is linked; the other one stays as it was created.
    if (EsAcreedor) {
        Acreedor.RectificaPeriodo = Ref(RectificaPeriodo);
        // A reference that is still null belongs to a bracket without a VAT rate, or to an invoice
        // without an operation type, and stays null.
        for (VelTextoRef* t : {&Acreedor.TipoOperacion1, &Acreedor.TipoOperacion2, &Acreedor.TipoOperacion3, &Acreedor.TipoOperacion4})
            if (*t) *t = Ref(TipoOperacion);
        // TextosLineas holds pairs: line index 3 takes its operation type from position 6 and its
        // expense sub-account from position 7. The bound stops at the lines really read, leaving
        // the unused rest of the array untouched.
        for (size_t i = 0; i < TextosLineas.size() / 2 && i < Lineas.size(); ++i) {
            Lineas[i].TipoOperacion = Ref(TextosLineas[2 * i]);
            Lineas[i].SubcuentaGasto = Ref(TextosLineas[2 * i + 1]);
        }
    } else {
        Proveedor.TipoOperacion = Ref(TipoOperacion);
        Proveedor.RectificaPeriodo = Ref(RectificaPeriodo);
    }
}

// ---- issued invoices ----

std::unique_ptr<HechoFacturaCliente> TAsentarFacCli::Construye(TFechaFiscal fechaFiscal) const
{
    if (!DataSet) throw EVelmora(QStringLiteral("No se puede acceder a la factura."));
    const db::RecordSet& r = *DataSet;
    auto h = std::make_unique<HechoFacturaCliente>();
    TFacturaCliente& f = h->Factura;
    InicializaHecho(f, hcFacturaCliente);
    f.Ano = Entero(r, "ANO");
    EscribeTexto255(f.Serie, Texto(r, "SERIE"));
    f.Numero = Entero(r, "NUMERO");
    const QDate fecha = Fecha(r, "FECHA");
    f.Fecha = DiaHecho(fecha);
    switch (fechaFiscal) {
    case ffFactura: f.FechaFiscal = f.Fecha; break;
    case ffOperacion: f.FechaFiscal = DiaHecho(Primera(r, {"FECHAOPERACION", "FECHA"})); break;
    case ffPeriodo: f.FechaFiscal = DiaHecho(FechaPeriodo(r)); break;
    // ffRecepcion and ffRegistroContable end here, since an issued invoice accepts only the other
    // three choices.
    default: throw EVelmora(QStringLiteral("Error interno: Fecha no tratable en facturas emitidas."));
    }
    // The period goes into the holder's string because the fact has only a reference for it.
    // Without a rectified year the period is not read at all.
    if (!Vacio(r, "RELACIONADAEJERCICIO")) {
        f.RectificaEjercicio = Entero(r, "RELACIONADAEJERCICIO");
        h->RectificaPeriodo = Texto(r, "RELACIONADAPERIODO");
    }
    EscribeTexto255(f.Referencia, Texto(r, "VIAJES").left(255));
    // An invoice without a client code sets this flag and leaves Cliente as initialised.
    if (Vacio(r, "CLICODIGO")) f.ClienteCalle = 1;
    else f.Cliente = Entero(r, "CLICODIGO");
    struct Tramo {
        const char *tipo, *base, *re;
        int64_t *fBase, *fIva, *fRe;
    };
    // Pairs each bracket's columns with pointers into the fact, so one loop can fill all four. The
    // column TIPOIVAn holds the rate and feeds the field IVAn.
    const Tramo tramos[] = {{"TIPOIVA1", "BASE1", "RE1", &f.BaseImp1, &f.IVA1, &f.RecEq1},
                            {"TIPOIVA2", "BASE2", "RE2", &f.BaseImp2, &f.IVA2, &f.RecEq2},
                            {"TIPOIVA3", "BASE3", "RE3", &f.BaseImp3, &f.IVA3, &f.RecEq3},
                            {"TIPOIVA4", "BASE4", "RE4", &f.BaseImp4, &f.IVA4, &f.RecEq4}};
    // A bracket's RE holds its surcharge amount; the fact wants the surcharge rate, the invoice's
    // RE, on each bracket that bears a surcharge (a 0 % bracket bears none).
    const Currency recargo = Importe(r, "RE");
    // With RE at 5.2, RE1 at 10.40 and RE2 at 0, RecEq1 becomes 5.2 and RecEq2 becomes 0. A
    // bracket with an empty rate column is skipped whole, its base included.
    for (const Tramo& t : tramos) {
        if (Vacio(r, t.tipo)) continue;
        *t.fBase = Redondeado(Decimales, Importe(r, t.base));
        *t.fIva = Redondeado(Decimales, Importe(r, t.tipo));
        *t.fRe = Importe(r, t.re).isZero() ? 0 : Redondeado(Decimales, recargo);
    }
    if (!Vacio(r, "IRPF")) f.Retencion = Redondeado(Decimales, Importe(r, "IRPF"));
    if (!Vacio(r, "CLICLASEIVA")) h->TipoOperacion = TipoOperacionEmitidas(Texto(r, "CLICLASEIVA"));
    // Passed with its full stored precision, unlike the amounts above, which are rounded to
    // Decimales.
    f.Suplidos = Importe(r, "TOTALSUPLIDO").raw();
    f.TipoRetencion = retTrabajadores;
    h->Enlaza();
    return h;
}

void TAsentarFacCli::Contabiliza(TFechaFiscal fechaFiscal)
{
    auto h = Construye(fechaFiscal);
    ledgrid_.Empresa = Empresa;
    // The year comes from the invoice date, not from the fiscal date: an invoice of 30 December
    // 2023 with a fiscal date in January 2024 is posted in 2023.
    ledgrid_.Ejercicio = FechaHecho(h->Factura.Fecha).year();
    ledgrid_.Asiento = Asiento;
    if (!ledgrid_.Contabiliza(&h->Factura.Hecho)) throw EVelmora(QStringLiteral("No se ha devuelto código de asiento generado."));
    // Copied back only here, after every step that can throw, which is what keeps the old value on
    // failure.
    Asiento = ledgrid_.Asiento;
}

// ---- received invoices ----

QDate FechaAsientoRecibida(const db::RecordSet& r, TFechaFiscal fechaAsiento)
{
    // Each fallback chain ends in the invoice date. ffPeriodo is refused, because a period can
    // date the tax side but not the entry.
    switch (fechaAsiento) {
    case ffFactura: return Fecha(r, "FECHA");
    case ffOperacion: return Primera(r, {"FECHAOPERACION", "SIIFECHAREGISTROCONTABLE", "FECHA"});
    case ffRecepcion: return Primera(r, {"FECHARECEPCION", "FECHAOPERACION", "SIIFECHAREGISTROCONTABLE", "FECHA"});
    case ffRegistroContable: return Primera(r, {"SIIFECHAREGISTROCONTABLE", "FECHAOPERACION", "FECHA"});
    default: throw EVelmora(QStringLiteral("Error interno: Fecha no tratable como fecha de asiento de facturas recibidas."));
    }
}

std::unique_ptr<HechoFacturaRecibida> TAsentarFacAcreProv::Construye(TFechaFiscal fechaAsiento, TFechaFiscal fechaFiscal) const
{
    // Checked for all kinds, although only a creditor's lines are read further down.
    if (!DataSetLineas) throw EVelmora(QStringLiteral("No se puede acceder al detalle de factura de acreedor."));
    if (!DataSet) throw EVelmora(QStringLiteral("No se puede acceder a la factura."));
    const db::RecordSet& r = *DataSet;
    const QString tipo = Texto(r, "TIPOPROVEEDOR");
    const bool transportista = tipo == u"Transportista", proveedor = tipo == u"Proveedor", acreedor = tipo == u"Acreedor";
    // The kind is compared exactly, upper and lower case included. Null tells Contabiliza to
    // return without posting.
    if (!transportista && !proveedor && !acreedor) return nullptr;

    const int empresa = Entero(r, "EMPRESA");
    const int codigo = Entero(r, "ACREPROVCODIGO");
    QString subcuenta, claseIVA;
    // When the issuer is not found both texts stay empty, and the fact is built without an
    // operation type.
    if (Busca(DataSetAcreProvTrans, {{QStringLiteral("EMPRESA"), empresa}, {QStringLiteral("TIPOPROVEEDOR"), tipo},
                                     {QStringLiteral("ACREPROVCODIGO"), codigo}})) {
        subcuenta = Texto(*DataSetAcreProvTrans, "SUBCUENTA");
        claseIVA = Texto(*DataSetAcreProvTrans, "CLASEIVA");
    }
    // Returns the first analytic level of an expense type. The flag hay tells "none found" apart
    // from a returned number, so callers leave AnalNivel1 alone when it is false.
    auto analitica = [&](int tipoGasto, bool& hay) {
        hay = false;
        if (Busca(DataSetTiposGasto, {{QStringLiteral("EMPRESA"), empresa}, {QStringLiteral("CODIGO"), tipoGasto}}) &&
            !Vacio(*DataSetTiposGasto, "ANALNIVEL1")) {
            hay = true;
            return Entero(*DataSetTiposGasto, "ANALNIVEL1");
        }
        return 0;
    };

    // Entry date, and fiscal date by kind.
    const QDate fecha = FechaAsientoRecibida(r, fechaAsiento);
    QDate fiscal;
    switch (fechaFiscal) {
    case ffFactura: fiscal = Fecha(r, "FECHA"); break;
    case ffOperacion:
        // A creditor skips the registration date. With no operation date, registration on 5 March
        // and invoice date 1 March, a creditor gets 1 March and a supplier or carrier 5 March.
        fiscal = acreedor ? Primera(r, {"FECHAOPERACION", "FECHA"}) : Primera(r, {"FECHAOPERACION", "SIIFECHAREGISTROCONTABLE", "FECHA"});
        break;
    case ffRecepcion:
        // The creditor's chain is shorter here too: without a reception date it goes straight to
        // the invoice date.
        fiscal = acreedor ? Primera(r, {"FECHARECEPCION", "FECHA"})
                          : Primera(r, {"FECHARECEPCION", "FECHAOPERACION", "SIIFECHAREGISTROCONTABLE", "FECHA"});
        break;
    case ffRegistroContable: fiscal = Primera(r, {"SIIFECHAREGISTROCONTABLE", "FECHAOPERACION", "FECHA"}); break;
    case ffPeriodo: fiscal = FechaPeriodo(r); break;
    }

    auto h = std::make_unique<HechoFacturaRecibida>();
    h->EsAcreedor = acreedor;
    const QString tipoOperacion = claseIVA.isEmpty() ? QString() : TipoOperacionRecibidas(claseIVA);
    // Fields both kinds share, at the same places.
    auto comunes = [&](auto& f) {
        // The lambda is generic because the two records are unrelated types that share field
        // names. Both branches call it after InicializaHecho. Besides the record it also sets the
        // holder's RectificaPeriodo.
        EscribeTexto255(f.Serie, Texto(r, "SERIE"));
        f.Ano = Entero(r, "ANO");
        f.Numero = Entero(r, "NUMERO");
        f.Fecha = DiaHecho(fecha);
        f.FechaFiscal = DiaHecho(fiscal);
        if (!Vacio(r, "RECTIFICAEJERCICIO")) {
            f.RectificaEjercicio = Entero(r, "RECTIFICAEJERCICIO");
            h->RectificaPeriodo = Texto(r, "RECTIFICAPERIODO");
        }
        const char* tipos[] = {"TIPOIVA1", "TIPOIVA2", "TIPOIVA3", "TIPOIVA4"};
        const char* bases[] = {"BASE1", "BASE2", "BASE3", "BASE4"};
        const char* ivas[] = {"IVA1", "IVA2", "IVA3", "IVA4"};
        int64_t* fBase[] = {&f.BaseImp1, &f.BaseImp2, &f.BaseImp3, &f.BaseImp4};
        int64_t* fIva[] = {&f.IVA1, &f.IVA2, &f.IVA3, &f.IVA4};
        int64_t* fImp[] = {&f.ImporteIVA1, &f.ImporteIVA2, &f.ImporteIVA3, &f.ImporteIVA4};
        for (int i = 0; i < 4; ++i) {
            // Unlike the issued side, the VAT amount is taken from the invoice as stored, next to
            // the base and the rate.
            if (Vacio(r, tipos[i])) continue;
            *fBase[i] = Redondeado(Decimales, Importe(r, bases[i]));
            *fIva[i] = Redondeado(Decimales, Importe(r, tipos[i]));
            *fImp[i] = Redondeado(Decimales, Importe(r, ivas[i]));
            // The invoice's RE goes into the first bracket only, and only when TIPOIVA1 is filled.
            if (i == 0) f.RecEq1 = Redondeado(Decimales, Importe(r, "RE"));
        }
        f.Retencion = Redondeado(Decimales, Importe(r, "RETENCION"));
        f.ImporteRetencion = Redondeado(Decimales, Importe(r, "RETENCIONTOTAL"));
        f.Suplidos = Importe(r, "TOTALSUPLIDO").raw();
        f.TipoRetencion = Retencion(Entero(r, "TIPORETENCION"));
        f.InversionSujetoPasivo = Entero(r, "INVERSIONSUJETOPASIVO") == 1;
        f.TotalBaseImponible = Redondeado(Decimales, Importe(r, "BASEIMPONIBLE"));
        f.TotalImporteIVA = Redondeado(Decimales, Importe(r, "IVATOTAL"));
        f.Total = Redondeado(Decimales, Importe(r, "TOTAL"));
    };

    if (!acreedor) {
        TFacturaProveedor& f = h->Proveedor;
        InicializaHecho(f, hcFacturaProveedor);
        // With PrimeraSubcta400Prov at 1000, supplier 25 is passed as 1025, while carrier 25 stays
        // 25.
        f.Proveedor = proveedor ? codigo + PrimeraSubcta400Prov : codigo;
        if (proveedor && FacturaCtaGastoProv == 1) EscribeTexto255(f.SubcuentaGasto, Texto(r, "CUENTACONTABLE"));
        EscribeTexto255(f.ProveedorSubcuenta, subcuenta);
        bool hay = false;
        const int anal = analitica(Entero(r, "TIPOGASTO"), hay);
        if (hay) f.AnalNivel1 = anal;
        EscribeTexto255(f.NumFacProv, Texto(r, "FACTURANUMERO"));
        EscribeTexto255(f.Referencia, Texto(r, "VIAJES").left(255));
        comunes(f);
        // The discount is what the subtotal has beyond the four bases: 1000.00 less 800.00 and
        // 150.00, with the other two at 0, gives 50.00. The difference is rounded once, after the
        // subtraction.
        if (FacRecDescuentoPP)
            f.DescuentoPP = Redondeado(Decimales, Importe(r, "SUBTOTAL") - Importe(r, "BASE1") - Importe(r, "BASE2") -
                                                      Importe(r, "BASE3") - Importe(r, "BASE4"));
        h->TipoOperacion = tipoOperacion;
    } else {
        TFacturaAcreedor& f = h->Acreedor;
        InicializaHecho(f, hcFacturaAcreedor);
        EscribeTexto255(f.NumFacAcre, Texto(r, "FACTURANUMERO"));
        f.Acreedor = codigo;
        EscribeTexto255(f.AcreedorSubcuenta, subcuenta);
        EscribeTexto255(f.SubcuentaGasto, Texto(r, "CUENTACONTABLE"));
        comunes(f);
        h->TipoOperacion = tipoOperacion;
        // A bracket's tax-operation type is marked here and pointed at the text by Enlaza.
        static const uint16_t kMarca[] = {u'?', 0};
        // Marks follow the filled rate columns, so Enlaza gives a type only to brackets in use.
        if (!tipoOperacion.isEmpty()) {
            if (!Vacio(r, "TIPOIVA1")) f.TipoOperacion1 = kMarca;
            if (!Vacio(r, "TIPOIVA2")) f.TipoOperacion2 = kMarca;
            if (!Vacio(r, "TIPOIVA3")) f.TipoOperacion3 = kMarca;
            if (!Vacio(r, "TIPOIVA4")) f.TipoOperacion4 = kMarca;
        }
        // Lines, refused beyond the array's 1000 before anything is posted.
        db::RecordSet& l = *DataSetLineas;
        // The array gets its full size at once, with every element zeroed, and CuentaLineas later
        // says how many are real.
        h->Lineas.assign(VEL_MAX_DETALLES, TDetalleFacturaAcreedor{});
        int n = 0;
        for (l.first(); !l.eof(); l.next()) {
            // Checked before the element is touched: the 1000th line goes to index 999, and a
            // further row throws.
            if (n == VEL_MAX_DETALLES)
                throw EVelmora(QStringLiteral("La factura tiene más de %1 líneas y no se puede contabilizar.").arg(VEL_MAX_DETALLES));
            TDetalleFacturaAcreedor& d = h->Lineas[static_cast<size_t>(n)];
            const Currency base = Importe(l, "IMPORTE"), iva = Importe(l, "TIPOIVA");
            d.BaseImp = base.raw();
            d.IVA = iva.raw();
            // Both operands are scaled by 10000, and so is the divisor 100. A base of 200 at 21 %
            // is 2,000,000 × 210,000 / 1,000,000 = 420,000, that is 42.0000. Ties in the fourth
            // decimal go to the even neighbour, and Decimales is not applied to lines.
            d.ImporteIVA = Currency::mulDiv(base, iva, Currency::fromRaw(100 * 10000), Currency::Rounding::HalfEven).raw();
            d.RecEq = 0;
            bool hay = false;
            const int anal = analitica(Entero(l, "TIPOGASTO"), hay);
            if (hay) d.AnalNivel1 = anal;
            d.Suplidos = Entero(l, "SUPLIDO") == 1;
            // Both texts are pushed for every line, even when empty, or the pairs Enlaza reads
            // would shift.
            h->TextosLineas.push_back(tipoOperacion);
            h->TextosLineas.push_back(Texto(l, "CUENTACONTABLE"));
            ++n;
        }
        h->CuentaLineas = n;
    }
    // Must stay after the line loop, since it links the texts collected there.
    h->Enlaza();
    return h;
}

void TAsentarFacAcreProv::Contabiliza(TFechaFiscal fechaAsiento, TFechaFiscal fechaFiscal)
{
    auto h = Construye(fechaAsiento, fechaFiscal);
    if (!h) return;
    ledgrid_.Empresa = Empresa;
    // The year is that of the entry date chosen by fechaAsiento; fechaFiscal has no influence on
    // it.
    ledgrid_.Ejercicio = FechaHecho(h->Fecha()).year();
    ledgrid_.Asiento = Asiento;
    // A creditor's fact needs the call that also takes the line array and its count; a supplier's
    // or carrier's goes through the general one by its common header.
    const bool hecho = h->EsAcreedor ? ledgrid_.ContabilizaFacAcre(h->Acreedor, h->Lineas.data(), h->CuentaLineas)
                                     : ledgrid_.Contabiliza(&h->Proveedor.Hecho);
    if (!hecho) throw EVelmora(QStringLiteral("No se ha devuelto código de asiento generado."));
    Asiento = ledgrid_.Asiento;
}
