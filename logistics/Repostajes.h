#pragma once
// Refuelling of the company's own vehicles: one refuelling with its lookups (TDmRepostaje),
// the list by year (TDMRepostajes) and the amounts worked out from litres, price and tax.
#include <QObject>
#include <QString>
#include <QStringList>
#include <memory>

#include "base/Currency.h"
#include "db/RecordSet.h"

struct TAjustesEmpresa;
namespace db {
class Connection;
class Transaction;
}

namespace logistics {

struct TImportesRepostaje {
    Currency Base;
    Currency Impuesto;
    Currency Total;
};

// Base = price × litres (four places), tax = rate / 100 × base (four places), total = base +
// tax; with `decimales` above 0 each then rounded half away from zero to that many places
// (the total from the unrounded sum).
TImportesRepostaje ImportesRepostaje(Currency litros, Currency precio, Currency tipoIva, int decimales);
// The price per litre before tax that gives a total with tax of `total` over `litros` (1 when
// 0) at `tipoIva`.
Currency PrecioDesdeTotal(Currency total, Currency litros, Currency tipoIva);

class TDmRepostaje : public QObject {
    Q_OBJECT
public:
    TDmRepostaje(db::Connection& conexion, const TAjustesEmpresa& empresa, QObject* parent = nullptr);
    ~TDmRepostaje() override;

    // The refuelling (every column of REPOSTAJE).
    db::RecordSet& Repostaje() { return repostaje_; }
    // Lookups: own-carrier vehicles that are not trailers nor sold (CODIGO, MATRICULA, PESOTARA,
    // TIPO); own-carrier drivers not discharged (CODIGO, EMPRESA, NOMBRE, NOMCOMPLETO); fuel
    // stations (suppliers with ESGASOLINERA 1); the chosen station's addresses; fuel types;
    // active tax types; countries.
    db::RecordSet& Vehiculos() { return vehiculos_; }
    db::RecordSet& Conductores() { return conductores_; }
    db::RecordSet& Gasolineras() { return gasolineras_; }
    db::RecordSet& Direcciones() { return direcciones_; }
    db::RecordSet& TiposCombustible() { return combustibles_; }
    db::RecordSet& TiposImpuesto() { return impuestos_; }
    db::RecordSet& Paises() { return paises_; }
    // Opens the lookups (the window does it once).
    void AbreListas();

    int SiguienteCodigo() const;
    // Appends a new refuelling with the defaults.
    void Nuevo();
    // Opens the company's refuelling of that code for editing; false when there is none.
    bool Modificar(int codigo);
    // Posts and commits; on failure the pending changes are dropped, the error told
    // ("Ha ocurrido un error guardando el repostaje:") and false returned.
    bool GuardarRepostaje();
    // Deletes the company's refuelling of that code and commits; a failure is told and false.
    bool Eliminar(int codigo);
    // Drops the edit and rolls back.
    void Cancelar();
    bool EnEdicion() const;

    // Recomputes base, tax and total from litres, price and rate.
    void RecalculaImportes();
    // Sets the price from a total with tax (litres 1 when 0) and recomputes.
    void PrecioDesdeTotalIvaIncluido(Currency total);

signals:
    // SURTIDORPROPIO changed.
    void CambiaSurtidorPropio();
    // After each commit, with the code saved or deleted.
    void Guardado(int codigo);

private:
    void abre(int codigo);
    void cargaDirecciones();
    void copiaDireccion();

    db::Connection* conexion_;
    int empresa_;
    int decimales_;
    int tipoImpuesto_;
    Currency tipoIva_;
    std::unique_ptr<db::Transaction> transaccion_;
    db::RecordSet repostaje_, vehiculos_, conductores_, gasolineras_, direcciones_, combustibles_, impuestos_, paises_;
};

// The list of the company's refuellings, of one year or all.
class TDMRepostajes : public QObject {
    Q_OBJECT
public:
    TDMRepostajes(db::Connection& conexion, int empresa, QObject* parent = nullptr);
    ~TDMRepostajes() override;
    // The refuellings with the vehicle's number plate, driver's and supplier's names, tax-type
    // and fuel names and the station's country, by date.
    db::RecordSet& Lista() { return lista_; }
    // 0: every year.
    void AbreAno(int ano);
    int Ano() const { return ano_; }
    // The years that have refuellings, as the database returns them.
    QStringList Anos() const;

private:
    db::Connection* conexion_;
    int empresa_;
    int ano_ = 0;
    std::unique_ptr<db::Transaction> transaccion_;
    db::RecordSet lista_;
};

} // namespace logistics
