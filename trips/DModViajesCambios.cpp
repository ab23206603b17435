// What follows a change of the trip's carrier or driver: the driver, vehicles and contacts that
// go with the carrier, the lines' carrier and driver prices, and the carrier-side special
// increment percentages.
#include "core/ContextoSesion.h"
#include "core/DModPrincipal.h"
#include "core/Empresa.h"
#include "core/Mensajes.h"
#include "db/Query.h"
#include "db/Transaction.h"
#include "trips/DModViajes.h"

namespace {

const QString kTransportista = QStringLiteral("CODTRANSPORTISTA");
const QString kConductor = QStringLiteral("CODCONDUCTOR");
const QString kVehiculo = QStringLiteral("VEHICULOADMISIONCODIGO");
const QString kRemolque = QStringLiteral("REMOLQUE");

// Raises a flag for the length of a scope and puts back the value it had, also when an exception
// leaves the scope. Restoring instead of clearing lets guards nest: a flag that was already true
// stays true after the inner guard ends.
struct Bandera {
    explicit Bandera(bool& b) : b_(b), antes_(b) { b_ = true; }
    ~Bandera() { b_ = antes_; }
    bool& b_;
    bool antes_;
};

// Null, invalid and 0 all come back as a null QVariant, and any other code as an int, so callers
// can test for "no code" with isNull() and compare codes directly.
QVariant codigo(const QVariant& v)
{
    return v.isValid() && !v.isNull() && v.toInt() != 0 ? QVariant(v.toInt()) : QVariant();
}

} // namespace

void TDMViajes::configuraCambios()
{
    // A blocked carrier is refused; the warnings come from the main data module.
    viajes_.onValidate(kTransportista, [this](db::RecordSet&, const QVariant& nuevo) {
        if (RecalculandoLinea || RecalculandoTodos) return;
        const int t = nuevo.toInt();
        // Throwing db::Refused rejects the new carrier; conductorCambiado catches it when the
        // carrier came from the driver.
        if (t > 0 && DMPrincipal() && DMPrincipal()->AvisoTransportistaTransporte(t)) throw db::Refused();
    });
    viajes_.onChange(kTransportista, [this](db::RecordSet&) { transportistaCambiado(); });
    viajes_.onChange(kConductor, [this](db::RecordSet&) { conductorCambiado(); });
}

void TDMViajes::transportistaCambiado()
{
    if (RecalculandoLinea) return;
    const int transportista = int(viajes_.asInt(kTransportista));
    // When conductorCambiado sets the carrier, the driver has just been chosen, so clearing it
    // here would undo that choice.
    if (!CambiandoConductor) {
        // The driver and the vehicles belonged to the previous carrier.
        {
            // With this flag up, the change handlers return at once for the fields written here.
            Bandera b(RecalculandoLinea);
            viajes_.setValue(kConductor, QVariant());
            viajes_.setValue(kVehiculo, QVariant());
            if (!Empresa().EmpresaViajeRemolquePropietario) viajes_.setValue(kRemolque, QVariant());
        }
        if (conductores_.isOpen()) RefrescarConductores();
        if (vehiculos_.isOpen()) RefrescarVehiculos();
        if (remolques_.isOpen() && !Empresa().EmpresaViajeRemolquePropietario) RefrescarRemolques();
    }
    RefrescaContactosTransportista(transportista);
    if (Empresa().EmpresaRecalcularPreciosTransportista && transportista != 0) RecalculaPreciosLineas(true, false);
    recalculaIncrementosTransportista();
    // Stored last, because recalculaIncrementosTransportista still needs the previous carrier.
    transportistaAnterior_ = transportista;
}

void TDMViajes::recalculaIncrementosTransportista()
{
    const bool sinPorcentajes = viajes_.asCurrency(QStringLiteral("INCREMENTOESPECIAL1PORCENTAJETR")) <= Currency()
        && viajes_.asCurrency(QStringLiteral("INCREMENTOESPECIAL2PORCENTAJETR")) <= Currency();
    // The user is asked only if a percentage is above zero, there was a previous carrier and the
    // company setting is on. With percentages 5 and 0, a previous carrier 7 leads to the question,
    // while a previous carrier 0 recalculates without asking.
    const bool recalcular = sinPorcentajes || transportistaAnterior_ < 1
        || (Empresa().EmpresaRecalcularIncrementos
            && MensajePregunta(QStringLiteral("El transportista ha sido modificado. ¿Desea recalcular los porcentajes de incrementos?"), 2));
    if (!recalcular) return;
    const int transportista = int(viajes_.asInt(kTransportista));
    for (int n = 1; n <= 2; ++n) {
        const int tipo = int(viajes_.asInt(QStringLiteral("INCREMENTOESPECIAL%1TIPO").arg(n)));
        if (tipo > 0) BuscaIncremento(true, tipo, QStringLiteral("INCREMENTOESPECIAL%1PORCENTAJETR").arg(n), transportista);
    }
}

void TDMViajes::conductorCambiado()
{
    if (RecalculandoLinea) return;
    const int conductor = int(viajes_.asInt(kConductor));
    // Removing the driver leaves the trip's carrier, vehicles and line prices as they are.
    if (conductor == 0) return;
    Bandera b(CambiandoConductor);

    QVariant vehiculo, remolque, suTransportista;
    {
        // A short transaction of its own, apart from the trip's. If the driver has no row, the
        // three values stay null.
        db::Transaction t(sesion_->Conexion(), db::TransactionOptions{db::Isolation::ReadCommitted, true});
        db::Query q(t, QStringLiteral("SELECT VEHICULO, REMOLQUE, CODTRANSPORTISTA FROM CONDUCTORES WHERE EMPRESA = :E AND CODIGO = :C"));
        q.bind(QStringLiteral("E"), sesion_->EmpresaCodigo()).bind(QStringLiteral("C"), conductor).execute();
        if (q.next()) {
            vehiculo = codigo(q.field(0).asVariant());
            remolque = codigo(q.field(1).asVariant());
            suTransportista = codigo(q.field(2).asVariant());
        }
        q.close();
        t.commit();
    }

    // A trip without carrier takes the driver's; the carrier's rules keep driver and vehicles.
    if (viajes_.asInt(kTransportista) == 0 && suTransportista.isValid() && !suTransportista.isNull()) {
        try {
            viajes_.setValue(kTransportista, suTransportista);
        } catch (const db::Refused&) {
            // A blocked carrier stays out; the driver is kept.
        }
    }

    const QVariant vehiculoViaje = codigo(viajes_.value(kVehiculo));
    const QVariant remolqueViaje = codigo(viajes_.value(kRemolque));
    const bool conductorSinVehiculos = vehiculo.isNull() && remolque.isNull();
    bool ponerVehiculos = false;
    // An empty trip takes the driver's vehicles without asking; a driver with neither vehicle nor
    // trailer changes nothing. If the trip has 12 and 30 and the driver 12 and no trailer, the
    // user is asked, and accepting clears trailer 30.
    if (vehiculoViaje.isNull() && remolqueViaje.isNull()) {
        ponerVehiculos = !conductorSinVehiculos;
    } else if (!conductorSinVehiculos && (vehiculo != vehiculoViaje || remolque != remolqueViaje)) {
        ponerVehiculos = MensajePregunta(
            QStringLiteral("¿Desea establecer el vehículo y remolque asignados al conductor para este transporte?"), 2);
    }
    if (ponerVehiculos) {
        Bandera r(RecalculandoLinea);
        viajes_.setValue(kVehiculo, vehiculo);
        viajes_.setValue(kRemolque, remolque);
    }
    if (Empresa().EmpresaRecalcularPreciosConductor) RecalculaPreciosLineas(false, true);
}

void TDMViajes::RecalculaPreciosLineas(bool transportista, bool conductor)
{
    if (!PermitirFacRec || !lineas_.isOpen() || lineas_.isEmpty()) return;
    // The loop moves the current row, so the user's position is kept to be restored afterwards.
    const int fila = lineas_.currentRow();
    {
        Bandera b(ActualizandoLineas);
        for (int i = 0; i < lineas_.rowCount(); ++i) {
            lineas_.moveTo(i);
            lineas_.edit();
            if (transportista) CalculaPrecioTransportista();
            if (conductor) CalculaPrecioConductor();
            RecalculaTotalLinea();
            lineas_.post();
        }
        if (fila >= 0 && fila < lineas_.rowCount()) lineas_.moveTo(fila);
    }
    // The guard has ended, so the flag shows the caller's state: if the caller was already
    // updating lines, the trip totals are left to it; otherwise they are recalculated once here,
    // not per line.
    if (!ActualizandoLineas) RecalculaViaje();
}
