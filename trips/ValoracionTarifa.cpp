/*
 * Prices the current trip line from the customer's tariffs, either when one of its fields changes
 * or when a tariff line is applied to it. The constructor hooks the handlers to the line's record
 * set; a new tariff type or load type ends in a quantity write or in AplicaLineaTarifa, and a new
 * quantity goes to a band or zone lookup. The handlers write to the same fields they listen to, so
 * the RecalculandoLinea flag and a depth counter keep nested calls from valuing the line again.
 * The tariff row last found or applied is remembered per method, so that another load type can
 * take its price from the same row.
 */
#include "trips/ValoracionTarifa.h"

#include "base/UtilidadesRedondeo.h"
#include "core/ContextoSesion.h"
#include "core/Empresa.h"
#include "core/Mensajes.h"
#include "db/Query.h"
#include "db/RecordSet.h"
#include "db/Transaction.h"
#include "trips/ConceptoLinea.h"
#include "trips/DModViajes.h"
#include "trips/ViajeTotales.h"
#include "base/Reloj.h"

using masterdata::MetodoTarifa;

namespace {

const QString kCantidad = QStringLiteral("KILOMETROS");
const QString kImporte = QStringLiteral("IMPORTE");
const QString kUnitario = QStringLiteral("PRECIOUNITARIO");
const QString kTipoTarifa = QStringLiteral("TIPOTARIFA");
const QString kUnidades = QStringLiteral("TIPOUNIDADES");

// True in the states other than Browse and Inactive, so a line being inserted counts as well as
// one being edited.
bool editando(const db::RecordSet& r)
{
    return r.isOpen() && r.state() != db::RecordSet::State::Browse && r.state() != db::RecordSet::State::Inactive;
}

// Keeps null apart from zero, which ComoImporte would merge: a missing price must leave the amount
// alone, while a price of 0 is a real price.
std::optional<Currency> opcional(const QVariant& v)
{
    if (!v.isValid() || v.isNull()) return std::nullopt;
    return ComoImporte(v);
}

// Bounds of a band method.
QPair<QString, QString> limites(MetodoTarifa m)
{
    switch (m) {
    case MetodoTarifa::Kilometraje: return {QStringLiteral("KMINICIO"), QStringLiteral("KMFINAL")};
    case MetodoTarifa::Peso: return {QStringLiteral("PESOINICIO"), QStringLiteral("PESOFINAL")};
    case MetodoTarifa::Bultos: return {QStringLiteral("BULTOSINICIO"), QStringLiteral("BULTOSFINAL")};
    case MetodoTarifa::Metros: return {QStringLiteral("METROSINICIO"), QStringLiteral("METROSFINAL")};
    default: return {};
    }
}

// Gives a found band the shape of a row of the tariff line table, with the same column names, so
// that AplicaLineaTarifa can take it like a row the user picked.
QVariantMap filaBanda(const masterdata::BandaTarifa& b, MetodoTarifa m)
{
    QVariantMap f;
    const auto l = limites(m);
    f.insert(QStringLiteral("TARIFA"), b.idTarifa);
    f.insert(QStringLiteral("CODIGO"), b.linea);
    f.insert(QStringLiteral("UNITARIO"), b.unitario ? 1 : 0);
    // An open bound or an unset price gets no key at all, so reading it later gives an invalid
    // value and not a stored 0.
    if (b.desde) f.insert(l.first, QVariant::fromValue(*b.desde));
    if (b.hasta) f.insert(l.second, QVariant::fromValue(*b.hasta));
    for (int n = 1; n <= masterdata::kPreciosTarifa; ++n)
        if (const auto p = b.precio(n)) f.insert(masterdata::ColumnaPrecio(n), QVariant::fromValue(*p));
    return f;
}

// The concept of a route line is its towns, "origin - destination".
QString conceptoFila(MetodoTarifa m, const QVariantMap& fila)
{
    // The absence of the CONCEPTO column, not an empty value in it, is what makes the towns be
    // used; a route row that has the column keeps its own text.
    if (m == MetodoTarifa::Trayecto && !fila.contains(QStringLiteral("CONCEPTO")))
        return fila.value(QStringLiteral("ORIGEN")).toString() + QStringLiteral(" - ") + fila.value(QStringLiteral("DESTINO")).toString();
    return fila.value(QStringLiteral("CONCEPTO")).toString();
}

} // namespace

QString TextoCantidad(Currency c)
{
    QString t = QString::fromStdString(c.toString(4));
    // Zeros are cut only after a decimal point, otherwise "100" would shrink to "1". "12.5000"
    // becomes "12.5", and "60.0000" first becomes "60." and then loses the point.
    if (t.contains(QLatin1Char('.'))) {
        while (t.endsWith(QLatin1Char('0'))) t.chop(1);
        if (t.endsWith(QLatin1Char('.'))) t.chop(1);
    }
    return t;
}

// The hooks capture this object, so it has to live for as long as the lines' record set can call
// them. Being a QObject child of the data module, it is deleted with it at the latest.
TValoracionTarifa::TValoracionTarifa(TDMViajes& dm) : QObject(&dm), dm_(dm)
{
    db::RecordSet& l = dm.Lineas();
    l.onValidate(kCantidad, [this](db::RecordSet& r, const QVariant&) {
        // Notes the old quantity before the change is made, for sigueCantidades to compare with.
        // Only the outermost change counts: when the handler itself rounds or doubles the quantity
        // the depth is above 0, and the value from before the user's change is kept.
        if (profundidad_ == 0) anterior_ = opcional(r.value(kCantidad));
    });
    l.onChange(kCantidad, [this](db::RecordSet&) { CantidadCambiada(); });
    l.onChange(kTipoTarifa, [this](db::RecordSet&) { TipoTarifaCambiado(); });
    l.onChange(QStringLiteral("TIPOCARGA"), [this](db::RecordSet&) { TipoCargaCambiado(); });
}

TValoracionTarifa::~TValoracionTarifa()
{
    if (lectura_ && lectura_->isActive()) lectura_->commit();
}

// Created on first use and then shared by the lookups here; the destructor commits it if it is
// still active. It is separate from the transaction the trip is written in.
db::Transaction& TValoracionTarifa::lectura()
{
    // Read committed, so tariffs saved meanwhile count.
    if (!lectura_)
        lectura_ = std::make_unique<db::Transaction>(dm_.Sesion().Conexion(), db::TransactionOptions{db::Isolation::ReadCommitted, true});
    return *lectura_;
}

QString TValoracionTarifa::TipoCargaCampoTarifa(const TAjustesEmpresa& e, const QString& tipoCarga)
{
    const int columnas = std::min(e.EmpresaColumnasTarifas, masterdata::kPreciosTarifa);
    // Titles are counted from 1, and the limit also stops at the number of price columns a tariff
    // has. An empty load type is ruled out so that it can't match a column left without a title.
    for (int n = 1; n <= columnas; ++n)
        if (!tipoCarga.isEmpty() && e.TituloTarifa[size_t(n)] == tipoCarga) return masterdata::ColumnaPrecio(n);
    return kImporte;
}

Currency TValoracionTarifa::PesoFacturable(Currency peso, Currency volumen, const std::optional<Currency>& factor, int decimales)
{
    if (!factor) return peso;
    // The comparison uses the unrounded product, and only the volume figure is rounded. With a
    // factor of 300, a volume of 2 gives 600: a weight of 500 is charged as 600, a weight of 700
    // stays 700.
    const Currency v = volumen * *factor;
    return v > peso ? RedondeaImporte(decimales, v) : peso;
}

Currency TValoracionTarifa::PesoFacturable(Currency peso, Currency volumen)
{
    std::optional<Currency> factor;
    db::RecordSet& v = dm_.Viajes();
    // Without a customer, a customer row or a factor in it, `factor` stays unset and the plain
    // weight is charged.
    if (!v.isNull(QStringLiteral("CODCLIENTE"))) {
        const int empresa = dm_.Sesion().EmpresaClientesEmpresa() > 0 ? dm_.Sesion().EmpresaClientesEmpresa() : dm_.Sesion().EmpresaCodigo();
        db::Query q(lectura(), QStringLiteral("SELECT FACTORPESOVOLUMEN FROM CLIENTES WHERE EMPRESA = :E AND CODIGO = :C"));
        q.bind(QStringLiteral("E"), empresa).bind(QStringLiteral("C"), int(v.asInt(QStringLiteral("CODCLIENTE")))).execute();
        if (q.next() && !q.field(0).isNull()) factor = q.field(0).asCurrency();
    }
    return PesoFacturable(peso, volumen, factor, dm_.Empresa().EmpresaUnidadPesoDecimales);
}

std::optional<MetodoTarifa> TValoracionTarifa::MetodoDeTipo(const QString& tipoTarifa)
{
    // The comparison is exact, letter case included. An unknown or empty type gives no method,
    // which TipoCargaCambiado takes as nothing to do.
    for (MetodoTarifa m : {MetodoTarifa::Kilometraje, MetodoTarifa::Trayecto, MetodoTarifa::Concepto, MetodoTarifa::Peso,
                           MetodoTarifa::Bultos, MetodoTarifa::Metros})
        if (masterdata::NombreMetodo(m) == tipoTarifa) return m;
    return std::nullopt;
}

// Gathers what both lookups ask for, from the trip and not from the line. Callers change the
// result where their method differs: valoraBandas clears the branch for metres, and valoraZona
// replaces the loading date with today.
masterdata::ConsultaPrecio TValoracionTarifa::consulta(MetodoTarifa m, Currency cantidad) const
{
    const db::RecordSet& v = dm_.Viajes();
    masterdata::ConsultaPrecio c;
    c.tipo = masterdata::TipoTitular::Cliente;
    c.empresa = dm_.Sesion().EmpresaClientesEmpresa() > 0 ? dm_.Sesion().EmpresaClientesEmpresa() : int(v.asInt(QStringLiteral("EMPRESA")));
    c.titular = int(v.asInt(QStringLiteral("CODCLIENTE")));
    c.fecha = v.asDate(QStringLiteral("FECHAESTIMADACARGA"));
    c.delegacion = int(v.asInt(QStringLiteral("DELEGACION")));
    c.metodo = m;
    c.cantidad = cantidad;
    // The zone comes from one end of the trip only: the origin's postcode when TARIFACPORIGEN is
    // 1, the destination's otherwise.
    c.codigoPostal = v.asString(v.asInt(QStringLiteral("TARIFACPORIGEN")) == 1 ? QStringLiteral("ORIGENCODIGOPOSTAL")
                                                                                 : QStringLiteral("DESTINOCODIGOPOSTAL"));
    return c;
}

void TValoracionTarifa::fijaPrecio(const QVariant& precio, bool unitario)
{
    db::RecordSet& l = dm_.Lineas();
    l.setValue(kUnitario, unitario ? 1 : 0);
    // A null price leaves the amount already on the line, though the unit price flag above has
    // been written by then.
    if (const auto p = opcional(precio)) l.setValue(kImporte, QVariant::fromValue(*p));
}

// Runs again inside itself whenever it writes the quantity. The nested call finds
// RecalculandoLinea set and the depth above 1, so it does nothing but count. When
// AplicaLineaTarifa has set the flag, the lookup is skipped too, but the carrier and driver
// quantities still follow.
void TValoracionTarifa::CantidadCambiada()
{
    if (dm_.CopiandoViaje) return;
    db::RecordSet& l = dm_.Lineas();
    ++profundidad_;
    // Lowers the depth on every way out, including the early returns below; a count left raised
    // would stop anterior_ from being refreshed and the quantities from being copied.
    struct Baja {
        int& p;
        ~Baja() { --p; }
    } baja{profundidad_};

    if (!dm_.RecalculandoLinea) {
        BanderaViaje b(dm_.RecalculandoLinea);
        const TAjustesEmpresa& e = dm_.Empresa();
        // Only quantities in the company's weight unit are rounded, and before the lookup, so that
        // the band is searched with the figure the line will show.
        if (!l.isNull(kCantidad) && !e.EmpresaUnidadPeso.isEmpty() && l.asString(kUnidades) == e.EmpresaUnidadPeso) {
            const Currency redondeada = RedondeaImporte(e.EmpresaUnidadPesoDecimales, l.asCurrency(kCantidad));
            if (redondeada != l.asCurrency(kCantidad)) l.setValue(kCantidad, QVariant::fromValue(redondeada));
        }
        if (dm_.PermitirFac) {
            const QString tipo = l.asString(kTipoTarifa);
            const Currency importe = l.asCurrency(kImporte);
            // An amount of 0 is recalculated without asking. `importe` was read before any change,
            // so the question is about the price the line had on entry. A refusal leaves the
            // handler at once, before the total and the copied quantities.
            auto recalcular = [&](const char* que) {
                return importe == Currency()
                    || MensajePregunta(QStringLiteral("Se han cambiado los %1 pero ya hay un importe. ¿Desea recalcularlo?").arg(QString::fromUtf8(que)), 1, true);
            };
            if (tipo == QLatin1String("Kilometraje")) {
                // Return trip: only beyond the company's distance, and only when it has one.
                if (e.EmpresaKMCobrarVuelta > 0 && !l.isNull(kCantidad)) {
                    const Currency km = l.asCurrency(kCantidad);
                    // With a limit of 50, 80 km become 160 with COBRARVUELTA at 1, while exactly
                    // 50 stay 50 with it at 0. The lookup below then uses the doubled distance.
                    if (km > Currency::fromInt(e.EmpresaKMCobrarVuelta)) {
                        l.setValue(QStringLiteral("COBRARVUELTA"), 1);
                        l.setValue(kCantidad, QVariant::fromValue(km * int64_t(2)));
                    } else {
                        l.setValue(QStringLiteral("COBRARVUELTA"), 0);
                    }
                }
                if (!recalcular("kilometros")) return;
                valoraBandas(MetodoTarifa::Kilometraje, l.asCurrency(kCantidad));
            } else if (tipo == QLatin1String("Peso")) {
                // Weight doesn't ask first as the other types do: valoraZona asks once it knows
                // the new price, and only if that differs. Its refusal comes back through
                // cancelado_.
                valoraZona(MetodoTarifa::Peso, l.asCurrency(kCantidad));
                if (cancelado_) return;
            } else if (tipo == QLatin1String("Bultos")) {
                if (!recalcular("bultos")) return;
                valoraZona(MetodoTarifa::Bultos, l.asCurrency(kCantidad));
            } else if (tipo == QLatin1String("Metros")) {
                if (!recalcular("metros")) return;
                valoraBandas(MetodoTarifa::Metros, l.asCurrency(kCantidad));
            }
        }
        dm_.RecalculaTotalLinea();
    }
    // Only the outermost call passes the quantity on, and it reads it again here to get the
    // rounded or doubled figure.
    if (profundidad_ == 1) sigueCantidades(l.asCurrency(kCantidad));
}

void TValoracionTarifa::sigueCantidades(Currency nueva)
{
    db::RecordSet& l = dm_.Lineas();
    const TAjustesEmpresa& e = dm_.Empresa();
    auto sigue = [&](bool activo, const QString& campo) {
        if (!activo) return;
        const std::optional<Currency> actual = opcional(l.value(campo));
        // A copy follows only while it still equals the old quantity. From 10 to 12, a carrier
        // quantity of 10 becomes 12 but one typed as 8 stays. Two nulls are equal too, so an empty
        // copy is filled along with an empty quantity.
        if (actual == anterior_) l.setValue(campo, QVariant::fromValue(nueva));
    };
    sigue(e.EmpresaViajeCopiarCantidadTrans, QStringLiteral("CANTIDADTRANSPORTISTA"));
    sigue(e.EmpresaViajeCopiarCantidadCond, QStringLiteral("CANTIDADCONDUCTOR"));
    anterior_ = nueva;
}

void TValoracionTarifa::valoraBandas(MetodoTarifa m, Currency cantidad)
{
    db::RecordSet& v = dm_.Viajes();
    // With no positive quantity or no customer there is nothing to search for, and the line keeps
    // its price without a message.
    if (cantidad <= Currency() || v.isNull(QStringLiteral("CODCLIENTE")) || v.asInt(QStringLiteral("CODCLIENTE")) == 0) return;
    masterdata::ConsultaPrecio c = consulta(m, cantidad);
    if (m == MetodoTarifa::Metros) c.delegacion = 0;
    const QList<masterdata::BandaTarifa> bandas = masterdata::BandasValidas(lectura(), c);
    const QString unidad = m == MetodoTarifa::Kilometraje ? QStringLiteral(" Km.") : QStringLiteral(" metros.");
    if (bandas.size() == 1) {
        // The price of the band found, from its own header.
        const masterdata::BandaTarifa& b = bandas.first();
        seleccion_.insert(int(m), filaBanda(b, m));
        // "IMPORTE" has seven letters, so the rest is the column number: "IMPORTE3" gives 3. Plain
        // "IMPORTE" leaves an empty text, read as 0 and raised to 1 below.
        const int columna = TipoCargaCampoTarifa(dm_.Empresa(), dm_.Lineas().asString(QStringLiteral("TIPOCARGA"))).mid(7).toInt();
        const auto precio = b.precio(std::max(columna, 1));
        fijaPrecio(precio ? QVariant::fromValue(*precio) : QVariant(), b.unitario);
    } else if (bandas.isEmpty()) {
        MensajeAviso(QStringLiteral("No se ha encontrado tarifa para ") + TextoCantidad(cantidad) + unidad, true);
    } else {
        // The price isn't touched here; the first band is only remembered, where LineaSeleccionada
        // and TipoCargaCambiado can find it.
        seleccion_.insert(int(m), filaBanda(bandas.first(), m));
        MensajeInformacion(QStringLiteral("Se han encontrado varias líneas de tarifa o tarifas activas para ") + TextoCantidad(cantidad) + unidad
                               + QStringLiteral("\r\nDebe seleccionar manualmente la tarifa."),
                           true);
    }
}

void TValoracionTarifa::valoraZona(MetodoTarifa m, Currency cantidad)
{
    // Cleared on each call, so that an earlier refusal doesn't stop this valuation.
    cancelado_ = false;
    db::RecordSet& l = dm_.Lineas();
    masterdata::ConsultaPrecio c = consulta(m, cantidad);
    c.fecha = reloj::hoy();
    // A trip without a customer is not searched and gets the same warning as a price not found;
    // the line's amount stays in both cases.
    const std::optional<masterdata::PrecioZona> p = c.titular > 0 ? masterdata::BuscaPrecioZona(lectura(), c) : std::nullopt;
    if (!p) {
        MensajeAviso(m == MetodoTarifa::Peso ? QStringLiteral("No se ha encontrado precio para la zona y peso indicados.")
                                             : QStringLiteral("No se ha encontrado precio para la zona y bultos indicados."),
                     true);
        return;
    }
    const Currency importe = l.asCurrency(kImporte);
    // Only weight asks here, since the packages branch has already asked before calling. No
    // question appears when the amount is 0 or already equals the price found.
    if (m == MetodoTarifa::Peso && importe != Currency() && importe != p->precio
        && !MensajePregunta(QStringLiteral("Se ha cambiado el peso pero ya hay un importe. ¿Desea recalcularlo?"), 1, true)) {
        cancelado_ = true;
        return;
    }
    fijaPrecio(QVariant::fromValue(p->precio), p->unitario);
}

void TValoracionTarifa::TipoTarifaCambiado()
{
    db::RecordSet& l = dm_.Lineas();
    const QString tipo = l.asString(kTipoTarifa);
    const QString unidad = tipo == QLatin1String("Kilometraje") ? QStringLiteral("Km")
        : tipo == QLatin1String("Peso")                        ? QStringLiteral("Kg")
        : tipo == QLatin1String("Metros")                      ? QStringLiteral("LDM")
                                                               : QStringLiteral("U");
    l.setValue(kUnidades, unidad);
    // Only the first line takes its quantity from the trip, and only when EmpresaCrearLinea is 1;
    // other lines just get their unit.
    if (dm_.Empresa().EmpresaCrearLinea != 1 || l.asInt(QStringLiteral("NUMEROLINEA")) != 1) return;
    const db::RecordSet& v = dm_.Viajes();
    QVariant cantidad;
    if (tipo == QLatin1String("Peso"))
        cantidad = QVariant::fromValue(PesoFacturable(v.asCurrency(QStringLiteral("MERCANCIAPESO")), v.asCurrency(QStringLiteral("MERCANCIAVOLUMEN"))));
    else if (tipo == QLatin1String("Bultos"))
        cantidad = v.value(QStringLiteral("BULTOSNUM"));
    else if (tipo == QLatin1String("Metros"))
        cantidad = v.value(QStringLiteral("MERCANCIAMETROS"));
    else
        return;
    // This write fires the quantity handler, which is what values the line under its new type. A
    // null figure in the trip leaves the quantity as it was.
    if (cantidad.isValid() && !cantidad.isNull()) l.setValue(kCantidad, cantidad);
}

void TValoracionTarifa::TipoCargaCambiado()
{
    db::RecordSet& l = dm_.Lineas();
    const std::optional<MetodoTarifa> m = MetodoDeTipo(l.asString(kTipoTarifa));
    if (!m || !seleccion_.contains(int(*m))) return;
    dm_.CampoTarifa = TipoCargaCampoTarifa(dm_.Empresa(), l.asString(QStringLiteral("TIPOCARGA")));
    // value() hands over a copy of the row, which matters because AplicaLineaTarifa inserts into
    // the same hash while it is still reading the row.
    AplicaLineaTarifa(*m, seleccion_.value(int(*m)), dm_.CampoTarifa);
}

QString TValoracionTarifa::ConceptoTarifa(const QString& tipoTarifa) const
{
    // The route needs the contains() check because an empty row would come out as " - "; for a
    // concept, a missing row simply gives an empty text.
    if (tipoTarifa == QLatin1String("Trayecto") && seleccion_.contains(int(MetodoTarifa::Trayecto)))
        return conceptoFila(MetodoTarifa::Trayecto, seleccion_.value(int(MetodoTarifa::Trayecto)));
    if (tipoTarifa == QLatin1String("Concepto")) return conceptoFila(MetodoTarifa::Concepto, seleccion_.value(int(MetodoTarifa::Concepto)));
    return QString();
}

void TValoracionTarifa::AplicaLineaTarifa(MetodoTarifa m, const db::RecordSet& lineas, const QString& campo)
{
    QVariantMap fila;
    // Copies the current row into a map, so that it can be remembered after the record set moves
    // or closes. A closed or empty set gives an empty row.
    if (lineas.isOpen() && !lineas.isEmpty())
        for (const QString& f : lineas.fieldNames()) fila.insert(f, lineas.value(f));
    AplicaLineaTarifa(m, fila, campo);
}

void TValoracionTarifa::AplicaLineaTarifa(MetodoTarifa m, const QVariantMap& fila, const QString& campo)
{
    db::RecordSet& l = dm_.Lineas();
    if (!editando(l)) return;
    // Keeps the quantity writes below from starting a lookup that would replace the price of the
    // chosen row. The quantity handler then skips its own total as well, hence the single
    // recalculation at the end.
    BanderaViaje b(dm_.RecalculandoLinea);
    const QString columna = campo.isEmpty() ? kImporte : campo.toUpper();
    seleccion_.insert(int(m), fila);
    const QVariant precio = fila.value(columna);
    const bool unitario = fila.value(QStringLiteral("UNITARIO")).toInt() == 1;
    const Currency cantidad = l.asCurrency(kCantidad);
    const auto l2 = limites(m);
    // Route and concept have no bound columns, so both figures are unused for them.
    const Currency inicio = ComoImporte(fila.value(l2.first)), fin = ComoImporte(fila.value(l2.second));
    // Moves to the upper bound from above it, otherwise to the lower one: in a band of 100 to 200,
    // 250 becomes 200 and 80 becomes 100.
    auto ajusta = [&](Currency referencia) { l.setValue(kCantidad, QVariant::fromValue(fin < referencia ? fin : inicio)); };

    switch (m) {
    case MetodoTarifa::Kilometraje:
        // A distance that rounds to less than 1 counts as not entered and takes the top of the
        // band without asking.
        if (RedondeaEntero(cantidad) < 1) {
            l.setValue(kCantidad, QVariant::fromValue(fin));
        } else if (cantidad < inicio || cantidad > fin) {
            if (MensajePregunta(QStringLiteral("La cantidad de kilómetros no coincide con la tarifa seleccionada.\r\n"
                                               "¿Desea ajustar los kilómetros a los indicados en el baremo?"),
                                2, true)) {
                if (fin < cantidad) l.setValue(kCantidad, QVariant::fromValue(fin));
                else if (inicio > cantidad) l.setValue(kCantidad, QVariant::fromValue(inicio));
            }
        }
        // The distance may have been adjusted in any case, but the price is written only when
        // PermitirFac is set.
        if (dm_.PermitirFac) fijaPrecio(precio, unitario);
        break;
    case MetodoTarifa::Peso:
    case MetodoTarifa::Bultos:
    case MetodoTarifa::Metros: {
        struct Fila {
            const char* unidad;
            const char* figura;
            const char* pregunta;
        };
        const Fila f = m == MetodoTarifa::Peso
            ? Fila{"Kg", "MERCANCIAPESO",
                   "El peso indicado en el transporte no coincide con la tarifa seleccionada.\r\n¿Desea aproximar el peso a los indicados en la tarifa actual?"}
            : m == MetodoTarifa::Bultos
            ? Fila{"U", "BULTOSNUM",
                   "Los bultos indicados en el transporte no coinciden con la tarifa seleccionada.\r\n¿Desea aproximar los bultos a los indicados en la tarifa actual?"}
            : Fila{"U", "MERCANCIAMETROS",
                   "Los metros indicados en el transporte no coinciden con la tarifa seleccionada.\r\n¿Desea aproximar los metros a los indicados en la tarifa actual?"};
        l.setValue(kUnidades, QString::fromLatin1(f.unidad));
        const Currency figura = dm_.Viajes().asCurrency(QString::fromLatin1(f.figura));
        if (cantidad <= Currency()) l.setValue(kCantidad, QVariant::fromValue(fin));
        else if ((figura < inicio || figura > fin) && MensajePregunta(QString::fromUtf8(f.pregunta), 2, true))
            ajusta(cantidad);
        fijaPrecio(precio, unitario);
        break;
    }
    case MetodoTarifa::Trayecto: {
        dm_.UltimoIDOrigenEnTarifa = fila.value(QStringLiteral("CODORIGEN")).toInt();
        dm_.UltimoIDDestinoEnTarifa = fila.value(QStringLiteral("CODDESTINO")).toInt();
        l.setValue(QStringLiteral("CONCEPTO"), CalcularConcepto(dm_, conceptoFila(m, fila)));
        if (const auto p = opcional(precio)) l.setValue(kImporte, QVariant::fromValue(*p));
        // A route is charged as one unit whatever the quantity was; the concept case below does
        // the same.
        l.setValue(kCantidad, QVariant::fromValue(Currency::fromInt(1)));
        l.setValue(kUnitario, unitario ? 1 : 0);
        // The unit sits in a column numbered like the price: "IMPORTE3" goes with TIPOUNIDAD3, and
        // plain "IMPORTE" with TIPOUNIDAD1. One digit is enough for ranks up to 9.
        const QString n = columna.size() > 7 ? columna.mid(7, 1) : QStringLiteral("1");
        l.setValue(kUnidades, fila.value(QStringLiteral("TIPOUNIDAD") + n));
        break;
    }
    case MetodoTarifa::Concepto:
        dm_.ConceptoTarifaSeleccionado = fila.value(QStringLiteral("CONCEPTO")).toString();
        l.setValue(QStringLiteral("CONCEPTO"), CalcularConcepto(dm_, dm_.ConceptoTarifaSeleccionado));
        if (const auto p = opcional(precio)) l.setValue(kImporte, QVariant::fromValue(*p));
        l.setValue(kCantidad, QVariant::fromValue(Currency::fromInt(1)));
        l.setValue(kUnitario, unitario ? 1 : 0);
        break;
    default:
        break;
    }
    dm_.RecalculaTotalLinea();
}
