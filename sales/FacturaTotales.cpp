/*
 * Turns the quantities, prices and rates stored in records into line amounts and invoice totals,
 * and says which VAT rates hold on a date. Quantities and prices become 128-bit counts of
 * hundred-millionths, so a line's product is exact before it is cut down to the four decimals of
 * Currency. CalculaImporteLinea has to run on the lines first, because CalculaTotalesFactura adds
 * up their stored IMPORTE and does not recompute it. The totals pass gathers the lines into tax
 * brackets, combines them with the header's own percentages and writes the results back to the
 * header.
 */
#include "sales/FacturaTotales.h"

#include <cmath>
#include <optional>

#include "base/UtilidadesImporteImpuestos.h"
#include "base/UtilidadesImporteImpuestosTotales.h"
#include "base/UtilidadesRedondeo.h"
#include "core/Empresa.h"
#include "db/RecordSet.h"
#include "db/SameValue.h"

namespace {

const Currency kCien = Currency::fromInt(100);

// A quantity or price as a count of hundred-millionths.
__int128 ochoDecimales(const QVariant& v)
{
    // Null counts as zero. Currency holds ten-thousandths, hence the factor 10000 in the next
    // case: 1.5 is raw 15000 and becomes 150000000.
    if (!v.isValid() || v.isNull()) return 0;
    if (v.metaType() == QMetaType::fromType<Currency>()) return __int128(v.value<Currency>().raw()) * 10000;
    if (v.typeId() == QMetaType::LongLong || v.typeId() == QMetaType::Int) return __int128(v.toLongLong()) * 100000000;
    // Rounding at the eighth decimal drops the binary noise of a double, so 0.1 gives exactly
    // 10000000.
    return __int128(std::llround(static_cast<long double>(v.toDouble()) * 1e8L));
}

// n / d rounded half to even.
int64_t divideParEven(__int128 n, __int128 d)
{
    // The division works on magnitudes and puts the sign back at the end, so negative amounts
    // round like their positive twins: 25/10 gives 2, 35/10 gives 4 and -35/10 gives -4. The limit
    // is checked before narrowing to 64 bits.
    const bool negativo = (n < 0) != (d < 0);
    __int128 a = n < 0 ? -n : n;
    const __int128 b = d < 0 ? -d : d;
    __int128 q = a / b;
    const __int128 r = a % b;
    if (r * 2 > b || (r * 2 == b && (q % 2) == 1)) ++q;
    if (q > __int128(INT64_MAX)) throw std::overflow_error("currency overflow");
    return static_cast<int64_t>(negativo ? -q : q);
}

QVariant dinero(Currency c)
{
    return QVariant::fromValue(c);
}

} // namespace

TAjustesFactura TAjustesFactura::DeEmpresa(const TAjustesEmpresa& e)
{
    TAjustesFactura a;
    a.decimalesLinea = e.EmpresaDecimalesCalculos;
    a.kgComoTn = e.EmpresaViajeKGComoTN;
    return a;
}

Currency ImporteDe(const QVariant& v)
{
    if (!v.isValid() || v.isNull()) return {};
    if (v.metaType() == QMetaType::fromType<Currency>()) return v.value<Currency>();
    if (v.typeId() == QMetaType::LongLong || v.typeId() == QMetaType::Int) return Currency::fromInt(v.toLongLong());
    // Ties go to the even fourth decimal: 1.00005 gives 1.0000 and 1.00015 gives 1.0002.
    return Currency::fromRaw(divideParEven(ochoDecimales(v), 10000));
}

TImportesLinea CalculaImportesLinea(const QVariant& unidades, const QString& tipoUnidades, const QVariant& precio,
                                    Currency descuento, Currency seguro, const TAjustesFactura& a)
{
    // Quantity × price at sixteen decimals, divided once down to four (and by 1000 for tonnes).
    __int128 divisor = __int128(1000000000000LL);
    // With a price per tonne, 1500 Kg at 20 must give 30; putting the 1000 in the divisor avoids a
    // second rounding.
    if (a.kgComoTn && tipoUnidades == QLatin1String("Kg")) divisor *= 1000;
    TImportesLinea r;
    r.subtotal = Currency::fromRaw(divideParEven(ochoDecimales(unidades) * ochoDecimales(precio), divisor));
    r.descuentoImporte = Currency::mulDiv(r.subtotal, descuento, kCien);
    // The insurance is added after the discount, which never reduces it: a subtotal of 200 with 10
    // % and an insurance of 5 gives 185.
    r.importe = Currency::mulDiv(r.subtotal, kCien - descuento, kCien) + seguro;
    // Rounding to the company's decimals comes last, so the amount is not derived from an already
    // rounded subtotal. The discount amount keeps its four decimals.
    if (a.decimalesLinea > 0) {
        r.subtotal = RedondeaImporte(a.decimalesLinea, r.subtotal);
        r.importe = RedondeaImporte(a.decimalesLinea, r.importe);
    }
    return r;
}

void CalculaImporteLinea(db::RecordSet& l, const TAjustesFactura& a)
{
    const TImportesLinea r = CalculaImportesLinea(l.value(QStringLiteral("UNIDADES")), l.asString(QStringLiteral("TIPOUNIDADES")),
                                                  l.value(QStringLiteral("PRECIO")), l.asCurrency(QStringLiteral("DESCUENTO")),
                                                  l.asCurrency(QStringLiteral("SEGURO")), a);
    l.setValue(QStringLiteral("SUBTOTAL"), dinero(r.subtotal));
    l.setValue(QStringLiteral("DESCUENTOIMPORTE"), dinero(r.descuentoImporte));
    l.setValue(QStringLiteral("IMPORTE"), dinero(r.importe));
}

void CalculaTotalesFactura(db::RecordSet& f, const db::RecordSet& lineas, const QList<int>& tiposActivos)
{
    // Everything is calculated before the first write to the header, which is why a throw while
    // accumulating leaves it untouched.
    TImporteImpuestos impuestos;
    InicializaImpuestos(impuestos);
    Currency suplidos, seguros;
    const int cImporte = lineas.fieldIndex(QStringLiteral("IMPORTE"));
    const int cSuplido = lineas.fieldIndex(QStringLiteral("SUPLIDO"));
    const int cSeguro = lineas.fieldIndex(QStringLiteral("SEGURO"));
    const int cTipo = lineas.fieldIndex(QStringLiteral("TIPOIMPUESTO"));
    const int cIva = lineas.fieldIndex(QStringLiteral("TIPOIVA"));
    for (int i = 0; i < lineas.rowCount(); ++i) {
        const Currency importe = ImporteDe(lineas.valueAt(i, cImporte));
        // A disbursement stays out of the tax brackets and reaches the totals through d.Suplidos.
        // Its insurance is still counted below.
        if (lineas.valueAt(i, cSuplido).toInt() == 1)
            suplidos += importe;
        else
            AcumulaImpuesto(impuestos, lineas.valueAt(i, cTipo).toInt(), ImporteDe(lineas.valueAt(i, cIva)), importe);
        seguros += ImporteDe(lineas.valueAt(i, cSeguro));
    }
    DatosTotalesImpuestos d;
    d.Descuento = f.asCurrency(QStringLiteral("DESCUENTO"));
    d.RE = f.asCurrency(QStringLiteral("RE"));
    d.Retencion = f.asCurrency(QStringLiteral("IRPF"));
    d.Suplidos = suplidos;
    const TotalesImpuestos t = CalculaTotalesImpuestos(impuestos, d);

    auto pon = [&f](const QString& campo, const QVariant& v) {
        // Equal values are not set again, so recalculating an invoice that has not changed leaves
        // its fields alone.
        if (!db::sameValue(f.value(campo), v)) f.setValue(campo, v);
    };
    for (int n = 1; n <= TImporteImpuestos::kHuecos; ++n) {
        const TramoTotales& tramo = t.Tramos[size_t(n - 1)];
        auto campo = [n](const char* c) { return QString::fromLatin1(c) + QString::number(n); };
        // Unused brackets are written as null, so that figures from an earlier calculation with
        // more rates do not linger.
        pon(campo("SUBTOTAL"), tramo.Usado ? dinero(tramo.Subtotal) : QVariant());
        pon(campo("DESCUENTOIMPORTE"), tramo.Usado ? dinero(tramo.DescuentoImporte) : QVariant());
        pon(campo("BASE"), tramo.Usado ? dinero(tramo.Base) : QVariant());
        pon(campo("RE"), tramo.Usado ? dinero(tramo.RE) : QVariant());
        pon(campo("TIPOIVA"), tramo.Usado ? dinero(tramo.TipoIVA) : QVariant());
        pon(campo("TIPOIMPUESTO"), tramo.Usado ? QVariant(tramo.TipoImpuesto) : QVariant());
        pon(campo("IVA"), tramo.Usado ? dinero(tramo.IVA) : QVariant());
    }
    pon(QStringLiteral("SUBTOTAL"), dinero(t.Subtotal));
    pon(QStringLiteral("BASEIMPONIBLE"), dinero(t.BaseImponible));
    pon(QStringLiteral("RETOTAL"), dinero(t.RETotal));
    for (int tipo : tiposActivos) {
        if (tipo < 1 || tipo > TImporteImpuestos::kHuecos) continue;  // no column of its own
        const Currency total = t.TotalImpuesto(tipo);
        pon(QStringLiteral("TOTALIMPUESTO%1").arg(tipo), dinero(total));
        if (tipo == 1) pon(QStringLiteral("IVATOTAL"), dinero(total));
    }
    pon(QStringLiteral("IRPFTOTAL"), dinero(t.RetencionTotal));
    pon(QStringLiteral("TOTALSUPLIDO"), dinero(t.TotalSuplido));
    // Informative sum only: the insurance is already inside each line's IMPORTE and must not be
    // added to TOTAL again.
    pon(QStringLiteral("TOTALSEGURO"), dinero(RedondeaImporte(2, seguros)));
    pon(QStringLiteral("TOTAL"), dinero(t.Total));
}

QList<int> TiposIVAVigentes(const QDate& fecha)
{
    // The newest period is tested first and its first day belongs to it: 1 September 2012 already
    // gives the new rates.
    if (fecha >= QDate(2012, 9, 1)) return {21, 10, 5, 4, 0};
    if (fecha >= QDate(2010, 7, 1)) return {18, 8, 0};
    return {16, 7, 0};
}

std::optional<int> TipoIVAConvertido(const QDate& fecha, int tipo)
{
    struct Periodo {
        QList<int> mantiene;
        QList<std::pair<int, int>> cambia;
    };
    // Each period lists the rates it keeps and the ones it replaces. On a date in 2011, 18 stays
    // and 16 becomes 18; before July 2010 the change runs backwards and 18 becomes 16.
    static const Periodo desde2012{{0, 10, 21}, {{7, 10}, {8, 10}, {16, 21}, {18, 21}}};
    static const Periodo desde2010{{0, 8, 18}, {{7, 8}, {16, 18}}};
    static const Periodo antes{{0, 7, 16}, {{8, 7}, {18, 16}}};
    const Periodo& p = fecha >= QDate(2012, 9, 1) ? desde2012 : fecha >= QDate(2010, 7, 1) ? desde2010 : antes;
    if (p.mantiene.contains(tipo)) return tipo;
    for (const auto& [de, a] : p.cambia)
        if (de == tipo) return a;
    // A rate outside both lists has no equivalent in that period, such as 21 in 2011; the caller
    // has to handle the empty result.
    return std::nullopt;
}
