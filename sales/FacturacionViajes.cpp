// Invoicing trips: the lines of a trip (detailed, or one per tax bracket), its increments,
// insurance and expenses as invoice lines, the invoice's dates, the single-concept folding and
// the save that checks every billed trip line carries the invoice.
#include "sales/FacturacionViajes.h"

#include <QCoreApplication>
#include <QLocale>
#include <memory>

#include "base/UtilidadesImporteImpuestos.h"
#include "core/ContextoSesion.h"
#include "core/Empresa.h"
#include "core/Mensajes.h"
#include "db/Error.h"
#include "db/Query.h"
#include "db/RecordSet.h"
#include "db/RenumberingInsert.h"
#include "db/SameValue.h"
#include "db/Transaction.h"
#include "sales/DModFacturas.h"
#include "sales/DModFacturasComun.h"
#include "sales/FacturaCampos.h"
#include "sales/FacturaTotales.h"
#include "sales/FacturasOrigen.h"

using namespace facturas;

namespace {

const Currency kCien = Currency::fromInt(100);

// A column that is missing from the map reads as null, and null as zero money. A misspelt column
// name therefore bills nothing instead of failing, so check names against the table when adding
// one.
Currency imp(const QVariantMap& m, const QString& c) { return ImporteDe(m.value(c)); }
Currency imp(const QVariantMap& m, const char* c) { return imp(m, QString::fromLatin1(c)); }
// Null and absent columns give 0, so a flag that is null cannot be told from one that is off.
// Where the difference matters, as with a VAT rate, the callers test nulo(val(...)) first.
int ent(const QVariantMap& m, const char* c)
{
    const QVariant v = m.value(QString::fromLatin1(c));
    return nulo(v) ? 0 : v.toInt();
}
QVariant val(const QVariantMap& m, const char* c) { return m.value(QString::fromLatin1(c)); }
QString n(const char* c, int i) { return QString::fromLatin1(c) + QString::number(i); }

// The number is padded to five digits and a longer one is not cut: 2026 and 7 give "2026/00007",
// 2026 and 123456 give "2026/123456".
QString codigoViaje(int ano, int numero)
{
    return QString::number(ano) + QLatin1Char('/') + QStringLiteral("%1").arg(numero, 5, 10, QLatin1Char('0'));
}

// Null becomes an invalid QDateTime, which mayor, fechasViaje and fechasLinea read as "no date". A
// plain date gets midnight, so that it can be compared with columns that carry a time.
QDateTime fecha(const QVariant& v)
{
    if (nulo(v)) return {};
    if (v.typeId() == QMetaType::QDate) return QDateTime(v.toDate(), QTime(0, 0));
    return v.toDateTime();
}

// An invalid date gives way to the other one, so a running maximum can start from an invalid date.
// Two invalid dates give an invalid one.
QDateTime mayor(const QDateTime& a, const QDateTime& b)
{
    if (!a.isValid()) return b;
    if (!b.isValid()) return a;
    return a < b ? b : a;
}

// Multiplies before dividing, in one step: 200 less 15 percent is 200 × 85 / 100 = 170. A
// percentage of 0 gives the value back.
Currency menosPorcentaje(Currency v, Currency pct) { return Currency::mulDiv(v, kCien - pct, kCien); }

// A quantity as the user reads it: "10", "10,5".
QString textoCantidad(Currency c)
{
    return QLocale().toString(c.toDouble(), 'f', QLocale::FloatingPointShortest);
}

// What leeViaje reads of one trip, as maps from column name to value. The rest of the building
// works on this copy and goes back to the database just for look-ups such as texts and earlier
// billing.
struct Viaje {
    int ano = 0, numero = 0;
    QVariantMap cab;
    QList<QVariantMap> lineas;   // those of the concept-type filter
    QList<QVariantMap> gastos;
    // Counted over the whole trip, whatever the concept-type filter leaves in `lineas`. A trip of
    // 5 lines, 2 of them invoiced, gives 3 and 5; equal values mean that nothing of it is invoiced
    // yet.
    int sinFacturar = 0, total = 0;
};

// One invoice being built from trips.
class Facturador {
public:
    // Keeps references to the module, the options and the module's two record sets, so all of them
    // must outlive this object. One object serves one invoice: call empiezaNueva or
    // empiezaExistente, then anadeViaje for the trips, then terminaLineas.
    Facturador(TDMFacturas& dm, const TOpcionesFacturacionViajes& o, bool porViaje)
        : dm(dm), o(o), e(dm.Empresa()), porViaje(porViaje), f(dm.Factura()), l(dm.Lineas())
    {
    }

    // Opens the invoice and puts the options' values on it; an invalid date or an account of 0
    // leaves what the new invoice has. The payment term waits for cabeceraDeViaje, because it
    // depends on the customer.
    void empiezaNueva()
    {
        dm.NuevaFactura(QString(), false);
        if (o.FechaFactura.isValid()) f.setValue(QStringLiteral("FECHA"), QDateTime(o.FechaFactura, QTime(0, 0)));
        if (o.Cuenta > 0) f.setValue(QStringLiteral("CUENTABANCO"), o.Cuenta);
        if (o.FechaVencimiento.isValid()) f.setValue(QStringLiteral("FECHAVENCIMIENTO"), QDateTime(o.FechaVencimiento, QTime(0, 0)));
        const int modo = e.EmpresaFacturaFechaOperacion;
        // On a grouped invoice, modes 1 and 5 fix the operation date to the invoice date from the
        // start, and neither fechasViaje nor fechasLinea touches it in those modes.
        if (!porViaje && (modo == 1 || modo == 5) && o.FechaFactura.isValid()) operacion = QDateTime(o.FechaFactura, QTime(0, 0));
        // Mode 4 looks for the earliest line date, so it starts from a day later than any real one
        // and the first dated line replaces it. terminaLineas clears the value when no line had a
        // date.
        if (porViaje && modo == 4) operacion = QDateTime(QDate(9999, 12, 31), QTime(0, 0));
    }

    // Starts from the dates already on the invoice, so added trips can move the service date later
    // but not earlier. The operation date follows the same idea in its mode: later in 2 and 3,
    // earlier in 4.
    void empiezaExistente()
    {
        operacion = fecha(f.value(QStringLiteral("FECHAOPERACION")));
        servicio = fecha(f.value(QStringLiteral("FECHASERVICIO")));
    }

    // The statements that read a trip, prepared once per invoice and bound again for each trip.
    db::Query& consulta(std::unique_ptr<db::Query>& q, const QString& sql)
    {
        db::Transaction& t = dm.TransacFactura();
        if (!t.isActive()) t.start();
        // The text counts at the first call of a slot; afterwards the stored query comes back and
        // `sql` is ignored. A slot must therefore always get the same text. That holds for the
        // lines' query too, since its filter depends on options that stay the same while the
        // invoice is built.
        if (!q) q = std::make_unique<db::Query>(t, sql);
        return *q;
    }

    bool leeViaje(const TIdViaje& id, Viaje& v)
    {
        const int empresa = dm.Sesion().EmpresaCodigo();
        v.ano = id.Ano;
        v.numero = id.Numero;
        // All four statements name their key parameters E, A and C, which lets one binder serve
        // them. It returns the query it was given, so further parameters can be bound before it
        // runs.
        auto clave = [&](db::Query& q) -> db::Query& {
            q.bind(QStringLiteral("E"), empresa).bind(QStringLiteral("A"), id.Ano).bind(QStringLiteral("C"), id.Numero);
            return q;
        };
        db::Query& c = clave(consulta(qCuenta, QStringLiteral("SELECT COUNT(*), SUM(IIF(FACTURANUMERO IS NULL, 1, 0)) FROM VIAJESLINEAS "
                                                              "WHERE EMPRESA = :E AND ANO = :A AND CODVIAJE = :C")));
        c.execute();
        if (c.next()) {
            // SUM over no rows is null in SQL, so a trip without lines needs the null test to
            // count as 0.
            v.total = c.field(0).isNull() ? 0 : c.field(0).asInt();
            v.sinFacturar = c.field(1).isNull() ? 0 : c.field(1).asInt();
        }
        c.close();
        const QList<QVariantMap> cab =
            filas(clave(consulta(qCabecera, QStringLiteral("SELECT * FROM VIAJES WHERE EMPRESA = :E AND ANO = :A AND CODIGO = :C"))));
        // A trip without header gives false, with `v` holding its key and counts but no header,
        // lines or expenses. The grouped routine then passes over it silently, the one-per-trip
        // routine warns.
        if (cab.isEmpty()) return false;
        v.cab = cab.front();
        QString sql = QStringLiteral("SELECT * FROM VIAJESLINEAS WHERE EMPRESA = :E AND ANO = :A AND CODVIAJE = :C");
        // The filter is a LIKE pattern, so % and _ in the option work as wildcards. The condition
        // and its parameter T depend on the same test and must be changed together.
        if (!o.TipoConcepto.isEmpty()) sql += QStringLiteral(" AND TIPOCONCEPTO LIKE :T");
        db::Query& lq = clave(consulta(qLineas, sql + QStringLiteral(" ORDER BY NUMEROLINEA")));
        if (!o.TipoConcepto.isEmpty()) lq.bind(QStringLiteral("T"), o.TipoConcepto);
        v.lineas = filas(lq);
        v.gastos = filas(clave(consulta(qGastos, QStringLiteral("SELECT * FROM VIAJESGASTOS WHERE EMPRESA = :E AND VIAJEANO = :A "
                                                                "AND VIAJECODIGO = :C ORDER BY NUMEROLINEA"))));
        return true;
    }

    // Customer, series and payment term of a new invoice from the trip.
    void cabeceraDeViaje(const Viaje& v)
    {
        const QVariant cliente = val(v.cab, "CODCLIENTE");
        // The series is chosen while the invoice has no lines yet, so the first trip that gives
        // lines settles it and later trips of the group cannot change it.
        if (l.isEmpty()) {
            const QString serie = dm.SerieFactura(o.Delegacion, cliente);
            dm.Serie = serie;
            if (!serie.isEmpty() && f.asString(kSerie) != serie) f.setValue(kSerie, serie);
        }
        // Written just when it differs, so further trips of the same customer do not set the
        // customer again. The module's risk check is off during the assignment.
        if (!db::sameValue(f.value(QStringLiteral("CLICODIGO")), cliente)) {
            Bandera sinRiesgo(dm.ComprobarRiesgoCliente);
            dm.ComprobarRiesgoCliente = false;
            f.setValue(QStringLiteral("CLICODIGO"), cliente);
        }
        // The payment term follows the customer, whose own rules could otherwise replace it. A
        // term in the options wins; without one, the customer's stored term is used if there is
        // exactly one customer row and its term is not null.
        if (o.FormaPago >= 1) {
            f.setValue(QStringLiteral("FORMAPAGO"), o.FormaPago);
        } else if (!nulo(cliente)) {
            db::Query q(dm.TransacFactura(), QStringLiteral("SELECT CODFORMAPAGO FROM CLIENTES WHERE CODIGO = :C AND EMPRESA = :E"));
            // Customers are looked up under EmpresaClientesEmpresa, while trips and invoices use
            // EmpresaCodigo; swapping the two could find no customer or another one.
            q.bindVariant(QStringLiteral("C"), cliente).bind(QStringLiteral("E"), dm.Sesion().EmpresaClientesEmpresa());
            const QList<QVariantMap> r = filas(q);
            if (r.size() == 1 && !nulo(r.front().value(QStringLiteral("CODFORMAPAGO")))
                && !db::sameValue(f.value(QStringLiteral("FORMAPAGO")), r.front().value(QStringLiteral("CODFORMAPAGO"))))
                f.setValue(QStringLiteral("FORMAPAGO"), r.front().value(QStringLiteral("CODFORMAPAGO")));
        }
    }

    // Takes the later of the header's estimated loading and delivery dates. In mode 2 that is a
    // candidate for the operation date: trips ending on 3 May and 9 May give 9 May. The service
    // date moves to the latest date seen in any mode.
    void fechasViaje(const Viaje& v)
    {
        const QDateTime tarde = mayor(fecha(val(v.cab, "FECHAESTIMADACARGA")), fecha(val(v.cab, "FECHAESTIMADAENTREGA")));
        if (e.EmpresaFacturaFechaOperacion == 2 && tarde.isValid() && (!operacion.isValid() || tarde > operacion)) operacion = tarde;
        servicio = mayor(servicio, tarde);
    }

    // Operation and service dates from one trip line's dates.
    void fechasLinea(const QVariantMap& x, bool ambas)
    {
        const QDateTime carga = fecha(val(x, "FECHAESTIMADA"));
        const QDateTime tarde = mayor(carga, fecha(val(x, "FECHAESTIMADADESCARGA")));
        // `ambas` decides which date counts for the operation: loading on 4 May and unloading on 6
        // May give 6 May with it, 4 May without. The service date below uses the later one in both
        // cases.
        const QDateTime d = ambas ? tarde : carga;
        if (d.isValid()) {
            // Mode 3 keeps the latest line date and mode 4 the earliest: lines of 4 May and 2 May
            // give 4 May and 2 May respectively. A line without a date leaves the operation date
            // alone.
            if (e.EmpresaFacturaFechaOperacion == 3 && (!operacion.isValid() || d > operacion)) operacion = d;
            if (e.EmpresaFacturaFechaOperacion == 4 && (!operacion.isValid() || d < operacion)) operacion = d;
        }
        servicio = mayor(servicio, tarde);
    }

    // Ties the current line to its trip. yaFacturado and the check before saving find billed parts
    // through these columns, so a trip line without them would escape both. ALBNUMEROLINEA is not
    // set here: in the check, a TRANSPORTE line where it is null stands for the whole trip, and
    // detalladas adds it for single lines.
    void origen(const Viaje& v, const QString& tipo, bool conFecha = true)
    {
        l.setValue(QStringLiteral("TIPOALBARAN"), tipo);
        l.setValue(QStringLiteral("ALBANO"), v.ano);
        l.setValue(QStringLiteral("ALBNUMERO"), v.numero);
        if (conFecha && !nulo(val(v.cab, "FECHAESTIMADACARGA"))) l.setValue(QStringLiteral("ALBFECHA"), val(v.cab, "FECHAESTIMADACARGA"));
    }

    // The trip's general discount on a line made from its totals, unless it is already in the lines.
    Currency descuentoGeneral(const Viaje& v) const
    {
        return e.EmpresaUSARDESCUENTOGENERALENLALINEA != 0 ? Currency() : imp(v.cab, "DESCUENTO");
    }

    // Adds and posts one line of a single unit priced at the whole amount, so quantity times price
    // gives the bracket's base. `hueco` carries the tax type and rate to the line; without it the
    // new line keeps the ones it has.
    void lineaImporte(const Viaje& v, const QString& concepto, const QString& tipo, Currency precio, const TImporteImpuesto* hueco,
                      Currency descuento)
    {
        dm.NuevaLinea();
        l.setValue(QStringLiteral("CONCEPTO"), concepto);
        l.setValue(QStringLiteral("UNIDADES"), 1);
        if (hueco) {
            l.setValue(QStringLiteral("TIPOIMPUESTO"), hueco->TipoImpuesto);
            l.setValue(QStringLiteral("TIPOIVA"), dinero(hueco->TipoIVA));
        }
        l.setValue(QStringLiteral("DESCUENTO"), dinero(descuento));
        l.setValue(QStringLiteral("PRECIO"), dinero(precio));
        origen(v, tipo);
        l.post();
    }

    // Whether a stored invoice line (not of a corrected invoice) already bills this part of the trip.
    bool yaFacturado(const QString& tipo, int ano, int numero, const QVariant& linea, const QString& concepto = QString())
    {
        QString sql = QStringLiteral("SELECT COUNT(*) FROM FACTURASLINEAS WHERE EMPRESA = :E AND TIPOALBARAN = :T "
                                     "AND ALBANO = :A AND ALBNUMERO = :N");
        // The line number and the concept narrow the search just when given. The optional
        // conditions here and their bindings below use the same tests and must stay in step.
        if (!nulo(linea)) sql += QStringLiteral(" AND ALBNUMEROLINEA = :L");
        if (!concepto.isEmpty()) sql += QStringLiteral(" AND CONCEPTO = :C");
        db::Query q(dm.TransacFactura(), sql);
        q.bind(QStringLiteral("E"), dm.Sesion().EmpresaCodigo()).bind(QStringLiteral("T"), tipo).bind(QStringLiteral("A"), ano)
            .bind(QStringLiteral("N"), numero);
        if (!nulo(linea)) q.bindVariant(QStringLiteral("L"), linea);
        if (!concepto.isEmpty()) q.bind(QStringLiteral("C"), concepto);
        q.execute();
        const bool hay = q.next() && q.field(0).asInt() > 0;
        q.close();
        if (hay) return true;
        // Also a line put on this invoice now and not stored yet.
        const int cTipo = l.fieldIndex(QStringLiteral("TIPOALBARAN")), cAno = l.fieldIndex(QStringLiteral("ALBANO")),
                  cNum = l.fieldIndex(QStringLiteral("ALBNUMERO")), cLin = l.fieldIndex(QStringLiteral("ALBNUMEROLINEA")),
                  cCon = l.fieldIndex(QStringLiteral("CONCEPTO"));
        for (int i = 0; i < l.rowCount(); ++i)
            if (l.valueAt(i, cTipo).toString() == tipo && l.valueAt(i, cAno).toInt() == ano && l.valueAt(i, cNum).toInt() == numero
                && (nulo(linea) || l.valueAt(i, cLin).toInt() == linea.toInt())
                && (concepto.isEmpty() || l.valueAt(i, cCon).toString() == concepto))
                return true;
        return false;
    }

    // Bills the trip's uninvoiced lines one by one. On the way their increments are added up per
    // tax type and rate, and the lambdas further down turn those sums into invoice lines after the
    // trip's own lines.
    void detalladas(const Viaje& v)
    {
        TImporteImpuestos riesgo, combustible, esp[2];
        for (TImporteImpuestos* a : {&riesgo, &combustible, &esp[0], &esp[1]}) InicializaImpuestos(*a);
        // 1 folds the special increments into the line prices, 2 gives them invoice lines of their
        // own, and any other value bills them in neither way.
        const int incrementos = e.EmpresaFacturarIncrementosEspeciales;
        for (const QVariantMap& x : v.lineas) {
            // Skipped before the sums below, so the increments of a line that is already invoiced
            // are not billed again with the rest of the trip.
            if (!nulo(val(x, "FACTURANUMERO"))) continue;
            const int ti = ent(x, "TIPOIMPUESTO");
            const Currency iva = imp(x, "TIPOIVA");
            // Added up whatever the company's settings say; the settings decide afterwards whether
            // a sum becomes a line.
            AcumulaImpuesto(riesgo, ti, iva, imp(x, "TOTALINCREMENTORIESGO"));
            AcumulaImpuesto(combustible, ti, iva, imp(x, "TOTALINCREMENTOCOMBUSTIBLE"));
            AcumulaImpuesto(esp[0], ti, iva, imp(x, "TOTALINCREMENTOESPECIAL1"));
            AcumulaImpuesto(esp[1], ti, iva, imp(x, "TOTALINCREMENTOESPECIAL2"));

            dm.NuevaLinea();
            QString concepto = ConceptoLineaViaje(dm, 1, v.cab, x);
            const bool unitario = ent(x, "PRECIOUNITARIO") != 0;
            // KILOMETROS holds the quantity of a line priced per unit: 120 with an IMPORTE of 1.10
            // is billed as 120 × 1.10. Otherwise IMPORTE is the price of the whole line, billed as
            // one unit.
            const Currency unidades = unitario ? imp(x, "KILOMETROS") : Currency::fromInt(1);
            // One invoice per trip names the quantity a line priced as a whole stands for; a line
            // without quantity says nothing of it.
            if (porViaje && !unitario && !imp(x, "KILOMETROS").isZero())
                concepto += (concepto.isEmpty() ? QStringLiteral("(") : QStringLiteral(" (")) + textoCantidad(imp(x, "KILOMETROS")) + QLatin1Char(')');
            l.setValue(QStringLiteral("CONCEPTO"), concepto);
            l.setValue(QStringLiteral("UNIDADES"), dinero(unidades));
            Currency precio = imp(x, "IMPORTE");
            Currency descuento = imp(x, "DESCUENTO");
            const Currency descuentoViaje = imp(v.cab, "DESCUENTO");
            // The invoice line has room for one discount. When the trip has its own, the line's
            // discount goes into the price and the trip's takes its place: 100 with 10 on the line
            // and 5 on the trip becomes a price of 90 with discount 5.
            if (!descuentoViaje.isZero()) {
                precio = menosPorcentaje(precio, descuento);
                descuento = descuentoViaje;
            }
            // With this setting the remaining discount goes into the price too: the 90 with
            // discount 5 of the example above becomes 85.50 with discount 0.
            if (e.EmpresaUSARDESCUENTOGENERALENLALINEA == 1) {
                precio = menosPorcentaje(precio, descuento);
                descuento = Currency();
            }
            // The increments are totals of the line and the price is per unit, so they are divided
            // by the quantity: 30 over 120 units adds 0.25. The zero test guards that division.
            // They are added after the steps above, so the discounts folded into the price do not
            // reduce them.
            if (incrementos == 1 && !unidades.isZero())
                for (int k = 1; k <= 2; ++k)
                    if (ent(x, k == 1 ? "APLICARINCREMENTOESPECIAL1" : "APLICARINCREMENTOESPECIAL2") == 1
                        && (!porViaje || !imp(v.cab, k == 1 ? "INCREMENTOESPECIAL1PORCENTAJE" : "INCREMENTOESPECIAL2PORCENTAJE").isZero()))
                        precio += imp(x, k == 1 ? "TOTALINCREMENTOESPECIAL1" : "TOTALINCREMENTOESPECIAL2") / unidades;
            // The unit's name goes on grouped invoices, cut to 20 characters; an empty one leaves
            // what the new line has.
            if (!porViaje) {
                const QString tu = val(x, "TIPOUNIDADES").toString().left(20);
                if (!tu.isEmpty()) l.setValue(QStringLiteral("TIPOUNIDADES"), tu);
            }
            if (!nulo(val(x, "TIPOIVA"))) l.setValue(QStringLiteral("TIPOIVA"), dinero(imp(x, "TIPOIVA")));
            l.setValue(QStringLiteral("SUPLIDO"), ent(x, "SUPLIDOS"));
            l.setValue(QStringLiteral("DESCUENTO"), dinero(descuento));
            l.setValue(QStringLiteral("PRECIO"), dinero(precio));
            origen(v, QStringLiteral("TRANSPORTE"));
            l.setValue(QStringLiteral("ALBNUMEROLINEA"), val(x, "NUMEROLINEA"));
            if (!nulo(val(x, "ORDENDELCLIENTE"))) l.setValue(QStringLiteral("REFCLIENTELINEA"), val(x, "ORDENDELCLIENTE"));
            if (!nulo(val(x, "TIPOCARGA"))) l.setValue(QStringLiteral("TIPOCARGALINEA"), val(x, "TIPOCARGA"));
            if (e.EmpresaViajeTipoConcepto && !nulo(val(x, "TIPOCONCEPTO"))) l.setValue(QStringLiteral("TIPOCONCEPTO"), val(x, "TIPOCONCEPTO"));
            // IMPORTE is read back from the line, so this test has to stay below the quantity,
            // discount and price that it comes from.
            if (!e.EmpresaFacturaImprimirLineasCero && l.asCurrency(QStringLiteral("IMPORTE")).isZero())
                l.setValue(QStringLiteral("IMPRIMIBLE"), 0);
            l.post();
            // A one-per-trip invoice takes the later of loading and unloading for the operation
            // date, a grouped one the loading date.
            fechasLinea(x, porViaje);
        }

        // For mode 2: one line per special increment and tax bracket. The percentage on the trip's
        // header decides whether an increment is billed and appears in its text; the amounts come
        // from the sums of the lines billed above.
        auto lineasIncremento = [&]() {
            if (incrementos != 2) return;
            for (int k = 1; k <= 2; ++k) {
                const Currency pct = imp(v.cab, k == 1 ? "INCREMENTOESPECIAL1PORCENTAJE" : "INCREMENTOESPECIAL2PORCENTAJE");
                if (pct.isZero()) continue;
                const QString concepto = ConceptoIncremento(dm, ent(v.cab, "EMPRESA"),
                                                            ent(v.cab, k == 1 ? "INCREMENTOESPECIAL1TIPO" : "INCREMENTOESPECIAL2TIPO"), pct);
                for (int h = 1; h <= TImporteImpuestos::kHuecos; ++h) {
                    // The two increments are indexed from 0 and the brackets from 1, hence k - 1
                    // beside h. Free brackets and those that add up to zero give no line.
                    const TImporteImpuesto& s = esp[k - 1][h];
                    if (s.libre() || s.Base.isZero()) continue;
                    lineaImporte(v, concepto, QStringLiteral("TRANSPORTE-EXTRAINC%1").arg(k), s.Base, &s, descuentoGeneral(v));
                }
            }
        };
        // Risk and fuel increments the company invoices, one line per tax bracket.
        auto lineasRiesgoCombustible = [&]() {
            const struct { bool factura; TImporteImpuestos* acumulado; const char* texto; } partes[] = {
                {e.EmpresaFacturarRiesgo == 1, &riesgo, "Incremento por riesgo"},
                {e.EmpresaFacturarCombustible == 1, &combustible, "Incremento por combustible"},
            };
            for (const auto& p : partes) {
                if (!p.factura) continue;
                for (int h = 1; h <= TImporteImpuestos::kHuecos; ++h) {
                    const TImporteImpuesto& s = (*p.acumulado)[h];
                    if (s.libre() || s.Base.isZero()) continue;
                    lineaImporte(v, QString::fromUtf8(p.texto), QStringLiteral("TRANSPORTE-EXTRA"), s.Base, &s, descuentoGeneral(v));
                }
            }
        };
        // Insurance and expenses belong to the whole trip: billed once, whatever lines remain.
        auto lineaSeguro = [&]() {
            const Currency seguro = imp(v.cab, "TOTALSEGURO");
            // Risk and fuel lines also carry TRANSPORTE-EXTRA, so the concept is needed to
            // recognise the insurance; without it a stored fuel line would pass for it. The text
            // compared must remain the one written below, or insurance billed earlier would no
            // longer be found and would be billed twice.
            if (seguro.isZero() || yaFacturado(QStringLiteral("TRANSPORTE-EXTRA"), v.ano, v.numero, {}, QStringLiteral("SEGURO"))) return;
            dm.NuevaLinea();
            l.setValue(QStringLiteral("CONCEPTO"), QStringLiteral("SEGURO"));
            l.setValue(QStringLiteral("UNIDADES"), 1);
            // The trip keeps its insurance in its first bracket.
            if (!nulo(val(v.cab, "TIPOIVA1"))) l.setValue(QStringLiteral("TIPOIVA"), dinero(imp(v.cab, "TIPOIVA1")));
            l.setValue(QStringLiteral("DESCUENTO"), dinero(descuentoGeneral(v)));
            l.setValue(QStringLiteral("PRECIO"), dinero(seguro));
            // The insurance line names its trip but, unlike the others made through origen,
            // carries no ALBFECHA.
            origen(v, QStringLiteral("TRANSPORTE-EXTRA"), false);
            l.post();
        };
        auto lineasGastos = [&]() {
            if (!e.EmpresaFacturaRepercutirGastos) return;
            for (const QVariantMap& g : v.gastos) {
                // An expense is recognised by its trip's year, its trip's code and its own line
                // number, which are written on the invoice line below for the next search.
                if (yaFacturado(QStringLiteral("TRANSPORTE-GASTO"), ent(g, "VIAJEANO"), ent(g, "VIAJECODIGO"), val(g, "NUMEROLINEA")))
                    continue;
                dm.NuevaLinea();
                l.setValue(QStringLiteral("CONCEPTO"), QStringLiteral("GASTO: ") + val(g, "CONCEPTO").toString());
                l.setValue(QStringLiteral("UNIDADES"), 1);
                l.setValue(QStringLiteral("DESCUENTO"), dinero(Currency()));
                if (!nulo(val(g, "TIPOIVA"))) l.setValue(QStringLiteral("TIPOIVA"), dinero(imp(g, "TIPOIVA")));
                l.setValue(QStringLiteral("SUPLIDO"), ent(g, "SUPLIDOS"));
                l.setValue(QStringLiteral("PRECIO"), dinero(imp(g, "IMPORTE")));
                l.setValue(QStringLiteral("TIPOALBARAN"), QStringLiteral("TRANSPORTE-GASTO"));
                l.setValue(QStringLiteral("ALBANO"), val(g, "VIAJEANO"));
                l.setValue(QStringLiteral("ALBNUMERO"), val(g, "VIAJECODIGO"));
                l.setValue(QStringLiteral("ALBNUMEROLINEA"), val(g, "NUMEROLINEA"));
                l.post();
            }
        };
        // Both modes add the same four kinds of extra line in a different order: insurance and
        // expenses come first on a one-per-trip invoice, the increments first on a grouped one.
        if (porViaje) {
            lineaSeguro();
            lineasGastos();
            lineasIncremento();
            lineasRiesgoCombustible();
        } else {
            lineasIncremento();
            lineasRiesgoCombustible();
            lineaSeguro();
            lineasGastos();
        }
    }

    // Bills the trip from the bracket totals on its header instead of from its lines, which is why
    // anadeViaje calls it just for trips with no line invoiced. The lines are read for their
    // dates, and the first one for the concept.
    void simples(const Viaje& v)
    {
        for (const QVariantMap& x : v.lineas) fechasLinea(x, true);
        const QVariantMap primera = v.lineas.isEmpty() ? QVariantMap() : v.lineas.front();
        const int incrementos = e.EmpresaFacturarIncrementosEspeciales;
        const Currency seguro = imp(v.cab, "TOTALSEGURO");
        for (int h = 1; h <= 4; ++h) {
            // Every bracket the trip has, however small; the insurance only in the first.
            if (h > 1 && nulo(val(v.cab, n("BASE", h).toLatin1().constData()))) continue;
            // The subtotal includes the increments, so those that must not show here are taken
            // out: a subtotal of 500 with a risk of 20 that the company does not invoice is billed
            // at 480. In mode 2 the special increments come out because they get their own lines
            // below.
            Currency precio = imp(v.cab, n("SUBTOTAL", h));
            if (porViaje) {
                if (incrementos == 2) precio -= imp(v.cab, n("INCREMENTOESPECIAL1TOTAL", h)) + imp(v.cab, n("INCREMENTOESPECIAL2TOTAL", h));
            } else {
                if (e.EmpresaFacturarRiesgo != 1) precio -= imp(v.cab, n("TOTALRIESGO", h));
                if (e.EmpresaFacturarCombustible != 1) precio -= imp(v.cab, n("TOTALCOMBUSTIBLE", h));
                if (incrementos != 1) precio -= imp(v.cab, n("INCREMENTOESPECIAL1TOTAL", h)) + imp(v.cab, n("INCREMENTOESPECIAL2TOTAL", h));
            }
            dm.NuevaLinea();
            l.setValue(QStringLiteral("CONCEPTO"), ConceptoLineaViaje(dm, 2, v.cab, primera));
            l.setValue(QStringLiteral("UNIDADES"), 1);
            // On a grouped invoice the insurance moves from the first line's price to its SEGURO
            // column: 500 with 30 of insurance becomes a price of 470 and SEGURO 30. A
            // one-per-trip invoice leaves it in the price.
            if (h == 1 && !porViaje && !seguro.isZero()) {
                precio -= seguro;
                l.setValue(QStringLiteral("SEGURO"), dinero(seguro));
            }
            if (!nulo(v.cab.value(n("TIPOIVA", h)))) l.setValue(QStringLiteral("TIPOIVA"), dinero(imp(v.cab, n("TIPOIVA", h))));
            l.setValue(QStringLiteral("DESCUENTO"), dinero(descuentoGeneral(v)));
            l.setValue(QStringLiteral("PRECIO"), dinero(precio));
            origen(v, QStringLiteral("TRANSPORTE"));
            if (!nulo(val(v.cab, "ORDERCLIENTE"))) l.setValue(QStringLiteral("REFCLIENTELINEA"), val(v.cab, "ORDERCLIENTE"));
            l.post();
        }
        if (incrementos != 2) return;
        for (int k = 1; k <= 2; ++k) {
            const int tipo = ent(v.cab, k == 1 ? "INCREMENTOESPECIAL1TIPO" : "INCREMENTOESPECIAL2TIPO");
            const Currency pct = imp(v.cab, k == 1 ? "INCREMENTOESPECIAL1PORCENTAJE" : "INCREMENTOESPECIAL2PORCENTAJE");
            // A one-per-trip invoice takes any percentage other than zero, negative ones included;
            // a grouped one needs a positive percentage and a type of at least 1. The totals below
            // are filtered in the same way.
            if (porViaje ? pct.isZero() : (tipo < 1 || pct <= Currency())) continue;
            const QString concepto = ConceptoIncremento(dm, ent(v.cab, "EMPRESA"), tipo, pct);
            for (int h = 1; h <= 4; ++h) {
                const Currency total = imp(v.cab, QStringLiteral("INCREMENTOESPECIAL%1TOTAL%2").arg(k).arg(h));
                if (porViaje ? total.isZero() : total <= Currency()) continue;
                TImporteImpuesto hueco;
                hueco.TipoIVA = imp(v.cab, n("TIPOIVA", h));
                // constData() points into a temporary that lives until the end of this statement.
                // Passing it straight to ent is fine; keeping the pointer in a variable would
                // leave it dangling.
                hueco.TipoImpuesto = ent(v.cab, porViaje ? n("TIPOIMPUESTO", h).toLatin1().constData() : "TIPOIMPUESTO1");
                lineaImporte(v, concepto, QStringLiteral("TRANSPORTE-EXTRAINC%1").arg(k), total, &hueco,
                             porViaje ? descuentoGeneral(v) : Currency());
            }
        }
    }

    // The trip's lines on the invoice; false when it gave none.
    void anadeViaje(const Viaje& v, bool nueva)
    {
        if (nueva) cabeceraDeViaje(v);
        const Currency divisa = imp(v.cab, "TOTALDIVISA");
        // The foreign-currency total adds up over the trips: 100 from the first and 40 from the
        // second leave 140 on the invoice.
        if (!divisa.isZero()) f.setValue(QStringLiteral("TOTALDIVISA"), dinero(f.asCurrency(QStringLiteral("TOTALDIVISA")) + divisa));
        fechasViaje(v);
        // The two accepted spellings are "detallado" and "simple"; any other text adds no lines.
        if (o.Detalle == QLatin1String("detallado")) {
            detalladas(v);
        } else if (o.Detalle == QLatin1String("simple")) {
            // Simple mode bills header totals, which cannot be split between invoiced and
            // uninvoiced lines. A trip with 3 of its 5 lines uninvoiced is therefore refused with
            // a warning and gives no line.
            if (v.sinFacturar != v.total) {
                MensajeAviso(QStringLiteral("El transporte ") + codigoViaje(v.ano, v.numero)
                             + QStringLiteral(" tiene algunas lineas ya facturadas o se está facturando parcialmente. "
                                              "No se puede facturar en modo simple de forma parcial."));
            } else {
                simples(v);
            }
        }
    }

    void terminaLineas()
    {
        // The callers turn recalculation off while lines are added; here it goes back on and the
        // totals are worked out once for all of them.
        dm.Recalcular = true;
        dm.CalculaTotales();
        // On a one-per-trip invoice, mode 1 takes the invoice date as it stands now, mode 5 gives
        // no operation date, and mode 4 drops the starting value of the year 9999 if no line
        // replaced it, so that it does not reach the invoice.
        if (porViaje && e.EmpresaFacturaFechaOperacion == 1) operacion = fecha(f.value(QStringLiteral("FECHA")));
        if (porViaje && e.EmpresaFacturaFechaOperacion == 5) operacion = {};
        if (porViaje && e.EmpresaFacturaFechaOperacion == 4 && operacion == QDateTime(QDate(9999, 12, 31), QTime(0, 0))) operacion = {};
        // An invalid date means that none was found, and the field then stays as it is.
        if (operacion.isValid()) f.setValue(QStringLiteral("FECHAOPERACION"), operacion);
        if (servicio.isValid()) f.setValue(QStringLiteral("FECHASERVICIO"), servicio);
    }

    // Copies the chosen address of the customer into the ENVIO columns. It reads the customer from
    // the invoice, so it must run after the trips have set it. Unless exactly one address matches,
    // the invoice's own stays.
    void direccionEnvio()
    {
        if (o.DireccionEnvio <= 0) return;
        db::Query q(dm.TransacFactura(), QStringLiteral(
            "SELECT TIPOVIA, DIRECCION, NUMERO, PUERTA, ESCALERA, LOCALIDAD, CODPOSTAL, PROVINCIA, PAIS FROM CLIENTESDIRECCIONES "
            "WHERE EMPRESA = :E AND CLIENTE = :C AND CODIGO = :D"));
        q.bind(QStringLiteral("E"), dm.Sesion().EmpresaClientesEmpresa()).bindVariant(QStringLiteral("C"), f.value(QStringLiteral("CLICODIGO")))
            .bind(QStringLiteral("D"), o.DireccionEnvio);
        const QList<QVariantMap> r = filas(q);
        if (r.size() != 1) return;
        for (const char* c : {"TIPOVIA", "DIRECCION", "NUMERO", "PUERTA", "ESCALERA", "LOCALIDAD", "CODPOSTAL", "PROVINCIA", "PAIS"})
            f.setValue(QStringLiteral("ENVIO") + QString::fromLatin1(c), r.front().value(QString::fromLatin1(c)));
    }

    // Every line hidden at no value and one line per tax bracket of transports and of expenses in
    // their place. Disbursements stay as they are: they are outside the brackets.
    void conceptoUnico()
    {
        TImporteImpuestos transportes, gastos;
        InicializaImpuestos(transportes);
        InicializaImpuestos(gastos);
        const int filasAntes = l.rowCount();
        for (int i = 0; i < filasAntes; ++i) {
            l.moveTo(i);
            if (l.asInt(QStringLiteral("SUPLIDO")) == 1) continue;
            const bool gasto = l.asString(QStringLiteral("TIPOALBARAN")) == QLatin1String("TRANSPORTE-GASTO");
            // The amount must be added up before the edit below, because a discount of 100 percent
            // takes the line's value away. Lines of 100 and 50 at the same tax type and rate give
            // one "Transportes" line of 150.
            AcumulaImpuesto(gasto ? gastos : transportes, int(l.asInt(QStringLiteral("TIPOIMPUESTO"))),
                            l.asCurrency(QStringLiteral("TIPOIVA")), l.asCurrency(QStringLiteral("IMPORTE")));
            // The old lines are hidden, not deleted: they still name their trips, and that is what
            // the check before saving and later searches for billed parts rely on.
            l.edit();
            l.setValue(QStringLiteral("IMPRIMIBLE"), 0);
            l.setValue(QStringLiteral("DESCUENTO"), dinero(kCien));
            l.post();
        }
        for (auto [acumulado, texto] : {std::pair{&transportes, "Transportes"}, std::pair{&gastos, "Gastos"}})
            for (int h = 1; h <= TImporteImpuestos::kHuecos; ++h) {
                const TImporteImpuesto& s = (*acumulado)[h];
                // Just the free brackets are passed over: a bracket in use whose amounts cancel
                // out still gets a line, at price zero.
                if (s.libre()) continue;
                dm.NuevaLinea();
                l.setValue(QStringLiteral("CONCEPTO"), QString::fromLatin1(texto));
                l.setValue(QStringLiteral("UNIDADES"), 1);
                l.setValue(QStringLiteral("TIPOIMPUESTO"), s.TipoImpuesto);
                l.setValue(QStringLiteral("TIPOIVA"), dinero(s.TipoIVA));
                l.setValue(QStringLiteral("DESCUENTO"), dinero(Currency()));
                l.setValue(QStringLiteral("PRECIO"), dinero(s.Base));
                l.post();
            }
    }

    TDMFacturas& dm;
    const TOpcionesFacturacionViajes& o;
    const TAjustesEmpresa& e;
    // True for one invoice per trip, false for several trips on one invoice. It also changes
    // texts, dates, the order of the extra lines and how increments are treated.
    bool porViaje;
    db::RecordSet& f;
    db::RecordSet& l;
    // Gathered from trip to trip and written by terminaLineas. EmpresaFacturaFechaOperacion
    // decides how the first one is chosen; the second is the latest date seen.
    QDateTime operacion, servicio;
    std::unique_ptr<db::Query> qCuenta, qCabecera, qLineas, qGastos;
};

// Restores the module's switches however the routine ends.
struct Interruptores {
    // To be created before the routine changes any of the switches, since it remembers Recalcular
    // as it is at this moment.
    explicit Interruptores(TDMFacturas& dm) : dm(dm), recalcular(dm.Recalcular) {}
    ~Interruptores()
    {
        dm.Recalcular = recalcular;
        // These two go back to false, not to the value they had before, so a caller cannot keep
        // them on across one of these routines.
        dm.FacturandoMultiples = false;
        dm.NumeroLibreAlGuardar = false;
    }
    TDMFacturas& dm;
    bool recalcular;
};

// Saves the new invoice, sorting the database's failures; the invoice is rolled back on any.
TFacturaViajes guardaNueva(TDMFacturas& dm)
{
    db::RecordSet& f = dm.Factura();
    // A lambda, so that the key is read after the save, when the invoice has its final number.
    auto clave = [&f] {
        return TFacturaViajes{int(f.asInt(kAno)), f.asString(kSerie), int(f.asInt(kNumero))};
    };
    if (dm.GuardaGenerada([&dm] { return GuardarFacturaAutomaticaViajes(dm); }, [&dm] { dm.CancelaFactura(); }))
        return clave();
    // An empty key stands for "not saved"; the callers recognise it by Numero 0.
    return {};
}

void progreso(const TOpcionesFacturacionViajes& o, const QString& texto)
{
    if (o.Progreso) o.Progreso(texto);
}

} // namespace

namespace {

// Text made only of separators (blanks, hyphens, colons, commas, semicolons, slashes, bars, pluses).
bool soloSeparadores(const QString& t)
{
    // An empty text passes as well, since it has no character that could refuse it.
    for (const QChar c : t)
        if (!c.isSpace() && !QStringLiteral("-:,;/|+").contains(c)) return false;
    return true;
}

// The text of a field's value as a line text shows it.
QString textoValor(const QVariant& v)
{
    if (nulo(v)) return {};
    if (v.metaType() == QMetaType::fromType<Currency>())
        return QLocale().toString(v.value<Currency>().toDouble(), 'f', QLocale::FloatingPointShortest);
    // A time of midnight is taken as a date without time: 4 May 2026 at 00:00 gives "04/05/2026",
    // at 16:30 it gives "04/05/2026 16:30".
    if (v.typeId() == QMetaType::QDateTime)
        return v.toDateTime().time() == QTime(0, 0) ? v.toDateTime().toString(QStringLiteral("dd/MM/yyyy"))
                                                    : v.toDateTime().toString(QStringLiteral("dd/MM/yyyy hh:mm"));
    if (v.typeId() == QMetaType::QDate) return v.toDate().toString(QStringLiteral("dd/MM/yyyy"));
    return v.toString();
}

} // namespace

// Fills a template whose fields are written [VIAJE.field] or [VIAJEDETALLE.field], the first read
// from the trip's header and the second from its line. The first pass cuts the template into
// pieces, the second joins them and drops the separators around empty values.
QString ConceptoLineaViaje(const QString& plantilla, const QVariantMap& viaje, const QVariantMap& linea)
{
    // The template cut into fixed texts and field values, in order.
    struct Pieza {
        QString texto;
        bool valor = false;
    };
    QList<Pieza> piezas;
    for (qsizetype i = 0; i < plantilla.size(); ++i) {
        if (plantilla[i] != QLatin1Char('[')) {
            // Neighbouring characters gather in one fixed piece, so a separator such as " - " is
            // later judged as a whole. A new piece starts after a value.
            if (piezas.isEmpty() || piezas.back().valor) piezas.append(Pieza{});
            piezas.back().texto += plantilla[i];
            continue;
        }
        const qsizetype cierre = plantilla.indexOf(QLatin1Char(']'), i + 1);
        // An opening bracket without a closing one is plain text, together with everything behind
        // it.
        if (cierre < 0) {
            if (piezas.isEmpty() || piezas.back().valor) piezas.append(Pieza{});
            piezas.back().texto += plantilla.mid(i);
            break;
        }
        const QString dentro = plantilla.mid(i + 1, cierre - i - 1);
        // Moves to the closing bracket; the loop's own step then goes past it.
        i = cierre;
        const qsizetype punto = dentro.indexOf(QLatin1Char('.'));
        QString texto;
        // A bracket without a dot or with another table name becomes an empty value, so it
        // disappears along with its separator. Names are trimmed and put in capitals first, so the
        // template may write them in lower case.
        if (punto >= 0) {
            const QString tabla = dentro.left(punto).trimmed().toUpper();
            const QString campo = dentro.mid(punto + 1).trimmed().toUpper();
            const QVariantMap* fila = tabla == QLatin1String("VIAJE") ? &viaje : tabla == QLatin1String("VIAJEDETALLE") ? &linea : nullptr;
            if (fila) {
                // An unknown field of a known table is refused, so a mistyped template stops the
                // invoicing instead of leaving a gap in the text.
                if (!fila->contains(campo)) throw db::Refused(QStringLiteral("No se encuentra el campo %1.%2.").arg(tabla, campo));
                texto = textoValor(fila->value(campo)).trimmed();
                // A value such as "-" or "/" counts as empty, like a field that holds nothing.
                if (soloSeparadores(texto)) texto.clear();
            }
        }
        piezas.append(Pieza{texto, true});
    }
    // A fixed text made only of separators stands between two values that are both there: an
    // empty value leaves no separator behind, nor does a separator open or close the text.
    QString r, separador;
    // True while the last thing written is a value; a separator is held back just in that state
    // and written when the next value arrives. With "A", " - ", an empty value, " - " and "C", the
    // second separator replaces the first and the result is "A - C".
    bool hayValor = false;
    for (const Pieza& p : std::as_const(piezas)) {
        if (p.valor) {
            if (p.texto.isEmpty()) continue;
            if (hayValor) r += separador;
            r += p.texto;
            separador.clear();
            hayValor = true;
        } else if (soloSeparadores(p.texto)) {
            if (hayValor) separador = p.texto;
        } else {
            // Other fixed text is written even if the value beside it is empty. A separator still
            // waiting is dropped: "A", " - ", an empty value and " km" give "A km".
            r += p.texto;
            separador.clear();
            hayValor = false;
        }
    }
    return r.trimmed();
}

QString ConceptoLineaViaje(TDMFacturas& dm, int modo, const QVariantMap& viaje, const QVariantMap& linea)
{
    // 1 takes the company's template for detailed lines and 2 the one for simple lines; any other
    // mode gives an empty text.
    if (modo == 1) return ConceptoLineaViaje(dm.Empresa().EmpresaLFVDetallado, viaje, linea);
    if (modo == 2) return ConceptoLineaViaje(dm.Empresa().EmpresaLFVSimple, viaje, linea);
    return {};
}

QString ConceptoIncremento(TDMFacturas& dm, int empresa, int tipo, Currency porcentaje)
{
    db::Transaction& t = dm.TransacFactura();
    if (!t.isActive()) t.start();
    db::Query q(t, QStringLiteral("SELECT TEXTOALFACTURAR, ANADIRPORCENTAJEADESCRIPCION FROM TIPOINCREMENTODESCUENTO "
                                  "WHERE EMPRESA = :E AND CODIGO = :C"));
    q.bind(QStringLiteral("E"), empresa).bind(QStringLiteral("C"), tipo);
    const QList<QVariantMap> r = filas(q);
    // An increment type that is not in the table gives an empty concept, and the line is billed
    // without text.
    if (r.isEmpty()) return {};
    QString texto = r.front().value(QStringLiteral("TEXTOALFACTURAR")).toString();
    // The percentage goes in front, in the user's number format: 5.5 with the text "Incremento"
    // reads "5,5% Incremento" where the comma is the decimal sign.
    if (r.front().value(QStringLiteral("ANADIRPORCENTAJEADESCRIPCION")).toInt() == 1)
        texto = QLocale().toString(porcentaje.toDouble(), 'f', QLocale::FloatingPointShortest) + QStringLiteral("% ") + texto;
    return texto;
}

void CompruebaViajesAlGuardar(TDMFacturas& dm)
{
    static const char* const kMarca = "velmoraCompruebaViajes";
    // The mark on the module keeps the hook from being installed twice. This function runs for
    // each invoice saved, and without the mark every call would wrap the previous hook and repeat
    // the same queries.
    if (dm.property(kMarca).toBool()) return;
    dm.setProperty(kMarca, true);
    // A hook set earlier is kept and runs first, so this check adds to it instead of replacing it.
    auto anterior = dm.AntesDeConfirmar;
    // The check has to use the transaction it is handed, the one of the save, because the
    // invoice's lines and the stamps on the trip are not yet visible from another.
    dm.AntesDeConfirmar = [&dm, anterior](db::Transaction& t) {
        if (anterior) anterior(t);
        if (dm.ViajesInsertados.isEmpty()) return;
        db::RecordSet& f = dm.Factura();
        // Trip lines the invoice bills (the named line, or the whole trip) that do not carry it:
        // the lines' trigger stamps only those still uninvoiced.
        db::Query q(t, QStringLiteral(
            "SELECT COUNT(*) FROM VIAJESLINEAS VL WHERE VL.EMPRESA = :E AND VL.ANO = :TA AND VL.CODVIAJE = :TC "
            "AND (VL.FACTURANUMERO IS NULL OR VL.FACTURANUMERO <> :N OR VL.FACTURAANO IS DISTINCT FROM :A "
            "OR VL.FACTURASERIE IS DISTINCT FROM :S) "
            "AND EXISTS (SELECT 1 FROM FACTURASLINEAS L WHERE L.EMPRESA = VL.EMPRESA AND L.ANO = :A AND L.SERIE = :S "
            "AND L.NUMERO = :N AND L.TIPOALBARAN = 'TRANSPORTE' AND L.ALBANO = VL.ANO AND L.ALBNUMERO = VL.CODVIAJE "
            "AND (L.ALBNUMEROLINEA IS NULL OR L.ALBNUMEROLINEA = VL.NUMEROLINEA))"));
        // A listed trip that gave no line on this invoice passes, since the query counts trip
        // lines that an invoice line refers to.
        for (const TIdDocumento& id : dm.ViajesInsertados) {
            q.bindVariant(QStringLiteral("E"), f.value(kEmpresa)).bindVariant(QStringLiteral("A"), f.value(kAno))
                .bindVariant(QStringLiteral("S"), f.value(kSerie)).bindVariant(QStringLiteral("N"), f.value(kNumero))
                .bind(QStringLiteral("TA"), id.ano).bind(QStringLiteral("TC"), id.numero);
            q.execute();
            const int ajenas = q.next() ? q.field(0).asInt() : 0;
            q.close();
            if (ajenas > 0)
                throw db::Refused(QStringLiteral("El transporte ") + codigoViaje(id.ano, id.numero)
                                  + QStringLiteral(" ya está completamente facturado."));
        }
    };
}

bool GuardarFacturaAutomaticaViajes(TDMFacturas& dm)
{
    // An invoice without lines is cancelled and the user told; false then tells guardaNueva that
    // there is nothing saved.
    if (dm.Lineas().isEmpty()) {
        dm.CancelaFactura();
        MensajeAviso(QStringLiteral("No se ha creado factura porque no hay líneas facturables."));
        return false;
    }
    // The hook must be in place before GuardarFactura, which is where it gets called.
    CompruebaViajesAlGuardar(dm);
    dm.GuardarFactura(false);
    return true;
}

TFacturaViajes FacturaMultiplesViajesMismaFactura(TDMFacturas& dm, const TViajesId& viajes, const TOpcionesFacturacionViajes& o,
                                                  bool enFacturaExistente)
{
    // Created before the switches change, so that they are put back on the early return and on an
    // exception too.
    Interruptores interruptores(dm);
    dm.FacturandoMultiples = true;
    dm.NumeroLibreAlGuardar = !enFacturaExistente;
    Facturador fac(dm, o, false);
    try {
        if (enFacturaExistente) fac.empiezaExistente();
        else fac.empiezaNueva();
        // Off after the invoice is opened and until terminaLineas, so the totals are not worked
        // out again for each line added.
        dm.Recalcular = false;
        for (const TIdViaje& id : viajes) {
            Viaje v;
            if (fac.leeViaje(id, v)) {
                if (v.sinFacturar == 0) {
                    MensajeAviso(QStringLiteral("El transporte ") + codigoViaje(id.Ano, id.Numero)
                                 + QStringLiteral(" ya está completamente facturado."));
                } else {
                    progreso(o, QStringLiteral("Facturando transporte %1/%2").arg(id.Ano).arg(id.Numero));
                    fac.anadeViaje(v, !enFacturaExistente);
                }
            }
            // Moves the trip from the removed ones to the inserted ones. ViajesInsertados is the
            // list that the check before saving goes through; a trip missing from it would not be
            // checked.
            const TIdDocumento doc{id.Ano, id.Numero};
            dm.ViajesEliminados.removeAll(doc);
            dm.ViajesInsertados.append(doc);
            // Lets the window repaint between trips; other waiting events are handled here as
            // well.
            QCoreApplication::processEvents();
        }
        fac.terminaLineas();
        // With an existing invoice nothing is saved here. The check is installed for the save that
        // the user makes later, and the empty key says that no invoice was created.
        if (enFacturaExistente) {
            CompruebaViajesAlGuardar(dm);
            return {};
        }
        // Both steps need the finished lines: the address belongs to the customer the trips have
        // set, and the single concept adds up the final amounts of the lines.
        fac.direccionEnvio();
        if (o.ConceptoUnico && !dm.Lineas().isEmpty()) fac.conceptoUnico();
    } catch (...) {
        // A new invoice is cancelled as a whole; one that was already open stays with the caller,
        // who gets the exception.
        if (!enFacturaExistente) dm.CancelaFactura();
        throw;
    }
    return guardaNueva(dm);
}

QList<TFacturaViajes> FacturaMultiplesViajesDistintaFactura(TDMFacturas& dm, const TViajesId& viajes,
                                                            const TOpcionesFacturacionViajes& o)
{
    QList<TFacturaViajes> hechas;
    Interruptores interruptores(dm);
    for (const TIdViaje& id : viajes) {
        dm.FacturandoMultiples = true;
        dm.NumeroLibreAlGuardar = true;
        // A fresh object for each trip, so the dates gathered from one do not pass to the next
        // invoice.
        Facturador fac(dm, o, true);
        try {
            Viaje v;
            const bool existe = fac.leeViaje(id, v);
            // Decided before the new invoice is opened. Without a concept filter, a trip of 4
            // lines with one invoiced gives 3 against 4 and is passed over with a warning; the
            // loop goes on with the next trip.
            if (!existe || v.sinFacturar != v.lineas.size() || v.lineas.isEmpty()) {
                MensajeAviso(QStringLiteral("No se ha creado factura porque no hay líneas facturables."));
                QCoreApplication::processEvents();
                continue;
            }
            progreso(o, QStringLiteral("Transporte %1/%2").arg(id.Ano).arg(id.Numero));
            fac.empiezaNueva();
            dm.Recalcular = false;
            fac.anadeViaje(v, true);
            dm.ViajesInsertados.append(TIdDocumento{id.Ano, id.Numero});
            fac.terminaLineas();
        } catch (...) {
            dm.CancelaFactura();
            throw;
        }
        const TFacturaViajes r = guardaNueva(dm);
        // A trip whose invoice was not saved is left out of the result; the invoices saved before
        // it stay, and the loop goes on.
        if (r.Numero != 0) hechas << r;
        QCoreApplication::processEvents();
    }
    return hechas;
}

QList<TFacturaViajes> FacturaMultiplesViajes(TDMFacturas& dm, const TViajesId& viajes, const TOpcionesFacturacionViajes& o)
{
    QList<TFacturaViajes> hechas;
    // The customer's notice is shown when a single trip is invoiced; in a longer run it would
    // interrupt the work again and again.
    dm.ComprobarAvisoCliente = viajes.size() == 1;
    struct Restaura {
        TDMFacturas& dm;
        // Back to true however the routine ends, whatever the value was before the call.
        ~Restaura() { dm.ComprobarAvisoCliente = true; }
    } restaura{dm};
    auto factura = [&](const TViajesId& grupo) {
        if (grupo.isEmpty()) return;
        // 0 puts the group on one invoice and 1 makes one per trip; any other value invoices
        // nothing.
        if (o.EnLaMismaFactura == 0) {
            const TFacturaViajes r = FacturaMultiplesViajesMismaFactura(dm, grupo, o, false);
            if (r.Numero != 0) hechas << r;
        } else if (o.EnLaMismaFactura == 1) {
            hechas << FacturaMultiplesViajesDistintaFactura(dm, grupo, o);
        }
    };
    TViajesId grupo;
    for (const TIdViaje& id : viajes) {
        // Just neighbouring trips are grouped: customers 5, 5, 8, 5 make three groups, so the
        // caller must sort by customer to get one invoice for each.
        if (!grupo.isEmpty() && grupo.front().Cliente != id.Cliente) {
            factura(grupo);
            grupo.clear();
        }
        grupo << id;
        QCoreApplication::processEvents();
    }
    // The last group has no following customer to close it, so it is invoiced here. An empty list
    // ends up here too, with an empty group that does nothing.
    factura(grupo);
    return hechas;
}

QString TextoFacturasCreadas(TContextoSesion& sesion, const QList<TFacturaViajes>& facturas)
{
    if (facturas.isEmpty()) return {};
    const TAjustesEmpresa& e = sesion.Empresa();
    QStringList lineas;
    db::Transaction t(sesion.Conexion(), db::TransactionOptions{db::Isolation::ReadCommitted, true});
    db::Query q(t, QStringLiteral("SELECT TOTAL FROM FACTURAS WHERE EMPRESA = :E AND ANO = :A AND SERIE = :S AND NUMERO = :N"));
    for (const TFacturaViajes& f : facturas) {
        q.bind(QStringLiteral("E"), sesion.EmpresaCodigo()).bind(QStringLiteral("A"), f.Ano).bind(QStringLiteral("S"), f.Serie)
            .bind(QStringLiteral("N"), f.Numero).execute();
        // An invoice that is not found is listed with a total of zero.
        const Currency total = q.next() ? q.field(0).asCurrency() : Currency();
        q.close();
        lineas << QStringLiteral("%1 por %2 €").arg(CodigoFactura(e, f.Ano, f.Serie, f.Numero),
                                                   QString::fromStdString(total.toDisplayString(2)));
    }
    t.commit();
    if (facturas.size() == 1)
        return QStringLiteral("Se ha creado la factura %1.\r\n\r\n¿Desea abrirla?").arg(lineas.front());
    // The count goes in first and the joined text last, so a percent sign inside the text is not
    // taken for a place to fill.
    return QStringLiteral("Se han creado %1 facturas:\r\n%2\r\n\r\n¿Desea abrirlas?").arg(facturas.size()).arg(lineas.join(QStringLiteral("\r\n")));
}

QList<TFacturaViajes> FacturaViajesDeLista(TContextoSesion& sesion, const TViajesId& viajes)
{
    TDMFacturas dm(sesion);
    TOpcionesFacturacionViajes o;
    // A setting of 2 bills line by line, any other value from the trip's totals. As the list
    // always asks for one invoice per trip, the order of the trips does not change how they are
    // billed.
    o.Detalle = sesion.Empresa().EmpresaFacturaDetalleLineas == 2 ? QStringLiteral("detallado") : QStringLiteral("simple");
    o.EnLaMismaFactura = 1;
    return FacturaMultiplesViajes(dm, viajes, o);
}
