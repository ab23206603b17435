#pragma once
// The batch posting of confirmed remittances and the remittance window's posting, both through
// the safe posting of TAsentadorRemesas (accounting/AsentarRemesas.h).
#include <QDate>
#include <QString>
#include <functional>

#include "accounting/AsentarRemesas.h"
#include "core/Empresa.h"
#include "db/RecordSet.h"

namespace db {
class Connection;
}
class TContextoSesion;
struct TRemesaCabecera;
struct TMovimientoRemesa;

// The remittances still to post, as the posting window uses them.
class TDMContaRemesas {
public:
    TDMContaRemesas(db::Connection& conexion, const TAjustesEmpresa& empresa);

    // Earliest and latest charge date of the company's unposted remittances, whatever their
    // state (null dates when there is none).
    struct Rango {
        QDate MinFecha, MaxFecha;
        int Pendientes = 0;
    };
    Rango RangoPendientes();

    // Confirmed (ESTADO 2) unposted remittances whose charge date lies in the range (both
    // included; no date condition without `desde`), ordered by code, with DESTINOSUBCUENTA.
    db::RecordSet& Remesas() { return remesas_; }
    void AbreRemesas(const QDate& desde, const QDate& hasta);
    void Cierra() { remesas_.close(); }
    // Unposted remittances charged in the range (all when `desde` is empty) that are not yet
    // confirmed, so not posted by the run.
    int SinConfirmar(const QDate& desde, const QDate& hasta);

    // Posts every row of the open query, one committed remittance at a time; a failing one is
    // reported through `error` as "Remesa " + code + ":  " + reason and the run goes on; one
    // posted meanwhile (by another run, or repaired by this run's first step) is not posted again
    // and is named the same way. `paso` follows each remittance. Returns how many were posted.
    int Contabiliza(const std::function<void(const QString&)>& error, const std::function<void()>& paso = {});

private:
    db::Connection& conexion_;
    TAjustesEmpresa empresa_;
    db::RecordSet remesas_;
};

// The remittance window's posting (TDMRemRemesa's hook): a repair first, then the remittance as it
// is being edited, posted through TAsentadorRemesas::ContabilizaRemesa (a held `asiento` is
// rewritten); returns the entry's code.
int AsentarRemesaVentana(TContextoSesion& sesion, const TRemesaCabecera& remesa, const QList<TMovimientoRemesa>& movimientos,
                         int asiento);
// Installs it in TDMRemRemesa, with the undo of the entry of a remittance never stored
// (TAsentadorRemesas::AnulaNoGuardada); the program's glue calls it once.
void InstalaAsentarRemesa();
