#pragma once
// The groupage data module: one groupage (GRUPAJES) being edited, its legs (trip lines, or the
// trips' pickups and stops, by the company's setting), numbering within company and year,
// saving, and the hand-down of the groupage's carrier, driver, vehicles and amounts to the trips
// it carries. Leg changes run at once in the module's transaction and become visible on commit.
#include <QDateTime>
#include <QList>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "base/Currency.h"
#include "db/RecordSet.h"
#include "base/Reloj.h"

namespace db {
class Transaction;
}
class TContextoSesion;

struct TGrupaje {
    int empresa = 0, ano = 0, codigo = 0;
    std::optional<int> delegacion;
    QDateTime fecha;
    QString referencia;
    std::optional<int> transportista, conductor, vehiculo, remolque;
    QString vehiculoMatricula, remolqueMatricula;
    Currency comisionConductor, comisionTransportista;
    int totalBultos = 0;
    Currency totalPeso, totalMetros, totalClientes;
    int documentacionDevuelta = 0;
    QString observacionesGenerales, observacionesTransportista;
    std::optional<int> facRecibidaAno, facRecibidaNumero;
    QString facRecibidaSerie;
};

// Filters of the groupage list: a year (none: all), a date range (none: no date filter) and
// whether groupages without a date come too.
struct TFiltroGrupajes {
    std::optional<int> ano;
    QDate desde, hasta;
    bool sinFecha = true;
};

// Filters of the search of free legs; empty members do not filter.
struct TFiltroTrayectos {
    std::optional<int> viajeAno, viajeCodigo, cliente;
    QDate desde, hasta;
    QString referencia;
};

// One leg of one trip: a trip line, a stop (line above 0) or the trip's pickup (0 or below).
struct TIdTrayecto {
    int viajeAno = 0, viajeNumero = 0, numeroLinea = -1;
    bool operator==(const TIdTrayecto&) const = default;
};

// The groupage's legs in their order, with the order held by each.
struct TTrayectoGrupaje {
    TIdTrayecto id;
    double orden = 0;
};

class TDMGrupajes {
public:
    explicit TDMGrupajes(TContextoSesion& sesion);
    ~TDMGrupajes();

    TGrupaje Grupaje;
    bool Insertando() const { return insertando_; }

    // A new groupage of today (or the date given), numbered in its year.
    void Nuevo(const QDateTime& fecha = reloj::ahora());
    // Opens a saved groupage for editing; false when it does not exist.
    bool Modifica(int ano, int codigo);
    // Changes the year of a groupage being inserted, which renumbers it.
    void CambiaAno(int ano);
    // The highest number of the company's groupages of that year, plus 1.
    int SiguienteCodigo(int ano);

    // Legs join and leave the groupage at once, inside the module's transaction.
    void AddTrayecto(const TIdTrayecto& t);
    void DelTrayecto(const TIdTrayecto& t);
    std::vector<TTrayectoGrupaje> Trayectos();
    // Rewrites the order of the legs to the order given (a reordering of Trayectos()).
    void OrdenaTrayectos(const std::vector<TIdTrayecto>& orden);

    // Recomputes the packages, weight, metres and customers' base of the legs.
    void RecalculaTotalGrupaje();
    // Margin by the company's margin setting; empty outside 1..5.
    std::optional<Currency> Margen() const;

    // Writes the groupage, hands it down to its trips and commits. On a duplicate number the
    // groupage takes the next free number and is saved again (twice at most).
    void GuardarGrupaje();
    // Cancels every change since the last save.
    void Cancelar();
    // Deletes a groupage: its legs go free and what it handed down to its trips is taken back.
    void Elimina(int ano, int codigo);

    // ---- datasets of the windows ----
    // The groupage list with branch, carrier, driver and plates, margin and received invoice.
    db::RecordSet& Lista() { return lista_; }
    void FiltraLista(const TFiltroGrupajes& f);
    // The years of the company's groupages, ascending.
    QList<int> AnosGrupajes();
    // The years of the company's trips, ascending.
    QList<int> AnosViajes();

    // The groupage being edited as one record for the edit window's editors: set from Grupaje by
    // Nuevo/Modifica, read back into Grupaje by LeeFicha (GuardarGrupaje does it when open).
    db::RecordSet& Ficha() { return ficha_; }
    void LeeFicha();
    // The legs of the groupage being edited, seen through the module's transaction, by order.
    db::RecordSet& Cargas() { return cargas_; }
    // Re-reads the legs after a batch of AddTrayecto/DelTrayecto.
    void FinTrayectos();
    // Moves the leg of row `arrastrada` of Cargas to the place of row `destino`, renumbering
    // the orders of the rows between. Dropping a row on itself does nothing.
    void MueveCarga(int destino, int arrastrada);
    // Free legs (no groupage) by the filters, by company, trip year, trip number and leg.
    db::RecordSet& BuscaTrayectos(const TFiltroTrayectos& f);
    db::RecordSet& Encontrados() { return busqueda_; }
    // The free legs of one trip (all years when ano is empty), in order.
    std::vector<TIdTrayecto> TrayectosLibres(std::optional<int> ano, int codigo);

    // The printed groupage and its legs (with loading and unloading data and the trip's dates).
    db::RecordSet& GrupajeImprimir(int ano, int codigo);
    db::RecordSet& GrupajeTrayectosImprimir() { return imprimirTrayectos_; }

    // Lookups: the company's carriers; drivers, vehicles and trailers of the chosen carrier.
    db::RecordSet& Transportistas() { return transportistas_; }
    db::RecordSet& Conductores() { return conductores_; }
    db::RecordSet& Vehiculos() { return vehiculos_; }
    db::RecordSet& Remolques() { return remolques_; }
    void RefrescarTransportista();
    void RefrescarConductores();
    void RefrescarVehiculos();
    void RefrescarRemolques();

    // Raised when the groupage's number changes (the new number) and when either remark does
    // (the field's name).
    std::function<void(int codigo)> OnCambiaClave;
    std::function<void(const QString& campo)> OnCambiaObservaciones;
    // Asked when the date of a groupage being inserted falls in another year (true: change it).
    std::function<bool()> PreguntaCambioAno;

private:
    void defineConjuntos();
    void cierraLecturas();
    void cargaFicha();
    QString sqlTrayectos(const QString& condicionLinea, const QString& condicionTrayecto, bool imprimir = false) const;
    bool cargandoFicha_ = false;
    void guardar();
    void bajaTransportista();
    void retiraTransportista();
    void marcaTrayecto(const TIdTrayecto& t, bool poner, double orden);
    double maxOrden();
    db::Transaction& trans();

    TContextoSesion* sesion_;
    std::unique_ptr<db::Transaction> trans_;
    bool insertando_ = false;
    double ultimoOrden_ = 0;
    db::RecordSet lista_, ficha_, cargas_, busqueda_, imprimir_, imprimirTrayectos_;
    db::RecordSet transportistas_, conductores_, vehiculos_, remolques_;
};
