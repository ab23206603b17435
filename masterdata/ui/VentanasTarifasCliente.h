#pragma once
// The customer's tariffs: the line dialogs, the print options and the page the customer window
// shows (the tariff window's widget on one customer).
#include <QDialog>

#include "db/RecordSet.h"

#include "masterdata/Tarifas.h"
#include "masterdata/ui/VentanasTarifas.h"
#include "widgets/EditWindow.h"

class QComboBox;
class TContextoSesion;
struct TAjustesEmpresa;

namespace masterdata {

class TDMClientesTarifas;

// A line of a distance, route, concept, weight or increment tariff: "Tarifa por kilometraje",
// "Tarifa por origen y destino", "Tarifa por concepto", "Tarifa por peso", "Tarifa Incremento".
class TfrmTarifaLinea : public widgets::EditWindow {
    Q_OBJECT
public:
    TfrmTarifaLinea(TContextoSesion& sesion, TDMTarifas& modulo, MetodoTarifa metodo, QWidget* parent = nullptr);
    MetodoTarifa Metodo() const { return metodo_; }
    QComboBox* origen = nullptr;
    QComboBox* destino = nullptr;
    // A customer's route: the unit of each of the nine prices.
    QList<QComboBox*> unidadesPrecio;

protected:
    void saveRecord() override;
    bool handleSaveError(const db::Error& e) override;
    void cancelRecord() override;

private:
    QComboBox* eligePoblacion(const QString& etiqueta, const QString& campo);
    db::RecordSet& poblaciones();

    TContextoSesion* sesion_;
    db::RecordSet poblacionesPropias_, tiposPropios_;
    TDMTarifas* modulo_;
    MetodoTarifa metodo_;
};

// "Opciones Imprimir Tarifas": the models of one report kind, the company's design preselected.
class TfrmTarifasOpcionesImprimir : public QDialog {
    Q_OBJECT
public:
    TfrmTarifasOpcionesImprimir(TDMClientesTarifas& modulo, const TAjustesEmpresa& empresa, QWidget* parent = nullptr);
    void SeleccionarTipoTarifa(int tipo);
    // The chosen model's code; -1 until "Aceptar" with a model chosen.
    int CodigoModelo = -1;
    QComboBox* const modelo;

public slots:
    void accept() override;

private:
    TDMClientesTarifas* modulo_;
    const TAjustesEmpresa* empresa_;
};

// The company's design of a method's tariff (0 when the method is not printed).
int DisenoTarifaCliente(const TAjustesEmpresa& empresa, MetodoTarifa m);
// Report kind and company design printing a method's tariff of an owner kind: customers 9, 10,
// 11, 36; carriers 21, 22, 23, 37; drivers 24, 25, 26 (weight is not printed); 0 otherwise.
int TipoInformeTarifa(TipoTitular tipo, MetodoTarifa m);
int DisenoTarifa(const TAjustesEmpresa& empresa, TipoTitular tipo, MetodoTarifa m);

// The "Tarifas" page of the customer window: the tariffs of that customer with the page of its
// preferred method (`tipoTarifa`, the customer's TIPOTARIFA) shown.
TfrmTarifas* CreaPaginaTarifasCliente(TContextoSesion& sesion, int cliente, const QString& tipoTarifa, QWidget* parent);

} // namespace masterdata
