/*
 * Turns database rows into the fact structures of the ledger link and posts them, for an invoice
 * collection, a treasury movement and a remittance. Each builder checks its record sets, fills a
 * header fact and, for the last two, an array of lines, then copies company, year and entry code
 * into its TLedgrid and calls it. The entry code is both input and output: set before the call to
 * rewrite an entry, and replaced afterwards by the one written. Bad or oversized detail is refused
 * while the lines are built, before the ledger is called.
 */
#include "accounting/AsentarTesoreria.h"

#include <vector>

#include "accounting/AsentarFacturas.h"
#include "accounting/CamposHecho.h"
#include "accounting/HechoContable.h"
#include "base/Currency.h"
#include "base/Excepciones.h"
#include "base/UtilidadesRedondeo.h"
#include "db/Connection.h"
#include "db/Query.h"
#include "db/RecordSet.h"
#include "db/Transaction.h"

namespace {

using namespace campos_hecho;

// Covers the case where the ledger link returns false instead of throwing, so a caller never takes
// an unposted document for a posted one.
void NoPosteado() { throw EVelmora(QStringLiteral("No se ha devuelto código de asiento generado.")); }

// Rows of a detail set, refused beyond the 1000 of the array before anything is posted.
int Filas(db::RecordSet& r, const QString& que)
{
    // Fetching everything first makes rowCount the full count; the limit also keeps the callers'
    // index inside their fixed-size line arrays.
    r.fetchAll();
    if (r.rowCount() > VEL_MAX_DETALLES)
        throw EVelmora(QStringLiteral("%1 tiene %2 líneas; no se pueden contabilizar más de %3.").arg(que).arg(r.rowCount()).arg(VEL_MAX_DETALLES));
    return r.rowCount();
}

// Runs a look-up again with new parameters: it is closed before they are set, then opened and
// placed on its first row. An empty result is not reported here; the caller reads whatever the
// field helpers give.
void Reabre(db::RecordSet& q, db::Connection* c, const QVariantMap& params)
{
    if (!c) throw EVelmora(QStringLiteral("No hay conexión para consultar los vencimientos del movimiento de tesorería."));
    q.close();
    for (auto it = params.begin(); it != params.end(); ++it) q.setParam(it.key(), it.value());
    q.open(*c);
    q.first();
}

} // namespace

int PrimeraSubcta400Prov(db::Connection& c, int empresa)
{
    db::Transaction t(c);
    db::Query q(t, QStringLiteral("SELECT CONTAPRIMERASUBCTA400PROV FROM EMPRESAS WHERE CODIGO = :E"));
    q.bind(QStringLiteral("E"), empresa).execute();
    // Surrounding spaces are dropped before the conversion, so " 5000 " counts as 5000.
    return q.next() && !q.field(0).isNull() ? q.field(0).asString().trimmed().toInt() : 0;
}

// ---- collection ----

std::unique_ptr<TCobroFacCli> TAsentarCobro::Construye() const
{
    if (!DataSet) throw EVelmora(QStringLiteral("No se puede acceder a la factura."));
    const db::RecordSet& r = *DataSet;
    auto h = std::make_unique<TCobroFacCli>();
    TCobroFacCli& c = *h;
    // Must come before the assignments, since it prepares the fact that they then fill in.
    InicializaHecho(c, hcCobroFacCli);
    c.FacAno = Entero(r, "ANO");
    EscribeTexto255(c.FacSerie, Texto(r, "SERIE"));
    c.FacNumero = Entero(r, "NUMERO");
    c.FacFecha = DiaHecho(Fecha(r, "FECHA"));
    // Rounded to the company's decimals, and reused below as the collected amount, so invoice
    // total and collection cannot differ by a rounding.
    c.FacTotal = RedondeaImporte(Decimales, Importe(r, "TOTAL")).raw();
    // The invoice is treated as collected in full by one collection.
    c.NumCobro = 1;
    // An invoice without a customer code is marked with ClienteCalle and leaves Cliente as
    // initialised.
    if (Vacio(r, "CLICODIGO")) c.ClienteCalle = 1;
    else c.Cliente = Entero(r, "CLICODIGO");
    // Only one of the two destinations is filled: the sub-account when there is one, otherwise the
    // text of the bank account.
    if (Vacio(r, "DESTINOSUBCUENTA")) EscribeTexto255(c.Destino, Texto(r, "CUENTABANCO"));
    else EscribeTexto255(c.SubcuentaDestino, Texto(r, "DESTINOSUBCUENTA"));
    c.Fecha = DiaHecho(Fecha(r, "FECHACOBRO"));
    c.Importe = c.FacTotal;
    return h;
}

void TAsentarCobro::Contabiliza()
{
    // Held until the method ends, because the ledger link receives a pointer into this object.
    const std::unique_ptr<TCobroFacCli> c = Construye();
    ledgrid_.Empresa = Empresa;
    ledgrid_.Ejercicio = Ejercicio;
    ledgrid_.Asiento = Asiento;
    if (!ledgrid_.Contabiliza(&c->Hecho)) NoPosteado();
    // Reached only on success; after a failure Asiento still holds the value the caller set.
    Asiento = ledgrid_.Asiento;
}

// ---- treasury movement ----

QString TAsentarTesoreria::StrAsientoFecha(int regla)
{
    // The cases must stay in step with FechaAsiento, including the default, which takes any number
    // other than 1, 2 or 3.
    switch (regla) {
    case 1: return QStringLiteral("Vencimiento");
    case 2: return QStringLiteral("Recepción ó Vencimiento");
    case 3: return QStringLiteral("Negociación/Ingreso ó Vencimiento");
    default: return QStringLiteral("Negociación/Ingreso ó Recepción ó Vencimiento");
    }
}

QDate TAsentarTesoreria::FechaAsiento(int regla, const QDate& vencimiento, const QDate& recepcion, const QDate& negociacion,
                                      QDate& asientoVencimiento)
{
    // A date counts when it is later than the zero date.
    auto dada = [](const QDate& d) { return d.isValid() && d > QDate(1899, 12, 30); };
    // Set before the choice of the first date and independent of it. Under the default rule, with
    // a due date of 30 June, reception on 10 June and no negotiation, the first date is 10 June
    // and this one 30 June.
    asientoVencimiento = regla == 1 ? QDate() : vencimiento;
    switch (regla) {
    case 1: return vencimiento;
    case 2: return dada(recepcion) ? recepcion : vencimiento;
    case 3: return dada(negociacion) ? negociacion : vencimiento;
    default: return dada(negociacion) ? negociacion : dada(recepcion) ? recepcion : vencimiento;
    }
}

// For callers that need only the first date; the second is computed and dropped.
QDate TAsentarTesoreria::FechaAsiento(int regla, const QDate& vencimiento, const QDate& recepcion, const QDate& negociacion)
{
    QDate segunda;
    return FechaAsiento(regla, vencimiento, recepcion, negociacion, segunda);
}

QDate TAsentarTesoreria::Hecho(TTesoreria& t) const
{
    if (!DataSet) throw EVelmora(QStringLiteral("No se puede acceder al movimiento de tesorería."));
    const db::RecordSet& m = *DataSet;
    InicializaHecho(t, hcTesoreria);
    t.Codigo = Entero(m, "CODIGO");
    QDate segunda;
    // INSASIENTOFECHA selects the rule, and `segunda` receives the date that goes into
    // Vencimiento.
    const QDate primera = FechaAsiento(Entero(m, "INSASIENTOFECHA"), Fecha(m, "VENCIMIENTO"), Fecha(m, "RECEPCION"),
                                       Fecha(m, "NEGOCIACION"), segunda);
    t.Fecha = DiaHecho(primera);
    t.Vencimiento = DiaHecho(segunda);
    EscribeTexto255(t.CajaBanco, Texto(m, "BANCO"));
    EscribeTexto255(t.CajaBancoCuenta, Texto(m, "BANCOSUBCUENTA"));
    t.Importe = Importe(m, "IMPORTE").raw();
    // Only the value 1 counts as portfolio; any other leaves the flag false.
    t.Cartera = Entero(m, "INSCARTERA") == 1;
    // The negotiation date is passed on its own, even when the rule did not choose it for the
    // entry.
    t.Ingreso = DiaHecho(Fecha(m, "NEGOCIACION"));
    EscribeTexto255(t.CarteraCobroCuenta, Texto(m, "SUBCUENTACARTERACOBRO"));
    EscribeTexto255(t.CarteraPagoCuenta, Texto(m, "SUBCUENTACARTERAPAGO"));
    EscribeTexto255(t.PagareNumero, Texto(m, "PAGARENUMERO"));

    // Returned as a QDate because Contabiliza needs its year when no entry year was given.
    return primera;
}

// Builds the header with Hecho, then one line per due item, completing each from the look-up for
// its kind. The texts are gathered separately and attached in a second pass, after which the whole
// movement is posted in one call.
void TAsentarTesoreria::Contabiliza()
{
    if (!DataSet || !DataSetDetalle) throw EVelmora(QStringLiteral("No se puede acceder al movimiento de tesorería."));
    db::RecordSet& d = *DataSetDetalle;
    const int n = Filas(d, QStringLiteral("El movimiento de tesorería"));
    // The array has its full fixed size and starts zeroed, so fields a branch does not set stay
    // empty; only the first i lines are announced to the ledger link.
    std::vector<TDetalleTesoreria> lineas(VEL_MAX_DETALLES, TDetalleTesoreria{});
    std::vector<QString> textos; // two per line: counterpart sub-account, counterpart's invoice
    textos.reserve(2 * static_cast<size_t>(n));

    TTesoreria t;
    const QDate primera = Hecho(t);

    int i = 0;
    for (d.first(); !d.eof(); d.next(), ++i) {
        TDetalleTesoreria& l = lineas[static_cast<size_t>(i)];
        const QString tipo = Texto(d, "VTOFACTIPO");
        QString subcuenta, facturaContraparte;
        // An issued invoice: the customer comes from the look-up and the amount keeps its sign.
        if (tipo == u"FAC") {
            if (!ibqryInfoFactura) throw EVelmora(QStringLiteral("No se puede consultar la factura de uno de los vencimientos."));
            db::RecordSet& q = *ibqryInfoFactura;
            Reabre(q, Conexion, {{QStringLiteral("FacAno"), Entero(d, "VTOFACANO")}, {QStringLiteral("FacSerie"), Texto(d, "VTOFACSERIE")},
                                 {QStringLiteral("FacNumero"), Entero(d, "VTOFACNUMERO")}});
            l.Cliente = Entero(q, "CLICODIGO");
            subcuenta = Texto(q, "CLIENTESUBCUENTA");
            l.Importe = Importe(d, "IMPORTE").raw();
            q.close();
        } else if (tipo == u"REC") {
            if (!ibqryInfoFacRec) throw EVelmora(QStringLiteral("No se puede consultar la factura de uno de los vencimientos."));
            db::RecordSet& q = *ibqryInfoFacRec;
            Reabre(q, Conexion, {{QStringLiteral("FacRecAno"), Entero(d, "VTOFACANO")}, {QStringLiteral("FacRecSerie"), Texto(d, "VTOFACSERIE")},
                                 {QStringLiteral("FacRecNumero"), Entero(d, "VTOFACNUMERO")},
                                 {QStringLiteral("FacRecCodigoVencimiento"), Entero(d, "VTOCODIGOVENCIMIENTO")}});
            const QString contraparte = Texto(q, "CONTRAPARTETIPO");
            const int codigo = Entero(q, "ACREPROVCODIGO");
            // Carriers and suppliers share the Proveedor field, so the offset keeps them apart:
            // with 5000, carrier 12 stays 12 and supplier 12 becomes 5012. An unknown type stops
            // the posting rather than choosing an account.
            if (contraparte == u"Transportista") l.Proveedor = codigo;
            else if (contraparte == u"Proveedor") l.Proveedor = codigo + PrimeraSubcta400Prov;
            else if (contraparte == u"Acreedor") l.Acreedor = codigo;
            else throw EVelmora(QStringLiteral("Tipo de contraparte desconocido en una de las facturas del movimiento de tesorería."));
            subcuenta = Texto(q, "CONTRAPARTESUBCUENTA");
            facturaContraparte = Texto(q, "FACTURASCONTRAPARTE");
            // Received invoices enter with the opposite sign to issued ones: 200.00 becomes
            // -200.00.
            l.Importe = (-Importe(d, "IMPORTE")).raw();
            q.close();
        } else {
            throw EVelmora(QStringLiteral("Tipo desconocido en uno de los vencimientos del movimiento de tesorería."));
        }
        l.FacAno = Entero(d, "VTOFACANO");
        EscribeTexto255(l.FacSerie, Texto(d, "VTOFACSERIE"));
        l.FacNumero = Entero(d, "VTOFACNUMERO");
        // Two texts are stored for each line even when empty, since the second pass finds those of
        // line k at 2k and 2k + 1.
        textos.push_back(subcuenta);
        textos.push_back(facturaContraparte);
    }
    // Done once `textos` is complete, so that no later push_back can move the strings the lines
    // refer to. The vector must also outlive the ledger call.
    for (int k = 0; k < i; ++k) {
        lineas[static_cast<size_t>(k)].SubcuentaContraparte = Ref(textos[2 * static_cast<size_t>(k)]);
        lineas[static_cast<size_t>(k)].FacturaSContraparte = Ref(textos[2 * static_cast<size_t>(k) + 1]);
    }

    ledgrid_.Empresa = Empresa;
    // A year the caller supplied with the entry wins; otherwise the year of the first date is
    // used.
    ledgrid_.Ejercicio = Asiento1Ejercicio > 0 ? Asiento1Ejercicio : primera.year();
    ledgrid_.Asiento = Asiento1Codigo;
    ledgrid_.Ejercicio2 = Asiento2Ejercicio > 0 ? Asiento2Ejercicio : primera.year();
    ledgrid_.Asiento2 = Asiento2Codigo;
    bool hecho = false;
    try {
        hecho = ledgrid_.ContabilizaTesoreria(t, lineas.data(), i);
    } catch (...) {
        // A first entry saved before the second failed is named, so it is never posted twice.
        if (ledgrid_.Asiento > 0 && ledgrid_.Asiento != Asiento1Codigo) {
            // If the caller came with code 0 and the link holds 71 when it throws, 71 and its year
            // are stored here and the exception goes on, so the caller can still read them.
            Asiento1Ejercicio = ledgrid_.Ejercicio;
            Asiento1Codigo = ledgrid_.Asiento;
        }
        throw;
    }
    if (!hecho) NoPosteado();
    // Both entries are copied back, whether they were new or rewritten.
    Asiento1Ejercicio = ledgrid_.Ejercicio;
    Asiento1Codigo = ledgrid_.Asiento;
    Asiento2Ejercicio = ledgrid_.Ejercicio2;
    Asiento2Codigo = ledgrid_.Asiento2;
}

// ---- remittance ----

void TAsentarRemesa::Contabiliza()
{
    // Follows the same two passes as the treasury movement, but needs no look-ups because the
    // counterpart's type and code are columns of each movement.
    if (!DataSet || !DataSetDetalle) throw EVelmora(QStringLiteral("No se puede acceder a la remesa."));
    const db::RecordSet& r = *DataSet;
    db::RecordSet& d = *DataSetDetalle;
    const int n = Filas(d, QStringLiteral("La remesa"));
    std::vector<TDetalleRemesa> lineas(VEL_MAX_DETALLES, TDetalleRemesa{});
    std::vector<QString> textos;
    textos.reserve(2 * static_cast<size_t>(n));

    TRemesa h;
    InicializaHecho(h, hcRemesa);
    h.Codigo = Entero(r, "CODIGO");
    const QDate cargo = Fecha(r, "FECHACARGO");
    h.FechaCargo = DiaHecho(cargo);
    EscribeTexto255(h.CajaBanco, Texto(r, "DESTINO"));
    EscribeTexto255(h.CajaBancoCuenta, Texto(r, "DESTINOSUBCUENTA"));
    // Taken from the row as it stands, not added up here from the lines.
    h.Importe = Importe(r, "TOTAL").raw();
    h.Gastos = Importe(r, "GASTOS").raw();

    int i = 0;
    for (d.first(); !d.eof(); d.next(), ++i) {
        TDetalleRemesa& l = lineas[static_cast<size_t>(i)];
        const QString tipo = Texto(d, "CONTRATIPO");
        const int codigo = Entero(d, "CLICODIGO");
        // The offset applies to suppliers as in the treasury movement; an unknown type throws
        // before anything is posted.
        if (tipo == u"Cliente") l.Cliente = codigo;
        else if (tipo == u"Transportista") l.Proveedor = codigo;
        else if (tipo == u"Proveedor") l.Proveedor = codigo + PrimeraSubcta400Prov;
        else if (tipo == u"Acreedor") l.Acreedor = codigo;
        else throw EVelmora(QStringLiteral("Tipo desconocido de contraparte en uno de los movimiento de tesorería incluidos en la remesa."));
        textos.push_back(Texto(d, "VENCIMIENTOS"));
        textos.push_back(Texto(d, "VENCIMIENTOSCONTRAPARTE"));
        // The sign is kept for all counterpart types, unlike the treasury lines.
        l.Importe = Importe(d, "IMPORTE").raw();
    }
    // As above, references are taken only when no more texts will be added.
    for (int k = 0; k < i; ++k) {
        lineas[static_cast<size_t>(k)].Concepto = Ref(textos[2 * static_cast<size_t>(k)]);
        lineas[static_cast<size_t>(k)].ConceptoSContraparte = Ref(textos[2 * static_cast<size_t>(k) + 1]);
    }
    ledgrid_.Empresa = Empresa;
    // The year comes from the charge date; the Ejercicio the caller set is not read, only replaced
    // after posting.
    ledgrid_.Ejercicio = cargo.year();
    ledgrid_.Asiento = Asiento;
    if (!ledgrid_.ContabilizaRemesa(h, lineas.data(), i)) NoPosteado();
    Ejercicio = ledgrid_.Ejercicio;
    Asiento = ledgrid_.Asiento;
}
