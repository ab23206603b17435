#pragma once
// Trip listings: the trips chosen by one filter and a date range, with their lines, expenses,
// special increments and the driver's hours, handed to a report template of kind 2 under the
// dataset names the templates read.
#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <memory>

#include "db/RecordSet.h"

class TContextoSesion;
class TDMViajes;
class TVelMultiprint;

namespace db {
class Transaction;
}

enum class TTipoListadoViajes {
    Agencia, Cliente, Codigo, Conductor, Delegacion, Factura, Fechas, Intermediario, Procedencia, RefCliente, Ruta,
    TipoContenedor, Transportista, Usuario, Vehiculo
};

// The filter types as the window lists them, in the order of TTipoListadoViajes.
const QStringList& TiposListadoViajes();
// The sort criteria in the order the window lists them (alphabetical).
const QStringList& CriteriosOrdenListadoViajes();

struct TFiltroListadoViajes {
    TTipoListadoViajes tipo = TTipoListadoViajes::Fechas;
    QDate desde, hasta;
    bool incluirSinFecha = true;
    int orden = -1;                 // index in CriteriosOrdenListadoViajes(); -1 none
    // The filter's value: a code and its display name (customer, driver, branch, intermediary,
    // origin customer, route, container type, carrier, user, vehicle).
    int codigo = 0;
    QString nombre;
    // Customer's delegation (its description), vehicle plate and type.
    QString delegacion, matricula, tipoVehiculo;
    // "Código": range and year as typed; "Factura": series, year, number; "Ref. cliente": text.
    int codigoDesde = 0, codigoHasta = 0;
    QString ano;
    QString facturaSerie, facturaAno, facturaNumero;
    QString referencia;
};

// The listing's title for the filter ("Viajes realizados entre 01/03/2024 y 31/03/2024").
QString TituloListadoViajes(const TFiltroListadoViajes& f);

// Driver's hours of one day: up to 8 ordinary (on Saturdays counted apart), the rest extra.
struct THorasConductor {
    double horas = 0, extra = 0, sabado = 0;
};
THorasConductor HorasConductorDia(const QDate& dia, double totalHoras);

class TDMViajesListados {
public:
    explicit TDMViajesListados(TContextoSesion& sesion);
    ~TDMViajesListados();

    db::RecordSet& ListViajes() { return viajes_; }
    db::RecordSet& ListLineas() { return lineas_; }
    db::RecordSet& ListGastos() { return gastos_; }
    db::RecordSet& SumConductores() { return horas_; }
    db::RecordSet& ListIncrementos() { return incrementos_; }
    // Active report models of kind 2, by name.
    db::RecordSet& Informes() { return informes_; }
    void AbreInformes();

    // Opens the listing's datasets for the filter (the hours summary only for a driver).
    // Throws EVelmora when the filter cannot be read (a year that is not a number).
    void Abre(const TFiltroListadoViajes& f);
    void Cierra();
    // The datasets under their report names, on the printer.
    void EntregaA(TVelMultiprint& impresora);
    // Opens, prints the model (INFORMESIMPRESION row of this company) with the title parameter
    // to the printer's destination, and closes; the datasets close also when it fails.
    void Imprime(TVelMultiprint& impresora, int modelo, const TFiltroListadoViajes& f);

private:
    QString condiciones(const TFiltroListadoViajes& f, QVariantMap& p, bool gastos) const;

    TContextoSesion* sesion_;
    std::unique_ptr<db::Transaction> transaccion_;
    std::unique_ptr<TDMViajes> margenes_;
    db::RecordSet viajes_, lineas_, gastos_, horas_, incrementos_, informes_;
};
