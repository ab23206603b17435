#pragma once
// The groupage data module: one groupage (GRUPAJES) being edited, its legs (trip lines, or the
// trips' pickups and stops, by the company's setting), numbering within company and year,
// saving, and the hand-down of the groupage's carrier, driver, vehicles and amounts to the trips
// it carries. Leg changes run at once in the module's transaction and become visible on commit.
#include <QDateTime>
#include <QString>
#include <memory>
#include <optional>
#include <vector>

#include "base/Currency.h"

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
    void Nuevo(const QDateTime& fecha = QDateTime::currentDateTime());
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

private:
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
};
