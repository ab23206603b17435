// Record rules of the trip lines: defaults of a new line, one tax type per trip, foreign
// currency, return trip, the date window, disbursements, the line's carrier and the
// calculated display columns.
#include <QDateTime>
#include <tuple>

#include "base/Excepciones.h"
#include "base/UtilidadesRedondeo.h"
#include "core/ContextoSesion.h"
#include "core/DModPrincipal.h"
#include "core/Empresa.h"
#include "core/Mensajes.h"
#include "db/Query.h"
#include "db/RecordSet.h"
#include "db/Transaction.h"
#include "trips/ComposicionLineas.h"
#include "trips/DModViajes.h"
#include "trips/ReglasCabecera.h"
#include "trips/ReglasLineas.h"
#include "trips/ReglasViaje.h"
#include "trips/ValoracionTarifa.h"
#include "trips/ViajeMovimiento.h"
#include "base/Reloj.h"

namespace {

// The line's quantity, whatever its tariff type: kilometres for a distance tariff, but a plain
// count for "Concepto" and "Trayecto", whose new lines start at 1.
const QString kCantidad = QStringLiteral("KILOMETROS");

QVariant dinero(Currency c)
{
    return QVariant::fromValue(c);
}

// Null and zero both mean "not given" to the currency rules below, so a foreign total or rate of 0
// is handled like an empty one.
bool nuloOCero(const db::RecordSet& r, const QString& campo)
{
    return r.isNull(campo) || r.asCurrency(campo) == Currency();
}

// A read of one value of the transport database, read committed.
QVariant lee(TDMViajes& dm, const QString& sql, const QVariantMap& p)
{
    db::Transaction t(dm.Sesion().Conexion(), db::TransactionOptions{db::Isolation::ReadCommitted, true});
    db::Query q(t, sql);
    for (auto it = p.begin(); it != p.end(); ++it) {
        // Integers are bound as such and everything else as text. Callers therefore cast their
        // codes to int; a parameter of another type would reach the query as a string.
        if (it.value().typeId() == QMetaType::Int) q.bind(it.key(), it.value().toInt());
        else q.bind(it.key(), it.value().toString());
    }
    q.execute();
    // No row gives an invalid QVariant, which callers can test with isValid() or let turn into an
    // empty string.
    const QVariant v = q.next() ? q.field(0).asVariant() : QVariant();
    q.close();
    t.commit();
    return v;
}

} // namespace

// Applies only when the company setting is exactly 1. The kind must match in full, ignoring case:
// "EXPORT" counts, a longer text that begins with it does not.
bool ExportacionSinIva(const TAjustesEmpresa& e, const QString& movimiento)
{
    return e.EmpresaEXPORTIVA0 == 1
        && (movimiento.compare(QLatin1String("Export"), Qt::CaseInsensitive) == 0
            || movimiento.compare(QLatin1String("ImpIVA"), Qt::CaseInsensitive) == 0);
}

// Returns the warning text, or an empty string when the date is acceptable. An invalid date, or a
// limit of 0 or less, turns the check off.
QString FechaFueraDeLimite(const TAjustesEmpresa& e, const QDateTime& fecha, const QDate& hoy)
{
    const int n = e.EmpresaViajeFechaCDMaxDias;
    if (!fecha.isValid() || n <= 0) return QString();
    // The window is measured from today's midnight and includes both ends. With a limit of 10 on
    // 15 May it runs from 5 May 00:00 to 25 May 00:00, so 5 May 08:00 passes and 25 May 08:00 is
    // reported.
    const QDateTime base(hoy, QTime(0, 0));
    if (fecha > base.addDays(n) || fecha < base.addDays(-n))
        return QStringLiteral("La fecha indicada excede los %1 días establecidos como límite.").arg(n);
    return QString();
}

// Returns normally when the value may be stored and throws otherwise, so a validation handler can
// call it directly. Clearing the date is allowed.
void CompruebaFechaLimite(TDMViajes& dm, const QVariant& valor)
{
    if (!valor.isValid() || valor.isNull()) return;
    // A plain date becomes midnight of that day, so that date fields and date-time fields are
    // measured against the same window.
    const QDateTime fecha = valor.typeId() == QMetaType::QDate ? QDateTime(valor.toDate(), QTime(0, 0)) : valor.toDateTime();
    const QString texto = FechaFueraDeLimite(dm.Empresa(), fecha, reloj::hoy());
    if (texto.isEmpty()) return;
    // While a trip is being generated no message box is shown: the text travels in the exception
    // to the caller. In normal editing the user is told first, and the Refused that follows only
    // stops the change.
    if (dm.GenerandoViaje) throw EVelmora(texto);
    MensajeAviso(texto, true);
    throw db::Refused();
}

// Call once per module, since a second call would register the handlers again. They keep
// references to dm and reglas, so both must outlive the line events. Handlers that write fields
// watched by other handlers rely on the flags CreandoLinea, RecalculandoLinea and CambiandoDivisa
// to stop those from reacting.
void InstalaReglasLineas(TDMViajes& dm, TReglasViaje& reglas)
{
    db::RecordSet& l = dm.Lineas();
    db::RecordSet& v = dm.Viajes();

    // The header's places follow the lines when the company composes them from the lines.
    QObject::connect(&reglas, &TReglasViaje::ViajeRecalculado, &reglas, [&dm] { CompletaCabeceraDesdeLineas(dm); });

    // Exchange rates: not stored, editable.
    for (const char* campo : {"CAMBIODIVISA", "CAMBIODIVISATRANSPORTISTA"}) {
        db::FieldDef d;
        d.name = QString::fromLatin1(campo);
        d.type = db::FieldType::Currency;
        // Four decimals, because the field holds a rate and not an amount. The column exists only
        // in memory, so it has to be filled again when a stored line is edited.
        d.scale = 4;
        l.addField(d);
    }
    // Display columns.
    auto texto = [&l](const char* nombre, QStringList entradas, std::function<QString(const db::RecordSet&)> f) {
        // Adds a 40-character calculated text column. `entradas` names the fields the text is
        // built from and must list each one that `f` reads.
        db::FieldDef d;
        d.name = QString::fromLatin1(nombre);
        d.type = db::FieldType::String;
        d.size = 40;
        l.addCalculatedField(d, entradas, [f](const db::RecordSet& r) { return QVariant(f(r)); });
    };
    texto("FACTURA", {"FACTURAANO", "FACTURASERIE", "FACTURANUMERO"}, [](const db::RecordSet& r) {
        if (r.isNull("FACTURAANO") || r.isNull("FACTURASERIE") || r.isNull("FACTURANUMERO")) return QString();
        return r.asString("FACTURAANO") + QLatin1Char('/') + r.asString("FACTURASERIE") + QLatin1Char('/') + r.asString("FACTURANUMERO");
    });
    // Unlike FACTURA, only the year and number are required here; a received invoice without a
    // series still shows.
    texto("FACTURARECIBIDA", {"FACRECANO", "FACRECSERIE", "FACRECNUMERO"}, [](const db::RecordSet& r) {
        if (r.isNull("FACRECANO") || r.isNull("FACRECNUMERO")) return QString();
        return r.asString("FACRECANO") + QLatin1Char('/') + r.asString("FACRECSERIE") + QLatin1Char('/') + r.asString("FACRECNUMERO");
    });
    texto("GRUPAJE", {"GRUPAJEANO", "GRUPAJECODIGO"}, [](const db::RecordSet& r) {
        if (r.isNull("GRUPAJEANO") || r.isNull("GRUPAJECODIGO")) return QString();
        return r.asString("GRUPAJEANO") + QLatin1Char('/') + r.asString("GRUPAJECODIGO");
    });

    // Defaults of a new line (after the numbering of the module).
    l.onNewRecord([&dm](db::RecordSet& n) {
        // Held while the defaults are written. Without it, the 0 in COBRARVUELTA would count as
        // cancelling a return trip, the copied date would go through the limit check, and a
        // carrier change would clear the driver and vehicle.
        BanderaViaje b(dm.CreandoLinea);
        const TAjustesEmpresa& e = dm.Empresa();
        db::RecordSet& v = dm.Viajes();
        n.setValue(QStringLiteral("PRECIOUNITARIO"), e.EmpresaUnitario);
        n.setValue(QStringLiteral("COBRARVUELTA"), 0);
        // The SUPLIDOS handler does not test CreandoLinea, so it also answers this assignment and
        // sets TIPOIVA.
        n.setValue(QStringLiteral("SUPLIDOS"), 0);
        n.setValue(QStringLiteral("DESCUENTO"), dinero(Currency()));
        n.setValue(QStringLiteral("IMPORTE"), dinero(Currency()));
        n.setValue(QStringLiteral("APLICARINCREMENTOESPECIAL1"), 1);
        n.setValue(QStringLiteral("APLICARINCREMENTOESPECIAL2"), 1);
        n.setValue(QStringLiteral("INCREMENTOESPECIAL2ACUMULATIVO"), 0);
        n.setValue(QStringLiteral("USARDESCUENTOENCONDUCTOR"), e.EmpresaUSARDESCUENTOENCONDUCTOR);
        n.setValue(QStringLiteral("USARDESCUENTOENTRANSPORTISTA"), e.EmpresaUSARDESCUENTOENTRANSPORTISTA);
        n.setValue(QStringLiteral("APLICARINCREMENTOESPECIALTRANS1"), e.EmpresaAnadirRiesgoATransportista);
        n.setValue(QStringLiteral("APLICARINCREMENTOESPECIALTRANS2"), e.EmpresaAnadirRiesgoATransportista);
        n.setValue(QStringLiteral("APLICARINCREMENTOESPECIALCOND1"), e.EmpresaAnadirRiesgoAConductor);
        n.setValue(QStringLiteral("APLICARINCREMENTOESPECIALCOND2"), e.EmpresaAnadirRiesgoAConductor);
        if (v.asInt(QStringLiteral("INCREMENTOESPECIAL2TIPO")) > 0) {
            const QVariant a = lee(dm, QStringLiteral("SELECT ACUMULATIVO FROM TIPOINCREMENTODESCUENTO WHERE EMPRESA = :E AND CODIGO = :C"),
                                   {{"E", dm.Sesion().EmpresaCodigo()}, {"C", int(v.asInt(QStringLiteral("INCREMENTOESPECIAL2TIPO")))}});
            // When the increment type is not found, the 0 set above stays.
            if (a.isValid()) n.setValue(QStringLiteral("INCREMENTOESPECIAL2ACUMULATIVO"), a.toInt());
        }
        if (e.EmpresaViajeCopiarReferenciaLineas) n.setValue(QStringLiteral("ORDENDELCLIENTE"), v.value(QStringLiteral("ORDERCLIENTE")));

        // Tariff type: the customer's, else the company's, else distance.
        QString tipo;
        if (v.asInt(QStringLiteral("CODCLIENTE")) > 0) {
            // Customers may be kept under another company than the trip's; a code above 0 in
            // EmpresaClientesEmpresa says which one to look in.
            const int empresa = dm.Sesion().EmpresaClientesEmpresa() > 0 ? dm.Sesion().EmpresaClientesEmpresa() : dm.Sesion().EmpresaCodigo();
            tipo = lee(dm, QStringLiteral("SELECT TIPOTARIFA FROM CLIENTES WHERE EMPRESA = :E AND CODIGO = :C"),
                       {{"E", empresa}, {"C", int(v.asInt(QStringLiteral("CODCLIENTE")))}})
                       .toString()
                       .trimmed();
        }
        if (tipo.isEmpty()) tipo = e.EmpresaTipoTarifa.trimmed();
        if (tipo.isEmpty()) tipo = QStringLiteral("Kilometraje");
        n.setValue(QStringLiteral("TIPOTARIFA"), tipo);
        // These tariffs are charged per unit, so the quantity starts at 1. This must come before
        // the carrier's and driver's quantities are set below, because they may copy it.
        if (tipo == QLatin1String("Concepto") || tipo == QLatin1String("Trayecto")) n.setValue(kCantidad, dinero(Currency::fromInt(1)));

        // Only the first line gets a concept from the towns, which relies on NUMEROLINEA having
        // been assigned already. Loading at Valencia and unloading at Madrid gives "Valencia -
        // Madrid"; with just one town known, that name stands alone.
        if (e.EmpresaCrearLinea == 1 && n.asInt(QStringLiteral("NUMEROLINEA")) == 1) {
            // The towns the trip has, joined; none gives no concept.
            QStringList pueblos;
            for (const char* c : {"POBCARGA", "POBDESCARGA"})
                if (const QString t = v.asString(QString::fromLatin1(c)).trimmed(); !t.isEmpty()) pueblos << t;
            if (!pueblos.isEmpty()) n.setValue(QStringLiteral("CONCEPTO"), pueblos.join(QStringLiteral(" - ")));
        }
        if (!v.isNull(QStringLiteral("FECHAESTIMADACARGA"))) n.setValue(QStringLiteral("FECHAESTIMADA"), v.value(QStringLiteral("FECHAESTIMADACARGA")));
        // Either the line's quantity as it stands at this point or 1; the driver's quantity
        // follows the same rule under its own setting.
        n.setValue(QStringLiteral("CANTIDADTRANSPORTISTA"), e.EmpresaViajeCopiarCantidadTrans ? n.value(kCantidad) : dinero(Currency::fromInt(1)));
        n.setValue(QStringLiteral("CANTIDADCONDUCTOR"), e.EmpresaViajeCopiarCantidadCond ? n.value(kCantidad) : dinero(Currency::fromInt(1)));
        if (e.EmpresaViajeTipoConcepto)
            n.setValue(QStringLiteral("TIPOCONCEPTO"), e.EmpresaTipoConcepto.isEmpty() ? QStringLiteral("TRA") : e.EmpresaTipoConcepto);
        // Comes late so that the export rule has the last word over a tax rate set earlier in this
        // handler.
        if (ExportacionSinIva(e, v.asString(QStringLiteral("MOVIMIENTOTIPO")))) n.setValue(QStringLiteral("TIPOIVA"), dinero(Currency()));
    });

    // One tax type per trip: a line whose tax type differs from another line's is refused.
    l.onBeforePost([&dm](db::RecordSet& r) {
        // A line without a tax type is accepted and does not restrict the others. With two lines
        // of type 1, changing one of them to 2 is refused, while the only line of a trip may
        // change freely.
        if (r.isNull(QStringLiteral("TIPOIMPUESTO"))) return;
        const int propio = int(r.asInt(QStringLiteral("TIPOIMPUESTO")));
        const int campo = r.fieldIndex(QStringLiteral("TIPOIMPUESTO"));
        for (int i = 0; i < r.rowCount(); ++i) {
            // The line being saved is not compared with itself, or its own row could block a
            // change of type.
            if (i == r.currentRow()) continue;
            const QVariant otro = r.valueAt(i, campo);
            if (otro.isValid() && !otro.isNull() && otro.toInt() != propio) {
                MensajeAviso(QStringLiteral("No se permite más de un tipo de impuesto por transporte."), true);
                throw db::Refused();
            }
        }
    });

    // Foreign currency: rates of four decimals (half to even), foreign totals of two.
    auto divisa = [&dm, &reglas, &l](const QString& total, const QString& origen, const QString& destino, bool esCambio, bool ceroACero) {
        // One direction of a pair: a change in `origen` works out `destino` from the line's
        // `total`, which is never written. `esCambio` says that `origen` is the rate, so the
        // result is a foreign total; otherwise the result is a rate.
        l.onChange(origen, [&dm, &reglas, total, origen, destino, esCambio, ceroACero](db::RecordSet& r) {
            if (reglas.CambiandoDivisa) return;
            // Writing `destino` fires the handler of the opposite direction. The flag makes that
            // one return at once, so the value just typed is not replaced by one worked back from
            // a rounded result.
            BanderaViaje b(reglas.CambiandoDivisa);
            if (nuloOCero(r, origen)) {
                // An emptied source empties its counterpart too. Only the carrier's foreign total
                // asks for 0 instead of null in its rate.
                r.setValue(destino, ceroACero ? dinero(Currency()) : QVariant());
                return;
            }
            const Currency t = r.asCurrency(total), o = r.asCurrency(origen);
            r.setValue(destino, dinero(esCambio ? TotalDivisa(t, o) : CambioDivisa(t, o)));
        });
    };
    divisa(QStringLiteral("TOTALIMPORTE"), QStringLiteral("TOTALDIVISA"), QStringLiteral("CAMBIODIVISA"), false, false);
    divisa(QStringLiteral("TOTALIMPORTE"), QStringLiteral("CAMBIODIVISA"), QStringLiteral("TOTALDIVISA"), true, false);
    divisa(QStringLiteral("TOTALTRANSPORTISTA"), QStringLiteral("TOTALTRANSPORTISTADIVISA"), QStringLiteral("CAMBIODIVISATRANSPORTISTA"), false, true);
    divisa(QStringLiteral("TOTALTRANSPORTISTA"), QStringLiteral("CAMBIODIVISATRANSPORTISTA"), QStringLiteral("TOTALTRANSPORTISTADIVISA"), true, false);

    // The line's total changed: a foreign total keeps its amount and gives the rate again; a rate
    // typed before there was a total gives the foreign total now.
    auto sigueTotal = [&reglas, &l](const QString& total, const QString& divisa, const QString& cambio) {
        l.onChange(total, [&reglas, total, divisa, cambio](db::RecordSet& r) {
            if (reglas.CambiandoDivisa) return;
            BanderaViaje b(reglas.CambiandoDivisa);
            const Currency t = r.asCurrency(total);
            // The foreign total takes precedence when both values are present, and the rate is
            // used only if there is no foreign total. With neither, nothing changes.
            if (!nuloOCero(r, divisa)) {
                r.setValue(cambio, dinero(CambioDivisa(t, r.asCurrency(divisa))));
            } else if (!nuloOCero(r, cambio)) {
                r.setValue(divisa, dinero(TotalDivisa(t, r.asCurrency(cambio))));
            }
        });
    };
    sigueTotal(QStringLiteral("TOTALIMPORTE"), QStringLiteral("TOTALDIVISA"), QStringLiteral("CAMBIODIVISA"));
    sigueTotal(QStringLiteral("TOTALTRANSPORTISTA"), QStringLiteral("TOTALTRANSPORTISTADIVISA"), QStringLiteral("CAMBIODIVISATRANSPORTISTA"));

    // A stored line entering edit shows the rates its foreign totals give.
    QObject::connect(&l, &db::RecordSet::stateChanged, &reglas, [&reglas, &l](db::RecordSet::State estado) {
        // Only the Edit state matters, as a new line has no stored foreign totals. The flag taken
        // next keeps the rates written here from recalculating the stored totals they came from.
        if (estado != db::RecordSet::State::Edit || reglas.CambiandoDivisa) return;
        BanderaViaje b(reglas.CambiandoDivisa);
        for (const auto& [total, divisa, cambio] : {std::tuple{"TOTALIMPORTE", "TOTALDIVISA", "CAMBIODIVISA"},
                                                    std::tuple{"TOTALTRANSPORTISTA", "TOTALTRANSPORTISTADIVISA", "CAMBIODIVISATRANSPORTISTA"}}) {
            const QString d = QString::fromLatin1(divisa);
            if (nuloOCero(l, d)) continue;
            l.setValue(QString::fromLatin1(cambio), dinero(CambioDivisa(l.asCurrency(QString::fromLatin1(total)), l.asCurrency(d))));
        }
    });

    // Return trip: the quantities double or halve. The carrier's and driver's follow first, so
    // the quantity's own following does not double them twice.
    l.onChange(QStringLiteral("COBRARVUELTA"), [&dm](db::RecordSet& r) {
        // Skipped for a new line, whose default of 0 must not halve anything, and while another
        // recalculation of the line is running.
        if (dm.RecalculandoLinea || dm.CreandoLinea) return;
        BanderaViaje b(dm.RecalculandoLinea);
        const TAjustesEmpresa& e = dm.Empresa();
        const bool ida = r.asInt(QStringLiteral("COBRARVUELTA")) == 1;
        auto cambia = [&](const QString& campo) {
            if (r.isNull(campo)) return;
            const Currency c = r.asCurrency(campo);
            // Turning the return trip on makes 120 into 240, and turning it off makes 240 into 120
            // again. Any value other than 1 counts as off; empty quantities stay empty.
            r.setValue(campo, dinero(ida ? c * int64_t(2) : c / Currency::fromInt(2)));
        };
        if (e.EmpresaViajeCopiarCantidadTrans) cambia(QStringLiteral("CANTIDADTRANSPORTISTA"));
        if (e.EmpresaViajeCopiarCantidadCond) cambia(QStringLiteral("CANTIDADCONDUCTOR"));
        cambia(kCantidad);
        // The total is worked out once, after all the quantities have their new values.
        dm.RecalculaTotalLinea();
    });

    l.onValidate(QStringLiteral("FECHAESTIMADA"), [&dm](db::RecordSet&, const QVariant& nuevo) {
        // The date a new line takes from the header is not checked again here, so creating the
        // line cannot be refused because of it.
        if (dm.CreandoLinea) return;
        CompruebaFechaLimite(dm, nuevo);
    });

    l.onChange(QStringLiteral("SUPLIDOS"), [&dm](db::RecordSet& r) {
        const bool suplido = r.asInt(QStringLiteral("SUPLIDOS")) != 0;
        const bool sinIva = suplido || ExportacionSinIva(dm.Empresa(), dm.Viajes().asString(QStringLiteral("MOVIMIENTOTIPO")));
        // A disbursement or a VAT-free export gets 0; otherwise the customer's current rate
        // returns, so clearing SUPLIDOS restores the tax unless the movement kind still excludes
        // it.
        r.setValue(QStringLiteral("TIPOIVA"), dinero(sinIva ? Currency() : dm.IVAClienteActual));
    });

    // The line's carrier: its driver and vehicle (and trailer, unless trailers are the
    // company's) go.
    l.onChange(QStringLiteral("TRANSPORTISTA"), [&dm](db::RecordSet& r) {
        if (dm.CreandoLinea) return;
        // The driver and vehicle were chosen for the previous carrier, so they must be picked
        // again. During creation nothing is cleared, which lets a new line receive its carrier and
        // driver in any order.
        r.clear(QStringLiteral("CONDUCTOR"));
        r.clear(QStringLiteral("VEHICULO"));
        if (!dm.Empresa().EmpresaViajeRemolquePropietario) r.clear(QStringLiteral("REMOLQUE"));
    });
    // Vehicle kilometres and the contact's e-mail of a line.
    l.onChange(QStringLiteral("VEHICULO"), [&dm](db::RecordSet& r) {
        const TAjustesEmpresa& e = dm.Empresa();
        // Needs both company settings, the main data module and a vehicle; otherwise KMINICIO
        // keeps its value.
        if (e.EmpresaViajeKilometrajeVehiculos && e.EmpresaViajeKmInicioFin && DMPrincipal() && !r.isNull(QStringLiteral("VEHICULO")))
            r.setValue(QStringLiteral("KMINICIO"), DMPrincipal()->VehiculoKm(int(r.asInt(QStringLiteral("VEHICULO")))));
    });
    l.onChange(QStringLiteral("KMFIN"), [&dm](db::RecordSet& r) {
        const TAjustesEmpresa& e = dm.Empresa();
        // The counterpart of the VEHICULO handler under the same conditions: the closing
        // kilometres are handed to the vehicle as soon as KMFIN changes.
        if (e.EmpresaViajeKilometrajeVehiculos && e.EmpresaViajeKmInicioFin && DMPrincipal() && !r.isNull(QStringLiteral("VEHICULO")))
            DMPrincipal()->FijaVehiculoKm(int(r.asInt(QStringLiteral("VEHICULO"))), int(r.asInt(QStringLiteral("KMFIN"))));
    });
    l.onChange(QStringLiteral("TRANSCONTACTO"), [&dm](db::RecordSet& r) {
        // A line without a carrier of its own uses the trip's, so the contact is looked up under
        // the carrier that applies to the line.
        const int transportista = r.isNull(QStringLiteral("TRANSPORTISTA")) ? int(dm.Viajes().asInt(QStringLiteral("CODTRANSPORTISTA")))
                                                                             : int(r.asInt(QStringLiteral("TRANSPORTISTA")));
        EmailDelContacto(r, EmailContactoTransportista(dm, transportista, r.asString(QStringLiteral("TRANSCONTACTO"))),
                         QStringLiteral("¿Desea cambiar el e-mail de esta línea por el del contacto?"));
    });

    (void)v;
}
