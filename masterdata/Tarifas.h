#pragma once
// Tariffs of customers, drivers and carriers: the tables of each owner kind, the data module
// that keeps one owner's headers and lines, and the price look-up of a trip line.
#include <QDate>
#include <QObject>
#include <QString>
#include <QList>
#include <algorithm>
#include <array>
#include <memory>
#include <optional>

#include "base/Currency.h"
#include "db/RecordSet.h"

namespace db {
class Connection;
class Transaction;
}

namespace masterdata {

// Owner kinds, numbered as every caller and list numbers them.
enum class TipoTitular { Cliente = 0, Conductor = 1, Transportista = 2 };

// Pricing methods, in the order the tariff pages and the copy list them.
enum class MetodoTarifa { Kilometraje = 0, Trayecto, Concepto, Peso, Bultos, Zona, Metros, Incremento };
constexpr int kMetodosTarifa = 8;
constexpr int kPreciosTarifa = 9;

struct TablaTarifa {
    QString tabla;          // empty: the owner kind has no such table
    QString columnaTitular; // owner column
    bool existe() const { return !tabla.isEmpty(); }
};

struct TablasTarifa {
    TablaTarifa cabecera;
    std::array<TablaTarifa, kMetodosTarifa> lineas;
    const TablaTarifa& linea(MetodoTarifa m) const { return lineas[static_cast<size_t>(m)]; }
};

// The header and line tables of an owner kind.
const TablasTarifa& Tablas(TipoTitular tipo);
// "Cliente", "Conductor", "Transportista".
QString NombreTipoTitular(TipoTitular tipo);
// Price column n (1..9): "IMPORTE", "IMPORTE2" ... "IMPORTE9".
QString ColumnaPrecio(int n);
// Columns of a method's line table after its four key columns.
QStringList ColumnasMetodo(MetodoTarifa m);
// Method names of a customer's preferred method and of a trip line ("Kilometraje", ...).
QString NombreMetodo(MetodoTarifa m);

// A destination postcode is in a zone when it starts with the zone's code.
bool ZonaContiene(const QString& zona, const QString& codigoPostal);
// Both bounds inclusive; a null bound leaves that side open.
bool BandaContiene(const std::optional<Currency>& desde, const std::optional<Currency>& hasta, Currency cantidad);
// The question asked before a line of that owner kind and method is deleted.
QString PreguntaEliminarLinea(TipoTitular tipo, MetodoTarifa m);
// A price as the grids show it: at least two and at most eight decimals; empty when null.
QString TextoPrecio(const QVariant& precio);

// One owner's tariffs: the header list, the header being edited and the lines of the selected
// header, on one read-committed transaction.
class TDMTarifas : public QObject {
    Q_OBJECT
public:
    TDMTarifas(db::Connection& connection, TipoTitular tipo, QObject* parent = nullptr);
    ~TDMTarifas() override;

    TipoTitular Tipo() const { return tipo_; }
    const TablasTarifa& Tablas() const;
    int Empresa() const { return empresa_; }
    int Titular() const { return titular_; }

    // Opens the owner's headers and the lines of the selected one.
    void AbreTarifas(int empresa, int titular);
    db::RecordSet& Cabeceras() { return cabeceras_; }
    // Lines of the header selected in the list (empty set for a method the kind lacks).
    db::RecordSet& Lineas(MetodoTarifa m) { return *lineas_[static_cast<size_t>(m)]; }

    // The header being edited.
    db::RecordSet& Cabecera() { return cabecera_; }
    // Highest header number of the company + 1 (1 when none).
    int SiguienteTarifa(int empresa) const;
    void NuevaTarifa();
    bool ModificaTarifa(int idTarifa);
    // Posts and commits the header; a number taken meanwhile is replaced by the next free one
    // (two more tries). On failure rolls back, keeps the entry and throws.
    void GuardarTarifa();
    void CancelaTarifa();
    // Asks, then deletes the header with its lines and commits. False when the user said no.
    bool EliminarTarifa(int idTarifa);

    // Appends a line to the selected header's lines of that method; false without a header.
    bool NuevaLinea(MetodoTarifa m);
    // Posts the line and commits; on failure rolls back and throws.
    void GuardaLinea(MetodoTarifa m);
    // Asks, then deletes the current line and commits (or leaves it to the next commit of the
    // transaction when `confirmar` is false). False when the user said no.
    bool EliminaLinea(MetodoTarifa m, bool confirmar = true);

    db::Transaction& Transaccion() { return *transaction_; }

signals:
    void TarifaGuardada(int idTarifa);

private:
    void guarda();
    void releeCabeceras(const QVariant& idTarifa);

    db::Connection* connection_;
    TipoTitular tipo_;
    int empresa_ = 0;
    int titular_ = 0;
    std::unique_ptr<db::Transaction> transaction_;
    db::RecordSet cabeceras_;
    db::RecordSet cabecera_;
    std::array<std::unique_ptr<db::RecordSet>, kMetodosTarifa> lineas_;
};

// What a trip line asks of the tariffs.
struct ConsultaPrecio {
    TipoTitular tipo = TipoTitular::Cliente;
    int empresa = 0;              // company holding the owner's tariffs
    int titular = 0;
    QDate fecha;                  // trip date
    int delegacion = 0;           // trip branch; 0: none
    MetodoTarifa metodo = MetodoTarifa::Kilometraje;
    int columna = 1;              // price column 1..9
    Currency cantidad;            // km, kg, packages, metres or units
    int origen = 0, destino = 0;  // towns of a route
    QString concepto;
    QString codigoPostal;         // destination: a zone may choose the column (weight, packages)
};

struct PrecioTarifa {
    int idTarifa = 0;
    int linea = 0;
    int columna = 1;
    Currency precio;
    bool unitario = false;
    Currency importe;             // precio × cantidad when unitario, else precio
};

// The price of the tariff valid on the date: the header of the owner valid on it (for a customer
// restricted to the trip's branch or to none; the latest start, then the highest number, wins),
// its line containing the quantity (or of the route, or of the concept) and the price column.
// Nothing when no header or line applies or the price is empty.
std::optional<PrecioTarifa> BuscaPrecio(db::Transaction& t, const ConsultaPrecio& consulta);

// A band (distance, weight, packages or metres) of one header, with its nine prices.
struct BandaTarifa {
    int idTarifa = 0;
    int linea = 0;
    std::optional<Currency> desde, hasta;
    bool unitario = false;
    std::array<std::optional<Currency>, kPreciosTarifa> precios;  // IMPORTE .. IMPORTE9
    std::optional<Currency> precio(int columna) const { return precios[size_t(std::clamp(columna, 1, kPreciosTarifa) - 1)]; }
};

// Every band containing the quantity in every header of the owner valid on the date (for a
// customer, of the trip's branch or of none when a branch is given), by header and line. Used
// where several matches must be told apart from one.
QList<BandaTarifa> BandasValidas(db::Transaction& t, const ConsultaPrecio& consulta);

// The price of a weight or package quantity by the postcode's zone: among the headers valid on
// the date, the longest zone that starts the postcode and whose header has a band containing
// the quantity (the latest start, then the highest header number, on a tie); the band's price
// of the zone's column. When the band just below would have cost more in full, that figure
// wins: for weight its whole price as a fixed amount, for packages its own price and flag.
struct PrecioZona {
    int idTarifa = 0;
    QString zona;
    int columna = 1;
    Currency precio;
    bool unitario = false;
};
std::optional<PrecioZona> BuscaPrecioZona(db::Transaction& t, const ConsultaPrecio& consulta);

} // namespace masterdata
