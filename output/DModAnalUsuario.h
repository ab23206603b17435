#pragma once
// Figures of one user's or one branch's trips in a period and a comparison period.
// Overdue ("en mora"): an unpaid invoice whose due date plus DiasMora days is before today.
#include "output/DModAnalCuadro.h"
#include "base/Reloj.h"

namespace analitica {

constexpr int kDiasMora = 60;

class TDMAnalUsuario : public TDMAnalCuadro {
public:
    // hoy: the day overdue invoices are judged on.
    TDMAnalUsuario(db::Connection& conexion, int empresa, int usuario, QDate hoy = reloj::hoy());

    // The dashboard's monthly rows of the user's trips (shared at half base, counted once).
    TablaAnal ViajesMensual(const Periodo& p1, const Periodo& p2) { return MargenMensual(p1, p2); }
    // CLICODIGO, CLINOMBRE, VIAJES1, BASEIMPONIBLE1, MARGEN1, VIAJES2, BASEIMPONIBLE2, MARGEN2,
    // CLINOMBREELIPSIS, PORCENTMARGEN1, PORCENTMARGEN2.
    TablaAnal ViajesCliente(const Periodo& p1, const Periodo& p2);
    // TRANSCODIGO, TRANSNOMBRE, VIAJES1, COMISIONTRANSPORTISTA1, VIAJES2, COMISIONTRANSPORTISTA2,
    // TRANSNOMBREELIPSIS.
    TablaAnal ViajesTrans(const Periodo& p1, const Periodo& p2);
    // Per month offset: the lines of the user's trips (LINEAS1/2, shared at half) and their
    // overdue part (MORA1/2), with MARGEN1/2, PORCENTMORA1/2, BASEIMPONIBLEPLAZO1/2,
    // PORCENTMORAMARGEN1/2 (overdue / margin) and MARGENRECTIFICADO1/2.
    TablaAnal MoraMensual(const Periodo& p1, const Periodo& p2);
    // TICODIGO, TINOMBRE, ERRORES1, ERRORES2, TINOMBREELIPSIS: administrative incidences
    // (class 2) of the user's own counting trips.
    TablaAnal Errores(const Periodo& p1, const Periodo& p2);

    struct CondicionesCuenta {
        bool incidTrafico = false;   // an incidence of class 1 or without class
        bool incidAdmin = false;     // an incidence of class 2
        bool informado = false;      // the customer was told of changes
    };
    // The user's own counting trips of a period meeting the conditions.
    qint64 CuentaViajes(const Periodo& p, CondicionesCuenta condiciones);
    // SUM(TOTAL) of the invoices whose main trip user is in scope, due in the period; only the
    // overdue ones when `soloMora`.
    Currency SumaFacturas(const Periodo& p, bool soloMora);

protected:
    AmbitoViajes Ambito() const override { return ambito_; }
    // Condition on F (FACTURAS) of the invoices in scope.
    virtual QString CondicionFacturas(QVariantMap& params) const;

    AmbitoViajes ambito_;
    QDate hoy_;
};

class TDMAnalDelegacion : public TDMAnalUsuario {
public:
    TDMAnalDelegacion(db::Connection& conexion, int empresa, int delegacion, QDate hoy = reloj::hoy());

    // USUARIO, USUNOMBRE, BASEIMPONIBLE1, BASEIMPONIBLE2 of the branch's trips (shared at half).
    TablaAnal VentasUsuario(const Periodo& p1, const Periodo& p2);
    // USUARIO, USUNOMBRE, MARGEN1, MARGEN2, PORCENTMARGEN1, PORCENTMARGEN2.
    TablaAnal MargenUsuarioDelegacion(const Periodo& p1, const Periodo& p2) { return MargenUsuario(p1, p2); }

protected:
    // Invoices whose main trip user belongs to the branch in the company.
    QString CondicionFacturas(QVariantMap& params) const override;
};

} // namespace analitica
