#pragma once
// What the pickers of a received invoice offer: the carrier's (or driver's) trips, trip lines
// and groupages not yet on a received invoice, and the fuel supplier's refuellings not yet
// invoiced, with those the open invoice has gained or lost since it was opened.
#include <QDate>
#include <QObject>
#include <QString>
#include <QVariant>
#include <memory>

#include "db/RecordSet.h"
#include "treasury/DModFacturasAjenas.h"

class TContextoSesion;

namespace db {
class Transaction;
}

namespace treasury {

// Conditions of the pending trips; an empty one does not filter.
struct TFiltroViajesAjenos {
    QString tipo = QStringLiteral("Transportista");  // or "Conductor"
    int codigo = 0;                                   // carrier or driver, 0: any
    QVariant vehiculo;                                // carrier's truck (kind "Transportista" only)
    QDate desde, hasta;
    bool filtrarFecha = false;
    bool sinIncidenciasPendientes = false;
    QVariant delegacion;
};

class TDMFacturarViajesAjenas : public QObject {
    Q_OBJECT
public:
    explicit TDMFacturarViajesAjenas(TContextoSesion& sesion, QObject* parent = nullptr);
    ~TDMFacturarViajesAjenas() override;

    // Rows in memory: TIPO (1 trip, 2 groupage, 3 line of a trip with several carriers), EMPRESA,
    // ANO, CODIGO, CODIGOLINEA, TipoStr, Incidencias (0 none, 1 resolved, 2 pending) and the
    // trip's data; removing a row never touches the database.
    db::RecordSet& Pendientes() { return pendientes_; }
    // Fills the rows for the filter, leaving out the trips already put on the open invoice.
    void ViajesSinFacturaAjena(const TFiltroViajesAjenos& filtro, const TFALineasSeleccionadas& facturados,
                               const TFALineasSeleccionadas& eliminados);
    // The selection of those rows, in the order given.
    TFALineasSeleccionadas Seleccion(const QList<int>& filas) const;
    // The carrier's trucks (CODIGO, MATRICULA): not trailers, not sold; none without carrier.
    db::RecordSet& Vehiculos() { return vehiculos_; }
    void RefrescaVehiculos(int transportista);

private:
    TContextoSesion* sesion_;
    db::RecordSet pendientes_, vehiculos_;
};

class TDMRepostajesFacturar : public QObject {
    Q_OBJECT
public:
    explicit TDMRepostajesFacturar(TContextoSesion& sesion, QObject* parent = nullptr);
    ~TDMRepostajesFacturar() override;

    TRepostajesId IdsRepostajesFacturados, IdsRepostajesEliminados;
    void SetRepostajesFacturados(const TRepostajesId& l) { IdsRepostajesFacturados = l; }
    void SetRepostajesEliminados(const TRepostajesId& l) { IdsRepostajesEliminados = l; }

    // The company's suppliers that are fuel stations, by name.
    db::RecordSet& Proveedores() { return proveedores_; }
    void AbreProveedores();
    // Refuellings not invoiced of the supplier (0: any) within the dates (either open) and not on
    // the open invoice, with those removed from it whatever their supplier, date or invoice;
    // ordered by the refuelling's date.
    db::RecordSet& Pendientes() { return pendientes_; }
    void Consulta(int proveedor, const QDate& desde, const QDate& hasta);

private:
    TContextoSesion* sesion_;
    db::RecordSet pendientes_, proveedores_;
};

} // namespace treasury
