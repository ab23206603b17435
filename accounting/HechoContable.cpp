/*
 * Gives the fixed-layout accounting records a by-name reading interface and sets new ones to their
 * empty state. Constant tables pair a property name with a type and a byte offset; ClaseDe picks
 * the table from the kind in the record's header, and PropValor checks that header, finds the row
 * and decodes the bytes at its offset. PropValorAsString and AsString build on PropValor and turn
 * its errors into text. A record therefore needs its header filled, normally by InicializaHecho,
 * before a property is read. The Windows-1252 conversions behind Text255 live here too.
 */
#include "accounting/HechoContable.h"

#include <QLocale>
#include <QStringList>
#include <algorithm>
#include <cstring>

#include "base/Excepciones.h"
#include "base/Currency.h"

namespace {

using T = TipoCampoHecho;
// The member name is both stringized and given to offsetof, so a property's name cannot drift from
// its field. The type K is written by hand and has to match the member, because PropValor reads as
// many bytes as K implies: a Fecha row over an int32_t member would read eight bytes instead of
// four.
#define C(S, F, K) CampoHecho{#F, T::K, offsetof(S, F)}

// CamposHecho hands the rows out in this order, while lookups go by name. A bracket has three
// amounts here, against four in the two purchase invoice tables, because TFacturaCliente has no
// ImporteIVA.
const CampoHecho kFacturaCliente[] = {
    C(TFacturaCliente, Serie, Texto255), C(TFacturaCliente, Ano, Int32), C(TFacturaCliente, Numero, Int32),
    C(TFacturaCliente, Fecha, Fecha), C(TFacturaCliente, FechaFiscal, Fecha), C(TFacturaCliente, ClienteCalle, Bool8),
    C(TFacturaCliente, Cliente, Int32), C(TFacturaCliente, Retencion, Importe), C(TFacturaCliente, TipoRetencion, Retencion),
    C(TFacturaCliente, BaseImp1, Importe), C(TFacturaCliente, IVA1, Importe), C(TFacturaCliente, RecEq1, Importe),
    C(TFacturaCliente, BaseImp2, Importe), C(TFacturaCliente, IVA2, Importe), C(TFacturaCliente, RecEq2, Importe),
    C(TFacturaCliente, BaseImp3, Importe), C(TFacturaCliente, IVA3, Importe), C(TFacturaCliente, RecEq3, Importe),
    C(TFacturaCliente, BaseImp4, Importe), C(TFacturaCliente, IVA4, Importe), C(TFacturaCliente, RecEq4, Importe),
    C(TFacturaCliente, Suplidos, Importe), C(TFacturaCliente, SubcuentaVentas, TextoRef),
    C(TFacturaCliente, TipoOperacion, TextoRef), C(TFacturaCliente, RectificaEjercicio, Int32),
    C(TFacturaCliente, RectificaPeriodo, TextoRef), C(TFacturaCliente, Referencia, Texto255),
    C(TFacturaCliente, ClienteNombre, Texto255),
};

// Pastes the bracket number onto four member names: BRACKETS_PROV(TFacturaProveedor, 2) gives the
// rows BaseImp2, IVA2, ImporteIVA2 and RecEq2. The use site supplies the comma after the last row.
#define BRACKETS_PROV(S, N) C(S, BaseImp##N, Importe), C(S, IVA##N, Importe), C(S, ImporteIVA##N, Importe), C(S, RecEq##N, Importe)

// AnalNivel1 and DescuentoPP are properties of this kind but not of a creditor invoice, where
// AnalNivel1 belongs to the detail lines.
const CampoHecho kFacturaProveedor[] = {
    C(TFacturaProveedor, Serie, Texto255), C(TFacturaProveedor, Ano, Int32), C(TFacturaProveedor, Numero, Int32),
    C(TFacturaProveedor, Fecha, Fecha), C(TFacturaProveedor, FechaFiscal, Fecha), C(TFacturaProveedor, Proveedor, Int32),
    C(TFacturaProveedor, ProveedorSubcuenta, Texto255), C(TFacturaProveedor, SubcuentaGasto, Texto255),
    C(TFacturaProveedor, NumFacProv, Texto255), C(TFacturaProveedor, Retencion, Importe),
    C(TFacturaProveedor, TipoRetencion, Retencion), C(TFacturaProveedor, ImporteRetencion, Importe),
    BRACKETS_PROV(TFacturaProveedor, 1), BRACKETS_PROV(TFacturaProveedor, 2), BRACKETS_PROV(TFacturaProveedor, 3),
    BRACKETS_PROV(TFacturaProveedor, 4),
    C(TFacturaProveedor, Suplidos, Importe), C(TFacturaProveedor, TipoOperacion, TextoRef),
    C(TFacturaProveedor, InversionSujetoPasivo, Bool8), C(TFacturaProveedor, TotalBaseImponible, Importe),
    C(TFacturaProveedor, TotalImporteIVA, Importe), C(TFacturaProveedor, Total, Importe),
    C(TFacturaProveedor, RectificaEjercicio, Int32), C(TFacturaProveedor, RectificaPeriodo, TextoRef),
    C(TFacturaProveedor, Referencia, Texto255), C(TFacturaProveedor, ProveedorNombre, Texto255),
    C(TFacturaProveedor, AnalNivel1, Int32), C(TFacturaProveedor, DescuentoPP, Importe),
};

// The invoice-level TipoOperacion of a creditor invoice is a field only, not a property.
const CampoHecho kFacturaAcreedor[] = {
    C(TFacturaAcreedor, Serie, Texto255), C(TFacturaAcreedor, Ano, Int32), C(TFacturaAcreedor, Numero, Int32),
    C(TFacturaAcreedor, Fecha, Fecha), C(TFacturaAcreedor, FechaFiscal, Fecha), C(TFacturaAcreedor, Acreedor, Int32),
    C(TFacturaAcreedor, AcreedorSubcuenta, Texto255), C(TFacturaAcreedor, SubcuentaGasto, Texto255),
    C(TFacturaAcreedor, NumFacAcre, Texto255), C(TFacturaAcreedor, Retencion, Importe),
    C(TFacturaAcreedor, TipoRetencion, Retencion), C(TFacturaAcreedor, ImporteRetencion, Importe),
    BRACKETS_PROV(TFacturaAcreedor, 1), C(TFacturaAcreedor, TipoOperacion1, TextoRef),
    BRACKETS_PROV(TFacturaAcreedor, 2), C(TFacturaAcreedor, TipoOperacion2, TextoRef),
    BRACKETS_PROV(TFacturaAcreedor, 3), C(TFacturaAcreedor, TipoOperacion3, TextoRef),
    BRACKETS_PROV(TFacturaAcreedor, 4), C(TFacturaAcreedor, TipoOperacion4, TextoRef),
    C(TFacturaAcreedor, Suplidos, Importe), C(TFacturaAcreedor, InversionSujetoPasivo, Bool8),
    C(TFacturaAcreedor, TotalBaseImponible, Importe), C(TFacturaAcreedor, TotalImporteIVA, Importe),
    C(TFacturaAcreedor, Total, Importe), C(TFacturaAcreedor, RectificaEjercicio, Int32),
    C(TFacturaAcreedor, RectificaPeriodo, TextoRef), C(TFacturaAcreedor, Referencia, Texto255),
    C(TFacturaAcreedor, AcreedorNombre, Texto255),
};

// In the row for Importe the word stands first for the member and then for the TipoCampoHecho
// enumerator; C qualifies the second with T::, so the two do not clash.
const CampoHecho kCobroFacCli[] = {
    C(TCobroFacCli, FacSerie, Texto255), C(TCobroFacCli, FacAno, Int32), C(TCobroFacCli, FacNumero, Int32),
    C(TCobroFacCli, FacFecha, Fecha), C(TCobroFacCli, FacTotal, Importe), C(TCobroFacCli, NumCobro, Int32),
    C(TCobroFacCli, ClienteCalle, Bool8), C(TCobroFacCli, Cliente, Int32), C(TCobroFacCli, Destino, Texto255),
    C(TCobroFacCli, EsBanco, Bool8), C(TCobroFacCli, DestinoCuenta, Texto255), C(TCobroFacCli, Fecha, Fecha),
    C(TCobroFacCli, Importe, Importe), C(TCobroFacCli, SubcuentaDestino, Texto255), C(TCobroFacCli, Gastos, Importe),
};

// One row list serves both payment records; the parameters are the three member names in which
// they differ. A field added to both structs needs its row added here just once.
#define PAGO(S, NUMFAC, EMISOR, SUBCTA) \
    C(S, FacSerie, Texto255), C(S, FacAno, Int32), C(S, FacNumero, Int32), C(S, FacFecha, Fecha), \
    C(S, FacTotal, Importe), C(S, NUMFAC, Texto255), C(S, NumPago, Int32), C(S, EMISOR, Int32), \
    C(S, SUBCTA, Texto255), C(S, Origen, Texto255), C(S, EsBanco, Bool8), C(S, OrigenCuenta, Texto255), \
    C(S, Fecha, Fecha), C(S, Importe, Importe), C(S, Gastos, Importe)

const CampoHecho kPagoFacProv[] = {PAGO(TPagoFacProv, FacNumFacProv, Proveedor, ProveedorSubcuenta)};
const CampoHecho kPagoFacAcre[] = {PAGO(TPagoFacAcre, FacNumFacAcre, Acreedor, AcreedorSubcuenta)};

const CampoHecho kTesoreria[] = {
    C(TTesoreria, Codigo, Int32), C(TTesoreria, CajaBanco, Texto255), C(TTesoreria, EsBanco, Bool8),
    C(TTesoreria, CajaBancoCuenta, Texto255), C(TTesoreria, Fecha, Fecha), C(TTesoreria, Vencimiento, Fecha),
    C(TTesoreria, Ingreso, Fecha), C(TTesoreria, Importe, Importe), C(TTesoreria, CobroPago, Texto255),
    C(TTesoreria, BancoNombre, Texto255), C(TTesoreria, ContraparteNombre, Texto255),
    C(TTesoreria, DetalleFacturas, Texto255), C(TTesoreria, Cartera, Bool8),
    C(TTesoreria, CarteraCobroCuenta, Texto255), C(TTesoreria, CarteraPagoCuenta, Texto255),
    C(TTesoreria, PagareNumero, Texto255),
};

// The date of a remittance is called FechaCargo, so asking this kind for "Fecha" finds no row,
// although the bank charge table below has one.
const CampoHecho kRemesa[] = {
    C(TRemesa, Codigo, Int32), C(TRemesa, CajaBanco, Texto255), C(TRemesa, EsBanco, Bool8),
    C(TRemesa, CajaBancoCuenta, Texto255), C(TRemesa, FechaCargo, Fecha), C(TRemesa, Importe, Importe),
    C(TRemesa, Gastos, Importe), C(TRemesa, CobroPago, Texto255), C(TRemesa, BancoNombre, Texto255),
    C(TRemesa, ContrapartesNombre, Texto255),
};
const CampoHecho kGastoBancario[] = {
    C(TGastoBancario, Codigo, Int32), C(TGastoBancario, Fecha, Fecha), C(TGastoBancario, Importe, Importe),
    C(TGastoBancario, CajaBanco, Texto255), C(TGastoBancario, CajaBancoCuenta, Texto255),
};
#undef C

struct Clase {
    const char* nombre;
    size_t tamano;
    std::span<const CampoHecho> campos;
};

// The kind is untrusted input from a record header, so values outside 1 to 9 give null instead of
// an index; callers must test for it.
const Clase* ClaseDe(uint32_t tipo)
{
    // Rows must follow the numbering of THechoTipo, since the kind minus one is the index:
    // hcTesoreria is 7 and has to be the row at index 6.
    static const Clase kClases[] = {
        {"TFacturaCliente", sizeof(TFacturaCliente), kFacturaCliente},
        {"TFacturaProveedor", sizeof(TFacturaProveedor), kFacturaProveedor},
        {"TFacturaAcreedor", sizeof(TFacturaAcreedor), kFacturaAcreedor},
        {"TCobroFacCli", sizeof(TCobroFacCli), kCobroFacCli},
        {"TPagoFacProv", sizeof(TPagoFacProv), kPagoFacProv},
        {"TPagoFacAcre", sizeof(TPagoFacAcre), kPagoFacAcre},
        {"TTesoreria", sizeof(TTesoreria), kTesoreria},
        {"TRemesa", sizeof(TRemesa), kRemesa},
        {"TGastoBancario", sizeof(TGastoBancario), kGastoBancario},
    };
    if (tipo < hcFacturaCliente || tipo > hcGastoBancario) return nullptr;
    return &kClases[tipo - 1];
}

// Gate for reading a caller's record: it returns a class only when the pointer is set, the kind is
// known and the declared size equals the struct's size. Table offsets then lie within the declared
// size.
const Clase& ClaseValida(const THechoContable* hecho)
{
    if (!hecho) throw EVelmora(QStringLiteral("No se ha indicado el hecho contable."));
    const Clase* c = ClaseDe(hecho->Tipo);
    if (!c || hecho->Tamano != c->tamano)
        throw EVelmora(QStringLiteral("El hecho contable no es de un tipo reconocido (tipo %1, tamaño %2).")
                           .arg(hecho->Tipo).arg(hecho->Tamano));
    return *c;
}

// Indexed by the stored withholding byte, so the order has to stay that of the ret enumerators in
// the record header.
const char* const kRetenciones[] = {"retTrabajadores", "retAlquileres", "retProfesionales", "retModulos"};

// A number with the locale's decimal separator, no grouping and no trailing zeros.
QString NumeroLocal(const QString& puntoDecimal)
{
    QString s = puntoDecimal;
    const QString sep = QLocale().decimalPoint();
    s.replace(QLatin1Char('.'), sep);
    return s;
}

// Works on the integer, never through a double, so the four decimals are exact. For raw -12345600
// the magnitude splits into 1234 and 5600, the zeros are dropped, and the result is -1234.56 with
// the locale's separator.
QString ImporteComoTexto(int64_t raw)
{
    const bool neg = raw < 0;
    // Negating in unsigned arithmetic gives the right magnitude even for the smallest int64_t,
    // whose negation would overflow as a signed value.
    const uint64_t mag = neg ? uint64_t(0) - uint64_t(raw) : uint64_t(raw);
    QString s = QString::number(mag / 10000);
    // The left padding keeps the place of small fractions: 500 becomes "0500" and then "05", so
    // the text reads 0.05 and not 0.5. A zero fraction shrinks to nothing and gets no separator.
    QString frac = QString::number(mag % 10000).rightJustified(4, QLatin1Char('0'));
    while (frac.endsWith(QLatin1Char('0'))) frac.chop(1);
    if (!frac.isEmpty()) s += QLatin1Char('.') + frac;
    return NumeroLocal((neg ? QStringLiteral("-") : QString()) + s);
}

QString FechaComoTexto(double d)
{
    // Fifteen significant digits keep the time of day while hiding binary rounding noise; 45000.5
    // stays 45000.5, and a whole day prints without decimals.
    return NumeroLocal(QString::number(d, 'g', 15));
}

// Copies the bytes out instead of dereferencing a cast pointer, which avoids alignment and
// aliasing trouble. The offset counts from the header, which is the start of the record.
template <class V> V Lee(const THechoContable* h, size_t off)
{
    V v;
    std::memcpy(&v, reinterpret_cast<const char*>(h) + off, sizeof v);
    return v;
}

// Windows-1252 characters of 0x80..0x9F (0 = unassigned).
const char16_t kCp1252[32] = {
    0x20AC, 0, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0, 0x017D, 0,
    0, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0, 0x017E, 0x0178,
};

} // namespace

std::span<const CampoHecho> CamposHecho(uint32_t tipo)
{
    const Clase* c = ClaseDe(tipo);
    return c ? c->campos : std::span<const CampoHecho>();
}

size_t TamanoHecho(uint32_t tipo)
{
    const Clase* c = ClaseDe(tipo);
    return c ? c->tamano : 0;
}

QString NombreClaseHecho(uint32_t tipo)
{
    const Clase* c = ClaseDe(tipo);
    return c ? QString::fromLatin1(c->nombre) : QString();
}

// Takes the first match in table order and returns a pointer into the constant tables, valid for
// the life of the program; null covers both an unknown kind and an unknown name.
const CampoHecho* BuscaCampoHecho(uint32_t tipo, const QString& nombre)
{
    for (const CampoHecho& c : CamposHecho(tipo))
        if (nombre.compare(QLatin1String(c.nombre), Qt::CaseInsensitive) == 0) return &c;
    return nullptr;
}

// The pointer is typed as the header, yet the whole record of that kind is cleared through it: 960
// bytes for hcFacturaCliente. The memory behind it must really be a record of the kind named. A
// null pointer or unknown kind changes nothing.
void InicializaHecho(THechoContable* hecho, THechoTipo tipo)
{
    const size_t n = TamanoHecho(tipo);
    if (!hecho || n == 0) return;
    // Has to come before the two assignments, as it wipes the header too. Zero bytes leave texts
    // empty, references null and dates at none.
    std::memset(hecho, 0, n);
    hecho->Tipo = tipo;
    hecho->Tamano = static_cast<uint32_t>(n);
}

QVariant PropValor(const THechoContable* hecho, const QString& propiedad)
{
    const Clase& clase = ClaseValida(hecho);
    const CampoHecho* c = BuscaCampoHecho(hecho->Tipo, propiedad);
    if (!c)
        throw EVelmora(QStringLiteral("La clase %1 no tiene ninguna propiedad llamada \"%2\".")
                           .arg(QString::fromLatin1(clase.nombre), propiedad));
    switch (c->tipo) {
    case T::Int32: return Lee<int32_t>(hecho, c->offset);
    case T::Bool8: return Lee<uint8_t>(hecho, c->offset) != 0;
    case T::Retencion: {
        // A byte outside the four known kinds is shown as its number instead of indexing past the
        // name table.
        const uint8_t r = Lee<uint8_t>(hecho, c->offset);
        return r < 4 ? QString::fromLatin1(kRetenciones[r]) : QString::number(r);
    }
    case T::Fecha: return Lee<double>(hecho, c->offset);
    case T::Importe: return QVariant::fromValue(Currency::fromRaw(Lee<int64_t>(hecho, c->offset)));
    case T::Texto255:
        return LeeTexto255(*reinterpret_cast<const VelTexto255*>(reinterpret_cast<const char*>(hecho) + c->offset));
    case T::TextoRef: return LeeTextoRef(Lee<VelTextoRef>(hecho, c->offset));
    }
    // Reached only if a row holds a type with no case above, so a new TipoCampoHecho needs its own
    // case or its properties come back as an invalid QVariant.
    return {};
}

QString PropValorAsString(const THechoContable* hecho, const QString& propiedad)
{
    try {
        const QVariant v = PropValor(hecho, propiedad);
        // Cannot be null here: PropValor has just found the same name, or it would have thrown.
        const CampoHecho* c = BuscaCampoHecho(hecho->Tipo, propiedad);
        switch (c->tipo) {
        case T::Bool8: return v.toBool() ? QStringLiteral("True") : QStringLiteral("False");
        case T::Fecha: return FechaComoTexto(v.toDouble());
        case T::Importe: return ImporteComoTexto(v.value<Currency>().raw());
        default: return v.toString();
        }
    } catch (const std::exception& e) {
        return TextoExcepcion(e);
    }
}

QString AsString(const THechoContable* hecho)
{
    try {
        // Checked up front so that a bad record yields a single error text, and so that the loop
        // below never dereferences a null pointer.
        ClaseValida(hecho);
    } catch (const std::exception& e) {
        return TextoExcepcion(e);
    }
    QStringList nombres;
    for (const CampoHecho& c : CamposHecho(hecho->Tipo)) nombres << QString::fromLatin1(c.nombre);
    // Sorting ignores case, as property lookup does; for a customer invoice, Ano comes first and
    // BaseImp1 next.
    std::sort(nombres.begin(), nombres.end(),
              [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    QString out;
    for (const QString& n : nombres) out += n + QStringLiteral(": ") + PropValorAsString(hecho, n) + QStringLiteral("\r\n");
    return out;
}

QString DesdeWindows1252(const char* bytes, qsizetype n)
{
    QString s;
    s.reserve(n);
    for (qsizetype i = 0; i < n; ++i) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        // Outside 0x80..0x9F the byte equals its Unicode code point. Unassigned bytes such as 0x81
        // also pass through with their own value.
        if (b >= 0x80 && b < 0xA0) s += QChar(kCp1252[b - 0x80] ? kCp1252[b - 0x80] : char16_t(b));
        else s += QChar(char16_t(b));
    }
    return s;
}

// Writes exactly one byte per UTF-16 unit, so the result is as long as the text; a character
// stored as a surrogate pair becomes two question marks.
QByteArray AWindows1252(const QString& texto)
{
    QByteArray out;
    out.reserve(texto.size());
    for (QChar ch : texto) {
        const char16_t u = ch.unicode();
        if (u < 0x80 || (u >= 0xA0 && u <= 0xFF)) { out += char(u); continue; }
        const char16_t* p = std::find(std::begin(kCp1252), std::end(kCp1252), u);
        out += (u != 0 && p != std::end(kCp1252)) ? char(0x80 + (p - std::begin(kCp1252))) : '?';
    }
    return out;
}

QString LeeTexto255(const VelTexto255& t)
{
    return DesdeWindows1252(t.Texto, t.Longitud);
}

void EscribeTexto255(VelTexto255& t, const QString& texto)
{
    // Cutting before converting is enough, because the conversion keeps the length; the size then
    // fits both the length byte and the array. Bytes after the new text keep their old content.
    const QByteArray b = AWindows1252(texto.left(255));
    t.Longitud = static_cast<uint8_t>(b.size());
    std::memcpy(t.Texto, b.constData(), static_cast<size_t>(b.size()));
}

QString LeeTextoRef(VelTextoRef t)
{
    if (!t) return QString();
    // Without a length argument, fromUtf16 reads up to the zero terminator, so the caller's text
    // must have one and still be alive.
    return QString::fromUtf16(reinterpret_cast<const char16_t*>(t));
}

void InicializaDetallesFacturaAcreedor(TDetalleFacturaAcreedor* lista, int count)
{
    // A null list or a count of zero or less does nothing, and the cap keeps the loop within a
    // full detail array.
    for (int i = 0; lista && i < count && i < VEL_MAX_DETALLES; ++i) {
        std::memset(&lista[i], 0, sizeof lista[i]);
        // In the amount scale this is -1.0000, which lets a 0 set by the caller be told from an
        // entry nobody filled in.
        lista[i].IVA = -10000;
        lista[i].RecEq = -10000;
    }
}

void InicializaDetallesTesoreria(TDetalleTesoreria* lista, int count)
{
    for (int i = 0; lista && i < count && i < VEL_MAX_DETALLES; ++i) {
        std::memset(&lista[i], 0, sizeof lista[i]);
        // Zero would look like a code, so unused parties start at -1; the amount and the text
        // references stay at zero and null.
        lista[i].Cliente = lista[i].Proveedor = lista[i].Acreedor = -1;
        lista[i].FacAno = -1;
        lista[i].FacNumero = -1;
    }
}

void InicializaDetallesRemesa(TDetalleRemesa* lista, int count)
{
    for (int i = 0; lista && i < count && i < VEL_MAX_DETALLES; ++i) {
        std::memset(&lista[i], 0, sizeof lista[i]);
        lista[i].Cliente = lista[i].Proveedor = lista[i].Acreedor = -1;
    }
}
