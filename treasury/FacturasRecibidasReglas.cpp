/*
 * Works out what a received invoice shows and adds up: template placeholders turned into text,
 * lines gathered into up to four tax brackets with their totals, and a month start for a
 * declaration. ExpandeConcepto walks the template and passes each value it finds to
 * TextoValorPlantilla. CalculaTotalesRecibida runs in a fixed order: accumulate the lines, round
 * each bracket, then add up the rounded brackets, so that the totals agree with the bracket
 * figures. The functions keep no state between calls.
 */
#include "treasury/FacturasRecibidasReglas.h"

#include <QDateTime>

#include "base/UtilidadesImporteImpuestos.h"
#include "base/UtilidadesRedondeo.h"

namespace {

const Currency kCien = Currency::fromInt(100);

// The test for a point keeps whole numbers intact: "100" stays as it is instead of shrinking to
// "1", while "12.50000000" becomes "12,5" and "3.00000000" becomes "3".
QString sinCerosFinales(QString t)
{
    if (t.contains(QLatin1Char('.'))) {
        while (t.endsWith(QLatin1Char('0'))) t.chop(1);
        if (t.endsWith(QLatin1Char('.'))) t.chop(1);
    }
    return t.replace(QLatin1Char('.'), QLatin1Char(','));
}

} // namespace

QString TextoValorPlantilla(const QVariant& v)
{
    if (!v.isValid() || v.isNull()) return {};
    if (v.metaType() == QMetaType::fromType<Currency>()) return sinCerosFinales(QString::fromStdString(v.value<Currency>().toString()));
    switch (v.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
        return sinCerosFinales(QString::number(v.toDouble(), 'f', 8));
    case QMetaType::QDate:
        return v.toDate().toString(QStringLiteral("dd/MM/yyyy"));
    case QMetaType::QDateTime: {
        const QDateTime d = v.toDateTime();
        return d.time() == QTime(0, 0) ? d.date().toString(QStringLiteral("dd/MM/yyyy"))
                                       : d.toString(QStringLiteral("dd/MM/yyyy HH:mm:ss"));
    }
    default:
        return v.toString();
    }
}

TConceptoExpandido ExpandeConcepto(const QString& plantilla, const TFilasPlantilla& filas)
{
    TConceptoExpandido r;
    int i = 0;
    while (i < plantilla.size()) {
        const QChar c = plantilla.at(i);
        if (c != QLatin1Char('[')) {
            r.texto += c;
            ++i;
            continue;
        }
        const int cierre = plantilla.indexOf(QLatin1Char(']'), i + 1);
        if (cierre < 0) break;
        const QString nombre = plantilla.mid(i + 1, cierre - i - 1);
        i = cierre + 1;
        // The first point splits table from field. A name without one leaves tabla empty and is
        // dropped silently, like a table missing from filas; only a missing column is an error.
        const int punto = nombre.indexOf(QLatin1Char('.'));
        const QString tabla = punto < 0 ? QString() : nombre.left(punto);
        const QString campo = punto < 0 ? nombre : nombre.mid(punto + 1);
        const auto fila = filas.constFind(tabla);
        if (tabla.isEmpty() || fila == filas.constEnd()) continue;
        const auto valor = fila->constFind(campo.toUpper());
        if (valor == fila->constEnd()) {
            r.error = QStringLiteral("El campo %1 no existe en %2.").arg(campo, tabla);
            return r;
        }
        r.texto += TextoValorPlantilla(*valor);
    }
    return r;
}

TTotalesRecibida CalculaTotalesRecibida(const QList<TLineaRecibida>& lineas, const TCabeceraRecibida& c,
                                       const QList<int>& tiposImpuesto)
{
    TImporteImpuestos huecos;
    InicializaImpuestos(huecos);
    Currency suplidos, deducible, ivaDeducible;
    const Currency neto = kCien - c.descuento;
    for (const TLineaRecibida& l : lineas) {
        if (l.suplido)
            suplidos += l.importe;
        else
            AcumulaImpuesto(huecos, l.tipoImpuesto, l.tipoIva, l.importe);
        if (l.deducible) {
            // Neither sum is rounded to the invoice's decimals until every line is in. With
            // importe 200, a discount of 10 and a rate of 21, neto is 90: 180 is deductible and
            // 200 * 1890 / 10000 = 37.80 is its VAT.
            deducible += Currency::mulDiv(l.importe, neto, kCien);
            if (!l.tipoIva.isZero())
                ivaDeducible += Currency::mulDiv(l.importe, neto * l.tipoIva, Currency::fromInt(10000));
        }
    }
    const int d = c.decimalesTramos;
    TTotalesRecibida t;
    for (int n = 1; n <= 4; ++n) {
        const TImporteImpuesto& h = huecos[n];
        if (h.libre()) continue;
        TTramoRecibida tr;
        tr.subtotal = RedondeaImporte(d, h.Base);
        // Both re and iva start from this rounded base, so it must be set before them: a base of
        // 99.99 at 21 gives 20.9979, kept as 21.00.
        tr.base = RedondeaImporte(d, Currency::mulDiv(h.Base, neto, kCien));
        tr.re = h.TipoIVA.isZero() ? Currency() : RedondeaImporte(2, Currency::mulDiv(tr.base, c.re, kCien));
        tr.tipoIva = h.TipoIVA;
        tr.tipoImpuesto = h.TipoImpuesto;
        tr.iva = RedondeaImporte(2, Currency::mulDiv(tr.base, h.TipoIVA, kCien));
        t.tramos[n - 1] = tr;
    }
    t.totalSuplido = RedondeaImporte(d, suplidos);
    t.totalDeducible = RedondeaImporte(d, deducible);
    Currency ivaTipo1;
    for (int codigo : tiposImpuesto) {
        if (codigo < 1 || codigo > 4) continue;
        Currency suma;
        bool hay = false;
        for (const auto& tr : t.tramos)
            if (tr && tr->tipoImpuesto == codigo) {
                suma += tr->iva;
                hay = true;
            }
        t.totalImpuesto[codigo] = hay ? RedondeaImporte(d, suma) : Currency();
        if (codigo == 1) ivaTipo1 = hay ? RedondeaImporte(2, suma) : Currency();
    }
    // Compared once rounded, so that the rounding alone never makes part of the VAT look non-deductible.
    const Currency cuota = RedondeaImporte(2, ivaDeducible);
    if (cuota != ivaTipo1) t.siiCuotaDeducible = cuota;

    // Totals from the brackets, with two decimals.
    Currency iva;
    for (const auto& tr : t.tramos)
        if (tr) {
            t.subtotal += tr->subtotal;
            t.baseImponible += tr->base;
            t.reTotal += tr->re;
            iva += tr->iva;
        }
    t.subtotal = RedondeaImporte(2, t.subtotal);
    t.baseImponible = RedondeaImporte(2, t.baseImponible);
    t.reTotal = RedondeaImporte(2, t.reTotal);
    t.ivaTotal = RedondeaImporte(2, iva + t.reTotal);
    t.totalImpuesto[1] = t.ivaTotal;
    // With a base of 1000, ivaTotal 210 and retencion 15, the withholding is 150, or 181.50 when
    // taxes are included; the total is then 1060 or 1028.50. With reverse charge and a withholding
    // of 150 it is 850.
    const Currency baseRetencion = c.retencionImpuestosIncluidos ? t.baseImponible + t.ivaTotal : t.baseImponible;
    t.retencionTotal = RedondeaImporte(2, Currency::mulDiv(baseRetencion, c.retencion, kCien));
    t.total = c.inversionSujetoPasivo ? RedondeaImporte(2, t.baseImponible - t.retencionTotal + t.totalSuplido)
                                      : RedondeaImporte(2, t.baseImponible + t.ivaTotal - t.retencionTotal + t.totalSuplido);
    return t;
}

QDate InicioPeriodo349(const QDate& hoy, int diaLimite)
{
    // Going to day 1 first keeps addMonths from clamping to a shorter month. With a limit of 20,
    // 25 March gives 1 February, 20 March gives 1 January and 10 January gives 1 November of the
    // year before.
    const int meses = hoy.day() > diaLimite ? 1 : 2;
    return QDate(hoy.year(), hoy.month(), 1).addMonths(-meses);
}
