#pragma once
// Customer tariff valuation of trip lines: the price a line takes when its quantity, tariff
// type or load type changes, and the operations that apply a tariff line the user picked.
#include <QHash>
#include <QObject>
#include <QString>
#include <QVariantMap>
#include <memory>
#include <optional>

#include "base/Currency.h"
#include "masterdata/Tarifas.h"

namespace db {
class RecordSet;
class Transaction;
}
class TDMViajes;
struct TAjustesEmpresa;

// Sets a flag for the life of a scope and puts back what it held.
struct BanderaViaje {
    explicit BanderaViaje(bool& b) : b_(b), antes_(b) { b_ = true; }
    ~BanderaViaje() { b_ = antes_; }
    BanderaViaje(const BanderaViaje&) = delete;
    BanderaViaje& operator=(const BanderaViaje&) = delete;
    bool& b_;
    bool antes_;
};

// A quantity as plain text: "." decimals without trailing zeros ("60", "12.5").
QString TextoCantidad(Currency c);

class TValoracionTarifa : public QObject {
    Q_OBJECT
public:
    explicit TValoracionTarifa(TDMViajes& dm);
    ~TValoracionTarifa() override;

    // "IMPORTE" followed by the rank (2..9) of the load type among the company's first
    // EmpresaColumnasTarifas column titles; "IMPORTE" for the first title or no match.
    static QString TipoCargaCampoTarifa(const TAjustesEmpresa& e, const QString& tipoCarga);
    // Weight to charge: volume × factor (rounded to `decimales`) when above the weight.
    static Currency PesoFacturable(Currency peso, Currency volumen, const std::optional<Currency>& factor, int decimales);
    // The same for the open trip, with its customer's factor.
    Currency PesoFacturable(Currency peso, Currency volumen);
    // Tariff type name of a method ("Kilometraje", ...); the method of a name.
    static std::optional<masterdata::MetodoTarifa> MetodoDeTipo(const QString& tipoTarifa);

    // Applies a customer tariff line (a row of the method's line table) to the current trip line
    // with the price column `campo` (empty: "IMPORTE"). Nothing unless the line is being edited.
    void AplicaLineaTarifa(masterdata::MetodoTarifa m, const QVariantMap& fila, const QString& campo = QString());
    void AplicaLineaTarifa(masterdata::MetodoTarifa m, const db::RecordSet& lineas, const QString& campo = QString());
    // The tariff line last applied or found for a method (empty when none).
    QVariantMap LineaSeleccionada(masterdata::MetodoTarifa m) const { return seleccion_.value(int(m)); }

    // Handlers of the line's quantity, tariff type and load type.
    void CantidadCambiada();
    void TipoTarifaCambiado();
    void TipoCargaCambiado();

    // Concept of the route or concept tariff line last applied (for the line's concept).
    QString ConceptoTarifa(const QString& tipoTarifa) const;

private:
    db::Transaction& lectura();
    masterdata::ConsultaPrecio consulta(masterdata::MetodoTarifa m, Currency cantidad) const;
    // Distance and metre bands: true when the valuation goes on (not declined by the user).
    void valoraBandas(masterdata::MetodoTarifa m, Currency cantidad);
    void valoraZona(masterdata::MetodoTarifa m, Currency cantidad);
    void fijaPrecio(const QVariant& precio, bool unitario);
    void sigueCantidades(Currency nueva);

    TDMViajes& dm_;
    std::unique_ptr<db::Transaction> lectura_;
    QHash<int, QVariantMap> seleccion_;
    std::optional<Currency> anterior_;  // quantity before the change being handled
    int profundidad_ = 0;
    bool cancelado_ = false;            // the user kept the price typed
};
