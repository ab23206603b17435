#pragma once
// Routes: regular runs of a company on fixed weekdays, each naming a template trip; the trips
// generated day by day from that template, and the received-invoice lines charged to a route.
#include <QDate>
#include <QList>
#include <QString>
#include <array>
#include <functional>

#include "base/Currency.h"

class TContextoSesion;
class TDMViajes;

struct TRuta {
    int Empresa = 0;
    int Codigo = 0;                          // 0: not saved yet (the generator gives it)
    QString Nombre;
    bool Cancelada = false;
    QString Observaciones;
    std::array<bool, 7> Dias{true, true, true, true, true, true, true}; // Monday .. Sunday
    int ViajeAno = 0, ViajeCodigo = 0;       // template trip; both 0 when there is none

    // "year/code" of the template, empty without one.
    QString StrViaje() const;
};

// One received-invoice line charged to a route (shared lines carry the route's share).
struct TGastoRuta {
    int Empresa = 0, Ano = 0, Numero = 0, CodigoLinea = 0;
    QString Serie, Concepto, Proveedor, TipoGasto;
    QDate Fecha;
    Currency Importe;
};

class TDMRuta {
public:
    explicit TDMRuta(TContextoSesion& sesion);

    // Every route of every company, by company and code (remarks cut to 2048 characters).
    QList<TRuta> Lista() const;
    // The route with that code; Codigo 0 when there is none.
    TRuta Ruta(int codigo) const;
    // A new route of the current company: not cancelled, every weekday.
    TRuta NuevaRuta() const;

    // Inserts (code from the generator) or updates the route and commits; returns the code.
    // The name is required. Errors are told to the user and give 0; nothing stays half saved.
    int GuardarRuta(const TRuta& ruta);
    // Asks, refuses while trips of its company use it, deletes and commits. True when deleted.
    bool EliminarRuta(int codigo);

    int ViajesConRuta(int empresa, int ruta) const;
    int RutasEmpresa(int empresa) const;
    // Trips of the company on the route whose estimated loading day lies in [desde, hasta].
    int ViajesGenerados(int empresa, int ruta, const QDate& desde, const QDate& hasta) const;
    // Lines charged to the route plus its share of the company's shared lines, of invoices
    // dated within the bounds (a null bound imposes no limit).
    QList<TGastoRuta> Gastos(const TRuta& ruta, const QDate& desde, const QDate& hasta) const;

    // Progress of a generation: the task text and the day's position (1-based) of `total`.
    using Progreso = std::function<void(const QString& tarea, int dia, int total)>;
    // Generates one trip per scheduled weekday in [desde, hasta] into the current company by
    // copying the template. Asks first (unless the caller has asked already) when the route
    // already has trips in that range; false when the user declines (nothing done). Ends with
    // the closing notice.
    bool GeneraViajes(TDMViajes& viajes, const TRuta& ruta, const QDate& desde, const QDate& hasta,
                      const Progreso& progreso = {}, bool preguntar = true);

private:
    TContextoSesion* sesion_;
};
