#pragma once
// Copies of one tariff (header and lines) for other owners, in this or another company, with
// the prices raised by a percentage or an amount and rounded. A whole run is one transaction:
// it is written entirely or, on any failure, not at all.
#include <QList>
#include <QObject>
#include <QString>
#include <array>
#include <functional>
#include <memory>

#include "base/Currency.h"
#include "db/RecordSet.h"
#include "masterdata/Tarifas.h"

class TContextoSesion;

namespace masterdata {

enum class TipoIncremento { NoIncrementar = 0, Porcentaje = 1, Importe = 2 };

// The new price: "No incrementar" keeps it, "Porcentaje" p multiplies by 1 + p/100 (the factor
// held with four decimals, halves to even), "Importe" a adds a; then rounded to `decimales`
// places, halves away from zero. A null price stays null.
std::optional<Currency> PrecioCopiado(const std::optional<Currency>& precio, TipoIncremento tipo, Currency valor, int decimales);
// The same on a price as stored (its "." text with every decimal, empty for null): no decimal is
// lost before the one rounding (2.344951 to two places is 2.34).
std::optional<Currency> PrecioCopiado(const QString& precio, TipoIncremento tipo, Currency valor, int decimales);
// The factor of a percentage: 1 + p/100 with four decimals, halves to even.
Currency FactorPorcentaje(Currency porcentaje);

struct OpcionesCopiaTarifa {
    TipoTitular destino = TipoTitular::Cliente;
    int empresa = 0;                       // chosen company (customers: mapped to its customers' company)
    QList<int> destinatarios;              // in the order chosen
    std::array<bool, kMetodosTarifa> metodos{true, true, true, true, true, true, true, true};
    TipoIncremento incremento = TipoIncremento::NoIncrementar;
    Currency valor;
    int decimales = 2;
};

class TDMTarifasCopiar : public QObject {
    Q_OBJECT
public:
    explicit TDMTarifasCopiar(TContextoSesion& sesion, QObject* parent = nullptr);
    ~TDMTarifasCopiar() override;

    // The tariff copied: its owner kind, number and owner. Throws EVelmora when it does not exist.
    void CopiarTarifa(TipoTitular origen, int codTarifa, int codOrigen);
    TipoTitular TipoOrigen() const { return tipoOrigen_; }
    int CodigoOrigen() const { return codigoOrigen_; }
    int CodigoTarifa() const { return codigoTarifa_; }
    // Company the source is read in: the customers' company for a customer tariff.
    int EmpresaOrigen() const;

    // CLIENTESEMPRESA of that company when set, else the company itself.
    int CodEmpresaClientes(int empresa) const;
    // Customers (of the company's customers' company), drivers or carriers of the company, by code.
    void SetDestinatario(TipoTitular tipo, int empresa);
    db::RecordSet& Destinatarios() { return destinatarios_; }

    // Whether the method can be copied between the source kind and that destination kind.
    bool MetodoCopiable(MetodoTarifa m, TipoTitular destino) const;

    // Copies the tariff to every recipient in one transaction. `mismoTitular` is asked for a
    // recipient that is the source owner in the current company (false skips it); `avance` is
    // told each recipient before its copy. Returns the new header numbers; throws (db::Error,
    // EVelmora) after rolling everything back.
    QList<int> Copia(const OpcionesCopiaTarifa& opciones, const std::function<bool(int)>& mismoTitular = {},
                     const std::function<void(int)>& avance = {});
    // The copy used when duplicating an owner: every method the kinds share, no increase,
    // two decimals, the company used as given. Returns the new header number.
    int CopiarTarifaEnSilencio(int empresaDestino, int destinatario, TipoTitular tipoDestino);
    // The same inside the caller's transaction, which the caller commits or rolls back.
    int CopiarTarifaEnSilencio(db::Transaction& t, int empresaDestino, int destinatario, TipoTitular tipoDestino);

private:
    struct Ejecucion;
    int copiaUna(Ejecucion& e, TipoTitular destino, int empresa, int destinatario, const std::array<bool, kMetodosTarifa>& metodos,
                 TipoIncremento tipo, Currency valor, int decimales);
    void copiaLineas(Ejecucion& e, MetodoTarifa m, TipoTitular destino, int empresa, int destinatario, int tarifa,
                     TipoIncremento tipo, Currency valor, int decimales);
    int poblacion(Ejecucion& e, int empresa, int codigoOrigen);

    TContextoSesion* sesion_;
    TipoTitular tipoOrigen_ = TipoTitular::Cliente;
    int codigoOrigen_ = 0;
    int codigoTarifa_ = 0;
    db::RecordSet destinatarios_;
};

} // namespace masterdata
