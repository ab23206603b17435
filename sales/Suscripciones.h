#pragma once
// Subscriptions: the next renewal date, the date tags of a line's concept, and the renewal of
// one or several subscriptions into an issued invoice. The invoice and the new renewal dates
// are written in one transaction, so a failure never leaves a period invoiced without its date
// moved (or the other way round).
#include <QDate>
#include <QList>
#include <QString>

#include "base/Excepciones.h"
#include "base/Reloj.h"

class TContextoSesion;
namespace db {
class Connection;
class RecordSet;
}

// Subscriptions of different customers renewed together.
class ESuscripcion : public EVelmora {
public:
    using EVelmora::EVelmora;
};

// `renovacion` advanced by anos × 12 months, then `meses` months (the day clamped to the end of
// the target month), then `dias` days.
QDate SiguienteRenovacion(const QDate& renovacion, int anos, int meses, int dias);

// Every "[palabra]" of `texto`, without regard to case, replaced by `valor`.
QString SustituyeEtiqueta(const QString& texto, const QString& palabra, const QString& valor);
// "[Caducidad]" (short date), "[mes]" (month name) and "[año]" (year) of `fecha`, in that order.
QString SustituyeEtiquetasFecha(const QString& texto, const QDate& fecha);

// Renews subscriptions of the session's company into invoices.
class TRenovacionSuscripciones {
public:
    explicit TRenovacionSuscripciones(TContextoSesion& sesion);

    // Date of the run: a subscription is renewed only while it is due on it (its renewal date,
    // less the periodicity's notice days, before this date), so renewing again the same day
    // invoices nothing more.
    QDate Fecha = reloj::hoy();

    // One invoice for the subscription, its renewal date one period forward. False on failure,
    // already told to the user.
    bool Renovar(int id);
    // One invoice for all of them (one customer; otherwise ESuscripcion and nothing done), each
    // one's date moved by its own period.
    bool RenovarJuntas(const QList<int>& ids);

    // Printable code of the last invoice made.
    QString UltimaFactura;

private:
    bool renueva(const QList<int>& ids, bool juntas);

    TContextoSesion* sesion_;
};

// Fills the management list: the company's running subscriptions due on `fecha`, with the days
// left (RESTANTE) to their renewal date.
void AbreSuscripcionesPendientes(db::RecordSet& lista, db::Connection& conexion, int empresa, const QDate& fecha);
