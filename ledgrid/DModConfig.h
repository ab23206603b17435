#pragma once
// The per-company accounting configuration: the sales and purchase sub-accounts of an invoice
// series or of a tax-operation type.
#include <QString>

class TDMGeneral;

class TDMConfig {
public:
    explicit TDMConfig(TDMGeneral& general) : general_(general) {}

    QString SubcuentaSerieVentas(const QString& serie);
    QString SubcuentaSerieCompras(const QString& serie);
    QString SubcuentaTipoOperacionVentas(const QString& tipoOperacion);
    QString SubcuentaTipoOperacionCompras(const QString& tipoOperacion);

    // Editing rules of the configuration (the accounting program edits it; the library only
    // checks). Each returns the refusal text, empty when the value may be stored.
    QString ValidaSubcuentaConfiguracion(const QString& subcuenta);
    QString ValidaSubcuentaSerie(const QString& valor);
    static QString ValidaCamposConfiguracion(const QStringList& camposVacios);

private:
    QString subcuentaSerie(bool ventas, const QString& serie);
    QString subcuentaTipo(bool ventas, const QString& tipoOperacion);
    TDMGeneral& general_;
};
