/*
 * Turns stored invoice values into the short texts and figures that lists and printed invoices
 * show. The functions keep no state of their own, apart from one constant table of line kinds, and
 * read no database, so their results depend only on the arguments. The kind text and the document
 * reference combine into the origin text, and the invoice code takes its layout from the company
 * settings.
 */
#include "sales/FacturaCampos.h"

#include "base/UtilidadesTextos.h"
#include "core/Empresa.h"

QString TextoTipoAlbaran(const QString& t)
{
    // Built once, on the first call. The match is exact and case-sensitive, so a kind that gains a
    // suffix such as "-RECTIFICADA" or "-RECTIFICATIVA" needs an entry of its own or it shows as
    // "Otros".
    static const QList<std::pair<QString, QString>> textos{
        {QStringLiteral("TRANSPORTE"), QStringLiteral("Transporte")},
        {QStringLiteral("TRANSPORTE-EXTRA"), QStringLiteral("Transporte (extra)")},
        {QStringLiteral("TRANSPORTE-RECTIFICATIVA"), QStringLiteral("Rect. de transporte")},
        {QStringLiteral("TRANSPORTE-EXTRA-RECTIFICATIVA"), QStringLiteral("Rect. de transporte (extra)")},
        {QStringLiteral("TRANSPORTE-RECTIFICADA"), QStringLiteral("Transporte (rectificada)")},
        {QStringLiteral("TRANSPORTE-EXTRA-RECTIFICADA"), QStringLiteral("Transporte (extra, rectificada)")},
        {QStringLiteral("TRANSPORTE-EXTRAINC1"), QStringLiteral("Transporte Incremento Especial 1)")},
        {QStringLiteral("TRANSPORTE-EXTRAINC2"), QStringLiteral("Transporte Incremento Especial 2)")},
        {QStringLiteral("ALBARAN"), QStringLiteral("Albarán")}};
    for (const auto& [tipo, texto] : textos)
        if (tipo == t) return texto;
    return QStringLiteral("Otros");
}

QString TextoAlbaran(int ano, const QString& serie, int numero)
{
    if (numero <= 0) return {};
    if (serie.isEmpty()) return QStringLiteral("%1/%2").arg(ano).arg(numero);
    return QStringLiteral("%1/%2/%3").arg(ano).arg(serie).arg(numero);
}

QString TextoOrigen(const QString& tipoAlbaran, int ano, const QString& serie, int numero)
{
    // Tested here as well as in TextoAlbaran, or a line without a document would show its kind
    // followed by a blank.
    if (numero <= 0) return {};
    return TextoTipoAlbaran(tipoAlbaran) + QLatin1Char(' ') + TextoAlbaran(ano, serie, numero);
}

Currency PesoFacturable(Currency peso, Currency volumen, Currency factor)
{
    const Currency v = volumen * factor;
    // Weight 100 with volume 2 and factor 333 gives 666; a weight of 700 would stay 700.
    return peso < v ? v : peso;
}

Currency PrecioSinIncremento(Currency importe, Currency incremento)
{
    // The increment was added on top, so it is taken out by dividing: 110 with an increment of 10
    // gives 110 × 100 / 110 = 100, not 99.
    const Currency cien = Currency::fromInt(100);
    const Currency divisor = cien + incremento;
    // An increment of -100 would divide by zero; the result is then a zero amount.
    if (divisor.isZero()) return {};
    return Currency::mulDiv(importe, cien, divisor);
}

QString RefClienteLinea(const QString& ordenLineaViaje, const QString& refLinea, const QString& ordenViaje)
{
    if (!ordenLineaViaje.isEmpty()) return ordenLineaViaje;
    if (!refLinea.isEmpty()) return refLinea;
    return ordenViaje;
}

QString TipoVentaNombre(const QVariant& tipoVenta)
{
    // Null and unknown codes both give an empty text.
    if (!tipoVenta.isValid() || tipoVenta.isNull()) return {};
    switch (tipoVenta.toInt()) {
    case 1: return QStringLiteral("Contado");
    case 2: return QStringLiteral("Particulares");
    case 3: return QStringLiteral("Clasificación \"nada\"");
    case 4: return QStringLiteral("Organísmos públicos");
    case 5: return QStringLiteral("Otros conceptos");
    default: return {};
    }
}

int IndicadorIncidencias(int incidencias, int pendientes)
{
    // 0 without incidents, whatever the pending count; 1 when none is pending; 2 when at least one
    // is.
    if (incidencias < 1) return 0;
    return pendientes >= 1 ? 2 : 1;
}

QString AnoDosCifras(int ano)
{
    // Takes the third and fourth digits, so 2024 gives "24"; it relies on a four-digit year.
    return QString::number(ano).mid(2, 2);
}

QString NumeroFormateado(int numero, int digitos)
{
    // 7 with 4 digits gives "0007"; a longer number is never cut, so 12345 stays whole.
    return QStringLiteral("%1").arg(numero, digitos, 10, QLatin1Char('0'));
}

QString ProvinciaPais(const QString& provincia, const QString& pais)
{
    return pais.isEmpty() ? provincia : provincia + QStringLiteral(" (") + pais + QLatin1Char(')');
}

QString TextoFormaPago(const QString& medio, int plazo)
{
    return plazo == 0 ? medio : medio + QStringLiteral(" a %1 días").arg(plazo);
}

QString TextoVencimiento(const QString& tipo, const QString& ano, const QString& serie, const QString& numero,
                         const QString& codigo)
{
    // The number decides first: without it the kind is not looked at.
    if (numero.isEmpty()) return QStringLiteral("(ninguno)");
    if (tipo == QLatin1String("FAC") || tipo == QLatin1String("REC")) {
        const QString inicio = tipo == QLatin1String("FAC") ? QStringLiteral("Factura ") : QStringLiteral("Fac. recibida ");
        return inicio + ano + QLatin1Char('/') + serie + QLatin1Char('/') + numero + QStringLiteral(", vto. ") + codigo;
    }
    // A "COB" item is named by its number alone; year, series and code are ignored. An unknown
    // kind gives an empty text.
    if (tipo == QLatin1String("COB")) return QStringLiteral("Gastos del cobro ") + numero;
    return {};
}

QString CodigoFactura(const TAjustesEmpresa& e, int ano, const QString& serie, int numero)
{
    return FormatoCodigoFactura(ano, serie, numero, e.EmpresaFormatoFacturaPos1, e.EmpresaFormatoFacturaPos2,
                                e.EmpresaFormatoFacturaPos3, e.EmpresaFormatoFacturaSeparador1,
                                e.EmpresaFormatoFacturaSeparador2, e.EmpresaFacCodigoDigitosEjercicio,
                                e.EmpresaFacCodigoDigitosNumero);
}
