/*
 * Works out the money of a trip in stages: amounts of one line, totals of the whole trip, then
 * margin and commission. The line stage writes its results into columns of the line record, and
 * the trip stage sums those stored columns without recalculating them, so lines must be valued
 * first. The trip stage groups customer amounts into tax brackets, adds insurance, discount and
 * taxes, and writes everything back to the trip record. The margin functions touch no record: they
 * work from figures passed in and return their result.
 */
#include "trips/ViajeTotales.h"

#include <QString>
#include <QVariant>
#include <array>

#include "base/UtilidadesImporteImpuestos.h"
#include "base/UtilidadesRedondeo.h"
#include "core/Empresa.h"
#include "db/RecordSet.h"
#include "trips/ViajeComision.h"
#include "trips/ViajeMovimiento.h"

namespace {

const Currency kCien = Currency::fromInt(100);

// Flags are numbers in the record, and just the value 1 counts as set.
bool activo(const db::RecordSet& r, const char* campo)
{
    return r.asInt(QString::fromLatin1(campo)) == 1;
}

Currency importe(const db::RecordSet& r, const char* campo)
{
    return r.asCurrency(QString::fromLatin1(campo));
}

// Quantity × price, kilograms as tonnes when the company prices them so.
Currency cantidadPorPrecio(bool unitario, Currency cantidad, Currency precio, const QString& unidades, bool kgComoTn)
{
    // Without unit pricing the price is already the amount for the whole line, so the quantity
    // plays no part.
    if (!unitario) return precio;
    // The price is per tonne here while the quantity is in kilograms: 2500 Kg at 40 gives 2500 ×
    // 40 / 1000 = 100.
    if (kgComoTn && unidades.compare(QLatin1String("Kg"), Qt::CaseInsensitive) == 0)
        return Currency::mulDiv(cantidad, precio, Currency::fromInt(1000));
    return cantidad * precio;
}

// Takes a percentage off: 200 with a discount of 15 gives 200 × 85 / 100 = 170. Discounts applied
// one after another therefore compound instead of adding up.
Currency menosPorcentaje(Currency v, Currency descuento)
{
    return Currency::mulDiv(v, kCien - descuento, kCien);
}

} // namespace

TAjustesTotales TAjustesTotales::DeEmpresa(const TAjustesEmpresa& e)
{
    TAjustesTotales a;
    a.decimalesLinea = e.EmpresaDecimalesCalculos;
    // Trip totals are rounded either to the decimals shown or to those of intermediate
    // calculations, depending on the company setting; line amounts have their own number of
    // decimals.
    a.decimalesTotales = e.EmpresaDecimalesBasesRedondear ? e.DecMostrar : e.DecCalculosIntermedios;
    a.kgComoTn = e.EmpresaViajeKGComoTN;
    a.descuentoGeneralEnLinea = e.EmpresaUSARDESCUENTOGENERALENLALINEA == 1;
    a.repercutirGastos = e.EmpresaFacturaRepercutirGastos;
    return a;
}

Currency Porcentaje(Currency importe, Currency porcentaje)
{
    return Currency::mulDiv(importe, porcentaje, kCien);
}

// Null counts as zero, so an empty column adds nothing to a sum. Currency and integer values are
// converted without passing through floating point; the rest go through double, where text that is
// not a number also ends up as zero.
Currency ComoImporte(const QVariant& v)
{
    if (!v.isValid() || v.isNull()) return {};
    if (v.metaType() == QMetaType::fromType<Currency>()) return v.value<Currency>();
    if (v.typeId() == QMetaType::LongLong || v.typeId() == QMetaType::Int) return Currency::fromInt(v.toLongLong());
    return Currency::fromDouble(v.toDouble());
}

// Values one line for the customer side, the supplier side or both; the columns of a side not
// asked for keep what they held. Both sides share the unit pricing flag, the unit of measure and
// the cumulative flag of the line.
void CalculaImportesLinea(db::RecordSet& l, const db::RecordSet& v, const TAjustesTotales& a, bool cliente, bool proveedor)
{
    const bool unitario = activo(l, "PRECIOUNITARIO");
    const QString unidades = l.asString(QStringLiteral("TIPOUNIDADES"));
    const Currency descuentoLinea = importe(l, "DESCUENTO");
    const Currency descuentoViaje = importe(v, "DESCUENTO");
    const int dec = a.decimalesLinea;
    // A negative number of decimals means that the line amount is left unrounded.
    auto redondeaLinea = [&](Currency c) { return dec >= 0 ? RedondeaImporte(dec, c) : c; };
    auto incremento = [&](Currency base, Currency pct) { return RedondeaImporte(dec, Porcentaje(base, pct)); };
    const bool acumulativo = activo(l, "INCREMENTOESPECIAL2ACUMULATIVO");

    if (cliente) {
        Currency total = cantidadPorPrecio(unitario, importe(l, "KILOMETROS"), importe(l, "IMPORTE"), unidades, a.kgComoTn);
        // The line discount comes first and is rounded, then the trip discount is taken from that
        // result. With 60 units at 1.5, a line discount of 10 and a trip discount of 5: 90, then
        // 81, then 76.95.
        total = redondeaLinea(menosPorcentaje(total, descuentoLinea));
        if (a.descuentoGeneralEnLinea) total = menosPorcentaje(total, descuentoViaje);
        l.setValue(QStringLiteral("TOTALIMPORTE"), QVariant::fromValue(total));
        const Currency riesgo = activo(l, "INCREMENTARRIESGO") ? incremento(total, importe(v, "INCREMENTO")) : Currency();
        const Currency esp1 = activo(l, "APLICARINCREMENTOESPECIAL1")
            ? incremento(total, importe(v, "INCREMENTOESPECIAL1PORCENTAJE")) : Currency();
        // When cumulative, the second increment is also charged on the first. On a total of 100
        // with 10 % and 5 %, the first is 10 and the second 5.5 instead of 5, so
        // TOTALCONINCREMENTO becomes 115.5.
        const Currency esp2 = activo(l, "APLICARINCREMENTOESPECIAL2")
            ? incremento(acumulativo ? total + esp1 : total, importe(v, "INCREMENTOESPECIAL2PORCENTAJE")) : Currency();
        l.setValue(QStringLiteral("TOTALINCREMENTORIESGO"), QVariant::fromValue(riesgo));
        l.setValue(QStringLiteral("TOTALINCREMENTOESPECIAL1"), QVariant::fromValue(esp1));
        l.setValue(QStringLiteral("TOTALINCREMENTOESPECIAL2"), QVariant::fromValue(esp2));
        // The risk increment is stored in its own column but is not part of this sum.
        l.setValue(QStringLiteral("TOTALCONINCREMENTO"), QVariant::fromValue(total + esp1 + esp2));
    }
    if (proveedor) {
        // Carrier and driver amounts follow the same steps with their own quantity and price, but
        // each discount needs a flag. The line discount looks at the flag in the line, the trip
        // discount at the flag in the trip, even though both fields have the same name.
        auto lado = [&](const char* cantidad, const char* precio, const char* usarDescLinea, const char* usarDescViaje) {
            Currency c = cantidadPorPrecio(unitario, importe(l, cantidad), importe(l, precio), unidades, a.kgComoTn);
            if (activo(l, usarDescLinea)) c = menosPorcentaje(c, descuentoLinea);
            c = redondeaLinea(c);
            if (a.descuentoGeneralEnLinea && activo(v, usarDescViaje)) c = menosPorcentaje(c, descuentoViaje);
            return c;
        };
        const Currency trans = lado("CANTIDADTRANSPORTISTA", "PRECIOTRANSPORTISTA", "USARDESCUENTOENTRANSPORTISTA",
                                    "USARDESCUENTOENTRANSPORTISTA");
        const Currency cond = lado("CANTIDADCONDUCTOR", "PRECIOCONDUCTOR", "USARDESCUENTOENCONDUCTOR",
                                   "USARDESCUENTOENCONDUCTOR");
        const Currency pct1 = importe(v, "INCREMENTOESPECIAL1PORCENTAJETR");
        const Currency pct2 = importe(v, "INCREMENTOESPECIAL2PORCENTAJETR");
        // Returns the first and second increment in that order. The COMBUS columns below take the
        // first one, and CalculaTotalesViaje relies on that pairing when it fills the
        // INCREMENTOESPECIAL1 and INCREMENTOESPECIAL2 totals.
        auto incrementos = [&](Currency base, const char* flag1, const char* flag2) {
            const Currency i1 = activo(l, flag1) ? incremento(base, pct1) : Currency();
            const Currency i2 = activo(l, flag2) ? incremento(acumulativo ? base + i1 : base, pct2) : Currency();
            return std::pair{i1, i2};
        };
        const auto [t1, t2] = incrementos(trans, "APLICARINCREMENTOESPECIALTRANS1", "APLICARINCREMENTOESPECIALTRANS2");
        const auto [c1, c2] = incrementos(cond, "APLICARINCREMENTOESPECIALCOND1", "APLICARINCREMENTOESPECIALCOND2");
        l.setValue(QStringLiteral("TOTALINCREMENTOCOMBUSTRANSPOR"), QVariant::fromValue(t1));
        l.setValue(QStringLiteral("TOTALINCREMENTOTRANSPOR"), QVariant::fromValue(t2));
        l.setValue(QStringLiteral("TOTALINCREMENTOCOMBUSCOND"), QVariant::fromValue(c1));
        l.setValue(QStringLiteral("TOTALINCREMENTOCOND"), QVariant::fromValue(c2));
        l.setValue(QStringLiteral("TOTALTRANSPORTISTA"), QVariant::fromValue(trans));
        l.setValue(QStringLiteral("TOTALTRANSPORTISTACONINCREMENTO"), QVariant::fromValue(trans + t1 + t2));
        l.setValue(QStringLiteral("TOTALCONDUCTOR"), QVariant::fromValue(cond));
        l.setValue(QStringLiteral("TOTALCONDUCTORCONINCREMENTO"), QVariant::fromValue(cond + c1 + c2));
    }
}

namespace {

// Reads columns of a given row by index, so the loops below can go through a const record set
// without changing its current row.
struct Columnas {
    const db::RecordSet& r;
    int row;
    Currency operator()(const char* campo) const
    {
        return ComoImporte(r.valueAt(row, r.fieldIndex(QString::fromLatin1(campo))));
    }
    int entero(const char* campo) const
    {
        const QVariant v = r.valueAt(row, r.fieldIndex(QString::fromLatin1(campo)));
        return v.isNull() ? 0 : v.toInt();
    }
};

QString n(const char* campo, int i)
{
    return QString::fromLatin1(campo) + QString::number(i);
}

} // namespace

// Needs lines already valued by CalculaImportesLinea, on both sides, since it only adds up their
// columns. Incidents and expenses are optional: when the pointer is null or the set is closed,
// their totals are written as zero.
void CalculaTotalesViaje(db::RecordSet& v, const db::RecordSet& lineas, const db::RecordSet* incidencias,
                         const db::RecordSet* gastos, const TAjustesTotales& a)
{
    const int dec = a.decimalesTotales;
    auto r = [dec](Currency c) { return RedondeaImporte(dec, c); };
    auto pon = [&v](const QString& campo, Currency c) { v.setValue(campo, QVariant::fromValue(c)); };

    TImporteImpuestos principal;
    InicializaImpuestos(principal);
    // Indexed by bracket number, from 1 to kHuecos, so position 0 is not read and the five places
    // allow at most four brackets.
    std::array<Currency, 5> esp1{}, esp2{};
    Currency sinIncrementos, baseTrans, totalTrans, esp1Trans, esp2Trans, baseCond, totalCond, esp1Cond, esp2Cond,
        divisa, divisaTrans, incid, incidTrans, gastosImporte, gastosImpuestos;

    for (int i = 0; i < lineas.rowCount(); ++i) {
        const Columnas c{lineas, i};
        const Currency total = c("TOTALIMPORTE");
        // The bracket that received the line's amount is kept so that its special increments join
        // the same bracket and are taxed at the same rate.
        const int hueco = AcumulaImpuesto(principal, c.entero("TIPOIMPUESTO"), c("TIPOIVA"), total);
        sinIncrementos += total;
        esp1[size_t(hueco)] += c("TOTALINCREMENTOESPECIAL1");
        esp2[size_t(hueco)] += c("TOTALINCREMENTOESPECIAL2");
        baseTrans += c("TOTALTRANSPORTISTA");
        totalTrans += c("TOTALTRANSPORTISTA") + c("TOTALINCREMENTOTRANSPOR") + c("TOTALINCREMENTOCOMBUSTRANSPOR");
        esp1Trans += c("TOTALINCREMENTOCOMBUSTRANSPOR");
        esp2Trans += c("TOTALINCREMENTOTRANSPOR");
        baseCond += c("TOTALCONDUCTOR");
        totalCond += c("TOTALCONDUCTOR") + c("TOTALINCREMENTOCOND") + c("TOTALINCREMENTOCOMBUSCOND");
        esp1Cond += c("TOTALINCREMENTOCOMBUSCOND");
        esp2Cond += c("TOTALINCREMENTOCOND");
        divisa += c("TOTALDIVISA");
        divisaTrans += c("TOTALTRANSPORTISTADIVISA");
    }
    if (incidencias && incidencias->isOpen())
        for (int i = 0; i < incidencias->rowCount(); ++i) {
            const Columnas c{*incidencias, i};
            incid += c("IMPORTE");
            incidTrans += c("IMPORTETRANSPORTISTA");
        }
    if (gastos && gastos->isOpen())
        for (int i = 0; i < gastos->rowCount(); ++i) {
            const Columnas c{*gastos, i};
            gastosImporte += c("IMPORTE");
            gastosImpuestos += Porcentaje(c("IMPORTE"), c("TIPOIVA"));
            // Expenses passed on to the customer enter the brackets as tax type 1 with their own
            // rate. This has to happen before the insurance and the bracket loop, which read the
            // finished bases.
            if (a.repercutirGastos) {
                AcumulaImpuesto(principal, 1, c("TIPOIVA"), c("IMPORTE"));
                sinIncrementos += c("IMPORTE");
            }
        }

    // Insurance on the first bracket, never below its minimum.
    Currency seguro = r(Porcentaje(principal[1].Base, v.asCurrency(QStringLiteral("SEGUROPORCENTAJE"))));
    // With a base of 1000, 0.5 % gives 5, and a minimum of 10 raises it to 10. The special
    // increments are still outside the base at this point, so they do not raise the insurance.
    const Currency minimo = v.asCurrency(QStringLiteral("SEGUROMINIMO"));
    if (minimo > seguro) seguro = minimo;
    pon(QStringLiteral("TOTALSEGURO"), seguro);
    // TOTALSEGURO is stored in either case, but the amount is charged only when the first bracket
    // is in use.
    if (!principal[1].libre()) principal[1].Base += seguro;

    const Currency descuento = v.asCurrency(QStringLiteral("DESCUENTO"));
    const Currency re = v.asCurrency(QStringLiteral("RE"));
    Currency subtotal, baseImponible, reTotal, esp1Total, esp2Total;
    std::array<Currency, 5> iva{};
    for (int h = TImporteImpuestos::kHuecos; h >= 1; --h) {
        const TImporteImpuesto& s = principal[h];
        if (s.libre()) {
            // Columns of an unused bracket are set to null so that values from an earlier
            // calculation do not remain.
            for (const char* c : {"SUBTOTAL", "BASE", "TIPOIVA", "TIPOIMPUESTO", "TOTALIMPUESTO", "IVA", "RE", "TOTALRIESGO",
                                  "TOTALCOMBUSTIBLE", "INCREMENTOESPECIAL1TOTAL", "INCREMENTOESPECIAL2TOTAL"})
                v.setValue(n(c, h), QVariant());
            continue;
        }
        const Currency base = s.Base + esp1[size_t(h)] + esp2[size_t(h)];
        const Currency sub = r(base);
        // When the trip discount was already taken in the lines, applying it here would count it
        // twice. Otherwise it reduces the whole bracket, with its increments and insurance: 200
        // with a discount of 10 gives 180.
        const Currency baseN = a.descuentoGeneralEnLinea ? sub : r(menosPorcentaje(base, descuento));
        // A bracket with a zero tax rate carries no RE amount.
        const Currency reN = s.TipoIVA.isZero() ? Currency() : r(Porcentaje(baseN, re));
        iva[size_t(h)] = r(Porcentaje(baseN, s.TipoIVA));
        pon(n("SUBTOTAL", h), sub);
        pon(n("BASE", h), baseN);
        pon(n("RE", h), reN);
        pon(n("TIPOIVA", h), s.TipoIVA);
        v.setValue(n("TIPOIMPUESTO", h), s.TipoImpuesto);
        pon(n("IVA", h), iva[size_t(h)]);
        pon(n("TOTALRIESGO", h), Currency());
        pon(n("TOTALCOMBUSTIBLE", h), Currency());
        pon(n("INCREMENTOESPECIAL1TOTAL", h), r(esp1[size_t(h)]));
        pon(n("INCREMENTOESPECIAL2TOTAL", h), r(esp2[size_t(h)]));
        subtotal += sub;
        baseImponible += baseN;
        reTotal += reN;
        // Each bracket is rounded before adding, so the trip total equals the sum of the bracket
        // columns.
        esp1Total += r(esp1[size_t(h)]);
        esp2Total += r(esp2[size_t(h)]);
    }
    pon(QStringLiteral("SUBTOTAL"), r(subtotal));
    pon(QStringLiteral("BASEIMPONIBLE"), r(baseImponible));
    pon(QStringLiteral("RETOTAL"), r(reTotal));
    Currency impuestos;
    // TOTALIMPUESTO columns are numbered by tax type, not by bracket. This loop must come after
    // the bracket loop, which may have set the same columns to null. Two brackets of type 1 with
    // different rates both add to TOTALIMPUESTO1, which is also IVATOTAL.
    for (int tipo = 1; tipo <= 4; ++tipo) {
        Currency t;
        for (int h = 1; h <= TImporteImpuestos::kHuecos; ++h)
            if (!principal[h].libre() && principal[h].TipoImpuesto == tipo) t += iva[size_t(h)];
        t = r(t);
        pon(n("TOTALIMPUESTO", tipo), t);
        if (tipo == 1) pon(QStringLiteral("IVATOTAL"), t);
        impuestos += t;
    }
    const Currency irpf = r(Porcentaje(r(baseImponible), v.asCurrency(QStringLiteral("IRPF"))));
    pon(QStringLiteral("IRPFTOTAL"), irpf);
    pon(QStringLiteral("TOTALRIESGO"), Currency());
    pon(QStringLiteral("TOTALCOMBUSTIBLE"), Currency());
    pon(QStringLiteral("INCREMENTOESPECIAL1TOTAL"), esp1Total);
    pon(QStringLiteral("INCREMENTOESPECIAL2TOTAL"), esp2Total);
    // Line amounts plus expenses passed on, before increments, insurance and the trip discount of
    // the brackets; it is stored without rounding.
    pon(QStringLiteral("TOTALSINRIESGOCOMBUSTIBLE"), sinIncrementos);
    // IRPF is withheld, so it is subtracted: a base of 180 with 37.8 of tax and 1.8 of IRPF gives
    // 216.
    pon(QStringLiteral("TOTAL"), r(r(baseImponible) + impuestos - irpf));
    pon(QStringLiteral("BASETRANSPORTISTA"), r(baseTrans));
    pon(QStringLiteral("INCREMENTOESPECIAL1TOTALTRANS"), r(esp1Trans));
    pon(QStringLiteral("INCREMENTOESPECIAL2TOTALTRANS"), r(esp2Trans));
    pon(QStringLiteral("BASECONDUCTOR"), r(baseCond));
    pon(QStringLiteral("INCREMENTOESPECIAL1TOTALCOND"), r(esp1Cond));
    pon(QStringLiteral("INCREMENTOESPECIAL2TOTALCOND"), r(esp2Cond));
    // Despite the column name this is no percentage: it is the sum of the carrier's line amounts
    // with both increments, rounded once at the end. The driver's column works the same way.
    pon(QStringLiteral("COMISIONTRANSPORTISTA"), r(totalTrans));
    pon(QStringLiteral("COMISIONCONDUCTOR"), r(totalCond));
    pon(QStringLiteral("TOTALDIVISA"), r(divisa));
    pon(QStringLiteral("TOTALTRANSPORTISTADIVISA"), r(divisaTrans));
    pon(QStringLiteral("IMPORTEINCIDENCIAS"), r(incid));
    pon(QStringLiteral("IMPORTEINCIDENCIASTRANSPORTISTA"), r(incidTrans));
    pon(QStringLiteral("IMPORTEGASTOS"), r(gastosImporte));
    pon(QStringLiteral("IMPORTEGASTOSIMPUESTOS"), r(gastosImpuestos));
}

// Computes the margin by company mode, then the profit percentage, the commission on that margin
// and the user's part. A mode outside 1 to 6 leaves the margin empty, and the later steps then
// count it as zero.
TMargenViaje CalculaMargen(const TDatosMargen& d, int modoMargen, int modoComision, Currency porcentajeComision,
                           const TLibreriaComision* libreria)
{
    TMargenViaje m;
    const Currency base = d.baseImponible;
    switch (modoMargen) {
    case 1: m.margen = base - d.comisionTransportista - d.comisionConductor; break;
    case 2: m.margen = base - d.comisionTransportista; break;
    case 3: m.margen = base - d.comisionConductor; break;
    case 4: m.margen = base - d.comisionTransportista - d.comisionConductor - d.importeGastos; break;
    case 5: m.margen = base - d.comisionTransportista + d.importeIncidencias - d.importeIncidenciasTransportista; break;
    case 6:
        // With base 1000, carrier 700, incidents 50, carrier incidents 30 and a rappel of 2 %:
        // 1000 - 700 + 50 - 30 - 20 = 300.
        m.margen = base - d.comisionTransportista + d.importeIncidencias - d.importeIncidenciasTransportista
            - Porcentaje(base, d.descuentoRappel);
        break;
    default: break;
    }
    const Currency margen = m.margen.value_or(Currency());
    // A zero base would divide by zero, so the percentage is 0 then. A margin of 300 on a base of
    // 1000 gives 30.
    m.porcentajeBeneficio = base.isZero() ? 0.0 : margen.toDouble() * 100.0 / base.toDouble();
    switch (static_cast<TViajeComisionModo>(modoComision)) {
    case TViajeComisionModo::vcmPorcentaje: m.comision = Porcentaje(margen, porcentajeComision); break;
    case TViajeComisionModo::vcmExterno:
        // The percentage is narrowed to float because the plug-in's function takes one. No
        // library, or one without the function, gives a commission of zero.
        m.comision = libreria ? libreria->Comision(float(m.porcentajeBeneficio), margen) : Currency();
        break;
    default: break;
    }
    // Sharing halves only the user's figures; margen and comision keep the amounts of the whole
    // trip.
    if (d.usuarioCompartido) {
        const Currency dos = Currency::fromInt(2);
        m.margenUsuario = margen / dos;
        m.comisionUsuario = m.comision / dos;
    } else {
        m.margenUsuario = margen;
        m.comisionUsuario = m.comision;
    }
    return m;
}

// Expenses are not among the parameters, so mode 4 comes down to the same formula as mode 1. Mode
// 6 and unknown modes return an empty value, which callers must tell apart from a margin of zero.
std::optional<Currency> CalculaMargenLinea(Currency totalImporte, Currency totalTransportista, Currency totalConductor,
                                           int modoMargen)
{
    switch (modoMargen) {
    case 1:
    case 4:
    case 5: return totalImporte - totalTransportista - totalConductor;
    case 2: return totalImporte - totalTransportista;
    case 3: return totalImporte - totalConductor;
    default: return std::nullopt;
    }
}
