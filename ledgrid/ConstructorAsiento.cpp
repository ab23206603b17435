/*
 * Builds one journal entry line by line on top of the call's entry module, and provides an exact
 * accumulator for amounts and percentages. Abre comes first, since it starts a new entry or
 * empties an existing one; then Cabecera sets the dates, Debe and Haber add lines through `linea`,
 * and Guarda saves. `documento` and `referencia` are shared state: each line copies their current
 * values, so callers change them between lines.
 */
#include "ledgrid/ConstructorAsiento.h"

#include "accounting/HechoContable.h"
#include "base/Excepciones.h"
#include "db/Query.h"
#include "db/Transaction.h"
#include "ledgrid/DModAsientos.h"
#include "ledgrid/DModGeneral.h"
#include "ledgrid/General.h"
#include "ledgrid/LlamadaLedgrid.h"
#include "ledgrid/UtilidadesLedgrid.h"

namespace {
constexpr __int128 kUnidad = 1000000; // 10^-4 in units of 10^-10
}

SumaExacta& SumaExacta::mas(Currency importe)
{
    v_ += __int128(importe.raw()) * kUnidad;
    return *this;
}

SumaExacta& SumaExacta::menos(Currency importe)
{
    v_ -= __int128(importe.raw()) * kUnidad;
    return *this;
}

// Nothing is rounded while adding, so many small percentages lose no fraction. For 100.00 at 21
// the raw values 1000000 × 210000 give 210000000000 units, which `valor` turns into 21.0000. The
// 128-bit width holds the product of any two 64-bit raw values.
SumaExacta& SumaExacta::masPorcentaje(Currency base, Currency tanto)
{
    // base·10^-4 × tanto·10^-4 / 100 = base × tanto units of 10^-10
    v_ += __int128(base.raw()) * tanto.raw();
    return *this;
}

SumaExacta& SumaExacta::menosPorcentaje(Currency base, Currency tanto)
{
    v_ -= __int128(base.raw()) * tanto.raw();
    return *this;
}

Currency SumaExacta::valor() const
{
    const bool neg = v_ < 0;
    const __int128 m = neg ? -v_ : v_;
    __int128 q = m / kUnidad;
    const __int128 r = m % kUnidad;
    // Ties go to the even neighbour, on the magnitude, so negative sums round symmetrically. 1% of
    // 0.0150 is 1.5 ten-thousandths and gives 0.0002, while 1% of 0.0050 is 0.5 and gives 0.
    if (r * 2 > kUnidad || (r * 2 == kUnidad && (q & 1))) ++q;
    const __int128 s = neg ? -q : q;
    if (s > INT64_MAX || s < INT64_MIN) throw EVelmora(QStringLiteral("El importe calculado es demasiado grande."));
    return Currency::fromRaw(static_cast<int64_t>(s));
}

ConstructorAsiento::ConstructorAsiento(TLlamadaLedgrid& llamada, const QString& procedeDe)
    : llamada_(llamada), asientos_(llamada.Asientos()), procedeDe_(procedeDe)
{
}

void ConstructorAsiento::Abre(int codigo)
{
    if (codigo < 1) {
        asientos_.NuevoAsiento();
        return;
    }
    TDMGeneral& g = llamada_.General();
    const ContextoEmpresa& c = g.contexto();
    {
        db::Transaction& t = g.Lectura();
        // Confirms that the entry exists in this company and exercise before opening it, so an
        // unknown code throws instead of being rewritten.
        db::Query q(t, QStringLiteral("SELECT 1 FROM ASIENTOS WHERE CODEMPRESA = :EMP AND EJERCICIO = :EJ AND CODIGO = :COD"));
        q.bind(QStringLiteral("EMP"), c.codEmpresa).bind(QStringLiteral("EJ"), c.ejercicioNumero())
            .bind(QStringLiteral("COD"), codigo).execute();
        if (!q.next())
            throw EVelmora(QStringLiteral("No se ha encontrado el código de asiento a utilizar, %1.").arg(codigo));
    }
    asientos_.AbreAsiento(codigo);
    asientos_.Asiento().porAcabar = false;
    // Rewriting starts without the old lines; otherwise the new ones would be added to them.
    asientos_.BorraPartidasMem();
}

void ConstructorAsiento::Cabecera(bool incluir347, const QDate& fecha, const QDate& fechaFiscal)
{
    asientos_.Asiento().incluir347 = incluir347;
    asientos_.AsignaFecha(fecha);
    asientos_.AsignaFechaFiscal(fechaFiscal.isValid() ? fechaFiscal : fecha);
}

// Sub-account and amount are assigned first, and the explicit texts afterwards, so they have the
// last word. An absent concept leaves the one the line already holds, whereas an empty string
// replaces it. The surcharge wrapper comes last and encloses whichever concept resulted.
int ConstructorAsiento::linea(bool debe, const QString& subcuenta, Currency importe, const QString& tipo, bool recargo,
                              const std::optional<QString>& concepto)
{
    asientos_.NuevaPartida();
    if (debe) {
        asientos_.AsignaSubcuentaDebe(subcuenta);
        asientos_.AsignaImporteDebe(importe);
    } else {
        asientos_.AsignaSubcuentaHaber(subcuenta);
        asientos_.AsignaImporteHaber(importe);
    }
    PartidaAsiento& p = asientos_.PartidaActual();
    p.documento = documento.left(30);
    p.procedeDe = procedeDe_;
    p.referencia = referencia;
    if (!tipo.isEmpty()) p.tipoOperacion = tipo.left(3);
    if (concepto) p.concepto = concepto->left(255);
    if (recargo) p.concepto = (QStringLiteral("Recargo Equivalencia (") + p.concepto + QLatin1Char(')')).left(255);
    // Copied before posting, because `p` refers to the module's current line and should not be
    // relied on afterwards.
    const int codigo = p.codigo;
    asientos_.PostPartida();
    return codigo;
}

int ConstructorAsiento::Debe(const QString& s, Currency i, const QString& t, bool r, const std::optional<QString>& c)
{
    return linea(true, s, i, t, r, c);
}

int ConstructorAsiento::Haber(const QString& s, Currency i, const QString& t, bool r, const std::optional<QString>& c)
{
    return linea(false, s, i, t, r, c);
}

Currency ConstructorAsiento::R(Currency importe) const
{
    return RedondeaDecimales(llamada_.General().contexto().decimales, importe);
}

QString ConstructorAsiento::SubcuentaRetencion(uint8_t tipoRetencion) const
{
    const ContextoEmpresa& c = llamada_.General().contexto();
    switch (tipoRetencion) {
    case retTrabajadores: return c.subctaIRPFTrabajadores;
    case retAlquileres: return c.subctaIRPFAlquileres;
    case retProfesionales: return c.subctaIRPFProfesionales;
    case retModulos: return c.subctaIRPFModulos;
    default: throw EVelmora(QStringLiteral("Tipo de retención %1 no reconocido.").arg(tipoRetencion));
    }
}

int ConstructorAsiento::NivelDesglose() const { return llamada_.General().contexto().nivelDesglose; }

QString ConstructorAsiento::Completa(const QString& codigo) const { return CompletaSubcuenta(codigo, NivelDesglose()); }

int ConstructorAsiento::Guarda() { return asientos_.GuardaAsiento(); }

// Cuts the text to the 255 characters of the field, so lists that grow detail by detail lose their
// tail instead of stopping the posting.
void EscribeEnHecho(VelTexto255& campo, const QString& texto) { EscribeTexto255(campo, texto.left(255)); }
