/*
 * Translates remittance states and due-item kinds between numbers, codes and display texts, and
 * picks the date of a treasury entry from an instrument's rule. The enum overloads go through the
 * integer ones, so each text is written once. Unknown states, kinds and codes throw, whereas an
 * unknown date rule falls back to rule 0.
 */
#include "treasury/RemUtil.h"

#include "base/Excepciones.h"

namespace {
const char* const kEstadoDesconocido = "Estado de remesa desconocido.";
const char* const kTipoDesconocido = "Tipo de vencimiento desconocido.";
}

QString TRemesaUtil::EstadoRemesaToString(TEstadoRemesa EstadoRemesa)
{
    return EstadoRemesaToString(static_cast<int>(EstadoRemesa));
}

QString TRemesaUtil::EstadoRemesaToString(int EstadoRemesa)
{
    switch (EstadoRemesa) {
    case 0: return QStringLiteral("Pendiente");
    case 1: return QStringLiteral("Generada");
    case 2: return QStringLiteral("Confirmada");
    }
    // Reached by any number outside 0..2, also when it arrives cast to the enum.
    throw EVelmora(QString::fromUtf8(kEstadoDesconocido));
}

QString TRemesaUtil::TipoVencimientoToString(TTipoVencimiento TipoVencimiento)
{
    return TipoVencimientoToString(static_cast<int>(TipoVencimiento));
}

QString TRemesaUtil::TipoVencimientoToString(int TipoVencimiento)
{
    switch (TipoVencimiento) {
    case 0: return QStringLiteral("Factura");
    case 1: return QStringLiteral("Fac. recibida");
    case 2: return QStringLiteral("Gastos de cobro");
    }
    throw EVelmora(QString::fromUtf8(kTipoDesconocido));
}

// Goes through the enum: "REC" becomes tvFacturaRecibida, then 1, then "Fac. recibida".
QString TRemesaUtil::TipoVencimientoToString(const QString& codigo)
{
    return TipoVencimientoToString(StringToTipoVencimiento(codigo));
}

QString TRemesaUtil::CodigoTipoVencimiento(TTipoVencimiento TipoVencimiento)
{
    switch (TipoVencimiento) {
    case TTipoVencimiento::tvFactura: return QStringLiteral("FAC");
    case TTipoVencimiento::tvFacturaRecibida: return QStringLiteral("REC");
    case TTipoVencimiento::tvGastosCobro: return QStringLiteral("COB");
    }
    // The switch has no default, so a new enumerator without a case ends here.
    throw EVelmora(QString::fromUtf8(kTipoDesconocido));
}

TTipoVencimiento StringToTipoVencimiento(const QString& codigo)
{
    // The match is exact: "fac" or "FAC " with a trailing space throws.
    if (codigo == QLatin1String("FAC")) return TTipoVencimiento::tvFactura;
    if (codigo == QLatin1String("REC")) return TTipoVencimiento::tvFacturaRecibida;
    if (codigo == QLatin1String("COB")) return TTipoVencimiento::tvGastosCobro;
    throw EVelmora(QString::fromUtf8(kTipoDesconocido));
}

namespace {
// Null and non-numeric values give 0, since ok stays false for them; the text "2" gives 2.
int regla(const QVariant& v)
{
    bool ok = false;
    const int r = v.isNull() ? 0 : v.toInt(&ok);
    return ok ? r : 0;
}
}

// With rule 0, no negotiation date, reception on 10/06 and due date 30/06 the result is 10/06;
// rule 3 with the same dates gives 30/06. The due date is returned unchecked, so an invalid one
// comes back invalid.
QDate FechaAsientoTesoreria(const QVariant& reglaFecha, const QDate& negociacion, const QDate& recepcion,
                            const QDate& vencimiento)
{
    switch (regla(reglaFecha)) {
    case 1: return vencimiento;
    case 2: return recepcion.isValid() ? recepcion : vencimiento;
    case 3: return negociacion.isValid() ? negociacion : vencimiento;
    default:
        if (negociacion.isValid()) return negociacion;
        return recepcion.isValid() ? recepcion : vencimiento;
    }
}

// Reads the rule through regla() as FechaAsientoTesoreria does, so the text and the date chosen
// agree for null or unknown values too. A new rule needs a case in both and a row in
// ReglasAsientoFecha.
QString StrAsientoFecha(const QVariant& reglaFecha)
{
    switch (regla(reglaFecha)) {
    case 1: return QStringLiteral("Vencimiento");
    case 2: return QStringLiteral("Recepción ó Vencimiento");
    case 3: return QStringLiteral("Negociación/Ingreso ó Vencimiento");
    default: return QStringLiteral("Negociación/Ingreso ó Recepción ó Vencimiento");
    }
}

QList<TReglaAsientoFecha> ReglasAsientoFecha()
{
    return {{1, QStringLiteral("Vencimiento")},
            {2, QStringLiteral("Recepción / Vencimiento")},
            {3, QStringLiteral("Negociación/Ingreso / Vencimiento")},
            {0, QStringLiteral("Negociación/Ingreso / Recepción / Vencimiento")}};
}
