#pragma once
// The money of an issued invoice: a line's amounts, the header's totals in four tax brackets,
// the VAT rates in force on the invoice date and the foreign-currency pair.
#include <QDate>
#include <QList>
#include <QString>
#include <QVariant>
#include <optional>

#include "base/Currency.h"
#include "base/UtilidadesRedondeo.h"

namespace db {
class RecordSet;
}
struct TAjustesEmpresa;

struct TAjustesFactura {
    int decimalesLinea = 0;   // EmpresaDecimalesCalculos; 0 or less leaves line amounts with four decimals
    bool kgComoTn = false;    // quantities in "Kg" priced per tonne
    static TAjustesFactura DeEmpresa(const TAjustesEmpresa& e);
};

struct TImportesLinea {
    Currency subtotal, descuentoImporte, importe;
};

// Quantity and price may carry eight decimals (doubles or money); the product is exact and
// rounded once to four decimals. Only the exact unit "Kg" is read as kilograms.
TImportesLinea CalculaImportesLinea(const QVariant& unidades, const QString& tipoUnidades, const QVariant& precio,
                                    Currency descuento, Currency seguro, const TAjustesFactura& a);
// Writes SUBTOTAL, DESCUENTOIMPORTE and IMPORTE of the current line (in edit or insert).
void CalculaImporteLinea(db::RecordSet& linea, const TAjustesFactura& a);

// The header's totals from its lines (the header in edit or insert). `tiposActivos` are the
// codes of the company's activated tax types: each of 1..4 among them gets its TOTALIMPUESTOn,
// code 1 also IVATOTAL. TOTAL carries the VAT of every tax type and the surcharge. A fifth
// distinct (tax type, rate) throws EVelmora and leaves the header as it was.
void CalculaTotalesFactura(db::RecordSet& factura, const db::RecordSet& lineas, const QList<int>& tiposActivos);

// ---- VAT rates in force ----

// The rates a bracket may carry on that date.
QList<int> TiposIVAVigentes(const QDate& fecha);
// The rate a line keeps or takes on that date; empty when the rate is not known then.
std::optional<int> TipoIVAConvertido(const QDate& fecha, int tipo);

// ---- foreign currency ----


// A record value as money: null is 0, doubles through their decimal text.
Currency ImporteDe(const QVariant& v);
