#pragma once
// The customer side of the tariffs: the tariff module with what the customer's tariff page and
// its printing add (report models of a kind, the increment types, the branches).
#include "masterdata/Tarifas.h"

namespace masterdata {

class TDMClientesTarifas : public TDMTarifas {
    Q_OBJECT
public:
    // `empresaInformes`: the company whose report models print the tariffs (the customers'
    // company); `empresa`: the current company (increment types, towns of the routes).
    TDMClientesTarifas(db::Connection& connection, int empresaInformes, int empresa, QObject* parent = nullptr);
    ~TDMClientesTarifas() override;

    // Report kind printing a method's tariff: distance 9, route 10, concept 11, weight 36; 0 for
    // the methods that are not printed.
    static int TipoInforme(MetodoTarifa m);

    // Active report models of a kind (CODIGO, NOMBRE, RUTA, COPIAS), by name.
    db::RecordSet& Modelos() { return modelos_; }
    void AbreModelos(int tipo);
    // The active model of that code and kind; false when there is not exactly one.
    bool AbreModelo(int codigo, int tipo);
    db::RecordSet& Modelo() { return modelo_; }

    db::RecordSet& TiposIncremento() { return tiposIncremento_; }
    // The current company's branches (CODIGO, DELEGACIONESNOMBRE), by name.
    db::RecordSet& Delegaciones() { return delegaciones_; }

    // The printout's description: "Cliente: " + name, a line break, "Tarifa: " + the selected
    // header's description.
    QString DescripcionListado(const QString& nombreCliente);

private:
    int empresaInformes_;
    int empresaActual_;
    db::RecordSet modelos_, modelo_, tiposIncremento_, delegaciones_;
};

} // namespace masterdata
